// The debug console's view: cell and window sizes, scroll ranges and scrolling,
// the caret and painting.
#include "foundation/console_internal.h"

#include <algorithm>

#include "platform/caret.h"
#include "platform/scrollbar.h"

namespace qvcon {

// Maps the text's cells to pixels, decides which part of the buffer is visible and draws it.
// CharSize comes from the current font and underlies the window size, the caret and all drawing;
// _Origin is the cell at the top left and Range its largest value. New text is drawn at once by
// DrawCells, while invalidated areas go through Paint, which composes them off screen. Painting
// and PaintDC are set during Paint so that the helpers neither draw on their own nor fetch another
// context.
HDC PaintDC = nullptr;
// Says that a caret is wanted, not that one exists: without focus PlaceCaret makes none, and
// gaining focus asks again.
bool CaretShown = false;

// ---- Cell size, window size ----

void UpdateCharSizes(bool force) {
    // Measured sizes are kept until a caller forces a new measurement, as a font change does.
    if (!force && CharSize.x > 0 && CharSize.y > 0) return;
    HDC dc = PaintDC ? PaintDC : GetDC(CrtWindow);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, CurrentFont());
    TEXTMETRICA tm{};
    if (GetTextMetricsA(dc, &tm)) {
        // At least one pixel, because cell sizes are used as divisors.
        CharSize.x = std::max<LONG>(1, tm.tmAveCharWidth);
        CharSize.y = std::max<LONG>(1, tm.tmHeight + tm.tmExternalLeading);
        CharAscent = tm.tmAscent;
    }
    SelectObject(dc, old);
    if (!PaintDC) ReleaseDC(CrtWindow, dc);
}

void UpdateSizes(bool force) {
    UpdateCharSizes(force);
    // One column more than asked for, less a pixel: 80 columns of 8 pixels give 81 * 8 - 1 = 647,
    // which still divides into 80 whole cells.
    _WindowSize.x = (_ScreenSize.x + 1) * CharSize.x + GetSystemMetrics(SM_CXVSCROLL) +
                    2 * GetSystemMetrics(SM_CXFRAME) - 1;
    _WindowSize.y = _ScreenSize.y * CharSize.y + GetSystemMetrics(SM_CYMENU) + GetSystemMetrics(SM_CYCAPTION) +
                    2 * GetSystemMetrics(SM_CYFRAME);
}

void ComputeRanges() {
    Range.x = std::max(0, static_cast<int>(BufW() - ClientSize.x));
    Range.y = std::max(0, static_cast<int>(LastLine - ClientSize.y + 1));
}

void SetScrollBars() {
    if (!CrtWindow) return;
    if (Range.x == 0) {
        ShowScrollBar(CrtWindow, SB_HORZ, FALSE);
    } else {
        ShowScrollBar(CrtWindow, SB_HORZ, TRUE);
        SetScrollRange(CrtWindow, SB_HORZ, 0, std::max(1, static_cast<int>(Range.x)), FALSE);
        SetScrollPos(CrtWindow, SB_HORZ, _Origin.x, TRUE);
    }
    // The vertical bar stays in place even with nothing to scroll: Windows hides a bar whose range
    // is empty, so the range is at least 1.
    SetScrollRange(CrtWindow, SB_VERT, 0, std::max(1, static_cast<int>(Range.y)), FALSE);
    SetScrollPos(CrtWindow, SB_VERT, _Origin.y, TRUE);
}

// ---- Caret ----

void PlaceCaret() {
    if (!CrtWindow || !Focused) return;
    if (MarkMode) {
        // A block end beyond the start is exclusive, so the caret steps back to the last cell
        // inside: start 5 and end 7 put it on column 6.
        int x = BlockEnd.x - (BlockEnd.x > BlockStart.x ? 1 : 0);
        int y = BlockEnd.y - (BlockEnd.y > BlockStart.y ? 1 : 0);
        CreateCaret(CrtWindow, nullptr, CharSize.x, CharSize.y);
        SetCaretPos((x - _Origin.x) * CharSize.x, (y - _Origin.y) * CharSize.y);
    } else {
        // CreateCaret replaces an earlier caret, so changing shape needs no destruction first.
        // Outside marking the caret is a 2-pixel line at the text's baseline.
        CreateCaret(CrtWindow, nullptr, CharSize.x, 2);
        SetCaretPos((_Cursor.x - _Origin.x) * CharSize.x, (_Cursor.y - _Origin.y) * CharSize.y + CharAscent);
    }
    ShowCaret(CrtWindow);
}

void ShowConCaret() {
    CaretShown = true;
    PlaceCaret();
}

void HideConCaret() {
    // The caret is shared between windows, so it is destroyed only while this window owns it.
    if (CaretShown && QvGetCaretState().owner == CrtWindow && CrtWindow) DestroyCaret();
    CaretShown = false;
}

// ---- Drawing ----

void DrawCells(int line, int from, int to) {
    if (!CrtWindow || from >= to || Painting) return;
    // One line beyond the full ones is allowed, as it may be partly visible.
    if (line < _Origin.y || line >= _Origin.y + ClientSize.y + 1) return;
    const char* row = Row(line);
    if (!row) return;
    HDC dc = GetDC(CrtWindow);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, CurrentFont());
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    // Opaque text covers the old characters without a separate erase.
    SetBkMode(dc, OPAQUE);
    TextOutA(dc, (from - _Origin.x) * CharSize.x, (line - _Origin.y) * CharSize.y, row + from, to - from);
    SelectObject(dc, old);
    ReleaseDC(CrtWindow, dc);
}

void RepaintAll() {
    // No background erase is asked for, because Paint fills the background itself.
    if (CrtWindow) InvalidateRect(CrtWindow, nullptr, FALSE);
}

RECT BlockPixels(POINT a, POINT b) {
    int x0 = std::min(a.x, b.x), x1 = std::max(a.x, b.x);
    int y0 = std::min(a.y, b.y), y1 = std::max(a.y, b.y);
    return RECT{(x0 - _Origin.x) * CharSize.x, (y0 - _Origin.y) * CharSize.y, (x1 - _Origin.x) * CharSize.x,
                (y1 - _Origin.y) * CharSize.y};
}

void RepaintBlock(POINT a, POINT b) {
    if (!CrtWindow) return;
    RECT r = BlockPixels(a, b);
    InvalidateRect(CrtWindow, &r, FALSE);
}

void Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(CrtWindow, &ps);
    if (!dc) return;
    Painting = 1;
    PaintDC = dc;
    UpdateCharSizes(false);
    RECT client;
    GetClientRect(CrtWindow, &client);
    HDC mem = CreateCompatibleDC(dc);
    // A client area of zero size still gets a bitmap of one pixel.
    HBITMAP bmp = CreateCompatibleBitmap(dc, std::max<LONG>(1, client.right), std::max<LONG>(1, client.bottom));
    if (mem && bmp && ScreenBuffer) {
        HGDIOBJ oldBmp = SelectObject(mem, bmp);
        HBRUSH bg = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(mem, &client, bg);
        DeleteObject(bg);
        HGDIOBJ oldFont = SelectObject(mem, CurrentFont());
        SetTextColor(mem, GetSysColor(COLOR_WINDOWTEXT));
        SetBkMode(mem, TRANSPARENT);
        const RECT& u = ps.rcPaint;
        int firstCol = _Origin.x + u.left / CharSize.x;
        // The first cell is rounded down and the end up, so cells cut by the update area are drawn
        // whole: a right edge at pixel 100 with 8-pixel cells ends before column 13.
        int lastCol = std::min(BufW(), static_cast<int>(_Origin.x + (u.right + CharSize.x - 1) / CharSize.x));
        int firstLine = _Origin.y + u.top / CharSize.y;
        int lastLine = std::min(BufH(), static_cast<int>(_Origin.y + (u.bottom + CharSize.y - 1) / CharSize.y));
        for (int line = firstLine; line < lastLine; ++line) {
            const char* row = Row(line);
            if (!row || firstCol >= lastCol) continue;
            TextOutA(mem, (firstCol - _Origin.x) * CharSize.x, (line - _Origin.y) * CharSize.y, row + firstCol,
                     lastCol - firstCol);
        }
        if (MarkMode && !BlockEmpty()) {
            RECT b = BlockPixels(BlockStart, BlockEnd);
            // Only the part of the block inside the update area is inverted.
            RECT inter{std::max(b.left, u.left), std::max(b.top, u.top), std::min(b.right, u.right),
                       std::min(b.bottom, u.bottom)};
            if (inter.left < inter.right && inter.top < inter.bottom) InvertRect(mem, &inter);
        }
        BitBlt(dc, u.left, u.top, u.right - u.left, u.bottom - u.top, mem, u.left, u.top, SRCCOPY);
        // The old objects go back first, since a bitmap still selected into a context cannot be
        // deleted.
        SelectObject(mem, oldFont);
        SelectObject(mem, oldBmp);
    } else if (ScreenBuffer == nullptr) {
        HBRUSH bg = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(dc, &ps.rcPaint, bg);
        DeleteObject(bg);
    }
    if (bmp) DeleteObject(bmp);
    if (mem) DeleteDC(mem);
    // Cleared before EndPaint, after which this context is no longer valid.
    PaintDC = nullptr;
    Painting = 0;
    EndPaint(CrtWindow, &ps);
}

}  // namespace qvcon

using namespace qvcon;

// The result is not limited here; ScrollTo clamps it for the view and ClampCorner for a marked
// block.
int GetNewPos(int pos, int page, int maxPos, int action, int thumb) {
    switch (action) {
        case SB_LINEUP: return pos - 1;
        case SB_LINEDOWN: return pos + 1;
        case SB_PAGEUP: return pos - page;
        case SB_PAGEDOWN: return pos + page;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: return thumb;
        case SB_TOP: return 0;
        case SB_BOTTOM: return maxPos;
        default: return pos;
    }
}

void ScrollTo(int x, int y) {
    if (!Created) return;
    x = Clamp(x, 0, Range.x);
    y = Clamp(y, 0, Range.y);
    if (x == _Origin.x && y == _Origin.y) return;
    if (x != _Origin.x) SetScrollPos(CrtWindow, SB_HORZ, x, TRUE);
    if (y != _Origin.y) SetScrollPos(CrtWindow, SB_VERT, y, TRUE);
    ScrollWindow(CrtWindow, (_Origin.x - x) * CharSize.x, (_Origin.y - y) * CharSize.y, nullptr, nullptr);
    // The origin has to change before UpdateWindow, since Paint draws the uncovered strip from it.
    _Origin = POINT{x, y};
    if (CaretShown) PlaceCaret();
    UpdateWindow(CrtWindow);
}

void TrackCursor() {
    // Scrolls just far enough on each axis. With 80 visible columns, origin 0 and cursor 85,
    // max(85 - 80 + 1, min(0, 85)) gives 6; a cursor at column 2 then brings the origin back to 2,
    // and one already visible changes nothing.
    ScrollTo(std::max(static_cast<int>(_Cursor.x - ClientSize.x + 1), static_cast<int>(std::min(_Origin.x, _Cursor.x))),
             std::max(static_cast<int>(_Cursor.y - ClientSize.y + 1), static_cast<int>(std::min(_Origin.y, _Cursor.y))));
}

void WindowScroll(int bar, int action, int thumb) {
    int x = _Origin.x, y = _Origin.y;
    if (bar == 0)
        x = GetNewPos(x, ClientSize.x / 2, Range.x, action, thumb);
    else
        y = GetNewPos(y, ClientSize.y, Range.y, action, thumb);
    ScrollTo(x, y);
}
