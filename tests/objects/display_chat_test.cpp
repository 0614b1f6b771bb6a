// The real program on the X display in a chat of the peer's world with a
// second user on a connection of this process: a double click on the chat's
// desktop row opens the chat window (request 7), the other user's arrival and
// line reach it, a line typed into the window and ended with Return goes as
// request 58 and reaches the other user, a participant's résumé and calendar
// are asked for (a double click, the line's right-click menu) and Who's Online
// invites from a list titled "Invite", and the other's leaving is sent to the
// program; the window's picture matches its reference.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <string>

#include "platform/display_driver.h"
#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/objects/chat_session.h"
#include "tests/foundation/program_chain.h"
#include "tests/harness/recording_app.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;
using chatsession::Drive;

const char kChatWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "user name=ann password=apple\n"
    "row type=14 name=\"Lobby Chat\"\n"
    "person name=ann\n"
    "person name=bob\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n";


// Closes the message box the program shows (the newest window, which has no
// name) with its default button.
void CloseMessageBox() {
    Pause(1000);
    const std::string box = NewestNamelessWindow();
    ASSERT_FALSE(box.empty());
    Xdo("windowfocus --sync " + box + " key Return");
    Pause(500);
}

TEST(DisplayChat, TwoUsersChatThroughThePeerAndTheWindowShowsIt) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kChatWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    ClientHome& home = shown.home;
    Client& client = *shown.client;
    const Geometry d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] chat obj=51 \"Lobby Chat\" joined by demo with 0 other(s)")) << peer.Text();
    const std::string window = FindWindow("Lobby Chat");
    ASSERT_FALSE(window.empty()) << peer.Text();

    // The second user, in this process.
    ZOVRegisterTCPPorts();
    CQVConnObject::Initialize(10);
    ProgramResourceChain resources;
    const QvDisplayDriver* old = QvInstallDisplayDriver(&QvNullDisplayDriver());
    ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
    cliente2e::RecordingConn* conn = chatsession::LogIn(peer.Port(), "ann", "apple");
    ASSERT_NE(conn, nullptr) << peer.Text();
    CChat* ann = chatsession::JoinByName(conn, "Lobby Chat");
    ASSERT_NE(ann, nullptr) << peer.Text();
    ASSERT_TRUE(Drive([&] { return ann->TranscriptText() == "ann has joined the chat.\r"; })) << peer.Text();
    EXPECT_EQ(ann->Participant(0), "demo");
    // The program hears of the arrival (the participant, then event 1 on line 1).
    EXPECT_TRUE(peer.WaitFor("[1] chat event obj=51 line=1 code=1")) << peer.Text();
    ASSERT_EQ(ann->GetForm()->SetText(kChatLineField, "hello demo", 10), 1);
    ann->DoCommand(kCmdChatSend);
    EXPECT_TRUE(peer.WaitFor("[1] chat event obj=51 line=1 code=0")) << peer.Text();

    // Typed into the program's line field (it has the focus) and ended with Return.
    Pause(1000);
    const Geometry g = GeometryOf(window);
    // A click into the line field (below the caption and the menu bar).
    Xdo("mousemove " + Pt(g.x + 280, g.y + 78) + " click 1");
    Pause(500);
    Xdo("type --delay 60 'hi ann'");
    Xdo("key Return");
    EXPECT_TRUE(peer.WaitFor("[1] chat line obj=51 \"hi ann\"")) << peer.Text();
    EXPECT_TRUE(Drive([&] {
        return ann->TranscriptText() == "ann has joined the chat.\rann: hello demo\rdemo: hi ann\r";
    })) << ann->TranscriptText();

    // A double click on ann's participant line asks for her résumé; the
    // line's right-click menu offers Résumé and Open User Calendar first.
    // This server keeps no résumés: each answer is a message to close.
    constexpr int kAnnLineX = 40, kAnnLineY = 89;
    // Chooses from the line's right-click menu with the keys.
    auto fromLineMenu = [&](const std::string& keys) {
        Xdo("mousemove " + Pt(g.x + kAnnLineX, g.y + kAnnLineY) + " click 3");
        Pause(500);
        Xdo("key " + keys);
    };
    Xdo("mousemove " + Pt(g.x + kAnnLineX, g.y + kAnnLineY) + " click --repeat 2 --delay 80 1");
    EXPECT_TRUE(peer.WaitFor("[1] resume obj=51 sub=1 kind=0")) << peer.Text();
    CloseMessageBox();
    fromLineMenu("Down Return");
    EXPECT_TRUE(peer.WaitFor("[1] resume obj=51 sub=1 kind=3")) << peer.Text();
    CloseMessageBox();
    fromLineMenu("Down Down Return");
    EXPECT_TRUE(peer.WaitFor("[1] resume obj=51 sub=1 kind=9")) << peer.Text();
    CloseMessageBox();
    // Who's Online, the item after the participant's, asks for the users
    // online for the chat and lists them under "Invite"; the one picked is
    // invited with the list's row (request 34).
    fromLineMenu("Down Down Down Return");
    ASSERT_TRUE(peer.WaitFor("[1] online list=")) << peer.Text();
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Invite").empty(); })) << client.ErrText() << peer.Text();
    Pause(1000);
    Xdo("windowfocus --sync " + FindWindow("Invite"));
    Xdo("key Down Return");
    EXPECT_TRUE(peer.WaitFor("[1] pick obj=-1 list=")) << peer.Text();
    EXPECT_NE(peer.Text().find("index=1 kind=0 pos=0 name=\"bob\""), std::string::npos) << peer.Text();
    EXPECT_EQ(Count(peer.Text(), "[1] pick obj="), 1u) << peer.Text();
    EXPECT_TRUE(WaitUntil([] {
        return qvtest::CommandOutput("xdotool search --onlyvisible --name '^Invite$' 2>/dev/null").empty();
    })) << "the list closes with the pick";

    // The second user leaves: the program is told (event 2 for line 1).
    conn->Disconnect(false);
    EXPECT_TRUE(peer.WaitFor("[1] chat event obj=51 line=1 code=2")) << peer.Text();
    Pause(1000);
    const std::string shot = home.Path() + "/chat.png";
    ASSERT_EQ(std::system(("import -window root '" + shot + "'").c_str()), 0);
    const std::string colours = qvtest::CommandOutput("convert '" + shot + "' -crop " + std::to_string(g.w) + "x" +
                                                      std::to_string(g.h) + "+" + std::to_string(g.x) + "+" +
                                                      std::to_string(g.y) + " +repage -format %k info:");
    EXPECT_GT(std::atoi(colours.c_str()), 3) << "the chat window shows its form and transcript";
    // The participant left, the transcript with its bold names and every
    // event, the line field emptied after sending.
    const long diff = DifferingPixels(window, home.Path() + "/chat_window.png", "chat_window.png");
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, 60) << "see " << home.Path() << "/chat_window.png";

    delete ann;
    delete conn;
    qvharness::CloseStage();
    QvInstallDisplayDriver(old);
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
