// The real program on the X display: the name the directory confirmed in the
// To line of a message being written is what the user acts on. A double click
// on it asks the server for the person's résumé; its right-click menu offers
// Create Mail To, which opens a new message addressed to the person. A name
// typed in part shows, once the server found it, as the server spells it.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kEnvelopeNamesDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret privileges=0x40\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "person name=\"Ann Lee\" class=1\n"
    "person name=\"Bo Chen\" class=5\n";

// Where the first To line of a new message stands in its window.
constexpr int kToX = 115, kToY = 78;

// Ctrl+N on the desktop opens a new message; "bo c" goes into its To line and
// a click into the subject completes it: the directory finds Bo Chen. The
// window and its settled geometry; empty, else what went wrong.
std::string MessageToBoChen(ShownDesktop& desk, std::string* window, Geometry* g) {
    if (std::system(("xdotool windowfocus --sync " + desk.window + " key ctrl+n").c_str()) != 0)
        return "xdotool failed";
    if (!desk.peer.WaitFor("[1] compose obj=")) return desk.peer.Text();
    *window = FindWindow("New Message");
    if (window->empty()) return "no new message";
    Settle(*window);
    *g = GeometryOf(*window);
    Xdo("windowfocus --sync " + *window + " type --delay 60 'bo c'");
    Xdo("mousemove " + Pt(g->x + 294, g->y + 123) + " click 1");
    if (!desk.peer.WaitFor("lookup obj=51 kind=4 pos=0 mode=14 name=\"bo c\" matches=1")) return desk.peer.Text();
    SettleUnderPointer();
    return {};
}

TEST(DisplayEnvelopeNames, ADoubleClickOnAConfirmedNameAsksForThePersonsResume) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop desk;
    why = desk.Start(kEnvelopeNamesDisplayWorld);
    ASSERT_TRUE(why.empty()) << why;
    std::string message;
    Geometry g;
    why = MessageToBoChen(desk, &message, &g);
    ASSERT_TRUE(why.empty()) << why;
    Xdo("mousemove " + Pt(g.x + kToX, g.y + kToY) + " click --repeat 2 --delay 80 1");
    // The résumé of the message's first To name (index 1, after the sender).
    EXPECT_TRUE(desk.peer.WaitFor("resume obj=51 sub=1 kind=0")) << desk.peer.Text() << desk.client->ErrText();
    // The name was not looked up again.
    const std::string t = desk.peer.Text();
    EXPECT_EQ(t.find("lookup obj=51"), t.rfind("lookup obj=51")) << t;
    // The server has no résumé for the test: its refusal shows, and Return
    // answers the box.
    ASSERT_TRUE(WaitUntil([&] { return desk.client->ErrText().find("[1043]") != std::string::npos; }, 10000))
        << desk.client->ErrText();
    std::string box;
    ASSERT_TRUE(WaitUntil([&] { return !(box = ShownDialog()).empty(); }, 10000));
    Xdo("key --window " + box + " Return");
    EXPECT_TRUE(WaitUntil([&] { return ShownDialog().empty(); }, 10000)) << "the box stays";
    EXPECT_EQ(desk.Stop(), "");
}

TEST(DisplayEnvelopeNames, CreateMailToOnANamesMenuOpensAMessageToThePerson) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop desk;
    why = desk.Start(kEnvelopeNamesDisplayWorld);
    ASSERT_TRUE(why.empty()) << why;
    std::string message;
    Geometry g;
    why = MessageToBoChen(desk, &message, &g);
    ASSERT_TRUE(why.empty()) << why;
    // The name's right-click menu: Add to Address Book, a separator, and
    // (the server offers no résumés to this user) Create Mail To.
    Xdo("mousemove " + Pt(g.x + kToX, g.y + kToY) + " click 1");
    SettleUnderPointer();
    Xdo("key Escape");
    SettleUnderPointer();
    Xdo("click 3");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("key Down Down Return");
    // A second new message, whose To line the server is asked to fill with
    // the person.
    EXPECT_TRUE(desk.peer.WaitFor("compose obj=52")) << desk.peer.Text() << desk.client->ErrText();
    EXPECT_TRUE(desk.peer.WaitFor("lookup obj=52 kind=4")) << desk.peer.Text();
    const std::string t = desk.peer.Text();
    EXPECT_NE(t.find("name=\"Bo Chen\" matches=1", t.find("lookup obj=52 kind=4")), std::string::npos) << t;
    EXPECT_EQ(desk.Stop(), "");
}


// The picture of the window's area (x, y, w, h), window frame included, in
// `shot`; false when it could not be made.
bool ShotOfArea(const std::string& window, int x, int y, int w, int h, const std::string& shot) {
    const std::string crop = std::to_string(w) + "x" + std::to_string(h) + "+" + std::to_string(x) + "+" +
                             std::to_string(y);
    return std::system(("import -window " + window + " -crop " + crop + " +repage '" + shot + "'").c_str()) == 0;
}

// The number of pixels in which two pictures differ, or -1 when either
// cannot be read.
long DifferingPixelsOf(const std::string& a, const std::string& b) {
    const std::string text = qvtest::CommandOutput("compare -metric AE '" + a + "' '" + b + "' null: 2>&1");
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return -1;
    return std::atol(text.c_str());
}

int ColoursIn(const std::string& shot) {
    return std::atoi(qvtest::CommandOutput("convert '" + shot + "' -format %k info:").c_str());
}

// The demo world as tools/run serves it, its user logging in with the
// password the shared start uses, and the number of its desktop rows.
std::string DemoWorldForStart(int* rows) {
    std::string world = DemoWorld();
    const std::string user = "user name=demo password=demo ";
    const size_t at = world.find(user);
    if (at != std::string::npos) world.replace(at, user.size(), "user name=demo password=Secret ");
    *rows = 0;
    std::istringstream lines(world);
    for (std::string line; std::getline(lines, line);)
        *rows += IsDesktopRowLine(line) ? 1 : 0;
    return world;
}

// In the demo world, "ann" typed in To and Tab: the server finds Ann Lee, and
// the line shows the name as the server spells it, with her class's icon,
// drawn exactly as the Cc line where "Ann Lee" was typed whole and confirmed
// the same way. (The line's editor goes while the form draws with a context
// got when the editor's window covered the line; the line's new text must
// not stay hidden there.) The server serves the name lines' icon.
TEST(DisplayEnvelopeNames, ATypedNameTheServerFoundShowsAsTheServerSpellsIt) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "compare", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    int rows = 0;
    const std::string world = DemoWorldForStart(&rows);
    ASSERT_NE(world.find("user name=demo password=Secret "), std::string::npos);
    ShownDesktop desk;
    why = desk.Start(world, {}, rows, kDemoDesktopTitle);
    ASSERT_TRUE(why.empty()) << why;
    Xdo("windowfocus --sync " + desk.window + " key ctrl+n");
    ASSERT_TRUE(desk.peer.WaitFor("[1] compose obj=")) << desk.peer.Text();
    const std::string message = FindWindow("New Message");
    ASSERT_FALSE(message.empty());
    Pause(1500);
    Xdo("windowfocus --sync " + message + " type --delay 60 'ann'");
    Xdo("key --window " + message + " Tab");
    ASSERT_TRUE(desk.peer.WaitFor("kind=4 pos=0 mode=14 name=\"ann\" matches=1")) << desk.peer.Text();
    // Tab went on to the Cc line.
    Xdo("type --delay 60 'Ann Lee'");
    Xdo("key --window " + message + " Tab");
    ASSERT_TRUE(desk.peer.WaitFor("kind=5 pos=0 mode=14 name=\"Ann Lee\" matches=1")) << desk.peer.Text();
    // The To and Cc lines, icon and text (the picture has the window's frame:
    // the lines' boxes start 77 pixels in; To 71, Cc 93 down).
    const std::string to = desk.home.Path() + "/to.png", cc = desk.home.Path() + "/cc.png";
    long differing = -1;
    const bool same = WaitUntil(
        [&] {
            if (!ShotOfArea(message, 79, 72, 300, 16, to) || !ShotOfArea(message, 79, 94, 300, 16, cc)) return false;
            differing = DifferingPixelsOf(to, cc);
            return differing == 0;
        },
        10000);
    EXPECT_TRUE(same) << differing << " pixels differ: see " << to << " and " << cc;
    // A name is drawn there, and the icon: more than the line's background
    // and the text's colour.
    EXPECT_GT(ColoursIn(cc), 2) << cc;
    // The icon of the name lines (Ann's class 1, and the sender's before its
    // class is known) was served.
    const std::string t = desk.peer.Text();
    const size_t fetch = t.find("type=cicn id=9201");
    ASSERT_NE(fetch, std::string::npos) << t;
    const size_t next = t.find('\n', fetch);
    const std::string served = "[1] fetch served obj=";
    EXPECT_EQ(t.compare(next + 1, served.size(), served), 0) << t;
    EXPECT_EQ(desk.Stop(), "");
}

}  // namespace
