// The real program on the X display with a received message open from the
// mailbox: the message window's right-click menu moves to the next message of
// the list it came from.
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

const char kWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Mailbox rows=2 rect=60,120,300,700\n"
    "message folder=Mailbox row=0 from=\"Ann Lee\" subject=\"Release plan\" body=\"Green by Thursday.\"\n"
    "message folder=Mailbox row=1 from=\"Bo Chen\" subject=\"Review notes\" body=\"Draft notes.\"\n";

void Xdo(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }
void Pause(int ms) { poll(nullptr, 0, ms); }
std::string Pt(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

TEST(DisplayMessageCommands, NextItemFromTheMessagesMenuOpensTheListsNextMessage) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    Geometry list;
    why = shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)", "Mailbox", &list);
    ASSERT_TRUE(why.empty()) << why;
    Xdo("mousemove " + Pt(list.x + 120, list.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("\"Release plan\" opened")) << peer.Text();
    const std::string message = FindWindow("Release plan");
    ASSERT_FALSE(message.empty()) << client.ErrText();
    Pause(1500);
    const Geometry g = GeometryOf(message);
    // The envelope's right-click menu: Copy, Next Item, Previous Item.
    Xdo("mousemove " + Pt(g.x + 300, g.y + 60) + " click 3");
    Pause(800);
    Xdo("key Down Down Return");
    ASSERT_TRUE(peer.WaitFor("\"Review notes\" opened")) << peer.Text() << client.ErrText();
    EXPECT_FALSE(FindWindow("Review notes").empty()) << client.ErrText();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
