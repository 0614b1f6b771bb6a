// Modal dialogs and message boxes shared by the whole program. A dialog is built
// from a dialog template and its texts come from indexed string lists; callers
// pass a callback that moves their data into the controls and reads it back.
// Also here: the message box (at most four buttons, texts with "^0".."^3"
// placeholders), the one-line text prompt, error boxes, and an error that is
// recorded now and shown later by the main loop.
//
// While one of these dialogs is open, all other top-level windows of the process
// are disabled; ghLastDLog names the innermost dialog.
//
// The dialogs are built from the DIALOG resources of the program's module
// (resources/dialogs.rc holds templates 1 and 2) by the platform's dialog
// manager, and run modally through the display driver: on a desktop a real
// window, in tests a scripted run, and with nobody to answer the dialog is
// closed, which takes its Cancel path.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "foundation/tqtypes.h"
#include "platform/winuser.h"

// ---- Callbacks and parameter blocks ----

// Moves the caller's data into the controls (set non-zero) or out of them.
using TQGetSetProc = void (*)(HWND dialog, void* callerData, int set);
// Answers true when it consumed the command (the dialog then stays open).
using TQItemHitProc = int (*)(HWND dialog, void* callerData, int command);

struct tTQGenericDialogBlock {
    void* callerData;
    int cancelResult;  // the command an Escape key typed into the dialog produces
    int firstRadio;    // -1 for no radio group
    int lastRadio;
    TQGetSetProc getSet;
    TQItemHitProc itemHit;
    HWND dialog;
};

struct tTQMessageBoxWithParametersInfo {
    int16_t listId;
    ConstStringPtr* params;  // four parameter strings, or null
    StringPtr text;          // text-entry box: the caller's text
    int16_t maxLength;
};

struct tStrAndLen {
    StringPtr text;
    int16_t maxLength;
};

struct tTQSetTextData {
    int controlId;
    StringPtr text;
    int16_t maxLength;
};

struct tTQLoginData {
    int firstId;
    StringPtr first;
    uint8_t firstMax;
    int secondId;
    StringPtr second;
    uint8_t secondMax;
};

// ---- Globals ----

extern HWND ghLastDLog;
extern int GlobMsgCode;
extern int GlobErrCode;
extern Str255 GlobErrStr;
extern uint8_t GlobErrReported;

// ---- Dialogs ----

int SuperDoGenericDialog(int16_t templateId, TQGetSetProc getSet, TQItemHitProc itemHit, void* callerData,
                         int firstRadio, int lastRadio, int cancelResult);
int DoGenericDialog(int16_t templateId, TQGetSetProc getSet, void* callerData, int cancelResult);

// Message box from string list `listId` (title, message, buttons 1001..1004);
// returns the button pressed (1 to 4), the last button when closed, 2 when the
// list has no title.
int TQMessageBoxWithParameters(int16_t listId, ConstStringPtr p0 = nullptr, ConstStringPtr p1 = nullptr,
                               ConstStringPtr p2 = nullptr, ConstStringPtr p3 = nullptr);
// Text-entry box from string list `listId` (title, prompt, label, buttons);
// `text` is read back when button 1001 ends it. Returns the button (1 to 3).
int TQGetStringBox(int16_t listId, StringPtr text, int16_t maxLength);

// Replaces "^0".."^3" by the parameters (null: nothing), "^x" by x; the result
// keeps at most min(maxLength, 255) characters.
void ParamString(StringPtr s, int16_t maxLength, ConstStringPtr p0, ConstStringPtr p1, ConstStringPtr p2,
                 ConstStringPtr p3);

void ErrorDialog(int errorCode, ConstStringPtr text);
// Prints the error ("Msg: ...") and shows it in a message box (at most three
// nested error boxes are shown).
void SuperErrorDialog(int messageCode, int errorCode, ConstStringPtr text);
void ReportError(int errorCode, ConstStringPtr text);
// Records the error for the application's slow idle to show later.
void SuperReportError(int messageCode, int errorCode, ConstStringPtr text);

int Warning(int16_t templateId);
int WarnUser(int16_t templateId);
int GetStr(int16_t templateId, StringPtr text, int16_t maxLength);
int LoginDialog(int16_t templateId, int firstId, StringPtr first, uint8_t firstMax, int secondId, StringPtr second,
                uint8_t secondMax);

// ---- Control helpers ----

void GenDlgSetTextCallBack(HWND dialog, void* callerData, int set);
void GetSetStrAndLen(HWND dialog, void* callerData, int set);
void GetSetLogin(HWND dialog, void* callerData, int set);
int GetSetCheck(HWND dialog, int id, int value, int set);
int GetSetRadio(HWND dialog, int firstId, int lastId, int index, int set);
long GetSetDItemNum(HWND dialog, int id, long value, int set);
void GetSetDItemStr(HWND dialog, int id, StringPtr text, int16_t maxLength, int set);
void TQSetDlgTitle(HWND dialog, ConstStringPtr title);
void TQHideDlgItem(HWND dialog, int id);
// Fits a text control to its text (word-wrapped in its own font); buttons
// 1001-1009 below it and the dialog follow the change of height.
void TQFixDialogSize(HWND dialog, int id);
void EnableAllButThis(HWND window, BOOL enable);
INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

// ---- Who answers ----
// A dialog is run by the display driver (platform/display_driver.h) until one of
// its commands ends it. When nobody can answer (no display), it is closed as its
// window's close box would: IDCANCEL, which ends it with 2.
