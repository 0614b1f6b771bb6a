/*
 * Keeps time for the task library and gives the answers of a program with a single task. TQTimer
 * stores clock readings in milliseconds and compares unsigned differences, taking its time either
 * from GetTickCount or from the rough tick clock. Reading the rough clock also updates
 * gRoughTicks, which decides when the cached date is renewed. The task calls work on a few plain
 * globals or return fixed values, without locking. Reports go through one replaceable callback, or
 * to the debug output when none is set.
 */
#include "task/timers.h"

#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "platform/clock.h"
#include "task/worker.h"

// ---------------------------------------------------------------------------
// Conversions.

uint32_t TicksToMs(uint32_t ticks) { return ticks * 100u / 6u; }
uint32_t TicksToNative(uint32_t ticks) { return TicksToMs(ticks); }
// Both directions truncate, so a round trip can lose a tick: 10 ticks give 166 ms, which give 9
// ticks. The product fits 32 bits up to 715827882 ms and wraps above that.
uint32_t MsToTicks(uint32_t ms) { return ms * 6u / 100u; }
uint32_t NativeToTicks(uint32_t native) { return MsToTicks(native); }
uint32_t MsToNative(uint32_t ms) { return ms; }
uint32_t NativeToMs(uint32_t native) { return native; }

// ---------------------------------------------------------------------------
// TQTimer.

uint32_t TQTimer::GetNativeTickCount(int roughClock) {
    // The rough clock runs in ticks scaled by 100/6, so its values differ from GetTickCount: 62
    // ticks read as 1033. Readings of the two clocks must not be mixed, which is why a timer
    // passes its own rough flag each time.
    if (roughClock) return TicksToNative(TQTaskRoughTickCount(0));
    return static_cast<uint32_t>(GetTickCount());
}

uint32_t TQTimer::GetNativeTickCountMS(int roughClock) { return GetNativeTickCount(roughClock); }

// With the rough clock the count goes through milliseconds and back, so it can be one lower than
// the raw tick count.
uint32_t TQTimer::GetTQTickCount(int roughClock) { return NativeToTicks(GetNativeTickCount(roughClock)); }

// Base and length both 0 is the pair IsExpired reports as expired.
TQTimer::TQTimer() : start(0), expiryBase(0), expiryLen(0), rough(1) { start = GetNativeTickCount(rough); }

TQTimer::TQTimer(unsigned long ticks, int roughClock) : start(0), expiryBase(0), expiryLen(0), rough(roughClock) {
    // Capping before the cast keeps large 64-bit values from being truncated, and keeps ticks *
    // 100 within 32 bits.
    if (ticks > kMaxTicks) ticks = kMaxTicks;
    expiryLen = TicksToMs(static_cast<uint32_t>(ticks));
    // One reading serves both fields, so the stopwatch and the expiry count from the same moment.
    start = expiryBase = GetNativeTickCount(rough);
}

// Only the expiry changes; start, and with it Elapsed, is left alone.
void TQTimer::SetExpiry(unsigned long ticks) {
    expiryBase = GetNativeTickCount(rough);
    expiryLen = TicksToMs(static_cast<uint32_t>(ticks));
}

void TQTimer::SetExpiryMs(unsigned long ms) {
    expiryBase = GetNativeTickCount(rough);
    // A length of 0xFFFFFFFF equals kNever, so it means no expiry at all.
    expiryLen = static_cast<uint32_t>(ms);
}

void TQTimer::SetExpiryNever() {
    expiryBase = GetNativeTickCount(rough);
    expiryLen = kNever;
}

bool TQTimer::IsExpired() const {
    if (expiryLen == kNever) return false;
    // A shortcut that spares the clock read; a zero length would expire below anyway.
    if (expiryBase == 0 && expiryLen == 0) return true;
    // The unsigned difference stays right when GetTickCount wraps: base 0xFFFFFFF0 and now 0x10
    // give 32 ms. A difference above 0x7FFFFFFF, as when the clock reads earlier than the base,
    // counts as expired.
    uint32_t d = GetNativeTickCount(rough) - expiryBase;
    return d > 0x7FFFFFFFu || d >= expiryLen;
}

// Restarts the stopwatch without moving the expiry.
void TQTimer::Start() { start = GetNativeTickCount(rough); }

uint32_t TQTimer::Elapsed() const { return NativeToTicks(GetNativeTickCount(rough) - start); }

uint32_t TQTimer::ElapsedMS() const { return NativeToMs(GetNativeTickCount(rough) - start); }

// ---------------------------------------------------------------------------
// Rough clocks.

uint32_t gRoughTicks = 0;
uint32_t gRoughDate = 0;
uint32_t gDateTicks = 0;

uint32_t TQTaskRoughTickCount(int) {
    // Every call reads the clock; the stored copy is what TQTaskRoughDateTime goes by.
    gRoughTicks = static_cast<uint32_t>(TQTickCount());
    return gRoughTicks;
}

uint32_t TQTaskRoughDateTime(unsigned long* out) {
    // The tick count is read here only if it is still 0. Otherwise the date's age is judged by the
    // last TQTaskRoughTickCount call, so the cached date stands still while nobody makes one.
    if (gRoughTicks == 0) gRoughTicks = static_cast<uint32_t>(TQTickCount());
    // With gDateTicks at 1000, a rough count of 1060 still returns the cached date and 1061 reads
    // a new one.
    if (gRoughTicks - gDateTicks > 60u) {
        unsigned long now = 0;
        TQGetDateTime(&now);
        gRoughDate = static_cast<uint32_t>(now);
        gDateTicks = gRoughTicks;
    }
    if (out) *out = gRoughDate;
    return gRoughDate;
}

// ---------------------------------------------------------------------------
// Plain operations.

unsigned long TQTaskSafeGUIAssign(unsigned long v) { return v > 0x7FFFFFFFul ? 0x7FFFFFFFul : v; }

unsigned long TQTaskSafeGUIIncr(unsigned long& v) {
    unsigned long n = v + 1;
    // Saturates at 0x7FFFFFFF; the test for 0 catches the wrap from the largest unsigned long.
    if (n > 0x7FFFFFFFul || n == 0) n = 0x7FFFFFFFul;
    v = n;
    return v;
}

// Returns the value before the change, unlike TQTaskSafeGUIIncr, which returns the new one. These
// are ordinary memory operations, not atomic ones.
long TQTaskSafeIncr(long* p) { return (*p)++; }
long TQTaskSafeDecr(long* p) { return (*p)--; }

long TQTaskSafeSet(long* p, long v) {
    long old = *p;
    *p = v;
    return old;
}

// ---------------------------------------------------------------------------
// Per-task values.

namespace {
long gUserID = 1;
long gUserData = 1;
char gUserText[32] = {};
unsigned gSharedMode = 0;
TQTaskID gPrevTask = 0;  // never set in the single-threaded form
uint32_t gDummySemaphore = 0;
TQTaskReporter gReporter = nullptr;
}  // namespace

// Every nonzero id reads the same single value, since the setters take no task.
long TQTaskGetUserID(TQTaskID task) { return task ? gUserID : 0; }
long TQTaskGetUserData(TQTaskID task) { return task ? gUserData : 0; }
void TQTaskSetUserID(long v) { gUserID = v; }
void TQTaskSetUserData(long v) { gUserData = v; }

void TQTaskGetUserText(char* out, TQTaskID task) {
    if (!out) return;
    if (task == 0) {
        // Copies the full 32 bytes whatever the text length, so out must have room for all of
        // them.
        std::memcpy(out, gUserText, sizeof gUserText);
    } else {
        out[0] = 0;
    }
}

// Points into the live buffer, so the text changes with the next TQTaskSetUserText.
const char* TQTaskGetUserText(TQTaskID task) { return task == 0 ? gUserText : ""; }

void TQTaskSetUserText(const char* text, TQTaskID task) {
    if (task != 0) return;
    size_t n = 0;
    if (text) {
        // At most 31 characters are kept, leaving room for the terminator. A null text clears the
        // value.
        while (n < 31 && text[n]) {
            gUserText[n] = text[n];
            ++n;
        }
    }
    gUserText[n] = 0;
}

// Returns 0 for the current task and 1 for any other id, the reverse of a success flag.
int TQTaskGetState(TQTaskID task, tTQTaskState* out) {
    if (task == 0) {
        if (out) *out = 7;
        return 0;
    }
    if (out) *out = 0;
    return 1;
}

void TQTaskSetShared(unsigned mode) { gSharedMode = mode; }
unsigned TQTaskGetShared() { return gSharedMode; }

int TQTaskGetContext(tTQTaskContext* context, int) {
    // Only the first word is written; the other seven keep what the caller had there.
    if (context) context->words[0] = 0;
    return 1;
}

TQTaskID TQTaskGetPrevID() { return gPrevTask; }

// Runs mainProc directly on the caller's stack and returns when it does; the remaining arguments
// are ignored.
long TQTaskMain(long, void*, int, TQTaskMainProc mainProc, void* data) { return mainProc ? mainProc(data) : 0; }

// All semaphores share one dummy address, which serves only as a non-null handle. Nothing is
// counted, so TQTaskGetSemaphore returns at once.
void* TQTaskCreateSemaphore(unsigned long) { return &gDummySemaphore; }
int TQTaskGetSemaphore(void* sem, long) { return sem != nullptr; }
int TQTaskRelSemaphore(void* sem, long) { return sem != nullptr; }

int TQTaskDestroySemaphore(void*& sem) {
    int wasSet = sem != nullptr;
    // Clearing the caller's handle makes a second destroy return 0.
    sem = nullptr;
    return wasSet;
}

void TQTaskGetWorkerStats(tTQTaskWorkerStats* stats, int) {
    if (stats) std::memset(stats, 0, sizeof *stats);
}

// ---------------------------------------------------------------------------
// Stubs.

TQTaskID TQTaskGetID() { return 0; }
long TQTaskGetEvents(int) { return 0; }
long TQTaskSleep(unsigned long) { return 0; }
TQTaskID TQTaskGetInvoker(_TQMSG*) { return 0; }
// The proc is not called; the returned 0 is no task's id.
TQTaskID TQTaskCreate(unsigned long, TQTaskProc, void*, int) { return 0; }
long TQTaskSwitches(int) { return 0; }
long _TQTaskPreInit() { return 0; }
long TQTaskGetHot(TQTaskID) { return 0; }
long TQTaskIsHot(TQTaskID) { return 0; }
long TQTaskIsTasking() { return 0; }
long TQTaskSend(TQTaskID, _TQMSG*) { return 0; }
long TQTaskSend(TQTaskID, _TQMSG*, long*) { return 0; }
// This overload answers 1, while the two taking a message pointer answer 0. In none of them is
// *reply written.
long TQTaskSend(TQTaskID, long, long*) { return 1; }
_TQMSG* TQTaskReceive(int) { return nullptr; }
_TQMSG* TQTaskEnd() { return nullptr; }
long _TQTaskInit(long, void*, int) { return -1; }
void TQTaskYield(unsigned long, int) {}
void TQTaskStartTasking() {}
void TQTaskStopTasking() {}
void TQTaskWake(TQTaskID, long) {}
void TQTaskReply(_TQMSG*, long) {}
void TQTaskKill(TQTaskID) {}
void ShowCPU() {}
void TQTaskStartRegion(int) {}
void TQTaskEndRegion(int) {}
void TQTaskGetMutex(long&) {}
void TQTaskRelMutex(long&) {}
void TQTaskDebugSemaphores(int) {}
void TQTaskSetHot(TQTaskID, tTQTaskHotState) {}
void TQTaskDumpTask(TQTaskID, int, TQTaskOutputProc) {}
void TQTaskRequireAutoStack() {}

// ---------------------------------------------------------------------------
// Reports.

void TQTaskSetReporter(TQTaskReporter reporter) { gReporter = reporter; }
TQTaskReporter TQTaskGetReporter() { return gReporter; }

void TQTaskReportV(int a, int b, const char* format, va_list args) {
    if (gReporter) {
        // The reporter gets the unformatted text and the argument list, and replaces the debug
        // output entirely.
        gReporter(a, b, format, args);
        return;
    }
    TQvprintf(format, args);
}

void TQTaskReport(int a, int b, const char* format, ...) {
    va_list args;
    va_start(args, format);
    TQTaskReportV(a, b, format, args);
    va_end(args);
}

void TQTaskReport(const char* format, ...) {
    va_list args;
    va_start(args, format);
    TQTaskReportV(0, 0, format, args);
    va_end(args);
    // The line end is added only for the debug output; a reporter gets the format without it.
    if (!gReporter) TQprintf("\n");
}

// Must keep a constant initializer: the constructor of the global TQSystem reads it during
// start-up, possibly before this file's dynamic initialization.
int gIsFakeKernel = 1;
