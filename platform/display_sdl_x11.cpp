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
#include <X11/Xutil.h>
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

namespace {

bool DisplayLost(Display* display) {
    pollfd p{ConnectionNumber(display), POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    if (p.revents & (POLLHUP | POLLERR | POLLNVAL)) return true;
    // Readable with nothing to read: the server closed its end.
    char byte = 0;
    return recv(p.fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

}  // namespace

bool QvX11ConnectionLost(SDL_Window* window) {
    if (!window) return false;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return false;
    return DisplayLost(info.info.x11.display);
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

unsigned long QvX11EightBitScreenVisual() {
    if (!std::getenv("DISPLAY")) return 0;
    xcb_window_t root = XCB_NONE;
    xcb_connection_t* c = Connect(&root);
    if (!c) return 0;
    unsigned long visual = 0;
    for (xcb_screen_iterator_t s = xcb_setup_roots_iterator(xcb_get_setup(c)); s.rem; xcb_screen_next(&s))
        if (s.data->root == root && s.data->root_depth <= 8) visual = s.data->root_visual;
    xcb_disconnect(c);
    return visual;
}

std::vector<QvX11Rect> QvX11OthersWindowsTitled(const std::string& title, const std::vector<unsigned long>& ours) {
    std::vector<QvX11Rect> out;
    if (title.empty() || !std::getenv("DISPLAY")) return out;
    auto name = [](const std::string& t) { return t.substr(0, t.find(" / ")); };
    const std::string wanted = name(title);
    xcb_window_t root = XCB_NONE;
    xcb_connection_t* c = Connect(&root);
    if (!c) return out;
    const xcb_atom_t netName = InternAtom(c, "_NET_WM_NAME");
    const xcb_atom_t netPid = InternAtom(c, "_NET_WM_PID");
    const std::set<xcb_window_t> mine(ours.begin(), ours.end());
    for (xcb_window_t w : TopLevelWindows(c, root)) {
        if (mine.count(w) || !Viewable(c, w)) continue;
        if (name(TextProperty(c, w, netName)) != wanted && name(TextProperty(c, w, XCB_ATOM_WM_NAME)) != wanted)
            continue;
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

// ---------------------------------------------------------------------------
// Painting with Xlib.

namespace {

// A colour as an index of 5 bits a channel, for the nearest-colour table.
constexpr int kLevels = 32;
constexpr int kLookupSize = kLevels * kLevels * kLevels;

int Expand5(int v) { return (v << 3) | (v >> 2); }

// The colours a colour-mapped visual is asked for: a cube of six levels a
// channel, a ramp of greys between its greys, and the colours of the classic
// sixteen-colour palette with the greys of faces, shadows and highlights,
// which the program's frames, bars and selections are drawn in.
std::vector<XColor> WantedColours() {
    std::vector<XColor> out;
    auto add = [&](int r, int g, int b) {
        XColor c{};
        c.red = static_cast<unsigned short>(r * 257);
        c.green = static_cast<unsigned short>(g * 257);
        c.blue = static_cast<unsigned short>(b * 257);
        c.flags = DoRed | DoGreen | DoBlue;
        out.push_back(c);
    };
    static const int kClassic[][3] = {{128, 128, 128}, {192, 192, 192}, {128, 0, 0},     {0, 128, 0},
                                      {0, 0, 128},     {128, 128, 0},   {128, 0, 128},   {0, 128, 128},
                                      {223, 223, 223}, {212, 208, 200}, {240, 240, 240}, {64, 64, 64},
                                      {0, 0, 255},     {255, 255, 225}, {230, 230, 230}, {160, 160, 164}};
    for (const auto& c : kClassic) add(c[0], c[1], c[2]);
    for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
            for (int b = 0; b < 6; ++b) add(r * 51, g * 51, b * 51);
    for (int k = 1; k < 16; ++k) add(k * 17, k * 17, k * 17);
    return out;
}

// The pixel of the nearest colour for every 15-bit colour; empty when the
// colour map gave none.
std::vector<unsigned long> NearestTable(const std::vector<XColor>& have) {
    std::vector<unsigned long> table;
    if (have.empty()) return table;
    table.resize(kLookupSize);
    for (int r = 0; r < kLevels; ++r)
        for (int g = 0; g < kLevels; ++g)
            for (int b = 0; b < kLevels; ++b) {
                const int R = Expand5(r), G = Expand5(g), B = Expand5(b);
                long best = -1;
                unsigned long pixel = have.front().pixel;
                for (const XColor& c : have) {
                    const long dr = R - (c.red >> 8), dg = G - (c.green >> 8), db = B - (c.blue >> 8);
                    // Green weighs most and blue least, as the eye sees them.
                    const long d = 3 * dr * dr + 4 * dg * dg + 2 * db * db;
                    if (best < 0 || d < best) {
                        best = d;
                        pixel = c.pixel;
                    }
                }
                table[static_cast<size_t>((r * kLevels + g) * kLevels + b)] = pixel;
            }
    return table;
}

// The table of a colour map, made once for all windows that share it: the
// colours allocated in it (a colour map that can be written to) or the ones
// it holds (a fixed one).
std::shared_ptr<const std::vector<unsigned long>> TableOf(Display* display, Visual* visual, Colormap colormap) {
    static std::vector<std::pair<std::pair<Display*, Colormap>, std::shared_ptr<const std::vector<unsigned long>>>>
        made;
    for (const auto& [key, table] : made)
        if (key.first == display && key.second == colormap) return table;
    std::vector<XColor> have;
    if (visual->c_class == PseudoColor || visual->c_class == GrayScale) {
        for (XColor c : WantedColours())
            if (XAllocColor(display, colormap, &c)) have.push_back(c);
    } else {
        const int n = std::clamp(visual->map_entries, 0, 256);
        have.resize(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) have[static_cast<size_t>(i)].pixel = static_cast<unsigned long>(i);
        if (n > 0) XQueryColors(display, colormap, have.data(), n);
    }
    auto table = std::make_shared<const std::vector<unsigned long>>(NearestTable(have));
    made.push_back({{display, colormap}, table});
    return table;
}

int LowestBit(unsigned long mask) {
    int n = 0;
    while (mask && !(mask & 1)) {
        mask >>= 1;
        ++n;
    }
    return n;
}

int BitCount(unsigned long mask) {
    int n = 0;
    for (; mask; mask >>= 1) n += static_cast<int>(mask & 1);
    return n;
}

}  // namespace

struct QvX11Painter {
    Display* display = nullptr;
    ::Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;
    bool mapped = false;  // colours through a colour map (the table), else the visual's bits
    std::shared_ptr<const std::vector<unsigned long>> table;
    int shift[3] = {}, bits[3] = {};  // red, green, blue
    XImage* image = nullptr;

    unsigned long PixelOf(uint32_t argb) const {
        const int r = static_cast<int>((argb >> 16) & 0xFF), g = static_cast<int>((argb >> 8) & 0xFF),
                  b = static_cast<int>(argb & 0xFF);
        if (mapped) return (*table)[static_cast<size_t>(((r >> 3) * kLevels + (g >> 3)) * kLevels + (b >> 3))];
        const int channel[3] = {r, g, b};
        unsigned long pixel = 0;
        for (int i = 0; i < 3; ++i)
            if (bits[i] > 0) pixel |= static_cast<unsigned long>(channel[i] >> (8 - std::min(bits[i], 8))) << shift[i];
        return pixel;
    }
};

void QvX11PainterDeleter::operator()(QvX11Painter* painter) const {
    if (!painter) return;
    if (painter->image) XDestroyImage(painter->image);
    // Nothing is sent to a server that has gone: Xlib would end the process.
    if (painter->gc && !DisplayLost(painter->display)) XFreeGC(painter->display, painter->gc);
    delete painter;
}

QvX11PainterPtr QvX11MakePainter(SDL_Window* window) {
    if (!window) return nullptr;
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 || !info.info.x11.display)
        return nullptr;
    Display* display = info.info.x11.display;
    XWindowAttributes a{};
    if (!XGetWindowAttributes(display, info.info.x11.window, &a) || !a.visual) return nullptr;
    QvX11PainterPtr p(new QvX11Painter);
    p->display = display;
    p->window = info.info.x11.window;
    p->visual = a.visual;
    p->depth = a.depth;
    const int cls = a.visual->c_class;
    p->mapped = cls == PseudoColor || cls == GrayScale || cls == StaticColor || cls == StaticGray;
    // SDL gives each window a colour map of its own, which only a window
    // manager installs: the screen shows a window's pixels through the
    // installed one, the screen's own map, on a desktop without one. The
    // window takes the screen's map, where its colours are allocated.
    Colormap colormap = a.colormap;
    if (p->mapped && a.screen && a.visual == DefaultVisualOfScreen(a.screen) &&
        colormap != DefaultColormapOfScreen(a.screen)) {
        colormap = DefaultColormapOfScreen(a.screen);
        XSetWindowColormap(display, p->window, colormap);
    }
    if (p->mapped) {
        p->table = TableOf(display, a.visual, colormap);
        if (p->table->empty()) return nullptr;
    } else {
        const unsigned long masks[3] = {a.visual->red_mask, a.visual->green_mask, a.visual->blue_mask};
        for (int i = 0; i < 3; ++i) {
            p->shift[i] = LowestBit(masks[i]);
            p->bits[i] = BitCount(masks[i]);
        }
    }
    p->gc = XCreateGC(display, p->window, 0, nullptr);
    if (!p->gc) return nullptr;
    return p;
}

void QvX11Paint(QvX11Painter* p, const uint32_t* pixels, int stride, int width, int height, int x, int y, int w,
                int h) {
    if (!p || !pixels || width <= 0 || height <= 0) return;
    if (p->image && (p->image->width != width || p->image->height != height)) {
        XDestroyImage(p->image);
        p->image = nullptr;
    }
    if (!p->image) {
        p->image = XCreateImage(p->display, p->visual, static_cast<unsigned>(p->depth), ZPixmap, 0, nullptr,
                                static_cast<unsigned>(width), static_cast<unsigned>(height), 32, 0);
        if (!p->image) return;
        p->image->data = static_cast<char*>(std::calloc(static_cast<size_t>(p->image->bytes_per_line),
                                                        static_cast<size_t>(height)));
        if (!p->image->data) {
            XDestroyImage(p->image);
            p->image = nullptr;
            return;
        }
    }
    const int left = std::max(x, 0), top = std::max(y, 0);
    const int right = std::min(x + w, width), bottom = std::min(y + h, height);
    if (right <= left || bottom <= top) return;
    XImage* image = p->image;
    for (int row = top; row < bottom; ++row) {
        const uint32_t* from =
            reinterpret_cast<const uint32_t*>(reinterpret_cast<const uint8_t*>(pixels) + static_cast<size_t>(row) * stride);
        if (image->bits_per_pixel == 8) {
            auto* to = reinterpret_cast<uint8_t*>(image->data) + static_cast<size_t>(row) * image->bytes_per_line;
            for (int col = left; col < right; ++col) to[col] = static_cast<uint8_t>(p->PixelOf(from[col]));
        } else {
            for (int col = left; col < right; ++col) XPutPixel(image, col, row, p->PixelOf(from[col]));
        }
    }
    XPutImage(p->display, p->window, p->gc, image, left, top, left, top, static_cast<unsigned>(right - left),
              static_cast<unsigned>(bottom - top));
    XFlush(p->display);
}
