#include "client/applmain.h"

#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/reslookup.h"
#include "framework/exchange/automation.h"
#include "framework/exchange/urlcheck.h"
#include "framework/exchange/urlprotocol.h"
#include "framework/windows/prefsfile.h"
#include "foundation/startup.h"
#include "link/transports/transports.h"
#include "platform/registry.h"
#include "platform/winuser.h"
#include "tqfile/cdiskfile.h"

namespace {
constexpr long kDiskBufferLimit = 655360;
constexpr long kDiskBufferSize = 16324;
constexpr char kVersion[] = "0.1";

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

void ApplMain() {
    char title[256];
    if (!TQGetIndString(title, kProgramStringList, 1)) title[0] = 0;

    // A URL from the desktop goes to the instance already running, which
    // handles it; this one ends.
    std::string url = CommandLineURL(gWinMainArgs.commandLine);
    if (!url.empty() && TQHandURLToRunningInstance(url.c_str()) != 0) return;

    // Unless Ctrl is held, a running instance takes over: it is asked to bring
    // its windows to the front and show its login window.
    if (!(GetAsyncKeyState(VK_CONTROL) & 0x8000)) {
        if (HWND running = FindWindowA(kAppWindowClass, title)) {
            PostMessageA(running, WM_COMMAND, kCmdBringToFront, 0);
            return;
        }
    }

    TQprintf("%s client version %s\n", title[0] ? title : "Quenvar", kVersion);
    // The connection layer: every transport is known to the link library.
    ZOVRegisterTransports();
    CDiskFile::SetBufferLimit(kDiskBufferLimit);
    CDiskFile::SetBufferSize(kDiskBufferSize);
    // The local preferences file is made where it is missing; one that is in
    // use or unreadable is left alone.
    TQOpenPrefsFile();
    // The program's own scheme and the automation server: other programs hand
    // this instance their URLs from now on.
    // Their registry entries reach the registry file in one write.
    QvRegistryBeginChanges();
    TQRegisterProtocol("zov");
    if (InitOle() != 0) TQprintf("Failed to initialze OLE2 Automation server\n");
    QvRegistryEndChanges();
    // The application object and its message loop take over here once they
    // exist; until then the program ends cleanly.
    ExitOle();
    TQUnRegisterProtocols();
    TQClosePrefsFile();
}
