// The drawing layer: start-up from the INI file, the palette and its inverse
// table, font settings with the pending-change flag, text, fills, focus
// rectangles, clipping and the 72-unit mapping.
#include <cstring>
#include <string>
#include <vector>

#include "framework/graphics/drawing.h"
#include "framework/graphics/fontmapper.h"
#include "platform/colordialog.h"
#include "tests/framework/draw_fixture.h"

namespace drawtest {
namespace {

class Drawing : public DrawTest {};

TEST_F(Drawing, StartUpReadsTheIniKeys) {
    struct Case {
        const char* magnification;
        const char* family;
        const char* editorSize;
        int logPixels;
        int16_t familyBits;
        int16_t editorFontSize;
    };
    // FONTSIZE is 12 in every case; the desktop has 96 pixels per inch.
    const Case cases[] = {
        {nullptr, nullptr, nullptr, 72, 0, 12},  // absent: one-to-one, editor size as FONTSIZE
        {"0", "67", "-1", 72, 3, 12},            // only the low six bits of Family count
        {"-5", "34", "9", 72, 34, 9},            // a negative magnification is off
        {"100", nullptr, nullptr, 96, 0, 12},    // the screen's own resolution
        {"150", nullptr, "-20", 144, 0, 12},
    };
    for (const Case& c : cases) {
        SetIni("Magnification", c.magnification);
        SetIni("Family", c.family);
        SetIni("TEXTEDITORFONTSIZE", c.editorSize);
        SetIni("FONTSIZE", "12");
        TQInitGfx();
        SCOPED_TRACE(c.magnification ? c.magnification : "absent");
        EXPECT_EQ(gLogPixelsX, c.logPixels);
        EXPECT_EQ(gLogPixelsY, c.logPixels);
        EXPECT_EQ(gFontFamily, c.familyBits);
        EXPECT_EQ(gDefaultFontSize, 12);
        EXPECT_EQ(gDefaultTextEditorFontSize, c.editorFontSize);
        EXPECT_EQ(gLogFont.lfPitchAndFamily, c.familyBits);
    }
    EXPECT_EQ(gCharSet, 1);
    EXPECT_EQ(gOutPrecision, 4);
}

TEST_F(Drawing, RectsMapBetweenPixelsAnd72Units) {
    RECT r{7, 13, 301, 99};
    TQMapRectTo72(&r);
    EXPECT_EQ(r.left, 7);
    EXPECT_EQ(r.bottom, 99);
    TQMapRectFrom72(&r);
    EXPECT_EQ(r.right, 301);

    SetIni("Magnification", "100");
    TQInitGfx();
    r = RECT{96, 48, 192, 97};
    TQMapRectTo72(&r);
    EXPECT_EQ(r.left, 72);
    EXPECT_EQ(r.top, 36);
    EXPECT_EQ(r.right, 144);
    EXPECT_EQ(r.bottom, 73);  // 72.75 rounds to the nearest
    TQMapRectFrom72(&r);
    EXPECT_EQ(r.left, 96);
    EXPECT_EQ(r.bottom, 97);  // 97.33 rounds back
}

TEST_F(Drawing, PaletteHoldsGreysCubeAndSystemColours) {
    ASSERT_NE(ghPalette, nullptr);
    std::vector<PALETTEENTRY> e(300);
    ASSERT_EQ(GetPaletteEntries(ghPalette, 0, 300, e.data()), 238u);
    int blacks = 0, whites = 0;
    for (int i = 0; i < 230; ++i) {
        blacks += e[i].peRed == 0 && e[i].peGreen == 0 && e[i].peBlue == 0;
        whites += e[i].peRed == 255 && e[i].peGreen == 255 && e[i].peBlue == 255;
    }
    EXPECT_EQ(blacks, 1);
    EXPECT_EQ(whites, 1);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(e[i].peGreen, i * 17) << i;
    // The cube starts after the greys with (0, 0, 51), red outermost.
    EXPECT_EQ(RGB(e[16].peRed, e[16].peGreen, e[16].peBlue), RGB(0, 0, 51));
    EXPECT_EQ(RGB(e[16 + 35].peRed, e[16 + 35].peGreen, e[16 + 35].peBlue), RGB(51, 0, 0));
    EXPECT_EQ(RGB(e[229].peRed, e[229].peGreen, e[229].peBlue), RGB(255, 255, 204));
    for (int i = 0; i < 8; ++i) {
        COLORREF want = LookupPreDefinedColour(SysColors[i]) & 0xFFFFFF;
        EXPECT_EQ(RGB(e[230 + i].peRed, e[230 + i].peGreen, e[230 + i].peBlue), want) << i;
    }
    EXPECT_EQ(LookupPreDefinedColour(kStdColourTeal), PALETTERGB(0, 160, 160));
}

TEST_F(Drawing, ColourToIndexCachesOneAnswerPerKey) {
    // Pure cube colours map to their own entries.
    PALETTEENTRY e{};
    int red = TQColourToIndex(TQRGBColour{255, 0, 0, 0});
    ASSERT_EQ(GetPaletteEntries(ghPalette, red, 1, &e), 1u);
    EXPECT_EQ(RGB(e.peRed, e.peGreen, e.peBlue), RGB(255, 0, 0));
    EXPECT_EQ(TQColourToIndex(TQRGBColour{0, 0, 0, 0}), 0);

    // Greys 48 and 63 share the key 0x333: the second gets the first one's answer
    // (grey 51), though alone it is nearest grey 68.
    const int first = TQColourToIndex(TQRGBColour{48, 48, 48, 0});
    EXPECT_EQ(first, 3);
    const UINT alone = GetNearestPaletteIndex(ghPalette, RGB(63, 63, 63));
    ASSERT_EQ(alone, 4u);
    EXPECT_EQ(TQColourToIndex(TQRGBColour{63, 63, 63, 0}), first);
    // A colour change forgets every answer.
    TQSysColourChange();
    EXPECT_EQ(TQColourToIndex(TQRGBColour{63, 63, 63, 0}), static_cast<int>(alone));
    // Without the table the answer is 0.
    TQUnInitGfx();
    EXPECT_EQ(TQColourToIndex(TQRGBColour{255, 0, 0, 0}), 0);
}

TEST_F(Drawing, FontSettingsEditTheLogicalFontAndMarkItChanged) {
    TQTextSize(12);
    EXPECT_EQ(gLogFont.lfHeight, -13);  // one pixel above the exact conversion
    EXPECT_EQ(gSize, 12);
    TQTextSize(0);
    EXPECT_EQ(gLogFont.lfHeight, -11);  // the default 10 points
    struct FaceCase {
        int flags;
        LONG weight;
        BYTE italic, underline;
    };
    for (const FaceCase& c : {FaceCase{1 | 8, 700, 0, 0}, FaceCase{8, 100, 0, 0}, FaceCase{0, 400, 0, 0},
                              FaceCase{2 | 4, 400, 1, 1}}) {
        TQTextFace(c.flags);
        EXPECT_EQ(gLogFont.lfWeight, c.weight) << c.flags;
        EXPECT_EQ(gLogFont.lfItalic, c.italic) << c.flags;
        EXPECT_EQ(gLogFont.lfUnderline, c.underline) << c.flags;
        EXPECT_EQ(gFace, c.flags);
    }

    // A text operation builds the pending font once; settings that change nothing
    // leave it current.
    TQTextFace(kTextFaceBold);
    EXPECT_EQ(gLogFontChanged, 1);
    TQTextWidth("abc", 3);
    EXPECT_EQ(gLogFontChanged, 0);
    TQTextFont(static_cast<int16_t>(gFontID));
    TQTextSize(0);
    TQTextFace(kTextFaceBold);
    EXPECT_EQ(gLogFontChanged, 0);
    TQTextCharset(1252);  // Windows charset 0, not the default charset 1 of the INI file
    EXPECT_EQ(gLogFont.lfCharSet, 0);
    EXPECT_EQ(gCharSet, 0);
    EXPECT_EQ(gLogFontChanged, 1);
    TQSelectFont();
    EXPECT_EQ(gLogFontChanged, 0);
    TQTextCharset(1252);
    TQTextSize(0);
    TQTextFont(static_cast<int16_t>(gFontID));
    EXPECT_EQ(gLogFontChanged, 0);

    // The font selected into the target is the one the settings describe.
    TEXTMETRICA tm{};
    ASSERT_TRUE(GetTextMetricsA(gDC, &tm));
    EXPECT_EQ(tm.tmWeight, 700);
    TQTextFace(0);
    const int bold = TQTextWidth("Wide words", 10);
    TQTextFace(kTextFaceBold);
    EXPECT_GT(TQTextWidth("Wide words", 10), bold);
}

TEST_F(Drawing, TextFontFallsBackToFontOneThenToNoFace) {
    unsigned char arial[32];
    ASSERT_TRUE(gpSystemFontMap->GetFontFace(kFontLocalID, 1, arial, nullptr, nullptr));
    TQTextFont(0);
    TQTextFont(31000);  // no such id
    EXPECT_EQ(gFontID, 31000);
    EXPECT_EQ(std::string(gLogFont.lfFaceName), std::string(reinterpret_cast<char*>(arial + 1), arial[0]));
    EXPECT_EQ(TQGetFontCharset(31000), 1252);

    CFontMapper* saved = gpSystemFontMap;
    gpSystemFontMap = nullptr;
    TQTextFont(5);
    EXPECT_STREQ(gLogFont.lfFaceName, "");
    EXPECT_EQ(TQGetFontCharset(5), 1252);
    gpSystemFontMap = saved;
}

TEST_F(Drawing, PixelToCharacterBoundary) {
    const char text[] = "AWB";
    const int a = TQTextWidth("A", 1), aw = TQTextWidth("AW", 2), all = TQTextWidth(text, 3);
    ASSERT_GT(aw - a, 4);
    struct Case {
        int pixel;
        int left;
        long offset;
        int surplus;
    };
    const int middle = (a + aw) / 2;  // the middle of "W" (rounded down)
    const Case cases[] = {
        {0, 0, 0, 0},
        {-4, 0, 0, -4},
        {all + 5, 0, 3, 5},               // beyond the text: the length and the surplus
        {all, 0, 3, 0},
        {1, 0, 0, 1},                     // near the start of "A"
        {middle, 0, 1, middle - a},       // at the middle of "W": the boundary before it
        {middle + 1, 0, 2, middle + 1 - aw},  // past the middle: the one after it
        {middle + 1, 1, 1, middle + 1 - a},   // the left flag keeps the boundary before
        {aw, 0, 2, 0},                    // exactly on a boundary
    };
    for (const Case& c : cases) {
        int pixel = c.pixel;
        EXPECT_EQ(TQPixel2Char(text, 3, c.left, &pixel), c.offset) << c.pixel << " left " << c.left;
        EXPECT_EQ(pixel, c.surplus) << c.pixel << " left " << c.left;
    }
}

TEST_F(Drawing, DrawTextStartsAtThePenAndAdvancesIt) {
    TQMove(20, 40);
    TQDrawText("Hello", 5);
    EXPECT_EQ(TQGetPen().x, 20 + TQTextWidth("Hello", 5));
    EXPECT_EQ(TQGetPen().y, 40);
    // Ink lies above the baseline, right of the start.
    EXPECT_GT(Ink(RECT{20, 25, 20 + TQTextWidth("Hello", 5), 41}), 20);
    EXPECT_EQ(Ink(RECT{0, 0, 19, 120}), 0);

    // A bounded line moves the pen first and stays inside its rect.
    Clear(RGB(255, 255, 255));
    const RECT box{100, 60, 130, 80};
    TQDrawBoundedText(&box, 14, "Much longer than the box", 24, kJustPlain);
    EXPECT_GT(Ink(box), 20);
    EXPECT_EQ(Ink(RECT{0, 0, width_, height_}), Ink(box));
    for (TQJust just : {kJustCentre, kJustRight, kJustLeft}) {
        Clear(RGB(255, 255, 255));
        TQDrawBoundedText(&box, 14, "ab", 2, just);
        EXPECT_EQ(GetTextAlign(gDC), TA_BASELINE | TA_UPDATECP) << just;
        EXPECT_EQ(TQGetPen().x, 100) << just;
        EXPECT_GT(Ink(box), 5) << just;
    }
}

std::string gExported;
void Export(const char* text, long length) { gExported.append(text, static_cast<size_t>(length)); }

TEST_F(Drawing, SaveAsTextDivertsTextToTheExportHook) {
    gExported.clear();
    gSaveAsTextProc = Export;
    gSaveAsText = 1;
    const RECT box{10, 10, 150, 60};
    TQMove(5, 5);
    TQDrawText("a", 1);
    TQTextBox("b c", 3, &box, kJustLeft);
    TQDrawBoundedText(&box, 12, "d", 1, kJustCentre);
    EXPECT_EQ(gExported, "ab cd");
    EXPECT_EQ(TQGetPen().x, 10);  // the bounded line still moved the pen
    EXPECT_EQ(TQGetPen().y, 22);
    EXPECT_EQ(Count(RGB(255, 255, 255)), width_ * height_);
    gSaveAsText = 0;
    TQTextBox("b c", 3, &box, kJustLeft);
    EXPECT_EQ(gExported, "ab cd");
    EXPECT_LT(Count(RGB(255, 255, 255)), width_ * height_);
}

TEST_F(Drawing, WrappedTextSizes) {
    const char text[] = "one two three four five six";
    RECT unlimited;
    TQGetTextSize(text, 27, &unlimited, 0);
    TQFontInfo info;
    TQGetFontInfo(&info);
    EXPECT_EQ(info.lineHeight, info.ascent + info.descent);
    EXPECT_EQ(unlimited.bottom - unlimited.top, info.lineHeight);
    RECT narrow;
    TQGetTextSize(text, 27, &narrow, TQTextWidth("three ", 6));
    EXPECT_GE(narrow.bottom - narrow.top, 3 * info.lineHeight);
    const RECT box{0, 0, TQTextWidth("three ", 6), 10};
    EXPECT_EQ(TQGetTextHeightFromTextBox(text, 27, &box), narrow.bottom - narrow.top);
}

TEST_F(Drawing, FillsUseTheForeAndBackColours) {
    const RECT r{10, 10, 30, 20};
    TQRGBForeColour(TQRGBColour{10, 200, 30, 0});
    TQPaintRect(&r);
    EXPECT_EQ(Count(RGB(10, 200, 30)), 200);
    EXPECT_EQ(GetTextAlign(gDC), TA_BASELINE | TA_UPDATECP);  // restored
    TQRGBBackColour(TQRGBColour{1, 2, 3, 0});
    const RECT inner{12, 12, 28, 18};
    TQEraseRect(&inner);
    EXPECT_EQ(Count(RGB(1, 2, 3)), 16 * 6);
    EXPECT_EQ(Count(RGB(10, 200, 30)), 200 - 16 * 6);
    const TQRGBColour previous = TQRGBBackColour(TQRGBColour{255, 255, 255, 0});
    EXPECT_EQ(previous.blue, 3);

    // A frame in the pen's colour leaves the inside alone.
    Clear(RGB(255, 255, 255));
    TQSetStdColourBack(COLOR_HIGHLIGHT, 0);
    const RECT f{40, 40, 60, 50};
    TQFrameRect(&f);
    EXPECT_EQ(Count(Sys(COLOR_HIGHLIGHT)), 2 * 20 + 2 * 8);
    EXPECT_EQ(Px(50, 45), RGB(255, 255, 255));
    EXPECT_EQ(RGB(gForeColour.red, gForeColour.green, gForeColour.blue), Sys(COLOR_HIGHLIGHT));
}

TEST_F(Drawing, TextModeTakesOnlyOpaqueOrTransparent) {
    TQSetTxMode(OPAQUE);
    EXPECT_EQ(GetBkMode(gDC), OPAQUE);
    TQSetTxMode(7);
    EXPECT_EQ(GetBkMode(gDC), OPAQUE);
    TQSetTxMode(TRANSPARENT);
    EXPECT_EQ(GetBkMode(gDC), TRANSPARENT);
}

TEST_F(Drawing, FocusRectangleIsDottedAndUndoneByASecondDraw) {
    Clear(RGB(40, 80, 120));
    TQRGBForeColour(TQRGBColour{1, 2, 3, 0});
    const RECT r{10, 10, 21, 17};  // 11 x 7
    TQDrawFocusRect(&r);
    const COLORREF inverted = RGB(255 - 40, 255 - 80, 255 - 120), plain = RGB(40, 80, 120);
    EXPECT_EQ(Px(10, 10), inverted);
    EXPECT_EQ(Px(11, 10), plain);
    EXPECT_EQ(Px(12, 10), inverted);
    EXPECT_EQ(Px(10, 16), inverted);  // odd height: the bottom row over the whole width
    EXPECT_EQ(Px(10, 11), plain);
    EXPECT_EQ(Px(10, 12), inverted);  // the left side from top + 2
    EXPECT_EQ(Px(20, 12), inverted);  // odd width: the right side from top + 2
    EXPECT_EQ(Px(15, 13), plain);     // the inside is untouched
    EXPECT_EQ(GetTextColor(gDC), PALETTERGB(1, 2, 3));  // restored after the operation
    TQDrawFocusRect(&r);
    EXPECT_EQ(Count(plain), width_ * height_);

    // Even sides: the bottom row and the right side start one pixel later, so the
    // dots stay on one checkerboard.
    const RECT even{30, 30, 40, 36};  // 10 x 6
    TQDrawFocusRect(&even);
    EXPECT_EQ(Px(30, 35), plain);
    EXPECT_EQ(Px(31, 35), inverted);
    EXPECT_EQ(Px(39, 31), inverted);
    EXPECT_EQ(Px(39, 32), plain);
    EXPECT_EQ(Px(30, 32), inverted);
    for (int y = 30; y < 36; ++y)
        for (int x = 30; x < 40; ++x)
            if (Px(x, y) == inverted) EXPECT_EQ((x + y) % 2, 0) << x << "," << y;
    TQDrawFocusRect(&even);
    EXPECT_EQ(Count(plain), width_ * height_);

    // A painted focus rectangle: nothing under 3 pixels, else a dotted border.
    Clear(RGB(255, 255, 255));
    const RECT thin{50, 50, 52, 60};
    TQPaintFocusRect(&thin);
    EXPECT_EQ(Count(RGB(255, 255, 255)), width_ * height_);
    const RECT box{50, 50, 60, 60};
    TQPaintFocusRect(&box);
    const int black = Count(RGB(0, 0, 0));
    EXPECT_GT(black, 12);
    EXPECT_LT(black, 36);
    EXPECT_EQ(Count(RGB(0, 0, 0), RECT{51, 51, 59, 59}), 0);
    EXPECT_NE(Px(50, 50), Px(51, 50));
}

TEST_F(Drawing, ClippingLimitsDrawing) {
    const RECT clip{10, 10, 20, 20};
    TQClipRect(&clip);
    RECT got;
    TQGetClipRect(&got);
    EXPECT_EQ(got.left, 10);
    EXPECT_EQ(got.bottom, 20);
    TQRGBForeColour(TQRGBColour{0, 0, 0, 0});
    const RECT all{0, 0, 100, 100};
    TQPaintRect(&all);
    EXPECT_EQ(Count(RGB(0, 0, 0)), 100);
    const RECT outside{50, 50, 60, 60};
    EXPECT_FALSE(TQIsRectVisible(&outside));
    gUseRectVisible = 0;
    EXPECT_TRUE(TQIsRectVisible(&outside));
    gUseRectVisible = 1;
    TQClipRect(nullptr);
    EXPECT_TRUE(TQIsRectVisible(&outside));
    TQPaintRect(&all);
    EXPECT_EQ(Count(RGB(0, 0, 0)), 100 * 100);
}

TEST_F(Drawing, RectDepthFollowsTheDevice) {
    for (int depth : {1, 4, 8, 32}) {
        QvSetReportedColorDepth(depth);
        EXPECT_EQ(TQRectDepth(nullptr), depth);
    }
}

TEST_F(Drawing, ShapesAndLines) {
    TQSetStdColourBack(kStdColourWindowText, 0);
    TQMove(10, 10);
    TQLine(20, 0);
    EXPECT_EQ(Count(RGB(0, 0, 0), RECT{10, 10, 30, 11}), 20);
    TQDrawLine(10, 30, 60, 30, 0xFF000000u, 1);
    EXPECT_EQ(Count(RGB(255, 0, 0)), 50);
    // Its own pen is gone again: the current pen still draws black.
    TQLineTo(60, 60);
    EXPECT_EQ(Px(60, 45), RGB(0, 0, 0));
    EXPECT_EQ(Count(RGB(255, 0, 0)), 50);

    const RECT oval{100, 10, 140, 50};
    TQPaintOval(&oval, nullptr);
    EXPECT_EQ(Px(120, 30), RGB(0, 0, 0));
    TQInvertOval(&oval);
    EXPECT_EQ(Px(120, 30), RGB(255, 255, 255));
    EXPECT_EQ(Px(101, 11), RGB(255, 255, 255));  // outside the oval's corner
    const RECT rr{150, 10, 190, 50};
    TQFillRoundRect(&rr, 8, 8);
    const COLORREF grey = Px(170, 30);
    EXPECT_NE(grey, RGB(255, 255, 255));
    TQEraseRoundRect(&rr, 8, 8);
    EXPECT_EQ(Px(170, 30), RGB(255, 255, 255));

    RECT spanned;
    TQPt2Rect(TQPoint{30, 5}, TQPoint{10, 25}, &spanned);
    EXPECT_EQ(spanned.left, 10);
    EXPECT_EQ(spanned.top, 5);
    EXPECT_EQ(spanned.right, 30);
    EXPECT_EQ(spanned.bottom, 25);
    EXPECT_TRUE(TQEmptyRect(&oval) == false);
    const RECT flat{5, 5, 5, 9};
    EXPECT_TRUE(TQEmptyRect(&flat));
    const tLongRect lr{60, 70, 64, 74};  // top, left, bottom, right
    RECT converted;
    LongRectToTQRect(&lr, &converted);
    EXPECT_EQ(converted.left, 70);
    EXPECT_EQ(converted.top, 60);
    Clear(RGB(255, 255, 255));
    TQInvertLRect(&lr);
    EXPECT_EQ(Count(RGB(0, 0, 0)), 16);
}

TEST_F(Drawing, ColourPickerAnswersTheChosenColour) {
    TQRGBColour c{10, 20, 30, 0};
    QvSetColorDialogAnswer(false, 0);
    EXPECT_EQ(TQColourPicker(&c), 0);
    EXPECT_EQ(c.green, 20);
    EXPECT_EQ(QvLastColorDialogStart(), RGB(10, 20, 30));
    QvSetColorDialogAnswer(true, RGB(200, 100, 50));
    c.zero = 0xEE;
    EXPECT_EQ(TQColourPicker(&c), 1);
    EXPECT_EQ(c.red, 200);
    EXPECT_EQ(c.green, 100);
    EXPECT_EQ(c.blue, 50);
    EXPECT_EQ(c.zero, 0);
    QvClearColorDialogAnswer();
}

}  // namespace
}  // namespace drawtest
