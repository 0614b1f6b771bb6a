// The record stream: record steps, reading back what was written, and damaged
// streams that stop reading until they are rewound.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/recordstream.h"

namespace {

TEST(RecordStream, EachRecordStepsByItsPaddedLength) {
    struct {
        int32_t length;
        size_t step;
    } cases[] = {{0, 19}, {1, 19}, {3, 19}, {4, 23}, {7, 23}, {8, 27}, {100, 119}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.length);
        CRecordStream stream;
        const std::string data(static_cast<size_t>(c.length), 'd');
        ASSERT_EQ(stream.WriteRecord(1, 2, 1, c.length, data.data()), 1);
        EXPECT_EQ(stream.WrittenSize(), c.step);
        ASSERT_EQ(stream.WriteRecord(9, 0, 2, 0, nullptr), 1);
        int32_t id = 0;
        std::memcpy(&id, stream.Bytes() + c.step, 4);
        EXPECT_EQ(id, 9);  // the second record starts one step on
    }
}

TEST(RecordStream, ReadsBackEveryRecordInOrder) {
    CRecordStream stream;
    const int32_t number = 4711;
    ASSERT_EQ(stream.WriteRecord(4, 0, 4, 3, "abc"), 1);
    ASSERT_EQ(stream.WriteRecord(9, 1, 1, 4, "b@yz"), 1);
    ASSERT_EQ(stream.WriteRecord(40, 0, 2, 4, &number), 1);
    ASSERT_EQ(stream.WriteRecord(8012, 0, 3, 0, nullptr), 1);
    struct {
        int32_t id, index, type, length;
        std::string data;
    } expected[] = {{4, 0, 4, 3, "abc"}, {9, 1, 1, 4, "b@yz"}, {40, 0, 2, 4, std::string(reinterpret_cast<const char*>(&number), 4)},
                    {8012, 0, 3, 0, ""}};
    for (int round = 0; round < 2; ++round) {
        for (const auto& e : expected) {
            int32_t id = -1, index = -1, type = -1, length = -1;
            const uint8_t* data = stream.ReadRecord(&id, &index, &type, &length);
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(id, e.id);
            EXPECT_EQ(index, e.index);
            EXPECT_EQ(type, e.type);
            ASSERT_EQ(length, e.length);
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), static_cast<size_t>(length)), e.data);
        }
        EXPECT_EQ(stream.ReadRecord(nullptr, nullptr, nullptr, nullptr), nullptr);
        EXPECT_FALSE(stream.IsBad());
        stream.ResetRead();
    }
}

TEST(RecordStream, EmptyAndRewrittenStreams) {
    CRecordStream stream;
    int32_t id;
    EXPECT_EQ(stream.ReadRecord(&id, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(stream.WriteRecord(1, 0, 1, -1, "x"), 0);
    ASSERT_EQ(stream.WriteRecord(1, 0, 1, 1, "x"), 1);
    stream.ResetWrite();
    ASSERT_EQ(stream.WriteRecord(2, 0, 1, 1, "y"), 1);
    ASSERT_NE(stream.ReadRecord(&id, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(id, 2);
    EXPECT_EQ(stream.ReadRecord(&id, nullptr, nullptr, nullptr), nullptr);
}

TEST(RecordStream, ALastRecordClaimingTooMuchEndsReadingUntilRewound) {
    CRecordStream stream;
    ASSERT_EQ(stream.WriteRecord(1, 0, 1, 2, "ok"), 1);
    ASSERT_EQ(stream.WriteRecord(2, 0, 1, 8, "12345678"), 1);
    // The second record now claims more than the stream holds.
    const int32_t claimed = 200;
    std::memcpy(stream.Bytes() + 19 + 12, &claimed, 4);
    for (int round = 0; round < 2; ++round) {
        int32_t id = 0;
        ASSERT_NE(stream.ReadRecord(&id, nullptr, nullptr, nullptr), nullptr);
        EXPECT_EQ(id, 1);
        EXPECT_EQ(stream.ReadRecord(&id, nullptr, nullptr, nullptr), nullptr);
        EXPECT_TRUE(stream.IsBad());
        EXPECT_EQ(stream.ReadRecord(&id, nullptr, nullptr, nullptr), nullptr);
        stream.ResetRead();
        EXPECT_FALSE(stream.IsBad());
    }
    // A negative length is as bad.
    const int32_t negative = -5;
    std::memcpy(stream.Bytes() + 12, &negative, 4);
    EXPECT_EQ(stream.ReadRecord(nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_TRUE(stream.IsBad());
}

// A last record may use its padding and no byte more: a length that runs a
// byte or a few past what was written makes the stream bad.
TEST(RecordStream, ALastRecordsLengthIsCheckedToTheByte) {
    struct Case {
        int32_t claimed;
        bool readable;
    } cases[] = {{8, true}, {11, true}, {12, false}, {13, false}, {15, false}, {19, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.claimed);
        CRecordStream stream;
        ASSERT_EQ(stream.WriteRecord(1, 0, 1, 2, "ok"), 1);
        // 8 bytes of data and 3 of padding: 11 bytes after its header.
        ASSERT_EQ(stream.WriteRecord(2, 0, 1, 8, "12345678"), 1);
        std::memcpy(stream.Bytes() + 19 + 12, &c.claimed, 4);
        ASSERT_NE(stream.ReadRecord(nullptr, nullptr, nullptr, nullptr), nullptr);
        int32_t length = -1;
        const uint8_t* data = stream.ReadRecord(nullptr, nullptr, nullptr, &length);
        EXPECT_EQ(data != nullptr, c.readable);
        EXPECT_EQ(stream.IsBad(), !c.readable);
        if (c.readable) EXPECT_EQ(length, c.claimed);
    }
}

TEST(RecordStream, GrowsForLargeRecords) {
    CRecordStream stream;
    const std::string big(100000, 'z');
    for (int i = 0; i < 30; ++i) ASSERT_EQ(stream.WriteRecord(i, 0, 3, static_cast<int32_t>(big.size()), big.data()), 1);
    for (int i = 0; i < 30; ++i) {
        int32_t id = -1, length = 0;
        const uint8_t* data = stream.ReadRecord(&id, nullptr, nullptr, &length);
        ASSERT_NE(data, nullptr);
        EXPECT_EQ(id, i);
        ASSERT_EQ(length, 100000);
        EXPECT_EQ(std::memcmp(data, big.data(), big.size()), 0);
    }
}

}  // namespace
