// The real program, headless, against the test peer: a server URL handed over
// by a second start opens its path on the connection already logged in to
// that server as that user, without a second login.
#include <gtest/gtest.h>

#include "tests/endtoend/app_process.h"

namespace {

using namespace appe2e;

TEST(URLHandover, ASecondStartsServerURLOpensItsPathOnTheExistingConnection) {
    WorldPeer peer;
    ClientHome home;
    std::string why;
    ASSERT_TRUE(peer.Start("server version=5910 number=7\nuser name=demo password=Secret desktop=321\n"
                           "row type=24 name=Mailbox\nfolder name=Mailbox rows=3\n",
                           &why))
        << why;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("first.qv", AutoLoginDoc("demo", "Secret")));

    Client first(home, "first");
    ASSERT_TRUE(first.Start({home.Doc("first.qv")}));
    ASSERT_TRUE(first.WaitRunning());
    ASSERT_TRUE(peer.WaitFor("[1] desktop obj=50 opened")) << peer.Text();

    Client second(home, "second");
    ASSERT_TRUE(second.Start({"zov://demo@127.0.0.1/Mailbox/#4711"}));
    EXPECT_EQ(second.Wait(), 0) << second.ErrText();
    ASSERT_TRUE(peer.WaitFor("[1] path 1003=Mailbox 40=4711")) << peer.Text() << home.Log();
    // A name alone opens the folder of that name on the same connection.
    Client third(home, "third");
    ASSERT_TRUE(third.Start({"zov://demo@127.0.0.1/Mailbox"}));
    EXPECT_EQ(third.Wait(), 0) << third.ErrText();
    ASSERT_TRUE(peer.WaitFor("[1] path 1003=Mailbox\n")) << peer.Text();
    // No second session ever began.
    EXPECT_EQ(peer.Text().find("[2]"), std::string::npos) << peer.Text();
    EXPECT_EQ(Count(peer.Text(), "login-reply user=demo error=0"), 1u) << peer.Text();

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0) << first.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
