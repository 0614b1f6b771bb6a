// The real program on the X display, logged in to the peer's world: desktop
// rows dragged with the mouse out of the program onto another program's
// window (the tests' XDND drop target) reach it as their URL text, with the
// row's name beside it; a file row also as its file descriptor and its
// contents, downloaded through a file pipe while the other program reads
// them, byte for byte what the server sent.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"
#include "tests/support/drop_target.h"

namespace {

using namespace appe2e;
using qvtest::DropTarget;

// Announcements is the first row by name, the file the second.
const char kXdndDisplayWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret\n"
    "row type=1 name=Announcements\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180\n"
    "file name=notes.bin size=300000 seed=5\n";

// Where the drop target stands: right of the desktop window.
constexpr int kTargetX = 700, kTargetY = 300;

// Holds the button on (x, y), moves past the distance that starts a drag,
// then onto the drop target and lets go there.
void DragOut(int x, int y) {
    const std::string to = std::to_string(kTargetX + 100) + " " + std::to_string(kTargetY + 70);
    const std::string script = "xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) +
                               " mousedown 1 sleep 0.3 mousemove_relative -- 12 0 sleep 0.3 mousemove " + to +
                               " sleep 0.5 mousemove_relative -- 3 3 sleep 0.8 mouseup 1";
    ASSERT_EQ(std::system(script.c_str()), 0) << script;
}

std::string Utf16(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

std::string Sha256(const std::string& path) {
    const std::string out = qvtest::CommandOutput("sha256sum '" + path + "'");
    return out.substr(0, out.find(' '));
}

TEST(DisplayDragOut, RowsDraggedOntoAnotherProgramArriveAsURLsDescriptorsAndContents) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "sha256sum"});
    if (!why.empty()) GTEST_SKIP() << why;
    ShownDesktop shown;
    why = shown.Start(kXdndDisplayWorld, {}, 2);
    ASSERT_TRUE(why.empty()) << why;
    const Geometry& d = shown.geometry;
    WorldPeer& peer = shown.peer;

    // A conference: its zov:// URL as a URI list, as Mozilla's URL with its
    // name, and as plain text.
    {
        DropTarget target;
        ASSERT_TRUE(target.Start(kTargetX, kTargetY,
                                 {"text/uri-list", "text/x-moz-url", "text/plain;charset=utf-8", "FileGroupDescriptor",
                                  "application/octet-stream"}));
        DragOut(d.x + 50, d.y + 61);
        ASSERT_TRUE(target.Finished()) << target.Read("log") << shown.client->ErrText();
        EXPECT_EQ(target.Read("done"), "ok") << target.Read("log");
        // The home's server by its address, the server's number 1, the row.
        const std::string url = "zov://@127.0.0.1,%231/Announcements";
        EXPECT_EQ(target.Read("text_uri-list"), url + "\r\n");
        EXPECT_EQ(target.Read("text_x-moz-url"), Utf16(url + "\nAnnouncements"));
        EXPECT_EQ(target.Read("text_plain_charset=utf-8"), url);
        // As a file it is an Internet shortcut.
        const std::string descriptor = target.Read("FileGroupDescriptor");
        ASSERT_EQ(descriptor.size(), 4u + 332u);
        EXPECT_EQ(std::string(descriptor.c_str() + 4 + 72), "Announcements.URL");
        EXPECT_EQ(target.Read("application_octet-stream"), "[InternetShortcut]\r\nURL=" + url);
        // It entered with the protocol's version 5 and the URL types first.
        EXPECT_EQ(target.Read("log").rfind("enter 5 text/uri-list text/x-moz-url ", 0), 0u) << target.Read("log");
    }
    // Nothing was moved or copied on the server.
    EXPECT_EQ(peer.Text().find("move"), std::string::npos) << peer.Text();

    // The file: its descriptor names it, its contents come through the pipe
    // while they are downloaded, and go to the other program piece by piece.
    {
        DropTarget target;
        ASSERT_TRUE(target.Start(kTargetX, kTargetY, {"text/uri-list", "FileGroupDescriptor", "application/octet-stream"}));
        DragOut(d.x + 50, d.y + 74);
        ASSERT_TRUE(DropTarget::Wait([&] { return !target.Read("done").empty(); }, 30000))
            << target.Read("log") << shown.client->ErrText();
        EXPECT_EQ(target.Read("done"), "ok") << target.Read("log");
        EXPECT_EQ(target.Read("text_uri-list").rfind("zov://", 0), 0u);
        const std::string descriptor = target.Read("FileGroupDescriptor");
        ASSERT_EQ(descriptor.size(), 4u + 332u);
        EXPECT_EQ(descriptor[0], 1);
        EXPECT_EQ(std::string(descriptor.c_str() + 4 + 72), "notes.bin");
        const std::string contents = target.Read("application_octet-stream");
        EXPECT_EQ(contents.size(), 300000u);
        EXPECT_NE(target.Read("log").find("pieces application/octet-stream\n"), std::string::npos);
        ASSERT_TRUE(peer.WaitFor("sha256=")) << peer.Text();
        const std::string t = peer.Text();
        const size_t at = t.find("sha256=") + 7;
        EXPECT_EQ(Sha256(target.dir + "/application_octet-stream"), t.substr(at, 64)) << t;
    }
    shown.client->Signal(SIGTERM);
    EXPECT_EQ(shown.client->Wait(), 0) << shown.client->ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
