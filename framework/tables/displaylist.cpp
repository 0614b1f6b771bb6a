/*
 * Shows the rows of a data source as a table or as movable icons, and handles their selection,
 * grouping, sorting, keys and clicks. Two numberings run through it: display rows and columns
 * (vex), which change with sorting and insertion, and those of the data source (ds), to which they
 * are converted before data is read. A click goes through FindCell to CellClick, which alters the
 * selection with ModifySelections; changed rows are repainted at once by Draw1Row and DrawCell.
 * The font ID and metrics are cached, so ReCalcLayout must follow a change of font. Idle brings
 * the status text up to date.
 */
#include "framework/tables/displaylist.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "foundation/datasource.h"
#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "framework/graphics/fontmapper.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/toolbarwind.h"
#include "platform/clock.h"
#include "platform/winuser.h"

namespace {

constexpr long kPaneId = 9001;
constexpr char kKeySpace = ' ';
constexpr char kKeyTab = '\t';

// GetTickCount counts milliseconds; divided by 16 that gives steps of about a sixtieth of a
// second, so 500 ms become 31. CellClick compares a difference of these with TQGetDblTime.
long Ticks() { return static_cast<long>(GetTickCount() / 16); }

// Rects that only touch do not meet: a row ending at 20 and a clip starting at 20 leave the row
// undrawn.
bool RectsMeet(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// All four edges belong to the rect, unlike in RectsMeet. A point on the line between two cells
// lies in both, and FindCell takes the first it comes to.
bool Contains(const RECT& r, TQPoint p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

// Replaces "^0" in a status string with the number.
std::string WithCount(const char* format, long n) {
    std::string s(format);
    const size_t at = s.find("^0");
    if (at != std::string::npos) s.replace(at, 2, std::to_string(n));
    return s;
}

std::string StatusString(int16_t item) {
    char text[256] = {0};
    TQGetIndString(text, kStatusStrings, item);
    return text;
}

}  // namespace

CPropertyRoot* ClassRegCDisplayList() { return new CDisplayList; }

CDisplayList::~CDisplayList() {
    if (mFontName) TQDispose(&mFontName);
}

const tPropListItem* CDisplayList::GetPropertyTablePtr() const {
    // The table gives only an offset and a kind for a field, so the type of a field and its entry
    // here have to change together. The row with the null name ends the table.
    static const tPropListItem table[] = {
        {"CDisplayList", kPropCString, 0, 0, kClassID},
        {"DisplayMode", kPropInt16, QV_PROPERTY_OFFSET(CDisplayList, mDisplayMode), 0, 74},
        {"DisplayListAttrs", kPropInt16, QV_PROPERTY_OFFSET(CDisplayList, mListAttributes), 0, 84},
        {"SortOnDSCol", kPropInt32, QV_PROPERTY_OFFSET(CDisplayList, mListSortColumn), 0, 65},
        {"GroupSortKeyDSCol", kPropInt32, QV_PROPERTY_OFFSET(CDisplayList, mGroupColumn), 0, 75},
        {"FontName", kPropText, QV_PROPERTY_OFFSET(CDisplayList, mFontName), 0, 15},
        {"FontSize", kPropInt16, QV_PROPERTY_OFFSET(CDisplayList, mFontSize), 0, 16},
        {"FontColour", kPropInt32, QV_PROPERTY_OFFSET(CDisplayList, mFontColour), 0, 53},
        {"Resizable", kPropInt16, QV_PROPERTY_OFFSET(CDisplayList, mResizable), 0, 77},
        {"WindPaneRect", kPropRect, QV_PROPERTY_OFFSET(CDisplayList, mExterior), 0, 2},
        {"WindowFrameAttrs", kPropInt16, QV_PROPERTY_OFFSET(CDisplayList, mFlags), 0, 77},
        {"hSizing", kPropInt16, QV_PROPERTY_OFFSET(CDisplayList, mHSizing), 0, 78},
        {"vSizing", kPropInt16, QV_PROPERTY_OFFSET(CDisplayList, mVSizing), 0, 79},
        {"WhichView", kPropInt16, QV_PROPERTY_OFFSET(CDisplayList, mID), 0, 1},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

long CDisplayList::GetCellTextWidth(long dsRow, long dsCol) {
    if (!mDataSource || dsRow < 0 || dsCol < 0) return 0;
    char text[256];
    tDSData data;
    data.kind = tDSData::kText;
    data.length = sizeof text;
    data.text = text;
    if (mDataSource->GetCellData(static_cast<int32_t>(dsRow), static_cast<int32_t>(dsCol), &data) != 0) return 0;
    if (data.kind != tDSData::kText || data.length <= 0) return 0;
    Prepare();
    // The width depends on the current font, so it is measured between Prepare and UnPrepare. The
    // length the source reports is capped at the 256 bytes of the buffer.
    const long w = TQTextWidth(text, std::min<long>(data.length, sizeof text));
    UnPrepare();
    // DrawCellText gives up one unit at each side of the cell; the 5 covers these two with some to
    // spare.
    return w + 5;
}

void CDisplayList::ShowStatusText(const std::string& text) {
    // Only a toolbar window has a status bar; other windows show nothing.
    CWind* window = GetWind();
    if (!window || !window->IsA(CTBWind::kClassID)) return;
    unsigned char pascal[256];
    // One length byte is all a Pascal string has, so longer text is cut at 255 characters.
    const size_t n = std::min<size_t>(text.size(), 255);
    pascal[0] = static_cast<unsigned char>(n);
    std::memcpy(pascal + 1, text.data(), n);
    static_cast<CTBWind*>(window)->SetStatusContext(pascal);
}

void CDisplayList::StatusDisplayCoordinates(TQPoint* pt) {
    char text[64] = {0};
    // A null pt leaves the text empty, which clears the coordinates shown before.
    if (pt) std::snprintf(text, sizeof text, "(%d, %d)", pt->x, pt->y);
    ShowStatusText(text);
}

int CDisplayList::IDisplayList(RECT* bounds, CView* owner, CDataSource* source, const long* displayColumns) {
    const int err = IPane(kPaneId, bounds, owner, owner);
    SetDataSource(source);
    // Only the pointer is kept, so the array must live as long as the list uses it. A negative
    // entry ends it: the loops over the columns stop there and have no count to go by.
    mDisplayColumns = displayColumns;
    ReCalcLayout();
    return err;
}

bool CDisplayList::IsA(int32_t classId) const { return classId == kClassID || CPane::IsA(classId); }

int CDisplayList::GetDSPoint(long dsRow, TQPoint* pt) {
    RECT r{};
    if (!pt || !GetDSCellBounds(dsRow, kColAnchor, &r)) return 0;
    *pt = TQPoint{r.left, r.top};
    return 1;
}

void CDisplayList::GetCellBounds(long vexRow, long vexCol, RECT* r) {
    *r = RECT{0, 0, 0, 0};
    // kColWholeRow is a marker and not a display column, so it is passed on without conversion.
    const long dsCol = vexCol == kColWholeRow ? kColWholeRow : VexColToDSCol(vexCol);
    GetDSCellBounds(VexRowToDSRow(vexRow), dsCol, r);
}

int CDisplayList::FindCell(TQPoint pt, long* vexRow, long* vexCol, RECT* cell, long* dsRow, long* dsCol) {
    // Display row 0 is drawn on top, so the first row hit is the one seen.
    for (long row = 0; row < GetRows(); ++row) {
        RECT whole{};
        GetCellBounds(row, kColWholeRow, &whole);
        if (!Contains(whole, pt)) continue;
        if (vexRow) *vexRow = row;
        if (dsRow) *dsRow = VexRowToDSRow(row);
        // A point in the row but in none of its shown columns still counts as a hit: both columns
        // come back as -1 and cell is the whole row.
        long col = -1;
        RECT part = whole;
        for (const long* c = mDisplayColumns; c && *c >= 0; ++c) {
            RECT b{};
            if (GetDSCellBounds(VexRowToDSRow(row), *c, &b) && Contains(b, pt)) {
                col = DSColToVexCol(*c);
                part = b;
                break;
            }
        }
        if (vexCol) *vexCol = col;
        if (dsCol) *dsCol = col >= 0 ? VexColToDSCol(col) : -1;
        if (cell) *cell = part;
        return kPartCell;
    }
    return kPartNone;
}

// Gives just the first and last row that meet r, which describes the hit fully only where rows lie
// one below the other, as in a table. With no hit, or a null r, both are -1 and the answer is 0.
int CDisplayList::FindCells(RECT* r, long* first, long* last) {
    long lo = -1, hi = -1;
    for (long row = 0; r && row < GetRows(); ++row) {
        RECT whole{};
        GetCellBounds(row, kColWholeRow, &whole);
        if (!RectsMeet(whole, *r)) continue;
        if (lo < 0) lo = row;
        hi = row;
    }
    if (first) *first = lo;
    if (last) *last = hi;
    return lo >= 0;
}

// ---- Rows --------------------------------------------------------------------

void CDisplayList::InvalRow(long vexRow, int toBottom) {
    RECT r{};
    GetCellBounds(vexRow, kColWholeRow, &r);
    // Rows below an inserted or deleted one change their place too, so the area can be stretched
    // to the bottom of the pane. The max keeps a row that already reaches further whole.
    if (toBottom) r.bottom = std::max<LONG>(r.bottom, mPaneRect.bottom);
    InvalRect(&r);
}

void CDisplayList::RedrawRow(long vexRow, int toBottom, int method) {
    switch (method) {
    case kUpdateNone:
        break;
    case kUpdateInval:
        InvalRow(vexRow, toBottom);
        break;
    case kUpdateNow:
        Prepare();
        Draw1Row(nullptr, vexRow, 1);
        UnPrepare();
        break;
    default:
        TQDebugStr("CVexPane::RedrawRowNow invalid UpdateMethod %d", method);
        break;
    }
}

void CDisplayList::SetRows(long rows) {
    const long old = GetRows();
    ResizeRowMap(rows);
    // Going from 10 rows to 6 or from 6 to 10 both start at row 6, the first that differs.
    InvalRow(std::max(0L, std::min(old, rows)), 1);
    AdjustBounds();
}

int CDisplayList::InsertRow(long vexRow, long dsRow, int method) {
    if (!InsertIntoRowMap(vexRow, dsRow)) return -1;
    RedrawRow(vexRow, 1, method);
    // With kUpdateNone the bounds are left to the caller: RebuildListFromDS and ExpandGroup insert
    // many rows and adjust once at the end.
    if (method != kUpdateNone) AdjustBounds();
    if (GetRows() == 1) {
        mAnchorRow = 0;
        mCurrentRow = -1;
    } else {
        // Rows from the insertion point on have moved down by one. With current row 4, inserting
        // at 2 or at 4 makes it 5, and inserting at 5 leaves it.
        if (mAnchorRow >= vexRow) ++mAnchorRow;
        if (mCurrentRow >= vexRow) ++mCurrentRow;
    }
    Changed();
    return 0;
}

int CDisplayList::DeleteRow(long vexRow, int method) {
    if (!InRange(vexRow)) return -1;
    if (mGroupColumn >= 0) {
        // Opened first so that the hidden members get rows of their own and stay in the list when
        // the head goes.
        if (GetSetTreeState(vexRow, 0, 0) == kTreeCollapsed) ToggleTreeCollapse(vexRow);
        // The first member of a deleted head takes its place.
        if (GetSetIndent(vexRow, 0, 0) == 0 && GetSetIndent(vexRow + 1, 0, 0) == 1 && InRange(vexRow + 1)) {
            GetSetIndent(vexRow + 1, 0, 1);
            // The new head is marked expanded only when a member remains below it: of a head with
            // members A and B, A gets the mark; if A was the only member, it does not.
            if (InRange(vexRow + 2) && GetSetIndent(vexRow + 2, 0, 0) == 1) GetSetTreeState(vexRow + 1, kTreeExpanded, 1);
        }
    }
    // Outside table mode the row's place has to be invalidated while the map still knows it. In a
    // table the rows below close up, so the redraw comes after the deletion.
    if (mDisplayMode != kDisplayTable) InvalRow(vexRow, 0);
    if (!DeleteFromRowMap(vexRow)) return -1;
    if (mDisplayMode == kDisplayTable) RedrawRow(vexRow, 1, method);
    AdjustBounds();
    // With current row 5, deleting row 3 makes it 4. Deleting row 5 itself leaves the number,
    // which then stands for the row that followed.
    if (mAnchorRow > vexRow && mAnchorRow > 0) --mAnchorRow;
    if (mCurrentRow > vexRow && mCurrentRow > 0) --mCurrentRow;
    Changed();
    return 0;
}

void CDisplayList::RebuildListFromDS() {
    if (!mDataSource) return;
    const int32_t rows = std::max<int32_t>(mDataSource->GetRows(), 0);
    // Which rows are shown, found once: asking the map for each row would make
    // the rebuild quadratic in the number of rows.
    std::vector<char> shown(static_cast<size_t>(rows), 0);
    for (long v = 0; v < GetRows(); ++v) {
        const long ds = VexRowToDSRow(v);
        if (ds >= 0 && ds < rows) shown[static_cast<size_t>(ds)] = 1;
    }
    // The marks in shown go by data source row, which this loop does not renumber. Display rows do
    // shift with each insertion and deletion, so the row to delete is looked up anew each time.
    for (int32_t r = 0; r < rows; ++r) {
        const bool allowed = AllowDSRow(r) != 0;
        if (allowed && !shown[static_cast<size_t>(r)])
            InsertRow(GetRows(), r, kUpdateNone);
        else if (!allowed && shown[static_cast<size_t>(r)])
            DeleteRow(DSRowToVexRow(r), kUpdateNone);
    }
    // New rows were simply added at the end; the sort brings them to their places.
    SortRowMap();
    AdjustBounds();
    Inval();
}

void CDisplayList::BringToFront(long vexRow) {
    if (!MoveToTop(vexRow)) return;
    // The moved row is now 0 and those that were above it are one further down: after moving row
    // 3, rows 0, 1 and 2 become 1, 2 and 3, while row 4 stays.
    for (int32_t* row : {&mCurrentRow, &mAnchorRow}) {
        if (*row == vexRow)
            *row = 0;
        else if (*row >= 0 && *row < vexRow)
            ++*row;
    }
}

void CDisplayList::SetDisplayMode(tDisplayMode mode) {
    mDisplayMode = mode;
    if (mode == kDisplayTable) SetPaneOrigin(0, 0);
    AdjustBounds();
    Inval();
}

// ---- Selection ---------------------------------------------------------------

void CDisplayList::ModifySelections(long from, long to, int op, RECT* r) {
    const long rows = GetRows();
    if (rows == 0) return;
    if (from > to) std::swap(from, to);
    long dsClicked = -1, dsCol = -1;
    if (op == kSelSimilar) {
        if (!mDataSource) return;
        // The pattern is the cell clicked last, so CellClick has to store mLastClickedRow and
        // mLastClickedCol before it asks for kSelSimilar.
        dsClicked = VexRowToDSRow(mLastClickedRow);
        dsCol = VexColToDSCol(mLastClickedCol);
    }
    long first = std::max(from, 0L), last = std::min(to, rows - 1);
    // Rows outside the range have to be cleared as well, so all are visited. For 2 to 4 of 10 rows
    // the loop runs from 0 to 9 and selects 2, 3 and 4.
    if (op == kSelExactly) first = 0, last = rows - 1;
    for (long row = first; row <= last; ++row) {
        const char was = GetSetSelection(row, 0, 0);
        char now = was;
        switch (op) {
        case kSelSelect:
            now = 1;
            break;
        case kSelDeselect:
            now = 0;
            break;
        case kSelToggle:
            now = !was;
            break;
        case kSelExactly:
            now = row >= from && row <= to;
            break;
        case kSelInRect:
        case kSelToggleInRect: {
            RECT b{};
            GetCellBounds(row, kColWholeRow, &b);
            // A null r meets no row: kSelInRect then deselects the whole range, and
            // kSelToggleInRect changes nothing.
            const bool meets = r && RectsMeet(b, *r);
            if (op == kSelInRect)
                now = meets;
            else if (meets)
                now = !was;
            break;
        }
        case kSelSimilar:
            now = mDataSource->CompareCellData(static_cast<int32_t>(dsClicked),
                                               static_cast<int32_t>(VexRowToDSRow(row)),
                                               static_cast<int32_t>(dsCol), kCompareGroup) == 0;
            break;
        default:
            break;
        }
        now = now ? 1 : 0;
        // Only rows whose state really changes are written and redrawn, so a large range that is
        // mostly selected already costs little drawing.
        if ((was != 0) != (now != 0)) {
            GetSetSelection(row, now, 1);
            RedrawRow(row, 0, kUpdateNow);
        }
    }
    Update();
    Changed();
}

void CDisplayList::SetCurrentItem(long vexRow, int select, int makeCurrent, int show) {
    if (makeCurrent) {
        mCurrentRow = static_cast<int32_t>(vexRow);
        mAnchorRow = static_cast<int32_t>(vexRow);
    }
    // A negative row with makeCurrent set leaves the list without a current row or anchor; there
    // is nothing to select or scroll to.
    if (vexRow < 0) return;
    if (select) SelectBetween(vexRow, vexRow);
    if (show) {
        RECT r{};
        GetCellBounds(vexRow, kColWholeRow, &r);
        ShiftIntoView(&r);
    }
}

void CDisplayList::InvalSelection() {
    long row = 0;
    for (int first = 1; GetNextSelection(&row, first); first = 0) InvalRow(row, 0);
}

// ---- Grouping and trees ---------------------------------------------------------

void CDisplayList::ToggleTreeCollapse(long vexRow) {
    const char state = GetSetTreeState(vexRow, 0, 0);
    // Rows without a group to open or close are passed over. So is one marked kTreeChanging below,
    // which keeps a second toggle of the row from starting inside the first.
    if (state != kTreeCollapsed && state != kTreeExpanded) return;
    Prepare();
    GetSetTreeState(vexRow, kTreeChanging, 1);
    RedrawRow(vexRow, 0, kUpdateNow);
    if (state == kTreeCollapsed)
        ExpandGroup(vexRow);
    else
        CollapseGroup(vexRow);
    GetSetTreeState(vexRow, state == kTreeCollapsed ? kTreeExpanded : kTreeCollapsed, 1);
    RedrawRow(vexRow, 0, kUpdateNow);
    UnPrepare();
}

void CDisplayList::ExpandGroup(long vexRow) {
    // Rows of the same group go in without redraw or new bounds; both follow once after the walk.
    // ForEachSimilar leaves out the head's own row, so it is not inserted a second time.
    ForEachSimilar(
        VexRowToDSRow(vexRow),
        [](CDisplayList* list, long dsRow, void*) {
            list->InsertRowSorted(dsRow, kUpdateNone);
            return 0;
        },
        this, 0);
    RedrawRow(vexRow, 1, kUpdateNow);
    AdjustBounds();
    Changed();
}

void CDisplayList::CollapseGroup(long vexRow) {
    if (!InRange(vexRow)) return;
    // Deeper rows directly below belong to the group. Each deletion moves the next member up to
    // vexRow + 1, so the index stands still: with the head at 3 and two members, row 4 is deleted
    // twice.
    const int level = GetSetIndent(vexRow, 0, 0);
    while (InRange(vexRow + 1) && GetSetIndent(vexRow + 1, 0, 0) > level) DeleteRow(vexRow + 1, kUpdateNone);
    RedrawRow(vexRow + 1, 1, kUpdateNow);
    AdjustBounds();
    Changed();
}

int CDisplayList::ForEachSimilar(long dsRow, tSimilarProc proc, void* data, int forward) {
    if (!proc || !mDataSource) return 0;
    // The count is taken once, so proc may change the display rows but must not add or remove rows
    // in the data source. It stops the walk by answering 1, and the result is then 0.
    const int32_t rows = mDataSource->GetRows();
    for (int32_t i = 0; i < rows; ++i) {
        const int32_t row = forward ? i : rows - 1 - i;
        if (row == dsRow || !AllowDSRow(row)) continue;
        if (mDataSource->CompareCellData(static_cast<int32_t>(dsRow), row, mGroupColumn, kCompareGroup) != 0) continue;
        if (proc(this, row, data) == 1) return 0;
    }
    return 1;
}

int CDisplayList::InsertRowSorted(long dsRow, int method) {
    if (!mDataSource) return -1;
    // Must come before the search below, whose comparisons go by this column.
    SetRowMapSortColumn(static_cast<long>(mListSortColumn));
    for (long i = 0; i < GetRows(); ++i) {
        // Only rows at level 0 are heads, and one comparison with the head decides for the whole
        // group.
        if (GetSetIndent(i, 0, 0) != 0) continue;
        const long head = VexRowToDSRow(i);
        if (head == dsRow) return -1;
        if (mDataSource->CompareCellData(static_cast<int32_t>(head), static_cast<int32_t>(dsRow), mGroupColumn,
                                         kCompareGroup) != 0)
            continue;
        // The group: the head and the rows below it up to the next level-0 row.
        // Its rows are in the row map's order, so dsRow goes before the first
        // of them that sorts after it (after every row it ties with), found by
        // halving the group instead of comparing it row by row.
        long end = i + 1;
        while (end < GetRows() && GetSetIndent(end, 0, 0) != 0) ++end;
        long j = i;
        // With i = 3 and end = 8, count is 5 and row 5 is looked at first. If it does not sort
        // after dsRow, j becomes 6 and count 2, which leaves rows 6 and 7.
        for (long count = end - i; count > 0;) {
            const long half = count / 2;
            if (SortRowMapCompare(VexRowToDSRow(j + half), dsRow) <= 0) {
                j += half + 1;
                count -= half + 1;
            } else {
                count = half;
            }
        }
        // The new row sorts before the head and takes over from it. The old head is made a leaf at
        // level 1 while it is still row i, since the insertion then moves it to i + 1.
        if (j == i) {
            GetSetTreeState(i, kTreeLeaf, 1);
            GetSetIndent(i, 1, 1);
            if (InsertRow(i, dsRow, method) != 0) return -1;
            GetSetTreeState(i, kTreeExpanded, 1);
        } else {
            GetSetTreeState(i, kTreeExpanded, 1);
            if (InsertRow(j, dsRow, method) != 0) return -1;
            GetSetIndent(j, 1, 1);
        }
        return 0;
    }
    return InsertRow(0, dsRow, method);
}

int CDisplayList::SortRowMap() {
    // Sorting renumbers the display rows, so the current one is remembered by its data source row
    // and looked up again afterwards.
    const long currentDS = VexRowToDSRow(mCurrentRow);
    int ok;
    if (mGroupColumn < 0)
        ok = GetRows() == 0 || SimpleSortRowMap(static_cast<long>(mListSortColumn));
    else
        ok = GroupSortRowMap(static_cast<long>(mListSortColumn), mGroupColumn,
                             (mListAttributes & kListGroupsCollapsed) == 0);
    if (currentDS >= 0) SetCurrentItem(DSRowToVexRow(currentDS), 0, 1, 1);
    Changed();
    return ok ? 0 : 6001;
}

// ---- Status ---------------------------------------------------------------------

std::string CDisplayList::StatusText() const {
    const long selected = CountRowMapSelections();
    const long rows = GetRows();
    // A selection goes before the row count, and the singular cases have strings of their own:
    // with 3 of 10 rows selected the text tells of 3.
    if (selected == 1) return StatusString(3);
    if (selected > 1) return WithCount(StatusString(4).c_str(), selected);
    if (rows == 0) return "";
    if (rows == 1) return StatusString(2);
    return WithCount(StatusString(1).c_str(), rows);
}

void CDisplayList::SelectionChanged() { ShowStatusText(StatusText()); }

long CDisplayList::Idle() {
    // Changes made between two idle calls are gathered into a single update of the status text.
    if (mChangeCount) {
        SelectionChanged();
        mChangeCount = 0;
    }
    return 1;
}

// ---- Commands and keys ------------------------------------------------------------

void CDisplayList::UpdateMenus() {
    TQTextStyle style{};
    style.fontID = static_cast<int16_t>(mFontID);
    style.size = mFontSize;
    style.colour = LongToTQColour(mFontColour);
    UpdateStyleMenus(style);
    if (gMenuBar && GetRows()) gMenuBar->EnableCmd(kCmdSelectAll);
    if (gMenuBar && mDisplayMode != kDisplayTable) gMenuBar->EnableCmd(kCmdLineUpIcons);
    CPane::UpdateMenus();
}

long CDisplayList::DoCommand(long cmd) {
    switch (cmd & kCmdMask) {
    case kCmdDeselectAll:
        if (GetRows()) {
            Prepare();
            DeSelectAll();
            UnPrepare();
        }
        return 1;
    case kCmdSelectAll:
        if (GetRows()) {
            Prepare();
            ModifySelections(0, GetRows() - 1, kSelSelect, nullptr);
            UnPrepare();
        }
        return 1;
    case kCmdLineUpIcons:
        if (gEvent.shift && gEvent.control)
            CleanupIcons(mDisplayMode == kDisplaySmallIcons ? kCleanupRows : kCleanupColumns);
        else
            CleanupIcons(kCleanupSnap);
        return 1;
    case kCmdSelectSimilar:
        Prepare();
        ModifySelections(0, GetRows() - 1, kSelSimilar, nullptr);
        UnPrepare();
        return 1;
    default:
        return CPane::DoCommand(cmd);
    }
}

void CDisplayList::DoKeyDown(char ch, char key) {
    if (ch == kKeyTab) {
        DoTheCommand(kCmdNextPane);
        return;
    }
    // Windows numbers End, Home, Left, Up, Right and Down in one run, 0x23 to 0x28, so one range
    // takes in all six. The test is on key and not on ch, where the same values are printable
    // characters.
    if (key >= VK_END && key <= VK_DOWN) {
        if (gEvent.control)
            DoNudge(key);
        else
            DoCursorKey(key);
        return;
    }
    if (ch == kKeySpace) {
        ToggleTreeCollapse(mCurrentRow);
        return;
    }
    CPane::DoKeyDown(ch, key);
}

// ---- Fonts ------------------------------------------------------------------------

void CDisplayList::DoStyle(int kindMask, TQTextStyle* style) {
    if (!style) return;
    if (kindMask & kStyleFont) {
        unsigned char face[256] = {0};
        if (gpSystemFontMap && gpSystemFontMap->GetFontFace(0, style->fontID, face, nullptr, nullptr)) {
            if (!mFontName) mFontName = TQNewHandle(0);
            if (mFontName) TQPtrToXHandle(face + 1, mFontName, face[0]);
        } else if (mFontName) {
            // A font ID without a face drops the stored name, and ReCalcLayout then falls back to
            // font 1.
            TQDispose(&mFontName);
        }
    }
    if (kindMask & kStyleSize) mFontSize = style->size;
    if (kindMask & kStyleColour) mFontColour = TQColourToLong(style->colour);
    // Here style->size is a step and may be negative: -2 on size 9 gives 7. A size not yet set
    // counts from gDefaultFontSize, and the result never falls below 1.
    if (kindMask & kStyleSizeStep) {
        int size = mFontSize > 0 ? mFontSize : gDefaultFontSize;
        size += style->size;
        mFontSize = static_cast<int16_t>(std::max(size, 1));
    }
    ReCalcLayout();
    Inval();
}

void CDisplayList::ReCalcLayout() {
    mFontID = 1;
    if (mFontName && TQGetHandleSize(mFontName) > 0 && gpSystemFontMap) {
        unsigned char face[256];
        // Goes in as the room available and comes back as the length: 255, because the first of
        // the 256 bytes is the Pascal length.
        uint32_t n = 255;
        TQHandleToPtr(mFontName, face + 1, &n);
        face[0] = static_cast<unsigned char>(n);
        const int32_t id = gpSystemFontMap->GetFontIDByFace(0, face);
        if (id > 0) mFontID = id;
    }
    Prepare();
    // Measures the font that Prepare has just selected, so mFontID must be settled before.
    // DrawCell takes its baseline from here.
    TQGetFontInfo(&mFontInfo);
    UnPrepare();
    AdjustBounds();
}

void CDisplayList::Prepare() {
    CPane::Prepare();
    // Set after the base class has prepared the pane, so that the list's own font is the one in
    // force for measuring and drawing.
    TQTextFont(static_cast<int16_t>(mFontID));
    TQTextSize(mFontSize);
}

// ---- Drawing -----------------------------------------------------------------------

void CDisplayList::EraseBackground(RECT* r) {
    if (r) TQEraseRect(r);
}

void CDisplayList::Draw(RECT* r) {
    EraseBackground(r);
    // The last row is drawn first, so overlapping icons are covered by those before them in the
    // map. BringToFront relies on this when it moves an icon to row 0.
    if (mDisplayColumns && *mDisplayColumns >= 0)
        for (long row = GetRows() - 1; row >= 0; --row) Draw1Row(r, row, 0);
    CPane::Draw(r);
}

void CDisplayList::Draw1Row(RECT* clip, long vexRow, int erase) {
    if (!InRange(vexRow) || !mDisplayColumns) return;
    const long dsRow = VexRowToDSRow(vexRow);
    RECT whole{};
    GetDSCellBounds(dsRow, kColWholeRow, &whole);
    if (clip && !RectsMeet(whole, *clip)) return;
    const int selected = GetSetSelection(vexRow, 0, 0) != 0;
    // Labels draw in the colour they find; start from the window text colour,
    // not whatever the last drawing (a selected label) left.
    TQSetStdColourBack(COLOR_WINDOWTEXT, 0);
    for (const long* c = mDisplayColumns; *c >= 0; ++c) {
        RECT part{};
        if (!GetDSCellBounds(dsRow, *c, &part)) continue;
        if (clip && !RectsMeet(part, *clip)) continue;
        // Needed when a single row is redrawn in place; a full Draw has cleared the background
        // already and passes 0.
        if (erase) TQEraseRect(&part);
        DrawCell(dsRow, *c, &part, selected, vexRow, DSColToVexCol(*c));
    }
}

void CDisplayList::DrawCell(long dsRow, long dsCol, RECT* r, int selected, long vexRow, long vexCol) {
    if (!mDataSource) return;
    char text[256];
    tDSData data;
    data.kind = tDSData::kText;
    data.length = sizeof text;
    data.text = text;
    if (mDataSource->GetCellData(static_cast<int32_t>(dsRow), static_cast<int32_t>(dsCol), &data) != 0) return;
    // A length reported below 0 draws nothing, and one above 256 is held to the buffer.
    DrawCellText(selected, r, mFontInfo.ascent, text, std::clamp<long>(data.length, 0, sizeof text),
                 kJustLeft);
}

void CDisplayList::DrawCellText(int selected, RECT* r, int baseline, const char* text, long length, TQJust just) {
    const TQRGBColour oldFore = gForeColour;
    // The selection has the highlight colours only while this list is gGrunt; otherwise it gets a
    // light background and ordinary window text.
    const bool focus = gGrunt == this;
    if (selected) {
        const DWORD back = GetSysColor(focus ? COLOR_HIGHLIGHT : COLOR_3DLIGHT);
        if (gDC) {
            HBRUSH brush = CreateSolidBrush(back);
            FillRect(gDC, r, brush);
            DeleteObject(brush);
        }
        TQSetStdColourBack(focus ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT, 0);
    } else if (mListAttributes & kListFontColour) {
        TQRGBForeColour(LongToTQColour(mFontColour));
    }
    RECT inset{r->left + 1, r->top, r->right - 1, r->bottom};
    TQDrawBoundedText(&inset, baseline, text, length, just);
    TQRGBForeColour(oldFore);
}

// ---- Clicks -------------------------------------------------------------------------

int CDisplayList::ClickKind() { return (gEvent.shift ? kClickShift : 0) | (gEvent.control ? kClickControl : 0); }

void CDisplayList::Click(TQPoint where) {
    long vexRow = -1, vexCol = -1, dsRow = -1, dsCol = -1;
    RECT cell{};
    const int part = FindCell(where, &vexRow, &vexCol, &cell, &dsRow, &dsCol);
    CellClick(where, part, vexRow, vexCol, dsRow, dsCol);
}

void CDisplayList::OffsetBandProc(TQPoint anchor, TQPoint point, void* data) {
    const auto* list = static_cast<const CDisplayList*>(data);
    // Only the anchor is shifted, as it belongs to rows that may have scrolled; the other corner
    // stays with the mouse. An anchor at y 100 and an offset of -30 start the band at 70.
    RectFrameProc(TQPoint{anchor.x + list->mBandOffset.x, anchor.y + list->mBandOffset.y}, point, nullptr);
}

void CDisplayList::DragObjects(TQPoint) { TQDebugStr("DragObjects\n"); }

int CDisplayList::DblClick(TQPoint, long, long, long, long) {
    TQDebugStr("DblClick\n");
    // The 1 makes CellClick stop there, without starting a drag or reducing the selection.
    return 1;
}

int CDisplayList::TrackButtonInCell(long vexRow, long vexCol) {
    RECT cell{};
    GetCellBounds(vexRow, vexCol, &cell);
    mPressed = 1;
    mTrackRow = static_cast<int32_t>(vexRow);
    mTrackCol = static_cast<int32_t>(vexCol);
    RedrawRow(vexRow, 0, kUpdateNow);
    // Starts on a corner of the cell, which Contains counts as inside, so a button released before
    // the first pass of the loop still answers 1.
    TQPoint pt{cell.left, cell.top};
    bool inside = true;
    while (TQStillDown()) {
        GetMousePos(&pt);
        const bool now = Contains(cell, pt);
        // Row -1 is the column header: leaving the cell sideways, still within its height, turns
        // the press into a column drag. The point is then outside the cell, so the answer is 0.
        if (vexRow == -1 && !now && pt.y >= cell.top && pt.y <= cell.bottom) {
            DragColumn(vexCol, pt);
            break;
        }
        if (now != inside) {
            inside = now;
            mPressed = now;
            RedrawRow(vexRow, 0, kUpdateNow);
        }
    }
    mPressed = 0;
    RedrawRow(vexRow, 0, kUpdateNow);
    // -2 is neither a row nor the header's -1, so no cell matches as the tracked one.
    mTrackRow = mTrackCol = -2;
    return Contains(cell, pt) ? 1 : 0;
}

void CDisplayList::CellClick(TQPoint pt, int part, long vexRow, long vexCol, long dsRow, long dsCol) {
    const int kind = ClickKind();
    if (part == kPartNone) {
        // Keeps the next click on a row from counting as the second one on the same cell.
        mLastClickedRow = -1;
        if (!(kind & kClickShift)) DeSelectAll();
        TQPoint end = pt;
        RECT band{};
        mBandOffset = TQPoint{0, 0};
        if (mDisplayMode != kDisplayTable) {
            RubberBand(pt, &end, RectFrameProc, nullptr);
            TQPt2Rect(pt, end, &band);
        } else {
            // The band stays within the rows; the start point moves with the
            // rows while the table scrolls under the mouse.
            RECT rows{};
            GetCellBounds(-1, kColWholeRow, &rows);
            rows.top = rows.bottom;
            rows.bottom = mPaneRect.bottom;
            TQClipRect(&rows);
            RubberBand(pt, &end, OffsetBandProc, this);
            TQClipRect(nullptr);
            TQPt2Rect(TQPoint{pt.x + mBandOffset.x, pt.y + mBandOffset.y}, end, &band);
        }
        if (mDisplayMode != kDisplayTable) {
            ModifySelections(0, GetRows() - 1, (kind & kClickShift) ? kSelToggleInRect : kSelInRect, &band);
        } else {
            long first = -1, last = -1;
            if (FindCells(&band, &first, &last)) {
                ModifySelections(first, last, (kind & kClickShift) ? kSelToggle : kSelSelect, nullptr);
                // The row where the drag ended becomes current and the other end the anchor.
                // Dragging upwards over rows 7 to 3 gives current 3 and anchor 7, from which a
                // later Shift click extends. With Shift alone the old anchor stays.
                const bool down = end.y >= pt.y + mBandOffset.y;
                mCurrentRow = static_cast<int32_t>(down ? last : first);
                if (kind != kClickShift) mAnchorRow = static_cast<int32_t>(down ? first : last);
            }
        }
        mBandOffset = TQPoint{0, 0};
        mLastReleaseTick = Ticks();
        return;
    }
    // The tree button acts only when released inside its cell, and it changes neither the
    // selection nor the current row.
    if (dsCol == kColTree) {
        if (TrackButtonInCell(vexRow, vexCol)) ToggleTreeCollapse(vexRow);
        mLastReleaseTick = Ticks();
        return;
    }
    bool dbl = false;
    // A second left click on the same cell is a double click when it comes soon enough. When it
    // comes later, CellEdit may take it, and the click ends there.
    if (!gEvent.rightButton && vexRow == mLastClickedRow && vexCol == mLastClickedCol) {
        if (Ticks() - mLastReleaseTick < TQGetDblTime())
            dbl = true;
        else if (CellEdit(vexRow, vexCol, dsRow, dsCol))
            return;
    }
    if (mDisplayMode != kDisplayTable) {
        BringToFront(vexRow);
        // BringToFront has renumbered the rows, so the old number must not be used from here on.
        // The next click on this icon finds row 0 as well, equal to the mLastClickedRow stored
        // below.
        vexRow = 0;
        RedrawRow(0, 0, kUpdateNow);
    }
    mCurrentRow = static_cast<int32_t>(vexRow);
    mLastClickedRow = static_cast<int32_t>(vexRow);
    mLastClickedCol = static_cast<int32_t>(vexCol);
    if (kind != kClickShift) mAnchorRow = mCurrentRow;
    bool skipDouble = false;
    switch (kind) {
    case kClickPlain:
        // A row already selected keeps the whole selection for now, so that several rows can be
        // dragged. If the mouse does not move, the end of this method reduces the selection to
        // this row.
        if (!GetSetSelection(vexRow, 0, 0)) SelectBetween(vexRow, vexRow);
        break;
    case kClickShift:
        SelectBetween(mAnchorRow, mCurrentRow);
        break;
    case kClickControl:
        if (dbl) {
            // The first click of the pair toggled the row and may have switched it off; selecting
            // it here makes sure it is on when DblClick is called.
            ModifySelections(vexRow, vexRow, kSelSelect, nullptr);
        } else {
            ModifySelections(vexRow, vexRow, kSelToggle, nullptr);
            skipDouble = true;
        }
        break;
    default:
        ModifySelections(0, GetRows() - 1, kSelSimilar, nullptr);
        break;
    }
    if (dbl && !skipDouble && DblClick(pt, vexRow, vexCol, dsRow, dsCol)) {
        mLastReleaseTick = Ticks();
        return;
    }
    if (TQMouseMoved())
        DragObjects(pt);
    else if (kind == kClickPlain && !gEvent.rightButton)
        SelectBetween(mCurrentRow, mCurrentRow);
    // Only a left click can be the first of a double click: a left click on
    // the row just right-clicked (its menu chosen from or dismissed at once)
    // is a click of its own, not a double click that opens the row.
    mLastReleaseTick = gEvent.rightButton ? kNoRelease : Ticks();
}
