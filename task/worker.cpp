#include "task/worker.h"

#include <cstring>

#include "platform/errors.h"

tTQTaskWorkerStats WorkerStats = {};
int oswUseThreads = 0;

namespace {
constexpr uint32_t kProgramError = 4125;  // "Program error": a request without worker
}

void oswInitReq(tTQWorkerReq* request) {
    if (request) std::memset(request, 0, sizeof *request);
}

void oswWorkerRequest(tTQWorkerReq* request) {
    request->head.result = request->proc ? request->proc(request) : kProgramError;
    request->head.flags |= kIODone;
    request->head.flags &= ~kIOBusy;
}

uint32_t oswDispatchIO(tTQWorkerReq* request, TQWorkerProc proc, int) {
    request->head.flags &= ~(kIODone | kIOBusy);
    request->proc = proc;
    oswWorkerRequest(request);
    return TQTaskWaitIO(&request->head);
}

int oswInit(int) { return 1; }
void oswExit() {}
void oswSetWorkers(unsigned short) {}
void TQTaskSetWorkers(unsigned) {}

void oswGetWorkers(unsigned short* current, unsigned short* maximum) {
    if (current) *current = 1;
    if (maximum) *maximum = 1;
}

int TQTaskDedicateWorker(int) { return 0; }

void oswGetWorkerStats(tTQTaskWorkerStats* stats, int reset) {
    if (stats) *stats = WorkerStats;
    if (reset) {
        WorkerStats = {};
        WorkerStats.words[5] = 1;
    }
}

int AsyncRCCompleted(uint32_t error) { return error != ERROR_IO_INCOMPLETE && error != ERROR_IO_PENDING; }

int CheckAsyncResult(tTQIORequest* request) {
    if (!(request->flags & kIOAsync)) return 0;
    if (request->overlapped.Internal == kStatusPending) return 0;
    // The operation has ended: its status is in Internal, the bytes in InternalHigh.
    uint32_t status = static_cast<uint32_t>(request->overlapped.Internal);
    if (status != 0 && !AsyncRCCompleted(status)) return 0;
    request->result = status;
    request->count = status == 0 ? static_cast<uint32_t>(request->overlapped.InternalHigh) : 0;
    request->flags &= ~kIOAsync;
    return 1;
}

int TQTaskIOCompleted(tTQIORequest* request) {
    if (request->flags & kIOBusy) return 0;
    if (!(request->flags & kIODone)) return 0;
    if (!(request->flags & kIOAsync)) return 1;
    return CheckAsyncResult(request);
}

uint32_t TQTaskIOResult(tTQIORequest* request) { return request->result; }

uint32_t TQTaskWaitIO(tTQIORequest* request) {
    // On the one thread nothing can finish a request between two looks: a request
    // that is not complete now never will be. Rather than spin for ever, such a
    // request answers ERROR_IO_INCOMPLETE and stays pending for a later look.
    if (!TQTaskIOCompleted(request)) return ERROR_IO_INCOMPLETE;
    return request->result;
}
