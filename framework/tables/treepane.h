// The tree pane: a table pane whose tree column shows the rows as an outline,
// with tree lines, an expander per row that has or may have children, one or
// two icons and the text, indented by level. Rows open and close one level at a
// time; a subclass fills the children when a row opens (ExpandTreeHook) and is
// told before a row closes (CollapseTreeHook).
#pragma once

#include <cstdint>

#include "framework/tables/vexpane.h"

// Operations of OperateCollapser.
enum tCollapseOperations : int {
    kCollapseToggle = 0,
    kCollapseOpenOnly = 1,
    kCollapseCloseOnly = 2,
};

// The diagnostic column: the row's DS row, level and last-of-group mark.
inline constexpr long kTreeDiagnosticColumn = 9999;
// Pixels per level of the outline.
inline constexpr int kTreeLevelWidth = 20;

class CTreePane : public CVexPane {
public:
    CTreePane(long treeDSCol, long iconDSCol, long secondIconDSCol);

    virtual long ExpandTreeHook(long vexRow) { return 0; }
    virtual void CollapseTreeHook(long vexRow) {}

    long InsertRowAsChild(long parentVexRow, long dsRow, char treeState);
    int OperateCollapser(long vexRow, int operation);
    char GetSetLastOfGroup(long vexRow, char value, int set);
    long GetTreeDSCol() const { return mTreeColumn; }

    void DoKeyDown(char ch, char key) override;
    void DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) override;
    void CellClick(TQPoint pt, int part, long vexRow, long vexCol, long dsRow, long dsCol) override;
    int FindCellComponent(TQPoint pt, long vexRow, long vexCol, RECT cell) override;

protected:
    // The icon id in a column of the row, and its width; 0 without one.
    int16_t IconOf(long dsRow, long dsCol, int* width);

    int32_t mTreeColumn;
    int32_t mIconColumn;
    int32_t mSecondIconColumn;
};
