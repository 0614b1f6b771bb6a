// Text metrics, extents, layout and font mapping with the pinned fonts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <thread>

#include "platform/fonts.h"
#include "platform/textconv.h"
#include "platform/textfit.h"
#include "platform/wingdi.h"
#include "tests/platform/gdi_test_util.h"

namespace {

// Keeps a font selected for the length of a scope. The DC must outlive it, so it is declared after
// the MemDC and destroyed before it.
struct FontScope {
    HDC dc;
    HFONT font;
    HGDIOBJ old;
    FontScope(HDC d, int height, const char* face, int weight = FW_NORMAL) : dc(d) {
        font = CreateFontA(height, 0, 0, 0, weight, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, face);
        old = SelectObject(dc, font);
    }
    ~FontScope() {
        // The previous font goes back first, so the created one is no longer in use when it is
        // deleted.
        SelectObject(dc, old);
        DeleteObject(font);
    }
};

TEST(GdiText, PinnedFontMetricsAndExtentsAreStable) {
    gditest::PinFonts();
    gditest::MemDC m(10, 10);
    // A negative height is the character height without internal leading, a positive one the whole
    // cell. That is how Arial at -11 and MS Sans Serif at 12 both arrive at a cell of 12, split
    // into 10 above and 2 below the baseline. In the fixed pitch row, 12 characters of width 8
    // give 96.
    struct Case {
        const char* face;
        int height;
        int weight;
        LONG tmHeight, tmAscent, tmDescent, tmAveCharWidth;
        LONG helloWidth;
    } cases[] = {
        {"Arial", -11, FW_NORMAL, 12, 10, 2, 6, 58},
        {"Arial", -16, FW_BOLD, 18, 15, 3, 10, 92},
        {"MS Sans Serif", 12, FW_NORMAL, 12, 10, 2, 6, 58},
        {"Times New Roman", -13, FW_NORMAL, 15, 12, 3, 7, 70},
        // Fixed pitch: every character as wide as the average.
        {"Courier New", -13, FW_NORMAL, 15, 11, 4, 8, 96},
    };
    for (const Case& c : cases) {
        FontScope f(m.dc, c.height, c.face, c.weight);
        TEXTMETRICA tm;
        ASSERT_TRUE(GetTextMetricsA(m.dc, &tm));
        SIZE sz;
        ASSERT_TRUE(GetTextExtentPoint32A(m.dc, "Hello, World", 12, &sz));
        // Prints the measured values in the layout of the table rows above, so a row can be
        // compared or replaced directly.
        printf("{\"%s\", %d, %s, %d, %d, %d, %d, %d},\n", c.face, c.height, c.weight==FW_BOLD?"FW_BOLD":"FW_NORMAL", tm.tmHeight, tm.tmAscent, tm.tmDescent, tm.tmAveCharWidth, sz.cx);
        EXPECT_EQ(tm.tmHeight, c.tmHeight) << c.face << " " << c.height;
        EXPECT_EQ(tm.tmAscent, c.tmAscent) << c.face << " " << c.height;
        EXPECT_EQ(tm.tmDescent, c.tmDescent) << c.face << " " << c.height;
        EXPECT_EQ(tm.tmAveCharWidth, c.tmAveCharWidth) << c.face << " " << c.height;
        EXPECT_EQ(sz.cx, c.helloWidth) << c.face << " " << c.height;
        // The height of the extent is that of the font's cell, whatever the characters are.
        EXPECT_EQ(sz.cy, tm.tmHeight);
        // The extent is the sum of the character widths.
        INT widths[256];
        // The table covers every byte value, so it can be indexed directly by a character taken as
        // unsigned.
        ASSERT_TRUE(GetCharWidthA(m.dc, 0, 255, widths));
        LONG sum = 0;
        for (const char* p = "Hello, World"; *p; ++p) sum += widths[static_cast<unsigned char>(*p)];
        EXPECT_EQ(sum, sz.cx);
    }
}

// The program loads the font configuration on a thread of its own while it
// starts; text measured meanwhile on the main thread waits for that one loading
// and uses the same (pinned) fonts as text measured afterwards.
TEST(GdiTextFontLoading, TextMeasuredWhileAnotherThreadLoadsTheFontsUsesThePinnedOnes) {
    gditest::PinFonts();
    // Nothing makes the main thread wait before its first measurement, so this may run before,
    // during or after the loading. The expected values are the same in each of these orders.
    std::thread loader([] { QvLoadFonts(); });
    gditest::MemDC m(10, 10);
    // A failed ASSERT leaves just this lambda, not the test. The structures passed in start out
    // zeroed, so the comparisons below would then fail as well.
    auto measure = [&](TEXTMETRICA* tm, SIZE* sz) {
        FontScope f(m.dc, -11, "Arial");
        ASSERT_TRUE(GetTextMetricsA(m.dc, tm));
        ASSERT_TRUE(GetTextExtentPoint32A(m.dc, "Hello, World", 12, sz));
    };
    TEXTMETRICA during{}, after{};
    SIZE duringSize{}, afterSize{};
    measure(&during, &duringSize);
    // After the join the loading is certainly over, which makes the second measurement the
    // reference for text drawn later.
    loader.join();
    QvLoadFonts();  // loaded already: nothing more
    measure(&after, &afterSize);
    // The pinned Liberation Sans at 11 pixels (see the table above).
    EXPECT_EQ(during.tmHeight, 12);
    EXPECT_EQ(during.tmAscent, 10);
    EXPECT_EQ(duringSize.cx, 58);
    EXPECT_EQ(after.tmHeight, during.tmHeight);
    EXPECT_EQ(afterSize.cx, duringSize.cx);
}

TEST(GdiText, FaceNamesMapToTheirStandInsAndReportTheRequest) {
    gditest::PinFonts();
    gditest::MemDC m(10, 10);
    // A known face reports the name that was asked for, even where another font stands in for it.
    // A name with no match reports the fallback font itself.
    struct Case {
        const char* face;
        const char* reported;
        BYTE family;
        bool fixed;
    } cases[] = {
        {"Arial", "Arial", FF_SWISS, false},
        {"MS Sans Serif", "MS Sans Serif", FF_SWISS, false},
        {"Times New Roman", "Times New Roman", FF_ROMAN, false},
        {"Courier", "Courier", FF_MODERN, true},
        {"DejaVu Sans", "DejaVu Sans", FF_SWISS, false},
        {"No Such Font Anywhere", "Liberation Sans", FF_SWISS, false},
    };
    for (const Case& c : cases) {
        FontScope f(m.dc, -12, c.face);
        char face[LF_FACESIZE];
        ASSERT_GT(GetTextFaceA(m.dc, sizeof face, face), 0);
        EXPECT_STREQ(face, c.reported);
        TEXTMETRICA tm;
        GetTextMetricsA(m.dc, &tm);
        // The high four bits hold the family and the low ones the pitch flags, so the mask keeps
        // the pitch out of this comparison.
        EXPECT_EQ(tm.tmPitchAndFamily & 0xF0, c.family) << c.face;
        // The low bit is set for variable pitch.
        EXPECT_EQ((tm.tmPitchAndFamily & TMPF_FIXED_PITCH) == 0, c.fixed) << c.face;
    }
    // Arial and its stand-in measure the same.
    SIZE a, b;
    {
        // Each font has its own scope, so the first is deselected and deleted before the second is
        // created.
        FontScope f(m.dc, -12, "Arial");
        GetTextExtentPoint32A(m.dc, "Metrics", 7, &a);
    }
    {
        FontScope f(m.dc, -12, "Liberation Sans");
        GetTextExtentPoint32A(m.dc, "Metrics", 7, &b);
    }
    EXPECT_EQ(a.cx, b.cx);
}

TEST(GdiText, DrawTextWrapsCentresAndMeasures) {
    gditest::PinFonts();
    gditest::MemDC m(200, 100);
    FontScope f(m.dc, -11, "Arial");
    TEXTMETRICA tm;
    GetTextMetricsA(m.dc, &tm);
    SIZE word, widest, five;
    GetTextExtentPoint32A(m.dc, "alpha", 5, &word);
    GetTextExtentPoint32A(m.dc, "gamma", 5, &widest);
    GetTextExtentPoint32A(m.dc, "aaaaa", 5, &five);

    // The second width holds the widest word but no two words together, hence three lines. In the
    // last row 15 letters meet a width of exactly five, so the word is cut into three. Without
    // DT_SINGLELINE both CR LF and a lone LF start a new line; with it neither does.
    struct Case {
        const char* text;
        UINT format;
        int width;
        int lines;
    } cases[] = {
        {"alpha beta gamma", DT_WORDBREAK, 1000, 1},
        {"alpha beta gamma", DT_WORDBREAK, widest.cx + 2, 3},
        {"alpha\r\nbeta\ngamma", 0, 1000, 3},
        {"alpha\r\nbeta", DT_SINGLELINE, 1000, 1},
        {"aaaaaaaaaaaaaaa", DT_WORDBREAK, five.cx, 3},  // a long word is cut
    };
    for (const Case& c : cases) {
        // The rectangle starts with no height, so the bottom checked below can only come from the
        // measuring.
        RECT r{10, 10, 10 + c.width, 10};
        // DT_CALCRECT measures without drawing: it adjusts the rectangle and returns the text
        // height.
        int h = DrawTextA(m.dc, c.text, -1, &r, c.format | DT_CALCRECT);
        EXPECT_EQ(h, c.lines * tm.tmHeight) << c.text << " in " << c.width;
        EXPECT_EQ(r.bottom, 10 + h) << c.text;
        EXPECT_LE(r.right - r.left, c.width) << c.text;
    }
    // A prefix '&' takes no room; "&&" shows one ampersand.
    RECT a{0, 0, 500, 0}, b{0, 0, 500, 0}, c{0, 0, 500, 0};
    DrawTextA(m.dc, "&File", -1, &a, DT_CALCRECT | DT_SINGLELINE);
    DrawTextA(m.dc, "File", -1, &b, DT_CALCRECT | DT_SINGLELINE);
    DrawTextA(m.dc, "&File", -1, &c, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    EXPECT_EQ(a.right, b.right);
    // With DT_NOPREFIX the ampersand is an ordinary character and adds its own width.
    EXPECT_GT(c.right, b.right);

    // Centred single line: ink is symmetric about the middle within a pixel.
    RECT box{0, 0, 200, 40};
    SetBkMode(m.dc, TRANSPARENT);
    DrawTextA(m.dc, "Centre", -1, &box, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
    // The limits start the wrong way round, so the first ink pixel replaces them all. If nothing
    // is drawn maxX stays at -1, which the assertion after the loop catches.
    int minX = 200, maxX = -1, minY = 100, maxY = -1;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 200; ++x)
            if (m.Px(x, y) != RGB(255, 255, 255)) {
                minX = std::min(minX, x);
                maxX = std::max(maxX, x);
                minY = std::min(minY, y);
                maxY = std::max(maxY, y);
            }
    ASSERT_GE(maxX, 0);
    // For columns 0 to 199 the first and last ink columns of a perfectly centred text add up to
    // 199. The sum doubles any shift, so a tolerance of 4 allows two pixels.
    EXPECT_LE(std::abs((minX + maxX) - 199), 4);
    // The same sum for rows 0 to 39 is 39. The tolerance is wider, three pixels, because the
    // line's cell is centred and its ink need not fill that cell evenly.
    EXPECT_LE(std::abs((minY + maxY) - 39), 6);
    // Nothing drawn outside the rectangle.
    for (int x = 0; x < 200; ++x) EXPECT_EQ(m.Px(x, 50), RGB(255, 255, 255));
}

TEST(GdiText, OpaqueBackgroundClippingAndCurrentPosition) {
    gditest::PinFonts();
    gditest::MemDC m(120, 40);
    FontScope f(m.dc, -12, "Arial");
    SIZE sz;
    GetTextExtentPoint32A(m.dc, "Wide text", 9, &sz);
    SetBkColor(m.dc, RGB(0, 255, 0));
    SetBkMode(m.dc, OPAQUE);
    TextOutA(m.dc, 5, 2, "Wide text", 9);
    EXPECT_EQ(m.Px(5, 2), RGB(0, 255, 0));                  // background cell starts at the point
    // The last pixel of the cell is at origin plus extent minus 1 in both directions, so the
    // background is exactly as large as the measured extent.
    EXPECT_EQ(m.Px(5 + sz.cx - 1, 2 + sz.cy - 1), RGB(0, 255, 0));
    EXPECT_EQ(m.Px(5 + sz.cx, 2), RGB(255, 255, 255));      // and ends at the extent
    EXPECT_EQ(m.Px(4, 2), RGB(255, 255, 255));

    // ETO_OPAQUE with no text fills the rectangle; ETO_CLIPPED keeps ink inside.
    RECT fill{0, 25, 120, 40};
    SetBkColor(m.dc, RGB(0, 0, 255));
    // With a length of 0 there are no characters to draw, so the blue comes from the rectangle
    // alone.
    ExtTextOutA(m.dc, 0, 0, ETO_OPAQUE, &fill, "", 0, nullptr);
    EXPECT_EQ(m.Px(60, 30), RGB(0, 0, 255));
    RECT clip{0, 25, 10, 40};
    SetTextColor(m.dc, RGB(255, 0, 0));
    // Without a background cell the red ink is all that the text can change, so a pixel that is no
    // longer blue must be ink.
    SetBkMode(m.dc, TRANSPARENT);
    // The text starts at x = 2 and is much wider than the clip, which ends before x = 10, so
    // clipping has to cut it.
    ExtTextOutA(m.dc, 2, 25, ETO_CLIPPED, &clip, "WWWWWW", 6, nullptr);
    bool inkInside = false;
    for (int y = 25; y < 40; ++y)
        for (int x = 0; x < 120; ++x) {
            if (m.Px(x, y) == RGB(0, 0, 255)) continue;
            if (x < 10) inkInside = true;
            else ADD_FAILURE() << "ink outside the clip at " << x << "," << y;
        }
    EXPECT_TRUE(inkInside);

    // TA_UPDATECP: the current position advances by the text width.
    SetTextAlign(m.dc, TA_UPDATECP | TA_BASELINE);
    // With TA_UPDATECP the text starts at the current position and the coordinates given to
    // TextOutA are ignored. The baseline alignment puts y = 20 on the baseline, and y does not
    // change.
    MoveToEx(m.dc, 3, 20, nullptr);
    TextOutA(m.dc, 0, 0, "Wide text", 9);
    POINT p;
    GetCurrentPositionEx(m.dc, &p);
    EXPECT_EQ(p.x, 3 + sz.cx);
    EXPECT_EQ(p.y, 20);

    // Tab stops every 36 units.
    INT stop = 36;
    // The tab moves on to the next multiple of 36 units, so b starts at 36 whatever the width of
    // a, as long as that is below 36. The result packs the width into the low word and the height
    // into the high word.
    DWORD ext = GetTabbedTextExtentA(m.dc, "a\tb", 3, 1, &stop);
    SIZE b;
    GetTextExtentPoint32A(m.dc, "b", 1, &b);
    EXPECT_EQ(LOWORD(ext), 36 + b.cx);
    EXPECT_EQ(HIWORD(ext), sz.cy);
}

TEST(GdiText, EnumFontFamiliesListsPinnedFamiliesAndStyles) {
    gditest::PinFonts();
    gditest::MemDC m(4, 4);
    std::set<std::string> names;
    // The lambda captures nothing, so it converts to the callback pointer GDI expects; the set
    // travels through the LPARAM instead.
    auto collect = [](const LOGFONTA* lf, const TEXTMETRICA*, DWORD type, LPARAM lp) -> int {
        reinterpret_cast<std::set<std::string>*>(lp)->insert(lf->lfFaceName);
        // Returning 0 would end the enumeration, and the enumeration returns the last callback
        // result. The 1 expected below therefore means that each font reported was TrueType.
        return type == TRUETYPE_FONTTYPE ? 1 : 0;
    };
    EXPECT_EQ(EnumFontFamiliesA(m.dc, nullptr, collect, reinterpret_cast<LPARAM>(&names)), 1);
    EXPECT_TRUE(names.count("Liberation Sans"));
    EXPECT_TRUE(names.count("DejaVu Sans"));
    for (const std::string& n : names)
        EXPECT_TRUE(n.rfind("Liberation", 0) == 0 || n.rfind("DejaVu", 0) == 0) << "unpinned font " << n;
    int styles = 0;
    auto count = [](const LOGFONTA* lf, const TEXTMETRICA*, DWORD, LPARAM lp) -> int {
        EXPECT_STREQ(lf->lfFaceName, "Arial");
        ++*reinterpret_cast<int*>(lp);
        return 1;
    };
    // With a family name the callback runs once for each style, under the name asked for, and not
    // once for each family.
    EnumFontFamiliesA(m.dc, "Arial", count, reinterpret_cast<LPARAM>(&styles));
    EXPECT_EQ(styles, 4);  // regular, italic, bold, bold italic
    int none = 0;
    EnumFontFamiliesA(m.dc, "No Such Font Anywhere", count, reinterpret_cast<LPARAM>(&none));
    // An unknown family brings no callback at all; unlike CreateFontA, the enumeration does not
    // fall back to another font.
    EXPECT_EQ(none, 0);
}

// The one-pass fit of code page 1252 text answers the longest prefix whose
// GetTextExtentPoint32A extent fits, and that extent, in the plain mapping and
// in mappings where a logical unit is not a device pixel; bytes 0x80-0x9F
// stand for code points above 255.
TEST(GdiText, FittingBytesAgreesWithThePrefixesExtentsInEveryMapping) {
    gditest::PinFonts();
    // The code page is not tied to a DC, so the current one is kept and put back at the end for
    // the tests that follow.
    const int codePage = QvSystemCodePage();
    ASSERT_TRUE(QvSetSystemCodePage(1252));
    gditest::MemDC m(10, 10);
    std::string text;
    // The pieces are 13 and 17 bytes long, so ten pairs give exactly 300 bytes. One kind is rich
    // in bytes from 0x80 to 0x9F, the other has a single byte above that range.
    for (int i = 0; text.size() < 300; ++i)
        text += (i % 2 == 0) ? "\x80 \x93quoted\x94 \x96 " : "Wide caf\xe9 lines, ";
    struct Mapping {
        int mode;
        SIZE window, viewport;
    } mappings[] = {
        {MM_TEXT, {1, 1}, {1, 1}},
        {MM_ANISOTROPIC, {5, 5}, {5, 5}},  // one to one through equal extents
        {MM_ANISOTROPIC, {3, 3}, {2, 2}},  // a logical unit is 2/3 pixel
        {MM_ANISOTROPIC, {10, 10}, {7, 7}},  // a logical unit is 0.7 pixel
        {MM_ANISOTROPIC, {2, 2}, {5, 5}},    // 2.5 pixels
        {MM_ANISOTROPIC, {-4, 4}, {3, 3}},   // mirrored
    };
    FontScope f(m.dc, -13, "Arial");
    for (const Mapping& map : mappings) {
        SetMapMode(m.dc, map.mode);
        // MM_TEXT has fixed extents and ignores attempts to set them, so they are set only after
        // the mode has become anisotropic.
        if (map.mode == MM_ANISOTROPIC) {
            SetWindowExtEx(m.dc, map.window.cx, map.window.cy, nullptr);
            SetViewportExtEx(m.dc, map.viewport.cx, map.viewport.cy, nullptr);
        }
        // The limits run from 0, where no character fits, through cuts inside the text to 100000,
        // where all 300 bytes fit.
        for (const int maxExtent : {0, 4, 57, 300, 1001, 100000}) {
            int expected = 0, expectedWidth = 0;
            // The plain way to the answer: measure each prefix in turn and stop at the first that
            // is too wide. If even one byte is too wide, the count and the width both stay 0.
            for (int n = 1; n <= int(text.size()); ++n) {
                SIZE size{};
                ASSERT_TRUE(GetTextExtentPoint32A(m.dc, text.data(), n, &size));
                if (size.cx > maxExtent) break;
                expected = n;
                expectedWidth = size.cx;
            }
            // -1 is not a possible answer, so a result that was never written cannot pass for a
            // fit of 0.
            int fit = -1, width = -1;
            ASSERT_TRUE(QvFitTextByBytes(m.dc, text.data(), int(text.size()), maxExtent, &fit, &width));
            EXPECT_EQ(fit, expected) << map.window.cx << "/" << map.viewport.cx << " in " << maxExtent;
            // The width must be the extent of the fitted prefix, not the limit. Scaling and
            // rounding the whole prefix can differ from adding up characters rounded one by one,
            // which the fractional mappings bring out.
            EXPECT_EQ(width, expectedWidth) << map.window.cx << "/" << map.viewport.cx << " in " << maxExtent;
        }
    }
    SetMapMode(m.dc, MM_TEXT);
    QvSetSystemCodePage(codePage);
}

}  // namespace
