// Scrolling a pane: the scroll commands with their steps and clamping, the
// repaint of only the uncovered strip, ShiftIntoView, and the rubber band's
// auto-scroll under scripted input.
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/scrollbar.h"
#include "tests/scripting/scripted_input.h"
#include "tests/framework/pane_fixture.h"

namespace fwtest {
namespace {

using Scrolling = PaneTest;

TEST_F(Scrolling, CommandsStepAndClampTheOrigin) {
    // A pane 200 pixels high over a document 1000 high and 600 wide.
    DocPane* p = MakePane(RECT{0, 0, 300, 200}, RECT{0, 0, 600, 1000});
    RECT pr = p->GetPaneRect();
    const int height = pr.bottom - pr.top;
    const int width = pr.right - pr.left;
    int lo = 0;
    int vMax = 0;
    GetScrollRange(p->GetWindHnd(), SB_VERT, &lo, &vMax);
    int hMax = 0;
    GetScrollRange(p->GetWindHnd(), SB_HORZ, &lo, &hMax);
    ASSERT_GT(vMax, 200);
    struct Step {
        long cmd;
        long pos;
        int wantX;
        int wantY;
    };
    const Step steps[] = {
        {kCmdLineDown, 0, 0, 16},
        {kCmdPageDown, 0, 0, 16 + height - 16},
        {kCmdLineUp, 0, 0, height - 16},
        {kCmdPageUp, 0, 0, 0},
        {kCmdPageUp, 0, 0, 0},  // clamped at the top
        {kCmdBottom, 0, 0, vMax},
        {kCmdLineDown, 0, 0, vMax},  // clamped at the bottom
        {kCmdTop, 0, 0, 0},
        {kCmdThumbV, 123, 0, 123},
        {kCmdThumbV, 99999, 0, vMax},
        {kCmdThumbV, -5, 0, 0},
        {kCmdLineRight, 0, 16, 0},
        {kCmdPageRight, 0, 16 + width - 16, 0},
        {kCmdRightEnd, 0, hMax, 0},
        {kCmdLeftEnd, 0, 0, 0},
        {kCmdThumbH, 7, 7, 0},
        {kCmdPageLeft, 0, 0, 0},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(p->ScrollAction(s.cmd, s.pos), 1) << s.cmd;
        TQPoint o;
        p->GetPaneOrigin(&o);
        EXPECT_EQ(o.x, s.wantX) << "command " << s.cmd << " " << s.pos;
        EXPECT_EQ(o.y, s.wantY) << "command " << s.cmd << " " << s.pos;
        EXPECT_EQ(GetScrollPos(p->GetWindHnd(), SB_VERT), s.wantY);
        EXPECT_EQ(GetScrollPos(p->GetWindHnd(), SB_HORZ), s.wantX);
    }
    // Not a scroll command.
    EXPECT_EQ(p->ScrollAction(91, 0), 0);
    EXPECT_EQ(p->ScrollAction(83, 0), 0);
}

TEST_F(Scrolling, PageStepIsThePaneLessOneLine) {
    struct Case {
        int height;
        int page;
    };
    // A window small enough to hold the pane whole.
    const Case cases[] = {{200, 184}, {16, 0}, {10, 0}};
    for (const Case& c : cases) {
        DocPane* p = MakePane(RECT{0, 0, 300, c.height}, RECT{0, 0, 300, 5000}, kWFChildPane | kWFVScroll);
        int line = 0;
        int page = -1;
        RECT pr = p->GetPaneRect();
        ASSERT_EQ(pr.bottom - pr.top, c.height);
        p->GetScrollAmount(1, &line, &page);
        EXPECT_EQ(line, 16);
        EXPECT_EQ(page, c.page) << c.height;
        // Horizontally: the width less one line.
        p->GetScrollAmount(0, &line, &page);
        EXPECT_EQ(page, static_cast<int>(pr.right - pr.left) - 16);
        roots.back()->Dispose();
        roots.pop_back();
    }
}

TEST_F(Scrolling, AnUnchangedOriginRepaintsNothing) {
    DocPane* p = MakePane(RECT{0, 0, 300, 200}, RECT{0, 0, 300, 1000}, kWFChildPane | kWFVScroll);
    EXPECT_EQ(p->ScrollAction(kCmdLineUp, 0), 1);
    EXPECT_EQ(p->ScrollAction(kCmdTop, 0), 1);
    Drain();
    EXPECT_TRUE(p->drawn.empty());
}

TEST_F(Scrolling, AScrollRepaintsOnlyTheUncoveredStripAndMovesThePixels) {
    DocPane* p = MakePane(RECT{0, 0, 300, 200}, RECT{0, 0, 300, 1000}, kWFChildPane | kWFVScroll);
    RECT pr = p->GetPaneRect();
    const int width = pr.right - pr.left;
    const int height = pr.bottom - pr.top;
    // Before: client row 20 shows band 1, row 100 band 6.
    EXPECT_EQ(Pixel(p, 5, 20), AsPixel(DocPane::BandColour(1)));
    p->ScrollAction(kCmdLineDown, 0);
    ASSERT_EQ(p->drawn.size(), 1u);
    const RECT strip = p->drawn[0];
    EXPECT_EQ(strip.top, height);
    EXPECT_EQ(strip.bottom, height + 16);
    EXPECT_EQ(Area(p->drawn), static_cast<long>(width) * 16);
    // The moved pixels: client row 4 now shows document row 20 (band 1).
    EXPECT_EQ(Pixel(p, 5, 4), AsPixel(DocPane::BandColour(1)));
    // The strip was painted with its own bands.
    EXPECT_EQ(Pixel(p, 5, height - 1), AsPixel(DocPane::BandColour((height + 15) / 16)));
    // A page down paints a strip of the page's size only.
    p->drawn.clear();
    p->ScrollAction(kCmdPageDown, 0);
    EXPECT_EQ(Area(p->drawn), static_cast<long>(width) * (height - 16));
    for (int y : {0, 50, height - 1}) {
        EXPECT_EQ(Pixel(p, 7, y), AsPixel(DocPane::BandColour((y + height) / 16))) << y;
    }
}

TEST_F(Scrolling, ShiftIntoViewScrollsJustFarEnough) {
    DocPane* p = MakePane(RECT{0, 0, 200, 100}, RECT{0, 0, 1000, 1000});
    RECT pr = p->GetPaneRect();
    const int h = pr.bottom - pr.top;
    const int w = pr.right - pr.left;
    struct Case {
        RECT target;
        int wantX;
        int wantY;
    };
    const Case cases[] = {
        {{10, 10, 20, 20}, 0, 0},                     // already visible
        {{10, 300, 20, 320}, 0, 320 - h},             // below: its bottom comes into view
        {{10, 400, 20, 400 + 3 * h}, 0, 400},         // taller than the view: its top aligns
        {{10, 0, 20, 10}, 0, 0},                      // above: its top aligns
        {{500, 0, 520, 10}, 520 - w, 0},              // right of the view
        {{0, 0, 0, 0}, 520 - w, 0},                   // empty: nothing happens
    };
    for (const Case& c : cases) {
        RECT r = c.target;
        p->ShiftIntoView(&r);
        TQPoint o;
        p->GetPaneOrigin(&o);
        EXPECT_EQ(o.x, c.wantX) << c.target.left << "," << c.target.top;
        EXPECT_EQ(o.y, c.wantY) << c.target.left << "," << c.target.top;
        EXPECT_EQ(GetScrollPos(p->GetWindHnd(), SB_VERT), c.wantY);
        EXPECT_EQ(GetScrollPos(p->GetWindHnd(), SB_HORZ), c.wantX);
    }
}

TEST_F(Scrolling, TheRubberBandAutoScrollsWhileTheMouseIsBelowThePane) {
    DocPane* p = MakePane(RECT{0, 0, 200, 100}, RECT{0, 0, 200, 2000}, kWFChildPane | kWFVScroll);
    p->paintBands = false;
    TQPoint anchor{10, 10};
    TQPoint g = anchor;
    p->LocalToGlobal(&g);
    RECT pr = p->GetPaneRect();
    // Press at the anchor, drag inside, then below the pane for a while, then
    // back inside and release.
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, g.x, g.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(5, g.x + 30, g.y + 20, QV_MOUSE_LEFT);
    QvInputScriptMouse(10, g.x + 30, g.y + (pr.bottom - pr.top) + 20, QV_MOUSE_LEFT);
    QvInputScriptMouse(40, g.x + 40, g.y + 30, QV_MOUSE_LEFT);
    QvInputScriptMouse(50, g.x + 40, g.y + 30, 0);
    for (int i = 0; i < 10 && !TQButton(); ++i) {
    }
    ASSERT_TRUE(TQButton());
    p->Prepare();
    TQPoint end = anchor;
    p->RubberBand(anchor, &end, nullptr, nullptr);
    p->UnPrepare();
    QvInputScriptEnd();
    TQPoint o;
    p->GetPaneOrigin(&o);
    EXPECT_GT(o.y, 0);
    EXPECT_EQ(o.y % 16, 0);
    for (long c : p->commands) EXPECT_EQ(c, kCmdLineDown);
    EXPECT_EQ(static_cast<long>(p->commands.size()) * 16, o.y);
    // The release point is in pane coordinates of the scrolled pane.
    EXPECT_EQ(end.x, anchor.x + 40);
    EXPECT_EQ(end.y, anchor.y + 30 + o.y);
}

}  // namespace
}  // namespace fwtest
