// Pop-up menus as windows of the window layer: TrackPopupMenu makes one, a
// borderless top-most window of class "#32768" owned by the window that asked,
// which lays out and draws its items like any window paints itself. The display
// driver only lets the user work it (platform/display_driver.h): headless, a
// test can draw it, read its pixels and drive it with injected input.
//
// While it is up the menu window has the mouse capture: a press outside it
// dismisses it, a release over an enabled command chooses that command. Keys are
// handed to it by QvDispatchPopupMenuMessage whichever window has the focus:
// Up and Down move the highlight over the enabled commands, Return chooses the
// highlighted one, Escape dismisses. WM_CANCELMODE dismisses it too (the driver
// sends it for a press outside every window of the program).
#pragma once

#include "platform/display_driver.h"
#include "platform/winuser.h"

// The window class of pop-up menus.
inline constexpr char kQvPopupMenuClass[] = "#32768";

// A menu dropped from a menu bar runs with this id: Left and Right then end it
// with the codes below, so that the bar opens the neighbouring menu.
inline constexpr int kQvMenuBarRunId = 1;
inline constexpr int kQvPopupMenuLeft = -1;
inline constexpr int kQvPopupMenuRight = -2;
// The pointer moved onto another title of the bar (one that drops a menu):
// the run ends with this code less the title's position, and the bar drops
// that title's menu.
inline constexpr int kQvPopupMenuBarTitle = -100;

// The menu a pop-up menu window shows, or null when `popup` is no such window.
HMENU QvPopupMenuOf(HWND popup);

// Dispatches one message taken from the queue during a pop-up menu's run; key
// messages go to the menu window. Drivers use this in their run loop.
void QvDispatchPopupMenuMessage(const QvModalRun& run, MSG& msg);

namespace qvwin {
// Makes and shows the menu window for `menu` at screen point (x, y), kept on the
// screen, painted at once; `run` (window filled in here) is ended by a choice or
// a dismissal. Null when the menu has nothing to show.
HWND CreatePopupMenuWindow(HMENU menu, int x, int y, HWND owner, QvModalRun* run);
}  // namespace qvwin
