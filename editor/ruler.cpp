// The ruler: icon places, hit testing, drawing, and dragging icons through an
// editor transaction.
#include "editor/ruler.h"

#include <algorithm>
#include <new>

#include "document/bodyobjects.h"
#include "document/styles.h"
#include "editor/doceditpane.h"
#include "editor/docupdatecontrol.h"
#include "framework/graphics/drawstate.h"
#include "framework/graphics/icons.h"
#include "foundation/sysservices.h"
#include "framework/windows/win.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

namespace {

// The system colour of the menu bar.
constexpr int kColourMenuBar = 30;
// Tick heights from the first eighth of an inch on, repeating each inch.
constexpr int kTickHeights[8] = {3, 5, 3, 8, 3, 5, 3, 11};
// The mode bits of the paragraph word the ruler changes, and the margins part
// of the document properties.
constexpr uint32_t kModeTabs = 0x8;
constexpr uint32_t kModeLeftIndent = 0x80;
constexpr uint32_t kModeRightIndent = 0x100;
constexpr uint32_t kModeFirstIndent = 0x200;
constexpr int kPropsMargins = 16;
// Cursors over an item and elsewhere.
constexpr int16_t kCursorOverItem = 132;
constexpr int16_t kCursorElsewhere = 137;

// The right and bottom edges are left out, as FillRect does, and a row with no width or height is
// skipped. Draw relies on that when a margin lies outside the ruler and one of its strips comes
// out empty or reversed.
void FillRow(HDC dc, int left, int right, int top, int bottom, int sysColour) {
    if (right <= left || bottom <= top) return;
    RECT r{left, top, right, bottom};
    HBRUSH b = CreateSolidBrush(GetSysColor(sysColour));
    FillRect(dc, &r, b);
    DeleteObject(b);
}

// LineTo stops short of its end point, so a line from bottom - 1 to bottom - 4 paints three
// pixels. The old pen goes back into the DC before the new one is deleted, because a pen still
// selected cannot be deleted properly.
void VLine(HDC dc, int x, int from, int to, int sysColour) {
    HPEN pen = CreatePen(PS_SOLID, 1, GetSysColor(sysColour));
    HGDIOBJ old = SelectObject(dc, pen);
    MoveToEx(dc, x, from, nullptr);
    LineTo(dc, x, to);
    SelectObject(dc, old);
    DeleteObject(pen);
}

// Both ends count as inside, unlike the half-open rectangles of Meet, so neighbouring hit boxes
// can share a pixel column or row.
bool Within(int v, int lo, int hi) { return v >= lo && v <= hi; }

bool Empty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// Empty rectangles are passed over on both sides. Without that, an accumulator starting at {0, 0,
// 0, 0} would stretch every union back to the pane's corner.
void Unite(RECT* into, const RECT& r) {
    if (Empty(r)) return;
    if (Empty(*into)) {
        *into = r;
        return;
    }
    into->left = std::min(into->left, r.left);
    into->top = std::min(into->top, r.top);
    into->right = std::max(into->right, r.right);
    into->bottom = std::max(into->bottom, r.bottom);
}

bool Meet(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// value x numerator / denominator, rounded to the nearest.
int32_t MulDivRound(int32_t value, int32_t numerator, int32_t denominator) {
    // The product is taken in 64 bits so large values do not overflow before the division. Halves
    // round away from zero on both sides: 5 at 150/100 is 7.5 and gives 8, and -5 gives -8, so
    // leftward and rightward distances round alike. The denominator must be positive.
    const int64_t p = int64_t(value) * numerator;
    const int64_t half = denominator / 2;
    return int32_t(p >= 0 ? (p + half) / denominator : -((-p + half) / denominator));
}

}  // namespace

CRuler::CRuler() {
    SetEraseBackground(0);
}

CRuler::~CRuler() = default;

int CRuler::IRuler(int id, RECT* rect, CView* view, CCommandHandler* handler) {
    IPane(id, kWFChildPane, rect, view, handler);
    const RECT b = Bounds();
    // Until an editor supplies its document bounds, the ruler's own edges stand in for the
    // document's.
    docLeft = b.left;
    docRight = b.right;
    return 0;
}

// The height comes from kHeight whatever the pane's rectangle says; hit testing, drawing and the
// drag-off test all measure from this strip. Before there is a window, the exterior rectangle is
// used instead.
RECT CRuler::Bounds() const {
    RECT r = mPaneRect;
    if (!GetWindHnd()) r = mExterior;
    return RECT{r.left, r.top, r.right, r.top + kHeight};
}

// The scale is a percentage: at 150, 72 points become 108 pixels. Rounding means a trip there and
// back can change a value: at 50, 5 points become 3 pixels, which read back as 6 points.
int32_t CRuler::ToPixels(int32_t points) const { return MulDivRound(points, scale, 100); }
// A scale of zero returns the pixels unchanged rather than dividing by zero.
int32_t CRuler::ToPoints(int32_t pixels) const { return scale ? MulDivRound(pixels, 100, scale) : pixels; }

void CRuler::SetEditor(CDocEditPane* newPane) {
    // Passing null detaches the ruler: the last positions stay as they are, and
    // UpdateIconPositions, TrackItem and SyncItemToEditor return early until a pane is set again.
    pane = newPane;
    if (!pane) return;
    TQPoint o{};
    pane->GetPaneOrigin(&o);
    RECT doc{};
    pane->GetDocBounds(&doc);
    SetCoordinateSystem(o.x, doc.left, doc.right, int16_t(pane->GetScale()));
}

void CRuler::SetCoordinateSystem(int newOrigin, int documentLeft, int documentRight, int16_t newScale) {
    // Unchanged values cause no repaint, so this may be called freely, as AdjustSize does on each
    // resize.
    if (newOrigin == origin && documentLeft == docLeft && documentRight == docRight && newScale == scale) return;
    origin = newOrigin;
    docLeft = documentLeft;
    docRight = documentRight;
    // A scale of zero or less is stored as 100, which keeps ToPoints away from its zero case and
    // lets the tick loop in Draw move forward.
    scale = newScale > 0 ? newScale : 100;
    // No shifted icons are worked out here, since the whole ruler is invalidated next.
    UpdateIconPositions(0);
    Inval();
}

// Takes in the editor's current paragraph style and margins, keeping copies that a drag can change
// before they are sent back. When margins, indents and tab list all match what is held, it returns
// without touching the icons. The first call has nothing to compare with and goes straight to
// copying; if the allocation fails, nothing changes.
void CRuler::UpdateAttrs(CStyle* newStyle, RECT* newMargins) {
    if (!newStyle || !newMargins) return;
    if (!style) {
        style.reset(new (std::nothrow) CTextStyle);
        if (!style) return;
    } else if (margins.left == newMargins->left && margins.top == newMargins->top &&
               margins.right == newMargins->right && margins.bottom == newMargins->bottom && style->firstIndent == newStyle->firstIndent &&
               style->leftIndent == newStyle->leftIndent && style->rightIndent == newStyle->rightIndent &&
               style->CompareTabList(newStyle->tabs.data(), newStyle->tabCount) == 0) {
        return;
    }
    style->CopyFromStyle(newStyle);
    style->CopyTabList(newStyle);
    margins = *newMargins;
    UpdateIconPositions(1);
}

// Derives each icon's x from the margins and the style, both in points. With docLeft and origin 0,
// scale 100, left margin 72, left indent 36 and first indent -18, base is 2, the left margin falls
// at 74, the left indent at 110 and the first indent at 92. With redraw set, the places held
// before are compared with the new ones; otherwise the caller must repaint.
void CRuler::UpdateIconPositions(int redraw) {
    if (!pane || !style) return;
    const tRulerIconPositions old = positions;
    const int32_t base = docLeft - origin + 2;
    positions.leftMargin = ToPixels(margins.left) + base;
    // The right side is measured back from the document's right edge, so a larger right margin or
    // right indent gives a smaller x.
    positions.rightMargin = docRight - origin - ToPixels(margins.right) - 2;
    positions.leftIndent = ToPixels(style->leftIndent + margins.left) + base;
    positions.firstIndent = ToPixels(style->firstIndent + style->leftIndent + margins.left) + base;
    positions.rightIndent = docRight - origin - ToPixels(style->rightIndent + margins.right) - 2;
    // One array holds two lists: default marks from slot 0 and set stops from slot 201. In the
    // style, tabs[0] is the default interval and the stops begin at tabs[1], so the style's
    // tabCount is one more than the number of stops.
    positions.tabCount = 0;
    positions.markCount = 0;
    hiddenMarks = 0;
    const int32_t count = std::min<int32_t>(style->tabCount, kMaxTabs);
    if (count > 0 && !style->tabs.empty()) {
        // Marks end nine pixels short of the right indent, the width of an icon.
        const int32_t limit = positions.rightMargin - ToPixels(style->rightIndent) - 9;
        // Default marks are shown only to the right of both the left indent and the farthest set
        // stop, which this tracks.
        int32_t last = positions.leftIndent;
        for (int32_t i = 1; i < count; ++i) {
            const int32_t x = ToPixels(margins.left + style->tabs[size_t(i)]) + base;
            positions.tabs[200 + i] = x;
            ++positions.tabCount;
            last = std::max(last, x);
            // The first stop past the limit is still recorded; those after it get no position.
            if (x > limit) break;
        }
        const int32_t interval = style->tabs[0];
        // An interval of zero would leave p standing still, and the loop below might not end.
        if (interval > 0) {
            for (int32_t p = margins.left + interval; positions.markCount < kMaxTabs; p += interval) {
                const int32_t x = ToPixels(p) + base;
                if (x >= limit) break;
                // Marks at or before last are counted instead of shown, so that a shown mark's
                // number can still be turned into a multiple of the interval. With the left margin
                // and left indent at 74 and 110 and an interval of 36, the mark at 110 is hidden
                // and the one at 146 becomes the first shown.
                if (x > last) positions.tabs[positions.markCount++] = x;
                else ++hiddenMarks;
            }
        }
    }
    if (redraw) DrawShiftedIcons(&old);
}

// Stops and default marks are numbered from 1, as PointInItemRect reports them; a mark number
// below 1 gives 0 instead of reading before the array. Other items ignore the index.
int CRuler::ItemX(int item, int16_t index) const {
    switch (item) {
        case kRulerTabStop: case kRulerNewTabStop: return positions.tabs[200 + index];
        case kRulerDefaultMark: return index >= 1 ? positions.tabs[index - 1] : 0;
        case kRulerLeftMargin: return positions.leftMargin;
        case kRulerRightMargin: return positions.rightMargin;
        case kRulerLeftIndent: return positions.leftIndent;
        case kRulerRightIndent: return positions.rightIndent;
        case kRulerFirstIndent: return positions.firstIndent;
        default: return 0;
    }
}

// Covers an item's old and new places together. The new place is read from positions, so
// UpdateIconPositions must run before this. The amounts added on each side follow the icon boxes
// in Draw and must change along with them.
void CRuler::GetItemUpdateRect(RECT* r, int item, int16_t index, long oldX) {
    const RECT b = Bounds();
    const int x = ItemX(item, index);
    const int lo = int(std::min<long>(x, oldX)), hi = int(std::max<long>(x, oldX));
    *r = RECT{0, b.top + 1, 0, b.bottom - 1};
    switch (item) {
        case kRulerTabStop: case kRulerNewTabStop: r->left = lo - 4; r->right = hi + 5; break;
        case kRulerDefaultMark:
            // A changed interval shifts the whole row of marks, so the area runs on to the right
            // indent.
            r->left = int(std::min<long>(positions.markCount ? positions.tabs[0] : x, oldX));
            r->right = positions.rightIndent;
            break;
        // Ticks, indents and stops are measured from the left margin, so moving it repaints
        // everything up to the right margin's icon.
        case kRulerLeftMargin: r->left = lo - 5; r->right = positions.rightMargin + 9; break;
        case kRulerRightIndent: r->left = lo - 7; r->right = hi + 2; break;
        default: r->left = lo; r->right = hi + 9; break;
    }
    // Rectangles include their right edge.
    r->right += 1;
}

void CRuler::RedrawItem(int item, int16_t index, long oldX) {
    RECT r{};
    GetItemUpdateRect(&r, item, index, oldX);
    InvalRect(&r);
}

// Compares the earlier positions with the current ones and joins the affected areas into a single
// invalidation. If nothing moved, nothing is invalidated.
void CRuler::DrawShiftedIcons(const tRulerIconPositions* old) {
    RECT area{0, 0, 0, 0};
    RECT r{};
    auto moved = [&](int item, int32_t before, int32_t now) {
        if (before == now) return;
        GetItemUpdateRect(&r, item, 0, before);
        Unite(&area, r);
    };
    moved(kRulerLeftMargin, old->leftMargin, positions.leftMargin);
    moved(kRulerRightMargin, old->rightMargin, positions.rightMargin);
    moved(kRulerLeftIndent, old->leftIndent, positions.leftIndent);
    moved(kRulerFirstIndent, old->firstIndent, positions.firstIndent);
    moved(kRulerRightIndent, old->rightIndent, positions.rightIndent);
    const int32_t firstOld = old->markCount ? old->tabs[0] : 0, firstNow = positions.markCount ? positions.tabs[0] : 0;
    if (firstOld != firstNow || old->markCount != positions.markCount) {
        // Where there were no marks before, the first new one serves as the old place too, so the
        // area does not start from x 0.
        GetItemUpdateRect(&r, kRulerDefaultMark, 1, firstOld ? firstOld : firstNow);
        Unite(&area, r);
    }
    const int16_t n = std::max(old->tabCount, positions.tabCount);
    for (int16_t i = 1; i <= n; ++i) {
        // Stops are compared by number. An added or removed stop has one place, which serves as
        // both ends: a stop removed at 200 invalidates from 196 to 206.
        const bool was = i <= old->tabCount, is = i <= positions.tabCount;
        if (was && is && old->tabs[200 + i] == positions.tabs[200 + i]) continue;
        const int32_t a = was ? old->tabs[200 + i] : positions.tabs[200 + i];
        const int32_t b = is ? positions.tabs[200 + i] : a;
        const RECT bounds = Bounds();
        RECT t{std::min(a, b) - 4, bounds.top + 1, std::max(a, b) + 6, bounds.bottom - 1};
        Unite(&area, t);
    }
    if (!Empty(area)) InvalRect(&area);
}

// Where boxes overlap, the earlier test wins: stops, then default marks, then the indents, then
// the margins. The offset is the pointer's distance from the item's anchor, which TrackItem
// subtracts to keep the grabbed point under the pointer. Either output may be null, and both are
// left untouched when nothing is hit.
int CRuler::PointInItemRect(TQPoint where, int16_t* index, int* offset) {
    const RECT b = Bounds();
    const int t = b.top, x = where.x, y = where.y;
    auto hit = [&](int kind, int16_t i, int anchor) {
        if (index) *index = i;
        if (offset) *offset = x - anchor;
        return kind;
    };
    for (int16_t i = 1; i <= positions.tabCount; ++i) {
        const int s = positions.tabs[200 + i];
        if (Within(x, s - 4, s + 5) && Within(y, t + 8, t + 15)) return hit(kRulerTabStop, i, s);
    }
    for (int16_t i = 0; i < positions.markCount; ++i) {
        const int m = positions.tabs[i];
        // Slots count from 0, but the number reported counts from 1, as ItemX and the interval
        // calculation expect.
        if (Within(x, m, m + 5) && Within(y, t + 9, t + 15)) return hit(kRulerDefaultMark, int16_t(i + 1), m);
    }
    const int ri = positions.rightIndent;
    if (Within(x, ri - 7, ri) && Within(y, t, t + 14)) return hit(kRulerRightIndent, 0, ri - 1);
    const int fi = positions.firstIndent;
    // The first indent has the upper half and the left indent the lower. When both stand at the
    // same x, the shared row t + 7 goes to the first indent, tested first.
    if (Within(x, fi, fi + 7) && Within(y, t, t + 7)) return hit(kRulerFirstIndent, 0, fi);
    const int li = positions.leftIndent;
    if (Within(x, li, li + 7) && Within(y, t + 7, t + 14)) return hit(kRulerLeftIndent, 0, li);
    const int rm = positions.rightMargin;
    if (Within(x, rm, rm + 5) && Within(y, t, t + 14)) return hit(kRulerRightMargin, 0, rm);
    const int lm = positions.leftMargin;
    if (Within(x, lm - 5, lm) && Within(y, t, t + 14)) return hit(kRulerLeftMargin, 0, lm - 1);
    return kRulerNone;
}

void CRuler::HandlePreMouseDown() {
    if (pane) pane->DoCommand(247);
}

// Turns a press into one editor transaction: it drags the item under the pointer, or adds a tab
// stop when the press lands on the bottom seven rows between the margins. Either way the focus
// ends up in the edit pane. Without a style there is nothing to edit, and only the focus moves.
void CRuler::Click(TQPoint where) {
    if (!style || !pane) {
        if (pane) pane->BecomeFocus();
        return;
    }
    int32_t lo = 0, hi = 0;
    pane->GetSelection(&lo, &hi);
    int16_t index = 0;
    int offset = 0;
    const int item = PointInItemRect(where, &index, &offset);
    const RECT b = Bounds();
    // The press must lie within five pixels of the margins, so an icon standing farther out does
    // not answer even where PointInItemRect finds it.
    if (Within(where.x, positions.leftMargin - 5, positions.rightMargin + 5) &&
        (item != kRulerNone ||
         (where.x > positions.leftMargin && where.x < positions.rightMargin && where.y >= b.bottom - 7))) {
        int32_t from = lo, to = hi;
        // Margins belong to the whole document, so their transaction spans all the text; indents
        // and tabs apply to the paragraphs of the selection.
        if (item == kRulerLeftMargin || item == kRulerRightMargin) {
            from = 0;
            to = int32_t(pane->HowMuchData());
        } else {
            pane->GetParagraphBounds(&from, &to);
        }
        CDocUpdateControl control(pane);
        if (control.InitTransaction(&from, &to)) {
            // The control lives on this stack frame. The member points to it just for the drag and
            // is cleared before the control goes out of scope; TrackItem and SyncItemToEditor
            // refuse to work while it is null.
            transaction = &control;
            if (item != kRulerNone) {
                TrackItem(item, index, offset);
            } else if (!style->tabs.empty()) {
                // The stop goes into the ruler's own style first, as points from the left margin,
                // and is then sent to the editor. The positions must be rebuilt before the hit
                // test below, which finds the number the new stop received.
                style->AddTabStop(ToPoints(where.x - positions.leftMargin));
                const tStyleModeSet modes{0, 0, kModeTabs, 0};
                control.UpdateStyle(style.get(), &modes, 1);
                UpdateIconPositions(1);
                int16_t i = 0;
                int o = 0;
                if (PointInItemRect(where, &i, &o) == kRulerTabStop) TrackItem(kRulerNewTabStop, i, o);
            }
            transaction = nullptr;
        }
    }
    pane->BecomeFocus();
}

void CRuler::Hairline(int x, int on) {
    if (pane) pane->DrawVerticalHairline(x, on);
}

// Follows the mouse until the button is released, sending each move to the editor uncommitted and
// committing at the end. Returns 5 when it cannot start or a step fails, 4 when a stop was dragged
// off, and 2 otherwise, including a plain click that changed nothing.
int CRuler::TrackItem(int item, int16_t index, int offset) {
    if (item == kRulerNone || !pane || !style || !transaction) return 5;
    TQPoint start{};
    GetMousePos(&start);
    // The item's place, not the pointer's: grabbing a stop at 200 from x 203 gives an offset of 3,
    // and moving the pointer to 210 puts the stop at 207.
    int shown = start.x - offset;
    Hairline(shown, 1);
    bool moved = false;
    TQPoint now = start;
    while (TQStillDown()) {
        MSG m;
        // The message itself is not used. Peeking lets Windows deliver messages sent from other
        // threads while this loop holds the thread, and PM_NOREMOVE leaves the queue as it was.
        PeekMessageA(&m, nullptr, 0, 0, PM_NOREMOVE);
        TQPoint p{};
        GetMousePos(&p);
        if (p.x == now.x && p.y == now.y) continue;
        now = p;
        moved = true;
        // The hairline must be taken away at the x where it was drawn, so this comes before shown
        // changes. It also means no line is left behind when the sync fails and the method
        // returns.
        Hairline(shown, 0);
        shown = now.x - offset;
        if (!SyncItemToEditor(item, index, shown, 0)) return 5;
        Hairline(shown, 1);
    }
    Hairline(shown, 0);
    // A click without movement commits nothing. A new stop goes on regardless, since its insertion
    // still has to be committed.
    if (!moved && item != kRulerNewTabStop) return 2;
    const RECT b = Bounds();
    if ((item == kRulerTabStop || item == kRulerNewTabStop) &&
        (now.x < b.left || now.x >= b.right || now.y < b.top || now.y >= b.bottom)) {
        // Dragged off the ruler: the stop goes.
        const int16_t at = index;
        if (!style->DeleteTabStop(at)) return 5;
        // The deletion is sent and committed here, and the method returns before the final sync,
        // which would otherwise move whatever stop now carries this number.
        const tStyleModeSet modes{0, 0, kModeTabs, 0};
        transaction->UpdateStyle(style.get(), &modes, 1);
        UpdateIconPositions(1);
        transaction->CommitTransaction(1);
        return 4;
    }
    // Repeats the last place with commit set, closing the changes the loop sent uncommitted.
    SyncItemToEditor(item, index, shown, 1);
    return 2;
}

// Applies the distance between the item's recorded position and x, then rebuilds the positions as
// the base for the next call. Movement too small to make a point is therefore not lost: at scale
// 300 one pixel rounds to 0 points and leaves the position alone, and the next pixel makes the
// distance 2, which rounds to 1 point. Returns 0 when there is nothing to work on, otherwise 1.
int CRuler::SyncItemToEditor(int item, int16_t index, int x, int commit) {
    if (!transaction || !style || !pane) return 0;
    const tLongRect& column = pane->GetLayoutRect();
    const bool room = pane->MinLineWidth() < column.right - column.left;
    const int32_t current = ItemX(item, index);
    const int32_t d = ToPoints(x - current);
    tStyleModeSet modes;
    bool props = false;
    // A move that would narrow a column already at its minimum width changes
    // nothing, but the drag's earlier changes are still committed.
    switch (item) {
        case kRulerLeftMargin:
            if (!(room || d < 0)) break;
            margins.left += d;
            props = true;
            break;
        case kRulerRightMargin:
            if (!(room || d > 0)) break;
            // Right-hand distances are measured inward from the right, so moving right makes them
            // smaller; the right indent below works the same way.
            margins.right -= d;
            props = true;
            break;
        case kRulerLeftIndent:
            if (!(room || d < 0)) break;
            style->leftIndent = int16_t(style->leftIndent + d);
            modes.para = kModeLeftIndent;
            break;
        case kRulerRightIndent:
            if (!(room || d > 0)) break;
            style->rightIndent = int16_t(style->rightIndent - d);
            modes.para = kModeRightIndent;
            break;
        case kRulerFirstIndent:
            // At minimum width the first indent may still move left, but only while it stays right
            // of the left margin.
            if (!(room || (d < 0 && x > positions.leftMargin))) break;
            style->firstIndent = int16_t(style->firstIndent + d);
            modes.para = kModeFirstIndent;
            break;
        case kRulerDefaultMark:
            if (style->tabs.empty() || style->tabCount < 1) return 0;
            // The mark's number plus the hidden ones tells how many intervals lie between it and
            // the left margin. At scale 100, with the margin at 74 and one hidden mark, the first
            // shown mark at 146 gives 72 / 2 = 36 points. Numbering from 1 keeps the divisor above
            // zero, and the clamp holds the interval between 5 and 2000.
            style->tabs[0] = int16_t(std::clamp<int32_t>(ToPoints(x - positions.leftMargin) / (hiddenMarks + index), 5,
                                                         2000));
            modes.para = kModeTabs;
            break;
        case kRulerTabStop:
        case kRulerNewTabStop:
            if (style->tabs.empty()) return 0;
            style->MoveTabStop(index, ToPoints(x - positions.leftMargin));
            modes.para = kModeTabs;
            break;
        default:
            break;
    }
    if (props) {
        CBodyDocProps p;
        // The pane's properties are copied first, so the margins are replaced in a full set of
        // current values.
        p.CopyFromDocProps(&pane->GetDocProps(), 0x1F);
        p.margins = margins;
        transaction->UpdateDocProps(&p, kPropsMargins);
    } else if (modes.para != 0) {
        transaction->UpdateStyle(style.get(), &modes, 1);
    }
    if (commit) transaction->CommitTransaction(1);
    // The positions are rebuilt before the repaint calls, which read the new place from them and
    // take the old one from current.
    UpdateIconPositions(0);
    RedrawItem(item, index, current);
    // The right indent is placed relative to the right margin, and the first indent relative to
    // the left indent, so each moves along with the item dragged.
    if (item == kRulerRightMargin) RedrawItem(kRulerRightIndent, 0, current);
    if (item == kRulerLeftIndent) RedrawItem(kRulerFirstIndent, 0, current);
    return 1;
}

// Paints in layers, background strips first, then ticks, then icons, all clipped to the update
// area. Nothing is painted until UpdateAttrs has supplied a style.
void CRuler::Draw(RECT* update) {
    if (!IsVisible() || !style || !gDC) return;
    HDC dc = gDC;
    const RECT b = Bounds();
    const int t = b.top, bottom = b.bottom, l = b.left, r = b.right;
    RECT clip = update ? *update : b;
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, clip.left, clip.top, clip.right, clip.bottom);
    const int lm = positions.leftMargin, rm = positions.rightMargin;
    FillRow(dc, l, r, t, t + 1, COLOR_BTNFACE);
    FillRow(dc, l, r, t + 1, t + 2, COLOR_BTNSHADOW);
    FillRow(dc, l, lm + 5, t + 2, t + 3, COLOR_BTNHIGHLIGHT);
    FillRow(dc, rm, r, t + 2, t + 3, COLOR_BTNHIGHLIGHT);
    FillRow(dc, l, r, bottom - 1, bottom, COLOR_BTNSHADOW);
    FillRow(dc, l, lm, t + 3, bottom - 1, COLOR_BTNFACE);
    FillRow(dc, rm, r, t + 3, bottom - 1, COLOR_BTNFACE);
    // Painted after the highlight strips, so it covers the part of the left one that runs past the
    // margin.
    FillRow(dc, lm, rm, t + 2, bottom - 1, kColourMenuBar);
    for (int k = 1;; ++k) {
        // Nine points are an eighth of an inch. Each tick is computed from the margin instead of
        // added to the previous one, so rounding does not build up: at 150 the ticks fall 14, 27
        // and 41 pixels along. The eighth takes the last height, 11, marking the inch.
        const int x = ToPixels(9 * k) + lm;
        if (x >= rm) break;
        if (x + 1 < clip.left) continue;
        if (x - 1 > clip.right) break;
        const int h = kTickHeights[(k - 1) % 8];
        VLine(dc, x - 1, bottom - 1, bottom - h - 1, COLOR_BTNSHADOW);
        // The light line starts one pixel higher than the dark one beside it but ends level with
        // it, so it is one pixel shorter.
        if (x < clip.right) VLine(dc, x, bottom - 2, bottom - h - 1, COLOR_BTNFACE);
    }
    auto icon = [&](int16_t id, int left, int right) {
        RECT ir{left, t + 1, right + 1, bottom};
        // Icons outside the update area are skipped without being drawn.
        if (Meet(ir, clip)) TQDrawIcon(&ir, id, 0);
    };
    icon(kIconLeftMargin, lm - 5, lm + 4);
    icon(kIconRightMargin, rm, rm + 9);
    icon(kIconLeftIndent, positions.leftIndent, positions.leftIndent + 9);
    icon(kIconFirstIndent, positions.firstIndent, positions.firstIndent + 9);
    icon(kIconRightIndent, positions.rightIndent - 7, positions.rightIndent + 2);
    for (int i = 0; i < positions.markCount; ++i) icon(kIconDefaultMark, positions.tabs[i], positions.tabs[i] + 9);
    for (int i = 1; i <= positions.tabCount; ++i)
        icon(kIconTabStop, positions.tabs[200 + i] - 4, positions.tabs[200 + i] + 5);
    // Also removes the clipping set above, so later drawing in the shared DC is not confined to
    // it.
    RestoreDC(dc, saved);
}

void CRuler::UpdateCursor(TQPoint where) {
    int16_t i = 0;
    int o = 0;
    // Relies on kRulerNone being zero and the other item kinds being nonzero.
    TQSetCursor(PointInItemRect(where, &i, &o) ? kCursorOverItem : kCursorElsewhere);
}

void CRuler::AdjustSize(int dx, int dy) {
    // The base class resizes the pane first, so the document bounds and the ruler's strip are read
    // afterwards.
    CPane::AdjustSize(dx, dy);
    if (pane) {
        RECT doc{};
        pane->GetDocBounds(&doc);
        TQPoint o{};
        pane->GetPaneOrigin(&o);
        SetCoordinateSystem(o.x, doc.left, doc.right, int16_t(pane->GetScale()));
    }
    // SetCoordinateSystem returns early when nothing it compares has changed, so the positions are
    // refreshed here in either case; if they come out the same, no repaint follows.
    UpdateIconPositions(1);
}
