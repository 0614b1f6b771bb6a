// The standard scroll bars of a window (WS_HSCROLL, WS_VSCROLL) in the shape of
// the Windows calls: each bar keeps a range and a position; the position always
// lies inside the range. ShowScrollBar switches the bar's style bit, which takes
// the bar's room from the client area. A visible bar is drawn in the window's
// non-client area as on Windows: an arrow button at each end, the track between
// them and a thumb at the position's share of the track, drawn again when the
// position changes. The default window procedure works a press on the bar
// (platform/nonclient.h, TrackScrollBar): the window gets WM_VSCROLL or
// WM_HSCROLL with the codes below and sets the position itself.
#pragma once

#include "platform/wintypes.h"

enum : int { SB_HORZ = 0, SB_VERT = 1, SB_CTL = 2, SB_BOTH = 3 };

// Scroll codes of WM_HSCROLL and WM_VSCROLL.
enum : int {
    SB_LINEUP = 0,
    SB_LINELEFT = 0,
    SB_LINEDOWN = 1,
    SB_LINERIGHT = 1,
    SB_PAGEUP = 2,
    SB_PAGELEFT = 2,
    SB_PAGEDOWN = 3,
    SB_PAGERIGHT = 3,
    SB_THUMBPOSITION = 4,
    SB_THUMBTRACK = 5,
    SB_TOP = 6,
    SB_LEFT = 6,
    SB_BOTTOM = 7,
    SB_RIGHT = 7,
    SB_ENDSCROLL = 8,
};

// Sets the range (min > max is refused); the position is pulled into it. The
// bar shows for a non-empty range and hides for an empty one.
BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw);
BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos);
// Sets the position, clamped to the range; returns the previous position.
int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw);
int GetScrollPos(HWND hwnd, int bar);
// Shows or hides the bar(s) (SB_HORZ, SB_VERT or SB_BOTH) by their style bits.
BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show);
// Draws the window's shown standard bars again: its non-client area is painted
// with them, so a bar that was covered or moved shows whole.
void QvDrawScrollBars(HWND hwnd);
