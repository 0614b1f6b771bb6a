// The real program on the X display: a conference's status bar, along the
// bottom of its window, counts the selected rows and the unread ones ("1 Item
// selected. 100 Unread"), and keeps counting the unread ones after the rows
// were sorted by another column and after the selection changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/endtoend/window_picture.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// Every third of the conference's generated rows is unread: 100 of 300.
const char kStatusUnreadWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=Announcements\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180\n"
    "folder name=Announcements rows=300 flags=0x40 rect=60,120,420,700 sortword=0x0300\n";

// The left part of a folder window's status bar, where its text stands.
Geometry StatusTextOf(const Geometry& w) {
    Geometry g;
    g.x = w.x + 2;
    g.y = w.y + w.h - 2 - kFolderStatusBarHeight;
    g.w = 240;
    g.h = kFolderStatusBarHeight;
    return g;
}

// The pixels in which the screen's area differs from the reference picture,
// waited for until at most `most` differ (within `ms`); the last count, -1
// when no picture could be made.
long StatusAgainstReference(const Geometry& g, const std::string& shot, const std::string& reference, long most,
                            int ms) {
    long off = -1;
    WaitUntil(
        [&] {
            const std::string screen = shot + ".screen.png";
            if (std::system(("import -window root '" + screen + "'").c_str()) != 0) return false;
            const std::string crop = "convert '" + screen + "' -crop " + std::to_string(g.w) + "x" +
                                     std::to_string(g.h) + "+" + std::to_string(g.x) + "+" + std::to_string(g.y) +
                                     " +repage '" + shot + "'";
            if (std::system(crop.c_str()) != 0) return false;
            off = DifferingFromReference(shot, reference);
            if (off >= 0 && off <= most) return true;
            Pause(200);
            return false;
        },
        ms);
    return off;
}

// The most pixels in which the screen's area differed from the reference
// picture in pictures taken one after another for `ms`; -1 when a picture
// could not be made. The status bar's text is made again at the program's
// idle passes: a text that lacks a part for a moment is caught here.
long StatusWhileWatched(const Geometry& g, const std::string& shot, const std::string& reference, int ms) {
    long worst = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    int taken = 0;
    while (std::chrono::steady_clock::now() < deadline || taken < 3) {
        const std::string at = shot + "." + std::to_string(taken++) + ".png";
        if (std::system(("import -window root -crop " + std::to_string(g.w) + "x" + std::to_string(g.h) + "+" +
                         std::to_string(g.x) + "+" + std::to_string(g.y) + " +repage '" + at + "'")
                            .c_str()) != 0)
            return -1;
        const long off = DifferingFromReference(at, reference);
        if (off < 0) return -1;
        worst = std::max(worst, off);
    }
    return worst;
}

TEST(DisplayFolderStatus, TheUnreadCountStaysInTheStatusBarAfterASortAndASelection) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kStatusUnreadWorld);
    ASSERT_TRUE(why.empty()) << why;
    const std::string dir = shown.home.Path();
    Geometry c;
    why = shown.OpenFirstRow("[1] folder obj=51 \"Announcements\" opened with 300 row(s)", "Announcements", &c);
    ASSERT_TRUE(why.empty()) << why;
    const std::string conference = FindWindow("Announcements");
    const Geometry status = StatusTextOf(c);
    // Once every row came, the first one selected: "1 Item selected. 100 Unread".
    WaitSettled(conference, 1000, 20000);
    long off = StatusAgainstReference(status, dir + "/opened.png", "folder_status_unread.png", 10, 20000);
    EXPECT_GE(off, 0);
    EXPECT_LE(off, 10) << "see " << dir << "/opened.png";
    // Sorted by the subject column (a click on its title): the same counts.
    // Watched from the click on: it never lacks the unread count.
    Xdo("mousemove " + Pt(c.x + 330, c.y + 45) + " click 1");
    off = StatusWhileWatched(status, dir + "/sorted", "folder_status_unread.png", 2500);
    EXPECT_GE(off, 0);
    EXPECT_LE(off, 10) << "the unread count went with the sort; see " << dir << "/sorted.*.png";
    // Two rows selected, a click on one and a Control-click on the next:
    // "2 Items selected. 100 Unread".
    Xdo("mousemove " + Pt(c.x + 200, c.y + 61) + " click 1");
    PastDoubleClickTime();
    Xdo("mousemove " + Pt(c.x + 200, c.y + 61 + 13) + " keydown ctrl click 1 keyup ctrl");
    off = StatusAgainstReference(status, dir + "/selected.png", "folder_status_two_selected_unread.png", 10, 3000);
    EXPECT_GE(off, 0);
    EXPECT_LE(off, 10) << "see " << dir << "/selected.png";
    off = StatusWhileWatched(status, dir + "/selected", "folder_status_two_selected_unread.png", 2000);
    EXPECT_GE(off, 0);
    EXPECT_LE(off, 10) << "see " << dir << "/selected.png";

    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(shown.peer.Stop(), 0);
}

}  // namespace
