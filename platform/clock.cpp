/*
 * Time reads and sleeps pass through one atomic switch: when it is off they use the monotonic
 * system clock, when it is on a 32-bit counter that Sleep and QvClockAdvance move forward.
 * QvMonotonicMicroseconds ignores the switch.
 */
#include "platform/clock.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <ctime>

namespace {

uint64_t MonotonicMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Whole milliseconds, rounded down: 2 s and 345678901 ns give 2345.
    return static_cast<uint64_t>(ts.tv_sec) * 1000u + static_cast<uint64_t>(ts.tv_nsec) / 1000000u;
}

std::atomic<bool> gFake{false};
std::atomic<DWORD> gFakeMs{0};

}  // namespace

int64_t QvMonotonicMicroseconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

DWORD GetTickCount() {
    if (gFake.load(std::memory_order_acquire)) return gFakeMs.load(std::memory_order_acquire);
    // Counted from the system's start, so values differ between processes
    // started in the same few milliseconds (links seed their scramblers with it).
    return static_cast<DWORD>(MonotonicMs());
}

void Sleep(DWORD milliseconds) {
    if (gFake.load(std::memory_order_acquire)) {
        gFakeMs.fetch_add(milliseconds, std::memory_order_acq_rel);
        return;
    }
    // Split because tv_nsec must stay below one billion: 1500 ms becomes 1 s and 500000000 ns.
    timespec req{static_cast<time_t>(milliseconds / 1000), static_cast<long>(milliseconds % 1000) * 1000000L};
    // Receives the unslept time when a signal interrupts the wait, so the loop resumes with the
    // remainder, not the full time.
    timespec rem{};
    while (nanosleep(&req, &rem) != 0 && errno == EINTR) req = rem;
}

void QvClockUseFake(bool on) { gFake.store(on, std::memory_order_release); }
bool QvClockIsFake() { return gFake.load(std::memory_order_acquire); }
void QvClockSetFake(DWORD milliseconds) { gFakeMs.store(milliseconds, std::memory_order_release); }
void QvClockAdvance(DWORD milliseconds) { gFakeMs.fetch_add(milliseconds, std::memory_order_acq_rel); }
