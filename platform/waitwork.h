// Work the main loop does on the way to sleeping, and looks at the posted
// messages that do not run the descriptors' callbacks (PeekMessageA polls every
// watched descriptor first, which costs a system call each time).
#pragma once

#include "platform/wintypes.h"

using QvBeforeSleep = void (*)(void* ctx);

// `fn(ctx)` runs once, the next time GetMessageA or WaitMessage is about to
// wait for something to arrive (before its poll). A second call for the same
// `ctx` while the first waits does not add another. Work that may be left for
// a while but never past the moment the program rests goes here: bytes a
// transfer holds in memory, for instance.
void QvCallBeforeSleep(QvBeforeSleep fn, void* ctx);
// The call for `ctx` is not made (its owner goes, or did the work itself).
void QvCancelBeforeSleep(void* ctx);
// Runs every waiting call now (the loop is about to sleep); each may register
// again, for the next time.
void QvRunBeforeSleep();

// Whether `message` for `hwnd` (null: any window) is among the posted messages.
bool QvPostedMessageWaiting(HWND hwnd, UINT message);
// Takes every posted `message` (for any window) out of the queue.
void QvDropPostedMessages(UINT message);
