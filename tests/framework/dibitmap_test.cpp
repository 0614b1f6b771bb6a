// The in-memory picture: layout, pixel cursor, palette compaction, quarter
// turns, clipping, scaling, the quantisers and blits into a device context.
#include <gtest/gtest.h>

#include <set>

#include "foundation/handles.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/drawstate.h"
#include "platform/wingdi.h"
#include "tests/framework/codec_fixtures.h"

using namespace codectest;

namespace {

// Allocates b and fills it row by row from values, which must hold at least w * h numbers because
// the iterator is not checked. A failed ASSERT leaves only this helper; the calling test goes on.
void Fill8(CDIBitmap& b, int w, int h, std::initializer_list<uint8_t> values) {
    ASSERT_TRUE(b.AllocatePixels(w, h, kTQPixel8Bit));
    auto it = values.begin();
    // Each row is addressed through GetRowPtr because rows are padded, so y * w would miss the
    // start of the next one for most widths.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) b.GetRowPtr(y)[x] = *it++;
}

// The type of the last argument picks the GetPixel overload: uint8_t for 8-bit pixels, int for
// single bits, uint32_t for whole 32-bit pixels. A failed read is reported and gives 0.
uint8_t At8(const CDIBitmap& b, int x, int y) {
    uint8_t v = 0;
    EXPECT_TRUE(b.GetPixel(x, y, v));
    return v;
}

}  // namespace

TEST(DIBitmap, RowStridesAndConstruction) {
    struct Case {
        tTQPixelFormat format;
        int stride;
        // Rows are rounded up to four bytes. Ten pixels take 10 bits, so 2 bytes become 4; at 8
        // bits 10 bytes become 12; at 32 bits the 40 bytes already fit.
        int bits;
    } cases[] = {{kTQPixel1Bit, 4, 1}, {kTQPixel8Bit, 12, 8}, {kTQPixel32Bit, 40, 32}};
    for (const Case& c : cases) {
        CDIBitmap b;
        ASSERT_TRUE(b.AllocatePixels(10, 3, c.format));
        EXPECT_EQ(b.GetRowBytes(), c.stride);
        EXPECT_EQ(b.GetPixelBlockSize(), c.stride * 3);
        EXPECT_EQ(b.GetBitsPerPixel(), c.bits);
    }
    CDIBitmap fresh;
    EXPECT_EQ(fresh.GetPixelFormat(), kTQPixel8Bit);
    EXPECT_EQ(fresh.GetTransparentIndex(), 0);
    EXPECT_EQ(fresh.GetRowPtr(0), nullptr);
    // Sizes outside the limits are refused, and the old pixels stay.
    CDIBitmap b(4, 4);
    EXPECT_FALSE(b.AllocatePixels(0, 5, kTQPixel8Bit));
    EXPECT_FALSE(b.AllocatePixels(32768, 1, kTQPixel8Bit));
    // Both sides are below the 32768 refused above, but together they ask for 400,000,000 pixels.
    EXPECT_FALSE(b.AllocatePixels(20000, 20000, kTQPixel8Bit));
    EXPECT_FALSE(b.AllocatePixels(4, 4, static_cast<tTQPixelFormat>(3)));
    EXPECT_EQ(b.GetWidth(), 4);
    EXPECT_NE(b.GetPixels(), nullptr);
}

TEST(DIBitmap, PixelCursorWalksRowsThenStartsOver) {
    CDIBitmap b;
    Fill8(b, 2, 2, {1, 2, 3, 4});
    std::vector<int> seen;
    uint8_t v;
    while (b.NextPixel(v)) seen.push_back(v);
    // The call that ended the loop returned false and also rewound the cursor, which is why the
    // next call delivers the first pixel again.
    EXPECT_EQ(seen, (std::vector<int>{1, 2, 3, 4}));
    ASSERT_TRUE(b.NextPixel(v));
    EXPECT_EQ(v, 1);
    CDIBitmap mono;
    mono.AllocatePixels(2, 2, kTQPixel1Bit);
    EXPECT_FALSE(mono.NextPixel(v));
}

// The pixels 5 5 9 3 become 0 0 1 2 in order of first appearance, and the palette moves with them:
// the old entries 5, 9 and 3, with reds 50, 90 and 30, become entries 0 to 2. The return value is
// the number of colours in use. The transparent index follows its colour, so 9 becomes 1, while 7,
// which no pixel uses, becomes -1.
TEST(DIBitmap, NormalizeRenumbersByFirstUse) {
    struct Case {
        int transparent;
        int expected;
    } cases[] = {{9, 1}, {7, -1}, {-1, -1}};
    for (const Case& c : cases) {
        CDIBitmap b;
        Fill8(b, 4, 1, {5, 5, 9, 3});
        b.SetColourCount(0);
        for (int i = 0; i < 10; ++i) b.SetColourEntry(i, static_cast<uint8_t>(i * 10), 1, 2);
        b.SetTransparentIndex(c.transparent);
        EXPECT_EQ(b.Normalize(), 3);
        EXPECT_EQ(At8(b, 0, 0), 0);
        EXPECT_EQ(At8(b, 1, 0), 0);
        EXPECT_EQ(At8(b, 2, 0), 1);
        EXPECT_EQ(At8(b, 3, 0), 2);
        EXPECT_EQ(b.GetColourCount(), 3);
        EXPECT_EQ(b.GetColourTable()[0].red, 50);
        EXPECT_EQ(b.GetColourTable()[1].red, 90);
        EXPECT_EQ(b.GetColourTable()[2].red, 30);
        EXPECT_EQ(b.GetTransparentIndex(), c.expected);
    }
}

// Each turn works on the result of the one before, so the order of the calls matters and an early
// failure spoils the later checks.
TEST(DIBitmap, QuarterTurnsFlipsAndMirrors) {
    // 3 x 2:  1 2 3
    //         4 5 6
    CDIBitmap b;
    Fill8(b, 3, 2, {1, 2, 3, 4, 5, 6});
    ASSERT_TRUE(b.RotateImage90());
    ASSERT_EQ(b.GetWidth(), 2);
    ASSERT_EQ(b.GetHeight(), 3);
    // Clockwise: 4 1 / 5 2 / 6 3; the old top-left is now top-right.
    EXPECT_EQ(At8(b, 1, 0), 1);
    EXPECT_EQ(At8(b, 0, 0), 4);
    EXPECT_EQ(At8(b, 0, 2), 6);
    // A 270-degree turn undoes the 90-degree one, so the first layout is back.
    ASSERT_TRUE(b.RotateImage270());
    EXPECT_EQ(At8(b, 0, 0), 1);
    EXPECT_EQ(At8(b, 2, 1), 6);
    // Now the rows are 6 5 4 and 3 2 1.
    ASSERT_TRUE(b.RotateImage180());
    EXPECT_EQ(At8(b, 0, 0), 6);
    EXPECT_EQ(At8(b, 2, 1), 1);
    // Flipping swaps the rows, giving 3 2 1 over 6 5 4; mirroring then reverses each row and
    // restores 1 2 3 over 4 5 6.
    ASSERT_TRUE(b.FlipImage());
    EXPECT_EQ(At8(b, 0, 0), 3);
    ASSERT_TRUE(b.MirrorImage());
    EXPECT_EQ(At8(b, 0, 0), 1);
    EXPECT_EQ(At8(b, 2, 1), 6);

    // Bits and colours turn the same way.
    CDIBitmap mono;
    mono.AllocatePixels(3, 2, kTQPixel1Bit);
    mono.ClearPixels();
    mono.SetPixel(0, 0, 1);
    ASSERT_TRUE(mono.RotateImage90());
    int bit = 0;
    // Clockwise, the top-left pixel goes to column height - 1 = 1 of the top row.
    EXPECT_TRUE(mono.GetPixel(1, 0, bit));
    EXPECT_EQ(bit, 1);
    CDIBitmap full;
    full.AllocatePixels(3, 2, kTQPixel32Bit);
    full.ClearPixels();
    full.SetPixel(0, 0, 0x11223344u);
    ASSERT_TRUE(full.RotateImage270());
    uint32_t v = 0;
    // Turned by 270 degrees, the top-left pixel goes to the bottom of the left column, row width -
    // 1 = 2.
    EXPECT_TRUE(full.GetPixel(0, 2, v));
    EXPECT_EQ(v, 0x11223344u);
}

TEST(DIBitmap, ScaleKeepingAspectCentresThePicture) {
    CDIBitmap b;
    ASSERT_TRUE(b.AllocatePixels(100, 50, kTQPixel8Bit));
    // The values run from 1 to 149, since x + y is at most 148. No source pixel is 0, so a 0 after
    // scaling can only be the added border.
    for (int y = 0; y < 50; ++y)
        for (int x = 0; x < 100; ++x) b.GetRowPtr(y)[x] = static_cast<uint8_t>(1 + (x + y) % 200);
    // 222 lies outside the range of the pattern, so it marks the top-left corner unmistakably.
    b.GetRowPtr(0)[0] = 222;
    ASSERT_TRUE(b.ScaleImage(100, 100, 1));
    for (int y = 0; y < 100; ++y) {
        // The width already fits, so the picture stays 50 rows high and (100 - 50) / 2 = 25 empty
        // rows go above it and 25 below.
        const bool inside = y >= 25 && y < 75;
        for (int x = 0; x < 100; x += 33) EXPECT_EQ(At8(b, x, y) != 0, inside) << x << "," << y;
    }
    EXPECT_EQ(At8(b, 0, 25), 222);
}

TEST(DIBitmap, ScaleGreyAveragesBoxes) {
    // 4 x 2 grey shrunk to 2 x 1: each destination pixel averages a 2 x 2 box.
    CDIBitmap b;
    Fill8(b, 4, 2, {10, 20, 100, 200, 30, 40, 0, 100});
    b.InitColourTableToGrayRamp(8);
    // Averaging pixel values makes sense only when they are grey levels and not palette indices,
    // so the bitmap has to be marked grey before it is scaled.
    b.SetGrey(1);
    ASSERT_TRUE(b.ScaleImage(2, 1, 0));
    EXPECT_EQ(At8(b, 0, 0), (10 + 20 + 30 + 40) / 4);
    EXPECT_EQ(At8(b, 1, 0), (100 + 200 + 0 + 100) / 4);
    // Narrower but taller: no destination row is left without source pixels.
    CDIBitmap c;
    Fill8(c, 4, 2, {90, 90, 90, 90, 70, 70, 70, 70});
    c.SetGrey(1);
    ASSERT_TRUE(c.ScaleImage(2, 4, 0));
    // Four destination rows share two source rows, so rows 0 and 1 repeat the 90s and rows 2 and 3
    // the 70s.
    for (int y = 0; y < 4; ++y) EXPECT_EQ(At8(c, 0, y), y < 2 ? 90 : 70) << y;
}

TEST(DIBitmap, ScaleBitsByBoxesAndNearestNeighbour) {
    CDIBitmap b;
    b.AllocatePixels(4, 4, kTQPixel1Bit);
    b.ClearPixels();
    // Left half set: halving keeps the left column set.
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 2; ++x) b.SetPixel(x, y, 1);
    // Each destination bit stands for a 2 x 2 box, and here a box is either wholly set or wholly
    // clear.
    ASSERT_TRUE(b.ScaleImage(2, 2, 0));
    int bit = 0;
    b.GetPixel(0, 1, bit);
    EXPECT_EQ(bit, 1);
    b.GetPixel(1, 1, bit);
    EXPECT_EQ(bit, 0);
    // Growing from 2 to 6 repeats each source column three times: columns 0 to 2 come from the set
    // one, 3 to 5 from the clear one. Checking columns 2 and 3 pins the edge between them.
    ASSERT_TRUE(b.ScaleImage(6, 6, 0));
    b.GetPixel(2, 5, bit);
    EXPECT_EQ(bit, 1);
    b.GetPixel(3, 5, bit);
    EXPECT_EQ(bit, 0);
}

TEST(DIBitmap, ClipOfBitsToGreyHasExactRowWidths) {
    CDIBitmap src;
    src.AllocatePixels(20, 3, kTQPixel1Bit);
    src.ClearPixels();
    // Only even columns of row 1 are set, so a clip shifted by one pixel would turn the pattern
    // round.
    for (int x = 0; x < 20; x += 2) src.SetPixel(x, 1, 1);
    CDIBitmap clip;
    // The right and bottom edges are exclusive: 12 - 3 = 9 columns and 3 - 1 = 2 rows. The left
    // edge is not on a byte boundary and 9 is no multiple of 8, so both ends of a row fall inside
    // a byte.
    ASSERT_TRUE(clip.MakeClip(&src, RECT{3, 1, 12, 3}, 1));
    EXPECT_EQ(clip.GetPixelFormat(), kTQPixel8Bit);
    EXPECT_EQ(clip.GetWidth(), 9);
    EXPECT_TRUE(clip.IsGrey());
    // Clip column x is source column 3 + x, so x = 1 reads the set bit 4. A set bit becomes 254,
    // not 255.
    for (int x = 0; x < 9; ++x) EXPECT_EQ(At8(clip, x, 0), (3 + x) % 2 == 0 ? 254 : 0);
    // Bit to bit: the rectangle's left edge becomes the first bit of each row.
    CDIBitmap bits;
    ASSERT_TRUE(bits.MakeClip(&src, RECT{3, 1, 12, 2}, 0));
    int bit = 1;
    bits.GetPixel(0, 0, bit);
    EXPECT_EQ(bit, 0);
    bits.GetPixel(1, 0, bit);
    EXPECT_EQ(bit, 1);
    // A rectangle reaching outside the source is refused, not trimmed; 21 is one past the width of
    // 20.
    EXPECT_FALSE(bits.MakeClip(&src, RECT{-1, 0, 4, 2}, 0));
    EXPECT_FALSE(bits.MakeClip(&src, RECT{0, 0, 21, 2}, 0));
}

// With no more colours than a palette can hold, quantising must lose nothing: every pixel comes
// back equal and the table has exactly as many entries as the picture has colours.
TEST(DIBitmap, OctreeKeepsUpTo256ColoursExactly) {
    for (int colours : {2, 17, 256}) {
        const Rgb rgb = Pattern(40, 30, colours);
        CDIBitmap b;
        ToBitmap32(rgb, b);
        EXPECT_EQ(b.GetRGBColorCount(1000), static_cast<unsigned>(colours));
        ASSERT_TRUE(b.QuantizeTo8BitPalettized());
        EXPECT_EQ(b.GetPixelFormat(), kTQPixel8Bit);
        EXPECT_EQ(b.GetColourCount(), colours);
        EXPECT_EQ(FromBitmap(b).px, rgb.px) << colours;
    }
}

TEST(DIBitmap, OctreeReducesManyColoursTo256CloseOnes) {
    Rgb rgb;
    rgb.width = 64;
    rgb.height = 64;
    rgb.px.resize(64 * 64 * 3);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            uint8_t* p = rgb.at(x, y);
            // Red and green together identify x and y, so all 4096 pixels have different colours,
            // far more than a palette can hold.
            p[0] = static_cast<uint8_t>(x * 4), p[1] = static_cast<uint8_t>(y * 4), p[2] = static_cast<uint8_t>(x ^ y);
        }
    CDIBitmap b;
    ToBitmap32(rgb, b);
    // The count stops at the limit passed in, so 300 here means at least 300.
    EXPECT_EQ(b.GetRGBColorCount(300), 300u);
    ASSERT_TRUE(b.QuantizeTo8BitPalettized());
    EXPECT_LE(b.GetColourCount(), 256);
    const Rgb back = FromBitmap(b);
    // The tolerance of 32 applies to each channel of each pixel, not to an average over the
    // picture.
    for (size_t i = 0; i < rgb.px.size(); ++i) EXPECT_LE(std::abs(rgb.px[i] - back.px[i]), 32) << i;
}

TEST(DIBitmap, ConversionsBetweenFormats) {
    CDIBitmap b;
    Fill8(b, 2, 1, {0, 1});
    b.SetColourCount(0);
    b.SetColourEntry(0, 10, 20, 30);
    b.SetColourEntry(1, 200, 100, 50);
    b.SetTransparentIndex(1);
    ASSERT_TRUE(b.ConvertToNewPixelFormat(kTQPixel32Bit));
    uint8_t r, g, bl, a;
    b.GetPixel(1, 0, r, g, bl, a);
    // The pixel with the transparent index keeps its colour but gets alpha 0.
    EXPECT_EQ((std::vector<int>{r, g, bl, a}), (std::vector<int>{200, 100, 50, 0}));
    _RGBColorTable key{};
    // The transparent colour must outlast the palette, because a 32-bit picture has no index to
    // refer to.
    EXPECT_TRUE(b.GetTransparentColour(&key));
    EXPECT_EQ(key.red, 200);

    CDIBitmap mono;
    mono.AllocatePixels(3, 1, kTQPixel1Bit);
    mono.ClearPixels();
    mono.SetPixel(1, 0, 1);
    // Bits do not convert straight to 32-bit pixels. The refusal leaves the bitmap usable, as the
    // step through 8 bits on the next line shows.
    EXPECT_FALSE(mono.ConvertToNewPixelFormat(kTQPixel32Bit));
    ASSERT_TRUE(mono.ConvertToNewPixelFormat(kTQPixel8Bit));
    EXPECT_EQ(At8(mono, 0, 0), 0);
    EXPECT_EQ(At8(mono, 1, 0), 254);
    EXPECT_TRUE(mono.IsGrey());
    EXPECT_EQ(mono.GetColourCount(), 256);

    // An index past the end of the table gives the fixed value 125 instead of failing.
    EXPECT_DOUBLE_EQ(mono.GetLumenValue(300), 125.0);
    // The index is 36 * red + 6 * green + blue, with each channel in steps of 51 from 0 to 5. So
    // (0, 102, 51) is 6 * 2 + 1 = 13 and white is 180 + 30 + 5 = 215. A channel moves up to step 1
    // at 25, not at 26.
    struct Rainbow {
        _RGBColorTable colour;
        int index;
    } rainbow[] = {{{0, 0, 0}, 0}, {{255, 255, 255}, 215}, {{24, 0, 0}, 0}, {{25, 0, 0}, 36}, {{0, 102, 51}, 13}};
    for (const Rainbow& r : rainbow) EXPECT_EQ(CDIBitmap::LocateRainbowColour(r.colour), r.index);
    CDIBitmap table;
    table.InitColourTableToRainbow();
    // The 6 * 6 * 6 = 216 colours of the cube are followed by one more entry, 216. Entry 13 must
    // agree with the lookup above.
    EXPECT_EQ(table.GetColourCount(), 217);
    EXPECT_EQ(table.GetColourTable()[13].green, 102);
    EXPECT_EQ(table.GetColourTable()[216].red, 192);
    // Two bits give four greys, 255 / 3 = 85 apart.
    table.InitColourTableToGrayRamp(2);
    EXPECT_EQ(table.GetColourCount(), 4);
    EXPECT_EQ(table.GetColourTable()[1].red, 85);
    EXPECT_EQ(table.GetColourTable()[3].red, 255);
    CDIBitmap two;
    // The table is emptied first so that it holds one entry, which puts index 1 out of range
    // below.
    two.SetColourCount(0);
    two.SetColourEntry(0, 100, 100, 100);
    EXPECT_DOUBLE_EQ(two.GetLumenValue(1), 125.0);
    // The channel weights add up to 1, so an equal red, green and blue of 100 gives 100, apart
    // from floating-point rounding.
    EXPECT_NEAR(two.GetLumenValue(0), 100.0, 1e-9);
}

TEST(DIBitmap, DitheringSpreadsTheError) {
    // 200 -> white (error -55): the right neighbour becomes 100 - 24 = 76 -> black
    // (error 76). Below: 160 - 55*5/16 + 76*3/16 = 160 - 17 + 14 = 157 -> white.
    CDIBitmap b;
    Fill8(b, 2, 2, {200, 100, 160, 255});
    ASSERT_TRUE(b.Quantize8bitGrayTo1BitMonochrome());
    ASSERT_EQ(b.GetPixelFormat(), kTQPixel1Bit);
    int bits[4];
    b.GetPixel(0, 0, bits[0]);
    b.GetPixel(1, 0, bits[1]);
    b.GetPixel(0, 1, bits[2]);
    b.GetPixel(1, 1, bits[3]);
    // By the Floyd-Steinberg weights the last pixel ends near 255 - 3 + 24 - 43 = 233, so it stays
    // white.
    EXPECT_EQ((std::vector<int>(bits, bits + 4)), (std::vector<int>{1, 0, 1, 1}));
    EXPECT_EQ(b.GetColourCount(), 2);
    EXPECT_EQ(b.GetColourTable()[1].red, 255);

    // A mid grey comes out about half set.
    CDIBitmap grey;
    ASSERT_TRUE(grey.AllocatePixels(32, 32, kTQPixel8Bit));
    grey.ClearPixels();
    grey.SetColourCount(0);
    // The pixels are all index 0 and the grey is only in the palette, so a conversion that took
    // the index for the level would come out black.
    grey.SetColourEntry(0, 128, 128, 128);
    ASSERT_TRUE(grey.QuantizeTo1BitMonochrome());
    int set = 0;
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            int bit = 0;
            grey.GetPixel(x, y, bit);
            set += bit;
        }
    // The bounds are 358 and 665 of the 1024 pixels, so the share of set bits is checked without
    // fixing the dither pattern.
    EXPECT_GT(set, 1024 * 35 / 100);
    EXPECT_LT(set, 1024 * 65 / 100);
}

TEST(DIBitmap, OverlayKeepsTransparentPixels) {
    CDIBitmap base;
    Fill8(base, 3, 3, {0, 0, 0, 0, 0, 0, 0, 0, 0});
    base.SetColourCount(0);
    base.SetColourEntry(0, 1, 2, 3);
    CDIBitmap over;
    Fill8(over, 2, 2, {0, 1, 1, 0});
    over.SetColourCount(0);
    over.SetColourEntry(0, 125, 125, 125);
    over.SetColourEntry(1, 0, 255, 255);
    over.SetTransparentIndex(0);
    // Only the overlay's left column fits, since column 3 is past the edge of the base. Its upper
    // pixel is the transparent index 0 and its lower one is index 1.
    ASSERT_TRUE(base.PutOverLay(2, 1, &over));
    // Colours are compared rather than indices, because the base palette had no cyan and where it
    // ends up there does not matter.
    const Rgb rgb = FromBitmap(base);
    auto colour = [&](int x, int y) {
        const uint8_t* p = rgb.at(x, y);
        return (p[0] << 16) | (p[1] << 8) | p[2];
    };
    EXPECT_EQ(colour(2, 1), 0x010203);  // transparent, clipped at the right edge
    EXPECT_EQ(colour(2, 2), 0x00FFFF);
    EXPECT_EQ(colour(0, 0), 0x010203);
    // An overlay that starts at x = 3 lies wholly outside the base and is refused, unlike the
    // partly clipped one above.
    EXPECT_FALSE(base.PutOverLay(3, 0, &over));
}

TEST(DIBitmap, TextIsDrawnInCyan) {
    CDIBitmap b;
    ASSERT_TRUE(b.AllocatePixels(120, 40, kTQPixel8Bit));
    b.ClearPixels();
    b.SetColourCount(0);
    b.SetColourEntry(0, 255, 255, 255);
    int32_t w = 0, h = 0;
    // The measured size must use the same string, length and last argument as the drawing call,
    // because the check below takes it as the box the ink has to stay in.
    ASSERT_TRUE(CDIBitmap::TextSize("Hi", 2, 0, w, h));
    EXPECT_GT(w, 0);
    EXPECT_GT(h, 0);
    ASSERT_TRUE(b.Text(5, 5, "Hi", 2, 0));
    const Rgb rgb = FromBitmap(b);
    int cyan = 0, outside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            const uint8_t* p = rgb.at(x, y);
            if (p[0] == 0 && p[1] == 255 && p[2] == 255) {
                ++cyan;
                if (x < 5 || y < 5 || x >= 5 + w || y >= 5 + h) ++outside;
            }
        }
    // Glyph shapes depend on the font, so the test asks only for some cyan and for none outside
    // the measured box.
    EXPECT_GT(cyan, 5);
    EXPECT_EQ(outside, 0);
}

TEST(DIBitmap, BlitsIntoADeviceContextAndReadsBack) {
    const Rgb rgb = Pattern(9, 5, 6);
    CDIBitmap b;
    ToBitmap8(rgb, b);
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // The bitmap is made from the screen context because a new memory context holds a monochrome
    // bitmap, and one compatible with that would have no colours.
    HBITMAP target = CreateCompatibleBitmap(screen, 20, 10);
    ASSERT_NE(target, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    ASSERT_TRUE(BlitToDC(dc, 2, 3, &b));
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 9; ++x) {
            const uint8_t* p = rgb.at(x, y);
            EXPECT_EQ(GetPixel(dc, x + 2, y + 3), RGB(p[0], p[1], p[2])) << x << "," << y;
        }
    BITMAPINFO* info = MakeBitmapInfo(&b);
    ASSERT_NE(info, nullptr);
    // A negative height tells Windows that the rows run from top to bottom, which is the order of
    // the bitmap's own rows.
    EXPECT_EQ(info->bmiHeader.biHeight, -5);
    EXPECT_EQ(info->bmiHeader.biBitCount, 8);
    EXPECT_EQ(info->bmiHeader.biXPelsPerMeter, 2400);
    // The caller owns the header block and has to release it.
    TQDisposPtr(info);
    // The bitmap must be out of the device context before its bits are read back, and also before
    // it can be deleted.
    SelectObject(dc, old);

    CDIBitmap back;
    ASSERT_TRUE(WinBitmapToDIBitmap(target, nullptr, &back));
    EXPECT_EQ(back.GetPixelFormat(), kTQPixel32Bit);
    ASSERT_EQ(back.GetWidth(), 20);
    const Rgb got = FromBitmap(back);
    // The blit went to (2, 3), so target pixel (4, 4) is source pixel (2, 1).
    const uint8_t* p = got.at(4, 4);
    const uint8_t* q = rgb.at(2, 1);
    EXPECT_EQ((std::vector<int>{p[0], p[1], p[2]}), (std::vector<int>{q[0], q[1], q[2]}));
    DeleteDC(dc);
    DeleteDC(screen);
    DeleteObject(target);
}

TEST(DIBitmap, StretchesIntoTheCurrentDrawingTarget) {
    CDIBitmap b;
    Fill8(b, 2, 2, {0, 1, 1, 0});
    b.SetColourCount(0);
    b.SetColourEntry(0, 255, 0, 0);
    b.SetColourEntry(1, 0, 0, 255);
    HDC screen = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP target = CreateCompatibleBitmap(screen, 8, 8);
    HGDIOBJ old = SelectObject(dc, target);
    // gDC is shared by the whole program, so the old value is kept and put back before dc is
    // deleted.
    HDC saved = gDC;
    gDC = dc;
    // The result equals the two rows of the source, not the eight rows filled. Each source pixel
    // covers a 4 x 4 block, so (1, 1), (6, 1) and (6, 6) fall in three different ones.
    EXPECT_EQ(StretchToScreen(RECT{0, 0, 8, 8}, &b), 2);
    EXPECT_EQ(GetPixel(dc, 1, 1), RGB(255, 0, 0));
    EXPECT_EQ(GetPixel(dc, 6, 1), RGB(0, 0, 255));
    EXPECT_EQ(GetPixel(dc, 6, 6), RGB(255, 0, 0));
    // Drawn at its own size over the stretched picture, the bitmap turns (1, 0) from red to blue.
    BlitToScreen(0, 0, &b);
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 255));
    gDC = saved;
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    DeleteDC(screen);
}
