// Keyword forms: values read from an INI-style file into the fields and written
// back on OK, with every line the edit does not touch left as it was; cleared
// fields remove their keywords; a file too large to edit whole is refused and
// left alone; saving replaces the file by renaming a new one over it; text in
// a handle; pop-up lists from the files of a folder.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/cfile.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "framework/forms/keyword.h"
#include "platform/locations.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/prefs_fixtures.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/support/test_home.h"
#include "tqfile/cdiskfile.h"
#include "tqfile/cfile.h"

using prefsfixtures::TemplateModule;

namespace {

// Host and Port occur in both sections, so a search that runs past [Server] would show. The zeros
// of 0003, the remark after Host and the comment line are there to be lost if the text were built
// anew from the field values.
const char kIni[] =
    "# Connection settings\n"
    "[Server]\n"
    "Host = \"old.example.com\"   # the server\n"
    "Port = 5000\n"
    "Retries = 0003\n"
    "/* kept as it is */\n"
    "User = \"ann\"\n"
    "\n"
    "[Other]\n"
    "Host = \"unrelated\"\n"
    "Port = 1\n";

// Ties each keyword to its kind of value and to the box of the form that shows it; an empty name
// ends the table. Mode has no line in kIni on purpose, for the case of a missing keyword.
tKeyWordList kServerTable[] = {
    {"Host", kKWString, 0, 0, 3001}, {"Port", kKWLong, 0, 0, 3002},  {"Retries", kKWShort, 0, 0, 3003},
    {"User", kKWString, 0, 0, 3004}, {"Mode", kKWLong, 0, 0, 3005}, {"", 0, 0, 0, 0},
};
tKeyWordList* kTables[] = {kServerTable, nullptr};
// A length byte, then the text. The hex escape ends by itself because S is no hex digit; a name
// starting with A to F would be swallowed into the length.
const unsigned char kServer[] = "\x06Server";

// Binary, so that line ends are compared as they are on disk. A file that cannot be opened reads
// as empty text.
std::string ReadKeywordFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

// Drops the line ends, so a newline lost or added at the very end of a file does not show in a
// comparison of these lines.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream s(text);
    for (std::string l; std::getline(s, l);) out.push_back(l);
    return out;
}

class KeywordTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        // The template must be in place before a form opens, and the form must be gone before the
        // module is; TearDown therefore disposes the form first.
        module = new TemplateModule({{600, prefsfixtures::KeywordTemplate()}});
        folder = qvtest::Home() + "/keyword_" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // Each test has a folder named after it, emptied first, so files of an earlier run cannot
        // count as results.
        std::filesystem::remove_all(folder);
        std::filesystem::create_directories(folder);
    }
    void TearDown() override {
        // OK closes and destroys the form, and a test may stop before it clears the pointer; the
        // check keeps such a form from being disposed twice.
        if (form != nullptr && IsValidView(form)) form->Dispose();
        delete module;
        FrameworkTest::TearDown();
    }
    CFile* FileAt(const std::string& native) {
        std::string win;
        // Paths reach CFile in Windows form: only the parent folder is converted, and the last
        // name is joined on with a backslash. That works for a file and for a folder alike.
        EXPECT_TRUE(QvWinFolder(std::filesystem::path(native).parent_path().string(), win));
        CFile* f = NewDiskFile();
        EXPECT_EQ(f->IByPath((win + "\\" + std::filesystem::path(native).filename().string()).c_str()), 0);
        return f;
    }
    int Open(const std::string& path) {
        // Stored before it is initialised, so TearDown also disposes a form that failed to open. A
        // test that opens a second one must dispose the first itself, as the pointer is
        // overwritten.
        form = new CKWForm;
        return form->IKWForm(FileAt(path), 600, kTables, kServer);
    }
    CBox* Box(int16_t id) { return form->GetForm()->GetBoxPtr(id, 0, 1); }
    int32_t Value(int16_t id) {
        // An unlikely start value, so a GetLong that stores nothing cannot pass for a real 0 or
        // -1.
        int32_t v = -12345;
        Box(id)->GetLong(&v);
        return v;
    }
    std::string Text(int16_t id) {
        char buffer[256];
        const int32_t n = Box(id)->GetText(buffer, sizeof buffer);
        return std::string(buffer, n > 0 ? n : 0);
    }

    TemplateModule* module = nullptr;
    CKWForm* form = nullptr;
    std::string folder;
};

TEST_F(KeywordTest, OKWritesOnlyTheEditedKeysAndKeepsEveryOtherLine) {
    const std::string path = folder + "/conn.ini";
    WriteFile(path, kIni);
    ASSERT_EQ(Open(path), 0);
    EXPECT_EQ(Text(3001), "old.example.com");
    EXPECT_EQ(Value(3002), 5000);
    EXPECT_EQ(Value(3003), 3);
    EXPECT_EQ(Text(3004), "ann");
    EXPECT_EQ(Value(3005), -1) << "a keyword missing from the text leaves the template's value";
    unsigned char title[256] = {0};
    form->GetTitle(title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "conn.ini");

    // Only this field is changed. Retries shows 3 while its line says 0003, so writing back
    // untouched fields would alter that line as well and add a second entry to the list of
    // changes.
    form->GetForm()->SetLong(Box(3002), 6000);
    form->DoCommand(kCmdDialogOK);
    EXPECT_FALSE(IsValidView(form));
    form = nullptr;

    const std::vector<std::string> before = Lines(kIni);
    const std::vector<std::string> after = Lines(ReadKeywordFile(path));
    ASSERT_EQ(after.size(), before.size());
    std::vector<std::string> changed;
    for (size_t i = 0; i < before.size(); ++i)
        if (before[i] != after[i]) changed.push_back(before[i] + " -> " + after[i]);
    EXPECT_EQ(changed, std::vector<std::string>({"Port = 5000 -> Port = 6000"}));
}

TEST_F(KeywordTest, AClearedFieldRemovesItsKeyword) {
    const std::string path = folder + "/conn.ini";
    WriteFile(path, kIni);
    ASSERT_EQ(Open(path), 0);
    // The three ways a field says it has no value: empty text, the text " - ", and -1 in a number.
    // Each must take the whole line out, not leave a keyword with nothing after it.
    form->GetForm()->SetText(Box(3004), "", 0);
    form->GetForm()->SetText(Box(3001), " - ", 3);
    form->GetForm()->SetLong(Box(3003), -1);
    form->DoCommand(kCmdDialogOK);
    form = nullptr;
    const std::string text = ReadKeywordFile(path);
    const size_t other = text.find("[Other]");
    ASSERT_NE(other, std::string::npos);
    // Searched only up to the next section, since [Other] has a Host of its own that must stay.
    const std::string server = text.substr(0, other);
    EXPECT_EQ(server.find("User"), std::string::npos) << text;
    EXPECT_EQ(server.find("Host"), std::string::npos) << text;
    EXPECT_EQ(server.find("Retries"), std::string::npos) << text;
    EXPECT_NE(server.find("Port = 5000"), std::string::npos);
    EXPECT_NE(server.find("/* kept as it is */"), std::string::npos);
    EXPECT_EQ(text.substr(other), "[Other]\nHost = \"unrelated\"\nPort = 1\n") << "another section is not touched";
}

TEST_F(KeywordTest, AFileLargerThanTheEditorTakesIsRefusedAndLeftAlone) {
    const std::string path = folder + "/big.ini";
    std::string big = "[Server]\nPort = 5000\n";
    while (big.size() < 120000) big += "# padding line to make the file larger than the editor takes\n";
    // Cuts the last padding line so that the size is exactly 120000, above kMaxKeywordFileSize.
    big.resize(120000);
    WriteFile(path, big);
    struct stat before{};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);

    EXPECT_EQ(Open(path), kFileLimit);
    form->Dispose();
    form = nullptr;

    struct stat after{};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    EXPECT_EQ(ReadKeywordFile(path), big);
    // The same inode means that no new file was renamed over it, the same modification time that
    // it was not rewritten in place with equal text.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);

    // The largest file it takes is edited whole.
    std::string fits = big.substr(0, kMaxKeywordFileSize);
    WriteFile(path, fits);
    ASSERT_EQ(Open(path), 0);
    EXPECT_EQ(TQGetHandleSize(form->GetConfigHandleRef()), fits.size());
}

TEST_F(KeywordTest, SavingRenamesANewFileOverTheOldOne) {
    const std::string path = folder + "/conn.ini";
    WriteFile(path, kIni);
    ::chmod(path.c_str(), 0640);
    struct stat before{};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    ASSERT_EQ(Open(path), 0);
    form->GetForm()->SetText(Box(3004), "bob", 3);
    form->DoCommand(kCmdDialogOK);
    form = nullptr;
    struct stat after{};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // While the old file exists its inode cannot go to another, so a new file written beside it
    // and renamed must have a different number. Writing in place would keep it.
    EXPECT_NE(after.st_ino, before.st_ino) << "a new file took the old one's name";
    EXPECT_EQ(after.st_mode & 0777, 0640u) << "with the old one's permissions";
    EXPECT_NE(ReadKeywordFile(path).find("User = \"bob\""), std::string::npos);
    int entries = 0;
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        (void)e;
        ++entries;
    }
    EXPECT_EQ(entries, 1) << "no temporary file is left";
}

// Keyword files hold settings, passwords among them: one that "Save As" makes is
// the user's alone, wherever umask would have left it.
TEST_F(KeywordTest, AFileSaveAsMakesIsPrivate) {
    const std::string path = folder + "/conn.ini", made = folder + "/made.ini";
    WriteFile(path, kIni);
    ASSERT_EQ(Open(path), 0);
    form->GetForm()->SetText(Box(3004), "bob", 3);
    std::string win;
    ASSERT_TRUE(QvWinFolder(folder, win));
    // The answer must be waiting before the command runs, because Save As asks for the name while
    // DoCommand is at work. It is in Windows form; the checks below use the native path of the
    // same file.
    QvScriptFileDialogAnswers({win + "\\made.ini"});
    form->DoCommand(6);  // Save As
    form = nullptr;
    struct stat st{};
    ASSERT_EQ(::stat(made.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(ReadKeywordFile(made).find("User = \"bob\""), std::string::npos);
}

TEST_F(KeywordTest, TextInAHandleIsEditedWithoutItsTrailingZerosAndSavedNowhere) {
    MakeMenu({5, 6});
    static const char kText[] = "[Server]\nPort = 7\n\0\0\0";
    TQHandle text = 0;
    // sizeof less one leaves out only the terminator the compiler adds, so the three written zeros
    // go into the handle: 21 bytes, of which the form keeps the 18 before the first zero.
    ASSERT_EQ(TQPtrToHandle(kText, &text, sizeof kText - 1), 0);
    form = new CKWForm;
    ASSERT_EQ(form->IKWFormByHandle(&text, 600, kTables, kServer), 0);
    EXPECT_EQ(text, 0) << "the form owns the text now";
    EXPECT_EQ(TQGetHandleSize(form->GetConfigHandleRef()), std::strlen(kText));
    EXPECT_EQ(Value(3002), 7);
    EXPECT_EQ(form->SaveHandle(form->GetConfigHandleRef()), 0);
    // Everything is off before UpdateMenus, so an enabled item 5 is the form's doing.
    gMenuBar->TurnOffAll();
    form->UpdateMenus();
    EXPECT_TRUE(gMenuBar->IsEnabled(5));
    EXPECT_FALSE(gMenuBar->IsEnabled(6)) << "no file to save as";

    form->GetForm()->SetLong(Box(3002), 8);
    // Moves the edited fields into the text without closing the form. The handle is fetched again
    // afterwards, and the string is built from its size, as the text has no terminating zero.
    EXPECT_EQ(form->GetSetItems(0), 1);
    const char* p = static_cast<const char*>(TQLock(form->GetConfigHandleRef(), nullptr));
    EXPECT_EQ(std::string(p, TQGetHandleSize(form->GetConfigHandleRef())), "[Server]\nPort = 8\n");
    TQUnLock(form->GetConfigHandleRef(), 0);

    // A form that fails to open leaves the handle with its caller.
    TQHandle kept = 0;
    ASSERT_EQ(TQPtrToHandle("x", &kept, 1), 0);
    auto* missing = new CKWForm;
    EXPECT_NE(missing->IKWFormByHandle(&kept, 999, kTables, kServer), 0);
    EXPECT_NE(kept, 0);
    missing->Dispose();
    TQDispose(&kept);
}

TEST_F(KeywordTest, APopUpListsTheFolderFilesOfOneSuffixSorted) {
    const std::string modems = folder + "/modems";
    std::filesystem::create_directories(modems);
    // The suffix is matched without regard to case, so both .mdm and .MDM count and c.txt does
    // not. The list shows the suffix as it was asked for: b.mdm appears as b.MDM.
    for (const char* name : {"b.mdm", "c.txt", "A.MDM"}) WriteFile(modems + "/" + name, "x");
    const std::string empty = folder + "/empty";
    std::filesystem::create_directories(empty);
    const std::string path = folder + "/conn.ini";
    WriteFile(path, kIni);
    ASSERT_EQ(Open(path), 0);

    // The field's choice text, items separated by semicolons. "(none)" stands for a field without
    // such data, which an empty list could not be told from otherwise.
    auto choices = [&](int16_t id) {
        CExtraData* e = Box(id)->GetExtraData(kExtraChoiceText);
        if (e == nullptr) return std::string("(none)");
        auto* o = static_cast<COtherExtraData*>(e);
        const char* p = static_cast<const char*>(TQLock(o->fData, nullptr));
        std::string s(p, o->Size());
        TQUnLock(o->fData, 0);
        return s;
    };
    const unsigned char suffix[] = "\x04.MDM";
    CFile* dir = FileAt(modems);
    // The last argument of 1 adds a closing item labelled " - " with the value -1, which is how a
    // number field says it has no value. With 0 and no files there is nothing to list, and the
    // field is left as it was.
    EXPECT_EQ(form->BuildPopupFromFileDir(dir, 3005, suffix, 1), 0);
    EXPECT_EQ(choices(3005), "A.MDM;b.MDM; - =-1");
    dir->Dispose();

    CFile* none = FileAt(empty);
    EXPECT_EQ(form->BuildPopupFromFileDir(none, 3002, suffix, 0), 0);
    EXPECT_EQ(choices(3002), "(none)") << "an empty list leaves the field its own";
    EXPECT_EQ(form->BuildPopupFromFileDir(none, 3003, suffix, 1), 0);
    EXPECT_EQ(choices(3003), " - =-1");
    EXPECT_EQ(form->BuildPopupFromFileDir(none, 4444, suffix, 1), 0) << "no such field";
    none->Dispose();
}

}  // namespace
