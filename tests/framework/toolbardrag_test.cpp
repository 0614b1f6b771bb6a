// Dragging a docked toolbar by its grip to another side of its window: the
// four drop strips of the drag's parcel and the outline it shows, and the
// window docking the bar where it is dropped, its pane making room.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "framework/exchange/dragdroptypes.h"
#include "framework/exchange/toolbardragparcel.h"
#include "framework/windows/statusbar.h"
#include "framework/windows/toolbarform.h"
#include "tests/framework/draw_fixture.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/toolbar_app.h"

namespace {

using namespace qvharness;

// The command a parcel hands over for item 0 as a toolbar place, read as the
// receiving window reads it; `result` gets GetData's answer.
int32_t HandedCommand(CParcel& parcel, int* result) {
    TQHandle h = TQNewHandle(0);
    *result = parcel.GetData(0, h, dtQVToolBarPlace);
    int32_t cmd = 0;
    uint32_t n = sizeof cmd;
    if (*result == 0 && TQGetHandleSize(h) == sizeof cmd) TQHandleToPtr(h, &cmd, &n);
    TQDispose(&h);
    return cmd;
}

TEST(ToolBarDragParcel, EachPointChoosesTheStripItIsInTestedTopLeftRightBottomAndNoneElsewhere) {
    // The content area 100..500 x 50..350: strips 23 pixels thick, the side
    // strips 24 pixels clear of the top and bottom edges.
    CToolBarDragParcel parcel(RECT{100, 50, 500, 350});
    struct Case {
        POINT at;
        long want;  // the docking command, or -1 for none
    } cases[] = {
        {{100, 50}, 645},   // the top strip's first pixel
        {{499, 72}, 645},   // its last
        {{110, 60}, 645},   // top wins over left in the corner
        {{300, 73}, -1},    // just below the top strip, in the middle
        {{100, 73}, -1},    // the pixel row between the top and the left strip
        {{100, 74}, 647},   // the left strip's first row
        {{122, 200}, 647},  // its last column
        {{123, 200}, -1},
        {{110, 325}, 647},  // its last row
        {{110, 326}, -1},   // between the left and the bottom strip
        {{477, 200}, 648},  // the right strip's first column
        {{476, 200}, -1},
        {{499, 74}, 648},
        {{300, 327}, 646},  // the bottom strip
        {{110, 340}, 646},  // its corners belong to it alone
        {{499, 349}, 646},
        {{300, 350}, -1},   // below the area
        {{99, 200}, -1},    // left of it
        {{500, 60}, -1},    // right of it
        {{300, 200}, -1},   // the middle
    };
    for (const Case& c : cases) {
        const long result = parcel.AdjustToDragOverPt(c.at);
        EXPECT_EQ(result, c.want < 0 ? kDragResultNone : kDragResultMove) << c.at.x << "," << c.at.y;
        int got = -1;
        EXPECT_EQ(HandedCommand(parcel, &got), c.want) << c.at.x << "," << c.at.y;
        EXPECT_EQ(got, 0);
    }
}

TEST(ToolBarDragParcel, OffersOnlyItemZeroAsAToolbarPlace) {
    CToolBarDragParcel parcel(RECT{0, 0, 200, 100});
    parcel.AdjustToDragOverPt(POINT{50, 5});
    TQHandle h = TQNewHandle(0);
    EXPECT_EQ(parcel.GetData(1, h, dtQVToolBarPlace), 6005);
    EXPECT_EQ(parcel.GetData(0, h, dtText), 6004);
    EXPECT_EQ(parcel.GetData(0, h, 100), 6004);
    EXPECT_EQ(TQGetHandleSize(h), 0u);
    // Asking without a handle only tests: that is how a window recognises it.
    EXPECT_EQ(parcel.GetData(0, 0, dtQVToolBarPlace), 0);
    TQDispose(&h);
    int got = -1;
    EXPECT_EQ(HandedCommand(parcel, &got), 645);
    parcel.ResetChoice();
    EXPECT_EQ(HandedCommand(parcel, &got), -1);
}

class ToolBarDragOutline : public drawtest::DrawTest {
protected:
    // The pixels of the outline of `r` that are black now.
    int BlackOutline(RECT r) {
        int n = 0;
        for (int x = r.left; x < r.right; ++x) n += (Px(x, r.top) == 0) + (Px(x, r.bottom - 1) == 0);
        for (int y = r.top + 1; y < r.bottom - 1; ++y) n += (Px(r.left, y) == 0) + (Px(r.right - 1, y) == 0);
        return n;
    }
    static int Perimeter(RECT r) { return 2 * (r.right - r.left) + 2 * (r.bottom - r.top) - 4; }
};

TEST_F(ToolBarDragOutline, TheChosenStripIsOutlinedInvertedAndTheOneShownBeforeIsPutBack) {
    // The surface stands for the screen: 200 x 120, all white.
    CToolBarDragParcel parcel(RECT{0, 0, 200, 120});
    const RECT top{0, 0, 200, 23}, left{0, 24, 23, 96};
    SetROP2(dc_, R2_NOT);
    parcel.AdjustToDragOverPt(POINT{100, 10});
    parcel.FrameItems(0, 0);
    EXPECT_EQ(BlackOutline(top), Perimeter(top));
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), Perimeter(top));
    // Asked again over the same strip it leaves the outline as it is (the drag
    // loop asks once to take its frames away and once to draw them).
    parcel.FrameItems(0, 0);
    EXPECT_EQ(BlackOutline(top), Perimeter(top));
    // Over the left strip: the top outline goes, the left one comes.
    parcel.AdjustToDragOverPt(POINT{5, 60});
    parcel.FrameItems(5, 7);
    EXPECT_EQ(BlackOutline(left), Perimeter(left));
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), Perimeter(left));
    // Away from every strip: nothing is left on the screen.
    parcel.AdjustToDragOverPt(POINT{100, 60});
    parcel.FrameItems(0, 0);
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), 0);
}

// The test stage's window (a pane of 400 x 200, a toolbar at the top and a
// status bar) with its toolbar dragged by the mouse.
class ToolbarDrag : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qvharness::ForgetSavedWindowStates());
        ForgetToolbarPrefs(kTestToolbarID);
        stage = std::make_unique<ToolbarStage>();
        std::string error;
        ASSERT_TRUE(stage->Open({}, &error)) << error;
        ASSERT_TRUE(stage->doc && stage->doc->GetToolbar());
    }
    void TearDown() override { stage.reset(); }

    ToolBar* Bar() { return stage->doc->GetToolbar(); }
    RECT BarRect() {
        RECT r{};
        Bar()->GetExteriorRect(&r);
        return r;
    }
    RECT PaneRect() {
        RECT r{};
        stage->doc->pane->GetExteriorRect(&r);
        return r;
    }
    RECT Client() {
        RECT r{};
        GetClientRect(stage->doc->GetWindHnd(), &r);
        return r;
    }
    RECT Outer() {
        RECT r{};
        GetWindowRect(stage->doc->GetWindHnd(), &r);
        return r;
    }
    // A point of the window's client area on the screen.
    TQPoint Screen(int x, int y) {
        POINT p{x, y};
        ClientToScreen(stage->doc->GetWindHnd(), &p);
        return TQPoint{p.x, p.y};
    }
    // The middle of the bar's grip, before its first button: along the left
    // end of a horizontal bar, across the top of a vertical one.
    TQPoint Grip() {
        const RECT b = BarRect();
        const bool vertical = Bar()->GetPos() == kTBLeft || Bar()->GetPos() == kTBRight;
        return vertical ? Screen((b.left + b.right) / 2, b.top + 5) : Screen(b.left + 5, (b.top + b.bottom) / 2);
    }
    // Presses at `from`, moves with the button held past the drag distance and
    // on to `to`, and lets go there.
    void Drag(TQPoint from, TQPoint to) {
        auto at = [](long ms, TQPoint p, bool down) {
            return "mouse " + std::to_string(ms) + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
                   (down ? " left\n" : "\n");
        };
        const TQPoint nudge{from.x + 12, from.y + 12};
        const TQPoint there{to.x + 1, to.y};
        const std::string script = at(0, from, true) + at(30, nudge, true) + at(60, to, true) + at(90, there, true) +
                                   at(120, there, false) + at(150, there, false);
        MdiStage player;
        std::string error;
        ASSERT_TRUE(player.PlayInput(script, &error)) << error;
        stage->Pump();
    }
    int StoredPosition() {
        const std::vector<uint8_t> p = StoredToolbarPrefs(kTestToolbarID);
        return p.size() > 20 ? p[20] : -1;
    }

    std::unique_ptr<ToolbarStage> stage;
};

TEST_F(ToolbarDrag, TheBarDroppedOnAStripDocksOnThatSideAndThePaneMakesRoom) {
    const RECT pane0 = PaneRect();
    const int thickness = BarRect().bottom - BarRect().top;
    ASSERT_EQ(pane0.top, thickness);
    struct Case {
        const char* name;
        TBPos want;
    } cases[] = {{"bottom", kTBBottom}, {"left", kTBLeft}, {"right", kTBRight}, {"top", kTBTop}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The strips lie along the window's content area as if the bar were
        // not there: between the window's top and the status bar.
        RECT status{};
        stage->doc->GetStatusBar()->GetExteriorRect(&status);
        const RECT cl = Client();
        TQPoint to{};
        switch (c.want) {
            case kTBTop: to = Screen(cl.right / 2, 3); break;
            case kTBBottom: to = Screen(cl.right / 2, status.top - 5); break;
            case kTBLeft: to = Screen(5, status.top / 2); break;
            default: to = Screen(cl.right - 7, status.top / 2); break;
        }
        Drag(Grip(), to);
        ASSERT_TRUE(Bar());
        EXPECT_EQ(Bar()->GetPos(), c.want);
        EXPECT_EQ(StoredPosition(), c.want);
        // The pane keeps its size and lies beside the bar, not under it.
        const RECT bar = BarRect(), pane = PaneRect();
        stage->doc->GetStatusBar()->GetExteriorRect(&status);
        EXPECT_EQ(pane.right - pane.left, pane0.right - pane0.left);
        EXPECT_EQ(pane.bottom - pane.top, pane0.bottom - pane0.top);
        switch (c.want) {
            case kTBTop: EXPECT_EQ(pane.top, bar.bottom); break;
            case kTBBottom:
                EXPECT_EQ(pane.top, 0);
                EXPECT_EQ(pane.bottom, bar.top);
                EXPECT_EQ(bar.bottom, status.top);
                break;
            case kTBLeft:
                EXPECT_EQ(pane.left, bar.right);
                EXPECT_EQ(pane.top, 0);
                break;
            default:
                EXPECT_EQ(pane.left, 0);
                EXPECT_EQ(pane.right, bar.left);
                break;
        }
        EXPECT_LE(pane.bottom, status.top);
    }
    // Back at the top the window is as it was.
    EXPECT_EQ(PaneRect().top, pane0.top);
    EXPECT_EQ(PaneRect().left, pane0.left);
}

TEST_F(ToolbarDrag, ADropAwayFromTheStripsOrAClickOnTheGripLeavesTheBarWhereItIs) {
    const RECT outer = Outer(), pane = PaneRect(), bar = BarRect();
    RECT status{};
    stage->doc->GetStatusBar()->GetExteriorRect(&status);
    const RECT cl = Client();
    // The middle of the pane, and just inside the strips' inner edges.
    const TQPoint misses[] = {Screen(cl.right / 2, status.top / 2), Screen(cl.right / 2, 23 + 2),
                              Screen(24, status.top / 2), Screen(cl.right - 25, status.top / 2),
                              Screen(cl.right / 2, status.top - 25)};
    for (const TQPoint& to : misses) {
        Drag(Grip(), to);
        ASSERT_TRUE(Bar());
        EXPECT_EQ(Bar()->GetPos(), kTBTop) << to.x << "," << to.y;
    }
    // A press on the grip let go without moving starts no drag.
    const TQPoint g = Grip();
    MdiStage player;
    std::string error;
    ASSERT_TRUE(player.PlayInput("mouse 0 " + std::to_string(g.x) + " " + std::to_string(g.y) + " left\nmouse 50 " +
                                     std::to_string(g.x) + " " + std::to_string(g.y) + "\n",
                                 &error))
        << error;
    stage->Pump();
    EXPECT_EQ(Bar()->GetPos(), kTBTop);
    const RECT after = Outer();
    EXPECT_EQ(after.right - after.left, outer.right - outer.left);
    EXPECT_EQ(after.bottom - after.top, outer.bottom - outer.top);
    EXPECT_EQ(PaneRect().top, pane.top);
    EXPECT_EQ(BarRect().bottom, bar.bottom);
    EXPECT_EQ(StoredPosition(), -1);
}

}  // namespace
