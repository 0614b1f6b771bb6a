/*
 * Shows the rows of a data source as a table with optional titles, sort marks and grid lines, and
 * exports and prints it. Outside table mode many methods hand over to CDisplayList. The scroll
 * position is counted in cells: mTopRow and mLeftCol name the first visible one, ColumnLeft and
 * GetCellBounds turn indices into pixels, and FindCell goes the other way. Draw, RedrawRow and
 * PrintPane share DrawCellRange, which calls DrawCell for the single cells. ReCalcLayout derives
 * the heights from the font, and AdjustBounds then derives the scroll limits from the heights.
 */
#include "framework/tables/vexpane.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "foundation/datasource.h"
#include "foundation/formatting.h"
#include "foundation/menubar.h"
#include "foundation/sysservices.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/icons.h"
#include "framework/graphics/print.h"
#include "framework/windows/textoutstream.h"
#include "platform/winuser.h"

CPropertyRoot* ClassRegCVexPane() { return new CVexPane; }

namespace {

// Positions are summed as long and held to this range either way before they become int, so a huge
// row number or total width cannot overflow a coordinate.
constexpr int kPaneCoordLimit = 32000;
constexpr int kErrNoMemory = 6001;
// A point this close to the pane's right edge in a data row is always in the
// last column.
constexpr int kRightEdgeSlack = 20;
// Columns per horizontal page.
constexpr int kColumnsPerPage = 5;
// Width of the sort icon in a title.
constexpr int kSortIconWidth = 12;
constexpr int kIconSize = 16;
constexpr int kTextIndent = 20;
constexpr int kIconIndent = 4;

// The title tests of the year 1904 hold no real date: the first hour shows "-".
constexpr int32_t kNoDateBelow = 3600;

int DefaultWidth() { return 80; }

}  // namespace

// The pane owns its columns. A column taken out with DeleteColumn is no longer in the list and
// belongs to the caller.
CVexPane::~CVexPane() {
    for (CVexColumn* c : mColumns) delete c;
    mColumns.clear();
}

int CVexPane::IVexPane(RECT* bounds, CView* owner, const long* displayColumns, CDataSource* source, int tableAttrs) {
    // Set before the layout runs, because ReCalcLayout reads the attributes to decide whether the
    // titles take up room.
    mTableAttrs = tableAttrs;
    const int err = IDisplayList(bounds, owner, source, displayColumns);
    // The layout is computed even when IDisplayList failed; its error is still returned.
    ReCalcLayout();
    AdjustBounds();
    return err;
}

// ---- Properties -----------------------------------------------------------------

const tPropListItem* CVexPane::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CVexPane", kPropCString, 0, 0, kClassID},
        {"TableAttrs", kPropInt32, QV_PROPERTY_OFFSET(CVexPane, mTableAttrs), 0, 3},
        {"RowHeight", kPropInt16, QV_PROPERTY_OFFSET(CVexPane, mRowHeight), 0, 62},
        {"TitleHeight", kPropInt16, QV_PROPERTY_OFFSET(CVexPane, mTitleHeight), 0, 63},
        {"RowTitleWidth", kPropInt16, QV_PROPERTY_OFFSET(CVexPane, mRowTitleWidth), 0, 64},
        {"DisplayMode", kPropInt16, QV_PROPERTY_OFFSET(CVexPane, mDisplayMode), 0, 74},
        {"DisplayListAttrs", kPropInt16, QV_PROPERTY_OFFSET(CVexPane, mListAttributes), 0, 84},
        {"SortOnDSCol", kPropInt32, QV_PROPERTY_OFFSET(CVexPane, mListSortColumn), 0, 65},
        {"GroupSortKeyDSCol", kPropInt32, QV_PROPERTY_OFFSET(CVexPane, mGroupColumn), 0, 75},
        {"FontName", kPropText, QV_PROPERTY_OFFSET(CVexPane, mFontName), 0, 15},
        {"FontSize", kPropInt16, QV_PROPERTY_OFFSET(CVexPane, mFontSize), 0, 16},
        {"FontColour", kPropInt32, QV_PROPERTY_OFFSET(CVexPane, mFontColour), 0, 53},
        {"Resizable", kPropInt16, QV_PROPERTY_OFFSET(CVexPane, mResizable), 0, 77},
        {"WindPaneRect", kPropRect, QV_PROPERTY_OFFSET(CVexPane, mExterior), 0, 2},
        {"WindowFrameAttrs", kPropInt16, QV_PROPERTY_OFFSET(CVexPane, mFlags), 0, 77},
        {"hSizing", kPropInt16, QV_PROPERTY_OFFSET(CVexPane, mHSizing), 0, 78},
        {"vSizing", kPropInt16, QV_PROPERTY_OFFSET(CVexPane, mVSizing), 0, 79},
        {"WhichView", kPropInt16, QV_PROPERTY_OFFSET(CVexPane, mID), 0, 1},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CVexPane::IsA(int32_t classId) const { return classId == kClassID || CDisplayList::IsA(classId); }

int32_t CVexPane::SaveProperties(CPropertyStream* stream) {
    // The pane's own properties come first, then the columns as a list between begin and end
    // marks. The first error stops the writing and is returned, and the end mark is then left out.
    int32_t e = CPropertyRoot::SaveProperties(stream);
    if (e) return e;
    e = stream->WriteListBegin();
    for (CVexColumn* c : mColumns) {
        if (e) break;
        e = c->SaveProperties(stream);
    }
    if (!e) e = stream->WriteListEnd();
    return e;
}

int32_t CVexPane::AppendSubObject(CPropertyRoot** child) {
    // Only columns are accepted as children of the pane.
    if (!child || !*child || !(*child)->IsA(CVexColumn::kClassID)) return kPropErrNoSubObjects;
    auto* column = static_cast<CVexColumn*>(*child);
    // On success the pane owns the column. InsertColumn clears just the local pointer, so *child
    // still points at the object. The position is the end of the list and so in range, which
    // leaves lack of memory as the one cause of failure.
    return InsertColumn(&column, GetCols()) == 0 ? 0 : kErrNoMemory;
}

int32_t CVexPane::PropertiesAllIn(CPropertyRoot* parent, int32_t reason) {
    const int32_t err = CDisplayList::PropertiesAllIn(parent, reason);
    // The layout is redone for every reason and also after an error; grouping is rebuilt for
    // reason 2 alone.
    ReCalcLayout();
    if (reason == 2) {
        DoGrouping(mGroupColumn);
        Inval();
    }
    return err;
}

int CVexPane::RestoreProperties(CPropertyStream* stream) {
    if (!stream) return -1;
    CPropertyRoot* root = this;
    const int32_t err = stream->RestoreObjectTree(&root);
    AdjustBounds();
    return err;
}

// ---- Columns --------------------------------------------------------------------

CVexColumn* CVexPane::GetColumnPtr(long vexCol) const {
    // Callers rely on null for an index out of range, as in the drawing code, which then falls
    // back to plain text and default justification.
    return vexCol >= 0 && vexCol < GetCols() ? mColumns[static_cast<size_t>(vexCol)] : nullptr;
}

long CVexPane::VexColToDSCol(long vexCol) {
    if (!TableMode()) return CDisplayList::VexColToDSCol(vexCol);
    const CVexColumn* c = GetColumnPtr(vexCol);
    // -1 stands for no column; CellText refuses it like other negative columns.
    return c ? c->GetDSCol() : -1;
}

long CVexPane::DSColToVexCol(long dsCol) {
    if (!TableMode()) return CDisplayList::DSColToVexCol(dsCol);
    // When several columns show the same data-source column, the leftmost is returned. Without a
    // match the result is kColTree.
    for (long i = 0; i < GetCols(); ++i)
        if (mColumns[static_cast<size_t>(i)]->GetDSCol() == dsCol) return i;
    return kColTree;
}

// Shrinking deletes columns from the right end. Growing appends text columns 80 pixels wide, each
// showing the data-source column with its own index: going from 3 to 5 adds columns for 3 and 4. A
// negative count is ignored.
void CVexPane::SetCols(long n) {
    if (n < 0) return;
    const long old = GetCols();
    if (n < old) {
        for (long i = n; i < old; ++i) delete mColumns[static_cast<size_t>(i)];
        mColumns.resize(static_cast<size_t>(n));
    } else {
        for (long i = old; i < n; ++i) {
            auto* c = new CVexColumn(i, DefaultWidth(), nullptr, kColFormatText, kJustPlain, kColSortAscending, 0, 0, 0);
            if (!c) break;
            try {
                mColumns.push_back(c);
            } catch (const std::bad_alloc&) {
                // The list did not take the pointer, so the column is freed here. The pane keeps
                // the columns added so far.
                delete c;
                break;
            }
        }
    }
    // Columns before this one keep their place, so the repaint starts at the first one added or
    // removed.
    const long first = std::min(old, n);
    RECT r{ColumnLeft(first), 0, RightEdge(), mPaneRect.bottom};
    InvalRect(&r);
    AdjustBounds();
}

// Takes ownership on success and clears the caller's pointer to show it; on failure the caller
// keeps the column. An index equal to the column count appends. Nothing is repainted and the
// scroll limits stay as they are, so a caller that changes a visible pane has to see to both.
int CVexPane::InsertColumn(CVexColumn** column, long vexCol) {
    if (!column || !*column || vexCol < 0 || vexCol > GetCols()) return -1;
    try {
        mColumns.insert(mColumns.begin() + vexCol, *column);
    } catch (const std::bad_alloc&) {
        return kErrNoMemory;
    }
    *column = nullptr;
    return 0;
}

// Removes the column without deleting it: the caller owns the result and must delete it, as
// ReCalcLayout does. Out of range gives null.
CVexColumn* CVexPane::DeleteColumn(long vexCol) {
    if (vexCol < 0 || vexCol >= GetCols()) {
        TQDebugStr("CVexPane::DeleteColumn %ld Out of range\n", vexCol);
        return nullptr;
    }
    CVexColumn* c = mColumns[static_cast<size_t>(vexCol)];
    mColumns.erase(mColumns.begin() + vexCol);
    return c;
}

void CVexPane::GetSortDSCol(long* dsCol, int* descending) const {
    // One field holds both the column number and the direction flag. After SetSortDSCol(7, 1) the
    // two parts come back as 7 and 1. Either output may be null.
    if (dsCol) *dsCol = static_cast<long>(mListSortColumn & ~kSortDescending);
    if (descending) *descending = (mListSortColumn & kSortDescending) != 0;
}

void CVexPane::SetSortDSCol(long dsCol, int descending) {
    // The flag bit is masked out of the column number first, so only the descending argument can
    // set it.
    mListSortColumn = (static_cast<uint32_t>(dsCol) & ~kSortDescending) | (descending ? kSortDescending : 0);
}

// ---- Layout and geometry -----------------------------------------------------------

void CVexPane::ReCalcLayout() {
    CDisplayList::ReCalcLayout();
    // An ascent of 11 and a descent of 3 give a height of 15. At least 1 is kept, since the height
    // is used as a divisor.
    mRowHeight = static_cast<int16_t>(std::max(1, mFontInfo.ascent + mFontInfo.descent + 1));
    mTitleHeight = (mTableAttrs & kTableColTitles) ? mRowHeight : 0;
    mRowTitleWidth = static_cast<int16_t>((mTableAttrs & kTableRowTitles) ? 3 * mFontInfo.widMax : 0);
    // Without a group column there is nothing for the tree column to open or close, so it is
    // removed and deleted here.
    if (mGroupColumn < 0) {
        const long tree = DSColToVexCol(kColTree);
        if (tree >= 0) delete DeleteColumn(tree);
    }
    // Comes last because it needs the new row height, title sizes and column list.
    AdjustBounds();
}

// Measures from the first visible column. With a row title width of 30, widths 50, 60, 70 and
// mLeftCol 1, column 2 starts at 30 + 60 = 90 and column 0 at 30 - 50 = -20. An index past the end
// gives the right end of the last column at its stored width.
int CVexPane::ColumnLeft(long vexCol) const {
    long x = mRowTitleWidth;
    if (vexCol >= mLeftCol) {
        for (long k = mLeftCol; k < vexCol && k < GetCols(); ++k) x += mColumns[static_cast<size_t>(k)]->GetWidth();
    } else {
        for (long k = mLeftCol - 1; k >= vexCol && k >= 0; --k) x -= mColumns[static_cast<size_t>(k)]->GetWidth();
    }
    return static_cast<int>(std::clamp<long>(x, -kPaneCoordLimit, kPaneCoordLimit));
}

void CVexPane::GetCellBounds(long vexRow, long vexCol, RECT* r) {
    if (!TableMode()) {
        CDisplayList::GetCellBounds(vexRow, vexCol, r);
        return;
    }
    *r = RECT{0, 0, 0, 0};
    // A negative row means the column titles, which stay at the top whatever mTopRow is.
    if (vexRow < 0) {
        r->top = 0;
        r->bottom = mTitleHeight;
    } else {
        // With height 15, title height 15 and mTopRow 10, row 12 spans 15 * 2 + 15 = 45 to 60.
        // Rows above the top row get smaller or negative positions.
        const long top = static_cast<long>(mRowHeight) * (vexRow - mTopRow) + mTitleHeight;
        r->top = static_cast<LONG>(std::clamp<long>(top, -kPaneCoordLimit, kPaneCoordLimit));
        r->bottom = r->top + mRowHeight;
    }
    // Tested before the ranges below, so the whole-row value cannot be taken for the row title
    // column.
    if (vexCol == kColWholeRow) {
        r->left = 0;
        r->right = RightEdge();
    } else if (vexCol < 0) {
        r->left = 0;
        r->right = mRowTitleWidth;
    } else if (vexCol >= GetCols()) {
        *r = RECT{0, 0, 0, 0};
    } else {
        r->left = ColumnLeft(vexCol);
        // The last column stretches to the pane's edge whatever its stored width. If it starts at
        // or beyond the edge, the coordinate limit serves as its right side, so the rectangle does
        // not turn inside out.
        if (vexCol == GetCols() - 1)
            r->right = r->left < RightEdge() ? RightEdge() : kPaneCoordLimit;
        else
            r->right = r->left + mColumns[static_cast<size_t>(vexCol)]->GetWidth();
    }
}

// Returns the part of the cell that was hit. The indices are filled in even when the part is
// kPartNone, for instance below the last row, so callers must look at the part and not only at the
// row. Any output pointer may be null.
int CVexPane::FindCell(TQPoint pt, long* vexRow, long* vexCol, RECT* cell, long* dsRow, long* dsCol) {
    if (!TableMode()) return CDisplayList::FindCell(pt, vexRow, vexCol, cell, dsRow, dsCol);
    RECT c{};
    long row;
    if (pt.y < mTitleHeight) {
        row = -1;
        c.top = 0;
        c.bottom = mTitleHeight;
    } else {
        // With height 15, title height 15 and mTopRow 10, y = 47 gives 32 / 15 = 2 and so row 12.
        // The result may lie past the last row; that is sorted out further down.
        row = (pt.y - mTitleHeight) / std::max<int>(mRowHeight, 1) + mTopRow;
        RECT b{};
        GetCellBounds(row, -1, &b);
        c.top = b.top;
        c.bottom = b.bottom;
    }
    const long cols = GetCols();
    long col;
    int border;
    if (pt.x >= mRowTitleWidth) {
        // Near the right edge the columns count as 0 wide. The point is at or right of the
        // starting x, so the loop matches none of them and the last column takes it.
        const bool nearRight = row >= 0 && pt.x > RightEdge() - kRightEdgeSlack;
        long x = mRowTitleWidth;
        col = -2;
        // The last column is left out because it has no right border of its own: whatever the loop
        // does not match falls to it.
        for (long k = mLeftCol; k < cols - 1; ++k) {
            const long w = nearRight ? 0 : mColumns[static_cast<size_t>(k)]->GetWidth();
            const long edge = x + w;
            // In the title row a point just right of a border still belongs to
            // the column left of it, so that the border can be grabbed.
            if (pt.x < (row == -1 ? edge + 3 : edge)) {
                col = k;
                c.left = static_cast<LONG>(x);
                c.right = static_cast<LONG>(edge);
                break;
            }
            x = edge;
        }
        if (col == -2) {
            col = cols - 1;
            c.left = static_cast<LONG>(x);
            c.right = kPaneCoordLimit;
        }
        // For the last column the left border is the one tested, since its right side is just the
        // coordinate limit.
        border = col == cols - 1 ? c.left : c.right;
    } else {
        col = -1;
        c.left = 0;
        c.right = mRowTitleWidth;
        border = mRowTitleWidth;
    }
    // A border can be grabbed within 2 pixels on either side, and only in the title row: a border
    // at 90 answers to 88 through 92.
    int part = row == -1 && std::abs(pt.x - border) < 3 ? kPartColumnBorder : kPartCell;
    long ds = row >= 0 ? VexRowToDSRow(row) : -1;
    if (row >= GetRows()) {
        ds = -1;
        part = kPartNone;
    }
    long dc = col >= 0 ? VexColToDSCol(col) : -1;
    // With no columns the last index is -1, the same as the row title. The test on x tells the
    // empty area from a real row title.
    if (col >= cols || (col < 0 && cols == 0 && pt.x >= mRowTitleWidth)) {
        dc = -1;
        part = kPartNone;
    }
    // The virtual call lets a subclass narrow the part of a data cell that counts as hit;
    // CTreePane does so for its outline.
    if (part == kPartCell && row >= 0 && col >= 0 && !FindCellComponent(pt, row, col, c)) part = kPartNone;
    if (vexRow) *vexRow = row;
    if (vexCol) *vexCol = col;
    if (cell) *cell = c;
    if (dsRow) *dsRow = ds;
    if (dsCol) *dsCol = dc;
    return part;
}

int CVexPane::FindCellComponent(TQPoint pt, long vexRow, long vexCol, RECT cell) {
    // Only the last column needs a limit, because it is stretched: a point far right of its text
    // should not count as a hit on the row.
    if (vexRow < 0 || vexCol != GetCols() - 1) return 1;
    const long ds = VexRowToDSRow(vexRow);
    long end;
    if (ds < 0) {
        end = RightEdge();
    } else {
        const CVexColumn* c = GetColumnPtr(vexCol);
        const long text = GetCellTextWidth(ds, VexColToDSCol(vexCol));
        const long title = c ? static_cast<long>(c->GetTitleWidth()) : 0;
        // The wider of text and title is used, so a short text can still be hit anywhere below its
        // title.
        end = cell.left + std::max(text, title);
    }
    return pt.x <= end ? 1 : 0;
}

int CVexPane::FindCells(RECT* r, long* first, long* last) {
    if (!TableMode()) return CDisplayList::FindCells(r, first, last);
    // Both outputs are set to -1 before the tests, so they are defined for an empty table or a
    // rectangle that meets no rows.
    if (first) *first = -1;
    if (last) *last = -1;
    if (!r || GetRows() == 0) return 0;
    const int h = std::max<int>(mRowHeight, 1);
    // Rows are found by arithmetic, not by walking the rows.
    const long top = std::max<long>(r->top, mTitleHeight);
    const long bottom = r->bottom;
    if (bottom <= top) return 0;
    long lo = (top - mTitleHeight) / h + mTopRow;
    // The bottom is exclusive, hence the -1. With height 15, title height 15 and mTopRow 10, a
    // bottom of 60 ends at row 12 and a bottom of 61 at row 13.
    long hi = (bottom - 1 - mTitleHeight) / h + mTopRow;
    lo = std::max(lo, 0L);
    hi = std::min(hi, GetRows() - 1);
    if (lo > hi) return 0;
    if (first) *first = lo;
    if (last) *last = hi;
    return 1;
}

// ---- Scrolling ------------------------------------------------------------------------

void CVexPane::GetPaneOrigin(TQPoint* pt) {
    // In table mode the origin is a column and a row, not a pixel position; the scroll bars and
    // document bounds use the same units.
    if (!TableMode()) {
        CDisplayList::GetPaneOrigin(pt);
        return;
    }
    *pt = TQPoint{mLeftCol, mTopRow};
}

void CVexPane::GetScrollRect(RECT* r) {
    if (!TableMode()) {
        CDisplayList::GetScrollRect(r);
        return;
    }
    long row = 0, col = 0;
    // The last visible row and column are those under the pane's bottom right pixel.
    FindCell(TQPoint{RightEdge() - 1, mPaneRect.bottom - 1}, &row, &col, nullptr, nullptr, nullptr);
    *r = RECT{mLeftCol, mTopRow, static_cast<LONG>(col), static_cast<LONG>(row)};
}

void CVexPane::AdjustScroll() {
    if (!TableMode()) {
        CDisplayList::AdjustScroll();
        return;
    }
    SetVScroll(mTopRow);
    SetHScroll(mLeftCol);
}

void CVexPane::GetDocBounds(RECT* r) {
    if (!TableMode()) {
        CDisplayList::GetDocBounds(r);
        return;
    }
    *r = RECT{0, 0, static_cast<LONG>(GetCols()), static_cast<LONG>(GetRows())};
}

void CVexPane::GetScrollAmount(int vertical, int* line, int* page) {
    if (!TableMode()) {
        CDisplayList::GetScrollAmount(vertical, line, page);
        return;
    }
    if (line) *line = 1;
    if (page) {
        // A page is the number of whole rows below the titles: a height of 185 with rows of 15
        // gives 12. At least one row is moved, even in a very low pane.
        const int height = mPaneRect.bottom - mPaneRect.top - mTitleHeight;
        *page = vertical ? std::max(1, height / std::max<int>(mRowHeight, 1)) : kColumnsPerPage;
    }
}

void CVexPane::AdjustBounds() {
    if (!TableMode()) {
        CDisplayList::AdjustBounds();
        return;
    }
    const long cols = GetCols();
    RECT ext{};
    GetExteriorRect(&ext);
    // The rect may come from a template: no arithmetic on it may overflow.
    const long viewWidth = static_cast<long>(ext.right) - ext.left;
    const long viewHeight = static_cast<long>(ext.bottom) - ext.top;
    // The vertical bar's width is taken off whenever the pane has that flag.
    const long room = viewWidth - mRowTitleWidth - (mFlags & kWFVScroll ? GetSystemMetrics(SM_CXVSCROLL) : 0);
    long lastLeft = cols > 0 ? cols - 1 : 0;
    long used = 0;
    // Finds the leftmost column from which all the rest fit. For widths 100, 80, 120, 60 and a
    // room of 200 the sums are 60, 180, 260, so column 2 is the limit. If even the last column is
    // too wide, it becomes the limit itself.
    for (long k = cols - 1; k >= 0; --k) {
        used += mColumns[static_cast<size_t>(k)]->GetWidth();
        if (used > room) break;
        lastLeft = k;
    }
    // Stored before the SetPaneOrigin calls below, which clamp the column to this value.
    mLastLeftCol = static_cast<int32_t>(lastLeft);
    // The horizontal bar costs height only when there is something to scroll sideways.
    const int barHeight = lastLeft > 0 && (mFlags & kWFHScroll) ? GetSystemMetrics(SM_CYHSCROLL) : 0;
    const long fit = std::max(0L, (viewHeight - mTitleHeight - barHeight) / std::max<int>(mRowHeight, 1));
    // With 30 rows of which 12 fit, the largest top row is 18; it is 0 when everything fits.
    const long vMax = std::max(0L, GetRows() - fit);
    if (mHwnd) {
        if (mFlags & kWFHScroll) SetHScrollMinMax(0, static_cast<int>(lastLeft));
        if (mFlags & kWFVScroll) SetVScrollMinMax(0, static_cast<int>(std::min<long>(vMax, 0x7FFFFFFF)));
    }
    // A wider pane or fewer columns and rows can leave the old origin out of range. These calls
    // bring it back before the scroll bars are set from it.
    if (lastLeft == 0 && mLeftCol != 0) SetPaneOrigin(0, mTopRow);
    if (vMax == 0 && mTopRow != 0) SetPaneOrigin(mLeftCol, 0);
    if (mLeftCol > lastLeft) SetPaneOrigin(static_cast<int>(lastLeft), mTopRow);
    AdjustScroll();
}

void CVexPane::SetPaneOrigin(int x, int y) {
    if (!TableMode()) {
        CDisplayList::SetPaneOrigin(x, y);
        return;
    }
    // A pane that was scrolled in pixels (an icon mode) comes back to 0, 0.
    if (mPaneRect.left != 0 || mPaneRect.top != 0) CDisplayList::SetPaneOrigin(0, 0);
    // x is a column and y a row in table mode. The row may go up to the last one, which is further
    // than the scroll bar's limit.
    const long col = std::clamp<long>(x, 0, mLastLeftCol);
    const long row = std::clamp<long>(y, 0, std::max(0L, GetRows() - 1));
    if (col == mLeftCol && row == mTopRow) return;
    const HWND hwnd = mHwnd;
    if (hwnd) {
        // Pending drawing is finished at the old origin before the pixels are moved. Updating may
        // run other code that destroys the pane, so the window is checked before members are used
        // again.
        Update();
        if (WindowObject(hwnd) != this) return;
    }
    // Moving right or down shifts the picture left or up, so the distances are negative: from
    // column 0 to 2 over widths 100 and 80 gives -180, and from row 10 to 13 at height 15 gives
    // -45.
    long dx = 0;
    if (col > mLeftCol)
        for (long k = mLeftCol; k < col; ++k) dx -= mColumns[static_cast<size_t>(k)]->GetWidth();
    else
        for (long k = col; k < mLeftCol; ++k) dx += mColumns[static_cast<size_t>(k)]->GetWidth();
    const long dy = (static_cast<long>(mTopRow) - row) * mRowHeight;
    const bool rowChanged = row != mTopRow, colChanged = col != mLeftCol;
    // Changed before any later drawing, because ColumnLeft and GetCellBounds measure from these
    // values. A pane without a window needs no more than this.
    mLeftCol = static_cast<int32_t>(col);
    mTopRow = static_cast<int32_t>(row);
    if (!hwnd) return;
    const int clampedDx = static_cast<int>(std::clamp<long>(dx, -kPaneCoordLimit, kPaneCoordLimit));
    const int clampedDy = static_cast<int>(std::clamp<long>(dy, -kPaneCoordLimit, kPaneCoordLimit));
    // Pixels are moved for one direction at a time: the column titles stay put on a vertical
    // scroll and the row titles on a horizontal one. A diagonal move repaints the pane.
    if (rowChanged && !colChanged) {
        RECT below{0, mTitleHeight, RightEdge(), mPaneRect.bottom};
        ScrollPane(&below, 0, clampedDy);
    } else if (colChanged && !rowChanged) {
        RECT right{mRowTitleWidth, 0, RightEdge(), mPaneRect.bottom};
        ScrollPane(&right, clampedDx, 0);
    } else {
        Inval();
    }
    SetRubberBandOffset(clampedDx, clampedDy);
    // The last column stretches to the right edge: its new width is drawn again.
    const long last = GetCols() - 1;
    if (last >= 0) {
        RECT r{ColumnLeft(last), 0, RightEdge(), mPaneRect.bottom};
        InvalRect(&r);
    }
    Update();
}

void CVexPane::AdjustSize(int dx, int dy) {
    CDisplayList::AdjustSize(dx, dy);
    // A change in width alters the stretched last column, so it is drawn again from its left side.
    if (dx && TableMode() && GetCols() > 0) {
        RECT r{ColumnLeft(GetCols() - 1), 0, RightEdge(), mPaneRect.bottom};
        InvalRect(&r);
    }
}

void CVexPane::ScrollCellIntoView(long vexRow, long vexCol) {
    const long rows = GetRows();
    if (vexRow < 0 || vexRow >= rows) return;
    const int height = mPaneRect.bottom - mPaneRect.top - mTitleHeight;
    // Counts whole rows but at least one, so that a pane lower than a row can still move to the
    // wanted row.
    const long fit = std::max(1L, static_cast<long>(height / std::max<int>(mRowHeight, 1)));
    long top = mTopRow, left = mLeftCol;
    // Scrolls no further than needed. With 12 rows visible from row 10, row 25 gives a top of 25 -
    // 12 + 1 = 14, which puts it at the bottom.
    if (vexRow < top)
        top = vexRow;
    else if (vexRow >= top + fit)
        top = vexRow - fit + 1;
    // Scrolls left to a hidden column but does not scroll right; a vexCol of -1 leaves the columns
    // alone.
    if (vexCol >= 0 && vexCol < left) left = vexCol;
    if (top != mTopRow || left != mLeftCol) {
        const HWND hwnd = mHwnd;
        SetPaneOrigin(static_cast<int>(left), static_cast<int>(top));
        // SetPaneOrigin may return because the pane is gone, so the scroll bars are set only after
        // the window check.
        if (hwnd && WindowObject(hwnd) != this) return;
        AdjustScroll();
    }
}

void CVexPane::SetCurrentItem(long vexRow, int select, int makeCurrent, int show) {
    if (!TableMode()) {
        CDisplayList::SetCurrentItem(vexRow, select, makeCurrent, show);
        return;
    }
    // The base class is told not to show the row, since scrolling in table mode is done here.
    // Passing mLeftCol keeps the horizontal position.
    CDisplayList::SetCurrentItem(vexRow, select, makeCurrent, 0);
    if (show) ScrollCellIntoView(vexRow, mLeftCol);
}

int CVexPane::InsertRowFast(long vexRow, long dsRow, int method) {
    if (!TableMode() || vexRow >= mTopRow) return InsertRow(vexRow, dsRow, method);
    // Above the top row: the rows on the screen stay where they are.
    if (InsertRow(vexRow, dsRow, kUpdateNone) != 0) return -1;
    // The top row's content has moved down by one index. Raising mTopRow along with it keeps the
    // same rows on the screen without a repaint.
    ++mTopRow;
    AdjustBounds();
    // Only the row numbers are out of date now, so just their strip is drawn again.
    if (mTableAttrs & kTableRowTitles) {
        RECT r{0, 0, mRowTitleWidth, mPaneRect.bottom};
        InvalRect(&r);
    }
    return 0;
}

void CVexPane::InvalCell(long vexRow, long vexCol) {
    RECT r{};
    GetCellBounds(vexRow, vexCol, &r);
    InvalRect(&r);
}

void CVexPane::GetOptimalPaneRect(RECT* r) {
    if (!TableMode()) {
        CDisplayList::GetOptimalPaneRect(r);
        return;
    }
    const long cols = GetCols();
    long right = mRowTitleWidth;
    // Uses the stored width of the last column, not the stretched one that GetCellBounds would
    // give.
    if (cols > 0) right = ColumnLeft(cols - 1) + mColumns[static_cast<size_t>(cols - 1)]->GetWidth();
    RECT last{};
    GetCellBounds(GetRows() - 1, -1, &last);
    *r = RECT{0, 0, static_cast<LONG>(right), GetRows() > 0 ? last.bottom : mTitleHeight};
}

// ---- Commands ------------------------------------------------------------------------

void CVexPane::UpdateMenus() {
    if (gMenuBar) {
        const struct {
            long cmd;
            int32_t attr;
        } toggles[] = {{kCmdHGrid, kTableHGrid}, {kCmdVGrid, kTableVGrid}, {kCmdRowTitles, kTableRowTitles},
                       {kCmdColTitles, kTableColTitles}};
        for (const auto& t : toggles) {
            // The four toggles are enabled without a condition, and a check mark shows that the
            // attribute is on.
            gMenuBar->EnableCmd(static_cast<int32_t>(t.cmd));
            if (mTableAttrs & t.attr) gMenuBar->CheckCmd(static_cast<int32_t>(t.cmd));
        }
    }
    CDisplayList::UpdateMenus();
}

long CVexPane::DoCommand(long cmd) {
    int32_t attr = 0;
    switch (cmd & kCmdMask) {
    case kCmdHGrid: attr = kTableHGrid; break;
    case kCmdVGrid: attr = kTableVGrid; break;
    case kCmdRowTitles: attr = kTableRowTitles; break;
    case kCmdColTitles: attr = kTableColTitles; break;
    // The mask is used only for the comparison; the base class gets the command with its other
    // bits intact.
    default: return CDisplayList::DoCommand(cmd);
    }
    // The exclusive or switches the attribute on if it was off and off if it was on.
    mTableAttrs ^= attr;
    Inval();
    return 1;
}

// ---- Drawing ---------------------------------------------------------------------------

void CVexPane::Draw(RECT* r) {
    if (!TableMode()) {
        CDisplayList::Draw(r);
        return;
    }
    // The background is erased once here, so DrawCellRange is told not to erase each cell again.
    // Starting at row and column -1 includes both kinds of titles.
    EraseBackground(r);
    DrawCellRange(r, -1, GetRows() - 1, -1, GetCols() - 1, 0, mTopRow, mLeftCol, 0);
    CPane::Draw(r);
}

void CVexPane::RedrawRow(long vexRow, int toBottom, int method) {
    if (!TableMode()) {
        CDisplayList::RedrawRow(vexRow, toBottom, method);
        return;
    }
    // Only an immediate redraw is drawn here; the other methods are left to the base class.
    if (method != kUpdateNow) {
        CDisplayList::RedrawRow(vexRow, toBottom, method);
        return;
    }
    Prepare();
    RECT clip{};
    GetCellBounds(vexRow, kColWholeRow, &clip);
    // Reaching down to the pane's bottom also lets DrawCellRange erase the empty area after the
    // last row.
    if (toBottom) clip.bottom = std::max<LONG>(clip.bottom, mPaneRect.bottom);
    if (vexRow < 0) {
        DrawCellRange(&clip, -1, -1, -1, GetCols() - 1, 1, mTopRow, mLeftCol, 0);
    } else if (vexRow >= mTopRow) {
        DrawCellRange(&clip, vexRow, toBottom ? GetRows() - 1 : vexRow, -1, GetCols() - 1, 1, mTopRow, mLeftCol, 0);
    }
    UnPrepare();
}

void CVexPane::DrawCellButton(const RECT* r, int titleStyle, int pressed) {
    // Without the 3-D look the button is drawn with plain lines, and the pressed state makes no
    // difference.
    if (g3DLook) {
        DrawFramedBox(r, pressed ? kFramePressedButton : kFrameButton, 1, 1, 0);
        return;
    }
    RECT inner{r->left, r->top, r->right - 1, r->bottom - 1};
    TQEraseRect(&inner);
    // The lines need the text colour; the caller's colour is put back at the end.
    const TQRGBColour old = gForeColour;
    TQSetStdColourBack(COLOR_WINDOWTEXT, 0);
    PaintLine(r->left, r->bottom - 1, r->right - r->left, 1);
    if (titleStyle) {
        PaintLine(r->left, r->bottom - 4, r->right - r->left, 1);
        PaintLine(r->right - 1, r->top, 1, r->bottom - r->top - 2);
    } else {
        PaintLine(r->right - 1, r->top, 1, r->bottom - r->top);
    }
    TQRGBForeColour(old);
}

void CVexPane::DrawCellRange(RECT* clip, long fromRow, long toRow, long fromCol, long toCol, int erase, long topRow,
                             long leftCol, int y0) {
    // A null clip means the whole pane. The origin comes from the arguments instead of the
    // members, so PrintPane can draw any page without scrolling the pane.
    RECT c = clip ? *clip : RECT{0, 0, RightEdge(), mPaneRect.bottom};
    const long rows = GetRows();
    const long cols = GetCols();
    const int right = RightEdge();
    const int h = std::max<int>(mRowHeight, 1);
    const int rowsTop = y0 + mTitleHeight;
    // The first row that can meet the clip, found by arithmetic so that a long
    // table draws only what is on the screen.
    long first = std::max({topRow, fromRow, 0L});
    // With the rows starting at 15, height 15, topRow 10 and a clip top of 50, this skips 35 / 15
    // = 2 rows. Row 12 spans 45 to 60 and is the first one drawn.
    if (c.top > rowsTop) first = std::max(first, topRow + (c.top - rowsTop) / h);
    auto rowTop = [&](long r) { return static_cast<int>(std::clamp<long>(rowsTop + (r - topRow) * h, -kPaneCoordLimit, kPaneCoordLimit)); };
    // Cells draw their text in the colour they find, and what drew last (a
    // selected row's highlight text, another pane) may have left any colour.
    TQSetStdColourBack(COLOR_WINDOWTEXT, 0);

    // 1. Row titles.
    if ((mTableAttrs & kTableRowTitles) && fromCol < 0) {
        // The corner belongs to both title strips, so it is drawn only when the range takes in
        // both.
        if (fromRow < 0) {
            RECT corner{0, y0, mRowTitleWidth, y0 + mRowHeight};
            if (erase) TQEraseRect(&corner);
            DrawCell(-1, -1, &corner, 0, -1, -1);
        }
        long r = first;
        int top = rowTop(r);
        for (; r < rows && r <= toRow && top < c.bottom; ++r, top += h) {
            if (top + h <= c.top) continue;
            RECT cell{0, top, mRowTitleWidth, top + h};
            if (erase) TQEraseRect(&cell);
            DrawCell(VexRowToDSRow(r), -1, &cell, 0, r, -1);
        }
        // When the rows run out before the clip does, one blank button fills the rest of the
        // strip.
        if (r >= rows && top < c.bottom) {
            RECT rest{0, top, mRowTitleWidth, c.bottom + 10};
            DrawCellButton(&rest, 0, 0);
        }
    }
    // 2. Column titles.
    if ((mTableAttrs & kTableColTitles) && fromRow < 0) {
        int x = mRowTitleWidth;
        long k = leftCol;
        for (; k < cols; ++k) {
            // The last title fills what is left up to the right edge, or gets no width if it
            // starts beyond it.
            const int w = k == cols - 1 ? std::max(right - x, 0) : static_cast<int>(mColumns[static_cast<size_t>(k)]->GetWidth());
            if (k > toCol || x >= c.right) break;
            if (k >= fromCol && x + w > c.left) {
                RECT cell{x, y0, x + w, y0 + mRowHeight};
                if (erase) TQEraseRect(&cell);
                DrawCell(-1, mColumns[static_cast<size_t>(k)]->GetDSCol(), &cell, 0, -1, k);
            }
            x += w;
        }
        // Reached with k at cols only if no break stopped the loop, so a partial redraw does not
        // draw over titles further right. With no columns this button fills the whole title row.
        if (k >= cols && x < right + 2) {
            RECT rest{x, y0, right + 2, y0 + mRowHeight};
            DrawCellButton(&rest, 1, 0);
        }
    }
    // 3. Cells.
    long r = first;
    int top = rowTop(r);
    for (; r < rows && r <= toRow && top < c.bottom; ++r, top += h) {
        if (top + h <= c.top) continue;
        const long ds = VexRowToDSRow(r);
        const int selected = GetSetSelection(r, 0, 0) != 0;
        int x = mRowTitleWidth;
        for (long k = leftCol; k < cols; ++k) {
            const bool last = k == cols - 1;
            const int w = static_cast<int>(mColumns[static_cast<size_t>(k)]->GetWidth());
            if (k > toCol || x >= c.right) break;
            // Cells stop a pixel short at the right and bottom, where the grid lines go. The last
            // one reaches past the right edge, so no gap shows there.
            RECT cell{x, top, last ? right + 2 : x + w - 1, top + h - 1};
            if (k >= fromCol && cell.right > c.left) {
                if (erase) TQEraseRect(&cell);
                DrawCell(ds, mColumns[static_cast<size_t>(k)]->GetDSCol(), &cell, selected, r, k);
            }
            x += w;
        }
    }
    // When erase is 0 the caller has already seen to the background, so the area below the rows is
    // left alone.
    if (erase && r >= rows && top < c.bottom) {
        RECT rest{std::max<LONG>(mRowTitleWidth, c.left), std::max<LONG>(top, c.top), c.right, c.bottom};
        TQEraseRect(&rest);
    }
    // 4. and 5. Grid lines.
    const TQRGBColour oldFore = gForeColour;
    // The grid comes after the cells, so that erasing a cell cannot wipe out a line.
    if (mTableAttrs & (kTableVGrid | kTableHGrid)) TQSetStdColourBack(COLOR_BTNFACE, 0);
    if (mTableAttrs & kTableVGrid) {
        const int from = std::max<int>(rowsTop, c.top);
        // Each line takes the last pixel of its column: with row titles 30 wide and widths 50 and
        // 60 the lines are at 79 and 139. The last column's line is at the right edge instead.
        int x = mRowTitleWidth - 1;
        for (long k = leftCol; k < cols && x < c.right; ++k) {
            x = k == cols - 1 ? right - 1 : x + static_cast<int>(mColumns[static_cast<size_t>(k)]->GetWidth());
            if (x >= c.left && from < c.bottom) PaintLine(x, from, 1, c.bottom - from);
        }
    }
    if (mTableAttrs & kTableHGrid) {
        const int left = std::max<int>(mRowTitleWidth, c.left);
        // k counts rows from the top one, starting at 1. With first 12 and topRow 10 it starts at
        // 3, and the line is at 15 - 1 + 45 = 59, the last pixel of row 12. Lines stop with the
        // last row.
        long k = std::max(1L, first - topRow + 1);
        for (int y = rowsTop - 1 + static_cast<int>(k) * h; y < c.bottom && topRow + k - 1 < rows; ++k, y += h)
            if (y >= c.top && left < c.right) PaintLine(left, y, c.right - left, 1);
    }
    // 6.
    TQRGBForeColour(oldFore);
    TQSetStdColourBack(COLOR_WINDOWTEXT, 0);
}

void CVexPane::DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) {
    if (!TableMode()) {
        CDisplayList::DrawCell(dsRow, dsCol, r, selected, vexRow, vexCol);
        return;
    }
    if (dsCol == -1) {
        DrawCellButton(r, 0, Pressed(vexRow, -1));
        // The corner comes with both rows at -1 and gets no number. Rows are numbered from 0.
        if (dsRow >= 0 || vexRow >= 0) {
            char text[32];
            const int n = std::snprintf(text, sizeof text, "%ld", vexRow);
            RECT t{r->left + 1, r->top, r->right - 2, r->bottom};
            TQDrawBoundedText(&t, mFontInfo.ascent, text, n, kJustRight);
        }
        return;
    }
    // Both must be negative for a title; a row of the table that has no DS row still goes to
    // DrawDataCell.
    if (dsRow == -1 && vexRow < 0) {
        DrawTitleCell(dsCol, r, vexCol);
        return;
    }
    DrawDataCell(dsRow, dsCol, r, selected, vexRow, vexCol);
}

int16_t CVexPane::TitleSortIcon(long vexCol) const {
    const CVexColumn* c = GetColumnPtr(vexCol);
    // The direction flag is left out of the comparison. Negative columns are refused first, since
    // the cast would turn them into large numbers.
    if (!c || c->GetDSCol() < 0 || static_cast<uint32_t>(c->GetDSCol()) != (mListSortColumn & ~kSortDescending))
        return 0;
    return (mListSortColumn & kSortDescending) ? kIconSortDescending : kIconSortAscending;
}

void CVexPane::DrawTitleCell(long dsCol, RECT* r, long vexCol) {
    const int pressed = Pressed(-1, vexCol);
    DrawCellButton(r, 1, pressed);
    const CVexColumn* column = GetColumnPtr(vexCol);
    RECT t{r->left + 1, r->top, r->right - 1, r->bottom};
    // The content moves by a pixel with the pressed button; the sort icon stays where it is.
    if (pressed) MoveRect(&t, 1, 1);
    int16_t icon = column ? column->GetTitleIcon() : 0;
    // The title of the tree column works as an expander for the groups and shows their state
    // instead of the column's own icon.
    if (dsCol == kColTree) icon = (mListAttributes & kListGroupsCollapsed) ? kIconTreeCollapsed : kIconTreeExpanded;
    const int16_t sortIcon = TitleSortIcon(vexCol);
    const TQJust just = column ? column->GetJust() : kJustPlain;
    // The sort icon goes to the side away from the text: left for right-justified titles,
    // otherwise right. A title from 100 to 180 gets it at 167 to 179, and the text then ends at
    // 167. A title too narrow for it goes without.
    if (sortIcon && r->right - r->left > kSortIconWidth) {
        const int shift = g3DLook ? 1 : -1;
        const int middle = (r->top + r->bottom) / 2 + shift;
        RECT ir{};
        if (just == kJustRight) {
            ir = RECT{r->left + 1, middle - kSortIconWidth / 2, r->left + 1 + kSortIconWidth, middle + kSortIconWidth / 2};
            t.left += kSortIconWidth;
        } else {
            ir = RECT{r->right - 1 - kSortIconWidth, middle - kSortIconWidth / 2, r->right - 1,
                      middle + kSortIconWidth / 2};
            t.right -= kSortIconWidth;
        }
        TQDrawIcon(&ir, sortIcon, 0);
    }
    if (icon) {
        TQDrawIcon(&t, icon, 0);
        TQTextFace(0);
        return;
    }
    unsigned char title[256] = {0};
    if (column) column->GetTitle(title);
    // The title is looked for in three places: the column, the data source, and last the column
    // number as text, so there is something to show in each case.
    if (title[0] == 0 && mDataSource && dsCol >= 0) mDataSource->GetColTitle(static_cast<int32_t>(dsCol), title, 255);
    if (title[0] == 0) title[0] = static_cast<unsigned char>(std::snprintf(reinterpret_cast<char*>(title + 1), 250, "%ld", dsCol));
    if (!column || column->GetFormat() != kColFormatIcon)
        TQDrawBoundedText(&t, mFontInfo.ascent, reinterpret_cast<const char*>(title + 1), title[0], just);
    TQTextFace(0);
}

// Fills buf and returns the length, or -1 if there is no text to show. Callers must go by the
// length; a closing zero is not added here.
long CVexPane::CellText(long dsRow, long dsCol, char* buf, long max) {
    if (!mDataSource || dsRow < 0 || dsCol < 0) return -1;
    tDSData data;
    data.kind = tDSData::kText;
    data.length = static_cast<int32_t>(max);
    data.text = buf;
    if (mDataSource->GetCellData(static_cast<int32_t>(dsRow), static_cast<int32_t>(dsCol), &data) != 0) return -1;
    if (data.kind != tDSData::kText) return -1;
    // A source may report more than it was given room for; the clamp keeps callers from reading
    // beyond the buffer.
    return std::clamp<long>(data.length, 0, max);
}

void CVexPane::DrawDataCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) {
    if (dsCol == kColTree) {
        const char state = GetSetTreeState(vexRow, 0, 0);
        int16_t icon = 0;
        if (state == kTreeCollapsed) icon = kIconTreeCollapsed;
        else if (state == kTreeExpanded) icon = kIconTreeExpanded;
        else if (state == kTreeChanging || state == kTreeSpecial) icon = kIconTreeChanging;
        // A leaf has no icon, and its cell stays empty.
        if (icon) {
            if (Pressed(vexRow, vexCol)) ++icon;
            RECT ir{r->left, r->top, r->left + std::min<int>(kIconSize, r->right - r->left), r->top + std::min<int>(kIconSize, r->bottom - r->top)};
            TQDrawIcon(&ir, icon, 0);
        }
        return;
    }
    const CVexColumn* column = GetColumnPtr(vexCol);
    const int16_t format = column ? column->GetFormat() : static_cast<int16_t>(kColFormatText);
    // Only the columns taking part in the grouping are indented by level.
    const bool indented = TableMode() && dsCol >= 0 && (dsCol == mGroupColumn || dsCol == mGroupedColumn);
    const int level = indented ? GetSetIndent(vexRow, 0, 0) : 0;
    RECT cell = *r;
    // The content starts after the indent, so the strip before it is drawn as empty selected text.
    // At level 2 it is 40 pixels wide for text and 8 for icons, at most up to the cell's right
    // side.
    if (level > 0 && selected) {
        // The indent is part of the selected cell.
        RECT strip{r->left, r->top, std::min<LONG>(r->right, r->left + level * (format == kColFormatIcon || format == kColFormatMarker ? kIconIndent : kTextIndent)), r->bottom};
        DrawCellText(selected, &strip, mFontInfo.ascent, "", 0, kJustLeft);
    }
    switch (format) {
    case 0: case 2: case 4: case 8: {
        char text[256];
        const long n = CellText(dsRow, dsCol, text, sizeof text);
        // Without text nothing is drawn, not even the selection.
        if (n < 0) return;
        cell.left += level * kTextIndent;
        DrawCellText(selected, &cell, mFontInfo.ascent, text, n, column ? column->GetJust() : kJustPlain);
        return;
    }
    case kColFormatIcon:
    case kColFormatMarker: {
        if (!mDataSource) return;
        tDSData data;
        data.kind = tDSData::kNumber;
        if (mDataSource->GetCellData(static_cast<int32_t>(dsRow), static_cast<int32_t>(dsCol), &data) != 0) return;
        if (data.value == 0) return;
        // A marker column shows one fixed icon for any value but 0, while an icon column uses the
        // value itself as the icon id.
        const int16_t id = format == kColFormatMarker ? kIconMarker : static_cast<int16_t>(data.value);
        cell.left += level * kIconIndent;
        RECT ir{cell.left, cell.top, cell.left + std::min<int>(kIconSize, cell.right - cell.left),
                cell.top + std::min<int>(kIconSize, cell.bottom - cell.top)};
        TQDrawIcon(&ir, id, selected ? kDrawSelected : 0);
        return;
    }
    case kColFormatDate: {
        if (!mDataSource) return;
        tDSData data;
        data.kind = tDSData::kDate;
        if (mDataSource->GetCellData(static_cast<int32_t>(dsRow), static_cast<int32_t>(dsCol), &data) != 0) return;
        char text[256];
        long n;
        // The source may answer with another kind than asked for, and the cell is then read again
        // as text.
        if (data.kind != tDSData::kDate) {
            n = CellText(dsRow, dsCol, text, sizeof text);
            if (n < 0) return;
        } else if (data.value >= 0 && data.value < kNoDateBelow) {
            text[0] = '-';
            n = 1;
        } else {
            long zone = 0, dst = 0;
            GetTimeZonePrefs(&zone, &dst);
            unsigned char out[256] = {0};
            TQMakeDateTimeString(static_cast<uint32_t>(data.value) + static_cast<uint32_t>(zone + dst), 0, 0, out, 255);
            // The string starts with its length byte, so at most 255 characters are copied into
            // the 256 of text.
            n = out[0];
            std::memcpy(text, out + 1, static_cast<size_t>(n));
        }
        cell.left += level * kTextIndent;
        DrawCellText(selected, &cell, mFontInfo.ascent, text, n, column ? column->GetJust() : kJustPlain);
        return;
    }
    default:
        return;
    }
}

// ---- Export and printing -------------------------------------------------------------

int CVexPane::SaveToStream(CTextOutStream* stream) {
    if (!stream || !mDataSource) return kErrNoMemory;
    int result = 0;
    char text[1024];
    const unsigned char tab = '\t';
    for (long r = 0; r < GetRows(); ++r) {
        const long ds = VexRowToDSRow(r);
        // Writes the columns in display order, each followed by a tab, the last one too. A cell
        // without text still gets its tab, so the fields after it stay in place. Text beyond 1024
        // bytes is cut off.
        for (CVexColumn* c : mColumns) {
            const long n = CellText(ds, c->GetDSCol(), text, sizeof text);
            if (n > 0 && stream->Write(reinterpret_cast<const unsigned char*>(text), n) != 0) return kErrNoMemory;
            if (stream->Write(&tab, 1) != 0) return kErrNoMemory;
        }
        result = stream->WriteNewLine();
    }
    return result;
}

void CVexPane::PrintPane(CPrint* job) {
    if (!TableMode()) {
        CDisplayList::PrintPane(job);
        return;
    }
    if (!job) return;
    long row = 0;
    const long rows = GetRows();
    const int h = std::max<int>(mRowHeight, 1);
    for (;;) {
        RECT page{};
        job->GetUnusedPrintArea(&page);
        const long fit = (page.bottom - page.top - mTitleHeight) / h;
        if (fit <= 0) break;
        // Each page takes as many rows as fit: 30 rows at 12 a page make 12, 12 and 6. An empty
        // table counts as a last page with 0 rows and prints just its titles.
        const bool lastPage = rows - row <= fit;
        const long count = lastPage ? rows - row : fit;
        // The last page is cut to the height it uses, which limits the grid lines and marks where
        // the free area starts.
        if (lastPage) page.bottom = page.top + mTitleHeight + static_cast<LONG>(count) * h;
        // Rows and pages advance in the same way whether or not the page is drawn, so both kinds
        // of pass go through the same pages.
        if (job->PrintingNotCounting() && job->ReallyPrintThisPage()) {
            const int saved = g3DLook;
            // The global is switched off so that titles print as plain lines, and put back right
            // after for the drawing on the screen.
            g3DLook = 0;
            // The current row serves as the top row and page.top as the vertical offset. Starting
            // at -1 repeats the titles on each page.
            DrawCellRange(&page, -1, row + count - 1, -1, GetCols() - 1, 0, row, 0, page.top);
            g3DLook = saved;
        }
        row += count;
        if (lastPage) {
            RECT rest{};
            job->GetUnusedPrintArea(&rest);
            rest.top = page.bottom;
            // Hands the area below the table back to the job, so that something else can be
            // printed under it.
            job->SetUnusedPrintArea(&rest);
            break;
        }
        if (!job->NextPage()) break;
    }
    Inval();
}
