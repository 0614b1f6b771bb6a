// The preferences dialog of the real program on the X display (Xvfb under
// tools/test): File > Preferences... in the desktop window opens the user's
// preferences as the server keeps them; on the Calendaring tab the user
// clears "Show week numbers" and presses OK, and the server is told the new
// value of that preference.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kWorld[] =
    "server version=5910 number=1 site=\"Quenvar Demo\"\n"
    "user name=demo password=Secret desktop=321\n"
    "row type=2 name=Projects\n";

void Xdo(const std::string& args) { ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args; }
void Pause(int ms) { poll(nullptr, 0, ms); }
std::string Pt(int x, int y) { return std::to_string(x) + " " + std::to_string(y); }

// In the desktop window: the File menu and its Preferences... item; in the
// preferences dialog: the Calendaring tab, its first check box and OK.
constexpr int kFileX = 21, kFileY = 32, kPreferencesX = 54, kPreferencesY = 352;
constexpr int kCalendarTabX = 67, kCalendarTabY = 35, kWeekNumbersX = 20, kWeekNumbersY = 73, kOKX = 50, kOKY = 248;

TEST(DisplayPreferences, AChangedPreferenceGoesBackToTheServer) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    const std::string& desktop = shown.window;
    const Geometry& g = shown.geometry;
    Xdo("windowfocus --sync " + desktop);
    Xdo("mousemove " + Pt(g.x + kFileX, g.y + kFileY) + " click 1");
    Pause(500);
    Xdo("mousemove " + Pt(g.x + kPreferencesX, g.y + kPreferencesY) + " click 1");
    // The preferences are read from the server before the dialog shows.
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Preferences").empty(); })) << client.ErrText();
    const std::string prefs = FindWindow("Preferences");
    Pause(1000);
    const Geometry p = GeometryOf(prefs);
    Xdo("mousemove " + Pt(p.x + kCalendarTabX, p.y + kCalendarTabY) + " click 1");
    Pause(500);
    Xdo("mousemove " + Pt(p.x + kWeekNumbersX, p.y + kWeekNumbersY) + " click 1");
    Pause(300);
    Xdo("mousemove " + Pt(p.x + kOKX, p.y + kOKY) + " click 1");
    // Week numbers (preference 1150) were on; now they are off.
    EXPECT_TRUE(peer.WaitFor("pref-edit obj=40 id=1150 type=7 value=0000")) << peer.Text() << client.ErrText();
    EXPECT_TRUE(WaitUntil(
        [] { return qvtest::CommandOutput("xdotool search --onlyvisible --name '^Preferences$' 2>/dev/null").empty(); },
        5000));

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
