/*
 * Checks what happens around program start: how the log file is named, rotated, written and
 * closed, where the INI name comes from, when text reaches the console, and whether ApplMain
 * starts up or yields to a window that already exists. Console text is caught by installing
 * CaptureConsole as the writer, which appends to gConsole; the ApplMain fixture catches debug text
 * through a sink instead. The tests work on process-wide state such as gDebugLevel, gWinMainArgs
 * and gpAppResFile, so they save the old values first and put them back at the end. Log setup that
 * must fail runs in forked children, which leaves the parent free to open its own log later.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdarg>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "client/applmain.h"
#include "foundation/charsets.h"
#include "foundation/debug_out.h"
#include "foundation/logfile.h"
#include "foundation/startup.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "platform/input.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "platform/winuser.h"
#include "tests/support/test_home.h"

namespace {

// Binary mode keeps each byte as written, which the charset checks on the log rely on. A file that
// cannot be opened reads as an empty string, so a comparison with expected text fails rather than
// crashes.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Returns -1 for a missing file, which keeps it apart from an empty one. The size comes from the
// file system, so text still held in a stdio buffer is not counted.
long FileSize(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? static_cast<long>(st.st_size) : -1;
}

std::string gConsole;
int gConsoleCalls = 0;
int CaptureConsole(const char* format, va_list args) {
    ++gConsoleCalls;
    // The size leaves room for the 3000-character line of the log test. The result is the full
    // formatted length, as the tests compare it with the return value of TQConVPrintf.
    char buffer[8192];
    int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    gConsole += buffer;
    return n;
}

// TQConVPrintf takes a va_list, so this wrapper lets a test pass plain arguments. The result is
// held in a variable because va_end has to run after the call.
int ConVPrintf(int consoleOnly, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = TQConVPrintf(consoleOnly, format, args);
    va_end(args);
    return n;
}

unsigned Format(char* dst, unsigned long size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    unsigned n = vnsprintf(dst, size, format, args);
    va_end(args);
    return n;
}

TEST(StartupNames, OldLogNameReplacesTheLastExtension) {
    const struct {
        const char* log;
        const char* old;
    } cases[] = {
        {"C:\\state\\QVIC.LOG", "C:\\state\\QVIC.OLD"},
        {"C:\\a.b\\QVIC", "C:\\a.b\\QVIC.OLD"},  // a dot in a folder is not an extension
        {"C:\\a\\x.y.z", "C:\\a\\x.y.OLD"},
        {"QVIC.LOG", "QVIC.OLD"},
        {"noext", "noext.OLD"},
        {"C:\\dir\\", "C:\\dir\\.OLD"},
    };
    // The cut is made at the last dot after the last backslash: "x.y.z" loses only ".z", while
    // "C:\a.b\QVIC" has no dot in its final part and simply gains ".OLD". A path ending in a
    // backslash has an empty name, so the extension stands alone.
    for (const auto& c : cases) {
        char old[256];
        MakeOldLogName(c.log, old);
        EXPECT_STREQ(old, c.old) << c.log;
    }
    // A name that fills the buffer stays within it.
    std::string longName(255, 'x');
    char old[256];
    // 255 characters plus ".OLD" and a terminator would need 260 bytes. The name is cut to 251
    // characters, which puts the extension at 251 to 254 and the terminator at 255.
    MakeOldLogName(longName.c_str(), old);
    EXPECT_EQ(std::strlen(old), 255u);
    EXPECT_STREQ(old + 251, ".OLD");
}

TEST(StartupFormat, VnsprintfIsBoundedAndReportsTheFullLength) {
    const struct {
        // The text has 14 characters, so 15 is the smallest size that holds it with its
        // terminator. At 14 the final digit gives way, and at 1 only the terminator fits.
        unsigned long size;
        const char* expected;
    } cases[] = {{64, "hello world 42"}, {15, "hello world 42"}, {14, "hello world 4"}, {6, "hello"}, {1, ""}};
    for (const auto& c : cases) {
        char buffer[64];
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(Format(buffer, c.size, "%s %s %d", "hello", "world", 42), 14u) << c.size;
        EXPECT_STREQ(buffer, c.expected) << c.size;
        // With size 64 the byte after the limit lies outside the buffer, so the check is made for
        // the smaller sizes only.
        if (c.size < sizeof buffer) {
            EXPECT_EQ(buffer[c.size], '#') << "written past the size " << c.size;
        }
    }
    // A null destination with size 0 is a pure measuring call: nothing is written and the length
    // needed, 5 for 12345, comes back.
    EXPECT_EQ(Format(nullptr, 0, "%d", 12345), 5u);
}

TEST(StartupArgs, CommandLineCopyIsBounded) {
    tWinMainArgs saved = gWinMainArgs;
    char line[] = "settings.qvs -x";
    // The global now points into a local array, so it must be changed back before this test
    // returns.
    gWinMainArgs.commandLine = line;
    const struct {
        size_t size;
        const char* expected;
    } cases[] = {{64, "settings.qvs -x"}, {16, "settings.qvs -x"}, {9, "settings"}, {1, ""}};
    for (const auto& c : cases) {
        // One byte more than the largest size, so that out[c.size] can be checked in every case,
        // 64 included.
        char out[65];
        std::memset(out, '#', sizeof out);
        // The line has 15 characters: size 16 takes it whole, and size 9 leaves room for the eight
        // of "settings" and the terminator.
        GetCommandLineArguement(out, c.size);
        EXPECT_STREQ(out, c.expected) << c.size;
        EXPECT_EQ(out[c.size], '#') << c.size;
    }
    gWinMainArgs.commandLine = nullptr;
    char out[4] = "abc";
    // A null command line must still write a terminator; otherwise the old "abc" would be taken
    // for an argument.
    GetCommandLineArguement(out, sizeof out);
    EXPECT_STREQ(out, "");
    gWinMainArgs = saved;
}

TEST(StartupIni, IniNameComesFromTheProgramStrings) {
    InitIniPath(QvProgramInstance());
    ASSERT_NE(gpInifile, nullptr);
    EXPECT_STREQ(gpInifile, "QVIC.INI");
    // A module without string 2578 leaves the name empty.
    static const QvResourceTable empty = {nullptr, 0};
    // The table has no entries, so the string lookup for this module finds nothing. The failed
    // lookup must clear the name loaded above, not keep it.
    HINSTANCE module = QvRegisterResourceModule(&empty);
    InitIniPath(module);
    EXPECT_STREQ(gpInifile, "");
    QvUnregisterResourceModule(module);
    // Loads the real name again, since gpInifile is global and would otherwise stay empty for
    // whatever runs next in this process.
    InitIniPath(QvProgramInstance());
}

TEST(StartupConsole, ConsoleOutputFollowsTheDebugLevel) {
    // With a log open, text would go to the file even at debug level 0, and the check that neither
    // writer ran would not hold.
    ASSERT_EQ(gLogFile, nullptr);
    int savedLevel = gDebugLevel;
    TQConsoleWriter old = TQSetConsoleWriter(CaptureConsole);
    gConsole.clear();
    gConsoleCalls = 0;

    gDebugLevel = 0;
    EXPECT_EQ(ConVPrintf(0, "quiet %d\n", 1), 0);  // neither writer ran
    EXPECT_EQ(gConsoleCalls, 0);

    // Opening the console lifts the level from 0 to 1, which is enough to let text through.
    TQOpenConsole();
    EXPECT_EQ(gDebugLevel, 1);
    gDebugLevel = 3;
    TQOpenConsole();  // only raises
    EXPECT_EQ(gDebugLevel, 3);
    // The return value is the number of characters the writer reports: "shown 2" and its newline
    // make 8.
    EXPECT_EQ(ConVPrintf(0, "shown %d\n", 2), 8);
    EXPECT_EQ(ConVPrintf(1, "console only\n"), 13);
    EXPECT_EQ(gConsole, "shown 2\nconsole only\n");
    // The program's printf reaches the console the same way.
    TQprintf("via printf %s\n", "ok");
    EXPECT_EQ(gConsole, "shown 2\nconsole only\nvia printf ok\n");

    gDebugLevel = savedLevel;
    TQSetConsoleWriter(old);
}

// A log that cannot be made is reported, not silently left out. Each case runs
// in a child: the log is set up once per process. Root may write anywhere, so
// the cases block the log with folders rather than with permissions.
TEST(StartupLog, ALogThatCannotBeMadeIsReported) {
    // The name labels a failure, the reason is the text the report must contain, and prepare
    // builds the obstacle inside a fresh home folder.
    struct Case {
        const char* name;
        const char* reason;
        void (*prepare)(const std::string& home);
    } cases[] = {
        {"the state folder is a file", "there is no folder for it",
         [](const std::string& home) { std::ofstream(home + "/state") << "not a folder"; }},
        {"the log is a folder that cannot be moved aside", "Is a directory",
         [](const std::string& home) {
             mkdir((home + "/state").c_str(), 0700);
             mkdir((home + "/state/QVIC.LOG").c_str(), 0700);
             mkdir((home + "/state/QVIC.OLD").c_str(), 0700);
             // A folder with something in it cannot be replaced by a rename, so the log folder
             // keeps its place and opening it as a file fails.
             std::ofstream(home + "/state/QVIC.OLD/keep") << "x";
         }},
    };
    int n = 0;
    for (const Case& c : cases) {
        const std::string home = qvtest::Home() + "/blocked-home-" + std::to_string(n++);
        mkdir(home.c_str(), 0700);
        c.prepare(home);
        // Empties the stdio buffers first, so that the child does not inherit pending output that
        // could then be written twice.
        std::fflush(nullptr);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // Set in the child only, so the parent keeps its own home folder for the other tests.
            setenv("QV_HOME", home.c_str(), 1);
            TQSetConsoleWriter(CaptureConsole);
            gDebugLevel = 1;
            gConsole.clear();
            TQConEnableLog(1);
            const bool said = gConsole.find("could not be made: " + std::string(c.reason)) != std::string::npos;
            // A failed expectation in the child would not reach the parent's test result, so the
            // verdict travels as the exit status. It is 0 only if the log stayed off and the
            // expected reason was printed. _exit leaves without running the exit handlers copied
            // from the parent.
            _exit(TQConLogEnabled() == 0 && said ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        // WIFEXITED is tested first because the exit status has no meaning for a child ended by a
        // signal; such a child fails the case too.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.name;
    }
}

// The log's whole life in one process: the ".OLD" rotation happens once per run.
TEST(StartupLog, OpensRotatesWritesAndCloses) {
    ASSERT_EQ(gLogFile, nullptr);
    int savedLevel = gDebugLevel;
    int savedInit = gbTQInitComplete;
    TQConsoleWriter oldWriter = TQSetConsoleWriter(CaptureConsole);
    // Level 0 keeps the console out of the way: until the level is raised below, printed text goes
    // to the log file alone.
    gDebugLevel = 0;

    std::string state = QvStateFolder();
    ASSERT_FALSE(state.empty());
    std::string logPath = state + "/QVIC.LOG";
    std::string oldPath = state + "/QVIC.OLD";
    { std::ofstream(oldPath) << "older\n"; }
    { std::ofstream(logPath) << "previous run\n"; }

    EXPECT_EQ(TQConLogEnabled(), 0);
    TQConEnableLog(1);
    ASSERT_EQ(TQConLogEnabled(), 1);
    ASSERT_NE(gLogFile, nullptr);

    std::string winState;
    // The program names its log in Windows form, while the test reads the same file by its host
    // path, so both spellings are needed.
    ASSERT_TRUE(QvWinFolder(state, winState));
    std::string winLog = winState + "\\QVIC.LOG";
    EXPECT_EQ(std::string(LogFileName), winLog);
    // The previous log replaced the old ".OLD" file.
    EXPECT_EQ(ReadFile(oldPath), "previous run\n");
    std::string opening = "Logging console messages to " + winLog + ".\n";
    EXPECT_EQ(ReadFile(logPath), opening);
    struct stat st;
    ASSERT_EQ(stat(logPath.c_str(), &st), 0);
    // The mask drops the file type bits and leaves the permissions: read and write for the owner,
    // nothing for others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // Without a trailing newline in the format the log is not flushed.
    long before = FileSize(logPath);
    TQprintf("partial %d", 1);
    EXPECT_EQ(FileSize(logPath), before);
    // The newline ending this format flushes the log, which brings out the earlier partial text
    // together with this one.
    TQprintf(" done\n");
    EXPECT_EQ(ReadFile(logPath), opening + "partial 1 done\n");

    // The console-only flag keeps text out of the log.
    ConVPrintf(1, "console only\n");
    EXPECT_EQ(ReadFile(logPath), opening + "partial 1 done\n");

    // A long line is cut to 1023 characters in the log; the console gets it whole.
    gDebugLevel = 1;
    gConsole.clear();
    std::string longLine(3000, 'L');
    ConVPrintf(0, "%s\n", longLine.c_str());
    // Flushing here makes the check independent of whether the log flushed the shortened line by
    // itself.
    fflush(gLogFile);
    std::string content = ReadFile(logPath);
    // The newline is the 3001st character, so the cut drops it as well. The next logged text
    // therefore continues on the same line, which the later expectations build on.
    std::string expectedLog = opening + "partial 1 done\n" + std::string(1023, 'L');
    EXPECT_EQ(content, expectedLog);
    EXPECT_EQ(gConsole, longLine + "\n");
    gDebugLevel = 0;

    // Text logged before the library is initialised is not converted; after, it
    // goes from the system charset to 1252.
    // The translators read their tables from the program's resources.
    CResFile* savedApp = gpAppResFile;
    gAppResFile.IByInstance(QvProgramInstance());
    gpAppResFile = &gAppResFile;
    ASSERT_EQ(TQInitTranslators(), 0);
    uint16_t savedCharset = SetSystemCharset(10000);
    // The value is read back because the change may not take effect; the conversion check would
    // mean nothing under another charset.
    if (GetSystemCharset() == 10000) {
        gbTQInitComplete = 0;
        TQprintf("raw \x8E\n");
        gbTQInitComplete = 1;
        // Byte 0x8E is an e with acute accent in Mac Roman and becomes 0xE9 in 1252. The same byte
        // logged just before, with the flag at 0, stays 0x8E.
        TQprintf("converted \x8E\n");
        expectedLog += "raw \x8E\nconverted \xE9\n";
        EXPECT_EQ(ReadFile(logPath), expectedLog);
    } else {
        ADD_FAILURE() << "the system charset could not be set to Mac Roman";
    }
    // Undone in reverse order: the charset goes back while the translators still exist, and they
    // are destroyed while their resource file is still current.
    SetSystemCharset(savedCharset);
    gbTQInitComplete = 0;
    TQDestroyTranslators();
    gpAppResFile = savedApp;

    // Closing writes the closing line; opening again appends without rotating.
    TQConEnableLog(0);
    EXPECT_EQ(gLogFile, nullptr);
    EXPECT_EQ(TQConLogEnabled(), 0);
    std::string closing = "Console log file (" + winLog + ") closed.\n";
    expectedLog += closing;
    EXPECT_EQ(ReadFile(logPath), expectedLog);
    TQConEnableLog(0);  // closing a closed log does nothing
    EXPECT_EQ(ReadFile(logPath), expectedLog);

    TQConEnableLog(1);
    TQConEnableLog(1);  // already open: no second opening line
    TQConEnableLog(0);
    // Opening is not counted: two enables followed by one disable add exactly one opening and one
    // closing line.
    EXPECT_EQ(ReadFile(logPath), expectedLog + opening + closing);
    EXPECT_EQ(ReadFile(oldPath), "previous run\n");

    gDebugLevel = savedLevel;
    gbTQInitComplete = savedInit;
    TQSetConsoleWriter(oldWriter);
}

// The application's main routine hands over to a running instance.
class ApplMainTest : public ::testing::Test {
protected:
    // Each test starts without windows, so one left by an earlier test cannot pass for a running
    // instance. The window class is registered last, after the reset, because Make needs it.
    void SetUp() override {
        QvResetWindowing();
        saved_ = gpAppResFile;
        gAppResFile.IByInstance(QvProgramInstance());
        gpAppResFile = &gAppResFile;
        gOut.clear();
        // gOut is static so that the lambda can reach it without capturing the fixture.
        oldSink_ = TQSetDebugSink([](const char* text) { gOut += text; });
        WNDCLASSA wc{};
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = kAppWindowClass;
        RegisterClassA(&wc);
    }
    void TearDown() override {
        TQSetDebugSink(oldSink_);
        QvResetWindowing();
        gpAppResFile = saved_;
    }
    HWND Make(const char* title) {
        return CreateWindowExA(0, kAppWindowClass, title, WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                               nullptr, nullptr);
    }
    // Empties the window's queue while counting, so a second call would see only newer messages. A
    // count, not a flag, also reveals a command posted twice.
    static int CommandsPosted(HWND w) {
        int n = 0;
        MSG msg;
        while (PeekMessageA(&msg, w, 0, 0, PM_REMOVE))
            if (msg.message == WM_COMMAND && LOWORD(msg.wParam) == kCmdBringToFront) ++n;
        return n;
    }
    static std::string gOut;
    CResFile* saved_ = nullptr;
    TQDebugSink oldSink_ = nullptr;
};
std::string ApplMainTest::gOut;

TEST_F(ApplMainTest, ARunningInstanceTakesOver) {
    // The title matters as well as the class: this one is taken for a running instance, while
    // "Another title" in the next test is not.
    HWND running = Make("Quenvar");
    ApplMain();
    EXPECT_EQ(CommandsPosted(running), 1);
    EXPECT_EQ(gOut, "");  // no banner: this instance ends at once
}

TEST_F(ApplMainTest, WithoutOneTheBannerIsPrinted) {
    HWND other = Make("Another title");
    ApplMain();
    EXPECT_EQ(CommandsPosted(other), 0);
    // This instance goes on to start (and stops soon after: the test holds the
    // application's window class).
    EXPECT_EQ(gOut.rfind("Quenvar client version 0.1\n", 0), 0u) << gOut;
}

TEST_F(ApplMainTest, CtrlHeldStartsASecondInstance) {
    HWND running = Make("Quenvar");
    QvInjectKey(VK_CONTROL, true);
    ApplMain();
    // The injected key is released and the input state reset, or a later ApplMain call would still
    // see Ctrl held.
    QvInjectKey(VK_CONTROL, false);
    QvResetInput();
    EXPECT_EQ(CommandsPosted(running), 0);
    EXPECT_EQ(gOut.rfind("Quenvar client version 0.1\n", 0), 0u) << gOut;
}

}  // namespace
