// Input: the scripted source driving polling loops, mouse routing (capture,
// activation, double clicks, swapped buttons), key state and the wheel.
#include <gtest/gtest.h>

#include "tests/scripting/scripted_input.h"
#include "tests/platform/win_fixture.h"

using namespace wintest;

namespace {

// Takes queued messages up to and including the first `msg`; returns it.
bool NextOf(UINT msg, MSG* out, int limit = 1000) {
    // Messages ahead of the wanted one are dispatched, but the wanted one is handed back
    // undispatched, so its window procedure hasn't seen it. A quit message or an error ends the
    // search with false, and the limit ends a search that would otherwise go on.
    for (int i = 0; i < limit; ++i) {
        if (GetMessageA(out, nullptr, 0, 0) <= 0) return false;
        if (out->message == msg) return true;
        DispatchMessageA(out);
    }
    return false;
}

TEST_F(WinTest, ScriptedInputDrivesAPollingDragLoopToAnExactEnd) {
    HWND w = Top(WS_POPUP | WS_VISIBLE, {0, 0, 400, 300});
    DWORD base = GetTickCount();
    // Each poll moves the fake clock by 1 ms, and the events below are placed by their time in
    // milliseconds from the start: press at 0, moves at 100 and 200, release at 300. The counts
    // checked later follow exactly from this step, so an added polling call shifts them.
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, 100, 100, QV_MOUSE_LEFT);
    QvInputScriptMouse(100, 150, 120, QV_MOUSE_LEFT);
    QvInputScriptMouse(200, 200, 140, QV_MOUSE_LEFT);
    QvInputScriptMouse(300, 200, 140, 0);

    MSG m;
    ASSERT_TRUE(NextOf(WM_LBUTTONDOWN, &m));
    EXPECT_EQ(m.hwnd, w);
    EXPECT_EQ(GET_X_LPARAM(m.lParam), 100);
    EXPECT_EQ(m.wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
    // Two GetMessageA calls (the move to the press point, then the press), 1 ms each.
    EXPECT_EQ(GetTickCount() - base, 2u);

    // The tracking loop of the framework: poll the button, read the cursor.
    int iterations = 0;
    POINT last{};
    std::vector<POINT> distinct;
    // The high bit of the returned SHORT means the button is down, so a negative value keeps the
    // loop going.
    while (GetAsyncKeyState(VK_LBUTTON) < 0) {
        GetCursorPos(&last);
        // Keeps a position when x changes, which reduces the 149 readings to the three scripted
        // points at 100, 150 and 200.
        if (distinct.empty() || distinct.back().x != last.x) distinct.push_back(last);
        ++iterations;
        // Turns a release that doesn't arrive into a failure instead of an endless loop.
        ASSERT_LT(iterations, 100000);
    }
    // Each iteration is two polls of 1 ms: the button is read at 3, 5, ..., 299 ms
    // (down); the cursor read at 300 ms applies the release and ends the script, so
    // the next button read sees it without moving the clock.
    EXPECT_EQ(iterations, 149);
    EXPECT_EQ(GetTickCount() - base, 300u);
    EXPECT_EQ(last.x, 200);
    EXPECT_EQ(last.y, 140);
    ASSERT_EQ(distinct.size(), 3u);
    EXPECT_EQ(distinct[0].x, 100);
    EXPECT_EQ(distinct[1].x, 150);
    EXPECT_FALSE(QvInputScriptActive());

    // The messages made on the way are queued for the window (waiting moves merge
    // into one), ending with the release.
    std::vector<UINT> rest;
    POINT lastMove{};
    while (PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE)) {
        rest.push_back(m.message);
        if (m.message == WM_MOUSEMOVE) lastMove = POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
    }
    EXPECT_EQ(rest, (std::vector<UINT>{WM_MOUSEMOVE, WM_LBUTTONUP}));
    EXPECT_EQ(lastMove.x, 200);
    EXPECT_EQ(lastMove.y, 140);
}

TEST_F(WinTest, AScriptEndingWithTheButtonDownReleasesIt) {
    Top(WS_POPUP | WS_VISIBLE, {0, 0, 400, 300});
    QvInputScriptBegin(5);
    QvInputScriptMouse(0, 10, 10, QV_MOUSE_LEFT);
    QvInputScriptMouse(40, 30, 10, QV_MOUSE_LEFT);
    int polls = 0;
    // The second condition gets the loop past a first read that reports the button as up; from
    // then on the button state alone decides.
    while (GetAsyncKeyState(VK_LBUTTON) < 0 || polls == 0) {
        ++polls;
        ASSERT_LT(polls, 1000);
    }
    // Down at the polls at 5 .. 35 ms; the 40 ms event ends the script and releases.
    EXPECT_EQ(polls, 7);
    EXPECT_FALSE(QvInputScriptActive());
    POINT p;
    GetCursorPos(&p);
    EXPECT_EQ(p.x, 30);
}

TEST_F(WinTest, GetMessageWaitsForTheNextScriptedEvent) {
    HWND w = Top(WS_POPUP | WS_VISIBLE, {0, 0, 400, 300});
    DWORD base = GetTickCount();
    QvInputScriptBegin(1);
    // The wait takes place inside GetMessageA, so the 1000 ms gap doesn't use up the call limit of
    // NextOf. The times are checked on the messages themselves, which must carry the scripted
    // moments 1000 and 1200.
    QvInputScriptKey(1000, 'Q', true);
    QvInputScriptKey(1200, 'Q', false);
    // Keyboard messages go to the focus window, so the focus must be set before the first scripted
    // key is due.
    SetFocus(w);
    MSG m;
    ASSERT_TRUE(NextOf(WM_KEYDOWN, &m));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>('Q'));
    EXPECT_EQ(m.time - base, 1000u);
    ASSERT_TRUE(NextOf(WM_KEYUP, &m));
    EXPECT_EQ(m.time - base, 1200u);
}

// The cases sit on both sides of each limit: 500 ms and 2 pixels still make a double click, 501 ms
// or 3 pixels don't. The last case is quick and on the spot, but its class lacks CS_DBLCLKS.
TEST_F(WinTest, DoubleClicksNeedTheClassStyleTheTimeAndTheDistance) {
    struct Case {
        const char* cls;
        DWORD gapMs;
        int dx;
        UINT second;
    } cases[] = {
        {"RecDbl", 300, 0, WM_LBUTTONDBLCLK}, {"RecDbl", 500, 2, WM_LBUTTONDBLCLK}, {"RecDbl", 501, 0, WM_LBUTTONDOWN},
        {"RecDbl", 100, 3, WM_LBUTTONDOWN},   {"RecWin", 100, 0, WM_LBUTTONDOWN},
    };
    for (const Case& c : cases) {
        HWND w = Top(WS_POPUP | WS_VISIBLE, {0, 0, 200, 200}, nullptr, c.cls);
        QvInjectMouse(50, 50, QV_MOUSE_LEFT);
        QvInjectMouse(50, 50, 0);
        QvClockAdvance(c.gapMs);
        QvInjectMouse(50 + c.dx, 50, QV_MOUSE_LEFT);
        QvInjectMouse(50 + c.dx, 50, 0);
        std::vector<UINT> downs;
        MSG m;
        while (PeekMessageA(&m, w, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_REMOVE)) {
            // The button-up message lies between the down and double-click values, so the range
            // filter lets it through and it's dropped here.
            if (m.message != WM_LBUTTONUP) downs.push_back(m.message);
        }
        EXPECT_EQ(downs, (std::vector<UINT>{WM_LBUTTONDOWN, c.second})) << c.cls << " " << c.gapMs << " " << c.dx;
        // A third click right after a double click is a plain press again.
        if (c.second == WM_LBUTTONDBLCLK) {
            QvInjectMouse(50 + c.dx, 50, QV_MOUSE_LEFT);
            ASSERT_TRUE(PeekMessageA(&m, w, WM_LBUTTONDOWN, WM_LBUTTONDBLCLK, PM_REMOVE));
            EXPECT_EQ(m.message, static_cast<UINT>(WM_LBUTTONDOWN));
            QvInjectMouse(50 + c.dx, 50, 0);
        }
        DestroyWindow(w);
        // Moves past the double-click time, so the next case's first press, at the same point,
        // can't pair with this case's last one.
        QvClockAdvance(1000);
    }
}

TEST_F(WinTest, CaptureRoutesTheMouseToTheCapturingWindow) {
    HWND a = Top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    HWND b = Top(WS_POPUP | WS_VISIBLE, {200, 0, 300, 100});
    QvInjectMouse(50, 50, 0);
    MSG m;
    // Clears the messages from creating the windows and from the first move, so the peeks below
    // see what the captured input produced.
    Drain();
    SetCapture(a);
    // The point lies inside b, so without the capture the press would belong to b.
    QvInjectMouse(250, 60, QV_MOUSE_LEFT);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(GET_X_LPARAM(m.lParam), 250);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));
    EXPECT_EQ(m.hwnd, a);
    EXPECT_EQ(GET_X_LPARAM(m.lParam), 250);  // a's client starts at the screen origin
    ReleaseCapture();
    // The button is still held from the previous injection, so this one counts as a move and not
    // as a new press.
    QvInjectMouse(260, 60, QV_MOUSE_LEFT);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE));
    // Skips moves addressed to other windows. If none for b turns up, the loop ends with the last
    // message in m and the check below fails.
    while (m.hwnd != b && PeekMessageA(&m, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE)) {
    }
    EXPECT_EQ(m.hwnd, b);
    // The position is relative to b's client area, which starts at screen x 200: 260 - 200 = 60.
    EXPECT_EQ(GET_X_LPARAM(m.lParam), 60);
    EXPECT_EQ(m.wParam & MK_LBUTTON, static_cast<WPARAM>(MK_LBUTTON));
}

TEST_F(WinTest, PressingInAnInactiveWindowAsksMouseActivate) {
    HWND palette = Top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    HWND main = Top(WS_POPUP | WS_VISIBLE, {200, 0, 300, 100});
    // The window created last is the active one, which makes the palette the inactive window this
    // test needs.
    ASSERT_EQ(GetActiveWindow(), main);
    CurrentHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
        // Answers the activation question for the palette alone; other messages go on to the
        // default procedure. MA_NOACTIVATE refuses activation but keeps the click, which is why
        // the press is still expected in the palette's queue below.
        if (h != palette || m != WM_MOUSEACTIVATE) return false;
        *r = MA_NOACTIVATE;
        return true;
    };
    // Creating the windows has already logged messages, activation among them, so the log must be
    // empty before the press.
    Log().clear();
    QvInjectMouse(10, 10, QV_MOUSE_LEFT);
    QvInjectMouse(10, 10, 0);
    const Rec* ma = Find(WM_MOUSEACTIVATE, palette);
    ASSERT_TRUE(ma);
    EXPECT_EQ(ma->wParam, reinterpret_cast<WPARAM>(palette));
    EXPECT_EQ(LOWORD(ma->lParam), HTCLIENT);
    // The low word holds the hit-test code and the high word the mouse message that raised the
    // question.
    EXPECT_EQ(HIWORD(ma->lParam), WM_LBUTTONDOWN);
    EXPECT_EQ(GetActiveWindow(), main);
    MSG m;
    EXPECT_TRUE(PeekMessageA(&m, palette, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE));

    // With the hook gone, the default procedure answers the same press, and the palette becomes
    // active with the click as the reason.
    CurrentHook() = nullptr;
    Log().clear();
    QvInjectMouse(10, 10, QV_MOUSE_LEFT);
    EXPECT_EQ(GetActiveWindow(), palette);
    const Rec* act = Find(WM_ACTIVATE, palette);
    ASSERT_TRUE(act);
    EXPECT_EQ(LOWORD(act->wParam), WA_CLICKACTIVE);
}

// The messages, their MK_ flags and GetKeyState follow the swapped, logical buttons, while
// GetAsyncKeyState reports the physical ones. One press of the physical left button therefore
// reads as right in the first three and as left in the last.
TEST_F(WinTest, SwappedButtonsSwapMessagesButNotTheAsyncState) {
    HWND w = Top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    QvSetSystemMetric(SM_SWAPBUTTON, 1);
    QvInjectMouse(10, 10, QV_MOUSE_LEFT);
    MSG m;
    // The range covers the messages of both buttons, so a press that wasn't swapped would be
    // picked up here and fail the next check.
    ASSERT_TRUE(PeekMessageA(&m, w, WM_LBUTTONDOWN, WM_RBUTTONDBLCLK, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_RBUTTONDOWN));
    EXPECT_EQ(m.wParam & (MK_LBUTTON | MK_RBUTTON), static_cast<WPARAM>(MK_RBUTTON));
    EXPECT_LT(GetAsyncKeyState(VK_LBUTTON), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_RBUTTON), 0);
    EXPECT_LT(GetKeyState(VK_RBUTTON), 0);
    QvInjectMouse(10, 10, 0);
    ASSERT_TRUE(PeekMessageA(&m, w, WM_LBUTTONDOWN, WM_RBUTTONDBLCLK, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_RBUTTONUP));
}

TEST_F(WinTest, KeyStateModifiersAndToggles) {
    HWND w = Top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    SetFocus(w);
    QvInjectKey(VK_LSHIFT, true);
    // Pressing the left Shift key must set both its own state and the general VK_SHIFT.
    EXPECT_LT(GetKeyState(VK_SHIFT), 0);
    EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 1, 1);  // pressed since the last look
    // Reading the state clears the low bit, so the second look finds nothing new although the key
    // is still down.
    EXPECT_EQ(GetAsyncKeyState(VK_SHIFT) & 1, 0);
    QvInjectKey(VK_CONTROL, true);
    QvInjectMouse(20, 20, QV_MOUSE_RIGHT);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, w, WM_RBUTTONDOWN, WM_RBUTTONDOWN, PM_REMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(MK_RBUTTON | MK_SHIFT | MK_CONTROL));
    QvInjectKey(VK_LSHIFT, false);
    QvInjectKey(VK_CONTROL, false);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0);
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 0);
    QvInjectKey(VK_CAPITAL, true);
    QvInjectKey(VK_CAPITAL, false);
    // The low bit of GetKeyState is the toggle: one full press and release flips it from 0 to 1,
    // and it stays set with the key up.
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1);
    // Key messages carry the transition bits.
    Drain();
    QvInjectKey('X', true);
    QvInjectKey('X', true);  // auto-repeat
    QvInjectKey('X', false);
    std::vector<DWORD> bits;
    while (PeekMessageA(&m, w, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE))
        bits.push_back(static_cast<DWORD>(m.lParam) & 0xC0000000u);
    EXPECT_EQ(bits, (std::vector<DWORD>{0u, 0x40000000u, 0xC0000000u}));
}

TEST_F(WinTest, TheWheelGoesToTheFocusWindow) {
    HWND top = Top(WS_POPUP | WS_VISIBLE, {0, 0, 100, 100});
    HWND pane = Child(top, 1, {0, 0, 50, 50});
    SetFocus(pane);
    // The cursor is outside the pane, which ends at 50, so the pane can get the wheel message
    // through the focus alone.
    QvInjectMouse(70, 80, 0);
    QvInjectWheel(-WHEEL_DELTA);
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_MOUSEWHEEL, WM_MOUSEWHEEL, PM_REMOVE));
    EXPECT_EQ(m.hwnd, pane);
    EXPECT_EQ(GET_WHEEL_DELTA_WPARAM(m.wParam), -WHEEL_DELTA);
    EXPECT_EQ(GET_X_LPARAM(m.lParam), 70);
    // Unhandled, it climbs to the parent.
    Log().clear();
    // The recording procedure passes the message to DefWindowProcA, which hands an unhandled wheel
    // message to the parent, where it's logged again.
    DispatchMessageA(&m);
    EXPECT_NE(Find(WM_MOUSEWHEEL, top), nullptr);
}

TEST_F(WinTest, ClicksOnTheFrameBecomeNonClientMessages) {
    HWND w = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
    // The point is 10 pixels below the window's top edge. The resulting message is taken from the
    // queue but not dispatched, so the default handling of a caption press doesn't start.
    QvInjectMouse(200, 110, QV_MOUSE_LEFT);  // on the caption
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, w, WM_NCLBUTTONDOWN, WM_NCLBUTTONDOWN, PM_REMOVE));
    EXPECT_EQ(m.wParam, static_cast<WPARAM>(HTCAPTION));
    // Non-client messages carry screen coordinates, so x stays 200 although the window starts at
    // 100.
    EXPECT_EQ(GET_X_LPARAM(m.lParam), 200);
    QvInjectMouse(200, 110, 0);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(101, 200)), HTLEFT);
    // The right and bottom edges are exclusive, so (399, 299) is the last pixel of a window that
    // ends at (400, 300).
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(399, 299)), HTBOTTOMRIGHT);
    EXPECT_EQ(SendMessageA(w, WM_NCHITTEST, 0, MAKELPARAM(200, 200)), HTCLIENT);
}

}  // namespace
