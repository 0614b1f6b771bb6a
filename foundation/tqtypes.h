// Types shared by the whole foundation library: relocatable handle values,
// length-prefixed strings and four-character codes.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// A relocatable memory handle: a 32-bit value, 0 meaning "no handle".
using TQHandle = uint32_t;

// Length-prefixed strings: a length byte followed by at most N bytes.
using Str255 = unsigned char[256];
using Str63 = unsigned char[64];
using Str31 = unsigned char[32];
using Str15 = unsigned char[16];
using StringPtr = unsigned char*;
using ConstStringPtr = const unsigned char*;

// Four-character codes (resource types, file types and creators), big-endian packed.
using TQOSType = uint32_t;
inline constexpr TQOSType FourCC(char a, char b, char c, char d) {
    return (static_cast<uint32_t>(static_cast<uint8_t>(a)) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 8) | static_cast<uint32_t>(static_cast<uint8_t>(d));
}
