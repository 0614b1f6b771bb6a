// The table pane: a display list whose table mode lays the rows out as a grid
// of cells under an optional row of column titles, beside an optional column of
// row numbers. It adds the grid's geometry, drawing, hit testing with column
// borders, scrolling by whole rows and columns, printing page by page, export as
// tab-separated text, and what the user does with the titles and the keys:
// sorting, grouping, resizing and moving columns, type-ahead search.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/tables/displaylist.h"
#include "framework/tables/vexcolumn.h"

class CPrint;
class CPropertyStream;

// Table attributes.
inline constexpr int32_t kTableHGrid = 0x1;
inline constexpr int32_t kTableVGrid = 0x2;
inline constexpr int32_t kTableRowTitles = 0x4;
inline constexpr int32_t kTableColTitles = 0x8;
inline constexpr int32_t kTableLiveResize = 0x10;

// Commands of the table.
inline constexpr long kCmdHGrid = 601;
inline constexpr long kCmdVGrid = 602;
inline constexpr long kCmdRowTitles = 603;
inline constexpr long kCmdColTitles = 604;

// Icons of the titles and the tree column.
inline constexpr int16_t kIconSortAscending = 8000;
inline constexpr int16_t kIconSortDescending = 8001;
inline constexpr int16_t kIconMarker = 15001;
inline constexpr int16_t kIconTreeCollapsed = 15030;
inline constexpr int16_t kIconTreeExpanded = 15032;
inline constexpr int16_t kIconTreeChanging = 15034;

// Cursors over the table.
inline constexpr int kCursorArrow = 137;
inline constexpr int kCursorHand = 132;
inline constexpr int kCursorResize = 141;
inline constexpr int kCursorColumnDrag = 142;
inline constexpr int kCursorWait = 4;

// Width of the tree column a grouping adds.
inline constexpr int kTreeColumnWidth = 14;
// The longest type-ahead string.
inline constexpr int kSearchKeyMax = 19;

// Answers of PPartMatch.
enum tPMRetCod : int {
    kPMBefore = 0,
    kPMAfter = 1,
    kPMPrefix = 2,
    kPMEqual = 3,
};

// Compares a length-prefixed pattern with a length-prefixed text, ignoring case.
tPMRetCod PPartMatch(const unsigned char* pattern, const unsigned char* text, int* matched);

class CVexPane : public CDisplayList {
public:
    static constexpr int32_t kClassID = 56;

    CVexPane() = default;
    ~CVexPane() override;

    int IVexPane(RECT* bounds, CView* owner, const long* displayColumns, CDataSource* source, int tableAttrs);

    // Added operations.
    virtual int FindCellComponent(TQPoint pt, long vexRow, long vexCol, RECT cell);
    virtual void SyncPaneRect() {}

    // Columns.
    void SetCols(long n);
    long GetCols() const { return static_cast<long>(mColumns.size()); }
    int InsertColumn(CVexColumn** column, long vexCol);
    CVexColumn* DeleteColumn(long vexCol);
    CVexColumn* GetColumnPtr(long vexCol) const;
    void SetTableAttrs(int attrs) { mTableAttrs = attrs; }
    int GetTableAttrs() const { return mTableAttrs; }
    void GetSortDSCol(long* dsCol, int* descending) const;
    void SetSortDSCol(long dsCol, int descending);
    int InsertRowFast(long vexRow, long dsRow, int method);
    void InvalCell(long vexRow, long vexCol);
    int RestoreProperties(CPropertyStream* stream);

    int GetRowHeight() const { return mRowHeight; }
    int GetTitleHeight() const { return mTitleHeight; }
    int GetRowTitleWidth() const { return mRowTitleWidth; }
    long GetTopRow() const { return mTopRow; }
    long GetLeftCol() const { return mLeftCol; }
    long GetLastLeftCol() const { return mLastLeftCol; }
    long GetGroupedColumn() const { return mGroupedColumn; }

    // Draws the cells of rows fromRow..toRow and columns fromCol..toCol (-1 for
    // the titles) with the rows counted from topRow and the columns from leftCol,
    // the title row at y0.
    void DrawCellRange(RECT* clip, long fromRow, long toRow, long fromCol, long toCol, int erase, long topRow,
                       long leftCol, int y0);
    void DrawCellButton(const RECT* r, int titleStyle, int pressed);
    // The sort-direction icon the column's title shows (8000 ascending, 8001
    // descending), 0 when the table is not sorted by it.
    int16_t TitleSortIcon(long vexCol) const;

    // Interaction.
    void DragColWidth(long vexCol, TQPoint pt);
    void DoGrouping(long dsCol);
    long SearchForString(const unsigned char* pattern, long dsCol);
    void DoKeySearch(char ch, long ticks);
    // The type-ahead string all tables share (length-prefixed).
    static const unsigned char* SearchKey();
    static void ClearSearchKey();

    // Overrides of the property object.
    int32_t SaveProperties(CPropertyStream* stream) override;
    int32_t PropertiesAllIn(CPropertyRoot* parent, int32_t reason) override;
    const tPropListItem* GetPropertyTablePtr() const override;
    bool IsA(int32_t classId) const override;
    int32_t AppendSubObject(CPropertyRoot** child) override;

    // Overrides of the framework.
    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    void DoKeyDown(char ch, char key) override;
    int SaveToStream(CTextOutStream* stream) override;
    void AdjustSize(int dx, int dy) override;
    void AdjustBounds() override;
    void Draw(RECT* r) override;
    void UpdateCursor(TQPoint pt) override;
    void SetPaneOrigin(int x, int y) override;
    void GetPaneOrigin(TQPoint* pt) override;
    void GetScrollRect(RECT* r) override;
    void AdjustScroll() override;
    void GetScrollAmount(int vertical, int* line, int* page) override;
    void GetDocBounds(RECT* r) override;
    void GetOptimalPaneRect(RECT* r) override;
    void PrintPane(CPrint* job) override;

    // Overrides of the display list.
    int FindCell(TQPoint pt, long* vexRow, long* vexCol, RECT* cell, long* dsRow, long* dsCol) override;
    int FindCells(RECT* r, long* first, long* last) override;
    void GetCellBounds(long vexRow, long vexCol, RECT* r) override;
    void DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) override;
    void RedrawRow(long vexRow, int toBottom, int method) override;
    void SetCurrentItem(long vexRow, int select, int makeCurrent, int show) override;
    long VexColToDSCol(long vexCol) override;
    long DSColToVexCol(long dsCol) override;
    void CellClick(TQPoint pt, int part, long vexRow, long vexCol, long dsRow, long dsCol) override;
    void ReCalcLayout() override;
    void DragColumn(long vexCol, TQPoint pt) override;

protected:
    bool TableMode() const { return mDisplayMode == kDisplayTable; }
    // The pane's right edge in pane coordinates.
    int RightEdge() const { return mPaneRect.right; }
    // Left edge of a display column at the current scroll position (columns
    // left of the left column lie at negative offsets).
    int ColumnLeft(long vexCol) const;
    // Scrolls the cell into view in row and column units.
    void ScrollCellIntoView(long vexRow, long vexCol);
    // The cell's text (at most `max` bytes) into buf; its length, -1 when the
    // cell has none.
    long CellText(long dsRow, long dsCol, char* buf, long max);
    void DrawTitleCell(long dsCol, RECT* r, long vexCol);
    void DrawDataCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol);
    bool Pressed(long vexRow, long vexCol) const {
        return mPressed && vexRow == mTrackRow && vexCol == mTrackCol;
    }
    void MoveColumn(long from, long to);

    int32_t mTableAttrs = 0;
    int16_t mRowHeight = 16;
    int16_t mTitleHeight = 0;
    int16_t mRowTitleWidth = 0;
    int32_t mGroupedColumn = -1;
    std::vector<CVexColumn*> mColumns;
    int32_t mTopRow = 0;
    int32_t mLeftCol = 0;
    int32_t mLastLeftCol = 0;
};

CPropertyRoot* ClassRegCVexPane();
