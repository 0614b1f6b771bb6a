// CRC-16/XMODEM, CRC-32 and MD5, checked against Python's binascii, zlib and hashlib.
#include "foundation/digests.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/foundation/dates_oracle.h"

namespace {

// The standard fixes the output of mt19937, so the same size and seed give the same bytes on every
// run and a failing size can be repeated.
std::string RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 gen(seed);
    std::string data(size, '\0');
    for (auto& c : data) c = static_cast<char>(gen() & 0xFF);
    return data;
}

// Bytewise CRC-32 through the exported table, to check both the table and the
// faster path CalcCRC32 takes.
uint32_t TableCrc32(const std::string& data) {
    // The table works from the low bit up, so the register shifts right and its low byte picks the
    // entry. Starting from all ones and inverting at the end makes empty data give ~0xFFFFFFFF,
    // which is 0.
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : data) crc = (crc >> 8) ^ crc_32_tab[(crc ^ b) & 0xFF];
    return ~crc;
}

std::string Md5Hex(const std::string& data) {
    MD5 md5;
    md5.Update(data.data(), static_cast<uint32_t>(data.size()));
    return md5.Final();
}

// Prints one line per file with five fields: length, CRC-16 from 0, CRC-16 from 0x1D0F, CRC-32 and
// MD5. AgreeWithPythonOnGeneratedData reads them in this order, so both must change together.
const char* kOracleScript = R"PY(
import sys, binascii, zlib, hashlib
for path in sys.argv[1:]:
    data = open(path, 'rb').read()
    print(len(data), binascii.crc_hqx(data, 0), binascii.crc_hqx(data, 0x1D0F),
          zlib.crc32(data), hashlib.md5(data).hexdigest())
)PY";

TEST(Digests, KnownCheckValues) {
    const char* digits = "123456789";
    EXPECT_EQ(CalcCRC(digits, 9, 0), 0xC331);  // 0x31C3 with its bytes exchanged
    EXPECT_EQ(CalcCRC32(digits, 9), 0xCBF43926u);
    EXPECT_EQ(Md5Hex(""), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(Md5Hex("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(Md5Hex("The quick brown fox jumps over the lazy dog"), "9e107d9d372bb6826bd81d3542a419d6");
}

TEST(Digests, CrcOfNothingIsTheSwappedStartValue) {
    EXPECT_EQ(CalcCRC(nullptr, 0, 0), 0);
    EXPECT_EQ(CalcCRC(nullptr, 0, 0x1234), 0x3412);
    EXPECT_EQ(CalcCRC(nullptr, 0, 0xFF00), 0x00FF);
}

// A CRC-32 count is a signed 16-bit value: 0 or negative reads nothing and gives 0.
TEST(Digests, Crc32CountIsSigned16Bit) {
    // As signed 16-bit values 40000 becomes -25536 and 65535 becomes -1. The null pointer passed
    // below would fault if a byte were read.
    int counts[] = {0, -1, -32768, 40000, 65535};
    for (int count : counts) {
        EXPECT_EQ(CalcCRC32(nullptr, static_cast<SHORT>(count)), 0u) << count;
    }
    // 65537 wraps to a count of 1: only the first byte is used.
    std::string data = RandomBytes(70000, 7);
    // The data is longer than 65537 bytes, so a count that failed to wrap would still read inside
    // the string and show up as a wrong CRC, not as an overrun.
    int wrapsToOne = 65537;
    EXPECT_EQ(CalcCRC32(data.data(), static_cast<SHORT>(wrapsToOne)), TableCrc32(data.substr(0, 1)));
}

TEST(Digests, ExportedTablesAreTheStandardOnes) {
    // Each CRC-16 entry is the CRC of its index byte taken as the high byte.
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        // The cast drops the bit shifted out at the top. For i = 1, 0x0100 reaches 0x8000 after
        // seven shifts; the eighth pushes that bit out and leaves the polynomial, so entry 1 is
        // 0x1021.
        for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>(crc & 0x8000 ? (crc << 1) ^ 0x1021 : crc << 1);
        ASSERT_EQ(CRCTable[i], crc) << i;
    }
    EXPECT_EQ(crc_32_tab[0], 0u);
    EXPECT_EQ(crc_32_tab[1], 0x77073096u);
    EXPECT_EQ(crc_32_tab[128], 0xEDB88320u);
    EXPECT_EQ(crc_32_tab[255], 0x2D02EF8Du);
}

TEST(Digests, AgreeWithPythonOnGeneratedData) {
    // MD5 pads with at least 9 bytes up to a multiple of 64, so 55 bytes still fit one block and
    // 56 need a second; 119 and 120 repeat that edge one block later. 32767 is the largest count
    // CalcCRC32 can take, and 32768 the first it cannot.
    const size_t sizes[] = {0, 1, 2, 3, 7, 55, 56, 57, 63, 64, 65, 119, 120, 127, 128, 1000, 4097, 32767, 32768,
                            (1u << 20) + 13};
    std::vector<std::string> blobs;
    std::vector<std::string> paths;
    for (size_t i = 0; i < std::size(sizes); ++i) {
        blobs.push_back(RandomBytes(sizes[i], static_cast<uint32_t>(1000 + i)));
        paths.push_back(oracle::WriteFile("digest-" + std::to_string(i) + ".bin", blobs.back()));
    }
    auto lines = oracle::RunPython("digests.py", kOracleScript, paths);
    ASSERT_EQ(lines.size(), blobs.size());
    for (size_t i = 0; i < blobs.size(); ++i) {
        const std::string& data = blobs[i];
        std::istringstream row(lines[i]);
        size_t length;
        unsigned crc16, crc16Seeded;
        unsigned long crc32;
        std::string md5;
        row >> length >> crc16 >> crc16Seeded >> crc32 >> md5;
        ASSERT_EQ(length, data.size());
        SCOPED_TRACE("size " + std::to_string(length));

        auto swapped = [](unsigned v) { return static_cast<uint16_t>(((v & 0xFF) << 8) | (v >> 8)); };
        EXPECT_EQ(CalcCRC(data.data(), static_cast<uint32_t>(data.size()), 0), swapped(crc16));
        EXPECT_EQ(CalcCRC(data.data(), static_cast<uint32_t>(data.size()), 0x1D0F), swapped(crc16Seeded));

        EXPECT_EQ(TableCrc32(data), crc32);
        // A larger size would turn negative or wrap in the cast, so longer data is checked through
        // the table alone.
        if (data.size() <= 32767) {
            EXPECT_EQ(CalcCRC32(data.data(), static_cast<SHORT>(data.size())), crc32);
        }

        EXPECT_EQ(Md5Hex(data), md5);
        // The same digest fed in uneven pieces, crossing block edges.
        MD5 pieces;
        std::mt19937 gen(static_cast<uint32_t>(i));
        size_t pos = 0;
        while (pos < data.size()) {
            // Pieces are 0 to 149 bytes long, so empty updates can occur too, and the cap makes
            // the last piece end exactly at the data's end. Empty data skips the loop and reaches
            // Final with no Update before it.
            size_t take = std::min<size_t>(data.size() - pos, gen() % 150);
            pieces.Update(data.data() + pos, static_cast<uint32_t>(take));
            pos += take;
        }
        EXPECT_EQ(std::string(pieces.Final()), md5);
    }
}

TEST(Digests, Md5DigestBytesMatchTheText) {
    MD5 md5;
    md5.Update("message digest", 14);
    std::string text = md5.Final();
    ASSERT_EQ(text, "f96b697d7cb7938d525a2f31aaf161d0");
    const uint8_t* bytes = md5.Digest();
    for (int i = 0; i < 16; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", bytes[i]);
        EXPECT_EQ(text.substr(2 * i, 2), pair) << i;
    }
    for (char c : text) EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(c)) || (c >= 'a' && c <= 'f')) << c;
}

// One object holds one digest: asking again gives the same text, and data offered
// after the end does not change it.
TEST(Digests, Md5FinalIsStable) {
    MD5 md5;
    md5.Update("abc", 3);
    std::string first = md5.Final();
    md5.Update("more", 4);
    EXPECT_EQ(std::string(md5.Final()), first);
    EXPECT_EQ(first, "900150983cd24fb0d6963f7d28e17f72");
}

TEST(Digests, HexDigits) {
    const char* expected = "0123456789abcdef";
    for (int v = 0; v < 16; ++v) EXPECT_EQ(HEX(v), expected[v]) << v;
    // 0xB5 and 0x5B mirror each other, so exchanging the two halves would fail.
    struct Case {
        uint8_t byte;
        char high, low;
    } cases[] = {{0x00, '0', '0'}, {0xB5, 'b', '5'}, {0x5B, '5', 'b'}, {0xFF, 'f', 'f'}, {0x9A, '9', 'a'}};
    for (const auto& c : cases) {
        EXPECT_EQ(HEX1(c.byte), c.high) << int(c.byte);
        EXPECT_EQ(HEX2(c.byte), c.low) << int(c.byte);
    }
}

}  // namespace
