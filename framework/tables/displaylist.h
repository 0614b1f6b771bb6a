// The display list: a pane showing the rows of a data source through its row
// map. It owns what does not depend on columns: the selection with its current
// and anchor rows, clicking, group and tree expansion, inserting and deleting
// rows with their redraw, the list's font and the status texts. In the icon
// modes every row is an item whose geometry the subclass supplies; the table
// pane adds the grid of display mode 0.
#pragma once

#include <cstdint>
#include <string>

#include "framework/graphics/drawing.h"
#include "framework/tables/rowmap.h"
#include "framework/windows/commands.h"
#include "framework/windows/pane.h"

// How rows are laid out.
enum tDisplayMode : int16_t {
    kDisplayTable = 0,
    kDisplaySmallIcons = 1,
    kDisplayLargeIcons = 2,
};

// How a changed row reaches the screen.
enum tUpdateMethod : int {
    kUpdateNone = 0,
    kUpdateInval = 1,
    kUpdateNow = 2,
};

// Selection operations of ModifySelections.
enum tModSelOp : int {
    kSelSelect = 0,
    kSelDeselect = 1,
    kSelToggle = 2,
    kSelExactly = 3,
    kSelInRect = 4,
    kSelToggleInRect = 5,
    kSelSimilar = 6,
};

// Click kinds from the modifier keys.
enum tClickKind : int {
    kClickPlain = 0,
    kClickShift = 1,
    kClickControl = 2,
    kClickShiftControl = 3,
};

// Cell parts answered by FindCell.
enum : int {
    kPartCell = 0,
    kPartColumnBorder = 1,
    kPartNone = 3,
};

// Pseudo columns: the item's whole bounds, the tree column, the anchor point.
inline constexpr long kColWholeRow = -2;
inline constexpr long kColTree = -3;
inline constexpr long kColAnchor = -4;

// List attributes.
inline constexpr int16_t kListGroupsCollapsed = 0x2;
inline constexpr int16_t kListFontColour = 0x4;

// Cleanup methods of the icon modes.
enum tCleanupMethod : int {
    kCleanupRows = 0,
    kCleanupColumns = 1,
    kCleanupSnap = 2,
};

// Commands of the list.
inline constexpr long kCmdSelectSimilar = 608;
inline constexpr long kCmdLineUpIcons = 135;

// String list of the status texts.
inline constexpr int16_t kStatusStrings = 608;

class CDisplayList : public CPane, public CRowMap {
public:
    static constexpr int32_t kClassID = 65;

    CDisplayList() = default;
    ~CDisplayList() override;

    int IDisplayList(RECT* bounds, CView* owner, CDataSource* source, const long* displayColumns);

    // Geometry of the icon modes, answered by the subclass.
    virtual int GetDSCellBounds(long dsRow, long dsCol, RECT* r) { return 0; }
    virtual int GetDSPoint(long dsRow, TQPoint* pt);
    virtual int SetDSPoint(long dsRow, TQPoint pt) { return 0; }
    // Hit tests: the part under the point with its row and column.
    virtual int FindCell(TQPoint pt, long* vexRow, long* vexCol, RECT* cell, long* dsRow, long* dsCol);
    virtual int FindCells(RECT* r, long* first, long* last);
    virtual void GetCellBounds(long vexRow, long vexCol, RECT* r);
    virtual void DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol);
    virtual void RedrawRow(long vexRow, int toBottom, int method);
    virtual void SetCurrentItem(long vexRow, int select, int makeCurrent, int show);
    virtual int SortRowMap();
    virtual void SelectionChanged();
    virtual long VexColToDSCol(long vexCol) { return vexCol; }
    virtual long DSColToVexCol(long dsCol) { return dsCol; }
    virtual void DragObjects(TQPoint pt);
    virtual void CellClick(TQPoint pt, int part, long vexRow, long vexCol, long dsRow, long dsCol);
    virtual int DblClick(TQPoint pt, long vexRow, long vexCol, long dsRow, long dsCol);
    virtual int CellEdit(long vexRow, long vexCol, long dsRow, long dsCol) { return 0; }
    virtual void ReCalcLayout();
    virtual void EraseBackground(RECT* r);
    virtual void InvalSelection();
    virtual void DragColumn(long vexCol, TQPoint pt) {}
    // Shows "(h, v)" of the point (an empty text for null) in the status bar.
    virtual void StatusDisplayCoordinates(TQPoint* pt);

    // Rows.
    void SetRows(long rows);
    int InsertRow(long vexRow, long dsRow, int method);
    int DeleteRow(long vexRow, int method);
    void InvalRow(long vexRow, int toBottom);
    void RebuildListFromDS();
    void BringToFront(long vexRow);
    void SetDisplayMode(tDisplayMode mode);
    tDisplayMode GetDisplayMode() const { return mDisplayMode; }
    void SetGroupSortDSCol(long column) { mGroupColumn = static_cast<int32_t>(column); }
    long GetGroupSortDSCol() const { return mGroupColumn; }
    void SetSortDSCol(long column) { mListSortColumn = static_cast<uint32_t>(column); }
    long GetSortDSCol() const { return static_cast<long>(mListSortColumn); }
    void SetListAttributes(int16_t attributes) { mListAttributes = attributes; }
    int16_t GetListAttributes() const { return mListAttributes; }

    // Selection.
    void ModifySelections(long from, long to, int op, RECT* r);
    void SelectBetween(long from, long to) { ModifySelections(from, to, kSelExactly, nullptr); }
    void DeSelectAll() { ModifySelections(0, GetRows() - 1, kSelDeselect, nullptr); }
    long GetCurrentRow() const { return mCurrentRow; }
    long GetAnchorRow() const { return mAnchorRow; }
    long GetLastClickedRow() const { return mLastClickedRow; }
    long GetLastClickedCol() const { return mLastClickedCol; }
    void SetLastClicked(long vexRow, long vexCol) {
        mLastClickedRow = static_cast<int32_t>(vexRow);
        mLastClickedCol = static_cast<int32_t>(vexCol);
    }

    // Grouping and trees.
    void ToggleTreeCollapse(long vexRow);
    void ExpandGroup(long vexRow);
    void CollapseGroup(long vexRow);
    using tSimilarProc = int (*)(CDisplayList* list, long dsRow, void* data);
    int ForEachSimilar(long dsRow, tSimilarProc proc, void* data, int forward);
    int InsertRowSorted(long dsRow, int method);

    // The status text for the current rows and selection (system charset).
    std::string StatusText() const;
    long GetChangeCount() const { return mChangeCount; }
    int TrackButtonInCell(long vexRow, long vexCol);
    void SetRubberBandOffset(int dx, int dy) {
        mBandOffset.x += dx;
        mBandOffset.y += dy;
    }
    void Draw1Row(RECT* clip, long vexRow, int erase);
    void DrawCellText(int selected, RECT* r, int baseline, const char* text, long length, TQJust just);

    // Width of the cell's text in the list's font plus 5; 0 without text.
    long GetCellTextWidth(long dsRow, long dsCol);

    // Icon modes: moving the current item, nudging the selected items, lining
    // them up.
    void DoCursorKey(char key);
    void DoNudge(char key);
    void CleanupIcons(int method);
    static int Grid(int v, int step) { return step * ((v + step / 2) / step); }

    // Property object.
    const tPropListItem* GetPropertyTablePtr() const override;

    // Framework operations.
    void GetDocBounds(RECT* r) override;
    bool IsA(int32_t classId) const override;
    void UpdateMenus() override;
    long DoCommand(long cmd) override;
    void DoKeyDown(char ch, char key) override;
    void GotFocus() override { InvalSelection(); }
    void LostFocus() override { InvalSelection(); }
    long Idle() override;
    void DoStyle(int kindMask, TQTextStyle* style) override;
    void Prepare() override;
    void Click(TQPoint where) override;
    void Draw(RECT* r) override;

protected:
    void Changed() { ++mChangeCount; }
    // Shows the text in the status bar of the window, when it is a toolbar
    // window with one.
    void ShowStatusText(const std::string& text);
    // The click kind of the current event.
    static int ClickKind();
    // Frames a table's rubber band from its start point moved by the scrolling
    // since the band began.
    static void OffsetBandProc(TQPoint anchor, TQPoint point, void* data);

    tDisplayMode mDisplayMode = kDisplayTable;
    int16_t mListAttributes = 0;
    uint32_t mListSortColumn = kNoSortColumn;
    int32_t mGroupColumn = -1;
    TQHandle mFontName = 0;
    int16_t mFontSize = 0;
    uint32_t mFontColour = 0;
    int32_t mLastClickedRow = -2;
    int32_t mLastClickedCol = -2;
    TQFontInfo mFontInfo{};
    int32_t mAnchorRow = 0;
    int32_t mCurrentRow = -1;
    int32_t mPressed = 0;
    // The cell TrackButtonInCell draws pressed.
    int32_t mTrackRow = -2;
    int32_t mTrackCol = -2;
    int32_t mFontID = 1;
    int32_t mChangeCount = 0;
    TQPoint mBandOffset{0, 0};
    const long* mDisplayColumns = nullptr;
    // When the last left click on a cell was let go; kNoRelease after a right click.
    static constexpr long kNoRelease = -1000000;
    long mLastReleaseTick = kNoRelease;
};

CPropertyRoot* ClassRegCDisplayList();
