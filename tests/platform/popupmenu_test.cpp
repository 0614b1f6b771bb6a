// Pop-up menus as windows: drawn and worked headless, with injected mouse and
// keys, through a handler of the tests' own display driver.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/display_driver.h"
#include "platform/popupmenu.h"
#include "platform/surface.h"
#include "platform/wingdi.h"
#include "tests/platform/win_fixture.h"
#include "tests/support/scripted_display.h"

namespace {

using wintest::Log;
using wintest::WinTest;

// What the test does with the menu while it is up; runs the menu's messages
// after each step until the run ends.
using Steps = std::function<void(QvModalRun& run)>;

Steps& CurrentSteps() {
    static Steps steps;
    return steps;
}

void RunSteps(QvModalRun& run, void*) {
    if (CurrentSteps()) CurrentSteps()(run);
}

// Dispatches the menu's waiting messages as a driver's loop would.
void Pump(const QvModalRun& run) {
    MSG m;
    for (int i = 0; i < 1000 && !run.ended && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i)
        QvDispatchPopupMenuMessage(run, m);
}

COLORREF PixelAt(HWND popup, int x, int y) {
    QvSurface* s = QvWindowSurface(popup);
    uint32_t px = QvSurfacePixels(s)[y * (QvSurfaceStride(s) / 4) + x];
    return RGB((px >> 16) & 0xFF, (px >> 8) & 0xFF, px & 0xFF);
}

class PopupMenuTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        QvResetInput();
        QvClearPopupMenuAnswers();
        QvSetPopupMenuHandler(RunSteps, nullptr);
        frame_ = Top();
        Drain();
        menu_ = CreatePopupMenu();
        AppendMenuA(menu_, MF_STRING, 301, "&One");
        AppendMenuA(menu_, MF_STRING | MF_GRAYED, 302, "Two");
        AppendMenuA(menu_, MF_SEPARATOR, 0, nullptr);
        AppendMenuA(menu_, MF_STRING, 303, "Three\tCtrl+T");
    }
    void TearDown() override {
        QvSetPopupMenuHandler(nullptr, nullptr);
        CurrentSteps() = nullptr;
        DestroyMenu(menu_);
        QvResetInput();
        WinTest::TearDown();
    }

    // The screen point in the middle of row `row` (0: the first item).
    static POINT RowCentre(HWND popup, int row) {
        RECT r{};
        GetWindowRect(popup, &r);
        // Rows: border 1 + padding 2 at the top, items as tall as their text + 6.
        const int rowH = (r.bottom - r.top - 6 - 7) / 3;
        int y = 3;
        for (int i = 0; i < row; ++i) y += i == 2 ? 7 : rowH;
        return POINT{(r.left + r.right) / 2, r.top + y + (row == 2 ? 3 : rowH / 2)};
    }

    HWND frame_ = nullptr;
    HMENU menu_ = nullptr;
};

TEST_F(PopupMenuTest, TheMenuIsAWindowThatDrawsItsItemsAndLightsTheOneUnderThePointer) {
    HWND seen = nullptr;
    RECT rect{};
    COLORREF before = 0, lit = 0, greyRow = 0;
    CurrentSteps() = [&](QvModalRun& run) {
        seen = run.window;
        GetWindowRect(run.window, &rect);
        EXPECT_TRUE(IsWindowVisible(run.window));
        EXPECT_EQ(GetCapture(), run.window);
        EXPECT_EQ(QvPopupMenuOf(run.window), menu_);
        EXPECT_EQ(GetWindow(run.window, GW_OWNER), frame_);
        POINT one = RowCentre(run.window, 0);
        before = PixelAt(run.window, 4, one.y - rect.top);
        QvInjectMouse(one.x, one.y, 0);
        Pump(run);
        UpdateWindow(run.window);
        lit = PixelAt(run.window, 4, one.y - rect.top);
        // The greyed item is not lit: the pointer over it lights nothing.
        POINT two = RowCentre(run.window, 1);
        QvInjectMouse(two.x, two.y, 0);
        Pump(run);
        UpdateWindow(run.window);
        greyRow = PixelAt(run.window, 4, two.y - rect.top);
        EXPECT_EQ(PixelAt(run.window, 4, one.y - rect.top), before) << "the light left the first item";
        run.ended = true;
    };
    EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 500, 2000, 0, frame_, nullptr), 0);
    ASSERT_NE(seen, nullptr);
    EXPECT_FALSE(IsWindow(seen)) << "the menu window outlives the menu";
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(before, GetSysColor(COLOR_MENU));
    EXPECT_EQ(lit, GetSysColor(COLOR_HIGHLIGHT));
    EXPECT_EQ(greyRow, GetSysColor(COLOR_MENU));
    // Asked for below the screen's bottom edge: kept on the screen.
    EXPECT_EQ(rect.left, 500);
    EXPECT_EQ(rect.bottom, GetSystemMetrics(SM_CYSCREEN));
    EXPECT_GT(rect.right - rect.left, 80);
}

// The letter that chooses an item is underlined, as in the menu bar: two rows
// of the same label differ only by the line under the marked letter.
TEST_F(PopupMenuTest, TheChoosingLetterIsUnderlined) {
    HMENU twins = CreatePopupMenu();
    AppendMenuA(twins, MF_STRING, 1, "&Hello");
    AppendMenuA(twins, MF_STRING, 2, "Hello");
    int inkMarked = 0, inkPlain = 0, differing = 0;
    CurrentSteps() = [&](QvModalRun& run) {
        UpdateWindow(run.window);
        RECT r{};
        GetWindowRect(run.window, &r);
        const int rowH = (r.bottom - r.top - 6) / 2;
        const COLORREF ink = GetSysColor(COLOR_MENUTEXT);
        for (int y = 0; y < rowH; ++y)
            for (int x = 2; x < r.right - r.left - 2; ++x) {
                const COLORREF a = PixelAt(run.window, x, 3 + y), b = PixelAt(run.window, x, 3 + rowH + y);
                inkMarked += a == ink;
                inkPlain += b == ink;
                differing += a != b;
            }
        run.ended = true;
    };
    EXPECT_EQ(TrackPopupMenu(twins, TPM_RETURNCMD, 100, 100, 0, frame_, nullptr), 0);
    DestroyMenu(twins);
    EXPECT_GT(inkPlain, 0) << "no label drawn";
    EXPECT_GT(inkMarked, inkPlain) << "no line under the marked letter";
    EXPECT_LT(differing, 20) << "the rows differ by more than a short line";
}

// A menu longer than the screen is tall goes on in further columns and stays
// on the screen; its every item can still be chosen. A checked item shows its
// mark left of its label.
TEST_F(PopupMenuTest, ALongMenuGoesOnInColumnsAndACheckedItemShowsItsMark) {
    HMENU longMenu = CreatePopupMenu();
    const int screenH = GetSystemMetrics(SM_CYSCREEN);
    const int count = screenH / 10;  // items are at least 18 pixels high
    for (int i = 0; i < count; ++i)
        AppendMenuA(longMenu, MF_STRING | (i == 0 ? MF_CHECKED : 0u), static_cast<UINT_PTR>(400 + i),
                    ("Item " + std::to_string(i)).c_str());
    RECT rect{};
    COLORREF markGap = 0, plainGap = 0;
    CurrentSteps() = [&](QvModalRun& run) {
        GetWindowRect(run.window, &rect);
        UpdateWindow(run.window);
        // Rows of 18 or more pixels from the top padding: the middle of the
        // first two rows, 7 pixels in from the left edge.
        for (int y = 4; y < 20; ++y)
            if (PixelAt(run.window, 7, y) != GetSysColor(COLOR_MENU)) markGap = PixelAt(run.window, 7, y);
        plainGap = GetSysColor(COLOR_MENU);
        for (int y = 24; y < 40; ++y)
            if (PixelAt(run.window, 7, y) != GetSysColor(COLOR_MENU)) plainGap = PixelAt(run.window, 7, y);
        // The last item: near the bottom of the last column.
        QvInjectMouse(rect.right - 20, rect.top + 3, 0);
        Pump(run);
        run.ended = true;
    };
    TrackPopupMenu(longMenu, TPM_RETURNCMD, 100, 100, 0, frame_, nullptr);
    EXPECT_GE(rect.top, 0);
    EXPECT_LE(rect.bottom, screenH);
    EXPECT_GT(rect.right - rect.left, 160) << "one column only";
    EXPECT_NE(markGap, static_cast<COLORREF>(GetSysColor(COLOR_MENU))) << "no check mark";
    EXPECT_EQ(plainGap, static_cast<COLORREF>(GetSysColor(COLOR_MENU))) << "a mark on an unchecked item";
    // A press on an item of the last column chooses it.
    CurrentSteps() = [&](QvModalRun& run) {
        GetWindowRect(run.window, &rect);
        const int x = rect.right - 30, y = rect.top + 3 + 9;
        QvInjectMouse(x, y, MK_LBUTTON);
        Pump(run);
        QvInjectMouse(x, y, 0);
        Pump(run);
    };
    const int chosen = TrackPopupMenu(longMenu, TPM_RETURNCMD, 100, 100, 0, frame_, nullptr);
    EXPECT_GT(chosen, 400) << "nothing chosen in the last column";
    DestroyMenu(longMenu);
}

TEST_F(PopupMenuTest, MouseAndKeysChooseOnlyEnabledCommands) {
    struct Case {
        const char* name;
        std::function<void(QvModalRun&)> steps;
        UINT chosen;
    };
    auto click = [](QvModalRun& run, POINT p) {
        QvInjectMouse(p.x, p.y, 0);
        QvInjectMouse(p.x, p.y, QV_MOUSE_LEFT);
        QvInjectMouse(p.x, p.y, 0);
        Pump(run);
    };
    auto key = [](QvModalRun& run, int vk) {
        QvInjectKey(vk, true);
        QvInjectKey(vk, false);
        Pump(run);
    };
    const Case cases[] = {
        {"a click on a command", [&](QvModalRun& r) { click(r, RowCentre(r.window, 3)); }, 303},
        {"a click on the greyed item, then the first",
         [&](QvModalRun& r) {
             click(r, RowCentre(r.window, 1));
             EXPECT_FALSE(r.ended) << "the greyed item closed the menu";
             click(r, RowCentre(r.window, 2));  // the separator
             EXPECT_FALSE(r.ended) << "the separator closed the menu";
             click(r, RowCentre(r.window, 0));
         },
         301},
        {"a press outside dismisses", [&](QvModalRun& r) { click(r, POINT{5, 5}); }, 0},
        {"Down skips the greyed item", [&](QvModalRun& r) {
             key(r, VK_DOWN);
             key(r, VK_DOWN);
             key(r, VK_RETURN);
         }, 303},
        {"Up wraps to the last", [&](QvModalRun& r) {
             key(r, VK_UP);
             key(r, VK_RETURN);
         }, 303},
        {"Return with nothing lit does nothing; Escape dismisses", [&](QvModalRun& r) {
             key(r, VK_RETURN);
             EXPECT_FALSE(r.ended);
             key(r, VK_ESCAPE);
         }, 0},
        {"the capture taken away dismisses", [&](QvModalRun& r) {
             SetCapture(frame_);
             Pump(r);
         }, 0},
        {"WM_CANCELMODE dismisses", [&](QvModalRun& r) { SendMessageA(r.window, WM_CANCELMODE, 0, 0); }, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetActiveWindow(frame_);
        SetFocus(frame_);
        Drain();
        bool ended = false;
        CurrentSteps() = [&](QvModalRun& run) {
            c.steps(run);
            ended = run.ended;
        };
        Log().clear();
        EXPECT_EQ(static_cast<UINT>(TrackPopupMenu(menu_, TPM_RETURNCMD, 100, 100, 0, frame_, nullptr)), c.chosen);
        EXPECT_TRUE(ended);
        // Keys went to the menu, never to the window that has the focus.
        EXPECT_EQ(Find(WM_KEYDOWN, frame_), nullptr);
        ReleaseCapture();
    }
    // Without TPM_RETURNCMD the choice is posted to the owner.
    CurrentSteps() = [&](QvModalRun& r) { click(r, RowCentre(r.window, 0)); };
    EXPECT_TRUE(TrackPopupMenu(menu_, 0, 100, 100, 0, frame_, nullptr));
    MSG m;
    ASSERT_TRUE(PeekMessageA(&m, frame_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_EQ(LOWORD(m.wParam), 301);
}

TEST_F(PopupMenuTest, WithNobodyToWorkItTheMenuIsDismissedAndTheLogSaysSo) {
    const QvDisplayDriver* scripted = QvInstallDisplayDriver(nullptr);
    testing::internal::CaptureStderr();
    EXPECT_EQ(TrackPopupMenu(menu_, TPM_RETURNCMD, 10, 10, 0, frame_, nullptr), 0);
    EXPECT_TRUE(TrackPopupMenu(menu_, 0, 10, 10, 0, frame_, nullptr));
    std::string log = testing::internal::GetCapturedStderr();
    QvInstallDisplayDriver(scripted);
    MSG m;
    EXPECT_FALSE(PeekMessageA(&m, frame_, WM_COMMAND, WM_COMMAND, PM_REMOVE));
    EXPECT_NE(log.find("pop-up menu"), std::string::npos) << log;
    // No menu window is left behind.
    EXPECT_EQ(FindWindowA(kQvPopupMenuClass, nullptr), nullptr);
}

// An item that holds a sub-menu opens it beside itself, by click, Return or
// Right; the sub-menu's commands are chosen like any other, Escape and Left go
// back to the first menu, and both windows go when the run ends.
TEST_F(PopupMenuTest, AnItemWithASubMenuOpensItAndItsCommandsCanBeChosen) {
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 401, "&Message");
    AppendMenuA(sub, MF_STRING | MF_GRAYED, 402, "Folder");
    AppendMenuA(sub, MF_STRING, 403, "&Event");
    // The sub-menu takes the separator's place, so the rows keep their places.
    DeleteMenu(menu_, 2, MF_BYPOSITION);
    InsertMenuA(menu_, 2, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&New");
    auto click = [](QvModalRun& run, POINT p) {
        QvInjectMouse(p.x, p.y, 0);
        QvInjectMouse(p.x, p.y, QV_MOUSE_LEFT);
        QvInjectMouse(p.x, p.y, 0);
        Pump(run);
    };
    auto key = [](QvModalRun& run, int vk) {
        QvInjectKey(vk, true);
        QvInjectKey(vk, false);
        Pump(run);
    };
    // The middle of row `row` of a menu window of `rows` commands and no
    // separator (border and padding: 3 pixels at the top and the bottom).
    auto rowOf = [](HWND popup, int rows, int row) {
        RECT r{};
        GetWindowRect(popup, &r);
        const int rowH = (r.bottom - r.top - 6) / rows;
        return POINT{(r.left + r.right) / 2, r.top + 3 + row * rowH + rowH / 2};
    };
    auto subRow = [&](HWND child, int row) { return rowOf(child, 3, row); };
    struct Case {
        const char* name;
        std::function<void(QvModalRun&, HWND first)> steps;
        UINT chosen;
    };
    const Case cases[] = {
        {"Down to New, Right, Down past the greyed item, Return",
         [&](QvModalRun& r, HWND first) {
             key(r, VK_DOWN);
             key(r, VK_DOWN);
             key(r, VK_RIGHT);
             ASSERT_NE(r.window, first) << "no sub-menu opened";
             EXPECT_EQ(QvPopupMenuOf(r.window), sub);
             EXPECT_EQ(GetCapture(), r.window);
             RECT a{}, b{};
             GetWindowRect(first, &a);
             GetWindowRect(r.window, &b);
             EXPECT_GE(b.left, a.right - 2) << "the sub-menu covers the menu it came from";
             // The sub-menu opens with its first command lit.
             key(r, VK_DOWN);
             key(r, VK_RETURN);
         },
         403},
        {"Return on New, then Escape back and Escape out",
         [&](QvModalRun& r, HWND first) {
             key(r, VK_DOWN);
             key(r, VK_DOWN);
             key(r, VK_RETURN);
             HWND child = r.window;
             ASSERT_NE(child, first);
             key(r, VK_ESCAPE);
             EXPECT_FALSE(r.ended) << "Escape in the sub-menu closed the whole menu";
             EXPECT_EQ(r.window, first);
             EXPECT_FALSE(IsWindow(child));
             EXPECT_EQ(GetCapture(), first);
             key(r, VK_ESCAPE);
         },
         0},
        {"Left closes the sub-menu; the first menu's commands still work",
         [&](QvModalRun& r, HWND first) {
             key(r, VK_DOWN);
             key(r, VK_DOWN);
             key(r, VK_RIGHT);
             key(r, VK_LEFT);
             EXPECT_EQ(r.window, first);
             key(r, VK_DOWN);
             key(r, VK_RETURN);
         },
         303},
        {"a click on New, then a click on the sub-menu's first command",
         [&](QvModalRun& r, HWND first) {
             click(r, rowOf(first, 4, 2));
             ASSERT_NE(r.window, first) << "the click opened nothing";
             EXPECT_FALSE(r.ended);
             click(r, subRow(r.window, 1));
             EXPECT_FALSE(r.ended) << "the greyed command was chosen";
             click(r, subRow(r.window, 0));
         },
         401},
        {"a press outside the open sub-menu dismisses both",
         [&](QvModalRun& r, HWND first) {
             click(r, rowOf(first, 4, 2));
             click(r, POINT{5, 5});
         },
         0},
        {"underlined letters: N opens New, E chooses Event",
         [&](QvModalRun& r, HWND first) {
             key(r, 'N');
             ASSERT_NE(r.window, first) << "N opened no sub-menu";
             EXPECT_FALSE(r.ended);
             key(r, 'E');
         },
         403},
        {"a letter no enabled item underlines chooses nothing",
         [&](QvModalRun& r, HWND) {
             key(r, 'T');  // Two is greyed, Three underlines nothing
             key(r, 'Z');
             EXPECT_FALSE(r.ended);
             key(r, 'O');
         },
         301},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetActiveWindow(frame_);
        SetFocus(frame_);
        Drain();
        Log().clear();
        HWND first = nullptr, last = nullptr;
        CurrentSteps() = [&](QvModalRun& run) {
            first = run.window;
            c.steps(run, first);
            last = run.window;
        };
        EXPECT_EQ(static_cast<UINT>(TrackPopupMenu(menu_, TPM_RETURNCMD, 100, 100, 0, frame_, nullptr)), c.chosen);
        EXPECT_FALSE(IsWindow(first));
        EXPECT_FALSE(IsWindow(last)) << "the sub-menu outlived the run";
        EXPECT_EQ(FindWindowA(kQvPopupMenuClass, nullptr), nullptr);
        EXPECT_EQ(Find(WM_KEYDOWN, frame_), nullptr);
        ReleaseCapture();
    }
    // The owner is asked to bring the sub-menu up to date before it shows.
    Log().clear();
    CurrentSteps() = [&](QvModalRun& r) {
        key(r, VK_DOWN);
        key(r, VK_DOWN);
        key(r, VK_RIGHT);
        key(r, VK_ESCAPE);
        key(r, VK_ESCAPE);
    };
    TrackPopupMenu(menu_, TPM_RETURNCMD, 100, 100, 0, frame_, nullptr);
    bool initSub = false;
    for (const auto& rec : Log())
        if (rec.msg == WM_INITMENUPOPUP && rec.hwnd == frame_ && rec.wParam == reinterpret_cast<WPARAM>(sub))
            initSub = true;
    EXPECT_TRUE(initSub);
}


// The pointer resting on an item that holds a sub-menu opens it after the
// menu show delay, as the desktop's menus do; resting on another item of the
// same menu closes it again, while the pointer inside the sub-menu (or passing
// over the menu on its way there) keeps it open. Clicks and keys work the
// menus the pointer opened.
TEST_F(PopupMenuTest, ThePointerRestingOnAnItemOpensItsSubMenu) {
    HMENU sub = CreatePopupMenu();
    AppendMenuA(sub, MF_STRING, 401, "&Message");
    AppendMenuA(sub, MF_STRING | MF_GRAYED, 402, "Folder");
    AppendMenuA(sub, MF_STRING, 403, "&Event");
    DeleteMenu(menu_, 2, MF_BYPOSITION);
    InsertMenuA(menu_, 2, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), "&New");
    DWORD delay = 0;
    ASSERT_TRUE(SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &delay, 0));
    EXPECT_EQ(delay, 400u);
    auto rowOf = [](HWND popup, int rows, int row) {
        RECT r{};
        GetWindowRect(popup, &r);
        const int rowH = (r.bottom - r.top - 6) / rows;
        return POINT{(r.left + r.right) / 2, r.top + 3 + row * rowH + rowH / 2};
    };
    auto move = [](QvModalRun& run, POINT p) {
        QvInjectMouse(p.x, p.y, 0);
        Pump(run);
    };
    // Lets `ms` pass on the program's clock, the menu's timers with it.
    auto wait = [](QvModalRun& run, DWORD ms) {
        QvClockAdvance(ms);
        Pump(run);
    };
    auto click = [](QvModalRun& run, POINT p) {
        QvInjectMouse(p.x, p.y, 0);
        QvInjectMouse(p.x, p.y, QV_MOUSE_LEFT);
        QvInjectMouse(p.x, p.y, 0);
        Pump(run);
    };
    auto key = [](QvModalRun& run, int vk) {
        QvInjectKey(vk, true);
        QvInjectKey(vk, false);
        Pump(run);
    };
    // The menu windows on the screen.
    auto menus = [] {
        int n = 0;
        EnumWindows(
            [](HWND w, LPARAM count) -> BOOL {
                if (QvPopupMenuOf(w) && IsWindowVisible(w)) ++*reinterpret_cast<int*>(count);
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&n));
        return n;
    };
    // Where the menu comes up: the pointer resting on New before it does.
    RECT menuRect{};
    CurrentSteps() = [&](QvModalRun& run) {
        GetWindowRect(run.window, &menuRect);
        run.ended = true;
    };
    TrackPopupMenu(menu_, TPM_RETURNCMD, 100, 100, 0, frame_, nullptr);
    const int rowH = (menuRect.bottom - menuRect.top - 6) / 4;
    const POINT onNew{(menuRect.left + menuRect.right) / 2, menuRect.top + 3 + 2 * rowH + rowH / 2};
    struct Case {
        const char* name;
        std::function<void(QvModalRun&, HWND first)> steps;
        UINT chosen;
        POINT pointer = {0, 0};  // where the pointer rests when the menu comes up
    };
    const Case cases[] = {
        {"resting on New opens its sub-menu once the delay has passed, with nothing lit",
         [&](QvModalRun& r, HWND first) {
             move(r, rowOf(first, 4, 2));
             wait(r, delay - 1);
             EXPECT_EQ(r.window, first) << "the sub-menu opened before the delay";
             EXPECT_EQ(menus(), 1);
             wait(r, 1);
             ASSERT_NE(r.window, first) << "no sub-menu opened";
             EXPECT_EQ(QvPopupMenuOf(r.window), sub);
             EXPECT_EQ(menus(), 2);
             EXPECT_EQ(GetCapture(), r.window);
             // Nothing lit: Return chooses nothing, Down lights the first command.
             key(r, VK_RETURN);
             EXPECT_FALSE(r.ended);
             key(r, VK_DOWN);
             key(r, VK_RETURN);
         },
         401},
        {"passing over New to Three opens nothing",
         [&](QvModalRun& r, HWND first) {
             move(r, rowOf(first, 4, 2));
             wait(r, delay / 2);
             move(r, rowOf(first, 4, 3));
             wait(r, delay * 2);
             EXPECT_EQ(r.window, first);
             EXPECT_EQ(menus(), 1);
             click(r, rowOf(first, 4, 3));
         },
         303},
        {"resting on One closes the sub-menu; One is then chosen by a click",
         [&](QvModalRun& r, HWND first) {
             move(r, rowOf(first, 4, 2));
             wait(r, delay);
             HWND child = r.window;
             ASSERT_NE(child, first);
             move(r, rowOf(first, 4, 0));
             EXPECT_TRUE(IsWindow(child)) << "the sub-menu closed before the delay";
             wait(r, delay);
             EXPECT_FALSE(IsWindow(child)) << "the sub-menu stayed open";
             EXPECT_EQ(r.window, first);
             EXPECT_EQ(GetCapture(), first);
             EXPECT_EQ(menus(), 1);
             click(r, rowOf(first, 4, 0));
         },
         301},
        {"the pointer inside the sub-menu keeps it open; a click there chooses",
         [&](QvModalRun& r, HWND first) {
             move(r, rowOf(first, 4, 2));
             wait(r, delay);
             HWND child = r.window;
             ASSERT_NE(child, first);
             move(r, rowOf(child, 3, 2));
             wait(r, delay * 3);
             EXPECT_TRUE(IsWindow(child));
             // On the way back in, the pointer crosses One: no rest, no close.
             move(r, rowOf(first, 4, 0));
             wait(r, delay / 2);
             move(r, rowOf(child, 3, 0));
             wait(r, delay * 3);
             ASSERT_TRUE(IsWindow(child)) << "crossing the menu closed the sub-menu";
             EXPECT_EQ(menus(), 2);
             click(r, rowOf(child, 3, 1));
             EXPECT_FALSE(r.ended) << "the greyed command was chosen";
             click(r, rowOf(child, 3, 2));
         },
         403},
        {"a click on Three while the sub-menu is open chooses Three",
         [&](QvModalRun& r, HWND first) {
             move(r, rowOf(first, 4, 2));
             wait(r, delay);
             ASSERT_NE(r.window, first);
             click(r, rowOf(first, 4, 3));
         },
         303},
        {"Left closes the sub-menu the pointer opened, Escape the menu",
         [&](QvModalRun& r, HWND first) {
             move(r, rowOf(first, 4, 2));
             wait(r, delay);
             ASSERT_NE(r.window, first);
             key(r, VK_LEFT);
             EXPECT_EQ(r.window, first);
             EXPECT_EQ(menus(), 1);
             key(r, VK_ESCAPE);
         },
         0},
        {"Right in the sub-menu the pointer opened lights its first command and stays there",
         [&](QvModalRun& r, HWND first) {
             move(r, rowOf(first, 4, 2));
             wait(r, delay);
             HWND child = r.window;
             ASSERT_NE(child, first);
             key(r, VK_RIGHT);
             EXPECT_EQ(r.window, child) << "Right left the sub-menu";
             EXPECT_FALSE(r.ended);
             key(r, VK_DOWN);  // past the greyed Folder
             key(r, VK_RETURN);
         },
         403},
        {"keys that move the light stop the wait",
         [&](QvModalRun& r, HWND first) {
             move(r, rowOf(first, 4, 2));
             key(r, VK_DOWN);
             wait(r, delay * 2);
             EXPECT_EQ(menus(), 1) << "a sub-menu opened under an item the keys left";
             key(r, VK_RETURN);
         },
         303},
        {"a menu that comes up under the resting pointer lights nothing until it moves",
         [&](QvModalRun& r, HWND first) {
             // Told of the pointer where it was, as when a window comes up under it.
             move(r, onNew);
             wait(r, delay * 2);
             EXPECT_EQ(menus(), 1);
             key(r, VK_RETURN);
             EXPECT_FALSE(r.ended) << "an item was lit";
             move(r, POINT{onNew.x + 1, onNew.y});
             wait(r, delay);
             EXPECT_NE(r.window, first) << "moving on New did not open its sub-menu";
             key(r, VK_ESCAPE);
             key(r, VK_ESCAPE);
         },
         0,
         onNew},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetActiveWindow(frame_);
        SetFocus(frame_);
        QvInjectMouse(c.pointer.x, c.pointer.y, 0);
        Drain();
        HWND first = nullptr, last = nullptr;
        CurrentSteps() = [&](QvModalRun& run) {
            first = run.window;
            c.steps(run, first);
            last = run.window;
        };
        EXPECT_EQ(static_cast<UINT>(TrackPopupMenu(menu_, TPM_RETURNCMD, 100, 100, 0, frame_, nullptr)), c.chosen);
        EXPECT_FALSE(IsWindow(first));
        EXPECT_FALSE(IsWindow(last)) << "the sub-menu outlived the run";
        EXPECT_EQ(FindWindowA(kQvPopupMenuClass, nullptr), nullptr);
        ReleaseCapture();
    }
}

}  // namespace
