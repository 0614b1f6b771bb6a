// The real program on the X display, logged in as an administrator to the
// peer's world: Administration > Session Monitor shows the server's sessions
// (a reference picture), and Logoff Selected Users in a session's pop-up
// menu logs that session's user off by request 53. Administration > List
// Users searches for the pattern typed (request 41), shows the users found in
// its columns (a reference picture) and, from the rows' pop-up menu, deletes
// the selected users after one question, the last row first (request 65).
// History in a message row's pop-up menu asks for the row's history (request
// 57) and shows the records the server sends (object data 21) as rows of a
// window of its own (a reference picture).
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kAdminDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret privileges=0x80\n"
    "row type=24 name=Mailbox\n"
    "session port=1 action=4 flags=0x80 user=\"Ann Lee\" id=ann\n"
    "session port=2 action=9 flags=0x08 user=\"Bo Chen\" id=bo\n"
    "person name=\"Ann Lee\"\n"
    "person name=\"Bo Chen\"\n"
    "person name=\"Ann Ross\"\n";


TEST(DisplayAdmin, TheSessionMonitorShowsTheSessionsAndLogsTheChosenUserOff) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kAdminDisplayWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    const Geometry d = shown.geometry;

    // Administration > Session Monitor, by the keyboard: fourth from the
    // menu's end (then New User, New Gateway Route, New Remote Name).
    ASSERT_TRUE(ChooseByKeys(d, 'a', "Up Up Up Up Return"));
    ASSERT_TRUE(peer.WaitFor("[1] monitor obj=")) << peer.Text();
    const std::string monitor = FindWindow("Session Monitor: .*");
    ASSERT_FALSE(monitor.empty()) << peer.Text();
    Settle(monitor);
    const long diff = DifferingPixels(monitor, shown.home.Path() + "/monitor.png", "session_monitor.png");
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, 60) << "see " << shown.home.Path() << "/monitor.png";

    // The first session's pop-up menu: Open, Logoff Selected Users, Create
    // Mail To; the second from the end logs its user off.
    const Geometry m = GeometryOf(monitor);
    Xdo("mousemove " + Pt(m.x + 80, m.y + 61) + " click 1");
    SettleUnderPointer();
    Xdo("click 3");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("key Up Up Return");
    EXPECT_TRUE(peer.WaitFor("[1] admin control code=5 obj=")) << peer.Text();
    EXPECT_EQ(Count(peer.Text(), "[1] admin control code=5 obj="), 1u) << peer.Text();
    EXPECT_NE(peer.Text().find(" row=0 len=395"), std::string::npos) << peer.Text();

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// The directory list's pattern field and Search button, from the window's
// corner.
constexpr int kPatternX = 161, kPatternY = 55;
constexpr int kSearchX = 478, kSearchY = 87;
constexpr int kFirstRowY = 154, kRowStep = 16;

TEST(DisplayAdmin, TheDirectoryListSearchesAndDeletesTheLastSelectedRowFirst) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kAdminDisplayWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    const Geometry d = shown.geometry;

    // Administration > List Users, the menu's first item.
    ASSERT_TRUE(ChooseByKeys(d, 'a', "Return"));
    const std::string list = FindWindow("List Directory");
    ASSERT_FALSE(list.empty()) << peer.Text();
    Settle(list);
    // Ann into the pattern field, then the Search button.
    const Geometry l = GeometryOf(list);
    Xdo("mousemove " + Pt(l.x + kPatternX, l.y + kPatternY) + " click 1");
    SettleUnderPointer();
    Xdo("type Ann");
    Xdo("mousemove " + Pt(l.x + kSearchX, l.y + kSearchY) + " click 1");
    ASSERT_TRUE(peer.WaitFor("[1] list users by=1 show=ff1c pattern=Ann len=48")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] user list obj=")) << peer.Text();
    SettleUnderPointer();
    const long diff = DifferingPixels(list, shown.home.Path() + "/list.png", "admin_list.png");
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, 60) << "see " << shown.home.Path() << "/list.png";

    // Both rows, then Delete Entry, the last item of a row's pop-up menu.
    Xdo("mousemove " + Pt(l.x + 120, l.y + kFirstRowY) + " click 1");
    SettleUnderPointer();
    Xdo("keydown shift mousemove " + Pt(l.x + 120, l.y + kFirstRowY + kRowStep) + " click 1 keyup shift");
    SettleUnderPointer();
    Xdo("click 3");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("key Up Return");
    // One question for both; its Delete button, at its right.
    const std::string question = FindWindow("Delete Selected");
    ASSERT_FALSE(question.empty()) << client.ErrText() << peer.Text();
    Settle(question);
    const Geometry q = GeometryOf(question);
    Xdo("mousemove " + Pt(q.x + q.w - 56, q.y + 61) + " click 1");
    ASSERT_TRUE(peer.WaitFor("[1] delete user cid=1000 id=ann error=0")) << peer.Text();
    // The last row (Ann Ross) went first.
    const std::string t = peer.Text();
    EXPECT_LT(t.find("delete user cid=1002 id=ann"), t.find("delete user cid=1000 id=ann")) << t;

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// The records' icons: the server has the first record's (9241), not the
// second's (9242).
std::string HistoryWorld() {
    return std::string(
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Mailbox rows=2 rect=60,120,300,700\n"
    "message folder=Mailbox row=0 from=\"Ann Lee\" subject=\"Release plan\" body=\"Green by Thursday.\"\n"
    "message folder=Mailbox row=1 from=\"Bo Chen\" subject=\"Review notes\" body=\"Draft notes.\"\n"
    "history kind=1 date=3000000000 name=\"Ann Lee\"\n"
    "history kind=2 date=3000000100 name=\"Bo Chen\"\n") +
           "resource type=cicn id=9241 sub=-9241 data=" + qvtest::SourceDir() + "/resources/marks/15000.cicn\n";
}

TEST(DisplayAdmin, HistoryOnAMessageRowShowsTheServersRecordsInItsOwnWindow) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(HistoryWorld());
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    Geometry m;
    why = shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)", "Mailbox", &m);
    ASSERT_TRUE(why.empty()) << why;
    // The second message, then History from its pop-up menu.
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61 + kRowStep) + " click 1");
    SettleUnderPointer();
    Xdo("click 3");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    // History is the pop-up's sixth item (after Open, Properties, Copy,
    // Print and Summarize Selected).
    Xdo("key Down Down Down Down Down Down Return");
    ASSERT_TRUE(peer.WaitFor("[1] history obj=51 sub=1")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] history obj=52 sent 2 record(s)")) << peer.Text();
    const std::string history = FindWindow("History: .*");
    ASSERT_FALSE(history.empty()) << client.ErrText() << peer.Text();
    // Each record's icon is asked for once; the one the server has is shown.
    ASSERT_TRUE(peer.WaitFor("type=cicn id=9242 sub=-9242")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("fetch refused")) << peer.Text();
    // The window shows the two records as rows: the first one's icon, no icon
    // for the second, what was done and when, and by whom (a reference picture).
    SettleUnderPointer();
    const long diff = DifferingPixels(history, shown.home.Path() + "/history.png", "history_window.png");
    EXPECT_GE(diff, 0);
    EXPECT_LE(diff, 60) << "see " << shown.home.Path() << "/history.png";

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
    const std::string text = peer.Text();
    EXPECT_EQ(Count(text, "type=cicn id=9241"), 1u) << text;
    EXPECT_EQ(Count(text, "type=cicn id=9242"), 1u) << text;
}

}  // namespace
