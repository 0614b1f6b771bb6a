// The menu bar of the program's frame windows. Every item is addressed by its
// command number, wherever it sits; the bar is built from the menu description
// strings (foundation/menudesc.h) through the builder protocol BuildBegin,
// BuildBeginSubMenu, BuildAppendNewItem, BuildEndSubMenu, BuildEnd. One extra
// top-level menu can be added before the Help menu and removed again.
#pragma once

#include <cstdint>

#include "foundation/resfile.h"
#include "foundation/tqtypes.h"
#include "platform/winuser.h"

// The colour commands 451-459 and their colours (colour << 8, entry command - 451).
inline constexpr int kFirstColourCmd = 451;
inline constexpr int kLastColourCmd = 459;
extern uint32_t gRGBColourCmdMap[9];

// Levels of the builder: the bar and at most 9 open submenus.
inline constexpr int kMenuStackDepth = 10;

// "No selected colour".
inline constexpr uint32_t kNoSelectedColour = 0x01010100;

class CMenuBar : public CRoot {
public:
    CMenuBar();
    ~CMenuBar() override;

    // Loads the module's menu resource "MenuBar", else builds the bar from the
    // description strings. 0.
    int IMenuBar();

    virtual bool EnableCmd(int32_t command);
    virtual bool DisableCmd(int32_t command);
    // False only for an item that exists and is greyed or disabled.
    virtual bool IsEnabled(int32_t command);
    // Enables items of the command's menu: kind 0 the item and all after it,
    // 1 all up to and including it, 2 every item.
    virtual void EnablePeers(int32_t command, int kind);
    virtual bool CheckCmd(int32_t command);
    virtual bool UnCheckCmd(int32_t command);
    // The label followed by the command's shortcut text; state kept.
    virtual void SetMenuLabel(int32_t command, ConstStringPtr label);
    // The item's text (at most `max` characters); empty when not found.
    virtual void GetMenuLabel(int32_t command, StringPtr label, int16_t max);
    // Greys, disables and unchecks every item of every menu from the first to the
    // last (the Help menu and a maximized child's menus excluded), recursively.
    virtual void TurnOffAll();

    void SetSelectedColour(uint32_t colour) { mSelectedColour = colour; }
    uint32_t GetSelectedColour() const { return mSelectedColour; }

    // A new item after (Append) or before (Insert) the reference command's item;
    // the reference item's text is replaced when the commands are equal.
    void AppendMenuItem(ConstStringPtr label, int32_t newCommand, int32_t refCommand);
    void InsertMenuItem(ConstStringPtr label, int32_t newCommand, int32_t refCommand);
    // The old command's item gets the new command and the label (its present text
    // when null), keeping its state. False when the old command is not found.
    bool ModifyMenuItem(int32_t oldCommand, int32_t newCommand, ConstStringPtr label);
    bool ModifyMenuItem(int32_t oldCommand, int32_t newCommand, int16_t list, int16_t item);
    // The command's item text becomes item `item` of list `list`, state kept.
    void MenuEnum(int32_t command, int16_t list, int16_t item);
    // The item becomes "-" and every item after it in its menu is deleted. 1.
    int DeleteToEnd(int32_t command);
    // An owner-drawn item: replaces the reference item when the commands are
    // equal, else goes before it.
    void InsertOwnerDraw(uintptr_t itemData, int32_t newCommand, int32_t refCommand);

    // Inserts the first submenu of menu resource `menuId` before the Help menu,
    // unless a menu is already added. 0.
    int AddMenu(int16_t menuId);
    // Removes the added menu: 0, or -1 when none was added.
    int RemoveMenu();
    // Adds one top-level menu from description list `list` (the submenu titled
    // with the command's label) before the Help menu, unless one is added. 0.
    int AddMenuByCmd(int32_t command, int32_t insertValue, int16_t list);
    int RemoveMenuByCmd(int32_t command);

    void ConnectToWindow(HWND window);
    void DisconnectFromWindow(HWND window);

    // Builder. Builds do not nest.
    int BuildBegin(int32_t insertValue);
    bool BuildBeginSubMenu(ConstStringPtr label, int32_t command);
    bool BuildAppendNewItem(ConstStringPtr label, int32_t option, uint32_t colour, uint32_t styles, int32_t command);
    bool BuildEndSubMenu();
    int BuildEnd();

    HMENU GetMenuHandle() const { return mMenu; }
    int32_t GetAttachedWindows() const { return mAttachedWindows; }
    int32_t GetAddedMenuPosition() const { return mAddedMenuPos; }

    // The first and last menu position that TurnOffAll works on.
    void GetFirstAndLastMenu(int* first, int* last);

private:
    void AddItem(ConstStringPtr label, int32_t newCommand, int32_t refCommand, int kind);

    uint32_t mSelectedColour;
    int32_t mInsertMode;
    int32_t mReserved;
    HMENU mMenu;
    int32_t mAttachedWindows;
    int32_t mAddedMenuPos;
};

// The application's bar (made by the framework).
extern CMenuBar* gMenuBar;

// Screen height / menu-bar height, computed once.
int MaxItemsPerColumn();

// Finds the command's item below `menu`, depth first: its position, and its
// containing menu in *submenu; -1 and null when it is nowhere.
int LocateCommand(HMENU menu, int32_t command, HMENU* submenu);
