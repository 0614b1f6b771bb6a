// The X desktop's keyboard focus and the program's windows as the X server
// knows them, asked on SDL's own connection; other programs' windows, asked on
// a connection of our own.
#include "platform/display_sdl_x11.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>

// Xlib (through SDL's window-system header) last: its macros stay out of the
// header above. Other programs' windows are asked of in XCB, whose errors come back as values
// (an Xlib error would go to the one handler of the whole process, SDL's).
#include <SDL_syswm.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <xcb/xcb.h>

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

void QvX11MarkDialog(SDL_Window* window) {
    if (!window) return;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return;
    Display* display = info.info.x11.display;
    const Atom type = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialog = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    XChangeProperty(display, info.info.x11.window, type, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialog), 1);
    XFlush(display);
}

unsigned long QvX11WindowOf(SDL_Window* window) {
    if (!window) return 0;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

bool QvX11ConnectionLost(SDL_Window* window) {
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    pollfd p{ConnectionNumber(info.info.x11.display), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    // Readable with nothing to read: the server closed its end.
    char byte = 0;
    return recv(p.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

int QvX11ConnectionFd(SDL_Window* window) {
    if (!window) return -1;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display) return -1;
    return ConnectionNumber(info.info.x11.display);
}

namespace {

std::vector<xcb_window_t> TopLevelWindows(xcb_connection_t* c, xcb_window_t root) {
    std::vector<xcb_window_t> out;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, root), nullptr);
    if (!tree) return out;
    const xcb_window_t* kids = xcb_query_tree_children(tree);
    out.assign(kids, kids + xcb_query_tree_children_length(tree));
    std::free(tree);
    return out;
}

xcb_atom_t InternAtom(xcb_connection_t* c, const char* name) {
    xcb_intern_atom_reply_t* r =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<uint16_t>(strlen(name)), name), nullptr);
    xcb_atom_t atom = r ? r->atom : XCB_ATOM_NONE;
    std::free(r);
    return atom;
}

std::string TextProperty(xcb_connection_t* c, xcb_window_t w, xcb_atom_t property) {
    if (property == XCB_ATOM_NONE) return {};
    xcb_get_property_reply_t* r =
        xcb_get_property_reply(c, xcb_get_property(c, 0, w, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024), nullptr);
    if (!r) return {};
    std::string text;
    if (r->format == 8)
        text.assign(static_cast<const char*>(xcb_get_property_value(r)),
                    static_cast<size_t>(xcb_get_property_value_length(r)));
    std::free(r);
    return text;
}

bool Viewable(xcb_connection_t* c, xcb_window_t w) {
    xcb_get_window_attributes_reply_t* a =
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr);
    bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(a);
    return viewable;
}

}  // namespace

namespace {

// Connects to the display; null when it cannot. `root` gets the root window.
xcb_connection_t* Connect(xcb_window_t* root) {
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(nullptr, &screenNumber);
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return nullptr;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem; ++i) xcb_screen_next(&screens);
    if (!screens.rem) {
        xcb_disconnect(c);
        return nullptr;
    }
    *root = screens.data->root;
    return c;
}

}  // namespace

std::vector<QvX11Rect> QvX11OthersWindowsTitled(const std::string& title, const std::vector<unsigned long>& ours) {
    std::vector<QvX11Rect> out;
    if (title.empty() || !std::getenv("DISPLAY")) return out;
    xcb_window_t root = XCB_NONE;
    xcb_connection_t* c = Connect(&root);
    if (!c) return out;
    const xcb_atom_t netName = InternAtom(c, "_NET_WM_NAME");
    const xcb_atom_t netPid = InternAtom(c, "_NET_WM_PID");
    const std::set<xcb_window_t> mine(ours.begin(), ours.end());
    for (xcb_window_t w : TopLevelWindows(c, root)) {
        if (mine.count(w) || !Viewable(c, w)) continue;
        if (TextProperty(c, w, netName) != title && TextProperty(c, w, XCB_ATOM_WM_NAME) != title) continue;
        // Another window of this program (one the caller does not know of) is
        // none of another program's.
        if (netPid != XCB_ATOM_NONE) {
            xcb_get_property_reply_t* r = xcb_get_property_reply(
                c, xcb_get_property(c, 0, w, netPid, XCB_ATOM_CARDINAL, 0, 1), nullptr);
            const bool own = r && r->format == 32 && xcb_get_property_value_length(r) >= 4 &&
                             *static_cast<const uint32_t*>(xcb_get_property_value(r)) ==
                                 static_cast<uint32_t>(getpid());
            std::free(r);
            if (own) continue;
        }
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
        if (g) out.push_back(QvX11Rect{g->x, g->y, g->width, g->height});
        std::free(g);
    }
    xcb_disconnect(c);
    return out;
}
