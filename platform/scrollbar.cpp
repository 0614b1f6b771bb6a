// Range and position of the two standard scroll bars of each window, kept beside
// the window layer and dropped when the window is gone.
#include "platform/scrollbar.h"

#include <map>

#include "platform/wingdi.h"
#include "platform/winuser.h"

namespace {

struct Bar {
    int min = 0;
    int max = 100;  // the Windows default range of a standard bar
    int pos = 0;
    bool rangeSet = false;
};

struct Bars {
    Bar bar[2];
};

std::map<HWND, Bars>& All() {
    static std::map<HWND, Bars> all;
    return all;
}

// The state of a live window's bar; stale windows' entries are dropped on the way.
Bar* Get(HWND hwnd, int bar) {
    if (bar != SB_HORZ && bar != SB_VERT) return nullptr;
    auto& all = All();
    for (auto it = all.begin(); it != all.end();) {
        if (!IsWindow(it->first))
            it = all.erase(it);
        else
            ++it;
    }
    if (!hwnd || !IsWindow(hwnd)) return nullptr;
    return &all[hwnd].bar[bar];
}

void FillSys(HDC dc, RECT r, int color) {
    HBRUSH b = CreateSolidBrush(GetSysColor(color));
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// Draws a plain bar: the track, and a square thumb at the position's share of it.
void Draw(HWND hwnd, int which) {
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    if (!(style & (which == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) || !IsWindowVisible(hwnd)) return;
    RECT client, window;
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &window);
    POINT org{0, 0};
    ClientToScreen(hwnd, &org);
    int cx = org.x - window.left, cy = org.y - window.top;
    RECT track;
    if (which == SB_VERT)
        track = RECT{cx + client.right, cy, cx + client.right + GetSystemMetrics(SM_CXVSCROLL), cy + client.bottom};
    else
        track = RECT{cx, cy + client.bottom, cx + client.right, cy + client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    if (track.right <= track.left || track.bottom <= track.top) return;
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    FillSys(dc, track, COLOR_SCROLLBAR);
    const Bar& b = All()[hwnd].bar[which];
    int span = b.max - b.min;
    bool vert = which == SB_VERT;
    int length = vert ? track.bottom - track.top : track.right - track.left;
    int thumb = vert ? track.right - track.left : track.bottom - track.top;
    if (span > 0 && length > thumb) {
        int at = static_cast<int>(static_cast<long long>(b.pos - b.min) * (length - thumb) / span);
        RECT t = vert ? RECT{track.left, track.top + at, track.right, track.top + at + thumb}
                      : RECT{track.left + at, track.top, track.left + at + thumb, track.bottom};
        FillSys(dc, t, COLOR_BTNFACE);
        RECT edge = t;
        DrawEdge(dc, &edge, EDGE_RAISED, BF_RECT);
    }
    ReleaseDC(hwnd, dc);
}

}  // namespace

void QvDrawScrollBars(HWND hwnd) {
    Draw(hwnd, SB_HORZ);
    Draw(hwnd, SB_VERT);
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
    Bar* b = Get(hwnd, bar);
    if (!b || minPos > maxPos) return FALSE;
    b->min = minPos;
    b->max = maxPos;
    b->rangeSet = true;
    if (b->pos < minPos) b->pos = minPos;
    if (b->pos > maxPos) b->pos = maxPos;
    // As on Windows, a standard bar shows when it gets a range and hides when
    // its range becomes empty.
    ShowScrollBar(hwnd, bar, minPos != maxPos);
    if (redraw) Draw(hwnd, bar);
    return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
    Bar* b = Get(hwnd, bar);
    if (!b) return FALSE;
    // A window without the standard bar has no range until one is set.
    const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    const bool hasBar = (style & (bar == SB_VERT ? WS_VSCROLL : WS_HSCROLL)) != 0;
    const bool none = !hasBar && !b->rangeSet;
    if (minPos) *minPos = none ? 0 : b->min;
    if (maxPos) *maxPos = none ? 0 : b->max;
    return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
    Bar* b = Get(hwnd, bar);
    if (!b) return 0;
    int old = b->pos;
    b->pos = pos < b->min ? b->min : (pos > b->max ? b->max : pos);
    if (redraw) Draw(hwnd, bar);
    return old;
}

int GetScrollPos(HWND hwnd, int bar) {
    Bar* b = Get(hwnd, bar);
    return b ? b->pos : 0;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
    if (!hwnd || !IsWindow(hwnd)) return FALSE;
    DWORD bits = bar == SB_HORZ ? WS_HSCROLL : bar == SB_VERT ? WS_VSCROLL : bar == SB_BOTH ? (WS_HSCROLL | WS_VSCROLL) : 0;
    if (!bits) return FALSE;
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    DWORD wanted = show ? (style | bits) : (style & ~bits);
    if (wanted != style) {
        SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(wanted));
        SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    }
    if (show) {
        if (bits & WS_HSCROLL) Draw(hwnd, SB_HORZ);
        if (bits & WS_VSCROLL) Draw(hwnd, SB_VERT);
    }
    return TRUE;
}
