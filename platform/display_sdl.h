// The SDL2 display driver: the program runs headless (windows, painting and input
// all in memory, the null driver of platform/display_driver.h answering for the
// user) unless this driver is started. It shows every
// visible top-level window in its own borderless native window at its screen
// position, drawn entirely from the window's surface (our own caption, frame
// and menu bar included), and feeds the desktop's mouse, wheel and keyboard
// input, text clipboard and dropped files back into the window layer.
//
// Choice of mode, made by QvDisplayStart from the environment:
//   QV_DISPLAY=headless        headless, whatever else is set
//   QV_DISPLAY=sdl             the SDL2 backend
//   otherwise                  the SDL2 backend when DISPLAY or WAYLAND_DISPLAY is
//                              set, else headless
// When the backend cannot start (no display reachable) the program stays headless.
//
// Everything here runs on the program thread. SDL events are pumped from the
// message loop (GetMessageA / PeekMessageA look at them through the idle pump), so
// the loop stays responsive while it sleeps.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/wintypes.h"

// Starts the SDL2 driver if the environment asks for it (see above) and installs
// it as the display driver. Returns true when it runs, false when the program
// stays headless. Windows already visible are shown at once. A second call while
// running returns true.
bool QvDisplayStart();
// Closes every native window, shuts the backend down and puts back the driver
// that was installed before (headless again). Safe to call when nothing runs.
void QvDisplayStop();
// True while the SDL2 backend runs.
bool QvDisplayRunning();

// Brings every native window up to date with its surface (normally done from the
// message loop; tests and modal code call it directly) and handles waiting desktop
// events.
void QvDisplayFlush();

// --- Text clipboard of the desktop -------------------------------------------
// Text is in the system charset with CR LF line ends inside the program; on the
// desktop it is UTF-8 with LF line ends. platform/clipboard.h passes CF_TEXT
// through the driver both ways, with these conversions. Characters the system
// charset lacks become '?'.
std::string QvClipboardTextToDesktop(std::string_view systemText);
std::string QvClipboardTextFromDesktop(std::string_view utf8Text);

// --- Helpers of the backend, exposed for tests -------------------------------
// The virtual-key code of an SDL keycode (SDL_Keycode value), 0 when the key has none.
int QvSdlKeycodeToVirtualKey(int sdlKeycode);

// The buttons a message box of `type` shows, left to right, with the answer
// each gives. `isDefault` marks the button Return presses (MB_DEFBUTTONn, the
// first when n is beyond the buttons); `isEscape` the one Escape presses (Cancel,
// or OK on a box with only OK; none otherwise). Empty for an unknown type.
struct QvBoxButton {
    int answer;
    const char* label;
    bool isDefault;
    bool isEscape;
};
std::vector<QvBoxButton> QvMessageBoxButtons(UINT type);
