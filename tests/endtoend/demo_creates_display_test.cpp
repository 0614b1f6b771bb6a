// The real program on the X display against the demo world: File > New >
// New Document and New Folder in the desktop window make objects the server
// answers with their rows; the program opens each new row in a window of its
// own, and the rows are on the desktop when the program starts again. Text
// typed into a new document is kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/demo_desktop.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/endtoend/window_picture.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

TEST(DisplayDemoCreates, ANewDocumentAndANewFolderShowAsDesktopRowsThatOpenAndStay) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    DemoDesktop demo;
    WorldPeer& peer = demo.peer;
    const int rows = DemoRows();
    ASSERT_EQ(demo.Start(), "");
    const std::string desktop = demo.desktop;
    const Geometry d = GeometryOf(desktop);

    // Each new object: the server's line for its create (with the row it
    // got), the server's line when the program opens that row, and the
    // window the program shows it in.
    const struct {
        int command;
        const char* created;
        const char* opened;
        const char* title;
    } cases[] = {
        {128, "create kind=22 form=0 name=New Document in obj=50 row=", "document open obj=\\d+ name=New Document",
         "New Document"},
        {140, "create kind=2 form=0 name=New Folder in obj=50 row=", "folder obj=\\d+ \"New Folder\" opened", "New Folder"},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        const int index = FileNewIndexOf(c.command);
        ASSERT_GE(index, 0) << "not in File > New";
        // A click in the desktop's list first: the list then has the keys
        // (its commands are on).
        const Geometry view = FolderViewArea(d);
        Xdo("mousemove " + Pt(view.x + 150, view.y + view.h - 40) + " click 1");
        Pause(500);
        const auto item = FileNewItem(d, index);
        ASSERT_GE(item.first, 0) << "File > New did not open";
        Xdo("mousemove " + Pt(item.first, item.second) + " click 1");
        ASSERT_TRUE(peer.WaitFor(c.created + std::to_string(rows + made))) << peer.Text();
        ++made;
        // The row came to the desktop, and the program opened it from there.
        ASSERT_TRUE(WaitUntil([&] { return std::regex_search(peer.Text(), std::regex(c.opened)); }, 15000))
            << peer.Text();
        const std::string window = FindWindow(c.title);
        ASSERT_FALSE(window.empty()) << "no window titled " << c.title;
        Settle(window);
    }
    EXPECT_EQ(demo.StopClient(), "");

    // The program started again finds both rows on its desktop, and opens the
    // new folder's row from there as the folder it is.
    ASSERT_EQ(demo.StartClient(2, rows + 2), "");
    EXPECT_EQ(demo.StopClient(), "");
    EXPECT_EQ(peer.Stop(), 0);
}

// What is typed into a new document stays with it: closed, the document's
// text is on the server, and when the program opens the document's row
// again the text is there. The window of a new document is all text: what is
// typed goes into it, not into a header.
TEST(DisplayDemoCreates, TextTypedIntoANewDocumentIsThereWhenItOpensAgain) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "xclip"});
    if (!why.empty()) GTEST_SKIP() << why;
    DemoDesktop demo;
    WorldPeer& peer = demo.peer;
    const int rows = DemoRows();
    ASSERT_EQ(demo.Start(), "");
    std::string desktop = demo.desktop;
    Geometry d = GeometryOf(desktop);
    const Geometry view = FolderViewArea(d);
    Xdo("mousemove " + Pt(view.x + 150, view.y + view.h - 40) + " click 1");
    Pause(500);
    const auto item = FileNewItem(d, FileNewIndexOf(128));
    ASSERT_GE(item.first, 0) << "File > New did not open";
    Xdo("mousemove " + Pt(item.first, item.second) + " click 1");
    ASSERT_TRUE(peer.WaitFor("create kind=22 form=0 name=New Document in obj=50 row=" + std::to_string(rows)))
        << peer.Text();
    std::string window;
    ASSERT_TRUE(WaitUntil([&] { return !(window = FindWindow("New Document")).empty(); }, 15000));
    Settle(window);
    // The whole window below its bars is the text: a click there, then the
    // keys.
    const Geometry n = GeometryOf(window);
    Xdo("mousemove " + Pt(n.x + n.w / 2, n.y + n.h / 2) + " click 1");
    SettleUnderPointer();
    Xdo("type --delay 20 'Minutes of Monday'");
    Xdo("key Return");
    Xdo("type --delay 20 'All present'");
    ASSERT_TRUE(peer.WaitFor("text now 29 byte(s)")) << peer.Text();
    // Closing asks whether to save: Return presses Save, its default.
    Xdo("key ctrl+w");
    std::string box;
    ASSERT_TRUE(WaitUntil([&] { return !(box = FindWindow("Save Changes")).empty(); }, 15000)) << peer.Text();
    Settle(box);
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] {
        return std::regex_search(peer.Text(),
                                 std::regex("document obj=\\d+ closed bytes=29 text=\"Minutes of Monday\rAll present\""));
    }, 15000))
        << peer.Text();
    ASSERT_TRUE(WaitUntil([&] { return !WindowShown("New Document"); }, 15000));
    // The new row is still the desktop's selected row: Return opens it again.
    Xdo("mousemove " + Pt(d.x + 200, d.y + 8) + " click 1");
    Pause(500);
    Xdo("key Return");
    ASSERT_TRUE(WaitUntil([&] { return !(window = FindWindow("New Document")).empty(); }, 15000));
    Settle(window);
    const Geometry w = GeometryOf(window);
    Xdo("mousemove " + Pt(w.x + w.w / 2, w.y + w.h / 2) + " click 1");
    Pause(300);
    Xdo("key ctrl+a ctrl+c");
    std::string text;
    EXPECT_TRUE(WaitUntil(
        [&] {
            text = qvtest::CommandOutput("timeout 5 xclip -selection clipboard -o 2>/dev/null");
            return text.find("All present") != std::string::npos;
        },
        10000))
        << "the clipboard holds \"" << text << "\"\n" << peer.Text();
    EXPECT_EQ(text, "Minutes of Monday\nAll present");
    EXPECT_EQ(demo.StopClient(), "");
}

// File > New in a folder window other than the desktop: Projects takes new
// items. The new folder and chat file are rows of Projects, each opening in
// a window of its own; the folder is still there when Projects opens again.
TEST(DisplayDemoCreates, ANewFolderAndChatFileMadeInAFolderAreItsRowsAndOpen) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    DemoDesktop demo;
    WorldPeer& peer = demo.peer;
    ASSERT_EQ(demo.Start(), "");
    std::string desktop = demo.desktop;
    // Projects, the ninth row by name: a click on the first row's kind (twice:
    // the first may only bring the window forward), Home, eight times Down,
    // Return.
    auto openProjects = [&](int opened) {
        const Geometry d = GeometryOf(desktop);
        Xdo("mousemove " + Pt(d.x + 215, d.y + 61) + " click 1");
        Pause(600);
        Xdo("click 1");
        Pause(400);
        Xdo("key --delay 80 Home Down Down Down Down Down Down Down Down Return");
        std::smatch m;
        const std::regex line("folder obj=(\\d+) \"Projects\" opened with (\\d+) row");
        std::string text;
        if (!WaitUntil([&] {
                text = peer.Text();
                return std::regex_search(text, m, line) && static_cast<int>(Count(text, "\"Projects\" opened")) == opened;
            }, 15000))
            return std::string();
        std::string last;
        for (auto it = std::sregex_iterator(text.begin(), text.end(), line); it != std::sregex_iterator(); ++it)
            last = (*it)[1].str() + " " + (*it)[2].str();
        return last;
    };
    const std::string first = openProjects(1);
    ASSERT_EQ(first.substr(first.find(' ') + 1), "40") << peer.Text();
    const std::string id = first.substr(0, first.find(' '));
    std::string projects;
    ASSERT_TRUE(WaitUntil([&] { return !(projects = FindWindow("Projects")).empty(); }, 15000));
    Settle(projects);

    const struct {
        int command;
        const char* created;  // the server's line, with the row after the 40 messages
        const char* opened;   // the server's line when the program opens the new row
    } cases[] = {
        {140, "create kind=2 form=0 name=New Folder", "folder obj=\\d+ \"New Folder\" opened"},
        {233, "create kind=14 form=0 name=[^\\n]+", "chat obj=\\d+ \"[^\"]+\" joined by demo"},
    };
    int made = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const int index = FileNewIndexOf(c.command);
        ASSERT_GE(index, 0) << "not in File > New";
        const Geometry view = FolderViewArea(GeometryOf(projects));
        Xdo("mousemove " + Pt(view.x + 150, view.y + view.h - 20) + " click 1");
        Pause(500);
        const auto item = FileNewItem(GeometryOf(projects), index);
        ASSERT_GE(item.first, 0) << "File > New did not open";
        Xdo("mousemove " + Pt(item.first, item.second) + " click 1");
        ASSERT_TRUE(WaitUntil([&] {
            return std::regex_search(peer.Text(), std::regex(std::string(c.created) + " in obj=" + id + " row=" +
                                                             std::to_string(40 + made)));
        }, 15000))
            << peer.Text();
        ++made;
        ASSERT_TRUE(WaitUntil([&] { return std::regex_search(peer.Text(), std::regex(c.opened)); }, 15000))
            << peer.Text();
    }
    ASSERT_TRUE(WaitUntil([&] { return !FindWindow("New Folder").empty(); }, 15000));
    EXPECT_EQ(demo.StopClient(), "");

    // The program started again: Projects has the two rows after its own.
    ASSERT_EQ(demo.StartClient(2, DemoRows()), "");
    desktop = demo.desktop;
    const std::string again = openProjects(2);
    EXPECT_EQ(again.substr(again.find(' ') + 1), "42") << peer.Text();
    EXPECT_EQ(demo.StopClient(), "");
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
