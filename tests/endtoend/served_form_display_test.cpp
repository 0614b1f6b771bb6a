// The real program on the X display, logged in to a world that serves a
// message form of its own ('QVuf' 12001, tools/gen_lines_form.py): the
// buttons the form's lines of fields 13300 to 13304 define join the message
// window's toolbar after the window's own buttons, and a click on one carries
// out its command; the form's Remove Line button (command 112) takes away the
// line of its repeating group whose field has the focus, and the server is
// told to delete that line's editable field (request 11).
#include <gtest/gtest.h>

#include <signal.h>

#include <cstdlib>
#include <string>
#include <utility>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

using namespace appe2e;

// The user may forward; the mailbox's first row opens with the served form.
std::string World(const std::string& message) {
    return "server version=5910\n"
           "user name=demo password=Secret privileges=0x182001D0\n"
           "row type=24 name=Mailbox\n"
           "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
           "folder name=Mailbox rows=2 rect=60,120,300,700\n"
           "resource type=QVuf id=12001 data=" +
           qvtest::SourceDir() + "/tests/peer/worlds/forms/lines12001.qvuf\n" + message +
           "reply folder=Mailbox row=1 subject=\"Re: Work order\"\n";
}

// The form's layout (tools/gen_lines_form.py), in the form's own pixels: the
// repeating group's lines from 60 down, 22 high, the item field of a line from
// 77 to 275 across, and the Remove Line button under the group's four lines.
constexpr int kLinesTop = 60;
constexpr int kLineHeight = 22;
constexpr int kItemLeft = 77;
constexpr int kItemRight = 275;
constexpr int kRemoveTop = kLinesTop + 4 * kLineHeight + 8;
constexpr int kRemoveLeft = 75;
constexpr int kRemoveHeight = 22;

// The dark pixels (darker than mid grey: text, an icon's lines) of the part
// `g` (window pixels) of the window's picture, which is written to `shot`.
long DarkPixels(const std::string& window, const Geometry& g, const std::string& shot) {
    if (std::system(("import -window " + window + " '" + shot + "'").c_str()) != 0) return -1;
    const std::string n = qvtest::CommandOutput(
        "convert '" + shot + "' -crop " + std::to_string(g.w) + "x" + std::to_string(g.h) + "+" +
        std::to_string(g.x) + "+" + std::to_string(g.y) +
        " +repage -colorspace gray -threshold 50% -negate -format '%[fx:round(mean*w*h)]' info:");
    return std::atol(n.c_str());
}

// Opens the mailbox from the desktop and its first row; the message window's
// id and geometry, or empty when it did not come.
std::string OpenWorkOrder(ShownDesktop& shown, Geometry* g) {
    const Geometry d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    if (!shown.peer.WaitFor("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)")) return {};
    const std::string mailbox = FindWindow("Mailbox");
    if (mailbox.empty()) return {};
    Settle(mailbox);
    const Geometry m = GeometryOf(mailbox);
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61) + " click --repeat 2 --delay 80 1");
    if (!shown.peer.WaitFor("[1] message obj=") || !WaitUntil([] { return !FindWindow("Work order").empty(); }))
        return {};
    const std::string window = FindWindow("Work order");
    Settle(window);
    *g = GeometryOf(window);
    return window;
}

}  // namespace

// The demo desktop of a world with the "Work order" message, that message's
// window open on the display.
class DisplayServedForm : public ::testing::Test {
protected:
    // Starts the world with the mailbox row `row` and opens its message;
    // false (with the reason recorded) when it did not come.
    bool OpenWith(const std::string& row) {
        const std::string why = display.Open({"xdotool", "import", "convert"});
        if (!why.empty()) {
            skipped = why;
            return false;
        }
        const std::string started = shown.Start(World(row));
        EXPECT_TRUE(started.empty()) << started;
        if (!started.empty()) return false;
        window = OpenWorkOrder(shown, &g);
        EXPECT_FALSE(window.empty()) << shown.peer.Text() << shown.client->ErrText();
        return !window.empty();
    }
    qvtest::DisplaySession display;
    ShownDesktop shown;
    std::string skipped, window;
    Geometry g;
};

TEST_F(DisplayServedForm, TheFormsButtonsJoinTheToolbarAndAClickCarriesOutTheirCommand) {
    // Two button lines: Forward with the program's own Forward icon, and an
    // address with no icon of its own (the program's icon 390 stands in).
    if (!OpenWith("message folder=Mailbox row=0 form=12001 from=\"Ann Lee\" subject=\"Work order\" "
                  "body=\"Please see the lines.\" "
                  "line-number=13300:0:154 line=13301:0:Forward line=13302:0: line-number=13303:0:11154 "
                  "line=13304:0:\"Forward it\" "
                  "line-number=13300:1:390 line=13301:1:Help line=13302:1:http://quenvar.example/help "
                  "line-number=13303:1:0 line=13304:1:\"Read the help\"\n")) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    EXPECT_NE(peer.Text().find("type=QVuf id=12001"), std::string::npos) << "the form is the server's: " << peer.Text();
    EXPECT_NE(peer.Text().find("fetch served"), std::string::npos) << "the form is the server's: " << peer.Text();

    // A received message's bar (658) holds the window's own buttons; the
    // served ones follow its last.
    const std::pair<int, int> own = ToolbarTemplateBoxes("objecttoolbars.rc", 658);
    const int buttons = own.first, spacers = own.second;
    ASSERT_GT(buttons, 0);
    auto cell = [&](int n) {
        const int middle = ToolbarButtonMiddleX(g, buttons + n, spacers) - g.x;
        return Geometry{middle - 8, ObjectToolbarMiddleY(g) - g.y - 8, 16, 16, {}};
    };
    const std::string dir = shown.home.Path();
    EXPECT_GT(DarkPixels(window, cell(0), dir + "/bar.png"), 10) << "the Forward button shows; see " << dir << "/bar.png";
    EXPECT_GT(DarkPixels(window, cell(1), dir + "/bar.png"), 10) << "the Help button shows; see " << dir << "/bar.png";
    EXPECT_EQ(DarkPixels(window, cell(2), dir + "/bar.png"), 0) << "nothing after them; see " << dir << "/bar.png";

    // A click on the served Forward button forwards the message.
    ASSERT_EQ(Count(peer.Text(), "forward request obj="), 0u) << peer.Text();
    Xdo("mousemove " + Pt(ToolbarButtonMiddleX(g, buttons, spacers), ObjectToolbarMiddleY(g)) + " click 1");
    EXPECT_TRUE(peer.WaitFor("[1] forward request obj=")) << peer.Text() << client.ErrText();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

TEST_F(DisplayServedForm, RemoveLineTakesTheFocusedLineOfTheGroupAwayAndTheServerDeletesItsItem) {
    if (!OpenWith("message folder=Mailbox row=0 draft form=12001 from=\"Demo User\" subject=\"Work order\" "
                  "body=\"Parts to order\" line=1101:0:Bolts line=1102:0:12 line=1101:1:Nuts line=1102:1:30\n")) {
        if (!skipped.empty()) GTEST_SKIP() << skipped;
        return;
    }
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    const Geometry form = ObjectViewArea(g);
    // Inside the item fields of the two lines (clear of their frames), in
    // window pixels.
    auto item = [&](int line) {
        return Geometry{kItemLeft + 3, form.y - g.y + kLinesTop + line * kLineHeight + 4, kItemRight - kItemLeft - 6,
                        kLineHeight - 8, {}};
    };
    const std::string dir = shown.home.Path();
    ASSERT_GT(DarkPixels(window, item(0), dir + "/before.png"), 0) << "see " << dir << "/before.png";
    ASSERT_GT(DarkPixels(window, item(1), dir + "/before.png"), 0) << "see " << dir << "/before.png";

    // A click into the second line's item, then on Remove Line.
    Xdo("mousemove " + Pt(g.x + kItemLeft + 40, form.y + kLinesTop + kLineHeight + kLineHeight / 2) + " click 1");
    SettleUnderPointer();
    Xdo("mousemove " + Pt(g.x + kRemoveLeft + 30, form.y + kRemoveTop + kRemoveHeight / 2) + " click 1");
    ASSERT_TRUE(peer.WaitFor("kind=1101")) << peer.Text() << client.ErrText();
    Settle(window);
    const std::string t = peer.Text();
    EXPECT_EQ(Count(t, "] delete obj="), 1u) << "one editable field of one line: " << t;
    EXPECT_EQ(Count(t, "kind=1102"), 0u) << "the count is not editable: " << t;
    EXPECT_GT(DarkPixels(window, item(0), dir + "/after.png"), 0) << "the first line stays; see " << dir << "/after.png";
    EXPECT_EQ(DarkPixels(window, item(1), dir + "/after.png"), 0) << "the second line went; see " << dir << "/after.png";
    client.Signal(SIGTERM);
    client.Wait();
    EXPECT_EQ(peer.Stop(), 0);
}
