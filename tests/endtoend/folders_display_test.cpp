// The real program on the X display, logged in to the peer's world: the
// desktop opens in the folder window with its stored layout, double-clicking
// a conference opens it (request 7 {desktop, row}) in a second folder window,
// sorting by a column, the icon mode and a split change the window, and
// moving and closing it sends the 16-byte window information, which the peer
// records byte for byte. A URL row opens through the URL item's own open.
// The view properties dialog, from the rows' pop-up menu: "Default" then
// Cancel changes nothing; "Default" then OK forgets the stored layout on the
// server and shows the schema's columns. The desktop window, its summary
// strip counting files and folders, and a folder's strip counting the rows
// that never came, against reference pictures; a row renamed in place sends
// its new name. Reply with Quote in a message's pop-up menu opens the reply
// the server makes with the quoted author line and text in its body.
#include <gtest/gtest.h>

#include <poll.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kFoldersDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=Announcements\n"
    "row type=24 name=Mailbox\n"
    "row type=2 name=Projects\n"
    "row type=17 name=\"Web Site\" status=0x200\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Announcements rows=300 flags=0x40 rect=60,120,420,700 sortword=0x0300\n"
    "url name=\"Web Site\" address=http://quenvar.example/\n";


// One conference on the desktop.
const char kOneRowWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=Announcements\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180\n";

// Selects the desktop's first row and chooses File > Add to Bookmarks, the
// File menu's item above Exit, reached by Up from the menu's top.
void AddFirstRowToBookmarks(const Geometry& d) {
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click 1");
    Pause(500);
    Xdo("mousemove " + Pt(d.x + 21, d.y + 32) + " click 1");
    Pause(500);
    Xdo("key Up Up Return");
}

// A picture of the window's area, as a hash of its pixels.
std::string FoldersShot(const Geometry& g, const std::string& path) {
    if (std::system(("import -window root '" + path + "'").c_str()) != 0) return "";
    return qvtest::CommandOutput("convert '" + path + "' -crop " + std::to_string(g.w) + "x" + std::to_string(g.h) +
                                 "+" + std::to_string(g.x) + "+" + std::to_string(g.y) + " +repage -format %# info:");
}

// A picture of the window's area once the screen has settled: two pictures in
// a row agree and `wanted` holds for them (within 15 s; the last picture
// otherwise). A loaded machine may take a while to show a change.
std::string SettledShot(const Geometry& g, const std::string& path,
                        const std::function<bool(const std::string&)>& wanted = nullptr) {
    std::string last, now;
    WaitUntil(
        [&] {
            now = FoldersShot(g, path);
            const bool settled = !now.empty() && now == last && (!wanted || wanted(now));
            last = now;
            if (!settled) Pause(200);
            return settled;
        },
        15000);
    return now;
}

// Where the rows' pane is empty, and the view properties dialog's buttons,
// from the window's corner.
constexpr int kRowsTop = 40;
constexpr int kBelowRowsY = 350;
constexpr int kButtonsY = 180;
constexpr int kOKLeft = 10, kCancelLeft = 94, kDefaultLeft = 262;

std::vector<uint8_t> Bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(DisplayFolders, TheDesktopOpensAConferenceThatSortsSplitsAndSavesItsWindow) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kFoldersDisplayWorld, {}, 4);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    ClientHome& home = shown.home;
    Client& client = *shown.client;
    const Geometry d = shown.geometry;
    ASSERT_GT(d.w, 100);
    // The rows are sorted by name (the stored sort word): Announcements first.
    // A double click on it opens it.
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=51 \"Announcements\" opened with 300 row(s)")) << peer.Text();
    EXPECT_NE(peer.Text().find("[1] request 7 obj=50 sub=0"), std::string::npos) << peer.Text();
    const std::string conference = FindWindow("Announcements");
    ASSERT_FALSE(conference.empty());
    Pause(2000);
    Geometry c = GeometryOf(conference);
    const std::string dir = home.Path();
    // The rows as they show, without the bars below them: the status line's
    // counts follow the read state of the rows as they arrive.
    Geometry rows = c;
    rows.h -= 70;
    const std::string byDate = SettledShot(rows, dir + "/bydate.png");
    // Sorting by the subject column changes the rows shown.
    Xdo("mousemove " + Pt(c.x + 330, c.y + 45) + " click 1");
    const std::string bySubject =
        SettledShot(rows, dir + "/bysubject.png", [&](const std::string& shot) { return shot != byDate; });
    EXPECT_NE(byDate, bySubject);
    // View > Icons, then View > List again.
    Xdo("mousemove " + Pt(c.x + 90, c.y + 31) + " click 1");
    Pause(500);
    Xdo("mousemove " + Pt(c.x + 106, c.y + 90) + " click 1");
    const std::string icons =
        SettledShot(rows, dir + "/icons.png", [&](const std::string& shot) { return shot != bySubject; });
    EXPECT_NE(icons, bySubject);
    Xdo("mousemove " + Pt(c.x + 90, c.y + 31) + " click 1");
    Pause(500);
    Xdo("mousemove " + Pt(c.x + 106, c.y + 54) + " click 1");
    EXPECT_EQ(SettledShot(rows, dir + "/list.png", [&](const std::string& shot) { return shot == bySubject; }), bySubject);
    // View > Split Horizontal: a second pane, and the split goes to the server.
    Xdo("mousemove " + Pt(c.x + 90, c.y + 31) + " click 1");
    Pause(500);
    Xdo("mousemove " + Pt(c.x + 106, c.y + 133) + " click 1");
    ASSERT_TRUE(peer.WaitFor("[1] field obj=51 id=1101")) << peer.Text();
    EXPECT_NE(SettledShot(rows, dir + "/split.png", [&](const std::string& shot) { return shot != bySubject; }), bySubject);
    // Move the window by its title bar, then close it with its close box.
    Xdo("mousemove " + Pt(c.x + 250, c.y + 8) + " mousedown 1");
    Pause(200);
    Xdo("mousemove " + Pt(c.x + 270, c.y + 20));
    Pause(200);
    Xdo("mousemove " + Pt(c.x + 300, c.y + 50));
    Pause(200);
    Xdo("mouseup 1");
    Pause(1000);
    c = GeometryOf(conference);
    Xdo("mousemove " + Pt(c.x + c.w - 13, c.y + 12) + " click 1");
    ASSERT_TRUE(peer.WaitFor("[1] close obj=51")) << peer.Text();
    const std::string t = peer.Text();
    const size_t at = t.find("[1] winfo obj=51 ");
    ASSERT_NE(at, std::string::npos) << t;
    EXPECT_LT(at, t.find("[1] close obj=51")) << t;
    const std::vector<uint8_t> w = Bytes(t.substr(at + 17, 32));
    ASSERT_EQ(w.size(), 16u) << t;
    // Object 51, attribute 17, a zero word.
    EXPECT_EQ(std::vector<uint8_t>(w.begin(), w.begin() + 6), (std::vector<uint8_t>{0, 0x33, 0, 0x11, 0, 0}));
    // The rectangle at 72 dots per inch where the window now stands.
    const int top = w[6] << 8 | w[7], left = w[8] << 8 | w[9], bottom = w[10] << 8 | w[11], right = w[12] << 8 | w[13];
    const std::string where = "window " + std::to_string(c.x) + "," + std::to_string(c.y) + " " + std::to_string(c.w) +
                              "x" + std::to_string(c.h);
    // The window's placement, the rectangle the window is made around when
    // it opens again: the inside of its frame, below the title and menu bars
    // and above the status bar, scaled from the screen's resolution to 72
    // dots per inch by one factor on both axes (taken from the widths, which
    // differ by the frame's sides: hence the few points of slack).
    ASSERT_GT(c.w, 0);
    const double scale = static_cast<double>(right - left) / c.w;
    EXPECT_GT(scale, 0.5) << where;
    EXPECT_LT(scale, 1.01) << where;
    EXPECT_NEAR(left, c.x * scale, 8) << where;
    EXPECT_GT(top, (c.y + 20) * scale) << where;
    EXPECT_LT(top, (c.y + 120) * scale) << where;
    EXPECT_LT(bottom, (c.y + c.h) * scale + 8) << where;
    EXPECT_GT(bottom, top);
    // The sort word, least significant byte first: the upper pane's share of
    // the split + 1, then the upper pane sorted by subject (4) and the lower
    // pane by name (3).
    EXPECT_GT(w[14], 30);
    EXPECT_LT(w[14], 70);
    EXPECT_EQ(w[15], 0x43) << t.substr(at, 50);
    // The URL row (the fourth by name) opens through its own open.
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61 + 3 * 13) + " click 1");
    Pause(500);
    Xdo("click --repeat 2 --delay 80 1");
    EXPECT_TRUE(peer.WaitFor("[1] url obj=52 sent http://quenvar.example/")) << peer.Text();
    // Starting the browser is slow on a loaded machine: the wait ends when it
    // has the address.
    EXPECT_TRUE(WaitUntil([&] { return client.ErrText().find("quenvar.example") != std::string::npos; }, 60000))
        << client.ErrText();
    // Where the desktop has no browser the hand-over fails, and a box says
    // why: it is answered before the next click.
    std::string failed;
    if (WaitUntil([&] { return !(failed = TopDialog()).empty(); }, 3000)) {
        Xdo("windowfocus --sync " + failed + " key Return");
        EXPECT_TRUE(WaitUntil([&] { return TopDialog() != failed; }, 5000));
    }
    // Opened again, the conference is sent the split its window stored.
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click 1");
    Pause(500);
    Xdo("click --repeat 2 --delay 80 1");
    EXPECT_TRUE(peer.WaitFor("[1] folder obj=53 split=")) << peer.Text();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}


// A conference whose stored layout shows two columns; the user may change it
// on the server (0x20) and it uses its stored layout (0x02).
const char kLayoutWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=Announcements\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000\n"
    "folder name=Announcements rows=20 flags=0x62 rect=60,120,420,700 sortword=0x0300 layout=7:180,2:130\n";

TEST(DisplayFolders, ViewPropertiesDefaultGoesBackToTheSchemaColumnsOnlyWhenApplied) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kLayoutWorld, {}, 2);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    ClientHome& home = shown.home;
    Client& client = *shown.client;
    const Geometry top = shown.geometry;
    Xdo("mousemove " + Pt(top.x + 80, top.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=51 \"Announcements\" opened with 20 row(s)")) << peer.Text();
    const std::string conference = FindWindow("Announcements");
    ASSERT_FALSE(conference.empty());
    Pause(2000);
    const Geometry d = GeometryOf(conference);
    // The rows and their column titles, below the title bar, which shows
    // whether the window is active.
    Geometry rows = d;
    rows.y += kRowsTop;
    rows.h -= kRowsTop;
    // A click where no row is leaves no current row, as the pop-up menu's
    // click below does.
    Xdo("mousemove " + Pt(d.x + 300, d.y + kBelowRowsY) + " click 1");
    Pause(500);
    const std::string dir = home.Path();
    const std::string stored = SettledShot(rows, dir + "/stored.png");
    ASSERT_FALSE(stored.empty());

    // The pop-up menu over the rows' empty part offers Change View Properties.
    // Change View Properties is the pop-up's last item: Up from the menu's top
    // reaches it, whatever the items above it. On a loaded machine the pop-up
    // can come after the keys meant for it: it is dismissed and asked for again.
    auto openDialog = [&]() -> Geometry {
        for (int attempt = 0; attempt < 3; ++attempt) {
            Xdo("mousemove " + Pt(d.x + 300, d.y + kBelowRowsY) + " click 3");
            Pause(800 + 700 * attempt);
            Xdo("key Up");
            Pause(200);
            Xdo("key Return");
            const std::string dialog = FindWindow("View Properties");
            if (dialog.empty()) {
                Xdo("key Escape");
                Pause(500);
                continue;
            }
            Pause(800);
            return GeometryOf(dialog);
        }
        return {};
    };
    auto press = [&](const Geometry& g, int left) {
        Xdo("mousemove " + Pt(g.x + left + 38, g.y + kButtonsY) + " click 1");
        Pause(500);
    };
    auto dialogGone = [&] {
        return WaitUntil(
            [] { return qvtest::CommandOutput("xdotool search --onlyvisible --name '^View Properties$' 2>/dev/null").empty(); },
            10000);
    };

    // Default, then Cancel: the window and the server keep the layout.
    Geometry g = openDialog();
    ASSERT_GT(g.w, 100) << peer.Text();
    press(g, kDefaultLeft);
    press(g, kCancelLeft);
    ASSERT_TRUE(dialogGone());
    EXPECT_EQ(SettledShot(rows, dir + "/cancelled.png", [&](const std::string& shot) { return shot == stored; }), stored);
    EXPECT_EQ(peer.Text().find("clear layout"), std::string::npos) << peer.Text();

    // Default, then OK: the server forgets the stored layout (request 11,
    // attribute 20, 14 bytes) and the window shows the schema's columns.
    g = openDialog();
    ASSERT_GT(g.w, 100) << peer.Text();
    press(g, kDefaultLeft);
    press(g, kOKLeft);
    ASSERT_TRUE(peer.WaitFor("[1] clear layout obj=51 ")) << peer.Text();
    const std::string t = peer.Text();
    const size_t at = t.find("[1] clear layout obj=51 ");
    EXPECT_EQ(t.substr(at + 24, 29), "0033001400000000ffff00000000\n") << t.substr(at, 60);
    EXPECT_TRUE(dialogGone());
    EXPECT_NE(SettledShot(rows, dir + "/default.png", [&](const std::string& shot) { return shot != stored; }), stored);

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}


// The screen's area against its reference picture in tests/reference: the
// number of pixels that differ, or -1.
long AreaAgainstReference(const Geometry& g, const std::string& shot, const std::string& reference) {
    const std::string screen = shot + ".screen.png";
    if (std::system(("import -window root '" + screen + "'").c_str()) != 0) return -1;
    const std::string crop = "convert '" + screen + "' -crop " + std::to_string(g.w) + "x" + std::to_string(g.h) + "+" +
                             std::to_string(g.x) + "+" + std::to_string(g.y) + " +repage '" + shot + "'";
    if (std::system(crop.c_str()) != 0) return -1;
    return DifferingFromReference(shot, reference);
}

// The summary strip of a folder window, 18 points high, just above its bars.
Geometry StripOf(const Geometry& w) {
    Geometry g = w;
    g.y = w.y + w.h - kFolderBarsHeight - 22;
    g.h = 22;
    return g;
}

// A desktop whose rows may be renamed (0x20): two conferences, a mailbox
// and a folder (four containers) and a URL item. The conference announces
// 25 rows and sends 20.
const char kStripWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=Announcements\n"
    "row type=24 name=Mailbox\n"
    "row type=2 name=Projects\n"
    "row type=1 name=Teams\n"
    "row type=17 name=\"Web Site\" status=0x200\n"
    "desktop flags=0x60 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Announcements rows=20 hidden=5 flags=0x40 rect=60,120,420,700 sortword=0x0300\n"
    "url name=\"Web Site\" address=http://quenvar.example/\n";

TEST(DisplayFolders, TheSummaryStripCountsTheRowsAndARowRenamedInPlaceSendsItsName) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kStripWorld, {}, 5);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    ClientHome& home = shown.home;
    Client& client = *shown.client;
    const Geometry d = shown.geometry;
    ASSERT_GT(d.w, 100);
    const std::string dir = home.Path();
    // The desktop window as tests/reference/desktop_window.png shows it: the
    // rows by name with the stored columns, and the strip along the bottom
    // with "1 File", "4 Folders" and the site and user.
    SettledShot(d, dir + "/settled.png");
    const long window = AreaAgainstReference(d, dir + "/desktop.png", "desktop_window.png");
    EXPECT_GE(window, 0);
    EXPECT_LE(window, 300) << "see " << dir << "/desktop.png";
    const long strip = AreaAgainstReference(StripOf(d), dir + "/desktop_strip.png", "desktop_strip.png");
    EXPECT_GE(strip, 0);
    EXPECT_LE(strip, 40) << "see " << dir << "/desktop_strip.png";

    // Renaming in place: a click on the folder row's name, a second one
    // once the double-click time has passed, and after the same wait the
    // name is edited; Return sends the new name as field 8010 of its row.
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61 + 2 * 13) + " click 1");
    Pause(1200);
    Xdo("click 1");
    Pause(1500);
    Xdo("type --delay 60 Plans");
    Xdo("key Return");
    EXPECT_TRUE(peer.WaitFor("[1] rename obj=50 row=2 id=8010 text=\"Plans\"")) << peer.Text();

    // The conference's strip: 20 files, no folder, and the 5 rows that were
    // announced but never came as " Hidden".
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=51 \"Announcements\" opened with 20 row(s)")) << peer.Text();
    const std::string conference = FindWindow("Announcements");
    ASSERT_FALSE(conference.empty());
    Pause(2000);
    const Geometry c = GeometryOf(conference);
    SettledShot(StripOf(c), dir + "/settled_strip.png");
    const long hidden = AreaAgainstReference(StripOf(c), dir + "/hidden_strip.png", "folder_hidden_strip.png");
    EXPECT_GE(hidden, 0);
    EXPECT_LE(hidden, 40) << "see " << dir << "/hidden_strip.png";

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// How often `needle` occurs in the text.
size_t Occurrences(const std::string& text, const std::string& needle) {
    size_t n = 0;
    for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) ++n;
    return n;
}

// The colour of one pixel of a picture file, as red, green and blue.
std::vector<int> PixelOf(const std::string& path, int x, int y) {
    const std::string text = qvtest::CommandOutput("convert '" + path + "' -format '%[fx:int(255*p{" +
                                                   std::to_string(x) + "," + std::to_string(y) + "}.r)],%[fx:int(255*p{" +
                                                   std::to_string(x) + "," + std::to_string(y) + "}.g)],%[fx:int(255*p{" +
                                                   std::to_string(x) + "," + std::to_string(y) + "}.b)]' info:");
    std::vector<int> rgb(3, -1);
    std::sscanf(text.c_str(), "%d,%d,%d", &rgb[0], &rgb[1], &rgb[2]);
    return rgb;
}

// A desktop whose stored properties name a background picture the program
// does not have: the table asks the server for it once, and the picture,
// smaller than the pane, is tiled behind the rows.
TEST(DisplayFolders, TheDesktopTilesTheBackgroundPictureItAsksTheServerFor) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string fixtures = NewFolder("picture");
    const std::string png = fixtures + "/back.png";
    ASSERT_EQ(std::system(("convert -size 6x6 'xc:#c828a0' 'PNG24:" + png + "'").c_str()), 0);
    const std::string world =
        "server version=5910\n"
        "user name=demo password=Secret\n"
        "row type=1 name=Announcements\n"
        "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180 paneattrs=0x42 "
        "background=back.png\n"
        "resource file=back.png name=back.png data=" + png + "\n";
    ShownDesktop shown;
    why = shown.Start(world);
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_TRUE(shown.peer.WaitFor("fetch served")) << shown.peer.Text();
    const Geometry& d = shown.geometry;
    const std::string shot = shown.home.Path() + "/background.png";
    // Two places below the only row, far apart: both show the picture's colour.
    const std::vector<int> wanted{200, 40, 160};
    std::vector<int> left, right;
    WaitUntil(
        [&] {
            FoldersShot(d, shot);
            left = PixelOf(shot, d.w / 4, d.h / 2 + 30);
            right = PixelOf(shot, 3 * d.w / 4 + 3, d.h / 2 + 47);
            if (left == wanted && right == wanted) return true;
            Pause(300);
            return false;
        },
        15000);
    EXPECT_EQ(left, wanted) << "see " << shot;
    EXPECT_EQ(right, wanted) << "see " << shot;
    // The picture was asked for once.
    EXPECT_EQ(Occurrences(shown.peer.Text(), "file=back.png"), 1u) << shown.peer.Text();
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(shown.peer.Stop(), 0);
}

// A stop signal while a row's pop-up menu is up ends the program cleanly:
// the quit it asks for reaches the application through the row's handler.
TEST(DisplayFolders, AStopSignalWhileARowsMenuIsUpEndsTheProgram) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kOneRowWorld);
    ASSERT_TRUE(why.empty()) << why;
    const Geometry& d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click 3");
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Pop-up menu").empty(); }, 15000)) << "no pop-up menu";
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(shown.peer.Stop(), 0);
}

// File > Add to Bookmarks with a row selected makes a bookmark of that row;
// File > New > New Bookmark makes an empty one. The server is asked to
// create each URL item, and the row's bookmark gets the row's address.
TEST(DisplayFolders, BookmarksAreMadeFromTheFileMenu) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kOneRowWorld);
    ASSERT_TRUE(why.empty()) << why;
    const Geometry& d = shown.geometry;
    WorldPeer& peer = shown.peer;
    AddFirstRowToBookmarks(d);
    ASSERT_TRUE(peer.WaitFor("url-item create sub=69 form=70 name=Announcements row=0")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("text=zov://")) << peer.Text();
    const std::string t = peer.Text();
    const size_t at = t.find("text=zov://");
    EXPECT_NE(t.substr(at, t.find('\n', at) - at).find("Announcements"), std::string::npos) << t;
    // The new bookmark shows its URL Information window (beside the desktop);
    // the next command waits for it.
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("URL Information").empty(); }, 15000)) << peer.Text();
    Pause(1000);
    // File > New > New Bookmark, the sub-menu's fourth command of six.
    const auto bookmark = FileNewItem(d, 3);
    ASSERT_GE(bookmark.first, 0) << "File > New did not open";
    Xdo("mousemove " + Pt(bookmark.first, bookmark.second) + " click 1");
    EXPECT_TRUE(peer.WaitFor("url-item create sub=69 form=70 name= row=1")) << peer.Text();
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// A row dragged over a folder row and held there opens that folder once;
// when the drag ends the window opened on the way closes again.
TEST(DisplayFolders, AFolderOpenedByHoveringDuringADragClosesWhenTheDragEnds) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(
        "server version=5910\n"
        "user name=demo password=Secret\n"
        "row type=1 name=Announcements\n"
        "row type=2 name=Projects\n"
        "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180\n"
        "folder name=Projects rows=3 rect=60,560,300,900\n",
        {}, 2);
    ASSERT_TRUE(why.empty()) << why;
    const Geometry& d = shown.geometry;
    WorldPeer& peer = shown.peer;
    // Announcements (the first row by name) is dragged onto the name of
    // Projects (the second): past the distance that starts a drag, then back;
    // and held there past the hover time.
    Xdo("mousemove " + Pt(d.x + 50, d.y + 61) + " mousedown 1");
    Pause(300);
    Xdo("mousemove_relative -- 0 20");
    Pause(400);
    Xdo("mousemove_relative -- 0 -7");
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=51 \"Projects\" opened with 3 row(s)", 15000)) << peer.Text() << shown.client->ErrText();
    EXPECT_NE(peer.Text().find("[1] request 7 obj=50 sub=1"), std::string::npos) << peer.Text();
    EXPECT_TRUE(WaitUntil([] { return !FindWindow("Projects").empty(); }, 10000));
    // Escape ends the drag without a drop: the folder window goes, and
    // nothing was moved.
    // (Held long enough for the drag to see it.)
    Xdo("keydown Escape");
    Pause(300);
    Xdo("keyup Escape");
    Pause(200);
    Xdo("mouseup 1");
    EXPECT_TRUE(WaitUntil(
        [] { return qvtest::CommandOutput("xdotool search --onlyvisible --name '^Projects$' 2>/dev/null").empty(); },
        10000));
    EXPECT_EQ(peer.Text().find("move"), std::string::npos) << peer.Text();
    // The server hears the folder closed with its window, not later.
    EXPECT_TRUE(peer.WaitFor("[1] close obj=51", 3000)) << peer.Text();
    // The desktop stays.
    EXPECT_FALSE(FindWindow("Desktop").empty());
    // The pointer resting on the row opened it once.
    EXPECT_EQ(Occurrences(peer.Text(), "request 7 obj=50 sub=1"), 1u) << peer.Text();
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// Rows copied (Ctrl+C) reach the desktop's clipboard: another program
// reading it gets the text the rows offer, their names.
TEST(DisplayFolders, CopiedRowsReachTheDesktopClipboard) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "xclip"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kOneRowWorld);
    ASSERT_TRUE(why.empty()) << why;
    const Geometry& d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click 1");
    Pause(500);
    Xdo("key ctrl+c");
    std::string text;
    EXPECT_TRUE(WaitUntil(
        [&] {
            text = qvtest::CommandOutput("timeout 5 xclip -selection clipboard -o 2>/dev/null");
            return text == "Announcements";
        },
        10000))
        << "the clipboard holds \"" << text << "\"" << shown.client->ErrText();
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(shown.peer.Stop(), 0);
}

// A mailbox of two messages from Ann Lee; a reply to either becomes row 2,
// a message being written to her.
const char kReplyWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret privileges=0x10\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Mailbox rows=2 rect=60,120,300,700\n"
    "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"Release plan\" "
    "body=\"All builds green by Thursday.\" rect=40,360,400,900\n"
    "message folder=Mailbox row=1 from=\"Ann Lee\" to=\"Demo User\" subject=\"Release plan\" "
    "body=\"All builds green by Thursday.\" rect=40,360,400,900\n"
    "message folder=Mailbox row=2 draft from=\"Demo User\" to=\"Ann Lee\" subject=\"Re: Release plan\" "
    "rect=320,360,600,900\n"
    "reply folder=Mailbox row=2 subject=\"Re: Release plan\"\n";

// The hexadecimal form of a text, as the peer writes bytes.
std::string HexOf(const std::string& text) {
    static const char kDigits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char ch : text) {
        out += kDigits[ch >> 4];
        out += kDigits[ch & 15];
    }
    return out;
}

TEST(DisplayFolders, ReplyWithQuoteOpensTheReplyWithTheAuthorLineAndTheQuotedText) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kReplyWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    const Geometry d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)")) << peer.Text();
    const std::string mailbox = FindWindow("Mailbox");
    ASSERT_FALSE(mailbox.empty());
    Pause(1500);
    const Geometry m = GeometryOf(mailbox);
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] message obj=52 \"Release plan\" opened")) << peer.Text();
    const std::string original = FindWindow("Release plan");
    ASSERT_FALSE(original.empty());
    Pause(1500);
    const Geometry g = GeometryOf(original);
    // Reply with Quote is Ctrl+Shift+R, with the body's text unselected.
    const Geometry body = ObjectViewArea(g);
    Xdo("mousemove " + Pt(g.x + 200, body.y + body.h - 18) + " click 1");
    Pause(500);
    Xdo("key ctrl+shift+r");
    ASSERT_TRUE(peer.WaitFor("[1] reply request obj=52 sub=-1 mode=0")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] reply row obj=51 row=2")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] message obj=53 \"Re: Release plan\" opened")) << peer.Text();
    // The reply's body takes the author line, the quoted text and an empty
    // line, and sends them to the server as one insertion.
    EXPECT_TRUE(peer.WaitFor("[1] insert obj=53 kind=6 offset=0 count=46 bytes=" +
                             HexOf("Ann Lee writes:\rAll builds green by Thursday.\r") + "\n"))
        << peer.Text();
    // Its window, titled with the reply's subject, is on the screen.
    EXPECT_FALSE(FindWindow("Re: Release plan").empty());
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// A new bookmark's URL Information window, made by File > Add to Bookmarks
// and by File > New > New Bookmark, closes from its close box at once, and
// the server hears the form and the item closed.
TEST(DisplayFolders, ANewBookmarksInformationWindowClosesAtOnce) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kOneRowWorld);
    ASSERT_TRUE(why.empty()) << why;
    const Geometry& d = shown.geometry;
    WorldPeer& peer = shown.peer;
    // Waits for the information window, clicks its close box and gives the
    // milliseconds until it went (-1: it did not come or did not go).
    auto closeInformation = [&]() -> long {
        const std::string info = FindWindow("URL Information");
        if (info.empty()) return -1;
        Pause(1000);
        const Geometry g = GeometryOf(info);
        const auto clicked = std::chrono::steady_clock::now();
        Xdo("mousemove " + Pt(g.x + g.w - 13, g.y + 12) + " click 1");
        if (!WaitUntil([] { return !WindowShown("URL Information"); }, 60000)) return -1;
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - clicked)
            .count();
    };
    AddFirstRowToBookmarks(d);
    ASSERT_TRUE(peer.WaitFor("url-item create sub=69 form=70 name=Announcements row=0")) << peer.Text();
    long ms = closeInformation();
    EXPECT_GE(ms, 0) << peer.Text();
    EXPECT_LT(ms, 3000);
    EXPECT_TRUE(peer.WaitFor("[1] close obj=53", 3000)) << peer.Text();
    EXPECT_TRUE(peer.WaitFor("[1] url-item closed obj=52", 3000)) << peer.Text();
    // File > New > New Bookmark, the sub-menu's fourth command of six.
    const auto bookmark = FileNewItem(d, 3);
    ASSERT_GE(bookmark.first, 0) << "File > New did not open";
    Xdo("mousemove " + Pt(bookmark.first, bookmark.second) + " click 1");
    ASSERT_TRUE(peer.WaitFor("url-item create sub=69 form=70 name= row=1")) << peer.Text();
    ms = closeInformation();
    EXPECT_GE(ms, 0) << peer.Text();
    EXPECT_LT(ms, 3000);
    EXPECT_TRUE(peer.WaitFor("[1] close obj=56", 3000)) << peer.Text();
    EXPECT_TRUE(peer.WaitFor("[1] url-item closed obj=55", 3000)) << peer.Text();
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
