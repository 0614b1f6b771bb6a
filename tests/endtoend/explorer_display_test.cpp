// The real program on the X display, logged in to the peer's world. View >
// Explore in the desktop's window opens the explorer: its tree shows the
// desktop's containers with the mailbox selected and previewed in the list
// pane (a reference picture); moving the selection down with the keys
// previews only the row it rests on, the right arrow opens that row in the
// tree without a window of its own, and a refused row's error is reported. View >
// Summarize Selected in the mailbox's window makes the summary window of the
// selected messages, which opened only for the copy and close again.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kExplorerDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=Announcements\n"
    "row type=24 name=Mailbox\n"
    "row type=2 name=Projects\n"
    "row type=1 name=Zeta\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Mailbox rows=3\n"
    "folder name=Announcements rows=4\n"
    "folder name=Zeta rows=2\n";


// The visible windows titled exactly `title`.
size_t WindowsTitled(const std::string& title) {
    std::istringstream list(
        qvtest::CommandOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
    size_t n = 0;
    for (std::string line; std::getline(list, line);) ++n;
    return n;
}

TEST(DisplayExplorer, ExploreOpensTheTreePreviewsWhereTheSelectionRestsAndExpandsWithoutAWindow) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kExplorerDisplayWorld, {}, 4);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    const Geometry d = shown.geometry;

    // View > Explore, by the keyboard: the last item the desktop enables, Up
    // from the top.
    ASSERT_TRUE(ChooseByKeys(d, 'v', "Up Return"));
    // The mailbox row is selected and previewed in the list pane.
    ASSERT_TRUE(peer.WaitFor("[1] request 7 obj=50 sub=1")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=51 \"Mailbox\" opened with 3 row(s)")) << peer.Text();
    const std::string explorer = FindWindow("Mailbox");
    ASSERT_FALSE(explorer.empty()) << peer.Text();
    Pause(1500);
    const long diff = DifferingPixels(explorer, shown.home.Path() + "/explorer.png", "explorer_window.png");
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, 60) << "see " << shown.home.Path() << "/explorer.png";

    // A click on the tree's mailbox row gives the tree the keys; Down twice
    // at once: the selection passes the announcements and rests
    // on the projects, which alone are asked for; the server refuses them.
    const Geometry e = GeometryOf(explorer);
    Xdo("mousemove " + Pt(e.x + 60, e.y + 61) + " click 1");
    Pause(300);
    Xdo("key Down Down");
    ASSERT_TRUE(peer.WaitFor("[1] request 7 obj=50 sub=2")) << peer.Text();
    Pause(1500);
    EXPECT_EQ(Count(peer.Text(), "[1] request 7 obj=50 sub=0"), 0u) << peer.Text();
    // The server's refusal is reported in a message box; its OK button closes
    // it.
    ASSERT_TRUE(WaitUntil([&] { return client.ErrText().find("[message box]") != std::string::npos; }))
        << client.ErrText();
    const std::string box = SettleDialog();
    Xdo("mousemove " + MessageBoxButton(box, 0, 1) + " click 1");
    Pause(500);
    // A click on Zeta, the row below: previewed, the explorer takes its
    // title.
    Xdo("mousemove " + Pt(e.x + 60, e.y + 100) + " click 1");
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=52 \"Zeta\" opened with 2 row(s)")) << peer.Text();
    ASSERT_FALSE(FindWindow("Zeta").empty());
    // The right arrow opens Zeta in the tree: a second open, no window.
    Xdo("key Right");
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=53 \"Zeta\" opened with 2 row(s)")) << peer.Text();
    Pause(1000);
    EXPECT_EQ(WindowsTitled("Zeta"), 1u);
    const Geometry g = GeometryOf(FindWindow("Zeta"));
    EXPECT_GT(g.w, 600) << g.text;

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

const char kMailWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Mailbox rows=2 rect=60,120,300,700\n"
    "message folder=Mailbox row=0 from=\"Ann Lee\" subject=\"Release plan\" "
    "body=\"All builds must be green by Thursday noon.\"\n"
    "message folder=Mailbox row=1 from=\"Bo Chen\" subject=\"Review notes\" "
    "body=\"Draft notes for the review meeting.\"\n";

TEST(DisplayExplorer, SummarizeSelectedMakesOneWindowOfTheSelectedMessages) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kMailWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    Geometry m;
    why = shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)", "Mailbox", &m);
    ASSERT_TRUE(why.empty()) << why;
    // Both rows selected, then View > Summarize Selected.
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61) + " click 1");
    Pause(300);
    Xdo("key ctrl+a");
    Pause(300);
    // Summarize Selected is the View menu's last item: Up from the top.
    ASSERT_TRUE(MenuByKeys('v', "Up Return"));
    ASSERT_TRUE(peer.WaitFor("[1] message obj=52 ")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] message obj=53 ")) << peer.Text();
    const std::string summary = FindWindow("Summary of Mailbox");
    ASSERT_FALSE(summary.empty()) << peer.Text();
    // The messages opened for the copy close again.
    EXPECT_TRUE(peer.WaitFor("[1] close obj=52")) << peer.Text();
    EXPECT_TRUE(peer.WaitFor("[1] close obj=53")) << peer.Text();
    Pause(1000);

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
