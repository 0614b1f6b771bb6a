// The display driver: the one place where the window layer meets whatever shows
// its windows and answers for a user. A driver is a table of functions, installed
// once; every entry may be null (that function then does nothing or answers as
// nobody would).
//
// The null driver is installed from the start. It belongs to a program that runs
// without a user: nothing is shown, and a message box, dialog or pop-up menu that
// somebody would have to answer takes its Cancel path (or its safe default where
// there is no Cancel) and says so on standard error. It never presses a default
// button for the user.
//
// The SDL2 driver (platform/display_sdl.h) fills the same table while the program
// runs on a desktop; tests install a scripted driver of their own.
//
// Everything here runs on the program thread.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/window_display.h"
#include "platform/wintypes.h"

// A modal run: a dialog or a pop-up menu window that stays up until the code that
// owns it marks it ended (with its result in `code`). The driver's run function
// returns when `ended` holds, or at once when it cannot let anybody answer; the
// owner then takes the Cancel path.
struct QvModalRun {
    HWND window = nullptr;
    HWND owner = nullptr;
    int id = 0;  // what the window is (a dialog template number; 0 for a pop-up menu)
    bool ended = false;
    int code = 0;
    // A pop-up menu ended by a press outside it or by losing the mouse, not
    // by a key: a menu of the bar so ended ends the bar's menu mode too.
    bool outside = false;
};

// What the desktop's clipboard answered.
enum class QvDesktopClip {
    kUnknown,  // no desktop to ask: the program's own clipboard stands
    kNoText,   // the desktop holds no text
    kText,     // the desktop holds text (given in the system charset)
};

struct QvDisplayDriver {
    const char* name;

    // A top-level window was drawn into, moved, resized, shown, hidden, restacked,
    // retitled or is about to be destroyed (platform/window_display.h).
    void (*windowChanged)(HWND topLevel, QvWindowChange change, const RECT* area);
    // Runs at every look at the message queue; while a driver has one, a waiting
    // GetMessageA sleeps at most `idleSleepMs` at a time (negative: no bound, the
    // driver's events wake the loop through a descriptor it watches).
    void (*idle)();
    int idleSleepMs;

    // Shows a message box and answers with the button chosen (IDOK ...).
    int (*messageBox)(HWND owner, const char* text, const char* caption, UINT type);
    // Lets the user work a pop-up menu window (platform/popupmenu.h) until it
    // ends. False: nobody can, the menu is dismissed.
    bool (*popupMenu)(QvModalRun& run);
    // Runs a modal dialog window until its owner ends it. False: nobody can answer
    // it, the owner takes its Cancel path.
    bool (*runDialog)(QvModalRun& run);

    // Text on the desktop's clipboard, in the system charset with CR LF line ends.
    bool (*clipboardPut)(std::string_view systemText);
    QvDesktopClip (*clipboardGet)(std::string& systemText);

    void (*beep)(UINT type);
    // The cursor to show changed (SetCursor, ShowCursor).
    void (*cursorChanged)();

    // Whether a person sees the windows (what is written only into a window is
    // otherwise seen by nobody).
    bool showsWindows;
};

// The driver in use (never null).
const QvDisplayDriver& QvDisplay();
// Installs a driver (null: the null driver) and returns the one it replaces.
const QvDisplayDriver* QvInstallDisplayDriver(const QvDisplayDriver* driver);
// The null driver, for drivers that fall back to it for some functions.
const QvDisplayDriver& QvNullDisplayDriver();

// The Cancel answer of a message box of `type`, or its safe default where it has
// no Cancel button: No for Yes/No, Abort for Abort/Retry/Ignore, OK for a box with
// only OK. 0 for an unknown type.
int QvMessageBoxCancelAnswer(UINT type);

// --- Files dropped from other programs ---------------------------------------
// Called once per drop with every file of it: `target` is the window under the
// drop point (the top-level window the files were dropped on when no window is
// there), `screen` the drop point in screen coordinates, `nativePaths` the native
// (UTF-8) paths; platform/paths.h turns them into program paths.
using QvDropFilesHandler = void (*)(HWND target, POINT screen, const std::vector<std::string>& nativePaths, void* ctx);
// One handler; null removes it (drops are then ignored).
void QvSetDropFilesHandler(QvDropFilesHandler handler, void* ctx);
// Drivers hand a drop to the program here. False when no handler takes drops.
bool QvDeliverDroppedFiles(HWND target, POINT screen, const std::vector<std::string>& nativePaths);

// --- Text dropped from other programs -----------------------------------------
// As for files; the text is in the system charset with CR LF line ends.
using QvDropTextHandler = void (*)(HWND target, POINT screen, const std::string& systemText, void* ctx);
void QvSetDropTextHandler(QvDropTextHandler handler, void* ctx);
bool QvDeliverDroppedText(HWND target, POINT screen, const std::string& systemText);
