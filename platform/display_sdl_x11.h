// What the SDL display needs to know of the X desktop that SDL itself does not
// tell: which window has the keyboard right now. SDL's own idea of the keyboard
// focus follows the desktop's focus events, which come after the fact; a window
// hidden before those arrived would be taken for one without the keyboard.
//
// Also the keyboard for SDL's message boxes: SDL shows a box in a window of its
// own connection and runs it until it is answered, and on a desktop without a
// window manager nothing gives that window the keyboard.
#pragma once

#include <SDL.h>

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

// A window's place on the screen.
struct QvX11Rect {
    int x, y, w, h;
};

// The places of the windows on the screen titled `title` (UTF-8) that belong
// to other programs: neither among `ours` (the program's own X windows) nor of
// this process. Empty off X.
std::vector<QvX11Rect> QvX11OthersWindowsTitled(const std::string& title, const std::vector<unsigned long>& ours);

// Gives a message box that is about to open the keyboard: made before SDL shows
// the box, it notes the top-level windows already there and then watches, in a
// short-lived process of its own, for a new one titled `title` (UTF-8) to come
// on the screen. That window gets the keyboard, unless by then a window that is not
// among `ours` (the program's own X windows) has it: another program's keyboard
// is not taken. Does nothing off X.
class QvX11BoxKeyboard {
public:
    QvX11BoxKeyboard(const std::string& title, std::vector<unsigned long> ours);
    ~QvX11BoxKeyboard();
    QvX11BoxKeyboard(const QvX11BoxKeyboard&) = delete;
    QvX11BoxKeyboard& operator=(const QvX11BoxKeyboard&) = delete;

    // Called once the box was answered: stops watching. True when the box had
    // been given the keyboard; its window has let it go by then (the keyboard
    // is with nobody, for the caller to give back), or a short while passed.
    bool Finish();

private:
    struct Watch;
    std::unique_ptr<Watch> watch_;
};
