// The desktop's clipboard on X with all the kinds of data the program and the
// other programs both know: the formats and their type names, the selection
// owner that answers other programs, and the requestor that asks them.
#include "platform/xclipboard.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstring>

#include "platform/clipboard.h"
#include "platform/display_sdl.h"
#include "platform/eventloop.h"

// Xlib last: its macros (None, Bool, Status ...) stay out of the headers above.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include "platform/xincr.h"

namespace {

// ---- The formats ----

struct Kind {
    const char* format;  // a registered format's name; null for the two below
    UINT standard;       // CF_TEXT or CF_DIB
    std::vector<std::string> types;
};

const std::vector<Kind>& Kinds() {
    static const std::vector<Kind> kinds = {
        {nullptr, CF_TEXT, {"UTF8_STRING", "text/plain;charset=utf-8", "text/plain", "TEXT"}},
        {"Rich Text Format", 0, {"text/rtf", "text/richtext", "application/rtf"}},
        {"text/html", 0, {"text/html"}},
        {"Portable Network Graphics", 0, {"image/png"}},
        {"JFIF", 0, {"image/jpeg"}},
        {nullptr, CF_DIB, {"image/bmp"}},
    };
    return kinds;
}

UINT FormatOfKind(const Kind& k) { return k.format ? RegisterClipboardFormatA(k.format) : k.standard; }

const Kind* KindOf(UINT format) {
    for (const Kind& k : Kinds())
        if (format && FormatOfKind(k) == format) return &k;
    return nullptr;
}

void Put32(std::string* s, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) (*s)[at + size_t(i)] = char((v >> (8 * i)) & 0xFF);
}
uint32_t Get32(std::string_view s, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | uint8_t(s[at + size_t(i)]);
    return v;
}

// The bytes of a block up to its first zero (text blocks end with one).
std::string_view UpToZero(std::string_view block) {
    const size_t zero = block.find('\0');
    return zero == std::string_view::npos ? block : block.substr(0, zero);
}

// UTF-16 little-endian text as UTF-8, up to its first zero unit.
std::string Utf8FromUtf16LE(std::string_view in) {
    std::string out;
    for (size_t i = 0; i + 1 < in.size(); i += 2) {
        uint32_t cp = uint8_t(in[i]) | (uint32_t(uint8_t(in[i + 1])) << 8);
        if (cp == 0) break;
        if (cp >= 0xD800 && cp < 0xDC00 && i + 3 < in.size()) {
            const uint32_t low = uint8_t(in[i + 2]) | (uint32_t(uint8_t(in[i + 3])) << 8);
            if (low >= 0xDC00 && low < 0xE000) {
                cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                i += 2;
            }
        }
        if (cp < 0x80) {
            out += char(cp);
        } else if (cp < 0x800) {
            out += char(0xC0 | (cp >> 6));
            out += char(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += char(0xE0 | (cp >> 12));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        } else {
            out += char(0xF0 | (cp >> 18));
            out += char(0x80 | ((cp >> 12) & 0x3F));
            out += char(0x80 | ((cp >> 6) & 0x3F));
            out += char(0x80 | (cp & 0x3F));
        }
    }
    return out;
}

// ---- The connection ----

struct Atoms {
    Atom clipboard, targets, timestamp, incr, property;
};

struct Offered {
    Atom type;
    UINT format;
};

struct Connection {
    Display* dpy = nullptr;
    Window window = 0;
    Atoms a{};
    int pollId = 0;
    bool gone = false;
    // While the program holds the selection: what it offers and since when.
    bool owned = false;
    Time since = CurrentTime;
    std::vector<Offered> offered;
    QvXClipboardSource source;
    std::vector<XIncrTransfer> pieces;
    // What the owner of the selection offered when last asked.
    std::vector<std::pair<UINT, Atom>> available;
    int (*previousHandler)(Display*, XErrorEvent*) = nullptr;
};

Connection gC;

// How long another program is given to answer.
constexpr auto kAnswerWithin = std::chrono::milliseconds(2000);

int OnXError(Display* dpy, XErrorEvent* error) {
    if (dpy == gC.dpy) return 0;  // a requestor that went away under an answer
    return gC.previousHandler ? gC.previousHandler(dpy, error) : 0;
}

Atom Intern(const char* name) { return XInternAtom(gC.dpy, name, False); }

std::string AtomName(Atom a) {
    std::string s;
    if (char* name = a ? XGetAtomName(gC.dpy, a) : nullptr) {
        s = name;
        XFree(name);
    }
    return s;
}

// A server time stamp: a property changed on our window reports it.
Time ServerTime() {
    XChangeProperty(gC.dpy, gC.window, gC.a.property, XA_STRING, 8, PropModeAppend, nullptr, 0);
    XEvent e;
    XWindowEvent(gC.dpy, gC.window, PropertyChangeMask, &e);
    return e.xproperty.time;
}

void Lost() {
    gC.owned = false;
    gC.offered.clear();
    gC.source = nullptr;
}

// The bytes of one offered type, as the program has them now.
bool BytesOf(Atom type, std::string* bytes) {
    for (const Offered& o : gC.offered) {
        if (o.type != type) continue;
        std::string block;
        if (!gC.source || !gC.source(o.format, &block)) return false;
        return QvXClipboardToType(o.format, AtomName(type), block, bytes);
    }
    return false;
}

// Answers one request for the selection's data.
void Answer(const XSelectionRequestEvent& r) {
    XEvent reply = XSelectionReply(gC.dpy, r);
    const Atom property = r.property ? r.property : r.target;
    const bool current = r.time == CurrentTime || gC.since == CurrentTime || r.time >= gC.since;
    if (r.selection == gC.a.clipboard && gC.owned && r.owner == gC.window && current) {
        if (r.target == gC.a.targets) {
            std::vector<Atom> list = {gC.a.targets, gC.a.timestamp};
            for (const Offered& o : gC.offered) list.push_back(o.type);
            XChangeProperty(gC.dpy, r.requestor, property, XA_ATOM, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(list.data()), static_cast<int>(list.size()));
            reply.xselection.property = property;
        } else if (r.target == gC.a.timestamp) {
            const long time = static_cast<long>(gC.since);
            XChangeProperty(gC.dpy, r.requestor, property, XA_INTEGER, 32, PropModeReplace,
                            reinterpret_cast<const unsigned char*>(&time), 1);
            reply.xselection.property = property;
        } else {
            std::string bytes;
            if (BytesOf(r.target, &bytes)) {
                XPutSelectionBytes(gC.dpy, gC.a.incr, r.requestor, property, r.target, std::move(bytes), &gC.pieces);
                reply.xselection.property = property;
            }
        }
    }
    XSendEvent(gC.dpy, r.requestor, False, NoEventMask, &reply);
    XFlush(gC.dpy);
}

// Handles one event that is not an answer being waited for.
void Handle(const XEvent& e) {
    if (e.type == SelectionRequest) {
        Answer(e.xselectionrequest);
    } else if (e.type == SelectionClear) {
        if (e.xselectionclear.selection == gC.a.clipboard && e.xselectionclear.window == gC.window) Lost();
    } else if (e.type == PropertyNotify && e.xproperty.state == PropertyDelete && e.xproperty.window != gC.window) {
        XPutNextPiece(gC.dpy, e.xproperty, &gC.pieces);
    }
}

void Pump() {
    if (!gC.dpy || gC.gone) return;
    while (XPending(gC.dpy)) {
        XEvent e;
        XNextEvent(gC.dpy, &e);
        Handle(e);
    }
}

void Readable(int, short revents, void*) {
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) {
        // The X server has gone: nothing more may be asked of the connection.
        gC.gone = true;
        if (gC.pollId > 0) QvRemovePollDescriptor(gC.pollId);
        gC.pollId = 0;
        Lost();
        return;
    }
    Pump();
}

using Clock = std::chrono::steady_clock;

// Waits for an event on our window that `match` accepts, handling every other
// event meanwhile; false when the time runs out or the server goes.
template <typename Match>
bool WaitFor(XEvent* out, Clock::time_point until, Match match) {
    while (!gC.gone) {
        while (XPending(gC.dpy)) {
            XNextEvent(gC.dpy, out);
            if (match(*out)) return true;
            Handle(*out);
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0) return false;
        pollfd fd{ConnectionNumber(gC.dpy), POLLIN, 0};
        if (poll(&fd, 1, static_cast<int>(std::min<long long>(left, 50))) > 0 &&
            (fd.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            gC.gone = true;
            return false;
        }
    }
    return false;
}

// The property's whole value (deleted once read), and its type and format.
bool ReadProperty(Atom property, std::string* bytes, Atom* type, int* format) {
    bytes->clear();
    long offset = 0;
    for (;;) {
        unsigned char* value = nullptr;
        unsigned long count = 0, after = 0;
        if (XGetWindowProperty(gC.dpy, gC.window, property, offset, 1 << 20, False, AnyPropertyType, type, format,
                               &count, &after, &value) != Success) {
            if (value) XFree(value);
            return false;
        }
        // Values of 32 bits come as longs.
        const size_t unit = *format == 32 ? sizeof(long) : *format == 16 ? sizeof(short) : 1;
        if (value) bytes->append(reinterpret_cast<const char*>(value), count * unit);
        if (value) XFree(value);
        offset += static_cast<long>(count * (*format == 0 ? 1 : size_t(*format) / 8) / 4);
        if (after == 0 || count == 0) break;
    }
    XDeleteProperty(gC.dpy, gC.window, property);
    XFlush(gC.dpy);
    return true;
}

// Asks the owner of the selection (the clipboard unless another is named)
// for its data as `target`, as of `time`.
bool Convert(Atom target, std::string* bytes, Atom* type, int* format, Atom selection = 0, Time time = CurrentTime) {
    if (!gC.dpy || gC.gone) return false;
    if (!selection) selection = gC.a.clipboard;
    const Atom property = gC.a.property;
    XDeleteProperty(gC.dpy, gC.window, property);
    XConvertSelection(gC.dpy, selection, target, property, gC.window, time);
    XFlush(gC.dpy);
    XEvent e;
    const Clock::time_point until = Clock::now() + kAnswerWithin;
    if (!WaitFor(&e, until, [&](const XEvent& x) {
            return x.type == SelectionNotify && x.xselection.requestor == gC.window &&
                   x.xselection.selection == selection && x.xselection.target == target;
        }))
        return false;
    if (e.xselection.property == 0) return false;
    if (!ReadProperty(property, bytes, type, format)) return false;
    if (*type != gC.a.incr) return true;
    // Piece by piece: each new value is one piece, an empty one the end.
    std::string whole;
    for (;;) {
        if (!WaitFor(&e, Clock::now() + kAnswerWithin, [&](const XEvent& x) {
                return x.type == PropertyNotify && x.xproperty.window == gC.window && x.xproperty.atom == property &&
                       x.xproperty.state == PropertyNewValue;
            }))
            return false;
        std::string piece;
        if (!ReadProperty(property, &piece, type, format)) return false;
        if (piece.empty()) break;
        whole += piece;
    }
    *bytes = std::move(whole);
    return true;
}

}  // namespace

// ---- The formats ----

std::vector<std::string> QvXClipboardTypes(UINT format) {
    const Kind* k = KindOf(format);
    return k ? k->types : std::vector<std::string>{};
}

UINT QvXClipboardFormatOf(std::string_view type) {
    for (const Kind& k : Kinds())
        for (const std::string& t : k.types)
            if (t == type) return FormatOfKind(k);
    return 0;
}

bool QvXClipboardToType(UINT format, std::string_view type, std::string_view block, std::string* bytes) {
    if (!bytes || QvXClipboardFormatOf(type) != format || format == 0) return false;
    if (format == CF_TEXT) {
        *bytes = QvClipboardTextToDesktop(UpToZero(block));
    } else if (format == CF_DIB) {
        // A BMP file: the 14-byte file header, then the bitmap as it is.
        if (block.size() < 40) return false;
        const uint32_t header = Get32(block, 0);
        const uint32_t bits = Get32(block, 12) >> 16;  // bits per pixel, after the planes
        uint32_t colours = Get32(block, 32);
        if (colours == 0 && bits <= 8) colours = 1u << bits;
        uint32_t masks = Get32(block, 16) == 3 && header == 40 ? 12 : 0;  // BI_BITFIELDS
        std::string file(14, '\0');
        file[0] = 'B';
        file[1] = 'M';
        Put32(&file, 2, uint32_t(14 + block.size()));
        Put32(&file, 10, 14 + header + masks + colours * 4);
        *bytes = file;
        bytes->append(block);
    } else if (format == RegisterClipboardFormatA("Rich Text Format") || format == RegisterClipboardFormatA("text/html")) {
        *bytes = std::string(UpToZero(block));
    } else {
        // A block may be longer than the file it holds (blocks of the program
        // end with a zero): the file ends with its last chunk or marker.
        *bytes = std::string(block);
        const bool png = format == RegisterClipboardFormatA("Portable Network Graphics");
        const size_t end = png ? bytes->rfind("IEND") : bytes->rfind("\xFF\xD9");
        if (end != std::string::npos && end + (png ? 8 : 2) <= bytes->size()) bytes->resize(end + (png ? 8 : 2));
    }
    return !bytes->empty();
}

bool QvXClipboardFromType(std::string_view type, std::string_view bytes, std::string* block) {
    const UINT format = QvXClipboardFormatOf(type);
    if (!block || format == 0 || bytes.empty()) return false;
    if (format == CF_TEXT) {
        *block = QvClipboardTextFromDesktop(UpToZero(bytes));
        block->push_back('\0');
    } else if (format == CF_DIB) {
        if (bytes.size() < 14 + 40 || bytes[0] != 'B' || bytes[1] != 'M') return false;
        *block = std::string(bytes.substr(14));
    } else if (format == RegisterClipboardFormatA("Rich Text Format")) {
        *block = std::string(UpToZero(bytes));
        block->push_back('\0');
    } else if (format == RegisterClipboardFormatA("text/html")) {
        // Browsers may hand HTML over in UTF-16 with its byte-order mark.
        if (bytes.size() >= 2 && uint8_t(bytes[0]) == 0xFF && uint8_t(bytes[1]) == 0xFE)
            *block = Utf8FromUtf16LE(bytes.substr(2));
        else
            *block = std::string(UpToZero(bytes));
        block->push_back('\0');
    } else {
        *block = std::string(bytes);
    }
    return true;
}

// ---- The connection ----

bool QvXClipboardStart(const char* displayName) {
    if (gC.dpy) return true;
    Display* dpy = XOpenDisplay(displayName);
    if (!dpy) return false;
    gC.dpy = dpy;
    gC.previousHandler = XSetErrorHandler(OnXError);
    gC.a.clipboard = Intern("CLIPBOARD");
    gC.a.targets = Intern("TARGETS");
    gC.a.timestamp = Intern("TIMESTAMP");
    gC.a.incr = Intern("INCR");
    gC.a.property = Intern("_QV_CLIPBOARD");
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.event_mask = PropertyChangeMask;
    gC.window = XCreateWindow(dpy, DefaultRootWindow(dpy), -10, -10, 1, 1, 0, 0, InputOnly, CopyFromParent,
                              CWOverrideRedirect | CWEventMask, &attributes);
    XFlush(dpy);
    gC.pollId = QvAddPollDescriptor(ConnectionNumber(dpy), POLLIN, Readable, nullptr);
    return true;
}

void QvXClipboardStop(bool serverGone) {
    if (!gC.dpy) return;
    if (gC.pollId > 0) QvRemovePollDescriptor(gC.pollId);
    if (!serverGone && !gC.gone) {
        for (const XIncrTransfer& p : gC.pieces) XSelectInput(gC.dpy, p.requestor, NoEventMask);
        if (gC.window) XDestroyWindow(gC.dpy, gC.window);
        XCloseDisplay(gC.dpy);
    }
    if (auto current = XSetErrorHandler(gC.previousHandler); current != OnXError) XSetErrorHandler(current);
    gC = Connection{};
}

bool QvXClipboardRunning() { return gC.dpy != nullptr && !gC.gone; }

bool QvXClipboardOffer(const std::vector<UINT>& formats, QvXClipboardSource source) {
    if (!QvXClipboardRunning()) return false;
    Pump();
    std::vector<Offered> offered;
    for (UINT f : formats)
        for (const std::string& t : QvXClipboardTypes(f)) offered.push_back(Offered{Intern(t.c_str()), f});
    gC.since = ServerTime();
    XSetSelectionOwner(gC.dpy, gC.a.clipboard, gC.window, gC.since);
    gC.owned = XGetSelectionOwner(gC.dpy, gC.a.clipboard) == gC.window;
    if (gC.owned) {
        gC.offered = std::move(offered);
        gC.source = std::move(source);
    } else {
        Lost();
    }
    XFlush(gC.dpy);
    return gC.owned;
}

bool QvXClipboardOwned() {
    if (!QvXClipboardRunning()) return false;
    Pump();  // a SelectionClear waiting says it was taken
    return gC.owned;
}

void QvXClipboardDisown() {
    if (!QvXClipboardRunning()) return;
    Pump();
    if (gC.owned && XGetSelectionOwner(gC.dpy, gC.a.clipboard) == gC.window)
        XSetSelectionOwner(gC.dpy, gC.a.clipboard, 0, gC.since);
    XFlush(gC.dpy);
    Lost();
}

bool QvXClipboardList(std::vector<UINT>* formats) {
    gC.available.clear();
    if (formats) formats->clear();
    if (!QvXClipboardRunning() || !formats) return false;
    Pump();
    const Window owner = XGetSelectionOwner(gC.dpy, gC.a.clipboard);
    if (owner == 0 || owner == gC.window) return false;
    std::string bytes;
    Atom type = 0;
    int format = 0;
    if (!Convert(gC.a.targets, &bytes, &type, &format) || format != 32) return false;
    std::vector<Atom> targets(bytes.size() / sizeof(long));
    for (size_t i = 0; i < targets.size(); ++i) {
        long value = 0;
        std::memcpy(&value, bytes.data() + i * sizeof(long), sizeof value);
        targets[i] = static_cast<Atom>(value);
    }
    // Each format once, from the type it prefers among those offered.
    for (const Kind& k : Kinds()) {
        for (const std::string& t : k.types) {
            const Atom a = XInternAtom(gC.dpy, t.c_str(), True);
            if (a == 0 || std::find(targets.begin(), targets.end(), a) == targets.end()) continue;
            gC.available.emplace_back(FormatOfKind(k), a);
            formats->push_back(FormatOfKind(k));
            break;
        }
    }
    return true;
}

bool QvXClipboardFetch(UINT format, std::string* block) {
    if (!QvXClipboardRunning() || !block) return false;
    for (const auto& [f, target] : gC.available) {
        if (f != format) continue;
        std::string bytes;
        Atom type = 0;
        int unit = 0;
        if (!Convert(target, &bytes, &type, &unit) || unit != 8) return false;
        return QvXClipboardFromType(AtomName(target), bytes, block);
    }
    return false;
}

bool QvXSelectionBytes(const char* selection, std::string_view type, unsigned long time, std::string* bytes) {
    if (!QvXClipboardRunning() || !selection || !bytes || type.empty()) return false;
    Pump();
    const std::string name(type);
    std::string got;
    Atom gotType = 0;
    int unit = 0;
    if (!Convert(Intern(name.c_str()), &got, &gotType, &unit, Intern(selection), static_cast<Time>(time)) || unit != 8)
        return false;
    *bytes = std::move(got);
    return true;
}
