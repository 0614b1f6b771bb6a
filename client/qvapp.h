// The client's application object: it drives every server connection from the
// idle loop, shows errors recorded during link work from its slow idle, owns
// the current settings document and the login values, starts and ends logins,
// and ends the program in order (every connection logged off first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/secretmemory.h"
#include "client/mailshim.h"
#include "framework/windows/toolbar.h"

class CFile;
class CLocalPrefsListener;
class CLogin;
class CLogoffNotice;
class CSettingsFile;
class CQVClientConnObj;
class CQVConnObject;
union tReplyData;

// Application commands.
enum : long {
    kCmdAppQuit = 1,
    kCmdOpenSelected = 3,
    kCmdDesktop = 196,
    kCmdListConnections = 191,
    kCmdCloseLogin = 281,
    kCmdWarnLogoff = 283,
    kCmdPeriodic = 337,
    kCmdChooseSettings = 325,
    kCmdChooseSettings2 = 326,
    kCmdConnectOffline = 327,
    kCmdConnect = 330,
    kCmdConnectToHome = 342,
    kCmdDisconnectAll = 345,
    kCmdNewMailTo = 352,
    kCmdNewMessage = 2,
    kCmdNewMessage2 = 168,
    kCmdDisconnectConn = 370,
    kCmdBringForward = 371,
    kCmdServiceSetup = 193,
    kCmdRefreshConnectMenu = 267,
    kCmdFormLook = 450,
    // Menu anchors: the items given in the menu description are renumbered to
    // the first command of the range their items are listed under.
    kCmdNewItemsAnchor = 472,
    kCmdConnectionsAnchor = 473,
    kCmdFormsAnchor = 474,
    kCmdFirstConnectionFile = 7000,
    kCmdLastConnectionFile = 7099,
    kCmdFirstExtensionItem = 10000,
    kCmdFirstConnection = 11000,
    kCmdLastConnection = 11999,
    kCmdFirstServerForm = 11100,
    // The toolbar of administration commands, hidden from users without the
    // administrator privilege.
    kCmdAdminToolbar = 11099,
};

// Kinds of data dropped on or handed to the application.
inline constexpr long kDropSettingsFile = 1;
inline constexpr long kDropURLText = 15;

inline constexpr int kErrSettingsMissing = 4105;  // "File not found"
inline constexpr int kErrCanceled = 4109;         // "Canceled"
inline constexpr int kErrNoFileObject = 4108;     // "Not enough memory to operate on file"
inline constexpr long kLoginOfferTicks = 60;      // the home document's login after start-up
inline constexpr char kHomeSettingsName[] = "home.qv";
inline constexpr char kOfflineServerProgram[] = "orvik";
// The program's scratch folder below the private temporary folder, emptied at
// start-up.
inline constexpr char kClientTempFolder[] = "qvctemp";
// The folder of connection files, below the program's folder and the home folder.
inline constexpr char kConnectionFilesFolder[] = "ZOV";
// Privilege bit of the login reply's privilege word: the user administers the server.
inline constexpr uint32_t kPrivilegeAdministrator = 0x80;

// CQVApp::Connect: the user did not let the settings document connect.
inline constexpr int kConnectNotAllowed = -2;

class CQVApp : public ToolBarApp {
public:
    CQVApp();
    ~CQVApp() override;

    // Starts the framework and the application; `commandLine` may name a
    // settings document. 0 or the error that stops the program.
    int IQVApp(const char* commandLine);

    long Idle() override;
    long SlowIdle() override;
    bool IdleWorkPending() override;
    long DoCommand(long cmd) override;
    // The user's download folder (preference 10102): a file bound to it, kept
    // by the application (none when it cannot be had); a file saved through
    // it makes its folder the one offered next.
    CFile* GetDownloadFileRef() override;
    void SetDownloadFileRef(CFile* file) override;
    void UpdateMenus() override;
    long DropData(long type, void* data, long length, long, int) override;
    // The toolbar templates to hide: a count and that many ids (owned by the
    // caller), or none when a connection has the administrator privilege.
    // A command of the connection whose menus are shown (its New menus'
    // forms, its password change); true when handled.
    bool DoConnectionCommand(long cmd);
    CLocalPrefsListener* GetLocalPrefsListener() const { return fLocalPrefsListener; }
    // Enables the commands DoConnectionCommand runs.
    void EnableConnectionCommands();
    int32_t* GetTBExclusions() override;

    // ---- Menus of connection files and open connections ----
    // Lists the connection files (".zov") as items 7000 on; false when no
    // folder of them could be listed.
    bool CreateZOVSubMenu();
    // Numbers the logged-in connections from 11000 and labels each with its
    // server; `append` relabels the items in place instead of rebuilding them.
    void ModifyConnectMenu(bool append);
    // Re-anchors the New and connection menus and rebuilds their lists.
    void ModifyNewMenu();
    // The connection files listed, in menu order (7000 on).
    const std::vector<std::string>& ConnectionFiles() const { return fConnectionFiles; }

    // ---- Logins ----
    // Answers 0, an error to report, or kConnectNotAllowed (the user did not
    // let the settings document connect; nothing to report).
    int Connect(const char* url, bool guest, bool automatic = false);
    // Ends the connection: 1 done (it is marked for deletion); 0 when its
    // running transfers made it ask the user first (it ends later, and the
    // program quits then when `quitAfterwards`).
    int Disconnect(CQVClientConnObj* conn, int quitAfterwards, int quick);
    // The program was told to stop (a signal): it quits without asking,
    // stopping running transfers and not waiting long for the server.
    void StopNow();
    // Shows the error recorded for later display (only logged once a signal
    // stops the program).
    void ShowRecordedError();
    void ConnectingState(CQVClientConnObj* conn, int state, int status, int retriesLeft, int seconds,
                         const char* text);
    void HandleConnectError(CQVClientConnObj* conn, int32_t error);
    void DoHandleLogin(CQVClientConnObj* conn, int result);
    void DoHandleLogoff(CQVClientConnObj* conn, tReplyData* reply);
    void ConnectToHome();
    // A new message to the mail text (the part after "mailto:"): on the newest
    // logged-in connection, else on the home server once it is logged in.
    // Only a text from the mail library may attach files (client/mailshim.h).
    // 1 when the message was made, 0 when it waits for the home server's
    // login, -1 when it could not be made.
    int CreateNewMessageOnHomeServer(const std::string& mailto, bool fromMailShim = false);
    // A mail text the mail library requested (or withdraws): 0 its message
    // exists, kURLKeptWaiting it waits, -1 refused.
    long MailShimRequest(const std::string& mailto, bool withdraw);
    // Queues a mail text for command 352.
    void PostMailTo(const std::string& mailto, bool fromMailShim = false);
    // A login found a connection to the same server and user already logged
    // in: it is used instead, and the new one leaves without a logoff notice.
    void ReusingConnection(CQVClientConnObj* conn);
    // A connection that already serves the server, guest state and user takes
    // the path (or opens its desktop): 0; -1 when none does.
    int UseACurrentConnectionForURL(const std::string& path, int32_t kind, int32_t serverNumber,
                                    const std::string& server, bool guest, const char* targetName = nullptr,
                                    CQVClientConnObj* first = nullptr);
    // Runs a "zov://" URL: on a connection that already serves its server and
    // user (`conn` tried first, only when `tryCurrent`), else through the
    // settings document it names (made for a server first seen) and a login.
    // `nameOut` (at most `nameMax`) gives a document name to use and receives
    // the one used. 0, -1 for a text that is no server URL, or an error.
    int ExecuteURL(const char* url, int32_t kind, bool tryCurrent, char* nameOut, int32_t nameMax,
                   const char* targetName, CQVClientConnObj* conn);
    // Whether the connection would serve a login to that server as that user.
    static bool UseConnection(CQVClientConnObj* conn, const std::string& path, int32_t serverNumber,
                              const std::string& server, bool guest, ConstStringPtr userID);
    // A logoff warning arrived on the connection: it is shown from command 283.
    void DoWarnLogoff(CQVClientConnObj* conn);
    // Command 283: the connection's objects flush their data and the warning
    // is shown in the message dialog.
    void ShowLogoffWarning(CQVClientConnObj* conn);
    bool KillAllConnections();
    // The site name of the connection's login reply, in the system charset.
    static std::string TranslateSiteName(const CQVClientConnObj* conn);
    // Told by a connection as it is deleted.
    void ConnectionGone(CQVClientConnObj* conn);
    // A connection left without any object (its only open failed) is
    // disconnected at once, without a logoff notice.
    void CheckOnlyObject(CQVClientConnObj* conn);
    // A server object of the connection is going: when no window of it is
    // left, the connection is disconnected (command 370).
    void CheckLastObject(CQVClientConnObj* conn);

    // ---- The login window ----
    CLogin* GetLogin() const { return fLogin; }
    // Told by the login window as it goes.
    void LoginWindowGone(CLogin* login);
    // Told by the logoff notice as it goes.
    void LogoffNoticeGone(CLogoffNotice* notice);
    CLogoffNotice* GetLogoffNotice() const { return fLogoffNotice; }
    // Shows the status in the login window when it is open.
    void ShowLoginStatus(int status, const char* text);
    bool IsOffline() const { return fOffline != 0; }
    void SetOffline(bool on) { fOffline = on ? 1 : 0; }
    bool HaveOfflineServer() const { return fHaveORV != 0; }

    // ---- Settings documents ----
    int LoadSettings();
    int ReLoadSettings();
    int OpenSettingsFile(CFile* file, bool showLogin);
    int OpenSettings(bool isNew, const char* name, bool quiet, const char* server, bool showLogin);
    void CloseSettings();
    bool CanSettingsClose();
    // Shows a file error (nothing for 0 or Canceled); `name` names the file
    // in the message.
    static void CheckFileResult(int error, const std::string& name = std::string());
    void SetUserInfo(ConstStringPtr userID, ConstStringPtr password, ConstStringPtr digest, const char* ticket);
    void GetUserInfo(StringPtr userID, StringPtr password, StringPtr digest) const;

    CSettingsFile* GetSettings() const { return fSettings; }
    const std::string& GetSettingsText() const { return fSettingsText; }
    int32_t NumLoggedIn() const { return fNumLoggedIn; }
    CQVClientConnObj* Connecting() const { return fConnecting; }
    bool ConnectPending() const { return fConnectPending != 0; }

    // No window, login or connection is left (after the login was offered).
    bool NothingOpen() const;

private:
    CSettingsFile* ReuseSettingsFile(CFile* file);
    // The document named on the command line (or the home document) could
    // not be read: the file and the reason go to standard error and, unless
    // one was shown already, from the slow idle to a box.
    void StartDocumentFailed(const std::string& name, int error, bool box = true);
    // Ends the program once nothing has been open for a while.
    void CheckNothingOpen();
    void ReleaseSettings();
    void Login(bool offline);
    // Starts the offline server beside the program: 0, 4105 when it is not
    // there, else the start's failure.
    int LaunchORV();
    // Tells the user that offline login needs the offline server, naming the
    // program it looks for.
    void ReportNoOfflineServer(int error);
    void OpenLoginWindow();
    void AnchorMenus();
    void BringConnectionForward(long command);

    CLogin* fLogin = nullptr;
    CLogoffNotice* fLogoffNotice = nullptr;
    CSettingsFile* fSettings = nullptr;
    std::string fSettingsText;
    int32_t fRetries = 0;
    int32_t fRetryDelay = 0;
    int32_t fOffline = 0;
    int32_t fHaveORV = 0;
    int32_t fLaunchedORV = 0;  // this program started the offline server
    int32_t fORVTried = 0;     // starting it was tried for this login
    CQVClientConnObj* fConnecting = nullptr;
    CQVClientConnObj* fLoggingOff = nullptr;
    int32_t fNumLoggedIn = 0;
    int32_t fConnectPending = 0;
    int32_t fResetOffline = 1;
    int32_t fInCheckLastObject = 0;
    int32_t fInDropData = 0;
    int32_t fStartFailed = 0;
    int32_t fStopping = 0;
    int32_t fQuietPasses = 0;
    std::string fStartURL;
    long fLastSanity = 0;
    unsigned char fUserID[16] = {};
    // Secrets: on pages left out of core dumps, wiped when the program ends.
    unsigned char (&fPassword)[13] = QvSecretArray<13>();
    unsigned char (&fDigest)[35] = QvSecretArray<35>();
    std::string fTicket;
    // A mail text waiting for the home server's login.
    tPendingMailTo fMailToName;
    bool fHaveMailToName = false;
    // Mail texts waiting for their command 352.
    std::vector<tPendingMailTo> fPostedMailTo;
    // The mail library's texts and what became of them.
    CMailShimHandOvers fMailShim;
    std::vector<std::string> fConnectionFiles;
    CLocalPrefsListener* fLocalPrefsListener = nullptr;
    std::string fNoConnectionFilesLabel;
    std::string fNoConnectionsLabel;
};

extern CQVApp* gQVApp;
// The document chosen last (a disk file object; its name is empty when none).
extern CFile* gpSettingsFile;
extern long gStartUpTicks;
extern int gShowedLogin;
extern int gQuitting;

// The logoff warning's message for its reason (0 inactivity, 1 daily limit,
// 2 plain, 3 server shut-down): item reason + 1 of list 140 with ^1 the site,
// ^2 the time left as a period, ^3 the user ID. Empty for another reason.
std::string LogoffWarningText(int reason, const std::string& site, int seconds, const std::string& user);

// The site name of a 78-byte login reply (length-prefixed at offset 46, in
// the server charset at offset 32) in `systemCharset`; at most the 31 bytes
// the record holds are read whatever the length byte says.
std::string SiteNameOfLoginReply(const uint8_t* reply, uint16_t systemCharset);

// The document name a command line gives: up to the second double quote, the
// quotes removed, at most 255 characters.
std::string ParseCmdLine(const char* text);

// Makes sure a folder exists: kind 2 below the home folder, kind 3 below the
// private temporary folder, where a folder that is already there is emptied.
enum : int { kFolderInHome = 2, kFolderInTemp = 3 };
void CheckFolderExists(int kind, const char* name);
