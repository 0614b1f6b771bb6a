// Any window to a PNG: the window's rectangle cut from its top-level window's
// surface. The surface is the same headless and on a display, so the file is too.
#include "platform/window_display.h"

bool QvWriteWindowPng(HWND hwnd, const char* utf8Path) {
    if (!hwnd || !utf8Path || !IsWindow(hwnd)) return false;
    QvSurface* surface = QvWindowSurface(hwnd);
    HWND top = QvTopLevelOf(hwnd);
    if (!surface || !top) return false;
    RECT window{}, topRect{};
    if (!GetWindowRect(hwnd, &window) || !GetWindowRect(top, &topRect)) return false;
    // The top-level window's surface starts at its window rectangle's corner.
    RECT area{window.left - topRect.left, window.top - topRect.top, window.right - topRect.left,
              window.bottom - topRect.top};
    return QvSurfaceWritePng(surface, &area, utf8Path);
}
