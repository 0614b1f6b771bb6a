// The real program on the X display against the demo world: the windows of
// the forms the demo server serves show whole. Administration > New User opens
// the user form with its fields, its Save and Close buttons and, below the
// split bar, the body with its whole edit bar and ruler (a reference picture);
// Save sends what was typed. Edit > Find in a folder opens the search form
// with nothing below its Search button but the status bar (a reference
// picture): no sliver of a body's bars squeezed under it.
#include <gtest/gtest.h>

#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/demo_desktop.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

TEST(DisplayDemoForms, TheNewUserAndFindWindowsShowTheirFormsWhole) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    DemoDesktop demo;
    ASSERT_EQ(demo.Start(), "");
    WorldPeer& peer = demo.peer;
    const std::string dir = demo.home.Path();

    // Administration > New User: third from the menu's end.
    ASSERT_TRUE(ChooseByKeys(GeometryOf(demo.desktop), 'a', "Up Up Up Return"));
    ASSERT_TRUE(peer.WaitFor("type=QVuf id=2200")) << peer.Text();
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("User").empty(); })) << peer.Text();
    const std::string user = FindWindow("User");
    const long userOff = SettledDifferingPixels(user, dir + "/user.png", "new_user_window.png", 60);
    EXPECT_GE(userOff, 0);
    EXPECT_LE(userOff, 60) << "see " << dir << "/user.png";
    // The user ID typed, then the form's own Save button.
    const Geometry u = GeometryOf(user);
    Xdo("mousemove " + Pt(u.x + 200, u.y + 60) + " click 1");
    Xdo("type --delay 60 zed");
    Xdo("mousemove " + Pt(u.x + 222, u.y + 151) + " click 1");
    EXPECT_TRUE(peer.WaitFor("id=1029")) << peer.Text();
    Xdo("mousemove " + Pt(u.x + 313, u.y + 151) + " click 1");
    EXPECT_TRUE(WaitUntil([] { return FindWindow("User").empty(); })) << "Close left the window open";

    // Announcements, the desktop's last row as it sorts them by name from Z
    // to A, and its Edit > Find.
    Xdo("windowfocus --sync " + demo.desktop);
    const Geometry view = FolderViewArea(GeometryOf(demo.desktop));
    Xdo("mousemove " + Pt(view.x + 150, view.y + 10) + " click 1");
    Pause(400);
    Xdo("key --delay 80 End Return");
    ASSERT_TRUE(peer.WaitFor("\"Announcements\" opened")) << peer.Text();
    const std::string folder = FindWindow("Announcements");
    ASSERT_FALSE(folder.empty());
    Settle(folder);
    ASSERT_TRUE(ChooseByKeys(GeometryOf(folder), 'e', "Down Down Return"));
    ASSERT_TRUE(peer.WaitFor("type=QVft id=8000")) << peer.Text();
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Find").empty(); })) << peer.Text();
    const long findOff = SettledDifferingPixels(FindWindow("Find"), dir + "/find.png", "find_window.png", 60);
    EXPECT_GE(findOff, 0);
    EXPECT_LE(findOff, 60) << "see " << dir << "/find.png";

    EXPECT_EQ(demo.StopClient(), "");
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
