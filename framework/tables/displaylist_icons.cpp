// The icon modes of the display list: every row is an item at a point of its
// own, whose geometry the subclass answers. Here: the document bounds,
// arrow-key navigation between items, nudging the selected items and lining
// them up.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "framework/tables/displaylist.h"
#include "platform/winuser.h"

namespace {

// Inset of the first line and of each line's start, the gap between lines, and the origin of the
// kCleanupSnap lattice.
constexpr int kMargin = 4;
// Anchor spacing along a line: x for kCleanupRows here, y for kCleanupColumns below.
constexpr int kRowsSnapX = 40;
constexpr int kColumnsSnapY = 20;
// Perpendicular distance counts this many times in navigation.
constexpr long kPerpendicularWeight = 10;

// One item of a line-up: its display row, anchor point and bounds.
struct Item {
    long vexRow;
    long dsRow;
    TQPoint anchor;
    // Read before any item moves; the line-up uses only its distances from the anchor.
    RECT bounds;
};

}  // namespace

// Unites the bounds of all items, starting from a unit rectangle at the origin. The result
// therefore always contains the origin and is at least 1 by 1, even without rows, while items at
// negative coordinates extend it left or up.
void CDisplayList::GetDocBounds(RECT* r) {
    RECT u{0, 0, 1, 1};
    Prepare();
    for (long row = 0; row < GetRows(); ++row) {
        RECT b{};
        if (!GetDSCellBounds(VexRowToDSRow(row), kColWholeRow, &b)) continue;
        // Empty bounds would otherwise stretch the union to a place where nothing is shown.
        if (b.left >= b.right || b.top >= b.bottom) continue;
        u.left = std::min(u.left, b.left);
        u.top = std::min(u.top, b.top);
        u.right = std::max(u.right, b.right);
        u.bottom = std::max(u.bottom, b.bottom);
    }
    UnPrepare();
    *r = u;
}

// Makes the item with the lowest weighted distance from the reference point current, then adjusts
// the selection and scrolls the item into view. For VK_RIGHT from (100, 100), an item at (150,
// 110) scores 50 + 10 * 10 = 150 and one at (200, 100) scores 100, so the farther but level item
// wins.
void CDisplayList::DoCursorKey(char key) {
    long hWeight = 1, vWeight = 1;
    if (key == VK_LEFT || key == VK_RIGHT) vWeight = kPerpendicularWeight;
    if (key == VK_UP || key == VK_DOWN) hWeight = kPerpendicularWeight;
    TQPoint ref = key == VK_END ? TQPoint{32767, 32767} : TQPoint{0, 0};
    TQPoint p{};
    if (mCurrentRow >= 0 && GetDSPoint(VexRowToDSRow(mCurrentRow), &p)) ref = p;

    long best = -1, bestScore = 0;
    for (long row = 0; row < GetRows(); ++row) {
        if (!GetDSPoint(VexRowToDSRow(row), &p)) continue;
        bool keep = true;
        switch (key) {
        // The strict comparisons also rule out the current item itself, which would win with score
        // 0.
        case VK_LEFT: keep = p.x < ref.x; break;
        case VK_RIGHT: keep = p.x > ref.x; break;
        case VK_UP: keep = p.y < ref.y; break;
        case VK_DOWN: keep = p.y > ref.y; break;
        default: break;
        }
        if (!keep) continue;
        const long score = std::labs(static_cast<long>(p.x) - ref.x) * hWeight +
                           std::labs(static_cast<long>(p.y) - ref.y) * vWeight;
        // On equal scores the lower display row stays.
        if (best < 0 || score < bestScore) {
            best = row;
            bestScore = score;
        }
    }
    // Nothing lies in that direction: current row, anchor and selection stay as they are.
    if (best < 0) return;
    const long old = mCurrentRow;
    mCurrentRow = static_cast<int32_t>(best);
    // mCurrentRow has already changed, so the old row is redrawn as no longer current.
    if (old >= 0) RedrawRow(old, 0, kUpdateNow);

    TQPoint a{}, c{};
    if (gEvent.shift && GetDSPoint(VexRowToDSRow(mAnchorRow), &a) && GetDSPoint(VexRowToDSRow(mCurrentRow), &c)) {
        // One unit is added on each side so that two items in line still span an area: (40, 60)
        // and (120, 60) give (39, 59, 121, 61).
        RECT band{std::min(a.x, c.x) - 1, std::min(a.y, c.y) - 1, std::max(a.x, c.x) + 1, std::max(a.y, c.y) + 1};
        ModifySelections(0, GetRows() - 1, kSelInRect, &band);
    } else {
        // Without Shift the anchor follows, so the range below is a single row. With Shift but no
        // point for one of the two items, the anchor stays and the range runs by row number.
        if (!gEvent.shift) mAnchorRow = mCurrentRow;
        ModifySelections(mAnchorRow, mCurrentRow, kSelExactly, nullptr);
    }
    RECT b{};
    GetCellBounds(mCurrentRow, kColWholeRow, &b);
    ShiftIntoView(&b);
}

void CDisplayList::DoNudge(char key) {
    int dx = 0, dy = 0;
    switch (key) {
    case VK_LEFT: dx = -1; break;
    case VK_UP: dy = -1; break;
    case VK_RIGHT: dx = 1; break;
    case VK_DOWN: dy = 1; break;
    default: return;
    }
    bool first = true;
    long row = 0;
    // The first call passes 1 to start the walk; later calls pass 0 and continue from row.
    for (int start = 1; GetNextSelection(&row, start); start = 0) {
        const long ds = VexRowToDSRow(row);
        TQPoint p{};
        if (!GetDSPoint(ds, &p)) continue;
        // Invalidated before and after the move, to cover both the old and the new place.
        InvalRow(row, 0);
        p.x += dx;
        p.y += dy;
        SetDSPoint(ds, p);
        InvalRow(row, 0);
        // Only the first selected item that has a point is reported.
        if (first && mDisplayMode != kDisplayTable) StatusDisplayCoordinates(&p);
        first = false;
    }
    AdjustBounds();
}

void CDisplayList::CleanupIcons(int method) {
    if (method != kCleanupRows && method != kCleanupColumns && method != kCleanupSnap) {
        AdjustBounds();
        return;
    }
    std::vector<Item> items;
    for (long row = 0; row < GetRows(); ++row) {
        Item it{row, VexRowToDSRow(row), {}, {}};
        // Items lacking a point or bounds take no part and stay where they are.
        if (!GetDSPoint(it.dsRow, &it.anchor) || !GetDSCellBounds(it.dsRow, kColWholeRow, &it.bounds)) continue;
        items.push_back(it);
    }
    const int usableWidth = (mPaneRect.right - mPaneRect.left) - kMargin;
    const int usableHeight = (mPaneRect.bottom - mPaneRect.top) - kMargin;

    if (method == kCleanupRows || method == kCleanupColumns) {
        const bool rows = method == kCleanupRows;
        // Along: the axis items flow on; across: the axis lines advance on.
        auto before = [&](const Item& it) { return rows ? it.anchor.x - it.bounds.left : it.anchor.y - it.bounds.top; };
        auto after = [&](const Item& it) { return rows ? it.bounds.right - it.anchor.x : it.bounds.bottom - it.anchor.y; };
        auto above = [&](const Item& it) { return rows ? it.anchor.y - it.bounds.top : it.anchor.x - it.bounds.left; };
        auto below = [&](const Item& it) { return rows ? it.bounds.bottom - it.anchor.y : it.bounds.right - it.anchor.x; };
        const int limit = rows ? usableWidth : usableHeight;
        const int snap = rows ? kRowsSnapX : kColumnsSnapY;
        int lineStart = kMargin;
        size_t i = 0;
        while (i < items.size()) {
            int pos = kMargin;
            std::vector<std::pair<size_t, int>> line;
            int maxAbove = 0, maxBelow = 0;
            for (; i < items.size(); ++i) {
                const Item& it = items[i];
                // With pos 4 and 16 before the anchor, 20 snaps to 40 in rows; if 16 follow the
                // anchor, the next item starts from 56.
                const int at = Grid(pos + before(it), snap);
                const int end = at + after(it);
                // An item too long for the pane still gets a line of its own; without the empty
                // test, i would never advance and the outer loop would not end. The item that
                // breaks the line opens the next one.
                if (end > limit && !line.empty()) break;
                line.emplace_back(i, at);
                maxAbove = std::max(maxAbove, above(it));
                maxBelow = std::max(maxBelow, below(it));
                pos = end;
            }
            // Anchors share one baseline, placed so that the item reaching farthest above it
            // begins at lineStart.
            const int baseline = lineStart + maxAbove;
            for (const auto& [k, at] : line) {
                const TQPoint p = rows ? TQPoint{at, baseline} : TQPoint{baseline, at};
                SetDSPoint(items[k].dsRow, p);
            }
            lineStart = baseline + maxBelow + kMargin;
        }
    } else {
        const int gw = mDisplayMode == kDisplaySmallIcons ? 100 : 80;
        const int gh = mDisplayMode == kDisplaySmallIcons ? 20 : 50;
        // Lattice points start at kMargin: with step 100, 130 becomes 4 + Grid(126, 100) = 104.
        auto snapTo = [](int v, int step) { return kMargin + Grid(v - kMargin, step); };
        auto snapped = [&](const TQPoint& p) { return TQPoint{snapTo(p.x, gw), snapTo(p.y, gh)}; };
        // Sorting by snapped y, then x, puts items of the same lattice point next to each other,
        // which the inner loop below relies on when it stops at the first different one. At equal
        // anchors the higher data source row comes first and keeps the place.
        std::stable_sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
            const int ya = snapped(a.anchor).y, yb = snapped(b.anchor).y;
            if (ya != yb) return ya < yb;
            if (a.anchor.x != b.anchor.x) return a.anchor.x < b.anchor.x;
            return a.dsRow > b.dsRow;
        });
        for (size_t i = 0; i < items.size(); ++i) {
            // Read again because an earlier pass may have pushed this item to the right.
            TQPoint now{};
            if (!GetDSPoint(items[i].dsRow, &now)) continue;
            const TQPoint target = snapped(now);
            for (size_t k = i + 1; k < items.size(); ++k) {
                TQPoint other{};
                if (!GetDSPoint(items[k].dsRow, &other)) continue;
                const TQPoint s = snapped(other);
                if (s.x != target.x || s.y != target.y) break;
                // Collisions cascade: of three items at (104, 4) with step 100, the first pass
                // moves two to 204 and the next moves the last on to 304.
                SetDSPoint(items[k].dsRow, TQPoint{target.x + gw, target.y});
            }
            if (now.x != target.x || now.y != target.y) SetDSPoint(items[i].dsRow, target);
        }
    }
    Inval();
    AdjustBounds();
}
