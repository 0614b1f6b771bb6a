// Worker requests in the single-threaded form of the task library: a request
// record carries one operation for a worker function (the file-system commands,
// the link layer's host-name look-ups); oswDispatchIO runs the worker in line on
// the caller's thread and returns once the request is complete.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// The block a pending operation completes on (shaped like the Win32 record).
// Offset/OffsetHigh give the file position of a positioned read or write.
struct tTQOverlapped {
    uintptr_t Internal;      // status: kStatusPending while the operation runs
    uintptr_t InternalHigh;  // bytes transferred
    DWORD Offset;
    DWORD OffsetHigh;
    HANDLE hEvent;
};
inline constexpr uintptr_t kStatusPending = 0x103;  // STATUS_PENDING

// State bits of tTQIORequest::flags.
inline constexpr uint32_t kIOBusy = 1;   // handed to a worker, not yet run
inline constexpr uint32_t kIODone = 2;   // the worker function has run
inline constexpr uint32_t kIOAsync = 4;  // overlapped I/O still pending

// The head of every request.
struct tTQIORequest {
    uint32_t result;  // 0, a Win32 error code or a file-library code (41xx)
    HANDLE handle;    // the file handle an operation works on
    uint32_t count;   // bytes wanted on entry, bytes transferred on completion
    uint32_t flags;   // kIOBusy, kIODone, kIOAsync
    tTQOverlapped overlapped;
};

struct tTQWorkerReq;
using TQWorkerProc = uint32_t (*)(tTQWorkerReq* request);

struct tTQWorkerReq {
    tTQIORequest head;
    TQWorkerProc proc;  // fsWorker, zovWorker, ...
    uint32_t cmd;
    uint32_t param1, param2, param3;
    void* pParam1;
    void* pParam2;
    void* pParam3;
    void* pParam4;
};

// Worker-pool statistics: six words, all zero in this form.
struct tTQTaskWorkerStats {
    uint32_t words[6];
};
extern tTQTaskWorkerStats WorkerStats;

// Module flags; all 0 in the single-threaded form.
extern int oswUseThreads;
extern int gbAllowAsyncIO;  // kept with the abstract file (foundation/cfile.h)

// Request life: clear, fill cmd and parameters, dispatch.
void oswInitReq(tTQWorkerReq* request);
uint32_t oswDispatchIO(tTQWorkerReq* request, TQWorkerProc proc, int async);
// Runs the worker function of a request (4125 when there is none) and marks it done.
void oswWorkerRequest(tTQWorkerReq* request);

// Worker-layer calls of the single-threaded form.
int oswInit(int useThreads);
void oswExit();
void oswSetWorkers(unsigned short count);
void TQTaskSetWorkers(unsigned count);
void oswGetWorkers(unsigned short* current, unsigned short* maximum);
int TQTaskDedicateWorker(int on);
void oswGetWorkerStats(tTQTaskWorkerStats* stats, int reset);

// Completion.
uint32_t TQTaskWaitIO(tTQIORequest* request);
int TQTaskIOCompleted(tTQIORequest* request);
uint32_t TQTaskIOResult(tTQIORequest* request);
int CheckAsyncResult(tTQIORequest* request);
int AsyncRCCompleted(uint32_t error);
