// The top-level windows of the same user's other running instance: FindWindowA
// looks there when no window of this process matches, and PostMessageA to a
// window found there carries the message over.
//
// An instance that publishes its windows listens on the Unix-domain socket
// "windows" in the user's private runtime folder (QvTempFolder, mode 0700).
// Both ends check the peer with SO_PEERCRED: a process of another user is
// closed without a word. One connection carries one request:
//   'F' class NUL title NUL        -> 'f' u64 window id (0: none)
//   'P' u64 id, u32 msg, u64 wParam, u64 lParam   -> 'p' u8 posted
// each framed by a little-endian u32 length. Only WM_COMMAND is carried over:
// a message whose parameters could be pointers means nothing in another process.
#pragma once

#include "platform/wintypes.h"

// Starts answering the other instances' lookups (once; later calls do nothing).
// False when the socket cannot be made or another instance already listens.
bool QvPublishWindows();
// Answers the lookups already waiting (or coming within `timeoutMs`), and
// nothing else of the main loop: for a modal run that does not go through the
// main loop (a message box the desktop shows). Returns the number answered.
int QvServePublishedWindows(int timeoutMs);
// Stops answering and removes the socket.
void QvUnpublishWindows();

// The other instance's top-level window of that class and title (either may be
// null: any), as a handle of this process that only PostMessageA understands;
// null when none answers.
HWND QvFindRemoteWindow(const char* className, const char* windowName);
bool QvIsRemoteWindow(HWND hwnd);
BOOL QvPostRemoteMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
