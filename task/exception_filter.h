// The program's exception filter: signal handlers for SIGSEGV, SIGBUS, SIGFPE,
// SIGILL and SIGABRT on an alternate stack. The first fault of a process writes a
// crash report (task/crash_report.h); then, as [QVSetup] "Exceptions" says, the
// process ends (0, exit code 128 + signal) or the fault goes on to the system's
// default action (any other value: a core dump or a waiting debugger).
#pragma once

#include <cstdint>

#include "foundation/errors.h"  // gInsideAssert
#include "task/crash_report.h"

// Installs the handlers and the alternate stack, and prepares the report (INI keys,
// file names). Call it again after anything else that installs handlers for these
// signals (the last installer wins). False when a handler could not be installed.
bool TQTaskInstallExceptionFilter();

// Counters.
extern uint32_t gExceptionCount;     // exceptions seen by the counting filter (breakpoints excepted)
extern int32_t gInException;         // re-entry guard
extern int32_t gTQTaskInException;   // filters in progress
extern int32_t nHandlerCrashes;      // faults inside the report writer

// The filters. Each takes the exception and answers EXCEPTION_EXECUTE_HANDLER,
// EXCEPTION_CONTINUE_SEARCH or EXCEPTION_CONTINUE_EXECUTION.
LONG TQTaskUnhandledExceptionFilter(EXCEPTION_POINTERS* pointers);
LONG _CrashFilter(EXCEPTION_POINTERS* pointers);
LONG TQTaskExceptionFilter(EXCEPTION_POINTERS* pointers);
LONG _ExceptionFilter(EXCEPTION_POINTERS* pointers, int dumpGlobals);
LONG _ProtectedFilter(EXCEPTION_POINTERS* pointers);
LONG _TraceFilter(EXCEPTION_POINTERS* pointers);
LONG HandleException(EXCEPTION_POINTERS* pointers, int fromTrace, int dumpGlobals);

// Calls function(data); when it faults, the fault is reported (through the trace
// filter when trace is nonzero, else the counting filter), recovery(recoveryData)
// runs when given, and the answer is -1. Otherwise the function's own answer.
// Needs the installed filter: without it a fault ends the process as usual.
using TQTaskProtectedProc = long (*)(void* data);
using TQTaskRecoveryProc = void (*)(void* data);
long TQTaskCallProtected(TQTaskProtectedProc function, void* data, TQTaskRecoveryProc recovery, void* recoveryData,
                         int trace);
inline long TQTaskCallProtectedC(TQTaskProtectedProc function, void* data, TQTaskRecoveryProc recovery,
                                 void* recoveryData, int trace) {
    return TQTaskCallProtected(function, data, recovery, recoveryData, trace);
}
inline long TQTaskCallProtectedP(TQTaskProtectedProc function, void* data, TQTaskRecoveryProc recovery,
                                 void* recoveryData, int trace) {
    return TQTaskCallProtected(function, data, recovery, recoveryData, trace);
}

// The exception code a signal stands for (by its si_code where that tells more).
DWORD TQTaskSignalToException(int signalNumber, int signalCode);
