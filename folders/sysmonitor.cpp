/*
 * Opens and runs a window that lists a server's sessions, one table row per record.
 * DoMonitorSystem sends the open request; the reply reaches CSysInfo::RequestMatch, which builds
 * the window and then the table. HandleObjData translates an incoming record, stores it in
 * CSysMonData and redraws or adds its row, and the table reads its cells from that store. Commands
 * run the other way: selected view rows are mapped to data rows, whose numbers go out in requests.
 * CSysInfo owns the store, and it and the table point at each other, so whichever dies first must
 * detach the other.
 */
#include "folders/sysmonitor.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "client/clientconn.h"
#include "client/connobject.h"
#include "client/enclosingwind.h"
#include "client/hostorder.h"
#include "client/openrequest.h"
#include "client/qvapp.h"
#include "client/registries.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "framework/graphics/icons.h"
#include "framework/windows/app.h"
#include "link/records.h"

namespace folders {

namespace {

constexpr int kReplyOpen = 7;
constexpr int16_t kSysInfoObject = 8;
constexpr int32_t kErrNoMemory = 6001;
constexpr int16_t kTitleStrings = 300;
constexpr int16_t kTitleMonitor = 16;
constexpr int16_t kActionStrings = 137;
constexpr int16_t kColumnStrings = 235;
// Offset of the length byte in the login reply; the name's characters start one byte later, at 47.
constexpr int kServerNameAt = 46;
constexpr int kServerNameMax = 31;
constexpr size_t kMailNameMax = 49;
constexpr size_t kMailQueryMax = 2048;
// Open-object icons are drawn 16 pixels high from the cell's top, so a lower row could not hold
// them.
constexpr int kMinRowHeight = 16;

constexpr int16_t kIconPort = 9310;
constexpr int16_t kIconOpenObject = 9260;
constexpr int kOpenIconSize = 16;

// The table's columns in display order: (data-source column, width, format,
// justification, sort default, first extra value).
struct tMonColumn {
    // The number GetCellData, GetColTitle and DrawCell switch on; the place in kColumns alone
    // decides the display order.
    long dsCol;
    int width;
    int16_t format;
    int just;
    int sortDefault;
    int16_t extra;
};
// Entries follow the screen, not the data source: column 5, the user name, stands before column 4,
// the user ID.
constexpr tMonColumn kColumns[] = {
    {0, 20, 1, 1, 0, 9310},  {1, 42, 8, -1, 0, 0},  {2, 20, 1, 1, 1, 9424},
    {3, 20, 1, 1, 1, 9332},  {5, 120, 0, 0, 0, 0},  {4, 120, 0, 0, 0, 0},
    {6, 60, 0, 0, 0, 0},     {7, 120, 0, 0, 0, 0},  {8, 200, 0, 0, 1, 0},
};

// Copies the two bytes instead of casting the pointer, so the record needs no alignment. The value
// is read in the machine's own byte order.
uint16_t Flags(const uint8_t* r) {
    uint16_t f;
    std::memcpy(&f, r + kSessFlags, 2);
    return f;
}

// A length-prefixed field of the record, bounded by its slot.
ConstStringPtr Field(const uint8_t* r, int at, int room) {
    // One buffer serves every call, so the next call overwrites the result. Use or copy it before
    // asking for another field.
    static unsigned char copy[256];
    // The length byte comes from the server; without the bound a large one would read into the
    // next field or past the record.
    const int n = std::min<int>(r[at], room);
    copy[0] = static_cast<unsigned char>(n);
    std::memcpy(copy + 1, r + at + 1, static_cast<size_t>(n));
    return copy;
}

// Room is the distance to the next field less the length byte: the user name gets 34 - 10 - 1 = 23
// characters, the user ID 15, the last object 31. Any other offset is taken as the open objects,
// which run to the record's end: 108 - 82 - 1 = 25.
int FieldRoom(int at) {
    switch (at) {
        case kSessUserName: return kSessUserID - kSessUserName - 1;
        case kSessUserID: return kSessLastObject - kSessUserID - 1;
        case kSessLastObject: return kSessOpenObjects - kSessLastObject - 1;
        default: return kSessInfoSize - kSessOpenObjects - 1;
    }
}

// Returns its own copy, so two fields can be held at once, as CompareCellData needs.
std::string FieldText(const uint8_t* r, int at) {
    ConstStringPtr s = Field(r, at, FieldRoom(at));
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

// Translates a length-prefixed field in place between two charsets.
void TranslateField(uint8_t* r, int at, uint16_t from, uint16_t to) {
    const int room = FieldRoom(at);
    const int n = std::min<int>(r[at], room);
    if (n == 0 || from == to) return;
    uint8_t out[256];
    // Goes in as the space available and comes back as the length produced.
    uint16_t outLength = static_cast<uint16_t>(room);
    TQTranslate(r + at + 1, static_cast<uint16_t>(n), from, out, &outLength, to, kEOLUntouched);
    // When the translation yields nothing, the field keeps its untranslated bytes rather than
    // turning empty.
    if (outLength == 0) return;
    // The result must not outgrow the slot, or the copy below would run over the field that
    // follows.
    outLength = std::min<uint16_t>(outLength, static_cast<uint16_t>(room));
    r[at] = static_cast<uint8_t>(outLength);
    std::memcpy(r + at + 1, out, outLength);
}

std::string StringItem(int16_t list, int16_t item) {
    unsigned char s[256] = {0};
    if (!TQGetIndString(s, list, item)) return {};
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

}  // namespace

// ---------------------------------------------------------------------------
// The records.

int16_t CSysMonData::StatusIcon(const uint8_t* r) {
    // The tests run in order of precedence. Any of the top five bits wins: 0x1800 is 6144, and
    // 6144 / 2048 = 3 gives icon 9403. Then 0x80 beats 0x10, and those two beat the active states,
    // where a session counts as active with 0x40 set or a non-empty user ID. So 0x48 gives 9334,
    // 0x40 gives 9331, and no flags with no user ID gives no icon.
    const uint16_t flags = Flags(r);
    if (flags >= 2048) return static_cast<int16_t>(9400 + flags / 2048);
    const bool active = (flags & 0xC0) != 0 || r[kSessUserID] != 0;
    if (flags & 0x80) return 9330;
    if (flags & 0x10) return 9335;
    if (active) return (flags & 0x08) ? 9334 : 9331;
    return 0;
}

std::string CSysMonData::ActionText(int action) {
    // Action 6 is left blank without a lookup; the others use the list item one above their
    // number, so action 0 reads item 1.
    if (action == 6) return {};
    return StringItem(kActionStrings, static_cast<int16_t>(action + 1));
}

// The maximum counts characters without the length byte, so the caller's buffer must hold maximum
// + 1 bytes. A column outside 0 to 8 yields an empty title, since the length is cleared before
// that test.
void CSysMonData::GetColTitle(int32_t column, StringPtr title, int32_t maximum) {
    if (!title || maximum <= 0) return;
    title[0] = 0;
    if (column < 0 || column > 8) return;
    // Titles start at the list's second item: column 0 reads item 2 and column 8 reads item 10.
    const std::string t = StringItem(kColumnStrings, static_cast<int16_t>(column + 2));
    const size_t n = std::min<size_t>(t.size(), static_cast<size_t>(std::min(maximum, 255)));
    title[0] = static_cast<unsigned char>(n);
    std::memcpy(title + 1, t.data(), n);
}

int32_t CSysMonData::GetCellData(int32_t row, int32_t column, tDSData* data) {
    const uint8_t* r = GetSessInfoPtr(row);
    if (!r || column < 0 || column > 8) {
        TQprintf("SysMonData::GetCellData row out of range\n");
        return kRecordStoreNoRecord;
    }
    switch (column) {
        case 0: data->Number(kIconPort + r[kSessPortKind]); break;
        case 1: data->Number(HostGet16(r + kSessPort)); break;
        case 2: data->Number(StatusIcon(r)); break;
        case 3: {
            const uint16_t flags = Flags(r);
            // Flag 0x20 hides 0x40: with both set the cell shows 9332, and with neither it holds
            // 0.
            data->Number((flags & 0x20) ? 9332 : (flags & 0x40) ? 9333 : 0);
            break;
        }
        case 4: data->PStr(Field(r, kSessUserID, FieldRoom(kSessUserID))); break;
        case 5: data->PStr(Field(r, kSessUserName, FieldRoom(kSessUserName))); break;
        case 6: {
            const std::string t = ActionText(r[kSessAction]);
            unsigned char s[256] = {static_cast<unsigned char>(std::min<size_t>(t.size(), 255))};
            std::memcpy(s + 1, t.data(), s[0]);
            data->PStr(s);
            break;
        }
        case 7: data->PStr(Field(r, kSessLastObject, FieldRoom(kSessLastObject))); break;
        // These bytes are icon numbers with a marker bit, not text; CSysMonTable::DrawCell paints
        // this column itself.
        case 8: data->PStr(Field(r, kSessOpenObjects, FieldRoom(kSessOpenObjects))); break;
        default: break;
    }
    return 0;
}

// Column 8 is compared here by its raw bytes, other columns by the base class. A row without a
// record sorts after one that has it, and two such rows are equal. A run that is the beginning of
// a longer one comes first.
int32_t CSysMonData::CompareCellData(int32_t rowA, int32_t rowB, int32_t column, tComparePurpose purpose) {
    if (column != 8) return CRecordDataStore::CompareCellData(rowA, rowB, column, purpose);
    const uint8_t* a = GetSessInfoPtr(rowA);
    const uint8_t* b = GetSessInfoPtr(rowB);
    if (!a || !b) return a ? -1 : (b ? 1 : 0);
    const std::string ta = FieldText(a, kSessOpenObjects), tb = FieldText(b, kSessOpenObjects);
    return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

int32_t CSysMonData::SetSessInfo(int32_t row, const uint8_t* record) {
    if (row < 0) return kRecordStoreNoRecord;
    return SetRecord(row, record);
}

const uint8_t* CSysMonData::GetSessInfoPtr(int32_t row) {
    // Rows are the server's numbers and can arrive with gaps, so a row inside the range may still
    // hold nothing. Callers must expect null.
    if (row < 0 || row >= GetRows() || !RecordExists(row)) return nullptr;
    return static_cast<const uint8_t*>(GetRecordPtr(row));
}

// Null records and empty names are passed over, duplicates are kept. The list ends at the first
// name that would exceed the budget, even if a shorter one follows. With names of 23 characters at
// 27 each, 75 cost 2025, and the next would make 2052, above 2048.
std::vector<std::string> SessionUserNames(const std::vector<const uint8_t*>& records) {
    std::vector<std::string> names;
    size_t query = 0;
    for (const uint8_t* r : records) {
        if (!r) continue;
        std::string name = FieldText(r, kSessUserName).substr(0, kMailNameMax);
        if (name.empty()) continue;
        // The names a query of "?to=" and "&to=" parts could carry.
        if (query + 4 + name.size() > kMailQueryMax) break;
        query += 4 + name.size();
        names.push_back(std::move(name));
    }
    return names;
}

// ---------------------------------------------------------------------------
// The table.

CSysMonTable::~CSysMonTable() {
    // Clears the info's pointer to this table. If the info was destroyed first, ForgetInfo has
    // already nulled fInfo and nothing is called on the dead object.
    if (fInfo) fInfo->ReleaseDirectedView();
}

long CSysMonTable::DoCommand(long cmd) {
    // The open command never falls through to the pane: without an info object it simply answers
    // 0.
    if (cmd == kCmdMonitorOpen) return fInfo ? fInfo->DoCommand(cmd) : 0;
    if (cmd == kCmdBuildWindowMenu && fInfo) {
        fInfo->OfferCommands(kOfferedInPopUp);
        return 1;
    }
    return CVexPane::DoCommand(cmd);
}

void CSysMonTable::DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) {
    if (dsCol != 8 || !fInfo || !fInfo->GetData()) {
        CVexPane::DrawCell(dsRow, dsCol, r, selected, vexRow, vexCol);
        return;
    }
    // Erased before the record is looked up, so a row without one, or with fewer icons than
    // before, leaves no old icons behind.
    TQEraseRect(r);
    const uint8_t* rec = fInfo->GetData()->GetSessInfoPtr(static_cast<int32_t>(dsRow));
    if (!rec) return;
    const int n = std::min<int>(rec[kSessOpenObjects], FieldRoom(kSessOpenObjects));
    int x = r->left;
    // Stops before an icon that would be cut off at the right edge: a cell 200 wide takes 12 icons
    // (192), as a 13th would need 208.
    for (int i = 0; i < n && x + kOpenIconSize <= r->right; ++i, x += kOpenIconSize) {
        const uint8_t b = rec[kSessOpenObjects + 1 + i];
        RECT ir{x, r->top, x + kOpenIconSize, r->top + kOpenIconSize};
        // The low seven bits pick the icon and the top bit draws it selected: 0x83 gives icon
        // 9263, selected.
        TQDrawIcon(&ir, static_cast<int16_t>(kIconOpenObject + (b & 0x7F)), (b & 0x80) ? kDrawSelected : 0);
    }
}

int CSysMonTable::DblClick(TQPoint, long, long, long, long) {
    // The clicked cell is ignored; the command works on the table's selection.
    if (fInfo) fInfo->DoCommand(kCmdMonitorOpen);
    return 1;
}

void CSysMonTable::ReCalcLayout() {
    CVexPane::ReCalcLayout();
    // Raised after the base class has laid out, so that its own heights cannot replace these. A
    // title height of zero is left at zero.
    mRowHeight = static_cast<int16_t>(std::max<int>(mRowHeight, kMinRowHeight));
    if (mTitleHeight) mTitleHeight = static_cast<int16_t>(std::max<int>(mTitleHeight, kMinRowHeight));
}

// ---------------------------------------------------------------------------
// The object.

CSysInfo::~CSysInfo() {
    // Must come before the delete: it takes the data source away from the table, which would
    // otherwise keep a pointer to freed records.
    CSysInfo::ReleaseDirectedView();
    delete fData;
}

// Reached from both destructors and harmless to repeat, since fTable is null the second time. The
// table is detached here, not deleted.
void CSysInfo::ReleaseDirectedView() {
    if (fTable) {
        fTable->ForgetInfo();
        fTable->SetDataSource(nullptr);
    }
    fTable = nullptr;
    CViewDirector::ReleaseDirectedView();
}

int CSysInfo::RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) {
    if (int e = CQVObject::RequestMatch(code, reply, openRequest)) return e;
    if (code != kReplyOpen) return 0;
    // Null when the request is of another kind, hence the test before SetOpenedDirector.
    auto* open = dynamic_cast<CQVOpenSendReply*>(openRequest);
    AddListener(this, this);

    std::string name;
    if (GetCQVConnObj()) {
        const uint8_t* login = GetCQVConnObj()->GetLoginReplyPtr()->bytes;
        name.assign(reinterpret_cast<const char*>(login + kServerNameAt + 1),
                    std::min<int>(login[kServerNameAt], kServerNameMax));
    }
    std::string title = StringItem(kTitleStrings, kTitleMonitor);
    // Without a placeholder, or when the string could not be loaded, the title is the server's
    // name alone.
    const size_t at = title.find("%s");
    if (at == std::string::npos)
        title = name;
    else
        title.replace(at, 2, name);
    unsigned char pTitle[256] = {static_cast<unsigned char>(std::min<size_t>(title.size(), 255))};
    std::memcpy(pTitle + 1, title.data(), pTitle[0]);
    RECT rect{40, 40, 760, 400};
    if (int e = CreateView(kObjectWindowKind, &rect, gApp, 0, open, pTitle, 0, 0)) return e;
    if (open) open->SetOpenedDirector(static_cast<CViewDirector*>(this));
    // The table needs the window CreateView made, and the window is shown last so that it appears
    // with its table in place.
    if (int e = MakeTable()) return e;
    WindowCreated();
    if (CQVEnclosingWind* wind = GetDirectedWind()) wind->Show();
    return 0;
}

int CSysInfo::MakeTable() {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!wind) return kErrNoMemory;
    // HandleObjData may already have created the store for records that came early; those must be
    // kept.
    if (!fData) fData = new CSysMonData;
    auto* table = new CSysMonTable(this, GetCQVConnObj());
    if (!fData || !table) {
        delete table;
        return kErrNoMemory;
    }
    RECT usable{};
    wind->GetUseableRect(&usable);
    if (int e = table->IVexPane(&usable, wind, nullptr, fData, kTableColTitles)) {
        delete table;
        return e;
    }
    // Starts from no columns, so GetCols() below is the next free position and the columns land in
    // kColumns order.
    table->SetCols(0);
    for (const tMonColumn& c : kColumns) {
        auto* column = new CVexColumn(c.dsCol, c.width, nullptr, c.format, static_cast<TQJust>(c.just),
                                      static_cast<tColSortDefault>(c.sortDefault), 0, 0, 0);
        // A column that was not inserted still belongs to this method; the remaining ones are
        // tried all the same.
        if (table->InsertColumn(&column, table->GetCols()) != 0) delete column;
    }
    table->SetSizing(kSizeStretch, kSizeStretch);
    // Set once the table is fully set up. Until then HandleObjData stores records without touching
    // a table, and deleting a failed one leaves no pointer to it here.
    fTable = table;
    wind->SetCurrentSubView(table);
    return 0;
}

void CSysInfo::HandleObjData(tReplyData* reply) {
    const int type = HostGet16(reply->bytes + 2);
    // Type 24 is dropped here and does not reach the base class; other foreign types do.
    if (type == 24) return;
    if (type != kDataTypeSession) {
        CQVObject::HandleObjData(reply);
        return;
    }
    if (!fData) fData = new CSysMonData;
    if (!fData) return;
    const int32_t row = HostGet16(reply->bytes + 4);
    if (row < 0) return;
    // The session record follows the object id, data type and row words.
    uint8_t record[kSessInfoSize];
    // Works on a copy, because the translation below rewrites fields in place.
    std::memcpy(record, reply->bytes + 8, kSessInfoSize);
    const uint16_t from = GetServerCharset(), to = GetSystemCharset();
    // The open objects are left out: they are icon numbers, which a charset translation would
    // alter.
    for (int at : {kSessUserID, kSessUserName, kSessLastObject}) TranslateField(record, at, from, to);
    // Has to be asked before SetSessInfo, after which the row has a record in any case.
    const bool known = row < fData->GetRows() && fData->RecordExists(row);
    if (fData->SetSessInfo(row, record) != 0) return;
    if (!fTable) return;
    const long vexRow = fTable->DSRowToVexRow(row);
    // A known row on display is redrawn where it stands. Otherwise it is appended: the first
    // record for row 5 in a table of three rows goes to view position 3. That also covers a record
    // stored before the table existed.
    if (known && vexRow >= 0)
        fTable->RedrawRow(vexRow, 0, kUpdateInval);
    else
        fTable->InsertRow(fTable->GetRows(), row, kUpdateInval);
}

std::vector<int32_t> CSysInfo::SelectedRows() const {
    std::vector<int32_t> rows;
    if (!fTable) return rows;
    long vexRow = 0;
    // The value 1 starts the walk and 0 continues it from vexRow. Collecting first lets the
    // commands loop over a fixed list.
    for (int first = 1; fTable->GetNextSelection(&vexRow, first); first = 0) {
        rows.push_back(static_cast<int32_t>(fTable->VexRowToDSRow(vexRow)));
    }
    return rows;
}

void CSysInfo::LogoffSelected() {
    CQVConnObject* conn = GetCQVConnObj();
    if (!conn) return;
    for (int32_t row : SelectedRows()) {
        // Zeroed because all 395 bytes are sent, while just the first three words are filled: the
        // action, the object and the row.
        tReqData r{};
        const int16_t words[3] = {kAdminLogoffUser, GetObjID(), static_cast<int16_t>(row)};
        std::memcpy(r.bytes, words, sizeof words);
        // The first failed send ends the loop; requests already sent for earlier rows stand.
        if (conn->SendZOVPacked(kReqAdminControl, &r, kAdminControlSize, false) != 0) break;
    }
}

bool CSysInfo::CreateMailTo() {
    if (!fData) return false;
    std::vector<const uint8_t*> records;
    for (int32_t row : SelectedRows()) records.push_back(fData->GetSessInfoPtr(row));
    const std::vector<std::string> names = SessionUserNames(records);
    if (names.empty()) return false;
    // Each name is one recipient: a name is never read as a mail text, so a
    // name that holds "&attach=" stays that name and attaches nothing.
    tAddressedMessageMaker make = ClientRegistries().addressedMessage.Find(0);
    // Also false when no message maker is registered, the connection is gone or the maker returns
    // null.
    return make && GetCQVConnObj() && make(GetCQVConnObj(), names) != nullptr;
}

void CSysInfo::ResumeSelected(long command) {
    auto* conn = dynamic_cast<CQVClientConnObj*>(GetCQVConnObj());
    if (!conn || !fData) return;
    for (int32_t row : SelectedRows()) {
        // Open (3) asks for the user's information without a name; the user
        // commands name the row's user.
        unsigned char name[256] = {0};
        if (command != kCmdMonitorOpen)
            if (const uint8_t* r = fData->GetSessInfoPtr(row)) {
                ConstStringPtr user = Field(r, kSessUserName, FieldRoom(kSessUserName));
                // Copies the length byte along with the characters, out of the buffer Field shares
                // between calls.
                std::memcpy(name, user, user[0] + 1u);
            }
        if (conn->ShowResume(GetObjID(), static_cast<int16_t>(row), name, false,
                             command == kCmdMonitorOpen ? 0 : CommandToResumeOptions(command)) != 0)
            break;
    }
}

// Each row gives a first and last command, the handler, where it is offered and, for some, a
// condition. One entry covers 377 to 382, and the handler tells them apart by the command it is
// passed. Rows offered nowhere are still in the table DoCommand runs from.
const tCommandRow<CSysInfo> CSysInfo::kCommands[] = {
    {kCmdMonitorOpen, kCmdMonitorOpen, &CSysInfo::ResumeSelected, kOfferedAnywhere, &CSysInfo::HasSelection},
    {kCmdLogoffSelected, kCmdLogoffSelected, &CSysInfo::RunLogoff, kOfferedAnywhere, &CSysInfo::HasSelection},
    {kCmdCreateMailTo, kCmdCreateMailTo, &CSysInfo::RunMailTo, kOfferedAnywhere, &CSysInfo::HasSelection},
    // The user commands, from the rows' résumé menu.
    {kCmdMonitorResume, kCmdMonitorResume, &CSysInfo::ResumeSelected, kOfferedNowhere},
    {kCmdMonitorDesktop, kCmdMonitorDesktop, &CSysInfo::ResumeSelected, kOfferedNowhere},
    {kCmdMonitorInfo, kCmdMonitorInfo, &CSysInfo::ResumeSelected, kOfferedNowhere},
    {377, 382, &CSysInfo::ResumeSelected, kOfferedNowhere},
};

bool CSysInfo::HasSelection() const { return fTable && fTable->CountRowMapSelections() > 0; }

void CSysInfo::OfferCommands(int where) const { OfferCommandRows(kCommands, this, static_cast<tOffered>(where)); }

long CSysInfo::DoCommand(long command) {
    if (RunCommandRow(kCommands, this, command)) return 1;
    return CQVDirectedObject::DoCommand(command);
}

void CSysInfo::UpdateMenus() {
    CQVDirectedObject::UpdateMenus();
    OfferCommands(kOfferedOnMenuBar);
}

// ---------------------------------------------------------------------------
// Opening.

bool DoMonitorSystem(CQVConnObject* conn) {
    if (!conn) return false;
    auto* open = new (std::nothrow) CQVOpenSendReply(conn);
    if (!open) {
        static const unsigned char kEmpty[1] = {0};
        conn->ReportAnError(0, kErrNoMemory, kEmpty);
        return false;
    }
    const uint8_t* login = conn->GetLoginReplyPtr()->bytes;
    unsigned char name[256] = {static_cast<unsigned char>(std::min<int>(login[kServerNameAt], kServerNameMax))};
    std::memcpy(name + 1, login + kServerNameAt + 1, name[0]);
    // RegisterSysMonitor registers MakeSysInfo under this same object type; the two must stay
    // equal.
    open->IOpenSendReply(kObjTypeSysInfo, name, nullptr, nullptr, 0, nullptr, kOpenNewWindow, 0);
    // A request that cannot go out is failed, reported and deleted by the queue.
    open->SendObjOpen(kSysInfoObject, -1, 0);
    return true;
}

namespace {

CQVServObject* MakeSysInfo(CQVConnObject* conn, const tReplyData*) { return new (std::nothrow) CSysInfo(conn); }

bool MonitorCommand(CQVConnObject* conn, long command) {
    if (command != kCmdMonitorSystem || !conn) return false;
    // The result is ignored: the command counts as handled even when opening failed, as that path
    // reports its own error.
    DoMonitorSystem(conn);
    return true;
}

}  // namespace

bool RegisterSysMonitor() {
    bool ok = ClientRegistries().objectTypes.Register(kObjTypeSysInfo, MakeSysInfo);
    // Register stands left of the &&, so the command is registered even if the object type was
    // refused.
    ok = ClientRegistries().commands.Register(kCmdMonitorSystem, MonitorCommand) && ok;
    return ok;
}

}  // namespace folders
