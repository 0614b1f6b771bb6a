// The real program on the X display: a name in the To field of a message
// being written is held and dragged onto the Cc field. The name leaves To
// (the server is told to delete it) and joins Cc, looked up again; a plain
// click on it afterwards still edits its line, and the sent message carries
// the edited name in Cc only. The file attached to a received message is
// dragged from its line onto the Mailbox: the server is asked to copy it
// there (request 16). While the directory list opened for a name that
// matches several people waits for the pick, clicks on the envelope are not
// taken.
#include <gtest/gtest.h>

#include <poll.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kEnvelopeDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret privileges=0x40\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "person name=\"Ann Lee\" class=1\n"
    "person name=\"Bo Chen\" class=5\n";


// Ctrl+N on the desktop opens a new message; `typed` goes into its To line
// and a click into the subject completes it. The window and its settled
// geometry; empty, else what went wrong.
std::string NewMessageWithName(ShownDesktop& desk, const std::string& typed, std::string* window, Geometry* g) {
    if (std::system(("xdotool windowfocus --sync " + desk.window + " key ctrl+n").c_str()) != 0)
        return "xdotool failed";
    if (!desk.peer.WaitFor("[1] compose obj=")) return desk.peer.Text();
    *window = FindWindow("New Message");
    if (window->empty()) return "no new message";
    Settle(*window);
    *g = GeometryOf(*window);
    const std::string keys = "xdotool windowfocus --sync " + *window + " type --delay 60 '" + typed + "'";
    const std::string click = "xdotool mousemove " + Pt(g->x + 294, g->y + 123) + " click 1";
    if (std::system(keys.c_str()) != 0 || std::system(click.c_str()) != 0) return "xdotool failed";
    return {};
}

// The program ends on SIGTERM with status 0 (under the sanitizers) and the
// server stops cleanly.
void ExpectCleanExit(ShownDesktop& desk) {
    desk.client->Signal(SIGTERM);
    EXPECT_EQ(desk.client->Wait(), 0) << desk.client->ErrText();
    EXPECT_EQ(desk.peer.Stop(), 0);
}

// The directory list windows on the screen, one line each (no wait).
std::string DirectoryWindows() {
    return qvtest::CommandOutput("xdotool search --onlyvisible --name '^Directory$' 2>/dev/null");
}

// The desktop of a world where "bo" matches two people, and a new message
// whose To line holds "bo": the directory list opens for it and waits for the
// pick; then the message comes above the list, its To line still being
// edited. The message, its geometry and the list's window; empty, else what
// went wrong.
std::string MessageWaitingForAPick(ShownDesktop& desk, std::string* message, Geometry* g, std::string* list) {
    std::string why = desk.Start(std::string(kEnvelopeDisplayWorld) + "person name=\"Bob Dale\" class=1\n");
    if (why.empty()) why = NewMessageWithName(desk, "bo", message, g);
    if (!why.empty()) return why;
    if (!desk.peer.WaitFor("lookup obj=51 kind=4 pos=0 mode=14 name=\"bo\" matches=2")) return desk.peer.Text();
    if (!WaitUntil([] { return !FindWindow("Directory").empty(); })) return desk.client->ErrText();
    *list = FindWindow("Directory");
    Settle(*list);
    const std::string raise = "xdotool windowraise " + *message + " windowfocus --sync " + *message;
    if (std::system(raise.c_str()) != 0) return "xdotool failed";
    SettleUnderPointer();
    return {};
}

// The name was looked up once, and one directory list is on the screen.
void ExpectOneLookUpAndOneList(WorldPeer& peer) {
    std::string t = peer.Text();
    EXPECT_EQ(t.find("lookup obj=51"), t.rfind("lookup obj=51")) << t;
    const std::string lists = DirectoryWindows();
    EXPECT_EQ(std::count(lists.begin(), lists.end(), '\n'), 1) << lists;
}

// The second name of the waiting list is picked there: the server is told,
// and the list closes.
void PickBobDale(WorldPeer& peer, const std::string& list) {
    Xdo("windowraise " + list);
    Xdo("windowfocus --sync " + list);
    Xdo("key Down Return");
    ASSERT_TRUE(peer.WaitFor("pick obj=51 list=52 index=1 kind=0 pos=0 name=\"Bob Dale\"")) << peer.Text();
    ASSERT_TRUE(WaitUntil([] { return DirectoryWindows().empty(); })) << "the list stays open";
}

// Presses at (x, y), moves in steps to (tx, ty) with the button held, and
// releases there.
void DragWithMouse(int x, int y, int tx, int ty) {
    Xdo("mousemove " + Pt(x, y) + " mousedown 1");
    SettleUnderPointer();
    int atX = x, atY = y;
    for (int step = 1; step <= 6; ++step) {
        const int nx = x + (tx - x) * step / 6, ny = y + (ty - y) * step / 6;
        Xdo("mousemove_relative -- " + Pt(nx - atX, ny - atY));
        atX = nx;
        atY = ny;
        SettleUnderPointer();
    }
    SettleUnderPointer();
    Xdo("mouseup 1");
}

TEST(DisplayEnvelope, ANameDraggedFromToOntoCcMovesThere) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop desk;
    why = desk.Start(kEnvelopeDisplayWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = desk.peer;
    // A name in To: typed, then completed by a click into the subject.
    std::string message;
    Geometry g;
    why = NewMessageWithName(desk, "bo c", &message, &g);
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_TRUE(peer.WaitFor("lookup obj=51 kind=4 pos=0 mode=14 name=\"bo c\" matches=1")) << peer.Text();
    SettleUnderPointer();
    // The name is held and dragged onto the Cc line.
    DragWithMouse(g.x + 115, g.y + 78, g.x + 200, g.y + 101);
    // Cc looks the name up (kind 5) and To deletes its name (kind 4, its
    // first validated name).
    ASSERT_TRUE(peer.WaitFor("lookup obj=51 kind=5 pos=0 mode=15 name=\"Bo Chen\" matches=1"))
        << peer.Text() << desk.client->ErrText();
    ASSERT_TRUE(peer.WaitFor("name-delete obj=51 kind=4 pos=0")) << peer.Text();
    SettleUnderPointer();
    // A click on the name without moving edits its line: the end of the name
    // is changed and completed by a click into the subject.
    Xdo("mousemove " + Pt(g.x + 115, g.y + 101) + " click 1");
    SettleUnderPointer();
    Xdo("key End BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace BackSpace");
    Xdo("type --delay 60 'ann'");
    Xdo("mousemove " + Pt(g.x + 294, g.y + 123) + " click 1");
    EXPECT_TRUE(peer.WaitFor("lookup obj=51 kind=5 pos=0 mode=14 name=\"ann\" matches=1")) << peer.Text();
    SettleUnderPointer();
    // File > Send: To is empty, Cc holds the edited name.
    Xdo("mousemove " + Pt(g.x + 21, g.y + 32) + " click 1");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("mousemove " + Pt(g.x + 36, g.y + 72) + " click 1");
    ASSERT_TRUE(peer.WaitFor("] sent obj=51")) << peer.Text() << desk.client->ErrText();
    EXPECT_NE(peer.Text().find("sent obj=51 to=[] cc=[Ann Lee] bcc=[]"), std::string::npos) << peer.Text();
    ExpectCleanExit(desk);
}

// A name that matches several people opens the directory list for the To
// line. Until a name is picked there, a click on the Cc line is not taken:
// the To line is not looked up again and no second list opens. After the
// pick, the same click edits Cc.
TEST(DisplayEnvelope, ClicksWaitForThePickInTheOpenDirectoryList) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop desk;
    std::string message, list;
    Geometry g;
    why = MessageWaitingForAPick(desk, &message, &g, &list);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = desk.peer;
    // The Cc line is clicked.
    Xdo("mousemove " + Pt(g.x + 200, g.y + 101) + " click 1");
    SettleUnderPointer(kNothingMoreMs);
    ExpectOneLookUpAndOneList(peer);
    // The pick fills To and closes the list; then the click on Cc edits it.
    ASSERT_NO_FATAL_FAILURE(PickBobDale(peer, list));
    Xdo("windowfocus --sync " + message);
    SettleUnderPointer();
    PastDoubleClickTime();
    Xdo("mousemove " + Pt(g.x + 200, g.y + 101) + " click 1");
    SettleUnderPointer();
    Xdo("type --delay 60 'ann'");
    Xdo("mousemove " + Pt(g.x + 294, g.y + 123) + " click 1");
    EXPECT_TRUE(peer.WaitFor("lookup obj=51 kind=5 pos=0 mode=14 name=\"ann\" matches=1")) << peer.Text();
    ExpectCleanExit(desk);
}

// Where the window stands among the screen's windows as the X server stacks
// them (xwininfo lists them in one direction); -1 when it is not listed.
long StackPlace(const std::string& window) {
    char id[32];
    std::snprintf(id, sizeof id, "0x%lx ", std::strtoul(window.c_str(), nullptr, 10));
    const std::string tree = qvtest::CommandOutput("xwininfo -root -children 2>/dev/null");
    const size_t at = tree.find(id);
    return at == std::string::npos ? -1 : static_cast<long>(at);
}

// While the directory list opened for a name that matches several people
// waits for the pick, Tab out of the To line does not look the name up again
// and opens no second list: the waiting list comes in front of the message.
// The pick there then goes on as usual.
TEST(DisplayEnvelope, LeavingTheWaitingLineBringsTheDirectoryListToTheFront) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "xwininfo"});
    if (!why.empty()) GTEST_SKIP() << why;
    std::string message, list;
    Geometry g;
    ShownDesktop desk;
    why = MessageWaitingForAPick(desk, &message, &g, &list);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = desk.peer;
    SettleUnderPointer();
    const long messageBefore = StackPlace(message), listBefore = StackPlace(list);
    ASSERT_GE(messageBefore, 0);
    ASSERT_GE(listBefore, 0);
    Xdo("key Tab");
    // The two change places: the list is in front now.
    EXPECT_TRUE(WaitUntil(
        [&] { return (StackPlace(message) < StackPlace(list)) != (messageBefore < listBefore); }, 10000))
        << qvtest::CommandOutput("xwininfo -root -children");
    SettleUnderPointer(kNothingMoreMs);
    ExpectOneLookUpAndOneList(peer);
    ASSERT_NO_FATAL_FAILURE(PickBobDale(peer, list));
    ExpectCleanExit(desk);
}

// Directory... from the Window menu of a message being written, with the
// subject in use: the message's To line asks the directory for all its names
// (a blank) and the list that opens fills that line with the name picked.
TEST(DisplayEnvelope, DirectoryInAMessageOpensTheListForItsToLine) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop desk;
    // Everyone in the directory: Bo Chen and Bob Dale.
    std::string world = std::string(kEnvelopeDisplayWorld) + "person name=\"Bob Dale\" class=1\n";
    world.erase(world.find("person name=\"Ann Lee\""), std::string("person name=\"Ann Lee\" class=1\n").size());
    why = desk.Start(world);
    std::string message;
    Geometry g;
    if (why.empty()) why = NewMessageWithName(desk, "", &message, &g);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = desk.peer;
    SettleUnderPointer();
    // Window: Tile, Cascade, Arrange, the next item, Desktop, Directory...
    ASSERT_TRUE(MenuByKeys('w', "Down Down Down Down Down Return"));
    ASSERT_TRUE(peer.WaitFor("lookup obj=51 kind=4 pos=0 mode=14 name=\" \" matches=2")) << peer.Text();
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Directory").empty(); })) << desk.client->ErrText();
    const std::string list = FindWindow("Directory");
    Settle(list, kNothingMoreMs);
    ExpectOneLookUpAndOneList(peer);
    ASSERT_NO_FATAL_FAILURE(PickBobDale(peer, list));
    ExpectCleanExit(desk);
}

// The file of a received message, dragged from its envelope line onto its
// own Mailbox's window, is copied there: a server that moves attachments
// (version 6122 on) and a Mailbox that takes items (right 0x08) get request
// 16 with the attachment as the source (7 and its index) and the Mailbox as
// the target.
TEST(DisplayEnvelope, AnAttachmentDraggedOntoTheMailboxIsCopiedThere) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop desk;
    why = desk.Start(
        "server version=6200\n"
        "user name=demo password=Secret\n"
        "row type=24 name=Mailbox\n"
        "desktop flags=0x48 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
        "folder name=Mailbox rows=1 flags=0x08 rect=360,40,620,340\n"
        "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"Figures\" "
        "body=\"The figures are attached.\" attachments=1 rect=40,360,640,900\n");
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = desk.peer;
    Geometry m;
    why = desk.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 1 row(s)", "Mailbox", &m);
    ASSERT_TRUE(why.empty()) << why;
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] message obj=52")) << peer.Text();
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Figures").empty(); })) << peer.Text();
    const std::string message = FindWindow("Figures");
    Settle(message);
    const Geometry g = GeometryOf(message);
    // The attachment's line (the first line of the attachments field, under
    // the date) is held and dragged into the Mailbox, below its row.
    Xdo("windowfocus --sync " + message);
    DragWithMouse(g.x + 120, g.y + 167, m.x + 150, m.y + 160);
    ASSERT_TRUE(peer.WaitFor("] drag request=16 len=24 ")) << peer.Text() << desk.client->ErrText();
    // Source: the message (52), no sub row; target: the Mailbox (51) itself;
    // then the position, 7 for an attachment, 4 zero bytes, the attachment's
    // index (0) and -1.
    const std::string t = peer.Text();
    const std::string record = t.substr(t.find("drag request=16 len=24 ") + 23, 48);
    EXPECT_EQ(record.substr(0, 20), "0034ffff0033ffff0000") << t;
    EXPECT_EQ(record.substr(28), "0007000000000000ffff") << t;
    // Copied once; nothing was moved or linked.
    EXPECT_EQ(t.find("drag request="), t.rfind("drag request=")) << t;
    ExpectCleanExit(desk);
}

}  // namespace
