// The program's entry: builds the Windows-style command line from the process
// arguments and hands it to the start-up code.
//
// "--print-menus" instead prints the menu tree and the accelerator table built
// from the program's menu description strings, and ends. "--register-desktop"
// makes this program the desktop's handler of "zov:" URLs (a desktop entry and
// the default in mimeapps.list, see framework/exchange/desktopentry.h), says
// where, and ends. "--voice <file>" opens a voice file (a WAVE, AIFF or 'QVvf'
// file) in the voice player's own window, plays it, and ends when the window is
// closed. "--help" (or "-h") prints the switches and "--version" the
// version, and both end at once.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "app/registration.h"
#include "client/applmain.h"
#include "client/startup.h"
#include "foundation/charsets.h"
#include "foundation/codepages.h"
#include "foundation/menubar.h"
#include "foundation/menudesc.h"
#include "foundation/startup.h"
#include "objects/voiceplayer.h"
#include "framework/exchange/desktopentry.h"
#include "platform/display_sdl.h"
#include "platform/menuflags.h"
#include "platform/resources.h"
#include "platform/secretmemory.h"
#include "platform/fonts.h"
#include "platform/textconv.h"
#include "platform/winuser.h"

namespace {

// One argument in the quoting the Windows command-line parser undoes: quoted
// when it is empty or holds blanks or quotes; a quote is escaped with a
// backslash, and backslashes before a quote (or the closing quote) are doubled.
std::string QuoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        if (c == '"') {
            out.append(backslashes * 2 + 1, '\\');
        } else {
            out.append(backslashes, '\\');
        }
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

// Arguments arrive in UTF-8 and become system-charset text inside the program.
std::string BuildCommandLine(int argc, char** argv) {
    std::string line;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) line += ' ';
        line += QuoteArgument(QvFromUtf8Lossy(argv[i]));
    }
    return line;
}

std::string Escaped(const char* text) {
    std::string out;
    for (const char* p = text; *p; ++p) {
        if (*p == '\t')
            out += "\\t";
        else
            out += *p;
    }
    return QvToUtf8(out);
}

void PrintMenu(HMENU menu, int depth) {
    std::string indent(static_cast<size_t>(depth) * 2, ' ');
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        char text[256];
        GetMenuStringA(menu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        UINT state = QvMenuItemFlags(menu, i);
        if (HMENU sub = GetSubMenu(menu, i)) {
            std::printf("%smenu \"%s\"\n", indent.c_str(), Escaped(text).c_str());
            PrintMenu(sub, depth + 1);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        if (state & MF_SEPARATOR) {
            std::printf("%sseparator\n", indent.c_str());
        } else if (state & MF_OWNERDRAW) {
            uint32_t colour = 0;
            if (id >= static_cast<UINT>(kFirstColourCmd) && id <= static_cast<UINT>(kLastColourCmd))
                colour = gRGBColourCmdMap[id - kFirstColourCmd] >> 8;
            std::printf("%scolour %u 0x%06X\n", indent.c_str(), id, colour);
        } else {
            std::printf("%sitem %u \"%s\"\n", indent.c_str(), id, Escaped(text).c_str());
        }
    }
}

int PrintMenus() {
    HINSTANCE instance = QvProgramInstance();
    InitIniPath(instance);
    TQWinInit(instance);
    CMenuBar* bar = new CMenuBar;
    if (!bar) return 1;
    gMenuBar = bar;
    bar->IMenuBar();
    PrintMenu(bar->GetMenuHandle(), 0);
    int n = ghAccel ? CopyAcceleratorTableA(ghAccel, nullptr, 0) : 0;
    std::vector<ACCEL> table(static_cast<size_t>(n));
    if (n > 0) CopyAcceleratorTableA(ghAccel, table.data(), n);
    for (const ACCEL& a : table)
        std::printf("accel %u flags 0x%02X key 0x%02X\n", a.cmd, a.fVirt, a.key);
    gMenuBar = nullptr;
    bar->Dispose();
    if (ghAccel) DestroyAcceleratorTable(ghAccel);
    ghAccel = nullptr;
    InitAccelTable();
    TQDestroyTranslators();
    return 0;
}

int RegisterDesktop() {
    HINSTANCE instance = QvProgramInstance();
    InitIniPath(instance);
    TQWinInit(instance);
    const std::string folder = TQDesktopApplicationsFolder();
    const int result = TQRegisterDesktopScheme("zov");
    TQDestroyTranslators();
    if (result == 1) {
        std::fprintf(stderr,
                     "qvclient: the desktop is left alone: QV_HOME is set and XDG_DATA_HOME or XDG_CONFIG_HOME is not.\n");
        return 1;
    }
    if (result != 0) {
        std::fprintf(stderr, "qvclient: the desktop entry %s/%s or the zov: default could not be written.\n",
                     folder.c_str(), kDesktopEntryName);
        return 1;
    }
    std::printf("%s/%s is the handler of zov: URLs (x-scheme-handler/zov in mimeapps.list).\n", folder.c_str(),
                kDesktopEntryName);
    return 0;
}

int PlayVoiceFile(const char* path) {
    QvDisplayStart();
    int result = 0;
    {
        CVoicePlayer player(false, true);
        if (player.IVoicePlayer(true, nullptr, QvProgramInstance()) != 0) {
            std::fprintf(stderr, "qvclient: the voice player could not be set up.\n");
            result = 1;
        } else if (player.OpenDocument(path) != 0) {
            std::fprintf(stderr, "qvclient: %s is not a voice file the player can play.\n", path);
            result = 1;
        } else {
            MSG m;
            while (GetMessageA(&m, nullptr, 0, 0) > 0) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
    }
    QvDisplayStop();
    return result;
}

void PrintUsage() {
    std::printf(
        "Usage: qvclient [SETTINGS-DOCUMENT | zov://URL]\n"
        "       qvclient --voice FILE | --print-menus | --register-desktop | --help | --version\n"
        "\n"
        "Starts the Quenvar client. Without an argument it offers the login of the\n"
        "home settings document (settings/home.qv in the home folder).\n"
        "\n"
        "  SETTINGS-DOCUMENT   log in with this settings document\n"
        "  zov://URL           open a server URL (handed to a running client when there is one)\n"
        "  --voice FILE        play a voice file (WAVE, AIFF or voice document) and end\n"
        "  --print-menus       print the menus and keyboard accelerators and end\n"
        "  --register-desktop  make this program the desktop's handler of zov: URLs and end\n"
        "  -h, --help          print this help and end\n"
        "  --version           print the version and end\n"
        "\n"
        "Environment: QV_HOME (home folder instead of the XDG folders), QV_DISPLAY\n"
        "(headless: no windows on a display).\n");
}

}  // namespace

int main(int argc, char** argv) {
    // A class or handler registered twice is a build fault: the program does
    // not start with a registry that could restore the wrong class.
    if (!RegisterSubsystems()) {
        std::fprintf(stderr, "qvclient: a class or handler was registered twice\n");
        return 1;
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintUsage();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("qvclient %s\n", ClientVersionText());
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--print-menus") == 0) return PrintMenus();
    if (argc == 2 && std::strcmp(argv[1], "--register-desktop") == 0) return RegisterDesktop();
    if (argc == 3 && std::strcmp(argv[1], "--voice") == 0) return PlayVoiceFile(argv[2]);
    // A logged-in session holds secrets (the password's digest, settings
    // text): no core file is written that could keep them.
    QvForbidCoreDumps();
    static std::string commandLine;
    commandLine = BuildCommandLine(argc, argv);
    // Two slow parts of start-up need neither the display nor the program's
    // state: the converters of the code pages the translators ask about (each
    // probe loads a module) and the fonts (fontconfig's files and caches, when
    // the faces resolved by the last run are not known from the cache of them).
    // They load on a thread of their own while the display starts,
    // which waits mostly for the X server; the thread has ended before the
    // program goes on, so nothing runs beside it later (message boxes fork).
    // Without a session bus of the desktop, SDL's video start would have
    // libdbus launch one: a fork while the thread below runs, whose child can
    // hang (a lock that thread held, copied locked), leaving the program
    // reading from it for good before any window shows. The program uses no session bus of its own,
    // so for the display's start the bus is named as absent; the programs it
    // runs later see the environment as it came.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const bool noBus = bus == nullptr || *bus == '\0';
    if (noBus) setenv("DBUS_SESSION_BUS_ADDRESS", "disabled:", 1);
    std::thread preload([] {
        CharsetProbeCodePages();
        QvLoadFonts();
    });
    // Windows show on the desktop when there is one (headless otherwise).
    QvDisplayStart();
    preload.join();
    if (noBus) unsetenv("DBUS_SESSION_BUS_ADDRESS");
    WinMain(QvProgramInstance(), nullptr, commandLine.data(), SW_SHOWNORMAL);
    QvDisplayStop();
    return ClientExitStatus();
}
