// The AppleTalk DDP link and session: the refused client open, the unavailable
// listening side, the NBP record, address texts and socket-error translation.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "link/transports/ddp.h"
#include "link/transports/ports_tapi.h"
#include "link/zoverrors.h"
#include "platform/errors.h"

namespace {

// Drives the AppleTalk session and link through refusals, scripted name binding and hand-built
// byte buffers, and checks result codes, state and exact trace text. The fixture routes debug
// output into gOut, which the tests share and which only grows, so a test clears it just before
// the action whose text it checks. Registration is followed through a session subclass that
// answers each name-binding call from a list and notes which option was asked for. The remaining
// tests call the formatting, record-building and error-translation routines directly and compare
// their results with literal values.
std::string gOut;
// Appends instead of assigning, so a message that arrives in several calls still compares as one
// text.
void Capture(const char* text) { gOut += text; }

class DDPTest : public ::testing::Test {
protected:
    // The previous sink is kept so that TearDown can put it back; otherwise traces of later tests
    // would go on landing in gOut.
    void SetUp() override {
        gOut.clear();
        old_ = TQSetDebugSink(Capture);
        ZOVRegisterDDPPorts();
    }
    void TearDown() override { TQSetDebugSink(old_); }
    TQDebugSink old_ = nullptr;
};

TEST_F(DDPTest, ClientOpenIsRefusedWithExplanation) {
    struct {
        int port;
        const char* conn;
        const char* first;
        const char* second;
    } cases[] = {
        {1, "SERVER Quenvar ZONE Sales", "ZOV: Outbound AppleTalk connections not supported under Windows:\n",
         "     Connection request was for server 'Quenvar' in zone 'Sales'.\n"},
        {6, "SERVER Quenvar", "ZOV: Outbound AppleTalk connections not supported under Windows:\n",
         "     Connection request was for server 'Quenvar' in zone '*'.\n"},
        {1, "", "ZOV: Outbound AppleTalk connection to unnamed destination:\n",
         "     Connection request was for server '' in zone '*'.\n"},
    };
    // The refusal text depends on the parsed connection text: a missing ZONE is shown as '*', and
    // an empty text changes the first line to the "unnamed destination" wording. The result code
    // is the same for each row, and the caller's block pointer stays null.
    for (auto& c : cases) {
        SCOPED_TRACE(c.conn);
        gOut.clear();
        tLinkCB* block = nullptr;
        EXPECT_EQ(ZOVOpen(&block, c.port, c.conn, nullptr, nullptr, nullptr, nullptr, nullptr, 0), kZOVErrUnreachable);
        EXPECT_EQ(block, nullptr);
        EXPECT_EQ(gOut, std::string(c.first) + c.second);
    }
}

TEST_F(DDPTest, ClientSessionRefusesWithoutSendingAndStaysClosed) {
    CDLDDP link;
    ASSERT_EQ(link.Init(nullptr, 0), 0);
    CSessDDP sess;
    ASSERT_EQ(sess.ISessZOV(&link), 0);
    tCfgRec cfg{"SERVER Quenvar", nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(sess.Open(1, &cfg, 0), kZOVErrUnreachable);
    EXPECT_EQ(sess.State(), CSessDDP::kClosed);
    // The refusal is a decision of the session, not a failed transmission, so the link's
    // send-error count must stay at zero.
    EXPECT_EQ(link.TxErrors().count, 0);
    uint32_t word = 7;
    tZOVStatus st;
    // The 0xAB fill, like the 7 in word, makes the zeros below meaningful: they can only come from
    // Status writing these fields itself on a closed session.
    std::memset(&st, 0xAB, sizeof st);
    EXPECT_EQ(sess.Status(&word, &st), 0);
    EXPECT_EQ(word, 0u);
    EXPECT_EQ(static_cast<int>(st.source), 0);
    EXPECT_EQ(st.statusLine[0], 0);
    EXPECT_EQ(static_cast<int>(st.linkKind), 0);
}

TEST_F(DDPTest, ListeningSetupAnswersUnavailable) {
    tLinkCB* block = nullptr;
    // The last argument selects the listening side. The same text that gives a client
    // kZOVErrUnreachable gives kDDPErrUnavailable here.
    EXPECT_EQ(ZOVOpen(&block, 1, "SERVER Quenvar", nullptr, nullptr, nullptr, nullptr, nullptr, 1),
              kDDPErrUnavailable);
    EXPECT_EQ(block, nullptr);
}

// A session whose name binding answers as scripted, to follow registration.
class ScriptedSess : public CSessDDP {
public:
    std::vector<int> answers;  // one per call, in order; 0 when exhausted
    std::vector<int> options;
    std::vector<std::vector<uint8_t>> records;

protected:
    // Stands in for the socket call that binds names. The option and a copy of the record are
    // stored before the answer is chosen, so a call scripted to fail is logged too. Answers are
    // WinSock codes, taken from the front of the list.
    int SetNameOption(int, int option, const uint8_t* record, int length) override {
        options.push_back(option);
        records.emplace_back(record, record + length);
        if (answers.empty()) return 0;
        int a = answers.front();
        answers.erase(answers.begin());
        return a;
    }
};

TEST_F(DDPTest, ListeningRegistrationOutcomes) {
    // The same code means different things by position: WSAEINVAL from the deregister call is
    // ignored, as there may be no old name to remove, while from the register call it means the
    // name is taken. In the failing rows the server name ends up empty. SESSION and SERVER
    // together are rejected as a bad address text.
    struct {
        const char* conn;
        std::vector<int> answers;  // deregister first, then register
        int rc;
        bool registered;
        const char* serverAfter;
    } cases[] = {
        {"SERVER Quenvar", {WSAEINVAL, 0}, 0, true, "Quenvar"},
        {"SERVER Quenvar", {0, WSAEINVAL}, kDDPErrNameTaken, false, ""},
        {"SERVER Quenvar", {0, WSAEAFNOSUPPORT}, kDDPErrUnavailable, false, ""},
        {"SERVER Quenvar", {0, WSAENETDOWN}, kZOVErrLinkFailed, false, ""},
        {"SESSION 1 SERVER Quenvar", {}, kZOVErrAddrText, false, ""},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.conn);
        CDLDDP link;
        // Built anew for each row, since options accumulates and the count of two below holds only
        // for a fresh session.
        ScriptedSess sess;
        sess.answers = c.answers;
        ASSERT_EQ(sess.ISessZOV(&link), 0);
        tCfgRec cfg{c.conn, nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(sess.Open(1, &cfg, 1), c.rc);
        EXPECT_EQ(sess.State(), CSessDDP::kOpen);  // open in any case
        EXPECT_EQ(sess.Registered(), c.registered);
        EXPECT_STREQ(sess.ServerName(), c.serverAfter);
        if (!c.answers.empty()) {
            ASSERT_EQ(sess.options.size(), 2u);
            EXPECT_EQ(sess.options[0], kDDPOptDeregister);
            EXPECT_EQ(sess.options[1], kDDPOptRegister);
        }
        // Close is measured against this count: the first row goes from 2 calls to 3, while a row
        // whose registration failed stays at 2.
        size_t before = sess.options.size();
        EXPECT_EQ(sess.Close(), 0);
        // Only a registered name is withdrawn.
        EXPECT_EQ(sess.options.size(), before + (c.registered ? 1 : 0));
        EXPECT_EQ(sess.State(), CSessDDP::kClosed);
    }
}

TEST_F(DDPTest, RegistrationTracesAndRefusals) {
    CDLDDP link;
    ScriptedSess sess;
    ASSERT_EQ(sess.ISessZOV(&link), 0);
    tCfgRec cfg{"SERVER Quenvar", nullptr, nullptr, nullptr, nullptr};
    // The check below wants the text at position 0, so a trace left from earlier, or one from the
    // initial withdrawal, would push it back and fail the test.
    gOut.clear();
    ASSERT_EQ(sess.Open(1, &cfg, 1), 0);
    // The withdrawal before registering is silent while nothing is registered.
    EXPECT_EQ(gOut.find("ZOV: AppleTalk - Registering server 'Quenvar' ... OK\n"), 0u);
    EXPECT_EQ(sess.SocketRegister(-1, "", 1), kZOVErrAddrText);
    EXPECT_EQ(sess.SocketRegister(-1, nullptr, 1), kZOVErrAddrText);
    // The two refused calls above must leave the existing registration alone: Close still
    // withdraws 'Quenvar', and that line is its whole output.
    gOut.clear();
    EXPECT_EQ(sess.Close(), 0);
    EXPECT_EQ(gOut, "ZOV: AppleTalk - Deregistering server 'Quenvar' ... OK\n");

    // "SESSION" (a server-side session without a destination) belongs to a
    // listening program: a client's connection text cannot skip the handshake.
    ScriptedSess client;
    ASSERT_EQ(client.ISessZOV(&link), 0);
    // One configuration serves both sessions below, so the differing outcomes come from the last
    // argument of Open alone.
    tCfgRec none{"SESSION 1", nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(client.Open(1, &none, 0), kZOVErrUnreachable);
    EXPECT_EQ(client.State(), CSessDDP::kClosed);
    EXPECT_EQ(client.SocketRegister(-1, "Quenvar", 1), kZOVErrAddrText);  // not listening
    // An empty log shows that both refusals came before name binding was tried.
    EXPECT_TRUE(client.options.empty());
    ScriptedSess served;
    ASSERT_EQ(served.ISessZOV(&link), 0);
    EXPECT_EQ(served.Open(1, &none, 1), 0);
    EXPECT_EQ(served.State(), CSessDDP::kOpen);
    EXPECT_EQ(served.SocketRegister(-1, "Quenvar", 1), kZOVErrAddrText);  // a session, not a server
    EXPECT_TRUE(served.options.empty());
}

TEST_F(DDPTest, NBPRecordLayout) {
    uint8_t rec[kNBPRecordSize];
    // The record has three 33-byte fields, each a length byte and 32 bytes of text, starting at 0,
    // 33 and 66. Filling it with 0xEE first shows that the unused tail of a field is really
    // zeroed, as at 8, 32 and 98.
    std::memset(rec, 0xEE, sizeof rec);
    DDPBuildNBPRecord("Quenvar", rec);
    EXPECT_EQ(rec[0], 7);
    EXPECT_EQ(std::memcmp(rec + 1, "Quenvar", 7), 0);
    EXPECT_EQ(rec[8], 0);
    EXPECT_EQ(rec[32], 0);
    EXPECT_EQ(rec[33], 8);
    EXPECT_EQ(std::memcmp(rec + 34, "RAVizuru", 8), 0);
    EXPECT_EQ(rec[66], 1);
    EXPECT_EQ(rec[67], '*');
    EXPECT_EQ(rec[98], 0);

    // Forty characters are cut to 32, which fill bytes 1 to 32 with no terminator; byte 33 must
    // still hold the length of the type.
    std::string longName(40, 'x');
    DDPBuildNBPRecord(longName.c_str(), rec);
    EXPECT_EQ(rec[0], 32);
    EXPECT_EQ(rec[32], 'x');
    EXPECT_EQ(rec[33], 8);  // the type is not overwritten
}

TEST_F(DDPTest, AddressTexts) {
    struct {
        bool net, node, sock;
        const char* text;
    } cases[] = {
        {true, true, true, "65280.128.253"},
        {false, true, false, "128"},
        {true, false, false, "65280."},
        {false, true, true, "128.253"},
        {false, false, false, ""},
    };
    uint16_t net = 65280;
    uint8_t node = 128, sock = 253;
    for (auto& c : cases) {
        char text[32] = "junk";
        // A null pointer leaves its part out. A network keeps its dot even with nothing after it
        // ("65280."), while a node alone has none. The "junk" in the buffer proves that the empty
        // case still writes a terminator.
        CDLDDP::FormatAddr(text, c.net ? &net : nullptr, c.node ? &node : nullptr, c.sock ? &sock : nullptr);
        EXPECT_STREQ(text, c.text);
    }

    CDLDDP link;
    tQVNetAddr addr{};
    addr.kind = kDDPAddrKind;
    addr.length = kDDPAddrLength;
    addr.addr[0] = 0xFF;  // network 65280 in network byte order
    addr.addr[1] = 0x00;
    addr.addr[2] = 128;
    addr.addr[3] = 253;
    char text[32] = "junk";
    link.NetAddrToStr(&addr, text);
    EXPECT_STREQ(text, "65280.128.253");
    link.NetAddrToStr(nullptr, text);
    EXPECT_STREQ(text, "");

    // Unlike the network number, the connection id and the reply socket are in the machine's own
    // byte order; the reply socket occupies four bytes from offset 8 of the address.
    addr.connId = 0x1234;
    int32_t reply = 77;
    std::memcpy(addr.addr + 8, &reply, 4);
    link.SetDestAddr(&addr);
    EXPECT_EQ(link.DestNetwork(), 65280);
    EXPECT_EQ(link.DestNode(), 128);
    EXPECT_EQ(link.DestSocket(), 253);
    EXPECT_EQ(link.ReplySocket(), 77);
    EXPECT_EQ(link.ConnectionId(), 0x1234);
}

TEST_F(DDPTest, SocketErrorTranslation) {
    struct {
        int err;
        int rc;
        bool reported;
    } cases[] = {
        {WSAEWOULDBLOCK, 1012, true},  {WSAEADDRINUSE, 1045, true},  {WSAENETDOWN, 1027, true},
        {WSAENETRESET, 1027, true},    {WSAECONNABORTED, 1027, true}, {WSAECONNRESET, 1027, true},
        {WSAENOTCONN, 1027, true},     {WSAESHUTDOWN, 1027, true},   {WSAENETUNREACH, 1044, true},
        {WSAETIMEDOUT, 1044, true},    {WSAEINVAL, 1075, false},
    };
    for (auto& c : cases) {
        // With the second argument set, a translated error is traced with both codes, as in "Error
        // 1045 (10048)" for WSAEADDRINUSE. WSAEINVAL has no translation and falls back to 1075
        // without that line.
        gOut.clear();
        EXPECT_EQ(CDLDDP::TranslateWinSockError(c.err, 1), c.rc) << c.err;
        char line[64];
        std::snprintf(line, sizeof line, "QV/AppleTalk: Error %d (%d)\n", c.rc, c.err);
        EXPECT_EQ(gOut.find(line) != std::string::npos, c.reported) << gOut;
    }
    gOut.clear();
    // A zero second argument silences translated errors only; an untranslated one is still traced.
    EXPECT_EQ(CDLDDP::TranslateWinSockError(WSAEADDRINUSE, 0), 1045);
    EXPECT_EQ(gOut, "");
    EXPECT_EQ(CDLDDP::TranslateWinSockError(WSAEINVAL, 0), 1075);
    EXPECT_EQ(gOut, "ZOV/AppleTalk: Untranslated WinSock error 10022\n");
}

TEST_F(DDPTest, BadSocketIsReportedOnlyOnce) {
    // The warning is remembered for the class, not per link, so without this reset the result
    // would depend on which tests ran before.
    CDLDDP::ResetBadSocketWarning();
    gOut.clear();
    EXPECT_EQ(CDLDDP::TranslateWinSockError(WSAENOTSOCK, 0), 1075);
    EXPECT_EQ(CDLDDP::TranslateWinSockError(WSAENOTSOCK, 0), 1075);
    EXPECT_EQ(gOut, "ZOV/AppleTalk: Session failed -- BAD SOCKET (10038)\n");
}

TEST_F(DDPTest, ConnectReplyNamesTheServer) {
    CDLDDP link;
    ASSERT_EQ(link.IDLink(nullptr, nullptr, 0), 0);
    uint8_t reply[22] = {};
    // The link takes its destination from the reply: bytes 2 and 3 are the network, high byte
    // first (0xFF, 0x01 gives 65281), byte 4 the node and byte 5 the socket.
    reply[2] = 0xFF;
    reply[3] = 0x01;
    reply[4] = 42;
    reply[5] = 200;
    ASSERT_EQ(link.ConnReply(reply, 1, 0, 0), 0);
    EXPECT_EQ(link.DestNetwork(), 0xFF01);
    EXPECT_EQ(link.DestNode(), 42);
    EXPECT_EQ(link.DestSocket(), 200);
}

}  // namespace
