// Window geometry and drawing state: sizing of child panes with their deficits,
// the drawing-state stack of Prepare/UnPrepare, double-buffered painting and the
// marching-ants marquee.
#include <cstring>

#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "tests/scripting/scripted_input.h"
#include "tests/framework/pane_fixture.h"

namespace fwtest {
namespace {

using Geometry = PaneTest;

// Resizes a window's client area by (dx, dy).
void GrowClient(CWin* w, int dx, int dy) {
    RECT r;
    GetWindowRect(w->GetWindHnd(), &r);
    SetWindowPos(w->GetWindHnd(), nullptr, 0, 0, r.right - r.left + dx, r.bottom - r.top + dy,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

int WindowWidth(CWin* w) {
    RECT r;
    GetWindowRect(w->GetWindHnd(), &r);
    return r.right - r.left;
}

TEST_F(Geometry, ChildPanesFollowTheParentBySizingOption) {
    DocPane* stretch = MakePane(RECT{10, 10, 110, 60}, RECT{0, 0, 0, 0}, kWFChildPane);
    struct Case {
        int16_t h;
        int16_t v;
        RECT start;
        RECT want;  // after the parent grew by (25, 15)
    };
    const Case cases[] = {
        {0, 0, {10, 70, 110, 90}, {10, 70, 135, 105}},     // right and bottom edges follow
        {2, 4, {200, 100, 250, 120}, {225, 115, 275, 135}},  // moves with the right and bottom edges
        {1, 1, {300, 150, 320, 170}, {300, 150, 320, 170}},  // fixed
        {2, 0, {50, 200, 90, 220}, {75, 200, 115, 235}},
    };
    std::vector<DocPane*> panes;
    for (const Case& c : cases) {
        auto* p = new DocPane;
        RECT r = c.start;
        ASSERT_EQ(p->IPane(8, kWFChildPane, &r, win, win), 0);
        p->SetSizing(c.h, c.v);
        panes.push_back(p);
    }
    stretch->SetSizing(1, 1);
    GrowClient(win, 25, 15);
    for (size_t i = 0; i < panes.size(); ++i) {
        RECT e;
        panes[i]->GetExteriorRect(&e);
        const RECT& w = cases[i].want;
        EXPECT_EQ(e.left, w.left) << i;
        EXPECT_EQ(e.top, w.top) << i;
        EXPECT_EQ(e.right, w.right) << i;
        EXPECT_EQ(e.bottom, w.bottom) << i;
        // The pane rect follows the client size.
        RECT pr = panes[i]->GetPaneRect();
        EXPECT_EQ(pr.right - pr.left, w.right - w.left) << i;
    }
}

TEST_F(Geometry, ASqueezedPaneRemembersItsDeficitAndPaysItBackFirst) {
    DocPane* p = MakePane(RECT{10, 10, 40, 50}, RECT{0, 0, 0, 0}, kWFChildPane);
    p->SetSizing(0, 1);
    const int before = WindowWidth(win);
    struct Step {
        int grow;
        int width;
        int deficit;
    };
    const Step steps[] = {{-60, 0, -30}, {20, 0, -10}, {40, 30, 0}, {-10, 20, 0}};
    for (const Step& s : steps) {
        GrowClient(win, s.grow, 0);
        EXPECT_EQ(p->GetWidthDeficit(), s.deficit) << s.grow;
        EXPECT_EQ(WindowWidth(p), s.width) << s.grow;
    }
    EXPECT_EQ(WindowWidth(win), before - 10);
    EXPECT_EQ(p->GetHeightDeficit(), 0);
}

TEST_F(Geometry, PrepareNestsOnOneStackAndRestoresTheDrawingState) {
    DocPane* p = MakePane(RECT{10, 10, 110, 60}, RECT{0, 0, 0, 0}, kWFChildPane);
    HDC outer = reinterpret_cast<HDC>(0x1234);
    gDC = outer;
    std::strcpy(gLogFont.lfFaceName, "Before");
    gLogFont.lfHeight = -11;
    gFontID = 42;
    const int base = DCStackIdx;

    win->Prepare();
    HDC wdc = win->GetDC();
    ASSERT_NE(wdc, nullptr);
    EXPECT_EQ(gDC, wdc);
    win->Prepare();
    EXPECT_EQ(win->GetDC(), wdc);  // one DC for both levels
    EXPECT_EQ(win->GetPrepareCount(), 2);
    // Another window nests inside.
    p->Prepare();
    EXPECT_EQ(gDC, p->GetDC());
    gLogFont.lfHeight = -30;
    gFontID = 7;
    p->UnPrepare();
    EXPECT_EQ(p->GetDC(), nullptr);
    EXPECT_EQ(gDC, wdc);
    win->UnPrepare();
    EXPECT_EQ(win->GetDC(), wdc);  // still held by the outer level
    EXPECT_EQ(gDC, wdc);
    win->UnPrepare();
    EXPECT_EQ(win->GetDC(), nullptr);
    EXPECT_EQ(gDC, outer);
    EXPECT_STREQ(gLogFont.lfFaceName, "Before");
    EXPECT_EQ(gLogFont.lfHeight, -11);
    EXPECT_EQ(gFontID, 42);
    EXPECT_EQ(DCStackIdx, base);
    EXPECT_EQ(gLogFontChanged, 1);
    // An UnPrepare without a Prepare pops nothing.
    win->UnPrepare();
    EXPECT_EQ(DCStackIdx, base);
    EXPECT_EQ(gDC, outer);
    gDC = nullptr;
}

TEST_F(Geometry, PreparesBeyondTheStackAreRefusedAndStillMatched) {
    MakePane(RECT{10, 10, 110, 60}, RECT{0, 0, 0, 0}, kWFChildPane);
    gDC = nullptr;
    gFontID = 3;
    for (int i = 0; i < kPrepareStackDepth + 3; ++i) win->Prepare();
    EXPECT_EQ(DCStackIdx, kPrepareStackDepth);
    EXPECT_EQ(win->GetPrepareCount(), kPrepareStackDepth);
    HDC dc = win->GetDC();
    for (int i = 0; i < 3; ++i) win->UnPrepare();
    // The refused levels only undo their count: the stack is untouched.
    EXPECT_EQ(DCStackIdx, kPrepareStackDepth);
    EXPECT_EQ(gDC, dc);
    for (int i = 0; i < kPrepareStackDepth; ++i) win->UnPrepare();
    EXPECT_EQ(DCStackIdx, 0);
    EXPECT_EQ(gDC, nullptr);
    EXPECT_EQ(gFontID, 3);
    EXPECT_EQ(win->GetDC(), nullptr);
}

TEST_F(Geometry, ADestroyedWindowUndoesItsPrepares) {
    DocPane* p = MakePane(RECT{10, 10, 110, 60}, RECT{0, 0, 0, 0}, kWFChildPane);
    gDC = nullptr;
    const int base = DCStackIdx;
    p->Prepare();
    p->Prepare();
    p->Dispose();
    EXPECT_EQ(DCStackIdx, base);
    EXPECT_EQ(gDC, nullptr);
}

TEST_F(Geometry, DoubleBufferedPaintDrawsTheUpdateRectThroughABitmap) {
    DocPane* p = MakePane(RECT{0, 0, 200, 100}, RECT{0, 0, 200, 1000}, kWFChildPane);
    p->SetDoubleBuffered(1);
    RECT r{20, 30, 60, 50};
    p->InvalRect(&r);
    Drain();
    ASSERT_EQ(p->drawn.size(), 1u);
    EXPECT_EQ(p->drawn[0].left, 20);
    EXPECT_EQ(p->drawn[0].top, 30);
    EXPECT_EQ(p->drawn[0].right, 60);
    EXPECT_EQ(p->drawn[0].bottom, 50);
    ASSERT_NE(ghbmpNew, nullptr);
    BITMAP bm{};
    GetObjectA(ghbmpNew, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 40);
    EXPECT_EQ(bm.bmHeight, 20);
    EXPECT_EQ(p->IsDoubleBuffered(), 1);
    // The bands reached the screen at their pane positions.
    EXPECT_EQ(Pixel(p, 25, 31), AsPixel(DocPane::BandColour(1)));
    EXPECT_EQ(Pixel(p, 25, 49), AsPixel(DocPane::BandColour(3)));
    // The same through a scrolled origin.
    p->SetPaneOrigin(0, 160);
    p->drawn.clear();
    RECT s{0, 200, 50, 230};
    p->InvalRect(&s);
    Drain();
    ASSERT_EQ(p->drawn.size(), 1u);
    EXPECT_EQ(p->drawn[0].top, 200);
    EXPECT_EQ(Pixel(p, 10, 40), AsPixel(DocPane::BandColour(200 / 16)));
    EXPECT_EQ(gDC, nullptr);
    EXPECT_EQ(DCStackIdx, 0);
}

TEST_F(Geometry, TheMarqueeMarchesThroughItsEightFramesAtMostEverySixTicks) {
    // Frame 0 is the diagonal band; every later frame is it rotated down a row.
    const uint16_t frame0[8] = {0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C, 0x78};
    for (int k = 0; k < 8; ++k)
        for (int row = 0; row < 8; ++row) EXPECT_EQ(sAntPat[k][row], frame0[(row - k + 8) % 8]) << k << "/" << row;

    DocPane* p = MakePane(RECT{0, 0, 200, 100}, RECT{0, 0, 0, 0}, kWFChildPane);
    p->paintBands = false;
    TQPoint anchor{20, 20};
    TQPoint g = anchor;
    p->LocalToGlobal(&g);
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, g.x, g.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(5, g.x + 50, g.y + 40, QV_MOUSE_LEFT);
    QvInputScriptMouse(10, g.x + 50, g.y + 40, 0);
    for (int i = 0; i < 10 && !TQButton(); ++i) {
    }
    EXPECT_EQ(p->DoMarchAntClick(anchor), 1);
    QvInputScriptEnd();
    const RECT m = p->GetMarquee();
    EXPECT_EQ(m.left, 20);
    EXPECT_EQ(m.top, 20);
    EXPECT_EQ(m.right, 70);
    EXPECT_EQ(m.bottom, 60);

    sAntPatCount = 0;
    std::vector<int> stepTicks;
    int last = sAntPatCount;
    for (int tick = 0; tick < 80; ++tick) {
        QvClockAdvance(16);
        p->Idle();
        if (sAntPatCount != last) {
            stepTicks.push_back(tick);
            EXPECT_EQ(sAntPatCount, (last + 1) % 8);
            last = sAntPatCount;
        }
    }
    // A step only when more than six ticks have passed since the last one.
    ASSERT_GE(stepTicks.size(), 10u);
    for (size_t i = 1; i < stepTicks.size(); ++i) EXPECT_EQ(stepTicks[i] - stepTicks[i - 1], 7) << i;
    EXPECT_EQ(DCStackIdx, 0);

    // A click without a drag clears the marquee and starts none.
    EXPECT_EQ(p->DoMarchAntClick(anchor), 0);
    const RECT cleared = p->GetMarquee();
    EXPECT_TRUE(cleared.right <= cleared.left);
    const int frame = sAntPatCount;
    QvClockAdvance(1000);
    p->Idle();
    EXPECT_EQ(sAntPatCount, frame);
}

TEST_F(Geometry, APartOfTheDrawingGoesToTheClipboardAsABitmap) {
    DocPane* p = MakePane(RECT{0, 0, 200, 100}, RECT{0, 0, 200, 1000}, kWFChildPane);
    p->SetPaneOrigin(0, 32);  // what is copied is drawn afresh, wherever the pane is scrolled
    struct Case {
        RECT rect;
        bool useRect;
        int width;
        int height;
        int firstBand;
    };
    const Case cases[] = {
        {{10, 48, 40, 80}, true, 30, 32, 3},
        {{0, 0, 0, 0}, false, 200, 100, 2},  // no rect, no marquee: the pane rect
    };
    for (const Case& c : cases) {
        p->drawn.clear();
        RECT r = c.rect;
        ASSERT_EQ(p->BitMapToClipboard(c.useRect ? &r : nullptr, 0, 0), 0);
        ASSERT_EQ(p->drawn.size(), 1u);
        ASSERT_TRUE(OpenClipboard(nullptr));
        HANDLE block = GetClipboardData(CF_DIB);
        ASSERT_NE(block, nullptr);
        auto* bytes = static_cast<const unsigned char*>(GlobalLock(block));
        BITMAPINFOHEADER h;
        std::memcpy(&h, bytes, sizeof h);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, c.height);
        EXPECT_EQ(h.biBitCount, 32);
        ASSERT_GE(GlobalSize(block), sizeof h + static_cast<size_t>(c.width) * c.height * 4);
        // Rows are bottom-up: the last row of the block is the top of the rect.
        uint32_t top;
        std::memcpy(&top, bytes + sizeof h + static_cast<size_t>(c.height - 1) * c.width * 4, 4);
        EXPECT_EQ(top & 0xFFFFFF, AsPixel(DocPane::BandColour(c.firstBand)));
        GlobalUnlock(block);
        CloseClipboard();
    }
    EXPECT_EQ(DCStackIdx, 0);
    EXPECT_EQ(p->GetDC(), nullptr);
    QvResetClipboard();
}

TEST_F(Geometry, InteriorAndUseableRectsSizeTheWindowAroundTheClientArea) {
    win = Window("W", RECT{100, 100, 400, 300});
    RECT interior;
    win->GetInteriorRect(&interior);
    POINT origin{0, 0};
    ClientToScreen(win->GetWindHnd(), &origin);
    EXPECT_EQ(interior.left, origin.x);  // screen coordinates for a top-level window
    EXPECT_EQ(interior.top, origin.y);
    RECT want{interior.left, interior.top, interior.left + 250, interior.top + 120};
    win->SetInteriorRect(&want);
    RECT client;
    GetClientRect(win->GetWindHnd(), &client);
    EXPECT_EQ(client.right, 250);
    EXPECT_EQ(client.bottom, 120);
    RECT pr = win->GetPaneRect();
    EXPECT_EQ(pr.right - pr.left, 250);
    // The useable rect is the client area at the pane origin.
    win->SetPaneOrigin(5, 7);
    RECT useable;
    win->GetUseableRect(&useable);
    EXPECT_EQ(useable.left, 5);
    EXPECT_EQ(useable.top, 7);
    EXPECT_EQ(useable.right, 255);
    EXPECT_EQ(useable.bottom, 127);
    RECT bigger{0, 0, 300, 150};
    win->SetUseableRect(&bigger);
    GetClientRect(win->GetWindHnd(), &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 150);
    // The minimal pane rect leaves room for both scroll bars.
    RECT ext;
    win->GetExteriorRect(&ext);
    RECT minimal;
    win->GetMinPaneRect(&minimal);
    EXPECT_EQ(minimal.left, 5);
    EXPECT_EQ(minimal.right - minimal.left, ext.right - ext.left - GetSystemMetrics(SM_CXVSCROLL));
    EXPECT_EQ(minimal.bottom - minimal.top, ext.bottom - ext.top - GetSystemMetrics(SM_CYHSCROLL));
}

TEST_F(Geometry, AWindowWhosePlatformWindowIsGoneReportsItsRememberedRect) {
    win = Window("W", RECT{100, 100, 400, 300});
    RECT before{};
    win->GetExteriorRect(&before);
    // The platform forgets every window (as when a second application starts in
    // the same process); the view still answers from the rectangle it keeps.
    QvResetWindowing();
    RECT ext{-1, -1, -1, -1};
    win->GetExteriorRect(&ext);
    EXPECT_EQ(ext.left, before.left);
    EXPECT_EQ(ext.top, before.top);
    EXPECT_EQ(ext.right, before.right);
    EXPECT_EQ(ext.bottom, before.bottom);
    RECT minimal;
    win->GetMinPaneRect(&minimal);
    EXPECT_EQ(minimal.right - minimal.left, ext.right - ext.left - GetSystemMetrics(SM_CXVSCROLL));
}

}  // namespace
}  // namespace fwtest
