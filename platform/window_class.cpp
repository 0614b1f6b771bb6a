// Window classes: registering, finding and their class longs.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/asciitext.h"
#include "platform/errors.h"
#include "platform/window_state.h"

using namespace qvwin;

// ---------------------------------------------------------------------------
// Classes
// ---------------------------------------------------------------------------
ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
    State& s = S();
    // Creates the desktop's class before the duplicate check below, so its name is already taken
    // when a caller tries to register it.
    Desktop();
    // Negative extra sizes are refused here because they are cast to size_t later, where -1 would
    // become a huge allocation.
    if (!wc || !wc->lpszClassName || !wc->lpfnWndProc || wc->cbWndExtra < 0 || wc->cbClsExtra < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The name is read as text below, so an atom in its place cannot be accepted.
    if (IS_INTRESOURCE(wc->lpszClassName)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Names differing just in ASCII case share one key: after "MyWnd", registering "MYWND" fails
    // as a duplicate. The class keeps the spelling given, which GetClassNameA returns.
    std::string key = QvAsciiUpper(wc->lpszClassName);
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
    // A text menu name is copied, so the caller's string need not outlive the call; a resource
    // number is kept in the pointer itself. Readers pick menuNameText unless it is empty, so an
    // empty text name reads back as null.
    if (wc->lpszMenuName && !IS_INTRESOURCE(wc->lpszMenuName)) {
        cls->menuNameText = wc->lpszMenuName;
        cls->menuName = nullptr;
    } else {
        cls->menuName = wc->lpszMenuName;
    }
    cls->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
    // Taken before the move, which leaves cls empty.
    ATOM atom = cls->atom;
    s.classes[key] = std::move(cls);
    return atom;
}

// Copies the fields into the extended structure and leaves the checks to RegisterClassExA. The
// small icon stays null. A null wc returns 0 without setting an error.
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

// There is one class table for the program, so the instance is ignored. The desktop's class is
// reported as not found.
BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
    State& s = S();
    WndClass* c = FindClass(className);
    if (!c || c->system) {
        SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
        return FALSE;
    }
    // Windows hold a plain pointer to their class, so removing one in use would leave them
    // dangling. CreateWindowExA raises this count and DestroyTree lowers it.
    if (c->windows > 0) {
        SetLastError(kErrorClassHasWindows);
        return FALSE;
    }
    // Erases by the stored name, because className may have been an atom.
    s.classes.erase(QvAsciiUpper(c->name.c_str()));
    return TRUE;
}

// Looks up registered classes and, unlike CreateWindowExA, does not register a built-in one on
// demand. The name pointers returned lead into the class record, so they must not be used after
// the class is unregistered.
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
    // Leaves room for the terminator: a name of 10 characters with bufferMax 5 copies 4 and
    // returns 4. The count leaves out the terminator.
    int n = std::min(static_cast<int>(w->cls->name.size()), bufferMax - 1);
    std::memcpy(buffer, w->cls->name.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

// The named indexes are negative and select fields. Other values go to ReadExtra as offsets into
// the class's extra memory, and an index it refuses sets kErrorInvalidIndex and gives 0. Since 0
// can also be a stored value, a caller must check the error to tell them apart.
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
    // Read before the change, so the cases below can simply assign and share one return.
    ULONG_PTR old = GetClassLongPtrA(hwnd, index);
    switch (index) {
        case GCL_HBRBACKGROUND: c->background = reinterpret_cast<HBRUSH>(value); break;
        case GCL_HCURSOR: c->cursor = reinterpret_cast<HCURSOR>(value); break;
        case GCL_HICON: c->icon = reinterpret_cast<HICON>(value); break;
        case GCL_HICONSM: c->iconSm = reinterpret_cast<HICON>(value); break;
        // Affects windows created later. Existing ones keep the procedure copied into them by
        // CreateWindowExA.
        case GCL_WNDPROC: c->proc = reinterpret_cast<WNDPROC>(value); break;
        case GCL_STYLE: c->style = static_cast<UINT>(value); break;
        // Indexes without a case, such as GCL_CBWNDEXTRA or GCW_ATOM, end up here too and are not
        // written to their fields.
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
    // Extra memory is read through a DWORD here, not a pointer-sized value. Negative indexes and
    // bad handles go on to the Ptr form, whose result is cut to 32 bits.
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
    // Uses LONG for the extra memory, so the value handed to SwapExtra is 32 bits wide and not
    // pointer-sized.
    if (w && index >= 0) {
        LONG old;
        if (SwapExtra(w->cls->extra, index, value, &old)) return static_cast<DWORD>(old);
        SetLastError(kErrorInvalidIndex);
        return 0;
    }
    // The LONG is sign-extended to pointer size on the way.
    return static_cast<DWORD>(SetClassLongPtrA(hwnd, index, value));
}

