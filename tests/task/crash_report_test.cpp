/*
 * Crashes child processes on purpose and checks what the exception filter leaves behind: the wait
 * status, the numbered report files and the text on standard error. The fixture resets the setup
 * keys and removes old reports around its tests; the parent then reads the newest report and
 * checks the code address in it against addr2line. The later tests need no crash: they call the
 * signal mapping, the report settings and the stack walk directly, with console text caught in a
 * string and stack frames built by hand.
 */
#include "task/exception_filter.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "platform/locations.h"
#include "task/crash_util.h"
#include "task/symbols.h"
#include "tests/support/test_home.h"
#include "tests/task/crash_support.h"

// The faulting functions live outside any namespace so that their names are plain.
// The sanitizers must not catch the faults first: the fault itself is what is tested.
// Every access is volatile, through a pointer the compiler cannot know, so that
// no optimiser may drop it or turn it into a trap of its own; a barrier after
// the fault keeps the compiler from treating the function as one that never
// returns (which would fold its caller into it).

__attribute__((noinline, no_sanitize("address", "undefined"))) void QvCrashWritesThroughNull() {
    volatile int* volatile target = nullptr;
    *target = 0x5A5A;
    asm volatile("" ::: "memory");
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int QvCrashReadsNearNull() {
    // Address 0x10 is in the unmapped first page, so the read faults 16 bytes past null; the
    // report gives this as NULL+16 (00000010).
    volatile int* volatile target = reinterpret_cast<int*>(0x10);
    int value = *target;
    asm volatile("" ::: "memory");
    return value;
}

__attribute__((noinline, no_sanitize("address", "undefined"))) int QvCrashDividesByZero() {
    volatile int zero = 0;
    volatile int value = 7;
    // Both operands are loaded at run time, so the processor executes 7 / 0 itself and raises
    // SIGFPE instead of giving a value.
    return value / zero;
}

__attribute__((noinline)) void QvCrashCallerOfNullWrite() {
    QvCrashWritesThroughNull();
    // Work after the call keeps it a real call and not a tail jump, so this function's frame is
    // still there for the "called from" line.
    std::printf("not reached\n");
}

__attribute__((noinline)) int QvTracebackRequester() {
    int lines = TQTaskTraceback();
    asm volatile("" ::: "memory");  // keeps the call from becoming a jump
    return lines;
}

namespace {

using crashtest::FileExists;
using crashtest::ReadFile;
using crashtest::RunInChild;
using crashtest::SetSetupKey;
using crashtest::SplitLines;

// The text that must not turn up in a report. It lies in global data here, and one test also
// copies it to the stack of the crashing child.
char gSecretValue[] = "Passw0rd-Must-Not-Appear";

std::string ReportStem() {
    return std::filesystem::path(crashtest::ProgramPath()).stem().string();
}

// Report generation i by the naming scheme (1 the newest).
std::string ReportPath(int i) {
    // Generation 1 carries no number: for the stem abc the names are abc.RPT, abc2.RPT, abc3.RPT
    // and so on.
    std::string stem = ReportStem();
    return QvStateFolder() + "/" + stem + (i == 1 ? "" : std::to_string(i)) + ".RPT";
}

// Gives the name back unchanged when it cannot be demangled, so a name that is already plain
// passes through. The demangler allocates its result with malloc, hence the free, which does
// nothing on null.
std::string Demangle(const std::string& name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    std::string out = status == 0 && plain ? plain : name;
    std::free(plain);
    return out;
}

// A line starting with the prefix, "" when there is none.
std::string LineStarting(const std::string& report, const std::string& prefix) {
    // The lines are split at LF and keep their CR, which is why expected texts end with \r. The
    // first matching line wins.
    for (const std::string& line : SplitLines(report)) {
        if (line.rfind(prefix, 0) == 0) return line;
    }
    return "";
}

// Parses "<name>+<hex> (<module>+<hex offset>)" at the end of a traceback line.
bool ParseAddressText(const std::string& text, std::string* name, std::string* module, unsigned long* offset) {
    // Searches from the end, because demangled names hold parentheses of their own. From "f()+1a
    // (prog+123a)" come the name f(), the module prog and the offset 0x123a. Text in front of the
    // name stays part of it.
    size_t open = text.rfind(" (");
    size_t close = text.rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open) return false;
    std::string inner = text.substr(open + 2, close - open - 2);
    size_t plus = inner.rfind('+');
    if (plus == std::string::npos) return false;
    *module = inner.substr(0, plus);
    *offset = std::strtoul(inner.substr(plus + 1).c_str(), nullptr, 16);
    std::string head = text.substr(0, open);
    size_t namePlus = head.rfind('+');
    *name = namePlus == std::string::npos ? head : head.substr(0, namePlus);
    return true;
}

// Fixture for the tests that crash a child. It cleans up before as well as after each test, so
// neither settings nor reports left by an earlier run can decide a result.
class CrashReports : public ::testing::Test {
protected:
    void SetUp() override {
        // A null value puts a key back to its default; the tables below use null in the same way.
        for (const char* key : {"CrashReports", "Exceptions", "DumpGlobals", "DLL"}) SetSetupKey(key, nullptr);
        RemoveReports();
        errPath_ = qvtest::Home() + "/child-stderr.txt";
    }
    void TearDown() override {
        for (const char* key : {"CrashReports", "Exceptions", "DumpGlobals", "DLL"}) SetSetupKey(key, nullptr);
        RemoveReports();
    }
    static void RemoveReports() {
        // Goes up to 10 because the generations test lays down ten files. Removing a file that is
        // not there merely fails, and that is ignored.
        for (int i = 1; i <= 10; ++i) std::remove(ReportPath(i).c_str());
    }
    // Runs body in a child that has installed the filter.
    int Crash(void (*body)()) {
        // The result is a wait status, to be read with WIFEXITED and the like, not an exit code.
        // The body is a plain function pointer, so a lambda passed here cannot capture anything.
        return RunInChild(
            [body] {
                TQTaskInstallExceptionFilter();
                body();
            },
            errPath_);
    }
    // The file that takes the child's standard error, which the tests read as the console output.
    std::string errPath_;
};

TEST_F(CrashReports, NullWriteLeavesAReportNamingTheFaultingFunction) {
    int status = Crash([] { QvCrashCallerOfNullWrite(); });
    // Exceptions = 0: the process ends after the report, with 128 + the signal.
    ASSERT_TRUE(WIFEXITED(status)) << status;
    // SIGSEGV is 11 on Linux, so the expected status is 139.
    EXPECT_EQ(WEXITSTATUS(status), 128 + SIGSEGV);

    std::string path = ReportPath(1);
    ASSERT_TRUE(FileExists(path)) << path << "\nchild stderr:\n" << ReadFile(errPath_);
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Only the owner may read or write the report. The mask removes the file type bits that
    // st_mode also holds.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    std::string report = ReadFile(path);
    // Every line ends with CR LF.
    for (const std::string& line : SplitLines(report)) {
        // Must end the test on an empty line, since back() is undefined for an empty string.
        ASSERT_FALSE(line.empty());
        EXPECT_EQ(line.back(), '\r') << line;
    }
    std::vector<std::string> lines = SplitLines(report);
    // Guards the fixed indexes used below, which would otherwise read past the end of a short
    // report.
    ASSERT_GE(lines.size(), 10u);
    EXPECT_EQ(lines[0], "___\r");
    // "Report generated on <short date> at <time with seconds>", both as the
    // locale writes them.
    {
        // The clock is read after the crash, so seconds may have passed: the date is compared as
        // text, but the time only by its length.
        unsigned long now = 0;
        TQGetDateTime(&now);
        char date[256];
        TQDateString(now, 0, date);
        unsigned char time[256];
        TQTimeString(now, 1, time);
        const std::string expected = "Report generated on " + std::string(date) + " at ";
        EXPECT_EQ(lines[1].rfind(expected, 0), 0u) << lines[1] << " against " << expected;
        // The time string keeps its length in its first byte, and the 1 stands for the CR. With an
        // eight-character time the line is nine longer than the expected start.
        EXPECT_EQ(lines[1].size(), expected.size() + time[0] + 1) << lines[1];
    }
    EXPECT_EQ(lines[2], "*** Exception in program " + crashtest::ProgramPath() + "\r");
    EXPECT_EQ(LineStarting(report, "      Module:"), "");  // the fault is in the program itself
    EXPECT_EQ(LineStarting(report, "       Error:"), "       Error: Access violation\r");
    EXPECT_EQ(LineStarting(report, "       Cause:"), "       Cause: Write attempted at NULL (00000000)\r");
    EXPECT_NE(LineStarting(report, "    Registers:"), "");
    EXPECT_NE(LineStarting(report, "        RIP="), "");
    EXPECT_NE(report.find("\r\nSummary Traceback:\r\n"), std::string::npos);
    EXPECT_NE(report.find("Current task context:\r\n    Task 0 (mainline)\r\n"), std::string::npos);
    EXPECT_EQ(report.find("looks damaged"), std::string::npos);

    // Location and the first traceback line name the faulting function; its offset
    // in the program, given to addr2line, names the same function.
    std::string location = LineStarting(report, "    Location: ");
    std::string first = LineStarting(report, " Traceback is: ");
    ASSERT_NE(first, "") << report;
    // Both lines describe the faulting instruction, so the texts after the two labels must agree
    // to the last character, CR included.
    EXPECT_EQ(location.substr(std::strlen("    Location: ")), first.substr(std::strlen(" Traceback is: ")));
    std::string name, module;
    unsigned long offset = 0;
    std::string text = first.substr(std::strlen(" Traceback is: "));
    text.pop_back();  // CR
    ASSERT_TRUE(ParseAddressText(text, &name, &module, &offset)) << text;
    EXPECT_EQ(module, ReportStem());
    EXPECT_EQ(name, "QvCrashWritesThroughNull()") << "names are undecorated";
    // addr2line works from the program file and the offset alone, so a wrong offset shows up even
    // when the report's own name is right.
    std::string oracle = crashtest::Addr2LineFunction(crashtest::ProgramPath(), offset);
    EXPECT_EQ(oracle, name) << "addr2line at " << std::hex << offset;

#if defined(__SANITIZE_ADDRESS__)
    // Built with frame pointers: the chain goes on to the caller.
    std::string second = LineStarting(report, "  called from: ");
    ASSERT_NE(second, "") << report;
    std::string callerText = second.substr(std::strlen("  called from: "));
    callerText.pop_back();
    ASSERT_TRUE(ParseAddressText(callerText, &name, &module, &offset)) << callerText;
    EXPECT_EQ(name, "QvCrashCallerOfNullWrite()");
    EXPECT_EQ(crashtest::Addr2LineFunction(crashtest::ProgramPath(), offset), name);
#endif

    // The console (standard error in the handler) got the report too.
    std::string err = ReadFile(errPath_);
    EXPECT_NE(err.find("*** Exception in program "), std::string::npos);
    // Console lines end with LF alone, unlike the CR LF lines of the file.
    EXPECT_NE(err.find("TQUnhandledExceptionFilter: Top-level exception detected.\n"), std::string::npos);
}

TEST_F(CrashReports, SecondCrashShiftsTheFirstReport) {
    // The first crash reads and the second writes, so the Cause line tells which report ended up
    // in which file.
    ASSERT_TRUE(WIFEXITED(Crash([] { QvCrashReadsNearNull(); })));
    ASSERT_TRUE(FileExists(ReportPath(1)));
    EXPECT_FALSE(FileExists(ReportPath(2)));
    ASSERT_TRUE(WIFEXITED(Crash([] { QvCrashWritesThroughNull(); })));
    std::string newest = ReadFile(ReportPath(1));
    std::string older = ReadFile(ReportPath(2));
    EXPECT_NE(newest.find("       Cause: Write attempted at NULL (00000000)\r\n"), std::string::npos) << newest;
    // The data address of the first fault, offset in decimal.
    EXPECT_NE(older.find("       Cause: Read attempted at NULL+16 (00000010)\r\n"), std::string::npos) << older;
    EXPECT_FALSE(FileExists(ReportPath(3)));
}

// Ten marked files are laid down, one crash follows, and the marks show what moved. With 3 kept,
// the new report becomes file 1, marks 1 and 2 move to files 2 and 3, mark 3 is lost, and files 4
// to 10 stay as they were. A setting of 20 acts as 9, and no setting as 3.
TEST_F(CrashReports, GenerationsKeptAsCrashReportsSays) {
    struct Case {
        const char* setting;
        int kept;  // generations after the crash (0: no file written)
    } cases[] = {
        {nullptr, 3}, {"1", 1}, {"3", 3}, {"9", 9}, {"20", 9}, {"0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "default");
        RemoveReports();
        SetSetupKey("CrashReports", c.setting);
        // Ten older reports, each marked with its generation.
        for (int i = 1; i <= 10; ++i) {
            FILE* f = std::fopen(ReportPath(i).c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fprintf(f, "old generation %d\n", i);
            // Closing writes the mark to disk before the child starts to move the files.
            std::fclose(f);
        }
        int status = Crash([] { QvCrashWritesThroughNull(); });
        ASSERT_TRUE(WIFEXITED(status));
        // This case needs its own checks: file 1 must still hold its old mark, where the other
        // settings put the new report there.
        if (c.kept == 0) {
            // Nothing written, nothing moved; the console still has the report.
            for (int i = 1; i <= 10; ++i) {
                EXPECT_EQ(ReadFile(ReportPath(i)), "old generation " + std::to_string(i) + "\n");
            }
            EXPECT_NE(ReadFile(errPath_).find("       Error: Access violation\n"), std::string::npos);
            continue;
        }
        EXPECT_NE(ReadFile(ReportPath(1)).find("*** Exception in program"), std::string::npos);
        // With 1 kept this loop does not run, as the old first report is simply replaced. With 9
        // kept it covers files 2 to 9, leaving only file 10 for the loop after it.
        for (int i = 2; i <= c.kept; ++i) {
            EXPECT_EQ(ReadFile(ReportPath(i)), "old generation " + std::to_string(i - 1) + "\n") << i;
        }
        // Generation `kept` was dropped; those beyond the setting are left alone.
        for (int i = c.kept + 1; i <= 10; ++i) {
            EXPECT_EQ(ReadFile(ReportPath(i)), "old generation " + std::to_string(i) + "\n") << i;
        }
    }
}

// The key changes only the way the process ends: no setting and 0 exit with a status, 1 and 2 let
// the signal kill the process. The report is written in all four cases.
TEST_F(CrashReports, ExceptionsKeyChoosesHowTheProcessEnds) {
    struct Case {
        const char* setting;
        bool bySignal;
    } cases[] = {{nullptr, false}, {"0", false}, {"1", true}, {"2", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.setting ? c.setting : "default");
        // Without this, the report of the previous case would satisfy the FileExists check at the
        // end of the loop.
        RemoveReports();
        SetSetupKey("Exceptions", c.setting);
        int status = Crash([] { QvCrashWritesThroughNull(); });
        if (c.bySignal) {
            // Passed on to the system: the default action of the signal.
            ASSERT_TRUE(WIFSIGNALED(status)) << status;
            EXPECT_EQ(WTERMSIG(status), SIGSEGV);
        } else {
            ASSERT_TRUE(WIFEXITED(status)) << status;
            EXPECT_EQ(WEXITSTATUS(status), 128 + SIGSEGV);
        }
        EXPECT_TRUE(FileExists(ReportPath(1)));
    }
}

// Mixes a real fault with signals sent by software. Of the four, only the abort is headed "Fatal
// exception", and SIGBUS sent by raise gets the same error text as a bad memory access.
TEST_F(CrashReports, OtherSignalsAndTheirTexts) {
    struct Case {
        void (*body)();
        int signal;
        const char* header;
        const char* error;
    } cases[] = {
        {[] { QvCrashDividesByZero(); }, SIGFPE, "*** Exception in program ", "       Error: Divide by zero\r"},
        {[] { std::abort(); }, SIGABRT, "*** Fatal exception in program ", "       Error: Aborted\r"},
        {[] { raise(SIGILL); }, SIGILL, "*** Exception in program ", "       Error: Illegal instruction\r"},
        {[] { raise(SIGBUS); }, SIGBUS, "*** Exception in program ", "       Error: Access violation\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        // Each case must read its own report, and the last one is left in place for the check
        // after the loop.
        RemoveReports();
        int status = Crash(c.body);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status), 128 + c.signal);
        std::string report = ReadFile(ReportPath(1));
        EXPECT_EQ(LineStarting(report, "*** "), std::string(c.header) + crashtest::ProgramPath() + "\r");
        EXPECT_EQ(LineStarting(report, "       Error:"), c.error);
        // Only the processor's own faults name a data address.
        EXPECT_EQ(LineStarting(report, "       Cause:"), "");
    }
    // A fault raised inside a library names the module.
    std::string report = ReadFile(ReportPath(1));
    // The report on disk is still that of the SIGBUS case. raise sends its signal from within
    // libc, so the code address lies there and a Module line appears, unlike for a fault in the
    // program itself.
    EXPECT_NE(LineStarting(report, "      Module: libc.so.6 (/"), "") << report;
}

// Asks for the fullest report, with the flags set in the child and DumpGlobals on. The section on
// global variables is then present but holds just a note in place of values.
TEST_F(CrashReports, FullReportSettingsStillHoldNoVariables) {
    SetSetupKey("DumpGlobals", "1");
    int status = Crash([] {
        TQTaskStdExceptionReport();
        // This frame is still live when the fault happens, so a report that printed local
        // variables would show the text. Its 24 characters and the ending null fit in the 32
        // bytes.
        char localSecret[32];
        std::strcpy(localSecret, gSecretValue);
        volatile char* keep = localSecret;
        (void)keep;
        QvCrashCallerOfNullWrite();
    });
    ASSERT_TRUE(WIFEXITED(status));
    std::string report = ReadFile(ReportPath(1));
    EXPECT_NE(report.find("\r\nDetailed Traceback:\r\n"), std::string::npos) << report;
    EXPECT_NE(report.find("\r\nGlobal variables:\r\n    (not written: variables are never dumped)\r\n"),
              std::string::npos);
    EXPECT_EQ(report.find(gSecretValue), std::string::npos);
    // Looks for the first part on its own too, as a shortened copy would slip past the check for
    // the whole text.
    EXPECT_EQ(report.find("Passw0rd"), std::string::npos);
}

// DumpGlobals is not enough by itself: unless TQTaskStdExceptionReport has been called, the report
// has neither the detailed traceback nor the section on globals.
TEST_F(CrashReports, DefaultReportHasNoDetailedTracebackOrGlobals) {
    SetSetupKey("DumpGlobals", "1");
    ASSERT_TRUE(WIFEXITED(Crash([] { QvCrashWritesThroughNull(); })));
    std::string report = ReadFile(ReportPath(1));
    EXPECT_NE(report.find("Summary Traceback:"), std::string::npos);
    EXPECT_EQ(report.find("Detailed Traceback:"), std::string::npos);
    EXPECT_EQ(report.find("Global variables:"), std::string::npos);
}

// The 5 can be returned only if the fault went unnoticed; a protected call that caught it answers
// -1, so the two outcomes cannot be confused.
long CallNullWrite(void*) {
    QvCrashWritesThroughNull();
    return 5;
}
long ReturnFive(void*) { return 5; }
// The data is the pointer given to the protected call next to this function, here the test's
// counter. It goes up by one for each fault recovered from.
void CountRecovery(void* data) { ++*static_cast<int*>(data); }

// Each check in the child leaves with a number of its own, 2 to 7, so a wrong status names the
// step that failed. Success is 101, the status with which the third counted fault ends the
// process.
TEST_F(CrashReports, ProtectedCallsRecoverAndTheThirdCountedFaultEndsTheProcess) {
    int status = RunInChild(
        [] {
            TQTaskInstallExceptionFilter();
            int recovered = 0;
            // Without a fault the function's own result comes through, and the recovery function
            // is not called.
            if (TQTaskCallProtected(ReturnFive, nullptr, CountRecovery, &recovered, 0) != 5) _exit(2);
            if (recovered != 0) _exit(3);
            // The first counted fault gets a report, the second is only noted.
            if (TQTaskCallProtected(CallNullWrite, nullptr, CountRecovery, &recovered, 0) != -1) _exit(4);
            if (TQTaskCallProtectedC(CallNullWrite, nullptr, CountRecovery, &recovered, 0) != -1) _exit(5);
            // The plain call and the C variant add to the same count, so one fault in each makes
            // 2.
            if (recovered != 2 || gExceptionCount != 2) _exit(6);
            // The result is not looked at, because this call must not return: the P variant shares
            // the count too, and its fault is the third.
            TQTaskCallProtectedP(CallNullWrite, nullptr, CountRecovery, &recovered, 0);
            _exit(7);  // not reached: the third ends the process
        },
        errPath_);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 101);
    std::string err = ReadFile(errPath_);
    EXPECT_NE(err.find("Exception #2 detected - ignoring...\n"), std::string::npos) << err;
    EXPECT_NE(err.find("Exception #3 detected - ending process...\n"), std::string::npos) << err;
    EXPECT_TRUE(FileExists(ReportPath(1)));
    EXPECT_FALSE(FileExists(ReportPath(2)));  // one report only
}

// The last argument is 1 here, not 0. Each fault then gets a full report and the count stays at 0,
// so a third fault does not end the process.
TEST_F(CrashReports, TracedProtectedCallsReportEveryFaultWithoutCounting) {
    int status = RunInChild(
        [] {
            TQTaskInstallExceptionFilter();
            int recovered = 0;
            for (int i = 0; i < 3; ++i) {
                if (TQTaskCallProtected(CallNullWrite, nullptr, CountRecovery, &recovered, 1) != -1) _exit(2);
            }
            // 9 means success, and 3 that a counter was off. gInException must be back at 0, which
            // shows that recovery also left the in-exception state.
            _exit(recovered == 3 && gExceptionCount == 0 && gInException == 0 ? 9 : 3);
        },
        errPath_);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 9);
    // By default three generations are kept, just enough for all three reports to be on disk
    // still.
    for (int i = 1; i <= 3; ++i) {
        std::string report = ReadFile(ReportPath(i));
        EXPECT_NE(report.find("       Cause: Write attempted at NULL (00000000)"), std::string::npos) << i;
        // A traced report does not judge the context.
        EXPECT_EQ(report.find("looks damaged"), std::string::npos);
    }
}

TEST_F(CrashReports, HandMadeExceptionInALibraryWithADamagedStack) {
    // The report writer on a record made by hand: a fault in libc's code with a
    // stack pointer that points nowhere.
    int status = RunInChild(
        [] {
            // Takes the place of installing the filter: no signal is raised in this child, as the
            // report writer is called directly.
            TQTaskPrepareCrashReports();
            // RTLD_NOLOAD only finds a library that is already loaded, so the handle is to the
            // libc this process runs on.
            void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
            EXCEPTION_RECORD rec{};
            CONTEXT ctx{};
            rec.ExceptionCode = EXCEPTION_INT_OVERFLOW;
            // Four bytes into a known libc function, which gives the +00000004 expected in the
            // Location line.
            ctx.Rip = reinterpret_cast<uintptr_t>(dlsym(libc, "setlocale")) + 4;
            // No stack can be read at address 8; this is what brings out the line about a damaged
            // context.
            ctx.Rsp = 0x8;
            ctx.SegCs = 0x33;
            EXCEPTION_POINTERS p{&rec, &ctx};
            // The handler's answer cannot be seen from the parent, so it is turned into the exit
            // status: 0 for EXCEPTION_EXECUTE_HANDLER, otherwise 1.
            LONG r = SafeHandleException(&p, 0, 0);
            _exit(r == EXCEPTION_EXECUTE_HANDLER ? 0 : 1);
        },
        errPath_);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    std::string report = ReadFile(ReportPath(1));
    EXPECT_NE(LineStarting(report, "      Module: libc.so.6 (/"), "") << report;
    std::string location = LineStarting(report, "    Location: libc.so.6!");
    // Checks the module and the distance from the symbol, but not which symbol name was printed.
    EXPECT_NE(location.find("+00000004 (libc.so.6+"), std::string::npos) << report;
    EXPECT_EQ(LineStarting(report, "       Error:"), "       Error: Integer overflow\r");
    EXPECT_NE(report.find("  * Current task context looks damaged.  Stack overflow?\r\n"), std::string::npos);
    EXPECT_EQ(report.find("Exception detected - ignored."), std::string::npos);
}

// The signal number alone does not settle the exception: the code that comes with it splits SIGFPE
// into eight exceptions and SIGBUS into two, while both SIGSEGV codes give the same one.
TEST(ExceptionNames, SignalsMapToTheExceptionTexts) {
    struct Case {
        int signal;
        int code;
        DWORD exception;
        const char* name;
    } cases[] = {
        {SIGSEGV, SEGV_MAPERR, 0xC0000005, "Access violation"},
        {SIGSEGV, SEGV_ACCERR, 0xC0000005, "Access violation"},
        {SIGBUS, BUS_ADRALN, 0x80000002, "Data misalignment"},
        {SIGBUS, BUS_ADRERR, 0xC0000005, "Access violation"},
        {SIGFPE, FPE_INTDIV, 0xC0000094, "Divide by zero"},
        {SIGFPE, FPE_INTOVF, 0xC0000095, "Integer overflow"},
        {SIGFPE, FPE_FLTDIV, 0xC000008E, "Floating point divide by zero"},
        {SIGFPE, FPE_FLTOVF, 0xC0000091, "Floating point overflow"},
        {SIGFPE, FPE_FLTUND, 0xC0000093, "Floating point underflow"},
        {SIGFPE, FPE_FLTRES, 0xC000008F, "Floating point inexact result"},
        {SIGFPE, FPE_FLTINV, 0xC0000090, "Floating point invalid operation"},
        {SIGFPE, FPE_FLTSUB, 0xC000008C, "Array subscript out of range"},
        {SIGILL, ILL_PRVOPC, 0xC0000096, "Privileged instruction"},
        {SIGILL, ILL_ILLOPC, 0xC000001D, "Illegal instruction"},
        {SIGABRT, SI_TKILL, 0x40000015, "Aborted"},
        {SIGTRAP, TRAP_BRKPT, 0x80000003, "Breakpoint"},
        {SIGTRAP, TRAP_TRACE, 0x80000004, "Single step breakpoint"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TQTaskSignalToException(c.signal, c.code), c.exception);
        EXPECT_STREQ(GetExcStr(c.exception), c.name);
    }
    // No signal in the table leads to these codes, so only their texts are checked.
    EXPECT_STREQ(GetExcStr(0x40010005), "Ctrl-C break");
    EXPECT_STREQ(GetExcStr(0xC0000025), "Noncontinuable exception");
    EXPECT_STREQ(GetExcStr(0xC000008D), "Floating point denormal operand");
    EXPECT_STREQ(GetExcStr(0xC0000092), "Floating point stack");
    // A code without a text gives an empty string, not null; EXPECT_STREQ tells the two apart.
    EXPECT_STREQ(GetExcStr(0xE06D7363), "");
}

// The settings belong to the whole process. The first checks expect the defaults, flags 1, 3 files
// and 0 frames, and so rely on other tests changing them only in a child or putting them back.
TEST(ExceptionReportSettings, SetGetAndStandard) {
    unsigned files = 0, frames = 0;
    uint32_t oldFlags = TQTaskGetExceptionReport(&files, &frames);
    EXPECT_EQ(oldFlags, 1u);
    EXPECT_EQ(files, 3u);
    EXPECT_EQ(frames, 0u);
    // The call answers the new flags, 2, and not the 1 that was in force before.
    EXPECT_EQ(TQTaskSetExceptionReport(2, 7, 11), 2u);
    // Null leaves out a value the caller does not want.
    EXPECT_EQ(TQTaskGetExceptionReport(nullptr, &frames), 2u);
    EXPECT_EQ(frames, 11u);
    TQTaskStdExceptionReport();
    // The standard settings replace all three values: flags 5, files back from 7 to 3, and the
    // largest unsigned number for the frames.
    EXPECT_EQ(TQTaskGetExceptionReport(&files, &frames), 5u);
    EXPECT_EQ(files, 3u);
    EXPECT_EQ(frames, 0xFFFFFFFFu);
    TQTaskSetExceptionReport(oldFlags, 3, 0);
}

// A sink may be called many times for one traceback, so the text is appended; whoever uses the
// string clears it first.
std::string gConsole;
void CaptureConsole(const char* text) { gConsole += text; }

TEST(OnDemandTraceback, NamesTheCallerOnTheConsole) {
    gConsole.clear();
    TQDebugSink old = TQSetDebugSink(CaptureConsole);
    int lines = QvTracebackRequester();
    // The old sink goes back before the first check, since a failed ASSERT returns early and would
    // leave the capture in place.
    TQSetDebugSink(old);
    EXPECT_GE(lines, 1);
    std::vector<std::string> out = SplitLines(gConsole);
    ASSERT_FALSE(out.empty()) << gConsole;
    // Console lines get six leading blanks; the first names the requesting function.
    EXPECT_EQ(out[0].rfind("       Traceback is: QvTracebackRequester()+", 0), 0u) << gConsole;
    std::string name, module;
    unsigned long offset = 0;
    // The whole line is parsed, label included, so the name is not a bare function name here; only
    // the offset is used.
    ASSERT_TRUE(ParseAddressText(out[0], &name, &module, &offset));
    EXPECT_EQ(Demangle(crashtest::Addr2LineFunction(crashtest::ProgramPath(), offset)), "QvTracebackRequester()");
    // The returned count is the number of lines written, one for each frame shown.
    EXPECT_EQ(static_cast<int>(out.size()), lines);
}

TEST(OnDemandTraceback, FrameWalkStopsAtBadFrames) {
    // A chain whose first frame points back to itself must not loop.
    uintptr_t frame[2];
    // A frame is two words: the caller's frame pointer, then the return address.
    frame[0] = reinterpret_cast<uintptr_t>(&frame[0]);
    frame[1] = reinterpret_cast<uintptr_t>(&QvTracebackRequester);
    tTQTaskFrame out[32];
    // Entry 0 is the code address passed in and entry 1 the return address from the fake frame.
    // The link back to the same frame is refused, so entry 1 gets frame 0 and the walk ends with
    // 2.
    EXPECT_EQ(_TQTaskGetTraceback(0x1234, reinterpret_cast<uintptr_t>(frame), 0, out), 2);
    EXPECT_EQ(out[0].code, 0x1234u);
    EXPECT_EQ(out[1].code, reinterpret_cast<uintptr_t>(&QvTracebackRequester));
    EXPECT_EQ(out[1].frame, 0u);
    // An unreadable frame ends the walk at once; skipping more than there is gives 0.
    EXPECT_EQ(_TQTaskGetTraceback(0x1234, 0x10, 0, out), 1);
    // The walk yields a single entry, so skipping three leaves none.
    EXPECT_EQ(_TQTaskGetTraceback(0x1234, 0x10, 3, out), 0);
    gConsole.clear();
    auto sink = [](const char* text) { gConsole += text; };
    // Without symbols the address is printed as it is; with them, as in the next call, an address
    // in no loaded code is marked invalid. Either way the one line is counted.
    EXPECT_EQ(_TQTaskTraceback(0x10, 0x10, 0, nullptr, 0xFFFFFFFFu, 0, 0, sink), 1);
    EXPECT_EQ(gConsole, " Traceback is: code at 00000010\n");
    gConsole.clear();
    EXPECT_EQ(_TQTaskTraceback(0x10, 0x10, 0, TQTaskInitSymbols(), 0xFFFFFFFFu, 0, 0, sink), 1);
    EXPECT_EQ(gConsole, " Traceback is: code at 00000010  [Invalid code address]\n");
    // The stack scan finds the code address stored in the fake frame.
    gConsole.clear();
    // The scan covers the 16 bytes of the fake frame. Its first word is a stack address and is
    // passed over; the second points to code, so the count is 1.
    EXPECT_EQ(_TQTaskReportFrameAddresses(reinterpret_cast<uintptr_t>(frame), 32, sizeof frame, TQTaskInitSymbols(),
                                          sink),
              1);
    EXPECT_EQ(gConsole.rfind("\n Other addresses on the stack:\n    QvTracebackRequester() (", 0), 0u) << gConsole;
    gConsole.clear();
    uintptr_t nothing[2] = {0, 5};
    // Neither 0 nor 5 is a code address. The heading is still written, with <None> under it, and
    // that line is not counted.
    EXPECT_EQ(_TQTaskReportFrameAddresses(reinterpret_cast<uintptr_t>(nothing), 32, sizeof nothing, nullptr, sink), 0);
    EXPECT_EQ(gConsole, "\n Other addresses on the stack:\n    <None>\n");
}

}  // namespace
