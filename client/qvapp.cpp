#include "client/qvapp.h"

#include <unistd.h>

#include <cstring>
#include <new>

#include "client/clientconn.h"
#include "client/settingsfile.h"
#include "foundation/dialogs.h"
#include "foundation/debug_out.h"
#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/exchange/urlcheck.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/splash.h"
#include "framework/windows/wind.h"
#include "link/kwparams.h"
#include "platform/locations.h"
#include "platform/paths.h"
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
constexpr int kAppErrNoMemory = 6001;
constexpr int kErrLoginStands = 1003;
constexpr int kLoginReplyStandsOffset = 18;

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

long Number(const std::string& text, const char* keyword) {
    unsigned char v[16];
    ZOVGetKWParm(keyword, text.c_str(), v, 15);
    char c[16];
    PtoCstrncpy(c, v, 15);
    return std::strtol(c, nullptr, 10);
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
    while (CQVConnObject* conn = CQVConnObject::First()) conn->DeleteMe(nullptr);
    CloseSettings();
    explicit_bzero(fPassword, sizeof fPassword);
    explicit_bzero(fDigest, sizeof fDigest);
    if (gpSettingsFile) gpSettingsFile->Dispose();
    gpSettingsFile = nullptr;
    if (gQVApp == this) gQVApp = nullptr;
}

int CQVApp::IQVApp(const char* commandLine) {
    if (int e = ITBApp()) return e;
    gStartUpTicks = TQTickCount();
    AnchorMenus();
    gpSettingsFile = NewDiskFile();
    if (!gpSettingsFile) return kErrNoFileObject;
    std::string name = ParseCmdLine(commandLine);
    if (!name.empty()) {
        TQprintf("CmdLine: '%s'\n", TQEscapeForLog(name).c_str());
        if (gpSettingsFile->IByPath(CommandLinePath(name).c_str()) == 0 && gpSettingsFile->Exists()) {
            LoadSettings();
            PostCommand(kCmdConnect, 0);
        }
        gShowedLogin = 1;
    }
    CreateZOVSubMenu();
    CheckFolderExists(kFolderInHome, kDownloadFolder);
    CheckFolderExists(kFolderInHome, kSettingsFolder);
    CheckFolderExists(kFolderInTemp, kClientTempFolder);
    // The offline server is looked up in the program's own folder only.
    fHaveORV = access((QvProgramFolder() + "/" + kOfflineServerProgram).c_str(), X_OK) == 0;
    return 0;
}

long CQVApp::Idle() {
    CQVConnObject::Idle(3);
    ToolBarApp::Idle();
    return 0;
}

long CQVApp::SlowIdle() {
    const unsigned long since = (static_cast<unsigned long>(TQTickCount()) - gStartUpTicks) & kTQTickMask;
    if (!gShowedLogin && since > static_cast<unsigned long>(kLoginOfferTicks)) {
        gShowedLogin = 1;
        ConnectToHome();
    }
    if (gQuitting && !CQVConnObject::First()) DoCommand(kCmdAppQuit);
    if (fLoggingOff) DoHandleLogoff(fLoggingOff, nullptr);
    if (GlobErrReported) {
        GlobErrReported = 0;
        SuperErrorDialog(GlobMsgCode, GlobErrCode, GlobErrStr);
    }
    if (gGrunt && gGrunt != this) gGrunt->DoCommand(kCmdPeriodic);
    return ToolBarApp::SlowIdle();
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
            return ToolBarApp::DoCommand(cmd);
        case kCmdOpenSelected:
        case kCmdChooseSettings:
        case kCmdChooseSettings2:
            OpenSettings(false, nullptr, false, nullptr, true);
            return 1;
        case kCmdCloseLogin:
            return 1;
        case kCmdConnect:
            Login(false);
            return 1;
        case kCmdConnectOffline:
            if (fHaveORV) Login(true);
            return 1;
        case kCmdBringForward:
            if (GetMainFrame()) SetForegroundWindow(GetMainFrame()->GetWindHnd());
            Login(false);
            return 1;
        case kCmdDesktop:
            if (!CQVConnObject::First() || CQVConnObject::First()->GetSessionState() != kStateLoggedIn) ConnectToHome();
            return 1;
        case kCmdConnectToHome:
            ConnectToHome();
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
        case kCmdRefreshConnectMenu:
            ModifyConnectMenu(true);
            if (gMenuBar) {
                for (long c : {168L, long{kCmdConnect}, 149L, 134L, 10L, long{kCmdAppQuit}}) gMenuBar->EnableCmd(c);
                if (fHaveORV) gMenuBar->EnableCmd(kCmdConnectOffline);
            }
            return 1;
        default:
            if (cmd >= kCmdFirstConnection && cmd <= kCmdLastConnection) {
                BringConnectionForward(cmd);
                return 1;
            }
            return ToolBarApp::DoCommand(cmd);
    }
}

void CQVApp::UpdateMenus() {
    if (gMenuBar) {
        for (long cmd : {10L, 168L, 2L, long{kCmdConnect}, 191L, long{kCmdDesktop}, long{kCmdChooseSettings}, long{kCmdAppQuit}})
            gMenuBar->EnableCmd(cmd);
        if (fHaveORV) gMenuBar->EnableCmd(kCmdConnectOffline);
        if (fNumLoggedIn > 0)
            for (long c = kCmdFirstConnection; c <= kCmdLastConnection; ++c)
                if (!gMenuBar->EnableCmd(static_cast<int32_t>(c))) break;
    }
    ToolBarApp::UpdateMenus();
}

long CQVApp::DropData(long type, void* data, long, long, int) {
    gShowedLogin = 1;
    if (type != 1 || !data) return -1;
    CFile* file = static_cast<CFile*>(data);
    CheckFileResult(OpenSettingsFile(file, true));
    file->Dispose();
    return 0;
}

// ---------------------------------------------------------------------------
// Logins

void CQVApp::Login(bool offline) {
    // A login under way is where the login window would be: it stays as it is.
    if (fConnectPending) return;
    fOffline = offline ? 1 : 0;
    explicit_bzero(fUserID, sizeof fUserID);
    explicit_bzero(fPassword, sizeof fPassword);
    if (!fSettingsText.empty()) {
        // Until the login window exists, a document that asks for it logs in
        // at once with its stored values, as the window does; Ctrl held keeps
        // it from doing so.
        if (Number(fSettingsText, "AUTOLOGIN") == 0 || (GetAsyncKeyState(VK_CONTROL) & 0x8000)) {
            TQprintf("The document does not log in by itself\n");
            return;
        }
        unsigned char user[16], password[14], digest[34];
        ZOVGetKWParm("USERID", fSettingsText.c_str(), user, 15);
        ZOVGetKWParm("PASSWORD", fSettingsText.c_str(), password, 12);
        ZOVGetKWParm("MD5DIGEST", fSettingsText.c_str(), digest, 32);
        SetUserInfo(user, password[0] ? password : nullptr, password[0] ? nullptr : digest, nullptr);
        explicit_bzero(password, sizeof password);
        explicit_bzero(digest, sizeof digest);
        Connect(nullptr, Number(fSettingsText, "GUEST") != 0);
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

int CQVApp::Connect(const char* url, bool guest) {
    (void)url;  // a URL's path is opened once URLs are handled
    if (fSettingsText.empty() && !fSettings) {
        PostCommand(kCmdOpenSelected, 0);
        return kErrNoSettingsOpen;
    }
    if (fSettingsText.empty()) ReLoadSettings();
    auto* conn = new (std::nothrow) CQVClientConnObj;
    if (!conn) return kAppErrNoMemory;
    int e = conn->IQVConnObject(kClientVersion, kClientCharset, guest ? kLoginBits | kGuestBit : kLoginBits,
                                [] { usleep(1000); }, nullptr);
    if (!e) {
        unsigned char via[128];
        ZOVGetKWParm("CONNVIA", fSettingsText.c_str(), via, 127);
        char name[128];
        PtoCstrncpy(name, via, 127);
        // Connection files come from the folder "ZOV" in the home folder.
        CFile* home = NewDiskFile();
        if (!home) e = kAppErrNoMemory;
        if (!e) e = SpecifyFile(home, nullptr, nullptr);
        if (!e) e = conn->UseZOVFile(name[0] ? name : "TCP-IP.ZOV", home);
        if (home) home->Dispose();
        if (!e) e = conn->UseSettingsText(fSettingsText.c_str());
        if (!e && fSettings) conn->UseSettingsDoc(fSettings);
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
        e = conn->Connect(false);
    }
    if (e) {
        if (fConnecting == conn) fConnecting = nullptr;
        fConnectPending = 0;
        conn->DeleteMe(nullptr);
    }
    return e;
}

int CQVApp::Disconnect(CQVClientConnObj* conn, int quitAfterwards, int quick) {
    (void)quitAfterwards;  // no transfer can defer the disconnection yet
    fConnectPending = 0;
    if (conn->GetSessionState() == kStateLoggedIn) {
        CWind::WritePlacementTable();
        conn->Disconnect(false);
    } else {
        if (fConnecting == conn) fConnecting = nullptr;
        conn->Disconnect(quick != 0);
    }
    conn->MarkForDeletion();
    return 1;
}

void CQVApp::ConnectingState(CQVClientConnObj*, int state, int status, int retriesLeft, int seconds, const char*) {
    if (state == 0) fConnectPending = 0;
    TQprintf("Connection state %d status %d (%d redials left, %d s)\n", state, status, retriesLeft, seconds);
}

void CQVApp::HandleConnectError(CQVClientConnObj* conn, int32_t error) {
    const unsigned char empty[1] = {0};
    ReportError(error, empty);
    if (conn == fConnecting) {
        fConnecting = nullptr;
        conn->MarkForDeletion();
    } else {
        conn->Disconnect(false);
        conn->DeleteObjectsOnDisconnect();
    }
    fConnectPending = 0;
}

void CQVApp::DoHandleLogin(CQVClientConnObj* conn, int result) {
    fConnectPending = 0;
    fConnecting = nullptr;
    fOffline = 0;
    const uint8_t* reply = conn->GetLoginReplyPtr()->bytes;
    const bool stands = reply[kLoginReplyStandsOffset] || reply[kLoginReplyStandsOffset + 1];
    if (result == 0) {
        ++fNumLoggedIn;
        ModifyConnectMenu(false);
        PostCommand(kCmdCloseLogin, 0);
        TQprintf("Logged in\n");
    } else if (result == kErrLoginStands && stands) {
        PostCommand(kCmdCloseLogin, 0);
    } else {
        fLoggingOff = conn;
        const unsigned char empty[1] = {0};
        ReportError(result, empty);
        Disconnect(conn, 0, 1);
    }
}

void CQVApp::DoHandleLogoff(CQVClientConnObj* conn, tReplyData*) {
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
    if (fConnecting == conn) fConnecting = nullptr;
    if (fLoggingOff == conn) fLoggingOff = nullptr;
}

void CQVApp::CheckOnlyObject(CQVClientConnObj* conn) {
    if (!conn || conn->GetNumServObjects() != 0) return;
    CQVClientConnObj* previous = fLoggingOff;
    fLoggingOff = conn;
    Disconnect(conn, 0, 0);
    if (fLoggingOff == conn) fLoggingOff = previous;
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
        OpenSettings(false, found, false, nullptr, true);
        return;
    }
    OpenSettings(true, name, false, "", false);
}
