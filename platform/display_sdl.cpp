// The SDL2 display driver: one borderless native window per visible top-level
// window (pop-up menus included), its pixels copied from the window surface
// (caption, frame and menu bar are drawn there by the window layer itself), and
// the desktop's input, clipboard and dropped files fed back into the window layer.
//
// The window layer reports changes through the driver's windowChanged; pixel changes
// only mark a dirty area, and the native windows are brought up to date from the
// idle pump, which runs at every look at the message queue. That coalesces the
// many small draws of one WM_PAINT into one texture update.
#include "platform/display_sdl.h"

#include <SDL.h>
#include <poll.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/dde.h"
#include "platform/dialog.h"
#include "platform/display_driver.h"
#include "platform/display_sdl_x11.h"
#include "platform/forkties.h"
#include "platform/eventloop.h"
#include "platform/imm.h"
#include "platform/input.h"
#include "platform/instancelink.h"
#include "platform/msgbox.h"
#include "platform/msgbox_window.h"
#include "platform/popupmenu.h"
#include "platform/surface.h"
#include "platform/textconv.h"
#include "platform/wingdi.h"
#include "platform/window_display.h"
#include "platform/winuser.h"
#include "platform/xclipboard.h"
#include "platform/xdnd.h"

// SDL's video start-up asks D-Bus for the session bus (input methods, screen
// saver); libdbus keeps a block from that for the life of the process, which
// the leak checker of sanitizer builds would report at exit. Weak, so a
// program's own list takes precedence.
extern "C" __attribute__((weak)) const char* __lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

namespace {

// How long GetMessageA may sleep before it looks at the desktop's events again,
// while the desktop's events come through no descriptor the loop watches.
constexpr int kPumpSleepMs = 10;
// How often one pump goes back for events that came in while it drew.
constexpr int kPumpRounds = 3;

struct NativeWindow {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    // Without a renderer (a visual SDL cannot draw in) the pixels go to the
    // window through Xlib.
    QvX11PainterPtr painter;
    int textureW = 0;
    int textureH = 0;
    bool shown = false;         // mapped on the desktop
    bool wantShown = false;     // the top-level window is visible
    bool present = false;       // the native window needs its contents presented
    bool hasDirty = false;
    RECT dirty{};               // surface pixels not yet copied to the texture
    // Positions we asked for whose report may still come, with when we asked.
    struct Placed {
        POINT at;
        Uint32 ticks;
    };
    std::vector<Placed> placed;
};

// How long a report of a position we asked for may take. The display library
// reports none for a window made at its place, nor for a move it takes as
// already known, so an older request is forgotten: a position reported later
// comes from the desktop (a window manager, another program) and is adopted.
constexpr Uint32 kPlacedReportMs = 2000;

void NotePlaced(NativeWindow& nw, int x, int y) {
    nw.placed.push_back({POINT{x, y}, SDL_GetTicks()});
    if (nw.placed.size() > 64) nw.placed.erase(nw.placed.begin());
}

struct Display {
    bool running = false;
    bool pumping = false;
    bool useGlobalMouse = false;
    std::map<HWND, NativeWindow> windows;
    std::vector<HWND> order;  // front to back, as last put on the desktop
    bool orderChanged = false;
    bool giveBackKeyboard = false;  // a window that had the keyboard left the screen
    std::vector<HWND> toPlace;      // new windows to keep off other programs' windows of their title
    unsigned buttons = 0;
    std::set<int> keysDown;
    double wheelRest = 0;
    std::vector<std::string> dropFiles;
    Uint32 dropWindow = 0;
    unsigned cursorId = ~0u;
    bool cursorVisible = true;
    SDL_Cursor* cursors[SDL_NUM_SYSTEM_CURSORS] = {};
    int xPollId = 0;  // the X connection's watch in the main loop; 0 when not watched
    bool eightBitScreen = false;  // an X screen of 8 bits a pixel or less: windows painted through Xlib
    bool linksPending = false;  // the X desktop's drag and clipboard links wait for the first window
};

void Pump();
void WatchDesktop(SDL_Window* window);

Display& D() {
    static Display d;
    return d;
}

HWND WindowOfNative(Uint32 windowId) {
    SDL_Window* w = SDL_GetWindowFromID(windowId);
    if (!w) return nullptr;
    for (auto& [hwnd, nw] : D().windows)
        if (nw.window == w) return hwnd;
    return nullptr;
}

std::string TitleUtf8(HWND hwnd) {
    char buf[512] = {};
    GetWindowTextA(hwnd, buf, sizeof buf);
    return QvToUtf8(buf);
}

void DestroyTexture(NativeWindow& nw) {
    if (nw.texture) SDL_DestroyTexture(nw.texture);
    nw.texture = nullptr;
    nw.textureW = nw.textureH = 0;
}

// Set once the X server is found gone: SDL is asked nothing more.
bool gServerGone = false;

void DestroyNative(NativeWindow& nw) {
    if (!gServerGone && QvX11ConnectionLost(nw.window)) {
        gServerGone = true;
        std::fprintf(stderr, "display: the X server has gone\n");
    }
    if (gServerGone) {
        nw = NativeWindow{};
        return;
    }
    DestroyTexture(nw);
    if (nw.renderer) SDL_DestroyRenderer(nw.renderer);
    nw.painter.reset();
    if (nw.window) SDL_DestroyWindow(nw.window);
    nw = NativeWindow{};
}

void MarkAllDirty(NativeWindow& nw, QvSurface* surface) {
    nw.hasDirty = true;
    nw.dirty = RECT{0, 0, QvSurfaceWidth(surface), QvSurfaceHeight(surface)};
}

void MovePlaced(NativeWindow& nw, int x, int y) {
    SDL_SetWindowPosition(nw.window, x, y);
    NotePlaced(nw, x, y);
}

// Makes (or finds) the native window of a visible top-level window.
NativeWindow* EnsureNative(HWND hwnd) {
    QvSurface* surface = QvWindowSurface(hwnd);
    if (!surface || QvSurfaceWidth(surface) <= 0 || QvSurfaceHeight(surface) <= 0) return nullptr;
    NativeWindow& nw = D().windows[hwnd];
    if (nw.window) return &nw;
    RECT r{};
    GetWindowRect(hwnd, &r);
    DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    DWORD ex = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE));
    Uint32 flags = SDL_WINDOW_BORDERLESS | SDL_WINDOW_HIDDEN;
    // A captionless pop-up with an owner (drop-down list, pop-up menu, tip) is put
    // on the desktop as is, outside the desktop's window management.
    if ((style & WS_POPUP) && (style & WS_CAPTION) != WS_CAPTION && GetWindow(hwnd, GW_OWNER))
        flags |= SDL_WINDOW_POPUP_MENU;
    else if (ex & WS_EX_TOOLWINDOW)
        flags |= SDL_WINDOW_SKIP_TASKBAR;
    if (ex & WS_EX_TOPMOST) flags |= SDL_WINDOW_ALWAYS_ON_TOP;
    nw.window = SDL_CreateWindow(TitleUtf8(hwnd).c_str(), r.left, r.top, QvSurfaceWidth(surface),
                                 QvSurfaceHeight(surface), flags);
    if (!nw.window) {
        std::fprintf(stderr, "display: cannot make a window: %s\n", SDL_GetError());
        D().windows.erase(hwnd);
        return nullptr;
    }
    NotePlaced(nw, r.left, r.top);
    // The dialog manager's dialogs (message boxes among them) are dialogs to
    // the desktop too.
    char className[16] = {};
    if (GetClassNameA(hwnd, className, sizeof className) > 0 && std::strcmp(className, kQvDialogClass) == 0)
        QvX11MarkDialog(nw.window);
    // Other programs' drags of styled text and pictures come to the program.
    QvXdndTakeDrops(QvX11WindowOf(nw.window));
    WatchDesktop(nw.window);
    // SDL draws in no 8-bit visual (its renderer, made all the same, shows
    // black): the window is painted through Xlib then.
    if (D().eightBitScreen) nw.painter = QvX11MakePainter(nw.window);
    else nw.renderer = SDL_CreateRenderer(nw.window, -1, SDL_RENDERER_SOFTWARE);
    if (!nw.renderer && !nw.painter) {
        std::fprintf(stderr, "display: cannot draw into a window: %s\n", SDL_GetError());
        DestroyNative(nw);
        D().windows.erase(hwnd);
        return nullptr;
    }
    MarkAllDirty(nw, surface);
    return &nw;
}

// Whether the native window has the desktop's keyboard: asked of the X server
// where there is one, else as SDL last heard.
bool HoldsKeyboard(const NativeWindow& nw) {
    switch (QvX11KeyboardHolder(nw.window)) {
        case QvDesktopKeyboard::kWindow: return true;
        case QvDesktopKeyboard::kUnknown: return SDL_GetKeyboardFocus() == nw.window;
        default: return false;
    }
}

// Called before a shown native window is hidden or destroyed.
void NoteLeaving(const NativeWindow& nw) {
    if (nw.window && nw.shown && HoldsKeyboard(nw)) D().giveBackKeyboard = true;
}

// When the window that had the keyboard goes (a pop-down list, a pop-up menu,
// a calendar, a dialog), a desktop without a window manager hands it to
// nobody, and every key typed afterwards would be lost. It goes back to the
// program's active window, else to its front-most window that is no pop-up; not
// when another window has taken it meanwhile (a window manager's choice, or
// another program's).
void GiveBackKeyboard() {
    Display& d = D();
    if (!d.giveBackKeyboard) return;
    d.giveBackKeyboard = false;
    auto shownNative = [&](HWND hwnd) -> NativeWindow* {
        auto it = d.windows.find(hwnd);
        if (it == d.windows.end() || !it->second.shown || !it->second.wantShown) return nullptr;
        if (SDL_GetWindowFlags(it->second.window) & SDL_WINDOW_POPUP_MENU) return nullptr;
        return &it->second;
    };
    NativeWindow* target = shownNative(QvTopLevelOf(GetActiveWindow()));
    for (size_t i = 0; !target && i < d.order.size(); ++i) target = shownNative(d.order[i]);
    if (!target) return;
    const QvDesktopKeyboard now = QvX11KeyboardHolder(target->window);
    if (now == QvDesktopKeyboard::kWindow || now == QvDesktopKeyboard::kOther) return;
    if (now == QvDesktopKeyboard::kUnknown && SDL_GetKeyboardFocus()) return;
    SDL_SetWindowInputFocus(target->window);
}

// A press in a window of the program on a desktop without a window manager
// neither brings the window in front of other programs' windows nor gives it
// the keyboard: keys typed next would still go to whichever program had them.
// The pressed window comes forward (with the program's windows in front of it,
// which stay so), and the program takes the keyboard unless one of its windows
// has it already (the keys go to the program's focus window either way): the
// pressed window, or its active window when the pressed one is disabled behind
// a modal dialog.
void ComeForwardOnPress(Uint32 windowId) {
    Display& d = D();
    HWND hwnd = WindowOfNative(windowId);
    if (!hwnd) return;
    auto shownNative = [&](HWND w) -> NativeWindow* {
        auto it = d.windows.find(w);
        if (it == d.windows.end() || !it->second.shown || !it->second.wantShown) return nullptr;
        if (SDL_GetWindowFlags(it->second.window) & SDL_WINDOW_POPUP_MENU) return nullptr;
        return &it->second;
    };
    NativeWindow* pressed = shownNative(hwnd);
    if (!pressed) return;
    auto at = std::find(d.order.begin(), d.order.end(), hwnd);
    if (at != d.order.end()) {
        for (ptrdiff_t i = at - d.order.begin(); i >= 0; --i)
            if (NativeWindow* nw = shownNative(d.order[static_cast<size_t>(i)])) SDL_RaiseWindow(nw->window);
    } else {
        SDL_RaiseWindow(pressed->window);
    }
    bool known = false;
    for (auto& [w, nw] : d.windows) {
        if (!nw.window || !nw.shown) continue;
        const QvDesktopKeyboard holder = QvX11KeyboardHolder(nw.window);
        if (holder == QvDesktopKeyboard::kWindow) return;
        known = known || holder != QvDesktopKeyboard::kUnknown;
    }
    if (!known && SDL_GetKeyboardFocus()) return;
    NativeWindow* target = IsWindowEnabled(hwnd) ? pressed : shownNative(QvTopLevelOf(GetActiveWindow()));
    if (target) SDL_SetWindowInputFocus(target->window);
}

// A second copy of the program (another user's session) opens its windows
// where the first one's are: the same desktop window at the same place would
// hide the other entirely, and a desktop without a window manager places
// nothing. A new window that would cover another program's window of the same
// title (by name: "Desktop / Ann Lee" is the desktop as "Desktop / Demo User"
// is) goes beside it (right of it, below, left or above, the first place on
// the screen clear of every such window), else a step down and to the right.
void PlaceAwayFromOthers(HWND hwnd) {
    Display& d = D();
    auto it = d.windows.find(hwnd);
    if (it == d.windows.end() || !it->second.window || it->second.shown || !IsWindowVisible(hwnd)) return;
    if (SDL_GetWindowFlags(it->second.window) & SDL_WINDOW_POPUP_MENU) return;
    std::vector<unsigned long> ours;
    for (auto& [w, nw] : d.windows)
        if (unsigned long id = QvX11WindowOf(nw.window)) ours.push_back(id);
    const std::vector<QvX11Rect> others = QvX11OthersWindowsTitled(TitleUtf8(hwnd), ours);
    if (others.empty()) return;
    RECT r{};
    GetWindowRect(hwnd, &r);
    const int w = r.right - r.left, h = r.bottom - r.top;
    auto covers = [&](int x, int y) {
        for (const QvX11Rect& o : others)
            if (x < o.x + o.w && o.x < x + w && y < o.y + o.h && o.y < y + h) return true;
        return false;
    };
    if (!covers(r.left, r.top)) return;
    const int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    auto onScreen = [&](int x, int y) { return x >= 0 && y >= 0 && x + w <= sw && y + h <= sh; };
    constexpr int kGap = 8;
    POINT to{r.left, r.top};
    bool found = false;
    for (const QvX11Rect& o : others) {
        const POINT beside[] = {{o.x + o.w + kGap, o.y}, {o.x, o.y + o.h + kGap}, {o.x - w - kGap, o.y}, {o.x, o.y - h - kGap}};
        for (const POINT& p : beside)
            if (!found && onScreen(p.x, p.y) && !covers(p.x, p.y)) {
                to = p;
                found = true;
            }
    }
    constexpr int kStep = 24;
    for (int k = 1; !found && k < 40; ++k) {
        POINT p{r.left + k * kStep, r.top + k * kStep};
        if (!onScreen(p.x, p.y)) break;
        bool sameCorner = false;
        for (const QvX11Rect& o : others) sameCorner = sameCorner || (std::abs(o.x - p.x) < kStep && std::abs(o.y - p.y) < kStep);
        if (!sameCorner) {
            to = p;
            found = true;
        }
    }
    if (found) SetWindowPos(hwnd, nullptr, to.x, to.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool EnsureTexture(NativeWindow& nw, QvSurface* surface) {
    int w = QvSurfaceWidth(surface), h = QvSurfaceHeight(surface);
    if (nw.texture && nw.textureW == w && nw.textureH == h) return true;
    DestroyTexture(nw);
    if (w <= 0 || h <= 0) return false;
    // The surface holds premultiplied ARGB; window pixels are opaque, so they are
    // copied without blending.
    nw.texture = SDL_CreateTexture(nw.renderer, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STREAMING, w, h);
    if (!nw.texture) return false;
    SDL_SetTextureBlendMode(nw.texture, SDL_BLENDMODE_NONE);
    nw.textureW = w;
    nw.textureH = h;
    MarkAllDirty(nw, surface);
    return true;
}

// The window's pixels put into it through Xlib: what changed, or all of it
// when the desktop asks for it again (an exposure) or it was just shown.
void PaintThroughX(NativeWindow& nw, QvSurface* surface) {
    if (!surface) return;
    if (!nw.shown) {
        SDL_ShowWindow(nw.window);
        nw.shown = true;
        nw.present = true;
    }
    const int w = QvSurfaceWidth(surface), h = QvSurfaceHeight(surface);
    const auto* pixels = reinterpret_cast<const uint32_t*>(QvSurfacePixels(surface));
    if (nw.present) {
        QvX11Paint(nw.painter.get(), pixels, QvSurfaceStride(surface), w, h, 0, 0, w, h);
    } else if (nw.hasDirty) {
        const RECT& r = nw.dirty;
        QvX11Paint(nw.painter.get(), pixels, QvSurfaceStride(surface), w, h, r.left, r.top, r.right - r.left,
                   r.bottom - r.top);
    }
    nw.present = false;
    nw.hasDirty = false;
}

void FlushWindow(HWND hwnd, NativeWindow& nw) {
    if (!nw.window) return;
    if (!nw.wantShown) {
        if (nw.shown) {
            NoteLeaving(nw);
            SDL_HideWindow(nw.window);
        }
        nw.shown = false;
        return;
    }
    QvSurface* surface = QvWindowSurface(hwnd);
    if (nw.painter) {
        PaintThroughX(nw, surface);
        return;
    }
    if (!surface || !EnsureTexture(nw, surface)) return;
    if (!nw.shown) {
        SDL_ShowWindow(nw.window);
        nw.shown = true;
        nw.present = true;
    }
    if (nw.hasDirty) {
        RECT r = nw.dirty;
        r.left = std::max<LONG>(r.left, 0);
        r.top = std::max<LONG>(r.top, 0);
        r.right = std::min<LONG>(r.right, nw.textureW);
        r.bottom = std::min<LONG>(r.bottom, nw.textureH);
        if (r.right > r.left && r.bottom > r.top) {
            const int stride = QvSurfaceStride(surface);
            const uint8_t* base = reinterpret_cast<const uint8_t*>(QvSurfacePixels(surface));
            SDL_Rect sr{r.left, r.top, r.right - r.left, r.bottom - r.top};
            SDL_UpdateTexture(nw.texture, &sr, base + static_cast<size_t>(r.top) * stride + r.left * 4u, stride);
            nw.present = true;
        }
        nw.hasDirty = false;
    }
    if (nw.present) {
        SDL_RenderCopy(nw.renderer, nw.texture, nullptr, nullptr);
        SDL_RenderPresent(nw.renderer);
        nw.present = false;
    }
}

// Stacks the native windows as the top-level windows are stacked.
void SyncOrder() {
    Display& d = D();
    if (!d.orderChanged) return;
    d.orderChanged = false;
    HWND list[512];
    int n = std::min(QvVisibleTopLevelWindows(list, 512), 512);
    std::vector<HWND> now(list, list + n);
    if (now == d.order) return;
    d.order = now;
    for (int i = n - 1; i >= 0; --i) {
        auto it = d.windows.find(list[i]);
        if (it != d.windows.end() && it->second.shown) SDL_RaiseWindow(it->second.window);
    }
}

SDL_SystemCursor SystemCursorOf(unsigned id) {
    switch (id) {
        case 32513: return SDL_SYSTEM_CURSOR_IBEAM;
        case 32514: return SDL_SYSTEM_CURSOR_WAIT;
        case 32515: return SDL_SYSTEM_CURSOR_CROSSHAIR;
        case 32640: case 32646: return SDL_SYSTEM_CURSOR_SIZEALL;
        case 32642: return SDL_SYSTEM_CURSOR_SIZENWSE;
        case 32643: return SDL_SYSTEM_CURSOR_SIZENESW;
        case 32644: return SDL_SYSTEM_CURSOR_SIZEWE;
        case 32645: return SDL_SYSTEM_CURSOR_SIZENS;
        case 32648: return SDL_SYSTEM_CURSOR_NO;
        case 32649: return SDL_SYSTEM_CURSOR_HAND;
        case 32650: return SDL_SYSTEM_CURSOR_WAITARROW;
        default: return SDL_SYSTEM_CURSOR_ARROW;  // the arrow, and cursors of the program's own
    }
}

void SyncCursor() {
    Display& d = D();
    HCURSOR cursor = GetCursor();
    bool visible = cursor && QvCursorShowCount() >= 0;
    if (visible != d.cursorVisible) {
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
        d.cursorVisible = visible;
    }
    unsigned id = cursor ? QvCursorId(cursor) : 0;
    if (!visible || id == d.cursorId) return;
    d.cursorId = id;
    SDL_SystemCursor which = SystemCursorOf(id);
    if (!d.cursors[which]) d.cursors[which] = SDL_CreateSystemCursor(which);
    if (d.cursors[which]) SDL_SetCursor(d.cursors[which]);
}

// --- Input -------------------------------------------------------------------

// The pointer in screen coordinates. While a button is held, where the desktop
// tells the pointer's global position (X11) that is used: a window being dragged
// by its caption moves under the pointer, and positions relative to it would lag
// behind the move. Without a button the global position is not used: it is not
// brought up to date for every move (pointer moves made by XTest leave it
// behind), so hovering would be reported at a stale place.
POINT ScreenPoint(Uint32 windowId, int x, int y) {
    if (D().useGlobalMouse && D().buttons != 0) {
        int gx = 0, gy = 0;
        SDL_GetGlobalMouseState(&gx, &gy);
        return POINT{gx, gy};
    }
    HWND hwnd = WindowOfNative(windowId);
    RECT r{};
    if (hwnd) GetWindowRect(hwnd, &r);
    return POINT{r.left + x, r.top + y};
}

unsigned ButtonBit(Uint8 button) {
    switch (button) {
        case SDL_BUTTON_LEFT: return QV_MOUSE_LEFT;
        case SDL_BUTTON_RIGHT: return QV_MOUSE_RIGHT;
        case SDL_BUTTON_MIDDLE: return QV_MOUSE_MIDDLE;
        default: return 0;
    }
}

// Virtual keys by key position, for keys whose keycode names no US key (the
// letters and punctuation of other layouts).
int VirtualKeyOfScancode(SDL_Scancode sc) {
    if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
    if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
    switch (sc) {
        case SDL_SCANCODE_0: return '0';
        case SDL_SCANCODE_SEMICOLON: return VK_OEM_1;
        case SDL_SCANCODE_EQUALS: return VK_OEM_PLUS;
        case SDL_SCANCODE_COMMA: return VK_OEM_COMMA;
        case SDL_SCANCODE_MINUS: return VK_OEM_MINUS;
        case SDL_SCANCODE_PERIOD: return VK_OEM_PERIOD;
        case SDL_SCANCODE_SLASH: return VK_OEM_2;
        case SDL_SCANCODE_GRAVE: return VK_OEM_3;
        case SDL_SCANCODE_LEFTBRACKET: return VK_OEM_4;
        case SDL_SCANCODE_BACKSLASH: case SDL_SCANCODE_NONUSBACKSLASH: return VK_OEM_5;
        case SDL_SCANCODE_RIGHTBRACKET: return VK_OEM_6;
        case SDL_SCANCODE_APOSTROPHE: return VK_OEM_7;
        default: return 0;
    }
}

void HandleKeyDown(const SDL_KeyboardEvent& e) {
    int vk = QvSdlKeycodeToVirtualKey(e.keysym.sym);
    if (!vk) vk = VirtualKeyOfScancode(e.keysym.scancode);
    if (!vk) return;
    // The desktop reports the text a key makes as a separate event right after the
    // key; it becomes the key's character, so TranslateMessage makes exactly one
    // WM_CHAR for it.
    std::string text;
    SDL_Event next;
    if (SDL_PeepEvents(&next, 1, SDL_PEEKEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) == 1 && next.type == SDL_TEXTINPUT) {
        SDL_PeepEvents(&next, 1, SDL_GETEVENT, SDL_TEXTINPUT, SDL_TEXTINPUT);
        text = QvFromUtf8Lossy(next.text.text);
    }
    // A key that came without its text while text is typed, with no Ctrl, Alt
    // or system key held, had its text taken by the desktop's input method (a
    // compose or dead key starting a composition): the composition's result
    // comes as text of its own, so the key makes no character itself.
    const bool textTaken = text.empty() && SDL_IsTextInputActive() &&
                           !(SDL_GetModState() & (KMOD_CTRL | KMOD_ALT | KMOD_GUI));
    D().keysDown.insert(vk);
    QvInjectKey(vk, true, text.empty() ? 0 : text[0], textTaken);
    if (text.size() > 1) QvInjectText(text.c_str() + 1);
}

// The desktop's input method shows what is being composed: offsets come in
// characters and are turned into bytes of the system charset.
void HandleTextEditing(const SDL_TextEditingEvent& e) {
    const std::string utf8 = e.text;
    auto bytesBefore = [&](int chars) {
        size_t at = 0;
        for (int n = 0; n < chars && at < utf8.size(); ++n) {
            ++at;
            while (at < utf8.size() && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80) ++at;
        }
        return static_cast<int>(QvFromUtf8Lossy(std::string_view(utf8).substr(0, at)).size());
    };
    const std::string text = QvFromUtf8Lossy(utf8);
    const int cursor = bytesBefore(std::max(e.start, 0));
    const int targetEnd = e.length > 0 ? bytesBefore(std::max(e.start, 0) + e.length) : cursor;
    QvImeComposition(text, cursor, cursor, targetEnd - cursor);
}

void ResetDesktopIme() {
    // Stopping and starting text input makes the desktop's input method drop
    // what it holds.
    SDL_StopTextInput();
    SDL_StartTextInput();
}

void PlaceCandidates(POINT screen, const RECT& exclude) {
    HWND top = QvTopLevelOf(GetFocus());
    if (!top) return;
    RECT frame{};
    GetWindowRect(top, &frame);
    SDL_Rect r{screen.x - frame.left, screen.y - frame.top, 1, 1};
    if (exclude.right > exclude.left && exclude.bottom > exclude.top)
        r = SDL_Rect{exclude.left - frame.left, exclude.top - frame.top, exclude.right - exclude.left,
                     exclude.bottom - exclude.top};
    SDL_SetTextInputRect(&r);
}

const QvImeDesktop kImeDesktop{ResetDesktopIme, PlaceCandidates};

void HandleKeyUp(const SDL_KeyboardEvent& e) {
    int vk = QvSdlKeycodeToVirtualKey(e.keysym.sym);
    if (!vk) vk = VirtualKeyOfScancode(e.keysym.scancode);
    if (!vk) return;
    D().keysDown.erase(vk);
    QvInjectKey(vk, false);
}

// Keys held when the desktop takes the keyboard away would otherwise stay down.
void ReleaseHeldKeys() {
    std::set<int> held;
    held.swap(D().keysDown);
    for (int vk : held) QvInjectKey(vk, false);
}

void DeliverDrop() {
    Display& d = D();
    std::vector<std::string> files;
    files.swap(d.dropFiles);
    if (files.empty()) return;
    int gx = 0, gy = 0;
    SDL_GetGlobalMouseState(&gx, &gy);
    POINT pt{gx, gy};
    HWND target = WindowFromPoint(pt);
    if (!target) target = WindowOfNative(d.dropWindow);
    if (!target) return;
    QvDeliverDroppedFiles(target, pt, files);
}

void HandleWindowEvent(const SDL_WindowEvent& e) {
    HWND hwnd = WindowOfNative(e.windowID);
    if (!hwnd) return;
    NativeWindow& nw = D().windows[hwnd];
    switch (e.event) {
        case SDL_WINDOWEVENT_EXPOSED: nw.present = true; break;
        case SDL_WINDOWEVENT_MOVED: {
            // Reports of our own moves are dropped (with every older one); a
            // position we never asked for comes from the desktop and is adopted.
            const Uint32 now = SDL_GetTicks();
            nw.placed.erase(std::remove_if(nw.placed.begin(), nw.placed.end(),
                                           [&](const NativeWindow::Placed& p) { return now - p.ticks > kPlacedReportMs; }),
                            nw.placed.end());
            auto it = std::find_if(nw.placed.begin(), nw.placed.end(), [&](const NativeWindow::Placed& p) {
                return p.at.x == e.data1 && p.at.y == e.data2;
            });
            if (it != nw.placed.end()) {
                nw.placed.erase(nw.placed.begin(), it + 1);
                break;
            }
            if (!nw.placed.empty()) break;
            RECT r{};
            GetWindowRect(hwnd, &r);
            if (r.left != e.data1 || r.top != e.data2)
                SetWindowPos(hwnd, nullptr, e.data1, e.data2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_GAINED: {
            // A pop-up menu takes the desktop's keyboard while it is up, but the
            // window it belongs to stays the active one (its title and toolbar
            // are not greyed); the keyboard goes back to it when the menu goes.
            if (SDL_GetWindowFlags(nw.window) & SDL_WINDOW_POPUP_MENU) break;
            // Only the window that has the keyboard once all waiting events are in
            // counts (raising windows in turn passes the focus along them).
            SDL_Window* focus = SDL_GetKeyboardFocus();
            if (focus == nw.window && GetActiveWindow() != hwnd && IsWindowEnabled(hwnd) && IsWindowVisible(hwnd))
                SetActiveWindow(hwnd);
            break;
        }
        case SDL_WINDOWEVENT_FOCUS_LOST:
            if (!SDL_GetKeyboardFocus()) ReleaseHeldKeys();
            break;
        case SDL_WINDOWEVENT_CLOSE: PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0); break;
        default: break;
    }
}

void HandleEvent(const SDL_Event& e) {
    Display& d = D();
    switch (e.type) {
        case SDL_WINDOWEVENT: HandleWindowEvent(e.window); break;
        case SDL_MOUSEMOTION: {
            POINT p = ScreenPoint(e.motion.windowID, e.motion.x, e.motion.y);
            QvInjectMouse(p.x, p.y, d.buttons);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEBUTTONUP: {
            unsigned bit = ButtonBit(e.button.button);
            if (!bit) break;
            if (e.type == SDL_MOUSEBUTTONDOWN)
                d.buttons |= bit;
            else
                d.buttons &= ~bit;
            POINT p = ScreenPoint(e.button.windowID, e.button.x, e.button.y);
            if (e.type == SDL_MOUSEBUTTONDOWN) ComeForwardOnPress(e.button.windowID);
            QvInjectMouse(p.x, p.y, d.buttons);
            break;
        }
        case SDL_MOUSEWHEEL: {
            // Fractions of a notch (smooth wheels) add up until they make a step.
            double notches = e.wheel.preciseY;
            if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            double units = notches * WHEEL_DELTA + d.wheelRest;
            int delta = static_cast<int>(std::trunc(units));
            d.wheelRest = units - delta;
            if (delta) QvInjectWheel(delta);
            break;
        }
        case SDL_KEYDOWN: HandleKeyDown(e.key); break;
        case SDL_KEYUP: HandleKeyUp(e.key); break;
        case SDL_TEXTINPUT: {
            std::string text = QvFromUtf8Lossy(e.text.text);
            if (!text.empty() && !QvImeCommit(text)) QvInjectText(text.c_str());
            break;
        }
        case SDL_TEXTEDITING: HandleTextEditing(e.edit); break;
        case SDL_DROPBEGIN:
            d.dropFiles.clear();
            d.dropWindow = e.drop.windowID;
            break;
        case SDL_DROPFILE:
            if (e.drop.file) d.dropFiles.emplace_back(e.drop.file);
            d.dropWindow = e.drop.windowID;
            SDL_free(e.drop.file);
            break;
        case SDL_DROPTEXT: {
            // Text arrives on its own (not inside a file drop): handed on at once.
            std::string text = e.drop.file ? QvClipboardTextFromDesktop(e.drop.file) : std::string();
            SDL_free(e.drop.file);
            int gx = 0, gy = 0;
            SDL_GetGlobalMouseState(&gx, &gy);
            POINT pt{gx, gy};
            HWND target = WindowFromPoint(pt);
            if (!target) target = WindowOfNative(e.drop.windowID);
            if (target && !text.empty()) QvDeliverDroppedText(target, pt, text);
            break;
        }
        case SDL_DROPCOMPLETE: DeliverDrop(); break;
        default: break;
    }
}

// Drags out of the program reach the other programs of an X desktop, and its
// clipboard carries all the kinds of data they know. Each link is a connection of
// its own, made once the first window is on the desktop: nothing can be dragged
// or copied before, and making them earlier would delay that window.
void StartDesktopLinks() {
    Display& d = D();
    bool anyShown = false;
    for (auto& [hwnd, nw] : d.windows) anyShown |= nw.shown;
    if (!anyShown) return;
    d.linksPending = false;
    QvXdndStart();
    QvXClipboardStart();
    // The windows made before take other programs' drops from now on.
    for (auto& [hwnd, nw] : d.windows)
        if (nw.window) QvXdndTakeDrops(QvX11WindowOf(nw.window));
}

void Pump() {
    Display& d = D();
    if (!d.running || d.pumping || gServerGone) return;
    d.pumping = true;
    // Drawing and asking the server take replies from the X connection, and
    // the events that came with them wait in SDL's queue where the watched
    // descriptor no longer shows them: the pump goes back for them, so that
    // none waits while the loop sleeps.
    for (int round = 0; round < kPumpRounds && d.running; ++round) {
        SDL_Event e;
        bool any = false;
        while (d.running && SDL_PollEvent(&e)) {
            HandleEvent(e);
            any = true;
        }
        if (round > 0 && !any) break;
        // Files dropped without the end-of-drop event (older desktops) still arrive.
        if (!d.dropFiles.empty()) DeliverDrop();
        if (d.running) {
            SyncCursor();
            // Placing moves windows, which may run the program's own code:
            // done before the walk over the windows.
            std::vector<HWND> place;
            place.swap(d.toPlace);
            for (HWND hwnd : place)
                if (IsWindow(hwnd)) PlaceAwayFromOthers(hwnd);
            for (auto& [hwnd, nw] : d.windows) FlushWindow(hwnd, nw);
            if (d.linksPending) StartDesktopLinks();
            SyncOrder();
            GiveBackKeyboard();
        }
    }
    d.pumping = false;
}

// --- Window changes --------------------------------------------------------------

void Observe(HWND top, QvWindowChange change, const RECT* area) {
    Display& d = D();
    if (!d.running) return;
    auto it = d.windows.find(top);
    NativeWindow* nw = it == d.windows.end() ? nullptr : &it->second;
    switch (change) {
        case QV_WINDOW_SHOWN:
            if (!IsWindowVisible(top)) break;
            if (!nw) {
                nw = EnsureNative(top);
                if (nw) d.toPlace.push_back(top);
            }
            if (nw) {
                nw->wantShown = true;
                // It may have moved while hidden (moves of hidden windows are not reported).
                RECT r{};
                GetWindowRect(top, &r);
                int x = 0, y = 0;
                SDL_GetWindowPosition(nw->window, &x, &y);
                if (x != r.left || y != r.top) MovePlaced(*nw, r.left, r.top);
                if (QvSurface* s = QvWindowSurface(top)) MarkAllDirty(*nw, s);
            }
            d.orderChanged = true;
            break;
        case QV_WINDOW_HIDDEN:
            if (nw) nw->wantShown = false;
            d.orderChanged = true;
            break;
        case QV_WINDOW_DESTROYED:
            if (nw) {
                NoteLeaving(*nw);
                DestroyNative(*nw);
                d.windows.erase(it);
            }
            d.orderChanged = true;
            break;
        case QV_WINDOW_MOVED:
            if (nw) {
                RECT r{};
                GetWindowRect(top, &r);
                MovePlaced(*nw, r.left, r.top);
            }
            break;
        case QV_WINDOW_RESIZED: {
            QvSurface* s = QvWindowSurface(top);
            if (!s) break;
            if (!nw && IsWindowVisible(top)) {
                // A visible window that had no pixels yet.
                nw = EnsureNative(top);
                if (nw) {
                    nw->wantShown = true;
                    d.toPlace.push_back(top);
                }
            }
            if (!nw || !nw->window) break;
            if (QvSurfaceWidth(s) > 0 && QvSurfaceHeight(s) > 0)
                SDL_SetWindowSize(nw->window, QvSurfaceWidth(s), QvSurfaceHeight(s));
            RECT r{};
            GetWindowRect(top, &r);
            MovePlaced(*nw, r.left, r.top);
            DestroyTexture(*nw);
            MarkAllDirty(*nw, s);
            break;
        }
        case QV_WINDOW_PIXELS:
            if (nw && area) {
                if (!nw->hasDirty) {
                    nw->dirty = *area;
                    nw->hasDirty = true;
                } else {
                    nw->dirty.left = std::min(nw->dirty.left, area->left);
                    nw->dirty.top = std::min(nw->dirty.top, area->top);
                    nw->dirty.right = std::max(nw->dirty.right, area->right);
                    nw->dirty.bottom = std::max(nw->dirty.bottom, area->bottom);
                }
            }
            break;
        case QV_WINDOW_ZORDER: d.orderChanged = true; break;
        case QV_WINDOW_TITLE:
            if (nw && nw->window) SDL_SetWindowTitle(nw->window, TitleUtf8(top).c_str());
            break;
    }
}

// --- Message boxes -------------------------------------------------------------

// A message box is a dialog window of the program's own (platform/msgbox_window.h),
// drawn and worked like its other dialogs.
int PresentMessageBox(HWND owner, const char* text, const char* caption, UINT type) {
    return QvRunMessageBoxWindow(owner, text, caption, type);
}

// --- Modal runs ------------------------------------------------------------------

// Runs the program's messages (desktop input arrives through the idle pump) until
// the run ends. For a pop-up menu, keys go to the menu, and a press outside every
// window of the program, which reaches none of them, dismisses it: it is seen in
// the pointer's global state. False when the program is told to quit meanwhile.
bool RunModal(QvModalRun& run, bool popup) {
    Display& d = D();
    // Buttons already down (the click that opened the menu) must be let go before
    // a press outside counts.
    Uint32 heldBefore = SDL_GetGlobalMouseState(nullptr, nullptr);
    while (!run.ended && IsWindow(run.window)) {
        bool any = false;
        MSG msg;
        while (!run.ended && PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            any = true;
            if (msg.message == WM_QUIT) {
                PostQuitMessage(static_cast<int>(msg.wParam));
                return false;
            }
            if (popup)
                QvDispatchPopupMenuMessage(run, msg);
            else
                QvDispatchDialogMessage(run, msg);  // with the dialog's keyboard navigation
        }
        if (run.ended || !d.running) break;
        if (popup) {
            int gx = 0, gy = 0;
            Uint32 held = SDL_GetGlobalMouseState(&gx, &gy);
            heldBefore &= held;
            RECT r{};
            GetWindowRect(run.window, &r);
            if ((held & ~heldBefore) && (gx < r.left || gy < r.top || gx >= r.right || gy >= r.bottom) &&
                !WindowFromPoint(POINT{gx, gy}))
                SendMessageA(run.window, WM_CANCELMODE, 0, 0);
        }
        if (!any) SDL_Delay(kPumpSleepMs);
    }
    if (popup) {
        // Button states seen before the menu no longer hold.
        d.buttons = SDL_GetMouseState(nullptr, nullptr) ? d.buttons : 0;
    }
    return run.ended;
}

// A message box: only its own input and painting are taken, and the local
// services keep answering (the DDE service, which holds hand-overs until the
// box is closed, and the lookups of a second start), so that another program
// is not left waiting. Nothing else of the program runs meanwhile: what comes
// for its other windows, from the server or from its timers waits until the
// box is answered.
//
// Return and Escape answer the box when they are let go, as the desktop's own
// boxes do: the key's release then reaches no window that comes up after it.
bool RunMessageBox(QvModalRun& run) {
    Display& d = D();
    MSG held{};
    bool holding = false;
    while (!run.ended && IsWindow(run.window) && d.running && !QvStopRequested()) {
        Pump();
        bool any = false;
        MSG msg;
        while (!run.ended && IsWindow(run.window) && QvPeekWindowMessageOnly(&msg, run.window, PM_REMOVE)) {
            any = true;
            const bool answerKey = msg.wParam == VK_RETURN || msg.wParam == VK_ESCAPE;
            if (msg.message == WM_KEYDOWN && answerKey) {
                held = msg;
                holding = true;
                continue;
            }
            if (msg.message == WM_KEYUP && holding && msg.wParam == held.wParam) {
                holding = false;
                QvDispatchDialogMessage(run, held);
                continue;
            }
            QvDispatchDialogMessage(run, msg);
        }
        if (run.ended || !IsWindow(run.window)) break;
        QvServePublishedWindows(0);
        QvDdeServe(any ? 0 : kPumpSleepMs);
    }
    return run.ended;
}

bool RunPopupMenu(QvModalRun& run) { return D().running && RunModal(run, true); }
bool RunDialog(QvModalRun& run) {
    if (!D().running) return false;
    return run.id == kQvMessageBoxRunId ? RunMessageBox(run) : RunModal(run, false);
}

// --- Clipboard ----------------------------------------------------------------

bool PutClipboard(std::string_view systemText) {
    return SDL_SetClipboardText(QvClipboardTextToDesktop(systemText).c_str()) == 0;
}

QvDesktopClip GetClipboard(std::string& systemText) {
    if (!SDL_HasClipboardText()) return QvDesktopClip::kNoText;
    char* text = SDL_GetClipboardText();
    if (!text) return QvDesktopClip::kNoText;
    systemText = QvClipboardTextFromDesktop(text);
    SDL_free(text);
    return QvDesktopClip::kText;
}

const QvDisplayDriver kSdlDriver = {
    "sdl2",
    Observe,
    Pump,
    kPumpSleepMs,
    PresentMessageBox,
    RunPopupMenu,
    RunDialog,
    PutClipboard,
    GetClipboard,
    nullptr,  // beep: the desktop has no sound of its own to offer here
    SyncCursor,
    true,
};

// The same driver once the X connection wakes the main loop: GetMessageA then
// sleeps until an event, a descriptor or a timer comes.
const QvDisplayDriver kSdlDriverWatched = [] {
    QvDisplayDriver driver = kSdlDriver;
    driver.idleSleepMs = -1;
    return driver;
}();

void DesktopReadable(int, short revents, void*) {
    if (revents & (POLLHUP | POLLERR | POLLNVAL)) gServerGone = true;
    if (!gServerGone) Pump();
    if (gServerGone) {
        // The X server has gone: the connection would stay readable for ever,
        // and nothing more may be asked of it.
        Display& d = D();
        if (d.xPollId > 0) QvRemovePollDescriptor(d.xPollId);
        d.xPollId = 0;
    }
}

// The X connection is watched by the main loop from the first native window on
// (SDL opens it with the video subsystem but names it only through a window).
void WatchDesktop(SDL_Window* window) {
    Display& d = D();
    if (d.xPollId > 0) return;
    const int fd = QvX11ConnectionFd(window);
    if (fd < 0) return;
    d.xPollId = QvAddPollDescriptor(fd, POLLIN, DesktopReadable, nullptr);
    if (d.xPollId > 0 && &QvDisplay() == &kSdlDriver) QvInstallDisplayDriver(&kSdlDriverWatched);
}

const QvDisplayDriver* gBeforeSdl = nullptr;

bool DisplayWanted() {
    const char* mode = std::getenv("QV_DISPLAY");
    if (mode && std::strcmp(mode, "headless") == 0) return false;
    if (mode && std::strcmp(mode, "sdl") == 0) return true;
    const char* x = std::getenv("DISPLAY");
    const char* wl = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (wl && *wl);
}

}  // namespace

bool QvDisplayStart() {
    Display& d = D();
    if (d.running) return true;
    if (!DisplayWanted()) return false;
    // The program handles its own signals, and keeps running when its last native
    // window closes (windows come and go with dialogs).
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    // A click that brings a window the keyboard counts as a click, as on Windows
    // (where WM_MOUSEACTIVATE decides what it does).
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // Pixels go to the desktop through its own image calls, not through an OpenGL
    // stack (which a machine without a graphics card emulates slowly, leaking).
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    // Message boxes run in forked copies of the program: they go with it.
    QvTieForksToTheProgram();
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "display: no display (%s); running without one\n", SDL_GetError());
        return false;
    }
    // SDL draws in no visual of 8 bits (they are painted through Xlib): the
    // windows are made in the screen's own visual then, whose colours the
    // screen shows without a window manager, rather than in one of SDL's
    // choosing whose pixels the screen would show in other colours. SDL reads
    // the visual when it makes a window; the X server is asked for the
    // screen's own only when SDL finds a desktop of 8 bits a pixel or less.
    SDL_DisplayMode desktopMode{};
    const bool shallow =
        SDL_GetDesktopDisplayMode(0, &desktopMode) != 0 || SDL_BITSPERPIXEL(desktopMode.format) <= 8;
    const unsigned long visual = shallow ? QvX11EightBitScreenVisual() : 0;
    d.eightBitScreen = visual != 0;
    if (visual) {
        char id[32];
        std::snprintf(id, sizeof id, "0x%lx", visual);
        SDL_SetHint(SDL_HINT_VIDEO_X11_WINDOW_VISUALID, id);
    }
    SDL_Rect bounds{};
    if (SDL_GetDisplayBounds(0, &bounds) == 0 && bounds.w > 0 && bounds.h > 0) {
        QvSetScreenSize(bounds.w, bounds.h);
        SDL_Rect usable{};
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0 &&
            (usable.x != bounds.x || usable.y != bounds.y || usable.w != bounds.w || usable.h != bounds.h)) {
            RECT work{usable.x - bounds.x, usable.y - bounds.y, usable.x - bounds.x + usable.w,
                      usable.y - bounds.y + usable.h};
            SystemParametersInfoA(SPI_SETWORKAREA, 0, &work, 0);
        }
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    d.useGlobalMouse = driver && std::strcmp(driver, "x11") == 0;
    // The X desktop's drag and clipboard links follow the first window.
    d.linksPending = d.useGlobalMouse;
    d.running = true;
    d.cursorId = ~0u;
    d.cursorVisible = true;
    d.order.clear();
    d.orderChanged = true;
    SDL_StartTextInput();
    QvImeSetDesktop(&kImeDesktop);
    gBeforeSdl = QvInstallDisplayDriver(&kSdlDriver);
    // Windows already visible appear now, back to front.
    HWND list[512];
    int n = std::min(QvVisibleTopLevelWindows(list, 512), 512);
    for (int i = n - 1; i >= 0; --i) Observe(list[i], QV_WINDOW_SHOWN, nullptr);
    Pump();
    return true;
}

void QvDisplayStop() {
    Display& d = D();
    if (!d.running) return;
    // Back to the driver that was there before (the null driver in the program).
    if (&QvDisplay() == &kSdlDriver || &QvDisplay() == &kSdlDriverWatched) QvInstallDisplayDriver(gBeforeSdl);
    if (d.xPollId > 0) QvRemovePollDescriptor(d.xPollId);
    d.xPollId = 0;
    gBeforeSdl = nullptr;
    for (auto& [hwnd, nw] : d.windows)
        if (!gServerGone && QvX11ConnectionLost(nw.window)) gServerGone = true;
    if (gServerGone) {
        // Nothing of a desktop that has gone is let go: SDL would wait for its
        // answers for ever. The process ends without it.
        QvXClipboardStop(true);
        d.windows.clear();
        d.running = false;
        return;
    }
    ReleaseHeldKeys();
    for (auto& [hwnd, nw] : d.windows) DestroyNative(nw);
    d.windows.clear();
    for (SDL_Cursor*& c : d.cursors) {
        if (c) SDL_FreeCursor(c);
        c = nullptr;
    }
    QvImeSetDesktop(nullptr);
    SDL_StopTextInput();
    d.running = false;
    d.buttons = 0;
    d.dropFiles.clear();
    d.order.clear();
    d.giveBackKeyboard = false;
    d.linksPending = false;
    QvXdndStop();
    QvXClipboardStop();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

bool QvDisplayRunning() { return D().running; }

void QvDisplayFlush() { Pump(); }

// --- Clipboard ----------------------------------------------------------------

std::string QvClipboardTextToDesktop(std::string_view systemText) {
    systemText = systemText.substr(0, systemText.find('\0'));
    std::string lf;
    lf.reserve(systemText.size());
    for (size_t i = 0; i < systemText.size(); ++i) {
        if (systemText[i] == '\r' && i + 1 < systemText.size() && systemText[i + 1] == '\n') continue;
        lf += systemText[i];
    }
    return QvToUtf8(lf);
}

std::string QvClipboardTextFromDesktop(std::string_view utf8Text) {
    utf8Text = utf8Text.substr(0, utf8Text.find('\0'));
    std::string sys = QvFromUtf8Lossy(utf8Text);
    std::string out;
    out.reserve(sys.size() + sys.size() / 16);
    for (size_t i = 0; i < sys.size(); ++i) {
        if (sys[i] == '\n' && (i == 0 || sys[i - 1] != '\r')) out += '\r';
        out += sys[i];
    }
    return out;
}
