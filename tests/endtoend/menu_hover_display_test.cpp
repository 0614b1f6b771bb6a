// The real program's menus on the X display, worked by the pointer alone: in
// the desktop's File menu, the pointer resting on New opens its sub-menu
// beside it after the menu show delay; the pointer inside the sub-menu keeps
// it open; resting on another item of the File menu closes it again.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/endtoend/window_picture.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kMenuHoverWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=Announcements\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180\n";

// The pop-up menus on the screen now, from left to right.
std::vector<Geometry> HoverMenusShown() {
    std::istringstream list(qvtest::CommandOutput("xdotool search --onlyvisible --name '^Pop-up menu$' 2>/dev/null"));
    std::vector<Geometry> menus;
    for (std::string w; std::getline(list, w);) {
        const Geometry g = GeometryOf(w);
        if (g.w > 0) menus.push_back(g);
    }
    std::sort(menus.begin(), menus.end(), [](const Geometry& a, const Geometry& b) { return a.x < b.x; });
    return menus;
}

// Waits until `count` pop-up menus are on the screen; the menus then shown.
std::vector<Geometry> HoverMenusWhen(size_t count, int ms = 10000) {
    std::vector<Geometry> menus;
    WaitUntil([&] { return (menus = HoverMenusShown()).size() == count; }, ms);
    return menus;
}

// What the screen shows in a menu's area: the share of its pixels darker
// than half (its items' text and marks), and the colour of its top left
// inside the border (its face).
struct HoverMenuPicture {
    double dark = -1;
    std::string face;
};

HoverMenuPicture HoverPictureOf(const Geometry& m, const std::string& shot) {
    HoverMenuPicture p;
    if (std::system(("import -window root '" + shot + "'").c_str()) != 0) return p;
    const std::string crop = "'" + shot + "' -crop " + std::to_string(m.w) + "x" + std::to_string(m.h) + "+" +
                             std::to_string(m.x) + "+" + std::to_string(m.y) + " +repage";
    const std::string mean = qvtest::CommandOutput("convert " + crop + " -colorspace gray -threshold 50% -format '%[fx:mean]' info:");
    if (!mean.empty()) p.dark = 1.0 - std::atof(mean.c_str());
    p.face = qvtest::CommandOutput("convert " + crop + " -format '%[pixel:p{2,2}]' info:");
    return p;
}

TEST(DisplayMenus, ThePointerRestingOnNewOpensItsSubMenuAndRestingElsewhereClosesIt) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kMenuHoverWorld);
    ASSERT_TRUE(why.empty()) << why;
    Client& client = *shown.client;
    const Geometry& d = shown.geometry;
    const std::string dir = shown.home.Path();
    // File, by a click on its title in the menu bar.
    Xdo("mousemove " + Pt(d.x + 60, d.y + 10) + " click 1");
    SettleUnderPointer();
    Xdo("mousemove " + Pt(d.x + 21, d.y + 32) + " click 1");
    std::vector<Geometry> menus = HoverMenusWhen(1);
    ASSERT_EQ(menus.size(), 1u) << "the File menu did not open";
    const Geometry file = menus[0];
    // New is the File menu's fourth item; the pointer only moves onto it.
    const int newX = d.x + 44, newY = d.y + 108;
    ASSERT_GT(newY, file.y);
    ASSERT_LT(newY, file.y + file.h);
    Xdo("mousemove " + Pt(newX - 4, newY));
    Xdo("mousemove " + Pt(newX, newY));
    menus = HoverMenusWhen(2);
    ASSERT_EQ(menus.size(), 2u) << "resting on New opened no sub-menu";
    const Geometry sub = menus[1];
    EXPECT_GE(sub.x, file.x + file.w - 2) << "the sub-menu does not stand beside the File menu";
    EXPECT_LE(sub.y, newY);
    EXPECT_GT(sub.y + sub.h, newY);
    // On the screen: the sub-menu's face as the File menu's, and its items'
    // text drawn on it.
    WaitSettled(shown.window, 250, 3000);
    const HoverMenuPicture subShown = HoverPictureOf(sub, dir + "/sub.png");
    const HoverMenuPicture fileShown = HoverPictureOf(file, dir + "/file.png");
    EXPECT_FALSE(subShown.face.empty());
    EXPECT_EQ(subShown.face, fileShown.face) << "see " << dir << "/sub.png";
    EXPECT_GT(subShown.dark, 0.02) << "no items drawn in the sub-menu; see " << dir << "/sub.png";
    // Into the sub-menu, across to its first item: it stays open.
    Xdo("mousemove " + Pt(sub.x + 10, newY));
    Xdo("mousemove " + Pt(sub.x + 30, sub.y + 10));
    Pause(1200);
    EXPECT_EQ(HoverMenusShown().size(), 2u) << "the sub-menu closed with the pointer in it";
    // Back onto the File menu's first item: after the delay the sub-menu
    // closes and the File menu stays.
    const int firstY = file.y + 12;
    Xdo("mousemove " + Pt(newX, firstY));
    menus = HoverMenusWhen(1);
    ASSERT_EQ(menus.size(), 1u) << "resting on another item left the sub-menu open";
    EXPECT_EQ(menus[0].x, file.x);
    // Onto New again: it opens again, and Escape twice closes both.
    Xdo("mousemove " + Pt(newX, newY));
    EXPECT_EQ(HoverMenusWhen(2).size(), 2u) << "resting on New a second time opened nothing";
    Xdo("key Escape");
    EXPECT_EQ(HoverMenusWhen(1).size(), 1u);
    Xdo("key Escape");
    EXPECT_EQ(HoverMenusWhen(0).size(), 0u);
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
}

}  // namespace
