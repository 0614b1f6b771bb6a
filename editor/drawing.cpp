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
#include "editor/displaystyle.h"
#include "editor/tqregion.h"
#include "framework/graphics/drawstate.h"
#include "platform/wingdi.h"
#include "platform/winuser.h"

namespace {
// Rectangles here run top, left, bottom, right, while RECT runs left, top, right, bottom, so the
// fields are reordered. An empty or inverted rectangle paints nothing, which lets callers pass the
// result of a failed intersection.
void FillDoc(const tLongRect& r, COLORREF colour) {
    if (!gDC || r.bottom <= r.top || r.right <= r.left) return;
    RECT box{r.left, r.top, r.right, r.bottom};
    HBRUSH brush = CreateSolidBrush(colour);
    FillRect(gDC, &box, brush);
    DeleteObject(brush);
}

// The top three bytes are red, green and blue and the lowest is ignored: 0xFF800000 becomes
// RGB(255, 128, 0).
COLORREF DocColour(uint32_t rrggbbxx) {
    return RGB(BYTE(rrggbbxx >> 24), BYTE(rrggbbxx >> 16), BYTE(rrggbbxx >> 8));
}
}  // namespace

// Prepares the pane for drawing (unless a caller already did, or it lays out
// for a printer) and moves the context's origin to the document's.
class CDocDrawScope {
public:
    // Offscreen, neither preparation nor origin shift happens, because the context then belongs to
    // the output being laid out.
    CDocDrawScope(CDocEditPane* pane, bool prepare) : pane(pane), prepared(prepare && !pane->offscreen) {
        if (prepared) pane->Prepare();
        // An inner scope finds the origin already moved.
        if (pane->drawScopes++ == 0 && gDC && !pane->offscreen) {
            const RECT& pr = pane->GetPaneRect();
            // With docOrigin.v at 500 and the pane's top at 20, an unshifted origin moves to 480,
            // so document row 500 lands on window row 20. The increment stands first in the
            // condition above, so it happens even when no shift follows and the destructor's
            // decrement stays balanced.
            OffsetWindowOrgEx(gDC, pane->docOrigin.h - pr.left, pane->docOrigin.v - pr.top, &saved);
            shifted = true;
        }
    }
    // Undoes the constructor in reverse: the origin has to be restored while the context is still
    // there, so UnPrepare comes last. Only the scope that shifted the origin restores it.
    ~CDocDrawScope() {
        --pane->drawScopes;
        if (shifted && gDC) SetWindowOrgEx(gDC, saved.x, saved.y, nullptr);
        if (prepared) pane->UnPrepare();
    }

private:
    CDocEditPane* pane;
    bool prepared;
    bool shifted = false;
    POINT saved{0, 0};
};

// Paints in answer to a window repaint. The incoming rectangle is in window coordinates, is made
// relative to the pane, then turned into document coordinates. The scope is opened without
// preparing, so gDC must already be set up by the caller. Outline and caret come after DrawRect
// because its background fill would cover them.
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
    if (selOutlined && selActive.offset != selAnchor.offset && viewMode != kViewSlideshow) OutlineSelection(1);
    if (caretShown && selActive.offset == selAnchor.offset) {
        if (!selActive.IsValid()) OffsetToInfo(selActive.offset, selActive.eolSense, &selActive);
        tLongRect c;
        CaretRect(&selActive, &c);
        FillDoc(c, GetSysColor(COLOR_WINDOWTEXT));
    }
}

// Paints the background and the given lines that meet the rectangle. On return rect->bottom is the
// bottom of the last line painted, or the top of the clipped area if none was, so the caller
// learns how far the painting got. The early returns leave it unchanged.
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
        // Only the vertical extent is cut to what is scrolled into view; the visible area is first
        // widened to the requested left and right so the sides stay as asked.
        visible.left = std::min(visible.left, clip.left);
        visible.right = std::max(visible.right, clip.right);
        if (!SectLongRect(&clip, &visible, &clip) || clip.bottom <= clip.top) return;
        // Around the page of page view the background shows the frame's surroundings.
        fillArea = clip;
        if (viewMode == kViewPage) {
            // One unit below the scroll origin lies inside the page being shown rather than on its
            // edge. The lines are then cut to that page, while fillArea, taken before the cut,
            // still covers the surroundings.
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
    // While this is set, Draw returns at once, so a repaint arriving in the middle of painting
    // can't start a second pass.
    drawing = 1;
    uint8_t lockState = 0;
    const char* t = LockText(&lockState);
    static const char kNothing[] = "";
    int32_t lastBottom = clip.top;
    bool painted = false;
    // The lines above the area are passed over: with the bottoms in order
    // they are found by halving, not one by one from the document's start.
    size_t from = 0;
    // Halving needs ordered bottoms, which is known only for the pane's own array. With bottoms
    // 20, 40, 60 and a clip top of 40 it starts at index 2. Any other array is walked from 0, and
    // the test inside the loop skips the lines above.
    if (&lines == &lineArray && bottomsInOrder)
        from = size_t(std::partition_point(lines.begin(), lines.end(),
                                           [&](const tLineRec& l) { return l.bottom <= clip.top; }) -
                      lines.begin());
    for (size_t i = from; i < lines.size(); ++i) {
        const tLineRec& l = lines[i];
        if (l.top >= clip.bottom) break;
        if (l.bottom <= clip.top) continue;
        // Off screen, a page break ends the output, but only after something was painted.
        // Otherwise a page whose first line carries the flag would come out empty.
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
    tLineDrawParams whole;
    whole.line = index;
    DrawLine(lines, whole, t);
}

// Draws one line, or a part of it, in two walks over its style runs: pass 1 for backgrounds, pass
// 0 for content, so that no later background covers a glyph reaching over from its neighbour. Each
// style's Draw moves dp.pieceRect.left on, and that becomes the left edge of the next piece.
void CDocEditPane::DrawLine(const std::vector<tLineRec>& lines, const tLineDrawParams& part, const char* t) {
    const size_t index = part.line;
    const tLineRec& l = lines[index];
    // Text beyond what has been laid out has no positions yet, so drawing stops at the smaller of
    // the two lengths.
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
    const bool fromStart = part.part == kPartWhole || part.part == kPartToOffset;
    const bool toEnd = part.part == kPartWhole || part.part == kPartFromOffset;
    // Margins count only where the line touches the column edge, which lies 2 units inside
    // layoutRect. A kLineFloatPict line that starts elsewhere gets no margin, shift or indent on
    // that side. For example, at scale 1 with the column at 0, margin 10, left indent 20 and first
    // indent 15, the first line of a paragraph starts at 2 + 10 + 20 + 15 = 47.
    if (fromStart && (!(l.flags & kLineFloatPict) || l.left == layoutRect.left + 2)) {
        if (l.left == layoutRect.left + 2) rect.left += ScaleCoordinate(margins.left);
        rect.left += l.shift;
        if (indents) rect.left += ScaleCoordinate(style->leftIndent);
        if (l.paraLine == 0 && indents && (style->classFlags & kStyleFlagText))
            rect.left += ScaleCoordinate(style->firstIndent);
    }
    if (toEnd && (!(l.flags & kLineFloatPict) || l.right == layoutRect.right - 2)) {
        if (l.right == layoutRect.right - 2) rect.right -= ScaleCoordinate(margins.right);
        if (indents) rect.right -= ScaleCoordinate(style->rightIndent);
    }
    if (!toEnd) rect.right = part.right;
    const int32_t stop = toEnd ? end : std::min(part.to, end);
    int32_t selStart = 0, selEnd = 0;
    GetSelection(&selStart, &selEnd);
    // Printed output shows no selection. On screen, an outlined selection loses its filled
    // highlight unless the caller asks to keep it.
    const bool showSelection = !offscreen && (!selOutlined || part.keepHighlight);
    CFontDef scratchFont;
    for (int pass = 1; pass >= 0; --pass) {
        tFloatRect pieceRect = rect;
        int32_t at = l.start;
        if (!fromStart) {
            // The two passes may start at different offsets: content can begin a character before
            // the background, so the earlier character is drawn again without its background being
            // filled a second time.
            at = pass ? part.backFrom : part.contentFrom;
            pieceRect.left = pass ? part.backLeft : part.contentLeft;
        }
        int32_t runStart = lineRunStart;
        CStyleRun* run = first;
        while (run && at < stop) {
            const int32_t runEnd = runStart + run->length;
            if (runEnd <= at) {
                runStart = runEnd;
                run = run->next;
                continue;
            }
            int32_t pieceEnd = std::min(runEnd, stop);
            // Pieces are cut at the selection's ends so that each is wholly selected or wholly
            // not. A run from 10 to 30 with the selection 15 to 20 gives 10–15, 15–20 and 20–30.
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
                // 2 means this piece is the entire selection, 1 that it is a portion of a longer
                // one, 0 that it is drawn unselected.
                dp.selected = inside ? ((at == selStart && pieceEnd == selEnd) ? 2 : 1) : 0;
                dp.scale = scale;
                dp.docOrigin = docOrigin.v;
                dp.columnEdge = -layoutRect.left;
                // Set only when the piece reaches the line's end because the text wrapped there,
                // not because a paragraph or the document ended.
                dp.softEnd = pieceEnd == end && end < textLength && !(l.flags & kLineParaEnd) ? 1 : 0;
                dp.backgroundPass = pass;
                dp.editable = IsEditable();
                dp.viewMode = viewMode;
                dp.leftMargin = margins.left;
                dp.rightMargin = margins.right;
                tDisplayOverride over;
                // Comes after the fields above are filled and just before Draw, since it works on
                // this piece's parameters.
                OverrideStyle(this, run->style, &dp, &over);
                run->style->Draw(run->object, &dp);
                pieceRect.left = dp.pieceRect.left;
            }
            at = pieceEnd;
        }
    }
    // Page layout shows where each page starts: dots across the column.
    if (part.part == kPartWhole && viewMode == kViewPageLayout && !offscreen && (l.flags & kLinePageStart) && gDC) {
        const COLORREF dot = GetSysColor(COLOR_BTNSHADOW);
        for (int32_t x = layoutRect.left; x < layoutRect.right; x += 3) SetPixelV(gDC, x, l.top, dot);
    }
}

int32_t CDocEditPane::LineEnd(size_t index) const {
    return index + 1 < lineArray.size() ? lineArray[index + 1].start : textLength;
}

// Repaints the stretch between two positions on the line that from names. It uses gDC in document
// coordinates, so it has to run inside a CDocDrawScope. It fills the background of the stretch
// first, then hands DrawLine a part description telling which ends are open.
void CDocEditPane::DrawLineFromInfo(const tSelectInfo* from, const tSelectInfo* to, int keepHighlight) {
    if (!from || !to || !from->IsValid() || offscreen || !gDC) return;
    const size_t index = size_t(from->line);
    if (index >= lineArray.size()) return;
    const tLineRec& l = lineArray[index];
    const int32_t lineEnd = LineEnd(index);
    tLineDrawParams part;
    part.line = index;
    part.keepHighlight = keepHighlight;
    part.to = to->offset;
    part.right = to->x;
    part.backFrom = from->offset;
    part.backLeft = from->x;
    // The content starts a character early, so that a glyph leaning over the
    // boundary is painted whole again.
    part.contentFrom = std::max(NextSelectOffset(PrevCharOffset(from->offset), 0), l.start);
    part.contentLeft = from->x;
    if (part.contentFrom < from->offset) {
        // The earlier character is used only if its position is found on this same line. Otherwise
        // its x would belong to another line, and the content starts at the boundary itself.
        tSelectInfo earlier;
        earlier.Reset();
        if (OffsetToInfo(part.contentFrom, 0, &earlier) && earlier.line == from->line)
            part.contentLeft = earlier.x;
        else
            part.contentFrom = from->offset;
    }
    // On a line covering 10 to 30, the stretch 10–30 is the whole line, 10–18 is kPartToOffset,
    // 15–30 is kPartFromOffset and 15–18 is kPartRange. The fill is rounded outwards, so x from
    // 40.6 to 52.2 clears 40 to 53 and leaves no stale sliver.
    const bool atStart = from->offset <= l.start;
    const bool atEnd = to->offset >= lineEnd;
    tLongRect back = l.Rect();
    if (atStart) {
        part.part = atEnd ? kPartWhole : kPartToOffset;
        if (!atEnd) back.right = int32_t(std::ceil(to->x));
    } else {
        part.part = atEnd ? kPartFromOffset : kPartRange;
        back.left = int32_t(std::floor(from->x));
        if (!atEnd) back.right = int32_t(std::ceil(to->x));
    }
    tLongRect visible;
    GetScrollDocRect(&visible);
    // Page view shows a single page, so anything on its neighbours counts as not visible even if
    // the scroll rectangle includes it.
    if (viewMode == kViewPage && pageHeight > 0) {
        tLongRect page;
        GetEnclosingPageRect(nullptr, &page);
        visible.top = std::max(visible.top, page.top);
        visible.bottom = std::min(visible.bottom, page.bottom);
    }
    tLongRect shown;
    if (!SectLongRect(&back, &visible, &shown) || shown.bottom <= shown.top || shown.right <= shown.left) return;
    drawing = 1;
    BackgroundFillDocRect(&back);
    uint8_t lockState = 0;
    const char* t = LockText(&lockState);
    if (t) {
        DrawLine(lineArray, part, t);
        UnlockText(lockState);
    }
    drawing = 0;
}

// Makes a position for a line's start or end straight from the line record, without a layout
// lookup. An end offset equals the next line's start, so eolSense 1 marks it as belonging to this
// line. Caret fields such as pointH and lineAscent are not set here; the result is meant for
// DrawLineFromInfo.
tSelectInfo CDocEditPane::LineBoundInfo(size_t index, bool end) const {
    tSelectInfo r;
    const tLineRec& l = lineArray[index];
    r.line = int32_t(index);
    r.lineStart = l.start;
    r.lineRect = l.Rect();
    r.offset = end ? LineEnd(index) : l.start;
    r.x = end ? l.right : l.left;
    r.eolSense = end ? 1 : 0;
    return r;
}

// Repaints everything between two positions, in either order. Across several lines it is split
// into the tail of the first, the whole lines between and the head of the last, since
// DrawLineFromInfo handles one line at a time. Equal offsets or an invalid position paint nothing.
void CDocEditPane::ReDrawBetween(const tSelectInfo* a, const tSelectInfo* b, int keepHighlight) {
    if (!a || !b || a->offset == b->offset) return;
    const tSelectInfo* lo = a->offset < b->offset ? a : b;
    const tSelectInfo* hi = lo == a ? b : a;
    if (!lo->IsValid() || !hi->IsValid()) return;
    if (lo->line == hi->line) {
        DrawLineFromInfo(lo, hi, keepHighlight);
        return;
    }
    const tSelectInfo loEnd = LineBoundInfo(size_t(lo->line), true);
    DrawLineFromInfo(lo, &loEnd, keepHighlight);
    for (int32_t i = lo->line + 1; i < hi->line; ++i) {
        const tSelectInfo s = LineBoundInfo(size_t(i), false), e = LineBoundInfo(size_t(i), true);
        DrawLineFromInfo(&s, &e, keepHighlight);
    }
    const tSelectInfo hiStart = LineBoundInfo(size_t(hi->line), false);
    DrawLineFromInfo(&hiStart, hi, keepHighlight);
}

// Repaints only the text whose highlight changed. After sorting the four ends, the differences lie
// between the first two and the last two. Growing 10–20 to 10–25 sorts to 10, 10, 20, 25: the
// first pair is empty and only 20–25 is painted. The new selection must already be in place,
// because DrawLine asks GetSelection what to highlight.
void CDocEditPane::OptimalReDraw(const tSelectInfo* oldActive, const tSelectInfo* oldAnchor,
                                 const tSelectInfo* newActive, const tSelectInfo* newAnchor) {
    if (offscreen || !GetWindHnd()) return;
    tSelectInfo p[4] = {*oldActive, *oldAnchor, *newActive, *newAnchor};
    for (tSelectInfo& i : p) {
        if (i.IsValid()) continue;
        // Offset and sense are read before Reset. The clamp keeps an old position usable after the
        // text has become shorter.
        const int32_t offset = std::clamp(i.offset, 0, textLength), sense = i.eolSense;
        i.Reset();
        OffsetToInfo(offset, sense, &i);
    }
    std::sort(std::begin(p), std::end(p),
              [](const tSelectInfo& x, const tSelectInfo& y) { return x.offset < y.offset; });
    const int keep = 0;  // no child form of the pane keeps the highlight up
    CDocDrawScope scope(this, true);
    ReDrawBetween(&p[0], &p[1], keep);
    ReDrawBetween(&p[2], &p[3], keep);
}

// Unlike OptimalReDraw, this does not look up invalid ends but gives up on them. A nonzero
// keepHighlight paints the filled highlight even while the selection is outlined.
void CDocEditPane::ReDrawSelection(int keepHighlight) {
    if (!selActive.IsValid() || !selAnchor.IsValid() || offscreen || !GetWindHnd()) return;
    CDocDrawScope scope(this, true);
    ReDrawBetween(&selActive, &selAnchor, keepHighlight);
}

// Builds the background in layers: surroundings, page colour, picture, then frame and shadow. The
// order matters because each layer covers part of the one before. Needs the origin in document
// coordinates.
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
            // The last page is found from the last row of the document; the maximum keeps the
            // point at or below the frame's top when the document is very short.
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
    // A tiled or stretched picture covers the whole area; a centred one or one
    // at the top-left leaves the colour around it.
    const bool picture = BackgroundImageShown();
    const bool colourAround = !picture || (backgroundModes & (0x20 | 0x80)) != 0;
    // Printing without a colour of the document's own leaves the paper bare instead of filling it
    // with the window colour.
    if (colourAround && !(offscreen && !ownColour))
        FillDoc(inside, ownColour ? DocColour(docProps.bgColour) : GetSysColor(COLOR_WINDOW));
    if (picture) DrawBackgroundImage(area);
    if (!framed) return;
    const COLORREF ink = GetSysColor(COLOR_WINDOWTEXT);
    // The frame lies just outside the page, so it takes no room from the text. For a page 80 wide
    // and 100 high at 0,0, the right border is column 80, the right shadow columns 81 to 84 and
    // the lower shadow rows 101 to 104. The shadow starts 4 units in from the top and left, which
    // makes it look cast.
    FillDoc({page.top - 1, page.left - 1, page.bottom + 1, page.left}, ink);    // left border
    FillDoc({page.top - 1, page.right, page.bottom + 1, page.right + 1}, ink);  // right border
    FillDoc({page.top - 1, page.left, page.top, page.right}, ink);              // top border
    FillDoc({page.bottom, page.left, page.bottom + 1, page.right}, ink);        // bottom border
    FillDoc({page.top + 4, page.right + 1, page.bottom + 5, page.right + 5}, ink);  // shadow at the right
    FillDoc({page.bottom + 1, page.left + 4, page.bottom + 5, page.right + 1}, ink);  // and below
}

// A picture counts only once it is decoded, ready and has a real size. Until then
// BackgroundFillDocRect paints the plain colour, so the area isn't left unpainted while the image
// loads.
bool CDocEditPane::BackgroundImageShown() {
    CDocImage* image = docProps.bgImage;
    if (!image || !(backgroundModes & 0x02) || !IsValidImage(image)) return false;
    if (!image->HasDecodedImage() || image->GetViewState() != kViewReadyToView) return false;
    TQPoint size{};
    image->GetSize(&size);
    return size.x > 0 && size.y > 0;
}

// Call only after BackgroundImageShown has returned true, since the image is used without a null
// check.
void CDocEditPane::DrawBackgroundImage(const tLongRect& area) {
    CDocImage* image = docProps.bgImage;
    TQPoint size{};
    image->GetSize(&size);
    const auto draw = [image, &area](const tLongRect& target) {
        tLongRect shown;
        if (!SectLongRect(&target, &area, &shown) || shown.bottom <= shown.top || shown.right <= shown.left) return;
        // The clip is the part to paint and dest the full target, so repainting a small area
        // neither rescales nor moves the picture.
        const RECT clip{shown.left, shown.top, shown.right, shown.bottom};
        const RECT dest{target.left, target.top, target.right, target.bottom};
        image->Draw(&clip, &dest, 0);
    };
    const bool paged = viewMode != kViewNormal && pageHeight > 0;
    if (backgroundModes & 0x10) {
        // Tiles aligned to the page, or in the normal view to the document.
        const int32_t w = std::max<int32_t>(1, int32_t(ScaleCoordinate(size.x)));
        const int32_t h = std::max<int32_t>(1, int32_t(ScaleCoordinate(size.y)));
        const auto tile = [&](const tLongRect& region, int32_t top, int32_t left) {
            for (int32_t y = top; y < region.bottom; y += h) {
                if (y + h <= region.top) continue;
                for (int32_t x = left; x < region.right; x += w) {
                    if (x + w <= region.left) continue;
                    tLongRect piece{y, x, y + h, x + w};
                    tLongRect limited;
                    if (SectLongRect(&piece, &region, &limited)) draw(piece);
                }
            }
        };
        if (paged) {
            tLongPoint corner{area.top, area.left};
            tLongRect page;
            GetEnclosingPageRect(&corner, &page);
            for (; page.top < area.bottom; page.top += pageHeight, page.bottom += pageHeight) tile(page, page.top, page.left);
        } else {
            tLongRect visible;
            GetScrollDocRect(&visible);
            // Rounds down to a multiple of the step for negative values too: 13 with step 8 gives
            // 8, and -5 gives -8. Tiles therefore stay fixed to the document's zero point while it
            // scrolls.
            const auto floorTo = [](int32_t v, int32_t step) { return v >= 0 ? v - v % step : v - (step + v % step) % step; };
            tile(visible, floorTo(docOrigin.v, h), floorTo(visible.left, w));
        }
        return;
    }
    tLongRect target = layoutRect;
    if (paged) GetEnclosingPageRect(nullptr, &target);
    tLongRect picture = target;
    // With 0x40 the picture keeps the whole target and is stretched. Otherwise it has its scaled
    // size, at the top-left or, with 0x20, centred: 200 wide in a target of 0 to 600 runs from 200
    // to 400.
    if (!(backgroundModes & 0x40)) {
        const int32_t w = int32_t(ScaleCoordinate(size.x)), h = int32_t(ScaleCoordinate(size.y));
        if (backgroundModes & 0x20) {
            picture.left = target.left + (target.right - target.left - w) / 2;
            picture.top = target.top + (target.bottom - target.top - h) / 2;
        }
        picture.right = picture.left + w;
        picture.bottom = picture.top + h;
    }
    draw(picture);
    // Page layout shows one page after another: the picture on each.
    if (viewMode == kViewPageLayout && pageHeight > 0)
        for (picture.top += pageHeight, picture.bottom += pageHeight; picture.top < area.bottom;
             picture.top += pageHeight, picture.bottom += pageHeight)
            draw(picture);
}

// Highlighting paints the object directly as selected. Removing the highlight instead invalidates
// its rectangle and forces a repaint, so the normal drawing restores whatever belongs there.
void CDocEditPane::DrawObject(const tSelectInfo* info, int highlight) {
    if (!info || offscreen || !GetWindHnd()) return;
    int32_t runStart = 0;
    CStyleRun* run = styleManager.RunFromOffset(info->offset, 1, &runStart);
    if (!run || !run->object || !run->style) return;
    tLongRect objRect;
    run->object->GetObjRect(&objRect);
    if (!highlight) {
        InvalDocRect(&objRect);
        UpdateWindow(GetWindHnd());
        return;
    }
    // The run's text is copied so that it starts at index 0, which is why pieceOffsetInLine is 0
    // below. If the copy comes up short, nothing is drawn.
    std::string bytes(size_t(std::max(run->length, 0)), '\0');
    if (run->length > 0 && text.CopyTextBlock(bytes.data(), runStart, run->length) != run->length) return;
    CDocDrawScope scope(this, true);
    CFontDef scratchFont;
    CTextStyle empty;
    for (int pass = 1; pass >= 0; --pass) {
        tDrawParams dp;
        dp.pane = this;
        dp.styleManager = &styleManager;
        dp.lineText = bytes.data();
        dp.pieceOffsetInDoc = runStart;
        dp.pieceOffsetInLine = 0;
        dp.length = run->length;
        dp.pieceRect = tFloatRect{double(objRect.top), double(objRect.left), double(objRect.bottom), double(objRect.right)};
        dp.lineRect = info->lineRect;
        dp.lineShift = info->lineShift;
        dp.baseline = info->lineAscent;
        dp.fontCache = &scratchFont;
        dp.scratchStyle = &empty;
        dp.selected = 1;
        dp.scale = scale;
        dp.docOrigin = docOrigin.v;
        dp.columnEdge = -layoutRect.left;
        dp.backgroundPass = pass;
        dp.editable = IsEditable();
        dp.viewMode = viewMode;
        run->style->Draw(run->object, &dp);
    }
}

// Moves the drop indicator: a highlighted object if one is given, otherwise a caret at the
// position. An unchanged target returns early and avoids flicker; a null or invalid info just
// removes the indicator.
void CDocEditPane::HiliteDropPt(const tSelectInfo* info, CBodyObject* object) {
    const bool same = info && dropPoint.IsValid() && info->offset == dropPoint.offset && object == dropObject;
    if (same) return;
    // The previous indicator goes first.
    if (dropObject)
        DrawObject(&dropPoint, 0);
    else if (dropPoint.IsValid())
        HideCaret(&dropPoint);
    // Cleared only now, because removing the old indicator above still needs its position.
    dropPoint.Invalidate();
    dropObject = nullptr;
    if (!info || !info->IsValid()) return;
    dropPoint = *info;
    dropObject = object;
    if (object) {
        DrawObject(&dropPoint, 1);
    } else {
        // ShowCaret sets caretShown, which describes the caret of the selection, so the value is
        // put back after drawing the indicator.
        const int32_t shown = caretShown;
        ShowCaret(&dropPoint);
        caretShown = shown;
    }
}

// x is relative to the pane. No CDocDrawScope is opened, as the line is given in window
// coordinates and must not follow the document's scrolling.
void CDocEditPane::DrawVerticalHairline(int x, int on) {
    if (!GetWindHnd()) return;
    const RECT& pr = GetPaneRect();
    RECT line{pr.left + x, pr.top, pr.left + x + 1, pr.bottom};
    if (!on) {
        InvalidateRect(GetWindHnd(), &line, FALSE);
        UpdateWindow(GetWindHnd());
        return;
    }
    Prepare();
    if (gDC) {
        HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
        FillRect(gDC, &line, brush);
        DeleteObject(brush);
    }
    UnPrepare();
}

// Switches between a filled and an outlined selection. The flag is stored before the early return,
// so later painting obeys it even if there is nothing to outline now.
void CDocEditPane::OutlineSelection(int on) {
    selOutlined = on;
    if (selActive.offset == selAnchor.offset || offscreen || !GetWindHnd()) return;
    if (!selActive.IsValid()) OffsetToInfo(selActive.offset, selActive.eolSense, &selActive);
    if (!selAnchor.IsValid()) OffsetToInfo(selAnchor.offset, selAnchor.eolSense, &selAnchor);
    if (!selActive.IsValid() || !selAnchor.IsValid()) return;
    const tSelectInfo& lo = selActive.offset < selAnchor.offset ? selActive : selAnchor;
    const tSelectInfo& hi = &lo == &selActive ? selAnchor : selActive;
    tLongRect visible;
    GetScrollDocRect(&visible);
    TQRegion outline;
    std::vector<tLongRect> parts;
    for (int32_t i = lo.line; i <= hi.line && size_t(i) < lineArray.size(); ++i) {
        tLongRect r = lineArray[size_t(i)].Rect();
        if (i == lo.line) {
            // A selection starting at the end of a line covers nothing there, so the line is
            // skipped; the same goes for one ending at the start of its last line.
            if (lo.offset >= LineEnd(size_t(i)) && i != hi.line) continue;
            r.left = lo.pointH;
        }
        if (i == hi.line) {
            if (hi.offset <= lineArray[size_t(i)].start && i != lo.line) continue;
            r.right = hi.pointH;
        }
        tLongRect shown;
        if (r.right <= r.left || !SectLongRect(&r, &visible, &shown) || shown.bottom <= shown.top) continue;
        // The line's full rectangle goes into the region, not its visible cut, so no false edge
        // appears where the view ends.
        RECT box{r.left, r.top, r.right, r.bottom};
        outline.AddRect(&box);
        parts.push_back(r);
    }
    if (on) {
        CDocDrawScope scope(this, true);
        outline.Frame(GetSysColor(COLOR_HIGHLIGHT));
    } else {
        // The ordinary painting puts the highlight back.
        for (const tLongRect& r : parts) InvalDocRect(&r);
    }
}

// Lines the caret up on the baseline. With the line top at 100, line ascent 20, caret ascent 12
// and height 15, it spans 108 to 123. It is one unit wide, just left of pointH.
void CDocEditPane::CaretRect(const tSelectInfo* info, tLongRect* r) const {
    const int32_t top = info->lineRect.top + info->lineAscent - info->caretAscent;
    *r = tLongRect{top, info->pointH - 1, top + info->caretHeight, info->pointH};
}

void CDocEditPane::ShowCaret(tSelectInfo* info) {
    // Set before the checks, so a caret that can't be painted now is still drawn by the next Draw.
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
    // Has to be cleared before UpdateWindow, which repaints at once through Draw; otherwise Draw
    // would put the caret straight back.
    caretShown = 0;
    if (!info || !info->IsValid() || offscreen || !GetWindHnd()) return;
    tLongRect r;
    CaretRect(info, &r);
    InvalDocRect(&r);
    UpdateWindow(GetWindHnd());
}
