// Crash reports and tracebacks: the report settings, the report file and its
// generations, the report writer and the frame-pointer traceback.
//
// A report names the program, the place and cause of the fault, the registers and
// a symbolic traceback. It never holds the contents of variables. Report files
// live in the state folder (platform/locations.h), mode 0600: the program's file
// name with ".RPT", older generations with a digit 2 to 9 before ".RPT".
//
// Everything the report writer needs from the heap, the INI file or the locale is
// prepared by TQTaskPrepareCrashReports (the exception filter calls it when it is
// installed), so writing a report from a signal handler takes only system calls.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

class CTQTaskSymbols;

// ---- exceptions, in the shape the filters take them ----

inline constexpr DWORD EXCEPTION_ACCESS_VIOLATION = 0xC0000005;
inline constexpr DWORD EXCEPTION_DATATYPE_MISALIGNMENT = 0x80000002;
inline constexpr DWORD EXCEPTION_BREAKPOINT = 0x80000003;
inline constexpr DWORD EXCEPTION_SINGLE_STEP = 0x80000004;
inline constexpr DWORD EXCEPTION_CTRL_C = 0x40010005;
inline constexpr DWORD EXCEPTION_NONCONTINUABLE_EXCEPTION = 0xC0000025;
inline constexpr DWORD EXCEPTION_ARRAY_BOUNDS_EXCEEDED = 0xC000008C;
inline constexpr DWORD EXCEPTION_FLT_DENORMAL_OPERAND = 0xC000008D;
inline constexpr DWORD EXCEPTION_FLT_DIVIDE_BY_ZERO = 0xC000008E;
inline constexpr DWORD EXCEPTION_FLT_INEXACT_RESULT = 0xC000008F;
inline constexpr DWORD EXCEPTION_FLT_INVALID_OPERATION = 0xC0000090;
inline constexpr DWORD EXCEPTION_FLT_OVERFLOW = 0xC0000091;
inline constexpr DWORD EXCEPTION_FLT_STACK_CHECK = 0xC0000092;
inline constexpr DWORD EXCEPTION_FLT_UNDERFLOW = 0xC0000093;
inline constexpr DWORD EXCEPTION_INT_DIVIDE_BY_ZERO = 0xC0000094;
inline constexpr DWORD EXCEPTION_INT_OVERFLOW = 0xC0000095;
inline constexpr DWORD EXCEPTION_PRIV_INSTRUCTION = 0xC0000096;
inline constexpr DWORD EXCEPTION_ILLEGAL_INSTRUCTION = 0xC000001D;
// abort(): the program ended itself.
inline constexpr DWORD EXCEPTION_FATAL_APP_EXIT = 0x40000015;

inline constexpr DWORD EXCEPTION_NONCONTINUABLE = 0x1;

inline constexpr LONG EXCEPTION_EXECUTE_HANDLER = 1;
inline constexpr LONG EXCEPTION_CONTINUE_SEARCH = 0;
inline constexpr LONG EXCEPTION_CONTINUE_EXECUTION = -1;

struct EXCEPTION_RECORD {
    DWORD ExceptionCode;
    DWORD ExceptionFlags;
    uintptr_t ExceptionAddress;
    DWORD NumberParameters;
    // Access violations: [0] 0 read / 1 write, [1] the data address.
    uintptr_t ExceptionInformation[2];
    int signalNumber;  // the Linux signal and its si_code (0 for records made by hand)
    int signalCode;
};

// The x86-64 register set of the faulting thread.
struct CONTEXT {
    uint64_t Rax, Rbx, Rcx, Rdx, Rsi, Rdi, Rbp, Rsp;
    uint64_t R8, R9, R10, R11, R12, R13, R14, R15;
    uint64_t Rip;
    uint64_t EFlags;
    uint64_t SegCs, SegSs, SegFs, SegGs;
    uint64_t ErrorCode;  // the page-fault error code (bit 1: write)
};

struct EXCEPTION_POINTERS {
    EXCEPTION_RECORD* ExceptionRecord;
    CONTEXT* ContextRecord;
};

// The name of an exception code ("Access violation"); "" for codes without one.
const char* GetExcStr(DWORD code);

// ---- settings and state ----

// Bit 1 echoes report lines to the console, bit 2 to the debugger output; bit 4
// asks for global variables and bit 8 for expanded library types (variables are
// never written to reports, see the report writer).
extern uint32_t gExceptionReportFlags;   // 1
extern uint32_t gExceptionReportFiles;   // 3: report generations kept
extern uint32_t gExceptionStackFrames;   // 0: no detailed traceback

extern char gExcReportName[1024];        // the report being written
extern int gExcReportFile;               // its descriptor, -1 while closed
extern int32_t gTQTaskExceptions;        // [QVSetup] "Exceptions"
extern int32_t gTQTaskCrashReports;      // [QVSetup] "CrashReports" as read
extern int32_t gTQTaskDumpGlobals;       // [QVSetup] "DumpGlobals" as read

uint32_t TQTaskSetExceptionReport(uint32_t flags, uint32_t files, uint32_t frames);
uint32_t TQTaskGetExceptionReport(unsigned* files, unsigned* frames);
void TQTaskStdExceptionReport();

// Reads [QVSetup] "CrashReports", "Exceptions", "DumpGlobals" and "DLL", works out
// the report folder and file names and the local time offset. Not for signal handlers.
void TQTaskPrepareCrashReports();

// The name of report generation i (1 the newest, up to 9) into out; false when
// there is no report folder or the name does not fit.
bool TQTaskReportFileName(unsigned i, char* out, size_t size);

// Rotates the generations and opens the newest report file (none with CrashReports 0).
void InitReportFile();
void CloseReportFile();
void FlushCrashLogs();

// ---- output ----

using TQTaskOutput = void (*)(const char* text);

namespace tqtask {
// Report lines: to the debugger (flag 2), the console (flag 1) and the open report file.
void dputs(const char* text);
// The debugger and the console.
void myoutput(const char* text);
// The debugger, and the console with six leading blanks.
void myoutput2(const char* text);
// Formats (1024 bytes) and passes to dputs when toReport is nonzero, else to the debugger only.
void dprintf(int toReport, const char* format, ...) __attribute__((format(printf, 2, 3)));
}  // namespace tqtask

// ---- tracebacks ----

struct tTQTaskFrame {
    uintptr_t frame;  // frame pointer
    uintptr_t code;   // code address
};
extern uintptr_t gTraceEBP;

// Walks and prints one frame-pointer chain; returns the lines printed.
int _TQTaskTraceback(uintptr_t code, uintptr_t frame, int skip, CTQTaskSymbols* symbols, unsigned maxLines,
                     int locals, int globals, TQTaskOutput output = nullptr);
// The same walk without printing; at most 32 entries.
int _TQTaskGetTraceback(uintptr_t code, uintptr_t frame, int skip, tTQTaskFrame* out);
// Lists stack words that look like code addresses; returns how many.
int _TQTaskReportFrameAddresses(uintptr_t start, unsigned maxCount, unsigned maxBytes, CTQTaskSymbols* symbols,
                                TQTaskOutput output = nullptr);
// The caller's traceback to the console; returns the number of lines.
int TQTaskTraceback();
int TQTaskTraceback(int detailed, int globals, unsigned depth);

// Writes one report (the content of a crash report) and answers the filter result:
// EXCEPTION_EXECUTE_HANDLER to end the process, EXCEPTION_CONTINUE_SEARCH to pass it on.
LONG SafeHandleException(EXCEPTION_POINTERS* pointers, int fromTrace, int dumpGlobals);
