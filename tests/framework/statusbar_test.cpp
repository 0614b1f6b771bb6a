// The status bar: the text box and gauge widths for the bar's width, the
// status and help texts, and the fill bar's records.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "framework/windows/statusbar.h"
#include "platform/locations.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "platform/wingdi.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/toolbar_app.h"

namespace {

using namespace qvharness;

class StatusBars : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qvharness::ForgetSavedWindowStates());
        stage = std::make_unique<ToolbarStage>();
        std::string error;
        ASSERT_TRUE(stage->Open({}, &error)) << error;
        bar = stage->doc->GetStatusBar();
        ASSERT_TRUE(bar);
        form = bar->GetForm();
    }
    void TearDown() override { stage.reset(); }

    void ShowFillBar() {
        tSBFillRecord show{2, 0, 0};
        bar->UpdateWidget(kSBFillBar, &show);
    }

    std::unique_ptr<ToolbarStage> stage;
    CStatusBar* bar = nullptr;
    StatusBarForm* form = nullptr;
};

TEST_F(StatusBars, TheTextBoxTakesSixtyFivePercentOrLeavesTheGaugeItsWidth) {
    ShowFillBar();
    struct Case {
        int width, textRight, gaugeLeft;
    } cases[] = {
        {400, 300, 301},  // 65 % is 260; 140 is left, more than the gauge's 100
        {200, 130, 131},  // 65 % is 130; 70 is left
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        form->SetSizes(c.width);
        EXPECT_EQ(form->GetTextBox()->GetBounds().left, 0);
        EXPECT_EQ(form->GetTextBox()->GetBounds().right, c.textRight);
        EXPECT_EQ(form->GetGauge()->GetBounds().left, c.gaugeLeft);
        EXPECT_EQ(form->GetGauge()->GetBounds().right, c.width);
    }
    // Hidden again, the text box takes the whole width.
    tSBFillRecord hide{1, 0, 0};
    bar->UpdateWidget(kSBFillBar, &hide);
    form->SetSizes(400);
    EXPECT_EQ(form->GetTextBox()->GetBounds().right, 400);
    EXPECT_TRUE(form->GetGauge()->GetAttrs() & 0x100);
}

TEST_F(StatusBars, TheWindowWidthLaysTheBarOut) {
    // The stage's window is 400 pixels wide inside.
    ShowFillBar();
    EXPECT_EQ(form->GetTextBox()->GetBounds().right, 300);
    EXPECT_EQ(form->GetGauge()->GetBounds().left, 301);
}

TEST_F(StatusBars, HelpTextReplacesTheStatusTextUntilTheNextStatusUpdate) {
    const unsigned char status[] = "\x05Ready";
    const unsigned char help[] = "\x04Help";
    const unsigned char empty[] = "\x00";
    bar->UpdateWidget(kSBStatusText, const_cast<unsigned char*>(status));
    EXPECT_EQ(form->GetShownText(), "Ready");
    bar->DrawStatusHelp(help);
    EXPECT_EQ(form->GetShownText(), "Help");
    bar->DrawStatusHelp(empty);
    EXPECT_EQ(form->GetShownText(), "");
    bar->UpdateWidget(kSBStatusText, nullptr);  // the stored text again
    EXPECT_EQ(form->GetShownText(), "Ready");
    // The window's help text for a command goes to the same box.
    stage->doc->SetHelpText(help, nullptr);
    EXPECT_EQ(form->GetShownText(), "Help");
}

TEST_F(StatusBars, FillRecordsSetValueAndMaximumAndZerosStepTheBlock) {
    bar->SetFillBar(30, 60);
    EXPECT_EQ(form->GetGaugeValue(), 30);
    EXPECT_EQ(form->GetGaugeMax(), 60);
    EXPECT_EQ(stage->doc->SetStatusGauge(40), 1);  // maximum -1: value only
    EXPECT_EQ(form->GetGaugeValue(), 40);
    EXPECT_EQ(form->GetGaugeMax(), 60);
    for (int step = 1; step <= 3; ++step) {
        bar->SetFillBar(0, 0);
        EXPECT_EQ(form->GetGaugeValue(), 40 + step);
    }
    bar->UpdateWidget(kSBFillBar, nullptr);
    EXPECT_EQ(form->GetGaugeValue(), 0);
}

// Without a total (value and maximum 0, as a search whose size is not known
// steps it) the gauge shows a block that moves 16 pixels a step; at value 0
// nothing is drawn in it.
TEST_F(StatusBars, WithoutATotalTheGaugeDrawsABlockThatStepsAlong) {
    // A window on the screen, so that it paints.
    stage.reset();
    stage = std::make_unique<ToolbarStage>();
    ToolbarOptions shown;
    shown.show = true;
    std::string error;
    ASSERT_TRUE(stage->Open(shown, &error)) << error;
    bar = stage->doc->GetStatusBar();
    ASSERT_TRUE(bar);
    form = bar->GetForm();
    ShowFillBar();
    const COLORREF hc = GetSysColor(COLOR_HIGHLIGHT);
    const uint32_t highlight = GetRValue(hc) << 16 | GetGValue(hc) << 8 | GetBValue(hc);
    // The highlighted pixels of the gauge's middle line: their first x from
    // the gauge's left and their count.
    auto block = [&]() -> std::pair<int, int> {
        form->Inval();
        form->Update();
        stage->Pump();
        // The bar is a child window: it draws into its top window's surface.
        HWND top = form->GetWindHnd();
        while (GetParent(top)) top = GetParent(top);
        QvSurface* surface = QvWindowSurface(top);
        if (!surface) return {-2, 0};
        RECT tr{};
        GetWindowRect(top, &tr);
        const RECT g = form->GetGauge()->GetBounds();
        const uint32_t* px = QvSurfacePixels(surface);
        int first = -1, count = 0;
        for (int x = static_cast<int>(g.left); x < g.right; ++x) {
            POINT p{x, static_cast<int>((g.top + g.bottom) / 2)};
            ClientToScreen(form->GetWindHnd(), &p);
            const size_t at = static_cast<size_t>(p.y - tr.top) * (QvSurfaceStride(surface) / 4) + (p.x - tr.left);
            if ((px[at] & 0xFFFFFF) != highlight) continue;
            if (first < 0) first = x - static_cast<int>(g.left);
            ++count;
        }
        return {first, count};
    };
    bar->SetFillBar(0, 0);
    const auto one = block();
    bar->SetFillBar(0, 0);
    const auto two = block();
    // Inside the gauge's 2-pixel frame, 16 pixels a step.
    EXPECT_EQ(one, std::make_pair(2 + 16, 15));
    EXPECT_EQ(two, std::make_pair(2 + 32, 15));
    stage->doc->EraseFillBar();
    EXPECT_EQ(block(), std::make_pair(-1, 0));
}

// The idle passes set a window's status text many times a second: the bar
// repaints only when what it shows changes, or the program never rests.
TEST_F(StatusBars, AnUpdateThatChangesNothingShownLeavesTheBarUnpainted) {
    stage.reset();
    stage = std::make_unique<ToolbarStage>();
    ToolbarOptions shown;
    shown.show = true;
    std::string error;
    ASSERT_TRUE(stage->Open(shown, &error)) << error;
    bar = stage->doc->GetStatusBar();
    ASSERT_TRUE(bar);
    form = bar->GetForm();
    const HWND hwnd = form->GetWindHnd();
    const unsigned char ready[] = "\x05Ready";
    const unsigned char busy[] = "\x04" "Busy";
    const unsigned char help[] = "\x04Help";
    bar->UpdateWidget(kSBStatusText, const_cast<unsigned char*>(ready));
    bar->SetFillBar(10, 100);
    struct Case {
        const char* what;
        std::function<void()> update;
        bool repaints;
    } cases[] = {
        {"the same status text", [&] { bar->UpdateWidget(kSBStatusText, const_cast<unsigned char*>(ready)); }, false},
        {"the stored text again", [&] { bar->UpdateWidget(kSBStatusText, nullptr); }, false},
        {"the same gauge", [&] { bar->SetFillBar(10, 100); }, false},
        {"the value alone, unchanged", [&] { stage->doc->SetStatusGauge(10); }, false},
        {"another status text", [&] { bar->UpdateWidget(kSBStatusText, const_cast<unsigned char*>(busy)); }, true},
        {"a help text", [&] { bar->DrawStatusHelp(help); }, true},
        {"another value", [&] { bar->SetFillBar(20, 100); }, true},
        {"another maximum", [&] { bar->SetFillBar(20, 200); }, true},
        {"a step of the moving block", [&] { bar->SetFillBar(0, 0); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        form->Update();
        stage->Pump();
        ASSERT_FALSE(GetUpdateRect(hwnd, nullptr, FALSE));
        c.update();
        EXPECT_EQ(GetUpdateRect(hwnd, nullptr, FALSE) != 0, c.repaints);
    }
}

TEST_F(StatusBars, AWindowWithoutAStatusBarIgnoresUpdates) {
    stage->doc->CloseStatusBar(1);
    const unsigned char status[] = "\x02Hi";
    EXPECT_EQ(stage->doc->UpdateStatusBar(kSBStatusText, const_cast<unsigned char*>(status)), 0);
}

}  // namespace
