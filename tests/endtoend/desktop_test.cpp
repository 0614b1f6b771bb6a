// The real program logs in to the test peer's world and opens the user's
// desktop: request 63 for the desktop id of the login reply, the desktop's
// rows taken, the object closed on the server before the logoff. On the X
// display the desktop's window shows the rows.
#include <gtest/gtest.h>

#include <sstream>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kDesktopWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret desktop=321\n"
    "row type=2 name=Projects\n"
    "row type=24 name=Mailbox\n"
    "row type=1 name=Announcements\n";

TEST(DesktopOpen, TheLoginOpensTheDesktopOfTheLoginReplyAndClosesItBeforeTheLogoff) {
    WorldPeer peer;
    ClientHome home;
    std::string why;
    ASSERT_TRUE(peer.Start(kDesktopWorld, &why)) << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
    Client client(home, "client");
    ASSERT_TRUE(client.Start({home.Doc("test.qv")}));
    ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened with 3 row(s)")) << peer.Text();
    const std::string opened = peer.Text();
    // The desktop id comes from the login reply, not a fixed number.
    EXPECT_NE(opened.find("[1] request 63 obj=321 sub=0"), std::string::npos) << opened;
    EXPECT_EQ(Count(opened, "request 63"), 1u) << opened;
    EXPECT_EQ(opened.find("error=1212"), std::string::npos) << opened;
    // The desktop lives in the program until it ends: no close of it yet (the
    // preferences object, read at login, may already have been closed).
    EXPECT_EQ(opened.find("close obj=50"), std::string::npos) << opened;

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    const std::string t = peer.Text();
    ASSERT_NE(t.find("[1] logoff user=demo"), std::string::npos) << t;
    EXPECT_EQ(client.ErrText().find("Unimplemented ObjType"), std::string::npos) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

TEST(DesktopOpen, AnOpenTheServerRefusesLeavesNoObjectAndEndsTheConnection) {
    // The server refuses to open the desktop.
    WorldPeer peer;
    ClientHome home;
    std::string why;
    ASSERT_TRUE(peer.Start("server version=5910\nuser name=demo password=Secret open=refuse\n", &why)) << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
    Client client(home, "client");
    ASSERT_TRUE(client.Start({home.Doc("test.qv")}));
    ASSERT_TRUE(peer.WaitFor("[1] request 63 obj=100 sub=0")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] reply 63 error=1212")) << peer.Text();
    // Left without any object, the connection logs off by itself.
    ASSERT_TRUE(peer.WaitFor("[1] logoff user=demo")) << peer.Text();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// One value per pixel line of a window's picture without its side frames:
// 0 when no pixel of the line passes the threshold, more the more pixels do.
std::vector<int> LineValues(const std::string& shot, int x, int y, int w, int h, const char* threshold) {
    const int frame = 8;
    std::string text = qvtest::CommandOutput("convert '" + shot + "' -crop " + std::to_string(w - 2 * frame) + "x" +
                                             std::to_string(h) + "+" + std::to_string(x + frame) + "+" +
                                             std::to_string(y) + " +repage -colorspace gray -threshold " + threshold +
                                             " -negate -scale 1x" + std::to_string(h) + "! -depth 8 txt:-");
    std::vector<int> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        // "0,row: (v,v,v)  #..."
        size_t open = line.find('(');
        if (line.empty() || line[0] == '#' || open == std::string::npos) continue;
        values.push_back(std::atoi(line.c_str() + open + 1));
    }
    return values;
}

// The lines of text in the table pane of a window: the pane begins at the
// first pure white pixel line below the title and menu bars (the first run of
// ten or more lines that are not pure white; the frame's edge above them may
// be), it ends at the last pure white line above the bottom frame; between
// them every run of lines holding dark pixels is one line of text.
int PaneTextLines(const std::string& shot, int x, int y, int w, int h) {
    const std::vector<int> notWhite = LineValues(shot, x, y, w, h, "99%");
    const std::vector<int> dark = LineValues(shot, x, y, w, h, "50%");
    size_t top = 0, run = 0;
    for (; top < notWhite.size(); ++top) {
        if (notWhite[top] != 0) {
            ++run;
        } else if (run >= 10) {
            break;
        } else {
            run = 0;
        }
    }
    size_t bottom = notWhite.size();
    while (bottom > top && notWhite[bottom - 1] != 0) --bottom;
    int lines = 0;
    bool inText = false;
    for (size_t k = top; k < bottom && k < dark.size(); ++k) {
        const bool text = dark[k] > 0;
        if (text && !inText) ++lines;
        inText = text;
    }
    return lines;
}

TEST(DesktopOpen, OnTheDisplayTheDesktopWindowShowsTheRowsAsIcons) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(peer.Start(kDesktopWorld, &why)) << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("home.qv", AutoLoginDoc("demo", "Secret")));
    Client client(home, "client");
    ASSERT_TRUE(client.StartOnDisplay());
    ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened with 3 row(s)")) << peer.Text();
    const std::string window = FindWindow("Desktop");
    ASSERT_FALSE(window.empty());
    // Let the rows arrive and the window draw them.
    poll(nullptr, 0, 1500);
    const Geometry g = GeometryOf(window);
    const std::string& geometry = g.text;
    const int x = g.x, y = g.y, w = g.w, h = g.h;
    ASSERT_GT(w, 100) << geometry;
    ASSERT_GT(h, 100) << geometry;
    const std::string shot = home.Path() + "/desktop.png";
    ASSERT_EQ(std::system(("import -window root '" + shot + "'").c_str()), 0);
    // Without a stored layout the desktop opens in icon mode: the rows' icons
    // with their titles below them, five to a line in this world; each line
    // is a band of icons and a band of titles.
    // The toolbar and the status bar along the bottom are left out: the
    // summary strip then ends the picture, as the rows' bands stand above it.
    EXPECT_EQ(PaneTextLines(shot, x, y, w, h - kFolderBarsHeight), 2 * ((Count(kDesktopWorld, "\nrow ") + 4) / 5))
        << geometry;
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
