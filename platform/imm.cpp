// The input method's state: one composition for the whole program (the desktop
// composes for the focus window only), read through input contexts.
#include "platform/imm.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/winuser.h"

namespace {

// Keeps the one composition and passes it between the desktop's driver and the focus window. The
// driver installs itself with QvImeSetDesktop, then reports changes through QvImeComposition,
// which stores text, attributes and cursor and posts a message; the window reads them back through
// ImmGetCompositionStringA. A composition ends either by the driver's QvImeCommit, which posts
// characters, or by the program's ImmNotifyIME, which sends its message at once. All of it shares
// the state behind S(), and the calls that take a context fail while no desktop is installed.
struct ImeState {
    // The pointer is kept, not a copy, so the struct must stay valid until another one or null is
    // installed.
    const QvImeDesktop* desktop = nullptr;
    // Empty means that nothing is being composed; several calls test just this.
    std::string composition;
    std::vector<BYTE> attributes;  // one per byte of the composition
    // A byte offset from 0 to the text's length, or -1 while nothing is composed.
    int cursor = -1;
    // Chosen text, readable only while a completion is being sent.
    std::string result;
};

ImeState& S() {
    static ImeState s;
    return s;
}

// The one context there is; handed out only while an input method is present.
char gContext;

// The desktop is tested on every use, so a context obtained earlier stops working once the driver
// is removed.
bool IsContext(HIMC context) { return context == &gContext && S().desktop; }

// Zero bytes asks for the full size and leaves the buffer alone. Otherwise the data is cut to fit
// and no terminator is added: 6 bytes into a buffer of 4 copies 4 and returns 4.
LONG CopyOut(const void* data, size_t size, void* buffer, DWORD bytes) {
    if (bytes == 0) return static_cast<LONG>(size);
    if (!buffer) return IMM_ERROR_GENERAL;
    const size_t n = std::min<size_t>(size, bytes);
    if (n) std::memcpy(buffer, data, n);
    return static_cast<LONG>(n);
}

// Only flags are posted. The window reads the state when it handles the message, so it may see a
// newer composition than the one that caused it.
void Notify(LPARAM flags) {
    if (HWND focus = GetFocus()) PostMessageA(focus, WM_IME_COMPOSITION, 0, flags);
}

// Leaves the result text alone, which has its own short life in ImmNotifyIME.
void Clear(ImeState& s) {
    s.composition.clear();
    s.attributes.clear();
    s.cursor = -1;
}

}  // namespace

HIMC ImmGetContext(HWND hwnd) { return hwnd && S().desktop ? &gContext : nullptr; }

// Nothing is counted or freed; the answer only tells whether the context is usable.
BOOL ImmReleaseContext(HWND, HIMC context) { return IsContext(context); }

LONG ImmGetCompositionStringA(HIMC context, DWORD index, void* buffer, DWORD bytes) {
    if (!IsContext(context)) return IMM_ERROR_GENERAL;
    const ImeState& s = S();
    switch (index) {
        case GCS_COMPSTR:
        case GCS_COMPREADSTR: return CopyOut(s.composition.data(), s.composition.size(), buffer, bytes);
        case GCS_COMPATTR: return CopyOut(s.attributes.data(), s.attributes.size(), buffer, bytes);
        case GCS_CURSORPOS: return s.cursor;
        case GCS_RESULTSTR:
        case GCS_RESULTREADSTR: return CopyOut(s.result.data(), s.result.size(), buffer, bytes);
        default: return IMM_ERROR_GENERAL;
    }
}

BOOL ImmNotifyIME(HIMC context, DWORD action, DWORD index, DWORD) {
    if (!IsContext(context) || action != NI_COMPOSITIONSTR) return FALSE;
    ImeState& s = S();
    if (index != CPS_COMPLETE && index != CPS_CANCEL) return FALSE;
    if (s.composition.empty()) return FALSE;
    // Copied first, because Clear empties the composition.
    std::string chosen = index == CPS_COMPLETE ? s.composition : std::string();
    // Cleared before the desktop and the window are called, so code that runs inside those calls
    // finds no composition and a nested ImmNotifyIME returns FALSE.
    Clear(s);
    if (s.desktop->reset) s.desktop->reset();
    HWND focus = GetFocus();
    if (!focus) return TRUE;
    if (chosen.empty()) {
        SendMessageA(focus, WM_IME_COMPOSITION, 0, 0);
        return TRUE;
    }
    // The window takes the chosen text now, in place of what it showed; the
    // result is readable only during this call.
    s.result = std::move(chosen);
    // The text cannot be empty here, so back() is valid. wParam carries its last byte, unsigned so
    // that bytes from 0x80 up do not turn negative.
    SendMessageA(focus, WM_IME_COMPOSITION, static_cast<unsigned char>(s.result.back()), GCS_RESULTSTR);
    S().result.clear();
    return TRUE;
}

UINT ImmGetVirtualKey(HWND) { return 0; }

BOOL ImmSetCandidateWindow(HIMC context, CANDIDATEFORM* form) {
    if (!IsContext(context) || !form) return FALSE;
    const ImeState& s = S();
    if (!s.desktop->placeCandidates) return TRUE;
    HWND focus = GetFocus();
    POINT pt = form->ptCurrentPos;
    RECT exclude{0, 0, 0, 0};
    if (form->dwStyle & CFS_EXCLUDE) exclude = form->rcArea;
    if (focus) {
        ClientToScreen(focus, &pt);
        // An empty rectangle is passed on unconverted, since to the driver it means that there is
        // nothing to keep clear.
        if (exclude.right > exclude.left && exclude.bottom > exclude.top) {
            POINT a{exclude.left, exclude.top}, b{exclude.right, exclude.bottom};
            ClientToScreen(focus, &a);
            ClientToScreen(focus, &b);
            exclude = RECT{a.x, a.y, b.x, b.y};
        }
    }
    s.desktop->placeCandidates(pt, exclude);
    return TRUE;
}

void QvImeSetDesktop(const QvImeDesktop* desktop) {
    ImeState& s = S();
    s.desktop = desktop;
    // Removing the driver drops the composition without a message to the window.
    if (!desktop) Clear(s);
}

bool QvImeAvailable() { return S().desktop != nullptr; }

bool QvImeComposing() { return !S().composition.empty(); }

void QvImeComposition(const std::string& text, int cursor, int targetStart, int targetLength) {
    ImeState& s = S();
    if (!s.desktop) return;
    if (text.empty()) {
        // Ending a composition that is not there posts nothing.
        if (s.composition.empty()) return;
        Clear(s);
        Notify(0);
        return;
    }
    s.composition = text;
    const int n = static_cast<int>(text.size());
    s.attributes.assign(text.size(), ATTR_INPUT);
    if (targetLength > 0 && targetStart >= 0) {
        // The end is cut to the text: with 5 bytes, a start of 3 and a length of 4, only bytes 3
        // and 4 are marked.
        for (int i = targetStart; i < std::min(n, targetStart + targetLength); ++i)
            s.attributes[static_cast<size_t>(i)] = ATTR_TARGET_NOTCONVERTED;
    }
    s.cursor = std::clamp(cursor, 0, n);
    Notify(GCS_COMPSTR | GCS_COMPATTR | GCS_CURSORPOS);
}

bool QvImeCommit(const std::string& text) {
    ImeState& s = S();
    if (!s.desktop || s.composition.empty()) return false;
    Clear(s);
    // Posted ahead of the characters, so the window removes the shown composition before the
    // chosen text arrives.
    Notify(0);
    HWND focus = GetFocus();
    if (focus) {
        for (char c : text) PostMessageA(focus, WM_CHAR, static_cast<unsigned char>(c), 1);
    }
    return true;
}
