// The real program on the X display, logged in to the peer's world: a
// double click on a mailbox row opens the message (request 7 {folder, row})
// in a message window that shows the envelope filled from the field data and
// the body with its text; in a draft, the subject typed and completed goes
// back as attribute 9, and typed body text goes as request 10 at its offset,
// followed after the quiet time by the compact and the new-format style
// streams, all as the peer records them. A message whose body holds three
// pictures fetches them one at a time and shows them; closing a message while
// its pictures arrive leaves the program running. The message window's
// right-click menu moves to the next message of the list it came from, and
// deletes the message after asking. The view-scale box of its status bar
// zooms the body. A long body scrolls with clicks on its scroll bar.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <sstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/reference_picture.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kMessagesDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Mailbox rows=2 rect=60,120,300,700\n"
    "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"Release plan\" "
    "body=\"Release plan for Friday\\nAll builds green by Thursday.\\nThanks\" styles=old rect=40,360,400,900 flags=4\n"
    "message folder=Mailbox row=1 draft from=\"Demo User\" to=\"Bo Chen\" subject=\"Review notes\" "
    "body=\"Notes\" styles=old rect=320,360,600,900\n";


// The number of distinct colours in the window's area of the screen.
int Colours(const Geometry& g, const std::string& path) {
    if (std::system(("import -window root '" + path + "'").c_str()) != 0) return -1;
    const std::string n = qvtest::CommandOutput("convert '" + path + "' -crop " + std::to_string(g.w) + "x" +
                                                std::to_string(g.h) + "+" + std::to_string(g.x) + "+" +
                                                std::to_string(g.y) + " +repage -format %k info:");
    return std::atoi(n.c_str());
}

// A double click on the desktop's Mailbox row opens the folder of two rows;
// empty when its window is on the screen, else what went wrong.
std::string OpenMailbox(ShownDesktop& shown, std::string* mailbox, Geometry* geometry) {
    const Geometry d = shown.geometry;
    if (std::system(("xdotool mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1").c_str()) != 0)
        return "xdotool failed";
    if (!shown.peer.WaitFor("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)")) return shown.peer.Text();
    *mailbox = FindWindow("Mailbox");
    if (mailbox->empty()) return "no Mailbox window";
    Settle(*mailbox);
    *geometry = GeometryOf(*mailbox);
    return {};
}

TEST(DisplayMessages, AMailboxRowOpensItsMessageAndADraftSendsItsTyping) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kMessagesDisplayWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    ClientHome& home = shown.home;
    Client& client = *shown.client;
    std::string mailbox;
    Geometry m;
    why = OpenMailbox(shown, &mailbox, &m);
    ASSERT_TRUE(why.empty()) << why;
    // The received message: its window is titled with its subject and shows
    // the envelope and the styled body, as tests/reference/message_window.png
    // shows it (drawn with the pinned fonts).
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] request 7 obj=51 sub=")) << peer.Text();
    ASSERT_TRUE(WaitUntil([] { return !FindWindow("Release plan").empty(); })) << peer.Text();
    const std::string received = FindWindow("Release plan");
    Settle(received);
    const Geometry r = GeometryOf(received);
    EXPECT_GT(r.w, 300) << r.text;
    EXPECT_GT(Colours(r, home.Path() + "/received.png"), 3);
    const long off = SettledDifferingPixels(received, home.Path() + "/message.png", "message_window.png", 400);
    EXPECT_GE(off, 0);
    EXPECT_LE(off, 400) << "see " << home.Path() << "/message.png";
    // Then the draft.
    Xdo("windowfocus --sync " + mailbox);
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61 + 13) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(WaitUntil([&] {
        const std::string t = peer.Text();
        const size_t first = t.find("] message obj=");
        return first != std::string::npos && t.find("] message obj=", first + 1) != std::string::npos;
    })) << peer.Text();
    // The draft: the subject field is the fourth row of the envelope.
    const std::string draft = FindWindow("Review notes");
    ASSERT_FALSE(draft.empty()) << peer.Text();
    Settle(draft);
    const Geometry g = GeometryOf(draft);
    const size_t at = peer.Text().find("\"Review notes\" opened");
    ASSERT_NE(at, std::string::npos);
    const std::string obj = peer.Text().substr(peer.Text().rfind("message obj=", at) + 12, 2);
    // Typing in the body: request 10 at the caret's offset once the user is
    // quiet, then both style streams whole at offset 0.
    // A click into the body, below its one line of five characters, gives it
    // the keys and puts the caret at the end of the text.
    const Geometry v = ObjectViewArea(g);
    Xdo("mousemove " + Pt(g.x + 200, v.y + v.h - 18) + " click 1");
    SettleUnderPointer();
    PastDoubleClickTime();
    Xdo("click 1");
    SettleUnderPointer();
    Xdo("type --delay 60 '!!'");
    EXPECT_TRUE(peer.WaitFor("[1] insert obj=" + obj + " kind=6 offset=5 count=2 bytes=2121")) << peer.Text();
    EXPECT_TRUE(peer.WaitFor("[1] insert obj=" + obj + " kind=32 offset=0")) << peer.Text();
    EXPECT_TRUE(peer.WaitFor("[1] insert obj=" + obj + " kind=42 offset=0")) << peer.Text();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

const char kPicturesWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Mailbox rows=2 rect=60,120,300,700\n"
    "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"Pictures from the trip\" "
    "body=\"Three pictures:\" pictures=3 attachments=2 rect=40,360,640,900\n"
    "message folder=Mailbox row=1 from=\"Bo Chen\" to=\"Demo User\" subject=\"Slow pictures\" "
    "body=\"These come slowly.\" pictures=3 picture-stall-ms=4000 rect=40,360,640,900\n";

// The number of pixels of the colour in the window's part of the shot.
long PixelsOf(const std::string& shot, const Geometry& g, const std::string& colour) {
    const std::string n = qvtest::CommandOutput(
        "convert '" + shot + "' -crop " + std::to_string(g.w) + "x" + std::to_string(g.h) + "+" +
        std::to_string(g.x) + "+" + std::to_string(g.y) + " +repage -fill black +opaque '" + colour +
        "' -fill white -opaque '" + colour + "' -format '%[fx:round(mean*w*h)]' info:");
    return std::atol(n.c_str());
}

// How often `part` occurs in the text.
size_t LinesWith(const std::string& text, const std::string& part) {
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// The pictures the server sent whole ("picture obj=N sent").
size_t PicturesSent(const std::string& text) {
    size_t n = 0;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);)
        if (line.find("] picture obj=") != std::string::npos && line.size() > 5 && line.substr(line.size() - 5) == " sent")
            ++n;
    return n;
}

TEST(DisplayMessages, ThreePicturesOfABodyComeOneAtATimeAndAMessageClosedMeanwhileLetsThemGo) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kPicturesWorld);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    ClientHome& home = shown.home;
    Client& client = *shown.client;
    std::string mailbox;
    Geometry m;
    why = OpenMailbox(shown, &mailbox, &m);
    ASSERT_TRUE(why.empty()) << why;

    // The first message: its pictures are asked for in the body's order, each
    // once (that the next is asked for only after the one before ended is
    // checked against the scripted server in the objects' tests).
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("has 3 picture(s)")) << peer.Text();
    ASSERT_TRUE(WaitUntil([&] { return PicturesSent(peer.Text()) == 3; })) << peer.Text();
    const std::string t = peer.Text();
    EXPECT_EQ(LinesWith(t, "index="), 3u) << t;
    size_t at = 0;
    for (int i = 0; i < 3; ++i) {
        at = t.find(" index=" + std::to_string(i) + " ", at);
        ASSERT_NE(at, std::string::npos) << i << "\n" << t;
    }
    const std::string pictures = FindWindow("Pictures from the trip");
    ASSERT_FALSE(pictures.empty()) << peer.Text();
    Settle(pictures);
    const Geometry g = GeometryOf(pictures);
    const std::string shot = home.Path() + "/pictures.png";
    ASSERT_EQ(std::system(("import -window root '" + shot + "'").c_str()), 0);
    // Each picture is an 88 x 56 block of its colour inside a white frame.
    for (const char* colour : {"rgb(200,30,30)", "rgb(30,160,40)", "rgb(40,60,210)"})
        EXPECT_GE(PixelsOf(shot, g, colour), 88 * 56) << colour << ", see " << shot;
    const long off = SettledDifferingPixels(pictures, home.Path() + "/pictures-window.png", "message_pictures.png", 400);
    EXPECT_GE(off, 0);
    EXPECT_LE(off, 400) << "see " << home.Path() << "/pictures-window.png";
    Xdo("windowfocus --sync " + pictures + " key ctrl+w");
    ASSERT_TRUE(WaitUntil([&] { return !WindowShown("Pictures from the trip"); }));

    // The second message is closed while its second picture stalls: the
    // third is never asked for, the rest of the second still comes, and the
    // program goes on unharmed.
    Xdo("windowfocus --sync " + mailbox);
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61 + 13) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("stalled at 0")) << peer.Text();
    const std::string slow = FindWindow("Slow pictures");
    ASSERT_FALSE(slow.empty()) << peer.Text();
    Xdo("windowfocus --sync " + slow + " key ctrl+w");
    ASSERT_TRUE(WaitUntil([&] { return PicturesSent(peer.Text()) == 5; }, 10000)) << peer.Text();
    SettleUnderPointer(kNothingMoreMs);
    EXPECT_EQ(LinesWith(peer.Text(), "index="), 5u) << peer.Text();
    EXPECT_FALSE(WindowShown("Slow pictures"));
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

// The mailbox's first message open in its own window, on the display.
class DisplayMessageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string why = display.Open({"xdotool"});
        if (!why.empty()) GTEST_SKIP() << why;
        ASSERT_EQ(shown.Start(kMessagesDisplayWorld), "");
        Geometry list;
        ASSERT_EQ(shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 2 row(s)", "Mailbox", &list), "");
        Xdo("mousemove " + Pt(list.x + 120, list.y + 61) + " click --repeat 2 --delay 80 1");
        ASSERT_TRUE(shown.peer.WaitFor("\"Release plan\" opened")) << shown.peer.Text();
        const std::string message = FindWindow("Release plan");
        ASSERT_FALSE(message.empty()) << shown.client->ErrText();
        Settle(message);
        g = GeometryOf(message);
    }
    // Opens the envelope's right-click menu on the Date line (the From and
    // To lines are name lines, whose menu is the person's) and chooses the
    // item whose underlined letter is `letter`.
    void ChooseFromMenu(const std::string& letter) {
        Xdo("mousemove " + Pt(g.x + 150, g.y + kEnvelopeDateY) + " click 3");
        EXPECT_TRUE(WaitMenus(1)) << "no menu came";
        Xdo("key " + letter);
    }
    // The program ends cleanly, and so does the server.
    void End() {
        shown.client->Signal(SIGTERM);
        EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
        EXPECT_EQ(shown.peer.Stop(), 0);
    }
    qvtest::DisplaySession display;
    ShownDesktop shown;
    Geometry g;
};

TEST_F(DisplayMessageCommands, NextItemFromTheMessagesMenuOpensTheListsNextMessage) {
    // Copy, Delete, Next Item, Previous Item: Next Item.
    ChooseFromMenu("n");
    ASSERT_TRUE(shown.peer.WaitFor("\"Review notes\" opened")) << shown.peer.Text() << shown.client->ErrText();
    EXPECT_FALSE(FindWindow("Review notes").empty()) << shown.client->ErrText();
    End();
}

TEST_F(DisplayMessageCommands, DeleteFromTheMessagesMenuAsksThenDeletesItsRow) {
    ChooseFromMenu("d");
    const std::string box = FindWindow("Delete Document");
    ASSERT_FALSE(box.empty()) << shown.client->ErrText();
    Settle(box);
    const Geometry b = GeometryOf(box);
    Xdo("mousemove " + Pt(b.x + 358, b.y + 73) + " click 1");
    ASSERT_TRUE(shown.peer.WaitFor("row-delete obj=51 row=0")) << shown.peer.Text() << shown.client->ErrText();
    // The window goes with its object.
    EXPECT_TRUE(shown.peer.WaitFor("close obj=52")) << shown.peer.Text();
    EXPECT_TRUE(WaitUntil([] { return !WindowShown("Release plan"); })) << "the window stays";
    End();
}

}  // namespace

namespace {

// The user may write mail (privilege 0x40) and the directory knows the
// sender of the received message.
const char kReceivedNamesWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret privileges=0x40\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
    "folder name=Mailbox rows=1 rect=60,120,300,700\n"
    "message folder=Mailbox row=0 from=\"Ann Lee\" to=\"Demo User\" subject=\"Release plan\" "
    "body=\"Release plan for Friday\" styles=old rect=40,360,400,900 flags=4\n"
    "person name=\"Ann Lee\" class=5\n";

// The From line of a message that came is the sender's name line: its
// right-click menu is the person's (Add to Address Book, a separator and, as
// the server offers this user no résumés, Create Mail To), not the
// envelope's, and Create Mail To there opens a new message to the sender.
TEST(DisplayReceivedNames, TheSendersLineHasThePersonsMenuWhoseCreateMailToWritesToTheSender) {
    qvtest::DisplaySession display;
    const std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start(kReceivedNamesWorld), "");
    Geometry list;
    ASSERT_EQ(shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 1 row(s)", "Mailbox", &list), "");
    Xdo("mousemove " + Pt(list.x + 120, list.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(shown.peer.WaitFor("\"Release plan\" opened")) << shown.peer.Text();
    const std::string message = FindWindow("Release plan");
    ASSERT_FALSE(message.empty()) << shown.client->ErrText();
    Settle(message);
    const Geometry g = GeometryOf(message);
    // On "Ann Lee": the line is chosen, then its menu comes.
    Xdo("mousemove " + Pt(g.x + 110, g.y + kEnvelopeFromY) + " click 1");
    SettleUnderPointer();
    Xdo("click 3");
    ASSERT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("key Down Down Return");
    // A new message, whose To line the server is asked to fill with the
    // sender; the message that came stays, nothing of it deleted.
    EXPECT_TRUE(shown.peer.WaitFor("compose obj=53")) << shown.peer.Text() << shown.client->ErrText();
    EXPECT_TRUE(shown.peer.WaitFor("lookup obj=53 kind=4")) << shown.peer.Text();
    const std::string t = shown.peer.Text();
    EXPECT_NE(t.find("name=\"Ann Lee\" matches=1", t.find("lookup obj=53 kind=4")), std::string::npos) << t;
    EXPECT_EQ(t.find("row-delete"), std::string::npos) << t;
    EXPECT_TRUE(WaitUntil([] { return !FindWindow("New Message").empty(); }, 15000)) << "no new message";
    EXPECT_TRUE(WindowShown("Release plan"));
    EXPECT_EQ(shown.Stop(), "");
}

// The pixels of the message body that are not white: how much its text
// covers.
long BodyInk(const std::string& window, const Geometry& g, const std::string& shot) {
    if (std::system(("import -window " + window + " '" + shot + "'").c_str()) != 0) return -1;
    // From below the envelope to 8 pixels above the window's bars.
    const Geometry body{8, 170, g.w - 16, g.h - kObjectBarsHeight - 8 - 170, {}};
    return long(body.w) * body.h - PixelsOf(shot, body, "#FFFFFF");
}

}  // namespace

// The view-scale box of the message's status bar zooms the body: 200 %
// chosen from its list makes the text far larger.
TEST_F(DisplayMessageCommands, TheStatusBarsScaleBoxZoomsTheBody) {
    const std::string message = FindWindow("Release plan");
    const std::string dir = shown.home.Path();
    const long before = BodyInk(message, g, dir + "/zoom-before.png");
    ASSERT_GT(before, 0);
    Xdo("mousemove " + Pt(g.x + 62, g.y + g.h - 13) + " click 1");
    SettleUnderPointer();
    // The box's list: 50, 75, 100 (chosen), 125, 150, 200 and 300 %.
    Xdo("key Down Down Down Return");
    SettleUnderPointer();
    const long after = BodyInk(message, g, dir + "/zoom-after.png");
    EXPECT_GT(after, before * 3 / 2) << "see " << dir << "/zoom-before.png and zoom-after.png";
    End();
}

namespace {

// A message far longer than its window, of numbered lines: no two lines look
// alike, so the text shown tells how far the body scrolled.
std::string LongMessageWorld() {
    std::string body;
    for (int i = 1; i <= 120; ++i) body += "Upgrade log line " + std::to_string(i) + " of the server\\n";
    return "server version=5910\n"
           "user name=demo password=Secret\n"
           "row type=24 name=Mailbox\n"
           "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
           "folder name=Mailbox rows=1 rect=60,120,300,700\n"
           "message folder=Mailbox row=0 from=\"Cy Diaz\" to=\"Demo User\" subject=\"Upgrade log\" body=\"" +
           body + "\" styles=old rect=40,360,400,900\n";
}

// A received message's body without attachments, in its window: from this
// row below the window's top edge down to the window's bars, its scroll bar
// (16 pixels wide) along its right edge, 4 pixels in from the window's.
constexpr int kBodyTop = 162;
constexpr int kBodyBarRightInset = 4;

// How many pixels the picture in `area` moved up from `before` to `after`:
// the least d for which the area's rows from d on in `before` are its rows
// from 0 on in `after`, with at least `common` rows shared; 0 when nothing
// moved, -1 when no such d exists.
int MovedUp(const Picture& before, const Picture& after, const Geometry& area, int common) {
    if (before.w != after.w || before.h != after.h || area.x + area.w > before.w || area.y + area.h > before.h) return -1;
    auto row = [&](const Picture& p, int y) {
        return p.rgb.substr((static_cast<size_t>(area.y + y) * p.w + area.x) * 3, static_cast<size_t>(area.w) * 3);
    };
    for (int d = 0; d + common <= area.h; ++d) {
        bool same = true;
        for (int y = 0; y + d < area.h && same; ++y) same = row(before, y + d) == row(after, y);
        if (same) return d;
    }
    return -1;
}

}  // namespace

// The body of a long message scrolls with its scroll bar, which stands whole
// above the window's bars: a click on the track below the thumb moves the text
// a page on, one on the down arrow at the bar's foot a line (16 pixels) on,
// one on the up arrow a line back, and one on the track above the thumb, now
// lower, a page back to the start.
TEST(DisplayMessages, ClicksOnTheBodysScrollBarScrollItsText) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert", "identify"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    ASSERT_EQ(shown.Start(LongMessageWorld()), "");
    Geometry list;
    ASSERT_EQ(shown.OpenFirstRow("[1] folder obj=51 \"Mailbox\" opened with 1 row(s)", "Mailbox", &list), "");
    Xdo("mousemove " + Pt(list.x + 120, list.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(shown.peer.WaitFor("\"Upgrade log\" opened")) << shown.peer.Text();
    const std::string message = FindWindow("Upgrade log");
    ASSERT_FALSE(message.empty()) << shown.client->ErrText();
    WaitSettled(message, 250, 5000);
    const Geometry g = GeometryOf(message);
    const std::string dir = shown.home.Path();
    // The bar's middle; the body's text left of the bar (and right of where
    // the caret stands), down to the window's bars.
    const int barX = g.w - kBodyBarRightInset - 8;
    const int barsTop = g.h - kObjectBarsHeight - 2;
    const Geometry text{22, kBodyTop + 4, barX - 8 - 4 - 22, barsTop - 4 - kBodyTop - 4, {}};
    // Clicks at (barX, y) of the window, each a picture after it settled.
    int shots = 0;
    auto clickAt = [&](int y) {
        PastDoubleClickTime();
        Xdo("mousemove " + Pt(g.x + barX, g.y + y) + " click 1");
        WaitSettled(message, 250, 5000);
        return PictureOf(message, dir + "/scroll-" + std::to_string(++shots) + ".png");
    };
    const Picture start = PictureOf(message, dir + "/scroll-0.png");
    ASSERT_GT(start.w, 0);
    const std::string see = "see the pictures scroll-*.png in " + dir;

    // The body ends at the window's bars: its bar's down arrow, a button with
    // a dark triangle, fills the bar's last 16 pixels above them.
    auto darkInDownArrow = [&](const Picture& p) {
        int dark = 0;
        for (int y = barsTop - 16; y < barsTop; ++y)
            for (int x = barX - 7; x <= barX + 7; ++x) dark += p.At(x, y) == "0,0,0";
        return dark;
    };
    EXPECT_GE(darkInDownArrow(start), 4) << see;
    // The track just above the down arrow, below the thumb: a page on, no
    // line of the start in sight any more.
    const Picture page = clickAt(barsTop - 16 - 8);
    EXPECT_EQ(MovedUp(start, page, text, 20), -1) << see;
    EXPECT_NE(page.rgb, start.rgb) << see;
    // The down arrow: a line on.
    const Picture down = clickAt(barsTop - 8);
    EXPECT_EQ(MovedUp(page, down, text, 40), 16) << see;
    // The up arrow, at the bar's top: a line back, to the page as it was.
    const Picture line = clickAt(kBodyTop + 8);
    EXPECT_EQ(MovedUp(line, down, text, 40), 16) << see;
    EXPECT_EQ(MovedUp(page, line, text, 40), 0) << see;
    // The track just below the up arrow, above the thumb: back to the start.
    const Picture back = clickAt(kBodyTop + 16 + 8);
    EXPECT_EQ(MovedUp(start, back, text, 40), 0) << see;
    EXPECT_EQ(shown.Stop(), "");
}
