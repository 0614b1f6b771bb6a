// The connection the client creates for a login: a CQVConnObject that reports
// its states, errors, login and logoff to the application object, and keeps a
// reference to the settings document it logged in with.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/connobject.h"
#include "foundation/timezones.h"
#include "client/formmap.h"

class CConnPrefsServObj;
class CMemRez;
class CGlobalPrefs;
class CQVSessionData;
class CSettingsFile;
class CQVOpenSendReply;
class CQVPictAndIconRetriever;
class CQVServObject;
class CXfersFinishDlg;
struct tMailToOrigin;

// The résumé kind a user command asks for (150 résumé, 206 desktop, 377
// calendar, 378 information form, 379 home page, 380 preferences, 381 call,
// 382 chat invitation); 0 for any other.
int16_t CommandToResumeOptions(long command);

class CQVClientConnObj : public CQVConnObject {
public:
    CQVClientConnObj();
    ~CQVClientConnObj() override;

    // The base check; a connection that is not logged in also offers the
    // login again: its settings document comes back with the login window,
    // unless a login window is already open or a login under way.
    bool CheckLogin() override;
    void ReportAnError(int kind, int32_t code, const unsigned char* text) override;
    void HandleConnectError(int32_t error) override;
    // The base checks, then the application learns the result: 0 logged in,
    // 8 the credentials must be entered again, else the error.
    int HandleLogin(tReplyData* reply) override;
    void HandleLogoff(tReplyData* reply) override;
    void ConnectingState(int state, int status, int retriesLeft, int seconds, const char* text) override;
    // An open nobody asked for is made like an asked one, without a request.
    void HandleOpenUnsolicited(tReplyData* reply) override;
    // A download nobody asked for goes to the transfers, which ask the user
    // where to save it; refused (request 12) when none takes it.
    void DoUnsolicitedDownload(tReplyData* reply) override;
    // A row the server made for the user and marked to open by itself (a
    // forward's new message), in a container not open here: it opens in a
    // window of its own.
    void DoAutoOpen(tReplyData* reply) override;
    // New mail: the row of the named object is marked unread in every open
    // container of this connection.
    void HandleNewNotify(tReplyData* reply) override;
    // Keeps the warning and lets the application show it.
    void HandleWarnLogoff(tReplyData* reply) override;
    // A window's object going may leave the connection without windows.
    void DeletingServerObject(CQVServObject* obj) override;

    // ---- Login completion and opening ----
    // Opens the pending URL or the desktop, names the connection and tells
    // the application the result.
    void FinishLogin(int result);
    // Another logged-in connection to the same server number for the same
    // user (ignoring case); none when there is no such connection.
    CQVClientConnObj* CheckForDuplicateConnObj();
    void OpenTheDesktop();
    // Type 0 the desktop, 24 the mailbox, other types by their ids 0.
    int OpenByObjType(int type);
    // Request 63 for an object by its ids; 0 or an error.
    int OpenObjectRequest(int16_t objID, int16_t subID, int objType, ConstStringPtr name, int16_t extra);
    // Request 52: the résumé of a user (or the user's home page, calendar,
    // information form, preferences or desktop, by `kind`) named in a row of
    // the object; without a name the user's own. 0 or an error.
    int ShowResume(int16_t objID, int16_t subID, ConstStringPtr name, bool isConference, int16_t kind);
    // The path to open after login or by OpenQVUrl, with its kind.
    void UseURL(const std::string& path, int32_t kind);
    const std::string& GetPendingURL() const { return fURL; }
    // Request 68 for the pending path; 0 or an error.
    int OpenQVUrl(const char* targetName);
    // Makes the client object of an open record by its type and matches it
    // with the reply; none when the type has no class or the object refuses.
    CQVServObject* OpenObjectReply(tReplyData* reply, CQVOpenSendReply* endpoint);
    void DecrementMinimumOpenObjects();
    // Whether the user agrees to break the connection: a link that asks for
    // confirmation (its confirm word) asks the user first.
    bool OKtoBreakConnection();
    // The link status record's confirm word (byte 129): non-zero for lines
    // that are hung up rather than left; 0 without a link.
    virtual int32_t LinkConfirmWord() const;

    // ---- Disconnection ----
    // Asked to end: while file transfers run (and the transfers dialog is not
    // already open) the dialog opens, `quitAfter` is remembered and 0 is
    // answered; otherwise the connection disconnects, the files viewed from
    // the temporary folder go, and 1.
    int StartDisconnect(bool quitAfter);
    // A transfer of this connection ended: while the transfers dialog is open
    // and no transfer is left, the connection ends (and the program, when
    // quitting asked for it).
    void TransferFinished();
    // Told by the transfers dialog: "Disconnect Now" / "Cancel" / it went.
    void DisconnectNow(CXfersFinishDlg* dialog);
    void StayConnected(CXfersFinishDlg* dialog);
    void NullXfersFinishDlg(CXfersFinishDlg* dialog);
    CXfersFinishDlg* GetXfersDialog() const { return fXfersDialog; }
    // The program quits once this connection ends.
    bool QuitsAfterDisconnect() const { return fQuitAfter != 0; }

    // ---- Icons from the server ----
    // Whether colour icon `id` may be asked of the server: true once, false
    // for an icon already asked for on this connection.
    bool OKtoGetServerIcon(int16_t id);
    // Icon fetches for list rows run one at a time, in the order queued: the
    // first starts at once, each further one when the one before it ends.
    void QueueIconRetriever(CQVPictAndIconRetriever* retriever);
    // The retriever leaves the queue (its fetch ended or it went away); when
    // it was the running one, the next starts.
    void DequeueIconRetriever(CQVPictAndIconRetriever* retriever);
    size_t QueuedIconRetrievers() const { return fIconQueue.size(); }

    // ---- Server preferences ----
    // Opens the user's preference object on the server into this
    // connection's preferences; 0 or an error.
    int GetPrefsFromServer();
    // The preference object's data are complete / it failed: a login that
    // waited for them finishes, and the object no longer counts as a window.
    void PrefsActionCompleted(CConnPrefsServObj* obj);
    void PrefsActionFailed(CConnPrefsServObj* obj);
    // This connection's preferences (the values of the user's preference
    // object once read).
    CGlobalPrefs* GetConnPrefs() const { return fServerPrefs; }
    // Opens the user's preferences on the server for editing with the
    // preferences form (command 149) or the print layout form (others).
    void EditPrefs(long command);
    // Sets or clears a bit of the login reply's flags word (offset 24, in the
    // client's own byte order).
    void SetLoginFlag(uint16_t bit, bool on);
    // The server's clock: the local date and time moved by the difference
    // between the server's time in the login reply and the local time then
    // (the local clock when the reply carries no server time).
    uint32_t GetCurrentServerTime() const;
    // The zone times are stored in (session value 7008) and the zone they
    // are shown in (the one chosen for display, else session value 7007);
    // both no zone when either is missing or not a valid zone.
    void GetTimeZonePrefs(TQTimeZone* stored, TQTimeZone* display) const;
    // The time zone chosen for display (0: the session's); true when changed.
    bool SetTimeZoneDispPref(int32_t zone);
    int32_t GetTimeZoneDispPref() const { return fTimeZoneDisp; }
    // The session's data (object -3), none before the login.
    CQVSessionData* GetConnSessData() const;
    // The user's full name: session fields 7001-7003 joined by blanks.
    const std::string& GetFullUserName() const { return fFullUserName; }

    // Holds a reference to the document (released with the connection).
    void UseSettingsDoc(CSettingsFile* doc);
    CSettingsFile* GetSettingsDoc() const { return fSettingsDoc; }
    // Resources received from the server that could not be stored in the
    // settings document (made on first use).
    CMemRez* GetMemRez();
    // The settings document becomes the current resource file and the
    // resources in memory the current memory resources.
    void MakeSettingsFileCurrent();
    // Plays a sound resource with this connection's resources current, then
    // restores the resource files that were current.
    void PlaySound(int16_t id);
    // The size of a resource found with this connection's resources current;
    // -1 when there is none.
    int32_t ResourceSize(TQOSType type, int16_t id);
    // Objects at or below this count mean no window of the connection is open.
    int32_t GetMinimumOpenObjects() const { return fMinOpenObjects; }
    // The connection deletes its objects when it disconnects from now on.
    void DeleteObjectsOnDisconnect() { SetDeleteOnDisconnect(true); }
    // Every window of the connection's objects says that the server is gone.
    void TellObjectsConnectionLost();
    // The link status the connection showed last (0 before any).
    int GetLastZOVState() const { return GetLastStatus() < 0 ? 0 : GetLastStatus(); }
    // The last logoff warning: bytes 0-3 (byte 2 the reason) and the seconds
    // left.
    const uint8_t* GetWarnLogoff() const { return fWarnLogoff; }
    // The command of this connection's item in the open-connections menu
    // (11000 on; 0 while it has none).
    long GetMenuCommand() const { return fMenuCommand; }
    void SetMenuCommand(long command) { fMenuCommand = command; }

    // ---- Server forms and the New menus ----
    // The form map made again from the resource chain (this connection's
    // settings document current), then the menus.
    void RebuildVariableMenus();
    // The New menus' form sections from the map: 1000 and 11100 (server
    // forms), 8000 (stationery); command 193 names the document.
    void UpdateVariableMenus();
    // Creates a new object from the form of a New-menu command: 0, or -1 when
    // no form has the command.
    int NewFormByCmd(long command, bool stationery, int16_t containerID, const int16_t* position,
                     const uint8_t* windowInfo);
    // Request 13 for a new object of the kind from the form; the new object
    // arrives as an unsolicited open. 0 or an error.
    int NewFormByID(int16_t formID, int kind, int16_t value, int16_t containerID, const int16_t* position,
                    const uint8_t* windowInfo);
    const CFormMap& GetFormMap() const { return fFormMap; }

    // ---- The connection's commands ----
    // Runs a command of this connection: 1 handled, 0 not (it goes on to the
    // application). `argument` is the mail address of 352 and the form id of
    // 277 as text.
    long DoCommand(long command, const char* argument = nullptr);
    // Enables the items this connection's commands and privileges allow.
    void UpdateMenus();
    // A new message on this connection, addressed from a "mailto:" text.
    void NewMessageTo(const std::string& mailto, const tMailToOrigin& origin);
    // The typed folder of the command (servers of 5350 on): 0 or an error.
    int OpenTypedItembyCmd(long command);
    // Asks (message box 1114) before a server control of the administration
    // menu goes out as request 53; 0 or an error.
    int DoAdminControl(long command);
    int SendServerControl(int16_t code);
    // Opens the online help of the command (a form's own page for 278 with a
    // form id, else the administrators' or the users' contents) on this
    // connection, in the window "Help Main"; true when the URL went.
    bool DoOnlineHelp(long command, int32_t formID);
    // Asks for a line (string box 1152, at most 100 characters) and sends it
    // to every user of the server (request 39) in the server's charset; 0 when
    // nothing was sent or it went, else the error of sending.
    int Broadcast();
    // A new chat of the extension of the command (4063 when none has it).
    int NewChatByCmd(long command);
    // Tells the session object the codes of the installed chat extensions.
    int SendChatPluginCodesToServer();
    // The login reply's privilege word.
    bool IsAdministrator() const;
    // The administration menu is on the bar while an administrator is logged in.
    void UpdateAdminMenu();
    // The connection whose menus were built last (none after it goes).
    static CQVClientConnObj* LastUpdatedConnection();

private:
    uint8_t fWarnLogoff[6] = {};
    CGlobalPrefs* fServerPrefs = nullptr;
    int32_t fWaitPrefs = 0;
    std::string fFullUserName;
    CSettingsFile* fSettingsDoc = nullptr;
    int32_t fMinOpenObjects = 1;
    int32_t fMinDecremented = 0;
    int32_t fURLKind = 0;
    std::string fURL;
    long fMenuCommand = 0;
    CFormMap fFormMap;
    std::unique_ptr<CMemRez> fMemRez;
    int32_t fPrefsPage = 127;
    int32_t fEditPrefs = 0;
    int32_t fTimeZoneDisp = 0;
    CConnPrefsServObj* fPrefsEditor = nullptr;
    CXfersFinishDlg* fXfersDialog = nullptr;
    int32_t fQuitAfter = 0;
    int32_t fEnding = 0;
    // Ends the connection at once: disconnected, marked for deletion, the
    // program told to quit when that was asked.
    void EndNow();
    // Starts the first queued icon fetch.
    void StartNextIcon();
    std::vector<int16_t> fIconIDs;
    std::deque<CQVPictAndIconRetriever*> fIconQueue;
};

// Packs one path component as a field of an open-by-path record: "#n" field
// 40 (32-bit), "~name" field 1008, else field 1003 with the name; an escaped
// slash inside it travels as "/". The bytes written, or -1 when the field
// does not fit in `room`.
int PackURLComponent(uint8_t* out, const std::string& component, int room);

// Deletes the files of the temporary folder that were downloaded for viewing
// (read-only ones); partial downloads stay for a resume.
void DeleteViewedTempFiles();

// Fills the hooks of the server objects, open requests and view directors
// with this connection's operations.
void RegisterClientConnHooks();
