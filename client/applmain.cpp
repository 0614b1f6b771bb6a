#include "client/applmain.h"

#include "foundation/debug_out.h"
#include "foundation/reslookup.h"
#include "framework/windows/prefsfile.h"
#include "link/transports/transports.h"
#include "platform/winuser.h"
#include "tqfile/cdiskfile.h"

namespace {
constexpr long kDiskBufferLimit = 655360;
constexpr long kDiskBufferSize = 16324;
constexpr char kVersion[] = "0.1";
}  // namespace

void ApplMain() {
    char title[256];
    if (!TQGetIndString(title, kProgramStringList, 1)) title[0] = 0;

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
    // The application object and its message loop take over here once they
    // exist; until then the program ends cleanly.
    TQClosePrefsFile();
}
