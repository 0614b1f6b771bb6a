// Colour icons drawn into a device context: placement in the rect, masked
// pixels left as they were, the state looks, the drawing layer's hook, and icons
// drawn again from their kept bitmaps matching a fresh decode.
#include <algorithm>

#include <gtest/gtest.h>

#include "foundation/handles.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/icons.h"
#include "tests/framework/codec_fixtures.h"
#include "tests/framework/draw_fixture.h"
#include "tests/framework/pict_fixtures.h"

using namespace picttest;

namespace {

// Draws colour icons into an off-screen target and compares the pixels with what the same Icon's
// table, mask and state look give. Other tests take the bitmaps that MacCIconToBmp makes, which
// the caller must delete, or compare a draw with a reference surface painted by FreshlyDecodedDraw
// from newly made bitmaps. The later tests draw handles repeatedly, because bitmaps kept from one
// draw must not show once the bytes, the flags or the handle's owner change. Masked pixels keep
// what was there, so a known background has to be painted before each draw that is checked.
class CicnDraw : public drawtest::DrawTest {};

Icon Sixteen() {
    Icon icon;
    icon.width = icon.height = 16;
    icon.bits = 4;
    icon.table = {{255, 255, 255}, {200, 10, 10}, {0, 90, 0}, {20, 40, 60}};
    for (int i = 0; i < 256; ++i) {
        // As 16 is a multiple of 4, the row number is added to make each row start one value
        // later; without it all rows would be alike.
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
        // 0x80 rounds the quarter and the half down separately, so 10 becomes 2 + 5 = 7. 0x400
        // doubles a red below 128 and sets it to 255 from there on.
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
        // The icon leaves 16 pixels spare each way, so it is centred 8 further in, at (48, 28); sx
        // and sy below count from there.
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
    // No device context is passed here, so the pixels read back also show that this route ends in
    // the same target.
    ASSERT_EQ(TQDrawIcon(h, &exact, 0), 1);
    // Pixel 1 has value 1 and a set mask, so it shows table entry 1; pixel 0 is masked out and
    // keeps the background.
    EXPECT_EQ(Px(1, 0), RGB(200, 10, 10));
    EXPECT_EQ(Px(0, 0), back);
    TQDispose(&h);
}

TEST_F(CicnDraw, BrokenIconsAreNotDrawn) {
    Clear(RGB(255, 255, 255));
    TQHandle junk = codectest::ToHandle(Bytes(100, 0));
    const RECT rect{0, 0, 32, 32};
    EXPECT_EQ(TQDrawMacCIcon(&rect, junk, gDC, 0), 0);
    // A refused icon must leave the whole target as it was, not just return 0.
    EXPECT_EQ(Count(RGB(255, 255, 255)), width_ * height_);
    TQDispose(&junk);
}

TEST_F(CicnDraw, EmbossedLookHasHighlightAboveLeftAndShadowOnTheInk) {
    // One ink pixel at (3, 3) and a bar at x = 6, rows 1..5, in the one-bit
    // image (the fixture writes it as the mask).
    Icon icon;
    icon.width = icon.height = 8;
    icon.bits = 4;
    // One colour and equal pixels leave the one-bit image as the only source of the shape.
    icon.table = {{255, 255, 255}};
    icon.pixels.assign(64, 0);
    icon.mask.assign(64, 0);
    icon.mask[3 * 8 + 3] = 1;
    for (int y = 1; y <= 5; ++y) icon.mask[y * 8 + 6] = 1;
    TQHandle h = codectest::ToHandle(MakeIcon(icon));
    const COLORREF face = Sys(COLOR_BTNFACE), light = Sys(COLOR_BTNHIGHLIGHT), dark = Sys(COLOR_BTNSHADOW);
    // If the two system colours were equal, a swapped highlight and shadow would pass unnoticed.
    ASSERT_NE(light, dark);
    Clear(RGB(255, 0, 0));
    // The rect is 20 by 20 and the icon 8 by 8: unlike the colour drawing, this look starts at the
    // top left corner and is not centred.
    RECT r{20, 30, 40, 50};
    ASSERT_EQ(TQDrawMacCIcon(&r, h, gDC, 4), 1);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // Only the right and lower bounds are tested, because the calls below ask for x and y
            // or one more, never for a negative place. Beyond the bounds there is no ink.
            auto ink = [&](int ix, int iy) { return ix < 8 && iy < 8 && icon.mask[size_t(iy * 8 + ix)] != 0; };
            // Shadow on ink whose lower-right neighbour is no ink (the last
            // row and column keep all their ink); highlight up-left of ink.
            COLORREF want = face;
            // For the ink at (3, 3) the highlight falls on (2, 2), and the ink itself becomes
            // shadow because (4, 4) is empty. Ink with more ink at its lower right would keep the
            // face colour.
            if (!ink(x, y) && ink(x + 1, y + 1)) want = light;
            if (ink(x, y) && (x == 7 || y == 7 || !ink(x + 1, y + 1))) want = dark;
            EXPECT_EQ(Px(20 + x, 30 + y), want) << x << "," << y;
        }
    // Nothing beyond the icon's size, and a smaller rect cuts it.
    EXPECT_EQ(Px(28, 30), RGB(255, 0, 0));
    Clear(RGB(255, 0, 0));
    // This rect is 4 by 3, so exactly 12 pixels may change.
    RECT small{20, 30, 24, 33};
    ASSERT_EQ(TQDrawEmbossed(&small, h, gDC), 1);
    EXPECT_EQ(Count(RGB(255, 0, 0)), width_ * height_ - 12);
    // This is the highlight of the ink at (3, 3), whose row is already cut off, so the look has to
    // come from the whole icon and not from the part that is shown.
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
    // A bitmap can be selected into only one device context at a time, so the caller must pass one
    // that is not in use elsewhere.
    HGDIOBJ old = SelectObject(dc, bitmap);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(GetPixel(dc, x, y) & 0x00FFFFFF);
    // The bitmap has to leave the context here, since DeleteObject does not delete a bitmap that
    // is still selected.
    SelectObject(dc, old);
    DeleteDC(dc);
    return out;
}

// The caller owns the bitmaps and frees them here; those that were not requested are null and
// skipped. The members are not cleared, so call this once for each set.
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
        // One-bit pixels can name just two values, so the table is cut to its first two colours.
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
            // Masked-out pixels are checked too: at i = 0 the mask is clear, yet the colour bitmap
            // must still hold table entry 0.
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

    // With flags 3 the grey is a quarter of red, half of green and an eighth of blue, each rounded
    // down: {100, 200, 50} gives 25 + 100 + 6 = 131.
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
        // Values 0 and 1 alternate along the row, so the first two pixels cover both table
        // colours.
        const std::vector<COLORREF> px = Pixels(made.colour, 4, 4);
        EXPECT_EQ(px[0], c.first) << c.flags;
        EXPECT_EQ(px[1], c.second) << c.flags;
        DeleteAll(made);
    }
    TQDispose(&h);

    // A broken icon gives no bitmap at all.
    TQHandle junk = codectest::ToHandle(Bytes(100, 0));
    HICONANDMASK none = MacCIconToBmp(junk, gDC, 0, 7);
    // All members are null here, so there is nothing to delete afterwards.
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
    // The depth is a program-wide setting and not an argument, so it has to surround the call
    // closely.
    QvSetReportedColorDepth(8);
    HICONANDMASK made = MacCIconToBmp(h, gDC, 0, kMaskTypeColour);
    // Set to 32 before the first ASSERT, which could leave the test early and let later tests run
    // at 8 bits.
    QvSetReportedColorDepth(32);
    ASSERT_NE(made.colour, nullptr);
    const std::vector<COLORREF> px = Pixels(made.colour, 2, 2);
    ASSERT_NE(ghPalette, nullptr);
    auto paletteColour = [](uint8_t r, uint8_t g, uint8_t b) {
        // Uses the program's own colour lookup, so the expected value follows the palette in use
        // and no palette entry is written into the test.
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

namespace {

// The icon drawn as a fresh decode draws it: its bitmaps made anew, then image
// xor, mask and, image xor, placed as TQDrawMacCIcon places it.
void FreshlyDecodedDraw(HDC dc, const RECT& rect, TQHandle icon, int flags) {
    HICONANDMASK made = MacCIconToBmp(icon, dc, flags, kMaskTypeColour | kMaskTypeMask);
    // A failing ASSERT leaves only this helper; the calling test goes on to its comparison.
    ASSERT_TRUE(made.colour && made.mask);
    BITMAP bm{};
    ASSERT_NE(GetObjectA(made.colour, sizeof bm, &bm), 0);
    const LONG iw = bm.bmWidth, ih = bm.bmHeight;
    const LONG rw = rect.right - rect.left, rh = rect.bottom - rect.top;
    // Each axis is placed by itself: spare room is split evenly, otherwise the icon starts at the
    // edge. In a rect from 20 to 52 a 16 wide icon starts at 20 + 8 = 28.
    const LONG x = rw > iw ? rect.left + (rw - iw) / 2 : rect.left;
    const LONG y = rh > ih ? rect.top + (rh - ih) / 2 : rect.top;
    // Icons are shrunk to fit but never enlarged: 16 by 16 in an 8 by 5 rect becomes 8 by 5, and
    // in a 32 by 32 rect stays as it is.
    const LONG dw = std::min(rw, iw), dh = std::min(rh, ih);
    HDC memory = CreateCompatibleDC(dc);
    // When GDI copies a one-bit bitmap to a colour target, set bits take the background colour and
    // clear bits the text colour. White for transparent and black for opaque pixels is what the
    // SRCAND step needs.
    SetBkColor(dc, RGB(255, 255, 255));
    SetTextColor(dc, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(memory, made.colour);
    // Take a target value of 1 and an image value of 200: the first xor gives 201. Where the mask
    // is white, 201 stays and the last xor brings back 1; where it is black, 0 is left and the
    // last xor gives 200. Both xor steps must use the same place, size and stretch mode, or the
    // background would not come back.
    StretchBlt(dc, x, y, dw, dh, memory, 0, 0, iw, ih, SRCINVERT);
    SelectObject(memory, made.mask);
    StretchBlt(dc, x, y, dw, dh, memory, 0, 0, iw, ih, SRCAND);
    SelectObject(memory, made.colour);
    StretchBlt(dc, x, y, dw, dh, memory, 0, 0, iw, ih, SRCINVERT);
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteAll(made);
}

// A background of many colours, so that a pixel left as it was and a pixel
// drawn over cannot be mistaken.
void PaintStripes(HDC dc, int w, int h) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) SetPixel(dc, x, y, RGB((x * 7) & 0xFF, (y * 13) & 0xFF, ((x + y) * 5) & 0xFF));
}

// Reads through a context that already holds the bitmap, where Pixels could not select it a second
// time.
std::vector<COLORREF> Surface(HDC dc, int w, int h) {
    std::vector<COLORREF> out;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) out.push_back(GetPixel(dc, x, y) & 0x00FFFFFF);
    return out;
}

// The bytes of a 32-bit bitmap.
std::vector<uint8_t> BitsOf(HBITMAP bitmap, int w, int h) {
    // At four bytes a pixel the rows need no padding, so this is the full size: 60 by 40 gives
    // 9600 bytes.
    std::vector<uint8_t> out(size_t(w) * size_t(h) * 4);
    // EXPECT is used because ASSERT returns without a value, which does not compile in a function
    // that returns one.
    EXPECT_EQ(GetBitmapBits(bitmap, LONG(out.size()), out.data()), LONG(out.size()));
    return out;
}

// The seed shifts the pattern and the clear pixels and changes two table colours, so icons of
// equal size still differ. Up to 165 neither colour wraps round.
Icon IconOfDepth(int bits, int w, int h, bool opaque, int seed) {
    Icon icon;
    icon.width = w;
    icon.height = h;
    icon.bits = bits;
    const int colours = bits == 1 ? 2 : 4;
    icon.table = {{250, 250, 250}, {uint8_t(200 - seed), 10, 10}, {0, uint8_t(90 + seed), 0}, {20, 40, 60}};
    icon.table.resize(size_t(colours));
    for (int i = 0; i < w * h; ++i) {
        icon.pixels.push_back(uint8_t((i + i / w + seed) % colours));
        icon.mask.push_back(uint8_t(opaque || (i + seed) % 5 != 0));
    }
    return icon;
}

}  // namespace

// Drawing an icon again (its bitmaps kept from the first draw) gives the pixels
// a fresh decode gives, placed, fitted, clipped, in every state look, for
// icons with and without transparent pixels, in colour and one-bit targets.
TEST_F(CicnDraw, DrawingAgainGivesThePixelsOfAFreshDecode) {
    struct IconCase {
        const char* name;
        Icon icon;
    } const icons[] = {
        {"transparent 4-bit", IconOfDepth(4, 16, 16, false, 0)},
        {"opaque 4-bit", IconOfDepth(4, 16, 16, true, 1)},
        {"transparent 1-bit", IconOfDepth(1, 10, 7, false, 2)},
        {"transparent 8-bit", IconOfDepth(8, 12, 9, false, 3)},
        {"opaque 2-bit", IconOfDepth(2, 9, 11, true, 4)},
    };
    // Comes first because the reference and stripe surfaces are made from width_ and height_.
    MakeTarget(60, 40);
    // In the last rect a 16 by 16 icon is centred at (62, 42), wholly outside the 60 by 40 target,
    // and the smaller icons lie further out still. The draw must return 1 all the same and change
    // nothing. The fourth rect cuts the icon at its left and top.
    const RECT rects[] = {
        {20, 4, 52, 36},   // larger: centred
        {5, 6, 21, 22},    // about the icon's size
        {30, 30, 38, 35},  // smaller: fitted
        {-5, -3, 11, 13},  // partly outside the surface
        {50, 30, 90, 70},
    };
    const int looks[] = {0, 0x80, 0x400, 3};
    HDC reference = CreateCompatibleDC(nullptr);
    // 32 bits a pixel is the layout BitsOf expects. The contents need no start value, as the
    // background is copied in before each draw.
    HBITMAP referenceBits = CreateBitmap(width_, height_, 1, 32, nullptr);
    HGDIOBJ oldReference = SelectObject(reference, referenceBits);
    HDC stripes = CreateCompatibleDC(nullptr);
    HBITMAP stripesBits = CreateBitmap(width_, height_, 1, 32, nullptr);
    HGDIOBJ oldStripes = SelectObject(stripes, stripesBits);
    // Painted once and copied back for each run, which saves setting 2400 pixels one by one every
    // time.
    PaintStripes(stripes, width_, height_);
    for (const IconCase& ic : icons) {
        TQHandle h = codectest::ToHandle(MakeIcon(ic.icon));
        // The stretch mode decides how pixels are merged or dropped when an icon is shrunk, as in
        // the 8 by 5 rect, so kept bitmaps have to follow the target's current mode.
        for (int mode : {BLACKONWHITE, COLORONCOLOR, HALFTONE})
            for (int flags : looks)
                for (const RECT& rect : rects)
                    for (int pass = 0; pass < 2; ++pass) {
                        SCOPED_TRACE(testing::Message() << ic.name << " mode " << mode << " flags " << flags << " rect "
                                                        << rect.left << "," << rect.top << " pass " << pass);
                        // Both targets start from the same mode and background, because the result
                        // of the xor and mask steps depends on what was there.
                        for (HDC target : {dc_, reference}) {
                            SetStretchBltMode(target, mode);
                            BitBlt(target, 0, 0, width_, height_, stripes, 0, 0, SRCCOPY);
                        }
                        ASSERT_EQ(TQDrawMacCIcon(&rect, h, dc_, flags), 1);
                        FreshlyDecodedDraw(reference, rect, h, flags);
                        // Comparing the bytes of the whole surface also covers the fourth byte of
                        // each pixel, which GetPixel does not show, and anything drawn outside the
                        // rect.
                        ASSERT_EQ(BitsOf(bitmap_, width_, height_), BitsOf(referenceBits, width_, height_));
                    }
        TQDispose(&h);
    }
    SetStretchBltMode(dc_, BLACKONWHITE);
    SelectObject(stripes, oldStripes);
    DeleteObject(stripesBits);
    DeleteDC(stripes);
    SelectObject(reference, oldReference);
    DeleteObject(referenceBits);
    DeleteDC(reference);

    // A one-bit target.
    HDC mono = CreateCompatibleDC(nullptr), monoReference = CreateCompatibleDC(nullptr);
    // One bit a pixel does not fit the size BitsOf works out, so this part compares with Surface.
    HBITMAP monoBits = CreateBitmap(40, 30, 1, 1, nullptr), monoReferenceBits = CreateBitmap(40, 30, 1, 1, nullptr);
    HGDIOBJ oldMono = SelectObject(mono, monoBits), oldMonoReference = SelectObject(monoReference, monoReferenceBits);
    TQHandle h = codectest::ToHandle(MakeIcon(icons[0].icon));
    for (int pass = 0; pass < 2; ++pass) {
        // Painted anew in each pass; otherwise the second would start from the icon drawn by the
        // first.
        PaintStripes(mono, 40, 30);
        PaintStripes(monoReference, 40, 30);
        const RECT rect{3, 4, 35, 28};
        ASSERT_EQ(TQDrawMacCIcon(&rect, h, mono, 0), 1);
        FreshlyDecodedDraw(monoReference, rect, h, 0);
        ASSERT_EQ(Surface(mono, 40, 30), Surface(monoReference, 40, 30)) << pass;
    }
    TQDispose(&h);
    SelectObject(mono, oldMono);
    SelectObject(monoReference, oldMonoReference);
    for (HBITMAP b : {monoBits, monoReferenceBits}) DeleteObject(b);
    DeleteDC(mono);
    DeleteDC(monoReference);
}

// An icon drawn once and then changed in its handle, disposed and its handle
// number given to another icon, or drawn in another look, shows its new
// pixels, never the ones drawn before.
TEST_F(CicnDraw, AChangedOrReplacedIconIsDrawnWithItsNewPixels) {
    const Icon first = IconOfDepth(4, 16, 16, false, 0);
    Icon changed = first;
    changed.table[1] = {10, 200, 10};  // same size, one colour other
    // Pixel 17 is at (1, 1) and visible in the first icon, as 17 % 5 is 2; now the background must
    // show there.
    changed.mask[17] = 0;
    const Icon other = IconOfDepth(8, 12, 9, false, 3);
    MakeTarget(80, 60);
    const RECT rect{40, 20, 72, 52};
    // Refills the whole target before drawing, so pixels of an earlier draw cannot pass for those
    // of the current one.
    auto expectDrawn = [&](TQHandle h, const Icon& icon, int flags, const char* what) {
        SCOPED_TRACE(what);
        const COLORREF back = RGB(1, 2, 3);
        Clear(back);
        ASSERT_EQ(TQDrawMacCIcon(&rect, h, gDC, flags), 1);
        // The 32 is the side of the rect above. The 12 by 9 icon starts at 40 + 10 = 50 and, with
        // 23 / 2 rounded down, at 20 + 11 = 31.
        const int left = rect.left + (32 - icon.width) / 2, top = rect.top + (32 - icon.height) / 2;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                const int sx = x - left, sy = y - top;
                COLORREF want = back;
                if (sx >= 0 && sy >= 0 && sx < icon.width && sy < icon.height &&
                    icon.mask[size_t(sy * icon.width + sx)]) {
                    Colour c = icon.table[icon.pixels[size_t(sy * icon.width + sx)]];
                    // Only the darkened look is worked out here; with other flags the plain table
                    // colours are expected.
                    if (flags == 0x80)
                        c = Colour{uint8_t(c.red / 4 + c.red / 2), uint8_t(c.green / 4 + c.green / 2),
                                   uint8_t(c.blue / 4 + c.blue / 2)};
                    want = RGB(c.red, c.green, c.blue);
                }
                ASSERT_EQ(Px(x, y), want) << x << "," << y;
            }
    };
    TQHandle h = codectest::ToHandle(MakeIcon(first));
    expectDrawn(h, first, 0, "first");
    expectDrawn(h, first, 0, "first again");
    // The bytes are unchanged and only the flags differ, so bitmaps kept for the plain look must
    // not be used.
    expectDrawn(h, first, 0x80, "first darkened");
    const Bytes changedBytes = MakeIcon(changed);
    // The handle keeps its number and the icon its dimensions, so neither can reveal that the
    // bytes have changed.
    ASSERT_EQ(TQPtrToXHandle(changedBytes.data(), h, uint32_t(changedBytes.size())), 0);
    expectDrawn(h, changed, 0, "changed in its handle");
    const Bytes otherBytes = MakeIcon(other);
    // Here the dimensions change as well, so an old size would also put the icon in the wrong
    // place.
    ASSERT_EQ(TQPtrToXHandle(otherBytes.data(), h, uint32_t(otherBytes.size())), 0);
    expectDrawn(h, other, 0, "another size in its handle");
    TQDispose(&h);
    // The number just released may be given out again. The new handle is tried with the first
    // icon's bytes here and with different ones below.
    TQHandle reused = codectest::ToHandle(MakeIcon(first));
    expectDrawn(reused, first, 0, "a new handle");
    TQDispose(&reused);
    reused = codectest::ToHandle(MakeIcon(changed));
    expectDrawn(reused, changed, 0, "a new handle with other bytes");
    TQDispose(&reused);
}

// More icons than are kept, each drawn twice in turn: every draw shows its own
// icon, whether it is still kept or was let go.
TEST_F(CicnDraw, ManyIconsInTurnEachDrawTheirOwnPixels) {
    MakeTarget(16, 16);
    std::vector<TQHandle> handles;
    std::vector<COLORREF> colours;
    for (int i = 0; i < 150; ++i) {
        Icon icon;
        icon.width = icon.height = 4;
        // The red value is i, so all 150 colours differ. Blue wraps at 256: i = 100 gives 300 -
        // 256 = 44, which is why the expected colour masks i * 3 with 0xFF.
        icon.table = {{uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)}};
        icon.pixels.assign(16, 0);
        icon.mask.assign(16, 1);
        // One clear pixel shows that the mask, too, belongs to the icon being drawn; 15 coloured
        // pixels remain.
        icon.mask[0] = 0;
        handles.push_back(codectest::ToHandle(MakeIcon(icon)));
        colours.push_back(RGB(i, 255 - i, (i * 3) & 0xFF));
    }
    const COLORREF back = RGB(1, 2, 3);
    // Each round goes through all the icons, so 149 others are drawn between the two draws of any
    // one.
    for (int round = 0; round < 2; ++round)
        for (size_t i = 0; i < handles.size(); ++i) {
            const RECT rect{10, 10, 14, 14};
            Clear(back);
            ASSERT_EQ(TQDrawMacCIcon(&rect, handles[i], gDC, 0), 1);
            ASSERT_EQ(Px(11, 10), colours[i]) << i << " round " << round;
            ASSERT_EQ(Px(10, 10), back) << i << " round " << round;
            ASSERT_EQ(Count(colours[i]), 15) << i << " round " << round;
        }
    // The handles live until here, so no number is reused during the rounds and each stands for
    // one icon throughout.
    for (TQHandle& h : handles) TQDispose(&h);
}
