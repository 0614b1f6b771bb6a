// A window-like surface with shapes, text and bitmaps, compared pixel for pixel
// with a stored reference image (tests/reference/gdi_scene.png). Set
// QV_UPDATE_REFERENCE=1 to write the reference again after an intended change.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/wingdi.h"
#include "tests/platform/gdi_test_util.h"
#include "tests/support/test_home.h"

namespace {

// Draws on a DC of 240 x 160 pixels. Modes, colours and selected objects carry over from one step
// to the next, so moving or dropping a step can change later ones and with them the reference
// image.
void DrawScene(HDC dc) {
    RECT all{0, 0, 240, 160};
    HBRUSH face = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
    FillRect(dc, &all, face);

    // A framed, filled rectangle, an ellipse and a round rectangle.
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 0xC0));
    HBRUSH yellow = CreateSolidBrush(RGB(0xFF, 0xE0, 0x40));
    // The first pen and brush are kept because they must go back into the DC before the created
    // ones can be deleted.
    HGDIOBJ oldPen = SelectObject(dc, blue);
    HGDIOBJ oldBrush = SelectObject(dc, yellow);
    Rectangle(dc, 8, 8, 58, 40);
    Ellipse(dc, 66, 8, 116, 40);
    HPEN thick = CreatePen(PS_SOLID, 3, RGB(0x80, 0, 0));
    SelectObject(dc, thick);
    // The yellow brush is still selected, so this shape is filled like the two before it.
    RoundRect(dc, 124, 8, 184, 40, 12, 12);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    SelectObject(dc, GetStockObject(NULL_BRUSH));
    POINT tri[3] = {{196, 38}, {214, 8}, {232, 38}};
    // Polygon joins the last point to the first by itself, and the null brush leaves the triangle
    // unfilled.
    Polygon(dc, tri, 3);

    // Lines: solid, dotted, and an XOR line across a filled band.
    MoveToEx(dc, 8, 48, nullptr);
    LineTo(dc, 100, 60);
    HPEN dot = CreatePen(PS_DOT, 1, RGB(0, 0x80, 0));
    SelectObject(dc, dot);
    // In transparent mode the gaps of the dotted pen leave the grey face visible; in opaque mode
    // they would be filled with the background colour.
    SetBkMode(dc, TRANSPARENT);
    MoveToEx(dc, 8, 64, nullptr);
    LineTo(dc, 100, 64);
    RECT band{110, 48, 232, 66};
    FillRect(dc, &band, (HBRUSH)GetStockObject(BLACK_BRUSH));
    SelectObject(dc, GetStockObject(WHITE_PEN));
    // XOR with white inverts: the black band turns white under the line and the 0xC0 grey turns
    // 0x3F. The line runs from 104 to 237 and the band from 110 to 231, so six pixels stick out at
    // each end.
    SetROP2(dc, R2_XORPEN);
    MoveToEx(dc, 104, 57, nullptr);
    LineTo(dc, 238, 57);
    SetROP2(dc, R2_COPYPEN);

    // Text in two fonts, opaque and transparent.
    HFONT sans = CreateFontA(-13, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
    HFONT serifBold = CreateFontA(-16, 0, 0, 0, FW_BOLD, 1, 1, 0, ANSI_CHARSET, 0, 0, 0, 0, "Times New Roman");
    HGDIOBJ oldFont = SelectObject(dc, sans);
    SetTextColor(dc, RGB(0, 0, 0));
    // The length counts bytes: each hex escape is one byte, which makes 15. The space after each
    // escape also ends it, as following hex digits would be read as part of it.
    TextOutA(dc, 8, 72, "Hello, caf\xE9 \x80 5", 15);
    // Opaque mode puts a white cell behind the next text, which is why the mode goes back to
    // transparent afterwards.
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
    SetTextColor(dc, RGB(0xC0, 0, 0));
    SelectObject(dc, serifBold);
    TextOutA(dc, 120, 72, "Quenvar", 7);
    SetBkMode(dc, TRANSPARENT);
    SelectObject(dc, sans);
    SetTextColor(dc, RGB(0, 0, 0x80));
    RECT box{8, 96, 120, 150};
    // The single & is a prefix: it is not shown itself but underlines the c after it. A length of
    // -1 takes the text up to its terminating null.
    DrawTextA(dc, "Words wrap inside this box, &centred.", -1, &box, DT_CENTER | DT_WORDBREAK);

    // A monochrome bitmap drawn through a pattern brush and by a masked blit.
    static const WORD checker[8] = {0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55};
    HBITMAP pat = CreateBitmap(8, 8, 1, 1, checker);
    HBRUSH patBrush = CreatePatternBrush(pat);
    SetTextColor(dc, RGB(0, 0, 0x80));
    SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
    RECT patRect{128, 96, 168, 150};
    FillRect(dc, &patRect, patBrush);
    HDC mem = CreateCompatibleDC(dc);
    HBITMAP mask = CreateBitmap(16, 16, 1, 1, nullptr);
    HGDIOBJ oldBm = SelectObject(mem, mask);
    // A bitmap created without bits has undefined contents, so the mask is made white before the
    // disc is drawn.
    PatBlt(mem, 0, 0, 16, 16, WHITENESS);
    SelectObject(mem, GetStockObject(BLACK_BRUSH));
    SelectObject(mem, GetStockObject(NULL_PEN));
    // Without a pen the ellipse ends one pixel earlier at the right and bottom, so bounds of 17
    // fill the 16 x 16 mask with a black disc.
    Ellipse(mem, 0, 0, 17, 17);
    HBRUSH green = CreateSolidBrush(RGB(0, 0xA0, 0));
    SelectObject(dc, green);
    // The mask is converted with these colours, so black and white give all 0 or all 1 bits. With
    // the dark blue still set, the disc would mix brush and destination bits.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(0xFF, 0xFF, 0xFF));
    // Where the mask is white the destination stays; where black the brush paints.
    BitBlt(dc, 180, 100, 16, 16, mem, 0, 0, 0x00B8074A);
    StretchBlt(dc, 200, 100, 32, 32, mem, 0, 0, 16, 16, SRCCOPY);
    RECT focus{176, 96, 236, 150};
    DrawFocusRect(dc, &focus);

    // Everything created here has to be deselected before it is deleted; the checks in the loop
    // below report an object that could not be deleted.
    SelectObject(mem, oldBm);
    DeleteDC(mem);
    DeleteObject(mask);
    SelectObject(dc, oldFont);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
    for (HGDIOBJ o : {(HGDIOBJ)face, (HGDIOBJ)blue, (HGDIOBJ)yellow, (HGDIOBJ)thick, (HGDIOBJ)dot, (HGDIOBJ)sans,
                      (HGDIOBJ)serifBold, (HGDIOBJ)pat, (HGDIOBJ)patBrush, (HGDIOBJ)green})
        EXPECT_TRUE(DeleteObject(o));
}

TEST(GdiScene, MatchesTheReferenceImagePixelForPixel) {
    QvSurface* s = QvSurfaceCreate(240, 160);
    ASSERT_NE(s, nullptr);
    HDC dc = QvCreateSurfaceDC(s, POINT{0, 0}, nullptr, 0);
    DrawScene(dc);
    QvDeleteSurfaceDC(dc);

    std::string ref = qvtest::SourceDir() + "/tests/reference/gdi_scene.png";
    std::string out = qvtest::Home() + "/gdi_scene.png";
    // Written before the comparison, so the image that was drawn can be looked at when the test
    // fails.
    ASSERT_TRUE(QvSurfaceWritePng(s, nullptr, out.c_str()));
    const char* update = std::getenv("QV_UPDATE_REFERENCE");
    // Just the exact value 1 updates the reference. The comparison below then reads the new file,
    // so such a run compares the scene with itself.
    if (update && std::string(update) == "1") {
        ASSERT_TRUE(QvSurfaceWritePng(s, nullptr, ref.c_str()));
    }
    QvSurfaceDestroy(s);

    int rw = 0, rh = 0, ow = 0, oh = 0;
    std::vector<uint32_t> want, got;
    ASSERT_TRUE(gditest::ReadPng(ref, rw, rh, want)) << "missing reference " << ref;
    ASSERT_TRUE(gditest::ReadPng(out, ow, oh, got));
    // The sizes must agree first, because the loop uses one index for both images.
    ASSERT_EQ(rw, ow);
    ASSERT_EQ(rh, oh);
    int differ = 0, firstX = -1, firstY = -1;
    for (int i = 0; i < rw * rh; ++i)
        if (want[i] != got[i]) {
            // The count is still 0 only at the first difference, so just that position is kept.
            // With a width of 240, index 500 is x = 20, y = 2.
            if (!differ++) {
                firstX = i % rw;
                firstY = i / rw;
            }
        }
    EXPECT_EQ(differ, 0) << "first difference at " << firstX << "," << firstY;
}

}  // namespace
