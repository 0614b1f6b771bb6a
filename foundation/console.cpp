// The debug console window: its text ring, writing, scrolling, painting, marking
// and copying, keyboard input and its own message pump.
#include "foundation/console.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <unistd.h>

#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "foundation/errors.h"
#include "foundation/startup.h"
#include "foundation/sysservices.h"
#include "platform/caret.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/display_sdl.h"
#include "platform/eventloop.h"
#include "platform/globalmem.h"
#include "platform/msgbox.h"
#include "platform/resources.h"
#include "platform/scrollbar.h"

// Keeps a terminal-like text grid in one window and feeds typed keys back to callers. WriteBuf
// stores characters in a ring of fixed-width rows and redraws the changed cells, while Paint
// rebuilds exposed areas from the same ring. Cursor, origin, marked block and scroll ranges are
// shared globals in logical cells, so text must be mapped through Row and pixels through CharSize
// and _Origin. WM_CREATE sets up the buffer and Created, and DestroyStep undoes both, after which
// a write opens a new window. KeyPressed pumps messages, and ReadKey and ReadBuf wait by calling
// it repeatedly.
int __cmdShow = SW_SHOW;
int bWindowIsVisible = 1;
POINT _WindowOrg = {10, 10};
POINT _WindowSize = {0, 0};
// Also the value stored under the INI key State: 0 is minimized, 1 restored, 2 maximized.
// TQConInit replaces a stored number outside 0 to 2 with 1.
int _WindowState = 1;
POINT _ScreenSize = {80, 25};
POINT _BufferSize = {80, 400};
int _EasyWinActive = 1;
const char* _InactiveTitle = "(Inactive %s)";
int _AutoTracking = 1;
char _WindowTitle[80] = "TQConsole";

// Rows lie end to end without terminators, so text taken from here needs an explicit length.
// Allocated in CreateStep and freed in DestroyStep; null means there is no console to write to.
char* ScreenBuffer = nullptr;
int FirstLine = 0;
// Highest logical line the output has reached. It bounds vertical scrolling and marking, and stays
// at the buffer height minus one once the ring is full.
int LastLine = 0;
// Logical buffer cell, not a position in the window. Column and line must stay inside the buffer,
// because WriteBuf indexes the row with them unchecked.
POINT _Cursor = {0, 0};
POINT _Origin = {0, 0};
POINT ClientSize = {0, 0};
// Largest allowed _Origin on each axis, in cells. Zero means that everything fits on that axis.
POINT Range = {0, 0};
POINT CharSize = {0, 0};
int CharAscent = 0;
char KeyBuffer[64];
int KeyCount = 0;
int MarkMode = 0, MouseMarkMode = 0, MouseCapture = 0;
POINT BlockStart = {0, 0}, BlockEnd = {0, 0};
int Created = 0, Focused = 0, Reading = 0, Painting = 0;
HWND CrtWindow = nullptr;
UINT_PTR TimerID = 0;
// Tick count from which Watchdog measures how long the program has been busy. Zero switches the
// measurement off, which KeyPressed does while it pumps messages.
DWORD TimerStart = 0;
DWORD idleTime = 0;
int bFriendly = 0;

namespace {

const char kClassName[] = "TQConsole";

HFONT StdFont = nullptr;
HFONT CustomFont = nullptr;
LOGFONTA lf;
bool Registered = false;
HDC PaintDC = nullptr;            // the paint context while painting
bool CaretShown = false;          // the console wants its caret visible
bool QuitSeen = false;            // the pump met (and handed back) a quit message
TQConFontChooser FontChooser = nullptr;

// The buffer width and length actually allocated (the INI may change the sizes
// between windows; the ring is always addressed with the values it was made with).
int BufW() { return _BufferSize.x; }
int BufH() { return _BufferSize.y; }

char* Row(int line) {
    if (!ScreenBuffer || line < 0 || line >= BufH()) return nullptr;
    return ScreenBuffer + static_cast<size_t>((FirstLine + line) % BufH()) * BufW();
}

int Clamp(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }

HFONT CurrentFont() { return CustomFont ? CustomFont : StdFont; }

// ---- Cell size, window size ----

void UpdateCharSizes(bool force) {
    if (!force && CharSize.x > 0 && CharSize.y > 0) return;
    HDC dc = PaintDC ? PaintDC : GetDC(CrtWindow);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, CurrentFont());
    TEXTMETRICA tm{};
    if (GetTextMetricsA(dc, &tm)) {
        CharSize.x = std::max<LONG>(1, tm.tmAveCharWidth);
        CharSize.y = std::max<LONG>(1, tm.tmHeight + tm.tmExternalLeading);
        CharAscent = tm.tmAscent;
    }
    SelectObject(dc, old);
    if (!PaintDC) ReleaseDC(CrtWindow, dc);
}

void UpdateSizes(bool force) {
    UpdateCharSizes(force);
    // The extra column less one pixel absorbs rounding. With 80 columns of 8 pixels, 81 * 8 - 1 =
    // 647 pixels remain for the client area once scroll bar and frame take their metrics, and
    // SizeStep's 647 / 8 gives 80 again.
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
    // The upper limit is at least 1 because Windows hides a standard scroll bar whose minimum and
    // maximum are equal. The vertical bar thus stays visible and the client width doesn't change.
    SetScrollRange(CrtWindow, SB_VERT, 0, std::max(1, static_cast<int>(Range.y)), FALSE);
    SetScrollPos(CrtWindow, SB_VERT, _Origin.y, TRUE);
}

// ---- Caret ----

void PlaceCaret() {
    if (!CrtWindow || !Focused) return;
    if (MarkMode) {
        // A block corner on the far side is exclusive, so one is taken off to put the caret on the
        // last marked cell. With the start at column 5 and the end at 8 the caret stands on column
        // 7; with the end at 2 it stands on 2.
        int x = BlockEnd.x - (BlockEnd.x > BlockStart.x ? 1 : 0);
        int y = BlockEnd.y - (BlockEnd.y > BlockStart.y ? 1 : 0);
        CreateCaret(CrtWindow, nullptr, CharSize.x, CharSize.y);
        SetCaretPos((x - _Origin.x) * CharSize.x, (y - _Origin.y) * CharSize.y);
    } else {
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
    // The ownership test keeps this from destroying a caret that another window has created in the
    // meantime.
    if (CaretShown && QvGetCaretState().owner == CrtWindow && CrtWindow) DestroyCaret();
    CaretShown = false;
}

// ---- Drawing ----

void DrawCells(int line, int from, int to) {
    if (!CrtWindow || from >= to || Painting) return;
    if (line < _Origin.y || line >= _Origin.y + ClientSize.y + 1) return;
    const char* row = Row(line);
    if (!row) return;
    HDC dc = GetDC(CrtWindow);
    if (!dc) return;
    HGDIOBJ old = SelectObject(dc, CurrentFont());
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetBkMode(dc, OPAQUE);
    TextOutA(dc, (from - _Origin.x) * CharSize.x, (line - _Origin.y) * CharSize.y, row + from, to - from);
    SelectObject(dc, old);
    ReleaseDC(CrtWindow, dc);
}

void RepaintAll() {
    if (CrtWindow) InvalidateRect(CrtWindow, nullptr, FALSE);
}

// Turns two corners in any order into a normalized client rectangle relative to the current
// origin. The result is valid only until the next scroll.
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

// A block needs both width and height; a start and end on the same line or in the same column mark
// no cells.
bool BlockEmpty() { return BlockStart.x == BlockEnd.x || BlockStart.y == BlockEnd.y; }

// Composes the picture in a memory bitmap and copies just the update rectangle, so background,
// text and highlight appear together without flicker. Painting stays set throughout to stop
// DrawCells from drawing in between.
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
        // The right edge rounds up so that a partly exposed cell is redrawn whole. At origin 0
        // with 8-pixel cells, an edge at pixel 61 gives (61 + 7) / 8 = 8, and columns up to 7 are
        // drawn.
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
            RECT inter{std::max(b.left, u.left), std::max(b.top, u.top), std::min(b.right, u.right),
                       std::min(b.bottom, u.bottom)};
            // Inversion comes after the text and is limited to the update rectangle. The
            // background was refilled first, so the pixels are inverted once per paint and don't
            // toggle back.
            if (inter.left < inter.right && inter.top < inter.bottom) InvertRect(mem, &inter);
        }
        BitBlt(dc, u.left, u.top, u.right - u.left, u.bottom - u.top, mem, u.left, u.top, SRCCOPY);
        // The original font and bitmap go back first, because GDI doesn't properly delete a bitmap
        // that is still selected into a device context.
        SelectObject(mem, oldFont);
        SelectObject(mem, oldBmp);
    } else if (ScreenBuffer == nullptr) {
        HBRUSH bg = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
        FillRect(dc, &ps.rcPaint, bg);
        DeleteObject(bg);
    }
    if (bmp) DeleteObject(bmp);
    if (mem) DeleteDC(mem);
    PaintDC = nullptr;
    Painting = 0;
    EndPaint(CrtWindow, &ps);
}

// ---- Writing ----

void NewLine(int& from, int& to) {
    DrawCells(_Cursor.y, from, to);
    from = BufW();
    to = 0;
    _Cursor.x = 0;
    ++_Cursor.y;
    LastLine = std::max(LastLine, static_cast<int>(_Cursor.y));
    // Taken before the full-ring case lowers _Cursor.y again, so it still tells whether the new
    // line would fall below the visible rows.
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
        // Shifts the existing pixels up by one row and repaints the uncovered strip at once, so
        // that the screen agrees with the ring before more cells are drawn directly.
        ScrollWindow(CrtWindow, 0, -CharSize.y, nullptr, nullptr);
        UpdateWindow(CrtWindow);
    }
}

bool EnsureWindow() {
    if (!Created) __InitEasyWin();
    return Created && ScreenBuffer;
}

// ---- Marking and copying ----

void CopyTextToClipboard() {
    int x0 = std::min(BlockStart.x, BlockEnd.x), x1 = std::max(BlockStart.x, BlockEnd.x);
    int y0 = std::min(BlockStart.y, BlockEnd.y), y1 = std::max(BlockStart.y, BlockEnd.y);
    x1 = std::min(x1, BufW());
    y1 = std::min(y1, BufH());
    int w = x1 - x0, h = y1 - y0;
    if (w <= 0 || h <= 0) return;
    // Room for the widest case: each row's width plus two line-end bytes, and one terminator. A
    // block 10 wide and 3 high takes 12 * 3 + 1 = 37 bytes before the blanks are trimmed.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(w + 2) * h + 1);
    if (!block) return;
    char* p = static_cast<char*>(GlobalLock(block));
    if (!p) {
        GlobalFree(block);
        return;
    }
    char* out = p;
    for (int y = y0; y < y1; ++y) {
        const char* row = Row(y);
        int n = w;
        while (n > 0 && row[x0 + n - 1] == ' ') --n;
        std::memcpy(out, row + x0, n);
        out += n;
        *out++ = '\r';
        *out++ = '\n';
    }
    *out++ = '\0';
    size_t used = static_cast<size_t>(out - p);
    GlobalUnlock(block);
    // If shrinking fails, the original block is still valid and is used at its full size.
    if (HGLOBAL shrunk = GlobalReAlloc(block, used, GMEM_MOVEABLE)) block = shrunk;
    if (OpenClipboard(CrtWindow)) {
        EmptyClipboard();
        // After a successful call the clipboard owns the memory, so it must be freed here only
        // when the call fails.
        if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
        CloseClipboard();
    } else {
        GlobalFree(block);
    }
}

// Leaves marking by any route. The copy has to come first while the block still describes the
// selection; the mouse capture is released and a repaint removes the highlight.
void EndMarking(bool copy) {
    if (copy) CopyTextToClipboard();
    MarkMode = 0;
    MouseMarkMode = 0;
    if (MouseCapture) {
        MouseCapture = 0;
        ReleaseCapture();
    }
    RepaintAll();
    ShowConCaret();
}

// Keeps a corner inside the text written so far. The limits are the buffer width and LastLine + 1
// rather than one less, because corners may be exclusive.
POINT ClampCorner(POINT p) {
    return POINT{Clamp(p.x, 0, BufW()), Clamp(p.y, 0, LastLine + 1)};
}

// Moves the block's end for one marking key: `bar` 0 is horizontal, 1 vertical. Without shift the
// block collapses to a caret at the new place; with shift the start stays fixed and the block
// grows or shrinks. The view then follows the end.
void MarkScroll(int bar, int action, POINT growth, bool shift) {
    POINT old = BlockEnd;
    bool wasEmpty = BlockEmpty();
    POINT end = BlockEnd;
    if (bar == 0)
        end.x = GetNewPos(end.x, ClientSize.x / 2, Range.x + ClientSize.x, action, 0);
    else
        end.y = GetNewPos(end.y, ClientSize.y, Range.y + ClientSize.y, action, 0);
    if (!shift) {
        end = ClampCorner(end);
        if (end.x != old.x || end.y != old.y) {
            if (!wasEmpty) RepaintBlock(BlockStart, old);
            BlockStart = BlockEnd = end;
        }
    } else {
        if (wasEmpty) {
            end.x += growth.x;
            end.y += growth.y;
        }
        // The block never collapses: landing on the start goes one further, away
        // from the side the end came from.
        if (bar == 0 && end.x == BlockStart.x) end.x += old.x > BlockStart.x ? -1 : 1;
        if (bar == 1 && end.y == BlockStart.y) end.y += old.y > BlockStart.y ? -1 : 1;
        BlockEnd = ClampCorner(end);
        // The strip between the old and the new end, across the block.
        POINT a = bar == 0 ? POINT{old.x, BlockStart.y} : POINT{BlockStart.x, old.y};
        POINT b = bar == 0 ? POINT{BlockEnd.x, BlockEnd.y} : POINT{BlockEnd.x, BlockEnd.y};
        if (bar == 0) {
            // The strip spans every line the block covered before or covers now, because the end's
            // line may have changed along with its column.
            a.y = std::min(BlockStart.y, std::min(old.y, BlockEnd.y));
            b.y = std::max(BlockStart.y, std::max(old.y, BlockEnd.y));
        } else {
            a.x = std::min(BlockStart.x, std::min(old.x, BlockEnd.x));
            b.x = std::max(BlockStart.x, std::max(old.x, BlockEnd.x));
        }
        RepaintBlock(a, b);
    }
    // Bring the end into view on the axis where it left it.
    POINT to = _Origin;
    if (BlockEnd.x < _Origin.x || BlockEnd.x > _Origin.x + ClientSize.x) to.x = BlockEnd.x;
    if (BlockEnd.y < _Origin.y || BlockEnd.y > _Origin.y + ClientSize.y) to.y = BlockEnd.y;
    if (to.x != _Origin.x || to.y != _Origin.y) ScrollTo(to.x, to.y);
    if (BlockEmpty())
        ShowConCaret();
    else
        HideConCaret();
}

// Starts with an empty block in the top left visible cell, so the first arrow key moves from
// there.
void StartKeyboardMarking() {
    MarkMode = 1;
    MouseMarkMode = 0;
    BlockStart = BlockEnd = _Origin;
    ShowConCaret();
}

POINT CellAt(LPARAM lParam) {
    int px = GET_X_LPARAM(lParam), py = GET_Y_LPARAM(lParam);
    // Captured mouse input can lie left of or above the window, where plain division would round
    // towards zero. With 8-pixel cells, pixel -1 must give cell -1 and not 0: -((1 + 7) / 8) = -1.
    auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    return POINT{_Origin.x + floorDiv(px, CharSize.x), _Origin.y + floorDiv(py, CharSize.y)};
}

// ---- Keyboard tables ----

struct ScrollKey {
    int vkey;
    bool ctrl;
    int bar;
    int action;
};
const ScrollKey ScrollKeys[12] = {
    {VK_LEFT, false, 0, SB_LINEUP},  {VK_RIGHT, false, 0, SB_LINEDOWN}, {VK_LEFT, true, 0, SB_PAGEUP},
    {VK_RIGHT, true, 0, SB_PAGEDOWN}, {VK_HOME, false, 0, SB_TOP},       {VK_END, false, 0, SB_BOTTOM},
    {VK_UP, false, 1, SB_LINEUP},    {VK_DOWN, false, 1, SB_LINEDOWN},  {VK_PRIOR, false, 1, SB_PAGEUP},
    {VK_NEXT, false, 1, SB_PAGEDOWN}, {VK_HOME, true, 1, SB_TOP},        {VK_END, true, 1, SB_BOTTOM},
};

// One marking key. `growth` is added to the end when shift extends an empty block, so that the
// block covers at least one cell in both directions.
struct MarkKey {
    int vkey;
    int bar;
    int action;
    POINT growth;
};
const MarkKey MarkKeys[8] = {
    {VK_LEFT, 0, SB_LINEUP, {0, 1}},  {VK_RIGHT, 0, SB_LINEDOWN, {1, 1}}, {VK_HOME, 0, SB_TOP, {0, 1}},
    {VK_END, 0, SB_BOTTOM, {0, 1}},   {VK_UP, 1, SB_LINEUP, {1, 0}},      {VK_DOWN, 1, SB_LINEDOWN, {1, 1}},
    {VK_PRIOR, 1, SB_PAGEUP, {1, 0}}, {VK_NEXT, 1, SB_PAGEDOWN, {1, 0}},
};

// Translates a key into scrolling, or into moving the block's end during keyboard marking, and
// returns true when the key was used. While the mouse is marking, the ordinary scrolling table
// applies instead.
bool KeyDown(int vkey) {
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    if (MarkMode && !MouseMarkMode) {
        for (const MarkKey& k : MarkKeys) {
            if (k.vkey == vkey) {
                MarkScroll(k.bar, k.action, k.growth, shift);
                return true;
            }
        }
        if (vkey == VK_INSERT && ctrl) {
            EndMarking(true);
            return true;
        }
        return false;
    }
    for (const ScrollKey& k : ScrollKeys) {
        if (k.vkey == vkey && k.ctrl == ctrl) {
            WindowScroll(k.bar, k.action, 0);
            return true;
        }
    }
    return false;
}

// Queues typed characters for ReadKey, dropping them when the buffer is full. In mark mode nothing
// is queued: Enter copies and ends marking, Escape ends it without copying, and other characters
// beep.
void CharTyped(int c) {
    if (!MarkMode) {
        if (KeyCount < kConsoleKeyBufferSize) KeyBuffer[KeyCount++] = static_cast<char>(c);
        return;
    }
    if (c == '\r')
        EndMarking(true);
    else if (c == 27)
        EndMarking(false);
    else
        MessageBeep(0xFFFFFFFF);
}

// ---- Fonts ----

void ResizeToFit() {
    if (!CrtWindow) return;
    UpdateSizes(true);
    SetWindowPos(CrtWindow, nullptr, 0, 0, _WindowSize.x, _WindowSize.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RepaintAll();
}

void ChooseConsoleFont() {
    if (!FontChooser) return;
    LOGFONTA choice{};
    if (CustomFont) choice = lf;
    choice.lfCharSet = ANSI_CHARSET;
    choice.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    if (!FontChooser(CrtWindow, &choice)) return;
    choice.lfFaceName[LF_FACESIZE - 1] = '\0';
    // The new font is made before the old one is deleted, so a failure leaves the console with a
    // working font.
    HFONT made = CreateFontIndirectA(&choice);
    if (!made) return;
    if (CustomFont) DeleteObject(CustomFont);
    CustomFont = made;
    lf = choice;
    size_t len = std::strlen(lf.lfFaceName);
    // The name is passed as a Pascal string, a length byte followed by the characters, so the
    // local buffer needs one byte more than the longest name.
    if (len < 32) {
        unsigned char name[33];
        name[0] = static_cast<unsigned char>(len);
        std::memcpy(name + 1, lf.lfFaceName, len);
        TQCommand(kConCmdFont, static_cast<long>(lf.lfHeight), name);
    }
    ResizeToFit();
    KeyPressed();
}

// ---- Commands, watchdog, life cycle ----

LRESULT Command(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    int cmd = msg == WM_CLOSE ? static_cast<int>(kConCmdClose) : static_cast<int>(LOWORD(wParam));
    switch (cmd) {
        case kConCmdCopy:
            EndMarking(true);
            return 1;
        case kConCmdSelectAll:
            BlockStart = POINT{0, 0};
            BlockEnd = POINT{BufW(), LastLine};
            RepaintAll();
            if (!MarkMode) {
                MarkMode = 1;
                MouseMarkMode = 0;
                ShowConCaret();
            }
            return 1;
        case kConCmdFont:
            ChooseConsoleFont();
            return 1;
        case kConCmdMark:
            StartKeyboardMarking();
            return 1;
        default:
            break;
    }
    TimerStart = GetTickCount();
    if (TQCommand(static_cast<int16_t>(cmd), 0, reinterpret_cast<void*>(msg == WM_CLOSE ? 0 : lParam))) return 1;
    TimerStart = GetTickCount();
    // A refused close destroys the console window only (WM_DESTROY posts no quit).
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// Runs on the console's timer and on idle messages. If more than 60 seconds have passed since
// TimerStart was last renewed, it posts close, cancel and Escape messages to what is in front,
// then starts a new period. An open assertion keeps renewing the period, so waiting there doesn't
// count.
void Watchdog() {
    if (gInsideAssert) {
        TimerStart = GetTickCount();
        return;
    }
    // Unsigned subtraction gives the right elapsed time even when the tick count wraps round
    // between the two readings.
    if (TimerStart != 0 && GetTickCount() - TimerStart > 60000) {
        // The program looks stuck in a modal loop: close what is in front.
        HWND active = GetActiveWindow();
        HWND target = active;
        if (!active || active == ghLastDLog || active == CrtWindow) {
            target = nullptr;
        } else {
            PostMessageA(active, WM_CLOSE, 0, 0);
        }
        if (ghLastDLog) PostMessageA(ghLastDLog, WM_COMMAND, IDCANCEL, 0);
        for (int i = 0; i < 3; ++i) {
            PostMessageA(target, WM_KEYDOWN, VK_ESCAPE, 0x1001B);
            PostMessageA(target, WM_KEYUP, VK_ESCAPE, 0x1001B);
        }
        TimerStart = GetTickCount();
    }
    TQAppIdle();
}

// Sets up the console inside WM_CREATE. The order matters: sizes from the INI decide the
// allocation, the font decides the cell size, and the cell size decides the window size. False
// makes the window creation fail.
bool CreateStep(CREATESTRUCTA* cs) {
    int buffer = TQGetPrivateProfileInt("Console", "Buffer", 1);
    int width = TQGetPrivateProfileInt("Console", "Width", 1);
    int height = TQGetPrivateProfileInt("Console", "Height", 1);
    // The default of 1 passed for a missing key lies below each lower limit, so missing and
    // out-of-range entries both leave the current size unchanged.
    if (buffer >= 25 && buffer <= 10000) _BufferSize.y = buffer;
    // Buffer and screen width are set together, so at its normal size the window shows whole lines
    // and needs no horizontal scroll bar.
    if (width >= 40 && width <= 256) _BufferSize.x = _ScreenSize.x = width;
    if (height >= 10 && height <= 256) _ScreenSize.y = height;
    size_t cells = static_cast<size_t>(_BufferSize.x) * static_cast<size_t>(_BufferSize.y);
    ScreenBuffer = static_cast<char*>(std::malloc(cells));
    if (!ScreenBuffer) return false;
    std::memset(ScreenBuffer, ' ', cells);
    FirstLine = LastLine = 0;
    _Cursor = _Origin = Range = POINT{0, 0};
    KeyCount = 0;
    // Must be set before the font step below: TQConSetFont ends in KeyPressed, which opens a
    // console whenever Created is 0.
    Created = 1;
    StdFont = static_cast<HFONT>(GetStockObject(SYSTEM_FIXED_FONT));
    CharSize = POINT{0, 0};
    if (GetSystemMetrics(SM_CXSCREEN) > 640) {
        UpdateCharSizes(true);
    } else {
        // A Pascal string whose length byte is 11. The literal is split because a hex escape takes
        // as many hex digits as follow, and the C of the name would otherwise become part of it.
        unsigned char face[] = "\x0B"
                               "Courier New";
        TQConSetFont(face, -12);
    }
    UpdateSizes(false);
    if (cs) {
        cs->x = _WindowOrg.x;
        cs->y = _WindowOrg.y;
        cs->cx = _WindowSize.x;
        cs->cy = _WindowSize.y;
    }
    bWindowIsVisible = 1;
    return true;
}

// Returns the globals to the state without a window, so that a later write can create a console
// again. StdFont is a stock object and isn't deleted. CrtWindow is cleared last because the caret,
// menu and timer calls still need it.
void DestroyStep() {
    HideConCaret();
    std::free(ScreenBuffer);
    ScreenBuffer = nullptr;
    _Cursor = _Origin = POINT{0, 0};
    FirstLine = LastLine = 0;
    GetSystemMenu(CrtWindow, TRUE);
    if (CustomFont) {
        DeleteObject(CustomFont);
        CustomFont = nullptr;
    }
    if (TimerID) {
        KillTimer(CrtWindow, TimerID);
        TimerID = 0;
    }
    MarkMode = MouseMarkMode = MouseCapture = 0;
    Focused = Reading = 0;
    KeyCount = 0;
    bWindowIsVisible = 0;
    Created = 0;
    CrtWindow = nullptr;
}

// Recomputes the visible cells and scroll ranges after a resize, then pulls the origin back inside
// them. The ranges must come first, since a larger window can make the old origin too far right or
// down.
void SizeStep() {
    if (Reading) HideConCaret();
    UpdateSizes(false);
    RECT client;
    GetClientRect(CrtWindow, &client);
    ClientSize.x = client.right / std::max<LONG>(1, CharSize.x);
    ClientSize.y = client.bottom / std::max<LONG>(1, CharSize.y);
    ComputeRanges();
    if (Range.x == 0 && ClientSize.y > _ScreenSize.y && bWindowIsVisible) {
        RECT wr;
        GetWindowRect(CrtWindow, &wr);
        // Asks for the size the window already has. The request passes through
        // WM_WINDOWPOSCHANGING, which replaces it with _WindowSize while the console is visible.
        SetWindowPos(CrtWindow, nullptr, 0, 0, wr.right - wr.left, wr.bottom - wr.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    _Origin.x = Clamp(_Origin.x, 0, Range.x);
    _Origin.y = Clamp(_Origin.y, 0, Range.y);
    SetScrollBars();
    if (Reading) ShowConCaret();
}

void WriteStateKey() {
    char value[16];
    std::snprintf(value, sizeof value, "%ld", static_cast<long>(_WindowState));
    TQWritePrivateProfileString("Console", "State", value);
}

// With shift held the existing start stays and the end jumps to the clicked cell; otherwise a new
// empty block starts there, no lower than the last line. Capture keeps the drag alive outside the
// window.
void MouseDown(WPARAM keys, LPARAM lParam) {
    MouseMarkMode = 1;
    MouseCapture = 1;
    SetCapture(CrtWindow);
    POINT cell = CellAt(lParam);
    if (keys & MK_SHIFT) {
        BlockEnd = ClampCorner(cell);
        RepaintAll();
    } else {
        if (!BlockEmpty()) RepaintBlock(BlockStart, BlockEnd);
        cell.y = std::min(cell.y, static_cast<LONG>(LastLine));
        BlockStart = BlockEnd = ClampCorner(cell);
    }
    HideConCaret();
}

void MouseMove(LPARAM lParam) {
    POINT cell = CellAt(lParam);
    int px = GET_X_LPARAM(lParam), py = GET_Y_LPARAM(lParam);
    // Right of or below the start the end must be exclusive, so it goes one past the pointed cell.
    // With 8-pixel cells, origin 0 and start column 5, pixel 60 is in column 7 and the end becomes
    // 8, marking 5 to 7.
    if (px > (BlockStart.x - _Origin.x) * CharSize.x) ++cell.x;
    if (py > (BlockStart.y - _Origin.y) * CharSize.y) ++cell.y;
    int dx = 0, dy = 0;
    // Dragging past an edge scrolls by one cell when close to it and faster when further out: 8
    // columns beyond a distance of 5, or a whole page beyond 3 lines.
    if (cell.x < _Origin.x) dx = _Origin.x - cell.x > 5 ? -8 : -1;
    if (cell.x > _Origin.x + ClientSize.x) dx = cell.x - (_Origin.x + ClientSize.x) > 5 ? 8 : 1;
    if (cell.y < _Origin.y) dy = _Origin.y - cell.y > 3 ? -ClientSize.y : -1;
    if (cell.y > _Origin.y + ClientSize.y) dy = cell.y - (_Origin.y + ClientSize.y) > 3 ? ClientSize.y : 1;
    if (dx || dy) ScrollTo(_Origin.x + dx, _Origin.y + dy);
    POINT c = ClampCorner(cell);
    if (c.x != BlockEnd.x || c.y != BlockEnd.y) {
        BlockEnd = c;
        RepaintAll();
    }
}

// Hands a quit message back to the main loop.
void HandBackQuit(const MSG& m) {
    QuitSeen = true;
    PostQuitMessage(static_cast<int>(m.wParam));
}

void ProgramFileName(char* dst, size_t size) {
    char path[1024];
    ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    // On failure `dst` keeps its earlier text. readlink adds no terminator, so the path is cut to
    // size - 1 bytes and ended here.
    if (n <= 0) return;
    size_t len = std::min(static_cast<size_t>(n), size - 1);
    std::memcpy(dst, path, len);
    dst[len] = '\0';
}

}  // namespace

// ===========================================================================

const char* TQConLine(int logicalLine) { return Row(logicalLine); }

TQConFontChooser TQConSetFontChooser(TQConFontChooser chooser) {
    TQConFontChooser old = FontChooser;
    FontChooser = chooser;
    return old;
}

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

// All origin changes by scroll bar, keys and cursor tracking end here. The target is clamped,
// existing pixels are shifted and the uncovered part is painted at once. _Origin must change after
// the distances are computed but before UpdateWindow, because Paint reads it.
void ScrollTo(int x, int y) {
    if (!Created) return;
    x = Clamp(x, 0, Range.x);
    y = Clamp(y, 0, Range.y);
    if (x == _Origin.x && y == _Origin.y) return;
    if (x != _Origin.x) SetScrollPos(CrtWindow, SB_HORZ, x, TRUE);
    if (y != _Origin.y) SetScrollPos(CrtWindow, SB_VERT, y, TRUE);
    ScrollWindow(CrtWindow, (_Origin.x - x) * CharSize.x, (_Origin.y - y) * CharSize.y, nullptr, nullptr);
    _Origin = POINT{x, y};
    if (CaretShown) PlaceCaret();
    UpdateWindow(CrtWindow);
}

void TrackCursor() {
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

// Writes `count` bytes at the cursor, opening the console first if needed. The changed columns of
// the current line are collected in `from` and `to` and drawn in one go at the line's end or the
// end of the text.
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
        if (++_Cursor.x >= BufW()) NewLine(from, to);
    };
    for (uint16_t i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == 0xFF) c = ' ';
        switch (c) {
            case 7: MessageBeep(0); break;
            // Backspace erases within the line and stops at column 0; it never returns to the
            // previous line.
            case 8:
                if (_Cursor.x > 0) {
                    --_Cursor.x;
                    Row(_Cursor.y)[_Cursor.x] = ' ';
                    touch(_Cursor.x);
                }
                break;
            case 9:
                // Writes at least one blank and stops at the next multiple of 8: from column 5 it
                // writes three, from column 8 eight.
                do {
                    int line = _Cursor.y;
                    put(' ');
                    if (_Cursor.y != line) break;  // the line filled: the tab ends there
                } while (_Cursor.x % 8 != 0);
                break;
            // Line feed also returns to column 0, while carriage return alone just moves the
            // column. CR LF therefore advances one line, and text after a lone CR overwrites the
            // line.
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

// Formats first into a fixed buffer and falls back to a string of the exact size when the text
// doesn't fit. Each pass works on its own copy of `args`, because a formatting call uses up the
// list. Returns the full length, or 0 on a formatting error.
int EasyWinVPrintf(const char* format, va_list args) {
    char buffer[kConsoleFormatBuffer];
    va_list copy;
    if (!QvDisplayRunning()) {
        // Nobody sees a window without a display: the text goes to standard output too.
        va_copy(copy, args);
        std::vprintf(format, copy);
        va_end(copy);
    }
    va_copy(copy, args);
    int n = std::vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (n < 0) return 0;
    if (n < static_cast<int>(sizeof buffer)) {
        WriteBuf(buffer, static_cast<uint16_t>(n));
        return n;
    }
    // Longer than the buffer: formatted apart and written whole, in pieces.
    std::string whole(static_cast<size_t>(n) + 1, '\0');
    va_copy(copy, args);
    std::vsnprintf(whole.data(), whole.size(), format, copy);
    va_end(copy);
    for (size_t at = 0; at < static_cast<size_t>(n);) {
        // WriteBuf takes a 16-bit count, so longer text goes out in pieces of at most 65535 bytes.
        // The cursor carries over, and the pieces join without a gap.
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

namespace {
void __CreateEasyWin() {
    HINSTANCE instance = QvProgramInstance();
    WNDCLASSA probe;
    if (!Registered || !GetClassInfoA(instance, kClassName, &probe)) {
        WNDCLASSA wc{};
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = _EasyWinProc;
        wc.hInstance = instance;
        wc.hIcon = nullptr;  // no icon resources on this platform
        wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = kClassName;
        Registered = RegisterClassA(&wc) != 0 || GetClassInfoA(instance, kClassName, &probe);
    }
    ProgramFileName(_WindowTitle, sizeof _WindowTitle);
}

// The default console writer of foundation/debug_out.h, found by installing none.
TQConsoleWriter DefaultWriter() {
    TQConsoleWriter current = TQSetConsoleWriter(nullptr);
    TQConsoleWriter standard = TQSetConsoleWriter(current);
    return standard;
}

// At exit the console goes with its window and buffer.
void CloseAtExit() {
    bWindowIsVisible = 0;  // no [Console] writes on the way out
    TQConExit();
}

// Creates the window without showing it; callers decide that. WM_CREATE runs inside
// CreateWindowExA, so Created already tells afterwards whether the buffer and sizes were set up.
bool CreateConsoleWindow() {
    if (Created) return true;
    __CreateEasyWin();
    // The window is sized for the stock font; WM_CREATE measures it again.
    HWND hwnd = CreateWindowExA(0, kClassName, _WindowTitle,
                                WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_VSCROLL, _WindowOrg.x,
                                _WindowOrg.y, 200, 100, nullptr, nullptr, QvProgramInstance(), nullptr);
    if (!hwnd || !Created) {
        if (hwnd) DestroyWindow(hwnd);
        return false;
    }
    // The exit hook must run before the window layer's state goes: that state is
    // made on first use, so everything destroying the window touches is used once
    // before the hook is registered (exit handlers run in reverse order).
    static bool exitHook = [hwnd] {
        (void)GetMessageTime();
        (void)GetKeyState(VK_SHIFT);
        (void)GetCursor();
        (void)GetSystemMenu(hwnd, FALSE);
        (void)QvGetCaretState();
        (void)GetScrollPos(hwnd, SB_VERT);
        // The static initializer runs once per process, so a console that is closed and opened
        // again doesn't register a second exit handler.
        return std::atexit(CloseAtExit) == 0;
    }();
    (void)exitHook;
    SetWindowPos(hwnd, nullptr, 0, 0, _WindowSize.x, _WindowSize.y, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // Debug text reaches the window unless a writer of its own was put in place.
    TQConsoleWriter standard = DefaultWriter();
    TQConsoleWriter current = TQSetConsoleWriter(nullptr);
    TQSetConsoleWriter(current == standard ? EasyWinVPrintf : current);
    return true;
}
}  // namespace

void __InitEasyWin() {
    if (Created) return;
    if (!CreateConsoleWindow()) return;
    ShowWindow(CrtWindow, __cmdShow);
    UpdateWindow(CrtWindow);
    TimerStart = GetTickCount();
}

// Marks the console as inactive and keeps it readable by running its own message loop. The loop
// ends when closing the window clears Created, on an error, or on a quit message, which is posted
// again for the outer loop.
void __ExitEasyWin() {
    if (TimerID && CrtWindow) KillTimer(CrtWindow, TimerID);
    TimerID = 0;
    if (!Created || !CrtWindow) return;
    _EasyWinActive = 0;
    char title[128];
    std::snprintf(title, sizeof title, _InactiveTitle, _WindowTitle);
    SetWindowTextA(CrtWindow, title);
    EnableMenuItem(GetSystemMenu(CrtWindow, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_ENABLED);
    // Stays on screen until the user closes it or the program quits.
    MSG m;
    while (Created) {
        BOOL got = GetMessageA(&m, nullptr, 0, 0);
        if (got == -1) break;
        if (!got) {
            HandBackQuit(m);
            break;
        }
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
}

void TQConExit() {
    if (TimerID && CrtWindow) KillTimer(CrtWindow, TimerID);
    TimerID = 0;
    if (CrtWindow) DestroyWindow(CrtWindow);
}

void DoneEasyWin() {
    if (CrtWindow) DestroyWindow(CrtWindow);
    TQDebuggerOutput("*** _DoneEasyWin - exit. ***");
    PostQuitMessage(0);
}

void TQConTimer(long intervalMs) {
    static long previous = -2;
    if (intervalMs == -1) intervalMs = 25;
    if (intervalMs == previous) return;
    previous = intervalMs;
    if (!CrtWindow) return;
    if (TimerID) KillTimer(CrtWindow, TimerID);
    TimerID = SetTimer(CrtWindow, kConsoleTimerId, static_cast<UINT>(intervalMs), nullptr);
}

// Applies the saved position and state, creates the window if necessary and starts its timer.
// Setting __cmdShow to SW_HIDE keeps a later __InitEasyWin from showing the window by itself. The
// two leading integers are ignored.
void TQConInit(int, int, const char* title, int startMinimized) {
    _WindowOrg.x = TQGetPrivateProfileInt("Console", "PosX", _WindowOrg.x);
    _WindowOrg.y = TQGetPrivateProfileInt("Console", "PosY", _WindowOrg.y);
    int state = TQGetPrivateProfileInt("Console", "State", 1);
    _WindowState = (state >= 0 && state <= 2) ? state : 1;
    __CreateEasyWin();
    if (title) std::snprintf(_WindowTitle, sizeof _WindowTitle, "%s", title);
    __cmdShow = SW_HIDE;
    if (!Created && !CreateConsoleWindow()) return;
    TimerStart = GetTickCount();
    long slice = TQGetPrivateProfileInt("QVSetup", "Slice", 25);
    if (slice != 25) TQprintf("Time slice set to %lu (where used).\n", static_cast<unsigned long>(slice));
    if (TimerID) KillTimer(CrtWindow, TimerID);
    TimerID = SetTimer(CrtWindow, kConsoleTimerId, static_cast<UINT>(slice), nullptr);
    SetWindowTextA(CrtWindow, _WindowTitle);
    if (startMinimized || gWinMainArgs.showMode == SW_SHOWMINIMIZED) {
        PostMessageA(CrtWindow, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    } else {
        UpdateSizes(false);
        SetWindowPos(CrtWindow, nullptr, _WindowOrg.x, _WindowOrg.y, _WindowSize.x, _WindowSize.y,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        if (_WindowState == 0)
            ShowWindow(CrtWindow, SW_SHOWMINNOACTIVE);
        else if (_WindowState == 2)
            ShowWindow(CrtWindow, SW_SHOWMAXIMIZED);
    }
    KeyPressed();
}

void TQConIdle() { KeyPressed(); }

// Milliseconds KeyPressed has spent blocked waiting for a message, summed since the last call with
// a nonzero `reset`.
DWORD TQConIdleTime(int reset) {
    DWORD t = idleTime;
    if (reset) idleTime = 0;
    return t;
}

void TQConFriendly(int flag) { bFriendly = flag; }
HWND TQConGetWindow() { return CrtWindow; }
HWND GetEasyWinWindow() { return CrtWindow; }

// Takes a Pascal string and cuts it to what the font structure holds; a null name leaves the face
// empty. The old font survives if the new one can't be made. With a window open it also resizes it
// and pumps messages, so handlers may run before it returns.
void TQConSetFont(ConstStringPtr faceName, int16_t height) {
    if (!CustomFont) std::memset(&lf, 0, sizeof lf);
    LOGFONTA want = lf;
    size_t len = faceName ? std::min<size_t>(faceName[0], LF_FACESIZE - 1) : 0;
    std::memset(want.lfFaceName, 0, sizeof want.lfFaceName);
    if (len) std::memcpy(want.lfFaceName, faceName + 1, len);
    want.lfHeight = height;
    want.lfCharSet = ANSI_CHARSET;
    want.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    if (HFONT made = CreateFontIndirectA(&want)) {
        if (CustomFont) DeleteObject(CustomFont);
        CustomFont = made;
        lf = want;
    }
    if (!CrtWindow) return;
    ResizeToFit();
    KeyPressed();
}

void TQShowConsole() {
    if (!Created) __InitEasyWin();
    if (CrtWindow) ShowWindow(CrtWindow, SW_RESTORE);
}

void TQHideConsole() {
    if (!Created) __InitEasyWin();
    if (CrtWindow) ShowWindow(CrtWindow, SW_MINIMIZE);
}

void TQOpenConsoleHidden() {
    TQOpenConsole();
    TQHideConsole();
}

// Handles all pending messages and reports whether a typed character is waiting, without removing
// it. It opens the console if there is none. With bFriendly set it may block for one message when
// nothing has called for attention, which keeps a polling loop from using the processor.
int KeyPressed() {
    bool wait = bFriendly != 0;
    QuitSeen = false;
    if (!Created) __InitEasyWin();
    TimerStart = 0;
    if (CrtWindow) UpdateWindow(CrtWindow);
    MSG m;
    bool quit = false;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_QUIT) {
            // The quit message is posted again for the outer loop. The break is essential, since
            // the next PeekMessageA would otherwise fetch the same message over and over.
            HandBackQuit(m);
            quit = true;
            break;
        }
        if (m.message == WM_TIMER) {
            // Timer messages are removed without being dispatched. Their sole effect here is to
            // prevent the blocking wait, so the caller gets control back.
            wait = false;
            continue;
        }
        if (m.message == WM_ENTERIDLE || m.message == kWakeUpMessage) wait = false;
        TranslateMessage(&m);
        DispatchMessageA(&m);
    }
    if (!quit) {
        // Events are already counted, so instead of blocking the count is cleared and the main
        // window gets a wake-up message.
        if (bFriendly && ZOVEventCount > 0) {
            ZOVEventCount = 0;
            if (ghMainWindow) PostMessageA(ghMainWindow, kWakeUpMessage, static_cast<WPARAM>(-1), 0);
        } else if (wait) {
            DWORD start = GetTickCount();
            BOOL got = GetMessageA(&m, nullptr, 0, 0);
            idleTime += GetTickCount() - start;
            if (got == 0) {
                HandBackQuit(m);
            } else if (got > 0 && m.message != WM_TIMER) {
                TranslateMessage(&m);
                DispatchMessageA(&m);
            }
        }
    }
    TimerStart = GetTickCount();
    return KeyCount > 0;
}

// Takes the oldest typed character, waiting if there is none, and returns it as 0 to 255. It also
// returns 0 when a quit message or the closing of the console ends the wait.
int ReadKey() {
    TrackCursor();
    if (KeyCount == 0) {
        Reading = 1;
        if (Focused) ShowConCaret();
        // Waits for a key; a quit message (handed back) or a closed console ends it.
        while (!KeyPressed() && !QuitSeen && Created) {
        }
        HideConCaret();
        Reading = 0;
    }
    if (KeyCount == 0) return 0;
    int c = static_cast<unsigned char>(KeyBuffer[0]);
    --KeyCount;
    std::memmove(KeyBuffer, KeyBuffer + 1, static_cast<size_t>(KeyCount));
    return c;
}

// Reads one edited line with echo, at most `size` bytes. No terminator is added, so the return
// value is the only length. Control characters other than Enter and Backspace are ignored.
int ReadBuf(char* buffer, uint16_t size) {
    if (!buffer) return 0;
    int count = 0;
    for (;;) {
        int c = ReadKey();
        // A zero alone could be a typed character, so the read ends only if a quit was seen or the
        // console is gone.
        if (c == 0 && (QuitSeen || !Created)) break;
        if (c == '\r') {
            // Stores the line end only with room for it and one more byte. With size 10 and 7
            // characters typed, CR LF is stored and 9 is returned; with 8 typed, Enter ends the
            // line without it and 8 is returned.
            if (size - count >= 3) {
                buffer[count++] = '\r';
                buffer[count++] = '\n';
                WriteChar('\n');
            }
            break;
        }
        if (c == 8) {
            if (count > 0) {
                --count;
                WriteChar('\b');
            }
        } else if (c >= 32 && count < size) {
            buffer[count++] = static_cast<char>(c);
            WriteChar(static_cast<char>(c));
        }
    }
    TrackCursor();
    return count;
}

void gotoxy(int x, int y) { CursorTo(_Origin.x + x - 1, _Origin.y + y - 1); }
int wherex() { return _Cursor.x - _Origin.x + 1; }
int wherey() { return _Cursor.y - _Origin.y + 1; }

// Clamps to the last valid column and line, which keeps the unchecked row access in WriteBuf
// inside the buffer.
void CursorTo(int x, int y) {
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

LRESULT _EasyWinProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_CREATE:
            // Must be stored before CreateStep, which measures fonts and may resize through
            // CrtWindow while CreateWindowExA hasn't returned yet.
            CrtWindow = hwnd;
            if (!CreateStep(reinterpret_cast<CREATESTRUCTA*>(lParam))) {
                CrtWindow = nullptr;
                return -1;
            }
            return 0;
        case WM_DESTROY:
            if (hwnd == CrtWindow) DestroyStep();
            return 0;
        case WM_SIZE:
            if (hwnd == CrtWindow && Created) SizeStep();
            return 0;
        case WM_SETFOCUS:
            Focused = 1;
            if (Reading || MarkMode) ShowConCaret();
            return 0;
        case WM_KILLFOCUS:
            if (CaretShown) {
                HideConCaret();
                // HideConCaret has cleared the flag, so it is set again if a read or marking is
                // still in progress. The caret itself is gone until the focus returns.
                CaretShown = Reading || MarkMode;
            }
            Focused = 0;
            return 0;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_CLOSE:
        case WM_COMMAND:
            return Command(hwnd, msg, wParam, lParam);
        case WM_ERASEBKGND:
            // Tells Windows that the background is done. Paint fills it in its bitmap, and a
            // separate erase would flicker.
            return 1;
        case WM_SHOWWINDOW:
            bWindowIsVisible = wParam ? 1 : 0;
            break;
        case WM_GETMINMAXINFO: {
            auto* mm = reinterpret_cast<MINMAXINFO*>(lParam);
            // Equal minimum and maximum tracking sizes fix the window at _WindowSize. The width
            // test skips this while the size hasn't been computed yet.
            if (mm && _WindowSize.x > 0) mm->ptMaxSize = mm->ptMinTrackSize = mm->ptMaxTrackSize = _WindowSize;
            return 0;
        }
        case WM_WINDOWPOSCHANGING: {
            auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
            if (wp && bWindowIsVisible && !(wp->flags & SWP_NOSIZE) && _WindowSize.x > 0) {
                wp->cx = _WindowSize.x;
                wp->cy = _WindowSize.y;
            }
            break;
        }
        case WM_WINDOWPOSCHANGED: {
            auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
            if (wp && bWindowIsVisible && !(wp->flags & SWP_NOMOVE) && Created) {
                // The position is remembered and written to the INI only while the window counts
                // as visible, so the place of a minimized window doesn't replace it. The break
                // matters as well: DefWindowProcA sends WM_SIZE from this message, and SizeStep
                // depends on that.
                _WindowOrg = POINT{wp->x, wp->y};
                char value[16];
                std::snprintf(value, sizeof value, "%ld", static_cast<long>(_WindowOrg.x));
                TQWritePrivateProfileString("Console", "PosX", value);
                std::snprintf(value, sizeof value, "%ld", static_cast<long>(_WindowOrg.y));
                TQWritePrivateProfileString("Console", "PosY", value);
            }
            break;
        }
        case WM_KEYDOWN:
            if (KeyDown(static_cast<int>(wParam))) return 0;
            break;
        case WM_CHAR:
            CharTyped(static_cast<int>(wParam & 0xFF));
            return 0;
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of the command internally, so they are masked off
            // before comparing. Each case ends in the default handler, which does the actual
            // minimizing, maximizing or restoring.
            switch (wParam & 0xFFF0) {
                case SC_MINIMIZE:
                    bWindowIsVisible = 0;
                    _WindowState = 0;
                    WriteStateKey();
                    break;
                case SC_MAXIMIZE:
                    bWindowIsVisible = 1;
                    _WindowState = 2;
                    UpdateSizes(false);
                    WriteStateKey();
                    break;
                case SC_RESTORE:
                    bWindowIsVisible = 1;
                    _WindowState = 1;
                    UpdateSizes(false);
                    WriteStateKey();
                    break;
                default: break;
            }
            break;
        case WM_TIMER:
        case WM_ENTERIDLE:
            if (hwnd == CrtWindow) Watchdog();
            return 0;
        case WM_HSCROLL:
        case WM_VSCROLL:
            // The thumb position arrives as a 16-bit value. That is enough here, as CreateStep
            // accepts at most 10000 lines from the INI.
            WindowScroll(msg == WM_HSCROLL ? 0 : 1, LOWORD(wParam), static_cast<int16_t>(HIWORD(wParam)));
            return 0;
        case WM_INITMENU:
            if (hwnd == CrtWindow) {
                TimerStart = GetTickCount();
                TQUpdateMenus();
            }
            return 0;
        case WM_LBUTTONDOWN:
            if (!MarkMode) break;
            MouseDown(wParam, lParam);
            return 0;
        case WM_MOUSEMOVE:
            if (!MarkMode) break;
            if (MouseCapture) MouseMove(lParam);
            return 0;
        case WM_LBUTTONUP:
            if (!MarkMode) break;
            if (MouseCapture) {
                MouseCapture = 0;
                ReleaseCapture();
            }
            return 0;
        case WM_RBUTTONDOWN:
            if (!MarkMode) break;
            // The right button copies and ends marking, but not while the left button is still
            // dragging the block.
            if (!MouseCapture) EndMarking(true);
            return 0;
        default:
            if (msg == kWakeUpMessage) {
                TQAppIdle();
                return 0;
            }
            break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}
