// The display driver of the tests: message boxes, dialogs and pop-up menus are
// answered from scripts and recorded; the desktop's clipboard can be stood in
// for. test_main installs it in every test program, so code under test that asks
// the user is answered as the test says. None of this is linked into the program.
//
// Without a script, a message box gives its default button (or what a presenter
// set by the test answers), a dialog is worked by the test's handler or else gets
// its button 1001 pressed, and a pop-up
// menu is worked by the test's handler or else dismissed.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/display_driver.h"
#include "platform/msgbox.h"
#include "platform/winuser.h"

// Installs the scripted driver (test_main does this once).
void QvInstallScriptedDisplay();
const QvDisplayDriver& QvScriptedDisplayDriver();

// ---- Message boxes ----
struct QvRecordedBox {
    HWND owner;
    std::string text;     // system charset
    std::string caption;  // system charset
    UINT type;
    int answer;
};
// Answers for the next boxes, used first to last.
void QvScriptMessageBoxAnswers(std::vector<int> answers);
// A copy of the boxes shown so far, oldest first.
std::vector<QvRecordedBox> QvRecordedMessageBoxes();
// Clears the recorded boxes, the scripted answers left and the beep count.
void QvClearRecordedMessageBoxes();
int QvMessageBeepCount();
// Answers boxes when no scripted answer is queued; null: the default button.
using QvMessageBoxPresenter = int (*)(HWND owner, const char* text, const char* caption, UINT type);
void QvSetMessageBoxPresenter(QvMessageBoxPresenter presenter);

// ---- Pop-up menus ----
// The command to choose in the next menu (0: dismiss it), first to last.
void QvQueuePopupMenuAnswer(UINT commandId);
void QvClearPopupMenuAnswers();
// Works a menu when no answer is queued: the test draws, reads and drives the
// menu window (run.window) until the run ends. Null: the menu is dismissed.
using QvPopupMenuHandler = void (*)(QvModalRun& run, void* ctx);
void QvSetPopupMenuHandler(QvPopupMenuHandler handler, void* ctx);
// The last menu shown, and the top left corner of its window.
HMENU QvLastTrackedPopupMenu(POINT* where);

// ---- Dialogs of the foundation (foundation/dialogs.h) ----
// One answer: texts typed into controls, boxes checked, then a command: a control
// id pressed (2 closes the dialog), or kTQDialogEscapeKey for Escape typed into
// the dialog window.
inline constexpr int kTQDialogEscapeKey = -1;
struct TQDialogAnswer {
    int command;
    std::vector<std::pair<int, std::string>> texts = {};
    std::vector<std::pair<int, int>> checks = {};
};

struct TQRecordedControl {
    int id;
    std::string className;
    std::string text;
    bool visible;
    bool checked;
    RECT rect;  // in the dialog's client coordinates
};

struct TQRecordedDialog {
    int templateId;
    std::string title;
    RECT rect;  // the dialog's window rectangle
    std::vector<TQRecordedControl> controls;
    int endCode;

    const TQRecordedControl* Control(int id) const;
};

void TQScriptDialogAnswers(std::vector<TQDialogAnswer> answers);
// Works a dialog when no answer is queued: the test drives the dialog window
// (run.window) with input until the run ends. Not ended: the dialog is closed as
// with nobody to answer it. Null (the default): the scripted answers above.
using TQDialogHandler = void (*)(QvModalRun& run, void* ctx);
void TQSetDialogHandler(TQDialogHandler handler, void* ctx);
// A copy of the dialogs as they stood when they ended, oldest first.
std::vector<TQRecordedDialog> TQRecordedDialogs();
void TQClearRecordedDialogs();

// ---- The desktop's clipboard ----
// While on, the driver stands in for a desktop clipboard holding `text` (or no
// text when `hasText` is false); off (the default), there is no desktop.
void QvFakeDesktopClipboard(bool on);
void QvSetFakeDesktopText(bool hasText, const std::string& text = "");
// What the fake desktop holds: false when it holds no text.
bool QvFakeDesktopText(std::string& text);
int QvFakeDesktopPuts();
