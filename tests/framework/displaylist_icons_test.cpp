// The icon modes of the display list: arrow-key navigation scores, Home and
// End, nudging with the status text, the document bounds and lining up.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/tables/displaylist.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/table_fixture.h"

namespace {

using tabletest::NumberSource;

// Items 32 x 32 at points the test sets; the one display column is the icon.
class Icons : public CDisplayList {
public:
    int GetDSCellBounds(long dsRow, long dsCol, RECT* r) override {
        const auto at = points.find(dsRow);
        if (at == points.end()) return 0;
        const TQPoint p = at->second;
        if (dsCol == kColAnchor) *r = RECT{p.x, p.y, p.x, p.y};
        else *r = RECT{p.x - 16, p.y - 16, p.x + 16, p.y + 16};
        return 1;
    }
    int SetDSPoint(long dsRow, TQPoint pt) override {
        points[dsRow] = pt;
        return 1;
    }
    void StatusDisplayCoordinates(TQPoint* pt) override {
        status.push_back(pt ? "(" + std::to_string(pt->x) + ", " + std::to_string(pt->y) + ")" : "");
    }
    std::map<long, TQPoint> points;
    std::vector<std::string> status;
};

const long kColumns[] = {0, -1};

class IconModeTest : public fwtest::FrameworkTest {
protected:
    NumberSource source{{{0, 1, 2, 3}}};
    Icons* Make(std::map<long, TQPoint> points) {
        CWin* w = Window("icons");
        auto* l = new Icons;
        l->points = std::move(points);
        RECT r{0, 0, 300, 200};
        EXPECT_EQ(l->IDisplayList(&r, w, &source, kColumns), 0);
        l->SetDisplayMode(kDisplayLargeIcons);
        l->RebuildListFromDS();
        return l;
    }
};

TEST_F(IconModeTest, UpPicksTheItemWithTheLowestWeightedDistanceAbove) {
    // Row 1 is 30 straight above row 0 (score 30); row 2 is 10 above and 5 to
    // the right (score 5 x 10 + 10 = 60); row 3 is below.
    Icons* l = Make({{0, {100, 100}}, {1, {100, 70}}, {2, {105, 90}}, {3, {100, 150}}});
    l->SetCurrentItem(0, 1, 1, 0);
    l->DoKeyDown(0, VK_UP);
    EXPECT_EQ(l->VexRowToDSRow(l->GetCurrentRow()), 1);
    EXPECT_EQ(l->CountRowMapSelections(), 1);
    l->DoKeyDown(0, VK_UP);
    EXPECT_EQ(l->VexRowToDSRow(l->GetCurrentRow()), 1) << "nothing above: no move";
    l->DoKeyDown(0, VK_RIGHT);
    EXPECT_EQ(l->VexRowToDSRow(l->GetCurrentRow()), 2);
    l->DoKeyDown(0, VK_HOME);
    EXPECT_EQ(l->VexRowToDSRow(l->GetCurrentRow()), 2) << "Home with a current item keeps it";
    l->DoKeyDown(0, VK_END);
    EXPECT_EQ(l->VexRowToDSRow(l->GetCurrentRow()), 2);
}

TEST_F(IconModeTest, HomeAndEndWithoutACurrentItemPickTheNearestToTheCorners) {
    Icons* l = Make({{0, {100, 100}}, {1, {20, 30}}, {2, {250, 180}}});
    l->DoKeyDown(0, VK_END);
    EXPECT_EQ(l->VexRowToDSRow(l->GetCurrentRow()), 2);
    l->SetCurrentItem(-1, 0, 1, 0);
    l->DoKeyDown(0, VK_HOME);
    EXPECT_EQ(l->VexRowToDSRow(l->GetCurrentRow()), 1);
}

TEST_F(IconModeTest, ControlArrowsNudgeTheSelectedItemsAndShowTheFirstPoint) {
    Icons* l = Make({{0, {100, 100}}, {1, {40, 40}}, {2, {200, 60}}});
    l->ModifySelections(0, 1, kSelSelect, nullptr);
    gEvent.control = 1;
    l->DoKeyDown(0, VK_RIGHT);
    l->DoKeyDown(0, VK_UP);
    gEvent.control = 0;
    EXPECT_EQ(l->points[0].x, 101);
    EXPECT_EQ(l->points[0].y, 99);
    EXPECT_EQ(l->points[1].x, 41);
    EXPECT_EQ(l->points[2].x, 200) << "not selected";
    EXPECT_EQ(l->status, (std::vector<std::string>{"(101, 100)", "(101, 99)"}));
}

TEST_F(IconModeTest, DocumentBoundsUniteTheItemsWithTheOrigin) {
    Icons* empty = Make({});
    RECT r{};
    empty->GetDocBounds(&r);
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 1);
    EXPECT_EQ(r.bottom, 1);
    Icons* l = Make({{0, {100, 100}}, {1, {400, 50}}});
    l->GetDocBounds(&r);
    EXPECT_EQ(r.right, 416);
    EXPECT_EQ(r.bottom, 116);
}

TEST_F(IconModeTest, SnappingToTheGridMovesTwoIconsOfOnePointApart) {
    // Large icons: the grid is 80 x 50 with points at 4 + k x step.
    Icons* l = Make({{0, {90, 60}}, {1, {86, 50}}, {2, {250, 160}}});
    l->CleanupIcons(kCleanupSnap);
    EXPECT_EQ(l->points[1].x, 84);
    EXPECT_EQ(l->points[1].y, 54);
    EXPECT_EQ(l->points[0].x, 164) << "one grid width to the right";
    EXPECT_EQ(l->points[0].y, 54);
    EXPECT_EQ(l->points[2].x, 244);
    EXPECT_EQ(l->points[2].y, 154);
}

TEST_F(IconModeTest, LiningUpInRowsFillsLinesFromTheLeft) {
    Icons* l = Make({{0, {250, 10}}, {1, {20, 190}}, {2, {140, 100}}, {3, {60, 60}}});
    l->CleanupIcons(kCleanupRows);
    // Each item is 32 wide with its anchor 16 from its left edge: anchors snap to
    // multiples of 40 as the items flow in display-row order, on one line.
    std::vector<std::pair<int, int>> got;
    for (long ds = 0; ds < 4; ++ds) got.emplace_back(l->points[ds].x, l->points[ds].y);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{40, 20}, {80, 20}, {120, 20}, {160, 20}}));
    l->points = {{0, {0, 0}}, {1, {0, 0}}, {2, {0, 0}}, {3, {0, 0}}};
    l->CleanupIcons(kCleanupColumns);
    got.clear();
    for (long ds = 0; ds < 4; ++ds) got.emplace_back(l->points[ds].x, l->points[ds].y);
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{20, 20}, {20, 60}, {20, 100}, {20, 140}}));
}

}  // namespace
