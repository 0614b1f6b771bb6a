// Frame styles line by line, the flat looks of low-colour displays, coloured
// buttons, highlight frames, pop-up placement and the small calendar.
#include <string>
#include <vector>

#include "framework/graphics/frames.h"
#include "tests/framework/draw_fixture.h"

namespace drawtest {
namespace {

class Frames : public DrawTest {
protected:
    // Pixel colours a style leaves in the rect (10, 10) - (50, 40): w 40, h 30.
    static constexpr RECT kBox{10, 10, 50, 40};
    struct Pixel {
        int x, y;
        char colour;  // H highlight, S shadow, F button face, T window text, W white (untouched)
    };
    COLORREF Colour(char c) const {
        switch (c) {
            case 'H': return Sys(COLOR_BTNHIGHLIGHT);
            case 'S': return Sys(COLOR_BTNSHADOW);
            case 'F': return Sys(COLOR_BTNFACE);
            case 'T': return Sys(COLOR_WINDOWTEXT);
            default: return RGB(255, 255, 255);
        }
    }
    void Expect(int style, const std::vector<Pixel>& pixels) {
        for (const Pixel& p : pixels)
            EXPECT_EQ(Px(p.x, p.y), Colour(p.colour)) << "style " << style << " at " << p.x << "," << p.y;
    }
};

TEST_F(Frames, ThreeDStylesDrawTheirLines) {
    struct StyleCase {
        int style;
        std::vector<Pixel> pixels;
        char foreAfter;
    };
    const StyleCase cases[] = {
        {0,
         {{10, 10, 'F'}, {10, 40, 'H'}, {10, 13, 'H'}, {11, 11, 'H'}, {12, 10, 'H'}, {48, 10, 'H'}, {49, 10, 'F'},
          {49, 12, 'S'}, {49, 39, 'S'}, {49, 40, 'F'}, {49, 11, 'T'}, {50, 12, 'T'}, {50, 40, 'T'}, {11, 40, 'F'}, {30, 40, 'F'},
          {30, 25, 'F'}},
         'T'},
        {1, {{10, 13, 'H'}, {48, 10, 'H'}, {49, 39, 'S'}, {49, 40, 'W'}, {50, 39, 'T'}, {50, 40, 'W'}, {30, 40, 'W'}},
         'T'},
        {2, {{10, 10, 'F'}, {49, 39, 'F'}, {30, 25, 'F'}}, 'F'},  // only the fill, in button face
        {3,
         {{10, 10, 'H'}, {49, 10, 'H'}, {10, 39, 'H'}, {11, 11, 'H'}, {48, 11, 'H'}, {11, 38, 'H'}, {12, 38, 'S'},
          {48, 38, 'S'}, {48, 12, 'S'}, {11, 39, 'S'}, {49, 39, 'S'}, {49, 11, 'S'}, {30, 25, 'F'}},
         'T'},
        {4, {{10, 10, 'S'}, {11, 11, 'S'}, {11, 38, 'S'}, {12, 38, 'F'}, {48, 12, 'F'}, {49, 39, 'H'}, {49, 11, 'H'},
             {11, 39, 'H'}},
         'T'},
        {5,
         {{10, 10, 'S'}, {48, 10, 'S'}, {49, 10, 'F'}, {10, 38, 'S'}, {10, 39, 'F'}, {11, 11, 'H'}, {11, 37, 'H'},
          {11, 38, 'S'}, {48, 11, 'S'}, {49, 39, 'H'}, {49, 11, 'H'}},
         'T'},
        {6, {{10, 10, 'T'}, {49, 39, 'T'}, {49, 10, 'T'}, {11, 11, 'F'}, {30, 25, 'F'}}, 'T'},
        {7, {{10, 10, 'F'}, {49, 39, 'F'}}, 'T'},
        {8,
         {{10, 10, 'H'}, {48, 10, 'H'}, {49, 10, 'T'}, {10, 38, 'H'}, {10, 39, 'T'}, {11, 38, 'S'}, {48, 11, 'S'},
          {49, 39, 'T'}},
         'T'},
        {9,
         {{11, 39, 'S'}, {49, 39, 'S'}, {49, 11, 'S'}, {12, 11, 'S'}, {11, 11, 'S'}, {11, 38, 'S'}, {49, 10, 'T'},
          {10, 10, 'T'}, {10, 39, 'T'}, {30, 25, 'F'}},
         'T'},
        {10, {{48, 10, 'S'}, {49, 10, 'F'}, {10, 38, 'S'}, {10, 39, 'F'}, {11, 39, 'H'}, {49, 39, 'H'}, {49, 11, 'H'}},
         'H'},
        {11, {{48, 10, 'H'}, {10, 38, 'H'}, {10, 39, 'S'}, {49, 10, 'S'}, {49, 39, 'S'}, {11, 11, 'F'}}, 'S'},
    };
    for (const StyleCase& c : cases) {
        Clear(RGB(255, 255, 255));
        DrawFramedBox(&kBox, c.style, 0, 1, 0);
        Expect(c.style, c.pixels);
        EXPECT_EQ(RGB(gForeColour.red, gForeColour.green, gForeColour.blue), Colour(c.foreAfter)) << c.style;
        // Nothing outside the box and its tab strip is touched.
        EXPECT_EQ(Ink(RECT{0, 0, 200, 10}) + Ink(RECT{0, 41, 200, 120}) + Ink(RECT{51, 0, 200, 120}) +
                      Ink(RECT{0, 0, 10, 120}),
                  0)
            << c.style;
    }
}

TEST_F(Frames, EraseAndNoFillFlags) {
    Clear(RGB(255, 0, 0));
    TQRGBBackColour(TQRGBColour{0, 0, 255, 0});
    DrawFramedBox(&kBox, kFrameRaised, 1, 1, 0);
    EXPECT_EQ(Px(30, 25), RGB(0, 0, 255));  // erased with the background colour
    Clear(RGB(255, 0, 0));
    DrawFramedBox(&kBox, kFrameRaised, 0, 1, 1);
    EXPECT_EQ(Px(30, 25), RGB(255, 0, 0));  // no fill: the inside stays
    EXPECT_EQ(Px(10, 10), Sys(COLOR_BTNHIGHLIGHT));
}

TEST_F(Frames, LowColourDisplaysGetTheFlatLook) {
    struct DepthCase {
        int depth;
        int threeD;
        bool flat;
    };
    for (const DepthCase& d : {DepthCase{1, 1, true}, DepthCase{4, 1, false}, DepthCase{32, 0, true},
                               DepthCase{8, 1, false}}) {
        QvSetReportedColorDepth(d.depth);
        Clear(RGB(255, 0, 0));
        DrawFramedBox(&kBox, kFrameRaised, 0, d.threeD, 0);
        const char* label = d.flat ? "flat" : "3-D";
        // Flat: the rect erased in the background colour and framed in text colour.
        EXPECT_EQ(Px(30, 25), d.flat ? RGB(255, 255, 255) : Sys(COLOR_BTNFACE)) << d.depth << label;
        EXPECT_EQ(Px(10, 10), d.flat ? Sys(COLOR_WINDOWTEXT) : Sys(COLOR_BTNHIGHLIGHT)) << d.depth << label;
    }

    QvSetReportedColorDepth(1);
    const int a = 15;  // half the height
    Clear(RGB(255, 0, 0));
    DrawFramedBox(&kBox, kFrameFillOnly, 0, 1, 0);
    EXPECT_EQ(Count(RGB(255, 255, 255)), 40 * 30);

    // Style 2: left and top edges and a slanted line from (right - a, top).
    Clear(RGB(255, 255, 255));
    DrawFramedBox(&kBox, kFrameFlatOnly, 0, 1, 0);
    Expect(2, {{10, 10, 'T'}, {10, 39, 'T'}, {11, 10, 'T'}, {34, 10, 'T'}, {35, 10, 'T'}, {30, 25, 'W'},
               {49, 39, 'W'}});
    EXPECT_GT(Count(Sys(COLOR_WINDOWTEXT), RECT{36, 11, 70, 41}), 20);  // the slant runs past the right edge

    // Style 0 first wipes a previous shadow below and right of the tab.
    Clear(RGB(255, 0, 0));
    DrawFramedBox(&kBox, kFrameFrontTab, 0, 1, 0);
    EXPECT_EQ(Px(11, 40), RGB(255, 255, 255));
    EXPECT_EQ(Px(65, 40), RGB(255, 255, 255));  // (left + 1, bottom, w + a, 1)
    EXPECT_EQ(Px(66, 40), RGB(255, 0, 0));
    EXPECT_EQ(Px(51, 39), RGB(255, 255, 255));  // (right + 1, top + a + 1, 1, h - a)
    EXPECT_EQ(Px(51, 11), RGB(255, 0, 0));

    // Style 1: its slant ends at (right + 1, top + a + 1).
    Clear(RGB(255, 255, 255));
    DrawFramedBox(&kBox, kFrameBackTab, 0, 1, 0);
    EXPECT_EQ(Count(Sys(COLOR_WINDOWTEXT), RECT{36, 11, 70, 41}),
              Count(Sys(COLOR_WINDOWTEXT), RECT{36, 11, 52, 10 + a + 1}));
    EXPECT_GT(Count(Sys(COLOR_WINDOWTEXT), RECT{36, 11, 52, 10 + a + 1}), 8);
}

TEST_F(Frames, ColouredButtonBevels) {
    const TQRGBColour colour{200, 50, 0, 0};
    DrawColouredButton(&kBox, kFrameRaised, colour, 0);
    EXPECT_EQ(Px(10, 10), RGB(255, 150, 100));  // lighter: +100, capped at 255
    EXPECT_EQ(Px(11, 38), RGB(255, 150, 100));
    EXPECT_EQ(Px(49, 39), RGB(100, 0, 0));  // darker: -100, floored at 0
    EXPECT_EQ(Px(48, 12), RGB(100, 0, 0));
    EXPECT_EQ(Px(30, 25), RGB(200, 50, 0));
    EXPECT_EQ(RGB(gForeColour.red, gForeColour.green, gForeColour.blue), Sys(COLOR_WINDOWTEXT));

    Clear(RGB(255, 255, 255));
    DrawColouredButton(&kBox, kFrameSunken, colour, 0);
    EXPECT_EQ(Px(10, 10), RGB(100, 0, 0));
    EXPECT_EQ(Px(12, 38), RGB(200, 50, 0));
    EXPECT_EQ(Px(49, 39), RGB(255, 150, 100));

    // With a frame, the bevel moves one pixel in.
    Clear(RGB(255, 255, 255));
    TQSetStdColourBack(COLOR_HIGHLIGHT, 0);
    DrawColouredButton(&kBox, kFrameRaised, colour, 1);
    EXPECT_EQ(Px(10, 10), Sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(Px(11, 11), RGB(255, 150, 100));
    EXPECT_EQ(Px(48, 38), RGB(100, 0, 0));
}

TEST_F(Frames, PaintLineSkipsEmptyLines) {
    TQRGBForeColour(TQRGBColour{0, 0, 0, 0});
    PaintLine(5, 5, 0, 10);
    PaintLine(5, 5, 10, -1);
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), 0);
    PaintLine(5, 5, 10, 2);
    EXPECT_EQ(Count(RGB(0, 0, 0)), 20);
}

TEST_F(Frames, HighlightFrameInvertsEachPixelOnce) {
    RECT r = kBox;
    TQHiliteRect(&r, 2, 3);
    EXPECT_EQ(r.left, 12);
    EXPECT_EQ(r.bottom, 38);
    EXPECT_EQ(Count(RGB(0, 0, 0)), 36 * 26 - 30 * 20);
    EXPECT_EQ(Px(12, 12), RGB(0, 0, 0));
    EXPECT_EQ(Px(47, 37), RGB(0, 0, 0));
    EXPECT_EQ(Px(15, 15), RGB(255, 255, 255));
    TQHiliteRect(&r, 0, 3);
    EXPECT_EQ(Count(RGB(0, 0, 0)), 0);
}

TEST_F(Frames, PopUpPlacementStaysOnScreen) {
    const RECT screen{0, 0, 1024, 768};
    struct Case {
        TQPoint where;
        int w, h;
        RECT want;
    };
    const Case cases[] = {
        {{1000, 700}, 300, 200, {724, 568, 1024, 768}},
        {{10, 20}, 300, 200, {10, 20, 310, 220}},
        {{100, 700}, 300, 800, {100, 0, 400, 800}},     // taller than its place above: to the top
        {{200, 10}, 900, 100, {0, 10, 900, 110}},      // wider than the room on its left: to the left
        {{724, 568}, 300, 200, {724, 568, 1024, 768}},  // exactly fitting stays
    };
    for (const Case& c : cases) {
        RECT out;
        SmartPlaceDialog(&out, c.where, c.w, c.h, &screen);
        EXPECT_EQ(out.left, c.want.left) << c.where.x << "," << c.where.y;
        EXPECT_EQ(out.top, c.want.top) << c.where.x << "," << c.where.y;
        EXPECT_EQ(out.right, c.want.right) << c.where.x << "," << c.where.y;
        EXPECT_EQ(out.bottom, c.want.bottom) << c.where.x << "," << c.where.y;
    }
    RECT work, out;
    SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
    SmartPlaceDialog(&out, TQPoint{work.right - 10, work.bottom - 10}, 100, 50, nullptr);
    EXPECT_EQ(out.right, work.right);
    EXPECT_EQ(out.bottom, work.bottom);
}

TEST_F(Frames, SmallCalendarLaysOutTheMonth) {
    struct Case {
        int month, year, first;
        int offset, days, rows;
    };
    const Case cases[] = {
        {2, 2004, 1, 0, 29, 5},  // a Sunday the first, Sunday first
        {1, 2004, 1, 4, 31, 5},  // a Thursday
        {1, 2004, 2, 3, 31, 5},  // Monday first
        {8, 2003, 1, 5, 31, 6},  // a Friday: six rows
        {2, 2009, 1, 0, 28, 4},  // four full weeks
    };
    const RECT rect{0, 0, 140, 120};
    for (const Case& c : cases) {
        tSmallCalendarLayout l{};
        ASSERT_TRUE(SmallCalendarLayout(&rect, c.month, c.year, c.first, &l)) << c.month << "/" << c.year;
        EXPECT_EQ(l.offset, c.offset) << c.month << "/" << c.year;
        EXPECT_EQ(l.days, c.days) << c.month << "/" << c.year;
        EXPECT_EQ(l.rows, c.rows) << c.month << "/" << c.year;
        EXPECT_EQ(l.rowHeight, (120 - 3) / (c.rows + 2));
        EXPECT_EQ(l.colWidth, 20);
    }
    tSmallCalendarLayout l{};
    const RECT narrow{0, 0, 27, 100};
    EXPECT_FALSE(SmallCalendarLayout(&narrow, 2, 2004, 1, &l));
    DrawSmallCalendar(&narrow, 2, 2004, 1);
    EXPECT_EQ(Ink(RECT{0, 0, 200, 120}), 0);
}

TEST_F(Frames, SmallCalendarDrawsTitleWeekdaysRuleAndDays) {
    const RECT rect{0, 0, 140, 117};
    DrawSmallCalendar(&rect, 2, 2004, 1);
    tSmallCalendarLayout l{};
    ASSERT_TRUE(SmallCalendarLayout(&rect, 2, 2004, 1, &l));
    const int rh = l.rowHeight;  // (117 - 3) / 7 = 16
    ASSERT_EQ(rh, 16);
    EXPECT_GT(Ink(RECT{0, 0, 140, rh}), 20);                // "Feb 2004"
    EXPECT_GT(Ink(RECT{0, rh, 20, 2 * rh}), 5);             // "S"
    EXPECT_EQ(Count(RGB(0, 0, 0), RECT{0, 2 * rh + 1, 140, 2 * rh + 2}), 140);  // the rule
    EXPECT_GT(Ink(RECT{0, 2 * rh + 2, 20, 3 * rh + 2}), 3);  // "1" in the first cell
    EXPECT_GT(Ink(RECT{0, 2 * rh + 2 + 4 * rh, 20, 2 * rh + 2 + 5 * rh}), 3);  // "29", a Sunday, row five
    EXPECT_EQ(Ink(RECT{20, 2 * rh + 2 + 4 * rh, 140, 117}), 0);  // nothing after the 29th
    EXPECT_EQ(gSize, 0);  // the caller's size is back
}

}  // namespace
}  // namespace drawtest
