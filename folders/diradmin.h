// The administrator's "List Directory" window: a search form on top and the
// directory entries found below. Each search (request 41) makes the server
// create a fresh user-list object whose rows arrive as object data; entries
// are opened for editing (request 64), deleted (request 65, the last selected
// row first) or have their desktop opened (request 61). Rows the user marks
// stay in the table when the next search begins.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "folders/commandrows.h"
#include "client/directedobject.h"
#include "client/mldatasource.h"
#include "client/openrequest.h"
#include "framework/forms/form.h"
#include "framework/tables/vexpane.h"

class CQVConnObject;

namespace folders {

// The query of request 41 (48 bytes).
inline constexpr int32_t kListUsersSize = 48;
struct tListUsers {
    uint8_t bytes[kListUsersSize] = {};
    int SearchBy() const { return bytes[2]; }
    void SetSearchBy(int by) { bytes[2] = static_cast<uint8_t>(by); }
    uint16_t ShowFlags() const;
    void SetShowFlags(uint16_t flags);
    std::string Pattern() const;
    void SetPattern(const std::string& pattern);
};
// The query a first search starts with: by name, regular and remote users.
tListUsers InitialListUsers();
// The last query searched for, kept for the whole program.
extern tListUsers gListUsersRetrieval;

// The identity of a directory entry: its client id and its user id.
struct tUserCID {
    uint32_t clientID = 0;
    std::string userID;  // at most 31 characters
};

// The 44-byte record that names a directory entry (client id and user id) in
// requests 64 (open) and 65 (delete).
inline constexpr int32_t kUserEntryRecordSize = 44;
void BuildUserEntryRecord(const tUserCID& cid, uint8_t* record);

enum : int {
    kObjTypeUserList = 9,
    kObjTypeUser = 21,
    kReqListUsers = 41,
    kReqOpenUserDesktop = 61,
    kReqOpenUser = 64,
    kReqDeleteUser = 65,
    kFormAdministerDirectory = 102,
};

enum : long {
    kCmdListUsers = 200,
    kCmdSearch = 100,
    kCmdStopSearch = 362,
    kCmdOpenEntry = 3,
    kCmdEditUser = 204,
    kCmdOpenUserDesktop = 206,
    kCmdDeleteEntry = 203,
    kCmdDeleteItemsKey = 144,
    kCmdAddUser = 201,
    kCmdNewUser = 202,
    kCmdAddRoute = 221,
    kCmdAddRemoteName = 222,
};

// The kinds of directory entry AddUser makes, by their form id.
enum : int16_t {
    kNewEntryUser = 0,
    kNewEntryRoute = 107,
    kNewEntryRemoteName = 108,
};

// The 50-byte record of request 13 that creates a directory entry: the entry
// type, its name (length-prefixed, at most 23 characters) and its form.
inline constexpr int32_t kNewEntryRecordSize = 50;
void BuildNewEntryRecord(const unsigned char* name, int16_t formId, uint8_t* record);

// Fields of the search form.
enum : int16_t {
    kFieldPattern = 1023,
    kFieldSearchBy = 1024,
};

class CUserList;

class CUserListQueryForm : public CForm {
public:
    CUserListQueryForm(CUserList* list, CQVConnObject* conn) : fList(list), fConn(conn) {}
    // 1: the kept query into the form; 0: the form back into the query, kept,
    // and searched for (request 41).
    int GetSetItems(int intoForm);
    const tListUsers& Query() const { return fQuery; }

private:
    CUserList* fList;
    CQVConnObject* fConn;
    tListUsers fQuery;
};

class CUserListTable : public CVexPane {
public:
    CUserListTable(CUserList* list, CQVConnObject* conn) : fList(list), fConn(conn) {}
    ~CUserListTable() override;

    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    void DoKeyDown(char ch, char key) override;
    void ReCalcLayout() override;
    void CellClick(TQPoint pt, int part, long vexRow, long vexCol, long dsRow, long dsCol) override;
    int DblClick(TQPoint pt, long vexRow, long vexCol, long dsRow, long dsCol) override;

    // Drops every row that is not marked and shows the rest unsorted.
    void ResetList();
    void ForgetList() { fList = nullptr; }

private:
    CUserList* fList;
    CQVConnObject* fConn;
};

class CUserList : public CQVDirectedObject {
public:
    explicit CUserList(CQVConnObject* conn) : CQVDirectedObject(conn) {}
    ~CUserList() override;

    // Makes the window with its form and table: 0 or an error.
    int IUserList();

    // ---- The object ----
    void HandleReply(int code, tReplyData* reply) override;
    void HandleObjData(tReplyData* reply) override;
    void HandleQVName(const tMLItem& item, bool replaced) override;

    // ---- The director ----
    long DoCommand(long command) override;
    void ReleaseDirectedView() override;
    int GetStdRect(RECT* r) override;

    // The reply of a search: the rows of the new list object come for its id.
    void TakeSearchReply(tReplyData* reply);
    int32_t FindByCID(uint32_t clientID) const;
    // Removes the row of that client id, when there is one.
    void DeleteUser(uint32_t clientID);
    // Marks or unmarks a row (marked rows survive a new search).
    void ToggleMark(int32_t dsRow);
    bool IsMarked(int32_t dsRow) const;
    tUserCID RowCID(int32_t dsRow) const;
    // "name (user id)" of a row.
    std::string FormatUserInfo(int32_t dsRow) const;
    void StatusMsg(const std::string& text);

    CMessageListData* GetRows() const { return fRows.get(); }
    CUserListQueryForm* GetForm() const { return fForm; }
    CUserListTable* GetTable() const { return fTable; }
    int32_t GetReceived() const { return fReceived; }

    // Offers in the current menus (the menu bar's, or the rows' pop-up menu)
    // the commands on the selected entries, while one is selected.
    void OfferCommands(int where) const;

private:
    void Search();
    void DeleteSelected();
    void SendForSelected(int request);
    void RunSearch(long) { Search(); }
    void RunStop(long);
    void RunOpen(long);
    void RunDelete(long) { DeleteSelected(); }
    void RunOpenDesktop(long);
    bool HasSelection() const;
    // The commands the list carries out, read by its dispatch and its menus.
    static const tCommandRow<CUserList> kCommands[];

    std::unique_ptr<CMessageListData> fRows;
    CUserListQueryForm* fForm = nullptr;
    CUserListTable* fTable = nullptr;
    int32_t fReceived = 0;
};

// The reply of a search, handed to its list while that still exists.
class CUserListSendReply : public CQVSendReply {
public:
    CUserListSendReply(CQVConnObject* conn, CUserList* list) : CQVSendReply(conn), fList(list) {}
    void HandleReply(int code, tReplyData* reply) override;

private:
    CUserList* fList;
};

// Opens (request 64) or deletes (request 65) one directory entry.
class CUserSendReply : public CQVOpenSendReply {
public:
    explicit CUserSendReply(CQVConnObject* conn) : CQVOpenSendReply(conn) {}
    int IUserSendReply(const tUserCID& cid, int request);
    void HandleReply(int code, tReplyData* reply) override;
    void RequestFail(int code, tReplyData* reply) override;

private:
    void Refused(int16_t error);

    tUserCID fCID;
    int fRequest = 0;
};

// Opens the window (administrators only); false when it was not made.
bool ListUsers(CQVConnObject* conn);
// Sends request 64 or 65 for the entry; false when it could not go.
bool ObjSpec(CQVConnObject* conn, int request, const tUserCID& cid);
// Every user list of the connection forgets the entry.
void DeleteUserFromLists(CQVConnObject* conn, uint32_t clientID);
// Opens the desktop of the user (request 61).
bool OpenAUserDesktop(CQVConnObject* conn, const std::string& userID);
// Creates a new directory entry of the kind (request 13); the server answers
// with the entry's form, which opens in its own window. False when the
// request could not go.
bool AddUser(CQVConnObject* conn, int16_t formId);

bool RegisterDirectoryAdmin();

}  // namespace folders
