/*
 * Shows a server folder's items as rows of a table or as icons, and carries clicks, keys and
 * commands from the rows to the items. The folder's object reports new, changed and deleted items
 * by data row; a filter picks the ones to show, and a row map turns data rows into view rows. A
 * byte per data row and a cached geometry, both indexed by data row, must stay in step with that
 * map. Columns and properties are loaded from the server's field data or the local preferences,
 * and saved back there. Rows are appended while the folder fills, and inserted in sorted order
 * once it is full.
 */
#include "folders/messagelisttable.h"

#include <algorithm>
#include <iterator>
#include <cstring>

#include "client/clientobject.h"
#include "client/connobject.h"
#include "client/enclosingpane.h"
#include "client/mldatasource.h"
#include "client/objrequests.h"
#include "client/protocol_shapes.h"
#include "client/rezretriever.h"
#include "client/schema.h"
#include "client/collayout.h"
#include "folders/contentsdrag.h"
#include "folders/fieldstore.h"
#include "folders/itemcallback.h"
#include "folders/itemcommands.h"
#include "folders/messagelist.h"
#include "folders/viewpropsdialog.h"
#include "folders/winfo.h"
#include "foundation/charsets.h"
#include "foundation/handles.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/windows/contextmenu.h"
#include "framework/graphics/icons.h"
#include "framework/exchange/dragdrop.h"
#include "framework/tables/vexcolumn.h"
#include "foundation/menubar.h"
#include "framework/forms/propeditor.h"
#include "framework/windows/app.h"
#include "framework/windows/prefs.h"
#include "framework/windows/viewhandle.h"
#include "framework/windows/wind.h"
#include "platform/winuser.h"

namespace folders {

namespace {

// The icon-mode components: icon, unread flag, attachment flag, title.
const long kIconComponents[] = {kColIcon, kColUnreadFlag, kColAttachFlag, kColIconTitle, -1};
constexpr int kTableAttributes = kTableColTitles | kTableLiveResize;
// While the folder fills, the rows are sorted once when their number first exceeds this; the rows
// that follow are appended until AllItemsIn sorts again.
constexpr int kFirstSortRows = 100;
constexpr int kPictureByNameVersion = 5300;
constexpr int kLocalBlobMax = 512;
constexpr int kKeyReturn = 13;
constexpr int kKeyBack = 8;
constexpr int kKeyDelete = 46;
constexpr int kKeySpace = 32;
// The page turn the space key asks of the previewed item first.
constexpr long kCmdPageScroll = 395;
// The pause, in ticks, before the row the current row rests on is previewed.
constexpr uint32_t kPreviewWaitTicks = 30;
constexpr uint32_t kFolderUnderlines = 0x04;
constexpr uint32_t kPrivilegeReadState = 0x200;
// Room beside a column's title: its margins, and the sort mark of the column
// the rows are sorted on.
constexpr long kColumnTitleRoom = 6;
constexpr long kSortMarkRoom = 12;

// The kind fixes how a property travels: 3 is a 32-bit number, 13 is text and 2 a 16-bit number.
// The widths in NumberProperty have to agree with it, because SaveAProperty copies two or four
// bytes by kind alone. An unlisted id counts as a 16-bit number.
int KindOf(int id) {
    switch (id) {
        case 75: case 65: case 53: case 3: return 3;
        case 15: case 83: return 13;
        default: return 2;
    }
}

// Turns a property's kind into the data type sent along with the field. The kinds KindOf gives
// come out as 2 to 7, 3 to 14 and 13 to 0.
int16_t DataTypeOfKind(int kind) {
    switch (kind) {
        case 2: return 7;
        case 3: case 11: return 14;
        case 7: case 8: case 10: case 13: return 0;
        default: return 122;
    }
}

}  // namespace

CMessageListTable::CMessageListTable(CMessageList* window, CQVObject* object)
    : fWindow(window), fConn(object ? object->GetCQVConnObj() : nullptr) {
    fObject = object;
    // Older servers cannot be asked for pictures by name.
    fImageRequested = fConn && fConn->GetServerVersion() < kPictureByNameVersion;
}

CMessageListTable::~CMessageListTable() {
    // An open view properties dialog edits nothing once the table is gone.
    if (fPropDlg) {
        // The form is told to forget the table before the dialog closes, so that closing cannot
        // write into a table that is being destroyed. The member is cleared before Close for the
        // same reason: code run from there finds no dialog through the table.
        if (auto* form = dynamic_cast<CFLPanePropEditForm*>(fPropDlg->GetForm())) form->ForgetTable();
        CPropEditDlg* dialog = fPropDlg;
        fPropDlg = nullptr;
        dialog->Close();
    }
    // Someone outside may have left the address of a pointer to this table; it is set to null so
    // that its holder can see the table is gone.
    if (fSelf) *fSelf = nullptr;
    ReleaseBackground();
    if (fBackgroundName) TQDispose(&fBackgroundName);
    RemoveMeFromList();
}

namespace {

// A class's property table: its base's entries under its own header, then its own.
std::vector<tPropListItem> JoinPropertyTables(tPropListItem header, const tPropListItem* base,
                                              std::initializer_list<tPropListItem> own) {
    // The base's own header is skipped by starting at its second entry, and its closing entry, the
    // one with id 0, ends the copy. A new closing entry is added last, since a reader of the
    // joined table stops at id 0 in the same way.
    std::vector<tPropListItem> t{header};
    for (const tPropListItem* p = base + 1; p->id != 0; ++p) t.push_back(*p);
    t.insert(t.end(), own.begin(), own.end());
    t.push_back({nullptr, 0, 0, 0, 0});
    return t;
}

}  // namespace

const tPropListItem* CMessageListTable::GetPropertyTablePtr() const {
    static const tPropListItem paneAttrs = {"FLPaneAttrs", kPropInt16,
                                            QV_PROPERTY_OFFSET(CMessageListTable, fPaneAttrs), 0, 82};
    static const tPropListItem background = {"hBackgroundName", kPropText,
                                             QV_PROPERTY_OFFSET(CMessageListTable, fBackgroundName), 0, 83};
    // The joined table is built on the first call and kept for the life of the program, so the
    // pointer returned stays valid. It holds offsets into the object, not values, and one table
    // therefore serves all instances.
    static const std::vector<tPropListItem> table =
        JoinPropertyTables({"CMessageListTable", kPropCString, 0, 0, kMessageListTableClassID},
                           CVexPane::GetPropertyTablePtr(), {paneAttrs, background});
    return table.data();
}

std::string CMessageListTable::GetBackgroundName() const {
    std::string name;
    if (!fBackgroundName) return name;
    // The handle holds the bare characters, with no length byte or closing zero, so its size is
    // the length of the name. The characters are copied while the handle is locked; without a
    // handle the name is empty.
    const auto n = TQGetHandleSize(fBackgroundName);
    const auto* p = static_cast<const char*>(TQLock(fBackgroundName, nullptr));
    if (p) name.assign(p, p + n);
    TQUnLock(fBackgroundName, 0);
    return name;
}

CFieldStore* CMessageListTable::StoredFieldData() const { return fWindow ? &fWindow->FieldData() : nullptr; }

void CMessageListTable::ClearLayoutData() {
    constexpr int16_t kAttrLayout = 20;
    constexpr uint32_t kObjMayChangeItems = 0x20;
    // The server's copy is deleted only when the object's flags carry the bit for changing items;
    // the local copy is emptied in either case.
    if (fObject && fConn && (fObject->GetObjFlags() & kObjMayChangeItems)) {
        tReqData r = MakeDeleteRequest(static_cast<int16_t>(fObject->GetObjID()), kAttrLayout, 0, -1);
        fConn->SendZOV(kReqDeletePart, &r, false);
    }
    // An empty local blob fails the length test in ConstructViewFromFieldData, which then goes on
    // to the default layout of the folder's type.
    if (CGlobalPrefs* prefs = TQGetLocalPrefs())
        prefs->SetBinary(static_cast<int16_t>(fFieldBase), 0, nullptr, 0);
}

void CMessageListTable::RemoveAllColumns() {
    while (GetCols() > 0) delete DeleteColumn(GetCols() - 1);
}

// SetProperty writes most number members straight into memory without further effect. This applies
// them afterwards: mode, background, layout and sort order are worked out again, while the set of
// rows shown is left as it is.
void CMessageListTable::Redisplay() {
    SetDisplayMode(static_cast<tDisplayMode>(mDisplayMode));
    LoadBackgroundPicture();
    ReCalcLayout();
    ReBuildReSort(0, 1);
    Inval();
}

CMessageListData* CMessageListTable::Data() const { return fObject ? fObject->GetListData() : nullptr; }

// Gives null for a negative row, for a table without an object and for a row the list does not
// have. Callers test the result before using it.
tMLItem* CMessageListTable::Item(long dsRow) const {
    CMessageListData* d = Data();
    return d && dsRow >= 0 ? d->GetMLItemPtr(static_cast<int32_t>(dsRow)) : nullptr;
}

int CMessageListTable::IMessageListTable(int16_t attrs, int whichView, RECT* bounds, CView* owner, int fieldBase) {
    CQVObject* object = fObject;
    if (!object) return kErrNoMemoryOpen;
    // The pane is set up first, and an error returns before the table has registered as a listener
    // or command handler, so nothing outside has to be undone here.
    if (int e = IVexPane(bounds, owner, kIconComponents, object->GetListData(), kTableAttributes)) return e;
    // The view id tells the upper pane from the lower one; NewItems and ConstructViewFromFieldData
    // read it back through GetID.
    SetID(whichView);
    InitFLCommandHandler(this);
    // The column layout is stored at this field number and property p at this number plus p. With
    // a base of 1000, for example, the font size, property 16, is field 1016.
    fFieldBase = fieldBase;
    fPaneAttrs = attrs;
    fObject = nullptr;
    object->AddListener(this, object);
    InitDragRedirector(fConn, this, object->GetObjID());
    // An object that has finished filling may have announced its end before this table listened,
    // so the closing step is done here at once.
    if (!object->IsFilling()) AllItemsIn();
    return 0;
}

// ---------------------------------------------------------------------------
// Columns and stored layout.

bool CMessageListTable::LocalPrefsOK() const {
    // For object types 10 and 19 neither the stored column layout nor the layout properties are
    // saved or read locally, and ConstructViewFromFieldData goes straight to the default columns.
    // Without an object the type counts as 0, which allows them.
    const int type = fObject ? fObject->GetOwnItem().fEntry.objType : 0;
    return type != 10 && type != 19;
}

void CMessageListTable::AddColumn(int16_t id, int16_t width) {
    const int16_t format = id == kColIcon || id == kColUnreadFlag || id == kColAttachFlag ? kColFormatIcon : kColFormatText;
    // The column is titled as the folder's schema titles it: its kind may
    // name a column its own way (an address book's subject column is the
    // e-mail address, its 1007 the business phone). The tree column draws
    // its own icon as its title.
    tStdColSchema entry{};
    const bool described = id >= 0 && fObject && fObject->FindSchemaColumn(id, &entry);
    const unsigned char* title = described && entry.title[0] ? entry.title : nullptr;
    auto* column = new CVexColumn(id, width, title, format, kJustPlain, kColSortAscending, 0,
                                  described ? entry.titleList : 0, described ? entry.titleEntry : 0);
    // A text column shows its title whole, with room for the sort mark when
    // the rows are sorted on it.
    if (format == kColFormatText) {
        // The title can be measured only between Prepare and UnPrepare, which set up the pane's
        // drawing state and font.
        Prepare();
        const bool sorted = (mListSortColumn & ~kSortDescending) == id;
        // The given width is a minimum for text columns. A title 70 wide on the sorted column
        // needs 70 + 6 + 12 = 88, so a requested width of 80 becomes 88, while a requested 120
        // stays. The direction bit is masked off before the sort column is compared.
        const long needed = static_cast<long>(column->GetTitleWidth()) + kColumnTitleRoom + (sorted ? kSortMarkRoom : 0);
        UnPrepare();
        if (needed > width) column->SetWidth(needed);
    }
    // On success the pane owns the column; on failure it is still ours and has to be deleted here.
    if (InsertColumn(&column, GetCols()) != 0) delete column;
}

// Rebuilds the column list in the order of the blob. With columns 1, 2, 3 present and a blob
// naming 3, 1, 9, the objects of 3 and 1 are reused, 9 is made new and 2 is deleted. A blob that
// cannot be read returns false and leaves the columns untouched.
bool CMessageListTable::LoadColumnData(const uint8_t* data, int32_t length) {
    std::vector<tColumnSpec> specs;
    if (ReadColLayout(data, length, &specs) != tBlobRead::kRead) return false;
    // Columns already there keep their objects, moved to their new place.
    std::vector<CVexColumn*> old = mColumns;
    // From here the old column objects are held by the local list alone, until they are moved back
    // or deleted.
    mColumns.clear();
    for (const tColumnSpec& s : specs) {
        auto it = std::find_if(old.begin(), old.end(), [&](CVexColumn* c) { return c && c->GetDSCol() == s.column; });
        // A reused column takes the blob's width exactly, without the widening AddColumn does. Its
        // slot in the old list is emptied, which keeps it from being deleted below; a column named
        // twice in the blob finds no object the second time and gets a new one.
        if (it != old.end()) {
            (*it)->SetWidth(s.width);
            mColumns.push_back(*it);
            *it = nullptr;
        } else {
            AddColumn(s.column, s.width);
        }
    }
    for (CVexColumn* c : old) delete c;
    return true;
}

// Columns with a negative number are left out, so they do not come back when the layout is loaded.
// Widths are stored as 16-bit values.
std::vector<uint8_t> CMessageListTable::MakeNewColLayout() const {
    std::vector<tColumnSpec> specs;
    for (long i = 0; i < GetCols(); ++i)
        if (const CVexColumn* c = GetColumnPtr(i); c && c->GetDSCol() >= 0)
            specs.push_back({static_cast<int16_t>(c->GetDSCol()), static_cast<int16_t>(c->GetWidth())});
    return MakeColLayout(specs);
}

// Picks one source for the columns: the folder's field data when the window uses the server's
// layout, the local preferences when it does not, and the default for the object's type when that
// source has nothing. Sort order, view mode and the stored properties are then laid over the
// columns.
void CMessageListTable::ConstructViewFromFieldData(CFieldStore* fields) {
    const bool useLayout = fWindow && fWindow->UseLayout();
    std::vector<uint8_t> blob;
    bool chosen = false;
    if (LocalPrefsOK()) {
        const tFieldValue* stored = fields ? fields->Find(fFieldBase) : nullptr;
        // With the server's layout in use but nothing stored, the local preferences are not asked,
        // as their test below requires the opposite setting; the default columns are taken.
        if (useLayout) {
            if (stored) {
                blob = stored->bytes;
                chosen = true;
            }
        }
        CGlobalPrefs* prefs = TQGetLocalPrefs();
        if (!chosen && !useLayout && prefs) {
            const int32_t n = prefs->GetBinaryLen(static_cast<int16_t>(fFieldBase), 0);
            // A local blob that is empty or longer than 512 bytes is treated as if there were
            // none.
            if (n >= 1 && n <= kLocalBlobMax) {
                blob.resize(static_cast<size_t>(n));
                int32_t got = n;
                if (prefs->GetBinary(static_cast<int16_t>(fFieldBase), 0, blob.data(), &got) == 0) {
                    // The read may report fewer bytes than the length asked for, so the buffer is
                    // cut to what was really delivered.
                    blob.resize(static_cast<size_t>(got));
                    chosen = true;
                }
            }
        }
    }
    if (!chosen && fObject) {
        int32_t length = 0;
        const tMLItem& own = fObject->GetOwnItem();
        if (TQHandle h = MakeDefaultColLayout(&length, {own.fEntry.objType, own.fEntry.subType})) {
            // The default layout comes in a handle that belongs to this code: its bytes are copied
            // while it is locked, then it is unlocked and disposed of.
            const auto* p = static_cast<const uint8_t*>(TQLock(h, nullptr));
            if (p) blob.assign(p, p + length);
            TQUnLock(h, 0);
            TQDispose(&h);
        }
    }
    LoadColumnData(blob.data(), static_cast<int32_t>(blob.size()));
    // The defaults must be set before the stored properties are loaded further down, otherwise
    // they would overwrite the user's sort order and view mode.
    if (fWindow) fWindow->SetDefaultSortAndViewMode(this, static_cast<int>(GetID()));
    // The group column gets a default only when the server's layout is in use and the folder has
    // no field data at all; types 1 and 24 are grouped on the subject.
    if (useLayout && (!fields || fields->Empty())) {
        const int type = fObject ? fObject->GetOwnItem().fEntry.objType : 0;
        SetGroupSortDSCol(type == 1 || type == 24 ? kColSubject : -1);
    }
    if (fields) LoadPropertiesFromFieldData(fields);
    LoadBackgroundPicture();
    ReCalcLayout();
}

// Where a number property lives: its address and its width (2 or 4 bytes);
// no address for the text properties and ids the table does not keep.
std::pair<void*, size_t> CMessageListTable::NumberProperty(int id) {
    // Each width here must match the member's size and the kind KindOf gives the id, since callers
    // copy that many bytes to and from the address. A new number property needs both tables kept
    // in agreement.
    switch (id) {
        case 75: return {&mGroupColumn, 4};
        case 16: return {&mFontSize, 2};
        case 65: return {&mListSortColumn, 4};
        case 62: return {&mRowHeight, 2};
        case 63: return {&mTitleHeight, 2};
        case 64: return {&mRowTitleWidth, 2};
        case 74: return {&mDisplayMode, 2};
        case 84: return {&mListAttributes, 2};
        case 53: return {&mFontColour, 4};
        case 3: return {&mTableAttrs, 4};
        case 82: return {&fPaneAttrs, 2};
        default: return {nullptr, 0};
    }
}

bool CMessageListTable::GetProperty(int id, std::vector<uint8_t>* bytes, int* kind) const {
    *kind = KindOf(id);
    // The cast only lets the const method share the address table; the member is read and not
    // changed. Kind is filled in even for an unknown id, so the return value decides whether the
    // bytes mean anything.
    const auto number = const_cast<CMessageListTable*>(this)->NumberProperty(id);
    if (number.first) {
        const auto* b = static_cast<const uint8_t*>(number.first);
        bytes->assign(b, b + number.second);
        return true;
    }
    if (id == 83) {
        const std::string name = GetBackgroundName();
        bytes->assign(name.begin(), name.end());
        return true;
    }
    // A missing font name is not a failure: the bytes come back empty and the result is true.
    if (id != 15) return false;
    bytes->clear();
    if (mFontName) {
        const auto n = TQGetHandleSize(mFontName);
        const auto* p = static_cast<const uint8_t*>(TQLock(mFontName, nullptr));
        bytes->assign(p, p + n);
        TQUnLock(mFontName, 0);
    }
    return true;
}

bool CMessageListTable::SetProperty(int id, const uint8_t* b, size_t n) {
    // The display mode is checked against its range and goes through SetDisplayMode instead of
    // being written straight into the member, because changing it takes more than storing a
    // number.
    if (id == 74) {
        int16_t mode;
        if (n < 2) return false;
        std::memcpy(&mode, b, 2);
        if (mode < kModeList || mode > kModeIcons) return false;
        SetDisplayMode(static_cast<tDisplayMode>(mode));
        return true;
    }
    const auto number = NumberProperty(id);
    if (number.first) {
        // Input shorter than the member is refused, so no bytes past its end are read; of longer
        // input only the member's width is copied.
        if (n < number.second) return false;
        std::memcpy(number.first, b, number.second);
        return true;
    }
    if (id == 83) {
        // The handle is made on first use, and the name is cut to 255 bytes, the most a length
        // byte can describe when the name is saved.
        if (!fBackgroundName) fBackgroundName = TQNewHandle(0);
        return fBackgroundName && TQPtrToXHandle(b, fBackgroundName, static_cast<uint32_t>(std::min<size_t>(n, 255))) == 0;
    }
    if (id != 15) return false;
    if (!mFontName) mFontName = TQNewHandle(0);
    if (mFontName) TQPtrToXHandle(b, mFontName, static_cast<uint32_t>(n));
    return mFontName != 0;
}

// Reads the persisted properties from the field data. The layout properties come from there too
// when the window uses the server's layout, otherwise from the local preferences. A property that
// is not stored keeps the value it has.
void CMessageListTable::LoadPropertiesFromFieldData(CFieldStore* fields) {
    auto copy = [&](int p) {
        if (const tFieldValue* v = fields->Find(fFieldBase + p)) {
            // Numbers come as 16- or 32-bit values whatever the property's width.
            if (KindOf(p) != 13) {
                // A field that yields no number is skipped. The value is narrowed to 16 bits
                // unless the property is of the 32-bit kind, so that SetProperty gets the width it
                // expects.
                if (auto n = fields->GetLong(fFieldBase + p)) {
                    const int32_t l = *n;
                    const auto s = static_cast<int16_t>(l);
                    if (KindOf(p) == 3)
                        SetProperty(p, reinterpret_cast<const uint8_t*>(&l), 4);
                    else
                        SetProperty(p, reinterpret_cast<const uint8_t*>(&s), 2);
                }
            } else {
                // Text arrives with its length byte.
                const std::vector<uint8_t>& t = v->bytes;
                // In a type 0 field the first byte claims the length, and the bytes really there
                // limit it: with 5, A, r, i stored, three characters are taken. Text of another
                // type is used whole.
                if (!t.empty() && v->type == 0)
                    SetProperty(p, t.data() + 1, std::min<size_t>(t[0], t.size() - 1));
                else
                    SetProperty(p, t.data(), t.size());
            }
        }
    };
    for (int p : kPersistedProperties) copy(p);
    if (fWindow && fWindow->UseLayout()) {
        for (int p : kLayoutProperties) copy(p);
    } else if (CGlobalPrefs* prefs = LocalPrefsOK() ? TQGetLocalPrefs() : nullptr) {
        for (int p : kLayoutProperties) {
            if (KindOf(p) == 13) continue;
            int32_t value = 0;
            if (prefs->GetLong(static_cast<int16_t>(fFieldBase + p), 0, &value) != 0) continue;
            const auto s = static_cast<int16_t>(value);
            if (KindOf(p) == 3)
                SetProperty(p, reinterpret_cast<const uint8_t*>(&value), 4);
            else
                SetProperty(p, reinterpret_cast<const uint8_t*>(&s), 2);
        }
    }
}

// Writes one property either to the local preferences or to the server, reading it back through
// GetProperty. An id the table does not keep is passed over without a message.
void CMessageListTable::SaveAProperty(int p, bool toServer, CFieldStore* fields) {
    std::vector<uint8_t> value;
    int kind = 0;
    if (!GetProperty(p, &value, &kind)) return;
    const int field = fFieldBase + p;
    // A number property as one 32-bit value, whatever its width.
    int32_t number = 0;
    if (kind == 2) {
        int16_t s;
        std::memcpy(&s, value.data(), 2);
        // Widening keeps the sign, so a 16-bit -1 becomes a 32-bit -1 and compares equal to the
        // number the field store gives.
        number = s;
    } else if (kind == 3) {
        std::memcpy(&number, value.data(), 4);
    }
    // Text goes with its length byte.
    std::vector<uint8_t> text(1, static_cast<uint8_t>(std::min<size_t>(value.size(), 255)));
    // Arial becomes the byte 5 followed by its five letters; text beyond 255 bytes is cut, so that
    // length byte and content agree.
    if (kind == 13) text.insert(text.end(), value.begin(), value.begin() + text[0]);
    if (!toServer) {
        CGlobalPrefs* prefs = LocalPrefsOK() ? TQGetLocalPrefs() : nullptr;
        if (!prefs) return;
        if (kind == 13)
            prefs->SetString(static_cast<int16_t>(field), 0, value.data(), static_cast<int32_t>(value.size()));
        else
            prefs->SetLong(static_cast<int16_t>(field), 0, number);
        return;
    }
    // The server has the same value already: nothing to send.
    if (fields) {
        if (kind == 13) {
            // A stored text of type 0 has its length byte, other types do not, so the comparison
            // picks the matching form.
            if (const tFieldValue* v = fields->Find(field); v && v->bytes == (v->type == 0 ? text : value)) return;
        } else if (auto n = fields->GetLong(field); n && *n == number) {
            return;
        }
    }
    if (!fObject) return;
    const int16_t type = DataTypeOfKind(kind);
    if (kind == 13) {
        fObject->SendFieldDataToServer(field, 0, value.data(), static_cast<int32_t>(value.size()), type);
        // The bytes are sent to the server without the length byte, but the local store keeps the
        // type 0 form with it. That is the form the comparison above and
        // LoadPropertiesFromFieldData expect. Updating the store also keeps the next save from
        // sending the same value again.
        if (fields) fields->Set(field, 0, text.data(), static_cast<int32_t>(text.size()));
    } else {
        // A 16-bit property also goes as four bytes; only the type tells the two number kinds
        // apart.
        fObject->SendFieldDataToServer(field, 0, &number, 4, type);
        if (fields) fields->SetLong(field, number);
    }
}

// Saves the columns and the properties to one place. The persisted properties go only to the
// server, the layout properties to whichever place was chosen, and nothing is stored locally for
// types LocalPrefsOK refuses.
void CMessageListTable::SaveLayout(int toServer, CFieldStore* fields) {
    const std::vector<uint8_t> blob = MakeNewColLayout();
    if (toServer) {
        const tFieldValue* stored = fields ? fields->Find(fFieldBase) : nullptr;
        // An unchanged layout is not sent. After sending, the store gets the same bytes, so that
        // this comparison holds at the next save.
        if (fObject && !(stored && stored->bytes == blob)) {
            fObject->SendFieldDataToServer(fFieldBase, 0, blob.data(), static_cast<int32_t>(blob.size()), 122);
            if (fields) fields->Set(fFieldBase, 122, blob.data(), static_cast<int32_t>(blob.size()));
        }
        for (int p : kPersistedProperties) SaveAProperty(p, true, fields);
    } else if (LocalPrefsOK() && TQGetLocalPrefs()) {
        TQGetLocalPrefs()->SetBinary(static_cast<int16_t>(fFieldBase), 0, blob.data(), static_cast<int32_t>(blob.size()));
    }
    if (LocalPrefsOK())
        for (int p : kLayoutProperties) SaveAProperty(p, toServer != 0, fields);
}

// Copies the table's present state into a field store without sending anything or comparing with
// what is there. A pane built from that store with ConstructViewFromFieldData can then take over
// the properties of this one.
void CMessageListTable::SavePropertiesIntoFieldData(CFieldStore* fields) {
    if (!fields) return;
    auto store = [&](int p) {
        std::vector<uint8_t> value;
        int kind = 0;
        if (!GetProperty(p, &value, &kind)) return;
        if (kind == 13) {
            std::vector<uint8_t> t(1, static_cast<uint8_t>(std::min<size_t>(value.size(), 255)));
            t.insert(t.end(), value.begin(), value.begin() + t[0]);
            fields->Set(fFieldBase + p, 0, t.data(), static_cast<int32_t>(t.size()));
        } else {
            // Numbers are stored in their own width here, two bytes tagged 7 or four bytes tagged
            // 14, unlike the four bytes SaveAProperty sends for both.
            fields->Set(fFieldBase + p, kind == 2 ? 7 : 14, value.data(), static_cast<int32_t>(value.size()));
        }
    };
    for (int p : kPersistedProperties) store(p);
    for (int p : kLayoutProperties) store(p);
    const std::vector<uint8_t> blob = MakeNewColLayout();
    fields->Set(fFieldBase, 13, blob.data(), static_cast<int32_t>(blob.size()));
}

// ---------------------------------------------------------------------------
// Rows.

bool CMessageListTable::AllowMLItem(const tMLItem& item) const {
    const int sub = fObject ? fObject->GetOwnItem().fEntry.subType : 0;
    // The namespace is spelled out because the member of the same name hides the free function
    // that makes the decision.
    return folders::AllowMLItem(item, fPaneAttrs, fShowDeleted, sub);
}

// A data row without an item is not allowed, so callers need not check the row first.
int CMessageListTable::AllowDSRow(long dsRow) {
    const tMLItem* item = Item(dsRow);
    return item && AllowMLItem(*item) ? 1 : 0;
}

tRowGeometry CMessageListTable::RowGeometry(long dsRow) {
    if (dsRow < 0) return {};
    if (static_cast<size_t>(dsRow) >= fGeometry.size()) fGeometry.resize(static_cast<size_t>(dsRow) + 1);
    tRowGeometry& g = fGeometry[static_cast<size_t>(dsRow)];
    // A title width of 0 means not measured yet. PreCalcMLItemStuff stores at least 1 for a title
    // and -1 for an empty one, so a measured row is not measured again. The reference survives
    // that call because the list has already been made long enough; the caller gets a copy.
    if (g.titleWidth == 0) PreCalcMLItemStuff(dsRow);
    return g;
}

// Measures one row for the icon modes and caches the result: display flags, title width, position
// and icon size. It has to run again when the item's title, icon or position changes, since the
// cache does not notice that itself.
void CMessageListTable::PreCalcMLItemStuff(long dsRow) {
    tMLItem* item = Item(dsRow);
    if (!item) return;
    if (static_cast<size_t>(dsRow) >= fGeometry.size()) fGeometry.resize(static_cast<size_t>(dsRow) + 1);
    tRowGeometry& g = fGeometry[static_cast<size_t>(dsRow)];
    bool empty = false;
    item->fFlags = PrecalcDisplayFlags(*item, &empty);
    g.flags = item->fFlags;
    if (empty) {
        g.titleWidth = -1;
    } else {
        ConstStringPtr t = IconTitleText(*item);
        Prepare();
        // The title is a Pascal string: its first byte is the length and the characters start at
        // the second. The width is kept at 1 or more because 0 stands for an unmeasured row.
        g.titleWidth = static_cast<int16_t>(std::max(1, TQTextWidth(reinterpret_cast<const char*>(t + 1), t[0])));
        UnPrepare();
    }
    g.x = item->fEntry.h;
    g.y = item->fEntry.v;
    RECT r;
    const int16_t icon = SubstituteIconID(item->fEntry.icon);
    // An icon that is not at hand is requested from the server, and the icon of the object's type
    // lends its size meanwhile. IconArrived measures the row again when the real one comes.
    if (!TQGetResourceIconRect(&r, icon)) {
        AskServerForIcon(icon);
        TQGetResourceIconRect(&r, ObjTypeToIcon(item->fEntry.objType));
    }
    g.iconW = static_cast<int16_t>(r.right - r.left);
    g.iconH = static_cast<int16_t>(r.bottom - r.top);
}

void CMessageListTable::AskServerForIcon(int16_t icon) {
    if (!fConn || !CQVConnObject::IsValidConObj(fConn)) return;
    // The table may be gone when the icon comes.
    const tViewHandle self = GetHandle();
    // The reply may come much later, so it captures the view's handle and not the table's address.
    // If the handle no longer leads to a table, the reply is dropped; after an error the
    // substitute icon simply stays.
    FetchServerIcon(fConn, icon, [self, icon](int error, TQOSType) {
        if (error) return;
        if (auto* table = dynamic_cast<CMessageListTable*>(ViewFromHandle(self))) table->IconArrived(icon);
    });
}

void CMessageListTable::IconArrived(int16_t icon) {
    CMessageListData* data = Data();
    if (!data) return;
    // This walks the data rows, not just the shown ones, so that a row that becomes visible later
    // has the right size as well.
    for (long row = 0; row < data->GetRows(); ++row)
        if (const tMLItem* item = Item(row); item && SubstituteIconID(item->fEntry.icon) == icon) PreCalcMLItemStuff(row);
    Inval();
}

bool CMessageListTable::Shown(long dsRow) const {
    // Rows past the end of the list count as not shown; MarkShown makes the list longer when it is
    // needed.
    return dsRow >= 0 && static_cast<size_t>(dsRow) < fShown.size() && fShown[static_cast<size_t>(dsRow)];
}

void CMessageListTable::MarkShown(long dsRow, bool shown) {
    if (dsRow < 0) return;
    if (static_cast<size_t>(dsRow) >= fShown.size()) fShown.resize(static_cast<size_t>(dsRow) + 1, 0);
    fShown[static_cast<size_t>(dsRow)] = shown ? 1 : 0;
}

void CMessageListTable::MarkAllShown() {
    // The marks are wiped and set again from the row map, which makes the map the authority after
    // it has been rebuilt.
    fShown.assign(fShown.size(), 0);
    for (long v = 0; v < GetRows(); ++v) MarkShown(VexRowToDSRow(v), true);
}

// Enters one data row in the view. The mark is set first, then the icon modes get their geometry,
// which they need for placing the row. While the folder fills, the row goes to the end unsorted,
// and table mode leaves the repainting to NewItems, which does it once per batch.
void CMessageListTable::InsertShown(long dsRow) {
    MarkShown(dsRow, true);
    if (mDisplayMode != kDisplayTable) PreCalcMLItemStuff(dsRow);
    if (fAllItemsIn)
        InsertRowSorted(dsRow, kUpdateInval);
    else
        InsertRow(GetRows(), dsRow, mDisplayMode == kDisplayTable ? kUpdateNone : kUpdateInval);
}

// Takes a batch of data rows the folder announces. Rows the filter refuses are skipped, and what
// follows depends on whether the folder is still filling: appending and one early sort before the
// end, sorted insertion and new counts after it.
void CMessageListTable::NewItems(const int32_t* rows, int32_t count) {
    const long before = GetRows();
    // The first rows of a filling folder: the pane selects its current row
    // once the messages are handled.
    if (before == 0 && fObject && fObject->IsFilling() && gApp &&
        (GetID() == kLowerView || !fWindow || fWindow->GetSplitType() == kNoSplit))
        gApp->PostCommandToView(this, kCmdSelectCurrent, 0);
    for (int32_t i = 0; i < count; ++i) {
        if (!AllowDSRow(rows[i])) continue;
        // A row announced twice is entered once; a second entry would show the item in two places.
        if (Shown(rows[i])) continue;
        InsertShown(rows[i]);
    }
    if (!fAllItemsIn && GetRows() > before) {
        // The appended rows begin at the old row count, so repainting starts there and leaves the
        // earlier rows alone.
        if (mDisplayMode == kDisplayTable) InvalRow(before, 1);
        AdjustBounds();
    }
    // The early sort happens once, at the first batch that brings the count to 101 or more, so the
    // user sees ordered rows before a large folder is complete.
    if (fObject && fObject->IsFilling() && fFirstFillSortPending && GetRows() > kFirstSortRows) {
        fFirstFillSortPending = false;
        SortRowMap();
        Inval();
    }
    // A row that comes after the folder is filled (an object made in it, a
    // message delivered) changes the count the status bar shows.
    if (fAllItemsIn && GetRows() != before) {
        UpdateStatusText();
        ArrangeIcons();
    }
    // A single directory item that arrives after filling, as when a folder has just been made,
    // becomes the current row, unless its status carries kStFlag4.
    if (fAllItemsIn && count == 1) {
        const tMLItem* item = Item(rows[0]);
        if (item && !(item->Status() & kStFlag4) && CQVObject::IsDir(item->fEntry.objType) && AllowDSRow(rows[0]))
            MoveSelectionAndBoat(rows[0]);
    }
}

// Ends the filling. From here on InsertShown puts rows in sorted order and the status text follows
// changes. A second call sorts again but leaves the current row alone.
void CMessageListTable::AllItemsIn() {
    SortRowMap();
    if (!fAllItemsIn && GetRows() > 0) {
        // The sort has to come first: the starting row is found by its place in the view, which
        // sorting changes.
        SetCurrentItem(FindTopLeftItem(), 0, 1, 0);
        Inval();
    }
    fAllItemsIn = true;
    AdjustBounds();
    Inval();
    UpdateStatusText();
}

// Compares whether the row is in the view with whether the filter now allows it. Shown and allowed
// is repainted, shown and refused is removed, hidden and allowed is inserted. A row hidden and
// still refused leaves the view unchanged.
void CMessageListTable::ItemHasChanged(int32_t row, uint32_t flags, const tMLItem*) {
    const long vex = DSRowToVexRow(row);
    const bool allowed = AllowDSRow(row) != 0;
    if (vex >= 0) {
        if (allowed) {
            if (flags & kItemChanged) PreCalcMLItemStuff(row);
            InvalRow(vex, 0);
        } else {
            DeleteRow(vex, kUpdateInval);
            MarkShown(row, false);
            ArrangeIcons();
        }
    } else if (allowed) {
        PreCalcMLItemStuff(row);
        InsertRowSorted(row, kUpdateInval);
        MarkShown(row, true);
        ArrangeIcons();
    }
    // The row is selected last, when it has been inserted or moved to its final place; if it is
    // not in the view, nothing happens.
    if (flags & kItemChangedByUser) MoveSelectionAndBoat(row);
    // The status text counts unread rows: it is made again at the next idle
    // pass, once for any number of rows changed meanwhile.
    if (fAllItemsIn) fStatusStale = true;
}

void CMessageListTable::ItemHasBeenDeleted(int32_t row) {
    const long vex = DSRowToVexRow(row);
    if (vex >= 0) DeleteRow(vex, kUpdateInval);
    // The mark is cleared even for a row that was not in the view, so that NewItems does not take
    // a later item in this data row for one already shown.
    MarkShown(row, false);
    if (vex >= 0) ArrangeIcons();
    if (vex >= 0 && fAllItemsIn) UpdateStatusText();
}

void CMessageListTable::ShowHideDeleted(bool show) {
    fShowDeleted = show;
    ReBuildReSort(1, 1);
}

void CMessageListTable::QVObjectCloseEar() {
    CQVPObjListener::QVObjectCloseEar();
    // The rows come from the closing object's list data, so command handling and the data source
    // are both cut off here; later calls must find neither.
    InitFLCommandHandler(nullptr);
    SetDataSource(nullptr);
    mDataSource = nullptr;
}

void CMessageListTable::ReBuildReSort(int rebuild, int resort) {
    if (rebuild) {
        RebuildListFromDS();
        // The marks must be rebuilt right after the row map. Stale ones would make NewItems skip
        // rows that are missing or enter rows that are there.
        MarkAllShown();
    }
    if (resort) SortRowMap();
    Inval();
}

void CMessageListTable::MoveSelectionAndBoat(int32_t dataRow) {
    const long vex = DSRowToVexRow(dataRow);
    if (vex >= 0) SetCurrentItem(vex, 1, 1, 1);
}

// In table mode the answer is the first row. In the icon modes it is the icon nearest the origin
// by squared distance: one at 3, 4 gives 25 and beats one at 0, 6 with 36. The first of equals
// wins, and an empty view gives -1.
long CMessageListTable::FindTopLeftItem() {
    if (GetRows() == 0) return -1;
    if (mDisplayMode == kDisplayTable) return 0;
    long best = 0;
    long bestDistance = -1;
    for (long v = 0; v < GetRows(); ++v) {
        const tRowGeometry g = RowGeometry(VexRowToDSRow(v));
        const long d = static_cast<long>(g.x) * g.x + static_cast<long>(g.y) * g.y;
        if (bestDistance < 0 || d < bestDistance) {
            best = v;
            bestDistance = d;
        }
    }
    return best;
}

int CMessageListTable::SortRowMap() {
    const int result = CVexPane::SortRowMap();
    // The icon modes show the rows in the order chosen, as the list does.
    ArrangeIcons();
    return result;
}

// Lays the icons out on a grid in two passes: the first finds the widest title and the largest
// icon among the shown rows, the second gives each row the cell of its view position. The order in
// the row map is thus the order on screen, and the map must be sorted before this runs.
void CMessageListTable::ArrangeIcons() {
    if (mDisplayMode == kDisplayTable || GetRows() == 0) return;
    int widest = 0, widestIcon = 16, tallest = 16;
    for (long v = 0; v < GetRows(); ++v) {
        const tRowGeometry g = RowGeometry(VexRowToDSRow(v));
        widest = std::max<int>(widest, g.titleWidth);
        if (mDisplayMode == kDisplayLargeIcons) {
            widestIcon = std::max<int>(widestIcon, g.iconW);
            tallest = std::max<int>(tallest, g.iconH);
        }
    }
    // With titles hidden their widths must not stretch the cells. An empty title's width of -1
    // never wins over the starting 0 above.
    if (fPaneAttrs & kPaneHideIconTitles) widest = 0;
    const int width = static_cast<int>(mPaneRect.right - mPaneRect.left) - kIconGridGap;
    const tIconGrid grid = IconGrid(static_cast<int16_t>(mDisplayMode), widest, widestIcon, tallest, mRowHeight, width);
    for (long v = 0; v < GetRows(); ++v) {
        const long ds = VexRowToDSRow(v);
        if (ds < 0 || static_cast<size_t>(ds) >= fGeometry.size()) continue;
        tRowGeometry& g = fGeometry[static_cast<size_t>(ds)];
        IconGridPlace(static_cast<int16_t>(mDisplayMode), grid, v,
                      mDisplayMode == kDisplaySmallIcons ? 16 : g.iconH, &g);
    }
    AdjustBounds();
    Inval();
}

void CMessageListTable::Summary(tMLSummary* summary) {
    // The summary is cleared before anything can fail, so a table without data gives zeros and not
    // old counts.
    std::memset(summary, 0, sizeof *summary);
    CMessageListData* data = Data();
    if (!data) return;
    const int calendar = fObject && IsCalendarFolder(fObject->GetOwnItem().fEntry.subType) ? 1 : 0;
    for (long v = 0; v < GetRows(); ++v)
        if (tMLItem* item = Item(VexRowToDSRow(v))) item->Summarize(summary, GetSetSelection(v, 0, 0) ? 1 : 0, calendar);
}

CQVObject* CMessageListTable::GetFLCmdHdlrQVObject(int32_t* dataRow) {
    if (dataRow) {
        *dataRow = -1;
        // A row is named only when exactly one is selected; with none or several the caller gets
        // -1.
        if (CountRowMapSelections() == 1)
            for (long v = 0; v < GetRows(); ++v)
                if (GetSetSelection(v, 0, 0)) *dataRow = static_cast<int32_t>(VexRowToDSRow(v));
    }
    return fObject;
}

// Calls the callback for the selected rows, or for all shown rows with opcode 1, until it returns
// false. The result is the callback's own count, or 0 without a callback or an object.
int32_t CMessageListTable::ForItems(CMLItemCallBack* cb, int opcode, int flags) {
    if (!cb || !fObject) return 0;
    std::vector<long> rows;
    // The data rows are gathered before the first call, because a callback may delete or change
    // items and so shift the view rows while they are being walked. Bit 1 of the flags hands them
    // over last to first.
    for (long v = 0; v < GetRows(); ++v)
        if (opcode == 1 || GetSetSelection(v, 0, 0)) rows.push_back(VexRowToDSRow(v));
    if (flags & 1) std::reverse(rows.begin(), rows.end());
    for (long ds : rows)
        if (!cb->ForOneItem(fObject, ds)) break;
    return cb->GetItemCount();
}

void CMessageListTable::CalcOldSortOrder(int* order, int* descending) {
    // Column and direction share one number, so the direction bit is masked off to get the column.
    // The icon modes report an ascending order whatever the bit says.
    const auto column = static_cast<int32_t>(mListSortColumn & ~kSortDescending);
    *order = folders::CalcOldSortOrder(mDisplayMode, column);
    *descending = mDisplayMode == kDisplayTable ? ((mListSortColumn & kSortDescending) ? 1 : 0) : 0;
}

// Looks for the next row to open, starting beside the current one and wrapping at both ends. With
// five rows and row 4 current, going down tries 0 first. The loop runs once per row, so the
// current row itself comes last and the search ends even if nothing fits.
int CMessageListTable::OpenNext(int unreadOnly, int downward) {
    const long n = GetRows();
    if (n == 0 || !fObject) return 0;
    const uint32_t folderFlags = fObject->GetObjFlags();
    long row = GetCurrentRow();
    for (long tried = 0; tried < n; ++tried) {
        row += downward ? 1 : -1;
        if (row >= n) row = 0;
        if (row < 0) row = n - 1;
        tMLItem* item = Item(VexRowToDSRow(row));
        if (!item) continue;
        if (unreadOnly && !(item->Status() & kStUnread)) continue;
        // An item awaiting approval is passed over unless the folder's flags let this user approve
        // it.
        if ((item->Status() & kStAwaitingApproval) && !(folderFlags & kFolderMayApprove)) continue;
        SetCurrentItem(row, 0, 1, 1);
        // The row is opened now, in the preview pane when there is one: it
        // is the previewed row, and no wait is left to preview it again.
        fPreviewRow = VexRowToDSRow(row);
        fPreviewDeadline = kNoPreviewDeadline;
        OpenTheItem(*item, fConn, GetPreviewPane(), fObject, GetWind(), kOpenNoWait, nullptr, 0, 0, this, nullptr,
                    nullptr);
        return 1;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Drawing and geometry.

void CMessageListTable::ReCalcLayout() {
    CVexPane::ReCalcLayout();
    if (mDisplayMode == kDisplayTable) return;
    // The rows are measured before they are arranged, as the grid's cell size comes from the
    // measured titles and icons.
    for (long v = 0; v < GetRows(); ++v) PreCalcMLItemStuff(VexRowToDSRow(v));
    ArrangeIcons();
}

// Returns 0 in table mode, where cells follow from rows and columns instead of icon positions.
// Small icons are 16 by 16 whatever size the icon itself was measured at.
int CMessageListTable::GetDSCellBounds(long dsRow, long dsCol, RECT* r) {
    if (mDisplayMode == kDisplayTable || !Item(dsRow)) return 0;
    tRowGeometry g = RowGeometry(dsRow);
    if (mDisplayMode == kDisplaySmallIcons) g.iconW = g.iconH = 16;
    return IconCellBounds(mDisplayMode, g, mRowHeight, dsCol, r) ? 1 : 0;
}

void CMessageListTable::DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) {
    tMLItem* item = Item(dsRow);
    // View rows that stand for no item are drawn by the base class.
    if (!item || dsRow < 0) {
        CVexPane::DrawCell(dsRow, dsCol, r, selected, vexRow, vexCol);
        return;
    }
    if (dsCol == kColIcon) {
        const tRowGeometry g = RowGeometry(dsRow);
        int16_t icon = SubstituteIconID(item->fEntry.icon);
        RECT probe;
        // The icon of the object's type stands in until the wanted one has come; this is the same
        // choice PreCalcMLItemStuff makes when it measures.
        if (!TQGetResourceIconRect(&probe, icon)) icon = ObjTypeToIcon(item->fEntry.objType);
        int transform = item->fOpenID != 0 ? 3 : 0;
        if (selected) transform += kDrawSelected;
        RECT ir = *r;
        if (mDisplayMode == kDisplayTable) {
            ir.right = std::min<LONG>(ir.right, ir.left + 16);
            ir.bottom = std::min<LONG>(ir.bottom, ir.top + 16);
        } else if (mDisplayMode == kDisplayLargeIcons) {
            ir.right = ir.left + g.iconW;
            ir.bottom = ir.top + g.iconH;
        }
        TQDrawIcon(&ir, icon, transform | kIconStretch);
        return;
    }
    if ((dsCol == kColUnreadFlag || dsCol == kColAttachFlag) && mDisplayMode != kDisplayTable) {
        // The flags' cells hold icon ids (the list column's own format draws
        // them in list mode); here they are drawn as the icons they name, not
        // as their numbers.
        tDSData data;
        data.kind = tDSData::kNumber;
        if (!mDataSource || mDataSource->GetCellData(static_cast<int32_t>(dsRow), static_cast<int32_t>(dsCol), &data) != 0 ||
            data.value == 0)
            return;
        TQDrawIcon(r, static_cast<int16_t>(data.value), selected ? kDrawSelected : 0);
        return;
    }
    const uint16_t status = item->Status();
    int face = 0;
    std::string prefix;
    ConstStringPtr text = nullptr;
    long column = dsCol;
    if (dsCol == kColIconTitle) {
        if (mDisplayMode == kDisplayTable || (fPaneAttrs & kPaneHideIconTitles)) return;
        // The title under an icon has no text of its own: the flag worked out in
        // PreCalcMLItemStuff says whether it shows the subject or the name, and the code below
        // then draws it like that column.
        column = (item->fFlags & kTitleIsSubject) ? kColSubject : kColName;
    }
    if (column == kColName) {
        const uint32_t folderFlags = fObject ? fObject->GetObjFlags() : 0;
        if (item->fEntry.objType == 1 && !(status & (kStFlag1000 | kStFlag4)) && (folderFlags & kFolderUnderlines))
            face |= kTextFaceUnderline;
        if (status & kStAwaitingApproval) face |= kTextFaceItalic;
        if (status & kStOutgoing) prefix = "To ";
        text = item->GetObjName();
    } else if (column == kColSubject) {
        if (status & kStBold) face |= kTextFaceBold;
        if (status & kStAwaitingApproval) face |= kTextFaceItalic;
        prefix = ClassificationPrefix(static_cast<uint16_t>(item->GetMLLong(kFieldFlags37)));
        text = item->GetSubject();
    }
    // Columns other than name and subject, and items without that text, are left to the base
    // class.
    if (!text) {
        CVexPane::DrawCell(dsRow, dsCol, r, selected, vexRow, vexCol);
        return;
    }
    RECT cell = *r;
    // Rows in a group are indented by 20 per level in the grouped column alone, so level 2 starts
    // 40 further right.
    if (mDisplayMode == kDisplayTable && (column == mGroupColumn || column == mGroupedColumn))
        cell.left += GetSetIndent(vexRow, 0, 0) * 20;
    if (!prefix.empty()) {
        // The prefix is bold, and the face has to be set before it is measured, or the main text
        // would start at the wrong place. The text follows two units after the prefix, in what is
        // left of the cell.
        TQTextFace(face | kTextFaceBold);
        RECT pr = cell;
        pr.right = std::min<LONG>(cell.right, cell.left + TQTextWidth(prefix.data(), static_cast<long>(prefix.size())) + 2);
        DrawCellText(selected, &pr, mFontInfo.ascent, prefix.data(), static_cast<long>(prefix.size()), kJustLeft);
        cell.left = pr.right;
    }
    TQTextFace(face);
    DrawCellText(selected, &cell, mFontInfo.ascent, reinterpret_cast<const char*>(text + 1), text[0], kJustLeft);
    // The plain face is restored so that cells drawn afterwards do not inherit this one.
    TQTextFace(0);
}

// ---------------------------------------------------------------------------
// Clicks, keys and commands.

int CMessageListTable::DblClick(TQPoint, long, long, long, long) {
    // CellClick clears this flag before it calls the base class and reads it afterwards; that is
    // how it learns that the click it handled opened the item.
    fDoubleClicked = true;
    DoCommand(kCmdOpen);
    return 1;
}

void CMessageListTable::CellClick(TQPoint pt, int part, long vexRow, long vexCol, long dsRow, long dsCol) {
    // A second plain click on the name, subject or icon title of the current
    // row starts a rename; any other click ends one.
    const bool modifiers = (GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_SHIFT) & 0x8000);
    // This must be worked out before the base class handles the click, since that changes the
    // selection: the row has to be the single selected one already, clicked in the same column as
    // last time.
    const bool again = !modifiers && dsRow >= 0 && dsRow == fLastClickRow && dsCol == fLastClickCol &&
                       (dsCol == kColName || dsCol == kColSubject || dsCol == kColIconTitle) &&
                       CountRowMapSelections() == 1 && GetSetSelection(vexRow, 0, 0);
    if (fEditor || fRenameRow >= 0) EditorRename();
    // A click with Ctrl alone on the unread flag's column changes the item's state: for a deleted
    // item it is the deletion that is addressed, otherwise the read state, which needs a login
    // privilege and an item that is not outgoing.
    if (dsCol == kColUnreadFlag && dsRow >= 0 && fObject && (GetKeyState(VK_CONTROL) & 0x8000) &&
        !(GetKeyState(VK_SHIFT) & 0x8000)) {
        if (tMLItem* item = Item(dsRow)) {
            // The request holds four 16-bit values by offset: the object's id at 0, the operation
            // at 2, the row at 4 and the new state at 6. They are copied in bytewise, which needs
            // no alignment.
            tReqData record{};
            auto put = [&](int at, int16_t v) { std::memcpy(record.bytes + at, &v, 2); };
            put(0, fObject->GetObjID());
            put(4, static_cast<int16_t>(dsRow));
            if (item->Status() & kStDeleted) {
                fObject->SetItemStatus(static_cast<int32_t>(dsRow), nullptr, -3, 2, 0);
                put(2, 48);
                if (fConn) fConn->SendZOV(9, &record, false);
            } else if (!(item->Status() & kStOutgoing) && fConn &&
                       (LoginPrivileges(fConn) & kPrivilegeReadState)) {
                const bool unread = (item->Status() & kStUnread) != 0;
                // The list here is changed at once and the server told afterwards, so the row's
                // look does not wait for a reply.
                fObject->SetItemStatus(static_cast<int32_t>(dsRow), nullptr, -3, unread ? 2 : 1, 0);
                put(2, 15);
                put(6, unread ? 0 : 1);
                fConn->SendZOV(9, &record, false);
            }
        }
    }
    fDoubleClicked = false;
    CVexPane::CellClick(pt, part, vexRow, vexCol, dsRow, dsCol);
    if (!modifiers && !gEvent.rightButton) StartPreviewWait();
    // The second click of a double click opened the row: it starts no rename.
    if (again && !fDoubleClicked) {
        StartEditTimer(dsRow, dsCol);
        // Forgetting the column keeps a third click from counting as another second click.
        fLastClickCol = -1;
    } else {
        fLastClickRow = dsRow;
        fLastClickCol = dsCol;
    }
}

void CMessageListTable::DoKeyDown(char ch, char key) {
    // A key between two clicks breaks the pair, so the next click does not start a rename.
    fLastClickCol = -1;
    if (fEditor || fRenameRow >= 0) {
        // The key that ended the editor finishes the rename.
        EditorRename();
        return;
    }
    // The key code is read as unsigned, because a plain char may be negative for codes above 127.
    const int k = static_cast<unsigned char>(key);
    if (k == kKeyReturn) {
        DoCommand(kCmdOpen);
        return;
    }
    if (k == kKeyBack || k == kKeyDelete) {
        DoCommand(kCmdDelete);
        return;
    }
    if (static_cast<unsigned char>(ch) == kKeySpace || k == kKeySpace) {
        if (CQVEnclosingPane* preview = PreviewPane()) {
            // The previewed item turns its page first; at its end the next
            // unread row is opened, else the next one.
            if (preview->DoCommand(kCmdPageScroll)) return;
            if (!OpenNext(1, 0)) OpenNext(0, 0);
            return;
        }
    }
    CVexPane::DoKeyDown(ch, key);
    // With Ctrl or Shift held the user is extending the selection, so no row is previewed.
    if (!(GetKeyState(VK_CONTROL) & 0x8000) && !(GetKeyState(VK_SHIFT) & 0x8000)) StartPreviewWait();
}

CQVEnclosingPane* CMessageListTable::PreviewPane() const { return fWindow ? fWindow->GetPreviewPane() : nullptr; }

void* CMessageListTable::GetPreviewPane() {
    CQVEnclosingPane* pane = PreviewPane();
    // Items are opened into a directed view.
    return pane ? static_cast<CDirectedView*>(pane) : nullptr;
}

void CMessageListTable::StartPreviewWait() {
    const long current = GetCurrentRow();
    // Nothing is started when the current row is the one already previewed or lies outside the
    // view.
    if (current < 0 || current >= GetRows() || VexRowToDSRow(current) == fPreviewRow) return;
    // Each call sets a new deadline, so moving quickly through the rows keeps pushing the preview
    // back until the movement stops.
    fPreviewDeadline = static_cast<uint32_t>(TQTickCount()) + kPreviewWaitTicks;
    // One tick value is reserved to mean that no preview is waiting. Should the sum land on it,
    // the deadline is moved one tick earlier so that the wait is not lost.
    if (fPreviewDeadline == kNoPreviewDeadline) --fPreviewDeadline;
}

void CMessageListTable::ToggleColumn(int32_t dsCol) {
    const long at = DSColToVexCol(dsCol);
    if (at >= 0) {
        // The pane hands the removed column back and this code deletes it. A column switched on
        // again starts at 80 wide, or wider if its title needs it.
        delete DeleteColumn(at);
    } else {
        AddColumn(static_cast<int16_t>(dsCol), 80);
    }
    ReCalcLayout();
    Inval();
}

namespace {
// The commands the table itself carries out (its dispatch below and the drag
// commands), read by the menu state.
constexpr long kTableCommands[] = {kCmdViewIcons, kCmdViewList, kCmdViewSmallIcons, kCmdViewProperties,
                                   kCmdRebuildBackgrounds, kCmdDropBackgrounds, kCmdSelectCurrent,
                                   kCmdAddToBookmarks, kCmdNewBookmark};
}  // namespace

bool CMessageListTable::PaneCarriesOut(long command) {
    // This list has to agree with the switch in DoCommand and with DoDragCommand: a command added
    // there needs an entry here too.
    if (std::find(std::begin(kTableCommands), std::end(kTableCommands), command) != std::end(kTableCommands))
        return true;
    if (command >= kCmdColumnFirst && command <= kCmdColumnLast) return true;
    // The window's own commands (next item, split, views).
    return CMessageList::Carries(command);
}

// Offers the command in a fixed order: drag commands, item commands, the table's own, the column
// range, then the base class. The first to take it ends the search. Before that, an open rename is
// finished, except for the five commands named in the test.
long CMessageListTable::DoCommand(long cmd) {
    if ((fEditor || fRenameRow >= 0) && cmd != 249 && cmd != 258 && cmd != 263 && cmd != 337 && cmd != kCmdSelectCurrent) {
        fLastClickCol = -1;
        EditorRename();
    }
    if (cmd == kCmdOpen || cmd == kCmdSend || cmd == kCmdUnsend) {
        // The item leaves the preview pane for a window of its own, or the
        // previewed message is sent or taken back.
        if (CQVEnclosingPane* preview = PreviewPane(); preview && preview->GetViewDirector()) preview->Close();
        // With no row marked as previewed, the same row can be previewed again later.
        fPreviewRow = -1;
    }
    long result = 0;
    if (DoDragCommand(cmd)) return 1;
    if (HandleDoCommand(cmd, &result)) return result;
    switch (cmd) {
        case kCmdViewIcons:
        case kCmdViewList:
        case kCmdViewSmallIcons: {
            const tDisplayMode mode = cmd == kCmdViewIcons ? kDisplayLargeIcons
                                      : cmd == kCmdViewList ? kDisplayTable
                                                            : kDisplaySmallIcons;
            if (mode != mDisplayMode) {
                SetDisplayMode(mode);
                ReCalcLayout();
                Inval();
            }
            return 1;
        }
        case kCmdViewProperties:
            OpenViewPropertiesDialog(this);
            return 1;
        case kCmdBuildPopUpMenu:
            UpdateMyMenus(true);
            return 1;
        case kCmdRebuildBackgrounds:
            ReloadBackground(true);
            return 1;
        case kCmdDropBackgrounds:
            PurgeImage();
            return 1;
        case kCmdSelectCurrent:
            if (GetRows() > 0 && CountRowMapSelections() == 0) {
                // The current row is limited to the last row, since rows may have gone after the
                // command was posted by NewItems; without a current row the top left item is
                // taken. A selection the user has made meanwhile is left alone.
                long row = std::min(GetCurrentRow(), GetRows() - 1);
                if (row < 0) row = FindTopLeftItem();
                SetCurrentItem(row, 1, 1, 1);
                if (CWind* wind = GetWind()) wind->SetCurrentSubView(this);
            }
            return 1;
        default:
            break;
    }
    if (cmd >= kCmdColumnFirst && cmd <= kCmdColumnLast) {
        // The column's number is the command's distance from the first column command, the reverse
        // of the sum RebuildColumnMenu makes.
        ToggleColumn(static_cast<int32_t>(cmd - kCmdColumnFirst));
        return 1;
    }
    return CVexPane::DoCommand(cmd);
}

void CMessageListTable::UpdateMenus() {
    CVexPane::UpdateMenus();
    UpdateMyMenus(false);
}

bool CMessageListTable::PointerOverColumnTitles() {
    if (mDisplayMode != kDisplayTable || !(mTableAttrs & kTableColTitles) || mTitleHeight <= 0) return false;
    // The point starts outside the pane, so if no position is filled in the pointer counts as not
    // over the titles.
    TQPoint pt{-1, -1};
    GetMousePos(&pt);
    return pt.x >= 0 && pt.x < mPaneRect.right - mPaneRect.left && pt.y >= 0 && pt.y < mTitleHeight;
}

void CMessageListTable::UpdateMyMenus(bool popup) {
    if (!gMenuBar) return;
    // Over the column titles the pop-up menu shows or hides the columns.
    if (popup && !gDoingADrag && PointerOverColumnTitles()) {
        RebuildColumnMenu();
        return;
    }
    int32_t selected = 0;
    DoUpdateMyMenus(popup, &selected);
    if (!popup) UpdateStatusText();
    // The view properties belong to the rows' pop-up menu only where no row
    // is selected.
    if (!popup || selected == 0) gMenuBar->EnableCmd(static_cast<int32_t>(kCmdViewProperties));
    gMenuBar->CheckCmd(static_cast<int32_t>(mDisplayMode == kDisplayTable        ? kCmdViewList
                                            : mDisplayMode == kDisplaySmallIcons ? kCmdViewSmallIcons
                                                                                 : kCmdViewIcons));
}

void CMessageListTable::RebuildColumnMenu() {
    CSchema* schema = fObject ? fObject->GetSchema() : nullptr;
    // The pop-up menu being built (the columns' menu is only a pop-up).
    auto* popup = dynamic_cast<CRightMouseMenuBar*>(gMenuBar);
    HMENU menu = popup ? popup->GetPopup() : nullptr;
    if (!schema || !menu) return;
    for (int32_t i = 0; i < schema->GetNCols(); ++i) {
        tStdColSchema entry{};
        // A column number too large for the command range is left out, as its command would run
        // into those that follow.
        if (schema->GetNthColumn(i, &entry) != 0 || entry.columnID < 0 ||
            entry.columnID > kCmdColumnLast - kCmdColumnFirst)
            continue;
        // Titled as the table titles the column; a column without a title
        // (the icon and the flags) by its number.
        unsigned char title[256] = {0};
        // The 256 bytes hold the length byte and up to 255 characters; as a C string below, the
        // same 255 characters and the closing zero just fit again.
        schema->GetColumnTitle(entry.columnID, title, 255, nullptr, gSysCharset);
        if (title[0] == 0) {
            const std::string number = std::to_string(entry.columnID);
            title[0] = static_cast<unsigned char>(number.size());
            std::memcpy(title + 1, number.data(), number.size());
        }
        // The command has no label of its own: it becomes an item of the
        // pop-up menu under the column's title.
        const auto command = static_cast<int32_t>(kCmdColumnFirst + entry.columnID);
        char text[256];
        PtoCstrcpy(text, title);
        AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(command), text);
        // The check mark is set after the item has been appended, because there is nothing to mark
        // before. A column is checked when the table shows it now.
        if (DSColToVexCol(entry.columnID) >= 0) gMenuBar->CheckCmd(command);
    }
}

}  // namespace folders
