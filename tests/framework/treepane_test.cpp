// The tree pane: children inserted under their parent with the last-of-group
// marks, opening and closing through the hooks, the expander click, and "+"
// over a selection.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/tables/treepane.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/table_fixture.h"

namespace {

using tabletest::NumberSource;

// A tree whose hook gives each opened row the children the test planned for
// its DS row (none: the row becomes a leaf), and records the hooks.
class Tree : public CTreePane {
public:
    Tree() : CTreePane(0, -1, -1) {}
    long ExpandTreeHook(long vexRow) override {
        const long ds = VexRowToDSRow(vexRow);
        log.push_back("expand " + std::to_string(ds));
        const auto& kids = children[ds];
        for (long k : kids) InsertRowAsChild(vexRow, k, kTreeCollapsed);
        return kids.empty() ? 0 : 1;
    }
    void CollapseTreeHook(long vexRow) override {
        log.push_back("collapse " + std::to_string(VexRowToDSRow(vexRow)) + " with " + std::to_string(GetRows()) +
                      " rows");
    }
    std::vector<std::vector<long>> children = std::vector<std::vector<long>>(10);
    std::vector<std::string> log;
};

class TreePaneTest : public fwtest::FrameworkTest {
protected:
    NumberSource source{{{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}}};

    Tree* Make() {
        CWin* w = Window("tree");
        auto* t = new Tree;
        RECT r{0, 0, 300, 200};
        t->SetCols(1);
        EXPECT_EQ(t->IVexPane(&r, w, nullptr, &source, kTableColTitles), 0);
        return t;
    }
    // Each row as DS row, level, tree state and last-of-group mark.
    static std::vector<std::string> Rows(Tree* t) {
        std::vector<std::string> out;
        for (long i = 0; i < t->GetRows(); ++i)
            out.push_back(std::to_string(t->VexRowToDSRow(i)) + ":" + std::to_string(t->GetSetIndent(i, 0, 0)) + "/" +
                          std::to_string(t->GetSetTreeState(i, 0, 0)) + (t->GetSetLastOfGroup(i, 0, 0) ? "L" : ""));
        return out;
    }
};

TEST_F(TreePaneTest, ChildrenGoBelowTheirParentsDescendantsAndCarryTheLastMark) {
    Tree* t = Make();
    EXPECT_EQ(t->InsertRowAsChild(-1, 0, kTreeExpanded), 0);
    EXPECT_EQ(t->InsertRowAsChild(-1, 1, kTreeLeaf), 1);
    EXPECT_EQ(t->InsertRowAsChild(0, 2, kTreeExpanded), 1);
    EXPECT_EQ(t->InsertRowAsChild(1, 3, kTreeLeaf), 2);
    EXPECT_EQ(t->InsertRowAsChild(0, 4, kTreeLeaf), 3) << "after the parent's deeper rows";
    EXPECT_EQ(Rows(t), (std::vector<std::string>{"0:1/2", "2:2/2", "3:3/0L", "4:2/0L", "1:1/0L"}));
    EXPECT_EQ(t->InsertRowAsChild(-1, 5, kTreeLeaf), 5) << "a top-level row at the end";
    EXPECT_EQ(Rows(t).back(), "5:1/0L");
    EXPECT_EQ(Rows(t)[4], "1:1/0") << "the row before it is no longer the last";
    EXPECT_EQ(t->GetSetLastOfGroup(99, 1, 1), 0);
}

TEST_F(TreePaneTest, OpeningCallsTheHookAndClosingRemovesTheDeeperRows) {
    Tree* t = Make();
    t->children[0] = {1, 2};
    t->children[1] = {3};
    t->InsertRowAsChild(-1, 0, kTreeCollapsed);
    t->InsertRowAsChild(-1, 4, kTreeCollapsed);
    EXPECT_EQ(t->OperateCollapser(0, kCollapseCloseOnly), 0) << "closing a closed row does nothing";
    EXPECT_EQ(t->OperateCollapser(0, kCollapseToggle), 1);
    EXPECT_EQ(t->OperateCollapser(1, kCollapseOpenOnly), 1);
    EXPECT_EQ(Rows(t), (std::vector<std::string>{"0:1/2", "1:2/2", "3:3/1L", "2:2/1L", "4:1/1L"}));
    EXPECT_EQ(t->OperateCollapser(4, kCollapseOpenOnly), 1);
    EXPECT_EQ(Rows(t).back(), "4:1/0L") << "a row without children becomes a leaf";
    EXPECT_EQ(t->OperateCollapser(4, kCollapseToggle), 0) << "a leaf has nothing to open";

    EXPECT_EQ(t->OperateCollapser(0, kCollapseOpenOnly), 0) << "opening an open row does nothing";
    t->log.clear();
    EXPECT_EQ(t->OperateCollapser(0, kCollapseCloseOnly), 1);
    EXPECT_EQ(t->log, (std::vector<std::string>{"collapse 0 with 5 rows"})) << "the hook runs before the removal";
    EXPECT_EQ(Rows(t), (std::vector<std::string>{"0:1/1", "4:1/0L"}));
}

TEST_F(TreePaneTest, PlusOpensEverySelectedRowAndMinusClosesThem) {
    Tree* t = Make();
    t->children[0] = {3, 4};
    t->children[1] = {5};
    t->children[2] = {6};
    for (long ds : {0, 1, 2}) t->InsertRowAsChild(-1, ds, kTreeCollapsed);
    t->ModifySelections(0, 2, kSelSelect, nullptr);
    t->DoKeyDown('+', 0);
    EXPECT_EQ(t->log, (std::vector<std::string>{"expand 0", "expand 1", "expand 2"}));
    EXPECT_EQ(t->GetRows(), 7);
    t->DoKeyDown('-', 0);
    EXPECT_EQ(Rows(t), (std::vector<std::string>{"0:1/1", "1:1/1", "2:1/1L"}));
}

TEST_F(TreePaneTest, AClickOnTheExpanderTogglesAndAClickOnTheTextSelects) {
    Tree* t = Make();
    t->children[0] = {1};
    t->InsertRowAsChild(-1, 0, kTreeCollapsed);
    RECT cell{};
    t->GetCellBounds(0, 0, &cell);
    const TQPoint expander{cell.left + 10, cell.top + 2};
    long row = -1, col = -1, ds = -1, dsCol = -1;
    int part = t->FindCell(expander, &row, &col, nullptr, &ds, &dsCol);
    t->CellClick(expander, part, row, col, ds, dsCol);
    EXPECT_EQ(t->GetRows(), 2);
    EXPECT_EQ(t->GetSetTreeState(0, 0, 0), kTreeExpanded);
    EXPECT_EQ(t->CountRowMapSelections(), 0);

    const TQPoint text{cell.left + 30, cell.top + 2};
    part = t->FindCell(text, &row, &col, nullptr, &ds, &dsCol);
    EXPECT_EQ(part, kPartCell);
    t->CellClick(text, part, row, col, ds, dsCol);
    EXPECT_EQ(t->GetRows(), 2);
    EXPECT_EQ(t->GetSetSelection(0, 0, 0), 1);
}

}  // namespace
