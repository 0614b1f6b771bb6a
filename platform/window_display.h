// What a display driver needs from the window layer: the visible top-level
// windows with their surfaces and screen rectangles, and a notification whenever
// one of them changes (drawn into, moved, resized, shown, hidden or destroyed).
// Input goes the other way, through platform/input.h.
#pragma once

#include "platform/surface.h"
#include "platform/winuser.h"

// The surface of a top-level window (for a child, its top-level window's), or null.
// The surface covers the whole window rectangle, frame and caption included.
QvSurface* QvWindowSurface(HWND hwnd);

// Kinds of change reported to the observer.
enum QvWindowChange {
    QV_WINDOW_PIXELS,     // `area` (window coordinates) was drawn into
    QV_WINDOW_MOVED,      // the window rectangle moved on the screen
    QV_WINDOW_RESIZED,    // the surface was resized (area = the whole window)
    QV_WINDOW_SHOWN,
    QV_WINDOW_HIDDEN,
    QV_WINDOW_ZORDER,     // the top-level z-order changed
    QV_WINDOW_DESTROYED,  // the surface is about to be freed
    QV_WINDOW_TITLE,      // the window text changed
};

// Changes are reported to the display driver (platform/display_driver.h), on the
// program thread, for top-level windows only, right after the change.

// The cursor to show (GetCursor) is hidden while this count is below 0.
int QvCursorShowCount();

// Visible top-level windows, front to back. Returns the number of windows, writing
// at most `max` handles.
int QvVisibleTopLevelWindows(HWND* out, int max);

// Writes the part of its top-level window's surface that the window covers (its
// whole window rectangle, frame included, cut to the surface) to a PNG file at a
// native (UTF-8) path. Works the same headless and on a display. True on success.
bool QvWriteWindowPng(HWND hwnd, const char* utf8Path);
