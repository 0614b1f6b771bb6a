// The language file: opened read-only from the data folders, it joins the
// resource chain and its strings override the module's.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "foundation/handles.h"
#include "tqfile/langfile.h"
#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "platform/locations.h"
#include "tests/support/test_home.h"
#include "tqfile/cfile.h"

namespace {

// Writes a language file with 'STR#' 161 (two items) in `folder`.
void WriteLanguageFile(const std::string& folder, const std::string& item1, uint16_t charset) {
    std::filesystem::create_directories(folder);
    std::string win;
    ASSERT_TRUE(QvWinFolder(folder, win));
    CFile* f = NewDiskFile();
    ASSERT_EQ(f->IByPath((win + "\\" + kLanguageFileName).c_str()), 0);
    CRezFmt rez;
    ASSERT_EQ(rez.CreateFile(&f, 0, 0), 0);
    std::string list("\x00\x02", 2);
    list += char(item1.size()) + item1;
    list += "\x06second";
    TQHandle h = 0;
    TQPtrToHandle(list.data(), &h, uint32_t(list.size()));
    ASSERT_EQ(rez.AddResource(h, FourCC('S', 'T', 'R', '#'), 161, nullptr), 0);
    ASSERT_EQ(rez.Commit(), 0);
    if (charset) rez.SetSrcCharset(charset);
}

class LangFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        savedLang_ = gpLangFile;
        savedApp_ = gpAppResFile;
    }
    void TearDown() override {
        TQCloseLanguageFile();
        gpLangFile = savedLang_;
        gpAppResFile = savedApp_;
    }
    CResFile* savedLang_ = nullptr;
    CResFile* savedApp_ = nullptr;
};

TEST_F(LangFileTest, LanguageStringsOverrideTheModule) {
    const std::string missing = qvtest::Home() + "/lang-none";
    const std::string folder = qvtest::Home() + "/lang-a";
    WriteLanguageFile(folder, "Translated Title", 1250);

    char before[256] = "";
    bool hadModule = TQGetIndString(before, 161, 1, 255);

    // The first folder without the file is passed over.
    CResFile* lang = TQOpenLanguageFileIn({missing, folder});
    ASSERT_NE(lang, nullptr);
    EXPECT_EQ(gpLangFile, lang);
    EXPECT_EQ(lang->GetSrcCharset(), 1250);

    char text[256] = "";
    ASSERT_TRUE(TQGetIndString(text, 161, 1, 255));
    EXPECT_STREQ(text, "Translated Title");
    if (hadModule) {
        EXPECT_STRNE(before, "Translated Title");
    }

    // Read-only: the file stays readable by others and is not written.
    const auto size = std::filesystem::file_size(folder + "/" + kLanguageFileName);
    TQCloseLanguageFile();
    EXPECT_EQ(gpLangFile, nullptr);
    EXPECT_EQ(std::filesystem::file_size(folder + "/" + kLanguageFileName), size);
}

TEST_F(LangFileTest, MissingOrDamagedFileIsQuiet) {
    gpLangFile = nullptr;
    EXPECT_EQ(TQOpenLanguageFileIn({qvtest::Home() + "/lang-nowhere"}), nullptr);
    EXPECT_EQ(gpLangFile, nullptr);

    const std::string folder = qvtest::Home() + "/lang-bad";
    std::filesystem::create_directories(folder);
    FILE* f = fopen((folder + "/" + kLanguageFileName).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    fputs("not a resource file at all, just text that is long enough", f);
    fclose(f);
    EXPECT_EQ(TQOpenLanguageFileIn({folder}), nullptr);
    EXPECT_EQ(gpLangFile, nullptr);
    // The program's data folders in this test build hold no language file.
    EXPECT_EQ(TQOpenLanguageFile(), nullptr);
}

}  // namespace
