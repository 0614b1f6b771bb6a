// Column schemas, their defaults and the default column layouts.
#include "client/schema.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/resfile.h"
#include "foundation/tqstrings.h"

namespace {

// String lists of column titles.
enum : int16_t {
    kListColumnTitles = 210,
    kListUserColumns = 213,
    kListCalendarColumns = 214,
    kListRepeatKinds = 216,
    kListVoiceColumns = 231,
    kListFolderColumns = 241,
    kListAddressColumns = 243,
    kListHistoryColumns = 270,
    kListFieldColumns = 168,
};

// Entry indices above this are refused: the block never grows for them.
constexpr int32_t kMaxServerColumnIndex = 255;

// The default columns, in order.
const int16_t kDefCols[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 8021, 8022};

// Keeps both the reference to the list entry and a copy of its text. TitleOf reads the entry again
// in the wanted character set and uses the copy only when that gives nothing. List 0 means no
// title.
void LoadTitle(tStdColSchema* e, int16_t list, int16_t entry) {
    e->titleList = list;
    e->titleEntry = entry;
    e->title[0] = 0;
    if (list != 0 && !TQGetIndString(e->title, list, entry, kSchemaTitleMax)) e->title[0] = 0;
}

// A row of a subclass's column table; kKeep leaves the previous entry's value.
constexpr int32_t kKeep = -1;
// Rows build on each other, so their order matters: a field set to kKeep takes the value of the
// row above. Moving, adding or deleting a row can change the columns after it.
struct tColSpec {
    int16_t id;
    int16_t titleList;  // 0 no title, kKeep the previous one
    int16_t titleEntry;
    int32_t kind, width, flags, icon, valueList;
};

// Adds the rows in order, each starting from the entry before it; the first starts from the
// schema's last column, or from zeros in an empty schema. A row whose id already exists overwrites
// that column in place. On an error the columns set so far remain.
int32_t AppendColumns(CSchema* schema, const tColSpec* specs, int count) {
    // Declared outside the loop on purpose: this one entry carries the kept values from row to
    // row.
    tStdColSchema e{};
    const int32_t n = schema->GetNCols();
    if (n > 0) schema->GetNthColumn(n - 1, &e);
    for (int i = 0; i < count; ++i) {
        const tColSpec& s = specs[i];
        e.columnID = s.id;
        // With kKeep, the list, the entry number and the copied text all stay as they were, and
        // the row's titleEntry is ignored.
        if (s.titleList != kKeep) LoadTitle(&e, s.titleList, s.titleEntry);
        if (s.kind != kKeep) e.dataKind = static_cast<uint16_t>(s.kind);
        if (s.width != kKeep) e.width = static_cast<int16_t>(s.width);
        if (s.flags != kKeep) e.flags = static_cast<uint32_t>(s.flags);
        if (s.icon != kKeep) e.icon = static_cast<int16_t>(s.icon);
        if (s.valueList != kKeep) e.valueList = static_cast<int16_t>(s.valueList);
        const int32_t err = schema->SetColumn(&e, s.id);
        if (err != 0) return err;
    }
    return 0;
}

// A 16-bit or 32-bit number of a field value (type word first, host order).
bool ReadNumber(const uint8_t* value, int32_t length, int32_t* out) {
    // Types 6 and 7 hold 16 bits and need 4 bytes in all, type 14 holds 32 bits and needs 6. Any
    // other type, or a value too short for its type, is refused and leaves `out` untouched.
    if (length < 2) return false;
    uint16_t type;
    std::memcpy(&type, value, 2);
    if ((type == 6 || type == 7) && length >= 4) {
        // Reading through a signed 16-bit variable keeps the sign: 0xFFFF becomes -1, not 65535.
        int16_t v;
        std::memcpy(&v, value + 2, 2);
        *out = v;
        return true;
    }
    if (type == 14 && length >= 6) {
        std::memcpy(out, value + 2, 4);
        return true;
    }
    return false;
}

// Takes a title in one of two shapes: type 0 has a length byte before the text, while types 80 and
// 100 are plain text up to the end of the value, with trailing zero bytes dropped. Longer titles
// are cut to kSchemaTitleMax characters.
bool ReadTitle(const uint8_t* value, int32_t length, StringPtr out) {
    if (length < 2) return false;
    uint16_t type;
    std::memcpy(&type, value, 2);
    const uint8_t* text = value + 2;
    int32_t n = length - 2;
    if (type == 0) {
        // The length byte and the text it announces must fit in what follows the type word. A
        // value of 6 bytes leaves 4, enough for a length of 3; with 5 bytes the same title is
        // refused.
        if (n < 1 || text[0] + 1 > n) return false;
        n = text[0];
        ++text;
    } else if (type == 80 || type == 100) {
        while (n > 0 && text[n - 1] == 0) --n;
    } else {
        return false;
    }
    DatatoPstrncpy(out, text, std::min(n, kSchemaTitleMax), kSchemaTitleMax);
    return true;
}

}  // namespace

CSchema::~CSchema() { Clear(); }

void CSchema::Clear() {
    if (fBlock) {
        // Entries leaves the block locked, so it is unlocked before it is disposed of.
        TQUnLock(fBlock, 0);
        TQDispose(&fBlock);
    }
    fCount = 0;
    fIndexCache = -1;
    fKindCache = -1;
    fChanged = true;
}

// Locks the block and leaves it locked; Grow and Clear unlock it. A pointer from here is therefore
// good only until the next call that may add a column or clear the schema. Null when there is no
// block yet.
tStdColSchema* CSchema::Entries() {
    if (!fBlock) return nullptr;
    return static_cast<tStdColSchema*>(TQLock(fBlock, nullptr));
}

// Makes room for at least `count` entries and never shrinks. The new entries are all zero, their
// column id included. Resizing may move the block, so entry pointers taken before must be fetched
// again.
int32_t CSchema::Grow(int32_t count) {
    if (count <= fCount) return 0;
    const uint32_t size = static_cast<uint32_t>(count) * sizeof(tStdColSchema);
    if (!fBlock) {
        fBlock = TQNewHandleClr(size);
        if (!fBlock) return kSchemaNoMemory;
    } else {
        TQUnLock(fBlock, 0);
        if (TQSetHandleSize(fBlock, size) != 0) return kSchemaNoMemory;
        tStdColSchema* e = Entries();
        if (!e) return kSchemaNoMemory;
        std::memset(e + fCount, 0, static_cast<size_t>(count - fCount) * sizeof(tStdColSchema));
    }
    // Raised only once the memory is there, so after a failure the count still covers just the old
    // entries.
    fCount = count;
    fChanged = true;
    return 0;
}

int32_t CSchema::FindIndex(int16_t columnID) {
    // The remembered position is used only if the entry there still has the wanted id, because
    // SetColumnData can change an entry's id in place.
    if (fIndexCache >= 0 && fIndexCache < fCount && fIndexCacheID == columnID) {
        tStdColSchema* e = Entries();
        if (e && e[fIndexCache].columnID == columnID) return fIndexCache;
    }
    tStdColSchema* e = Entries();
    if (!e) return -1;
    // The first entry with the id wins when several share it. A miss is not remembered, so each
    // search for an absent column runs through all entries.
    for (int32_t i = 0; i < fCount; ++i)
        if (e[i].columnID == columnID) {
            fIndexCacheID = columnID;
            fIndexCache = i;
            return i;
        }
    return -1;
}

// Works in two ways. An id from 0 up, or kTreeColumn, is searched for and appended if missing, and
// `index` is ignored. Any other negative id means that `index` picks the entry: index 4 in a
// schema of two columns grows it to five, with entries 2 to 4 zeroed. Null when the column is
// missing and `create` is 0, or when memory runs out.
tStdColSchema* CSchema::GetOrCreateColumn(int16_t columnID, int32_t index, int create) {
    if (columnID >= 0 || columnID == kTreeColumn) {
        const int32_t i = FindIndex(columnID);
        if (i >= 0) return Entries() + i;
        if (!create || Grow(fCount + 1) != 0) return nullptr;
        tStdColSchema* e = Entries() + (fCount - 1);
        e->columnID = columnID;
        // The remembered kind may date from before this column existed.
        fKindCache = -1;
        return e;
    }
    if (index < 0) return nullptr;
    if (index >= fCount && (!create || Grow(index + 1) != 0)) return nullptr;
    return Entries() + index;
}

// Replaces the column with this id or appends a new one. `entry` must not point into the schema's
// own block, since growing may move that block before the entry is copied; the callers here pass
// local copies.
int32_t CSchema::SetColumn(const tStdColSchema* entry, int16_t columnID) {
    tStdColSchema* e = GetOrCreateColumn(columnID, 0, 1);
    if (!e) return kSchemaNoMemory;
    *e = *entry;
    // The id argument overrules the one inside the entry, so the column can be found under the id
    // it was stored for.
    e->columnID = columnID;
    fChanged = true;
    fKindCache = -1;
    return 0;
}

// Copies the entry out, so the caller's copy stays good when the schema grows. A missing id is
// answered with kSchemaNoMemory, whereas GetNthColumn answers kSchemaNoColumn for a bad index.
int32_t CSchema::GetColumn(int16_t columnID, tStdColSchema* entry) {
    const int32_t i = FindIndex(columnID);
    if (i < 0) return kSchemaNoMemory;
    *entry = Entries()[i];
    return 0;
}

int32_t CSchema::GetNthColumn(int32_t n, tStdColSchema* entry) {
    if (n < 0 || n >= fCount) return kSchemaNoColumn;
    tStdColSchema* e = Entries();
    if (!e) return kSchemaNoColumn;
    *entry = e[n];
    return 0;
}

namespace {
int32_t TitleOf(const tStdColSchema& e, StringPtr text, int max, CResFile* file, uint16_t charset) {
    // A Pascal string holds at most 255 characters. `text` needs one byte more than `max`, for the
    // length.
    max = std::clamp(max, 0, 255);
    text[0] = 0;
    bool found = false;
    if (e.titleList != 0)
        found = file ? file->GetIndString(text, e.titleList, e.titleEntry, static_cast<int16_t>(max), charset)
                     : TQGetIndString(text, e.titleList, e.titleEntry, static_cast<int16_t>(max), charset);
    // An empty list entry counts as missing, so the title stored in the column is used then too.
    if (!found || text[0] == 0) pstrncpy(text, e.title, max);
    return 0;
}
}  // namespace

int32_t CSchema::GetColumnTitle(int16_t columnID, StringPtr text, int max, CResFile* file, uint16_t charset) {
    tStdColSchema e;
    // The text is emptied on failure, so a caller that ignores the error shows a blank title and
    // not leftover bytes.
    if (GetColumn(columnID, &e) != 0) {
        text[0] = 0;
        return kSchemaNoMemory;
    }
    return TitleOf(e, text, max, file, charset);
}

int32_t CSchema::GetNthColumnTitle(int32_t n, StringPtr text, int max, CResFile* file, uint16_t charset) {
    tStdColSchema e;
    if (GetNthColumn(n, &e) != 0) {
        text[0] = 0;
        return kSchemaNoColumn;
    }
    return TitleOf(e, text, max, file, charset);
}

// Hands out the entries in place, so changes made by `proc` go straight into the schema without
// resetting the caches. It must not add columns, as growing may move the block under the loop.
// Stopping early still answers 0.
int32_t CSchema::EnumSchema(tEnumSchemaProc proc, void* data) {
    if (fCount == 0) return 0;
    tStdColSchema* e = Entries();
    if (!e) return kSchemaNoMemory;
    for (int32_t i = 0; i < fCount; ++i)
        if (proc(&e[i], data) == kEnumSchemaStop) break;
    return 0;
}

// Sets a single field of the column at `index`, with `part` choosing the field. The columns can
// thus be built up piece by piece, in any order of parts and indices.
int32_t CSchema::SetColumnData(int part, int32_t index, const uint8_t* value, int32_t length) {
    if (part < 0 || part > 11 || index < 0 || index > kMaxServerColumnIndex) return kSchemaNoColumn;
    // Parts 3 and 4 are accepted and ignored, so a sender that includes them gets no error.
    if (part == 3 || part == 4) return 0;
    int32_t number = 0;
    Str255 title;
    // The value is checked before the column is created; a malformed one therefore does not make
    // the schema grow.
    const bool ok = part == 2 ? ReadTitle(value, length, title) : ReadNumber(value, length, &number);
    if (!ok) return kSchemaNoColumn;
    // The id -1 selects the access by index, which works only as long as kTreeColumn has another
    // value.
    tStdColSchema* e = GetOrCreateColumn(-1, index, 1);
    if (!e) return kSchemaNoMemory;
    switch (part) {
        case 0:
            e->columnID = static_cast<int16_t>(number);
            // The entry now answers to another id, so the remembered position is dropped and the
            // next search starts from the first entry.
            fIndexCache = -1;
            break;
        case 1:
            e->dataKind = static_cast<uint16_t>(number);
            break;
        case 2:
            pstrncpy(e->title, title, kSchemaTitleMax);
            break;
        case 5:
            e->valueList = static_cast<int16_t>(number);
            break;
        case 6:
            e->icon = static_cast<int16_t>(number);
            break;
        case 7:
            e->width = static_cast<int16_t>(number);
            break;
        case 8:
            e->flags = static_cast<uint32_t>(number);
            break;
        case 9:
            e->serverValue = static_cast<uint32_t>(number);
            break;
        case 10:
            e->titleList = static_cast<int16_t>(number);
            break;
        case 11:
            e->titleEntry = static_cast<int16_t>(number);
            break;
        default:
            break;
    }
    fKindCache = -1;
    fChanged = true;
    return 0;
}

// Adds one standard column unless it exists already. Column 18 is passed over with 0;
// CVoiceGreetingsSchema supplies its own. `entryOut` is written only when a column is really made,
// not in these two cases.
int32_t CSchema::CreateDefaultColumn(int16_t columnID, int objectType, int subType, tStdColSchema* entryOut) {
    if (columnID == 18) return 0;
    if (FindIndex(columnID) >= 0) return 0;
    tStdColSchema e{};
    e.columnID = columnID;
    e.width = 60;
    // Title entries follow from the id: column 7 takes entry 9 of list 210, and column 8021 takes
    // entry 2 of list 168. The switch below replaces some of them.
    if (columnID <= 8020)
        LoadTitle(&e, kListColumnTitles, static_cast<int16_t>(columnID + 2));
    else
        LoadTitle(&e, kListFieldColumns, static_cast<int16_t>(columnID - 8019));
    auto set = [&e](uint16_t kind, int16_t width, uint32_t flags) {
        e.dataKind = kind;
        e.width = width;
        e.flags = flags;
    };
    const bool volumes = subType == 24 || subType == 25;
    switch (columnID) {
        case kTreeColumn:
            // Drops the list reference set above, so that TitleOf uses the fixed title and does
            // not look in the lists.
            e.titleList = e.titleEntry = 0;
            CtoPstrcpy(e.title, "TreeColapse");
            set(kColIcon, 14, 0);
            break;
        case 0:
            set(kColValueList, 80, 0);
            break;
        // Columns 1 and 17 are 60 wide, 3 and 13 only 40.
        case 1:
        case 17:
        case 3:
        case 13:
            set(kColNumber, columnID == 1 || columnID == 17 ? 60 : 40, 3);
            break;
        case 2:
            set(kColDate, 100, 1);
            break;
        case 4:
        case 14:
            set(kColText, 60, 0);
            break;
        case 5:
            set(kColIcon, 16, 4);
            // The subtype is tested before the object type, so the order matters: object type 7
            // with subtype 20 gets icon 1054, not 9201.
            if (subType == 7)
                e.icon = 23005;
            else if (subType == 20)
                e.icon = 1054;
            else if (volumes)
                e.icon = 2011;
            else if (objectType == 7 || objectType == 9)
                e.icon = 9201;
            else if (objectType == 10)
                e.icon = 26093;
            else
                e.icon = 23032;
            break;
        case 6:
            set(kColText, 40, 3);
            break;
        case 7:
            set(kColText, 130, 0);
            // Replaces entry 9 of the general list, loaded above, by a title of its own for
            // subtypes 24 and 25.
            if (volumes) LoadTitle(&e, kListFolderColumns, 5);
            break;
        case 8:
            set(kColText, 220, 0);
            if (subType == 7)
                LoadTitle(&e, kListFolderColumns, 3);
            else if (subType == 20)
                LoadTitle(&e, kListFolderColumns, 2);
            else if (subType == 21 || subType == 22 || subType == 23 || subType == 28)
                LoadTitle(&e, kListFolderColumns, 4);
            else if (volumes)
                LoadTitle(&e, kListColumnTitles, 5);
            break;
        case 9:
            set(kColIcon, 12, 5);
            e.icon = 7016;
            break;
        case 10:
            set(kColIcon, 12, 5);
            e.icon = 7021;
            break;
        case 11:
        case 12:
            set(kColText, 60, 3);
            break;
        case 15:
            set(kColText, 200, 0);
            break;
        case 16:
            set(kColDate, 100, 3);
            break;
        case 8021:
        case 8022:
            set(kColText, 60, 0);
            break;
        default:
            // An id without a case is reported and not stored; CreateDefaultSchema would stop
            // there, so each id in kDefCols needs a case or the early return above.
            TQprintf("Unknown Column in CSchema::CreateDefaultColumn\n");
            return kSchemaNoColumn;
    }
    if (entryOut) *entryOut = e;
    return SetColumn(&e, columnID);
}

// Starting from an empty schema this gives 20 columns: kDefCols has 21 ids, and 18 adds none.
// Columns already present are left alone, so a second call changes nothing. The last one added,
// 8022, is what the subclasses' first rows inherit from.
int32_t CSchema::CreateDefaultSchema(int objectType, int subType) {
    for (int16_t id : kDefCols) {
        const int32_t err = CreateDefaultColumn(id, objectType, subType, nullptr);
        if (err != 0) return err;
    }
    return 0;
}

// Answers the stored kind as it is, or -1 for a missing column; GetColumnDataKind gives the kind
// used for comparing.
int16_t CSchema::GetColumnFormat(int16_t columnID) {
    tStdColSchema e;
    if (GetColumn(columnID, &e) != 0) return -1;
    return static_cast<int16_t>(e.dataKind);
}

// Value lists compare as text and icons as numbers. Only the last answer is remembered, so asking
// repeatedly for the same column costs one search. Code that changes a column must reset
// fKindCache, as SetColumn and SetColumnData do.
int16_t CSchema::GetColumnDataKind(int16_t columnID) {
    if (fKindCache >= 0 && fKindCacheID == columnID) return fKindCache;
    tStdColSchema e;
    int16_t kind = kCompareNone;
    if (GetColumn(columnID, &e) == 0) {
        switch (e.dataKind) {
            case kColText:
            case kColValueList:
                kind = kCompareText;
                break;
            case kColIcon:
            case kColNumber:
                kind = kCompareNumber;
                break;
            case kColDate:
                kind = kCompareDate;
                break;
            default:
                break;
        }
    }
    fKindCacheID = columnID;
    fKindCache = kind;
    return kind;
}

// ---------------------------------------------------------------------------
// The subclasses' columns.

int32_t CCalendarSchema::CreateDefaultSchema(int objectType, int subType) {
    // An example of the inheritance: 1009 takes text, width 130 and flags 0 from 8010, and 1004 is
    // a date column of width 100 like 1001. The last row sets its value list to 0 explicitly, as
    // it would otherwise keep the one of 1007.
    static const tColSpec kCols[] = {
        {8010, kListCalendarColumns, 1, kColText, 130, 0, kKeep, kKeep},
        {1009, kListCalendarColumns, 7, kKeep, kKeep, kKeep, kKeep, kKeep},
        {1001, kListCalendarColumns, 2, kColDate, 100, 1, kKeep, kKeep},
        {1004, kListCalendarColumns, 5, kKeep, kKeep, kKeep, kKeep, kKeep},
        {1002, kListCalendarColumns, 3, kColNumber, 80, kKeep, kKeep, kKeep},
        {1007, kListCalendarColumns, 4, kColValueList, kKeep, kKeep, kKeep, kListRepeatKinds},
        {1008, kListCalendarColumns, 6, kColIcon, 12, 5, 1055, 0},
    };
    // The standard columns must come first, because the first row keeps the icon and value list of
    // the last of them.
    const int32_t err = CSchema::CreateDefaultSchema(objectType, subType);
    return err != 0 ? err : AppendColumns(this, kCols, std::size(kCols));
}

int32_t CVoiceGreetingsSchema::CreateDefaultSchema(int objectType, int subType) {
    // Row 8210 sets the icon back to 0, so that 2025 stays with 8200 alone. Column 18, left out by
    // the base class, is added here as a date of width 80 that keeps flags 1 from the rows above.
    static const tColSpec kCols[] = {
        {8200, kListVoiceColumns, 1, kColNumber, 16, 4, 2025, kKeep},
        {8210, kListVoiceColumns, 3, kColText, 130, 0, 0, kKeep},
        {8211, kListVoiceColumns, 4, kKeep, kKeep, kKeep, kKeep, kKeep},
        {1001, kListCalendarColumns, 2, kColDate, 100, 1, kKeep, kKeep},
        {1004, kListCalendarColumns, 5, kKeep, kKeep, kKeep, kKeep, kKeep},
        {18, kListCalendarColumns, 8, kColDate, 80, kKeep, kKeep, kKeep},
        {1007, kListCalendarColumns, 4, kColValueList, kKeep, kKeep, kKeep, kListRepeatKinds},
    };
    const int32_t err = CSchema::CreateDefaultSchema(objectType, subType);
    return err != 0 ? err : AppendColumns(this, kCols, std::size(kCols));
}

int32_t CAddressBookSchema::CreateDefaultSchema(int objectType, int subType) {
    // The position in this array decides the title: 1007 takes entry 1 of list 243 and 1005 entry
    // 11. An id put in the middle shifts the titles of all ids after it.
    static const int16_t kIDs[] = {1007, 1048, 1051, 1052, 1065, 1066, 1067, 1068, 1027, 1031, 1005};
    tColSpec cols[std::size(kIDs)];
    for (size_t i = 0; i < std::size(kIDs); ++i)
        cols[i] = tColSpec{kIDs[i], kListAddressColumns, static_cast<int16_t>(i + 1), kColText, 100, kKeep, kKeep, kKeep};
    const int32_t err = CSchema::CreateDefaultSchema(objectType, subType);
    return err != 0 ? err : AppendColumns(this, cols, std::size(cols));
}

int32_t CDirListSchema::CreateDefaultSchema(int, int) {
    // The standard columns are not created here, so an empty schema ends up with just these three.
    // Their ids, widths and order agree with kDirListLayout.
    static const tColSpec kCols[] = {
        {5, 0, 0, kColIcon, 20, 4, 9201, kKeep},
        {7, kListColumnTitles, 9, kColText, 200, 0, 0, kKeep},
        {5004, kListUserColumns, 1, kKeep, kKeep, kKeep, kKeep, kKeep},
    };
    return AppendColumns(this, kCols, std::size(kCols));
}

int32_t CUserListSchema::CreateDefaultSchema(int, int) {
    // Column 5 differs from 24 only in its icon; it keeps the empty title, the kind, the width and
    // the flags. The widths that result agree with those in kUserListLayout, for instance 100 for
    // 5004, inherited from 1029.
    static const tColSpec kCols[] = {
        {24, 0, 0, kColIcon, 20, 4, 5, kKeep},
        {5, kKeep, 0, kKeep, kKeep, kKeep, 9201, kKeep},
        {7, kListColumnTitles, 9, kColText, 200, 0, 0, kKeep},
        {1029, kListUserColumns, 5, kKeep, 100, kKeep, kKeep, kKeep},
        {5004, kListUserColumns, 1, kKeep, kKeep, kKeep, kKeep, kKeep},
        {1252, kListUserColumns, 6, kKeep, 200, kKeep, kKeep, kKeep},
        {20, kListColumnTitles, 22, kColNumber, 50, 2, kKeep, kKeep},
        {5001, kListUserColumns, 7, kColText, 100, 0, kKeep, kKeep},
        {5002, kListUserColumns, 8, kKeep, kKeep, kKeep, kKeep, kKeep},
        {5003, kListUserColumns, 9, kColNumber, 50, 2, kKeep, kKeep},
    };
    return AppendColumns(this, kCols, std::size(kCols));
}

int32_t CHistorySchema::CreateDefaultSchema(int, int) {
    // The flags 0 set for column 26 carry on to the date and text columns below it; without them
    // these would inherit 4 from the icon column.
    static const tColSpec kCols[] = {
        {5, 0, 0, kColIcon, 20, 4, kKeep, kKeep},
        {26, kListHistoryColumns, 3, kColText, 100, 0, kKeep, kKeep},
        {2, kListHistoryColumns, 4, kColDate, 120, kKeep, kKeep, kKeep},
        {7, kListHistoryColumns, 5, kColText, 130, kKeep, kKeep, kKeep},
    };
    return AppendColumns(this, kCols, std::size(kCols));
}

// ---------------------------------------------------------------------------
// Choosing a schema and the default layouts.

int IsMLContainer(int objectType) {
    // For the types listed here SchemaKind goes on to look at the subtype. Types 7, 9 and 13 must
    // stay out of the list, or their own schemas would no longer be reached.
    switch (objectType) {
        case 0:
        case 1:
        case 2:
        case 10:
        case 19:
        case 24:
        case 25:
        case 26:
        case 27:
        case 28:
        case 30:
            return 1;
        default:
            return 0;
    }
}

namespace {
enum class tSchemaKind { kNone, kPlain, kCalendar, kVoice, kAddressBook, kDirList, kUserList, kHistory };

// The subtype counts only for containers: object type 0 with subtype 7 gives an address book,
// while object type 7 gives the directory list whatever its subtype is. A container with an
// unlisted subtype gets the plain schema.
tSchemaKind SchemaKind(tShortInfo info) {
    if (IsMLContainer(info.objType)) {
        switch (info.subType) {
            case 7:
                return tSchemaKind::kAddressBook;
            case 20:
                return tSchemaKind::kVoice;
            case 21:
            case 22:
            case 23:
            case 28:
                return tSchemaKind::kCalendar;
            default:
                return tSchemaKind::kPlain;
        }
    }
    switch (info.objType) {
        case 7:
            return tSchemaKind::kDirList;
        case 9:
            return tSchemaKind::kUserList;
        case 13:
            return tSchemaKind::kHistory;
        default:
            return tSchemaKind::kNone;
    }
}
}  // namespace

bool CanCreateSchemaObject(tShortInfo typeInfo) { return SchemaKind(typeInfo) != tSchemaKind::kNone; }

// The caller owns the new object. Null means either a type without a schema or no memory;
// CanCreateSchemaObject tells the two apart.
CSchema* CreateSchemaObject(tShortInfo typeInfo) {
    switch (SchemaKind(typeInfo)) {
        case tSchemaKind::kPlain:
            return new (std::nothrow) CSchema;
        case tSchemaKind::kCalendar:
            return new (std::nothrow) CCalendarSchema;
        case tSchemaKind::kVoice:
            return new (std::nothrow) CVoiceGreetingsSchema;
        case tSchemaKind::kAddressBook:
            return new (std::nothrow) CAddressBookSchema;
        case tSchemaKind::kDirList:
            return new (std::nothrow) CDirListSchema;
        case tSchemaKind::kUserList:
            return new (std::nothrow) CUserListSchema;
        case tSchemaKind::kHistory:
            return new (std::nothrow) CHistorySchema;
        case tSchemaKind::kNone:
            break;
    }
    return nullptr;
}

namespace {
struct tLayoutColumn {
    int16_t id;
    int16_t width;
};
// The macro takes variable arguments because the commas inside the braces would otherwise split
// each list into separate arguments.
#define QV_LAYOUT(name, ...) const tLayoutColumn name[] = {__VA_ARGS__}
QV_LAYOUT(kAddressBookLayout, {5, 16}, {7, 130}, {-3, 14}, {8, 220}, {1007, 100}, {1067, 100}, {1065, 100},
          {1051, 100}, {1027, 100}, {1031, 100}, {1005, 100});
QV_LAYOUT(kVoiceLayout, {5, 16}, {8200, 16}, {7, 130}, {8, 220}, {8210, 130}, {8211, 130}, {1001, 80}, {18, 80},
          {1007, 80}, {1004, 80});
QV_LAYOUT(kCalendarLayout, {5, 16}, {9, 12}, {1008, 16}, {7, 100}, {-3, 14}, {8, 100}, {1009, 100}, {1001, 80},
          {1002, 80}, {1007, 80}, {1004, 80});
QV_LAYOUT(kVolumeLayout, {5, 16}, {7, 130}, {8, 220});
QV_LAYOUT(kDirListLayout, {5, 20}, {7, 200}, {5004, 200});
QV_LAYOUT(kUserListLayout, {24, 20}, {5, 20}, {7, 200}, {1029, 100}, {5004, 100}, {1252, 200}, {20, 50},
          {5001, 100}, {5002, 100}, {5003, 50});
QV_LAYOUT(kExternalLayout, {5, 16}, {7, 130}, {6, 40}, {2, 100});
QV_LAYOUT(kHistoryLayout, {5, 20}, {26, 100}, {2, 120}, {7, 130});
// The same columns as kContainerLayout, with column 15 added at the end.
QV_LAYOUT(kSearchLayout, {5, 16}, {9, 12}, {10, 12}, {7, 130}, {6, 40}, {-3, 14}, {8, 220}, {2, 100}, {15, 200});
QV_LAYOUT(kContainerLayout, {5, 16}, {9, 12}, {10, 12}, {7, 130}, {6, 40}, {-3, 14}, {8, 220}, {2, 100});
#undef QV_LAYOUT

// The array length comes from the type, so a count can never disagree with its table.
template <size_t N>
std::pair<const tLayoutColumn*, size_t> Layout(const tLayoutColumn (&columns)[N]) {
    return {columns, N};
}

std::pair<const tLayoutColumn*, size_t> DefaultLayout(tShortInfo info) {
    // The subtype is looked at first, whatever the object type is; the object type decides only
    // when the subtype has no layout of its own. Types unknown to both end with the container
    // layout.
    switch (info.subType) {
        case 7:
            return Layout(kAddressBookLayout);
        case 20:
            return Layout(kVoiceLayout);
        case 21:
        case 22:
        case 23:
        case 28:
            return Layout(kCalendarLayout);
        case 24:
        case 25:
            return Layout(kVolumeLayout);
        default:
            break;
    }
    switch (info.objType) {
        case 7:
            return Layout(kDirListLayout);
        case 9:
            return Layout(kUserListLayout);
        case 10:
            return Layout(kExternalLayout);
        case 13:
            return Layout(kHistoryLayout);
        case 19:
            return Layout(kSearchLayout);
        default:
            return Layout(kContainerLayout);
    }
}
}  // namespace

// Builds a handle with a 16-bit column count, then an id and a width of 16 bits for each column,
// all big-endian. The layout for subtype 24 has three columns and so takes 3 * 4 + 2 = 14 bytes:
// 3, then 5 and 16, 7 and 130, 8 and 220. The caller owns the handle; on failure the handle and
// the length are both 0.
TQHandle MakeDefaultColLayout(int32_t* lengthOut, tShortInfo typeInfo) {
    if (lengthOut) *lengthOut = 0;
    // Needed because DefaultLayout has an answer for every type, including those no schema can be
    // made for.
    if (!CanCreateSchemaObject(typeInfo)) return 0;
    const auto [columns, count] = DefaultLayout(typeInfo);
    const int32_t length = static_cast<int32_t>(count) * 4 + 2;
    TQHandle h = TQNewHandle(static_cast<uint32_t>(length));
    if (!h) return 0;
    uint8_t* p = static_cast<uint8_t*>(TQLock(h, nullptr));
    if (!p) {
        TQDispose(&h);
        return 0;
    }
    PutBE16(p, static_cast<uint16_t>(count));
    for (size_t i = 0; i < count; ++i) {
        // The cast keeps the bit pattern of negative ids, so -3 is written as 0xFFFD and reads
        // back as -3 in a signed 16-bit field.
        PutBE16(p + 2 + i * 4, static_cast<uint16_t>(columns[i].id));
        PutBE16(p + 4 + i * 4, static_cast<uint16_t>(columns[i].width));
    }
    TQUnLock(h, 0);
    if (lengthOut) *lengthOut = length;
    return h;
}
