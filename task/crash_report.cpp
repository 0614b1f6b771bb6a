/*
 * Writes a text report of a fault: date, place, cause, registers, tracebacks and a closing verdict
 * for the caller. TQTaskPrepareCrashReports runs ahead of time and leaves settings, paths and the
 * UTC offset in fixed buffers, so the report itself need not work them out in a damaged process.
 * SafeHandleException then opens the report file, runs its sections one after another, and closes
 * the file. Text goes through tqtask::dputs, which sends it to the console, the debug output and
 * the open file according to the report flags. The same frame walker also serves the plain
 * tracebacks a running program can ask for.
 */
#include "task/crash_report.h"

#include <cerrno>
#include <cstdarg>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "platform/locations.h"
#include "platform/profile.h"
#include "task/crash_util.h"
#include "task/symbols.h"

// Bit 1 sends report text to the console, bit 2 to the debug output, and bit 4 adds the section on
// global variables. The report file does not depend on these bits.
uint32_t gExceptionReportFlags = 1;
// How many report files are kept. It counts only while gTQTaskCrashReports is negative, and as the
// default when the settings are read.
uint32_t gExceptionReportFiles = 3;
// Line limit of the detailed traceback in a fault report: 0 leaves that section out, 0xFFFFFFFF
// means no limit.
uint32_t gExceptionStackFrames = 0;

// Path of the newest report. It is set before the file is opened and stays set after closing, so a
// name here does not prove that the file exists.
char gExcReportName[1024];
int gExcReportFile = -1;
// 0 makes SafeHandleException answer EXCEPTION_EXECUTE_HANDLER for ordinary faults; any other
// value passes them on.
int32_t gTQTaskExceptions = 0;
int32_t gTQTaskCrashReports = -1;  // -1: not read yet, gExceptionReportFiles applies
int32_t gTQTaskDumpGlobals = 1;

// Frame address of the latest TQTaskTraceback call, where its search for stray code addresses
// begins.
uintptr_t gTraceEBP = 0;

namespace {

// Prepared by TQTaskPrepareCrashReports.
char gReportFolder[1024];
char gReportStem[256];       // the program's file name without its extension
char gProgramPath[256];
long gUtcOffset = 0;         // seconds east of UTC when prepared

struct ExcName {
    DWORD code;
    const char* name;
};
// Codes missing here yield an empty name, and the report then has no "Error" line.
const ExcName kExcNames[] = {
    {0x40010005, "Ctrl-C break"},
    {0x80000002, "Data misalignment"},
    {0x80000003, "Breakpoint"},
    {0x80000004, "Single step breakpoint"},
    {0xC0000005, "Access violation"},
    {0xC0000025, "Noncontinuable exception"},
    {0xC000008C, "Array subscript out of range"},
    {0xC000008D, "Floating point denormal operand"},
    {0xC000008E, "Floating point divide by zero"},
    {0xC000008F, "Floating point inexact result"},
    {0xC0000090, "Floating point invalid operation"},
    {0xC0000091, "Floating point overflow"},
    {0xC0000092, "Floating point stack"},
    {0xC0000093, "Floating point underflow"},
    {0xC0000094, "Divide by zero"},
    {0xC0000095, "Integer overflow"},
    {0xC0000096, "Privileged instruction"},
    // The system's own texts for the signals without an entry above.
    {0xC000001D, "Illegal instruction"},
    {0x40000015, "Aborted"},
};

// The lambda captures nothing, so it converts to a plain function pointer, and the step travels as
// the void pointer. The step must outlive the call, which it does as a local of the caller.
template <class F>
bool Guarded(F& step) {
    return TQTaskRunGuarded([](void* data) { (*static_cast<F*>(data))(); }, &step);
}

// A guarded report step: a fault inside it is noted and the report goes on.
template <class F>
void Step(F step) {
    if (!Guarded(step)) tqtask::dputs("Exception detected - ignored.\n");
}

// Civil date from days since 1970-01-01.
void CivilFromDays(long days, int* y, unsigned* m, unsigned* d) {
    // Moves day 0 to 1 March of year 0, so that a leap day is the last day of its year. Day 0 of
    // 1970 becomes 719468: era 4, day 135080 of the era, year 369 of the era, day 306 of the year,
    // which comes out as 1 January 1970.
    days += 719468;
    // Rounds down for negative days too: -1 gives era -1, where plain division would give 0 and
    // leave a negative day of the era.
    long era = (days >= 0 ? days : days - 146096) / 146097;
    unsigned doe = static_cast<unsigned>(days - era * 146097);
    unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long year = static_cast<long>(yoe) + era * 400;
    unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    // Months count from March as 0, so 10 and 11 are January and February, which belong to the
    // next calendar year.
    unsigned mp = (5 * doy + 2) / 153;
    *d = doy - (153 * mp + 2) / 5 + 1;
    *m = mp < 10 ? mp + 3 : mp - 9;
    *y = static_cast<int>(year + (*m <= 2 ? 1 : 0));
}

// Copies at most size - 1 bytes and always terminates the result. The size must be at least 1,
// since the terminator is written in any case.
void CopyCut(char* dst, size_t size, const char* src) {
    size_t n = 0;
    while (src[n] && n + 1 < size) {
        dst[n] = src[n];
        ++n;
    }
    dst[n] = '\0';
}

}  // namespace

// Never returns null, so callers test the first character.
const char* GetExcStr(DWORD code) {
    for (const ExcName& e : kExcNames) {
        if (e.code == code) return e.name;
    }
    return "";
}

// ---- settings ----

uint32_t TQTaskSetExceptionReport(uint32_t flags, uint32_t files, uint32_t frames) {
    // The return value is the flags just set, not the earlier ones.
    gExceptionReportFlags = flags;
    gExceptionReportFiles = files;
    gExceptionStackFrames = frames;
    return flags;
}

// Either pointer may be null when that value is not wanted.
uint32_t TQTaskGetExceptionReport(unsigned* files, unsigned* frames) {
    if (files) *files = gExceptionReportFiles;
    if (frames) *frames = gExceptionStackFrames;
    return gExceptionReportFlags;
}

// 5 is bits 1 and 4: console output plus the section on global variables. Three files are kept and
// the detailed traceback has no limit.
void TQTaskStdExceptionReport() { TQTaskSetExceptionReport(5, 3, 0xFFFFFFFFu); }

// Call this before a fault can happen, and after TQTaskSetExceptionReport if its file count is to
// be the default: the count read here is stored separately and wins from then on.
void TQTaskPrepareCrashReports() {
    gTQTaskCrashReports = static_cast<int32_t>(GetPrivateProfileIntA(
        kTQTaskIniSection, "CrashReports", static_cast<INT>(gExceptionReportFiles), kTQTaskIniFile));
    // The present value is the default, so a choice made by the program stands when the setting is
    // absent.
    gTQTaskExceptions = static_cast<int32_t>(
        GetPrivateProfileIntA(kTQTaskIniSection, "Exceptions", gTQTaskExceptions, kTQTaskIniFile));
    gTQTaskDumpGlobals =
        static_cast<int32_t>(GetPrivateProfileIntA(kTQTaskIniSection, "DumpGlobals", 1, kTQTaskIniFile));
    TQTaskReadModuleList();

    std::string program = QvProgramPath();
    CopyCut(gProgramPath, sizeof gProgramPath, program.c_str());
    const char* slash = std::strrchr(gProgramPath, '/');
    CopyCut(gReportStem, sizeof gReportStem, slash ? slash + 1 : gProgramPath);
    // Only the last extension goes: "a.b.exe" becomes "a.b". A name whose only dot comes first
    // becomes empty, which turns report files off.
    if (char* dot = std::strrchr(gReportStem, '.')) *dot = '\0';

    std::string folder = QvStateFolder();
    // A folder that is too long is dropped, not cut, because a cut path would name a different
    // place. An empty folder means no report files.
    if (folder.size() + 1 < sizeof gReportFolder) {
        CopyCut(gReportFolder, sizeof gReportFolder, folder.c_str());
    } else {
        gReportFolder[0] = '\0';
    }

    // The offset is fixed here so the handler needs no time zone lookup. A later change to or from
    // summer time is not followed.
    time_t now = std::time(nullptr);
    struct tm local;
    if (localtime_r(&now, &local)) gUtcOffset = local.tm_gmtoff;
}

// File 1 carries no number: with the stem "app", 1 gives "app.RPT" and 3 gives "app3.RPT". Only 1
// to 9 are accepted.
bool TQTaskReportFileName(unsigned i, char* out, size_t size) {
    if (gReportFolder[0] == '\0' || gReportStem[0] == '\0' || i < 1 || i > 9) return false;
    size_t n = i == 1 ? TQSafeFormat(out, size, "%s/%s.RPT", gReportFolder, gReportStem)
                      : TQSafeFormat(out, size, "%s/%s%u.RPT", gReportFolder, gReportStem, i);
    // A name that fills the buffer is refused, as it may have been cut.
    return n + 1 < size;
}

// ---- report file ----

void InitReportFile() {
    // Closes a file left open by an earlier report, whose descriptor would otherwise be lost
    // below.
    CloseReportFile();
    int n = gTQTaskCrashReports >= 0 ? gTQTaskCrashReports : static_cast<int>(gExceptionReportFiles);
    if (n <= 0) return;
    if (n > 9) n = 9;
    char name[1024], next[1024];
    // Goes from the oldest down, so no rename overwrites a report still to be moved. With n = 3,
    // file 3 is deleted, 2 becomes 3 and 1 becomes 2. The loop ends with the name of file 1 in the
    // buffer, which is then opened.
    for (int i = n; i >= 1; --i) {
        if (!TQTaskReportFileName(static_cast<unsigned>(i), name, sizeof name)) return;
        if (i == n) {
            ::unlink(name);
        } else if (TQTaskReportFileName(static_cast<unsigned>(i + 1), next, sizeof next)) {
            ::rename(name, next);
        }
    }
    CopyCut(gExcReportName, sizeof gExcReportName, name);
    // O_NOFOLLOW refuses a symbolic link in the last part of the path. O_TRUNC matters when the
    // old file could not be renamed away.
    int fd = ::open(name, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    // The mode given to open applies only to a newly created file, and is subject to the umask;
    // this sets it in both cases.
    if (fd >= 0) ::fchmod(fd, 0600);
    gExcReportFile = fd;
}

// May be called with no file open. Resetting to -1 keeps later output away from a descriptor
// number that may be reused.
void CloseReportFile() {
    if (gExcReportFile >= 0) ::close(gExcReportFile);
    gExcReportFile = -1;
}

void FlushCrashLogs() {
    Step([] {
        if (gExcReportFile >= 0) ::fdatasync(gExcReportFile);
        // stdio is left alone inside the handler, because the interrupted code may hold the lock
        // of stdout.
        if (!gTQTaskInSignal) std::fflush(stdout);
    });
}

// ---- output ----

namespace {

// Writes text to the report file with every line end as CR LF.
void WriteReportText(const char* text) {
    char buf[512];
    size_t used = 0;
    for (const char* p = text; *p; ++p) {
        // Keeps room for two bytes, since a line feed takes two: "a\nb" is written as a, CR, LF,
        // b. The pair is thus never split between two buffers.
        if (used + 2 > sizeof buf) {
            TQTaskWriteAll(gExcReportFile, buf, used);
            used = 0;
        }
        if (*p == '\n') buf[used++] = '\r';
        buf[used++] = *p;
    }
    TQTaskWriteAll(gExcReportFile, buf, used);
}

// The console: the program's debug output, or standard error inside the crash
// handler, where the console's own code (stdio, the heap) cannot be trusted.
void ConsoleOut(const char* text) {
    if (gTQTaskInSignal) {
        TQTaskDebugOut(text);
    } else {
        // Passed as an argument, so percent signs in the text are not read as format directives.
        TQprintf("%s", text);
    }
}

}  // namespace

namespace tqtask {

// With flags 3 the text goes to both outputs in normal running, but only once inside the handler.
// The file receives it whenever one is open, whatever the flags.
void dputs(const char* text) {
    bool toDebugger = (gExceptionReportFlags & 2) != 0;
    if (toDebugger) TQTaskDebugOut(text);
    // Inside the handler the console is standard error too: write it there once.
    if ((gExceptionReportFlags & 1) && !(toDebugger && gTQTaskInSignal)) ConsoleOut(text);
    if (gExcReportFile >= 0) WriteReportText(text);
}

// Ignores the report flags and the report file. Inside the handler the console would be the same
// debug output, so that second write is left out.
void myoutput(const char* text) {
    TQTaskDebugOut(text);
    if (!gTQTaskInSignal) ConsoleOut(text);
}

// Like myoutput, but with six blanks before the text on the console only.
void myoutput2(const char* text) {
    TQTaskDebugOut(text);
    if (!gTQTaskInSignal) {
        ConsoleOut("      ");
        ConsoleOut(text);
    }
}

// With toReport 0 the line goes to the debug output alone. The text is formatted before dputs sees
// it, so percent signs in the values do no harm.
void dprintf(int toReport, const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    TQSafeVFormat(line, sizeof line, format, args);
    va_end(args);
    if (toReport) {
        dputs(line);
    } else {
        TQTaskDebugOut(line);
    }
}

}  // namespace tqtask

// ---- tracebacks ----

namespace {

bool ReadWord(uintptr_t address, uintptr_t* value) { return TQTaskSafeRead(value, address, sizeof *value); }

// Without symbols, readability is the only test, so a data address passes as well.
bool IsCode(CTQTaskSymbols* symbols, uintptr_t address) {
    if (address == 0) return false;
    if (symbols) return symbols->IsCodeAddress(address);
    unsigned char byte;
    return TQTaskSafeRead(&byte, address, 1);
}

// Steps one frame of the chain: false at its end. A saved frame pointer that does
// not move up the stack is damaged (or circular, or not a frame pointer at all in
// code built without them): its return address is still taken, and the walk ends
// after it.
bool NextFrame(CTQTaskSymbols* symbols, uintptr_t* frame, uintptr_t* code) {
    // The two words at a frame pointer are the saved frame pointer of the caller and the return
    // address. They are read together, so a half readable frame ends the walk, and frame and code
    // keep their values on failure.
    uintptr_t words[2];
    if (*frame == 0 || !TQTaskSafeRead(words, *frame, sizeof words)) return false;
    if (!IsCode(symbols, words[1])) return false;
    *frame = words[0] > *frame ? words[0] : 0;
    *code = words[1];
    return true;
}

// Frame pointers must rise, so a walk cannot circle, but runaway recursion can leave a very long
// chain; this bounds it.
constexpr int kMaxWalk = 4096;

}  // namespace

// Lists the given code address first and then the return addresses found through the frame chain.
// Returns the number of lines written, not counting skipped entries; callers take a low number as
// a sign of a broken chain.
int _TQTaskTraceback(uintptr_t code, uintptr_t frame, int skip, CTQTaskSymbols* symbols, unsigned maxLines,
                     int locals, int globals, TQTaskOutput output) {
    if (!output) output = tqtask::myoutput2;
    (void)locals;   // frames' parameters and locals are never written
    (void)globals;  // nor global variables
    // Counts up from -skip and prints from 0 on: with skip 1 the first entry sees -1 and is passed
    // over, the second sees 0 and is written.
    int i = -skip;
    unsigned lines = 0;
    char line[1200];
    for (int walked = 0; walked < kMaxWalk; ++walked) {
        if (i++ >= 0) {
            const char* label = lines == 0 ? "Traceback is" : " called from";
            unsigned long a = code;
            if (!symbols) {
                TQSafeFormat(line, sizeof line, " %s: code at %08lX\n", label, a);
            } else if (!IsCode(symbols, code)) {
                TQSafeFormat(line, sizeof line, " %s: code at %08lX  [Invalid code address]\n", label, a);
            } else {
                TQSafeFormat(line, sizeof line, " %s: %s\n", label, symbols->AddrToStr(code, 1));
            }
            output(line);
            ++lines;
        }
        // Tested before the next step, so no stack memory is read for a frame that will not be
        // listed.
        if (maxLines != 0xFFFFFFFFu && lines >= maxLines) break;
        if (!NextFrame(symbols, &frame, &code)) break;
    }
    return static_cast<int>(lines);
}

// Stores at most 32 entries, so the array must have room for 32. Symbols are not used, so readable
// memory counts as code here. The last entry has frame 0 when its saved frame pointer did not
// rise.
int _TQTaskGetTraceback(uintptr_t code, uintptr_t frame, int skip, tTQTaskFrame* out) {
    int i = -skip;
    int count = 0;
    for (int walked = 0; walked < kMaxWalk && count < 32; ++walked) {
        if (i++ >= 0) {
            out[count].frame = frame;
            out[count].code = code;
            ++count;
        }
        if (!NextFrame(nullptr, &frame, &code)) break;
    }
    return count;
}

// Looks at each aligned word upwards from start and lists those that could be code addresses. A
// hit is no proof of a call: stored function pointers and leftovers of earlier calls look the
// same.
int _TQTaskReportFrameAddresses(uintptr_t start, unsigned maxCount, unsigned maxBytes, CTQTaskSymbols* symbols,
                                TQTaskOutput output) {
    if (!output) output = tqtask::myoutput;
    output("\n Other addresses on the stack:\n");
    // Rounds down to a word boundary: with 8-byte words, 0x1003 becomes 0x1000.
    uintptr_t p = start & ~static_cast<uintptr_t>(sizeof(uintptr_t) - 1);
    unsigned hits = 0;
    char line[1200];
    for (unsigned bytes = 0; bytes < maxBytes && hits < maxCount; bytes += sizeof(uintptr_t), p += sizeof(uintptr_t)) {
        uintptr_t word;
        // The first unreadable word ends the search, for instance past the end of the stack.
        if (!ReadWord(p, &word)) break;
        if (word < 0x400000 || word == ~static_cast<uintptr_t>(0)) continue;
        if (symbols) {
            if (!symbols->IsCodeAddress(word)) continue;
            TQSafeFormat(line, sizeof line, "    %s\n", symbols->AddrToStr(word, 1));
        } else {
            TQSafeFormat(line, sizeof line, "    %08lX\n", static_cast<unsigned long>(word));
        }
        output(line);
        ++hits;
    }
    if (hits == 0) output("    <None>\n");
    return static_cast<int>(hits);
}

// Must not be inlined: the built-ins below would then describe the frame of the function it was
// merged into.
__attribute__((noinline)) int TQTaskTraceback(int detailed, int globals, unsigned depth) {
    auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    // The function's own frame holds this same return address. The walk therefore meets it twice,
    // and skipping one entry keeps the caller from being listed twice.
    auto here = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    gTraceEBP = frame;
    CTQTaskSymbols* symbols = TQTaskInitSymbols();
    if (detailed) ConsoleOut("\nSummary Traceback:\n");
    // Skipping this function's own frame, the walk starts at the caller.
    int lines = _TQTaskTraceback(here, frame, 1, symbols, 0xFFFFFFFFu, 0, 0, tqtask::myoutput2);
    if (detailed && symbols) {
        ConsoleOut("\nDetailed Traceback:\n");
        _TQTaskTraceback(here, frame, 1, symbols, depth, 1, 0, tqtask::myoutput2);
    }
    // Few lines suggest a broken chain, so the stack itself is searched, first from the frame
    // pointer.
    if (lines < 6) {
        int found = _TQTaskReportFrameAddresses(gTraceEBP, 32, 16384, symbols);
        if (found < 6) {
            ConsoleOut(" Too few addresses found using EBP - retrying using ESP...\n");
            // The address of a local stands in for the stack pointer, so the second search also
            // takes in this function's own locals.
            uintptr_t sp = reinterpret_cast<uintptr_t>(&found);
            _TQTaskReportFrameAddresses(sp, 32, 16384, symbols);
        }
    }
    if (globals && symbols) {
        ConsoleOut("\n Global variables:\n");
        tqtask::myoutput2("    (not written: variables are never dumped)\n");
        ConsoleOut("\n");
    }
    return lines;
}

// The short form: just the traceback, with no headings and no search of the stack.
__attribute__((noinline)) int TQTaskTraceback() {
    auto frame = reinterpret_cast<uintptr_t>(__builtin_frame_address(0));
    auto here = reinterpret_cast<uintptr_t>(__builtin_return_address(0));
    gTraceEBP = frame;
    return _TQTaskTraceback(here, frame, 1, TQTaskInitSymbols(), 0xFFFFFFFFu, 0, 0, tqtask::myoutput2);
}

// ---- the report ----

namespace {

// The casts make each argument match the %lX directives, whatever integer type the context uses.
void RegisterDump(const CONTEXT& c) {
    using tqtask::dprintf;
    dprintf(1, "    Registers:\n");
    dprintf(1, "        RAX=%016lX RBX=%016lX RCX=%016lX\n", (unsigned long)c.Rax, (unsigned long)c.Rbx,
            (unsigned long)c.Rcx);
    dprintf(1, "        RDX=%016lX RSI=%016lX RDI=%016lX\n", (unsigned long)c.Rdx, (unsigned long)c.Rsi,
            (unsigned long)c.Rdi);
    dprintf(1, "         R8=%016lX  R9=%016lX R10=%016lX\n", (unsigned long)c.R8, (unsigned long)c.R9,
            (unsigned long)c.R10);
    dprintf(1, "        R11=%016lX R12=%016lX R13=%016lX\n", (unsigned long)c.R11, (unsigned long)c.R12,
            (unsigned long)c.R13);
    dprintf(1, "        R14=%016lX R15=%016lX\n", (unsigned long)c.R14, (unsigned long)c.R15);
    dprintf(1, "        RIP=%016lX RSP=%016lX RBP=%016lX Flags=%08lX\n", (unsigned long)c.Rip,
            (unsigned long)c.Rsp, (unsigned long)c.Rbp, (unsigned long)c.EFlags);
    dprintf(1, "         CS=%08lX  SS=%08lX  FS=%08lX  GS=%08lX\n", (unsigned long)c.SegCs, (unsigned long)c.SegSs,
            (unsigned long)c.SegFs, (unsigned long)c.SegGs);
}

void DateLine() {
    char date[256], time[256];
    if (gTQTaskInSignal && gTQTaskHeapSuspect) {
        // The locale's forms need the heap: the numeric form then.
        struct timespec ts;
        ::clock_gettime(CLOCK_REALTIME, &ts);
        // Adding the stored offset turns UTC into local seconds, so plain arithmetic does the
        // rest.
        long t = static_cast<long>(ts.tv_sec) + gUtcOffset;
        // Rounds down before 1970 as well: -1 gives day -1 and second 86399, that is 23:59:59.
        long days = t >= 0 ? t / 86400 : (t - 86399) / 86400;
        long secs = t - days * 86400;
        int y;
        unsigned m, d;
        CivilFromDays(days, &y, &m, &d);
        TQSafeFormat(date, sizeof date, "%02u/%02u/%02d", m, d, y % 100);
        TQSafeFormat(time, sizeof time, "%02ld:%02ld:%02ld", secs / 3600, (secs / 60) % 60, secs % 60);
    } else {
        // Today's short date and the time with seconds, as the user's locale writes them.
        unsigned long now = 0;
        TQGetDateTime(&now);
        TQDateString(now, 0, date);
        unsigned char p[256];
        TQTimeString(now, 1, p);
        // The first byte holds the length and the text follows without a terminator. At most 255
        // bytes are copied, which leaves room for the one added next.
        std::memcpy(time, p + 1, p[0]);
        time[p[0]] = '\0';
    }
    tqtask::dprintf(1, "___\nReport generated on %s at %s\n", date, time);
}

}  // namespace

// Most sections run as guarded steps of their own, so a fault in one costs only the rest of that
// section. The result tells the caller whether the fault counts as handled or is passed on.
LONG SafeHandleException(EXCEPTION_POINTERS* pointers, int fromTrace, int dumpGlobals) {
    using tqtask::dprintf;
    using tqtask::dputs;
    EXCEPTION_RECORD& rec = *pointers->ExceptionRecord;
    CONTEXT& ctx = *pointers->ContextRecord;

    CTQTaskSymbols* symbols = TQTaskInitSymbols();
    const char* excName = GetExcStr(rec.ExceptionCode);
    if (gTQTaskInSignal && symbols) {
        const tTQTaskModule* m = symbols->ModuleOf(static_cast<uintptr_t>(ctx.Rip));
        // A fault inside the C library may have struck in the middle of a heap operation, so
        // DateLine must then avoid the heap; this has to be settled before it runs. "libc.so.6"
        // matches the seven characters, "libcrypto.so" does not.
        gTQTaskHeapSuspect = m && std::strncmp(m->name, "libc.so", 7) == 0 ? 1 : 0;
    }
    // Comes before the first output, since text written while no file is open never reaches the
    // file.
    InitReportFile();

    Step([] { DateLine(); });

    // Holds the start of the word: "Fatal e" or "E" before "xception" gives "Fatal exception" or
    // "Exception".
    const char* fatal = (rec.ExceptionFlags & EXCEPTION_NONCONTINUABLE) ? "Fatal e" : "E";
    if (gProgramPath[0] != '\0') {
        dprintf(1, "*** %sxception in program %s\n", fatal, gProgramPath);
    } else {
        dprintf(1, "*** %sxception detected.\n", fatal);
    }

    Step([&] {
        uintptr_t pc = static_cast<uintptr_t>(ctx.Rip);
        if (symbols) {
            const tTQTaskModule* m = symbols->ModuleOf(pc);
            // Written only when the fault lies in a loaded module other than the program itself.
            if (m && !m->isProgram) dprintf(1, "      Module: %s (%s)\n", m->name, m->path);
            dprintf(1, "    Location: %s\n", symbols->AddrToStr(pc, 1));
        } else {
            dprintf(1, "    Location: %s\n", TQTaskAddrToStr(pc, 1));
        }
    });

    if (excName[0] != '\0') dprintf(1, "       Error: %s\n", excName);

    // The two information words are used only if the record says they are there: the kind of
    // access, with 0 for a read, and then the address that was touched.
    if (rec.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && rec.NumberParameters >= 2) {
        Step([&] {
            const char* how = rec.ExceptionInformation[0] == 0 ? "Read" : "Write";
            uintptr_t data = rec.ExceptionInformation[1];
            const char* where = symbols ? symbols->AddrToStr(data, 0) : TQTaskAddrToStr(data, 0);
            dprintf(1, "       Cause: %s attempted at %s\n", how, where);
        });
    }

    Step([&] { RegisterDump(ctx); });

    Step([&] {
        dputs("\nSummary Traceback:\n");
        // Nothing is skipped, as the walk starts at the faulting instruction itself and not at a
        // return address.
        _TQTaskTraceback(ctx.Rip, ctx.Rbp, 0, symbols, 0xFFFFFFFFu, 0, 0, tqtask::dputs);
    });

    if (gExceptionStackFrames > 0) {
        Step([&] {
            dputs("\nDetailed Traceback:\n");
            int frames = _TQTaskTraceback(ctx.Rip, ctx.Rbp, 0, symbols, gExceptionStackFrames, 1, 0, tqtask::dputs);
            if (frames < 6) {
                int found = _TQTaskReportFrameAddresses(ctx.Rbp, 32, 16384, symbols, tqtask::dputs);
                // Code built without frame pointers may keep anything in RBP, so the search is
                // repeated from RSP.
                if (found < 6) {
                    dputs(" Too few addresses found using EBP - retrying using ESP...\n");
                    _TQTaskReportFrameAddresses(ctx.Rsp, 32, 16384, symbols, tqtask::dputs);
                }
            }
        });
    }

    // A report asked for by a trace has no fault behind it, so the context is not checked for
    // damage.
    if (!fromTrace) {
        Step([&] {
            // Damaged: the code address is not code, the stack pointer does not point
            // at readable memory (as after a stack overflow), or no code segment is set.
            bool pcBad = symbols ? !symbols->IsCodeAddress(ctx.Rip) : ctx.Rip < 0x400000;
            bool spBad = !TQTaskIsReadable(ctx.Rsp, sizeof(uintptr_t));
            if (pcBad || spBad || ctx.SegCs == 0) dputs("  * Current task context looks damaged.  Stack overflow?\n");
        });
    }

    // Brings the essential part to disk before the remaining sections, which might not complete.
    FlushCrashLogs();

    if (dumpGlobals && symbols && (gExceptionReportFlags & 4)) {
        Step([] {
            dputs("\nGlobal variables:\n");
            dputs("    (not written: variables are never dumped)\n");
            dputs("\n");
        });
        FlushCrashLogs();
    }

    Step([] {
        dputs("Current task context:\n");
        dputs("    Task 0 (mainline)\n");
        dputs("\n");
    });
    FlushCrashLogs();

    LONG result;
    // The order decides: a trace is always passed on, then breakpoints and single steps, whatever
    // the setting, and only then does gTQTaskExceptions count.
    if (fromTrace) {
        result = EXCEPTION_CONTINUE_SEARCH;
    } else if (rec.ExceptionCode == EXCEPTION_BREAKPOINT || rec.ExceptionCode == EXCEPTION_SINGLE_STEP) {
        TQTaskDebugPrintf("%s exception - continuing search.\n",
                          rec.ExceptionCode == EXCEPTION_BREAKPOINT ? "Breakpoint" : "Single-step");
        result = EXCEPTION_CONTINUE_SEARCH;
    } else if (gTQTaskExceptions == 0) {
        result = EXCEPTION_EXECUTE_HANDLER;
    } else {
        // 1 passes the fault to the system; 2 (asking the user) has no safe form in
        // a signal handler and does the same.
        result = EXCEPTION_CONTINUE_SEARCH;
    }
    CloseReportFile();
    return result;
}
