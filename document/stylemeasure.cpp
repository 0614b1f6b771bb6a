/*
 * Measures one piece of a document line: how much of it fits in the room left, how wide and tall
 * it is, and how the line ends there. A style's Measure reads width and length in the parameter
 * record as the room and bytes available, then overwrites them with what was taken, so tests
 * against the incoming values have to come first. Text goes through FindRunBreak, which cuts it at
 * tabs and carriage returns, TQScaledPixel2Char, which fits a stretch, and BreakText, which finds
 * the line break. The measurer and the font, face and size selected in it are shared by the whole
 * file, and a measurement uses whatever was selected last. AdjustObjectVertical runs later, when
 * the line's rectangle and baseline are known.
 */
#include "document/stylemeasure.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <optional>
#include <vector>

#include "document/bodyobjects.h"
#include "document/stylemanager.h"
#include "document/styles.h"
#include "document/textmeasure.h"
#include "foundation/charsets.h"
#include "foundation/sysservices.h"

// While this is null, text widths and fits come out as 0 and font selections are just remembered.
CDocTextMeasurer* gpDocTextMeasurer = nullptr;

namespace {
int16_t gSelFont = -1;
uint16_t gSelFace = 0;
int16_t gSelSize = 10;

// The measurer takes font, face and size together, so the three setters change one remembered part
// and send the whole selection again. A part set while there was no measurer goes along with the
// next setter call.
void Reselect() {
    if (gpDocTextMeasurer) gpDocTextMeasurer->SelectFont(gSelFont, gSelFace, gSelSize);
}
// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int32_t RoundMeasure(double v) { return int32_t(std::floor(v + 0.5)); }
// Superscript and subscript text is measured at half size plus 2, so 12 becomes 8.
int16_t MeasureSuperSubSize(int16_t size) { return int16_t(size / 2 + 2); }

// The selected font's ascent, descent, widest character, leading and height.
bool ReadFontInfo(int16_t out[5], int16_t* overhang) {
    tDocFontInfo info;
    // On failure the output arrays keep what they held, so callers can leave earlier or zeroed
    // values in place.
    if (!gpDocTextMeasurer || !gpDocTextMeasurer->GetFontInfo(&info)) return false;
    out[0] = info.ascent;
    out[1] = info.descent;
    out[2] = info.widest;
    out[3] = info.leading;
    out[4] = int16_t(info.ascent + info.descent);
    *overhang = info.overhang;
    return true;
}
}  // namespace

void MeasureTextFont(int16_t fontId) {
    gSelFont = fontId;
    Reselect();
}
void MeasureTextFace(uint16_t face) {
    gSelFace = face;
    Reselect();
}
void MeasureTextSize(int16_t size) {
    gSelSize = size;
    Reselect();
}

int32_t ScaleCoordinate(int32_t value, int32_t scale) { return TQMulDiv(value, scale, 100); }
// A scale of 0 returns the value unchanged, which avoids a division by zero.
int32_t UnScaleCoordinate(int32_t value, int32_t scale) { return scale ? TQMulDiv(value, 100, scale) : value; }

void LongRectToFloatRect(const tLongRect* f, tFloatRect* t) {
    if (f && t) *t = tFloatRect{double(f->top), double(f->left), double(f->bottom), double(f->right)};
}
// Edges are rounded one by one, so a width can change: left 0.4 and right 2.5 become 0 and 3.
void FloatRectToLongRect(const tFloatRect* f, tLongRect* t) {
    if (f && t) *t = tLongRect{RoundMeasure(f->top), RoundMeasure(f->left), RoundMeasure(f->bottom), RoundMeasure(f->right)};
}
void LongPointToFloatPoint(const tLongPoint* f, tFloatPoint* t) {
    if (f && t) *t = tFloatPoint{double(f->h), double(f->v)};
}
void FloatPointToLongPoint(const tFloatPoint* f, tLongPoint* t) {
    if (f && t) *t = tLongPoint{RoundMeasure(f->v), RoundMeasure(f->h)};
}

// Exact mode measures at the unscaled size and multiplies the result, so the width can have a
// fraction. Otherwise the size itself is scaled and rounded and the width is in whole pixels. At
// size 10 and scale 125, exact turns a measured 41 into 51.25, while the other way selects size
// 13. Either way the size stays selected afterwards.
double TQScaledTextWidth(const char* text, int32_t length, int16_t size, int32_t scale, int exact) {
    if (!text || length < 1 || !gpDocTextMeasurer) return 0;
    if (exact && scale != 100) {
        MeasureTextSize(size);
        return scale * double(gpDocTextMeasurer->TextWidth(text, length)) * 0.01;
    }
    MeasureTextSize(int16_t(std::floor(size * scale * 0.01 + 0.5)));
    return gpDocTextMeasurer->TextWidth(text, length);
}

namespace {
// How many bytes from the start fit *available pixels; takes their width from
// *available. *measured is the width of exactly those bytes as the measurer's
// TextWidth gives it, or -1 where a part character was added after the fit
// (then the width taken is a sum of two measures).
int32_t FitBytes(const char* text, int32_t length, int wholeChars, int32_t* available, int32_t* measured) {
    *measured = 0;
    if (!text || length < 1 || !available || !gpDocTextMeasurer) return 0;
    int32_t fit = 0, width = 0;
    // Room below zero is passed as 0. If the measurer fails, the caller's room is left untouched.
    if (!gpDocTextMeasurer->FitText(text, length, std::max(*available, 0), &fit, &width)) return 0;
    *measured = width;
    // Hit testing goes to the nearest character edge: the next character is added when more than
    // half of it lies within the room. With 50 available, 45 taken and a next character 8 wide, 4
    // is less than 5, so it is added and the room left becomes -3.
    if (!wholeChars && fit < length) {
        const char* next = TQNextChar(text, text + fit);
        // The step is cut at the end of the text and is at least one byte, even if TQNextChar does
        // not advance.
        int32_t step = next > text + fit ? int32_t(std::min<ptrdiff_t>(next - (text + fit), length - fit)) : 1;
        int32_t w = gpDocTextMeasurer->TextWidth(text + fit, step);
        if (w * 0.5 < *available - width) {
            fit += step;
            width += w;
            *measured = -1;
        }
    }
    *available -= width;
    return fit;
}
}  // namespace

int32_t NewTQPixel2Char(const char* text, int32_t length, int wholeChars, int32_t* available) {
    int32_t measured = 0;
    return FitBytes(text, length, wholeChars, available, &measured);
}

// Fits text into a scaled width with the same two modes as TQScaledTextWidth, so that both give
// the same width for the same bytes. *available is reduced by the width taken and may end below
// zero when wholeChars is 0.
int32_t TQScaledPixel2Char(const char* text, int32_t length, int wholeChars, double* available, int16_t size,
                           int32_t scale, int exact) {
    if (!available) return 0;
    int32_t extent;
    if (exact && scale != 100) {
        // The room is converted to unscaled pixels because the text is measured unscaled: 75 at
        // scale 150 becomes 50. The size must be selected before FitBytes, which measures with the
        // current selection.
        extent = RoundMeasure(*available * 100 / scale);
        MeasureTextSize(size);
    } else {
        extent = RoundMeasure(*available);
        MeasureTextSize(int16_t(std::floor(size * scale * 0.01 + 0.5)));
    }
    int32_t measured = 0;
    int32_t n = FitBytes(text, length, wholeChars, &extent, &measured);
    // Nothing fitted, so *available keeps its value.
    if (n < 1) return n;
    // The fit already measured the bytes it took (a fit's width is their
    // TextWidth, in the same font and size): the line is not measured again.
    if (measured >= 0)
        *available -= exact && scale != 100 ? scale * double(measured) * 0.01 : double(measured);
    else
        *available -= TQScaledTextWidth(text, n, size, scale, exact);
    return n;
}

int32_t FindRunBreak(const char* text, int32_t* length) {
    if (!text || !length || *length <= 0) return 2;
    if (text[0] == '\t') {
        *length = 1;
        return 1;
    }
    if (text[0] == '\r') {
        *length = 1;
        return 0;
    }
    // A form feed at the start is reported but kept as the first byte of a text stretch. Treating
    // it as a break here would give a stretch of length 0 and the caller would not advance.
    if (text[0] == '\f') TQDebugStr("Unconverted Form Feed encountered.\n");
    // Scanning from the second byte keeps the stretch at least one byte long. "abc\tx" sets the
    // length to 3 and returns 3; the tab is then classified by the next call.
    for (int32_t i = 1; i < *length; ++i) {
        char c = text[i];
        if (c == '\t' || c == '\r' || c == '\f') {
            if (c == '\f') TQDebugStr("Unconverted Form Feed encountered.\n");
            *length = i;
            return 3;
        }
    }
    return 2;
}

// Searches backwards from *position for a place to break. Without one, force decides between code
// 4 with *position 0 and a break inside the text. Codes 3 and 5 leave *position as it was.
int32_t BreakText(const char* text, int32_t length, int32_t* position, int force, uint16_t charset) {
    if (!text || !position || length <= 0) return 5;
    if (*position > length) return 3;
    if (IsMultiByte(charset)) {
        // Character starts up to the position, then back from it: a break may go
        // after a space or tab, or between a double-byte character that may end
        // a line and one that may start a line.
        std::vector<int32_t> starts;
        // Characters are walked from the start of the text, since a byte seen from behind does not
        // tell whether it is a whole character or the second half of one.
        for (const char* p = text; p < text + *position; p = MBNextChar(text, p, charset))
            starts.push_back(int32_t(p - text));
        int32_t cur = *position;
        // Here cur is the end of character k, the offset a break after it would have. It moves
        // back to the start of character k before k goes down.
        for (size_t k = starts.size(); k-- > 0; cur = starts[k]) {
            const char* prev = text + starts[k];
            bool blank = *prev == ' ' || *prev == '\t';
            // A double-byte character allows a break after it unless it is a prefix character or
            // the following one is a suffix character. At the end of the text there is no
            // following character to object.
            bool cjk = IsDoubleByteChar(prev, charset) && !MBIsPrefixChar(prev, charset) &&
                       (cur >= length || !MBIsSuffixChar(text + cur, charset));
            if (blank || cjk) {
                *position = cur;
                return 0;
            }
        }
    } else {
        // The space or tab stays on the line it ends: in "one two" with position 6, the space at 3
        // gives a break at 4.
        for (int32_t i = *position - 1; i >= 0; --i) {
            if (text[i] == ' ' || text[i] == '\t') {
                *position = i + 1;
                return 0;
            }
        }
    }
    if (!force) {
        *position = 0;
        return 4;
    }
    // One character before the position, but never nothing.
    const char* p = TQPrevChar(text, text + *position);
    int32_t at = int32_t(p - text);
    // With nothing before the position, the first character is taken whole, so a forced break
    // moves ahead even where no character fitted.
    if (at <= 0) at = int32_t(TQNextChar(text, text) - text);
    *position = std::min(std::max(at, 1), length);
    return 1;
}

// ---- Text styles ----

void CTextStyle::UpdateMetrics(const CTextStyle* scratch) {
    if (metricsValid) return;
    MeasureTextSize(scratch->size);
    int16_t overhangRead = 0;
    if (ReadFontInfo(fontInfo, &overhangRead)) {
        // The extra is what the percentage adds to the font height: height 15 at 120 percent gives
        // 18, so 3 is stored.
        extraLineSpacing = int16_t(TQMulDiv(fontInfo[4], lineSpacing, 100) - fontInfo[4]);
        overhang = overhangRead;
        metricsValid = 1;
    }
    // The smaller size is read into its own array. The overhang was stored above, so the value
    // read here does not replace it.
    if (face & (kFaceSuperscript | kFaceSubscript)) {
        MeasureTextSize(MeasureSuperSubSize(scratch->size));
        ReadFontInfo(secondaryInfo, &overhangRead);
    }
}

// Measures one text run. It picks the style to measure, selects its font, walks the piece stretch
// by stretch until the room or the bytes run out, and, when lines are being broken, moves the end
// back to a legal break. On return, width and length describe the part that was taken.
void CTextStyle::Measure(CBodyObject*, tMeasureParams* mp) {
    if (!mp) return;
    // Built just when the caller gives no scratch style. It has to live until the end of the
    // function, because scratch and measured may point to it.
    std::optional<CTextStyle> local;
    CTextStyle* scratch = mp->scratchStyle ? mp->scratchStyle : &local.emplace();
    // The style measured: the run's own, or a copy of it with the override
    // laid over (or with a font of its own where it has none). Tab stops are
    // always the scratch style's: a copy takes the stops of a style that has
    // some and keeps its own otherwise.
    const CTextStyle* measured = this;
    if ((mp->overrideStyle && mp->styleManager) || !font) {
        scratch->CopyFromStyle(this);
        if (mp->overrideStyle && mp->styleManager)
            mp->styleManager->ModifyStyle(scratch, &mp->styleMode, mp->overrideStyle, 1);
        measured = scratch;
    } else {
        // Without a copy, the scratch style serves just the tab lookup below, so the stops are
        // enough.
        scratch->CopyTabList(this);
    }

    // Font and metrics.
    const CFontDef* font = measured->font;
    // The cache stands for the font now selected in the measurer, which saves selecting it again
    // for neighbouring runs. A caller that selects another font without updating the cache would
    // have the next run measured in the wrong one.
    if (!mp->fontCache || !font || font->Compare(mp->fontCache) != 0) {
        MeasureTextFont(font ? font->fontIndex : int16_t(-1));
        if (mp->fontCache && font) mp->fontCache->CopyFromFont(font);
    }
    // Just the low three face bits go to the measurer; superscript and subscript act through the
    // text size further down.
    MeasureTextFace(uint16_t(measured->face & 7));
    bool supSub = (face & (kFaceSuperscript | kFaceSubscript)) != 0;
    UpdateMetrics(measured);
    // GetMetrics writes nothing while the metrics are invalid, so these zeros give a run without a
    // measurer zero ascent.
    int16_t m[6] = {0, 0, 0, 0, 0, 0};
    GetMetrics(m);
    std::copy(m, m + 6, mp->metrics);
    const int32_t scale = mp->scale;
    const int32_t ascent = ScaleCoordinate(m[0], scale);
    const int32_t lineHeight = ScaleCoordinate(m[4] + GetLineSpacingPixels(), scale);

    // Hidden text takes no width but keeps its height. The length is left alone, so the whole
    // piece counts as fitting and the caller moves past it.
    if (attributes & kAttrHidden) {
        mp->width = 0;
        mp->ascent = ascent;
        mp->lineHeight = lineHeight;
        mp->breakCode = kBreakFits;
        return;
    }

    const char* piece = mp->text ? mp->text + mp->pieceOffset : nullptr;
    const int16_t textSize = supSub ? MeasureSuperSubSize(measured->size) : measured->size;
    const int exact = mp->viewMode != 0;
    // The overhang is subtracted once from every text stretch that took at least one byte, and
    // again when the width is recomputed for a break.
    const double overhangScaled = overhang * scale * 0.01;
    const double textLeft = ScaleCoordinate(mp->leftMargin, scale) + 2;
    // Caps the bytes looked at to one per pixel of room, so 5000 bytes with 300 pixels left
    // examine 300. With no room nothing is examined, and the result is width 0 and length 0.
    const int32_t examined = std::min(std::max(mp->length, 0), std::max(RoundMeasure(mp->width), 0));

    int32_t pos = 0;
    double taken = 0;
    bool done = false;
    int32_t lastKind = -1;
    // Where each text stretch started, and the width taken before it.
    // Most pieces hold one stretch or a few between tabs: those are kept
    // here, any more beside them.
    struct tStretch {
        int32_t start;
        double widthBefore;
    };
    tStretch firstStretches[8];
    size_t stretchCount = 0;
    std::vector<tStretch> moreStretches;
    while (piece && pos < examined && !done && taken < mp->width) {
        int32_t len = examined - pos;
        int32_t kind = FindRunBreak(piece + pos, &len);
        lastKind = kind;
        // A carriage return is consumed without width and ends the piece; breaking reports it as
        // kBreakFound.
        if (kind == 0) {
            pos += 1;
            done = true;
        } else if (kind == 1) {
            // Tab stops are kept unscaled and count from textLeft, so the position is converted,
            // looked up and scaled back. At scale 200 with left margin 10, textLeft is 22. From x
            // 124 the distance is 102, or 51 unscaled. With an interval of 36 the next stop is 72,
            // which ends at 166 and makes the tab 42 wide.
            double p = mp->x + taken - textLeft;
            int32_t stop = scratch->NextTabStop(RoundMeasure(p * 100 / scale), UnScaleCoordinate(mp->lineShift, scale));
            double end = stop * scale * 0.01 + textLeft;
            double w = end - (mp->x + taken);
            double remaining = mp->width - taken;
            bool lineHasText = !mp->lineEmpty || taken > 0;
            // When breaking, a tab that would reach the end of the room goes to the next line,
            // unless the line is still empty, where refusing it would make no progress. In hit
            // testing it is taken if at least half of it lies before the point: 40 wide with 25
            // left is taken, with 15 left it is not.
            if (mp->breaking ? (w >= remaining && lineHasText) : (w * 0.5 > remaining)) {
                done = true;
                break;
            }
            taken += w;
            pos += 1;
            if (taken >= mp->width) done = true;
        } else {
            if (stretchCount < std::size(firstStretches))
                firstStretches[stretchCount++] = tStretch{pos, taken};
            else
                moreStretches.push_back(tStretch{pos, taken});
            // Breaking asks for whole characters; hit testing may round up to the next one, so
            // available can drop below zero and consumed exceed the room.
            double available = mp->width - taken;
            double before = available;
            int32_t n = TQScaledPixel2Char(piece + pos, len, mp->breaking, &available, textSize, scale, exact);
            double consumed = before - available;
            if (n > 0) consumed -= overhangScaled;
            taken += consumed;
            pos += n;
            // A stretch that fits in part ends the loop with pos inside it, which the break search
            // below relies on. Kind 2 means there is no further stretch.
            if (n < len || kind == 2) done = true;
            if (n == 0 && taken > 0) done = true;
            if (n == 0 && len > 0) done = true;
        }
    }

    mp->ascent = ascent;
    mp->lineHeight = lineHeight;
    mp->breakCode = kBreakFits;
    if (mp->breaking) {
        // The room ran out inside text, so the end has to move back to a place where the line may
        // break.
        if ((lastKind == 2 || lastKind == 3) && pos < examined) {
            uint16_t charset = mp->fontCache ? mp->fontCache->charset : GetSystemCharset();
            int force = 0;
            // A break is forced inside this piece when the line offers no other place. On a line
            // that already has content, the line's text up to here is searched first. If it has a
            // break, the piece is not forced and may end with length 0 and kBreakNone.
            if (!mp->lineEmpty) {
                int32_t lineStop = mp->pieceOffset + pos - mp->lineTextOffset;
                int32_t at = lineStop;
                if (lineStop > 0) BreakText(mp->text + mp->lineTextOffset, lineStop, &at, 0, charset);
                if (at == 0) force = 1;
            } else {
                force = 1;
            }
            int32_t at = pos;
            mp->breakCode = BreakText(piece, examined, &at, force, charset);
            // For "one\ttwo three" the stretches start at 0 and 4. A break at 8 adds the width of
            // "two " to the width stored for the stretch at 4; a break at 4 needs the stored width
            // alone, which already includes the tab.
            if (at != pos) {
                // Width up to the break: from the last text stretch that starts at or before it.
                double w = 0;
                int32_t from = 0;
                auto consider = [&](const tStretch& stretch) {
                    if (stretch.start <= at) {
                        from = stretch.start;
                        w = stretch.widthBefore;
                    }
                };
                // Stretches were recorded in rising order, first in the array and then in the
                // vector, so the last match is the nearest one.
                for (size_t k = 0; k < stretchCount; ++k) consider(firstStretches[k]);
                for (const auto& stretch : moreStretches) consider(stretch);
                if (at > from) w += TQScaledTextWidth(piece + from, at - from, textSize, scale, exact) - overhangScaled;
                taken = w;
                pos = at;
            }
        } else if (lastKind == 0 || (lastKind == 1 && pos < mp->length)) {
            mp->breakCode = kBreakFound;
        }
    }
    mp->width = taken;
    mp->length = pos;
}

// ---- Markers, pictures, rules, page breaks ----

namespace {
// Whether an object piece of the given width fits what is left on the line.
bool ObjectFits(const tMeasureParams* mp, int32_t width) {
    // An object on an empty line fits whatever its width, as the next line would have no more room
    // for it. In hit testing it counts once the point reaches its middle.
    if (mp->breaking) return !(width > mp->width && !mp->lineEmpty);
    return !(width / 2 > mp->width);
}
// With lineWidth 600, margins of 10 and no indents this is 580, or 560 at scale 200. A negative
// first indent adds width.
int32_t FullLineWidth(const CStyle* s, const tMeasureParams* mp) {
    return mp->lineWidth - ScaleCoordinate(s->firstIndent + s->rightIndent + s->leftIndent + s->rightMargin +
                                               s->leftMargin,
                                           mp->scale);
}
}  // namespace

// Markers have a size just while the pane is editable; otherwise they keep their byte but take no
// room.
void CMarkerStyle::Measure(CBodyObject* object, tMeasureParams* mp) {
    if (!mp) return;
    TQPoint box;
    if (object) object->GetBoxSize(&box);
    int32_t w = 0, a = 0, h = 0;
    if (mp->editable && object) {
        w = ScaleCoordinate(box.x + 2, mp->scale);
        a = ScaleCoordinate(box.y, mp->scale);
        h = ScaleCoordinate(box.y + 2, mp->scale);
    }
    // Compares with the room still held in mp->width, so it must come before the width is
    // overwritten.
    mp->breakCode = w >= mp->width ? kBreakForced : kBreakFits;
    mp->lineHeight = h;
    mp->ascent = std::min(a, h);
    if (ObjectFits(mp, w)) {
        mp->width = w;
    } else {
        mp->width = 0;
        // Length 0 tells the caller that the object did not go on this line.
        mp->length = 0;
    }
}

void CMarkerStyle::AdjustObjectVertical(CBodyObject* object, const tLongRect& line, int32_t baseline, int32_t) {
    if (!object) return;
    tLongRect r = object->rect;
    if (r.bottom <= r.top || r.right <= r.left) return;
    int32_t h = r.bottom - r.top;
    // The marker's bottom lies 2 below the baseline, but its top stays within the line. With line
    // top 100 and baseline 12, a height of 10 gives 104 to 114, and a height of 20 starts at 100.
    r.top = std::max(line.top + baseline - h + 2, line.top);
    r.bottom = r.top + h;
    object->SetObjRect(&r);
}

void CPictureStyle::Measure(CBodyObject* object, tMeasureParams* mp) {
    if (!mp) return;
    const int32_t s = ScaleCoordinate(space, mp->scale);
    TQPoint box;
    if (object) object->GetBoxSize(&box);
    int32_t w = ScaleCoordinate(box.x, mp->scale);
    int32_t h = ScaleCoordinate(box.y, mp->scale);
    int32_t needed = w + 2 * s;
    // A picture wider than the line is shrunk in proportion. For lineWidth 400, margins of 10 and
    // no space, a 600 by 300 picture becomes 376 by 188.
    if (needed > mp->lineWidth && mp->lineWidth > 0) {
        needed = mp->lineWidth - ScaleCoordinate(leftMargin + rightMargin, mp->scale) - 4;
        int32_t newW = needed - 2 * s;
        h = w > 0 ? TQMulDiv(h, newW, w) : h;
        w = newW;
    }
    // The size goes to the picture, height first, because AdjustObjectVertical later asks it for
    // the drawn height.
    if (object && object->ClassID() == kClassBodyPicture) static_cast<CBodyPicture*>(object)->SetDrawSize(h, w);
    int32_t ascent = mp->ascent;
    // Alignments from 3 up share the line with text: 3 sits at the top, 4 stands on the baseline
    // and 5 is centred around it. For height 40 and space 2 they need an ascent of 2, 42 and 28.
    // Lower values put the picture on a line of its own.
    if (pictAlign >= 3) {
        int32_t least = pictAlign == 3 ? s : pictAlign == 4 ? h + s : h / 2 + s + 6;
        ascent = std::max(ascent, least);
        mp->breakCode = needed >= mp->width ? kBreakForced : kBreakFits;
    } else {
        ascent = std::max(ascent, h / 2 + s);
        mp->breakCode = kBreakOwnLine;
    }
    mp->lineHeight = h + 2 * s;
    mp->ascent = std::min(ascent, mp->lineHeight);
    if (ObjectFits(mp, needed)) {
        mp->width = needed;
    } else {
        mp->width = 0;
        mp->length = 0;
    }
}

void CPictureStyle::AdjustObjectVertical(CBodyObject* object, const tLongRect& line, int32_t baseline, int32_t scale) {
    if (!object || object->ClassID() != kClassBodyPicture) return;
    auto* pic = static_cast<CBodyPicture*>(object);
    const int32_t s = ScaleCoordinate(space, scale);
    tLongRect r = object->rect;
    int32_t h = pic->GetDrawHeight();
    switch (pictAlign) {
    case 3: r.top = line.top + s; break;
    case 4: r.top = line.top + baseline - h; break;
    case 5: r.top = std::max(line.top + baseline - h / 2 - s, line.top + s); break;
    default: return;
    }
    r.bottom = r.top + h;
    if (r.top < line.top + s) {
        r.top = line.top + s;
        r.bottom = r.top + h;
    }
    // The bottom edge is checked last and wins: a picture taller than the line sticks out at the
    // top.
    if (r.bottom > line.bottom - s) {
        r.bottom = line.bottom - s;
        r.top = r.bottom - h;
    }
    object->SetObjRect(&r);
}

void CRuleStyle::Measure(CBodyObject*, tMeasureParams* mp) {
    if (!mp) return;
    mp->lineHeight = std::max(mp->lineHeight, ruleHeight + 8);
    mp->ascent = std::max(mp->ascent, ruleHeight + 8);
    mp->breakCode = kBreakOwnLine;
    // In hit testing, a point left of the middle of the line counts as before the rule.
    if (!mp->breaking && mp->lineWidth / 2 > mp->width) {
        mp->width = 0;
        mp->length = 0;
        return;
    }
    mp->width = FullLineWidth(this, mp);
}

void CPageBreakStyle::Measure(CBodyObject* object, tMeasureParams* mp) {
    if (!mp) return;
    // View mode 0 makes the line at least 12 high; other modes set exactly 6, whatever the line
    // had before.
    if (mp->viewMode == 0) {
        mp->lineHeight = std::max(mp->lineHeight, 12);
        mp->ascent = std::max(mp->ascent, 12);
    } else {
        mp->lineHeight = 6;
        mp->ascent = 6;
    }
    mp->breakCode = kBreakOwnLine;
    int32_t objectWidth = object ? object->GetWidth() : 0;
    if (!mp->breaking && objectWidth / 2 > mp->width) {
        mp->width = 0;
        mp->length = 0;
        return;
    }
    mp->width = FullLineWidth(this, mp);
}
