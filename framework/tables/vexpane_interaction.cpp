// What the user does with a table pane in table mode: the cursor over the
// titles, sorting and grouping by title clicks, dragging column borders and
// titles, type-ahead search and the arrow keys.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <cstdio>

#include "foundation/datasource.h"
#include "foundation/sysservices.h"
#include "framework/tables/vexpane.h"
#include "platform/clock.h"
#include "platform/winuser.h"

namespace {

// The type-ahead string and the time of the last typed character, shared by
// every table.
unsigned char SearchKeyText[kSearchKeyMax + 1] = {0};
// The start value lies so far in the past that the first typed character counts as coming after a
// long pause and begins a new string.
long LastKeyTick = -1000000;

// Milliseconds divided by 16, the same unit DoTheCommand stores in gEvent.when with its shift by
// 4, so either value can be handed to DoKeySearch.
long Ticks() { return static_cast<long>(GetTickCount() / 16); }

constexpr int kMarkWidth = 4;

// Inverts a strip four pixels wide centred on x, for example 98 to 102 for x = 100. A second call
// with the same arguments restores the pixels, so the drag loops must pair their calls exactly.
// They make them between Prepare and UnPrepare.
void InvertMark(int x, int height) {
    RECT mark{x - kMarkWidth / 2, 0, x + kMarkWidth / 2, height};
    TQInvertRect(&mark);
}

}  // namespace

// Hands out the shared buffer itself, not a copy: the first byte is the length, and the text
// changes as the user types in whichever table has the keys.
const unsigned char* CVexPane::SearchKey() { return SearchKeyText; }
void CVexPane::ClearSearchKey() {
    SearchKeyText[0] = 0;
    LastKeyTick = -1000000;
}

// Compares two length-prefixed strings without regard to case and tells how pattern sorts against
// text. Pattern "ab" against "Abc" gives kPMPrefix with 2 matched; "abc" against "ab" gives
// kPMAfter, also with 2. An empty pattern is a prefix of a non-empty text. matched may be null.
tPMRetCod PPartMatch(const unsigned char* pattern, const unsigned char* text, int* matched) {
    int n = 0;
    const int pn = pattern[0], tn = text[0];
    tPMRetCod result = kPMEqual;
    for (int i = 0;; ++i) {
        // The pattern's end is tested before the text's end, so strings of equal length that agree
        // throughout come out as equal and not as kPMAfter.
        if (i == pn) {
            result = i == tn ? kPMEqual : kPMPrefix;
            break;
        }
        if (i == tn) {
            result = kPMAfter;
            break;
        }
        const int a = std::toupper(pattern[i + 1]), b = std::toupper(text[i + 1]);
        if (a != b) {
            result = a < b ? kPMBefore : kPMAfter;
            break;
        }
        ++n;
    }
    if (matched) *matched = n;
    return result;
}

void CVexPane::UpdateCursor(TQPoint pt) {
    if (!TableMode() || pt.y >= mTitleHeight) {
        TQSetCursor(kCursorArrow);
        return;
    }
    long row = -1, col = -1;
    const int part = FindCell(pt, &row, &col, nullptr, nullptr, nullptr);
    TQSetCursor(part == kPartColumnBorder ? kCursorResize : kCursorHand);
}

// Sorts clicks by where they fall: a column border starts a width drag, cells and empty space go
// to the base class, and what remains is a title. A plain title click sorts; with Control it
// groups by that column, or ungroups when the title is the tree column's.
void CVexPane::CellClick(TQPoint pt, int part, long vexRow, long vexCol, long dsRow, long dsCol) {
    if (!TableMode()) {
        CDisplayList::CellClick(pt, part, vexRow, vexCol, dsRow, dsCol);
        return;
    }
    if (part == kPartColumnBorder) {
        DragColWidth(vexCol, pt);
        return;
    }
    if (vexRow >= 0 || part == kPartNone) {
        CDisplayList::CellClick(pt, part, vexRow, vexCol, dsRow, dsCol);
        return;
    }
    if (gEvent.rightButton) {
        SetLastClicked(vexRow, vexCol);
        return;
    }
    // The title acts when the tracking succeeds; otherwise nothing has changed yet and the click
    // is dropped.
    if (!TrackButtonInCell(-1, vexCol)) return;
    // Kept in a local so that the check after the sort can ask whether the window still belongs to
    // this pane.
    const HWND hwnd = mHwnd;
    if (dsCol == kColTree) {
        if (gEvent.control) {
            DoGrouping(-1);
            Inval();
        } else {
            // A plain click on the tree title folds or unfolds the groups. The row map must be
            // rebuilt afterwards because the set of visible rows changes, and then the bounds.
            mListAttributes ^= kListGroupsCollapsed;
            RedrawRow(-1, 0, kUpdateNow);
            TQSetCursor(kCursorWait);
            SortRowMap();
            AdjustBounds();
        }
    } else if (gEvent.control) {
        DoGrouping(dsCol);
        Inval();
    } else {
        uint32_t sort;
        if (dsCol < 0) {
            sort = kNoSortColumn;
        } else if (static_cast<uint32_t>(dsCol) == (mListSortColumn & ~kSortDescending)) {
            sort = mListSortColumn ^ kSortDescending;
        } else {
            const CVexColumn* c = GetColumnPtr(vexCol);
            sort = static_cast<uint32_t>(dsCol) |
                   (c && c->GetSortDefault() == kColSortDescending ? kSortDescending : 0);
        }
        mListSortColumn = sort;
        TQSetCursor(kCursorWait);
        SortRowMap();
    }
    // If the handle no longer leads to this object, the pane is left untouched from here on.
    if (hwnd && WindowObject(hwnd) != this) return;
    TQSetCursor(kCursorArrow);
    Inval();
}

// Groups by a data column, or ends grouping when dsCol is negative. The tree column exists while
// rows are grouped and stands directly before the grouped column. Ungrouping also clears the
// collapsed flag, so a later grouping starts unfolded.
void CVexPane::DoGrouping(long dsCol) {
    mGroupColumn = static_cast<int32_t>(dsCol);
    mGroupedColumn = static_cast<int32_t>(dsCol);
    TQSetCursor(kCursorWait);
    const long tree = DSColToVexCol(kColTree);
    if (dsCol < 0) {
        if (tree >= 0) delete DeleteColumn(tree);
        mListAttributes &= ~kListGroupsCollapsed;
        RebuildListFromDS();
    } else {
        // DeleteColumn takes the column out of the pane and hands it over, so an existing tree
        // column is moved rather than made anew. From here the column must either be inserted
        // again or deleted.
        CVexColumn* column = tree >= 0 ? DeleteColumn(tree)
                                       : new CVexColumn(kColTree, kTreeColumnWidth, nullptr, kColFormatIcon,
                                                        kJustPlain, kColSortAscending, 0, 0, 0);
        // Looked up after the tree column is out, since its removal shifts the columns to its
        // right by one. A negative result means the grouped column is not shown, and the tree
        // column is then discarded.
        const long at = DSColToVexCol(dsCol);
        if (at >= 0 && column) {
            if (InsertColumn(&column, at) != 0) delete column;
        } else {
            delete column;
        }
        SortRowMap();
        AdjustBounds();
    }
    TQSetCursor(kCursorArrow);
}

// Follows the mouse until the button is released and sets the width as it goes. A negative vexCol
// stands for the row titles, whose width is kept in mRowTitleWidth. With live resizing the pane is
// repainted at each change; otherwise an inverted line shows the border.
void CVexPane::DragColWidth(long vexCol, TQPoint pt) {
    if (vexCol >= GetCols()) return;
    const int left = vexCol < 0 ? 0 : ColumnLeft(vexCol);
    const int start = vexCol < 0 ? mRowTitleWidth : left + static_cast<int>(GetColumnPtr(vexCol)->GetWidth());
    const bool live = (mTableAttrs & kTableLiveResize) != 0;
    const int height = mPaneRect.bottom;
    Prepare();
    int mark = start;
    if (!live) InvertMark(mark, height);
    TQPoint now = pt;
    while (TQStillDown()) {
        GetMousePos(&now);
        // The border cannot pass the column's left edge. With left at 100, a mouse at 180 gives a
        // width of 80, and a mouse at 60 is held at 100 and gives the minimum of 1.
        const int x = std::max<int>(now.x, left);
        if (x == mark) continue;
        // The old line is inverted back before mark changes; in the other order its position would
        // be lost and the line would stay on the screen.
        if (!live) InvertMark(mark, height);
        mark = x;
        if (!live) InvertMark(mark, height);
        const int width = std::max(1, x - left);
        const long old = vexCol < 0 ? mRowTitleWidth : GetColumnPtr(vexCol)->GetWidth();
        if (width == old) continue;
        if (vexCol < 0)
            mRowTitleWidth = static_cast<int16_t>(width);
        else
            GetColumnPtr(vexCol)->SetWidth(width);
        RECT r{left, 0, RightEdge(), mPaneRect.bottom};
        InvalRect(&r);
        if (live) {
            // The drawing state set up for the drag is given up around the repaint and taken again
            // for the next pass, which keeps Prepare and UnPrepare balanced.
            UnPrepare();
            Update();
            Prepare();
        }
    }
    if (!live) InvertMark(mark, height);
    UnPrepare();
    AdjustBounds();
}

// The target is a gap between columns counted before the move, from 0 to GetCols(). Once the
// column is taken out, gaps to its right move down by one: with A B C D, moving 0 to 3 gives B C A
// D. Positions out of range change nothing.
void CVexPane::MoveColumn(long from, long to) {
    if (from < 0 || from >= GetCols() || to < 0 || to > GetCols()) return;
    CVexColumn* c = mColumns[static_cast<size_t>(from)];
    mColumns.erase(mColumns.begin() + from);
    if (to > from) --to;
    mColumns.insert(mColumns.begin() + to, c);
}

void CVexPane::DragColumn(long vexCol, TQPoint pt) {
    if (!TableMode() || vexCol < 0 || vexCol >= GetCols()) return;
    TQSetCursor(kCursorColumnDrag);
    const int height = mPaneRect.bottom;
    long target = -1;
    int markX = 0;
    bool marked = false;
    Prepare();
    TQPoint now = pt;
    // Finds the gap under the mouse and keeps at most one mark drawn: the old one is removed when
    // the target changes or is no longer a real move, and a new one is drawn when needed.
    auto step = [&](TQPoint p) {
        long row = -1, col = -1;
        RECT cell{};
        // The point is held inside the title row and the right edge, so the drag keeps finding
        // columns when the mouse strays below or beyond them.
        const int part = FindCell(TQPoint{std::min<int>(p.x, RightEdge() - 1), std::min<int>(p.y, mTitleHeight - 1)},
                                  &row, &col, &cell, nullptr, nullptr);
        long newCol = col;
        int x = cell.left;
        // Past the last column the target is the end gap. The mark sits two pixels inside the edge
        // so that its full width of four remains within the pane.
        if (p.x >= RightEdge()) {
            newCol = GetCols();
            x = RightEdge() - 2;
        }
        TQDebugStr("CellPart:%d, NewCol:%ld\n", part, newCol);
        // The gaps on both sides of the dragged column would leave it in place: for column 2 these
        // are 2 and 3.
        const bool drop = newCol >= 0 && newCol != vexCol && newCol != vexCol + 1;
        if (marked && (!drop || newCol != target)) {
            InvertMark(markX, height);
            marked = false;
        }
        if (drop && !marked) {
            markX = x;
            InvertMark(markX, height);
            marked = true;
        }
        target = drop ? newCol : -1;
    };
    step(now);
    while (TQStillDown()) {
        GetMousePos(&now);
        step(now);
    }
    if (marked) InvertMark(markX, height);
    UnPrepare();
    if (target >= 0) {
        MoveColumn(vexCol, target);
        Inval();
        AdjustBounds();
    }
}

// Scans the rows in display order and returns the first whose text equals the pattern, or failing
// that the first that begins with it, or -1. An exact match further down therefore wins over an
// earlier prefix.
long CVexPane::SearchForString(const unsigned char* pattern, long dsCol) {
    if (dsCol < 0 || !mDataSource || GetRows() == 0 || !pattern) return -1;
    long prefix = -1;
    unsigned char text[256];
    for (long r = 0; r < GetRows(); ++r) {
        const long n = CellText(VexRowToDSRow(r), dsCol, reinterpret_cast<char*>(text + 1), 255);
        // A negative length from CellText is treated as empty text. The limit of 255 is what the
        // single length byte can hold.
        text[0] = static_cast<unsigned char>(std::max(0L, n));
        int matched = 0;
        const tPMRetCod m = PPartMatch(pattern, text, &matched);
        if (m == kPMEqual) return r;
        if (m == kPMPrefix && prefix < 0) prefix = r;
    }
    return prefix;
}

// Appends the character to the shared string and selects the row it finds. The sort column is
// searched first, then the columns from left to right until one gives a row. Without a match the
// selection stays, but the character remains in the string.
void CVexPane::DoKeySearch(char ch, long ticks) {
    // A pause longer than the double-click time starts a new string. The time is noted even when
    // the string is full, so continued typing does not reset it.
    if (ticks - LastKeyTick > TQGetDblTime()) SearchKeyText[0] = 0;
    LastKeyTick = ticks;
    if (SearchKeyText[0] >= kSearchKeyMax) return;
    SearchKeyText[++SearchKeyText[0]] = static_cast<unsigned char>(ch);
    long row = SearchForString(SearchKeyText, static_cast<long>(mListSortColumn & ~kSortDescending));
    for (long k = 0; row < 0 && k < GetCols(); ++k) {
        const long ds = VexColToDSCol(k);
        if (ds >= 0) row = SearchForString(SearchKeyText, ds);
    }
    if (row >= 0) SetCurrentItem(row, 1, 1, 1);
}

void CVexPane::DoKeyDown(char ch, char key) {
    if (!TableMode()) {
        CDisplayList::DoKeyDown(ch, key);
        return;
    }
    const long rows = GetRows();
    long row = -1;
    switch (key) {
    case VK_UP: row = mCurrentRow <= 0 ? 0 : mCurrentRow - 1; break;
    // Held at the last row. In an empty table this gives -1, and the test after the switch ends
    // the method before the selection is touched.
    case VK_DOWN: row = std::min(static_cast<long>(mCurrentRow) + 1, rows - 1); break;
    case VK_HOME: row = 0; break;
    case VK_END: row = rows - 1; break;
    case VK_LEFT:
    case VK_RIGHT: {
        // Left and right scroll by one column and leave the current row and the selection alone.
        long col = mLeftCol;
        if (key == VK_LEFT && col >= 1) --col;
        if (key == VK_RIGHT && col < mLastLeftCol) ++col;
        SetPaneOrigin(static_cast<int>(col), mTopRow);
        AdjustScroll();
        return;
    }
    default:
        // Characters above the space feed the search; the space and control characters go to the
        // base class.
        if (static_cast<unsigned char>(ch) > ' ') {
            DoKeySearch(ch, gEvent.when ? gEvent.when : Ticks());
            return;
        }
        CDisplayList::DoKeyDown(ch, key);
        return;
    }
    if (rows == 0 || row < 0) return;
    mCurrentRow = static_cast<int32_t>(row);
    // Without Shift the anchor follows the current row, so one row is selected. With Shift it
    // stays: anchor 2 and a step from row 4 to 5 selects 2 to 5.
    if (!gEvent.shift) mAnchorRow = mCurrentRow;
    Prepare();
    SelectBetween(mAnchorRow, mCurrentRow);
    UnPrepare();
    ScrollCellIntoView(mCurrentRow, mLeftCol);
}
