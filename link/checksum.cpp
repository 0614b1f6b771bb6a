#include "link/checksum.h"

#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/digests.h"

const uint32_t TrailMasks[4] = {0, 0x000000FFu, 0x0000FFFFu, 0x00FFFFFFu};

namespace {

inline uint16_t ByteSum(const uint8_t* p, uint32_t len) {
    uint32_t s = 0;
    for (uint32_t i = 0; i < len; ++i) s += p[i];
    return static_cast<uint16_t>(s);
}

// Word sum over [p, p+len) continuing a 32-bit sum. Groups are read most
// significant byte first; a short final group is padded with zero bytes.
inline uint32_t WordSumAdd(uint32_t sum, const uint8_t* p, uint32_t len) {
    uint32_t i = 0;
    for (; i + 4 <= len; i += 4)
        sum += (uint32_t(p[i]) << 24) | (uint32_t(p[i + 1]) << 16) | (uint32_t(p[i + 2]) << 8) | p[i + 3];
    if (i < len) {
        uint32_t g = 0;
        for (uint32_t k = 0; k < 4; ++k) g = (g << 8) | (i + k < len ? p[i + k] : 0u);
        sum += g;
    }
    return sum;
}

inline uint16_t Fold(uint32_t s) { return static_cast<uint16_t>((s >> 16) + (s & 0xFFFF)); }

// The CRC eight bytes at a time: Slice[k][x] is the CRC of byte x followed by
// k zero bytes, so that a block's CRC is the XOR of its bytes' shares, with the
// running CRC folded into the block's first two bytes (the CRC is linear and
// has no final XOR). It gives the same value as one table step per byte, with
// eight independent look-ups instead of a chain of eight.
struct CrcSlices {
    uint16_t t[8][256];
    CrcSlices() {
        for (int x = 0; x < 256; ++x) {
            t[0][x] = CRCTable[x];
            for (int k = 1; k < 8; ++k) {
                const uint16_t v = t[k - 1][x];
                t[k][x] = static_cast<uint16_t>(CRCTable[v >> 8] ^ (v << 8));
            }
        }
    }
};
const CrcSlices gSlices;

inline uint16_t CrcStep(uint16_t crc, uint8_t b) {
    return static_cast<uint16_t>(CRCTable[((crc >> 8) ^ b) & 0xFF] ^ (crc << 8));
}

inline uint16_t CrcBlock8(uint16_t crc, const uint8_t* p) {
    const auto& t = gSlices.t;
    return static_cast<uint16_t>(t[7][p[0] ^ (crc >> 8)] ^ t[6][p[1] ^ (crc & 0xFF)] ^ t[5][p[2]] ^ t[4][p[3]] ^
                                 t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]]);
}

inline uint16_t CrcAdd(uint16_t crc, const uint8_t* p, uint32_t len) {
    for (; len >= 8; len -= 8, p += 8) crc = CrcBlock8(crc, p);
    for (uint32_t i = 0; i < len; ++i) crc = CrcStep(crc, p[i]);
    return crc;
}

}  // namespace

void ZOVScrambleGroup(uint8_t* group, uint32_t n, uint32_t* state) {
    uint32_t s = *state;
    for (uint32_t k = 0; k < n && k < 4; ++k) group[k] ^= static_cast<uint8_t>(s >> (24 - 8 * k));
    *state = s * kZOVScrambleMul + kZOVScrambleInc;
}

uint16_t CalcChkSum(const uint8_t* pkt, uint32_t len) { return ByteSum(pkt, len); }
uint16_t CalcCS(const uint8_t* pkt, uint32_t len) { return ByteSum(pkt, len); }
uint16_t CalcCSe(uint8_t* pkt, uint32_t len, uint32_t*) { return ByteSum(pkt, len); }
uint16_t CalcCS4(const uint8_t* pkt, uint32_t len) { return Fold(WordSumAdd(0, pkt, len)); }
uint16_t CalcCS4d(uint8_t* pkt, uint32_t len, uint32_t*) { return CalcCS4(pkt, len); }
uint16_t CalcCRC4(const uint8_t* pkt, uint32_t len) { return CrcAdd(0, pkt, len); }
uint16_t CalcCRC4d(uint8_t* pkt, uint32_t len, uint32_t*) { return CalcCRC4(pkt, len); }

// The scrambling checksums and the descrambler run the keystream in one loop
// over the payload: the state stays in a register, each complete group is
// XORed with the state's four bytes (most significant onto the first byte) and
// summed in the same pass, and only a short final group takes the byte path.
// Bytes after the packet's end are never written.

uint16_t CalcCS4e(uint8_t* pkt, uint32_t len, uint32_t* state) {
    uint32_t head = len < 8 ? len : 8;
    uint32_t sum = WordSumAdd(0, pkt, head);
    uint32_t s = *state;
    uint8_t* p = pkt + head;
    uint32_t left = len - head;
    for (; left >= 4; left -= 4, p += 4) {
        uint32_t w = GetBE32(p) ^ s;
        PutBE32(p, w);
        sum += w;
        s = s * kZOVScrambleMul + kZOVScrambleInc;
    }
    if (left) {
        uint32_t g = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            uint8_t b = 0;
            if (k < left) {
                p[k] ^= static_cast<uint8_t>(s >> (24 - 8 * k));
                b = p[k];  // a short group counts only its own bytes
            }
            g = (g << 8) | b;
        }
        sum += g;
        s = s * kZOVScrambleMul + kZOVScrambleInc;
    }
    *state = s;
    return Fold(sum);
}

uint16_t CalcCRC4e(uint8_t* pkt, uint32_t len, uint32_t* state) {
    uint32_t head = len < 8 ? len : 8;
    uint16_t crc = CrcAdd(0, pkt, head);
    uint32_t s = *state;
    uint8_t* p = pkt + head;
    uint32_t left = len - head;
    // Two groups at a time: both are scrambled, then their eight bytes go
    // through the CRC as one block.
    for (; left >= 8; left -= 8, p += 8) {
        PutBE32(p, GetBE32(p) ^ s);
        s = s * kZOVScrambleMul + kZOVScrambleInc;
        PutBE32(p + 4, GetBE32(p + 4) ^ s);
        s = s * kZOVScrambleMul + kZOVScrambleInc;
        crc = CrcBlock8(crc, p);
    }
    if (left >= 4) {
        PutBE32(p, GetBE32(p) ^ s);
        s = s * kZOVScrambleMul + kZOVScrambleInc;
        for (uint32_t k = 0; k < 4; ++k) crc = CrcStep(crc, p[k]);
        left -= 4;
        p += 4;
    }
    if (left) {
        for (uint32_t k = 0; k < left; ++k) {
            p[k] = static_cast<uint8_t>(p[k] ^ (s >> (24 - 8 * k)));
            crc = CrcStep(crc, p[k]);
        }
        s = s * kZOVScrambleMul + kZOVScrambleInc;
    }
    *state = s;
    return crc;
}

void CopyPkt(uint8_t* payload, uint8_t* dest, uint32_t len, uint32_t*) {
    if (len) std::memmove(dest, payload, len);
}

void CopyPktCRC(uint8_t* payload, uint8_t* dest, uint32_t len, uint32_t* state) {
    // The keystream advances once per group of the length rounded up to 4; only
    // the bytes of the payload itself are rewritten.
    uint32_t s = *state;
    uint8_t* p = payload;
    uint32_t left = len;
    for (; left >= 4; left -= 4, p += 4) {
        p[0] ^= static_cast<uint8_t>(s >> 24);
        p[1] ^= static_cast<uint8_t>(s >> 16);
        p[2] ^= static_cast<uint8_t>(s >> 8);
        p[3] ^= static_cast<uint8_t>(s);
        s = s * kZOVScrambleMul + kZOVScrambleInc;
    }
    if (left) {
        for (uint32_t k = 0; k < left; ++k) p[k] ^= static_cast<uint8_t>(s >> (24 - 8 * k));
        s = s * kZOVScrambleMul + kZOVScrambleInc;
    }
    *state = s;
    if (len) std::memmove(dest, payload, len);
}
