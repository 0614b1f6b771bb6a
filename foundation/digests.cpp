// CRC-16/XMODEM, CRC-32 and MD5.
#include "foundation/digests.h"

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <zlib.h>

// The low-level MD5 calls are marked deprecated in OpenSSL 3 in favour of the
// EVP interface, which allocates a context per digest; they remain supported.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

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


// MD5 itself comes from OpenSSL's libcrypto: its assembly block function is
// faster than portable C, and it is maintained and checked far more widely than
// a copy of our own. The one-shot digest interface is enough here, and the
// object keeps the context in its own storage (no heap).
//
// The library is loaded at the first digest: loading and binding it at every
// start of the program would delay its first window, and the program digests
// nothing before it logs in.
namespace {

struct CryptoCalls {
    decltype(&MD5_Init) init = nullptr;
    decltype(&MD5_Update) update = nullptr;
    decltype(&MD5_Final) final = nullptr;
};

const CryptoCalls& CryptoLibrary() {
    static const CryptoCalls crypto = [] {
        CryptoCalls c;
        if (void* lib = dlopen("libcrypto.so.3", RTLD_NOW | RTLD_LOCAL)) {
            c.init = reinterpret_cast<decltype(c.init)>(dlsym(lib, "MD5_Init"));
            c.update = reinterpret_cast<decltype(c.update)>(dlsym(lib, "MD5_Update"));
            c.final = reinterpret_cast<decltype(c.final)>(dlsym(lib, "MD5_Final"));
        }
        // A digest is never made up: without the library (a broken installation,
        // whose program could not have started when it linked the library) the
        // program ends with the reason.
        if (!c.init || !c.update || !c.final) {
            const char* why = dlerror();
            std::fprintf(stderr, "MD5: libcrypto.so.3 cannot be used (%s)\n", why ? why : "a call is missing");
            std::abort();
        }
        return c;
    }();
    return crypto;
}

}  // namespace

MD5::MD5() {
    static_assert(sizeof(MD5_CTX) <= sizeof context, "room for OpenSSL's MD5 context");
    static_assert(alignof(MD5_CTX) <= 16, "alignment of OpenSSL's MD5 context");
    CryptoLibrary().init(reinterpret_cast<MD5_CTX*>(context));
    std::memset(digest, 0, sizeof digest);
    std::memset(hexdigest, 0, sizeof hexdigest);
}

void MD5::Update(const void* data, uint32_t length) {
    if (hexdigest[0]) return;  // finished: the object holds one digest
    CryptoLibrary().update(reinterpret_cast<MD5_CTX*>(context), data, length);
}

const char* MD5::Final() {
    if (hexdigest[0]) return hexdigest;
    CryptoLibrary().final(digest, reinterpret_cast<MD5_CTX*>(context));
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
