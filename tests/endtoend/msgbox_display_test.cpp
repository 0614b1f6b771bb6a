// The real program on the X display answers its questions from the keyboard
// alone: a message box that opens takes the keys (no click into it first),
// Return presses the button with the focus (the leftmost shown, Cancel in a
// Delete question), Escape cancels, Tab moves to the next button, and once the
// box is gone the keys are back with the window that asked.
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
    "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"Release plan\" "
    "body=\"Green by Thursday.\" styles=old rect=40,360,400,900 flags=4\n"
    "message folder=Mailbox row=1 from=\"Bo Chen\" to=\"Demo User\" subject=\"Review notes\" "
    "body=\"Notes\" styles=old rect=320,360,600,900\n";

void Xdo(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }
void Pause(int ms) { poll(nullptr, 0, ms); }
std::string Pt(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

TEST(DisplayMessageBoxKeys, TheDeleteQuestionIsAnsweredByKeysAlone) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start(kWorld), "");
    Geometry list;
    ASSERT_EQ(shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)", "Mailbox", &list), "");
    Xdo("mousemove " + Pt(list.x + 120, list.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(shown.peer.WaitFor("\"Release plan\" opened")) << shown.peer.Text();
    ASSERT_FALSE(FindWindow("Release plan").empty()) << shown.client->ErrText();
    Pause(1500);
    const Geometry g = GeometryOf(FindWindow("Release plan"));
    // The pointer rests on the message, away from where the box opens, so the
    // keys cannot reach the box by following the pointer.
    const std::string rest = Pt(g.x + 30, g.y + g.h - 30);

    // Delete from the message's right-click menu (Copy, Delete, ...) asks;
    // the box is answered by `keys` alone, typed once it is on the screen.
    // True when the box went away.
    auto ask = [&](const std::string& keys) {
        Xdo("mousemove " + Pt(g.x + 300, g.y + 60) + " click 3");
        Pause(800);
        Xdo("key Down Down Return");
        Xdo("mousemove " + rest);
        if (FindWindow("Delete Document").empty()) return false;
        Pause(700);
        Xdo("key --delay 150 " + keys);
        return WaitUntil([] { return !WindowShown("Delete Document"); }, 5000);
    };
    // Return at once presses Cancel, where the box puts the focus.
    ASSERT_TRUE(ask("Return")) << "Return did not answer the box\n" << shown.client->ErrText();
    Pause(500);
    // Escape cancels.
    ASSERT_TRUE(ask("Escape")) << "Escape did not close the box\n" << shown.client->ErrText();
    Pause(500);
    EXPECT_EQ(Count(shown.peer.Text(), "row-delete"), 0u) << shown.peer.Text();
    EXPECT_TRUE(WindowShown("Release plan"));
    // Tab moves to Delete, whose Return deletes the message.
    ASSERT_TRUE(ask("Tab Return")) << "Tab and Return did not answer the box\n" << shown.client->ErrText();
    EXPECT_TRUE(shown.peer.WaitFor("row-delete obj=51 row=0")) << shown.peer.Text() << shown.client->ErrText();
    EXPECT_TRUE(WaitUntil([] { return !WindowShown("Release plan"); })) << "the window stays";
    EXPECT_EQ(shown.Stop(), "");
}

}  // namespace
