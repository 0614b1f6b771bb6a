// Window longs: styles, procedures, ids, user data and the extra bytes.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/window_state.h"

using namespace qvwin;

// ---------------------------------------------------------------------------
// Window longs
// ---------------------------------------------------------------------------
namespace {

// Tokens count up from 0xFFFF0000, so the entry at index 3 is 0xFFFF0003. Up to 0x10000 entries
// fit before the sum leaves 32 bits.
constexpr uintptr_t kProcTokenBase = 0xFFFF0000u;

// Squeezes a procedure pointer into 32 bits by handing out its index in s.procTokens plus the
// base. A known procedure is found again and keeps its token; a new one is appended. Entries must
// therefore not be moved or removed while a caller may still hold a token. Null maps to 0.
LONG ProcToToken(WNDPROC proc) {
    State& s = S();
    if (!proc) return 0;
    auto it = std::find(s.procTokens.begin(), s.procTokens.end(), proc);
    // The index is taken before push_back, which may invalidate the iterator. For a new procedure
    // it equals the old size, exactly the slot the append fills.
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
    // A token can arrive zero-extended or sign-extended: 0xFFFF0002 held in a LONG is negative and
    // widens to 0xFFFFFFFFFFFF0002. Both upper halves are accepted. A value in the token range
    // with no entry behind it is treated as a plain pointer.
    if ((v >> 32 == 0 || v >> 32 == 0xFFFFFFFFu) && low >= kProcTokenBase && low - kProcTokenBase < s.procTokens.size())
        return s.procTokens[low - kProcTokenBase];
    return reinterpret_cast<WNDPROC>(value);
}
}  // namespace qvwin

// Named indices read window fields; any other index goes to the extra bytes. A stored 0 looks the
// same as a failure, and success leaves the last error alone, so a caller who must tell them apart
// clears the last error first.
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
        // One index serves two fields: the id for a child, the menu handle for other windows.
        case GWL_ID: return (w->style & WS_CHILD) ? w->id : reinterpret_cast<LONG_PTR>(w->menu);
        // Going through LONG sign-extends the value, so a style of 0x80000000 comes back as
        // 0xFFFFFFFF80000000.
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
            // A token that came from GetWindowLongA is turned back into the pointer it stands for,
            // so the token itself is not stored as an address.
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
                // An owner is kept as a top-level window, so a child handle is replaced by the
                // window at its root. A handle that does not resolve clears the owner.
                w->owner = o ? TopLevelOf(o) : nullptr;
                // Naming the window itself, or a child inside it, resolves back to w; a window
                // must not own itself.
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
            // The handler gets ss by address and may edit styleNew. Whatever it leaves there is
            // stored and then reported by WM_STYLECHANGED.
            Send(w, WM_STYLECHANGING, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&ss));
            // The handler may have destroyed the window, so the pointer is looked up again before
            // it is written through.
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
    // A pointer cut to 32 bits could not be called later, so a token is returned instead.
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
        // The DWORD step zero-extends the token, which ProcFromValue recognises.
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
    // The value is sign-extended here, so user data of -1 is stored as a full-width -1.
    return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

// A bad handle and a bad index both give 0, with no SetLastError call here.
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
    // Callers pass on what GetWindowLongA returned for the previous procedure, which may be a
    // token and not a callable address.
    WNDPROC real = ProcFromValue(reinterpret_cast<LONG_PTR>(proc));
    if (!real) return 0;
    State& s = S();
    // The depth is raised for as long as the procedure runs, so shared state counts this direct
    // call as a send in progress.
    ++s.sendDepth;
    LRESULT r = real(hwnd, msg, wParam, lParam);
    --s.sendDepth;
    return r;
}

