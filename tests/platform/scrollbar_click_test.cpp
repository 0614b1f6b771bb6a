// The mouse on a window's standard scroll bars, from scripted input on the fake
// clock: the arrows step a line, the track beside the thumb a page, a held
// arrow or track repeats on the timer, the dragged thumb tracks the pointer,
// and every press ends with SB_ENDSCROLL. The window gets the codes and sets
// the position itself; the bar is drawn with its arrows and follows the
// position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/mdi.h"
#include "platform/scrollbar.h"
#include "platform/surface.h"
#include "platform/window_display.h"
#include "platform/winuser.h"
#include "tests/scripting/scripted_input.h"

namespace {

// What the window got: the message, its code and position, and when.
struct Got {
    UINT msg;
    int code;
    int pos;
    DWORD at;
};

std::vector<Got>& Gots() {
    static std::vector<Got> got;
    return got;
}

constexpr int kPage = 10;

// A window that scrolls as a Windows program does: a line is 1, a page 10, the
// thumb goes where it is dragged; the position is set by the window.
LRESULT CALLBACK ScrollingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_VSCROLL || msg == WM_HSCROLL) {
        const int bar = msg == WM_VSCROLL ? SB_VERT : SB_HORZ;
        const int code = LOWORD(wParam);
        const int thumb = static_cast<short>(HIWORD(wParam));
        Gots().push_back(Got{msg, code, thumb, GetTickCount()});
        EXPECT_EQ(lParam, 0) << "a standard bar's message names no control";
        const int pos = GetScrollPos(hwnd, bar);
        switch (code) {
            case SB_LINEUP: SetScrollPos(hwnd, bar, pos - 1, TRUE); break;
            case SB_LINEDOWN: SetScrollPos(hwnd, bar, pos + 1, TRUE); break;
            case SB_PAGEUP: SetScrollPos(hwnd, bar, pos - kPage, TRUE); break;
            case SB_PAGEDOWN: SetScrollPos(hwnd, bar, pos + kPage, TRUE); break;
            case SB_THUMBTRACK:
            case SB_THUMBPOSITION: SetScrollPos(hwnd, bar, thumb, TRUE); break;
            default: break;
        }
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The window: 300 x 200 at (100, 100) without a frame, both bars 16 pixels
// thick, so its client area is 284 x 184. Along each bar: an arrow of 16 at
// either end, the track between, the thumb (16) moving over the rest: 136
// pixels of the vertical bar (184 long), 236 of the horizontal one (284). A
// range of 0..136 and 0..236 moves each thumb a pixel a position: at
// position p its start is 16 + p from the bar's start.
constexpr int kLeft = 100, kTop = 100;
constexpr int kVBarX = kLeft + 284 + 8;  // the middle of the vertical bar
constexpr int kHBarY = kTop + 184 + 8;   // the middle of the horizontal bar
constexpr int kVRange = 136, kHRange = 236;

class ScrollBarClicks : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(700000);
        QvResetWindowing();
        QvResetInput();
        Gots().clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = ScrollingProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "Scrolling";
        ASSERT_TRUE(RegisterClassA(&wc));
        win = CreateWindowExA(0, "Scrolling", "", WS_POPUP | WS_VISIBLE, kLeft, kTop, 300, 200, nullptr, nullptr,
                              nullptr, nullptr);
        ASSERT_TRUE(win);
        SetScrollRange(win, SB_VERT, 0, kVRange, TRUE);
        SetScrollRange(win, SB_HORZ, 0, kHRange, TRUE);
        RECT c{};
        GetClientRect(win, &c);
        ASSERT_EQ(c.right, 284);
        ASSERT_EQ(c.bottom, 184);
        Play();
    }

    void TearDown() override {
        QvInputScriptEnd();
        QvResetWindowing();
        QvResetInput();
        QvClockUseFake(false);
    }

    // Runs the queue until the script has said everything and nothing waits.
    static void Play() { QvInputScriptPlay(); }

    // A press at (x, y) held for `holdMs`, moved through `moves` while held.
    void Press(int x, int y, DWORD holdMs, const std::vector<POINT>& moves = {}) {
        Gots().clear();
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, x, y, 0);
        QvInputScriptMouse(10, x, y, QV_MOUSE_LEFT);
        DWORD t = 10;
        POINT last{x, y};
        for (const POINT& p : moves) {
            t += 20;
            QvInputScriptMouse(t, p.x, p.y, QV_MOUSE_LEFT);
            last = p;
        }
        QvInputScriptMouse(std::max<DWORD>(t + 20, 10 + holdMs), last.x, last.y, 0);
        Play();
    }

    static std::vector<std::string> Codes() {
        std::vector<std::string> out;
        for (const Got& g : Gots()) {
            std::string s = g.msg == WM_VSCROLL ? "V" : "H";
            static const char* const kNames[] = {"LINEUP",    "LINEDOWN",   "PAGEUP", "PAGEDOWN", "THUMBPOSITION",
                                                 "THUMBTRACK", "TOP",       "BOTTOM", "ENDSCROLL"};
            s += g.code >= 0 && g.code <= 8 ? kNames[g.code] : "?";
            if (g.code == SB_THUMBTRACK || g.code == SB_THUMBPOSITION) s += " " + std::to_string(g.pos);
            out.push_back(s);
        }
        return out;
    }

    // The colour of a screen point of the window's pixels.
    uint32_t PixelAt(int x, int y) const {
        QvSurface* s = QvWindowSurface(win);
        return QvSurfacePixels(s)[static_cast<size_t>(y - kTop) * (QvSurfaceStride(s) / 4) + (x - kLeft)] & 0xFFFFFF;
    }

    HWND win = nullptr;
};

TEST_F(ScrollBarClicks, EachPartOfTheBarsSendsItsCodeAndTheWindowSetsThePosition) {
    // The thumbs start at position 50: the vertical one from y 166 to 182
    // (100 + 16 + 50), the horizontal one from x 166 to 182.
    struct Case {
        const char* what;
        int bar;
        int x, y;
        std::vector<POINT> drag;
        std::vector<std::string> codes;
        int pos;
    } cases[] = {
        {"up arrow", SB_VERT, kVBarX, kTop + 8, {}, {"VLINEUP", "VENDSCROLL"}, 49},
        {"down arrow", SB_VERT, kVBarX, kTop + 184 - 8, {}, {"VLINEDOWN", "VENDSCROLL"}, 51},
        {"track above the thumb", SB_VERT, kVBarX, kTop + 40, {}, {"VPAGEUP", "VENDSCROLL"}, 40},
        {"track below the thumb", SB_VERT, kVBarX, kTop + 120, {}, {"VPAGEDOWN", "VENDSCROLL"}, 60},
        // Taken 4 pixels into the thumb: dragged down 20 and 30 pixels, then
        // up beyond the top of the track (the range's start).
        {"thumb dragged",
         SB_VERT,
         kVBarX,
         kTop + 70,
         {{kVBarX, kTop + 90}, {kVBarX + 5, kTop + 100}, {kVBarX, kTop + 100}},
         {"VTHUMBTRACK 70", "VTHUMBTRACK 80", "VTHUMBPOSITION 80", "VENDSCROLL"},
         80},
        {"thumb dragged off the start",
         SB_VERT,
         kVBarX,
         kTop + 70,
         {{kVBarX, kTop + 60}, {kVBarX, kTop - 30}},
         {"VTHUMBTRACK 40", "VTHUMBTRACK 0", "VTHUMBPOSITION 0", "VENDSCROLL"},
         0},
        {"thumb pressed, not moved", SB_VERT, kVBarX, kTop + 75, {}, {"VTHUMBPOSITION 50", "VENDSCROLL"}, 50},
        {"left arrow", SB_HORZ, kLeft + 8, kHBarY, {}, {"HLINEUP", "HENDSCROLL"}, 49},
        {"right arrow", SB_HORZ, kLeft + 284 - 8, kHBarY, {}, {"HLINEDOWN", "HENDSCROLL"}, 51},
        {"track left of the thumb", SB_HORZ, kLeft + 40, kHBarY, {}, {"HPAGEUP", "HENDSCROLL"}, 40},
        {"track right of the thumb", SB_HORZ, kLeft + 200, kHBarY, {}, {"HPAGEDOWN", "HENDSCROLL"}, 60},
        {"horizontal thumb dragged",
         SB_HORZ,
         kLeft + 70,
         kHBarY,
         {{kLeft + 82, kHBarY}},
         {"HTHUMBTRACK 62", "HTHUMBPOSITION 62", "HENDSCROLL"},
         62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SetScrollPos(win, SB_VERT, 50, TRUE);
        SetScrollPos(win, SB_HORZ, 50, TRUE);
        // Each press a while after the last: no double clicks.
        QvClockSetFake(GetTickCount() + 1000);
        Press(c.x, c.y, 100, c.drag);
        EXPECT_EQ(Codes(), c.codes);
        EXPECT_EQ(GetScrollPos(win, c.bar), c.pos);
        EXPECT_EQ(GetScrollPos(win, c.bar == SB_VERT ? SB_HORZ : SB_VERT), 50) << "the other bar";
        EXPECT_EQ(GetCapture(), nullptr);
    }
}

TEST_F(ScrollBarClicks, AHeldArrowRepeatsAfterAPauseThenSteadilyOnTheTimer) {
    SetScrollPos(win, SB_VERT, 50, TRUE);
    const DWORD start = GetTickCount();
    // Pressed at 10 ms, let go at 585 ms: the press, then 400 ms later the
    // first repeat, then one every 50 ms (each a little later as the
    // scripted polls take their time).
    Press(kVBarX, kTop + 184 - 8, 575);
    ASSERT_EQ(Codes(), (std::vector<std::string>{"VLINEDOWN", "VLINEDOWN", "VLINEDOWN", "VLINEDOWN", "VLINEDOWN",
                                                 "VENDSCROLL"}));
    EXPECT_EQ(GetScrollPos(win, SB_VERT), 55);
    const DWORD pressed = Gots()[0].at - start;
    EXPECT_GE(pressed, 10u);
    EXPECT_LE(pressed, 13u);
    for (size_t i = 1; i + 1 < Gots().size(); ++i) {
        const DWORD gap = Gots()[i].at - Gots()[i - 1].at;
        EXPECT_GE(gap, i == 1 ? 400u : 50u) << i;
        EXPECT_LE(gap, i == 1 ? 405u : 55u) << i;
    }
}

TEST_F(ScrollBarClicks, AHeldTrackPagesUntilTheThumbReachesThePointer) {
    SetScrollPos(win, SB_VERT, 0, TRUE);
    // Held at y 200 for a second: the thumb (at 116 + position) covers the
    // pointer from position 70 on, and the paging stops there.
    Press(kVBarX, kTop + 100, 1000);
    EXPECT_EQ(Codes(), (std::vector<std::string>{"VPAGEDOWN", "VPAGEDOWN", "VPAGEDOWN", "VPAGEDOWN", "VPAGEDOWN",
                                                 "VPAGEDOWN", "VPAGEDOWN", "VENDSCROLL"}));
    EXPECT_EQ(GetScrollPos(win, SB_VERT), 70);
}

TEST_F(ScrollBarClicks, AHeldArrowLeftByThePointerPausesUntilItComesBack) {
    SetScrollPos(win, SB_VERT, 50, TRUE);
    Gots().clear();
    QvInputScriptBegin(1);
    const int y = kTop + 8;
    QvInputScriptMouse(0, kVBarX, y, 0);
    QvInputScriptMouse(10, kVBarX, y, QV_MOUSE_LEFT);       // LINEUP
    QvInputScriptMouse(300, kVBarX - 100, y, QV_MOUSE_LEFT);  // off the arrow before the first repeat
    QvInputScriptMouse(800, kVBarX, y, QV_MOUSE_LEFT);      // back: repeats at 810, 860
    QvInputScriptMouse(890, kVBarX, y, 0);
    Play();
    EXPECT_EQ(Codes(), (std::vector<std::string>{"VLINEUP", "VLINEUP", "VLINEUP", "VENDSCROLL"}));
    EXPECT_EQ(GetScrollPos(win, SB_VERT), 47);
}

TEST_F(ScrollBarClicks, AClickAlreadyReleasedWhenTakenUpStepsOnce) {
    // A busy program finds the press and the release both queued.
    SetScrollPos(win, SB_VERT, 50, TRUE);
    Gots().clear();
    QvInjectMouse(kVBarX, kTop + 184 - 8, 0);
    QvInjectMouse(kVBarX, kTop + 184 - 8, QV_MOUSE_LEFT);
    QvInjectMouse(kVBarX, kTop + 184 - 8, 0);
    QvClockSetFake(GetTickCount() + 2000);
    Play();
    EXPECT_EQ(Codes(), (std::vector<std::string>{"VLINEDOWN", "VENDSCROLL"}));
    EXPECT_EQ(GetScrollPos(win, SB_VERT), 51);
}

TEST_F(ScrollBarClicks, TheBarShowsItsArrowsAndItsThumbFollowsThePosition) {
    const uint32_t text = GetSysColor(COLOR_BTNTEXT) & 0xFFFFFF;
    const uint32_t track = GetSysColor(COLOR_SCROLLBAR) & 0xFFFFFF;
    // Each arrow box holds a triangle pointing out of the bar: from its tip
    // the rows (or columns) of its pixels widen towards the track. Counted
    // inside the box's edges.
    auto across = [&](int along, bool vertical, int from) {
        int n = 0;
        for (int k = from + 2; k < from + 14; ++k) n += PixelAt(vertical ? k : along, vertical ? along : k) == text;
        return n;
    };
    struct Arrow {
        const char* what;
        bool vertical;
        int start;   // the box's first pixel along the bar
        int across;  // the bar's first pixel across it
        int towards;  // +1: the tip is at the box's start (up, left); -1: at its end
    } arrows[] = {
        {"up", true, kTop, kLeft + 284, +1},
        {"down", true, kTop + 184 - 16, kLeft + 284, -1},
        {"left", false, kLeft, kTop + 184, +1},
        {"right", false, kLeft + 284 - 16, kTop + 184, -1},
    };
    for (const Arrow& a : arrows) {
        SCOPED_TRACE(a.what);
        std::vector<int> rows;  // from the tip's side of the box to the other
        for (int i = 2; i < 14; ++i) rows.push_back(across(a.towards > 0 ? a.start + i : a.start + 15 - i, a.vertical, a.across));
        size_t tip = 0;
        while (tip < rows.size() && rows[tip] == 0) ++tip;
        ASSERT_LT(tip + 3, rows.size()) << "no triangle";
        EXPECT_EQ(rows[tip], 1);
        EXPECT_GT(rows[tip + 1], rows[tip]);
        EXPECT_GT(rows[tip + 2], rows[tip + 1]);
    }
    // The thumb's raised edge marks its first row: at position 0 the row at
    // 116; after a click on the down arrow (the window sets position 1) the
    // row at 117, and the track again at 116.
    SetScrollPos(win, SB_VERT, 0, TRUE);
    const int x = kLeft + 284 + 8;
    const uint32_t edge = PixelAt(x, kTop + 16);
    ASSERT_NE(edge, track);
    Press(kVBarX, kTop + 184 - 8, 50);
    ASSERT_EQ(GetScrollPos(win, SB_VERT), 1);
    EXPECT_EQ(PixelAt(x, kTop + 17), edge);
    EXPECT_EQ(PixelAt(x, kTop + 16), track) << "the old thumb's edge is gone";
}

LRESULT CALLBACK DocumentProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefMDIChildProcA(hwnd, msg, wParam, lParam);
}

// The MDI client scrolls its children with its bars; while its thumb is
// dragged the range it was taken in stays, so that the children move as far
// as the thumb and no further: neither the drag's later steps nor the
// release move them again by what the earlier steps did.
TEST_F(ScrollBarClicks, TheMdiClientsDraggedThumbMovesTheChildrenAsFarAsTheThumb) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DocumentProc;
    wc.lpszClassName = "Document";
    ASSERT_TRUE(RegisterClassA(&wc));
    DestroyWindow(win);
    HWND frame = CreateWindowExA(0, "Scrolling", "", WS_POPUP | WS_VISIBLE, kLeft, kTop, 298, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    CLIENTCREATESTRUCT ccs{nullptr, 1000};
    // 298 wide: its horizontal bar's thumb has 250 pixels to move in.
    HWND client = CreateWindowExA(0, "MDICLIENT", nullptr, WS_CHILD | WS_VISIBLE | WS_HSCROLL, 0, 0, 298, 200, frame,
                                  nullptr, nullptr, &ccs);
    ASSERT_TRUE(client);
    MDICREATESTRUCTA mcs{"Document", "doc", nullptr, 10, 10, 100, 100, WS_VISIBLE, 0};
    HWND doc = reinterpret_cast<HWND>(SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
    ASSERT_TRUE(doc);
    // A child reaching 250 pixels out to the right: the range is 0..250, a
    // position a pixel of the thumb's way.
    SetWindowPos(doc, nullptr, 248, 10, 300, 100, SWP_NOZORDER | SWP_NOACTIVATE);
    int lo = 0, hi = 0;
    GetScrollRange(client, SB_HORZ, &lo, &hi);
    ASSERT_EQ(lo, 0);
    ASSERT_EQ(hi, 250);
    Play();
    auto left = [&] {
        RECT r{};
        GetWindowRect(doc, &r);
        return static_cast<int>(r.left - kLeft);
    };
    // The thumb (at 16..32 along the bar) taken 4 pixels in, dragged on by 40.
    const int y = kTop + 192;
    Gots().clear();
    QvClockSetFake(GetTickCount() + 1000);
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, kLeft + 20, y, 0);
    QvInputScriptMouse(10, kLeft + 20, y, QV_MOUSE_LEFT);
    QvInputScriptMouse(30, kLeft + 40, y, QV_MOUSE_LEFT);
    QvInputScriptMouse(50, kLeft + 60, y, QV_MOUSE_LEFT);
    QvInputScriptMouse(70, kLeft + 60, y, 0);
    Play();
    EXPECT_EQ(left(), 248 - 40);
    // Worked out again once the drag ended: the child reaches 40 pixels less
    // far, and the view is at the range's start again.
    GetScrollRange(client, SB_HORZ, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 210);
    EXPECT_EQ(GetScrollPos(client, SB_HORZ), 0);
    DestroyWindow(frame);
}

}  // namespace
