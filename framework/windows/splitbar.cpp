/*
 * Keeps two neighbouring panes and the bar between them in step along one axis. SetSplit is where
 * the three rects change: a drag, a Control-click and the re-placement after a resize all work out
 * an offset from the first pane's near edge and pass it there to be limited. Near and Far pick
 * left and right or top and bottom, so the same arithmetic serves both directions. A resize does
 * not move the bar at once but posts a command that comes back through DoCommand. The static
 * functions only compute rects and need no bar object.
 */
#include "framework/windows/splitbar.h"

#include <algorithm>

#include "foundation/sysservices.h"
#include "framework/globals.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/app.h"
#include "platform/nonclient.h"
#include "platform/wingdi.h"

namespace {

constexpr int16_t kVerticalCursor = 136;
constexpr int16_t kHorizontalCursor = 135;

int W(const RECT& r) { return r.right - r.left; }
int H(const RECT& r) { return r.bottom - r.top; }

// Frames the outline with the pen inverting what is below it.
void FrameOutline(HDC dc, const RECT& r) {
    // The hollow brush leaves the inside alone. With the R2_NOT mode the caller has set, drawing
    // the same rect a second time restores the pixels, which is how the drag erases its outline.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(BLACK_PEN));
    Rectangle(dc, r.left, r.top, r.right, r.bottom);
    SelectObject(dc, oldPen);
    SelectObject(dc, oldBrush);
}

}  // namespace

const tPropListItem* CSplitBar::GetPropertyTablePtr() const {
    static const tPropListItem table[] = {
        {"CSplitBar", kPropCString, 0, 0, kClassID},
        {"SplitKind", kPropInt16, QV_PROPERTY_OFFSET(CSplitBar, mSplitKind), 0, 19},
        {"WindPaneRect", kPropRect, QV_PROPERTY_OFFSET(CSplitBar, mExterior), 0, 2},
        {"WindowFrameAttrs", kPropInt16, QV_PROPERTY_OFFSET(CSplitBar, mFlags), 0, 77},
        {"hSizing", kPropInt16, QV_PROPERTY_OFFSET(CSplitBar, mHSizing), 0, 78},
        {"vSizing", kPropInt16, QV_PROPERTY_OFFSET(CSplitBar, mVSizing), 0, 79},
        {"WhichView", kPropInt16, QV_PROPERTY_OFFSET(CSplitBar, mID), 0, 1},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

int CSplitBar::ISplitBar(int id, const RECT* bounds, CView* parent, CWin* first, CWin* second, int vertical) {
    mMDIChild = 0;
    // A child pane without scroll bars of its own.
    int e = IWin(nullptr, nullptr, WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, nullptr, nullptr, bounds, id,
                 kWFChildPane, parent, parent, 0);
    if (e) return e;
    mFirst = first;
    mSecond = second;
    mCanTakeFocus = 0;
    mPrintable = 0;
    mSplitKind = vertical ? 1 : 0;
    SetSizing(vertical ? 1 : 0, vertical ? 0 : 3);
    return 0;
}

void CSplitBar::SetVertical(int vertical) {
    mSplitKind = vertical ? 1 : 0;
    SetSizing(vertical ? 1 : 0, vertical ? 0 : 3);
    Inval();
}

void CSplitBar::SetSplitPanes(CWin* first, CWin* second) {
    mFirst = first;
    mSecond = second;
}

// The split is the distance from the first pane's near edge to the bar's near edge, the same
// measure SetSplit takes; 0 when there is no first pane.
int CSplitBar::GetSplit() {
    if (!mFirst) return 0;
    RECT bar, first;
    GetExteriorRect(&bar);
    mFirst->GetExteriorRect(&first);
    return Near(bar) - Near(first);
}

void CSplitBar::SetSplit(int split) {
    if (!mFirst || !mSecond) return;
    RECT f, s, b;
    mFirst->GetExteriorRect(&f);
    mSecond->GetExteriorRect(&s);
    GetExteriorRect(&b);
    // The bar stays whole within the two panes: at most it ends where the second
    // pane ends (which is then empty).
    const int barWidth = Far(b) - Near(b);
    // With the first pane at 0..100, the bar at 100..104 and the second pane at 104..300, a split
    // of 350 is cut to 296: the bar ends at 300 and the second pane is empty. The inner max keeps
    // the upper limit from falling below 0, which std::clamp requires.
    split = std::clamp(split, 0, std::max(0, Far(s) - Near(f) - barWidth));
    // The edges are moved by a difference, not set to absolute places, so a gap between a pane and
    // the bar stays as it was.
    int delta = Near(f) + split - Near(b);
    if (delta == 0) return;
    auto moveFar = [&](RECT& r) { (IsVertical() ? r.right : r.bottom) += delta; };
    auto moveNear = [&](RECT& r) { (IsVertical() ? r.left : r.top) += delta; };
    auto shift = [&](RECT& r) { MoveRect(&r, IsVertical() ? delta : 0, IsVertical() ? 0 : delta); };
    moveFar(f);
    shift(b);
    moveNear(s);
    // The pane that shrinks goes first, so the two never overlap.
    if (delta < 0) {
        mFirst->SetExteriorRect(&f);
        SetExteriorRect(&b);
        mSecond->SetExteriorRect(&s);
    } else {
        mSecond->SetExteriorRect(&s);
        SetExteriorRect(&b);
        mFirst->SetExteriorRect(&f);
    }
}

void CSplitBar::GetOptimalPaneRect(CWin* pane, RECT* r) { pane->GetInteriorRect(r); }

// Works out a place for the bar's near edge and leaves the final limits to SetSplit. With
// kSplitKeep the present split is asked for again, so the bar moves only if the parent's useable
// rect or the limits in SetSplit force it.
void CSplitBar::AutoPosition(tSplitAlgorithm algorithm) {
    if (!mFirst || !mSecond) return;
    CalcVisible();
    RECT f, s;
    mFirst->GetExteriorRect(&f);
    mSecond->GetExteriorRect(&s);
    RECT optimal;
    GetOptimalPaneRect(mFirst, &optimal);
    int c = IsVertical() ? W(optimal) : H(optimal);
    GetOptimalPaneRect(mSecond, &optimal);
    int d = IsVertical() ? W(optimal) : H(optimal);
    const int nearEdge = Near(f), farEdge = Far(s);
    const int firstEdge = std::min(nearEdge + c, farEdge);
    const int secondEdge = std::max(farEdge - d, nearEdge);
    const int total = farEdge - nearEdge - kSplitBarWidth;
    int bar;
    if (algorithm == kSplitProportional) {
        // Avoids a division by zero below. When both sizes are 0, c becomes 1 and the first pane
        // gets the whole length.
        if (c == -d) ++c;
        // Panes of 100 and 300 in a span of 404 leave a total of 400 beside the bar, so it goes
        // 400 * 100 / 400 = 100 past the near edge. The product is 64-bit so that it cannot
        // overflow.
        bar = nearEdge + static_cast<int>(static_cast<int64_t>(total) * c / (c + d));
    } else {
        bar = nearEdge + GetSplit();
    }
    if (algorithm == kSplitProportional || algorithm == kSplitKeepSnapTiny) {
        // A pane no longer than the bar is wide gets just its own size, provided the other one is
        // larger; with equal sizes neither test holds and the place found above stands.
        if (c <= kSplitBarWidth && c < d)
            bar = firstEdge;
        else if (d <= kSplitBarWidth && d < c)
            bar = secondEdge;
    }
    if (mParent && mParent->IsA(77)) {
        RECT useable{0, 0, 0, 0};
        mParent->GetUseableRect(&useable);
        // An empty useable rect is ignored; it would otherwise pull the bar to the near edge or
        // beyond.
        if (W(useable) > 0 && H(useable) > 0) bar = std::min(bar, Far(useable) - kSplitBarWidth);
    }
    SetSplit(bar - nearEdge);
}

// Runs the whole drag inside this call: the panes stay put while an inverted outline follows the
// mouse, and SetSplit is called once at the end. Without a DC the drag still works, only unseen.
void CSplitBar::Click(TQPoint where) {
    if (gEvent.control) {
        AutoPosition(kSplitProportional);
        return;
    }
    if (!mParent || !mParent->IsA(CWin::kClassID) || !mFirst) return;
    auto* parent = static_cast<CWin*>(mParent);
    HWND parentHwnd = parent->GetWindHnd();
    if (!parentHwnd) return;
    RECT outline;
    GetExteriorRect(&outline);
    // Exterior rects count from the parent's pane origin; the DC from its client.
    RECT origin;
    parent->GetInteriorRect(&origin);
    MoveRect(&outline, -origin.left, -origin.top);
    parent->Prepare();
    HDC dc = GetDCEx(parentHwnd, nullptr, DCX_PARENTCLIP | DCX_CLIPSIBLINGS | DCX_CACHE);
    if (dc) {
        SetROP2(dc, R2_NOT);
        FrameOutline(dc, outline);
    }
    // The drag follows the mouse messages in their order from the press on,
    // not where the pointer is by the time they are read: a program that takes
    // up the press late finds the moves, and the release, already queued, and
    // the bar goes as far as the pointer went while the button was down.
    TQPoint press = where;
    // The messages carry screen coordinates in MSG.pt, so the press is converted to the same
    // system before the two are compared.
    LocalToGlobal(&press);
    POINT last{press.x, press.y};
    POINT at = last;
    const HWND self = GetWindHnd();
    if (self) SetCapture(self);
    for (bool done = false; !done && IsWindow(parentHwnd);) {
        // Asked before the queue is read: a release the display reported by
        // then has left its message, if any, in the queue.
        const bool held = TQButton() != 0;
        bool any = false;
        MSG m;
        while (!done && PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE)) {
            any = true;
            at = m.pt;
            // The release stays queued for its window.
            if (m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP)
                done = true;
            else
                PeekMessageA(&m, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_REMOVE);
        }
        // A release that left no message ends the drag where the last one was.
        if (!any && !held) done = true;
        // Only movement along the split axis counts. The outline is not limited here and may leave
        // the panes; SetSplit limits the result.
        int moved = IsVertical() ? at.x - last.x : at.y - last.y;
        if (moved) {
            // The old outline must be erased at its old place before the rect moves, or its
            // inverted lines would stay on the screen.
            if (dc) FrameOutline(dc, outline);
            MoveRect(&outline, IsVertical() ? moved : 0, IsVertical() ? 0 : moved);
            if (dc) FrameOutline(dc, outline);
            last = at;
        }
        // Waits only when this pass read nothing, so that queued moves are handled first; a zero
        // result also ends the drag.
        if (!done && !any && !qvwin::WaitForInput()) done = true;
    }
    // Another window may have taken the capture during the drag, and it must keep it.
    if (self && GetCapture() == self) ReleaseCapture();
    if (dc) {
        // One more drawing removes the last outline; it has to come before the drawing mode is set
        // back.
        FrameOutline(dc, outline);
        SetROP2(dc, R2_COPYPEN);
        ReleaseDC(parentHwnd, dc);
    }
    parent->UnPrepare();
    RECT first;
    mFirst->GetExteriorRect(&first);
    // Undoes the shift into client coordinates, so that the outline and the first pane's exterior
    // rect are measured from the same origin.
    MoveRect(&outline, origin.left, origin.top);
    SetSplit(Near(outline) - Near(first));
}

void CSplitBar::UpdateCursor(TQPoint) { TQSetCursor(IsVertical() ? kVerticalCursor : kHorizontalCursor); }

void CSplitBar::AdjustSize(int dx, int dy) {
    CWin::AdjustSize(dx, dy);
    if (mReplacePending || !gApp) return;
    // One re-placement after the burst of resizes settles.
    if (gApp->PostCommandToView(this, kCmdReplaceSplit, 0) == 0) mReplacePending = 1;
}

long CSplitBar::DoCommand(long cmd) {
    if (cmd == kCmdReplaceSplit) {
        AutoPosition(kSplitKeep);
        // Cleared after the placement, so that a resize of the bar caused by AutoPosition itself
        // does not post another command.
        mReplacePending = 0;
        return 1;
    }
    return CWin::DoCommand(cmd);
}

void CSplitBar::Draw(RECT*) {
    HDC dc = gDC;
    if (!dc || !mHwnd) return;
    RECT r;
    GetClientRect(mHwnd, &r);
    // The client rect starts at 0,0, while drawing here uses the pane's own coordinates.
    MoveRect(&r, mPaneRect.left, mPaneRect.top);
    RECT first = r, last = r;
    if (IsVertical()) {
        first.right = first.left + 1;
        last.left = last.right - 1;
    } else {
        first.bottom = first.top + 1;
        last.top = last.bottom - 1;
    }
    RECT inside = r;
    if (IsVertical()) {
        ++inside.left;
        --inside.right;
    } else {
        ++inside.top;
        --inside.bottom;
    }
    if (g3DLook) {
        FillRect(dc, &first, GetSysColorBrush(COLOR_BTNHIGHLIGHT));
        FillRect(dc, &last, GetSysColorBrush(COLOR_BTNSHADOW));
        if (W(inside) > 0 && H(inside) > 0) FillRect(dc, &inside, GetSysColorBrush(COLOR_BTNFACE));
    } else {
        // Flat: a line in the window-text colour, the rest in the window colour.
        TQRGBColour text{}, back{};
        TQGetStdColourBack(kStdColourWindowText, &text);
        TQGetStdColourBack(kStdColourWindowBack, &back);
        HBRUSH ink = CreateSolidBrush(RGB(text.red, text.green, text.blue));
        HBRUSH paper = CreateSolidBrush(RGB(back.red, back.green, back.blue));
        FillRect(dc, &first, ink);
        FillRect(dc, &last, paper);
        if (W(inside) > 0 && H(inside) > 0) FillRect(dc, &inside, paper);
        DeleteObject(ink);
        DeleteObject(paper);
    }
    TQSetStdColourBack(kStdColourWindowText, 0);
}

// Percentages outside 0..100 are limited, and the division drops the fraction: from 10 to 110 at
// 25 percent gives 35.
int CSplitBar::MedianPercent(int a, int b, int percent) {
    percent = std::clamp(percent, 0, 100);
    return a + (b - a) * percent / 100;
}

void CSplitBar::SplitRect(const RECT* r, int offset, RECT* first, RECT* second, RECT* bar, int vertical,
                          int barWidth) {
    if (barWidth <= 0) barWidth = kSplitBarWidth;
    // Copied first, so that r may also be one of the output rects. The offset is not limited: one
    // beyond the rect gives a pane with its edges reversed.
    const RECT in = *r;
    int edge = (vertical ? in.left : in.top) + offset;
    RECT a = in, b = in, c = in;
    if (vertical) {
        a.right = edge;
        b.left = edge + barWidth;
        c.left = edge;
        c.right = edge + barWidth;
    } else {
        a.bottom = edge;
        b.top = edge + barWidth;
        c.top = edge;
        c.bottom = edge + barWidth;
    }
    if (first) *first = a;
    if (second) *second = b;
    if (bar) *bar = c;
}

void CSplitBar::SplitBarRect(const RECT* r, int percent, RECT* first, RECT* second, RECT* bar, int vertical,
                             int barWidth) {
    if (barWidth <= 0) barWidth = kSplitBarWidth;
    int nearEdge = vertical ? r->left : r->top;
    int farEdge = vertical ? r->right : r->bottom;
    // The bar's width is taken off before the percentage: 0..204 at 50 percent with a bar of 4
    // gives an edge of 100, hence panes 0..100 and 104..204 of equal size.
    int edge = MedianPercent(nearEdge, farEdge - barWidth, percent);
    SplitRect(r, edge - nearEdge, first, second, bar, vertical, barWidth);
}

// Splits without a bar. A vertical split needs a negative offset to fall inside the rect: with the
// right edge at 300, -80 cuts at 220. A horizontal one counts down from the top.
void CSplitBar::SplitARect(const RECT* r, int offset, RECT* first, RECT* second, int vertical) {
    const RECT in = *r;
    RECT a = in, b = in;
    if (vertical) {
        // Offsets count from the right edge.
        a.right = b.left = in.right + offset;
    } else {
        a.bottom = b.top = in.top + offset;
    }
    if (first) *first = a;
    if (second) *second = b;
}

void AnchorRect(RECT* r, TQPoint p) { MoveRect(r, p.x - r->left, p.y - r->top); }
