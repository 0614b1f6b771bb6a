// Range and position of the two standard scroll bars of each window, kept beside
// the window layer and dropped when the window is gone; their drawing, and the
// mouse on them.
#include "platform/scrollbar.h"

#include <algorithm>
#include <map>

#include "platform/input.h"
#include "platform/nonclient.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

namespace {

struct Bar {
    int min = 0;
    int max = 100;  // the Windows default range of a standard bar
    int pos = 0;
    bool rangeSet = false;
    int pressed = 0;  // the part shown pressed while the mouse holds it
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

// The parts of a bar, from its start (top or left) to its end.
enum Part : int { kNone = 0, kLineUp, kPageUp, kThumb, kPageDown, kLineDown };

// Where a shown bar lies and how it is divided: an arrow box at each end, the
// track between them, and in the track the thumb at the position's share of
// the room it can move in. The one place the drawing and the mouse take the
// bar's parts from.
struct BarLayout {
    bool vertical = true;
    RECT bar{};       // in window coordinates
    int length = 0;   // along the bar
    int arrow = 0;    // each arrow box, along the bar
    int thumbAt = 0;  // the thumb's start, from the bar's start
    int thumb = 0;    // the thumb's length; 0: no thumb (no range, or no room)
    int min = 0, max = 0, pos = 0;
};

bool LayoutOf(HWND hwnd, int which, BarLayout* out) {
    const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    if (!(style & (which == SB_VERT ? WS_VSCROLL : WS_HSCROLL))) return false;
    const Bar* b = Get(hwnd, which);
    if (!b) return false;
    RECT client, window;
    GetClientRect(hwnd, &client);
    GetWindowRect(hwnd, &window);
    POINT org{0, 0};
    ClientToScreen(hwnd, &org);
    const int cx = org.x - window.left, cy = org.y - window.top;
    BarLayout l;
    l.vertical = which == SB_VERT;
    if (l.vertical)
        l.bar = RECT{cx + client.right, cy, cx + client.right + GetSystemMetrics(SM_CXVSCROLL), cy + client.bottom};
    else
        l.bar = RECT{cx, cy + client.bottom, cx + client.right, cy + client.bottom + GetSystemMetrics(SM_CYHSCROLL)};
    if (l.bar.right <= l.bar.left || l.bar.bottom <= l.bar.top) return false;
    l.length = l.vertical ? l.bar.bottom - l.bar.top : l.bar.right - l.bar.left;
    // A bar too short for both arrows shares its length between them.
    l.arrow = std::min(GetSystemMetrics(l.vertical ? SM_CYVSCROLL : SM_CXHSCROLL), l.length / 2);
    l.min = b->min;
    l.max = b->max;
    l.pos = b->pos;
    const int thumb = GetSystemMetrics(l.vertical ? SM_CYVTHUMB : SM_CXHTHUMB);
    const int track = l.length - 2 * l.arrow;
    if (l.max > l.min && track >= thumb) {
        l.thumb = thumb;
        l.thumbAt = l.arrow + static_cast<int>(static_cast<long long>(l.pos - l.min) * (track - thumb) /
                                               (static_cast<long long>(l.max) - l.min));
    }
    *out = l;
    return true;
}

// The part at `at` pixels from the bar's start.
int PartAt(const BarLayout& l, int at) {
    if (at < 0 || at >= l.length) return kNone;
    if (at < l.arrow) return kLineUp;
    if (at >= l.length - l.arrow) return kLineDown;
    if (!l.thumb) return kNone;  // nothing to scroll: the track does nothing
    if (at < l.thumbAt) return kPageUp;
    return at < l.thumbAt + l.thumb ? kThumb : kPageDown;
}

// The position that puts the thumb's start at `thumbAt`, within the range.
int PosAt(const BarLayout& l, int thumbAt) {
    const int room = l.length - 2 * l.arrow - l.thumb;
    if (room <= 0) return l.min;
    const long long span = static_cast<long long>(l.max) - l.min;
    const long long pos = l.min + ((static_cast<long long>(thumbAt) - l.arrow) * span + room / 2) / room;
    return static_cast<int>(std::clamp<long long>(pos, l.min, l.max));
}

// The offset of a screen point along the bar, and whether it lies across the bar.
int OffsetAlong(HWND hwnd, const BarLayout& l, POINT screen, bool* across) {
    RECT window;
    GetWindowRect(hwnd, &window);
    const int x = screen.x - window.left, y = screen.y - window.top;
    if (across) *across = l.vertical ? (x >= l.bar.left && x < l.bar.right) : (y >= l.bar.top && y < l.bar.bottom);
    return l.vertical ? y - l.bar.top : x - l.bar.left;
}

void FillSys(HDC dc, RECT r, int color) {
    HBRUSH b = CreateSolidBrush(GetSysColor(color));
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// An arrow box: a button face with a solid triangle pointing out of the bar.
void DrawArrow(HDC dc, RECT box, bool vertical, bool towardsStart, bool pressed) {
    FillSys(dc, box, COLOR_BTNFACE);
    RECT edge = box;
    DrawEdge(dc, &edge, pressed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
    const int w = box.right - box.left, h = box.bottom - box.top;
    // The triangle's depth (rows of pixels from its tip to its base).
    const int depth = std::max(1, std::min(w, h) / 4);
    const int shift = pressed ? 1 : 0;
    const int cx = box.left + w / 2 + shift, cy = box.top + h / 2 + shift;
    const int first = (vertical ? cy : cx) - depth / 2;  // the triangle's rows, along the bar
    HBRUSH text = CreateSolidBrush(GetSysColor(COLOR_BTNTEXT));
    for (int i = 0; i < depth; ++i) {
        // The i-th row from the tip is 2i+1 pixels wide.
        const int along = towardsStart ? first + i : first + depth - 1 - i;
        RECT row = vertical ? RECT{cx - i, along, cx + i + 1, along + 1} : RECT{along, cy - i, along + 1, cy + i + 1};
        FillRect(dc, &row, text);
    }
    DeleteObject(text);
}

// Draws the bar: its arrows, the track, and the thumb.
void Draw(HWND hwnd, int which) {
    BarLayout l;
    if (!IsWindowVisible(hwnd) || !LayoutOf(hwnd, which, &l)) return;
    HDC dc = GetWindowDC(hwnd);
    if (!dc) return;
    const int pressed = All()[hwnd].bar[which].pressed;
    const RECT& b = l.bar;
    // The rectangle from `from` to `to` along the bar.
    auto span = [&](int from, int to) {
        return l.vertical ? RECT{b.left, b.top + from, b.right, b.top + to} : RECT{b.left + from, b.top, b.left + to, b.bottom};
    };
    FillSys(dc, span(l.arrow, l.length - l.arrow), COLOR_SCROLLBAR);
    if (pressed == kPageUp || pressed == kPageDown) {
        // The part of the track held down shows dark, as the pressed button it is.
        RECT held = pressed == kPageUp ? span(l.arrow, l.thumbAt) : span(l.thumbAt + l.thumb, l.length - l.arrow);
        FillSys(dc, held, COLOR_3DDKSHADOW);
    }
    if (l.arrow > 0) {
        DrawArrow(dc, span(0, l.arrow), l.vertical, true, pressed == kLineUp);
        DrawArrow(dc, span(l.length - l.arrow, l.length), l.vertical, false, pressed == kLineDown);
    }
    if (l.thumb > 0) {
        RECT t = span(l.thumbAt, l.thumbAt + l.thumb);
        FillSys(dc, t, COLOR_BTNFACE);
        DrawEdge(dc, &t, EDGE_RAISED, BF_RECT);
    }
    ReleaseDC(hwnd, dc);
}

void SetPressed(HWND hwnd, int which, int part) {
    Bar* b = Get(hwnd, which);
    if (!b || b->pressed == part) return;
    b->pressed = part;
    Draw(hwnd, which);
}

constexpr UINT kFirstRepeatMs = 400;  // a held arrow or track repeats after this,
constexpr UINT kRepeatMs = 50;        // then at this pace

}  // namespace

void QvDrawScrollBars(HWND hwnd) {
    Draw(hwnd, SB_HORZ);
    Draw(hwnd, SB_VERT);
}

namespace qvwin {

void TrackScrollBar(HWND hwnd, WPARAM hit, POINT screen) {
    if (hit != HTVSCROLL && hit != HTHSCROLL) return;
    const int which = hit == HTVSCROLL ? SB_VERT : SB_HORZ;
    const UINT message = hit == HTVSCROLL ? WM_VSCROLL : WM_HSCROLL;
    BarLayout start;
    if (!IsWindowEnabled(hwnd) || !LayoutOf(hwnd, which, &start)) return;
    const int part = PartAt(start, OffsetAlong(hwnd, start, screen, nullptr));
    if (part == kNone) return;
    auto send = [&](int code, int pos) {
        SendMessageA(hwnd, message, MAKEWPARAM(static_cast<WORD>(code), static_cast<WORD>(pos)), 0);
    };
    // The code a press on the part repeats (the thumb has none).
    const int code = part == kLineUp ? SB_LINEUP : part == kLineDown ? SB_LINEDOWN : part == kPageUp ? SB_PAGEUP : SB_PAGEDOWN;
    // Where the thumb was taken, from its start; the position it was last sent at.
    const int grab = OffsetAlong(hwnd, start, screen, nullptr) - start.thumbAt;
    int tracked = start.pos;
    SetCapture(hwnd);
    SetPressed(hwnd, which, part == kThumb ? kNone : part);
    UINT_PTR timer = 0;
    if (part != kThumb) {
        send(code, 0);
        // The window's own timers keep their ids: the repeat runs on a thread timer.
        if (IsWindow(hwnd)) timer = SetTimer(nullptr, 0, kFirstRepeatMs, nullptr);
    }
    POINT at = screen;
    // The press repeats while the pointer stays on the part it pressed (a page
    // part ends where the thumb has come to the pointer).
    auto stillOn = [&]() {
        BarLayout now;
        bool across = false;
        if (!LayoutOf(hwnd, which, &now)) return false;
        const int along = OffsetAlong(hwnd, now, at, &across);
        return across && PartAt(now, along) == part;
    };
    // Messages are taken in their order, so that a release already queued ends
    // the press where it was let go; the wait between them sleeps until input
    // or the repeat's timer.
    bool done = false;
    while (!done && IsWindow(hwnd)) {
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Let go without a message left for it; or nobody there to let go
            // (no display, no script): the press ends at once.
            if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) break;
            if (!QvTimedInputActive() && !QvDisplay().idle) break;
            if (!WaitMessage()) break;
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_TIMER && !msg.hwnd && timer && msg.wParam == timer) {
            if (stillOn()) send(code, 0);
            if (IsWindow(hwnd)) SetTimer(nullptr, timer, kRepeatMs, nullptr);
            continue;
        }
        const bool mouse = (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) ||
                           (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCRBUTTONDBLCLK);
        if (mouse) {
            at = msg.pt;
            if (part == kThumb) {
                BarLayout now;
                if (LayoutOf(hwnd, which, &now) && now.thumb > 0) {
                    const int pos = PosAt(now, OffsetAlong(hwnd, now, at, nullptr) - grab);
                    if (pos != tracked) {
                        tracked = pos;
                        send(SB_THUMBTRACK, pos);
                    }
                }
            } else if (IsWindow(hwnd)) {
                SetPressed(hwnd, which, stillOn() ? part : kNone);
            }
            if (msg.message == WM_LBUTTONUP || msg.message == WM_NCLBUTTONUP) done = true;
            continue;
        }
        if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST) continue;
        DispatchMessageA(&msg);
    }
    if (timer) KillTimer(nullptr, timer);
    if (!IsWindow(hwnd)) return;
    if (GetCapture() == hwnd) ReleaseCapture();
    SetPressed(hwnd, which, kNone);
    if (part == kThumb) send(SB_THUMBPOSITION, tracked);
    if (IsWindow(hwnd)) send(SB_ENDSCROLL, 0);
}

}  // namespace qvwin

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
