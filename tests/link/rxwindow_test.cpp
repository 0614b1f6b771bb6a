// The receive window of the sliding-window link: a packet up to one window
// less one ahead of the next expected is held for its turn; one a whole
// window ahead (or more) is out of sequence and discarded, before and across
// the wrap of the sequence numbers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "link/byteorder.h"
#include "link/dlink.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "tests/link/memlink.h"

namespace {

class ReceiveWindowTest : public ::testing::Test {
protected:
    static constexpr int kWindow = 4;
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(1000000);
    }
    void TearDown() override { QvClockUseFake(false); }
};

// Sends records until the server expects sequence number `next`.
void AdvanceTo(memlink::Pair& pair, int next) {
    tReqData r{};
    ZOVPut16(r.bytes, 6);
    uint8_t in[kZOVMaxRecord];
    for (int guard = 0; pair.server.rx.nextExpected != next && guard < 1000; ++guard) {
        ASSERT_EQ(pair.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
        int code = 0, isReply = 0;
        for (int i = 0; i < 200 && code == 0; ++i) {
            pair.Step();
            pair.server.RcvPacket(&code, in, &isReply);
        }
        ASSERT_EQ(code, 68);
    }
    for (int i = 0; i < 50; ++i) pair.Step();
    ASSERT_EQ(pair.server.rx.nextExpected, next);
    ASSERT_TRUE(pair.client.TxDone());
}

// A data packet as the client framed it, with sequence number `seq`.
std::vector<uint8_t> PacketWithSeq(const memlink::Pair& pair, const std::vector<uint8_t>& framed, int seq) {
    std::vector<uint8_t> p = framed;
    p[2] = static_cast<uint8_t>(seq);
    p[4] = p[5] = 0;
    const uint16_t sum = pair.client.chkSum(p.data(), static_cast<uint32_t>(p.size()));
    p[4] = static_cast<uint8_t>(sum >> 8);
    p[5] = static_cast<uint8_t>(sum);
    return p;
}

TEST_F(ReceiveWindowTest, APacketAWholeWindowAheadIsOutOfSequence) {
    // Right after the connect, and where the window runs over the wrap of
    // the sequence numbers (the modulus is 252 for a window of 4).
    for (int back : {-1, 2}) {
        memlink::Pair pair;
        ASSERT_EQ(pair.Open("QVPENCRYPT 0 QVPWINSZ 4", "QVPENCRYPT 0 QVPWINSZ 4"), 0);
        ASSERT_TRUE(pair.Connect());
        pair.server.replyBit = kZOVReplyBit;
        ASSERT_EQ(pair.server.rx.n, kWindow);
        const int m = pair.server.rx.modulus;
        ASSERT_GT(m, 2 * kWindow);
        const int next = back < 0 ? pair.server.rx.nextExpected : m - back;
        SCOPED_TRACE(next);
        ASSERT_NO_FATAL_FAILURE(AdvanceTo(pair, next));
        // One record framed by the client, taken off the line before the
        // server sees it; the test sends it with the sequence numbers it wants.
        tReqData r{};
        ZOVPut16(r.bytes, 6);
        ASSERT_EQ(pair.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
        ASSERT_EQ(pair.up.queue.size(), 1u);
        const std::vector<uint8_t> framed = pair.up.queue.front();
        pair.up.queue.clear();
        ASSERT_EQ(framed[2], next);
        const int32_t outOfSeq = pair.server.cntOutOfSeq;
        // The last place of the window: held for its turn.
        const int last = (next + kWindow - 1) % m;
        pair.up.queue.push_back(PacketWithSeq(pair, framed, last));
        pair.server.Idle();
        EXPECT_EQ(pair.server.cntOutOfSeq, outOfSeq) << "seq " << last;
        EXPECT_NE(pair.server.rx.slots[last & pair.server.rx.mask].state, kRxEmpty) << "seq " << last;
        // A whole window ahead: out of sequence, the place of the packet
        // expected next (which it shares) left alone.
        const int ahead = (next + kWindow) % m;
        pair.up.queue.push_back(PacketWithSeq(pair, framed, ahead));
        pair.server.Idle();
        EXPECT_EQ(pair.server.cntOutOfSeq, outOfSeq + 1) << "seq " << ahead;
        EXPECT_EQ(pair.server.rx.slots[next & pair.server.rx.mask].state, kRxEmpty) << "seq " << ahead;
        // The packet expected next is then taken as the next record.
        pair.up.queue.push_back(framed);
        pair.server.Idle();
        uint8_t in[kZOVMaxRecord];
        int code = 0, isReply = 0;
        ASSERT_EQ(pair.server.RcvPacket(&code, in, &isReply), 0);
        EXPECT_EQ(code, 68);
        pair.server.RlsRcvBufs();
    }
}

}  // namespace
