// Requests and replies over the link: the peer answers in order and the queue
// pairs each reply with its request; replies nobody asked for take their paths;
// a link that fails with requests waiting fails every one of them.

#include "tests/endtoend/client_fixture.h"
#include "tests/client/conn_test_support.h"

namespace {

using cliente2e::ClientPeerTest;
using clienttest::LogEndpoint;
using clienttest::LogObject;
using Log = std::vector<std::string>;

const std::string kQueueLogin = "handshake version=5909\nlogin user=ivy method=0\nlogin-reply version=5909\n";
const std::string kQueueSettings = "USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n";

TEST_F(ClientPeerTest, RepliesPairWithRequestsInTheOrderTheyWereSent) {
    StartPeer(kQueueLogin + "serve 7,63 count=4 size=1000\nlogoff\n");
    MakeConn(kQueueSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    Log log;
    LogEndpoint a(conn, "a", &log), b(conn, "b", &log);
    a.SendObjOpen(11, 0, 0);
    b.SendObjOpen(12, 0, 0);
    a.SendObjOpen(13, 1, 0);
    uint8_t special[kObjOpenSpecialSize] = {};
    int16_t id = 14;
    std::memcpy(special, &id, 2);
    b.SendObjOpenSpecial(special);
    ASSERT_TRUE(Drive([&] { return log.size() == 4; })) << peer.TranscriptText();
    EXPECT_EQ(log, (Log{"a:7:11", "b:7:12", "a:7:13", "b:63:14"}));
    EXPECT_TRUE(conn->QueueEmpty());
    EXPECT_TRUE(conn->reported.empty());
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
    EXPECT_NE(peer.TranscriptText().find("request 7 000b00000000"), std::string::npos) << peer.TranscriptText();
}

TEST_F(ClientPeerTest, RepliesNobodyAskedForTakeTheirPaths) {
    StartPeer(kQueueLogin + "serve 7 count=1\n" +
              // An open the server makes on its own, refused (request 12, byte 1).
              "send 188 00000000004d000000000000000000000000000000000000000000000000000000000000\n"
              "expect 12 004d0100\n"
              // A pushed download, refused the same way.
              "send 150 0000004e\n"
              "expect 12 004e0100\n"
              // An open reply with no open waiting.
              "send 135 000000000000\n"
              // Object data for a registered object, and for one nobody has.
              "send 136 002a03e9000000008002007a\n"
              "send 136 002b03e9000000008002007a\n"
              // A message from the server.
              "send 167 0568656c6c6f\n"
              "serve 7 count=1\n"
              // Disconnecting closes the object still open on the server first.
              "expect 12 002a0000\n"
              "logoff\n");
    MakeConn(kQueueSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    Log log;
    LogObject obj(conn, 42, &log);
    // The peer starts once the object exists: it answers this request first.
    LogEndpoint first(conn, "first", &log);
    first.SendObjOpen(1, 0, 0);
    ASSERT_TRUE(Drive([&] { return conn->unsolicitedData == 1; })) << peer.TranscriptText();
    EXPECT_EQ(conn->unsolicitedOpens, 1);
    EXPECT_EQ(conn->unsolicitedDownloads, 1);
    EXPECT_EQ(log, (Log{"first:7:1", "objdata 42"}));
    // The queue is still in step afterwards.
    LogEndpoint e(conn, "e", &log);
    e.SendObjOpen(5, 0, 0);
    ASSERT_TRUE(Drive([&] { return log.size() == 3; })) << peer.TranscriptText();
    EXPECT_EQ(log[2], "e:7:5");
    EXPECT_EQ(conn->reported, (std::vector<int32_t>{kErrQueueOutOfSync, 0}));
    EXPECT_EQ(conn->reportTexts.back(), "hello");
    conn->Disconnect(false);
    EXPECT_EQ(obj.GetObjID(), -1);
    EXPECT_TRUE(conn->IsValidCQVServObject(&obj)) << "closed, not deleted";
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

TEST_F(ClientPeerTest, LinkThatFailsMidQueueFailsEveryWaitingRequest) {
    StartPeer(kQueueLogin + "serve 7 count=1\nclose\n");
    MakeConn(kQueueSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    Log log;
    std::vector<std::unique_ptr<LogEndpoint>> eps;
    for (int i = 0; i < 4; ++i) {
        eps.push_back(std::make_unique<LogEndpoint>(conn, "e" + std::to_string(i), &log));
        eps.back()->SendObjOpen(static_cast<int16_t>(20 + i), 0, 0);
    }
    ASSERT_TRUE(Drive([&] { return log.size() == 4; })) << peer.TranscriptText();
    EXPECT_EQ(log[0], "e0:7:20");
    ASSERT_EQ(conn->connectErrors.size(), 1u);
    int32_t error = conn->connectErrors[0];
    EXPECT_NE(error, 0);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(log[i], "e" + std::to_string(i) + ":fail 7 " + std::to_string(error));
    EXPECT_EQ(conn->GetSessionState(), kStateLinkFailed);
    EXPECT_TRUE(conn->QueueEmpty());
    // A request after the failure is refused at once.
    LogEndpoint late(conn, "late", &log);
    EXPECT_EQ(late.SendObjOpen(1, 0, 0), kErrNotConnected);
}

}  // namespace
