/*
 * Tells a test when a window has finished reacting to input, by polling the X server over one
 * shared Xlib connection. Waiting for calm joins two signs: a digest of the window's pixels that
 * stays the same for a while, and an owning process that is not on the run queue. The other
 * functions choose which window to wait for, or look for dialogs and pop-up menus. Windows travel
 * as decimal id strings, and an empty string means no window.
 */
#include "tests/endtoend/window_picture.h"

#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>

#include "tests/support/command_output.h"

namespace appe2e {
namespace {

// A window that goes away between the search and the read must not end the test
// process (Xlib's default handler exits).
int IgnoreXError(Display*, XErrorEvent*) { return 0; }

// The first call opens the connection from the DISPLAY of that moment, and the result, even null,
// is kept for the life of the process. A later change of DISPLAY has no effect here. The error
// handler it installs applies to the whole process.
Display* Connection() {
    static Display* display = [] {
        XSetErrorHandler(IgnoreXError);
        return XOpenDisplay(nullptr);
    }();
    return display;
}

Window WindowId(const std::string& window) { return static_cast<Window>(std::strtoul(window.c_str(), nullptr, 10)); }

// Gives 0 when the owner cannot be told, which WindowOwnerIdle takes as nothing to wait for.
int OwnerPid(const std::string& window) {
    Display* display = Connection();
    if (!display) return 0;
    // With True the atom is looked up, not created: if it does not exist, no window can carry the
    // property.
    Atom pidAtom = XInternAtom(display, "_NET_WM_PID", True);
    if (pidAtom == 0) return 0;
    Atom type = 0;
    int format = 0;
    unsigned long items = 0, after = 0;
    unsigned char* data = nullptr;
    int pid = 0;
    // Xlib hands back 32-bit property items as an array of long, eight bytes each on 64-bit Linux,
    // so the value is read as unsigned long.
    if (XGetWindowProperty(display, WindowId(window), pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &items,
                           &after, &data) == Success &&
        data && items == 1 && format == 32)
        pid = static_cast<int>(*reinterpret_cast<unsigned long*>(data));
    if (data) XFree(data);
    return pid;
}

// The condition is tried before the clock is read, so it runs at least once even with a limit of
// 0, and a slow condition can overrun the limit.
bool WaitFor(const std::function<bool()>& done, int ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        poll(nullptr, 0, 10);
    }
    return true;
}

}  // namespace

std::string WindowPictureDigest(const std::string& window) {
    Display* display = Connection();
    if (!display || window.empty()) return {};
    XWindowAttributes attributes{};
    if (!XGetWindowAttributes(display, WindowId(window), &attributes) || attributes.map_state != IsViewable ||
        attributes.width <= 0 || attributes.height <= 0)
        return {};
    // The window can still vanish after its attributes were read; the error is then ignored and
    // the image comes back null.
    XImage* image = XGetImage(display, WindowId(window), 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    XSync(display, False);
    if (!image) return {};
    // Rows may be padded, so the size comes from bytes_per_line and not from the width.
    const std::string bytes(image->data, static_cast<size_t>(image->bytes_per_line) * image->height);
    XDestroyImage(image);
    return std::to_string(attributes.width) + "x" + std::to_string(attributes.height) + ":" +
           std::to_string(std::hash<std::string>{}(bytes));
}

bool WindowOwnerIdle(const std::string& window) {
    const int pid = OwnerPid(window);
    // A window without a known owner: only its picture can tell.
    if (pid <= 0) return true;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return true;  // the program has ended
    // "pid (name) state ...": the name may hold spaces and parentheses.
    const size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) return true;
    // In "42 (a) b) S 1" the last parenthesis is at 8, so the state is the S at 10. R stands for
    // running as well as waiting for a processor.
    return line[close + 2] != 'R';
}

// Each change of picture restarts the quiet time: with quietMs 150 and a last change seen at 400
// ms, it can succeed from 550 ms on. A window that cannot be read never settles and uses up the
// whole limit.
bool WaitSettled(const std::string& window, int quietMs, int ms) {
    std::string last;
    auto since = std::chrono::steady_clock::now();
    return WaitFor(
        [&] {
            const std::string now = WindowPictureDigest(window);
            const auto at = std::chrono::steady_clock::now();
            // The check for empty matters because `last` starts empty too: without it an
            // unreadable window would count as an unchanged one.
            if (now.empty() || now != last) {
                last = now;
                since = at;
                return false;
            }
            // On a busy machine the program is often ready to run but not
            // running: that holds the wait, without starting it over.
            return at - since >= std::chrono::milliseconds(quietMs) && WindowOwnerIdle(window);
        },
        ms);
}

void Settle(const std::string& window, int quietMs) {
    // A window that keeps changing (a transfer's progress, a caret blinking
    // faster than `quietMs`) is not a fault: the test goes on after the
    // longest time the program could want for one input.
    WaitSettled(window, quietMs, 3000);
}

void SettleUnderPointer(int quietMs) {
    std::string window;
    Display* display = Connection();
    if (display) {
        Window root = 0, child = 0;
        int rootX = 0, rootY = 0, x = 0, y = 0;
        unsigned int mask = 0;
        // The child is the root's direct child under the pointer, or 0 over the bare background;
        // then the window with the keyboard focus is tried.
        if (XQueryPointer(display, DefaultRootWindow(display), &root, &child, &rootX, &rootY, &x, &y, &mask) &&
            child != 0)
            window = std::to_string(child);
        if (window.empty()) {
            Window focus = 0;
            int revert = 0;
            XGetInputFocus(display, &focus, &revert);
            // 0 (None) and PointerRoot are special focus values and not windows, and the root
            // itself belongs to no program.
            if (focus != 0 && focus != PointerRoot && focus != DefaultRootWindow(display))
                window = std::to_string(focus);
        }
    }
    // Else the newest window on the screen.
    if (window.empty()) {
        window = qvtest::CommandOutput("xdotool search --onlyvisible --name '.*' 2>/dev/null | tail -1");
        while (!window.empty() && (window.back() == '\n' || window.back() == ' ')) window.pop_back();
    }
    if (window.empty()) {
        ADD_FAILURE() << "no window on the screen";
        return;
    }
    Settle(window, quietMs);
}

// Looks once, without waiting, and only at direct children of the root, so a dialog placed inside
// a window manager's frame is not found.
std::string TopDialog() {
    Display* display = Connection();
    if (!display) return {};
    const Atom typeAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE", False);
    const Atom dialogAtom = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return {};
    std::string found;
    // Bottom to top: the last dialog is the one in front.
    for (unsigned int i = 0; i < count; ++i) {
        XWindowAttributes attributes{};
        if (!XGetWindowAttributes(display, children[i], &attributes) || attributes.map_state != IsViewable) continue;
        Atom type = 0;
        int format = 0;
        unsigned long items = 0, after = 0;
        unsigned char* data = nullptr;
        bool dialog = false;
        // The property may list several types, so up to eight are read and one match is enough.
        if (XGetWindowProperty(display, children[i], typeAtom, 0, 8, False, XA_ATOM, &type, &format, &items, &after,
                               &data) == Success &&
            data && format == 32)
            for (unsigned long k = 0; k < items; ++k)
                if (reinterpret_cast<unsigned long*>(data)[k] == dialogAtom) dialog = true;
        if (data) XFree(data);
        if (dialog) found = std::to_string(children[i]);
    }
    if (children) XFree(children);
    return found;
}

// More menus than `count` also satisfy the wait: 2 holds as soon as a menu and its sub-menu are
// both visible.
bool WaitMenus(int count, int ms) {
    return WaitFor(
        [&] {
            std::istringstream list(
                qvtest::CommandOutput("xdotool search --onlyvisible --name '^Pop-up menu$' 2>/dev/null"));
            int menus = 0;
            for (std::string w; std::getline(list, w);) ++menus;
            return menus >= count;
        },
        ms);
}

}  // namespace appe2e
