// The input source: the display backend (or a test) feeds physical mouse and
// keyboard state here; the layer turns changes into mouse and key messages for
// the window under the cursor, the capture window or the focus window, and keeps
// the state GetAsyncKeyState / GetKeyState / GetCursorPos report.
//
// A timed input source (the tests' scripted input, on the fake clock) may be
// installed: while it is active, every poll (GetAsyncKeyState, GetCursorPos,
// PeekMessageA, GetMessageA) first lets it apply what has come due, so that a
// polling tracking loop sees the same states at the same times on every run.
#pragma once

#include "platform/wintypes.h"

// Physical mouse buttons (messages follow SM_SWAPBUTTON; GetAsyncKeyState reports
// the physical buttons, as on Windows).
enum : unsigned { QV_MOUSE_LEFT = 1, QV_MOUSE_RIGHT = 2, QV_MOUSE_MIDDLE = 4 };

// The mouse is at (x, y) in screen coordinates with `buttons` held down. A move
// makes WM_MOUSEMOVE (or WM_NCMOUSEMOVE), then each button change makes its
// button-down / up / double-click message at the new position. Messages go to
// the capture window, else to the window under the cursor; a press in an inactive
// top-level window first asks it WM_MOUSEACTIVATE and activates it.
void QvInjectMouse(int x, int y, unsigned buttons);
// A wheel turn of `delta` (WHEEL_DELTA = 120 per notch, positive away from the user).
void QvInjectWheel(int delta);
// A key went down (repeat when already down) or up. `ch` is the character the key
// makes with the current modifiers in the system charset (0: derived from the key
// with a US layout); TranslateMessage turns it into WM_CHAR. `textTaken`: the
// desktop's input method took the text of this press (a compose or dead key, a
// key typed into a composition), so a key that would make a printable character
// makes none; Return, Tab, Backspace and Escape keep theirs.
void QvInjectKey(int vkey, bool down, char ch = 0, bool textTaken = false);
// Typed text that has no key of its own (from an input method): WM_CHAR per byte
// to the focus window.
void QvInjectText(const char* text);

// Clears all input state (buttons and keys up, cursor at 0,0); a timed input
// source drops what it had left.
void QvResetInput();

// The physical state as the layer holds it, read without polling (for input
// sources that must know what they leave pressed).
POINT QvInputCursor();
unsigned QvInputButtons();
bool QvInputKeyDown(int vkey);

// --- A timed input source ----------------------------------------------------
// Input given at set times of the clock. Every entry must be set.
struct QvTimedInput {
    // Whether it still has input to give.
    bool (*active)();
    // One poll: may move the (fake) clock and apply what came due; true if it
    // moved the clock.
    bool (*poll)();
    // When its next input is due (a waiting GetMessageA moves the fake clock
    // there, or wakes then).
    bool (*nextTime)(DWORD* due);
    // Applies the input due now.
    void (*applyDue)();
    // The input state was reset: it drops what it had left to give.
    void (*reset)();
};
// Installs the source (null: none) and returns the one it replaces.
const QvTimedInput* QvSetTimedInput(const QvTimedInput* source);
// True while an installed source is active: the move/size loop and pop-up menus
// are then worked by it rather than by a user.
bool QvTimedInputActive();

// Called by the polls listed above; lets an active source go on. Returns true if
// it moved the clock.
bool QvInputPoll();
