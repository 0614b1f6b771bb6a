// Waiting for the program to finish what the last input asked for: its
// window's picture settling, its pop-up menus coming up. Every wait polls and
// returns as soon as its condition holds.
#pragma once

#include <string>

namespace appe2e {

// A digest of what window `window` (an X window id in decimal, as xdotool
// names it) shows now; empty when it cannot be read (gone or not mapped).
std::string WindowPictureDigest(const std::string& window);

// Whether the main thread of the program that owns `window` is waiting (not
// running nor ready to run): it has handled every event it was sent.
bool WindowOwnerIdle(const std::string& window);

// Waits until `window` shows the same picture for `quietMs` while its program
// waits for input. False when it was still changing after `ms`.
bool WaitSettled(const std::string& window, int quietMs = 150, int ms = 20000);

// WaitSettled for at most 3 s; the test goes on either way.
// A check that something did NOT happen after an input asks for a longer
// `quietMs`: the time for a request the program sent to reach the peer's
// transcript.
void Settle(const std::string& window, int quietMs = 250);
constexpr int kNothingMoreMs = 500;
// Settle for the window under the mouse pointer (the one the last click went
// to), or the window with the input focus when the pointer is over none.
void SettleUnderPointer(int quietMs = 250);

// The topmost mapped window of the screen that is a dialog (a message box,
// which the display library shows from a process of its own), or empty.
std::string TopDialog();

// Waits until at least `count` pop-up menus are on the screen. False when they
// did not come within `ms`.
bool WaitMenus(int count = 1, int ms = 20000);

}  // namespace appe2e
