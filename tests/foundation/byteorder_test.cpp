// Big-endian numbers in byte buffers: the order of the bytes, values with the
// high bit set (no sign spreads into the result) and round trips at odd offsets.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

#include "foundation/byteorder.h"

TEST(BigEndian, BytesGoMostSignificantFirst) {
    struct Case {
        uint32_t value;
        uint8_t bytes[4];
    };
    const Case cases[] = {
        {0x00000000u, {0x00, 0x00, 0x00, 0x00}},
        {0x12345678u, {0x12, 0x34, 0x56, 0x78}},
        {0x80000001u, {0x80, 0x00, 0x00, 0x01}},
        {0xFEDCBA98u, {0xFE, 0xDC, 0xBA, 0x98}},
        {0xFFFFFFFFu, {0xFF, 0xFF, 0xFF, 0xFF}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        uint8_t out[4] = {};
        PutBE32(out, c.value);
        EXPECT_EQ(std::memcmp(out, c.bytes, 4), 0);
        EXPECT_EQ(GetBE32(c.bytes), c.value);

        const uint16_t high = static_cast<uint16_t>(c.value >> 16);
        uint8_t out16[2] = {};
        PutBE16(out16, high);
        EXPECT_EQ(std::memcmp(out16, c.bytes, 2), 0);
        EXPECT_EQ(GetBE16(c.bytes), high);
    }
}

TEST(BigEndian, WritesTouchOnlyTheirBytesAtAnyOffset) {
    uint8_t buffer[9];
    std::memset(buffer, 0xAA, sizeof buffer);
    PutBE32(buffer + 1, 0x01020304u);
    PutBE16(buffer + 6, 0xF00Du);
    const uint8_t expected[9] = {0xAA, 0x01, 0x02, 0x03, 0x04, 0xAA, 0xF0, 0x0D, 0xAA};
    EXPECT_EQ(std::memcmp(buffer, expected, sizeof buffer), 0);
    EXPECT_EQ(GetBE32(buffer + 1), 0x01020304u);
    EXPECT_EQ(GetBE16(buffer + 6), 0xF00Du);
    // A 16-bit value with the high bit set reads as an unsigned 16-bit number.
    EXPECT_EQ(static_cast<uint32_t>(GetBE16(buffer + 6)) << 16, 0xF00D0000u);
}
