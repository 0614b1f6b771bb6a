// Shape fields: a line's end points and absolute bounds, its etched and plain
// looks, the rectangle's frames, fill and selection, and the filled rounded
// rectangle and oval without an outline, checked on the pixels.
#include <gtest/gtest.h>

#include "foundation/handles.h"
#include "framework/forms/group.h"
#include "framework/forms/shapefields.h"
#include "tests/framework/draw_fixture.h"
#include "tests/framework/form_fixtures.h"

namespace {

constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kEtchGrey = RGB(0x7F, 0x7F, 0x7F);

template <class T>
T* Make(uint32_t attrs, RECT bounds) {
    auto* box = new T;
    box->IBox(attrs, 1, &bounds);
    return box;
}

void SetLong(CBox* box, int32_t property, int32_t value) { box->SetProperty(property, &value, 4, kPropInt32); }

class ShapeFieldTest : public drawtest::DrawTest {
protected:
    void SetUp() override {
        DrawTest::SetUp();
        saved3D = g3DLook;
        MakeTarget(120, 80);
    }
    void TearDown() override {
        g3DLook = saved3D;
        DrawTest::TearDown();
    }
    int saved3D = 0;
};

TEST(ShapeFieldGeometry, LineEndPointsAndBounds) {
    struct Case {
        RECT bounds;
        int width;
        int direction;
        TQPoint start, end;
        RECT abs;
    };
    const Case cases[] = {
        // Horizontal: one pixel taller; vertical: one pixel wider.
        {{10, 20, 90, 20}, 1, 0, {10, 20}, {90, 20}, {10, 20, 90, 21}},
        {{30, 5, 30, 60}, 1, 0, {30, 5}, {30, 60}, {30, 5, 31, 60}},
        // Direction 1 runs from the top-right corner; 2 draws like 0.
        {{10, 10, 50, 40}, 1, 1, {50, 10}, {10, 40}, {10, 10, 50, 40}},
        {{10, 10, 50, 40}, 1, 2, {10, 10}, {50, 40}, {10, 10, 50, 40}},
        // Width 3 grows by one on every side, width 4 by two.
        {{10, 20, 90, 20}, 3, 0, {10, 20}, {90, 20}, {9, 19, 91, 21}},
        {{10, 20, 90, 20}, 4, 0, {10, 20}, {90, 20}, {8, 18, 92, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.direction * 100 + c.width);
        auto* line = new CLineField;
        SetLong(line, CLineField::kPropLineWidth, c.width);
        SetLong(line, CLineField::kPropLineDirection, c.direction);
        line->IBox(0, 1, &c.bounds);
        EXPECT_EQ(line->GetStart().x, c.start.x);
        EXPECT_EQ(line->GetStart().y, c.start.y);
        EXPECT_EQ(line->GetEnd().x, c.end.x);
        EXPECT_EQ(line->GetEnd().y, c.end.y);
        const RECT& a = line->GetFullBounds();
        EXPECT_EQ(a.left, c.abs.left);
        EXPECT_EQ(a.top, c.abs.top);
        EXPECT_EQ(a.right, c.abs.right);
        EXPECT_EQ(a.bottom, c.abs.bottom);
        line->Dispose();
    }
}

TEST(ShapeFieldGeometry, DirectionChangesRecomputeTheEndsAndWidthIsAtLeastOne) {
    auto* line = new CLineField;
    RECT r{10, 10, 50, 40};
    line->IBox(0, 1, &r);
    SetLong(line, CLineField::kPropLineDirection, 1);
    EXPECT_EQ(line->GetStart().x, 50);
    EXPECT_EQ(line->GetEnd().x, 10);
    SetLong(line, CLineField::kPropLineWidth, -3);
    line->PropertiesAllIn(nullptr, kAllInRecordsEnd);
    EXPECT_EQ(line->GetLineWidth(), 1);
    EXPECT_TRUE(line->IsA(23));
    EXPECT_TRUE(line->IsA(kFieldClassID));
    EXPECT_TRUE(line->IsA(CBox::kClassID));
    EXPECT_FALSE(line->IsA(24));
    line->Dispose();
}

TEST_F(ShapeFieldTest, AnEtchedLineIsGreyOverWhiteOnlyUnderThe3DLook) {
    g3DLook = 1;
    Clear(RGB(0, 0, 255));
    CLineField* line = Make<CLineField>(0, RECT{10, 20, 90, 20});
    line->Draw(kDrawAll);
    EXPECT_EQ(Px(50, 20), kEtchGrey);
    EXPECT_EQ(Px(50, 21), kWhite);
    EXPECT_EQ(Px(50, 22), RGB(0, 0, 255));
    line->Dispose();

    // Own colours, no 3-D look, or a wider pen: one line in the fore colour.
    struct Case {
        int look;
        uint32_t attrs;
        int width;
    };
    for (const Case c : {Case{1, kBoxOwnColours, 1}, Case{0, 0, 1}, Case{1, 0, 2}}) {
        SCOPED_TRACE(c.look * 100 + c.width);
        g3DLook = c.look;
        Clear(kWhite);
        auto* plain = new CLineField;
        SetLong(plain, CLineField::kPropLineWidth, c.width);
        const RECT r{10, 20, 90, 20};
        plain->IBox(c.attrs, 1, &r);
        SetLong(plain, kBoxPropForeClr, static_cast<int32_t>(0xFF000000u));  // red
        plain->Draw(kDrawAll);
        EXPECT_EQ(Px(50, 20), RGB(255, 0, 0));
        if (c.width == 1) EXPECT_EQ(Px(50, 21), kWhite);  // no white etch line: the surface shows through
        EXPECT_EQ(Count(kEtchGrey), 0);
        plain->Dispose();
    }
}

TEST_F(ShapeFieldTest, ASelectedSwatchShowsItsColourInsideTheFrameWithAFrameOverIt) {
    g3DLook = 0;
    CRectField* swatch = Make<CRectField>(kBoxOwnColours | kBoxSelected, RECT{10, 10, 30, 30});
    SetLong(swatch, kBoxPropBackClr, static_cast<int32_t>(0x00FF0000u));  // green
    swatch->Draw(kDrawAll);
    EXPECT_NE(Px(10, 20), kWhite);            // the plain frame
    EXPECT_NE(Px(11, 20), RGB(0, 255, 0));    // the selection frame over the colour's edge
    EXPECT_NE(Px(11, 20), kWhite);
    EXPECT_EQ(Px(12, 20), RGB(0, 255, 0));    // the colour inside
    EXPECT_EQ(Px(20, 20), RGB(0, 255, 0));
    EXPECT_EQ(Px(31, 20), kWhite);
    swatch->Dispose();

    // Not selected: the colour reaches the frame.
    Clear(kWhite);
    CRectField* plain = Make<CRectField>(kBoxOwnColours, RECT{10, 10, 30, 30});
    SetLong(plain, kBoxPropBackClr, static_cast<int32_t>(0x00FF0000u));
    plain->Draw(kDrawAll);
    EXPECT_EQ(Px(11, 20), RGB(0, 255, 0));
    plain->Dispose();
}

TEST_F(ShapeFieldTest, TheSunkenSwatchFrameNeedsThe3DLook) {
    // With attribute 0x8000 the fill starts two pixels in under the 3-D look
    // and one pixel in without it.
    for (int look : {1, 0}) {
        SCOPED_TRACE(look);
        g3DLook = look;
        Clear(kWhite);
        CRectField* swatch = Make<CRectField>(kBoxOwnColours | kBoxDefaultButton, RECT{10, 10, 30, 30});
        SetLong(swatch, kBoxPropBackClr, static_cast<int32_t>(0x0000FF00u));  // blue
        swatch->Draw(kDrawAll);
        EXPECT_EQ(Px(11, 20) == RGB(0, 0, 255), look == 0);
        EXPECT_EQ(Px(12, 20), RGB(0, 0, 255));
        swatch->Dispose();
    }
}

TEST_F(ShapeFieldTest, FilledRoundRectanglesAndOvalsHaveNoOutline) {
    for (int kind : {25, 26}) {
        SCOPED_TRACE(kind);
        Clear(kWhite);
        CBox* shape = kind == 25 ? static_cast<CBox*>(Make<CRoundRectField>(kBoxOwnColours, RECT{10, 10, 70, 50}))
                                 : static_cast<CBox*>(Make<COvalField>(kBoxOwnColours, RECT{10, 10, 70, 50}));
        SetLong(shape, kBoxPropBackClr, static_cast<int32_t>(0xFF000000u));
        shape->Draw(kDrawAll);
        // Every pixel drawn is the fill colour: no black outline.
        EXPECT_EQ(Count(RGB(0, 0, 0)), 0);
        EXPECT_GT(Count(RGB(255, 0, 0)), 1000);
        EXPECT_EQ(Px(40, 30), RGB(255, 0, 0));
        EXPECT_EQ(Px(40, 11), RGB(255, 0, 0));
        EXPECT_EQ(Px(10, 10), kWhite);  // the corner stays outside the figure
        shape->Dispose();

        // Without own colours only the outline is drawn.
        Clear(kWhite);
        CBox* outline = kind == 25 ? static_cast<CBox*>(Make<CRoundRectField>(0, RECT{10, 10, 70, 50}))
                                   : static_cast<CBox*>(Make<COvalField>(0, RECT{10, 10, 70, 50}));
        outline->Draw(kDrawAll);
        EXPECT_EQ(Px(40, 30), kWhite);
        EXPECT_NE(Px(40, 10), kWhite);
        outline->Dispose();
    }
}

}  // namespace
