#include "client/applmain.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

#include "client/connobject.h"
#include "client/qvapp.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/reslookup.h"
#include "framework/exchange/automation.h"
#include "framework/exchange/urlcheck.h"
#include "framework/exchange/urlprotocol.h"
#include "framework/windows/prefsfile.h"
#include "foundation/startup.h"
#include "link/transports/transports.h"
#include "framework/windows/wind.h"
#include "platform/clipboard.h"
#include "platform/dde.h"
#include "platform/eventloop.h"
#include "platform/instancelink.h"
#include "platform/paths.h"
#include "platform/registry.h"
#include "platform/textconv.h"
#include "platform/winuser.h"
#include "tqfile/cdiskfile.h"

namespace {
constexpr long kDiskBufferLimit = 655360;
constexpr long kDiskBufferSize = 16324;
constexpr char kVersion[] = "0.1";
int gExitStatus = 0;
constexpr int32_t kUploadIdler = 10;

// SIGTERM, SIGINT and SIGHUP end the program as the Exit command does, without
// asking: running transfers stop and every connection logs off (waiting at
// most a second for each server). The handler only writes to a pipe; the main
// loop reads it and posts the command.
int gSignalPipe[2] = {-1, -1};

void OnStopSignal(int) {
    QvRequestStop();
    const char one = 1;
    ssize_t ignored = write(gSignalPipe[1], &one, 1);
    (void)ignored;
}

void StopSignalReady(int fd, short, void*) {
    char buf[16];
    while (read(fd, buf, sizeof buf) > 0) {
    }
    if (gQVApp) gQVApp->StopNow();
}

class StopSignalsPostQuit {
public:
    StopSignalsPostQuit() {
        if (pipe2(gSignalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
        pollId_ = QvAddPollDescriptor(gSignalPipe[0], POLLIN, StopSignalReady, nullptr);
        struct sigaction sa {};
        sa.sa_handler = OnStopSignal;
        sigemptyset(&sa.sa_mask);
        sa.sa_flags = SA_RESTART;
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
    }
    ~StopSignalsPostQuit() {
        struct sigaction sa {};
        sa.sa_handler = SIG_DFL;
        for (int sig : {SIGTERM, SIGINT, SIGHUP}) sigaction(sig, &sa, nullptr);
        if (pollId_ > 0) QvRemovePollDescriptor(pollId_);
        for (int& fd : gSignalPipe) {
            if (fd >= 0) close(fd);
            fd = -1;
        }
    }
    StopSignalsPostQuit(const StopSignalsPostQuit&) = delete;
    StopSignalsPostQuit& operator=(const StopSignalsPostQuit&) = delete;

private:
    int pollId_ = -1;
};

// Hands a settings document to the running instance over the DDE "open" topic,
// by its full path.
void HandDocumentToRunningInstance(const std::string& document) {
    std::string native = QvToUtf8(document);
    char resolved[PATH_MAX];
    if (native.empty() || !realpath(native.c_str(), resolved)) return;
    std::string win;
    if (!QvPathFromNative(resolved, win)) return;
    DWORD inst = 0;
    if (DdeInitializeA(&inst, nullptr, APPCMD_CLIENTONLY, 0) != DMLERR_NO_ERROR) return;
    HSZ service = DdeCreateStringHandleA(inst, "QUENVAR", CP_WINANSI);
    HSZ topic = DdeCreateStringHandleA(inst, "open", CP_WINANSI);
    if (HCONV conv = DdeConnect(inst, service, topic, nullptr)) {
        DWORD flags = 0;
        DdeClientTransaction(reinterpret_cast<const BYTE*>(win.c_str()), static_cast<DWORD>(win.size() + 1), conv,
                             nullptr, CF_TEXT, XTYP_EXECUTE, 5000, &flags);
        DdeDisconnect(conv);
    }
    DdeUninitialize(inst);
}

// The command line's arguments, its quoting undone the way the program's entry
// makes it: blanks outside quotes separate arguments; 2n backslashes before a
// quote stand for n backslashes and the quote opens or closes a quoted part,
// 2n+1 for n backslashes and a quote; other backslashes are themselves.
std::vector<std::string> SplitCommandLine(const char* line) {
    std::vector<std::string> args;
    const char* p = line ? line : "";
    for (;;) {
        while (*p == ' ' || *p == '\t') ++p;
        if (!*p) return args;
        std::string arg;
        bool quoted = false;
        while (*p && (quoted || (*p != ' ' && *p != '\t'))) {
            if (*p == '\\') {
                size_t n = 0;
                while (p[n] == '\\') ++n;
                if (p[n] == '"') {
                    arg.append(n / 2, '\\');
                    if (n % 2) arg += '"';
                    else quoted = !quoted;
                    p += n + 1;
                } else {
                    arg.append(n, '\\');
                    p += n;
                }
            } else if (*p == '"') {
                quoted = !quoted;
                ++p;
            } else {
                arg += *p++;
            }
        }
        args.push_back(arg);
    }
}

// The URL the desktop started the program with: the command line's one
// argument, when it begins with a scheme (a drive letter is no scheme).
std::string CommandLineURL(const char* line) {
    std::vector<std::string> args = SplitCommandLine(line);
    if (args.size() != 1) return "";
    return TQURLScheme(args[0]).size() > 1 ? args[0] : "";
}
}  // namespace

const char* ClientVersionText() { return kVersion; }
int ClientExitStatus() { return gExitStatus; }
void SetClientExitStatus(int status) { gExitStatus = status; }

void ApplMain() {
    char title[256];
    if (!TQGetIndString(title, kProgramStringList, 1)) title[0] = 0;

    // A URL from the desktop goes to the instance already running, which
    // handles it; this one ends.
    std::string url = CommandLineURL(gWinMainArgs.commandLine);
    if (!url.empty() && TQHandURLToRunningInstance(url.c_str()) != 0) return;

    // Unless Ctrl is held, a running instance takes over: it opens the
    // document named here, brings its windows to the front and offers the login.
    if (!(GetAsyncKeyState(VK_CONTROL) & 0x8000)) {
        if (HWND running = FindWindowA(kAppWindowClass, title)) {
            std::string document = ParseCmdLine(gWinMainArgs.commandLine);
            if (!document.empty()) HandDocumentToRunningInstance(document);
            PostMessageA(running, WM_COMMAND, kCmdBringToFront, 0);
            return;
        }
    }

    TQprintf("%s client version %s\n", title[0] ? title : "Quenvar", kVersion);
    CQVConnObject::Initialize(kUploadIdler);
    // The connection layer: every transport is known to the link library.
    ZOVRegisterTransports();
    CDiskFile::SetBufferLimit(kDiskBufferLimit);
    CDiskFile::SetBufferSize(kDiskBufferSize);
    // The program's own scheme and the automation server: other programs hand
    // this instance their URLs from now on.
    // Their registry entries reach the registry file in one write.
    QvRegistryBeginChanges();
    TQRegisterProtocol("zov");
    if (InitOle() != 0) TQprintf("Failed to initialze OLE2 Automation server\n");
    QvRegistryEndChanges();

    auto* app = new CQVApp;
    gQVApp = app;
    gApp = app;
    int e = app->IQVApp(gWinMainArgs.commandLine);
    if (e) {
        const unsigned char empty[1] = {0};
        ErrorDialog(e, empty);
    } else {
        StopSignalsPostQuit stop;
        // A second start finds this instance's window and hands over to it.
        QvPublishWindows();
        app->Run();
    }
    QvUnpublishWindows();
    ExitOle();
    CWind::WritePlacementTable();
    delete app;
    gApp = nullptr;
    TQUnRegisterProtocols();
    CQVConnObject::ShutDown();
    TQClosePrefsFile();
    // What the clipboard holds (taken in from the desktop) goes with the program.
    QvResetClipboard();
}
