// Windows bitmaps written as colour icons ('cicn' data) for the clipboard and
// drags.
#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/handles.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/pictwriter.h"

namespace {

// Builds a colour icon record from a Windows bitmap in a single new handle. The parts lie in the
// order ParseCicn expects: header, mask, one-bit image, colour table, pixels. The cursor `at`
// moves through them, so the blocks must be written in that sequence and add up to the size
// computed beforehand.
constexpr uint32_t kFixed72 = 72u << 16;
constexpr size_t kTableHeader = 8;

void PutRect(uint8_t* p, int height, int width) {
    // The order is top, left, bottom, right, with the corner at 0, 0, so bottom and right equal
    // height and width.
    PutBE16(p, 0), PutBE16(p + 2, 0), PutBE16(p + 4, uint16_t(height)), PutBE16(p + 6, uint16_t(width));
}

}  // namespace

TQHandle BmpToMacCIcon(HBITMAP bitmap, HPALETTE palette) {
    BITMAPINFOHEADER* header = nullptr;
    int rowBytes = 0;
    uint8_t* pixels = GetBitmapInfo(bitmap, palette, &header, &rowBytes);
    if (!pixels) return 0;
    const int width = int(header->biWidth), height = int(header->biHeight), bits = header->biBitCount;
    TQHandle icon = 0;
    // The row length shares its word with flag bits and must stay below 0x4000, while bounds are
    // signed words. These limits also keep the total size within 32 bits.
    if (rowBytes < 0x4000 && width <= 0x7FFF && height <= 0x7FFF) {
        uint8_t map[256] = {}, order[256] = {};
        const int colours = ObtainColours(map, order, rowBytes, height, pixels, bits);
        const size_t maskRowBytes = (size_t(width) + 7) / 8;
        const size_t maskBytes = maskRowBytes * size_t(height);
        // The mask and the one-bit image are equally large, hence the factor 2. A 16 by 16 bitmap
        // with 8-byte rows and 16 colours takes 16 * (8 + 4) + 128 + 82 + 8 = 410 bytes.
        const size_t size = size_t(height) * (size_t(rowBytes) + 2 * maskRowBytes) + 8 * size_t(colours) +
                            kCicnHeaderSize + kTableHeader;
        icon = TQNewHandleClr(uint32_t(size));
        uint8_t state = 0;
        auto* p = icon ? static_cast<uint8_t*>(TQLock(icon, &state)) : nullptr;
        if (p) {
            // The header, big-endian; every base address and handle is 0.
            PutBE16(p + 4, uint16_t(rowBytes | 0x8000));
            PutRect(p + 6, height, width);
            PutBE32(p + 22, kFixed72);
            PutBE32(p + 26, kFixed72);
            PutBE16(p + 32, uint16_t(bits));
            PutBE16(p + 34, 1);
            PutBE16(p + 36, uint16_t(bits));
            PutBE16(p + 54, uint16_t(maskRowBytes));
            PutRect(p + 56, height, width);
            PutBE16(p + 68, uint16_t(maskRowBytes));
            PutRect(p + 70, height, width);
            // Opaque everywhere, and a black one-bit image.
            uint8_t* at = p + kCicnHeaderSize;
            std::memset(at, 0xFF, 2 * maskBytes);
            at += 2 * maskBytes;
            // The table stores its last index, so 16 colours are written as 15 and the reader adds
            // the one back.
            PutBE16(at + 6, uint16_t(colours - 1));  // seed and flags 0
            at += kTableHeader;
            tColorSpec specs[256];
            CopyColourTable(reinterpret_cast<const RGBQUAD*>(reinterpret_cast<uint8_t*>(header) + header->biSize),
                            specs, colours, order);
            for (int i = 0; i < colours; ++i, at += 8) {
                PutBE16(at, specs[i].value);
                PutBE16(at + 2, specs[i].red);
                PutBE16(at + 4, specs[i].green);
                PutBE16(at + 6, specs[i].blue);
            }
            // The table loop has left `at` just past the last entry, where the pixels begin. `map`
            // must come from the same ObtainColours call as `order`, or pixels and table would
            // disagree.
            CopyColourBitmap(pixels, at, rowBytes, height, map, bits);
            TQUnLock(icon, state);
        } else {
            TQDispose(&icon);
        }
    }
    // Both buffers are released whether or not an icon was made, and only after the colours behind
    // the header have been copied.
    TQDisposPtr(pixels);
    TQDisposPtr(header);
    return icon;
}
