// The directory list: the client's mirror of a server directory-list object
// (object type 7), a window with a search form on top and the names found
// below. It opens from the reply of a directory look-up, either for the user
// to browse the directory or who is online (commands 162 and 174), or on
// behalf of an address field whose typed name matched several people; names
// picked there go back to the asking object, which tells the server
// (request 34).
//
// Its reload is request 30 {the list's id, the asking field's name kind,
// position 0, operation 0, the show flags (0x04 local, 0x08 remote, 0x02
// conferences), 0, the pattern (at most 200 characters)}.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "folders/commandrows.h"
#include "client/directedobject.h"
#include "client/mldatasource.h"
#include "client/sendreply.h"
#include "framework/forms/form.h"
#include "framework/tables/vexpane.h"

class CQVConnObject;

namespace folders {

enum tDirListKind : int32_t {
    kDirListForField = 0,
    kDirListDirectory = 1,
    kDirListOnlineForField = 2,
    kDirListOnline = 3,
};

enum : int16_t {
    kDirListPatternField = 1001,
    kDirListLocalBox = 1100,
    kDirListRemoteBox = 1101,
    kDirListConferencesBox = 1102,
    kDirListFormWithPattern = 143,
    kDirListFormButtons = 141,
};

enum : long {
    kCmdDirListSelect = 100,
    kCmdDirListResume = 150,
    kCmdDirListTo = 333,
    kCmdDirListCc = 334,
    kCmdDirListBcc = 335,
    kCmdDirListReload = 336,
    kCmdDirListIdle = 337,
    kCmdDirListHomePage = 346,
    kCmdDirListMailTo = 349,
    kCmdDirListOpenResume = 350,
    kCmdDirListLogoff = 218,
};

// Ticks the pattern rests before it is searched for.
inline constexpr uint32_t kDirListReloadDelay = 6;
inline constexpr int kDirListPatternMax = 200;

// The reload record of request 30.
void PackDirListReload(int16_t listID, int16_t nameKind, uint8_t showFlags, const std::string& serverPattern,
                       tReqData* out);

class CDirList;

class CDLBtnForm : public CForm {
public:
    CDLBtnForm(CDirList* list, std::string typed) : fList(list), fLastPattern(std::move(typed)) {}
    // 337 (every slow idle pass): a pattern that changed is searched for once
    // it has rested kDirListReloadDelay ticks.
    long DoCommand(long command) override;
    // A completed pattern that changed, or any check box, reloads.
    int Validate(CBox* box) override;
    void ForgetList() { fList = nullptr; }
    const std::string& GetLastPattern() const { return fLastPattern; }
    uint32_t GetReloadTime() const { return fReloadTime; }
    // The pattern as typed so far (the open editor's text while it is open).
    std::string PatternText();

private:

    CDirList* fList;
    std::string fLastPattern;
    uint32_t fReloadTime = 0;
};

class CDirListTable : public CVexPane {
public:
    CDirListTable(CDirList* list, CDLBtnForm* form) : fList(list), fForm(form) {}
    ~CDirListTable() override;

    void SetDblClickCmd(long command) { fDblClickCmd = command; }
    long GetDblClickCmd() const { return fDblClickCmd; }
    void ForgetList() { fList = nullptr; }

    void UpdateMenus() override;
    long DoCommand(long command) override;
    // Return and Enter run the double-click command; printable characters
    // go to the pattern field when there is one.
    void DoKeyDown(char ch, char key) override;
    int DblClick(TQPoint pt, long vexRow, long vexCol, long dsRow, long dsCol) override;
    // The name column shows bold (and italic) and underlined names as the
    // row's directory-name word says.
    void DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) override;

private:
    CDirList* fList;
    CDLBtnForm* fForm;
    long fDblClickCmd = kCmdDirListSelect;
};

class CDirList : public CQVDirectedObject {
public:
    explicit CDirList(CQVConnObject* conn) : CQVDirectedObject(conn) {}
    ~CDirList() override;

    // Makes the window from the look-up's reply; 0 or an error.
    int IDirList(const tReplyData* reply, int kind, CQVObject* requester, int16_t nameKind, const std::string& typed);
    // Searches again for the form's pattern and kinds (request 30).
    void ReLoad();
    // The names are all in: rows beyond the last one received go.
    void ListComplete();
    // Hands the selected rows to the asking object (for the name kind, -1
    // the field it asked for) while that object is alive.
    void PasteNames(int kind);

    // ---- The object ----
    void HandleReply(int code, tReplyData* reply) override;
    void HandleObjData(tReplyData* reply) override;
    void HandleQVName(const tMLItem& item, bool changed) override;

    // ---- The director ----
    long DoCommand(long command) override;
    void UpdateMenus() override;
    void ReleaseDirectedView() override;
    int GetStdRect(RECT* r) override;

    int GetKind() const { return fKind; }
    bool GetHighlight() const { return fHighlight; }
    CQVObject* GetRequester() const { return fRequester; }
    int16_t GetNameKind() const { return fNameKind; }
    CMessageListData* GetRows() const { return fRows.get(); }
    CDirListTable* GetTable() const { return fTable; }
    CDLBtnForm* GetForm() const { return fForm; }
    bool IsWhoIsOnline() const { return fKind == kDirListOnline || fKind == kDirListOnlineForField; }
    // The asking object lets go of the list (it is closing).
    void ForgetRequester() { fRequester = nullptr; }

    // Offers in the current menus (the menu bar's, or the rows' pop-up menu)
    // the commands on the selected rows, while a row is selected.
    void OfferCommands(int where) const;

private:
    void ClearRows();
    void TakeHighlight(const tReplyData* reply);
    // The user information of each selected row, by the command.
    void ShowResumes(long command);
    void RunReload(long) { ReLoad(); }
    void RunSelect(long);
    void RunPaste(long command);
    // Home Page, Create Mail To and Logoff Selected Users on the selected rows.
    void RunOnSelected(long command);
    bool HasSelection() const;
    bool IsPicking() const;
    bool MayLogoffUsers() const;
    // The commands the list carries out, read by its dispatch and its menus.
    static const tCommandRow<CDirList> kCommands[];

    int fKind = -1;
    bool fHighlight = false;
    CQVObject* fRequester = nullptr;
    int16_t fNameKind = -1;
    std::unique_ptr<CMessageListData> fRows;
    CDirListTable* fTable = nullptr;
    CDLBtnForm* fForm = nullptr;
    int32_t fLastIndex = -1;
    int32_t fPrevLastIndex = -1;
};

// The reply of a reload goes to the list the reply names.
class CDirListReloadSendReply : public CQVSendReply {
public:
    explicit CDirListReloadSendReply(CQVConnObject* conn) : CQVSendReply(conn) {}
    void HandleReply(int code, tReplyData* reply) override;
};

// A directory look-up of the connection itself (commands 162 and 174): its
// reply opens the list.
class CDirectorySendReply : public CQVSendReply {
public:
    CDirectorySendReply(CQVConnObject* conn, int kind) : CQVSendReply(conn), fKind(kind) {}
    void HandleReply(int code, tReplyData* reply) override;

private:
    int fKind;
};

// Opens the list of a look-up's reply; null (nothing left behind) when it
// could not be made.
CQVObject* DirListOpen(CQVConnObject* conn, const tReplyData* reply, int kind, CQVObject* requester,
                       int16_t nameKind, const std::string& typed);
// The list still showing that was opened for `object` to pick names (the
// object's open chooser); null when there is none.
CQVObject* OpenChooserOf(const CQVObject* object);
// The object that asked for lists goes away: every list opened for it forgets
// it, and a pick there reaches nothing.
void ForgetRequesterOfLists(const CQVObject* object);
// Asks the server for its directory (request 30) or who is online (59).
bool DoDirectory(CQVConnObject* conn, bool online);

bool RegisterDirectoryList();

}  // namespace folders
