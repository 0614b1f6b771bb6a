// The real program on the X display against the demo world that tools/run
// serves (tests/peer/worlds/demo.world), used as a newcomer would: every row of
// the desktop opens; a message written to Ann arrives in her mailbox, seen by
// a second client logged in as her; a new event is in the calendar when it
// opens again; a folder window moved and closed opens where it was left after
// the program is started again against the same server.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// The rows the transcript shows opened on connection `conn`'s desktop
// (object 50), in the order asked.
std::vector<int> RowsAsked(const std::string& transcript, int conn) {
    std::vector<int> rows;
    const std::regex asked("\\[" + std::to_string(conn) + "\\] request 7 obj=50 sub=(\\d+)");
    for (auto it = std::sregex_iterator(transcript.begin(), transcript.end(), asked); it != std::sregex_iterator(); ++it)
        rows.push_back(std::stoi((*it)[1]));
    return rows;
}

// Waits until the program's visible windows stayed the same for a second and
// a half (at most 15 seconds): a window being opened has come up.
void SettleDemo() {
    std::string before = qvtest::CommandOutput("xdotool search --onlyvisible --name . 2>/dev/null");
    for (int quiet = 0, waited = 0; quiet < 1500 && waited < 15000; waited += 250) {
        Pause(250);
        const std::string now = qvtest::CommandOutput("xdotool search --onlyvisible --name . 2>/dev/null");
        quiet = now == before ? quiet + 250 : 0;
        before = now;
    }
}

// A client of the demo server in a home of its own, logged in as `user`.
struct DemoClient {
    ClientHome home;
    std::unique_ptr<Client> client;
    std::string desktop;

    // The desktop's title is dragged to `x`, 608: the lower right by
    // default, where no window the demo opens covers it.
    std::string Start(const WorldPeer& peer, const std::string& user, const std::string& password, int conn,
                      int x = 1060) {
        if (!home.Make(peer.Port())) return "the home was not made";
        if (!home.WriteDoc(user + ".qv", AutoLoginDoc(user, password))) return "no settings document";
        client = std::make_unique<Client>(home, user);
        if (!client->StartOnDisplay({home.Doc(user + ".qv")})) return "the program did not start";
        const std::string opened =
            "[" + std::to_string(conn) + "] desktop obj=50 opened with " + std::to_string(DemoRows()) + " row(s)";
        if (!peer.WaitFor(opened)) return peer.Text() + "--- the program said:\n" + client->ErrText();
        // The desktop is titled with whose it is: the user's full name.
        desktop = FindWindow(std::string("Desktop / ") + (user == "ann" ? "Ann Lee" : "Demo User"));
        if (desktop.empty()) return "no desktop window";
        Pause(1500);
        const Geometry g = GeometryOf(desktop);
        for (const std::string& step : {"mousemove " + Pt(g.x + 250, g.y + 8) + " mousedown 1",
                                         "mousemove " + Pt(g.x + 270, g.y + 20), "mousemove " + Pt(g.x + 500, g.y + 300),
                                         "mousemove " + Pt(x, 608), std::string("mouseup 1")}) {
            if (std::system(("xdotool " + step).c_str()) != 0) return "xdotool failed";
            Pause(200);
        }
        Pause(1000);
        if (GeometryOf(desktop).y < 500) return "the desktop did not move: " + GeometryOf(desktop).text;
        return {};
    }

    // Opens the desktop's row `row` by the keys: Home, Down to it in the
    // order the desktop shows its rows (`order`: the rows' indexes from the
    // top), Return.
    void OpenRow(const std::vector<int>& order, int row) {
        int down = 0;
        for (int r : order) {
            if (r == row) break;
            ++down;
        }
        OpenFromTop(down);
    }

    // The desktop takes the keys, its first row selected.
    void Focus() {
        Xdo("windowraise " + desktop);
        Xdo("windowfocus --sync " + desktop);
        Pause(200);
        const Geometry g = GeometryOf(desktop);
        // Twice on the first row's kind (a second click on the name would
        // start renaming it): the first may only bring the window forward.
        Xdo("mousemove " + Pt(g.x + 215, g.y + 61) + " click 1");
        Pause(600);
        Xdo("click 1");
        Pause(400);
    }

    // A click on the desktop's first row shown, Home to its first row (the
    // list may have scrolled), Down `down` times, Return.
    void OpenFromTop(int down) {
        Focus();
        std::string keys = "Home ";
        for (int i = 0; i < down; ++i) keys += "Down ";
        Xdo("key --delay 80 " + keys + "Return");
    }

    std::string Stop() {
        if (!client) return {};
        client->Signal(SIGTERM);
        const int status = client->Wait();
        std::string why = status == 0 ? "" : "the program ended with " + std::to_string(status) + "\n" + client->ErrText();
        client.reset();
        return why;
    }
};

// The demo server and the order in which its desktop shows the rows, learnt
// by walking down the desktop of a first client with the keys and opening
// each row in turn.
struct DemoServer {
    WorldPeer peer;
    std::vector<int> order;

    std::string Start() {
        std::string why;
        if (!peer.Start(DemoWorld(), &why)) return why;
        return {};
    }

    // Opens every row of `c`'s desktop (connection `conn`) from the top:
    // Return, then Down to the next. Empty, else what went wrong.
    std::string OpenEveryRow(DemoClient* c, int conn) {
        const int rows = DemoRows();
        for (int i = 0; i < rows; ++i) {
            c->OpenFromTop(i);
            if (!WaitUntil([&] { return RowsAsked(peer.Text(), conn).size() == static_cast<size_t>(i + 1); }, 15000))
            {
                return "row " + std::to_string(i) + " from the top was not opened\n" + peer.Text() + c->client->ErrText();
            }
            // The window it opens comes up (and takes the keys) before the next.
            SettleDemo();
        }
        order = RowsAsked(peer.Text(), conn);
        return {};
    }
};

class DisplayDemo : public ::testing::Test {
protected:
    void SetUp() override {
        const char* browser = std::getenv("BROWSER");
        hadBrowser_ = browser != nullptr;
        if (browser) browser_ = browser;
        const std::string why = display_.Open({"xdotool"});
        if (!why.empty()) GTEST_SKIP() << why;
        // A URL row is opened by the desktop's handler: no browser here.
        setenv("BROWSER", "true", 1);
    }
    void TearDown() override {
        if (hadBrowser_)
            setenv("BROWSER", browser_.c_str(), 1);
        else
            unsetenv("BROWSER");
    }
    qvtest::DisplaySession display_;
    bool hadBrowser_ = false;
    std::string browser_;
};

// Every row of the demo desktop opens: each is asked for once, and none is
// answered "not handled" (1212).
TEST_F(DisplayDemo, EveryRowOfTheDesktopOpens) {
    DemoServer server;
    ASSERT_EQ(server.Start(), "");
    DemoClient demo;
    ASSERT_EQ(demo.Start(server.peer, "demo", "demo", 1), "");
    ASSERT_EQ(server.OpenEveryRow(&demo, 1), "");
    const std::string t = server.peer.Text();
    const std::set<int> asked(server.order.begin(), server.order.end());
    EXPECT_EQ(asked.size(), static_cast<size_t>(DemoRows())) << t;
    EXPECT_EQ(t.find("error=1212"), std::string::npos) << t;
    EXPECT_EQ(demo.client->ErrText().find("[1212]"), std::string::npos) << demo.client->ErrText();
    // The voice message names no form of its own: the server hands out its
    // standard message form (141), and no form the program asks for is refused.
    const size_t fetch = t.find("type=QVuf id=141");
    ASSERT_NE(fetch, std::string::npos) << t;
    EXPECT_NE(t.find("fetch served", fetch), std::string::npos) << t;
    EXPECT_EQ(t.find("fetch refused"), std::string::npos) << t;
    // The containers opened with their rows; the ten thousand of the archive
    // among them.
    EXPECT_NE(t.find("\"Mail Archive\" opened with 10000 row(s)"), std::string::npos) << t;
    for (const char* name : {"Shared Desktop", "Projects", "Shared Files", "Public Pages", "Gateway Mail",
                             "Mailing Lists", "Desktop Folder", "Team Calendar", "Mailbox"})
        EXPECT_NE(t.find(std::string("\"") + name + "\" opened with "), std::string::npos) << name;
    EXPECT_EQ(demo.Stop(), "");
    EXPECT_EQ(server.peer.Stop(), 0);
}

// Help > Help Topics opens the server's help page in a window of its own.
TEST_F(DisplayDemo, HelpTopicsOpensTheServersHelpPage) {
    DemoServer server;
    ASSERT_EQ(server.Start(), "");
    DemoClient demo;
    ASSERT_EQ(demo.Start(server.peer, "demo", "demo", 1), "");
    Xdo("windowfocus --sync " + demo.desktop);
    Settle(demo.desktop);
    // Help is the menu bar's last menu; Help Topics its first command.
    Xdo("key alt+h");
    ASSERT_TRUE(WaitMenus(1)) << "the Help menu did not drop";
    SettleUnderPointer();
    Xdo("key Return");
    ASSERT_TRUE(server.peer.WaitFor("[1] help page OnlineHelp/")) << server.peer.Text() << demo.client->ErrText();
    EXPECT_TRUE(server.peer.WaitFor("\"Help Topics\" opened with")) << server.peer.Text();
    EXPECT_FALSE(FindWindow("Help Topics").empty());
    EXPECT_EQ(server.peer.Text().find("error=1212"), std::string::npos) << server.peer.Text();
    EXPECT_EQ(demo.Stop(), "");
    EXPECT_EQ(server.peer.Stop(), 0);
}

// A message the demo user writes to Ann is in her mailbox: in a second
// client, logged in as Ann, her mailbox lists the message last and opens it.
TEST_F(DisplayDemo, AMessageToAnnArrivesInHerMailbox) {
    DemoServer server;
    ASSERT_EQ(server.Start(), "");
    DemoClient demo;
    ASSERT_EQ(demo.Start(server.peer, "demo", "demo", 1), "");
    demo.Focus();
    Xdo("key ctrl+n");
    ASSERT_TRUE(server.peer.WaitFor("[1] compose obj=")) << server.peer.Text();
    const std::string message = FindWindow("New Message");
    ASSERT_FALSE(message.empty()) << server.peer.Text();
    Settle(message);
    const Geometry g = GeometryOf(message);
    // The To line has the keys: a name the directory completes, then the
    // subject (a click into it) and the text.
    Xdo("windowfocus --sync " + message);
    Xdo("type --delay 60 'ann'");
    Xdo("mousemove " + Pt(g.x + 294, g.y + 123) + " click 1");
    ASSERT_TRUE(server.peer.WaitFor("name=\"ann\" matches=1")) << server.peer.Text();
    Pause(500);
    Xdo("type --delay 60 'Lunch on Friday'");
    Xdo("key Tab");
    ASSERT_TRUE(server.peer.WaitFor("compose-subject obj=")) << server.peer.Text();
    Xdo("mousemove " + Pt(g.x + 250, g.y + 300) + " click 1");
    SettleUnderPointer();
    Xdo("type --delay 60 'Shall we meet at noon?'");
    SettleUnderPointer();
    // File > Send.
    Xdo("mousemove " + Pt(g.x + 21, g.y + 32) + " click 1");
    ASSERT_TRUE(WaitMenus(1)) << "the File menu did not drop";
    SettleUnderPointer();
    Xdo("mousemove " + Pt(g.x + 36, g.y + 72) + " click 1");
    ASSERT_TRUE(server.peer.WaitFor("[1] deliver \"Lunch on Friday\" to ann in Mailbox")) << server.peer.Text();
    EXPECT_EQ(demo.Stop(), "");
    // A second client, logged in as Ann.
    DemoClient ann;
    ASSERT_EQ(ann.Start(server.peer, "ann", "apple", 2), "");
    // Her mailbox has one row more than the world's (the desktop lists its
    // rows by name: the mailbox is the seventh), and its newest row, the last,
    // opens the message.
    ann.OpenFromTop(6);
    ASSERT_TRUE(server.peer.WaitFor("[2] folder obj=51 \"Mailbox\" opened with 201 row(s)")) << server.peer.Text();
    const std::string mailbox = FindWindow("Mailbox");
    ASSERT_FALSE(mailbox.empty());
    SettleDemo();
    const Geometry m = GeometryOf(mailbox);
    Xdo("windowfocus --sync " + mailbox);
    Xdo("mousemove " + Pt(m.x + 185, m.y + 61) + " click 1");
    Pause(600);
    Xdo("click 1");
    Pause(400);
    Xdo("key --delay 80 End Return");
    EXPECT_TRUE(server.peer.WaitFor("\"Lunch on Friday\" opened with")) << server.peer.Text();
    EXPECT_FALSE(FindWindow("Lunch on Friday").empty());
    EXPECT_EQ(ann.Stop(), "");
    EXPECT_EQ(server.peer.Stop(), 0);
}

// A new event made in the team calendar (File > New > New Event in its
// window) is there when the calendar opens again: one row more, with the
// event's start.
TEST_F(DisplayDemo, ANewEventIsInTheCalendarWhenItOpensAgain) {
    DemoServer server;
    ASSERT_EQ(server.Start(), "");
    DemoClient demo;
    ASSERT_EQ(demo.Start(server.peer, "demo", "demo", 1), "");
    // The team calendar is the desktop's fourteenth row by name.
    demo.OpenFromTop(13);
    ASSERT_TRUE(server.peer.WaitFor("\"Team Calendar\" opened with 14 row(s)")) << server.peer.Text();
    const std::string calendar = FindWindow("Team Calendar");
    ASSERT_FALSE(calendar.empty());
    SettleDemo();
    const Geometry window = GeometryOf(calendar);
    const auto item = FileNewItem(window, 0);
    ASSERT_GE(item.first, 0) << "File > New did not open";
    Xdo("mousemove " + Pt(item.first, item.second) + " click 1");
    ASSERT_TRUE(server.peer.WaitFor("[1] calendar item obj=")) << server.peer.Text();
    const std::string meeting = FindWindow("Meeting");
    ASSERT_FALSE(meeting.empty()) << server.peer.Text();
    // Once the form is filled the window writes the start back; closing it
    // keeps the item.
    ASSERT_TRUE(server.peer.WaitFor("id=1001 type=14 value=")) << server.peer.Text();
    SettleDemo();
    Xdo("windowfocus --sync " + meeting);
    Xdo("key ctrl+w");
    ASSERT_TRUE(server.peer.WaitFor("[1] calendar item kept in Team Calendar start=")) << server.peer.Text();
    SettleDemo();
    // The calendar's window closes and opens again.
    Xdo("windowfocus --sync " + calendar);
    Xdo("key ctrl+w");
    ASSERT_TRUE(WaitUntil([&] { return !WindowShown("Team Calendar"); })) << server.peer.Text();
    demo.OpenFromTop(13);
    EXPECT_TRUE(server.peer.WaitFor("\"Team Calendar\" opened with 15 row(s)")) << server.peer.Text();
    EXPECT_EQ(demo.Stop(), "");
    EXPECT_EQ(server.peer.Stop(), 0);
}

// A double click on a meeting drawn in the team calendar opens it as that
// calendar item: the server's row on the form of its kind, titled with its
// title, never as a message.
TEST_F(DisplayDemo, ADoubleClickOnAMeetingOfTheTeamCalendarOpensItAsThatMeeting) {
    DemoServer server;
    ASSERT_EQ(server.Start(), "");
    DemoClient demo;
    ASSERT_EQ(demo.Start(server.peer, "demo", "demo", 1), "");
    // The team calendar is the desktop's fourteenth row by name.
    demo.OpenFromTop(13);
    ASSERT_TRUE(server.peer.WaitFor("\"Team Calendar\" opened with 14 row(s)")) << server.peer.Text();
    const std::string calendar = FindWindow("Team Calendar");
    ASSERT_FALSE(calendar.empty());
    SettleDemo();
    // Each row is drawn with the program's stand-in icon; the rightmost one
    // is a meeting of the week's right-hand column of days.
    Geometry view = GeometryOf(calendar);
    view.y += 40;
    view.h -= 40;
    const std::string shot = demo.home.Path() + "/calendar.png";
    int iconX = -1, iconY = 0;
    ASSERT_TRUE(WaitUntil([&] {
        if (std::system(("import -window root '" + shot + "'").c_str()) != 0) return false;
        std::istringstream parts(qvtest::CommandOutput(
            "convert '" + shot + "' -crop " + std::to_string(view.w) + "x" + std::to_string(view.h) + "+" +
            std::to_string(view.x) + "+" + std::to_string(view.y) +
            " +repage -fill black +opaque '#3060C0' -fill white -opaque '#3060C0' "
            "-define connected-components:verbose=true -connected-components 8 null: 2>&1"));
        for (std::string line; std::getline(parts, line);) {
            int id = 0, w = 0, h = 0, x = 0, y = 0;
            if (line.find("srgb(255,255,255)") == std::string::npos ||
                std::sscanf(line.c_str(), " %d: %dx%d+%d+%d", &id, &w, &h, &x, &y) != 5 || w * h < 60)
                continue;
            if (x > iconX) {
                iconX = view.x + x + w + 30;
                iconY = view.y + y + h / 2;
            }
        }
        return iconX >= 0;
    }, 15000)) << "no row drawn in the calendar";
    Xdo("mousemove " + Pt(iconX, iconY) + " click 1");
    Pause(600);
    Xdo("click --repeat 2 --delay 80 1");
    ASSERT_TRUE(server.peer.WaitFor("[1] calendar event obj=")) << server.peer.Text();
    const std::string t = server.peer.Text();
    std::smatch opened;
    ASSERT_TRUE(std::regex_search(t, opened, std::regex("calendar event obj=\\d+ opened row=\\d+ form=(\\d+) start=\\d+ "
                                                         "minutes=\\d+ \"([^\"]+)\"")))
        << t;
    EXPECT_TRUE(opened[1] == "161" || opened[1] == "163") << opened[0];
    EXPECT_EQ(t.find("opened as a message"), std::string::npos) << t;
    EXPECT_EQ(t.find("calendar create"), std::string::npos) << t;
    const std::string title = opened[2];
    EXPECT_TRUE(WaitUntil([&] { return WindowShown(title); })) << title;
    EXPECT_EQ(demo.Stop(), "");
    EXPECT_EQ(server.peer.Stop(), 0);
}

// A folder window moved and closed opens where it was left when the program
// starts again against the same server.
TEST_F(DisplayDemo, AMovedFolderWindowOpensWhereItWasLeftAfterARestart) {
    DemoServer server;
    ASSERT_EQ(server.Start(), "");
    Geometry moved;
    {
        DemoClient demo;
        ASSERT_EQ(demo.Start(server.peer, "demo", "demo", 1), "");
        // Projects: the ninth row by name.
        demo.OpenFromTop(8);
        ASSERT_TRUE(server.peer.WaitFor("[1] folder obj=51 \"Projects\" opened")) << server.peer.Text();
        const std::string projects = FindWindow("Projects");
        ASSERT_FALSE(projects.empty());
        SettleDemo();
        const Geometry g = GeometryOf(projects);
        // By its title bar, 200 to the right and 150 down.
        Xdo("mousemove " + Pt(g.x + 250, g.y + 8) + " mousedown 1");
        Pause(200);
        Xdo("mousemove " + Pt(g.x + 270, g.y + 20));
        Pause(200);
        Xdo("mousemove " + Pt(g.x + 450, g.y + 158));
        Pause(200);
        Xdo("mouseup 1");
        Pause(1000);
        moved = GeometryOf(projects);
        ASSERT_GT(moved.x, g.x + 100) << moved.text;
        // Its close box.
        Xdo("mousemove " + Pt(moved.x + moved.w - 13, moved.y + 12) + " click 1");
        ASSERT_TRUE(server.peer.WaitFor("[1] close obj=51")) << server.peer.Text();
        EXPECT_NE(server.peer.Text().find("[1] winfo obj=51 "), std::string::npos) << server.peer.Text();
        EXPECT_EQ(demo.Stop(), "");
    }
    DemoClient again;
    ASSERT_EQ(again.Start(server.peer, "demo", "demo", 2), "");
    again.OpenFromTop(8);
    ASSERT_TRUE(server.peer.WaitFor("[2] folder obj=51 \"Projects\" opened")) << server.peer.Text();
    const std::string projects = FindWindow("Projects");
    ASSERT_FALSE(projects.empty());
    SettleDemo();
    const Geometry g = GeometryOf(projects);
    // The window stands where it was left, not where the world first put it
    // (150 higher), nor a title and menu bar off, and keeps its size.
    EXPECT_NEAR(g.x, moved.x, 2) << g.text << moved.text;
    EXPECT_NEAR(g.y, moved.y, 2) << g.text << moved.text;
    EXPECT_NEAR(g.w, moved.w, 2) << g.text << moved.text;
    EXPECT_NEAR(g.h, moved.h, 2) << g.text << moved.text;
    EXPECT_EQ(again.Stop(), "");
    EXPECT_EQ(server.peer.Stop(), 0);
}

}  // namespace
