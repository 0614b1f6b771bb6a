// Colour icons drawn into a device context: placement in the rect, masked
// pixels left as they were, the state looks, and the drawing layer's hook.
#include <gtest/gtest.h>

#include "foundation/handles.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/icons.h"
#include "tests/framework/codec_fixtures.h"
#include "tests/framework/draw_fixture.h"
#include "tests/framework/pict_fixtures.h"

using namespace picttest;

namespace {

class CicnDraw : public drawtest::DrawTest {};

Icon Sixteen() {
    Icon icon;
    icon.width = icon.height = 16;
    icon.bits = 4;
    icon.table = {{255, 255, 255}, {200, 10, 10}, {0, 90, 0}, {20, 40, 60}};
    for (int i = 0; i < 256; ++i) {
        icon.pixels.push_back(uint8_t((i + i / 16) % 4));
        icon.mask.push_back(uint8_t(i % 5 != 0));
    }
    return icon;
}

}  // namespace

TEST_F(CicnDraw, IconIsCentredTransparentAndTakesTheStateLooks) {
    const Icon icon = Sixteen();
    TQHandle h = codectest::ToHandle(MakeIcon(icon));
    struct Case {
        int flags;
        Colour (*look)(Colour);
    } cases[] = {
        {0, [](Colour c) { return c; }},
        {0x80, [](Colour c) { return Colour{uint8_t(c.red / 4 + c.red / 2), uint8_t(c.green / 4 + c.green / 2),
                                            uint8_t(c.blue / 4 + c.blue / 2)}; }},
        {0x400, [](Colour c) { return Colour{uint8_t(c.red >= 128 ? 255 : 2 * c.red), uint8_t(c.green / 2),
                                             uint8_t(c.blue / 2)}; }},
    };
    const COLORREF back = RGB(1, 2, 3);
    for (const Case& c : cases) {
        Clear(back);
        const RECT rect{40, 20, 72, 52};  // 32 x 32
        ASSERT_EQ(TQDrawMacCIcon(&rect, h, gDC, c.flags), 1) << c.flags;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const int sx = x - 48, sy = y - 28;
                COLORREF want = back;
                if (sx >= 0 && sy >= 0 && sx < 16 && sy < 16 && icon.mask[size_t(sy * 16 + sx)]) {
                    const Colour col = c.look(icon.table[icon.pixels[size_t(sy * 16 + sx)]]);
                    want = RGB(col.red, col.green, col.blue);
                }
                ASSERT_EQ(Px(x, y), want) << "flags " << c.flags << " at " << x << "," << y;
            }
    }
    // Through the drawing layer.
    Clear(back);
    const RECT exact{0, 0, 16, 16};
    ASSERT_EQ(TQDrawIcon(h, &exact, 0), 1);
    EXPECT_EQ(Px(1, 0), RGB(200, 10, 10));
    EXPECT_EQ(Px(0, 0), back);
    TQDispose(&h);
}

TEST_F(CicnDraw, BrokenIconsAreNotDrawn) {
    Clear(RGB(255, 255, 255));
    TQHandle junk = codectest::ToHandle(Bytes(100, 0));
    const RECT rect{0, 0, 32, 32};
    EXPECT_EQ(TQDrawMacCIcon(&rect, junk, gDC, 0), 0);
    EXPECT_EQ(Count(RGB(255, 255, 255)), width_ * height_);
    TQDispose(&junk);
}

TEST_F(CicnDraw, EmbossedLookHasHighlightAboveLeftAndShadowOnTheInk) {
    // One ink pixel at (3, 3) and a bar at x = 6, rows 1..5, in the one-bit
    // image (the fixture writes it as the mask).
    Icon icon;
    icon.width = icon.height = 8;
    icon.bits = 4;
    icon.table = {{255, 255, 255}};
    icon.pixels.assign(64, 0);
    icon.mask.assign(64, 0);
    icon.mask[3 * 8 + 3] = 1;
    for (int y = 1; y <= 5; ++y) icon.mask[y * 8 + 6] = 1;
    TQHandle h = codectest::ToHandle(MakeIcon(icon));
    const COLORREF face = Sys(COLOR_BTNFACE), light = Sys(COLOR_BTNHIGHLIGHT), dark = Sys(COLOR_BTNSHADOW);
    ASSERT_NE(light, dark);
    Clear(RGB(255, 0, 0));
    RECT r{20, 30, 40, 50};
    ASSERT_EQ(TQDrawMacCIcon(&r, h, gDC, 4), 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            auto ink = [&](int ix, int iy) { return ix < 8 && iy < 8 && icon.mask[size_t(iy * 8 + ix)] != 0; };
            // Shadow on ink whose lower-right neighbour is no ink (the last
            // row and column keep all their ink); highlight up-left of ink.
            COLORREF want = face;
            if (!ink(x, y) && ink(x + 1, y + 1)) want = light;
            if (ink(x, y) && (x == 7 || y == 7 || !ink(x + 1, y + 1))) want = dark;
            EXPECT_EQ(Px(20 + x, 30 + y), want) << x << "," << y;
        }
    // Nothing beyond the icon's size, and a smaller rect cuts it.
    EXPECT_EQ(Px(28, 30), RGB(255, 0, 0));
    Clear(RGB(255, 0, 0));
    RECT small{20, 30, 24, 33};
    ASSERT_EQ(TQDrawEmbossed(&small, h, gDC), 1);
    EXPECT_EQ(Count(RGB(255, 0, 0)), width_ * height_ - 12);
    EXPECT_EQ(Px(22, 32), light);
    TQDispose(&h);
    TQHandle broken = codectest::ToHandle(Bytes(40, 0));
    EXPECT_EQ(TQDrawEmbossed(&r, broken, gDC), 0);
    TQDispose(&broken);
}

namespace {

// The colours of a bitmap's pixels, row by row.
std::vector<COLORREF> Pixels(HBITMAP bitmap, int w, int h) {
    std::vector<COLORREF> out;
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(GetPixel(dc, x, y) & 0x00FFFFFF);
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

void DeleteAll(HICONANDMASK& b) {
    for (HBITMAP h : {b.mask, b.colour, b.oneBit})
        if (h) DeleteObject(h);
}

}  // namespace

TEST_F(CicnDraw, IconsOfEveryDepthBecomeAColourBitmapAMaskAndAOneBitImage) {
    for (int bits : {1, 2, 4, 8}) {
        SCOPED_TRACE(bits);
        Icon icon;
        icon.width = 10;
        icon.height = 6;
        icon.bits = bits;
        const int colours = bits == 1 ? 2 : 4;
        icon.table = {{255, 255, 255}, {200, 10, 10}, {0, 90, 0}, {20, 40, 60}};
        icon.table.resize(size_t(colours));
        for (int i = 0; i < 60; ++i) {
            icon.pixels.push_back(uint8_t((i + i / 10) % colours));
            icon.mask.push_back(uint8_t(i % 7 != 0));
        }
        TQHandle h = codectest::ToHandle(MakeIcon(icon));
        HICONANDMASK made = MacCIconToBmp(h, gDC, 0, kMaskTypeColour | kMaskTypeMask | kMaskTypeOneBit);
        ASSERT_TRUE(made.colour && made.mask && made.oneBit);
        BITMAP bm{};
        ASSERT_NE(GetObjectA(made.colour, sizeof bm, &bm), 0);
        EXPECT_EQ(std::make_pair(bm.bmWidth, bm.bmHeight), std::make_pair(LONG(10), LONG(6)));
        const std::vector<COLORREF> colour = Pixels(made.colour, 10, 6);
        const std::vector<COLORREF> mask = Pixels(made.mask, 10, 6);
        const std::vector<COLORREF> oneBit = Pixels(made.oneBit, 10, 6);
        for (size_t i = 0; i < 60; ++i) {
            const Colour c = icon.table[icon.pixels[i]];
            ASSERT_EQ(colour[i], RGB(c.red, c.green, c.blue)) << i;
            // Set bits of the mask mark transparent pixels; the one-bit image
            // (here the same bits as the mask) is inverted the same way.
            const COLORREF inverted = icon.mask[i] ? RGB(0, 0, 0) : RGB(255, 255, 255);
            ASSERT_EQ(mask[i], inverted) << i;
            ASSERT_EQ(oneBit[i], inverted) << i;
        }
        DeleteAll(made);
        TQDispose(&h);
    }
}

TEST_F(CicnDraw, OnlyTheRequestedBitmapsAreMadeWithTheStateLooks) {
    Icon icon;
    icon.width = icon.height = 4;
    icon.bits = 4;
    icon.table = {{100, 200, 50}, {200, 10, 10}};
    for (int i = 0; i < 16; ++i) {
        icon.pixels.push_back(uint8_t(i % 2));
        icon.mask.push_back(1);
    }
    TQHandle h = codectest::ToHandle(MakeIcon(icon));
    HICONANDMASK onlyMask = MacCIconToBmp(h, gDC, 0, kMaskTypeMask);
    EXPECT_TRUE(onlyMask.mask && !onlyMask.colour && !onlyMask.oneBit);
    DeleteAll(onlyMask);

    struct Case {
        int flags;
        COLORREF first, second;
    } const cases[] = {
        {0x400, RGB(200, 100, 25), RGB(255, 5, 5)},
        {0x80, RGB(75, 150, 37), RGB(150, 7, 7)},
        {3, RGB(25 + 100 + 6, 131, 131), RGB(50 + 5 + 1, 56, 56)},
    };
    for (const Case& c : cases) {
        HICONANDMASK made = MacCIconToBmp(h, gDC, c.flags, kMaskTypeColour);
        ASSERT_NE(made.colour, nullptr);
        EXPECT_EQ(made.mask, nullptr);
        const std::vector<COLORREF> px = Pixels(made.colour, 4, 4);
        EXPECT_EQ(px[0], c.first) << c.flags;
        EXPECT_EQ(px[1], c.second) << c.flags;
        DeleteAll(made);
    }
    TQDispose(&h);

    // A broken icon gives no bitmap at all.
    TQHandle junk = codectest::ToHandle(Bytes(100, 0));
    HICONANDMASK none = MacCIconToBmp(junk, gDC, 0, 7);
    EXPECT_TRUE(!none.mask && !none.colour && !none.oneBit);
    TQDispose(&junk);
    none = MacCIconToBmp(0, gDC, 0, 7);
    EXPECT_TRUE(!none.mask && !none.colour && !none.oneBit);
}

TEST_F(CicnDraw, OnAScreenOfEightBitsTheColoursComeFromTheProgramPalette) {
    Icon icon;
    icon.width = icon.height = 2;
    icon.bits = 8;
    icon.table = {{13, 200, 77}, {250, 250, 250}};
    icon.pixels = {0, 1, 1, 0};
    icon.mask = {1, 1, 1, 1};
    TQHandle h = codectest::ToHandle(MakeIcon(icon));
    QvSetReportedColorDepth(8);
    HICONANDMASK made = MacCIconToBmp(h, gDC, 0, kMaskTypeColour);
    QvSetReportedColorDepth(32);
    ASSERT_NE(made.colour, nullptr);
    const std::vector<COLORREF> px = Pixels(made.colour, 2, 2);
    ASSERT_NE(ghPalette, nullptr);
    auto paletteColour = [](uint8_t r, uint8_t g, uint8_t b) {
        PALETTEENTRY e{};
        GetPaletteEntries(ghPalette, UINT(TQColourToIndex(TQRGBColour{r, g, b, 0})), 1, &e);
        return RGB(e.peRed, e.peGreen, e.peBlue);
    };
    EXPECT_EQ(px[0], paletteColour(13, 200, 77));
    EXPECT_NE(px[0], RGB(13, 200, 77)) << "the colour is not in the palette";
    EXPECT_EQ(px[1], paletteColour(250, 250, 250));
    DeleteAll(made);
    TQDispose(&h);
}
