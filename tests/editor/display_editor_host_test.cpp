// The editor window on a real X display (Xvfb, the pinned fonts), driven as a
// person drives it with xdotool: typing, selecting a word, the Bold button, a
// drag of the ruler's left-indent icon, Undo, the saved RTF read by pandoc; and
// a double click on a picture that cannot be shown hands nothing to the
// desktop's handler (a fake xdg-open first on PATH).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "document/docimage.h"
#include "document/textmeasure.h"
#include "foundation/handles.h"
#include "framework/exchange/parceltypes.h"
#include "editor/controlbar.h"
#include "editor/doceditor.h"
#include "editor/doceditpane.h"
#include "editor/findreplace.h"
#include "editor/ruler.h"
#include "framework/windows/toolbar.h"
#include "framework/windows/toolbarform.h"
#include "platform/display_sdl.h"
#include "tests/editor/display_editor_fixture.h"
#include "tests/editor/editor_fixture.h"
#include "tests/harness/editor_stage.h"
#include "tests/harness/toolbar_app.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

std::string ReadAll(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class DisplayEditorHost : public edtest::DisplayEditorTest {
protected:
    void TearDown() override {
        DisplayEditorTest::TearDown();
        if (!oldPath.empty()) setenv("PATH", oldPath.c_str(), 1);
    }
    // Puts a fake xdg-open first on PATH that appends its arguments to a log.
    std::string FakeOpener() {
        const std::string bin = qvtest::Home() + "/fakebin";
        mkdir(bin.c_str(), 0700);
        const std::string log = qvtest::Home() + "/opened.log";
        std::remove(log.c_str());
        std::ofstream(bin + "/xdg-open") << "#!/bin/sh\necho \"$@\" >> '" << log << "'\n";
        chmod((bin + "/xdg-open").c_str(), 0700);
        oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
        setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
        return log;
    }

    std::string oldPath;
};

TEST_F(DisplayEditorHost, TypingBoldAndARulerDragShowAndUndoAndSaveAsRTF) {
    if (IsSkipped()) return;
    Open("", false);
    CDocEditPane* pane = stage->pane;
    CDocEditor* editor = stage->editor;
    CRuler* ruler = editor->GetRuler();
    ASSERT_NE(ruler, nullptr);
    ToolBarForm* bar = editor->GetToolBar() ? editor->GetToolBar()->GetView() : nullptr;
    ASSERT_NE(bar, nullptr);
    // The edit bar is 49 pixels high and the ruler 15 under it.
    RECT host{}, rulerRect{}, paneRect{};
    editor->GetExteriorRect(&host);
    ruler->GetExteriorRect(&rulerRect);
    pane->GetExteriorRect(&paneRect);
    EXPECT_EQ(rulerRect.top - host.top, 49);
    EXPECT_EQ(rulerRect.bottom - rulerRect.top, 15);
    EXPECT_EQ(paneRect.top - host.top, 64);

    Shell("xdotool mousemove " + At(pane, 40, 20) + " click 1");
    Run(800);
    ASSERT_TRUE(pane->IAmFocus());
    // Without a window manager nothing gives the window the keyboard: the
    // window under the pointer takes it, as a person's click would.
    Shell("W=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p'); xdotool windowfocus --sync $W; "
          "xdotool type --delay 120 'Hello world'");
    ASSERT_TRUE(RunUntil([&] { return Text() == "Hello world"; }, 8000)) << Text();
    Shell("xdotool key ctrl+shift+Left");
    ASSERT_TRUE(RunUntil([&] {
        long a = 0, b = 0;
        pane->GetSelection(&a, &b);
        return a == 6 && b == 11;
    }, 5000));
    CBox* bold = qvharness::BarButton(bar, 31);
    ASSERT_NE(bold, nullptr);
    const RECT& b = bold->GetBounds();
    Shell("xdotool mousemove " + At(bar, (b.left + b.right) / 2, (b.top + b.bottom) / 2) + " click 1");
    ASSERT_TRUE(RunUntil([&] { return (pane->NearestTextStyle(8, 1)->face & 1) != 0; }, 5000)) << "not bold";
    EXPECT_EQ(pane->NearestTextStyle(2, 1)->face & 1, 0);

    // Drag the left-indent icon one inch.
    tRulerIconPositions before;
    ruler->GetIconPositions(&before);
    const int inch = 72 * pane->GetScale() / 100;
    tSelectInfo start;
    pane->OffsetToInfo(0, 0, &start);
    const int32_t textLeft = start.pointH;
    const std::string from = At(ruler, before.leftIndent + 3, 11), to = At(ruler, before.leftIndent + 3 + inch, 11);
    Shell("xdotool mousemove " + from + " mousedown 1 sleep 0.2 mousemove " + At(ruler, before.leftIndent + 3 + inch / 2, 11) +
          " sleep 0.2 mousemove " + to + " sleep 0.2 mouseup 1");
    ASSERT_TRUE(RunUntil([&] { return pane->NearestTextStyle(1, 1)->leftIndent == 72; }, 8000))
        << pane->NearestTextStyle(1, 1)->leftIndent;
    Run(300);
    tRulerIconPositions after;
    ruler->GetIconPositions(&after);
    EXPECT_EQ(after.leftIndent - before.leftIndent, inch);
    tSelectInfo moved;
    pane->OffsetToInfo(0, 0, &moved);
    EXPECT_EQ(moved.pointH - textLeft, inch) << "the paragraph moved by 72 x scale / 100 pixels";

    // The screen shows the icons where they were computed and the text moved.
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    ASSERT_TRUE(qvtest::GrabScreen(screen, sw, sh));
    auto shown = [&](CView* v, int x, int y) {
        TQPoint p{x, y};
        v->LocalToGlobal(&p);
        return screen[size_t(p.y) * size_t(sw) + size_t(p.x)];
    };
    // The left-indent icon shows in black at its new place.
    int black = 0;
    for (int x = after.leftIndent; x <= after.leftIndent + 9; ++x)
        for (int y = 8; y < 15; ++y) black += shown(ruler, x, y) == 0x000000u;
    EXPECT_GT(black, 8) << "the left-indent icon at its computed place";
    int inked = 0;
    for (int x = 0; x < inch; ++x)
        for (int y = 0; y < 14; ++y) inked += shown(pane, moved.pointH - inch + x, moved.pointV + y) != 0xFFFFFFu;
    EXPECT_EQ(inked, 0) << "nothing is left where the paragraph started";
    std::system(("import -window root '" + qvtest::Home() + "/editor-host.png' 2>/dev/null").c_str());

    // Undo puts the indent back in one step.
    pane->DoCommand(16);
    Run(200);
    EXPECT_EQ(pane->NearestTextStyle(1, 1)->leftIndent, 0);
    EXPECT_EQ(pane->NearestTextStyle(8, 1)->face & 1, 1) << "the bold stays";

    const std::string rtf = qvtest::Home() + "/saved.rtf";
    ASSERT_TRUE(stage->SaveRTF(rtf));
    if (!qvtest::HaveTool("pandoc")) GTEST_SKIP() << "pandoc is needed (tools/bootstrap installs it)";
    const std::string native = edtest::CommandOutput("pandoc -f rtf -t native '" + rtf + "'");
    EXPECT_NE(native.find("Strong [ Str \"world\" ]"), std::string::npos) << native;
}

TEST_F(DisplayEditorHost, LinkClicksInAReadOnlyWindowOpenOnlyAllowedAddresses) {
    if (IsSkipped()) return;
    const std::string log = FakeOpener();
    const std::string doc = qvtest::Home() + "/links.rtf";
    std::ofstream(doc) << "{\\rtf1\\ansi "
                          "{\\field{\\*\\fldinst HYPERLINK \"https://example.org/page\"}{\\fldrslt web}}\\par "
                          "{\\field{\\*\\fldinst HYPERLINK \"file:///etc/passwd\"}{\\fldrslt file}}\\par "
                          "{\\field{\\*\\fldinst HYPERLINK \"javascript:alert(1)\"}{\\fldrslt script}}\\par "
                          "ftp.example.org\\par }";
    Open(doc, true);
    CDocEditPane* pane = stage->pane;
    pane->StylizeURLs(0, int32_t(pane->HowMuchData()));
    Run(200);
    ASSERT_EQ(pane->IsEditable(), 0);
    const std::string text = Text();
    for (const char* word : {"web", "file", "script", "ftp.example.org"}) {
        const size_t at = text.find(word);
        ASSERT_NE(at, std::string::npos) << word << " in " << text;
        tSelectInfo info;
        pane->OffsetToInfo(int32_t(at) + 1, 0, &info);
        const tLineRec& line = pane->Lines()[size_t(info.line)];
        tLongPoint doc{(line.top + line.bottom) / 2, info.pointH + 2};
        TQPoint p{};
        pane->DocPtToPanePt(&doc, &p);
        Shell("xdotool mousemove " + At(pane, p.x, p.y) + " click 1");
        Run(700);
    }
    Run(800);
    const std::string opened = ReadAll(log);
    EXPECT_NE(opened.find("https://example.org/page"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("file:"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("javascript:"), std::string::npos) << opened;
    EXPECT_EQ(opened.find("ftp"), std::string::npos) << opened;
}

TEST_F(DisplayEditorHost, ADoubleClickOnAPictureThatCannotBeShownStartsNothing) {
    if (IsSkipped()) return;
    const std::string log = FakeOpener();
    Open("", true);
    CDocEditPane* pane = stage->pane;
    // A PNG picture whose data is not a picture, put in while editing.
    stage->editor->SetEditable(1, 0);
    const char junk[] = "0123456789abcdef";
    TQHandle data = TQNewHandle(sizeof junk);
    uint8_t state = 0;
    std::memcpy(TQLock(data, &state), junk, sizeof junk);
    TQUnLock(data, state);
    ASSERT_EQ(pane->InsertImage(&data, dtPNG, 0, 1), 1);
    stage->editor->SetEditable(0, 0);
    CBodyObject* picture = pane->ObjectFromOffset(0, nullptr, nullptr);
    ASSERT_NE(picture, nullptr);
    ASSERT_EQ(picture->ClassID(), kClassBodyPicture);
    ASSERT_EQ(static_cast<CBodyPicture*>(picture)->GetImage()->GetViewState(), kViewUnviewable);
    Run(300);
    tSelectInfo info;
    pane->OffsetToInfo(0, 0, &info);
    const tLineRec& line = pane->Lines()[size_t(info.line)];
    tLongPoint at{(line.top + line.bottom) / 2, info.pointH + 4};
    TQPoint p{};
    pane->DocPtToPanePt(&at, &p);
    Shell("xdotool mousemove " + At(pane, p.x, p.y) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(RunUntil([&] { return pane->ClickCount() == 1; }, 5000)) << "no double click reached the pane";
    Run(1000);
    long a = -1, b = -1;
    pane->GetSelection(&a, &b);
    EXPECT_EQ(a, 0);
    EXPECT_EQ(b, 1) << "the picture was clicked";
    EXPECT_EQ(ReadAll(log), "") << "nothing was handed to the desktop";
}


// Replace All in the shown window: the text typed into the Replace dialog
// and its Replace All button clicked, every match replaced, the count in the
// window's status line, and one Undo puts the text back.
TEST_F(DisplayEditorHost, ReplaceAllReportsTheCountInTheStatusLineAndOneUndoRestores) {
    if (IsSkipped()) return;
    const std::string doc = qvtest::Home() + "/pets.txt";
    std::ofstream(doc) << "cat and cat and cat";
    Open(doc, false);
    CDocEditPane* pane = stage->pane;
    ASSERT_EQ(Text(), "cat and cat and cat");
    Shell("xdotool mousemove " + At(pane, 40, 20) + " click 1");
    ASSERT_TRUE(RunUntil([&] { return pane->IAmFocus() != 0; }, 5000));
    ASSERT_EQ(pane->DoCommand(522), 1);  // Edit > Replace...
    Run(400);
    CFindForm* dialog = CDocEditPane::pFindForm;
    ASSERT_NE(dialog, nullptr);
    ASSERT_EQ(dialog->GetFormID(), kReplaceFormID);
    CForm* form = dialog->GetForm();
    ASSERT_NE(form, nullptr);
    CBox* all = form->GetBoxPtr(1013);
    ASSERT_NE(all, nullptr);
    // The two texts typed into their fields, then the button.
    const RECT& b = all->GetBounds();
    Shell("xdotool mousemove " + At(form, 150, 20) + " click 1 sleep 0.3; "
          "W=$(xdotool getmouselocation --shell | sed -n 's/^WINDOW=//p'); xdotool windowfocus --sync $W; "
          "xdotool type --delay 100 cat; xdotool mousemove " + At(form, 150, 48) + " click 1 sleep 0.3; "
          "xdotool type --delay 100 dog; sleep 0.3; xdotool mousemove " +
          At(form, (b.left + b.right) / 2, (b.top + b.bottom) / 2) + " click 1");
    ASSERT_TRUE(RunUntil([&] { return Text() == "dog and dog and dog"; }, 15000)) << Text();
    EXPECT_EQ(stage->StatusText(), "Replaced 3 occurrence(s)");
    std::system(("import -window root '" + qvtest::Home() + "/replaced.png' 2>/dev/null").c_str());

    pane->CloseFindReplaceForm();
    Run(300);
    pane->DoCommand(16);  // Edit > Undo
    ASSERT_TRUE(RunUntil([&] { return Text() == "cat and cat and cat"; }, 8000)) << Text();
}
}  // namespace
