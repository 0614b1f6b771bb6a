// The real program shows the desktop in the folder window and keeps the
// window's layout on the server: closing the window sends the 16-byte window
// information (request 9, attribute 17) with the sort word least significant
// byte first, as the peer records it.
#include <gtest/gtest.h>

#include "tests/endtoend/app_process.h"

namespace {

using namespace appe2e;

const char kFoldersWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret desktop=321\n"
    "row type=1 name=Announcements\n"
    "row type=24 name=Mailbox\n"
    "desktop flags=0x40 rect=40,40,330,520 sortword=0x3000 layout=5:20,7:180,0:60\n";

std::string WinfoLine(const std::string& transcript) {
    const size_t at = transcript.find("winfo obj=");
    if (at == std::string::npos) return "";
    return transcript.substr(at, transcript.find('\n', at) - at);
}

TEST(FolderLayout, ClosingTheDesktopSendsItsWindowInformation) {
    WorldPeer peer;
    ClientHome home;
    std::string why;
    ASSERT_TRUE(peer.Start(kFoldersWorld, &why)) << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
    Client client(home, "client");
    ASSERT_TRUE(client.Start({home.Doc("test.qv")}));
    ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened with 2 row(s)")) << peer.Text();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    const std::string t = peer.Text();
    const std::string line = WinfoLine(t);
    ASSERT_FALSE(line.empty()) << t;
    // Object 50, attribute 17, a zero word, the rectangle at 72 dots per inch
    // as the window stands, then the sort word: not split (0), the list sorted
    // by name (upper order 3), and with no lower pane the upper sort again,
    // ascending (0x03), so a window that reads its sort from there gets it.
    EXPECT_EQ(line.substr(0, 25), "winfo obj=50 003200110000") << line;
    EXPECT_EQ(line.substr(line.size() - 4), "0033") << line;
    EXPECT_EQ(line.size(), std::string("winfo obj=50 ").size() + 32) << line;
    // The object closes on the server after its window information.
    EXPECT_LT(t.find("winfo obj=50"), t.find("close obj=50")) << t;
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
