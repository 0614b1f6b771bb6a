// The messages ShowWindow and SetWindowPos send, in order, before they return:
// the window wrapper tells a size change made while a window is being shown or
// closed from one the user made by what arrives inside these calls.
#include <gtest/gtest.h>

#include "tests/platform/win_fixture.h"

namespace {

using ShowOrder = wintest::WinTest;

const std::set<UINT> kGeometry = {WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE, WM_MOVE};

TEST_F(ShowOrder, ShowingAHiddenWindowAnnouncesItFirstWithoutASizeNotice) {
    HWND w = Top(WS_OVERLAPPEDWINDOW);
    wintest::Log().clear();
    ShowWindow(w, SW_SHOW);
    EXPECT_EQ(Seq(kGeometry, w), (std::vector<UINT>{WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED}));
    EXPECT_TRUE(IsWindowVisible(w));
    // Showing a shown window again sends nothing.
    wintest::Log().clear();
    ShowWindow(w, SW_SHOW);
    EXPECT_TRUE(Seq({WM_SHOWWINDOW, WM_SIZE, WM_MOVE}, w).empty());
}

TEST_F(ShowOrder, ResizesAndMovesSendChangingChangedAndTheirNoticeBeforeReturning) {
    HWND w = Top();
    struct Case {
        int x, y, cx, cy;
        UINT flags;
        std::vector<UINT> seq;
    } cases[] = {
        {0, 0, 250, 150, SWP_NOMOVE, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_SIZE}},
        {30, 40, 0, 0, SWP_NOSIZE, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE}},
        {50, 60, 260, 170, 0, {WM_WINDOWPOSCHANGING, WM_WINDOWPOSCHANGED, WM_MOVE, WM_SIZE}},
    };
    for (const Case& c : cases) {
        wintest::Log().clear();
        SetWindowPos(w, nullptr, c.x, c.y, c.cx, c.cy, c.flags | SWP_NOZORDER | SWP_NOACTIVATE);
        EXPECT_EQ(Seq(kGeometry, w), c.seq) << c.x << "," << c.cx;
    }
}

TEST_F(ShowOrder, AWindowThatAnswersChangingItselfIsStillMovedAndSized) {
    // The framework's windows answer WM_WINDOWPOSCHANGING with 0 and leave the
    // default procedure out.
    wintest::CurrentHook() = [](HWND, UINT msg, WPARAM, LPARAM, LRESULT* r) {
        if (msg != WM_WINDOWPOSCHANGING) return false;
        *r = 0;
        return true;
    };
    HWND w = Top();
    SetWindowPos(w, nullptr, 10, 20, 300, 200, SWP_NOZORDER | SWP_NOACTIVATE);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right - r.left, 300);
    EXPECT_NE(Find(WM_SIZE, w), nullptr);
}

// A size change made while the window is being shown arrives inside ShowWindow.
TEST_F(ShowOrder, ASizeChangeMadeWhileShowingArrivesBeforeShowWindowReturns) {
    static bool inShow = false;
    static int sizesInShow = 0;
    sizesInShow = 0;
    wintest::CurrentHook() = [](HWND h, UINT msg, WPARAM wParam, LPARAM, LRESULT*) {
        if (msg == WM_SHOWWINDOW && wParam) SetWindowPos(h, nullptr, 0, 0, 200, 120, SWP_NOMOVE | SWP_NOZORDER);
        if (msg == WM_SIZE && inShow) ++sizesInShow;
        return false;
    };
    HWND w = Top(WS_OVERLAPPEDWINDOW);
    inShow = true;
    ShowWindow(w, SW_SHOW);
    inShow = false;
    EXPECT_EQ(sizesInShow, 1);
}

}  // namespace
