// Context menus, simple pop-up menus, and the font and colour menus.
//
// A context menu is built by letting one command handler answer a "build the
// menu" command (268 for a window, 267 for the application) while gMenuBar is a
// CRightMouseMenuBar: every command the handler enables becomes an item, with
// its label from the command's menu string or the real menu bar. The chosen
// command then runs through the command chain.
#pragma once

#include <cstdint>

#include "foundation/menubar.h"
#include "framework/windows/fwtypes.h"

class CCommandHandler;

// Commands that bracket a stretch of commands left out of a context menu.
enum : long {
    kCmdSkipStart = 260,
    kCmdSkipEnd = 261,
};

class CRightMouseMenuBar : public CMenuBar {
public:
    CRightMouseMenuBar() = default;
    ~CRightMouseMenuBar() override;

    // 0, or 6001 when the pop-up menu cannot be made.
    int IRightMouseMenuBar(CMenuBar* real);
    // Adds the command as an item (see the file comment); always false.
    bool EnableCmd(int32_t command) override;
    // Adds the submenu of the real menus that holds the command.
    void EnablePeers(int32_t command, int kind) override;
    bool DisableCmd(int32_t command) override;
    bool IsEnabled(int32_t command) override;
    bool CheckCmd(int32_t command) override;
    bool UnCheckCmd(int32_t command) override;
    void GetMenuLabel(int32_t command, StringPtr label, int16_t max) override;
    // Relabels the command's item of the pop-up menu (a command whose label
    // has variants names the one that applies); a command the menu lacks
    // becomes an item with that label.
    void SetMenuLabel(int32_t command, ConstStringPtr label) override;
    void TurnOffAll() override {}
    // Shows the menu at a screen point owned by the frame window: the chosen
    // command, or 0.
    long TrackMenu(int x, int y);

    HMENU GetPopup() const { return mPopup; }

private:
    CMenuBar* mReal = nullptr;
    HMENU mPopup = nullptr;
    bool mSkipping = false;
};

// Builds the context menu of a handler with the build command and runs the
// chosen command.
void BuildAndTrackMenu(int x, int y, CCommandHandler* handler, long command);
// The focused handler's (or the given one's) context menu, command 268.
void BuildAndTrackRightMouseMenu(int x, int y, CCommandHandler* handler);
// The application's context menu, command 267.
void BuildAndTrackAppGlobalMenu(int x, int y);

// A pop-up menu of text items chosen by position.
class CPopupMenu : public CRoot {
public:
    static constexpr int kItemsPerColumn = 24;
    static constexpr long kFirstItemID = 10000;

    // *error: 0, or 6001 when the menu cannot be made.
    explicit CPopupMenu(int* error);
    ~CPopupMenu() override;

    // A length-prefixed label; "-" gives a separator. After 24 items in a column
    // the next one starts a new column.
    void AppendItem(ConstStringPtr label);
    void InsertItem(ConstStringPtr label, int position);
    void GetLabel(int position, StringPtr label);
    // The position of the chosen item, or -1; the item at `marked` shows a check.
    int TrackPopup(int x, int y, int marked);

    HMENU GetMenu() const { return mMenu; }

private:
    HMENU mMenu = nullptr;
    int mColumnCount = 0;
};

// Fills the font menu from the system font table (commands 4000 + local id).
void BuildFontMenu(CMenuBar* bar);
// The colour command (451-459) of a colour of the menu, or 0.
long RGBToColourCmd(TQRGBColour colour);
// The colour of a colour command; entry 0 for numbers outside 451-459.
TQRGBColour CmdToColour(long command);
// Draws one owner-drawn colour menu item.
void DrawColourMenuItem(const DRAWITEMSTRUCT* item);
// Gives the colour map the nine colours of the menu labels (black, grey, green,
// yellow, orange, red, magenta, blue, brown) when no menu description set it.
void FillDefaultColourMap();
