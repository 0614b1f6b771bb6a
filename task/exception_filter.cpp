/*
 * Turns fatal signals into exception records, has them reported and decides whether the process
 * ends, resumes or jumps back to a recovery point. TQTaskInstallExceptionFilter routes the signals
 * in kSignals to CrashSignalHandler, which fills the record and hands it to the filters; these
 * lead to HandleException, which writes the report under a guard. The filters' answers travel back
 * to the handler, which acts on them. gTQTaskGuard shows whether a report step or a protected call
 * was running, while gExceptionCount, gInException and nHandlerCrashes hold back repeated or
 * nested reports.
 */
#include "task/exception_filter.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <ucontext.h>
#include <unistd.h>

#include "task/crash_util.h"
#include "task/symbols.h"

// Counts the exceptions that reach _ExceptionFilter, breakpoints excepted. It is not reset here,
// so its steps apply over the life of the process.
uint32_t gExceptionCount = 0;
int32_t gInException = 0;
int32_t gTQTaskInException = 0;
// Reports that themselves faulted; at three, HandleException stops trying to write any.
int32_t nHandlerCrashes = 0;

namespace {

constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

// The alternate stack: a stack overflow leaves no room on the thread's own stack.
alignas(64) unsigned char gAltStack[256 * 1024];

// Builds the record and register set from what the kernel passed. Both are cleared first, so on
// processors other than x86-64 the registers and the exception address stay 0.
void FillRecord(int sig, siginfo_t* si, void* ucv, EXCEPTION_RECORD* rec, CONTEXT* ctx) {
    std::memset(rec, 0, sizeof *rec);
    std::memset(ctx, 0, sizeof *ctx);
#if defined(__x86_64__)
    const auto* uc = static_cast<const ucontext_t*>(ucv);
    const greg_t* g = uc->uc_mcontext.gregs;
    ctx->Rax = g[REG_RAX];
    ctx->Rbx = g[REG_RBX];
    ctx->Rcx = g[REG_RCX];
    ctx->Rdx = g[REG_RDX];
    ctx->Rsi = g[REG_RSI];
    ctx->Rdi = g[REG_RDI];
    ctx->Rbp = g[REG_RBP];
    ctx->Rsp = g[REG_RSP];
    ctx->R8 = g[REG_R8];
    ctx->R9 = g[REG_R9];
    ctx->R10 = g[REG_R10];
    ctx->R11 = g[REG_R11];
    ctx->R12 = g[REG_R12];
    ctx->R13 = g[REG_R13];
    ctx->R14 = g[REG_R14];
    ctx->R15 = g[REG_R15];
    ctx->Rip = g[REG_RIP];
    ctx->EFlags = g[REG_EFL];
    // Four 16-bit selectors share one register slot, in the order CS, GS, FS, SS from the low end:
    // 0x002B000000000033 gives CS 0x33, SS 0x2B and zero for the other two.
    uint64_t segs = static_cast<uint64_t>(g[REG_CSGSFS]);
    ctx->SegCs = segs & 0xFFFF;
    ctx->SegGs = (segs >> 16) & 0xFFFF;
    ctx->SegFs = (segs >> 32) & 0xFFFF;
    ctx->SegSs = (segs >> 48) & 0xFFFF;
    ctx->ErrorCode = g[REG_ERR];
#else
    (void)ucv;
#endif
    rec->signalNumber = sig;
    rec->signalCode = si ? si->si_code : 0;
    // Uses signalCode from the line above, which is 0 when there is no siginfo.
    rec->ExceptionCode = TQTaskSignalToException(sig, rec->signalCode);
    rec->ExceptionFlags = sig == SIGABRT ? EXCEPTION_NONCONTINUABLE : 0;
    rec->ExceptionAddress = static_cast<uintptr_t>(ctx->Rip);
    // Only a fault found by the processor carries a data address; a signal sent by
    // a process (si_code 0 or below) does not.
    if (rec->ExceptionCode == EXCEPTION_ACCESS_VIOLATION && si && si->si_code > 0) {
        // Stays 0 for other exceptions, so a reader can tell whether ExceptionInformation means
        // anything. An error code of 6 has bit 1 set and gives 1 (write); 4 gives 0 (read).
        rec->NumberParameters = 2;
        // Bit 1 of the page-fault error code: the access was a write.
        rec->ExceptionInformation[0] = (ctx->ErrorCode & 2) ? 1 : 0;
        rec->ExceptionInformation[1] = si ? reinterpret_cast<uintptr_t>(si->si_addr) : 0;
    }
}

// Ends the process the way the system would: default action of the signal.
[[noreturn]] void PassToSystem(int sig) {
    // The default action has to be in place before the signal is raised, or it would enter
    // CrashSignalHandler again.
    struct sigaction sa;
    std::memset(&sa, 0, sizeof sa);
    sa.sa_handler = SIG_DFL;
    sigemptyset(&sa.sa_mask);
    ::sigaction(sig, &sa, nullptr);
    // A blocked signal would only stay pending after raise, so it is unblocked first.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, sig);
    ::sigprocmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(sig);
    // A signal whose default action does not end the process still must not
    // return into the fault.
    ::_exit(128 + sig);
}

// Runs on the alternate stack and looks at the guard before anything else. A fault in a report
// step therefore leaves gExceptionCount and gTQTaskInSignal alone and does not start a second
// report.
void CrashSignalHandler(int sig, siginfo_t* si, void* ucv) {
    int savedErrno = errno;
    TQTaskGuard* guard = gTQTaskGuard;
    // A fault inside a step of the report writer: back to that step's guard.
    if (guard && guard->kind == 0) siglongjmp(guard->jump, 1);

    EXCEPTION_RECORD rec;
    CONTEXT ctx;
    FillRecord(sig, si, ucv, &rec, &ctx);
    EXCEPTION_POINTERS pointers{&rec, &ctx};
    gTQTaskInSignal = gTQTaskInSignal + 1;
    if (guard) {
        // A protected call: its filter decides whether the call's recovery runs.
        LONG r = guard->trace ? _TraceFilter(&pointers) : _ProtectedFilter(&pointers);
        // Another answer falls through to the top-level filter. Only _TraceFilter can give one,
        // when an exception is already being handled; _ProtectedFilter answers
        // EXCEPTION_EXECUTE_HANDLER whenever it returns.
        if (r == EXCEPTION_EXECUTE_HANDLER) {
            // The jump leaves the handler for good and skips the decrement further down, so the
            // count is lowered here.
            gTQTaskInSignal = gTQTaskInSignal - 1;
            siglongjmp(guard->jump, 1);
        }
    }
    LONG result = TQTaskUnhandledExceptionFilter(&pointers);
    gTQTaskInSignal = gTQTaskInSignal - 1;
    // Returning resumes the interrupted code, which must find its errno unchanged.
    if (result == EXCEPTION_CONTINUE_EXECUTION) {
        errno = savedErrno;
        return;
    }
    // Ends at once, without exit handlers or buffer flushing. The status follows the shell
    // convention: signal 11 gives 139.
    if (result == EXCEPTION_EXECUTE_HANDLER) ::_exit(128 + sig);
    PassToSystem(sig);
}

}  // namespace

// Maps a signal and its si_code to the exception code used in reports; 0 means there is no
// counterpart. A SIGFPE with an unlisted code, such as one sent by another process, counts as an
// invalid operation.
DWORD TQTaskSignalToException(int sig, int code) {
    switch (sig) {
        case SIGSEGV:
            return EXCEPTION_ACCESS_VIOLATION;
        case SIGBUS:
            return code == BUS_ADRALN ? EXCEPTION_DATATYPE_MISALIGNMENT : EXCEPTION_ACCESS_VIOLATION;
        case SIGFPE:
            switch (code) {
                case FPE_INTDIV: return EXCEPTION_INT_DIVIDE_BY_ZERO;
                case FPE_INTOVF: return EXCEPTION_INT_OVERFLOW;
                case FPE_FLTDIV: return EXCEPTION_FLT_DIVIDE_BY_ZERO;
                case FPE_FLTOVF: return EXCEPTION_FLT_OVERFLOW;
                case FPE_FLTUND: return EXCEPTION_FLT_UNDERFLOW;
                case FPE_FLTRES: return EXCEPTION_FLT_INEXACT_RESULT;
                case FPE_FLTSUB: return EXCEPTION_ARRAY_BOUNDS_EXCEEDED;
                default: return EXCEPTION_FLT_INVALID_OPERATION;
            }
        case SIGILL:
            return (code == ILL_PRVOPC || code == ILL_PRVREG) ? EXCEPTION_PRIV_INSTRUCTION
                                                              : EXCEPTION_ILLEGAL_INSTRUCTION;
        case SIGABRT:
            return EXCEPTION_FATAL_APP_EXIT;
        case SIGTRAP:
            return code == TRAP_TRACE ? EXCEPTION_SINGLE_STEP : EXCEPTION_BREAKPOINT;
        case SIGINT:
            return EXCEPTION_CTRL_C;
        default:
            return 0;
    }
}

// Settings and file names are prepared before the first handler is installed, since a fault may
// arrive right after that and the handler must not do this work itself. A failed step makes the
// result false, but the remaining signals are still set up.
bool TQTaskInstallExceptionFilter() {
    TQTaskPrepareCrashReports();
    stack_t ss;
    std::memset(&ss, 0, sizeof ss);
    ss.ss_sp = gAltStack;
    ss.ss_size = sizeof gAltStack;
    ss.ss_flags = 0;
    // sigaltstack applies to the calling thread, so this call decides which thread gets the
    // alternate stack.
    bool ok = ::sigaltstack(&ss, nullptr) == 0;
    for (int sig : kSignals) {
        struct sigaction sa;
        std::memset(&sa, 0, sizeof sa);
        sa.sa_sigaction = CrashSignalHandler;
        sigemptyset(&sa.sa_mask);
        // No deferral: a fault inside the report writer must reach the handler
        // again, so that the step's guard can take over.
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_NODEFER;
        if (::sigaction(sig, &sa, nullptr) != 0) ok = false;
    }
    return ok;
}

// ---- filters ----

LONG TQTaskUnhandledExceptionFilter(EXCEPTION_POINTERS* pointers) {
    TQTaskDebugOut("TQUnhandledExceptionFilter: Top-level exception detected.\n");
    LONG result = _CrashFilter(pointers);
    TQTaskDebugOut("TQUnhandledExceptionFilter: continuing search...\n");
    return result;
}

// Takes the global-variables choice from the settings, where TQTaskExceptionFilter and
// _ProtectedFilter pass a fixed 1.
LONG _CrashFilter(EXCEPTION_POINTERS* pointers) { return _ExceptionFilter(pointers, gTQTaskDumpGlobals); }

LONG TQTaskExceptionFilter(EXCEPTION_POINTERS* pointers) {
    TQTaskDebugOut("TQTaskExceptionFilter: exception detected.\n");
    LONG result = _ExceptionFilter(pointers, 1);
    TQTaskDebugPrintf("TQTaskExceptionFilter: returning %ld...\n", static_cast<long>(result));
    return result;
}

// Lets the first exception be reported and answers later ones more harshly: the second is passed
// on, the third exits with 101, and any beyond that with 102. Breakpoints are answered before the
// count and do not use up a step.
LONG _ExceptionFilter(EXCEPTION_POINTERS* pointers, int dumpGlobals) {
    if (pointers->ExceptionRecord->ExceptionCode == EXCEPTION_BREAKPOINT) {
        // The reported address is already past the one-byte breakpoint instruction.
        TQTaskDebugOut("Breakpoint exception - ignoring.\n");
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    unsigned long n = ++gExceptionCount;
    if (n == 2) {
        tqtask::dprintf(1, "Exception #%lu detected - ignoring...\n", n);
        return EXCEPTION_CONTINUE_SEARCH;
    }
    if (n == 3) {
        tqtask::dprintf(1, "Exception #%lu detected - ending process...\n", n);
        ::_exit(101);
    }
    if (n >= 4) {
        tqtask::dprintf(1, "Exception #%lu detected - killing process...\n", n);
        ::_exit(102);
    }
    // Only the first exception gets this far. It is still turned away if _TraceFilter is busy with
    // a report at that moment.
    if (gInException) return EXCEPTION_CONTINUE_SEARCH;
    ++gTQTaskInException;
    int32_t old = gInException;
    gInException = 1;
    LONG result;
    if (old) {
        TQTaskDebugOut("_ExceptionFilter: Exception while processing exception (ignored).\n");
        result = EXCEPTION_CONTINUE_SEARCH;
    } else {
        result = HandleException(pointers, 0, dumpGlobals);
    }
    gInException = old;
    --gTQTaskInException;
    return result;
}

// Drops the filter's answer so that the protected call's recovery runs in any case, even when no
// report was written. The third counted exception still ends the process, because _ExceptionFilter
// does not return then.
LONG _ProtectedFilter(EXCEPTION_POINTERS* pointers) {
    _ExceptionFilter(pointers, 1);
    return EXCEPTION_EXECUTE_HANDLER;
}

// Reports without touching gExceptionCount, so traced calls may fault repeatedly without moving
// the process toward the forced exits.
LONG _TraceFilter(EXCEPTION_POINTERS* pointers) {
    if (gInException) return EXCEPTION_CONTINUE_SEARCH;
    ++gTQTaskInException;
    int32_t old = gInException;
    gInException = 1;
    LONG result;
    if (old) {
        TQTaskDebugOut("_TraceFilter: Exception while processing exception (ignored).\n");
        result = EXCEPTION_CONTINUE_SEARCH;
    } else {
        // The answer is ignored: recovery follows even when HandleException declines to report.
        HandleException(pointers, 1, 0);
        result = EXCEPTION_EXECUTE_HANDLER;
    }
    gInException = old;
    --gTQTaskInException;
    return result;
}

namespace {
// Carries the arguments and the answer through the single void pointer that TQTaskRunGuarded
// accepts.
struct HandleArgs {
    EXCEPTION_POINTERS* pointers;
    int fromTrace;
    int dumpGlobals;
    LONG result;
};
}  // namespace

// Runs the report writer as a guarded step, so a fault inside it comes back here as completed ==
// false instead of recursing through the filters.
LONG HandleException(EXCEPTION_POINTERS* pointers, int fromTrace, int dumpGlobals) {
    TQTaskDebugOut("___\n");
    TQTaskDebugOut("HandleException: Exception detected.\n");
    if (nHandlerCrashes >= 3) {
        TQTaskDebugOut("HandleException: Ignoring -- passing to system handler.\n");
        return EXCEPTION_CONTINUE_SEARCH;
    }
    HandleArgs args{pointers, fromTrace, dumpGlobals, EXCEPTION_CONTINUE_SEARCH};
    bool completed = TQTaskRunGuarded(
        [](void* data) {
            auto* a = static_cast<HandleArgs*>(data);
            a->result = SafeHandleException(a->pointers, a->fromTrace, a->dumpGlobals);
        },
        &args);
    TQTaskDebugOut("HandleException: Cleaning up...\n");
    if (!completed) {
        // Sent before CloseReportFile, so the note can still reach the report file if it is open.
        tqtask::dputs("Exception in exception handler! Recovered.\n");
        ++nHandlerCrashes;
        // The interrupted step could not close the file itself, so it is closed here.
        CloseReportFile();
        return EXCEPTION_CONTINUE_SEARCH;
    }
    return args.result;
}

// Returns the function's own result, or -1 after a fault. A function that may itself return -1
// needs the recovery procedure to tell the two apart.
long TQTaskCallProtected(TQTaskProtectedProc function, void* data, TQTaskRecoveryProc recovery, void* recoveryData,
                         int trace) {
    TQTaskGuard guard;
    guard.outer = gTQTaskGuard;
    guard.kind = 1;
    guard.trace = trace;
    if (sigsetjmp(guard.jump, 1) != 0) {
        // The guard is unlinked before recovery runs, so a fault in the recovery procedure goes to
        // the next outer guard and not back into this frame.
        gTQTaskGuard = guard.outer;
        if (recovery) recovery(recoveryData);
        return -1;
    }
    // Set after sigsetjmp has filled the buffer. The normal path must restore the outer guard too,
    // because this one ends with the stack frame.
    gTQTaskGuard = &guard;
    long result = function(data);
    gTQTaskGuard = guard.outer;
    return result;
}
