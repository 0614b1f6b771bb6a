// The real program, headless, against the test peer: the server's logoff
// warnings (reply 38) reach the user as the message of the reason, with the
// site, the time left and the user ID.
#include <gtest/gtest.h>

#include "tests/endtoend/app_process.h"

namespace {

using namespace appe2e;

TEST(LogoffWarning, AWarningOfTheServerIsShownWithItsReasonsText) {
    struct Case {
        const char* warn;
        const char* text;
    } cases[] = {
        {"0:300", "Logoff warning: User demo will be logged off from Harbour in 5 minutes due to inactivity."},
        {"3:60", "Logoff warning: The Harbour server will shut down in 1 minute. Please logoff now."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warn);
        WorldPeer peer;
        ClientHome home;
        std::string why;
        ASSERT_TRUE(peer.Start(std::string("server version=5910 site=Harbour\nuser name=demo password=Secret warn=") +
                                   c.warn + "\n",
                               &why))
            << why;
        ASSERT_TRUE(home.Make(peer.Port()));
        ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
        Client client(home, "client");
        ASSERT_TRUE(client.Start({home.Doc("test.qv")}));
        ASSERT_TRUE(peer.WaitFor("[1] warning reason=")) << peer.Text();
        EXPECT_TRUE(WaitUntil([&] { return home.Log().find(c.text) != std::string::npos; })) << home.Log();
        // A warning is no logoff: the connection stays until the program ends.
        EXPECT_EQ(peer.Text().find("logoff user"), std::string::npos) << peer.Text();
        client.Signal(SIGTERM);
        EXPECT_EQ(client.Wait(), 0) << client.ErrText();
        EXPECT_NE(peer.Text().find("[1] logoff user=demo"), std::string::npos);
        EXPECT_EQ(peer.Stop(), 0);
    }
}

}  // namespace
