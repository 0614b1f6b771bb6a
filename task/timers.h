// The task library in its single-threaded form: tick timers (TQTimer), the rough
// clocks, the per-task values of the one task, the report channel and the stubs
// that stand for task creation, messages and semaphores.
//
// A tick is the millisecond uptime divided by 16 (TQTickCount). TQTimer converts
// between ticks and milliseconds with the factor 100/6, as if a tick were 1/60 s.
#pragma once

#include <cstdarg>
#include <cstdint>

// ---------------------------------------------------------------------------
// Conversions between ticks and the timers' native unit (milliseconds).
// All unsigned 32-bit with truncation.
uint32_t TicksToMs(uint32_t ticks);      // ticks * 100 / 6
uint32_t TicksToNative(uint32_t ticks);  // same as TicksToMs
uint32_t MsToTicks(uint32_t ms);         // ms * 6 / 100
uint32_t NativeToTicks(uint32_t native); // same as MsToTicks
uint32_t MsToNative(uint32_t ms);        // identity
uint32_t NativeToMs(uint32_t native);    // identity

// ---------------------------------------------------------------------------
// The expiry and stopwatch object, counted in ticks. A value object; its four
// fields keep the documented order.
class TQTimer {
public:
    // Expired from the start: rough clock, no expiry base, zero length.
    TQTimer();
    // Expires after the given ticks (capped at 35791394); rough picks the clock.
    TQTimer(unsigned long ticks, int rough);

    void SetExpiry(unsigned long ticks);  // no cap: ticks * 100 wraps modulo 2^32
    void SetExpiryMs(unsigned long ms);
    void SetExpiryNever();
    bool IsExpired() const;
    void Start();
    uint32_t Elapsed() const;    // ticks since construction or the last Start
    uint32_t ElapsedMS() const;  // milliseconds since then

    // The timer's clock: the rough tick clock in native units when rough is
    // nonzero, else GetTickCount.
    static uint32_t GetNativeTickCount(int rough);
    static uint32_t GetNativeTickCountMS(int rough);
    static uint32_t GetTQTickCount(int rough);

    uint32_t start;       // clock value at construction or the last Start
    uint32_t expiryBase;  // clock value when the expiry was last set
    uint32_t expiryLen;   // ms; 0xFFFFFFFF = never
    int32_t rough;        // nonzero: the rough tick clock

    static constexpr uint32_t kNever = 0xFFFFFFFFu;
    static constexpr unsigned long kMaxTicks = 0x2222222u;  // 35791394
};

// ---------------------------------------------------------------------------
// Clocks of the task library.
extern uint32_t gRoughTicks;  // the last tick count read by TQTaskRoughTickCount
extern uint32_t gRoughDate;   // cached date-time (seconds since 1904)
extern uint32_t gDateTicks;   // gRoughTicks when gRoughDate was read

uint32_t TQTaskRoughTickCount(int unused = 0);
uint32_t TQTaskRoughDateTime(unsigned long* out);

// ---------------------------------------------------------------------------
// Plain "safe" operations (no second thread exists).
unsigned long TQTaskSafeGUIAssign(unsigned long v);
unsigned long TQTaskSafeGUIIncr(unsigned long& v);
long TQTaskSafeIncr(long* p);
long TQTaskSafeDecr(long* p);
long TQTaskSafeSet(long* p, long v);

// ---------------------------------------------------------------------------
// Per-task values of the one task. Task identifiers are plain numbers; 0 names
// the current task for the text calls and "no task" for the value calls.
using TQTaskID = unsigned long;
using tTQTaskState = long;
struct tTQTaskContext {
    uint32_t words[8];
};
struct tTQTaskWorkerStats;
struct _TQMSG;
using tTQTaskHotState = int;
using TQTaskMainProc = long (*)(void* data);
using TQTaskProc = void (*)(void* data);
using TQTaskOutputProc = void (*)(const char* text);

long TQTaskGetUserID(TQTaskID task);
long TQTaskGetUserData(TQTaskID task);
void TQTaskSetUserID(long v);
void TQTaskSetUserData(long v);
void TQTaskGetUserText(char* out, TQTaskID task);
const char* TQTaskGetUserText(TQTaskID task);
void TQTaskSetUserText(const char* text, TQTaskID task);
int TQTaskGetState(TQTaskID task, tTQTaskState* out);
void TQTaskSetShared(unsigned mode);
unsigned TQTaskGetShared();
int TQTaskGetContext(tTQTaskContext* context, int which);
TQTaskID TQTaskGetPrevID();
long TQTaskMain(long stack, void* p, int flags, TQTaskMainProc mainProc, void* data);

void* TQTaskCreateSemaphore(unsigned long initial);
int TQTaskGetSemaphore(void* sem, long timeout);
int TQTaskRelSemaphore(void* sem, long timeout);
int TQTaskDestroySemaphore(void*& sem);
void TQTaskGetWorkerStats(tTQTaskWorkerStats* stats, int reset);

// ---------------------------------------------------------------------------
// Stubs with fixed answers: the single-threaded form creates, switches and
// messages no tasks.
TQTaskID TQTaskGetID();
long TQTaskGetEvents(int mask);
long TQTaskSleep(unsigned long ms);
TQTaskID TQTaskGetInvoker(_TQMSG* msg);
TQTaskID TQTaskCreate(unsigned long stack, TQTaskProc proc, void* data, int priority);
long TQTaskSwitches(int reset);
long _TQTaskPreInit();
long TQTaskGetHot(TQTaskID task);
long TQTaskIsHot(TQTaskID task);
long TQTaskIsTasking();
long TQTaskSend(TQTaskID task, _TQMSG* msg);
long TQTaskSend(TQTaskID task, _TQMSG* msg, long* reply);
long TQTaskSend(TQTaskID task, long msg, long* reply);
_TQMSG* TQTaskReceive(int wait);
_TQMSG* TQTaskEnd();
long _TQTaskInit(long stack, void* p, int flags);
void TQTaskYield(unsigned long ticks, int flags);
void GiveUpCPU();
void TQTaskStartTasking();
void TQTaskStopTasking();
void TQTaskWake(TQTaskID task, long events);
void TQTaskReply(_TQMSG* msg, long reply);
void TQTaskKill(TQTaskID task);
void ShowCPU();
void TQTaskStartRegion(int region);
void TQTaskEndRegion(int region);
void TQTaskGetMutex(long& mutex);
void TQTaskRelMutex(long& mutex);
void TQTaskDebugSemaphores(int on);
void TQTaskSetHot(TQTaskID task, tTQTaskHotState state);
void TQTaskDumpTask(TQTaskID task, int flags, TQTaskOutputProc output);
void TQTaskRequireAutoStack();

// ---------------------------------------------------------------------------
// Report channel. Without a reporter, reports go to the debug console.
using TQTaskReporter = void (*)(int a, int b, const char* format, va_list args);
void TQTaskSetReporter(TQTaskReporter reporter);
TQTaskReporter TQTaskGetReporter();
void TQTaskReportV(int a, int b, const char* format, va_list args);
void TQTaskReport(int a, int b, const char* format, ...);
void TQTaskReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// 1: the task library runs single-threaded (worker requests run in line), so the
// system never reports the feature that worker threads need.
extern int gIsFakeKernel;
