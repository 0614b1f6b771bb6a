// PCX pictures: run-length coded lines of one or more planes, a 128-byte header
// with a 16-colour palette, and for 256-colour pictures a palette block at the end.
#include "framework/graphics/pcxcodec.h"

#include <cstring>
#include <vector>

#include "framework/graphics/codec_rows.h"
#include "framework/graphics/graphicsconv.h"

namespace {

// Converts between PCX data in memory and a CDIBitmap. Reading checks the header, decodes a line
// with all its planes into a buffer, spreads that into the bitmap's row, and picks a palette last.
// Writing goes the other way with a single plane: header, coded lines, then a palette block when
// there are more than 16 colours. Both directions treat a line as a unit, so no run carries over
// into the next one.
constexpr uint32_t kHeaderSize = 128;
constexpr uint32_t kPaletteBlock = 769;  // 0x0C and 256 entries of red, green, blue
constexpr uint8_t kManufacturer = 0x0A;

}  // namespace

// A code byte with both top bits set holds a count in its low six bits and is followed by the
// value; any other byte stands for itself. 100 bytes of 0x11 become FF 11 E5 11, that is runs of
// 63 and 37.
int32_t Encode(const uint8_t* line, uint8_t* output, int32_t length) {
    int32_t out = 0;
    int32_t i = 0;
    while (i < length) {
        const uint8_t v = line[i];
        int32_t run = 1;
        while (i + run < length && line[i + run] == v) ++run;
        i += run;
        if (run == 1) {
            // A single value of 0xC0 or more would be read as a count, so it is written as a run
            // of one. This is what can double the length of a line.
            if (v >= 0xC0) output[out++] = 0xC1;
            output[out++] = v;
            continue;
        }
        while (run > 0) {
            const int32_t n = run > 63 ? 63 : run;
            output[out++] = static_cast<uint8_t>(0xC0 | n);
            output[out++] = v;
            run -= n;
        }
    }
    return out;
}

namespace {

// Decodes one line; answers the number of bytes written (fewer than `length`
// only when the data ends).
int32_t DecodeLine(const uint8_t** cursor, const uint8_t* end, uint8_t* line, int32_t length) {
    const uint8_t* p = *cursor;
    int32_t at = 0;
    while (at < length && p < end) {
        const uint8_t b = *p++;
        if (b < 0xC0) {
            line[at++] = b;
            continue;
        }
        // A count whose value byte is missing ends the line, with the cursor left at the end of
        // the data.
        if (p >= end) break;
        const uint8_t v = *p++;
        // A run longer than the rest of the line is cut, and its surplus is dropped because both
        // its bytes are already consumed. A count of zero writes nothing.
        for (int32_t n = b & 0x3F; n > 0 && at < length; --n) line[at++] = v;
    }
    *cursor = p;
    return at;
}

}  // namespace

bool DecodePCX(const uint8_t** cursor, const uint8_t* end, uint8_t* line, int32_t length) {
    // The count of bytes written is dropped, so the answer is true for a line cut short as well.
    DecodeLine(cursor, end, line, length);
    return true;
}

int PCX2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap) {
    if (!data || !bitmap || length < kHeaderSize || data[0] != kManufacturer || data[2] != 1)
        return kTQErrGraphicsLibrary;
    const uint8_t version = data[1];
    const int32_t bitsPerPixel = data[3];
    const int32_t planes = data[65];
    const int32_t bytesPerLine = GetLE16(data + 66);
    // The window's edges are inclusive: 0 to 639 is 640 pixels. In 64 bits a reversed window, such
    // as 10 to 5, gives -4 instead of wrapping to a large size.
    const int64_t width = int64_t(GetLE16(data + 8)) - GetLE16(data + 4) + 1;
    const int64_t height = int64_t(GetLE16(data + 10)) - GetLE16(data + 6) + 1;
    if (!TQPictureSizeOK(width, height)) return kTQErrGraphicsMalformed;
    const int32_t totalBits = bitsPerPixel * planes;
    // Layouts read: one plane of 1, 2, 4 or 8 bits; up to four planes of one
    // bit (16 colours); three planes of 8 bits (24-bit colour).
    const bool packed = planes == 1 && (bitsPerPixel == 1 || bitsPerPixel == 2 || bitsPerPixel == 4 || bitsPerPixel == 8);
    const bool planar = bitsPerPixel == 1 && planes >= 2 && planes <= 4;
    const bool rgb = bitsPerPixel == 8 && planes == 3;
    if (!packed && !planar && !rgb) return kTQErrGraphicsLibrary;
    // A plane's line holds the width's pixels, padded at most to a 32-bit boundary.
    const int64_t needed = (width * bitsPerPixel + 7) / 8;
    // For 10 pixels of 8 bits, needed is 10 and lines of 10 to 12 bytes are accepted. The lower
    // limit also keeps the reads of each plane below inside the line buffer.
    if (bytesPerLine < needed || bytesPerLine > (needed + 3) / 4 * 4) return kTQErrGraphicsLibrary;
    // Pixels of 2 or 4 bits and planar pixels are widened to one byte each, so only pictures with
    // one bit in all stay 1-bit.
    const tTQPixelFormat format = totalBits == 1 ? kTQPixel1Bit : (rgb ? kTQPixel32Bit : kTQPixel8Bit);
    if (!bitmap->AllocatePixels(static_cast<int32_t>(width), static_cast<int32_t>(height), format))
        return kTQErrGraphicsMemory;
    // Rows the data does not reach keep this cleared state, and the planar case needs it because
    // it only ORs bits in.
    bitmap->ClearPixels();
    bitmap->SetGrey(0);
    const int32_t w = static_cast<int32_t>(width);
    // The planes of a line follow one another in one buffer, so a run may pass from one plane into
    // the next.
    const size_t lineLength = static_cast<size_t>(planes) * bytesPerLine;
    std::vector<uint8_t> line(lineLength ? lineLength : 1);
    const uint8_t* cursor = data + kHeaderSize;
    const uint8_t* end = data + length;
    for (int32_t y = 0; y < bitmap->GetHeight() && cursor < end; ++y) {
        // Only a line cut short by the end of the data leaves bytes to clear.
        const size_t written = static_cast<size_t>(DecodeLine(&cursor, end, line.data(), static_cast<int32_t>(lineLength)));
        std::fill(line.begin() + static_cast<long>(written), line.end(), 0);
        uint8_t* row = bitmap->GetRowPtr(y);
        const int32_t rowBytes = bitmap->GetRowBytes();
        if (packed && (bitsPerPixel == 8 || bitsPerPixel == 1)) {
            const int32_t n = bytesPerLine < rowBytes ? bytesPerLine : rowBytes;
            std::memcpy(row, line.data(), static_cast<size_t>(n));
        } else if (packed) {
            const int32_t perByte = 8 / bitsPerPixel;
            for (int32_t x = 0; x < w && x / perByte < bytesPerLine; ++x) {
                // The leftmost pixel sits in the highest bits: with 4 bits, pixel 0 is shifted by
                // 4 and pixel 1 by 0.
                const int shift = 8 - bitsPerPixel * (x % perByte + 1);
                row[x] = static_cast<uint8_t>((line[x / perByte] >> shift) & ((1 << bitsPerPixel) - 1));
            }
        } else if (planar) {
            // Byte k of plane p holds pixels 8k onwards; bytes past the width hold none.
            const int32_t used = bytesPerLine < (w + 7) / 8 ? bytesPerLine : (w + 7) / 8;
            // Plane p supplies bit p of the colour index, so a pixel set in planes 0 and 2 gets
            // index 5.
            for (int32_t plane = 0; plane < planes; ++plane) {
                const uint8_t* bytes = line.data() + static_cast<size_t>(plane) * bytesPerLine;
                for (int32_t k = 0; k < used; ++k)
                    for (int bit = 0; bit < 8 && 8 * k + bit < w; ++bit)
                        if (bytes[k] & (0x80 >> bit)) row[8 * k + bit] |= static_cast<uint8_t>(1 << plane);
            }
        } else {
            const int32_t n = bytesPerLine < w ? bytesPerLine : w;
            for (int32_t x = 0; x < n; ++x) {
                // The file holds whole planes of red, green and blue, while the row wants blue,
                // green, red and a fourth byte, which is not written here.
                row[x * 4 + 2] = line[x];
                row[x * 4 + 1] = line[bytesPerLine + x];
                row[x * 4] = line[2 * bytesPerLine + x];
            }
        }
    }
    bitmap->SetColourCount(0);
    if (format == kTQPixel32Bit) {
        // Colour pictures carry no palette.
    } else if (version == 5 && length >= kHeaderSize + kPaletteBlock && data[length - kPaletteBlock] == 0x0C) {
        // The block is found by counting back from the end: its marker at 769 bytes, its entries
        // from 768. The length test keeps it from overlapping the header.
        const uint8_t* e = data + length - 768;
        for (int i = 0; i < 256; ++i, e += 3) bitmap->SetColourEntry(i, e[0], e[1], e[2]);
    } else if (version == 3) {
        // Version 3 ignores the header's palette and uses a built-in table.
        if (format == kTQPixel1Bit)
            bitmap->InitColourTableToGrayRamp(1);
        else
            bitmap->InitColourTableToRainbow();
    } else {
        // Version 5 data without the block at its end also comes here, and gets just the 16 header
        // colours.
        const int n = format == kTQPixel1Bit ? 2 : 16;
        const uint8_t* e = data + 16;
        for (int i = 0; i < n; ++i, e += 3) bitmap->SetColourEntry(i, e[0], e[1], e[2]);
    }
    bitmap->ResetNextPixel();
    return 0;
}

TQHandle Image2PCX(CDIBitmap* bitmap) {
    if (!bitmap || !bitmap->GetPixels()) return 0;
    const tTQPixelFormat format = bitmap->GetPixelFormat();
    if (format == kTQPixel32Bit) return 0;
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    const int32_t colours = bitmap->GetColourCount();
    const bool eightBit = format == kTQPixel8Bit;
    int32_t bytesPerLine = eightBit ? width : (width + 7) / 8;
    // Lines are padded to four bytes, the most PCX2Image accepts: 10 pixels take 12 bytes at 8
    // bits, or 4 bytes at 1 bit.
    bytesPerLine = (bytesPerLine + 3) / 4 * 4;
    // The header has only 16 bits for the line length.
    if (bytesPerLine > 0xFFFF) return 0;
    uint8_t header[kHeaderSize] = {};
    header[0] = kManufacturer;
    // A 1-bit picture is written as version 3 without its colour table, so PCX2Image gives it a
    // grey ramp.
    header[1] = eightBit ? 5 : 3;
    header[2] = 1;
    header[3] = eightBit ? 8 : 1;
    PutLE16(header + 8, static_cast<uint32_t>(width - 1));
    PutLE16(header + 10, static_cast<uint32_t>(height - 1));
    const _RGBColorTable* table = bitmap->GetColourTable();
    // Up to 16 colours fit in the header; a larger table goes after the lines.
    if (eightBit && colours <= 16) {
        for (int32_t i = 0; i < colours; ++i) {
            header[16 + i * 3] = table[i].red;
            header[17 + i * 3] = table[i].green;
            header[18 + i * 3] = table[i].blue;
        }
    }
    header[65] = 1;
    PutLE16(header + 66, static_cast<uint32_t>(bytesPerLine));
    PutLE16(header + 68, 1);
    int error = 0;
    CImageWriter writer(&error);
    if (error || !writer.PutBytes(header, sizeof header)) return 0;
    std::vector<uint8_t> line(static_cast<size_t>(bytesPerLine));
    // Twice the line is the worst case of Encode, when each byte is 0xC0 or more and differs from
    // its neighbours.
    std::vector<uint8_t> coded(static_cast<size_t>(bytesPerLine) * 2);
    for (int32_t y = 0; y < height; ++y) {
        // A row may be shorter than the padded line, and the rest must not keep bytes of the row
        // before.
        std::fill(line.begin(), line.end(), 0);
        const int32_t n = bytesPerLine < bitmap->GetRowBytes() ? bytesPerLine : bitmap->GetRowBytes();
        std::memcpy(line.data(), bitmap->GetRowPtr(y), static_cast<size_t>(n));
        const int32_t length = Encode(line.data(), coded.data(), bytesPerLine);
        if (!writer.PutBytes(coded.data(), static_cast<uint32_t>(length))) return 0;
    }
    if (eightBit && colours > 16) {
        // The block is written at full size whatever the count, since the reader looks for its
        // marker at a fixed distance from the end; unused entries stay black.
        uint8_t palette[kPaletteBlock] = {};
        palette[0] = 0x0C;
        for (int32_t i = 0; i < colours && i < 256; ++i) {
            palette[1 + i * 3] = table[i].red;
            palette[2 + i * 3] = table[i].green;
            palette[3 + i * 3] = table[i].blue;
        }
        if (!writer.PutBytes(palette, sizeof palette)) return 0;
    }
    return writer.GetAndDetachHandle();
}
