// Image objects: drawing with erased strips, tiling from an origin, stretching
// with the selected look, drawing into an image, and the renderings (BMP file,
// PICT, CDIBitmap), and images made from pictures and BMP data.
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/handles.h"
#include "framework/graphics/bmpcodec.h"
#include "framework/graphics/codec_rows.h"
#include "framework/graphics/image.h"
#include "framework/graphics/pictimage.h"
#include "tests/framework/codec_fixtures.h"
#include "tests/framework/draw_fixture.h"
#include "tests/framework/pict_fixtures.h"

using codectest::Bytes;

namespace {

// Encodes a pixel's own position in its colour, so a wrong offset shows up as a wrong colour: (9,
// 7) gives RGB(90, 70, 77). Positions stay distinct only up to 25, since 26 * 10 no longer fits a
// byte. The blue of 77 keeps every value apart from the pure red and green the tests use as
// backgrounds.
COLORREF Gradient(int x, int y) { return RGB(x * 10, y * 10, 77); }

class ImageTest : public drawtest::DrawTest {
protected:
    // A w x h image whose pixel (x, y) is Gradient(x, y).
    void MakeGradient(CImage& image, int w, int h) {
        RECT r{0, 0, w, h};
        // A failed assertion here returns from this helper only; the calling test goes on with
        // whatever the image holds.
        ASSERT_EQ(image.IImage(&r), 0);
        // Between Prepare and UnPrepare gDC stands for the image, so SetPixel writes into it and
        // not onto the test surface. The last check makes sure that gDC is the fixture's own
        // again, as Px and Count come after it.
        image.Prepare();
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) SetPixel(gDC, x, y, Gradient(x, y));
        image.UnPrepare();
        ASSERT_EQ(gDC, dc_);
    }

    // An 8-bit DIB section of w x h whose pixel values are (x + y) % 5.
    HBITMAP MakeDib8(int w, int h) {
        struct {
            BITMAPINFOHEADER h;
            RGBQUAD q[256];
        } info{};
        // Five colours are declared as used, while the struct has room for the full 256. The
        // positive height makes the rows bottom-up.
        info.h = {sizeof(BITMAPINFOHEADER), w, h, 1, 8, BI_RGB, 0, 0, 0, 5, 0};
        for (int i = 0; i < 5; ++i) info.q[i] = RGBQUAD{uint8_t(40 * i), uint8_t(200 - 30 * i), uint8_t(9 * i), 0};
        void* bits = nullptr;
        HBITMAP b = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        // Rows are padded to 4 bytes. For the 3 x 2 bitmap the stride is 4, and the top row (y =
        // 0) is stored last, from offset 4 * (2 - 1 - 0) = 4.
        const int stride = (w + 3) & ~3;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) static_cast<uint8_t*>(bits)[stride * (h - 1 - y) + x] = uint8_t((x + y) % 5);
        return b;
    }
};

}  // namespace

TEST(ImageMaths, StaircaseDivideRoundsNegativesDown) {
    // Negative values give a / b, cut towards zero, less one: -5 gives 0 - 1 = -1 and -17 gives -1
    // - 1 = -2. An exact negative multiple therefore goes one below its true quotient, -16 giving
    // -2, and a plain floor division would fail this table.
    struct {
        long a, b, q;
    } cases[] = {{-5, 16, -1}, {5, 16, 0}, {-16, 16, -2}, {16, 16, 1}, {0, 16, 0}, {-17, 16, -2}, {40, 16, 2}};
    for (const auto& c : cases) EXPECT_EQ(CImage::StaircaseDivide(c.a, c.b), c.q) << c.a << " / " << c.b;
}

TEST_F(ImageTest, DrawCopiesThePlacedImageAndErasesTheStrips) {
    CImage image;
    MakeGradient(image, 10, 10);
    Clear(RGB(255, 0, 0));
    SetBkColor(gDC, RGB(0, 255, 0));
    // The image covers the middle 10 x 10 of a 20 x 20 area. The strips above and below take the
    // full width (100 pixels each), those at the sides only the placement's height (50 each): 300
    // erased and 100 copied make up the 400 pixels of the area.
    RECT area{0, 0, 20, 20}, placement{5, 5, 15, 15};
    image.Draw(&area, 1, &placement);
    EXPECT_EQ(Px(5, 5), Gradient(0, 0));
    EXPECT_EQ(Px(14, 12), Gradient(9, 7));
    const RECT strips[] = {{0, 0, 20, 5}, {0, 15, 20, 20}, {0, 5, 5, 15}, {15, 5, 20, 15}};
    for (const RECT& s : strips)
        EXPECT_EQ(Count(RGB(0, 255, 0), s), (s.right - s.left) * (s.bottom - s.top)) << s.left << "," << s.top;
    EXPECT_EQ(Count(RGB(255, 0, 0), RECT{0, 0, 20, 20}), 0);
    EXPECT_EQ(Count(RGB(255, 0, 0)), width_ * height_ - 400);  // nothing outside the area

    // Without erasing only the overlap is touched; a placement off the area
    // draws nothing, or erases the whole area when asked.
    Clear(RGB(255, 0, 0));
    // The overlap of this area with the placement is (5, 5) to (8, 8), 3 x 3 pixels, hence the 9
    // that are no longer red. Its last pixel (7, 7) is image pixel (2, 2).
    RECT small{0, 0, 8, 8};
    image.Draw(&small, 0, &placement);
    EXPECT_EQ(Px(7, 7), Gradient(2, 2));
    EXPECT_EQ(Count(RGB(255, 0, 0), small), 64 - 9);
    RECT far{100, 100, 110, 110};
    Clear(RGB(255, 0, 0));
    image.Draw(&area, 0, &far);
    EXPECT_EQ(Count(RGB(255, 0, 0)), width_ * height_);
    image.Draw(&area, 1, &far);
    EXPECT_EQ(Count(RGB(0, 255, 0)), 400);
}

TEST_F(ImageTest, TileStartsOnTheGridThroughTheOrigin) {
    CImage image;
    MakeGradient(image, 16, 16);
    Clear(RGB(255, 0, 0));
    // The origin only fixes where the grid lies; cells also go to its left and above it. From 8
    // back to 0 is less than one cell of 16, so the first cell starts at 8 - 16 = -8 and pixel (0,
    // 0) shows image pixel (8, 8).
    RECT area{0, 0, 40, 40}, origin{8, 8, 24, 24};
    image.Tile(&area, &origin);
    // The first cell lies at (-8, -8).
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 40; ++x) ASSERT_EQ(Px(x, y), Gradient((x + 8) % 16, (y + 8) % 16)) << x << "," << y;
    EXPECT_EQ(Count(RGB(255, 0, 0)), width_ * height_ - 1600);
    // An area far from the origin, on both sides.
    Clear(RGB(255, 0, 0));
    // Neither side is a multiple of 16, so cells are cut at both ends. Column 100 is 92 from the
    // origin, 92 % 16 = 12; row 50 is 42 from it, 42 % 16 = 10.
    RECT right{100, 50, 133, 61};
    image.Tile(&right, &origin);
    EXPECT_EQ(Px(100, 50), Gradient((100 - 8) % 16, (50 - 8) % 16));
    EXPECT_EQ(Px(132, 60), Gradient((132 - 8) % 16, (60 - 8) % 16));
    EXPECT_EQ(Count(RGB(255, 0, 0), right), 0);
    RECT before{150, 60, 190, 100};
    RECT late{180, 70, 196, 86};
    image.Tile(&before, &late);
    EXPECT_EQ(Px(150, 60), Gradient(2, 6));  // -30 and -10 from the origin
    EXPECT_EQ(Px(189, 99), Gradient(9, 13));
    EXPECT_EQ(Count(RGB(255, 0, 0), before), 0);
}

TEST_F(ImageTest, StretchFillsTheDestinationAndTintsWhenSelected) {
    CImage image;
    MakeGradient(image, 4, 4);
    // Four pixels go onto eight, so each source pixel becomes a 2 x 2 block: (12, 16) is 2 and 6
    // from the corner and shows source pixel (1, 3).
    RECT area{0, 0, 200, 120}, dest{10, 10, 18, 18};
    image.Stretch(&area, &dest, 0);
    EXPECT_EQ(Px(10, 10), Gradient(0, 0));
    EXPECT_EQ(Px(17, 17), Gradient(3, 3));
    EXPECT_EQ(Px(12, 16), Gradient(1, 3));
    // Selected: every other pixel is and-ed with the highlight colour.
    const COLORREF hi = Sys(COLOR_HIGHLIGHT);
    // This rect lies clear of the first one, so no pixel of the plain stretch is read by mistake.
    // Its corner has even coordinates, so the tinted pixels are the same whether counted from the
    // corner or from the surface's own (0, 0).
    RECT dest2{30, 10, 38, 18};
    image.Stretch(&area, &dest2, 1);
    for (int y = 10; y < 18; ++y)
        for (int x = 30; x < 38; ++x) {
            const COLORREF plain = Gradient((x - 30) / 2, (y - 10) / 2);
            ASSERT_EQ(Px(x, y), (x - 30 + y - 10) % 2 ? plain : (plain & hi)) << x << "," << y;
        }
    // A destination outside the area draws nothing.
    Clear(RGB(255, 0, 0));
    RECT off{300, 300, 310, 310};
    image.Stretch(&area, &off, 0);
    EXPECT_EQ(Count(RGB(255, 0, 0)), width_ * height_);
}

TEST_F(ImageTest, RendersAsBmpFilePictAndBitmap) {
    CImage image;
    ASSERT_EQ(image.IImage(MakeDib8(3, 2)), 0);
    RECT b;
    image.GetBounds(&b);
    EXPECT_EQ(b.right, 3);
    EXPECT_EQ(b.bottom, 2);

    TQHandle bmp = 0;
    ASSERT_EQ(image.RenderToWindowsbmp(&bmp), 0);
    const Bytes file = codectest::FromHandle(bmp);
    // File header, info header, a full table of 256 four-byte entries although five are used, and
    // two rows of 3 pixels padded to 4 bytes: 1086 bytes. The pixels start after the first three,
    // at 14 + 40 + 1024 = 1078.
    ASSERT_EQ(file.size(), 14u + 40 + 1024 + 8);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[1], 'M');
    EXPECT_EQ(GetLE32(&file[2]), file.size());
    EXPECT_EQ(GetLE32(&file[10]), 1078u);
    // The file decoded again is the reference for the picture and the bitmap below, so all three
    // renderings must agree pixel by pixel.
    CDIBitmap read;
    ASSERT_EQ(BMP2Image(file.data(), uint32_t(file.size()), &read), 0);
    // An existing handle is resized and filled.
    TQHandle into = TQNewHandle(3);
    ASSERT_EQ(image.RenderToWindowsbmp(&into), 0);
    EXPECT_EQ(codectest::FromHandle(into), file);
    TQDispose(&into);
    TQDispose(&bmp);

    TQHandle pict = 0;
    ASSERT_EQ(image.RenderToMacPicture(&pict), 0);
    const Bytes pictBytes = codectest::FromHandle(pict);
    EXPECT_TRUE(CPictImage::IsDataAMacPict(pictBytes.data(), pictBytes.size()));
    CDIBitmap fromPict;
    ASSERT_EQ(Pict2Image(pictBytes.data(), uint32_t(pictBytes.size()), &fromPict), 0);
    EXPECT_EQ(codectest::FromBitmap(fromPict).px, codectest::FromBitmap(read).px);
    TQHandle existing = TQNewHandle(1);
    ASSERT_EQ(image.RenderToMacPicture(&existing), 0);
    EXPECT_EQ(codectest::FromHandle(existing), pictBytes);
    TQDispose(&existing);
    TQDispose(&pict);

    CDIBitmap* dib = image.RenderToTQDIBitmap();
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(codectest::FromBitmap(*dib).px, codectest::FromBitmap(read).px);
    delete dib;

    // Stays 0 through all the refusals below; the last line checks that none of them left a handle
    // behind.
    TQHandle none = 0;
    EXPECT_EQ(image.RenderToUnixPixmap(&none), -1);
    CImage blank;
    EXPECT_EQ(blank.RenderToWindowsbmp(&none), -1);
    EXPECT_EQ(blank.RenderToMacPicture(&none), -1);
    EXPECT_EQ(blank.RenderToTQDIBitmap(), nullptr);
    // The cast picks the overload, since a bare nullptr would not say which IImage is meant.
    EXPECT_EQ(blank.IImage(static_cast<METAFILEPICT*>(nullptr)), -1);
    RECT empty{5, 5, 5, 9};
    EXPECT_EQ(blank.IImage(&empty), -1);
    EXPECT_EQ(none, 0u);
}

TEST_F(ImageTest, PictureImagesFromBytesAndHandles) {
    // The frame starts at (-10, -10), and the pixels are placed at that same corner to fill it.
    // The image must move it to (0, 0), so the bounds read 0 to 100 and not -10 to 90.
    picttest::PictWriter w(-10, -10, 90, 90, true);
    picttest::IndexedImage im;
    im.width = 100;
    im.height = 100;
    im.destTop = -10;
    im.destLeft = -10;
    im.table = {{255, 255, 255}, {200, 0, 0}};
    for (int i = 0; i < 100 * 100; ++i) im.pixels.push_back(uint8_t((i % 100) < 50));
    picttest::WriteIndexed(w, im);
    const Bytes pict = w.Finish();

    CPictImage image;
    ASSERT_EQ(image.IPictImage(pict.data(), uint32_t(pict.size()), 0, nullptr), 0);
    RECT b;
    image.GetBounds(&b);
    EXPECT_EQ(b.left, 0);
    EXPECT_EQ(b.right, 100);
    EXPECT_EQ(b.bottom, 100);
    RECT area{0, 0, 100, 100};
    image.Draw(&area, 0, nullptr);
    EXPECT_EQ(Px(10, 20), RGB(200, 0, 0));
    EXPECT_EQ(Px(60, 20), RGB(255, 255, 255));

    // File type 'PICT': the first 512 bytes are skipped untested; what follows
    // must still be a picture, and shorter data is refused.
    Bytes file(512, 0xEE);
    file.insert(file.end(), pict.begin(), pict.end());
    const TQOSType pictType = FourCC('P', 'I', 'C', 'T');
    // Loaded with success first and then reused for the failures, so the blank bounds at the end
    // show that a failed load also drops the earlier picture.
    CPictImage fromFile;
    EXPECT_EQ(fromFile.IPictImage(file.data(), uint32_t(file.size()), pictType, nullptr), 0);
    EXPECT_EQ(fromFile.IPictImage(file.data(), uint32_t(file.size()), 0, nullptr), -1);
    EXPECT_EQ(fromFile.IPictImage(pict.data(), uint32_t(pict.size()), pictType, nullptr), -1);
    // Long enough to skip 512 bytes, but the 8 left are too few for a picture.
    const Bytes tiny(520, 0);
    EXPECT_EQ(fromFile.IPictImage(tiny.data(), uint32_t(tiny.size()), pictType, nullptr), -1);
    Bytes bad = pict;
    bad.back() = 0;
    EXPECT_EQ(fromFile.IPictImage(bad.data(), uint32_t(bad.size()), 0, nullptr), -1);
    fromFile.GetBounds(&b);
    EXPECT_EQ(b.right, 0);  // a failure leaves the image blank

    // An empty frame and an unsupported header are refused by ISetPict.
    picttest::PictWriter flat(5, 5, 5, 40, true);
    picttest::WriteIndexed(flat, im);
    TQHandle h = codectest::ToHandle(flat.Finish());
    EXPECT_EQ(fromFile.ISetPict(h), -1);
    TQDispose(&h);
    Bytes version3 = pict;
    version3[13] = 3;
    h = codectest::ToHandle(version3);
    EXPECT_EQ(fromFile.ISetPict(h), -1);
    TQDispose(&h);
}

TEST_F(ImageTest, BmpImagesFromFilesAndPackedDibs) {
    codectest::BmpLayout layout;
    layout.width = 7;
    layout.height = 5;
    layout.bits = 8;
    layout.palette = {0x102030, 0xF0E0D0, 0x00FF00};
    // The doubled y shifts the pattern from row to row, so swapped or flipped rows give wrong
    // colours. Seven pixels a row also leave one byte of padding to skip.
    layout.pixel = [](int x, int y) { return uint32_t((x + 2 * y) % 3); };
    for (bool fileHeader : {true, false}) {
        layout.fileHeader = fileHeader;
        TQHandle h = codectest::ToHandle(codectest::MakeBmp(layout));
        CMSWDIBImage image;
        ASSERT_EQ(image.ISetMSWDIB(h), 0) << fileHeader;
        // Disposed before the image is drawn: ISetMSWDIB must have taken what it needs, and the
        // handle stays the caller's on success as on failure.
        TQDispose(&h);
        RECT area{0, 0, 7, 5};
        image.Draw(&area, 0, nullptr);
        const COLORREF colours[3] = {RGB(0x10, 0x20, 0x30), RGB(0xF0, 0xE0, 0xD0), RGB(0, 0xFF, 0)};
        for (int y = 0; y < 5; ++y)
            for (int x = 0; x < 7; ++x) ASSERT_EQ(Px(x, y), colours[(x + 2 * y) % 3]) << x << "," << y;
    }
    const Bytes junk(80, 0x41);
    TQHandle h = codectest::ToHandle(junk);
    CMSWDIBImage image;
    EXPECT_EQ(image.ISetMSWDIB(h), -1);
    TQDispose(&h);
}
