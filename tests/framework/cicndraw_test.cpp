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
