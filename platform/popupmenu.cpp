// The pop-up menu window: layout, drawing and the mouse and keys that work it.
#include "platform/popupmenu.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "platform/menuflags.h"
#include "platform/msgbox.h"
#include "platform/nonclient.h"
#include "platform/wingdi.h"

namespace {

struct PopupItem {
    UINT id = 0;
    std::string label;  // without mnemonic marks
    std::string marked; // as written, '&' before the underlined letter
    std::string keys;   // the shortcut shown right-aligned (after a tab)
    char mnemonic = 0;  // the underlined letter, upper case; 0 for none
    HMENU sub = nullptr;  // the sub-menu an item opens, null for a command
    bool separator = false;
    bool enabled = false;
    bool checked = false;
    int top = 0;
    int bottom = 0;
    int left = 0;   // the column the item is in
    int right = 0;
};

struct Popup {
    HMENU menu = nullptr;
    QvModalRun* run = nullptr;
    std::vector<PopupItem> items;
    int width = 0;
    int hot = -1;
    bool buttonsDown = false;  // a button was already down when the menu opened
    HWND parent = nullptr;     // the menu window whose item opened this one
    HWND child = nullptr;      // the sub-menu window open from this one
    int childItem = -1;        // the item whose sub-menu `child` shows
    // Where the pointer was when the menu came up: a menu that comes up under
    // a resting pointer lights nothing until the pointer moves.
    POINT pointerAtOpen{};
    bool pointerMoved = false;
};

constexpr int kPopupBorder = 1;
constexpr int kPopupPadY = 2;
constexpr int kPopupTextPadX = 20;
constexpr int kPopupKeysGap = 24;
constexpr int kPopupSeparatorH = 7;
constexpr int kPopupArrowW = 4;  // the half-height of the sub-menu mark
// The timer of the pointer's rest on an item: when it runs out, the sub-menu
// of the lit item opens and one left behind closes.
constexpr UINT_PTR kPopupRestTimer = 1;

Popup* PopupOf(HWND hwnd) { return reinterpret_cast<Popup*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)); }

std::string WithoutMnemonics(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '&') {
            out += text[i];
        } else if (i + 1 < text.size() && text[i + 1] == '&') {
            out += '&';  // "&&" is a literal ampersand
            ++i;
        }
    }
    return out;
}

// The letter after a single '&', upper case; 0 when the text has none.
char MnemonicOf(const std::string& text) {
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

std::vector<PopupItem> ItemsOf(HMENU menu) {
    std::vector<PopupItem> items;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        PopupItem item;
        UINT state = QvMenuItemFlags(menu, i);
        if (state == static_cast<UINT>(-1)) continue;
        if (state & MF_SEPARATOR) {
            item.separator = true;
        } else {
            char buf[512] = {};
            GetMenuStringA(menu, static_cast<UINT>(i), buf, sizeof buf, MF_BYPOSITION);
            std::string text = buf;
            size_t tab = text.find('\t');
            item.label = WithoutMnemonics(text.substr(0, tab));
            item.marked = text.substr(0, tab);
            item.mnemonic = MnemonicOf(text.substr(0, tab));
            if (tab != std::string::npos) item.keys = text.substr(tab + 1);
            item.checked = (state & MF_CHECKED) != 0;
            // An item that holds a sub-menu opens it; only commands are chosen.
            if (state & MF_POPUP) {
                item.sub = GetSubMenu(menu, i);
                item.enabled = !(state & (MF_GRAYED | MF_DISABLED)) && item.sub;
            } else {
                item.id = GetMenuItemID(menu, i);
                item.enabled = !(state & (MF_GRAYED | MF_DISABLED)) && item.id != static_cast<UINT>(-1);
            }
        }
        items.push_back(std::move(item));
    }
    return items;
}

// Lays the items out in columns no taller than `maxHeight` (none when it is
// 0 or less); returns the menu's size.
SIZE Layout(std::vector<PopupItem>& items, int maxHeight) {
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ oldFont = dc ? SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT)) : nullptr;
    int labelW = 0, keysW = 0;
    std::vector<int> heights;
    for (PopupItem& it : items) {
        if (it.separator) {
            heights.push_back(kPopupSeparatorH);
            continue;
        }
        SIZE sz{8, 16}, ks{0, 0};
        if (dc) {
            GetTextExtentPoint32A(dc, it.label.empty() ? "X" : it.label.c_str(),
                                  it.label.empty() ? 1 : static_cast<int>(it.label.size()), &sz);
            if (it.label.empty()) sz.cx = 0;
            if (!it.keys.empty()) GetTextExtentPoint32A(dc, it.keys.c_str(), static_cast<int>(it.keys.size()), &ks);
        }
        labelW = std::max<int>(labelW, sz.cx);
        keysW = std::max<int>(keysW, it.sub ? 2 * kPopupArrowW : ks.cx);
        heights.push_back(std::max<int>(sz.cy, 12) + 6);
    }
    if (dc) {
        SelectObject(dc, oldFont);
        DeleteDC(dc);
    }
    const int columnW = std::max(80 - 2 * kPopupBorder,
                                 kPopupTextPadX + labelW + (keysW ? kPopupKeysGap + keysW : 0) + kPopupTextPadX);
    const int top = kPopupBorder + kPopupPadY, end = kPopupPadY + kPopupBorder;
    int y = top, column = 0, tallest = top;
    for (size_t i = 0; i < items.size(); ++i) {
        // A menu longer than the screen goes on in a further column.
        if (maxHeight > 0 && y > top && y + heights[i] + end > maxHeight) {
            ++column;
            y = top;
        }
        PopupItem& it = items[i];
        it.top = y;
        y += heights[i];
        it.bottom = y;
        it.left = kPopupBorder + column * columnW;
        it.right = it.left + columnW;
        tallest = std::max(tallest, y);
    }
    return SIZE{2 * kPopupBorder + (column + 1) * columnW, tallest + end};
}

// The check mark of a checked item, in the space left of its label.
void DrawCheck(HDC dc, int left, int top, int bottom, COLORREF ink) {
    HBRUSH brush = CreateSolidBrush(ink);
    const int mid = (top + bottom) / 2, x = left + 5;
    // A short stroke down to the right, then a long one up.
    for (int k = 0; k < 3; ++k) {
        RECT dot{x + k, mid + k - 1, x + k + 2, mid + k + 1};
        FillRect(dc, &dot, brush);
    }
    for (int k = 0; k < 6; ++k) {
        RECT dot{x + 3 + k, mid + 1 - k, x + 5 + k, mid + 3 - k};
        FillRect(dc, &dot, brush);
    }
    DeleteObject(brush);
}

void Draw(HDC dc, const Popup& p, int w, int h) {
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    RECT all{0, 0, w, h};
    FillRect(dc, &all, GetSysColorBrush(COLOR_BTNSHADOW));
    RECT inner{kPopupBorder, kPopupBorder, w - kPopupBorder, h - kPopupBorder};
    FillRect(dc, &inner, GetSysColorBrush(COLOR_MENU));
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < p.items.size(); ++i) {
        const PopupItem& it = p.items[i];
        if (it.separator) {
            int mid = (it.top + it.bottom) / 2;
            RECT line{it.left + 2, mid, it.right - 2, mid + 1};
            FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
            continue;
        }
        RECT row{it.left, it.top, it.right, it.bottom};
        bool isHot = static_cast<int>(i) == p.hot;
        if (isHot) FillRect(dc, &row, GetSysColorBrush(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(!it.enabled ? COLOR_GRAYTEXT : isHot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT));
        SIZE sz{};
        GetTextExtentPoint32A(dc, "X", 1, &sz);
        int ty = it.top + (it.bottom - it.top - sz.cy) / 2;
        const COLORREF text = GetSysColor(!it.enabled ? COLOR_GRAYTEXT : isHot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
        if (it.checked) DrawCheck(dc, it.left, it.top, it.bottom, text);
        // The label with its mnemonic letter underlined, as in the menu bar.
        RECT labelBox{it.left - kPopupBorder + kPopupTextPadX, ty, it.right, it.bottom};
        DrawTextA(dc, it.marked.c_str(), static_cast<int>(it.marked.size()), &labelBox, DT_SINGLELINE | DT_NOCLIP);
        if (it.sub) {
            // A small triangle pointing right marks an item that opens a sub-menu.
            const COLORREF ink = GetSysColor(!it.enabled ? COLOR_GRAYTEXT : isHot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT);
            HBRUSH brush = CreateSolidBrush(ink);
            const int mid = (it.top + it.bottom) / 2, x = it.right - kPopupTextPadX / 2 - kPopupArrowW;
            for (int k = 0; k < kPopupArrowW; ++k) {
                RECT col{x + k, mid - kPopupArrowW + k, x + k + 1, mid + kPopupArrowW - k};
                FillRect(dc, &col, brush);
            }
            DeleteObject(brush);
        } else if (!it.keys.empty()) {
            SIZE ks{};
            GetTextExtentPoint32A(dc, it.keys.c_str(), static_cast<int>(it.keys.size()), &ks);
            TextOutA(dc, it.right - kPopupTextPadX / 2 - ks.cx, ty, it.keys.c_str(),
                     static_cast<int>(it.keys.size()));
        }
    }
    SelectObject(dc, oldFont);
}

// The item under a point of the menu window, -1 for none.
int ItemAt(const Popup& p, int x, int y) {
    if (x < kPopupBorder || x >= p.width - kPopupBorder) return -1;
    for (size_t i = 0; i < p.items.size(); ++i)
        if (x >= p.items[i].left && x < p.items[i].right && y >= p.items[i].top && y < p.items[i].bottom)
            return static_cast<int>(i);
    return -1;
}

void SetHot(HWND hwnd, Popup& p, int hot) {
    if (hot == p.hot) return;
    p.hot = hot;
    InvalidateRect(hwnd, nullptr, FALSE);
}

void End(Popup& p, UINT chosen) {
    if (!p.run || p.run->ended) return;
    p.run->ended = true;
    p.run->code = static_cast<int>(chosen);
}

// Ends the menu from outside it: a press elsewhere, or the mouse taken away.
void Dismiss(Popup& p) {
    if (!p.run || p.run->ended) return;
    End(p, 0);
    p.run->outside = true;
}

// Opens the sub-menu of item `at` beside it; keys then go to the new window,
// which takes the mouse capture while it is up. Opened by a key or a click it
// lights its first command; opened by the pointer's rest, nothing yet.
void OpenSub(HWND hwnd, Popup& p, int at, bool lightFirst = true) {
    if (p.child || !p.run || p.run->ended) return;
    const PopupItem& it = p.items[at];
    if (!it.sub || !it.enabled) return;
    RECT r{};
    GetWindowRect(hwnd, &r);
    HWND owner = GetWindow(hwnd, GW_OWNER);
    if (owner && IsWindow(owner)) SendMessageA(owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(it.sub), at);
    if (!p.run || p.run->ended || !IsWindow(hwnd)) return;
    HWND child = qvwin::CreatePopupMenuWindow(it.sub, r.right - kPopupBorder, r.top + it.top - kPopupBorder - kPopupPadY,
                                              owner, p.run);
    if (!child) {
        p.run->window = hwnd;
        return;
    }
    p.child = child;
    p.childItem = at;
    if (Popup* c = PopupOf(child)) {
        c->parent = hwnd;
        c->buttonsDown = false;
    }
    if (lightFirst) SendMessageA(child, WM_KEYDOWN, VK_DOWN, 0);
}

// Closes a sub-menu window: its parent gets the keys and the capture back.
void CloseSub(HWND hwnd, Popup& p) {
    HWND parent = p.parent;
    if (!parent || !IsWindow(parent)) return;
    // The capture goes back first, so that this window losing it is not taken
    // for a dismissal.
    SetCapture(parent);
    if (Popup* pp = PopupOf(parent)) pp->child = nullptr;
    if (p.run && !p.run->ended) p.run->window = parent;
    p.parent = nullptr;
    DestroyWindow(hwnd);
}

// Closes the sub-menu open from `p` (with any open from it in turn).
void CloseChild(Popup& p) {
    if (!p.child || !IsWindow(p.child)) return;
    if (Popup* c = PopupOf(p.child)) CloseSub(p.child, *c);
}

// Starts the wait for the pointer's rest anew, or stops it.
void WaitForRest(HWND hwnd, bool start) {
    KillTimer(hwnd, kPopupRestTimer);
    if (!start) return;
    DWORD delay = 400;
    SystemParametersInfoA(SPI_GETMENUSHOWDELAY, 0, &delay, 0);
    SetTimer(hwnd, kPopupRestTimer, delay, nullptr);
}

// The menu window of the run under a screen point: `hwnd` or one of the menus
// it was opened from. Null when the point is over none of them.
HWND MenuAt(HWND hwnd, POINT screen) {
    for (HWND w = hwnd; w && IsWindow(w);) {
        RECT r{};
        GetWindowRect(w, &r);
        if (screen.x >= r.left && screen.x < r.right && screen.y >= r.top && screen.y < r.bottom) return w;
        Popup* p = PopupOf(w);
        w = p ? p->parent : nullptr;
    }
    return nullptr;
}

// The item of `menu` under a screen point, -1 for none.
int ItemAtScreen(HWND menu, const Popup& p, POINT screen) {
    ScreenToClient(menu, &screen);
    return ItemAt(p, screen.x, screen.y);
}

// The pointer moved over item `at` of the menu window `hwnd` (-1: over none
// of its items). The item lights at once; a sub-menu it holds opens, and one
// open from another item closes, once the pointer has rested there for the
// menu show delay. The menus it was opened from keep lit the items that lead
// to it, and their own waits end: the pointer has come into their sub-menu.
void PointerOver(HWND hwnd, Popup& p, int at) {
    if (at >= 0 && !p.items[static_cast<size_t>(at)].enabled) at = -1;
    for (HWND up = p.parent; up && IsWindow(up);) {
        Popup* u = PopupOf(up);
        if (!u) break;
        SetHot(up, *u, u->childItem);
        WaitForRest(up, false);
        up = u->parent;
    }
    if (p.child && at == p.childItem) {
        // Back on the item whose sub-menu is open: it stays open.
        SetHot(hwnd, p, at);
        WaitForRest(hwnd, false);
        return;
    }
    if (at == p.hot) return;
    SetHot(hwnd, p, at);
    WaitForRest(hwnd, p.child || (at >= 0 && p.items[static_cast<size_t>(at)].sub));
}

void MoveHot(HWND hwnd, Popup& p, int step) {
    int n = static_cast<int>(p.items.size());
    int at = p.hot;
    for (int k = 0; k < n; ++k) {
        at = at < 0 ? (step > 0 ? 0 : n - 1) : (at + step + n) % n;
        if (p.items[at].enabled) {
            SetHot(hwnd, p, at);
            WaitForRest(hwnd, false);
            return;
        }
    }
}

LRESULT CALLBACK PopupProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_NCCREATE) {
        auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
        return DefWindowProcA(hwnd, msg, wParam, lParam);
    }
    Popup* p = PopupOf(hwnd);
    if (!p) return DefWindowProcA(hwnd, msg, wParam, lParam);
    switch (msg) {
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(hwnd, &ps);
            RECT r{};
            GetClientRect(hwnd, &r);
            if (dc) Draw(dc, *p, r.right, r.bottom);
            EndPaint(hwnd, &ps);
            return 0;
        }
        case WM_ERASEBKGND: return 1;  // WM_PAINT covers every pixel
        case WM_MOUSEMOVE: {
            // The deepest open menu has the capture: the pointer may be over
            // one of the menus it was opened from.
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(hwnd, &pt);
            if (!p->pointerMoved && pt.x == p->pointerAtOpen.x && pt.y == p->pointerAtOpen.y) return 0;
            p->pointerMoved = true;
            HWND over = MenuAt(hwnd, pt);
            Popup* o = over ? PopupOf(over) : nullptr;
            if (o) {
                PointerOver(over, *o, ItemAtScreen(over, *o, pt));
                return 0;
            }
            PointerOver(hwnd, *p, -1);
            // A menu dropped from the bar gives way to the menu of another
            // title the pointer moves onto.
            if (p->run && p->run->id == kQvMenuBarRunId && !p->run->ended && IsWindow(p->run->owner)) {
                HMENU bar = GetMenu(p->run->owner);
                const int title = bar ? qvwin::MenuBarItemAt(p->run->owner, pt) : -1;
                if (title >= 0 && GetSubMenu(bar, title) &&
                    !(GetMenuState(bar, static_cast<UINT>(title), MF_BYPOSITION) & MF_HILITE)) {
                    p->run->ended = true;
                    p->run->code = kQvPopupMenuBarTitle - title;
                }
            }
            return 0;
        }
        case WM_TIMER:
            if (wParam != kPopupRestTimer) break;
            // The pointer rested on the lit item: a sub-menu of another item
            // closes, the lit item's own opens.
            KillTimer(hwnd, kPopupRestTimer);
            if (p->child && p->hot != p->childItem) CloseChild(*p);
            if (!p->child && p->hot >= 0 && p->items[static_cast<size_t>(p->hot)].sub &&
                p->items[static_cast<size_t>(p->hot)].enabled)
                OpenSub(hwnd, *p, p->hot, false);
            return 0;
        case WM_LBUTTONDOWN:
        case WM_RBUTTONDOWN:
        case WM_MBUTTONDOWN: {
            p->buttonsDown = false;
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(hwnd, &pt);
            // A press outside the menu and the menus it was opened from.
            if (!MenuAt(hwnd, pt)) Dismiss(*p);
            return 0;
        }
        case WM_LBUTTONUP:
        case WM_RBUTTONUP: {
            // The release of the press that opened the menu chooses nothing
            // unless the pointer was moved onto a command meanwhile. It may
            // be over a menu this one was opened from.
            const bool held = p->buttonsDown;
            p->buttonsDown = false;
            POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
            ClientToScreen(hwnd, &pt);
            HWND over = MenuAt(hwnd, pt);
            Popup* o = over ? PopupOf(over) : nullptr;
            if (!o) return 0;
            const int at = ItemAtScreen(over, *o, pt);
            if (at < 0 || !o->items[static_cast<size_t>(at)].enabled || (held && at != o->hot)) return 0;
            const PopupItem& it = o->items[static_cast<size_t>(at)];
            if (it.sub) {
                // Another item's sub-menu (and this window with it, when it is
                // one of them) closes; the clicked item's opens at once.
                if (o->child && o->childItem != at) CloseChild(*o);
                SetHot(over, *o, at);
                WaitForRest(over, false);
                if (!o->child) OpenSub(over, *o, at);
                return 0;
            }
            End(*o, it.id);
            return 0;
        }
        case WM_SYSKEYUP:
            // Alt and the keys typed with it belong to the open menu: they never
            // reach the window's own keys (Alt let go alone would otherwise open
            // the menu window's system menu over this one).
            return 0;
        case WM_SYSKEYDOWN:
            // Arrows, Return and Escape with Alt still held work the menu as
            // without it.
            if (wParam == VK_MENU || wParam == VK_F10) return 0;
            [[fallthrough]];
        case WM_KEYDOWN:
            switch (wParam) {
                case VK_ESCAPE:
                    // Escape in a sub-menu goes back to the menu it came from.
                    if (p->parent) CloseSub(hwnd, *p);
                    else End(*p, 0);
                    break;
                case VK_UP: MoveHot(hwnd, *p, -1); break;
                case VK_DOWN: MoveHot(hwnd, *p, 1); break;
                case VK_RETURN:
                    if (p->hot >= 0 && p->items[p->hot].enabled) {
                        WaitForRest(hwnd, false);
                        if (p->items[p->hot].sub) OpenSub(hwnd, *p, p->hot);
                        else End(*p, p->items[p->hot].id);
                    }
                    break;
                case VK_LEFT:
                case VK_RIGHT:
                    if (wParam == VK_RIGHT && p->hot >= 0 && p->items[p->hot].sub && p->items[p->hot].enabled) {
                        WaitForRest(hwnd, false);
                        OpenSub(hwnd, *p, p->hot);
                        break;
                    }
                    if (wParam == VK_LEFT && p->parent) {
                        CloseSub(hwnd, *p);
                        break;
                    }
                    // A sub-menu the pointer's rest opened lights nothing; Right
                    // goes into it, lighting its first command, as Right on the
                    // item would have opened it.
                    if (wParam == VK_RIGHT && p->parent && p->hot < 0) {
                        MoveHot(hwnd, *p, 1);
                        break;
                    }
                    if (p->run && p->run->id == kQvMenuBarRunId && !p->run->ended) {
                        p->run->ended = true;
                        p->run->code = wParam == VK_LEFT ? kQvPopupMenuLeft : kQvPopupMenuRight;
                    }
                    break;
                default: break;
            }
            return 0;
        case WM_CHAR:
        case WM_SYSCHAR: {
            // A letter picks the enabled item it underlines: the only one
            // chooses it (or opens its sub-menu), several are stepped through.
            char want = static_cast<char>(std::toupper(static_cast<int>(wParam & 0xFF)));
            if (want <= ' ') return 0;
            std::vector<int> hits;
            for (size_t i = 0; i < p->items.size(); ++i)
                if (p->items[i].enabled && p->items[i].mnemonic == want) hits.push_back(static_cast<int>(i));
            if (hits.empty()) {
                MessageBeep(0);
                return 0;
            }
            if (hits.size() > 1) {
                auto next = std::upper_bound(hits.begin(), hits.end(), p->hot);
                SetHot(hwnd, *p, next == hits.end() ? hits.front() : *next);
                return 0;
            }
            SetHot(hwnd, *p, hits.front());
            WaitForRest(hwnd, false);
            const PopupItem& it = p->items[static_cast<size_t>(hits.front())];
            if (it.sub) OpenSub(hwnd, *p, hits.front());
            else End(*p, it.id);
            return 0;
        }
        case WM_CANCELMODE:
        case WM_CAPTURECHANGED:
            // The capture moving to a sub-menu of this one, or back to the
            // menu this one came from, is part of working the menu.
            if (msg == WM_CAPTURECHANGED) {
                HWND to = reinterpret_cast<HWND>(lParam);
                if (to == hwnd) return 0;
                if (to && QvPopupMenuOf(to)) {
                    Popup* other = PopupOf(to);
                    if (other && other->run == p->run) return 0;
                }
            }
            Dismiss(*p);
            return 0;
        case WM_DESTROY:
            KillTimer(hwnd, kPopupRestTimer);
            // A sub-menu goes with the menu that opened it.
            if (p->child && IsWindow(p->child)) {
                HWND child = p->child;
                p->child = nullptr;
                if (Popup* c = PopupOf(child)) c->parent = nullptr;
                if (GetCapture() == child) ReleaseCapture();
                DestroyWindow(child);
            }
            if (p->parent && IsWindow(p->parent))
                if (Popup* pp = PopupOf(p->parent)) pp->child = nullptr;
            break;
        case WM_NCDESTROY:
            SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
            delete p;
            break;
        default: break;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void RegisterPopupClass() {
    WNDCLASSA existing{};
    if (GetClassInfoA(nullptr, kQvPopupMenuClass, &existing)) return;
    WNDCLASSA wc{};
    wc.style = CS_SAVEBITS;
    wc.lpfnWndProc = PopupProc;
    wc.lpszClassName = kQvPopupMenuClass;
    RegisterClassA(&wc);
}

}  // namespace

HMENU QvPopupMenuOf(HWND popup) {
    char name[16] = {};
    if (!popup || !IsWindow(popup) || GetClassNameA(popup, name, sizeof name) <= 0 ||
        std::string(name) != kQvPopupMenuClass)
        return nullptr;
    Popup* p = PopupOf(popup);
    return p ? p->menu : nullptr;
}

void QvDispatchPopupMenuMessage(const QvModalRun& run, MSG& msg) {
    if (msg.message >= WM_KEYFIRST && msg.message <= WM_KEYLAST && IsWindow(run.window)) msg.hwnd = run.window;
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
}

namespace qvwin {

HWND CreatePopupMenuWindow(HMENU menu, int x, int y, HWND owner, QvModalRun* run) {
    auto* p = new Popup;
    p->menu = menu;
    p->run = run;
    p->items = ItemsOf(menu);
    if (p->items.empty()) {
        delete p;
        return nullptr;
    }
    int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
    SIZE size = Layout(p->items, sh);
    p->width = size.cx;
    if (sw > 0 && x + size.cx > sw) x = std::max(0, sw - static_cast<int>(size.cx));
    if (sh > 0 && y + size.cy > sh) y = std::max(0, sh - static_cast<int>(size.cy));
    RegisterPopupClass();
    HWND hwnd = CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, kQvPopupMenuClass, "Pop-up menu", WS_POPUP, x, y,
                                size.cx, size.cy, owner, nullptr, nullptr, p);
    if (!hwnd) {
        delete p;
        return nullptr;
    }
    if (run) run->window = hwnd;
    GetCursorPos(&p->pointerAtOpen);
    p->buttonsDown = (GetAsyncKeyState(VK_LBUTTON) | GetAsyncKeyState(VK_RBUTTON)) & 0x8000;
    ShowWindow(hwnd, SW_SHOWNOACTIVATE);
    UpdateWindow(hwnd);
    SetCapture(hwnd);
    return hwnd;
}

}  // namespace qvwin
