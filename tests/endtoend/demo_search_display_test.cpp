// The real program on the X display against the demo world: in a folder that
// may be searched, Edit > Find opens the search form; the words typed there
// come back as a window of search results titled with them, whose rows are
// the folder's rows that hold the words, and a double click on a result
// opens the message it stands for; Escape closes the form.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/demo_desktop.h"
#include "tests/endtoend/menu_keys.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/endtoend/window_picture.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// The last search's result list in the transcript: its object id and rows.
bool LastResults(const std::string& transcript, int* id, int* rows) {
    const std::regex made("search results obj=(\\d+) rows=(\\d+)");
    bool found = false;
    for (auto it = std::sregex_iterator(transcript.begin(), transcript.end(), made); it != std::sregex_iterator(); ++it) {
        *id = std::stoi((*it)[1]);
        *rows = std::stoi((*it)[2]);
        found = true;
    }
    return found;
}

TEST(DisplayDemoSearch, FindInAFolderListsTheRowsWithTheWordsAndAResultOpens) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    DemoDesktop demo;
    ASSERT_EQ(demo.Start(), "");
    WorldPeer& peer = demo.peer;
    const std::string desktop = demo.desktop;

    // Announcements opens from the desktop: its last row, as the desktop
    // sorts them by name from Z to A.
    const Geometry d = GeometryOf(desktop);
    const Geometry view = FolderViewArea(d);
    Xdo("mousemove " + Pt(view.x + 150, view.y + 10) + " click 1");
    Pause(400);
    Xdo("key --delay 80 End Return");
    ASSERT_TRUE(peer.WaitFor("\"Announcements\" opened")) << peer.Text();
    const std::string folder = FindWindow("Announcements");
    ASSERT_FALSE(folder.empty());
    Settle(folder);

    // Edit > Find: the form comes from the server as form 8000. Words typed
    // and Escape: the words are given up with the form; no search runs for
    // them and no list of results opens.
    ASSERT_TRUE(ChooseByKeys(GeometryOf(folder), 'e', "Down Down Return"));
    ASSERT_TRUE(peer.WaitFor("search form obj=")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("fetch kind=")) << peer.Text();
    const std::string given = FindWindow("Find");
    ASSERT_FALSE(given.empty()) << peer.Text();
    Settle(given);
    Xdo("windowfocus --sync " + given);
    Xdo("type --delay 60 review");
    Settle(given);
    Xdo("key Escape");
    EXPECT_TRUE(WaitUntil([&] { return !WindowShown("Find"); }, 10000));
    Pause(kNothingMoreMs);
    EXPECT_EQ(peer.Text().find("words=\"review\""), std::string::npos) << peer.Text();
    EXPECT_EQ(qvtest::CommandOutput("xdotool search --onlyvisible --name '^Search Results' 2>/dev/null"), "");

    // Find again, and the words this time run a search.
    ASSERT_TRUE(ChooseByKeys(GeometryOf(folder), 'e', "Down Down Return"));
    ASSERT_TRUE(WaitUntil([&] { return Count(peer.Text(), "search form obj=") == 2; }, 15000)) << peer.Text();
    const std::string form = FindWindow("Find");
    ASSERT_FALSE(form.empty()) << peer.Text();
    Settle(form);
    Xdo("windowfocus --sync " + form);
    Xdo("type --delay 60 lunch");
    Xdo("key Return");
    ASSERT_TRUE(peer.WaitFor("words=\"lunch\" in=Announcements")) << peer.Text();
    int list = 0, rows = 0;
    ASSERT_TRUE(WaitUntil([&] { return LastResults(peer.Text(), &list, &rows); }, 15000)) << peer.Text();
    // "Team lunch" is the topic of every eighth row from row 2: 38 of 300.
    EXPECT_EQ(rows, 38);
    const std::string results = FindWindow("Search Results / lunch");
    ASSERT_FALSE(results.empty()) << peer.Text();
    Settle(results);

    // A double click on the first result (below the column titles) opens
    // its message.
    const Geometry area = FolderViewArea(GeometryOf(results));
    const std::vector<std::string> before = VisibleWindows();
    Xdo("mousemove " + Pt(area.x + 250, area.y + 21) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("search row obj=" + std::to_string(list) + " row=")) << peer.Text();
    ASSERT_TRUE(WaitUntil([&] { return std::regex_search(peer.Text(), std::regex("message obj=\\d+ \"Team lunch \\d+\" opened")); },
                          15000))
        << peer.Text();

    // The message's window takes the keyboard when it comes up: the form is
    // given it back only after that.
    ASSERT_FALSE(SettleNewWindow(before).empty()) << "no window for the message";

    // Escape closes the search form without asking anything.
    Xdo("windowraise " + form);
    Xdo("windowfocus --sync " + form);
    Settle(form);
    Xdo("key Escape");
    EXPECT_TRUE(WaitUntil([&] { return !WindowShown("Find"); }, 10000));
    EXPECT_EQ(ShownDialog(), "");

    EXPECT_EQ(demo.StopClient(), "");
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
