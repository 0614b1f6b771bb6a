// The millisecond clock. GetTickCount counts milliseconds since the system
// started (CLOCK_MONOTONIC), in 32 bits, wrapping after about 49.7 days like
// the Windows call; callers compare times by unsigned subtraction.
//
// Tests switch to a fake clock that moves only when told. While the fake clock
// is on, Sleep does not block: it advances the fake clock by the requested time,
// so code that polls with Sleep runs to its deadline at once. Message times and
// timers of the window layer read GetTickCount, so they follow the fake clock too.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

DWORD GetTickCount();
// Microseconds of the real monotonic clock, for measuring short intervals
// (never faked).
int64_t QvMonotonicMicroseconds();
void Sleep(DWORD milliseconds);

// Fake clock for tests. Turning it on keeps the fake value last set (0 at first).
void QvClockUseFake(bool on);
bool QvClockIsFake();
void QvClockSetFake(DWORD milliseconds);
void QvClockAdvance(DWORD milliseconds);
