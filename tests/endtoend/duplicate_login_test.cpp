// The real program, headless, against the test peer: a second login to the
// same server as the same user. A document that names the server by another
// name, handed over by a second start, logs in a second connection; that one
// finds the first, has it open the desktop, and leaves.
#include <gtest/gtest.h>

#include "tests/endtoend/app_process.h"

namespace {

using namespace appe2e;

TEST(DuplicateLogin, ASecondLoginToTheSameServerAndUserHandsOverToTheFirstConnection) {
    WorldPeer peer;
    ClientHome home;
    std::string why;
    ASSERT_TRUE(peer.Start("server version=5910 number=7\nuser name=demo password=Secret desktop=321\n"
                           "row type=2 name=Projects\n",
                           &why))
        << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("first.qv", AutoLoginDoc("demo", "Secret")));
    // The same server under another name: no open connection is known by it.
    std::string other = AutoLoginDoc("demo", "Secret");
    other.replace(other.find("127.0.0.1"), 9, "localhost");
    ASSERT_TRUE(home.WriteDoc("other.qv", other));

    Client first(home, "first");
    ASSERT_TRUE(first.Start({home.Doc("first.qv")}));
    ASSERT_TRUE(first.WaitRunning());
    ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened")) << peer.Text();

    Client second(home, "second");
    ASSERT_TRUE(second.Start({home.Doc("other.qv")}));
    EXPECT_EQ(second.Wait(), 0) << second.ErrText();
    // The second connection logs in, then goes; the first opens the desktop.
    ASSERT_TRUE(peer.WaitFor("[2] login-reply user=demo error=0")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("[2] logoff user=demo")) << peer.Text();
    ASSERT_TRUE(WaitUntil([&] { return Count(peer.Text(), "[1] request 63 obj=321") == 2; })) << peer.Text();
    EXPECT_EQ(peer.Text().find("[2] request 63"), std::string::npos) << peer.Text();
    // The first connection stays.
    EXPECT_EQ(peer.Text().find("[1] logoff"), std::string::npos) << peer.Text();
    EXPECT_NE(home.Log().find("Using the connection already logged in"), std::string::npos) << home.Log();
    EXPECT_EQ(home.Log().find("Logged off"), std::string::npos) << home.Log();

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0) << first.ErrText();
    EXPECT_NE(peer.Text().find("[1] logoff user=demo"), std::string::npos) << peer.Text();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
