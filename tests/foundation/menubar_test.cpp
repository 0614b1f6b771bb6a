/*
 * Tests CMenuBar by changing a bar through its methods and reading the result back through the
 * Win32 menu calls. The fixture builds the same three menus before each test and keeps their
 * handles, so a test can check both the right item and the right menu. Some tests also replace
 * shared state: the accelerator table, the application resource file, the MDI client window and
 * the registered resource modules. That state has to be put back before the local object or module
 * behind it goes away.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/menubar.h"
#include "foundation/menudesc.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "foundation/tqstrings.h"
#include "platform/eventloop.h"
#include "platform/resources.h"
#include "platform/winuser.h"

// The AddMenu tests register this table as a resource module and load menus 1 and 3 from it.
extern const QvResourceTable kQvTestResources;

namespace {

// A length-prefixed copy of a C string.
struct MenuPStr {
    // The conversion hands out a pointer into this object, so a temporary MenuPStr serves for the
    // call it is passed to and must not be kept.
    Str255 s;
    explicit MenuPStr(const char* text) { CtoPstrcpy(s, text); }
    operator ConstStringPtr() const { return s; }
};

std::string Text(HMENU menu, int pos) {
    char text[256];
    GetMenuStringA(menu, static_cast<UINT>(pos), text, sizeof text, MF_BYPOSITION);
    return text;
}

// For an item that opens a submenu, Win32 puts the item count into the high byte of this value, so
// only the low flags can be tested there.
UINT State(HMENU menu, int pos) { return GetMenuState(menu, static_cast<UINT>(pos), MF_BYPOSITION); }

// A bar of three menus built through the builder:
//   File (412): 2 New, 3 Open, 4 Close
//   Edit (413): 18 Cut, 19 Copy, More (414): 21 Clear, 20 Paste
//   Help (419): 252 Topics
class MenuBarTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Labels show the shortcut of their command, so a leftover accelerator table would change
        // the texts that the tests compare.
        InitAccelTable();
        bar_.BuildBegin(0);
        bar_.BuildBeginSubMenu(MenuPStr("&File"), 412);
        bar_.BuildAppendNewItem(MenuPStr("New"), 0, 0, 0, 2);
        bar_.BuildAppendNewItem(MenuPStr("Open"), 0, 0, 0, 3);
        bar_.BuildAppendNewItem(MenuPStr("Close"), 0, 0, 0, 4);
        bar_.BuildEndSubMenu();
        bar_.BuildBeginSubMenu(MenuPStr("&Edit"), 413);
        bar_.BuildAppendNewItem(MenuPStr("Cut"), 0, 0, 0, 18);
        bar_.BuildAppendNewItem(MenuPStr("Copy"), 0, 0, 0, 19);
        bar_.BuildBeginSubMenu(MenuPStr("More"), 414);
        bar_.BuildAppendNewItem(MenuPStr("Clear"), 0, 0, 0, 21);
        bar_.BuildEndSubMenu();
        // Paste comes after More has been closed, so it lands in Edit again, at position 3 behind
        // the submenu's own entry.
        bar_.BuildAppendNewItem(MenuPStr("Paste"), 0, 0, 0, 20);
        bar_.BuildEndSubMenu();
        bar_.BuildBeginSubMenu(MenuPStr("&Help"), 419);
        bar_.BuildAppendNewItem(MenuPStr("Topics"), 0, 0, 0, 252);
        bar_.BuildEndSubMenu();
        bar_.BuildEnd();
        menu_ = bar_.GetMenuHandle();
        file_ = GetSubMenu(menu_, 0);
        edit_ = GetSubMenu(menu_, 1);
        more_ = GetSubMenu(edit_, 2);
        help_ = GetSubMenu(menu_, 2);
    }
    // Runs even when an ASSERT ends a test early, so accelerators and window pointers do not leak
    // into the next one.
    void TearDown() override {
        InitAccelTable();
        hWndMDIClient = nullptr;
        ghMainWindow = nullptr;
    }

public:
    // Public because LocatesCommandsDepthFirst forms pointers such as &MenuBarTest::file_, which a
    // derived test class may not do for protected members.
    CMenuBar bar_;
    HMENU menu_ = nullptr, file_ = nullptr, edit_ = nullptr, more_ = nullptr, help_ = nullptr;
};

TEST_F(MenuBarTest, StartsWithItsDocumentedFields) {
    CMenuBar fresh;
    EXPECT_EQ(fresh.GetSelectedColour(), kNoSelectedColour);
    EXPECT_EQ(fresh.GetMenuHandle(), nullptr);
    EXPECT_EQ(fresh.GetAttachedWindows(), 0);
    EXPECT_EQ(fresh.GetAddedMenuPosition(), 0);
    // Everything on a bar without a menu is "not found".
    EXPECT_TRUE(fresh.IsEnabled(2));
    EXPECT_FALSE(fresh.EnableCmd(2));
    EXPECT_EQ(fresh.RemoveMenu(), -1);
}

TEST_F(MenuBarTest, LocatesCommandsDepthFirst) {
    // More itself counts as position 2 of Edit, which puts command 20 at 3. The row with 0x10000 |
    // 19 finds command 19, so only the low 16 bits are compared.
    const struct {
        int32_t command;
        int pos;
        HMENU MenuBarTest::*menu;
    } cases[] = {{2, 0, &MenuBarTest::file_},  {4, 2, &MenuBarTest::file_},  {21, 0, &MenuBarTest::more_},
                 {20, 3, &MenuBarTest::edit_}, {252, 0, &MenuBarTest::help_}, {0x10000 | 19, 1, &MenuBarTest::edit_}};
    for (const auto& c : cases) {
        HMENU sub;
        EXPECT_EQ(LocateCommand(menu_, c.command, &sub), c.pos) << c.command;
        EXPECT_EQ(sub, this->*c.menu) << c.command;
    }
    // Starts out non-null to prove that a failed search clears it.
    HMENU sub = menu_;
    EXPECT_EQ(LocateCommand(menu_, 999, &sub), -1);
    EXPECT_EQ(sub, nullptr);
}

TEST_F(MenuBarTest, EnableCheckAndTheirAnswers) {
    // A missing command counts as enabled, whereas the methods that change an item answer false
    // for it.
    EXPECT_TRUE(bar_.IsEnabled(999));  // in no menu
    EXPECT_FALSE(bar_.DisableCmd(999));
    EXPECT_FALSE(bar_.CheckCmd(999));
    EXPECT_FALSE(bar_.UnCheckCmd(999));

    EXPECT_TRUE(bar_.DisableCmd(21));
    EXPECT_FALSE(bar_.IsEnabled(21));
    EXPECT_EQ(State(more_, 0) & (MF_GRAYED | MF_DISABLED), MF_GRAYED | MF_DISABLED);
    EXPECT_TRUE(bar_.EnableCmd(21));
    EXPECT_TRUE(bar_.IsEnabled(21));

    // Greyed alone or disabled alone both count as not enabled.
    EnableMenuItem(file_, 3, MF_BYCOMMAND | MF_GRAYED);
    EXPECT_FALSE(bar_.IsEnabled(3));
    EnableMenuItem(file_, 3, MF_BYCOMMAND | MF_DISABLED);
    EXPECT_FALSE(bar_.IsEnabled(3));

    EXPECT_TRUE(bar_.CheckCmd(19));
    EXPECT_TRUE(State(edit_, 1) & MF_CHECKED);
    EXPECT_TRUE(bar_.UnCheckCmd(19));
    EXPECT_FALSE(State(edit_, 1) & MF_CHECKED);
}

TEST_F(MenuBarTest, EnablePeersByKind) {
    // Seen from Open, kind 0 enables it and the items after it, kind 1 it and those before it, and
    // kind 2 the whole menu. Any other number, here 7, enables nothing.
    const struct {
        int kind;
        std::vector<bool> enabled;  // File: New, Open, Close
    } cases[] = {{0, {false, true, true}}, {1, {true, true, false}}, {2, {true, true, true}}, {7, {false, false, false}}};
    for (const auto& c : cases) {
        // Each row needs all three items disabled first, since EnablePeers does not disable the
        // others.
        for (int cmd : {2, 3, 4}) bar_.DisableCmd(cmd);
        bar_.EnablePeers(3, c.kind);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(bar_.IsEnabled(2 + i), c.enabled[static_cast<size_t>(i)]) << c.kind;
    }
    bar_.EnablePeers(999, 2);  // nothing happens for an unknown command
    // The last row left everything disabled, so an item enabled by mistake would show here.
    EXPECT_FALSE(bar_.IsEnabled(2));
}

TEST_F(MenuBarTest, LabelsKeepStateAndShowTheShortcut) {
    CAccelParser parser;
    parser.ParseEncodedStr("3w084F");  // Ctrl+O (list 999 gives the modifier name)
    CWinResFile module;
    module.IByInstance(QvProgramInstance());
    CResFile* savedApp = gpAppResFile;
    // The modifier name comes from a string list in the resource chain. The pointer refers to a
    // local object and has to be restored before the test ends.
    gpAppResFile = &module;

    // Both states are set before the label changes, because replacing an item's text could easily
    // drop them.
    bar_.DisableCmd(3);
    bar_.CheckCmd(3);
    bar_.SetMenuLabel(3, MenuPStr("&Open..."));
    EXPECT_EQ(Text(file_, 1), "&Open...\tCtrl+O");
    EXPECT_EQ(State(file_, 1) & (MF_GRAYED | MF_DISABLED | MF_CHECKED), MF_GRAYED | MF_DISABLED | MF_CHECKED);
    EXPECT_EQ(GetMenuItemID(file_, 1), 3u);

    Str255 label;
    bar_.GetMenuLabel(3, label, 255);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(label + 1), label[0]), "&Open...\tCtrl+O");
    // The limit counts the characters of the full label, including the ampersand: 4 gives "&Ope".
    bar_.GetMenuLabel(3, label, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(label + 1), label[0]), "&Ope");
    // The false length shows that an unknown command yields an empty label rather than leaving the
    // buffer untouched.
    label[0] = 9;
    bar_.GetMenuLabel(999, label, 255);
    EXPECT_EQ(label[0], 0);
    bar_.SetMenuLabel(999, MenuPStr("nowhere"));  // nothing to change, nothing breaks

    gpAppResFile = savedApp;
}

TEST_F(MenuBarTest, AppendAndInsertItems) {
    bar_.DisableCmd(3);
    // Same command: the text changes in place and its state is cleared.
    bar_.AppendMenuItem(MenuPStr("Open Here"), 3, 3);
    ASSERT_EQ(GetMenuItemCount(file_), 3);
    EXPECT_EQ(Text(file_, 1), "Open Here");
    EXPECT_TRUE(bar_.IsEnabled(3));
    // After and before the reference item, in the reference item's menu.
    bar_.AppendMenuItem(MenuPStr("Paste Special"), 30, 20);
    bar_.InsertMenuItem(MenuPStr("Undo"), 16, 18);
    bar_.AppendMenuItem(MenuPStr("Clear All"), 22, 21);
    ASSERT_EQ(GetMenuItemCount(edit_), 6);
    EXPECT_EQ(GetMenuItemID(edit_, 0), 16u);
    EXPECT_EQ(GetMenuItemID(edit_, 5), 30u);
    EXPECT_EQ(Text(edit_, 5), "Paste Special");
    EXPECT_EQ(GetMenuItemID(more_, 1), 22u);
    // A missing reference adds nothing.
    bar_.AppendMenuItem(MenuPStr("Lost"), 40, 999);
    HMENU where;
    EXPECT_EQ(LocateCommand(menu_, 40, &where), -1);
}

TEST_F(MenuBarTest, AFullColumnStartsANewOne) {
    // A column holds as many items as menu-bar heights fit on the screen.
    int perColumn = MaxItemsPerColumn();
    EXPECT_EQ(perColumn, GetSystemMetrics(SM_CYSCREEN) / GetSystemMetrics(SM_CYMENU));
    // Fill the help menu to exactly one column, then add one more.
    for (int i = GetMenuItemCount(help_); i < perColumn; ++i) bar_.AppendMenuItem(MenuPStr("x"), 1000 + i, 252);
    ASSERT_EQ(GetMenuItemCount(help_), perColumn);
    EXPECT_FALSE(State(help_, perColumn - 1) & MF_MENUBARBREAK);
    bar_.AppendMenuItem(MenuPStr("next column"), 2000, 252);
    HMENU sub;
    // The extra item also lands behind Topics, at position 1, and it is this new item that carries
    // the column break, not the last one in the menu.
    int pos = LocateCommand(menu_, 2000, &sub);
    ASSERT_EQ(pos, 1);
    EXPECT_TRUE(State(help_, pos) & MF_MENUBARBREAK);
}

TEST_F(MenuBarTest, ModifyAndEnumKeepState) {
    bar_.CheckCmd(19);
    bar_.DisableCmd(19);
    // The arguments are the command to find, the command it gets and the label.
    EXPECT_TRUE(bar_.ModifyMenuItem(19, 119, MenuPStr("Copy Link")));
    EXPECT_EQ(GetMenuItemID(edit_, 1), 119u);
    EXPECT_EQ(Text(edit_, 1), "Copy Link");
    EXPECT_EQ(State(edit_, 1) & (MF_GRAYED | MF_CHECKED), MF_GRAYED | MF_CHECKED);
    // A null label keeps the present text.
    EXPECT_TRUE(bar_.ModifyMenuItem(119, 19, nullptr));
    EXPECT_EQ(Text(edit_, 1), "Copy Link");
    EXPECT_EQ(GetMenuItemID(edit_, 1), 19u);
    EXPECT_FALSE(bar_.ModifyMenuItem(999, 5, MenuPStr("x")));

    CWinResFile module;
    module.IByInstance(QvProgramInstance());
    CResFile* savedApp = gpAppResFile;
    gpAppResFile = &module;
    // Takes the label from item 1 of string list 999 and keeps the command, while the
    // ModifyMenuItem form with a list and an index changes the command too.
    bar_.MenuEnum(19, 999, 1);  // "Ctrl+"
    EXPECT_EQ(Text(edit_, 1), "Ctrl+");
    EXPECT_EQ(State(edit_, 1) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_TRUE(bar_.ModifyMenuItem(19, 29, 999, 3));  // "Shift+"
    EXPECT_EQ(Text(edit_, 1), "Shift+");
    gpAppResFile = savedApp;
}

// The slow idle pass sets the same items to the same commands and labels time
// after time: an item that already is what is asked stays as it is, and any
// difference (command, text, an owner-drawn item) is still made.
TEST_F(MenuBarTest, ModifyingAnItemToWhatItIsKeepsItAndEveryDifferenceIsMade) {
    // Each row gives the requested command and label, then the command and text the item must have
    // afterwards. A null label for an unchanged command has to leave "Copy" in place.
    struct Case {
        const char* what;
        int32_t to;
        const char* label;  // null: the present text
        bool ownerDrawn;    // the item is owner-drawn before
        UINT id;
        const char* text;
    } cases[] = {
        {"the same command and text", 19, "Copy", false, 19, "Copy"},
        {"the same command, no label", 19, nullptr, false, 19, "Copy"},
        {"another text", 19, "Copy Link", false, 19, "Copy Link"},
        {"another command", 119, "Copy", false, 119, "Copy"},
        {"an owner-drawn item", 19, "Copy", true, 19, "Copy"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Resets the item before each row, as the row before may have given it command 119, which
        // the calls below would then not find under 19.
        ModifyMenuA(edit_, 1, MF_BYPOSITION | MF_STRING, 19, "Copy");
        // From here the item has no text of its own, so the label must really be set again for
        // "Copy" to appear.
        if (c.ownerDrawn) ModifyMenuA(edit_, 1, MF_BYPOSITION | MF_OWNERDRAW, 19, nullptr);
        bar_.CheckCmd(19);
        bar_.DisableCmd(19);
        EXPECT_TRUE(bar_.ModifyMenuItem(19, c.to, c.label ? static_cast<ConstStringPtr>(MenuPStr(c.label)) : nullptr));
        EXPECT_EQ(GetMenuItemID(edit_, 1), c.id);
        EXPECT_EQ(Text(edit_, 1), c.text);
        // The owner-draw flag must be gone, while gray and check survive.
        EXPECT_EQ(State(edit_, 1) & (MF_GRAYED | MF_CHECKED | MF_OWNERDRAW), static_cast<UINT>(MF_GRAYED | MF_CHECKED));
    }
    // A command the bar does not have: nothing is changed, from a label or a
    // string list alike.
    EXPECT_FALSE(bar_.ModifyMenuItem(999, 5, MenuPStr("x")));
    EXPECT_FALSE(bar_.ModifyMenuItem(999, 5, 999, 3));
    EXPECT_EQ(GetMenuItemID(edit_, 1), 19u);
}

TEST_F(MenuBarTest, DeleteToEnd) {
    // The named item and everything after it are replaced by a single "-" item, so File shrinks
    // from three items to one.
    EXPECT_EQ(bar_.DeleteToEnd(2), 1);
    ASSERT_EQ(GetMenuItemCount(file_), 1);
    EXPECT_EQ(Text(file_, 0), "-");
    EXPECT_EQ(bar_.DeleteToEnd(19), 1);
    ASSERT_EQ(GetMenuItemCount(edit_), 2);
    EXPECT_EQ(Text(edit_, 0), "Cut");
    EXPECT_EQ(Text(edit_, 1), "-");
    EXPECT_FALSE(IsMenu(more_));  // the submenu after the item went with it
    // The answer is 1 even for a command that the bar lacks, so it does not tell whether anything
    // was deleted.
    EXPECT_EQ(bar_.DeleteToEnd(999), 1);
}

TEST_F(MenuBarTest, TurnOffAllSparesTheHelpMenu) {
    // The check mark is set first to show that turning off removes it as well as disabling the
    // item.
    bar_.CheckCmd(2);
    bar_.TurnOffAll();
    // Command 21 is in the list because the pass also goes down into submenus.
    for (int cmd : {2, 3, 4, 18, 19, 20, 21}) EXPECT_FALSE(bar_.IsEnabled(cmd)) << cmd;
    EXPECT_FALSE(State(file_, 0) & MF_CHECKED);
    EXPECT_TRUE(bar_.IsEnabled(252));
    // The submenu's title stays usable.
    EXPECT_FALSE(State(edit_, 2) & (MF_GRAYED | MF_DISABLED));
}

// Plays an MDI client with a maximized child: it sets the flag behind lParam but returns no child
// window. GetFirstAndLastMenu goes by the flag.
LRESULT MaximizedClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_MDIGETACTIVE) {
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = TRUE;
        return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(MenuBarTest, TurnOffAllWithAMaximizedChild) {
    QvResetWindowing();
    WNDCLASSA wc{};
    wc.lpfnWndProc = MaximizedClientProc;
    wc.lpszClassName = "MenuBarTestClient";
    RegisterClassA(&wc);
    hWndMDIClient = CreateWindowExA(0, "MenuBarTestClient", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr,
                                    nullptr, nullptr);
    ASSERT_NE(hWndMDIClient, nullptr);
    // The child's system menu first, its three frame buttons after Help.
    HMENU sys = CreatePopupMenu();
    AppendMenuA(sys, MF_STRING, 9001, "Restore");
    // The order is now system menu 0, File 1, Edit 2, Help 3 and the three buttons at 4 to 6. The
    // menus to turn off are therefore 1 to 2, without Help.
    InsertMenuA(menu_, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(sys), "sys");
    AppendMenuA(menu_, MF_STRING, 9002, "min");
    AppendMenuA(menu_, MF_STRING, 9003, "restore");
    AppendMenuA(menu_, MF_STRING, 9004, "close");
    int first = -1, last = -1;
    bar_.GetFirstAndLastMenu(&first, &last);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(last, 2);

    bar_.TurnOffAll();
    for (int cmd : {2, 3, 4, 18, 19, 20, 21}) EXPECT_FALSE(bar_.IsEnabled(cmd)) << cmd;
    for (int cmd : {252, 9001, 9002, 9003, 9004}) EXPECT_TRUE(bar_.IsEnabled(cmd)) << cmd;
    DestroyWindow(hWndMDIClient);
    hWndMDIClient = nullptr;
    // Without a client window the frame items are no longer recognized: of the 7 entries only the
    // last is spared, which gives 0 to 5.
    bar_.GetFirstAndLastMenu(&first, &last);
    EXPECT_EQ(first, 0);
    EXPECT_EQ(last, GetMenuItemCount(menu_) - 2);
    QvResetWindowing();
}

// Shared with MeasureProc, as a window procedure has no argument for the test's own data. It is
// cleared just before the menu is shown.
std::vector<ULONG_PTR> gMeasured;
LRESULT MeasureProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_MEASUREITEM) gMeasured.push_back(reinterpret_cast<MEASUREITEMSTRUCT*>(lParam)->itemData);
    return DefWindowProcA(hwnd, msg, wParam, lParam);
}

TEST_F(MenuBarTest, ColourItemsAndOwnerDraw) {
    bar_.BuildBegin(1);  // insert mode: the bar is kept
    bar_.BuildBeginSubMenu(MenuPStr("Colour"), 421);
    EXPECT_TRUE(bar_.BuildAppendNewItem(MenuPStr("Green"), 0, 0x006600, 0, 453));
    EXPECT_TRUE(bar_.BuildAppendNewItem(MenuPStr("Red"), 0, 0xCC0000, 0, 459));
    EXPECT_TRUE(bar_.BuildAppendNewItem(MenuPStr("Not a colour"), 0, 0x123456, 0, 460));
    bar_.BuildEndSubMenu();
    bar_.BuildEnd();
    // A colour is stored shifted left by 8 bits, at the command minus 451: 453 gives index 2 and
    // 0x006600 becomes 0x00660000; 459 gives index 8. The colour 0x123456 brings no owner-drawn
    // item, so that entry stays plain text.
    EXPECT_EQ(gRGBColourCmdMap[2], 0x00660000u);
    EXPECT_EQ(gRGBColourCmdMap[8], 0xCC000000u);
    HMENU colours = GetSubMenu(menu_, 2);  // inserted before Help
    ASSERT_NE(colours, nullptr);
    EXPECT_EQ(bar_.GetAddedMenuPosition(), 2);
    EXPECT_TRUE(State(colours, 0) & MF_OWNERDRAW);
    EXPECT_FALSE(State(colours, 2) & MF_OWNERDRAW);
    EXPECT_EQ(Text(colours, 2), "Not a colour");

    // The arguments are colour, command and reference command. Equal commands replace the item;
    // different ones insert before the reference.
    bar_.InsertOwnerDraw(0xABCDEF, 460, 460);  // replaces the item
    bar_.InsertOwnerDraw(0x777777, 461, 460);  // goes before it

    // The item data reach the owner when the menu is measured.
    QvResetWindowing();
    WNDCLASSA wc{};
    wc.lpfnWndProc = MeasureProc;
    wc.lpszClassName = "MenuBarMeasure";
    RegisterClassA(&wc);
    HWND owner = CreateWindowExA(0, "MenuBarMeasure", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                 nullptr);
    gMeasured.clear();
    // Showing the menu makes the system ask the owner for the size of each owner-drawn item, in
    // menu order. This reveals the item data, which the tests read in no other way.
    TrackPopupMenu(colours, TPM_RETURNCMD, 0, 0, 0, owner, nullptr);
    EXPECT_EQ(gMeasured, (std::vector<ULONG_PTR>{0x006600, 0xCC0000, 0x777777, 0xABCDEF}));
    QvResetWindowing();
}

TEST_F(MenuBarTest, BuilderLimits) {
    EXPECT_FALSE(bar_.BuildEndSubMenu());  // no build: level -1
    bar_.BuildBegin(0);
    EXPECT_EQ(GetMenuItemCount(menu_), 0);  // a rebuild empties the bar
    EXPECT_EQ(bar_.GetMenuHandle(), menu_);
    EXPECT_FALSE(bar_.BuildEndSubMenu());  // level 0
    // Nine nested levels are the limit. The refused tenth leaves the level at 9, so the next item
    // goes into the ninth menu and nine closing calls still balance.
    for (int level = 1; level <= 9; ++level)
        EXPECT_TRUE(bar_.BuildBeginSubMenu(MenuPStr("level"), 500 + level)) << level;
    EXPECT_FALSE(bar_.BuildBeginSubMenu(MenuPStr("too deep"), 510));
    EXPECT_TRUE(bar_.BuildAppendNewItem(MenuPStr("deepest"), 0, 0, 0, 600));
    EXPECT_TRUE(bar_.BuildAppendNewItem(MenuPStr("-"), 0, 0, 0, 601));  // a separator
    // A negative command is not stored; the item gets id 0.
    EXPECT_TRUE(bar_.BuildAppendNewItem(MenuPStr("no command"), 0, 0, 0, -3));
    HMENU sub;
    int pos = LocateCommand(menu_, 600, &sub);
    EXPECT_EQ(pos, 0);
    EXPECT_TRUE(State(sub, 1) & MF_SEPARATOR);
    EXPECT_EQ(GetMenuItemID(sub, 2), 0u);
    EXPECT_EQ(Text(sub, 2), "no command");
    for (int level = 9; level >= 1; --level) EXPECT_TRUE(bar_.BuildEndSubMenu());
    EXPECT_FALSE(bar_.BuildEndSubMenu());
    EXPECT_EQ(bar_.BuildEnd(), 1);
    EXPECT_FALSE(bar_.BuildAppendNewItem(MenuPStr("after the build"), 0, 0, 0, 700));
}

TEST_F(MenuBarTest, AddAndRemoveAMenuResource) {
    HINSTANCE module = QvRegisterResourceModule(&kQvTestResources);
    gAppResFile.IByInstance(module);
    // The resource's menu goes in before Help, which moves from position 2 to 3.
    EXPECT_EQ(bar_.AddMenu(1), 0);
    ASSERT_EQ(GetMenuItemCount(menu_), 4);
    EXPECT_EQ(bar_.GetAddedMenuPosition(), 2);
    EXPECT_EQ(Text(menu_, 2), "&File");
    EXPECT_EQ(Text(menu_, 3), "&Help");
    HMENU added = GetSubMenu(menu_, 2);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(GetMenuItemCount(added), 3);
    EXPECT_EQ(GetMenuItemID(added, 0), 100u);
    EXPECT_TRUE(State(added, 1) & MF_SEPARATOR);
    EXPECT_TRUE(State(added, 2) & MF_GRAYED);
    // A second call also answers 0 but adds nothing, so the answer alone does not prove that a
    // menu was added.
    EXPECT_EQ(bar_.AddMenu(1), 0);  // one at a time
    EXPECT_EQ(GetMenuItemCount(menu_), 4);
    EXPECT_EQ(bar_.RemoveMenu(), 0);
    EXPECT_EQ(GetMenuItemCount(menu_), 3);
    // RemoveMenu destroys the popup, so handles to it must not be used afterwards.
    EXPECT_FALSE(IsMenu(added));
    EXPECT_EQ(bar_.RemoveMenu(), -1);
    // The resource file is turned back to the program before the module it was reading from is
    // unregistered.
    gAppResFile.IByInstance(QvProgramInstance());
    QvUnregisterResourceModule(module);
}

// A menu resource's items keep their style: checked, grayed, and the column
// breaks (a new column, one with a bar before it); a new label leaves both
// the state and the breaks as they were.
TEST_F(MenuBarTest, AMenuResourcesItemsKeepTheirCheckGrayAndColumnBreaks) {
    HINSTANCE module = QvRegisterResourceModule(&kQvTestResources);
    gAppResFile.IByInstance(module);
    EXPECT_EQ(bar_.AddMenu(3), 0);
    HMENU added = GetSubMenu(menu_, bar_.GetAddedMenuPosition());
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(GetMenuItemCount(added), 3);
    // Each row lists flags that must be set and flags that must be clear, so a state that slips to
    // a neighbouring item is noticed too.
    struct Case {
        int pos;
        UINT on, off;
    } cases[] = {
        {0, MF_CHECKED, MF_GRAYED | MF_MENUBREAK | MF_MENUBARBREAK},
        {1, MF_MENUBREAK, MF_CHECKED | MF_GRAYED | MF_MENUBARBREAK},
        {2, MF_MENUBARBREAK | MF_GRAYED, MF_CHECKED | MF_MENUBREAK},
    };
    // The first round checks the menu as loaded and relabels it at its end; the second repeats the
    // checks on the new labels.
    for (int relabel = 0; relabel < 2; ++relabel) {
        for (const Case& c : cases) {
            const UINT state = State(added, c.pos);
            EXPECT_EQ(state & c.on, c.on) << c.pos << (relabel ? " relabelled" : "");
            EXPECT_EQ(state & c.off, 0u) << c.pos << (relabel ? " relabelled" : "");
        }
        for (int32_t command : {301, 302, 303}) bar_.SetMenuLabel(command, MenuPStr("Other"));
    }
    EXPECT_EQ(Text(added, 1), "Other");
    EXPECT_EQ(bar_.RemoveMenu(), 0);
    gAppResFile.IByInstance(QvProgramInstance());
    QvUnregisterResourceModule(module);
}

TEST_F(MenuBarTest, ConnectAndDisconnectCountWindows) {
    QvResetWindowing();
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "MenuBarFrame";
    RegisterClassA(&wc);
    HWND a = CreateWindowExA(0, "MenuBarFrame", "a", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr, nullptr,
                             nullptr);
    HWND child = CreateWindowExA(0, "MenuBarFrame", "c", WS_CHILD, 0, 0, 10, 10, a, nullptr, nullptr, nullptr);
    bar_.ConnectToWindow(a);
    bar_.ConnectToWindow(child);  // a child window cannot show a bar
    EXPECT_EQ(bar_.GetAttachedWindows(), 1);
    EXPECT_EQ(GetMenu(a), menu_);
    // Disconnecting a window that never got the bar must not lower the count.
    bar_.DisconnectFromWindow(child);
    EXPECT_EQ(bar_.GetAttachedWindows(), 1);
    // Win32 destroys a menu together with the window that shows it, so the bar has to be taken off
    // first to stay valid after the reset.
    bar_.DisconnectFromWindow(a);
    EXPECT_EQ(bar_.GetAttachedWindows(), 0);
    EXPECT_EQ(GetMenu(a), nullptr);
    QvResetWindowing();
    EXPECT_TRUE(IsMenu(menu_));  // the bar outlives the window it left
}

}  // namespace
