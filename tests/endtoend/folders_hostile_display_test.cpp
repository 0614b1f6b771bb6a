// A folder whose window information the server sends at the ends of the
// 16-bit range (rectangle -32768..32767 on both axes, a vertical split at
// 32767) opens in a window on the screen: its toolbar, both panes with their
// rows and the summary strip are in sight, a row of the lower pane opens with
// a double click, and after View > No Split the one pane left shows the rows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/endtoend/window_picture.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kHostileWinfoWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=\"Help Desk\"\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=\"Help Desk\" rows=6 flags=0x40 rect=-32768,-32768,32767,32767 split=0x7FFF0002\n";

// The screen's size as xdotool reports it.
Geometry HostileScreen() {
    std::istringstream in(qvtest::CommandOutput("xdotool getdisplaygeometry"));
    Geometry g;
    g.x = g.y = 0;
    in >> g.w >> g.h;
    return g;
}

// A picture of the screen; its path, empty when it was not taken.
std::string HostileShot(const std::string& name) {
    const std::string shot = "/tmp/qv-hostile-" + std::to_string(getpid()) + "-" + name + ".png";
    return std::system(("import -window root '" + shot + "'").c_str()) == 0 ? shot : "";
}

std::string HostileCrop(const Geometry& g) {
    return "-crop " + std::to_string(g.w) + "x" + std::to_string(g.h) + "+" + std::to_string(g.x) + "+" +
           std::to_string(g.y) + " +repage";
}

// How many colours an area of a picture holds.
long HostileColours(const std::string& shot, const Geometry& area) {
    return std::atol(
        qvtest::CommandOutput("convert '" + shot + "' " + HostileCrop(area) + " -unique-colors -format '%w' info:")
            .c_str());
}

// The colour of a pixel of a picture as "RRGGBB".
std::string HostilePixel(const std::string& shot, int x, int y) {
    std::string hex = qvtest::CommandOutput("convert '" + shot + "' -crop 1x1+" + std::to_string(x) + "+" +
                                            std::to_string(y) + " -format '%[hex:p{0,0}]' info:");
    while (!hex.empty() && (hex.back() == '\n' || hex.back() == ' ')) hex.pop_back();
    return hex.size() > 6 ? hex.substr(0, 6) : hex;
}

Geometry HostileBand(const Geometry& w, int y, int h) {
    Geometry b = w;
    b.x += 4;
    b.w -= 8;
    b.y = y;
    b.h = h;
    return b;
}

// The toolbar (its buttons' pictures in several colours) and the summary
// strip (its text on the face colour) along the window's bottom, above the
// status bar.
void ExpectBarsShown(const std::string& shot, const Geometry& w, const std::string& when) {
    const int toolbarTop = w.y + w.h - kFolderBarsHeight;
    EXPECT_GE(HostileColours(shot, HostileBand(w, toolbarTop + 4, kFolderToolbarHeight - 8)), 5)
        << when << ": no toolbar in " << shot;
    const Geometry strip = HostileBand(w, toolbarTop - 18 + 3, 12);
    EXPECT_GE(HostileColours(shot, strip), 2) << when << ": no summary strip in " << shot;
    EXPECT_NE(HostilePixel(shot, strip.x + strip.w - 20, strip.y + 6), "FFFFFF")
        << when << ": no summary strip in " << shot;
}

// The selected row of the focused list is drawn on the highlight colour.
constexpr char kHostileHighlight[] = "000080";

TEST(DisplayHostileWindowInfo, AWindowAtTheEndsOfThe16BitRangeOpensOnTheScreenWithItsBarsAndPanes) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kHostileWinfoWorld, {}, 1);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Geometry g;
    why = shown.OpenFirstRow("\"Help Desk\" opened with 6 row(s)", "Help Desk", &g);
    ASSERT_TRUE(why.empty()) << why;
    const Geometry screen = HostileScreen();
    ASSERT_GT(screen.w, 0);
    // The window, frame included, lies on the screen.
    EXPECT_GE(g.x, 0) << g.text;
    EXPECT_GE(g.y, 0) << g.text;
    EXPECT_LE(g.x + g.w, screen.w) << g.text;
    EXPECT_LE(g.y + g.h, screen.h) << g.text;
    ASSERT_GT(g.w, 300) << g.text;
    ASSERT_GT(g.h, 200) << g.text;
    // Split vertically in the middle: the rows (none a container) are in the
    // right pane, its first row selected; the left pane is the list's
    // background; the toolbar and the strip are shown.
    std::string shot = HostileShot("split");
    ASSERT_FALSE(shot.empty());
    const int firstRowY = g.y + 61;
    EXPECT_EQ(HostilePixel(shot, g.x + 3 * g.w / 4, firstRowY), kHostileHighlight) << shot;
    EXPECT_EQ(HostilePixel(shot, g.x + g.w / 4, firstRowY + 100), "FFFFFF") << shot;
    ExpectBarsShown(shot, g, "split");
    // View > No Split: one pane over the whole width shows the rows, with the
    // bars below it.
    Xdo("key alt+v");
    ASSERT_TRUE(WaitMenus(1)) << "no View menu";
    Xdo("key n");
    Settle(FindWindow("Help Desk"));
    std::string one;
    const bool whole = WaitUntil(
        [&] {
            one = HostileShot("nosplit");
            // The rows show at the left, where the empty upper pane was.
            return HostileColours(one, Geometry{g.x + 8, firstRowY - 20, g.w / 2 - 16, 60, {}}) >= 4;
        },
        15000);
    EXPECT_TRUE(whole) << one;
    ExpectBarsShown(one, g, "no split");
    std::remove(shot.c_str());
    std::remove(one.c_str());
    why = shown.Stop();
    EXPECT_TRUE(why.empty()) << why;
}

}  // namespace
