/*
 * Shows connections as rows of a table and lets the user disconnect the selected ones. The only
 * tie between a row and its connection is the row id in the connection's user data: for each cell
 * the data store searches the connection list for that id, so no connection pointer is kept that
 * could go stale. Login adds a row, logoff removes it and zeroes the id. sWindow names the open
 * window, and the static entry points reach the table through it.
 */
#include "client/sessionstatus.h"

#include <algorithm>

#include <cstring>
#include <new>
#include <vector>

#include "client/clientconn.h"
#include "client/hostorder.h"
#include "client/qvapp.h"
#include "foundation/formatting.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/windows/app.h"
#include "platform/winuser.h"

CSessionStatus* CSessionStatus::sWindow = nullptr;

namespace {

constexpr int16_t kColumnTitles = 230;
constexpr int16_t kWindowNames = 134;
constexpr int16_t kTitleItem = 7;
constexpr uint16_t kWindowKind = 377;
constexpr int kPlacementKey = 3001;
constexpr long kToolbarID = 678;
constexpr int kTableAttrs = 27;
constexpr int kColumnWidths[kSessionColumns] = {12, 80, 80, 70, 70, 40};
// Room beside a column's title; the state's icon with its margins (an icon
// column shows no title).
constexpr long kTitleMargin = 8;
constexpr long kStateIconWidth = 20;
constexpr RECT kDefaultBounds{60, 60, 560, 260};
constexpr int kLoginReplyLimit = 14;
constexpr int32_t kNoLimit = 86400;
constexpr int32_t kStateIconBase = 800;
constexpr long kCmdDisconnectSelected = 341;
constexpr long kCmdRefreshMenus = 268;

CQVClientConnObj* ConnOfRow(int32_t row) {
    // Logoff leaves 0 in a connection's user data, so a search for row 0 could match a connection
    // that has no row.
    if (row <= 0) return nullptr;
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next()) {
        auto* conn = dynamic_cast<CQVClientConnObj*>(c);
        if (conn && static_cast<int32_t>(conn->GetUserData()) == row) return conn;
    }
    return nullptr;
}

void Text(tDSData* data, const char* text) {
    unsigned char p[256];
    CtoPstrncpy(p, text, 255);
    data->kind = tDSData::kText;
    data->PStr(p);
}

int32_t SecondsConnected(CQVClientConnObj* conn) {
    // Masking after the subtraction cuts away the borrow when the counter has wrapped since login.
    // Sixty ticks make a second: 5,400 ticks give 90.
    const unsigned long ticks = (static_cast<unsigned long>(TQTickCount()) - conn->GetConnectTime()) & kTQTickMask;
    return static_cast<int32_t>(ticks / 60);
}

}  // namespace

// `max` leaves out the terminating zero, so `out` must hold max + 1 bytes; callers here pass 255
// for a buffer of 256.
void SessionPeriodText(int32_t seconds, char* out, int max) {
    out[0] = 0;
    if (seconds < 0) {
        std::snprintf(out, static_cast<size_t>(max) + 1, "-");
        return;
    }
    if (seconds == 0) return;
    unsigned char period[256];
    TQSecondsToTimePeriod(static_cast<uint32_t>(seconds), period, 255, kPeriodHMS,
                          kPeriodHours | kPeriodMinutes | kPeriodSeconds);
    PtoCstrncpy(out, period, max);
}

// ---------------------------------------------------------------------------
// The data.

void CSessionStatusDataStore::GetColTitle(int32_t column, StringPtr title, int32_t maximum) {
    // Stays empty for a column out of range. The titles begin at the list's second string: column
    // 0 takes string 2 and column 5 string 7, the same numbering the pane gives its columns.
    title[0] = 0;
    if (column >= 0 && column < kSessionColumns)
        TQGetIndString(title, kColumnTitles, static_cast<int16_t>(column + 2), static_cast<int16_t>(maximum));
}

int32_t CSessionStatusDataStore::GetCellData(int32_t row, int32_t column, tDSData* data) {
    CQVClientConnObj* conn = ConnOfRow(row);
    if (!conn || column < 0 || column >= kSessionColumns) return -1;
    const uint8_t* reply = conn->GetLoginReplyPtr()->bytes;
    const bool loggedIn = conn->GetSessionState() == kStateLoggedIn;
    char text[256] = "";
    switch (column) {
        case 0:
            // The icon id is 800 plus the connection's last state, so state 3 shows icon 803.
            data->Number(kStateIconBase + conn->GetLastZOVState());
            return 0;
        case 1:
            if (loggedIn) std::snprintf(text, sizeof text, "%s", CQVApp::TranslateSiteName(conn).c_str());
            break;
        case 2:
            PtoCstrncpy(text, conn->GetUserID(), 255);
            break;
        case 3:
            if (loggedIn) SessionPeriodText(SecondsConnected(conn), text, 255);
            break;
        case 4:
            if (loggedIn) {
                const int32_t limit = HostGet32(reply + kLoginReplyLimit);
                // A limit of zero or less, or of a day (86,400 seconds) or more, counts as no
                // limit and shows "-". Otherwise the time left is worked out: a limit of 3,600
                // after 600 seconds connected leaves 3,000.
                if (limit >= kNoLimit || limit <= 0) {
                    std::snprintf(text, sizeof text, "-");
                } else {
                    const int32_t left = limit - SecondsConnected(conn);
                    // Held at 0 once the limit has passed, because SessionPeriodText turns a
                    // negative value into "-", which in this column means no limit. At 0 the cell
                    // is empty.
                    SessionPeriodText(left > 0 ? left : 0, text, 255);
                }
            }
            break;
        case 5:
            data->Number(conn->GetNumServObjects());
            return 0;
        default:
            break;
    }
    Text(data, text);
    return 0;
}

// ---------------------------------------------------------------------------
// The pane.

CSessionStatusVexPane::~CSessionStatusVexPane() {
    // The pane made the store itself and has to free it.
    delete fStore;
    fStore = nullptr;
}

int CSessionStatusVexPane::ISessionStatusVexPane(RECT* bounds, CView* owner) {
    fStore = new CSessionStatusDataStore;
    if (!fStore) return 6001;
    if (int e = IVexPane(bounds, owner, nullptr, fStore, kTableAttrs)) return e;
    // The state is the state's icon; the other columns are texts, each at
    // least as wide as its title, which it shows whole.
    Prepare();
    for (int32_t col = 0; col < kSessionColumns; ++col) {
        auto* column = new CVexColumn(col, kColumnWidths[col], nullptr, col == 0 ? kColFormatIcon : kColFormatText,
                                      kJustPlain, kColSortAscending, 0, kColumnTitles, static_cast<int16_t>(col + 2));
        // A text column grows to its title plus 8 when that is wider than the table's value: a
        // title of 75 in a column of 80 gives 83, one of 60 leaves 80.
        if (col == 0)
            column->SetWidth(kStateIconWidth);
        else
            column->SetWidth(std::max<long>(kColumnWidths[col], static_cast<long>(column->GetTitleWidth()) + kTitleMargin));
        // Each column goes in behind those already there. One that the table didn't accept still
        // belongs to this loop and is deleted.
        if (InsertColumn(&column, GetCols()) != 0) delete column;
    }
    UnPrepare();
    return 0;
}

int CSessionStatusVexPane::DblClick(TQPoint, long, long, long dsRow, long) {
    CQVClientConnObj* conn = ConnOfRow(static_cast<int32_t>(dsRow));
    if (!conn) return 0;
    conn->SelectEveryObject();
    return 1;
}

long CSessionStatusVexPane::DoCommand(long cmd) {
    if (cmd == kCmdDisconnectSelected) {
        for (long row = 0; row < GetRows(); ++row) {
            if (!GetSetSelection(row, 0, 0)) continue;
            // Holding Escape stops the run between two rows; connections already told to
            // disconnect stay so, the remaining ones are left alone. The high bit says that the
            // key is down at this moment.
            if (GetAsyncKeyState(VK_ESCAPE) & 0x8000) break;
            // The selection goes by position in the table, connections by row id, so the position
            // is translated before the lookup.
            CQVClientConnObj* conn = ConnOfRow(static_cast<int32_t>(VexRowToDSRow(row)));
            // Skips rows whose connection is gone or already on its way out, so that it isn't
            // disconnected a second time.
            if (!conn || conn->IsMarkedForDeletion() || conn->IsClosed()) continue;
            if (gQVApp) gQVApp->Disconnect(conn, 0, 0);
        }
        return 1;
    }
    if (cmd == kCmdRefreshMenus) {
        UpdateMenus();
        return 1;
    }
    return CVexPane::DoCommand(cmd);
}

void CSessionStatusVexPane::UpdateMenus() {
    CVexPane::UpdateMenus();
    if (!gMenuBar) return;
    gMenuBar->EnableCmd(kCmdDisconnectSelected);
    gMenuBar->EnableCmd(kCmdDisconnectAll);
}

// ---------------------------------------------------------------------------
// The window.

CSessionStatus::~CSessionStatus() {
    // The test keeps the destruction of some other instance from unregistering the open window.
    if (sWindow == this) sWindow = nullptr;
}

void CSessionStatus::GlobCmd() {
    if (sWindow) {
        sWindow->Select();
        return;
    }
    auto* wind = new CSessionStatus;
    if (!wind) return;
    sWindow = wind;
    if (wind->ISessionStatusWind() != 0) {
        // Unregistered before it is disposed of, so that the static calls don't reach a half-built
        // window and the next command can try again.
        sWindow = nullptr;
        wind->Dispose();
    }
}

int CSessionStatus::ISessionStatusWind() {
    RECT bounds = kDefaultBounds;
    if (int e = ITBWind(kWindowKind, &bounds, gApp, kPlacementKey, kToolbarID, 0, 0)) return e;
    RECT client{};
    GetClientRect(GetWindHnd(), &client);
    fPane = new CSessionStatusVexPane;
    if (!fPane) return 6001;
    if (int e = fPane->ISessionStatusVexPane(&client, this)) {
        delete fPane;
        fPane = nullptr;
        return e;
    }
    // Every open connection gets a row, the newest on top; ids start at 1.
    std::vector<CQVClientConnObj*> conns;
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next())
        if (auto* conn = dynamic_cast<CQVClientConnObj*>(c)) conns.push_back(conn);
    // Rows are inserted at the top, so the list is walked backwards and its first connection ends
    // up highest. For a list A, B, C the ids are C = 1, B = 2, A = 3, with A on top.
    for (auto it = conns.rbegin(); it != conns.rend(); ++it) (*it)->SetUserData(static_cast<uint32_t>(AddSession()));
    unsigned char title[256];
    if (TQGetIndString(title, kWindowNames, kTitleItem)) SetTitle(title);
    WindowCreated();
    Show();
    return 0;
}

// Answers 0 without a pane or store, which ConnOfRow and RemoveSession both take as no row.
int32_t CSessionStatus::AddSession() {
    if (!fPane || !fPane->Store()) return 0;
    const int32_t row = fPane->Store()->AddRow();
    fPane->InsertRow(0, row, 1);
    return row;
}

void CSessionStatus::RemoveSession(int32_t rowID) {
    if (!fPane || rowID <= 0) return;
    // Only the table row goes. The store's counter isn't lowered, so the id isn't handed out again
    // and ids above it stay valid.
    const long vexRow = fPane->DSRowToVexRow(rowID);
    if (vexRow >= 0) fPane->DeleteRow(vexRow, 1);
}

void CSessionStatus::UpdateStatus() {
    if (fPane) fPane->Inval();
}

void CSessionStatus::gSanity() {
    if (sWindow) sWindow->UpdateStatus();
}

void CSessionStatus::ConnectionLoggedIn(CQVClientConnObj* conn) {
    if (sWindow && conn) conn->SetUserData(static_cast<uint32_t>(sWindow->AddSession()));
}

void CSessionStatus::ConnectionLoggedOff(CQVClientConnObj* conn) {
    if (!conn) return;
    if (sWindow) sWindow->RemoveSession(static_cast<int32_t>(conn->GetUserData()));
    // Cleared even when no window is open: a later window counts from 1 again, and a leftover id
    // could then match another connection's row.
    conn->SetUserData(0);
}
