// Scrolling a client area: the pixel move on the top-level surface, the child
// windows, the pending update area and the uncovered strips.
#include "platform/scrollwindowex.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/display_driver.h"
#include "platform/wingdi.h"
#include "platform/window_internal.h"

using namespace qvwin;

namespace {

RECT Bounds(const std::vector<RECT>& list) {
    RECT b{0, 0, 0, 0};
    for (const RECT& r : list) b = Union(b, r);
    return b;
}

// Moves the surface pixels of `area` (client coordinates of w) by (dx, dy),
// within the area; the part of the area whose source lies outside stays as it was.
void MovePixels(Window* w, const RECT& area, int dx, int dy) {
    Window* top = TopLevelOf(w);
    RECT moved = Intersect(Offset(area, dx, dy), area);
    if (!top || !top->surface || !ReallyVisible(w) || Empty(moved)) return;
    RECT cs = ClientSurfaceRect(w);
    uint32_t* px = QvSurfacePixels(top->surface);
    const int stride = QvSurfaceStride(top->surface) / 4;
    RECT all{0, 0, QvSurfaceWidth(top->surface), QvSurfaceHeight(top->surface)};
    RECT dst = Intersect(Intersect(Offset(moved, cs.left, cs.top), all), Offset(all, dx, dy));
    const int rows = dst.bottom - dst.top;
    const int cols = dst.right - dst.left;
    if (rows <= 0 || cols <= 0) return;
    auto copyRow = [&](int y) {
        std::memmove(px + static_cast<size_t>(y) * stride + dst.left,
                     px + static_cast<size_t>(y - dy) * stride + dst.left - dx, static_cast<size_t>(cols) * 4);
    };
    if (dy > 0) {
        for (int y = dst.bottom - 1; y >= dst.top; --y) copyRow(y);
    } else {
        for (int y = dst.top; y < dst.bottom; ++y) copyRow(y);
    }
    Notify(top, QV_WINDOW_PIXELS, &dst);
}

// The part of w's client area (in its client coordinates) that shows on its
// top-level surface: inside every ancestor's client area and the surface.
RECT ShownPart(Window* w) {
    Window* top = TopLevelOf(w);
    if (!top || !top->surface) return RECT{0, 0, 0, 0};
    RECT shown{0, 0, QvSurfaceWidth(top->surface), QvSurfaceHeight(top->surface)};
    for (Window* a = w; a && a != Desktop(); a = a->parent) {
        shown = Intersect(shown, ClientSurfaceRect(a));
        if (a == top) break;
    }
    const RECT cs = ClientSurfaceRect(w);
    return Offset(shown, -cs.left, -cs.top);
}

}  // namespace

int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect, HRGN updateRegion,
                   RECT* updateRect, UINT flags) {
    Window* w = Get(hwnd);
    if (!w) return ERROR;
    if (flags & SW_SCROLLCHILDREN) {
        std::vector<HWND> kids;
        for (Window* ch : w->children) kids.push_back(ch->handle);
        for (HWND k : kids) {
            Window* ch = Get(k);
            if (!ch) continue;
            SetWindowPos(k, nullptr, ch->rect.left + dx, ch->rect.top + dy, 0, 0,
                         SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOREDRAW);
        }
        if (!(w = Get(hwnd))) return ERROR;
    }
    RECT c = ClientRectLocal(w);
    RECT client{0, 0, c.right - c.left, c.bottom - c.top};
    RECT area = scrollRect ? Intersect(*scrollRect, client) : client;
    if (clipRect) area = Intersect(area, *clipRect);

    std::vector<RECT> exposed;
    if (!Empty(area) && (dx != 0 || dy != 0)) {
        RECT moved = Intersect(Offset(area, dx, dy), area);
        MovePixels(w, area, dx, dy);
        // The part of the pending update region inside the area moves with the
        // contents; the rest stays.
        if (w->hasUpdate) {
            std::vector<RECT> parts = w->updateParts;
            Subtract(parts, area);
            for (const RECT& r : w->updateParts) {
                RECT moving = Intersect(Offset(Intersect(r, area), dx, dy), area);
                if (!Empty(moving)) parts.push_back(moving);
            }
            SetUpdateParts(w, std::move(parts));
        }
        exposed.push_back(area);
        // Only what came from the part of the window that shows was moved in:
        // the rest of the area (its source beyond a parent's edge, or
        // scrolled further than shows) is uncovered too.
        Subtract(exposed, Intersect(moved, Offset(ShownPart(w), dx, dy)));
    }
    if (flags & SW_INVALIDATE) {
        for (const RECT& r : exposed) InvalidateClient(w, &r, (flags & SW_ERASE) != 0, false);
    }
    RECT box = Bounds(exposed);
    if (updateRect) *updateRect = box;
    if (updateRegion) {
        SetRectRgn(updateRegion, 0, 0, 0, 0);
        for (const RECT& r : exposed) {
            HRGN part = CreateRectRgnIndirect(&r);
            CombineRgn(updateRegion, updateRegion, part, RGN_OR);
            DeleteObject(part);
        }
    }
    if (exposed.empty()) return NULLREGION;
    return exposed.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}
