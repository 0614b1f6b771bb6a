// The region: rectangles united and cut out answer hit tests as the shape
// they make; copies are independent of their source.
#include <gtest/gtest.h>

#include "editor/tqregion.h"

namespace {

// Builds a region from two rectangles with a hole cut in one, then checks points and rectangles
// against that shape. Copies must keep it after the source is reset. An operation with nothing to
// work on, such as a null rectangle, a cut from an empty region or adding an empty region, returns
// 0.
TEST(TQRegion, UnitesAndCutsRectangles) {
    TQRegion region;
    EXPECT_TRUE(region.IsEmpty());
    EXPECT_EQ(region.PointInside(TQPoint{1, 1}), 0);
    EXPECT_EQ(region.ExcludeRect(nullptr), 0);
    RECT none{0, 0, 5, 5};
    EXPECT_EQ(region.ExcludeRect(&none), 0);  // nothing to cut from
    EXPECT_EQ(region.AddRect(nullptr), 0);
    const RECT a{0, 0, 10, 10}, b{20, 0, 30, 10}, hole{2, 2, 4, 4};
    ASSERT_EQ(region.AddRect(&a), 1);
    ASSERT_EQ(region.AddRect(&b), 1);
    ASSERT_EQ(region.ExcludeRect(&hole), 1);
    struct Case {
        int x, y, inside;
    };
    // Right and bottom edges lie outside: (9,9) is in, (10,5) is not. So the hole ends before
    // (4,4).
    const Case cases[] = {
        {0, 0, 1}, {9, 9, 1}, {10, 5, 0}, {15, 5, 0}, {20, 0, 1}, {29, 9, 1}, {30, 5, 0}, {3, 3, 0}, {4, 4, 1},
    };
    for (const Case& c : cases) EXPECT_EQ(region.PointInside(TQPoint{c.x, c.y}), c.inside) << c.x << "," << c.y;
    // Touching is enough: overB shares only 25 to 30 by 5 to 10 with b.
    const RECT gap{11, 1, 19, 9}, overB{25, 5, 40, 20};
    EXPECT_EQ(region.RectInside(&gap), 0);
    EXPECT_NE(region.RectInside(&overB), 0);

    TQRegion copy(&region);
    region.Reset();
    EXPECT_TRUE(region.IsEmpty());
    EXPECT_EQ(copy.PointInside(TQPoint{25, 5}), 1);
    EXPECT_EQ(copy.PointInside(TQPoint{3, 3}), 0);
    TQRegion emptyCopy(&region);
    EXPECT_TRUE(emptyCopy.IsEmpty());
    EXPECT_EQ(emptyCopy.AddRgn(&region), 0);
    EXPECT_EQ(emptyCopy.AddRgn(&copy), 1);
    EXPECT_EQ(emptyCopy.PointInside(TQPoint{0, 0}), 1);
}

}  // namespace
