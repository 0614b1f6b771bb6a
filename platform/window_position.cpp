// Rectangles and positions: moving, sizing, showing and placement, and the
// mapping of points between windows.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/window_state.h"

using namespace qvwin;

namespace qvwin {

// Moves, sizes, re-orders, shows or hides w and sends the WM_WINDOWPOS* messages.
BOOL DoSetWindowPos(Window* w, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    State& s = S();
    // The handle outlives the pointer: w has to be looked up again after every step that can run a
    // window procedure.
    HWND h = w->handle;
    if (w == s.desktop) return FALSE;
    if (!(flags & SWP_NOSIZE)) {
        cx = std::max(cx, 0);
        cy = std::max(cy, 0);
    }
    WINDOWPOS wp{h, insertAfter, x, y, cx, cy, flags};
    // Ignored coordinates are replaced by the current ones, so the WM_WINDOWPOSCHANGING handler
    // sees real values.
    if (flags & SWP_NOMOVE) {
        wp.x = w->rect.left;
        wp.y = w->rect.top;
    }
    if (flags & SWP_NOSIZE) {
        wp.cx = Width(w->rect);
        wp.cy = Height(w->rect);
    }
    if (!(flags & SWP_NOSENDCHANGING) && !(flags & SWP_NOMOVE && flags & SWP_NOSIZE && flags & SWP_NOZORDER &&
                                            !(flags & (SWP_SHOWWINDOW | SWP_HIDEWINDOW | SWP_FRAMECHANGED)) &&
                                            false)) {
        Send(w, WM_WINDOWPOSCHANGING, 0, reinterpret_cast<LPARAM>(&wp));
        w = Get(h);
        if (!w) return FALSE;
    }
    // The handler may have changed the flags as well as the numbers, so both are read back from
    // wp.
    flags = wp.flags;
    // The old state is recorded after the handler ran and before the rectangle is written. The
    // comparisons and the repaint of the uncovered area below depend on it.
    RECT oldRect = w->rect;
    RECT oldClient = w->lastClient;
    bool wasVisible = ReallyVisible(w);
    Window* top = TopLevelOf(w);
    RECT oldScreen = WindowRectScreen(w);

    RECT nr = w->rect;
    if (!(flags & SWP_NOMOVE)) {
        nr.left = wp.x;
        nr.top = wp.y;
    }
    int ncx = (flags & SWP_NOSIZE) ? Width(w->rect) : std::max(wp.cx, 0);
    int ncy = (flags & SWP_NOSIZE) ? Height(w->rect) : std::max(wp.cy, 0);
    nr.right = nr.left + ncx;
    nr.bottom = nr.top + ncy;
    w->rect = nr;
    // The normal rectangle follows the window only while it is neither minimised nor maximised;
    // otherwise the size to restore to would be overwritten.
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = nr;

    bool zChanged = false;
    if (!(flags & SWP_NOZORDER) && w->parent) {
        // A copy of the order before relinking tells a real change from a request that puts the
        // window back where it was.
        auto before = w->parent->children;
        if (insertAfter == HWND_TOPMOST) w->exStyle |= WS_EX_TOPMOST;
        if (insertAfter == HWND_NOTOPMOST) w->exStyle &= ~WS_EX_TOPMOST;
        LinkAfter(w, wp.hwndInsertAfter);
        zChanged = before != w->parent->children;
    }
    if (flags & SWP_SHOWWINDOW) w->style |= WS_VISIBLE;
    if (flags & SWP_HIDEWINDOW) w->style &= ~WS_VISIBLE;
    bool nowVisible = ReallyVisible(w);

    RECT newClient = ClientRectParentCoords(w);
    w->lastClient = newClient;
    bool sizeChanged = Width(oldRect) != Width(nr) || Height(oldRect) != Height(nr);
    bool moved = oldRect.left != nr.left || oldRect.top != nr.top;
    bool clientSized = Width(oldClient) != Width(newClient) || Height(oldClient) != Height(newClient);
    bool clientMoved = oldClient.left != newClient.left || oldClient.top != newClient.top;

    // Only top-level windows have a surface and are known to the backend. The surface is resized
    // before the repainting below invalidates the window.
    if (IsTopLevel(w)) {
        if (sizeChanged) SurfaceFollowsWindow(w);
        if (moved && nowVisible) Notify(w, QV_WINDOW_MOVED, nullptr);
        if (zChanged) Notify(w, QV_WINDOW_ZORDER, nullptr);
        if (nowVisible && !wasVisible) Notify(w, QV_WINDOW_SHOWN, nullptr);
        if (!nowVisible && wasVisible) Notify(w, QV_WINDOW_HIDDEN, nullptr);
    }

    // Repainting: what the window uncovered in its parent and what it shows anew.
    if (!(flags & SWP_NOREDRAW)) {
        if (!IsTopLevel(w) && wasVisible && (moved || sizeChanged || !nowVisible || zChanged)) {
            Window* p = w->parent;
            POINT po = ClientOriginScreen(p);
            // The old screen rectangle in the parent's client coordinates. With the parent's
            // client origin at x 100, an old left edge of 150 becomes 50.
            RECT old{oldScreen.left - po.x, oldScreen.top - po.y, oldScreen.right - po.x, oldScreen.bottom - po.y};
            InvalidateClient(p, &old, true, true);
            // A parent that clips its children leaves them alone above; the
            // siblings the window covered show through now, frames (scroll
            // bars) included, even where they were drawn while it still stood
            // there.
            if (p->style & WS_CLIPCHILDREN) {
                for (Window* sib : p->children) {
                    if (sib == w || !(sib->style & WS_VISIBLE)) continue;
                    const RECT sr = WindowRectScreen(sib);
                    const RECT hit = Intersect(sr, oldScreen);
                    if (Empty(hit)) continue;
                    sib->ncPaintNeeded = true;
                    const POINT co = ClientOriginScreen(sib);
                    const RECT local = Offset(hit, -co.x, -co.y);
                    InvalidateClient(sib, &local, true, true);
                }
            }
        }
        // A moved top-level window keeps its pixels, since its surface moves along with it. A
        // moved or restacked child shares that surface with its parent and must be drawn again.
        if (nowVisible && (!wasVisible || sizeChanged || (moved && !IsTopLevel(w)) || (flags & SWP_FRAMECHANGED) ||
                           (zChanged && !IsTopLevel(w)))) {
            w->ncPaintNeeded = true;
            InvalidateClient(w, nullptr, true, true);
        }
    }
    if (flags & SWP_FRAMECHANGED) w->ncPaintNeeded = true;
    (void)top;

    if (!(flags & SWP_NOACTIVATE) && IsTopLevel(w) && nowVisible && s.active != h) {
        ApplyActivation(h, WA_ACTIVE);
        w = Get(h);
        // Activation runs handlers that may destroy the window. The move itself is finished by
        // then, so the call still succeeds.
        if (!w) return TRUE;
    }

    // The message reports what really happened: SWP_NOSIZE and SWP_NOMOVE are added when the
    // result equals the old rectangle, even if the caller asked for a change.
    WINDOWPOS done{h, wp.hwndInsertAfter, nr.left, nr.top, Width(nr), Height(nr), flags};
    if (!clientSized) done.flags |= kSwpNoClientSize;
    if (!clientMoved) done.flags |= kSwpNoClientMove;
    if (!sizeChanged) done.flags |= SWP_NOSIZE;
    if (!moved) done.flags |= SWP_NOMOVE;
    Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
    return TRUE;
}

// A null handle stands for the desktop, while a handle that does not resolve gives null, which
// MapWindowPoints reports as an error.
Window* ParentForPoints(HWND hwnd) { return hwnd ? Get(hwnd) : Desktop(); }

int Clamp16(int v) { return v; }

}  // namespace qvwin

// ---------------------------------------------------------------------------
// Rectangles and positions
// ---------------------------------------------------------------------------
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = Get(hwnd);
    if (!w || !rect) return FALSE;
    *rect = WindowRectScreen(w);
    return TRUE;
}

// Only the size is taken over; the corner is always 0,0 because the result is in client
// coordinates.
BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = Get(hwnd);
    if (!w || !rect) return FALSE;
    RECT c = ClientRectLocal(w);
    *rect = RECT{0, 0, Width(c), Height(c)};
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    // A style with neither WS_POPUP nor WS_CHILD is an overlapped window, which has a caption even
    // if the bit was not passed.
    if (!(style & (WS_POPUP | WS_CHILD))) style |= WS_CAPTION;
    int fx = FrameWidth(style, exStyle);
    int fy = FrameHeight(style, exStyle);
    // Grows a client rectangle to the window around it. With a frame of 4, a caption of 20 and no
    // menu, {0,0,100,50} becomes {-4,-24,104,54}.
    rect->left -= fx;
    rect->right += fx;
    rect->top -= fy;
    rect->bottom += fy;
    // WS_CAPTION consists of two bits, one of them WS_BORDER. Testing the full mask keeps a window
    // with only a border from gaining caption height.
    if ((style & WS_CAPTION) == WS_CAPTION)
        rect->top -= GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    if (menu) rect->top -= GetSystemMetrics(SM_CYMENU);
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) { return AdjustWindowRectEx(rect, style, menu, 0); }

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    BOOL r = DoSetWindowPos(w, insertAfter, x, y, cx, cy, flags);
    // Runs last, when w is no longer needed. ShowWindow calls DoSetWindowPos directly and collects
    // once at its own end.
    CollectGarbage();
    return r;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
    return SetWindowPos(hwnd, nullptr, x, y, width, height,
                        SWP_NOZORDER | SWP_NOACTIVATE | (repaint ? 0u : static_cast<UINT>(SWP_NOREDRAW)));
}

namespace {

RECT MinimizedRect(Window* w) {
    int cx = GetSystemMetrics(SM_CXMINIMIZED);
    int cy = GetSystemMetrics(SM_CYMINIMIZED);
    // A stored position of -1,-1 means none was set. One coordinate other than -1 is enough for it
    // to count.
    if (w->minPos.x != -1 || w->minPos.y != -1) return RECT{w->minPos.x, w->minPos.y, w->minPos.x + cx, w->minPos.y + cy};
    RECT area;
    if (IsTopLevel(w)) {
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0);
    } else {
        RECT c = ClientRectLocal(w->parent);
        area = RECT{0, 0, Width(c), Height(c)};
    }
    // Icons line up along the bottom of the area, left to right.
    int slot = 0;
    for (Window* sib : w->parent->children) {
        // Each other minimised sibling takes one slot. With two of them and a width of 160, the
        // icon starts 320 to the right of the area's left edge.
        if (sib != w && (sib->style & WS_MINIMIZE)) ++slot;
    }
    int x = area.left + slot * cx;
    return RECT{x, area.bottom - cy, x + cx, area.bottom};
}

}  // namespace

// Works in stages: the command is split into a state and an activate flag, the styles and target
// rectangle are worked out, then DoSetWindowPos applies them. The result says whether the window
// was visible before, not whether the call succeeded.
BOOL ShowWindow(HWND hwnd, int cmd) {
    State& s = S();
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    BOOL wasVisible = (w->style & WS_VISIBLE) ? TRUE : FALSE;
    bool top = IsTopLevel(w);
    UINT swp = SWP_NOZORDER;
    bool show = true;
    // Only top-level windows can take activation, so a child starts with false whatever the
    // command.
    bool activate = top;
    enum { Keep, Minimize, Maximize, Restore } state = Keep;
    switch (cmd) {
        case SW_HIDE:
            // Hiding a hidden window ends here, without sending any message.
            if (!wasVisible) return FALSE;
            show = false;
            activate = false;
            break;
        case SW_SHOWNORMAL:
        case SW_SHOWDEFAULT:
        case SW_RESTORE: state = Restore; break;
        case SW_SHOWNOACTIVATE:
            state = Restore;
            activate = false;
            break;
        case SW_SHOW: break;
        case SW_SHOWNA:
            activate = false;
            break;
        case SW_SHOWMAXIMIZED: state = Maximize; break;
        case SW_SHOWMINIMIZED: state = Minimize; break;
        case SW_MINIMIZE:
        case SW_SHOWMINNOACTIVE:
        case SW_FORCEMINIMIZE:
            state = Minimize;
            activate = false;
            break;
        default: return wasVisible;
    }

    // WM_SHOWWINDOW goes out only when visibility will change, and before it does.
    if (show && !wasVisible) {
        Send(w, WM_SHOWWINDOW, TRUE, 0);
        if (!(w = Get(hwnd))) return wasVisible;
    } else if (!show) {
        Send(w, WM_SHOWWINDOW, FALSE, 0);
        if (!(w = Get(hwnd))) return wasVisible;
    }

    RECT target = w->rect;
    bool stateChange = false;
    if (state == Restore && (w->style & WS_MINIMIZE)) {
        // A handler that returns zero refuses the restore, and the window stays minimised.
        if (!Send(w, WM_QUERYOPEN, 0, 0)) return wasVisible;
        if (!(w = Get(hwnd))) return wasVisible;
        if (w->restoreToMaximized) {
            state = Maximize;  // the maximise step below clears WS_MINIMIZE
        } else {
            w->style &= ~WS_MINIMIZE;
            target = w->normalRect;
            stateChange = true;
        }
    } else if (state == Restore && (w->style & WS_MAXIMIZE)) {
        w->style &= ~WS_MAXIMIZE;
        target = w->normalRect;
        stateChange = true;
    }
    if (state == Maximize && !(w->style & WS_MAXIMIZE)) {
        // While minimised, w->rect is the icon, so the normal rectangle saved earlier must be
        // kept.
        if (!(w->style & WS_MINIMIZE)) w->normalRect = w->rect;
        MINMAXINFO mmi{};
        GetMinMax(w, &mmi);
        if (!(w = Get(hwnd))) return wasVisible;
        w->style &= ~WS_MINIMIZE;
        w->style |= WS_MAXIMIZE;
        w->restoreToMaximized = false;
        target = RECT{mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxPosition.x + mmi.ptMaxSize.x,
                      mmi.ptMaxPosition.y + mmi.ptMaxSize.y};
        stateChange = true;
    } else if (state == Maximize && (w->style & WS_MINIMIZE)) {
        w->style &= ~WS_MINIMIZE;
        stateChange = true;
    }
    if (state == Minimize && !(w->style & WS_MINIMIZE)) {
        if (!(w->style & WS_MAXIMIZE)) w->normalRect = w->rect;
        // Must be read before WS_MAXIMIZE is cleared on the next line; a later restore uses it to
        // go back to maximised.
        w->restoreToMaximized = (w->style & WS_MAXIMIZE) != 0;
        w->style &= ~WS_MAXIMIZE;
        w->style |= WS_MINIMIZE;
        target = MinimizedRect(w);
        stateChange = true;
        // A minimised window hands activation to the next candidate, except with SW_SHOWMINIMIZED,
        // which leaves it active.
        if (top && s.active == hwnd && cmd != SW_SHOWMINIMIZED) {
            HWND next = NextActivationCandidate(w);
            ApplyActivation(next, WA_ACTIVE);
            if (!(w = Get(hwnd))) return wasVisible;
        }
        // Keyboard input must not go on to a control inside a minimised window.
        if (s.focus && InSubtree(w, Get(s.focus))) {
            SetFocusTo(nullptr);
            if (!(w = Get(hwnd))) return wasVisible;
        }
    }

    if (!show) {
        swp |= SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        // Both facts are read before hiding, because the handlers run by DoSetWindowPos may move
        // activation or focus.
        bool hadActive = s.active == hwnd;
        bool hadFocus = s.focus && InSubtree(w, Get(s.focus));
        DoSetWindowPos(w, nullptr, 0, 0, 0, 0, swp);
        if (!(w = Get(hwnd))) return wasVisible;
        if (hadActive) {
            ApplyActivation(NextActivationCandidate(w), WA_ACTIVE);
            if (!(w = Get(hwnd))) return wasVisible;
        }
        // Focus is moved only if it is still inside the hidden window, since activating another
        // window may already have taken it. A hidden child hands it to its parent.
        if (hadFocus && s.focus && InSubtree(w, Get(s.focus))) SetFocusTo(top ? nullptr : w->parent->handle);
    } else {
        swp |= SWP_SHOWWINDOW;
        // Without a change of state the target is only the rectangle read earlier, so position and
        // size are left alone.
        if (!stateChange) swp |= SWP_NOMOVE | SWP_NOSIZE;
        if (!activate) swp |= SWP_NOACTIVATE;
        if (stateChange) swp |= SWP_FRAMECHANGED;
        DoSetWindowPos(w, nullptr, target.left, target.top, Width(target), Height(target), swp);
        if (!(w = Get(hwnd))) return wasVisible;
    }
    CollectGarbage();
    return wasVisible;
}

BOOL GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* wp) {
    Window* w = Get(hwnd);
    if (!w || !wp) return FALSE;
    wp->length = sizeof(WINDOWPLACEMENT);
    // The flag is reported only while the window is minimised, the one state in which a restore
    // looks at it.
    wp->flags = w->restoreToMaximized && (w->style & WS_MINIMIZE) ? static_cast<UINT>(WPF_RESTORETOMAXIMIZED) : 0u;
    if (!(w->style & WS_VISIBLE))
        wp->showCmd = SW_HIDE;
    else if (w->style & WS_MINIMIZE)
        wp->showCmd = SW_SHOWMINIMIZED;
    else if (w->style & WS_MAXIMIZE)
        wp->showCmd = SW_SHOWMAXIMIZED;
    else
        wp->showCmd = SW_SHOWNORMAL;
    // While minimised or maximised, the actual position is reported; otherwise the stored one,
    // which may be -1,-1 for the icon.
    wp->ptMinPosition = (w->style & WS_MINIMIZE) ? POINT{w->rect.left, w->rect.top} : w->minPos;
    wp->ptMaxPosition = (w->style & WS_MAXIMIZE) ? POINT{w->rect.left, w->rect.top} : w->maxPos;
    wp->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
    return TRUE;
}

// Stores the placement and then lets ShowWindow carry out the state change. The positions and the
// restore flag have to be set first because ShowWindow reads them.
BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
    Window* w = Get(hwnd);
    if (!w || !wp) return FALSE;
    if (wp->flags & WPF_SETMINPOSITION) w->minPos = wp->ptMinPosition;
    w->maxPos = wp->ptMaxPosition;
    w->restoreToMaximized = (wp->flags & WPF_RESTORETOMAXIMIZED) != 0;
    const RECT& r = wp->rcNormalPosition;
    // A minimised or maximised window only remembers the rectangle for its next restore; a normal
    // one is moved to it at once.
    if (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) {
        w->normalRect = r;
    } else {
        SetWindowPos(hwnd, nullptr, r.left, r.top, Width(r), Height(r), SWP_NOZORDER | SWP_NOACTIVATE);
        if (!(w = Get(hwnd))) return TRUE;
    }
    ShowWindow(hwnd, static_cast<int>(wp->showCmd));
    if ((w = Get(hwnd)) && !(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = w->rect;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point) {
    Window* w = Get(hwnd);
    if (!w || !point) return FALSE;
    POINT o = ClientOriginScreen(w);
    point->x += o.x;
    point->y += o.y;
    return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
    Window* w = Get(hwnd);
    if (!w || !point) return FALSE;
    POINT o = ClientOriginScreen(w);
    point->x -= o.x;
    point->y -= o.y;
    return TRUE;
}

int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
    Window* f = ParentForPoints(from);
    Window* t = ParentForPoints(to);
    if (!f || !t) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    POINT of = ClientOriginScreen(f);
    POINT ot = ClientOriginScreen(t);
    int dx = of.x - ot.x;
    int dy = of.y - ot.y;
    // The shift is the difference between the client origins. From x 100 to x 30 it is 70, so a
    // point at 5 becomes 75. With null points only the shift is returned.
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    // The x shift is in the low word and the y shift in the high word. Two windows with the same
    // origin return 0, just like a failure.
    return static_cast<int>(MAKELONG(static_cast<WORD>(Clamp16(dx)), static_cast<WORD>(Clamp16(dy))));
}

namespace {
// The right and bottom edges are outside, so windows that touch do not both claim the shared edge.
bool PtIn(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

Window* DeepestAt(Window* w, POINT screen) {
    // w contains the point. A visible, enabled child under the point takes it.
    RECT client = ClientRectLocal(w);
    RECT wr = WindowRectScreen(w);
    RECT cs{wr.left + client.left, wr.top + client.top, wr.left + client.right, wr.top + client.bottom};
    // A point on the frame or caption belongs to w itself, since children live inside the client
    // area.
    if (!PtIn(cs, screen)) return w;
    for (Window* c : w->children) {
        if (!(c->style & WS_VISIBLE)) continue;
        if (!PtIn(WindowRectScreen(c), screen)) continue;
        // A disabled child gives the point to its parent; siblings beneath it are not tried.
        if (c->style & WS_DISABLED) return w;
        return DeepestAt(c, screen);
    }
    return w;
}
}  // namespace

HWND WindowFromPoint(POINT point) {
    for (Window* t : Desktop()->children) {
        if (!(t->style & WS_VISIBLE)) continue;
        if (!PtIn(WindowRectScreen(t), point)) continue;
        // The first visible hit in the desktop's list wins, and the search goes on only inside
        // that window.
        return DeepestAt(t, point)->handle;
    }
    return nullptr;
}

// Looks at direct children only and does not skip hidden or disabled ones. A point outside the
// client area gives null, one that hits no child gives the parent itself.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
    Window* p = Get(parent);
    if (!p) return nullptr;
    RECT c = ClientRectLocal(p);
    RECT local{0, 0, Width(c), Height(c)};
    if (!PtIn(local, point)) return nullptr;
    POINT o = ClientOriginScreen(p);
    POINT screen{point.x + o.x, point.y + o.y};
    for (Window* ch : p->children) {
        if (PtIn(WindowRectScreen(ch), screen)) return ch->handle;
    }
    return parent;
}

