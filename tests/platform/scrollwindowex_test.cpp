// ScrollWindowEx: the pixels move, the uncovered area is reported and (when
// asked) invalidated, so that the next paint covers only that strip; children
// move only when asked; a pending update area travels with the pixels.
#include <gtest/gtest.h>

#include <vector>

#include "platform/scrollwindowex.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "platform/wingdi.h"
#include "tests/platform/win_fixture.h"

namespace {

using ScrollEx = wintest::WinTest;

// The content row shown at client row y is y + gScrolled; each content row
// has its own colour.
int gScrolled = 0;
std::vector<RECT> gPainted;

COLORREF RowColour(int row) { return RGB(static_cast<BYTE>(row), static_cast<BYTE>(row * 3), 0x40); }

bool PaintRows(HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    gPainted.push_back(ps.rcPaint);
    for (int y = ps.rcPaint.top; y < ps.rcPaint.bottom; ++y) {
        RECT row{ps.rcPaint.left, y, ps.rcPaint.right, y + 1};
        HBRUSH b = CreateSolidBrush(RowColour(y + gScrolled));
        FillRect(dc, &row, b);
        DeleteObject(b);
    }
    EndPaint(hwnd, &ps);
    *result = 0;
    return true;
}

uint32_t ClientPixel(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    QvSurface* s = QvWindowSurface(hwnd);
    const uint32_t* px = QvSurfacePixels(s);
    return px[static_cast<size_t>(p.y - wr.top) * (QvSurfaceStride(s) / 4) + (p.x - wr.left)] & 0xFFFFFF;
}

uint32_t AsPixel(COLORREF c) {
    return (static_cast<uint32_t>(GetRValue(c)) << 16) | (static_cast<uint32_t>(GetGValue(c)) << 8) | GetBValue(c);
}

long Area(const std::vector<RECT>& rs) {
    long a = 0;
    for (const RECT& r : rs) a += static_cast<long>(r.right - r.left) * (r.bottom - r.top);
    return a;
}

TEST_F(ScrollEx, OnlyTheUncoveredStripIsRepainted) {
    gScrolled = 0;
    gPainted.clear();
    wintest::CurrentHook() = PaintRows;
    HWND w = Top(WS_POPUP | WS_VISIBLE, RECT{0, 0, 120, 100});
    Drain();
    RECT client;
    GetClientRect(w, &client);
    gPainted.clear();

    RECT update{};
    HRGN region = CreateRectRgn(0, 0, 0, 0);
    // Scroll the contents up by 10 rows: the bottom 10 rows are uncovered.
    gScrolled = 10;
    EXPECT_EQ(ScrollWindowEx(w, 0, -10, nullptr, nullptr, region, &update, SW_INVALIDATE | SW_ERASE), SIMPLEREGION);
    EXPECT_EQ(update.top, client.bottom - 10);
    EXPECT_EQ(update.bottom, client.bottom);
    EXPECT_EQ(update.left, 0);
    EXPECT_EQ(update.right, client.right);
    RECT box{};
    GetRgnBox(region, &box);
    EXPECT_EQ(box.top, update.top);
    UpdateWindow(w);
    ASSERT_EQ(gPainted.size(), 1u);
    EXPECT_EQ(Area(gPainted), static_cast<long>(client.right) * 10);
    // Every row shows the content row it should: moved or repainted.
    for (int y : {0, 5, 50, static_cast<int>(client.bottom) - 11, static_cast<int>(client.bottom) - 1})
        EXPECT_EQ(ClientPixel(w, 3, y), AsPixel(RowColour(y + 10))) << y;

    // Both directions at once uncover an L-shaped area of two rectangles.
    gPainted.clear();
    EXPECT_EQ(ScrollWindowEx(w, -4, -6, nullptr, nullptr, region, &update, 0), COMPLEXREGION);
    EXPECT_EQ(update.left, 0);
    EXPECT_EQ(update.top, 0);
    EXPECT_EQ(update.right, client.right);
    EXPECT_EQ(update.bottom, client.bottom);
    EXPECT_TRUE(PtInRegion(region, client.right - 1, 1));
    EXPECT_TRUE(PtInRegion(region, 1, client.bottom - 1));
    EXPECT_FALSE(PtInRegion(region, 1, 1));
    // Without SW_INVALIDATE nothing is marked for painting.
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
    DeleteObject(region);

    // No movement: nothing uncovered. A dead window: an error.
    EXPECT_EQ(ScrollWindowEx(w, 0, 0, nullptr, nullptr, nullptr, &update, SW_INVALIDATE), NULLREGION);
    EXPECT_EQ(update.right - update.left, 0);
    HWND dead = Top(WS_POPUP);
    DestroyWindow(dead);
    EXPECT_EQ(ScrollWindowEx(dead, 0, 1, nullptr, nullptr, nullptr, nullptr, 0), ERROR);
}

// A pane taller than its parent shows only its top; what scrolls into that
// part from below the parent's edge was never on the screen to be moved, so
// it is repainted, also when the pane scrolls further than it shows.
TEST_F(ScrollEx, WhatComesFromBeyondTheParentsEdgeIsRepainted) {
    gPainted.clear();
    wintest::CurrentHook() = PaintRows;
    HWND parent = Top(WS_POPUP | WS_VISIBLE, RECT{0, 0, 120, 100});
    HWND pane = Child(parent, 1, RECT{0, 0, 120, 200});
    struct Case {
        int by;  // rows the contents move up
        std::vector<int> rows;  // shown rows checked
    } cases[] = {{30, {0, 40, 69, 70, 85, 99}}, {150, {0, 10, 49, 50, 99}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.by);
        gScrolled = 0;
        InvalidateRect(pane, nullptr, TRUE);
        UpdateWindow(pane);
        gScrolled = c.by;
        ScrollWindowEx(pane, 0, -c.by, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE | SW_ERASE);
        UpdateWindow(pane);
        for (int y : c.rows) EXPECT_EQ(ClientPixel(pane, 3, y), AsPixel(RowColour(y + c.by))) << y;
    }
}

TEST_F(ScrollEx, ChildrenMoveOnlyWhenAsked) {
    HWND w = Top(WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 150});
    HWND c = Child(w, 1, RECT{10, 20, 50, 60});
    auto childTop = [&] {
        RECT r;
        GetWindowRect(c, &r);
        POINT p{r.left, r.top};
        ScreenToClient(w, &p);
        return p;
    };
    ScrollWindowEx(w, 0, -5, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    EXPECT_EQ(childTop().y, 20);
    ScrollWindowEx(w, 3, -5, nullptr, nullptr, nullptr, nullptr, SW_SCROLLCHILDREN);
    EXPECT_EQ(childTop().x, 13);
    EXPECT_EQ(childTop().y, 15);
    // The short form moves them when the whole area scrolls.
    ScrollWindow(w, 0, 10, nullptr, nullptr);
    EXPECT_EQ(childTop().y, 25);
    RECT part{0, 0, 100, 100};
    ScrollWindow(w, 0, 10, &part, nullptr);
    EXPECT_EQ(childTop().y, 25);
}

TEST_F(ScrollEx, APendingUpdateInsideTheAreaTravelsWithThePixels) {
    HWND w = Top(WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 150});
    Drain();
    RECT pending{10, 40, 30, 50};
    InvalidateRect(w, &pending, FALSE);
    RECT area{0, 0, 100, 100};
    ScrollWindowEx(w, 0, -20, &area, &area, nullptr, nullptr, 0);
    RECT u{};
    ASSERT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(u.top, 20);
    EXPECT_EQ(u.bottom, 30);
    EXPECT_EQ(u.left, 10);
    // Only the scrolled rect's strip is uncovered.
    RECT update{};
    EXPECT_EQ(ScrollWindowEx(w, 0, -20, &area, &area, nullptr, &update, 0), SIMPLEREGION);
    EXPECT_EQ(update.left, 0);
    EXPECT_EQ(update.right, 100);
    EXPECT_EQ(update.top, 80);
    EXPECT_EQ(update.bottom, 100);
}

}  // namespace
