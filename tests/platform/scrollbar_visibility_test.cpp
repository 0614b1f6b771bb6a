// A standard scroll bar shows when it gets a range and hides when its range
// becomes empty, taking its room from the client area and giving it back.
#include <gtest/gtest.h>

#include "platform/scrollbar.h"
#include "tests/platform/win_fixture.h"

namespace {

using ScrollBarVisibility = wintest::WinTest;

TEST_F(ScrollBarVisibility, TheRangeShowsAndHidesTheBar) {
    HWND w = Top(WS_POPUP | WS_VISIBLE, RECT{0, 0, 200, 100});
    RECT c;
    GetClientRect(w, &c);
    const int width = c.right;
    const int height = c.bottom;
    struct Step {
        int bar;
        int min;
        int max;
        DWORD style;
        int clientWidth;
        int clientHeight;
    };
    const int cx = GetSystemMetrics(SM_CXVSCROLL);
    const int cy = GetSystemMetrics(SM_CYHSCROLL);
    const Step steps[] = {
        {SB_VERT, 0, 50, WS_VSCROLL, width - cx, height},
        {SB_HORZ, 3, 9, WS_VSCROLL | WS_HSCROLL, width - cx, height - cy},
        {SB_VERT, 7, 7, WS_HSCROLL, width, height - cy},
        {SB_HORZ, 0, 0, 0, width, height},
    };
    for (const Step& s : steps) {
        ASSERT_TRUE(SetScrollRange(w, s.bar, s.min, s.max, FALSE));
        const DWORD style = static_cast<DWORD>(GetWindowLongA(w, GWL_STYLE)) & (WS_VSCROLL | WS_HSCROLL);
        EXPECT_EQ(style, s.style) << s.bar << " " << s.min << ".." << s.max;
        GetClientRect(w, &c);
        EXPECT_EQ(c.right, s.clientWidth);
        EXPECT_EQ(c.bottom, s.clientHeight);
        int lo = -1;
        int hi = -1;
        GetScrollRange(w, s.bar, &lo, &hi);
        EXPECT_EQ(lo, s.min);
        EXPECT_EQ(hi, s.max);
    }
}

}  // namespace
