// The X desktop's keyboard focus, asked of the X server on SDL's own connection.
#include "platform/display_sdl_x11.h"

// Xlib (through SDL's window-system header) last: its macros stay out of the
// header above.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

QvDesktopKeyboard QvX11KeyboardHolder(SDL_Window* window) {
    if (!window) return QvDesktopKeyboard::kUnknown;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return QvDesktopKeyboard::kUnknown;
    ::Window focus = 0;
    int revert = 0;
    XGetInputFocus(info.info.x11.display, &focus, &revert);
    if (focus == None) return QvDesktopKeyboard::kNobody;
    return focus == info.info.x11.window ? QvDesktopKeyboard::kWindow : QvDesktopKeyboard::kOther;
}
