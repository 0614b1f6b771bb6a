// Raster operations, mix modes, monochrome conversions and Windows pixel rules.
#include <gtest/gtest.h>

#include <functional>

#include "platform/wingdi.h"
#include "tests/platform/gdi_test_util.h"

namespace {

using gditest::MemDC;

// Source colours vary by column and destination colours by row, so a 4x4 blit meets all 16
// pairings, black and white among them.
const COLORREF kSrc[4] = {RGB(0, 0, 0), RGB(255, 255, 255), RGB(0, 255, 0), RGB(0x12, 0x34, 0x56)};
const COLORREF kDst[4] = {RGB(255, 255, 255), RGB(0, 0, 0), RGB(0xF0, 0xF0, 0xF0), RGB(0x65, 0x43, 0x21)};
const COLORREF kPat = RGB(0x0F, 0x3C, 0xAA);

struct RopCase {
    const char* name;
    DWORD rop;
    // Works on whole DWORDs, so a complement also sets the unused top byte: ~0 is 0xFFFFFFFF. The
    // caller masks the result with 0xFFFFFF before comparing it with a pixel.
    std::function<DWORD(DWORD p, DWORD s, DWORD d)> expect;
};

TEST(GdiRaster, EveryTernaryRasterOperationGivesTheBitwiseResult) {
    // The operations are bitwise, so the formulas can be applied to a whole COLORREF with no split
    // into channels. In PSDPxax the source selects: where s has 1 bits, ((d ^ p) ^ p) leaves d,
    // and where it has 0 bits the result is p.
    const RopCase cases[] = {
        {"SRCCOPY", SRCCOPY, [](DWORD, DWORD s, DWORD) { return s; }},
        {"SRCAND", SRCAND, [](DWORD, DWORD s, DWORD d) { return s & d; }},
        {"SRCPAINT", SRCPAINT, [](DWORD, DWORD s, DWORD d) { return s | d; }},
        {"SRCINVERT", SRCINVERT, [](DWORD, DWORD s, DWORD d) { return s ^ d; }},
        {"MERGEPAINT", MERGEPAINT, [](DWORD, DWORD s, DWORD d) { return ~s | d; }},
        {"PATCOPY", PATCOPY, [](DWORD p, DWORD, DWORD) { return p; }},
        {"PATINVERT", PATINVERT, [](DWORD p, DWORD, DWORD d) { return p ^ d; }},
        {"WHITENESS", WHITENESS, [](DWORD, DWORD, DWORD) { return DWORD(0xFFFFFF); }},
        {"BLACKNESS", BLACKNESS, [](DWORD, DWORD, DWORD) { return DWORD(0); }},
        {"DSTINVERT", DSTINVERT, [](DWORD, DWORD, DWORD d) { return ~d; }},
        {"NOTSRCCOPY", NOTSRCCOPY, [](DWORD, DWORD s, DWORD) { return ~s; }},
        {"PSDPxax", 0x00B8074A, [](DWORD p, DWORD s, DWORD d) { return ((d ^ p) & s) ^ p; }},
        {"SRCERASE", SRCERASE, [](DWORD, DWORD s, DWORD d) { return s & ~d; }},
        {"MERGECOPY", MERGECOPY, [](DWORD p, DWORD s, DWORD) { return p & s; }},
    };
    for (const RopCase& c : cases) {
        // New surfaces for each case, because the blit overwrites the destination pixels the next
        // case would need.
        MemDC src(4, 4), dst(4, 4);
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                SetPixel(src.dc, x, y, kSrc[x]);
                SetPixel(dst.dc, x, y, kDst[y]);
            }
        HBRUSH brush = CreateSolidBrush(kPat);
        // The pattern operand p of a raster operation is the brush selected in the destination DC,
        // not one in the source DC.
        HGDIOBJ old = SelectObject(dst.dc, brush);
        ASSERT_TRUE(BitBlt(dst.dc, 0, 0, 4, 4, src.dc, 0, 0, c.rop)) << c.name;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x)
                EXPECT_EQ(dst.Px(x, y), c.expect(kPat, kSrc[x], kDst[y]) & 0xFFFFFF)
                    << c.name << " at " << x << "," << y;
        // The brush has to leave the DC before it is deleted, as a selected brush is still in use.
        SelectObject(dst.dc, old);
        DeleteObject(brush);
    }
}

TEST(GdiRaster, MixModesOfLinesAndTheExcludedEndPoint) {
    struct Case {
        int rop2;
        // Gives the pixel from pen p and old pixel d. As with the blits, complements may set the
        // top byte, which the check masks off.
        std::function<DWORD(DWORD p, DWORD d)> expect;
    } cases[] = {
        {R2_COPYPEN, [](DWORD p, DWORD) { return p; }},
        {R2_NOT, [](DWORD, DWORD d) { return ~d; }},
        {R2_XORPEN, [](DWORD p, DWORD d) { return p ^ d; }},
        {R2_NOTXORPEN, [](DWORD p, DWORD d) { return ~(p ^ d); }},
        {R2_MASKPEN, [](DWORD p, DWORD d) { return p & d; }},
        {R2_MERGEPEN, [](DWORD p, DWORD d) { return p | d; }},
        {R2_NOP, [](DWORD, DWORD d) { return d; }},
        {R2_BLACK, [](DWORD, DWORD) { return DWORD(0); }},
        {R2_WHITE, [](DWORD, DWORD) { return DWORD(0xFFFFFF); }},
        {R2_NOTCOPYPEN, [](DWORD p, DWORD) { return ~p; }},
    };
    const COLORREF pen = RGB(0x33, 0xCC, 0x0F);
    for (const Case& c : cases) {
        MemDC m(8, 4);
        // Row 1 gets the four destination colours twice, so the five drawn pixels meet each of
        // them and the pixels beyond both ends keep known values.
        for (int x = 0; x < 8; ++x) SetPixel(m.dc, x, 1, kDst[x % 4]);
        HPEN p = CreatePen(PS_SOLID, 1, pen);
        HGDIOBJ old = SelectObject(m.dc, p);
        SetROP2(m.dc, c.rop2);
        // The line covers x = 1 to 5. LineTo leaves out its end point, so pixel 6 must keep its
        // old colour, but it moves the current position there.
        MoveToEx(m.dc, 1, 1, nullptr);
        LineTo(m.dc, 6, 1);
        for (int x = 0; x < 8; ++x) {
            // For R2_XORPEN at x = 4 the old pixel is kDst[0], white, so the result is the pen's
            // complement RGB(0xCC, 0x33, 0xF0). At x = 6 the old kDst[2] is expected unchanged.
            DWORD want = (x >= 1 && x < 6) ? (c.expect(pen, kDst[x % 4]) & 0xFFFFFF) : kDst[x % 4];
            EXPECT_EQ(m.Px(x, 1), want) << "rop2 " << c.rop2 << " x " << x;
        }
        SelectObject(m.dc, old);
        DeleteObject(p);
    }
}

TEST(GdiRaster, XorTwiceRestoresTheDestination) {
    MemDC m(16, 16, RGB(0x12, 0x80, 0xEE));
    SelectObject(m.dc, GetStockObject(WHITE_PEN));
    // R2_NOT inverts what is already there, so the colour of the selected pen has no influence on
    // the result.
    SetROP2(m.dc, R2_NOT);
    // Both passes draw the same shapes, so each pixel is inverted an even number of times in
    // total. That also holds where the line crosses the outline and a pixel is inverted twice
    // within one pass.
    for (int pass = 0; pass < 2; ++pass) {
        // With no brush only the outline is inverted, not the interior. Stock objects need no
        // deletion.
        SelectObject(m.dc, GetStockObject(NULL_BRUSH));
        Rectangle(m.dc, 2, 2, 14, 14);
        MoveToEx(m.dc, 0, 0, nullptr);
        LineTo(m.dc, 15, 9);
        if (pass == 0) {
            // The corner lies on the outline but not on the line, so it is inverted once: 0x12
            // becomes 0xED, 0x80 becomes 0x7F and 0xEE becomes 0x11. Without this check, drawing
            // nothing at all would pass too.
            EXPECT_EQ(m.Px(2, 2), RGB(0xED, 0x7F, 0x11));
        }
    }
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) ASSERT_EQ(m.Px(x, y), RGB(0x12, 0x80, 0xEE)) << x << "," << y;
}

TEST(GdiRaster, MonochromeSourcesTakeTextAndBackgroundColours) {
    // Rows are byte-ordered: row 0 has pixel 0 white, row 1 pixel 1 white.
    static const BYTE bits[4] = {0x80, 0x00, 0x40, 0x00};
    // Rows of a CreateBitmap bitmap are padded to 16 bits, hence two bytes for two pixels. The
    // highest bit is the leftmost pixel: 0x80 sets pixel 0 and 0x40 sets pixel 1.
    HBITMAP mono = CreateBitmap(2, 2, 1, 1, bits);
    HDC mdc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mdc, mono);
    MemDC dst(2, 2);
    // The colours are taken from the destination DC: 0 bits become its text colour and 1 bits its
    // background colour.
    SetTextColor(dst.dc, RGB(10, 20, 30));
    SetBkColor(dst.dc, RGB(200, 100, 50));
    BitBlt(dst.dc, 0, 0, 2, 2, mdc, 0, 0, SRCCOPY);
    EXPECT_EQ(dst.Px(0, 0), RGB(200, 100, 50));
    EXPECT_EQ(dst.Px(1, 0), RGB(10, 20, 30));
    EXPECT_EQ(dst.Px(0, 1), RGB(10, 20, 30));
    EXPECT_EQ(dst.Px(1, 1), RGB(200, 100, 50));

    // Colour to monochrome: the source's background colour becomes white.
    MemDC src(2, 1);
    SetPixel(src.dc, 0, 0, RGB(1, 2, 3));
    SetPixel(src.dc, 1, 0, RGB(255, 255, 254));
    // In this direction it is the source DC's background colour that counts, so it is set on src
    // and not on mdc.
    SetBkColor(src.dc, RGB(1, 2, 3));
    BitBlt(mdc, 0, 0, 2, 1, src.dc, 0, 0, SRCCOPY);
    EXPECT_EQ(GetPixel(mdc, 0, 0), RGB(255, 255, 255));
    // Only an exact match with the background colour turns white. The almost white RGB(255, 255,
    // 254) therefore becomes black, which shows that brightness plays no part.
    EXPECT_EQ(GetPixel(mdc, 1, 0), RGB(0, 0, 0));
    // A bitmap cannot be deleted while it is selected, so the DC gets its first bitmap back before
    // both are released.
    SelectObject(mdc, old);
    DeleteDC(mdc);
    DeleteObject(mono);
}

TEST(GdiRaster, RectanglePenAndBrushFollowWindowsPixelRules) {
    // Rectangles are half open, as in GDI. Rectangle(2, 2, 8, 7) reaches pixels 2 to 7 across and
    // 2 to 6 down. A null pen loses the last column and row, leaving a fill of 2 to 6 by 2 to 5. A
    // pen of width 2 stays within the bounds and leaves columns 4 and 5 of row 4.
    struct Case {
        const char* name;
        int penStyle, penWidth;
        RECT border;  // outer rectangle of pen pixels (empty: no pen)
        RECT fill;    // brush pixels
    } cases[] = {
        {"one pixel pen", PS_SOLID, 1, {2, 2, 8, 7}, {3, 3, 7, 6}},
        {"null pen", PS_NULL, 1, {0, 0, 0, 0}, {2, 2, 7, 6}},
        {"wide pen inside", PS_SOLID, 2, {2, 2, 8, 7}, {4, 4, 6, 5}},
    };
    for (const Case& c : cases) {
        MemDC m(10, 10);
        HPEN pen = CreatePen(c.penStyle, c.penWidth, RGB(255, 0, 0));
        HBRUSH brush = CreateSolidBrush(RGB(0, 0, 255));
        SelectObject(m.dc, pen);
        SelectObject(m.dc, brush);
        Rectangle(m.dc, 2, 2, 8, 7);
        for (int y = 0; y < 10; ++y)
            for (int x = 0; x < 10; ++x) {
                bool inFill = x >= c.fill.left && x < c.fill.right && y >= c.fill.top && y < c.fill.bottom;
                bool inBorder = x >= c.border.left && x < c.border.right && y >= c.border.top && y < c.border.bottom;
                // The border rectangle also contains the fill, so the fill has to be tested first.
                COLORREF want = inFill ? RGB(0, 0, 255) : inBorder ? RGB(255, 0, 0) : RGB(255, 255, 255);
                EXPECT_EQ(m.Px(x, y), want) << c.name << " at " << x << "," << y;
            }
        // Selecting stock objects pushes the pen and brush of this case out of the DC, so that
        // they can be deleted.
        SelectObject(m.dc, GetStockObject(BLACK_PEN));
        SelectObject(m.dc, GetStockObject(WHITE_BRUSH));
        DeleteObject(pen);
        DeleteObject(brush);
    }
}

TEST(GdiRaster, FillFrameAndInvertRectExcludeRightAndBottom) {
    MemDC m(6, 6);
    // Covers columns 1 to 3 and rows 1 to 4; right = 4 and bottom = 5 are outside.
    RECT r{1, 1, 4, 5};
    FillRect(m.dc, &r, (HBRUSH)GetStockObject(BLACK_BRUSH));
    InvertRect(m.dc, &r);  // back to white
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // FrameRect draws a border one unit wide inside the rectangle, so only pixels (2,2) and (2,3)
    // keep the white left by the inversion.
    FrameRect(m.dc, &r, red);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 6; ++x) {
            bool inside = x >= 1 && x < 4 && y >= 1 && y < 5;
            bool edge = inside && (x == 1 || x == 3 || y == 1 || y == 4);
            EXPECT_EQ(m.Px(x, y), edge ? RGB(255, 0, 0) : RGB(255, 255, 255)) << x << "," << y;
        }
    DeleteObject(red);
}

TEST(GdiRaster, MonochromePatternBrushUsesTextAndBackgroundColours) {
    // Each row uses the low byte of its WORD, which comes first in memory. 0x0F has its four high
    // bits clear, and those are the left pixels.
    static const WORD rows[8] = {0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F};  // left half black
    HBITMAP bm = CreateBitmap(8, 8, 1, 1, rows);
    HBRUSH brush = CreatePatternBrush(bm);
    MemDC m(16, 2);
    SetTextColor(m.dc, RGB(1, 2, 3));
    SetBkColor(m.dc, RGB(250, 240, 230));
    RECT r{0, 0, 16, 2};
    FillRect(m.dc, &r, brush);
    // The pattern repeats every 8 pixels from the origin. Clear bits take the text colour and set
    // bits the background colour, so x = 8 to 11 looks like x = 0 to 3.
    for (int x = 0; x < 16; ++x)
        EXPECT_EQ(m.Px(x, 1), (x % 8) < 4 ? RGB(1, 2, 3) : RGB(250, 240, 230)) << x;
    DeleteObject(brush);
    DeleteObject(bm);
}

TEST(GdiRaster, StretchBltScalesAndMirrors) {
    MemDC src(2, 1), dst(4, 2);
    SetPixel(src.dc, 0, 0, RGB(255, 0, 0));
    SetPixel(src.dc, 1, 0, RGB(0, 0, 255));
    // COLORONCOLOR repeats or drops pixels without blending, so the doubled row contains just the
    // two source colours.
    SetStretchBltMode(dst.dc, COLORONCOLOR);
    StretchBlt(dst.dc, 0, 0, 4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    // A negative width runs leftwards from x = 3 to x = 0. The red source pixel lands on 3 and 2,
    // the blue one on 1 and 0.
    StretchBlt(dst.dc, 3, 1, -4, 1, src.dc, 0, 0, 2, 1, SRCCOPY);
    const COLORREF r = RGB(255, 0, 0), b = RGB(0, 0, 255);
    COLORREF row0[4] = {r, r, b, b}, row1[4] = {b, b, r, r};
    for (int x = 0; x < 4; ++x) {
        EXPECT_EQ(dst.Px(x, 0), row0[x]) << x;
        EXPECT_EQ(dst.Px(x, 1), row1[x]) << x;
    }
}

TEST(GdiRaster, DeletingSelectedObjectsIsDeferredOrRefused) {
    MemDC m(4, 4);
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0));
    HGDIOBJ old = SelectObject(m.dc, pen);
    EXPECT_TRUE(DeleteObject(pen));  // still draws until deselected
    MoveToEx(m.dc, 0, 0, nullptr);
    LineTo(m.dc, 3, 0);
    EXPECT_EQ(m.Px(1, 0), RGB(0, 255, 0));
    SelectObject(m.dc, old);
    // Deselecting the pen completes the postponed deletion, after which the handle no longer names
    // an object.
    EXPECT_EQ(GetObjectType(pen), 0u);
    EXPECT_FALSE(DeleteObject(m.bitmap));  // a selected bitmap stays
    // The bitmap is still alive here; MemDC's destructor deselects it and then deletes it.
    EXPECT_EQ(GetObjectType(m.bitmap), DWORD(OBJ_BITMAP));
}

TEST(GdiRaster, SaveAndRestoreDCBringBackObjectsAndModes) {
    MemDC m(4, 4);
    int level = SaveDC(m.dc);
    EXPECT_EQ(level, 1);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    SelectObject(m.dc, red);
    SetROP2(m.dc, R2_XORPEN);
    SetMapMode(m.dc, MM_ANISOTROPIC);
    IntersectClipRect(m.dc, 0, 0, 1, 1);
    DeleteObject(red);  // deferred: the DC still holds it
    // -1 means the most recently saved state, which is the only one here.
    EXPECT_TRUE(RestoreDC(m.dc, -1));
    EXPECT_EQ(GetROP2(m.dc), R2_COPYPEN);
    EXPECT_EQ(GetMapMode(m.dc), MM_TEXT);
    // MemDC fills its bitmap through FillRect without selecting a brush, so the DC still had its
    // default white brush when it was saved.
    EXPECT_EQ(GetCurrentObject(m.dc, OBJ_BRUSH), GetStockObject(WHITE_BRUSH));
    RECT box;
    EXPECT_EQ(GetClipBox(m.dc, &box), SIMPLEREGION);
    // The one-pixel clip is gone and the box spans the full bitmap width again.
    EXPECT_EQ(box.right, 4);
    // Restoring took the red brush out of the DC, and with that its deferred deletion took effect.
    EXPECT_EQ(GetObjectType(red), 0u);
    // The first restore used up the saved state, so there is nothing left to return to.
    EXPECT_FALSE(RestoreDC(m.dc, -1));
}

TEST(GdiRaster, DeviceCapsReportTheSettableDepth) {
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 32);
    // A device with more than 8 bits per pixel reports -1 instead of a colour count.
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), -1);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
    // The depth is set without naming a DC, and the DC created earlier reports it at once: 4 bits
    // give 2^4 = 16 colours and a palette device.
    QvSetReportedColorDepth(4);
    EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 4);
    EXPECT_EQ(GetDeviceCaps(dc, NUMCOLORS), 16);
    EXPECT_TRUE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
    // Back to 32 bits, both for the check below and so that later tests in this process find the
    // usual depth.
    QvSetReportedColorDepth(32);
    EXPECT_FALSE(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE);
    // PALETTERGB marks the colour with 2 in its top byte, 0x02030201. The nearest colour comes
    // back as plain RGB, 0x00030201.
    EXPECT_EQ(GetNearestColor(dc, PALETTERGB(1, 2, 3)), RGB(1, 2, 3));
    DeleteDC(dc);
}

}  // namespace
