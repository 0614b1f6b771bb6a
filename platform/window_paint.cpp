// Painting: update regions, WM_PAINT selection, BeginPaint/EndPaint, window DCs
// clipped to what a window may draw, the surfaces of top-level windows and the
// notifications the display backend listens to.
#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

#include "platform/display_driver.h"
#include "platform/scrollwindowex.h"
#include "platform/wingdi.h"
#include "platform/window_internal.h"

namespace qvwin {
namespace {

// What ReleaseDC needs to know about a DC. The window is held by handle because it may be
// destroyed while the DC is still out.
struct DcInfo {
    HWND hwnd;
    bool screen;  // made with CreateDCA("DISPLAY") for GetDC(nullptr)
    RECT notifyArea;  // window coordinates of the top-level window
};

// Holds the DCs handed out by MakeDC and GetDC until ReleaseDC takes them back. A DC without an
// entry here is not one ReleaseDC will touch.
struct PaintState {
    std::unordered_map<HDC, DcInfo> dcs;
};

PaintState& P() {
    static PaintState p;
    return p;
}

int W(const RECT& r) { return r.right - r.left; }
int H(const RECT& r) { return r.bottom - r.top; }
}  // namespace

// Inverted rectangles count as empty too, so the results of min/max arithmetic can be tested
// directly.
bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT Intersect(const RECT& a, const RECT& b) {
    RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
    // Disjoint input gives an inverted rectangle, which is replaced by zeros. For {0,0,10,10} and
    // {20,0,30,10} left would be 20 and right 10.
    if (Empty(r)) return RECT{0, 0, 0, 0};
    return r;
}

// Gives the bounding box of both. An empty side is ignored, so a loop can start from {0,0,0,0}
// without pulling the origin into the result.
RECT Union(const RECT& a, const RECT& b) {
    if (Empty(a)) return b;
    if (Empty(b)) return a;
    return RECT{std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                std::max(a.bottom, b.bottom)};
}

RECT Offset(RECT r, int dx, int dy) {
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
    return r;
}

namespace {

}  // namespace

// Removes `cut` from every rectangle of the list.
void Subtract(std::vector<RECT>& list, const RECT& cut) {
    if (Empty(cut)) return;
    std::vector<RECT> out;
    for (const RECT& r : list) {
        RECT i = Intersect(r, cut);
        if (Empty(i)) {
            out.push_back(r);
            continue;
        }
        // What is left of r is cut into at most four pieces that do not overlap: full-width strips
        // above and below, then left and right pieces only as tall as the hole. Cutting {2,3,5,6}
        // out of {0,0,10,10} leaves {0,0,10,3}, {0,6,10,10}, {0,3,2,6} and {5,3,10,6}. A rectangle
        // covered completely adds nothing.
        if (r.top < i.top) out.push_back(RECT{r.left, r.top, r.right, i.top});
        if (i.bottom < r.bottom) out.push_back(RECT{r.left, i.bottom, r.right, r.bottom});
        if (r.left < i.left) out.push_back(RECT{r.left, i.top, i.left, i.bottom});
        if (i.right < r.right) out.push_back(RECT{i.right, i.top, r.right, i.bottom});
    }
    list.swap(out);
}

// The window rectangle of w in the pixel coordinates of its top-level surface.
RECT SurfaceRect(Window* w) {
    Window* top = TopLevelOf(w);
    RECT tr = WindowRectScreen(top);
    // Both rectangles are in screen coordinates, so subtracting the top-level corner leaves
    // surface pixels. A child at 130,80 in a top-level window at 100,50 lands at 30,30.
    return Offset(WindowRectScreen(w), -tr.left, -tr.top);
}

RECT ClientSurfaceRect(Window* w) {
    RECT wr = SurfaceRect(w);
    RECT c = ClientRectLocal(w);
    // ClientRectLocal counts from the window's own corner, so adding that corner's surface
    // position completes the conversion.
    return Offset(c, wr.left, wr.top);
}

namespace {

// The part of `area` (surface pixels) where w may draw: inside every ancestor's
// client area, minus clipped siblings above w (and above its ancestors), minus
// w's children when asked.
std::vector<RECT> VisibleParts(Window* w, RECT area, bool clipChildren, bool clipSiblings) {
    // Each ancestor narrows the area to its client rectangle. The walk stops at the top-level
    // window, whose own surface is the outer limit.
    for (Window* a = w; a && !IsTopLevel(a); a = a->parent) area = Intersect(area, ClientSurfaceRect(a->parent));
    std::vector<RECT> list;
    if (!Empty(area)) list.push_back(area);
    for (Window* a = w; a && !IsTopLevel(a); a = a->parent) {
        // The caller's clipSiblings decides only for w itself. Its ancestors follow their own
        // WS_CLIPSIBLINGS, because a sibling covering an ancestor covers w as well.
        if (!((a == w ? clipSiblings : true) && (a->style & WS_CLIPSIBLINGS))) continue;
        for (Window* sib : a->parent->children) {
            // Children are listed from the top down, so those before a lie above it and those
            // after it cannot cover it.
            if (sib == a) break;
            if (sib->style & WS_VISIBLE) Subtract(list, SurfaceRect(sib));
        }
    }
    if (clipChildren) {
        for (Window* c : w->children) {
            if (c->style & WS_VISIBLE) Subtract(list, SurfaceRect(c));
        }
    }
    return list;
}

// Builds a DC on the top-level surface in three steps: collect the visible rectangles, narrow
// them, then create and record the DC. Both limit and within are in surface pixels. Without a
// surface there is nothing to draw on and the result is null.
HDC MakeDC(Window* w, bool whole, const RECT* limit, bool clipChildren, bool clipSiblings, bool parentClip,
           const std::vector<RECT>* within = nullptr) {
    Window* top = TopLevelOf(w);
    if (!top || !top->surface) return nullptr;
    RECT area = whole ? SurfaceRect(w) : ClientSurfaceRect(w);
    if (limit) area = Intersect(area, *limit);
    std::vector<RECT> parts;
    // Here w may draw over its whole window rectangle inside the parent's client area.
    // VisibleParts starts from the parent, so the siblings of w are not handled by it and are
    // removed below. clipChildren has no effect in this branch.
    if (parentClip && !IsTopLevel(w)) {
        RECT pa = Intersect(SurfaceRect(w), ClientSurfaceRect(w->parent));
        if (limit) pa = Intersect(pa, *limit);
        parts = VisibleParts(w->parent, pa, false, false);
        if (clipSiblings && (w->style & WS_CLIPSIBLINGS)) {
            for (Window* sib : w->parent->children) {
                if (sib == w) break;
                if (sib->style & WS_VISIBLE) Subtract(parts, SurfaceRect(sib));
            }
        }
    } else {
        parts = VisibleParts(w, area, clipChildren, clipSiblings);
    }
    if (within) {
        // Only the given rectangles (surface pixels) may be drawn.
        std::vector<RECT> kept;
        for (const RECT& part : parts) {
            for (const RECT& allowed : *within) {
                RECT i = Intersect(part, allowed);
                if (!Empty(i)) kept.push_back(i);
            }
        }
        parts.swap(kept);
    }
    // The origin is the corner of the window or client area, not of the limited area. A limit
    // therefore cuts drawing off without shifting the caller's coordinates.
    POINT origin{area.left, area.top};
    if (!whole) {
        RECT c = ClientSurfaceRect(w);
        origin = POINT{c.left, c.top};
    } else {
        RECT wr = SurfaceRect(w);
        origin = POINT{wr.left, wr.top};
    }
    RECT none{0, 0, 0, 0};
    // A window with nothing visible still gets a DC, clipped to one empty rectangle, so callers
    // can draw as usual without effect.
    HDC dc = parts.empty() ? QvCreateSurfaceDC(top->surface, origin, &none, 1)
                           : QvCreateSurfaceDC(top->surface, origin, parts.data(), static_cast<int>(parts.size()));
    if (dc) {
        // The bounding box of the drawable parts is remembered, because ReleaseDC reports it to
        // the display backend as the area that may have changed.
        RECT bound{0, 0, 0, 0};
        for (const RECT& r : parts) bound = Union(bound, r);
        P().dcs[dc] = DcInfo{w->handle, false, bound};
    }
    return dc;
}

// Small values are not handles but a system colour index plus one, the Win32 convention for class
// brushes. COLOR_WINDOW + 1 is 6 and gives the brush for index 5. The offset keeps 0 free to mean
// no brush.
HBRUSH ResolveBrush(HBRUSH b) {
    uintptr_t v = reinterpret_cast<uintptr_t>(b);
    if (v > 0 && v <= COLOR_GRADIENTINACTIVECAPTION + 1) return GetSysColorBrush(static_cast<int>(v - 1));
    return b;
}

}  // namespace

// Does nothing when the backend has set no callback or there is no window, so callers need not
// check either.
void Notify(Window* top, QvWindowChange change, const RECT* area) {
    if (auto changed = QvDisplay().windowChanged; changed && top) changed(top->handle, change, area);
}

// Brings the surface to the size of the window, at least 1 by 1 so that an empty window still has
// one. Only a resize of an existing surface is reported; creating one is silent.
void SurfaceFollowsWindow(Window* top) {
    int w = std::max(1, W(top->rect));
    int h = std::max(1, H(top->rect));
    if (!top->surface) {
        top->surface = QvSurfaceCreate(w, h);
    } else if (QvSurfaceWidth(top->surface) != w || QvSurfaceHeight(top->surface) != h) {
        QvSurfaceResize(top->surface, w, h);
        RECT all{0, 0, w, h};
        Notify(top, QV_WINDOW_RESIZED, &all);
    }
}

void DropSurface(Window* top) {
    if (top->surface) QvSurfaceDestroy(top->surface);
    // Clearing the pointer makes a second call harmless, which matters because the destructor
    // calls this as well.
    top->surface = nullptr;
}

Window::~Window() { DropSurface(this); }

// Keeps the three views of the update region in step: the rectangle list, its bounding box and
// hasUpdate. Replace the list through here, or the box and flag no longer match it.
void SetUpdateParts(Window* w, std::vector<RECT> parts) {
    RECT box{0, 0, 0, 0};
    for (const RECT& r : parts) box = Union(box, r);
    w->updateParts = std::move(parts);
    w->update = box;
    w->hasUpdate = !Empty(box);
    // With no region left there is nothing to erase, so a pending erase request lapses with it.
    if (!w->hasUpdate) {
        w->updateParts.clear();
        w->eraseNeeded = false;
    }
}

// Leaves the old bounding box in w->update, so that field means something only while hasUpdate is
// set.
void ForgetPaintState(Window* w) {
    w->updateParts.clear();
    w->hasUpdate = false;
    w->eraseNeeded = false;
    w->internalPaint = false;
    w->ncPaintNeeded = false;
}

// Adds an area in client coordinates to the update region, then passes it on to the visible
// children it touches. A null rectangle means the whole client area. Windows that are not really
// visible collect nothing.
void InvalidateClient(Window* w, const RECT* clientRect, bool erase, bool children) {
    if (!w || !ReallyVisible(w)) return;
    RECT c = ClientRectLocal(w);
    RECT all{0, 0, W(c), H(c)};
    RECT r = clientRect ? Intersect(*clientRect, all) : all;
    if (!Empty(r)) {
        std::vector<RECT> parts = w->hasUpdate ? w->updateParts : std::vector<RECT>{};
        // The new area is cut out of the old parts before it is added, so the list stays free of
        // overlaps. Adding {5,0,15,10} to {0,0,10,10} gives {0,0,5,10} and {5,0,15,10}.
        Subtract(parts, r);
        parts.push_back(r);
        SetUpdateParts(w, std::move(parts));
        // The request is only ever raised here; a later call without erase does not cancel an
        // earlier one.
        if (erase) w->eraseNeeded = true;
    }
    if (!children || (w->style & WS_CLIPCHILDREN)) {
        if (!children) return;
    }
    // Children under the area are invalidated too unless the parent clips them
    // (then only when the whole window is invalidated, as when it is shown).
    if ((w->style & WS_CLIPCHILDREN) && clientRect) return;
    POINT origin = ClientOriginScreen(w);
    for (Window* ch : w->children) {
        if (!(ch->style & WS_VISIBLE)) continue;
        RECT cr = Offset(WindowRectScreen(ch), -origin.x, -origin.y);
        RECT hit = Intersect(cr, r);
        if (Empty(hit)) continue;
        POINT co = ClientOriginScreen(ch);
        // Moves the hit from the parent's client coordinates to the child's. With client origins
        // at x 100 and 130, a left edge of 40 becomes 10.
        RECT local = Offset(hit, origin.x - co.x, origin.y - co.y);
        ch->ncPaintNeeded = true;
        // Null is passed down as null, so a whole-window invalidation also gets through children
        // that clip their own children.
        InvalidateClient(ch, clientRect ? &local : nullptr, erase, true);
    }
}

void ValidateClient(Window* w, const RECT* clientRect) {
    if (!w->hasUpdate) return;
    if (!clientRect) {
        SetUpdateParts(w, {});
        w->internalPaint = false;
        return;
    }
    // Only the given area leaves the region. A pending erase survives as long as some part
    // remains.
    std::vector<RECT> parts = w->updateParts;
    Subtract(parts, *clientRect);
    SetUpdateParts(w, std::move(parts));
}

namespace {
// Searches depth first, so a window paints before its children, and a hidden window rules out its
// whole subtree. inFilter becomes true at the filter window and stays true for everything below
// it; a null filter matches at once. redrawOff skips the window itself but not its children.
Window* FindPaintIn(Window* w, Window* filter, bool inFilter) {
    if (!(w->style & WS_VISIBLE)) return nullptr;
    inFilter = inFilter || w == filter || !filter;
    if (inFilter && !w->redrawOff && (w->hasUpdate || w->internalPaint)) return w;
    for (Window* c : w->children) {
        if (Window* f = FindPaintIn(c, filter, inFilter)) return f;
    }
    return nullptr;
}

// Only gathers handles. Sending WM_NCPAINT during the walk could let a handler change the child
// lists being iterated. Windows with client painting due are left out, because BeginPaint sends
// their frame message.
void CollectFrameOnly(Window* w, std::vector<HWND>& out) {
    if (!(w->style & WS_VISIBLE)) return;
    if (w->ncPaintNeeded && !w->hasUpdate && !w->internalPaint && !w->redrawOff) out.push_back(w->handle);
    for (Window* c : w->children) CollectFrameOnly(c, out);
}
}  // namespace

Window* FindPaintWindow(HWND filter) {
    // Frames that need painting while the client area does not are painted now.
    std::vector<HWND> frames;
    for (Window* t : Desktop()->children) CollectFrameOnly(t, frames);
    for (HWND h : frames) {
        Window* w = Get(h);
        // An earlier handler in this loop may have destroyed this window, painted its frame or
        // invalidated its client area, so the conditions are tested again.
        if (!w || !w->ncPaintNeeded || w->hasUpdate) continue;
        // Cleared before the send, so a request raised by the handler is not lost.
        w->ncPaintNeeded = false;
        Send(w, WM_NCPAINT, 1, 0);
    }
    // The filter is resolved only after the frame messages, whose handlers may destroy it. A dead
    // filter finds nothing instead of matching every window.
    Window* f = filter ? Get(filter) : nullptr;
    if (filter && !f) return nullptr;
    for (Window* t : Desktop()->children) {
        if (Window* w = FindPaintIn(t, f, false)) return w;
    }
    return nullptr;
}

}  // namespace qvwin

using namespace qvwin;

BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    if (!hwnd) {
        for (Window* t : Desktop()->children) {
            t->ncPaintNeeded = true;
            InvalidateClient(t, nullptr, erase != FALSE, true);
        }
        return TRUE;
    }
    Window* w = Get(hwnd);
    if (!w) return FALSE;
    InvalidateClient(w, rect, erase != FALSE, true);
    return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = Get(hwnd);
    if (!w) return FALSE;
    ValidateClient(w, rect);
    return TRUE;
}

BOOL InvalidateRgn(HWND hwnd, HRGN region, BOOL erase) {
    if (!region) return InvalidateRect(hwnd, nullptr, erase);
    // The region is reduced to its bounding box, so an L-shaped region invalidates the whole box
    // around it. An empty region succeeds without doing anything.
    RECT box{};
    if (GetRgnBox(region, &box) == NULLREGION) return TRUE;
    return InvalidateRect(hwnd, &box, erase);
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase) {
    Window* w = Get(hwnd);
    if (!w) return FALSE;
    if (!w->hasUpdate) {
        if (rect) *rect = RECT{0, 0, 0, 0};
        return FALSE;
    }
    if (rect) *rect = w->update;
    if (erase && w->eraseNeeded) {
        // Cleared before the send, so a following BeginPaint does not erase the same area again.
        // The update region itself stays, and the window is still due for WM_PAINT.
        w->eraseNeeded = false;
        HDC dc = GetDCEx(hwnd, nullptr, DCX_CLIPCHILDREN | DCX_CLIPSIBLINGS);
        if (dc) {
            Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
            ReleaseDC(hwnd, dc);
        }
    }
    return TRUE;
}

namespace {
// Paints a window and then its children at once, without waiting for the message loop. It works
// with handles because any Send may destroy a window.
void UpdateTree(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w || !ReallyVisible(w)) return;
    // The frame message is sent here only when no client paint is due; otherwise BeginPaint sends
    // it while WM_PAINT is handled.
    if (!w->redrawOff && w->ncPaintNeeded && !w->hasUpdate && !w->internalPaint) {
        w->ncPaintNeeded = false;
        Send(w, WM_NCPAINT, 1, 0);
        if (!(w = Get(hwnd))) return;
    }
    if (!w->redrawOff && (w->hasUpdate || w->internalPaint)) {
        Send(w, WM_PAINT, 0, 0);
        if (!(w = Get(hwnd))) return;
    }
    // The handles are copied first, since painting one child can add, remove or reorder others. A
    // child destroyed meanwhile fails the lookup and is skipped.
    std::vector<HWND> kids;
    for (Window* c : w->children) kids.push_back(c->handle);
    for (HWND k : kids) UpdateTree(k);
}
}  // namespace

BOOL UpdateWindow(HWND hwnd) {
    if (!Get(hwnd)) return FALSE;
    UpdateTree(hwnd);
    return TRUE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags) {
    Window* w = hwnd ? Get(hwnd) : nullptr;
    if (hwnd && !w) return FALSE;
    RECT box{};
    const RECT* area = rect;
    if (!area && region && GetRgnBox(region, &box) != NULLREGION) area = &box;
    // The flags are applied in a fixed order, setting before clearing, so with contradictory flags
    // the clearing one wins for the state it touches. RDW_FRAME counts only together with
    // RDW_INVALIDATE.
    auto apply = [&](Window* x, const RECT* a) {
        if (flags & RDW_INVALIDATE) {
            InvalidateClient(x, a, (flags & RDW_ERASE) != 0, !(flags & RDW_NOCHILDREN));
            if (flags & RDW_FRAME) x->ncPaintNeeded = true;
        }
        if (flags & RDW_INTERNALPAINT) x->internalPaint = true;
        if (flags & RDW_VALIDATE) {
            ValidateClient(x, a);
            if (flags & RDW_NOFRAME) x->ncPaintNeeded = false;
        }
        if (flags & RDW_NOINTERNALPAINT) x->internalPaint = false;
        if (flags & RDW_NOERASE) x->eraseNeeded = false;
    };
    if (!w) {
        // Without a window, each top-level window is treated as a whole and the given area is not
        // used.
        for (Window* t : Desktop()->children) apply(t, nullptr);
    } else {
        apply(w, area);
    }
    if (flags & (RDW_UPDATENOW | RDW_ERASENOW)) {
        if (w)
            UpdateTree(hwnd);
        else
            for (Window* t : std::vector<Window*>(Desktop()->children)) UpdateTree(t->handle);
    }
    return TRUE;
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Window* w = Get(hwnd);
    if (!w || !ps) return nullptr;
    std::memset(ps, 0, sizeof *ps);
    // The frame is painted before the DC is made, since its handler may destroy the window or
    // change its region.
    if (w->ncPaintNeeded) {
        w->ncPaintNeeded = false;
        Send(w, WM_NCPAINT, 1, 0);
        if (!(w = Get(hwnd))) return nullptr;
    }
    // The region is copied and then cleared before WM_ERASEBKGND goes out, so anything the handler
    // invalidates waits for the next paint. The erase flag is read first because SetUpdateParts
    // resets it for an empty list.
    RECT paint = w->hasUpdate ? w->update : RECT{0, 0, 0, 0};
    std::vector<RECT> region = w->hasUpdate ? w->updateParts : std::vector<RECT>{};
    bool erase = w->eraseNeeded;
    SetUpdateParts(w, {});
    w->eraseNeeded = false;
    w->internalPaint = false;
    RECT clientSurface = ClientSurfaceRect(w);
    // The update region is in client coordinates, while MakeDC expects surface pixels.
    RECT limit = Offset(paint, clientSurface.left, clientSurface.top);
    for (RECT& r : region) r = Offset(r, clientSurface.left, clientSurface.top);
    bool clipKids = (w->style & WS_CLIPCHILDREN) != 0;
    bool parentDC = (w->cls->style & CS_PARENTDC) != 0;
    // The paint DC reaches the update region only, not all of its bounding box.
    HDC dc = MakeDC(w, false, &limit, clipKids, true, parentDC, &region);
    ps->hdc = dc;
    ps->rcPaint = paint;
    ps->fErase = FALSE;
    if (erase && dc) {
        // A zero result means the handler did not erase. fErase then tells the caller to do it, as
        // it also does when there was no DC to erase with.
        LRESULT erased = Send(w, WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        ps->fErase = erased ? FALSE : TRUE;
    } else {
        ps->fErase = erase ? TRUE : FALSE;
    }
    return dc;
}

// Releasing the DC is what reports the painted area to the backend. The region was already cleared
// in BeginPaint, so nothing is validated here.
BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
    if (!ps || !ps->hdc) return TRUE;
    ReleaseDC(hwnd, ps->hdc);
    return TRUE;
}

HDC GetDC(HWND hwnd) {
    if (!hwnd) {
        HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
        // Marked as a screen DC because it is not backed by a window surface and has to be freed
        // with DeleteDC.
        if (dc) P().dcs[dc] = DcInfo{nullptr, true, RECT{}};
        return dc;
    }
    Window* w = Get(hwnd);
    if (!w) return nullptr;
    bool parentDC = (w->cls->style & CS_PARENTDC) != 0;
    return MakeDC(w, false, nullptr, (w->style & WS_CLIPCHILDREN) != 0, true, parentDC);
}

HDC GetWindowDC(HWND hwnd) {
    if (!hwnd) return GetDC(nullptr);
    Window* w = Get(hwnd);
    if (!w) return nullptr;
    return MakeDC(w, true, nullptr, false, true, false);
}

HDC GetDCEx(HWND hwnd, HRGN clip, DWORD flags) {
    if (!hwnd) return GetDC(nullptr);
    Window* w = Get(hwnd);
    if (!w) return nullptr;
    RECT limitBox{};
    const RECT* limit = nullptr;
    if ((flags & DCX_INTERSECTRGN) && clip) {
        GetRgnBox(clip, &limitBox);
        // The clip region is relative to the window corner with DCX_WINDOW and to the client
        // corner without it, so the matching base is added.
        RECT base = (flags & DCX_WINDOW) ? SurfaceRect(w) : ClientSurfaceRect(w);
        limitBox = Offset(limitBox, base.left, base.top);
        limit = &limitBox;
    }
    bool parentClip = (flags & DCX_PARENTCLIP) != 0;
    // DCX_PARENTCLIP suppresses the child clipping that the window style alone would ask for.
    bool clipChildren = (flags & DCX_CLIPCHILDREN) || (!parentClip && (w->style & WS_CLIPCHILDREN));
    bool clipSiblings = (flags & DCX_CLIPSIBLINGS) != 0 || (w->style & WS_CLIPSIBLINGS);
    return MakeDC(w, (flags & DCX_WINDOW) != 0, limit, clipChildren, clipSiblings, parentClip);
}

// The table entry decides everything; hwnd is not consulted. An unknown or already released DC
// gives 0.
int ReleaseDC(HWND hwnd, HDC dc) {
    PaintState& p = P();
    auto it = p.dcs.find(dc);
    if (it == p.dcs.end()) return 0;
    // Copied out because erasing the entry invalidates the iterator.
    DcInfo info = it->second;
    p.dcs.erase(it);
    if (info.screen) {
        DeleteDC(dc);
        return 1;
    }
    QvDeleteSurfaceDC(dc);
    Window* w = Get(info.hwnd);
    // Reported after the DC is gone. The area is everything the DC could reach, not what was
    // really drawn.
    if (w && !Empty(info.notifyArea) && ReallyVisible(w)) Notify(TopLevelOf(w), QV_WINDOW_PIXELS, &info.notifyArea);
    return 1;
}

// A screen DC has a null window in its entry, so it gives the same result as an unknown DC.
HWND WindowFromDC(HDC dc) {
    auto it = P().dcs.find(dc);
    return it == P().dcs.end() ? nullptr : it->second.hwnd;
}

BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scrollRect, const RECT* clipRect) {
    // Children move with the contents when the whole client area scrolls.
    UINT flags = SW_INVALIDATE | SW_ERASE | (scrollRect ? 0u : static_cast<UINT>(SW_SCROLLCHILDREN));
    return ScrollWindowEx(hwnd, dx, dy, scrollRect, clipRect, nullptr, nullptr, flags) != ERROR;
}

QvSurface* QvWindowSurface(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) return nullptr;
    Window* top = TopLevelOf(w);
    return top ? top->surface : nullptr;
}

// Counts all visible windows even past max, so a null buffer can be used to ask for the size. With
// five visible and max 3, three handles are written and 5 is returned.
int QvVisibleTopLevelWindows(HWND* out, int max) {
    int n = 0;
    for (Window* t : Desktop()->children) {
        if (!(t->style & WS_VISIBLE)) continue;
        if (out && n < max) out[n] = t->handle;
        ++n;
    }
    return n;
}

namespace qvwin {
HBRUSH ClassBrush(Window* w) { return ResolveBrush(w->cls->background); }
HBRUSH BrushFromValue(HBRUSH b) { return ResolveBrush(b); }
void ResetPaint() { P().dcs.clear(); }
}  // namespace qvwin
