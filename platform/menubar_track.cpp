// The menu bar and the system menu worked with the mouse and the keyboard.
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/input.h"
#include "platform/menuflags.h"
#include "platform/msgbox.h"
#include "platform/nonclient.h"
#include "platform/popupmenu.h"
#include "platform/wingdi.h"
#include "platform/window_internal.h"

namespace {

constexpr int kTitlePad = 16;

std::string ItemText(HMENU menu, int i) {
    char buf[512] = {};
    GetMenuStringA(menu, static_cast<UINT>(i), buf, sizeof buf, MF_BYPOSITION);
    return buf;
}

// The mnemonic of an item text ("&File" -> 'F'), 0 when it has none.
char Mnemonic(const std::string& text) {
    for (size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::toupper(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

bool Selectable(HMENU bar, int i) {
    UINT state = QvMenuItemFlags(bar, i);
    return state != static_cast<UINT>(-1) && !(state & MF_SEPARATOR);
}

bool Enabled(HMENU bar, int i) {
    UINT state = QvMenuItemFlags(bar, i);
    return state != static_cast<UINT>(-1) && !(state & (MF_GRAYED | MF_DISABLED | MF_SEPARATOR));
}

int Step(HMENU bar, int from, int by) {
    int n = GetMenuItemCount(bar);
    if (n <= 0) return -1;
    int at = from;
    for (int k = 0; k < n; ++k) {
        at = ((at + by) % n + n) % n;
        if (Selectable(bar, at)) return at;
    }
    return from;
}

void SetHot(HWND hwnd, HMENU bar, int& hot, int to) {
    if (hot == to) return;
    if (hot >= 0) HiliteMenuItem(hwnd, bar, static_cast<UINT>(hot), MF_BYPOSITION | MF_UNHILITE);
    hot = to;
    if (hot >= 0) {
        HiliteMenuItem(hwnd, bar, static_cast<UINT>(hot), MF_BYPOSITION | MF_HILITE);
        UINT state = GetMenuState(bar, static_cast<UINT>(hot), MF_BYPOSITION);
        HMENU sub = GetSubMenu(bar, hot);
        UINT id = sub ? static_cast<UINT>(hot) : GetMenuItemID(bar, hot);
        SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(id, (state & 0xFF) | MF_HILITE | (sub ? UINT{MF_POPUP} : 0u)),
                     reinterpret_cast<LPARAM>(bar));
    }
    if (IsWindow(hwnd)) SendMessageA(hwnd, WM_NCPAINT, 1, 0);
}

// Drops a menu at a screen point and runs it. The code of the run: a command,
// 0 when dismissed, kQvPopupMenuLeft / Right, or kQvPopupMenuBarTitle less
// the title the pointer moved onto. *nobody is set when no one
// could work it, *outside when a press outside it (or the mouse taken away)
// dismissed it rather than a key.
int DropMenu(HWND hwnd, HMENU menu, int x, int y, bool fromBar, bool selectFirst, bool* nobody,
             bool* outside = nullptr) {
    QvModalRun run;
    run.owner = hwnd;
    run.id = fromBar ? kQvMenuBarRunId : 0;
    HWND popup = qvwin::CreatePopupMenuWindow(menu, x, y, hwnd, &run);
    if (!popup) return 0;
    if (selectFirst) SendMessageA(popup, WM_KEYDOWN, VK_DOWN, 0);
    bool worked = qvwin::RunPopupMenuWindow(run);
    if (GetCapture() == popup) ReleaseCapture();
    if (IsWindow(popup)) DestroyWindow(popup);
    if (nobody) *nobody = !worked;
    if (outside) *outside = run.ended && run.outside;
    return run.ended ? run.code : 0;
}

bool IsCommand(HMENU menu, int code) {
    return code > 0 && GetMenuState(menu, static_cast<UINT>(code), MF_BYCOMMAND) != static_cast<UINT>(-1);
}

// Matches a typed character against the bar's mnemonics; -1 for none.
int ItemByMnemonic(HMENU bar, char ch) {
    char want = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    int n = GetMenuItemCount(bar);
    for (int i = 0; i < n; ++i)
        if (Selectable(bar, i) && Mnemonic(ItemText(bar, i)) == want) return i;
    return -1;
}

void PrepareSystemMenu(HWND hwnd, HMENU sys) {
    LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    bool iconic = (style & WS_MINIMIZE) != 0;
    bool zoomed = (style & WS_MAXIMIZE) != 0;
    auto set = [&](UINT id, bool on) { EnableMenuItem(sys, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    set(SC_RESTORE, iconic || zoomed);
    set(SC_MOVE, !zoomed);
    set(SC_SIZE, !zoomed && !iconic && (style & WS_THICKFRAME));
    set(SC_MINIMIZE, !iconic && (style & WS_MINIMIZEBOX));
    set(SC_MAXIMIZE, !zoomed && (style & WS_MAXIMIZEBOX));
}

}  // namespace

namespace qvwin {

// The bar loop: `open` drops the first menu at once; `keyboard` says the menu
// bar was reached by keys (a dismissed menu then leaves the bar highlighted).
void TrackBar(HWND hwnd, int item, bool open, bool keyboard);

std::vector<RECT> MenuBarLayout(HMENU menu, HDC dc, const RECT& bar) {
    std::vector<RECT> out;
    int n = GetMenuItemCount(menu);
    if (n <= 0) return out;
    int lineH = GetSystemMetrics(SM_CYMENU);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    out.resize(static_cast<size_t>(n));
    int line = 0;
    int start = 0;
    // One line at a time: items from the left, those from the first right-justified
    // item on packed against the right edge.
    auto placeLine = [&](int from, int to) {
        int x = bar.left;
        int rightFrom = to;
        for (int i = from; i < to; ++i)
            if (QvMenuItemFlags(menu, i) & MF_RIGHTJUSTIFY) {
                rightFrom = i;
                break;
            }
        std::vector<int> widths(static_cast<size_t>(to - from), 0);
        for (int i = from; i < to; ++i) {
            UINT state = QvMenuItemFlags(menu, i);
            if (state & MF_SEPARATOR) continue;
            std::string text = ItemText(menu, i);
            RECT calc{0, 0, 0, 0};
            DrawTextA(dc, text.c_str(), static_cast<int>(text.size()), &calc, DT_SINGLELINE | DT_CALCRECT);
            widths[static_cast<size_t>(i - from)] = (calc.right - calc.left) + kTitlePad;
        }
        int y = bar.top + line * lineH;
        for (int i = from; i < rightFrom; ++i) {
            int w = widths[static_cast<size_t>(i - from)];
            out[static_cast<size_t>(i)] = w ? RECT{x, y, x + w, y + lineH} : RECT{0, 0, 0, 0};
            x += w;
        }
        int right = bar.right;
        for (int i = to - 1; i >= rightFrom; --i) {
            int w = widths[static_cast<size_t>(i - from)];
            out[static_cast<size_t>(i)] = w ? RECT{right - w, y, right, y + lineH} : RECT{0, 0, 0, 0};
            right -= w;
        }
    };
    for (int i = 1; i <= n; ++i) {
        if (i == n || (QvMenuItemFlags(menu, i) & (MF_MENUBARBREAK | MF_MENUBREAK))) {
            placeLine(start, i);
            start = i;
            ++line;
        }
    }
    SelectObject(dc, oldFont);
    return out;
}

std::vector<RECT> MenuBarItemsOnScreen(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w || (w->style & WS_CHILD) || !w->menu) return {};
    int fx = FrameWidth(w->style, w->exStyle);
    int fy = FrameHeight(w->style, w->exStyle);
    int cap = (w->style & WS_CAPTION) == WS_CAPTION
                  ? GetSystemMetrics((w->exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION)
                  : 0;
    RECT wr = WindowRectScreen(w);
    RECT bar{fx, fy + cap, (wr.right - wr.left) - fx, fy + cap + MenuBarHeight(w)};
    HDC dc = CreateCompatibleDC(nullptr);
    std::vector<RECT> items = dc ? MenuBarLayout(w->menu, dc, bar) : std::vector<RECT>{};
    if (dc) DeleteDC(dc);
    for (RECT& r : items)
        if (r.right > r.left) {
            r.left += wr.left;
            r.right += wr.left;
            r.top += wr.top;
            r.bottom += wr.top;
        }
    return items;
}

int MenuBarItemAt(HWND hwnd, POINT p) {
    std::vector<RECT> items = MenuBarItemsOnScreen(hwnd);
    for (size_t i = 0; i < items.size(); ++i) {
        const RECT& r = items[i];
        if (p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom) return static_cast<int>(i);
    }
    return -1;
}

bool RunPopupMenuWindow(QvModalRun& run) {
    if (QvTimedInputActive()) {
        // Headless, the timed input works the menu: its clicks and keys are
        // dispatched until the menu ends or it has nothing more to give.
        while (!run.ended && IsWindow(run.window)) {
            MSG msg;
            if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
                if (msg.message == WM_QUIT) {
                    PostQuitMessage(static_cast<int>(msg.wParam));
                    break;
                }
                QvDispatchPopupMenuMessage(run, msg);
            } else if (!QvTimedInputActive()) {
                break;
            }
        }
        return run.ended;
    }
    auto work = QvDisplay().popupMenu;
    return (work ? work : QvNullDisplayDriver().popupMenu)(run);
}

void TrackMenuBar(HWND hwnd, int item, bool byMouse) { TrackBar(hwnd, item, byMouse, !byMouse); }

void TrackBar(HWND hwnd, int item, bool open, bool keyboard) {
    HMENU bar = GetMenu(hwnd);
    if (!bar || (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) return;
    SendMessageA(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    if (IsWindow(hwnd)) SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
    if (!IsWindow(hwnd) || !IsMenu(bar)) return;
    int hot = -1;
    int start = item >= 0 && item < GetMenuItemCount(bar) ? item : Step(bar, -1, 1);
    SetHot(hwnd, bar, hot, start);
    UINT chosen = 0;
    while (IsWindow(hwnd) && hot >= 0) {
        if (open) {
            HMENU sub = GetSubMenu(bar, hot);
            if (!sub) {
                // A command standing in the bar itself.
                if (Enabled(bar, hot)) chosen = GetMenuItemID(bar, hot);
                break;
            }
            SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sub), MAKELPARAM(hot, 0));
            if (!IsWindow(hwnd) || !IsMenu(sub)) break;
            std::vector<RECT> items = MenuBarItemsOnScreen(hwnd);
            RECT title = static_cast<size_t>(hot) < items.size() ? items[static_cast<size_t>(hot)] : RECT{};
            bool nobody = false, outside = false;
            int code = DropMenu(hwnd, sub, title.left, title.bottom, true, keyboard, &nobody, &outside);
            if (IsCommand(sub, code)) {
                chosen = static_cast<UINT>(code);
                break;
            }
            if (code == kQvPopupMenuLeft || code == kQvPopupMenuRight) {
                SetHot(hwnd, bar, hot, Step(bar, hot, code == kQvPopupMenuLeft ? -1 : 1));
                continue;
            }
            if (code <= kQvPopupMenuBarTitle && kQvPopupMenuBarTitle - code < GetMenuItemCount(bar)) {
                SetHot(hwnd, bar, hot, kQvPopupMenuBarTitle - code);
                keyboard = false;
                continue;
            }
            if (nobody) break;
            // Dismissed: a press on another title opens that one; on the same
            // title or anywhere else it ends the menu; a key (Escape) goes
            // back to the bar. The menu tells a press from a key; the
            // button's state is no guide here, as it may be up again before
            // the bar looks, and the bar would then wait for keys and take
            // the next one typed.
            POINT at{};
            GetCursorPos(&at);
            const bool pressed = outside;
            int under = pressed ? MenuBarItemAt(hwnd, at) : -1;
            if (under >= 0 && under != hot) {
                SetHot(hwnd, bar, hot, under);
                keyboard = false;
                continue;
            }
            if (pressed || !keyboard) break;
            open = false;
            continue;
        }
        // The bar is highlighted and waits for keys.
        MSG msg;
        if (!PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (!qvwin::WaitForInput()) break;
            continue;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
            bool done = false;
            switch (msg.wParam) {
                case VK_LEFT: SetHot(hwnd, bar, hot, Step(bar, hot, -1)); break;
                case VK_RIGHT: SetHot(hwnd, bar, hot, Step(bar, hot, 1)); break;
                case VK_DOWN:
                case VK_UP:
                case VK_RETURN: open = true; break;
                case VK_ESCAPE:
                case VK_MENU:
                case VK_F10: done = true; break;
                default: {
                    // Typed characters arrive as WM_CHAR / WM_SYSCHAR.
                    TranslateMessage(&msg);
                    break;
                }
            }
            if (done) break;
            continue;
        }
        if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) {
            int at = ItemByMnemonic(bar, static_cast<char>(msg.wParam));
            if (at >= 0) {
                SetHot(hwnd, bar, hot, at);
                open = true;
            }
            continue;
        }
        if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) continue;
        if (msg.message == WM_LBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN || msg.message == WM_RBUTTONDOWN ||
            msg.message == WM_NCRBUTTONDOWN) {
            POINT at{};
            GetCursorPos(&at);
            int under = MenuBarItemAt(hwnd, at);
            if (under < 0) break;
            SetHot(hwnd, bar, hot, under);
            open = true;
            keyboard = false;
            continue;
        }
        if (msg.message >= WM_MOUSEFIRST && msg.message <= WM_MOUSELAST) continue;
        if (msg.message >= WM_NCMOUSEMOVE && msg.message <= WM_NCRBUTTONDBLCLK) continue;
        DispatchMessageA(&msg);
    }
    if (IsWindow(hwnd)) {
        int none = -1;
        if (IsMenu(bar)) SetHot(hwnd, bar, hot, none);
        SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
        if (IsWindow(hwnd)) SendMessageA(hwnd, WM_EXITMENULOOP, FALSE, 0);
        if (chosen && IsWindow(hwnd)) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    }
}

void TrackMenuBarKey(HWND hwnd, char key) {
    if (key == ' ' || !GetMenu(hwnd)) {
        if (key == ' ' || key == 0) {
            RECT r{};
            GetWindowRect(hwnd, &r);
            int fx = GetSystemMetrics(SM_CXFRAME);
            int top = r.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION);
            TrackSystemMenu(hwnd, POINT{r.left + fx, top}, true);
        }
        return;
    }
    if (key == 0) {
        TrackMenuBar(hwnd, -1, false);
        return;
    }
    int at = ItemByMnemonic(GetMenu(hwnd), key);
    if (at < 0) {
        MessageBeep(0);
        return;
    }
    // A mnemonic opens its menu at once, as a click would, but for the keyboard.
    HMENU bar = GetMenu(hwnd);
    if (!GetSubMenu(bar, at)) {
        SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(bar), 0);
        if (IsWindow(hwnd) && Enabled(bar, at))
            PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(GetMenuItemID(bar, at), 0), 0);
        return;
    }
    // Opened as from the keyboard: the bar stays in keyboard mode after Escape.
    TrackBar(hwnd, at, true, true);
}

void TrackSystemMenu(HWND hwnd, POINT at, bool byKeyboard) {
    HMENU sys = GetSystemMenu(hwnd, FALSE);
    if (!sys) return;
    PrepareSystemMenu(hwnd, sys);
    SendMessageA(hwnd, WM_ENTERMENULOOP, FALSE, 0);
    if (IsWindow(hwnd)) SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(sys), MAKELPARAM(0, TRUE));
    if (!IsWindow(hwnd) || !IsMenu(sys)) return;
    bool nobody = false;
    int code = DropMenu(hwnd, sys, at.x, at.y, false, byKeyboard, &nobody);
    if (!IsWindow(hwnd)) return;
    SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    if (IsWindow(hwnd)) SendMessageA(hwnd, WM_EXITMENULOOP, FALSE, 0);
    if (IsWindow(hwnd) && IsMenu(sys) && IsCommand(sys, code))
        PostMessageA(hwnd, WM_SYSCOMMAND, static_cast<WPARAM>(code), 0);
}

}  // namespace qvwin
