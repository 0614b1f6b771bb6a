// The debug console: its line ring and writing rules, the [Console] sizes,
// scrolling by keys and bars, marking with keys and mouse, copying to the
// clipboard, keyboard input, its message pump (which never ends the program) and
// what the window shows. Runs on the headless window layer with the fake clock.
#include <gtest/gtest.h>

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/console.h"
#include "foundation/debug_out.h"
#include "foundation/startup.h"
#include "foundation/sysservices.h"
#include "platform/caret.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/profile.h"
#include "platform/scrollbar.h"
#include "platform/window_display.h"
#include "platform/winuser.h"
#include "tests/support/scripted_display.h"
#include "tests/support/test_home.h"

namespace {

// Drives the debug console through its public functions, its window messages and its global state,
// then checks cursor, block, view position, clipboard and pixels. The first write opens the
// window, so a test either writes first or opens the console explicitly before it touches
// CrtWindow. Messages that are sent take effect at once, while posted ones and injected keys wait
// until something pumps the queue. Cursor, block, view and ini pointer are globals shared by the
// tests, so the fixture puts a known state in place before each one, and loops that need a fresh
// console reset the window layer themselves.
char gIniName[] = "CONTEST.INI";

// Gives each test an 80 by 400 buffer, an 80 by 25 screen and empty ini sections. The helpers are
// static because the console state they work on is global.
class ConsoleTest : public ::testing::Test {
protected:
    // The sizes are set here as well as cleared from the ini, because an ini value that is absent
    // or out of range leaves the preset globals in force.
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(500000);
        QvResetWindowing();
        QvResetClipboard();
        QvResetInput();
        // The pointer is kept, not the text, and TearDown puts it back so that later tests do not
        // read this ini file.
        savedIni_ = gpInifile;
        gpInifile = gIniName;
        // A null key deletes the whole section, so settings written by an earlier test cannot
        // reach this one.
        WritePrivateProfileStringA("Console", nullptr, nullptr, gIniName);
        WritePrivateProfileStringA("QVSetup", nullptr, nullptr, gIniName);
        _BufferSize = POINT{80, 400};
        _ScreenSize = POINT{80, 25};
        _WindowOrg = POINT{10, 10};
        __cmdShow = SW_SHOW;
        _AutoTracking = 1;
        bFriendly = 0;
        idleTime = 0;
    }
    // Undoes the process-wide settings, including the fake clock and any console writer installed
    // by opening the console.
    void TearDown() override {
        QvResetWindowing();
        QvResetClipboard();
        QvResetInput();
        gpInifile = savedIni_;
        QvClockUseFake(false);
        TQSetConsoleWriter(nullptr);
    }

    // Passes the length explicitly, so control bytes go through as they are. The length is 16 bits
    // wide: a string of more than 65535 bytes would be cut.
    static void Write(const std::string& s) { WriteBuf(s.data(), static_cast<uint16_t>(s.size())); }
    static std::string Line(int n) {
        const char* row = TQConLine(n);
        if (!row) return "<none>";
        std::string s(row, static_cast<size_t>(_BufferSize.x));
        while (!s.empty() && s.back() == ' ') s.pop_back();
        return s;
    }
    // Empties the message queue, with a bound so that a message that keeps coming back cannot hang
    // the test. A quit is posted again and ends the loop at once: QuitPending can then still find
    // it, and the loop does not fetch its own repost for ever.
    static void Drain() {
        MSG m;
        for (int i = 0; i < 10000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE); ++i) {
            if (m.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(m.wParam));
                return;
            }
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    static std::string ClipText() {
        if (!OpenClipboard(nullptr)) return "<busy>";
        std::string s = "<none>";
        if (HANDLE h = GetClipboardData(CF_TEXT)) {
            s = static_cast<const char*>(GlobalLock(h));
            GlobalUnlock(h);
        }
        CloseClipboard();
        return s;
    }
    // Injected input is only queued, so it is drained here to make the new Shift state count for
    // the next key.
    static void SetShift(bool down) {
        QvInjectKey(VK_SHIFT, down);
        Drain();
    }
    // Sent straight to the window procedure, so focus does not matter and no WM_CHAR follows, as
    // TranslateMessage is not involved.
    static void Key(int vkey) { SendMessageA(CrtWindow, WM_KEYDOWN, static_cast<WPARAM>(vkey), 0); }
    // Takes the quit out of the queue when there is one, so a second call reports only a newer
    // quit.
    static bool QuitPending(WPARAM* code) {
        MSG m;
        if (!PeekMessageA(&m, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) return false;
        if (code) *code = m.wParam;
        return true;
    }

    // The ini file name in force before the test, not owned here.
    char* savedIni_ = nullptr;
};

// ---- Writing into the ring ----

TEST_F(ConsoleTest, WritingFollowsTheControlCharacterRules) {
    // Each case starts on an empty console; the cursor is the column and line after the last
    // character.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> lines;  // logical lines 0.. (trailing blanks cut)
        POINT cursor;
    };
    const std::string col78(78, 'a');
    const std::string full80(80, 'b');
    const Case cases[] = {
        {"plain", "abc", {"abc"}, {3, 0}},
        {"backspace blanks the cell", "ab\bc", {"ac"}, {2, 0}},
        {"backspace then text overwrites", "abc\b\bX", {"aX"}, {2, 0}},
        {"backspace in column 0 does nothing", "\b\bx", {"x"}, {1, 0}},
        {"0xFF shows as a blank", "a\xFF" "b", {"a b"}, {3, 0}},
        {"carriage return goes to column 0", "abcd\rXY", {"XYcd"}, {2, 0}},
        {"tab to the next multiple of 8", "a\tb", {"a       b"}, {9, 0}},
        {"tab at a multiple of 8 moves a whole stop", "12345678\tc", {"12345678        c"}, {17, 0}},
        {"tab at column 78 breaks the line", col78 + "\tZ", {col78, "Z"}, {1, 1}},
        {"a full line breaks", full80 + "c", {full80, "c"}, {1, 1}},
        {"line feed starts a new line at column 0", "ab\ncd", {"ab", "cd"}, {2, 1}},
        {"bell writes nothing", "a\ab", {"ab"}, {2, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp runs once for the whole table, so the console must be thrown away here or each
        // case would write after the text of the one before.
        QvResetWindowing();
        Write(c.text);
        ASSERT_TRUE(Created);
        for (size_t i = 0; i < c.lines.size(); ++i) EXPECT_EQ(Line(static_cast<int>(i)), c.lines[i]) << "line " << i;
        // The line after the expected ones must be blank, which catches text that spilled too far.
        EXPECT_EQ(Line(static_cast<int>(c.lines.size())), "");
        EXPECT_EQ(_Cursor.x, c.cursor.x);
        EXPECT_EQ(_Cursor.y, c.cursor.y);
        EXPECT_EQ(LastLine, c.cursor.y);
    }
}

TEST_F(ConsoleTest, TheFullRingDropsTheOldestLine) {
    for (int i = 0; i < 401; ++i) {
        char line[32];
        std::snprintf(line, sizeof line, "line %d\n", i);
        Write(line);
    }
    // 401 line feeds: the cursor sits on the last line of the 400-line ring.
    EXPECT_EQ(_Cursor.y, 399);
    EXPECT_EQ(LastLine, 399);
    EXPECT_EQ(Line(0), "line 2");
    EXPECT_EQ(Line(398), "line 400");
    EXPECT_EQ(Line(399), "");
    // The ring's start has moved on by the two dropped lines; logical line numbers count from it.
    EXPECT_EQ(FirstLine, 2);
    // The view follows the cursor to the end of the buffer.
    EXPECT_EQ(Range.y, 399 - ClientSize.y + 1);
    EXPECT_EQ(_Origin.y, Range.y);
    EXPECT_EQ(GetScrollPos(CrtWindow, SB_VERT), _Origin.y);
}

TEST_F(ConsoleTest, ConsoleSizesComeFromTheIniWithinTheirRanges) {
    struct Case {
        // The values sit on both sides of the limits. One that is out of range is not clamped to
        // the nearest limit: Width=39 gives 80, not 40. Width sets both buffer and screen columns.
        const char* key;
        const char* value;
        POINT buffer;
        POINT screen;
    };
    const Case cases[] = {
        {"Buffer", "24", {80, 400}, {80, 25}},   {"Buffer", "10001", {80, 400}, {80, 25}},
        {"Buffer", "25", {80, 25}, {80, 25}},    {"Buffer", "10000", {80, 10000}, {80, 25}},
        {"Width", "40", {40, 400}, {40, 25}},    {"Width", "39", {80, 400}, {80, 25}},
        {"Width", "257", {80, 400}, {80, 25}},   {"Height", "9", {80, 400}, {80, 25}},
        {"Height", "10", {80, 400}, {80, 10}},   {"Height", "256", {80, 400}, {80, 256}},
    };
    // Window width in pixels of an 80-column console, measured in the loop and used below as the
    // base for the 40-column one.
    LONG width80 = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.value);
        QvResetWindowing();
        // Opening the console overwrites these globals with the ini values, so they go back to the
        // presets before each case.
        _BufferSize = POINT{80, 400};
        _ScreenSize = POINT{80, 25};
        WritePrivateProfileStringA("Console", nullptr, nullptr, gIniName);
        WritePrivateProfileStringA("Console", c.key, c.value, gIniName);
        Write("x");
        ASSERT_TRUE(Created);
        EXPECT_EQ(_BufferSize.x, c.buffer.x);
        EXPECT_EQ(_BufferSize.y, c.buffer.y);
        EXPECT_EQ(_ScreenSize.x, c.screen.x);
        EXPECT_EQ(_ScreenSize.y, c.screen.y);
        RECT wr;
        GetWindowRect(CrtWindow, &wr);
        EXPECT_EQ(wr.right - wr.left, _WindowSize.x);
        EXPECT_EQ(wr.bottom - wr.top, _WindowSize.y);
        EXPECT_GE(ClientSize.x, c.screen.x);
        if (c.screen.x == 80 && c.screen.y == 25) width80 = wr.right - wr.left;
    }
    // A 40-column console is a narrower window.
    QvResetWindowing();
    _BufferSize = POINT{80, 400};
    _ScreenSize = POINT{80, 25};
    WritePrivateProfileStringA("Console", nullptr, nullptr, gIniName);
    WritePrivateProfileStringA("Console", "Width", "40", gIniName);
    Write("x");
    RECT wr;
    GetWindowRect(CrtWindow, &wr);
    // Frame and bar take the same room in both windows, so the difference is exactly the 40
    // missing columns.
    EXPECT_EQ(wr.right - wr.left, width80 - 40 * CharSize.x);
    // Wrapping happens at the configured width.
    Write(std::string(45, 'w'));
    // The x already fills column 0, so 39 of the 45 characters fit on the 40-column line and 6
    // wrap.
    EXPECT_EQ(Line(0), "x" + std::string(39, 'w'));
    EXPECT_EQ(Line(1), std::string(6, 'w'));
}

// ---- Scrolling ----

TEST_F(ConsoleTest, ScrollCodesGiveTheNewPosition) {
    // GetNewPos only does the arithmetic and does not clamp: a line up from 0 gives -1, so its
    // caller has to hold the result within the range. The thumb value counts only for the two
    // thumb actions.
    struct Case {
        int pos, page, max, action, thumb, want;
    };
    const Case cases[] = {
        {10, 4, 50, SB_LINEUP, 0, 9},       {10, 4, 50, SB_LINEDOWN, 0, 11},  {10, 4, 50, SB_PAGEUP, 0, 6},
        {10, 4, 50, SB_PAGEDOWN, 0, 14},    {10, 4, 50, SB_THUMBPOSITION, 33, 33}, {10, 4, 50, SB_THUMBTRACK, 7, 7},
        {10, 4, 50, SB_TOP, 0, 0},          {10, 4, 50, SB_BOTTOM, 0, 50},    {10, 4, 50, SB_ENDSCROLL, 0, 10},
        {0, 4, 50, SB_LINEUP, 0, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetNewPos(c.pos, c.page, c.max, c.action, c.thumb), c.want) << "action " << c.action;
}

TEST_F(ConsoleTest, ScrollKeysAndBarsMoveTheView) {
    for (int i = 0; i < 100; ++i) Write("text\n");
    ASSERT_EQ(LastLine, 100);
    const int page = ClientSize.y;
    const int bottom = Range.y;
    ASSERT_EQ(bottom, 100 - page + 1);
    ASSERT_EQ(_Origin.y, bottom);
    // The steps build on each other: each starts from the view the previous one left, so they
    // cannot be reordered or dropped singly.
    struct Step {
        const char* name;
        int vkey;
        bool ctrl;
        int wantY;
    };
    const Step steps[] = {
        {"Up", VK_UP, false, bottom - 1},
        {"Page Up", VK_PRIOR, false, bottom - 1 - page},
        {"Down", VK_DOWN, false, bottom - page},
        {"Ctrl+Home", VK_HOME, true, 0},
        {"Up at the top stays", VK_UP, false, 0},
        {"Page Down", VK_NEXT, false, page},
        {"Ctrl+End", VK_END, true, bottom},
        {"Down at the bottom stays", VK_DOWN, false, bottom},
        {"Home without Ctrl is horizontal", VK_HOME, false, bottom},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // The Ctrl state is set for each step, also to false, so a press from one step does not
        // carry over to the next.
        QvInjectKey(VK_CONTROL, s.ctrl);
        Drain();
        Key(s.vkey);
        EXPECT_EQ(_Origin.y, s.wantY);
        EXPECT_EQ(GetScrollPos(CrtWindow, SB_VERT), s.wantY);
    }
    QvInjectKey(VK_CONTROL, false);
    int lo = -1, hi = -1;
    GetScrollRange(CrtWindow, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, bottom);
    // The bar's own messages: a thumb position is clamped to the range.
    SendMessageA(CrtWindow, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 30), 0);
    EXPECT_EQ(_Origin.y, 30);
    SendMessageA(CrtWindow, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 5000), 0);
    EXPECT_EQ(_Origin.y, bottom);
    // Writing brings the cursor back into view.
    SendMessageA(CrtWindow, WM_VSCROLL, SB_TOP, 0);
    Write("more");
    EXPECT_EQ(_Origin.y, bottom);
    // All columns fit: no horizontal bar.
    EXPECT_EQ(Range.x, 0);
    EXPECT_FALSE(GetWindowLongA(CrtWindow, GWL_STYLE) & WS_HSCROLL);
}

TEST_F(ConsoleTest, CursorPositioningIsClampedAndRelativeToTheView) {
    Write("x");
    gotoxy(5, 3);
    EXPECT_EQ(_Cursor.x, 4);
    EXPECT_EQ(_Cursor.y, 2);
    EXPECT_EQ(wherex(), 5);
    EXPECT_EQ(wherey(), 3);
    // CursorTo counts from 0 and is held inside the buffer: 500 becomes 79 and -4 becomes 0.
    CursorTo(500, -4);
    EXPECT_EQ(_Cursor.x, 79);
    EXPECT_EQ(_Cursor.y, 0);
    // The carriage return is needed because the cursor was left in column 79. The six letters
    // overwrite the x, and clearing from column 2 then leaves "ab".
    Write("\rabcdef");
    _Cursor.x = 2;
    clreol();
    EXPECT_EQ(Line(0), "ab");
    Write("\nsecond");
    clrscr();
    EXPECT_EQ(Line(0), "");
    EXPECT_EQ(Line(1), "");
    EXPECT_EQ(_Cursor.x, 0);
    EXPECT_EQ(LastLine, 0);
}

// ---- Marking and copying ----

TEST_F(ConsoleTest, KeyboardMarkingMovesAndGrowsTheBlock) {
    for (int i = 0; i < 6; ++i) Write("0123456789\n");
    struct Step {
        const char* name;
        int vkey;
        bool shift;
        POINT start, end;
    };
    // Marking starts at the origin (0, 0).
    const Step steps[] = {
        {"Right moves the empty block", VK_RIGHT, false, {1, 0}, {1, 0}},
        {"Down moves it", VK_DOWN, false, {1, 1}, {1, 1}},
        {"Right again", VK_RIGHT, false, {2, 1}, {2, 1}},
        {"Left", VK_LEFT, false, {1, 1}, {1, 1}},
        {"Down", VK_DOWN, false, {1, 2}, {1, 2}},
        {"Down", VK_DOWN, false, {1, 3}, {1, 3}},
        {"Right", VK_RIGHT, false, {2, 3}, {2, 3}},
        {"Right", VK_RIGHT, false, {3, 3}, {3, 3}},
        {"Right", VK_RIGHT, false, {4, 3}, {4, 3}},
        {"Right to (5, 3)", VK_RIGHT, false, {5, 3}, {5, 3}},
        {"Shift+Right grows by the move and (1, 1)", VK_RIGHT, true, {5, 3}, {7, 4}},
        {"Shift+Right widens", VK_RIGHT, true, {5, 3}, {8, 4}},
        {"Shift+Down grows a line", VK_DOWN, true, {5, 3}, {8, 5}},
        {"Shift+Left back", VK_LEFT, true, {5, 3}, {7, 5}},
        {"Shift+Left back", VK_LEFT, true, {5, 3}, {6, 5}},
        {"Shift+Left onto the start jumps past it", VK_LEFT, true, {5, 3}, {4, 5}},
        {"Right without Shift collapses", VK_RIGHT, false, {5, 5}, {5, 5}},
        {"Shift+Up on an empty block grows (1, 0)", VK_UP, true, {5, 5}, {6, 4}},
        {"Shift+Home goes to column 0", VK_HOME, true, {5, 5}, {0, 4}},
        {"Left at column 0 stays inside and keeps the block", VK_LEFT, false, {5, 5}, {0, 4}},
        {"Page Down is clamped below the last line", VK_NEXT, false, {0, 7}, {0, 7}},
    };
    SendMessageA(CrtWindow, WM_COMMAND, kConCmdMark, 0);
    ASSERT_TRUE(MarkMode);
    // Keys move the block only while the mouse is not marking, so this has to hold before the
    // steps run.
    ASSERT_FALSE(MouseMarkMode);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        SetShift(s.shift);
        Key(s.vkey);
        EXPECT_EQ(BlockStart.x, s.start.x);
        EXPECT_EQ(BlockStart.y, s.start.y);
        EXPECT_EQ(BlockEnd.x, s.end.x);
        EXPECT_EQ(BlockEnd.y, s.end.y);
    }
    SetShift(false);
    // While marking, scrolling keys do not move the view and typed keys are refused.
    int beeps = QvMessageBeepCount();
    SendMessageA(CrtWindow, WM_CHAR, 'q', 0);
    EXPECT_EQ(QvMessageBeepCount(), beeps + 1);
    // A refused key is not stored either, so it cannot turn up in a later read.
    EXPECT_EQ(KeyCount, 0);
    // Escape ends marking without a copy.
    SendMessageA(CrtWindow, WM_CHAR, 27, 0);
    EXPECT_FALSE(MarkMode);
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
}

TEST_F(ConsoleTest, CopiedBlocksLoseTrailingBlanksAndEndInCrLf) {
    Write("alpha   \n");
    Write("be      \n");
    Write("  gamma delta\n");
    Write("\n");
    Write("last");
    struct Case {
        const char* name;
        POINT start, end;
        const char* want;  // null: nothing copied
    };
    const Case cases[] = {
        {"whole first line", {0, 0}, {80, 1}, "alpha\r\n"},
        {"two lines with trailing blanks", {0, 0}, {8, 2}, "alpha\r\nbe\r\n"},
        {"corners in any order", {8, 2}, {0, 0}, "alpha\r\nbe\r\n"},
        {"an inner rectangle", {2, 1}, {7, 3}, "\r\ngamma\r\n"},
        {"an empty line stays a line", {0, 3}, {5, 5}, "\r\nlast\r\n"},
        {"one column wide, zero lines high", {4, 2}, {5, 2}, nullptr},
        {"zero columns wide", {4, 0}, {4, 3}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QvResetClipboard();
        SendMessageA(CrtWindow, WM_COMMAND, kConCmdMark, 0);
        // The corners are set after the mark command because starting to mark puts the block back
        // at the origin.
        BlockStart = c.start;
        BlockEnd = c.end;
        SendMessageA(CrtWindow, WM_CHAR, '\r', 0);  // Enter ends marking with a copy
        EXPECT_FALSE(MarkMode);
        if (c.want)
            EXPECT_EQ(ClipText(), c.want);
        else
            EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
    }
    // Select all covers every column of every line before the last written line.
    QvResetClipboard();
    SendMessageA(CrtWindow, WM_COMMAND, kConCmdSelectAll, 0);
    EXPECT_TRUE(MarkMode);
    EXPECT_EQ(BlockEnd.x, 80);
    EXPECT_EQ(BlockEnd.y, 4);
    SendMessageA(CrtWindow, WM_COMMAND, kConCmdCopy, 0);
    EXPECT_EQ(ClipText(), "alpha\r\nbe\r\n  gamma delta\r\n\r\n");
    // Ctrl+Insert copies too.
    QvResetClipboard();
    SendMessageA(CrtWindow, WM_COMMAND, kConCmdMark, 0);
    BlockStart = POINT{0, 2};
    BlockEnd = POINT{7, 3};
    // The Insert key message carries no Ctrl state of its own, so Ctrl has to be down and
    // processed before it is sent.
    QvInjectKey(VK_CONTROL, true);
    Drain();
    Key(VK_INSERT);
    QvInjectKey(VK_CONTROL, false);
    EXPECT_FALSE(MarkMode);
    EXPECT_EQ(ClipText(), "  gamma\r\n");
    // The clipboard holds exactly one block; nothing else is left allocated.
    QvResetClipboard();
    // Resetting the clipboard releases the block it owns, so any block still counted would be one
    // that a copy left behind.
    EXPECT_EQ(QvGlobalBlockCount(), 0);
}

TEST_F(ConsoleTest, CopyFailsQuietlyWhenTheClipboardIsBusy) {
    // The line feed matters: Select all stops before the last written line, so without it the
    // block would be empty and the copy would have nothing to put on the clipboard.
    Write("busy\n");
    ASSERT_TRUE(OpenClipboard(nullptr));  // someone else holds it
    // Counted before the copy, so a block allocated for it and not released would show as a
    // difference.
    int blocks = QvGlobalBlockCount();
    SendMessageA(CrtWindow, WM_COMMAND, kConCmdSelectAll, 0);
    SendMessageA(CrtWindow, WM_COMMAND, kConCmdCopy, 0);
    EXPECT_EQ(QvGlobalBlockCount(), blocks);  // the block was freed
    // The text can be asked for here because this test is the one holding the clipboard open.
    EXPECT_EQ(GetClipboardData(CF_TEXT), nullptr);
    CloseClipboard();
}

TEST_F(ConsoleTest, MouseMarkingDragsTheBlockAndRightClickCopies) {
    for (int i = 0; i < 5; ++i) Write("abcdefghij\n");
    const int cw = CharSize.x, ch = CharSize.y;
    // Gives the centre of a cell in client pixels, so that rounding cannot move the point into a
    // neighbouring cell.
    auto at = [&](int col, int line) { return MAKELPARAM(col * cw + cw / 2, line * ch + ch / 2); };
    // Without marking the mouse does nothing to the block.
    SendMessageA(CrtWindow, WM_LBUTTONDOWN, MK_LBUTTON, at(2, 1));
    EXPECT_FALSE(MouseMarkMode);

    SendMessageA(CrtWindow, WM_COMMAND, kConCmdMark, 0);
    SendMessageA(CrtWindow, WM_LBUTTONDOWN, MK_LBUTTON, at(2, 1));
    EXPECT_TRUE(MouseMarkMode);
    EXPECT_TRUE(MouseCapture);
    EXPECT_EQ(GetCapture(), CrtWindow);
    EXPECT_EQ(BlockStart.x, 2);
    EXPECT_EQ(BlockStart.y, 1);
    // Right of and below the start the cell under the pointer is included.
    SendMessageA(CrtWindow, WM_MOUSEMOVE, MK_LBUTTON, at(4, 2));
    EXPECT_EQ(BlockEnd.x, 5);
    EXPECT_EQ(BlockEnd.y, 3);
    // A press below the last line is held on it.
    SendMessageA(CrtWindow, WM_LBUTTONUP, 0, at(4, 2));
    EXPECT_FALSE(MouseCapture);
    EXPECT_EQ(GetCapture(), nullptr);
    // Keyboard marking keys are not used while the mouse marks.
    Key(VK_RIGHT);
    EXPECT_EQ(BlockEnd.x, 5);
    // The click position does not matter: it is at (0, 0), yet the dragged block is what gets
    // copied.
    SendMessageA(CrtWindow, WM_RBUTTONDOWN, MK_RBUTTON, at(0, 0));
    EXPECT_FALSE(MarkMode);
    EXPECT_EQ(ClipText(), "cde\r\ncde\r\n");
    // A press far below the text starts on the last written line.
    SendMessageA(CrtWindow, WM_COMMAND, kConCmdMark, 0);
    SendMessageA(CrtWindow, WM_LBUTTONDOWN, MK_LBUTTON, at(3, 20));
    EXPECT_EQ(BlockStart.y, LastLine);
    SendMessageA(CrtWindow, WM_LBUTTONUP, 0, at(3, 20));
}

// ---- Input and the pump ----

TEST_F(ConsoleTest, TypedCharactersWaitInABoundedBuffer) {
    Write("?");
    // Posted characters reach the key buffer only when the console pumps, which KeyPressed does.
    // There are more of them than the buffer takes; the surplus is dropped and the oldest are
    // kept, so reading starts with A.
    for (int i = 0; i < 70; ++i) PostMessageA(CrtWindow, WM_CHAR, static_cast<WPARAM>('A' + i % 26), 0);
    EXPECT_TRUE(KeyPressed());
    EXPECT_EQ(KeyCount, kConsoleKeyBufferSize);
    EXPECT_EQ(ReadKey(), 'A');
    EXPECT_EQ(ReadKey(), 'B');
    EXPECT_EQ(KeyCount, kConsoleKeyBufferSize - 2);
}

TEST_F(ConsoleTest, ReadBufEditsAndEchoesALine) {
    // The size limits what is stored, line end included. With size 4, "a" leaves three places and
    // gets its CR LF, while "ab" leaves two and comes back without one.
    struct Case {
        const char* name;
        const char* typed;
        uint16_t size;
        std::string want;
        std::string echo;
    };
    const Case cases[] = {
        {"a line with its end", "hello\r", 20, "hello\r\n", "hello"},
        {"backspace removes the last character", "ab\bc\r", 20, "ac\r\n", "ac"},
        {"backspace on nothing", "\b\bx\r", 20, "x\r\n", "x"},
        {"control characters are ignored", "a\x01\x1f" "b\r", 20, "ab\r\n", "ab"},
        {"characters beyond the size are dropped", "abcdef\r", 4, "abcd", "abcd"},
        {"the end needs three places", "ab\r", 4, "ab", "ab"},
        {"the end fits with three places left", "a\r", 4, "a\r\n", "a"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QvResetWindowing();
        Write("> ");
        // The whole line is queued before the read, so ReadBuf finds its Enter without waiting for
        // real input. The cast stops a byte above 0x7F from being sign-extended.
        for (const char* p = c.typed; *p; ++p) PostMessageA(CrtWindow, WM_CHAR, static_cast<unsigned char>(*p), 0);
        char buffer[32];
        std::memset(buffer, 0, sizeof buffer);
        int n = ReadBuf(buffer, c.size);
        // The returned count sets the length, so the check does not depend on a terminator after
        // the text.
        EXPECT_EQ(std::string(buffer, static_cast<size_t>(n)), c.want);
        // Only what is stored is echoed after the prompt: dropped and control characters leave no
        // trace, and a backspace blanks its cell.
        EXPECT_EQ(Line(0), "> " + c.echo);
    }
}

TEST_F(ConsoleTest, AQuitMetByThePumpIsHandedBackToTheMainLoop) {
    Write("x");
    PostQuitMessage(7);
    // The pump must stop at the quit, report no key and leave the quit in the queue for
    // QuitPending to take.
    EXPECT_FALSE(KeyPressed());
    WPARAM code = 0;
    ASSERT_TRUE(QuitPending(&code));
    EXPECT_EQ(code, 7u);
    // A reader waiting for a key gives up instead of spinning or ending the program.
    PostQuitMessage(3);
    EXPECT_EQ(ReadKey(), 0);
    ASSERT_TRUE(QuitPending(&code));
    EXPECT_EQ(code, 3u);
    EXPECT_TRUE(Created);
}

TEST_F(ConsoleTest, ClosingTheWindowClosesOnlyTheConsole) {
    Write("first");
    HWND first = CrtWindow;
    // The application refuses command 1 (its hook answers 0): the window goes.
    SendMessageA(first, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_FALSE(Created);
    EXPECT_EQ(CrtWindow, nullptr);
    // Drain posts a quit again if it meets one, so the next check would still see a quit caused by
    // the close.
    Drain();
    EXPECT_FALSE(QuitPending(nullptr));
    // A later write opens a new console with an empty buffer.
    Write("second");
    ASSERT_TRUE(Created);
    EXPECT_NE(CrtWindow, nullptr);
    EXPECT_EQ(Line(0), "second");
}

// A window procedure that only counts the closes it is asked for.
int gOtherCloses = 0;
// Answers WM_CLOSE without the default handling, which would destroy the window; it therefore
// lives on and further closes could be counted.
LRESULT OtherProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_CLOSE) {
        ++gOtherCloses;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Creates a visible top-level window besides the console, to own a timer or to be the active
// window.
HWND MakeOtherWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = OtherProc;
    wc.lpszClassName = "ConsoleOther";
    RegisterClassA(&wc);
    return CreateWindowExA(0, "ConsoleOther", "other", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 300, 200, 100,
                           nullptr, nullptr, nullptr, nullptr);
}

TEST_F(ConsoleTest, FriendlyPumpBlocksAndCountsIdleTime) {
    Write("x");
    HWND other = MakeOtherWindow();
    // Gives the blocking pump something to wake up for: the wait ends when this 500 ms timer falls
    // due on the fake clock.
    SetTimer(other, 5, 500, nullptr);
    Drain();
    TQConIdleTime(1);
    TQConFriendly(1);
    DWORD before = GetTickCount();
    EXPECT_FALSE(KeyPressed());
    TQConFriendly(0);
    // The time that passed during the call must be the time counted as idle. An argument of 0 only
    // reads the counter; 1 reads and then clears it, hence the zero two lines on.
    EXPECT_EQ(GetTickCount() - before, TQConIdleTime(0));
    EXPECT_GE(TQConIdleTime(1), 400u);
    EXPECT_EQ(TQConIdleTime(0), 0u);
    // Without the friendly flag the pump only looks.
    before = GetTickCount();
    KeyPressed();
    // The fake clock moves only when something waits or advances it, so an unchanged tick count
    // shows that the pump did not block.
    EXPECT_EQ(GetTickCount(), before);
    EXPECT_EQ(TQConIdleTime(0), 0u);
}

TEST_F(ConsoleTest, TheWatchdogRunsOnlyWithItsTimer) {
    HWND other = MakeOtherWindow();
    gOtherCloses = 0;
    TQOpenConsole();  // the start-up's way: no timer, no watchdog
    ASSERT_TRUE(Created);
    // Opening the console may have changed the active window, and the active one is what the
    // watchdog closes.
    SetActiveWindow(other);
    EXPECT_EQ(TimerID, 0u);
    QvClockAdvance(70000);
    Drain();
    EXPECT_EQ(gOtherCloses, 0);
    // Set on purpose, after a minute without a sign of life it closes the active window.
    TQConTimer(100);
    // Starts the minute from now; otherwise the 70 seconds advanced above could count towards it.
    TimerStart = GetTickCount();
    SetActiveWindow(other);
    QvClockAdvance(30000);
    Drain();
    EXPECT_EQ(gOtherCloses, 0);
    QvClockAdvance(31000);
    // Brings the total to 61 seconds and sends the timer message directly, so the check runs now
    // and not when the queue delivers a tick.
    SendMessageA(CrtWindow, WM_TIMER, kConsoleTimerId, 0);
    Drain();
    EXPECT_EQ(gOtherCloses, 1);
    TQConTimer(-1);
}

TEST_F(ConsoleTest, LongFormattedTextIsWrittenWhole) {
    std::string longText(650, 'x');
    longText += "END";
    int n = EasyWinPrintf("%s", longText.c_str());
    EXPECT_EQ(n, 653);
    EXPECT_EQ(LastLine, 8);
    EXPECT_EQ(Line(8), "xxxxxxxxxxEND");
    // The start-up's console writer sends debug text here.
    TQSetConsoleWriter(nullptr);
    QvResetWindowing();
    // Kept and put back at the end, so the debug level of this step does not stay on for other
    // tests.
    int level = gDebugLevel;
    TQOpenConsole();
    TQprintf("debug %d\n", 42);
    EXPECT_EQ(Line(0), "debug 42");
    gDebugLevel = level;
}

// ---- What the window shows ----

bool ReadRgbaPng(const std::string& path, int& w, int& h, std::vector<uint32_t>& px) {
    // Uses libpng's simplified reader, which needs a zeroed structure with the version set before
    // the first call.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
    // Set after the header is read and before the pixels are, so libpng converts any PNG to four
    // bytes per pixel, which is one uint32_t each.
    image.format = PNG_FORMAT_RGBA;
    w = static_cast<int>(image.width);
    h = static_cast<int>(image.height);
    px.assign(static_cast<size_t>(w) * h, 0);
    // A row stride of 0 means rows packed without gaps, matching the size given to the vector.
    bool ok = png_image_finish_read(&image, nullptr, px.data(), 0, nullptr) != 0;
    png_image_free(&image);
    return ok;
}

TEST_F(ConsoleTest, TheWindowShowsItsText) {
    Write("Hello, console!\n");
    Write("Second line\twith a tab\n");
    // The picture compared below includes the window frame, so the title has to be a fixed text.
    SetWindowTextA(CrtWindow, "Console test");
    UpdateWindow(CrtWindow);
    Drain();
    ASSERT_TRUE(IsWindowVisible(CrtWindow));
    QvSurface* s = QvWindowSurface(CrtWindow);
    ASSERT_NE(s, nullptr);

    // The text cells are drawn: the first line's area holds text-coloured pixels,
    // an unwritten line holds none.
    POINT org{0, 0};
    // The surface covers the whole window, so the client area's offset inside it is its screen
    // origin less the window's corner.
    ClientToScreen(CrtWindow, &org);
    RECT wr;
    GetWindowRect(CrtWindow, &wr);
    const int ox = org.x - wr.left, oy = org.y - wr.top;
    const uint32_t* pixels = QvSurfacePixels(s);
    // The stride is in bytes and the pixels are 32 bits wide, so it is divided by 4 to index them.
    const int stride = QvSurfaceStride(s) / 4;
    auto darkIn = [&](int line, int cols) {
        int dark = 0;
        for (int y = oy + line * CharSize.y; y < oy + (line + 1) * CharSize.y; ++y)
            for (int x = ox; x < ox + cols * CharSize.x; ++x) {
                uint32_t p = pixels[y * stride + x];
                if (((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80) ++dark;
            }
        return dark;
    };
    EXPECT_GT(darkIn(0, 15), 20);
    EXPECT_GT(darkIn(1, 20), 20);
    EXPECT_EQ(darkIn(5, 40), 0);

    const std::string ref = qvtest::SourceDir() + "/tests/reference/console_window.png";
    const std::string out = qvtest::Home() + "/console_window.png";
    // The picture is written and read back, so both sides of the comparison come through the same
    // PNG reader.
    ASSERT_TRUE(QvSurfaceWritePng(s, nullptr, out.c_str()));
    const char* update = std::getenv("QV_UPDATE_REFERENCE");
    // Rewrites the reference from the current surface before comparing, so a run in this mode
    // accepts whatever the window shows.
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(QvSurfaceWritePng(s, nullptr, ref.c_str()));
    }
    int rw = 0, rh = 0, ow = 0, oh = 0;
    std::vector<uint32_t> want, got;
    ASSERT_TRUE(ReadRgbaPng(ref, rw, rh, want)) << "missing reference " << ref;
    ASSERT_TRUE(ReadRgbaPng(out, ow, oh, got));
    // Equal sizes must be established first, because the loop below uses the reference's length to
    // index both pictures.
    ASSERT_EQ(rw, ow);
    ASSERT_EQ(rh, oh);
    int differ = 0;
    // Each differing pixel adds one, and the test allows none, so a change of font or colours
    // needs a new reference.
    for (size_t i = 0; i < want.size(); ++i) differ += want[i] != got[i];
    EXPECT_EQ(differ, 0);
}

TEST_F(ConsoleTest, MarkedBlocksShowInverted) {
    Write("marked text here\n");
    UpdateWindow(CrtWindow);
    QvSurface* s = QvWindowSurface(CrtWindow);
    POINT org{0, 0};
    ClientToScreen(CrtWindow, &org);
    RECT wr;
    GetWindowRect(CrtWindow, &wr);
    const int stride = QvSurfaceStride(s) / 4;
    // A blank cell of line 3, column 2: background before, inverted once marked.
    int x = org.x - wr.left + 2 * CharSize.x + 1, y = org.y - wr.top + 3 * CharSize.y + 1;
    // The mask leaves out the top byte, so only the colour is compared.
    uint32_t before = QvSurfacePixels(s)[y * stride + x] & 0xFFFFFF;
    SendMessageA(CrtWindow, WM_COMMAND, kConCmdMark, 0);
    BlockStart = POINT{0, 0};
    BlockEnd = POINT{10, 5};
    // Writing to the block globals does not repaint anything, so the window is invalidated and
    // updated by hand.
    InvalidateRect(CrtWindow, nullptr, FALSE);
    UpdateWindow(CrtWindow);
    uint32_t after = QvSurfacePixels(s)[y * stride + x] & 0xFFFFFF;
    EXPECT_EQ(after, ~before & 0xFFFFFF);
    // The caret sits on the block end's last cell.
    SendMessageA(CrtWindow, WM_SETFOCUS, 0, 0);
    QvCaretState caret = QvGetCaretState();
    EXPECT_EQ(caret.owner, CrtWindow);
    EXPECT_EQ(caret.rect.left, 9 * CharSize.x);
    EXPECT_EQ(caret.rect.top, 4 * CharSize.y);
}

}  // namespace
