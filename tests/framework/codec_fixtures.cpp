/*
 * Builds small pictures and encoded image streams for codec tests. Pictures start as plain RGB and
 * move to and from CDIBitmap or PNM, while BMP, PCX and cursor streams are written byte by byte
 * from layout descriptions, so a test can also describe streams that a real encoder would not
 * write. The malformed sets mostly take one good stream and change one thing in each copy.
 * SeedCorpora collects these sets, adds PNG and JPEG data from the real encoders, and last derives
 * the picture seeds from the accepted entries. The remaining helpers move bytes between handles,
 * files and shell commands.
 */
#include "tests/framework/codec_fixtures.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

#include "foundation/handles.h"
#include "framework/graphics/jpegcodec.h"
#include "framework/graphics/pngcodec.h"
#include "tests/support/test_home.h"

namespace codectest {

namespace {

// Writes the low byte first and drops anything above 16 bits, which is what lets Le32 pass its
// value unmasked: 0x12345678 is stored as 78 56 34 12. The buffer must already reach past the last
// byte written.
void Le16(Bytes& b, size_t at, uint32_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Le32(Bytes& b, size_t at, uint32_t v) {
    Le16(b, at, v);
    Le16(b, at + 2, v >> 16);
}

}  // namespace

// Paints 2 by 2 blocks whose colour number counts up along each row of blocks and wraps at
// colours, which must not be 0. A colour depends only on the low byte of its number, so at most
// 256 differ.
Rgb Pattern(int width, int height, int colours) {
    Rgb rgb;
    rgb.width = width;
    rgb.height = height;
    rgb.px.resize(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With width 13 a row holds 7 blocks, the half block at the edge included. Pixel (4,
            // 2) lies in block 2 of row 1, so with 5 colours it gets (2 + 7) % 5 = 4, which is the
            // colour (4, 251, 28).
            const int i = (x / 2 + (y / 2) * ((width + 1) / 2)) % colours;
            uint8_t* p = rgb.at(x, y);
            p[0] = static_cast<uint8_t>(i);
            p[1] = static_cast<uint8_t>(255 - i);
            p[2] = static_cast<uint8_t>((i * 7) & 0xFF);
        }
    return rgb;
}

// Reads 1, 8 and 32 bit bitmaps into RGB. The buffer starts zeroed, so a bitmap in another pixel
// format comes out black.
Rgb FromBitmap(const CDIBitmap& bitmap) {
    Rgb rgb;
    rgb.width = bitmap.GetWidth();
    rgb.height = bitmap.GetHeight();
    rgb.px.resize(static_cast<size_t>(rgb.width) * rgb.height * 3);
    const _RGBColorTable* table = bitmap.GetColourTable();
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x) {
            uint8_t* p = rgb.at(x, y);
            const uint8_t* row = bitmap.GetRowPtr(y);
            switch (bitmap.GetPixelFormat()) {
            case kTQPixel1Bit: {
                // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1, shifted
                // right by 5.
                const auto& c = table[(row[x >> 3] >> (7 - (x & 7))) & 1];
                p[0] = c.red, p[1] = c.green, p[2] = c.blue;
                break;
            }
            case kTQPixel8Bit: {
                const auto& c = table[row[x]];
                p[0] = c.red, p[1] = c.green, p[2] = c.blue;
                break;
            }
            // A 32-bit pixel is stored blue first, so the bytes are swapped back to red, green,
            // blue. ToBitmap32 writes the same order.
            case kTQPixel32Bit: p[0] = row[x * 4 + 2], p[1] = row[x * 4 + 1], p[2] = row[x * 4]; break;
            }
        }
    return rgb;
}

// Builds the palette as it goes, giving each new colour the next index in reading order. The
// picture may have at most 256 colours, because the index is stored in one byte.
void ToBitmap8(const Rgb& rgb, CDIBitmap& bitmap) {
    bitmap.AllocatePixels(rgb.width, rgb.height, kTQPixel8Bit);
    bitmap.ClearPixels();
    // The table has to start empty, so that its final size is the number of colours actually met.
    bitmap.SetColourCount(0);
    std::map<uint32_t, int> index;
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x) {
            const uint8_t* p = rgb.at(x, y);
            const uint32_t key = (p[0] << 16) | (p[1] << 8) | p[2];
            auto it = index.find(key);
            if (it == index.end()) {
                // The size is read before the insert, so it is the first free index.
                const int i = static_cast<int>(index.size());
                it = index.emplace(key, i).first;
                bitmap.SetColourEntry(i, p[0], p[1], p[2]);
            }
            bitmap.GetRowPtr(y)[x] = static_cast<uint8_t>(it->second);
        }
    // No palette index is -1, so no colour of the table is treated as transparent.
    bitmap.SetTransparentIndex(-1);
}

void ToBitmap32(const Rgb& rgb, CDIBitmap& bitmap) {
    bitmap.AllocatePixels(rgb.width, rgb.height, kTQPixel32Bit);
    for (int y = 0; y < rgb.height; ++y)
        for (int x = 0; x < rgb.width; ++x) {
            const uint8_t* p = rgb.at(x, y);
            uint8_t* d = bitmap.GetRowPtr(y) + x * 4;
            d[0] = p[2], d[1] = p[1], d[2] = p[0], d[3] = 0;
        }
}

Bytes WritePpm(const Rgb& rgb) {
    const std::string head = "P6\n" + std::to_string(rgb.width) + " " + std::to_string(rgb.height) + "\n255\n";
    Bytes out(head.begin(), head.end());
    out.insert(out.end(), rgb.px.begin(), rgb.px.end());
    return out;
}

// Reads binary PNM with three samples (P6) or one grey sample (P5) per pixel and a maximum of 255.
// The header sizes must be numbers, as std::stoi throws otherwise. When it returns false, the
// fields of out may already have changed.
bool ReadPnm(const Bytes& data, Rgb& out) {
    size_t at = 0;
    // Skips spaces and # comments, then collects up to the next space and leaves the position on
    // that space. At the end of the data it returns an empty string.
    auto token = [&]() {
        std::string t;
        while (at < data.size()) {
            if (data[at] == '#') {
                while (at < data.size() && data[at] != '\n') ++at;
            } else if (isspace(data[at])) {
                ++at;
            } else {
                break;
            }
        }
        while (at < data.size() && !isspace(data[at])) t += static_cast<char>(data[at++]);
        return t;
    };
    const std::string magic = token();
    if (magic != "P6" && magic != "P5") return false;
    out.width = std::stoi(token());
    out.height = std::stoi(token());
    const int maxval = std::stoi(token());
    // Steps over the one whitespace byte that ends the header. Skipping more would be wrong, since
    // the first samples may themselves have values such as 10 or 32 that look like whitespace.
    ++at;
    if (maxval != 255) return false;
    const size_t n = static_cast<size_t>(out.width) * out.height;
    out.px.resize(n * 3);
    if (magic == "P6") {
        if (data.size() < at + n * 3) return false;
        std::memcpy(out.px.data(), data.data() + at, n * 3);
    } else {
        if (data.size() < at + n) return false;
        // A grey sample is copied to red, green and blue, so callers compare P5 and P6 output in
        // the same way.
        for (size_t i = 0; i < n; ++i) out.px[i * 3] = out.px[i * 3 + 1] = out.px[i * 3 + 2] = data[at + i];
    }
    return true;
}

// ---------------------------------------------------------------------------
// BMP
// ---------------------------------------------------------------------------
Bytes MakeBmp(const BmpLayout& s) {
    const size_t headerSize = s.coreHeader ? 12 : 40;
    const size_t entrySize = s.coreHeader ? 3 : 4;
    const size_t fileHeader = s.fileHeader ? 14 : 0;
    const size_t masks = s.compression == 3 ? 12 : 0;
    const size_t table = s.palette.size() * entrySize;
    const size_t offset = fileHeader + headerSize + masks + table;
    // Rows are padded to whole 32-bit words: 7 pixels of 8 bits are 56 bits, and (56 + 31) / 32 *
    // 4 gives 8 bytes.
    const size_t rowBytes = (static_cast<size_t>(s.width) * s.bits + 31) / 32 * 4;
    // The zero fill matters: fields not set below stay 0, and the 1 and 4 bit pixels are ORed into
    // their bytes.
    Bytes b(offset + rowBytes * s.height, 0);
    if (s.fileHeader) {
        b[0] = 'B', b[1] = 'M';
        Le32(b, 2, static_cast<uint32_t>(b.size()));
        Le32(b, 10, static_cast<uint32_t>(offset));
    }
    const size_t h = fileHeader;
    Le32(b, h, static_cast<uint32_t>(headerSize));
    // The 12-byte header has 16-bit sizes and no fields for compression or colours used, so
    // neither of those is written with it.
    if (s.coreHeader) {
        Le16(b, h + 4, static_cast<uint32_t>(s.width));
        Le16(b, h + 6, static_cast<uint32_t>(s.height));
        Le16(b, h + 8, 1);
        Le16(b, h + 10, static_cast<uint32_t>(s.bits));
    } else {
        Le32(b, h + 4, static_cast<uint32_t>(s.width));
        // A negative height marks rows stored from the top down; the row loop below places them to
        // match.
        Le32(b, h + 8, static_cast<uint32_t>(s.topDown ? -s.height : s.height));
        Le16(b, h + 12, 1);
        Le16(b, h + 14, static_cast<uint32_t>(s.bits));
        Le32(b, h + 16, s.compression);
        uint32_t used = s.coloursUsed;
        // Without an explicit count, a short table is announced by its size, so 4 entries at 8
        // bits give 4. A full table leaves 0, which means all the colours the depth allows. An
        // explicit count wins even when the table disagrees.
        if (!used && s.bits <= 8 && s.palette.size() < (size_t(1) << s.bits)) used = static_cast<uint32_t>(s.palette.size());
        Le32(b, h + 32, used);
    }
    size_t at = h + headerSize;
    if (masks) {
        for (int i = 0; i < 3; ++i) Le32(b, at + 4 * i, s.masks[i]);
        at += 12;
    }
    for (uint32_t c : s.palette) {
        // Palette values are 0xRRGGBB, so the low byte first gives blue, green, red: 0xFF0000
        // becomes 00 00 FF. With 4-byte entries the last byte stays 0.
        b[at] = static_cast<uint8_t>(c);
        b[at + 1] = static_cast<uint8_t>(c >> 8);
        b[at + 2] = static_cast<uint8_t>(c >> 16);
        at += entrySize;
    }
    for (int y = 0; y < s.height; ++y) {
        // Bottom-up files hold the last row first, so with a height of 5 the picture's row 0 goes
        // to stored row 4.
        const int stored = s.topDown ? y : s.height - 1 - y;
        uint8_t* row = &b[offset + rowBytes * stored];
        for (int x = 0; x < s.width; ++x) {
            const uint32_t v = s.pixel ? s.pixel(x, y) : 0;
            switch (s.bits) {
            // Below 8 bits the leftmost pixel takes the highest bits of the byte, and the value is
            // masked so that a large one cannot spill into its neighbours.
            case 1: row[x / 8] |= static_cast<uint8_t>((v & 1) << (7 - x % 8)); break;
            case 4: row[x / 2] |= static_cast<uint8_t>((v & 15) << (x % 2 ? 0 : 4)); break;
            case 8: row[x] = static_cast<uint8_t>(v); break;
            case 16: row[x * 2] = static_cast<uint8_t>(v), row[x * 2 + 1] = static_cast<uint8_t>(v >> 8); break;
            case 24:
                row[x * 3] = static_cast<uint8_t>(v);
                row[x * 3 + 1] = static_cast<uint8_t>(v >> 8);
                row[x * 3 + 2] = static_cast<uint8_t>(v >> 16);
                break;
            case 32:
                for (int i = 0; i < 4; ++i) row[x * 4 + i] = static_cast<uint8_t>(v >> (8 * i));
                break;
            }
        }
    }
    return b;
}

// ---------------------------------------------------------------------------
// PCX: every run, however short, is written as a count byte and a value.
// ---------------------------------------------------------------------------
Bytes MakePcx(const PcxLayout& s) {
    Bytes b(128, 0);
    b[0] = 0x0A;
    b[1] = s.version;
    b[2] = 1;
    b[3] = s.bitsPerPixel;
    // The header stores the last column and row, not the size. The first column and row stay 0, so
    // the width reads back as last minus first plus 1.
    Le16(b, 8, static_cast<uint32_t>(s.width - 1));
    Le16(b, 10, static_cast<uint32_t>(s.height - 1));
    std::memcpy(&b[16], s.headerPalette, 48);
    b[65] = s.planes;
    // By default a plane's line is rounded up to whole bytes: 16 pixels of 1 bit need 2. A nonzero
    // bytesPerLine overrides this.
    const int bpl = s.bytesPerLine ? s.bytesPerLine : (s.width * s.bitsPerPixel + 7) / 8;
    Le16(b, 66, static_cast<uint32_t>(bpl));
    Le16(b, 68, 1);
    for (const Bytes& line : s.lines) {
        size_t i = 0;
        while (i < line.size()) {
            size_t run = 1;
            while (i + run < line.size() && run < 63 && line[i + run] == line[i]) ++run;
            b.push_back(static_cast<uint8_t>(0xC0 | run));
            b.push_back(line[i]);
            i += run;
        }
    }
    if (s.trailingPalette) {
        b.push_back(0x0C);
        b.insert(b.end(), s.palette, s.palette + 768);
    }
    return b;
}

// Lays out 16 rows of image and 16 rows of mask, each row high byte first, then a hot spot of two
// 16-bit numbers, both 8. That makes 32 + 32 + 4 = 68 bytes.
Bytes MakeCursor(const uint16_t image[16], const uint16_t mask[16]) {
    Bytes b(68, 0);
    for (int i = 0; i < 16; ++i) {
        b[2 * i] = static_cast<uint8_t>(image[i] >> 8);
        b[2 * i + 1] = static_cast<uint8_t>(image[i]);
        b[32 + 2 * i] = static_cast<uint8_t>(mask[i] >> 8);
        b[33 + 2 * i] = static_cast<uint8_t>(mask[i]);
    }
    b[65] = 8;
    b[67] = 8;
    return b;
}

// ---------------------------------------------------------------------------
// Malformed and boundary inputs. Names starting "ok_" are accepted inputs.
// ---------------------------------------------------------------------------
std::map<std::string, Bytes> MalformedBmp() {
    std::map<std::string, Bytes> out;
    BmpLayout base;
    base.width = 7;
    base.height = 5;
    base.bits = 8;
    base.palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};
    base.pixel = [](int x, int y) { return static_cast<uint32_t>((x + y) % 4); };
    // The good file is 110 bytes: 14 + 40 of headers, 16 of palette and 5 rows of 8. The cuts
    // below thus fall inside the info header, one byte before its end, inside the palette and one
    // byte before the end of the pixels.
    const Bytes good = MakeBmp(base);
    out["ok_plain"] = good;
    for (size_t cut : {size_t(20), size_t(53), size_t(60), good.size() - 1})
        out["truncated_" + std::to_string(cut)] = Bytes(good.begin(), good.begin() + static_cast<long>(cut));
    // Overwrites one little-endian field in a new copy of the good file, so changes do not add up.
    // The offsets count the 14-byte file header: width is at 18, height at 22, depth at 28,
    // compression at 30 and colours used at 46.
    auto patched = [&](const std::string& name, size_t at, uint32_t value, int width = 4) {
        Bytes b = good;
        for (int i = 0; i < width; ++i) b[at + i] = static_cast<uint8_t>(value >> (8 * i));
        out[name] = b;
    };
    patched("width_zero", 18, 0);
    patched("width_negative", 18, 0xFFFFFFF0u);
    patched("width_huge", 18, 40000);
    // The smallest 32-bit integer. Its sign asks for top-down rows, but its magnitude does not fit
    // a signed 32-bit number.
    patched("height_min", 22, 0x80000000u);
    patched("height_huge", 22, 0x7FFFFFFF);
    patched("header_size_0", 14, 0);
    patched("header_size_200", 14, 200);
    patched("bits_2", 28, 2, 2);
    patched("bits_0", 28, 0, 2);
    patched("bits_64", 28, 64, 2);
    patched("rle8", 30, 1);
    patched("pixel_offset_past_end", 10, 0xFFFFFF00u);
    patched("colours_used_huge", 46, 0xFFFFFFFFu);
    {
        // A header claiming 20000 x 20000 over a few bytes of data.
        Bytes h = good;
        h.resize(100);
        // 20000 is 0x4E20, so the bytes are 20 4E 00 00. Each side is positive and fits its field;
        // it is the product that is out of proportion.
        for (int i = 0; i < 4; ++i) h[18 + i] = static_cast<uint8_t>(20000 >> (8 * i));
        for (int i = 0; i < 4; ++i) h[22 + i] = static_cast<uint8_t>(20000 >> (8 * i));
        out["area_over_limit"] = h;
    }
    {
        BmpLayout m;
        m.width = 3;
        m.height = 2;
        m.bits = 16;
        m.compression = 3;  // masks all zero: the defaults apply
        m.pixel = [](int x, int) { return static_cast<uint32_t>(0x7FFF >> x); };
        out["ok_zero_masks"] = MakeBmp(m);
        // The masks now overlap, and two of them reach beyond the 16 bits of a pixel. The file
        // still counts as accepted input.
        m.masks[0] = 0xFFFF0000u;
        m.masks[1] = 0x0000FFFFu;
        m.masks[2] = 0xFFFFFFFFu;
        out["ok_wide_masks"] = MakeBmp(m);
        Bytes cut = MakeBmp(m);
        // The masks occupy bytes 54 to 65, so 60 bytes end in the middle of the second one.
        cut.resize(60);  // the masks cut short
        out["masks_cut"] = cut;
    }
    {
        // Colours used beyond what the depth can index, with the whole table present.
        BmpLayout full = base;
        full.palette.assign(256, 0x808080);
        // 256 is the most that 8 bits can index and is accepted. The loop below starts at 257, one
        // too many, while the table itself keeps its 256 entries.
        full.coloursUsed = 256;
        out["ok_colours_used_256"] = MakeBmp(full);
        for (uint32_t used : {257u, 100000u, 0xFFFFFFFFu}) {
            full.coloursUsed = used;
            out["colours_used_" + std::to_string(used) + "_at_8_bits"] = MakeBmp(full);
        }
        full.bits = 4;
        full.palette.assign(16, 0x808080);
        full.coloursUsed = 17;
        out["colours_used_17_at_4_bits"] = MakeBmp(full);
        full.bits = 24;
        full.palette.clear();
        full.pixel = [](int x, int y) { return static_cast<uint32_t>(x * 0x010203 + y); };
        // A 24-bit picture needs no table, and none is written here, yet the header claims the
        // largest possible count.
        full.coloursUsed = 0xFFFFFFFFu;
        out["colours_used_4294967295_at_24_bits"] = MakeBmp(full);
    }
    return out;
}

std::map<std::string, Bytes> MalformedPcx() {
    std::map<std::string, Bytes> out;
    PcxLayout s;
    s.width = 6;
    s.height = 3;
    // No two neighbouring bytes are equal, so each byte is encoded as a run of one and a 6-byte
    // line takes 12 bytes in the file.
    for (int y = 0; y < 3; ++y) s.lines.push_back(Bytes{1, 2, 3, 4, 5, static_cast<uint8_t>(y)});
    s.trailingPalette = true;
    const Bytes good = MakePcx(s);
    out["ok_plain"] = good;
    // One byte short of the 128-byte header.
    out["short_header"] = Bytes(good.begin(), good.begin() + 127);
    {
        Bytes b = good;
        b[0] = 0x0B;
        out["bad_manufacturer"] = b;
        b = good;
        b[2] = 0;
        out["bad_encoding"] = b;
        b = good;
        // The first column at offset 4 becomes 5 and the last column at offset 8 becomes 0, which
        // would make the width negative.
        b[8] = 0, b[9] = 0, b[4] = 5;  // xmax below xmin
        out["xmax_below_xmin"] = b;
        b = good;
        b[8] = 0xFF, b[9] = 0xFF, b[10] = 0xFF, b[11] = 0xFF;
        out["huge"] = b;
        b = good;
        b[65] = 2;  // two planes of 8 bits
        out["bad_planes"] = b;
        // Lines that cannot hold the width, or that are mostly padding.
        for (uint32_t bytesPerLine : {0u, 5u, 9u, 65535u}) {
            b = good;
            b[66] = static_cast<uint8_t>(bytesPerLine), b[67] = static_cast<uint8_t>(bytesPerLine >> 8);
            out["bytes_per_line_" + std::to_string(bytesPerLine)] = b;
        }
    }
    {
        // Lines padded to a 32-bit boundary.
        PcxLayout p = s;
        p.bytesPerLine = 8;
        // The lines must grow along with the header value, or the decoder would take the first
        // bytes of the next line as padding.
        for (Bytes& line : p.lines) line.resize(8, 0);
        out["ok_padded_lines"] = MakePcx(p);
    }
    // Lines that stop early, and a run that crosses the end of the data.
    out["ok_truncated_lines"] = Bytes(good.begin(), good.begin() + 131);
    {
        Bytes b(good.begin(), good.begin() + 128);
        // 0xFF is the count mark with a run of 63, and the data ends before the value to repeat.
        b.push_back(0xFF);  // run count with no value byte
        out["ok_run_without_value"] = b;
    }
    {
        PcxLayout p = s;
        p.trailingPalette = false;
        Bytes b = MakePcx(p);
        b.push_back(0x0C);  // a marker with no palette after it
        out["ok_palette_marker_short"] = b;
    }
    return out;
}

std::map<std::string, Bytes> MalformedCursor() {
    uint16_t image[16], mask[16];
    // The shift is cut to 16 bits, so the rows repeat as 0x8001, 0x0002, 0x0004 and 0x0008. Every
    // mask bit is set.
    for (int i = 0; i < 16; ++i) image[i] = static_cast<uint16_t>(0x8001 << (i % 4)), mask[i] = 0xFFFF;
    const Bytes good = MakeCursor(image, mask);
    // The hot spot may be missing, so 64 bytes are accepted. At 63 bytes the mask itself is
    // incomplete.
    return {{"ok_full", good},
            {"ok_no_hot_spot", Bytes(good.begin(), good.begin() + 64)},
            {"short_63", Bytes(good.begin(), good.begin() + 63)},
            {"empty", Bytes{}}};
}

// Returns the seeds by target name, then by seed name. The ok_ prefix is more than a label here,
// since the last loop picks its entries by it.
std::map<std::string, std::map<std::string, Bytes>> SeedCorpora() {
    std::map<std::string, std::map<std::string, Bytes>> seeds;
    for (auto& [name, bytes] : MalformedBmp()) seeds["bmp"][name] = bytes;
    for (auto& [name, bytes] : MalformedPcx()) seeds["pcx"][name] = bytes;
    for (auto& [name, bytes] : MalformedCursor()) seeds["cursor"][name] = bytes;
    for (int bits : {1, 4, 24, 16}) {
        BmpLayout s;
        s.width = 9;
        s.height = 4;
        s.bits = bits;
        // Only the 24-bit seed is stored from the top down, so the set covers both row orders.
        s.topDown = bits == 24;
        // The 1-bit file gets four entries where two can be indexed. Its colours used field stays
        // 0, and the pixel offset still points past all four.
        if (bits <= 8) s.palette = {0x102030, 0xF0E0D0, 0x00FF00, 0x0000FF};
        s.pixel = [bits](int x, int y) { return static_cast<uint32_t>((x * 31 + y * 17) & ((1u << bits) - 1)); };
        seeds["bmp"]["ok_bits_" + std::to_string(bits)] = MakeBmp(s);
    }
    {
        BmpLayout core;
        core.coreHeader = true;
        // Without a file header the data starts at the info header, the packed form in which
        // bitmaps travel on a clipboard.
        core.fileHeader = false;
        core.width = 12;
        core.height = 6;
        core.palette.assign(256, 0x808080);
        core.pixel = [](int x, int y) { return static_cast<uint32_t>(x * y); };
        seeds["bmp"]["ok_core_packed"] = MakeBmp(core);
    }
    {
        PcxLayout planar;
        planar.version = 2;
        planar.bitsPerPixel = 1;
        planar.planes = 4;
        planar.width = 16;
        planar.height = 2;
        // At 1 bit a 16-pixel row takes 2 bytes per plane, so the four planes make the 8 bytes of
        // each line.
        for (int y = 0; y < 2; ++y) planar.lines.push_back(Bytes{0xF0, 0x0F, 0xCC, 0x33, 0xAA, 0x55, 0xFF, 0x00});
        seeds["pcx"]["ok_planar_16"] = MakePcx(planar);
        PcxLayout rgb;
        rgb.bitsPerPixel = 8;
        rgb.planes = 3;
        rgb.width = 4;
        rgb.height = 2;
        // The line holds four bytes of each plane in turn, so the first pixel combines 1, 10 and
        // 200.
        for (int y = 0; y < 2; ++y) rgb.lines.push_back(Bytes{1, 2, 3, 4, 10, 20, 30, 40, 200, 201, 202, 203});
        seeds["pcx"]["ok_rgb"] = MakePcx(rgb);
    }
    // PNG and JPEG seeds from pictures of the pattern.
    CDIBitmap eight;
    ToBitmap8(Pattern(13, 7, 5), eight);
    if (TQHandle h = Image2PNG(&eight)) {
        seeds["png"]["ok_palette"] = FromHandle(h);
        TQDispose(&h);
    }
    CDIBitmap full;
    // 16 by 9 pixels make 8 by 5 blocks, so each of the 40 colours fills exactly one block.
    ToBitmap32(Pattern(16, 9, 40), full);
    char message[80];
    if (TQHandle h = Image2JPEG(&full, 60, message, sizeof message, 0)) {
        const Bytes jpeg = FromHandle(h);
        seeds["jpeg"]["ok_colour"] = jpeg;
        // Half a file, named without ok_, so it stays among the jpeg seeds and is not copied to
        // the picture target.
        seeds["jpeg"]["truncated"] = Bytes(jpeg.begin(), jpeg.begin() + static_cast<long>(jpeg.size() / 2));
        TQDispose(&h);
    }
    // The conversion target takes a format byte, then the data.
    for (const auto& [target, format] : {std::pair<std::string, uint8_t>{"bmp", 4}, {"pcx", 6}, {"png", 3}, {"jpeg", 9}}) {
        // Adding to the picture entry while walking another target's map is allowed, because
        // std::map keeps references and iterators valid across inserts.
        for (const auto& [name, bytes] : seeds[target]) {
            // Tests for the prefix at position 0 only. Rejected inputs stay out, so each picture
            // seed gets as far as real decoding.
            if (name.rfind("ok_", 0) != 0) continue;
            Bytes b{format};
            b.insert(b.end(), bytes.begin(), bytes.end());
            // Keeps the source in the name, as in bmp_ok_plain, so equal names from different
            // targets do not overwrite each other.
            seeds["picture"][target + "_" + name] = b;
        }
    }
    return seeds;
}

// ---------------------------------------------------------------------------
// Handles, files, tools
// ---------------------------------------------------------------------------
TQHandle ToHandle(const Bytes& bytes) {
    TQHandle h = 0;
    TQPtrToHandle(bytes.data(), &h, static_cast<uint32_t>(bytes.size()));
    return h;
}

// Copies the contents out between lock and unlock, and leaves the handle with the caller. A handle
// that cannot be locked gives an empty result, the same as an empty handle.
Bytes FromHandle(TQHandle handle) {
    uint8_t state = 0;
    const auto* p = static_cast<const uint8_t*>(TQLock(handle, &state));
    if (!p) return {};
    Bytes out(p, p + TQGetHandleSize(handle));
    TQUnLock(handle, state);
    return out;
}

std::string TempPath(const std::string& name) { return qvtest::Home() + "/" + name; }

void WriteFile(const std::string& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened reads as empty, so callers that must tell the two apart have to
// check for the file themselves.
Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Lets a test skip comparisons that need an external program. The name is put between single
// quotes for the shell, so it must not contain one.
bool HaveTool(const std::string& name) { return RunCommand("command -v '" + name + "' >/dev/null 2>&1") == 0; }

// Runs the command through the shell and returns its exit code, or -1 if it could not be started
// or did not exit normally. Only standard output is collected; error output goes wherever the
// test's own goes.
int RunCommand(const std::string& command, std::string* out) {
    FILE* p = popen(command.c_str(), "r");
    if (!p) return -1;
    std::string text;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) text.append(buffer, n);
    // The output is read to its end first. Closing the pipe earlier could stop a command that is
    // still writing and change its exit status.
    const int status = pclose(p);
    if (out) *out = text;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace codectest
