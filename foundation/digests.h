// Checksums and digests: a table-driven CRC-16 (XMODEM) used to fingerprint memory
// blocks, the standard CRC-32, and MD5 with a lowercase hexadecimal result.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// CRC-16 with polynomial 0x1021, most significant bit first (CRC-16/XMODEM). The
// link layer's packet checksum reads the same table.
extern const uint16_t CRCTable[256];
// Reflected CRC-32 with polynomial 0xEDB88320 (ISO 3309, IEEE 802.3).
extern const uint32_t crc_32_tab[256];

// CRC-16/XMODEM of `length` bytes from the 16-bit start value (callers pass 0), no
// final XOR. The result comes back with its two bytes exchanged, so that storing it
// as a little-endian 16-bit value lays it out high byte first. A length of 0 gives
// the start value with its bytes exchanged.
uint16_t CalcCRC(const void* data, uint32_t length, uint16_t start);

// Standard CRC-32 (initial value all ones, final complement) over `length` bytes.
// The count is a signed 16-bit value: at most 32767 bytes; 0 or less gives 0 and
// reads nothing.
uint32_t CalcCRC32(const void* data, SHORT length);

// MD5 message digest. One object computes one digest: construct, Update as often as
// needed, then Final. Final does not reset the object; calling it again returns the
// same text, and Update after Final is ignored.
class MD5 {
public:
    MD5();
    void Update(const void* data, uint32_t length);
    // The 32-character lowercase hexadecimal digest, owned by the object.
    const char* Final();
    // The 16 digest bytes (valid after Final).
    const uint8_t* Digest() const { return digest; }

private:
    alignas(16) unsigned char context[128];  // the digest's running state
    uint8_t digest[16];
    char hexdigest[33];
};

// Lowercase hexadecimal digit of value 0-15.
char HEX(int value);
// Digit of the high four bits of a byte.
char HEX1(uint8_t byte);
// Digit of the low four bits of a byte.
char HEX2(uint8_t byte);
