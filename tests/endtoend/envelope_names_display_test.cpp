// The real program on the X display: the name the directory confirmed in the
// To line of a message being written is what the user acts on. A double click
// on it asks the server for the person's résumé; its right-click menu offers
// Create Mail To, which opens a new message addressed to the person.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kWorld[] =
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
    why = desk.Start(kWorld);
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
    why = desk.Start(kWorld);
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

}  // namespace
