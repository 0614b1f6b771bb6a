// Colour icons: the reader's transparent entry and colour order, masks,
// 256-colour tables, malformed icons refused; the colour looks of the states.
#include <gtest/gtest.h>

#include "framework/graphics/cicnimage.h"
#include "foundation/handles.h"
#include "tests/framework/codec_fixtures.h"
#include "tests/framework/pict_fixtures.h"

using namespace picttest;

namespace {

// Turns small icons into bytes, runs them through the reader, the colour transfer and the GIF
// conversion, and checks the results against the pixels, mask and table the bytes were made from.
// This wrapper fills the caller's bitmap and returns the reader's code, 0 for success and 4203 for
// the refusals tested below. Icons come from Striped or are filled by hand, MakeIcon encodes them,
// and the same Icon then supplies the expected pixels, so the tests share no state.
int Read(const Bytes& data, CDIBitmap& b) { return Cicn2Image(data.data(), data.size(), &b); }

Icon Striped(int bits, std::vector<Colour> table) {
    Icon icon;
    icon.width = 13;
    icon.height = 5;
    icon.bits = bits;
    icon.table = std::move(table);
    const int colours = int(icon.table.size());
    for (int i = 0; i < icon.width * icon.height; ++i) {
        // The table must not be empty, since its size is the divisor; the remainder keeps each
        // value inside it. With three colours the first pixels are 0, 2, 1 (0, 5 and 10 modulo 3).
        icon.pixels.push_back(uint8_t((i * 5 + i / icon.width) % colours));
        icon.mask.push_back(uint8_t((i % 4) != 0));
    }
    return icon;
}

void ExpectEntry(const CDIBitmap& b, int index, Colour c, const char* what) {
    const _RGBColorTable& e = b.GetColourTable()[index];
    EXPECT_EQ(e.red, c.red) << what << " entry " << index;
    EXPECT_EQ(e.green, c.green) << what << " entry " << index;
    EXPECT_EQ(e.blue, c.blue) << what << " entry " << index;
}

}  // namespace

TEST(CicnRead, ColoursFollowTheTransparentEntryAndMaskedPixelsAreClear) {
    struct Case {
        int bits;
        std::vector<Colour> table;
    } cases[] = {
        {1, {{255, 255, 255}, {0, 0, 0}}},
        {2, {{10, 20, 30}, {200, 0, 0}, {0, 200, 0}}},
        {4, {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}, {250, 0, 250}}},
        {8, {{9, 8, 7}, {100, 100, 100}, {0, 0, 255}}},
    };
    for (const Case& c : cases) {
        const Icon icon = Striped(c.bits, c.table);
        CDIBitmap b;
        ASSERT_EQ(Read(MakeIcon(icon), b), 0) << c.bits;
        ASSERT_EQ(b.GetWidth(), 13);
        ASSERT_EQ(b.GetHeight(), 5);
        EXPECT_EQ(b.GetTransparentIndex(), 0);
        // The transparent entry comes on top of the icon's own, so even the 1-bit icon with two
        // colours needs three entries.
        ASSERT_EQ(b.GetColourCount(), int(c.table.size()) + 1);
        ExpectEntry(b, 0, {192, 192, 192}, "transparent");
        for (size_t i = 0; i < c.table.size(); ++i) ExpectEntry(b, int(i) + 1, c.table[i], "icon colour");
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 13; ++x) {
                const size_t at = size_t(y * 13 + x);
                uint8_t index = 0;
                b.GetPixel(x, y, index);
                // In the three-colour icons pixel 1 has value 2 and a set mask, so index 3 is
                // expected; pixel 0 is masked out and must read 0.
                const int want = icon.mask[at] ? icon.pixels[at] + 1 : 0;
                ASSERT_EQ(index, want) << c.bits << " bits at " << x << "," << y;
            }
    }
}

TEST(CicnRead, TransparentColourMovesAwayFromIconColours) {
    const Icon icon = Striped(4, {{192, 192, 192}, {192, 192, 193}, {0, 0, 0}});
    CDIBitmap b;
    ASSERT_EQ(Read(MakeIcon(icon), b), 0);
    ExpectEntry(b, 0, {192, 192, 194}, "transparent");
    const Icon one = Striped(4, {{192, 192, 192}, {5, 5, 5}});
    // The bitmap still holds the first icon's table, so this also shows that a second read
    // replaces it: a leftover blue of 194 would fail.
    ASSERT_EQ(Read(MakeIcon(one), b), 0);
    ExpectEntry(b, 0, {192, 192, 193}, "transparent");
}

TEST(CicnRead, FullTablesLeaveOutTheLeastUsedColour) {
    Icon icon;
    icon.width = 16;
    icon.height = 16;
    icon.bits = 8;
    // 256 colours and the transparent entry would make 257, one more than an eight-bit index can
    // reach, so one colour has to go.
    for (int i = 0; i < 256; ++i) icon.table.push_back({uint8_t(i), uint8_t(255 - i), uint8_t(i / 2)});
    // Every value once, except 7 (never) and 200 (twice, in place of 7).
    for (int i = 0; i < 256; ++i) icon.pixels.push_back(uint8_t(i == 7 ? 200 : i));
    icon.mask.assign(256, 1);
    CDIBitmap b;
    ASSERT_EQ(Read(MakeIcon(icon), b), 0);
    EXPECT_EQ(b.GetColourCount(), 256);
    // Values below the dropped 7 sit one higher because of the transparent entry, so value 6 is at
    // index 7; values above 7 keep their own number.
    ExpectEntry(b, 7, {6, 249, 3}, "before the left-out value");
    ExpectEntry(b, 8, {8, 247, 4}, "after the left-out value");
    uint8_t index;
    b.GetPixel(8, 0, index);
    EXPECT_EQ(index, 8);  // value 8 moved down into the gap of 7
    b.GetPixel(200 % 16, 200 / 16, index);
    EXPECT_EQ(index, 200);

    // With every value used once, the lowest value (0) gives way; its pixels take
    // the nearest colour that stayed (value 1, now index 1).
    icon.pixels.clear();
    for (int i = 0; i < 256; ++i) icon.pixels.push_back(uint8_t(i));
    ASSERT_EQ(Read(MakeIcon(icon), b), 0);
    ExpectEntry(b, 1, {1, 254, 0}, "first kept colour");
    b.GetPixel(0, 0, index);
    EXPECT_EQ(index, 1);
    b.GetPixel(1, 0, index);
    EXPECT_EQ(index, 1);
    b.GetPixel(2, 0, index);
    EXPECT_EQ(index, 2);
}

TEST(CicnRead, MalformedIconsAreRefused) {
    const Icon good = Striped(4, {{1, 2, 3}, {4, 5, 6}});
    const Bytes data = MakeIcon(good);
    CDIBitmap b;
    // Stops short of the full length, so only cut icons are tried, beginning with an empty buffer.
    for (size_t n = 0; n < data.size(); ++n) {
        const Bytes cut(data.begin(), data.begin() + long(n));
        EXPECT_EQ(Read(cut, b), 4203) << "cut at " << n;
    }
    Icon table = good;
    // A last entry of 256 would mean 257 colours, more than eight-bit pixel values can tell apart.
    table.storedLastEntry = 256;
    EXPECT_EQ(Read(MakeIcon(table), b), 4203);
    table.storedLastEntry = -1;
    EXPECT_EQ(Read(MakeIcon(table), b), 4203);
    Bytes empty = data;
    empty[10] = empty[11] = 0;  // bottom = top
    EXPECT_EQ(Read(empty, b), 4203);
    Bytes depth = data;
    depth[33] = 16;
    EXPECT_EQ(Read(depth, b), 4203);
    Bytes rowBytes = data;
    // 13 pixels of 4 bits are 52 bits and need 7 bytes; 2 bytes hold only 4 pixels.
    rowBytes[5] = 2;  // rows shorter than 13 pixels of 4 bits
    EXPECT_EQ(Read(rowBytes, b), 4203);
}

TEST(CicnColours, StateFlagsChangeTheTable) {
    struct Case {
        int flags;
        Colour in, out;
    } cases[] = {
        {0x00, {100, 200, 50}, {100, 200, 50}},
        {0x80, {255, 255, 255}, {190, 190, 190}},
        {0x400, {100, 200, 50}, {200, 100, 25}},
        {0x400, {200, 10, 10}, {255, 5, 5}},
        {0x03, {100, 200, 40}, {130, 130, 130}},  // 25 + 100 + 5
        {0x01, {100, 200, 40}, {100, 200, 40}},   // not grey: both bits needed
        {0x83, {100, 200, 40}, {97, 97, 97}},     // grey, then darkened: 32 + 65
    };
    // 0x80 adds a quarter and a half, each rounded down: 255 gives 63 + 127 = 190. 0x400 doubles
    // red up to 255 and halves green and blue.
    for (const Case& c : cases) {
        RGBQUAD table[4] = {};
        // The first member is the pixel value and so the slot to fill: 2 fits the four slots, 9
        // does not and must be skipped.
        const tCicnColour entries[] = {{2, c.in.red, c.in.green, c.in.blue}, {9, 1, 1, 1}};
        TransferColours(false, c.flags, 2, table, 4, entries);
        EXPECT_EQ(table[2].rgbRed, c.out.red) << c.flags;
        EXPECT_EQ(table[2].rgbGreen, c.out.green) << c.flags;
        EXPECT_EQ(table[2].rgbBlue, c.out.blue) << c.flags;
        // The entry for value 9 has a red of 1, so writing it into one of the other slots would
        // show in this sum.
        EXPECT_EQ(table[0].rgbRed + table[1].rgbRed + table[3].rgbRed, 0) << "value 9 lies outside the table";
    }
}

TEST(CicnGif, IconsBecomeTransparentGifs) {
    const Icon icon = Striped(4, {{10, 20, 30}, {200, 0, 0}});
    TQHandle h = codectest::ToHandle(MakeIcon(icon));
    struct Case {
        int32_t width, height;
        bool keep;
        int outWidth, outHeight;
    } cases[] = {{0, 0, true, 13, 5}, {0, 0, false, 13, 5}, {26, 10, true, 26, 10}};
    for (const Case& c : cases) {
        // The call writes the final size back, so each case needs its own copies. A size of 0 by 0
        // asks for the icon's own, 13 by 5.
        int32_t width = c.width, height = c.height;
        TQHandle gif = CICN2GIF(h, width, height, c.keep);
        ASSERT_NE(gif, 0u);
        EXPECT_EQ(width, c.outWidth);
        EXPECT_EQ(height, c.outHeight);
        codectest::GifFile file;
        std::string why;
        ASSERT_TRUE(codectest::DecodeGif(codectest::FromHandle(gif), file, &why)) << why;
        TQDispose(&gif);
        EXPECT_EQ(file.transparent, 0);
        EXPECT_EQ(file.width, c.outWidth);
        EXPECT_EQ(file.palette[0], 0xC0C0C0u);
        // The 26 by 10 image has no one-to-one match with the icon's pixels, so only its size and
        // transparent entry are checked.
        if (c.outWidth == 13) {
            for (size_t i = 0; i < file.pixels.size(); ++i) {
                // Without keep the whole image is expected to be transparent, not just the masked
                // pixels.
                if (!c.keep || !icon.mask[i]) {
                    ASSERT_EQ(file.pixels[i], 0) << i;
                    continue;
                }
                const Colour want = icon.table[icon.pixels[i]];
                // Compares colours instead of indices, so the order of the GIF palette after entry
                // 0 does not matter; {10, 20, 30} is 0x0A141E.
                ASSERT_EQ(file.palette[file.pixels[i]], uint32_t(want.red << 16 | want.green << 8 | want.blue)) << i;
            }
        }
    }
    int32_t width = 0, height = 0;
    TQHandle junk = codectest::ToHandle(Bytes(30, 0));
    EXPECT_EQ(CICN2GIF(junk, width, height, true), 0u);
    TQDispose(&junk);
    TQDispose(&h);
}
