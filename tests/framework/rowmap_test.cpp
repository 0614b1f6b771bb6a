// The row map: mapping and range checks, editing with the delete hook, the
// per-row flags, tree structure from indents, and the simple and group sorts.
#include <gtest/gtest.h>

#include <vector>

#include "framework/tables/rowmap.h"
#include "tests/framework/table_fixture.h"

namespace {

using tabletest::NumberSource;

// Element i is the data source row shown at map row i, so {5, 3} means that map row 0 shows data
// row 5.
std::vector<long> DSRows(const CRowMap& map) {
    std::vector<long> out;
    for (long i = 0; i < map.GetRows(); ++i) out.push_back(map.VexRowToDSRow(i));
    return out;
}

// Records the hook calls so that tests can check both whether the hook ran and what the map held
// at that moment.
class HookedMap : public CRowMap {
public:
    void DeleteFromRowMapHook(long vexRow) override {
        hooked.push_back(vexRow);
        // Asking the map from inside the hook shows whether the entry is still mapped; after the
        // removal this would give another row's number or -1.
        dsAtHook.push_back(VexRowToDSRow(vexRow));
    }
    // Only the first element of `refused` counts, and an empty list allows every row.
    int AllowDSRow(long dsRow) override { return refused.empty() || dsRow != refused[0] ? 1 : 0; }
    std::vector<long> hooked, dsAtHook, refused;
};

TEST(RowMap, ResizeGivesIdentityAndCutsWithoutHook) {
    HookedMap map;
    EXPECT_EQ(map.GetRows(), 0);
    ASSERT_EQ(map.ResizeRowMap(3), 1);
    EXPECT_EQ(DSRows(map), (std::vector<long>{0, 1, 2}));
    EXPECT_EQ(map.CountRowMapSelections(), 0);
    // In the GetSet calls a last argument of 1 stores the value and 0 only reads it. Row 2 gets
    // state that must vanish when it is cut, row 0 state that must survive.
    map.GetSetSelection(2, 1, 1);
    map.GetSetUserData(0, 99, 1);
    ASSERT_EQ(map.ResizeRowMap(1), 1);
    EXPECT_TRUE(map.hooked.empty());
    ASSERT_EQ(map.ResizeRowMap(3), 1);
    // Grown entries start fresh, even where a removed entry had state.
    tRowMapEntry e;
    ASSERT_EQ(map.GetSetRowMapEntry(2, &e, 0), 1);
    EXPECT_EQ(e.dsRow, 2);
    EXPECT_EQ(e.selected, 0);
    EXPECT_EQ(map.GetSetUserData(0, 0, 0), 99);
    // A negative count is refused and leaves the three rows in place.
    EXPECT_EQ(map.ResizeRowMap(-1), 0);
    EXPECT_EQ(map.GetRows(), 3);
}

TEST(RowMap, OutOfRangeRowsAnswerNothing) {
    CRowMap map;
    map.ResizeRowMap(3);
    const long rows = map.GetRows();
    // The values sit on both sides of the valid range 0 to 2: just below it, the first row past
    // the end (3) and one well beyond (8). Lookups answer -1, the other calls 0.
    for (long row : {-1L, rows, rows + 5}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(map.VexRowToDSRow(row), -1);
        EXPECT_EQ(map.GetSetSelection(row, 1, 1), 0);
        EXPECT_EQ(map.GetSetIndent(row, 1, 1), 0);
        EXPECT_EQ(map.GetSetTreeState(row, 1, 1), 0);
        EXPECT_EQ(map.GetSetUserData(row, 7, 1), 0);
        EXPECT_EQ(map.MoveToTop(row), 0);
        tRowMapEntry e{42};
        EXPECT_EQ(map.GetSetRowMapEntry(row, &e, 1), 0);
        EXPECT_EQ(map.GetParent(row), -1);
        EXPECT_EQ(map.GetNumChildren(row), -1);
        EXPECT_EQ(map.FindUserData(row, 0), -1);
        EXPECT_EQ(map.DeleteFromRowMap(row), 0);
    }
    // The loop passed the store flag with each setter, so an unchanged order and no selections
    // show that no refused call wrote to a valid row.
    EXPECT_EQ(DSRows(map), (std::vector<long>{0, 1, 2}));
    EXPECT_EQ(map.CountRowMapSelections(), 0);
}

TEST(RowMap, InsertDeleteAndMoveToTop) {
    HookedMap map;
    map.ResizeRowMap(3);
    EXPECT_EQ(map.InsertIntoRowMap(3, 10), 1);  // appends
    EXPECT_EQ(map.InsertIntoRowMap(5, 11), 0);  // past the end
    EXPECT_EQ(map.InsertIntoRowMap(-1, 11), 0);
    EXPECT_EQ(map.InsertIntoRowMap(1, 20), 1);
    // From {0, 1, 2}, the append gives {0, 1, 2, 10}, and inserting 20 at row 1 pushes the rest
    // down by one.
    EXPECT_EQ(DSRows(map), (std::vector<long>{0, 20, 1, 2, 10}));
    EXPECT_EQ(map.DSRowToVexRow(10), 4);
    EXPECT_EQ(map.DSRowToVexRow(77), -1);

    // Map row 3 shows data row 2 here. Deleting row 1 shifts it to row 2, which is the row that
    // MoveToTop takes below.
    map.GetSetSelection(3, 1, 1);
    map.GetSetUserData(3, 5, 1);
    ASSERT_EQ(map.DeleteFromRowMap(1), 1);
    EXPECT_EQ(map.hooked, (std::vector<long>{1}));
    EXPECT_EQ(map.dsAtHook, (std::vector<long>{20}));  // the hook sees the row still there
    EXPECT_EQ(DSRows(map), (std::vector<long>{0, 1, 2, 10}));

    // The entry moves whole; rows above it move down by one.
    ASSERT_EQ(map.MoveToTop(2), 1);
    EXPECT_EQ(DSRows(map), (std::vector<long>{2, 0, 1, 10}));
    EXPECT_EQ(map.GetSetSelection(0, 0, 0), 1);
    EXPECT_EQ(map.GetSetUserData(0, 0, 0), 5);
    EXPECT_EQ(map.FindUserData(0, 5), 0);
    // The search runs from the given row downwards, so starting at row 1 misses the match in row
    // 0.
    EXPECT_EQ(map.FindUserData(1, 5), -1);
}

TEST(RowMap, FlagsAnswerTheOldValueAndSelectionsIterate) {
    CRowMap map;
    map.ResizeRowMap(6);
    EXPECT_EQ(map.GetSetTreeState(1, kTreeExpanded, 1), kTreeLeaf);
    EXPECT_EQ(map.GetSetTreeState(1, kTreeCollapsed, 1), kTreeExpanded);
    EXPECT_EQ(map.GetSetTreeState(1, 0, 0), kTreeCollapsed);
    // A negative indent must come back as -1, so the stored value has to keep its sign.
    EXPECT_EQ(map.GetSetIndent(2, -1, 1), 0);
    EXPECT_EQ(map.GetSetIndent(2, 0, 0), -1);

    for (long r : {1L, 4L, 5L}) map.GetSetSelection(r, 1, 1);
    std::vector<long> seen;
    // The odd start value shows that the first call ignores `row`. Later calls pass first = 0 and
    // go on from the row found before.
    long row = -99;
    for (int first = 1; map.GetNextSelection(&row, first); first = 0) seen.push_back(row);
    EXPECT_EQ(seen, (std::vector<long>{1, 4, 5}));
    EXPECT_EQ(map.CountRowMapSelections(), 3);
}

// The parent is the nearest row above whose indent is exactly one less. GetNumChildren counts
// descendants at all depths: row 0 has five, rows 1 to 5, and the count stops at row 6, where the
// indent is back to 0.
TEST(RowMap, ParentAndChildrenFromIndents) {
    CRowMap map;
    //                     0  1  2  3  4  5  6  7
    const int indents[] = {0, 1, 2, 3, 2, 2, 0, 1};
    map.ResizeRowMap(8);
    for (long r = 0; r < 8; ++r) map.GetSetIndent(r, static_cast<char>(indents[r]), 1);
    struct Case {
        long row, parent, children;
    } cases[] = {
        {0, -1, 5}, {1, 0, 4}, {2, 1, 1}, {3, 2, 0}, {4, 1, 0},
        {5, 1, 0},  // indent 2 skips rows with indent 2 and 3 above it
        {6, -1, 1}, {7, 6, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(map.GetParent(c.row), c.parent);
        EXPECT_EQ(map.GetNumChildren(c.row), c.children);
    }
    // An orphan (no row one level up above it) has no parent.
    map.GetSetIndent(0, 2, 1);
    EXPECT_EQ(map.GetParent(0), -1);
}

TEST(RowMap, SimpleSortOrders) {
    //                       row:  0  1  2  3  4
    NumberSource source({{30, 10, 30, 20, 10}});
    // The top bit of `column` asks for descending order and the other bits give the column, so
    // 0x80000000 is column 0 descending. All other bits set means no sort column, with either
    // direction.
    struct Case {
        const char* what;
        bool withSource;
        long column;
        std::vector<long> order;
    } cases[] = {
        {"no sort column", true, 0x7FFFFFFF, {0, 1, 2, 3, 4}},
        {"no sort column descending", true, static_cast<long>(0xFFFFFFFFu), {4, 3, 2, 1, 0}},
        {"ascending, ties in row order", true, 0, {1, 4, 3, 0, 2}},
        {"descending, ties reversed", true, static_cast<long>(0x80000000u), {2, 0, 3, 4, 1}},
        {"no data source", false, 0, {0, 1, 2, 3, 4}},
        {"no data source descending", false, static_cast<long>(0x80000000u), {4, 3, 2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CRowMap map;
        if (c.withSource) map.SetDataSource(&source);
        map.ResizeRowMap(5);
        // Start from a scrambled order with state that must travel with the rows.
        map.MoveToTop(3);
        // The order is now {4, 3, 0, 1, 2}. Data row 4 stands above data row 1 with the same key,
        // 10, yet the ascending case expects 1 first: ties follow the data row, not the earlier
        // position.
        map.MoveToTop(4);
        // State is set and later checked by data row, because its map row changes with the
        // scramble and again with the sort.
        map.GetSetSelection(map.DSRowToVexRow(2), 1, 1);
        map.GetSetUserData(map.DSRowToVexRow(1), 77, 1);
        ASSERT_EQ(map.SimpleSortRowMap(c.column), 1);
        EXPECT_EQ(DSRows(map), c.order);
        EXPECT_EQ(map.GetSetSelection(map.DSRowToVexRow(2), 0, 0), 1);
        EXPECT_EQ(map.CountRowMapSelections(), 1);
        EXPECT_EQ(map.GetSetUserData(map.DSRowToVexRow(1), 0, 0), 77);
    }
    CRowMap empty;
    // With no rows the sort answers 0, whereas five rows without a data source still sort and
    // answer 1.
    EXPECT_EQ(empty.SimpleSortRowMap(0), 0);
}

// Column 0 is the sort key, column 1 the group.
class GroupSort : public ::testing::Test {
protected:
    //                        row:   0   1   2   3   4   5   6   7
    NumberSource source{{{50, 40, 30, 20, 60, 10, 70, 80}, {1, 2, 3, 9, 4, 5, 6, 9}}};
};

TEST_F(GroupSort, CollapsedHoldsHeadsAndSingleRows) {
    // Only rows 3, 5 and 7 are allowed: 3 and 7 share group 9, row 5 stands alone.
    class Only357 : public CRowMap {
    public:
        int AllowDSRow(long r) override { return r == 3 || r == 5 || r == 7; }
    } map;
    map.SetDataSource(&source);
    // The arguments are the sort column, the group column and whether groups are expanded. No
    // ResizeRowMap call comes first: the sort fills the map itself from the source's allowed rows.
    ASSERT_EQ(map.GroupSortRowMap(0, 1, 0), 1);
    ASSERT_EQ(map.GetRows(), 2);
    // Heads order by the sort column: row 5 (10) before the head 3 (20) of {3, 7}.
    EXPECT_EQ(DSRows(map), (std::vector<long>{5, 3}));
    EXPECT_EQ(map.GetSetTreeState(0, 0, 0), kTreeLeaf);
    EXPECT_EQ(map.GetSetTreeState(1, 0, 0), kTreeCollapsed);
    EXPECT_EQ(map.GetSetIndent(1, 0, 0), 0);
}

TEST_F(GroupSort, ExpandedKeepsSelectionAndOrdersGroupsByHeads) {
    CRowMap map;
    map.SetDataSource(&source);
    map.ResizeRowMap(8);
    map.GetSetSelection(0, 1, 1);  // DS row 0
    map.GetSetSelection(7, 1, 1);  // DS row 7, a group member
    map.GetSetUserData(2, 33, 1);  // user data is cleared by regrouping

    // Groups are placed by their head's key, and members stay under the head. Data row 3 (20)
    // therefore comes second, ahead of data row 6 (70), because its head 7 has 80.
    ASSERT_EQ(map.GroupSortRowMap(static_cast<long>(0x80000000u), 1, 1), 1);
    // Descending by column 0; group 9 = {7 (80), 3 (20)} is headed by 7.
    EXPECT_EQ(DSRows(map), (std::vector<long>{7, 3, 6, 4, 0, 1, 2, 5}));
    struct Case {
        long row;
        int indent, tree;
    } cases[] = {{0, 0, kTreeExpanded}, {1, 1, kTreeLeaf}, {2, 0, kTreeLeaf}, {7, 0, kTreeLeaf}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(map.GetSetIndent(c.row, 0, 0), c.indent);
        EXPECT_EQ(map.GetSetTreeState(c.row, 0, 0), c.tree);
    }
    // Regrouping moved data row 0 to map row 4 and data row 7 to map row 0, so the selections are
    // looked up by data row.
    EXPECT_EQ(map.GetSetSelection(map.DSRowToVexRow(0), 0, 0), 1);
    EXPECT_EQ(map.GetSetSelection(map.DSRowToVexRow(7), 0, 0), 1);
    EXPECT_EQ(map.CountRowMapSelections(), 2);
    EXPECT_EQ(map.FindUserData(0, 33), -1);
    EXPECT_EQ(map.GetNumChildren(0), 1);

    // Collapsed, the selected member 3 is hidden and its selection dropped.
    map.GetSetSelection(1, 1, 1);
    // Three rows are selected at this point: data rows 0, 7 and 3. Ascending order makes 3 (20)
    // the head of group 9, so 7 (80) is the member that leaves the map, and its selection goes
    // with it, leaving two.
    ASSERT_EQ(map.GroupSortRowMap(0, 1, 0), 1);
    EXPECT_EQ(DSRows(map), (std::vector<long>{5, 3, 2, 1, 0, 4, 6}));
    EXPECT_EQ(map.GetSetSelection(1, 0, 0), 1);  // the head 3 was selected
    EXPECT_EQ(map.CountRowMapSelections(), 2);
}

// Unlike the simple sort, which falls back to data row order, grouping without a source answers 0
// and must leave the existing rows as they were.
TEST_F(GroupSort, NeedsADataSource) {
    CRowMap map;
    map.ResizeRowMap(2);
    EXPECT_EQ(map.GroupSortRowMap(0, 1, 1), 0);
    EXPECT_EQ(DSRows(map), (std::vector<long>{0, 1}));
}

}  // namespace
