// BMP files and packed DIBs: the writer's layout, the reader on generated
// files of every depth, round trips, the file header routine, and netpbm and
// ImageMagick files both ways.
#include <gtest/gtest.h>

#include "foundation/handles.h"
#include "framework/graphics/bmpcodec.h"
#include "framework/graphics/codec_rows.h"
#include "framework/graphics/graphicsconv.h"
#include "tests/framework/codec_fixtures.h"

using namespace codectest;

namespace {

// Checks Image2Bmp and BMP2Image against files laid out by MakeBmp, against each other, and
// against files exchanged with netpbm and ImageMagick. WriteBmp and ReadBmp carry the data between
// handles, byte vectors and bitmaps. Pixel comparisons mostly go through FromBitmap, so they
// compare colours and do not depend on palette order or on the depth a bitmap came back with. The
// layout tests instead look at single header fields and bytes, whose offsets count from the start
// of the file. WriteBmp takes the bytes out of the handle before disposing of it.
Bytes WriteBmp(CDIBitmap& b) {
    TQHandle h = Image2Bmp(&b);
    Bytes out = FromHandle(h);
    TQDispose(&h);
    return out;
}

// Passes on the codec's own result, 0 for success, so that a caller can assert on it and name the
// failing case.
int ReadBmp(const Bytes& data, CDIBitmap& b) {
    return BMP2Image(data.data(), static_cast<uint32_t>(data.size()), &b);
}

}  // namespace

TEST(BmpCodec, FiveColoursAreWrittenWithFourBits) {
    Rgb rgb;
    rgb.width = 3;
    rgb.height = 2;
    // Six pixels but five colours, as the last repeats the first. Five is too many for 1 bit and
    // few enough for 4.
    rgb.px = {1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 1, 1, 1};
    CDIBitmap b;
    ToBitmap8(rgb, b);
    ASSERT_EQ(b.GetColourCount(), 5);
    const Bytes bmp = WriteBmp(b);
    // 14 bytes of file header, 40 of info header, 5 * 4 of palette and two rows of 4. A row holds
    // 12 bits of pixels, so 2 bytes, padded to 4.
    ASSERT_EQ(bmp.size(), 82u);
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(GetLE32(&bmp[2]), 82u);
    // 14 + 40 + 20: the palette is written with its 5 entries and not filled up to the 16 that 4
    // bits allow.
    EXPECT_EQ(GetLE32(&bmp[10]), 74u);
    EXPECT_EQ(GetLE32(&bmp[14]), 40u);
    EXPECT_EQ(static_cast<int32_t>(GetLE32(&bmp[22])), 2);  // bottom-up
    EXPECT_EQ(GetLE16(&bmp[28]), 4);
    // The count of used colours has to be there, because a reader takes 0 to mean a full table of
    // 16 and would look for the pixels too far on.
    EXPECT_EQ(GetLE32(&bmp[46]), 5u);
    // The last row comes first: the second row's pixels, as nibbles.
    const uint8_t* row = b.GetRowPtr(1);
    EXPECT_EQ(bmp[74], (row[0] << 4) | row[1]);
    // The odd third pixel takes the high nibble and leaves the low one zero.
    EXPECT_EQ(bmp[75], row[2] << 4);
    EXPECT_EQ(bmp[76], 0);
}

TEST(BmpCodec, ReadsEveryDepthOfGeneratedFiles) {
    const std::vector<uint32_t> palette = {0x000000, 0xFFFFFF, 0x123456, 0xABCDEF};
    struct Case {
        const char* name;
        BmpLayout layout;
        // Expected colour of (x, y).
        std::function<uint32_t(int, int)> colour;
    };
    // Both a step right and a step down change the index, as 7 and 3 are both 3 modulo 4. A
    // picture shifted by one pixel or with its rows reversed therefore cannot pass.
    auto idx = [](int x, int y) { return static_cast<uint32_t>((x * 7 + y * 3) % 4); };
    std::vector<Case> cases;
    {
        BmpLayout s;
        // 33 bits need 5 bytes, padded to 8, and the last pixel is the lone bit that opens the
        // second group of four bytes.
        s.width = 33;
        s.height = 3;
        s.bits = 1;
        s.palette = {0x102030, 0xF0E0D0};
        s.pixel = [](int x, int y) { return static_cast<uint32_t>((x + y) % 3 == 0); };
        cases.push_back({"1-bit width 33", s, [](int x, int y) { return (x + y) % 3 == 0 ? 0xF0E0D0u : 0x102030u; }});
    }
    {
        BmpLayout s;
        // An odd width leaves half a byte over at the end of the row.
        s.width = 7;
        s.height = 4;
        s.bits = 4;
        s.palette = palette;
        s.pixel = idx;
        cases.push_back({"4-bit", s, [&](int x, int y) { return palette[idx(x, y)]; }});
        // The earlier case holds its own copy of the layout, so changing s here does not touch it.
        // The expected colours stay the same, since only the order of the stored rows differs.
        s.topDown = true;
        cases.push_back({"4-bit top-down", s, [&](int x, int y) { return palette[idx(x, y)]; }});
    }
    {
        BmpLayout s;
        s.width = 12;
        s.height = 5;
        s.coreHeader = true;
        s.fileHeader = false;
        s.palette.resize(256);
        for (int i = 0; i < 256; ++i) s.palette[i] = static_cast<uint32_t>(i * 0x010203);
        // The largest index is 11 * 20 + 4 = 224, which fits a byte and stays inside the table.
        s.pixel = [](int x, int y) { return static_cast<uint32_t>(x * 20 + y); };
        cases.push_back({"packed core 8-bit", s, [](int x, int y) { return static_cast<uint32_t>((x * 20 + y) * 0x010203) & 0xFFFFFF; }});
    }
    {
        BmpLayout s;
        // 15 bytes of pixels a row, padded to 16. The colours are greys, so this case checks
        // positions and not the order of the channels.
        s.width = 5;
        s.height = 2;
        s.bits = 24;
        s.pixel = [](int x, int y) { return static_cast<uint32_t>(0x010101 * (x * 40 + y)); };
        cases.push_back({"24-bit width 5", s, [](int x, int y) { return static_cast<uint32_t>(0x010101 * (x * 40 + y)); }});
    }
    {
        BmpLayout s;
        s.width = 3;
        s.height = 2;
        s.bits = 16;
        // 5-5-5: red 31, green 16, blue 1 -> 248, 128, 8.
        s.pixel = [](int x, int) { return x == 0 ? (31u << 10) | (16u << 5) | 1u : 0x7FFFu; };
        // The largest 5-bit value becomes 31 << 3 = 248 and not 255: the reader widens by
        // shifting, without scaling.
        cases.push_back({"16-bit 5-5-5", s, [](int x, int) { return x == 0 ? 0xF88008u : 0xF8F8F8u; }});
        s.compression = 3;
        s.masks[0] = 0xF800, s.masks[1] = 0x07E0, s.masks[2] = 0x001F;
        // Red 31, green 1, blue 16 become 248, 4 and 128. Green shows that its sixth bit counts:
        // read as a 5-bit value, 1 would become 8.
        s.pixel = [](int, int) { return (31u << 11) | (1u << 5) | 16u; };
        cases.push_back({"16-bit 5-6-5 masks", s, [](int, int) { return 0xF80480u; }});
    }
    for (const Case& c : cases) {
        CDIBitmap b;
        const Bytes data = MakeBmp(c.layout);
        ASSERT_EQ(ReadBmp(data, b), 0) << c.name << " size " << data.size();
        ASSERT_EQ(b.GetWidth(), c.layout.width) << c.name;
        const Rgb rgb = FromBitmap(b);
        for (int y = 0; y < c.layout.height; ++y)
            for (int x = 0; x < c.layout.width; ++x) {
                const uint8_t* p = rgb.at(x, y);
                EXPECT_EQ(static_cast<uint32_t>((p[0] << 16) | (p[1] << 8) | p[2]), c.colour(x, y))
                    << c.name << " at " << x << "," << y;
            }
        if (b.GetPixelFormat() == kTQPixel32Bit) {
            EXPECT_EQ(b.GetRowPtr(0)[3], 0) << c.name;  // alpha 0
        }
    }
}

TEST(BmpCodec, CoreHeaderPixelsStartAfterTheTripleTable) {
    BmpLayout s;
    s.coreHeader = true;
    s.fileHeader = false;
    s.width = 4;
    s.height = 2;
    // The core header has no field for a colour count, so the table has the full 256 entries of
    // the depth even for this picture of 8 pixels.
    s.palette.assign(256, 0);
    tDIBInfo info;
    const Bytes dib = MakeBmp(s);
    ASSERT_EQ(ExtractBMPInfo(&info, dib.data(), static_cast<uint32_t>(dib.size())), 0);
    // 780 bytes in all; entries of 4 bytes, as the info header uses, would put the pixels at 1036.
    EXPECT_EQ(info.pixelOffset, 12u + 256 * 3);
    EXPECT_EQ(info.entrySize, 3);
}

TEST(BmpCodec, RoundTripsEveryFormat) {
    struct Case {
        const char* name;
        int colours;
        bool full;
    } cases[] = {{"2 colours", 2, false}, {"16 colours", 16, false}, {"200 colours", 200, false}, {"32-bit", 300, true}};
    for (const Case& c : cases) {
        // 37 fills whole bytes at neither 1 nor 4 bits, and needs padding at 8, so the ends of the
        // rows are tested too.
        const Rgb rgb = Pattern(37, 11, c.colours);
        CDIBitmap b;
        if (c.full)
            ToBitmap32(rgb, b);
        else
            ToBitmap8(rgb, b);
        CDIBitmap back;
        ASSERT_EQ(ReadBmp(WriteBmp(b), back), 0) << c.name;
        EXPECT_EQ(FromBitmap(back).px, rgb.px) << c.name;
    }
    CDIBitmap mono;
    mono.AllocatePixels(21, 3, kTQPixel1Bit);
    mono.ClearPixels();
    // The last pixel of the last row is the single one set, so a lost row end or a wrong row order
    // shows.
    mono.SetPixel(20, 2, 1);
    mono.SetColourEntry(0, 0, 0, 0);
    mono.SetColourEntry(1, 255, 255, 255);
    CDIBitmap back;
    ASSERT_EQ(ReadBmp(WriteBmp(mono), back), 0);
    EXPECT_EQ(FromBitmap(back).px, FromBitmap(mono).px);
}

TEST(BmpCodec, FileHeaderIsAddedAndRemoved) {
    BmpLayout s;
    s.fileHeader = false;
    s.bits = 4;
    s.width = 8;
    s.height = 2;
    s.palette.assign(16, 0x445566);
    const Bytes dib = MakeBmp(s);
    TQHandle h = ToHandle(dib);
    ASSERT_EQ(GenerateOrStripPlatformNativeImageHeader(h, 10, 1), 0);
    const Bytes file = FromHandle(h);
    ASSERT_EQ(file.size(), dib.size() + 14);
    EXPECT_EQ(GetLE32(&file[2]), file.size());
    // 14 + 40 + 16 * 4 = 118, worked out from the DIB's own header.
    EXPECT_EQ(GetLE32(&file[10]), 118u);
    EXPECT_EQ(Bytes(file.begin() + 14, file.end()), dib);
    // Once there, it is not added again; stripping gives the DIB back.
    ASSERT_EQ(GenerateOrStripPlatformNativeImageHeader(h, 10, 1), 0);
    EXPECT_EQ(FromHandle(h).size(), file.size());
    ASSERT_EQ(GenerateOrStripPlatformNativeImageHeader(h, 10, 0), 0);
    EXPECT_EQ(FromHandle(h), dib);
    ASSERT_EQ(GenerateOrStripPlatformNativeImageHeader(h, 10, 0), 0);
    EXPECT_EQ(FromHandle(h), dib);
    TQDispose(&h);
    // Sixty bytes of 7 have neither the "BM" mark nor a believable header size, and the routine
    // must report this.
    TQHandle junk = ToHandle(Bytes(60, 7));
    EXPECT_EQ(GenerateOrStripPlatformNativeImageHeader(junk, 10, 1), -1);
    EXPECT_EQ(GenerateOrStripPlatformNativeImageHeader(junk, 24, 1), -1);
    TQDispose(&junk);
}

TEST(BmpCodec, NetpbmFilesDecodeExactly) {
    REQUIRE_TOOL("ppmtobmp");
    struct Case {
        const char* options;
        int colours;
    } cases[] = {{"-bpp 1", 2}, {"-bpp 4", 11}, {"-bpp 8", 150}, {"-bpp 24", 600}, {"-os2 -bpp 8", 90}, {"-os2 -bpp 24", 600}};
    // The colour counts stay within what the depths can hold, such as 11 for 4 bits, so the tool
    // has no need to reduce colours and the comparison can be exact.
    for (const Case& c : cases) {
        const Rgb rgb = Pattern(41, 13, c.colours);
        const std::string ppm = TempPath("bmp_source.ppm"), bmp = TempPath("bmp_netpbm.bmp");
        WriteFile(ppm, WritePpm(rgb));
        ASSERT_EQ(RunCommand("ppmtobmp " + std::string(c.options) + " '" + ppm + "' > '" + bmp + "' 2>/dev/null"), 0)
            << c.options;
        CDIBitmap b;
        ASSERT_EQ(ReadBmp(ReadFile(bmp), b), 0) << c.options;
        EXPECT_EQ(FromBitmap(b).px, rgb.px) << c.options;
    }
}

TEST(BmpCodec, ImageMagickBitfieldFilesDecodeExactly) {
    REQUIRE_TOOL("convert");
    const Rgb rgb = Pattern(19, 7, 30);
    struct Case {
        const char* subtype;
        uint32_t masks[3];
    } cases[] = {{"RGB565", {0xF800, 0x07E0, 0x001F}}, {"RGB555", {0x7C00, 0x03E0, 0x001F}}};
    for (const Case& c : cases) {
        const std::string ppm = TempPath("bmp16.ppm"), bmp = TempPath("bmp16.bmp");
        WriteFile(ppm, WritePpm(rgb));
        ASSERT_EQ(RunCommand("convert '" + ppm + "' -define bmp:subtype=" + c.subtype + " '" + bmp + "' 2>&1"), 0);
        const Bytes data = ReadFile(bmp);
        // 14 + 40 bytes: the header fields read below are then inside the data.
        ASSERT_GT(data.size(), 54u);
        ASSERT_EQ(GetLE16(&data[28]), 16) << c.subtype;
        // Compression 3 means bit fields. Without this check a tool that wrote another kind of
        // file would leave the masks untested.
        ASSERT_EQ(GetLE32(&data[30]), 3u) << c.subtype;
        CDIBitmap b;
        ASSERT_EQ(ReadBmp(data, b), 0) << c.subtype;
        // Each stored word, split by the masks and widened to 8 bits by shifting.
        const uint32_t offset = GetLE32(&data[10]);
        // 38 bytes of pixels, rounded up to 40.
        const size_t rowBytes = (19 * 2 + 3) / 4 * 4;
        const Rgb got = FromBitmap(b);
        for (int y = 0; y < 7; ++y)
            for (int x = 0; x < 19; ++x) {
                // The rows are stored bottom-up, so y 0 is the seventh stored row, 6 * 40 = 240
                // bytes after the offset.
                const uint32_t word = GetLE16(&data[offset + (6 - y) * rowBytes + x * 2]);
                for (int i = 0; i < 3; ++i) {
                    // The loops move the mask and the value down together until the mask's lowest
                    // bit is set, then count its ones. For 0x07E0 that is 5 shifts and 6 bits, so
                    // a green of 33 is expected as 33 << 2 = 132.
                    uint32_t m = c.masks[i], v = word & m;
                    int bits = 0;
                    while (!(m & 1)) m >>= 1, v >>= 1;
                    while (m & 1) m >>= 1, ++bits;
                    EXPECT_EQ(got.at(x, y)[i], v << (8 - bits)) << c.subtype << " " << x << "," << y << " " << i;
                    // And within one step of the source (ImageMagick scales and truncates).
                    EXPECT_NEAR(got.at(x, y)[i], rgb.at(x, y)[i], 16) << c.subtype;
                }
            }
    }
}

TEST(BmpCodec, NetpbmReadsOurFiles) {
    REQUIRE_TOOL("bmptopnm");
    // The first three counts go through a palette bitmap; 1000 asks for more than 256 and takes
    // the 32-bit path.
    for (int colours : {2, 9, 120, 1000}) {
        const Rgb rgb = Pattern(29, 17, colours);
        CDIBitmap b;
        if (colours > 256)
            ToBitmap32(rgb, b);
        else
            ToBitmap8(rgb, b);
        const std::string bmp = TempPath("ours.bmp"), pnm = TempPath("ours_bmp.pnm");
        WriteFile(bmp, WriteBmp(b));
        // bmptopnm may answer with a bitmap or grey map when the colours allow it; ppmtoppm turns
        // either into a PPM.
        ASSERT_EQ(RunCommand("bmptopnm '" + bmp + "' 2>/dev/null | ppmtoppm > '" + pnm + "' 2>/dev/null"), 0);
        Rgb got;
        ASSERT_TRUE(ReadPnm(ReadFile(pnm), got)) << colours;
        EXPECT_EQ(got.px, rgb.px) << colours;
    }
}
