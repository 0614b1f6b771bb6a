#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/atomicfile.h"
#include "tests/support/test_home.h"

namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> Entries(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* d = opendir(folder.c_str())) {
        while (dirent* e = readdir(d)) {
            std::string n = e->d_name;
            if (n != "." && n != "..") names.push_back(n);
        }
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct AtomicFile : ::testing::Test {
    std::string folder;
    void SetUp() override {
        folder = qvtest::Home() + "/atomic-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        mkdir(folder.c_str(), 0700);
    }
};

}  // namespace

TEST_F(AtomicFile, TwoSavesOfOneFileAtOnceDoNotShareATemporary) {
    const std::string path = folder + "/doc";
    QvAtomicFile a, b;
    ASSERT_EQ(a.Begin(path), 0);
    ASSERT_EQ(b.Begin(path), 0);
    EXPECT_NE(a.TempPath(), b.TempPath());
    ASSERT_EQ(write(a.Fd(), "first", 5), 5);
    ASSERT_EQ(write(b.Fd(), "second", 6), 6);
    ASSERT_EQ(a.Commit(), 0);
    EXPECT_EQ(ReadFile(path), "first");
    ASSERT_EQ(b.Commit(), 0);
    EXPECT_EQ(ReadFile(path), "second");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"doc"});
}

TEST_F(AtomicFile, KeepsTheModeAndLeavesTheFileWhole) {
    const std::string path = folder + "/mode";
    ASSERT_TRUE(QvWriteFileAtomic(path, "v1", 0640));
    struct stat st {};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    chmod(path.c_str(), 0604);
    {
        QvAtomicFile f;
        ASSERT_EQ(f.Begin(path), 0);
        ASSERT_EQ(write(f.Fd(), "never", 5), 5);
        // Abandoned: the old contents stay and no temporary is left.
    }
    EXPECT_EQ(ReadFile(path), "v1");
    EXPECT_EQ(Entries(folder), std::vector<std::string>{"mode"});
    ASSERT_TRUE(QvWriteFileAtomic(path, "v2", 0600));
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0604u);
    EXPECT_FALSE(QvWriteFileAtomic(folder + "/no/such/folder/x", "x"));
}

// A link at the saved path (planted by another user, say) is replaced by the new
// file; whatever it named is left untouched, and the new file gets the new-file
// mode rather than that of the file the link named.
TEST_F(AtomicFile, ReplacesASymbolicLinkAndLeavesWhatItNamed) {
    mkdir((folder + "/real").c_str(), 0700);
    ASSERT_TRUE(QvWriteFileAtomic(folder + "/real/target", "old", 0644));
    ASSERT_EQ(symlink("real/target", (folder + "/link").c_str()), 0);
    ASSERT_EQ(symlink("link", (folder + "/link2").c_str()), 0);  // a chain
    ASSERT_TRUE(QvWriteFileAtomic(folder + "/link2", "new"));
    struct stat st {};
    ASSERT_EQ(lstat((folder + "/link2").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(ReadFile(folder + "/link2"), "new");
    ASSERT_EQ(lstat((folder + "/link").c_str(), &st), 0);
    EXPECT_TRUE(S_ISLNK(st.st_mode));
    EXPECT_EQ(ReadFile(folder + "/real/target"), "old");
    EXPECT_EQ(Entries(folder + "/real"), std::vector<std::string>{"target"});
    // A dangling link does not make a file where it points either.
    ASSERT_EQ(symlink("real/absent", (folder + "/dangling").c_str()), 0);
    ASSERT_TRUE(QvWriteFileAtomic(folder + "/dangling", "x"));
    EXPECT_EQ(Entries(folder + "/real"), std::vector<std::string>{"target"});
    EXPECT_EQ(ReadFile(folder + "/dangling"), "x");
}

TEST_F(AtomicFile, TemporariesOfKilledSavesGoAndLiveOnesStay) {
    const std::string path = folder + "/doc";
    ASSERT_TRUE(QvWriteFileAtomic(path, "saved"));
    // A save killed half way: its temporary outlives it, unlocked.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        QvAtomicFile f;
        if (f.Begin(path) != 0) _exit(1);
        (void)!write(f.Fd(), "half", 4);
        _exit(0);  // no destructor runs: like a kill
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(Entries(folder).size(), 2u);
    // A foreign file that only looks alike, and another document's temporary.
    const std::string foreign = folder + "/._~doc.notours";
    std::ofstream(foreign) << "x";
    const std::string other = folder + "/._~other.ABC123";
    std::ofstream(other) << "x";

    QvAtomicFile live;
    ASSERT_EQ(live.Begin(path), 0);  // removes the stale one on its way
    std::vector<std::string> names = Entries(folder);
    EXPECT_EQ(names.size(), 4u);  // doc, the live temporary, the foreign file, the other
    EXPECT_EQ(QvRemoveStaleTemporaries(path), 0);  // the live one is held
    EXPECT_EQ(access(live.TempPath().c_str(), F_OK), 0);
    EXPECT_EQ(access(foreign.c_str(), F_OK), 0);
    EXPECT_EQ(access(other.c_str(), F_OK), 0);
    live.Abandon();
    EXPECT_EQ(ReadFile(path), "saved");
    EXPECT_TRUE(QvIsAtomicTempName("._~doc.ABC123"));
    EXPECT_FALSE(QvIsAtomicTempName("._~doc.notours"));
    EXPECT_FALSE(QvIsAtomicTempName("._doc"));
}
