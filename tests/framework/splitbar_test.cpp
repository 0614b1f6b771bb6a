// The split bar: moving the split, placing it by the panes' sizes, the one
// re-placement after a burst of resizes, the drag, and the rect helpers.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/windows/app.h"
#include "framework/windows/splitbar.h"
#include "platform/input.h"
#include "platform/locations.h"
#include "tests/scripting/scripted_input.h"
#include "tests/harness/mdi_app.h"
#include "tests/harness/harness_env.h"

namespace {

using qvharness::AppOptions;
using qvharness::CHarnessDoc;
using qvharness::MdiStage;

RECT Ext(CWin* w) {
    RECT r{};
    w->GetExteriorRect(&r);
    return r;
}

class SplitBar : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qvharness::ForgetSavedWindowStates());
        AppOptions o;
        o.open = 1;
        o.split = true;
        std::string error;
        ASSERT_TRUE(stage.Open(o, &error)) << error;
        doc = stage.docs[0];
        bar = doc->bar;
        ASSERT_NE(bar, nullptr);
        RECT client{};
        GetClientRect(doc->GetWindHnd(), &client);
        width = client.right;
    }

    MdiStage stage;
    CHarnessDoc* doc = nullptr;
    qvharness::CLoggingSplitBar* bar = nullptr;
    int width = 0;
};

TEST_F(SplitBar, SetSplitMovesBothPanesAndStaysWithinThem) {
    struct Case {
        int split;
        int expect;
    };
    const Case cases[] = {{100, 100}, {-40, 0}, {100000, -1}, {250, 250}};
    for (const Case& c : cases) {
        bar->SetSplit(c.split);
        int want = c.expect < 0 ? width - kSplitBarWidth : c.expect;  // huge: the bar ends at the far edge
        EXPECT_EQ(bar->GetSplit(), want) << c.split;
        EXPECT_EQ(Ext(bar).left, want) << c.split;
        EXPECT_EQ(Ext(doc->left).right, want) << c.split;
        EXPECT_EQ(Ext(doc->right).left, want + kSplitBarWidth) << c.split;
        EXPECT_EQ(Ext(doc->right).right, width) << c.split;
    }
}

TEST_F(SplitBar, AControlClickFitsATinyFirstPane) {
    // The first pane's content is 3 pixels wide: the bar goes right after it.
    RECT r = Ext(doc->left);
    r.right = r.left + 3;
    doc->left->SetExteriorRect(&r);
    gEvent.control = 1;
    bar->Click(TQPoint{1, 1});
    gEvent.control = 0;
    EXPECT_EQ(bar->GetSplit(), 3);
}

TEST_F(SplitBar, ABurstOfResizesReplacesTheBarOnce) {
    qvharness::Log().clear();
    for (int i = 0; i < 10; ++i) bar->AdjustSize(5, 0);
    EXPECT_TRUE(bar->IsReplacePending());
    EXPECT_EQ(PostedCommandCount(), 1);
    stage.Pump();
    EXPECT_EQ(bar->replacements, 1);
    EXPECT_FALSE(bar->IsReplacePending());
    // The next burst gets its own.
    bar->AdjustSize(-5, 0);
    bar->AdjustSize(-5, 0);
    stage.Pump();
    EXPECT_EQ(bar->replacements, 2);
}

TEST_F(SplitBar, AResizeThatLeavesTheBarOutsideBringsItBack) {
    bar->SetSplit(width - 10);
    // The window shrinks by 200: the re-placement keeps the bar 4 pixels from the edge.
    RECT w{};
    GetWindowRect(doc->GetWindHnd(), &w);
    SetWindowPos(doc->GetWindHnd(), nullptr, 0, 0, (w.right - w.left) - 200, w.bottom - w.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    stage.Pump();
    RECT client{};
    GetClientRect(doc->GetWindHnd(), &client);
    EXPECT_EQ(bar->replacements, 1);
    EXPECT_EQ(Ext(bar).left, client.right - kSplitBarWidth);
}

TEST_F(SplitBar, DraggingMovesTheSplitAlongItsAxisOnly) {
    int before = bar->GetSplit();
    POINT at{2, 50};
    ClientToScreen(bar->GetWindHnd(), &at);
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, at.x, at.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(20, at.x - 30, at.y + 80, QV_MOUSE_LEFT);  // the vertical part is ignored
    QvInputScriptMouse(40, at.x - 45, at.y + 120, QV_MOUSE_LEFT);
    QvInputScriptMouse(60, at.x - 45, at.y + 120, 0);
    while (QvInputScriptActive()) {
        MSG m;
        if (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    stage.Pump();
    EXPECT_EQ(bar->GetSplit(), before - 45);
    EXPECT_EQ(Ext(bar).top, 0);
    EXPECT_EQ(Ext(doc->right).left, before - 45 + kSplitBarWidth);
}

// A busy program takes up the press on the bar only after the button was let go
// and the pointer went on: the moves and the release are all queued by then.
// The split goes as far as the pointer went while the button was down, not to
// where the pointer is when the press is read.
TEST_F(SplitBar, APressTakenUpLateMovesTheSplitOnlyAsFarAsTheRelease) {
    const struct {
        const char* what;
        int releaseDx;  // where the button was let go, from the press
    } kCases[] = {{"a click", 0}, {"a short drag", -40}};
    int y = 30;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        const int before = bar->GetSplit();
        // Each case presses at another height: two presses at one place in
        // quick succession would make a double click.
        POINT at{2, y};
        y += 60;
        ClientToScreen(bar->GetWindHnd(), &at);
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, at.x, at.y, QV_MOUSE_LEFT);
        QvInputScriptMouse(10, at.x + c.releaseDx / 2, at.y + 15, QV_MOUSE_LEFT);
        QvInputScriptMouse(20, at.x + c.releaseDx, at.y + 30, QV_MOUSE_LEFT);
        QvInputScriptMouse(30, at.x + c.releaseDx, at.y + 30, 0);
        QvInputScriptMouse(40, at.x + c.releaseDx - 35, at.y + 40, 0);
        // Everything is queued before anything is taken up.
        while (QvInputScriptActive()) {
            POINT p{};
            GetCursorPos(&p);
        }
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
        stage.Pump();
        EXPECT_EQ(bar->GetSplit(), before + c.releaseDx);
        EXPECT_EQ(Ext(doc->right).left, before + c.releaseDx + kSplitBarWidth);
    }
}

TEST(SplitRects, PercentsAreClampedAndOffsetsCountFromTheirEdges) {
    const RECT r{0, 0, 204, 100};
    struct Case {
        int percent;
        int edge;
    } cases[] = {{150, 200}, {100, 200}, {-5, 0}, {0, 0}, {50, 100}};
    for (const Case& c : cases) {
        RECT first{}, second{}, bar{};
        CSplitBar::SplitBarRect(&r, c.percent, &first, &second, &bar, 1, 0);
        EXPECT_EQ(first.right, c.edge) << c.percent;
        EXPECT_EQ(bar.left, c.edge) << c.percent;
        EXPECT_EQ(bar.right, c.edge + 4) << c.percent;
        EXPECT_EQ(second.left, c.edge + 4) << c.percent;
        EXPECT_EQ(second.right, 204) << c.percent;
    }
    RECT first{}, second{};
    CSplitBar::SplitARect(&r, -100, &first, &second, 1);
    EXPECT_EQ(second.right - second.left, 100);
    EXPECT_EQ(first.right, 104);
    CSplitBar::SplitARect(&r, 30, &first, &second, 0);
    EXPECT_EQ(first.bottom, 30);
    EXPECT_EQ(second.top, 30);
    RECT horizontal{};
    CSplitBar::SplitRect(&r, 40, &first, &second, &horizontal, 0, 6);
    EXPECT_EQ(horizontal.top, 40);
    EXPECT_EQ(horizontal.bottom, 46);
    EXPECT_EQ(second.top, 46);
    EXPECT_EQ(CSplitBar::MedianPercent(10, 110, 25), 35);
    RECT moved{5, 5, 15, 25};
    AnchorRect(&moved, TQPoint{100, 200});
    EXPECT_EQ(moved.left, 100);
    EXPECT_EQ(moved.bottom, 220);
}

}  // namespace
