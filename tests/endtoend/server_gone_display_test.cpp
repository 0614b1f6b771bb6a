// The real program on the X display after its server has gone: the link's
// failure is reported once, and opening a row afterwards says that the
// program is no longer connected instead of doing nothing.
#include <gtest/gtest.h>

#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kFailed[] =
    "[message box] : The communication link has failed. Your requests can no longer be transmitted to the server.";
const char kNotConnected[] = "[message box] : You are not connected to the Quenvar server. Please log in again.";

TEST(DisplayServerGone, ARowOpenedAfterTheServerWentSaysTheProgramIsNotConnected) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start("server version=5910\nuser name=demo password=Secret\nrow type=24 name=Mailbox\n"
                          "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n"),
              "");
    // The server goes: the failure comes in a box, which OK closes.
    shown.peer.Stop();
    ASSERT_TRUE(WaitUntil([&] { return shown.client->ErrText().find(kFailed) != std::string::npos; }, 20000))
        << shown.client->ErrText();
    std::string box = SettleDialog();
    ASSERT_FALSE(box.empty());
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] { return TopDialog().empty(); }, 5000)) << "the box stayed";
    // A double click on the row: a box says why nothing opens.
    PastDoubleClickTime();
    Xdo("mousemove " + Pt(shown.geometry.x + 80, shown.geometry.y + 61) + " click --repeat 2 --delay 80 1");
    EXPECT_TRUE(WaitUntil([&] { return shown.client->ErrText().find(kNotConnected) != std::string::npos; }, 10000))
        << shown.client->ErrText();
    box = SettleDialog();
    ASSERT_FALSE(box.empty()) << "no box on the screen";
    Xdo("key Return");
    EXPECT_TRUE(WaitUntil([&] { return TopDialog().empty(); }, 5000)) << "the box stayed";
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    shown.client.reset();
}

}  // namespace
