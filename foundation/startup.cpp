/*
 * Keeps the start-up state that other code reads: the instance, the start-up arguments and the INI
 * file name. InitIniPath fills the name from a string resource; while it is empty, the profile
 * functions give back defaults and refuse writes.
 */
#include "foundation/startup.h"

#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/tqstrings.h"
#include "platform/resources.h"
#include "platform/winuser.h"

HINSTANCE gWinAppInstance = nullptr;
tWinMainArgs gWinMainArgs = {};

namespace {
char IniPath[256] = "";
constexpr UINT kIniNameString = 2578;
}  // namespace

char* gpInifile = IniPath;

HINSTANCE WinAppModule() { return gWinAppInstance ? gWinAppInstance : QvProgramInstance(); }

void InitIniPath(HINSTANCE instance) {
    IniPath[0] = 0;
    if (LoadStringA(instance ? instance : QvProgramInstance(), kIniNameString, IniPath, sizeof IniPath) <= 0)
        IniPath[0] = 0;
    gpInifile = IniPath;
}

void TQOpenConsole() {
    if (gDebugLevel < 1) gDebugLevel = 1;
    // The console window; its writer takes over debug text unless a writer of
    // the program's own is installed.
    void __InitEasyWin();  // foundation/console.h
    __InitEasyWin();
}

void GetCommandLineArguement(char* dst, size_t size) {
    if (!dst || size == 0) return;
    const char* line = gWinMainArgs.commandLine ? gWinMainArgs.commandLine : "";
    // The last byte of dst is kept for the terminator: a size of 10 copies at most 9 characters.
    cstrncpy(dst, line, static_cast<long>(size - 1));
}
