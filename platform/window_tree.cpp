// The window tree: parents, owners, children, z-order and enumeration.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/instancelink.h"
#include "platform/window_state.h"

using namespace qvwin;

// ---------------------------------------------------------------------------
// The tree
// ---------------------------------------------------------------------------
HWND GetDesktopWindow() { return Desktop()->handle; }

HWND GetParent(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) return nullptr;
    // A child placed directly on the desktop reports no parent, although its parent pointer is
    // set.
    if (w->style & WS_CHILD) return w->parent && w->parent != S().desktop ? w->parent->handle : nullptr;
    if (w->style & WS_POPUP) return w->owner ? w->owner->handle : nullptr;
    return nullptr;
}

HWND QvTopLevelOf(HWND hwnd) {
    while (hwnd && (static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE)) & WS_CHILD)) hwnd = GetParent(hwnd);
    // Null also when the chain of children ends at the desktop, because GetParent gives null
    // there.
    return hwnd;
}

HWND SetParent(HWND childHandle, HWND newParentHandle) {
    State& s = S();
    Window* w = Get(childHandle);
    Window* np = newParentHandle ? Get(newParentHandle) : Desktop();
    // Moving a window below itself or one of its descendants would close a loop in the tree, and a
    // recursive walk such as CollectDescendants would never end.
    if (!w || !np || w == s.desktop || InSubtree(w, np)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Window* old = w->parent;
    bool wasVisible = ReallyVisible(w);
    // The area left behind is invalidated before Unlink, while w can still be measured in its old
    // place. With the old client origin at (100, 50), a window at (130, 90) starts at (30, 40)
    // locally.
    if (wasVisible && old != s.desktop) {
        POINT po = ClientOriginScreen(old);
        RECT r = WindowRectScreen(w);
        RECT local{r.left - po.x, r.top - po.y, r.right - po.x, r.bottom - po.y};
        InvalidateClient(old, &local, true, true);
    }
    // Read before the parent changes, as it is compared with the new place below.
    bool wasTop = IsTopLevel(w);
    Unlink(w);
    w->parent = np;
    // The front of the children list is the top of the z-order.
    np->children.insert(np->children.begin(), w);
    if (np == s.desktop) LinkAfter(w, HWND_TOP);
    // Leaving the desktop reports QV_WINDOW_DESTROYED although w lives on as a child; only its
    // standing as a top-level window ends.
    if (wasTop && np != s.desktop) {
        Notify(w, QV_WINDOW_DESTROYED, nullptr);
        DropSurface(w);
    } else if (!wasTop && np == s.desktop) {
        SurfaceFollowsWindow(w);
    }
    if (ReallyVisible(w)) {
        w->ncPaintNeeded = true;
        InvalidateClient(w, nullptr, true, true);
        if (np == s.desktop) Notify(w, QV_WINDOW_SHOWN, nullptr);
    }
    return old == s.desktop ? s.desktop->handle : old->handle;
}

HWND GetWindow(HWND hwnd, UINT relation) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (relation == GW_CHILD) return w->children.empty() ? nullptr : w->children.front()->handle;
    if (relation == GW_OWNER) return w->owner ? w->owner->handle : nullptr;
    // A window without a parent has no siblings to walk.
    if (!w->parent) return nullptr;
    auto& v = w->parent->children;
    auto it = std::find(v.begin(), v.end(), w);
    switch (relation) {
        case GW_HWNDFIRST: return v.front()->handle;
        case GW_HWNDLAST: return v.back()->handle;
        // Next means one place further from the front, so lower in the z-order.
        case GW_HWNDNEXT: return (it + 1) == v.end() ? nullptr : (*(it + 1))->handle;
        case GW_HWNDPREV: return it == v.begin() ? nullptr : (*(it - 1))->handle;
        default: return nullptr;
    }
}

HWND GetTopWindow(HWND hwnd) {
    Window* w = hwnd ? Get(hwnd) : Desktop();
    if (!w || w->children.empty()) return nullptr;
    return w->children.front()->handle;
}

HWND GetDlgItem(HWND parent, int id) {
    Window* p = Get(parent);
    if (!p) return nullptr;
    for (Window* c : p->children) {
        // Only direct children are searched, and with duplicate ids the topmost one wins.
        if (static_cast<int>(c->id) == id) return c->handle;
    }
    return nullptr;
}

int GetDlgCtrlID(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w || !(w->style & WS_CHILD)) return 0;
    return static_cast<int>(w->id);
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
    std::vector<HWND> list;
    // Handles are copied first because proc may create, destroy or reorder windows. Each is looked
    // up again before its call, so windows destroyed meanwhile are skipped.
    for (Window* t : Desktop()->children) list.push_back(t->handle);
    for (HWND h : list) {
        if (!Get(h)) continue;
        if (!proc(h, param)) return FALSE;
    }
    return TRUE;
}

namespace {
void CollectDescendants(Window* w, std::vector<HWND>& out) {
    for (Window* c : w->children) {
        // A window goes in before its own children: A with child B, followed by sibling C, gives
        // A, B, C.
        out.push_back(c->handle);
        CollectDescendants(c, out);
    }
}
}  // namespace

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    Window* p = parent ? Get(parent) : Desktop();
    if (!p) return FALSE;
    std::vector<HWND> list;
    CollectDescendants(p, list);
    for (HWND h : list) {
        if (!Get(h)) continue;
        if (!proc(h, param)) return FALSE;
    }
    return TRUE;
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
    WndClass* cls = className ? FindClass(className) : nullptr;
    for (Window* t : Desktop()->children) {
        // An unknown class name leaves cls null, so nothing matches here, but the remote search
        // still runs.
        if (className && (!cls || t->cls != cls)) continue;
        if (windowName && !EqualNoCase(t->text, windowName)) continue;
        return t->handle;
    }
    // None here: the same user's other instance may have one.
    return QvFindRemoteWindow(className, windowName);
}

BOOL BringWindowToTop(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) return FALSE;
    // The four zeros are ignored because the flags keep position and size.
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

