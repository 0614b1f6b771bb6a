// The desktop's list keeps drawing what it shows after a folder opened from it
// by a double click has closed: the row clicked last is the one shown
// selected, and Return opens it.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// Three containers on the desktop, sorted by name: Help Desk, Mailbox,
// Public Pages.
const char kWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=\"Help Desk\"\n"
    "row type=24 name=Mailbox\n"
    "row type=25 name=\"Public Pages\"\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=\"Help Desk\" rows=5 flags=0x40 rect=80,160,440,740\n"
    "folder name=Mailbox rows=20 flags=0x40 rect=70,140,430,720\n"
    "folder name=\"Public Pages\" rows=3 flags=0x40 rect=90,180,450,760\n";


// The first row's middle lies 61 pixels below the window's top; rows are 13
// pixels apart.
int RowY(const Geometry& d, int row) { return d.y + 61 + 13 * row; }

// The colour of the screen's pixel as "RRGGBB".
std::string PixelAt(int x, int y) {
    const std::string shot = "/tmp/qv-redraw-" + std::to_string(getpid()) + ".png";
    if (std::system(("import -window root '" + shot + "'").c_str()) != 0) return "";
    std::string hex = qvtest::CommandOutput("convert '" + shot + "' -crop 1x1+" + std::to_string(x) + "+" +
                                            std::to_string(y) + " -format '%[hex:p{0,0}]' info:");
    std::remove(shot.c_str());
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' ')) hex.pop_back();
    return hex.size() > 6 ? hex.substr(0, 6) : hex;
}

// The selected row of the focused list is drawn on the highlight colour.
constexpr char kHighlight[] = "000080";

TEST(DisplayFoldersRedraw, AfterAFolderClosesTheDesktopShowsTheRowClickedLast) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kWorld, {}, 3);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    const Geometry d = shown.geometry;
    ASSERT_GT(d.w, 100);
    const int x = d.x + 80;
    // Open the mailbox with a double click, then close its window by its
    // close box.
    Xdo("mousemove " + Pt(x, RowY(d, 1)) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("\"Mailbox\" opened with 20 row(s)")) << peer.Text();
    std::string mailbox;
    ASSERT_TRUE(WaitUntil([&] { return !(mailbox = FindWindow("Mailbox")).empty(); }, 15000));
    Pause(1500);
    const Geometry m = GeometryOf(mailbox);
    Xdo("mousemove " + Pt(m.x + m.w - 13, m.y + 12) + " click 1");
    ASSERT_TRUE(WaitUntil([&] { return FindWindow("Mailbox").empty(); }, 15000)) << "the mailbox did not close";
    Pause(1500);
    // Help Desk, then Public Pages.
    Xdo("mousemove " + Pt(x, RowY(d, 0)) + " click 1");
    Pause(800);
    Xdo("mousemove " + Pt(x, RowY(d, 2)) + " click 1");
    // The highlight runs the row's whole width; near its right end no text
    // lies on it.
    const int plain = d.x + d.w - 40;
    std::string selected, mailboxRow;
    const bool shows = WaitUntil(
        [&] {
            Pause(300);
            selected = PixelAt(plain, RowY(d, 2));
            mailboxRow = PixelAt(plain, RowY(d, 1));
            return selected == kHighlight && mailboxRow != kHighlight;
        },
        15000);
    EXPECT_TRUE(shows) << "Public Pages drawn " << selected << ", Mailbox drawn " << mailboxRow;
    // Return opens the row shown selected.
    Xdo("key Return");
    EXPECT_TRUE(peer.WaitFor("\"Public Pages\" opened")) << peer.Text();
    EXPECT_EQ(peer.Text().find("\"Help Desk\" opened"), std::string::npos) << peer.Text();
    why = shown.Stop();
    EXPECT_TRUE(why.empty()) << why;
}

}  // namespace
