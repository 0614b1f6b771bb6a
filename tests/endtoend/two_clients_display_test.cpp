// Two copies of the program on one X display without a window manager, one
// logged in as demo and one as Ann: the second one's desktop opens beside the
// first one's, not over it; a press on a window of either brings it forward
// and gives that program the keyboard, so that what is typed next goes to the
// window pressed, never to the other program's.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kTwoClientsWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret first=Demo last=User\n"
    "user name=ann password=apple first=Ann last=Lee\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n";

// One of the two programs, in a home of its own without the debug console.
struct OneClient {
    ClientHome home;
    std::unique_ptr<Client> client;
    std::string desktop;  // the desktop's window, as xdotool names it

    // Empty when the program is logged in and its desktop, of `rows` rows,
    // shows on connection `conn` in a window titled "Desktop", with whose
    // desktop it is after a slash, else what went wrong.
    std::string Start(const WorldPeer& peer, const std::string& user, const std::string& password, int conn,
                      int rows = 1) {
        if (!home.Make(peer.Port())) return "the home was not made";
        std::ofstream(home.Path() + "/QVIC.INI") << "[QVSetup]\n";
        if (!home.WriteDoc(user + ".qv", AutoLoginDoc(user, password))) return "no settings document";
        client = std::make_unique<Client>(home, user);
        if (!client->StartOnDisplay({home.Doc(user + ".qv")})) return "the program did not start";
        if (!peer.WaitFor("[" + std::to_string(conn) + "] desktop obj=50 opened with " + std::to_string(rows) +
                          " row(s)"))
            return peer.Text();
        desktop = Window("Desktop( / .*)?");
        if (desktop.empty()) return "no desktop window of " + user;
        Settle(desktop);
        // The login's last windows (and their placing) come a moment after the
        // desktop's rows.
        Pause(1500);
        return {};
    }

    // This program's visible window titled exactly `title`, waited for a
    // while; empty when none came.
    std::string Window(const std::string& title, int ms = 10000) const {
        std::string found;
        WaitUntil(
            [&] {
                std::istringstream list(qvtest::CommandOutput("xdotool search --all --onlyvisible --pid " +
                                                              std::to_string(client->Pid()) + " --name '^" + title +
                                                              "$' 2>/dev/null"));
                return static_cast<bool>(std::getline(list, found));
            },
            ms);
        return found;
    }

    int Count(const std::string& title) const {
        std::istringstream list(qvtest::CommandOutput("xdotool search --all --onlyvisible --pid " +
                                                      std::to_string(client->Pid()) + " --name '^" + title +
                                                      "$' 2>/dev/null"));
        int n = 0;
        for (std::string line; std::getline(list, line);) n += !line.empty();
        return n;
    }

    std::string Stop() {
        if (!client) return {};
        client->Signal(SIGTERM);
        const int status = client->Wait();
        std::string why = status == 0 ? "" : "ended with " + std::to_string(status) + "\n" + client->ErrText();
        client.reset();
        return why;
    }
};

// Ctrl+N after a press on one program's window opens a new message in that
// program: first in Ann's, pressed on a row of her desktop, then in demo's,
// pressed on its desktop's title bar while Ann's program had the keyboard.
TEST(DisplayTwoClients, DesktopsOpenApartAndAPressGivesThatProgramTheKeyboard) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    std::string started;
    ASSERT_TRUE(peer.Start(kTwoClientsWorld, &started)) << started;
    OneClient demo, ann;
    ASSERT_EQ(demo.Start(peer, "demo", "Secret", 1), "");
    ASSERT_EQ(ann.Start(peer, "ann", "apple", 2), "");

    // Each program opens its desktop at the place the server keeps: the
    // second one goes beside the first instead of over it.
    const Geometry a = GeometryOf(ann.desktop);
    const Geometry d = GeometryOf(demo.desktop);
    const bool apart = a.x >= d.x + d.w || d.x >= a.x + a.w || a.y >= d.y + d.h || d.y >= a.y + a.h;
    ASSERT_TRUE(apart) << "Ann's desktop hides demo's: " << a.text << "\n" << d.text;

    struct Step {
        const char* what;
        OneClient* program;
        OneClient* other;
        int x, y;  // where the press goes
        int conn;
    } steps[] = {
        {"a row of Ann's desktop", &ann, &demo, a.x + 100, a.y + 61, 2},
        {"the title bar of demo's desktop", &demo, &ann, d.x + 100, d.y + 8, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const int before = s.program->Count("New Message"), otherBefore = s.other->Count("New Message");
        Xdo("mousemove " + Pt(s.x, s.y) + " click 1");
        SettleUnderPointer();
        Xdo("key ctrl+n");
        const std::string line = "[" + std::to_string(s.conn) + "] compose obj=";
        EXPECT_TRUE(WaitUntil([&] { return Count(peer.Text(), line) > static_cast<size_t>(before); }, 20000))
            << peer.Text();
        EXPECT_TRUE(WaitUntil([&] { return s.program->Count("New Message") > before; }, 20000))
            << "no new message window in the program pressed";
        EXPECT_EQ(s.other->Count("New Message"), otherBefore) << "the keys went to the other program";
        PastDoubleClickTime();
    }
    EXPECT_EQ(ann.Stop(), "");
    EXPECT_EQ(demo.Stop(), "");
    EXPECT_EQ(peer.Stop(), 0);
}

// The demo as a newcomer starts it, demo's program and then Ann's on the
// same server: each desktop window says whose desktop it is, so the two are
// told apart at a glance (and on the desktop's window list).
TEST(DisplayTwoClients, EachDesktopIsTitledWithItsUsersName) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool", "xwininfo"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    std::string started;
    ASSERT_TRUE(peer.Start(DemoWorld(), &started)) << started;
    OneClient demo, ann;
    ASSERT_EQ(demo.Start(peer, "demo", "demo", 1, DemoRows()), "");
    ASSERT_EQ(ann.Start(peer, "ann", "apple", 2, DemoRows()), "");
    struct Shown {
        OneClient* program;
        const char* title;
    } shown[] = {{&demo, "Desktop / Demo User"}, {&ann, "Desktop / Ann Lee"}};
    for (const Shown& s : shown) {
        SCOPED_TRACE(s.title);
        // The desktop is on the screen (mapped), and it is the one window of
        // its program with that title.
        EXPECT_NE(qvtest::CommandOutput("xwininfo -id " + s.program->desktop).find("IsViewable"), std::string::npos);
        EXPECT_EQ(qvtest::CommandOutput("xdotool getwindowname " + s.program->desktop), std::string(s.title) + "\n");
        EXPECT_EQ(s.program->Count(s.title), 1);
    }
    EXPECT_NE(qvtest::CommandOutput("xdotool getwindowname " + demo.desktop),
              qvtest::CommandOutput("xdotool getwindowname " + ann.desktop));
    EXPECT_EQ(ann.Stop(), "");
    EXPECT_EQ(demo.Stop(), "");
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
