// The real program on the X display: the folder windows' creation commands
// are reached from File > New. New Folder, New Document and New Conference
// in the desktop window ask the server to create the object (request 13, its
// 50-byte record), which the world's server makes as a desktop row.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

const char kFoldersAuditDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=Announcements\n"
    "desktop flags=0x2048 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180\n";

TEST(DisplayFolderCreation, FileNewAsksTheServerForAFolderADocumentAndAConference) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kFoldersAuditDisplayWorld);
    ASSERT_TRUE(why.empty()) << why;
    const Geometry& d = shown.geometry;
    WorldPeer& peer = shown.peer;
    // What the world's server logs for each: a folder, a document and a
    // conference it makes, named by the client's default names.
    const struct {
        int command;
        const char* logged;
    } cases[] = {{140, "create kind=2 form=0 name=New Folder in obj=50 row="},
                 {128, "create kind=22 form=0 name=New Document in obj=50 row="},
                 {171, "create kind=1 form=0 name=New Conference in obj=50 row="}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const int index = FileNewIndexOf(c.command);
        ASSERT_GE(index, 0) << "not in File > New";
        // A click on an empty part of the list first: the list then has the
        // keys (its commands are on), and nothing is selected.
        const Geometry view = FolderViewArea(d);
        Xdo("mousemove " + Pt(view.x + 150, view.y + view.h - 40) + " click 1");
        Pause(500);
        const auto item = FileNewItem(d, index);
        ASSERT_GE(item.first, 0) << "File > New did not open";
        Xdo("mousemove " + Pt(item.first, item.second) + " click 1");
        ASSERT_TRUE(peer.WaitFor(c.logged)) << peer.Text();
        Pause(1500);
    }
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
