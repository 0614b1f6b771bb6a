// The input source: the display backend (or a test) feeds physical mouse and
// keyboard state here; the layer turns changes into mouse and key messages for
// the window under the cursor, the capture window or the focus window, and keeps
// the state GetAsyncKeyState / GetKeyState / GetCursorPos report.
//
// For tests there is a time-scripted source tied to the fake clock: while a script
// is running, every poll (GetAsyncKeyState, GetCursorPos, PeekMessageA,
// GetMessageA) first advances the fake clock by the poll step, then
// applies every scripted event that has become due. A polling tracking loop thus
// sees the same states at the same times on every run and always ends: when the
// last event has been applied the script ends, with every mouse button released.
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
// with a US layout); TranslateMessage turns it into WM_CHAR.
void QvInjectKey(int vkey, bool down, char ch = 0);
// Typed text that has no key of its own (from an input method): WM_CHAR per byte
// to the focus window.
void QvInjectText(const char* text);

// Clears all input state (buttons and keys up, cursor at 0,0, no script).
void QvResetInput();

// --- The scripted source (requires the fake clock) ---------------------------
// Starts a script whose times are milliseconds after the current fake time;
// each poll advances the clock by `pollStepMs` (at least 1).
void QvInputScriptBegin(unsigned pollStepMs = 1);
void QvInputScriptMouse(DWORD atMs, int x, int y, unsigned buttons);
void QvInputScriptKey(DWORD atMs, int vkey, bool down, char ch = 0);
void QvInputScriptWheel(DWORD atMs, int delta);
// True while events remain to be applied.
bool QvInputScriptActive();
// Drops the remaining events (the buttons are released).
void QvInputScriptEnd();

// Called by the polls listed above; advances a running script. Returns true if the
// script moved the clock.
bool QvInputPoll();
