// The connect handshake of a session: the connect request on the wire, and what
// the session does with the replies it may meet.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "link/byteorder.h"
#include "link/checksum.h"
#include "link/session.h"
#include "link/zov.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "tests/link/memlink.h"

using memlink::Pair;

namespace {

// The clock is pinned to a fixed value, so test timing does not hang on how fast the machine is.
// TearDown gives the real clock back to later tests.
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(2000000);
    }
    void TearDown() override { QvClockUseFake(false); }
};

// The payload of a logged packet as it was before scrambling.
std::vector<uint8_t> ClearPayload(const std::vector<uint8_t>& pkt, int headerLength, bool scrambled) {
    std::vector<uint8_t> p(pkt.begin() + headerLength, pkt.end());
    if (scrambled) {
        // Running the scrambled bytes through the same copy, from the same start value, gives the
        // clear ones back.
        uint32_t state = kZOVScrambleStart;
        std::vector<uint8_t> out(p.size() + 4);
        // Both buffers have four bytes to spare behind the payload: for 20 bytes they hold 24, the
        // call is told 20 and the result is cut back to 20.
        p.resize(p.size() + 4);
        CopyPktCRC(p.data(), out.data(), static_cast<uint32_t>(p.size() - 4), &state);
        out.resize(p.size() - 4);
        return out;
    }
    return p;
}

// High byte first: 0x02 0x00 reads as 512.
uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }
uint32_t Be32(const uint8_t* p) { return uint32_t(Be16(p)) << 16 | Be16(p + 2); }

}  // namespace

// Each row opens a link with other settings and reads the request from the wire. The rows show
// 0x40 going with the 8-byte header and 0x80 with scrambling, a packet size of 2000 held to 1032,
// and a window of 6 lowered to 4.
TEST_F(SessionTest, ConnectRequestCarriesTheLinkParameters) {
    struct Case {
        const char* text;
        int flags, packet, window, linkPacket, header;
    } cases[] = {
        {"", 0xC0, 512, 8, 0, 8},
        {"ZOV2 0 QVPENCRYPT 0", 0x00, 512, 8, 0, 7},
        {"ZOV2 0", 0x00, 512, 8, 0, 7},  // scrambling only ever with the 8-byte header
        {"QVPENCRYPT 0", 0x40, 512, 8, 0, 8},
        {"QVPPKTSZ 2000 QVPWINSZ 16 QVPLKPSZ 200", 0xC0, 1032, 16, 200, 8},
        {"QVPWINSZ 6", 0xC0, 512, 4, 0, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Pair p;
        ASSERT_EQ(p.Open(c.text, ""), 0);
        // Set before SessReq, which sends the one packet the log should hold.
        p.up.logging = true;
        CSessZOV session;
        session.ISessZOV(&p.client);
        ASSERT_EQ(session.SessReq(), 0);
        ASSERT_EQ(p.up.log.size(), 1u);
        const std::vector<uint8_t>& pkt = p.up.log[0];
        ASSERT_EQ(pkt.size(), static_cast<size_t>(c.header + kZOVConnReqSize));
        EXPECT_EQ(pkt[3], kZOVConnectCode);
        EXPECT_EQ(pkt[2], 0) << "first sequence number";
        // The connect packet itself is scrambled with the shared start value
        // (8-byte header); the payload underneath is the request, big-endian.
        std::vector<uint8_t> r = ClearPayload(pkt, c.header, c.header == 8);
        EXPECT_EQ(Be32(&r[0]), 0u);
        EXPECT_EQ(Be32(&r[4]), 0u);
        EXPECT_EQ(r[8], c.flags);
        EXPECT_EQ(r[9], 0);
        EXPECT_EQ(Be16(&r[10]), c.packet);
        EXPECT_EQ(Be16(&r[12]), c.window);
        // The seed travels in the request because the keystreams after the handshake start from
        // the exchanged seeds.
        EXPECT_EQ(Be32(&r[14]), p.client.ownSeed);
        EXPECT_EQ(Be16(&r[18]), c.linkPacket);
    }
}

TEST_F(SessionTest, ReplyHandling) {
    enum Kind { kNothing, kOtherFirst, kRefused, kTimedOut, kZeroGrant };
    struct Case {
        const char* name;
        Kind kind;
        int rc, received;
    } cases[] = {
        {"nothing received yet", kNothing, 0, 0},
        {"another packet is taken and dropped", kOtherFirst, 0, 0},
        {"a refusal answers its error", kRefused, 1043, 0},
        {"time-out", kTimedOut, kZOVErrLinkFailed, 0},
        {"nothing granted: window 4, 232 bytes", kZeroGrant, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pair p;
        ASSERT_EQ(p.Open("", ""), 0);
        CSessZOV session;
        session.ISessZOV(&p.client);
        p.server.PreConnReq();
        ASSERT_EQ(session.SessReq(), 0);
        // An all-zero reply carries no error and grants nothing; the cases below change just the
        // bytes they need.
        uint8_t reply[kZOVMaxRecord] = {};
        if (c.kind == kOtherFirst) {
            uint8_t other[kZOVMaxRecord] = {};
            ASSERT_EQ(p.server.XmitPacket(12, 4, other, nullptr, nullptr, 1, 0), 0);
        } else if (c.kind == kRefused) {
            // The first two bytes carry the error; here 1043 turns the reply into a refusal, and
            // SessReply returns that number.
            ZOVPut16(reply, 1043);
            ASSERT_EQ(p.server.XmitPacket(51, 22, reply, nullptr, nullptr, 1, 0), 0);
        } else if (c.kind == kZeroGrant) {
            // Byte 8 holds the flags, as in the request: 0x40 is set without 0x80, and window and
            // packet size stay 0.
            reply[8] = 0x40;
            ASSERT_EQ(p.server.XmitPacket(51, 22, reply, nullptr, nullptr, 1, 0), 0);
        }
        // Starts at -1 so that an expected 0 proves SessReply wrote it. The loop runs on while
        // nothing is received, so the first two cases use all 200 rounds.
        int received = -1, rc = 0;
        for (int i = 0; i < 200 && received <= 0 && rc == 0; ++i) {
            p.Step();
            rc = session.SessReply(&received, c.kind == kTimedOut);
        }
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(received, c.received);
        if (c.kind == kZeroGrant) {
            EXPECT_EQ(p.client.tx.n, 4);
            EXPECT_EQ(p.client.maxPayload, 232);
        }
        if (c.kind == kOtherFirst) {
            int code = -1, isReply = 0;
            uint8_t rec[kZOVMaxRecord];
            EXPECT_EQ(p.client.RcvPacket(&code, rec, &isReply), 0);
            EXPECT_EQ(code, 0) << "the other packet is gone";
        }
    }
}

TEST_F(SessionTest, ReplyAppliesGrantAndBothSidesRunScrambled) {
    Pair p;
    ASSERT_EQ(p.Open("QVPWINSZ 16", "QVPWINSZ 8"), 0);
    // The client asks for a window of 16 and the server is set to 8; the smaller one is used.
    ASSERT_TRUE(p.Connect(2612));
    EXPECT_EQ(p.client.GetServerVersion(), 2612);
    EXPECT_EQ(p.client.scrambling, 1);
    EXPECT_EQ(p.client.tx.n, 8) << "the listening side's window";
    // A record each way after the handshake arrives intact: both keystreams
    // start from the exchanged seeds.
    uint8_t rec[kZOVMaxRecord] = {};
    for (int i = 0; i < 20; ++i) rec[i] = static_cast<uint8_t>(0x30 + i);
    // Overwrites the first two filler bytes. The record has 20 bytes, so the length is 16; the
    // comparison at the end covers the 18 bytes behind this word.
    ZOVPut16(rec, 16);  // code 68: length less 4
    ASSERT_EQ(p.client.XmitPacket(68, -1, rec, nullptr, nullptr, 0, 0), 0);
    int code = 0, isReply = 0;
    uint8_t got[kZOVMaxRecord];
    for (int i = 0; i < 100 && !code; ++i) {
        p.Step();
        ASSERT_EQ(p.server.RcvPacket(&code, got, &isReply), 0);
    }
    EXPECT_EQ(code, 68);
    EXPECT_EQ(0, std::memcmp(got + 2, rec + 2, 18));
}
