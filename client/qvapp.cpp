#include "client/qvapp.h"

#include <unistd.h>

#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "client/about.h"
#include "client/autologincheck.h"
#include "client/applmain.h"
#include "client/clientconn.h"
#include "client/conn_codes.h"
#include "client/connsetup.h"
#include "client/localprefs.h"
#include "client/errdialog.h"
#include "client/hostorder.h"
#include "client/imagehooks.h"
#include "client/login.h"
#include "client/logoffnotice.h"
#include "client/lowmemory.h"
#include "client/objprio.h"
#include "client/registries.h"
#include "client/resourcemerge.h"
#include "client/sessiondata.h"
#include "client/sessionstatus.h"
#include "client/settingsfile.h"
#include "foundation/arrays.h"
#include "foundation/dialogs.h"
#include "foundation/errors.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/formatting.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/urlcheck.h"
#include "framework/windows/app.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/splash.h"
#include "framework/windows/wind.h"
#include "link/kwparams.h"
#include "link/zoverrors.h"
#include "platform/display_driver.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "platform/shellopen.h"
#include "platform/textconv.h"
#include "platform/winuser.h"
#include "tqfile/cfile.h"

CQVApp* gQVApp = nullptr;
CFile* gpSettingsFile = nullptr;
long gStartUpTicks = 0;
int gShowedLogin = 0;
int gQuitting = 0;

namespace {

constexpr int16_t kClientVersion = 7008;
constexpr int16_t kClientCharset = 1252;
constexpr uint16_t kLoginBits = 3 | 0x20 | 0x80;
constexpr uint16_t kGuestBit = 0x2000;
constexpr int kErrLoginStands = 1003;
constexpr int kLoginReplyStandsOffset = 18;
constexpr int kLoginReplyServerNumberOffset = 42;
constexpr int kLoginReplySiteOffset = 46;
constexpr int16_t kRedialList = 220;
constexpr int16_t kRedialCountdown = 1;
constexpr int kStatusServerBusy = 24;
constexpr int kStatusStartingOffline = 34;
constexpr int16_t kOfflineRedials = 25;
constexpr int16_t kOfflineRedialDelay = 2;
constexpr int32_t kOfflineServerNumber = 3;
constexpr int16_t kControlPoliteShutdown = 2;
constexpr int kErrOfflineNotInstalled = 4077;  // "Tessaly is not installed properly."
constexpr int kErrCannotStartOffline = 4078;   // "Could not start Tessaly."
constexpr unsigned long kSanityTicks = 300;
// A stopped program waits this long (one second) for each logoff reply.
constexpr uint32_t kStopLogoffWaitTicks = 60;
// The services of the subsystems get idle time when more ticks than this passed.
constexpr unsigned long kServiceIdleTicks = 2;
// The link ended while connecting: the login window says "Not connected".
constexpr int kStatusLinkLost = 1044;

// The native form of a document named on the command line: a Windows path
// stays as it is; a native one is taken relative to the working folder.
std::string CommandLinePath(const std::string& name) {
    if (name.size() > 1 && (name[1] == ':' || name[0] == '\\')) return name;
    std::string native = QvToUtf8(name);
    if (native.empty() || native[0] != '/') {
        char cwd[4096];
        if (!getcwd(cwd, sizeof cwd)) return name;
        native = std::string(cwd) + "/" + native;
    }
    std::string win;
    return QvPathFromNative(native, win) ? win : name;
}

}  // namespace

std::string ParseCmdLine(const char* text) {
    std::string out;
    int quotes = 0;
    for (const char* p = text ? text : ""; *p && quotes < 2 && out.size() < 255; ++p) {
        if (*p == '"') {
            ++quotes;
            continue;
        }
        out += *p;
    }
    while (!out.empty() && (out.back() == ' ' || out.back() == '\t')) out.pop_back();
    return out;
}

CQVApp::CQVApp() { mSDI = 1; }

CQVApp::~CQVApp() {
    RemoveLowMemoryHandler();
    delete fLocalPrefsListener;
    fLocalPrefsListener = nullptr;
    while (CQVConnObject* conn = CQVConnObject::First()) conn->DeleteMe(nullptr);
    ClientRegistries().appServices.ForEach([](int, const tAppService* s) {
        if (s->end) s->end();
    });
    // The application's own windows go with it.
    if (CLogin* login = fLogin) {
        fLogin = nullptr;
        login->Dispose();
    }
    if (CSessionStatus* status = CSessionStatus::Get()) status->Dispose();
    if (CLogoffNotice* notice = fLogoffNotice) {
        fLogoffNotice = nullptr;
        notice->Dispose();
    }
    if (CErrDialog::gErrDialog) CErrDialog::gErrDialog->Dispose();
    CloseSettings();
    explicit_bzero(fPassword, sizeof fPassword);
    explicit_bzero(fDigest, sizeof fDigest);
    if (gpSettingsFile) gpSettingsFile->Dispose();
    gpSettingsFile = nullptr;
    QvSecretFree(fPassword, sizeof fPassword);
    QvSecretFree(fDigest, sizeof fDigest);
    if (gQVApp == this) gQVApp = nullptr;
    CQVConnObject::SetPriorityHook(nullptr);
    CQVConnObject::SetRestHook(nullptr);
    gSystemPriority = 0;
}

int CQVApp::IQVApp(const char* commandLine) {
    if (int e = ITBApp()) return e;
    // A failed allocation puts the client into its low-memory state: objects
    // stop taking data (4084) until memory is there again.
    InstallLowMemoryHandler();
    // While replies arrive or uploads run, the main loop polls instead of
    // sleeping for the next passes.
    CQVConnObject::SetPriorityHook([] { gSystemPriority = gMaxSystemPriority; });
    // An upload whose line is full lets the loop sleep until the line wakes it.
    CQVConnObject::SetRestHook([] { gSystemPriority = 0; });
    gStartUpTicks = TQTickCount();
    AnchorMenus();
    gpSettingsFile = NewDiskFile();
    if (!gpSettingsFile) return kErrNoFileObject;
    std::string name = ParseCmdLine(commandLine);
    if (!name.empty()) {
        TQprintf("CmdLine: '%s'\n", TQEscapeForLog(name).c_str());
        if (TQURLScheme(name).size() > 1) {
            // A URL the desktop started the program with runs once the loop does.
            fStartURL = name;
        } else if (gpSettingsFile->IByPath(CommandLinePath(name).c_str()) == 0 && gpSettingsFile->Exists() &&
                   !gpSettingsFile->IsDirectory()) {
            if (int e = LoadSettings()) {
                StartDocumentFailed(name, e);
            } else {
                PostCommand(kCmdConnect, 0);
            }
        } else {
            StartDocumentFailed(name, kErrSettingsMissing);
        }
        gShowedLogin = 1;
    }
    CreateZOVSubMenu();
    CheckFolderExists(kFolderInHome, kDownloadFolder);
    CheckFolderExists(kFolderInHome, kSettingsFolder);
    CheckFolderExists(kFolderInTemp, kClientTempFolder);
    // The offline server is looked up in the program's own folder only.
    fHaveORV = access((QvProgramFolder() + "/" + kOfflineServerProgram).c_str(), X_OK) == 0;
    if (!fHaveORV)
        TQprintf("No offline server (%s/%s): Connect Offline is not available\n", QvProgramFolder().c_str(),
                 kOfflineServerProgram);
    // The services of the subsystems above (the extension host) start now
    // that the menus they add to exist.
    ClientRegistries().appServices.ForEach([](int, const tAppService* s) {
        if (s->start) s->start();
    });
    // After the extension host: the form background image comes from its
    // picture cache.
    if (!fLocalPrefsListener && TQGetLocalPrefs()) fLocalPrefsListener = new CLocalPrefsListener(TQGetLocalPrefs());
    return 0;
}

long CQVApp::Idle() {
    CQVConnObject::Idle(3);
    static unsigned long lastServiceIdle = 0;
    if (((static_cast<unsigned long>(TQTickCount()) - lastServiceIdle) & kTQTickMask) > kServiceIdleTicks) {
        lastServiceIdle = static_cast<unsigned long>(TQTickCount());
        ClientRegistries().appServices.ForEach([](int, const tAppService* s) {
            if (s->idle) s->idle();
        });
    }
    ToolBarApp::Idle();
    return 0;
}

// Work the idle passes carry out at their quick pace though no message comes:
// the login offered after start-up, the splash window's end, a quit or logoff
// under way, an error to show, and connections being set up (their steps wait
// on time and on sockets becoming writable), uploading or going away.
bool CQVApp::IdleWorkPending() {
    if (ToolBarApp::IdleWorkPending()) return true;
    if (!gShowedLogin || gQuitting || fLoggingOff || GlobErrReported || gpSplash) return true;
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next()) {
        switch (c->GetSessionState()) {
            case kStateConnecting:
            case kStateWaitChallenge:
            case kStateLoginSent:
            case kStateRedialWait:
                return true;
            default:
                break;
        }
        if (c->GetTransferCount() > 0 || c->IsMarkedForDeletion()) return true;
    }
    return false;
}

long CQVApp::SlowIdle() {
    RecoverFromLowMemory();
    const unsigned long since = (static_cast<unsigned long>(TQTickCount()) - gStartUpTicks) & kTQTickMask;
    if (!gShowedLogin && since > static_cast<unsigned long>(kLoginOfferTicks)) {
        gShowedLogin = 1;
        ConnectToHome();
    }
    if (!fStartURL.empty()) {
        std::string url = std::move(fStartURL);
        fStartURL.clear();
        DropData(kDropURLText, url.data(), static_cast<long>(url.size()), 0, 0);
    }
    if (gQuitting && !CQVConnObject::First()) DoCommand(kCmdAppQuit);
    if (fLoggingOff) DoHandleLogoff(fLoggingOff, nullptr);
    ShowRecordedError();
    // A connection that waits for its transfers ends once the last is done.
    for (CQVConnObject* c = CQVConnObject::First(); c;) {
        CQVConnObject* next = c->Next();
        if (auto* client = dynamic_cast<CQVClientConnObj*>(c); client && client->GetXfersDialog())
            client->TransferFinished();
        c = next;
    }
    CheckNothingOpen();
    const unsigned long sinceSanity = (static_cast<unsigned long>(TQTickCount()) - fLastSanity) & kTQTickMask;
    if (sinceSanity > kSanityTicks) {
        fLastSanity = TQTickCount();
        CSessionStatus::gSanity();
    }
    if (gGrunt && gGrunt != this) gGrunt->DoCommand(kCmdPeriodic);
    return ToolBarApp::SlowIdle();
}

void CQVApp::ShowRecordedError() {
    if (!GlobErrReported) return;
    GlobErrReported = 0;
    // A program stopped by a signal asks nothing and holds its end for no
    // box: the error goes to the log only.
    if (fStopping)
        TQprintf("Not shown while stopping: error %d (message %d)\n", GlobErrCode, GlobMsgCode);
    else
        SuperErrorDialog(GlobMsgCode, GlobErrCode, GlobErrStr);
}

long CQVApp::DoCommand(long cmd) {
    if (gpSplash && cmd != 109 && cmd != kCmdPeriodic && cmd != 650 && cmd != 655) gpSplash->Dispose();
    switch (cmd) {
        case kCmdAppQuit:
            gQuitting = 1;
            if (!KillAllConnections()) {
                gQuitting = 0;
                return 1;
            }
            if (CQVConnObject::First()) return 1;  // the slow idle asks again
            gQuitting = 0;
            // An error recorded on the way out (the partial file of a download
            // the quit stopped) is shown before the program ends, unless a
            // signal stops it.
            ShowRecordedError();
            return ToolBarApp::DoCommand(cmd);
        case kCmdOpenSelected:
        case kCmdChooseSettings:
        case kCmdChooseSettings2:
            OpenSettings(false, nullptr, false, nullptr, true);
            return 1;
        case kCmdCloseLogin:
            if (fLogin) fLogin->Close();
            return 1;
        case kCmdWarnLogoff: {
            auto* conn = reinterpret_cast<CQVConnObject*>(gCmdArg);
            if (CQVConnObject::IsValidConObj(conn))
                if (auto* c = dynamic_cast<CQVClientConnObj*>(conn)) ShowLogoffWarning(c);
            return 1;
        }
        case kCmdListConnections:
            CSessionStatus::GlobCmd();
            return 1;
        case kCmdAbout:
            CAbout::GlobCmd();
            return 1;
        case kCmdConnect:
            Login(false);
            return 1;
        case kCmdConnectOffline:
            // Reached without the offline server (a document left in offline
            // mode, a key): the user is told, never left without an answer.
            if (fHaveORV)
                Login(true);
            else
                ReportNoOfflineServer(kErrSettingsMissing);
            return 1;
        case kCmdBringForward:
            if (GetMainFrame()) SetForegroundWindow(GetMainFrame()->GetWindHnd());
            Login(false);
            return 1;
        case kCmdDesktop:
            // The newest connection opens its desktop (brought forward when
            // it is open); without a logged-in one, the home server's login.
            if (auto* conn = dynamic_cast<CQVClientConnObj*>(CQVConnObject::First());
                conn && conn->GetSessionState() == kStateLoggedIn)
                conn->OpenByObjType(0);
            else
                ConnectToHome();
            return 1;
        case kCmdConnectToHome:
            ConnectToHome();
            return 1;
        case kCmdNewMessage:
        case kCmdNewMessage2:
            CreateNewMessageOnHomeServer(std::string());
            return 1;
        case kCmdNewMailTo:
            if (!fPostedMailTo.empty()) {
                const tPendingMailTo text = fPostedMailTo.front();
                fPostedMailTo.erase(fPostedMailTo.begin());
                const int made = CreateNewMessageOnHomeServer(text.text, text.fromMailShim);
                if (text.fromMailShim && made != 0) fMailShim.Settle(text.text, made > 0);
            }
            return 1;
        case kCmdDisconnectAll:
            CQVConnObject::DeleteAll();
            return 1;
        case kCmdDisconnectConn: {
            auto* conn = reinterpret_cast<CQVConnObject*>(gCmdArg);
            if (CQVConnObject::IsValidConObj(conn))
                if (auto* c = dynamic_cast<CQVClientConnObj*>(conn)) Disconnect(c, 0, 0);
            return 1;
        }
        case kCmdServiceSetup:
            CCommSetup::GlobCmd(fSettings);
            if (gCmdArg == kCmdConnectToHome && CCommSetup::Current()) {
                // A home made just now: the server is what is missing.
                constexpr int16_t kFieldServer = 1101;
                constexpr int kErrCompleteSetup = 4085;
                if (CForm* form = CCommSetup::Current()->GetForm()) form->SelectField(kFieldServer);
                const unsigned char empty[1] = {0};
                ReportError(kErrCompleteSetup, empty);
                // Without a display nobody can fill the form in: it takes its
                // Cancel path, and with nothing else open the program ends.
                if (!QvDisplay().showsWindows && CCommSetup::Current()) {
                    std::fprintf(stderr, "display: nobody to fill in the Service Setup form; it takes its Cancel path\n");
                    CCommSetup::Current()->DoCommand(kCmdDialogCancel);
                }
            }
            return 1;
        case kCmdReloadSettings:
            ReLoadSettings();
            return 1;
        case kCmdRebuildBackgrounds:
            RebuildSharedImages();
            return 1;
        case kCmdFormLook:
            ToggleFormLook();
            return 1;
        case kCmdRefreshConnectMenu:
            ModifyConnectMenu(true);
            if (gMenuBar) {
                for (long c : {168L, long{kCmdConnect}, 149L, 134L, 10L, long{kCmdAppQuit}}) gMenuBar->EnableCmd(c);
                if (fHaveORV) gMenuBar->EnableCmd(kCmdConnectOffline);
            }
            return 1;
        default:
            // The server forms' commands lie inside the connections' range.
            if (DoConnectionCommand(cmd)) return 1;
            if (cmd >= kCmdFirstConnection && cmd <= kCmdLastConnection) {
                BringConnectionForward(cmd);
                return 1;
            }
            if (cmd >= kCmdFirstConnectionFile && cmd <= kCmdLastConnectionFile) {
                // The item names a file listed when the menu was built.
                const auto index = static_cast<size_t>(cmd - kCmdFirstConnectionFile);
                if (index < fConnectionFiles.size()) CCommSetup::EditZOVFile(fConnectionFiles[index]);
                return 1;
            }
            return ToolBarApp::DoCommand(cmd);
    }
}

void CQVApp::UpdateMenus() {
    if (gMenuBar) {
        for (long cmd : {kCmdAbout, 168L, 2L, long{kCmdConnect}, 191L, long{kCmdDesktop}, long{kCmdChooseSettings}, long{kCmdAppQuit}})
            gMenuBar->EnableCmd(cmd);
        // Without the offline server, offline mode shows as Connect Offline
        // checked beside Connect.
        if (fHaveORV)
            gMenuBar->EnableCmd(kCmdConnectOffline);
        else if (fOffline)
            gMenuBar->CheckCmd(kCmdConnectOffline);
        // Service set-up works on the open settings document.
        if (fSettings) gMenuBar->EnableCmd(kCmdServiceSetup);
        for (size_t i = 0; i < fConnectionFiles.size(); ++i)
            gMenuBar->EnableCmd(static_cast<int32_t>(kCmdFirstConnectionFile + static_cast<long>(i)));
        if (fNumLoggedIn > 0)
            for (long c = kCmdFirstConnection; c <= kCmdLastConnection; ++c)
                if (!gMenuBar->EnableCmd(static_cast<int32_t>(c))) break;
        EnableConnectionCommands();
    }
    ToolBarApp::UpdateMenus();
}

// ---------------------------------------------------------------------------
// Logins

void CQVApp::Login(bool offline) {
    fOffline = offline ? 1 : 0;
    explicit_bzero(fUserID, sizeof fUserID);
    explicit_bzero(fPassword, sizeof fPassword);
    if (fLogin) {
        fLogin->Select();
        fLogin->SyncTitleToConnectType();
        return;
    }
    if (!fSettingsText.empty()) {
        OpenLoginWindow();
        return;
    }
    char name[64] = "";
    gpSettingsFile->GetFileName(name);
    if (!name[0] || LoadSettings() != 0) {
        if (fOffline) fResetOffline = 0;
        PostCommand(kCmdChooseSettings, 0);
    } else {
        PostCommand(fOffline ? kCmdConnectOffline : kCmdConnect, 0);
    }
}

void CQVApp::OpenLoginWindow() {
    auto* login = new CLogin;
    if (!login) return;
    fLogin = login;
    if (int e = login->ILogin()) {
        fLogin = nullptr;
        login->Dispose();
        const unsigned char empty[1] = {0};
        ReportError(e, empty);
    }
}

void CQVApp::LoginWindowGone(CLogin* login) {
    if (fLogin == login) fLogin = nullptr;
}

void CQVApp::LogoffNoticeGone(CLogoffNotice* notice) {
    if (fLogoffNotice == notice) fLogoffNotice = nullptr;
}

void CQVApp::ShowLoginStatus(int status, const char* text) {
    if (fLogin) fLogin->SetZOVState(status, text);
}

int CQVApp::Connect(const char* url, bool guest, bool automatic) {
    if (fSettingsText.empty() && !fSettings) {
        PostCommand(kCmdOpenSelected, 0);
        return kErrNoSettingsOpen;
    }
    if (fSettingsText.empty()) ReLoadSettings();
    auto* conn = new (std::nothrow) CQVClientConnObj;
    if (!conn) return kTQErrOutOfMemory;
    if (fLogin) fLogin->ShowHideItems(true);
    int e = conn->IQVConnObject(kClientVersion, kClientCharset, guest ? kLoginBits | kGuestBit : kLoginBits,
                                [] { usleep(1000); }, nullptr);
    if (!e) {
        unsigned char via[128];
        ZOVGetKWParm("CONNVIA", fSettingsText.c_str(), via, 127);
        char name[128];
        PtoCstrncpy(name, via, 127);
        // Connection files come from the folder "ZOV" in the home folder.
        CFile* home = NewDiskFile();
        if (!home) e = kTQErrOutOfMemory;
        if (!e) e = SpecifyFile(home, nullptr, nullptr);
        if (!e) e = conn->UseZOVFile(name[0] ? name : "TCP-IP.ZOV", home);
        if (home) home->Dispose();
        if (!e) e = conn->UseSettingsText(fSettingsText.c_str());
        if (!e && fSettings) conn->UseSettingsDoc(fSettings);
        // A document from outside the settings folder that would send the
        // link elsewhere than the user's own documents is asked about first.
        if (!e && !fOffline &&
            !DocumentMayConnect(gpSettingsFile, fSettingsText, conn->GetConnType(), conn->GetConnText(), automatic))
            e = kConnectNotAllowed;
    }
    if (!e) {
        conn->SetRetries(static_cast<int16_t>(fRetries), static_cast<int16_t>(fRetryDelay));
        if (!guest) {
            conn->SetUserID(fUserID);
            if (fPassword[0]) {
                unsigned char digest[34] = {};
                MD5User(fUserID, fPassword, digest);
                conn->SetDigest(digest);
                explicit_bzero(digest, sizeof digest);
            } else if (!fDigest[0]) {
                conn->SetDigest(reinterpret_cast<ConstStringPtr>(""));
            } else {
                conn->SetDigest(fDigest);
            }
            conn->SetPassword(fPassword);
            if (!fTicket.empty()) conn->SetTicket(fTicket);
        }
        fConnecting = conn;
        fConnectPending = 1;
        if (fOffline) {
            // The link goes to the local offline server, for the redials
            // too (they may wait for it to start).
            conn->UseOfflineServer();
            fORVTried = 0;
        } else if (url && *url) {
            conn->UseURL(url, 0);
        }
        conn->RebuildVariableMenus();
        e = conn->Connect(false);
        // The offline server was started and is dialled again shortly.
        if (e && fConnecting == conn && conn->GetSessionState() == kStateRedialWait) e = 0;
    }
    if (e) {
        if (fConnecting == conn) fConnecting = nullptr;
        fConnectPending = 0;
        conn->DeleteMe(nullptr);
    }
    return e;
}

int CQVApp::Disconnect(CQVClientConnObj* conn, int quitAfterwards, int quick) {
    fConnectPending = 0;
    int done = 1;
    if (conn->GetSessionState() == kStateLoggedIn) {
        // The offline server this program started is asked to end.
        const int32_t server =
            static_cast<int32_t>(HostGet32(conn->GetLoginReplyPtr()->bytes + kLoginReplyServerNumberOffset));
        if (server == kOfflineServerNumber && fLaunchedORV) {
            conn->SendServerControl(kControlPoliteShutdown);
            fLaunchedORV = 0;
        }
        CWind::WritePlacementTable();
        if (fStopping) {
            // The program is being stopped: nobody is asked, and the link
            // is not waited for long.
            conn->SetLogoffWait(kStopLogoffWaitTicks);
            conn->Disconnect(true);
        } else {
            // Running transfers make it ask first; it ends later.
            done = conn->StartDisconnect(quitAfterwards != 0);
        }
    } else {
        if (fConnecting == conn) fConnecting = nullptr;
        conn->Disconnect(quick != 0);
    }
    if (done) conn->MarkForDeletion();
    ShowLoginStatus(0, "");
    return done;
}

void CQVApp::StopNow() {
    TQprintf("Stopping\n");
    fStopping = 1;
    PostCommand(kCmdAppQuit, 0);
}

void CQVApp::ConnectingState(CQVClientConnObj*, int state, int status, int retriesLeft, int seconds,
                             const char* text) {
    TQprintf("Connection state %d status %d (%d redials left, %d s)\n", state, status, retriesLeft, seconds);
    switch (state) {
        case kStateConnecting:
            ShowLoginStatus(status, text);
            break;
        case kStateRedialWait: {
            std::string line;
            if (!fOffline)
                line = ListText(kRedialList, kRedialCountdown, "", std::to_string(seconds), std::to_string(retriesLeft));
            ShowLoginStatus(fOffline ? kStatusStartingOffline : kStatusServerBusy, line.c_str());
            break;
        }
        case kStateNone:
            fConnectPending = 0;
            if (status == kStatusLinkLost) ShowLoginStatus(0, text);
            break;
        default:
            break;
    }
}

int CQVApp::LaunchORV() {
    const std::string program = QvProgramFolder() + "/" + kOfflineServerProgram;
    int e = 0;
    if (access(program.c_str(), X_OK) != 0) {
        e = kErrSettingsMissing;
    } else {
        // Started with no arguments; it keeps running on its own.
        const int status = QvRunProgram(program, {}, 0);
        if (status != 0 && status != kQvProgramStillRunning) e = kErrCannotStartOffline;
    }
    TQprintf("LaunchORV %d\n", e);
    return e;
}

void CQVApp::ReportNoOfflineServer(int error) {
    const std::string program = QvProgramFolder() + "/" + kOfflineServerProgram;
    TQprintf("Offline server missing or not started: %s\n", program.c_str());
    unsigned char name[256];
    CtoPstrncpy(name, program.c_str(), 255);
    ReportError(error == kErrSettingsMissing ? kErrOfflineNotInstalled : kErrCannotStartOffline, name);
}

void CQVApp::HandleConnectError(CQVClientConnObj* conn, int32_t error) {
    const bool unreachable = error == kErrLinkFailed || error == kZOVErrUnreachable || error == kErrLineBusy ||
                             error == kErrNoAnswer;
    if (fOffline && unreachable && conn == fConnecting && !fORVTried) {
        // The offline server is not running yet: start it and dial again
        // while it comes up.
        fORVTried = 1;
        const int e = LaunchORV();
        if (e) {
            ReportNoOfflineServer(e);
        } else {
            fLaunchedORV = 1;
            conn->SetRetries(kOfflineRedials, kOfflineRedialDelay);
            conn->SetRetryAttemptsLeft(kOfflineRedials);
            ShowLoginStatus(kStatusStartingOffline, "");
            TQprintf("Attempting Retry\n");
            if (conn->RetryConnect()) return;
        }
        error = 0;
    } else if (fOffline && unreachable && conn == fConnecting && fLaunchedORV && conn->RetryConnect()) {
        // The offline server started is not listening yet: its redials go on.
        return;
    }
    const unsigned char empty[1] = {0};
    if (error) ReportError(error, empty);
    if (conn == fConnecting) {
        fConnecting = nullptr;
        conn->MarkForDeletion();
    } else {
        conn->Disconnect(false);
        conn->DeleteObjectsOnDisconnect();
        conn->TellObjectsConnectionLost();
    }
    fConnectPending = 0;
    ShowLoginStatus(0, "");
}

void CQVApp::DoHandleLogin(CQVClientConnObj* conn, int result) {
    fConnectPending = 0;
    fORVTried = 0;
    fConnecting = nullptr;
    fOffline = 0;
    const uint8_t* reply = conn->GetLoginReplyPtr()->bytes;
    const bool stands = reply[kLoginReplyStandsOffset] || reply[kLoginReplyStandsOffset + 1];
    if (result == 0) {
        ++fNumLoggedIn;
        ModifyConnectMenu(false);
        PostCommand(kCmdCloseLogin, 0);
        if (fHaveMailToName) {
            fHaveMailToName = false;
            tMailToMaker make = ClientRegistries().mailTo.Find(0);
            const bool made = make && make(conn, fMailToName.text.c_str(), MailToOriginFor(fMailToName.fromMailShim));
            if (fMailToName.fromMailShim) fMailShim.Settle(fMailToName.text, made);
            fMailToName = {};
        }
        TQprintf("Logged in: %s\n", TQEscapeForLog(conn->GetName()).c_str());
    } else if (result == kErrLoginStands && stands) {
        PostCommand(kCmdCloseLogin, 0);
    } else {
        fLoggingOff = conn;
        const unsigned char empty[1] = {0};
        ReportError(result, empty);
        Disconnect(conn, 0, 1);
    }
}

void CQVApp::DoHandleLogoff(CQVClientConnObj* conn, tReplyData* reply) {
    if (!fLoggingOff) {
        if (fNumLoggedIn > 0) --fNumLoggedIn;
        ModifyConnectMenu(false);
    }
    if (conn == fLoggingOff) {
        fLoggingOff = nullptr;
        return;
    }
    if (gQuitting) return;
    TQprintf("Logged off\n");
    if (!fLogoffNotice) {
        auto* notice = new CLogoffNotice;
        fLogoffNotice = notice;
        if (notice->ILogoffNotice() != 0) {
            fLogoffNotice = nullptr;
            notice->Dispose();
        }
    }
    // A logoff ends what a warning announced.
    DisplayError(0, nullptr);
    if (!fLogoffNotice) return;
    const std::string site = TranslateSiteName(conn);
    unsigned long now = 0;
    TQGetDateTime(&now);
    int32_t values[3] = {0, 0, 0};
    if (reply) {
        constexpr int kOffsets[3] = {2, 10, 6};
        for (int i = 0; i < 3; ++i) values[i] = HostGet32(reply->bytes + kOffsets[i]);
    }
    fLogoffNotice->Fill(site, PtoCString(conn->GetUserID()), static_cast<uint32_t>(now), values);
    fLogoffNotice->Select();
}

bool CQVApp::KillAllConnections() {
    for (;;) {
        CQVConnObject* conn = CQVConnObject::First();
        if (!conn) return true;
        auto* client = dynamic_cast<CQVClientConnObj*>(conn);
        if (client && conn->GetSessionState() == kStateLoggedIn && !Disconnect(client, 1, 0)) return false;
        conn->DeleteMe(nullptr);
    }
}

void CQVApp::ConnectionGone(CQVClientConnObj* conn) {
    ForgetObjPrio(conn);
    if (fConnecting == conn) fConnecting = nullptr;
    if (fLoggingOff == conn) fLoggingOff = nullptr;
}

void CQVApp::CheckOnlyObject(CQVClientConnObj* conn) {
    if (!conn) return;
    // Neither an object already on its way out (the preference object of the
    // login) nor the session object is a window that keeps the connection.
    int32_t staying = 0;
    conn->EnumCQVServObjects([&](CQVServObject* obj) {
        staying += !obj->GetIdleDelete() && obj->GetObjID() != kSessionObjectID;
        return 0;
    });
    if (staying != 0) return;
    CQVClientConnObj* previous = fLoggingOff;
    fLoggingOff = conn;
    Disconnect(conn, 0, 0);
    if (fLoggingOff == conn) fLoggingOff = previous;
}

void CQVApp::StartDocumentFailed(const std::string& name, int error, bool box) {
    char reason[256];
    TQFormatErrStr(1, 0, error, static_cast<const char*>(nullptr), reason);
    const std::string shown = QvToUtf8(name);
    std::fprintf(stderr, "qvclient: %s: %s\n", shown.c_str(), QvToUtf8(reason).c_str());
    fStartFailed = 1;
    if (!box) return;
    unsigned char text[256];
    CtoPstrncpy(text, name.c_str(), 255);
    ReportError(error, text);
}

namespace {

int CountShownWindow(CWind* w, void* data) {
    if (w && w->GetWindHnd() && IsWindowVisible(w->GetWindHnd())) {
        ++*static_cast<int*>(data);
        return 1;
    }
    return 0;
}

}  // namespace

bool CQVApp::NothingOpen() const {
    if (!gShowedLogin || fLogin || fConnectPending || fConnecting || !fStartURL.empty() || GlobErrReported)
        return false;
    // A connection, even one that is only logging off, keeps the program.
    if (CQVConnObject::First()) return false;
    int shown = 0;
    CWind::ForEach(CountShownWindow, &shown);
    return shown == 0;
}

void CQVApp::CheckNothingOpen() {
    // Two slow idles in a row (about a second) with nothing open: a window
    // that is on its way (a posted login) has come by then.
    constexpr int kQuietPasses = 2;
    if (gQuitting || !NothingOpen()) {
        fQuietPasses = 0;
        return;
    }
    if (++fQuietPasses < kQuietPasses) return;
    TQprintf("Nothing open: the program ends\n");
    if (fStartFailed) SetClientExitStatus(1);
    fQuietPasses = 0;
    DoCommand(kCmdAppQuit);
}

void CQVApp::CheckLastObject(CQVClientConnObj* conn) {
    if (fInCheckLastObject || !conn) return;
    // Only a logged-in connection that is not on its way out ends with its
    // last window; a login under way has no window yet.
    if (conn->GetSessionState() != kStateLoggedIn || conn->IsMarkedForDeletion()) return;
    fInCheckLastObject = 1;
    if (conn->GetNumServObjects() <= conn->GetMinimumOpenObjects())
        PostCommand(kCmdDisconnectConn, reinterpret_cast<long>(conn));
    fInCheckLastObject = 0;
}

std::string CQVApp::TranslateSiteName(const CQVClientConnObj* conn) {
    return SiteNameOfLoginReply(conn->GetLoginReplyPtr()->bytes, GetSystemCharset());
}

std::string SiteNameOfLoginReply(const uint8_t* reply, uint16_t systemCharset) {
    // The name's length byte is the server's: the name never reaches past
    // the record.
    constexpr size_t kRoom = kLoginReplySize - kLoginReplySiteOffset - 1;
    const size_t length = std::min<size_t>(reply[kLoginReplySiteOffset], kRoom);
    const auto charset = static_cast<uint16_t>(HostGet16(reply + kLoginReplyCharset));
    uint8_t out[4 * kRoom + 1];
    uint16_t outLength = sizeof out - 1;
    if (length == 0) return std::string();
    TQTranslate(reply + kLoginReplySiteOffset + 1, static_cast<uint16_t>(length), charset, out, &outLength,
                systemCharset, kEOLUntouched);
    return std::string(reinterpret_cast<const char*>(out), outLength);
}

std::string LogoffWarningText(int reason, const std::string& site, int seconds, const std::string& user) {
    constexpr int16_t kWarningList = 140;
    constexpr int kLastReason = 3;
    if (reason < 0 || reason > kLastReason) return "";
    char period[256] = "";
    const int n = TQSecondsToTimePeriod(static_cast<uint32_t>(seconds > 0 ? seconds : 0), period, 255, kPeriodLong,
                                        kPeriodAllUnits);
    return ListText(kWarningList, static_cast<int16_t>(reason + 1), "", site,
                    std::string(period, static_cast<size_t>(n > 0 ? n : 0)), user);
}

void CQVApp::ShowLogoffWarning(CQVClientConnObj* conn) {
    constexpr int kFlushForWarning = 3;
    conn->EnumCQVServObjects([](CQVServObject* obj) {
        obj->FlushToServer(kFlushForWarning);
        return 0;
    });
    const uint8_t* warning = conn->GetWarnLogoff();
    const std::string text = LogoffWarningText(warning[2], TranslateSiteName(conn), HostGet16(warning + 4),
                                               PtoCString(conn->GetUserID()));
    TQprintf("Logoff warning: %s\n", TQEscapeForLog(text).c_str());
    ResetObjPrio();
    DisplayError(kLogoffWarningList, text.c_str());
}

void CQVApp::DoWarnLogoff(CQVClientConnObj* conn) {
    TQBeep();
    PostCommand(kCmdWarnLogoff, reinterpret_cast<long>(conn));
}

void CQVApp::ReusingConnection(CQVClientConnObj* conn) {
    fConnectPending = 0;
    ++fNumLoggedIn;
    fConnecting = nullptr;
    fLoggingOff = conn;
    PostCommand(kCmdCloseLogin, 0);
}

bool CQVApp::UseConnection(CQVClientConnObj* conn, const std::string& path, int32_t serverNumber,
                           const std::string& server, bool guest, ConstStringPtr userID) {
    constexpr uint16_t kGuestLoginBit = 0x2000;
    if (!server.empty()) {
        const uint8_t* reply = conn->GetLoginReplyPtr()->bytes;
        const int32_t number = static_cast<int32_t>(HostGet32(reply + kLoginReplyServerNumberOffset));
        if (serverNumber < 1) {
            if (path.empty() && number == kOfflineServerNumber) return false;
            unsigned char theirs[256];
            ZOVGetKWParm("SERVER", conn->GetSettingsText().c_str(), theirs, 255);
            if (strcasecmp(PtoCString(theirs).c_str(), server.c_str()) != 0) return false;
        } else if (serverNumber != number) {
            return false;
        }
    }
    if (((conn->GetLoginBits() & kGuestLoginBit) != 0) != guest) return false;
    if (userID && userID[0] && strcasecmp(PtoCString(userID).c_str(), PtoCString(conn->GetUserID()).c_str()) != 0)
        return false;
    return true;
}

int CQVApp::UseACurrentConnectionForURL(const std::string& path, int32_t kind, int32_t serverNumber,
                                        const std::string& server, bool guest, const char* targetName,
                                        CQVClientConnObj* first) {
    std::vector<CQVClientConnObj*> order;
    if (first && CQVConnObject::IsValidConObj(first)) order.push_back(first);
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next())
        if (auto* conn = dynamic_cast<CQVClientConnObj*>(c); conn && conn != first) order.push_back(conn);
    for (CQVClientConnObj* conn : order) {
        if (conn->IsMarkedForDeletion() || conn->GetSessionState() != kStateLoggedIn) continue;
        if (!UseConnection(conn, path, serverNumber, server, guest, guest ? nullptr : fUserID)) continue;
        if (!path.empty()) {
            conn->UseURL(path, kind);
            conn->OpenQVUrl(targetName);
        } else {
            conn->OpenTheDesktop();
        }
        PostCommand(kCmdCloseLogin, 0);
        return 0;
    }
    return -1;
}

void CQVApp::ConnectToHome() {
    char name[256];
    std::snprintf(name, sizeof name, "%s", kHomeSettingsName);
    AddQVSuffix(name, 255);
    CFile* home = NewDiskFile();
    if (!home) return;
    char found[256];
    std::snprintf(found, sizeof found, "%s", name);
    bool exists = SpecifyFile(home, kSettingsFolder, nullptr) == 0 && FindSettingsFile(home, found, false) == 0;
    home->Dispose();
    // A home document that is there but cannot be read is left as it is: its
    // error is shown once and nothing is written over it.
    if (exists) {
        // Its box names it; standard error says so too, and with nothing
        // else open the program ends as for a document it was started with.
        if (int e = OpenSettings(false, found, false, nullptr, true)) StartDocumentFailed(found, e, false);
        return;
    }
    if (OpenSettings(true, name, false, "", false) == 0) PostCommand(kCmdServiceSetup, kCmdConnectToHome);
}
