// Windows bitmaps written as version 2 pictures holding one PixMap opcode.
#include "framework/graphics/pictwriter.h"

#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/handles.h"
#include "framework/graphics/drawing.h"
#include "platform/winuser.h"

namespace {

// Turns a Windows bitmap into a Mac picture held in a handle. BmpToMacPict drives the work:
// GetBitmapInfo fetches the rows and colour table, ObtainColours renumbers the colours in use, and
// the header, the reordered table and the flipped rows are then written one after another. The map
// and order arrays made by ObtainColours must be used together, since the pixels go through one
// and the colour table through the other. All output is big-endian and goes into a handle sized
// beforehand for the worst case.
constexpr size_t kHeaderBlock = sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD);
constexpr uint32_t kFixed72 = 72u << 16;
constexpr int kMaxRun = 127;
// Rows of fewer bytes than this are written raw (BitsRect), longer ones packed.
constexpr int kPackedRowBytes = 8;

// Translates a whole byte of pixels at once. At 4 bits both nibbles are mapped: with map[15] = 0
// and map[3] = 1, byte F3 becomes 01. Inverting a 1-bit byte equals the 0/1 swap that
// ObtainColours sets up.
uint8_t Translate(uint8_t byte, const uint8_t map[256], int bitCount) {
    switch (bitCount) {
    case 1: return uint8_t(~byte);
    case 4: return uint8_t((map[byte >> 4] & 0x0F) << 4 | (map[byte & 0x0F] & 0x0F));
    default: return map[byte];
    }
}

// The writing position of a picture being built, big-endian.
struct Out {
    uint8_t* p;
    void Word(uint16_t v) { PutBE16(p, v), p += 2; }
    void Long(uint32_t v) { PutBE32(p, v), p += 4; }
    // Sides go out in QuickDraw order: top, left, bottom, right.
    void Rect(int height, int width) { Word(0), Word(0), Word(uint16_t(height)), Word(uint16_t(width)); }
};

}  // namespace

int DibNumColors(const BITMAPINFOHEADER* header) {
    // The size is tested first because a 12-byte core header ends before biClrUsed.
    if (header->biSize >= sizeof(BITMAPINFOHEADER) && header->biClrUsed) return int(header->biClrUsed);
    switch (header->biBitCount) {
    case 1: return 2;
    case 4: return 16;
    case 8: return 256;
    default: return 0;
    }
}

int PaletteSize(const BITMAPINFOHEADER* header) {
    return DibNumColors(header) * (header->biSize == 12 ? 3 : 4);
}

uint8_t* GetBitmapInfo(HBITMAP bitmap, HPALETTE palette, BITMAPINFOHEADER** header, int* rowBytes) {
    if (!bitmap || !header || !rowBytes) return nullptr;
    *header = nullptr;
    BITMAP bm{};
    if (!GetObjectA(bitmap, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
    int bits = bm.bmBitsPixel;
    if (bits > 8) bits = 8;  // the colours are mapped into the palette
    else if (bits == 1 && bm.bmPlanes > 1) bits = bm.bmPlanes;
    // Depths a DIB palette format does not offer here, such as 2, are raised to 8.
    if (bits != 1 && bits != 4 && bits != 8) bits = 8;

    // Room for 256 colours is reserved whatever the depth, because GetDIBits writes the colour
    // table right behind the header.
    auto* info = static_cast<BITMAPINFOHEADER*>(TQNewPtr(kHeaderBlock));
    if (!info) return nullptr;
    std::memset(info, 0, kHeaderBlock);
    info->biSize = sizeof(BITMAPINFOHEADER);
    info->biWidth = bm.bmWidth;
    info->biHeight = bm.bmHeight;
    info->biPlanes = 1;
    info->biBitCount = WORD(bits);

    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    if (screen) ReleaseDC(nullptr, screen);
    if (!memory) {
        TQDisposPtr(info);
        return nullptr;
    }
    HPALETTE use = palette ? palette : ghPalette;
    HPALETTE old = use ? SelectPalette(memory, use, FALSE) : nullptr;
    if (use) RealizePalette(memory);

    uint8_t* rows = nullptr;
    auto* bmi = reinterpret_cast<BITMAPINFO*>(info);
    // The call without a buffer only fills in the header, including biSizeImage; the second call,
    // below, fetches the rows.
    if (GetDIBits(memory, bitmap, 0, UINT(bm.bmHeight), nullptr, bmi, DIB_RGB_COLORS)) {
        // DIB rows are padded to 4 bytes: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 = 2
        // longs, so 8 bytes.
        const int64_t stride = ((int64_t(bits) * bm.bmWidth + 31) / 32) * 4;
        const int64_t bytes = info->biSizeImage && info->biSizeImage / DWORD(bm.bmHeight) >= stride
                                  ? int64_t(info->biSizeImage / DWORD(bm.bmHeight))
                                  : stride;
        *rowBytes = int(bytes);
        info->biSizeImage = DWORD(bytes * bm.bmHeight);
        rows = static_cast<uint8_t*>(TQNewPtr(info->biSizeImage));
        if (rows && !GetDIBits(memory, bitmap, 0, UINT(bm.bmHeight), rows, bmi, DIB_RGB_COLORS)) {
            TQDisposPtr(rows);
            rows = nullptr;
        }
    }
    if (old) SelectPalette(memory, old, FALSE);
    DeleteDC(memory);
    // On failure the header block is freed here and *header is still null, so the caller has
    // nothing to free.
    if (!rows) {
        TQDisposPtr(info);
        return nullptr;
    }
    *header = info;
    return rows;
}

int ObtainColours(uint8_t map[256], uint8_t order[256], int rowBytes, int rows, const uint8_t* pixels, int bitCount) {
    if (bitCount == 1) {
        map[0] = 1, map[1] = 0;
        order[0] = 1, order[1] = 0;
        return 2;
    }
    bool used[256] = {};
    // Whole rows are scanned, padding included, so a value found only in the padding also gets a
    // table entry. The padding is translated with the pixels later and needs a valid index too.
    const size_t total = size_t(rowBytes) * size_t(rows);
    for (size_t i = 0; i < total; ++i) {
        if (bitCount == 4) {
            used[pixels[i] >> 4] = true;
            used[pixels[i] & 0x0F] = true;
        } else {
            used[pixels[i]] = true;
        }
    }
    int n = 0;
    // If the rows use 0, 7 and 255, the order is 255, 7, 0, and map[255] = 0, map[7] = 1, map[0] =
    // 2. Going down from 255 is what puts the highest old value at index 0.
    for (int value = 255; value >= 0; --value) {
        if (!used[value]) continue;
        order[n] = uint8_t(value);
        map[value] = uint8_t(n);
        ++n;
    }
    return n;
}

void CopyColourBitmap(const uint8_t* pixels, uint8_t* output, int rowBytes, int rows, const uint8_t map[256],
                      int bitCount) {
    for (int y = 0; y < rows; ++y) {
        // Input rows are stored bottom-up, so output row 0 comes from the last one: with 3 rows, y
        // = 0 reads row 2.
        const uint8_t* in = pixels + size_t(rows - 1 - y) * size_t(rowBytes);
        for (int x = 0; x < rowBytes; ++x) *output++ = Translate(in[x], map, bitCount);
    }
}

void CopyColourTable(const RGBQUAD* table, tColorSpec* output, int count, const uint8_t order[256]) {
    for (int i = 0; i < count; ++i) {
        const RGBQUAD& c = table[order[i]];
        // The 8-bit component goes into the high byte: 0x80 becomes 0x8000.
        output[i] = {uint16_t(i), uint16_t(c.rgbRed << 8), uint16_t(c.rgbGreen << 8), uint16_t(c.rgbBlue << 8)};
    }
}

size_t FillDest(const uint8_t* input, uint8_t* output, int count) {
    if (count > 0) {
        // A literal's count byte is one less than its length: 5 bytes are written as 04 and the
        // bytes themselves.
        output[0] = uint8_t(count - 1);
        std::memcpy(output + 1, input, size_t(count));
        return size_t(count) + 1;
    }
    if (count < 0) {
        // A repeat's count byte is negative: count -5 gives -4, stored as FC, followed by the one
        // repeated byte.
        output[0] = uint8_t(count + 1);
        output[1] = input[0];
        return 2;
    }
    return 0;
}

// Bytes collect in an open literal until three equal ones start a repeat. AA AA AA BB CC becomes
// FE AA, then 01 BB CC. Pairs stay in the literal, since a two-byte repeat would save nothing.
size_t PackBits(const uint8_t* input, uint8_t* output, size_t length) {
    size_t written = 0, pos = 0, literal = 0;  // literal: start of the open literal run
    auto threeEqual = [&](size_t at) {
        return at + 2 < length && input[at] == input[at + 1] && input[at] == input[at + 2];
    };
    while (pos < length) {
        if (threeEqual(pos)) {
            // The open literal must go out before the repeat to keep the bytes in order.
            if (pos > literal) written += FillDest(input + literal, output + written, int(pos - literal));
            size_t run = 1;
            while (pos + run < length && run < kMaxRun && input[pos + run] == input[pos]) ++run;
            written += FillDest(input + pos, output + written, -int(run));
            pos += run;
            literal = pos;
            continue;
        }
        ++pos;
        // A full literal is closed at 127 bytes, so the count passed to FillDest never exceeds
        // kMaxRun.
        if (pos - literal == kMaxRun) {
            written += FillDest(input + literal, output + written, kMaxRun);
            literal = pos;
        }
    }
    if (pos > literal) written += FillDest(input + literal, output + written, int(pos - literal));
    return written;
}

size_t PackAndFlipBmpBytes(const uint8_t* pixels, uint8_t* output, int rowBytes, int width, int rows,
                           const uint8_t map[256], int bitCount) {
    (void)width;
    uint8_t row[0x4000];
    // Up to 250 bytes a one-byte count is enough: 250 bytes pack into at most 250 + 376 / 127 =
    // 252.
    const bool wordCount = rowBytes > 250;
    // Each row is translated in the fixed buffer before packing, so wider rows are refused with 0
    // bytes written.
    if (rowBytes <= 0 || size_t(rowBytes) > sizeof row) return 0;
    size_t written = 0;
    for (int y = 0; y < rows; ++y) {
        const uint8_t* in = pixels + size_t(rows - 1 - y) * size_t(rowBytes);
        for (int x = 0; x < rowBytes; ++x) row[x] = Translate(in[x], map, bitCount);
        // The count's place is reserved before the row and filled in once the packed length is
        // known.
        uint8_t* count = output + written;
        written += wordCount ? 2 : 1;
        const size_t packed = PackBits(row, output + written, size_t(rowBytes));
        written += packed;
        if (wordCount) PutBE16(count, uint16_t(packed));
        else *count = uint8_t(packed);
    }
    return written;
}

TQHandle BmpToMacPict(HBITMAP bitmap, HPALETTE palette) {
    BITMAPINFOHEADER* header = nullptr;
    int rowBytes = 0;
    uint8_t* pixels = GetBitmapInfo(bitmap, palette, &header, &rowBytes);
    if (!pixels) return 0;
    // Mac row bytes keep 14 bits; wider rows cannot be written.
    const int width = int(header->biWidth), height = int(header->biHeight), bits = header->biBitCount;
    TQHandle pict = 0;
    if (rowBytes < 0x4000 && width <= 0x7FFF && height <= 0x7FFF) {
        uint8_t map[256] = {}, order[256] = {};
        const int n = ObtainColours(map, order, rowBytes, height, pixels, bits);
        const size_t image = size_t(rowBytes) * size_t(height);
        // The 126 bytes are everything written before the image apart from the 8 per colour, and
        // the final 2 are the end opcode. Twice the image covers the worst packing, the row counts
        // and the pad byte: an 8-byte row takes at most 8 + 1 + 1 = 10 bytes. Any field added
        // below must be added here too.
        pict = TQNewHandle(uint32_t(126 + 8 * size_t(n) + 2 * image + 2));
        uint8_t state = 0;
        auto* base = pict ? static_cast<uint8_t*>(TQLock(pict, &state)) : nullptr;
        if (base) {
            // The first two bytes are left for the size word, which is written last.
            Out o{base + 2};
            o.Rect(height, width);
            // These are the version opcode with version 2, then the header opcode, whose data
            // starts with -2 and so continues with two resolutions and a source rectangle.
            o.Word(0x0011), o.Word(0x02FF), o.Word(0x0C00), o.Word(0xFFFE), o.Word(0);
            o.Long(kFixed72), o.Long(kFixed72);
            o.Rect(height, width);
            o.Long(0);
            // The clip region is a plain rectangle: 10 bytes, counting its own size word.
            o.Word(0x0001), o.Word(10);
            o.Rect(height, width);
            // DIB rows are multiples of 4 bytes, so only 4-byte rows are written raw. At 1 bit, 32
            // pixels go raw and 33 are packed.
            o.Word(rowBytes < kPackedRowBytes ? 0x0090 : 0x0098);
            // The top bit marks a PixMap rather than a one-bit BitMap; this is why rowBytes has to
            // stay below 0x4000.
            o.Word(uint16_t(rowBytes | 0x8000));
            o.Rect(height, width);
            o.Word(0), o.Word(0), o.Long(0);
            o.Long(kFixed72), o.Long(kFixed72);
            o.Word(0), o.Word(uint16_t(bits)), o.Word(1), o.Word(uint16_t(bits));
            o.Long(0), o.Long(0), o.Long(0);
            // The table's size field holds the last index, not the number of entries.
            o.Long(kPictWriterSeed), o.Word(0), o.Word(uint16_t(n - 1));
            tColorSpec specs[256];
            CopyColourTable(reinterpret_cast<const RGBQUAD*>(reinterpret_cast<uint8_t*>(header) + header->biSize),
                            specs, n, order);
            for (int i = 0; i < n; ++i) o.Word(specs[i].value), o.Word(specs[i].red), o.Word(specs[i].green),
                                        o.Word(specs[i].blue);
            // The source and destination rectangles are equal, so the picture is drawn unscaled;
            // the word after them is transfer mode 0, a plain copy.
            o.Rect(height, width);
            o.Rect(height, width);
            o.Word(0);
            size_t data;
            if (rowBytes < kPackedRowBytes) {
                CopyColourBitmap(pixels, o.p, rowBytes, height, map, bits);
                data = image;
            } else {
                data = PackAndFlipBmpBytes(pixels, o.p, rowBytes, width, height, map, bits);
            }
            o.p += data;
            // Version 2 opcodes start on even offsets, so odd image data gets a pad byte before
            // the end opcode.
            if (data & 1) *o.p++ = 0;
            o.Word(0x00FF);
            const size_t total = size_t(o.p - base);
            // The size word keeps only the low 16 bits: a total of 70000 is stored as 4464. The
            // full length is the handle's size, set below.
            PutBE16(base, uint16_t(total));
            TQUnLock(pict, state);
            TQSetHandleSize(pict, uint32_t(total));
        } else {
            TQDispose(&pict);
        }
    }
    TQDisposPtr(pixels);
    TQDisposPtr(header);
    return pict;
}
