// What the SDL display needs to know of the X desktop that SDL itself does not
// tell: which window has the keyboard right now. SDL's own idea of the keyboard
// focus follows the desktop's focus events, which come after the fact; a window
// hidden before those arrived would be taken for one without the keyboard.
//
// Also other programs' windows, so that a new window does not open over
// another program's of the same title.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

enum class QvDesktopKeyboard {
    kUnknown,  // not an X desktop: nothing to tell
    kWindow,   // the window asked about has the keyboard
    kNobody,   // no window has it (keys typed now are lost)
    kOther,    // another window has it (ours or another program's)
};

QvDesktopKeyboard QvX11KeyboardHolder(SDL_Window* window);

// The X window of an SDL window (0 when it is none or not on X).
unsigned long QvX11WindowOf(SDL_Window* window);

// True when the X server of the window's connection has gone (the connection
// was closed at its end): nothing more may be asked of it, since Xlib would
// wait for answers that never come. False off X.
bool QvX11ConnectionLost(SDL_Window* window);

// The descriptor of the X connection an SDL window is on (-1 when it is none or
// not on X): readable when the X server has sent events.
int QvX11ConnectionFd(SDL_Window* window);

// Marks the window as a dialog for the desktop (_NET_WM_WINDOW_TYPE_DIALOG).
// Does nothing off X.
void QvX11MarkDialog(SDL_Window* window);

// A window's place on the screen.
struct QvX11Rect {
    int x, y, w, h;
};

// The places of the windows on the screen titled as `title` (UTF-8) that
// belong to other programs: neither among `ours` (the program's own X windows)
// nor of this process. Titles are compared by their names, the text before a
// " / " (the window of an object with a subject is titled "name / subject":
// each user's desktop is "Desktop / " and the user's name). Empty off X.
std::vector<QvX11Rect> QvX11OthersWindowsTitled(const std::string& title, const std::vector<unsigned long>& ours);

// Drawing into an X window that SDL cannot draw into. SDL's renderers and
// window surfaces know no 8-bit visual (colour-mapped, or true colour of 3, 3
// and 2 bits), which is the default of an X server started with a depth of 8
// (xvfb-run's own default): every window would stay empty. The painter puts
// the window's pixels into it with Xlib, each turned into a pixel of the
// window's visual: the nearest colour of a palette allocated in (or read from)
// its colour map, or the visual's own red, green and blue bits.
struct QvX11Painter;
struct QvX11PainterDeleter {
    void operator()(QvX11Painter* painter) const;
};
using QvX11PainterPtr = std::unique_ptr<QvX11Painter, QvX11PainterDeleter>;

// The visual of the X screen when its depth is 8 bits or less (0 off X and on
// deeper screens): the program's windows are made in it, since the screen
// shows every window through the screen's own colours unless a window manager
// installs another's.
unsigned long QvX11EightBitScreenVisual();

// A painter for the window; null off X or for a visual it cannot draw in.
QvX11PainterPtr QvX11MakePainter(SDL_Window* window);

// Puts the area (x, y, w, h) of a picture of `width` x `height` pixels (32-bit
// 0xAARRGGBB, opaque, `stride` bytes a line) into the painter's window at the
// same place.
void QvX11Paint(QvX11Painter* painter, const uint32_t* pixels, int stride, int width, int height, int x, int y,
                int w, int h);
