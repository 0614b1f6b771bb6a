// The framed data links on a byte stream: finding packets by their sync word,
// hunting after noise, link strings, packet-size adaptation, and the stream
// link's strictness.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "link/byteorder.h"
#include "link/checksum.h"
#include "link/framing.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "platform/eventloop.h"
#include "platform/winuser.h"

namespace {

// A byte stream in memory: bytes the test feeds are read; a read that finds
// too few stays pending until Idle finds the rest. Writes are kept.
class FakeStream : public CSerIO {
public:
    FakeStream() {
        writingFlag = &writing;
        readStatus = &reading;
    }
    int Read(void* buffer, uint32_t* count) override {
        pos_ = static_cast<uint8_t*>(buffer);
        left_ = *count;
        reading = 1;
        Continue();
        return 0;
    }
    int Write(const void* buffer, uint32_t count) override {
        auto* b = static_cast<const uint8_t*>(buffer);
        ++writes;
        if (holdWrites) {  // a line that takes nothing yet: the write stays under way
            held = b;
            heldCount = count;
            writing = 1;
            return 0;
        }
        out.insert(out.end(), b, b + count);
        return 0;
    }
    // The line takes the write under way, from the memory it was given.
    void FinishWrite() {
        out.insert(out.end(), held, held + heldCount);
        held = nullptr;
        writing = 0;
    }
    int WriteMulti(const void* buffer, uint32_t count, volatile int16_t** busy) override {
        Write(buffer, count);
        *busy = &done_;
        return 0;
    }
    int Status(uint32_t* state, uint32_t* count) override {
        if (count) *count = 0;
        if (!carrier) *state &= ~kSerCarrier;
        return 0;
    }
    int Idle() override {
        Continue();
        return 0;
    }
    void Flush(int input, int) override {
        if (input) reading = 0, left_ = 0;
    }
    void Feed(const std::vector<uint8_t>& b) { in.insert(in.end(), b.begin(), b.end()); }
    void Feed(const std::string& s) { in.insert(in.end(), s.begin(), s.end()); }

    std::deque<uint8_t> in;
    std::vector<uint8_t> out;
    int writes = 0;
    bool holdWrites = false;
    const uint8_t* held = nullptr;
    uint32_t heldCount = 0;
    volatile int16_t writing = 0, reading = 0;
    bool carrier = true;

private:
    void Continue() {
        while (left_ && !in.empty()) {
            *pos_++ = in.front();
            in.pop_front();
            --left_;
        }
        if (!left_) reading = 0;
    }
    uint8_t* pos_ = nullptr;
    uint32_t left_ = 0;
    volatile int16_t done_ = 0;
};

// A data packet with the 8-byte header and the CRC of the framed serial link
// (unscrambled), or with the 7-byte header and the byte sum.
std::vector<uint8_t> Packet(int seq, int cmd, const std::vector<uint8_t>& payload, int header = 8,
                            uint16_t (*sum)(const uint8_t*, uint32_t) = nullptr) {
    std::vector<uint8_t> p(header);
    p[0] = p[1] = header == 8 ? 0xEA : 0xED;
    p[2] = static_cast<uint8_t>(seq);
    p[3] = static_cast<uint8_t>(cmd);
    if (header == 8) {
        p[6] = static_cast<uint8_t>(payload.size() >> 8);
        p[7] = static_cast<uint8_t>(payload.size());
    } else {
        p[6] = static_cast<uint8_t>(payload.size());
    }
    p.insert(p.end(), payload.begin(), payload.end());
    if (!sum) sum = header == 8 ? CalcCRC4 : CalcCS;
    uint16_t s = sum(p.data(), static_cast<uint32_t>(p.size()));
    p[4] = static_cast<uint8_t>(s >> 8);
    p[5] = static_cast<uint8_t>(s);
    return p;
}

template <class Link>
struct Rig {
    Link link;
    FakeStream stream;
    explicit Rig(const char* text = "QVPENCRYPT 0") {
        tCfgRec cfg{text, nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(link.IDLink(nullptr, &cfg, 0), 0);
        link.stream = &stream;
        link.pollStream = 1;
        link.writingFlag = stream.writingFlag;
        link.readStatus = stream.readStatus;
    }
    ~Rig() { link.RlsRcvBufs(); }
    // Calls GetPacket until a packet comes out (or `tries` calls pass).
    uint8_t* Next(int* rc, int tries = 50) {
        for (int i = 0; i < tries; ++i) {
            uint8_t* pkt = nullptr;
            *rc = link.GetPacket(&pkt);
            if (*rc || pkt) return pkt;
        }
        return nullptr;
    }
};

class FramingTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(6000000);
    }
    void TearDown() override { QvClockUseFake(false); }
};

// A stream that takes the line's bytes a block at a time into one read-ahead
// memory, as the TCP stream does: the next block is taken, into the same
// memory, only by a read that finds the one before used up. Packets lying
// whole in it are offered to the link where they lie.
class AheadStream : public CSerIO {
public:
    explicit AheadStream(size_t block) : block_(block), ahead_(block) {
        writingFlag = &writing;
        readStatus = &reading;
    }
    int Read(void* buffer, uint32_t* count) override {
        pos_ = static_cast<uint8_t*>(buffer);
        left_ = *count;
        reading = 1;
        Continue();
        return 0;
    }
    int Idle() override {
        Continue();
        return 0;
    }
    int Write(const void*, uint32_t) override { return 0; }
    int WriteMulti(const void*, uint32_t, volatile int16_t** busy) override {
        *busy = &done_;
        return 0;
    }
    int Status(uint32_t* state, uint32_t* count) override {
        if (count) *count = 0;
        (void)state;
        return 0;
    }
    void Flush(int input, int) override {
        if (input) reading = 0, left_ = 0;
    }
    uint8_t* ReadAhead(uint32_t* count) override {
        *count = static_cast<uint32_t>(len_ - at_);
        return *count ? ahead_.data() + at_ : nullptr;
    }
    void SkipReadAhead(uint32_t n) override { at_ += std::min<size_t>(n, len_ - at_); }
    void Feed(const std::vector<uint8_t>& b) { in.insert(in.end(), b.begin(), b.end()); }

    std::deque<uint8_t> in;
    int blocks = 0;  // blocks taken from the line
    volatile int16_t writing = 0, reading = 0;

private:
    void Continue() {
        while (left_) {
            if (at_ == len_) {
                if (in.empty()) break;
                len_ = std::min(block_, in.size());
                std::copy(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(len_), ahead_.begin());
                in.erase(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(len_));
                at_ = 0;
                ++blocks;
            }
            const size_t n = std::min<size_t>(left_, len_ - at_);
            std::memcpy(pos_, ahead_.data() + at_, n);
            at_ += n;
            pos_ += n;
            left_ -= static_cast<uint32_t>(n);
        }
        if (!left_) reading = 0;
    }
    size_t block_;
    std::vector<uint8_t> ahead_;
    size_t at_ = 0, len_ = 0;
    uint8_t* pos_ = nullptr;
    uint32_t left_ = 0;
    volatile int16_t done_ = 0;
};

}  // namespace

TEST_F(FramingTest, HuntSkipsNoiseAndFindsTheNextPacket) {
    struct Case {
        const char* name;
        std::vector<uint8_t> noise;
    } cases[] = {
        {"no noise", {}},
        {"plain noise", {0x00, 0x41, 0x42, 0xFF}},
        {"a lone pair ED EA is dropped as a whole", {0x10, 0xED, 0xEA}},
        {"a single sync byte", {0xEA, 0x01}},
        {"a false header with a length above 1044",
         {0xEA, 0xEA, 0x05, 0x40, 0x00, 0x00, 0x04, 0x15}},  // 1045
        {"a header with the other sync word", {0xED, 0xED, 0x01, 0x40, 0x00, 0x00, 0x02, 0x99, 0x98}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig<CDLSerial> rig;
        std::vector<uint8_t> payload = {1, 2, 3, 4, 5};
        rig.stream.Feed(c.noise);
        rig.stream.Feed(Packet(7, 60, payload));
        rig.stream.Feed(Packet(8, 61, {9}));
        int rc = 0;
        uint8_t* pkt = rig.Next(&rc);
        ASSERT_EQ(rc, 0);
        ASSERT_NE(pkt, nullptr);
        if (c.noise.size() >= 2 && c.noise[0] == 0xED && c.noise[1] == 0xED) {
            // The first sync word found was the 7-byte form: its packet comes out
            // first, and the link follows the line's header form.
            EXPECT_EQ(pkt[2], 1);
            rig.link.RlsBuf(pkt);
            rig.link.ReSyncDL();
            pkt = rig.Next(&rc);
            ASSERT_NE(pkt, nullptr);
        }
        EXPECT_EQ(rig.link.headerLength, 8);
        EXPECT_EQ(pkt[2], 7);
        EXPECT_EQ(pkt[3], 60);
        EXPECT_EQ(0, std::memcmp(pkt + 8, payload.data(), payload.size()));
        rig.link.RlsBuf(pkt);
        pkt = rig.Next(&rc);
        ASSERT_NE(pkt, nullptr) << "the packet right after follows without a hunt";
        EXPECT_EQ(pkt[2], 8);
        rig.link.RlsBuf(pkt);
    }
}

TEST_F(FramingTest, SyncFollowsTheHeaderFormOfTheLine) {
    Rig<CDLSerial> rig;
    ASSERT_EQ(rig.link.headerLength, 8);
    rig.stream.Feed(Packet(3, 70, {1, 2, 3}, 7));
    int rc = 0;
    uint8_t* pkt = rig.Next(&rc);
    ASSERT_NE(pkt, nullptr);
    EXPECT_EQ(rig.link.headerLength, 7);
    EXPECT_EQ(rig.link.ctlHeader[0], 0xED);
    EXPECT_EQ(pkt[6], 3);
    EXPECT_EQ(0, std::memcmp(pkt + 7, "\x01\x02\x03", 3));
    rig.link.RlsBuf(pkt);
}

// A packet carries at most a whole record, 1044 bytes: a header naming
// exactly that is read with its payload; one naming a byte more is no packet
// and the hunt goes on to the next.
TEST_F(FramingTest, APacketOfTheLargestRecordIsReadAndALargerLengthIsNoPacket) {
    Rig<CDLSerial> rig;
    std::vector<uint8_t> largest(kZOVMaxRecord);
    for (size_t i = 0; i < largest.size(); ++i) largest[i] = static_cast<uint8_t>(i * 3 + 1);
    rig.stream.Feed(Packet(1, 68, largest));
    int rc = 0;
    uint8_t* pkt = rig.Next(&rc, 200);
    ASSERT_NE(pkt, nullptr) << rc;
    EXPECT_EQ(pkt[2], 1);
    EXPECT_EQ((pkt[6] << 8) | pkt[7], kZOVMaxRecord);
    EXPECT_EQ(0, std::memcmp(pkt + 8, largest.data(), largest.size()));
    rig.link.RlsBuf(pkt);
    // The header of a packet one byte longer is passed over; the packet after
    // it is found.
    std::vector<uint8_t> tooLong = Packet(2, 68, std::vector<uint8_t>(kZOVMaxRecord + 1, 9));
    tooLong.resize(8);
    rig.stream.Feed(tooLong);
    rig.stream.Feed(Packet(3, 61, {5}));
    pkt = rig.Next(&rc, 200);
    ASSERT_NE(pkt, nullptr) << rc;
    EXPECT_EQ(pkt[2], 3);
    rig.link.RlsBuf(pkt);
}

TEST_F(FramingTest, PayloadThatNeverArrivesResynchronisesAfterTheTimeout) {
    Rig<CDLSerial> rig;
    std::vector<uint8_t> full = Packet(1, 60, std::vector<uint8_t>(40, 7));
    rig.stream.Feed(std::vector<uint8_t>(full.begin(), full.begin() + 20));
    int rc = 0;
    EXPECT_EQ(rig.Next(&rc, 5), nullptr);
    EXPECT_EQ(rig.link.rcvState, kRcvPayload);
    EXPECT_EQ(rig.link.BuffersInUse(), 1);
    QvClockAdvance(181 * 16);  // beyond the 180-tick packet time-out
    EXPECT_EQ(rig.Next(&rc, 1), nullptr);
    EXPECT_EQ(rig.link.BuffersInUse(), 0) << "the half-filled buffer goes back";
    rig.stream.Feed(Packet(2, 61, {5}));
    uint8_t* pkt = rig.Next(&rc);
    ASSERT_NE(pkt, nullptr);
    EXPECT_EQ(pkt[2], 2);
    rig.link.RlsBuf(pkt);
}

TEST_F(FramingTest, AllBuffersHeldAnswersNoBuffers) {
    Rig<CDLSerial> rig;
    for (int i = 0; i < kDLSRcvBufs + 1; ++i) rig.stream.Feed(Packet(i, 60, {1}));
    std::vector<uint8_t*> held;
    int rc = 0;
    for (int i = 0; i < kDLSRcvBufs; ++i) {
        uint8_t* p = rig.Next(&rc);
        ASSERT_NE(p, nullptr);
        held.push_back(p);
    }
    EXPECT_EQ(rig.Next(&rc, 1), nullptr);
    EXPECT_EQ(rc, kZOVErrNoBuffers);
    rig.link.RlsBuf(held[3]);
    uint8_t* p = rig.Next(&rc);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p, held[3]);
    EXPECT_EQ(p[2], kDLSRcvBufs);
    for (uint8_t* h : held) rig.link.RlsBuf(h);
}

// A window wider than the ten buffers of a narrow one: the first packet arrives
// damaged, the rest of the window is held behind it, and its resend comes last
// on the stream. Every packet must still be read and delivered.
TEST_F(FramingTest, WideWindowReadsTheResendBehindAFullWindow) {
    for (int window : {16, 32}) {
        SCOPED_TRACE("window " + std::to_string(window));
        Rig<CDLSerial> rig(("QVPENCRYPT 0 QVPWINSZ " + std::to_string(window)).c_str());
        ASSERT_EQ(rig.link.rx.n, window);
        auto payload = [](int seq) {
            std::vector<uint8_t> p(20, 0);
            p[1] = 16;  // a request of code 68 carries its length less 4
            p[5] = static_cast<uint8_t>(seq);
            return p;
        };
        std::vector<uint8_t> damaged = Packet(0, 68, payload(0));
        damaged[12] ^= 0x40;
        rig.stream.Feed(damaged);
        for (int seq = 1; seq < window; ++seq) rig.stream.Feed(Packet(seq, 68, payload(seq)));
        uint8_t record[kZOVMaxRecord];
        int delivered = 0;
        for (int i = 0; i < 4 * window; ++i) {
            int code = 0, isReply = 0;
            ASSERT_EQ(rig.link.RcvPacket(&code, record, &isReply), 0);
            ASSERT_EQ(code, 0);  // nothing can be delivered before the first packet
        }
        // The NACK went out; the resend of the first packet follows the window.
        ASSERT_EQ(rig.stream.out.size(), 8u);
        EXPECT_EQ(rig.stream.out[3], kZOVCmdNack);
        rig.stream.Feed(Packet(0, 68, payload(0)));
        for (int i = 0; i < 20 * window && delivered < window; ++i) {
            int code = 0, isReply = 0;
            ASSERT_EQ(rig.link.RcvPacket(&code, record, &isReply), 0);
            if (code) {
                EXPECT_EQ(code, 68);
                ++delivered;
            }
        }
        EXPECT_EQ(delivered, window);
        EXPECT_EQ(rig.link.rx.nextExpected, window);
        EXPECT_EQ(rig.link.cntBadChecksum, 1);
        // The ACKs go out and the buffers come back, but for the one the next
        // header is being read into.
        for (int i = 0; i < 2 * window; ++i) rig.link.Idle();
        EXPECT_EQ(rig.link.BuffersInUse(), 1);
    }
}

// Fills the stack below the caller with other bytes, as later calls would.
__attribute__((noinline)) void OverwriteStack() {
    volatile uint8_t junk[64 * 1024];
    for (size_t i = 0; i < sizeof junk; ++i) junk[i] = 0x5A;
}

// A write the line has not taken yet is finished later from the memory the
// link handed over: that memory must outlive the call that wrote, for the
// acknowledgements as for a packet.
TEST_F(FramingTest, AWriteUnderWayIsFinishedFromTheLinksOwnMemory) {
    Rig<CDLSerial> rig("QVPENCRYPT 0 QVPWINSZ 8");
    std::vector<uint8_t> p(20, 0);
    p[1] = 16;
    rig.stream.Feed(Packet(0, 68, p));
    uint8_t record[kZOVMaxRecord];
    int code = 0, isReply = 0;
    for (int i = 0; i < 50 && code != 68; ++i) ASSERT_EQ(rig.link.RcvPacket(&code, record, &isReply), 0);
    ASSERT_EQ(code, 68);
    rig.stream.holdWrites = true;
    rig.link.Idle();
    ASSERT_EQ(rig.stream.writing, 1) << "the acknowledgement is under way";
    OverwriteStack();
    rig.stream.FinishWrite();
    EXPECT_EQ(rig.stream.out, Packet(0, kZOVCmdAck, {}));
}

// Packets that arrived together and are taken one after another are
// acknowledged together, in sequence, in one write to the stream, once the
// caller has taken the last of them.
TEST_F(FramingTest, AcknowledgementsOfARunGoOutInOneWrite) {
    Rig<CDLSerial> rig("QVPENCRYPT 0 QVPWINSZ 8");
    for (int seq = 0; seq < 5; ++seq) {
        std::vector<uint8_t> p(20, 0);
        p[1] = 16;  // a request of code 68 carries its length less 4
        rig.stream.Feed(Packet(seq, 68, p));
    }
    uint8_t record[kZOVMaxRecord];
    int delivered = 0;
    for (int i = 0; i < 50 && delivered < 5; ++i) {
        int code = 0, isReply = 0;
        ASSERT_EQ(rig.link.RcvPacket(&code, record, &isReply), 0);
        delivered += code == 68 ? 1 : 0;
    }
    ASSERT_EQ(delivered, 5);
    EXPECT_EQ(rig.stream.writes, 0) << "nothing while the run is being taken";
    rig.link.Idle();
    ASSERT_EQ(rig.stream.writes, 1);
    ASSERT_EQ(rig.stream.out.size(), 5u * 8);
    for (int seq = 0; seq < 5; ++seq) {
        std::vector<uint8_t> ack(rig.stream.out.begin() + seq * 8, rig.stream.out.begin() + seq * 8 + 8);
        EXPECT_EQ(ack, Packet(seq, kZOVCmdAck, {})) << seq;
    }
}

TEST_F(FramingTest, LinkStringsWhileHunting) {
    struct Case {
        const char* text;
        std::string line;
        int rc;
        bool packet;
    } cases[] = {
        {"L1 CONNECT L3 \"NO CARRIER\"", "xxNO CARRIER\r\n", kZOVErrLinkString34, false},
        {"L1 CONNECT L6 BUSY", "BUSBUSY", kZOVErrLinkString58, false},
        {"L1 CONNECT L4 NO", "CONNOCONNECT", kZOVErrLinkString34, false},  // the first complete match wins
        {"L1 CONNECT", "CONNECT", 0, true},          // acts as the sync word ED ED
        {"L1 aab", "aaab", 0, true},                  // self-overlapping text still matches
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rig<CDLSerial> rig(c.text);
        EXPECT_EQ(rig.link.rcvState, kRcvLinkHunt);
        rig.stream.Feed(c.line);
        if (c.packet) {
            // What follows the link string is a 7-byte header without its sync word.
            std::vector<uint8_t> p = Packet(4, 60, {0x11, 0x22}, 7);
            rig.stream.Feed(std::vector<uint8_t>(p.begin() + 2, p.end()));
        }
        int rc = 0;
        uint8_t* pkt = rig.Next(&rc, 100);
        EXPECT_EQ(rc, c.rc);
        EXPECT_EQ(pkt != nullptr, c.packet);
        if (pkt) {
            EXPECT_EQ(pkt[2], 4);
            EXPECT_EQ(pkt[7], 0x11);
            rig.link.RlsBuf(pkt);
        }
    }
}

TEST_F(FramingTest, SpeedAdaptationAndGrantPickThePacketSize) {
    struct Case {
        const char* text;
        int speedClass, speedIndex;
        int sizeIndex;
    } cases[] = {
        {"", -1, 4, 2},  // no CARRIER, CONNECT 9600
        {"", -1, 5, 3},
        {"", -1, 8, 3},
        {"", -1, 2, 1},  // 2400 and below leave the index alone
        {"QVPLKPSZ 200", 5, 5, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " index " + std::to_string(c.speedIndex));
        Rig<CDLSerial> rig(c.text);
        rig.link.Adapt(c.speedClass, c.speedIndex, 0, 0);
        EXPECT_EQ(rig.link.sizeIndex, c.sizeIndex);
        EXPECT_EQ(rig.link.packetSize, AdaptSizes[c.sizeIndex]);
    }
    // A grant of 128 lowers both the size and its maximum to index 1.
    Rig<CDLSerial> rig("QVPLKPSZ 200");
    rig.link.Adapt(5, 5, 0, 0);
    ASSERT_EQ(rig.link.maxSizeIndex, 2);
    uint8_t reply[kZOVMaxRecord] = {};
    reply[8] = 0x40;
    ZOVPut16(reply + 10, 128);
    ZOVPut16(reply + 12, 8);
    ZOVPut16(reply + 20, 200);
    rig.link.ConnReply(reply, 1, 0, 0);
    EXPECT_EQ(rig.link.sizeIndex, 1);
    EXPECT_EQ(rig.link.maxSizeIndex, 1);
    EXPECT_EQ(rig.link.packetSize, 128);
}

TEST_F(FramingTest, RetransmissionsStepTheSizeDownAcknowledgementsUp) {
    Rig<CDLSerial> rig("QVPLKPSZ 600");
    rig.link.Adapt(5, 5, 0, 0);
    ASSERT_EQ(rig.link.sizeIndex, 4);
    ASSERT_EQ(rig.link.maxSizeIndex, 4);
    const int down[] = {3, 2, 1, 0, 0};
    for (int want : down) {
        rig.link.AdaptPacket(1);
        EXPECT_EQ(rig.link.sizeIndex, want);
        EXPECT_EQ(rig.link.packetSize, AdaptSizes[want]);
    }
    for (int i = 1; i <= 6; ++i) {
        rig.link.AdaptPacket(0);
        EXPECT_EQ(rig.link.sizeIndex, i < 4 ? i : 4) << "never above the maximum";
    }
}

// A framed line waits its minimum time-out before a lost packet goes again:
// 300 ticks, 1000 after a connection in speed class 0 and 500 in class 1, as
// slow lines need; and each run of two resends steps the time-out up by 3.
TEST_F(FramingTest, ALostPacketGoesAgainOnlyAfterTheLinesMinimumTimeOut) {
    struct Case {
        int speedClass;  // -1: no Adapt
        uint32_t minimum;
    } cases[] = {{-1, 300}, {2, 300}, {1, 500}, {0, 1000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speedClass);
        Rig<CDLSerial> rig("QVPENCRYPT 0 QVPWINSZ 8");
        if (c.speedClass >= 0) rig.link.Adapt(c.speedClass, c.speedClass, 0, 0);
        EXPECT_EQ(rig.link.minTimeout, c.minimum);
        EXPECT_EQ(rig.link.txTimeout, c.minimum);
        tReqData r{};
        ZOVPut16(r.bytes, 16);
        // A first packet acknowledged two ticks after it went: a round trip
        // far below the minimum, which must not bring the time-out below it.
        ASSERT_EQ(rig.link.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
        for (int i = 0; i < 4; ++i) rig.link.Idle();
        QvClockAdvance(32);
        rig.stream.Feed(Packet(0, kZOVCmdAck, {}));
        for (int i = 0; i < 4; ++i) rig.link.Idle();
        ASSERT_TRUE(rig.link.TxDone());
        EXPECT_EQ(rig.link.txTimeout, c.minimum);
        rig.stream.out.clear();
        // The second is lost.
        ASSERT_EQ(rig.link.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
        for (int i = 0; i < 4; ++i) rig.link.Idle();
        const size_t sent = rig.stream.out.size();
        ASSERT_GT(sent, 0u);
        QvClockAdvance(16 * c.minimum);
        for (int i = 0; i < 4; ++i) rig.link.Idle();
        EXPECT_EQ(rig.stream.out.size(), sent) << "resent before the minimum time-out";
        QvClockAdvance(16);
        for (int i = 0; i < 4; ++i) rig.link.Idle();
        EXPECT_EQ(rig.stream.out.size(), 2 * sent) << "not resent after it";
        EXPECT_EQ(rig.link.cntResent, 1);
    }
}

TEST_F(FramingTest, StreamLinkRefusesWhatAWindowWouldRepair) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        int rc;
        const char* line;
    } cases[] = {
        {"in sequence", Packet(0, 60, {1, 2}, 8, CalcCS4), 0, nullptr},
        {"out of sequence", Packet(5, 60, {1, 2}, 8, CalcCS4), kZOVErrBadPacket, "ZOV: Packet out of sequence.\n"},
        {"a control packet", Packet(0, 1, {}, 8, CalcCS4), kZOVErrBadPacket, "ZOV: Illegal packets in Protocol.\n"},
        {"a bad checksum", Packet(0, 60, {1, 2}, 8, CalcCRC4), kZOVErrBadPacket, nullptr},
    };
    static std::string trace;
    TQDebugSink old = TQSetDebugSink([](const char* t) { trace += t; });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        trace.clear();
        Rig<CDLStrm> rig;
        rig.stream.Feed(c.bytes);
        int rc = 0;
        for (int i = 0; i < 10 && rc == 0; ++i) rc = rig.link.Idle();
        EXPECT_EQ(rc, c.rc);
        if (c.line) {
            EXPECT_NE(trace.find(c.line), std::string::npos) << trace;
        }
        int code = 0, isReply = 0;
        uint8_t rec[kZOVMaxRecord];
        EXPECT_EQ(rig.link.RcvPacket(&code, rec, &isReply), 0);
        EXPECT_EQ(code, c.rc ? 0 : 60) << "a refused packet is never delivered";
    }
    TQSetDebugSink(old);
}

TEST_F(FramingTest, StreamLinkChecksumAndScramblingByHeaderForm) {
    struct Case {
        const char* text;
        int header;
        bool scrambles;
    } cases[] = {
        {"", 8, true},
        {"QVPENCRYPT 0", 8, false},
        {"ZOV2 0", 7, false},  // the 7-byte form never scrambles
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Rig<CDLStrm> rig(c.text);
        EXPECT_EQ(rig.link.headerLength, c.header);
        EXPECT_EQ(rig.link.chkSum, CalcCS4);
        EXPECT_EQ(rig.link.xmitChk, c.scrambles ? CalcCS4e : CalcCS4d);
        EXPECT_EQ(rig.link.rcvCopy, c.scrambles ? CopyPktCRC : CopyPkt);
        EXPECT_EQ(rig.link.packetSize, c.header == 7 ? 255 : 1024);
        // A queued record goes out whole, in one write, with its checksum.
        uint8_t rec[kZOVMaxRecord] = {};
        ZOVPut16(rec, 6);  // code 68: length less 4
        ASSERT_EQ(rig.link.XmitPacket(68, -1, rec, nullptr, nullptr, 0, 0), 0);
        ASSERT_EQ(rig.stream.out.size(), static_cast<size_t>(c.header + 10));
        EXPECT_EQ(rig.stream.out[0], c.header == 8 ? 0xEA : 0xED);
        EXPECT_TRUE(rig.link.TxDone()) << "a stream write completes the slot";
    }
}

TEST_F(FramingTest, CarrierLossFailsAfter120Ticks) {
    Rig<CDLSerial> rig("CD 1");
    rig.stream.carrier = false;
    uint32_t state = 0;
    EXPECT_EQ(rig.link.DLStatus(&state, nullptr), 0);
    EXPECT_EQ(state & kSerCarrier, 0u);
    QvClockAdvance(100 * 16);
    EXPECT_EQ(rig.link.DLStatus(&state, nullptr), 0);
    QvClockAdvance(30 * 16);
    EXPECT_EQ(rig.link.DLStatus(&state, nullptr), kZOVErrCarrierLost);
    rig.stream.carrier = true;
    EXPECT_EQ(rig.link.DLStatus(&state, nullptr), 0) << "carrier back: the loss clock stops";
}

TEST_F(FramingTest, ARunOfRecordsGoesOutInOneWriteResendsFirstAfterTheAcknowledgements) {
    Rig<CDLSerial> rig("QVPENCRYPT 0 QVPWINSZ 8");
    uint8_t rec[kZOVMaxRecord] = {};
    ZOVPut16(rec, 6);  // code 68: length less 4
    ASSERT_EQ(rig.link.XmitPacket(68, -1, rec, nullptr, nullptr, 0, 0), 0);
    ASSERT_EQ(rig.stream.writes, 1) << "the first record of a run goes at once";
    const std::vector<uint8_t> first(rig.stream.out.begin(), rig.stream.out.end());
    ASSERT_EQ(first.size(), 18u);
    ASSERT_EQ(first[2], 0);

    // While that write is under way two more records queue behind it, the
    // peer refuses the first packet and sends one of its own, which the caller
    // takes: nothing is written meanwhile.
    rig.stream.writing = 1;
    for (int i = 1; i <= 2; ++i) ASSERT_EQ(rig.link.XmitPacket(68, -1, rec, nullptr, nullptr, 0, 0), 0);
    std::vector<uint8_t> p(20, 0);
    p[1] = 16;
    rig.stream.Feed(Packet(0, kZOVCmdNack, {}));
    rig.stream.Feed(Packet(0, 68, p));
    uint8_t record[kZOVMaxRecord];
    int code = 0;
    for (int i = 0; i < 20 && code != 68; ++i) ASSERT_EQ(rig.link.RcvPacket(&code, record, nullptr), 0);
    ASSERT_EQ(code, 68);
    EXPECT_EQ(rig.link.cntNacks, 1);
    ASSERT_EQ(rig.stream.writes, 1);

    // Once the write is done, the link's looks write the acknowledgement, then
    // the resend with the queued records behind it in one write, in sequence.
    rig.stream.writing = 0;
    for (int i = 0; i < 3; ++i) ASSERT_EQ(rig.link.Idle(), 0);
    std::vector<uint8_t> out(rig.stream.out.begin() + 18, rig.stream.out.end());
    ASSERT_EQ(out.size(), 8u + 3 * 18);
    EXPECT_EQ(rig.stream.writes, 3);
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 8), Packet(0, kZOVCmdAck, {}));
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 8, out.begin() + 26), first) << "the resend, as first sent";
    for (int i = 1; i <= 2; ++i) EXPECT_EQ(out[8 + 18 * i + 2], i) << "sequence";
}

// A record queued behind one still unacknowledged waits for the caller's next
// look at the link, and the program's loop is woken to make it; the record
// that fills the window takes the whole run out with it in one write.
TEST_F(FramingTest, RecordsQueuedBehindAnUnacknowledgedOneGoTogetherAtTheNextLook) {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "FramingTestMain";
    RegisterClassA(&wc);
    ghMainWindow = CreateWindowExA(0, "FramingTestMain", "", WS_OVERLAPPED, 0, 0, 10, 10, nullptr, nullptr, nullptr,
                                   nullptr);
    ASSERT_NE(ghMainWindow, nullptr);
    MSG msg;
    while (PeekMessageA(&msg, nullptr, kWakeUpMessage, kWakeUpMessage, PM_REMOVE)) {
    }
    Rig<CDLSerial> rig("QVPENCRYPT 0 QVPWINSZ 8");
    uint8_t rec[kZOVMaxRecord] = {};
    ZOVPut16(rec, 6);  // code 68: length less 4
    const size_t kPkt = 18;
    ASSERT_EQ(rig.link.XmitPacket(68, -1, rec, nullptr, nullptr, 0, 0), 0);
    ASSERT_EQ(rig.stream.writes, 1) << "a lone record goes at once";
    EXPECT_FALSE(PeekMessageA(&msg, nullptr, kWakeUpMessage, kWakeUpMessage, PM_REMOVE));

    for (int i = 0; i < 2; ++i) ASSERT_EQ(rig.link.XmitPacket(68, -1, rec, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(rig.stream.writes, 1) << "held for the next look";
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, kWakeUpMessage, kWakeUpMessage, PM_REMOVE)) << "the loop is woken";
    ASSERT_EQ(rig.link.Idle(), 0);
    ASSERT_EQ(rig.stream.writes, 2);
    ASSERT_EQ(rig.stream.out.size(), 3 * kPkt);
    EXPECT_EQ(rig.stream.out[kPkt + 2], 1);
    EXPECT_EQ(rig.stream.out[2 * kPkt + 2], 2);

    // Four more wait; the fifth fills the window of 8 and all five go in one write.
    for (int i = 0; i < 4; ++i) ASSERT_EQ(rig.link.XmitPacket(68, -1, rec, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(rig.stream.writes, 2);
    ASSERT_EQ(rig.link.XmitPacket(68, -1, rec, nullptr, nullptr, 0, 0), 0);
    ASSERT_EQ(rig.stream.writes, 3);
    ASSERT_EQ(rig.stream.out.size(), 8 * kPkt);
    for (int seq = 3; seq < 8; ++seq) EXPECT_EQ(rig.stream.out[seq * kPkt + 2], seq) << "in sequence";

    // The next record waits for room; the acknowledgements that make it free
    // every slot, but a record that had to wait is part of a run all the same.
    for (int seq = 0; seq < 8; ++seq) rig.stream.Feed(Packet(seq, kZOVCmdAck, {}));
    ASSERT_EQ(rig.link.XmitPacket(68, -1, rec, nullptr, nullptr, 0, 0), 0);
    EXPECT_EQ(rig.stream.writes, 3) << "held after the wait";
    EXPECT_TRUE(PeekMessageA(&msg, nullptr, kWakeUpMessage, kWakeUpMessage, PM_REMOVE));
    ASSERT_EQ(rig.link.Idle(), 0);
    ASSERT_EQ(rig.stream.writes, 4);
    ASSERT_EQ(rig.stream.out.size(), 9 * kPkt);
    EXPECT_EQ(rig.stream.out[8 * kPkt + 2], 8);
    DestroyWindow(ghMainWindow);
    ghMainWindow = nullptr;
    while (PeekMessageA(&msg, nullptr, kWakeUpMessage, kWakeUpMessage, PM_REMOVE)) {
    }
}

// The records of a run (an upload pass) wait in the window and go out
// together: one write at the flush, or one when the window has no room left
// for the caller's next two records, so that the caller, which asks the status
// for room before each record, never finds the window shut by its own run.
TEST_F(FramingTest, ARunOfQueuedRecordsGoesOutInOneWriteAtTheFlushOrWhenTheWindowFills) {
    Rig<CDLStrm> rig;
    ASSERT_EQ(rig.link.tx.n, 32);
    uint8_t rec[kZOVMaxRecord] = {};
    ZOVPut16(rec, 6);  // code 68: length less 4
    const size_t kPkt = 18;
    auto canSend = [&] {
        uint32_t state = 0;
        return rig.link.Status(&state, nullptr) == 0 && (state & 2) != 0;
    };
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(canSend());
        ASSERT_EQ(rig.link.QueuePacket(68, rec), 0);
    }
    EXPECT_EQ(rig.stream.writes, 0) << "queued, not written";
    ASSERT_EQ(rig.link.FlushQueued(), 0);
    ASSERT_EQ(rig.stream.writes, 1);
    ASSERT_EQ(rig.stream.out.size(), 10 * kPkt);
    for (int seq = 0; seq < 10; ++seq) EXPECT_EQ(rig.stream.out[seq * kPkt + 2], seq) << "in sequence";
    EXPECT_EQ(rig.link.FlushQueued(), 0);
    EXPECT_EQ(rig.stream.writes, 1) << "nothing waits: nothing is written";

    // 40 more: the 31st of them leaves no room for two more and takes the 31
    // out; the other 9 go at the flush. The status shows room before each.
    for (int i = 0; i < 40; ++i) {
        ASSERT_TRUE(canSend()) << i;
        ASSERT_EQ(rig.link.QueuePacket(68, rec), 0);
        EXPECT_EQ(rig.stream.writes, i < 30 ? 1 : 2) << i;
    }
    ASSERT_EQ(rig.link.FlushQueued(), 0);
    EXPECT_EQ(rig.stream.writes, 3);
    ASSERT_EQ(rig.stream.out.size(), 50 * kPkt);
    EXPECT_EQ(rig.stream.out[49 * kPkt + 2], 49);

    // While a write is under way nothing new is written, and a full window
    // queues nothing more.
    rig.stream.writing = 1;
    int queued = 0;
    while (rig.link.QueuePacket(68, rec) == 0) ++queued;
    EXPECT_EQ(queued, 32);
    EXPECT_EQ(rig.link.QueuePacket(68, rec), kZOVErrNoBuffers);
    EXPECT_EQ(rig.stream.writes, 3);
    rig.stream.writing = 0;
    ASSERT_EQ(rig.link.FlushQueued(), 0);
    EXPECT_EQ(rig.stream.writes, 4);
    EXPECT_EQ(rig.stream.out.size(), 82 * kPkt);
}

// The stream link takes packets from the stream's read-ahead where they lie:
// every record comes out as it was sent, in order, though the packets held
// for the caller lie in memory the stream fills again with the next block,
// packets cross from one block into the next, and the loop looks at the link
// between the records it takes.
TEST_F(FramingTest, StreamLinkHandsOverRecordsReadAheadIntactWhileTheStreamTakesMoreBlocks) {
    for (size_t block : {size_t{3000}, size_t{20000}}) {
        SCOPED_TRACE("block " + std::to_string(block));
        Rig<CDLStrm> rig;
        AheadStream stream(block);
        rig.link.stream = &stream;
        rig.link.writingFlag = stream.writingFlag;
        rig.link.readStatus = stream.readStatus;
        rig.link.negotiated = 1;
        constexpr int kPackets = 100;
        auto data = [](int seq, size_t i) { return static_cast<uint8_t>(seq * 31 + i * 7); };
        auto size = [](int seq) { return static_cast<size_t>(40 + (seq * 379) % 990); };
        for (int seq = 0; seq < kPackets; ++seq) {
            // Object data (a reply of code 8) of the data fork, the file's bytes after its 10-byte head.
            std::vector<uint8_t> payload(10 + size(seq));
            payload[3] = 12;
            payload[8] = static_cast<uint8_t>(size(seq) >> 8);
            payload[9] = static_cast<uint8_t>(size(seq));
            for (size_t i = 0; i < size(seq); ++i) payload[10 + i] = data(seq, i);
            stream.Feed(Packet(seq % rig.link.rx.modulus, 8 | kZOVReplyBit, payload, 8, CalcCS4));
        }
        int taken = 0;
        for (int pass = 0; pass < 20 * kPackets && taken < kPackets; ++pass) {
            // A look at the link between records, as the program's loop makes.
            ASSERT_EQ(rig.link.Idle(), 0);
            int code = 0, isReply = 0;
            tReplyData record;
            std::memset(record.bytes, 0xCC, sizeof record.bytes);
            ASSERT_EQ(rig.link.RcvPacket(&code, record.bytes, &isReply), 0);
            if (!code) continue;
            SCOPED_TRACE("record " + std::to_string(taken));
            ASSERT_EQ(code, 8);
            EXPECT_EQ(isReply, 1);
            const size_t n = size(taken);
            size_t wrong = 0;
            for (size_t i = 0; i < n; ++i) wrong += record.bytes[10 + i] != data(taken, i);
            ASSERT_EQ(wrong, 0u) << "bytes of a record changed while it waited";
            // The rest of the record is cleared.
            for (size_t i = 10 + n; i < sizeof record.bytes; ++i) ASSERT_EQ(record.bytes[i], 0) << i;
            ++taken;
        }
        EXPECT_EQ(taken, kPackets);
        EXPECT_GT(stream.blocks, 2);
        rig.link.stream = &rig.stream;
    }
}

// Whether the stream link has a record to hand over without the line: one
// taken in already, or a whole packet in the stream's read-ahead, which a wait
// on the socket would no longer show. Part of a packet is not one.
TEST_F(FramingTest, StreamLinkCountsAWholePacketReadAheadAsInputWaiting) {
    Rig<CDLStrm> rig;
    AheadStream stream(1 << 20);
    rig.link.stream = &stream;
    rig.link.writingFlag = stream.writingFlag;
    rig.link.readStatus = stream.readStatus;
    rig.link.negotiated = 1;
    const int window = rig.link.rx.n;
    ASSERT_GT(window, 0);
    const std::vector<uint8_t> payload(200, 0x11);
    for (int seq = 0; seq < 2 * window; ++seq) stream.Feed(Packet(seq, 60, payload, 8, CalcCS4));
    std::vector<uint8_t> last = Packet(2 * window, 60, payload, 8, CalcCS4);
    stream.Feed(std::vector<uint8_t>(last.begin(), last.begin() + 100));
    EXPECT_FALSE(rig.link.InputWaiting()) << "nothing read from the line yet";
    int code = 0, isReply = 0;
    uint8_t record[kZOVMaxRecord];
    // The first record is read from the line with the rest of the block; the
    // window's slots take their share of it.
    ASSERT_EQ(rig.link.RcvPacket(&code, record, &isReply), 0);
    ASSERT_EQ(code, 60);
    for (int taken = 1; taken < window; ++taken) {
        EXPECT_TRUE(rig.link.InputWaiting()) << taken;
        ASSERT_EQ(rig.link.RcvPacket(&code, record, &isReply), 0);
        ASSERT_EQ(code, 60);
    }
    EXPECT_FALSE(rig.link.RecordWaiting()) << "the slots are used up";
    EXPECT_TRUE(rig.link.InputWaiting()) << "a window of whole packets waits in the read-ahead";
    for (int taken = 0; taken < window; ++taken) {
        ASSERT_EQ(rig.link.RcvPacket(&code, record, &isReply), 0);
        ASSERT_EQ(code, 60) << taken;
    }
    EXPECT_FALSE(rig.link.InputWaiting()) << "only part of a packet is left";
    ASSERT_EQ(rig.link.RcvPacket(&code, record, &isReply), 0);
    EXPECT_EQ(code, 0);
    stream.Feed(std::vector<uint8_t>(last.begin() + 100, last.end()));
    ASSERT_EQ(rig.link.RcvPacket(&code, record, &isReply), 0);
    EXPECT_EQ(code, 60) << "the rest of the packet completes it";
    rig.link.stream = &rig.stream;
}
