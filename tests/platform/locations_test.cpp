/*
 * Checks how the program picks its settings, state, cache and temporary folders from environment
 * variables, and which existing folders it refuses. The tests change the variables and call the
 * folder functions again in the same process, so these have to follow the environment as it is at
 * each call. The fixture puts the variables back afterwards, because later tests rely on the
 * shared test home. The last checks compare real permission bits, owners and messages on standard
 * error.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/locations.h"
#include "platform/paths.h"
#include "tests/support/test_home.h"

namespace {

// Gives the permission bits alone, or 0 when the path cannot be examined, which no expected mode
// here equals.
unsigned Mode(const std::string& path) {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777;
}

// stat follows links, so a link to a folder counts as a folder too.
bool IsFolder(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Saves and restores the variables the locations depend on.
struct Environment : ::testing::Test {
    const char* names[6] = {"QV_HOME", "XDG_CONFIG_HOME", "XDG_STATE_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "HOME"};
    std::string saved[6];
    // Keeps a variable that was not set apart from one set to an empty string, so that TearDown
    // removes the first and restores the second.
    bool had[6] = {};
    void SetUp() override {
        for (int i = 0; i < 6; ++i) {
            const char* v = std::getenv(names[i]);
            had[i] = v != nullptr;
            saved[i] = v ? v : "";
        }
    }
    void TearDown() override {
        for (int i = 0; i < 6; ++i) {
            if (had[i]) setenv(names[i], saved[i].c_str(), 1);
            else unsetenv(names[i]);
        }
    }
};

}  // namespace

// The settings live in the home itself and the other three folders directly below it. Asking for a
// folder also creates it, open to its owner only.
TEST_F(Environment, QvHomeHoldsEverything) {
    const std::string& home = qvtest::Home();
    EXPECT_EQ(QvWindowsFolder(), home);
    EXPECT_EQ(QvStateFolder(), home + "/state");
    EXPECT_EQ(QvCacheFolder(), home + "/cache");
    EXPECT_EQ(QvTempFolder(), home + "/tmp");
    for (const char* sub : {"/state", "/cache", "/tmp"}) {
        EXPECT_TRUE(IsFolder(home + sub)) << sub;
        EXPECT_EQ(Mode(home + sub), 0700u) << sub;
    }
    setenv("QV_HOME", (home + "/").c_str(), 1);  // a trailing slash changes nothing
    EXPECT_EQ(QvWindowsFolder(), home);
}

TEST_F(Environment, XdgFoldersWithoutQvHome) {
    std::string base = qvtest::Home() + "/xdg";
    // Taken away so that the XDG variables decide. Each of the folders then ends in the program's
    // own qvclient folder.
    unsetenv("QV_HOME");
    setenv("XDG_CONFIG_HOME", (base + "/config").c_str(), 1);
    setenv("XDG_STATE_HOME", (base + "/state").c_str(), 1);
    setenv("XDG_CACHE_HOME", (base + "/cache").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", qvtest::Home().c_str(), 1);
    EXPECT_EQ(QvWindowsFolder(), base + "/config/qvclient");
    EXPECT_EQ(QvStateFolder(), base + "/state/qvclient");
    EXPECT_EQ(QvCacheFolder(), base + "/cache/qvclient");
    EXPECT_EQ(QvTempFolder(), qvtest::Home() + "/qvclient");
    EXPECT_EQ(Mode(base + "/config/qvclient"), 0700u);
    EXPECT_EQ(Mode(base + "/state"), 0700u);  // missing parents are made private too

    // Without a runtime folder the temporary files move to a tmp folder inside the cache folder.
    unsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(QvTempFolder(), base + "/cache/qvclient/tmp");

    // Without XDG variables (or with relative ones, which do not count): below HOME.
    setenv("HOME", (base + "/home").c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    setenv("XDG_STATE_HOME", "relative/state", 1);
    unsetenv("XDG_CACHE_HOME");
    EXPECT_EQ(QvWindowsFolder(), base + "/home/.config/qvclient");
    EXPECT_EQ(QvStateFolder(), base + "/home/.local/state/qvclient");
    EXPECT_EQ(QvCacheFolder(), base + "/home/.cache/qvclient");
    EXPECT_EQ(QvTempFolder(), base + "/home/.cache/qvclient/tmp");
}

TEST_F(Environment, TempFolderIsKeptPrivate) {
    std::string home = qvtest::Home() + "/private";
    mkdir(home.c_str(), 0700);
    setenv("QV_HOME", home.c_str(), 1);
    mkdir((home + "/tmp").c_str(), 0777);
    // mkdir applies the process's umask, so 0777 may come out as 0755. chmod sets the wide mode
    // exactly, which gives the call something to narrow.
    chmod((home + "/tmp").c_str(), 0777);
    EXPECT_EQ(QvTempFolder(), home + "/tmp");
    EXPECT_EQ(Mode(home + "/tmp"), 0700u);  // narrowed

    // A link in place of the folder is refused, wherever it points.
    std::string linked = qvtest::Home() + "/linked";
    mkdir(linked.c_str(), 0700);
    mkdir((linked + "/elsewhere").c_str(), 0700);
    // The link leads to a private folder of the same owner, so neither mode nor ownership can be
    // the reason for the empty answer, only the link itself.
    symlink((linked + "/elsewhere").c_str(), (linked + "/tmp").c_str());
    setenv("QV_HOME", linked.c_str(), 1);
    EXPECT_EQ(QvTempFolder(), "");
}

TEST(Locations, ProgramFolderHoldsTheRunningExecutable) {
    std::string path = QvProgramPath();
    std::string folder = QvProgramFolder();
    ASSERT_FALSE(folder.empty());
    // This holds only while the test executable is named test_platform.
    EXPECT_EQ(path, folder + "/test_platform");
    EXPECT_EQ(access(path.c_str(), X_OK), 0);
    std::vector<std::string> data = QvDataFolders();
    ASSERT_FALSE(data.empty());
    // The program's own folder comes first among the places searched for data.
    EXPECT_EQ(data[0], folder);
}

TEST(Locations, WindowsFormOfAFolderGoesThroughTheDriveMap) {
    std::string win;
    ASSERT_TRUE(QvWinFolder(QvWindowsFolder(), win));
    // Drive C stands for the root of the file system, so a home of /tmp/x is expected as C:\tmp\x.
    // Converting back must give the same native path.
    std::string expected = "C:" + qvtest::Home();
    for (char& c : expected) c = c == '/' ? '\\' : c;
    EXPECT_EQ(win, expected);
    std::string native;
    ASSERT_TRUE(QvPathToNative(win.c_str(), native));
    EXPECT_EQ(native, QvWindowsFolder());
    ASSERT_TRUE(QvWinFolder("/", win));
    EXPECT_EQ(win, "C:\\");
}

// A home that another user owns or may write to is refused, with the reason on
// standard error: files or links planted there would be read and rewritten.
TEST_F(Environment, FoldersOthersMayWriteToAreRefused) {
    std::string base = qvtest::Home() + "/unsafe";
    mkdir(base.c_str(), 0700);
    // Each row breaks one rule only: 0770 lets the group write, 0757 lets others write but not the
    // group, and 0700 is private but has another owner.
    struct Case {
        const char* name;
        unsigned mode;
        bool foreign;  // owned by another user (only when the tests run as root)
        const char* why;
    } cases[] = {
        {"group", 0770, false, "other users may write to it"},
        {"others", 0757, false, "other users may write to it"},
        {"foreign", 0700, true, "it belongs to another user"},
    };
    for (const Case& c : cases) {
        // Only root can give a folder away, so this row is skipped for ordinary users.
        if (c.foreign && geteuid() != 0) continue;
        std::string home = base + "/" + c.name;
        mkdir(home.c_str(), 0700);
        // Sets the mode past the umask, which could have removed the very write bit being tested.
        chmod(home.c_str(), c.mode);
        if (c.foreign) ASSERT_EQ(chown(home.c_str(), 65534, 65534), 0);
        setenv("QV_HOME", home.c_str(), 1);
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(QvWindowsFolder(), "") << c.name;
        EXPECT_EQ(QvStateFolder(), "") << c.name;
        EXPECT_EQ(QvCacheFolder(), "") << c.name;
        EXPECT_EQ(QvTempFolder(), "") << c.name;
        std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("qvclient: the folder " + home + " is not used: " + c.why + ".\n"), std::string::npos)
            << c.name << ": " << err;
        EXPECT_FALSE(IsFolder(home + "/state")) << c.name;  // nothing was made inside
    }

    // The XDG folders are held to the same rule; a safe one is taken.
    unsetenv("QV_HOME");
    std::string xdg = base + "/xdg";
    mkdir(xdg.c_str(), 0700);
    mkdir((xdg + "/qvclient").c_str(), 0775);
    // The parent is private and only the qvclient folder inside it is open to the group, so the
    // rule has to look at the final folder.
    chmod((xdg + "/qvclient").c_str(), 0775);
    setenv("XDG_CONFIG_HOME", xdg.c_str(), 1);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(QvWindowsFolder(), "");
    EXPECT_NE(::testing::internal::GetCapturedStderr().find(xdg + "/qvclient is not used"), std::string::npos);
    // 0755 lets others read but not write, and that is enough for the folder to be accepted.
    chmod((xdg + "/qvclient").c_str(), 0755);
    EXPECT_EQ(QvWindowsFolder(), xdg + "/qvclient");
}
