// The real program on the X display, in a draft's body: Edit > Replace...
// replaces every match at once, each change going to the server as the peer
// records it, with the count in the window's status line, and one Undo puts
// the text back; View > Show Presentation covers the screen with the body's
// pages, Space and Right step through them and Esc closes the show.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <set>
#include <sstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

std::string EditorWorld() {
    std::string body = "cat and cat and cat";
    for (int i = 2; i <= 150; ++i) body += "\\nline " + std::to_string(i);
    return "server version=5910\n"
           "user name=demo password=Secret\n"
           "row type=24 name=Mailbox\n"
           "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n"
           "folder name=Mailbox rows=1 rect=60,120,300,700\n"
           "message folder=Mailbox row=0 draft from=\"Demo User\" to=\"Bo Chen\" subject=\"Pets\" body=\"" +
           body + "\" styles=old rect=300,360,700,900\n";
}


int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A picture of part of the screen.
bool EditorShot(const std::string& path, const Geometry& g) {
    return std::system(("import -window root -crop " + std::to_string(g.w) + "x" + std::to_string(g.h) + "+" +
                        std::to_string(g.x) + "+" + std::to_string(g.y) + " +repage '" + path + "'")
                           .c_str()) == 0;
}
// The number of pixels that differ between two pictures of one size (-1 when
// they cannot be compared).
long Differing(const std::string& a, const std::string& b) {
    int status = 0;
    const std::string n = qvtest::CommandOutput("compare -metric AE '" + a + "' '" + b + "' null: 2>&1", &status);
    return n.empty() ? -1 : std::atol(n.c_str());
}

// A visible window titled `title` other than `except`; empty when there is
// none.
std::string OtherWindow(const std::string& title, const std::string& except) {
    std::istringstream list(
        qvtest::CommandOutput("xdotool search --onlyvisible --name '^" + title + "$' 2>/dev/null"));
    for (std::string window; std::getline(list, window);)
        if (window != except) return window;
    return {};
}

std::set<std::string> VisibleWindows() {
    std::set<std::string> windows;
    std::istringstream list(qvtest::CommandOutput("xdotool search --onlyvisible --name '.*' 2>/dev/null"));
    for (std::string window; std::getline(list, window);) windows.insert(window);
    return windows;
}

// A visible window that is not among `before` and covers the whole screen;
// empty when there is none.
std::string NewFullScreenWindow(const std::set<std::string>& before) {
    std::istringstream size(qvtest::CommandOutput("xdotool getdisplaygeometry"));
    int w = 0, h = 0;
    size >> w >> h;
    for (const std::string& window : VisibleWindows()) {
        if (before.count(window)) continue;
        const Geometry g = GeometryOf(window);
        if (g.x == 0 && g.y == 0 && g.w == w && g.h == h) return window;
    }
    return {};
}

TEST(DisplayEditorWindow, ReplaceAllAndThePresentationWorkInADraftsBody) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "compare"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(EditorWorld());
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    ClientHome& home = shown.home;
    Client& client = *shown.client;
    const Geometry d = shown.geometry;
    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] folder obj=51 \"Mailbox\" opened with 1 row(s)")) << peer.Text();
    const std::string mailbox = FindWindow("Mailbox");
    ASSERT_FALSE(mailbox.empty());
    Settle(mailbox);
    const Geometry m = GeometryOf(mailbox);
    Xdo("mousemove " + Pt(m.x + 120, m.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("\"Pets\" opened")) << peer.Text();
    const std::string draft = FindWindow("Pets");
    ASSERT_FALSE(draft.empty()) << peer.Text();
    Settle(draft);
    const Geometry g = GeometryOf(draft);

    // A click into the body gives it the keys.
    const Geometry body = ObjectViewArea(g);
    Xdo("mousemove " + Pt(g.x + 200, body.y + body.h - 38) + " click 1");
    SettleUnderPointer();

    // Edit > Replace... is the menu's last item.
    Xdo("mousemove " + Pt(g.x + 55, g.y + 32) + " click 1");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("key Up Return");
    // The dialog is titled after the window it searches.
    std::string replace;
    ASSERT_TRUE(WaitUntil([&] { return !(replace = OtherWindow("Pets", draft)).empty(); })) << client.ErrText();
    Settle(replace);
    // The dialog's form is 400 x 196 at the bottom right of its window.
    const Geometry r = GeometryOf(replace);
    auto form = [&](int x, int y) { return Pt(r.x + r.w - 400 + x, r.y + r.h - 196 + y); };
    const Geometry status{r.x + r.w - 400 + 8, r.y + r.h - 196 + 150, 282, 20, ""};
    const std::string before = home.Path() + "/status-before.png", after = home.Path() + "/status-after.png";
    ASSERT_TRUE(EditorShot(before, status));
    Xdo("windowfocus --sync " + replace);
    Xdo("type --delay 60 cat");
    Xdo("mousemove " + form(181, 48) + " click 1");
    SettleUnderPointer();
    Xdo("type --delay 60 dog");
    SettleUnderPointer();
    Xdo("mousemove " + form(346, 133) + " click 1");  // Replace All
    ASSERT_TRUE(WaitUntil([&] { return Count(peer.Text(), "bytes=646f67") >= 3; }))
        << peer.Text();
    // Each match goes as the new text after it and the old text taken out.
    EXPECT_TRUE(peer.WaitFor("kind=6 offset=16 len16=0 len32=3")) << peer.Text();
    const std::string t = peer.Text();
    for (const char* change : {"insert obj=52 kind=6 offset=3 count=3 bytes=646f67",
                               "delete obj=52 kind=6 offset=0 len16=0 len32=3",
                               "insert obj=52 kind=6 offset=11 count=3 bytes=646f67",
                               "delete obj=52 kind=6 offset=8 len16=0 len32=3",
                               "insert obj=52 kind=6 offset=19 count=3 bytes=646f67",
                               "delete obj=52 kind=6 offset=16 len16=0 len32=3"})
        EXPECT_EQ(Count(t, change), 1) << change << "\n" << t;
    // The dialog's status line tells how many: "Replaced 3 occurrence(s)"
    // as tests/reference/replace_all_status.png shows it.
    SettleUnderPointer();
    ASSERT_TRUE(EditorShot(after, status));
    EXPECT_GT(Differing(before, after), 50) << "see " << after;
    const std::string reference = qvtest::SourceDir() + "/tests/reference/replace_all_status.png";
    const char* update = std::getenv("QV_UPDATE_REFERENCE");
    if (update && std::string(update) == "1") std::system(("cp '" + after + "' '" + reference + "'").c_str());
    const long off = Differing(reference, after);
    EXPECT_GE(off, 0);
    EXPECT_LE(off, 20) << "see " << after;

    // The dialog closes; one Undo puts the three back.
    Xdo("windowfocus --sync " + replace);
    Xdo("key Escape");
    EXPECT_TRUE(WaitUntil([&] { return OtherWindow("Pets", draft).empty(); }));
    Xdo("windowfocus --sync " + draft);
    Xdo("key ctrl+z");
    // The server gets the replaced stretch back in one piece ("cat and cat
    // and cat" after it) and the replacement taken out.
    EXPECT_TRUE(peer.WaitFor("insert obj=52 kind=6 offset=0 count=19 bytes=63617420616e642063617420616e6420636174"))
        << peer.Text();
    EXPECT_TRUE(peer.WaitFor("delete obj=52 kind=6 offset=19 len16=0 len32=19")) << peer.Text();

    // View > Show Presentation, the menu's last item.
    const std::set<std::string> windows = VisibleWindows();
    Xdo("mousemove " + Pt(g.x + 90, g.y + 32) + " click 1");
    EXPECT_TRUE(WaitMenus(1)) << "no menu came";
    Xdo("key Up Return");
    std::string show;
    ASSERT_TRUE(WaitUntil([&] { return !(show = NewFullScreenWindow(windows)).empty(); })) << client.ErrText();
    Settle(show);
    const Geometry s = GeometryOf(show);
    const std::string slide1 = home.Path() + "/slide1.png", slide2 = home.Path() + "/slide2.png",
                      slide3 = home.Path() + "/slide3.png";
    ASSERT_TRUE(EditorShot(slide1, s));
    Xdo("key space");
    SettleUnderPointer();
    ASSERT_TRUE(EditorShot(slide2, s));
    EXPECT_GT(Differing(slide1, slide2), 100) << "Space shows the next page";
    Xdo("key Right");
    SettleUnderPointer();
    ASSERT_TRUE(EditorShot(slide3, s));
    EXPECT_GT(Differing(slide2, slide3), 100) << "Right shows the next page";
    Xdo("key Escape");
    EXPECT_TRUE(WaitUntil([&] { return VisibleWindows().count(show) == 0; })) << "Esc closes the presentation";
    EXPECT_FALSE(FindWindow("Pets").empty());

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
