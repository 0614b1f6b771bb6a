// Folder picking: where the browser starts, what a choice and a cancel leave.
#include <gtest/gtest.h>

#include <string>

#include "foundation/cfile.h"
#include "framework/exchange/folderpicker.h"

namespace {

struct Browse {
    std::string start;
    std::string title;
    std::string answer;  // empty: the user cancels
    int calls = 0;
};
Browse gBrowse;

bool FakeBrowser(HWND, const char* title, const std::string& start, std::string* chosen) {
    ++gBrowse.calls;
    gBrowse.start = start;
    gBrowse.title = title;
    if (gBrowse.answer.empty()) return false;
    *chosen = gBrowse.answer;
    return true;
}

std::string PathOf(CFile* file) {
    char path[300] = {};
    file->GetPath(path, sizeof path);
    return path;
}

class FolderPicker : public ::testing::Test {
protected:
    void SetUp() override {
        ResetLastPickedDirectory();
        gBrowse = Browse{};
        old = SetFolderBrowser(FakeBrowser);
        file = CFile::NewDiskFile();
    }
    void TearDown() override {
        SetFolderBrowser(old);
        ResetLastPickedDirectory();
        file->Dispose();
    }
    tFolderBrowser old = nullptr;
    CFile* file = nullptr;
};

TEST_F(FolderPicker, AChoiceNamesTheFolderAndIsWhereTheNextPickStarts) {
    gBrowse.answer = "C:\\tmp";
    EXPECT_EQ(TQFolderPicker(file, "Download folder"), 1);
    EXPECT_EQ(gBrowse.title, "Download folder");
    EXPECT_EQ(gBrowse.start, "");  // a file object naming nothing, nothing chosen before
    EXPECT_EQ(PathOf(file), "C:\\tmp");
    EXPECT_EQ(LastPickedDirectory(), "C:\\tmp");
    // A new file object that names nothing starts where the user chose last.
    CFile* other = CFile::NewDiskFile();
    gBrowse.answer.clear();
    EXPECT_EQ(TQFolderPicker(other, "Again"), 0);
    EXPECT_EQ(gBrowse.start, "C:\\tmp");
    other->Dispose();
}

TEST_F(FolderPicker, CancellingLeavesTheFileObjectAndTheLastFolderAlone) {
    ASSERT_EQ(file->IByPath("C:\\usr"), 0);
    gBrowse.answer.clear();
    EXPECT_EQ(TQFolderPicker(file, "Pick"), 0);
    EXPECT_EQ(gBrowse.start, "C:\\usr");  // starts at the file object's own folder
    EXPECT_EQ(PathOf(file), "C:\\usr");
    EXPECT_EQ(LastPickedDirectory(), "");
}

TEST_F(FolderPicker, WithoutAFolderBrowserPickingAnswersZeroAtOnce) {
    SetFolderBrowser(nullptr);
    gBrowse.answer = "C:\\tmp";
    EXPECT_EQ(TQFolderPicker(file, "Pick"), 0);
    EXPECT_EQ(gBrowse.calls, 0);
    EXPECT_EQ(LastPickedDirectory(), "");
}

}  // namespace
