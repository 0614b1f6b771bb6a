// The local preferences file: made where it is missing or damaged, left alone
// when it is in use or unreadable, in-process and through the program itself.
#include <gtest/gtest.h>

#include "tests/support/unprivileged.h"
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "framework/windows/prefsfile.h"
#include "platform/locations.h"
#include "tests/support/test_home.h"
#include "tqfile/cdiskfile.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class PrefsFile : public ::testing::Test {
protected:
    void SetUp() override {
        path_ = QvStateFolder() + "/QVIC.qvd";
        fs::remove(path_);
        fs::remove(QvStateFolder() + "/._QVIC.qvd");
    }
    void TearDown() override {
        TQClosePrefsFile();
        chmod(path_.c_str(), 0600);
        fs::remove(path_);
        fs::remove(QvStateFolder() + "/._QVIC.qvd");
    }
    // The Mac type and creator recorded for the file.
    static void TypeAndCreator(const std::string& native, TQOSType* type, TQOSType* creator) {
        std::string win;
        ASSERT_TRUE(QvWinFolder(fs::path(native).parent_path().string(), win));
        CDiskFile f;
        ASSERT_EQ(f.IByPath((win + "\\" + fs::path(native).filename().string()).c_str()), 0);
        tGenericFileInfo info{};
        ASSERT_EQ(f.GetFileInfo(&info, kFindWithAFPInfo), 0);
        *type = info.type;
        *creator = info.creator;
    }
    std::string path_;
};

TEST_F(PrefsFile, AMissingFileIsMadeAsAnEmptyResourceFileOfItsTypeAndCreator) {
    ASSERT_FALSE(fs::exists(path_));
    EXPECT_EQ(TQOpenPrefsFile(), 0);
    ASSERT_NE(gpPrefsRezFmt, nullptr);
    EXPECT_EQ(gpPrefsFile, static_cast<CResFile*>(gpPrefsRezFmt));
    EXPECT_EQ(gpPrefsRezFmt->CheckIntegrity(), 0);
    TQClosePrefsFile();
    EXPECT_EQ(gpPrefsFile, nullptr);
    ASSERT_TRUE(fs::exists(path_));
    EXPECT_EQ(fs::file_size(path_), 286u);
    TQOSType type = 0;
    TQOSType creator = 0;
    TypeAndCreator(path_, &type, &creator);
    EXPECT_EQ(type, FourCC('Q', 'V', 'd', 'f'));
    EXPECT_EQ(creator, FourCC('Q', 'V', 'd', 'e'));
    // Opened again, it is the same file, unchanged.
    std::string made = ReadAll(path_);
    EXPECT_EQ(TQOpenPrefsFile(), 0);
    TQClosePrefsFile();
    EXPECT_EQ(ReadAll(path_), made);
}

// A damaged file is kept beside the new one under a ".bad" name (an earlier one
// is never replaced), and the user is told on standard error.
TEST_F(PrefsFile, ADamagedFileIsKeptAsideAndReplacedByAnEmptyOne) {
    std::string win;
    ASSERT_TRUE(QvWinFolder(QvStateFolder(), win));
    const struct {
        std::string junk;
        const char* kept;
    } cases[] = {{std::string(), ".bad"},
                 {std::string("not a resource file at all, just text\n"), ".bad.2"},
                 {std::string(300, '\xff'), ".bad.3"}};
    for (const auto& c : cases) {
        {
            std::ofstream out(path_, std::ios::binary | std::ios::trunc);
            out << c.junk;
        }
        ::testing::internal::CaptureStderr();
        EXPECT_EQ(TQOpenPrefsFile(), 0) << c.kept;
        std::string err = ::testing::internal::GetCapturedStderr();
        ASSERT_NE(gpPrefsRezFmt, nullptr);
        TQClosePrefsFile();
        EXPECT_EQ(fs::file_size(path_), 286u);
        EXPECT_EQ(ReadAll(path_ + c.kept), c.junk) << c.kept;
        EXPECT_NE(err.find("qvclient: The preferences file " + win + "\\QVIC.qvd is damaged"), std::string::npos)
            << err;
        EXPECT_NE(err.find("it is kept as " + win + "\\QVIC.qvd" + c.kept + " and a new one is made.\n"),
                  std::string::npos)
            << err;
    }
    for (const char* kept : {".bad", ".bad.2", ".bad.3"}) fs::remove(path_ + kept);
}

TEST_F(PrefsFile, AFileInUseByAnotherInstanceIsLeftUntouched) {
    ASSERT_EQ(TQOpenPrefsFile(), 0);
    TQClosePrefsFile();
    // Another instance holds it open for itself.
    std::string win;
    ASSERT_TRUE(QvWinFolder(QvStateFolder(), win));
    CDiskFile holder;
    ASSERT_EQ(holder.IByPath((win + "\\QVIC.qvd").c_str()), 0);
    ASSERT_EQ(holder.Open(fsRead | fsWrite, shareDenyAll), 0);
    std::string before = ReadAll(path_);
    EXPECT_NE(TQOpenPrefsFile(), 0);
    EXPECT_EQ(gpPrefsRezFmt, nullptr);
    EXPECT_EQ(gpPrefsFile, nullptr);
    holder.Close(0);
    EXPECT_EQ(ReadAll(path_), before);
}

TEST_F(PrefsFile, SomethingThatCannotBeReadAsAFileIsLeftAlone) {
    // A folder where the file should be: it cannot be opened, and it is not
    // known to be a damaged preferences file.
    fs::create_directory(path_);
    fs::path inside = fs::path(path_) / "keep";
    std::ofstream(inside) << "kept";
    EXPECT_NE(TQOpenPrefsFile(), 0);
    EXPECT_EQ(gpPrefsFile, nullptr);
    EXPECT_TRUE(fs::is_directory(path_));
    EXPECT_EQ(ReadAll(inside.string()), "kept");
    fs::remove_all(path_);
}

TEST_F(PrefsFile, AnUnreadableFileIsLeftUntouched) {
    {
        std::ofstream out(path_, std::ios::binary);
        out << "whatever the user had";
    }
    chmod(path_.c_str(), 0);
    // Permission bits do not bind the superuser: the open runs without privilege.
    int result = qvtest::RunUnprivileged([] {
        if (TQOpenPrefsFile() == 0) return 1;
        return gpPrefsFile == nullptr ? 0 : 2;
    });
    chmod(path_.c_str(), 0600);
    EXPECT_EQ(result, 0) << "1: the open succeeded; 2: a file was kept open";
    EXPECT_EQ(ReadAll(path_), "whatever the user had");
}

// The program itself, started with no settings at all.
std::string Program() {
    const char* dir = std::getenv("QV_BINARY_DIR");
    return std::string(dir ? dir : ".") + "/bin/qvclient";
}

TEST_F(PrefsFile, TheProgramMakesTheFileAndLeavesALockedOneAlone) {
    fs::path home = fs::path(qvtest::Home()) / "program-run";
    fs::remove_all(home);
    fs::create_directories(home);
    // The program runs until it is ended: once it has published its window for
    // a second start (just before its main loop), it is ended as a user ends it.
    std::string run = "export QV_HOME='" + home.string() + "' QV_DISPLAY=headless; '" + Program() +
                      "' >/dev/null 2>&1 & pid=$!; n=0; "
                      "while [ ! -S \"$QV_HOME/tmp/windows\" ] && [ $n -lt 600 ]; do sleep 0.05; n=$((n+1)); done; "
                      "kill -TERM $pid; wait $pid";
    ASSERT_EQ(std::system(run.c_str()), 0);
    fs::path made = home / "state" / "QVIC.qvd";
    ASSERT_TRUE(fs::exists(made));
    // A resource file (its data starts at 256), which the running program has
    // written its preferences into since.
    const std::string fresh = ReadAll(made.string());
    ASSERT_GE(fresh.size(), 286u);
    EXPECT_EQ(fresh.substr(0, 4), std::string("\0\0\x01\0", 4));

    // A file the program cannot open because this process holds it: byte-identical.
    {
        std::ofstream out(made, std::ios::binary | std::ios::trunc);
        out << "held by another instance";
    }
    std::string win;
    ASSERT_TRUE(QvWinFolder(made.parent_path().string(), win));
    CDiskFile holder;
    ASSERT_EQ(holder.IByPath((win + "\\QVIC.qvd").c_str()), 0);
    ASSERT_EQ(holder.Open(fsRead | fsWrite, shareDenyAll), 0);
    ASSERT_EQ(std::system(run.c_str()), 0);
    holder.Close(0);
    EXPECT_EQ(ReadAll(made.string()), "held by another instance");
    fs::remove_all(home);
}

}  // namespace
}  // namespace fwtest
