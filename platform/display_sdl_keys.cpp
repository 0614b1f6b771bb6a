// Desktop keys to virtual keys, and the button sets of message boxes: the parts of
// the SDL2 backend that are plain tables.
#include <SDL.h>

#include "platform/display_sdl.h"
#include "platform/msgbox.h"
#include "platform/winuser.h"

// Turns desktop keys into virtual-key codes and message box types into button lists. Both
// functions are pure lookups that keep no state, so they can be called in any order. A key is
// first tried against runs that are consecutive in both numberings, where the offset from the
// first key carries over: SDLK_c is 2 past SDLK_a and gives 'A' + 2, which is 'C'. Keys outside
// these runs go through the switch, and 0 means no virtual key.
int QvSdlKeycodeToVirtualKey(int sdlKeycode) {
    const SDL_Keycode k = static_cast<SDL_Keycode>(sdlKeycode);
    // Letters and digits: the virtual key is the upper-case character.
    if (k >= SDLK_a && k <= SDLK_z) return 'A' + (k - SDLK_a);
    if (k >= SDLK_0 && k <= SDLK_9) return '0' + (k - SDLK_0);
    if (k >= SDLK_F1 && k <= SDLK_F12) return VK_F1 + (k - SDLK_F1);
    // SDL numbers F13 to F24 apart from F1 to F12, so one range across all 24 would give wrong
    // offsets.
    if (k >= SDLK_F13 && k <= SDLK_F24) return VK_F13 + (k - SDLK_F13);
    // The run starts at 1 because SDL places keypad 0 after keypad 9, while the virtual keys place
    // it before 1; the switch handles 0.
    if (k >= SDLK_KP_1 && k <= SDLK_KP_9) return VK_NUMPAD1 + (k - SDLK_KP_1);
    switch (k) {
        case SDLK_RETURN: case SDLK_KP_ENTER: case SDLK_RETURN2: return VK_RETURN;
        case SDLK_ESCAPE: return VK_ESCAPE;
        case SDLK_BACKSPACE: return VK_BACK;
        case SDLK_TAB: return VK_TAB;
        case SDLK_SPACE: return VK_SPACE;
        case SDLK_DELETE: return VK_DELETE;
        case SDLK_INSERT: return VK_INSERT;
        case SDLK_HOME: return VK_HOME;
        case SDLK_END: return VK_END;
        case SDLK_PAGEUP: return VK_PRIOR;
        case SDLK_PAGEDOWN: return VK_NEXT;
        case SDLK_LEFT: return VK_LEFT;
        case SDLK_RIGHT: return VK_RIGHT;
        case SDLK_UP: return VK_UP;
        case SDLK_DOWN: return VK_DOWN;
        // Modifiers keep their side here: the result is the left or right code, not the generic
        // VK_SHIFT, VK_CONTROL or VK_MENU.
        case SDLK_LSHIFT: return VK_LSHIFT;
        case SDLK_RSHIFT: return VK_RSHIFT;
        case SDLK_LCTRL: return VK_LCONTROL;
        case SDLK_RCTRL: return VK_RCONTROL;
        case SDLK_LALT: return VK_LMENU;
        case SDLK_RALT: case SDLK_MODE: return VK_RMENU;
        case SDLK_LGUI: return VK_LWIN;
        case SDLK_RGUI: return VK_RWIN;
        case SDLK_APPLICATION: case SDLK_MENU: return VK_APPS;
        case SDLK_CAPSLOCK: return VK_CAPITAL;
        case SDLK_NUMLOCKCLEAR: return VK_NUMLOCK;
        case SDLK_SCROLLLOCK: return VK_SCROLL;
        case SDLK_PAUSE: return VK_PAUSE;
        case SDLK_PRINTSCREEN: return VK_SNAPSHOT;
        case SDLK_HELP: return VK_HELP;
        case SDLK_CLEAR: return VK_CLEAR;
        case SDLK_SELECT: return VK_SELECT;
        case SDLK_EXECUTE: return VK_EXECUTE;
        case SDLK_CANCEL: return VK_CANCEL;
        case SDLK_KP_0: return VK_NUMPAD0;
        case SDLK_KP_MULTIPLY: return VK_MULTIPLY;
        case SDLK_KP_PLUS: return VK_ADD;
        case SDLK_KP_MINUS: return VK_SUBTRACT;
        case SDLK_KP_PERIOD: case SDLK_KP_DECIMAL: return VK_DECIMAL;
        case SDLK_KP_DIVIDE: return VK_DIVIDE;
        case SDLK_SEPARATOR: case SDLK_KP_COMMA: return VK_SEPARATOR;
        // The punctuation keys of the US layout.
        case SDLK_SEMICOLON: return VK_OEM_1;
        case SDLK_EQUALS: case SDLK_PLUS: return VK_OEM_PLUS;
        case SDLK_COMMA: return VK_OEM_COMMA;
        case SDLK_MINUS: return VK_OEM_MINUS;
        case SDLK_PERIOD: return VK_OEM_PERIOD;
        case SDLK_SLASH: return VK_OEM_2;
        case SDLK_BACKQUOTE: return VK_OEM_3;
        case SDLK_LEFTBRACKET: return VK_OEM_4;
        case SDLK_BACKSLASH: return VK_OEM_5;
        case SDLK_RIGHTBRACKET: return VK_OEM_6;
        case SDLK_QUOTE: return VK_OEM_7;
        default: return 0;
    }
}

// Picks the answers and labels for the type first, then derives the default and Escape marks from
// each button's position and the size of the set.
std::vector<QvBoxButton> QvMessageBoxButtons(UINT type) {
    struct Def {
        int answer;
        const char* label;
    };
    std::vector<Def> defs;
    // The mask drops the other flags combined into the type, such as the icon and default button
    // bits, which would otherwise match no case.
    switch (type & MB_TYPEMASK) {
        case MB_OK: defs = {{IDOK, "OK"}}; break;
        case MB_OKCANCEL: defs = {{IDOK, "OK"}, {IDCANCEL, "Cancel"}}; break;
        case MB_ABORTRETRYIGNORE: defs = {{IDABORT, "Abort"}, {IDRETRY, "Retry"}, {IDIGNORE, "Ignore"}}; break;
        case MB_YESNOCANCEL: defs = {{IDYES, "Yes"}, {IDNO, "No"}, {IDCANCEL, "Cancel"}}; break;
        case MB_YESNO: defs = {{IDYES, "Yes"}, {IDNO, "No"}}; break;
        case MB_RETRYCANCEL: defs = {{IDRETRY, "Retry"}, {IDCANCEL, "Cancel"}}; break;
        case MB_CANCELTRYCONTINUE:
            defs = {{IDCANCEL, "Cancel"}, {IDTRYAGAIN, "Try Again"}, {IDCONTINUE, "Continue"}};
            break;
        default: return {};
    }
    // MB_DEFBUTTON2 is 0x100, so the shift gives index 1, "No" in a Yes/No box; MB_DEFBUTTON3
    // gives 2 there, which is out of range and falls back to 0, "Yes".
    size_t def = (type & MB_DEFMASK) >> 8;
    if (def >= defs.size()) def = 0;
    std::vector<QvBoxButton> out;
    for (size_t i = 0; i < defs.size(); ++i) {
        // The size test keeps OK from being marked beside Cancel. Yes/No and Abort/Retry/Ignore
        // have neither case, so no button is marked.
        bool escape = defs[i].answer == IDCANCEL || (defs.size() == 1 && defs[i].answer == IDOK);
        // The labels are string literals, so the copied pointers stay valid after the local list
        // is gone.
        out.push_back(QvBoxButton{defs[i].answer, defs[i].label, i == def, escape});
    }
    return out;
}
