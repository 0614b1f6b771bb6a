/*
 * Builds, shows and runs pop-up menus, and fills and draws the font and colour menus.
 * BuildAndTrackMenu puts a CRightMouseMenuBar in gMenuBar, so that commands a handler enables
 * while answering the build command turn into items of a pop-up; the real bar is back before the
 * menu is shown. The frame window owns a menu on screen, and the choice is taken from its message
 * queue as a WM_COMMAND. A context menu sends that number through DoTheCommand, while CPopupMenu
 * turns it into an item position. The colour functions share gRGBColourCmdMap.
 */
#include "framework/windows/contextmenu.h"

#include <cstring>
#include <new>

#include "foundation/reslookup.h"
#include "foundation/tqstrings.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/drawstate.h"
#include "framework/graphics/fontmapper.h"
#include "framework/windows/app.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/menubarmemory.h"
#include "platform/menuflags.h"
#include "platform/wingdi.h"

namespace {

constexpr int kNoMemory = 6001;
constexpr int16_t kLabelMax = 255;
constexpr int kColourTextIndent = 21;
constexpr int kCheckCellOffset = 14;

// The menu colours of the labels "&Black" .. "Bro&wn", long form 0xRRGGBB00.
constexpr uint32_t kMenuColours[9] = {
    0x00000000u,  // black
    0x80808000u,  // grey
    0x00800000u,  // green
    0xFFFF0000u,  // yellow
    0xFF800000u,  // orange
    0xFF000000u,  // red
    0xFF00FF00u,  // magenta
    0x0000FF00u,  // blue
    0x80400000u,  // brown
};

HWND FrameWindow() {
    return gApp && gApp->GetMainFrame() ? gApp->GetMainFrame()->GetWindHnd() : nullptr;
}

// The command message a menu choice left in the frame window's queue (removed),
// or 0.
long TakeChosenCommand(HWND frame) {
    // TrackPopupMenu is called without TPM_RETURNCMD, so the choice arrives as a posted
    // WM_COMMAND. Taking it out here keeps the frame's window procedure from handling it as well.
    // LOWORD keeps the 16-bit item id.
    MSG m;
    if (frame && PeekMessageA(&m, frame, WM_COMMAND, WM_COMMAND, PM_REMOVE)) return LOWORD(m.wParam);
    return 0;
}

bool IsSeparatorLabel(ConstStringPtr label) { return label[0] == 0 || (label[0] == 1 && label[1] == '-'); }

bool HasSeparator(HMENU menu) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i)
        if (QvMenuItemFlags(menu, i) & MF_SEPARATOR) return true;
    return false;
}

// Looks at the top level only. Submenus are passed over because GetMenuItemID gives -1 for them,
// and separators because their id 0 names no command.
bool HasCommand(HMENU menu, UINT command) {
    int n = GetMenuItemCount(menu);
    for (int i = 0; i < n; ++i)
        if (!GetSubMenu(menu, i) && GetMenuItemID(menu, i) == command &&
            !(QvMenuItemFlags(menu, i) & MF_SEPARATOR))
            return true;
    return false;
}

// Copies an item of `from` (its label, state, command or submenu) to the end of `to`.
void CopyItem(HMENU from, int position, HMENU to) {
    UINT state = QvMenuItemFlags(from, position);
    if (state & MF_SEPARATOR) {
        AppendMenuA(to, MF_SEPARATOR, 0, nullptr);
        return;
    }
    char text[256] = {};
    GetMenuStringA(from, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    // AppendMenuA sets the new item's state from its flags alone, so grey, check and column break
    // are carried over by hand.
    UINT keep = state & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBREAK);
    if (HMENU sub = GetSubMenu(from, position)) {
        // The submenu is rebuilt item by item, not attached, because DestroyMenu also destroys
        // submenus: a shared handle would take the real menu's submenu down with the pop-up.
        HMENU copy = CreatePopupMenu();
        if (!copy) return;
        int n = GetMenuItemCount(sub);
        for (int i = 0; i < n; ++i) CopyItem(sub, i, copy);
        AppendMenuA(to, MF_POPUP | MF_STRING | keep, reinterpret_cast<UINT_PTR>(copy), text);
        return;
    }
    AppendMenuA(to, MF_STRING | keep, GetMenuItemID(from, position), text);
}

// The submenu's title: its label in the menu that holds it.
bool FindParentLabel(HMENU root, HMENU wanted, char* text, int size, int depth = 0) {
    // Searches depth first and compares handles, not labels. When nothing matches, text is left as
    // the caller set it.
    if (!root || depth > 2 * kMenuStackDepth) return false;
    int n = GetMenuItemCount(root);
    for (int i = 0; i < n; ++i) {
        HMENU sub = GetSubMenu(root, i);
        if (!sub) continue;
        if (sub == wanted) {
            GetMenuStringA(root, static_cast<UINT>(i), text, size, MF_BYPOSITION);
            return true;
        }
        if (FindParentLabel(sub, wanted, text, size, depth + 1)) return true;
    }
    return false;
}

}  // namespace

// ---------------------------------------------------------------------------
// The context-menu bar

CRightMouseMenuBar::~CRightMouseMenuBar() {
    if (mPopup) DestroyMenu(mPopup);
    mPopup = nullptr;
}

int CRightMouseMenuBar::IRightMouseMenuBar(CMenuBar* real) {
    mReal = real;
    mSkipping = false;
    mPopup = CreatePopupMenu();
    return mPopup ? 0 : kNoMemory;
}

bool CRightMouseMenuBar::EnableCmd(int32_t command) {
    if (!mPopup) return false;
    // The two bracket commands come before the mSkipping test, or the end mark would be swallowed
    // by the skipping it must stop. mSkipping is a flag, not a counter, so one end mark closes
    // several starts.
    if (command == kCmdSkipStart) {
        mSkipping = true;
        return false;
    }
    if (command == kCmdSkipEnd) {
        mSkipping = false;
        return false;
    }
    if (mSkipping) return false;
    unsigned char label[kLabelMax + 1] = {0};
    // The command's own menu string comes first, the real bar's label second. If both give
    // nothing, the label stays empty and the command is treated as a separator.
    if (command != 0 && !TQGetMenuString(label, kLabelMax, command, 0, 0, 0)) {
        label[0] = 0;
        if (mReal) mReal->GetMenuLabel(command, label, kLabelMax);
    }
    if (command == 0 || IsSeparatorLabel(label)) {
        // A separator has id 0: only the first one is added.
        if (!HasSeparator(mPopup)) AppendMenuA(mPopup, MF_SEPARATOR, 0, nullptr);
        return false;
    }
    if (HasCommand(mPopup, static_cast<UINT>(command))) return false;
    char text[kLabelMax + 1];
    PtoCstrcpy(text, label);
    AppendMenuA(mPopup, MF_STRING, static_cast<UINT_PTR>(command), text);
    return false;
}

// Copies the command's peers, with their current grey and check states, into a submenu titled as
// in the real menus. Nothing is added when the command is not found or sits directly in the root.
void CRightMouseMenuBar::EnablePeers(int32_t command, int kind) {
    if (!mPopup || mSkipping || !mReal) return;
    HMENU root = mReal->GetMenuHandle();
    HMENU sub = nullptr;
    int pos = LocateCommand(root, command, &sub);
    if (pos < 0 || !sub || sub == root) return;
    char title[256] = {};
    FindParentLabel(root, sub, title, sizeof title);
    HMENU copy = CreatePopupMenu();
    if (!copy) return;
    int from, to;
    PeerItemRange(sub, pos, kind, &from, &to);
    for (int i = from; i <= to; ++i) CopyItem(sub, i, copy);
    AppendMenuA(mPopup, MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(copy), title);
}

bool CRightMouseMenuBar::DisableCmd(int32_t command) {
    // EnableMenuItem returns the previous state, or -1 for a command the menu lacks, so the result
    // tells whether the item exists, not whether it changed.
    return mPopup && EnableMenuItem(mPopup, static_cast<UINT>(command), MF_BYCOMMAND | MF_GRAYED) !=
                         static_cast<BOOL>(-1);
}

bool CRightMouseMenuBar::IsEnabled(int32_t command) {
    if (!mPopup) return false;
    UINT s = GetMenuState(mPopup, static_cast<UINT>(command), MF_BYCOMMAND);
    return s != static_cast<UINT>(-1) && !(s & (MF_GRAYED | MF_DISABLED));
}

bool CRightMouseMenuBar::CheckCmd(int32_t command) {
    return mPopup && CheckMenuItem(mPopup, static_cast<UINT>(command), MF_BYCOMMAND | MF_CHECKED) !=
                         static_cast<DWORD>(-1);
}

bool CRightMouseMenuBar::UnCheckCmd(int32_t command) {
    return mPopup && CheckMenuItem(mPopup, static_cast<UINT>(command), MF_BYCOMMAND | MF_UNCHECKED) !=
                         static_cast<DWORD>(-1);
}

void CRightMouseMenuBar::GetMenuLabel(int32_t command, StringPtr label, int16_t max) {
    if (mReal)
        mReal->GetMenuLabel(command, label, max);
    else
        label[0] = 0;
}

void CRightMouseMenuBar::SetMenuLabel(int32_t command, ConstStringPtr label) {
    if (!mPopup || !label || !HasCommand(mPopup, static_cast<UINT>(command))) return;
    char text[kLabelMax + 1];
    PtoCstrcpy(text, label);
    // ModifyMenuA replaces the item's flags, so the grey and check bits are read first and passed
    // back; otherwise a relabelled item would come back enabled and unchecked.
    const UINT state = GetMenuState(mPopup, static_cast<UINT>(command), MF_BYCOMMAND) & (MF_GRAYED | MF_DISABLED | MF_CHECKED);
    ModifyMenuA(mPopup, static_cast<UINT>(command), MF_BYCOMMAND | MF_STRING | state, static_cast<UINT_PTR>(command),
                text);
}

long CRightMouseMenuBar::TrackMenu(int x, int y) {
    HWND frame = FrameWindow();
    if (!mPopup || !frame || GetMenuItemCount(mPopup) <= 0) return 0;
    TrackPopupMenu(mPopup, TPM_RIGHTBUTTON, x, y, 0, frame, nullptr);
    return TakeChosenCommand(frame);
}

// Works in three stages: refresh the real menus with the full chain, collect items from the
// handler alone, then track with bar and boss restored. A null handler shows nothing.
void BuildAndTrackMenu(int x, int y, CCommandHandler* handler, long command) {
    CMenuBar* real = gMenuBar;
    if (!real) return;
    auto* bar = new CRightMouseMenuBar;
    if (!bar) return;
    if (bar->IRightMouseMenuBar(real) != 0) {
        bar->Dispose();
        return;
    }
    long chosen = 0;
    if (handler) {
        CApp::RightMouseMenuDisplayed = 1;
        // The real menus first, so that labels and states are current.
        real->TurnOffAll();
        handler->UpdateMenus();
        // Only this handler answers: its boss is detached for the build.
        CCommandHandler* boss = handler->GetBoss();
        handler->ICommandHandler(nullptr);
        gMenuBar = bar;
        handler->DoCommand(command);
        // UpdateMenus has just set the real bar's states, so they are marked current. The real bar
        // must be back before tracking, because DoTheCommand asks the menu bar whether the chosen
        // command is enabled.
        gMenusUpToDate = 1;
        gMenuBar = real;
        // The chain is whole again before the menu is tracked: commands run
        // while it is up (a posted command run by the frame's timer, such as
        // the quit a stop signal asks for) go through the handler to the
        // application, not to a handler cut off from its boss, where they
        // would be lost.
        handler->ICommandHandler(boss);
        // The menu's window may close while the menu is up (the server, or
        // the user through the keyboard): the handler is watched, and a
        // handler gone meanwhile gets nothing more.
        CHandlerWatch watched(handler);
        chosen = bar->TrackMenu(x, y);
        CApp::RightMouseMenuDisplayed = 0;
        // A dismissed menu runs nothing (command 0 means no choice), nor
        // does the menu of a window that is gone.
        if (chosen && watched.Get()) DoTheCommand(chosen);
    }
    bar->Dispose();
}

void BuildAndTrackRightMouseMenu(int x, int y, CCommandHandler* handler) {
    BuildAndTrackMenu(x, y, handler ? handler : gGrunt, kCmdBuildWindowMenu);
}

void BuildAndTrackAppGlobalMenu(int x, int y) { BuildAndTrackMenu(x, y, gApp, kCmdBuildAppMenu); }

// ---------------------------------------------------------------------------
// Pop-up menus

CPopupMenu::CPopupMenu(int* error) {
    mMenu = CreatePopupMenu();
    if (error) *error = mMenu ? 0 : kNoMemory;
}

CPopupMenu::~CPopupMenu() {
    if (mMenu) DestroyMenu(mMenu);
}

void CPopupMenu::AppendItem(ConstStringPtr label) {
    if (!mMenu || !label) return;
    UINT flags = MF_STRING;
    // Separators count towards the column as well. The 25th item makes the count 25, gets the
    // column break and restarts the count at 1.
    if (++mColumnCount > kItemsPerColumn) {
        flags |= MF_MENUBREAK;
        mColumnCount = 1;
    }
    char text[256];
    PtoCstrcpy(text, label);
    if (IsSeparatorLabel(label) && label[0]) {
        AppendMenuA(mMenu, MF_SEPARATOR | (flags & MF_MENUBREAK), 0, nullptr);
        return;
    }
    // The id is provisional and repeats from column to column (items 1 and 25 both get 10001);
    // TrackPopup renumbers by position before the menu is shown.
    AppendMenuA(mMenu, flags, static_cast<UINT_PTR>(kFirstItemID + mColumnCount), text);
}

void CPopupMenu::InsertItem(ConstStringPtr label, int position) {
    if (!mMenu || !label) return;
    char text[256];
    PtoCstrcpy(text, label);
    ++mColumnCount;
    InsertMenuA(mMenu, static_cast<UINT>(position), MF_BYPOSITION | MF_STRING,
                static_cast<UINT_PTR>(kFirstItemID + mColumnCount), text);
}

void CPopupMenu::GetLabel(int position, StringPtr label) {
    char text[256] = {};
    if (mMenu) GetMenuStringA(mMenu, static_cast<UINT>(position), text, sizeof text, MF_BYPOSITION);
    CtoPstrncpy(label, text, 255);
}

int CPopupMenu::TrackPopup(int x, int y, int marked) {
    if (!mMenu) return -1;
    // Cleared so that a command left from earlier is not read as a choice when the queue holds
    // none and gCmd is consulted below.
    gCmd = 0;
    // Every item's id becomes 10000 + its position; separators and column
    // breaks stay as they are.
    int n = GetMenuItemCount(mMenu);
    for (int i = 0; i < n; ++i) {
        UINT state = QvMenuItemFlags(mMenu, i);
        if (state & MF_SEPARATOR) continue;
        char text[256] = {};
        GetMenuStringA(mMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        // MF_CHECKED is left out so that the check mark of an earlier call goes away; the other
        // flags must be passed again because ModifyMenuA replaces them.
        UINT keep = state & (MF_GRAYED | MF_DISABLED | MF_MENUBREAK);
        if (i == marked) keep |= MF_CHECKED;
        ModifyMenuA(mMenu, static_cast<UINT>(i), MF_BYPOSITION | MF_STRING | keep,
                    static_cast<UINT_PTR>(kFirstItemID + i), text);
    }
    HWND frame = FrameWindow();
    if (!frame) return -1;
    TrackPopupMenu(mMenu, TPM_LEFTBUTTON, x, y, 0, frame, nullptr);
    long chosen = TakeChosenCommand(frame);
    if (chosen)
        gCmd = chosen;
    else
        chosen = gCmd;
    // 10003 gives position 3. With no choice the value is 0, which fails the test and gives -1, as
    // does a command number below 10000.
    return chosen > kFirstItemID - 1 ? static_cast<int>(chosen - kFirstItemID) : -1;
}

// ---------------------------------------------------------------------------
// Font and colour menus

void BuildFontMenu(CMenuBar* bar) {
    if (!bar || !gpSystemFontMap) return;
    int32_t previous = kCmdFirstFont;
    for (int i = 0; i < gpSystemFontMap->Count(); ++i) {
        unsigned char face[256] = {0};
        if (!gpSystemFontMap->GetFontFaceByIndex(i, face, nullptr, nullptr)) continue;
        // The command follows the font's local id, not its index: id 3 gives 4003 wherever the
        // font stands in the table.
        int32_t id = gpSystemFontMap->GetFontIDByIndex(kFontLocalID, i);
        int32_t command = kCmdFirstFont + id;
        // The font at index 0 takes over the item with command 4000; later ones are appended with
        // the command placed before them as reference.
        if (i == 0)
            bar->ModifyMenuItem(kCmdFirstFont, command, face);
        else
            bar->AppendMenuItem(face, command, previous);
        previous = command;
    }
}

long RGBToColourCmd(TQRGBColour colour) {
    uint32_t wanted = TQColourToLong(colour);
    // The first match wins if two entries hold the same colour. With the default colours, yellow
    // is entry 3 and gives 451 + 3 = 454.
    for (int i = 0; i <= kLastColourCmd - kFirstColourCmd; ++i)
        if (gRGBColourCmdMap[i] == wanted) return kFirstColourCmd + i;
    return 0;
}

TQRGBColour CmdToColour(long command) {
    long i = command - kFirstColourCmd;
    // 460 gives index 9, outside 0 to 8, and falls back to entry 0, so the table is not read past
    // the last colour command.
    if (i < 0 || i > kLastColourCmd - kFirstColourCmd) i = 0;
    return LongToTQColour(gRGBColourCmdMap[i]);
}

void FillDefaultColourMap() {
    // One non-zero entry marks the map as set and leaves it untouched. Black is stored as 0, so a
    // map of nothing but black counts as unset.
    for (uint32_t c : gRGBColourCmdMap)
        if (c != 0) return;
    std::memcpy(gRGBColourCmdMap, kMenuColours, sizeof kMenuColours);
}

void DrawColourMenuItem(const DRAWITEMSTRUCT* item) {
    if (!item || !item->hDC) return;
    // gDC points at the item's device context while drawing and is put back at the end, so code
    // that was using it finds its own again.
    HDC saved = gDC;
    gDC = item->hDC;
    HPALETTE oldPalette = ghPalette ? SelectPalette(gDC, ghPalette, FALSE) : nullptr;
    if (ghPalette) RealizePalette(gDC);
    const bool selected = (item->itemState & ODS_SELECTED) != 0;
    const bool disabled = (item->itemState & (ODS_GRAYED | ODS_DISABLED)) != 0;
    TQRGBColour c = CmdToColour(static_cast<long>(item->itemID));
    COLORREF colour = RGB(c.red, c.green, c.blue);
    COLORREF menu = GetSysColor(COLOR_MENU);
    // A selected item swaps its colours: the bar takes the item's colour, the text the menu
    // background. A disabled item has grey text, selected or not.
    COLORREF back, text;
    if (disabled) {
        text = GetSysColor(COLOR_GRAYTEXT);
        back = selected ? GetSysColor(COLOR_HIGHLIGHT) : menu;
    } else if (selected) {
        text = menu;
        back = colour;
    } else {
        text = colour;
        back = menu;
    }
    RECT r = item->rcItem;
    HBRUSH brush = CreateSolidBrush(back);
    FillRect(gDC, &r, brush);
    DeleteObject(brush);
    SetBkColor(gDC, back);
    SetTextColor(gDC, text);
    r.left += kColourTextIndent;
    unsigned char label[kLabelMax + 1] = {0};
    if (TQGetMenuString(label, kLabelMax, static_cast<int32_t>(item->itemID), 0, 0, 0) && label[0]) {
        char s[kLabelMax + 1];
        PtoCstrcpy(s, label);
        SetBkMode(gDC, TRANSPARENT);
        DrawTextA(gDC, s, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    } else {
        HBRUSH swatch = CreateSolidBrush(text);
        FillRect(gDC, &r, swatch);
        DeleteObject(swatch);
    }
    if (item->itemState & ODS_CHECKED) {
        // The check mark in a cell starting 14 pixels left of the text,
        // bottom-aligned.
        int w = GetSystemMetrics(SM_CXMENUCHECK), h = GetSystemMetrics(SM_CYMENUCHECK);
        int x = r.left - kCheckCellOffset, y = item->rcItem.bottom - h;
        HPEN pen = CreatePen(PS_SOLID, 2, text);
        HGDIOBJ old = SelectObject(gDC, pen);
        // For a 15 by 15 check mark the stroke runs from (2, 7) through (6, 12) to (13, 2) within
        // the cell.
        MoveToEx(gDC, x + 2, y + h / 2, nullptr);
        LineTo(gDC, x + w / 2 - 1, y + h - 3);
        LineTo(gDC, x + w - 2, y + 2);
        // The pen must be out of the device context before it can be deleted.
        SelectObject(gDC, old);
        DeleteObject(pen);
    }
    if (oldPalette) SelectPalette(gDC, oldPalette, FALSE);
    gDC = saved;
}
