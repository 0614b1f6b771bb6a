/*
 * Builds the menu bar and changes its items by command number. The command methods ask
 * LocateCommand for the menu and position holding an item, then work by position in that menu. A
 * build runs from BuildBegin through nested BuildBeginSubMenu, BuildAppendNewItem and
 * BuildEndSubMenu calls to BuildEnd. Its state, MenuStack and TopOfStack, lies outside the object,
 * so one build must end before another starts, even on a different bar. One extra menu may stand
 * before the last one; mAddedMenuPos holds its position, or 0 for none.
 */
#include "foundation/menubar.h"

#include <cstring>
#include <string>

#include "foundation/menudesc.h"
#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "platform/eventloop.h"
#include "platform/menuflags.h"
#include "platform/resources.h"

CMenuBar* gMenuBar = nullptr;
// Indexed by command minus kFirstColourCmd. A slot stays 0 until BuildAppendNewItem adds its
// command.
uint32_t gRGBColourCmdMap[9] = {};

namespace {

// The builder's state: entry 0 the bar, entry k the submenu open at level k.
HMENU MenuStack[kMenuStackDepth] = {};
// -1 while no build is running, which makes the submenu and item builders answer false.
int TopOfStack = -1;

constexpr UINT kStateFlags = MF_GRAYED | MF_DISABLED | MF_CHECKED;
// ModifyMenuA replaces an item's flags with the ones it is given. These are therefore read first
// and passed back, or a new label would lose the greying, the check mark and the column break.
constexpr UINT kKeptFlags = kStateFlags | MF_MENUBARBREAK | MF_MENUBREAK;

// A length-prefixed label as a C string (text needs 256 bytes).
void LabelText(ConstStringPtr label, char* text) {
    if (label)
        PtoCstrcpy(text, label);
    else
        text[0] = 0;
}

// Item flags worth keeping when an item is rewritten (never the popup bit: the
// items rewritten here are command items).
UINT KeptState(HMENU menu, int position) {
    UINT state = QvMenuItemFlags(menu, position);
    // All ones means that the flags could not be read. Masking that value would turn on every kept
    // flag at once.
    if (state == static_cast<UINT>(-1)) return 0;
    return state & kKeptFlags;
}

void TurnOffMenu(HMENU menu, int depth) {
    // TurnOffAll passes on whatever GetSubMenu gives, which is null for a bar item without a
    // submenu.
    if (!menu || depth > kMenuStackDepth) return;
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        if (HMENU sub = GetSubMenu(menu, i)) {
            // The submenu's title stays usable so that the menu can still open;
            // its items are turned off.
            TurnOffMenu(sub, depth + 1);
            continue;
        }
        EnableMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_GRAYED | MF_DISABLED);
        CheckMenuItem(menu, static_cast<UINT>(i), MF_BYPOSITION | MF_UNCHECKED);
    }
}

// Reads a compiled menu resource (platform/resources.h layout) into a new menu.
// `at` walks the items of one level; false on malformed data.
bool ReadMenuLevel(const unsigned char* data, uint32_t size, uint32_t* at, HMENU menu, int depth) {
    // Bounds the recursion: data nested too deeply fails like any other malformed data.
    if (depth > kMenuStackDepth) return false;
    for (;;) {
        if (*at + 2 > size) return false;
        // Words are stored low byte first. The bytes 80 00 64 00 4F 4B 00 give the flags 0x0080
        // (MF_END), the id 100 and the label "OK", and end the level.
        UINT flags = data[*at] | (data[*at + 1] << 8);
        *at += 2;
        UINT id = 0;
        // An item that opens a submenu has no id in the data; its label follows the flags
        // directly.
        if (!(flags & MF_POPUP)) {
            if (*at + 2 > size) return false;
            id = data[*at] | (data[*at + 1] << 8);
            *at += 2;
        }
        const unsigned char* text = data + *at;
        size_t n = 0;
        while (*at + n < size && text[n]) ++n;
        // The label must end with a zero inside the data; reaching the end first means that the
        // resource is cut short.
        if (*at + n >= size) return false;
        std::string label(reinterpret_cast<const char*>(text), n);
        *at += static_cast<uint32_t>(n + 1);
        UINT itemFlags = flags & (MF_GRAYED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP);
        if (flags & MF_POPUP) {
            HMENU sub = CreatePopupMenu();
            if (!sub) return false;
            // The submenu's items follow its label, so the nested call moves `at` past them before
            // this level goes on. Until AppendMenuA succeeds no menu owns `sub`, and it must be
            // destroyed here.
            if (!ReadMenuLevel(data, size, at, sub, depth + 1) ||
                !AppendMenuA(menu, itemFlags | MF_POPUP, reinterpret_cast<UINT_PTR>(sub), label.c_str())) {
                DestroyMenu(sub);
                return false;
            }
        } else if (id == 0 && label.empty() && !(flags & ~MF_END)) {
            AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
        } else {
            AppendMenuA(menu, itemFlags | MF_STRING, id, label.c_str());
        }
        // For a submenu these are the flags of its title, read before its items. The nested level
        // has already stopped at an MF_END of its own.
        if (flags & MF_END) return true;
    }
}

// The module menus come from: the open resource file's, else the program's.
HINSTANCE ResFileModule() {
    HINSTANCE instance = gAppResFile.GetInstance();
    return instance ? instance : QvProgramInstance();
}

// Answers a new menu that the caller must destroy, or null when the resource is absent or
// malformed. A partly read menu is destroyed along with the submenus already attached to it.
HMENU LoadMenuResource(int16_t id) {
    HINSTANCE module = ResFileModule();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(static_cast<uint16_t>(id)), RT_MENU);
    if (!found) return nullptr;
    auto* data = static_cast<const unsigned char*>(LockResource(LoadResource(module, found)));
    uint32_t size = SizeofResource(module, found);
    if (!data || size < 4) return nullptr;
    HMENU menu = CreateMenu();
    // The items start after a header of 4 bytes.
    uint32_t at = 4;
    if (!menu || !ReadMenuLevel(data, size, &at, menu, 0)) {
        if (menu) DestroyMenu(menu);
        return nullptr;
    }
    return menu;
}

}  // namespace

int MaxItemsPerColumn() {
    static int perColumn = 0;
    if (perColumn == 0) {
        int bar = GetSystemMetrics(SM_CYMENU);
        int screen = GetSystemMetrics(SM_CYSCREEN);
        // Worked out once and then kept: a screen of 1080 with menu lines of 20 gives 54. The
        // lower limit of 1 matters because AddItem divides by this value.
        perColumn = bar > 0 ? screen / bar : 0;
        if (perColumn < 1) perColumn = 1;
    }
    return perColumn;
}

// Searches depth first and answers the position of the first match inside the menu left in
// `submenu`, or -1 with `submenu` null. Only the low 16 bits are compared, so the command 0x10064
// finds an item with the id 0x0064.
int LocateCommand(HMENU menu, int32_t command, HMENU* submenu) {
    *submenu = nullptr;
    if (!menu) return -1;
    // Recursion is bounded by the nesting the builder allows (and a little more
    // for menus made elsewhere).
    struct Walker {
        static int Find(HMENU m, uint16_t cmd, HMENU* out, int depth) {
            if (depth > 2 * kMenuStackDepth) return -1;
            int count = GetMenuItemCount(m);
            for (int i = 0; i < count; ++i) {
                if (HMENU sub = GetSubMenu(m, i)) {
                    int found = Find(sub, cmd, out, depth + 1);
                    if (found >= 0) return found;
                    // GetMenuItemID gives -1 for an item that opens a submenu. Without this step a
                    // search for 0xFFFF would stop at such an item.
                    continue;
                }
                if (static_cast<uint16_t>(GetMenuItemID(m, i)) == cmd) {
                    *out = m;
                    return i;
                }
            }
            return -1;
        }
    };
    return Walker::Find(menu, static_cast<uint16_t>(command), submenu, 0);
}

CMenuBar::CMenuBar()
    : mSelectedColour(kNoSelectedColour),
      mInsertMode(0),
      mReserved(-1),
      mMenu(nullptr),
      mAttachedWindows(0),
      mAddedMenuPos(0) {
    MaxItemsPerColumn();
}

CMenuBar::~CMenuBar() {
    // DestroyMenu takes the submenus with it.
    if (mMenu) DestroyMenu(mMenu);
    mMenu = nullptr;
}

int CMenuBar::IMenuBar() {
    // The program carries no menu resource named "MenuBar": the bar is always
    // built from the description strings.
    LoadMenuFromRezFile(this);
    return 0;
}

bool CMenuBar::EnableCmd(int32_t command) {
    HMENU sub;
    int pos = LocateCommand(mMenu, command, &sub);
    if (pos < 0) return false;
    EnableMenuItem(sub, static_cast<UINT>(pos), MF_BYPOSITION | MF_ENABLED);
    return true;
}

bool CMenuBar::DisableCmd(int32_t command) {
    HMENU sub;
    int pos = LocateCommand(mMenu, command, &sub);
    if (pos < 0) return false;
    EnableMenuItem(sub, static_cast<UINT>(pos), MF_BYPOSITION | MF_GRAYED | MF_DISABLED);
    return true;
}

bool CMenuBar::IsEnabled(int32_t command) {
    HMENU sub;
    int pos = LocateCommand(mMenu, command, &sub);
    // A command that is not in the bar counts as enabled.
    if (pos < 0) return true;
    UINT state = GetMenuState(sub, static_cast<UINT>(pos), MF_BYPOSITION);
    return !(state & (MF_GRAYED | MF_DISABLED));
}

// Enables neighbours of a command within its own menu. With the command at position 3 of 8 items,
// kind 0 covers positions 3 to 7, kind 1 covers 0 to 3 and kind 2 covers 0 to 7; other kinds
// change nothing.
void CMenuBar::EnablePeers(int32_t command, int kind) {
    HMENU sub;
    int pos = LocateCommand(mMenu, command, &sub);
    if (pos < 0) return;
    int count = GetMenuItemCount(sub);
    int from = 0, to = count - 1;
    if (kind == 0)
        from = pos;
    else if (kind == 1)
        to = pos;
    else if (kind != 2)
        return;
    for (int i = from; i <= to; ++i) EnableMenuItem(sub, static_cast<UINT>(i), MF_BYPOSITION | MF_ENABLED);
}

bool CMenuBar::CheckCmd(int32_t command) {
    HMENU sub;
    int pos = LocateCommand(mMenu, command, &sub);
    if (pos < 0) return false;
    CheckMenuItem(sub, static_cast<UINT>(pos), MF_BYPOSITION | MF_CHECKED);
    return true;
}

bool CMenuBar::UnCheckCmd(int32_t command) {
    HMENU sub;
    int pos = LocateCommand(mMenu, command, &sub);
    if (pos < 0) return false;
    CheckMenuItem(sub, static_cast<UINT>(pos), MF_BYPOSITION | MF_UNCHECKED);
    return true;
}

void CMenuBar::SetMenuLabel(int32_t command, ConstStringPtr label) {
    HMENU sub;
    int pos = LocateCommand(mMenu, command, &sub);
    if (pos < 0) return;
    char text[256];
    LabelText(label, text);
    // The accelerator text is added after the label within the same 256-byte buffer, hence the
    // limit of 255.
    AppendAcceleratorStr(command, text, 255);
    UINT state = KeptState(sub, pos);
    ModifyMenuA(sub, static_cast<UINT>(pos), MF_BYPOSITION | MF_STRING | state,
                GetMenuItemID(sub, pos), text);
}

void CMenuBar::GetMenuLabel(int32_t command, StringPtr label, int16_t max) {
    // Cleared first, so that a missing command gives an empty label.
    label[0] = 0;
    HMENU sub;
    int pos = LocateCommand(mMenu, command, &sub);
    if (pos < 0) return;
    char text[256];
    GetMenuStringA(sub, static_cast<UINT>(pos), text, sizeof text, MF_BYPOSITION);
    CtoPstrncpy(label, text, max);
}

// Gives the range of bar positions that excludes the last menu. A maximized MDI child adds four
// items to the bar, one in front and three behind. With 8 menus the range is 0 to 6; maximized,
// the count is 12 and the range 1 to 7, which are the same seven menus.
void CMenuBar::GetFirstAndLastMenu(int* first, int* last) {
    int count = mMenu ? GetMenuItemCount(mMenu) : 0;
    BOOL maximized = FALSE;
    // Without an MDI client window, `maximized` keeps its FALSE and the plain range is used.
    if (hWndMDIClient) SendMessageA(hWndMDIClient, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized));
    if (maximized) {
        *first = 1;
        *last = count - 5;
    } else {
        *first = 0;
        *last = count - 2;
    }
}

void CMenuBar::TurnOffAll() {
    if (!mMenu) return;
    int first, last;
    GetFirstAndLastMenu(&first, &last);
    // The last menu is outside the range, so its items stay as they are. An empty bar gives a
    // negative last position and the loop does not run.
    for (int i = first; i <= last; ++i) TurnOffMenu(GetSubMenu(mMenu, i), 1);
}

// Places a new item after (kind 0) or before (other kinds) the item of refCommand. When both
// commands are equal, that item is relabelled instead, and as no kept flags are passed it ends up
// enabled and unchecked.
void CMenuBar::AddItem(ConstStringPtr label, int32_t newCommand, int32_t refCommand, int kind) {
    HMENU sub;
    int pos = LocateCommand(mMenu, refCommand, &sub);
    if (pos < 0) return;
    char text[256];
    LabelText(label, text);
    if (newCommand == refCommand) {
        ModifyMenuA(sub, static_cast<UINT>(pos), MF_BYPOSITION | MF_STRING, static_cast<UINT_PTR>(newCommand), text);
        return;
    }
    UINT flags = MF_BYPOSITION | MF_STRING;
    int count = GetMenuItemCount(sub);
    // The count is taken before the insertion: with 54 items to a column, an item added to a menu
    // of 54 starts a new column.
    if (count > 0 && count % MaxItemsPerColumn() == 0) flags |= MF_MENUBARBREAK;
    UINT at = static_cast<UINT>(kind == 0 ? pos + 1 : pos);
    InsertMenuA(sub, at, flags, static_cast<UINT_PTR>(newCommand), text);
}

void CMenuBar::AppendMenuItem(ConstStringPtr label, int32_t newCommand, int32_t refCommand) {
    AddItem(label, newCommand, refCommand, 0);
}

void CMenuBar::InsertMenuItem(ConstStringPtr label, int32_t newCommand, int32_t refCommand) {
    AddItem(label, newCommand, refCommand, 1);
}

bool CMenuBar::ModifyMenuItem(int32_t oldCommand, int32_t newCommand, ConstStringPtr label) {
    HMENU sub;
    int pos = LocateCommand(mMenu, oldCommand, &sub);
    if (pos < 0) return false;
    char text[256];
    // A null label means that the item keeps its present text and only the command changes.
    if (label)
        LabelText(label, text);
    else
        GetMenuStringA(sub, static_cast<UINT>(pos), text, sizeof text, MF_BYPOSITION);
    UINT state = KeptState(sub, pos);
    // An item that already is this command with this text is left as it is:
    // the menus are brought up to date on every slow idle pass.
    if (GetMenuItemID(sub, pos) == static_cast<UINT>(newCommand) && QvMenuItemFlags(sub, pos) == state) {
        char now[256];
        if (GetMenuStringA(sub, static_cast<UINT>(pos), now, sizeof now, MF_BYPOSITION) >= 0 &&
            std::strcmp(now, text) == 0)
            return true;
    }
    ModifyMenuA(sub, static_cast<UINT>(pos), MF_BYPOSITION | MF_STRING | state, static_cast<UINT_PTR>(newCommand),
                text);
    return true;
}

bool CMenuBar::ModifyMenuItem(int32_t oldCommand, int32_t newCommand, int16_t list, int16_t item) {
    // A bar without the command (the toolbars' memory bar, a window's own
    // menus) changes nothing: its label is not loaded.
    HMENU sub;
    if (LocateCommand(mMenu, oldCommand, &sub) < 0) return false;
    Str255 label;
    // When the string cannot be loaded the command still changes, and the null label keeps the old
    // text.
    if (!TQGetIndString(label, list, item)) return ModifyMenuItem(oldCommand, newCommand, nullptr);
    return ModifyMenuItem(oldCommand, newCommand, label);
}

void CMenuBar::MenuEnum(int32_t command, int16_t list, int16_t item) {
    HMENU sub;
    int pos = LocateCommand(mMenu, command, &sub);
    if (pos < 0) return;
    Str255 label;
    // Here a string that cannot be loaded empties the label, whereas ModifyMenuItem would keep the
    // old one.
    if (!TQGetIndString(label, list, item)) label[0] = 0;
    char text[256];
    LabelText(label, text);
    UINT state = KeptState(sub, pos);
    ModifyMenuA(sub, static_cast<UINT>(pos), MF_BYPOSITION | MF_STRING | state, GetMenuItemID(sub, pos), text);
}

// Turns the command's item into "-" and deletes everything below it in the same menu. The item
// keeps its id, so later calls can still find the place by this command. The answer is 1 even when
// the command is not found.
int CMenuBar::DeleteToEnd(int32_t command) {
    HMENU sub;
    int pos = LocateCommand(mMenu, command, &sub);
    if (pos < 0) return 1;
    UINT state = KeptState(sub, pos);
    ModifyMenuA(sub, static_cast<UINT>(pos), MF_BYPOSITION | MF_STRING | state, GetMenuItemID(sub, pos), "-");
    while (GetMenuItemCount(sub) > pos + 1) {
        // A failed deletion leaves the count unchanged, so without this exit the loop would never
        // end.
        if (!DeleteMenu(sub, static_cast<UINT>(pos + 1), MF_BYPOSITION)) break;
    }
    return 1;
}

void CMenuBar::InsertOwnerDraw(uintptr_t itemData, int32_t newCommand, int32_t refCommand) {
    HMENU sub;
    int pos = LocateCommand(mMenu, refCommand, &sub);
    if (pos < 0) return;
    // With MF_OWNERDRAW the text argument is not read as a string: the value is handed on as the
    // item's data.
    auto data = reinterpret_cast<LPCSTR>(itemData);
    if (newCommand == refCommand)
        ModifyMenuA(sub, static_cast<UINT>(pos), MF_BYPOSITION | MF_OWNERDRAW, static_cast<UINT_PTR>(newCommand), data);
    else
        InsertMenuA(sub, static_cast<UINT>(pos), MF_BYPOSITION | MF_OWNERDRAW, static_cast<UINT_PTR>(newCommand), data);
}

int CMenuBar::AddMenu(int16_t menuId) {
    // There is room for one added menu at a time; RemoveMenu must free the place before another
    // can be added.
    if (mAddedMenuPos != 0 || !mMenu) return 0;
    HMENU loaded = LoadMenuResource(menuId);
    if (!loaded) return 0;
    HMENU sub = GetSubMenu(loaded, 0);
    if (sub) {
        char title[80];
        GetMenuStringA(loaded, 0, title, sizeof title, MF_BYPOSITION);
        // Detach the submenu from the loaded menu before that is destroyed.
        ::RemoveMenu(loaded, 0, MF_BYPOSITION);
        int first, last;
        GetFirstAndLastMenu(&first, &last);
        int pos = last + 1;
        // Position 0 would read as "no added menu" in mAddedMenuPos, so the lowest position used
        // is 1.
        if (pos < 1) pos = 1;
        if (InsertMenuA(mMenu, static_cast<UINT>(pos), MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sub),
                        title)) {
            mAddedMenuPos = pos;
            // Win32 does not redraw a bar by itself when its menu changes.
            if (ghMainWindow) DrawMenuBar(ghMainWindow);
        } else {
            // The submenu was detached above and no menu owns it now.
            DestroyMenu(sub);
        }
    }
    DestroyMenu(loaded);
    return 0;
}

int CMenuBar::RemoveMenu() {
    if (mAddedMenuPos == 0) return -1;
    // DeleteMenu also destroys the submenu, so the handle that AddMenu loaded is not valid after
    // this.
    if (mMenu) DeleteMenu(mMenu, static_cast<UINT>(mAddedMenuPos), MF_BYPOSITION);
    mAddedMenuPos = 0;
    if (ghMainWindow) DrawMenuBar(ghMainWindow);
    return 0;
}

void CMenuBar::ConnectToWindow(HWND window) {
    if (mMenu && SetMenu(window, mMenu)) ++mAttachedWindows;
}

// Win32 destroys the menu attached to a window together with the window. A bar that is to outlive
// the window must be detached first.
void CMenuBar::DisconnectFromWindow(HWND window) {
    if (mMenu && GetMenu(window) == mMenu) {
        SetMenu(window, nullptr);
        --mAttachedWindows;
    }
}

// With a positive insertValue the existing bar is kept and new top-level menus go in before its
// last one. Otherwise the bar is emptied but its handle is reused, so windows that show it keep
// the same menu.
int CMenuBar::BuildBegin(int32_t insertValue) {
    TopOfStack = 0;
    if (insertValue > 0) {
        mInsertMode = insertValue;
        if (!mMenu) mMenu = CreateMenu();
    } else {
        mInsertMode = 0;
        if (mMenu) {
            while (GetMenuItemCount(mMenu) > 0)
                if (!DeleteMenu(mMenu, 0, MF_BYPOSITION)) break;
        } else {
            mMenu = CreateMenu();
        }
        // A rebuilt bar holds no added menu.
        mAddedMenuPos = 0;
    }
    for (HMENU& m : MenuStack) m = nullptr;
    MenuStack[0] = mMenu;
    return 1;
}

bool CMenuBar::BuildBeginSubMenu(ConstStringPtr label, int32_t command) {
    // Level 0 is the bar, so at most kMenuStackDepth - 1 submenus can be open inside one another.
    if (TopOfStack < 0 || TopOfStack >= kMenuStackDepth - 1) return false;
    HMENU popup = CreatePopupMenu();
    if (!popup) return false;
    char text[256];
    LabelText(label, text);
    BOOL added;
    // Only top-level menus are inserted before the last one; submenus below them are appended to
    // their parent as usual. On a bar of 8 menus with no maximized child, last is 6 and the new
    // menu takes position 7.
    if (mInsertMode > 0 && TopOfStack == 0) {
        int first, last;
        GetFirstAndLastMenu(&first, &last);
        int pos = last + 1;
        if (pos < 1) pos = 1;
        added = InsertMenuA(MenuStack[0], static_cast<UINT>(pos), MF_BYPOSITION | MF_POPUP,
                            reinterpret_cast<UINT_PTR>(popup), text);
        if (added) mAddedMenuPos = pos;
    } else {
        added = AppendMenuA(MenuStack[TopOfStack], MF_POPUP, reinterpret_cast<UINT_PTR>(popup), text);
    }
    if (!added) {
        DestroyMenu(popup);
        return false;
    }
    // The popup already belongs to its parent before it is filled, so the stack only borrows the
    // handle and a build that stops early loses no menu.
    MenuStack[++TopOfStack] = popup;
    return true;
}

bool CMenuBar::BuildAppendNewItem(ConstStringPtr label, int32_t option, uint32_t colour, uint32_t styles,
                                  int32_t command) {
    if (TopOfStack < 0 || TopOfStack >= kMenuStackDepth) return false;
    HMENU menu = MenuStack[TopOfStack];
    // Only a label that is exactly "-" makes a separator; "-x" becomes an ordinary item.
    if (label && label[0] == 1 && label[1] == '-')
        return AppendMenuA(menu, MF_SEPARATOR, 0, nullptr) != FALSE;
    if (command >= kFirstColourCmd && command <= kLastColourCmd) {
        // The map holds the value moved up by 8 bits, 0x00112233 becoming 0x11223300, while the
        // item's data below gets it unchanged.
        gRGBColourCmdMap[command - kFirstColourCmd] = colour << 8;
        return AppendMenuA(menu, MF_OWNERDRAW, static_cast<UINT_PTR>(command),
                           reinterpret_cast<LPCSTR>(static_cast<uintptr_t>(colour))) != FALSE;
    }
    char text[256];
    LabelText(label, text);
    if (command > 0) AppendAcceleratorStr(command, text, 255);
    // An item without a positive command gets the id 0 and no accelerator text.
    return AppendMenuA(menu, MF_STRING, static_cast<UINT_PTR>(command > 0 ? command : 0), text) != FALSE;
}

bool CMenuBar::BuildEndSubMenu() {
    // The bar itself is never popped; an extra call answers false and changes nothing.
    if (TopOfStack <= 0) return false;
    MenuStack[TopOfStack] = nullptr;
    --TopOfStack;
    return true;
}

int CMenuBar::BuildEnd() {
    // Only forgets the handles: the menus stay alive in the bar, and no further item can be added
    // until the next BuildBegin.
    TopOfStack = -1;
    for (HMENU& m : MenuStack) m = nullptr;
    mInsertMode = 0;
    return 1;
}
