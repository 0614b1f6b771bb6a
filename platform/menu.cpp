// Menus (bars, pop-ups, the system menu, owner-drawn items), the pop-up menu call
// (its window is platform/popupmenu.cpp), and accelerator tables.
#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/display_driver.h"
#include "platform/menuflags.h"
#include "platform/nonclient.h"
#include "platform/popupmenu.h"
#include "platform/wingdi.h"
#include "platform/window_internal.h"

using namespace qvwin;

namespace {

// Bits an item is allowed to keep. MF_BYPOSITION is left out because it says how a call finds its
// item and is not a state of the item, so MakeItem strips it here.
constexpr UINT kItemFlags = MF_GRAYED | MF_DISABLED | MF_BITMAP | MF_CHECKED | MF_POPUP | MF_MENUBARBREAK |
                            MF_MENUBREAK | MF_HILITE | MF_OWNERDRAW | MF_SEPARATOR | MF_DEFAULT | MF_HELP;

// One entry of a menu. MakeItem fills it so that a pop-up item has sub set and an id of -1, a
// separator has id 0, and an owner-drawn or bitmap item uses data and leaves text empty.
struct MenuItem {
    UINT flags = 0;
    UINT id = 0;
    HMENU sub = nullptr;
    std::string text;
    ULONG_PTR data = 0;  // owner-draw item data or bitmap handle
};

// Items are held by value, so inserting or erasing one can move the others; a reference to an item
// must not be kept across such a change.
struct Menu {
    std::vector<MenuItem> items;
    bool popup = false;
};

// Owner of all menus and accelerator tables, keyed by handle value. Menus sit behind unique_ptr so
// that a Menu pointer stays good while other menus are added to the map.
struct MenuState {
    std::map<uintptr_t, std::unique_ptr<Menu>> menus;
    // Next menu handle. It starts above the 16-bit command range, so a sub-menu handle passed as a
    // command to FindItem does not collide with an ordinary id.
    uintptr_t next = 0x20000;
    std::map<uintptr_t, std::vector<ACCEL>> accels;
    uintptr_t nextAccel = 0x30000;
};

// Built on first use, which avoids depending on the order in which static objects are initialised.
MenuState& MS() {
    static MenuState s;
    return s;
}

// Turns a handle into its menu by lookup and never by dereferencing it, so null, stale or made-up
// handles simply give nullptr.
Menu* GetMenuObj(HMENU h) {
    auto& m = MS().menus;
    auto it = m.find(reinterpret_cast<uintptr_t>(h));
    return it == m.end() ? nullptr : it->second.get();
}

// Handles step by 4 (0x20000, then 0x20004) and are not given out again after a menu is destroyed,
// so an old handle does not come to mean a newer menu.
HMENU NewMenu(bool popup) {
    MenuState& s = MS();
    auto m = std::make_unique<Menu>();
    m->popup = popup;
    uintptr_t h = s.next;
    s.next += 4;
    s.menus[h] = std::move(m);
    return reinterpret_cast<HMENU>(h);
}

// Finds an item by command (searching sub-menus) or by position.
bool FindItem(HMENU h, UINT position, UINT flags, Menu** outMenu, size_t* outIndex, int depth = 0) {
    Menu* m = GetMenuObj(h);
    if (!m || depth > 32) return false;
    if (flags & MF_BYPOSITION) {
        if (position >= m->items.size()) return false;
        *outMenu = m;
        *outIndex = position;
        return true;
    }
    // The menu's own commands are tried before its sub-menus, so when an id is used twice the one
    // nearest the top wins.
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        if (!(it.flags & MF_POPUP) && it.id == position) {
            *outMenu = m;
            *outIndex = i;
            return true;
        }
    }
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        if ((it.flags & MF_POPUP) && FindItem(it.sub, position, flags, outMenu, outIndex, depth + 1)) return true;
    }
    // A pop-up item can be found by its sub-menu handle used as the command.
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        if ((it.flags & MF_POPUP) && reinterpret_cast<uintptr_t>(it.sub) == position) {
            *outMenu = m;
            *outIndex = i;
            return true;
        }
    }
    return false;
}

// Builds an item from the arguments shared by append, insert and modify. What idNewItem and
// newItem mean depends on flags: a sub-menu handle or a command id, and a string or a raw value.
MenuItem MakeItem(UINT flags, UINT_PTR idNewItem, LPCSTR newItem) {
    MenuItem it;
    it.flags = flags & kItemFlags;
    if (flags & MF_POPUP) {
        it.sub = reinterpret_cast<HMENU>(idNewItem);
        // A pop-up item has no command of its own; -1 is also what GetMenuItemID reports for it.
        it.id = static_cast<UINT>(-1);
        if (Menu* sub = GetMenuObj(it.sub)) sub->popup = true;
    } else {
        it.id = static_cast<UINT>(idNewItem);
    }
    if (flags & MF_SEPARATOR) {
        it.id = 0;
    } else if (flags & (MF_OWNERDRAW | MF_BITMAP)) {
        // The pointer is stored as it is and not read as a string, so whatever it refers to stays
        // the caller's to keep alive. Plain text below is copied.
        it.data = reinterpret_cast<ULONG_PTR>(newItem);
    } else if (newItem) {
        it.text = newItem;
    }
    return it;
}

// Destroys a menu and the sub-menus its items hold. Unknown handles are ignored, so a sub-menu
// already destroyed on its own does no harm.
void DestroyMenuTree(HMENU h, int depth = 0) {
    MenuState& s = MS();
    auto itm = s.menus.find(reinterpret_cast<uintptr_t>(h));
    if (itm == s.menus.end() || depth > 32) return;
    // The menu leaves the map before its sub-menus are visited. A cycle back to it then finds no
    // entry and stops, and the local pointer keeps the items alive for the loop.
    std::unique_ptr<Menu> m = std::move(itm->second);
    s.menus.erase(itm);
    for (MenuItem& it : m->items) {
        if (it.flags & MF_POPUP) DestroyMenuTree(it.sub, depth + 1);
    }
}

// Counting starts at the second item, since a break on the first has nothing before it to
// separate. Five items with a break on the third give 2 lines; an empty menu still gives 1.
int BarLines(Menu* m) {
    int lines = 1;
    for (size_t i = 1; i < m->items.size(); ++i) {
        if (m->items[i].flags & (MF_MENUBARBREAK | MF_MENUBREAK)) ++lines;
    }
    return lines;
}

// FindItem can also match a pop-up by its handle or a separator by id 0, and neither can be run as
// a command, so both are refused along with greyed and disabled items.
bool CommandEnabled(HMENU menu, UINT cmd) {
    Menu* m;
    size_t i;
    if (!FindItem(menu, cmd, MF_BYCOMMAND, &m, &i)) return false;
    return !(m->items[i].flags & (MF_GRAYED | MF_DISABLED | MF_POPUP | MF_SEPARATOR));
}

void MeasureOwnerDrawn(HMENU menu, HWND owner, int depth = 0) {
    Menu* m = GetMenuObj(menu);
    if (!m || depth > 32) return;
    for (size_t i = 0; i < m->items.size(); ++i) {
        MenuItem& it = m->items[i];
        if (it.flags & MF_OWNERDRAW) {
            MEASUREITEMSTRUCT mis{ODT_MENU, 0, it.id, 0, 0, it.data};
            SendMessageA(owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
            // The owner's handler may have changed or destroyed the menu, so it is looked up again
            // and the index rechecked before the loop goes on. The reference to the item is not
            // used after the message.
            if (!(m = GetMenuObj(menu)) || i >= m->items.size()) return;
        }
    }
}

}  // namespace

namespace qvwin {

void ResetMenus() {}

int MenuBarHeight(Window* w) {
    Menu* m = GetMenuObj(w->menu);
    if (!m) return 0;
    return BarLines(m) * GetSystemMetrics(SM_CYMENU);
}

// The menu of a child window is left alone: for such windows Win32 uses that slot for the control
// id, not for a menu. Both handles are cleared so that later lookups find nothing.
void DestroyWindowMenus(Window* w) {
    if (w->menu && !(w->style & WS_CHILD)) DestroyMenuTree(w->menu);
    if (w->sysMenu) DestroyMenuTree(w->sysMenu);
    w->menu = nullptr;
    w->sysMenu = nullptr;
}

// The ids are the standard SC_ system commands. The caller takes over the handle; GetSystemMenu
// stores it in the window, and DestroyWindowMenus later destroys it.
HMENU MakeSystemMenu() {
    HMENU m = NewMenu(true);
    AppendMenuA(m, MF_STRING, SC_RESTORE, "&Restore");
    AppendMenuA(m, MF_STRING, SC_MOVE, "&Move");
    AppendMenuA(m, MF_STRING, SC_SIZE, "&Size");
    AppendMenuA(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
    AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
    AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    return m;
}

void DrawMenuBarInto(Window* w, HDC dc, const RECT& bar) {
    // The background is filled before the menu is looked up, so the bar is painted even when the
    // handle no longer names a menu.
    FillRect(dc, &bar, GetSysColorBrush(COLOR_MENU));
    Menu* m = GetMenuObj(w->menu);
    if (!m) return;
    std::vector<RECT> boxes = MenuBarLayout(w->menu, dc, bar);
    // Text is drawn without a background of its own, so the highlight filled behind a hot item
    // shows through.
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    for (size_t i = 0; i < m->items.size() && i < boxes.size(); ++i) {
        const MenuItem& it = m->items[i];
        RECT r = boxes[i];
        if ((it.flags & MF_SEPARATOR) || r.right <= r.left) continue;
        bool hot = (it.flags & MF_HILITE) != 0;
        if (hot) FillRect(dc, &r, GetSysColorBrush(COLOR_HIGHLIGHT));
        // Grey takes precedence over the highlight: a disabled item under the highlight keeps its
        // grey text on the highlighted box.
        int colour = (it.flags & (MF_GRAYED | MF_DISABLED)) ? COLOR_GRAYTEXT : hot ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
        SetTextColor(dc, GetSysColor(colour));
        DrawTextA(dc, it.text.c_str(), static_cast<int>(it.text.size()), &r, DT_SINGLELINE | DT_VCENTER | DT_CENTER);
    }
    // The caller's font goes back into the device context, which outlives this call.
    SelectObject(dc, oldFont);
}

}  // namespace qvwin

// ---------------------------------------------------------------------------
// Menus
// ---------------------------------------------------------------------------
HMENU CreateMenu() { return NewMenu(false); }
HMENU CreatePopupMenu() { return NewMenu(true); }

BOOL DestroyMenu(HMENU menu) {
    if (!GetMenuObj(menu)) return FALSE;
    DestroyMenuTree(menu);
    return TRUE;
}

BOOL IsMenu(HMENU menu) { return GetMenuObj(menu) ? TRUE : FALSE; }

BOOL AppendMenuA(HMENU menu, UINT flags, UINT_PTR idNewItem, LPCSTR newItem) {
    Menu* m = GetMenuObj(menu);
    if (!m) return FALSE;
    // A pop-up item must name a live menu. Checking first means a refused call leaves the menu
    // unchanged.
    if ((flags & MF_POPUP) && !GetMenuObj(reinterpret_cast<HMENU>(idNewItem))) return FALSE;
    m->items.push_back(MakeItem(flags, idNewItem, newItem));
    return TRUE;
}

BOOL InsertMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR newItem) {
    Menu* m = GetMenuObj(menu);
    if (!m) return FALSE;
    if ((flags & MF_POPUP) && !GetMenuObj(reinterpret_cast<HMENU>(idNewItem))) return FALSE;
    MenuItem it = MakeItem(flags, idNewItem, newItem);
    if (flags & MF_BYPOSITION) {
        // A position past the end appends, so 0xFFFFFFFF on a menu of three items inserts at index
        // 3.
        size_t pos = position >= m->items.size() ? m->items.size() : position;
        m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(pos), it);
        return TRUE;
    }
    Menu* owner;
    size_t index;
    if (!FindItem(menu, position, MF_BYCOMMAND, &owner, &index)) return FALSE;
    // By command, the new item goes in front of the one found and into the menu that holds it,
    // which may be a sub-menu of the one passed in.
    owner->items.insert(owner->items.begin() + static_cast<std::ptrdiff_t>(index), it);
    return TRUE;
}

// Replaces the whole item, flags included: a check mark or grey state not given again in flags is
// lost.
BOOL ModifyMenuA(HMENU menu, UINT position, UINT flags, UINT_PTR idNewItem, LPCSTR newItem) {
    Menu* m;
    size_t index;
    if (!FindItem(menu, position, flags, &m, &index)) return FALSE;
    if ((flags & MF_POPUP) && !GetMenuObj(reinterpret_cast<HMENU>(idNewItem))) return FALSE;
    MenuItem replacement = MakeItem(flags, idNewItem, newItem);
    MenuItem& old = m->items[index];
    // The old sub-menu is noted before the item is overwritten. If the replacement names the same
    // one, it is kept, so a pop-up can be renamed without losing its contents.
    HMENU oldSub = (old.flags & MF_POPUP) ? old.sub : nullptr;
    old = replacement;
    // A sub-menu that is no longer reachable from the item is destroyed.
    if (oldSub && oldSub != replacement.sub) DestroyMenuTree(oldSub);
    return TRUE;
}

namespace {
// Shared by DeleteMenu and RemoveMenu, which differ in whether a sub-menu dies with its item.
// After RemoveMenu the sub-menu's handle stays valid and the caller must attach it again or
// destroy it.
BOOL RemoveItem(HMENU menu, UINT position, UINT flags, bool destroy) {
    Menu* m;
    size_t index;
    if (!FindItem(menu, position, flags, &m, &index)) return FALSE;
    // Copied because the erase below ends the life of the original, while its sub-menu handle is
    // still needed.
    MenuItem it = m->items[index];
    m->items.erase(m->items.begin() + static_cast<std::ptrdiff_t>(index));
    if (destroy && (it.flags & MF_POPUP)) DestroyMenuTree(it.sub);
    return TRUE;
}
}  // namespace

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return RemoveItem(menu, position, flags, false); }

// Returns the previous grey and disabled bits, or -1 if the item is not found. MF_ENABLED is 0, so
// passing it clears both bits: a greyed item (1) becomes 0 and the call returns 1.
BOOL EnableMenuItem(HMENU menu, UINT id, UINT enable) {
    Menu* m;
    size_t index;
    if (!FindItem(menu, id, enable & MF_BYPOSITION, &m, &index)) return -1;
    MenuItem& it = m->items[index];
    UINT old = it.flags & (MF_GRAYED | MF_DISABLED);
    it.flags = (it.flags & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
    return static_cast<BOOL>(old);
}

// Returns the earlier check state, with -1 for a missing item so that it can be told from 0,
// unchecked.
DWORD CheckMenuItem(HMENU menu, UINT id, UINT check) {
    Menu* m;
    size_t index;
    if (!FindItem(menu, id, check & MF_BYPOSITION, &m, &index)) return static_cast<DWORD>(-1);
    MenuItem& it = m->items[index];
    DWORD old = it.flags & MF_CHECKED;
    it.flags = (it.flags & ~MF_CHECKED) | (check & MF_CHECKED);
    return old;
}

BOOL HiliteMenuItem(HWND, HMENU menu, UINT id, UINT hilite) {
    Menu* m;
    size_t index;
    if (!FindItem(menu, id, hilite & MF_BYPOSITION, &m, &index)) return FALSE;
    MenuItem& it = m->items[index];
    it.flags = (it.flags & ~MF_HILITE) | (hilite & MF_HILITE);
    return TRUE;
}

int GetMenuItemCount(HMENU menu) {
    Menu* m = GetMenuObj(menu);
    return m ? static_cast<int>(m->items.size()) : -1;
}

// A pop-up item and a bad position both give -1, while a separator gives 0. GetSubMenu tells the
// first two apart.
UINT GetMenuItemID(HMENU menu, int position) {
    Menu* m = GetMenuObj(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
    const MenuItem& it = m->items[static_cast<size_t>(position)];
    if (it.flags & MF_POPUP) return static_cast<UINT>(-1);
    return it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
    Menu* m = GetMenuObj(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
    const MenuItem& it = m->items[static_cast<size_t>(position)];
    return (it.flags & MF_POPUP) ? it.sub : nullptr;
}

// With no buffer, returns the full length; otherwise returns the characters copied, without the
// terminator. "&Restore" has 8 characters, so a buffer of 5 receives "&Res" and the call returns
// 4.
int GetMenuStringA(HMENU menu, UINT id, LPSTR buffer, int bufferMax, UINT flags) {
    Menu* m;
    size_t index;
    // Emptied first, so that the buffer holds a valid string when the item is missing or has no
    // text.
    if (buffer && bufferMax > 0) buffer[0] = 0;
    if (!FindItem(menu, id, flags, &m, &index)) return 0;
    const MenuItem& it = m->items[index];
    if (it.flags & (MF_OWNERDRAW | MF_BITMAP | MF_SEPARATOR)) return 0;
    int len = static_cast<int>(it.text.size());
    if (!buffer || bufferMax <= 0) return len;
    int n = std::min(len, bufferMax - 1);
    std::memcpy(buffer, it.text.data(), static_cast<size_t>(n));
    buffer[n] = 0;
    return n;
}

UINT GetMenuState(HMENU menu, UINT id, UINT flags) {
    Menu* m;
    size_t index;
    if (!FindItem(menu, id, flags, &m, &index)) return static_cast<UINT>(-1);
    const MenuItem& it = m->items[index];
    if (it.flags & MF_POPUP) {
        // For a pop-up the item count goes above the low eight flag bits: a plain pop-up (0x10)
        // with 3 items gives 0x310. A destroyed sub-menu counts as -1, which is raised to 0 so it
        // does not spill over the upper bits.
        int count = GetMenuItemCount(it.sub);
        return (static_cast<UINT>(std::max(count, 0)) << 8) | (it.flags & 0xFF);
    }
    return it.flags;
}

// Gives the stored flags whole, where GetMenuState cuts a pop-up's flags to eight bits and so
// drops MF_OWNERDRAW. Negative positions are refused before the cast to unsigned.
UINT QvMenuItemFlags(HMENU menu, int position) {
    Menu* m;
    size_t index;
    if (position < 0 || !FindItem(menu, static_cast<UINT>(position), MF_BYPOSITION, &m, &index))
        return static_cast<UINT>(-1);
    return m->items[index].flags;
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = Get(hwnd);
    if (!w || (w->style & WS_CHILD)) return FALSE;
    if (menu && !GetMenuObj(menu)) return FALSE;
    // The previous menu is not destroyed and belongs to the caller again. A null menu takes the
    // bar away.
    w->menu = menu;
    // Nothing moves or changes size; SWP_FRAMECHANGED makes the frame be worked out again, since
    // the client area depends on the height of the bar.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    return TRUE;
}

HMENU GetMenu(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w || (w->style & WS_CHILD)) return nullptr;
    return w->menu;
}

BOOL DrawMenuBar(HWND hwnd) {
    Window* w = Get(hwnd);
    if (!w || (w->style & WS_CHILD)) return FALSE;
    // The bar may have gained or lost a line: the frame is recomputed and repainted.
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
    // The window is looked up again because messages sent during SetWindowPos can destroy it.
    if ((w = Get(hwnd))) w->ncPaintNeeded = true;
    return TRUE;
}

// The system menu is made on first request and then kept, so changes made to it last. Reverting
// destroys that copy and returns null; the next plain call builds a fresh one.
HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    Window* w = Get(hwnd);
    if (!w) return nullptr;
    if (revert) {
        if (w->sysMenu) DestroyMenuTree(w->sysMenu);
        w->sysMenu = nullptr;
        return nullptr;
    }
    if (!w->sysMenu) w->sysMenu = MakeSystemMenu();
    return w->sysMenu;
}

LONG GetMenuCheckMarkDimensions() {
    // Width goes in the low word and height in the high word.
    return static_cast<LONG>(MAKELONG(static_cast<WORD>(GetSystemMetrics(SM_CXMENUCHECK)),
                                      static_cast<WORD>(GetSystemMetrics(SM_CYMENUCHECK))));
}

// Runs a pop-up menu to its end. Each message sent can run code that destroys the window or the
// menu, which is why both are tested again and again along the way.
BOOL TrackPopupMenu(HMENU menu, UINT flags, int x, int y, int, HWND hwnd, const RECT*) {
    if (!GetMenuObj(menu) || !IsWindow(hwnd)) return FALSE;
    SendMessageA(hwnd, WM_ENTERMENULOOP, TRUE, 0);
    if (IsWindow(hwnd)) SendMessageA(hwnd, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), 0);
    // Owner-drawn items are measured after WM_INITMENUPOPUP, since the owner may fill in the menu
    // while handling that message.
    if (IsWindow(hwnd)) MeasureOwnerDrawn(menu, hwnd);
    UINT chosen = 0;
    QvModalRun run;
    // The pop-up window is given a pointer to this local, so it has to be gone before the function
    // returns; the DestroyWindow below sees to that.
    run.owner = hwnd;
    HWND popup = GetMenuObj(menu) && IsWindow(hwnd) ? CreatePopupMenuWindow(menu, x, y, hwnd, &run) : nullptr;
    if (popup) {
        // The menu stays up until a command is chosen or it is dismissed; without
        // anybody to work it, it is dismissed at once.
        auto work = QvDisplay().popupMenu;
        // The driver's own pop-up handler is preferred, with the null driver's as the fallback. A
        // code counts only if the handler reports success and the run was really ended; otherwise
        // chosen stays 0, meaning no command.
        if ((work ? work : QvNullDisplayDriver().popupMenu)(run) && run.ended) chosen = static_cast<UINT>(run.code);
        // Capture is released only if the pop-up still holds it, so that a capture taken by
        // another window meanwhile is kept.
        if (GetCapture() == popup) ReleaseCapture();
        if (IsWindow(popup)) DestroyWindow(popup);
    }
    // Only an enabled command of the menu can be chosen.
    if (chosen && (!GetMenuObj(menu) || !CommandEnabled(menu, chosen))) chosen = 0;
    // Flags of 0xFFFF with a null menu are the Win32 sign that the menu has closed.
    if (IsWindow(hwnd)) SendMessageA(hwnd, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
    if (IsWindow(hwnd)) SendMessageA(hwnd, WM_EXITMENULOOP, TRUE, 0);
    // With TPM_RETURNCMD the result is the command id, or 0 for none, and no WM_COMMAND is posted.
    if (flags & TPM_RETURNCMD) return static_cast<BOOL>(chosen);
    // Posted, not sent, so the command is handled after this call has returned to the owner.
    if (chosen && !(flags & TPM_NONOTIFY) && IsWindow(hwnd)) PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(chosen, 0), 0);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Accelerators
// ---------------------------------------------------------------------------
HACCEL CreateAcceleratorTableA(const ACCEL* entries, int count) {
    if (!entries || count <= 0) return nullptr;
    MenuState& s = MS();
    uintptr_t h = s.nextAccel;
    s.nextAccel += 4;
    // The entries are copied, so the caller's array can go away afterwards.
    s.accels[h] = std::vector<ACCEL>(entries, entries + count);
    return reinterpret_cast<HACCEL>(h);
}

BOOL DestroyAcceleratorTable(HACCEL table) {
    return MS().accels.erase(reinterpret_cast<uintptr_t>(table)) ? TRUE : FALSE;
}

int CopyAcceleratorTableA(HACCEL table, ACCEL* entries, int count) {
    auto& a = MS().accels;
    auto it = a.find(reinterpret_cast<uintptr_t>(table));
    if (it == a.end()) return 0;
    int n = static_cast<int>(it->second.size());
    // Without a buffer the call reports the table's size, which lets a caller ask first and
    // allocate after. Otherwise at most count entries are copied.
    if (!entries) return n;
    n = std::min(n, count);
    std::copy(it->second.begin(), it->second.begin() + n, entries);
    return n;
}

// Returns 1 when the message was used up, so that the caller does not dispatch it as well, and 0
// when it should be handled as usual. The first matching entry in table order wins.
int TranslateAcceleratorA(HWND hwnd, HACCEL table, MSG* msg) {
    if (!msg || !IsWindow(hwnd)) return 0;
    auto& a = MS().accels;
    auto found = a.find(reinterpret_cast<uintptr_t>(table));
    if (found == a.end()) return 0;
    bool virtKey = msg->message == WM_KEYDOWN || msg->message == WM_SYSKEYDOWN;
    bool charMsg = msg->message == WM_CHAR || msg->message == WM_SYSCHAR;
    if (!virtKey && !charMsg) return 0;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    // Bit 29 of a keyboard message's lParam says that Alt was down when the key was pressed; the
    // key state is a second source.
    bool alt = (msg->lParam & (1 << 29)) != 0 || GetKeyState(VK_MENU) < 0;
    const ACCEL* hit = nullptr;
    for (const ACCEL& e : found->second) {
        if (virtKey && (e.fVirt & FVIRTKEY)) {
            if (e.key != msg->wParam) continue;
            // Virtual-key entries need an exact match of all three modifiers: an entry for Ctrl+S
            // does not fire on Ctrl+Shift+S.
            if (((e.fVirt & FSHIFT) != 0) != shift || ((e.fVirt & FCONTROL) != 0) != ctrl ||
                ((e.fVirt & FALT) != 0) != alt)
                continue;
            hit = &e;
            break;
        }
        if (charMsg && !(e.fVirt & FVIRTKEY)) {
            if (e.key != msg->wParam) continue;
            // For characters Alt is judged by the message type, as Alt with a key arrives as
            // WM_SYSCHAR. An FALT entry therefore needs that message, and one without FALT needs
            // WM_CHAR.
            if (((e.fVirt & FALT) != 0) != (msg->message == WM_SYSCHAR)) continue;
            // Shift or Ctrl named by the entry must be held. A control character
            // says nothing of Shift (Ctrl+R and Ctrl+Shift+R both make 0x12), so
            // there an entry without Shift wants it let go.
            if ((e.fVirt & FSHIFT) && !shift) continue;
            if ((e.fVirt & FCONTROL) && !ctrl) continue;
            if (e.key < 0x20 && !(e.fVirt & FSHIFT) && shift) continue;
            hit = &e;
            break;
        }
    }
    if (!hit) return 0;
    // Copied out now, because hit points into the table and a handler run by the messages below
    // could destroy it.
    WORD cmd = hit->cmd;
    HMENU menu = GetMenu(hwnd);
    if (menu) {
        // Gives the window the chance to update its grey states before they are tested.
        SendMessageA(hwnd, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
        if (!IsWindow(hwnd)) return 1;
        Menu* m;
        size_t index;
        // Fetched again, as the WM_INITMENU handler may have replaced or removed the menu.
        menu = GetMenu(hwnd);
        // A command greyed in the window's menu is swallowed without a WM_COMMAND.
        if (menu && FindItem(menu, cmd, MF_BYCOMMAND, &m, &index) &&
            (m->items[index].flags & (MF_GRAYED | MF_DISABLED)))
            return 1;
    }
    // A high word of 1 marks the command as coming from an accelerator; TrackPopupMenu posts 0
    // there. Commands that do not appear in the menu are sent too.
    SendMessageA(hwnd, WM_COMMAND, MAKEWPARAM(cmd, 1), 0);
    return 1;
}
