// The text output streams: the bytes of the structure calls, the file stream's
// dialog, download folder, overwrite and truncation, and the 8.3 fallback when
// the file system refuses a long name.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "framework/windows/app.h"
#include "framework/windows/textoutstream.h"
#include "platform/locations.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/support/test_home.h"
#include "tqfile/cdiskfile.h"

namespace {

// Opens in binary so that carriage returns and line feeds come back as the exact bytes on disk; a
// file that cannot be opened reads as an empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A disk file on a file system that refuses names that are not 8.3 with
// "Access denied", as an old volume does.
class ShortNameDiskFile : public CDiskFile {
public:
    // Splits the name at its last dot, then refuses a base over 8 characters, an extension over 3,
    // a second dot, or a space, ? or *. "Quarterly.report.text" splits into a base of 16 and an
    // extension of 4, so it gets 4117 and nothing reaches the disk. Refused attempts count in
    // creates too.
    tFileErrors Create() override {
        ++creates;
        const std::string name = mName;
        const size_t dot = name.rfind('.');
        const std::string base = dot == std::string::npos ? name : name.substr(0, dot);
        const std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);
        bool ok = base.size() <= 8 && ext.size() <= 3 && name.find_first_of(" ?*") == std::string::npos &&
                  base.find('.') == std::string::npos;
        if (!ok) return 4117;
        return CDiskFile::Create();
    }
    int creates = 0;
};

// The application's download folder, as the client keeps it.
class DownloadApp : public CApp {
public:
    CFile* GetDownloadFileRef() override { return download; }
    // Stores only the path and leaves download alone, so a test can tell the folder the dialog
    // started in from the file reported afterwards.
    void SetDownloadFileRef(CFile* file) override {
        char path[300] = {0};
        file->GetPath(path, sizeof path);
        remembered = path;
    }
    CFile* download = nullptr;
    std::string remembered;
};

class TextStreams : public ::testing::Test {
protected:
    void SetUp() override {
        // The counter is static, so each test in the process works in a folder of its own
        // (streams1, streams2 and so on). win_ is the same folder as native_ in Windows spelling:
        // streams get the first, checks on disk use the second.
        static std::atomic<int> n{0};
        native_ = qvtest::Home() + "/streams" + std::to_string(++n);
        std::filesystem::remove_all(native_);
        std::filesystem::create_directories(native_);
        ASSERT_TRUE(QvWinFolder(native_, win_));
        QvClearRecordedFileDialogs();
    }
    void TearDown() override {
        // app_ is a member of the fixture and dies with it, so gApp must not go on pointing at it.
        // Tests that never called DownloadIn leave gApp untouched.
        if (gApp == &app_) gApp = saved_;
        std::error_code ec;
        std::filesystem::remove_all(native_, ec);
        QvClearRecordedFileDialogs();
    }
    std::string Win(const std::string& rel) const { return win_ + "\\" + rel; }
    std::string Native(const std::string& rel) const { return native_ + "/" + rel; }
    // The object is made on the heap because the stream constructor takes it over and clears the
    // caller's pointer; the caller must not delete it after that.
    CFile* FileAt(const std::string& rel) {
        auto* f = new CDiskFile;
        EXPECT_EQ(f->IByPath(Win(rel).c_str()), 0);
        return f;
    }
    // The application object keeps `winFolder` as its download folder (none
    // when empty); the dialog will answer `answer` ("" cancels).
    void DownloadIn(const std::string& winFolder, const std::string& answer) {
        // The old application is kept before gApp changes, because TearDown puts back whatever is
        // in saved_.
        saved_ = gApp;
        gApp = &app_;
        if (!winFolder.empty()) {
            ASSERT_EQ(folder_.IByPath(winFolder.c_str()), 0);
            app_.download = &folder_;
        }
        QvScriptFileDialogAnswers({answer});
    }

    std::string native_;
    std::string win_;
    DownloadApp app_;
    CDiskFile folder_;
    CApp* saved_ = nullptr;
};

TEST_F(TextStreams, StructureCallsWriteTheirBytes) {
    CFile* file = FileAt("out.txt");
    int err = -1;
    // The name is a Pascal string: the first byte is its length, here 7 for "out.txt".
    CFileTextOutStream stream(&file, reinterpret_cast<const unsigned char*>("\x07out.txt"), &err);
    ASSERT_EQ(err, 0);
    EXPECT_EQ(file, nullptr);  // the stream took the file over
    EXPECT_EQ(stream.Write(reinterpret_cast<const unsigned char*>("abc"), 3), 0);
    EXPECT_EQ(stream.WriteNewLine(), 0);
    EXPECT_EQ(stream.WriteTab(), 0);
    EXPECT_EQ(stream.WriteNewPage(), 0);
    EXPECT_EQ(stream.Close(), 0);
    EXPECT_EQ(Slurp(Native("out.txt")), std::string("abc\x0D\x0A\x09\x0C"));
}

TEST_F(TextStreams, AnExistingFileIsReplacedAndCutToTheNewText) {
    // The temporary ofstream closes at the end of the statement, so the old text is on disk before
    // the stream opens the file.
    std::ofstream(Native("old.txt")) << "a much longer text that was there before";
    CFile* file = FileAt("old.txt");
    int err = -1;
    CFileTextOutStream stream(&file, nullptr, &err);
    ASSERT_EQ(err, 0);
    stream.Write(reinterpret_cast<const unsigned char*>("new"), 3);
    EXPECT_EQ(stream.Close(), 0);
    // Writing over the start without cutting the file would leave "newuch longer text..." here.
    EXPECT_EQ(Slurp(Native("old.txt")), "new");
}

TEST_F(TextStreams, LongNamesRefusedByTheFileSystemFallBackTo8Dot3) {
    struct Case {
        const char* asked;
        const char* made;
    };
    // The base is cut to 8 characters and the extension to 3, and characters that are not allowed
    // are dropped: "my file?.txt" loses its space and question mark, which already makes it fit.
    // The last row is valid from the start and must keep its name.
    const Case cases[] = {
        {"Quarterly.report.text", "Quarterl.tex"},
        {"my file?.txt", "myfile.txt"},
        {"AVeryLongNameWithoutDot", "AVeryLon"},
        {"short.txt", "short.txt"},
    };
    for (const Case& c : cases) {
        ShortNameDiskFile file;
        ASSERT_EQ(file.IByPath(Win(c.asked).c_str()), 0) << c.asked;
        EXPECT_EQ(CreateFileAndMungeTo8Dot3IfNecessary(&file), 0) << c.asked;
        EXPECT_EQ(std::string(file.mName), c.made);
        EXPECT_TRUE(std::filesystem::exists(Native(c.made))) << c.made;
        // Fails only when a renamed file also exists under the name first asked for, which would
        // mean the refused attempt left something behind.
        EXPECT_FALSE(std::string(c.asked) != c.made && std::filesystem::exists(Native(c.asked))) << c.asked;
        // One attempt when the first name is accepted, two when it is refused and the shortened
        // name is tried.
        EXPECT_EQ(file.creates, std::string(c.asked) == c.made ? 1 : 2);
    }
    // Any other answer of the first attempt is returned as it is: no rename.
    ShortNameDiskFile again;
    // The last case of the loop left short.txt on disk, so this Create answers 4106 instead of
    // 4117, and only 4117 leads to a second attempt.
    ASSERT_EQ(again.IByPath(Win("short.txt").c_str()), 0);
    EXPECT_EQ(CreateFileAndMungeTo8Dot3IfNecessary(&again), 4106);
    EXPECT_EQ(again.creates, 1);
}

TEST_F(TextStreams, CancellingTheDialogCreatesNothing) {
    DownloadIn(win_, "");
    int err = -1;
    CFileTextOutStream stream(nullptr, reinterpret_cast<const unsigned char*>("\x08" "Note.txt"), &err);
    EXPECT_EQ(err, 4109);
    EXPECT_TRUE(std::filesystem::is_empty(native_));
    // A stream whose constructor failed can still be called: it has no file, and Write reports
    // that as 4104.
    EXPECT_EQ(stream.Write(reinterpret_cast<const unsigned char*>("x"), 1), 4104);
    EXPECT_TRUE(app_.remembered.empty());
}

TEST_F(TextStreams, TheDialogStartsInTheDownloadFolderAndRemembersTheChoice) {
    std::filesystem::create_directories(native_ + "/dl");
    std::filesystem::create_directories(native_ + "/chosen");
    // The start folder and the chosen folder differ, so a stream that ignored the dialog's answer
    // and wrote into dl would be caught.
    DownloadIn(Win("dl"), Win("chosen\\Report.txt"));
    int err = -1;
    {
        CFileTextOutStream stream(nullptr, reinterpret_cast<const unsigned char*>("\x0A" "Report.txt"), &err);
        ASSERT_EQ(err, 0);
        stream.Write(reinterpret_cast<const unsigned char*>("hi"), 2);
        stream.WriteNewLine();
        EXPECT_EQ(stream.Close(), 0);
    }
    ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
    const QvFileDialogRequest& r = QvRecordedFileDialogs()[0];
    EXPECT_EQ(r.pick, pickSave);
    EXPECT_EQ(r.initialFolder, Win("dl"));
    EXPECT_EQ(r.initialName, "Report.txt");
    EXPECT_TRUE(r.flags & OFN_OVERWRITEPROMPT);
    EXPECT_EQ(Slurp(Native("chosen/Report.txt")), "hi\r\n");
    // The application is handed the full path of the chosen file, not just its folder.
    EXPECT_EQ(app_.remembered, Win("chosen\\Report.txt"));
}

TEST_F(TextStreams, AProposedNameIsMadeValidForTheFileSystem) {
    // The dialog is cancelled because only the name it was offered matters here.
    DownloadIn(win_, "");
    int err = -1;
    // The literal is split after the length byte because a hex escape takes every hex digit that
    // follows, and the name begins with "a". The length is 12.
    CFileTextOutStream stream(nullptr, reinterpret_cast<const unsigned char*>("\x0C" "a/b:c<d>.txt"), &err);
    ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
    const std::string proposed = QvRecordedFileDialogs()[0].initialName;
    EXPECT_FALSE(proposed.empty());
    EXPECT_EQ(proposed.find_first_of("/:<>\\"), std::string::npos) << proposed;
}

TEST_F(TextStreams, WithoutADownloadFolderTheDialogStartsInTheHomeDownloadFolder) {
    const std::string home = QvProgramFolder();
    const std::string download = home + "/Download";
    // True only when this test made the folder, so the last line removes it only then and a
    // Download folder that was there before stays.
    const bool made = !std::filesystem::exists(download) && std::filesystem::create_directory(download);
    std::string winHome;
    ASSERT_TRUE(QvWinFolder(home, winHome));
    DownloadIn("", "");
    int err = -1;
    CFileTextOutStream stream(nullptr, reinterpret_cast<const unsigned char*>("\x05" "a.txt"), &err);
    EXPECT_EQ(err, 4109);
    ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
    EXPECT_EQ(QvRecordedFileDialogs()[0].initialFolder, winHome + "\\Download");
    if (made) std::filesystem::remove(download);
}

}  // namespace
