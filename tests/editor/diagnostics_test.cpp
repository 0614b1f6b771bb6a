// The dumps of the pane's data on the debug console and the Ctrl+Q keys that
// choose them: each dump's count line, control characters made visible, each
// element's own values, null elements named, and a key after Ctrl+Q that
// chooses nothing typed as usual.
#include <gtest/gtest.h>

#include <string>

#include "document/docimage.h"
#include "foundation/debug_out.h"
#include "tests/editor/edit_fixture.h"

namespace edtest {
namespace {

// The tests check the text that the pane's dumps send to the debug console. The fixture installs a
// sink that appends that text to this string, and Printed clears it, runs an action and returns
// what was added. The action either calls a dump directly or sends Ctrl+Q and a letter to the
// pane. The string is a global because the sink is a lambda without captures and cannot reach the
// fixture.
std::string gPrinted;

class DiagnosticsTest : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        gPrinted.clear();
        // Setting a sink returns the one it replaces, which is kept so that TearDown can put it
        // back.
        previous = TQSetDebugSink([](const char* text) { gPrinted += text; });
    }
    void TearDown() override {
        // The old sink is restored before the base class takes the pane down, so output from that
        // step does not land in the string.
        TQSetDebugSink(previous);
        EditTest::TearDown();
    }
    // What the action printed.
    template <class F>
    std::string Printed(F action) {
        gPrinted.clear();
        action();
        return gPrinted;
    }
    static bool Has(const std::string& out, const std::string& part) { return out.find(part) != std::string::npos; }

    // "see LINK" with a link object, a picture, and a tab and a form feed.
    void BuildMixed() {
        // Each object gets values of its own, such as a title, a size of 40 by 30 or a name, so
        // that a dump showing the wrong object's data would fail. The control characters stand in
        // runs of their own or at a run's end.
        auto* link = new CBodyLink;
        link->SetTargetURL("http://example.org/", 19);
        link->SetLinkTitle("Example", 7);
        auto* picture = new CBodyPicture;
        picture->SetHeight(30);
        picture->SetWidth(40);
        picture->dataType = dtPNG;
        picture->SetComment("a photo", 7);
        auto* label = new CBodyLabel;
        label->SetName("top", 3);
        Build({{"see\t", nullptr},
               {"LINK", new CMarkerStyle(&pane->GetDefaultStyle()), link},
               {" ", nullptr},
               {"P", new CPictureStyle(&pane->GetDefaultStyle()), picture},
               {"\x0c", nullptr},
               {"L", new CMarkerStyle(&pane->GetDefaultStyle()), label},
               {"\r", nullptr}});
    }
    TQDebugSink previous = nullptr;
};

TEST_F(DiagnosticsTest, TheTextIsPrintedInBlocksOfFortyWithControlCharactersShown) {
    // The count is 38 letters, 2 control characters and 4 more, 44 in all. The final "c" is a
    // separate literal because a hex escape takes in every hex digit after it, so "\x01c" would be
    // one character. Blocks are measured in bytes of text, not in the longer printed form.
    MakeEditPane(std::string(38, 'a') + "\r\t" + "b\x0c\x01" + "c");
    const std::string out = Printed([&] { pane->DumpTheText(); });
    EXPECT_TRUE(Has(out, ">>There are 44 bytes of text.\n")) << out;
    // The first block holds 38 letters, the CR and the tab; the second the rest.
    EXPECT_TRUE(Has(out, std::string(38, 'a') + "<CR><TAB>\"\n")) << out;
    EXPECT_TRUE(Has(out, "\"b<FF><1>c\"\n")) << out;
}

TEST_F(DiagnosticsTest, EachDumpCountsItsElementsAndShowsTheirOwnValues) {
    MakeEditPane();
    BuildMixed();
    // The layout is brought up to date first, as the line count and the line dump depend on it.
    pane->ReCalc();
    const CStyleManager& m = pane->GetStyleManager();
    struct Case {
        const char* name;
        void (CDocEditPane::*dump)();
        std::string header;
        std::vector<std::string> parts;
    };
    // The expected counts come from the style manager and the pane, not from fixed numbers, so
    // entries the pane makes on its own do not break the test.
    const Case cases[] = {
        {"runs", &CDocEditPane::DumpRuns, "There are " + std::to_string(m.RunCount()) + " runs\n",
         {"\"see<TAB>\"", "\"LINK\"", "\"<FF>\""}},
        {"styles", &CDocEditPane::DumpStyles, "There are " + std::to_string(m.Styles().count) + " styles:\n",
         {"CTextStyle", "CMarkerStyle", "CPictureStyle", "size 10"}},
        {"fonts", &CDocEditPane::DumpFonts, "There are " + std::to_string(m.Fonts().count) + " fonts:\n", {}},
        {"objects", &CDocEditPane::DumpObjects, "There are " + std::to_string(m.Objects().count) + " objects:\n",
         {"CBodyLink", "destination \"http://example.org/\"", "title \"Example\"", "CBodyPicture", "type dtPNG",
          "size 40x30", "comment \"a photo\"", "CBodyLabel", "name \"top\""}},
        {"lines", &CDocEditPane::DumpLines,
         "There are " + std::to_string(pane->Lines().size()) +
             " lines.  Flags: 1->CR,2->FF,4->Pic,8->HR,10->ParaBrk,20->SPg\n",
         {"offset 0 "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = Printed([&] { (pane->*c.dump)(); });
        // Searching backwards from position 0 can match only at the very start, so this requires
        // the count line to come first in the output.
        EXPECT_EQ(out.rfind(c.header, 0), 0u) << out;
        for (const std::string& part : c.parts) EXPECT_TRUE(Has(out, part)) << part << "\n" << out;
    }
    // The header check would also pass with matching counts of 0. This bound makes sure that the
    // link, the picture and the label were really counted.
    EXPECT_GE(m.Objects().count, 3);
}

TEST_F(DiagnosticsTest, ImagesShowTheirNameAndViewStateAndNullElementsAreNamed) {
    MakeEditPane();
    // A null handle makes an image without data, known by its name and CRC. The CRC 0xBEEF must be
    // printed in lower case and padded to eight digits.
    TQHandle none = 0;
    CDocImage* image = pane->AddNewDocImage(&none, dtPNG, "photo", 5, 0xBEEF, 0, -1, -1, -1, 0);
    ASSERT_NE(image, nullptr);
    image->SetViewState(kViewDownloading);
    const std::string out = Printed([&] { pane->DumpImages(); });
    EXPECT_EQ(out.rfind("There are 1 images:\n", 0), 0u) << out;
    EXPECT_TRUE(Has(out, "name \"photo\"")) << out;
    EXPECT_TRUE(Has(out, "crc 0000beef")) << out;
    EXPECT_TRUE(Has(out, "Downloading\n")) << out;
    // The whole output is compared, so this also fixes the order of the four lines and rules out
    // anything extra.
    EXPECT_EQ(Printed([&] {
                  pane->DumpAStyle(nullptr);
                  pane->DumpAFont(nullptr);
                  pane->DumpAnObject(nullptr);
                  pane->DumpAnImage(nullptr);
              }),
              "  >>Null Style!\n  >>Null Font!\n  >>Null Object!\n  >>Null Image!\n");
}

TEST_F(DiagnosticsTest, CtrlQChoosesADumpAndAnyOtherLetterIsTyped) {
    MakeEditPane("abc");
    pane->SetSelect(3, 3, 0, 0, 0);
    const char kCtrlQ = 17;
    std::string out = Printed([&] {
        // After the prefix, "x" chooses the text dump and "r" the run dump. Both are used up by
        // that choice, so the text stays at "abc".
        pane->DoKeyDown(kCtrlQ, 0);
        pane->DoKeyDown('x', 0);
    });
    EXPECT_TRUE(Has(out, ">>There are 3 bytes of text.\n")) << out;
    EXPECT_EQ(Text(), "abc") << "the chosen dump types nothing";
    out = Printed([&] {
        pane->DoKeyDown(kCtrlQ, 0);
        pane->DoKeyDown('r', 0);
    });
    EXPECT_TRUE(Has(out, "There are 1 runs\n")) << out;
    pane->DoKeyDown(kCtrlQ, 0);
    // No dump belongs to "z", so it is typed at the caret after "abc". The "x" that follows has no
    // prefix before it and is typed as well, though it chose a dump earlier.
    pane->DoKeyDown('z', 0);
    EXPECT_EQ(Text(), "abcz");
    pane->DoKeyDown('x', 0);
    EXPECT_EQ(Text(), "abczx") << "the prefix is disarmed after one character";
}

}  // namespace
}  // namespace edtest
