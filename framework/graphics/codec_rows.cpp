// Byte order and row expansion shared by the picture readers.
#include "framework/graphics/codec_rows.h"

#include <bit>

// Decodes stored integers and rectangles byte by byte, and widens packed pixel rows inside their
// own buffer. The row functions run from the last pixel to the first, because the output is longer
// than the input and would otherwise overwrite pixels not yet read. The buffer must therefore have
// room for the expanded row.
uint16_t MotorolaShortToPltfrm(const uint8_t* p, const uint8_t* end) {
    if (end && end - p < 2) return 0;
    return static_cast<uint16_t>((p[0] << 8) | p[1]);
}

uint32_t MotorolaLongToPltfrm(const uint8_t* p, const uint8_t* end) {
    if (end && end - p < 4) return 0;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint16_t PltfrmToMotorolaShort(uint16_t value) { return static_cast<uint16_t>((value << 8) | (value >> 8)); }

void ReadMacRect(const uint8_t* p, RECT* rect, const uint8_t* end) {
    // One check covers all four values, so the reads below pass no end.
    if (end && end - p < 8) {
        *rect = RECT{0, 0, 0, 0};
        return;
    }
    rect->top = static_cast<int16_t>(MotorolaShortToPltfrm(p));
    rect->left = static_cast<int16_t>(MotorolaShortToPltfrm(p + 2));
    rect->bottom = static_cast<int16_t>(MotorolaShortToPltfrm(p + 4));
    rect->right = static_cast<int16_t>(MotorolaShortToPltfrm(p + 6));
}

void ReadWinRect(const uint8_t* p, RECT* rect) {
    rect->left = static_cast<int16_t>(GetLE16(p));
    rect->top = static_cast<int16_t>(GetLE16(p + 2));
    rect->right = static_cast<int16_t>(GetLE16(p + 4));
    rect->bottom = static_cast<int16_t>(GetLE16(p + 6));
}

void Map1BppTo8pp(uint8_t* row, int32_t pixels) {
    // Pixel i comes from byte i / 8, which is never to the right of the byte being written; 0xA0
    // becomes 1, 0, 1, 0, 0, 0, 0, 0.
    for (int32_t i = pixels - 1; i >= 0; --i) row[i] = (row[i >> 3] >> (7 - (i & 7))) & 1;
}

void Map2BppTo8pp(uint8_t* row, int32_t pixels) {
    for (int32_t i = pixels - 1; i >= 0; --i) row[i] = (row[i >> 2] >> (6 - 2 * (i & 3))) & 3;
}

void Map4BppTo8pp(uint8_t* row, int32_t pixels) {
    // Even pixels take the high nibble, odd ones the low.
    for (int32_t i = pixels - 1; i >= 0; --i) row[i] = (i & 1) ? (row[i >> 1] & 0x0F) : (row[i >> 1] >> 4);
}

int GetRightShiftCount(uint32_t mask) { return mask ? std::countr_zero(mask) : -1; }

int GetLeftShiftCount(uint32_t mask) { return 8 - std::popcount(mask); }

uint8_t MaskedComponent(uint32_t pixel, uint32_t mask) {
    if (!mask) return 0;
    const uint32_t value = (pixel & mask) >> GetRightShiftCount(mask);
    const int left = GetLeftShiftCount(mask);
    // Pixel 0x7FFF under mask 0x7C00 gives 31, shifted left by 3 to 248; a 10-bit mask gives -2
    // and shifts right instead.
    return static_cast<uint8_t>(left >= 0 ? value << left : value >> -left);
}

void Map16BppTo32Bpp(uint8_t* row, int32_t outputBytes, const uint32_t* masks) {
    static const uint32_t kDefaultMasks[3] = {0x7C00, 0x03E0, 0x001F};
    if (!masks) masks = kDefaultMasks;
    for (int32_t i = outputBytes / 4 - 1; i >= 0; --i) {
        const uint32_t pixel = GetLE16(row + i * 2);
        uint8_t* d = row + i * 4;
        d[3] = 0;
        d[2] = MaskedComponent(pixel, masks[0]);
        d[1] = MaskedComponent(pixel, masks[1]);
        d[0] = MaskedComponent(pixel, masks[2]);
    }
}

void Map24BppTo32Bpp(uint8_t* row, int32_t outputBytes) {
    for (int32_t i = outputBytes / 4 - 1; i >= 0; --i) {
        // All three bytes are read before any is written, since source and target overlap: pixel 1
        // reads bytes 3 to 5 and writes 4 to 7.
        const uint8_t b = row[i * 3], g = row[i * 3 + 1], r = row[i * 3 + 2];
        uint8_t* d = row + i * 4;
        d[0] = b;
        d[1] = g;
        d[2] = r;
        d[3] = 0;
    }
}
