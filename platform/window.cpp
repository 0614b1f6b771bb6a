// Windows: classes, the window tree and z-order, styles, rectangles, showing,
// positioning, focus, activation, capture, window longs and the default window
// procedure. Messages reach window procedures in the order Windows sends them.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/window_internal.h"

namespace qvwin {
namespace {

// Internal SWP flags reported in WM_WINDOWPOSCHANGED when the client area did not
// move or change size.
constexpr UINT kSwpNoClientSize = 0x0800;
constexpr UINT kSwpNoClientMove = 0x1000;

constexpr DWORD kErrorTopLevelChild = 1406;
constexpr DWORD kErrorClassHasWindows = 1412;
constexpr DWORD kErrorInvalidIndex = 1413;

struct State {
    std::unordered_map<uintptr_t, std::unique_ptr<Window>> windows;
    std::vector<std::unique_ptr<Window>> graveyard;  // destroyed, freed when no procedure runs
    std::map<std::string, std::unique_ptr<WndClass>> classes;  // upper-case name
    ATOM nextAtom = 0xC000;
    uintptr_t nextHandle = 0x10000;
    Window* desktop = nullptr;
    HWND focus = nullptr;
    HWND active = nullptr;
    HWND capture = nullptr;
    int sendDepth = 0;
    // Window procedures handed out as 32-bit values by GetWindowLongA(GWL_WNDPROC).
    std::vector<WNDPROC> procTokens;
};

State& S() {
    static State s;
    return s;
}

std::string Upper(const char* s) {
    std::string r = s ? s : "";
    for (char& c : r) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return r;
}

bool EqualNoCase(const std::string& a, const char* b) { return Upper(a.c_str()) == Upper(b); }

LRESULT DesktopProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_ERASEBKGND) return 1;
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

WndClass* FindClass(LPCSTR name) {
    State& s = S();
    if (name == nullptr) return nullptr;
    if (IS_INTRESOURCE(name)) {
        ATOM atom = static_cast<ATOM>(reinterpret_cast<uintptr_t>(name));
        for (auto& [key, cls] : s.classes) {
            if (cls->atom == atom) return cls.get();
        }
        return nullptr;
    }
    auto it = s.classes.find(Upper(name));
    return it == s.classes.end() ? nullptr : it->second.get();
}

void CollectGarbage() {
    State& s = S();
    if (s.sendDepth == 0 && !s.graveyard.empty()) s.graveyard.clear();
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

RECT ClientRectParentCoords(const Window* w) {
    RECT c = ClientRectLocal(w);
    c.left += w->rect.left;
    c.right += w->rect.left;
    c.top += w->rect.top;
    c.bottom += w->rect.top;
    return c;
}

void Unlink(Window* w) {
    if (!w->parent) return;
    auto& v = w->parent->children;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
}

// Inserts w among its siblings: after `after` (null: on top; HWND_BOTTOM: at the
// bottom). Topmost top-level windows stay above the others.
void LinkAfter(Window* w, HWND after) {
    auto& v = w->parent->children;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
    bool topLevel = w->parent == S().desktop;
    bool topmost = topLevel && (w->exStyle & WS_EX_TOPMOST);
    auto firstNonTopmost = [&]() {
        size_t i = 0;
        if (topLevel) {
            while (i < v.size() && (v[i]->exStyle & WS_EX_TOPMOST)) ++i;
        }
        return i;
    };
    size_t pos;
    if (after == HWND_TOP || after == HWND_TOPMOST || after == HWND_NOTOPMOST) {
        pos = topmost ? 0 : firstNonTopmost();
    } else if (after == HWND_BOTTOM) {
        pos = v.size();
        if (topmost) pos = firstNonTopmost();
    } else {
        Window* a = Get(after);
        auto it = a ? std::find(v.begin(), v.end(), a) : v.end();
        pos = it == v.end() ? (topmost ? 0 : firstNonTopmost()) : static_cast<size_t>(it - v.begin()) + 1;
        if (topLevel && !topmost) pos = std::max(pos, firstNonTopmost());
        if (topmost) pos = std::min(pos, firstNonTopmost());
    }
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(std::min(pos, v.size())), w);
}

bool InSubtree(const Window* root, const Window* w) {
    for (; w; w = w->parent) {
        if (w == root) return true;
    }
    return false;
}

WPARAM SizeKind(const Window* w) {
    if (w->style & WS_MINIMIZE) return SIZE_MINIMIZED;
    if (w->style & WS_MAXIMIZE) return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

void SendSizeMove(Window* w) {
    HWND h = w->handle;
    RECT c = ClientRectLocal(w);
    Send(w, WM_SIZE, SizeKind(w), MAKELPARAM(Width(c), Height(c)));
    w = Get(h);
    if (!w) return;
    RECT pc = ClientRectParentCoords(w);
    Send(w, WM_MOVE, 0, MAKELPARAM(pc.left, pc.top));
}

void GetMinMax(Window* w, MINMAXINFO* mmi) {
    int fx = FrameWidth(w->style, w->exStyle);
    int fy = FrameHeight(w->style, w->exStyle);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    mmi->ptReserved = POINT{0, 0};
    if (IsTopLevel(w)) {
        mmi->ptMaxSize = POINT{Width(work) + 2 * fx, Height(work) + 2 * fy};
        mmi->ptMaxPosition = POINT{work.left - fx, work.top - fy};
    } else {
        RECT pc = ClientRectLocal(w->parent);
        mmi->ptMaxSize = POINT{Width(pc) + 2 * fx, Height(pc) + 2 * fy};
        mmi->ptMaxPosition = POINT{-fx, -fy};
    }
    mmi->ptMinTrackSize = POINT{GetSystemMetrics(SM_CXMINTRACK), GetSystemMetrics(SM_CYMINTRACK)};
    mmi->ptMaxTrackSize = POINT{GetSystemMetrics(SM_CXMAXTRACK), GetSystemMetrics(SM_CYMAXTRACK)};
    Send(w, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(mmi));
}

HWND NextActivationCandidate(Window* leaving) {
    // The owner when it can be activated, else the frontmost other visible, enabled
    // top-level window.
    if (leaving->owner && (leaving->owner->style & WS_VISIBLE) && !(leaving->owner->style & WS_DISABLED) &&
        !leaving->owner->destroying)
        return leaving->owner->handle;
    for (Window* t : S().desktop->children) {
        if (t == leaving || t->destroying) continue;
        if (InSubtree(leaving, t)) continue;
        if ((t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) && !(t->exStyle & WS_EX_TOOLWINDOW)) return t->handle;
    }
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------
Window* Get(HWND hwnd) {
    if (!hwnd) return nullptr;
    State& s = S();
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(hwnd));
    return it == s.windows.end() ? nullptr : it->second.get();
}

Window* Desktop() {
    State& s = S();
    if (!s.desktop) {
        auto cls = std::make_unique<WndClass>();
        cls->name = "#32769";
        cls->atom = 32769;
        cls->proc = DesktopProc;
        cls->system = true;
        WndClass* c = cls.get();
        s.classes[cls->name] = std::move(cls);
        auto w = std::make_unique<Window>();
        w->handle = reinterpret_cast<HWND>(s.nextHandle);
        s.nextHandle += 4;
        w->cls = c;
        w->proc = DesktopProc;
        w->style = WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS;
        w->rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        s.desktop = w.get();
        s.windows[reinterpret_cast<uintptr_t>(w->handle)] = std::move(w);
    }
    return s.desktop;
}

bool IsTopLevel(const Window* w) { return w->parent && w->parent == S().desktop; }

Window* TopLevelOf(Window* w) {
    while (w && w->parent && !IsTopLevel(w)) w = w->parent;
    return w && w != S().desktop ? w : nullptr;
}

LRESULT Send(Window* w, UINT msg, WPARAM wParam, LPARAM lParam) {
    State& s = S();
    WNDPROC proc = w->proc;
    HWND h = w->handle;
    if (!proc) return 0;
    ++s.sendDepth;
    LRESULT r = proc(h, msg, wParam, lParam);
    --s.sendDepth;
    return r;
}

int FrameWidth(DWORD style, DWORD exStyle) {
    int f = 0;
    if (style & WS_THICKFRAME)
        f = GetSystemMetrics(SM_CXFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        f = GetSystemMetrics(SM_CXDLGFRAME);
    else if (style & WS_BORDER)
        f = GetSystemMetrics(SM_CXBORDER);
    if (exStyle & WS_EX_CLIENTEDGE) f += GetSystemMetrics(SM_CXEDGE);
    if (exStyle & WS_EX_STATICEDGE) f += GetSystemMetrics(SM_CXBORDER);
    return f;
}

int FrameHeight(DWORD style, DWORD exStyle) {
    int f = 0;
    if (style & WS_THICKFRAME)
        f = GetSystemMetrics(SM_CYFRAME);
    else if ((style & WS_DLGFRAME) || (exStyle & WS_EX_DLGMODALFRAME))
        f = GetSystemMetrics(SM_CYDLGFRAME);
    else if (style & WS_BORDER)
        f = GetSystemMetrics(SM_CYBORDER);
    if (exStyle & WS_EX_CLIENTEDGE) f += GetSystemMetrics(SM_CYEDGE);
    if (exStyle & WS_EX_STATICEDGE) f += GetSystemMetrics(SM_CYBORDER);
    return f;
}

RECT ClientRectLocal(const Window* w) {
    RECT r{0, 0, Width(w->rect), Height(w->rect)};
    if (w == S().desktop) return r;
    if ((w->style & WS_MINIMIZE) && !(w->style & WS_CHILD)) return RECT{0, 0, 0, 0};
    int fx = FrameWidth(w->style, w->exStyle);
    int fy = FrameHeight(w->style, w->exStyle);
    r.left += fx;
    r.right -= fx;
    r.top += fy;
    r.bottom -= fy;
    if ((w->style & WS_CAPTION) == WS_CAPTION)
        r.top += GetSystemMetrics((w->exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    if (!(w->style & WS_CHILD) && w->menu) r.top += MenuBarHeight(const_cast<Window*>(w));
    if ((w->style & WS_VSCROLL) && r.right - r.left >= GetSystemMetrics(SM_CXVSCROLL))
        r.right -= GetSystemMetrics(SM_CXVSCROLL);
    if ((w->style & WS_HSCROLL) && r.bottom - r.top >= GetSystemMetrics(SM_CYHSCROLL))
        r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

POINT ClientOriginScreen(const Window* w) {
    if (!w || w == S().desktop) return POINT{0, 0};
    POINT p = ClientOriginScreen(w->parent);
    RECT c = ClientRectLocal(w);
    return POINT{p.x + w->rect.left + c.left, p.y + w->rect.top + c.top};
}

RECT WindowRectScreen(const Window* w) {
    if (!w || w == S().desktop) return w ? w->rect : RECT{};
    POINT p = ClientOriginScreen(w->parent);
    return RECT{w->rect.left + p.x, w->rect.top + p.y, w->rect.right + p.x, w->rect.bottom + p.y};
}

bool ReallyVisible(const Window* w) {
    for (; w && w != S().desktop; w = w->parent) {
        if (!(w->style & WS_VISIBLE)) return false;
    }
    return w != nullptr;
}

void FocusWindowDestroyed(Window* w) {
    State& s = S();
    if (s.focus && InSubtree(w, Get(s.focus))) s.focus = nullptr;
    if (s.active == w->handle) s.active = nullptr;
    if (s.capture && InSubtree(w, Get(s.capture))) s.capture = nullptr;
}

}  // namespace qvwin

using namespace qvwin;

namespace {

void ApplyActivation(HWND newActive, WORD how);

// The extra bytes of a class or window hold values of any size at any offset:
// the value of type T at index, false when it does not fit there.
template <class T>
bool ReadExtra(const std::vector<unsigned char>& extra, int index, T* value) {
    if (index < 0 || static_cast<size_t>(index) + sizeof(T) > extra.size()) return false;
    std::memcpy(value, extra.data() + index, sizeof(T));
    return true;
}

// Replaces the value of type T at index, handing back the one it held.
template <class T>
bool SwapExtra(std::vector<unsigned char>& extra, int index, T value, T* old) {
    if (!ReadExtra(extra, index, old)) return false;
    std::memcpy(extra.data() + index, &value, sizeof(T));
    return true;
}

// Moves, sizes, re-orders, shows or hides w and sends the WM_WINDOWPOS* messages.
BOOL DoSetWindowPos(Window* w, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
    State& s = S();
    HWND h = w->handle;
    if (w == s.desktop) return FALSE;
    if (!(flags & SWP_NOSIZE)) {
        cx = std::max(cx, 0);
        cy = std::max(cy, 0);
    }
    WINDOWPOS wp{h, insertAfter, x, y, cx, cy, flags};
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
    flags = wp.flags;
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
    if (!(w->style & (WS_MINIMIZE | WS_MAXIMIZE))) w->normalRect = nr;

    bool zChanged = false;
    if (!(flags & SWP_NOZORDER) && w->parent) {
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
            RECT old{oldScreen.left - po.x, oldScreen.top - po.y, oldScreen.right - po.x, oldScreen.bottom - po.y};
            InvalidateClient(p, &old, true, true);
        }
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
        if (!w) return TRUE;
    }

    WINDOWPOS done{h, wp.hwndInsertAfter, nr.left, nr.top, Width(nr), Height(nr), flags};
    if (!clientSized) done.flags |= kSwpNoClientSize;
    if (!clientMoved) done.flags |= kSwpNoClientMove;
    if (!sizeChanged) done.flags |= SWP_NOSIZE;
    if (!moved) done.flags |= SWP_NOMOVE;
    Send(w, WM_WINDOWPOSCHANGED, 0, reinterpret_cast<LPARAM>(&done));
    return TRUE;
}

void SetFocusTo(HWND hwnd);

// Makes newActive (a top-level window, or null) the active window.
void ApplyActivation(HWND newActive, WORD how) {
    State& s = S();
    HWND old = s.active;
    if (old == newActive) return;
    s.active = newActive;
    if (Window* o = Get(old)) {
        Send(o, WM_NCACTIVATE, FALSE, 0);
        if ((o = Get(old))) {
            o->captionActive = false;
            Send(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, (o->style & WS_MINIMIZE) ? 1 : 0),
                 reinterpret_cast<LPARAM>(newActive));
        }
    }
    if (s.active != newActive) return;  // changed again while deactivating
    Window* n = Get(newActive);
    if (!n) {
        if (s.focus) SetFocusTo(nullptr);
        return;
    }
    // The activated window comes to the top of the z-order.
    auto before = s.desktop->children;
    LinkAfter(n, HWND_TOP);
    if (before != s.desktop->children) Notify(n, QV_WINDOW_ZORDER, nullptr);
    Send(n, WM_NCACTIVATE, TRUE, 0);
    if ((n = Get(newActive))) {
        n->captionActive = true;
        Send(n, WM_ACTIVATE, MAKEWPARAM(how, (n->style & WS_MINIMIZE) ? 1 : 0), reinterpret_cast<LPARAM>(old));
    }
}

void SetFocusTo(HWND hwnd) {
    State& s = S();
    HWND old = s.focus;
    if (old == hwnd) return;
    s.focus = hwnd;
    if (Window* o = Get(old)) Send(o, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    if (s.focus != hwnd) return;
    if (Window* n = Get(hwnd)) Send(n, WM_SETFOCUS, reinterpret_cast<WPARAM>(Get(old) ? old : nullptr), 0);
}

void DestroyTree(Window* w) {
    State& s = S();
    HWND h = w->handle;
    Send(w, WM_DESTROY, 0, 0);
    w = Get(h);
    if (!w) return;
    // Children, front to back; each gets WM_DESTROY after its parent.
    while (true) {
        Window* child = nullptr;
        for (Window* c : w->children) {
            if (!c->destroying) {
                child = c;
                break;
            }
        }
        if (!child) break;
        child->destroying = true;
        FocusWindowDestroyed(child);
        DestroyTree(child);
    }
    Send(w, WM_NCDESTROY, 0, 0);
    // Remove from everything.
    RemoveWindowMessages(h);
    InputWindowDestroyed(w);
    DestroyWindowMenus(w);
    if (IsTopLevel(w)) {
        Notify(w, QV_WINDOW_DESTROYED, nullptr);
        DropSurface(w);
    }
    Unlink(w);
    for (auto& [key, other] : s.windows) {
        if (other->owner == w) other->owner = nullptr;
    }
    if (w->cls) --w->cls->windows;
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(h));
    if (it != s.windows.end()) {
        s.graveyard.push_back(std::move(it->second));
        s.windows.erase(it);
    }
}

Window* ParentForPoints(HWND hwnd) { return hwnd ? Get(hwnd) : Desktop(); }

int Clamp16(int v) { return v; }

}  // namespace

// ---------------------------------------------------------------------------
// Classes
// ---------------------------------------------------------------------------
ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    State& s = S();
    Desktop();
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbWndExtra < 0 || wc->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (IS_INTRESOURCE(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::string key = Upper(wc->lpszClassName);
    if (s.classes.count(key)) {
        SetLastError(ERROR_CLASS_ALREADY_EXISTS);
        return 0;
    }
    auto cls = std::make_unique<WndClass>();
    cls->name = wc->lpszClassName;
    cls->atom = s.nextAtom++;
    cls->style = wc->style;
    cls->proc = wc->lpfnWndProc;
    cls->clsExtra = wc->cbClsExtra;
    cls->wndExtra = wc->cbWndExtra;
    cls->instance = wc->hInstance;
    cls->icon = wc->hIcon;
    cls->iconSm = wc->hIconSm;
    cls->cursor = wc->hCursor;
    cls->background = wc->hbrBackground;
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
        cls->menuNameText = wc->lpszMenuName;
        cls->menuName = nullptr;
    } else {
        cls->menuName = wc->lpszMenuName;
    }
    cls->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
    ATOM atom = cls->atom;
    s.classes[key] = std::move(cls);
    return atom;
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
    if (!wc) return 0;
    WNDCLASSEXA ex{};
    ex.cbSize = sizeof(ex);
    ex.style = wc->style;
    ex.lpfnWndProc = wc->lpfnWndProc;
    ex.cbClsExtra = wc->cbClsExtra;
    ex.cbWndExtra = wc->cbWndExtra;
    ex.hInstance = wc->hInstance;
    ex.hIcon = wc->hIcon;
    ex.hCursor = wc->hCursor;
    ex.hbrBackground = wc->hbrBackground;
    ex.lpszMenuName = wc->lpszMenuName;
    ex.lpszClassName = wc->lpszClassName;
    return RegisterClassExA(&ex);
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    State& s = S();
    WndClass* c = FindClass(className);
    if (!c || c->system) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    if (c->windows > 0) {
        SetLastError(kErrorClassHasWindows);
        return FALSE;
    }
    s.classes.erase(Upper(c->name.c_str()));
    return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* wc) {
    WndClass* c = FindClass(className);
    if (!c || !wc) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    wc->style = c->style;
    wc->lpfnWndProc = c->proc;
    wc->cbClsExtra = c->clsExtra;
    wc->cbWndExtra = c->wndExtra;
    wc->hInstance = c->instance;
    wc->hIcon = c->icon;
    wc->hCursor = c->cursor;
    wc->hbrBackground = c->background;
    wc->lpszMenuName = c->menuNameText.empty() ? c->menuName : c->menuNameText.c_str();
    wc->lpszClassName = c->name.c_str();
    return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int bufferMax) {
    Window* w = Get(hwnd);
    if (!w || !buffer || bufferMax <= 0) return 0;
    int n = std::min(static_cast<int>(w->cls->name.size()), bufferMax - 1);
    std::memcpy(buffer, w->cls->name.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

ULONG_PTR GetClassLongPtrA(HWND hwnd, int index) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WndClass* c = w->cls;
    switch (index) {
        case GCL_HBRBACKGROUND: return reinterpret_cast<ULONG_PTR>(c->background);
        case GCL_HCURSOR: return reinterpret_cast<ULONG_PTR>(c->cursor);
        case GCL_HICON: return reinterpret_cast<ULONG_PTR>(c->icon);
        case GCL_HICONSM: return reinterpret_cast<ULONG_PTR>(c->iconSm);
        case GCL_HMODULE: return reinterpret_cast<ULONG_PTR>(c->instance);
        case GCL_CBWNDEXTRA: return static_cast<ULONG_PTR>(c->wndExtra);
        case GCL_CBCLSEXTRA: return static_cast<ULONG_PTR>(c->clsExtra);
        case GCL_WNDPROC: return reinterpret_cast<ULONG_PTR>(c->proc);
        case GCL_STYLE: return c->style;
        case GCW_ATOM: return c->atom;
        case GCL_MENUNAME:
            return c->menuNameText.empty() ? reinterpret_cast<ULONG_PTR>(c->menuName)
                                           : reinterpret_cast<ULONG_PTR>(c->menuNameText.c_str());
        default:
            ULONG_PTR v;
            if (ReadExtra(c->extra, index, &v)) return v;
            SetLastError(kErrorInvalidIndex);
            return 0;
    }
}

ULONG_PTR SetClassLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    WndClass* c = w->cls;
    ULONG_PTR old = GetClassLongPtrA(hwnd, index);
    switch (index) {
        case GCL_HBRBACKGROUND: c->background = reinterpret_cast<HBRUSH>(value); break;
        case GCL_HCURSOR: c->cursor = reinterpret_cast<HCURSOR>(value); break;
        case GCL_HICON: c->icon = reinterpret_cast<HICON>(value); break;
        case GCL_HICONSM: c->iconSm = reinterpret_cast<HICON>(value); break;
        case GCL_WNDPROC: c->proc = reinterpret_cast<WNDPROC>(value); break;
        case GCL_STYLE: c->style = static_cast<UINT>(value); break;
        default:
            LONG_PTR was;
            if (SwapExtra(c->extra, index, value, &was)) break;
            SetLastError(kErrorInvalidIndex);
            return 0;
    }
    return old;
}

DWORD GetClassLongA(HWND hwnd, int index) {
    Window* w = Get(hwnd);
    if (w && index >= 0) {
        DWORD v;
        if (ReadExtra(w->cls->extra, index, &v)) return v;
        SetLastError(kErrorInvalidIndex);
        return 0;
    }
    return static_cast<DWORD>(GetClassLongPtrA(hwnd, index));
}

DWORD SetClassLongA(HWND hwnd, int index, LONG value) {
    Window* w = Get(hwnd);
    if (w && index >= 0) {
        LONG old;
        if (SwapExtra(w->cls->extra, index, value, &old)) return static_cast<DWORD>(old);
        SetLastError(kErrorInvalidIndex);
        return 0;
    }
    return static_cast<DWORD>(SetClassLongPtrA(hwnd, index, value));
}

// ---------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parentHandle, HMENU menu, HINSTANCE instance, LPVOID param) {
    State& s = S();
    Window* desktop = Desktop();
    WndClass* cls = FindClass(className);
    if (!cls || cls->system) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Window* parent = desktop;
    Window* owner = nullptr;
    if (parentHandle && parentHandle != HWND_DESKTOP) {
        Window* p = Get(parentHandle);
        if (!p) {
            SetLastError(ERROR_INVALID_WINDOW_HANDLE);
            return nullptr;
        }
        if (style & WS_CHILD)
            parent = p;
        else
            owner = p == desktop ? nullptr : TopLevelOf(p);
    } else if (style & WS_CHILD) {
        SetLastError(kErrorTopLevelChild);
        return nullptr;
    }

    bool child = parent != desktop;
    bool overlapped = !child && !(style & WS_POPUP);
    if (overlapped) {
        style |= WS_CLIPSIBLINGS | WS_CAPTION;
        if (!(exStyle & WS_EX_DLGMODALFRAME) || (style & WS_THICKFRAME)) exStyle |= WS_EX_WINDOWEDGE;
    }
    // Default positions for overlapped windows: a cascade from the work area corner.
    if (overlapped) {
        static int cascade = 0;
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        if (x == CW_USEDEFAULT) {
            int step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
            x = work.left + step * (cascade % 8);
            y = work.top + step * (cascade % 8);
            ++cascade;
        }
        if (width == CW_USEDEFAULT) {
            width = Width(work) * 3 / 4;
            height = Height(work) * 3 / 4;
        }
    } else {
        if (x == CW_USEDEFAULT) x = y = 0;
        if (width == CW_USEDEFAULT) width = height = 0;
    }

    auto wnd = std::make_unique<Window>();
    Window* w = wnd.get();
    w->handle = reinterpret_cast<HWND>(s.nextHandle);
    s.nextHandle += 4;
    w->cls = cls;
    w->proc = cls->proc;
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->parent = parent;
    w->owner = owner;
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->normalRect = w->rect;
    if (child)
        w->id = static_cast<LONG_PTR>(reinterpret_cast<uintptr_t>(menu));
    else
        w->menu = menu;
    ++cls->windows;
    HWND h = w->handle;
    s.windows[reinterpret_cast<uintptr_t>(h)] = std::move(wnd);
    // Children go to the bottom of their siblings (creation order is tab order);
    // top-level windows to the top.
    parent->children.push_back(w);
    if (!child) LinkAfter(w, HWND_TOP);
    if (!child) SurfaceFollowsWindow(w);

    if ((style & WS_THICKFRAME) || overlapped) {
        MINMAXINFO mmi{};
        GetMinMax(w, &mmi);
        if (!(w = Get(h))) return nullptr;
        int cx = std::clamp<int>(Width(w->rect), std::min<int>(mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x),
                                 mmi.ptMaxTrackSize.x);
        int cy = std::clamp<int>(Height(w->rect), std::min<int>(mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y),
                                 mmi.ptMaxTrackSize.y);
        w->rect.right = w->rect.left + cx;
        w->rect.bottom = w->rect.top + cy;
        w->normalRect = w->rect;
        if (!child) SurfaceFollowsWindow(w);
    }

    CREATESTRUCTA cs{param,       instance, menu,       parentHandle, height,   width,
                     y,           x,        static_cast<LONG>(style), windowName, className, exStyle};
    cs.cx = Width(w->rect);
    cs.cy = Height(w->rect);
    if (!Send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if ((w = Get(h))) {
            w->destroying = true;
            FocusWindowDestroyed(w);
            // No WM_DESTROY: the window was never created.
            Send(w, WM_NCDESTROY, 0, 0);
            if ((w = Get(h))) {
                w->proc = nullptr;
                DestroyTree(w);
            }
        }
        CollectGarbage();
        return nullptr;
    }
    if (!(w = Get(h))) return nullptr;
    if (Send(w, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(h);
        CollectGarbage();
        return nullptr;
    }
    if (!(w = Get(h))) return nullptr;
    w->lastClient = ClientRectParentCoords(w);
    SendSizeMove(w);
    if (!(w = Get(h))) return nullptr;
    if (child && !(exStyle & WS_EX_NOPARENTNOTIFY)) {
        for (Window* p = w->parent; p && p != desktop; p = p->parent) {
            Send(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(w->id)), reinterpret_cast<LPARAM>(h));
            if (!Get(h) || (p->exStyle & WS_EX_NOPARENTNOTIFY) || IsTopLevel(p)) break;
        }
        if (!(w = Get(h))) return nullptr;
    }
    if (style & WS_VISIBLE) {
        int cmd = SW_SHOW;
        if (style & WS_MAXIMIZE) cmd = SW_SHOWMAXIMIZED;
        if (style & WS_MINIMIZE) cmd = SW_SHOWMINIMIZED;
        if (style & (WS_MAXIMIZE | WS_MINIMIZE)) w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        ShowWindow(h, cmd);
    }
    return Get(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    State& s = S();
    Window* w = Get(hwnd);
    if (!w || w == s.desktop) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (w->destroying) return TRUE;
    // Owned windows go first.
    bool again = true;
    while (again) {
        again = false;
        for (auto& [key, other] : s.windows) {
            if (other->owner == w && !other->destroying) {
                DestroyWindow(other->handle);
                again = true;
                break;
            }
        }
        if (!(w = Get(hwnd))) return TRUE;
    }
    if (w->style & WS_VISIBLE) {
        DoSetWindowPos(w, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (!(w = Get(hwnd))) return TRUE;
    }
    if (s.active == hwnd) {
        HWND next = NextActivationCandidate(w);
        ApplyActivation(next, WA_ACTIVE);
        if (!(w = Get(hwnd))) return TRUE;
    }
    if (s.focus && InSubtree(w, Get(s.focus))) {
        // The focus leaves the dying window for its parent (or nothing).
        SetFocusTo(IsTopLevel(w) ? nullptr : w->parent->handle);
        if (!(w = Get(hwnd))) return TRUE;
    }
    if (s.capture && InSubtree(w, Get(s.capture))) ReleaseCapture();
    if (!(w = Get(hwnd))) return TRUE;
    if (!IsTopLevel(w) && !(w->exStyle & WS_EX_NOPARENTNOTIFY)) {
        for (Window* p = w->parent; p && p != s.desktop; p = p->parent) {
            Send(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(w->id)),
                 reinterpret_cast<LPARAM>(hwnd));
            if (!Get(hwnd) || (p->exStyle & WS_EX_NOPARENTNOTIFY) || IsTopLevel(p)) break;
        }
        if (!(w = Get(hwnd))) return TRUE;
    }
    w->destroying = true;
    FocusWindowDestroyed(w);
    DestroyTree(w);
    CollectGarbage();
    return TRUE;
}

BOOL IsWindow(HWND hwnd) { return Get(hwnd) != nullptr; }

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = Get(hwnd);
    return w && ReallyVisible(w);
}

BOOL IsIconic(HWND hwnd) {
    Window* w = Get(hwnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE : FALSE;
}

BOOL IsZoomed(HWND hwnd) {
    Window* w = Get(hwnd);
    return w && (w->style & WS_MAXIMIZE) ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
    Window* p = Get(parent);
    Window* w = Get(hwnd);
    if (!p || !w || p == w) return FALSE;
    for (Window* a = w; a && (a->style & WS_CHILD) && a->parent; a = a->parent) {
        if (a->parent == p) return TRUE;
    }
    return FALSE;
}

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    State& s = S();
    Window* w = Get(hwnd);
    if (!w) return FALSE;
    BOOL wasDisabled = (w->style & WS_DISABLED) ? TRUE : FALSE;
    if (enable && wasDisabled) {
        w->style &= ~WS_DISABLED;
        Send(w, WM_ENABLE, TRUE, 0);
    } else if (!enable && !wasDisabled) {
        w->style |= WS_DISABLED;
        if (s.capture && InSubtree(w, Get(s.capture))) ReleaseCapture();
        if ((w = Get(hwnd)) && s.focus && InSubtree(w, Get(s.focus))) SetFocusTo(nullptr);
        if ((w = Get(hwnd))) Send(w, WM_ENABLE, FALSE, 0);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = Get(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

BOOL OpenIcon(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w || !(w->style & WS_MINIMIZE)) return FALSE;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    return TRUE;
}

BOOL CloseWindow(HWND hwnd) {
    if (!Get(hwnd)) return FALSE;
    ShowWindow(hwnd, SW_MINIMIZE);
    return TRUE;
}

// ---------------------------------------------------------------------------
// The tree
// ---------------------------------------------------------------------------
HWND GetDesktopWindow() { return Desktop()->handle; }

HWND GetParent(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) return nullptr;
    if (w->style & WS_CHILD) return w->parent && w->parent != S().desktop ? w->parent->handle : nullptr;
    if (w->style & WS_POPUP) return w->owner ? w->owner->handle : nullptr;
    return nullptr;
}

HWND SetParent(HWND childHandle, HWND newParentHandle) {
    State& s = S();
    Window* w = Get(childHandle);
    Window* np = newParentHandle ? Get(newParentHandle) : Desktop();
    if (!w || !np || w == s.desktop || InSubtree(w, np)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    Window* old = w->parent;
    bool wasVisible = ReallyVisible(w);
    if (wasVisible && old != s.desktop) {
        POINT po = ClientOriginScreen(old);
        RECT r = WindowRectScreen(w);
        RECT local{r.left - po.x, r.top - po.y, r.right - po.x, r.bottom - po.y};
        InvalidateClient(old, &local, true, true);
    }
    bool wasTop = IsTopLevel(w);
    Unlink(w);
    w->parent = np;
    np->children.insert(np->children.begin(), w);
    if (np == s.desktop) LinkAfter(w, HWND_TOP);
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
    if (!w->parent) return nullptr;
    auto& v = w->parent->children;
    auto it = std::find(v.begin(), v.end(), w);
    switch (relation) {
        case GW_HWNDFIRST: return v.front()->handle;
        case GW_HWNDLAST: return v.back()->handle;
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
    if (className && !cls) return nullptr;
    for (Window* t : Desktop()->children) {
        if (cls && t->cls != cls) continue;
        if (windowName && !EqualNoCase(t->text, windowName)) continue;
        return t->handle;
    }
    return nullptr;
}

BOOL BringWindowToTop(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) return FALSE;
    return SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
}

// ---------------------------------------------------------------------------
// Window longs
// ---------------------------------------------------------------------------
namespace {

constexpr uintptr_t kProcTokenBase = 0xFFFF0000u;

LONG ProcToToken(WNDPROC proc) {
    State& s = S();
    if (!proc) return 0;
    auto it = std::find(s.procTokens.begin(), s.procTokens.end(), proc);
    size_t i = static_cast<size_t>(it - s.procTokens.begin());
    if (it == s.procTokens.end()) s.procTokens.push_back(proc);
    return static_cast<LONG>(static_cast<DWORD>(kProcTokenBase + i));
}

}  // namespace

namespace qvwin {
// A window procedure value that may be a 32-bit token from GetWindowLongA.
WNDPROC ProcFromValue(LONG_PTR value) {
    State& s = S();
    uintptr_t v = static_cast<uintptr_t>(value);
    uintptr_t low = v & 0xFFFFFFFFu;
    if ((v >> 32 == 0 || v >> 32 == 0xFFFFFFFFu) && low >= kProcTokenBase && low - kProcTokenBase < s.procTokens.size())
        return s.procTokens[low - kProcTokenBase];
    return reinterpret_cast<WNDPROC>(value);
}
}  // namespace qvwin

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    switch (index) {
        case GWL_WNDPROC: return reinterpret_cast<LONG_PTR>(w->proc);
        case GWL_HINSTANCE: return reinterpret_cast<LONG_PTR>(w->instance);
        case GWL_HWNDPARENT:
            return reinterpret_cast<LONG_PTR>((w->style & WS_CHILD) ? (w->parent ? w->parent->handle : nullptr)
                                                                    : (w->owner ? w->owner->handle : nullptr));
        case GWL_ID: return (w->style & WS_CHILD) ? w->id : reinterpret_cast<LONG_PTR>(w->menu);
        case GWL_STYLE: return static_cast<LONG>(w->style);
        case GWL_EXSTYLE: return static_cast<LONG>(w->exStyle);
        case GWL_USERDATA: return w->userData;
        default:
            LONG_PTR v;
            if (ReadExtra(w->extra, index, &v)) return v;
            SetLastError(kErrorInvalidIndex);
            return 0;
    }
}

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    LONG_PTR old = 0;
    switch (index) {
        case GWL_WNDPROC:
            old = reinterpret_cast<LONG_PTR>(w->proc);
            w->proc = ProcFromValue(value);
            return old;
        case GWL_HINSTANCE:
            old = reinterpret_cast<LONG_PTR>(w->instance);
            w->instance = reinterpret_cast<HINSTANCE>(value);
            return old;
        case GWL_HWNDPARENT: {
            old = GetWindowLongPtrA(hwnd, index);
            if (w->style & WS_CHILD) {
                SetParent(hwnd, reinterpret_cast<HWND>(value));
            } else {
                Window* o = Get(reinterpret_cast<HWND>(value));
                w->owner = o ? TopLevelOf(o) : nullptr;
                if (w->owner == w) w->owner = nullptr;
            }
            return old;
        }
        case GWL_ID:
            if (w->style & WS_CHILD) {
                old = w->id;
                w->id = value;
            } else {
                old = reinterpret_cast<LONG_PTR>(w->menu);
                w->menu = reinterpret_cast<HMENU>(value);
            }
            return old;
        case GWL_STYLE:
        case GWL_EXSTYLE: {
            bool isStyle = index == GWL_STYLE;
            DWORD prev = isStyle ? w->style : w->exStyle;
            STYLESTRUCT ss{prev, static_cast<DWORD>(value)};
            Send(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
            if (!(w = Get(hwnd))) return static_cast<LONG>(prev);
            if (isStyle)
                w->style = ss.styleNew;
            else
                w->exStyle = ss.styleNew;
            Send(w, WM_STYLECHANGED, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
            return static_cast<LONG>(prev);
        }
        case GWL_USERDATA:
            old = w->userData;
            w->userData = value;
            return old;
        default:
            if (SwapExtra(w->extra, index, value, &old)) return old;
            SetLastError(kErrorInvalidIndex);
            return 0;
    }
}

LONG GetWindowLongA(HWND hwnd, int index) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index == GWL_WNDPROC) return ProcToToken(w->proc);
    if (index >= 0) {
        LONG v;
        if (ReadExtra(w->extra, index, &v)) return v;
        SetLastError(kErrorInvalidIndex);
        return 0;
    }
    return static_cast<LONG>(GetWindowLongPtrA(hwnd, index));
}

LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return 0;
    }
    if (index == GWL_WNDPROC) {
        LONG old = ProcToToken(w->proc);
        w->proc = ProcFromValue(static_cast<LONG_PTR>(static_cast<DWORD>(value)));
        return old;
    }
    if (index >= 0) {
        LONG old;
        if (SwapExtra(w->extra, index, value, &old)) return old;
        SetLastError(kErrorInvalidIndex);
        return 0;
    }
    if (index == GWL_STYLE || index == GWL_EXSTYLE)
        return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, static_cast<LONG_PTR>(static_cast<DWORD>(value))));
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

WORD GetWindowWord(HWND hwnd, int index) {
    Window* w = Get(hwnd);
    WORD v;
    return w && ReadExtra(w->extra, index, &v) ? v : 0;
}

WORD SetWindowWord(HWND hwnd, int index, WORD value) {
    Window* w = Get(hwnd);
    WORD old;
    return w && SwapExtra(w->extra, index, value, &old) ? old : 0;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    WNDPROC real = ProcFromValue(reinterpret_cast<LONG_PTR>(proc));
    if (!real) return 0;
    State& s = S();
    ++s.sendDepth;
    LRESULT r = real(hwnd, msg, wParam, lParam);
    --s.sendDepth;
    return r;
}

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------
BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    return Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int bufferMax) {
    Window* w = Get(hwnd);
    if (!w || !buffer || bufferMax <= 0) return 0;
    buffer[0] = 0;
    return static_cast<int>(Send(w, WM_GETTEXT, static_cast<WPARAM>(bufferMax), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) return 0;
    return static_cast<int>(Send(w, WM_GETTEXTLENGTH, 0, 0));
}

// ---------------------------------------------------------------------------
// Rectangles and positions
// ---------------------------------------------------------------------------
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
    Window* w = Get(hwnd);
    if (!w || !rect) return FALSE;
    *rect = WindowRectScreen(w);
    return TRUE;
}

BOOL GetClientRect(HWND hwnd, RECT* rect) {
    Window* w = Get(hwnd);
    if (!w || !rect) return FALSE;
    RECT c = ClientRectLocal(w);
    *rect = RECT{0, 0, Width(c), Height(c)};
    return TRUE;
}

BOOL AdjustWindowRectEx(RECT* rect, DWORD style, BOOL menu, DWORD exStyle) {
    if (!rect) return FALSE;
    if (!(style & (WS_POPUP | WS_CHILD))) style |= WS_CAPTION;
    int fx = FrameWidth(style, exStyle);
    int fy = FrameHeight(style, exStyle);
    rect->left -= fx;
    rect->right += fx;
    rect->top -= fy;
    rect->bottom += fy;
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
        if (sib != w && (sib->style & WS_MINIMIZE)) ++slot;
    }
    int x = area.left + slot * cx;
    return RECT{x, area.bottom - cy, x + cx, area.bottom};
}

}  // namespace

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
    bool activate = top;
    enum { Keep, Minimize, Maximize, Restore } state = Keep;
    switch (cmd) {
        case SW_HIDE:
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
        w->restoreToMaximized = (w->style & WS_MAXIMIZE) != 0;
        w->style &= ~WS_MAXIMIZE;
        w->style |= WS_MINIMIZE;
        target = MinimizedRect(w);
        stateChange = true;
        if (top && s.active == hwnd && cmd != SW_SHOWMINIMIZED) {
            HWND next = NextActivationCandidate(w);
            ApplyActivation(next, WA_ACTIVE);
            if (!(w = Get(hwnd))) return wasVisible;
        }
        if (s.focus && InSubtree(w, Get(s.focus))) {
            SetFocusTo(nullptr);
            if (!(w = Get(hwnd))) return wasVisible;
        }
    }

    if (!show) {
        swp |= SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE;
        bool hadActive = s.active == hwnd;
        bool hadFocus = s.focus && InSubtree(w, Get(s.focus));
        DoSetWindowPos(w, nullptr, 0, 0, 0, 0, swp);
        if (!(w = Get(hwnd))) return wasVisible;
        if (hadActive) {
            ApplyActivation(NextActivationCandidate(w), WA_ACTIVE);
            if (!(w = Get(hwnd))) return wasVisible;
        }
        if (hadFocus && s.focus && InSubtree(w, Get(s.focus))) SetFocusTo(top ? nullptr : w->parent->handle);
    } else {
        swp |= SWP_SHOWWINDOW;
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
    wp->flags = w->restoreToMaximized && (w->style & WS_MINIMIZE) ? static_cast<UINT>(WPF_RESTORETOMAXIMIZED) : 0u;
    if (!(w->style & WS_VISIBLE))
        wp->showCmd = SW_HIDE;
    else if (w->style & WS_MINIMIZE)
        wp->showCmd = SW_SHOWMINIMIZED;
    else if (w->style & WS_MAXIMIZE)
        wp->showCmd = SW_SHOWMAXIMIZED;
    else
        wp->showCmd = SW_SHOWNORMAL;
    wp->ptMinPosition = (w->style & WS_MINIMIZE) ? POINT{w->rect.left, w->rect.top} : w->minPos;
    wp->ptMaxPosition = (w->style & WS_MAXIMIZE) ? POINT{w->rect.left, w->rect.top} : w->maxPos;
    wp->rcNormalPosition = (w->style & (WS_MINIMIZE | WS_MAXIMIZE)) ? w->normalRect : w->rect;
    return TRUE;
}

BOOL SetWindowPlacement(HWND hwnd, const WINDOWPLACEMENT* wp) {
    Window* w = Get(hwnd);
    if (!w || !wp) return FALSE;
    if (wp->flags & WPF_SETMINPOSITION) w->minPos = wp->ptMinPosition;
    w->maxPos = wp->ptMaxPosition;
    w->restoreToMaximized = (wp->flags & WPF_RESTORETOMAXIMIZED) != 0;
    const RECT& r = wp->rcNormalPosition;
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
    for (UINT i = 0; points && i < count; ++i) {
        points[i].x += dx;
        points[i].y += dy;
    }
    return static_cast<int>(MAKELONG(static_cast<WORD>(Clamp16(dx)), static_cast<WORD>(Clamp16(dy))));
}

namespace {
bool PtIn(const RECT& r, POINT p) { return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom; }

Window* DeepestAt(Window* w, POINT screen) {
    // w contains the point. A visible, enabled child under the point takes it.
    RECT client = ClientRectLocal(w);
    RECT wr = WindowRectScreen(w);
    RECT cs{wr.left + client.left, wr.top + client.top, wr.left + client.right, wr.top + client.bottom};
    if (!PtIn(cs, screen)) return w;
    for (Window* c : w->children) {
        if (!(c->style & WS_VISIBLE)) continue;
        if (!PtIn(WindowRectScreen(c), screen)) continue;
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
        return DeepestAt(t, point)->handle;
    }
    return nullptr;
}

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

// ---------------------------------------------------------------------------
// Focus, activation, capture
// ---------------------------------------------------------------------------
HWND SetFocus(HWND hwnd) {
    State& s = S();
    HWND old = s.focus;
    if (!hwnd) {
        SetFocusTo(nullptr);
        return old;
    }
    Window* w = Get(hwnd);
    if (!w || w == s.desktop) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
    }
    if (hwnd == old) return old;
    // Focus cannot go into a minimised or disabled window.
    for (Window* a = w; a && a != s.desktop; a = a->parent) {
        if (a->style & (WS_MINIMIZE | WS_DISABLED)) return nullptr;
    }
    Window* top = TopLevelOf(w);
    if (top && s.active != top->handle) {
        ApplyActivation(top->handle, WA_ACTIVE);
        if (!Get(hwnd)) return old;
    }
    SetFocusTo(hwnd);
    CollectGarbage();
    return Get(old) ? old : nullptr;
}

HWND GetFocus() { return S().focus; }

HWND SetActiveWindow(HWND hwnd) {
    State& s = S();
    HWND old = s.active;
    Window* w = Get(hwnd);
    if (hwnd && !w) return nullptr;
    if (w) {
        Window* top = TopLevelOf(w);
        if (!top) return nullptr;
        hwnd = top->handle;
    }
    ApplyActivation(hwnd, WA_ACTIVE);
    CollectGarbage();
    return Get(old) ? old : nullptr;
}

HWND GetActiveWindow() { return S().active; }

BOOL SetForegroundWindow(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) return FALSE;
    SetActiveWindow(hwnd);
    return TRUE;
}

HWND GetForegroundWindow() { return S().active; }

HWND SetCapture(HWND hwnd) {
    State& s = S();
    HWND old = s.capture;
    if (hwnd && !Get(hwnd)) return nullptr;
    s.capture = hwnd;
    if (old && old != hwnd) {
        if (Window* o = Get(old)) Send(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    return Get(old) ? old : nullptr;
}

BOOL ReleaseCapture() {
    State& s = S();
    HWND old = s.capture;
    s.capture = nullptr;
    if (Window* o = Get(old)) Send(o, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return S().capture; }

// ---------------------------------------------------------------------------
// Reset for tests
// ---------------------------------------------------------------------------
void QvResetWindowing() {
    State& s = S();
    Desktop();
    // Destroy every top-level window (their procedures see the usual messages).
    for (int guard = 0; guard < 10000 && !s.desktop->children.empty(); ++guard) {
        Window* t = s.desktop->children.front();
        if (t->destroying) break;
        DestroyWindow(t->handle);
    }
    // Anything left (a procedure refused to die) is dropped silently.
    for (Window* t : std::vector<Window*>(s.desktop->children)) {
        t->proc = nullptr;
        t->destroying = true;
        DestroyTree(t);
    }
    s.focus = s.active = s.capture = nullptr;
    ResetQueue();
    ResetInputState();
    ResetMenus();
    ResetMetrics();
    ResetCursors();
    s.desktop->rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    for (auto it = s.classes.begin(); it != s.classes.end();) {
        if (!it->second->system && !(it->second->style & CS_GLOBALCLASS) && it->second->windows == 0)
            it = s.classes.erase(it);
        else
            ++it;
    }
    s.procTokens.clear();
    if (s.sendDepth == 0) s.graveyard.clear();
}

namespace qvwin {
void DesktopResized() {
    Window* d = Desktop();
    d->rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}
int SendDepth() { return S().sendDepth; }
void CollectDestroyed() { CollectGarbage(); }
HWND CaptureWindow() { return S().capture; }
HWND ActiveWindow() { return S().active; }
void ActivateByMouse(HWND top) { ApplyActivation(top, WA_CLICKACTIVE); }
void MaximizeMinMax(Window* w, MINMAXINFO* mmi) { GetMinMax(w, mmi); }
}  // namespace qvwin
