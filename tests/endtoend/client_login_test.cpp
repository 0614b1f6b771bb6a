// The client connection logs in to the test peer over loopback: challenge
// response on servers above 5909 in every form the challenge may take, the
// password in the clear only where the settings allow it, refusals, a second
// try after 1003, a server that never answers, and one that says the session
// is gone.

#include <algorithm>

#include "tests/endtoend/client_fixture.h"

namespace {

using cliente2e::ClientPeerTest;
using cliente2e::PythonAnswer;

constexpr char kChallenge[] = "<1896.697170952@quenvar.example>";

TEST_F(ClientPeerTest, ChallengeLoginAnswersWithHmacOfDigestAndLogsOff) {
    auto want = PythonAnswer("alice", "Secret-Word", kChallenge);
    ASSERT_EQ(want.response.size(), 32u) << "python3 with hashlib is needed";
    StartPeer(std::string("handshake version=5910\n") + "challenge " + kChallenge + "\n" +
              "login user=alice method=3 response=" + want.response + "\n" +
              "login-reply version=5910\n"
              "logoff\n");
    MakeConn("USERID alice\nPASSWORD Secret-Word\n");
    conn->SetLoginAddress(reinterpret_cast<const unsigned char*>("\x08" "10.1.2.3"));
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    EXPECT_EQ(conn->GetLoginMethod(), kLoginChallenge);
    EXPECT_EQ(conn->GetServerVersion(), 5910);
    // The link's user value names the connection by its id.
    EXPECT_EQ(ZOVGetUserData(conn->GetLCB()), conn->GetLinkID());
    EXPECT_EQ(CQVConnObject::FromLinkUserValue(ZOVGetUserData(conn->GetLCB())), conn);

    conn->Disconnect(false);
    EXPECT_EQ(conn->GetSessionState(), kStateNone);
    EXPECT_EQ(conn->GetLCB(), nullptr);
    EXPECT_EQ(conn->logoffs, 1);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();

    std::string t = peer.TranscriptText();
    // The answer is the HMAC-MD5 keyed with the digest text, as Python makes it.
    EXPECT_NE(t.find("field obj=-6 id=1002 type=122 value=" + want.response), std::string::npos) << t;
    EXPECT_NE(t.find("response ok"), std::string::npos) << t;
    EXPECT_NE(t.find("field obj=-3 id=1008 type=0 value=10.1.2.3"), std::string::npos) << t;
    // The login record: no password with the challenge method; the login bits
    // with 0x20 in the client's own byte order.
    EXPECT_NE(t.find("login user=alice method=3 client=7008 charset=1252 bits=00a3 password=none"),
              std::string::npos) << t;
    EXPECT_NE(t.find("logoff answered"), std::string::npos) << t;
    EXPECT_NE(t.find("client closed"), std::string::npos) << t;
    EXPECT_TRUE(conn->connectErrors.empty());

    // Nothing secret reached the debug output or the reports.
    for (const std::string& secret : {std::string("Secret-Word"), std::string("SECRET-WORD"), want.digest,
                                      want.response}) {
        EXPECT_EQ(cliente2e::gOutput.find(secret), std::string::npos) << secret;
    }
}

TEST_F(ClientPeerTest, StoredDigestAnswersWithoutPassword) {
    const std::string digest = "0123456789abcdef0123456789abcdef";
    auto want = PythonAnswer("bob", "", kChallenge, digest);
    StartPeer(std::string("handshake version=6100\nchallenge ") + kChallenge + "\n" +
              "login user=bob method=3 response=" + want.response + "\nlogin-reply version=6100\nlogoff\n");
    MakeConn("USERID bob\nMD5DIGEST " + digest + "\n");
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

TEST_F(ClientPeerTest, ChallengeSplitOverTwoRecordsIsAnsweredOnceWithTheWholeText) {
    auto want = PythonAnswer("alice", "pw", kChallenge);
    StartPeer(std::string("handshake version=5910\nchallenge ") + kChallenge + " split=9\n" +
              "login user=alice method=3 response=" + want.response + "\nlogin-reply\nlogoff\n");
    MakeConn("USERID alice\nPASSWORD pw\n");
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
    EXPECT_NE(peer.TranscriptText().find("challenge sent in 2 record(s)"), std::string::npos);
    EXPECT_EQ(CountLines("field obj=-6 id=1002"), 1) << peer.TranscriptText();
    EXPECT_EQ(CountLines("login user="), 1);
}

TEST_F(ClientPeerTest, OldServerGetsThePasswordOnlyWhenTheSettingsAllowIt) {
    struct Case {
        const char* settings;
        bool allowed;
    };
    for (const Case& c : {Case{"USERID carol\nPASSWORD opensesame\nLEGACYLOGIN 1\n", true},
                          Case{"USERID carol\nPASSWORD opensesame\n", false},
                          Case{"USERID carol\nPASSWORD opensesame\nLEGACYLOGIN 0\n", false}}) {
        SCOPED_TRACE(c.settings);
        seen.clear();
        StartPeer("handshake version=5909\n"
                  "login user=carol method=0 password=opensesame\n"
                  "login-reply version=5909\n"
                  "logoff\n");
        delete conn;
        MakeConn(c.settings);
        ASSERT_EQ(conn->Connect(false), 0);
        if (c.allowed) {
            ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
            conn->Disconnect(false);
            EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
        } else {
            ASSERT_TRUE(Ended()) << peer.TranscriptText();
            EXPECT_FALSE(Saw(kStateLoggedIn));
            EXPECT_EQ(conn->connectErrors, (std::vector<int32_t>{kErrClearPasswordRefused}));
            peer.Wait();
            EXPECT_EQ(CountLines("login user="), 0) << peer.TranscriptText();
            EXPECT_EQ(CountLines("client closed"), 1) << peer.TranscriptText();
        }
    }
}

TEST_F(ClientPeerTest, ServerOlderThan3790IsRefusedAndLeftDisconnected) {
    StartPeer("handshake version=3789\nlogin user=dave method=0\nlogin-reply version=3789\n");
    MakeConn("USERID dave\nPASSWORD pw\nLEGACYLOGIN 1\n");
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(Drive([&] { return !conn->GetLCB(); })) << peer.TranscriptText();
    EXPECT_EQ(conn->GetSessionState(), kStateNone);
    EXPECT_FALSE(Saw(kStateLoggedIn));
    EXPECT_EQ(conn->reported, (std::vector<int32_t>{kErrServerTooOld}));
    // Nothing keeps polling a connection that is not logged in.
    CQVConnObject::Idle(3);
    EXPECT_EQ(conn->GetSessionState(), kStateNone);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
    EXPECT_EQ(CountLines("recv 5"), 0) << "no logoff for a refused login";
}

TEST_F(ClientPeerTest, RefusalWithReentryFlagAllowsASecondTryWithTheNewPassword) {
    auto first = PythonAnswer("erin", "wrong-one", kChallenge);
    const char* second = "<second.challenge@quenvar.example>";
    auto retry = PythonAnswer("erin", "right-one", second);
    StartPeer(std::string("handshake version=5910\nchallenge ") + kChallenge + "\n" +
              "login user=erin method=3 response=" + first.response + "\n" +
              "login-reply error=1003 flags=0x10 version=5910\n" + "challenge " + second + "\n" +
              "login user=erin method=3 response=" + retry.response + "\n" +
              "login-reply version=5910\nlogoff\n");
    MakeConn("USERID erin\nPASSWORD wrong-one\n");
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(Drive([&] { return conn->GetSessionState() == kStateReenter; })) << peer.TranscriptText();
    EXPECT_EQ(conn->reported, (std::vector<int32_t>{kErrBadLogin}));
    EXPECT_NE(conn->GetLCB(), nullptr) << "the link stays open for the second try";
    // Waiting for the user does not time out, and the link goes on being
    // served (the main loop still polls it): the fresh challenge the server
    // sent with its refusal is taken and kept. The wait runs past the login
    // time-out (one minute).
    for (int i = 0; i < 65; ++i) {
        QvPollDescriptors(1);
        CQVConnObject::Idle(3);
        QvClockAdvance(1000);
    }
    EXPECT_EQ(conn->GetSessionState(), kStateReenter);
    EXPECT_EQ(CountLines("login user="), 1) << "nothing is sent until the user has typed";

    ASSERT_EQ(conn->ReenterCredentials(reinterpret_cast<const unsigned char*>("\004erin"),
                                       reinterpret_cast<const unsigned char*>("\011right-one")),
              0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
    EXPECT_EQ(CountLines("response ok"), 2) << peer.TranscriptText();
}

TEST_F(ClientPeerTest, RefusalWithoutReentryFlagDisconnects) {
    StartPeer("handshake version=5910\nchallenge abc\nlogin user=frank\nlogin-reply error=1003\n");
    MakeConn("USERID frank\nPASSWORD pw\n");
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(Ended()) << peer.TranscriptText();
    EXPECT_FALSE(Saw(kStateLoggedIn));
    EXPECT_FALSE(Saw(kStateReenter));
    EXPECT_EQ(conn->reported, (std::vector<int32_t>{kErrBadLogin}));
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

TEST_F(ClientPeerTest, RefusalThatLetsTheLoginStandLogsIn) {
    StartPeer("handshake version=5910\nchallenge abc\nlogin user=gina\nlogin-reply error=1003 stand=1\nlogoff\n");
    MakeConn("USERID gina\nPASSWORD pw\n");
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

TEST_F(ClientPeerTest, ServerThatNeverAnswersTheLoginTimesOut) {
    struct Case {
        const char* script;
        int version;
    };
    // A challenge that never comes, and a login reply that never comes.
    for (const Case& c : {Case{"handshake version=5910\n", 5910},
                          Case{"handshake version=5909\nlogin user=hal\n", 5909}}) {
        SCOPED_TRACE(c.script);
        seen.clear();
        StartPeer(c.script);
        delete conn;
        MakeConn("USERID hal\nPASSWORD pw\nLEGACYLOGIN 1\n");
        conn->SetLoginTimeout(600);
        ASSERT_EQ(conn->Connect(false), 0);
        ASSERT_TRUE(Ended()) << peer.TranscriptText();
        EXPECT_TRUE(Saw(c.version > 5909 ? kStateWaitChallenge : kStateLoginSent));
        EXPECT_EQ(conn->connectErrors, (std::vector<int32_t>{kErrTimeout}));
        EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
        EXPECT_EQ(CountLines("client closed"), 1);
    }
}

// A challenge is the value of field 1006: alone (data type 1006) or inside a
// stream of field records (data type 20, short or long form, split anywhere
// over two records), as raw bytes or as text. A length-prefixed text's length
// byte is not part of what is answered.
TEST_F(ClientPeerTest, ChallengeIsReadInEveryFormTheServerMaySend) {
    auto want = PythonAnswer("kim", "pw", kChallenge);
    ASSERT_EQ(want.response.size(), 32u) << "python3 with hashlib is needed";
    for (const char* form : {"type=0", "type=100", "type=0 split=5", "form=stream", "form=stream type=0 split=13",
                             "form=long split=12", "form=long type=101 split=3"}) {
        SCOPED_TRACE(form);
        seen.clear();
        StartPeer(std::string("handshake version=5910\nchallenge ") + kChallenge + " " + form + "\n" +
                  "login user=kim method=3 response=" + want.response + "\nlogin-reply\nlogoff\n");
        delete conn;
        MakeConn("USERID kim\nPASSWORD pw\n");
        ASSERT_EQ(conn->Connect(false), 0);
        ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
        conn->Disconnect(false);
        EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
        EXPECT_EQ(CountLines("response ok"), 1) << peer.TranscriptText();
    }
}

// Anything else is not answered: the login stops with its own error and the
// link is closed, before any login record or response goes out.
TEST_F(ClientPeerTest, ChallengeInAFormNotUnderstoodIsRefused) {
    for (const char* form : {"datatype=1007", "type=7", "form=stream field=1005", "form=long type=14"}) {
        SCOPED_TRACE(form);
        seen.clear();
        StartPeer(std::string("handshake version=5910\nchallenge ") + kChallenge + " " + form + "\n");
        delete conn;
        MakeConn("USERID lee\nPASSWORD pw\n");
        ASSERT_EQ(conn->Connect(false), 0);
        ASSERT_TRUE(Ended()) << peer.TranscriptText();
        EXPECT_EQ(conn->connectErrors, (std::vector<int32_t>{kErrChallengeUnreadable}));
        EXPECT_FALSE(Saw(kStateLoginSent));
        EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
        EXPECT_EQ(CountLines("login user="), 0) << peer.TranscriptText();
        EXPECT_EQ(CountLines("field obj=-6"), 0) << peer.TranscriptText();
        EXPECT_EQ(CountLines("client closed"), 1) << peer.TranscriptText();
    }
}

// After a refusal that allows a second try, the new credentials send the login
// record again at once, whether or not the server sends a fresh challenge:
// without one, the challenge the login began with is answered with the new
// digest; a fresh challenge after the re-sent login is answered too.
TEST_F(ClientPeerTest, SecondTryAfterRefusalSendsTheLoginAgainWhateverTheServerChallenges) {
    auto first = PythonAnswer("erin", "wrong-one", kChallenge);
    auto again = PythonAnswer("erin", "right-one", kChallenge);
    const char* fresh = "<third.challenge@quenvar.example>";
    auto afterResent = PythonAnswer("erin", "right-one", fresh);
    struct Case {
        std::string afterRefusal;
        int logins;
    } cases[] = {
        {"login user=erin method=3 response=" + again.response + "\n", 2},
        {std::string("login user=erin method=3\nchallenge ") + fresh + "\nlogin user=erin method=3 response=" +
             afterResent.response + "\n",
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.afterRefusal);
        seen.clear();
        StartPeer(std::string("handshake version=5910\nchallenge ") + kChallenge + "\n" +
                  "login user=erin method=3 response=" + first.response + "\n" +
                  "login-reply error=1003 flags=0x10 version=5910\n" + c.afterRefusal +
                  "login-reply version=5910\nlogoff\n");
        delete conn;
        MakeConn("USERID erin\nPASSWORD wrong-one\n");
        ASSERT_EQ(conn->Connect(false), 0);
        ASSERT_TRUE(Drive([&] { return conn->GetSessionState() == kStateReenter; })) << peer.TranscriptText();
        ASSERT_EQ(conn->ReenterCredentials(reinterpret_cast<const unsigned char*>("\004erin"),
                                           reinterpret_cast<const unsigned char*>("\011right-one")),
                  0);
        ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
        EXPECT_TRUE(conn->connectErrors.empty());
        conn->Disconnect(false);
        EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
        EXPECT_EQ(CountLines("login user="), c.logins) << peer.TranscriptText();
    }
}

// A reply whose error says the session is gone (1010) ends it and closes the
// link: the next Connect dials again instead of answering "already logged in".
TEST_F(ClientPeerTest, ServerSayingNotConnectedClosesTheLinkSoTheNextConnectDials) {
    const std::string login = "handshake version=5909\nlogin user=max method=0\nlogin-reply version=5909\n";
    StartPeer(login + "send 147 03f2" + std::string(66, '0') + "\n");
    MakeConn("USERID max\nPASSWORD pw\nLEGACYLOGIN 1\n");
    ASSERT_EQ(conn->Connect(false), 0);
    // The stray reply follows the login reply at once, so both may be taken in
    // one pass: the session may never be seen logged in between them.
    ASSERT_TRUE(Ended()) << peer.TranscriptText();
    EXPECT_EQ(conn->reported, (std::vector<int32_t>{kErrNotConnected}));
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
    EXPECT_EQ(CountLines("login-reply error=0"), 1) << peer.TranscriptText();
    EXPECT_EQ(CountLines("client closed"), 1) << peer.TranscriptText();
    EXPECT_EQ(CountLines("recv 5"), 0) << "no logoff for a session the server has ended";

    StartPeer(login + "logoff\n");
    ASSERT_NO_FATAL_FAILURE(PointAtPeer());
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

}  // namespace
