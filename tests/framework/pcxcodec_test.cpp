// PCX: the run-length coder, line decoding bounded by the data, the writer's
// header, planar and colour files, and netpbm's files both ways.
#include <gtest/gtest.h>

#include "foundation/handles.h"
#include "framework/graphics/codec_rows.h"
#include "framework/graphics/pcxcodec.h"
#include "tests/framework/codec_fixtures.h"

using namespace codectest;

namespace {

// Image2PCX returns a new handle that belongs to the caller. The bytes are copied out before it is
// disposed of, so tests can work on a plain vector.
Bytes WritePcx(CDIBitmap& b) {
    TQHandle h = Image2PCX(&b);
    Bytes out = FromHandle(h);
    TQDispose(&h);
    return out;
}

int ReadPcx(const Bytes& data, CDIBitmap& b) {
    return PCX2Image(data.data(), static_cast<uint32_t>(data.size()), &b);
}

// Each byte may need a count byte in front of it, so the worst case is twice the line. The two
// extra bytes give even an empty line a real buffer, and the returned length trims the rest.
Bytes Coded(const Bytes& line) {
    Bytes out(line.size() * 2 + 2);
    out.resize(static_cast<size_t>(Encode(line.data(), out.data(), static_cast<int32_t>(line.size()))));
    return out;
}

}  // namespace

TEST(PcxCodec, EncodeRunsAndHighBytes) {
    // A byte from 0xC1 to 0xFF is a count, 0xC0 plus a run of up to 63. So 70 blanks split into 63
    // and 7, coded FF 20 C7 20, and 64 sevens into 63 and 1. A lone 0xC5 needs the count C1 in
    // front, or it would be read as a run of five.
    struct Case {
        const char* name;
        Bytes line;
        Bytes coded;
    } cases[] = {
        {"70 blanks", Bytes(70, 0x20), {0xFF, 0x20, 0xC7, 0x20}},
        {"single high byte", {0xC5}, {0xC1, 0xC5}},
        {"single low byte", {0x3F}, {0x3F}},
        {"run of 64", Bytes(64, 7), {0xFF, 7, 0xC1, 7}},
        {"mixed", {1, 1, 2, 0xC0, 0xC0, 3}, {0xC2, 1, 2, 0xC2, 0xC0, 3}},
        {"empty", {}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Coded(c.line), c.coded) << c.name;
}

TEST(PcxCodec, DecodeStopsAtTheLineAndAtTheData) {
    // A run crossing the end of the line is cut; the next line starts after it.
    const Bytes data = {0xC5, 9, 0xC2, 4, 7};
    const uint8_t* cursor = data.data();
    uint8_t line[3] = {};
    // C5 9 stands for five nines but the line takes three. The other two are dropped, and the
    // cursor moves past the whole pair to C2, where the next line begins.
    ASSERT_TRUE(DecodePCX(&cursor, data.data() + data.size(), line, 3));
    EXPECT_EQ(Bytes(line, line + 3), (Bytes{9, 9, 9}));
    EXPECT_EQ(cursor, data.data() + 2);
    // Data that ends inside a run pair leaves the rest of the line untouched.
    const Bytes cut = {0x11, 0xC4};
    cursor = cut.data();
    uint8_t rest[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    DecodePCX(&cursor, cut.data() + cut.size(), rest, 4);
    EXPECT_EQ(Bytes(rest, rest + 4), (Bytes{0x11, 0xEE, 0xEE, 0xEE}));
    EXPECT_EQ(cursor, cut.data() + cut.size());
}

TEST(PcxCodec, WriterHeaderFollowsThePicture) {
    CDIBitmap mono;
    mono.AllocatePixels(10, 2, kTQPixel1Bit);
    mono.ClearPixels();
    const Bytes one = WritePcx(mono);
    ASSERT_GE(one.size(), 128u);
    EXPECT_EQ(one[0], 0x0A);
    EXPECT_EQ(one[1], 3);
    EXPECT_EQ(one[3], 1);
    // The header stores the last column and row, not the size, so a 10 by 2 picture gives 9 and 1.
    EXPECT_EQ(GetLE16(&one[8]), 9);
    EXPECT_EQ(GetLE16(&one[10]), 1);
    // Ten one-bit pixels fit in 2 bytes, but the line is padded to 4. The 8-bit picture below is
    // padded from 10 to 12 in the same way.
    EXPECT_EQ(GetLE16(&one[66]), 4);
    EXPECT_EQ(one[65], 1);

    CDIBitmap few;
    ToBitmap8(Pattern(10, 3, 7), few);
    const Bytes small = WritePcx(few);
    EXPECT_EQ(small[1], 5);
    EXPECT_EQ(GetLE16(&small[66]), 12);
    // A palette of up to 16 colours fits in the header from byte 16 on.
    EXPECT_EQ(small[16], few.GetColourTable()[0].red);
    // With the colours in the header, no 769-byte palette block may follow the pixels. Either the
    // file is too short for one or the 0x0C mark is absent from its place.
    EXPECT_TRUE(small.size() < 128 + 769 || small[small.size() - 769] != 0x0C);

    CDIBitmap many;
    ToBitmap8(Pattern(40, 40, 100), many);
    const Bytes big = WritePcx(many);
    // 100 colours are too many for the header, so the file ends with the mark 0x0C and 256 entries
    // of three bytes. Entry 99 starts 297 bytes after the mark's successor.
    ASSERT_EQ(big[big.size() - 769], 0x0C);
    EXPECT_EQ(big[big.size() - 768 + 3 * 99], many.GetColourTable()[99].red);

    CDIBitmap full;
    ToBitmap32(Pattern(4, 4, 3), full);
    // The writer refuses a 32-bit picture with a zero handle, which leaves nothing to dispose of.
    EXPECT_EQ(Image2PCX(&full), 0u);
}

TEST(PcxCodec, RoundTrips) {
    // 16 and 17 lie on either side of the header palette's limit, and 256 fills the palette
    // completely. The width of 45 is no multiple of four, so the line padding must not come back
    // as pixels.
    for (int colours : {5, 16, 17, 256}) {
        const Rgb rgb = Pattern(45, 21, colours);
        CDIBitmap b, back;
        ToBitmap8(rgb, b);
        ASSERT_EQ(ReadPcx(WritePcx(b), back), 0) << colours;
        EXPECT_EQ(FromBitmap(back).px, rgb.px) << colours;
    }
    CDIBitmap mono, back;
    mono.AllocatePixels(13, 3, kTQPixel1Bit);
    mono.ClearPixels();
    // Column 12 is the last one, in the second byte of its row, so a reader that loses the end of
    // a line is caught.
    mono.SetPixel(12, 1, 1);
    mono.InitColourTableToGrayRamp(1);
    ASSERT_EQ(ReadPcx(WritePcx(mono), back), 0);
    EXPECT_EQ(back.GetPixelFormat(), kTQPixel1Bit);
    EXPECT_EQ(FromBitmap(back).px, FromBitmap(mono).px);
}

TEST(PcxCodec, SixteenColourPlanesReadAsIndices) {
    PcxLayout s;
    s.version = 2;
    s.bitsPerPixel = 1;
    s.planes = 4;
    s.width = 8;
    s.height = 1;
    // Pixel x has value x + 8 * (x % 2): plane p holds bit p of each value.
    Bytes line;
    // Pixel 1 has value 9, pixel 2 has 2 and pixel 7 has 15. Plane 0 collects the lowest bits and
    // comes out as 0x55, plane 1 as 0x33. The leftmost pixel takes the highest bit of the byte.
    for (int p = 0; p < 4; ++p) {
        uint8_t byte = 0;
        for (int x = 0; x < 8; ++x) {
            const int v = (x + 8 * (x % 2)) & 15;
            if (v & (1 << p)) byte |= static_cast<uint8_t>(0x80 >> x);
        }
        line.push_back(byte);
    }
    s.lines.push_back(line);
    // The palette bytes rise in steps of 5 up to 235, so each is distinct. The blue of entry 15 is
    // byte 47, the last one.
    for (int i = 0; i < 48; ++i) s.headerPalette[i] = static_cast<uint8_t>(i * 5);
    CDIBitmap b;
    ASSERT_EQ(ReadPcx(MakePcx(s), b), 0);
    ASSERT_EQ(b.GetPixelFormat(), kTQPixel8Bit);
    for (int x = 0; x < 8; ++x) EXPECT_EQ(b.GetRowPtr(0)[x], (x + 8 * (x % 2)) & 15) << x;
    EXPECT_EQ(b.GetColourCount(), 16);
    EXPECT_EQ(b.GetColourTable()[15].blue, 47 * 5);
}

TEST(PcxCodec, NetpbmFilesDecodeExactly) {
    REQUIRE_TOOL("ppmtopcx");
    // Each option is paired with a colour count its layout can hold: one plane gives 2 colours,
    // two planes 4, four planes 16. The 700 asks for more than a palette of 256 can offer and so
    // goes with 24 bits.
    struct Case {
        const char* options;
        int colours;
    } cases[] = {{"-8bit", 100}, {"-planes=1", 2}, {"-planes=2", 4},   {"", 8},
                 {"-planes=4", 16}, {"-packed", 4}, {"-packed", 16}, {"-24bit", 700}};
    for (const Case& c : cases) {
        const Rgb rgb = Pattern(35, 9, c.colours);
        const std::string ppm = TempPath("pcx_source.ppm"), pcx = TempPath("pcx_netpbm.pcx");
        WriteFile(ppm, WritePpm(rgb));
        ASSERT_EQ(RunCommand("ppmtopcx " + std::string(c.options) + " '" + ppm + "' > '" + pcx + "' 2>/dev/null"), 0)
            << c.options;
        CDIBitmap b;
        ASSERT_EQ(ReadPcx(ReadFile(pcx), b), 0) << c.options << " " << c.colours;
        EXPECT_EQ(FromBitmap(b).px, rgb.px) << c.options << " " << c.colours;
    }
}

TEST(PcxCodec, NetpbmReadsOurFiles) {
    REQUIRE_TOOL("pcxtoppm");
    // Both counts exceed 16, so these files carry their palette after the pixels, and the other
    // program has to find it there.
    for (int colours : {17, 200}) {
        const Rgb rgb = Pattern(33, 12, colours);
        CDIBitmap b;
        ToBitmap8(rgb, b);
        const std::string pcx = TempPath("ours.pcx"), ppm = TempPath("ours_pcx.ppm");
        WriteFile(pcx, WritePcx(b));
        ASSERT_EQ(RunCommand("pcxtoppm '" + pcx + "' > '" + ppm + "' 2>/dev/null"), 0) << colours;
        Rgb got;
        ASSERT_TRUE(ReadPnm(ReadFile(ppm), got));
        EXPECT_EQ(got.px, rgb.px) << colours;
    }
}
