// The window wrapper: creation through the one window class, the message table,
// keys, focus, clicks, scrolling, size and move notices, placement and removal.
#include <cstdlib>

#include "foundation/hashtable.h"
#include "platform/scrollbar.h"
#include "tests/framework/fw_fixture.h"

namespace fwtest {
namespace {

// A recording window that also counts the raw messages reaching its procedure.
class Counting : public CRecordingWin {
public:
    using CRecordingWin::CRecordingWin;
    // Looks at WM_CREATE before passing it on. At that moment the object must already know its
    // handle, while the lookup from handle to object must not find it yet. Receiving the message
    // here at all shows that the object is attached before the creation call returns.
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        ++raw[msg];
        if (msg == WM_CREATE) createdWithHandle = GetWindHnd() != nullptr && !WindowObject(GetWindHnd());
        return CRecordingWin::WindProc(msg, wParam, lParam);
    }
    // Indexing adds a zero entry for a message that has not been seen, so tests can read a count
    // without looking it up first.
    std::map<UINT, int> raw;
    bool createdWithHandle = false;
};

// A document window for the overlap rule (the class id of document windows).
class Doc : public CRecordingWin {
public:
    using CRecordingWin::CRecordingWin;
    bool IsA(int32_t id) const override { return id == 77 || CRecordingWin::IsA(id); }
};

using Window_ = FrameworkTest;

TEST_F(Window_, CreationReachesTheObjectFromCreateOnAndRegistersTheHandle) {
    auto* w = new Counting("W");
    RECT r{50, 60, 250, 160};
    ASSERT_EQ(w->IWin("W", &r, 3, kWFCaption | kWFTopLevel, nullptr, gApp), 0);
    roots.push_back(w);
    EXPECT_EQ(w->raw[WM_CREATE], 1);
    EXPECT_TRUE(w->createdWithHandle);
    // The handle is copied because the object cannot be asked for it after Dispose, and the checks
    // at the end need it.
    HWND hwnd = w->GetWindHnd();
    EXPECT_EQ(WindowObject(hwnd), w);
    char cls[32] = {};
    GetClassNameA(hwnd, cls, sizeof cls);
    EXPECT_STREQ(cls, kFrameworkWindowClass);
    // The client area has the size asked for.
    RECT client;
    // The rectangle given to IWin describes the client area: 250 - 50 = 200 wide and 160 - 60 =
    // 100 high. The caption is added outside it.
    GetClientRect(hwnd, &client);
    EXPECT_EQ(client.right, 200);
    EXPECT_EQ(client.bottom, 100);
    w->Dispose();
    roots.clear();
    EXPECT_FALSE(IsWindow(hwnd));
    EXPECT_EQ(WindowObject(hwnd), nullptr);
}

TEST_F(Window_, StyleFollowsTheWindowFlags) {
    // The flags are not mapped one by one; their combination counts. kWFResizable gives
    // WS_THICKFRAME together with caption and border, but with kWFMinBox it adds WS_MAXIMIZEBOX
    // and no thick frame. A document that is also top-level gets neither WS_POPUP nor
    // WS_CLIPSIBLINGS.
    struct Case {
        uint16_t flags;
        DWORD style;
        DWORD ex;
    } cases[] = {
        {kWFChildPane, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0},
        {kWFDialogFrame, WS_POPUP, WS_EX_DLGMODALFRAME},
        {kWFPopupCaption, WS_POPUP | WS_CAPTION, 0},
        {kWFDocument | kWFTopLevel, WS_CLIPCHILDREN, 0},
        {kWFCaption | kWFBorder | kWFResizable, WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION | WS_THICKFRAME, 0},
        {kWFBorder, WS_POPUP | WS_CLIPSIBLINGS | WS_BORDER, 0},
        {kWFMinBox | kWFResizable, WS_POPUP | WS_CLIPSIBLINGS | WS_SYSMENU | WS_MINIMIZEBOX | WS_MAXIMIZEBOX, 0},
        {kWFSysMenu, WS_POPUP | WS_CLIPSIBLINGS | WS_SYSMENU, 0},
        {kWFTopmostTool, WS_POPUP | WS_CLIPSIBLINGS, WS_EX_TOPMOST | WS_EX_TOOLWINDOW},
        {kWFSmallCaption, WS_POPUP | WS_CLIPSIBLINGS | WS_CAPTION, WS_EX_TOOLWINDOW | WS_EX_WINDOWEDGE},
    };
    for (const Case& c : cases) {
        DWORD ex = 0;
        int mdi = -1;
        EXPECT_EQ(CWin::StyleForFlags(c.flags, &ex, &mdi), c.style) << std::hex << c.flags;
        EXPECT_EQ(ex, c.ex) << std::hex << c.flags;
    }
    int mdi = 0;
    // A null pointer is accepted for the extended style when the caller does not want it. The
    // second call reuses mdi while it still holds 1, so the 0 expected afterwards shows that the
    // function writes the answer in both cases.
    CWin::StyleForFlags(kWFDocument, nullptr, &mdi);
    EXPECT_EQ(mdi, 1);
    CWin::StyleForFlags(kWFDocument | kWFTopmostTool, nullptr, &mdi);
    EXPECT_EQ(mdi, 0);
}

// Keys reach DoKeyDown as keys only when listed; characters always arrive.
TEST_F(Window_, KeysReachTheFocusAsKeysAndAsCharacters) {
    CRecordingWin* w = Window("W");
    w->WindowCreated();
    Drain();
    // Injected keys go to the window with the system focus, so nothing below would mean anything
    // without it.
    ASSERT_EQ(GetFocus(), w->GetWindHnd());
    // The first number logged is the character, the second the virtual key. Return arrives twice,
    // as key (0, 13) and then as character (13, 0). The A key gives its character 97 alone, the
    // left arrow its key 37 alone, and F5 nothing at all.
    struct Case {
        int vk;
        char ch;
        std::vector<std::string> log;
    } cases[] = {
        {VK_RETURN, 13, {"W DoKeyDown (0, 13)", "W DoKeyDown (13, 0)"}},
        {VK_TAB, 9, {"W DoKeyDown (0, 9)", "W DoKeyDown (9, 0)"}},
        {VK_BACK, 8, {"W DoKeyDown (0, 8)", "W DoKeyDown (8, 0)"}},
        {VK_ESCAPE, 27, {"W DoKeyDown (0, 27)", "W DoKeyDown (27, 0)"}},
        {'A', 'a', {"W DoKeyDown (97, 0)"}},
        {VK_LEFT, 0, {"W DoKeyDown (0, 37)"}},
        {VK_DELETE, 0, {"W DoKeyDown (0, 46)"}},
        {VK_F5, 0, {}},
    };
    for (const Case& c : cases) {
        Lines().clear();
        QvInjectKey(c.vk, true, c.ch);
        // The release is injected as well and must add no line of its own.
        QvInjectKey(c.vk, false, c.ch);
        Drain();
        EXPECT_EQ(LinesWith("W DoKeyDown"), c.log) << c.vk;
    }
}

// A window whose client area changes while it is being shown, as when its menu
// bar wraps.
class Wrapping : public Counting {
public:
    using Counting::Counting;
    LRESULT WindProc(UINT msg, WPARAM wParam, LPARAM lParam) override {
        // wParam is nonzero when the window is being shown and zero when it is being hidden. The
        // height is cut by 19 before the message is passed on, so the resulting WM_SIZE arrives
        // nested inside the show.
        if (msg == WM_SHOWWINDOW && wParam) {
            RECT r;
            GetWindowRect(GetWindHnd(), &r);
            SetWindowPos(GetWindHnd(), nullptr, 0, 0, r.right - r.left, r.bottom - r.top - 19,
                         SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        }
        return Counting::WindProc(msg, wParam, lParam);
    }
};

TEST_F(Window_, SizeNoticesDuringShowOrCloseAreNotReported) {
    auto* w = new Wrapping("W");
    RECT r{100, 100, 300, 200};
    ASSERT_EQ(w->IWin("W", &r, 1, kWFCaption | kWFBorder | kWFResizable | kWFTopLevel, nullptr, gApp), 0);
    roots.push_back(w);
    // Creation sends size messages too, so both records are emptied to leave those caused by Show.
    w->raw.clear();
    Lines().clear();
    w->Show();
    // This comes first to prove that size messages did arrive; without it the two empty logs below
    // could simply mean that nothing had happened.
    EXPECT_GT(w->raw[WM_SIZE], 0) << "the size changed while the window was being shown";
    EXPECT_TRUE(LinesWith("W ResizeWindow").empty());
    EXPECT_TRUE(LinesWith("W WindowChanged").empty());
    // A size change after the show is reported once as a resize.
    SetWindowPos(w->GetWindHnd(), nullptr, 0, 0, 300, 250, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(LinesWith("W ResizeWindow").empty());
    EXPECT_EQ(LinesWith("W WindowChanged 1").size(), 1u);
}

TEST_F(Window_, AUserMoveReportsOneChangeAtItsEnd) {
    CRecordingWin* w = Window("W");
    w->Show();
    HWND h = w->GetWindHnd();
    Lines().clear();
    // The system sends this message and WM_EXITSIZEMOVE around a drag by the user. Position
    // changes between the two are held back, and the end sends a single notice with 0, where a
    // resize reports 1.
    SendMessageA(h, WM_ENTERSIZEMOVE, 0, 0);
    for (int step = 1; step <= 5; ++step) {
        SetWindowPos(h, nullptr, 100 + step * 7, 100 + step * 3, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    EXPECT_TRUE(LinesWith("W WindowChanged").empty());
    SendMessageA(h, WM_EXITSIZEMOVE, 0, 0);
    EXPECT_EQ(LinesWith("W WindowChanged"), std::vector<std::string>{"W WindowChanged 0"});
    RECT ext;
    // The window's stored outer rectangle must have followed the drag. The last step put the left
    // edge at 100 + 5 * 7 = 135, and both rectangles have to agree on it.
    w->GetExteriorRect(&ext);
    RECT wr;
    GetWindowRect(h, &wr);
    EXPECT_EQ(ext.left, wr.left);
}

TEST_F(Window_, ASecondDocumentWindowOnTopOfAnotherMovesRightAndDown) {
    // All three windows ask for the same place. B finds A there and moves by 3 and 20. C ends two
    // such steps from A, at 6 and 40, because one step away is where B already stands.
    RECT r{200, 200, 400, 350};
    auto* a = new Doc("A");
    ASSERT_EQ(a->IWin("A", &r, 1, kWFCaption | kWFTopLevel, nullptr, gApp), 0);
    roots.push_back(a);
    auto* b = new Doc("B");
    ASSERT_EQ(b->IWin("B", &r, 2, kWFCaption | kWFTopLevel, nullptr, gApp), 0);
    roots.push_back(b);
    auto* c = new Doc("C");
    ASSERT_EQ(c->IWin("C", &r, 3, kWFCaption | kWFTopLevel, nullptr, gApp), 0);
    roots.push_back(c);
    RECT ra, rb, rc;
    GetWindowRect(a->GetWindHnd(), &ra);
    GetWindowRect(b->GetWindHnd(), &rb);
    GetWindowRect(c->GetWindHnd(), &rc);
    EXPECT_EQ(rb.left - ra.left, 3);
    EXPECT_EQ(rb.top - ra.top, 20);
    EXPECT_EQ(rc.left - ra.left, 6);
    EXPECT_EQ(rc.top - ra.top, 40);
}

TEST_F(Window_, APlacementOutsideTheScreenIsPulledInside) {
    RECT bounds{0, 0, 1000, 800};
    // The first case is 200 by 200 and sticks out by 100 at the right and the bottom, so it moves
    // back by 100 each way. The second moves to the origin and keeps its size. The last two are
    // 1200 wide within 1000: a resizable window is cut to 0..1000, a fixed one starts at 0 and
    // still reaches 1200.
    struct Case {
        RECT in;
        int resizable;
        RECT out;
    } cases[] = {
        {{900, 700, 1100, 900}, 0, {800, 600, 1000, 800}},
        {{-50, -20, 150, 80}, 0, {0, 0, 200, 100}},
        {{100, 100, 1300, 300}, 1, {0, 100, 1000, 300}},
        {{100, 100, 1300, 300}, 0, {0, 100, 1200, 300}},  // not resizable: only moved
    };
    for (const Case& c : cases) {
        // The function changes the rectangle in place, so it works on a copy of the case.
        RECT r = c.in;
        ForcePlaceInsideBounds(&r, &bounds, c.resizable, nullptr);
        EXPECT_EQ(r.left, c.out.left);
        EXPECT_EQ(r.top, c.out.top);
        EXPECT_EQ(r.right, c.out.right);
        EXPECT_EQ(r.bottom, c.out.bottom);
    }
}

TEST_F(Window_, AWheelOverAPaneWithoutScrollRangeScrollsItsParent) {
    CRecordingWin* w = Window("W", {100, 100, 500, 400}, kWFVScroll);
    CRecordingWin* p = Pane("P", w);
    SetScrollRange(w->GetWindHnd(), SB_VERT, 0, 100, FALSE);
    gGrunt = p;
    Lines().clear();
    // WM_MOUSEWHEEL carries the turn in the high word of wParam, while the registered message has
    // it as the whole value. Positive is up and gives 84, negative is down and gives 85, the same
    // commands as the line arrows of a vertical scroll bar.
    SendMessageA(p->GetWindHnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, 120), 0);
    SendMessageA(p->GetWindHnd(), gRegisteredMouseWheelMsg, static_cast<WPARAM>(-120), 0);
    EXPECT_EQ(LinesWith("W ScrollAction"), (std::vector<std::string>{"W ScrollAction 84 0", "W ScrollAction 85 0"}));
    // A pane with its own range scrolls itself.
    SetScrollRange(p->GetWindHnd(), SB_VERT, 0, 10, FALSE);
    Lines().clear();
    // The message goes to w, yet P scrolls: the search for a view with a range starts at gGrunt,
    // not at the window that received the wheel.
    SendMessageA(w->GetWindHnd(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(-120)), 0);
    EXPECT_EQ(LinesWith("P ScrollAction"), std::vector<std::string>{"P ScrollAction 85 0"});
    gGrunt = gApp;
}

TEST_F(Window_, ScrollBarCodesBecomeScrollCommandsAndLargeRangesFollowTheCursor) {
    CRecordingWin* w = Window("W", {100, 100, 500, 400});
    w->Show();
    HWND h = w->GetWindHnd();
    struct Case {
        UINT msg;
        int code;
        long cmd;
    } cases[] = {{WM_VSCROLL, SB_LINEUP, 84},   {WM_VSCROLL, SB_LINEDOWN, 85},      {WM_VSCROLL, SB_PAGEUP, 86},
                 {WM_VSCROLL, SB_PAGEDOWN, 87}, {WM_VSCROLL, SB_THUMBTRACK, 90},    {WM_HSCROLL, SB_LINELEFT, 92},
                 {WM_HSCROLL, SB_LINERIGHT, 93}, {WM_HSCROLL, SB_PAGERIGHT, 95},    {WM_HSCROLL, SB_THUMBPOSITION, 98}};
    for (const Case& c : cases) {
        Lines().clear();
        SendMessageA(h, c.msg, MAKEWPARAM(c.code, 40), 0);
        auto l = LinesWith("W ScrollAction");
        ASSERT_EQ(l.size(), 1u);
        // Searching backwards from position 0 is a test for the beginning of the string. The space
        // after the number keeps 84 from matching a longer number, and the position that follows
        // is not compared.
        EXPECT_EQ(l[0].rfind("W ScrollAction " + std::to_string(c.cmd) + " ", 0), 0u) << l[0];
    }
    Lines().clear();
    SendMessageA(h, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, 0), 0);
    EXPECT_TRUE(LinesWith("W ScrollAction").empty());

    // Small range: the message's position.
    SetScrollRange(h, SB_VERT, 0, 1000, FALSE);
    Lines().clear();
    SendMessageA(h, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 700), 0);
    EXPECT_EQ(LinesWith("W ScrollAction"), std::vector<std::string>{"W ScrollAction 90 700"});
    // Range above 0x7FFF: from the cursor.
    SetScrollRange(h, SB_VERT, 0, 100000, FALSE);
    // A scroll message has 16 bits for the position, too few for a range of 100000. The cursor is
    // put 150 below the top of the client area, and the 5 sent in the message must be ignored.
    POINT at{10, 150};
    ClientToScreen(h, &at);
    QvInjectMouse(at.x, at.y, 0);
    Drain();
    RECT client;
    GetClientRect(h, &client);
    const long thumb = GetSystemMetrics(SM_CYVTHUMB);
    // One thumb height comes off the cursor's offset and three off the client height. With a thumb
    // of 17 and a height of 300 this is 133 * 100000 / 249 = 53413. Multiplying before dividing
    // matters, as the integer division would otherwise give 0.
    const long expected = (150 - thumb) * 100000L / (client.bottom - 3 * thumb);
    Lines().clear();
    SendMessageA(h, WM_VSCROLL, MAKEWPARAM(SB_THUMBTRACK, 5), 0);
    EXPECT_EQ(LinesWith("W ScrollAction"), std::vector<std::string>{"W ScrollAction 90 " + std::to_string(expected)});
}

TEST_F(Window_, AWindowFlaggedNeverShownStaysHidden) {
    CRecordingWin* w = Window("W", {100, 100, 300, 200}, kWFNeverShow);
    w->WindowCreated();
    Drain();
    EXPECT_FALSE(IsWindowVisible(w->GetWindHnd()));
    // The same steps without the flag do show a window, so the flag is what kept the first one
    // hidden.
    CRecordingWin* v = Window("V", {100, 100, 300, 200});
    v->WindowCreated();
    EXPECT_TRUE(IsWindowVisible(v->GetWindHnd()));
}

TEST_F(Window_, AClickFocusesThePaneAndArrivesInPaneCoordinatesWithTheDrawingStatePrepared) {
    CRecordingWin* w = Window("W");
    w->WindowCreated();
    Drain();
    CRecordingWin* p = Pane("P", w);
    Lines().clear();
    SendMessageA(p->GetWindHnd(), WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(5, 6));
    EXPECT_EQ(LinesWith("P Click"), std::vector<std::string>{"P Click 5,6"});
    EXPECT_EQ(gGrunt, p);
    // Both are state for the duration of the click: the handling view is set back to null, and
    // each Prepare made for the click is undone before the message returns.
    EXPECT_EQ(gpViewHandlingClick, nullptr);
    EXPECT_EQ(p->GetPrepareCount(), 0);
    EXPECT_TRUE(gEvent.shift);
    EXPECT_FALSE(gEvent.rightButton);
    // Click receives pane coordinates, but gEvent.where holds the same point in screen
    // coordinates, so 5,6 is converted before comparing.
    POINT screen{5, 6};
    ClientToScreen(p->GetWindHnd(), &screen);
    EXPECT_EQ(gEvent.where.x, screen.x);
    EXPECT_EQ(gEvent.where.y, screen.y);
    SendMessageA(p->GetWindHnd(), WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(1, 1));
    EXPECT_TRUE(gEvent.rightButton);
    // The mark is set by the right button going down and stays until that button comes up.
    EXPECT_EQ(CApp::RightMouseMenuDisplayed, 1);
    SendMessageA(p->GetWindHnd(), WM_RBUTTONUP, 0, MAKELPARAM(1, 1));
    EXPECT_EQ(CApp::RightMouseMenuDisplayed, 0);
}

// A pane disposed by its own click: the wrapper must not touch it afterwards.
class SelfDisposing : public CRecordingWin {
public:
    using CRecordingWin::CRecordingWin;
    // The object is deleted while its own window procedure is still on the call stack, so the code
    // that called Click may not use a member on return.
    void Click(TQPoint) override { Dispose(); }
};

TEST_F(Window_, AViewDestroyedByItsClickIsNotTouchedAfterwards) {
    CRecordingWin* w = Window("W");
    auto* p = new SelfDisposing("P");
    RECT r{0, 0, 50, 50};
    ASSERT_EQ(p->IWin("P", &r, 2, kWFChildPane, w, w), 0);
    HWND ph = p->GetWindHnd();
    SendMessageA(ph, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(3, 3));
    EXPECT_FALSE(IsWindow(ph));
    EXPECT_EQ(w->GetFirstSubView(), nullptr);
    // The drawing state prepared for the click has to be released even though the view it was
    // prepared for no longer exists.
    EXPECT_EQ(gDC, nullptr);
}

TEST_F(Window_, FocusOnAWindowMakesItsInnermostCurrentPaneTheFocusHandler) {
    CRecordingWin* w = Window("W");
    w->WindowCreated();
    Drain();
    CRecordingWin* p = Pane("P", w);
    CRecordingWin* q = Pane("Q", w, {120, 10, 200, 60});
    q->BecomeFocus();
    EXPECT_EQ(gGrunt, q);
    // The focus is dropped first so that w gets it from outside. It then passes the focus on to q,
    // its innermost current pane, and the system focus moves along with gGrunt.
    SetFocus(nullptr);
    SetFocus(w->GetWindHnd());
    EXPECT_EQ(gGrunt, q);
    EXPECT_EQ(GetFocus(), q->GetWindHnd());
    p->BecomeFocus();
    EXPECT_EQ(gGrunt, p);
    EXPECT_EQ(w->GetCurrentSubView(), p);
}

TEST_F(Window_, TheSystemFocusOnANestedPaneMarksTheWholePath) {
    CRecordingWin* w = Window("W");
    w->WindowCreated();
    Drain();
    CRecordingWin* group = Pane("G", w, {0, 0, 200, 200});
    CRecordingWin* inner = Pane("I", group, {5, 5, 50, 50});
    // Here the change starts from the system and not from BecomeFocus. The focus message for the
    // inner pane must still set the current sub-view in both levels above it.
    SetFocus(inner->GetWindHnd());
    EXPECT_EQ(gGrunt, inner);
    EXPECT_EQ(group->GetCurrentSubView(), inner);
    EXPECT_EQ(w->GetCurrentSubView(), group);
    EXPECT_EQ(w->InnermostCurrent(), inner);
}

TEST_F(Window_, ViewsThatCannotTakeTheFocusRefuseActivation) {
    CRecordingWin* w = Window("W");
    w->SetCanTakeFocus(0);
    HWND h = w->GetWindHnd();
    EXPECT_EQ(SendMessageA(h, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
    EXPECT_EQ(SendMessageA(h, WM_SETFOCUS, 0, 0), 0);
    EXPECT_TRUE(LinesWith("W GotFocus").empty());
}

TEST_F(Window_, PreparingIsBoundedAndEveryPrepareHasItsUnprepare) {
    CRecordingWin* w = Window("W");
    HDC before = gDC;
    // The count stops at kPrepareStackDepth, but the three surplus calls are still owed. After
    // depth + 2 unprepares one prepare of the depth + 3 is left, so the count is 1. If the surplus
    // were forgotten, the count would reach 0 while an outer caller was still drawing.
    for (int i = 0; i < kPrepareStackDepth + 3; ++i) w->Prepare();
    EXPECT_EQ(w->GetPrepareCount(), kPrepareStackDepth);
    EXPECT_NE(gDC, nullptr);
    for (int i = 0; i < kPrepareStackDepth + 2; ++i) w->UnPrepare();
    EXPECT_EQ(w->GetPrepareCount(), 1);
    w->UnPrepare();
    EXPECT_EQ(w->GetPrepareCount(), 0);
    EXPECT_EQ(gDC, before);
    // Extra unprepares do nothing.
    w->UnPrepare();
    EXPECT_EQ(w->GetPrepareCount(), 0);
}

TEST_F(Window_, MenuAndAcceleratorCommandsGoThroughTheChain) {
    MakeMenu({940});
    CRecordingWin* w = Window("W");
    w->answers = {940, 941};
    app->enabled = {940};
    w->BecomeFocus();
    gGrunt = w;
    Lines().clear();
    // The high word of wParam tells the source: 0 for a menu, 1 for an accelerator, other values
    // for a notice from a control, which must not become a command. Command 941 is in neither the
    // menu nor app->enabled and still arrives.
    SendMessageA(w->GetWindHnd(), WM_COMMAND, MAKEWPARAM(940, 0), 0);
    SendMessageA(w->GetWindHnd(), WM_COMMAND, MAKEWPARAM(941, 1), 0);
    SendMessageA(w->GetWindHnd(), WM_COMMAND, MAKEWPARAM(940, 0x300), 0);  // a control notice
    EXPECT_EQ(LinesWith("W DoCommand"), (std::vector<std::string>{"W DoCommand 940 arg 0", "W DoCommand 941 arg 0"}));
    gGrunt = gApp;
}

// A window of a foreign class is taken over and given back.
int gForeignMessages = 0;
LRESULT ForeignProc(HWND h, UINT msg, WPARAM w, LPARAM l) {
    if (msg == WM_USER + 5) ++gForeignMessages;
    return DefWindowProcA(h, msg, w, l);
}

TEST_F(Window_, AForeignClassIsSubclassedAndItsProcedureStillAnswers) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = ForeignProc;
    wc.lpszClassName = "ForeignCls";
    ASSERT_TRUE(RegisterClassA(&wc));
    CRecordingWin* w = Window("W");
    auto* f = new CRecordingWin("F");
    RECT r{0, 0, 40, 40};
    ASSERT_EQ(f->IWin("ForeignCls", "F", WS_CHILD, 0, nullptr, nullptr, &r, 9, kWFChildPane, w, w, 0), 0);
    HWND fh = f->GetWindHnd();
    // The window now runs the wrapper's procedure instead of ForeignProc. The counter below shows
    // that a message the wrapper does not handle is passed on to the procedure of the original
    // class.
    EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrA(fh, GWLP_WNDPROC)), &QVStubWinProc);
    gForeignMessages = 0;
    SendMessageA(fh, WM_USER + 5, 0, 0);
    EXPECT_EQ(gForeignMessages, 1);
    // Keys still reach the view.
    Lines().clear();
    SendMessageA(fh, WM_CHAR, 'x', 0);
    EXPECT_EQ(LinesWith("F DoKeyDown"), std::vector<std::string>{"F DoKeyDown (120, 0)"});
}

TEST_F(Window_, TheWrapperAnswersTheMessagesItHandlesItself) {
    CRecordingWin* w = Window("W");
    HWND h = w->GetWindHnd();
    // Zeroed first, so the minimum sizes of 80 and 20 can come from nowhere but the wrapper's
    // answer.
    MINMAXINFO info{};
    SendMessageA(h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&info));
    EXPECT_EQ(info.ptMinTrackSize.x, 80);
    EXPECT_EQ(info.ptMinTrackSize.y, 20);
    EXPECT_EQ(SendMessageA(h, kMsgWakeLoop, static_cast<WPARAM>(-1), 2), 0);
    // The background is left to the system unless the window paints it all or
    // erasing is turned off for every window.
    HDC dc = GetDC(h);
    struct Case {
        int erase;
        int allOff;
        LRESULT answer;
    } cases[] = {{0, 0, 1}, {1, 1, 1}, {0, 1, 1}};
    for (const Case& c : cases) {
        w->SetEraseBackground(c.erase);
        gTurnOffEraseBackground = c.allOff;
        EXPECT_EQ(SendMessageA(h, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), c.answer);
    }
    // This is a global switch for all windows and would change how later tests paint if it stayed
    // set.
    gTurnOffEraseBackground = 0;
    ReleaseDC(h, dc);
}

TEST_F(Window_, CloseDisposesTheWindowOnlyWhenItMayClose) {
    CRecordingWin* w = Window("W");
    HWND h = w->GetWindHnd();
    w->SetCanClose(0);
    // The refusal must also keep the message from the system's default handling, which answers
    // WM_CLOSE by destroying the window.
    SendMessageA(h, WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(h));
    w->SetCanClose(1);
    Lines().clear();
    // This deletes the object, so from here on the test uses the saved handle and the log, not w.
    SendMessageA(h, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(LinesWith("W disposed").size(), 1u);
    EXPECT_TRUE(LinesWith("W WindowChanged").empty()) << "a closing window reports no size changes";
    roots.clear();
}

}  // namespace
}  // namespace fwtest
