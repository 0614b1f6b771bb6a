// Document geometry: long rectangles, the saturating multiply-divide, zoom
// limits, tall documents on the full coordinate range, and the slideshow's
// last page.
#include <climits>
#include <string>

#include "editor/docgeometry.h"
#include "framework/windows/commands.h"
#include "platform/scrollbar.h"
#include "platform/version.h"
#include "tests/editor/editor_fixture.h"

namespace edtest {
namespace {

// Checks the integer geometry under the editing pane, first as free functions on plain numbers and
// then through a live pane. The pane tests share one flow: make a pane of known size, give it text
// so that it is laid out, change its zoom, origin, view mode or size, then read lines, origin or
// scroll bar back. Document points and rectangles hold the vertical value first, while RECT and
// SetDocPaneOrigin take the horizontal one first.
TEST(DocGeometry, LongMulDivSaturates) {
    struct Case {
        int32_t a, b, c, result;
    };
    // Quotients are cut toward zero: 10.5 gives 10 and -10.5 gives -10. The lower limit is two
    // above INT32_MIN, so INT32_MIN*1/1 comes back changed. A zero divisor gives the limit on the
    // side of the product's sign, a zero product counting as positive. INT32_MAX*2 leaves 32 bits
    // before the division by 3 brings it back, so the product must be held wider.
    const Case cases[] = {
        {7, 3, 2, 10},                       // truncated
        {-7, 3, 2, -10},
        {INT32_MAX, 2, 1, 0x7FFFFFFF},       // above the range
        {INT32_MAX, 2, 3, 1431655764},
        {INT32_MIN, 1, 1, -2147483646},      // below -2147483646
        {-2147483646, 1, 1, -2147483646},
        {5, 0, 0, 0x7FFFFFFF},               // zero divisor, zero product
        {5, 3, 0, 0x7FFFFFFF},
        {-5, 3, 0, -2147483646},
        {100000, 100000, 100000, 100000},    // no overflow in between
    };
    for (const Case& c : cases) EXPECT_EQ(LongMulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

TEST(DocGeometry, RectanglesMeetAcrossTouchingSidesButNotTouchingTopsAndBottoms) {
    struct Case {
        tLongRect b;
        int meet;
        tLongRect section;
    };
    // The fields run top, left, bottom, right. {12, 20, 18, 30} starts at column 20, where a ends,
    // and still meets it in a section of no width; {20, 12, 30, 18} starts at row 20 and does not
    // meet it.
    const tLongRect a{10, 10, 20, 20};
    const Case cases[] = {
        {{12, 20, 18, 30}, 1, {12, 20, 18, 20}},  // touches a's right side
        {{12, 0, 18, 10}, 1, {12, 10, 18, 10}},   // touches a's left side
        {{20, 12, 30, 18}, 0, {0, 0, 0, 0}},      // touches a's bottom
        {{0, 12, 10, 18}, 0, {0, 0, 0, 0}},       // touches a's top
        {{15, 15, 25, 25}, 1, {15, 15, 20, 20}},
        {{40, 40, 50, 50}, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // Starting from -1 shows that a miss writes zeros instead of leaving the output as it was.
        tLongRect out{-1, -1, -1, -1};
        EXPECT_EQ(SectLongRect(&a, &c.b, &out), c.meet);
        EXPECT_TRUE(SameLongRect(&out, &c.section)) << out.top << " " << out.left << " " << out.bottom << " " << out.right;
        EXPECT_EQ(SectLongRect(&a, &c.b, nullptr), c.meet);
    }
    EXPECT_EQ(SameLongRect(&a, nullptr), 0);
    // Both far edges count as inside for a point, unlike the touching bottom of two rectangles.
    tLongPoint corner{20, 20};
    EXPECT_EQ(LongPtInLongRect(&a, &corner), 1);
    tLongRect u;
    // The two lie apart, so the union also covers the gap from 20 to 40.
    const tLongRect far{40, 40, 50, 50};
    UnionLongRect(&a, &far, &u);
    const tLongRect both{10, 10, 50, 50};
    EXPECT_TRUE(SameLongRect(&u, &both));
}

TEST(DocGeometry, ScaleToFitTakesTheTighterSide) {
    // The width allows 300/600 = 50 % and the height 200/800 = 25 %; the smaller one is the
    // answer.
    const RECT page{0, 0, 600, 800};
    const RECT pane{0, 0, 300, 200};
    EXPECT_EQ(ScaleToFitRect(&page, &pane), 25);
    EXPECT_EQ(ScaleToFitRect(nullptr, &pane), 100);
    const RECT empty{5, 5, 5, 9};
    EXPECT_EQ(ScaleToFitRect(&empty, &pane), 100);
    // With a width of -300 the ratios are -50 % and 25 %; the expected 50 is the width's ratio
    // without its sign, not the 25 of the height.
    const RECT flipped{0, 0, -300, 200};
    EXPECT_EQ(ScaleToFitRect(&page, &flipped), 50);
}

TEST(DocGeometry, ThePlatformIsOfTheNTFamily) {
    OSVERSIONINFOA info{};
    EXPECT_FALSE(GetVersionExA(&info));  // the size field must be set
    info.dwOSVersionInfoSize = sizeof info;
    ASSERT_TRUE(GetVersionExA(&info));
    EXPECT_EQ(info.dwPlatformId, VER_PLATFORM_WIN32_NT);
}

using Geometry = EditorTest;

TEST_F(Geometry, ZoomIsClampedAndLaysTheDocumentOutAgain) {
    MakePane(300);
    SetText(std::string(100, 'w'));
    ASSERT_EQ(pane->Lines().size(), 2u);
    struct Case {
        int16_t asked;
        int32_t scale;
    };
    // Requests outside 20 to 500 are pulled to the nearer limit, and those inside are kept as
    // asked.
    for (const Case& c : {Case{10, 20}, Case{1000, 500}, Case{200, 200}, Case{100, 100}}) {
        pane->SetViewScaling(c.asked);
        EXPECT_EQ(pane->GetScale(), c.scale) << c.asked;
    }
    // At 200 % a character is 10 pixels and the margins 20: 25 characters fit,
    // and the word is cut one before.
    pane->SetViewScaling(200);
    // With 24 characters to a line, 100 make four full lines (96) and a fifth holding the last 4.
    EXPECT_EQ(pane->Lines().size(), 5u);
    EXPECT_EQ(pane->Lines()[1].start, 24);
    EXPECT_EQ(pane->Lines()[1].bottom - pane->Lines()[1].top, 24);
}

TEST_F(Geometry, ATallDocumentScrollsOneToOneOverItsWholeHeight) {
    MakePane(300, 200);
    ASSERT_EQ(pane->GetCoordMax(), 0x7FFFFFC0);
    std::string text;
    for (int i = 0; i < 3000; ++i) text += "row\r";
    SetText(text);
    const int32_t height = pane->GetDocHeight();
    ASSERT_GT(height, 32000);
    // The last pixel row of the document has to survive the way to scroll coordinates and back
    // unchanged; a scaled or 16-bit mapping would lose it.
    tLongPoint end{height - 1, 0};
    TQPoint scroll;
    pane->DocPtToScrollPt(&end, &scroll);
    EXPECT_EQ(scroll.y, height - 1);
    tLongPoint back;
    pane->ScrollPtToDocPt(&scroll, &back);
    EXPECT_EQ(back.v, height - 1);
    // Scrolled to the end, the last lines are in view.
    pane->SetDocPaneOrigin(0, height, 0);
    tLongRect visible;
    pane->GetScrollDocRect(&visible);
    EXPECT_GE(visible.bottom, pane->Lines().back().bottom);
    tSelectInfo last;
    tLongPoint p{visible.bottom - 1, 20};
    ASSERT_EQ(pane->DocPointToInfo(&p, &last), 1);
    EXPECT_GE(last.line, 2999);
}

TEST_F(Geometry, TheScrollBarsMoveTheViewOverTheDocument) {
    MakePane(300, 200);
    std::string text;
    for (int i = 0; i < 200; ++i) text += "row\r";
    SetText(text);
    pane->AdjustBounds();
    const HWND h = pane->GetWindHnd();
    int low = -1, high = -1;
    GetScrollRange(h, SB_VERT, &low, &high);
    tLongRect visible;
    pane->GetScrollDocRect(&visible);
    EXPECT_EQ(low, 0);
    // The top of the range is the furthest origin, not the document height: what lies below the
    // view, plus one.
    EXPECT_EQ(high, pane->GetDocHeight() - (visible.bottom - visible.top) + 1);
    int line = 0, page = 0;
    pane->GetScrollAmount(1, &line, &page);
    // The line-up step below starts from one page down, so a page must exceed a line or the origin
    // would stop at 0 before moving a whole line.
    ASSERT_GT(page, line);
    pane->ScrollAction(kCmdPageDown, 0);
    tLongPoint origin;
    pane->GetDocPaneOrigin(&origin);
    EXPECT_EQ(origin.v, page);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), page);
    pane->ScrollAction(kCmdLineUp, 0);
    pane->GetDocPaneOrigin(&origin);
    EXPECT_EQ(origin.v, page - line);
    pane->ScrollAction(kCmdBottom, 0);
    pane->GetDocPaneOrigin(&origin);
    // The bottom command goes to the very end of the range read earlier, which holds only because
    // the text has not changed since.
    EXPECT_EQ(origin.v, high);
    pane->GetScrollDocRect(&visible);
    EXPECT_GE(visible.bottom, pane->Lines().back().bottom);
    // Moving the caret to the top scrolls back, and the bar follows.
    pane->MoveCursor(kMoveDocStart, 0);
    pane->GetDocPaneOrigin(&origin);
    EXPECT_EQ(origin.v, 0);
    EXPECT_EQ(GetScrollPos(h, SB_VERT), 0);
}

TEST_F(Geometry, TheLastSlideOfExactlyThreePagesIsTheThird) {
    MakePane(300, 200);
    SetText("x\r");
    pane->SetViewMode(kViewPage);
    // Read after the switch to page view, as the loop and the expected origins are all multiples
    // of it.
    const int32_t page = pane->GetPageHeight();
    ASSERT_GT(page, 0);
    // Grow the text until it fills three pages exactly.
    for (int guard = 0; pane->GetDocHeight() < 3 * page && guard < 5000; ++guard)
        Insert(int32_t(pane->HowMuchData()), "x\r");
    // The loop ends at the first height not below three pages, or when the guard runs out;
    // equality rules out both an overshoot and an early stop.
    ASSERT_EQ(pane->GetDocHeight(), 3 * page);
    pane->HandleSlideCommand(723);
    tLongPoint origin;
    pane->GetDocPaneOrigin(&origin);
    // Pages start at 0, page and 2 * page. Dividing the height by the page gives 3, but a fourth
    // page would start where the text ends, so the last one is at 2 * page.
    EXPECT_EQ(origin.v, 2 * page);
    pane->HandleSlideCommand(720);  // next: stays on the last page
    pane->GetDocPaneOrigin(&origin);
    EXPECT_EQ(origin.v, 2 * page);
    pane->HandleSlideCommand(721);
    pane->GetDocPaneOrigin(&origin);
    EXPECT_EQ(origin.v, page);
    pane->HandleSlideCommand(722);
    pane->GetDocPaneOrigin(&origin);
    EXPECT_EQ(origin.v, 0);
}

TEST_F(Geometry, SettingTheSameViewModeAgainChangesNothingButTheAuthorMode) {
    MakePane(300);
    SetText("some text\r");
    pane->SetViewMode(kViewPageLayout);
    // A copy, so that the second call cannot alter what it is compared with.
    const std::vector<tLineRec> lines = pane->Lines();
    const int32_t height = pane->GetDocHeight();
    pane->SetViewMode(kViewPageLayout);
    EXPECT_EQ(pane->Lines(), lines);
    EXPECT_EQ(pane->GetDocHeight(), height);
    EXPECT_EQ(pane->GetPagePadding().top, 12);
    pane->SetViewMode(kViewNormal);
    EXPECT_EQ(pane->GetPagePadding().top, 6);
    // The first line starts right below the top padding, so going from 12 to 6 must also have
    // moved the lines.
    EXPECT_EQ(pane->Lines()[0].top, 6);
}

// A narrower pane lays its text out again and keeps the text that was at the
// top of the view where it was on the screen.
TEST_F(EditorTest, ResizingKeepsTheTopOfTheViewInPlace) {
    MakePane(300, 200);
    std::string text;
    for (int i = 0; i < 900; ++i) text += "word" + std::to_string(i % 10) + " ";
    SetText(text);
    const size_t linesBefore = pane->Lines().size();
    // Copied before the resize, which replaces the line list.
    const tLineRec anchorLine = pane->Lines()[20];
    pane->SetDocPaneOrigin(0, anchorLine.top + 4, 0);
    tLongPoint origin;
    pane->GetDocPaneOrigin(&origin);
    ASSERT_EQ(origin.v, anchorLine.top + 4);
    tSelectInfo top;
    ASSERT_EQ(pane->DocPointToInfo(&origin, &top), 1);
    const int32_t offset = top.offset;
    // The text offset is what ties the two layouts together, as line numbers change their meaning
    // when the text is wrapped anew.
    ASSERT_EQ(offset, anchorLine.start);
    pane->SetSizing(kSizeStretch, kSizeStretch);
    pane->AdjustSize(-100, 0);
    ASSERT_GT(pane->Lines().size(), linesBefore);  // laid out again, narrower
    tSelectInfo again;
    ASSERT_EQ(pane->OffsetToInfo(offset, top.eolSense, &again), 1);
    // The words above now need more lines and push this one down, so keeping the old origin could
    // not pass the next check.
    ASSERT_GT(again.lineRect.top, anchorLine.top + 4);
    pane->GetDocPaneOrigin(&origin);
    // Before the resize the line's top was 4 pixels above the view's top: top - (top + 4) = -4.
    // The same distance must hold now.
    EXPECT_EQ(again.lineRect.top - origin.v, -4);
}

}  // namespace
}  // namespace edtest
