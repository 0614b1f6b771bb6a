// What becomes of a reply that pairs with no queued request, group by group,
// and of requests the server sends.

#include <gtest/gtest.h>

#include "client/oopack.h"
#include "foundation/errors.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "platform/eventloop.h"
#include "platform/resources.h"
#include "platform/winuser.h"
#include "tests/client/conn_test_support.h"

namespace {

using clienttest::LogObject;
using clienttest::Reply;
using clienttest::TestConn;
using Log = std::vector<std::string>;

// Each test starts with a logged-in connection and reads three records: conn.reported has the
// errors shown, conn.hooks the calls the connection handled itself, and log what reached the
// registered objects. Objects made in a test point at conn and log, so they must be gone before
// the fixture is.
class DispatchTest : public ::testing::Test {
protected:
    void SetUp() override { conn.SetSessionState(kStateLoggedIn); }
    TestConn conn;
    Log log;
};

TEST_F(DispatchTest, UnpairedRepliesTakeTheirGroupsPath) {
    LogObject obj(&conn, 42, &log);
    struct Case {
        int code;
        // The reply's first two words. For most codes w0 is the error and w1 an object id, but for
        // code 8 w0 is the object id, so 42 there is not an error.
        int16_t w0, w1;
        std::vector<int32_t> reported;
        Log hooks;
        Log objectLog;
    } cases[] = {
        // Pairing group without a warning: the reply's error, or nothing.
        {13, 1018, 0, {1018}, {}, {}},
        {33, 0, 0, {}, {}, {}},
        {66, 1005, 0, {1005}, {}, {}},
        // 15 is handled as 10: the object named by word 2.
        {15, 0, 42, {}, {}, {"reply 10 to 42"}},
        {15, 1005, 7, {1005}, {}, {}},
        {11, 0, 42, {}, {}, {"reply 11 to 42"}},
        // Pushed downloads and opens.
        {22, 0, 9, {}, {"download"}, {}},
        {60, 0, 9, {}, {"open"}, {}},
        // Object data: the registered object, else unsolicited data.
        {8, 42, 1001, {}, {}, {"objdata 42"}},
        {8, 43, 1001, {}, {"objdata"}, {}},
        // Notices.
        {38, 0, 0, {}, {"warn"}, {}},
        {54, 0, 0, {}, {"newmail"}, {}},
        {18, 1005, 0, {}, {}, {}},
        {19, 1030, 0, {1030}, {}, {}},
        {99, 1016, 0, {1016}, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The connection and the object serve all the cases, so what one case recorded must go
        // before the next.
        conn.reported.clear();
        conn.hooks.clear();
        log.clear();
        tReplyData r = Reply(c.w0, c.w1);
        conn.HandleReply(c.code, &r);
        EXPECT_EQ(conn.reported, c.reported);
        EXPECT_EQ(conn.hooks, c.hooks);
        EXPECT_EQ(log, c.objectLog);
    }
}

// Code 19 otherwise just reports its error, as the table above shows with 1030. This one error
// also takes the session out of the logged-in state.
TEST_F(DispatchTest, ErrorNotConnectedInAReplyEndsTheSession) {
    tReplyData r = Reply(kErrNotConnected);
    conn.HandleReply(19, &r);
    EXPECT_EQ(conn.GetSessionState(), kStateNone);
}

// Object data of data type 44 whose list entry asks to be opened at once, in
// the short and the long field-record form (the list part in wire order, the
// entry's status word in the client's own order), and of data type 1.
TEST_F(DispatchTest, AutoOpenNoticesInEveryRecordForm) {
    auto shortForm = [](uint16_t status) {
        tReplyData r = Reply(7, 44);
        uint8_t head[] = {0, 2, 0, 18, 0, 121};
        std::memcpy(r.bytes + 10, head, sizeof head);
        // Copied as it lies in memory, which gives the client's own byte order, unlike the header
        // bytes above, which are written high byte first.
        std::memcpy(r.bytes + 22, &status, 2);
        return r;
    };
    auto longForm = [](uint16_t status) {
        tReplyData r = Reply(7, 44);
        // Eight bytes longer than the short header, so the status word moves by eight as well,
        // from 22 to 30. In both forms it starts six bytes after the header ends.
        uint8_t head[] = {0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 18, 0, 121};
        std::memcpy(r.bytes + 10, head, sizeof head);
        std::memcpy(r.bytes + 30, &status, 2);
        return r;
    };
    // Data type 1 has no field header here: the status word is read directly at byte 14.
    auto plainRow = [](uint16_t status) {
        tReplyData r = Reply(7, 1);
        std::memcpy(r.bytes + 14, &status, 2);
        return r;
    };
    // The plus turns each lambda into a plain function pointer. Without it the three would have
    // different types and could not share one list.
    for (auto make : {+shortForm, +longForm, +plainRow}) {
        conn.hooks.clear();
        // The two values differ only in the bit 0x8000, which asks for the opening. 0x0080 also
        // guards the byte order: read the wrong way round it would be 0x8000, and the second reply
        // would open too.
        tReplyData yes = make(0x8080), no = make(0x0080);
        conn.HandleReply(8, &yes);
        conn.HandleReply(8, &no);
        EXPECT_EQ(conn.hooks, (Log{"autoopen", "objdata"}));
    }
}

// The same reply is sent in two states. While the login is still unanswered it changes nothing;
// once logged in it counts one logoff, ends the session and clears the server version.
TEST_F(DispatchTest, LogoffReplyEndsOnlyALoggedInSession) {
    tReplyData r = Reply(0);
    conn.SetSessionState(kStateLoginSent);
    conn.HandleReply(5, &r);
    EXPECT_EQ(conn.logoffs, 0);
    EXPECT_EQ(conn.GetSessionState(), kStateLoginSent);
    conn.SetSessionState(kStateLoggedIn);
    conn.HandleReply(5, &r);
    EXPECT_EQ(conn.logoffs, 1);
    EXPECT_EQ(conn.GetSessionState(), kStateNone);
    EXPECT_EQ(conn.GetServerVersion(), 0);
}

// A server object whose close request is on its way: it keeps its id until the
// server confirms.
class ClosingObject : public LogObject {
public:
    using LogObject::LogObject;
    void CloseObjectOnServer() override {}
};

TEST_F(DispatchTest, CloseReplyEndsTheAwaitedCloseAndDeletesObjectsThatAskForIt) {
    // On the heap because the close reply deletes it. The other object lives on the stack and must
    // never be marked for deletion on close.
    auto* temp = new ClosingObject(&conn, 12, &log);
    temp->SetDeleteWhenClosed(true);
    LogObject kept(&conn, 13, &log);
    ASSERT_EQ(conn.SendObjCloseRequest(temp), 0);
    EXPECT_EQ(conn.GetPendingCloseID(), 12);
    EXPECT_EQ(conn.SendObjCloseRequest(&kept), kErrRequestNotHandled) << "one close at a time";
    tReplyData r = Reply(0, 12);
    conn.HandleReply(12, &r);
    EXPECT_EQ(conn.hooks, (Log{"closed 12 0"}));
    // temp is already deleted here, so the check may only compare the address and must not look
    // into the object.
    EXPECT_FALSE(conn.IsValidCQVServObject(temp));
    EXPECT_EQ(conn.GetPendingCloseID(), -1);
    // No close is awaited any more, yet the reply still takes the id from the object it names.
    // That object did not ask to be deleted, so it stays registered with id -1.
    r = Reply(0, 13);
    conn.HandleReply(12, &r);
    EXPECT_EQ(kept.GetObjID(), -1);
    EXPECT_TRUE(conn.IsValidCQVServObject(&kept));
}

// The object's id is the first word of the request, in the client's own byte order. Of the three
// requests only the first is logged: 40 is not for objects even with a valid id, and no object has
// the id 6.
TEST_F(DispatchTest, ServerRequestsGoToTheObjectTheyName) {
    LogObject obj(&conn, 5, &log);
    tReqData rec{};
    int16_t id = 5;
    std::memcpy(rec.bytes, &id, 2);
    conn.DemuxRequest(12, &rec);
    conn.DemuxRequest(40, &rec);  // not an object's request
    id = 6;
    std::memcpy(rec.bytes, &id, 2);
    conn.DemuxRequest(7, &rec);
    EXPECT_EQ(log, (Log{"request 12 to 5"}));
}

TEST_F(DispatchTest, RegistryFindsNewestFirstAndForgetsDeletedObjects) {
    auto* a = new LogObject(&conn, 1, &log);
    LogObject b(&conn, 2, &log);
    EXPECT_EQ(conn.GetNumServObjects(), 2);
    EXPECT_EQ(conn.ObjIDToCQVServObject(1), a);
    EXPECT_EQ(conn.ObjIDToCQVServObject(0), nullptr);
    auto order = [&] {
        std::vector<int> ids;
        conn.EnumCQVServObjects([&](CQVServObject* o) {
            // Returning 0 lets the walk go on, so the list gets every registered id in the order
            // visited.
            ids.push_back(o->GetObjID());
            return 0;
        });
        return ids;
    };
    EXPECT_EQ(order(), (std::vector<int>{2, 1}));
    int calls = conn.EnumCQVServObjects([](CQVServObject*) { return 1; });
    EXPECT_EQ(calls, 1) << "1 stops the walk";
    // Moves the object to the front of the walk, so the older object 1 now comes before 2.
    conn.MakeLastRAVizuruObject(a);
    EXPECT_EQ(order(), (std::vector<int>{1, 2}));
    delete a;
    EXPECT_FALSE(conn.IsValidCQVServObject(a));
    EXPECT_EQ(conn.GetNumServObjects(), 1);
    // The high id goes first on purpose: had it been counted, the later 300 could not bring the
    // maximum down. The result 300 shows that 32765 is left out.
    conn.CheckOpenObjID(32765);
    conn.CheckOpenObjID(300);
    EXPECT_EQ(conn.GetMaxObjID(), 300);
}

// A field is its number, a length, a type word and the value. The length counts the type word and
// the value but not the four bytes before them: a short gives 2 + 2 = 4 and takes 8 bytes in all.
// Both string packers write the same form, a length byte and the characters without a NUL.
TEST(PackedFields, PackersWriteBigEndianFieldsAndRefuseToPassTheEnd) {
    uint8_t buf[1044] = {};
    int at = 0;
    ASSERT_EQ(PackOOQShort(buf, &at, 40, -2), 0);
    ASSERT_EQ(PackOOQLong(buf, &at, 41, 0x01020304), 0);
    ASSERT_EQ(PackOOQCString(buf, &at, 1003, "ab"), 0);
    ASSERT_EQ(PackOOQPString(buf, &at, 1008, reinterpret_cast<const unsigned char*>("\003xyz")), 0);
    uint8_t bin[] = {9, 8};
    ASSERT_EQ(PackOOQBinary(buf, &at, 1010, bin, 2), 0);
    const uint8_t want[] = {0, 40, 0, 4, 0, 7, 0xFF, 0xFE,                    // short
                            0, 41, 0, 6, 0, 14, 1, 2, 3, 4,                   // long
                            0x03, 0xEB, 0, 5, 0, 0, 2, 'a', 'b',              // C string
                            0x03, 0xF0, 0, 6, 0, 0, 3, 'x', 'y', 'z',         // length-prefixed
                            0x03, 0xF2, 0, 4, 0, 122, 9, 8};                  // binary
    ASSERT_EQ(at, static_cast<int>(sizeof want));
    EXPECT_EQ(0, std::memcmp(buf, want, sizeof want));

    // A short needs 8 bytes. From 1032 it ends exactly at 1040, the last end allowed; from 1033 it
    // would end at 1041 and is refused, although the buffer itself has 1044 bytes.
    at = 1032;
    EXPECT_EQ(PackOOQShort(buf, &at, 1, 1), 0);
    EXPECT_EQ(at, 1040);
    at = 1033;
    // The fill makes a partial write visible: the field number's high byte would put 0 at 1033. A
    // refused field must leave both the buffer and the position alone.
    std::memset(buf, 0xAA, sizeof buf);
    EXPECT_EQ(PackOOQShort(buf, &at, 1, 1), -1);
    EXPECT_EQ(at, 1033);
    EXPECT_EQ(buf[1033], 0xAA);
}

TEST(ConnectionErrors, LoginRefusalsSayWhy) {
    CResFile* saved = gpAppResFile;
    // The error texts come from the program's resources, so these stand in for the global file
    // during the test. The old pointer is put back before Dispose, so that the global never names
    // a disposed file.
    auto* app = new CWinResFile;
    app->IByInstance(QvProgramInstance());
    gpAppResFile = app;
    struct Case {
        int32_t code;
        std::vector<std::string> words;
    } cases[] = {
        // The refused clear password names the setting that allows it.
        {kErrClearPasswordRefused, {"password", "LEGACYLOGIN"}},
        {kErrChallengeUnreadable, {"challenge", "login"}},
    };
    for (const Case& c : cases) {
        unsigned char text[256];
        TQErrorToString(c.code, text);
        std::string s = PtoCString(text);
        // EXPECT rather than ASSERT, so that a missing word does not leave the test before the
        // global is restored.
        for (const std::string& w : c.words) EXPECT_NE(s.find(w), std::string::npos) << c.code << ": " << s;
    }
    gpAppResFile = saved;
    app->Dispose();
}

}  // namespace

namespace {

// The transports' wake-up messages have done their work once the connection
// has polled: none is left to wake the loop again.
TEST(ConnectionPolling, PollRemovesPendingWakeUpMessagesAndLeavesOthers) {
    clienttest::TestConn conn;
    conn.SetSessionState(kStateLoggedIn);
    ASSERT_TRUE(PostMessageA(nullptr, kWakeUpMessage, static_cast<WPARAM>(-1), 2));
    // A second copy, because one poll has to remove all the waiting wake-ups and not just the
    // first.
    ASSERT_TRUE(PostMessageA(nullptr, kWakeUpMessage, static_cast<WPARAM>(-1), 2));
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 5, 0, 0));
    conn.PollZOV();
    MSG msg;
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, kWakeUpMessage, kWakeUpMessage, PM_REMOVE));
    // With no filter this takes whatever is left first, which has to be the unrelated message.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 5));
}

// Polling stops while blocked, and a session that has ended answers why.
TEST(ConnectionPolling, BlockedOrEndedSessionsAreNotPolled) {
    clienttest::TestConn conn;
    conn.SetSessionState(kStateNone);
    EXPECT_EQ(conn.PollZOV(), kErrNotConnected);
    conn.SetSessionState(kStateLinkFailed);
    EXPECT_EQ(conn.PollZOV(), kErrLinkFailed);
    // The calls return the new count. The link is still failed at this point, so the 0 from the
    // next poll shows that the block is looked at before the session's state.
    EXPECT_EQ(conn.IncrementBlockZOV(), 1);
    EXPECT_EQ(conn.PollZOV(), 0);
    EXPECT_EQ(conn.DecrementBlockZOV(), 0);
    // Waiting to redial is not an ended session: the poll gives no error even with the block gone.
    conn.SetSessionState(kStateRedialWait);
    EXPECT_EQ(conn.PollZOV(), 0);
}

}  // namespace

namespace {

// A connection retires before the 16-bit object ids run out: once past 32000
// when nothing is waiting, past 32500 in any case.
TEST(ConnectionPolling, ConnectionRetiresBeforeObjectIdsRunOut) {
    struct Case {
        int32_t maxID;
        bool requestWaiting;
        // Both limits are exceeded, not reached: 32000 stays and 32001 retires when nothing waits.
        // A waiting request holds the connection at 32001 but no longer at 32501.
        bool retires;
    } cases[] = {{32000, false, false}, {32001, true, false}, {32001, false, true}, {32501, true, true}};
    for (const Case& c : cases) {
        clienttest::TestConn conn;
        conn.SetSessionState(kStateLoggedIn);
        std::vector<std::string> log;
        clienttest::LogEndpoint e(&conn, "e", &log);
        // The open request gets no answer in this test, so it is still waiting when ConnIdle
        // decides.
        if (c.requestWaiting) e.SendObjOpen(1, 0, 0);
        conn.CheckOpenObjID(c.maxID);
        conn.ConnIdle(0);
        EXPECT_EQ(conn.IsMarkedForDeletion(), c.retires) << c.maxID << " " << c.requestWaiting;
        // Ends the request left waiting while the endpoint and its log still exist; both are
        // destroyed before the connection.
        conn.FailQueue(kErrLinkFailed);
    }
}

}  // namespace
