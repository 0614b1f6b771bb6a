// The pane's coordinate spaces (document, pane, scroll), the visible part of the
// document, scrolling into view, the document's dimensions in each view mode,
// and scaling.
#include <algorithm>
#include <cmath>

#include "document/docimage.h"
#include "editor/docgeometry.h"
#include "editor/doceditpane.h"
#include "editor/slideshow.h"
#include "framework/graphics/print.h"
#include "platform/winuser.h"

namespace {
// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int32_t Round(double v) { return int32_t(std::floor(v + 0.5)); }
// Without a printer: the printable area of a letter page at 79 units per inch.
constexpr RECT kFallbackPrintRect{0, 0, 571, 762};
}  // namespace

// Takes 64 bits so that callers can subtract first and clamp afterwards; the result lies in
// coordMin..coordMax and fits the narrower pixel types.
int32_t CDocEditPane::ClipPixel(int64_t value) const {
    return int32_t(std::clamp<int64_t>(value, coordMin, coordMax));
}

// This overload keeps full 32-bit positions; the TQPoint and RECT versions clamp with ClipPixel,
// so they suit drawing rather than exact arithmetic.
void CDocEditPane::DocPtToPanePt(const tLongPoint* doc, tLongPoint* pane) const {
    if (!doc || !pane) return;
    *pane = tLongPoint{doc->v - docOrigin.v, doc->h - docOrigin.h};
}

void CDocEditPane::PanePtToDocPt(const tLongPoint* pane, tLongPoint* doc) const {
    if (!doc || !pane) return;
    *doc = tLongPoint{pane->v + docOrigin.v, pane->h + docOrigin.h};
}

void CDocEditPane::DocPtToPanePt(const tLongPoint* doc, TQPoint* pane) const {
    if (!doc || !pane) return;
    // One operand is widened before the subtraction, so a point far from the origin ends at the
    // limit instead of wrapping round.
    pane->x = ClipPixel(int64_t(doc->h) - docOrigin.h);
    pane->y = ClipPixel(int64_t(doc->v) - docOrigin.v);
}

// Undoes DocPtToPanePt for points that were not clamped; a clamped point comes back as the
// position of the limit.
void CDocEditPane::PanePtToDocPt(const TQPoint* pane, tLongPoint* doc) const {
    if (!doc || !pane) return;
    *doc = tLongPoint{int32_t(pane->y) + docOrigin.v, int32_t(pane->x) + docOrigin.h};
}

void CDocEditPane::DocRectToPaneRect(const tLongRect* doc, tLongRect* pane) const {
    if (!doc || !pane) return;
    *pane = tLongRect{doc->top - docOrigin.v, doc->left - docOrigin.h, doc->bottom - docOrigin.v,
                      doc->right - docOrigin.h};
}

void CDocEditPane::PaneRectToDocRect(const tLongRect* pane, tLongRect* doc) const {
    if (!doc || !pane) return;
    *doc = tLongRect{pane->top + docOrigin.v, pane->left + docOrigin.h, pane->bottom + docOrigin.v,
                     pane->right + docOrigin.h};
}

void CDocEditPane::DocRectToPaneRect(const tLongRect* doc, RECT* pane) const {
    if (!doc || !pane) return;
    pane->left = ClipPixel(int64_t(doc->left) - docOrigin.h);
    pane->top = ClipPixel(int64_t(doc->top) - docOrigin.v);
    pane->right = ClipPixel(int64_t(doc->right) - docOrigin.h);
    pane->bottom = ClipPixel(int64_t(doc->bottom) - docOrigin.v);
}

void CDocEditPane::PaneRectToDocRect(const RECT* pane, tLongRect* doc) const {
    if (!doc || !pane) return;
    *doc = tLongRect{pane->top + docOrigin.v, pane->left + docOrigin.h, pane->bottom + docOrigin.v,
                     pane->right + docOrigin.h};
}

// Scroll space equals document space until the document is taller than coordMax; then the vertical
// axis is compressed. Were coordMax 1000 and docHeight 4000, document position 2000 would become
// scroll position 500.
void CDocEditPane::DocPtToScrollPt(const tLongPoint* doc, TQPoint* scroll) const {
    if (!doc || !scroll) return;
    scroll->x = ClipPixel(doc->h);
    scroll->y = ClipPixel(docHeight > coordMax ? LongMulDiv(doc->v, coordMax, docHeight) : doc->v);
}

void CDocEditPane::ScrollPtToDocPt(const TQPoint* scroll, tLongPoint* doc) const {
    if (!doc || !scroll) return;
    doc->h = scroll->x;
    // The divisor coordMax - 1 lets scroll position coordMax - 1 reach docHeight. With coordMax
    // 1000 and docHeight 4000, 999 gives 4000 and 500 gives 2002, so a trip to scroll space and
    // back is not exact.
    doc->v = docHeight > coordMax ? LongMulDiv(scroll->y, docHeight, coordMax - 1) : scroll->y;
}

void CDocEditPane::GetScrollDocRect(tLongRect* r) {
    if (!r) return;
    const RECT& pane = GetPaneRect();
    *r = tLongRect{docOrigin.v, docOrigin.h, docOrigin.v + (pane.bottom - pane.top),
                   docOrigin.h + (pane.right - pane.left)};
}

void CDocEditPane::GetLongDocBounds(tLongRect* r) const {
    // The height is at least 100, so that an empty document still has bounds with some extent.
    if (r) *r = tLongRect{0, layoutRect.left, std::max(docHeight, 100), layoutRect.right};
}

void CDocEditPane::GetSelDocRect(tLongRect* r) {
    if (!r) return;
    // Both ends are worked out again from their offsets if their cached positions are stale,
    // because the rectangles below are read straight from them.
    if (!selActive.IsValid()) OffsetToInfo(selActive.offset, selActive.eolSense, &selActive);
    if (!selAnchor.IsValid()) OffsetToInfo(selAnchor.offset, selAnchor.eolSense, &selAnchor);
    UnionLongRect(&selActive.lineRect, &selAnchor.lineRect, r);
    r->left -= 2;
    // The right edge follows the active end and not the end of its line, so horizontal scrolling
    // goes to where the selection is being moved.
    r->right = selActive.pointH + 1;
}

void CDocEditPane::DocRectToScrollRect(const tLongRect* doc, RECT* scroll) const {
    if (!doc || !scroll) return;
    tLongPoint tl{doc->top, doc->left}, br{doc->bottom, doc->right};
    TQPoint a, z;
    DocPtToScrollPt(&tl, &a);
    DocPtToScrollPt(&br, &z);
    *scroll = RECT{a.x, a.y, z.x, z.y};
}

void CDocEditPane::GetDocBounds(RECT* r) {
    tLongRect b;
    GetLongDocBounds(&b);
    DocRectToScrollRect(&b, r);
}

void CDocEditPane::GetScrollRect(RECT* r) {
    if (!r) return;
    // The pane rectangle that GetScrollDocRect uses is asked for here just when there is a window;
    // otherwise the base class answers.
    if (!GetWindHnd()) {
        CEditor::GetScrollRect(r);
        return;
    }
    tLongRect v;
    GetScrollDocRect(&v);
    DocRectToScrollRect(&v, r);
}

void CDocEditPane::GetSelRect(RECT* r) {
    if (!r) return;
    tLongRect d;
    GetSelDocRect(&d);
    DocRectToPaneRect(&d, r);
}

void CDocEditPane::InvalDocRect(const tLongRect* r) {
    if (!r || offscreen || !GetWindHnd()) return;
    RECT pane;
    DocRectToPaneRect(r, &pane);
    const RECT& pr = GetPaneRect();
    MoveRect(&pane, pr.left, pr.top);
    InvalRect(&pane);
}

// Moves the visible part to a document position, clamped to the document. With scrollNow 0 the
// stored origin changes but ScrollPane is not called, which suits callers that redraw anyway.
void CDocEditPane::SetDocPaneOrigin(int32_t h, int32_t v, int scrollNow) {
    tLongRect visible;
    GetScrollDocRect(&visible);
    const int32_t vw = visible.right - visible.left, vh = visible.bottom - visible.top;
    const int32_t hMax = std::max((layoutRect.right - layoutRect.left) - vw + 1, 0);
    // The last origin depends on the mode: with docHeight 1000, a pane 300 high gives 701, while a
    // page 400 high in the modes from kViewPage on gives 601. A document that fits gives a small
    // or zero range, never a negative one.
    const int32_t vMax = std::max((viewMode >= kViewPage ? docHeight - pageHeight : docHeight - vh) + 1, 0);
    h = std::clamp(h, 0, hMax);
    v = std::clamp(v, 0, vMax);
    if (h == docOrigin.h && v == docOrigin.v) return;
    const tLongPoint old = docOrigin;
    docOrigin = tLongPoint{v, h};
    // The distance is old minus new, since the contents move against the origin: going from 100
    // down to 140 shifts the picture by -40.
    if (scrollNow && GetWindHnd()) ScrollPane(nullptr, old.h - h, old.v - v);
    ClearStatusMsg();
}

void CDocEditPane::GetPaneOrigin(TQPoint* pt) { DocPtToScrollPt(&docOrigin, pt); }

void CDocEditPane::SetPaneOrigin(int x, int y) {
    const TQPoint scroll{x, y};
    tLongPoint doc;
    ScrollPtToDocPt(&scroll, &doc);
    // Page view shows whole pages, so a scroll position in the middle of a page is pulled back to
    // that page's top.
    if (viewMode == kViewPage) {
        tLongRect page;
        GetEnclosingPageRect(&doc, &page);
        doc.v = page.top;
    }
    SetDocPaneOrigin(doc.h, doc.v, 1);
}

void CDocEditPane::GetScrollAmount(int vertical, int* line, int* page) {
    int l = 0, p = 0;
    CEditor::GetScrollAmount(vertical, &l, &p);
    if (viewMode == kViewPage && pageHeight > 0) l = p = pageHeight;
    if (vertical && docHeight > coordMax) {
        // Steps must be in the same compressed units as the scroll position. A small step in a
        // very tall document could truncate to 0 and the scroll bar would stop moving, hence the
        // minimum of 1.
        l = std::max(LongMulDiv(l, coordMax, docHeight), 1);
        p = std::max(LongMulDiv(p, coordMax, docHeight), 1);
    }
    if (line) *line = l;
    if (page) *page = p;
}

void CDocEditPane::AdjustScroll() {
    TQPoint at;
    GetPaneOrigin(&at);
    SetHScroll(at.x);
    SetVScroll(at.y);
}

// Sets the scroll bar limits from the layout and the pane size. It has to run after anything that
// changes docHeight, layoutRect or the scale, as SetViewMode and SetViewScaling do after ReCalc.
void CDocEditPane::AdjustBounds() {
    const HWND hwnd = GetWindHnd();
    if (!hwnd) return;
    tLongRect visible;
    GetScrollDocRect(&visible);
    const int32_t hRange = std::max((layoutRect.right - layoutRect.left) - (visible.right - visible.left), 0);
    const int32_t vRange = std::max(viewMode >= kViewPage ? docHeight - pageHeight
                                                          : docHeight - (visible.bottom - visible.top) + 1,
                                    0);
    const tLongPoint far{vRange, hRange};
    TQPoint scroll;
    // The limits pass through the same conversion as the position in GetPaneOrigin, so both stay
    // comparable when the vertical axis is compressed.
    DocPtToScrollPt(&far, &scroll);
    if (openingState != 0) UpdateWindow(hwnd);
    SetHScrollMinMax(0, scroll.x);
    SetVScrollMinMax(0, scroll.y);
    // An axis with nothing left to scroll must not keep an old offset, or part of the document
    // would be out of reach; its origin returns to 0 and the pane is redrawn.
    if ((hRange == 0 && docOrigin.h != 0) || (vRange == 0 && docOrigin.v != 0)) {
        docOrigin = tLongPoint{vRange == 0 ? 0 : docOrigin.v, hRange == 0 ? 0 : docOrigin.h};
        Inval();
    }
    AdjustScroll();
}

void CDocEditPane::AdjustSize(int dx, int dy) {
    const tLongRect oldLayout = layoutRect;
    const int32_t oldScale = scale;
    tSelectInfo top;
    // The text at the top is noted while the old layout is still in place; after
    // SetDocumentDimensions the same point could fall on other text.
    DocPointToInfo(&docOrigin, &top);
    CEditor::AdjustSize(dx, dy);
    SetDocumentDimensions();
    // Lines need a new layout just when the left edge, the width or the scale changed; a change of
    // height alone skips ReCalc.
    if (oldLayout.left != layoutRect.left || oldLayout.right - oldLayout.left != layoutRect.right - layoutRect.left ||
        oldScale != scale) {
        const int32_t oldTop = top.lineRect.top;
        ReCalc();
        tSelectInfo again;
        // The offset is the stable key: it finds the same text in the new layout, wherever its
        // line has gone.
        OffsetToInfo(top.offset, top.eolSense, &again);
        if (viewMode != kViewNormal) {
            tLongPoint p{again.lineRect.top, 0};
            tLongRect page;
            GetEnclosingPageRect(&p, &page);
            SetDocPaneOrigin(docOrigin.h, page.top, 0);
        } else {
            // The origin moves as far as the line did: if its top went from 500 to 620, an origin
            // of 510 becomes 630 and the reader keeps the same text in view.
            SetDocPaneOrigin(docOrigin.h, docOrigin.v + (again.lineRect.top - oldTop), 0);
        }
    }
    if (dx || dy || oldScale != scale) {
        AdjustBounds();
        AdjustScroll();
    }
}

// Scrolls by the least distance that shows the given pane rectangle, or the selection if it is
// null. Each axis is worked out as an offset from the present position, and page view replaces the
// vertical result with a page top.
void CDocEditPane::ShiftIntoView(RECT* rect, int scrollNow) {
    tLongRect target;
    if (rect)
        PaneRectToDocRect(rect, &target);
    else
        GetSelDocRect(&target);
    // A target on the first line goes to 0, so that the padding above it shows as well.
    if (target.top <= pagePadding.top) target.top = 0;
    tLongRect visible;
    GetScrollDocRect(&visible);
    const int32_t vh = visible.bottom - visible.top, vw = visible.right - visible.left;
    int32_t dv = target.top - visible.top;
    // A target below that fits is brought in at the bottom edge: visible 0 to 300 and target 350
    // to 370 give 71 and not 350. One already in view gives 0, and one taller than the pane is
    // aligned by its top.
    if (dv > 0 && target.bottom - target.top < vh) dv = std::max(target.bottom - visible.bottom + 1, 0);
    // Stops at the end of the document: visible 600 to 900 of 1000 with an offset of 150 is cut to
    // 101. The second bound keeps the new top from going below 0 when the document is shorter than
    // the pane.
    if (visible.bottom + dv - 1 > docHeight) dv = std::max(docHeight - visible.bottom + 1, -visible.top);
    int32_t dh = target.left - visible.left;
    if (dh > 0 && target.right - target.left < vw) dh = std::max(target.right - visible.right + 1, 0);
    int32_t newTop = visible.top + dv;
    if (viewMode == kViewPage) {
        tLongPoint p{target.top + 1, target.left};
        tLongRect page;
        GetEnclosingPageRect(&p, &page);
        // The vertical offset found above is dropped here, because page view may rest on page tops
        // alone.
        newTop = page.top;
    }
    if (newTop != docOrigin.v || visible.left + dh != docOrigin.h) {
        SetDocPaneOrigin(visible.left + dh, newTop, scrollNow);
        if (GetWindHnd()) AdjustScroll();
    }
}

// Finds the width that the most indented style needs, so that normal view does not squeeze a
// paragraph to nothing. The result is at least 124, even with an empty style list.
int32_t CDocEditPane::CalcMinLineWidth() {
    RECT margins;
    docProps.GetMargins(&margins);
    int32_t widest = 124;
    for (const CStyle* s = styleManager.Styles().head; s; s = s->next) {
        int32_t w = margins.left + margins.right + 104;
        // A negative first indent reaches into the left indent and needs no extra room, so it
        // counts as 0.
        if (s->classFlags & kStyleFlagIndents) w += s->leftIndent + s->rightIndent + std::max<int32_t>(s->firstIndent, 0);
        widest = std::max(widest, Round(ScaleCoordinate(w)));
    }
    return widest;
}

// Chooses a page rectangle for the view mode, derives the scale from it, and then sets pageWidth,
// pageHeight, layoutRect and pagePadding. It does not lay out the lines; AdjustSize compares the
// old and new values and calls ReCalc where needed.
void CDocEditPane::SetDocumentDimensions() {
    RECT page{0, 0, pageWidth, pageHeight};
    RECT minRect{0, 0, layoutRect.right - layoutRect.left, 0};
    if (GetWindHnd()) {
        GetMinPaneRect(&minRect);
        minRect.right -= minRect.left;
        minRect.left = 0;
    }
    // A left edge of -1 marks the printable area as not known, the state in which SetViewMode
    // leaves it.
    if (offscreen || viewMode == kViewPageLayout) page = rPrint.left == -1 ? kFallbackPrintRect : rPrint;
    minLineWidth = CalcMinLineWidth();
    int32_t newScale = scale;
    if (viewMode == kViewNormal) {
        int32_t w = offscreen ? page.right - page.left
                              : (GetWindHnd() ? minRect.right - minRect.left : layoutRect.right - layoutRect.left);
        if (offscreen) newScale = 100;
        // Normal view follows the pane but never goes under minLineWidth; a narrower pane scrolls
        // sideways instead.
        page.right = page.left + std::max(w, minLineWidth);
    } else if (viewMode == kViewPageLayout) {
        if (offscreen) newScale = 100;
    } else if (offscreen) {
        newScale = 100;
    } else {
        // The page is the screen as the author saw it (the author's page for a
        // reader of a document written in these modes), fitted into the pane
        // (page view) or the screen (slideshow).
        const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        const RECT target = viewMode == kViewSlideshow ? screen : minRect;
        // Undoes the present scale to get the page in unscaled units: a screen of 1920 by 1080 at
        // 150 percent gives 1280 by 720.
        page = RECT{0, 0, int32_t(int64_t(screen.right) * 100 / scale), int32_t(int64_t(screen.bottom) * 100 / scale)};
        if (authorViewMode == kViewPage || authorViewMode == kViewSlideshow) {
            if (IsEditable() || authorPageWidth <= 0 || authorPageHeight <= 0)
                page = screen;
            else
                page = RECT{0, 0, authorPageWidth, authorPageHeight};
        }
        // A page of 1280 by 720 in a pane of 640 by 480 gives 66 by height and 50 by width, so the
        // scale becomes 50.
        newScale = ScaleToFitRect(&page, &target);
    }
    // ScaleDocument may clamp the value, so the sizes below are computed from the member `scale`
    // and not from newScale.
    ScaleDocument(newScale);
    layoutRect.left = 0;
    if (viewMode == kViewNormal) {
        pageWidth = page.right - page.left;
        // A height of 0 means that there are no pages; GetEnclosingPageRect and HandleSlideCommand
        // test for it before dividing.
        pageHeight = 0;
    } else {
        pageWidth = int32_t(int64_t(page.right - page.left) * scale / 100);
        pageHeight = int32_t(int64_t(page.bottom - page.top) * scale / 100);
        // A page narrower than the pane is centred: 800 in a pane of 1000 starts at 100. Offscreen
        // output starts at 0.
        if (!offscreen && minRect.right - minRect.left > pageWidth)
            layoutRect.left = ((minRect.right - minRect.left) - pageWidth) / 2;
    }
    layoutRect.right = layoutRect.left + pageWidth;
    // The order is top, left, bottom, right. GetEnclosingPageRect takes 6 off the top padding to
    // find where the first page starts, so the two must change together.
    pagePadding = tLongRect{viewMode == kViewPageLayout ? 12 : 6, 2, viewMode == kViewPageLayout ? 12 : 6, 2};
}

// Keeps the scale within 20 to 500 and marks the cached text metrics as stale. The lines keep
// their old layout until the caller runs ReCalc.
void CDocEditPane::ScaleDocument(int32_t percent) {
    percent = std::clamp(percent, 20, 500);
    // An unchanged scale leaves the cached metrics valid and avoids a redraw.
    if (percent == scale) return;
    scale = percent;
    defaultStyle.metricsValid = 0;
    insertStyle.metricsValid = 0;
    if (measureStyle) measureStyle->metricsValid = 0;
    for (CStyle* s = styleManager.Styles().head; s; s = s->next)
        if (s->ClassID() == kClassTextStyle) static_cast<CTextStyle*>(s)->metricsValid = 0;
    if (GetWindHnd()) Inval();
}

void CDocEditPane::SetViewScaling(int16_t percent) {
    ScaleDocument(percent);
    // The clamped scale is saved, not the requested percent: a request for 900 saves 500.
    savedScale = scale;
    ReCalc();
    AdjustBounds();
}

void CDocEditPane::SetViewMode(tDocViewMode mode) {
    // Page view and the slideshow fit their own scale, so the user's scale is noted just when
    // leaving another mode. Normal view at 120, then page view, then the slideshow, then normal
    // view again comes back to 120.
    if (viewMode != kViewPage && viewMode != kViewSlideshow) preZoomScale = scale;
    if (mode != viewMode) {
        rPrint.left = -1;
        viewMode = mode;
        docProps.viewMode = mode;
        // Page view and the slideshow show text in the presentation style.
        LoadDefaultStyle();
        if (mode == kViewNormal && (backgroundModes & 0x60)) {
            // Replaces the bits under 0x70 and keeps the others: 0x41 becomes 0x11.
            backgroundModes = uint16_t((backgroundModes & ~0x70) | 0x10);
        }
        // The user's scale must be back before ReCalc, or the lines would be laid out with the
        // fitted one.
        if (mode != kViewPage && mode != kViewSlideshow) ScaleDocument(preZoomScale);
        ReCalc();
        AdjustBounds();
        ShiftIntoView(nullptr, 0);
    }
    // A reader switching modes must not overwrite the author's mode, which SetDocumentDimensions
    // uses to choose the page.
    if (IsEditable()) authorViewMode = mode;
}

// Gives the page that holds a point, or the one at the origin if `point` is null. Without pages
// the visible part stands in for the page.
void CDocEditPane::GetEnclosingPageRect(const tLongPoint* point, tLongRect* rect) {
    if (!rect) return;
    if (viewMode != kViewNormal && pageHeight > 0) {
        const int32_t a = pagePadding.top - 6;
        int32_t v = point ? point->v : docOrigin.v;
        v = std::clamp(v, a, std::max(docHeight, a));
        // The division cuts down to the page start: with pages of 400 from 0, position 950 gives
        // 800 to 1200.
        rect->top = a + pageHeight * ((v - a) / pageHeight);
        rect->bottom = rect->top + pageHeight;
    } else {
        tLongRect visible;
        GetScrollDocRect(&visible);
        rect->top = visible.top;
        rect->bottom = visible.bottom;
    }
    rect->left = layoutRect.left;
    rect->right = layoutRect.right;
}

void CDocEditPane::HandleSlideCommand(long command) {
    if (command == 724) {
        CloseSlideshow();
        return;
    }
    // Closing is handled above this test so that it works without a page height; the moves below
    // divide by it.
    if (pageHeight <= 0) return;
    int32_t v = docOrigin.v;
    switch (command) {
    case 720: v += pageHeight; break;
    case 721: v -= pageHeight; break;
    case 722: v = 0; break;
    // Goes past the last page on purpose; the clamp below brings it back to lastTop.
    case 723: v = docHeight; break;
    default: return;
    }
    int32_t lastTop = pageHeight * (docHeight / pageHeight);
    // A document that ends exactly on a page edge has no page after it: 1000 with pages of 400
    // gives 800, but 800 gives 400.
    if (docHeight % pageHeight == 0) lastTop -= pageHeight;
    v = std::clamp(v, 0, std::max(lastTop, 0));
    SetDocPaneOrigin(docOrigin.h, v, 0);
}

void CDocEditPane::OpenSlideshow() {
    if (slideshow) {
        CProjector* old = slideshow;
        // The member is cleared before the projector is deleted, so that a call to CloseSlideshow
        // in the meantime returns at once.
        slideshow = nullptr;
        old->CloseAndDelete();
    }
    preSlideshowMode = viewMode;
    SetViewMode(kViewSlideshow);
    auto* projector = new CProjector(this);
    slideshow = projector;
    // A nonzero result means failure: the projector is dropped and the earlier view mode comes
    // back.
    if (projector->Open() != 0) {
        slideshow = nullptr;
        projector->CloseAndDelete();
        slideshow = nullptr;
        SetViewMode(preSlideshowMode);
    }
}

void CDocEditPane::CloseSlideshow() {
    if (!slideshow) return;
    CProjector* projector = slideshow;
    slideshow = nullptr;
    projector->CloseAndDelete();
    // One unit below the origin lies inside the shown page and not on its edge.
    const int32_t at = ClipPixel(int64_t(docOrigin.v) + 1);
    tLongPoint p{at, docOrigin.h};
    tSelectInfo info;
    // The selection moves to the text on show while the slideshow layout still holds. Its offset
    // survives the change of mode, so the user returns to the place where the show ended.
    if (DocPointToInfo(&p, &info)) SetSelect(info.offset, info.offset, 0, 0, 0);
    SetViewMode(preSlideshowMode);
    if (GetWindHnd()) ShiftIntoView(nullptr, 1);
}
