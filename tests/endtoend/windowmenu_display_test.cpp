// The Window menu of the real program on the X display (Xvfb under
// tools/test): its Directory... and Who's Online... items ask the server of
// the newest connection for its directory (request 30) and its users online
// (request 59) and open the list each answer names. The lists' first column
// shows each person's icon, which the program fetches from the server once.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/endtoend/window_picture.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// Both persons are regular users: their rows name icon 9201, which the
// program has not got and the server has.
std::string WindowMenuWorld() {
    return "server version=5910 number=1\n"
           "user name=demo password=Secret desktop=321\n"
           "row type=2 name=Projects\n"
           "person name=\"Ann Lee\" class=1\n"
           "person name=\"Bob Dale\" class=1\n"
           "resource type=cicn id=9201 sub=-9201 data=" +
           qvtest::SourceDir() + "/resources/calendaricons/7016.cicn\n";
}


// In the desktop window: the Window menu and its Directory... and Who's
// Online... items.
constexpr int kWindowX = 175, kWindowY = 32, kItemX = 208, kDirectoryY = 159, kOnlineY = 176;

TEST(DisplayWindowMenu, DirectoryAndWhosOnlineOpenTheirLists) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(WindowMenuWorld());
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    const Geometry& g = shown.geometry;
    const auto choose = [&](int itemY) {
        Xdo("windowfocus --sync " + shown.window);
        Xdo("mousemove " + Pt(g.x + kWindowX, g.y + kWindowY) + " click 1");
        EXPECT_TRUE(WaitMenus()) << "the Window menu did not open";
        Xdo("mousemove " + Pt(g.x + kItemX, g.y + itemY) + " click 1");
    };
    // Directory...: a directory look-up with no name (request 30) for no object.
    choose(kDirectoryY);
    EXPECT_TRUE(peer.WaitFor("lookup obj=-1 kind=0 pos=0 mode=14 name=\"\" matches=2")) << peer.Text();
    EXPECT_TRUE(WaitUntil([] { return !FindWindow("Directory").empty(); })) << client.ErrText();
    // Who's Online...: the users online (request 59), in a list of their own.
    // (The title is matched as a pattern: its apostrophe cannot pass the shell.)
    choose(kOnlineY);
    EXPECT_TRUE(peer.WaitFor("online list=")) << peer.Text();
    EXPECT_TRUE(WaitUntil([] { return !FindWindow("Who.s Online").empty(); })) << client.ErrText();
    // The persons' icon is fetched, and the list shows it (not its number).
    ASSERT_TRUE(peer.WaitFor("type=cicn id=9201 sub=-9201")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("fetch served")) << peer.Text();
    const std::string online = FindWindow("Who.s Online");
    ASSERT_FALSE(online.empty());
    // The icon is drawn once it came.
    Settle(online);
    const long diff = DifferingPixels(online, shown.home.Path() + "/online.png", "whos_online.png");
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, 60) << "see " << shown.home.Path() << "/online.png";

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
    // Both lists and both rows shared one fetch.
    EXPECT_EQ(Count(peer.Text(), "type=cicn id=9201"), 1u) << peer.Text();
}

// A server that keeps what its clients store (--state) and has served
// before: the demo user's earlier session ended, and Ann's was left open by a
// server that stopped. Who's Online... lists who is logged in now: the demo
// user, not Ann.
TEST(DisplayWindowMenu, WhosOnlineListsTheUserLoggedInOnAServerThatRanBefore) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string state = NewFolder("state") + "/state";
    std::ofstream(state) << "online\tdemo\t111\noffline\tdemo\t111\nonline\tann\t222\n";
    ShownDesktop shown;
    shown.peer.KeepState(state);
    why = shown.Start("server version=5910 number=1 live=1\n"
                      "user name=demo password=Secret first=Demo last=User\n"
                      "user name=ann password=apple first=Ann last=Lee\n"
                      "row type=2 name=Projects\n"
                      "person name=\"Ann Lee\" class=1\n"
                      "person name=\"Demo User\" class=1\n",
                      {}, 1, "Desktop / Demo User");
    ASSERT_TRUE(why.empty()) << why;
    const Geometry& g = shown.geometry;
    Xdo("windowfocus --sync " + shown.window);
    Xdo("mousemove " + Pt(g.x + kWindowX, g.y + kWindowY) + " click 1");
    ASSERT_TRUE(WaitMenus()) << "the Window menu did not open";
    Xdo("mousemove " + Pt(g.x + kItemX, g.y + kOnlineY) + " click 1");
    EXPECT_TRUE(shown.peer.WaitFor("online list=")) << shown.peer.Text();
    EXPECT_TRUE(WaitUntil([] { return !FindWindow("Who.s Online").empty(); })) << shown.peer.Text();
    EXPECT_NE(shown.peer.Text().find(" matches=1\n"), std::string::npos) << shown.peer.Text();
    EXPECT_EQ(shown.Stop(), "");
}

}  // namespace

namespace {

// The desktop closed while a folder of the session stays open: Window >
// Desktop in the folder's window opens the desktop again.
TEST(DisplayWindowMenu, DesktopOpensTheDesktopAgainOnceItWasClosed) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start("server version=5910\nuser name=demo password=Secret\nrow type=24 name=Mailbox\n"
                      "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n"
                      "folder name=Mailbox rows=1 rect=380,120,760,520\n");
    ASSERT_TRUE(why.empty()) << why;
    Geometry mailbox;
    ASSERT_EQ(shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 1 row(s)", "Mailbox", &mailbox), "");
    // The desktop closes (Ctrl+F4 after a click on its list); the mailbox stays.
    const Geometry& d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + d.w / 2, d.y + 200) + " click 1");
    SettleUnderPointer();
    Xdo("key ctrl+F4");
    ASSERT_TRUE(shown.peer.WaitFor("[1] close obj=50")) << shown.peer.Text();
    ASSERT_TRUE(WaitUntil([] { return !WindowShown("Desktop"); }, 5000));
    ASSERT_TRUE(WindowShown("Mailbox"));
    // Window > Desktop in the mailbox's window.
    ASSERT_TRUE(ChooseByKeys(mailbox, 'w', "d"));
    EXPECT_TRUE(WaitUntil([] { return WindowShown("Desktop"); }, 10000)) << shown.peer.Text() << shown.client->ErrText();
    EXPECT_EQ(Count(shown.peer.Text(), "desktop obj="), 2u) << shown.peer.Text();
    EXPECT_EQ(shown.Stop(), "");
}

}  // namespace
