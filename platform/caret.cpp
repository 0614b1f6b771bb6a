// The one caret of the program thread.
#include "platform/caret.h"

#include "platform/winuser.h"

namespace {

// A null owner means there is no caret. Code that resets this to Caret{} carries blink over by
// hand, so a rate set earlier outlasts the caret it was set for.
struct Caret {
    HWND owner = nullptr;
    int width = 0;
    int height = 0;
    POINT pos{0, 0};
    int hidden = 1;  // created hidden
    UINT blink = 530;
};

Caret& K() {
    static Caret caret;
    return caret;
}

// A caret whose window died goes with it.
bool Alive() {
    Caret& k = K();
    // Nothing here is told when a window dies, so a dead owner is noticed only when a call asks;
    // the reset then also clears position, size and hide count.
    if (k.owner && !IsWindow(k.owner)) {
        UINT blink = k.blink;
        k = Caret{};
        k.blink = blink;
    }
    return k.owner != nullptr;
}

bool Mine(HWND hwnd) { return Alive() && (!hwnd || hwnd == K().owner); }

}  // namespace

BOOL CreateCaret(HWND owner, void* /*bitmap*/, int width, int height) {
    if (!owner || !IsWindow(owner)) return FALSE;
    Caret& k = K();
    UINT blink = k.blink;
    // Replaces an existing caret without a DestroyCaret, even one of another window; the new one
    // starts at 0,0 with a hide count of 1.
    k = Caret{};
    k.blink = blink;
    k.owner = owner;
    // Windows gives a zero width or height the system border size.
    k.width = width > 0 ? width : GetSystemMetrics(SM_CXBORDER);
    k.height = height > 0 ? height : GetSystemMetrics(SM_CYBORDER);
    return TRUE;
}

BOOL DestroyCaret() {
    if (!Alive()) return FALSE;
    UINT blink = K().blink;
    K() = Caret{};
    K().blink = blink;
    return TRUE;
}

BOOL ShowCaret(HWND hwnd) {
    if (!Mine(hwnd)) return FALSE;
    // Stops at 0, so extra shows are not saved up: two shows on a visible caret and then one hide
    // still leave it hidden.
    if (K().hidden > 0) --K().hidden;
    return TRUE;
}

BOOL HideCaret(HWND hwnd) {
    if (!Mine(hwnd)) return FALSE;
    ++K().hidden;
    return TRUE;
}

BOOL SetCaretPos(int x, int y) {
    if (!Alive()) return FALSE;
    K().pos = POINT{x, y};
    return TRUE;
}

BOOL GetCaretPos(POINT* point) {
    if (!point || !Alive()) return FALSE;
    *point = K().pos;
    return TRUE;
}

UINT GetCaretBlinkTime() { return K().blink; }

BOOL SetCaretBlinkTime(UINT ms) {
    K().blink = ms;
    return TRUE;
}

QvCaretState QvGetCaretState() {
    QvCaretState s{nullptr, RECT{0, 0, 0, 0}, false};
    if (!Alive()) return s;
    const Caret& k = K();
    s.owner = k.owner;
    // Right and bottom are exclusive: a 2 by 16 caret at 10,20 gives 10,20,12,36.
    s.rect = RECT{k.pos.x, k.pos.y, k.pos.x + k.width, k.pos.y + k.height};
    s.visible = k.hidden == 0;
    return s;
}
