// GIF writers: exact bytes of small files, how runs are coded, round trips
// through the tests' own decoder, and giflib's tools reading our files.
#include <gtest/gtest.h>

#include <random>

#include "foundation/handles.h"
#include "framework/graphics/gifwriter.h"
#include "tests/framework/codec_fixtures.h"

using namespace codectest;

namespace {

// Writes pictures with the run-length and LZW writers and checks the bytes, either directly or
// through DecodeGif, which exposes the codes, block lengths and palette. Rle and Lzw copy the
// bytes out of the writer's handle and then dispose of it. Picture8 builds the 8-bit input and
// Shown turns a decoded file back into RGB. Round trips compare colours and not indexes, because
// the run-length writer may compact the palette of the bitmap it is given.
Bytes Rle(CDIBitmap& b) {
    TQHandle h = GenerateRleGIF(&b);
    Bytes out = FromHandle(h);
    TQDispose(&h);
    return out;
}

Bytes Lzw(CDIBitmap& b) {
    TQHandle h = GenerateGIF(&b);
    Bytes out = FromHandle(h);
    TQDispose(&h);
    return out;
}

// Fills an 8-bit picture from a function of x and y. An ASSERT in here returns from this helper
// alone, so the calling test goes on after a failed allocation.
void Picture8(CDIBitmap& b, int w, int h, const std::function<int(int, int)>& pixel, int colours) {
    ASSERT_TRUE(b.AllocatePixels(w, h, kTQPixel8Bit));
    b.ClearPixels();
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.GetRowPtr(y)[x] = static_cast<uint8_t>(pixel(x, y));
    b.SetColourCount(0);
    // Red equals the index, so no two of up to 256 entries share a colour and a wrong index shows
    // up as a wrong colour. Entry 100 is (100, 155, 44), as 300 wraps to 44.
    for (int i = 0; i < colours; ++i)
        b.SetColourEntry(i, static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 3));
    b.SetTransparentIndex(-1);
}

// The colours a decoded GIF shows.
Rgb Shown(const GifFile& g) {
    Rgb rgb;
    rgb.width = g.width;
    rgb.height = g.height;
    for (uint8_t i : g.pixels) {
        // at() throws for an index beyond the palette, so a bad index fails the test. The entry
        // holds red in bits 16 to 23: 0x123456 becomes 0x12, 0x34, 0x56.
        const uint32_t c = g.palette.at(i);
        rgb.px.push_back(static_cast<uint8_t>(c >> 16));
        rgb.px.push_back(static_cast<uint8_t>(c >> 8));
        rgb.px.push_back(static_cast<uint8_t>(c));
    }
    return rgb;
}

}  // namespace

TEST(GifWriter, OnePixelFileIsExact) {
    CDIBitmap b;
    Picture8(b, 1, 1, [](int, int) { return 0; }, 1);
    // Picture8 has already made entry 0 (0, 255, 0), so the table is reset before the colour under
    // test goes in.
    b.SetColourCount(0);
    b.SetColourEntry(0, 0x12, 0x34, 0x56);
    // The codes are 3 bits wide and packed from the low bit up: 4 + (0 << 3) + (5 << 6) = 0x144,
    // stored as 0x44, 0x01. The single colour is padded to two entries, the smallest table GIF
    // allows.
    const Bytes expected = {'G', 'I', 'F', '8', '7', 'a', 1, 0, 1, 0, 0x80, 0xFF, 0,
                            0x12, 0x34, 0x56, 0, 0, 0,                                 // two entries
                            0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0,                           // descriptor
                            2,                                                         // code size
                            2, 0x44, 0x01,                                             // clear 4, 0, end 5
                            0, 0x3B};
    EXPECT_EQ(Rle(b), expected);
}

TEST(GifWriter, TransparentIndexMakesGif89) {
    CDIBitmap b;
    Picture8(b, 4, 1, [](int x, int) { return x; }, 4);
    b.SetTransparentIndex(3);
    const Bytes gif = Rle(b);
    GifFile g;
    std::string why;
    ASSERT_TRUE(DecodeGif(gif, g, &why)) << why;
    EXPECT_EQ(g.version, "GIF89a");
    EXPECT_EQ(g.background, 3);
    EXPECT_EQ(g.transparent, 3);
    // The graphic control extension: 0x21 0xF9, four bytes of data, flag 1 for a transparent
    // colour, a zero delay, index 3 and the terminator.
    const Bytes control = {0x21, 0xF9, 0x04, 0x01, 0x00, 0x00, 0x03, 0x00};
    EXPECT_NE(std::search(gif.begin(), gif.end(), control.begin(), control.end()), gif.end());
}

TEST(GifWriter, ThreeColoursTakeTwoBits) {
    CDIBitmap b;
    // The pixels are 0, 5, 0, 7, so three of the eight entries are in use and index 7 has to be
    // renumbered to fit a table of four.
    Picture8(b, 4, 1, [](int x, int) { return x == 3 ? 7 : x % 2 * 5; }, 8);
    GifFile g;
    ASSERT_TRUE(DecodeGif(Rle(b), g));
    // The low three bits n give a table of 2^(n+1) entries, so 1 means 4, the smallest power of
    // two that holds three colours.
    EXPECT_EQ(g.packed, 0x80 | (1 << 4) | 1);
    EXPECT_EQ(g.palette.size(), 4u);
    EXPECT_EQ(g.codeSize, 2);
    EXPECT_EQ(b.GetColourCount(), 3);  // the caller's picture was compacted
}

TEST(GifWriter, LongRunsUseRunCodes) {
    CDIBitmap b;
    // Runs that grow by one cover the row exactly: 1 + 2 + ... + 24 = 300. The bound of 40 below
    // leaves room for the clear and end codes.
    Picture8(b, 300, 1, [](int, int) { return 0; }, 1);
    GifFile g;
    std::string why;
    ASSERT_TRUE(DecodeGif(Rle(b), g, &why)) << why;
    ASSERT_EQ(g.pixels, Bytes(300, 0));
    // Lengths 1, 2, 3, ... after the clear: about 24 codes, not 300.
    EXPECT_LT(g.codes.size(), 40u);
    ASSERT_GE(g.codes.size(), 4u);
    EXPECT_EQ(g.codes[0], 4);  // clear
    EXPECT_EQ(g.codes[1], 0);  // run of 1: the pixel
    EXPECT_EQ(g.codes[2], 6);  // run of 2: first run code
    EXPECT_EQ(g.codes[3], 7);  // run of 3
}

TEST(GifWriter, SubBlocksAreFullExceptTheLast) {
    CDIBitmap b;
    // The seed is fixed, so a failure repeats with the same picture. Noise over 200 colours
    // compresses badly, which gives enough data for several sub-blocks.
    std::mt19937 random(7);
    Picture8(b, 200, 120, [&](int, int) { return static_cast<int>(random() % 200); }, 200);
    GifFile lzw;
    ASSERT_TRUE(DecodeGif(Lzw(b), lzw));
    ASSERT_GT(lzw.blockLengths.size(), 2u);
    // For the LZW writer just the range is checked. A length of 0 would end the image data early.
    for (int length : lzw.blockLengths) {
        EXPECT_GE(length, 1);
        EXPECT_LE(length, 255);
    }
    GifFile rle;
    ASSERT_TRUE(DecodeGif(Rle(b), rle));
    for (size_t i = 0; i + 1 < rle.blockLengths.size(); ++i) EXPECT_EQ(rle.blockLengths[i], 255) << i;
    EXPECT_LE(rle.blockLengths.back(), 255);
}

TEST(GifWriter, BothWritersRoundTripThroughADecoder) {
    std::mt19937 random(11);
    struct Case {
        const char* name;
        int w, h, colours;
        std::function<int(int, int)> pixel;
    } cases[] = {
        {"noise", 97, 61, 256, [&](int, int) { return static_cast<int>(random() % 256); }},
        {"runs", 640, 40, 5, [](int x, int y) { return (x / 37 + y / 3) % 5; }},
        {"long runs", 3000, 20, 3, [](int x, int y) { return (x / 1300 + y) % 3; }},
        {"mixed", 333, 77, 40, [&](int x, int y) { return x % 50 < 25 ? (x + y) % 40 : static_cast<int>(random() % 4); }},
        {"two colours", 129, 9, 2, [](int x, int y) { return (x * y) % 3 == 0; }},
    };
    for (const Case& c : cases) {
        CDIBitmap b;
        Picture8(b, c.w, c.h, c.pixel, c.colours);
        // Taken before either writer runs. The run-length writer goes first and can renumber the
        // bitmap, so the LZW writer may get the compacted picture, whose colours must still match.
        const Rgb before = FromBitmap(b);
        for (bool rle : {true, false}) {
            GifFile g;
            std::string why;
            ASSERT_TRUE(DecodeGif(rle ? Rle(b) : Lzw(b), g, &why)) << c.name << " " << rle << ": " << why;
            EXPECT_EQ(Shown(g).px, before.px) << c.name << (rle ? " run-length" : " LZW");
        }
    }
}

TEST(GifWriter, OneBitPicturesAreWrittenWithTheirPixels) {
    CDIBitmap b;
    // A width of 19 is not a multiple of 8, so the last byte in use of a row is partly filled.
    ASSERT_TRUE(b.AllocatePixels(19, 3, kTQPixel1Bit));
    b.ClearPixels();
    for (int x = 0; x < 19; x += 3) b.SetPixel(x, 1, 1);
    b.SetColourCount(0);
    b.SetColourEntry(0, 255, 255, 255);
    b.SetColourEntry(1, 0, 0, 0);
    b.SetTransparentIndex(-1);
    const Rgb before = FromBitmap(b);
    for (bool rle : {true, false}) {
        GifFile g;
        ASSERT_TRUE(DecodeGif(rle ? Rle(b) : Lzw(b), g));
        EXPECT_EQ(Shown(g).px, before.px);
    }
}

TEST(GifWriter, LzwMarksTransparencyOnlyWhenThePictureHasIt) {
    CDIBitmap b;
    Picture8(b, 8, 8, [](int, int) { return 0; }, 1);
    GifFile g;
    std::string why;
    ASSERT_TRUE(DecodeGif(Lzw(b), g, &why)) << why;
    // This writer is expected to use GIF89a and a 256-entry table even for one colour without
    // transparency, so the transparent index is what tells the two pictures apart.
    EXPECT_EQ(g.version, "GIF89a");
    EXPECT_EQ(g.transparent, -1);
    EXPECT_EQ(g.palette.size(), 256u);
    b.SetTransparentIndex(0);
    ASSERT_TRUE(DecodeGif(Lzw(b), g));
    EXPECT_EQ(g.transparent, 0);
}

TEST(GifWriter, CompressorRefusesBadCodeSizesAndStopsOnErrors) {
    // A reader's -1 means the end of the input, so an empty picture compresses with result 0.
    // Another negative value such as -7, or a non-zero answer from the write callback, comes back
    // as the result.
    auto read = [](void*) { return -1; };
    auto write = [](void*, uint8_t) { return 0; };
    EXPECT_EQ(Compress_Data(10, read, nullptr, write, nullptr), -3);
    EXPECT_EQ(Compress_Data(0, read, nullptr, write, nullptr), -3);
    EXPECT_EQ(Compress_Data(1, read, nullptr, write, nullptr), 0);
    auto failing = [](void*) { return -7; };
    EXPECT_EQ(Compress_Data(8, failing, nullptr, write, nullptr), -7);
    auto refuse = [](void*, uint8_t) { return 5; };
    EXPECT_EQ(Compress_Data(8, read, nullptr, refuse, nullptr), 5);
    EXPECT_EQ(colorstobpp(0), 1);
    // Five colours need 3 bits, since 2 bits stop at four. Zero colours still give 1, and 257
    // gives 0 because 8 bits cannot hold them.
    EXPECT_EQ(colorstobpp(5), 3);
    EXPECT_EQ(colorstobpp(256), 8);
    EXPECT_EQ(colorstobpp(257), 0);
    EXPECT_STREQ(CRleGif::binformat(0x2D, 8), "0010.1101");
}

TEST(GifWriter, GiflibReadsOurFiles) {
    REQUIRE_TOOL("giftext");
    REQUIRE_TOOL("gif2rgb");
    CDIBitmap b;
    Picture8(b, 45, 23, [](int x, int y) { return (x / 4 + y) % 9; }, 9);
    b.SetTransparentIndex(4);
    const Rgb before = FromBitmap(b);
    for (bool rle : {true, false}) {
        const std::string path = TempPath(rle ? "ours_rle.gif" : "ours_lzw.gif");
        WriteFile(path, rle ? Rle(b) : Lzw(b));
        std::string text;
        ASSERT_EQ(RunCommand("giftext -v '" + path + "' 2>&1", &text), 0) << text;
        EXPECT_NE(text.find("Width = 45, Height = 23"), std::string::npos) << text;
        // The index is read from the bitmap after the write, since compacting may have moved it
        // from 4.
        EXPECT_NE(text.find("Transparent Index: " + std::to_string(b.GetTransparentIndex())), std::string::npos)
            << text;
        EXPECT_NE(text.find("terminated normally"), std::string::npos) << text;
        // With -1 gif2rgb writes one file of raw RGB triples, the same layout as px, so the two
        // compare directly.
        ASSERT_EQ(RunCommand("gif2rgb -1 -o '" + path + ".rgb' '" + path + "' 2>&1"), 0);
        EXPECT_EQ(ReadFile(path + ".rgb"), before.px) << (rle ? "run-length" : "LZW");
    }
}
