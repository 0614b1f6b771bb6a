// What the default window procedure does with the mouse and keys in a window's
// frame: the menu bar worked with the mouse or the keyboard (Alt, F10, arrows,
// Return, Escape, mnemonics), the system menu, the caption buttons, and the loop
// that moves or sizes a window with the mouse or the arrow keys. Each runs modal
// until it ends; they poll the input state and the queue, so a time-scripted
// input source (platform/input.h) drives them headless, and with nobody to answer
// (no display, no script) they end at once. Not for use outside platform/.
//
// A press on a window's standard scroll bar (HTVSCROLL, HTHSCROLL) runs in the
// same way; its held arrow or track repeats on a timer, so its wait sleeps in
// the queue's poll.
#pragma once

#include <vector>

#include "platform/display_driver.h"
#include "platform/winuser.h"

namespace qvwin {

// The items of a menu bar laid out in `bar` (window coordinates): one rectangle
// per item, empty for separators. `dc` measures the texts.
std::vector<RECT> MenuBarLayout(HMENU menu, HDC dc, const RECT& bar);
// The bar's item rectangles of a window in screen coordinates (none without a bar).
std::vector<RECT> MenuBarItemsOnScreen(HWND hwnd);
// The bar item under a screen point, -1 for none.
int MenuBarItemAt(HWND hwnd, POINT screen);

// Works the window's menu bar: opened on item `item` (by the mouse: its menu
// drops at once), or from the keyboard with `key` 0 (Alt or F10: the first title
// is highlighted) or a mnemonic character. The chosen command is posted to the
// window as WM_COMMAND.
void TrackMenuBar(HWND hwnd, int item, bool byMouse);
void TrackMenuBarKey(HWND hwnd, char key);
// Drops the window's system menu at a screen point (from the keyboard with its
// first command highlighted); the choice is posted as WM_SYSCOMMAND.
void TrackSystemMenu(HWND hwnd, POINT at, bool byKeyboard);

// The move (SC_MOVE) or size (SC_SIZE with the WMSZ edge in the low bits) loop,
// started by the mouse at `start` (screen) or, with `keyboard`, from the arrow keys.
void RunMoveSize(HWND hwnd, WPARAM command, POINT start, bool keyboard);
// A press on a caption button (HTCLOSE, HTMINBUTTON, HTMAXBUTTON): shown pressed
// while the button is held over it; the command is sent when it is released there.
void TrackCaptionButton(HWND hwnd, WPARAM hit);
// Draws the caption buttons and the system-menu box into the caption rectangle
// (window coordinates) of a window DC; `pressed` is the hit code shown pressed.
void DrawCaptionButtons(HWND hwnd, HDC dc, const RECT& caption, WPARAM pressed);

// A press at `screen` on the window's standard bar `hit` (HTVSCROLL or
// HTHSCROLL), worked as on Windows until the button is let go: the window gets
// WM_VSCROLL or WM_HSCROLL (lParam 0) and sets the position itself. An arrow
// sends SB_LINEUP or SB_LINEDOWN, the track beside the thumb SB_PAGEUP or
// SB_PAGEDOWN, again after 400 ms and then every 50 ms while held there; the
// thumb sends SB_THUMBTRACK with the position under the pointer as it is
// dragged and SB_THUMBPOSITION when let go. Every press ends with SB_ENDSCROLL.
// A disabled window's bars take no press; a bar without range (or without
// room for its thumb) takes presses only on its arrows.
void TrackScrollBar(HWND hwnd, WPARAM hit, POINT screen);

// Nothing is queued: waits a little for input (the display's next events, or the
// script's next step); false when no input can come (nobody is there).
bool WaitForInput();

// Runs a modal pop-up menu window until it ends: from the input script while one
// runs, else through the display driver. False when nobody could work it.
bool RunPopupMenuWindow(QvModalRun& run);

}  // namespace qvwin
