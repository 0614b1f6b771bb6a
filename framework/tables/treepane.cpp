/*
 * Shows the rows of a table as an outline and opens and closes them by mouse and keyboard. Each
 * row carries a level, a tree state and a last-of-group mark; InsertRowAsChild keeps the marks
 * right as rows are added, and DrawCell reads them to place lines, expander, icons and text.
 * Clicks and keys both end in OperateCollapser, which runs the subclass hooks and moves a row
 * between collapsed, changing, expanded and leaf.
 */
#include "framework/tables/treepane.h"

#include <algorithm>
#include <cstdio>

#include "foundation/datasource.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/icons.h"
#include "platform/winuser.h"

namespace {

constexpr int16_t kIconTreeSpecial = 15035;

}  // namespace

CTreePane::CTreePane(long treeDSCol, long iconDSCol, long secondIconDSCol)
    : mTreeColumn(static_cast<int32_t>(treeDSCol)),
      mIconColumn(static_cast<int32_t>(iconDSCol)),
      mSecondIconColumn(static_cast<int32_t>(secondIconDSCol)) {}

// Returns the mark as it was before the call, also when setting a new one, and 0 for a row without
// an entry.
char CTreePane::GetSetLastOfGroup(long vexRow, char value, int set) {
    tRowMapEntry* e = Entry(vexRow);
    if (!e) return 0;
    const char old = e->lastOfGroup;
    if (set) e->lastOfGroup = value;
    return old;
}

// Adds the row as the last child, below the parent's whole subtree, or at the end of the table
// when the parent is out of range. Returns the new index, or -1 if the insertion fails.
long CTreePane::InsertRowAsChild(long parentVexRow, long dsRow, char treeState) {
    const bool hasParent = InRange(parentVexRow);
    // Rows at the top of the outline are at level 1, so that their expander
    // lies inside the cell.
    const int parentLevel = hasParent ? GetSetIndent(parentVexRow, 0, 0) : 0;
    const int level = parentLevel + 1;
    long at = GetRows();
    long previousSibling = -1;
    if (hasParent) {
        at = parentVexRow + 1;
        // Walks past the subtree and notes the last direct child. With the parent at row 4, level
        // 1, and levels 2, 3, 2, 1 below it, the walk stops at row 8 with previousSibling 7.
        while (at < GetRows() && GetSetIndent(at, 0, 0) > parentLevel) {
            if (GetSetIndent(at, 0, 0) == level) previousSibling = at;
            ++at;
        }
    } else {
        for (long r = GetRows() - 1; r >= 0; --r) {
            const int l = GetSetIndent(r, 0, 0);
            if (l == level) {
                previousSibling = r;
                break;
            }
            if (l < level) break;
        }
    }
    if (InsertRow(at, dsRow, kUpdateInval) != 0) return -1;
    GetSetIndent(at, static_cast<char>(level), 1);
    GetSetTreeState(at, treeState, 1);
    // The sibling before the new row is no longer the last of its group.
    if (previousSibling >= 0) GetSetLastOfGroup(previousSibling, 0, 1);
    GetSetLastOfGroup(at, 1, 1);
    return at;
}

// Returns 1 if the row was operated or the window went away during a hook, 0 if there was nothing
// to do. A row in kTreeChanging is refused, so a hook cannot start the same row again. The hook
// must leave the row at its index, which is used again afterwards.
int CTreePane::OperateCollapser(long vexRow, int operation) {
    const char state = GetSetTreeState(vexRow, 0, 0);
    const HWND hwnd = mHwnd;
    if (state == kTreeCollapsed) {
        if (operation == kCollapseCloseOnly) return 0;
        GetSetTreeState(vexRow, kTreeChanging, 1);
        RedrawRow(vexRow, 0, kUpdateNow);
        const long opened = ExpandTreeHook(vexRow);
        // The hook may run code that destroys the pane, so the saved window handle is looked up
        // before any member is touched again.
        if (hwnd && WindowObject(hwnd) != this) return 1;
        // A hook that returns 0, as the base one does, turns the row into a leaf without an
        // expander.
        GetSetTreeState(vexRow, opened ? kTreeExpanded : kTreeLeaf, 1);
    } else if (state == kTreeExpanded) {
        if (operation == kCollapseOpenOnly) return 0;
        GetSetTreeState(vexRow, kTreeChanging, 1);
        RedrawRow(vexRow, 0, kUpdateNow);
        CollapseTreeHook(vexRow);
        if (hwnd && WindowObject(hwnd) != this) return 1;
        CollapseGroup(vexRow);
        GetSetTreeState(vexRow, kTreeCollapsed, 1);
    } else {
        return 0;
    }
    RedrawRow(vexRow, 0, kUpdateNow);
    return 1;
}

void CTreePane::CellClick(TQPoint pt, int part, long vexRow, long vexCol, long dsRow, long dsCol) {
    if (TableMode() && vexRow >= 0 && dsCol == mTreeColumn && GetSetTreeState(vexRow, 0, 0) != kTreeLeaf) {
        RECT cell{};
        GetCellBounds(vexRow, vexCol, &cell);
        // The expander lies in the last level step before the content. At level 2 with cell.left
        // 30, right is 70 and x from 50 to 69 hits it.
        const int right = cell.left + kTreeLevelWidth * GetSetIndent(vexRow, 0, 0);
        if (pt.x >= right - kTreeLevelWidth && pt.x < right) {
            OperateCollapser(vexRow, kCollapseToggle);
            return;
        }
    }
    CVexPane::CellClick(pt, part, vexRow, vexCol, dsRow, dsCol);
}

void CTreePane::DoKeyDown(char ch, char key) {
    if (key == 0 && ch == '+') key = VK_RIGHT;
    if (key == 0 && ch == '-') key = VK_LEFT;
    if (key != VK_RIGHT && key != VK_LEFT) {
        CVexPane::DoKeyDown(ch, key);
        return;
    }
    const int operation = key == VK_RIGHT ? kCollapseOpenOnly : kCollapseCloseOnly;
    Prepare();
    long row = 0;
    for (int first = 1; GetNextSelection(&row, first); first = 0) OperateCollapser(row, operation);
    UnPrepare();
}

// The width is cleared first, so callers can add it even without an icon: no source, a negative
// column, a failed read, a zero value or an id with no resource.
int16_t CTreePane::IconOf(long dsRow, long dsCol, int* width) {
    *width = 0;
    if (!mDataSource || dsCol < 0) return 0;
    tDSData data;
    data.kind = tDSData::kNumber;
    if (mDataSource->GetCellData(static_cast<int32_t>(dsRow), static_cast<int32_t>(dsCol), &data) != 0) return 0;
    if (data.value == 0) return 0;
    RECT r{};
    if (!TQGetResourceIconRect(&r, static_cast<int16_t>(data.value))) return 0;
    *width = r.right - r.left;
    return static_cast<int16_t>(data.value);
}

void CTreePane::DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) {
    if (!TableMode() || vexRow < 0 || dsRow < 0) {
        CVexPane::DrawCell(dsRow, dsCol, r, selected, vexRow, vexCol);
        return;
    }
    if (dsCol == kTreeDiagnosticColumn) {
        char text[80];
        // The DS row is shown as its high and low 16 bits: 65541 at level 2, last of its group,
        // reads [1,5] >>:2 1.
        const int n = std::snprintf(text, sizeof text, "[%d,%d] >>:%d %d", static_cast<int>((dsRow >> 16) & 0xFFFF),
                                    static_cast<int>(dsRow & 0xFFFF), GetSetIndent(vexRow, 0, 0),
                                    GetSetLastOfGroup(vexRow, 0, 0));
        DrawCellText(selected, r, mFontInfo.ascent, text, n, kJustLeft);
        return;
    }
    if (dsCol != mTreeColumn) {
        CVexPane::DrawCell(dsRow, dsCol, r, selected, vexRow, vexCol);
        return;
    }
    const int level = GetSetIndent(vexRow, 0, 0);
    const int m = (r->top + r->bottom) / 2;
    // 1. Tree lines.
    const TQRGBColour oldFore = gForeColour;
    TQSetStdColourBack(COLOR_BTNFACE, 0);
    // The line runs through the middle of the expander: at level 2 the box spans left+20 to
    // left+36 and x is left+28.
    const int x = r->left + kTreeLevelWidth * level - 12;
    const int bottom = GetSetLastOfGroup(vexRow, 0, 0) ? m : r->bottom + 1;
    PaintLine(x, r->top, 1, bottom - r->top);
    PaintLine(x, m, 16, 1);
    // Each step goes one level up and 20 pixels left. An ancestor with a later sibling gets a line
    // through this row; one that is last in its group leaves a gap.
    long ancestor = CRowMap::GetParent(vexRow);
    for (int ax = x - kTreeLevelWidth; ancestor >= 0; ax -= kTreeLevelWidth, ancestor = CRowMap::GetParent(ancestor))
        if (!GetSetLastOfGroup(ancestor, 0, 0)) PaintLine(ax, r->top, 1, r->bottom - r->top);
    TQRGBForeColour(oldFore);
    TQSetStdColourBack(COLOR_WINDOWTEXT, 0);
    // 2. The expander.
    const char state = GetSetTreeState(vexRow, 0, 0);
    if (state != kTreeLeaf) {
        int16_t icon = kIconTreeSpecial;
        if (state != kTreeSpecial) {
            icon = state == kTreeExpanded ? kIconTreeExpanded
                   : state == kTreeCollapsed ? kIconTreeCollapsed
                                             : kIconTreeChanging;
            if (Pressed(vexRow, vexCol)) ++icon;
        }
        RECT er{r->left + kTreeLevelWidth * level - 20, r->top, r->left + kTreeLevelWidth * level - 4, r->bottom};
        TQDrawIcon(&er, icon, 0);
    }
    // 3. and 4. The icons.
    int left = r->left + kTreeLevelWidth * level;
    int firstWidth = 0, secondWidth = 0;
    const int16_t first = IconOf(dsRow, mIconColumn, &firstWidth);
    if (first) {
        firstWidth = std::min<int>(firstWidth, r->bottom - r->top);
        RECT ir{left, r->top, left + firstWidth, r->top + firstWidth};
        TQDrawIcon(&ir, first, selected ? kDrawSelected : 0);
    }
    const int16_t second = mSecondIconColumn >= 0 ? IconOf(dsRow, mSecondIconColumn, &secondWidth) : 0;
    if (second) {
        RECT ir{left + firstWidth, r->top, left + firstWidth + secondWidth, r->top + std::min<int>(secondWidth, r->bottom - r->top)};
        TQDrawIcon(&ir, second, selected ? kDrawSelected : 0);
    }
    // 5. The text.
    RECT text = *r;
    text.left = left + firstWidth + secondWidth;
    CVexPane::DrawCell(dsRow, dsCol, &text, selected, vexRow, vexCol);
}

int CTreePane::FindCellComponent(TQPoint pt, long vexRow, long vexCol, RECT cell) {
    if (vexRow < 0) return CVexPane::FindCellComponent(pt, vexRow, vexCol, cell);
    const long ds = VexRowToDSRow(vexRow);
    int secondWidth = 0;
    if (mSecondIconColumn >= 0) IconOf(ds, mSecondIconColumn, &secondWidth);
    const long end = kTreeLevelWidth * GetSetIndent(vexRow, 0, 0) + 8 + secondWidth + GetCellTextWidth(ds, VexColToDSCol(vexCol));
    return pt.x <= end ? 1 : 0;
}
