// The edit control: typing, selection by keys and mouse, the clipboard commands
// (a password box keeps its text), limits, read-only, undo, notifications, line
// layout and scrolling.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/caret.h"
#include "platform/clipboard.h"
#include "platform/edit.h"
#include "platform/globalmem.h"
#include "platform/scrollbar.h"
#include "tests/platform/win_fixture.h"
#include "tests/support/clipboard_text.h"

using namespace wintest;

namespace {

// Every test works on edit controls inside one visible parent, whose logged WM_COMMAND messages
// show the notifications. Keys and mouse go through the injected input queue, so focus and
// modifier state matter as they do for a user.
class EditTest : public WinTest {
protected:
    void SetUp() override {
        WinTest::SetUp();
        // Injected keys and the clipboard are shared by all tests, so a held modifier or leftover
        // text would leak from one into the next without these resets.
        QvResetInput();
        QvResetClipboard();
        top_ = Top(WS_OVERLAPPEDWINDOW | WS_VISIBLE, {50, 50, 450, 350});
    }
    void TearDown() override {
        QvResetClipboard();
        QvResetInput();
        WinTest::TearDown();
    }

    // The rectangle gives edges in the parent's client area, and CreateWindowExA wants a size,
    // hence the subtractions. All controls share the id 77, so Notes mixes them when a test makes
    // several. EXPECT is used because ASSERT needs a function that returns void.
    HWND Make(DWORD style, RECT r = {10, 10, 210, 34}, const char* text = "") {
        HWND h = CreateWindowExA(0, "Edit", text, WS_CHILD | WS_VISIBLE | style, r.left, r.top, r.right - r.left,
                                 r.bottom - r.top, top_, reinterpret_cast<HMENU>(static_cast<uintptr_t>(77)), nullptr,
                                 nullptr);
        EXPECT_NE(h, nullptr);
        return h;
    }

    // Queues are drained after the press and again after the release, so the control has finished
    // with one before the next is injected.
    static void Key(int vk, char ch = 0) {
        QvInjectKey(vk, true, ch);
        Drain();
        QvInjectKey(vk, false);
        Drain();
    }
    static void Ctrl(int vk) {
        QvInjectKey(VK_CONTROL, true);
        Drain();
        Key(vk);
        QvInjectKey(VK_CONTROL, false);
        Drain();
    }
    // Shift stays down over all repeats, so the selection keeps growing from one anchor: twice
    // Left from offset 5 selects 3 to 5.
    static void Shift(int vk, int times = 1) {
        QvInjectKey(VK_SHIFT, true);
        Drain();
        for (int i = 0; i < times; ++i) Key(vk);
        QvInjectKey(VK_SHIFT, false);
        Drain();
    }
    static void Type(const std::string& text) {
        QvInjectText(text.c_str());
        Drain();
    }

    // The reported length leaves out the terminating zero, so the buffer is one larger. An empty
    // control still gets a buffer of one byte.
    static std::string Text(HWND h) {
        std::vector<char> buf(static_cast<size_t>(GetWindowTextLengthA(h)) + 1);
        GetWindowTextA(h, buf.data(), static_cast<int>(buf.size()));
        return std::string(buf.data());
    }
    // Asks through the two pointers because the packed return value has only 16 bits for each end.
    // The pair is ordered start then end and does not tell which end holds the caret.
    static std::pair<DWORD, DWORD> Sel(HWND h) {
        DWORD s = 0, e = 0;
        SendMessageA(h, EM_GETSEL, reinterpret_cast<WPARAM>(&s), reinterpret_cast<LPARAM>(&e));
        return {s, e};
    }
    static void PutClipboard(const char* text) { ASSERT_TRUE(qvtest::PutClipboardText(text)); }
    static std::string Clipboard() { return qvtest::ClipboardText(); }
    // Notification codes the parent received from the control, in order.
    std::vector<WORD> Notes() const {
        std::vector<WORD> out;
        for (const Rec& r : Log())
            if (r.hwnd == top_ && r.msg == WM_COMMAND && LOWORD(r.wParam) == 77) out.push_back(HIWORD(r.wParam));
        // The log is read without being cleared, so a test that counts notifications calls
        // Log().clear() first.
        return out;
    }
    // Describes a layout by the offset at which each line starts, so two controls can be compared
    // with ==. The text "ab\r\nc" gives 0 and 4.
    static std::vector<LRESULT> LineStarts(HWND h) {
        std::vector<LRESULT> out;
        LRESULT n = SendMessageA(h, EM_GETLINECOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) out.push_back(SendMessageA(h, EM_LINEINDEX, static_cast<WPARAM>(i), 0));
        return out;
    }

    HWND top_ = nullptr;
};

// Follows the text and the selection through ordinary typing. Most steps build on the caret
// position the step before them left behind.
TEST_F(EditTest, TypingSelectingWithShiftAndReplacingTheSelection) {
    HWND e = Make(ES_AUTOHSCROLL);
    SetFocus(e);
    Type("Hello");
    EXPECT_EQ(Text(e), "Hello");
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{5}, DWORD{5}));
    Shift(VK_LEFT, 2);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{3}, DWORD{5}));
    // The first character replaces the selected "lo" and the second is inserted after it: "Hel"
    // becomes "Help" and then "Help!".
    Type("p!");
    EXPECT_EQ(Text(e), "Help!");
    Key(VK_HOME);
    Key(VK_DELETE);
    EXPECT_EQ(Text(e), "elp!");
    Key(VK_END);
    Key(VK_BACK);
    EXPECT_EQ(Text(e), "elp");
    // Ctrl+Left goes to the start of the word; Shift+End selects to the end.
    SendMessageA(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("one two"));
    Key(VK_END);
    Ctrl(VK_LEFT);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{4}, DWORD{4}));
    Shift(VK_END);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{4}, DWORD{7}));
    // Return and Tab make no characters in a single line.
    Key(VK_RETURN);
    Key(VK_TAB);
    // "two" is still selected here, so a character made from either key would have replaced it.
    EXPECT_EQ(Text(e), "one two");
}

TEST_F(EditTest, TextOutsideAsciiArrivesAsTheSameSystemCharsetBytes) {
    HWND e = Make(ES_AUTOHSCROLL);
    SetFocus(e);
    // The literal is split after \xDF because a hex escape takes every hex digit that follows, and
    // the "e" would have become part of it.
    const std::string text = "caf\xE9 Stra\xDF" "e \x80";  // é, ß, € in the system charset
    Type(text);
    EXPECT_EQ(Text(e), text);
}

// A line end is stored as two characters but acts as one for the caret and for Backspace. The text
// is a, b, CR, LF, c, Tab, d, so the second line starts at 4 and the end is at 7.
TEST_F(EditTest, MultiLineKeepsCrLfAndCountsItAsTwo) {
    HWND e = Make(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, {10, 10, 210, 110});
    SetFocus(e);
    Type("ab");
    Key(VK_RETURN);
    Type("c\td");
    EXPECT_EQ(Text(e), "ab\r\nc\td");
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{7}, DWORD{7}));
    EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 2);
    EXPECT_EQ(SendMessageA(e, EM_LINEINDEX, 1, 0), 4);
    // EM_LINELENGTH takes a character offset, not a line number. Offset 4 lies in the second line,
    // whose three characters are c, Tab and d.
    EXPECT_EQ(SendMessageA(e, EM_LINELENGTH, 4, 0), 3);
    // Backspace at the start of the second line takes the whole line end.
    Key(VK_HOME);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{4}, DWORD{4}));
    // One press goes from 4 to 2, over LF and CR together.
    Key(VK_LEFT);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{2}, DWORD{2}));
    Key(VK_DOWN);
    // The index -1 asks for the line that holds the caret.
    EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), 1);
    Key(VK_HOME);
    Key(VK_BACK);
    EXPECT_EQ(Text(e), "abc\td");
    // An offset inside a CR LF is never the caret's.
    SendMessageA(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("x\r\ny"));
    SendMessageA(e, EM_SETSEL, 2, 2);
    // In "x\r\ny" offset 2 lies between CR and LF, so the caret is moved back to 1, in front of
    // the pair.
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{1}, DWORD{1}));
}

TEST_F(EditTest, ClipboardCommandsByKeysAndMessages) {
    HWND e = Make(ES_AUTOHSCROLL, {10, 10, 210, 34}, "alpha beta");
    SetFocus(e);
    SendMessageA(e, EM_SETSEL, 0, 5);
    Ctrl('C');
    EXPECT_EQ(Clipboard(), "alpha");
    EXPECT_EQ(Text(e), "alpha beta");
    // Copying left the selection in place, so the cut takes the same five characters and leaves "
    // beta".
    Ctrl('X');
    EXPECT_EQ(Clipboard(), "alpha");
    EXPECT_EQ(Text(e), " beta");
    Key(VK_END);
    Ctrl('V');
    EXPECT_EQ(Text(e), " betaalpha");
    // Pasting into one line stops at the first line end.
    PutClipboard("x\r\ny");
    SendMessageA(e, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(e), " betaalphax");
    // Selects just the leading space, which WM_CLEAR then removes.
    SendMessageA(e, EM_SETSEL, 0, 1);
    SendMessageA(e, WM_CLEAR, 0, 0);
    EXPECT_EQ(Text(e), "betaalphax");
    EXPECT_EQ(Clipboard(), "x\r\ny");  // Clear leaves the clipboard alone
    // A multi-line box makes CR LF of lone line ends it pastes.
    HWND m = Make(ES_MULTILINE | ES_AUTOVSCROLL, {10, 40, 210, 140});
    PutClipboard("1\n2\r3");
    // Sent to a control that does not have the focus, as the message needs none. Both the lone LF
    // and the lone CR come out as CR LF.
    SendMessageA(m, WM_PASTE, 0, 0);
    EXPECT_EQ(Text(m), "1\r\n2\r\n3");
}

// Copy and cut are tried by every route, control keys, messages and the older Shift+Delete and
// Ctrl+Insert, and none may put the text on the clipboard or remove it from the box.
TEST_F(EditTest, PasswordBoxHidesNothingToTheClipboard) {
    HWND e = Make(ES_AUTOHSCROLL | ES_PASSWORD, {10, 10, 210, 34}, "secret");
    EXPECT_EQ(SendMessageA(e, EM_GETPASSWORDCHAR, 0, 0), '*');
    // A marker: anything the box copied would replace it.
    PutClipboard("before");
    SetFocus(e);
    // A start of 0 with an end of -1 selects everything, here 0 to 6.
    SendMessageA(e, EM_SETSEL, 0, -1);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{0}, DWORD{6}));
    Ctrl('C');
    Ctrl('X');
    SendMessageA(e, WM_COPY, 0, 0);
    SendMessageA(e, WM_CUT, 0, 0);
    Shift(VK_DELETE);
    QvInjectKey(VK_CONTROL, true);
    Drain();
    Key(VK_INSERT);
    QvInjectKey(VK_CONTROL, false);
    Drain();
    EXPECT_EQ(Clipboard(), "before");
    EXPECT_EQ(Text(e), "secret");
    // Typing and pasting still work.
    Ctrl('V');
    // The whole text was still selected, so the paste replaces it and the result is not
    // "secretbefore".
    EXPECT_EQ(Text(e), "before");
}

TEST_F(EditTest, LimitReadOnlyModifyAndUndo) {
    HWND e = Make(ES_AUTOHSCROLL);
    SetFocus(e);
    // Creation and focus may have sent notifications, and only those from the typing are to be
    // counted.
    Log().clear();
    SendMessageA(e, EM_LIMITTEXT, 3, 0);
    EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 3);
    Type("abcd");
    EXPECT_EQ(Text(e), "abc");
    std::vector<WORD> notes = Notes();
    // One each for a, b and c. The d goes over the limit of 3, so it changes nothing and brings
    // EN_MAXTEXT as the last note.
    EXPECT_EQ(std::count(notes.begin(), notes.end(), EN_CHANGE), 3);
    EXPECT_EQ(notes.back(), EN_MAXTEXT);
    EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));

    // One typing run is one undo; undoing again puts it back.
    EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
    Ctrl('Z');
    EXPECT_EQ(Text(e), "");
    // A second undo reverts the first, so the text switches between "" and "abc".
    EXPECT_TRUE(SendMessageA(e, EM_UNDO, 0, 0));
    EXPECT_EQ(Text(e), "abc");
    // Text the program sets is not a modification and cannot be undone.
    SendMessageA(e, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("xy"));
    EXPECT_FALSE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0));
    SendMessageA(e, EM_SETSEL, 2, 2);
    // FALSE asks for a replacement that cannot be undone, which the EM_CANUNDO check below
    // confirms.
    SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("z"));
    EXPECT_EQ(Text(e), "xyz");
    EXPECT_FALSE(SendMessageA(e, EM_CANUNDO, 0, 0));

    SendMessageA(e, EM_SETREADONLY, TRUE, 0);
    // The flag is cleared and everything selected before the attempts, so any edit that got
    // through would show in both the text and the flag.
    SendMessageA(e, EM_SETMODIFY, FALSE, 0);
    SendMessageA(e, EM_SETSEL, 0, -1);
    Type("q");
    Key(VK_BACK);
    Ctrl('X');
    EXPECT_EQ(Text(e), "xyz");
    EXPECT_FALSE(SendMessageA(e, EM_GETMODIFY, 0, 0));
    Ctrl('C');  // copying is still allowed
    EXPECT_EQ(Clipboard(), "xyz");
}

TEST_F(EditTest, FocusNotificationsGoToTheParentWithTheControlId) {
    HWND e = Make(ES_AUTOHSCROLL);
    HWND other = Make(ES_AUTOHSCROLL, {10, 40, 210, 64});
    Log().clear();
    SetFocus(e);
    Type("a");
    SetFocus(other);
    // One typed character gives EN_UPDATE and then EN_CHANGE. When the focus moves, the control
    // losing it reports before the one gaining it.
    std::vector<WORD> want{EN_SETFOCUS, EN_UPDATE, EN_CHANGE, EN_KILLFOCUS, EN_SETFOCUS};
    EXPECT_EQ(Notes(), want);
    const Rec* r = Find(WM_COMMAND, top_);
    ASSERT_NE(r, nullptr);
    // Both controls have the same id, so only the window handle in lParam tells which one sent the
    // note.
    EXPECT_EQ(reinterpret_cast<HWND>(r->lParam), e);
    // The caret follows the focus.
    EXPECT_EQ(QvGetCaretState().owner, other);
}

TEST_F(EditTest, MouseSetsTheCaretDragsASelectionAndDoubleClickTakesAWord) {
    HWND e = Make(ES_AUTOHSCROLL, {10, 10, 310, 34}, "hello wide world");
    // EM_POSFROMCHAR packs the character's client position into one value. The small offsets put
    // the point inside the character instead of on its edge, and the result is turned into screen
    // coordinates, which the injected mouse uses.
    auto at = [&](WPARAM pos) {
        LRESULT p = SendMessageA(e, EM_POSFROMCHAR, pos, 0);
        POINT pt{GET_X_LPARAM(p) + 1, GET_Y_LPARAM(p) + 4};
        ClientToScreen(e, &pt);
        return pt;
    };
    POINT a = at(6), b = at(10);
    QvInjectMouse(a.x, a.y, 0);
    QvInjectMouse(a.x, a.y, QV_MOUSE_LEFT);
    Drain();
    EXPECT_EQ(GetFocus(), e);
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{6}, DWORD{6}));
    // Moving with the button still down extends the selection from the anchor at 6 to offset 10.
    // The release comes at the same point and leaves it there.
    QvInjectMouse(b.x, b.y, QV_MOUSE_LEFT);
    QvInjectMouse(b.x, b.y, 0);
    Drain();
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{6}, DWORD{10}));
    // A double click on "world" takes the word.
    POINT w = at(13);
    // Moves the clock on by two seconds so that the drag's press cannot pair with the next one.
    // The two clicks that follow come with no clock step between them and count as a double click.
    QvClockSetFake(GetTickCount() + 2000);
    QvInjectMouse(w.x, w.y, QV_MOUSE_LEFT);
    QvInjectMouse(w.x, w.y, 0);
    QvInjectMouse(w.x, w.y, QV_MOUSE_LEFT);
    QvInjectMouse(w.x, w.y, 0);
    Drain();
    // In "hello wide world" the last word covers 11 to 15, and the end of a selection is the
    // offset after its last character.
    EXPECT_EQ(Sel(e), std::make_pair(DWORD{11}, DWORD{16}));
}

// Without ES_AUTOHSCROLL a multi-line box wraps at its width. The fixed sentence checks where
// lines are cut, and the random part checks that editing step by step gives the same layout as
// setting the whole text at once.
TEST_F(EditTest, WrappingCutsAtTheLastSpaceThatFitsAndEditsKeepTheLayoutOfAFreshControl) {
    RECT r{10, 10, 130, 200};
    HWND e = Make(ES_MULTILINE | ES_AUTOVSCROLL, r);
    SetFocus(e);
    Type("the quick brown fox jumps over the lazy dog");
    LRESULT lines = SendMessageA(e, EM_GETLINECOUNT, 0, 0);
    EXPECT_GT(lines, 1);
    // Every line but the last ends with the space it was cut at.
    std::string text = Text(e);
    std::vector<LRESULT> starts = LineStarts(e);
    // Starts at 1 because the first line has no cut before it. The character just before a line's
    // start is the last one of the line above.
    for (size_t i = 1; i < starts.size(); ++i) EXPECT_EQ(text[static_cast<size_t>(starts[i]) - 1], ' ') << i;
    // A word longer than the line is cut inside.
    HWND w = Make(ES_MULTILINE, {10, 10, 60, 200}, "abcdefghijklmnopqrstuvwxyz");
    EXPECT_GT(SendMessageA(w, EM_GETLINECOUNT, 0, 0), 1);

    // Random edits: the lines after each match those of a control given the same text.
    std::mt19937 rng(7);
    const char* pieces[] = {"a", " ", "word ", "\r", "longerword", "x y z "};
    for (int step = 0; step < 200; ++step) {
        size_t size = Text(e).size();
        // The start can be anywhere from 0 to the length, and the end lies up to three characters
        // on, clamped to the length. Equal ends give a plain caret, and either end may fall inside
        // a CR LF.
        size_t s = rng() % (size + 1), t = std::min(size, s + rng() % 4);
        SendMessageA(e, EM_SETSEL, s, t);
        int kind = static_cast<int>(rng() % 3);
        if (kind == 0) Key(VK_BACK);
        else if (kind == 1) Key(VK_DELETE);
        else Type(pieces[rng() % 6]);
        std::string now = Text(e);
        HWND fresh = Make(ES_MULTILINE | ES_AUTOVSCROLL, r, now.c_str());
        // An ASSERT, because later steps build on this text: the first mismatch is the one worth
        // seeing, and the message gives its step and text.
        ASSERT_EQ(LineStarts(e), LineStarts(fresh)) << "step " << step << " text [" << now << "]";
        // Removed at each step so that 200 extra controls do not pile up in the parent.
        DestroyWindow(fresh);
    }
}

TEST_F(EditTest, ScrollingByKeysBarAndMessages) {
    std::string text;
    // Each of the 100 lines ends in CR LF, so the text closes with an empty line after them, and
    // that is where Ctrl+End lands.
    for (int i = 0; i < 100; ++i) text += "line " + std::to_string(i) + "\r\n";
    HWND e = Make(ES_MULTILINE | ES_AUTOVSCROLL | WS_VSCROLL, {10, 10, 210, 110}, text.c_str());
    SetFocus(e);
    EXPECT_EQ(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    Ctrl(VK_END);
    EXPECT_EQ(Sel(e).first, text.size());
    LRESULT first = SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(first, 90);
    // The bar's position is counted in lines and equals the first visible line.
    EXPECT_EQ(GetScrollPos(e, SB_VERT), first);
    Ctrl(VK_HOME);
    EXPECT_EQ(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
    Key(VK_NEXT);
    LRESULT page = SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0);
    EXPECT_GT(page, 0);
    // From the top, Page Down moves the caret by as many lines as the view.
    EXPECT_EQ(SendMessageA(e, EM_LINEFROMCHAR, static_cast<WPARAM>(-1), 0), page);
    // Drops the notes the key scrolling may have caused, so exactly one EN_VSCROLL is expected
    // from the message below.
    Log().clear();
    SendMessageA(e, WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), 2 * page);
    EXPECT_EQ(Notes(), std::vector<WORD>{EN_VSCROLL});
    // The last parameter is the number of lines, and a negative one scrolls up.
    EXPECT_TRUE(SendMessageA(e, EM_LINESCROLL, 0, -3));
    EXPECT_EQ(SendMessageA(e, EM_GETFIRSTVISIBLELINE, 0, 0), 2 * page - 3);
    // The low word is the number of lines actually scrolled and the high word is TRUE when the
    // message was handled.
    EXPECT_EQ(SendMessageA(e, EM_SCROLL, SB_LINEDOWN, 0), MAKELONG(1, TRUE));
}

}  // namespace
