// Handle streams and the old record-file reader.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/handles.h"
#include "foundation/streams.h"

namespace {
// The caller owns the handle and disposes of it. The handle needs its own copy of the bytes, since
// the vector may be a temporary.
TQHandle MakeHandle(const std::vector<uint8_t>& bytes) {
    TQHandle h = 0;
    TQPtrToHandle(bytes.data(), &h, static_cast<uint32_t>(bytes.size()));
    return h;
}
}  // namespace

TEST(HandleStream, ReadsSeeksAndRefusesWrites) {
    TQHandle h = MakeHandle({1, 2, 3, 4, 5});
    CHandleStream s;
    ASSERT_EQ(s.IByHandle(h), 0);
    TQDispose(&h);  // the stream keeps its own copy
    EXPECT_EQ(s.StreamSize(), 5);
    uint8_t buf[8] = {};
    int32_t count = 3;
    EXPECT_EQ(s.Read(buf, &count), 0);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(s.Sense(), 3);
    // Eight bytes are asked for with two left after position 3, so count comes back as 2 and the
    // buffer starts with 4, 5.
    count = 8;
    s.Read(buf, &count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(buf[1], 5);
    // The end itself is a valid position; reading there gives zero bytes.
    EXPECT_EQ(s.Seek(5, kSeekFromStart), 5);
    count = 4;
    s.Read(buf, &count);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(s.Seek(-1, kSeekFromStart), -1);
    EXPECT_EQ(s.LastError(), kStreamErrSeek);
    // A refused seek leaves the position where it was, and the next good seek clears the error.
    EXPECT_EQ(s.Sense(), 5);
    EXPECT_EQ(s.Seek(-2, kSeekFromEnd), 3);
    EXPECT_EQ(s.LastError(), 0);
    EXPECT_EQ(s.Seek(1, kSeekFromEnd), -1);
    EXPECT_EQ(s.Write(buf, 1), kStreamErrReadOnly);
    CHandleStream empty;
    count = 4;
    EXPECT_EQ(empty.Read(buf, &count), 0);
    EXPECT_EQ(count, 0);
}

TEST(RecordFile, HeaderPaddingAndBufferGrowth) {
    // Header of length 3 (no pad), a record of length 5 (one pad byte), a record of
    // 1200 bytes (grows the buffer), then a short one that reuses it.
    std::vector<uint8_t> file = {0, 0, 0, 3, 'a', 'b', 'c', 0, 7, 0, 5, 1, 2, 3, 4, 5, 0xEE};
    // The length is big-endian: 0x04B0 is 1200. It is even, so no pad byte follows the data.
    file.insert(file.end(), {0, 8, 0x04, 0xB0});
    file.insert(file.end(), 1200, 0x42);
    file.insert(file.end(), {0xFF, 0xFE, 0, 2, 9, 9});
    TQHandle h = MakeHandle(file);
    CHandleStream s;
    s.IByHandle(h);
    TQDispose(&h);
    CRecordFile rf;
    EXPECT_EQ(rf.Version(), 0);
    ASSERT_EQ(rf.IRecordFile(&s), 0);
    EXPECT_EQ(rf.Version(), 3);
    EXPECT_EQ(s.Sense(), 7);
    int16_t type;
    uint16_t length;
    const uint8_t* p = static_cast<const uint8_t*>(rf.NextRecord(&type, &length));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(type, 7);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(p[4], 5);
    // 7 bytes of file header, 4 of type and length, 5 of data and 1 pad make 17.
    EXPECT_EQ(s.Sense(), 7 + 4 + 5 + 1);
    p = static_cast<const uint8_t*>(rf.NextRecord(&type, &length));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(length, 1200);
    EXPECT_EQ(rf.BufferCapacity(), 1200);
    p = static_cast<const uint8_t*>(rf.NextRecord(&type, &length));
    ASSERT_NE(p, nullptr);
    // The type is signed, so 0xFFFE reads as -2.
    EXPECT_EQ(type, -2);
    // The buffer does not shrink for a two-byte record.
    EXPECT_EQ(rf.BufferCapacity(), 1200);
    EXPECT_EQ(rf.NextRecord(&type, &length), nullptr);  // end
}

TEST(RecordFile, RefusesWrongHeaderAndTruncatedRecords) {
    const std::vector<std::vector<uint8_t>> refused = {{0, 1, 0, 0}, {0, 0}, {}};
    for (const auto& bytes : refused) {
        // An empty vector may have a null data pointer, so the empty handle is made directly.
        TQHandle h = bytes.empty() ? TQNewHandle(0) : MakeHandle(bytes);
        CHandleStream s;
        s.IByHandle(h);
        TQDispose(&h);
        CRecordFile rf;
        EXPECT_EQ(rf.IRecordFile(&s), -1);
    }
    TQHandle h = MakeHandle({0, 0, 0, 0, 0, 1, 0, 9, 1, 2});  // record claims 9 (+1) bytes, has 2
    CHandleStream s;
    s.IByHandle(h);
    TQDispose(&h);
    CRecordFile rf;
    // The file header is good, so opening succeeds and the short data shows only when the record
    // is read.
    ASSERT_EQ(rf.IRecordFile(&s), 0);
    int16_t type;
    uint16_t length;
    EXPECT_EQ(rf.NextRecord(&type, &length), nullptr);
}
