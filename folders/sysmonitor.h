// The administrator's session monitor: one row per port of the server with
// its state, the user, what the user is doing, the last object touched and
// the objects open. The server sends one 108-byte session record per port as
// object data of type 26; the window shows them in a table from which the
// administrator logs selected users off (request 53) or writes them a message.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "folders/commandrows.h"
#include "client/directedobject.h"
#include "foundation/recordstore.h"
#include "framework/tables/vexpane.h"

class CQVConnObject;

namespace folders {

// The session record as received (after the link's conversion).
inline constexpr int32_t kSessInfoSize = 108;
enum : int {
    kSessPortKind = 0,     // 8-bit; icon 9310 + kind
    kSessPort = 2,         // 16-bit port or session number
    kSessAction = 6,       // 8-bit
    kSessFlags = 8,        // 16-bit status flags
    kSessUserName = 10,    // length-prefixed, up to 23 characters
    kSessUserID = 34,      // length-prefixed, up to 15 characters
    kSessLastObject = 50,  // length-prefixed, up to 31 characters
    kSessOpenObjects = 82, // length-prefixed run of bytes, one per open object
};

inline constexpr int kObjTypeSysInfo = 16;
inline constexpr int kDataTypeSession = 26;
inline constexpr int kReqAdminControl = 53;
inline constexpr int32_t kAdminControlSize = 395;
inline constexpr int16_t kAdminLogoffUser = 5;

enum : long {
    kCmdMonitorOpen = 3,
    kCmdMonitorResume = 150,
    kCmdMonitorDesktop = 206,
    kCmdMonitorInfo = 350,
    kCmdLogoffSelected = 218,
    kCmdCreateMailTo = 349,
    kCmdMonitorSystem = 212,
};

// The session records of the monitor, one per row.
class CSysMonData : public CRecordDataStore {
public:
    static constexpr int32_t kColumns = 11;
    CSysMonData() : CRecordDataStore(kColumns, kSessInfoSize) {}

    void GetColTitle(int32_t column, StringPtr title, int32_t maximum) override;
    // Columns 0-8 as the table shows them; any other column answers 7123.
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override;
    int32_t CompareCellData(int32_t rowA, int32_t rowB, int32_t column, tComparePurpose purpose) override;

    // Stores the record at the row: 0, or an error.
    int32_t SetSessInfo(int32_t row, const uint8_t* record);
    // The row's record; null when the row holds none.
    const uint8_t* GetSessInfoPtr(int32_t row);

    // The icon of the status column for a record, 0 for none.
    static int16_t StatusIcon(const uint8_t* record);
    // The action's text (empty for action 6 and unknown actions).
    static std::string ActionText(int action);
};

class CSysInfo;

class CSysMonTable : public CVexPane {
public:
    CSysMonTable(CSysInfo* info, CQVConnObject* conn) : fInfo(info), fConn(conn) {}
    ~CSysMonTable() override;

    long DoCommand(long cmd) override;
    void DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) override;
    int DblClick(TQPoint pt, long vexRow, long vexCol, long dsRow, long dsCol) override;
    void ReCalcLayout() override;

    void ForgetInfo() { fInfo = nullptr; }

private:
    CSysInfo* fInfo;
    CQVConnObject* fConn;
};

class CSysInfo : public CQVDirectedObject {
public:
    explicit CSysInfo(CQVConnObject* conn) : CQVDirectedObject(conn) {}
    ~CSysInfo() override;

    // ---- The object ----
    int RequestMatch(int code, tReplyData* reply, CQVSendReply* openRequest) override;
    void HandleObjData(tReplyData* reply) override;

    // ---- The director ----
    long DoCommand(long command) override;
    void UpdateMenus() override;
    void ReleaseDirectedView() override;

    CSysMonData* GetData() const { return fData; }
    CSysMonTable* GetTable() const { return fTable; }
    // The data-source rows of the table's selection, in display order.
    std::vector<int32_t> SelectedRows() const;
    // Logs off the user of each selected row (request 53 a row).
    void LogoffSelected();
    // A new message addressed to the users of the selected rows; false when
    // no row names a user.
    bool CreateMailTo();
    // Opens the user information of each selected row: its résumé, desktop,
    // calendar, information form, home page or preferences by the command.
    void ResumeSelected(long command);
    // Offers in the current menus (the menu bar's, or the rows' pop-up menu)
    // the commands on the selected rows, while a row is selected.
    void OfferCommands(int where) const;

private:
    int MakeTable();
    void RunLogoff(long) { LogoffSelected(); }
    void RunMailTo(long) { CreateMailTo(); }
    bool HasSelection() const;
    // The commands the monitor carries out, read by its dispatch and its menus.
    static const tCommandRow<CSysInfo> kCommands[];

    CSysMonData* fData = nullptr;
    CSysMonTable* fTable = nullptr;
};

// Opens the session monitor of the connection's server (request 7 for
// object 8); false when the request could not be made (6001 reported).
bool DoMonitorSystem(CQVConnObject* conn);

// The users' names of a list of records, in order, each cut to 49
// characters, empty names left out.
std::vector<std::string> SessionUserNames(const std::vector<const uint8_t*>& records);

bool RegisterSysMonitor();

}  // namespace folders
