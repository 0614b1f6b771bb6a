// Measuring runs for line breaking and hit testing, with a font of fixed metrics
// so that every width and break point can be worked out by hand: each byte is
// size / 2 pixels wide (one more in bold), ascent = size, descent = size / 4.
#include <gtest/gtest.h>

#include <string>

#include "box_metrics.h"
#include "doc_fixture.h"
#include "document/stylemeasure.h"
#include "document/textmeasure.h"

namespace {

using FixedMetrics = doctest::BoxMetrics;

class MeasureTest : public ::testing::Test {
protected:
    void SetUp() override {
        saved = gpDocTextMeasurer;
        gpDocTextMeasurer = &metrics;
    }
    void TearDown() override { gpDocTextMeasurer = saved; }

    // Measures a whole piece of text starting at the text area's left edge.
    tMeasureParams Measure(CStyle& style, const std::string& text, double width, int breaking = 1,
                           int lineEmpty = 1, int32_t scale = 100, int32_t viewMode = 0) {
        buffer = text;
        tMeasureParams mp;
        mp.text = buffer.c_str();
        mp.pieceOffset = 0;
        mp.lineTextOffset = 0;
        mp.length = int32_t(text.size());
        mp.scale = scale;
        mp.x = ScaleCoordinate(mp.leftMargin, scale) + 2;
        mp.width = width;
        mp.lineWidth = 200;
        mp.breaking = breaking;
        mp.lineEmpty = lineEmpty;
        mp.viewMode = viewMode;
        mp.fontCache = &cache;
        mp.scratchStyle = &scratch;
        style.Measure(nullptr, &mp);
        return mp;
    }

    FixedMetrics metrics;
    CDocTextMeasurer* saved = nullptr;
    CFontDef cache;
    CTextStyle scratch;
    std::string buffer;
};

TEST_F(MeasureTest, TextBreaksAfterTheLastSpaceThatFits) {
    CTextStyle s;
    struct Case {
        const char* text;
        double width;
        int lineEmpty;
        double takenWidth;
        int32_t taken, breakCode;
    } cases[] = {
        // 10 bytes of 5 px fit in 50; the break goes back to after "hello ".
        {"hello world foo", 50, 1, 30, 6, kBreakFound},
        {"abc", 100, 1, 15, 3, kBreakFits},
        // One long word on an empty line is cut one character before what fits.
        {"abcdefghij", 30, 1, 25, 5, kBreakForced},
        {"ab\rcd", 100, 1, 10, 3, kBreakFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        tMeasureParams mp = Measure(s, c.text, c.width, 1, c.lineEmpty);
        EXPECT_DOUBLE_EQ(mp.width, c.takenWidth);
        EXPECT_EQ(mp.length, c.taken);
        EXPECT_EQ(mp.breakCode, c.breakCode);
        EXPECT_EQ(mp.ascent, 10);
        EXPECT_EQ(mp.lineHeight, 12);
    }
}

TEST_F(MeasureTest, ALongWordAfterABreakableLineOffersNoBreakSoTheLayoutBacksUp) {
    CTextStyle s;
    buffer = "xx abcdefghij";
    tMeasureParams mp;
    mp.text = buffer.c_str();
    mp.lineTextOffset = 0;
    mp.pieceOffset = 3;
    mp.length = 10;
    mp.x = 12 + 15;
    mp.width = 30;
    mp.lineWidth = 45;
    mp.breaking = 1;
    mp.lineEmpty = 0;
    mp.scratchStyle = &scratch;
    s.Measure(nullptr, &mp);
    EXPECT_EQ(mp.breakCode, kBreakNone);
    EXPECT_EQ(mp.length, 0);
    EXPECT_DOUBLE_EQ(mp.width, 0);

    // Without a break opportunity earlier on the line the word is cut instead.
    buffer = "xxxabcdefghij";
    mp.length = 10;
    mp.width = 30;
    s.Measure(nullptr, &mp);
    EXPECT_EQ(mp.breakCode, kBreakForced);
    EXPECT_EQ(mp.length, 5);
    EXPECT_DOUBLE_EQ(mp.width, 25);
}

TEST_F(MeasureTest, TabsEndAtTheNextStopAndDoNotFitOnAFullLine) {
    CTextStyle s;
    // 'a' (5 px), the tab to stop 36 (31 px), 'b' (5 px).
    tMeasureParams mp = Measure(s, "a\tb", 200);
    EXPECT_DOUBLE_EQ(mp.width, 41);
    EXPECT_EQ(mp.length, 3);
    EXPECT_EQ(mp.breakCode, kBreakFits);

    // After "ab" only 10 px are left; the 26 px tab is not taken.
    mp = Measure(s, "ab\tc", 20, 1, 0);
    EXPECT_DOUBLE_EQ(mp.width, 10);
    EXPECT_EQ(mp.length, 2);
    EXPECT_EQ(mp.breakCode, kBreakFound);

    // On an empty line the tab is taken even though it is wider than the line.
    mp = Measure(s, "\tc", 20, 1, 1);
    EXPECT_DOUBLE_EQ(mp.width, 36);
    EXPECT_EQ(mp.length, 1);
    EXPECT_EQ(mp.breakCode, kBreakFound);

    // An explicit stop is used before the interval.
    s.AddTabStop(20);
    mp = Measure(s, "\tc", 200);
    EXPECT_DOUBLE_EQ(mp.width, 25);
}

TEST_F(MeasureTest, HitTestingCountsACharacterWhosePointIsInItsRightHalf) {
    CTextStyle s;
    struct {
        double width;
        int32_t taken;
        double takenWidth;
    } cases[] = {{12, 2, 10}, {13, 3, 15}, {2, 0, 0}, {3, 1, 5}};
    for (auto c : cases) {
        tMeasureParams mp = Measure(s, "abcd", c.width, 0);
        EXPECT_EQ(mp.length, c.taken) << c.width;
        EXPECT_DOUBLE_EQ(mp.width, c.takenWidth) << c.width;
        EXPECT_EQ(mp.breakCode, kBreakFits);
    }
    // A point in the first half of a tab stays before it.
    tMeasureParams mp = Measure(s, "\tx", 15, 0);
    EXPECT_EQ(mp.length, 0);
}

TEST_F(MeasureTest, ScalingFastAndExact) {
    CTextStyle s;
    // At 100 % both paths agree.
    tMeasureParams fast = Measure(s, "abcdefghij", 33, 0, 1, 100, 0);
    tMeasureParams exact = Measure(s, "abcdefghij", 33, 0, 1, 100, 1);
    EXPECT_EQ(fast.length, exact.length);
    EXPECT_DOUBLE_EQ(fast.width, exact.width);

    // At 150 % the fast path measures at size 15 (7 px a byte): 8 bytes fit in 60
    // and the ninth counts, as more than half of it lies before the point...
    tMeasureParams mp = Measure(s, "abcdefghij", 60, 0, 1, 150, 0);
    EXPECT_EQ(mp.length, 9);
    EXPECT_DOUBLE_EQ(mp.width, 63);
    // ...the exact path at size 10, scaling the positions: 40 px unscaled fit 8 bytes.
    mp = Measure(s, "abcdefghij", 60, 0, 1, 150, 1);
    EXPECT_EQ(mp.length, 8);
    EXPECT_DOUBLE_EQ(mp.width, 60);
    EXPECT_EQ(mp.ascent, 15);
    EXPECT_EQ(mp.lineHeight, 18);
}

TEST_F(MeasureTest, HiddenTextLineSpacingAndSuperscript) {
    CTextStyle hidden;
    hidden.SetAttrs(kAttrHidden);
    tMeasureParams mp = Measure(hidden, "secret", 10);
    EXPECT_EQ(mp.length, 6);
    EXPECT_DOUBLE_EQ(mp.width, 0);
    EXPECT_EQ(mp.lineHeight, 12);
    EXPECT_EQ(mp.breakCode, kBreakFits);

    CTextStyle spaced;
    spaced.SetLineSpacingPercent(150);
    mp = Measure(spaced, "ab", 100);
    EXPECT_EQ(mp.lineHeight, 18) << "12 px of font plus half of it";
    EXPECT_EQ(spaced.GetLineSpacingPixels(), 6);
    EXPECT_EQ(mp.metrics[0], 10);

    CTextStyle sup;
    sup.SetFace(kFaceSuperscript, kFaceSuperscript);
    mp = Measure(sup, "abcd", 100);
    EXPECT_DOUBLE_EQ(mp.width, 12) << "superscript text is measured at size / 2 + 2";
    EXPECT_EQ(sup.secondaryInfo[0], 7);

    CTextStyle bold;
    bold.face = kFaceBold;
    mp = Measure(bold, "abcd", 100);
    EXPECT_DOUBLE_EQ(mp.width, 24);
}

TEST_F(MeasureTest, AnOverrideStyleIsLaidOverTheRunsStyle) {
    CTextStyle s;
    CTestDoc doc;
    CTextStyle over;
    over.size = 20;
    buffer = "abcd";
    tMeasureParams mp;
    mp.text = buffer.c_str();
    mp.pieceOffset = 0;
    mp.length = 4;
    mp.x = 12;
    mp.width = 100;
    mp.breaking = 1;
    mp.lineEmpty = 1;
    mp.styleManager = &doc.manager;
    mp.overrideStyle = &over;
    mp.styleMode = tStyleModeSet{0, 0x02, 0, 0};
    mp.scratchStyle = &scratch;
    s.Measure(nullptr, &mp);
    EXPECT_DOUBLE_EQ(mp.width, 40);
    EXPECT_EQ(s.size, 10) << "the run's own style is unchanged";
}

TEST_F(MeasureTest, ObjectsMeasureByTheirBoxes) {
    CMarkerStyle marker;
    CBodyLink link;
    tMeasureParams mp;
    mp.width = 100;
    mp.breaking = 1;
    mp.lineEmpty = 1;
    mp.length = 6;
    marker.Measure(&link, &mp);
    EXPECT_DOUBLE_EQ(mp.width, 7);
    EXPECT_EQ(mp.ascent, 11);
    EXPECT_EQ(mp.lineHeight, 13);
    EXPECT_EQ(mp.breakCode, kBreakFits);
    tMeasureParams hidden;
    hidden.width = 100;
    hidden.editable = 0;
    marker.Measure(&link, &hidden);
    EXPECT_DOUBLE_EQ(hidden.width, 0);

    // A picture twice as wide as the line is scaled to the line less the margins and 4.
    CPictureStyle picStyle;
    CBodyPicture pic;
    pic.SetWidth(400);
    pic.SetHeight(100);
    tMeasureParams p;
    p.width = 200;
    p.lineWidth = 200;
    p.breaking = 1;
    p.lineEmpty = 1;
    picStyle.Measure(&pic, &p);
    EXPECT_DOUBLE_EQ(p.width, 176);
    EXPECT_EQ(pic.GetDrawWidth(), 166);
    EXPECT_EQ(pic.GetDrawHeight(), 42);
    EXPECT_EQ(p.lineHeight, 52);

    CRuleStyle rule;
    tMeasureParams r;
    r.width = 200;
    r.lineWidth = 200;
    r.breaking = 1;
    rule.Measure(nullptr, &r);
    EXPECT_DOUBLE_EQ(r.width, 180);
    EXPECT_EQ(r.lineHeight, 9);
    EXPECT_EQ(r.breakCode, kBreakOwnLine);

    CPageBreakStyle pb;
    tMeasureParams q;
    q.width = 200;
    q.lineWidth = 200;
    q.viewMode = 3;
    pb.Measure(nullptr, &q);
    EXPECT_EQ(q.lineHeight, 6);
}

TEST_F(MeasureTest, AnIconBoxIsNarrowedToItsNameButNotBelow36) {
    const std::string longName(80, 'n');
    struct {
        const char* name;
        int32_t width;
    } cases[] = {{"a.gif", 36}, {"longname_picture.gif", 84}, {longName.c_str(), 250}};
    for (auto c : cases) {
        CDocImage im;
        im.SetAttachName(c.name, int32_t(strlen(c.name)), 1);
        EXPECT_EQ(im.width, c.width) << c.name;
    }
    CDocImage unfitted;
    unfitted.SetAttachName("a.gif", 5, 0);
    EXPECT_EQ(unfitted.width, 250);
}

TEST(TextHelpers, RunBreaksAndLineBreaks) {
    int32_t len = 5;
    EXPECT_EQ(FindRunBreak("\tabcd", &len), 1);
    EXPECT_EQ(len, 1);
    len = 5;
    EXPECT_EQ(FindRunBreak("ab\tcd", &len), 3);
    EXPECT_EQ(len, 2);
    len = 5;
    EXPECT_EQ(FindRunBreak("abcde", &len), 2);
    EXPECT_EQ(len, 5);
    EXPECT_EQ(FindRunBreak(nullptr, &len), 2);

    int32_t pos = 9;
    EXPECT_EQ(BreakText("one two three", 13, &pos, 0, 1252), 0);
    EXPECT_EQ(pos, 8);
    pos = 3;
    EXPECT_EQ(BreakText("abcdef", 6, &pos, 0, 1252), 4);
    EXPECT_EQ(pos, 0);
    pos = 1;
    EXPECT_EQ(BreakText("abcdef", 6, &pos, 1, 1252), 1);
    EXPECT_EQ(pos, 1) << "never at 0";
    pos = 9;
    EXPECT_EQ(BreakText("abc", 3, &pos, 1, 1252), 3);
}

TEST(TextHelpers, DoubleByteTextBreaksBetweenCharacters) {
    CProgramResources resources;
    // Two double-byte characters of code page 932, then "ab".
    const char text[] = "\x82\xa0\x82\xa2" "ab";
    int32_t pos = 5;
    EXPECT_EQ(BreakText(text, 6, &pos, 0, 932), 0);
    EXPECT_EQ(pos, 4) << "after the second double-byte character";
    pos = 5;
    EXPECT_EQ(BreakText(text, 6, &pos, 0, 1252), 4) << "single-byte text has no break here";
}

TEST(TextHelpers, ScaledCoordinatesRoundHalvesAwayFromZero) {
    EXPECT_EQ(ScaleCoordinate(15, 150), 23);
    EXPECT_EQ(ScaleCoordinate(-15, 150), -23);
    EXPECT_EQ(UnScaleCoordinate(23, 150), 15);
    tFloatRect f{0.5, 1.49, -0.5, 2.5};
    tLongRect l;
    FloatRectToLongRect(&f, &l);
    EXPECT_EQ(l.top, 1);
    EXPECT_EQ(l.left, 1);
    EXPECT_EQ(l.bottom, 0);
    EXPECT_EQ(l.right, 3);
}

TEST(GdiMeasurer, MeasuresWithThePinnedFonts) {
    auto m = NewGdiTextMeasurer();
    m->SelectFont(-1, 0, 10);
    int32_t one = m->TextWidth("a", 1);
    int32_t word = m->TextWidth("abcdefgh", 8);
    EXPECT_GT(one, 0);
    EXPECT_GT(word, one);
    int32_t fit = 0, width = 0;
    ASSERT_TRUE(m->FitText("abcdefgh", 8, word - 1, &fit, &width));
    EXPECT_EQ(fit, 7);
    EXPECT_EQ(width, m->TextWidth("abcdefgh", 7));
    tDocFontInfo info;
    ASSERT_TRUE(m->GetFontInfo(&info));
    EXPECT_GT(info.ascent, 0);
    m->SelectFont(-1, 1, 20);
    EXPECT_GT(m->TextWidth("abcdefgh", 8), word) << "a larger bold font is wider";
}

// The longest prefix that fits, found by measuring every prefix; the widths
// of the fonts' prefixes never shrink as bytes are added.
TEST(GdiMeasurer, FitTextFindsTheLongestPrefixThatFitsInTextOfAnyLength) {
    auto m = NewGdiTextMeasurer();
    m->SelectFont(-1, 0, 10);
    std::string text;
    for (int i = 0; text.size() < 3000; ++i) text += (i % 7 == 0) ? "mW " : "il a ";
    const int32_t whole = m->TextWidth(text.data(), int32_t(text.size()));
    struct Case {
        int32_t length;
        int32_t maxExtent;
    };
    const Case cases[] = {
        {0, 100},    {1, 0},      {1, 1000},     {63, 5},      {64, 200},  {65, 200},
        {200, 1},    {200, 90},   {200, 100000}, {3000, 0},    {3000, 7},  {3000, 450},
        {3000, 451}, {3000, 2999}, {3000, whole - 1}, {3000, whole}, {129, 10000},
    };
    for (const Case& c : cases) {
        int32_t expected = 0, expectedWidth = 0;
        for (int32_t n = 1; n <= c.length; ++n) {
            const int32_t w = m->TextWidth(text.data(), n);
            if (w > c.maxExtent) break;
            expected = n;
            expectedWidth = w;
        }
        int32_t fit = -1, width = -1;
        ASSERT_TRUE(m->FitText(text.data(), c.length, c.maxExtent, &fit, &width));
        EXPECT_EQ(fit, expected) << c.length << " bytes in " << c.maxExtent;
        EXPECT_EQ(width, expectedWidth) << c.length << " bytes in " << c.maxExtent;
    }
}

// Bytes of code page 1252 above 0x7F (the euro sign, curly quotes, dashes,
// accented letters) in plain and bold text of two sizes: the longest fitting
// prefix is the one measuring every prefix finds.
TEST(GdiMeasurer, FitTextOfBytesAbove127AgreesWithThePrefixesExtents) {
    std::string text;
    for (int i = 0; text.size() < 600; ++i)
        text += (i % 3 == 0) ? "\x80 \x93quoted\x94 \x96 " : (i % 3 == 1) ? "caf\xe9 \xc6\xf8 " : "W\xbf\xa1 ";
    struct Font {
        int16_t size;
        uint8_t face;
    };
    for (const Font font : {Font{10, 0}, Font{24, 1}}) {
        auto m = NewGdiTextMeasurer();
        m->SelectFont(-1, font.face, font.size);
        for (const int32_t maxExtent : {0, 3, 40, 333, 1000, 100000}) {
            int32_t expected = 0, expectedWidth = 0;
            for (int32_t n = 1; n <= int32_t(text.size()); ++n) {
                const int32_t w = m->TextWidth(text.data(), n);
                if (w > maxExtent) break;
                expected = n;
                expectedWidth = w;
            }
            int32_t fit = -1, width = -1;
            ASSERT_TRUE(m->FitText(text.data(), int32_t(text.size()), maxExtent, &fit, &width));
            EXPECT_EQ(fit, expected) << "size " << font.size << " in " << maxExtent;
            EXPECT_EQ(width, expectedWidth) << "size " << font.size << " in " << maxExtent;
        }
    }
}

}  // namespace
