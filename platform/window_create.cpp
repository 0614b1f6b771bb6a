// Creating and destroying windows.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/dialog.h"
#include "platform/edit.h"
#include "platform/listbox.h"
#include "platform/errors.h"
#include "platform/mdi.h"
#include "platform/window_state.h"

using namespace qvwin;

namespace qvwin {

// Creates and destroys windows, with their messages sent in the order Windows programs expect, and
// answers simple questions about window state. CreateWindowExA enters the window in the shared
// maps before the first message, so its procedure can use the handle at once. DestroyWindow first
// hides the window and moves activation, focus and capture away, then DestroyTree sends the final
// messages and unlinks the subtree. Nearly any step may run a procedure that destroys the window,
// so pointers are fetched again from the handle afterwards. Dead windows go to the graveyard and
// are freed when no Send is running.
void DestroyTree(Window* w) {
    State& s = S();
    HWND h = w->handle;
    Send(w, WM_DESTROY, 0, 0);
    w = Get(h);
    if (!w) return;
    // Children, front to back; each gets WM_DESTROY after its parent.
    while (true) {
        // The search starts from the front again for each child, since destroying one changes
        // w->children and its handlers may change it further.
        Window* child = nullptr;
        for (Window* c : w->children) {
            if (!c->destroying) {
                child = c;
                break;
            }
        }
        if (!child) break;
        // Set before the child's messages go out, so that a DestroyWindow call from a handler
        // returns at once and this loop does not pick the child twice.
        child->destroying = true;
        FocusWindowDestroyed(child);
        DestroyTree(child);
    }
    // Sent once the children are done, while the handle still works; the entry in s.windows is
    // removed at the very end.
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
    // Windows still owned by w would be left with a dangling owner once the graveyard is cleared.
    for (auto& [key, other] : s.windows) {
        if (other->owner == w) other->owner = nullptr;
    }
    if (w->cls) --w->cls->windows;
    auto it = s.windows.find(reinterpret_cast<uintptr_t>(h));
    if (it != s.windows.end()) {
        // Moved, not freed: callers up the stack, among them a Send in progress, may still hold w.
        s.graveyard.push_back(std::move(it->second));
        s.windows.erase(it);
    }
}

}  // namespace qvwin

// ---------------------------------------------------------------------------
// Creation and destruction
// ---------------------------------------------------------------------------
HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parentHandle, HMENU menu, HINSTANCE instance, LPVOID param) {
    State& s = S();
    Window* desktop = Desktop();
    WndClass* cls = FindClass(className);
    // Built-in classes are registered when first asked for. The chain stops at the first function
    // that accepts the name, and then the lookup is repeated.
    if (!cls && (RegisterBuiltInClass(className) || RegisterEditClass(className) || RegisterListBoxClass(className) ||
                 QvRegisterDialogClass(className)))
        cls = FindClass(className);
    if (!cls || cls->system) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return nullptr;
    }
    Window* parent = desktop;
    Window* owner = nullptr;
    if (parentHandle && parentHandle != HWND_DESKTOP) {
        // With WS_CHILD the handle becomes the parent. Otherwise it names the owner, which is
        // raised to its top-level window: passing a button inside a dialog makes the dialog the
        // owner.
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

    // Decided by the parent, not by WS_CHILD: a WS_CHILD window given the desktop's own handle as
    // parent is handled as top-level.
    bool child = parent != desktop;
    bool overlapped = !child && !(style & WS_POPUP);
    if (overlapped) {
        style |= WS_CLIPSIBLINGS | WS_CAPTION;
        if (!(exStyle & WS_EX_DLGMODALFRAME) || (style & WS_THICKFRAME)) exStyle |= WS_EX_WINDOWEDGE;
    }
    // Default positions for overlapped windows: a cascade from the work area corner.
    if (overlapped) {
        // Counts across calls and starts over after 8 windows. With a caption of 19 and a frame of
        // 4 the step is 23, so the third defaulted window sits 46 from the corner and the ninth is
        // back at it.
        static int cascade = 0;
        RECT work{};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        // A default x replaces y as well, whatever the caller passed there; a default width does
        // the same to the height.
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
    // WS_VISIBLE is held back until the ShowWindow call at the end, so the window is not shown
    // before WM_CREATE has succeeded.
    w->style = style & ~WS_VISIBLE;
    w->exStyle = exStyle;
    w->parent = parent;
    w->owner = owner;
    w->instance = instance;
    w->extra.assign(static_cast<size_t>(cls->wndExtra), 0);
    // A negative width or height becomes 0, so right and bottom never lie before left and top.
    w->rect = RECT{x, y, x + std::max(width, 0), y + std::max(height, 0)};
    w->normalRect = w->rect;
    // The menu argument has two meanings: for a child it is the control id, otherwise the menu
    // handle.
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
    // The window was just added at the bottom. LinkAfter takes it out again and puts it at the
    // front of its band.
    if (!child) LinkAfter(w, HWND_TOP);
    if (!child) SurfaceFollowsWindow(w);

    // WM_GETMINMAXINFO therefore reaches the procedure before WM_NCCREATE, and a procedure must
    // cope with it before its own setup has run.
    if ((style & WS_THICKFRAME) || overlapped) {
        MINMAXINFO mmi{};
        GetMinMax(w, &mmi);
        if (!(w = Get(h))) return nullptr;
        // std::clamp needs its lower bound not to exceed the upper, which a procedure could break
        // by its answer. With minimum 200 and maximum 150 the lower bound becomes 150, so the
        // maximum wins.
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
    // The procedure is told the size after the limits were applied, not the one asked for.
    cs.cx = Width(w->rect);
    cs.cy = Height(w->rect);
    // A zero answer cancels the creation. The window then gets WM_NCDESTROY but no WM_DESTROY.
    if (!Send(w, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
        if ((w = Get(h))) {
            w->destroying = true;
            FocusWindowDestroyed(w);
            // No WM_DESTROY: the window was never created.
            Send(w, WM_NCDESTROY, 0, 0);
            if ((w = Get(h))) {
                // WM_NCDESTROY has already been sent. Without a procedure DestroyTree still does
                // the unlinking but sends this window nothing more.
                w->proc = nullptr;
                DestroyTree(w);
            }
        }
        CollectGarbage();
        return nullptr;
    }
    if (!(w = Get(h))) return nullptr;
    // Unlike a refused WM_NCCREATE, -1 here goes through DestroyWindow, so the procedure sees
    // WM_DESTROY and can release what it had set up.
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
        // Tells the ancestors up to and including the top-level window, stopping early at one with
        // WS_EX_NOPARENTNOTIFY.
        for (Window* p = w->parent; p && p != desktop; p = p->parent) {
            Send(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_CREATE, static_cast<WORD>(w->id)), reinterpret_cast<LPARAM>(h));
            // p itself may have been destroyed by its handler. It can still be read, because the
            // graveyard is not cleared while a Send is running.
            if (!Get(h) || (p->exStyle & WS_EX_NOPARENTNOTIFY) || IsTopLevel(p)) break;
        }
        if (!(w = Get(h))) return nullptr;
    }
    if (style & WS_VISIBLE) {
        int cmd = SW_SHOW;
        if (style & WS_MAXIMIZE) cmd = SW_SHOWMAXIMIZED;
        if (style & WS_MINIMIZE) cmd = SW_SHOWMINIMIZED;
        // The bits are cleared so that ShowWindow finds a normal window and carries out the change
        // itself. If both were given, minimized wins, being tested last.
        if (style & (WS_MAXIMIZE | WS_MINIMIZE)) w->style &= ~(WS_MAXIMIZE | WS_MINIMIZE);
        ShowWindow(h, cmd);
    }
    // Showing the window runs procedures too, so the handle is returned only if it still exists.
    return Get(h) ? h : nullptr;
}

BOOL DestroyWindow(HWND hwnd) {
    State& s = S();
    Window* w = Get(hwnd);
    if (!w || w == s.desktop) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // Destruction is already under way further up the stack, so a nested call from a handler has
    // nothing to do.
    if (w->destroying) return TRUE;
    // Owned windows go first.
    bool again = true;
    // Destroying an owned window changes s.windows and would spoil the iteration, so the search
    // restarts after each one. It ends because a window dealt with has left the map or is marked
    // destroying.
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
        // Hidden without activating anything; the successor is chosen in the next step.
        DoSetWindowPos(w, nullptr, 0, 0, 0, 0,
                       SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        if (!(w = Get(hwnd))) return TRUE;
    }
    if (s.active == hwnd) {
        HWND next = NextActivationCandidate(w);
        // next may be null when no other window qualifies, and then nothing is active afterwards.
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
    // Ancestors are told before the window is marked and torn down, so a handler can still use the
    // handle and its id.
    if (!IsTopLevel(w) && !(w->exStyle & WS_EX_NOPARENTNOTIFY)) {
        for (Window* p = w->parent; p && p != s.desktop; p = p->parent) {
            Send(p, WM_PARENTNOTIFY, MAKEWPARAM(WM_DESTROY, static_cast<WORD>(w->id)),
                 reinterpret_cast<LPARAM>(hwnd));
            if (!Get(hwnd) || (p->exStyle & WS_EX_NOPARENTNOTIFY) || IsTopLevel(p)) break;
        }
        if (!(w = Get(hwnd))) return TRUE;
    }
    w->destroying = true;
    // Handlers run since the steps above may have set focus or capture back into the subtree. This
    // clears them without further messages.
    FocusWindowDestroyed(w);
    DestroyTree(w);
    CollectGarbage();
    return TRUE;
}

// Still true while WM_DESTROY and WM_NCDESTROY are being handled, since the map entry goes last.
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

// Climbs while the windows have WS_CHILD, so a popup is not a child of its owner. A window is not
// its own child.
BOOL IsChild(HWND parent, HWND hwnd) {
    Window* p = Get(parent);
    Window* w = Get(hwnd);
    if (!p || !w || p == w) return FALSE;
    for (Window* a = w; a && (a->style & WS_CHILD) && a->parent; a = a->parent) {
        if (a->parent == p) return TRUE;
    }
    return FALSE;
}

// Returns whether the window was disabled before, not whether the call worked; a bad handle also
// gives FALSE. Asking for the state it already has sends no message.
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
        // Capture and focus leave the subtree before WM_ENABLE arrives, so a disabled window no
        // longer holds input. Both steps may run procedures, hence the repeated lookups.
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

// Restores a minimized window; for one that is not minimized it does nothing and returns FALSE.
BOOL OpenIcon(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w || !(w->style & WS_MINIMIZE)) return FALSE;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    return TRUE;
}

// Minimizes the window, as in Windows; it does not destroy it.
BOOL CloseWindow(HWND hwnd) {
    if (!Get(hwnd)) return FALSE;
    ShowWindow(hwnd, SW_MINIMIZE);
    return TRUE;
}

