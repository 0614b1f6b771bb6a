// CRC-16/XMODEM, CRC-32 and MD5.
#include "foundation/digests.h"

#include <array>
#include <cstring>

#include <zlib.h>

namespace {

constexpr std::array<uint16_t, 256> MakeCrc16Table() {
    std::array<uint16_t, 256> table{};
    for (int i = 0; i < 256; ++i) {
        uint16_t crc = static_cast<uint16_t>(i << 8);
        for (int bit = 0; bit < 8; ++bit)
            crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1);
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint32_t, 256> MakeCrc32Table() {
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t crc = i;
        for (int bit = 0; bit < 8; ++bit) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
        table[i] = crc;
    }
    return table;
}

constexpr std::array<uint16_t, 256> kCrc16 = MakeCrc16Table();
constexpr std::array<uint32_t, 256> kCrc32 = MakeCrc32Table();
static_assert(kCrc16[1] == 0x1021 && kCrc16[255] == 0x1EF0, "CRC-16/XMODEM table");
static_assert(kCrc32[1] == 0x77073096u && kCrc32[255] == 0x2D02EF8Du, "CRC-32 table");

}  // namespace

// The exported tables are plain arrays (the link layer indexes them directly).
const uint16_t CRCTable[256] = {
#define ROW(i) kCrc16[i], kCrc16[i + 1], kCrc16[i + 2], kCrc16[i + 3], kCrc16[i + 4], kCrc16[i + 5], kCrc16[i + 6], kCrc16[i + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),  ROW(64),  ROW(72),  ROW(80),
    ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120), ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168),
    ROW(176), ROW(184), ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

const uint32_t crc_32_tab[256] = {
#define ROW(i) kCrc32[i], kCrc32[i + 1], kCrc32[i + 2], kCrc32[i + 3], kCrc32[i + 4], kCrc32[i + 5], kCrc32[i + 6], kCrc32[i + 7]
    ROW(0),   ROW(8),   ROW(16),  ROW(24),  ROW(32),  ROW(40),  ROW(48),  ROW(56),  ROW(64),  ROW(72),  ROW(80),
    ROW(88),  ROW(96),  ROW(104), ROW(112), ROW(120), ROW(128), ROW(136), ROW(144), ROW(152), ROW(160), ROW(168),
    ROW(176), ROW(184), ROW(192), ROW(200), ROW(208), ROW(216), ROW(224), ROW(232), ROW(240), ROW(248),
#undef ROW
};

uint16_t CalcCRC(const void* data, uint32_t length, uint16_t start) {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    uint16_t crc = start;
    for (uint32_t i = 0; i < length; ++i)
        crc = static_cast<uint16_t>((crc << 8) ^ CRCTable[((crc >> 8) ^ p[i]) & 0xFF]);
    return static_cast<uint16_t>((crc << 8) | (crc >> 8));
}

uint32_t CalcCRC32(const void* data, SHORT length) {
    if (length <= 0) return 0;
    // zlib's crc32 is the same reflected CRC-32 (all-ones start, final complement)
    // computed several bytes at a time; the count has already been limited above.
    return static_cast<uint32_t>(crc32(0L, static_cast<const Bytef*>(data), static_cast<uInt>(length)));
}

// ---------------------------------------------------------------------------
// MD5

namespace {

constexpr uint32_t kMd5Sines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadLE32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

inline void StoreLE32(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

}  // namespace

MD5::MD5() {
    state[0] = 0x67452301u;
    state[1] = 0xefcdab89u;
    state[2] = 0x98badcfeu;
    state[3] = 0x10325476u;
    count[0] = count[1] = 0;
    std::memset(buffer, 0, sizeof buffer);
    std::memset(digest, 0, sizeof digest);
    std::memset(hexdigest, 0, sizeof hexdigest);
}

// One step of a round: a = b + ((a + F(b, c, d) + x[k] + sine) <<< shift).
#define MD5_STEP(F, a, b, c, d, k, s, i) \
    a += F(b, c, d) + x[k] + kMd5Sines[i]; \
    a = b + Rotl(a, s)

#define MD5_F(b, c, d) ((((c) ^ (d)) & (b)) ^ (d))
#define MD5_G(b, c, d) ((((b) ^ (c)) & (d)) ^ (c))
#define MD5_H(b, c, d) ((b) ^ (c) ^ (d))
#define MD5_I(b, c, d) ((c) ^ ((b) | ~(d)))

void MD5::Transform(const uint8_t block[64]) {
    uint32_t x[16];
    for (int i = 0; i < 16; ++i) x[i] = LoadLE32(block + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];

    for (int i = 0; i < 16; i += 4) {
        MD5_STEP(MD5_F, a, b, c, d, i, 7, i);
        MD5_STEP(MD5_F, d, a, b, c, i + 1, 12, i + 1);
        MD5_STEP(MD5_F, c, d, a, b, i + 2, 17, i + 2);
        MD5_STEP(MD5_F, b, c, d, a, i + 3, 22, i + 3);
    }
    for (int i = 16; i < 32; i += 4) {
        MD5_STEP(MD5_G, a, b, c, d, (5 * i + 1) % 16, 5, i);
        MD5_STEP(MD5_G, d, a, b, c, (5 * i + 6) % 16, 9, i + 1);
        MD5_STEP(MD5_G, c, d, a, b, (5 * i + 11) % 16, 14, i + 2);
        MD5_STEP(MD5_G, b, c, d, a, (5 * i + 16) % 16, 20, i + 3);
    }
    for (int i = 32; i < 48; i += 4) {
        MD5_STEP(MD5_H, a, b, c, d, (3 * i + 5) % 16, 4, i);
        MD5_STEP(MD5_H, d, a, b, c, (3 * i + 8) % 16, 11, i + 1);
        MD5_STEP(MD5_H, c, d, a, b, (3 * i + 11) % 16, 16, i + 2);
        MD5_STEP(MD5_H, b, c, d, a, (3 * i + 14) % 16, 23, i + 3);
    }
    for (int i = 48; i < 64; i += 4) {
        MD5_STEP(MD5_I, a, b, c, d, (7 * i) % 16, 6, i);
        MD5_STEP(MD5_I, d, a, b, c, (7 * i + 7) % 16, 10, i + 1);
        MD5_STEP(MD5_I, c, d, a, b, (7 * i + 14) % 16, 15, i + 2);
        MD5_STEP(MD5_I, b, c, d, a, (7 * i + 21) % 16, 21, i + 3);
    }

    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}

#undef MD5_STEP
#undef MD5_F
#undef MD5_G
#undef MD5_H
#undef MD5_I

void MD5::Update(const void* data, uint32_t length) {
    if (hexdigest[0]) return;  // finished: the object holds one digest
    const uint8_t* input = static_cast<const uint8_t*>(data);
    uint32_t used = (count[0] >> 3) & 0x3F;
    uint32_t bitsLow = length << 3;
    count[0] += bitsLow;
    if (count[0] < bitsLow) ++count[1];
    count[1] += length >> 29;

    uint32_t room = 64 - used;
    uint32_t i = 0;
    if (length >= room) {
        std::memcpy(buffer + used, input, room);
        Transform(buffer);
        for (i = room; i + 63 < length; i += 64) Transform(input + i);
        used = 0;
    }
    std::memcpy(buffer + used, input + i, length - i);
}

const char* MD5::Final() {
    if (hexdigest[0]) return hexdigest;
    uint8_t bits[8];
    StoreLE32(bits, count[0]);
    StoreLE32(bits + 4, count[1]);
    uint32_t used = (count[0] >> 3) & 0x3F;
    uint32_t padLength = (used < 56) ? (56 - used) : (120 - used);
    static const uint8_t kPadding[64] = {0x80};
    Update(kPadding, padLength);
    Update(bits, 8);
    for (int i = 0; i < 4; ++i) StoreLE32(digest + 4 * i, state[i]);
    for (int i = 0; i < 16; ++i) {
        hexdigest[2 * i] = HEX1(digest[i]);
        hexdigest[2 * i + 1] = HEX2(digest[i]);
    }
    hexdigest[32] = 0;
    return hexdigest;
}

char HEX(int value) {
    value &= 0x0F;
    return static_cast<char>(value < 10 ? '0' + value : 'a' + value - 10);
}

char HEX1(uint8_t byte) { return HEX(byte >> 4); }

char HEX2(uint8_t byte) { return HEX(byte & 0x0F); }
