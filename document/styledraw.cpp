/*
 * Draws the pieces of a line: text, link and label markers, pictures, rules and page breaks, each
 * through its style's Draw. The caller asks for backgrounds and foregrounds in separate calls by
 * way of backgroundPass, but rules and page breaks paint both in the foreground call. Text,
 * markers and pictures move pieceRect.left to their right end once drawn, in either pass, so the
 * caller can go on from there. Colours start from a scratch copy of the run's style with the
 * override applied and are then adjusted for selection, white and printing.
 */
#include "document/styledraw.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "document/bodyobjects.h"
#include "document/docimage.h"
#include "document/stylemanager.h"
#include "document/stylemeasure.h"
#include "document/styles.h"
#include "document/textmeasure.h"
#include "foundation/reslookup.h"
#include "foundation/sysservices.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/icons.h"
#include "framework/graphics/print.h"
#include "platform/winuser.h"

namespace {

// Limit given to CharExtents in TQDrawScaledText, which adds the widths of characters beyond it
// one at a time.
constexpr int32_t kMaxExactExtent = 2000;
constexpr int16_t kLinkIcon = 15507;
constexpr int16_t kLabelIcon = 15508;
constexpr int kIconNormal = 256;
constexpr int kIconHighlighted = 384;

// Halves go up on both sides of zero: 2.5 gives 3 and -2.5 gives -2, where a plain cast would cut
// towards zero.
int32_t Round(double v) { return int32_t(std::floor(v + 0.5)); }
// Size 12 becomes 8 and size 9 becomes 6, as the division drops the half.
int16_t SuperSubSize(int16_t size) { return int16_t(size / 2 + 2); }

bool IsWhite(TQRGBColour c) { return c.red == 255 && c.green == 255 && c.blue == 255; }
// Runs from 0 for black to 765 for white; Difference has the same range.
int32_t Brightness(TQRGBColour c) { return int32_t(c.red) + c.green + c.blue; }
int32_t Difference(TQRGBColour a, TQRGBColour b) {
    return std::abs(int32_t(a.red) - b.red) + std::abs(int32_t(a.green) - b.green) + std::abs(int32_t(a.blue) - b.blue);
}
TQRGBColour StdColour(int index) {
    TQRGBColour c{};
    TQGetStdColourBack(index, &c);
    return c;
}
uint32_t ToColorRef(TQRGBColour c) { return RGB(c.red, c.green, c.blue); }

void Fill(const RECT& r, TQRGBColour colour) {
    // Empty and inverted rectangles paint nothing, so callers may pass a block whose right edge
    // falls short of its left.
    if (!gDC || r.right <= r.left || r.bottom <= r.top) return;
    TQRGBColour old = TQRGBForeColour(colour);
    TQPaintRect(&r);
    TQRGBForeColour(old);
}
void Fill(const tFloatRect& f, TQRGBColour colour) {
    RECT r;
    FloatRectToTQRect(&f, &r);
    Fill(r, colour);
}

// The run's style with the pane's override laid over it, in the caller's
// scratch style (or the local one).
CTextStyle* BuildScratch(const CStyle* style, const tDrawParams* dp, CTextStyle* local) {
    CTextStyle* scratch = dp->scratchStyle ? dp->scratchStyle : local;
    // The override is applied to a copy, so the run's own style stays unchanged.
    scratch->CopyFromStyle(style);
    if (dp->overrideStyle && dp->styleManager)
        dp->styleManager->ModifyStyle(scratch, &dp->styleMode, dp->overrideStyle, 1);
    return scratch;
}

// The background of an object piece (markers, pictures): the highlight when
// selected; nothing for white that is not selected, or when printing.
bool ObjectBackground(const CStyle* scratch, int32_t selected, TQRGBColour* out) {
    TQRGBColour b = scratch->GetBackColour();
    if (selected) {
        if (DrawingToPrinter()) return false;
        *out = scratch->CalcSelectBackColour(b);
        return true;
    }
    if (IsWhite(b)) return false;
    *out = b;
    return true;
}

// Text and background colours of text as drawn: a selected background is the
// highlight, and selected text that would not stand out on it turns to the
// window's text or background colour; white that is not selected is the
// window's background. `paint` says whether the background is painted.
void ResolveTextColours(const CStyle* style, int32_t selected, TQRGBColour* t, TQRGBColour* b, bool* paint) {
    // Noted before the background is replaced, because the paint decision depends on the style's
    // own colour: a selected white run is painted on screen but not on paper.
    const bool white = IsWhite(*b);
    if (selected) {
        *b = style->CalcSelectBackColour(*b);
        // Black text on a highlight of (0, 0, 128) differs by 128, and the highlight's brightness
        // of 128 is not above 541, so the text takes the window's background colour.
        if (Difference(*t, *b) < 300)
            *t = Brightness(*b) > 541 ? StdColour(kStdColourWindowText) : StdColour(kStdColourWindowBack);
    } else if (white) {
        *b = StdColour(kStdColourWindowBack);
    }
    *paint = !(white && (!selected || DrawingToPrinter()));
}

std::string PageBreakLabel() {
    // The resource is a counted string: s[0] is its length and the characters start at s + 1. A
    // missing or empty one falls back to the English label.
    Str255 s{};
    if (TQGetIndString(s, 614, 13) && s[0] > 0) return std::string(reinterpret_cast<char*>(s + 1), s[0]);
    return "Page Break";
}

}  // namespace

void TQPointToFloatPoint(const TQPoint* f, tFloatPoint* t) {
    if (f && t) *t = tFloatPoint{double(f->x), double(f->y)};
}
void FloatRectToTQRect(const tFloatRect* f, RECT* t) {
    // Edges are rounded one by one, so two blocks that share an edge as doubles share the same
    // pixel edge, without gap or overlap.
    if (f && t) *t = RECT{Round(f->left), Round(f->top), Round(f->right), Round(f->bottom)};
}
void FloatPointToTQPoint(const tFloatPoint* f, TQPoint* t) {
    if (f && t) *t = TQPoint{Round(f->h), Round(f->v)};
}

// Returns the x at which the text ends, or the rounded start when there is nothing to draw. The
// scale is a percentage, and exact asks for the character positions of the unscaled layout.
int32_t TQDrawScaledText(const tFloatPoint* point, const char* text, int32_t length, int16_t size, int32_t scale,
                         int exact) {
    if (!point) return 0;
    const int32_t x0 = Round(point->h), y0 = Round(point->v);
    if (!text || length < 1 || !gpDocTextMeasurer) return x0;
    // Size 10 at scale 125 comes to 12.5 and is rounded to 13.
    const int16_t scaled = int16_t(std::floor(size * scale * 0.01 + 0.5));
    const uint32_t colour = ToColorRef(gForeColour);
    // Here the scaled font's own widths decide the spacing, so a line may end elsewhere than its
    // unscaled layout would predict.
    if (scale == 100 || !exact) {
        MeasureTextSize(scaled);
        gpDocTextMeasurer->DrawText(x0, y0, text, length, nullptr, colour);
        return x0 + gpDocTextMeasurer->TextWidth(text, length);
    }
    // Each character at its unscaled position, scaled.
    MeasureTextSize(size);
    std::vector<int32_t> extents(size_t(length) + 1, 0);
    // The extents are running right edges from the start of the text, measured at the unscaled
    // size. A negative count is taken as none measured.
    int32_t known = gpDocTextMeasurer->CharExtents(text, length, kMaxExactExtent, extents.data());
    // Characters beyond the measured extent follow at their own unscaled widths.
    for (int32_t i = std::max(known, 0); i < length; ++i)
        extents[size_t(i)] = (i > 0 ? extents[size_t(i - 1)] : 0) + gpDocTextMeasurer->TextWidth(text + i, 1);
    std::vector<int32_t> advances(size_t(length) + 1, 0);
    int32_t previous = x0;
    for (int32_t i = 0; i < length; ++i) {
        // Edges are worked out from the starting point, not from the previous rounded edge, so
        // rounding errors do not add up. With h 10, scale 150 and extents 7 and 13, the edges are
        // 21 and 30 and the advances 11 and 9.
        int32_t xi = int32_t(std::floor(extents[size_t(i)] * scale * 0.01 + point->h + 0.5));
        advances[size_t(i)] = xi - previous;
        previous = xi;
    }
    // Measuring needed the unscaled size; the glyphs themselves are drawn at the scaled one and
    // placed by the advances.
    MeasureTextSize(scaled);
    gpDocTextMeasurer->DrawText(x0, y0, text, length, advances.data(), colour);
    return previous;
}

// ---- Text ----

void CTextStyle::SetDrawParams(const tTextDrawParams* tp) {
    if (!tp || !tp->style) return;
    const CTextStyle* s = tp->style;
    if (tp->selectFont && s->font) MeasureTextFont(s->font->fontIndex);
    TQSetTxMode(TRANSPARENT);
    // The mask passes on the three lowest face bits. Superscript and subscript act through the
    // smaller size chosen below, and strike through a bar in DrawTheText.
    MeasureTextFace(uint16_t(s->face & 7));
    // A style without a positive size is drawn at 10.
    const int16_t size = s->size > 0 ? s->size : int16_t(10);
    if (s->face & (kFaceSuperscript | kFaceSubscript))
        MeasureTextSize(int16_t(std::floor(SuperSubSize(size) * tp->scale * 0.01 + 0.5)));
    else
        MeasureTextSize(int16_t(std::floor(size * tp->scale * 0.01 + 0.5)));
}

// Does one of two jobs: with backgroundPass set it fills the block and ignores text and point,
// otherwise it draws the text at the point and ignores the block.
void CTextStyle::DrawTheText(const char* text, int32_t length, const tFloatRect* block, const tFloatPoint* point,
                             const tTextDrawParams* tp) {
    if (!tp || !tp->style) return;
    TQRGBColour t = tp->text, b = tp->back;
    bool paint = false;
    ResolveTextColours(this, tp->selected, &t, &b, &paint);
    if (tp->backgroundPass) {
        if (paint && block) Fill(*block, b);
        return;
    }
    if (!text || length < 1 || !point) return;
    const CTextStyle* s = tp->style;
    const bool supSub = (s->face & (kFaceSuperscript | kFaceSubscript)) != 0;
    const int16_t size = supSub ? SuperSubSize(s->size) : s->size;
    TQRGBColour old = TQRGBForeColour(t);
    const int32_t end = TQDrawScaledText(point, text, length, size, tp->scale, tp->exact);
    if (s->face & kFaceStrike) {
        const int32_t thickness = supSub ? 1 : s->size / 10 + 1;
        const int32_t ascent = ScaleCoordinate(supSub ? secondaryInfo[0] : fontInfo[0], tp->scale);
        // The bar is centred a third of the ascent above the baseline. With the baseline at 100,
        // ascent 18 and size 20, the centre is 94 and the thickness 3, so the bar covers 93 to 96.
        const int32_t centre = int32_t(std::floor(point->v + 0.5)) - ascent / 3;
        RECT bar{Round(point->h), centre - thickness / 2, end, centre - thickness / 2 + thickness};
        Fill(bar, t);
    }
    TQRGBForeColour(old);
}

// Sets up font, colours and baseline once, then walks the piece segment by segment. Both passes
// run the same walk, so backgrounds and text get the same x positions.
void CTextStyle::Draw(CBodyObject*, tDrawParams* dp) {
    if (!dp || dp->length < 1 || (attributes & kAttrHidden) || !dp->lineText) return;
    CTextStyle local;
    CTextStyle* scratch = BuildScratch(this, dp, &local);
    // Composition text that is not yet converted is underlined; converted composition text is
    // shown as selected instead, through tp.selected below.
    if (scratch->IsTextStyle() && (attributes & kAttrComposition) && !(attributes & kAttrConvertedComposition))
        scratch->face |= kFaceUnderline;

    // The cache names the font selected last, so a run in the same font skips the selection.
    // Without a cache the font is selected for every piece.
    const bool differs = scratch->font && (!dp->fontCache || scratch->font->Compare(dp->fontCache) != 0);
    tTextDrawParams tp;
    tp.style = scratch;
    tp.selectFont = differs ? 1 : 0;
    tp.scale = dp->scale;
    tp.text = scratch->GetForeColour();
    tp.back = scratch->GetBackColour();
    tp.selected = dp->selected || ((attributes & kAttrComposition) && (attributes & kAttrConvertedComposition));
    tp.exact = dp->viewMode != 0;
    tp.backgroundPass = dp->backgroundPass;
    SetDrawParams(&tp);
    if (differs && dp->fontCache) dp->fontCache->CopyFromFont(scratch->font);
    // The draw settings are applied again after the metrics are updated, so drawing does not
    // depend on what measuring left selected.
    if (!metricsValid) {
        UpdateMetrics(scratch);
        SetDrawParams(&tp);
    }

    const int32_t scale = dp->scale;
    const bool sup = (face & kFaceSuperscript) != 0, sub = (face & kFaceSubscript) != 0;
    const int32_t ascent = ScaleCoordinate(fontInfo[0], scale), height = ScaleCoordinate(fontInfo[4], scale);
    const int32_t ascent2 = ScaleCoordinate(secondaryInfo[0], scale);
    const int32_t height2 = ScaleCoordinate(secondaryInfo[4], scale);
    // Superscript lines up the top of the small font with the top of the full one, subscript the
    // bottoms. With ascent 12 and height 15 against 8 and 10, superscript moves the baseline up 4
    // and subscript moves it down 1.
    double y = dp->pieceRect.top + dp->baseline;
    if (sub)
        y = y - ascent + height - height2 + ascent2;
    else if (sup)
        y = y - ascent + ascent2;

    const char* piece = dp->lineText + std::max(dp->pieceOffsetInLine, 0);
    const int16_t textSize = (scratch->face & (kFaceSuperscript | kFaceSubscript)) ? SuperSubSize(scratch->size)
                                                                                    : scratch->size;
    const double overhangScaled = overhang * scale * 0.01;
    const double textLeft = ScaleCoordinate(dp->leftMargin, scale) + 2;
    const tFloatRect& pr = dp->pieceRect;
    double x = pr.left;
    int32_t pos = 0;
    while (pos < dp->length) {
        int32_t len = dp->length - pos;
        // FindRunBreak also shortens len to the segment it found; the kind it returns selects the
        // branch below.
        const int32_t kind = FindRunBreak(piece + pos, &len);
        if (kind == 0) {
            // A carriage return shows only when selected: a block on white.
            tFloatRect block{pr.top, x, pr.bottom, std::min(x + 10, pr.right)};
            if (dp->backgroundPass) {
                // The white background is set on a copy, so later segments keep their own colour.
                // DrawTheText leaves white unpainted unless it is selected and on screen.
                tTextDrawParams white = tp;
                white.back = TQRGBColour{255, 255, 255, 0};
                DrawTheText(nullptr, 0, &block, nullptr, &white);
            }
            x = block.right;
            pos += 1;
        } else if (kind == 1) {
            // Tab stops are looked up in unscaled units from the text's left edge. At scale 150
            // with textLeft 2, an x of 152 gives 150, or 100 unscaled; a stop at 120 then ends the
            // tab at 182.
            const double p = x - textLeft;
            const int32_t stop = scratch->NextTabStop(Round(p * 100 / scale),
                                                      UnScaleCoordinate(dp->lineShift - dp->columnEdge, scale));
            double end = stop * scale * 0.01 + textLeft;
            // A tab that closes a piece with a soft end fills up to the piece's right edge instead
            // of its stop.
            if (pos == dp->length - 1 && dp->softEnd) end = pr.right;
            tFloatRect block{pr.top, x, pr.bottom, end};
            if (dp->backgroundPass) DrawTheText(nullptr, 0, &block, nullptr, &tp);
            // A stop behind the current position must not pull the following text back to the
            // left.
            x = std::max(x, end);
            pos += 1;
        } else if (kind == 2 || kind == 3) {
            // At a soft end the background reaches the piece's right edge, whatever the width of
            // the text. Otherwise the measured width less the overhang decides where the next
            // segment starts.
            double right = (kind == 2 && dp->softEnd)
                               ? pr.right
                               : x + TQScaledTextWidth(piece + pos, len, textSize, scale, tp.exact) - overhangScaled;
            tFloatRect block{pr.top, x, pr.bottom, right};
            tFloatPoint at{x, y};
            SetDrawParams(&tp);
            DrawTheText(piece + pos, len, &block, &at, &tp);
            x = right;
            pos += len;
        } else {
            TQDebugStr("Draw - unknown break code!\n");
            // Moves on by at least one byte, since a length of 0 would keep the loop here forever.
            pos += std::max(len, 1);
        }
    }
    dp->pieceRect.left = x;
}

// ---- Markers ----

void CMarkerStyle::Draw(CBodyObject* object, tDrawParams* dp) {
    // Markers appear just in editable panes; elsewhere they are not drawn and take no width in the
    // line.
    if (!dp || !object || !dp->editable) return;
    const int32_t cls = object->ClassID();
    if (cls != kClassBodyLink && cls != kClassBodyLabel) return;
    const tLongRect& r = object->rect;
    if (dp->backgroundPass) {
        CTextStyle local;
        TQRGBColour b{};
        if (ObjectBackground(BuildScratch(this, dp, &local), dp->selected, &b))
            Fill(tFloatRect{dp->pieceRect.top, dp->pieceRect.left, dp->pieceRect.bottom, double(r.right)}, b);
    } else {
        // The icon is 16 wide and 13 high before scaling and stands on the bottom left corner of
        // the object's rectangle.
        RECT box{r.left, r.bottom - ScaleCoordinate(13, dp->scale), r.left + ScaleCoordinate(16, dp->scale),
                 r.bottom};
        TQDrawIcon(&box, cls == kClassBodyLink ? kLinkIcon : kLabelIcon,
                   dp->selected ? kIconHighlighted : kIconNormal);
    }
    dp->pieceRect.left = r.right;
}

// ---- Pictures ----

void CPictureStyle::Draw(CBodyObject* object, tDrawParams* dp) {
    // The class check is what makes the cast below valid.
    if (!dp || !object || !object->IsImage() || object->ClassID() != kClassBodyPicture) return;
    auto* picture = static_cast<CBodyPicture*>(object);
    const int32_t s = ScaleCoordinate(space, dp->scale);
    const tLongRect& r = object->rect;
    if (dp->backgroundPass) {
        CTextStyle local;
        TQRGBColour b{};
        // The fill runs from the start of the piece to the end of the space after the picture, so
        // no unpainted strip is left beside it.
        if (ObjectBackground(BuildScratch(this, dp, &local), dp->selected, &b))
            Fill(tFloatRect{dp->pieceRect.top, dp->pieceRect.left, dp->pieceRect.bottom, double(r.right + s)}, b);
    } else {
        CDocImage* image = picture->GetImage();
        if (!image) return;
        // The image is drawn with the window's own colours, and the former pair is put back
        // afterwards so that later pieces are not affected.
        TQRGBColour oldFore = TQRGBForeColour(StdColour(kStdColourWindowText));
        TQRGBColour oldBack = TQRGBBackColour(StdColour(kStdColourWindowBack));
        RECT objRect{r.left, r.top, r.right, r.bottom};
        RECT clip;
        LongRectToTQRect(&dp->lineRect, &clip);
        // A line rectangle without width means drawing unclipped.
        image->Draw(clip.right > clip.left ? &clip : nullptr, &objRect, dp->selected);
        TQRGBForeColour(oldFore);
        TQRGBBackColour(oldBack);
        // The icon's caption selected a font of its own.
        if (image->GetViewState() != kViewReadyToView && dp->fontCache) dp->fontCache->fontIndex = -1;
    }
    dp->pieceRect.left = r.right + s;
}

// ---- Rules ----

void CRuleStyle::Draw(CBodyObject*, tDrawParams* dp) {
    if (!dp || dp->backgroundPass) return;
    CTextStyle local;
    CTextStyle* scratch = BuildScratch(this, dp, &local);
    TQRGBColour t = scratch->GetForeColour(), b = scratch->GetBackColour();
    bool paint = false;
    ResolveTextColours(this, dp->selected, &t, &b, &paint);
    const tFloatRect& pr = dp->pieceRect;
    if (paint) Fill(pr, b);
    // An invisible rule still shows its bar while selected, so the user can see what is selected.
    if (!visible && !dp->selected) return;
    const double width = pr.right - pr.left;
    // ruleWidth is in thousandths of the piece's width and the bar is centred: a width of 400 with
    // ruleWidth 500 gives an inset of 100 on both sides and a bar 200 wide.
    const double inset = (width * (1 - ruleWidth / 1000.0)) / 2;
    tFloatRect bar{pr.top + ScaleCoordinate(paraSpacing, dp->scale) + 4, pr.left + inset, pr.bottom - 4,
                   pr.right - inset};
    Fill(bar, t);
}

// ---- Page breaks ----

void CPageBreakStyle::Draw(CBodyObject*, tDrawParams* dp) {
    if (!dp || dp->backgroundPass || dp->viewMode == 3) return;
    CTextStyle local;
    CTextStyle* scratch = BuildScratch(this, dp, &local);
    TQRGBColour b = scratch->GetBackColour();
    const bool printing = DrawingToPrinter();
    if (dp->selected && !printing) b = CalcSelectBackColour(b);
    RECT piece;
    FloatRectToTQRect(&dp->pieceRect, &piece);
    if ((!IsWhite(b) || dp->selected) && !printing) Fill(piece, b);
    TQRGBColour line = StdColour(kStdColourWindowText);
    // The line already has the window's text colour, so it needs changing just where that is too
    // close to a dark background.
    if (dp->selected && Difference(line, b) < 300 && Brightness(b) <= 540) line = StdColour(kStdColourWindowBack);

    // Views other than 0 get a plain shadow line one pixel high, without a label.
    if (dp->viewMode != 0) {
        TQRGBColour shadow = StdColour(COLOR_BTNSHADOW);
        Fill(RECT{piece.left, piece.top + 3, piece.right, piece.top + 4}, shadow);
        return;
    }
    // The label below selects a font of its own, so the cache must stop naming the earlier one;
    // otherwise the next text piece could skip its selection.
    if (dp->fontCache) dp->fontCache->fontIndex = -1;
    const int32_t y = (piece.top + piece.bottom) / 2;
    // Without a label the line runs unbroken from 2 pixels inside the left edge to 2 inside the
    // right.
    int32_t from = piece.left + 2;
    if (dp->editable && gpDocTextMeasurer) {
        Fill(RECT{from, y, piece.left + 12, y + 1}, line);
        const std::string label = PageBreakLabel();
        MeasureTextFont(1);
        MeasureTextFace(0);
        MeasureTextSize(8);
        gpDocTextMeasurer->DrawText(piece.left + 16, y + 4, label.data(), int32_t(label.size()), nullptr,
                                    ToColorRef(line));
        // The line resumes 2 pixels after the label: for a label 50 wide, at piece.left + 68.
        from = piece.left + 16 + gpDocTextMeasurer->TextWidth(label.data(), int32_t(label.size())) + 2;
    }
    Fill(RECT{from, y, piece.right - 2, y + 1}, line);
}
