// Menus, the pop-up menu call with scripted answers, the system menu and
// accelerator tables.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/menuflags.h"
#include "platform/nonclient.h"
#include "tests/platform/win_fixture.h"
#include "tests/support/scripted_display.h"

using namespace wintest;

namespace {

// Drives the Win32 menu and accelerator calls on windows made by the fixture, then compares return
// values, messages received and handles still alive. Tests that need a ready menu tree take it
// from MakeBar, and their expectations rely on its ids and positions. Sent messages are looked up
// in the log with Find, so tests that read the log clear it just before the call under study;
// posted ones are taken from the queue with PeekMessageA. The handles are plain values: once
// attached, a sub-menu is destroyed along with its parent, and a bar along with its window.
struct Bar {
    HMENU bar, file, recent;
};

// Fills the inner menus first, though the handles alone would do for attaching them. Resulting
// positions in the file menu: 0 New (101), 1 Open (102, greyed), 2 separator, 3 Recent (sub-menu),
// 4 Exit (104, checked). The bar has File at 0 and Help (300) at 1. Changing the order breaks the
// position checks in the tests.
Bar MakeBar() {
    Bar b{CreateMenu(), CreatePopupMenu(), CreatePopupMenu()};
    AppendMenuA(b.recent, MF_STRING, 201, "One");
    AppendMenuA(b.recent, MF_STRING, 202, "Two");
    AppendMenuA(b.file, MF_STRING, 101, "&New\tCtrl+N");
    AppendMenuA(b.file, MF_STRING | MF_GRAYED, 102, "&Open");
    AppendMenuA(b.file, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(b.file, MF_POPUP, reinterpret_cast<UINT_PTR>(b.recent), "&Recent");
    AppendMenuA(b.file, MF_STRING | MF_CHECKED, 104, "E&xit");
    AppendMenuA(b.bar, MF_POPUP, reinterpret_cast<UINT_PTR>(b.file), "&File");
    AppendMenuA(b.bar, MF_STRING, 300, "&Help");
    return b;
}

// The steps build on each other: each change to the tree stays in place for the checks after it,
// so a new step in the middle can shift later positions and states.
TEST_F(WinTest, MenuQueriesAndStateChanges) {
    Bar b = MakeBar();
    EXPECT_EQ(GetMenuItemCount(b.file), 5);
    EXPECT_EQ(GetMenuItemID(b.file, 0), 101u);
    EXPECT_EQ(GetMenuItemID(b.file, 2), 0u);                      // separator
    EXPECT_EQ(GetMenuItemID(b.file, 3), static_cast<UINT>(-1));  // pop-up
    EXPECT_EQ(GetMenuItemID(b.file, 9), static_cast<UINT>(-1));
    EXPECT_EQ(GetSubMenu(b.bar, 0), b.file);
    EXPECT_EQ(GetSubMenu(b.file, 3), b.recent);
    EXPECT_EQ(GetSubMenu(b.file, 0), nullptr);

    char text[64];
    // The result counts characters without the terminator: 4 for "&New", 1 for the tab and 6 for
    // "Ctrl+N" make 11.
    EXPECT_EQ(GetMenuStringA(b.bar, 101, text, sizeof text, MF_BYCOMMAND), 11);  // found in a sub-menu
    EXPECT_STREQ(text, "&New\tCtrl+N");
    // A buffer of 4 leaves room for 3 characters and the terminator, so the text is cut to "E&x"
    // and 3 is returned.
    EXPECT_EQ(GetMenuStringA(b.file, 4, text, 4, MF_BYPOSITION), 3);
    EXPECT_STREQ(text, "E&x");
    EXPECT_EQ(GetMenuStringA(b.file, 999, text, sizeof text, MF_BYCOMMAND), 0);

    // Expected values are whole results, not single bits. A plain enabled item gives 0, since
    // MF_STRING is 0. A pop-up carries its item count in the second byte: Recent with 2 items
    // gives 0x210, File with 5 gives 0x510. An unknown id gives all bits set.
    struct StateCase {
        HMENU menu;
        UINT id, flags, expected;
    } states[] = {
        {b.bar, 101, MF_BYCOMMAND, MF_STRING},
        {b.bar, 102, MF_BYCOMMAND, MF_GRAYED},
        {b.bar, 104, MF_BYCOMMAND, MF_CHECKED},
        {b.file, 2, MF_BYPOSITION, MF_SEPARATOR},
        {b.file, 3, MF_BYPOSITION, (2u << 8) | MF_POPUP},
        {b.bar, 0, MF_BYPOSITION, (5u << 8) | MF_POPUP},
        {b.bar, 202, MF_BYCOMMAND, MF_STRING},
        {b.bar, 555, MF_BYCOMMAND, static_cast<UINT>(-1)},
    };
    for (const StateCase& c : states) EXPECT_EQ(GetMenuState(c.menu, c.id, c.flags), c.expected) << c.id;

    // The return value is the state before the call, so the first call reports grey and the second
    // reports enabled. The pair leaves 102 grey again; an unknown id gives -1.
    EXPECT_EQ(EnableMenuItem(b.bar, 102, MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
    EXPECT_EQ(EnableMenuItem(b.bar, 102, MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
    EXPECT_EQ(EnableMenuItem(b.bar, 777, MF_GRAYED), -1);
    EXPECT_EQ(CheckMenuItem(b.file, 104, MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
    // Position 0 is command 101, which the next check confirms by asking for it by id.
    EXPECT_EQ(CheckMenuItem(b.file, 0, MF_BYPOSITION | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
    EXPECT_EQ(GetMenuState(b.file, 101, MF_BYCOMMAND), static_cast<UINT>(MF_CHECKED));

    // Modify replaces text, id and state as given.
    ASSERT_TRUE(ModifyMenuA(b.file, 101, MF_BYCOMMAND | MF_STRING | MF_GRAYED, 111, "Renamed"));
    EXPECT_EQ(GetMenuItemID(b.file, 0), 111u);
    // The check mark set on this item earlier is gone as well: the new flags replace the old state
    // instead of being added to it.
    EXPECT_EQ(GetMenuState(b.file, 111, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
    // Insert before a command, by position and past the end.
    ASSERT_TRUE(InsertMenuA(b.bar, 104, MF_BYCOMMAND | MF_STRING, 103, "Save"));
    // The call named the bar, but 104 lives in the file menu, so the new item lands there, at
    // Exit's old position 4, and Exit moves to 5.
    EXPECT_EQ(GetMenuItemID(b.file, 4), 103u);
    ASSERT_TRUE(InsertMenuA(b.file, 0, MF_BYPOSITION | MF_STRING, 100, "First"));
    // Position -1 means append, so the item ends up last whatever the count is.
    ASSERT_TRUE(InsertMenuA(b.file, static_cast<UINT>(-1), MF_BYPOSITION | MF_STRING, 199, "Last"));
    EXPECT_EQ(GetMenuItemID(b.file, 0), 100u);
    EXPECT_EQ(GetMenuItemID(b.file, GetMenuItemCount(b.file) - 1), 199u);
    EXPECT_FALSE(InsertMenuA(b.file, 4242, MF_BYCOMMAND, 1, "x"));

    // Remove keeps a sub-menu alive, delete destroys it.
    HMENU extra = CreatePopupMenu();
    // File and Help hold positions 0 and 1, so the new pop-up is at 2, the position removed next.
    AppendMenuA(b.bar, MF_POPUP, reinterpret_cast<UINT_PTR>(extra), "Extra");
    ASSERT_TRUE(RemoveMenu(b.bar, 2, MF_BYPOSITION));
    EXPECT_TRUE(IsMenu(extra));
    DestroyMenu(extra);
    // Looks Recent up by handle because the insert at the front has moved it from position 3 to 4.
    int positionOfRecent = -1;
    for (int i = 0; i < GetMenuItemCount(b.file); ++i) {
        if (GetSubMenu(b.file, i) == b.recent) positionOfRecent = i;
    }
    ASSERT_GE(positionOfRecent, 0);
    ASSERT_TRUE(DeleteMenu(b.file, static_cast<UINT>(positionOfRecent), MF_BYPOSITION));
    EXPECT_FALSE(IsMenu(b.recent));
    EXPECT_TRUE(DestroyMenu(b.bar));
    EXPECT_FALSE(IsMenu(b.file));
}

TEST_F(WinTest, AMenuBarTakesClientSpaceAndBreaksAddLines) {
    HWND w = Top();
    RECT before, after;
    GetClientRect(w, &before);
    Bar b = MakeBar();
    Log().clear();
    ASSERT_TRUE(SetMenu(w, b.bar));
    EXPECT_EQ(GetMenu(w), b.bar);
    GetClientRect(w, &after);
    // One line of the bar costs 19 pixels of client height; the forced break below makes two lines
    // and 38.
    EXPECT_EQ(before.bottom - after.bottom, 19);
    const Rec* size = Find(WM_SIZE, w);
    ASSERT_TRUE(size);
    // The low word of WM_SIZE's lParam is the client width and the high word its height, so the
    // window was told the size already reduced by the bar.
    EXPECT_EQ(HIWORD(size->lParam), after.bottom);
    AppendMenuA(b.bar, MF_STRING | MF_MENUBARBREAK, 400, "Second line");
    // Appending to an attached bar does not by itself lay out the frame again; this call does, so
    // it has to precede the second measurement.
    DrawMenuBar(w);
    GetClientRect(w, &after);
    EXPECT_EQ(before.bottom - after.bottom, 38);
    // The bar belongs to the window and goes with it.
    DestroyWindow(w);
    EXPECT_FALSE(IsMenu(b.bar));
}

// A pop-up's state from GetMenuState carries its item count in the high bits;
// the bar and the menus read the item's own flags, so no length of list makes a
// title look like a separator (8 to 15 or 24 to 31 items) or owner-drawn.
TEST_F(WinTest, PopUpsOfAnyLengthKeepTheirTitleInTheBar) {
    // The file menu holds n + 1 items, as the inner pop-up is appended after the loop. So 7 gives
    // 8 items and 8 << 8 = 0x800, the bit of MF_SEPARATOR, while 8 gives 9 items and 0x900, which
    // adds the MF_OWNERDRAW bit 0x100. The other lengths sit on either side of the points where
    // these bits change.
    for (int n : {1, 7, 8, 15, 16, 22, 23, 24, 31, 33}) {
        HWND w = Top();
        HMENU bar = CreateMenu(), file = CreatePopupMenu(), inner = CreatePopupMenu();
        for (int i = 0; i < n; ++i) {
            AppendMenuA(file, MF_STRING, static_cast<UINT_PTR>(100 + i), "Item");
            AppendMenuA(inner, MF_STRING, static_cast<UINT_PTR>(500 + i), "Inner");
        }
        AppendMenuA(file, MF_POPUP, reinterpret_cast<UINT_PTR>(inner), "&More");
        AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
        AppendMenuA(bar, MF_STRING, 300, "&Help");
        ASSERT_TRUE(SetMenu(w, bar));
        EXPECT_EQ(GetMenuState(bar, 0, MF_BYPOSITION), (static_cast<UINT>(n + 1) << 8) | MF_POPUP) << n;
        EXPECT_EQ(QvMenuItemFlags(bar, 0), static_cast<UINT>(MF_POPUP)) << n;
        EXPECT_EQ(QvMenuItemFlags(file, n), static_cast<UINT>(MF_POPUP)) << n;
        // Valid positions run from 0 to n, so n + 1 is the first one past the end.
        EXPECT_EQ(QvMenuItemFlags(file, n + 1), static_cast<UINT>(-1)) << n;
        const std::vector<RECT> titles = qvwin::MenuBarItemsOnScreen(w);
        ASSERT_EQ(titles.size(), 2u) << n;
        EXPECT_GT(titles[0].right, titles[0].left) << n;
        EXPECT_GT(titles[1].left, titles[0].left) << n;
        DestroyWindow(w);
    }
}

TEST_F(WinTest, PopupMenusTakeTheScriptedAnswer) {
    HWND frame = Top();
    Drain();
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_STRING, 51, "Cut");
    AppendMenuA(popup, MF_STRING | MF_GRAYED, 52, "Paste");
    // For an owner-drawn item the last argument is a value handed back to the program, not text,
    // so a number that points nowhere will do.
    AppendMenuA(popup, MF_OWNERDRAW, 453, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(0xABCD)));
    // Without TPM_RETURNCMD the call returns TRUE even when nothing is chosen, and a choice
    // arrives as a posted WM_COMMAND. With it, the id is the result and nothing is posted. The
    // greyed 52 and the unknown 999 count as no choice in both forms.
    struct Case {
        UINT answer;
        UINT flags;
        BOOL result;
        UINT posted;  // 0: nothing posted
    } cases[] = {
        {51, TPM_RIGHTBUTTON, TRUE, 51},      {52, TPM_LEFTBUTTON, TRUE, 0},    {0, TPM_LEFTBUTTON, TRUE, 0},
        {51, TPM_RETURNCMD, 51, 0},           {453, TPM_RETURNCMD, 453, 0},     {52, TPM_RETURNCMD, 0, 0},
        {999, TPM_LEFTBUTTON, TRUE, 0},
    };
    for (const Case& c : cases) {
        Log().clear();
        QvQueuePopupMenuAnswer(c.answer);
        EXPECT_EQ(TrackPopupMenu(popup, c.flags, 30, 40, 0, frame, nullptr), c.result) << c.answer;
        EXPECT_NE(Find(WM_INITMENUPOPUP, frame), nullptr);
        // The log was cleared for this round, so finding the message shows that the owner-drawn
        // item is measured again on each call.
        const Rec* measure = Find(WM_MEASUREITEM, frame);
        ASSERT_TRUE(measure);
        auto* mis = reinterpret_cast<const MEASUREITEMSTRUCT*>(measure->lParam);
        (void)mis;  // only valid during the call; the id and data are checked below
        MSG m;
        // Taking the message out also keeps it from being counted in the next round.
        bool posted = PeekMessageA(&m, frame, WM_COMMAND, WM_COMMAND, PM_REMOVE);
        EXPECT_EQ(posted, c.posted != 0) << c.answer;
        if (posted) {
            EXPECT_EQ(LOWORD(m.wParam), c.posted);
            // A high word of 0 marks a command from a menu; accelerators send 1.
            EXPECT_EQ(HIWORD(m.wParam), 0);
        }
    }
    POINT at;
    EXPECT_EQ(QvLastTrackedPopupMenu(&at), popup);
    EXPECT_EQ(at.x, 30);
    // No answer queued: dismissed.
    EXPECT_EQ(TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, frame, nullptr), 0);
    DestroyMenu(popup);
}

TEST_F(WinTest, OwnerDrawnItemsAreMeasuredWithTheirData) {
    HWND frame = Top();
    HMENU popup = CreatePopupMenu();
    AppendMenuA(popup, MF_OWNERDRAW, 451, reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(0x1234)));
    UINT seenId = 0;
    ULONG_PTR seenData = 0;
    UINT seenType = 0;
    // The hook runs inside TrackPopupMenu, while the structure behind lParam still exists, so it
    // copies the fields out for checking afterwards. For other messages it returns false and
    // leaves them alone; here it returns true with the answer in *r.
    CurrentHook() = [&](HWND, UINT m, WPARAM, LPARAM l, LRESULT* r) {
        if (m != WM_MEASUREITEM) return false;
        auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
        seenId = mis->itemID;
        seenData = mis->itemData;
        seenType = mis->CtlType;
        mis->itemWidth = 100;
        mis->itemHeight = 18;
        *r = TRUE;
        return true;
    };
    // No answer is queued, so the menu is dismissed at once; the items are measured all the same.
    TrackPopupMenu(popup, TPM_RETURNCMD, 0, 0, 0, frame, nullptr);
    EXPECT_EQ(seenId, 451u);
    EXPECT_EQ(seenData, 0x1234u);
    EXPECT_EQ(seenType, static_cast<UINT>(ODT_MENU));
    EXPECT_EQ(GetMenuState(popup, 451, MF_BYCOMMAND), static_cast<UINT>(MF_OWNERDRAW));
    DestroyMenu(popup);
}

TEST_F(WinTest, SystemMenuHasTheWindowCommands) {
    HWND w = Top();
    HMENU sys = GetSystemMenu(w, FALSE);
    ASSERT_TRUE(sys);
    // Asking again gives the same handle, so edits to the menu, such as the deletion below,
    // persist until it is reset.
    EXPECT_EQ(GetSystemMenu(w, FALSE), sys);
    char text[32];
    EXPECT_GT(GetMenuStringA(sys, SC_CLOSE, text, sizeof text, MF_BYCOMMAND), 0);
    EXPECT_STREQ(text, "&Close\tAlt+F4");
    EXPECT_NE(GetMenuState(sys, SC_MAXIMIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_TRUE(DeleteMenu(sys, SC_CLOSE, MF_BYCOMMAND));
    EXPECT_EQ(GetMenuState(sys, SC_CLOSE, MF_BYCOMMAND), static_cast<UINT>(-1));
    // TRUE resets the menu to its default: the call returns null and the edited copy is destroyed,
    // so the old handle must not be used afterwards.
    EXPECT_EQ(GetSystemMenu(w, TRUE), nullptr);
    EXPECT_FALSE(IsMenu(sys));
    // The default procedure carries out system commands.
    SendMessageA(w, WM_SYSCOMMAND, SC_MAXIMIZE, 0);
    EXPECT_TRUE(IsZoomed(w));
    // Closing has to come last, as it destroys the window.
    SendMessageA(w, WM_SYSCOMMAND, SC_CLOSE, 0);
    EXPECT_FALSE(IsWindow(w));
}

TEST_F(WinTest, AcceleratorsSendCommandsWithCodeOne) {
    HWND frame = Top();
    SetFocus(frame);
    Bar b = MakeBar();
    SetMenu(frame, b.bar);
    // FVIRTKEY entries match key messages by key code and held modifiers; the last entry matches a
    // typed character. Ids 105 to 107 are in no menu and are still sent, while 102 is greyed in
    // the bar.
    ACCEL table[] = {
        {FVIRTKEY | FCONTROL, 'N', 101},
        {FVIRTKEY | FCONTROL | FSHIFT, 'N', 105},
        {FVIRTKEY, VK_F5, 102},  // greyed in the menu
        {FVIRTKEY | FALT, VK_RETURN, 106},
        {0, '?', 107},
    };
    HACCEL acc = CreateAcceleratorTableA(table, 5);
    ASSERT_TRUE(acc);
    EXPECT_EQ(CopyAcceleratorTableA(acc, nullptr, 0), 5);

    // The result and the command are separate: greyed F5 is consumed, giving 1, yet sends no
    // command. N without Ctrl and an unlisted character give 0, leaving the message to the caller.
    struct Case {
        std::vector<int> modifiers;
        int key;
        char ch;     // inject a typed character instead of a key when set
        int result;  // TranslateAcceleratorA
        int command; // 0: no WM_COMMAND
    } cases[] = {
        {{VK_CONTROL}, 'N', 0, 1, 101},
        {{VK_CONTROL, VK_SHIFT}, 'N', 0, 1, 105},
        {{}, 'N', 0, 0, 0},
        {{}, VK_F5, 0, 1, 0},
        {{VK_MENU}, VK_RETURN, 0, 1, 106},
        {{}, 0, '?', 1, 107},
        {{}, 0, '!', 0, 0},
    };
    for (const Case& c : cases) {
        MSG m;
        Drain();
        // Modifiers go down before the key and stay down until the translation is done, because
        // the table is matched against the keys held.
        for (int mod : c.modifiers) QvInjectKey(mod, true);
        if (c.ch) {
            char text[2] = {c.ch, 0};
            QvInjectText(text);
        } else {
            QvInjectKey(c.key, true);
        }
        ASSERT_TRUE(PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE));
        // Skips the key messages of the modifiers. For Ctrl+Shift+N the messages for Ctrl and
        // Shift are dropped and the loop stops with m holding N, the message to translate.
        while (m.wParam != static_cast<WPARAM>(c.ch ? c.ch : c.key) &&
               PeekMessageA(&m, nullptr, WM_KEYFIRST, WM_KEYLAST, PM_REMOVE)) {
        }
        Log().clear();
        EXPECT_EQ(TranslateAcceleratorA(frame, acc, &m), c.result) << c.key << c.ch;
        // The command is sent, not posted, so it is already in the log when the call returns.
        const Rec* cmd = Find(WM_COMMAND, frame);
        if (c.command) {
            ASSERT_TRUE(cmd) << c.key;
            EXPECT_EQ(LOWORD(cmd->wParam), c.command);
            EXPECT_EQ(HIWORD(cmd->wParam), 1);
            EXPECT_NE(Find(WM_INITMENU, frame), nullptr);
        } else {
            EXPECT_EQ(cmd, nullptr) << c.key;
        }
        // Lets go of what this round held, so the next case starts with no modifiers; Drain then
        // discards the release messages.
        if (!c.ch) QvInjectKey(c.key, false);
        for (int mod : c.modifiers) QvInjectKey(mod, false);
    }
    EXPECT_TRUE(DestroyAcceleratorTable(acc));
    EXPECT_FALSE(DestroyAcceleratorTable(acc));
}

// Character entries as the program's table holds them: Ctrl+Shift+R (Reply with
// Quote) before Ctrl+R (Reply), both the control character 0x12 once typed.
// Each runs only with its own modifiers held.
TEST_F(WinTest, CharacterAcceleratorsKeepTheirModifiers) {
    HWND frame = Top();
    SetFocus(frame);
    // Ctrl turns R into 0x12 (0x52 & 0x1F), so Ctrl is already part of the character and neither
    // entry names FCONTROL. Shift leaves the character the same, and only FSHIFT tells the two
    // entries apart.
    ACCEL table[] = {
        {FSHIFT, 0x12, 159},
        {0, 0x12, 153},
        {FSHIFT, 'Q', 160},
    };
    HACCEL acc = CreateAcceleratorTableA(table, 3);
    ASSERT_TRUE(acc);
    // Caps Lock makes a capital Q with no Shift held, so the last case matches the character of
    // the third entry but not its modifier, and no command may follow.
    struct Case {
        const char* name;
        std::vector<int> modifiers;
        int key;
        int command;  // 0: none
    } cases[] = {
        {"Ctrl+R is Reply", {VK_CONTROL}, 'R', 153},
        {"Ctrl+Shift+R is Reply with Quote", {VK_CONTROL, VK_SHIFT}, 'R', 159},
        {"Shift+Q", {VK_SHIFT}, 'Q', 160},
        {"Q alone is no Shift+Q", {VK_CAPITAL}, 'Q', 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Drain();
        for (int mod : c.modifiers) QvInjectKey(mod, true);
        QvInjectKey(c.key, true);
        // The key message makes the character, which is what the table matches.
        MSG m;
        int seen = 0;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
                // Posts the character as a separate WM_CHAR, which a later turn of the loop picks
                // up. The modifier keys pass through here too but make no character.
                TranslateMessage(&m);
                continue;
            }
            if (m.message != WM_CHAR) continue;
            Log().clear();
            EXPECT_EQ(TranslateAcceleratorA(frame, acc, &m), c.command ? 1 : 0);
            const Rec* cmd = Find(WM_COMMAND, frame);
            EXPECT_EQ(cmd ? static_cast<int>(LOWORD(cmd->wParam)) : 0, c.command);
            ++seen;
        }
        // Without this count a key that made no character would pass unnoticed, since the checks
        // inside the loop would not run.
        EXPECT_EQ(seen, 1) << "one character per key";
        QvInjectKey(c.key, false);
        for (int mod : c.modifiers) QvInjectKey(mod, false);
        // Caps Lock toggles on each press, so releasing it is not enough: a second press switches
        // it off again.
        if (c.modifiers == std::vector<int>{VK_CAPITAL}) {
            QvInjectKey(VK_CAPITAL, true);
            QvInjectKey(VK_CAPITAL, false);
        }
    }
    EXPECT_TRUE(DestroyAcceleratorTable(acc));
}

}  // namespace
