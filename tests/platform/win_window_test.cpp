// Windows: creation and destruction order, geometry, z-order, showing, placement,
// activation, focus, capture, window longs and subclassing, painting.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/errors.h"
#include "tests/platform/win_fixture.h"

using namespace wintest;

namespace {

// Seq picks the messages in this set out of the log and the tests compare the result exactly, so a
// member that should not arrive matters as much as one that should. WM_KILLFOCUS, WM_DESTROY and
// WM_NCDESTROY are here for that reason: creating a window must not produce them. The order within
// the set means nothing; the expected vector gives the order.
const std::set<UINT> kLifecycle = {WM_GETMINMAXINFO, WM_NCCREATE,        WM_CREATE,   WM_SIZE,     WM_MOVE,
                                   WM_SHOWWINDOW,    WM_WINDOWPOSCHANGING, WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS,
                                   WM_KILLFOCUS,     WM_WINDOWPOSCHANGED, WM_DESTROY,  WM_NCDESTROY};

TEST_F(WinTest, CreatingAVisibleTopLevelWindowSendsMessagesInWindowsOrder) {
    HWND w = Top();
    ASSERT_TRUE(w);
    // Activation is nested inside the position change: WM_WINDOWPOSCHANGING comes before the
    // activate and focus messages, and WM_WINDOWPOSCHANGED closes the sequence after them. WM_SIZE
    // and WM_MOVE are sent before the window is shown.
    EXPECT_EQ(Seq(kLifecycle), (std::vector<UINT>{WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE, WM_SIZE, WM_MOVE,
                                                   WM_SHOWWINDOW, WM_WINDOWPOSCHANGING, WM_NCACTIVATE, WM_ACTIVATE,
                                                   WM_SETFOCUS, WM_WINDOWPOSCHANGED}));
    const Rec* size = Find(WM_SIZE);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->wParam, static_cast<WPARAM>(SIZE_RESTORED));
    // 300 x 200 with a 4-pixel frame and a 19-pixel caption.
    EXPECT_EQ(LOWORD(size->lParam), 292);
    // The frame counts on both sides and the caption once: 300 - 2 * 4 = 292 wide and 200 - 2 * 4
    // - 19 = 173 high.
    EXPECT_EQ(HIWORD(size->lParam), 173);
    const Rec* move = Find(WM_MOVE);
    // WM_MOVE carries the origin of the client area, not of the window. A window at x 100 with a
    // 4-pixel frame therefore reports 104, and y also passes the caption.
    EXPECT_EQ(GET_X_LPARAM(move->lParam), 104);
    EXPECT_EQ(GET_Y_LPARAM(move->lParam), 100 + 4 + 19);
    EXPECT_EQ(Find(WM_ACTIVATE)->wParam, static_cast<WPARAM>(WA_ACTIVE));
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_EQ(GetFocus(), w);
    EXPECT_TRUE(IsWindowVisible(w));
}

// The two messages refuse with different values, -1 for WM_CREATE and FALSE for WM_NCCREATE, and
// unwind differently. A window refused at WM_NCCREATE gets WM_NCDESTROY alone, while one refused
// at WM_CREATE gets WM_DESTROY as well.
TEST_F(WinTest, CreationFailsWhenCreateOrNcCreateRefuses) {
    struct Case {
        UINT refusing;
        LRESULT answer;
        bool destroySent;
    };
    for (const Case& c : {Case{WM_CREATE, -1, true}, Case{WM_NCCREATE, FALSE, false}}) {
        Log().clear();
        HWND seen = nullptr;
        // Top() returns null in both cases, so the hook is the one place where the test can get
        // hold of the handle. Returning true makes *r the answer to the message; returning false
        // lets normal handling go on.
        CurrentHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
            if (m != c.refusing) return false;
            seen = h;
            *r = c.answer;
            return true;
        };
        HWND w = Top();
        EXPECT_EQ(w, nullptr) << c.refusing;
        // Without a handle the checks below would say nothing about the refused window, so the
        // test stops here.
        ASSERT_NE(seen, nullptr);
        EXPECT_FALSE(IsWindow(seen));
        EXPECT_EQ(Find(WM_DESTROY, seen) != nullptr, c.destroySent) << c.refusing;
        EXPECT_NE(Find(WM_NCDESTROY, seen), nullptr) << c.refusing;
        EXPECT_EQ(GetActiveWindow(), nullptr);
    }
}

// The tree is top with children a and b, and a1 inside a. Each window gets WM_DESTROY before its
// children do and WM_NCDESTROY after them, and branch a is finished completely before b hears
// anything.
TEST_F(WinTest, DestroyingSendsDestroyParentFirstAndNcDestroyChildrenFirst) {
    HWND top = Top();
    HWND a = Child(top, 1, {0, 0, 50, 50});
    HWND a1 = Child(a, 11, {0, 0, 10, 10});
    HWND b = Child(top, 2, {60, 0, 100, 50});
    bool aliveDuringDestroy = false;
    CurrentHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT*) {
        // Handles must still be valid while WM_DESTROY is handled, for the child being destroyed
        // and for the top window whose destruction is under way.
        if (m == WM_DESTROY && h == a1) aliveDuringDestroy = IsWindow(a1) && IsWindow(top);
        return false;
    };
    Log().clear();
    ASSERT_TRUE(DestroyWindow(top));
    auto seq = SeqWithWindows({WM_DESTROY, WM_NCDESTROY});
    std::vector<std::pair<HWND, UINT>> expected = {{top, WM_DESTROY}, {a, WM_DESTROY},   {a1, WM_DESTROY},
                                                   {a1, WM_NCDESTROY}, {a, WM_NCDESTROY}, {b, WM_DESTROY},
                                                   {b, WM_NCDESTROY},  {top, WM_NCDESTROY}};
    EXPECT_EQ(seq, expected);
    EXPECT_TRUE(aliveDuringDestroy);
    for (HWND h : {top, a, a1, b}) EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(GetFocus(), nullptr);
    // The handle is dead by now, so a second destroy has to report failure.
    EXPECT_FALSE(DestroyWindow(top));
}

TEST_F(WinTest, ClientAreaShrinksByFrameCaptionMenuAndScrollBars) {
    HWND parent = Top(WS_POPUP | WS_VISIBLE, {0, 0, 600, 500});
    HMENU bar = CreateMenu();
    AppendMenuA(bar, MF_STRING, 1, "File");
    // The sizes follow from the parts each style adds to 300 x 200. A menu bar takes 19 from the
    // height, 173 - 19 = 154. A plain border takes 1 per side, and the dialog frame 3 per side
    // plus the caption, 200 - 6 - 19 = 175. Each scroll bar takes 16, and the client edge 2 per
    // side. The tool window's caption is 15 high, 200 - 6 - 15 = 179.
    struct Case {
        const char* name;
        DWORD style;
        DWORD ex;
        bool child;
        bool menu;
        int cx, cy;  // expected client size of a 300 x 200 window
    } cases[] = {
        {"overlapped", WS_OVERLAPPEDWINDOW, 0, false, false, 292, 173},
        {"overlapped+menu", WS_OVERLAPPEDWINDOW, 0, false, true, 292, 154},
        {"popup+border", WS_POPUP | WS_BORDER, 0, false, false, 298, 198},
        {"dialog frame", WS_POPUP | WS_CAPTION, 0, false, false, 294, 175},
        {"child+scrollbars", WS_CHILD | WS_VSCROLL | WS_HSCROLL, 0, true, false, 284, 184},
        {"child+clientedge", WS_CHILD, WS_EX_CLIENTEDGE, true, false, 296, 196},
        {"toolwindow", WS_POPUP | WS_CAPTION, WS_EX_TOOLWINDOW, false, false, 294, 179},
    };
    for (const Case& c : cases) {
        HMENU menu = c.menu ? bar : nullptr;
        HWND w = CreateWindowExA(c.ex, "RecWin", "", c.style, 10, 10, 300, 200, c.child ? parent : nullptr, menu,
                                 nullptr, nullptr);
        ASSERT_TRUE(w) << c.name;
        RECT r;
        GetClientRect(w, &r);
        EXPECT_EQ(r.right, c.cx) << c.name;
        EXPECT_EQ(r.bottom, c.cy) << c.name;
        // AdjustWindowRectEx gives back the window size (scroll bars are not counted by it).
        if (!(c.style & (WS_VSCROLL | WS_HSCROLL))) {
            // The rectangle grows outwards from the client area, so its corner goes negative. The
            // first case becomes left -4, top -23, right 296, bottom 177. That is why differences
            // are compared and not the right and bottom edges.
            RECT a{0, 0, c.cx, c.cy};
            AdjustWindowRectEx(&a, c.style, c.menu, c.ex);
            EXPECT_EQ(a.right - a.left, 300) << c.name;
            EXPECT_EQ(a.bottom - a.top, 200) << c.name;
        }
        // DestroyWindow also destroys a menu still attached to the window, so the bar is detached
        // first and stays valid until DestroyMenu after the loop.
        if (c.menu) SetMenu(w, nullptr);  // the bar is shared by the cases
        DestroyWindow(w);
    }
    DestroyMenu(bar);
}

// Sibling order runs from top to bottom and a new child goes to the end. The moves below turn a b
// c into c a b, then a c b, then c b a, and the checks after each one read part of that order
// through GetWindow.
TEST_F(WinTest, ChildrenKeepCreationOrderAndSetWindowPosReorders) {
    HWND top = Top();
    HWND a = Child(top, 10, {0, 0, 10, 10});
    HWND b = Child(top, 20, {0, 0, 10, 10});
    HWND c = Child(top, 30, {0, 0, 10, 10});
    EXPECT_EQ(GetWindow(top, GW_CHILD), a);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), c);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), nullptr);
    EXPECT_EQ(GetWindow(a, GW_HWNDLAST), c);
    SetWindowPos(c, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), c);
    EXPECT_EQ(GetWindow(a, GW_HWNDPREV), c);
    EXPECT_EQ(GetWindow(b, GW_HWNDFIRST), c);
    // The second argument names the window to be placed behind, so c lands directly after a and
    // not in front of it.
    SetWindowPos(c, a, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(a, GW_HWNDNEXT), c);
    SetWindowPos(a, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(GetWindow(top, GW_CHILD), c);
    EXPECT_EQ(GetWindow(c, GW_HWNDNEXT), b);
    EXPECT_EQ(GetWindow(b, GW_HWNDNEXT), a);
    EXPECT_EQ(GetDlgItem(top, 20), b);
    EXPECT_EQ(GetDlgCtrlID(b), 20);
    EXPECT_EQ(GetParent(b), top);
    EXPECT_EQ(GetDlgItem(top, 99), nullptr);

    std::vector<HWND> seen;
    // The callback is a plain function without captures, so the vector travels through the LPARAM.
    // Returning TRUE keeps the enumeration going; FALSE would end it at the first child. The
    // children come in the sibling order left by the moves above.
    EnumChildWindows(
        top,
        [](HWND h, LPARAM p) {
            reinterpret_cast<std::vector<HWND>*>(p)->push_back(h);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    EXPECT_EQ(seen, (std::vector<HWND>{c, b, a}));
    EXPECT_TRUE(IsChild(top, b));
    EXPECT_FALSE(IsChild(b, top));
}

TEST_F(WinTest, PositionChangingCanRewriteTheRectangleAndNegativeExtentsBecomeEmpty) {
    // A frameless popup at the screen origin makes the child's parent coordinates equal to screen
    // coordinates, so GetWindowRect can be compared directly with what the hook writes.
    HWND top = Top(WS_POPUP | WS_VISIBLE, {0, 0, 500, 400});
    HWND pane = Child(top, 1, {0, 0, 50, 50});
    CurrentHook() = [&](HWND h, UINT m, WPARAM, LPARAM l, LRESULT* r) {
        if (h != pane || m != WM_WINDOWPOSCHANGING) return false;
        // The message passes a pointer to the pending WINDOWPOS, and changes made in it are what
        // gets applied. The request for 10 x 10 at (70, 80) ends as 200 x 120 at (5, 30), although
        // the hook keeps the default procedure out.
        auto* wp = reinterpret_cast<WINDOWPOS*>(l);
        wp->x = 5;
        wp->y = 30;
        wp->cx = 200;
        wp->cy = 120;
        *r = 0;
        return true;
    };
    Log().clear();
    MoveWindow(pane, 70, 80, 10, 10, TRUE);
    RECT r;
    GetWindowRect(pane, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.top, 30);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 120);
    const Rec* size = Find(WM_SIZE, pane);
    ASSERT_TRUE(size);
    EXPECT_EQ(LOWORD(size->lParam), 200);
    EXPECT_EQ(HIWORD(size->lParam), 120);
    // With the hook still in place the negative size below would be rewritten to 200 x 120 and
    // never be tried.
    CurrentHook() = nullptr;
    EXPECT_TRUE(SetWindowPos(pane, nullptr, 0, 0, -20, -5, SWP_NOZORDER | SWP_NOMOVE));
    GetClientRect(pane, &r);
    EXPECT_EQ(r.right, 0);
    EXPECT_EQ(r.bottom, 0);
}

TEST_F(WinTest, MaximiseMinimiseAndRestoreKeepTheNormalPlacement) {
    // Rectangles given to Top are edges, not extents: this window is 300 wide and 200 high, and
    // its normal placement must later read back as right 400 and bottom 300.
    HWND w = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {100, 100, 400, 300});
    Log().clear();
    ShowWindow(w, SW_SHOWMAXIMIZED);
    EXPECT_TRUE(IsZoomed(w));
    const Rec* size = Find(WM_SIZE, w);
    ASSERT_TRUE(size);
    EXPECT_EQ(size->wParam, static_cast<WPARAM>(SIZE_MAXIMIZED));
    RECT r;
    GetWindowRect(w, &r);
    // A maximised window hangs its 4-pixel frame over the screen edges. It runs from -4 to 1284,
    // which leaves 1284 + 4 - 2 * 4 = 1280 for the client area, the full screen width.
    EXPECT_EQ(r.left, -4);
    EXPECT_EQ(r.right, 1280 + 4);
    GetClientRect(w, &r);
    EXPECT_EQ(r.right, 1280);

    WINDOWPLACEMENT wp{};
    GetWindowPlacement(w, &wp);
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMAXIMIZED));
    // The normal rectangle must survive maximising, because the last restore below returns the
    // window to it.
    EXPECT_EQ(wp.rcNormalPosition.left, 100);
    EXPECT_EQ(wp.rcNormalPosition.bottom, 300);

    ShowWindow(w, SW_MINIMIZE);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_FALSE(IsZoomed(w));
    GetWindowPlacement(w, &wp);
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWMINIMIZED));
    // While the window is iconic showCmd says only that it is minimised; the fact that it was
    // maximised before is kept in this flag.
    EXPECT_EQ(wp.flags & WPF_RESTORETOMAXIMIZED, static_cast<UINT>(WPF_RESTORETOMAXIMIZED));
    // Restoring a window minimised from maximised maximises it again; a second restore
    // brings back the normal rectangle.
    ShowWindow(w, SW_RESTORE);
    EXPECT_TRUE(IsZoomed(w));
    ShowWindow(w, SW_RESTORE);
    EXPECT_FALSE(IsZoomed(w));
    GetWindowRect(w, &r);
    EXPECT_EQ(r.left, 100);
    EXPECT_EQ(r.top, 100);
    EXPECT_EQ(r.right, 400);
    EXPECT_EQ(r.bottom, 300);

    WINDOWPLACEMENT set{sizeof(WINDOWPLACEMENT), 0, SW_SHOWNORMAL, {-1, -1}, {-1, -1}, {20, 30, 220, 180}};
    SetWindowPlacement(w, &set);
    GetWindowPlacement(w, &wp);
    EXPECT_EQ(wp.rcNormalPosition.left, 20);
    EXPECT_EQ(wp.rcNormalPosition.right, 220);
    EXPECT_EQ(wp.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
}

// WM_QUERYOPEN lets a window refuse to be restored. Answering FALSE leaves it iconic, and once the
// hook is gone the same OpenIcon call succeeds.
TEST_F(WinTest, RestoringAnIconicWindowAsksQueryOpen) {
    HWND w = Top();
    ShowWindow(w, SW_MINIMIZE);
    CurrentHook() = [](HWND, UINT m, WPARAM, LPARAM, LRESULT* r) {
        if (m != WM_QUERYOPEN) return false;
        *r = FALSE;
        return true;
    };
    OpenIcon(w);
    EXPECT_TRUE(IsIconic(w));
    CurrentHook() = nullptr;
    OpenIcon(w);
    EXPECT_FALSE(IsIconic(w));
}

// The window losing activation hears of it first, then the one gaining it, and the focus moves
// after both. The second part shows that focusing a child in an inactive window goes through the
// same steps.
TEST_F(WinTest, ActivationMovesBetweenTopLevelWindowsInOrder) {
    HWND a = Top();
    HWND b = Top();
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), b);
    // Creating the two windows already logged activation messages, which would otherwise stand in
    // front of the expected ones.
    Log().clear();
    SetActiveWindow(a);
    std::vector<std::pair<HWND, UINT>> expected = {{b, WM_NCACTIVATE}, {b, WM_ACTIVATE}, {a, WM_NCACTIVATE},
                                                   {a, WM_ACTIVATE},   {b, WM_KILLFOCUS}, {a, WM_SETFOCUS}};
    EXPECT_EQ(SeqWithWindows({WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}), expected);
    EXPECT_EQ(Find(WM_ACTIVATE, b)->wParam, static_cast<WPARAM>(WA_INACTIVE));
    // The lParam of WM_ACTIVATE names the window on the other side of the change, so b is told
    // about a and a about b. WM_SETFOCUS likewise names the window that lost the focus, in its
    // wParam.
    EXPECT_EQ(Find(WM_ACTIVATE, b)->lParam, reinterpret_cast<LPARAM>(a));
    EXPECT_EQ(Find(WM_ACTIVATE, a)->lParam, reinterpret_cast<LPARAM>(b));
    EXPECT_EQ(Find(WM_NCACTIVATE, b)->wParam, static_cast<WPARAM>(FALSE));
    EXPECT_EQ(Find(WM_SETFOCUS, a)->wParam, reinterpret_cast<WPARAM>(b));
    // The active window is on top.
    EXPECT_EQ(GetTopWindow(nullptr), a);

    // Focusing a child of the inactive window activates it first.
    HWND child = Child(b, 5, {0, 0, 20, 20});
    Log().clear();
    SetFocus(child);
    EXPECT_EQ(GetActiveWindow(), b);
    EXPECT_EQ(GetFocus(), child);
    // There are two focus changes here: activating b first gives the focus to b itself, and
    // SetFocus then moves it on from b to the child.
    std::vector<std::pair<HWND, UINT>> expected2 = {{a, WM_NCACTIVATE},  {a, WM_ACTIVATE},  {b, WM_NCACTIVATE},
                                                    {b, WM_ACTIVATE},    {a, WM_KILLFOCUS}, {b, WM_SETFOCUS},
                                                    {b, WM_KILLFOCUS},   {child, WM_SETFOCUS}};
    EXPECT_EQ(SeqWithWindows({WM_NCACTIVATE, WM_ACTIVATE, WM_SETFOCUS, WM_KILLFOCUS}), expected2);
}

TEST_F(WinTest, DestroyingOrHidingTheActiveWindowActivatesTheOwner) {
    HWND owner = Top();
    // This window is newer than the owner, so when the popup goes away and the owner becomes
    // active, the choice must come from ownership and not from creation order.
    HWND other = Top();
    HWND popup = Top(WS_POPUP | WS_CAPTION | WS_VISIBLE, {10, 10, 100, 100}, owner);
    EXPECT_EQ(GetActiveWindow(), popup);
    EXPECT_EQ(GetWindow(popup, GW_OWNER), owner);
    EXPECT_EQ(GetParent(popup), owner);
    ShowWindow(popup, SW_HIDE);
    EXPECT_EQ(GetActiveWindow(), owner);
    EXPECT_EQ(GetFocus(), owner);
    ShowWindow(popup, SW_SHOW);
    EXPECT_EQ(GetActiveWindow(), popup);
    DestroyWindow(popup);
    EXPECT_EQ(GetActiveWindow(), owner);
    // Destroying an owner destroys what it owns.
    HWND owned = Top(WS_POPUP | WS_VISIBLE, {0, 0, 10, 10}, owner);
    DestroyWindow(owner);
    EXPECT_FALSE(IsWindow(owned));
    // Owner and owned window are both gone, so activation falls to the one window left.
    EXPECT_EQ(GetActiveWindow(), other);
}

TEST_F(WinTest, ShowNoActivateLeavesActivationAlone) {
    HWND a = Top();
    // Created without WS_VISIBLE, b does not take activation from a, which leaves ShowWindow as
    // the first step that could.
    HWND b = Top(WS_OVERLAPPEDWINDOW);
    ShowWindow(b, SW_SHOWNOACTIVATE);
    EXPECT_TRUE(IsWindowVisible(b));
    EXPECT_EQ(GetActiveWindow(), a);
    EXPECT_TRUE(SetWindowPos(b, nullptr, 5, 5, 50, 50, SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_EQ(GetActiveWindow(), a);
}

TEST_F(WinTest, CaptureChangesAreReported) {
    HWND a = Top();
    HWND b = Top();
    Log().clear();
    // SetCapture returns the previous holder: null the first time, then a when b takes over.
    EXPECT_EQ(SetCapture(a), nullptr);
    EXPECT_EQ(SetCapture(b), a);
    const Rec* changed = Find(WM_CAPTURECHANGED, a);
    ASSERT_TRUE(changed);
    // The window losing the capture is told who gets it. After ReleaseCapture nobody does, so b
    // sees 0 further down.
    EXPECT_EQ(changed->lParam, reinterpret_cast<LPARAM>(b));
    EXPECT_EQ(GetCapture(), b);
    ReleaseCapture();
    EXPECT_EQ(GetCapture(), nullptr);
    changed = Find(WM_CAPTURECHANGED, b);
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->lParam, 0);
    // Destroying the window that holds the capture must drop it, not leave a dead handle behind.
    SetCapture(a);
    DestroyWindow(a);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(WinTest, DisablingTheFocusWindowTakesTheFocusAway) {
    HWND top = Top();
    HWND c = Child(top, 1, {0, 0, 10, 10});
    SetFocus(c);
    Log().clear();
    // The result is the earlier disabled state and not success, so FALSE here means the window had
    // been enabled.
    EXPECT_FALSE(EnableWindow(c, FALSE));  // was enabled
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_NE(Find(WM_KILLFOCUS, c), nullptr);
    EXPECT_NE(Find(WM_ENABLE, c), nullptr);
    EXPECT_FALSE(IsWindowEnabled(c));
    // A disabled window cannot take the focus: the call returns null and the focus stays where it
    // was, on no window.
    EXPECT_EQ(SetFocus(c), nullptr);
    EXPECT_EQ(GetFocus(), nullptr);
    EXPECT_TRUE(EnableWindow(c, TRUE));  // was disabled
}

// Two private messages with different answers tell the procedures apart. SubclassProc adds 1 to
// the first and passes the second through, so under subclassing they give 101 and 200.
LRESULT OriginalProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER + 1) return 100;
    if (m == WM_USER + 2) return 200;
    return DefWindowProcA(h, m, w, l);
}

// A window procedure is a plain function with no room for captured state, so the procedure to
// forward to is kept here. It must be set before SubclassProc is installed, since SubclassProc
// forwards every message through it.
WNDPROC gOldProc = nullptr;
LRESULT SubclassProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    // Forwarding goes through CallWindowProcA and not a direct call, because gOldProc may hold the
    // value from the 32-bit form, which need not be the address of a function.
    if (m == WM_USER + 1) return 1 + CallWindowProcA(gOldProc, h, m, w, l);
    return CallWindowProcA(gOldProc, h, m, w, l);
}

TEST_F(WinTest, SubclassingThroughTheWindowProcedureLong) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OriginalProc;
    wc.lpszClassName = "Foreign";
    ASSERT_TRUE(RegisterClassA(&wc));
    HWND w = CreateWindowExA(0, "Foreign", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(w);
    // Pointer-sized form.
    gOldProc = reinterpret_cast<WNDPROC>(GetWindowLongPtrA(w, GWL_WNDPROC));
    EXPECT_EQ(gOldProc, &OriginalProc);
    // Setting the long returns the procedure it replaces, which is what lets a subclass chain to
    // it and later put it back.
    EXPECT_EQ(SetWindowLongPtrA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc)),
              reinterpret_cast<LONG_PTR>(OriginalProc));
    EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 101);
    EXPECT_EQ(SendMessageA(w, WM_USER + 2, 0, 0), 200);
    SetWindowLongPtrA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(gOldProc));
    EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 100);

    // The 32-bit form hands out a value that round-trips and can be called.
    LONG token = GetWindowLongA(w, GWL_WNDPROC);
    // Going through DWORD keeps the upper half zero. A direct cast from LONG would extend the
    // sign, so a value with its top bit set would come out as a different pointer.
    gOldProc = reinterpret_cast<WNDPROC>(static_cast<LONG_PTR>(static_cast<DWORD>(token)));
    SetWindowLongA(w, GWL_WNDPROC, GetWindowLongA(w, GWL_WNDPROC));
    // After the 32-bit value has been written back, the pointer-sized form must still give the
    // real procedure.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(w, GWL_WNDPROC)), &OriginalProc);
    SetWindowLongPtrA(w, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(SubclassProc));
    EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 101);
    SetWindowLongA(w, GWL_WNDPROC, token);
    EXPECT_EQ(SendMessageA(w, WM_USER + 1, 0, 0), 100);
    DestroyWindow(w);
}

TEST_F(WinTest, WindowLongsAndExtraBytes) {
    HWND top = Top();
    HWND c = Child(top, 77, {0, 0, 10, 10});
    // Offsets into the extra bytes count bytes, so two LONGs sit at 0 and 4. Each call returns the
    // previous value, which is 0 because extra bytes start out cleared.
    EXPECT_EQ(SetWindowLongA(c, 0, 0x11223344), 0);
    EXPECT_EQ(SetWindowLongA(c, 4, -5), 0);
    EXPECT_EQ(GetWindowLongA(c, 0), 0x11223344);
    EXPECT_EQ(GetWindowLongA(c, 4), -5);
    int marker = 0;
    // A pointer fills the whole 8 bytes and replaces both LONGs stored above.
    SetWindowLongPtrA(c, 0, reinterpret_cast<LONG_PTR>(&marker));
    EXPECT_EQ(GetWindowLongPtrA(c, 0), reinterpret_cast<LONG_PTR>(&marker));
    // 0 is also a valid stored value, so the last error is cleared first and then shows that the
    // read really failed.
    SetLastError(0);
    EXPECT_EQ(GetWindowLongA(c, 8), 0);  // past the 8 extra bytes
    EXPECT_EQ(GetLastError(), 1413u);
    // A pointer-sized read at offset 4 would need bytes 4 to 11, past the 8 there are, so it gives
    // 0 although a LONG at the same offset can be read.
    EXPECT_EQ(GetWindowLongPtrA(c, 4), 0);

    EXPECT_EQ(GetWindowLongA(c, GWL_ID), 77);
    SetWindowLongA(c, GWL_ID, 78);
    EXPECT_EQ(GetDlgCtrlID(c), 78);
    SetWindowLongPtrA(c, GWL_USERDATA, reinterpret_cast<LONG_PTR>(&marker));
    EXPECT_EQ(GetWindowLongPtrA(c, GWL_USERDATA), reinterpret_cast<LONG_PTR>(&marker));
    EXPECT_EQ(GetWindowLongPtrA(c, GWL_HWNDPARENT), reinterpret_cast<LONG_PTR>(top));

    Log().clear();
    DWORD style = static_cast<DWORD>(GetWindowLongA(c, GWL_STYLE));
    EXPECT_EQ(style & WS_CHILD, static_cast<DWORD>(WS_CHILD));
    // The old style is kept and one bit added, since the call replaces the whole style and would
    // otherwise drop WS_CHILD.
    SetWindowLongA(c, GWL_STYLE, static_cast<LONG>(style | WS_VSCROLL));
    EXPECT_EQ(Seq({WM_STYLECHANGING, WM_STYLECHANGED}), (std::vector<UINT>{WM_STYLECHANGING, WM_STYLECHANGED}));
    RECT r;
    GetClientRect(c, &r);
    EXPECT_EQ(r.right, 10);  // too narrow for the bar: unchanged
    SetWindowLongA(c, GWL_EXSTYLE, WS_EX_CLIENTEDGE);
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongA(c, GWL_EXSTYLE)), static_cast<DWORD>(WS_EX_CLIENTEDGE));
}

TEST_F(WinTest, WindowTextAndFindWindow) {
    HWND w = Top();
    ASSERT_TRUE(SetWindowTextA(w, "Mail Box"));
    char buf[5];
    // The size counts the terminator: five bytes hold four characters and the zero. The text is
    // cut, and the result is the number of characters copied, while GetWindowTextLengthA still
    // reports the full 8.
    EXPECT_EQ(GetWindowTextA(w, buf, sizeof buf), 4);
    EXPECT_STREQ(buf, "Mail");
    EXPECT_EQ(GetWindowTextLengthA(w), 8);
    // Class and title both match regardless of case. A null class, as in the next call, matches
    // windows of any class.
    EXPECT_EQ(FindWindowA("recwin", "MAIL BOX"), w);
    EXPECT_EQ(FindWindowA(nullptr, "Mail Box"), w);
    EXPECT_EQ(FindWindowA("RecWin", "Other"), nullptr);
    EXPECT_EQ(FindWindowA("NoSuchClass", nullptr), nullptr);
    char cls[32];
    EXPECT_EQ(GetClassNameA(w, cls, sizeof cls), 6);
    EXPECT_STREQ(cls, "RecWin");
}

TEST_F(WinTest, CoordinatesAndWindowsFromPoints) {
    // The popup has no frame, so its client area starts at (100, 50). Child c then starts at (110,
    // 70) on the screen, and its point (5, 6) becomes (115, 76), or (15, 26) relative to top.
    HWND top = Top(WS_POPUP | WS_VISIBLE, {100, 50, 500, 450});
    HWND c = Child(top, 1, {10, 20, 110, 120});
    HWND hidden = Child(top, 2, {200, 200, 250, 250}, WS_CHILD);
    HWND disabled = Child(top, 3, {300, 300, 350, 350}, WS_CHILD | WS_VISIBLE | WS_DISABLED);
    POINT p{5, 6};
    ClientToScreen(c, &p);
    EXPECT_EQ(p.x, 115);
    EXPECT_EQ(p.y, 76);
    ScreenToClient(top, &p);
    EXPECT_EQ(p.x, 15);
    EXPECT_EQ(p.y, 26);
    POINT pts[2] = {{0, 0}, {1, 1}};
    int delta = MapWindowPoints(c, top, pts, 2);
    EXPECT_EQ(pts[1].x, 11);
    EXPECT_EQ(pts[1].y, 21);
    // The offset comes packed in two 16-bit halves. They are read as short so that a negative
    // offset would keep its sign.
    EXPECT_EQ(static_cast<short>(LOWORD(static_cast<DWORD>(delta))), 10);
    EXPECT_EQ(static_cast<short>(HIWORD(static_cast<DWORD>(delta))), 20);

    // WindowFromPoint passes over hidden and disabled children. (320, 270) lies in the hidden
    // child and (420, 370) in the disabled one, yet both give top. (50, 50) is outside the popup
    // and gives null.
    struct Case {
        POINT screen;
        HWND expected;
    } cases[] = {{{115, 75}, c}, {{105, 55}, top}, {{320, 270}, top}, {{420, 370}, top}, {{50, 50}, nullptr}};
    for (const Case& k : cases) EXPECT_EQ(WindowFromPoint(k.screen), k.expected) << k.screen.x << "," << k.screen.y;
    // ChildWindowFromPoint takes points in the parent's client coordinates and does find hidden
    // and disabled children. A point over no child gives the parent, and one outside the parent
    // gives null.
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{220, 220}), hidden);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{320, 320}), disabled);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{5, 5}), top);
    EXPECT_EQ(ChildWindowFromPoint(top, POINT{-5, 5}), nullptr);
}

TEST_F(WinTest, PaintComesOnlyForInvalidWindowsAndOnlyWhenTheQueueIsEmpty) {
    HWND w = Top();
    Drain();  // first paint
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));

    RECT a{10, 10, 20, 20}, b{50, 5, 60, 30};
    InvalidateRect(w, &a, FALSE);
    InvalidateRect(w, &b, TRUE);
    // Posted after both invalidations but delivered before WM_PAINT, which waits until no posted
    // message is left.
    PostMessageA(w, WM_USER, 1, 2);
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_USER));
    ASSERT_TRUE(PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(m.message, static_cast<UINT>(WM_PAINT));
    EXPECT_EQ(m.hwnd, w);
    RECT u;
    // Taking WM_PAINT out of the queue does not validate anything; only BeginPaint below does. The
    // update rectangle is the bounding box of both areas: left 10 and bottom 30 come from one or
    // the other, top 5 and right 60 from b.
    EXPECT_TRUE(GetUpdateRect(w, &u, FALSE));
    EXPECT_EQ(u.left, 10);
    EXPECT_EQ(u.top, 5);
    EXPECT_EQ(u.right, 60);
    EXPECT_EQ(u.bottom, 30);

    Log().clear();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(w, &ps);
    EXPECT_NE(dc, nullptr);
    EXPECT_EQ(ps.rcPaint.left, 10);
    EXPECT_EQ(ps.rcPaint.bottom, 30);
    EXPECT_NE(Find(WM_ERASEBKGND, w), nullptr);  // one of the invalidations asked for erasing
    EndPaint(w, &ps);
    // BeginPaint has emptied the update area, so no further WM_PAINT is produced and GetUpdateRect
    // reports nothing.
    EXPECT_FALSE(PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE));
    EXPECT_FALSE(GetUpdateRect(w, &u, FALSE));

    // A validated area is not painted; a hidden window is never painted.
    InvalidateRect(w, nullptr, FALSE);
    ValidateRect(w, nullptr);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
    ShowWindow(w, SW_HIDE);
    InvalidateRect(w, nullptr, TRUE);
    EXPECT_FALSE(PeekMessageA(&m, nullptr, WM_PAINT, WM_PAINT, PM_NOREMOVE));
}

// A class without a brush cannot erase by default, so fErase stays TRUE and tells the painter to
// do it. With a brush the background is already filled and fErase is FALSE.
TEST_F(WinTest, UpdateWindowPaintsAtOnceAndEraseDependsOnTheClassBrush) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "Brushless";
    RegisterClassA(&wc);
    wc.lpszClassName = "Brushed";
    // A system colour stands in for a brush handle as its index plus one, because index 0 would
    // otherwise look like no brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
    RegisterClassA(&wc);
    for (const char* cls : {"Brushless", "Brushed"}) {
        HWND w = Top(WS_POPUP | WS_VISIBLE, {0, 0, 50, 40}, nullptr, cls);
        Drain();
        // A value that is neither TRUE nor FALSE makes the check fail if the paint handler never
        // runs.
        BOOL fErase = -1;
        CurrentHook() = [&](HWND h, UINT m, WPARAM, LPARAM, LRESULT* r) {
            if (h != w || m != WM_PAINT) return false;
            PAINTSTRUCT ps;
            BeginPaint(h, &ps);
            fErase = ps.fErase;
            EndPaint(h, &ps);
            *r = 0;
            return true;
        };
        InvalidateRect(w, nullptr, TRUE);
        // No message loop runs between this call and the check, so the paint must happen inside
        // UpdateWindow.
        UpdateWindow(w);
        EXPECT_EQ(fErase, std::strcmp(cls, "Brushless") == 0 ? TRUE : FALSE) << cls;
        // The hook refers to w and fErase, which end with this pass of the loop, so it is removed
        // before the window is destroyed.
        CurrentHook() = nullptr;
        DestroyWindow(w);
    }
}

TEST_F(WinTest, EraseFillsTheClientAreaWithTheClassBrush) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "Faced";
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    RegisterClassA(&wc);
    HWND w = Top(WS_POPUP | WS_BORDER | WS_VISIBLE, {0, 0, 40, 30}, nullptr, "Faced");
    Drain();
    QvSurface* s = QvWindowSurface(w);
    ASSERT_NE(s, nullptr);
    // The surface covers the whole window including the border, so its width is 40 and not the
    // client's 38.
    EXPECT_EQ(QvSurfaceWidth(s), 40);
    const uint32_t* px = QvSurfacePixels(s);
    // The stride is in bytes; dividing by 4 turns it into a step in 32-bit pixels for the indexing
    // below.
    int stride = QvSurfaceStride(s) / 4;
    EXPECT_EQ(px[10 * stride + 10] & 0xFFFFFFu, 0xC0C0C0u);  // button face inside
    EXPECT_EQ(px[0] & 0xFFFFFFu, 0x000000u);                 // the one-pixel border
    // A resize follows the window.
    SetWindowPos(w, nullptr, 0, 0, 60, 35, SWP_NOZORDER | SWP_NOMOVE);
    // The surface is asked for again after the resize; s and px were obtained for the old size.
    EXPECT_EQ(QvSurfaceWidth(QvWindowSurface(w)), 60);
    EXPECT_EQ(QvSurfaceHeight(QvWindowSurface(w)), 35);
}

TEST_F(WinTest, ClassRegistrationRules) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = RecordingProc;
    wc.lpszClassName = "recwin";  // same name, other case
    // Class names are compared without regard to case, so this collides with the registered RecWin
    // and returns 0.
    EXPECT_EQ(RegisterClassA(&wc), 0);
    EXPECT_EQ(GetLastError(), 1410u);
    EXPECT_EQ(CreateWindowExA(0, "Missing", "", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), 1407u);
    HWND w = Top();
    // The class can go only once its last window is destroyed, which is why the same call succeeds
    // after DestroyWindow.
    EXPECT_FALSE(UnregisterClassA("RecWin", nullptr));  // a window still uses it
    DestroyWindow(w);
    EXPECT_TRUE(UnregisterClassA("RecWin", nullptr));
    WNDCLASSA info{};
    EXPECT_FALSE(GetClassInfoA(nullptr, "RecWin", &info));
}

TEST_F(WinTest, MetricsVersionAndWorkArea) {
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), 1280);
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 1024);
    EXPECT_EQ(GetVersion() & 0xFF, 4u);
    EXPECT_EQ(GetDoubleClickTime(), 500u);
    // The work area follows the new screen size, as the next query shows, until it is set
    // separately below.
    QvSetScreenSize(800, 600);
    RECT work;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0));
    EXPECT_EQ(work.right, 800);
    EXPECT_EQ(work.bottom, 600);
    RECT smaller{0, 0, 800, 570};
    SystemParametersInfoA(SPI_SETWORKAREA, 0, &smaller, 0);
    HWND w = Top();
    ShowWindow(w, SW_SHOWMAXIMIZED);
    RECT r;
    GetWindowRect(w, &r);
    // Maximising fills the work area and not the screen: the bottom edge is 570 plus the 4-pixel
    // frame, where the full screen would give 604.
    EXPECT_EQ(r.bottom, 570 + 4);
    EXPECT_EQ(GetSysColor(COLOR_WINDOW), 0xFFFFFFu);
    EXPECT_EQ(GetSysColor(COLOR_BTNFACE), 0xC0C0C0u);
    EXPECT_NE(GetSysColorBrush(COLOR_WINDOW), nullptr);
}

}  // namespace
