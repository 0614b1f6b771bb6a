// The session status window: one table row per open connection with its
// state, site name, user ID, time connected, time left and number of open
// items. There is only one; the application opens it by command 191 and
// refreshes it from its slow idle pass, and a connection adds its row at login
// and removes it at logoff.
//
// Each connection keeps its row id in its user data. Row ids count up from 1
// for the life of the window and are never reused.
#pragma once

#include <cstdint>

#include "foundation/datasource.h"
#include "framework/tables/vexpane.h"
#include "framework/windows/toolbarwind.h"

class CQVClientConnObj;

inline constexpr int32_t kSessionColumns = 6;

class CSessionStatusDataStore : public CDataSource {
public:
    int32_t GetRows() override { return fRowCounter + 1; }
    int32_t GetCols() override { return kSessionColumns; }
    void GetColTitle(int32_t column, StringPtr title, int32_t maximum) override;
    // -1 for a row no connection holds or a column outside 0-5.
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override;
    // The next row id: 1, 2, 3, ...
    int32_t AddRow() { return ++fRowCounter; }

private:
    int32_t fRowCounter = 0;
};

class CSessionStatusVexPane : public CVexPane {
public:
    ~CSessionStatusVexPane() override;
    int ISessionStatusVexPane(RECT* bounds, CView* owner);
    int DblClick(TQPoint pt, long vexRow, long vexCol, long dsRow, long dsCol) override;
    long DoCommand(long cmd) override;
    void UpdateMenus() override;
    CSessionStatusDataStore* Store() const { return fStore; }

private:
    CSessionStatusDataStore* fStore = nullptr;
};

class CSessionStatus : public CTBWind {
public:
    CSessionStatus() = default;
    ~CSessionStatus() override;

    // Brings the window forward, or makes and opens it.
    static void GlobCmd();
    // The open window, or none.
    static CSessionStatus* Get() { return sWindow; }
    // Redraws the open window's rows (the application's slow idle).
    static void gSanity();
    // A connection logged in / logged off while the window may be open.
    static void ConnectionLoggedIn(CQVClientConnObj* conn);
    static void ConnectionLoggedOff(CQVClientConnObj* conn);

    // Window kind 377, placement key 3001, toolbar 678; 0 or an error.
    int ISessionStatusWind();
    // A new row at the top of the table; its id.
    int32_t AddSession();
    void RemoveSession(int32_t rowID);
    void UpdateStatus();
    CSessionStatusVexPane* Pane() const { return fPane; }

private:
    static CSessionStatus* sWindow;
    CSessionStatusVexPane* fPane = nullptr;
};

// The cell text of a period in seconds as the window shows it: "-" for a
// negative value, empty for 0, else hours, minutes and seconds.
void SessionPeriodText(int32_t seconds, char* out, int max);
