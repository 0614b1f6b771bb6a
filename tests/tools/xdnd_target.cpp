// A small drop target of the X desktop for the tests: a window that takes
// XDND drops (version 5) and writes what it was told and given into a folder.
//
//   xdnd_target DIR X Y W H TITLE [TYPE...]
//
// The window stands at X,Y with size WxH and the title TITLE. Into DIR go:
//   ready          once the window is up (its id in decimal)
//   log            a line a message: "enter V TYPE...", "position X Y ACTION",
//                  "leave", "drop"; "pieces TYPE" for data that came piece
//                  by piece
//   <type>         the bytes received for each TYPE asked for on the drop
//                  ('/' and ';' in the name become '_')
//   done           after a drop: "ok" when every TYPE asked for came, else
//                  "failed TYPE" for the first that did not
// Data sent piece by piece (INCR) is put together.
// Without TYPEs it refuses every drag (its status says so). It ends after one
// drop, or after 120 s.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::string gDir;
Display* gDpy = nullptr;

// A file written whole is written under another name and renamed into
// place, so that a test that sees it there reads all of it (the test waits
// for "done" to appear, then reads it).
void Put(const std::string& name, const std::string& bytes, bool append = false) {
    const std::string path = gDir + "/" + name;
    if (append) {
        std::ofstream out(path, std::ios::binary | std::ios::app);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return;
    }
    {
        std::ofstream out(path + ".part", std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    std::rename((path + ".part").c_str(), path.c_str());
}

void Log(const std::string& line) { Put("log", line + "\n", true); }

std::string AtomName(Atom a) {
    if (!a) return "0";
    char* name = XGetAtomName(gDpy, a);
    std::string out = name ? name : "?";
    if (name) XFree(name);
    return out;
}

std::string FileName(std::string type) {
    for (char& c : type)
        if (c == '/' || c == ';') c = '_';
    return type;
}

// Waits for an event of the given type for this window (false after `ms`).
bool WaitEvent(int type, Window w, XEvent* e, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        while (XPending(gDpy)) {
            XNextEvent(gDpy, e);
            if (e->type == type && e->xany.window == w) return true;
        }
        pollfd fd{ConnectionNumber(gDpy), POLLIN, 0};
        poll(&fd, 1, 50);
    }
    return false;
}

// A property's bytes, deleted as they are read.
std::string TakeProperty(Window w, Atom property, Atom* type) {
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    std::string bytes;
    if (XGetWindowProperty(gDpy, w, property, 0, 0x4000000, True, AnyPropertyType, type, &format, &count, &after,
                           &value) == Success &&
        value)
        bytes.assign(reinterpret_cast<const char*>(value), count * (format == 32 ? sizeof(long) : format / 8));
    if (value) XFree(value);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: xdnd_target DIR X Y W H TITLE [TYPE...]\n");
        return 2;
    }
    gDir = argv[1];
    std::vector<std::string> wanted(argv + 7, argv + argc);
    gDpy = XOpenDisplay(nullptr);
    if (!gDpy) {
        std::fprintf(stderr, "xdnd_target: no display\n");
        return 1;
    }
    auto atom = [](const char* name) { return XInternAtom(gDpy, name, False); };
    const Atom aware = atom("XdndAware"), enter = atom("XdndEnter"), position = atom("XdndPosition"),
               status = atom("XdndStatus"), leave = atom("XdndLeave"), drop = atom("XdndDrop"),
               finished = atom("XdndFinished"), selection = atom("XdndSelection"), typeList = atom("XdndTypeList"),
               received = atom("QV_TARGET_DATA"), incr = atom("INCR");
    Window w = XCreateSimpleWindow(gDpy, DefaultRootWindow(gDpy), std::atoi(argv[2]), std::atoi(argv[3]),
                                   static_cast<unsigned>(std::atoi(argv[4])), static_cast<unsigned>(std::atoi(argv[5])),
                                   0, 0, WhitePixel(gDpy, DefaultScreen(gDpy)));
    XStoreName(gDpy, w, argv[6]);
    // Where it was asked to stand, with or without a window manager.
    XSizeHints hints{};
    hints.flags = USPosition | USSize;
    hints.x = std::atoi(argv[2]);
    hints.y = std::atoi(argv[3]);
    hints.width = std::atoi(argv[4]);
    hints.height = std::atoi(argv[5]);
    XSetWMNormalHints(gDpy, w, &hints);
    const long version = 5;
    XChangeProperty(gDpy, w, aware, XA_ATOM, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(&version), 1);
    XSelectInput(gDpy, w, StructureNotifyMask | PropertyChangeMask);
    XMapRaised(gDpy, w);
    XEvent e;
    WaitEvent(MapNotify, w, &e, 10000);
    XSync(gDpy, False);
    Put("ready", std::to_string(w));

    std::vector<std::string> offered;
    Window source = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    auto reply = [&](Atom type, long l1, long l2, long l3, long l4) {
        XEvent m{};
        m.xclient.type = ClientMessage;
        m.xclient.window = source;
        m.xclient.message_type = type;
        m.xclient.format = 32;
        m.xclient.data.l[0] = static_cast<long>(w);
        m.xclient.data.l[1] = l1;
        m.xclient.data.l[2] = l2;
        m.xclient.data.l[3] = l3;
        m.xclient.data.l[4] = l4;
        XSendEvent(gDpy, source, False, NoEventMask, &m);
        XFlush(gDpy);
    };
    auto takes = [&] {
        for (const std::string& t : wanted) {
            bool there = false;
            for (const std::string& o : offered) there = there || o == t;
            if (!there) return false;
        }
        return !wanted.empty();
    };
    while (std::chrono::steady_clock::now() < deadline) {
        if (!XPending(gDpy)) {
            pollfd fd{ConnectionNumber(gDpy), POLLIN, 0};
            poll(&fd, 1, 100);
            continue;
        }
        XNextEvent(gDpy, &e);
        if (e.type != ClientMessage || e.xclient.window != w) continue;
        const long* l = e.xclient.data.l;
        const Atom kind = e.xclient.message_type;
        if (kind == enter) {
            source = static_cast<Window>(l[0]);
            offered.clear();
            if (l[1] & 1) {
                Atom type = 0;
                int format = 0;
                unsigned long count = 0, after = 0;
                unsigned char* value = nullptr;
                if (XGetWindowProperty(gDpy, source, typeList, 0, 1024, False, XA_ATOM, &type, &format, &count, &after,
                                       &value) == Success &&
                    value) {
                    for (unsigned long i = 0; i < count; ++i)
                        offered.push_back(AtomName(reinterpret_cast<Atom*>(value)[i]));
                }
                if (value) XFree(value);
            } else {
                for (int i = 2; i < 5; ++i)
                    if (l[i]) offered.push_back(AtomName(static_cast<Atom>(l[i])));
            }
            std::string line = "enter " + std::to_string(static_cast<unsigned long>(l[1]) >> 24);
            for (const std::string& t : offered) line += " " + t;
            Log(line);
        } else if (kind == position && static_cast<Window>(l[0]) == source) {
            Log("position " + std::to_string((l[2] >> 16) & 0xFFFF) + " " + std::to_string(l[2] & 0xFFFF) + " " +
                AtomName(static_cast<Atom>(l[4])));
            // Bit 1: every position is wanted, not only those outside a rectangle.
            reply(status, takes() ? 3 : 0, 0, 0, takes() ? l[4] : 0);
        } else if (kind == leave && static_cast<Window>(l[0]) == source) {
            Log("leave");
            offered.clear();
        } else if (kind == drop && static_cast<Window>(l[0]) == source) {
            Log("drop");
            const Time when = static_cast<Time>(l[2]);
            std::string result = "ok";
            for (const std::string& t : wanted) {
                XConvertSelection(gDpy, selection, atom(t.c_str()), received, w, when);
                XFlush(gDpy);
                XEvent n;
                if (!WaitEvent(SelectionNotify, w, &n, 60000) || n.xselection.property == 0) {
                    result = "failed " + t;
                    break;
                }
                Atom type = 0;
                std::string bytes = TakeProperty(w, received, &type);
                if (type == incr) {
                    // Piece by piece: each piece taken asks for the next,
                    // an empty one ends it.
                    Log("pieces " + t);
                    bytes.clear();
                    for (;;) {
                        XEvent p;
                        if (!WaitEvent(PropertyNotify, w, &p, 60000)) {
                            result = "failed " + t;
                            break;
                        }
                        if (p.xproperty.atom != received || p.xproperty.state != PropertyNewValue) continue;
                        const std::string piece = TakeProperty(w, received, &type);
                        if (piece.empty()) break;
                        bytes += piece;
                    }
                    if (result != "ok") break;
                }
                Put(FileName(t), bytes);
            }
            reply(finished, result == "ok" ? 1 : 0, result == "ok" ? static_cast<long>(atom("XdndActionCopy")) : 0,
                  0, 0);
            Put("done", result);
            break;
        }
    }
    XDestroyWindow(gDpy, w);
    XCloseDisplay(gDpy);
    return 0;
}
