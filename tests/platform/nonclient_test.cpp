// The frame of a window worked from scripted input: the menu bar with the mouse
// and the keyboard, the system menu, the caption buttons and the move and size
// loop; and the recorded task tray.
#include <gtest/gtest.h>

#include <vector>

#include "platform/clock.h"
#include "platform/input.h"
#include "platform/nonclient.h"
#include "platform/popupmenu.h"
#include "platform/tray.h"
#include "platform/winuser.h"
#include "tests/scripting/scripted_input.h"

namespace {

struct Seen {
    HWND hwnd;
    UINT msg;
    WPARAM wParam;
};

std::vector<Seen>& Seen_() {
    static std::vector<Seen> seen;
    return seen;
}

LRESULT CALLBACK TopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_COMMAND || msg == WM_SYSCOMMAND || msg == WM_ENTERSIZEMOVE || msg == WM_EXITSIZEMOVE ||
        msg == WM_INITMENU || msg == WM_ENTERMENULOOP || msg == WM_EXITMENULOOP || msg == 0x8E8)
        Seen_().push_back(Seen{hwnd, msg, wParam});
    if (msg == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) return 0;  // recorded, not obeyed
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

class NonClient : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(500000);
        QvResetWindowing();
        QvResetInput();
        Seen_().clear();
        WNDCLASSA wc{};
        wc.lpfnWndProc = TopProc;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
        wc.lpszClassName = "NcTop";
        ASSERT_TRUE(RegisterClassA(&wc));
        bar = CreateMenu();
        file = CreatePopupMenu();
        AppendMenuA(file, MF_STRING, 101, "&Open");
        AppendMenuA(file, MF_STRING, 102, "&Close");
        edit = CreatePopupMenu();
        AppendMenuA(edit, MF_STRING | MF_GRAYED, 201, "&Undo");
        AppendMenuA(edit, MF_STRING, 202, "&Copy");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), "&Edit");
        top = CreateWindowExA(0, "NcTop", "Frame", WS_OVERLAPPEDWINDOW, 100, 100, 500, 400, nullptr, bar, nullptr,
                              nullptr);
        ASSERT_TRUE(top);
        ShowWindow(top, SW_SHOW);
        SetFocus(top);
        Play();
    }

    void TearDown() override {
        QvInputScriptEnd();
        QvResetTray();
        QvResetWindowing();
        QvResetInput();
        QvClockUseFake(false);
    }

    // Runs the queue until the script has said everything and nothing waits.
    static void Play() { QvInputScriptPlay(); }

    static std::vector<WPARAM> Commands(UINT msg) {
        std::vector<WPARAM> out;
        for (const Seen& s : Seen_())
            if (s.msg == msg) out.push_back(msg == WM_SYSCOMMAND ? (s.wParam & 0xFFF0) : LOWORD(s.wParam));
        return out;
    }

    static int Count(UINT msg) {
        int n = 0;
        for (const Seen& s : Seen_()) n += s.msg == msg;
        return n;
    }

    static void Key(DWORD at, int vk) {
        QvInputScriptKey(at, vk, true);
        QvInputScriptKey(at + 5, vk, false);
    }

    static void Click(DWORD at, int x, int y) {
        QvInputScriptMouse(at, x, y, 0);
        QvInputScriptMouse(at + 5, x, y, QV_MOUSE_LEFT);
        QvInputScriptMouse(at + 10, x, y, 0);
    }

    RECT Title(int i) { return qvwin::MenuBarItemsOnScreen(top).at(static_cast<size_t>(i)); }

    HMENU bar = nullptr, file = nullptr, edit = nullptr;
    HWND top = nullptr;
};

TEST_F(NonClient, AClickOnATitleDropsItsMenuAndAClickOnAnItemRunsIt) {
    RECT edit = Title(1);
    ASSERT_GT(edit.right, edit.left);
    EXPECT_EQ(qvwin::MenuBarItemAt(top, POINT{edit.left + 2, edit.top + 2}), 1);
    QvInputScriptBegin(1);
    Click(0, edit.left + 5, edit.top + 5);
    // The menu drops below the title; its second item (Copy) is well inside it.
    int itemY = edit.bottom + 3 + 28;
    Click(100, edit.left + 20, itemY);
    Play();
    EXPECT_EQ(Commands(WM_COMMAND), std::vector<WPARAM>{202});
    EXPECT_EQ(Count(WM_INITMENU), 1);
    EXPECT_EQ(Count(WM_ENTERMENULOOP), 1);
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1);
}

TEST_F(NonClient, AClickOutsideTheDroppedMenuChoosesNothing) {
    RECT file = Title(0);
    QvInputScriptBegin(1);
    Click(0, file.left + 5, file.top + 5);
    Click(100, file.left + 300, file.bottom + 250);
    Play();
    EXPECT_TRUE(Commands(WM_COMMAND).empty());
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1);
}

// With a menu dropped, the pointer moving onto another title drops that
// title's menu instead, as a click there would; the pointer moving on along
// the same title changes nothing.
TEST_F(NonClient, ThePointerMovingOntoAnotherTitleDropsItsMenu) {
    RECT file = Title(0), edit = Title(1);
    QvInputScriptBegin(1);
    Click(0, file.left + 5, file.top + 5);
    QvInputScriptMouse(50, file.left + 8, file.top + 5, 0);
    QvInputScriptMouse(100, edit.left + 5, edit.top + 5, 0);
    // Copy, Edit's second item, below its title.
    const int itemY = edit.bottom + 3 + 28;
    QvInputScriptMouse(150, edit.left + 20, itemY, 0);
    Click(200, edit.left + 20, itemY);
    Play();
    EXPECT_EQ(Commands(WM_COMMAND), std::vector<WPARAM>{202});
    EXPECT_EQ(Count(WM_INITMENU), 1);
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1);
}

struct KeyCase {
    const char* name;
    std::vector<int> keys;  // after Alt
    std::vector<WPARAM> commands;
};

class MenuKeys : public NonClient, public ::testing::WithParamInterface<KeyCase> {};

TEST_P(MenuKeys, AltThenKeysWorkTheBar) {
    const KeyCase& c = GetParam();
    QvInputScriptBegin(1);
    Key(0, VK_MENU);  // Alt alone: the first title is highlighted
    DWORD at = 50;
    for (int vk : c.keys) {
        Key(at, vk);
        at += 50;
    }
    Play();
    EXPECT_EQ(Commands(WM_COMMAND), c.commands) << c.name;
    EXPECT_EQ(Count(WM_EXITMENULOOP), 1) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MenuKeys,
    ::testing::Values(KeyCase{"Return opens the first menu, Return takes its first item", {VK_RETURN, VK_RETURN}, {101}},
                      KeyCase{"Right moves to Edit; Down opens it; the greyed item is skipped", {VK_RIGHT, VK_DOWN, VK_RETURN}, {202}},
                      KeyCase{"Left wraps to the last title", {VK_LEFT, VK_RETURN, VK_RETURN}, {202}},
                      KeyCase{"Down moves within the menu", {VK_RETURN, VK_DOWN, VK_RETURN}, {102}},
                      KeyCase{"Right in an open menu opens the next one", {VK_RETURN, VK_RIGHT, VK_RETURN}, {202}},
                      KeyCase{"Escape closes the menu, again leaves the bar", {VK_RETURN, VK_ESCAPE, VK_ESCAPE}, {}},
                      KeyCase{"Alt again leaves the bar", {VK_MENU}, {}},
                      KeyCase{"a letter chooses the item it underlines", {VK_RETURN, 'C'}, {102}},
                      KeyCase{"the letter of a greyed item chooses nothing", {VK_RIGHT, VK_RETURN, 'U', VK_RETURN}, {202}}),
    [](const ::testing::TestParamInfo<KeyCase>& i) { return "case" + std::to_string(i.index); });

TEST_F(NonClient, AltWithAMnemonicOpensThatMenu) {
    QvInputScriptBegin(1);
    QvInputScriptKey(0, VK_MENU, true);
    QvInputScriptKey(10, 'E', true);
    QvInputScriptKey(15, 'E', false);
    QvInputScriptKey(20, VK_MENU, false);
    Key(60, VK_RETURN);
    Play();
    EXPECT_EQ(Commands(WM_COMMAND), std::vector<WPARAM>{202});
}

// The desktop hands held keys on as let go when its keyboard moves to the
// dropped menu, and as pressed again once the menu has it: Alt let go then
// leaves the menu open, with nothing else on top of it.
TEST_F(NonClient, AltLetGoWhileAMenuIsOpenLeavesTheMenuAsItIs) {
    QvInputScriptBegin(1);
    QvInputScriptKey(0, VK_MENU, true);
    QvInputScriptKey(10, 'E', true);
    QvInputScriptKey(15, 'E', false);
    QvInputScriptKey(20, VK_MENU, false);
    QvInputScriptKey(25, VK_MENU, true);
    QvInputScriptKey(40, VK_MENU, false);
    Key(60, VK_DOWN);
    Key(80, VK_RETURN);
    Play();
    EXPECT_EQ(Commands(WM_COMMAND), std::vector<WPARAM>{202});
    // Alt+E entered the bar; nothing else reached the window's own menu.
    EXPECT_EQ(Commands(WM_SYSCOMMAND), std::vector<WPARAM>{SC_KEYMENU});
    EXPECT_EQ(FindWindowA(kQvPopupMenuClass, nullptr), nullptr);
}

TEST_F(NonClient, F10EntersTheBarToo) {
    QvInputScriptBegin(1);
    Key(0, VK_F10);
    Key(50, VK_RETURN);
    Key(100, VK_DOWN);
    Key(150, VK_RETURN);
    Play();
    EXPECT_EQ(Commands(WM_COMMAND), std::vector<WPARAM>{102});
}

TEST_F(NonClient, DraggingTheCaptionMovesTheWindowOnce) {
    RECT before{};
    GetWindowRect(top, &before);
    int x = before.left + 150, y = before.top + 10;
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, x, y, 0);
    QvInputScriptMouse(10, x, y, QV_MOUSE_LEFT);
    QvInputScriptMouse(30, x + 20, y + 5, QV_MOUSE_LEFT);
    QvInputScriptMouse(50, x + 40, y + 25, QV_MOUSE_LEFT);
    QvInputScriptMouse(70, x + 40, y + 25, 0);
    Play();
    RECT after{};
    GetWindowRect(top, &after);
    EXPECT_EQ(after.left, before.left + 40);
    EXPECT_EQ(after.top, before.top + 25);
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(Count(WM_ENTERSIZEMOVE), 1);
    EXPECT_EQ(Count(WM_EXITSIZEMOVE), 1);
}

// A busy program takes up a click on the caption only after the button was let
// go and the pointer went on to press elsewhere: all of it is queued by then.
// The window stays where it is instead of jumping after the pointer; a drag
// that ends before the pointer goes on moves the window to where it ended.
TEST_F(NonClient, ACaptionClickTakenUpLateMovesTheWindowOnlyAsFarAsTheRelease) {
    const struct {
        const char* what;
        int releaseDx, releaseDy;  // where the button was let go, from the press
    } kCases[] = {{"a click", 0, 0}, {"a short drag", 30, 12}};
    int shift = 0;
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        RECT before{};
        GetWindowRect(top, &before);
        // Each case presses at another place: two presses at one place in
        // quick succession would make a double click.
        const int x = before.left + 150 + shift, y = before.top + 10;
        shift += 60;
        const int farX = x + 100 + c.releaseDx, farY = y + 120 + c.releaseDy;
        QvInputScriptBegin(1);
        QvInputScriptMouse(0, x, y, 0);
        QvInputScriptMouse(10, x, y, QV_MOUSE_LEFT);
        QvInputScriptMouse(10, x + c.releaseDx, y + c.releaseDy, QV_MOUSE_LEFT);
        QvInputScriptMouse(10, x + c.releaseDx, y + c.releaseDy, 0);
        QvInputScriptMouse(10, farX, farY, 0);
        QvInputScriptMouse(10, farX, farY, QV_MOUSE_LEFT);
        QvInputScriptMouse(40, farX, farY, 0);
        Play();
        RECT after{};
        GetWindowRect(top, &after);
        EXPECT_EQ(after.left, before.left + c.releaseDx);
        EXPECT_EQ(after.top, before.top + c.releaseDy);
        EXPECT_EQ(after.right - after.left, before.right - before.left);
    }
}

TEST_F(NonClient, DraggingTheCornerSizesTheWindowButNotBelowItsMinimum) {
    RECT before{};
    GetWindowRect(top, &before);
    int x = before.right - 2, y = before.bottom - 2;
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, x, y, 0);
    QvInputScriptMouse(10, x, y, QV_MOUSE_LEFT);
    QvInputScriptMouse(30, x + 60, y + 30, QV_MOUSE_LEFT);
    QvInputScriptMouse(50, x + 60, y + 30, 0);
    Play();
    RECT after{};
    GetWindowRect(top, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.right, before.right + 60);
    EXPECT_EQ(after.bottom, before.bottom + 30);
    // Dragged far past the other corner, the window keeps its minimum tracking size.
    GetWindowRect(top, &before);
    x = before.right - 2;
    y = before.bottom - 2;
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, x, y, 0);
    QvInputScriptMouse(10, x, y, QV_MOUSE_LEFT);
    QvInputScriptMouse(30, before.left - 300, before.top - 300, QV_MOUSE_LEFT);
    QvInputScriptMouse(50, before.left - 300, before.top - 300, 0);
    Play();
    GetWindowRect(top, &after);
    EXPECT_EQ(after.right - after.left, GetSystemMetrics(SM_CXMINTRACK));
    EXPECT_EQ(after.bottom - after.top, GetSystemMetrics(SM_CYMINTRACK));
}

TEST_F(NonClient, EscapeDuringAMovePutsTheWindowBack) {
    RECT before{};
    GetWindowRect(top, &before);
    int x = before.left + 150, y = before.top + 10;
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, x, y, 0);
    QvInputScriptMouse(10, x, y, QV_MOUSE_LEFT);
    QvInputScriptMouse(30, x + 70, y + 70, QV_MOUSE_LEFT);
    QvInputScriptKey(40, VK_ESCAPE, true);
    QvInputScriptMouse(60, x + 70, y + 70, 0);
    Play();
    RECT after{};
    GetWindowRect(top, &after);
    EXPECT_EQ(after.left, before.left);
    EXPECT_EQ(after.top, before.top);
}

TEST_F(NonClient, TheSystemMenuMovesTheWindowWithTheArrowKeys) {
    RECT before{};
    GetWindowRect(top, &before);
    QvInputScriptBegin(1);
    // Alt+Space drops the system menu with its first command (Move: Restore is
    // greyed) highlighted.
    QvInputScriptKey(0, VK_MENU, true);
    Key(10, VK_SPACE);
    QvInputScriptKey(20, VK_MENU, false);
    Key(100, VK_RETURN);
    Key(150, VK_RIGHT);
    Key(170, VK_RIGHT);
    Key(190, VK_DOWN);
    Key(210, VK_RETURN);
    Play();
    ASSERT_FALSE(Commands(WM_SYSCOMMAND).empty());
    EXPECT_EQ(Commands(WM_SYSCOMMAND).back(), static_cast<WPARAM>(SC_MOVE));
    RECT after{};
    GetWindowRect(top, &after);
    EXPECT_EQ(after.left, before.left + 16);
    EXPECT_EQ(after.top, before.top + 8);
}

TEST_F(NonClient, ACaptionButtonActsOnlyWhenReleasedOverIt) {
    RECT r{};
    GetWindowRect(top, &r);
    POINT close{r.right - 8, r.top + 10};
    ASSERT_EQ(SendMessageA(top, WM_NCHITTEST, 0, MAKELPARAM(close.x, close.y)), HTCLOSE);
    // Pressed, then let go elsewhere: nothing.
    QvInputScriptBegin(1);
    QvInputScriptMouse(0, close.x, close.y, 0);
    QvInputScriptMouse(10, close.x, close.y, QV_MOUSE_LEFT);
    QvInputScriptMouse(30, close.x - 100, close.y + 100, QV_MOUSE_LEFT);
    QvInputScriptMouse(50, close.x - 100, close.y + 100, 0);
    Play();
    EXPECT_TRUE(Commands(WM_SYSCOMMAND).empty());
    QvInputScriptBegin(1);
    Click(0, close.x, close.y);
    Play();
    EXPECT_EQ(Commands(WM_SYSCOMMAND), std::vector<WPARAM>{SC_CLOSE});
}

TEST_F(NonClient, TheTrayRecordsItsIconAndPlaysClicksToTheOwner) {
    NOTIFYICONDATAA d{};
    d.cbSize = 88;
    d.hWnd = top;
    d.uID = 1234;
    d.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    d.uCallbackMessage = 0x8E8;
    std::snprintf(d.szTip, sizeof d.szTip, "%s", "Quenvar");
    ASSERT_TRUE(Shell_NotifyIconA(NIM_ADD, &d));
    EXPECT_FALSE(Shell_NotifyIconA(NIM_ADD, &d));  // once only
    std::vector<QvTrayIcon> icons = QvTrayIcons();
    ASSERT_EQ(icons.size(), 1u);
    EXPECT_EQ(icons[0].tip, "Quenvar");
    EXPECT_EQ(icons[0].size, 88u);
    EXPECT_EQ(icons[0].flags, 7u);
    EXPECT_TRUE(QvTrayClick(top, 1234, WM_LBUTTONDOWN));
    EXPECT_EQ(Count(0x8E8), 1);
    EXPECT_FALSE(QvTrayClick(top, 99, WM_LBUTTONDOWN));
    ASSERT_TRUE(Shell_NotifyIconA(NIM_DELETE, &d));
    EXPECT_TRUE(QvTrayIcons().empty());
}

}  // namespace
