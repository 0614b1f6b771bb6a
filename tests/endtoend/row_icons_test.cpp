// The real program, headless, against the test peer: the desktop's rows name
// icons the program lacks. The folder window asks the server for each icon
// once, one fetch at a time, and keeps what came in the settings document; an
// icon the server does not have is asked for once and the row keeps its
// type's icon.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/endtoend/app_process.h"
#include "tests/support/command_output.h"

namespace {

using namespace appe2e;

TEST(RowIcons, TheDesktopFetchesEachMissingIconOnce) {
    const std::string dir = NewFolder("icons");
    std::string icon(600, '\0');
    for (size_t i = 0; i < icon.size(); ++i) icon[i] = static_cast<char>(i * 7 + 3);
    std::ofstream(dir + "/i4000", std::ios::binary) << icon;
    WorldPeer peer;
    ClientHome home;
    std::string why;
    ASSERT_TRUE(peer.Start("server version=5910\n"
                           "user name=demo password=Secret desktop=321\n"
                           "row type=2 name=Projects icon=4000\n"
                           "row type=2 name=Archive icon=-4000\n"
                           "row type=2 name=Plans icon=4001\n"
                           "resource type=cicn id=4000 sub=-4000 chunk=250 data=" + dir + "/i4000\n",
                           &why))
        << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("home.qv", AutoLoginDoc("demo", "Secret")));
    Client client(home, "client");
    ASSERT_TRUE(client.Start({home.Doc("home.qv")}));
    ASSERT_TRUE(client.WaitRunning());
    ASSERT_TRUE(peer.WaitFor("desktop obj=50 opened")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("type=cicn id=4001 sub=-4001")) << peer.Text() << client.ErrText();
    ASSERT_TRUE(peer.WaitFor("fetch refused")) << peer.Text();

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
    const std::string text = peer.Text();
    // Both rows that show icon 4000 share one fetch, served before the next
    // icon is asked for.
    EXPECT_EQ(Count(text, "type=cicn id=4000 sub=-4000"), 1u) << text;
    EXPECT_EQ(Count(text, "type=cicn id=4001 sub=-4001"), 1u) << text;
    EXPECT_LT(text.find("fetch served"), text.find("type=cicn id=4001")) << text;
    int status = -1;
    const std::string listing = qvtest::CommandOutput("python3 '" + qvtest::SourceDir() +
                                                          "/tests/tools/rezdump.py' list '" + home.Doc("home.qv") +
                                                          "' | cut -f1,2 | grep cicn",
                                                      &status);
    EXPECT_EQ(listing, "cicn\t4000\n");
}

}  // namespace
