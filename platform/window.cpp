// Windows: the state of the window layer and what its files share (the tree
// links, sizes sent to procedures, activation order), and the reset for tests.
// The calls themselves are in window_class.cpp (classes), window_create.cpp
// (creation and destruction), window_tree.cpp (the tree), window_long.cpp
// (window longs), window_text.cpp, window_position.cpp (rectangles, positions
// and placement) and window_focus.cpp (focus, activation and capture).
// Messages reach window procedures in the order Windows sends them.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/asciitext.h"
#include "platform/window_state.h"

namespace qvwin {

// Keeps the shared state of the window layer and the helpers that work on it: handle lookup,
// sibling order, frame and client geometry, and message sending. S() builds the state on first
// use, and Desktop() adds the root window to it when first asked. Handles are turned into Window
// pointers by Get, while Send counts how many procedures are running. A procedure may destroy any
// window, so code that goes on after a Send has to look its handle up again. Destroyed windows
// wait in the graveyard until no Send is running, and QvResetWindowing takes the whole state back
// for the next test.
State& S() {
    static State s;
    return s;
}

bool EqualNoCase(const std::string& a, const char* b) { return QvAsciiUpper(a.c_str()) == QvAsciiUpper(b); }

// Returns 1 for WM_ERASEBKGND, which by the Windows convention means the background has been dealt
// with, so the default procedure does not erase it.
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
    auto it = s.classes.find(QvAsciiUpper(name));
    return it == s.classes.end() ? nullptr : it->second.get();
}

// Frees destroyed windows once no Send is on the stack. While one runs, callers further up may
// still hold a Window pointer, so the graveyard has to stay.
void CollectGarbage() {
    State& s = S();
    if (s.sendDepth == 0 && !s.graveyard.empty()) s.graveyard.clear();
}

int Width(const RECT& r) { return r.right - r.left; }
int Height(const RECT& r) { return r.bottom - r.top; }

// The client rectangle is measured from the window's own corner, so adding the window's position
// gives parent coordinates: with rect.left 100 and a frame of 4, the client area starts at 104.
RECT ClientRectParentCoords(const Window* w) {
    RECT c = ClientRectLocal(w);
    c.left += w->rect.left;
    c.right += w->rect.left;
    c.top += w->rect.top;
    c.bottom += w->rect.top;
    return c;
}

// Takes w out of its parent's list but leaves w->parent set, so the parent can still be read
// afterwards.
void Unlink(Window* w) {
    if (!w->parent) return;
    auto& v = w->parent->children;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
}

// Inserts w among its siblings: after `after` (null: on top; HWND_BOTTOM: at the
// bottom). Topmost top-level windows stay above the others.
void LinkAfter(Window* w, HWND after) {
    // Index 0 is the front. w is removed before the position is worked out, so the indexes below
    // do not count it. w->parent must not be null, and WS_EX_TOPMOST must already have its new
    // value, because the band is chosen from the style and not from `after`.
    auto& v = w->parent->children;
    v.erase(std::remove(v.begin(), v.end(), w), v.end());
    bool topLevel = w->parent == S().desktop;
    bool topmost = topLevel && (w->exStyle & WS_EX_TOPMOST);
    // Gives the index where the topmost band ends. Among child windows there is no such band, so
    // it answers 0.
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
        // The bottom for a topmost window is the end of its own band, still above the ordinary
        // windows.
        if (topmost) pos = firstNonTopmost();
    } else {
        Window* a = Get(after);
        auto it = a ? std::find(v.begin(), v.end(), a) : v.end();
        // An unknown handle, or a window that is not a sibling, is treated like HWND_TOP.
        pos = it == v.end() ? (topmost ? 0 : firstNonTopmost()) : static_cast<size_t>(it - v.begin()) + 1;
        // Keeps the two bands apart. With siblings T1, T2, A, B (T topmost), an ordinary window
        // placed after T1 gets 1, raised to 2; a topmost one placed after B gets 4, lowered to 2.
        if (topLevel && !topmost) pos = std::max(pos, firstNonTopmost());
        if (topmost) pos = std::min(pos, firstNonTopmost());
    }
    v.insert(v.begin() + static_cast<std::ptrdiff_t>(std::min(pos, v.size())), w);
}

// Follows parents, not owners. A window counts as part of its own subtree, and a null w gives
// false.
bool InSubtree(const Window* root, const Window* w) {
    for (; w; w = w->parent) {
        if (w == root) return true;
    }
    return false;
}

// Minimized wins when both style bits are set.
WPARAM SizeKind(const Window* w) {
    if (w->style & WS_MINIMIZE) return SIZE_MINIMIZED;
    if (w->style & WS_MAXIMIZE) return SIZE_MAXIMIZED;
    return SIZE_RESTORED;
}

void SendSizeMove(Window* w) {
    HWND h = w->handle;
    RECT c = ClientRectLocal(w);
    Send(w, WM_SIZE, SizeKind(w), MAKELPARAM(Width(c), Height(c)));
    // The WM_SIZE handler may have destroyed the window, so it is looked up again before WM_MOVE.
    // WM_MOVE carries the client corner, not the window corner.
    w = Get(h);
    if (!w) return;
    RECT pc = ClientRectParentCoords(w);
    Send(w, WM_MOVE, 0, MAKELPARAM(pc.left, pc.top));
}

// Fills in the defaults and then lets the procedure change them. w must have a parent, so the
// desktop cannot be passed. The window may be gone on return, so callers that still need it must
// look it up again.
void GetMinMax(Window* w, MINMAXINFO* mmi) {
    int fx = FrameWidth(w->style, w->exStyle);
    int fy = FrameHeight(w->style, w->exStyle);
    RECT work{};
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    mmi->ptReserved = POINT{0, 0};
    if (IsTopLevel(w)) {
        // A maximized window is larger than the work area by a frame on each side, which puts its
        // borders outside. With a work area 1000 wide starting at 0 and fx 4, it is 1008 wide at x
        // -4.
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
    // Children are kept front to back, so the first match is the frontmost. Tool windows are
    // passed over here, though an owner that is one is accepted above.
    for (Window* t : S().desktop->children) {
        if (t == leaving || t->destroying) continue;
        if (InSubtree(leaving, t)) continue;
        if ((t->style & WS_VISIBLE) && !(t->style & WS_DISABLED) && !(t->exStyle & WS_EX_TOOLWINDOW)) return t->handle;
    }
    return nullptr;
}


// ---------------------------------------------------------------------------
// Shared helpers
// ---------------------------------------------------------------------------
Window* Get(HWND hwnd) {
    // A handle is a key in s.windows, not an address. DestroyTree removes the entry, so a handle
    // kept from before gives null instead of a dangling pointer.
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
        // The system flag keeps this class from being used by CreateWindowExA, removed by
        // UnregisterClassA or dropped by the reset.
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
        // The raw pointer is taken before the move. Moving the unique_ptr changes its owner but
        // not the object's address, so it stays good.
        s.desktop = w.get();
        s.windows[reinterpret_cast<uintptr_t>(w->handle)] = std::move(w);
    }
    return s.desktop;
}

bool IsTopLevel(const Window* w) { return w->parent && w->parent == S().desktop; }

// Climbs until the parent is the desktop. The desktop itself and a null w give null.
Window* TopLevelOf(Window* w) {
    while (w && w->parent && !IsTopLevel(w)) w = w->parent;
    return w && w != S().desktop ? w : nullptr;
}

// Procedure and handle are copied first and w is not touched after the call, since the procedure
// may destroy the window. A window without a procedure answers 0, which the reset and a refused
// creation use to tear a window down quietly.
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

// One frame is chosen, thick before dialog before plain border, and the edge styles add to it.
// WS_CAPTION contains WS_DLGFRAME, so a captioned window without a thick frame gets the dialog
// frame.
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

// The result is measured from the window's top left corner, frame included, so left and top are
// usually not 0. Frame, caption, menu bar and scroll bars are taken off in that order.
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
    // WS_CAPTION is two bits, one of them WS_BORDER. Comparing with the full mask keeps a window
    // with just a border from losing caption height.
    if ((w->style & WS_CAPTION) == WS_CAPTION)
        r.top += GetSystemMetrics((w->exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
    if (!(w->style & WS_CHILD) && w->menu) r.top += MenuBarHeight(const_cast<Window*>(w));
    if ((w->style & WS_VSCROLL) && r.right - r.left >= GetSystemMetrics(SM_CXVSCROLL))
        r.right -= GetSystemMetrics(SM_CXVSCROLL);
    if ((w->style & WS_HSCROLL) && r.bottom - r.top >= GetSystemMetrics(SM_CYHSCROLL))
        r.bottom -= GetSystemMetrics(SM_CYHSCROLL);
    // A window smaller than its frame would get a negative size. At 6 wide with a frame of 4, left
    // is 4 and right is 2, so right becomes 4 and the width 0.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

// w->rect is relative to the parent's client area, so origins add up along the parents. A
// top-level window at 100 with a frame of 4 has origin 104, and a frameless child at 10 in it has
// 114.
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

// Needs WS_VISIBLE on the window and its ancestors up to the desktop. A chain that ends without
// reaching the desktop counts as hidden.
bool ReallyVisible(const Window* w) {
    for (; w && w != S().desktop; w = w->parent) {
        if (!(w->style & WS_VISIBLE)) return false;
    }
    return w != nullptr;
}

// Clears the handles without sending messages. Focus and capture are dropped when they lie
// anywhere below w, activation when it is w itself.
void FocusWindowDestroyed(Window* w) {
    State& s = S();
    if (s.focus && InSubtree(w, Get(s.focus))) s.focus = nullptr;
    if (s.active == w->handle) s.active = nullptr;
    if (s.capture && InSubtree(w, Get(s.capture))) s.capture = nullptr;
}

}  // namespace qvwin

using namespace qvwin;

// ---------------------------------------------------------------------------
// Reset for tests
// ---------------------------------------------------------------------------
void QvResetWindowing() {
    State& s = S();
    Desktop();
    // Destroy every top-level window (their procedures see the usual messages).
    for (int guard = 0; guard < 10000 && !s.desktop->children.empty(); ++guard) {
        Window* t = s.desktop->children.front();
        // DestroyWindow returns at once for a window already being destroyed, so going on would
        // make no progress.
        if (t->destroying) break;
        DestroyWindow(t->handle);
    }
    // Anything left (a procedure refused to die) is dropped silently.
    for (Window* t : std::vector<Window*>(s.desktop->children)) {
        // Without a procedure Send skips t. The loop runs over a copy because DestroyTree takes t
        // out of the desktop's list.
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
    // Read after ResetMetrics, so that the desktop gets the screen size in force after the reset.
    s.desktop->rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    // Classes that still have windows must stay, since a Window points to its class. System and
    // CS_GLOBALCLASS classes survive too.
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
// Changes the desktop's rectangle alone; no message is sent and other windows keep their
// positions.
void DesktopResized() {
    Window* d = Desktop();
    d->rect = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}
int SendDepth() { return S().sendDepth; }
void CollectDestroyed() { CollectGarbage(); }
HWND CaptureWindow() { return S().capture; }
HWND ActiveWindow() { return S().active; }
// WA_CLICKACTIVE marks an activation that came from a click, where DestroyWindow passes WA_ACTIVE.
void ActivateByMouse(HWND top) { ApplyActivation(top, WA_CLICKACTIVE); }
void MaximizeMinMax(Window* w, MINMAXINFO* mmi) { GetMinMax(w, mmi); }
}  // namespace qvwin
