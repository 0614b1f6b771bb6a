// The real program on the X display, logged in to the peer's world. The
// desktop window opens with its toolbar along its bottom edge; its Explore
// button opens the explorer. In the explorer's list pane a click on a
// message row shows that message in the preview pane below once the pause
// has passed; the space key turns the previewed message's page, and at its
// end opens the next unread row into the preview.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// Every message of the mailbox is many pages long; row 0 alone is unread.
std::string PreviewDisplayWorld() {
    std::string body;
    for (int i = 1; i <= 150; ++i) body += "Line " + std::to_string(i) + " of the quarterly minutes.\\n";
    std::string world =
        "server version=5910\n"
        "user name=demo password=Secret\n"
        "row type=24 name=Mailbox\n"
        "row type=1 name=Zeta\n"
        "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
        "folder name=Mailbox rows=3\n"
        "folder name=Zeta rows=2\n";
    const char* const subjects[] = {"Release plan", "Review notes", "Minutes"};
    for (int row = 0; row < 3; ++row)
        world += "message folder=Mailbox row=" + std::to_string(row) + " from=\"Ann Lee\" subject=\"" +
                 subjects[row] + "\" body=\"" + body + "\"\n";
    return world;
}

// The buttons of the desktop's toolbar, left to right: open, print,
// properties, delete | list, small icons, icons | explore; 23 pixels wide,
// the spacers 8, after the bar's grip.
constexpr int kFirstButton = 26;
constexpr int kButtonWidth = 23;
constexpr int kSpacerWidth = 8;
constexpr int kExploreButton = kFirstButton + 7 * kButtonWidth + 2 * kSpacerWidth;
// The first row of a list, below the title bar, the menu bar and the column
// titles; rows are 13 pixels apart.
constexpr int kPreviewFirstRowY = 61;
constexpr int kRowHeight = 13;

TEST(DisplayFolderPreview, TheToolbarOpensTheExplorerWhoseListPreviewsTheClickedRowAndSpacePagesThenOpensTheNext) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(PreviewDisplayWorld(), {}, 2);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    const Geometry d = shown.geometry;

    // A click on the mailbox row, then on the toolbar's Explore button: the
    // explorer opens over the desktop and shows the mailbox in its list.
    Xdo("mousemove " + Pt(d.x + 80, d.y + kPreviewFirstRowY) + " click 1");
    Pause(800);
    Xdo("mousemove " + Pt(d.x + kExploreButton, FolderToolbarMiddleY(d)) + " click 1");
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=51 \"Mailbox\" opened with 3 row(s)")) << peer.Text();
    const std::string explorer = FindWindow("Mailbox");
    ASSERT_FALSE(explorer.empty()) << peer.Text();
    Pause(1500);
    const Geometry e = GeometryOf(explorer);
    const std::string opened = "[1] request 7 obj=51 sub=";
    ASSERT_EQ(Count(peer.Text(), opened), 0u) << peer.Text();

    // A click on the list's third row: after the pause its message opens
    // into the preview pane, not in a window of its own.
    Xdo("mousemove " + Pt(e.x + e.w * 3 / 10 + 60, e.y + kPreviewFirstRowY + 2 * kRowHeight) + " click 1");
    ASSERT_TRUE(peer.WaitFor(opened)) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] message obj=")) << peer.Text();
    Pause(1500);
    EXPECT_EQ(Count(peer.Text(), opened), 1u) << peer.Text();
    for (const char* subject : {"Release plan", "Review notes", "Minutes"})
        EXPECT_FALSE(WindowShown(subject)) << subject << " opened in a window of its own";

    // Space turns the previewed message's pages: the first press opens
    // nothing; at the message's end the next row opens into the preview.
    Xdo("key space");
    Pause(1000);
    EXPECT_EQ(Count(peer.Text(), opened), 1u) << "space opened a row before turning a page";
    for (int press = 0; press < 40 && Count(peer.Text(), opened) < 2; ++press) {
        Xdo("key space");
        Pause(400);
    }
    ASSERT_TRUE(WaitUntil([&] { return Count(peer.Text(), opened) == 2; }, 15000)) << peer.Text();
    ASSERT_TRUE(WaitUntil([&] { return Count(peer.Text(), "[1] message obj=") == 2; }, 15000)) << peer.Text();
    Pause(1000);
    for (const char* subject : {"Release plan", "Review notes", "Minutes"})
        EXPECT_FALSE(WindowShown(subject)) << subject << " opened in a window of its own";

    why = shown.Stop();
    EXPECT_TRUE(why.empty()) << why;
}

}  // namespace
