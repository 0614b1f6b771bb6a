// Focus, activation and capture.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/window_state.h"

using namespace qvwin;

namespace qvwin {

// Makes newActive (a top-level window, or null) the active window.
void ApplyActivation(HWND newActive, WORD how) {
    State& s = S();
    HWND old = s.active;
    if (old == newActive) return;
    // The new state is stored before any message goes out, so handlers see it through
    // GetActiveWindow, and a nested request for the same window returns at the test above.
    s.active = newActive;
    if (Window* o = Get(old)) {
        Send(o, WM_NCACTIVATE, FALSE, 0);
        // The handler may have destroyed the old window, so its pointer is fetched again after the
        // send.
        if ((o = Get(old))) {
            o->captionActive = false;
            Send(o, WM_ACTIVATE, MAKEWPARAM(WA_INACTIVE, (o->style & WS_MINIMIZE) ? 1 : 0),
                 reinterpret_cast<LPARAM>(newActive));
        }
    }
    if (s.active != newActive) return;  // changed again while deactivating
    Window* n = Get(newActive);
    if (!n) {
        // With no window active, none may keep the focus.
        if (s.focus) SetFocusTo(nullptr);
        return;
    }
    // The activated window comes to the top of the z-order.
    auto before = s.desktop->children;
    LinkAfter(n, HWND_TOP);
    // The order is compared with the earlier copy so that a window already on top causes no
    // notification.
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
    // The WM_KILLFOCUS handler moved the focus elsewhere; that newer change stands.
    if (s.focus != hwnd) return;
    // The old window may have died while losing the focus, in which case null is passed.
    if (Window* n = Get(hwnd)) Send(n, WM_SETFOCUS, reinterpret_cast<WPARAM>(Get(old) ? old : nullptr), 0);
}

}  // namespace qvwin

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
        // The walk covers the ancestors too, so a control in a disabled dialog is refused.
        if (a->style & (WS_MINIMIZE | WS_DISABLED)) return nullptr;
    }
    Window* top = TopLevelOf(w);
    if (top && s.active != top->handle) {
        // Activation comes before the focus change because default WM_ACTIVATE handling focuses
        // the top-level window; in the other order it would take the focus away from hwnd.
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
    // Null is allowed and leaves no window active; a stale handle is refused.
    if (hwnd && !w) return nullptr;
    if (w) {
        Window* top = TopLevelOf(w);
        if (!top) return nullptr;
        // A child stands for its top-level window, the only kind that becomes active.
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
    // A window that sets capture again while holding it gets no WM_CAPTURECHANGED.
    if (old && old != hwnd) {
        if (Window* o = Get(old)) Send(o, WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hwnd));
    }
    return Get(old) ? old : nullptr;
}

BOOL ReleaseCapture() {
    State& s = S();
    HWND old = s.capture;
    // Cleared before the send, so a handler that calls ReleaseCapture again finds no holder and
    // sends nothing more.
    s.capture = nullptr;
    if (Window* o = Get(old)) Send(o, WM_CAPTURECHANGED, 0, 0);
    return TRUE;
}

HWND GetCapture() { return S().capture; }

