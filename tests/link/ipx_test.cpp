// IPX: the SAP codecs and address texts on bytes, the missing driver, and the
// server search of the session over a link whose network is simulated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "link/transports/ipx.h"
#include "link/transports/ports_datagram.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/clock.h"

namespace {

// Text gathered from the debug sink. The sink is a plain function pointer without a context
// argument, so the text has to live at namespace scope, and a test clears it before capturing.
std::string gIpxOut;
void CaptureIpxOut(const char* text) { gIpxOut += text; }

// Builds one 64-byte SAP entry: type at 0, name at 2, network at 50, node at 54, socket at 60, hop
// count at 62. Numbers are stored high byte first, so type 0x9422 becomes 94 22. Lengths are not
// checked: the name must fit in 48 bytes, and net and node must hold at least 4 and 6 bytes. The
// zero fill pads and ends a shorter name.
std::vector<uint8_t> Entry(uint16_t type, const char* name, std::vector<uint8_t> net, std::vector<uint8_t> node,
                           uint16_t socket) {
    std::vector<uint8_t> e(64, 0);
    e[0] = static_cast<uint8_t>(type >> 8);
    e[1] = static_cast<uint8_t>(type);
    std::memcpy(e.data() + 2, name, std::strlen(name));
    std::memcpy(e.data() + 50, net.data(), 4);
    std::memcpy(e.data() + 54, node.data(), 6);
    e[60] = static_cast<uint8_t>(socket >> 8);
    e[61] = static_cast<uint8_t>(socket);
    e[63] = 1;
    return e;
}

// Puts the two-byte response type 2 in front of the entries, so entry i starts at 2 + 64 * i.
std::vector<uint8_t> Answer(std::initializer_list<std::vector<uint8_t>> entries) {
    std::vector<uint8_t> a = {0x00, 0x02};
    for (auto& e : entries) a.insert(a.end(), e.begin(), e.end());
    return a;
}

TEST(IpxCodec, QueryBytes) {
    uint8_t q[4];
    SAPBuildQuery(q);
    EXPECT_EQ(std::vector<uint8_t>(q, q + 4), (std::vector<uint8_t>{0x00, 0x01, 0x94, 0x22}));
}

TEST(IpxCodec, EntryCountsAndReading) {
    struct Case {
        int length, entries;
    } cases[] = {{130, 2}, {65, 0}, {66, 1}, {129, 1}, {2, 0}, {1, 0}, {0, 0}, {576, 8}};
    // Only whole entries count after the two-byte header: 130 is 2 + 2 * 64 and gives 2, 129 is
    // one byte short and gives 1, and 576 leaves 574 bytes, which hold 8 entries with 62 bytes
    // over. Lengths below the header must give 0, not a negative count.
    for (auto& c : cases) EXPECT_EQ(SAPEntryCount(c.length), c.entries) << c.length;

    auto a = Answer({Entry(0x9422, "Alpha", {0, 0, 0xAB, 0xCD}, {0, 0x11, 0x22, 0x33, 0x44, 0x55}, 0x0452),
                     Entry(0x0004, "Beta", {1, 2, 3, 4}, {6, 5, 4, 3, 2, 1}, 0x8001)});
    ASSERT_EQ(a.size(), 130u);
    EXPECT_EQ(SAPResponseType(a.data(), 130), 2);
    tSAPEntry e{};
    ASSERT_TRUE(SAPReadEntry(a.data(), 130, 1, &e));
    EXPECT_EQ(e.serverType, 0x0004);
    EXPECT_STREQ(e.name, "Beta");
    EXPECT_EQ(std::vector<uint8_t>(e.network, e.network + 4), (std::vector<uint8_t>{1, 2, 3, 4}));
    EXPECT_EQ(e.socket[0], 0x80);
    EXPECT_EQ(e.hops, 1);
    EXPECT_FALSE(SAPReadEntry(a.data(), 129, 1, &e));  // the second entry is cut short

    // A name that fills all 48 bytes is still read as a bounded text.
    auto full = Answer({Entry(0x9422, "", {0, 0, 0, 1}, {1, 1, 1, 1, 1, 1}, 1)});
    // Skips the two header bytes and the two type bytes to reach the name, then overwrites all its
    // padding so that no zero byte is left inside the field.
    std::memset(full.data() + 2 + 2, 'N', 48);
    ASSERT_TRUE(SAPReadEntry(full.data(), static_cast<int>(full.size()), 0, &e));
    EXPECT_EQ(std::strlen(e.name), 48u);
}

TEST(IpxCodec, ServerIsFoundByTypeAndNameWithoutCase) {
    // A spoofed entry of another type carries the same name first.
    auto a = Answer({Entry(0x0004, "QVSERVER", {9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}, 0x0451),
                     Entry(0x9422, "Other", {1, 1, 1, 1}, {1, 1, 1, 1, 1, 1}, 0x0452),
                     Entry(0x9422, "QvServer", {0, 0, 0xAB, 0xCD}, {0, 0x11, 0x22, 0x33, 0x44, 0x55}, 0x4000)});
    tSAPEntry e{};
    // Entry 0 fails on its type and entry 1 on its name, so the index is 2; the network check
    // below confirms that the output came from that same entry.
    EXPECT_EQ(SAPFindServer(a.data(), static_cast<int>(a.size()), "qvserver", kSAPServerType, &e), 2);
    EXPECT_EQ(e.network[2], 0xAB);
    EXPECT_EQ(SAPFindServer(a.data(), static_cast<int>(a.size()), "missing", kSAPServerType, &e), -1);
    // Dropping 64 bytes leaves 130, which is two entries, so the matching third one lies outside
    // the given length and must not be found even though its bytes are still in memory.
    EXPECT_EQ(SAPFindServer(a.data(), static_cast<int>(a.size()) - 64, "qvserver", kSAPServerType, &e), -1);
}

TEST(IpxCodec, AddressTexts) {
    const uint8_t net[4] = {0x00, 0x00, 0xAB, 0xCD};
    const uint8_t node[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
    const uint8_t sock[2] = {0x04, 0x52};
    struct Case {
        const uint8_t *n, *d, *s;
        const char* text;
    } cases[] = {
        {net, node, sock, "0000ABCD.00-11-22-33-44-55.0452"},
        {net, nullptr, nullptr, "0000ABCD."},
        {nullptr, node, nullptr, "00-11-22-33-44-55"},
        {nullptr, nullptr, sock, ".0452"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (auto& c : cases) {
        char text[32];
        // The filler makes a missing terminator visible, above all in the last case, where the
        // only correct output is a single zero byte.
        std::memset(text, 'x', sizeof text);
        FormatAddr(text, c.n, c.d, c.s);
        EXPECT_STREQ(text, c.text);
    }
    char text[32];
    FormatAddr(text, net, node, sock);
    // 8 network digits, a dot, 17 characters of node, a dot and 4 socket digits make 31, so with
    // the terminator the longest text fills a 32-byte buffer exactly.
    EXPECT_EQ(std::strlen(text), 31u);
}

TEST(IpxCodec, NetworkNumbers) {
    struct Case {
        const char* text;
        uint8_t bytes[4];
    } cases[] = {
        {"0000ABCD", {0x00, 0x00, 0xAB, 0xCD}},
        {"abcd", {0x00, 0x00, 0xAB, 0xCD}},
        {"12345678", {0x12, 0x34, 0x56, 0x78}},
        {"0000ABCG", {0, 0, 0, 0}},
        {"12 34", {0, 0, 0, 0}},
        {"", {0, 0, 0, 0}},
    };
    for (auto& c : cases) {
        unsigned char lp[32];
        // The input is a length byte followed by the characters, and no terminator is copied, so
        // the parser has to rely on the length.
        lp[0] = static_cast<unsigned char>(std::strlen(c.text));
        std::memcpy(lp + 1, c.text, lp[0]);
        // Starts as all ones so that the rejected texts pass only if zero is really written. The
        // result is compared as bytes in memory, which fixes the order as high byte first on every
        // host; a short "abcd" is filled with zeros on the left.
        uint32_t out = 0xFFFFFFFFu;
        StrToNetwork(lp, &out);
        EXPECT_EQ(std::memcmp(&out, c.bytes, 4), 0) << c.text;
    }
}

TEST(IpxOpen, AnswersTheMissingDriverWithOneLine) {
    ZOVRegisterDatagramPorts();
    gIpxOut.clear();
    TQDebugSink old = TQSetDebugSink(CaptureIpxOut);
    tLinkCB* block = nullptr;
    int rc = ZOVOpen(&block, kIPXPortType, "SERVER QvServer", nullptr, nullptr, nullptr, nullptr, nullptr, 0);
    // The old sink goes back before the checks, so a failed expectation cannot leave the capture
    // installed for later tests.
    TQSetDebugSink(old);
    EXPECT_EQ(rc, kIPXErrNoDriver);
    EXPECT_EQ(block, nullptr);
    EXPECT_NE(gIpxOut.find("IPX driver"), std::string::npos);
    EXPECT_EQ(std::count(gIpxOut.begin(), gIpxOut.end(), '\n'), 1);
}

// A link whose network is a queue of datagrams.
class SimIPX : public CDLIPX {
public:
    // The address holds 4 bytes of network, 6 of node and 2 of socket: the sender in the inbox,
    // the destination in the sent list.
    struct Dgram {
        std::vector<uint8_t> bytes;
        uint8_t addr[12];
    };
    std::deque<Dgram> inbox;
    std::vector<Dgram> sent;

protected:
    int RecvDatagram(uint8_t* buf, int max, uint8_t from[12]) override {
        // A negative result stands for "nothing waiting", which keeps it apart from a datagram of
        // zero length.
        if (inbox.empty()) return -1;
        Dgram d = inbox.front();
        inbox.pop_front();
        // A datagram longer than the buffer is cut to max and the rest is lost, since the whole
        // datagram has already left the queue.
        int n = static_cast<int>(d.bytes.size()) < max ? static_cast<int>(d.bytes.size()) : max;
        std::memcpy(buf, d.bytes.data(), n);
        std::memcpy(from, d.addr, 12);
        return n;
    }
    int SendDatagram(const uint8_t* pkt, int length, const uint8_t to[12]) override {
        Dgram d{std::vector<uint8_t>(pkt, pkt + length), {}};
        std::memcpy(d.addr, to, 12);
        sent.push_back(d);
        return 0;
    }
};

class IpxSession : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        session.ISessZOV(&link);
        tCfgRec none{"", nullptr, nullptr, nullptr, nullptr};
        link.IDLink(nullptr, &none, 0);  // the driver is missing; the session is driven by hand
    }
    void TearDown() override { QvClockUseFake(false); }
    int Open(const char* text) {
        cfg = tCfgRec{text, nullptr, nullptr, nullptr, nullptr};
        return session.Open(kIPXPortType, &cfg, 0);
    }
    // Declared before the session, so it is destroyed after it and the session's link stays valid
    // throughout.
    SimIPX link;
    CSessIPX session;
    tCfgRec cfg{};
};

TEST_F(IpxSession, QueriesGoToTheConfiguredNetwork) {
    ASSERT_EQ(Open("SERVER QvServer NETWORK 0000ABCD"), 0);
    ASSERT_EQ(link.sent.size(), 1u);
    EXPECT_EQ(link.sent[0].bytes, (std::vector<uint8_t>{0x00, 0x01, 0x94, 0x22}));
    // The configured network, then the all-ones broadcast node, then socket 0x0452, on which SAP
    // servers listen.
    const uint8_t to[12] = {0x00, 0x00, 0xAB, 0xCD, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x04, 0x52};
    EXPECT_EQ(std::memcmp(link.sent[0].addr, to, 12), 0);
    EXPECT_EQ(session.State(), CSessIPX::kSearch);
}

TEST_F(IpxSession, MatchingServerGetsTheSessionRequestWithId57) {
    ASSERT_EQ(Open("SERVER qvserver"), 0);
    auto a = Answer({Entry(0x0004, "QVSERVER", {9, 9, 9, 9}, {9, 9, 9, 9, 9, 9}, 0x0451),
                     Entry(0x9422, "QvServer", {0, 0, 0xAB, 0xCD}, {0, 0x11, 0x22, 0x33, 0x44, 0x55}, 0x4000)});
    // The sender address is all zero, so the destination checked below can only have come from the
    // entry itself.
    link.inbox.push_back({a, {}});
    // Removes the query that opening already sent, leaving only what Idle sends.
    link.sent.clear();
    ASSERT_EQ(session.Idle(), 0);
    EXPECT_EQ(session.State(), CSessIPX::kWaitReply);
    EXPECT_EQ(link.ConnectionId(), kIPXSAPConnId);
    ASSERT_FALSE(link.sent.empty());
    const auto& req = link.sent.back();
    EXPECT_EQ(req.bytes[0], 0x00);
    EXPECT_EQ(req.bytes[1], 57);
    EXPECT_EQ(req.bytes[3], 51);
    const uint8_t to[12] = {0, 0, 0xAB, 0xCD, 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x40, 0x00};
    EXPECT_EQ(std::memcmp(req.addr, to, 12), 0);
}

TEST_F(IpxSession, NoAnswerGivesUpAfterFourteenQueries) {
    ASSERT_EQ(Open("SERVER QvServer"), 0);
    int rc = 0;
    // The bound of 2000 steps, 32000 units of fake time, ends the loop if the session never gives
    // up; rc is then still 0 and the check below fails.
    for (int i = 0; i < 2000 && rc == 0; ++i) {
        rc = session.Idle();
        QvClockAdvance(16);
    }
    EXPECT_EQ(rc, kZOVErrUnreachable);
    // The count includes the query sent by Open, so 13 more come from Idle.
    EXPECT_EQ(link.sent.size(), 14u);
}

}  // namespace
