// The update region is a true region, not its bounding box: a paint reaches
// only the invalid rectangles, validating a part cuts it out, and a scroll in
// both directions repaints the uncovered L-shape only.
#include <gtest/gtest.h>

#include <map>

#include "platform/scrollbar.h"
#include "platform/scrollwindowex.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "platform/wingdi.h"
#include "tests/platform/win_fixture.h"

namespace {

using UpdateRegion = wintest::WinTest;

// Every paint fills its whole rcPaint with the current colour.
COLORREF gFill = RGB(0, 0, 0);
int gPaints = 0;

bool FillPaint(HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (msg == WM_ERASEBKGND) {
        *result = 1;
        return true;
    }
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH b = CreateSolidBrush(gFill);
    FillRect(dc, &ps.rcPaint, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    ++gPaints;
    *result = 0;
    return true;
}

uint32_t At(HWND hwnd, int x, int y) {
    POINT p{x, y};
    ClientToScreen(hwnd, &p);
    RECT wr;
    GetWindowRect(hwnd, &wr);
    QvSurface* s = QvWindowSurface(hwnd);
    return QvSurfacePixels(s)[static_cast<size_t>(p.y - wr.top) * (QvSurfaceStride(s) / 4) + (p.x - wr.left)] &
           0xFFFFFF;
}

constexpr uint32_t kBlack = 0x000000;
constexpr uint32_t kRed = 0xFF0000;

TEST_F(UpdateRegion, APaintReachesOnlyTheInvalidRectangles) {
    wintest::CurrentHook() = FillPaint;
    HWND w = Top(WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200});
    gFill = RGB(0, 0, 0);
    UpdateWindow(w);
    RECT a{10, 10, 30, 30};
    RECT b{150, 150, 170, 170};
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, FALSE);
    RECT box{};
    ASSERT_TRUE(GetUpdateRect(w, &box, FALSE));
    EXPECT_EQ(box.left, 10);
    EXPECT_EQ(box.bottom, 170);
    gFill = RGB(255, 0, 0);
    gPaints = 0;
    UpdateWindow(w);
    EXPECT_EQ(gPaints, 1);
    EXPECT_EQ(At(w, 20, 20), kRed);
    EXPECT_EQ(At(w, 160, 160), kRed);
    EXPECT_EQ(At(w, 90, 90), kBlack);   // inside the bounding box, outside the region
    EXPECT_EQ(At(w, 160, 20), kBlack);
}

TEST_F(UpdateRegion, ValidatingAPartCutsItOut) {
    wintest::CurrentHook() = FillPaint;
    HWND w = Top(WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200});
    gFill = RGB(0, 0, 0);
    UpdateWindow(w);
    RECT all{0, 0, 100, 100};
    InvalidateRect(w, &all, FALSE);
    RECT middle{40, 40, 60, 60};
    ValidateRect(w, &middle);
    gFill = RGB(255, 0, 0);
    UpdateWindow(w);
    EXPECT_EQ(At(w, 10, 10), kRed);
    EXPECT_EQ(At(w, 50, 50), kBlack);
    // Validating all of it leaves nothing to paint.
    InvalidateRect(w, &middle, FALSE);
    RECT cover{30, 30, 70, 70};
    ValidateRect(w, &cover);
    EXPECT_FALSE(GetUpdateRect(w, nullptr, FALSE));
}

TEST_F(UpdateRegion, ADiagonalScrollRepaintsTheLShapeOnly) {
    wintest::CurrentHook() = FillPaint;
    HWND w = Top(WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 200});
    gFill = RGB(0, 0, 0);
    UpdateWindow(w);
    RECT c;
    GetClientRect(w, &c);
    ScrollWindowEx(w, -10, -20, nullptr, nullptr, nullptr, nullptr, SW_INVALIDATE);
    gFill = RGB(255, 0, 0);
    gPaints = 0;
    UpdateWindow(w);
    EXPECT_EQ(gPaints, 1);
    EXPECT_EQ(At(w, c.right - 5, 5), kRed);           // right strip
    EXPECT_EQ(At(w, 5, c.bottom - 5), kRed);          // bottom strip
    EXPECT_EQ(At(w, 50, 50), kBlack);                 // moved pixels, not repainted
    EXPECT_EQ(At(w, c.right - 11, c.bottom - 21), kBlack);
}

}  // namespace

namespace {

// Each window fills its update region with its own colour.
std::map<HWND, COLORREF> gSiblingColour;

bool SiblingPaint(HWND hwnd, UINT msg, WPARAM, LPARAM, LRESULT* result) {
    if (msg == WM_ERASEBKGND) {
        *result = 1;
        return true;
    }
    if (msg != WM_PAINT) return false;
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HBRUSH b = CreateSolidBrush(gSiblingColour.count(hwnd) ? gSiblingColour[hwnd] : RGB(255, 255, 255));
    FillRect(dc, &ps.rcPaint, b);
    DeleteObject(b);
    EndPaint(hwnd, &ps);
    *result = 0;
    return true;
}

}  // namespace

TEST_F(UpdateRegion, ASiblingMovedOffAPaneOfAClippingParentLetsThePaneAndItsScrollBarShowThrough) {
    // The pane (red, with a horizontal scroll bar along its bottom) lies under
    // its sibling (blue), and was drawn with the sibling standing over it, as
    // when panes move one after the other. Once the sibling moves away, what
    // it covered is the pane's again: its rows and its scroll bar.
    wintest::CurrentHook() = SiblingPaint;
    HWND parent = Top(WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, RECT{0, 0, 200, 200});
    HWND pane = Child(parent, 1, RECT{0, 0, 100, 100}, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_HSCROLL);
    HWND over = Child(parent, 2, RECT{50, 50, 150, 150}, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS);
    SetScrollRange(pane, SB_HORZ, 0, 300, FALSE);
    SetWindowPos(over, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    gSiblingColour = {{parent, RGB(255, 255, 255)}, {pane, RGB(255, 0, 0)}, {over, RGB(0, 0, 255)}};
    UpdateWindow(parent);
    Drain();
    const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
    ASSERT_EQ(At(parent, 75, 75), 0x0000FFu);
    ASSERT_EQ(At(parent, 20, 20), kRed);
    const uint32_t bar = At(parent, 20, 100 - barHeight / 2);
    ASSERT_NE(bar, 0x0000FFu);
    ASSERT_NE(bar, 0xFFFFFFu) << "the scroll bar is shown";

    SetWindowPos(over, nullptr, 120, 120, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    UpdateWindow(parent);
    Drain();
    EXPECT_EQ(At(parent, 75, 75), kRed) << "the pane's rows where the sibling stood";
    EXPECT_EQ(At(parent, 75, 100 - barHeight / 2), bar) << "the pane's scroll bar where the sibling stood";
    EXPECT_EQ(At(parent, 110, 110), 0xFFFFFFu) << "the parent where the sibling stood";
    EXPECT_EQ(At(parent, 130, 130), 0x0000FFu);
    gSiblingColour.clear();
}
