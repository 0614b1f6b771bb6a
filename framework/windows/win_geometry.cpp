// Geometry, scrolling and drawing state of the window wrapper: the pane rect
// (a window onto a larger surface whose top-left is the scroll origin), the
// exterior rect, the sizing rules of child panes, the scroll commands, the
// drawing-state stack of Prepare/UnPrepare, painting (optionally through an
// off-screen bitmap), the rubber band and the marching-ants marquee.
#include <algorithm>
#include <climits>
#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/resource_chain.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/app.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/win.h"
#include "platform/clipboard.h"
#include "platform/clock.h"
#include "platform/scrollbar.h"
#include "platform/scrollwindowex.h"
#include "platform/wingdi.h"

// One stack serves all windows, so Prepare and UnPrepare calls must nest strictly across windows;
// out of order, one window would get back another's context and font. DCStackIdx is the next free
// slot.
tGDIStackEntry GDIStack[kPrepareStackDepth] = {};
int DCStackIdx = 0;
// Holds the bitmap of the last buffered paint. Paint deletes it just before making the next one,
// so it outlives the paint that filled it.
HBITMAP ghbmpNew = nullptr;
// Frame 0 is a diagonal band, each row the one above rotated left by a bit;
// frame k is frame 0 rotated down by k rows.
const uint16_t sAntPat[8][8] = {
    {0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C, 0x78}, {0x78, 0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C},
    {0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87, 0x0F, 0x1E}, {0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87, 0x0F},
    {0x0F, 0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3, 0x87}, {0x87, 0x0F, 0x1E, 0x3C, 0x78, 0xF0, 0xE1, 0xC3},
    {0xC3, 0x87, 0x0F, 0x1E, 0x3C, 0x78, 0xF0, 0xE1}, {0xE1, 0xC3, 0x87, 0x0F, 0x1E, 0x3C, 0x78, 0xF0},
};
// Index into sAntPat, shared by all windows and kept in 0..7 by the mask in Idle.
int sAntPatCount = 0;

namespace {

// Both the distance of a line scroll and the strip that a page scroll leaves in view.
constexpr int kLineStep = 16;
// Stands for "as far as it goes" in either direction; ScrollAction clamps it, so with a range of
// 0..500 the bottom command ends at 500.
constexpr long kScrollFar = 0x7FFF;
// Ticks between two marching-ants steps.
constexpr long kAntStepTicks = 6;

// GetTickCount counts milliseconds, so one tick here is 16 ms, roughly a sixtieth of a second.
long NowTicks() { return static_cast<long>(GetTickCount() / 16); }

// Right and bottom are exclusive, so equal edges already make a rect empty, as do reversed ones.
bool EmptyRect(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }

}  // namespace

// ---------------------------------------------------------------------------
// Rects

void CWin::CalcPaneRect() {
    // Refreshes the extent and leaves the top-left alone, because that is the scroll position.
    // GetClientRect starts at zero, so its right and bottom are sizes: with origin (0,200) and a
    // 300 by 100 client the pane becomes {0,200,300,300}.
    if (!mHwnd) return;
    RECT c;
    GetClientRect(mHwnd, &c);
    mPaneRect.right = mPaneRect.left + c.right;
    mPaneRect.bottom = mPaneRect.top + c.bottom;
}

void CWin::GetPaneOrigin(TQPoint* pt) { *pt = TQPoint{mPaneRect.left, mPaneRect.top}; }

// Works from the exterior size less the thickness of both scroll bars, whether or not they are
// showing, and keeps the scroll origin as the top-left.
void CWin::GetMinPaneRect(RECT* r) {
    RECT e;
    GetExteriorRect(&e);
    *r = RECT{mPaneRect.left, mPaneRect.top, mPaneRect.left + (e.right - e.left) - GetSystemMetrics(SM_CXVSCROLL),
              mPaneRect.top + (e.bottom - e.top) - GetSystemMetrics(SM_CYHSCROLL)};
}

// Measures the client area afresh instead of relying on the stored extent. Without a window the
// result is an empty rect at the scroll origin.
void CWin::GetUseableRect(RECT* r) {
    RECT c{0, 0, 0, 0};
    if (mHwnd) GetClientRect(mHwnd, &c);
    *r = RECT{mPaneRect.left, mPaneRect.top, mPaneRect.left + c.right, mPaneRect.top + c.bottom};
}

// Uses the size of r and ignores its position: the difference from the present useable size is
// added to the interior rect. If 300 is useable now and r is 340 wide, the interior grows by 40.
void CWin::SetUseableRect(RECT* r) {
    RECT now;
    GetUseableRect(&now);
    RECT interior;
    GetInteriorRect(&interior);
    interior.right += (r->right - r->left) - (now.right - now.left);
    interior.bottom += (r->bottom - r->top) - (now.bottom - now.top);
    SetInteriorRect(&interior);
}

// Works in two steps: predict the outer rect from the styles and apply it, then measure the client
// area that came out and correct the outer rect by the difference.
void CWin::SetInteriorRect(RECT* r) {
    if (!mHwnd) return;
    const HWND hwnd = mHwnd;
    RECT outer = *r;
    const DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
    const DWORD ex = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE));
    // This call allows for a single menu line and leaves scroll bars out of account, hence the
    // measurement that follows.
    AdjustWindowRectEx(&outer, style, GetMenu(hwnd) != nullptr, ex);
    SetExteriorRect(&outer);
    // Resizing sends messages whose handlers may destroy the window and this object with it, so
    // the handle is checked before members are used again.
    if (WindowObject(hwnd) != this) return;
    RECT c;
    GetClientRect(hwnd, &c);
    // If 400 was asked for and the client came out 383 wide, dw is 17 and the outer rect is
    // widened by that much.
    const int dw = (r->right - r->left) - c.right;
    const int dh = (r->bottom - r->top) - c.bottom;
    if (dw || dh) {
        // A menu bar that wrapped, or a frame the style does not predict.
        outer.right += dw;
        outer.bottom += dh;
        SetExteriorRect(&outer);
    }
}

// Takes the new pane size and only updates the stored rects; the native window is not resized
// here. The frame keeps its thickness, so pane and exterior change by the same amounts, which are
// then passed on to the child panes.
void CWin::ResizeWindow(int16_t width, int16_t height) {
    const int dx = width - (mPaneRect.right - mPaneRect.left);
    const int dy = height - (mPaneRect.bottom - mPaneRect.top);
    if (!dx && !dy) return;
    mPaneRect.right += dx;
    mPaneRect.bottom += dy;
    mExterior.right += dx;
    mExterior.bottom += dy;
    SizeSubPanes(dx, dy);
}

// Runs two passes over the children, so that every pane has taken its new size before the first
// AdjustBounds call can look at its siblings.
void CWin::SizeSubPanes(int dx, int dy) {
    if (!dx && !dy) return;
    const HWND hwnd = mHwnd;
    for (CView* v = mFirstSub; v; v = v->GetNextSibling()) {
        if (v->IsAPane()) v->AdjustSize(dx, dy);
        // A child's resizing may end in this window's destruction; the saved handle tells whether
        // the object and its child list still exist.
        if (hwnd && WindowObject(hwnd) != this) return;
    }
    for (CView* v = mFirstSub; v; v = v->GetNextSibling()) {
        if (v->IsAPane()) v->AdjustBounds();
        if (hwnd && WindowObject(hwnd) != this) return;
    }
}

// Applies the parent's change in size to this pane by its sizing rules. The deficits keep
// shrinking reversible: a pane 30 wide that loses 50 gets width 0 and deficit -20, and when 50
// comes back the sum is 0 - 20 + 50, so it is 30 again.
void CWin::AdjustSize(int dx, int dy) {
    RECT r = mExterior;
    r.right += mWidthDeficit;
    r.bottom += mHeightDeficit;
    bool changed = false;
    // Stretching moves the far edge alone, while moving with the right shifts both edges and so
    // keeps the width. Under a rule that is neither, the pane stays put on this axis.
    if (dx) {
        if (mHSizing == kSizeStretch) {
            r.right += dx;
            changed = true;
        } else if (mHSizing == kSizeMoveWithRight) {
            r.left += dx;
            r.right += dx;
            changed = true;
        }
    }
    if (dy) {
        if (mVSizing == kSizeStretch) {
            r.bottom += dy;
            changed = true;
        } else if (mVSizing == kSizeMoveWithBottom) {
            r.top += dy;
            r.bottom += dy;
            changed = true;
        }
    }
    if (!changed) return;
    // A deficit is zero or negative: only the part of the extent below zero is kept.
    mWidthDeficit = std::min(0L, static_cast<long>(r.right - r.left));
    mHeightDeficit = std::min(0L, static_cast<long>(r.bottom - r.top));
    if (!mHwnd) {
        mExterior = RECT{r.left, r.top, r.right - mWidthDeficit, r.bottom - mHeightDeficit};
        return;
    }
    RECT at = r;
    // The rect is in the parent's pane coordinates, but a child window is placed relative to the
    // parent's client area. With the parent scrolled to 100, a pane at 120 goes to client position
    // 20.
    HWND parent = (GetWindowLongA(mHwnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(mHwnd) : nullptr;
    if (CWin* pw = WindowObject(parent)) MoveRect(&at, -pw->mPaneRect.left, -pw->mPaneRect.top);
    // The window layer keeps a negative extent at zero; the deficit remembers it.
    SetWindowPos(mHwnd, nullptr, at.left, at.top, at.right - at.left, at.bottom - at.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    // Reads back what the window really got, since the system may have limited the size, and then
    // brings the pane extent into line with it.
    GetExteriorRect(&mExterior);
    CalcPaneRect();
}

void CWin::ValidateRect(RECT* r) {
    if (!mHwnd) return;
    if (!r) {
        ::ValidateRect(mHwnd, nullptr);
        return;
    }
    // The caller gives pane coordinates and the system call wants client ones, so the scroll
    // origin is taken off a copy and the caller's rect stays unchanged.
    RECT c = *r;
    MoveRect(&c, -mPaneRect.left, -mPaneRect.top);
    ::ValidateRect(mHwnd, &c);
}

// ---------------------------------------------------------------------------
// Scrolling

void CWin::SetVScroll(int pos) {
    if (mHwnd) SetScrollPos(mHwnd, SB_VERT, pos, TRUE);
}

void CWin::SetHScroll(int pos) {
    if (mHwnd) SetScrollPos(mHwnd, SB_HORZ, pos, TRUE);
}

// Setting a range can show or hide the bar, which changes the client area, so the pane rect is
// measured again. The same holds for the horizontal bar.
void CWin::SetVScrollMinMax(int minPos, int maxPos) {
    if (!mHwnd) return;
    SetScrollRange(mHwnd, SB_VERT, minPos, maxPos, TRUE);
    CalcPaneRect();
}

void CWin::SetHScrollMinMax(int minPos, int maxPos) {
    if (!mHwnd) return;
    SetScrollRange(mHwnd, SB_HORZ, minPos, maxPos, TRUE);
    CalcPaneRect();
}

// Puts both thumbs at the pane origin, which presumes bars that count in pane units.
void CWin::AdjustScroll() {
    SetVScroll(mPaneRect.top);
    SetHScroll(mPaneRect.left);
}

// A page is the visible extent less one line, so that a strip of the old view stays in sight: 200
// high gives 184. Extents below 16 give 0 and never a negative step. Either output may be null.
void CWin::GetScrollAmount(int vertical, int* line, int* page) {
    const int extent = vertical ? mPaneRect.bottom - mPaneRect.top : mPaneRect.right - mPaneRect.left;
    if (line) *line = kLineStep;
    if (page) *page = std::max(0, extent - kLineStep);
}

// Returns 0 for a command that does not scroll and 1 for one that does, even when nothing could
// move, so the caller can tell whether the command was dealt with.
int CWin::ScrollAction(long cmd, long position) {
    bool vertical;
    switch (cmd) {
        case kCmdLineUp: case kCmdLineDown: case kCmdPageUp: case kCmdPageDown:
        case kCmdTop: case kCmdBottom: case kCmdThumbV:
            vertical = true;
            break;
        case kCmdLineLeft: case kCmdLineRight: case kCmdPageLeft: case kCmdPageRight:
        case kCmdLeftEnd: case kCmdRightEnd: case kCmdThumbH:
            vertical = false;
            break;
        default:
            return 0;
    }
    if (!mHwnd) return 1;
    const int bar = vertical ? SB_VERT : SB_HORZ;
    // Relative steps start from the thumb, not from the pane origin.
    const long at = GetScrollPos(mHwnd, bar);
    int line = 0;
    int page = 0;
    GetScrollAmount(vertical, &line, &page);
    long pos;
    switch (cmd) {
        case kCmdLineUp: case kCmdLineLeft: pos = at - line; break;
        case kCmdLineDown: case kCmdLineRight: pos = at + line; break;
        case kCmdPageUp: case kCmdPageLeft: pos = at - page; break;
        case kCmdPageDown: case kCmdPageRight: pos = at + page; break;
        case kCmdTop: case kCmdLeftEnd: pos = -kScrollFar; break;
        case kCmdBottom: case kCmdRightEnd: pos = kScrollFar; break;
        default: pos = position; break;
    }
    int minPos = 0;
    int maxPos = 0;
    GetScrollRange(mHwnd, bar, &minPos, &maxPos);
    // From position 40, a page up of 184 gives -144, which becomes 0 in a range starting there.
    // Taking the larger limit as the upper bound meets the requirement of clamp that the bounds be
    // in order.
    pos = std::clamp<long>(pos, minPos, std::max(minPos, maxPos));
    // A pane may scroll in units of its own (a table: rows and columns).
    TQPoint at0{};
    GetPaneOrigin(&at0);
    const long origin = vertical ? at0.y : at0.x;
    if (pos == origin) return 1;
    const HWND hwnd = mHwnd;
    const bool pane = IsAPane() != 0;
    // The drop highlight comes off before the pixels are shifted and goes back on afterwards, so
    // that it is not carried along with the content.
    const bool highlighted = pane && IsDropAreaHilited();
    if (highlighted) HiliteDropArea(0);
    if (vertical) {
        SetPaneOrigin(at0.x, static_cast<int>(pos));
    } else {
        SetPaneOrigin(static_cast<int>(pos), at0.y);
    }
    // Moving the origin paints at once, and that may run code which destroys the window.
    if (WindowObject(hwnd) != this) return 1;
    if (vertical) {
        SetVScroll(static_cast<int>(pos));
    } else {
        SetHScroll(static_cast<int>(pos));
    }
    if (highlighted) HiliteDropArea(1);
    return 1;
}

// Moves the view over the surface. Without a window only the stored rect moves; with one, the
// pixels, the rect, the origin of a held context and the children have to follow in step.
void CWin::SetPaneOrigin(int x, int y) {
    const int dx = x - mPaneRect.left;
    const int dy = y - mPaneRect.top;
    if (!dx && !dy) return;
    if (!mHwnd) {
        MoveRect(&mPaneRect, dx, dy);
        return;
    }
    const HWND hwnd = mHwnd;
    // What is waiting to be painted is painted at the old position, so that the
    // only paint after the move is the uncovered strip.
    UpdateWindow(hwnd);
    if (WindowObject(hwnd) != this) return;
    // The content moves against the origin: going from top 0 to top 32 shifts the pixels by -32.
    ScrollWindow(hwnd, -dx, -dy, nullptr, nullptr);
    MoveRect(&mPaneRect, dx, dy);
    // A context already held would otherwise go on drawing at the old scroll position.
    if (mDC) SetWindowOrgEx(mDC, mPaneRect.left, mPaneRect.top, nullptr);
    // The children moved with the pixels; their stored rects stay in this
    // window's pane coordinates.
    for (CView* v = mFirstSub; v; v = v->GetNextSibling()) {
        RECT r;
        v->GetExteriorRect(&r);
        v->SetExteriorRect(&r);
        if (WindowObject(hwnd) != this) return;
    }
    UpdateWindow(hwnd);
}

// Shifts pixels without moving the pane origin, so dx and dy are the direction in which the
// content itself moves. The same rect serves as area and clip, so nothing outside r changes; null
// means the whole client area. Child windows stay where they are.
void CWin::ScrollPane(RECT* r, int dx, int dy) {
    if (!mHwnd) return;
    RECT c{0, 0, 0, 0};
    if (r) {
        c = *r;
        MoveRect(&c, -mPaneRect.left, -mPaneRect.top);
    }
    ScrollWindowEx(mHwnd, dx, dy, r ? &c : nullptr, r ? &c : nullptr, nullptr, nullptr, SW_ERASE | SW_INVALIDATE);
}

// With a null r the selection is brought into view. Nothing happens when the rect is empty or
// already shown.
void CWin::ShiftIntoView(RECT* r) {
    RECT want;
    if (r) {
        want = *r;
    } else {
        GetSelRect(&want);
    }
    if (EmptyRect(want)) return;
    RECT s;
    GetScrollRect(&s);
    // A rect below (right of) the view that fits in it scrolls just far enough
    // to show its bottom (right); a larger one aligns its top (left).
    int dy = want.top - s.top;
    // For a view of 100..200, a rect of 190..230 scrolls by 30, one of 120..150 by 0, and one of
    // 60..80 by -40, since rects above the view skip this branch.
    if (dy > 0 && want.bottom - want.top < s.bottom - s.top) dy = std::max(0L, static_cast<long>(want.bottom - s.bottom));
    int dx = want.left - s.left;
    if (dx > 0 && want.right - want.left < s.right - s.left) dx = std::max(0L, static_cast<long>(want.right - s.right));
    if (!dx && !dy) return;
    const HWND hwnd = mHwnd;
    SetPaneOrigin(s.left + dx, s.top + dy);
    if (hwnd && WindowObject(hwnd) != this) return;
    AdjustScroll();
}

// ---------------------------------------------------------------------------
// Drawing state

void PurgeGDIObjs(HDC dc) {
    // A font cannot be deleted properly while selected, so the stock font is swapped in first and
    // the one that comes out is deleted. The flag makes the next text drawing select its font
    // again.
    if (!dc) return;
    HGDIOBJ system = GetStockObject(SYSTEM_FONT);
    HGDIOBJ old = SelectObject(dc, system);
    if (old && old != system) DeleteObject(old);
    gLogFontChanged = 1;
}

// Saves the global drawing state and points gDC at this window. The context is fetched when none
// is held and kept until the count is back at zero, and a caller such as Paint may set mDC
// beforehand to draw elsewhere. Pair each call with UnPrepare.
void CWin::Prepare() {
    if (DCStackIdx >= kPrepareStackDepth) {
        // Nesting this deep is a fault of the caller; the extra level is counted
        // so that its UnPrepare matches, but nothing is pushed.
        ++mPrepareOverflow;
        TQprintf("Prepare nested more than %d deep\n", kPrepareStackDepth);
        return;
    }
    if (!mDC && mHwnd) {
        mDC = ::GetDC(mHwnd);
        if (mDC) SetWindowOrgEx(mDC, mPaneRect.left, mPaneRect.top, nullptr);
    }
    ++mPrepareCount;
    GDIStack[DCStackIdx++] = tGDIStackEntry{gDC, gLogFont, gFontID};
    // This may be null, for instance when there is no window, which is why drawing code tests gDC
    // first.
    gDC = mDC;
    if (gDC) {
        SetUpDrawingDC(gDC);
        TQTextFont(1);
        TQTextSize(gDefaultFontSize);
        TQTextFace(0);
    }
    gLogFontChanged = 1;
    if (mResFile) gpResFile = mResFile;
}

void CWin::SetUpDrawingDC(HDC dc) {
    if (ghPalette) {
        SelectPalette(dc, ghPalette, FALSE);
        RealizePalette(dc);
    }
    // Text is drawn from the context's current position, with that point on the baseline, and the
    // position advances with the text; drawing code has to move there first.
    SetTextAlign(dc, TA_BASELINE | TA_UPDATECP);
    SetBkMode(dc, TRANSPARENT);
    SetBkColor(dc, GetSysColor(COLOR_WINDOW));
    SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
}

// Replaces the held context in the middle of a Prepare. The fresh one is fetched before the old
// one is given up, so a failure leaves everything as it was.
void CWin::RenewDC() {
    if (!mDC || !mHwnd || mPrepareCount <= 0) return;
    const HDC old = mDC;
    HDC fresh = ::GetDC(mHwnd);
    if (!fresh) return;
    SetWindowOrgEx(fresh, mPaneRect.left, mPaneRect.top, nullptr);
    PurgeGDIObjs(old);
    ReleaseDC(mHwnd, old);
    mDC = fresh;
    // The drawing-state stack may hold the old context for outer levels.
    for (int i = 0; i < DCStackIdx; ++i)
        if (GDIStack[i].dc == old) GDIStack[i].dc = fresh;
    SetUpDrawingDC(fresh);
    if (gDC == old) gDC = fresh;
    // The font is selected into the new context at the next text drawn.
    gLogFontChanged = 1;
}

// Undoes the latest Prepare. Levels beyond the stack's depth are the innermost ones, so they are
// counted off first without popping.
void CWin::UnPrepare() {
    if (mPrepareOverflow > 0) {
        --mPrepareOverflow;
        return;
    }
    // An UnPrepare without its Prepare has nothing to pop.
    if (mPrepareCount <= 0) return;
    // Only the outermost level gives the context back, after its font has been removed and
    // deleted.
    if (--mPrepareCount == 0 && mDC) {
        PurgeGDIObjs(mDC);
        if (mHwnd) ReleaseDC(mHwnd, mDC);
        mDC = nullptr;
    }
    gLogFontChanged = 1;
    if (DCStackIdx > 0) {
        const tGDIStackEntry& e = GDIStack[--DCStackIdx];
        gDC = e.dc;
        gLogFont = e.logFont;
        gFontID = e.fontID;
    }
}

void CWin::Paint() {
    if (!mHwnd) return;
    const HWND hwnd = mHwnd;
    PAINTSTRUCT ps;
    HDC paintDC = BeginPaint(hwnd, &ps);
    HDC saved = mDC;
    RECT local = ps.rcPaint;
    // The update rect comes in client coordinates, while Draw expects pane coordinates.
    MoveRect(&local, mPaneRect.left, mPaneRect.top);
    const int width = ps.rcPaint.right - ps.rcPaint.left;
    const int height = ps.rcPaint.bottom - ps.rcPaint.top;
    HDC memDC = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    // The off-screen bitmap is only as large as the area to be painted, not the whole window.
    if (mDoubleBuffered && paintDC && width > 0 && height > 0) {
        memDC = CreateCompatibleDC(paintDC);
        if (ghbmpNew) {
            DeleteObject(ghbmpNew);
            ghbmpNew = nullptr;
        }
        HBITMAP bitmap = memDC ? CreateCompatibleBitmap(paintDC, width, height) : nullptr;
        if (!memDC || !bitmap) {
            // Without an off-screen bitmap the window paints directly from now on.
            if (memDC) DeleteDC(memDC);
            memDC = nullptr;
            mDoubleBuffered = 0;
        } else {
            ghbmpNew = bitmap;
            oldBitmap = SelectObject(memDC, bitmap);
            PatBlt(memDC, 0, 0, width, height, WHITENESS);
        }
    }
    if (memDC) {
        mDC = memDC;
        Prepare();
        SetWindowOrgEx(memDC, 0, 0, nullptr);
        // Maps the top-left of the update area to pixel (0,0) of the bitmap: with local.top at
        // 200, something drawn at pane row 210 lands in bitmap row 10.
        SetViewportOrgEx(memDC, -local.left, -local.top, nullptr);
    } else {
        mDC = paintDC;
        if (paintDC) SetWindowOrgEx(paintDC, mPaneRect.left, mPaneRect.top, nullptr);
        Prepare();
    }
    Draw(&local);
    // Draw may destroy the window. From here on members are used only if the object survived,
    // while the memory context and the paint session are ended in both cases.
    const bool alive = WindowObject(hwnd) == this;
    if (alive) PurgeGDIObjs(mDC);
    if (memDC) {
        if (alive) {
            // The shift must be undone first, or source point (0,0) of the copy would not be the
            // bitmap's corner.
            SetViewportOrgEx(memDC, 0, 0, nullptr);
            BitBlt(paintDC, ps.rcPaint.left, ps.rcPaint.top, width, height, memDC, 0, 0, SRCCOPY);
        }
        // Takes the bitmap out of the context, so that the next paint can delete it.
        SelectObject(memDC, oldBitmap);
        DeleteDC(memDC);
    }
    EndPaint(hwnd, &ps);
    if (!alive) return;
    // Restored before UnPrepare, so that the release at count zero does not touch the paint or
    // memory context, which are ended in their own ways.
    mDC = saved;
    UnPrepare();
}

// ---------------------------------------------------------------------------
// Rubber band and marquee

void RectFrameProc(TQPoint anchor, TQPoint point, void*) {
    RECT r;
    TQPt2Rect(anchor, point, &r);
    TQFrameRect(&r);
}

// Drawing inverts the pixels, so calling proc twice with the same points removes the outline
// again. Call this between Prepare and UnPrepare, since scrolling suspends and renews that pair.
// If the window dies on the way, *point is left unchanged.
void CWin::RubberBand(TQPoint anchor, TQPoint* point, tRubberBandProc proc, void* data) {
    if (!proc) proc = RectFrameProc;
    const HWND hwnd = mHwnd;
    if (gDC) SetROP2(gDC, R2_NOT);
    TQPoint last = *point;
    proc(anchor, last, data);
    while (TQButton()) {
        TQPoint now;
        GetMousePos(&now);
        const bool inside =
            now.x >= mPaneRect.left && now.x < mPaneRect.right && now.y >= mPaneRect.top && now.y < mPaneRect.bottom;
        // A resting pointer is skipped only inside the pane; outside it the loop goes on, so
        // scrolling continues while the mouse is held still.
        if (now.x == last.x && now.y == last.y && inside) continue;
        proc(anchor, last, data);
        if (!inside) {
            // Each pass scrolls by one line in one direction, and the vertical one wins when the
            // pointer is beyond a corner.
            long cmd = now.y >= mPaneRect.bottom ? kCmdLineDown
                       : now.y < mPaneRect.top   ? kCmdLineUp
                       : now.x >= mPaneRect.right ? kCmdLineRight
                                                  : kCmdLineLeft;
            UnPrepare();
            DoCommand(cmd);
            if (WindowObject(hwnd) != this) return;
            Prepare();
            // The context may be a new one after Prepare, so the inverting mode has to be set
            // again.
            if (gDC) SetROP2(gDC, R2_NOT);
        }
        last = now;
        proc(anchor, last, data);
    }
    *point = last;
    // Removes the last outline, leaving just the end point as the result.
    proc(anchor, last, data);
    if (gDC) SetROP2(gDC, R2_COPYPEN);
}

// Clears the old marquee and, if the button is still held, lets the user drag a new one. Returns 1
// after a drag and 0 for a plain click or when the window went away.
int CWin::DoMarchAntClick(TQPoint where) {
    const HWND hwnd = mHwnd;
    if (!EmptyRect(mMarquee)) {
        const RECT m = mMarquee;
        RECT edges[4] = {
            {m.left, m.top, m.right + 1, m.top + 1},
            {m.left, m.bottom, m.right + 1, m.bottom + 1},
            {m.left, m.top, m.left + 1, m.bottom + 1},
            {m.right, m.top, m.right + 1, m.bottom + 1},
        };
        for (RECT& e : edges) InvalRect(&e);
        Update();
        if (hwnd && WindowObject(hwnd) != this) return 0;
        mMarquee = RECT{0, 0, 0, 0};
    }
    Prepare();
    int result = 0;
    if (TQStillDown()) {
        TQPoint end = where;
        RubberBand(where, &end, nullptr, nullptr);
        if (hwnd && WindowObject(hwnd) != this) return 0;
        // Orders the corners whichever way the drag went: from (90,80) to (20,30) gives
        // {20,30,90,80}. A drag without width or height leaves an empty rect, which Idle does not
        // draw.
        mMarquee = RECT{std::min(where.x, end.x), std::min(where.y, end.y), std::max(where.x, end.x),
                        std::max(where.y, end.y)};
        result = 1;
    }
    UnPrepare();
    return result;
}

long CWin::Idle() {
    if (EmptyRect(mMarquee)) return 0;
    const long now = NowTicks();
    // The step needs more than six ticks, so at least seven, or about 112 ms, lie between two
    // frames.
    if (now - mMarqueeTime <= kAntStepTicks) return 0;
    Prepare();
    if (gDC) {
        // Rows of a one-bit bitmap are padded to 16 bits, which is why the table holds a word for
        // each row of eight pixels.
        HBITMAP pattern = CreateBitmap(8, 8, 1, 1, sAntPat[sAntPatCount]);
        HBRUSH brush = pattern ? CreatePatternBrush(pattern) : nullptr;
        if (brush) {
            // A one-bit pattern brush paints both its colours, taken from the context's text and
            // background colours, so each frame covers the last without erasing.
            FrameRect(gDC, &mMarquee, brush);
            DeleteObject(brush);
        }
        // Deleting a pattern brush leaves its bitmap alone, so that is freed separately.
        if (pattern) DeleteObject(pattern);
    }
    sAntPatCount = (sAntPatCount + 1) & 7;
    UnPrepare();
    mMarqueeTime = now;
    return 0;
}

// ---------------------------------------------------------------------------
// Pixels

HBITMAP CopyScreenToBitmap(RECT* r, HDC dc) {
    // Copies the area r, in the coordinates of dc, to a new bitmap that the caller must delete. An
    // empty rect or a failed allocation gives null.
    if (!r || EmptyRect(*r)) return nullptr;
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return nullptr;
    const int w = r->right - r->left;
    const int h = r->bottom - r->top;
    HBITMAP bitmap = CreateCompatibleBitmap(dc, w, h);
    if (bitmap) {
        HGDIOBJ old = SelectObject(mem, bitmap);
        BitBlt(mem, 0, 0, w, h, dc, r->left, r->top, SRCCOPY);
        // A bitmap can be selected into only one context at a time, so it is released here before
        // being handed out.
        SelectObject(mem, old);
    }
    DeleteDC(mem);
    return bitmap;
}

namespace {

// The bitmap as a packed device-independent bitmap (header, then 32-bit rows
// bottom-up) in a new global block; null when it cannot be made.
HGLOBAL PackedDIB(HBITMAP bitmap, int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    // Rows of 32-bit pixels need no padding: 10 by 4 pixels take 160 bytes after the header.
    const size_t bits = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    info.bmiHeader.biSizeImage = static_cast<DWORD>(bits);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof(BITMAPINFOHEADER) + bits);
    if (!block) return nullptr;
    auto* bytes = static_cast<unsigned char*>(GlobalLock(block));
    HDC screen = ::GetDC(nullptr);
    // The bitmap must not be selected into a context during this call; BitMapToClipboard deselects
    // it beforehand.
    const int rows = bytes && screen ? GetDIBits(screen, bitmap, 0, static_cast<UINT>(height),
                                                 bytes + sizeof(BITMAPINFOHEADER), &info, DIB_RGB_COLORS)
                                     : 0;
    if (bytes) std::memcpy(bytes, &info.bmiHeader, sizeof(BITMAPINFOHEADER));
    if (screen) ReleaseDC(nullptr, screen);
    if (bytes) GlobalUnlock(block);
    // A partial copy counts as failure, and the block is freed here because the caller receives
    // only null.
    if (rows != height) {
        GlobalFree(block);
        return nullptr;
    }
    return block;
}

}  // namespace

// Draws an area off screen and puts it on the clipboard: r if given, else the marquee, else the
// visible pane. Returns 0 on success and the same error code for each failure, an empty area
// included.
int CWin::BitMapToClipboard(RECT* r, long maxRight, long maxBottom) {
    constexpr int kNoMemory = 6001;
    RECT area;
    if (r) {
        area = *r;
    } else if (EmptyRect(mMarquee)) {
        area = mPaneRect;
    } else {
        area = mMarquee;
        // The limits trim the marquee alone, and a zero means no limit.
        if (maxRight && maxRight < area.right) area.right = maxRight;
        if (maxBottom && maxBottom < area.bottom) area.bottom = maxBottom;
    }
    if (EmptyRect(area) || !mHwnd) return kNoMemory;
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    HDC screen = ::GetDC(nullptr);
    HDC mem = screen ? CreateCompatibleDC(screen) : nullptr;
    // Made to match the screen, because a new memory context starts out monochrome and a bitmap
    // matched to it would be too.
    HBITMAP bitmap = mem ? CreateCompatibleBitmap(screen, width, height) : nullptr;
    if (screen) ReleaseDC(nullptr, screen);
    if (!bitmap) {
        if (mem) DeleteDC(mem);
        return kNoMemory;
    }
    const HWND hwnd = mHwnd;
    HGDIOBJ old = SelectObject(mem, bitmap);
    PatBlt(mem, 0, 0, width, height, WHITENESS);
    HDC saved = mDC;
    mDC = mem;
    Prepare();
    SetWindowOrgEx(mem, 0, 0, nullptr);
    SetViewportOrgEx(mem, -area.left, -area.top, nullptr);
    Draw(&area);
    const bool alive = WindowObject(hwnd) == this;
    SelectObject(mem, old);
    if (alive) {
        UnPrepare();
        mDC = saved;
    }
    DeleteDC(mem);
    HGLOBAL dib = alive ? PackedDIB(bitmap, width, height) : nullptr;
    DeleteObject(bitmap);
    if (!dib) return kNoMemory;
    if (!OpenClipboard(hwnd)) {
        GlobalFree(dib);
        return kNoMemory;
    }
    EmptyClipboard();
    // Once accepted, the block belongs to the system and must not be freed; only a refused one is
    // still ours.
    const bool taken = SetClipboardData(CF_DIB, dib) != nullptr;
    CloseClipboard();
    if (!taken) {
        GlobalFree(dib);
        return kNoMemory;
    }
    return 0;
}
