// The colour icon reader and colour transfer.
#include "framework/graphics/cicnimage.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/graphics/codec_rows.h"
#include "framework/graphics/drawing.h"

namespace {

// Reads big-endian colour icon records into 8-bit bitmaps and recolours icon colour tables.
// ParseCicn checks the record and leaves pointers into the caller's data, so that data must
// outlive the parts. CicnPixel and CicnOpaque then read single pixels through those parts, and
// Cicn2Image combines both with a renumbered colour table whose entry 0 is transparent.
// TransferColours stands apart from this path: it works on colours already extracted and writes a
// table for drawing.
constexpr int kIconError = 4203;
constexpr int kIconNoMemory = 4202;
constexpr uint8_t kTransparentGrey = 192;

int16_t SignedWord(const uint8_t* p) { return static_cast<int16_t>(MotorolaShortToPltfrm(p)); }

struct Bounds {
    int64_t top, left, bottom, right;
    int64_t Width() const { return right - left; }
    int64_t Height() const { return bottom - top; }
};

Bounds BoundsAt(const uint8_t* p) {
    return {SignedWord(p), SignedWord(p + 2), SignedWord(p + 4), SignedWord(p + 6)};
}

// Pixel `x` of a row of `bits`-bit pixels, leftmost in the high bits.
uint8_t PixelAt(const uint8_t* row, int64_t x, int bits) {
    // For smaller sizes the shift counts from the high end of the byte. With 2-bit pixels, x = 5
    // is the second pixel of byte 1, so the shift is 8 - 2 * 2 = 4 and the mask is 3.
    if (bits == 8) return row[x];
    const int perByte = 8 / bits;
    const int shift = 8 - bits * int(x % perByte + 1);
    return static_cast<uint8_t>((row[x / perByte] >> shift) & ((1 << bits) - 1));
}

}  // namespace

bool ParseCicn(const uint8_t* data, size_t length, tCicnParts* parts) {
    if (!data || length < kCicnHeaderSize) return false;
    // The top two bits of the word are not part of the row length, so they are masked off here and
    // for the other two row lengths.
    const int64_t rowBytes = MotorolaShortToPltfrm(data + 4) & 0x3FFF;
    const Bounds bounds = BoundsAt(data + 6);
    const int bits = MotorolaShortToPltfrm(data + 32);
    const int64_t maskRowBytes = MotorolaShortToPltfrm(data + 54) & 0x3FFF;
    const Bounds maskBounds = BoundsAt(data + 56);
    const int64_t imageRowBytes = MotorolaShortToPltfrm(data + 68) & 0x3FFF;
    const Bounds imageBounds = BoundsAt(data + 70);
    const int64_t width = bounds.Width(), height = bounds.Height();
    if (width <= 0 || height <= 0) return false;
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8) return false;
    // A row must hold the whole width, since CicnPixel does no range check of its own. Ten 4-bit
    // pixels need 40 bits, so 5 bytes pass and 4 fail.
    if (rowBytes * 8 < width * bits) return false;

    // Every part must lie inside the data.
    const int64_t maskRows = std::max<int64_t>(0, maskBounds.Height());
    // Inverted mask bounds count as zero rows, which CicnOpaque then reports as transparent
    // everywhere.
    const int64_t maskSize = maskRowBytes * maskRows;
    const int64_t imageSize = imageRowBytes * std::max<int64_t>(0, imageBounds.Height());
    const int64_t tableAt = int64_t(kCicnHeaderSize) + maskSize + imageSize;
    // The 8-byte table header has to be inside the data before its last-entry word can be read;
    // only that word tells where the pixels start.
    if (tableAt + 8 > int64_t(length)) return false;
    const int32_t lastEntry = SignedWord(data + tableAt + 6);
    if (lastEntry < 0 || lastEntry > 255) return false;
    const int32_t entries = lastEntry + 1;
    const int64_t pixelsAt = tableAt + 8 + 8 * int64_t(entries);
    if (pixelsAt + rowBytes * height > int64_t(length)) return false;
    *parts = tCicnParts{int32_t(width), int32_t(height), bits, rowBytes, maskRowBytes, maskRows,
                        bounds.top, bounds.left, maskBounds.top, maskBounds.left, entries,
                        data + kCicnHeaderSize, data + tableAt + 8, data + pixelsAt};
    return true;
}

bool CicnOpaque(const tCicnParts& p, int64_t x, int64_t y) {
    // Picture coordinates are moved into the mask's own bounds, as the two corners may differ.
    // With top 0 and maskTop 2, picture row 1 becomes mask row -1, which is transparent.
    const int64_t my = y + p.top - p.maskTop, mx = x + p.left - p.maskLeft;
    if (my < 0 || my >= p.maskRows || mx < 0 || mx >= p.maskRowBytes * 8) return false;
    return (p.mask[my * p.maskRowBytes + mx / 8] >> (7 - mx % 8)) & 1;
}

uint8_t CicnPixel(const tCicnParts& p, int64_t x, int64_t y) { return PixelAt(p.pixels + y * p.rowBytes, x, p.bits); }

int Cicn2Image(const uint8_t* data, size_t length, CDIBitmap* bitmap) {
    tCicnParts parts;
    if (!bitmap || !ParseCicn(data, length, &parts)) return kIconError;
    const int64_t width = parts.width, height = parts.height;
    const int bits = parts.bits;
    const int64_t rowBytes = parts.rowBytes;
    const int32_t entries = parts.entries;
    if (!TQPictureSizeOK(width, height) ||
        !bitmap->AllocatePixels(int32_t(width), int32_t(height), kTQPixel8Bit))
        return kIconNoMemory;

    const uint8_t* table = parts.table;
    const uint8_t* pixels = parts.pixels;

    // With a full table one colour has to give way to the transparent entry:
    // the pixel value used least (the lowest of equals).
    int leftOut = -1;
    // Entry 0 is reserved, so only 255 of 256 colours fit. Uses are counted over all pixels,
    // masked ones included, and only values that have a table entry can be chosen.
    if (entries == 256) {
        std::vector<int64_t> uses(256, 0);
        for (int64_t y = 0; y < height; ++y)
            for (int64_t x = 0; x < width; ++x) ++uses[PixelAt(pixels + y * rowBytes, x, bits)];
        std::vector<bool> present(256, false);
        // Values past 255 name no pixel and are passed over below as well.
        for (int32_t i = 0; i < entries; ++i) {
            const uint16_t value = MotorolaShortToPltfrm(table + 8 * i);
            if (value <= 255) present[value] = true;
        }
        for (int v = 0; v < 256; ++v)
            if (present[v] && (leftOut < 0 || uses[v] < uses[leftOut])) leftOut = v;
    }

    // Pixel values without an entry of their own show as transparent.
    uint8_t map[256] = {};
    bool mapped[256] = {};
    int32_t count = 1;
    // Room for 256 entries is opened first because the final number is known only after duplicates
    // and unusable values have been skipped.
    bitmap->SetColourCount(256);
    for (int32_t i = 0; i < entries; ++i) {
        const uint8_t* e = table + 8 * i;
        const uint16_t value = MotorolaShortToPltfrm(e);
        // The first entry for a value wins. Skipping leftOut keeps count at 256 or below, so each
        // index still fits in a byte.
        if (value > 255 || mapped[value] || int(value) == leftOut) continue;
        mapped[value] = true;
        map[value] = static_cast<uint8_t>(count);
        // Components are 16-bit big-endian words, and taking bytes 2, 4 and 6 keeps their high
        // halves.
        bitmap->SetColourEntry(count++, e[2], e[4], e[6]);
    }
    // The pixels of the left-out value take the nearest colour that stayed.
    if (leftOut >= 0) {
        const uint8_t* gone = nullptr;
        // This search always finds an entry, because leftOut was picked from values present in the
        // table.
        for (int32_t i = 0; i < entries && !gone; ++i)
            if (MotorolaShortToPltfrm(table + 8 * i) == leftOut) gone = table + 8 * i;
        int64_t best = -1;
        for (int32_t i = 1; i < count; ++i) {
            const _RGBColorTable& c = bitmap->GetColourTable()[i];
            const int64_t dr = c.red - gone[2], dg = c.green - gone[4], db = c.blue - gone[6];
            const int64_t d = dr * dr + dg * dg + db * db;
            // Squared distance is enough for comparing, and the strict test keeps the lowest index
            // among equals.
            if (best < 0 || d < best) {
                best = d;
                map[leftOut] = static_cast<uint8_t>(i);
            }
        }
        // If no other colour stayed there is nothing to map to, and these pixels become
        // transparent.
        mapped[leftOut] = count > 1;
    }
    bitmap->SetColourCount(count);

    // The transparent colour must differ from every colour of the icon.
    uint8_t blue = kTransparentGrey;
    // Each change of blue calls for another pass, since an entry already passed may hold the new
    // value. With blues 193 then 192 at entries 1 and 2, the passes give 193, then 194, then no
    // clash. At most 255 colours face 256 blue values, so the loop ends even if blue wraps.
    for (bool clash = true; clash;) {
        clash = false;
        for (int32_t i = 1; i < count; ++i) {
            const _RGBColorTable& c = bitmap->GetColourTable()[i];
            if (c.red == kTransparentGrey && c.green == kTransparentGrey && c.blue == blue) {
                ++blue;
                clash = true;
            }
        }
    }
    bitmap->SetColourEntry(0, kTransparentGrey, kTransparentGrey, blue);
    bitmap->SetTransparentIndex(0);

    for (int64_t y = 0; y < height; ++y) {
        uint8_t* out = bitmap->GetRowPtr(int32_t(y));
        for (int64_t x = 0; x < width; ++x) {
            const uint8_t v = CicnPixel(parts, x, y);
            out[x] = CicnOpaque(parts, x, y) && mapped[v] ? map[v] : 0;
        }
    }
    return 0;
}

void TransferColours(bool paletteMode, int stateFlags, int entries, RGBQUAD* table, int slots,
                     const tCicnColour* colours) {
    for (int i = 0; i < entries; ++i) {
        int r = colours[i].red, g = colours[i].green, b = colours[i].blue;
        // Both bits of kCicnGrey must be set; one alone leaves the colour as it is.
        if ((stateFlags & kCicnGrey) == kCicnGrey) {
            // The weights add up to 7/8, so white turns into 63 + 127 + 31 = 221.
            const int y = r / 4 + g / 2 + b / 8;
            r = g = b = y;
        }
        // The looks build on each other in this order. White with all three flags goes to 221,
        // then 55 + 110 = 165, then red 255 with green and blue 82.
        if (stateFlags & kCicnDarken) {
            r = r / 4 + r / 2;
            g = g / 4 + g / 2;
            b = b / 4 + b / 2;
        }
        if (stateFlags & kCicnTint) {
            g /= 2;
            b /= 2;
            r = r >= 128 ? 255 : 2 * r;
        }
        const int slot = colours[i].value;
        if (slot >= slots) continue;
        if (paletteMode) {
            const int index = TQColourToIndex(TQRGBColour{uint8_t(r), uint8_t(g), uint8_t(b), 0});
            // Indices are packed two bytes apart from the start of the table, so slot 3 lies at
            // byte 6 here but at byte 12 in RGBQUAD mode.
            auto* indices = reinterpret_cast<uint16_t*>(table);
            indices[slot] = static_cast<uint16_t>(index);
        } else {
            table[slot] = RGBQUAD{uint8_t(b), uint8_t(g), uint8_t(r), 0};
        }
    }
}
