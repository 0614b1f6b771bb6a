// The login window of the real program on the X display (Xvfb under
// tools/test), driven as a person would: a document that does not log in by
// itself shows the window with the user ID filled in and the password field
// empty; typing the password and pressing Return (Connect is the default
// button) logs in by challenge, closes the window and opens the desktop; the
// connections list then shows the session's row; closing the desktop, the
// connection's last window, ends the connection, and the logoff notice says
// so.
#include <gtest/gtest.h>

#include <cctype>
#include <sstream>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_picture.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kLoginDisplayWorld[] =
    "server version=5910 number=1 site=\"Quenvar Demo\"\n"
    "user name=demo password=Secret desktop=321\n"
    "row type=2 name=Projects\n"
    "row type=24 name=Mailbox\n";

// The document of a registered user whose password is not stored.
std::string ManualDoc() {
    return "AUTOLOGIN = 0\rGUEST = 0\rUSERID = \"demo\"\rSERVER = \"127.0.0.1\"\rCONNVIA = \"TCP-IP.ZOV\"\r";
}

std::string FindLoginWindow(const std::string& name) {
    std::istringstream list(
        qvtest::CommandOutput("xdotool search --onlyvisible --name '^" + name + "$' 2>/dev/null"));
    std::string window;
    std::getline(list, window);
    return window;
}

// Ctrl+W to a window, as typed on the keyboard: the window takes the focus
// and the keys go through the X server's input. (Keys sent to the window
// itself would fail on their releases, which reach a window the press has
// already closed.)
int CloseByKeyboard(const std::string& window) {
    return std::system(("xdotool windowfocus --sync " + window + " key ctrl+w").c_str());
}

TEST(DisplayLogin, TypingThePasswordAndPressingConnectLogsInAndOpensTheDesktop) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(peer.Start(kLoginDisplayWorld, &why)) << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("demo.qv", ManualDoc()));
    Client client(home, "client");
    ASSERT_TRUE(client.StartOnDisplay({home.Doc("demo.qv")}));

    std::string login;
    ASSERT_TRUE(WaitUntil([&] { return !(login = FindLoginWindow("Quenvar Login")).empty(); })) << client.ErrText();
    // Nothing goes out until the user presses Connect.
    Settle(login, kNothingMoreMs);
    EXPECT_EQ(peer.Text().find("accepted"), std::string::npos) << peer.Text();

    // The caret blinks, and the connect time of the connections list counts
    // the seconds: a few hundred pixels of a window may differ from its
    // reference picture between runs.
    const long loginDiff = DifferingPixels(login, home.Path() + "/login.png", "login_window.png");
    EXPECT_GE(loginDiff, 0);
    EXPECT_LE(loginDiff, 60) << "see " << home.Path() << "/login.png";

    // The password field has the focus: the user ID is there already.
    ASSERT_EQ(std::system(("xdotool type --window " + login + " --delay 30 Secret").c_str()), 0);
    ASSERT_EQ(std::system(("xdotool key --window " + login + " Return").c_str()), 0);

    ASSERT_TRUE(peer.WaitFor("[1] login-reply user=demo error=0")) << peer.Text() << client.ErrText();
    ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened with 2 row(s)")) << peer.Text();
    const std::string t = peer.Text();
    EXPECT_NE(t.find("[1] login user=demo method=3 password=none response=ok"), std::string::npos) << t;
    // The user's preferences are read before the desktop opens.
    EXPECT_NE(t.find("[1] request 7 obj=6 sub=-1 mode=0"), std::string::npos) << t;
    EXPECT_NE(t.find("[1] request 63 obj=321 sub=0"), std::string::npos) << t;
    EXPECT_LT(t.find("[1] request 7 obj=6"), t.find("[1] request 63")) << t;
    // The window closes once logged in; the desktop's window is on the screen.
    EXPECT_TRUE(WaitUntil([&] { return FindLoginWindow("Quenvar Login").empty(); }));
    std::string desktop;
    ASSERT_TRUE(WaitUntil([&] { return !(desktop = FindLoginWindow("Desktop")).empty(); }));

    // List Connections (Ctrl+Shift+L): one row, the site and the user, no
    // session limit ("-"), one item open.
    ASSERT_EQ(std::system(("xdotool key --window " + desktop + " ctrl+shift+l").c_str()), 0);
    std::string list;
    ASSERT_TRUE(WaitUntil([&] { return !(list = FindLoginWindow("Connections List")).empty(); })) << client.ErrText();
    Settle(list);
    const long listDiff = DifferingPixels(list, home.Path() + "/connections.png", "connections_list.png");
    EXPECT_GE(listDiff, 0);
    EXPECT_LE(listDiff, 400) << "see " << home.Path() << "/connections.png";

    // Closing the list leaves the connection; closing its last window (Ctrl+W)
    // ends it.
    ASSERT_EQ(CloseByKeyboard(list), 0);
    EXPECT_TRUE(WaitUntil([&] { return FindLoginWindow("Connections List").empty(); }));
    SettleUnderPointer(kNothingMoreMs);
    EXPECT_EQ(peer.Text().find("[1] logoff"), std::string::npos) << peer.Text();
    ASSERT_EQ(CloseByKeyboard(desktop), 0);
    EXPECT_TRUE(peer.WaitFor("[1] close obj=50")) << peer.Text();
    EXPECT_TRUE(peer.WaitFor("[1] logoff user=demo")) << peer.Text() << client.ErrText();
    // The user learns of it: the notice names the site and the user.
    EXPECT_TRUE(WaitUntil([&] { return !FindLoginWindow("Quenvar Demo : demo").empty(); })) << client.ErrText();

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
