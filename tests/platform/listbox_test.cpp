// The list box control: items, single and multiple selection, the mouse
// (click, drag-select, Shift and Control, double click, the scroll bar), keys,
// owner drawing and notifications, all through real messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/listbox.h"
#include "platform/scrollbar.h"
#include "tests/platform/win_fixture.h"

using namespace wintest;

namespace {

// Make gives this ID to the list and Notes filters the parent's WM_COMMAND messages by it, so the
// two must keep using the same value.
constexpr int kListID = 42;

// Each test builds its own list under top_, drives it with sent messages or injected input, and
// then checks the list's state or the notifications that top_ logged.
class ListBoxTest : public WinTest {
protected:
    // Input is reset before the windows exist and again before they go, because the tests inject
    // held buttons and keys. A test that stops between press and release would otherwise hand that
    // state to the next one.
    void SetUp() override {
        WinTest::SetUp();
        QvResetInput();
        top_ = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 450, 400});
    }
    void TearDown() override {
        QvResetInput();
        WinTest::TearDown();
    }

    // The rectangle holds edges, not a size: the default {10, 10, 160, 110} makes a list 150 wide
    // and 100 high. For a child window the menu parameter carries the control ID. LBS_NOTIFY is
    // added for every list, since without it the parent would hear no selection changes. The null
    // check is an EXPECT because ASSERT macros cannot be used in a function that returns a value.
    HWND Make(DWORD style, RECT r = {10, 10, 160, 110}) {
        HWND h = CreateWindowExA(0, "ListBox", "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY | style, r.left, r.top,
                                 r.right - r.left, r.bottom - r.top, top_,
                                 reinterpret_cast<HMENU>(static_cast<uintptr_t>(kListID)), nullptr, nullptr);
        EXPECT_NE(h, nullptr);
        return h;
    }
    // Only for lists that keep strings. An owner-drawn list without them would store the pointer
    // itself as item data.
    static void Add(HWND list, std::initializer_list<const char*> texts) {
        for (const char* t : texts) SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t));
    }
    static std::string Text(HWND list, int i) {
        const LRESULT n = SendMessageA(list, LB_GETTEXTLEN, i, 0);
        // An index out of range gives a negative length, which must be caught before it is turned
        // into a buffer size.
        if (n < 0) return "<err>";
        // LB_GETTEXT also writes the terminating zero, so the buffer has one byte more than the
        // length: "Low" needs 4 bytes, and the later resize cuts it back to 3.
        std::string s(static_cast<size_t>(n) + 1, '\0');
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(s.data()));
        s.resize(static_cast<size_t>(n));
        return s;
    }
    // The row height is asked for, not assumed, and the tests derive their mouse positions from
    // it: the middle of row i is i * h + h / 2.
    static int Height(HWND list) { return static_cast<int>(SendMessageA(list, LB_GETITEMHEIGHT, 0, 0)); }
    // The screen point of a client point of the list.
    static POINT At(HWND list, int x, int y) {
        POINT p{x, y};
        ClientToScreen(list, &p);
        return p;
    }
    // The first injection brings the pointer to the point with no button down, so the second
    // changes only the button and is a press at that place. Drain then lets the list handle it
    // before the caller checks anything.
    static void Press(HWND list, int x, int y) {
        const POINT p = At(list, x, y);
        QvInjectMouse(p.x, p.y, 0);
        QvInjectMouse(p.x, p.y, QV_MOUSE_LEFT);
        Drain();
    }
    // The button is reported as still down at a new place, which makes this a drag. It needs a
    // Press before it; otherwise it would itself bring the button down.
    static void MoveHeld(HWND list, int x, int y) {
        const POINT p = At(list, x, y);
        QvInjectMouse(p.x, p.y, QV_MOUSE_LEFT);
        Drain();
    }
    static void Release(HWND list, int x, int y) {
        const POINT p = At(list, x, y);
        QvInjectMouse(p.x, p.y, 0);
        Drain();
    }
    static void Click(HWND list, int x, int y) {
        Press(list, x, y);
        Release(list, x, y);
    }
    // The press is handled completely before the release is injected. The character goes with the
    // press only, and stays 0 for keys that type nothing.
    static void Key(int vk, char ch = 0) {
        QvInjectKey(vk, true, ch);
        Drain();
        QvInjectKey(vk, false);
        Drain();
    }
    // The LBN_* codes the parent heard, in order.
    std::vector<WORD> Notes() const {
        std::vector<WORD> out;
        // WM_COMMAND carries the control ID in the low word of wParam and the notification code in
        // the high word. Checking the receiver as well leaves out messages logged for other
        // windows.
        for (const Rec& r : Log())
            if (r.hwnd == top_ && r.msg == WM_COMMAND && LOWORD(r.wParam) == kListID) out.push_back(HIWORD(r.wParam));
        return out;
    }
    // Reads at most 64 selected indexes. A single-selection list refuses the message with LB_ERR,
    // which also comes back as an empty vector, so an empty result alone does not prove that
    // nothing is selected.
    static std::vector<int> Selected(HWND list) {
        std::vector<int> out(64);
        const LRESULT n = SendMessageA(list, LB_GETSELITEMS, out.size(), reinterpret_cast<LPARAM>(out.data()));
        out.resize(n < 0 ? 0 : static_cast<size_t>(n));
        return out;
    }

    HWND top_ = nullptr;
};

// Indexes are positions and shift with every change: inserting Medium at 1 pushes High to 2, and
// deleting item 0 brings Medium down to 0. A refused index leaves the list as it was, which is why
// the count is still 3 after the insertion at 9.
TEST_F(ListBoxTest, ItemsAreAddedInsertedDeletedAndReadBack) {
    HWND list = Make(0);
    EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Low")), 0);
    EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("High")), 1);
    EXPECT_EQ(SendMessageA(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("Medium")), 1);
    EXPECT_EQ(SendMessageA(list, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), LB_ERR);
    ASSERT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(Text(list, 0), "Low");
    EXPECT_EQ(Text(list, 1), "Medium");
    EXPECT_EQ(Text(list, 2), "High");
    EXPECT_EQ(SendMessageA(list, LB_GETTEXTLEN, 3, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_SETITEMDATA, 1, 0x1234), TRUE);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 0x1234);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 7, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 0, 0), 2);  // the count left
    EXPECT_EQ(Text(list, 0), "Medium");
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 0, 0), 0x1234);  // the data moves with its item
    EXPECT_EQ(SendMessageA(list, LB_DELETESTRING, 5, 0), LB_ERR);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
}

// With LBS_SORT, LB_ADDSTRING chooses the place instead of appending: pear starts at 0, Apple goes
// in front of it, and banana lands between the two.
TEST_F(ListBoxTest, SortedListsInsertInOrderIgnoringCase) {
    HWND list = Make(LBS_SORT);
    Add(list, {"pear", "Apple", "banana"});
    EXPECT_EQ(Text(list, 0), "Apple");
    EXPECT_EQ(Text(list, 1), "banana");
    EXPECT_EQ(Text(list, 2), "pear");
}

TEST_F(ListBoxTest, SingleSelectionKeepsAtMostOneItem) {
    HWND list = Make(0);
    Add(list, {"Low", "Medium", "High"});
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 2, 0), 2);
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 1, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETSEL, 2, 0), 0);
    EXPECT_EQ(SendMessageA(list, LB_GETSEL, 1, 0), 1);
    // Clearing answers LB_ERR although it worked.
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(-1), 0), LB_ERR);
    // LB_ERR is the answer both to clearing and to a bad index, so only asking for the selection
    // shows that it was cleared.
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
    // With three items the last index is 2, so here the same answer means a refusal.
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 3, 0), LB_ERR);
    // Multiple-selection messages are refused.
    EXPECT_EQ(SendMessageA(list, LB_SETSEL, TRUE, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), LB_ERR);
    // A prefix, any case, searched after the start item and round the end.
    EXPECT_EQ(SendMessageA(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("hi")), 2);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
    // The search begins after item 2, which is the last, so it goes round to item 0 and finds Low
    // there.
    EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, 2, reinterpret_cast<LPARAM>("L")), 0);
    EXPECT_EQ(SendMessageA(list, LB_SELECTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("zz")), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);  // unchanged when nothing matches
    EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("medium")), 1);
    // The exact search compares the whole text, so a mere prefix of Medium does not match.
    EXPECT_EQ(SendMessageA(list, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>("Med")), LB_ERR);
}

TEST_F(ListBoxTest, MultipleSelectionSetsRangesAndCounts) {
    HWND list = Make(LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
    Add(list, {"a", "b", "c", "d", "e"});
    // LB_SETCURSEL belongs to single-selection lists, just as LB_SETSEL is refused by them.
    EXPECT_EQ(SendMessageA(list, LB_SETCURSEL, 1, 0), LB_ERR);
    EXPECT_EQ(SendMessageA(list, LB_SETSEL, TRUE, 4), 0);
    // The low word is the first item and the high word the last, both included. The range is added
    // to what is already selected, so 1 and 2 join 4.
    EXPECT_EQ(SendMessageA(list, LB_SELITEMRANGE, TRUE, MAKELPARAM(1, 2)), 0);
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 3);
    // The caret is still on the item LB_SETSEL chose; selecting the range did not move it.
    EXPECT_EQ(SendMessageA(list, LB_GETCARETINDEX, 0, 0), 4);
    EXPECT_EQ(SendMessageA(list, LB_SETSEL, FALSE, -1), 0);  // all off
    EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessageA(list, LB_SETSEL, TRUE, 9), LB_ERR);
}

TEST_F(ListBoxTest, ClickSelectsAndDraggingWithTheButtonHeldSelectsTheRowsPassed) {
    HWND list = Make(0);
    Add(list, {"Low", "Medium", "High", "Extra"});
    const int h = Height(list);
    Press(list, 20, h / 2);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(GetFocus(), list);
    // The capture keeps mouse messages coming to the list while the pointer is outside it. The
    // move to x = 300 below depends on that, as the list is only 150 wide.
    EXPECT_EQ(GetCapture(), list);
    MoveHeld(list, 20, h + h / 2);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 1);
    MoveHeld(list, 300, 2 * h + h / 2);  // outside to the right: the row still follows
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
    Release(list, 20, 2 * h + h / 2);
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
    const std::vector<WORD> notes = Notes();
    // One change for the press on row 0 and one each for the drags to rows 1 and 2. The release on
    // row 2, already selected, adds none.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), LBN_SELCHANGE), 3);
    // The press takes the focus before it selects, so the focus notification comes ahead of the
    // selection changes.
    EXPECT_EQ(notes.front(), LBN_SETFOCUS);
    // A move without the button selects nothing.
    const POINT p = At(list, 20, 3 * h + h / 2);
    // The point is over Extra, a real item, so only the missing button keeps the selection at 2.
    QvInjectMouse(p.x, p.y, 0);
    Drain();
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 2);
}

TEST_F(ListBoxTest, ExtendedSelectionTakesShiftRangesControlTogglesAndDraggedRanges) {
    HWND list = Make(LBS_MULTIPLESEL | LBS_EXTENDEDSEL);
    Add(list, {"a", "b", "c", "d", "e", "f"});
    const int h = Height(list);
    auto row = [h](int i) { return i * h + h / 2; };
    Click(list, 10, row(1));
    EXPECT_EQ(Selected(list), (std::vector<int>{1}));
    // Shift stays down until the matching injection lets it go, so it covers both the press and
    // the release inside Click. The plain click on row 1 set the anchor, and the range runs from
    // there to row 3.
    QvInjectKey(VK_SHIFT, true);
    Click(list, 10, row(3));
    QvInjectKey(VK_SHIFT, false);
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 2, 3}));
    QvInjectKey(VK_CONTROL, true);
    // Control flips one item and leaves the others alone: 2 goes off and 5 goes on, turning 1, 2,
    // 3 into 1, 3, 5.
    Click(list, 10, row(2));
    Click(list, 10, row(5));
    QvInjectKey(VK_CONTROL, false);
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 3, 5}));
    // A plain press starts again; dragging down extends the range and back up shrinks it.
    Press(list, 10, row(0));
    // Each move selects afresh from the anchor at row 0 to the row under the pointer. Rows 2 and 3
    // therefore drop out when the pointer returns to row 1.
    MoveHeld(list, 10, row(3));
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 1, 2, 3}));
    MoveHeld(list, 10, row(1));
    Release(list, 10, row(1));
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 1}));
}

TEST_F(ListBoxTest, PlainMultipleSelectionTogglesEachClickedItem) {
    HWND list = Make(LBS_MULTIPLESEL);
    Add(list, {"a", "b", "c"});
    const int h = Height(list);
    Click(list, 10, h / 2);
    Click(list, 10, 2 * h + h / 2);
    EXPECT_EQ(Selected(list), (std::vector<int>{0, 2}));
    Click(list, 10, h / 2);
    EXPECT_EQ(Selected(list), (std::vector<int>{2}));
    Key(VK_DOWN);  // the caret moves; the selection stays
    EXPECT_EQ(Selected(list), (std::vector<int>{2}));
    // The last click left the caret on row 0 and Down took it to row 1, so Space switches item 1
    // on beside item 2.
    Key(VK_SPACE, ' ');
    EXPECT_EQ(Selected(list), (std::vector<int>{1, 2}));
}

TEST_F(ListBoxTest, DoubleClickNotifiesAndAClickBelowTheItemsSelectsNothing) {
    HWND list = Make(0);
    Add(list, {"a", "b"});
    const int h = Height(list);
    // Two items cover only 0 to 2 * h, so this press falls on no row.
    Click(list, 10, 5 * h);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), LB_ERR);
    Click(list, 10, h / 2);
    // The test moves the clock itself, so the gap between the two presses is known and short
    // enough for a double click, however slow the machine is.
    QvClockAdvance(50);
    Click(list, 10, h / 2);
    const std::vector<WORD> notes = Notes();
    EXPECT_NE(std::find(notes.begin(), notes.end(), LBN_DBLCLK), notes.end());
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
}

TEST_F(ListBoxTest, KeysMoveTheSelectionAndACharacterFindsTheNextItem) {
    HWND list = Make(0);
    Add(list, {"apple", "banana", "blueberry", "cherry", "date", "fig", "grape", "kiwi", "lemon", "mango"});
    SetFocus(list);
    Drain();
    // One key and the index expected after it, or -2 where the selection need only move further
    // down, since the size of a page depends on the row height.
    struct Step {
        int vk;
        char ch;
        int selected;
    };
    // Each step starts from the selection the one before it left, so the order matters. After
    // Home, typing b finds banana at 1, then blueberry at 2, then goes round to banana again.
    const Step steps[] = {
        {VK_DOWN, 0, 0},   // the first key with nothing selected picks the caret item
        {VK_DOWN, 0, 1},  {VK_END, 0, 9}, {VK_UP, 0, 8},   {VK_HOME, 0, 0},
        {'B', 'b', 1},    {'B', 'b', 2},  {'B', 'b', 1},   // round the items starting with b
        {VK_NEXT, 0, -2}, {VK_PRIOR, 0, 1},
    };
    int last = 0;
    for (const Step& s : steps) {
        Key(s.vk, s.ch);
        const int now = static_cast<int>(SendMessageA(list, LB_GETCURSEL, 0, 0));
        if (s.selected == -2) {
            EXPECT_GT(now, last) << "page down";
        } else {
            EXPECT_EQ(now, s.selected) << "key " << s.vk;
        }
        last = now;
    }
}

TEST_F(ListBoxTest, TheListScrollsToShowTheSelectionAndWhenDraggedPastItsEnd) {
    // The list is created with no height because the row height can only be asked of an existing
    // list. It is then sized to exactly three rows.
    HWND list = Make(0, {10, 10, 160, 10});
    const int h = Height(list);
    SetWindowPos(list, nullptr, 0, 0, 150, 3 * h, SWP_NOMOVE | SWP_NOZORDER);
    for (int i = 0; i < 10; ++i) Add(list, {"row"});
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
    SendMessageA(list, LB_SETCURSEL, 6, 0);
    const LRESULT top = SendMessageA(list, LB_GETTOPINDEX, 0, 0);
    EXPECT_LE(top, 6);
    // Three rows are shown, so item 6 is in view only when the top index is 4, 5 or 6.
    EXPECT_GE(top + 2, 6);
    SendMessageA(list, LB_SETTOPINDEX, 0, 0);
    Press(list, 10, h / 2);
    // One move past the lower edge scrolls by a single row, from top index 0 to 1.
    MoveHeld(list, 10, 3 * h + 5);  // below the last row shown
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 1);
    Release(list, 10, 3 * h + 5);
    // The item rectangles follow the top index.
    RECT r{};
    // With item 1 at the top its rectangle starts at 0, although it is the second item.
    ASSERT_EQ(SendMessageA(list, LB_GETITEMRECT, 1, reinterpret_cast<LPARAM>(&r)), 1);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.bottom, h);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMRECT, 10, reinterpret_cast<LPARAM>(&r)), LB_ERR);
}

TEST_F(ListBoxTest, APressOnTheScrollBarScrollsWithoutChoosing) {
    HWND list = Make(WS_VSCROLL, {10, 10, 160, 10});
    const int h = Height(list);
    SetWindowPos(list, nullptr, 0, 0, 150, 4 * h, SWP_NOMOVE | SWP_NOZORDER);
    for (int i = 0; i < 12; ++i) Add(list, {"row"});
    SendMessageA(list, LB_SETCURSEL, 0, 0);
    RECT client{};
    GetClientRect(list, &client);
    RECT window{};
    GetWindowRect(list, &window);
    // The bar lies inside the window but outside the client area. If it took no room, the press
    // near the right edge would land on a row and the test would prove nothing.
    ASSERT_LT(client.right, window.right - window.left) << "the bar takes room";
    // The lower arrow of the bar.
    const POINT p{window.right - 4, window.bottom - 4};
    QvInjectMouse(p.x, p.y, 0);
    QvInjectMouse(p.x, p.y, QV_MOUSE_LEFT);
    QvInjectMouse(p.x, p.y, 0);
    Drain();
    // The arrow moves the view by one row and the bar's position follows, while the selection
    // stays on item 0, now scrolled out of sight.
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(GetScrollPos(list, SB_VERT), 1);
}

TEST_F(ListBoxTest, OwnerDrawnItemsAreMeasuredAndDrawnByTheParent) {
    std::vector<DRAWITEMSTRUCT> drawn;
    bool measured = false;
    // The hook must be in place before Make, because the parent is asked for the item height while
    // the list is being created. It returns true for the two messages it answers and false for the
    // rest.
    CurrentHook() = [&](HWND, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) {
        if (msg == WM_MEASUREITEM) {
            auto* mi = reinterpret_cast<MEASUREITEMSTRUCT*>(lParam);
            EXPECT_EQ(mi->CtlType, static_cast<UINT>(ODT_LISTBOX));
            mi->itemHeight = 40;
            measured = true;
            *result = TRUE;
            return true;
        }
        if (msg == WM_DRAWITEM) {
            // The structure is copied because the pointer is good only while the message is being
            // handled.
            drawn.push_back(*reinterpret_cast<DRAWITEMSTRUCT*>(lParam));
            *result = TRUE;
            return true;
        }
        return false;
    };
    HWND list = Make(LBS_OWNERDRAWFIXED, {10, 10, 110, 130});
    EXPECT_TRUE(measured);
    EXPECT_EQ(Height(list), 40);
    EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, 0x11), 0);  // no strings: the value is the data
    EXPECT_EQ(SendMessageA(list, LB_ADDSTRING, 0, 0x22), 1);
    EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 0x22);
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    // Drops whatever was drawn earlier, so the two entries checked below come from this one
    // update.
    drawn.clear();
    UpdateWindow(list);
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_EQ(drawn[0].itemID, 0u);
    EXPECT_EQ(drawn[0].itemData, 0x11u);
    EXPECT_EQ(drawn[0].itemState & ODS_SELECTED, 0u);
    EXPECT_EQ(drawn[1].itemData, 0x22u);
    EXPECT_NE(drawn[1].itemState & ODS_SELECTED, 0u);
    EXPECT_EQ(drawn[1].rcItem.top, 40);
    EXPECT_EQ(drawn[1].rcItem.bottom, 80);
    EXPECT_EQ(drawn[1].hwndItem, list);
    // With no strings kept, the search compares the item data itself, so 0x22 finds item 1.
    EXPECT_EQ(SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(-1), 0x22), 1);
}

TEST_F(ListBoxTest, MultiColumnListsFillColumnsAndScrollSideways) {
    HWND list = Make(LBS_MULTICOLUMN | WS_HSCROLL, {10, 10, 110, 10});
    SendMessageA(list, LB_SETITEMHEIGHT, 0, 20);
    SendMessageA(list, LB_SETCOLUMNWIDTH, 50, 0);
    SetWindowPos(list, nullptr, 0, 0, 100, 60, SWP_NOMOVE | SWP_NOZORDER);
    for (int i = 0; i < 9; ++i) Add(list, {"icon"});
    RECT client{};
    GetClientRect(list, &client);
    // The horizontal bar may take part of the 60 pixels, so the rows are counted from the client
    // area. A client height of 43, for example, would give 2 rows.
    const int rows = client.bottom / 20;
    ASSERT_GE(rows, 1);
    RECT r{};
    // Items fill a column downwards before the next one starts, so the item whose index equals the
    // row count heads the second column, at x = 50.
    SendMessageA(list, LB_GETITEMRECT, rows, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(r.left, 50);  // the first item of the second column
    EXPECT_EQ(r.top, 0);
    SendMessageA(list, LB_SETCURSEL, 8, 0);
    EXPECT_GT(SendMessageA(list, LB_GETTOPINDEX, 0, 0), 0);
    // Sideways scrolling goes by whole columns, so the top index is a multiple of the rows in a
    // column.
    EXPECT_EQ(SendMessageA(list, LB_GETTOPINDEX, 0, 0) % rows, 0);
}

TEST_F(ListBoxTest, RedrawingOffDefersPaintingUntilSwitchedBackOn) {
    HWND list = Make(0);
    // Finishes the painting left over from creation. Otherwise the update area would not be empty
    // below, whatever the redraw switch did.
    Drain();
    SendMessageA(list, WM_SETREDRAW, FALSE, 0);
    Add(list, {"a", "b"});
    RECT update{};
    EXPECT_FALSE(GetUpdateRect(list, &update, FALSE));
    SendMessageA(list, WM_SETREDRAW, TRUE, 0);
    EXPECT_TRUE(GetUpdateRect(list, &update, FALSE));
}

}  // namespace
