// Window text.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <unordered_map>

#include "platform/errors.h"
#include "platform/window_state.h"

using namespace qvwin;

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------
BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
    Window* w = Get(hwnd);
    if (!w) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    // A null text is replaced by a literal, so the window procedure that handles WM_SETTEXT does
    // not get a null pointer in lParam.
    return Send(w, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : "")) ? TRUE : FALSE;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int bufferMax) {
    Window* w = Get(hwnd);
    if (!w || !buffer || bufferMax <= 0) return 0;
    // Ends the string up front: the caller can read the buffer even if the window's procedure
    // writes nothing for WM_GETTEXT.
    buffer[0] = 0;
    return static_cast<int>(Send(w, WM_GETTEXT, static_cast<WPARAM>(bufferMax), reinterpret_cast<LPARAM>(buffer)));
}

int GetWindowTextLengthA(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w) return 0;
    return static_cast<int>(Send(w, WM_GETTEXTLENGTH, 0, 0));
}

std::string QvWindowText(HWND hwnd) {
    int n = GetWindowTextLengthA(hwnd);
    // One byte is added for the terminator, so a length of 5 gives a buffer of 6. A negative
    // length counts as 0, which still leaves GetWindowTextA one byte.
    std::string text(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    n = GetWindowTextA(hwnd, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<size_t>(std::max(n, 0)));
    return text;
}

