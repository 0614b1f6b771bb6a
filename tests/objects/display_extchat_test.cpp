// The real program with a chat extension in the "Plugins" folder beside it
// (the program file linked into a folder of its own, with the test chat
// plug-in): the plug-in loads at start-up, the chat row of the desktop whose
// open reply carries the extension's chat code (77) opens a chat run by the
// extension, and the 1,200 bytes the extension sends when the first chat
// event arrives reach the peer as request 9 pieces of the link's packet size:
// 512, 512 and 176 bytes. The extension then asks whom to invite: the users
// online for the chat open under "Invite", and only a user who has the
// extension is invited.
#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;
namespace fs = std::filesystem;

const char kExtChatWorld[] =
    "server version=5910 packet=512\n"
    "user name=demo password=Secret\n"
    "row type=14 sub=77 name=\"Sketch Chat\"\n"
    "person name=ann\n"
    "person name=bob chat=77\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60,2:130\n";


// The program file in a folder of its own with a "Plugins" folder holding the
// test chat extension; the program's path, or empty.
std::string ProgramWithPlugin() {
    const std::string dir = NewFolder("program");
    if (dir.empty()) return {};
    chmod(dir.c_str(), 0755);
    const std::string program = dir + "/qvclient";
    std::error_code e;
    fs::create_hard_link(BinaryDir() + "/bin/qvclient", program, e);
    if (e && !fs::copy_file(BinaryDir() + "/bin/qvclient", program, e)) return {};
    const std::string plugins = dir + "/Plugins";
    if (mkdir(plugins.c_str(), 0755) != 0) return {};
    chmod(plugins.c_str(), 0755);
    if (!fs::copy_file(BinaryDir() + "/tests/plugins/qvtestchat.so", plugins + "/testchat.so", e)) return {};
    chmod((plugins + "/testchat.so").c_str(), 0644);
    return program;
}

TEST(DisplayExtensionChat, AnExtensionsChatDataGoesInPacketSizedPieces) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string program = ProgramWithPlugin();
    ASSERT_FALSE(program.empty());
    ShownDesktop shown;
    why = shown.Start(kExtChatWorld, program);
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    const Geometry d = shown.geometry;
    EXPECT_TRUE(WaitUntil([&] { return shown.home.Log().find("CXEngine::Loaded plug-in testchat.so") != std::string::npos; }))
        << shown.home.Log();
    // The installed extension's code went to the server after the login.
    EXPECT_TRUE(peer.WaitFor("chat codes 27100004000700" "4d")) << peer.Text();

    Xdo("mousemove " + Pt(d.x + 80, d.y + 61) + " click --repeat 2 --delay 80 1");
    ASSERT_TRUE(peer.WaitFor("[1] chat obj=51 runs extension 77")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[1] chat data obj=51 count=176 bytes=176")) << peer.Text();
    const std::string text = peer.Text();
    const size_t first = text.find("chat data obj=51 count=512 bytes=512");
    ASSERT_NE(first, std::string::npos) << text;
    const size_t second = text.find("chat data obj=51 count=512 bytes=512", first + 1);
    ASSERT_NE(second, std::string::npos) << text;
    EXPECT_LT(second, text.find("chat data obj=51 count=176")) << "in order";
    EXPECT_EQ(Count(text, "chat data obj=51"), 3u) << text;
    EXPECT_TRUE(WaitUntil([&] { return shown.home.Log().find("test chat: sent 1200 bytes, result 0") != std::string::npos; }))
        << shown.home.Log();

    // Then the extension asks whom to invite: the users online who can take
    // part in a chat of its code, listed under "Invite". Of the two picked,
    // bob has the extension and is invited (request 34 with his row); ann
    // has not and is refused with a message.
    ASSERT_TRUE(peer.WaitFor("[1] online for obj=51 kind=23 code=77")) << peer.Text();
    EXPECT_TRUE(WaitUntil([&] { return shown.home.Log().find("test chat: invite, result 0") != std::string::npos; }))
        << shown.home.Log();
    const std::string list = FindWindow("Invite");
    ASSERT_FALSE(list.empty()) << client.ErrText() << peer.Text();
    Pause(1000);
    Xdo("windowfocus --sync " + list);
    // Shift stays down until the program has taken the Down: it reads the
    // key's state when it handles the key.
    Xdo("keydown shift");
    Pause(300);
    Xdo("key Down");
    Pause(700);
    Xdo("keyup shift");
    Xdo("key Return");
    EXPECT_TRUE(peer.WaitFor("[1] pick obj=-1 list=")) << peer.Text();
    EXPECT_NE(peer.Text().find("index=1 kind=0 pos=0 name=\"bob\""), std::string::npos) << peer.Text();
    ASSERT_TRUE(WaitUntil([&] {
        return client.ErrText().find("Sorry, that user does not have this type of Chat plugin.") != std::string::npos;
    })) << client.ErrText();
    // The message box is the newest window without a name; its default
    // button closes it.
    Pause(1000);
    const std::string box = NewestNamelessWindow();
    ASSERT_FALSE(box.empty());
    Xdo("windowfocus --sync " + box + " key Return");
    Pause(500);
    EXPECT_EQ(Count(peer.Text(), "[1] pick obj="), 1u) << "ann is not invited\n" << peer.Text();

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
