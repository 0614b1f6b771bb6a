// The real program on the X display after its server has gone: the link's
// failure is reported once, the session's windows and the connections list
// show that it is no longer connected, and opening a row afterwards says why
// nothing opens and offers the login again.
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

// The lamps of the connections list's State column.
const char kServerGoneOnlineLamp[] = "rgb(0,170,0)";
const char kServerGoneOfflineLamp[] = "rgb(204,0,0)";

// How many pixels of the window are exactly `colour` now.
long ServerGoneColourCount(const std::string& window, const std::string& colour) {
    const std::string out = qvtest::CommandOutput("import -window " + window + " png:- 2>/dev/null | convert - -fill black +opaque '" +
                                                  colour + "' -fill white -opaque '" + colour +
                                                  "' -format '%[fx:round(mean*w*h)]' info: 2>/dev/null");
    return out.empty() ? -1 : std::atol(out.c_str());
}

// Presses Return on every message box that comes within `ms`; how many.
int ServerGoneAnswerBoxes(int ms) {
    int answered = 0;
    while (WaitUntil([] { return !TopDialog().empty(); }, ms)) {
        Settle(TopDialog(), 150);
        Xdo("key Return");
        ++answered;
        WaitUntil([] { return TopDialog().empty(); }, 3000);
        if (answered > 4) break;
    }
    return answered;
}

// The demo user with a Mailbox on the desktop.
const char kServerGoneWorld[] =
    "server version=5910\nuser name=demo password=Secret\nrow type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n";

// The server stops: empty once the link's failure was reported and its box is
// on the screen, else what went wrong.
std::string ServerGoneStopServer(ShownDesktop& shown) {
    shown.peer.Stop();
    if (!WaitUntil([&] { return shown.client->ErrText().find(kFailed) != std::string::npos; }, 20000))
        return "the failure was not reported\n" + shown.client->ErrText();
    if (SettleDialog().empty()) return "no box on the screen";
    return {};
}

// Return on the box that is up: empty once it went.
std::string ServerGoneAnswerBox() {
    Xdo("key Return");
    return WaitUntil([&] { return TopDialog().empty(); }, 5000) ? "" : "the box stayed";
}

TEST(DisplayServerGone, TheSessionShowsItIsNotConnectedAndARowOpenedSaysWhyAndOffersTheLogin) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start(kServerGoneWorld), "");
    // The connections list while connected: its row's lamp is green.
    Xdo("key --window " + shown.window + " ctrl+shift+l");
    const std::string list = FindWindow("Connections List");
    ASSERT_FALSE(list.empty()) << shown.client->ErrText();
    Settle(list);
    EXPECT_GT(ServerGoneColourCount(list, kServerGoneOnlineLamp), 20);
    EXPECT_EQ(ServerGoneColourCount(list, kServerGoneOfflineLamp), 0);

    // The server goes: the failure comes in a box, which OK closes.
    ASSERT_EQ(ServerGoneStopServer(shown), "");
    ASSERT_EQ(ServerGoneAnswerBox(), "");

    // The desktop's title says that it is no longer connected, and the
    // connections list's lamp turned red.
    EXPECT_TRUE(WaitUntil([&] { return WindowShown("Desktop \\(Not connected\\)"); }, 5000)) << shown.client->ErrText();
    EXPECT_FALSE(WindowShown("Desktop"));
    ASSERT_TRUE(WaitUntil([&] { return ServerGoneColourCount(list, kServerGoneOfflineLamp) > 20; }, 5000));
    EXPECT_EQ(ServerGoneColourCount(list, kServerGoneOnlineLamp), 0);
    // The list lies over the desktop's row: it closes (Ctrl+W).
    const Geometry l = GeometryOf(list);
    Xdo("mousemove " + Pt(l.x + l.w / 2, l.y + l.h - 10) + " click 1");
    Xdo("key ctrl+w");
    ASSERT_TRUE(WaitUntil([&] { return !WindowShown("Connections List"); }, 5000));

    // A double click on the row: a box says why nothing opens, and the login
    // window comes back with the session's document.
    const std::string desktop = FindWindow("Desktop \\(Not connected\\)");
    ASSERT_FALSE(desktop.empty());
    const Geometry g = GeometryOf(desktop);
    PastDoubleClickTime();
    Xdo("mousemove " + Pt(g.x + 80, g.y + 61) + " click --repeat 2 --delay 80 1");
    EXPECT_TRUE(WaitUntil([&] { return shown.client->ErrText().find(kNotConnected) != std::string::npos; }, 10000))
        << shown.client->ErrText();
    ASSERT_FALSE(SettleDialog().empty()) << "no box on the screen";
    Xdo("key Return");
    EXPECT_TRUE(WaitUntil([&] { return WindowShown("Quenvar Login"); }, 10000)) << shown.client->ErrText();
    // The document logs in by itself, and that fails too while the server
    // is gone: its box is answered, and the login window stays.
    ServerGoneAnswerBoxes(5000);
    EXPECT_TRUE(WindowShown("Quenvar Login"));
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    shown.client.reset();
}

}  // namespace

namespace {

// A key for a command of the folder's own (New Message, Ctrl+N) after the
// server went: the same answer as a row, not the set-up of a new service.
TEST(DisplayServerGone, AFoldersCommandByItsKeySaysTheProgramIsNotConnectedAndOffersTheLogin) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start(kServerGoneWorld), "");
    ASSERT_EQ(ServerGoneStopServer(shown), "");
    ASSERT_EQ(ServerGoneAnswerBox(), "");
    const std::string desktop = FindWindow("Desktop \\(Not connected\\)");
    ASSERT_FALSE(desktop.empty());
    const Geometry g = GeometryOf(desktop);
    Xdo("mousemove " + Pt(g.x + 80, g.y + 61) + " click 1");
    SettleUnderPointer();
    Xdo("key ctrl+n");
    EXPECT_TRUE(WaitUntil([&] { return shown.client->ErrText().find(kNotConnected) != std::string::npos; }, 10000))
        << shown.client->ErrText();
    ASSERT_FALSE(SettleDialog().empty()) << "no box on the screen";
    Xdo("key Return");
    EXPECT_TRUE(WaitUntil([&] { return WindowShown("Quenvar Login"); }, 10000)) << shown.client->ErrText();
    ServerGoneAnswerBoxes(5000);
    EXPECT_FALSE(WindowShown("Service Setup"));
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    shown.client.reset();
}

}  // namespace

namespace {

// A stop signal while the link's failure box is up ends the program: the box
// takes its cancel answer, and nothing else asks on the way out.
TEST(DisplayServerGone, AStopSignalWhileTheFailureBoxIsUpEndsTheProgram) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start(kServerGoneWorld), "");
    ASSERT_EQ(ServerGoneStopServer(shown), "");
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(10000), 0) << shown.client->ErrText();
    shown.client.reset();
}

}  // namespace

