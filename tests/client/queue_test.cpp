// The send-reply queue: replies pair with its head in order, the queue grows
// without reordering, an endpoint that is gone swallows its reply, and a link
// that goes away fails every waiting request.

#include <gtest/gtest.h>

#include "platform/clock.h"
#include "tests/client/conn_test_support.h"

namespace {

using clienttest::LogEndpoint;
using clienttest::Reply;
using clienttest::TestConn;
using Log = std::vector<std::string>;

class QueueTest : public ::testing::Test {
public:
    void SetUp() override { conn.SetSessionState(kStateLoggedIn); }
    // Sends an open request for `tag` from the endpoint.
    void Open(CQVSendReply* e, int16_t tag) { e->SendObjOpen(tag, 0, 0); }
    // The server's open reply carrying the tag at 4.
    int Answer(int code, int16_t tag, int16_t error = 0) {
        tReplyData r = Reply(error, 0, tag);
        return conn.HandleReply(code, &r);
    }

    TestConn conn;
    Log log;
};

TEST_F(QueueTest, RepliesPairWithRequestsInOrderAndSixtyTwoAnswersAnOpen) {
    LogEndpoint a(&conn, "a", &log), b(&conn, "b", &log), c(&conn, "c", &log);
    Open(&a, 1);
    Open(&b, 2);
    Open(&c, 3);
    EXPECT_EQ(a.GetPending(), 1);
    EXPECT_EQ(Answer(7, 1), 0);
    EXPECT_EQ(Answer(62, 2), 0);
    EXPECT_EQ(Answer(7, 3), 0);
    EXPECT_EQ(log, (Log{"a:7:1", "b:62:2", "c:7:3"}));
    EXPECT_TRUE(conn.QueueEmpty());
    EXPECT_EQ(a.GetPending() + b.GetPending() + c.GetPending(), 0);
    EXPECT_TRUE(conn.reported.empty());
}

TEST_F(QueueTest, ReplyOfAnEndpointThatIsGoneIsSwallowedAndTheNextStillPairs) {
    auto* a = new LogEndpoint(&conn, "a", &log);
    LogEndpoint b(&conn, "b", &log);
    Open(a, 1);
    Open(&b, 2);
    delete a;
    Answer(7, 1);
    Answer(7, 2);
    EXPECT_EQ(log, (Log{"a:deleted", "b:7:2"}));
    EXPECT_TRUE(conn.reported.empty());
}

TEST_F(QueueTest, AnEndpointDeletedAfterItsSendWasRefusedIsNeverCalled) {
    // This connection has no link: every send is refused, yet the entry is
    // made so the pairing of later replies stays right. The open requests
    // delete their endpoint when the send answers an error.
    for (bool linkGoesAway : {false, true}) {
        SCOPED_TRACE(linkGoesAway);
        log.clear();
        auto* refused = new LogEndpoint(&conn, "refused", &log);
        LogEndpoint next(&conn, "next", &log);
        EXPECT_NE(refused->SendObjOpen(1, 0, 0), 0);
        EXPECT_EQ(refused->GetPending(), 1);
        delete refused;
        Open(&next, 2);
        if (linkGoesAway) {
            conn.DoPostDisconnect();
            EXPECT_EQ(log, (Log{"refused:deleted", "next:fail 7 1027"}));
            conn.SetSessionState(kStateLoggedIn);
        } else {
            Answer(7, 1);
            Answer(7, 2);
            EXPECT_EQ(log, (Log{"refused:deleted", "next:7:2"}));
        }
        EXPECT_TRUE(conn.QueueEmpty());
    }
}

TEST_F(QueueTest, SeventeenthRequestGrowsTheQueueWithoutChangingTheOrder) {
    std::vector<std::unique_ptr<LogEndpoint>> eps;
    // Start part-way round, so the entries wrap before the queue grows.
    LogEndpoint first(&conn, "x", &log);
    for (int i = 0; i < 5; ++i) {
        Open(&first, static_cast<int16_t>(100 + i));
        Answer(7, static_cast<int16_t>(100 + i));
    }
    log.clear();
    for (int i = 0; i < 17; ++i) {
        eps.push_back(std::make_unique<LogEndpoint>(&conn, "e" + std::to_string(i), &log));
        Open(eps.back().get(), static_cast<int16_t>(i));
    }
    EXPECT_EQ(conn.QueueSize(), 32);
    EXPECT_EQ(conn.QueueLength(), 17);
    for (int i = 0; i < 17; ++i) Answer(7, static_cast<int16_t>(i));
    ASSERT_EQ(log.size(), 17u);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(log[i], "e" + std::to_string(i) + ":7:" + std::to_string(i));
}

TEST_F(QueueTest, MatchNextReplyIsAnsweredBeforeWhatWasQueuedAfterIt) {
    struct Chained : LogEndpoint {
        using LogEndpoint::LogEndpoint;
        void HandleReply(int code, tReplyData* r) override {
            LogEndpoint::HandleReply(code, r);
            if (code == 13) GetCQVConnObj()->MatchNextReply(this, 8, 0, 0);
        }
    } creator(&conn, "create", &log);
    LogEndpoint other(&conn, "other", &log);
    tReqData rec{};
    creator.SendRequest(13, &rec, 0, 0);
    Open(&other, 9);
    Answer(13, 5);
    Answer(8, 6);  // object data for the new object
    Answer(7, 9);
    EXPECT_EQ(log, (Log{"create:13:5", "create:8:6", "other:7:9"}));
}

TEST_F(QueueTest, RequestsAreRefusedWhenNotLoggedInOrNotAnsweredByTheServer) {
    LogEndpoint a(&conn, "a", &log);
    tReqData rec{};
    EXPECT_EQ(a.SendRequest(39, &rec, 0, 0), kErrRequestNotHandled);
    conn.SetSessionState(kStateConnecting);
    EXPECT_EQ(a.SendObjOpen(1, 0, 0), kErrNotConnected);
    EXPECT_EQ(log, (Log{"a:fail 39 1212", "a:fail 7 1010"}));
    EXPECT_TRUE(conn.QueueEmpty());
    EXPECT_EQ(a.GetPending(), 0);
}

TEST_F(QueueTest, LinkGoingAwayFailsEveryWaitingRequestAndDisposesOneShots) {
    auto* a = new LogEndpoint(&conn, "a", &log, true);
    auto* b = new LogEndpoint(&conn, "b", &log, true);
    LogEndpoint kept(&conn, "kept", &log);
    Open(a, 1);
    Open(&kept, 2);
    Open(b, 3);
    conn.DoPostDisconnect();
    EXPECT_EQ(log, (Log{"a:fail 7 1027", "a:deleted", "kept:fail 7 1027", "b:fail 7 1027", "b:deleted"}));
    EXPECT_TRUE(conn.QueueEmpty());
    EXPECT_EQ(kept.GetPending(), 0);
}

TEST_F(QueueTest, UnpairedReplyOfTheOpenGroupWarnsThatTheQueueIsOutOfSync) {
    // Empty queue, no error: warning 1208 with the queue's position.
    EXPECT_EQ(Answer(7, 1), kErrQueueOutOfSync);
    // A reply the head does not wait for: the head stays for its own reply.
    LogEndpoint v(&conn, "v", &log);
    tReqData rec{};
    v.SendRequest(30, &rec, 0, 0);
    EXPECT_EQ(Answer(63, 1), kErrQueueOutOfSync);
    EXPECT_EQ(conn.QueueLength(), 1);
    // With an error the error itself is reported.
    EXPECT_EQ(Answer(68, 1, 1005), 1005);
    EXPECT_EQ(conn.reported, (std::vector<int32_t>{kErrQueueOutOfSync, kErrQueueOutOfSync, 1005}));
    EXPECT_EQ(conn.texts[0], "ZOVReply: 7 Head: 0 Tail: 0");
    EXPECT_EQ(conn.texts[1], "ZOVReply: 63 Head: 0 Tail: 1");
    Answer(30, 4);
    EXPECT_EQ(log, (Log{"v:30:4"}));
}

TEST_F(QueueTest, WaitForReplyReturnsWhenTheReplyComesOrTheTimeRunsOut) {
    LogEndpoint a(&conn, "a", &log), b(&conn, "b", &log);
    Open(&a, 1);
    // Not the most recent request: nothing to wait for.
    Open(&b, 2);
    EXPECT_EQ(a.WaitForReply(10), 0);
    // The yield delivers both replies.
    b.SetWaitYield([this](CQVSendReply*) {
        Answer(7, 1);
        Answer(7, 2);
    });
    EXPECT_EQ(b.WaitForReply(600), 1);
    EXPECT_EQ(log, (Log{"a:7:1", "b:7:2"}));
    // No reply: the wait ends when its ticks have passed.
    QvClockUseFake(true);
    QvClockSetFake(1000000);
    LogEndpoint c(&conn, "c", &log);
    Open(&c, 3);
    c.SetWaitYield([](CQVSendReply*) { QvClockAdvance(160); });
    EXPECT_EQ(c.WaitForReply(60), 0);
    EXPECT_EQ(c.GetPending(), 1);
    QvClockUseFake(false);
}

}  // namespace
