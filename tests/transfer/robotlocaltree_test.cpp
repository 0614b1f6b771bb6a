// The local side of a tree copied from a hostile server: folder and file
// names that try to leave the chosen folder, a planted link, folders and
// files that already exist, and a folder replaced by a link behind the
// walk's back. Nothing may land outside the chosen folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/paths.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"
#include "transfer/macfileinfo.h"
#include "transfer/robotlocaltree.h"

namespace {

namespace fs = std::filesystem;

class RobotLocalTree : public ::testing::Test {
protected:
    void SetUp() override {
        base = qvtest::Home() + "/robot-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        fs::remove_all(base);
        root = base + "/root";
        outside = base + "/outside";
        fs::create_directories(root);
        fs::create_directories(outside);
        std::ofstream(outside + "/keep") << "keep";
        ASSERT_EQ(tree.OpenRoot(root), 0);
    }
    // Writes `text` into a new file under the free name the tree gives the
    // server name `name` (as the robot's finished download takes it); its leaf.
    std::string Write(const std::string& name, const std::string& text) {
        std::string leaf;
        EXPECT_EQ(tree.FreeItemLeaf(name, &leaf), 0) << name;
        if (leaf.empty()) return "";
        const int fd = ::open((tree.CurrentPath() + "/" + leaf).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        EXPECT_GE(fd, 0) << leaf;
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
            ::close(fd);
        }
        return leaf;
    }
    // Every entry below the base, as relative paths, links not followed.
    std::vector<std::string> Everything() {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(base)) out.push_back(e.path().string().substr(base.size() + 1));
        std::sort(out.begin(), out.end());
        return out;
    }
    std::string base, root, outside;
    CRobotLocalTree tree;
};

TEST_F(RobotLocalTree, HostileNamesStayInsideTheChosenFolder) {
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/evil").c_str()), 0);
    const std::vector<std::string> hostile = {"..", ".", "../outside", "/etc", "a/b", "a\\b", "", "\x01\n",
                                              "-rf", "..\\..", "evil", std::string(300, 'L')};
    int entered = 0;
    for (const std::string& folder : hostile) {
        SCOPED_TRACE("folder " + folder);
        std::string leaf;
        tFileErrors e = tree.EnterFolder(folder, true, &leaf);
        EXPECT_EQ(leaf.find('/'), std::string::npos);
        EXPECT_NE(leaf, "..");
        EXPECT_NE(leaf, ".");
        if (folder == "evil") {
            // The planted link is never entered, even when folders merge.
            EXPECT_EQ(e, kFileAccessDenied);
            continue;
        }
        ASSERT_EQ(e, 0);
        ++entered;
        for (const std::string& file : hostile) {
            if (file == "evil") continue;
            Write(file, "x");
        }
        tree.LeaveFolder();
    }
    // A file named like the planted link gets a new name, never through it.
    EXPECT_EQ(Write("evil", "y"), "evil 2");
    EXPECT_EQ(entered, static_cast<int>(hostile.size()) - 1);
    EXPECT_EQ(tree.Depth(), 0);
    // The folder outside holds what it held; everything made is a plain
    // folder or file below the chosen folder.
    EXPECT_EQ(std::vector<std::string>{"keep"}, [&] {
        std::vector<std::string> v;
        for (const auto& e : fs::directory_iterator(outside)) v.push_back(e.path().filename().string());
        return v;
    }());
    char real[PATH_MAX];
    ASSERT_NE(::realpath(root.c_str(), real), nullptr);
    const std::string realRoot = real;
    for (const auto& e : fs::recursive_directory_iterator(root)) {
        const std::string p = e.path().string();
        if (p == root + "/evil") continue;
        EXPECT_FALSE(e.is_symlink()) << p;
        ASSERT_NE(::realpath(p.c_str(), real), nullptr) << p;
        EXPECT_EQ(std::string(real).rfind(realRoot + "/", 0), 0u) << p;
        EXPECT_NE(e.path().filename().string()[0], '.') << p;
    }
}

TEST_F(RobotLocalTree, AnExistingFolderIsEnteredOnlyWhenFoldersMerge) {
    fs::create_directories(root + "/Reports");
    std::ofstream(root + "/Reports/old.txt") << "old";
    std::string leaf;
    EXPECT_EQ(tree.EnterFolder("Reports", false, &leaf), kFileExists);
    EXPECT_EQ(tree.Depth(), 0);
    ASSERT_EQ(tree.EnterFolder("Reports", true, &leaf), 0);
    EXPECT_EQ(tree.CurrentPath(), root + "/Reports");
    // A file where a folder is wanted is not entered.
    std::ofstream(root + "/Reports/plain") << "p";
    EXPECT_EQ(tree.EnterFolder("plain", true, &leaf), kFileAccessDenied);
    EXPECT_EQ(tree.Depth(), 1);
}

// A file there already keeps its name, whatever it holds: one marked as a
// partial download is not taken up either (a robot resumes only its own
// partial files, which its records name).
TEST_F(RobotLocalTree, AFileThereIsKeptAndTheItemTakesAFreeName) {
    std::ofstream(root + "/report.txt") << "complete";
    EXPECT_EQ(Write("report.txt", "new"), "report 2.txt");
    std::ifstream old(root + "/report.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "complete");

    std::ofstream(root + "/big.bin") << "from elsewhere";
    std::string win;
    ASSERT_TRUE(QvPathFromNative(root + "/big.bin", win));
    CFile* marked = CFile::NewDiskFile();
    ASSERT_EQ(marked->IByPath(win.c_str()), 0);
    ASSERT_EQ(MarkFileAsPartial(marked), 0);
    marked->Dispose();
    EXPECT_EQ(Write("big.bin", "more"), "big 2.bin");
    std::ifstream kept(root + "/big.bin");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "from elsewhere");
}

TEST_F(RobotLocalTree, AFolderReplacedByALinkIsNotWrittenInto) {
    std::string leaf;
    ASSERT_EQ(tree.EnterFolder("Sub", false, &leaf), 0);
    fs::remove_all(root + "/Sub");
    ASSERT_EQ(::symlink(outside.c_str(), (root + "/Sub").c_str()), 0);
    std::string leaf2;
    EXPECT_NE(tree.FreeItemLeaf("x.txt", &leaf2), 0);
    EXPECT_FALSE(fs::exists(outside + "/x.txt"));
    // Nor is a folder made through it.
    EXPECT_NE(tree.EnterFolder("deeper", true, &leaf), 0);
    EXPECT_FALSE(fs::exists(outside + "/deeper"));
}

TEST_F(RobotLocalTree, TheChosenFolderMustBeARealFolder) {
    CRobotLocalTree other;
    ASSERT_EQ(::symlink(outside.c_str(), (base + "/link").c_str()), 0);
    EXPECT_NE(other.OpenRoot(base + "/link"), 0);
    EXPECT_NE(other.OpenRoot(outside + "/keep"), 0);
    std::string leaf;
    EXPECT_NE(other.FreeItemLeaf("x", &leaf), 0);
    EXPECT_FALSE(fs::exists(outside + "/x"));
}

}  // namespace
