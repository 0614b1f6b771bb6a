// Byte order of the stored picture structures, and the expansion of packed
// rows to one byte (or four) per pixel in place, shared by the picture readers.
#pragma once

#include <cstdint>

#include "foundation/byteorder.h"
#include "platform/wintypes.h"

// Big-endian values; 0 when `end` is given and too few bytes remain before it.
uint16_t MotorolaShortToPltfrm(const uint8_t* p, const uint8_t* end = nullptr);
uint32_t MotorolaLongToPltfrm(const uint8_t* p, const uint8_t* end = nullptr);
uint16_t PltfrmToMotorolaShort(uint16_t value);
// Little-endian values are this platform's own.
inline uint16_t IntelShortToPltfrm(uint16_t value) { return value; }
inline uint32_t IntelLongToPltfrm(uint32_t value) { return value; }
inline uint16_t PltfrmToIntelShort(uint16_t value) { return value; }

// Four big-endian signed 16-bit values: top, left, bottom, right; all zero when
// `end` is given and fewer than 8 bytes remain.
void ReadMacRect(const uint8_t* p, RECT* rect, const uint8_t* end = nullptr);
// Four little-endian signed 16-bit values: left, top, right, bottom.
void ReadWinRect(const uint8_t* p, RECT* rect);

// In-place expansion of `pixels` packed pixels at the start of `row` (most
// significant bits first) to one byte per pixel.
void Map1BppTo8pp(uint8_t* row, int32_t pixels);
void Map2BppTo8pp(uint8_t* row, int32_t pixels);
void Map4BppTo8pp(uint8_t* row, int32_t pixels);
// Little-endian 16-bit pixels to blue, green, red, 0 through the masks (red,
// green, blue; null for 5-5-5). `outputBytes` is width x 4.
void Map16BppTo32Bpp(uint8_t* row, int32_t outputBytes, const uint32_t* masks);
// Blue, green, red triples to blue, green, red, 0.
void Map24BppTo32Bpp(uint8_t* row, int32_t outputBytes);
// Lowest set bit of the mask, -1 for 0.
int GetRightShiftCount(uint32_t mask);
// 8 minus the number of set bits (negative for masks wider than 8 bits).
int GetLeftShiftCount(uint32_t mask);
// A masked component scaled to 8 bits: 0 for an empty mask; a mask wider than
// 8 bits keeps its top 8 bits.
uint8_t MaskedComponent(uint32_t pixel, uint32_t mask);
