// The debug console's text: the ring of lines, writing at the cursor, the
// console's printf, and moving the cursor and clearing.
#include "foundation/console_internal.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/display_driver.h"
#include "platform/msgbox.h"

namespace qvcon {

namespace {

void NewLine(int& from, int& to) {
    DrawCells(_Cursor.y, from, to);
    // An empty span: DrawCells ignores it until a character widens it.
    from = BufW();
    to = 0;
    _Cursor.x = 0;
    ++_Cursor.y;
    LastLine = std::max(LastLine, static_cast<int>(_Cursor.y));
    bool mustScroll = _Cursor.y - _Origin.y >= ClientSize.y;
    bool contentMoved = false;
    if (_Cursor.y >= BufH()) {
        // The ring is full: the oldest line goes, and every logical line moves up.
        _Cursor.y = LastLine = BufH() - 1;
        FirstLine = (FirstLine + 1) % BufH();
        if (char* row = Row(LastLine)) std::memset(row, ' ', BufW());
        contentMoved = true;
    } else {
        ComputeRanges();
        if (mustScroll) ++_Origin.y;
        SetScrollBars();
    }
    if ((mustScroll || contentMoved) && CrtWindow) {
        // Moves the picture up one line and paints the strip uncovered at the bottom. When the
        // ring was full the origin stays, since the logical lines themselves moved.
        ScrollWindow(CrtWindow, 0, -CharSize.y, nullptr, nullptr);
        UpdateWindow(CrtWindow);
    }
}

}  // namespace

bool EnsureWindow() {
    if (!Created) __InitEasyWin();
    return Created && ScreenBuffer;
}

}  // namespace qvcon

using namespace qvcon;

// The result points into the ring: BufW() characters with no terminator, or null outside the
// buffer.
const char* TQConLine(int logicalLine) { return Row(logicalLine); }

void WriteBuf(const char* text, uint16_t count) {
    if (!text || !EnsureWindow()) return;
    int from = BufW(), to = 0;  // changed columns of the cursor's line
    auto touch = [&](int col) {
        from = std::min(from, col);
        to = std::max(to, col + 1);
    };
    auto put = [&](char c) {
        Row(_Cursor.y)[_Cursor.x] = c;
        touch(_Cursor.x);
        // Wrapping happens as soon as the last column is filled, so the cursor's column stays
        // inside the row for the next write.
        if (++_Cursor.x >= BufW()) NewLine(from, to);
    };
    for (uint16_t i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0xFF) c = ' ';
        switch (c) {
            case 7: MessageBeep(0); break;
            case 8:
                // Backspace erases within the line and stops at column 0.
                if (_Cursor.x > 0) {
                    --_Cursor.x;
                    Row(_Cursor.y)[_Cursor.x] = ' ';
                    touch(_Cursor.x);
                }
                break;
            case 9:
                // Writes at least one blank: from column 3 five of them, from column 8 eight.
                do {
                    int line = _Cursor.y;
                    put(' ');
                    if (_Cursor.y != line) break;  // the line filled: the tab ends there
                } while (_Cursor.x % 8 != 0);
                break;
            case 10: NewLine(from, to); break;
            case 13: _Cursor.x = 0; break;
            default: put(static_cast<char>(c)); break;
        }
    }
    DrawCells(_Cursor.y, from, to);
    if (_AutoTracking) TrackCursor();
    if (CaretShown) PlaceCaret();
}

void WriteChar(char c) { WriteBuf(&c, 1); }

int EasyWinVPrintf(const char* format, va_list args) {
    char buffer[kConsoleFormatBuffer];
    va_list copy;
    if (!QvDisplay().showsWindows) {
        // Nobody sees the window: the text goes to standard output too.
        va_copy(copy, args);
        std::vprintf(format, copy);
        va_end(copy);
    }
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n < 0) return 0;
    // vsnprintf returns the length without the terminator, so a result equal to the buffer size
    // was already cut.
    if (n < static_cast<int>(sizeof buffer)) {
        WriteBuf(buffer, static_cast<uint16_t>(n));
        return n;
    }
    // Longer than the buffer: formatted apart and written whole, in pieces.
    std::string whole(static_cast<size_t>(n) + 1, '\0');
    // Each formatting pass uses up its va_list, hence a fresh copy every time.
    va_copy(copy, args);
    std::vsnprintf(whole.data(), whole.size(), format, copy);
    va_end(copy);
    for (size_t at = 0; at < static_cast<size_t>(n);) {
        // WriteBuf counts in 16 bits: 70000 characters go as 65535 and 4465.
        size_t piece = std::min<size_t>(static_cast<size_t>(n) - at, 0xFFFF);
        WriteBuf(whole.data() + at, static_cast<uint16_t>(piece));
        at += piece;
    }
    return n;
}

int EasyWinPrintf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = EasyWinVPrintf(format, args);
    va_end(args);
    return n;
}

void gotoxy(int x, int y) { CursorTo(_Origin.x + x - 1, _Origin.y + y - 1); }
int wherex() { return _Cursor.x - _Origin.x + 1; }
int wherey() { return _Cursor.y - _Origin.y + 1; }

void CursorTo(int x, int y) {
    // Row and column are kept inside the buffer because WriteBuf stores at the cursor without a
    // check.
    _Cursor.x = Clamp(x, 0, BufW() - 1);
    _Cursor.y = Clamp(y, 0, BufH() - 1);
    if (CaretShown) PlaceCaret();
}

void clrscr() {
    if (ScreenBuffer) std::memset(ScreenBuffer, ' ', static_cast<size_t>(BufW()) * BufH());
    _Cursor = _Origin = Range = POINT{0, 0};
    FirstLine = LastLine = 0;
    SetScrollBars();
    RepaintAll();
}

void clreol() {
    char* row = Row(_Cursor.y);
    if (!row) return;
    std::memset(row + _Cursor.x, ' ', static_cast<size_t>(BufW() - _Cursor.x));
    DrawCells(_Cursor.y, _Cursor.x, BufW());
}
