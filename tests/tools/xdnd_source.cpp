// A small drag source of the X desktop for the tests: drags data of given
// types onto the window at a point of the screen over XDND (version 5), as
// another program's drag would, and says how the drop ended.
//
//   xdnd_source X Y TYPE=FILE [TYPE=FILE...]   (the last "=" ends the TYPE)
//
// The XdndAware window under X,Y (the topmost, looking down from the root) is
// told of the drag with the TYPEs in the order given (the list on the
// source's window when there are more than three), the pointer at X,Y, action
// copy. Its status is waited for; when it accepts, the drop follows and each
// request for a TYPE is answered with FILE's bytes (TARGETS with the list).
// A proxy named by the window (XdndProxy) takes the messages.
//
// It prints one line a step on standard output: "target WINDOW", "status
// ACCEPTED ACTION", "request TYPE", "finished ACCEPTED ACTION", and ends with
// status 0 when the drop was accepted and finished, 2 when the window refused
// the drag, 3 when it finished the drop without taking it, 4 when no window
// under the point takes drops, 5 when it did not answer within 10 seconds.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

Display* gDpy = nullptr;

struct Offer {
    Atom type;
    std::string name;
    std::string bytes;
};

Atom Intern(const char* name) { return XInternAtom(gDpy, name, False); }

std::string AtomName(Atom a) {
    if (!a) return "None";
    char* name = XGetAtomName(gDpy, a);
    std::string out = name ? name : "?";
    if (name) XFree(name);
    return out;
}

// A 32-bit property of one value of the type; 0 when it is not there.
unsigned long One(Window w, Atom property, Atom type) {
    Atom got = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    unsigned long out = 0;
    if (XGetWindowProperty(gDpy, w, property, 0, 1, False, type, &got, &format, &count, &after, &value) == Success &&
        got == type && format == 32 && count == 1 && value)
        out = *reinterpret_cast<unsigned long*>(value);
    if (value) XFree(value);
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: xdnd_source X Y TYPE=FILE [TYPE=FILE...]\n");
        return 1;
    }
    gDpy = XOpenDisplay(nullptr);
    if (!gDpy) {
        std::fprintf(stderr, "xdnd_source: no display\n");
        return 1;
    }
    const int x = std::atoi(argv[1]), y = std::atoi(argv[2]);
    std::vector<Offer> offers;
    for (int i = 3; i < argc; ++i) {
        const std::string arg = argv[i];
        const size_t eq = arg.rfind('=');
        if (eq == std::string::npos) return 1;
        std::ifstream in(arg.substr(eq + 1), std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "xdnd_source: cannot read %s\n", arg.substr(eq + 1).c_str());
            return 1;
        }
        Offer o{Intern(arg.substr(0, eq).c_str()), arg.substr(0, eq), {}};
        o.bytes.assign(std::istreambuf_iterator<char>(in), {});
        offers.push_back(std::move(o));
    }
    const Atom aware = Intern("XdndAware"), proxyAtom = Intern("XdndProxy"), enter = Intern("XdndEnter"),
               position = Intern("XdndPosition"), status = Intern("XdndStatus"), drop = Intern("XdndDrop"),
               leave = Intern("XdndLeave"), finished = Intern("XdndFinished"), selection = Intern("XdndSelection"),
               typeList = Intern("XdndTypeList"), copy = Intern("XdndActionCopy"), targets = Intern("TARGETS"),
               stamp = Intern("_XDND_SOURCE_TIME");
    const Window root = DefaultRootWindow(gDpy);
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    const Window self = XCreateWindow(gDpy, root, -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                                      CWOverrideRedirect | CWEventMask, &attributes);

    // The topmost window under the point that takes XDND drops.
    Window target = 0;
    int version = 0;
    for (Window w = root; w;) {
        int wx = 0, wy = 0;
        Window child = 0;
        if (!XTranslateCoordinates(gDpy, root, w, x, y, &wx, &wy, &child)) break;
        if (w != root) {
            const unsigned long v = One(w, aware, XA_ATOM);
            if (v >= 3) {
                target = w;
                version = static_cast<int>(v < 5 ? v : 5);
                break;
            }
        }
        w = child;
    }
    if (!target) {
        std::printf("no target\n");
        return 4;
    }
    Window sendTo = target;
    if (const unsigned long p = One(target, proxyAtom, XA_WINDOW); p && One(p, proxyAtom, XA_WINDOW) == p)
        sendTo = static_cast<Window>(p);
    std::printf("target %lu\n", static_cast<unsigned long>(target));
    std::fflush(stdout);

    // A server time for the selection: a property change reports it.
    XChangeProperty(gDpy, self, stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    XWindowEvent(gDpy, self, PropertyChangeMask, &e);
    const Time time = e.xproperty.time;
    XSetSelectionOwner(gDpy, selection, self, time);
    std::vector<Atom> types;
    for (const Offer& o : offers) types.push_back(o.type);
    if (types.size() > 3)
        XChangeProperty(gDpy, self, typeList, XA_ATOM, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(types.data()), static_cast<int>(types.size()));
    auto send = [&](Atom message, long l1, long l2, long l3, long l4) {
        XEvent m{};
        m.xclient.type = ClientMessage;
        m.xclient.display = gDpy;
        m.xclient.window = target;
        m.xclient.message_type = message;
        m.xclient.format = 32;
        m.xclient.data.l[0] = static_cast<long>(self);
        m.xclient.data.l[1] = l1;
        m.xclient.data.l[2] = l2;
        m.xclient.data.l[3] = l3;
        m.xclient.data.l[4] = l4;
        XSendEvent(gDpy, sendTo, False, NoEventMask, &m);
        XFlush(gDpy);
    };
    long first[3] = {0, 0, 0};
    for (size_t i = 0; i < 3 && i < types.size(); ++i) first[i] = static_cast<long>(types[i]);
    send(enter, (static_cast<long>(version) << 24) | (types.size() > 3 ? 1 : 0), first[0], first[1], first[2]);
    send(position, 0, (static_cast<long>(x) << 16) | (y & 0xFFFF), static_cast<long>(time), static_cast<long>(copy));

    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::seconds(10);
    bool dropped = false;
    while (Clock::now() < until) {
        if (!XPending(gDpy)) {
            pollfd fd{ConnectionNumber(gDpy), POLLIN, 0};
            poll(&fd, 1, 50);
            continue;
        }
        XNextEvent(gDpy, &e);
        if (e.type == SelectionRequest) {
            const XSelectionRequestEvent& r = e.xselectionrequest;
            XEvent reply{};
            reply.xselection.type = SelectionNotify;
            reply.xselection.display = gDpy;
            reply.xselection.requestor = r.requestor;
            reply.xselection.selection = r.selection;
            reply.xselection.target = r.target;
            reply.xselection.time = r.time;
            reply.xselection.property = 0;
            const Atom property = r.property ? r.property : r.target;
            std::printf("request %s\n", AtomName(r.target).c_str());
            std::fflush(stdout);
            if (r.target == targets) {
                std::vector<Atom> list = types;
                list.push_back(targets);
                XChangeProperty(gDpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
                reply.xselection.property = property;
            } else {
                for (const Offer& o : offers) {
                    if (o.type != r.target) continue;
                    XChangeProperty(gDpy, r.requestor, property, o.type, 8, PropModeReplace,
                                    reinterpret_cast<const unsigned char*>(o.bytes.data()),
                                    static_cast<int>(o.bytes.size()));
                    reply.xselection.property = property;
                    break;
                }
            }
            XSendEvent(gDpy, r.requestor, False, NoEventMask, &reply);
            XFlush(gDpy);
        } else if (e.type == ClientMessage && static_cast<Window>(e.xclient.data.l[0]) == target) {
            if (e.xclient.message_type == status && !dropped) {
                const bool accepted = (e.xclient.data.l[1] & 1) != 0;
                std::printf("status %d %s\n", accepted ? 1 : 0,
                            AtomName(static_cast<Atom>(e.xclient.data.l[4])).c_str());
                std::fflush(stdout);
                if (!accepted) {
                    send(leave, 0, 0, 0, 0);
                    return 2;
                }
                send(drop, 0, static_cast<long>(time), 0, 0);
                dropped = true;
            } else if (e.xclient.message_type == finished) {
                const bool accepted = (e.xclient.data.l[1] & 1) != 0;
                std::printf("finished %d %s\n", accepted ? 1 : 0,
                            AtomName(static_cast<Atom>(e.xclient.data.l[2])).c_str());
                std::fflush(stdout);
                XCloseDisplay(gDpy);
                return accepted ? 0 : 3;
            }
        }
    }
    std::printf("no answer\n");
    return 5;
}
