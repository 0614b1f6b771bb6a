// The X desktop's keyboard focus, asked of the X server on SDL's own connection,
// and the keyboard for SDL's message boxes, given on a connection of our own.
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
// header above. The box watcher speaks XCB, whose errors come back as values
// (an Xlib error would go to the one handler of the whole process, SDL's).
#include <SDL_syswm.h>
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

// How long the watcher looks for the box, and how often.
constexpr auto kWatchFor = std::chrono::seconds(10);
constexpr int kWatchEveryMs = 20;
// How long Finish waits for the box's window to let the keyboard go.
constexpr auto kReleaseWithin = std::chrono::milliseconds(500);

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

xcb_window_t Focus(xcb_connection_t* c) {
    xcb_get_input_focus_reply_t* r = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    xcb_window_t focus = r ? r->focus : XCB_NONE;
    std::free(r);
    return focus;
}

}  // namespace

// What the watcher knows, and its process. The watcher is a process of its own,
// not a thread: SDL may fork to show the box, and a thread that holds a lock
// of the memory allocator at that moment would leave the box's process stuck.
struct QvX11BoxKeyboard::Watch {
    pid_t pid = -1;
    int pipe = -1;  // the watcher writes the box's window here once it gave it the keyboard
};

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

// The watcher's work: finds the box's window, a new top-level window titled
// `title`, once it is on the screen, and gives it the keyboard; the window
// goes to `out`. Gives up after a while.
void WatchForBox(const std::string& title, const std::set<xcb_window_t>& ours, const std::set<xcb_window_t>& before,
                 int out) {
    xcb_window_t root = XCB_NONE;
    xcb_connection_t* c = Connect(&root);
    if (!c) return;
    const xcb_atom_t netName = InternAtom(c, "_NET_WM_NAME");
    const auto end = std::chrono::steady_clock::now() + kWatchFor;
    while (std::chrono::steady_clock::now() < end) {
        for (xcb_window_t w : TopLevelWindows(c, root)) {
            if (before.count(w) || !Viewable(c, w)) continue;
            if (TextProperty(c, w, netName) != title && TextProperty(c, w, XCB_ATOM_WM_NAME) != title) continue;
            // The keyboard is the program's to pass on when one of its windows
            // has it, or nobody (or the pointer) does.
            const xcb_window_t focus = Focus(c);
            const bool unheld = focus == XCB_NONE || focus == XCB_INPUT_FOCUS_POINTER_ROOT || focus == root;
            if (!unheld && !ours.count(focus)) return;
            // When the box goes the keyboard goes to nobody, for the program
            // to give back to the window it came from.
            xcb_generic_error_t* error =
                xcb_request_check(c, xcb_set_input_focus_checked(c, XCB_INPUT_FOCUS_NONE, w, XCB_CURRENT_TIME));
            if (!error && write(out, &w, sizeof w) != static_cast<ssize_t>(sizeof w)) return;
            std::free(error);
            return;
        }
        poll(nullptr, 0, kWatchEveryMs);
    }
}

}  // namespace

QvX11BoxKeyboard::QvX11BoxKeyboard(const std::string& title, std::vector<unsigned long> ours) {
    // The windows already there are noted first: the box is none of them.
    xcb_window_t root = XCB_NONE;
    xcb_connection_t* c = Connect(&root);
    if (!c) return;
    std::set<xcb_window_t> before;
    for (xcb_window_t top : TopLevelWindows(c, root)) before.insert(top);
    xcb_disconnect(c);
    std::set<xcb_window_t> own;
    for (unsigned long id : ours) own.insert(static_cast<xcb_window_t>(id));
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) return;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        WatchForBox(title, own, before, fds[1]);
        _exit(0);
    }
    close(fds[1]);
    if (pid < 0) {
        close(fds[0]);
        return;
    }
    watch_ = std::make_unique<Watch>();
    watch_->pid = pid;
    watch_->pipe = fds[0];
}

QvX11BoxKeyboard::~QvX11BoxKeyboard() { Finish(); }

bool QvX11BoxKeyboard::Finish() {
    if (!watch_) return false;
    Watch& w = *watch_;
    // A watcher still looking (the box was answered before it saw it) stops.
    int status = 0;
    if (waitpid(w.pid, &status, WNOHANG) == 0) {
        kill(w.pid, SIGKILL);
        while (waitpid(w.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    xcb_window_t box = XCB_NONE;
    const bool took = read(w.pipe, &box, sizeof box) == static_cast<ssize_t>(sizeof box) && box != XCB_NONE;
    close(w.pipe);
    watch_.reset();
    if (!took) return false;
    // The box's window goes away on a connection of its own; the keyboard
    // follows once the server has seen that.
    xcb_window_t root = XCB_NONE;
    if (xcb_connection_t* c = Connect(&root)) {
        const auto end = std::chrono::steady_clock::now() + kReleaseWithin;
        while (Focus(c) == box && std::chrono::steady_clock::now() < end) poll(nullptr, 0, 10);
        xcb_disconnect(c);
    }
    return true;
}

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
