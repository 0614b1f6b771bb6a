// The real program on the X display against the demo world, as a user meets
// its folder windows: a row of the desktop renamed in place by a second, slow
// click on its name; a message deleted from the mailbox leaves the list and
// the summary strip counts one file less at once; the properties of a row
// give the size the list shows for it; and a folder of the mail kinds (the
// user's own "Desktop Folder") counts its rows and shows its comment whole.
// What the windows show is read as a user would read it: the rows' names and
// a page's text through the desktop's clipboard, the strip against its
// reference picture.
#include <gtest/gtest.h>

#include <algorithm>

#include <csignal>
#include <functional>
#include <sstream>
#include <string>
#include <utility>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/demo_desktop.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/endtoend/window_picture.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// The first row of a folder window's list, below its column titles, and the
// distance from one row to the next.
constexpr int kFirstRowY = 21;
constexpr int kRowStep = 13;

// The desktop's rows by name: Announcements, Desktop Folder, Gateway Mail,
// Help Desk, Lobby Chat, Mail Archive, Mailbox, ...
constexpr int kDesktopFolderRow = 1;
constexpr int kGatewayMailRow = 2;
constexpr int kMailboxRow = 6;

// What the desktop's clipboard holds once it holds what `wanted` accepts
// (within 10 s; what it holds then otherwise).
std::string Clipboard(const std::function<bool(const std::string&)>& wanted) {
    std::string text;
    WaitUntil(
        [&] {
            text = qvtest::CommandOutput("timeout 5 xclip -selection clipboard -o 2>/dev/null");
            return wanted(text);
        },
        10000);
    return text;
}

// The name of the first row of the folder window `w` (its subject for a
// message): the row selected and copied.
std::string FirstRowName(const Geometry& w) {
    const Geometry area = FolderViewArea(w);
    Xdo("mousemove " + Pt(area.x + 150, area.y + kFirstRowY) + " click 1");
    SettleUnderPointer();
    Xdo("key ctrl+c");
    std::string last;
    return Clipboard([&](const std::string& now) {
        const bool same = !now.empty() && now == last;
        last = now;
        if (!same) Pause(200);
        return same;
    });
}

// Opens row `row` of the window `w` (a double click on it) and gives the
// window titled `title` that comes, settled; empty when none came.
std::string OpenRow(const Geometry& w, int row, const std::string& title) {
    const Geometry area = FolderViewArea(w);
    Xdo("mousemove " + Pt(area.x + 60, area.y + kFirstRowY + row * kRowStep) + " click --repeat 2 --delay 80 1");
    const std::string window = FindWindow(title);
    if (!window.empty()) Settle(window);
    return window;
}

// The lower part of the summary strip of a folder window (18 pixels), just
// above its bars (`bars` pixels high), with the strip's texts and icons: the
// rows above it, whose dates follow today's, are left out.
Geometry StripOf(const Geometry& w, int bars) {
    Geometry g = w;
    g.y = w.y + w.h - bars - 15;
    g.h = 15;
    return g;
}

// The bars of a folder window without a toolbar: the frame and the status bar.
constexpr int kBarsWithoutToolbar = 2 + kFolderStatusBarHeight;

// How many pixels of the strip of the window `w` (above its `bars`) differ from the reference
// picture (-1 when no picture could be made), the picture kept at `shot`.
long StripAgainstReference(const Geometry& w, int bars, const std::string& shot, const std::string& reference) {
    const Geometry s = StripOf(w, bars);
    const std::string screen = shot + ".screen.png";
    if (std::system(("import -window root '" + screen + "'").c_str()) != 0) return -1;
    const std::string crop = "convert '" + screen + "' -crop " + std::to_string(s.w) + "x" + std::to_string(s.h) + "+" +
                             std::to_string(s.x) + "+" + std::to_string(s.y) + " +repage '" + shot + "'";
    if (std::system(crop.c_str()) != 0) return -1;
    return DifferingFromReference(shot, reference);
}

TEST(DisplayDemoFolderRows, RenameDeleteAndPropertiesShowTheirOutcomeAtOnce) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "xclip", "import", "convert", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    DemoDesktop demo;
    ASSERT_EQ(demo.Start(), "");
    WorldPeer& peer = demo.peer;
    const Geometry d = GeometryOf(demo.desktop);
    const Geometry desk = FolderViewArea(d);
    const std::string dir = demo.home.Path();

    // Renaming in place: a click on a row's name, a second one once the
    // double-click time has passed, and after the same wait its name is
    // edited. Return keeps the new name, which the row then shows.
    const int nameY = desk.y + kFirstRowY + kGatewayMailRow * kRowStep;
    Xdo("mousemove " + Pt(desk.x + 60, nameY) + " click 1");
    Pause(1200);
    Xdo("click 1");
    Pause(1500);
    Xdo("type --delay 60 'Internet Mail'");
    Xdo("key Return");
    ASSERT_TRUE(peer.WaitFor("rename obj=50 row=")) << peer.Text();
    // The row stays the selected one: copied, it gives its new name.
    Settle(demo.desktop);
    Xdo("key ctrl+c");
    EXPECT_EQ(Clipboard([](const std::string& t) { return t == "Internet Mail"; }), "Internet Mail");

    // The user's own folder, a folder of the mail kinds: its strip counts its
    // 8 rows and nothing hidden, and its comment, "A folder of your own",
    // stands whole at its right end.
    const std::string own = OpenRow(d, kDesktopFolderRow, "Desktop Folder");
    ASSERT_FALSE(own.empty()) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("\"Desktop Folder\" opened with 8 row(s)")) << peer.Text();
    WaitSettled(own, 250, 3000);
    const Geometry o = GeometryOf(own);
    const long strip = StripAgainstReference(o, kBarsWithoutToolbar, dir + "/own_strip.png", "demo_own_folder_strip.png");
    EXPECT_GE(strip, 0);
    EXPECT_LE(strip, 40) << "see " << dir << "/own_strip.png";

    // The mailbox: 200 rows. The first (the newest, "Printer on floor 3 199",
    // listed as 164K) is deleted: Delete, and Return, which presses the
    // question's default button, its first: Delete.
    const std::string mailbox = OpenRow(d, kMailboxRow, "Mailbox");
    ASSERT_FALSE(mailbox.empty()) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("\"Mailbox\" opened with 200 row(s)")) << peer.Text();
    const Geometry m = GeometryOf(mailbox);
    const Geometry rows = FolderViewArea(m);
    EXPECT_EQ(FirstRowName(m), "Printer on floor 3 199");
    Xdo("key Delete");
    const std::string question = FindWindow("Delete Selected");
    ASSERT_FALSE(question.empty()) << peer.Text();
    Settle(question);
    Xdo("key Return");
    ASSERT_TRUE(peer.WaitFor("row-delete obj=")) << peer.Text();
    // The row is gone from the list at once, and the strip says so: 199
    // files and the one deleted.
    Settle(mailbox);
    EXPECT_EQ(FirstRowName(m), "Server upgrade 198");
    // Three rows selected (Shift+Down twice) and copied: the clipboard holds
    // all three names, a line each.
    Xdo("key shift+Down shift+Down ctrl+c");
    std::string three = Clipboard([](const std::string& t) { return t.find("Weekly report 196") != std::string::npos; });
    three.erase(std::remove(three.begin(), three.end(), '\r'), three.end());
    EXPECT_EQ(three, "Server upgrade 198\nRelease plan 197\nWeekly report 196");
    Xdo("mousemove " + Pt(rows.x + 150, rows.y + kFirstRowY) + " click 1");
    SettleUnderPointer();
    WaitSettled(mailbox, 250, 3000);
    const long counted = StripAgainstReference(m, kFolderBarsHeight, dir + "/mailbox_strip.png", "demo_mailbox_deleted_strip.png");
    EXPECT_GE(counted, 0);
    EXPECT_LE(counted, 40) << "see " << dir << "/mailbox_strip.png";

    // The properties of the row now first ("Server upgrade 198", listed as
    // 127K, selected) give the size the list gives.
    Xdo("mousemove " + Pt(ToolbarButtonMiddleX(m, 6, 1), FolderToolbarMiddleY(m)) + " click 1");
    const std::string page = FindWindow("Properties of Server upgrade 198");
    ASSERT_FALSE(page.empty()) << peer.Text();
    Settle(page);
    const Geometry p = GeometryOf(page);
    Xdo("mousemove " + Pt(p.x + p.w / 2, p.y + p.h / 2) + " click 1");
    SettleUnderPointer();
    Xdo("key ctrl+a ctrl+c");
    const std::string text = Clipboard([](const std::string& t) { return t.find("Name: ") != std::string::npos; });
    EXPECT_NE(text.find("Name: Server upgrade 198\n"), std::string::npos) << text;
    EXPECT_NE(text.find("\nSize: 127K"), std::string::npos) << text;

    // Window > List Connections... (Ctrl+Shift+L): every column's title whole,
    // the state as its icon.
    Xdo("key ctrl+shift+l");
    const std::string connections = FindWindow("Connections List");
    ASSERT_FALSE(connections.empty());
    WaitSettled(connections, 250, 3000);
    const Geometry c = GeometryOf(connections);
    const std::string whole = dir + "/connections.screen.png";
    ASSERT_EQ(std::system(("import -window root '" + whole + "'").c_str()), 0);
    const std::string titles = dir + "/connection_titles.png";
    ASSERT_EQ(std::system(("convert '" + whole + "' -crop " + std::to_string(c.w - 8) + "x14+" + std::to_string(c.x + 4) +
                           "+" + std::to_string(c.y + 40) + " +repage '" + titles + "'")
                              .c_str()),
              0);
    const long off = DifferingFromReference(titles, "demo_connection_titles.png");
    EXPECT_GE(off, 0);
    EXPECT_LE(off, 30) << "see " << titles;
    // The connection's row: connected (the network picture), the site and
    // the user (not the times, which move on).
    const std::string row = dir + "/connection_row.png";
    ASSERT_EQ(std::system(("convert '" + whole + "' -crop 170x20+" + std::to_string(c.x + 4) + "+" +
                           std::to_string(c.y + 50) + " +repage '" + row + "'")
                              .c_str()),
              0);
    const long rowOff = DifferingFromReference(row, "demo_connection_row.png");
    EXPECT_GE(rowOff, 0);
    EXPECT_LE(rowOff, 30) << "see " << row;

    EXPECT_EQ(demo.StopClient(), "");
    EXPECT_EQ(peer.Stop(), 0);
}

// The newest pop-up menu on the screen (a window of its own), or empty.
std::string PopUpMenu() {
    std::string last;
    std::istringstream list(qvtest::CommandOutput("xdotool search --onlyvisible --name '^Pop-up menu$' 2>/dev/null"));
    for (std::string w; std::getline(list, w);)
        if (!w.empty()) last = w;
    return last;
}

// The title row of a folder window's list.
constexpr int kTitlesY = 7;

// A right click on a row of the mailbox brings the rows' pop-up menu, built
// for a pop-up menu: the commands on the selected rows, and none of the menu
// bar's creation, view and next-item commands. A right click on the column
// titles brings the columns' menu instead: every column the mailbox can
// show, the shown ones checked; choosing one adds it to the list.
TEST(DisplayDemoFolderRows, TheRowsAndTheColumnTitlesHaveTheirOwnPopUpMenus) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    DemoDesktop demo;
    ASSERT_EQ(demo.Start(), "");
    WorldPeer& peer = demo.peer;
    const std::string dir = demo.home.Path();
    const std::string mailbox = OpenRow(GeometryOf(demo.desktop), kMailboxRow, "Mailbox");
    ASSERT_FALSE(mailbox.empty()) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("\"Mailbox\" opened with 200 row(s)")) << peer.Text();
    const Geometry m = GeometryOf(mailbox);
    const Geometry rows = FolderViewArea(m);

    Xdo("mousemove " + Pt(rows.x + 150, rows.y + kFirstRowY + kRowStep) + " click 3");
    ASSERT_TRUE(WaitMenus(1)) << "no menu came";
    std::string menu = PopUpMenu();
    ASSERT_FALSE(menu.empty());
    Settle(menu);
    const long rowMenu = DifferingPixels(menu, dir + "/row_menu.png", "demo_mailbox_row_menu.png");
    EXPECT_GE(rowMenu, 0);
    EXPECT_LE(rowMenu, 30) << "see " << dir << "/row_menu.png";
    Xdo("key Escape");
    EXPECT_TRUE(WaitUntil([] { return PopUpMenu().empty(); }, 5000));
    Settle(mailbox);

    Xdo("mousemove " + Pt(rows.x + 250, rows.y + kTitlesY) + " click 3");
    ASSERT_TRUE(WaitMenus(1)) << "no menu came";
    menu = PopUpMenu();
    ASSERT_FALSE(menu.empty());
    Settle(menu);
    const long columnMenu = DifferingPixels(menu, dir + "/column_menu.png", "demo_mailbox_column_menu.png");
    EXPECT_GE(columnMenu, 0);
    EXPECT_LE(columnMenu, 30) << "see " << dir << "/column_menu.png";
    // Its first item, "Kind", not shown yet: the list gains a column so
    // titled at its right end.
    Xdo("key Down Return");
    EXPECT_TRUE(WaitUntil([] { return PopUpMenu().empty(); }, 5000));
    WaitSettled(mailbox, 250, 3000);
    const std::string screen = dir + "/titles.screen.png";
    ASSERT_EQ(std::system(("import -window root '" + screen + "'").c_str()), 0);
    const std::string titles = dir + "/titles.png";
    ASSERT_EQ(std::system(("convert '" + screen + "' -crop " + std::to_string(rows.w) + "x13+" +
                           std::to_string(rows.x) + "+" + std::to_string(rows.y + kTitlesY - 6) + " +repage '" +
                           titles + "'")
                              .c_str()),
              0);
    const long shown = DifferingFromReference(titles, "demo_mailbox_titles_with_kind.png");
    EXPECT_GE(shown, 0);
    EXPECT_LE(shown, 30) << "see " << titles;

    // Small icons and icons show the rows in the order the list shows them
    // (the newest first), on a grid whose titles never meet and whose
    // unread flags stand clear of the titles.
    const std::pair<int, const char*> modes[] = {{10, "demo_mailbox_small_icons.png"}, {11, "demo_mailbox_icons.png"}};
    for (const auto& [button, reference] : modes) {
        Xdo("mousemove " + Pt(ToolbarButtonMiddleX(m, button, 2), FolderToolbarMiddleY(m)) + " click 1");
        Pause(kNothingMoreMs);
        WaitSettled(mailbox, 250, 3000);
        const std::string whole = dir + "/icons.screen.png";
        ASSERT_EQ(std::system(("import -window root '" + whole + "'").c_str()), 0);
        const std::string icons = dir + "/" + reference;
        ASSERT_EQ(std::system(("convert '" + whole + "' -crop " + std::to_string(rows.w - 20) + "x" +
                               std::to_string(rows.h - 20) + "+" + std::to_string(rows.x) + "+" +
                               std::to_string(rows.y) + " +repage '" + icons + "'")
                                  .c_str()),
                  0);
        const long off = DifferingFromReference(icons, reference);
        EXPECT_GE(off, 0);
        EXPECT_LE(off, 60) << "see " << icons;
    }

    EXPECT_EQ(demo.StopClient(), "");
    EXPECT_EQ(peer.Stop(), 0);
}

// A desktop whose stored layout gives its date column less room than its
// title needs: the column opens wide enough for "Last Modified" whole, beside
// the sort mark of the rows sorted on it.
TEST(DisplayDemoFolderRows, AColumnNarrowerThanItsTitleOpensWideEnoughForIt) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start("server version=5910\n"
                      "user name=demo password=Secret\n"
                      "row type=2 name=Projects\n"
                      "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,2:40,7:120\n");
    ASSERT_TRUE(why.empty()) << why;
    const Geometry& d = shown.geometry;
    const Geometry rows = FolderViewArea(d);
    const std::string dir = shown.home.Path();
    const std::string whole = dir + "/desktop.screen.png";
    ASSERT_EQ(std::system(("import -window root '" + whole + "'").c_str()), 0);
    const std::string titles = dir + "/desktop_titles.png";
    ASSERT_EQ(std::system(("convert '" + whole + "' -crop " + std::to_string(rows.w - 20) + "x13+" +
                           std::to_string(rows.x) + "+" + std::to_string(rows.y + kTitlesY - 6) + " +repage '" +
                           titles + "'")
                              .c_str()),
              0);
    const long off = DifferingFromReference(titles, "narrow_column_titles.png");
    EXPECT_GE(off, 0);
    EXPECT_LE(off, 30) << "see " << titles;
    EXPECT_EQ(shown.Stop(), "");
}

}  // namespace
