#include "link/checksum.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

// ---------------------------------------------------------------------------
// The plain loops, for processors without the vector instructions used below,
// and for the short tails the vector loops leave.

namespace {

inline uint32_t NextState(uint32_t s) { return s * kZOVScrambleMul + kZOVScrambleInc; }

// XORs the keystream onto [p, p+len) from state s, group by group (most
// significant byte of the state onto the group's first byte), adding each
// scrambled group to *sum if asked (a short group counts only its own bytes);
// answers the state after the last group. Scrambling and descrambling are the
// same operation.
uint32_t ScrambleLoop(uint8_t* p, uint32_t len, uint32_t s, uint32_t* sum) {
    for (; len >= 4; len -= 4, p += 4) {
        uint32_t w = GetBE32(p) ^ s;
        PutBE32(p, w);
        if (sum) *sum += w;
        s = NextState(s);
    }
    if (len) {
        uint32_t g = 0;
        for (uint32_t k = 0; k < 4; ++k) {
            uint8_t b = 0;
            if (k < len) {
                p[k] ^= static_cast<uint8_t>(s >> (24 - 8 * k));
                b = p[k];
            }
            g = (g << 8) | b;
        }
        if (sum) *sum += g;
        s = NextState(s);
    }
    return s;
}

// The same for fewer than 32 bytes whose groups' states are known already:
// keys[g] is the state of group g, keys[8] the one after eight groups. No
// group waits for the multiplication of the one before.
uint32_t ScrambleTail(uint8_t* p, uint32_t len, const uint32_t* keys, uint32_t* sum) {
    uint32_t g = 0;
    for (; len >= 4; len -= 4, p += 4, ++g) {
        const uint32_t w = GetBE32(p) ^ keys[g];
        PutBE32(p, w);
        if (sum) *sum += w;
    }
    if (len) ScrambleLoop(p, len, keys[g++], sum);
    return keys[g];
}

// Scrambles and runs the CRC in one pass: two groups at a time are scrambled,
// then their eight bytes go through the CRC as one block.
uint32_t ScrambleCrcLoop(uint8_t* p, uint32_t len, uint32_t s, uint16_t* crc) {
    uint16_t c = *crc;
    for (; len >= 8; len -= 8, p += 8) {
        PutBE32(p, GetBE32(p) ^ s);
        s = NextState(s);
        PutBE32(p + 4, GetBE32(p + 4) ^ s);
        s = NextState(s);
        c = CrcBlock8(c, p);
    }
    uint8_t* rest = p;
    s = ScrambleLoop(p, len, s, nullptr);
    *crc = CrcAdd(c, rest, len);
    return s;
}

// The keystream n groups ahead: state(k + n) = mul * state(k) + inc (mod 2^32),
// so lanes n groups apart advance independently of each other.
struct Jump {
    uint32_t mul;
    uint32_t inc;
};
constexpr Jump JumpAhead(uint32_t n) {
    Jump j{1, 0};
    for (uint32_t i = 0; i < n; ++i) j = {j.mul * kZOVScrambleMul, j.inc * kZOVScrambleMul + kZOVScrambleInc};
    return j;
}

// x^n mod P for the CRC's polynomial P = x^16 + x^12 + x^5 + 1.
constexpr uint64_t XPowModCrc(uint32_t n) {
    uint32_t r = 1;
    for (uint32_t i = 0; i < n; ++i) {
        r <<= 1;
        if (r & 0x10000u) r ^= 0x11021u;
    }
    return r;
}

// Which loops run: the vector ones where the processor has their
// instructions, unless turned off.
struct VectorSupport {
    bool avx2 = false;    // scrambling and word sums, 32 bytes at a time
    bool clmul = false;   // the CRC by carry-less multiplication
    bool vclmul = false;  // the same on 256-bit vectors
    VectorSupport() {
#if defined(__x86_64__)
        __builtin_cpu_init();
        avx2 = __builtin_cpu_supports("avx2");
        clmul = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("ssse3");
        vclmul = clmul && avx2 && __builtin_cpu_supports("vpclmulqdq");
#endif
    }
};
const VectorSupport& Supported() {
    static const VectorSupport support;
    return support;
}
std::atomic<bool> gVectorOn{true};

bool UseAvx2() { return Supported().avx2 && gVectorOn.load(std::memory_order_relaxed); }
bool UseClmul() { return Supported().clmul && gVectorOn.load(std::memory_order_relaxed); }
bool UseVclmul() { return Supported().vclmul && gVectorOn.load(std::memory_order_relaxed); }

#if defined(__x86_64__)

// ---------------------------------------------------------------------------
// Scrambling eight groups (32 bytes) per vector. Lane k of a vector holds the
// state of group k; the vectors for the next groups come from the jump-ahead
// constants, so no lane waits for another. The keystream is XORed as whole
// words: the state with its bytes swapped puts its most significant byte onto
// the group's first byte.

#define QV_AVX2 __attribute__((target("avx2")))

QV_AVX2 inline __m256i SwapGroupBytes(__m256i v) {
    const __m256i order = _mm256_setr_epi8(3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12,  //
                                           3, 2, 1, 0, 7, 6, 5, 4, 11, 10, 9, 8, 15, 14, 13, 12);
    return _mm256_shuffle_epi8(v, order);
}

QV_AVX2 inline __m256i Advance(__m256i states, Jump j) {
    return _mm256_add_epi32(_mm256_mullo_epi32(states, _mm256_set1_epi32(static_cast<int>(j.mul))),
                            _mm256_set1_epi32(static_cast<int>(j.inc)));
}

// The states of groups first..first+7 from the start state in every lane, each
// lane from its own jump-ahead constants, so that none waits for another.
struct LaneJumps {
    alignas(32) uint32_t mul[32];
    alignas(32) uint32_t inc[32];
    constexpr LaneJumps() : mul(), inc() {
        for (uint32_t k = 0; k < 32; ++k) {
            mul[k] = JumpAhead(k).mul;
            inc[k] = JumpAhead(k).inc;
        }
    }
};
constexpr LaneJumps kLaneJumps;

QV_AVX2 inline __m256i FromStart(__m256i start, int first) {
    const __m256i mul = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneJumps.mul + first));
    const __m256i inc = _mm256_load_si256(reinterpret_cast<const __m256i*>(kLaneJumps.inc + first));
    return _mm256_add_epi32(_mm256_mullo_epi32(start, mul), inc);
}

// Scrambles the 32 bytes at offset off with the states in keys, writing them
// back (and to dest too with kCopy) and adding their groups to acc with kSum.
template <bool kCopy, bool kSum>
QV_AVX2 inline void ScrambleVector(uint8_t* p, uint8_t* dest, uint32_t off, __m256i keys, __m256i& acc) {
    auto* at = reinterpret_cast<__m256i_u*>(p + off);
    const __m256i x = _mm256_xor_si256(_mm256_loadu_si256(at), SwapGroupBytes(keys));
    _mm256_storeu_si256(at, x);
    if constexpr (kCopy) _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(dest + off), x);
    if constexpr (kSum) acc = _mm256_add_epi32(acc, SwapGroupBytes(x));
}

QV_AVX2 inline uint32_t LaneSum(__m256i v) {
    alignas(32) uint32_t lanes[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(lanes), v);
    uint32_t s = 0;
    for (uint32_t x : lanes) s += x;
    return s;
}

// The keystream 128 bytes at a time: four vectors of eight lanes, 32 groups
// apart, so that their multiplications overlap. With kCopy, the scrambled
// bytes are also written to a destination; with kSum, the scrambled groups
// are added up, a sum per vector.
template <bool kCopy, bool kSum>
struct ScrambleRun {
    __m256i k0, k1, k2, k3;
    __m256i a0, a1, a2, a3;

    QV_AVX2 explicit ScrambleRun(uint32_t s) {
        const __m256i start = _mm256_set1_epi32(static_cast<int>(s));
        k0 = FromStart(start, 0);
        k1 = FromStart(start, 8);
        k2 = FromStart(start, 16);
        k3 = FromStart(start, 24);
        a0 = a1 = a2 = a3 = _mm256_setzero_si256();
    }

    // Scrambles the 128 bytes at off and moves the keystream past them.
    QV_AVX2 void Chunk(uint8_t* p, uint8_t* dest, uint32_t off) {
        constexpr Jump kBy32 = JumpAhead(32);
        ScrambleVector<kCopy, kSum>(p, dest, off, k0, a0);
        ScrambleVector<kCopy, kSum>(p, dest, off + 32, k1, a1);
        ScrambleVector<kCopy, kSum>(p, dest, off + 64, k2, a2);
        ScrambleVector<kCopy, kSum>(p, dest, off + 96, k3, a3);
        k0 = Advance(k0, kBy32);
        k1 = Advance(k1, kBy32);
        k2 = Advance(k2, kBy32);
        k3 = Advance(k3, kBy32);
    }

    // Scrambles fewer than four whole vectors at off, whose states are already
    // in k0..k2, and leaves keys with the states of the nine groups after
    // them; answers how many bytes that was.
    QV_AVX2 uint32_t Rest(uint8_t* p, uint8_t* dest, uint32_t off, uint32_t vectors, uint32_t* keys) {
        __m256i next = k0;
        switch (vectors) {
            case 3:
                ScrambleVector<kCopy, kSum>(p, dest, off + 64, k2, a2);
                next = k3;
                [[fallthrough]];
            case 2:
                ScrambleVector<kCopy, kSum>(p, dest, off + 32, k1, a1);
                if (vectors == 2) next = k2;
                [[fallthrough]];
            case 1:
                ScrambleVector<kCopy, kSum>(p, dest, off, k0, a0);
                if (vectors == 1) next = k1;
                break;
            default:
                break;
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i_u*>(keys), next);
        keys[8] = NextState(keys[7]);
        return vectors * 32;
    }

    QV_AVX2 uint32_t Sum() const { return LaneSum(_mm256_add_epi32(_mm256_add_epi32(a0, a1), _mm256_add_epi32(a2, a3))); }
};

// Scrambles the whole 32-byte runs at the start of [p, p+len) from state s
// and answers how many bytes that was; keys is left with the states of the
// nine groups after them.
template <bool kCopy, bool kSum>
QV_AVX2 uint32_t ScrambleRunsAvx2(uint8_t* p, uint8_t* dest, uint32_t len, uint32_t s, uint32_t* keys,
                                  uint32_t* sum) {
    ScrambleRun<kCopy, kSum> run(s);
    const uint32_t whole = len / 128 * 128;
    for (uint32_t off = 0; off < whole; off += 128) run.Chunk(p, dest, off);
    const uint32_t done = whole + run.Rest(p, dest, whole, (len - whole) / 32, keys);
    if constexpr (kSum) *sum += run.Sum();
    return done;
}

// Adds the groups of the whole 32-byte runs at the start of [p, p+len) to
// *sum; answers how many bytes that was.
QV_AVX2 uint32_t WordSumRunsAvx2(const uint8_t* p, uint32_t len, uint32_t* sum) {
    const uint32_t vectors = len / 32;
    __m256i a0 = _mm256_setzero_si256(), a1 = a0;
    uint32_t v = 0;
    for (; v + 2 <= vectors; v += 2) {
        a0 = _mm256_add_epi32(a0, SwapGroupBytes(_mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(p + 32 * v))));
        a1 = _mm256_add_epi32(a1,
                              SwapGroupBytes(_mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(p + 32 * v + 32))));
    }
    if (v < vectors)
        a0 = _mm256_add_epi32(a0, SwapGroupBytes(_mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(p + 32 * v))));
    *sum += LaneSum(_mm256_add_epi32(a0, a1));
    return vectors * 32;
}

// ---------------------------------------------------------------------------
// The CRC by folding. The CRC of a message M is M(x)·x^16 mod P, so any value
// congruent to M modulo P has the same CRC. Sixteen bytes at a time, most
// significant first, the value so far is multiplied by x^128 (as its two
// halves times x^192 mod P and x^128 mod P, carry-less) and the next block
// XORed in; four such values run side by side, 512 bits apart, and are folded
// into one at the end. The 128-bit result is congruent to the message, so the
// table CRC of its sixteen bytes is the message's CRC.

#define QV_CLMUL __attribute__((target("pclmul,ssse3")))

QV_CLMUL inline __m128i LoadBlock(const uint8_t* p) {
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i_u*>(p)), reverse);
}

// A value of degree below 128 congruent to x·x^d modulo P, with k holding
// x^d mod P in its low half and x^(d+64) mod P in its high half.
QV_CLMUL inline __m128i FoldBy(__m128i x, __m128i k) {
    return _mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x11), _mm_clmulepi64_si128(x, k, 0x00));
}

// Folds the blocks left at p into x and answers the CRC of the result.
QV_CLMUL inline uint16_t FinishBlocks(__m128i x, const uint8_t* p, uint32_t blocks) {
    const __m128i by128 = _mm_set_epi64x(static_cast<int64_t>(XPowModCrc(192)), static_cast<int64_t>(XPowModCrc(128)));
    for (; blocks; --blocks, p += 16) x = _mm_xor_si128(FoldBy(x, by128), LoadBlock(p));
    alignas(16) uint8_t bytes[16];
    const __m128i reverse = _mm_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    _mm_store_si128(reinterpret_cast<__m128i*>(bytes), _mm_shuffle_epi8(x, reverse));
    return CrcAdd(0, bytes, 16);
}

// The CRC of the whole 16-byte blocks of [p, p+len), len at least 16.
QV_CLMUL uint16_t CrcBlocksClmul(const uint8_t* p, uint32_t len) {
    uint32_t blocks = len / 16;
    __m128i x = LoadBlock(p);
    p += 16;
    --blocks;
    if (blocks >= 7) {
        const __m128i by128 =
            _mm_set_epi64x(static_cast<int64_t>(XPowModCrc(192)), static_cast<int64_t>(XPowModCrc(128)));
        const __m128i by512 =
            _mm_set_epi64x(static_cast<int64_t>(XPowModCrc(576)), static_cast<int64_t>(XPowModCrc(512)));
        __m128i y0 = x, y1 = LoadBlock(p), y2 = LoadBlock(p + 16), y3 = LoadBlock(p + 32);
        p += 48;
        blocks -= 3;
        for (; blocks >= 4; blocks -= 4, p += 64) {
            y0 = _mm_xor_si128(FoldBy(y0, by512), LoadBlock(p));
            y1 = _mm_xor_si128(FoldBy(y1, by512), LoadBlock(p + 16));
            y2 = _mm_xor_si128(FoldBy(y2, by512), LoadBlock(p + 32));
            y3 = _mm_xor_si128(FoldBy(y3, by512), LoadBlock(p + 48));
        }
        x = _mm_xor_si128(FoldBy(y0, by128), y1);
        x = _mm_xor_si128(FoldBy(x, by128), y2);
        x = _mm_xor_si128(FoldBy(x, by128), y3);
    }
    return FinishBlocks(x, p, blocks);
}

// The same with two blocks per instruction where the processor multiplies
// 256-bit vectors: eight values side by side, 1024 bits apart.

#define QV_VCLMUL __attribute__((target("vpclmulqdq,avx2,pclmul,ssse3")))

QV_VCLMUL inline __m256i LoadBlockPair(const uint8_t* p) {
    const __m256i reverse = _mm256_setr_epi8(15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0,  //
                                             15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0);
    return _mm256_shuffle_epi8(_mm256_loadu_si256(reinterpret_cast<const __m256i_u*>(p)), reverse);
}

QV_VCLMUL inline __m256i FoldPairBy(__m256i x, __m256i k) {
    return _mm256_xor_si256(_mm256_clmulepi64_epi128(x, k, 0x11), _mm256_clmulepi64_epi128(x, k, 0x00));
}

// Eight values side by side, two to a vector, 1024 bits apart.
struct FoldPairs {
    __m256i a0, a1, a2, a3;

    // Starts from the 128 bytes at p.
    QV_VCLMUL explicit FoldPairs(const uint8_t* p)
        : a0(LoadBlockPair(p)), a1(LoadBlockPair(p + 32)), a2(LoadBlockPair(p + 64)), a3(LoadBlockPair(p + 96)) {}

    // Takes in the next 128 bytes, at p.
    QV_VCLMUL void Next(const uint8_t* p) {
        const auto lo = static_cast<int64_t>(XPowModCrc(1024));
        const auto hi = static_cast<int64_t>(XPowModCrc(1088));
        const __m256i by1024 = _mm256_set_epi64x(hi, lo, hi, lo);
        a0 = _mm256_xor_si256(FoldPairBy(a0, by1024), LoadBlockPair(p));
        a1 = _mm256_xor_si256(FoldPairBy(a1, by1024), LoadBlockPair(p + 32));
        a2 = _mm256_xor_si256(FoldPairBy(a2, by1024), LoadBlockPair(p + 64));
        a3 = _mm256_xor_si256(FoldPairBy(a3, by1024), LoadBlockPair(p + 96));
    }

    // The eight values in the order of their bytes, folded into one.
    QV_VCLMUL __m128i Combine() const {
        const __m128i by128 =
            _mm_set_epi64x(static_cast<int64_t>(XPowModCrc(192)), static_cast<int64_t>(XPowModCrc(128)));
        const __m128i parts[8] = {_mm256_castsi256_si128(a0), _mm256_extracti128_si256(a0, 1),
                                  _mm256_castsi256_si128(a1), _mm256_extracti128_si256(a1, 1),
                                  _mm256_castsi256_si128(a2), _mm256_extracti128_si256(a2, 1),
                                  _mm256_castsi256_si128(a3), _mm256_extracti128_si256(a3, 1)};
        __m128i x = parts[0];
        for (int k = 1; k < 8; ++k) x = _mm_xor_si128(FoldBy(x, by128), parts[k]);
        return x;
    }
};

// The CRC of [p, p+len), len at least 128.
QV_VCLMUL uint16_t CrcVclmul(const uint8_t* p, uint32_t len) {
    const uint32_t whole = len / 128 * 128;
    FoldPairs f(p);
    for (uint32_t off = 128; off < whole; off += 128) f.Next(p + off);
    const uint32_t rest = len - whole;
    const uint16_t crc = FinishBlocks(f.Combine(), p + whole, rest / 16);
    return CrcAdd(crc, p + whole + rest / 16 * 16, rest % 16);
}

// Scrambles a packet from byte 8 and answers the CRC of the scrambled packet,
// len at least 256, in one pass: each 128 bytes of the packet are folded into
// the CRC once the keystream is kLag bytes past them, when the bytes just
// stored by the scrambling have left for the cache (a load across two stores
// still in flight would wait for them).
QV_VCLMUL uint16_t ScrambleCrcVclmul(uint8_t* pkt, uint32_t len, uint32_t* state) {
    constexpr uint32_t kLag = 4 * 128;
    uint8_t* p = pkt + 8;
    const uint32_t whole = (len - 8) / 128 * 128;
    ScrambleRun<false, false> run(*state);
    run.Chunk(p, nullptr, 0);
    uint32_t off = 128;
    for (; off < whole && off < kLag; off += 128) run.Chunk(p, nullptr, off);
    FoldPairs f(pkt);
    uint32_t folded = 128;
    for (; off < whole; off += 128, folded += 128) {
        run.Chunk(p, nullptr, off);
        f.Next(pkt + folded);
    }
    uint32_t keys[9];
    const uint32_t done = whole + run.Rest(p, nullptr, whole, (len - 8 - whole) / 32, keys);
    *state = ScrambleTail(p + done, len - 8 - done, keys, nullptr);
    const uint32_t crcWhole = len / 128 * 128;
    for (; folded < crcWhole; folded += 128) f.Next(pkt + folded);
    const uint32_t rest = len - crcWhole;
    const uint16_t crc = FinishBlocks(f.Combine(), pkt + crcWhole, rest / 16);
    return CrcAdd(crc, pkt + crcWhole + rest / 16 * 16, rest % 16);
}

#endif  // __x86_64__

// The CRC of [p, p+len) from a zero start.
uint16_t Crc(const uint8_t* p, uint32_t len) {
#if defined(__x86_64__)
    // Below a few blocks the table is as quick as the set-up of the folding.
    if (len >= 64 && UseClmul()) {
        if (len >= 256 && UseVclmul()) return CrcVclmul(p, len);
        const uint32_t whole = len & ~15u;
        return CrcAdd(CrcBlocksClmul(p, whole), p + whole, len - whole);
    }
#endif
    return CrcAdd(0, p, len);
}

// Scrambles [p, p+len) from state s, writing the result to dest too if given
// (apart from p) and adding its groups to *sum if given; answers the state
// after it.
uint32_t Scramble(uint8_t* p, uint8_t* dest, uint32_t len, uint32_t s, uint32_t* sum) {
#if defined(__x86_64__)
    if (len >= 32 && UseAvx2()) {
        uint32_t keys[9];
        uint32_t done;
        if (dest)
            done = ScrambleRunsAvx2<true, false>(p, dest, len, s, keys, sum);
        else if (sum)
            done = ScrambleRunsAvx2<false, true>(p, dest, len, s, keys, sum);
        else
            done = ScrambleRunsAvx2<false, false>(p, dest, len, s, keys, sum);
        s = ScrambleTail(p + done, len - done, keys, sum);
        if (dest && len > done) std::memcpy(dest + done, p + done, len - done);
        return s;
    }
#endif
    s = ScrambleLoop(p, len, s, sum);
    if (dest && len) std::memcpy(dest, p, len);
    return s;
}

}  // namespace

bool ZOVChecksumUseVector(bool on) {
    gVectorOn.store(on, std::memory_order_relaxed);
    return on && (Supported().avx2 || Supported().clmul);
}

void ZOVScrambleGroup(uint8_t* group, uint32_t n, uint32_t* state) {
    uint32_t s = *state;
    for (uint32_t k = 0; k < n && k < 4; ++k) group[k] ^= static_cast<uint8_t>(s >> (24 - 8 * k));
    *state = NextState(s);
}

uint16_t CalcChkSum(const uint8_t* pkt, uint32_t len) { return ByteSum(pkt, len); }
uint16_t CalcCS(const uint8_t* pkt, uint32_t len) { return ByteSum(pkt, len); }
uint16_t CalcCSe(uint8_t* pkt, uint32_t len, uint32_t*) { return ByteSum(pkt, len); }

uint16_t CalcCS4(const uint8_t* pkt, uint32_t len) {
    uint32_t sum = 0;
    uint32_t done = 0;
#if defined(__x86_64__)
    if (UseAvx2()) done = WordSumRunsAvx2(pkt, len, &sum);
#endif
    return Fold(WordSumAdd(sum, pkt + done, len - done));
}

uint16_t CalcCS4d(uint8_t* pkt, uint32_t len, uint32_t*) { return CalcCS4(pkt, len); }
uint16_t CalcCRC4(const uint8_t* pkt, uint32_t len) { return Crc(pkt, len); }
uint16_t CalcCRC4d(uint8_t* pkt, uint32_t len, uint32_t*) { return CalcCRC4(pkt, len); }

// The scrambling forms leave the 8-byte header as it is and scramble from
// byte 8 to the packet's end; the keystream advances once per group of the
// scrambled length rounded up to 4. Bytes after the packet's end are never
// read or written.

uint16_t CalcCS4e(uint8_t* pkt, uint32_t len, uint32_t* state) {
    const uint32_t head = len < 8 ? len : 8;
    uint32_t sum = WordSumAdd(0, pkt, head);
    *state = Scramble(pkt + head, nullptr, len - head, *state, &sum);
    return Fold(sum);
}

uint16_t CalcCRC4e(uint8_t* pkt, uint32_t len, uint32_t* state) {
    const uint32_t head = len < 8 ? len : 8;
    uint32_t s = *state;
    uint8_t* p = pkt + head;
#if defined(__x86_64__)
    if (len >= 256 && UseVclmul()) return ScrambleCrcVclmul(pkt, len, state);
#endif
    if (len >= 64 && UseAvx2() && UseClmul()) {
        // Scrambled first, then the CRC of the scrambled packet.
        *state = Scramble(p, nullptr, len - head, s, nullptr);
        return Crc(pkt, len);
    }
    uint16_t crc = CrcAdd(0, pkt, head);
    *state = ScrambleCrcLoop(p, len - head, s, &crc);
    return crc;
}

void CopyPkt(uint8_t* payload, uint8_t* dest, uint32_t len, uint32_t*) {
    if (len) std::memmove(dest, payload, len);
}

void CopyPktCRC(uint8_t* payload, uint8_t* dest, uint32_t len, uint32_t* state) {
    const auto from = reinterpret_cast<uintptr_t>(payload);
    const auto to = reinterpret_cast<uintptr_t>(dest);
    // Descrambled and copied in one pass, unless the two overlap: then in
    // place first and moved after, which is what the copy means there.
    if (to + len <= from || from + len <= to) {
        *state = Scramble(payload, dest, len, *state, nullptr);
    } else {
        *state = Scramble(payload, nullptr, len, *state, nullptr);
        std::memmove(dest, payload, len);
    }
}
