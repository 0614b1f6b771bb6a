// The real program on the X display: the desktop window opens with its
// toolbar along its bottom edge; the user grabs the bar by its grip and drops
// it just below the menu bar. The bar then stands at the window's top, the
// rows and the summary strip move down by the bar's thickness and show just
// as they did.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kToolbarDragWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=Announcements\n"
    "row type=24 name=Mailbox\n"
    "row type=2 name=Projects\n"
    "row type=1 name=Zeta\n"
    "desktop flags=0x40 rect=40,40,330,360 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n";

// Saves the whole screen to `path`; false when it cannot.
bool Shoot(const std::string& path) { return std::system(("import -window root '" + path + "'").c_str()) == 0; }

// A digest of the pixels of a part of a saved screen, relative to the window at
// `w`; empty when it cannot be read.
std::string Area(const std::string& path, const Geometry& w, int x, int y, int width, int height) {
    return qvtest::CommandOutput("convert '" + path + "' -crop " + std::to_string(width) + "x" +
                                 std::to_string(height) + "+" + std::to_string(w.x + x) + "+" +
                                 std::to_string(w.y + y) + " +repage -format %# info:");
}

TEST(DisplayToolbarDrag, TheDesktopsToolbarDraggedByItsGripToTheTopDocksThereAndTheRowsMoveDownWhole) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string dir = NewFolder("toolbar-drag");
    ShownDesktop shown;
    why = shown.Start(kToolbarDragWorld, {}, 4);
    ASSERT_TRUE(why.empty()) << why;
    const Geometry d = shown.geometry;
    const Geometry view = FolderViewArea(d);
    const int viewTop = view.y - d.y;
    // The bar's first four buttons (open, print, properties, delete: their
    // inner rows, clear of the bar's edge lines and its grip; the view buttons
    // after them show the current view checked once the bar is brought up to
    // date, which may come later).
    const int barTop = d.h - kFolderBarsHeight;
    const int buttonsX = 20, buttonsW = 92, buttonsY = 6, buttonsH = 20;
    const std::string before = dir + "/before.png";
    ASSERT_TRUE(Shoot(before));
    const std::string buttons = Area(before, d, buttonsX, barTop + buttonsY, buttonsW, buttonsH);
    // The column titles and the four rows.
    constexpr int kRowsHeight = 70;
    const std::string rows = Area(before, d, 4, viewTop, d.w - 8, kRowsHeight);
    ASSERT_FALSE(buttons.empty());
    ASSERT_FALSE(rows.empty());

    // Press on the grip, move off it and up over the window's top strip in
    // steps, and let go there. (With the button held the display follows the
    // pointer through relative moves.)
    const int gripX = d.x + 7, gripY = FolderToolbarMiddleY(d);
    const int toX = d.x + d.w / 2, toY = view.y + 8;
    Xdo("mousemove " + Pt(gripX, gripY) + " mousedown 1");
    SettleUnderPointer();
    int atX = gripX, atY = gripY;
    for (int step = 1; step <= 8; ++step) {
        const int nx = gripX + (toX - gripX) * step / 8, ny = gripY + (toY - gripY) * step / 8;
        Xdo("mousemove_relative -- " + Pt(nx - atX, ny - atY));
        atX = nx;
        atY = ny;
        Pause(150);
    }
    Xdo("mousemove_relative -- 2 0");
    Pause(300);
    Xdo("mouseup 1");
    Xdo("mousemove " + Pt(d.x + d.w / 2, d.y + d.h + 40));
    Settle(shown.window, 400);

    // The window kept its size; the bar's buttons are just below the menu bar
    // and the rows, moved down by the bar's thickness, are all there as before.
    const Geometry after = GeometryOf(shown.window);
    EXPECT_EQ(after.w, d.w);
    EXPECT_EQ(after.h, d.h);
    // The rows are looked for from the bar's lower edge on: a bar 20 to 40
    // pixels thick, the rows whole below it.
    const std::string shot = dir + "/after.png";
    std::string movedButtons;
    int rowsBelow = -1;
    WaitUntil(
        [&] {
            if (!Shoot(shot)) return false;
            movedButtons = Area(shot, d, buttonsX, viewTop + buttonsY, buttonsW, buttonsH);
            rowsBelow = -1;
            for (int down = 20; down <= 40 && rowsBelow < 0; ++down)
                if (Area(shot, d, 4, viewTop + down, d.w - 8, kRowsHeight) == rows) rowsBelow = down;
            return movedButtons == buttons && rowsBelow > 0;
        },
        15000);
    EXPECT_EQ(movedButtons, buttons) << "the bar's buttons are not at the window's top: " << shot;
    EXPECT_GT(rowsBelow, 0) << "the rows are not all there below the bar: " << shot;
    // Where the bar stood, the bottom of the rows' pane shows now.
    EXPECT_NE(Area(shot, d, buttonsX, barTop + buttonsY, buttonsW, buttonsH), buttons) << shot;
    // The window's lower part, from the last empty row of the list through
    // its scroll bar and the summary strip to the status bar: nothing of the
    // summary strip or the bar drawn where they stood before.
    const std::string lower = dir + "/lower.png";
    ASSERT_EQ(std::system(("convert '" + shot + "' -crop " + std::to_string(d.w - 8) + "x56+" + std::to_string(d.x + 4) +
                           "+" + std::to_string(d.y + barTop - 24) + " +repage '" + lower + "'")
                              .c_str()),
              0);
    const long off = DifferingFromReference(lower, "toolbar_dragged_up_lower.png");
    EXPECT_GE(off, 0);
    EXPECT_LE(off, 20) << "see " << lower;

    why = shown.Stop();
    EXPECT_TRUE(why.empty()) << why;
}

}  // namespace
