// Scrolling a window's client area: the pixels of a rectangle move by (dx, dy),
// optionally with the child windows, and the area the move uncovers is reported
// and, when asked, invalidated. ScrollWindow (winuser.h) is the short form.
#pragma once

#include "platform/wingdi.h"
#include "platform/wintypes.h"

// Flags of ScrollWindowEx.
enum : UINT {
    SW_SCROLLCHILDREN = 0x0001,
    SW_INVALIDATE = 0x0002,
    SW_ERASE = 0x0004,
};

// Moves the pixels of `scrollRect` (the whole client area when null), limited
// to `clipRect` when given, by (dx, dy). With SW_SCROLLCHILDREN every child
// window moves by (dx, dy) as well. The uncovered area goes to `updateRegion`
// and its bounding box to `updateRect` (each when given); with SW_INVALIDATE it
// is added to the window's update area (erased first with SW_ERASE). A pending
// update area inside the scrolled rectangle moves with the pixels. Answers
// NULLREGION, SIMPLEREGION or COMPLEXREGION for the uncovered area, ERROR for a
// bad window.
int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect, HRGN updateRegion,
                   RECT* updateRect, UINT flags);
