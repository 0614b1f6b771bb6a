// Bitmaps written as pictures: the exact layout, colour ordering, PackBits
// runs, and cross-checks with netpbm and ImageMagick in both directions.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "foundation/byteorder.h"
#include "foundation/handles.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/pictimage.h"
#include "framework/graphics/pictwriter.h"
#include "tests/framework/codec_fixtures.h"
#include "tests/framework/draw_fixture.h"

using namespace codectest;

namespace {

class PictWrite : public drawtest::DrawTest {
protected:
    // A DIB section of `bits` per pixel showing the picture (at most 2^bits
    // colours), its table in order of first appearance.
    HBITMAP MakeDib(const Rgb& rgb, int bits) {
        // Maps each packed 0xRRGGBB colour to its table position. emplace succeeds only for a
        // colour not seen before, so red, blue, red gives the table {red, blue} with indices 0 and
        // 1.
        std::map<uint32_t, int> index;
        std::vector<uint32_t> table;
        for (size_t i = 0; i < rgb.px.size(); i += 3) {
            const uint32_t c = uint32_t(rgb.px[i]) << 16 | uint32_t(rgb.px[i + 1]) << 8 | rgb.px[i + 2];
            if (index.emplace(c, int(table.size())).second) table.push_back(c);
        }
        EXPECT_LE(table.size(), size_t(1) << bits);
        // BITMAPINFO declares room for a single RGBQUAD, so this struct supplies the full 256
        // entries and is cast when passed on. Zero initialisation leaves the unused entries black.
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD q[256];
        } info{};
        info.h.biSize = sizeof info.h;
        info.h.biWidth = rgb.width;
        info.h.biHeight = rgb.height;
        info.h.biPlanes = 1;
        info.h.biBitCount = WORD(bits);
        info.h.biClrUsed = 1u << bits;
        // RGBQUAD holds blue, green, red in that order, while the packed value has red at the top,
        // so the lowest byte is taken first.
        for (size_t i = 0; i < table.size(); ++i)
            info.q[i] = RGBQUAD{uint8_t(table[i]), uint8_t(table[i] >> 8), uint8_t(table[i] >> 16), 0};
        void* bitsPtr = nullptr;
        HBITMAP b = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bitsPtr, nullptr, 0);
        EXPECT_TRUE(b && bitsPtr);
        if (!b) return nullptr;
        // DIB rows are padded to a multiple of four bytes: 61 pixels at 4 bits are 244 bits, and
        // (244 + 31) / 32 = 8 words, or 32 bytes.
        const size_t stride = ((size_t(rgb.width) * bits + 31) / 32) * 4;
        auto* rows = static_cast<uint8_t*>(bitsPtr);
        for (int y = 0; y < rgb.height; ++y) {
            // A positive biHeight makes the DIB bottom-up, so picture row 0 goes into the last row
            // in memory.
            uint8_t* row = rows + stride * size_t(rgb.height - 1 - y);
            for (int x = 0; x < rgb.width; ++x) {
                const uint8_t* p = rgb.at(x, y);
                const int v = index[uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]];
                const int bit = x * bits;
                // The leftmost pixel takes the highest bits of its byte: at 4 bits, x = 0 shifts
                // by 4 and x = 1 by 0. The OR depends on the new section's pixels starting out as
                // zero.
                row[bit / 8] |= uint8_t(v << (8 - bits - bit % 8));
            }
        }
        return b;
    }

    // The bitmap stays with the caller, which deletes it. A failed conversion gives empty data, so
    // callers check the size or the signature before they index into the result.
    static Bytes Write(HBITMAP b) {
        TQHandle h = BmpToMacPict(b, nullptr);
        EXPECT_NE(h, 0u);
        Bytes data = h ? FromHandle(h) : Bytes{};
        TQDispose(&h);
        return data;
    }
};

// A binary PPM of 16-bit samples.
bool ReadPpm16(const Bytes& data, int& width, int& height, std::vector<uint16_t>& samples) {
    int maxval = 0, fields = 0;
    size_t i = 2;
    if (data.size() < 2 || data[0] != 'P' || data[1] != '6') return false;
    int values[3] = {};
    while (fields < 3 && i < data.size()) {
        // A comment is skipped up to its newline, which the ++i at the loop's end then steps over.
        // The number branch uses continue instead, leaving i on the character after the last
        // digit.
        if (data[i] == '#') {
            while (i < data.size() && data[i] != '\n') ++i;
        } else if (std::isdigit(data[i])) {
            while (i < data.size() && std::isdigit(data[i])) values[fields] = values[fields] * 10 + (data[i++] - '0');
            ++fields;
            continue;
        }
        ++i;
    }
    width = values[0], height = values[1], maxval = values[2];
    ++i;  // the single white space after the maximum
    const size_t count = size_t(width) * size_t(height) * 3;
    // Only the 65535 maximum is accepted, because the sample loop reads two bytes per value, high
    // byte first. Short data is refused before any sample is read; extra bytes at the end are
    // ignored.
    if (maxval != 65535 || data.size() < i + 2 * count) return false;
    samples.clear();
    for (size_t k = 0; k < count; ++k) samples.push_back(GetBE16(&data[i + 2 * k]));
    return true;
}

// A picture of `colours` distinct colours that also uses repeated runs.
Rgb Blocks(int width, int height, int colours) {
    // In every third row the left half is overwritten with that row's first pixel. At width 45
    // that is 22 equal pixels, which gives the packer repeat runs next to the pattern's own
    // pixels.
    Rgb rgb = Pattern(width, height, colours);
    for (int y = 0; y < height; y += 3)
        for (int x = 0; x < width / 2; ++x) std::copy_n(rgb.at(0, y), 3, rgb.at(x, y));
    return rgb;
}

}  // namespace

TEST(PictWriteRuns, PackBitsRunsAndLiterals) {
    struct Case {
        const char* name;
        Bytes input;
        Bytes packed;
    };
    // The values 0 to 129 never repeat side by side, so no run can form. A literal control byte is
    // the count less one: 126 for the first 127 bytes, then 2 for the last three.
    Bytes lit130(130);
    for (size_t i = 0; i < lit130.size(); ++i) lit130[i] = uint8_t(i);
    Bytes lit130Packed{126};
    lit130Packed.insert(lit130Packed.end(), lit130.begin(), lit130.begin() + 127);
    lit130Packed.insert(lit130Packed.end(), {2, 127, 128, 129});
    // A repeat control byte is 1 minus the count, as a signed byte: 127 gives -126 (0x82), 46
    // gives -45 (0xD3) and 3 gives -2 (0xFE).
    const Case cases[] = {
        {"300 equal bytes: runs of 127, 127, 46", Bytes(300, 9), {0x82, 9, 0x82, 9, 0xD3, 9}},
        {"two equal bytes stay literal", {1, 1, 2}, {2, 1, 1, 2}},
        {"three equal bytes repeat", {5, 7, 7, 7, 8}, {0, 5, 0xFE, 7, 0, 8}},
        {"literals split at 127", lit130, lit130Packed},
        {"a single byte", {42}, {0, 42}},
    };
    for (const Case& c : cases) {
        // Packing can lengthen the data, as a single byte becomes two, so the buffer starts larger
        // than the input and is then cut to the length PackBits returns.
        Bytes out(c.input.size() * 2 + 4);
        out.resize(PackBits(c.input.data(), out.data(), c.input.size()));
        EXPECT_EQ(out, c.packed) << c.name;
        // What we pack, the reader's unpacker gives back.
        Bytes back(c.input.size());
        EXPECT_EQ(UnPackRow(out.data(), back.data(), back.data() + back.size(), out.data() + out.size()),
                  c.input.size())
            << c.name;
        EXPECT_EQ(back, c.input) << c.name;
    }
}

TEST_F(PictWrite, MonochromeBitmapIsWrittenRawWithInvertedBits) {
    const uint8_t bits[8] = {0xA0, 0, 0x50, 0, 0xF0, 0, 0x00, 0};  // 4 x 4, rows of 2 bytes, 1 = white
    HBITMAP b = CreateBitmap(4, 4, 1, 1, bits);
    const Bytes pict = Write(b);
    DeleteObject(b);
    // The fixed 126 bytes are 108 before the colour entries plus, after them, two 8-byte
    // rectangles and a 2-byte mode. Then come two entries of 8 bytes, four raw rows of 4 bytes and
    // the 2-byte end opcode.
    ASSERT_EQ(pict.size(), 126u + 16 + 16 + 2);
    EXPECT_EQ(GetBE16(&pict[0]), pict.size());
    // After the size word come the frame as top, left, bottom, right, the version opcode 0x0011
    // with 0x02FF, and the header opcode 0x0C00, whose data begins with 0xFFFE.
    const Bytes header{0, 0, 0, 0, 0, 4, 0, 4, 0x00, 0x11, 0x02, 0xFF, 0x0C, 0x00, 0xFF, 0xFE};
    EXPECT_EQ(Bytes(pict.begin() + 2, pict.begin() + 18), header);
    // Opcode 0x0001 sets the clip region and takes 12 bytes with its data, which puts the bitmap
    // opcode at 52. There 0x0090 stands for unpacked rows, used when a row has fewer than 8 bytes.
    EXPECT_EQ(GetBE16(&pict[40]), 0x0001);
    EXPECT_EQ(GetBE16(&pict[52]), 0x0090);
    // The top bit of the row bytes marks a pixel map rather than a plain bitmap. The source rows
    // of 2 bytes have become 4.
    EXPECT_EQ(GetBE16(&pict[54]), 0x8004);  // row bytes 4
    EXPECT_EQ(GetBE16(&pict[82]), 1);       // pixel size
    EXPECT_EQ(GetBE32(&pict[100]), kPictWriterSeed);
    EXPECT_EQ(GetBE16(&pict[106]), 1);  // two entries: white, then black
    // Each entry is an index word followed by red, green and blue words, with the 8-bit value in
    // the high byte.
    EXPECT_EQ(Bytes(pict.begin() + 108, pict.begin() + 124),
              (Bytes{0, 0, 0xFF, 0, 0xFF, 0, 0xFF, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
    // Raw rows top-down, inverted: a set bit is black.
    const uint8_t* rows = &pict[126 + 16];
    // Four pixels fill only the top half of the byte, so the mask leaves the row padding out of
    // the comparison. Source row 0xA0 is 1010, which inverts to 0101, or 0x50.
    EXPECT_EQ(rows[0] & 0xF0, 0x50);
    EXPECT_EQ(rows[4] & 0xF0, 0xA0);
    EXPECT_EQ(rows[8] & 0xF0, 0x00);
    EXPECT_EQ(rows[12] & 0xF0, 0xF0);
    EXPECT_EQ(pict[pict.size() - 2], 0x00);
    EXPECT_EQ(pict.back(), 0xFF);
    EXPECT_TRUE(CPictImage::IsDataAMacPict(pict.data(), pict.size()));
}

TEST_F(PictWrite, UsedColoursAreOrderedFromTheHighestValue) {
    // 100 x 10, 8 bits, values 3 and 7 in alternate rows.
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD q[256];
    } info{};
    info.h = {sizeof(BITMAPINFOHEADER), 100, 10, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
    // Each entry has a distinct colour that can be worked out from its index: for 7 the red, green
    // and blue are 248, 14 and 7, the values looked for in the written table.
    for (int i = 0; i < 256; ++i) info.q[i] = RGBQUAD{uint8_t(i), uint8_t(2 * i), uint8_t(255 - i), 0};
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(b);
    // A width of 100 is already a multiple of four, so the rows follow each other without padding
    // and 100 * y finds each one.
    for (int y = 0; y < 10; ++y) std::memset(static_cast<uint8_t*>(bits) + 100 * y, y % 2 ? 7 : 3, 100);
    const Bytes pict = Write(b);
    DeleteObject(b);
    ASSERT_GT(pict.size(), 150u);
    // Opcode 0x0098 is the packed form, used here because the rows have 8 bytes or more.
    EXPECT_EQ(GetBE16(&pict[52]), 0x0098);
    EXPECT_EQ(GetBE16(&pict[82]), 8);
    // The table size is stored as the last index, so 1 means two entries: only the colours that
    // pixels use are written, not all 256.
    ASSERT_EQ(GetBE16(&pict[106]), 1);
    // Entry 0 is colour 7, entry 1 colour 3 (red, green, blue in the high bytes).
    EXPECT_EQ(Bytes(pict.begin() + 108, pict.begin() + 124),
              (Bytes{0, 0, 248, 0, 14, 0, 7, 0, 0, 1, 252, 0, 6, 0, 3, 0}));
    // Each row: a one-byte count, then 100 equal bytes in one repeat run.
    const size_t rows = 126 + 16;
    // Each packed row takes exactly 3 bytes: the count 2, the control byte 1 - 100 = -99, and the
    // colour index. That fixed length is what lets the loop find row y at 3 * y.
    for (int y = 0; y < 10; ++y) {
        const uint8_t* row = &pict[rows + 3 * size_t(y)];
        EXPECT_EQ(row[0], 2) << y;
        EXPECT_EQ(row[1], uint8_t(-99)) << y;
        // Row 0 of the picture is the DIB's top row (y = 9: value 7 -> index 0).
        EXPECT_EQ(row[2], (9 - y) % 2 ? 0 : 1) << y;
    }
    EXPECT_EQ(pict.size() % 2, 0u);
    EXPECT_EQ(pict[pict.size() - 2], 0x00);
    EXPECT_EQ(pict.back(), 0xFF);
}

// Opcodes of a version 2 picture start on a word boundary: pixel data of an odd
// length is followed by a zero byte before the end opcode.
TEST_F(PictWrite, OddPixelDataIsPaddedToAWord) {
    struct {
        BITMAPINFOHEADER h;
        RGBQUAD q[256];
    } info{};
    info.h = {sizeof(BITMAPINFOHEADER), 100, 9, 1, 8, BI_RGB, 0, 0, 0, 256, 0};
    // All pixels use value 5, the only entry set, so the written table has one entry and the
    // pixels become index 0.
    info.q[5] = RGBQUAD{10, 20, 30, 0};
    void* bits = nullptr;
    HBITMAP b = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_TRUE(b);
    std::memset(bits, 5, 100 * 9);
    const Bytes pict = Write(b);
    DeleteObject(b);
    // One colour; nine rows of a count byte and one repeat run: 27 bytes.
    const size_t rows = 126 + 8, data = 9 * 3;
    // That makes 134 + 27 = 161 bytes before the pad, an odd offset, so one zero byte moves the
    // end opcode to 162 and the total is 164. The size word at the start counts the pad too.
    ASSERT_EQ(pict.size(), rows + data + 1 + 2);
    EXPECT_EQ(GetBE16(&pict[0]), pict.size());
    for (size_t y = 0; y < 9; ++y) EXPECT_EQ(Bytes(pict.begin() + rows + 3 * y, pict.begin() + rows + 3 * y + 3), (Bytes{2, uint8_t(-99), 0})) << y;
    EXPECT_EQ(pict[rows + data], 0);  // the pad byte
    EXPECT_EQ(GetBE16(&pict[rows + data + 1]), 0x00FF);
    EXPECT_EQ((rows + data + 1) % 2, 0u);
    // Reading the picture back shows that the reader gets past the pad byte as well.
    CDIBitmap back;
    ASSERT_EQ(Pict2Image(pict.data(), uint32_t(pict.size()), &back), 0);
    EXPECT_EQ(back.GetWidth(), 100);
    EXPECT_EQ(back.GetHeight(), 9);
}

TEST_F(PictWrite, DeepBitmapsAreWrittenThroughThePalette) {
    // Created without initial bits, the bitmap has undefined contents until FillRect has covered
    // the whole 12 x 5 area.
    HBITMAP b = CreateBitmap(12, 5, 1, 32, nullptr);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, b);
    RECT r{0, 0, 12, 5};
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    FillRect(mem, &r, red);
    DeleteObject(red);
    // The bitmap must leave the DC before it is written and deleted, since GDI does not delete a
    // bitmap that is still selected.
    SelectObject(mem, old);
    DeleteDC(mem);
    const Bytes pict = Write(b);
    DeleteObject(b);
    ASSERT_GT(pict.size(), 126u);
    // A 32-bit source comes out with 8-bit indices. Pure red must survive that step unchanged,
    // which the pixel loop below checks.
    EXPECT_EQ(GetBE16(&pict[82]), 8);
    CDIBitmap back;
    ASSERT_EQ(Pict2Image(pict.data(), uint32_t(pict.size()), &back), 0);
    const Rgb rgb = FromBitmap(back);
    EXPECT_EQ(rgb.width, 12);
    EXPECT_EQ(rgb.height, 5);
    for (size_t i = 0; i < rgb.px.size(); i += 3) ASSERT_EQ(Bytes(rgb.px.begin() + i, rgb.px.begin() + i + 3), (Bytes{255, 0, 0}));
}

TEST_F(PictWrite, WrittenPicturesReadBackByUsAndImageMagick) {
    // The sizes choose the row format: 5 pixels at 4 bits fit in 4 bytes and stay raw, 61 need 32
    // bytes and are packed, and 300 bytes at 8 bits exceed 250, so each row's packed length takes
    // a word instead of a byte.
    struct Case {
        const char* name;
        int width, height, bits, colours;
    } cases[] = {
        {"1 bit", 37, 9, 1, 2},        {"4 bits raw rows", 5, 4, 4, 9},   {"4 bits packed", 61, 11, 4, 16},
        {"8 bits", 45, 17, 8, 200},    {"8 bits, word counts", 300, 6, 8, 120},
    };
    const bool haveConvert = HaveTool("convert");
    for (const Case& c : cases) {
        // For the 1-bit case the pattern supplies only the dimensions, as its colours are replaced
        // below.
        const Rgb rgb = c.bits == 1 ? Pattern(c.width, c.height, 1) : Blocks(c.width, c.height, c.colours);
        Rgb source = rgb;
        // i / 3 is the pixel number, and adding its row number shifts the pattern from row to row.
        // At width 37, pixel 0 is black, while pixel 37, the first of row 1, gives (37 + 1) % 3 =
        // 2 and is white.
        if (c.bits == 1)  // black and white
            for (size_t i = 0; i < source.px.size(); i += 3)
                std::fill_n(&source.px[i], 3, uint8_t((i / 3 + i / 3 / c.width) % 3 ? 255 : 0));
        HBITMAP b = MakeDib(source, c.bits);
        ASSERT_TRUE(b) << c.name;
        const Bytes pict = Write(b);
        DeleteObject(b);
        ASSERT_TRUE(CPictImage::IsDataAMacPict(pict.data(), pict.size())) << c.name;
        CDIBitmap back;
        ASSERT_EQ(Pict2Image(pict.data(), uint32_t(pict.size()), &back), 0) << c.name;
        // Colours are compared rather than indices, because the writer reorders the table.
        EXPECT_EQ(FromBitmap(back).px, source.px) << c.name;
        if (!haveConvert) continue;
        const std::string file = TempPath("written.pict"), ppm = TempPath("written.ppm");
        // A picture stored as a file starts with a 512-byte header that the data in a handle does
        // not have, so zeros stand in front of it for the outside reader.
        Bytes withHeader(512, 0);
        withHeader.insert(withHeader.end(), pict.begin(), pict.end());
        WriteFile(file, withHeader);
        // At 16 bits a component, so that no scaling hides a difference: each
        // 8-bit value was written in the high byte.
        ASSERT_EQ(RunCommand("convert 'PICT:" + file + "' -depth 16 'ppm:" + ppm + "' 2>&1"), 0) << c.name;
        int w = 0, h = 0;
        std::vector<uint16_t> theirs;
        ASSERT_TRUE(ReadPpm16(ReadFile(ppm), w, h, theirs)) << c.name;
        EXPECT_EQ(w, source.width) << c.name;
        EXPECT_EQ(h, source.height) << c.name;
        std::vector<uint16_t> expected;
        // For example 200 is expected as 0xC800, not as 0xC8C8, which scaling to the full 16-bit
        // range would give.
        for (uint8_t v : source.px) expected.push_back(uint16_t(v << 8));
        EXPECT_EQ(theirs, expected) << c.name;
    }
    // The skip comes after the loop, so that without the tool every case has still been checked
    // against our own reader.
    if (!haveConvert) GTEST_SKIP() << "'convert' is not installed (tools/bootstrap installs it)";
}

TEST(PictReadOthers, NetpbmPicturesDecodeExactly) {
    REQUIRE_TOOL("ppmtopict");
    REQUIRE_TOOL("pnmquant");
    struct Case {
        int width, height, colours;
    } cases[] = {{8, 3, 2}, {41, 13, 150}, {260, 7, 90}, {33, 20, 256}};
    for (const Case& c : cases) {
        const std::string src = TempPath("np_source.ppm"), quant = TempPath("np_quant.ppm"), pict = TempPath("np.pict");
        WriteFile(src, WritePpm(Blocks(c.width, c.height, c.colours)));
        ASSERT_EQ(RunCommand("pnmquant 256 '" + src + "' > '" + quant + "' 2>/dev/null"), 0);
        ASSERT_EQ(RunCommand("ppmtopict '" + quant + "' > '" + pict + "' 2>/dev/null"), 0);
        // The expected pixels come from the quantised file, not from the source, so any colour
        // that pnmquant changes does not count as a decoding error.
        Rgb expected;
        ASSERT_TRUE(ReadPnm(ReadFile(quant), expected));
        const Bytes data = ReadFile(pict);
        CDIBitmap b;
        ASSERT_EQ(Pict2Image(data.data(), uint32_t(data.size()), &b), 0) << c.width;
        EXPECT_EQ(FromBitmap(b).px, expected.px) << c.width;
    }
}

TEST(PictReadOthers, ImageMagickPicturesDecode) {
    REQUIRE_TOOL("convert");
    struct Case {
        const char* name;
        const char* options;
        int colours;
    } cases[] = {
        {"indexed", "-type palette", 60},
        {"direct", "-type truecolor", 400},
    };
    for (const Case& c : cases) {
        const Rgb rgb = Blocks(29, 11, c.colours);
        const std::string src = TempPath("im_source.ppm"), pict = TempPath("im.pict");
        WriteFile(src, WritePpm(rgb));
        ASSERT_EQ(RunCommand("convert '" + src + "' " + c.options + " 'PICT:" + pict + "' 2>&1"), 0) << c.name;
        const Bytes data = ReadFile(pict);
        CDIBitmap b;
        ASSERT_EQ(Pict2Image(data.data(), uint32_t(data.size()), &b), 0) << c.name;
        const Rgb got = FromBitmap(b);
        ASSERT_EQ(got.width, rgb.width);
        ASSERT_EQ(got.height, rgb.height);
        // Up to 256 colours the table holds each one exactly. The cube's levels are 51 apart (0,
        // 51, up to 255), so the nearest is at most 25 away for a whole number, within the limit
        // of 26.
        if (c.colours <= 256) {
            EXPECT_EQ(got.px, rgb.px) << c.name;
        } else {
            // Direct pixels go to the nearest colour of the 6 x 6 x 6 cube.
            for (size_t i = 0; i < rgb.px.size(); ++i)
                ASSERT_LE(std::abs(int(got.px[i]) - int(rgb.px[i])), 26) << c.name << " byte " << i;
        }
    }
}

TEST_F(PictWrite, ColourIconsAreWrittenOpaqueAndReadBack) {
    struct Case {
        const char* name;
        int width, height, bits, colours;
    } cases[] = {{"1 bit", 16, 16, 1, 2}, {"4 bits", 13, 9, 4, 11}, {"8 bits", 32, 20, 8, 150}};
    for (const Case& c : cases) {
        Rgb source = Blocks(c.width, c.height, c.colours);
        if (c.bits == 1)
            for (size_t i = 0; i < source.px.size(); i += 3) std::fill_n(&source.px[i], 3, uint8_t((i / 3) % 3 ? 255 : 0));
        HBITMAP b = MakeDib(source, c.bits);
        ASSERT_TRUE(b) << c.name;
        TQHandle icon = BmpToMacCIcon(b, nullptr);
        DeleteObject(b);
        ASSERT_NE(icon, 0u) << c.name;
        const Bytes data = FromHandle(icon);
        TQDispose(&icon);
        // Pixel rows are padded to four bytes, mask rows only to whole bytes: 13 pixels at 4 bits
        // give 8 and 2.
        const int rowBytes = ((c.width * c.bits + 31) / 32) * 4, maskRowBytes = (c.width + 7) / 8;
        // The colour table follows the mask and the one-bit image, which have the same size. Its
        // last index is at offset 6, so one is added to get the number of entries.
        const int colours = GetBE16(&data[kCicnHeaderSize + 2 * maskRowBytes * c.height + 6]) + 1;
        // The 90 is the 82-byte icon record plus the 8-byte colour table header. For 13 x 9 at 4
        // bits with 11 entries the total is 9 * (8 + 4) + 88 + 90 = 286.
        EXPECT_EQ(data.size(), size_t(c.height * (rowBytes + 2 * maskRowBytes) + 8 * colours + 90)) << c.name;
        EXPECT_EQ(GetBE16(&data[4]), 0x8000 | rowBytes) << c.name;
        EXPECT_EQ(GetBE16(&data[12]), c.width) << c.name;
        EXPECT_EQ(GetBE16(&data[32]), c.bits) << c.name;
        // The resolution is a 16.16 fixed-point number, so 72 dots per inch sits in the high word.
        EXPECT_EQ(GetBE32(&data[22]), 72u << 16) << c.name;
        EXPECT_EQ(GetBE16(&data[54]), maskRowBytes) << c.name;
        EXPECT_EQ(GetBE16(&data[68]), maskRowBytes) << c.name;
        // Mask and one-bit image are all ones.
        for (int i = 0; i < 2 * maskRowBytes * c.height; ++i) ASSERT_EQ(data[kCicnHeaderSize + i], 0xFF) << c.name;
        CDIBitmap back;
        ASSERT_EQ(Cicn2Image(data.data(), data.size(), &back), 0) << c.name;
        EXPECT_EQ(FromBitmap(back).px, source.px) << c.name;
    }
    // A null bitmap gives a zero handle, so there is nothing to dispose.
    EXPECT_EQ(BmpToMacCIcon(nullptr, nullptr), 0u);
}
