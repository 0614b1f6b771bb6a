// BMP files and packed DIBs. The parser checks every offset and count against
// the data it is given, so a damaged or hostile file is refused, never read
// beyond its end.
#include "framework/graphics/bmpcodec.h"

#include <cstring>
#include <vector>

#include "framework/graphics/codec_rows.h"
#include "framework/graphics/graphicsconv.h"

namespace {

constexpr uint32_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;
constexpr uint32_t kCoreHeaderSize = 12;
// The later Windows headers start with the 40-byte header's fields and hold the
// channel masks at the same place (offset 40) inside the header.
constexpr uint32_t kV4HeaderSize = 108;
constexpr uint32_t kV5HeaderSize = 124;
constexpr uint32_t kMasksAt = 40;

// Stored rows are padded to a multiple of four bytes. Ten pixels of 24 bits are 240 bits: (240 +
// 31) / 32 = 8 words, so 32 bytes for 30 bytes of pixels.
inline int64_t StoredRowBytes(int64_t width, int64_t bits) { return (width * bits + 31) / 32 * 4; }

}  // namespace

// Fills info only after the last check has passed, so a refusal further down leaves it at its
// defaults. The pointers it hands out lead into data, which must outlive them.
int ExtractBMPInfo(tDIBInfo* info, const uint8_t* data, uint32_t length) {
    // 54 bytes hold the file header and a 40-byte header, so the fixed fields read below lie
    // inside the data before the real header size is known.
    if (!info || !data || length < 54) return -1;
    *info = tDIBInfo{};
    const bool fileHeader = data[0] == 'B' && data[1] == 'M';
    const uint32_t headerAt = fileHeader ? kFileHeaderSize : 0;
    const uint8_t* h = data + headerAt;
    const uint32_t headerSize = GetLE32(h);
    const bool core = headerSize == kCoreHeaderSize;
    if (!core && headerSize != kInfoHeaderSize && headerSize != kV4HeaderSize && headerSize != kV5HeaderSize)
        return -1;
    if (uint64_t(headerAt) + headerSize > length) return -1;
    int64_t width, height;
    uint32_t bits, compression = 0, coloursUsed = 0;
    int16_t entrySize;
    if (!core) {
        // Read as signed because a negative height marks rows stored top-down. The 12-byte header
        // has unsigned 16-bit sizes and so is bottom-up.
        width = static_cast<int32_t>(GetLE32(h + 4));
        height = static_cast<int32_t>(GetLE32(h + 8));
        bits = GetLE16(h + 14);
        compression = GetLE32(h + 16);
        coloursUsed = GetLE32(h + 32);
        entrySize = 4;
    } else {
        width = GetLE16(h + 4);
        height = GetLE16(h + 6);
        bits = GetLE16(h + 10);
        entrySize = 3;
    }
    // A colour table cannot hold more colours than the pixels can tell apart.
    if (bits < 32 && coloursUsed > (uint64_t(1) << bits)) return -1;
    const bool topDown = height < 0;
    // The value is held in 64 bits, so even the lowest 32-bit height can be negated without
    // overflow.
    if (topDown) height = -height;
    if (!TQPictureSizeOK(width, height)) return -1;
    int64_t entries = 0;
    // A count of zero means a full table, 256 entries at 8 bits.
    if (bits <= 8) entries = coloursUsed ? coloursUsed : (int64_t(1) << bits);
    const bool bitfields = compression == BI_BITFIELDS && (bits == 16 || bits == 32);
    int64_t pixelOffset;
    if (fileHeader) {
        pixelOffset = GetLE32(data + 10);
    } else {
        // A packed DIB stores no pixel offset, so it is added up from what precedes the pixels. An
        // 8-bit picture with a 40-byte header and a full table starts at 40 + 256 * 4 = 1064. The
        // 12 bytes of masks count only after a 40-byte header, as the longer ones contain them.
        pixelOffset = int64_t(headerSize) + (bitfields && headerSize == kInfoHeaderSize ? 12 : 0) + entries * entrySize;
    }
    // The part of the colour table or masks a reader uses must lie inside the data.
    const uint8_t* table = nullptr;
    const int64_t tableAt = int64_t(headerAt) + headerSize;
    if (bits <= 8) {
        if (tableAt + (entries < 256 ? entries : 256) * entrySize > length) return -1;
        table = data + tableAt;
    }
    const uint8_t* masks = nullptr;
    if (compression == BI_BITFIELDS && !core) {
        if (int64_t(headerAt) + kMasksAt + 12 > length) return -1;
        masks = h + kMasksAt;
        // Pictures deeper than 8 bits have no table here, so the field points at the masks
        // instead.
        if (!table) table = masks;
    }
    // Padding counts for the last row too, so a file cut short inside it is refused.
    const int64_t needed = pixelOffset + height * StoredRowBytes(width, bits);
    if (pixelOffset < 0 || needed > length) return -1;
    info->header = h;
    info->pixels = data + pixelOffset;
    info->colourTable = table;
    info->width = static_cast<int32_t>(width);
    info->height = static_cast<int32_t>(height);
    info->colourEntries = static_cast<int32_t>(entries > INT32_MAX ? INT32_MAX : entries);
    info->entrySize = entrySize;
    info->bitsPerPixel = static_cast<uint16_t>(bits);
    info->topDown = topDown;
    info->compression = compression;
    info->headerSize = headerSize;
    info->pixelOffset = static_cast<uint32_t>(pixelOffset);
    if (bits == 16) {
        static const uint32_t kDefaults[3] = {0x7C00, 0x03E0, 0x001F};
        for (int i = 0; i < 3; ++i) {
            // A missing or zero mask falls back to its channel's 5-5-5 default, so no channel is
            // left without bits.
            const uint32_t m = masks ? GetLE32(masks + 4 * i) : 0;
            info->masks[i] = m ? m : kDefaults[i];
        }
    }
    return 0;
}

// Pictures of up to 8 bits become 8-bit indexes with a colour table, deeper ones 32-bit pixels.
int BMP2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap) {
    tDIBInfo info;
    if (!data || length < 26 || !bitmap || ExtractBMPInfo(&info, data, length) != 0) return kTQErrGraphicsMalformed;
    const uint32_t bits = info.bitsPerPixel;
    // The parser does not limit the depth: 2 bits would pass it, but there is no conversion for
    // that below.
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return kTQErrGraphicsMalformed;
    // Run-length coded rows are not decoded.
    if (info.compression != BI_RGB && info.compression != BI_BITFIELDS) return kTQErrGraphicsMalformed;
    const tTQPixelFormat format = bits > 8 ? kTQPixel32Bit : kTQPixel8Bit;
    if (!bitmap->AllocatePixels(info.width, info.height, format)) return kTQErrGraphicsMemory;
    bitmap->SetGrey(0);
    if (format == kTQPixel8Bit) {
        if (!info.colourTable) return kTQErrGraphicsMalformed;
        bitmap->SetColourCount(0);
        const int32_t n = info.colourEntries < 256 ? info.colourEntries : 256;
        for (int32_t i = 0; i < n; ++i) {
            // Stepping by entrySize serves both table forms; each entry begins blue, green, red.
            const uint8_t* e = info.colourTable + i * info.entrySize;
            bitmap->SetColourEntry(i, e[2], e[1], e[0]);
        }
    }
    const size_t dataBytes = (static_cast<size_t>(info.width) * bits + 7) / 8;
    const size_t stored = static_cast<size_t>(StoredRowBytes(info.width, bits));
    for (int32_t i = 0; i < info.height; ++i) {
        // In a bottom-up picture of five rows, stored row 0 goes to image row 4.
        uint8_t* row = bitmap->GetRowPtr(info.topDown ? i : info.height - 1 - i);
        std::memset(row, 0, static_cast<size_t>(bitmap->GetRowBytes()));
        // Only the pixel bytes are copied, without the padding. They land at the front of the
        // destination row, which is then widened in place: five 4-bit pixels arrive as 3 bytes and
        // become 5.
        std::memcpy(row, info.pixels + i * stored, dataBytes);
        switch (bits) {
        case 1: Map1BppTo8pp(row, info.width); break;
        case 4: Map4BppTo8pp(row, info.width); break;
        case 16: Map16BppTo32Bpp(row, info.width * 4, info.masks); break;
        case 24: Map24BppTo32Bpp(row, info.width * 4); break;
        default: break;
        }
    }
    bitmap->ResetNextPixel();
    return 0;
}

// Writes 32-bit pictures as 24 bits, dropping the fourth byte of each pixel, and indexed ones at
// the smallest depth that holds their colours.
TQHandle Image2Bmp(CDIBitmap* bitmap) {
    if (!bitmap || !bitmap->GetPixels() || bitmap->GetWidth() <= 0 || bitmap->GetHeight() <= 0) return 0;
    const tTQPixelFormat format = bitmap->GetPixelFormat();
    if (format == kTQPixel8Bit) bitmap->Normalize();
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    int32_t n = 0;
    int bits = 24;
    if (format == kTQPixel1Bit) {
        // The packed rows hold one bit per pixel whatever the table says.
        bits = 1;
        n = 2;
    } else if (format == kTQPixel8Bit) {
        n = bitmap->GetColourCount();
        // Five colours give 4 bits, seventeen give 8.
        bits = n <= 2 ? 1 : (n <= 16 ? 4 : 8);
    }
    const uint32_t rowBytes = static_cast<uint32_t>(StoredRowBytes(width, bits));
    // With five colours the pixels start at 54 + 4 * 5 = 74. A 10 x 3 picture then has 8-byte rows
    // and a file size of 74 + 24 = 98.
    const uint32_t offset = 54 + 4 * n;
    uint8_t header[54] = {};
    header[0] = 'B';
    header[1] = 'M';
    PutLE32(header + 2, offset + rowBytes * static_cast<uint32_t>(height));
    PutLE32(header + 10, offset);
    PutLE32(header + 14, kInfoHeaderSize);
    PutLE32(header + 18, static_cast<uint32_t>(width));
    PutLE32(header + 22, static_cast<uint32_t>(height));
    PutLE16(header + 26, 1);
    PutLE16(header + 28, static_cast<uint32_t>(bits));
    PutLE32(header + 46, static_cast<uint32_t>(n));
    int error = 0;
    CImageWriter writer(&error);
    if (error || !writer.PutBytes(header, sizeof header)) return 0;
    const _RGBColorTable* table = bitmap->GetColourTable();
    for (int32_t i = 0; i < n; ++i) {
        const uint8_t entry[4] = {table[i].blue, table[i].green, table[i].red, 0};
        if (!writer.PutBytes(entry, 4)) return 0;
    }
    std::vector<uint8_t> out(rowBytes);
    // The header's height is positive, which means bottom-up, so the last row is written first.
    for (int32_t y = height - 1; y >= 0; --y) {
        const uint8_t* s = bitmap->GetRowPtr(y);
        // The buffer is reused, and the 1-bit and 4-bit branches only OR bits in, so leftovers
        // from the previous row would show. Clearing also zeroes the padding.
        std::fill(out.begin(), out.end(), 0);
        if (format == kTQPixel1Bit) {
            std::memcpy(out.data(), s, (static_cast<size_t>(width) + 7) / 8);
        } else if (format == kTQPixel32Bit) {
            for (int32_t x = 0; x < width; ++x) {
                out[x * 3] = s[x * 4];
                out[x * 3 + 1] = s[x * 4 + 1];
                out[x * 3 + 2] = s[x * 4 + 2];
            }
        } else if (bits == 1) {
            // The leftmost pixel takes the highest bit: x = 3 sets 0x10.
            for (int32_t x = 0; x < width; ++x)
                if (s[x] & 1) out[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
        } else if (bits == 4) {
            // Even pixels take the high half of the byte, so indexes 5 and 10 make 0x5A.
            for (int32_t x = 0; x < width; ++x) out[x >> 1] |= static_cast<uint8_t>((s[x] & 0x0F) << ((x & 1) ? 0 : 4));
        } else {
            std::memcpy(out.data(), s, static_cast<size_t>(width));
        }
        if (!writer.PutBytes(out.data(), rowBytes)) return 0;
    }
    return writer.GetAndDetachHandle();
}
