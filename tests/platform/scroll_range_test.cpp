// The range a window's standard scroll bar reports before anyone set it.
#include <gtest/gtest.h>

#include "platform/scrollbar.h"
#include "tests/platform/win_fixture.h"

namespace {

using ScrollRange = wintest::WinTest;

TEST_F(ScrollRange, AWindowWithoutTheBarHasAnEmptyRangeUntilOneIsSet) {
    struct Case {
        DWORD style;
        int bar;
        int min;
        int max;
    } cases[] = {
        {WS_OVERLAPPEDWINDOW, SB_VERT, 0, 0},
        {WS_OVERLAPPEDWINDOW, SB_HORZ, 0, 0},
        {WS_OVERLAPPEDWINDOW | WS_VSCROLL, SB_VERT, 0, 100},
        {WS_OVERLAPPEDWINDOW | WS_VSCROLL, SB_HORZ, 0, 0},
        {WS_OVERLAPPEDWINDOW | WS_HSCROLL, SB_HORZ, 0, 100},
    };
    for (const Case& c : cases) {
        // A new window for each case, so that no range from an earlier one can show through.
        HWND w = Top(c.style);
        // No case expects -1, so a call that leaves its outputs unwritten fails the checks below.
        int lo = -1;
        int hi = -1;
        EXPECT_TRUE(GetScrollRange(w, c.bar, &lo, &hi));
        EXPECT_EQ(lo, c.min) << std::hex << c.style << " bar " << c.bar;
        EXPECT_EQ(hi, c.max) << std::hex << c.style << " bar " << c.bar;
        DestroyWindow(w);
    }
    HWND w = Top(WS_OVERLAPPEDWINDOW);
    ASSERT_TRUE(SetScrollRange(w, SB_VERT, 3, 40, FALSE));
    int lo = 0;
    int hi = 0;
    GetScrollRange(w, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 3);
    EXPECT_EQ(hi, 40);
    // hi still holds 40 from the vertical bar, so a 0 here shows both that the call wrote it and
    // that setting one bar's range left the other's empty.
    GetScrollRange(w, SB_HORZ, &lo, &hi);
    EXPECT_EQ(hi, 0);
}

}  // namespace
