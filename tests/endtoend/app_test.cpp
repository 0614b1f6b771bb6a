// The real program against the test peer serving a world: a settings document
// that logs in by itself, the orderly end on SIGTERM (logoff first, also when
// the server never answers it), the hand-off of a second start to the first,
// and a damaged home document that is reported once and left as it is.
#include <gtest/gtest.h>

#include "tests/endtoend/app_process.h"

namespace {

using namespace appe2e;

class AppRun : public ::testing::Test {
protected:
    void Serve(const std::string& world) {
        std::string why;
        ASSERT_TRUE(peer_.Start(world, &why)) << why;
        ASSERT_TRUE(home_.Make(peer_.Port()));
    }
    WorldPeer peer_;
    ClientHome home_;
};

TEST_F(AppRun, ADocumentThatLogsInByItselfAndSigtermLogsOffFirst) {
    // The server answers the logoff, or never does: the program ends either way.
    for (const char* logoff : {"answer", "silent"}) {
        SCOPED_TRACE(logoff);
        WorldPeer peer;
        ClientHome home;
        std::string why;
        ASSERT_TRUE(peer.Start(std::string("server version=5910\nuser name=demo password=Secret logoff=") + logoff +
                                   "\n",
                               &why))
            << why;
        ASSERT_TRUE(home.Make(peer.Port()));
        ASSERT_TRUE(home.WriteDoc("test.qv", AutoLoginDoc("demo", "Secret")));
        Client client(home, "client");
        ASSERT_TRUE(client.Start({home.Doc("test.qv")}));
        ASSERT_TRUE(peer.WaitFor("[1] login user=demo method=3 password=none response=ok")) << peer.Text();
        ASSERT_TRUE(peer.WaitFor("[1] login-reply user=demo error=0")) << peer.Text();
        // Logged in, the program holds the session's digest: it writes no
        // core file that could keep it.
        const std::string limits = ReadFile("/proc/" + std::to_string(client.Pid()) + "/limits");
        EXPECT_NE(limits.find("Max core file size        0                    0"), std::string::npos) << limits;
        client.Signal(SIGTERM);
        EXPECT_EQ(client.Wait(), 0) << client.ErrText();
        const std::string t = peer.Text();
        EXPECT_NE(t.find("[1] logoff user=demo"), std::string::npos) << t;
        EXPECT_NE(t.find(std::string("[1] logoff ") + (logoff == std::string("answer") ? "answered" : "not answered")),
                  std::string::npos)
            << t;
        EXPECT_LT(t.find("[1] logoff user=demo"), t.find("[1] client closed")) << t;
        EXPECT_EQ(Count(t, "accepted"), 1u) << t;
        EXPECT_NE(home.Log().find("Logged in"), std::string::npos);
        EXPECT_EQ(peer.Stop(), 0);
    }
}

TEST_F(AppRun, AWrongDigestIsRefusedAndShownOnce) {
    Serve("server version=5910\nuser name=demo password=Secret\n");
    ASSERT_TRUE(home_.WriteDoc("test.qv", AutoLoginDoc("demo", "wrong")));
    Client client(home_, "client");
    ASSERT_TRUE(client.Start({home_.Doc("test.qv")}));
    ASSERT_TRUE(peer_.WaitFor("[1] login-reply user=demo error=1003")) << peer_.Text();
    ASSERT_TRUE(WaitUntil([&] { return client.ErrText().find("message box") != std::string::npos; }))
        << client.ErrText();
    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0);
    EXPECT_EQ(Count(client.ErrText(), "message box"), 1u) << client.ErrText();
    EXPECT_EQ(Count(peer_.Text(), "login-reply"), 1u) << peer_.Text();
}

TEST_F(AppRun, ASecondStartHandsOverToTheFirst) {
    Serve("server version=5910\nuser name=demo password=Secret\nuser name=ann password=apple\n");
    ASSERT_TRUE(home_.WriteDoc("home.qv", AutoLoginDoc("demo", "Secret")));
    ASSERT_TRUE(home_.WriteDoc("other.qv", AutoLoginDoc("ann", "apple")));
    // Without arguments the home document logs in about a second after start.
    Client first(home_, "first");
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(first.WaitRunning());
    ASSERT_TRUE(peer_.WaitFor("[1] login-reply user=demo error=0")) << peer_.Text();

    ASSERT_TRUE(peer_.WaitFor("[1] request 63")) << peer_.Text();

    // A second start asks the first to offer its login again, and ends. The
    // login is the one already made (same server, same user): its connection
    // opens the desktop again, and no second connection is made.
    Client second(home_, "second");
    ASSERT_TRUE(second.Start());
    EXPECT_EQ(second.Wait(), 0) << second.ErrText();
    ASSERT_TRUE(WaitUntil([&] { return Count(peer_.Text(), "[1] request 63") == 2; })) << peer_.Text();

    // With a document, the first opens it (and logs in with it).
    Client third(home_, "third");
    ASSERT_TRUE(third.Start({home_.Doc("other.qv")}));
    EXPECT_EQ(third.Wait(), 0) << third.ErrText();
    ASSERT_TRUE(peer_.WaitFor("[2] login-reply user=ann error=0")) << peer_.Text();

    first.Signal(SIGTERM);
    EXPECT_EQ(first.Wait(), 0) << first.ErrText();
    const std::string t = peer_.Text();
    // Only the first instance ever connected, and it logged every session off.
    EXPECT_EQ(Count(t, "accepted"), 2u) << t;
    EXPECT_EQ(Count(t, "logoff answered"), 2u) << t;
}

TEST_F(AppRun, ADamagedHomeDocumentIsReportedOnceAndLeftAsItIs) {
    Serve("server version=5910\nuser name=demo password=Secret\n");
    const std::string damaged = "this is not a settings document\r\n";
    { std::ofstream(home_.Doc("home.qv"), std::ios::binary) << damaged; }
    // Each start says once what is wrong with which file and, with nothing
    // else open, ends by itself with 1.
    for (const char* name : {"first", "second"}) {
        SCOPED_TRACE(name);
        Client run(home_, name);
        ASSERT_TRUE(run.Start());
        EXPECT_EQ(run.Wait(), 1) << run.ErrText();
        EXPECT_EQ(Count(run.ErrText(), "message box"), 1u) << run.ErrText();
        EXPECT_NE(run.ErrText().find("home.qv: "), std::string::npos) << run.ErrText();
    }
    EXPECT_EQ(ReadFile(home_.Doc("home.qv")), damaged);
    EXPECT_NE(access((home_.Path() + "/settings/._home.qv").c_str(), F_OK), 0);
    EXPECT_EQ(Count(peer_.Text(), "accepted"), 0u);
}

}  // namespace
