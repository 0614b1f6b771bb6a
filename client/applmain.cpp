#include "client/applmain.h"

#include <string>

#include "foundation/debug_out.h"
#include "foundation/reslookup.h"
#include "framework/exchange/automation.h"
#include "framework/exchange/urlcheck.h"
#include "framework/exchange/urlprotocol.h"
#include "framework/windows/prefsfile.h"
#include "foundation/startup.h"
#include "link/transports/transports.h"
#include "platform/winuser.h"
#include "tqfile/cdiskfile.h"

namespace {
constexpr long kDiskBufferLimit = 655360;
constexpr long kDiskBufferSize = 16324;
constexpr char kVersion[] = "0.1";

// The URL the desktop started the program with: the whole command line, without
// surrounding blanks and quotes, when it begins with a scheme (a drive letter is
// no scheme).
std::string CommandLineURL(const char* line) {
    std::string text = line ? line : "";
    while (!text.empty() && text.front() == ' ') text.erase(0, 1);
    while (!text.empty() && text.back() == ' ') text.pop_back();
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
    return TQURLScheme(text).size() > 1 ? text : "";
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
    TQRegisterProtocol("zov");
    if (InitOle() != 0) TQprintf("Failed to initialze OLE2 Automation server\n");
    // The application object and its message loop take over here once they
    // exist; until then the program ends cleanly.
    ExitOle();
    TQUnRegisterProtocols();
    TQClosePrefsFile();
}
