/*
 * Checks how numeric error codes become text, how that text is combined with a caller's message,
 * and where the result is sent. The fixture makes the program's own resources the application
 * resource file, routes debug output into a vector and clears the recorded message boxes;
 * afterwards it puts the earlier file and sink back and removes the error hook. The lookup and
 * composing tests inspect output buffers directly, while the report and dialog tests follow the
 * composed text to the debug sink, the hook or the recorded boxes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/errors.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "foundation/tqstrings.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "tests/support/scripted_display.h"

namespace {

// The first byte holds the length and the text follows, so no terminator is needed to read it.
std::string ErrorPStr(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

std::vector<std::string> gPrinted;
void CapturePrint(const char* text) { gPrinted.emplace_back(text); }
std::vector<std::string> gHooked;
void CaptureHook(const char* text) { gHooked.emplace_back(text); }

class ErrorsTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = gpAppResFile;
        app_ = new CWinResFile;
        app_->IByInstance(QvProgramInstance());
        gpAppResFile = app_;
        gPrinted.clear();
        gHooked.clear();
        previousSink_ = TQSetDebugSink(CapturePrint);
        QvClearRecordedMessageBoxes();
    }
    void TearDown() override {
        TQSetDebugSink(previousSink_);
        TQSetErrProc(nullptr);
        // The global goes back before Dispose, so it does not point at an object that is gone.
        gpAppResFile = saved_;
        app_->Dispose();
        QvClearRecordedMessageBoxes();
    }
    CResFile* saved_ = nullptr;
    CWinResFile* app_ = nullptr;
    TQDebugSink previousSink_ = nullptr;
};

TEST_F(ErrorsTest, CodeToTextByListAndItem) {
    // The last two digits of a code act as the item and the digits before them as the list: 4105
    // is item 5 of group 41, and 4100 is item 0, which has no text.
    struct Case {
        int32_t code;
        const char* want;
    } cases[] = {
        {4105, "File not found"},
        {4101, "File read error"},
        {4129, "Path is not mirrored"},
        {4702, "The file is corrupt or is not a Quenvar settings document."},
        {4705, "The resource could not be found."},
        {6001, "Out of Memory."},
        {6006, "Sorry, your preferences file could not be successfully opened."},
        {6101, "Unable to complete spell checking due to file system error. "},
        {6125, "Unable to complete editing operation. Low on memory."},
        {4022, "The Quenvar Client is running low on memory. Please close some windows. "},
        {4016, "No matching names were found in the directory. Try using fewer characters:  for example 'sm' matches "
               "smythe. "},
        {4802, ""},  // handle codes have no text
        {4801, ""},
        {4803, ""},
        {4100, ""},  // item 0
        {4130, ""},  // beyond the list
        {0, ""},
        {-4105, ""},
        {2000000000, ""},
    };
    for (const auto& c : cases) {
        Str255 text;
        // Old text in the buffer shows that a code without a text empties it instead of leaving it
        // alone.
        CtoPstrcpy(text, "stale");
        TQErrorToString(c.code, text);
        EXPECT_EQ(ErrorPStr(text), c.want) << c.code;
    }
}

TEST_F(ErrorsTest, ComposesTextsTagAndSeparators) {
    // Codes of 0 are left out of both the text and the bracketed tag. With oneLine set the parts
    // are joined by a blank, otherwise by an empty line, and the caller's text comes after both
    // code texts.
    struct Case {
        int oneLine;
        int32_t code1, code2;
        const char* text;
        const char* want;
    } cases[] = {
        {1, 0, 0, "just text", "just text"},
        {0, 0, 0, "", ""},
        {1, 4105, 0, "REPORT.TXT", "File not found REPORT.TXT [4105]"},
        {0, 0, 4105, "", "File not found\n\n[4105]"},
        {1, 6001, 4105, "x", "Out of Memory. File not found x [6001:4105]"},
        {0, 6001, 4105, "", "Out of Memory.\n\nFile not found\n\n[6001:4105]"},
        {1, 4802, 0, "", " [4802]"},  // a code without a text keeps its separator
    };
    for (const auto& c : cases) {
        char line[256];
        std::memset(line, 'Z', sizeof line);
        TQFormatErrStr(c.oneLine, c.code1, c.code2, c.text, line);
        EXPECT_STREQ(line, c.want);
        Str255 p;
        CtoPstrcpy(p, c.text);
        TQFormatErrStr(c.oneLine, c.code1, c.code2, p, line);
        EXPECT_STREQ(line, c.want);
    }
}

TEST_F(ErrorsTest, ComposedLineNeverExceeds255) {
    std::string longText(400, 'a');
    for (auto [c1, c2] : {std::pair{0, 0}, std::pair{4105, 0}, std::pair{6001, 4105}, std::pair{1077, 1042}}) {
        for (size_t length : {0u, 200u, 250u, 254u, 255u, 256u, 400u}) {
            // The function may write 255 characters and a terminator; the 44 bytes beyond catch an
            // overrun inside the array.
            char line[300];
            std::memset(line, 'Z', sizeof line);
            TQFormatErrStr(0, c1, c2, longText.substr(0, length).c_str(), line);
            EXPECT_LE(std::strlen(line), 255u) << c1 << "/" << length;
            EXPECT_EQ(line[256], 'Z');  // nothing written past the 256 bytes
        }
    }
}

TEST_F(ErrorsTest, ReportGoesToDebugOutputOrTheHook) {
    TQReport(4105, 0, 99, "file %s", "A.TXT");
    ASSERT_EQ(gPrinted.size(), 1u);
    // The debug line is the composed text, a blank, the formatted text again and a newline. The
    // hook below gets the two texts joined with neither blank nor newline.
    EXPECT_EQ(gPrinted[0], "File not found file A.TXT [4105] file A.TXT\n");

    TQSetErrProc(CaptureHook);
    TQReport(0, 0, 0, "plain %d", 7);
    ASSERT_EQ(gHooked.size(), 1u);
    EXPECT_EQ(gHooked[0], "plain 7plain 7");
    EXPECT_EQ(gPrinted.size(), 1u);

    // Over-long formatted text is cut, never overrun.
    std::string huge(1000, 'q');
    TQReport(6001, 4105, 0, "%s", huge.c_str());
    ASSERT_EQ(gHooked.size(), 2u);
    EXPECT_EQ(gHooked[1].size(), 499u);
}

TEST_F(ErrorsTest, ErrorDialogShowsTheComposedText) {
    // The box gets the form with empty lines, the debug output the same message on one line after
    // "Msg: ".
    TQErrorDialog(0, 4105, 0, "opening %s", "X.DOC");
    ASSERT_EQ(QvRecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(QvRecordedMessageBoxes()[0].text, "File not found\n\nopening X.DOC\n\n[4105]");
    EXPECT_EQ(QvRecordedMessageBoxes()[0].caption, "");
    ASSERT_FALSE(gPrinted.empty());
    EXPECT_EQ(gPrinted.back(), "Msg: File not found opening X.DOC [4105]\n");
}

TEST(ErrorsHooks, ApplicationHooksDoNothing) {
    EXPECT_EQ(TQCommand(70, 12, nullptr), 0);
    EXPECT_EQ(TQCommand(1, 0, nullptr), 0);
    TQUpdateMenus();
    TQAppIdle();
    EXPECT_EQ(pReport, nullptr);
}

}  // namespace
