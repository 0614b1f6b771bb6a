// The real program on the X display, logged in to a world whose user has the
// demo's features: a received message's File > Message menu replies (request 25,
// the reply opening in a window of its own) and forwards (request 24, the
// forward opening likewise); a new message with text typed in asks before it closes,
// and Cancel keeps it with its text; once sent, its Message menu takes it
// back (request 26 with 1).
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>

#include <cstdlib>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// The demo user's features: uploads, replies to all, unsend, forward.
const char kMessageMenusDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret privileges=0x182001D0\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Mailbox rows=2 rect=60,120,300,700\n"
    "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"Release plan\" "
    "body=\"Release plan for Friday\\nThanks\" styles=old rect=40,360,400,900\n"
    "reply folder=Mailbox row=1 subject=\"Re: Release plan\"\n"
    "person name=\"Bo Chen\" class=5\n";


// File > Message in the window at `g`: the pointer on the submenu's item (the
// one below Print Layout), Right opens it with its first enabled command
// chosen, then `keys`.
void MessageMenu(const Geometry& g, const std::string& keys) {
    Xdo("mousemove " + Pt(g.x + 21, g.y + 32) + " click 1");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("mousemove " + Pt(g.x + 51, g.y + 350));
    SettleUnderPointer();
    Xdo("key Right");
    SettleUnderPointer();
    Xdo("key " + keys);
}

TEST(DisplayMessageMenus, AReceivedMessageRepliesAndForwardsFromItsMessageMenu) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kMessageMenusDisplayWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    const Geometry d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)")) << peer.Text();
    const std::string mailbox = FindWindow("Mailbox");
    ASSERT_FALSE(mailbox.empty());
    Settle(mailbox);
    const Geometry m = GeometryOf(mailbox);
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] request 7 obj=51 sub=0")) << peer.Text();
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Release plan").empty(); })) << peer.Text();
    const std::string received = FindWindow("Release plan");
    Settle(received);
    // Message: Next in Thread, then Reply.
    Xdo("windowfocus --sync " + received);
    MessageMenu(GeometryOf(received), "Down Return");
    ASSERT_TRUE(peer.WaitFor("[1] reply request obj=")) << peer.Text() << client.ErrText();
    EXPECT_NE(peer.Text().find("mode=0"), std::string::npos) << peer.Text();
    // The reply is a new row of the mailbox, which opens by itself.
    ASSERT_TRUE(peer.WaitFor("[1] reply row obj=51 row=1")) << peer.Text() << client.ErrText();
    ASSERT_TRUE(peer.WaitFor("[1] request 7 obj=51 sub=1")) << peer.Text() << client.ErrText();
    // Back in the received message: Message, then Forward, after Reply.
    SettleUnderPointer();
    Xdo("windowfocus --sync " + received);
    MessageMenu(GeometryOf(received), "Down Down Return");
    ASSERT_TRUE(peer.WaitFor("[1] forward request obj=")) << peer.Text() << client.ErrText();
    // The forward is a new message of its own, in a window titled with its
    // subject.
    EXPECT_TRUE(WaitUntil([] { return !FindWindow("Fwd: Release plan").empty(); })) << peer.Text() << client.ErrText();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// Next in Thread on the last message of its thread (the server answers
// 1062): the user is told "End of thread." in a box, and no window opens.
TEST(DisplayMessageMenus, NextInThreadPastTheEndOfTheThreadSaysSo) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start("server version=5910\n"
                      "user name=demo password=Secret privileges=0x182001D0\n"
                      "row type=24 name=Mailbox\n"
                      "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
                      "folder name=Mailbox rows=1 rect=60,120,300,700\n"
                      "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"Release plan\" "
                      "body=\"Release plan for Friday\" rect=40,360,400,900\n");
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    const Geometry d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=51 \"Mailbox\" opened with 1 row(s)")) << peer.Text();
    const std::string mailbox = FindWindow("Mailbox");
    ASSERT_FALSE(mailbox.empty());
    Settle(mailbox);
    const Geometry m = GeometryOf(mailbox);
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Release plan").empty(); })) << peer.Text();
    const std::string received = FindWindow("Release plan");
    Settle(received);
    Xdo("windowfocus --sync " + received);
    // Message: its first item, Next in Thread.
    MessageMenu(GeometryOf(received), "Return");
    ASSERT_TRUE(peer.WaitFor("[1] request 63 obj=51 sub=0")) << peer.Text();
    ASSERT_TRUE(WaitUntil([&] { return client.ErrText().find("End of thread.") != std::string::npos; }, 20000))
        << client.ErrText() << peer.Text();
    const std::string err = client.ErrText();
    EXPECT_NE(err.rfind("[message box]", err.find("End of thread.")), std::string::npos) << err;
    SettleDialog();
    Xdo("key --delay 150 Return");
    EXPECT_TRUE(WaitUntil([] { return TopDialog().empty(); }, 10000));
    EXPECT_EQ(Count(qvtest::CommandOutput("xdotool search --onlyvisible --name '^Release plan$' 2>/dev/null"), "\n"),
              1u);
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

TEST(DisplayMessageMenus, AWrittenMessageAsksBeforeItClosesAndIsTakenBackAfterItIsSent) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kMessageMenusDisplayWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    Xdo("windowfocus --sync " + shown.window);
    Xdo("key ctrl+n");
    ASSERT_TRUE(peer.WaitFor("[1] compose obj=")) << peer.Text();
    const std::string message = FindWindow("New Message");
    ASSERT_FALSE(message.empty()) << peer.Text();
    Settle(message);
    const Geometry g = GeometryOf(message);
    Xdo("windowfocus --sync " + message);
    Xdo("type --delay 60 'bo c'");
    Xdo("mousemove " + Pt(g.x + 294, g.y + 123) + " click 1");
    ASSERT_TRUE(peer.WaitFor("matches=1")) << peer.Text();
    SettleUnderPointer();
    Xdo("type --delay 60 'Kept text'");
    Xdo("key Tab");
    ASSERT_TRUE(peer.WaitFor("compose-subject obj=51 \"Kept text\"")) << peer.Text();
    Xdo("mousemove " + Pt(g.x + 250, g.y + 300) + " click 1");
    SettleUnderPointer();
    Xdo("type --delay 60 'Not sent yet.'");
    SettleUnderPointer();
    // Closing asks; Escape answers Cancel and the message stays with its
    // text.
    Xdo("key ctrl+w");
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Save Changes").empty(); })) << client.ErrText() << peer.Text();
    const std::string box = FindWindow("Save Changes");
    Settle(box);
    Xdo("windowfocus --sync " + box);
    Xdo("key Escape");
    SettleUnderPointer(kNothingMoreMs);
    EXPECT_FALSE(FindWindow("Kept text").empty()) << client.ErrText();
    EXPECT_EQ(peer.Text().find("close obj=51"), std::string::npos) << peer.Text();
    // File > Send.
    Xdo("windowfocus --sync " + message);
    Xdo("mousemove " + Pt(g.x + 21, g.y + 32) + " click 1");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("mousemove " + Pt(g.x + 36, g.y + 72) + " click 1");
    ASSERT_TRUE(peer.WaitFor("] sent obj=51")) << peer.Text() << client.ErrText();
    EXPECT_NE(peer.Text().find("subject=\"Kept text\" body=\"Not sent yet.\""), std::string::npos) << peer.Text();
    // Message: Next in Thread, Reply, Forward, then Unsend.
    SettleUnderPointer();
    Xdo("windowfocus --sync " + message);
    MessageMenu(g, "Down Down Down Return");
    ASSERT_TRUE(peer.WaitFor("] unsend obj=")) << peer.Text() << client.ErrText();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
