/*
 * Runs the administrator's directory list, a search form above a table of users, and the requests
 * that open, create and delete entries. ListUsers makes a CUserList, whose IUserList builds the
 * window. Search clears the unmarked rows and lets the form send its query; the reply gives the
 * list its object ID, and HandleQVName takes in the rows that arrive. Commands on rows run through
 * kCommands and send one request per selected row. A confirmed deletion comes back through
 * CUserSendReply and removes the user from the connection's lists.
 */
#include "folders/diradmin.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "client/connobject.h"
#include "client/enclosingwind.h"
#include "client/hostorder.h"
#include "client/mldatasource.h"
#include "client/protocol_shapes.h"
#include "client/qvapp.h"
#include "client/registries.h"
#include "client/schema.h"
#include "folders/formtablewindow.h"
#include "folders/tablerules.h"
#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "foundation/dialogs.h"
#include "foundation/errors.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "link/records.h"

namespace folders {

// Shared by all list windows: the form loads it when a window opens and overwrites it with each
// search, so a new window starts from the last search made.
tListUsers gListUsersRetrieval = InitialListUsers();

namespace {

constexpr int32_t kErrNoMemory = 6001;
// The program's own form templates.
constexpr uint32_t kFormKind = (uint32_t('Q') << 24) | (uint32_t('V') << 16) | (uint32_t('f') << 8) | uint32_t('t');
constexpr uint32_t kPrivAdministrator = 0x80;
constexpr int kPatternMax = 41;
constexpr int kUserIDMax = 31;
constexpr int kDesktopUserIDMax = 23;
constexpr int kDesktopRecordSize = 36;
constexpr int kNewEntryNameMax = 23;
constexpr int kReqCreate = 13;
constexpr int kObjTypeFormDoc = 17;
constexpr int16_t kObjectNames = 134;
constexpr int16_t kNameNewUser = 8;
constexpr int kReplyOpen = 7;
constexpr int kReplyAlreadyOpen = 62;
constexpr int32_t kUserListRoom = 200;
constexpr int kMinCell = 16;
constexpr long kMarkColumn = 24;
// The icon and name columns of the user list.
constexpr long kIconColumn = 5;
constexpr int32_t kNameColumn = 7;
constexpr int16_t kBoxDeleteOne = 1105;
constexpr int16_t kBoxDeleteMany = 1104;
constexpr int16_t kEntryClassStrings = 130;
constexpr int16_t kTitleStrings = 280;
constexpr int kFormExtraHeight = 100;
// Has no check box in kShowBoxes; GetSetItems sets it for every search.
constexpr uint16_t kShowKeptBit = 0x04;
constexpr int kStatusSlot = 2;
constexpr int kButtonFirst = 1;

// The show check boxes and their bits.
struct tShowBox {
    int16_t field;
    uint16_t bit;
};
// Together the boxes cover the bits 0xFA. Other bits of the flags word cannot be changed from the
// form.
constexpr tShowBox kShowBoxes[] = {{1011, 0x02}, {1009, 0x08}, {1008, 0x10}, {1007, 0x20}, {1006, 0x40}, {1005, 0x80}};

std::string PText(ConstStringPtr s) { return s ? std::string(reinterpret_cast<const char*>(s + 1), s[0]) : std::string(); }

}  // namespace

// ---------------------------------------------------------------------------
// Records.

uint16_t tListUsers::ShowFlags() const {
    // The flags sit at bytes 4 and 5 in the machine's own byte order; copying them avoids any
    // demand on alignment.
    uint16_t f;
    std::memcpy(&f, bytes + 4, 2);
    return f;
}

void tListUsers::SetShowFlags(uint16_t flags) { std::memcpy(bytes + 4, &flags, 2); }

std::string tListUsers::Pattern() const {
    // The stored length is limited on reading too, so a length byte above 41 cannot reach past the
    // pattern's room.
    return std::string(reinterpret_cast<const char*>(bytes + 7), std::min<int>(bytes[6], kPatternMax));
}

void tListUsers::SetPattern(const std::string& pattern) {
    const size_t n = std::min<size_t>(pattern.size(), kPatternMax);
    // Clearing everything from the length byte on keeps the tail of a longer earlier pattern out
    // of the record. Text beyond 41 bytes is dropped silently.
    std::memset(bytes + 6, 0, kListUsersSize - 6);
    bytes[6] = static_cast<uint8_t>(n);
    std::memcpy(bytes + 7, pattern.data(), n);
}

tListUsers InitialListUsers() {
    tListUsers q;
    q.SetSearchBy(1);
    // The low byte 0x1C is 0x10, 0x08 and 0x04, so a first window shows boxes 1008 and 1009 ticked
    // and the other four empty.
    q.SetShowFlags(0xFF1C);
    return q;
}

// `r` must have room for kUserEntryRecordSize bytes. The two words at 2 and 4 are -1, the client
// ID is at 8 in machine order, and the user ID follows at 12 as a length byte and at most 31
// characters.
void BuildUserEntryRecord(const tUserCID& cid, uint8_t* r) {
    std::memset(r, 0, kUserEntryRecordSize);
    r[0] = kObjTypeUser;
    const int16_t minus1 = -1;
    std::memcpy(r + 2, &minus1, 2);
    std::memcpy(r + 4, &minus1, 2);
    std::memcpy(r + 8, &cid.clientID, 4);
    const size_t n = std::min<size_t>(cid.userID.size(), kUserIDMax);
    r[12] = static_cast<uint8_t>(n);
    std::memcpy(r + 13, cid.userID.data(), n);
}

// The name is a length byte at 2 and up to 23 characters, ending at byte 25 at the latest, ahead
// of the form ID at 28. A null name is written as an empty one.
void BuildNewEntryRecord(const unsigned char* name, int16_t formId, uint8_t* r) {
    std::memset(r, 0, kNewEntryRecordSize);
    r[0] = kObjTypeUser;
    const int n = std::min<int>(name ? name[0] : 0, kNewEntryNameMax);
    r[2] = static_cast<uint8_t>(n);
    if (n > 0) std::memcpy(r + 3, name + 1, static_cast<size_t>(n));
    std::memcpy(r + 28, &formId, 2);
}

// ---------------------------------------------------------------------------
// The search form.

int CUserListQueryForm::GetSetItems(int intoForm) {
    if (intoForm) {
        fQuery = gListUsersRetrieval;
        // The record counts the search kind from 1 and the form from 0: a stored 3 shows as 2 and
        // is read back as 3. A stored 0 shows as the first choice.
        SetLong(kFieldSearchBy, std::max(0, fQuery.SearchBy() - 1));
        for (const tShowBox& b : kShowBoxes) SetLong(b.field, (fQuery.ShowFlags() & b.bit) ? 1 : 0);
        const std::string p = fQuery.Pattern();
        SetText(kFieldPattern, p.data(), static_cast<int32_t>(p.size()));
        return 1;
    }
    fQuery.SetSearchBy(GetLong(kFieldSearchBy) + 1);
    uint16_t flags = fQuery.ShowFlags() | kShowKeptBit;
    // Each box changes its own bit and leaves the rest as loaded. From 0xFF1C, clearing 1009 and
    // ticking 1011 gives 0xFF16.
    for (const tShowBox& b : kShowBoxes) flags = GetLong(b.field) ? (flags | b.bit) : (flags & ~b.bit);
    fQuery.SetShowFlags(flags);
    char text[256] = {0};
    // Goes in as the room in the buffer and comes back as the length of the text, which is then
    // held between 0 and 41.
    int32_t length = sizeof text - 1;
    if (CBox* box = GetBoxPtr(kFieldPattern, 0); box && GetText(box, text, &length))
        fQuery.SetPattern(std::string(text, static_cast<size_t>(std::clamp<int32_t>(length, 0, kPatternMax))));
    else
        fQuery.SetPattern({});
    // Remembered before the connection is checked, so the settings survive even when no request
    // can be sent.
    gListUsersRetrieval = fQuery;
    if (!fConn || !fList) return 0;
    // The pattern goes in the server's character set.
    tReqData r{};
    // Translation changes this copy alone. The form's query and the remembered one stay in the
    // system's character set, ready to be shown again.
    std::memcpy(r.bytes, fQuery.bytes, kListUsersSize);
    const uint16_t server = static_cast<uint16_t>(HostGet16(fConn->GetLoginReplyPtr()->bytes + kLoginReplyCharset));
    // With no server character set, an empty pattern or a translation that yields nothing, the
    // pattern is sent as typed.
    if (server && fQuery.bytes[6]) {
        uint8_t out[256];
        uint16_t outLength = kPatternMax;
        TQTranslate(fQuery.bytes + 7, fQuery.bytes[6], GetSystemCharset(), out, &outLength, server, kEOLUntouched);
        if (outLength) {
            outLength = std::min<uint16_t>(outLength, kPatternMax);
            std::memset(r.bytes + 6, 0, kListUsersSize - 6);
            r.bytes[6] = static_cast<uint8_t>(outLength);
            std::memcpy(r.bytes + 7, out, outLength);
        }
    }
    auto* request = new CUserListSendReply(fConn, fList);
    request->SendRequest(kReqListUsers, &r, 0, 0);
    return 1;
}

// ---------------------------------------------------------------------------
// The table.

CUserListTable::~CUserListTable() {
    // The table can go before the list does, and the list holds a plain pointer to it, so the list
    // has to let go here.
    if (fList) fList->ReleaseDirectedView();
}

void CUserListTable::UpdateMenus() {
    if (fList) fList->OfferCommands(kOfferedOnMenuBar);
    CVexPane::UpdateMenus();
}

long CUserListTable::DoCommand(long cmd) {
    // The pop-up menu is being built, so the rows marked for it are offered here, while
    // UpdateMenus offers those for the menu bar.
    if (cmd == kCmdBuildWindowMenu && fList) {
        fList->OfferCommands(kOfferedInPopUp);
        return 1;
    }
    return CVexPane::DoCommand(cmd);
}

void CUserListTable::DoKeyDown(char ch, char key) {
    if (ch == '\r' && fList) {
        fList->DoCommand(kCmdOpenEntry);
        return;
    }
    CVexPane::DoKeyDown(ch, key);
}

void CUserListTable::ReCalcLayout() {
    CVexPane::ReCalcLayout();
    // Runs after the base class has laid the table out, so that the minimum wins: a height of 12
    // becomes 16, while 20 stays.
    mRowHeight = static_cast<int16_t>(std::max<int>(mRowHeight, kMinCell));
    for (long c = 0; c < GetCols(); ++c)
        if (CVexColumn* col = GetColumnPtr(c); col && col->GetWidth() < kMinCell) col->SetWidth(kMinCell);
}

void CUserListTable::CellClick(TQPoint pt, int part, long vexRow, long vexCol, long dsRow, long dsCol) {
    // A click on the mark button ends here and is not passed to the base class. The mark changes
    // only if the tracking succeeds, so a press that is abandoned leaves it as it was.
    if (dsCol == kMarkColumn && dsRow >= 0 && fList) {
        if (TrackButtonInCell(vexRow, vexCol)) {
            fList->ToggleMark(static_cast<int32_t>(dsRow));
            InvalCell(vexRow, vexCol);
        }
        return;
    }
    CVexPane::CellClick(pt, part, vexRow, vexCol, dsRow, dsCol);
}

int CUserListTable::DblClick(TQPoint, long, long, long, long) {
    // Posted rather than run on the spot. The clicked cell is ignored: the command opens whatever
    // is selected when it arrives.
    if (gApp) gApp->PostCommand(kCmdEditUser, 0);
    return 1;
}

void CUserListTable::ResetList() {
    auto* data = static_cast<CMessageListData*>(GetDataSource());
    if (data) {
        // Marked rows survive a new search. The upward loop relies on row numbers holding still
        // until CompactRecords closes the gaps; with A and C marked out of A, B, C, they end up as
        // rows 0 and 1.
        for (int32_t r = 0; r < data->GetRows(); ++r) {
            const tMLItem* item = data->GetMLItemPtr(r);
            if (item && !(item->fFlags & kMLMarked)) data->DeleteRecord(r);
        }
        data->CompactRecords();
    }
    // The display is emptied and rebuilt from the data, since its row mapping still refers to the
    // numbering before compaction.
    SetRows(0);
    RebuildListFromDS();
    Inval();
}

// ---------------------------------------------------------------------------
// The list.

CUserList::~CUserList() {
    // Virtual calls in a destructor reach no further than this class, and the qualified name says
    // so. A table that has already let go is simply skipped.
    CUserList::ReleaseDirectedView();
}

void CUserList::ReleaseDirectedView() {
    if (fTable) {
        // The table is told to forget the list first, so that its destructor does not call back,
        // and then loses its data source because the rows belong to the list. Clearing the
        // pointers makes a repeated call harmless.
        fTable->ForgetList();
        fTable->SetDataSource(nullptr);
    }
    fTable = nullptr;
    fForm = nullptr;
    CViewDirector::ReleaseDirectedView();
}

namespace {

// The user list's rows: a user's row names the user by first and last name
// when it carries no object name.
class CUserListData : public CMessageListData {
public:
    CUserListData() : CMessageListData(kUserListRoom, nullptr) {}
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override {
        const tMLItem* item = GetMLItemPtr(row);
        ConstStringPtr name = item ? item->GetObjName() : nullptr;
        // The base class answers for every other column, and for the name column when the row has
        // an object name.
        if (column != kNameColumn || !item || (name && name[0])) return CMessageListData::GetCellData(row, column, data);
        std::string text = PText(item->GetMLStr(kFieldUserString3));
        const std::string last = PText(item->GetMLStr(kFieldUserString2));
        // The space is added only between two names, so a user with just a last name is not shown
        // with a leading blank.
        if (!text.empty() && !last.empty()) text += " ";
        text += last;
        unsigned char p[256] = {static_cast<unsigned char>(std::min<size_t>(text.size(), 255))};
        std::memcpy(p + 1, text.data(), p[0]);
        data->PStr(p);
        return 0;
    }
};

// The user list's columns in their default layout, from the user list's own
// schema: the list is not opened like other lists, so nothing else makes
// that schema, and a table without columns shows no rows.
void AddUserListColumns(CVexPane* table) {
    CUserListSchema schema;
    if (schema.CreateDefaultSchema(kObjTypeUserList, 0) != 0) return;
    int32_t length = 0;
    TQHandle layout = MakeDefaultColLayout(&length, {kObjTypeUserList, 0});
    if (!layout) return;
    const auto* bytes = static_cast<const uint8_t*>(TQLock(layout, nullptr));
    // The layout is a count followed by pairs of column ID and width, all 16-bit with the high
    // byte first. A block too short for the count gives no columns.
    const int32_t count = bytes && length >= 2 ? static_cast<int16_t>(GetBE16(bytes)) : 0;
    // The length is checked along with the count: a block of 10 bytes that claims three columns
    // yields two, as the third would need 14.
    for (int32_t i = 0; i < count && length >= 2 + (i + 1) * 4; ++i) {
        const auto id = static_cast<int16_t>(GetBE16(bytes + 2 + i * 4));
        const auto width = static_cast<int16_t>(GetBE16(bytes + 4 + i * 4));
        tStdColSchema entry{};
        if (schema.GetColumn(id, &entry) != 0) continue;
        const int16_t format = id == kMarkColumn || id == kIconColumn ? kColFormatIcon : kColFormatText;
        auto* column = new CVexColumn(id, width, entry.title[0] ? entry.title : nullptr, format, kJustPlain,
                                      kColSortAscending, entry.icon, entry.titleList, entry.titleEntry);
        // An inserted column belongs to the table; one it did not take is still owned here and
        // must be deleted.
        if (table->InsertColumn(&column, table->GetCols()) != 0) delete column;
    }
    TQUnLock(layout, 0);
    TQDispose(&layout);
}

}  // namespace

// Returns 0 or an error code, and on an error ListUsers deletes the list. The object ID is 0 at
// this stage because nothing has been searched yet.
int CUserList::IUserList() {
    CQVConnObject* conn = GetCQVConnObj();
    if (!conn) return kErrNoMemory;
    IQVObject(kObjTypeUserList, 0, 0, static_cast<uint16_t>(HostGet16(conn->GetLoginReplyPtr()->bytes + kLoginReplyCharset)));
    fReceived = 0;
    unsigned char title[256] = {0};
    if (!TQGetIndString(title, kTitleStrings, 1)) CtoPstrcpy(title, "List Directory");
    tFormInfo info{};
    RECT bounds{60, 60, 640, 460};
    // This height and the bounds above serve when the form's template cannot be read.
    int formHeight = 96;
    if (CForm::GetFormInfoRec(kFormKind, kFormAdministerDirectory, &info) == 0) {
        const int w = info.bounds.right - info.bounds.left;
        formHeight = info.bounds.bottom - info.bounds.top;
        const int h = formHeight + kFormExtraHeight + 200;
        const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
        // Centred on the screen: a form 500 wide on a screen of 1920 runs from 710 to 1210. A form
        // 120 high makes the window 420 high, leaving 300 beyond the form.
        bounds = RECT{(sw - w) / 2, (sh - h) / 2, (sw - w) / 2 + w, (sh - h) / 2 + h};
    }
    CQVEnclosingWind* wind = nullptr;
    RECT top{}, below{};
    if (int e = CreateFormAboveTableWindow(this, bounds, title, kObjTypeUserList, formHeight, &wind, &top, &below))
        return e;

    auto* form = new CUserListQueryForm(this, conn);
    if (form->IGetForm(1, kWFChildPane, &top, wind, wind, kFormKind, kFormAdministerDirectory, nullptr, 0) != 0) {
        delete form;
        return kErrNoMemory;
    }
    // Set once the form has been built, so the failure path above can delete it without leaving a
    // pointer behind.
    fForm = form;
    fForm->SetSizing(kSizeStretch, 0);
    fForm->GetSetItems(1);

    // The rows must exist before the table, which takes them as its data source.
    if (!fRows) fRows.reset(new CUserListData);
    auto* table = new CUserListTable(this, conn);
    if (int e = table->IVexPane(&below, wind, nullptr, fRows.get(), kTableColTitles)) {
        delete table;
        return e;
    }
    // Starts without columns so that AddUserListColumns, which appends, determines the whole
    // layout and its order.
    table->SetCols(0);
    AddUserListColumns(table);
    table->SetSizing(kSizeStretch, kSizeStretch);
    fTable = table;
    WindowCreated();
    wind->SetCurrentSubView(fForm);
    fForm->SelectField(kFieldPattern);
    // Shown last, when both panes are in place and the pattern field has been selected for typing.
    wind->Show();
    return 0;
}

int CUserList::GetStdRect(RECT* r) {
    // The wider pane sets the width and the heights add up: a form of 500 by 100 over a table of
    // 640 by 300 gives 640 by 400.
    if (!fForm || !fTable) return 0;
    RECT f{}, t{};
    fForm->GetDocBounds(&f);
    fTable->GetOptimalPaneRect(&t);
    *r = RECT{0, 0, std::max(f.right - f.left, t.right - t.left), (f.bottom - f.top) + (t.bottom - t.top)};
    return 1;
}

void CUserList::HandleReply(int code, tReplyData* reply) {
    if (code == kReqListUsers) {
        TakeSearchReply(reply);
        return;
    }
    CQVDirectedObject::HandleReply(code, reply);
}

void CUserList::TakeSearchReply(tReplyData* reply) {
    // Whatever object the list had open is closed before it takes on the new ID; afterwards the
    // old ID would be lost and could not be closed.
    CloseObjectOnServer();
    const int16_t id = HostGet16(reply->bytes + 2);
    IQVObject(kObjTypeUserList, id, 0, GetServerCharset());
    if (GetCQVConnObj()) GetCQVConnObj()->CheckOpenObjID(id);
}

void CUserList::HandleObjData(tReplyData* reply) {
    const int type = HostGet16(reply->bytes + 2);
    CQVObject::HandleObjData(reply);
    CQVEnclosingWind* wind = GetDirectedWind();
    switch (type) {
        case 11:
        case 55:
            // The indicator takes a 16-bit number, so from 32767 entries on it stands still while
            // fReceived keeps counting.
            if (wind) wind->SetFillIndicator(static_cast<int16_t>(std::min<int32_t>(fReceived, 32767)), 0);
            break;
        case 24:
            // Type 24 switches the indicator off. If no entry has come in by then, a 0 in the
            // status bar tells the user that the search found nothing.
            if (fReceived == 0) StatusMsg("0");
            if (wind) wind->SetFillEnable(0);
            break;
        default:
            break;
    }
}

void CUserList::HandleQVName(const tMLItem& item, bool) {
    // Counts entries received, not rows: one that repeats a kept row counts as well.
    ++fReceived;
    if (!fRows) return;
    // An entry already listed is redrawn in place; a new one is appended
    // (after the rows kept from an earlier search).
    int32_t row = FindByCID(item.fUniqueID);
    const bool known = row >= 0;
    if (!known) row = fRows->GetRows();
    tMLItem copy;
    copy.CopyFrom(item);
    // The incoming item knows nothing of the local mark, so the mark is carried over before the
    // row is replaced. With rows 0 to 3 kept, a known user at row 2 is replaced there and a new
    // one becomes row 4.
    if (known) copy.fFlags |= fRows->GetMLItemPtr(row)->fFlags & kMLMarked;
    if (fRows->SetMLItem(row, copy) != 0 || !fTable) return;
    const long vexRow = fTable->DSRowToVexRow(row);
    if (known && vexRow >= 0) {
        fTable->RedrawRow(vexRow, 0, kUpdateInval);
        return;
    }
    // Also reached by a known entry that has no displayed row, which is then shown at the end.
    fTable->InsertRow(fTable->GetRows(), row, kUpdateInval);
    if (fTable->GetRows() == 1) fTable->SetCurrentItem(0, 1, 1, 1);
}

// Looks through the rows one by one for the client ID kept as the item's unique ID. Gives -1 when
// it is not listed or there are no rows.
int32_t CUserList::FindByCID(uint32_t clientID) const {
    CMessageListData* names = fRows.get();
    for (int32_t r = 0; names && r < names->GetRows(); ++r)
        if (const tMLItem* item = names->GetMLItemPtr(r); item && item->fUniqueID == clientID) return r;
    return -1;
}

void CUserList::DeleteUser(uint32_t clientID) {
    const int32_t row = FindByCID(clientID);
    // An unlisted user is no error, because DeleteUserFromLists calls this on lists that may not
    // show the user.
    if (row < 0 || !fRows) return;
    if (fTable) {
        // The displayed row is looked up and removed first, while the record it refers to still
        // exists.
        const long vexRow = fTable->DSRowToVexRow(row);
        if (vexRow >= 0) fTable->DeleteRow(vexRow, kUpdateInval);
    }
    fRows->DeleteRecord(row);
}

void CUserList::ToggleMark(int32_t dsRow) {
    CMessageListData* names = fRows.get();
    tMLItem* item = names ? names->GetMLItemPtr(dsRow) : nullptr;
    // The mark lives in the row's own flags, where ResetList checks it and HandleQVName carries it
    // over.
    if (item) item->fFlags ^= kMLMarked;
}

bool CUserList::IsMarked(int32_t dsRow) const {
    CMessageListData* names = fRows.get();
    const tMLItem* item = names ? names->GetMLItemPtr(dsRow) : nullptr;
    return item && (item->fFlags & kMLMarked);
}

// A row without an item gives a tUserCID as its defaults leave it. The user ID is cut to the 31
// characters a request record can hold.
tUserCID CUserList::RowCID(int32_t dsRow) const {
    tUserCID cid;
    CMessageListData* names = fRows.get();
    if (const tMLItem* item = names ? names->GetMLItemPtr(dsRow) : nullptr) {
        cid.clientID = item->fUniqueID;
        cid.userID = PText(item->GetMLStr(kFieldUserString1)).substr(0, kUserIDMax);
    }
    return cid;
}

// Gives text such as "Ann Lee (alee)" for the deletion question. The object name takes the place
// of first and last name when there is one, and the brackets are dropped without a user ID.
std::string CUserList::FormatUserInfo(int32_t dsRow) const {
    CMessageListData* names = fRows.get();
    const tMLItem* item = names ? names->GetMLItemPtr(dsRow) : nullptr;
    if (!item) return {};
    std::string text = PText(item->GetObjName());
    if (text.empty())
        text = PText(item->GetMLStr(kFieldUserString3)) + " " + PText(item->GetMLStr(kFieldUserString2));
    const std::string id = PText(item->GetMLStr(kFieldUserString1));
    if (!id.empty()) text += " (" + id + ")";
    return text;
}

void CUserList::StatusMsg(const std::string& text) {
    CQVEnclosingWind* wind = GetDirectedWind();
    if (!wind) return;
    unsigned char s[256] = {static_cast<unsigned char>(std::min<size_t>(text.size(), 255))};
    std::memcpy(s + 1, text.data(), s[0]);
    wind->UpdateStatusBar(kStatusSlot, s);
}

void CUserList::Search() {
    if (!fForm || !fTable) return;
    // Completes the field being edited, so that GetSetItems reads what was typed last.
    fForm->FldComplete();
    CloseObjectOnServer();
    IQVObject(kObjTypeUserList, 0, 0, GetServerCharset());
    fTable->ResetList();
    fReceived = 0;
    if (CQVEnclosingWind* wind = GetDirectedWind()) wind->SetFillEnable(1);
    // Sent last: the old object is closed, the rows are cleared and the count is 0 before any
    // answer can arrive. Sending earlier could let new rows be wiped or miscounted.
    fForm->GetSetItems(0);
}

void CUserList::SendForSelected(int request) {
    if (!fTable) return;
    long vexRow = 0;
    // A first call with 1 starts at the beginning and later calls with 0 continue from vexRow. The
    // first request that cannot be sent ends the loop, leaving the remaining rows alone.
    for (int first = 1; fTable->GetNextSelection(&vexRow, first); first = 0) {
        const int32_t row = static_cast<int32_t>(fTable->VexRowToDSRow(vexRow));
        if (request == kReqOpenUserDesktop) {
            if (!OpenAUserDesktop(GetCQVConnObj(), RowCID(row).userID)) break;
        } else if (!ObjSpec(GetCQVConnObj(), request, RowCID(row))) {
            break;
        }
    }
}

void CUserList::DeleteSelected() {
    if (!fTable) return;
    // Collected before the question is asked and then worked through backwards. If row 5 goes
    // while the loop is running, row 2 keeps its number; in the other order the removal of row 2
    // could shift row 5.
    std::vector<int32_t> rows;
    long vexRow = 0;
    for (int first = 1; fTable->GetNextSelection(&vexRow, first); first = 0)
        rows.push_back(static_cast<int32_t>(fTable->VexRowToDSRow(vexRow)));
    if (rows.empty()) return;
    int answer;
    if (rows.size() == 1) {
        const tMLItem* item = fRows ? fRows->GetMLItemPtr(rows[0]) : nullptr;
        unsigned char kind[256] = {0};
        // Strings in a list count from 1, hence the added 1. A missing item falls back to the
        // first string.
        TQGetIndString(kind, kEntryClassStrings, static_cast<int16_t>((item ? item->fNameAttrs : 0) + 1));
        const std::string info = FormatUserInfo(rows[0]);
        unsigned char p1[256] = {static_cast<unsigned char>(std::min<size_t>(info.size(), 255))};
        std::memcpy(p1 + 1, info.data(), p1[0]);
        answer = TQMessageBoxWithParameters(kBoxDeleteOne, kind, p1);
    } else {
        answer = TQMessageBoxWithParameters(kBoxDeleteMany);
    }
    // Any answer but the first button leaves everything as it is.
    if (answer != kButtonFirst) return;
    // The last selected row first.
    for (auto it = rows.rbegin(); it != rows.rend(); ++it)
        if (!ObjSpec(GetCQVConnObj(), kReqDeleteUser, RowCID(*it))) break;
}

// HasSelection governs only whether a command is offered; RunCommandRow does not ask it. A handler
// must therefore cope with an empty selection, above all for the delete key, which has no such
// condition. Opening has two rows because the menu bar and the pop-up menu use different commands
// for it.
const tCommandRow<CUserList> CUserList::kCommands[] = {
    {kCmdSearch, kCmdSearch, &CUserList::RunSearch, kOfferedNowhere},
    {kCmdStopSearch, kCmdStopSearch, &CUserList::RunStop, kOfferedNowhere},
    {kCmdOpenEntry, kCmdOpenEntry, &CUserList::RunOpen, kOfferedOnMenuBar, &CUserList::HasSelection},
    {kCmdEditUser, kCmdEditUser, &CUserList::RunOpen, kOfferedInPopUp, &CUserList::HasSelection},
    {kCmdOpenUserDesktop, kCmdOpenUserDesktop, &CUserList::RunOpenDesktop, kOfferedInPopUp, &CUserList::HasSelection},
    {kCmdDeleteEntry, kCmdDeleteEntry, &CUserList::RunDelete, kOfferedInPopUp, &CUserList::HasSelection},
    {kCmdDeleteItemsKey, kCmdDeleteItemsKey, &CUserList::RunDelete, kOfferedNowhere},
};

bool CUserList::HasSelection() const { return fTable && fTable->CountRowMapSelections() > 0; }

void CUserList::OfferCommands(int where) const { OfferCommandRows(kCommands, this, static_cast<tOffered>(where)); }

void CUserList::RunStop(long) {
    // Closing the object and going back to ID 0 ends the search on this side; rows already
    // received stay listed.
    CloseObjectOnServer();
    IQVObject(kObjTypeUserList, 0, 0, GetServerCharset());
    if (CQVEnclosingWind* wind = GetDirectedWind()) wind->SetFillEnable(0);
}

void CUserList::RunOpen(long command) {
    // With nothing selected the command goes to the base class by name. This class's own DoCommand
    // would find the same table row and come back here without end.
    if (HasSelection())
        SendForSelected(kReqOpenUser);
    else
        CQVDirectedObject::DoCommand(command);
}

void CUserList::RunOpenDesktop(long) { SendForSelected(kReqOpenUserDesktop); }

long CUserList::DoCommand(long command) {
    if (RunCommandRow(kCommands, this, command)) return 1;
    return CQVDirectedObject::DoCommand(command);
}

// ---------------------------------------------------------------------------
// Requests.

void CUserListSendReply::HandleReply(int code, tReplyData* reply) {
    CQVConnObject* conn = GetCQVConnObj();
    // The list may have been closed while the request was under way, so its pointer is looked up
    // among the connection's objects before use. The reply is dropped if the list is gone.
    if (conn && conn->IsValidCQVServObject(fList)) fList->TakeSearchReply(reply);
    (void)code;
    SetDispose();
}

int CUserSendReply::IUserSendReply(const tUserCID& cid, int request) {
    // Kept for the reply, which needs the client ID to find the deleted user in the lists.
    fCID = cid;
    fRequest = request;
    unsigned char name[256] = {static_cast<unsigned char>(std::min<size_t>(cid.userID.size(), kUserIDMax))};
    std::memcpy(name + 1, cid.userID.data(), name[0]);
    return IOpenSendReply(kObjTypeUser, name, nullptr, nullptr, 0, nullptr, kOpenNewWindow, 0);
}

void CUserSendReply::HandleReply(int code, tReplyData* reply) {
    // Opening is left to the base class; only a deletion is settled here.
    if (fRequest != kReqDeleteUser) {
        CQVOpenSendReply::HandleReply(code, reply);
        return;
    }
    // Zero means the server has deleted the user, and the rows go only now. A refused deletion
    // therefore has nothing to restore.
    const int16_t error = HostGet16(reply->bytes);
    if (error)
        Refused(error);
    else
        DeleteUserFromLists(GetCQVConnObj(), fCID.clientID);
    SetDispose();
}

void CUserSendReply::RequestFail(int code, tReplyData* reply) {
    if (fRequest != kReqDeleteUser) {
        CQVOpenSendReply::RequestFail(code, reply);
        return;
    }
    Refused(HostGet16(reply->bytes));
    SetDispose();
}

void CUserSendReply::Refused(int16_t error) {
    // A refused deletion is reported and shown; the entry stays listed.
    static const unsigned char kEmpty[1] = {0};
    if (CQVConnObject* conn = GetCQVConnObj()) conn->ReportAnError(0, error, kEmpty);
    ErrorDialog(error, kEmpty);
}

// `request` must be kReqOpenUser or kReqDeleteUser, as anything else is sent as a deletion. True
// means that the request was sent; its outcome reaches CUserSendReply later.
bool ObjSpec(CQVConnObject* conn, int request, const tUserCID& cid) {
    if (!LoggedIn(conn)) return false;
    auto* send = new CUserSendReply(conn);
    send->IUserSendReply(cid, request);
    tReqData r{};
    BuildUserEntryRecord(cid, r.bytes);
    if (request == kReqOpenUser) return send->SendRequest(kReqOpenUser, &r, kReplyOpen, kReplyAlreadyOpen) == 0;
    return send->SendRequest(kReqDeleteUser, &r, 0, 0) == 0;
}

void DeleteUserFromLists(CQVConnObject* conn, uint32_t clientID) {
    if (!conn) return;
    conn->EnumCQVServObjects([clientID](CQVServObject* obj) {
        // The connection holds objects of many kinds, and the cast picks out the user lists.
        // DeleteUser removes rows but no objects, so the enumeration is not disturbed.
        if (auto* list = dynamic_cast<CUserList*>(obj)) list->DeleteUser(clientID);
        return 0;
    });
}

bool OpenAUserDesktop(CQVConnObject* conn, const std::string& userID) {
    if (!LoggedIn(conn)) return false;
    auto* open = new CQVOpenSendReply(conn);
    unsigned char name[256] = {static_cast<unsigned char>(std::min<size_t>(userID.size(), kDesktopUserIDMax))};
    std::memcpy(name + 1, userID.data(), name[0]);
    open->IOpenSendReply(2, name, nullptr, nullptr, 0, nullptr, kOpenNewWindow, 0);
    tReqData r{};
    // The ID goes in at byte 4 with its length byte, hence the added 1: an ID of four letters
    // fills bytes 4 to 8. Longer IDs were cut to 23 characters above.
    std::memcpy(r.bytes + 4, name, name[0] + 1u);
    (void)kDesktopRecordSize;
    return open->SendRequest(kReqOpenUserDesktop, &r, kReplyOpen, kReplyAlreadyOpen) == 0;
}

bool AddUser(CQVConnObject* conn, int16_t formId) {
    if (!LoggedIn(conn)) return false;
    unsigned char name[256] = {0};
    // The same limit as in BuildNewEntryRecord, so the window and the server get the same name.
    TQGetIndString(name, kObjectNames, kNameNewUser, kNewEntryNameMax);
    auto* open = new CQVOpenSendReply(conn);
    open->IOpenSendReply(kObjTypeFormDoc, name, nullptr, nullptr, 0, nullptr, kOpenNewWindow, 0);
    tReqData r{};
    BuildNewEntryRecord(name, formId, r.bytes);
    if (open->SendRequest(kReqCreate, &r, kReplyOpen, kReplyAlreadyOpen) == 0) return true;
    delete open;
    return false;
}

bool ListUsers(CQVConnObject* conn) {
    // Checks for the one administrator bit: privileges of 0x81 pass, 0x7F do not. No list is made
    // for anyone else.
    if (!conn || !(LoginPrivileges(conn) & kPrivAdministrator)) return false;
    auto* list = new CUserList(conn);
    // When the window could be built, the list lives on with it and is not deleted here.
    if (list->IUserList() != 0) {
        delete list;
        return false;
    }
    return true;
}

namespace {

bool ListUsersCommand(CQVConnObject* conn, long command) {
    if (command != kCmdListUsers) return false;
    // The result is ignored: the command counts as carried out even when the list was refused.
    ListUsers(conn);
    return true;
}

// New users (201, 202), gateway routes (221) and remote names (222).
bool AddUserCommand(CQVConnObject* conn, long command) {
    switch (command) {
        case kCmdAddUser:
        case kCmdNewUser:
            AddUser(conn, kNewEntryUser);
            return true;
        case kCmdAddRoute:
            AddUser(conn, kNewEntryRoute);
            return true;
        case kCmdAddRemoteName:
            AddUser(conn, kNewEntryRemoteName);
            return true;
        default:
            return false;
    }
}

}  // namespace

bool RegisterDirectoryAdmin() {
    bool ok = ClientRegistries().commands.Register(kCmdListUsers, ListUsersCommand);
    // Register comes before `&& ok`, so one failed registration does not keep the remaining
    // commands from being registered.
    for (long c : {kCmdAddUser, kCmdNewUser, kCmdAddRoute, kCmdAddRemoteName})
        ok = ClientRegistries().commands.Register(c, AddUserCommand) && ok;
    return ok;
}

}  // namespace folders
