// The XDND drag source: the data a dragged data object is offered as, and the
// protocol's messages and selection requests on a connection of its own.
#include "platform/xdnd.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstring>

#include "platform/clipboard.h"
#include "platform/display_driver.h"
#include "platform/display_sdl.h"
#include "platform/eventloop.h"
#include "platform/globalmem.h"
#include "platform/textconv.h"
#include "platform/xclipboard.h"

// Xlib last: its macros (None, Bool, Status ...) stay out of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/xincr.h"

namespace {

// ---- The data ----

constexpr const char* kUriList = "text/uri-list";
constexpr const char* kMozUrl = "text/x-moz-url";
constexpr const char* kPlainUtf8 = "text/plain;charset=utf-8";
constexpr const char* kUtf8String = "UTF8_STRING";
constexpr const char* kPlain = "text/plain";
constexpr const char* kDescriptor = "FileGroupDescriptor";
constexpr const char* kContents = "application/octet-stream";

// Items asked for one after another until one is missing; a parcel of more
// rows than this is offered with its first ones.
constexpr LONG kMostItems = 4096;
// The shell's file group descriptor: a 32-bit count, then an entry an item.
constexpr size_t kDescriptorEntry = 332;

UINT UrlFormat() { return RegisterClipboardFormatA("UniformResourceLocator"); }
UINT DescriptorFormat() { return RegisterClipboardFormatA(kDescriptor); }
UINT ContentsFormat() { return RegisterClipboardFormatA("FileContents"); }

FORMATETC Global(UINT format, LONG item) { return FORMATETC{format, nullptr, DVASPECT_CONTENT, item, TYMED_HGLOBAL}; }

bool Has(IDataObject* data, const FORMATETC& format) { return data->QueryGetData(&format) == S_OK; }

// A block's bytes (all of them).
bool BlockBytes(IDataObject* data, UINT format, LONG item, std::string* out) {
    FORMATETC fe = Global(format, item);
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&fe, &medium)) || medium.tymed != TYMED_HGLOBAL || !medium.hGlobal) {
        ReleaseStgMedium(&medium);
        return false;
    }
    const size_t size = GlobalSize(medium.hGlobal);
    const auto* p = static_cast<const char*>(GlobalLock(medium.hGlobal));
    if (p) out->assign(p, size);
    GlobalUnlock(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return p != nullptr;
}

// A block's text: up to its first zero, in UTF-8 with LF line ends.
bool BlockText(IDataObject* data, UINT format, LONG item, std::string* out) {
    std::string raw;
    if (!BlockBytes(data, format, item, &raw)) return false;
    *out = QvClipboardTextToDesktop(raw);
    return true;
}

// The URL and name of every item that has a URL, in item order.
struct Link {
    std::string url;
    std::string name;
};
std::vector<Link> Links(IDataObject* data) {
    std::vector<Link> links;
    const UINT url = UrlFormat();
    for (LONG i = 0; i < kMostItems; ++i) {
        Link link;
        if (!BlockText(data, url, i, &link.url)) break;
        BlockText(data, CF_TEXT, i, &link.name);
        links.push_back(std::move(link));
    }
    return links;
}

std::string Utf16LE(const std::string& utf8) {
    std::string out;
    for (size_t i = 0; i < utf8.size();) {
        uint32_t cp = QvNextUtf8CodePoint(utf8, &i);
        auto put = [&](uint32_t unit) {
            out += static_cast<char>(unit & 0xFF);
            out += static_cast<char>(unit >> 8);
        };
        if (cp >= 0x10000) {
            cp -= 0x10000;
            put(0xD800 | (cp >> 10));
            put(0xDC00 | (cp & 0x3FF));
        } else {
            put(cp);
        }
    }
    return out;
}

// The first item's file contents: a shortcut's text where the item is a
// shortcut (a block), else what its stream reads (a download on its way).
bool Contents(IDataObject* data, std::string* out) {
    if (BlockBytes(data, ContentsFormat(), 0, out)) {
        out->resize(std::min(out->size(), out->find('\0')));
        return true;
    }
    FORMATETC fe{ContentsFormat(), nullptr, DVASPECT_CONTENT, 0, TYMED_ISTREAM};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&fe, &medium)) || medium.tymed != TYMED_ISTREAM || !medium.pstm) {
        ReleaseStgMedium(&medium);
        return false;
    }
    out->clear();
    bool ok = true;
    char buffer[16384];
    for (;;) {
        ULONG got = 0;
        if (FAILED(medium.pstm->Read(buffer, sizeof buffer, &got))) {
            ok = false;  // an aborted download is no file
            break;
        }
        if (got == 0) break;
        out->append(buffer, got);
    }
    ReleaseStgMedium(&medium);
    return ok;
}

}  // namespace

std::vector<std::string> QvDragOutTypes(IDataObject* data) {
    std::vector<std::string> types;
    if (!data) return types;
    if (Has(data, Global(UrlFormat(), 0))) {
        types = {kUriList, kMozUrl, kPlainUtf8, kUtf8String, kPlain};
    } else if (Has(data, Global(CF_TEXT, 0))) {
        types = {kPlainUtf8, kUtf8String, kPlain};
    }
    // Styled text and pictures as other programs know them.
    for (const char* name : {"Rich Text Format", "text/html", "Portable Network Graphics", "JFIF"}) {
        const UINT format = RegisterClipboardFormatA(name);
        if (!Has(data, Global(format, 0))) continue;
        for (const std::string& t : QvXClipboardTypes(format)) types.push_back(t);
    }
    if (Has(data, Global(DescriptorFormat(), 0))) types.push_back(kDescriptor);
    if (Has(data, Global(ContentsFormat(), 0)) ||
        Has(data, FORMATETC{ContentsFormat(), nullptr, DVASPECT_CONTENT, 0, TYMED_ISTREAM}))
        types.push_back(kContents);
    return types;
}

bool QvDragOutBytes(IDataObject* data, const std::string& type, std::string* bytes) {
    if (!data || !bytes) return false;
    bytes->clear();
    // Each kind is asked of the data object as it is wanted: what it offered
    // when the drag began may no longer be there (one file pipe at a time).
    if (type == kDescriptor) {
        if (!BlockBytes(data, DescriptorFormat(), 0, bytes) || bytes->size() < 4) return false;
        // The block may carry a zero more than its entries.
        const auto* p = reinterpret_cast<const unsigned char*>(bytes->data());
        const size_t count = p[0] | (p[1] << 8) | (p[2] << 16) | (size_t{p[3]} << 24);
        const size_t size = 4 + count * kDescriptorEntry;
        if (size > bytes->size()) return false;
        bytes->resize(size);
        return true;
    }
    if (type == kContents) return Contents(data, bytes);
    if (const UINT format = QvXClipboardFormatOf(type); format && format != CF_TEXT) {
        std::string block;
        return BlockBytes(data, format, 0, &block) && QvXClipboardToType(format, type, block, bytes);
    }
    const bool plain = type == kPlainUtf8 || type == kUtf8String || type == kPlain;
    if (!plain && type != kUriList && type != kMozUrl) return false;
    const std::vector<Link> links = Links(data);
    if (type == kUriList) {
        for (const Link& l : links) *bytes += l.url + "\r\n";
        return !links.empty();
    }
    if (type == kMozUrl) {
        std::string text;
        for (const Link& l : links) text += (text.empty() ? "" : "\n") + l.url + "\n" + l.name;
        *bytes = Utf16LE(text);
        return !links.empty();
    }
    // Plain text: the URLs one a line, or the text.
    if (links.empty()) return BlockText(data, CF_TEXT, 0, bytes);
    for (const Link& l : links) *bytes += (bytes->empty() ? "" : "\n") + l.url;
    return true;
}

// ---- The X side ----

namespace {

struct Atoms {
    Atom aware, proxy, enter, position, status, leave, drop, finished, selection, typeList;
    Atom copy, link, pid, targets, stamp, incr;
};

// A drag of another program over one of the program's windows.
struct Incoming {
    Window source = 0;   // the other program's drag source
    Window target = 0;   // our window it is over
    int version = 0;
    std::vector<std::string> types;
    bool accepted = false;
    POINT at{};
};

struct Connection {
    Display* dpy = nullptr;
    Window source = 0;  // the source of our drags, and the proxy of our windows' drops
    Atoms a{};
    int pollId = 0;
    int (*previousHandler)(Display*, XErrorEvent*) = nullptr;
    Incoming in;
    bool delivering = false;
};

Connection gX;

// Handles one event of the connection; set while a drag of ours runs, which
// takes the events of its own drag first (true when it took one).
std::function<bool(const XEvent&)> gDragEvents;

// Errors of our connection (a window that went away under the drag) are
// dropped; those of any other go to the handler that was there before.
int OnXError(Display* dpy, XErrorEvent* error) {
    if (dpy == gX.dpy) return 0;
    return gX.previousHandler ? gX.previousHandler(dpy, error) : 0;
}

Atom Intern(const char* name) { return XInternAtom(gX.dpy, name, False); }

// A server time stamp: a property changed on our window reports it.
Time ServerTime() {
    XChangeProperty(gX.dpy, gX.source, gX.a.stamp, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    XWindowEvent(gX.dpy, gX.source, PropertyChangeMask, &e);
    return e.xproperty.time;
}

// The XDND version a window speaks (0: none).
int AwareVersion(Window w) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    int version = 0;
    if (XGetWindowProperty(gX.dpy, w, gX.a.aware, 0, 1, False, XA_ATOM, &type, &format, &count, &after, &value) ==
            Success &&
        type == XA_ATOM && format == 32 && count == 1 && value)
        version = static_cast<int>(*reinterpret_cast<unsigned long*>(value));
    if (value) XFree(value);
    return version;
}

// A window property of one 32-bit value, of the given type.
bool Cardinal(Window w, Atom property, Atom wantType, unsigned long* out) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* value = nullptr;
    bool ok = XGetWindowProperty(gX.dpy, w, property, 0, 1, False, wantType, &type, &format, &count, &after, &value) ==
                  Success &&
              type == wantType && format == 32 && count == 1 && value;
    if (ok) *out = *reinterpret_cast<unsigned long*>(value);
    if (value) XFree(value);
    return ok;
}

// A window of this process (the display's own native windows) takes no drag
// from here: inside the program the drag loop does that.
bool OurOwn(Window w) {
    unsigned long pid = 0;
    return Cardinal(w, gX.a.pid, XA_CARDINAL, &pid) && pid == static_cast<unsigned long>(getpid());
}

// ---- Drops of other programs ----

std::string AtomName(Atom a) {
    std::string s;
    if (char* name = a ? XGetAtomName(gX.dpy, a) : nullptr) {
        s = name;
        XFree(name);
    }
    return s;
}

void SendTo(Window to, Atom type, long l1, long l2, long l3, long l4) {
    XEvent e{};
    e.xclient.type = ClientMessage;
    e.xclient.display = gX.dpy;
    e.xclient.window = to;
    e.xclient.message_type = type;
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(gX.in.target);
    e.xclient.data.l[1] = l1;
    e.xclient.data.l[2] = l2;
    e.xclient.data.l[3] = l3;
    e.xclient.data.l[4] = l4;
    XSendEvent(gX.dpy, to, False, NoEventMask, &e);
    XFlush(gX.dpy);
}

// The type names the drag's source offers (the first three come with the
// enter message; more are on its window).
std::vector<std::string> OfferedTypes(const XClientMessageEvent& enter) {
    std::vector<Atom> atoms;
    if (enter.data.l[1] & 1) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, after = 0;
        unsigned char* value = nullptr;
        if (XGetWindowProperty(gX.dpy, static_cast<Window>(enter.data.l[0]), gX.a.typeList, 0, 1024, False, XA_ATOM,
                               &type, &format, &count, &after, &value) == Success &&
            type == XA_ATOM && format == 32 && value)
            for (unsigned long i = 0; i < count; ++i) atoms.push_back(reinterpret_cast<unsigned long*>(value)[i]);
        if (value) XFree(value);
    }
    // Without a list: the message's three.
    if (atoms.empty())
        for (int j = 2; j <= 4; ++j)
            if (enter.data.l[j]) atoms.push_back(static_cast<Atom>(enter.data.l[j]));
    std::vector<std::string> names;
    for (Atom a : atoms) names.push_back(AtomName(a));
    return names;
}

// The file paths of a URI list (its file: URIs, decoded); other URIs are none.
std::vector<std::string> FilePaths(const std::string& list) {
    std::vector<std::string> paths;
    size_t at = 0;
    while (at < list.size()) {
        size_t end = list.find('\n', at);
        if (end == std::string::npos) end = list.size();
        std::string line = list.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == '\0')) line.pop_back();
        if (line.empty() || line[0] == '#' || line.compare(0, 5, "file:") != 0) continue;
        line.erase(0, 5);
        // file:///path or file://host/path: the path from its first slash.
        if (line.compare(0, 2, "//") == 0) {
            const size_t slash = line.find('/', 2);
            if (slash == std::string::npos) continue;
            line.erase(0, slash);
        }
        std::string path;
        for (size_t i = 0; i < line.size(); ++i) {
            if (line[i] == '%' && i + 2 < line.size() && std::isxdigit(static_cast<unsigned char>(line[i + 1])) &&
                std::isxdigit(static_cast<unsigned char>(line[i + 2]))) {
                path += static_cast<char>(std::stoi(line.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else {
                path += line[i];
            }
        }
        if (!path.empty() && path[0] == '/') paths.push_back(path);
    }
    return paths;
}

constexpr const char* kUriListType = "text/uri-list";

// Whether the program takes any of the types.
bool TakesAny(const std::vector<std::string>& types) {
    for (const std::string& t : types)
        if (t == kUriListType || QvXClipboardFormatOf(t)) return true;
    return false;
}

// The drop's data fetched from its source, handed to the window's drop
// target. True when the target took it.
bool Deliver(Time time) {
    const Incoming in = gX.in;
    HWND window = WindowFromPoint(in.at);
    if (!window) return false;
    const auto has = [&](const std::string& t) { return std::find(in.types.begin(), in.types.end(), t) != in.types.end(); };
    // Files come as files, as they always have.
    if (has(kUriListType)) {
        std::string list;
        if (QvXSelectionBytes("XdndSelection", kUriListType, time, &list)) {
            const std::vector<std::string> paths = FilePaths(list);
            if (!paths.empty()) return QvDeliverDroppedFiles(window, in.at, paths);
        }
    }
    // Every other kind the program knows, each from the type it prefers.
    std::vector<std::pair<UINT, std::string>> blocks;
    std::vector<UINT> done;
    for (const std::string& t : in.types) {
        const UINT format = QvXClipboardFormatOf(t);
        if (!format || std::find(done.begin(), done.end(), format) != done.end()) continue;
        // A later type of the same format may be the preferred one.
        std::string best = t;
        for (const std::string& type : QvXClipboardTypes(format))
            if (has(type)) {
                best = type;
                break;
            }
        done.push_back(format);
        std::string bytes, block;
        if (QvXSelectionBytes("XdndSelection", best, time, &bytes) && QvXClipboardFromType(best, bytes, &block))
            blocks.emplace_back(format, std::move(block));
    }
    return QvDropFromOutside(window, in.at, blocks) != DROPEFFECT_NONE;
}

// An XDND message another program sent to one of our windows (through the
// proxy): answered here, so that the display's own handling never sees it.
void TargetMessage(const XClientMessageEvent& m) {
    Incoming& in = gX.in;
    const Window source = static_cast<Window>(m.data.l[0]);
    if (m.message_type == gX.a.enter) {
        in = Incoming{};
        in.source = source;
        in.target = m.window;
        in.version = static_cast<int>((static_cast<unsigned long>(m.data.l[1]) >> 24) & 0xFF);
        in.types = OfferedTypes(m);
        return;
    }
    if (source != in.source || !in.source) return;
    if (m.message_type == gX.a.position) {
        in.target = m.window;
        const unsigned long xy = static_cast<unsigned long>(m.data.l[2]);
        in.at = POINT{static_cast<int>((xy >> 16) & 0xFFFF), static_cast<int>(xy & 0xFFFF)};
        HWND window = WindowFromPoint(in.at);
        in.accepted = window && QvDropTargetAt(window) && TakesAny(in.types);
        // Positions keep coming while the pointer moves (bit 1): the window
        // under it may change.
        SendTo(in.source, gX.a.status, (in.accepted ? 1 : 0) | 2, 0, 0,
               in.accepted ? static_cast<long>(gX.a.copy) : 0);
    } else if (m.message_type == gX.a.leave) {
        in = Incoming{};
    } else if (m.message_type == gX.a.drop) {
        const Time time = in.version >= 1 ? static_cast<Time>(m.data.l[2]) : CurrentTime;
        bool ok = false;
        if (in.accepted && !gX.delivering) {
            gX.delivering = true;
            ok = Deliver(time);
            gX.delivering = false;
        }
        in.target = m.window;
        SendTo(in.source, gX.a.finished, ok ? 1 : 0, ok ? static_cast<long>(gX.a.copy) : 0, 0, 0);
        gX.in = Incoming{};
    }
}

void Dispatch(const XEvent& e) {
    if (gDragEvents && gDragEvents(e)) return;
    if (e.type == ClientMessage && e.xclient.format == 32) TargetMessage(e.xclient);
}

void Readable(int, short revents, void*) {
    if (!gX.dpy) return;
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // The X server has gone: the descriptor is watched no more.
        if (gX.pollId > 0) QvRemovePollDescriptor(gX.pollId);
        gX.pollId = 0;
        return;
    }
    while (gX.dpy && XPending(gX.dpy)) {
        XEvent e;
        XNextEvent(gX.dpy, &e);
        Dispatch(e);
    }
}

}  // namespace

void QvXdndTakeDrops(unsigned long window) {
    if (!gX.dpy || !window) return;
    // XDND 5, and the messages go to our connection's window: the display's
    // own handler would take only files and plain text.
    const unsigned long version = 5;
    XChangeProperty(gX.dpy, window, gX.a.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XChangeProperty(gX.dpy, window, gX.a.proxy, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&gX.source), 1);
    XFlush(gX.dpy);
}

bool QvXdndStart(const char* displayName) {
    if (gX.dpy) return true;
    Display* dpy = XOpenDisplay(displayName);
    if (!dpy) return false;
    gX.dpy = dpy;
    gX.previousHandler = XSetErrorHandler(OnXError);
    Atoms& a = gX.a;
    a.aware = Intern("XdndAware");
    a.proxy = Intern("XdndProxy");
    a.enter = Intern("XdndEnter");
    a.position = Intern("XdndPosition");
    a.status = Intern("XdndStatus");
    a.leave = Intern("XdndLeave");
    a.drop = Intern("XdndDrop");
    a.finished = Intern("XdndFinished");
    a.selection = Intern("XdndSelection");
    a.typeList = Intern("XdndTypeList");
    a.copy = Intern("XdndActionCopy");
    a.link = Intern("XdndActionLink");
    a.pid = Intern("_NET_WM_PID");
    a.targets = Intern("TARGETS");
    a.stamp = Intern("_QV_DRAG_TIME");
    a.incr = Intern("INCR");
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    gX.source = XCreateWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                              CWOverrideRedirect | CWEventMask, &attributes);
    // The window is the proxy of the program's windows for other programs'
    // drags: it names itself so, and speaks XDND 5.
    const unsigned long version = 5;
    XChangeProperty(dpy, gX.source, a.proxy, XA_WINDOW, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&gX.source), 1);
    XChangeProperty(dpy, gX.source, a.aware, XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&version), 1);
    XFlush(dpy);
    gX.pollId = QvAddPollDescriptor(ConnectionNumber(dpy), POLLIN, Readable, nullptr);
    return true;
}

void QvXdndStop() {
    if (!gX.dpy) return;
    if (gX.pollId > 0) QvRemovePollDescriptor(gX.pollId);
    if (gX.source) XDestroyWindow(gX.dpy, gX.source);
    XCloseDisplay(gX.dpy);
    // The handler before ours comes back, unless another replaced ours since.
    if (auto current = XSetErrorHandler(gX.previousHandler); current != OnXError) XSetErrorHandler(current);
    gX = Connection{};
}

bool QvXdndRunning() { return gX.dpy != nullptr; }

// ---- One drag ----

struct QvXdndDrag::State {
    IDataObject* data = nullptr;
    DWORD okEffects = 0;
    std::vector<std::string> types;
    std::vector<Atom> typeAtoms;
    Time time = CurrentTime;  // when we took the selection
    bool owner = false;
    // The window under the pointer and where its messages go.
    Window target = 0;
    Window sendTo = 0;
    int version = 0;
    bool waitingStatus = false;
    bool positionPending = false;
    int x = 0, y = 0;
    Atom wanted = 0;  // the action asked for
    bool accepted = false;
    Atom action = 0;  // the action the target would perform
    bool finished = false;
    bool finishedOk = false;
    // Data handed over piece by piece.
    std::vector<XIncrTransfer> pieces;

    void Send(Atom type, long l1, long l2, long l3, long l4) {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.display = gX.dpy;
        e.xclient.window = target;
        e.xclient.message_type = type;
        e.xclient.format = 32;
        e.xclient.data.l[0] = static_cast<long>(gX.source);
        e.xclient.data.l[1] = l1;
        e.xclient.data.l[2] = l2;
        e.xclient.data.l[3] = l3;
        e.xclient.data.l[4] = l4;
        XSendEvent(gX.dpy, sendTo, False, NoEventMask, &e);
        XFlush(gX.dpy);
    }

    void TakeSelection() {
        if (owner) return;
        time = ServerTime();
        XSetSelectionOwner(gX.dpy, gX.a.selection, gX.source, time);
        owner = XGetSelectionOwner(gX.dpy, gX.a.selection) == gX.source;
        if (typeAtoms.size() > 3)
            XChangeProperty(gX.dpy, gX.source, gX.a.typeList, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(typeAtoms.data()),
                            static_cast<int>(typeAtoms.size()));
    }

    void Enter(Window w, Window to, int v) {
        target = w;
        sendTo = to;
        version = std::min(v, 5);
        accepted = false;
        action = 0;
        waitingStatus = false;
        positionPending = false;
        // The first look sends a position whatever it is.
        x = y = -1;
        long t[3] = {0, 0, 0};
        for (size_t i = 0; i < 3 && i < typeAtoms.size(); ++i) t[i] = static_cast<long>(typeAtoms[i]);
        Send(gX.a.enter, (static_cast<long>(version) << 24) | (typeAtoms.size() > 3 ? 1 : 0), t[0], t[1], t[2]);
    }

    void LeaveTarget() {
        if (!target) return;
        Send(gX.a.leave, 0, 0, 0, 0);
        target = sendTo = 0;
        accepted = false;
        action = 0;
    }

    void SendPosition() {
        if (waitingStatus) {
            positionPending = true;
            return;
        }
        Send(gX.a.position, 0, (static_cast<long>(x) << 16) | (y & 0xFFFF), static_cast<long>(time),
             static_cast<long>(wanted));
        waitingStatus = true;
        positionPending = false;
    }

    Atom TypeAtom(const std::string& name) const {
        for (size_t i = 0; i < types.size(); ++i)
            if (types[i] == name) return typeAtoms[i];
        return 0;
    }

    // Answers one request for the selection's data.
    void Answer(const XSelectionRequestEvent& r) {
        XEvent reply = XSelectionReply(gX.dpy, r);
        const Atom property = r.property ? r.property : r.target;
        if (r.selection == gX.a.selection && owner) {
            if (r.target == gX.a.targets) {
                std::vector<Atom> list = typeAtoms;
                list.push_back(gX.a.targets);
                XChangeProperty(gX.dpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                                reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
                reply.xselection.property = property;
            } else {
                std::string name;
                for (size_t i = 0; i < types.size(); ++i)
                    if (typeAtoms[i] == r.target) name = types[i];
                std::string bytes;
                if (!name.empty() && QvDragOutBytes(data, name, &bytes)) {
                    XPutSelectionBytes(gX.dpy, gX.a.incr, r.requestor, property, r.target, std::move(bytes), &pieces);
                    reply.xselection.property = property;
                }
            }
        }
        XSendEvent(gX.dpy, r.requestor, False, NoEventMask, &reply);
        XFlush(gX.dpy);
    }

    // Handles what has come in (other programs' drags over our windows too).
    void Pump() {
        while (XPending(gX.dpy)) {
            XEvent e;
            XNextEvent(gX.dpy, &e);
            Dispatch(e);
        }
    }

    // One event of this drag; false for one of no drag of ours.
    bool Handle(const XEvent& e) {
        if (e.type == SelectionRequest) {
            Answer(e.xselectionrequest);
        } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete) {
            XPutNextPiece(gX.dpy, e.xproperty, &pieces);
        } else if (e.type == SelectionClear) {
            if (e.xselectionclear.selection == gX.a.selection) owner = false;
        } else if (e.type == ClientMessage && e.xclient.format == 32 && target &&
                   static_cast<Window>(e.xclient.data.l[0]) == target) {
            {
                if (e.xclient.message_type == gX.a.status) {
                    accepted = (e.xclient.data.l[1] & 1) != 0;
                    action = accepted ? static_cast<Atom>(e.xclient.data.l[4]) : 0;
                    // Older targets name no action: they take the one asked for.
                    if (accepted && (version < 2 || !action)) action = wanted;
                    waitingStatus = false;
                    if (positionPending) SendPosition();
                } else if (e.xclient.message_type == gX.a.finished) {
                    finished = true;
                    finishedOk = version < 5 || (e.xclient.data.l[1] & 1) != 0;
                    if (version >= 5 && finishedOk && e.xclient.data.l[2]) action = static_cast<Atom>(e.xclient.data.l[2]);
                }
            }
        } else {
            return false;
        }
        return true;
    }

    DWORD Effect(Atom a) const {
        if (!a) return DROPEFFECT_NONE;
        if (a == gX.a.link) return DROPEFFECT_LINK & okEffects;
        // Whatever else the other program does with the data (a move among
        // it), the items stay where they are here: a copy.
        return (okEffects & DROPEFFECT_COPY) ? DWORD{DROPEFFECT_COPY} : DWORD{okEffects & DROPEFFECT_LINK};
    }
};

QvXdndDrag::QvXdndDrag(IDataObject* data, DWORD okEffects) {
    if (!gX.dpy || !data || !(okEffects & (DROPEFFECT_COPY | DROPEFFECT_LINK))) return;
    std::vector<std::string> types = QvDragOutTypes(data);
    if (types.empty()) return;
    mState = std::make_unique<State>();
    mState->data = data;
    mState->okEffects = okEffects;
    mState->types = std::move(types);
    for (const std::string& t : mState->types) mState->typeAtoms.push_back(Intern(t.c_str()));
    data->AddRef();
    State* state = mState.get();
    gDragEvents = [state](const XEvent& e) { return state->Handle(e); };
}

QvXdndDrag::~QvXdndDrag() {
    if (!mState) return;
    gDragEvents = nullptr;
    mState->LeaveTarget();
    for (const XIncrTransfer& p : mState->pieces) XSelectInput(gX.dpy, p.requestor, NoEventMask);
    if (mState->owner && XGetSelectionOwner(gX.dpy, gX.a.selection) == gX.source)
        XSetSelectionOwner(gX.dpy, gX.a.selection, 0, mState->time);
    XDeleteProperty(gX.dpy, gX.source, gX.a.typeList);
    XFlush(gX.dpy);
    mState->data->Release();
}

bool QvXdndDrag::Active() const { return mState && gX.dpy; }

bool QvXdndDrag::PointerAt(POINT* at) {
    if (!Active() || !at) return false;
    Window root = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(gX.dpy, DefaultRootWindow(gX.dpy), &root, &child, &rx, &ry, &wx, &wy, &mask)) return false;
    *at = POINT{rx, ry};
    return true;
}

DWORD QvXdndDrag::Over(DWORD keys) {
    if (!Active()) return DROPEFFECT_NONE;
    State& s = *mState;
    s.Pump();
    // The topmost XdndAware window under the pointer, looking down from the root.
    const Window root = DefaultRootWindow(gX.dpy);
    Window r = 0, child = 0;
    int rx = 0, ry = 0, wx = 0, wy = 0;
    unsigned mask = 0;
    if (!XQueryPointer(gX.dpy, root, &r, &child, &rx, &ry, &wx, &wy, &mask)) return DROPEFFECT_NONE;
    Window found = 0;
    int version = 0;
    for (Window w = child; w && !found;) {
        if (int v = AwareVersion(w); v >= 3 && !OurOwn(w)) {
            found = w;
            version = v;
            break;
        }
        Window sub = 0;
        int x = 0, y = 0;
        if (!XTranslateCoordinates(gX.dpy, root, w, rx, ry, &x, &y, &sub)) break;
        w = sub;
    }
    if (found != s.target) {
        s.LeaveTarget();
        if (found) {
            // A proxy takes the messages when it says it is one.
            Window to = found;
            unsigned long proxy = 0;
            unsigned long again = 0;
            if (Cardinal(found, gX.a.proxy, XA_WINDOW, &proxy) && proxy &&
                Cardinal(static_cast<Window>(proxy), gX.a.proxy, XA_WINDOW, &again) && again == proxy)
                to = static_cast<Window>(proxy);
            s.TakeSelection();
            s.Enter(found, to, version);
        }
    }
    if (!s.target) return DROPEFFECT_NONE;
    const Atom wanted = (keys & MK_CONTROL) && (keys & MK_SHIFT) && (s.okEffects & DROPEFFECT_LINK)
                            ? gX.a.link
                            : (s.okEffects & DROPEFFECT_COPY ? gX.a.copy : gX.a.link);
    if (rx != s.x || ry != s.y || wanted != s.wanted) {
        s.x = rx;
        s.y = ry;
        s.wanted = wanted;
        s.SendPosition();
    }
    s.Pump();
    return s.accepted ? s.Effect(s.action) : DROPEFFECT_NONE;
}

void QvXdndDrag::Leave() {
    if (Active()) mState->LeaveTarget();
}

DWORD QvXdndDrag::Drop(const std::function<void()>& pump, DWORD waitMs) {
    if (!Active()) return DROPEFFECT_NONE;
    State& s = *mState;
    if (!s.target) return DROPEFFECT_NONE;
    // The answer to the last position tells whether the window takes it.
    // Another program's answers are waited for in real time, whatever clock
    // the program runs on.
    using Clock = std::chrono::steady_clock;
    const Clock::duration wait = std::chrono::milliseconds(waitMs);
    const Clock::time_point start = Clock::now();
    while (s.waitingStatus && Clock::now() - start < wait) {
        s.Pump();
        if (!s.waitingStatus) break;
        pollfd fd{ConnectionNumber(gX.dpy), POLLIN, 0};
        poll(&fd, 1, 20);
        if (pump) pump();
    }
    if (!s.accepted) {
        s.LeaveTarget();
        return DROPEFFECT_NONE;
    }
    s.Send(gX.a.drop, 0, static_cast<long>(s.time), 0, 0);
    Clock::time_point quiet = Clock::now();
    while (!s.finished && Clock::now() - quiet < wait) {
        if (XPending(gX.dpy)) {
            s.Pump();
            quiet = Clock::now();  // the target is at work: its time starts again
        } else {
            pollfd fd{ConnectionNumber(gX.dpy), POLLIN, 0};
            poll(&fd, 1, 20);
        }
        if (pump && !s.finished) pump();
    }
    const DWORD effect = s.finished && s.finishedOk ? s.Effect(s.action) : DROPEFFECT_NONE;
    // The drop is over: no leave follows it.
    s.target = s.sendTo = 0;
    return effect;
}
