/*
 * Implements a scrollable child pane: creation from a property template, scroll ranges, resizing
 * of nested panes, printing and saving as text. Printing and saving both reuse Draw: RenderPage
 * calls it for one slice of the document at a time, and SaveToStream runs it with an empty clip
 * while TextHook catches the strings. The saving path shares state through globals, so one save
 * must finish before the next begins. Calls that can send window messages are followed by a check
 * that the pane still exists.
 */
#include "framework/windows/pane.h"

#include <algorithm>
#include <cstdlib>

#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/print.h"
#include "framework/windows/textoutstream.h"
#include "platform/scrollbar.h"
#include "platform/wingdi.h"

CTextOutStream* gpTextOutStream = nullptr;
// Where the last saved run of text ended; an x of -32000 means nothing has been written yet.
TQPoint LastPt = {-32000, -1};

namespace {

constexpr int32_t kErrOwnerNotView = 4804;
// Start of a save: no text written yet.
constexpr int32_t kNoLastPoint = -32000;
// A baseline more than this many pixels from the last one starts a new line.
constexpr int kSameLineSlack = 2;
// The horizontal range runs this much past the document, so that a document at
// most this much wider than the pane needs no bar.
constexpr int kHorizontalSlack = 2;
constexpr int kHighlightThickness = 2;

void InvertPaneFrame(RECT r) { TQHiliteRect(&r, 0, kHighlightThickness); }

}  // namespace

CPropertyRoot* ClassRegCPane() { return new CPane; }

const tPropListItem* CPane::GetPropertyTablePtr() const {
    // Ids are looked up first entry first: property 77 read into a pane lands
    // in its resizable field; saving writes every entry in order.
    static const tPropListItem table[] = {
        {"CPane", kPropCString, 0, 0, kClassID},
        {"Resizable", kPropInt16, QV_PROPERTY_OFFSET(CPane, mResizable), 0, 77},
        {"WindPaneRect", kPropRect, QV_PROPERTY_OFFSET(CPane, mExterior), 0, 2},
        {"WindowFrameAttrs", kPropInt16, QV_PROPERTY_OFFSET(CPane, mFlags), 0, 77},
        {"hSizing", kPropInt16, QV_PROPERTY_OFFSET(CPane, mHSizing), 0, 78},
        {"vSizing", kPropInt16, QV_PROPERTY_OFFSET(CPane, mVSizing), 0, 79},
        {"WhichView", kPropInt16, QV_PROPERTY_OFFSET(CPane, mID), 0, 1},
        {"WindowFrameAttrs", kPropInt16, QV_PROPERTY_OFFSET(CPane, mFlags), 0, 77},
        {nullptr, 0, 0, 0, 0},
    };
    return table;
}

bool CPane::IsA(int32_t classId) const { return classId == kClassID || CWin::IsA(classId); }

int CPane::IPane(int id, RECT* bounds, CView* parent, CCommandHandler* boss) {
    return IPane(id, kPaneDefaultFlags, bounds, parent, boss);
}

int CPane::IPane(int id, uint16_t flags, RECT* bounds, CView* parent, CCommandHandler* boss) {
    return IWin(nullptr, bounds, id, flags, parent, boss);
}

int32_t CPane::PropertiesAllIn(CPropertyRoot* owner, int32_t reason) {
    // A pane that already has its window is left alone, so a second call does not create it twice.
    if (mHwnd) return 0;
    if (int32_t err = CWin::PropertiesAllIn(owner, reason)) return err;
    // The cast below depends on this test. The owner becomes both the parent view and the command
    // handler.
    if (!owner || !owner->IsA(CView::kClassID)) return kErrOwnerNotView;
    auto* view = static_cast<CView*>(owner);
    const int16_t h = mHSizing;
    const int16_t v = mVSizing;
    // The rect comes from a template, possibly the server's: window
    // coordinates are 16-bit, and arithmetic on the corners must not overflow.
    auto clamp16 = [](LONG c) { return std::clamp<LONG>(c, -32768, 32767); };
    RECT bounds{clamp16(mExterior.left), clamp16(mExterior.top), clamp16(mExterior.right), clamp16(mExterior.bottom)};
    const int result = IPane(mID, &bounds, view, view);
    // Creation resets the sizing options.
    SetSizing(h, v);
    return result;
}

// Takes the scroll bar positions as the truth and moves the origin to match them.
void CPane::AdjustPaneOrigin() {
    if (!mHwnd) return;
    SetPaneOrigin(GetScrollPos(mHwnd, SB_HORZ), GetScrollPos(mHwnd, SB_VERT));
}

// Works out the scroll ranges from the document and pane sizes, then pulls the origin back if it
// lies beyond the new end. Panes without scroll flags or without a window are skipped.
void CPane::AdjustBounds() {
    if (!(mFlags & (kWFHScroll | kWFVScroll)) || !mHwnd) return;
    const HWND hwnd = mHwnd;
    RECT doc;
    GetDocBounds(&doc);
    doc.right -= kHorizontalSlack;
    RECT ext;
    GetExteriorRect(&ext);
    const int viewWidth = ext.right - ext.left;
    const int viewHeight = ext.bottom - ext.top;
    const int barHeight = GetSystemMetrics(SM_CYHSCROLL);
    const int barWidth = GetSystemMetrics(SM_CXVSCROLL);

    const int hMin = doc.left;
    int hMax = doc.right - viewWidth;
    bool hBar = hMax > hMin;
    int availableHeight = viewHeight - (hBar ? barHeight : 0);
    const int vMin = doc.top;
    int vMax = doc.bottom - availableHeight;
    // Each bar takes room from the other direction. Take a 100 by 100 pane, bars 17 wide and a
    // document 95 by 200: the width fits at first (93 - 100 is negative), but the vertical bar
    // leaves 83, so hMax becomes 10. The horizontal bar then appears, the height drops to 83 and
    // vMax rises from 100 to 117.
    if (vMax > vMin) {
        hMax = doc.right - (viewWidth - barWidth);
        if (!hBar && hMax > hMin) {
            hBar = true;
            availableHeight -= barHeight;
            vMax = doc.bottom - availableHeight;
        }
    }

    bool hChanged = false;
    int hPos = mPaneRect.left;
    if (mFlags & kWFHScroll) {
        // The slack taken off earlier is added back once a bar is needed, so that the last pixels
        // can be reached: 10 + 2 = 12 in the case above.
        const int top = hMax > hMin ? hMax + kHorizontalSlack : hMin;
        SetScrollRange(hwnd, SB_HORZ, hMin, top, FALSE);
        // Changing the range can send messages whose handlers dispose the pane; from then on no
        // member may be used.
        if (WindowObject(hwnd) != this) return;
        if (hPos > top) {
            hPos = std::max(top, hMin);
            hChanged = true;
        }
    }
    if (mFlags & kWFVScroll) {
        const int top = std::max(vMax, vMin);
        int curMin = 0;
        int curMax = 0;
        GetScrollRange(hwnd, SB_VERT, &curMin, &curMax);
        // An unchanged range is not set again, which spares needless scroll bar work.
        if (curMin != vMin || curMax != top) {
            SetScrollRange(hwnd, SB_VERT, vMin, top, FALSE);
            if (WindowObject(hwnd) != this) return;
        }
        if (mPaneRect.top > top) {
            // Both directions are corrected in one move here, so hChanged is cleared to keep the
            // block below from repeating it.
            SetPaneOrigin(hPos, std::max(top, vMin));
            if (WindowObject(hwnd) != this) return;
            SetScrollPos(hwnd, SB_VERT, mPaneRect.top, TRUE);
            if (hChanged) SetScrollPos(hwnd, SB_HORZ, hPos, TRUE);
            hChanged = false;
        }
    }
    if (hChanged) {
        SetPaneOrigin(hPos, mPaneRect.top);
        if (WindowObject(hwnd) != this) return;
        SetScrollPos(hwnd, SB_HORZ, hPos, TRUE);
    }
    CalcPaneRect();
}

void CPane::SetExteriorRect(RECT* r) {
    RECT before;
    GetExteriorRect(&before);
    const HWND hwnd = mHwnd;
    CWin::SetExteriorRect(r);
    if (hwnd && WindowObject(hwnd) != this) return;
    RECT after;
    GetExteriorRect(&after);
    // The sub-panes get the difference between the measured sizes, not the requested one, so they
    // stay in step even if the base class settles on another size.
    SizeSubPanes((after.right - after.left) - (before.right - before.left),
                 (after.bottom - after.top) - (before.bottom - before.top));
}

void CPane::AdjustSize(int dx, int dy) {
    RECT before;
    GetExteriorRect(&before);
    const HWND hwnd = mHwnd;
    CWin::AdjustSize(dx, dy);
    if (hwnd && WindowObject(hwnd) != this) return;
    RECT after;
    GetExteriorRect(&after);
    SizeSubPanes((after.right - after.left) - (before.right - before.left),
                 (after.bottom - after.top) - (before.bottom - before.top));
}

void CPane::Draw(RECT*) {
    if (mDropHighlight) InvertPaneFrame(mPaneRect);
}

void CPane::HiliteDropArea(int on) {
    on = on ? 1 : 0;
    // The frame is drawn by inverting pixels, so a second inversion would erase it. Ignoring a
    // repeated state keeps the flag and the screen in agreement.
    if (on == mDropHighlight) return;
    mDropHighlight = on;
    Prepare();
    InvertPaneFrame(mPaneRect);
    UnPrepare();
}

// Draws the part of the document that falls on the page and returns the document position reached.
// *end becomes -1 when the document finishes on this page; with draw at 0 only the position is
// worked out.
int CPane::RenderPage(RECT* page, int draw, long* end) {
    RECT doc;
    GetDocBounds(&doc);
    // Empty document bounds fall back to the visible pane rectangle.
    if (doc.left >= doc.right || doc.top >= doc.bottom) doc = mPaneRect;
    RECT part{std::max(doc.left, page->left), std::max(doc.top, page->top), std::min(doc.right, page->right),
              std::min(doc.bottom, page->bottom)};
    if (draw && part.left < part.right && part.top < part.bottom) {
        // Printed pages are flat.
        const int saved = g3DLook;
        g3DLook = 0;
        Draw(&part);
        g3DLook = saved;
    }
    if (page->bottom < doc.bottom) return page->bottom;
    if (end) *end = -1;
    return doc.bottom;
}

// Prints the pane over as many pages as it needs, starting in the space left on the current one.
// With 400 free on each page and a document 1000 high, offset goes 0, 400, 800; the third slice
// reaches 1000, so the unused area then starts 200 + 4 below its old top.
void CPane::PrintPane(CPrint* job) {
    if (!job) return;
    constexpr LONG kGapBelow = 4;
    long offset = 0;
    for (;;) {
        RECT free;
        // Asked again for each page, since the first may already be partly filled and the next may
        // offer a different height.
        job->GetUnusedPrintArea(&free);
        const LONG height = free.bottom - free.top;
        if (height <= 0 || CPrint::bUserAbort) return;
        job->MakePrinterCoordSystem(&free, TQPoint{0, static_cast<int32_t>(offset)});
        RECT page{0, static_cast<LONG>(offset), free.right - free.left, static_cast<LONG>(offset + height)};
        long end = 0;
        // Pages that are not to be printed are still measured, so the offset moves on in the same
        // way.
        long reached = RenderPage(&page, job->ReallyPrintThisPage() ? 1 : 0, &end);
        if (end == -1) {
            RECT rest = free;
            rest.top = std::min<LONG>(free.bottom, free.top + static_cast<LONG>(reached - offset) + kGapBelow);
            job->SetUnusedPrintArea(&rest);
            return;
        }
        // A page always moves the pane on, even when nothing of it fitted.
        offset = reached > offset ? reached : offset + height;
        if (!job->NextPage()) return;
    }
}

int CPane::SaveToStream(CTextOutStream* stream) {
    if (!stream) return 0;
    // The hook, the switch and the stream are all set before Draw, because TextHook receives only
    // the text and its length.
    gSaveAsTextProc = TextHook;
    gSaveAsText = 1;
    gpTextOutStream = stream;
    LastPt = TQPoint{kNoLastPoint, -1};
    Prepare();
    // Nothing reaches the screen: the drawing only feeds the text hook.
    RECT none{0, 0, 0, 0};
    TQClipRect(&none);
    RECT all{0, 0, 0x7FFF, 0x7FFF};
    Draw(&all);
    TQClipRect(nullptr);
    UnPrepare();
    // Ends the last line, which TextHook leaves open; the result of this write is what the caller
    // gets.
    const int result = stream->WriteNewLine();
    gSaveAsText = 0;
    gpTextOutStream = nullptr;
    return result;
}

LRESULT CPane::WindProc(UINT msg, WPARAM wParam, LPARAM lParam) {
    if (msg == WM_LBUTTONDOWN) {
        const HWND hwnd = mHwnd;
        HandlePreMouseDown();
        // The pre-click handling may dispose the pane; the click is then dropped.
        if (WindowObject(hwnd) != this) return 0;
    }
    return CWin::WindProc(msg, wParam, lParam);
}

void TextHook(const char* text, long length) {
    CTextOutStream* stream = gpTextOutStream;
    if (!stream || !text || length <= 0) return;
    const TQPoint pen = TQGetPen();
    if (LastPt.x != kNoLastPoint) {
        // Small baseline shifts stay on one line: from y 20 a run at 22 continues it, while one at
        // 23 starts a new line.
        if (std::abs(pen.y - LastPt.y) > kSameLineSlack) {
            stream->WriteNewLine();
        } else if (pen.x != LastPt.x) {
            stream->WriteTab();
        }
    }
    LastPt = pen;
    // The position moves to the end of this run, so a next run that starts exactly there is joined
    // without a tab.
    LastPt.x += TQTextWidth(text, length);
    // The current font and colour are handed over before the write, so that they are in place for
    // this run.
    stream->mFontID = gFontID;
    stream->mFace = gFace;
    stream->mSize = gSize;
    stream->mForeColour = gForeColour;
    stream->Write(reinterpret_cast<const unsigned char*>(text), length);
}
