// DIBs of every depth, both row orders; GetDIBits round trips; DIB sections.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/wingdi.h"
#include "tests/platform/gdi_test_util.h"

namespace {

// Sends a small picture through device-independent bitmaps and checks that its colours survive.
// MakeDib writes the header, colour table and packed rows for a given depth and row order, and
// Expected names the colour each pixel must then show. The other tests read bitmaps out with
// GetDIBits, look straight into the memory of a DIB section, and check how a monochrome bitmap
// stores its pixels. The colour table directly follows the header in this struct, so its address
// can be passed as a BITMAPINFO, which declares room for one colour only.
struct Info {
    BITMAPINFOHEADER h{};
    RGBQUAD colors[256]{};
};

// A 3 x 2 image: top row red, green, blue; bottom row white, black, grey.
const COLORREF kTop[3] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
const COLORREF kBottom[3] = {RGB(255, 255, 255), RGB(0, 0, 0), RGB(128, 128, 128)};

// Builds DIB bits of the image; for palette depths the table holds the six colours.
std::vector<uint8_t> MakeDib(int bpp, bool topDown, Info& info) {
    info = Info{};
    info.h.biSize = sizeof(BITMAPINFOHEADER);
    info.h.biWidth = 3;
    // A negative height marks the rows as stored from the top down.
    info.h.biHeight = topDown ? -2 : 2;
    info.h.biPlanes = 1;
    info.h.biBitCount = static_cast<WORD>(bpp);
    const COLORREF* rows[2] = {kTop, kBottom};
    COLORREF table[6] = {kTop[0], kTop[1], kTop[2], kBottom[0], kBottom[1], kBottom[2]};
    if (bpp == 1) {  // two colours only: black and white cells
        table[0] = RGB(0, 0, 0);
        table[1] = RGB(255, 255, 255);
    }
    for (int i = 0; i < 6; ++i)
        info.colors[i] = RGBQUAD{GetBValue(table[i]), GetGValue(table[i]), GetRValue(table[i]), 0};
    // Rows are padded to whole 32-bit units: three pixels take 4 bytes at 1, 4 or 8 bits, and 12
    // bytes at 24 or 32.
    size_t stride = ((3 * bpp + 31) / 32) * 4;
    std::vector<uint8_t> bits(stride * 2, 0);
    for (int y = 0; y < 2; ++y) {
        // Bottom-up, picture row 0 goes into the second half of the buffer.
        uint8_t* row = bits.data() + stride * (topDown ? y : 1 - y);
        for (int x = 0; x < 3; ++x) {
            COLORREF c = rows[y][x];
            int index = y * 3 + x;
            switch (bpp) {
            // The leftmost pixel takes the highest bit, so the rows become 0x40 and 0xA0. The OR
            // relies on the buffer starting at zero.
            case 1: row[0] |= static_cast<uint8_t>(((x + y) & 1) << (7 - x)); break;
            // An even x takes the high half of the byte: the bottom row, indexes 3, 4 and 5, is
            // stored as 0x34 0x50.
            case 4: row[x / 2] |= static_cast<uint8_t>(index << ((x & 1) ? 0 : 4)); break;
            case 8: row[x] = static_cast<uint8_t>(index); break;
            case 24:
                row[x * 3] = GetBValue(c);
                row[x * 3 + 1] = GetGValue(c);
                row[x * 3 + 2] = GetRValue(c);
                break;
            case 32:
                row[x * 4] = GetBValue(c);
                row[x * 4 + 1] = GetGValue(c);
                row[x * 4 + 2] = GetRValue(c);
                break;
            }
        }
    }
    return bits;
}

COLORREF Expected(int bpp, int x, int y) {
    // At one bit MakeDib writes a checkerboard instead of the six colours, so the same parity rule
    // applies here.
    if (bpp == 1) return ((x + y) & 1) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    return y == 0 ? kTop[x] : kBottom[x];
}

TEST(GdiDib, EveryDepthAndRowOrderDrawsTheSamePicture) {
    for (int bpp : {1, 4, 8, 24, 32})
        for (bool topDown : {false, true}) {
            Info info;
            std::vector<uint8_t> bits = MakeDib(bpp, topDown, info);
            const auto* bi = reinterpret_cast<const BITMAPINFO*>(&info);
            gditest::MemDC a(3, 2), b(6, 4);
            EXPECT_EQ(SetDIBitsToDevice(a.dc, 0, 0, 3, 2, 0, 0, 0, 2, bits.data(), bi, DIB_RGB_COLORS), 2);
            // The result counts the scan lines of the source, so it is 2 although four rows are
            // drawn.
            EXPECT_EQ(StretchDIBits(b.dc, 0, 0, 6, 4, 0, 0, 3, 2, bits.data(), bi, DIB_RGB_COLORS, SRCCOPY), 2);
            for (int y = 0; y < 2; ++y)
                for (int x = 0; x < 3; ++x) {
                    EXPECT_EQ(a.Px(x, y), Expected(bpp, x, y)) << bpp << (topDown ? " top-down " : " bottom-up ") << x << "," << y;
                    // Each source pixel becomes a 2 x 2 block, and this samples the block's lower
                    // right corner.
                    EXPECT_EQ(b.Px(2 * x + 1, 2 * y + 1), Expected(bpp, x, y)) << "stretched " << bpp << " " << x << "," << y;
                }
        }
}

TEST(GdiDib, GetDIBitsTwoPassesRoundTripThroughABitmap) {
    gditest::MemDC m(5, 3);
    SetPixel(m.dc, 0, 0, RGB(10, 20, 30));
    SetPixel(m.dc, 4, 2, RGB(200, 100, 50));
    HBITMAP bm = m.bitmap;
    SelectObject(m.dc, m.old);  // GetDIBits wants the bitmap free
    std::vector<uint8_t> infoBuf(1068, 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(infoBuf.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // Without a buffer this call only fills in the header, whose biSizeImage then sets the size of
    // the buffer for the second call.
    ASSERT_EQ(GetDIBits(m.dc, bm, 0, 3, nullptr, info, DIB_RGB_COLORS), 3);
    EXPECT_EQ(info->bmiHeader.biWidth, 5);
    EXPECT_EQ(info->bmiHeader.biHeight, 3);
    EXPECT_EQ(info->bmiHeader.biBitCount, 32);
    EXPECT_EQ(info->bmiHeader.biSizeImage, 5u * 4 * 3);
    std::vector<uint8_t> bits(info->bmiHeader.biSizeImage);
    ASSERT_EQ(GetDIBits(m.dc, bm, 0, 3, bits.data(), info, DIB_RGB_COLORS), 3);
    // Bottom-up: the last row of the buffer is the top row of the picture.
    EXPECT_EQ(bits[2 * 20 + 0], 30);
    EXPECT_EQ(bits[2 * 20 + 1], 20);
    EXPECT_EQ(bits[2 * 20 + 2], 10);
    // Pixel (4, 2) is in the picture's last row, so it comes first in the buffer: 16 bytes in,
    // with red as the third byte.
    EXPECT_EQ(bits[4 * 4 + 2], 200);
    // 24 bits, top-down, back onto a fresh bitmap.
    info->bmiHeader.biBitCount = 24;
    info->bmiHeader.biHeight = -3;
    // Five pixels of 3 bytes make 15, padded to 16 per row.
    std::vector<uint8_t> bits24(16 * 3);
    ASSERT_EQ(GetDIBits(m.dc, bm, 0, 3, bits24.data(), info, DIB_RGB_COLORS), 3);
    // With the height now negative, the buffer begins with the top row, so the first byte is the
    // blue of pixel (0, 0).
    EXPECT_EQ(bits24[0], 30);
    gditest::MemDC copy(5, 3);
    SetDIBitsToDevice(copy.dc, 0, 0, 5, 3, 0, 0, 0, 3, bits24.data(), info, DIB_RGB_COLORS);
    EXPECT_EQ(copy.Px(0, 0), RGB(10, 20, 30));
    EXPECT_EQ(copy.Px(4, 2), RGB(200, 100, 50));
    EXPECT_EQ(copy.Px(1, 1), RGB(255, 255, 255));
    // Undoes the deselection above, so m again holds its bitmap and the handle it displaced.
    m.old = SelectObject(m.dc, bm);
}

TEST(GdiDib, DrawingIntoADibSectionShowsInItsBitsAndBack) {
    Info info;
    // Only the header and colour table matter here; the section brings its own memory for the
    // pixels.
    std::vector<uint8_t> unused = MakeDib(8, false, info);
    void* bits = nullptr;
    HBITMAP dib = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(dib, nullptr);
    ASSERT_NE(bits, nullptr);
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, dib);
    SetPixel(dc, 2, 0, RGB(0, 0, 255));  // palette index 2, top row = last row in memory
    auto* b = static_cast<uint8_t*>(bits);
    // The rows are 4 bytes wide and bottom-up, so pixel (2, 0) is byte 4 + 2. It holds the index
    // of the matching palette colour, not the colour itself.
    EXPECT_EQ(b[4 + 2], 2);
    b[0] = 5;  // bottom-left pixel -> grey
    EXPECT_EQ(GetPixel(dc, 0, 1), RGB(128, 128, 128));
    BITMAP bm;
    ASSERT_EQ(GetObjectA(dib, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 8);
    EXPECT_EQ(bm.bmWidthBytes, 4);
    // The pointer belongs to the section and is valid only until the bitmap is deleted.
    EXPECT_EQ(bm.bmBits, bits);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(dib);
}

TEST(GdiDib, CompatibleBitmapOfAFreshMemoryDCIsMonochrome) {
    HDC dc = CreateCompatibleDC(nullptr);
    // A new memory DC holds a one-bit bitmap of its own, and a compatible bitmap takes its format
    // from that.
    HBITMAP mono = CreateCompatibleBitmap(dc, 4, 4);
    BITMAP bm;
    GetObjectA(mono, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    // Rows of such a bitmap are padded to 16 bits, not to the 32 of a DIB, so four rows make the 8
    // bytes read below.
    EXPECT_EQ(bm.bmWidthBytes, 2);
    HGDIOBJ old = SelectObject(dc, mono);
    SetPixel(dc, 0, 0, RGB(200, 200, 200));
    SetPixel(dc, 1, 0, RGB(40, 40, 40));
    // One bit can hold only black or white, so the light grey reads back as white and the dark one
    // as black.
    EXPECT_EQ(GetPixel(dc, 0, 0), RGB(255, 255, 255));
    EXPECT_EQ(GetPixel(dc, 1, 0), RGB(0, 0, 0));
    BYTE raw[8] = {};
    EXPECT_EQ(GetBitmapBits(mono, sizeof raw, raw), 8);
    // Pixel 0 is the highest bit; the black pixel beside it leaves its bit clear.
    EXPECT_EQ(raw[0], 0x80);
    SelectObject(dc, old);
    DeleteObject(mono);
    DeleteDC(dc);
}

}  // namespace
