// What the SDL display needs to know of the X desktop that SDL itself does not
// tell: which window has the keyboard right now. SDL's own idea of the keyboard
// focus follows the desktop's focus events, which come after the fact; a window
// hidden before those arrived would be taken for one without the keyboard.
#pragma once

#include <SDL.h>

enum class QvDesktopKeyboard {
    kUnknown,  // not an X desktop: nothing to tell
    kWindow,   // the window asked about has the keyboard
    kNobody,   // no window has it (keys typed now are lost)
    kOther,    // another window has it (ours or another program's)
};

QvDesktopKeyboard QvX11KeyboardHolder(SDL_Window* window);
