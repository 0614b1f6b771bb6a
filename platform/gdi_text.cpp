// Text output and measurement: TextOut, ExtTextOut, DrawText, TabbedTextOut,
// extents, metrics and font enumeration.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/fonts.h"
#include "platform/gdi_internal.h"
#include "platform/gdi_print.h"
#include "platform/textconv.h"
#include "platform/textfit.h"

namespace qvgdi {

namespace {

// Draws and measures text for a device context. FontFor realizes the selected font in device
// units, the bytes are decoded to code points, and advances are added up in device pixels.
// TextOutImpl, DrawTextA and Tabbed each work out positions their own way and then share
// DrawRunDevice for background, glyphs and lines. Measurements go back to the caller in logical
// units, so scaling happens once on the way in and once on the way out. Enumeration works apart
// from this path and realizes its own probe fonts.
qvfont::Realized* FontFor(DC* dc) {
    LOGFONTA lf = dc->st.font ? dc->st.font->lf : StockFont(SYSTEM_FONT)->lf;
    // Zero is left alone because it asks for a default height. Otherwise the size is held to at
    // least 1, so scaling down cannot turn it into that request, and the sign is put back because
    // negative means character height and positive means cell height.
    if (lf.lfHeight) lf.lfHeight = (lf.lfHeight < 0 ? -1 : 1) * std::max(1, ScaleY(dc->st, lf.lfHeight));
    if (lf.lfWidth) lf.lfWidth = std::max(1, ScaleX(dc->st, lf.lfWidth));
    return qvfont::Realize(lf);
}

// Sums plain font advances over the half-open range from..to; tabs are not expanded here.
int RunWidth(qvfont::Realized* f, const std::vector<uint32_t>& cps, size_t from, size_t to) {
    int w = 0;
    for (size_t i = from; i < to; ++i) w += f->Advance(cps[i]);
    return w;
}

BrushSampler Solid(DC* dc, COLORREF c) {
    BrushSampler s;
    s.none = false;
    s.solid = true;
    s.color = FromColorRef(ResolveColor(dc, c));
    // On a mono canvas the color is reduced here, so backgrounds, glyphs and underlines go through
    // the same conversion.
    if (GetCanvas(dc).mono) s.color = MonoOf(s.color);
    return s;
}

// Draws code points with their device advances; (x, baseline) device position of
// the first glyph's origin. Background only when `opaqueBox`.
void DrawRunDevice(DC* dc, qvfont::Realized* f, const std::vector<uint32_t>& cps, const std::vector<int>& adv, int x,
                   int baseline, bool fillBackground, const std::vector<int>* underlineChars = nullptr) {
    // adv needs one entry per code point. Its sum sets the length of the background, underline and
    // strike-out, whatever the glyph shapes cover.
    int width = 0;
    for (int a : adv) width += a;
    if (fillBackground && width > 0)
        FillRectDevice(dc, RECT{x, baseline - f->ascent, x + width, baseline + f->descent}, Solid(dc, dc->st.bkColor),
                       R2_COPYPEN);
    if (cps.empty()) return;
    std::vector<int> xs(cps.size());
    // Turns advances into absolute origins: x = 100 with advances 7, 5, 6 gives 100, 107, 112 and
    // a width of 18.
    int pen = x;
    for (size_t i = 0; i < cps.size(); ++i) {
        xs[i] = pen;
        pen += adv[i];
    }
    // Glyph ink may reach outside its advance box, as slanted letters do, so the area to render is
    // widened by half an em plus two pixels on both sides.
    int pad = static_cast<int>(f->emPx / 2) + 2;
    int x0 = x - pad, y0 = baseline - f->ascent - 2;
    int w = width + 2 * pad, h = f->ascent + f->descent + 4;
    // Only the part that can be seen is rendered.
    RECT vis = EffectiveClip(dc).Box();
    // The clip's bounding box limits the rendering work; it says nothing about the clip's exact
    // shape.
    int vx0 = std::max(x0, static_cast<int>(vis.left)), vy0 = std::max(y0, static_cast<int>(vis.top));
    int vx1 = std::min(x0 + w, static_cast<int>(vis.right)), vy1 = std::min(y0 + h, static_cast<int>(vis.bottom));
    // The visibility test comes first, so a run wholly outside the clip box is not recorded
    // either. When recording succeeds no mask is rendered, but the underline and strike-out below
    // are still drawn as rectangles.
    if (vx0 < vx1 && vy0 < vy1 && RecordPrinterText(dc, f, cps, xs, baseline, Solid(dc, dc->st.textColor).color)) {
        // A printed page keeps its text as text.
    } else if (vx0 < vx1 && vy0 < vy1) {
        std::vector<uint8_t> mask;
        // The mask covers just the visible window, while xs and baseline stay in device
        // coordinates; the window origin ties the two together.
        qvfont::RenderGlyphs(f, cps, xs, vx0, vy0, baseline, vx1 - vx0, vy1 - vy0, mask);
        ApplyMask(dc, mask.data(), vx1 - vx0, vx0, vy0, vx1 - vx0, vy1 - vy0, Solid(dc, dc->st.textColor),
                  R2_COPYPEN, true);
    }
    BrushSampler ink = Solid(dc, dc->st.textColor);
    if (f->underline)
        FillRectDevice(dc,
                       RECT{x, baseline + f->underlinePos, x + width,
                            baseline + f->underlinePos + f->underlineThickness},
                       ink, R2_COPYPEN);
    if (f->strikeOut)
        FillRectDevice(dc, RECT{x, baseline - f->strikePos, x + width, baseline - f->strikePos + f->strikeThickness},
                       ink, R2_COPYPEN);
    // Entries are indexes into cps, not pixel positions. Each gets a bar one pixel high just below
    // the baseline and as wide as its advance; indexes outside the run are skipped.
    if (underlineChars)
        for (int i : *underlineChars)
            if (i >= 0 && static_cast<size_t>(i) < cps.size())
                FillRectDevice(dc, RECT{xs[i], baseline + 1, xs[i] + adv[i], baseline + 2}, ink, R2_COPYPEN);
}

// Temporarily narrows the DC's application clip to a device rectangle.
struct ClipScope {
    DC* dc;
    // Empty when the context had no application clip, so that state is restored too and not
    // replaced by an empty region.
    std::optional<RegionData> saved;
    ClipScope(DC* d, const RECT& r) : dc(d), saved(d->st.clip) {
        RegionData rr = RegionData::FromRect(r.left, r.top, r.right, r.bottom);
        // Intersecting means a scope can only shrink the existing clip, never reveal what the
        // caller had clipped away.
        dc->st.clip = dc->st.clip ? RegionData::Combine(*dc->st.clip, rr, RGN_AND) : rr;
    }
    // Restoring in the destructor covers every way out of the block. Scopes must end in reverse
    // order of creation, or an older clip would be overwritten.
    ~ClipScope() { dc->st.clip = saved; }
};

// Works in device pixels from the reference point on: advances first, then alignment, then the
// optional rectangle fill, then the run. Only the final move of the current position returns to
// logical units.
bool TextOutImpl(DC* dc, int x, int y, UINT options, const RECT* rect, const char* text, int count, const INT* dx) {
    // An empty opaque string is the classic solid fill: it needs no font.
    if (count == 0 && (options & ETO_OPAQUE) && rect) {
        FillRectDevice(dc, ToDeviceRect(dc->st, rect->left, rect->top, rect->right, rect->bottom),
                       Solid(dc, dc->st.bkColor), R2_COPYPEN);
        return true;
    }
    qvfont::Realized* f = FontFor(dc);
    std::vector<uint32_t> cps = qvfont::Decode(text, count);
    std::vector<int> adv(cps.size());
    // Spacing from dx replaces the font's advance and takes its sign back after scaling. Code
    // points at or beyond count fall back to the font.
    for (size_t i = 0; i < cps.size(); ++i)
        adv[i] = dx && static_cast<int>(i) < count ? (dx[i] < 0 ? -1 : 1) * ScaleX(dc->st, dx[i]) : f->Advance(cps[i]);
    int width = 0;
    for (int a : adv) width += a;
    UINT align = dc->st.textAlign;
    bool updateCp = align & TA_UPDATECP;
    // With TA_UPDATECP the stored current position is the reference point and the x and y
    // arguments are ignored.
    POINT ref = updateCp ? dc->st.cur : POINT{x, y};
    POINT d = ToDevice(dc->st, ref.x, ref.y);
    int left = d.x;
    // TA_CENTER contains the TA_RIGHT bit, so it needs the full-mask test and must come first;
    // otherwise centered text would be placed as right-aligned. TA_BASELINE and TA_BOTTOM below
    // are related in the same way.
    if ((align & TA_CENTER) == TA_CENTER)
        left = d.x - width / 2;
    else if (align & TA_RIGHT)
        left = d.x - width;
    // By default y is the top of the cell. With y = 50, ascent 12 and descent 3 the baseline is
    // 62; TA_BOTTOM gives 47 and TA_BASELINE gives 50.
    int baseline = d.y + f->ascent;
    if ((align & TA_BASELINE) == TA_BASELINE)
        baseline = d.y;
    else if (align & TA_BOTTOM)
        baseline = d.y - f->descent;

    std::optional<RECT> devRect;
    if (rect) devRect = ToDeviceRect(dc->st, rect->left, rect->top, rect->right, rect->bottom);
    // Painted before the scope below exists, and over the full rectangle, even where no text will
    // land.
    if ((options & ETO_OPAQUE) && devRect) FillRectDevice(dc, *devRect, Solid(dc, dc->st.bkColor), R2_COPYPEN);
    {
        // The inner block ends the scope, and with it the narrowed clip, as soon as the run is
        // drawn.
        std::optional<ClipScope> scope;
        if ((options & ETO_CLIPPED) && devRect) scope.emplace(dc, *devRect);
        // An opaque rectangle already supplied the background, so the run does not paint its own
        // box as well; text reaching past the rectangle gets none.
        bool background = dc->st.bkMode == OPAQUE && !((options & ETO_OPAQUE) && devRect);
        DrawRunDevice(dc, f, cps, adv, left, baseline, background);
    }
    if (updateCp) {
        int lw = UnscaleX(dc->st, width);
        // Centered text leaves the current position where it was. Right-aligned text moves it left
        // by the width and left-aligned text moves it right, so successive calls join up.
        if ((align & TA_CENTER) == TA_CENTER) {
        } else if (align & TA_RIGHT) {
            dc->st.cur.x -= lw;
        } else {
            dc->st.cur.x += lw;
        }
    }
    return true;
}

// ---------------------------------------------------------------------------
// DrawText layout (device units)
// ---------------------------------------------------------------------------
struct Line {
    std::vector<uint32_t> cps;
    std::vector<int> underline;  // indexes of prefixed characters
    // Device pixels as MeasureLine reports them, with tabs expanded if the format asks for it.
    int width = 0;
};

// Marks index the output, after the ampersands are gone. "A&&B &C" becomes "A&B C" with mark 4,
// the position of C. A single ampersand at the end is dropped and marks nothing.
void Prefixes(const std::vector<uint32_t>& in, bool noPrefix, std::vector<uint32_t>& out, std::vector<int>& marks) {
    for (size_t i = 0; i < in.size(); ++i) {
        if (!noPrefix && in[i] == '&') {
            if (i + 1 < in.size() && in[i + 1] == '&') {
                out.push_back('&');
                ++i;
            } else if (i + 1 < in.size()) {
                marks.push_back(static_cast<int>(out.size()));
            }
            continue;
        }
        out.push_back(in[i]);
    }
}

int TabWidth(qvfont::Realized* f, UINT format) {
    // With DT_TABSTOP, bits 8 to 15 hold the tab size in average characters: a 4 there and an
    // average width of 6 gives 24 pixels. Zero falls back to 8.
    int chars = (format & DT_TABSTOP) ? static_cast<int>((format >> 8) & 0xFF) : 8;
    if (chars <= 0) chars = 8;
    // Callers divide by this value, so it must never be zero.
    return std::max(1, chars * f->aveWidth);
}

// Width of a run with tabs expanded, from the line start.
int MeasureLine(qvfont::Realized* f, const std::vector<uint32_t>& cps, UINT format, std::vector<int>* adv) {
    int x = 0;
    int tab = TabWidth(f, format);
    if (adv) adv->assign(cps.size(), 0);
    for (size_t i = 0; i < cps.size(); ++i) {
        int a;
        // Moves to the next multiple of tab, strictly past x. With tab = 48, x = 50 advances 46
        // and x = 48 advances a full 48, so a tab always takes up room. Without DT_EXPANDTABS it
        // is measured like any other character.
        if (cps[i] == '\t' && (format & DT_EXPANDTABS))
            a = (x / tab + 1) * tab - x;
        else
            a = f->Advance(cps[i]);
        if (adv) (*adv)[i] = a;
        x += a;
    }
    return x;
}

// Splits into paragraphs, strips prefixes, wraps if asked, then applies the ellipsis. maxWidth is
// in device pixels. There is always at least one line, even for empty text, so the height is never
// zero lines.
std::vector<Line> Layout(qvfont::Realized* f, const std::vector<uint32_t>& all, UINT format, int maxWidth) {
    std::vector<std::vector<uint32_t>> paragraphs;
    // Line breaks stay in the text as ordinary code points in this mode.
    if (format & DT_SINGLELINE) {
        paragraphs.push_back(all);
    } else {
        std::vector<uint32_t> cur;
        for (size_t i = 0; i < all.size(); ++i) {
            // A carriage return, a line feed or the pair counts as one break: "a\r\n\nb" gives
            // "a", an empty paragraph and "b".
            if (all[i] == '\r' || all[i] == '\n') {
                paragraphs.push_back(cur);
                cur.clear();
                if (all[i] == '\r' && i + 1 < all.size() && all[i + 1] == '\n') ++i;
                continue;
            }
            cur.push_back(all[i]);
        }
        // Pushed even when empty, so text ending in a line break gets a final empty line.
        paragraphs.push_back(cur);
    }
    std::vector<Line> lines;
    bool wrap = (format & DT_WORDBREAK) && !(format & DT_SINGLELINE);
    for (const auto& para : paragraphs) {
        std::vector<uint32_t> cps;
        std::vector<int> marks;
        // Prefixes go before anything is measured, so an ampersand takes no width and cannot
        // affect wrapping. Marks count from the start of this paragraph.
        Prefixes(para, format & DT_NOPREFIX, cps, marks);
        // An empty paragraph is one empty line; the word-wrapping below would
        // take one character past its end.
        if (!wrap || cps.empty()) {
            Line l;
            l.cps = cps;
            l.underline = marks;
            l.width = MeasureLine(f, cps, format, nullptr);
            lines.push_back(std::move(l));
            continue;
        }
        size_t start = 0;
        do {
            // Greedy: take words while they fit; a word wider than the line is cut.
            size_t end = start, lastBreak = start;
            int width = 0;
            bool anyBreak = false;
            int tab = TabWidth(f, format);
            while (end < cps.size()) {
                // The same tab rule as MeasureLine, counted from the start of this line; the two
                // must agree or a wrapped line could measure wider than the fit allowed.
                int a = (cps[end] == '\t' && (format & DT_EXPANDTABS)) ? (width / tab + 1) * tab - width
                                                                        : f->Advance(cps[end]);
                // Spaces may run past the edge, since they are trimmed at a wrap. Requiring end >
                // start lets the first character in at any width, so each pass makes progress even
                // when maxWidth is zero.
                if (width + a > maxWidth && cps[end] != ' ' && end > start) break;
                width += a;
                ++end;
                if (cps[end - 1] == ' ') {
                    lastBreak = end;
                    anyBreak = true;
                }
            }
            // Gives back the partial word. For "one two three" at 10 pixels a character and
            // maxWidth 90, the scan stops after the first "t" of "three" with end 9 and returns to
            // 8. Without a space in the line the word is cut where it stopped fitting.
            if (end < cps.size() && anyBreak) end = lastBreak;
            if (end == start) end = start + 1;
            Line l;
            // The spaces at a wrap point are then removed, so they do not shift centered or
            // right-aligned lines. The last line of a paragraph keeps its trailing spaces.
            l.cps.assign(cps.begin() + static_cast<ptrdiff_t>(start), cps.begin() + static_cast<ptrdiff_t>(end));
            while (!l.cps.empty() && l.cps.back() == ' ' && end < cps.size()) l.cps.pop_back();
            // Keeps the marks that fall inside this line and shifts them to count from its start.
            for (int m : marks)
                if (m >= static_cast<int>(start) && m < static_cast<int>(end)) l.underline.push_back(m - static_cast<int>(start));
            l.width = MeasureLine(f, l.cps, format, nullptr);
            lines.push_back(std::move(l));
            start = end;
            while (start < cps.size() && cps[start] == ' ') ++start;
        } while (start < cps.size());
    }
    if (format & DT_END_ELLIPSIS) {
        for (Line& l : lines) {
            // Applies to every line, not just the last; lines that fit stay as they are. At 10
            // pixels a character and maxWidth 50, "abcdefg" shrinks to "ab...". If even the dots
            // are too wide, they are all that remains.
            if (l.width <= maxWidth) continue;
            std::vector<uint32_t> dots{'.', '.', '.'};
            int dw = MeasureLine(f, dots, format, nullptr);
            while (!l.cps.empty() && MeasureLine(f, l.cps, format, nullptr) + dw > maxWidth) l.cps.pop_back();
            l.cps.insert(l.cps.end(), dots.begin(), dots.end());
            l.width = MeasureLine(f, l.cps, format, nullptr);
        }
    }
    return lines;
}

}  // namespace

}  // namespace qvgdi

using namespace qvgdi;

BOOL TextOutA(HDC h, int x, int y, LPCSTR text, int count) {
    DC* dc = LookupDC(h);
    // Null text is accepted when count is zero.
    if (!dc || count < 0 || (!text && count > 0)) return FALSE;
    return TextOutImpl(dc, x, y, 0, nullptr, text, count, nullptr) ? TRUE : FALSE;
}

BOOL ExtTextOutA(HDC h, int x, int y, UINT options, const RECT* rect, LPCSTR text, UINT count, const INT* dx) {
    DC* dc = LookupDC(h);
    if (!dc || (!text && count > 0)) return FALSE;
    // rect and dx may be null: without rect neither the fill nor the clipping takes place, and
    // without dx the font's own advances are used.
    return TextOutImpl(dc, x, y, options, rect, text, static_cast<int>(count), dx) ? TRUE : FALSE;
}

// Lays the text out in device pixels, then either measures it into rect or draws it. Returns a
// logical height, or 0 for a bad context, a missing rect or missing text.
int DrawTextA(HDC h, LPCSTR text, int count, RECT* rect, UINT format) {
    DC* dc = LookupDC(h);
    if (!dc || !rect || (!text && count != 0)) return 0;
    // A negative count means the text ends at its terminator. The check above has already refused
    // null text here, so strlen gets a real pointer.
    if (count < 0) count = static_cast<int>(std::strlen(text));
    qvfont::Realized* f = FontFor(dc);
    RECT d = ToDeviceRect(dc->st, rect->left, rect->top, rect->right, rect->bottom);
    int lineH = f->Height() + ((format & DT_EXTERNALLEADING) ? f->externalLeading : 0);
    std::vector<Line> lines = Layout(f, qvfont::Decode(text, count), format, d.right - d.left);
    int total = lineH * static_cast<int>(lines.size());
    // Measuring returns before any drawing. Left and top stay, and right and bottom move to the
    // widest line and the total height.
    if (format & DT_CALCRECT) {
        int maxW = 0;
        for (const Line& l : lines) maxW = std::max(maxW, l.width);
        // Both corners are converted and subtracted, so the origin of the mapping cancels out and
        // only the size remains.
        POINT lt = ToLogical(dc->st, d.left, d.top);
        POINT rb = ToLogical(dc->st, d.left + maxW, d.top + total);
        rect->right = rect->left + (rb.x - lt.x);
        rect->bottom = rect->top + (rb.y - lt.y);
        return UnscaleY(dc->st, total);
    }
    int y = d.top;
    bool single = format & DT_SINGLELINE;
    // Vertical placement applies to single-line text only. A 40 pixel rectangle and a 16 pixel
    // line start the text 12 pixels down.
    if (single && (format & DT_VCENTER))
        y = d.top + (d.bottom - d.top - lineH) / 2;
    else if (single && (format & DT_BOTTOM))
        y = d.bottom - lineH;
    {
        std::optional<ClipScope> scope;
        // Clipping to the rectangle is the default, and DT_NOCLIP turns it off. The scope covers
        // all the lines and ends before the return value is worked out.
        if (!(format & DT_NOCLIP)) scope.emplace(dc, d);
        int ly = y;
        for (const Line& l : lines) {
            int x = d.left;
            // A line wider than the rectangle gets a start left of it: 120 pixels centered in 100
            // begins 10 pixels before the left edge.
            if (format & DT_CENTER)
                x = d.left + (d.right - d.left - l.width) / 2;
            else if (format & DT_RIGHT)
                x = d.right - l.width;
            std::vector<int> adv;
            // Measured again to get the advance of each character, which Layout does not keep.
            MeasureLine(f, l.cps, format, &adv);
            // Tabs are shown as spaces so no tab glyph is drawn, while adv still holds the
            // expanded width. The swap has to follow the measuring, or the tab stops would be
            // lost.
            std::vector<uint32_t> shown = l.cps;
            for (uint32_t& c : shown)
                if (c == '\t' && (format & DT_EXPANDTABS)) c = ' ';
            DrawRunDevice(dc, f, shown, adv, x, ly + f->ascent, dc->st.bkMode == OPAQUE,
                          (format & DT_NOPREFIX) ? nullptr : &l.underline);
            ly += lineH;
        }
    }
    // For these two placements the height runs from the top of the rectangle to the bottom of the
    // text: 12 + 16 = 28 in the example above.
    if (single && (format & (DT_VCENTER | DT_BOTTOM))) return UnscaleY(dc->st, y - d.top + lineH);
    return UnscaleY(dc->st, total);
}

namespace {

// Shared by TabbedTextOutA and GetTabbedTextExtentA: lays out tab-separated
// segments; draws when `draw`.
DWORD Tabbed(DC* dc, int x, int y, LPCSTR text, int count, int tabCount, const INT* tabStops, int tabOrigin, bool draw) {
    qvfont::Realized* f = FontFor(dc);
    std::vector<uint32_t> cps = qvfont::Decode(text, count);
    // Eight average characters in device pixels, used when the caller supplies no stops.
    int defaultTab = 8 * f->aveWidth;
    auto nextStop = [&](int pos) {  // logical position relative to tabOrigin
        if (tabCount <= 0 || !tabStops) return (pos / std::max(1, UnscaleX(dc->st, defaultTab)) + 1) *
                                               std::max(1, UnscaleX(dc->st, defaultTab));
        // A single stop repeats at its multiples: with a stop at 50, positions 0 to 49 go to 50,
        // and 50 goes to 100. The lower bound of 1 prevents division by zero.
        if (tabCount == 1) return (pos / std::max(1, tabStops[0]) + 1) * std::max(1, tabStops[0]);
        // Several stops are taken as listed, and the first one beyond pos wins, so they should be
        // in ascending order. Past the last stop a tab is as wide as a space.
        for (int i = 0; i < tabCount; ++i)
            if (tabStops[i] > pos) return static_cast<int>(tabStops[i]);
        return pos + UnscaleX(dc->st, f->Advance(' '));
    };
    // Segment positions in logical units from x.
    struct Seg {
        size_t from, to;
        int at;
    };
    std::vector<Seg> segs;
    // Stops count from tabOrigin, so pos does too; adding tabOrigin back gives the logical x
    // stored in a segment.
    int pos = x - tabOrigin;
    size_t start = 0;
    // Runs one step past the end to close the last segment. Tabs belong to no segment, so they
    // move the position without being drawn.
    for (size_t i = 0; i <= cps.size(); ++i) {
        if (i == cps.size() || cps[i] == '\t') {
            segs.push_back(Seg{start, i, pos + tabOrigin});
            pos += UnscaleX(dc->st, RunWidth(f, cps, start, i));
            if (i < cps.size()) pos = nextStop(pos);
            start = i + 1;
        }
    }
    // Includes the gaps left by tabs, also one after the last visible character.
    int width = pos + tabOrigin - x;
    int height = UnscaleY(dc->st, f->Height());
    if (draw) {
        POINT d = ToDevice(dc->st, x, y);
        UINT align = dc->st.textAlign;
        int baseline = d.y + f->ascent;
        if ((align & TA_BASELINE) == TA_BASELINE)
            baseline = d.y;
        else if (align & TA_BOTTOM)
            baseline = d.y - f->descent;
        // Painted once across the full width so the tab gaps are covered too. The segments are
        // then drawn without a background, which could otherwise cover ink of a neighbour.
        if (dc->st.bkMode == OPAQUE) {
            POINT e = ToDevice(dc->st, x + width, y);
            FillRectDevice(dc, RECT{d.x, baseline - f->ascent, e.x, baseline + f->descent}, Solid(dc, dc->st.bkColor),
                           R2_COPYPEN);
        }
        for (const Seg& s : segs) {
            std::vector<uint32_t> part(cps.begin() + static_cast<ptrdiff_t>(s.from),
                                       cps.begin() + static_cast<ptrdiff_t>(s.to));
            std::vector<int> adv(part.size());
            for (size_t i = 0; i < part.size(); ++i) adv[i] = f->Advance(part[i]);
            // Each segment converts its own logical start, so drawing lines up with the stops and
            // rounding does not build up from one segment to the next.
            DrawRunDevice(dc, f, part, adv, ToDevice(dc->st, s.at, y).x, baseline, false);
        }
    }
    // Width goes in the low word and height in the high word, cut to 16 bits each.
    return MAKELONG(static_cast<WORD>(width), static_cast<WORD>(height));
}

}  // namespace

LONG TabbedTextOutA(HDC h, int x, int y, LPCSTR text, int count, int tabCount, const INT* tabStops, int tabOrigin) {
    DC* dc = LookupDC(h);
    if (!dc || (!text && count > 0) || count < 0) return 0;
    return static_cast<LONG>(Tabbed(dc, x, y, text, count, tabCount, tabStops, tabOrigin, true));
}

DWORD GetTabbedTextExtentA(HDC h, LPCSTR text, int count, int tabCount, const INT* tabStops) {
    DC* dc = LookupDC(h);
    if (!dc || (!text && count > 0) || count < 0) return 0;
    // With x and the tab origin both 0, the stops count from the start of the text.
    return Tabbed(dc, 0, 0, text, count, tabCount, tabStops, 0, false);
}

BOOL GetTextExtentPoint32A(HDC h, LPCSTR text, int count, SIZE* size) {
    DC* dc = LookupDC(h);
    if (!dc || !size || count < 0 || (!text && count > 0)) return FALSE;
    qvfont::Realized* f = FontFor(dc);
    std::vector<uint32_t> cps = qvfont::Decode(text, count);
    // The device sum is converted once, not character by character, so rounding errors do not add
    // up.
    size->cx = UnscaleX(dc->st, RunWidth(f, cps, 0, cps.size()));
    size->cy = UnscaleY(dc->st, f->Height());
    return TRUE;
}

BOOL GetTextExtentPointA(HDC h, LPCSTR text, int count, SIZE* size) { return GetTextExtentPoint32A(h, text, count, size); }

// Finds the longest prefix, in bytes, whose logical extent is at most maxExtent. A false result
// means bad arguments or a code page other than 1252; fit and width are then untouched and the
// caller has to measure another way.
bool QvFitTextByBytes(HDC h, const char* text, int count, int maxExtent, int* fit, int* width) {
    DC* dc = LookupDC(h);
    if (!dc || !fit || !width || count < 0 || (!text && count > 0) || QvSystemCodePage() != 1252) return false;
    qvfont::Realized* f = FontFor(dc);
    // The code point of each byte, decoded once.
    static const std::array<uint32_t, 256> codePoints = [] {
        // Built on the first call that gets past the code page check, then reused. Entries Decode
        // does not supply stay zero.
        std::array<uint32_t, 256> table{};
        char bytes[256];
        for (int b = 0; b < 256; ++b) bytes[b] = static_cast<char>(b);
        const std::vector<uint32_t> cps = qvfont::Decode(bytes, 256);
        for (size_t b = 0; b < table.size() && b < cps.size(); ++b) table[b] = cps[b];
        return table;
    }();
    // Where logical and device units are one to one (as on a screen or memory
    // context), UnscaleX answers the advance itself: no division per byte.
    const bool oneToOne = dc->st.xf.wExt.cx == dc->st.xf.vExt.cx && dc->st.xf.vExt.cx != 0;
    // In code page 1252 each byte is one character, so the extent of a prefix
    // one byte longer is that of the prefix plus the byte's advance, and
    // extents only grow: the first byte that overflows ends the prefix.
    int advance = 0;
    *fit = 0;
    *width = 0;
    for (int at = 0; at < count; ++at) {
        const uint32_t cp = codePoints[static_cast<unsigned char>(text[at])];
        // Code points in the font's Latin table take a quick lookup; a negative entry, or one
        // beyond the table, goes through Advance.
        const int known = cp < qvfont::Realized::kLatinAdvances ? f->latinAdvances[cp] : -1;
        const int next = advance + (known >= 0 ? known : f->Advance(cp));
        // The running total is converted, not the single advance, so the width rounds the same way
        // as GetTextExtentPoint32A.
        const int w = oneToOne ? std::abs(next) : UnscaleX(dc->st, next);
        // fit and width still describe the last prefix that fitted. Advances 7, 8, 6 with
        // maxExtent 20 on a one-to-one context give totals 7, 15, 21, so fit is 2 and width is 15.
        if (w > maxExtent) return true;
        advance = next;
        *fit = at + 1;
        *width = w;
    }
    return true;
}

BOOL GetTextMetricsA(HDC h, TEXTMETRICA* tm) {
    DC* dc = LookupDC(h);
    if (!dc || !tm) return FALSE;
    qvfont::Realized* f = FontFor(dc);
    const DCState& st = dc->st;
    *tm = TEXTMETRICA{};
    tm->tmAscent = UnscaleY(st, f->ascent);
    tm->tmDescent = UnscaleY(st, f->descent);
    tm->tmHeight = UnscaleY(st, f->Height());
    tm->tmInternalLeading = UnscaleY(st, f->internalLeading);
    tm->tmExternalLeading = UnscaleY(st, f->externalLeading);
    tm->tmAveCharWidth = UnscaleX(st, f->aveWidth);
    tm->tmMaxCharWidth = UnscaleX(st, f->maxWidth);
    tm->tmWeight = f->weight;
    tm->tmOverhang = 0;
    tm->tmDigitizedAspectX = DeviceDpi(dc);
    tm->tmDigitizedAspectY = DeviceDpi(dc);
    tm->tmFirstChar = 0x20;
    tm->tmLastChar = 0xFF;
    tm->tmDefaultChar = 0x1F;
    tm->tmBreakChar = 0x20;
    tm->tmItalic = f->italic ? 0xFF : 0;
    tm->tmUnderlined = f->underline ? 0xFF : 0;
    tm->tmStruckOut = f->strikeOut ? 0xFF : 0;
    // The pitch bit is set for variable-pitch fonts.
    tm->tmPitchAndFamily = static_cast<BYTE>(f->family_bits | TMPF_TRUETYPE | TMPF_VECTOR |
                                             (f->fixedPitch ? 0 : TMPF_FIXED_PITCH));
    tm->tmCharSet = dc->st.font ? dc->st.font->lf.lfCharSet : ANSI_CHARSET;
    // DEFAULT_CHARSET is a request to the font mapper, not a real character set, so it is reported
    // as ANSI.
    if (tm->tmCharSet == DEFAULT_CHARSET) tm->tmCharSet = ANSI_CHARSET;
    return TRUE;
}

int GetTextFaceA(HDC h, int size, LPSTR face) {
    DC* dc = LookupDC(h);
    if (!dc) return 0;
    const std::string& name = FontFor(dc)->reportFace;
    // A null buffer asks for the size needed, terminator included. The copying path returns the
    // length without it.
    if (!face) return static_cast<int>(name.size()) + 1;
    if (size <= 0) return 0;
    // One byte is kept for the terminator: a 10 character name and a size of 8 copy 7 characters
    // and return 7.
    size_t n = std::min(name.size(), static_cast<size_t>(size - 1));
    std::memcpy(face, name.data(), n);
    face[n] = '\0';
    return static_cast<int>(n);
}

BOOL GetCharWidthA(HDC h, UINT first, UINT last, INT* widths) {
    DC* dc = LookupDC(h);
    // The upper limit keeps every code a single byte and lets the loop below end. widths must have
    // room for last - first + 1 values.
    if (!dc || !widths || first > last || last > 0xFF) return FALSE;
    qvfont::Realized* f = FontFor(dc);
    for (UINT c = first; c <= last; ++c) {
        char ch = static_cast<char>(c);
        std::vector<uint32_t> cp = qvfont::Decode(&ch, 1);
        // A byte that decodes to nothing is given width 0.
        widths[c - first] = UnscaleX(dc->st, cp.empty() ? 0 : f->Advance(cp[0]));
    }
    return TRUE;
}

BOOL GetCharWidth32A(HDC h, UINT first, UINT last, INT* widths) { return GetCharWidthA(h, first, last, widths); }

// Without a family name, calls proc once per family with a representative style; with one, once
// per style of that family. A zero from proc stops the walk and becomes the result.
int EnumFontFamiliesA(HDC h, LPCSTR family, FONTENUMPROCA proc, LPARAM lParam) {
    DC* dc = LookupDC(h);
    if (!dc || !proc) return 0;
    auto call = [&](const char* face, const std::string& realFamily, const qvfont::StyleInfo& style) {
        ENUMLOGFONTA elf{};
        // The structure starts zeroed and the copy stops one short of the array, so the name is
        // always terminated. The other name copies here rely on the same thing.
        std::strncpy(elf.elfLogFont.lfFaceName, face, LF_FACESIZE - 1);
        LOGFONTA probe{};
        std::strncpy(probe.lfFaceName, realFamily.c_str(), LF_FACESIZE - 1);
        // Metrics come from a probe realized at a fixed character height of 16 pixels, not from
        // the font or scaling of the context.
        probe.lfHeight = -16;
        probe.lfWeight = style.weight;
        probe.lfItalic = style.italic;
        qvfont::Realized* f = qvfont::Realize(probe);
        elf.elfLogFont.lfHeight = f->Height();
        elf.elfLogFont.lfWidth = f->aveWidth;
        elf.elfLogFont.lfWeight = style.weight;
        elf.elfLogFont.lfItalic = style.italic ? 1 : 0;
        elf.elfLogFont.lfCharSet = ANSI_CHARSET;
        elf.elfLogFont.lfOutPrecision = OUT_STROKE_PRECIS;
        elf.elfLogFont.lfClipPrecision = 2;
        elf.elfLogFont.lfQuality = DRAFT_QUALITY;
        elf.elfLogFont.lfPitchAndFamily =
            static_cast<BYTE>(f->family_bits | (f->fixedPitch ? FIXED_PITCH : VARIABLE_PITCH));
        // The Regular style leaves the family name bare; any other is appended, as in a family
        // name followed by "Bold".
        std::string full = realFamily + (style.style == "Regular" ? "" : " " + style.style);
        std::strncpy(reinterpret_cast<char*>(elf.elfFullName), full.c_str(), LF_FULLFACESIZE - 1);
        std::strncpy(reinterpret_cast<char*>(elf.elfStyle), style.style.c_str(), LF_FACESIZE - 1);
        NEWTEXTMETRICA ntm{};
        ntm.tmHeight = f->Height();
        ntm.tmAscent = f->ascent;
        ntm.tmDescent = f->descent;
        ntm.tmInternalLeading = f->internalLeading;
        ntm.tmExternalLeading = f->externalLeading;
        ntm.tmAveCharWidth = f->aveWidth;
        ntm.tmMaxCharWidth = f->maxWidth;
        ntm.tmWeight = style.weight;
        ntm.tmDigitizedAspectX = 96;
        ntm.tmDigitizedAspectY = 96;
        ntm.tmFirstChar = 0x20;
        ntm.tmLastChar = 0xFF;
        ntm.tmDefaultChar = 0x1F;
        ntm.tmBreakChar = 0x20;
        ntm.tmItalic = style.italic ? 0xFF : 0;
        ntm.tmPitchAndFamily =
            static_cast<BYTE>(f->family_bits | TMPF_TRUETYPE | TMPF_VECTOR | (f->fixedPitch ? 0 : TMPF_FIXED_PITCH));
        ntm.tmCharSet = ANSI_CHARSET;
        ntm.ntmSizeEM = 2048;
        ntm.ntmCellHeight = static_cast<UINT>(f->Height());
        ntm.ntmAvgWidth = static_cast<UINT>(f->aveWidth);
        // The extended structures begin with the fields of the plain ones, so a callback can read
        // them through the base types.
        return proc(reinterpret_cast<const LOGFONTA*>(&elf), reinterpret_cast<const TEXTMETRICA*>(&ntm),
                    TRUETYPE_FONTTYPE, lParam);
    };
    // Stays 1 when there is nothing to enumerate, so that case differs from a callback that
    // stopped with 0.
    int last = 1;
    if (!family || !*family) {
        for (const std::string& fam : qvfont::Families()) {
            std::vector<qvfont::StyleInfo> styles = qvfont::Styles(fam);
            // Prefers an upright style of normal weight, then the first style listed, then a
            // made-up Regular, so a family without styles is still reported.
            qvfont::StyleInfo regular = styles.empty() ? qvfont::StyleInfo{"Regular", FW_NORMAL, false} : styles[0];
            for (const auto& s : styles)
                if (s.weight == FW_NORMAL && !s.italic) regular = s;
            last = call(fam.c_str(), fam, regular);
            if (!last) break;
        }
        return last;
    }
    // An unknown name returns 1 without a call to proc.
    std::string real = qvfont::KnownFamily(family);
    if (real.empty()) return last;
    for (const auto& s : qvfont::Styles(real)) {
        // Reports the name the caller asked for, which may differ from the real family, while the
        // metrics and full name come from the real one.
        last = call(family, real, s);
        if (!last) break;
    }
    return last;
}
