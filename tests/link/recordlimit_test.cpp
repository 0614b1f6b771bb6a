// The largest record a link carries is 1044 bytes: a request or a raw payload
// of exactly that size goes over the data link whole, one byte more is
// refused before it is queued.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "link/byteorder.h"
#include "link/dlink.h"
#include "link/records.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "tests/link/memlink.h"

namespace {

// ASSERT failures inside SetUp end it early and gtest then skips the test body, so the tests can
// rely on a connected pair. Time comes from the fake clock, and TearDown has to switch it off
// again because that setting outlives the fixture object.
class RecordLimitTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(1000000);
        ASSERT_EQ(pair.Open("QVPWINSZ 4", "QVPWINSZ 4"), 0);
        ASSERT_TRUE(pair.Connect());
        pair.server.replyBit = kZOVReplyBit;
    }
    void TearDown() override { QvClockUseFake(false); }

    // Pumps until the server takes a record; its code and bytes.
    bool TakeRecord(int* code, std::vector<uint8_t>* bytes) {
        uint8_t in[kZOVMaxRecord];
        // The bound turns a record that does not arrive into a false result instead of an endless
        // loop.
        for (int step = 0; step < 20000; ++step) {
            pair.Step();
            int got = 0, isReply = 0;
            if (pair.server.RcvPacket(&got, in, &isReply) == 0 && got) {
                *code = got;
                // RcvPacket hands back no length, so the full buffer is copied. Comparing the
                // result with what was sent is therefore meaningful for a record of exactly
                // kZOVMaxRecord bytes, not for a shorter one.
                bytes->assign(in, in + kZOVMaxRecord);
                return true;
            }
        }
        return false;
    }
    // Unlike TakeRecord this has a length from RcvRaw, so a payload that arrives short or long
    // shows up as a vector of a different size.
    bool TakeRaw(int* command, std::vector<uint8_t>* bytes) {
        for (int step = 0; step < 20000; ++step) {
            pair.Step();
            uint8_t in[kZOVPktBufSize] = {};
            uint32_t length = 0;
            int got = 0;
            if (pair.server.RcvRaw(&got, in, &length) == 0 && got) {
                *command = got;
                bytes->assign(in, in + length);
                return true;
            }
        }
        return false;
    }

    memlink::Pair pair;
};

// Request 68 names its length less 4 in its first word.
TEST_F(RecordLimitTest, ARequestOfExactly1044BytesArrivesWholeAndOneMoreIsRefused) {
    tReqData r{};
    for (int i = 2; i < kZOVMaxRecord; ++i) r.bytes[i] = static_cast<uint8_t>(i * 7 + 1);
    // The packed size is this word plus 4, so 1040 gives 1044, the last size accepted.
    ZOVPut16(r.bytes, static_cast<uint16_t>(kZOVMaxRecord - 4));
    const std::vector<uint8_t> sent(r.bytes, r.bytes + kZOVMaxRecord);
    ASSERT_EQ(pair.client.XmitPacket(68, -1, &r, nullptr, nullptr, 0, 0), 0);
    int code = 0;
    std::vector<uint8_t> got;
    ASSERT_TRUE(TakeRecord(&code, &got));
    EXPECT_EQ(code, 68);
    EXPECT_EQ(got, sent);
    tReqData big{};
    // 1041 + 4 = 1045, one byte over.
    ZOVPut16(big.bytes, static_cast<uint16_t>(kZOVMaxRecord - 3));
    // A refused request must not use up a sequence number.
    const int32_t before = pair.client.tx.nextSeq;
    EXPECT_EQ(pair.client.XmitPacket(68, -1, &big, nullptr, nullptr, 0, 0), kZOVErrTooLarge);
    EXPECT_EQ(pair.client.tx.nextSeq, before);
}

TEST_F(RecordLimitTest, ARawPayloadOfExactly1044BytesArrivesWholeAndOneMoreIsRefused) {
    // One byte longer than the limit, so the same buffer serves both the accepted and the refused
    // call.
    std::vector<uint8_t> payload(kZOVMaxRecord + 1);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i * 13 + 5);
    ASSERT_EQ(pair.client.XmitRaw(68, payload.data(), kZOVMaxRecord, false), 0);
    int command = 0;
    std::vector<uint8_t> got;
    ASSERT_TRUE(TakeRaw(&command, &got));
    EXPECT_EQ(command, 68);
    EXPECT_EQ(got, std::vector<uint8_t>(payload.begin(), payload.begin() + kZOVMaxRecord));
    EXPECT_EQ(pair.client.XmitRaw(68, payload.data(), kZOVMaxRecord + 1, false), kZOVErrTooLarge);
}

}  // namespace
