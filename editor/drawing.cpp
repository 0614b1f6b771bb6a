// Painting the pane: the background (colour, and in the page modes the page
// frame with its shadow), the laid-out lines piece by piece through their
// styles with the selection highlighted, the page separators of page layout,
// and the caret. Everything is drawn in document coordinates: while a scope
// below lives, the drawing context's origin is the document point shown at
// the pane's top-left corner.
#include <algorithm>
#include <cmath>

#include "document/styledraw.h"
#include "editor/docgeometry.h"
#include "editor/doceditpane.h"
#include "framework/graphics/drawstate.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

namespace {
void FillDoc(const tLongRect& r, COLORREF colour) {
    if (!gDC || r.bottom <= r.top || r.right <= r.left) return;
    RECT box{r.left, r.top, r.right, r.bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(gDC, &box, brush);
    DeleteObject(brush);
}

COLORREF DocColour(uint32_t rrggbbxx) {
    return RGB(BYTE(rrggbbxx >> 24), BYTE(rrggbbxx >> 16), BYTE(rrggbbxx >> 8));
}
}  // namespace

// Prepares the pane for drawing (unless a caller already did, or it lays out
// for a printer) and moves the context's origin to the document's.
class CDocDrawScope {
public:
    CDocDrawScope(CDocEditPane* pane, bool prepare) : pane(pane), prepared(prepare && !pane->offscreen) {
        if (prepared) pane->Prepare();
        if (gDC && !pane->offscreen) {
            const RECT& pr = pane->GetPaneRect();
            OffsetWindowOrgEx(gDC, pane->docOrigin.h - pr.left, pane->docOrigin.v - pr.top, &saved);
            shifted = true;
        }
    }
    ~CDocDrawScope() {
        if (shifted && gDC) SetWindowOrgEx(gDC, saved.x, saved.y, nullptr);
        if (prepared) pane->UnPrepare();
    }

private:
    CDocEditPane* pane;
    bool prepared;
    bool shifted = false;
    POINT saved{0, 0};
};

void CDocEditPane::Draw(RECT* r) {
    caretSuppressed = 0;
    if (drawing || offscreen || !r) return;
    RECT client = *r;
    const RECT& pr = GetPaneRect();
    MoveRect(&client, -pr.left, -pr.top);
    tLongRect d;
    PaneRectToDocRect(&client, &d);
    CDocDrawScope scope(this, false);
    DrawRect(&d, lineArray);
    if (caretShown && selActive.offset == selAnchor.offset) {
        if (!selActive.IsValid()) OffsetToInfo(selActive.offset, selActive.eolSense, &selActive);
        tLongRect c;
        CaretRect(&selActive, &c);
        FillDoc(c, GetSysColor(COLOR_WINDOWTEXT));
    }
}

void CDocEditPane::DrawRect(tLongRect* rect, const std::vector<tLineRec>& lines) {
    if (!rect) return;
    tLongRect clip = *rect;
    if (offscreen && viewMode != kViewNormal && pageHeight > 0) {
        clip.bottom = std::min(clip.bottom, clip.top + pageHeight);
        clip.right = std::min(clip.right, clip.left + pageWidth);
    }
    tLongRect fillArea = clip;
    if (!offscreen && viewMode != kViewSlideshow) {
        tLongRect visible;
        GetScrollDocRect(&visible);
        visible.left = std::min(visible.left, clip.left);
        visible.right = std::max(visible.right, clip.right);
        if (!SectLongRect(&clip, &visible, &clip) || clip.bottom <= clip.top) return;
        // Around the page of page view the background shows the frame's surroundings.
        fillArea = clip;
        if (viewMode == kViewPage) {
            tLongPoint p{docOrigin.v + 1, clip.left};
            tLongRect page;
            GetEnclosingPageRect(&p, &page);
            page.left = clip.left;
            page.right = clip.right;
            if (!SectLongRect(&clip, &page, &clip) || clip.bottom <= clip.top) return;
        }
    }
    if (lines.empty()) return;
    BackgroundFillDocRect(&fillArea);
    drawing = 1;
    uint8_t lockState = 0;
    const char* t = LockText(&lockState);
    static const char kNothing[] = "";
    int32_t lastBottom = clip.top;
    bool painted = false;
    for (size_t i = 0; i < lines.size(); ++i) {
        const tLineRec& l = lines[i];
        if (l.top >= clip.bottom) break;
        if (l.bottom <= clip.top) continue;
        if (offscreen && (l.flags & kLinePageBreak) && painted) break;
        DrawLine(lines, i, t ? t : kNothing);
        lastBottom = l.bottom;
        painted = true;
    }
    if (t) UnlockText(lockState);
    rect->bottom = lastBottom;
    drawing = 0;
}

void CDocEditPane::DrawLine(const std::vector<tLineRec>& lines, size_t index, const char* t) {
    const tLineRec& l = lines[index];
    const int32_t limit = std::min(textLength, laidOutLength);
    const int32_t next = index + 1 < lines.size() ? lines[index + 1].start : textLength;
    const int32_t end = std::min(next, limit);
    RECT margins;
    docProps.GetMargins(&margins);
    int32_t lineRunStart = 0;
    CStyleRun* first = styleManager.RunFromOffset(l.start, 1, &lineRunStart);
    const CStyle* style = first && first->style ? first->style : &defaultStyle;
    const bool indents = (style->classFlags & kStyleFlagIndents) != 0;
    tFloatRect rect{double(l.top), double(l.left), double(l.bottom), double(l.right)};
    if (!(l.flags & kLineFloatPict) || l.left == layoutRect.left + 2) {
        if (l.left == layoutRect.left + 2) rect.left += ScaleCoordinate(margins.left);
        rect.left += l.shift;
        if (indents) rect.left += ScaleCoordinate(style->leftIndent);
        if (l.paraLine == 0 && indents && (style->classFlags & kStyleFlagText))
            rect.left += ScaleCoordinate(style->firstIndent);
    }
    if (!(l.flags & kLineFloatPict) || l.right == layoutRect.right - 2) {
        if (l.right == layoutRect.right - 2) rect.right -= ScaleCoordinate(margins.right);
        if (indents) rect.right -= ScaleCoordinate(style->rightIndent);
    }
    int32_t selStart = 0, selEnd = 0;
    GetSelection(&selStart, &selEnd);
    const bool showSelection = !offscreen && !selOutlined;
    CFontDef scratchFont;
    for (int pass = 1; pass >= 0; --pass) {
        tFloatRect pieceRect = rect;
        int32_t runStart = lineRunStart;
        CStyleRun* run = first;
        int32_t at = l.start;
        while (run && at < end) {
            const int32_t runEnd = runStart + run->length;
            if (runEnd <= at) {
                runStart = runEnd;
                run = run->next;
                continue;
            }
            int32_t pieceEnd = std::min(runEnd, end);
            if (selStart > at && selStart < pieceEnd) pieceEnd = selStart;
            if (selEnd > at && selEnd < pieceEnd) pieceEnd = selEnd;
            if (run->style) {
                tDrawParams dp;
                dp.pane = this;
                dp.styleManager = &styleManager;
                dp.lineText = t + l.start;
                dp.pieceOffsetInDoc = at;
                dp.pieceOffsetInLine = at - l.start;
                dp.length = pieceEnd - at;
                dp.pieceRect = pieceRect;
                dp.lineRect = l.Rect();
                dp.lineShift = l.shift;
                dp.baseline = l.ascent;
                dp.fontCache = &scratchFont;
                dp.scratchStyle = measureStyle;
                const bool inside = showSelection && selStart < selEnd && at >= selStart && pieceEnd <= selEnd;
                dp.selected = inside ? ((at == selStart && pieceEnd == selEnd) ? 2 : 1) : 0;
                dp.scale = scale;
                dp.docOrigin = docOrigin.v;
                dp.columnEdge = -layoutRect.left;
                dp.softEnd = pieceEnd == end && end < textLength && !(l.flags & kLineParaEnd) ? 1 : 0;
                dp.backgroundPass = pass;
                dp.editable = IsEditable();
                dp.viewMode = viewMode;
                dp.leftMargin = margins.left;
                dp.rightMargin = margins.right;
                run->style->Draw(run->object, &dp);
                pieceRect.left = dp.pieceRect.left;
            }
            at = pieceEnd;
        }
    }
    // Page layout shows where each page starts: dots across the column.
    if (viewMode == kViewPageLayout && !offscreen && (l.flags & kLinePageStart) && gDC) {
        const COLORREF dot = GetSysColor(COLOR_BTNSHADOW);
        for (int32_t x = layoutRect.left; x < layoutRect.right; x += 3) SetPixelV(gDC, x, l.top, dot);
    }
}

void CDocEditPane::BackgroundFillDocRect(const tLongRect* rect) {
    if (!rect || !gDC) return;
    tLongRect area = *rect;
    const bool ownColour = (backgroundModes & 0x01) != 0;
    tLongRect page{0, layoutRect.left, 0, layoutRect.right};
    if (viewMode != kViewNormal && pageHeight > 0) {
        tLongPoint p{docOrigin.v + 1, layoutRect.left};
        GetEnclosingPageRect(&p, &page);
        if (viewMode == kViewPageLayout) {
            // The frame encloses the whole column, down to the last page.
            const int32_t a = pagePadding.top - 6;
            page.top = a;
            tLongPoint lastPoint{std::max(docHeight - 1, a), layoutRect.left};
            tLongRect last;
            GetEnclosingPageRect(&lastPoint, &last);
            page.bottom = last.bottom;
        }
    }
    const bool framed = !offscreen && (viewMode == kViewPageLayout || viewMode == kViewPage) && pageHeight > 0;
    if (framed) FillDoc(area, GetSysColor(COLOR_BTNSHADOW));
    tLongRect inside = area;
    if (framed && !SectLongRect(&area, &page, &inside)) inside = tLongRect{};
    if (!(offscreen && !ownColour))
        FillDoc(inside, ownColour ? DocColour(docProps.bgColour) : GetSysColor(COLOR_WINDOW));
    if (!framed) return;
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    FillDoc({page.top - 1, page.left - 1, page.bottom + 1, page.left}, ink);    // left border
    FillDoc({page.top - 1, page.right, page.bottom + 1, page.right + 1}, ink);  // right border
    FillDoc({page.top - 1, page.left, page.top, page.right}, ink);              // top border
    FillDoc({page.bottom, page.left, page.bottom + 1, page.right}, ink);        // bottom border
    FillDoc({page.top + 4, page.right + 1, page.bottom + 5, page.right + 5}, ink);  // shadow at the right
    FillDoc({page.bottom + 1, page.left + 4, page.bottom + 5, page.right + 1}, ink);  // and below
}

void CDocEditPane::CaretRect(const tSelectInfo* info, tLongRect* r) const {
    const int32_t top = info->lineRect.top + info->lineAscent - info->caretAscent;
    *r = tLongRect{top, info->pointH - 1, top + info->caretHeight, info->pointH};
}

void CDocEditPane::ShowCaret(tSelectInfo* info) {
    caretShown = 1;
    if (!info || !info->IsValid() || offscreen || !GetWindHnd()) return;
    tLongRect r;
    CaretRect(info, &r);
    if (viewMode == kViewPage && pageHeight > 0) {
        tLongRect page;
        GetEnclosingPageRect(nullptr, &page);
        if (r.top >= page.bottom) return;
    }
    CDocDrawScope scope(this, true);
    FillDoc(r, GetSysColor(COLOR_WINDOWTEXT));
}

void CDocEditPane::HideCaret(tSelectInfo* info) {
    caretShown = 0;
    if (!info || !info->IsValid() || offscreen || !GetWindHnd()) return;
    tLongRect r;
    CaretRect(info, &r);
    InvalDocRect(&r);
    UpdateWindow(GetWindHnd());
}
