// The sliding-window data link: a client link and a listening link over an
// in-memory channel that drops, corrupts, duplicates and reorders packets.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "link/byteorder.h"
#include "link/dlink.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "tests/link/memlink.h"

using memlink::Pair;

namespace {

class FakeClock : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(1000000);
    }
    void TearDown() override { QvClockUseFake(false); }
};

// A request of code 68: the 16-bit number at offset 0 is the length less 4.
void MakeRequest(tReqData& r, uint32_t len, std::mt19937& rng) {
    std::memset(r.bytes, 0, sizeof r.bytes);
    for (uint32_t i = 2; i < len; ++i) r.bytes[i] = static_cast<uint8_t>(rng());
    ZOVPut16(r.bytes, static_cast<uint16_t>(len - 4));
}

// A reply of code 8, subtype 1000+: the count at offset 8 is the length less 10.
void MakeReply(tReplyData& r, uint32_t len, std::mt19937& rng, int k) {
    std::memset(r.bytes, 0, sizeof r.bytes);
    for (uint32_t i = 0; i < len; ++i) r.bytes[i] = static_cast<uint8_t>(rng());
    ZOVPut16(r.bytes + 2, static_cast<uint16_t>(1000 + k % 50));
    ZOVPut16(r.bytes + 8, static_cast<uint16_t>(len - 10));
}

struct Traffic {
    int sentUp = 0, sentDown = 0, gotUp = 0, gotDown = 0;
    bool inOrder = true;
};

// Runs `count` records each way and pumps until both sides are idle.
Traffic Exchange(Pair& p, int count, uint32_t maxLen, int maxSteps = 400000) {
    std::mt19937 txUp(7), txDown(9), rxUp(7), rxDown(9);
    Traffic t;
    tReqData req;
    tReplyData rep;
    uint8_t in[kZOVMaxRecord];
    auto lenFor = [&](int k) { return 10 + static_cast<uint32_t>((k * 37) % (maxLen - 9)); };
    for (int step = 0; step < maxSteps; ++step) {
        if (t.sentUp < count && p.client.tx.slots[p.client.tx.nextSeq & p.client.tx.mask].state == kTxFree) {
            MakeRequest(req, lenFor(t.sentUp), txUp);
            if (p.client.XmitPacket(68, -1, &req, nullptr, nullptr, 0, 0) == 0) ++t.sentUp;
        }
        if (t.sentDown < count && p.server.tx.slots[p.server.tx.nextSeq & p.server.tx.mask].state == kTxFree) {
            MakeReply(rep, lenFor(t.sentDown), txDown, t.sentDown);
            if (p.server.XmitPacket(8, -1, &rep, nullptr, nullptr, 1, 0) == 0) ++t.sentDown;
        }
        p.Step();
        int code = 0, isReply = 0;
        if (p.server.RcvPacket(&code, in, &isReply) == 0 && code) {
            MakeRequest(req, lenFor(t.gotUp), rxUp);
            uint32_t len = lenFor(t.gotUp);
            if (code != 68 || isReply || std::memcmp(in, req.bytes, len) != 0) t.inOrder = false;
            ++t.gotUp;
        }
        if (p.client.RcvPacket(&code, in, &isReply) == 0 && code) {
            uint32_t len = lenFor(t.gotDown);
            MakeReply(rep, len, rxDown, t.gotDown);
            if (code != 8 || !isReply || std::memcmp(in, rep.bytes, len) != 0) t.inOrder = false;
            ++t.gotDown;
        }
        if (t.gotUp == count && t.gotDown == count && p.client.TxDone() && p.server.TxDone()) {
            // Let the last acknowledgements out.
            for (int i = 0; i < 50; ++i) p.Step();
            break;
        }
    }
    return t;
}

}  // namespace

using DataLinkTest = FakeClock;

TEST_F(DataLinkTest, KeywordsAreNormalised) {
    struct Case {
        const char* text;
        int window, maxPayload, header, scrambling;
    } cases[] = {
        {"", 8, 512, 8, 1},
        {"QVPWINSZ 6", 4, 512, 8, 1},
        {"QVPPKTSZ 2000", 8, 1032, 8, 1},
        {"QVPWINSZ 32 QVPPKTSZ 1024 QVPENCRYPT 0", 32, 1024, 8, 0},
        {"ZOV2 0 QVPPKTSZ 1000", 8, 255, 7, 1},  // one length byte: capped at 255
    };
    for (const Case& c : cases) {
        Pair p;
        ASSERT_EQ(p.Open(c.text, ""), 0) << c.text;
        EXPECT_EQ(p.client.params.window, c.window) << c.text;
        EXPECT_EQ(p.client.maxPayload, c.maxPayload) << c.text;
        EXPECT_EQ(p.client.headerLength, c.header) << c.text;
        EXPECT_EQ(p.client.scrambling, c.scrambling) << c.text;
        EXPECT_EQ(p.client.tx.modulus, ZOVSeqModulus(c.window)) << c.text;
    }
}

TEST_F(DataLinkTest, SequenceModulusIsLargestMultipleBelow255) {
    const int expect[][2] = {{2, 254}, {4, 252}, {8, 248}, {16, 240}, {32, 224}};
    for (auto& e : expect) EXPECT_EQ(ZOVSeqModulus(e[0]), e[1]) << e[0];
}

TEST_F(DataLinkTest, ConnectReplyNegotiation) {
    struct Case {
        int ownWindow, offeredWindow, offeredSize, flags;
        int window, size, header, scrambling;
    } cases[] = {
        {32, 6, 512, 0xC0, 8, 512, 8, 1},   // not a valid window: 8
        {4, 6, 512, 0xC0, 4, 512, 8, 1},    // ... then capped by the own window
        {8, 0, 0, 0x40, 4, 232, 8, 0},      // nothing granted: 4 and 232
        {8, 16, 2000, 0x40, 8, 1032, 8, 0}, // above own window / largest size
        {8, 8, 1024, 0x00, 8, 255, 7, 0},   // 7-byte header: payload capped at 255
    };
    for (const Case& c : cases) {
        Pair p;
        std::string text = "QVPWINSZ " + std::to_string(c.ownWindow);
        ASSERT_EQ(p.Open(text.c_str(), ""), 0);
        uint8_t reply[kZOVMaxRecord] = {};
        reply[8] = static_cast<uint8_t>(c.flags);
        ZOVPut16(reply + 10, static_cast<uint16_t>(c.offeredSize));
        ZOVPut16(reply + 12, static_cast<uint16_t>(c.offeredWindow));
        ZOVPut16(reply + 14, static_cast<uint16_t>(-3));
        ZOVPut32(reply + 16, 0x12345678u);
        p.client.ConnReply(reply, 1, 0, 0);
        EXPECT_EQ(p.client.tx.n, c.window);
        EXPECT_EQ(p.client.rx.n, c.window);
        EXPECT_EQ(p.client.tx.modulus, ZOVSeqModulus(c.window));
        EXPECT_EQ(p.client.maxPayload, c.size);
        EXPECT_EQ(p.client.headerLength, c.header);
        EXPECT_EQ(p.client.scrambling, c.scrambling);
        EXPECT_EQ(p.client.GetServerVersion(), -3);  // sign-extended
        EXPECT_EQ(p.client.rxState, 0x12345678u);
        EXPECT_EQ(p.client.txState, p.client.ownSeed);
    }
}

TEST_F(DataLinkTest, ListeningSideWritesItsSeedAndNormalises) {
    Pair p;
    ASSERT_EQ(p.Open("", "QVPWINSZ 16"), 0);
    uint8_t reply[kZOVMaxRecord] = {};
    ZOVPut16(reply + 12, 32);
    ZOVPut16(reply + 10, 0);
    p.server.ConnReply(reply, 0, 0, 0);
    EXPECT_EQ(ZOVGet16(reply + 12), 16);
    EXPECT_EQ(ZOVGet16(reply + 10), 232);
    EXPECT_EQ(ZOVGet32(reply + 16), p.server.ownSeed);
    EXPECT_EQ(p.server.tx.n, 16);  // the listening side's own state is untouched
}

TEST_F(DataLinkTest, SequenceNumbersWrapAtTheModulus) {
    Pair p;
    ASSERT_EQ(p.Open("QVPWINSZ 8", "QVPWINSZ 8"), 0);
    ASSERT_TRUE(p.Connect());
    p.server.replyBit = kZOVReplyBit;
    p.up.logging = true;
    Traffic t = Exchange(p, 260, 40);
    ASSERT_EQ(t.gotUp, 260);
    ASSERT_TRUE(t.inOrder);
    std::vector<int> seqs;
    for (auto& pkt : p.up.log) {
        if (pkt[3] == 68) seqs.push_back(pkt[2]);
    }
    ASSERT_EQ(seqs.size(), 260u);
    // The connect request took 0; data runs 1..247, then 0, 1, ...
    EXPECT_EQ(seqs[0], 1);
    EXPECT_EQ(seqs[246], 247);
    EXPECT_EQ(seqs[247], 0);
    EXPECT_EQ(seqs[259], 12);
}

TEST_F(DataLinkTest, RecordsArriveWholeAndInOrderThroughFaults) {
    struct Case {
        int window;
        bool scramble;
        memlink::Faults faults;
    } cases[] = {
        {8, false, {0, 0, 0, 0}},
        {8, true, {0.05, 0.03, 0.03, 0.05}},
        {32, false, {0.05, 0.03, 0.03, 0.05}},
        {32, true, {0.10, 0.05, 0.05, 0.10}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("window " + std::to_string(c.window) + (c.scramble ? " scrambled" : " plain"));
        Pair p;
        std::string text = "QVPWINSZ " + std::to_string(c.window) + " QVPPKTSZ 1024 QVPENCRYPT " +
                           (c.scramble ? "1" : "0");
        ASSERT_EQ(p.Open(text.c_str(), text.c_str()), 0);
        ASSERT_TRUE(p.Connect());
        EXPECT_EQ(p.client.scrambling, c.scramble ? 1 : 0);
        EXPECT_EQ(p.client.tx.n, c.window);
        if (c.scramble) {
            EXPECT_EQ(p.client.rcvCopy, CopyPktCRC);
        }
        p.server.replyBit = kZOVReplyBit;
        p.up.faults = p.down.faults = c.faults;
        Traffic t = Exchange(p, 500, 1024);
        EXPECT_EQ(t.sentUp, 500);
        EXPECT_EQ(t.sentDown, 500);
        EXPECT_EQ(t.gotUp, 500);
        EXPECT_EQ(t.gotDown, 500);
        EXPECT_TRUE(t.inOrder);
        EXPECT_TRUE(p.client.TxDone());
        EXPECT_TRUE(p.server.TxDone());
        EXPECT_EQ(p.client.tx.failed, 0);
        // Every packet queued is acknowledged exactly once: the connect packets
        // and the 500 records.
        EXPECT_EQ(p.client.cntAcked, 501);
        EXPECT_EQ(p.server.cntAcked, 501);
        EXPECT_EQ(p.server.cntReceived, 501);  // each sequence number taken in once
        EXPECT_EQ(p.client.cntReceived, 501);
        bool lossy = c.faults.drop > 0;
        if (!lossy) {
            // Nothing is lost: copies arrive only through resends (a time-out
            // shorter than a round trip, which the adaptation soon corrects; a
            // resend whose ACK comes in first is counted but never sent).
            EXPECT_LE(p.server.cntDuplicates + p.server.cntOutOfSeq, p.client.cntResent);
            EXPECT_LE(p.client.cntDuplicates + p.client.cntOutOfSeq, p.server.cntResent);
            EXPECT_LE(p.client.cntResent + p.server.cntResent, 5);
            EXPECT_EQ(p.client.cntNacks + p.server.cntNacks, 0);
            EXPECT_EQ(p.client.cntBadChecksum + p.server.cntBadChecksum, 0);
        } else {
            EXPECT_GT(p.client.cntResent + p.server.cntResent, 0);
            EXPECT_GT(p.client.cntBadChecksum + p.server.cntBadChecksum, 0);
            EXPECT_GT(p.client.cntDuplicates + p.client.cntOutOfSeq + p.server.cntDuplicates + p.server.cntOutOfSeq, 0);
        }
        EXPECT_EQ(p.client.BuffersInUse(), 0);
        EXPECT_EQ(p.server.BuffersInUse(), 0);
    }
}

TEST_F(DataLinkTest, SevenByteHeaderLinkCarriesRecords) {
    Pair p;
    ASSERT_EQ(p.Open("ZOV2 0 QVPWINSZ 4", "ZOV2 0 QVPWINSZ 4"), 0);
    ASSERT_TRUE(p.Connect());
    EXPECT_EQ(p.client.headerLength, 7);
    EXPECT_EQ(p.client.chkSum, CalcCS);
    p.server.replyBit = kZOVReplyBit;
    p.up.faults = p.down.faults = {0.05, 0.02, 0.02, 0.02};
    Traffic t = Exchange(p, 200, 255);
    EXPECT_EQ(t.gotUp, 200);
    EXPECT_EQ(t.gotDown, 200);
    EXPECT_TRUE(t.inOrder);
    // A record that needs more than one length byte is refused, not sent.
    tReqData big;
    std::mt19937 rng(3);
    MakeRequest(big, 300, rng);
    int32_t before = p.client.tx.nextSeq;
    EXPECT_EQ(p.client.XmitPacket(68, -1, &big, nullptr, nullptr, 0, 0), kZOVErrTooLarge);
    EXPECT_EQ(p.client.tx.nextSeq, before);
}

TEST_F(DataLinkTest, BadChecksumInWindowDrawsNackAndIsNeverDelivered) {
    Pair p;
    ASSERT_EQ(p.Open("", ""), 0);
    ASSERT_TRUE(p.Connect());
    for (int i = 0; i < 200; ++i) p.Step();
    int32_t nacksBefore = p.client.cntNacks;
    tReqData r;
    std::mt19937 rng(5);
    MakeRequest(r, 40, rng);
    ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    ASSERT_EQ(p.up.queue.size(), 1u);
    p.up.queue.front()[20] ^= 0x10;  // payload damaged on the way
    uint8_t in[kZOVMaxRecord];
    int code = 0, isReply = 0;
    p.server.Idle();  // takes the damaged packet
    EXPECT_EQ(p.server.cntBadChecksum, 1);
    EXPECT_EQ(p.server.RcvPacket(&code, in, &isReply), 0);
    EXPECT_EQ(code, 0);
    for (int i = 0; i < 5; ++i) p.Step();
    EXPECT_EQ(p.client.cntNacks, nacksBefore + 1);
    for (int i = 0; i < 50 && code == 0; ++i) {
        p.Step();
        p.server.RcvPacket(&code, in, &isReply);
    }
    EXPECT_EQ(code, 68);
    EXPECT_EQ(std::memcmp(in, r.bytes, 40), 0);
}

TEST_F(DataLinkTest, DuplicatesAreDiscardedOldOnesAcknowledgedAgain) {
    Pair p;
    ASSERT_EQ(p.Open("", ""), 0);
    ASSERT_TRUE(p.Connect());
    for (int i = 0; i < 200; ++i) p.Step();
    tReqData r;
    std::mt19937 rng(5);
    MakeRequest(r, 30, rng);
    ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    std::vector<uint8_t> copy = p.up.queue.front();
    // A duplicate of a packet still held: discarded silently.
    p.up.queue.push_back(copy);
    p.server.Idle();
    p.server.Idle();
    EXPECT_EQ(p.server.cntDuplicates, 1);
    EXPECT_EQ(p.down.queue.size(), 0u);
    uint8_t in[kZOVMaxRecord];
    int code = 0, isReply = 0;
    ASSERT_EQ(p.server.RcvPacket(&code, in, &isReply), 0);
    ASSERT_EQ(code, 68);
    for (int i = 0; i < 20; ++i) p.Step();
    int32_t acks = p.client.cntAcked;
    // A duplicate of a packet already taken (older than the window): acknowledged again.
    p.up.queue.push_back(copy);
    for (int i = 0; i < 5; ++i) p.Step();
    EXPECT_EQ(p.server.cntOutOfSeq, 1);
    EXPECT_EQ(p.client.cntAcked, acks);  // the extra ACK finds its slot free
    ASSERT_EQ(p.server.RcvPacket(&code, in, &isReply), 0);
    EXPECT_EQ(code, 0);  // never delivered twice
}

// The peer acknowledges only what its caller has taken, in sequence: the
// acknowledgement of a later packet frees the earlier ones whose own
// acknowledgements were lost, and none that was sent after it.
TEST_F(DataLinkTest, AcknowledgementFreesEarlierPacketsWhoseAcknowledgementsWereLost) {
    Pair p;
    ASSERT_EQ(p.Open("", ""), 0);
    ASSERT_TRUE(p.Connect());
    for (int i = 0; i < 200; ++i) p.Step();
    const int32_t ackedBefore = p.client.cntAcked;
    const int first = p.client.tx.nextSeq;
    tReqData r;
    std::mt19937 rng(3);
    for (int i = 0; i < 4; ++i) {
        MakeRequest(r, 40, rng);
        ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    }
    p.client.Idle();  // the records of a run behind the first go with the next look
    ASSERT_EQ(p.up.queue.size(), 4u);
    uint8_t in[kZOVMaxRecord];
    int code = 0, isReply = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(p.server.RcvPacket(&code, in, &isReply), 0);
        ASSERT_EQ(code, 68);
    }
    p.server.Idle();  // the third acknowledgement
    ASSERT_EQ(p.down.queue.size(), 3u);
    p.down.queue.pop_front();  // the first two are lost
    p.down.queue.pop_front();
    p.client.Idle();
    for (int k = 0; k < 3; ++k) EXPECT_EQ(p.client.tx.slots[(first + k) & p.client.tx.mask].state, kTxFree) << k;
    EXPECT_EQ(p.client.tx.slots[(first + 3) & p.client.tx.mask].state, kTxSent);
    EXPECT_EQ(p.client.cntAcked - ackedBefore, 3);
    EXPECT_EQ(p.client.cntResent, 0);
    // A repeated acknowledgement of the third finds nothing more to free.
    p.client.SendControl(kZOVCmdAck, (first + 2) % p.client.tx.modulus);
    p.down.queue.push_back(p.up.queue.back());
    p.up.queue.pop_back();
    p.client.Idle();
    EXPECT_EQ(p.client.tx.slots[(first + 3) & p.client.tx.mask].state, kTxSent);
    EXPECT_EQ(p.client.cntAcked - ackedBefore, 3);
}

// While the caller takes a run of packets that have already arrived, the
// acknowledgements wait for the end of the run and then go out together; a
// caller that stops in the middle of a run holds them for kZOVAckHoldMs at most.
// (Links whose transport sends each on its own hold none.)
TEST_F(DataLinkTest, AcknowledgementsOfARunGoOutTogetherAndAreHeldOnlyBriefly) {
    Pair p;
    ASSERT_EQ(p.Open("", ""), 0);
    ASSERT_TRUE(p.Connect());
    p.server.groupAcks = 1;
    for (int i = 0; i < 200; ++i) p.Step();
    tReqData r;
    std::mt19937 rng(4);
    for (int i = 0; i < 6; ++i) {
        MakeRequest(r, 40, rng);
        ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    }
    p.client.Idle();
    uint8_t in[kZOVMaxRecord];
    int code = 0, isReply = 0;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(p.server.RcvPacket(&code, in, &isReply), 0);
        ASSERT_EQ(code, 68);
        EXPECT_TRUE(p.down.queue.empty()) << "held while the next packet waits, after " << i + 1;
    }
    // The caller stops taking: the held acknowledgements go out once the hold is over.
    p.server.Idle();
    EXPECT_TRUE(p.down.queue.empty());
    QvClockAdvance(kZOVAckHoldMs);
    p.server.Idle();
    EXPECT_EQ(p.down.queue.size(), 3u);
    p.down.queue.clear();
    // The rest of the run: acknowledged together when the last is taken.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(p.server.RcvPacket(&code, in, &isReply), 0);
        ASSERT_EQ(code, 68);
    }
    EXPECT_TRUE(p.down.queue.empty());
    p.server.Idle();
    EXPECT_EQ(p.down.queue.size(), 3u);
    for (int i = 0; i < 5; ++i) p.Step();
    EXPECT_TRUE(p.client.TxDone());
    EXPECT_EQ(p.client.cntResent, 0);
}

// The acknowledgement of a packet at its first sending moves the time-out by
// the round trip, in ticks: up by a quarter (2 at most 16) when the round trip
// passes the time-out and an eighth, down by 1 / an eighth / 20 when the round
// trip and a quarter of the time-out stay below it; round trips at the
// ceiling or not above the minimum, and a resent packet's, tell nothing.
TEST_F(DataLinkTest, AFirstSendingsRoundTripMovesTheTimeOutByItsSteps) {
    struct Case {
        uint32_t timeout, minimum, roundTrip;
        bool resent;
        uint32_t after;
    } cases[] = {
        {100, 1, 113, false, 125}, {16, 1, 19, false, 18},   {100, 1, 112, false, 100}, {100, 1, 74, false, 88},
        {100, 1, 75, false, 100},  {200, 1, 100, false, 180}, {7, 1, 2, false, 6},       {100, 1, 1800, false, 100},
        {100, 60, 60, false, 100}, {100, 80, 74, false, 100},  {100, 1, 20, true, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time-out " << c.timeout << ", round trip " << c.roundTrip
                                        << (c.resent ? ", resent" : ""));
        Pair p;
        ASSERT_EQ(p.Open("", ""), 0);
        ASSERT_TRUE(p.Connect());
        for (int i = 0; i < 50; ++i) p.Step();
        ASSERT_TRUE(p.client.TxDone());
        p.client.minTimeout = c.minimum;
        p.client.txTimeout = c.timeout;
        tReqData r;
        std::mt19937 rng(5);
        MakeRequest(r, 30, rng);
        const int seq = p.client.tx.nextSeq;
        ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
        ASSERT_EQ(p.up.queue.size(), 1u);
        p.up.queue.clear();
        if (c.resent) {
            p.server.SendControl(kZOVCmdNack, seq);
            for (int i = 0; i < 4; ++i) p.client.Idle();
            ASSERT_EQ(p.client.cntNacks, 1);
            ASSERT_EQ(p.client.txTimeout, c.timeout);
        }
        // The acknowledgement comes the round trip after the (last) sending,
        // taken in by the receive service before any look at the time-outs.
        QvClockAdvance(16 * c.roundTrip);
        p.server.SendControl(kZOVCmdAck, seq);
        bool took = false;
        ASSERT_EQ(p.client.IdleRx(&took), 0);
        ASSERT_TRUE(took);
        EXPECT_TRUE(p.client.TxDone());
        EXPECT_EQ(p.client.txTimeout, c.after);
    }
}

// Every packet whose time-out passed goes again, not only the oldest: each
// resend raises the time-out (by 2 up to 16, a quarter below 60, 10 from 60,
// while below the ceiling), and the packets after it are measured against the
// raised one. Two resends in a run raise it 3 more.
TEST_F(DataLinkTest, EveryPacketWhoseTimeOutPassedGoesAgainAndEachResendRaisesTheTimeOut) {
    struct Case {
        uint32_t timeout, waited;  // ticks since the three were sent
        int resent;
        uint32_t after;
    } cases[] = {
        {16, 23, 3, 16 + 2 + 4 + 5 + 3},  // 16 -> 18 -> 22 -> 27, then the run of two
        {16, 19, 2, 16 + 2 + 4 + 3},      // the third waits for the raised time-out
        {60, 85, 3, 60 + 10 + 10 + 10 + 3},
        {1799, 1800, 1, 1809},  // above the ceiling nothing rises further
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "time-out " << c.timeout << ", waited " << c.waited);
        Pair p;
        ASSERT_EQ(p.Open("", ""), 0);
        ASSERT_TRUE(p.Connect());
        for (int i = 0; i < 50; ++i) p.Step();
        ASSERT_TRUE(p.client.TxDone());
        p.up.faults.drop = 1.0;
        p.client.txTimeout = c.timeout;
        tReqData r;
        std::mt19937 rng(5);
        for (int k = 0; k < 3; ++k) {
            MakeRequest(r, 30, rng);
            ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
        }
        for (int i = 0; i < 4; ++i) p.client.Idle();
        const long sent = p.up.sent;
        // At the time-out nothing goes again.
        QvClockAdvance(16 * c.timeout);
        ASSERT_EQ(p.client.Idle(), 0);
        EXPECT_EQ(p.client.cntResent, 0);
        QvClockAdvance(16 * (c.waited - c.timeout));
        ASSERT_EQ(p.client.Idle(), 0);
        EXPECT_EQ(p.client.cntResent, c.resent);
        EXPECT_EQ(p.up.sent, sent + c.resent);
        EXPECT_EQ(p.client.txTimeout, c.after);
    }
}

// A run of two retransmissions raises the time-out by 3 below the ceiling; a
// run of acknowledgements lowers it by 3, never below the minimum.
TEST_F(DataLinkTest, RunsOfResendsAndAcknowledgementsStepTheTimeOutByThree) {
    struct Case {
        uint32_t timeout, minimum;
        int event;
        uint32_t after;
    } cases[] = {{100, 1, 1, 103}, {1800, 1, 1, 1800}, {100, 1, 0, 97}, {5, 4, 0, 4}, {300, 300, 0, 300}};
    Pair p;
    ASSERT_EQ(p.Open("", ""), 0);
    for (const Case& c : cases) {
        p.client.txTimeout = c.timeout;
        p.client.minTimeout = c.minimum;
        p.client.AdaptPacket(c.event);
        EXPECT_EQ(p.client.txTimeout, c.after) << c.timeout << " event " << c.event;
    }
    // Forty acknowledgements in a row are such a run.
    ASSERT_TRUE(p.Connect());
    for (int i = 0; i < 50; ++i) p.Step();
    p.client.minTimeout = 500;  // round trips of a step or two are below it and tell nothing
    p.client.txTimeout = 1000;
    ASSERT_EQ(Exchange(p, 40, 30).gotUp, 40);
    EXPECT_EQ(p.client.txTimeout, 997u);
}

TEST_F(DataLinkTest, TimeOutNeverPassesTheCeilingAndTheLinkGivesUpAfter9000Ticks) {
    Pair p;
    ASSERT_EQ(p.Open("", ""), 0);
    ASSERT_TRUE(p.Connect());
    for (int i = 0; i < 200; ++i) p.Step();
    p.up.faults.drop = 1.0;
    tReqData r;
    std::mt19937 rng(5);
    MakeRequest(r, 30, rng);
    ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    const uint32_t first = static_cast<uint32_t>(TQTaskRoughTickCount(0));
    int rc = 0;
    uint32_t failedAt = 0;
    for (int i = 0; i < 20000 && rc == 0; ++i) {
        rc = p.client.Idle();
        ASSERT_LE(p.client.RetransmitMs(), kZOVMaxTimeout * 16);
        failedAt = static_cast<uint32_t>(TQTaskRoughTickCount(0));
        QvClockAdvance(16);
    }
    EXPECT_EQ(rc, kZOVErrLinkFailed);
    EXPECT_GT(failedAt - first, kZOVGiveUpTicks);
    EXPECT_LE(failedAt - first, kZOVGiveUpTicks + kZOVMaxTimeout + 2);
    EXPECT_GE(p.client.cntResent, 5);
    uint32_t state = 0;
    p.client.Status(&state, nullptr);
    EXPECT_EQ(state, 8u);
    EXPECT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), kZOVErrLinkFailed);
}

// A SYNC empties both windows and starts the numbering over, whatever is
// outstanding, and the link goes on working.
TEST_F(DataLinkTest, SyncStartsBothWindowsAndTheNumberingOver) {
    for (bool outstanding : {false, true}) {
        SCOPED_TRACE(outstanding ? "a record unacknowledged" : "nothing outstanding");
        Pair p;
        ASSERT_EQ(p.Open("", ""), 0);
        ASSERT_TRUE(p.Connect());
        for (int i = 0; i < 200; ++i) p.Step();
        ASSERT_TRUE(p.client.TxDone());
        ASSERT_NE(p.client.tx.nextSeq, 0);
        if (outstanding) {
            p.up.faults.drop = 1.0;
            tReqData r;
            std::mt19937 rng(5);
            MakeRequest(r, 30, rng);
            ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
            ASSERT_FALSE(p.client.TxDone());
        }
        p.server.SendControl(kZOVCmdSync, 0);
        EXPECT_EQ(p.client.Idle(), 0);
        EXPECT_EQ(p.client.tx.nextSeq, 0);
        EXPECT_EQ(p.client.rx.nextExpected, 0);
        EXPECT_EQ(p.client.tx.failed, 0);
        EXPECT_TRUE(p.client.TxDone());
        EXPECT_EQ(p.client.freeSlots, p.client.tx.n);
    }
}

TEST_F(DataLinkTest, StatusReportsCountersAndRoom) {
    Pair p;
    ASSERT_EQ(p.Open("", ""), 0);
    ASSERT_TRUE(p.Connect());
    for (int i = 0; i < 100; ++i) p.Step();
    tZOVStatus st;
    uint32_t state = 0;
    EXPECT_EQ(p.client.Status(&state, &st), 0);
    EXPECT_EQ(state, 3u);
    EXPECT_EQ(int{st.source}, 18);
    EXPECT_EQ(int{st.speedClass}, 100);
    EXPECT_EQ(int{st.freeTx}, 8);
    EXPECT_EQ(int{st.acked}, 1);
    EXPECT_EQ(int{st.received}, 1);
    EXPECT_EQ(st.statusLine[0], 0);
    EXPECT_EQ(offsetof(tZOVStatus, acked), 101u);
    EXPECT_EQ(offsetof(tZOVStatus, linkKind), 129u);
    EXPECT_EQ(offsetof(tZOVStatus, peerAddr), 133u);
    // A queued packet fills the next slot: no room to send.
    p.up.faults.drop = 1.0;
    tReqData r;
    std::mt19937 rng(5);
    MakeRequest(r, 30, rng);
    ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    // The next slot is free but the one after... state 1 asks for both of the next two.
    p.client.Status(&state, nullptr);
    EXPECT_EQ(state, 3u);
    for (int k = 0; k < 7; ++k) ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    p.client.Status(&state, nullptr);
    EXPECT_EQ(state, 1u);
    EXPECT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 1), kZOVErrNoBuffers);
}

TEST_F(DataLinkTest, WaitingSendRunsTheIdleCallback) {
    Pair p;
    ASSERT_EQ(p.Open("QVPWINSZ 2", "QVPWINSZ 2"), 0);
    ASSERT_TRUE(p.Connect());
    p.up.faults.drop = 1.0;
    tReqData r;
    std::mt19937 rng(5);
    MakeRequest(r, 30, rng);
    ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    static int calls;
    calls = 0;
    p.client.idleProc = [](uint32_t user) -> int {
        ++calls;
        return calls < 3 ? (calls == 1 ? 0 : 0x8000) : static_cast<int>(user);
    };
    p.client.SetUserData(4321);
    EXPECT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 4321);
    EXPECT_EQ(calls, 3);
}

// The acknowledgement that frees the slot is already there: the send's own
// look takes it in and goes on, without waiting on the idle callback for input
// that is not coming.
TEST_F(DataLinkTest, WaitingSendGoesOnWhenItsOwnLookFreesTheSlot) {
    Pair p;
    ASSERT_EQ(p.Open("QVPWINSZ 2", "QVPWINSZ 2"), 0);
    ASSERT_TRUE(p.Connect());
    tReqData r;
    std::mt19937 rng(5);
    MakeRequest(r, 30, rng);
    ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    ASSERT_NE(p.client.tx.slots[p.client.tx.nextSeq & p.client.tx.mask].state, kTxFree);
    for (int i = 0; i < 4; ++i) p.client.Idle();  // both go out
    uint8_t in[kZOVMaxRecord];
    int code = 0, isReply = 0, taken = 0;
    for (int i = 0; i < 10 && taken < 2; ++i) {
        p.server.Idle();
        if (p.server.RcvPacket(&code, in, &isReply) == 0 && code == 68) ++taken;
    }
    ASSERT_EQ(taken, 2);
    p.server.Idle();  // the acknowledgements go out
    ASSERT_FALSE(p.down.queue.empty());
    static int calls;
    calls = 0;
    p.client.idleProc = [](uint32_t) -> int {
        ++calls;
        return 0;
    };
    EXPECT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(calls, 0);
}

// A packet whose time-out passes goes again in the same look of the link, not
// after the caller's next wait; one whose acknowledgement has arrived by then
// does not go again.
TEST_F(DataLinkTest, TimedOutPacketGoesAgainInTheSameLookUnlessItsAckIsIn) {
    for (bool ackIn : {false, true}) {
        SCOPED_TRACE(ackIn ? "acknowledgement waiting" : "nothing arrived");
        Pair p;
        ASSERT_EQ(p.Open("", ""), 0);
        ASSERT_TRUE(p.Connect());
        ASSERT_EQ(Exchange(p, 20, 30).gotUp, 20);
        tReqData r;
        std::mt19937 rng(5);
        MakeRequest(r, 30, rng);
        ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
        ASSERT_EQ(p.up.queue.size(), 1u);
        if (ackIn) {
            uint8_t in[kZOVMaxRecord];
            int code = 0, isReply = 0;
            p.server.Idle();
            ASSERT_EQ(p.server.RcvPacket(&code, in, &isReply), 0);
            ASSERT_EQ(code, 68);
            p.server.Idle();
            ASSERT_EQ(p.down.queue.size(), 1u);
        } else {
            p.up.queue.clear();
        }
        const long sent = p.up.sent;
        QvClockAdvance(p.client.RetransmitMs() + 16);  // a tick past the time-out
        ASSERT_EQ(p.client.Idle(), 0);
        EXPECT_EQ(p.up.sent, sent + (ackIn ? 0 : 1));
        EXPECT_EQ(p.client.TxDone(), ackIn);
    }
}

namespace {

// On the real clock, the time-out of a lost packet wakes the program's loop by
// itself: the loop's wait ends on the link's timer, and the look that follows
// sends the packet again.
TEST(DataLinkTimer, TimeOutOfALostPacketWakesTheEventLoop) {
    QvClockUseFake(true);
    QvClockSetFake(1000000);
    Pair p;
    ASSERT_EQ(p.Open("", ""), 0);
    ASSERT_TRUE(p.Connect());
    QvClockUseFake(false);
    for (int i = 0; i < 4; ++i) {
        p.client.Idle();
        p.server.Idle();
    }
    ASSERT_TRUE(p.client.TxDone());
    p.up.faults.drop = 1.0;
    tReqData r;
    std::mt19937 rng(5);
    MakeRequest(r, 30, rng);
    const int before = p.client.cntResent;
    ASSERT_EQ(p.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    // Nothing else is watched: only the link's timer can end the wait early.
    ASSERT_LT(p.client.RetransmitMs(), 5000u);
    ASSERT_EQ(QvPollDescriptors(10000), 1) << "the wait ran out instead";
    ASSERT_EQ(p.client.Idle(), 0);
    EXPECT_EQ(p.client.cntResent, before + 1);
}

}  // namespace
