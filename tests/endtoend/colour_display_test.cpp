// A colour field of the real program on the X display: the text colour box
// on a new message's control bar opens the colour chooser, a pop-up of
// sixteen swatches; a click on the red swatch sets the colour, and text typed
// afterwards is drawn in red.
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// The pixels of a clearly red shade (red above 150, green and blue below 90:
// text is drawn with softened edges) in the screen's rectangle; -1 when the
// screen could not be read.
int RedPixels(int x, int y, int w, int h) {
    const std::string out = qvtest::CommandOutput("import -window root -crop " + std::to_string(w) + "x" +
                                                  std::to_string(h) + "+" + std::to_string(x) + "+" +
                                                  std::to_string(y) + " +repage png:- 2>/dev/null | "
                                                  "convert png:- -format %c histogram:info:- 2>/dev/null");
    if (out.empty()) return -1;
    int red = 0;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        // "   count: (r,g,b) #RRGGBB name"
        int count = 0, r = 0, g = 0, b = 0;
        if (std::sscanf(line.c_str(), " %d: (%d,%d,%d", &count, &r, &g, &b) == 4 && r > 150 && g < 90 && b < 90)
            red += count;
    }
    return red;
}

TEST(DisplayColourChooser, TheTextColourBoxOpensTheSwatchesAndTheRedOneColoursTheText) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    WorldPeer peer;
    ClientHome home;
    ASSERT_TRUE(peer.Start("server version=5910\n"
                           "user name=demo password=Secret privileges=0x40\n"
                           "row type=24 name=Mailbox\n"
                           "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n",
                           &why))
        << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
    Client client(home, "client");
    ASSERT_TRUE(client.StartOnDisplay({home.Doc("test.qv")}));
    ASSERT_TRUE(peer.WaitFor("desktop obj=")) << peer.Text();
    const std::string desktop = FindWindow("Desktop");
    ASSERT_FALSE(desktop.empty()) << client.ErrText();
    Settle(desktop);
    Xdo("windowfocus --sync " + desktop);
    Xdo("key ctrl+n");
    ASSERT_TRUE(peer.WaitFor("[1] compose obj=")) << peer.Text();
    const std::string message = FindWindow("New Message");
    ASSERT_FALSE(message.empty()) << peer.Text();
    Settle(message, 1000);
    const Geometry g = GeometryOf(message);
    // Into the body, then the control bar's text colour box (right of the
    // font size box).
    Xdo("mousemove " + Pt(g.x + 250, g.y + 300) + " click 1");
    Settle(message);
    // No red in the body yet.
    const int bodyX = g.x + 10, bodyY = g.y + 228, bodyW = 480, bodyH = 150;
    EXPECT_EQ(RedPixels(bodyX, bodyY, bodyW, bodyH), 0);
    // The swatches' pop-up stands below the box. On a loaded machine the
    // click can come before the bar takes it: the pop-up is asked for again.
    bool swatches = false;
    for (int attempt = 0; attempt < 3 && !swatches; ++attempt) {
        Xdo("mousemove " + Pt(g.x + 230, g.y + 203) + " click 1");
        swatches = WaitUntil([&] { return RedPixels(g.x + 238, g.y + 235, 12, 12) > 100; }, 8000);
    }
    ASSERT_TRUE(swatches) << "no red swatch came\n" << client.ErrText();
    // The red swatch is the second of the second row, pressed and released a
    // moment later.
    Settle(message);
    Xdo("mousemove " + Pt(g.x + 244, g.y + 241) + " mousedown 1 sleep 0.3 mouseup 1");
    Settle(message);
    // Text typed now is red.
    Xdo("mousemove " + Pt(g.x + 250, g.y + 380));
    Xdo("type --delay 30 'Red words here'");
    Settle(message);
    EXPECT_TRUE(WaitUntil([&] { return RedPixels(bodyX, bodyY, bodyW, bodyH) > 40; }, 5000))
        << RedPixels(bodyX, bodyY, bodyW, bodyH);
    client.Signal(SIGTERM);
    client.Wait();
    peer.Stop();
}

}  // namespace
