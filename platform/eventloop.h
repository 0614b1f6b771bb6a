// The one main loop's wait: GetMessageA sleeps in poll() on the descriptors that
// transports register here and on the next timer, so a socket or a serial line
// becoming readable wakes the program. Callbacks run on the program thread, inside
// GetMessageA / PeekMessageA / WaitMessage, never from a signal.
#pragma once

using QvPollReady = void (*)(int fd, short revents, void* ctx);

// Watches `fd` for `events` (POLLIN, POLLOUT ...); `ready` is called with the
// returned events (POLLHUP and POLLERR included). Returns an id (> 0) for
// QvRemovePollDescriptor, or -1 for a bad descriptor or callback. A callback may
// remove its own or any other descriptor.
int QvAddPollDescriptor(int fd, short events, QvPollReady ready, void* ctx);
void QvRemovePollDescriptor(int id);

// Wakes a GetMessageA sleeping in poll(); safe to call from another thread or a
// signal handler (it writes to an eventfd). The wake-up itself posts no message.
void QvWakeMainLoop();

// A stop of the whole program was asked (a stop signal): set from a signal
// handler. A message box up then, or shown afterwards, ends at once with its
// cancel answer, so that the program ends as asked instead of waiting for
// someone to answer it.
void QvRequestStop();
bool QvStopRequested();

// Runs the ready callbacks of the registered descriptors, waiting at most
// `timeoutMs` (0: just look, -1: until something is ready or a wake-up).
// Returns the number of callbacks run.
int QvPollDescriptors(int timeoutMs);

// ---------------------------------------------------------------------------
// The wake-up message and its target
//
// The application publishes its main windows here when the framework creates
// them, so that the lower layers (transports, the debug console, the menu bar)
// reach them without knowing the framework.

#include <cstdint>

#include "platform/wintypes.h"

// The application's main frame window; null before the frame exists and after
// it is gone. Transports and the debug console post the wake-up message to it;
// the menu bar redraws its bar.
extern HWND ghMainWindow;
// The frame's MDI client window; null before the frame creates it. Asked with
// WM_MDIGETACTIVE whether the active child window is maximized.
extern HWND hWndMDIClient;

// The message that only wakes the main loop (wParam -1; lParam 2 from the
// transports, 0 from the debug console).
inline constexpr UINT kWakeUpMessage = 9912;

// Transport events seen since the main loop last looked: raised by the
// connection layer, read and cleared by the debug console's key wait.
extern int32_t ZOVEventCount;
