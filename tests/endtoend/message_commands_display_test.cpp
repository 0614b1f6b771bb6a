// The real program on the X display with a received message open from the
// mailbox: the message window's right-click menu moves to the next message of
// the list it came from, and deletes the message after asking.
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
    "message folder=Mailbox row=0 from=\"Ann Lee\" subject=\"Release plan\" body=\"Green by Thursday.\" flags=4\n"
    "message folder=Mailbox row=1 from=\"Bo Chen\" subject=\"Review notes\" body=\"Draft notes.\"\n";

void Xdo(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }
void Pause(int ms) { poll(nullptr, 0, ms); }
std::string Pt(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// The mailbox's first message open in its own window, on the display.
class DisplayMessageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = display.Open({"xdotool"});
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(shown.Start(kWorld), "");
        Geometry list;
        ASSERT_EQ(shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)", "Mailbox", &list), "");
        Xdo("mousemove " + Pt(list.x + 120, list.y + 61) + " click --repeat 2 --delay 80 1");
        ASSERT_TRUE(shown.peer.WaitFor("\"Release plan\" opened")) << shown.peer.Text();
        const std::string message = FindWindow("Release plan");
        ASSERT_FALSE(message.empty()) << shown.client->ErrText();
        Pause(1500);
        g = GeometryOf(message);
    }
    // Opens the envelope's right-click menu and works it with the keys.
    void ChooseFromMenu(const std::string& keys) {
        Xdo("mousemove " + Pt(g.x + 300, g.y + 60) + " click 3");
        Pause(800);
        Xdo("key " + keys);
    }
    // The program ends cleanly, and so does the server.
    void End() {
        shown.client->Signal(SIGTERM);
        EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
        EXPECT_EQ(shown.peer.Stop(), 0);
    }
    qvtest::DisplaySession display;
    ShownDesktop shown;
    Geometry g;
};

TEST_F(DisplayMessageCommands, NextItemFromTheMessagesMenuOpensTheListsNextMessage) {
    // Copy, Delete, Next Item, Previous Item.
    ChooseFromMenu("Down Down Down Return");
    ASSERT_TRUE(shown.peer.WaitFor("\"Review notes\" opened")) << shown.peer.Text() << shown.client->ErrText();
    EXPECT_FALSE(FindWindow("Review notes").empty()) << shown.client->ErrText();
    End();
}

TEST_F(DisplayMessageCommands, DeleteFromTheMessagesMenuAsksThenDeletesItsRow) {
    ChooseFromMenu("Down Down Return");
    const std::string box = FindWindow("Delete Document");
    ASSERT_FALSE(box.empty()) << shown.client->ErrText();
    Pause(500);
    const Geometry b = GeometryOf(box);
    Xdo("mousemove " + Pt(b.x + 358, b.y + 73) + " click 1");
    ASSERT_TRUE(shown.peer.WaitFor("row-delete obj=51 row=0")) << shown.peer.Text() << shown.client->ErrText();
    // The window goes with its object.
    EXPECT_TRUE(shown.peer.WaitFor("close obj=52")) << shown.peer.Text();
    EXPECT_TRUE(WaitUntil([] { return !WindowShown("Release plan"); })) << "the window stays";
    End();
}

}  // namespace
