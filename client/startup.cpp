/*
 * Runs the program from entry to exit in one straight line: TQWinMain installs the exception
 * filter, stores the start-up arguments in globals, reads the debug level, calls TQWinInit, hands
 * control to ApplMain and then shuts the libraries down. The steps share global state, so their
 * order matters.
 */
#include "client/startup.h"

#include "client/applmain.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/logfile.h"
#include "foundation/menudesc.h"
#include "foundation/resfile.h"
#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/winuser.h"
#include "task/exception_filter.h"
#include "tqfile/langfile.h"

namespace {
constexpr int16_t kLanguageFileItem = 7;
}  // namespace

int WinMain(HINSTANCE instance, HINSTANCE prevInstance, char* commandLine, int showMode) {
    return TQWinMain(instance, prevInstance, commandLine, showMode);
}

void TQWinInit(HINSTANCE instance) {
    gWinAppInstance = instance;
    // A null instance falls back to the program's own for resources, while gWinAppInstance stays
    // null.
    gAppResFile.IByInstance(instance ? instance : QvProgramInstance());
    gpAppResFile = &gAppResFile;

    char language[256];
    if (TQGetIndString(language, kProgramStringList, kLanguageFileItem, 255) && language[0])
        TQOpenLanguageFile(language);  // sets gpLangFile when the file is there

    InitAccelTable();
    // After the language file: the translators take the system charset from it.
    TQInitTranslators();
    TQInitMisc();
}

int TQWinMain(HINSTANCE instance, HINSTANCE prevInstance, char* commandLine, int showMode) {
    TQTaskInstallExceptionFilter();

    gWinAppInstance = instance;
    gWinMainArgs = tWinMainArgs{instance, prevInstance, commandLine, showMode};

    InitIniPath(instance);
    // Needs the INI path set just before. The present gDebugLevel is the default, so a missing key
    // leaves it unchanged; any non-zero level opens console and log.
    gDebugLevel = static_cast<int>(GetPrivateProfileIntA("QVSetup", "DEBUG", gDebugLevel, gpInifile));
    if (gDebugLevel != 0) {
        TQOpenConsole();
        OpenLogFile(gWinAppInstance);
    }

    TQWinInit(instance);
    gbTQInitComplete = 1;

    ApplMain();

    // Reached only once ApplMain returns, whatever the debug level was.
    CloseLogFile();
    TQDestroyTranslators();
    TQCloseLanguageFile();
    PostQuitMessage(0);
    return 1;
}
