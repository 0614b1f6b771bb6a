// The caret's show count and ownership, and the standard scroll bars' ranges,
// positions and style bits.
#include <gtest/gtest.h>

#include "platform/caret.h"
#include "platform/scrollbar.h"
#include "tests/platform/win_fixture.h"

namespace {

using CaretTest = wintest::WinTest;
using ScrollBarTest = wintest::WinTest;

// The caret test follows one caret from its creation in window a through nested hides and shows, a
// move and the end of its window; window b is there to be refused. The scroll bar tests set ranges
// and positions, read them back, and then measure the room a bar takes from the client area. Later
// checks build on the state that earlier calls left, so the order of the steps matters.
TEST_F(CaretTest, ShowsOnlyWhenEveryHideIsUndone) {
    HWND a = Top();
    HWND b = Top();
    EXPECT_EQ(QvGetCaretState().owner, nullptr);
    ASSERT_TRUE(CreateCaret(a, nullptr, 8, 2));
    EXPECT_FALSE(QvGetCaretState().visible);  // created hidden
    EXPECT_TRUE(ShowCaret(a));
    EXPECT_TRUE(QvGetCaretState().visible);
    // A null window stands for whichever window owns the caret. The pending hides go to 1 here, to
    // 2 with the next call, then back to 1 and 0 with the two shows of window a; the refused show
    // of b does not count.
    EXPECT_TRUE(HideCaret(nullptr));
    EXPECT_TRUE(HideCaret(a));
    EXPECT_TRUE(ShowCaret(a));
    EXPECT_FALSE(QvGetCaretState().visible);  // one hide still pending
    EXPECT_FALSE(ShowCaret(b));               // not its caret
    EXPECT_TRUE(ShowCaret(a));
    EXPECT_TRUE(QvGetCaretState().visible);
    EXPECT_TRUE(ShowCaret(a));  // more shows than hides stay visible
    EXPECT_TRUE(SetCaretPos(16, 30));
    QvCaretState s = QvGetCaretState();
    EXPECT_EQ(s.rect.left, 16);
    EXPECT_EQ(s.rect.top, 30);
    // The rectangle is the position plus the size given to CreateCaret: 16 + 8 = 24 across and 30
    // + 2 = 32 down.
    EXPECT_EQ(s.rect.right, 24);
    EXPECT_EQ(s.rect.bottom, 32);
    // The caret goes with its window.
    DestroyWindow(a);
    EXPECT_EQ(QvGetCaretState().owner, nullptr);
    POINT p;
    EXPECT_FALSE(GetCaretPos(&p));
    EXPECT_FALSE(DestroyCaret());
}

TEST_F(ScrollBarTest, PositionsStayInsideTheRange) {
    HWND w = Top(WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_VISIBLE);
    struct Step {
        int min, max, pos, want;
    };
    // A position outside the range lands on the nearer end: 11 in 0..10 becomes 10, and 0 in 5..8
    // becomes 5.
    const Step steps[] = {{0, 10, 5, 5}, {0, 10, 11, 10}, {0, 10, -3, 0}, {2, 4, 3, 3}, {5, 8, 0, 5}};
    for (const Step& s : steps) {
        ASSERT_TRUE(SetScrollRange(w, SB_VERT, s.min, s.max, TRUE));
        SetScrollPos(w, SB_VERT, s.pos, TRUE);
        EXPECT_EQ(GetScrollPos(w, SB_VERT), s.want) << s.min << ".." << s.max << " set " << s.pos;
    }
    // Narrowing the range pulls the position in; a reversed range is refused.
    SetScrollRange(w, SB_VERT, 0, 100, FALSE);
    SetScrollPos(w, SB_VERT, 90, FALSE);
    // The answer is the position before the call, 90; the bar now stands at 50, which the range
    // 0..20 then pulls down to 20.
    EXPECT_EQ(SetScrollPos(w, SB_VERT, 50, FALSE), 90);
    SetScrollRange(w, SB_VERT, 0, 20, FALSE);
    EXPECT_EQ(GetScrollPos(w, SB_VERT), 20);
    EXPECT_FALSE(SetScrollRange(w, SB_VERT, 5, 4, FALSE));
    // The refused range 5..4 must leave 0..20 in force; starting from -1 shows that both values
    // were really written.
    int lo = -1, hi = -1;
    GetScrollRange(w, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 20);
    // The bars are independent.
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), 0);
}

TEST_F(ScrollBarTest, ShowingABarTakesItsRoomFromTheClientArea) {
    HWND w = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    RECT before;
    GetClientRect(w, &before);
    ASSERT_TRUE(ShowScrollBar(w, SB_HORZ, TRUE));
    EXPECT_TRUE(GetWindowLongA(w, GWL_STYLE) & WS_HSCROLL);
    RECT with;
    GetClientRect(w, &with);
    // A horizontal bar takes its height off the bottom and leaves the width alone.
    EXPECT_EQ(with.bottom, before.bottom - GetSystemMetrics(SM_CYHSCROLL));
    EXPECT_EQ(with.right, before.right);
    // SB_BOTH may name a bar that was not shown: the vertical one is still off here, and the call
    // succeeds.
    ASSERT_TRUE(ShowScrollBar(w, SB_BOTH, FALSE));
    EXPECT_FALSE(GetWindowLongA(w, GWL_STYLE) & (WS_HSCROLL | WS_VSCROLL));
    RECT after;
    GetClientRect(w, &after);
    EXPECT_EQ(after.bottom, before.bottom);
    EXPECT_FALSE(ShowScrollBar(nullptr, SB_HORZ, TRUE));
}

}  // namespace
