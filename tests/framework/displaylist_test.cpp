// The display list: rows inserted and deleted with the current and anchor rows
// following, head promotion in grouped lists, group expansion and sorted
// insertion, selection operations, click kinds and the status texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "framework/tables/displaylist.h"
#include "platform/resources.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/table_fixture.h"

namespace {

using tabletest::NumberSource;

// Records the hooks a click may call.
class List : public CDisplayList {
public:
    int DblClick(TQPoint, long vexRow, long, long, long) override {
        calls.push_back("dbl " + std::to_string(vexRow));
        return 1;
    }
    int CellEdit(long vexRow, long, long, long) override {
        calls.push_back("edit " + std::to_string(vexRow));
        return 1;
    }
    void DragObjects(TQPoint) override { calls.push_back("drag"); }
    std::vector<std::string> calls;
};

class DisplayListTest : public fwtest::FrameworkTest {
protected:
    // Column 0 the sort key, column 1 the group.
    //                     row:  0   1   2   3   4   5
    NumberSource source{{{60, 50, 40, 30, 20, 10}, {1, 2, 1, 3, 1, 2}}};

    List* Make() {
        CWin* w = Window("tables");
        auto* list = new List;
        RECT r{0, 0, 300, 200};
        EXPECT_EQ(list->IDisplayList(&r, w, &source, nullptr), 0);
        return list;
    }
    static std::vector<long> DS(const CDisplayList* l) {
        std::vector<long> out;
        for (long i = 0; i < l->GetRows(); ++i) out.push_back(l->VexRowToDSRow(i));
        return out;
    }
    static std::vector<int> Levels(CDisplayList* l) {
        std::vector<int> out;
        for (long i = 0; i < l->GetRows(); ++i) out.push_back(l->GetSetIndent(i, 0, 0) * 10 + l->GetSetTreeState(i, 0, 0));
        return out;
    }
    static std::vector<long> Selected(CDisplayList* l) {
        std::vector<long> out;
        for (long i = 0; i < l->GetRows(); ++i)
            if (l->GetSetSelection(i, 0, 0)) out.push_back(i);
        return out;
    }
    void ClickRow(List* l, long row, bool shift, bool control, bool right = false) {
        gEvent.shift = shift;
        gEvent.control = control;
        gEvent.rightButton = right;
        l->CellClick(TQPoint{5, 5}, kPartCell, row, 0, l->VexRowToDSRow(row), 0);
        gEvent.shift = gEvent.control = gEvent.rightButton = 0;
    }
};

TEST_F(DisplayListTest, CurrentAndAnchorFollowInsertsAndDeletes) {
    List* l = Make();
    EXPECT_EQ(l->InsertRow(0, 4, kUpdateInval), 0);
    EXPECT_EQ(l->GetAnchorRow(), 0);
    EXPECT_EQ(l->GetCurrentRow(), -1);
    l->InsertRow(1, 5, kUpdateInval);
    l->InsertRow(2, 6, kUpdateInval);
    l->SetCurrentItem(2, 0, 1, 0);
    EXPECT_EQ(l->InsertRow(1, 7, kUpdateNow), 0);  // above: both move down
    EXPECT_EQ(l->GetCurrentRow(), 3);
    EXPECT_EQ(l->InsertRow(9, 8, kUpdateNone), -1);
    EXPECT_EQ(DS(l), (std::vector<long>{4, 7, 5, 6}));
    EXPECT_EQ(l->DeleteRow(0, kUpdateInval), 0);
    EXPECT_EQ(l->GetCurrentRow(), 2);
    EXPECT_EQ(l->GetAnchorRow(), 2);
    EXPECT_EQ(l->DeleteRow(2, kUpdateInval), 0);  // the current row itself stays put
    EXPECT_EQ(l->GetCurrentRow(), 2);
    EXPECT_EQ(l->DeleteRow(5, kUpdateInval), -1);
    EXPECT_EQ(l->DeleteRow(-1, kUpdateInval), -1);
    EXPECT_EQ(DS(l), (std::vector<long>{7, 5}));
}

TEST_F(DisplayListTest, GroupedSortAndHeadPromotion) {
    List* l = Make();
    l->SetGroupSortDSCol(1);
    l->SetSortDSCol(0);
    l->RebuildListFromDS();
    // Group 1 = {4 (20), 2 (40), 0 (60)}, group 2 = {5 (10), 1 (50)}, row 3 alone.
    EXPECT_EQ(DS(l), (std::vector<long>{5, 1, 4, 2, 0, 3}));
    EXPECT_EQ(Levels(l), (std::vector<int>{2, 10, 2, 10, 10, 0}));

    struct Case {
        const char* what;
        long row;
        std::vector<long> ds;
        std::vector<int> levels;
    } cases[] = {
        {"head of three: the first member becomes an expanded head", 2, {5, 1, 2, 0, 3}, {2, 10, 2, 10, 0}},
        {"head of two: the only member becomes a plain row", 0, {1, 2, 0, 3}, {0, 2, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(l->DeleteRow(c.row, kUpdateInval), 0);
        EXPECT_EQ(DS(l), c.ds);
        EXPECT_EQ(Levels(l), c.levels);
    }
}

TEST_F(DisplayListTest, CollapsedGroupsExpandAndCollapse) {
    List* l = Make();
    l->SetGroupSortDSCol(1);
    l->SetSortDSCol(0);
    l->SetListAttributes(kListGroupsCollapsed);
    l->ResizeRowMap(5);
    l->GetSetSelection(0, 1, 1);
    l->GetSetSelection(4, 1, 1);
    ASSERT_EQ(l->SortRowMap(), 0);
    EXPECT_EQ(DS(l), (std::vector<long>{5, 4, 3}));
    EXPECT_EQ(Levels(l), (std::vector<int>{1, 1, 0}));
    EXPECT_EQ(Selected(l), (std::vector<long>{1}));  // DS row 4 is a head; DS row 0 is hidden

    l->ToggleTreeCollapse(1);
    EXPECT_EQ(DS(l), (std::vector<long>{5, 4, 2, 0, 3}));
    EXPECT_EQ(Levels(l), (std::vector<int>{1, 2, 10, 10, 0}));
    l->ToggleTreeCollapse(2);  // a leaf: nothing
    EXPECT_EQ(l->GetRows(), 5);
    l->ToggleTreeCollapse(1);
    EXPECT_EQ(DS(l), (std::vector<long>{5, 4, 3}));
    EXPECT_EQ(Levels(l), (std::vector<int>{1, 1, 0}));

    // Deleting a collapsed head expands it first so its members stay.
    ASSERT_EQ(l->DeleteRow(1, kUpdateInval), 0);
    EXPECT_EQ(DS(l), (std::vector<long>{5, 2, 0, 3}));
    EXPECT_EQ(Levels(l), (std::vector<int>{1, 2, 10, 0}));
}

TEST_F(DisplayListTest, ForEachSimilarVisitsOthersOfTheGroup) {
    List* l = Make();
    l->SetGroupSortDSCol(1);
    struct Case {
        long row;
        int forward;
        std::vector<long> seen;
    } cases[] = {{0, 0, {4, 2}}, {0, 1, {2, 4}}, {3, 1, {}}, {5, 0, {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        std::vector<long> seen;
        EXPECT_EQ(l->ForEachSimilar(
                      c.row,
                      [](CDisplayList*, long row, void* d) {
                          static_cast<std::vector<long>*>(d)->push_back(row);
                          return 0;
                      },
                      &seen, c.forward),
                  1);
        EXPECT_EQ(seen, c.seen);
    }
    // A callback answering 1 stops the walk.
    int visits = 0;
    EXPECT_EQ(l->ForEachSimilar(
                  0, [](CDisplayList*, long, void* d) { return ++*static_cast<int*>(d) == 1 ? 1 : 0; }, &visits, 1),
              0);
    EXPECT_EQ(visits, 1);
    EXPECT_EQ(l->ForEachSimilar(0, nullptr, &visits, 1), 0);
}

TEST_F(DisplayListTest, InsertRowSortedPlacesRowsInTheirGroup) {
    List* l = Make();
    l->SetGroupSortDSCol(1);
    l->SetSortDSCol(0);
    l->InsertRow(0, 2, kUpdateNone);  // head of group 1 (40)
    l->InsertRow(1, 3, kUpdateNone);  // group 3
    struct Case {
        const char* what;
        long ds;
        std::vector<long> order;
        std::vector<int> levels;
    } cases[] = {
        {"group not shown: to the top", 5, {5, 2, 3}, {0, 0, 0}},
        {"after the head", 0, {5, 2, 0, 3}, {0, 2, 10, 0}},
        {"before the head: becomes the head", 4, {5, 4, 2, 0, 3}, {0, 2, 10, 10, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(l->InsertRowSorted(c.ds, kUpdateNone), 0);
        EXPECT_EQ(DS(l), c.order);
        EXPECT_EQ(Levels(l), c.levels);
    }
    EXPECT_EQ(l->InsertRowSorted(4, kUpdateNone), -1);  // already a head
}

// Orders rows by column 0 alone, so that rows with equal values tie, and
// counts the comparisons.
class KeyOrderList : public List {
public:
    explicit KeyOrderList(NumberSource* s) : keys(s) {}
    int SortRowMapCompare(long a, long b) override {
        ++compares;
        const int32_t x = keys->cols[0][static_cast<size_t>(a)], y = keys->cols[0][static_cast<size_t>(b)];
        return (x > y) - (x < y);
    }
    NumberSource* keys;
    long compares = 0;
};

TEST_F(DisplayListTest, InsertRowSortedKeepsEachGroupInOrderTiesLastAndFindsThePlaceByHalving) {
    // 300 rows, values 0..12 (many ties), in two groups; inserted one by one.
    constexpr int kRows = 300;
    NumberSource many{{{}, {}}};
    for (int r = 0; r < kRows; ++r) {
        many.cols[0].push_back((r * 7) % 13);
        many.cols[1].push_back(r % 3 == 0 ? 1 : 2);
    }
    CWin* w = Window("tables");
    auto* l = new KeyOrderList(&many);
    RECT bounds{0, 0, 300, 200};
    ASSERT_EQ(l->IDisplayList(&bounds, w, &many, nullptr), 0);
    l->SetGroupSortDSCol(1);
    l->SetSortDSCol(0);
    long mostCompares = 0;
    for (int r = 0; r < kRows; ++r) {
        l->compares = 0;
        ASSERT_EQ(l->InsertRowSorted(r, kUpdateNone), 0) << r;
        mostCompares = std::max(mostCompares, l->compares);
    }
    // Row 1 started group 2 above group 1; in each group the rows are in value
    // order, and rows of one value in the order they came.
    std::vector<long> expected;
    for (int group : {2, 1}) {
        std::vector<long> rows;
        for (int r = 0; r < kRows; ++r)
            if (many.cols[1][static_cast<size_t>(r)] == group) rows.push_back(r);
        std::stable_sort(rows.begin(), rows.end(), [&](long a, long b) {
            return many.cols[0][static_cast<size_t>(a)] < many.cols[0][static_cast<size_t>(b)];
        });
        expected.insert(expected.end(), rows.begin(), rows.end());
    }
    EXPECT_EQ(DS(l), expected);
    // One head per group, the rest one level in.
    const std::vector<int> levels = Levels(l);
    for (size_t i = 0; i < levels.size(); ++i)
        EXPECT_EQ(levels[i], i == 0 || i == 200 ? int{kTreeExpanded} : 10 + kTreeLeaf) << i;
    // The larger group has 200 rows: a place among them takes at most 8
    // comparisons, not one per row.
    EXPECT_LE(mostCompares, 8);
}

TEST_F(DisplayListTest, SelectionOperations) {
    List* l = Make();
    l->SetRows(6);
    l->ModifySelections(4, 1, kSelSelect, nullptr);  // bounds swapped
    EXPECT_EQ(Selected(l), (std::vector<long>{1, 2, 3, 4}));
    l->ModifySelections(3, 5, kSelToggle, nullptr);
    EXPECT_EQ(Selected(l), (std::vector<long>{1, 2, 5}));
    l->SelectBetween(2, 3);
    EXPECT_EQ(Selected(l), (std::vector<long>{2, 3}));
    l->SetGroupSortDSCol(1);
    l->SetLastClicked(0, 1);  // DS row 0, group column 1
    l->DoCommand(kCmdSelectSimilar);
    EXPECT_EQ(Selected(l), (std::vector<long>{0, 2, 4}));
    l->DoCommand(kCmdSelectAll);
    EXPECT_EQ(l->CountRowMapSelections(), 6);
    // Select All is offered only when there are rows.
    List* empty = Make();
    MakeMenu({kCmdSelectAll});
    gMenuBar->TurnOffAll();
    empty->UpdateMenus();
    EXPECT_FALSE(gMenuBar->IsEnabled(kCmdSelectAll));
    gMenuBar->TurnOffAll();
    l->UpdateMenus();
    EXPECT_TRUE(gMenuBar->IsEnabled(kCmdSelectAll));
    l->DoCommand(kCmdDeselectAll);
    EXPECT_EQ(l->CountRowMapSelections(), 0);
    EXPECT_GT(l->GetChangeCount(), 0);
    l->Idle();
    EXPECT_EQ(l->GetChangeCount(), 0);
}

TEST_F(DisplayListTest, ClickKinds) {
    List* l = Make();
    l->SetRows(6);
    const long dbl = TQGetDblTime() * 16;

    ClickRow(l, 1, false, false);
    EXPECT_EQ(Selected(l), (std::vector<long>{1}));
    QvClockAdvance(static_cast<DWORD>(dbl + 16));
    ClickRow(l, 4, true, false);  // Shift: anchor to clicked row, anchor unchanged
    EXPECT_EQ(Selected(l), (std::vector<long>{1, 2, 3, 4}));
    EXPECT_EQ(l->GetAnchorRow(), 1);
    EXPECT_EQ(l->GetCurrentRow(), 4);

    QvClockAdvance(static_cast<DWORD>(dbl + 16));
    ClickRow(l, 2, false, true);  // Control toggles one row
    EXPECT_EQ(Selected(l), (std::vector<long>{1, 3, 4}));
    ClickRow(l, 2, false, true);  // again at once: a double click selects and opens
    EXPECT_EQ(Selected(l), (std::vector<long>{1, 2, 3, 4}));
    EXPECT_EQ(l->calls, (std::vector<std::string>{"dbl 2"}));

    // A plain click on a selected row leaves only that row once released.
    QvClockAdvance(static_cast<DWORD>(dbl + 16));
    ClickRow(l, 3, false, false);
    EXPECT_EQ(Selected(l), (std::vector<long>{3}));

    // The same cell again after the double-click time: in-place editing.
    l->calls.clear();
    QvClockAdvance(static_cast<DWORD>(dbl + 16));
    ClickRow(l, 3, false, false);
    EXPECT_EQ(l->calls, (std::vector<std::string>{"edit 3"}));

    // Right clicks never double click nor edit.
    l->calls.clear();
    ClickRow(l, 5, false, false, true);
    ClickRow(l, 5, false, false, true);
    QvClockAdvance(static_cast<DWORD>(dbl + 16));
    ClickRow(l, 5, false, false, true);
    EXPECT_TRUE(l->calls.empty());
    EXPECT_EQ(Selected(l), (std::vector<long>{5}));

    // Nor is a right click the first of a double click: a left click on the
    // row just right-clicked (its menu dismissed at once) does not open it.
    // Two left clicks do.
    QvClockAdvance(static_cast<DWORD>(dbl + 16));
    ClickRow(l, 4, false, false, true);
    QvClockAdvance(16);
    ClickRow(l, 4, false, false);
    EXPECT_EQ(std::count(l->calls.begin(), l->calls.end(), "dbl 4"), 0);
    EXPECT_EQ(Selected(l), (std::vector<long>{4}));
    l->calls.clear();
    QvClockAdvance(static_cast<DWORD>(dbl + 16));
    ClickRow(l, 1, false, false);
    QvClockAdvance(16);
    ClickRow(l, 1, false, false);
    EXPECT_EQ(l->calls, (std::vector<std::string>{"dbl 1"}));
}

TEST_F(DisplayListTest, StatusTexts) {
    // The texts come from the program's own strings.
    CResFile* saved = gpAppResFile;
    auto* program = new CWinResFile;
    ASSERT_EQ(program->IByInstance(QvProgramInstance()), 0);
    gpAppResFile = program;
    List* l = Make();
    struct Case {
        long rows;
        std::vector<long> selected;
        std::string text;
    } cases[] = {
        {0, {}, ""},
        {1, {}, "1 Item."},
        {5, {}, "5 Items."},
        {5, {3}, "1 Item selected."},
        {5, {1, 3}, "2 Items selected."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        l->SetRows(0);
        l->SetRows(c.rows);
        for (long r : c.selected) l->GetSetSelection(r, 1, 1);
        EXPECT_EQ(l->StatusText(), c.text);
    }
    gpAppResFile = saved;
    program->Dispose();
}

}  // namespace

namespace {

// Icon mode: item r is a 40 x 40 square at (20 r, 0), so neighbours overlap by
// half; column 0 is its upper half.
class IconsList : public List {
public:
    int GetDSCellBounds(long dsRow, long dsCol, RECT* r) override {
        if (dsRow < 0) return 0;
        const LONG x = static_cast<LONG>(20 * dsRow);
        *r = dsCol == 0 ? RECT{x, 0, x + 40, 20} : RECT{x, 0, x + 40, 40};
        return 1;
    }
    void DrawCell(long dsRow, long, RECT*, int, long, long) override { drawn.push_back(dsRow); }
    std::vector<long> drawn;
};

const long kIconColumns[] = {0, -1};

TEST_F(DisplayListTest, IconItemsDrawBottomUpAndHitTopDown) {
    CWin* w = Window("icons");
    auto* l = new IconsList;
    RECT bounds{0, 0, 300, 200};
    ASSERT_EQ(l->IDisplayList(&bounds, w, &source, kIconColumns), 0);
    l->SetDisplayMode(kDisplayLargeIcons);
    l->SetRows(3);

    RECT all{0, 0, 300, 200};
    l->Draw(&all);
    EXPECT_EQ(l->drawn, (std::vector<long>{2, 1, 0}));  // display row 0 ends on top

    long row = -9, col = -9, ds = -9, dsCol = -9;
    RECT cell{};
    // (30, 10) lies in items 0 and 1; row 0 is seen on top.
    EXPECT_EQ(l->FindCell(TQPoint{30, 10}, &row, &col, &cell, &ds, &dsCol), kPartCell);
    EXPECT_EQ(row, 0);
    EXPECT_EQ(col, 0);
    EXPECT_EQ(l->FindCell(TQPoint{30, 30}, &row, &col, &cell, &ds, &dsCol), kPartCell);
    EXPECT_EQ(col, -1);  // inside the item, outside its columns
    EXPECT_EQ(l->FindCell(TQPoint{200, 10}, &row, &col, &cell, &ds, &dsCol), kPartNone);

    // A click brings the item to the front, and the current row follows.
    l->SetCurrentItem(0, 0, 1, 0);
    l->CellClick(TQPoint{50, 10}, kPartCell, 2, 0, 2, 0);
    EXPECT_EQ(l->VexRowToDSRow(0), 2);
    EXPECT_EQ(l->GetCurrentRow(), 0);
    EXPECT_EQ(l->GetSetSelection(0, 0, 0), 1);
    EXPECT_EQ(l->CountRowMapSelections(), 1);
    l->drawn.clear();
    l->Draw(&all);
    EXPECT_EQ(l->drawn, (std::vector<long>{1, 0, 2}));
}

}  // namespace
