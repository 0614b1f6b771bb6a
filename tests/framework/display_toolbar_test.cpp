// A window with its toolbar and status bar on a real X display (Xvfb under
// tools/test): what the screen shows, the tooltip of a button the mouse rests
// on, and the context menu of a right click, worked through xdotool.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <fstream>
#include <vector>

#include "framework/windows/mdiframe.h"
#include "framework/windows/splash.h"
#include "framework/windows/statusbar.h"
#include "framework/windows/tbcustom.h"
#include "platform/eventloop.h"
#include "framework/windows/toolbarform.h"
#include "framework/windows/tooltip.h"
#include "platform/display_sdl.h"
#include "platform/locations.h"
#include "platform/window_display.h"
#include "platform/wingdi.h"
#include "tests/framework/display_form_pixels.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/toolbar_app.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

using namespace qvharness;

// Opens an application with toolbars and status bars on the X display and checks it from outside,
// by grabbing the screen and by sending mouse and key events with xdotool. SetUp opens the
// session, the stage and the display driver in that order, and TearDown takes the stage and the
// driver down in reverse. While a test waits it must keep running messages and pumping the stage,
// or the window neither draws nor answers; the shell commands therefore run in the background.
// Positions are turned from local to screen coordinates before pixels are read or the mouse is
// moved.
uint32_t ToolbarRgb(COLORREF c) { return (uint32_t{GetRValue(c)} << 16) | (uint32_t{GetGValue(c)} << 8) | GetBValue(c); }

class DisplayToolbar : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = session_.Open({"import", "xdotool"});
        if (!why.empty()) GTEST_SKIP() << why;
        // Saved window states are dropped before the stage opens, so that a layout kept from an
        // earlier run cannot move or hide the bars.
        ASSERT_TRUE(qvharness::ForgetSavedWindowStates());
        ToolbarOptions o;
        o.show = true;
        o.frameBars = true;
        stage = std::make_unique<ToolbarStage>();
        std::string error;
        ASSERT_TRUE(stage->Open(o, &error)) << error;
        ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start";
        started = true;
        Run(300);
    }
    // This runs after a skipped or failed SetUp too, so the stage may be null and the driver not
    // started.
    void TearDown() override {
        if (stage) stage.reset();
        if (started) QvDisplayStop();
    }
    // Running messages alone is not enough: the stage's own pump has to follow for the application
    // to do its part.
    void Run(int ms) {
        qvtest::RunMessages(ms);
        stage->Pump();
    }
    template <typename F>
    bool RunUntil(F done, int ms) {
        // The stage is pumped before each check of the condition, so the application's work goes
        // on during the wait. The result is false when the time runs out.
        return qvtest::RunMessagesUntil([&] {
            stage->Pump();
            return done();
        }, ms);
    }
    // The screen point of a point of the toolbar form.
    TQPoint OnBar(int x, int y) {
        TQPoint p{x, y};
        stage->doc->GetToolbar()->GetView()->LocalToGlobal(&p);
        return p;
    }
    // The whole line runs in a background subshell, so system() returns at once and the test can
    // handle the events that the line sends. Its exit status is lost: a command that fails shows
    // up as a wait that runs out.
    static void Shell(const std::string& line) { std::system(("(" + line + ") >/dev/null 2>&1 &").c_str()); }

    qvtest::DisplaySession session_;
    std::unique_ptr<ToolbarStage> stage;
    bool started = false;
};

TEST_F(DisplayToolbar, TheFrameAndTheWindowShowTheirToolbarsAndStatusBars) {
    if (IsSkipped()) return;
    ASSERT_TRUE(stage->doc->GetToolbar());
    ASSERT_TRUE(stage->doc->GetStatusBar());
    // The text carries its length, 5, in its first byte. A hex escape takes in all hex digits that
    // follow it, which works here because R is not one; a text starting with A to F would need the
    // literal split.
    const unsigned char text[] = "\x05Ready";
    stage->doc->SetStatusContext(text);
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    Run(300);
    ASSERT_TRUE(qvtest::GrabScreen(screen, sw, sh));
    // Pixels are stored row by row, so on a screen 1000 wide the point (50, 2) is at index 2050.
    // There is no bounds check: the windows must lie wholly on the screen.
    auto at = [&](TQPoint p) { return screen[static_cast<size_t>(p.y) * sw + p.x]; };
    // The bar's face right of its buttons, its highlight line on top and the
    // edge line along its bottom.
    ToolBarForm* form = stage->doc->GetToolbar()->GetView();
    RECT bar;
    GetClientRect(form->GetWindHnd(), &bar);
    EXPECT_EQ(at(OnBar(200, 10)), ToolbarRgb(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(at(OnBar(200, 0)), ToolbarRgb(GetSysColor(COLOR_BTNHIGHLIGHT)));
    EXPECT_NE(at(OnBar(200, bar.bottom - 1)), ToolbarRgb(GetSysColor(COLOR_BTNFACE)));
    // The pane below the bar is white; the status bar's face is below the pane.
    TQPoint paneAt{50, 50};
    stage->doc->pane->LocalToGlobal(&paneAt);
    EXPECT_EQ(at(paneAt), 0xFFFFFFu);
    StatusBarForm* sb = stage->doc->GetStatusBar()->GetForm();
    RECT sr;
    GetWindowRect(sb->GetWindHnd(), &sr);
    EXPECT_EQ(at(TQPoint{sr.right - 5, sr.bottom - 2}), ToolbarRgb(GetSysColor(COLOR_BTNFACE)));
    // The status text is drawn: some pixels of its box are dark.
    int dark = 0;
    // The low byte, blue, stands for the brightness: black text counts as dark, a light grey face
    // does not. The search covers the box's first 57 columns after a margin of 3.
    for (int y = sr.top + 3; y < sr.bottom - 3; ++y)
        for (int x = sr.left + 3; x < sr.left + 60; ++x)
            if ((at(TQPoint{x, y}) & 0xFF) < 0x40) ++dark;
    EXPECT_GT(dark, 10);
    // The frame's own toolbar and status bar, with the desktop between them.
    CMdiFrame* frame = stage->app->GetMainFrame();
    ASSERT_TRUE(frame->GetToolbar());
    ASSERT_TRUE(frame->GetStatusBar());
    EXPECT_FALSE(frame->GetStatusLine());
    RECT ft, fs, desk;
    GetWindowRect(frame->GetToolbar()->GetView()->GetWindHnd(), &ft);
    GetWindowRect(frame->GetStatusBar()->GetForm()->GetWindHnd(), &fs);
    GetWindowRect(hWndMDIClient, &desk);
    // The desktop must fill the space between the bars exactly: its top edge is the toolbar's
    // bottom edge and its bottom edge the status bar's top, with no gap or overlap.
    EXPECT_EQ(desk.top, ft.bottom);
    EXPECT_EQ(desk.bottom, fs.top);
    EXPECT_EQ(at(TQPoint{ft.right - 20, ft.top + 10}), ToolbarRgb(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(at(TQPoint{fs.right - 20, fs.bottom - 3}), ToolbarRgb(GetSysColor(COLOR_BTNFACE)));
    EXPECT_EQ(at(TQPoint{desk.right - 20, desk.bottom - 20}), ToolbarRgb(GetSysColor(COLOR_APPWORKSPACE)));
    std::system(("import -window root '" + qvtest::Home() + "/toolbar.png' 2>/dev/null").c_str());
}

TEST_F(DisplayToolbar, TheCustomiseDialogOpenedByCommand670IsShownAsItDrewItself) {
    if (IsSkipped()) return;
    // A splash window still up could lie over the dialog and spoil the comparison with the screen.
    if (gpSplash) gpSplash->Dispose();
    stage->MenuCommand(kCmdCustomizeToolbars);
    TBCustomizeDlg* dialog = TBCustomizeDlg::gTBDlg;
    ASSERT_TRUE(dialog);
    Run(300);
    TBCustomizeForm* form = dialog->GetCustomizeForm();
    ASSERT_TRUE(form);
    fwtest::FormPixels pixels(form, dialog->GetWindHnd());
    // The instructions, the category choice, the groups and the Close button.
    for (int16_t id : {1013, 1000, 1002, 1005, 1006}) EXPECT_TRUE(pixels.Inked(id)) << id;
    // Having ink in the window's own drawing does not prove that it is visible, so three of the
    // fields are also compared with the screen.
    EXPECT_TRUE(pixels.ScreenMatches({1013, 1000, 1006}));
    std::system(("import -window root '" + qvtest::Home() + "/customize.png' 2>/dev/null").c_str());
}

TEST_F(DisplayToolbar, RestingOnAButtonShowsItsTooltipAfterTheDelay) {
    if (IsSkipped()) return;
    TBFormBox* root = stage->doc->GetToolbar()->GetView()->GetRoot();
    const RECT& b = root->GetNthChild(0)->GetBounds();
    // The middle of the bar's first button, so that the pointer rests well inside it.
    TQPoint p = OnBar((b.left + b.right) / 2, (b.top + b.bottom) / 2);
    ASSERT_FALSE(TQToolTipIsUp());
    // The clock starts before xdotool is launched. Its start-up time is added to the measured
    // wait, which can only lengthen it, so the lower bound below still holds.
    const auto start = std::chrono::steady_clock::now();
    Shell("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y));
    ASSERT_TRUE(RunUntil([] { return TQToolTipIsUp() != 0; }, 5000)) << "no tooltip";
    const auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // 42 x 16 is 672 milliseconds.
    EXPECT_GE(waited, 42 * 16) << "the tip came before the delay";
    // Searching backwards from position 0 can match at the very start alone, so the tip has to
    // begin with Cut but may go on after it.
    EXPECT_EQ(std::string(gpToolTipWind->GetShownText()).rfind("Cut", 0), 0u);
    RECT tr;
    GetWindowRect(gpToolTipWind->GetWindHnd(), &tr);
    // The tip hangs off the pointer: with the mouse at (100, 50) its top left corner is at (105,
    // 70).
    EXPECT_EQ(tr.left, p.x + 5);
    EXPECT_EQ(tr.top, p.y + 20);
    Run(200);
    std::vector<uint32_t> screen;
    int sw = 0, sh = 0;
    ASSERT_TRUE(qvtest::GrabScreen(screen, sw, sh));
    // The pixel is 2 to the right and 1 below the tip's corner, chosen to miss both the edge and
    // the text.
    EXPECT_EQ(screen[static_cast<size_t>(tr.top + 1) * sw + tr.left + 2], ToolbarRgb(GetSysColor(COLOR_INFOBK)));
    std::system(("import -window root '" + qvtest::Home() + "/tooltip.png' 2>/dev/null").c_str());
}

TEST_F(DisplayToolbar, ARightClickOpensTheContextMenuAndItsChoiceRuns) {
    if (IsSkipped()) return;
    TQPoint p{60, 60};
    stage->doc->pane->LocalToGlobal(&p);
    // The log is emptied so that an earlier entry cannot satisfy the wait below.
    Log().clear();
    const std::string shot = qvtest::Home() + "/contextmenu.png";
    std::remove(shot.c_str());
    // The right click opens the menu and the second's pause lets it be drawn before the shot is
    // taken. Down then moves to the first item and Return chooses it. The shot must come before
    // the keys, as choosing closes the menu.
    Shell("xdotool mousemove " + std::to_string(p.x) + " " + std::to_string(p.y) +
          " click 3; sleep 1; import -window root '" + shot + "'; xdotool key Down key Return");
    auto chose = [] {
        return std::find(Log().begin(), Log().end(), "doc DoCommand 20") != Log().end();
    };
    // The limit has to cover the one-second pause as well as the start of each tool.
    ASSERT_TRUE(RunUntil(chose, 8000)) << "the first item of the context menu did not run";
    // The shot was taken before the keys were sent, so once the command is in the log the file
    // should already be there.
    std::ifstream png(shot, std::ios::binary);
    EXPECT_TRUE(png.good()) << "no screenshot of the open menu";
}

}  // namespace
