// The box base's drawing: text placement, underline, password text, filling,
// tracking with the button already up, and fitting the font to the box.
#include <gtest/gtest.h>

#include <string>

#include "framework/forms/box.h"
#include "tests/framework/draw_fixture.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);

class BoxDrawTest : public drawtest::DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        MakeTarget(240, 60);
    }
    CBox* Box(uint32_t attrs, RECT r) {
        auto* box = new CBox;
        box->IBox(attrs, 1, &r);
        return box;
    }
    // The leftmost and rightmost columns with ink in the rows [top, bottom).
    std::pair<int, int> InkColumns(int top, int bottom) const {
        int first = -1, last = -1;
        for (int x = 0; x < width_; ++x)
            for (int y = top; y < bottom; ++y)
                if (Px(x, y) != kWhite) {
                    if (first < 0) first = x;
                    last = x;
                }
        return {first, last};
    }
};

TEST_F(BoxDrawTest, CentredUnderlinedTextIsUnderlinedOnlyAsFarAsItReaches) {
    CBox* box = Box(kBoxCentred | kBoxUnderline, RECT{10, 5, 230, 45});
    const std::string text = "Mid";
    box->DrawStringInBox(&box->GetContentsRect(), text.data(), static_cast<int32_t>(text.size()));
    const auto [first, last] = InkColumns(0, 60);
    ASSERT_GE(first, 0);
    // Centred: the ink sits in the middle of the box, and the underline ends
    // where the text ends, far from the box's right edge.
    const int width = TQTextWidth(text.data(), static_cast<long>(text.size()));
    EXPECT_NEAR((first + last) / 2, 120, width / 2 + 2);
    EXPECT_LT(last, 120 + width);
    EXPECT_LT(last, 200);
    box->Dispose();
}

TEST_F(BoxDrawTest, PasswordTextShowsOneAsteriskPerByte) {
    CBox* secret = Box(kBoxPassword, RECT{10, 5, 230, 45});
    secret->DrawStringInBox(&secret->GetContentsRect(), "abcd", 4);
    const int secretInk = Ink(RECT{0, 0, width_, height_});
    const auto secretColumns = InkColumns(0, 60);
    secret->Dispose();

    Clear(kWhite);
    CBox* plain = Box(0, RECT{10, 5, 230, 45});
    plain->DrawStringInBox(&plain->GetContentsRect(), "****", 4);
    EXPECT_EQ(Ink(RECT{0, 0, width_, height_}), secretInk);
    EXPECT_EQ(InkColumns(0, 60), secretColumns);
    plain->Dispose();
}

TEST_F(BoxDrawTest, FillingUsesOwnColoursOrTheHighlight) {
    CBox* own = Box(kBoxOwnColours, RECT{10, 10, 50, 40});
    int32_t back = static_cast<int32_t>(0x00FF0000u);  // green as a long colour
    own->SetProperty(kBoxPropBackClr, &back, 4, kPropInt32);
    own->FillContents();
    EXPECT_EQ(Px(30, 25), RGB(0, 255, 0));
    own->Dispose();

    CBox* selected = Box(kBoxSelected, RECT{60, 10, 100, 40});
    selected->FillContents();
    EXPECT_EQ(Px(80, 25), Sys(COLOR_HIGHLIGHT));
    EXPECT_EQ(Px(60, 25), kWhite);  // one pixel left out on each side
    selected->Dispose();

    Clear(kWhite);
    CBox* clear = Box(kBoxTransparent | kBoxOwnColours, RECT{10, 10, 50, 40});
    clear->FillContents();
    EXPECT_EQ(Ink(RECT{0, 0, width_, height_}), 0);
    clear->Dispose();
}

TEST_F(BoxDrawTest, TrackingWithTheButtonUpAnswersReleasedInsideAndDrawsNothing) {
    CBox* box = Box(0, RECT{10, 10, 50, 40});
    EXPECT_EQ(box->TrackButton(), 1);
    EXPECT_EQ(Ink(RECT{0, 0, width_, height_}), 0);
    box->Dispose();
}

TEST_F(BoxDrawTest, TheLargestFontSizeFitsTheBoxAndGrowsWithIt) {
    CBox* small = Box(0, RECT{0, 0, 60, 20});
    CBox* large = Box(0, RECT{0, 0, 220, 60});
    const int16_t smallSize = small->GetLargestFontSize("Fit", 3);
    const int16_t largeSize = large->GetLargestFontSize("Fit", 3);
    EXPECT_GT(smallSize, 0);
    EXPECT_GT(largeSize, smallSize);
    EXPECT_EQ(small->GetLargestFontSize(nullptr, 0), -1);  // a plain box holds no text
    // At the answered size the text fits the contents.
    small->SetLargestFontSize("Fit", 3);
    small->SetFont();
    RECT r{};
    TQGetTextSize("Fit", 3, &r, 60);
    EXPECT_LT(r.right - r.left, 60);
    EXPECT_LT(r.bottom - r.top, 20);
    small->Dispose();
    large->Dispose();
}

}  // namespace
