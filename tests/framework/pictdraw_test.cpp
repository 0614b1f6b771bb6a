// Pictures drawn into a device context: placement on the destination, clipping,
// white replaced by the button face, direct rows, and refused headers.
#include <gtest/gtest.h>

#include "foundation/handles.h"
#include "framework/exchange/parcelclip.h"
#include "framework/exchange/parceltypes.h"
#include "framework/graphics/icons.h"
#include "framework/graphics/pictimage.h"
#include "framework/graphics/pictpane.h"
#include "tests/framework/codec_fixtures.h"
#include "tests/framework/draw_fixture.h"
#include "tests/framework/pict_fixtures.h"

using namespace picttest;

namespace {

// Runs DrawPICT on the fixture's device context. The destination is taken by value, so a test can
// pass a temporary rectangle, and a null clip is handed through as it is.
class PictDraw : public drawtest::DrawTest {
protected:
    int Draw(const Bytes& data, RECT dest, const RECT* clip, bool replaceWhite) {
        return DrawPICT(gDC, data.data(), data.size(), &dest, clip, replaceWhite);
    }
};

COLORREF Ref(Colour c) { return RGB(c.red, c.green, c.blue); }

// An image of 20 x 6 pixels in four colours whose top left pixel lies at the given frame
// coordinates. Entry 0 is white, so the white replacement has pixels to act on.
IndexedImage Sample(int top, int left) {
    IndexedImage im;
    im.width = 20;
    im.height = 6;
    im.destTop = top;
    im.destLeft = left;
    im.table = {{255, 255, 255}, {255, 0, 0}, {0, 128, 0}, {0, 0, 200}};
    // The i / 20 term shifts each row by one value. Without it all rows would be alike, since 20 *
    // 3 is a multiple of 4, and a picture drawn a row too high or low could pass. Row 0 starts 0,
    // 3, 2, 1 and row 1 starts 1, 0, 3, 2.
    for (int i = 0; i < im.width * im.height; ++i) im.pixels.push_back(uint8_t((i * 3 + i / 20) % 4));
    return im;
}

}  // namespace

TEST_F(PictDraw, IndexedRowsLandOnTheDestinationInsideTheClip) {
    // Each destination is 32 x 32, the size of the frame used below, so picture pixels map one to
    // one and can be compared without scaling.
    struct Case {
        const char* name;
        RECT dest;
        RECT clip;
        bool replaceWhite;
    } cases[] = {
        {"whole", {30, 20, 62, 52}, {0, 0, 200, 120}, false},
        {"clipped", {30, 20, 62, 52}, {35, 22, 45, 25}, false},
        {"white replaced", {100, 10, 132, 42}, {0, 0, 200, 120}, true},
    };
    for (const Case& c : cases) {
        Clear(RGB(255, 255, 255));
        PictWriter w(-10, -10, 22, 22, true);
        const IndexedImage im = Sample(-4, -7);
        WriteIndexed(w, im);
        ASSERT_EQ(Draw(w.Finish(), c.dest, &c.clip, c.replaceWhite), 0) << c.name;
        // The expected face colour is what the device context itself would show for the system
        // colour, cut to its three colour bytes.
        const COLORREF face = GetNearestColor(gDC, Sys(COLOR_BTNFACE)) & 0xFFFFFF;
        // Every pixel of the surface is compared, so a stray pixel outside the image or the clip
        // fails as well as a wrong one inside.
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) {
                // The image starts at (-7, -4) in a frame that starts at (-10, -10), so it lands 3
                // right of and 6 below the destination's corner.
                const int sx = x - c.dest.left - 3, sy = y - c.dest.top - 6;
                const bool inside = sx >= 0 && sy >= 0 && sx < im.width && sy < im.height && x >= c.clip.left &&
                                    x < c.clip.right && y >= c.clip.top && y < c.clip.bottom;
                COLORREF want = RGB(255, 255, 255);
                if (inside) {
                    want = Ref(im.table[im.pixels[size_t(sy * im.width + sx)]]);
                    if (c.replaceWhite && want == RGB(255, 255, 255)) want = face;
                }
                ASSERT_EQ(Px(x, y), want) << c.name << " at " << x << "," << y;
            }
    }
}

TEST_F(PictDraw, DirectRowsAndTheHook) {
    PictWriter w(0, 0, 3, 5, true);
    DirectImage im;
    im.width = 5;
    im.height = 3;
    // No component wraps for the 15 pixels: red ends at 238, green at 186 and blue at 126, so
    // every pixel has its own colour.
    for (int i = 0; i < 15; ++i) im.pixels.push_back({uint8_t(i * 17), uint8_t(200 - i), uint8_t(i * 9)});
    WriteDirect(w, im);
    TQHandle h = codectest::ToHandle(w.Finish());
    // 5 x 3 like the frame, so the pixels again map one to one.
    const RECT rect{40, 50, 45, 53};
    ASSERT_NE(gDrawPictureProc, nullptr);
    // The hook answers 1 for a drawn picture, while DrawPICT answers 0.
    ASSERT_EQ(gDrawPictureProc(h, &rect, 0), 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 5; ++x) EXPECT_EQ(Px(40 + x, 50 + y), Ref(im.pixels[size_t(y * 5 + x)])) << x << "," << y;
    // The first column to the right of the picture must stay white.
    EXPECT_EQ(Px(45, 50), RGB(255, 255, 255));
    TQDispose(&h);
}

TEST_F(PictDraw, UnsupportedHeadersAndPicturesWithoutBitmaps) {
    const RECT dest{0, 0, 40, 40};
    // Drawing a picture that holds no bitmap succeeds and leaves the surface alone, whereas
    // Pict2Image refuses the same data with 4203.
    EXPECT_EQ(Draw(SamplePictures().at("v2_text_only"), dest, nullptr, false), 0);
    EXPECT_EQ(Count(RGB(255, 255, 255)), width_ * height_);
    Bytes header = SamplePictures().at("v2_packbits_8bit");
    // The low byte of the header's version word: 0xFF followed by 0xFD reads as -3.
    header[17] = 0xFD;  // header version -3
    EXPECT_EQ(Draw(header, dest, nullptr, false), 255);
    Bytes version = SamplePictures().at("v1_bitsrect");
    // The size word and the frame take the first ten bytes, so byte 11 is the version number
    // behind the version opcode.
    version[11] = 0x05;
    EXPECT_EQ(Draw(version, dest, nullptr, false), 255);
    // A full pixel pattern cannot be stepped over.
    PictWriter w(0, 0, 4, 4, true);
    w.Op(0x12);
    w.Word(1);
    EXPECT_EQ(Draw(w.Finish(), dest, nullptr, false), 255);
    // Nothing clears the surface between the draws above, so this one count shows that none of the
    // refused pictures left a pixel behind.
    EXPECT_EQ(Count(RGB(255, 255, 255)), width_ * height_);
    // A picture cut inside its rows draws what it has and answers 0.
    Bytes cut = SamplePictures().at("v1_bitsrect");
    // The end opcode is a single byte in version 1, so the other two bytes come out of the pixel
    // rows.
    cut.resize(cut.size() - 3);
    EXPECT_EQ(Draw(cut, dest, nullptr, false), 0);
    EXPECT_LT(Count(RGB(255, 255, 255)), width_ * height_);
}

TEST(PictColours, MatchColourFindsTheNearestVgaColour) {
    // Blue 64 lies halfway between black and the blue 128 of entry 1, so that case requires a tie
    // to go to the lower index. Grey 96 is 32 away from grey 128 but 96 away from black, which
    // gives 8.
    struct {
        RGBQUAD colour;  // blue, green, red
        int index;
    } cases[] = {
        {{0, 0, 0, 0}, 0},       {{255, 255, 255, 0}, 15}, {{0, 0, 250, 0}, 12},  {{128, 0, 0, 0}, 1},
        {{190, 190, 190, 0}, 7}, {{100, 100, 100, 0}, 8},  {{0, 200, 200, 0}, 14}, {{64, 0, 0, 0}, 0},
        {{96, 96, 96, 0}, 8},    {{32, 32, 32, 0}, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(MatchColour(c.colour), c.index)
            << int(c.colour.rgbRed) << "," << int(c.colour.rgbGreen) << "," << int(c.colour.rgbBlue);
    // Every VGA colour is its own match.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(MatchColour(VGAColours[i]), i);
}

TEST_F(PictDraw, LowColourScreensUseVgaOrPaletteColours) {
    IndexedImage eight;
    eight.width = 4;
    eight.height = 1;
    eight.table = {{250, 10, 10}, {10, 10, 120}, {200, 200, 190}, {255, 255, 255}};
    eight.pixels = {0, 1, 2, 3};
    IndexedImage four = eight;
    four.bits = 4;
    // The nearest VGA colours of the four table entries, in the same order: (250, 10, 10) becomes
    // full red, (200, 200, 190) the light grey.
    const COLORREF vga[4] = {RGB(255, 0, 0), RGB(0, 0, 128), RGB(192, 192, 192), RGB(255, 255, 255)};
    for (int depth : {4, 8, 32}) {
        QvSetReportedColorDepth(depth);
        for (const IndexedImage* im : {&eight, &four}) {
            Clear(RGB(0, 0, 0));
            PictWriter w(0, 0, 1, 4, true);
            WriteIndexed(w, *im);
            ASSERT_EQ(Draw(w.Finish(), RECT{10, 10, 14, 11}, nullptr, false), 0);
            for (int x = 0; x < 4; ++x) {
                const COLORREF exact = Ref(im->table[size_t(x)]);
                COLORREF want = exact;
                // Only images of 8 bits are matched to the VGA colours on a 4-bit screen. The
                // 4-bit image goes through the palette there, as both images do at depth 8, and at
                // depth 32 the exact colours are expected.
                if (depth == 4 && im->bits == 8) {
                    want = vga[x];
                } else if (depth <= 8) {
                    // The expected colour is looked up in the palette itself, so the test does not
                    // depend on which colours the palette holds.
                    PALETTEENTRY e{};
                    ASSERT_TRUE(GetPaletteEntries(ghPalette, UINT(TQColourToIndex(TQRGBColour{GetRValue(exact),
                                                                                          GetGValue(exact),
                                                                                          GetBValue(exact), 0})),
                                                  1, &e));
                    want = RGB(e.peRed, e.peGreen, e.peBlue);
                }
                EXPECT_EQ(Px(10 + x, 10), want) << "depth " << depth << ", " << im->bits << " bits, pixel " << x;
            }
        }
    }
    // The palette has no (250, 10, 10): on an 8-bit screen the drawn colour differs.
    QvSetReportedColorDepth(8);
    Clear(RGB(0, 0, 0));
    PictWriter w(0, 0, 1, 4, true);
    WriteIndexed(w, eight);
    ASSERT_EQ(Draw(w.Finish(), RECT{10, 10, 14, 11}, nullptr, false), 0);
    // Without this check the loop could not tell a palette lookup from exact drawing if the
    // palette happened to hold every colour used.
    EXPECT_NE(Px(10, 10), RGB(250, 10, 10));
}

TEST_F(PictDraw, PictureBecomesABitmapOfItsFrame) {
    PictWriter w(-10, -10, 22, 22, true);
    const IndexedImage im = Sample(-4, -7);
    WriteIndexed(w, im);
    TQHandle h = codectest::ToHandle(w.Finish());
    HBITMAP b = MacPictToBmp(h);
    // The picture goes before the bitmap is looked at, so the bitmap must hold its own pixels.
    TQDispose(&h);
    ASSERT_NE(b, nullptr);
    BITMAP bm{};
    ASSERT_TRUE(GetObjectA(b, sizeof bm, &bm));
    EXPECT_EQ(bm.bmWidth, 32);
    EXPECT_EQ(bm.bmHeight, 32);
    HDC mem = CreateCompatibleDC(gDC);
    HGDIOBJ old = SelectObject(mem, b);
    for (int y = 0; y < im.height; ++y)
        for (int x = 0; x < im.width; ++x)
            ASSERT_EQ(GetPixel(mem, x + 3, y + 6) & 0xFFFFFF, Ref(im.table[im.pixels[size_t(y * im.width + x)]])) << x << "," << y;
    // GDI does not delete a bitmap that is still selected into a device context, so the old one
    // goes back first.
    SelectObject(mem, old);
    DeleteDC(mem);
    DeleteObject(b);
    // Eight bytes are too few for even the size word and the frame.
    TQHandle bad = codectest::ToHandle(Bytes(8, 0));
    EXPECT_EQ(MacPictToBmp(bad), nullptr);
    TQDispose(&bad);
}

// A picture becomes a bitmap of its frame's size only within the picture test's
// 4096 on a side, wherever it comes from: a handle, a picture pane, a
// clipboard or drag parcel asked for a bitmap, or the picture reader.
TEST_F(PictDraw, NoPictureBecomesABitmapLargerThanThePictureTestAllows) {
    // The size is the difference of the edges, not the far edge: -2000 to 2097 is 4097 high
    // although neither edge exceeds 4096. The last frame is 65535 on a side, which would turn into
    // -1 in a signed 16-bit value.
    struct Case {
        const char* name;
        int top, left, bottom, right;
        bool accepted;
    } cases[] = {
        {"4096 wide", 0, 0, 10, 4096, true},
        {"4096 high", 0, 0, 4096, 10, true},
        {"4097 wide", 0, 0, 10, 4097, false},
        {"4097 high", -2000, 0, 2097, 10, false},
        {"the whole coordinate space", -32768, -32768, 32767, 32767, false},
    };
    for (const Case& c : cases) {
        PictWriter w(c.top, c.left, c.bottom, c.right, true);
        // The image sits at the frame's own corner. Pict2Image refuses a picture without a bitmap,
        // so an accepted size needs one to read.
        WriteIndexed(w, Sample(c.top, c.left));
        const Bytes data = w.Finish();

        TQHandle h = codectest::ToHandle(data);
        HBITMAP b = MacPictToBmp(h);
        EXPECT_EQ(b != nullptr, c.accepted) << c.name;
        if (b) DeleteObject(b);

        CPictImage image;
        EXPECT_EQ(image.ISetPict(h) == 0, c.accepted) << c.name;

        auto* picture = new CPicture;
        EXPECT_EQ(picture->IPictFromMacPicture(h) == 0, c.accepted) << c.name;
        picture->Dispose();

        CDIBitmap bitmap;
        EXPECT_EQ(Pict2Image(data.data(), uint32_t(data.size()), &bitmap) == 0, c.accepted) << c.name;

        // The clipboard and drag path: the parcel owns the picture.
        CImageParcel parcel(&h, dtMacPICT);
        TQHandle out = TQNewHandle(0);
        EXPECT_EQ(parcel.GetData(0, out, dtMSWDIB) == 0, c.accepted) << c.name;
        TQDispose(&out);
    }
}
