// The list data source and the calendar's list.
#include "client/mldatasource.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "client/meetinginfo.h"
#include "client/schema.h"
#include "foundation/byteorder.h"
#include "foundation/calendar.h"
#include "foundation/debug_out.h"
#include "foundation/formatting.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"

namespace {

enum : int16_t {
    kListColumnTitles = 210,
    kListReplyPrefixes = 142,
    kListObjectKinds = 250,
    kListClasses = 130,
    kListSubTypes = 132,
};

enum : int16_t {
    kFieldSysID = 40,
    kFieldExpiry = 46,
    kMlFieldStart = 1001,
    kMlFieldDuration = 1002,
    kMlFieldTimeZone = 8030,
    kFieldEnabled = 8200,
    kFieldPriority = 8202,
    kFieldCalled = 8210,
    kFieldCaller = 8211,
};

// 3650 days of 86,400 seconds. Counted from 1904 this ends in late December 1913, three days short
// of ten calendar years because of the leap days.
constexpr uint32_t kTenYears = 315360000;

// Reply prefixes: "Re", "Fwd", ": " and "To ", at most 8 characters each,
// loaded on the first construction that finds them.
unsigned char gPrefixes[4][9];
bool gPrefixesLoaded = false;

// Each prefix is emptied before its lookup, and string numbers start at 1, hence i + 1. The flag
// is set only once the first prefix has text, so a later construction tries again if the strings
// were not to be had.
void LoadPrefixes() {
    if (gPrefixesLoaded) return;
    for (int i = 0; i < 4; ++i) {
        gPrefixes[i][0] = 0;
        TQGetIndString(gPrefixes[i], kListReplyPrefixes, static_cast<int16_t>(i + 1), 8);
    }
    gPrefixesLoaded = gPrefixes[0][0] != 0;
}

// Takes 64 bits so that callers can subtract two 32-bit values without wrapping before the sign is
// read.
int Sign(int64_t v) { return (v > 0) - (v < 0); }

uint32_t Reversed(uint32_t v) { return __builtin_bswap32(v); }

// The first two bytes of field 37 as a big-endian number.
int16_t Field37(const tMLItem& item) {
    // The buffer starts at zero, so bytes the item does not supply count as 0.
    uint8_t b[2] = {};
    item.GetMLBytes(kFieldFlags37, nullptr, b, 2);
    return static_cast<int16_t>(GetBE16(b));
}

// Gives the whole eight-byte id as a key and its upper four bytes as the site. Callers take site 0
// to mean that the item is in no thread.
int64_t ThreadKey(const tMLItem& item, uint32_t* site) {
    uint8_t id[8] = {};
    item.GetMLBytes(kFieldThread, nullptr, id, 8);
    *site = GetBE32(id);
    return MakeLongThread(id);
}

// Two empty subjects compare equal just as two like texts do; bothEmpty lets the caller tell these
// cases apart.
int CompareTrimmedSubjects(const tMLItem& a, const tMLItem& b, bool* bothEmpty) {
    Str255 sa, sb;
    TrimSubj(a.GetSubject(), sa);
    TrimSubj(b.GetSubject(), sb);
    *bothEmpty = sa[0] == 0 && sb[0] == 0;
    return TQApproxCompString(sa, sb);
}

}  // namespace

// ---------------------------------------------------------------------------
// Free helpers.

void EightByteIDtoStr(const uint8_t* eightBytes, StringPtr text) {
    // Both halves print as signed numbers: FF FF FF FE 00 00 00 05 becomes [-2:5]. The longest
    // result, with two 11-character numbers, is 25 characters and fits the buffer.
    char buffer[40];
    const int n = std::snprintf(buffer, sizeof buffer, "[%ld:%ld]", static_cast<long>(static_cast<int32_t>(GetBE32(eightBytes))),
                                static_cast<long>(static_cast<int32_t>(GetBE32(eightBytes + 4))));
    DatatoPstrncpy(text, buffer, n, 255);
}

// The first four bytes form the upper half, so keys order by site first. A site of 0x80000000 or
// more makes the key negative, which GetGroupKeys has to allow for.
int64_t MakeLongThread(const uint8_t* eightBytes) {
    return static_cast<int64_t>((static_cast<uint64_t>(GetBE32(eightBytes)) << 32) | GetBE32(eightBytes + 4));
}

// Strips one leading reply or forward prefix up to and including the first separator after it.
// "Re: Budget" has n = 10 and its colon at offset 2, so the 6 characters from offset 4 remain.
// Text between prefix and separator goes too: "Re[2]: Budget" also gives "Budget". Only one prefix
// is taken, so "Re: Re: x" becomes "Re: x". The match is by exact bytes, case included, and
// anything unmatched is copied whole.
void TrimSubj(ConstStringPtr subject, StringPtr out) {
    const int n = subject[0];
    const unsigned char* s = subject + 1;
    auto begins = [&](const unsigned char* p) {
        // An empty prefix never matches, so subjects pass through unchanged while the prefixes are
        // not loaded. The length test keeps the comparison within the subject.
        return p[0] > 0 && p[0] <= n && std::memcmp(s, p + 1, p[0]) == 0;
    };
    const unsigned char* prefix = begins(gPrefixes[0]) ? gPrefixes[0] : begins(gPrefixes[1]) ? gPrefixes[1] : nullptr;
    const unsigned char* separator = gPrefixes[2];
    if (prefix && separator[0] >= 2) {
        const unsigned char* colon =
            static_cast<const unsigned char*>(std::memchr(s + prefix[0], separator[1], static_cast<size_t>(n - prefix[0])));
        // The separator's second character must lie inside the subject as well: "Re:" stays as it
        // is, while "Re: " becomes empty.
        if (colon && colon + 1 < s + n && colon[1] == separator[2]) {
            const int rest = static_cast<int>(s + n - (colon + 2));
            out[0] = static_cast<unsigned char>(rest);
            std::memcpy(out + 1, colon + 2, static_cast<size_t>(rest));
            return;
        }
    }
    std::memcpy(out, subject, static_cast<size_t>(n) + 1);
}

// Packs several properties into one number so that a plain comparison ranks them. The two tables
// add at most 7 + 112 = 119, and each later step (256, 512, 1024, 2048, 4096) exceeds the sum of
// everything below it. A deleted item therefore outweighs any item that is not, whatever else is
// set. New terms must keep this spacing.
int32_t CalcStatusWeight(const tMLItem& item) {
    static const int32_t kSensWeights[8] = {4, 7, 6, 5, 3, 2, 1, 0};
    static const int32_t kPrioWeights[8] = {96, 112, 32, 16, 80, 64, 48, 0};
    int32_t weight = 0;
    uint8_t b[2] = {};
    if (item.GetMLBytes(kFieldFlags37, nullptr, b, 2)) {
        // Bits 2 to 4 of the first byte pick from the first table and bits 5 to 7 from the second.
        // A byte of 0x25 gives 7 + 112, and its lowest bit adds 256, for 375 in all. Without the
        // field this part stays 0.
        weight = kSensWeights[(b[0] >> 2) & 7] + kPrioWeights[(b[0] >> 5) & 7];
        if (b[0] & 1) weight += 256;
    }
    const uint16_t status = item.Status();
    if (status & 0x08) weight += 512;
    // Unlike its neighbours, this bit adds weight when it is clear.
    if (!(status & 0x20)) weight += 1024;
    if (status & kStatusUnread) weight += 2048;
    if (status & kStatusDeleted) weight += 4096;
    return weight;
}

// ---------------------------------------------------------------------------
// CMessageListData

CMessageListData::CMessageListData(int32_t room, CSchema* schema)
    : CRecordDataStore(32, std::clamp<int32_t>(room, 0, kMLMaxFormsData) + kMLItemOverhead), fSchema(schema) {
    // TrimSubj reads the shared prefixes without loading them, so they are fetched before any list
    // can compare subjects.
    LoadPrefixes();
}

CMessageListData::~CMessageListData() = default;

void CMessageListData::GetColTitle(int32_t column, StringPtr title, int32_t maximum) {
    title[0] = 0;
    // Column numbers start at 0 while their titles start at the second string of the list, so
    // column 0 takes string 2.
    TQGetIndString(title, kListColumnTitles, static_cast<int16_t>(column + 2),
                   static_cast<int16_t>(std::clamp<int32_t>(maximum, 0, 255)));
}

// Hands out a copy: changes to it reach the row only through SetMLItem.
int32_t CMessageListData::GetMLItem(int32_t row, tMLItem* item) {
    const tMLItem* stored = GetMLItemPtr(row);
    if (!stored) return kRecordStoreNoRecord;
    item->CopyFrom(*stored);
    return 0;
}

// Stores an item in a row of a table whose records all share one width. The width only grows here:
// a wider item widens every row, a narrower one is padded. Since each stored item also records how
// much room it has for form data, a change of width must be passed on to all rows. The size is
// checked before the row is touched, so an oversized item leaves the store as it was.
int32_t CMessageListData::SetMLItem(int32_t row, const tMLItem& item) {
    const int32_t size = item.GetObjectSize();
    if (size > kMLItemMaxSize) return kMLNoMemory;
    // Taken before AllocateRecord, which may itself change the width; the test further down needs
    // the value from before both possible changes.
    const int32_t oldWidth = Width();
    void* p = AllocateRecord(row, std::max(size, oldWidth));
    if (!p) return kMLNoMemory;
    // A wider item that fits the rows' padding still widens the recorded width.
    if (size > fWidth) fWidth = size;
    std::memcpy(p, &item, static_cast<size_t>(size));
    // Clears what a longer earlier item may have left behind the new one.
    if (fWidth > size) std::memset(static_cast<uint8_t*>(p) + size, 0, static_cast<size_t>(fWidth - size));
    const int32_t room = std::min<int32_t>(fWidth - kMLItemOverhead, kMLMaxFormsData);
    // After a change of width every row gets the new room, the one just written included;
    // otherwise only that row needs it, because its copied bytes carry the room of the caller's
    // item.
    if (fWidth != oldWidth) {
        for (int32_t r = 0; r < GetRows(); ++r)
            if (tMLItem* other = GetMLItemPtr(r)) other->SetMaxFormsData(room);
    } else {
        static_cast<tMLItem*>(p)->SetMaxFormsData(room);
    }
    return 0;
}

int CMessageListData::IsEqualMLItem(int32_t row, const tMLItem& item) {
    const tMLItem* stored = GetMLItemPtr(row);
    // A row without an item is unequal to everything.
    return stored && stored->Compare(item) == 0;
}

// Columns 0 to 26, except 18, have fixed meanings and fill d without looking at the kind asked
// for. Any other column number is taken as a field id, and there d->kind decides whether the value
// is delivered as text, number or date. Callers that need one particular kind must check d->kind
// afterwards, as GetLongItem does.
int32_t CMessageListData::GetCellData(int32_t row, int32_t column, tDSData* d) {
    const tMLItem* item = GetMLItemPtr(row);
    if (!item || column < 0) return kRecordStoreNoRecord;
    const tMLListEntry& e = item->fEntry;
    switch (column) {
        case 0:
            // String lists count from 1, so type 0 shows the first string.
            d->ResStr(kListObjectKinds, static_cast<int16_t>(e.objType + 1));
            return 0;
        case 1:
            d->Number(e.subType);
            return 0;
        case 2:
            d->Date(e.date);
            return 0;
        case 3:
            // The 16-bit status is sign-extended first and then has its four bytes reversed:
            // 0x0020 becomes 0x20000000, and 0x8001 becomes 0xFFFF8001 and then 0x0180FFFF.
            d->Number(static_cast<int32_t>(Reversed(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(item->Status()))))));
            return 0;
        case 4: {
            char text[32];
            const int n = std::snprintf(text, sizeof text, "(%5d,%5d)", e.v, e.h);
            Str255 s;
            DatatoPstrncpy(s, text, n, 255);
            d->PStr(s);
            return 0;
        }
        case 5:
            d->Number(item->fIconID != 0 ? item->fIconID : e.icon);
            return 0;
        case 6: {
            Str255 s;
            TQNumToStringMetric(ItemSizeToLong(e.sizeWord), 1, s);
            d->PStr(s);
            return 0;
        }
        case 7:
            d->PStr(item->GetObjName());
            return 0;
        case 8:
            d->PStr(item->GetSubject());
            return 0;
        case 9: {
            const uint16_t status = item->Status();
            int32_t icon = 0;
            // The order of the tests is the precedence: deleted hides everything else, and bit
            // 0x08 hides unread. An unread item with both 0x08 and 0x20 set therefore shows no
            // icon.
            if (status & kStatusDeleted)
                icon = 7015;
            else if (status & 0x08)
                icon = (status & 0x20) ? 0 : 7017;
            else if (status & kStatusUnread)
                icon = e.objType == 14 ? 7019 : 7016;
            d->Number(icon);
            return 0;
        }
        case 10: {
            const uint16_t status = item->Status();
            // Bit 0x100 only chooses between the two icons; without 0x2000 it has no effect.
            d->Number((status & 0x2000) ? ((status & 0x100) ? 1054 : 7021) : 0);
            return 0;
        }
        case 11:
        case 12: {
            // Zeroed beforehand, so an item that supplies no id shows as [0:0].
            uint8_t id[8] = {};
            item->GetMLBytes(column == 11 ? kFieldThread : kFieldMessage, nullptr, id, 8);
            Str255 s;
            EightByteIDtoStr(id, s);
            d->PStr(s);
            return 0;
        }
        case 13:
            d->Number(item->GetMLLong(kFieldSysID));
            return 0;
        case 14:
            // The item's own flag decides whether its subject or its name is the text to show.
            d->PStr((item->fFlags & kMLIconShowsName) ? item->GetSubject() : item->GetObjName());
            return 0;
        case 15: {
            Str255 s;
            item->GetInFolder(s, 255);
            d->PStr(s);
            return 0;
        }
        case 16:
            d->Date(static_cast<uint32_t>(item->GetMLLong(kFieldExpiry)));
            return 0;
        case 17:
            d->Number(static_cast<int32_t>(Reversed(static_cast<uint32_t>(static_cast<int32_t>(Field37(*item))))));
            return 0;
        case 19:
            d->Number(item->fCharset);
            return 0;
        case 20:
            d->Number(static_cast<int32_t>(item->fUniqueID));
            return 0;
        case 21:
            d->Number(static_cast<int32_t>(Reversed(static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(item->fNameAttrs))))));
            return 0;
        case 22:
            d->Number(static_cast<int32_t>(Reversed(item->fODNameFld)));
            return 0;
        case 23:
            d->ResStr(kListClasses, static_cast<int16_t>(item->fIconID + 1));
            return 0;
        case 24:
            d->Number((item->fFlags & kMLMarked) ? 5 : 0);
            return 0;
        case 25:
            d->Number(item->GetValueAt14());
            return 0;
        case 26:
            d->ResStr(kListSubTypes, static_cast<int16_t>(e.subType + 1));
            return 0;
        default:
            break;
    }
    // Column 18 and those above 26: the field whose id is the column id.
    if (column > 0x7FFF) return kRecordStoreNoRecord;
    const int16_t field = static_cast<int16_t>(column);
    uint16_t type;
    if (!item->GetFieldType(field, &type)) return kRecordStoreNoRecord;
    const bool text = type == kFieldText;
    if (!text && type != kFieldShort && type != kFieldShort6 && type != kFieldLong) {
        TQprintf("GetCellData col kind <%ld> undefined\n", static_cast<long>(type));
        return kRecordStoreNoRecord;
    }
    ConstStringPtr s = item->GetMLStr(field);
    int32_t number = 0;
    // Text is parsed into a number up front, so a text field can also answer a request for a
    // number or a date.
    if (text)
        TQStringToNum(s, &number);
    else
        number = item->GetMLLong(field);
    switch (d->kind) {
        case tDSData::kAny:
            if (text)
                d->PStr(s);
            else
                d->Number(number);
            return 0;
        case tDSData::kText: {
            if (text) {
                d->PStr(s);
                return 0;
            }
            tStdColSchema col;
            // A field the schema ties to a value list shows the string for its number, with 0
            // giving the first string. Without a schema, or for another kind of column, the bare
            // number is delivered.
            if (fSchema && fSchema->GetColumn(field, &col) == 0 && col.dataKind == kColValueList) {
                d->ResStr(col.valueList, static_cast<int16_t>(number + 1));
                return 0;
            }
            d->Number(number);
            return 0;
        }
        case tDSData::kNumber:
            d->Number(number);
            return 0;
        case tDSData::kDate:
            d->Date(static_cast<uint32_t>(number));
            return 0;
        default:
            TQprintf("GetCellData col kind <%ld> undefined\n", static_cast<long>(d->kind));
            return kRecordStoreNoRecord;
    }
}

// Answers 1 on success and 0 otherwise, unlike its neighbours, where 0 is success. On failure *out
// keeps its old value.
int32_t CMessageListData::GetLongItem(int32_t row, int32_t column, int32_t* out) {
    tDSData d;
    d.kind = tDSData::kNumber;
    if (GetCellData(row, column, &d) != 0) return 0;
    // Asking for a number does not ensure one, as the fixed columns choose their own kind; text
    // results are turned down here.
    if (d.kind != tDSData::kNumber && d.kind != tDSData::kDate) return 0;
    *out = d.value;
    return 1;
}

// Text for the name, the subject or a field from 1000 to 30000 is written into the item itself.
// Other columns and other kinds of data go to the record store.
int32_t CMessageListData::SetCellData(int32_t row, int32_t column, const tDSData* d) {
    if (column < 0) return kRecordStoreNoRecord;
    int16_t field = 0;
    if (column == 7)
        field = kFieldObjName;
    else if (column == 8)
        field = kFieldSubject;
    else if (column >= 1000 && column <= 30000)
        field = static_cast<int16_t>(column);
    if (field == 0 || d->kind != tDSData::kText) return CRecordDataStore::SetCellData(row, column, d);
    // The edit is made on a copy and stored through SetMLItem, because longer text can widen the
    // record and then all rows must learn of it. If the text is refused, the stored row is
    // unchanged.
    tMLItem item;
    if (GetMLItem(row, &item) != 0) return kRecordStoreNoRecord;
    if (!item.SetMLStr(field, d->text, d->length)) return -1;
    return SetMLItem(row, item);
}

// The purpose matters for dates and subjects: grouping treats a whole day or a whole thread as
// equal, where sorting goes by the second or by the trimmed subject. GetSortKeys and GetGroupKeys
// must give the same order as this method, so a change here has to be made there too.
int32_t CMessageListData::CompareCellData(int32_t rowA, int32_t rowB, int32_t column, tComparePurpose purpose) {
    const tMLItem* a = GetMLItemPtr(rowA);
    if (!a) return -1;
    const tMLItem* b = GetMLItemPtr(rowB);
    if (!b) return 1;
    switch (column) {
        case 2:
            if (purpose == kCompareGroup) return SameDayCompare(a->fEntry.date, b->fEntry.date);
            // Subtracting in 64 bits keeps the sign right for dates more than 2^31 seconds apart.
            return Sign(static_cast<int64_t>(a->fEntry.date) - b->fEntry.date);
        case 6:
            return ItemSizeToLong(a->fEntry.sizeWord) - ItemSizeToLong(b->fEntry.sizeWord);
        case 8: {
            bool bothEmpty = false;
            if (purpose == kCompareGroup || purpose == kCompareThread) {
                uint32_t siteA, siteB;
                const int64_t keyA = ThreadKey(*a, &siteA);
                const int64_t keyB = ThreadKey(*b, &siteB);
                // One threaded row is enough for the keys to decide. A row outside has site 0, so
                // its key is below 2^32 and it comes before a row of site 5 but after one whose
                // site makes the key negative.
                if (siteA != 0 || siteB != 0) return keyA == keyB ? 0 : (keyA < keyB ? -1 : 1);
                const int c = CompareTrimmedSubjects(*a, *b, &bothEmpty);
                if (c != 0) return c;
                // Empty subjects must not fall into one group, so the row numbers keep them apart:
                // row 3 against row 7 gives -1.
                return bothEmpty ? Sign(static_cast<int64_t>(rowA) - rowB) : 0;
            }
            return CompareTrimmedSubjects(*a, *b, &bothEmpty);
        }
        case 9:
            // Weights run from 0 to 8055, so the difference cannot overflow.
            return CalcStatusWeight(*a) - CalcStatusWeight(*b);
        default:
            break;
    }
    if (column > 27 && column <= 0x7FFF && fSchema) {
        const int16_t field = static_cast<int16_t>(column);
        switch (fSchema->GetColumnDataKind(field)) {
            case kCompareText:
                return TQApproxCompString(a->GetMLStr(field), b->GetMLStr(field));
            case kCompareNumber:
                return Sign(static_cast<int64_t>(a->GetMLLong(field)) - b->GetMLLong(field));
            case kCompareDate: {
                const uint32_t da = static_cast<uint32_t>(a->GetMLLong(field));
                const uint32_t db = static_cast<uint32_t>(b->GetMLLong(field));
                if (purpose == kCompareGroup) return SameDayCompare(da, db);
                return Sign(static_cast<int64_t>(da) - db);
            }
            default:
                break;
        }
    }
    return CRecordDataStore::CompareCellData(rowA, rowB, column, purpose);
}

// Turns the order of a column into keys, bytes for text or one unsigned number per row, that can
// be compared without going back to the items. False means that the column or one of the rows does
// not allow this, and the rows must then be compared through CompareCellData. On true, keys holds
// one entry per element of rows, in the same order.
bool CMessageListData::GetSortKeys(int32_t column, const int32_t* rows, size_t n, tDSSortKeys* keys) {
    // How CompareCellData orders the column for sorting; the size column (a
    // difference that may overflow) and the record store's own order have no keys.
    enum Kind { kNoKeys, kEntryDate, kSubject, kStatus, kFieldText, kFieldNumber, kFieldDate };
    Kind kind = kNoKeys;
    switch (column) {
        case 2:
            kind = kEntryDate;
            break;
        case 6:
            return false;
        case 8:
            kind = kSubject;
            break;
        case 9:
            kind = kStatus;
            break;
        default:
            if (column > 27 && column <= 0x7FFF && fSchema) {
                switch (fSchema->GetColumnDataKind(static_cast<int16_t>(column))) {
                    case kCompareText:
                        kind = kFieldText;
                        break;
                    case kCompareNumber:
                        kind = kFieldNumber;
                        break;
                    case kCompareDate:
                        kind = kFieldDate;
                        break;
                    default:
                        break;
                }
            }
            break;
    }
    if (kind == kNoKeys) return false;
    // A row without an item compares first whichever side it is on: no keys.
    for (size_t i = 0; i < n; ++i)
        if (!GetMLItemPtr(rows[i])) return false;

    const int16_t field = static_cast<int16_t>(column);
    keys->Clear();
    keys->text = kind == kSubject || kind == kFieldText;
    if (keys->text) {
        // TQApproxCompString's order: bytes compared as capitals, a text that
        // begins another first.
        keys->ends.reserve(n);
        Str255 trimmed;
        for (size_t i = 0; i < n; ++i) {
            const tMLItem* item = GetMLItemPtr(rows[i]);
            ConstStringPtr text = item->GetMLStr(field);
            // For the subject column the text is replaced by the trimmed subject, as the
            // comparison uses it too.
            if (kind == kSubject) {
                TrimSubj(item->GetSubject(), trimmed);
                text = trimmed;
            }
            for (int k = 1; k <= text[0]; ++k) {
                const unsigned char c = text[k];
                keys->bytes.push_back((c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c);
            }
            // All texts lie end to end in bytes, and ends holds where each one stops; a row starts
            // where the one before it ended. "Ab", "" and "c" give the bytes ABC and the ends 2,
            // 2, 3.
            keys->ends.push_back(static_cast<uint32_t>(keys->bytes.size()));
        }
        return true;
    }
    keys->numbers.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const tMLItem* item = GetMLItemPtr(rows[i]);
        uint64_t key = 0;
        switch (kind) {
            case kEntryDate:
                key = item->fEntry.date;
                break;
            case kStatus:
                key = static_cast<uint64_t>(static_cast<uint32_t>(CalcStatusWeight(*item)) ^ 0x80000000u);
                break;
            case kFieldNumber:
                // Flipping the top bit makes signed numbers order correctly as unsigned ones: -1
                // becomes 0x7FFFFFFF and 0 becomes 0x80000000, just above it.
                key = static_cast<uint32_t>(item->GetMLLong(field)) ^ 0x80000000u;
                break;
            case kFieldDate:
                // Dates are compared unsigned, so their bits serve as they are.
                key = static_cast<uint32_t>(item->GetMLLong(field));
                break;
            default:
                break;
        }
        keys->numbers[i] = key;
    }
    return true;
}

bool CMessageListData::GetGroupKeys(int32_t column, const int32_t* rows, size_t n, tDSSortKeys* keys) {
    if (column != 8) {
        // The status weight and the schema's text and number fields compare
        // alike for sorting and grouping: their sort keys serve; the dates
        // group by day but order by second, so they have no group keys.
        bool samePurposes = column == 9;
        if (column > 27 && column <= 0x7FFF && fSchema) {
            const int kind = fSchema->GetColumnDataKind(static_cast<int16_t>(column));
            samePurposes = kind == kCompareText || kind == kCompareNumber;
        }
        // For columns other than the subject, false comes back either because grouping differs
        // from sorting or because GetSortKeys has no keys.
        return samePurposes && GetSortKeys(column, rows, n, keys);
    }
    // Negative rows are refused because the row number is written as unsigned bytes: -1 would then
    // come last, where the comparison puts it first.
    for (size_t i = 0; i < n; ++i)
        if (!GetMLItemPtr(rows[i]) || rows[i] < 0) return false;
    // The subject column groups by thread: rows of a thread compare by their
    // thread keys, and a row outside every thread (site 0, its key below 2^32)
    // against one inside by the keys too, so the rows outside take the place
    // between the negative keys and the rest. Among themselves they compare by
    // trimmed subject, and two empty subjects by row. Each key is a class byte,
    // then the thread key's eight bytes, or a mark (0 empty, 1 text) and the
    // row number or the subject in capitals.
    keys->Clear();
    keys->text = true;
    keys->ends.reserve(n);
    // Only a starting size. A threaded row takes 9 bytes, an empty subject 6, and a text 2 plus
    // its length.
    keys->bytes.reserve(n * 24);
    Str255 trimmed;
    for (size_t i = 0; i < n; ++i) {
        const tMLItem* item = GetMLItemPtr(rows[i]);
        uint32_t site = 0;
        const int64_t thread = ThreadKey(*item, &site);
        if (site != 0) {
            keys->bytes.push_back(thread < 0 ? 0 : 2);
            const uint64_t bits = static_cast<uint64_t>(thread);
            // Highest byte first, so that comparing bytes compares numbers: site 5 with lower half
            // 9 gives 2, 0 0 0 5, 0 0 0 9. Negative keys share class 0, where their raw bits
            // already order them correctly.
            for (int k = 56; k >= 0; k -= 8) keys->bytes.push_back(static_cast<unsigned char>(bits >> k));
        } else {
            keys->bytes.push_back(1);
            TrimSubj(item->GetSubject(), trimmed);
            if (trimmed[0] == 0) {
                keys->bytes.push_back(0);
                const auto row = static_cast<uint32_t>(rows[i]);
                // Row 258 with an empty subject becomes 1, 0, 0 0 1 2; the row number makes each
                // such key unique.
                for (int k = 24; k >= 0; k -= 8) keys->bytes.push_back(static_cast<unsigned char>(row >> k));
            } else {
                keys->bytes.push_back(1);
                for (int k = 1; k <= trimmed[0]; ++k) {
                    const unsigned char c = trimmed[k];
                    keys->bytes.push_back((c >= 'a' && c <= 'z') ? static_cast<unsigned char>(c - 32) : c);
                }
            }
        }
        keys->ends.push_back(static_cast<uint32_t>(keys->bytes.size()));
    }
    return true;
}

int32_t CMessageListData::UnReadMsgCount() {
    int32_t count = 0;
    for (int32_t r = 0; r < GetRows(); ++r) {
        const tMLItem* item = GetMLItemPtr(r);
        if (!item) continue;
        const uint16_t status = item->Status();
        // Deleted items and those flagged as never unread do not count, even with the unread bit
        // set.
        if (!(status & kStatusUnread) || (status & kStatusDeleted) || (item->fFlags & kMLNeverUnread)) continue;
        const int type = item->fEntry.objType;
        // Only certain object types count towards the total; type 17 does so just when status bit
        // 0x200 is set as well.
        if ((type >= 3 && type <= 6) || type == 12 || type == 22 || (type == 17 && (status & 0x200))) ++count;
    }
    return count;
}

void CMessageListData::Summary(tMLSummary* summary, int useDueField) {
    // Cleared first, so nothing from an earlier use of the same summary enters the result.
    std::memset(summary, 0, sizeof *summary);
    for (int32_t r = 0; r < GetRows(); ++r)
        if (const tMLItem* item = GetMLItemPtr(r)) item->Summarize(summary, 1, useDueField);
}

// ---------------------------------------------------------------------------
// CCalendarMLData

CCalendarMLData::CCalendarMLData(int32_t room, CSchema* schema, TQTimeZone timeZone, uint8_t subType)
    : CMessageListData(room, schema), fTimeZone(timeZone), fSubType(subType) {}

// Answers two columns itself: 18, the end worked out from start and duration, and the duration as
// a readable period. The end is not stored, so it is worked out anew at each call.
int32_t CCalendarMLData::GetCellData(int32_t row, int32_t column, tDSData* d) {
    if (column != 18 && column != kMlFieldDuration) return CMessageListData::GetCellData(row, column, d);
    const tMLItem* item = GetMLItemPtr(row);
    if (!item) return kRecordStoreNoRecord;
    const uint32_t start = static_cast<uint32_t>(item->GetMLLong(kMlFieldStart));
    const uint32_t duration = static_cast<uint32_t>(item->GetMLLong(kMlFieldDuration));
    if (column == kMlFieldDuration) {
        Str255 s;
        TQSecondsToTimePeriod(duration, s, 50, kPeriodShort, 12);
        d->PStr(s);
        return 0;
    }
    const int32_t ownZone = item->GetMLLong(kMlFieldTimeZone);
    // The meeting's own zone wins; 0 means it has none, and the list's zone is used.
    const TQTimeZone zone = ownZone != 0 ? static_cast<TQTimeZone>(ownZone) : fTimeZone;
    uint32_t end = IncrementRealTime(start, duration, zone, true);
    // No end is shown when there is no duration or the sum wraps past 32 bits, since the end is
    // then not after the start. A start of 0 with an end inside the first ten years is taken as a
    // missing start: a duration of 3600 alone would otherwise show a date in 1904.
    if (end <= start || (start == 0 && end < kTenYears)) end = 0;
    d->Date(end);
    return 0;
}

// Asks about fSortStartTime rather than the present, so that all comparisons of one sort use the
// same moment. That value must not change while a sort is running.
int CCalendarMLData::ActiveAtSortStart(const tMLItem& item, uint32_t* time) const {
    tMeetingInfo info;
    GetMeetingInfo(item, &info, 0);
    return IsMeetingActiveNow(info, fSortStartTime, time, fTimeZone, fSubType);
}

bool CCalendarMLData::GetSortKeys(int32_t column, const int32_t* rows, size_t n, tDSSortKeys* keys) {
    // The order of this column depends on flags, several fields and a computed occurrence, which
    // no single key here expresses, so its rows are compared in pairs.
    if (column != kFieldEnabled) return CMessageListData::GetSortKeys(column, rows, n, keys);
    return false;
}

bool CCalendarMLData::GetGroupKeys(int32_t column, const int32_t* rows, size_t n, tDSSortKeys* keys) {
    if (column != kFieldEnabled) return CMessageListData::GetGroupKeys(column, rows, n, keys);
    return false;
}

// For the column of field 8200 this is a chain of tests, each reached only when all earlier ones
// tie: active now, the column's value, two text fields, priority, the occurrence at the sort time,
// the name and finally the item index. Both purposes use the same chain.
int32_t CCalendarMLData::CompareCellData(int32_t rowA, int32_t rowB, int32_t column, tComparePurpose purpose) {
    if (column != kFieldEnabled) return CMessageListData::CompareCellData(rowA, rowB, column, purpose);
    const tMLItem* a = GetMLItemPtr(rowA);
    if (!a) return -1;
    const tMLItem* b = GetMLItemPtr(rowB);
    if (!b) return 1;
    // The flag is the one CalcActiveMeetings last stored, not a fresh answer, so that method has
    // to run before a sort for active rows to come first.
    const bool nowA = (a->fFlags & kMLActiveNow) != 0;
    const bool nowB = (b->fFlags & kMLActiveNow) != 0;
    if (nowA != nowB) return nowA ? -1 : 1;
    const int32_t enabledA = a->GetMLLong(kFieldEnabled), enabledB = b->GetMLLong(kFieldEnabled);
    if (enabledA != enabledB) return enabledA > enabledB ? -1 : 1;
    for (int16_t field : {kFieldCalled, kFieldCaller}) {
        // The arguments are swapped to reverse the order: "B" comes before "A", and a row with
        // text before one without.
        const int c = TQApproxCompString(b->GetMLStr(field), a->GetMLStr(field));
        if (c != 0) return c;
    }
    const int32_t prioA = a->GetMLLong(kFieldPriority), prioB = b->GetMLLong(kFieldPriority);
    if (prioA != prioB) return prioA < prioB ? -1 : 1;
    uint32_t timeA = 0, timeB = 0;
    // The occurrence arithmetic runs only here, once the stored fields have tied, as it is the
    // costliest test of the chain.
    const int activeA = ActiveAtSortStart(*a, &timeA);
    const int activeB = ActiveAtSortStart(*b, &timeB);
    if (activeA != activeB) return activeA ? -1 : 1;
    // Of two active meetings the one that started later comes first, 10:00 before 9:00. For
    // inactive ones the times mean nothing and are skipped.
    if (activeA && timeA != timeB) return timeA > timeB ? -1 : 1;
    const int c = TQApproxCompString(a->GetObjName(), b->GetObjName());
    if (c != 0) return c;
    // The index settles what is still equal, which keeps the order the same from one sort to the
    // next.
    return Sign(static_cast<int64_t>(a->fIndex) - b->fIndex);
}

// Recomputes the active flag of each row for the time given and answers 1 when at least one row
// changed, so the caller can tell whether the order or display is out of date.
int CCalendarMLData::CalcActiveMeetings(uint32_t now) {
    int changed = 0;
    for (int32_t r = 0; r < GetRows(); ++r) {
        tMLItem* item = GetMLItemPtr(r);
        if (!item) continue;
        tMeetingInfo info;
        GetMeetingInfo(*item, &info, 0);
        uint32_t time;
        // Only the active bit is set or cleared; the item's other flags are carried over.
        const uint32_t flags = IsMeetingActiveNow(info, now, &time, fTimeZone, fSubType)
                                   ? item->fFlags | kMLActiveNow
                                   : item->fFlags & ~kMLActiveNow;
        if (flags != item->fFlags) {
            item->fFlags = flags;
            changed = 1;
        }
    }
    return changed;
}

CMessageListData* CreateMLDS(tShortInfo typeInfo, int32_t room, CSchema* schema, TQTimeZone timeZone) {
    // Calendar behaviour needs both a container type, 1 or 2, and a fitting sub type: 20, or one
    // that IsCalendarFolder accepts. The caller owns the new list.
    const bool container = typeInfo.objType == 1 || typeInfo.objType == 2;
    if (container && (IsCalendarFolder(typeInfo.subType) || typeInfo.subType == 20))
        return new CCalendarMLData(room, schema, timeZone, typeInfo.subType);
    return new CMessageListData(room, schema);
}
