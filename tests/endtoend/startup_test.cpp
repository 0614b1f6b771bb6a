// Runs the built program the way a user starts it and checks the log it leaves.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#include <sys/wait.h>

#include <chrono>
#include <functional>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/locations.h"

namespace {

namespace fs = std::filesystem;

// $QV_BINARY_DIR/bin/qvclient; without QV_BINARY_DIR, the build folder is the
// parent of this test program's folder.
std::string Program() {
    if (const char* dir = std::getenv("QV_BINARY_DIR"); dir && *dir) return std::string(dir) + "/bin/qvclient";
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return std::string();
    return (self.parent_path().parent_path() / "bin" / "qvclient").string();
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A fresh home folder per case, with the given INI text.
class StartupRun : public ::testing::Test {
protected:
    void SetUp() override {
        program_ = Program();
        ASSERT_TRUE(!program_.empty() && fs::exists(program_)) << "no program at " << program_;
        std::string base = (fs::temp_directory_path() / "qvstart-XXXXXX").string();
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        home_ = base;
    }
    void TearDown() override {
        std::error_code ec;
        if (!home_.empty()) fs::remove_all(home_, ec);
    }
    void WriteIni(const std::string& text) { std::ofstream(home_ / "QVIC.INI") << text; }
    // Runs the program with QV_HOME set; its output goes to a file in the home.
    // A program that starts its main loop is ended as a user ends it (SIGTERM)
    // once `ready` says it is running (by default: it has published its window
    // for a second start, which it does just before the loop). Answers the
    // exit status.
    int Run(const std::string& args = "", const std::function<bool()>& ready = nullptr) {
        std::string cmd = "exec '" + program_ + "' " + args + " >'" + (home_ / "out.txt").string() + "' 2>&1";
        pid_t pid = fork();
        if (pid == 0) {
            setenv("QV_HOME", home_.c_str(), 1);
            execl("/bin/sh", "sh", "-c", cmd.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        if (pid < 0) return -1;
        auto running = [&] { return ready ? ready() : fs::exists(home_ / "tmp" / "windows"); };
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        int status = 0;
        bool signalled = false;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (!signalled && (running() || std::chrono::steady_clock::now() > deadline)) {
                kill(pid, SIGTERM);
                signalled = true;
            }
            poll(nullptr, 0, 10);
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // The Windows form of the log path, as the program writes it.
    std::string WinLogPath() {
        std::string win;
        EXPECT_TRUE(QvWinFolder((home_ / "state").string(), win));
        return win + "\\QVIC.LOG";
    }

    std::string program_;
    fs::path home_;
};

TEST_F(StartupRun, DebugRunsLeaveTheLogAndThePreviousLog) {
    WriteIni("[QVSetup]\nDEBUG=1\n");
    ASSERT_EQ(Run(), 0) << ReadFile(home_ / "out.txt");
    fs::path log = home_ / "state" / "QVIC.LOG";
    fs::path old = home_ / "state" / "QVIC.OLD";
    ASSERT_TRUE(fs::exists(log));
    EXPECT_FALSE(fs::exists(old));
    std::string first = ReadFile(log);

    ASSERT_EQ(Run("--unused-argument"), 0) << ReadFile(home_ / "out.txt");
    ASSERT_TRUE(fs::exists(old));
    EXPECT_EQ(ReadFile(old), first);

    std::string opening = "Logging console messages to " + WinLogPath() + ".\n";
    std::string closing = "Console log file (" + WinLogPath() + ") closed.\n";
    for (const std::string& text : {first, ReadFile(log)}) {
        ASSERT_GE(text.size(), opening.size() + closing.size());
        EXPECT_EQ(text.substr(0, opening.size()), opening);
        EXPECT_EQ(text.substr(text.size() - closing.size()), closing);
        EXPECT_NE(text.find("client version"), std::string::npos);  // the banner in between
    }
    struct stat st;
    ASSERT_EQ(stat(log.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The console shows the same lines.
    std::string console = ReadFile(home_ / "out.txt");
    EXPECT_EQ(console.substr(0, opening.size()), opening);
}

// While another instance writes to the log, a second start with DEBUG=1 appends
// to it instead of moving it aside under the other's feet.
TEST_F(StartupRun, TheLogOfARunningInstanceIsNotRotated) {
    WriteIni("[QVSetup]\nDEBUG=1\n");
    fs::path log = home_ / "state" / "QVIC.LOG";
    ASSERT_EQ(Run(), 0) << ReadFile(home_ / "out.txt");
    const std::string first = ReadFile(log);
    // The other instance: the log open for appending, with its shared lock.
    int other = open(log.c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(other, 0);
    ASSERT_EQ(flock(other, LOCK_SH), 0);
    ASSERT_EQ(Run(), 0) << ReadFile(home_ / "out.txt");
    EXPECT_FALSE(fs::exists(home_ / "state" / "QVIC.OLD"));
    ASSERT_EQ(write(other, "other\n", 6), 6);
    std::string both = ReadFile(log);
    ASSERT_GT(both.size(), first.size() + 6);
    EXPECT_EQ(both.substr(0, first.size()), first);
    EXPECT_EQ(both.substr(both.size() - 6), "other\n");  // appended after the second run's lines
    EXPECT_NE(both.find("client version", first.size()), std::string::npos);
    close(other);
    // With nobody holding it, the next start moves it aside as usual.
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(ReadFile(home_ / "state" / "QVIC.OLD"), both);
}

TEST_F(StartupRun, WithoutDebugNoLogIsMade) {
    const char* inis[] = {"[QVSetup]\n", "[QVSetup]\nDEBUG=0\n", ""};
    for (const char* ini : inis) {
        fs::remove_all(home_ / "state");
        WriteIni(ini);
        ASSERT_EQ(Run(), 0) << ini;
        EXPECT_FALSE(fs::exists(home_ / "state" / "QVIC.LOG")) << ini;
        EXPECT_FALSE(fs::exists(home_ / "state" / "QVIC.OLD")) << ini;
        EXPECT_EQ(ReadFile(home_ / "out.txt"), "") << ini;
    }
}

// A damaged preferences file is set aside, not lost, and the user is told.
TEST_F(StartupRun, ADamagedPreferencesFileIsKeptAndReported) {
    fs::create_directories(home_ / "state");
    fs::permissions(home_ / "state", fs::perms::owner_all);
    std::ofstream(home_ / "state" / "QVIC.qvd", std::ios::binary) << "damaged settings";
    ASSERT_EQ(Run(), 0);
    EXPECT_EQ(ReadFile(home_ / "state" / "QVIC.qvd.bad"), "damaged settings");
    // A new resource file took its place (the running program has written its
    // preferences into it since): the header's data offset is 256, as in every
    // resource file the program makes.
    const std::string fresh = ReadFile(home_ / "state" / "QVIC.qvd");
    ASSERT_GE(fresh.size(), 286u);
    EXPECT_EQ(fresh.substr(0, 4), std::string("\0\0\x01\0", 4));
    std::string out = ReadFile(home_ / "out.txt");
    EXPECT_NE(out.find("QVIC.qvd is damaged"), std::string::npos) << out;
    EXPECT_NE(out.find("QVIC.qvd.bad and a new one is made."), std::string::npos) << out;
}

// A home that others may write to is refused, and the user learns why.
TEST_F(StartupRun, AHomeOthersMayWriteToIsRefused) {
    fs::permissions(home_, fs::perms::owner_all | fs::perms::group_all);
    Run("", [&] { return ReadFile(home_ / "out.txt").find("is not used") != std::string::npos; });
    EXPECT_FALSE(fs::exists(home_ / "QVREG.TXT"));
    EXPECT_FALSE(fs::exists(home_ / "state"));
    std::string out = ReadFile(home_ / "out.txt");
    EXPECT_NE(out.find("qvclient: the folder " + home_.string() + " is not used: other users may write to it.\n"),
              std::string::npos)
        << out;
}

TEST_F(StartupRun, PrintMenusShowsTheBuiltTree) {
    ASSERT_EQ(Run("--print-menus"), 0);
    std::string out = ReadFile(home_ / "out.txt");
    const char* lines[] = {
        "menu \"&File\"\n  item 2 \"New &Message\\tCtrl+N\"\n",
        "  item 143 \"Prop&erties...\\tAlt+Enter\"\n",
        "item 110 \"Ne&xt Pane\\tF6\"\n",
        "    colour 453 0x008000\n",
        "menu \"&Help\"\n",
        "accel 2 flags 0x00 key 0x0E\n",
        "accel 4 flags 0x09 key 0x73\naccel 4 flags 0x00 key 0x17\n",
    };
    for (const char* line : lines) EXPECT_NE(out.find(line), std::string::npos) << line;
    EXPECT_EQ(out.find("menu \"\""), std::string::npos);
}

// What the built program carries: the answers and records that tests script
// message boxes, dialogs and pop-up menus with live in the tests alone.
TEST(ProgramContents, NoTestScriptingIsLinkedIn) {
    std::string program = Program();
    ASSERT_TRUE(fs::exists(program)) << program;
    std::string cmd = "nm -C '" + program + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string symbols;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) symbols.append(buf, n);
    ASSERT_EQ(pclose(p), 0) << symbols.substr(0, 500);
    // The program's own display functions are there (the listing is real) ...
    EXPECT_NE(symbols.find("QvInstallDisplayDriver"), std::string::npos);
    EXPECT_NE(symbols.find("MessageBoxA"), std::string::npos);
    // ... and none of the tests' scripting.
    for (const char* name : {"QvScriptMessageBoxAnswers", "QvRecordedMessageBoxes", "QvClearRecordedMessageBoxes",
                             "QvMessageBeepCount", "QvSetMessageBoxPresenter", "TQScriptDialogAnswers",
                             "TQRecordedDialogs", "TQClearRecordedDialogs", "TQSetDialogDriver", "TQSetDialogHandler",
                             "QvQueuePopupMenuAnswer", "QvLastTrackedPopupMenu", "QvSetPopupMenuPresenter",
                             "QvInstallScriptedDisplay"})
        EXPECT_EQ(symbols.find(name), std::string::npos) << name << " is linked into the program";
}

}  // namespace
