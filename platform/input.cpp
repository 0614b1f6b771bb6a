// Mouse and keyboard input: the physical state fed by the display backend or a
// timed input source, the messages made from its changes, the key-state calls,
// the cursor position and cursors.
#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/display_driver.h"
#include "platform/input.h"
#include "platform/window_internal.h"

namespace qvwin {
// Holds the physical mouse and keyboard state and turns changes in it into window messages. The
// QvInject calls feed it: mouse changes go through MouseMessage, which finds the target window,
// handles activation and spots double clicks, while keys update their state tables before a
// message is posted. The key-state and cursor-position calls read the same state, two of them
// after polling an installed timed source. Cursor handles live in a separate table and do not
// depend on the input state.
HWND CaptureWindow();
HWND ActiveWindow();
void ActivateByMouse(HWND top);
void PostInput(const MSG& m);
}  // namespace qvwin

using namespace qvwin;

namespace {

struct InputState {
    POINT pos{0, 0};
    // QV_MOUSE_ bits as injected; swapping of the buttons is applied when they are read, not here.
    unsigned buttons = 0;  // physical
    bool keyDown[256] = {};
    // Flips each time a key goes from up to down; it is the low bit in GetKeyState and drives Caps
    // Lock in DerivedChar.
    bool toggled[256] = {};
    // Set when a key or button goes down and cleared by GetAsyncKeyState for that key.
    bool pressedSince[256] = {};
    int keyChar[256];  // character made by the last press of each key, -1: none
    // Double clicks
    UINT lastDownMsg = 0;
    // The last button press, which the next one is compared with to find a double click.
    HWND lastDownHwnd = nullptr;
    DWORD lastDownTime = 0;
    POINT lastDownPos{0, 0};
    // Stops a third quick press from counting as another double click.
    bool lastWasDouble = false;
    UINT doubleClickTime = 500;
};

// The timed input source, if one is installed.
const QvTimedInput* gTimedInput = nullptr;

InputState& I() {
    static InputState s = [] {
        InputState init;
        // Zero would read as a known character 0, so every entry has to start at -1.
        for (int& c : init.keyChar) c = -1;
        return init;
    }();
    return s;
}

bool Swapped() { return GetSystemMetrics(SM_SWAPBUTTON) != 0; }

// Logical (primary/secondary) button state from the physical buttons.
bool LogicalLeft() { return (I().buttons & (Swapped() ? QV_MOUSE_RIGHT : QV_MOUSE_LEFT)) != 0; }
// With swapped buttons the physical left one counts as the right.
bool LogicalRight() { return (I().buttons & (Swapped() ? QV_MOUSE_LEFT : QV_MOUSE_RIGHT)) != 0; }

WPARAM MouseKeys() {
    InputState& s = I();
    WPARAM mk = 0;
    if (LogicalLeft()) mk |= MK_LBUTTON;
    if (LogicalRight()) mk |= MK_RBUTTON;
    if (s.buttons & QV_MOUSE_MIDDLE) mk |= MK_MBUTTON;
    if (s.keyDown[VK_SHIFT]) mk |= MK_SHIFT;
    if (s.keyDown[VK_CONTROL]) mk |= MK_CONTROL;
    return mk;
}

// Climbs from the window to its top-level parent; one disabled window on the way is enough.
bool AncestorDisabled(Window* w) {
    for (; w && w != Desktop(); w = w->parent) {
        if (w->style & WS_DISABLED) return true;
    }
    return false;
}

// Makes and posts the message for a mouse event (clientMsg is the client-area
// message: WM_MOUSEMOVE or a button message).
void MouseMessage(UINT clientMsg) {
    InputState& s = I();
    DWORD now = GetTickCount();
    POINT pt = s.pos;
    // A window with the capture gets the event as a client message wherever the pointer is, with
    // no hit test, cursor message or activation. Its client coordinates can then be negative.
    HWND target = CaptureWindow();
    LRESULT hit = HTCLIENT;
    bool isDown = clientMsg == WM_LBUTTONDOWN || clientMsg == WM_RBUTTONDOWN || clientMsg == WM_MBUTTONDOWN;
    if (!target) {
        target = WindowFromPoint(pt);
        if (!target) return;
        Window* w = Get(target);
        hit = SendMessageA(target, WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y));
        // Each message sent can run code that destroys the target, so the window is looked up
        // again after it before the pointer is used.
        if (!(w = Get(target))) return;
        // A disabled window or ancestor swallows the event.
        if (AncestorDisabled(w)) return;
        SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(hit, clientMsg));
        if (!(w = Get(target))) return;
        if (isDown) {
            Window* top = TopLevelOf(w);
            // The window is asked about activation only when its top-level window is not already
            // the active one.
            if (top && ActiveWindow() != top->handle) {
                LRESULT ma = SendMessageA(target, WM_MOUSEACTIVATE, reinterpret_cast<WPARAM>(top->handle),
                                          MAKELPARAM(hit, clientMsg));
                if (ma == MA_ACTIVATE || ma == MA_ACTIVATEANDEAT) ActivateByMouse(top->handle);
                // The two "eat" answers drop the click itself, whether or not the window was
                // activated.
                if (ma == MA_ACTIVATEANDEAT || ma == MA_NOACTIVATEANDEAT) return;
                if (!Get(target)) return;
            }
        }
    }
    Window* w = Get(target);
    if (!w) return;
    UINT msg = clientMsg;
    WPARAM wParam;
    LPARAM lParam;
    if (hit == HTCLIENT) {
        // Client messages carry the pointer relative to the client area and the held buttons and
        // modifiers; the others carry screen coordinates and the hit code.
        POINT o = ClientOriginScreen(w);
        wParam = MouseKeys();
        lParam = MAKELPARAM(pt.x - o.x, pt.y - o.y);
    } else {
        // The non-client messages lie in the same order at a fixed distance: WM_LBUTTONDOWN,
        // 0x201, becomes 0xA1, WM_NCLBUTTONDOWN.
        msg = clientMsg - (WM_MOUSEMOVE - WM_NCMOUSEMOVE);
        wParam = static_cast<WPARAM>(hit);
        lParam = MAKELPARAM(pt.x, pt.y);
    }
    if (isDown) {
        int dx = std::abs(static_cast<int>(pt.x - s.lastDownPos.x));
        int dy = std::abs(static_cast<int>(pt.y - s.lastDownPos.y));
        // A double click needs the same message and window, within the time limit and within half
        // the metric each way: a metric of 4 allows 2 pixels. The unsigned time difference stays
        // right when the tick count wraps.
        bool dbl = !s.lastWasDouble && s.lastDownMsg == msg && s.lastDownHwnd == target &&
                   now - s.lastDownTime <= s.doubleClickTime && dx <= GetSystemMetrics(SM_CXDOUBLECLK) / 2 &&
                   dy <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
        // Client-area double clicks go only to classes that ask for them; non-client ones need no
        // such style.
        if (dbl && hit == HTCLIENT && !(w->cls->style & CS_DBLCLKS)) dbl = false;
        // Recorded before msg is raised below, so the next press is compared with the plain
        // button-down message.
        s.lastDownMsg = msg;
        s.lastDownHwnd = target;
        s.lastDownTime = now;
        s.lastDownPos = pt;
        s.lastWasDouble = dbl;
        if (dbl) msg += 2;  // WM_xBUTTONDBLCLK follows WM_xBUTTONDOWN by 2
    }
    PostInput(MSG{target, msg, wParam, lParam, now, pt});
}

// The lower bound wins when the two bounds cross.
int ClampTo(int v, int lo, int hi) { return std::max(lo, std::min(v, hi)); }


// Cursors
struct CursorObj {
    // 0 for a cursor loaded by a string name, which is then in the name field.
    unsigned id;
    HINSTANCE instance;
    std::string name;
};

struct CursorState {
    // Handles are the addresses of these objects. The unique_ptr keeps an address fixed while the
    // map grows.
    std::map<std::string, std::unique_ptr<CursorObj>> cursors;  // key: instance + name
    HCURSOR current = nullptr;
    int showCount = 0;
};

CursorState& C() {
    static CursorState c;
    return c;
}

// The ids LoadCursorA accepts without a module.
bool IsSystemCursorId(unsigned id) {
    switch (id) {
        case 32512: case 32513: case 32514: case 32515: case 32516: case 32640: case 32641: case 32642:
        case 32643: case 32644: case 32645: case 32646: case 32648: case 32649: case 32650: case 32651:
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace qvwin {

void ResetInputState() {
    InputState& s = I();
    // Replaces everything, the double-click time included, which returns to 500. The timed source
    // stays installed and is only told to reset.
    s = InputState{};
    for (int& c : s.keyChar) c = -1;
    if (gTimedInput && gTimedInput->reset) gTimedInput->reset();
}

void InputWindowDestroyed(Window* w) {
    InputState& s = I();
    // Otherwise a later window given the same handle could complete a double click begun on the
    // old one.
    if (s.lastDownHwnd == w->handle) s.lastDownHwnd = nullptr;
}

void NoteMessageInput(UINT) {}

// Reads the position without polling the timed source, unlike GetCursorPos.
POINT CursorPosNoPoll() { return I().pos; }

void ApplyTimedInputDue() {
    if (QvTimedInputActive() && gTimedInput->applyDue) gTimedInput->applyDue();
}

bool TimedInputNextTime(DWORD* due) {
    // Where this returns false, due is left unset.
    if (!QvTimedInputActive() || !gTimedInput->nextTime) return false;
    return gTimedInput->nextTime(due);
}

char TranslatedChar(int vk, bool* known) {
    InputState& s = I();
    *known = false;
    // Stored characters are 0 to 255, so the -1 for none cannot be mistaken for a byte of 0xFF.
    // The known flag tells a real character 0 from no character.
    if (vk < 0 || vk > 255 || s.keyChar[vk] < 0) return 0;
    *known = true;
    return static_cast<char>(s.keyChar[vk]);
}

// The character a key makes with the modifiers held now (US layout).
char DerivedChar(int vk, bool* known) {
    InputState& s = I();
    *known = false;
    if (vk < 0 || vk > 255) return 0;
    bool shift = s.keyDown[VK_SHIFT];
    bool ctrl = s.keyDown[VK_CONTROL];
    bool caps = s.toggled[VK_CAPITAL];
    char c = 0;
    if (vk == VK_BACK) c = 8;
    else if (vk == VK_TAB) c = 9;
    else if (vk == VK_RETURN) c = ctrl ? 10 : 13;
    else if (vk == VK_ESCAPE) c = 27;
    else if (vk == VK_SPACE) c = ' ';
    else if (vk >= 'A' && vk <= 'Z') {
        // Ctrl with a letter makes a control code: Ctrl+C gives 'C' - 'A' + 1 = 3. With Alt held
        // as well, the letter itself is made.
        if (ctrl && !s.keyDown[VK_MENU])
            c = static_cast<char>(vk - 'A' + 1);
        else
            c = static_cast<char>((shift != caps) ? vk : vk - 'A' + 'a');
    } else if (ctrl) {
        // Past this point Ctrl suppresses the character, so digits, the numeric pad and
        // punctuation make none.
        return 0;
    } else if (vk >= '0' && vk <= '9') {
        // Indexed by digit, so Shift+2 takes entry 2, '@', and Shift+0 the first entry.
        static const char shifted[] = ")!@#$%^&*(";
        c = shift ? shifted[vk - '0'] : static_cast<char>(vk);
    } else if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9) {
        c = static_cast<char>('0' + vk - VK_NUMPAD0);
    } else {
        switch (vk) {
            case VK_MULTIPLY: c = '*'; break;
            case VK_ADD: c = '+'; break;
            case VK_SUBTRACT: c = '-'; break;
            case VK_DECIMAL: c = '.'; break;
            case VK_DIVIDE: c = '/'; break;
            case VK_OEM_1: c = shift ? ':' : ';'; break;
            case VK_OEM_PLUS: c = shift ? '+' : '='; break;
            case VK_OEM_COMMA: c = shift ? '<' : ','; break;
            case VK_OEM_MINUS: c = shift ? '_' : '-'; break;
            case VK_OEM_PERIOD: c = shift ? '>' : '.'; break;
            case VK_OEM_2: c = shift ? '?' : '/'; break;
            case VK_OEM_3: c = shift ? '~' : '`'; break;
            case VK_OEM_4: c = shift ? '{' : '['; break;
            case VK_OEM_5: c = shift ? '|' : '\\'; break;
            case VK_OEM_6: c = shift ? '}' : ']'; break;
            case VK_OEM_7: c = shift ? '"' : '\''; break;
            default: return 0;
        }
    }
    *known = true;
    return c;
}

void ResetCursors() {
    // The loaded cursors are kept, so handles given out earlier stay valid.
    CursorState& c = C();
    c.current = nullptr;
    c.showCount = 0;
}

}  // namespace qvwin

// ---------------------------------------------------------------------------
// Injection
// ---------------------------------------------------------------------------
void QvInjectMouse(int x, int y, unsigned buttons) {
    InputState& s = I();
    // The position is kept on the screen: on a width of 640, an x of 700 becomes 639.
    x = ClampTo(x, 0, GetSystemMetrics(SM_CXSCREEN) - 1);
    y = ClampTo(y, 0, GetSystemMetrics(SM_CYSCREEN) - 1);
    // The move is handled before any button change, so a press is reported at the new position.
    if (x != s.pos.x || y != s.pos.y) {
        s.pos = POINT{x, y};
        MouseMessage(WM_MOUSEMOVE);
    }
    static const struct {
        unsigned bit;
        int vk;
    } kButtons[] = {{QV_MOUSE_LEFT, VK_LBUTTON}, {QV_MOUSE_RIGHT, VK_RBUTTON}, {QV_MOUSE_MIDDLE, VK_MBUTTON}};
    // Buttons change one at a time, each stored before its message is made, so the held-button
    // flags include a button on its press and leave it out on its release.
    for (const auto& b : kButtons) {
        bool was = (s.buttons & b.bit) != 0;
        bool now = (buttons & b.bit) != 0;
        if (was == now) continue;
        if (now) {
            s.buttons |= b.bit;
            s.pressedSince[b.vk] = true;
        } else {
            s.buttons &= ~b.bit;
        }
        // Physical to logical: with swapped buttons the physical left is the secondary.
        UINT base;
        if (b.bit == QV_MOUSE_MIDDLE)
            base = WM_MBUTTONDOWN;
        else if ((b.bit == QV_MOUSE_LEFT) != Swapped())
            base = WM_LBUTTONDOWN;
        else
            base = WM_RBUTTONDOWN;
        // Each button-up message is the matching button-down plus one.
        MouseMessage(now ? base : base + 1);
    }
}

void QvInjectWheel(int delta) {
    InputState& s = I();
    // The wheel goes to the focus window, not the one under the pointer, and to the active window
    // when nothing has the focus.
    HWND target = GetFocus();
    if (!target) target = ActiveWindow();
    if (!target) return;
    // The low word of wParam holds the button and modifier flags, the high word the signed delta;
    // the position is in screen coordinates.
    PostInput(MSG{target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<int>(MouseKeys()), delta), MAKELPARAM(s.pos.x, s.pos.y),
                  GetTickCount(), s.pos});
}

void QvInjectKey(int vk, bool down, char ch, bool textTaken) {
    InputState& s = I();
    if (vk <= 0 || vk > 255) return;
    // Read before setKey changes it, since the repeat bit below needs the earlier state.
    bool wasDown = s.keyDown[vk];
    auto setKey = [&](int k, bool d) {
        // Only a change from up to down flips the toggle, so auto-repeat of a held Caps Lock does
        // not switch it back and forth.
        if (d && !s.keyDown[k]) {
            s.toggled[k] = !s.toggled[k];
            s.pressedSince[k] = true;
        }
        s.keyDown[k] = d;
    };
    setKey(vk, down);
    // Left/right modifier keys also drive the generic key, and the reverse.
    switch (vk) {
        case VK_LSHIFT: case VK_RSHIFT:
            // The generic key stays down while the other side is held: releasing left Shift with
            // right Shift still down leaves VK_SHIFT down.
            setKey(VK_SHIFT, down || s.keyDown[vk == VK_LSHIFT ? VK_RSHIFT : VK_LSHIFT]);
            // From here on the generic code is used, both for the stored character and in the
            // message.
            vk = VK_SHIFT;
            break;
        case VK_LCONTROL: case VK_RCONTROL:
            setKey(VK_CONTROL, down || s.keyDown[vk == VK_LCONTROL ? VK_RCONTROL : VK_LCONTROL]);
            vk = VK_CONTROL;
            break;
        case VK_LMENU: case VK_RMENU:
            setKey(VK_MENU, down || s.keyDown[vk == VK_LMENU ? VK_RMENU : VK_LMENU]);
            vk = VK_MENU;
            break;
        // A generic modifier moves only its left key.
        case VK_SHIFT: setKey(VK_LSHIFT, down); break;
        case VK_CONTROL: setKey(VK_LCONTROL, down); break;
        case VK_MENU: setKey(VK_LMENU, down); break;
        default: break;
    }
    if (down) {
        // The character is fixed when the key goes down, as the key state then decides it.
        bool known = true;
        char made = ch ? ch : DerivedChar(vk, &known);
        // When the text is delivered separately, a printable character worked out here is dropped
        // so that it is not made twice; control codes such as 13 for Enter are kept.
        if (textTaken && !ch && static_cast<unsigned char>(made) >= 0x20) known = false;
        s.keyChar[vk] = known ? static_cast<unsigned char>(made) : -1;
    }
    bool alt = s.keyDown[VK_MENU];
    // Alt without Ctrl makes system messages. Alt itself is named as well because on its release
    // the alt flag is already false.
    bool sys = (alt && !s.keyDown[VK_CONTROL]) || vk == VK_F10 || (vk == VK_MENU);
    HWND target = GetFocus();
    if (!target) {
        target = ActiveWindow();
        // With no focus window, keys go to the active window as system keys.
        sys = true;
    }
    if (!target) return;
    UINT msg = down ? (sys ? WM_SYSKEYDOWN : WM_KEYDOWN) : (sys ? WM_SYSKEYUP : WM_KEYUP);
    bool extended = (vk >= VK_PRIOR && vk <= VK_DOWN) || vk == VK_INSERT || vk == VK_DELETE || vk == VK_DIVIDE ||
                    vk == VK_NUMLOCK;
    DWORD lp = 1;
    if (extended) lp |= 1u << 24;
    if (alt) lp |= 1u << 29;
    // Bit 30 is the key's earlier state, which is down for any release. For the letter A without
    // Alt, the first press gives 1, a repeat 0x40000001 and the release 0xC0000001.
    if (down ? wasDown : true) lp |= 1u << 30;
    if (!down) lp |= 1u << 31;
    PostInput(MSG{target, msg, static_cast<WPARAM>(vk), static_cast<LPARAM>(lp), GetTickCount(), s.pos});
}

void QvInjectText(const char* text) {
    // Characters need a focus window; there is no fallback to the active one, and the key state is
    // not touched.
    HWND target = GetFocus();
    if (!target || !text) return;
    for (const char* p = text; *p; ++p)
        PostInput(MSG{target, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(*p)), 1, GetTickCount(),
                      I().pos});
}

void QvResetInput() { ResetInputState(); }

POINT QvInputCursor() { return I().pos; }
unsigned QvInputButtons() { return I().buttons; }
// Mouse buttons are not in this table, so their key codes are not answered from the button state
// here.
bool QvInputKeyDown(int vk) { return vk > 0 && vk <= 255 && I().keyDown[vk]; }

const QvTimedInput* QvSetTimedInput(const QvTimedInput* source) {
    // The earlier source is returned so that a caller can put it back. Only the pointer is held,
    // so the source must outlive its use.
    const QvTimedInput* old = gTimedInput;
    gTimedInput = source;
    return old;
}

// A source without an active function counts as inactive, which also stops its other timed calls,
// apart from reset.
bool QvTimedInputActive() { return gTimedInput && gTimedInput->active && gTimedInput->active(); }

bool QvInputPoll() {
    if (!QvTimedInputActive() || !gTimedInput->poll) return false;
    return gTimedInput->poll();
}

// ---------------------------------------------------------------------------
// Key state and cursor position
// ---------------------------------------------------------------------------
SHORT GetAsyncKeyState(int vk) {
    QvInputPoll();
    InputState& s = I();
    if (vk <= 0 || vk > 255) return 0;
    bool down;
    // These are the physical buttons whatever the swap setting, while GetKeyState answers the
    // logical ones.
    if (vk == VK_LBUTTON)
        down = (s.buttons & QV_MOUSE_LEFT) != 0;
    else if (vk == VK_RBUTTON)
        down = (s.buttons & QV_MOUSE_RIGHT) != 0;
    else if (vk == VK_MBUTTON)
        down = (s.buttons & QV_MOUSE_MIDDLE) != 0;
    else
        down = s.keyDown[vk];
    // 0x8000 is the sign bit, so a held key gives a negative value. The low bit says it went down
    // since the last call and is cleared next: two calls during one press give 0x8001 and then
    // 0x8000.
    SHORT r = static_cast<SHORT>((down ? 0x8000 : 0) | (s.pressedSince[vk] ? 1 : 0));
    s.pressedSince[vk] = false;
    return r;
}

SHORT GetKeyState(int vk) {
    // Works from the stored state alone, without polling the timed source.
    InputState& s = I();
    if (vk <= 0 || vk > 255) return 0;
    bool down;
    if (vk == VK_LBUTTON)
        down = LogicalLeft();
    else if (vk == VK_RBUTTON)
        down = LogicalRight();
    else if (vk == VK_MBUTTON)
        down = (s.buttons & QV_MOUSE_MIDDLE) != 0;
    else
        down = s.keyDown[vk];
    return static_cast<SHORT>((down ? 0x8000 : 0) | (s.toggled[vk] ? 1 : 0));
}

BOOL GetKeyboardState(BYTE* keys) {
    if (!keys) return FALSE;
    InputState& s = I();
    for (int i = 0; i < 256; ++i) keys[i] = static_cast<BYTE>((s.keyDown[i] ? 0x80 : 0) | (s.toggled[i] ? 1 : 0));
    // The button entries are overwritten whole, so they carry no toggle bit.
    keys[VK_LBUTTON] = LogicalLeft() ? 0x80 : 0;
    keys[VK_RBUTTON] = LogicalRight() ? 0x80 : 0;
    keys[VK_MBUTTON] = (s.buttons & QV_MOUSE_MIDDLE) ? 0x80 : 0;
    return TRUE;
}

BOOL GetCursorPos(POINT* point) {
    if (!point) return FALSE;
    QvInputPoll();
    *point = I().pos;
    return TRUE;
}

BOOL SetCursorPos(int x, int y) {
    // Passes the current buttons back in, so only a move can result, and the window under the
    // pointer is told of it.
    QvInjectMouse(x, y, I().buttons);
    return TRUE;
}

UINT GetDoubleClickTime() { return I().doubleClickTime; }

BOOL SetDoubleClickTime(UINT ms) {
    // Zero restores the default of 500.
    I().doubleClickTime = ms == 0 ? 500 : ms;
    return TRUE;
}

BOOL SwapMouseButton(BOOL swap) {
    BOOL was = GetSystemMetrics(SM_SWAPBUTTON) ? TRUE : FALSE;
    // Later events and state reads follow the new setting at once, as the metric is looked up each
    // time.
    QvSetSystemMetric(SM_SWAPBUTTON, swap ? 1 : 0);
    return was;
}

// ---------------------------------------------------------------------------
// Cursors
// ---------------------------------------------------------------------------
HCURSOR LoadCursorA(HINSTANCE instance, LPCSTR name) {
    CursorState& c = C();
    if (!name) return nullptr;
    // A numeric resource name gives its id; a string name gives 0, which is why the system branch
    // turns strings away.
    unsigned id = IS_INTRESOURCE(name) ? static_cast<unsigned>(reinterpret_cast<uintptr_t>(name)) : 0;
    if (!instance) {
        if (!IsSystemCursorId(id)) return nullptr;
    } else {
        if (!FindResourceA(instance, name, MAKEINTRESOURCEA(QV_RT_GROUP_CURSOR)) &&
            !FindResourceA(instance, name, MAKEINTRESOURCEA(QV_RT_CURSOR)))
            return nullptr;
    }
    // The module is part of the key, so equal names in two modules stay apart. System cursor 32512
    // gets "0:#32512".
    std::string key = std::to_string(reinterpret_cast<uintptr_t>(instance)) + ":" +
                      (id ? "#" + std::to_string(id) : std::string(name));
    // Loading the same cursor again finds the filled slot and returns the same handle.
    auto& slot = c.cursors[key];
    if (!slot) slot = std::make_unique<CursorObj>(CursorObj{id, instance, id ? std::string() : std::string(name)});
    return reinterpret_cast<HCURSOR>(slot.get());
}

HCURSOR SetCursor(HCURSOR cursor) {
    CursorState& c = C();
    HCURSOR old = c.current;
    c.current = cursor;
    // The display is told only when the cursor differs, so a window that sets the same one on each
    // move causes no extra work.
    if (old != cursor)
        if (auto changed = QvDisplay().cursorChanged) changed();
    return old;
}

HCURSOR GetCursor() { return C().current; }

int ShowCursor(BOOL show) {
    CursorState& c = C();
    // Calls nest: two hides need two shows to bring the count back.
    c.showCount += show ? 1 : -1;
    if (auto changed = QvDisplay().cursorChanged) changed();
    return c.showCount;
}

int QvCursorShowCount() { return C().showCount; }

unsigned QvCursorId(HCURSOR cursor) {
    for (auto& [key, obj] : C().cursors) {
        // Compares addresses without following the handle, so a null or unknown one gives 0, the
        // same answer as a cursor loaded by name.
        if (reinterpret_cast<HCURSOR>(obj.get()) == cursor) return obj->id;
    }
    return 0;
}
