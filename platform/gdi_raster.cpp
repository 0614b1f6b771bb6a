// Pixel work of the drawing layer: brushes and mix modes on the pixel buffer,
// lines (own Bresenham, last point excluded), shapes rasterised by cairo without
// antialiasing into coverage masks, rectangle helpers and pattern blits.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <functional>

#include "platform/gdi_internal.h"

#include "platform/winuser.h"  // GetSysColor

namespace qvgdi {

namespace {

// Rectangles are half-open, so ones that only touch do not intersect: {0,0,10,10} and {10,0,20,10}
// give left 10 and right 10, hence false. The output is written even then, so callers must test
// the result before using it.
bool IntersectRect(RECT& out, const RECT& a, const RECT& b) {
    out.left = std::max(a.left, b.left);
    out.top = std::max(a.top, b.top);
    out.right = std::min(a.right, b.right);
    out.bottom = std::min(a.bottom, b.bottom);
    return out.left < out.right && out.top < out.bottom;
}

// Expects x and y already reduced to the 8x8 cell (0 to 7). The horizontal and vertical hatches
// occupy the last row or column of the cell, and an unknown hatch yields no line pixels, so only
// the background part remains.
uint32_t HatchBit(int hatch, int x, int y) {
    switch (hatch) {
    case HS_HORIZONTAL: return y == 7;
    case HS_VERTICAL: return x == 7;
    case HS_FDIAGONAL: return x == y;
    case HS_BDIAGONAL: return x + y == 7;
    case HS_CROSS: return x == 7 || y == 7;
    case HS_DIAGCROSS: return x == y || x + y == 7;
    default: return 0;
    }
}

}  // namespace

// Resolves a brush once, against the DC's present colours and background mode, into a single
// colour or an 8x8 table, so the pixel loops need no brush lookups. The none flag is cleared only
// after the null test; drawing routines take it as "nothing to paint".
BrushSampler MakeSampler(DC* dc, Brush* b, bool mono) {
    BrushSampler s;
    s.orgX = dc->st.brushOrg.x;
    s.orgY = dc->st.brushOrg.y;
    if (!b || b->style == BS_NULL) return s;
    s.none = false;
    // Colours are reduced for monochrome targets here, before they are stored, which lets the copy
    // paths write sampled values to the canvas as they are.
    auto fix = [&](uint32_t p) { return mono ? MonoOf(p) : p; };
    if (b->style == BS_SOLID) {
        s.solid = true;
        s.color = fix(FromColorRef(ResolveColor(dc, b->color)));
        return s;
    }
    s.solid = false;
    uint32_t text = fix(FromColorRef(ResolveColor(dc, dc->st.textColor)));
    uint32_t bk = fix(FromColorRef(ResolveColor(dc, dc->st.bkColor)));
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            int i = y * 8 + x;
            if (b->style == BS_HATCHED) {
                if (HatchBit(b->hatch, x, y)) {
                    s.pattern[i] = fix(FromColorRef(ResolveColor(dc, b->color)));
                    s.present[i] = true;
                } else {
                    s.pattern[i] = bk;
                    // The gaps between hatch lines are painted in the background colour only in
                    // OPAQUE mode. Otherwise the cell is marked absent and the fill loops leave
                    // that pixel alone.
                    s.present[i] = dc->st.bkMode == OPAQUE;
                }
            } else if (b->monoPattern) {
                // Monochrome patterns: 0 bits take the text colour, 1 bits the background.
                s.pattern[i] = b->monoBits[i] ? bk : text;
                s.present[i] = true;
            } else {
                s.pattern[i] = fix(b->pattern[i]);
                s.present[i] = true;
            }
        }
    return s;
}

// Takes a half-open device rectangle and clips it against each rectangle of the effective clip.
// Empty or inverted rectangles are ignored, and callers rely on this: insetting a 3 pixel wide box
// by a 2 pixel border gives right < left, which must draw nothing.
void FillRectDevice(DC* dc, const RECT& r, const BrushSampler& s, int rop2) {
    if (s.none || r.left >= r.right || r.top >= r.bottom) return;
    Canvas c = GetCanvas(dc);
    if (!c.base) return;
    RegionData clip = EffectiveClip(dc);
    bool wrote = false;
    for (const RECT& cr : clip.Rects()) {
        RECT a;
        if (!IntersectRect(a, cr, r)) continue;
        wrote = true;
        for (int y = a.top; y < a.bottom; ++y) {
            uint32_t* p = c.At(a.left, y);
            // A solid copy does not depend on the destination, so whole rows can be stored at
            // once. Monochrome canvases may come this way too, since the sampler's colour has
            // already been reduced.
            if (s.solid && rop2 == R2_COPYPEN) {
                // wchar_t is 32 bits here, and the C library's wmemset is its
                // fastest way of storing one 32-bit value many times.
                static_assert(sizeof(wchar_t) == sizeof(uint32_t), "32-bit wchar_t");
                std::wmemset(reinterpret_cast<wchar_t*>(p), static_cast<wchar_t>(s.color),
                             static_cast<size_t>(a.right - a.left));
                continue;
            }
            // Monochrome canvases are left to the general loop below. On colour ones, only the
            // colour bits are flipped, so a second identical fill restores the pixels.
            if (s.solid && rop2 == R2_XORPEN && !c.mono) {
                // Rop2 keeps the alpha byte opaque.
                const uint32_t flip = s.color & 0x00FFFFFFu;
                for (int i = 0; i < a.right - a.left; ++i) p[i] = (p[i] ^ flip) | 0xFF000000u;
                continue;
            }
            for (int x = a.left; x < a.right; ++x, ++p) {
                uint32_t col;
                if (!s.Sample(x, y, col)) continue;
                *p = rop2 == R2_COPYPEN ? col : Rop2(rop2, col, *p);
            }
        }
    }
    FinishCanvas(dc, wrote);
}

// Paints through a w by h block of coverage bytes whose top left corner lies at device position
// (x0, y0). Zero coverage leaves the pixel alone and 255 takes the brush fully; values between are
// blended or cut at 128, depending on the mode.
void ApplyMask(DC* dc, const uint8_t* mask, int maskStride, int x0, int y0, int w, int h, const BrushSampler& s,
               int rop2, bool antialias) {
    if (s.none || w <= 0 || h <= 0) return;
    Canvas c = GetCanvas(dc);
    if (!c.base) return;
    RegionData clip = EffectiveClip(dc);
    RECT box{x0, y0, x0 + w, y0 + h};
    // Blending makes sense only for a plain copy onto colour pixels. A mix mode or a one-bit
    // result has no partial form, so there the coverage becomes a yes or no at 128.
    bool blend = antialias && rop2 == R2_COPYPEN && !c.mono;
    bool wrote = false;
    for (const RECT& cr : clip.Rects()) {
        RECT a;
        if (!IntersectRect(a, cr, box)) continue;
        wrote = true;
        for (int y = a.top; y < a.bottom; ++y) {
            // Clipping may cut off the start of the mask, so the read position moves along with
            // it: with x0 = 10 and a clip starting at 14, each row begins at mask byte 4.
            const uint8_t* m = mask + static_cast<size_t>(y - y0) * maskStride + (a.left - x0);
            uint32_t* p = c.At(a.left, y);
            for (int x = a.left; x < a.right; ++x, ++p, ++m) {
                unsigned cov = *m;
                if (cov == 0) continue;
                uint32_t col;
                if (!s.Sample(x, y, col)) continue;
                if (cov == 255 || (!blend && cov >= 128)) {
                    *p = rop2 == R2_COPYPEN ? col : Rop2(rop2, col, *p);
                } else if (blend) {
                    uint32_t d = *p;
                    uint32_t out = 0xFF000000u;
                    for (int shift = 0; shift <= 16; shift += 8) {
                        unsigned sc = (col >> shift) & 0xFF, dcv = (d >> shift) & 0xFF;
                        // The 127 rounds to the nearest value instead of downwards. Source 255
                        // over destination 0 at coverage 128 gives (32640 + 0 + 127) / 255 = 128.
                        unsigned v = (sc * cov + dcv * (255 - cov) + 127) / 255;
                        out |= v << shift;
                    }
                    *p = out;
                }
            }
        }
    }
    FinishCanvas(dc, wrote);
}

// Both vectors run in parallel: colors must have an entry for every point. Points are in device
// coordinates and are clipped one by one. A point listed twice is applied twice, which shows under
// a mix mode such as XOR.
void ApplyPixels(DC* dc, const std::vector<POINT>& pts, const std::vector<uint32_t>& colors, int rop2) {
    if (pts.empty()) return;
    Canvas c = GetCanvas(dc);
    if (!c.base) return;
    RegionData clip = EffectiveClip(dc);
    bool wrote = false;
    for (size_t i = 0; i < pts.size(); ++i) {
        const POINT& pt = pts[i];
        if (!clip.Contains(pt.x, pt.y)) continue;
        uint32_t col = c.mono ? MonoOf(colors[i]) : colors[i];
        uint32_t* p = c.At(pt.x, pt.y);
        *p = rop2 == R2_COPYPEN ? col : Rop2(rop2, col, *p);
        wrote = true;
    }
    FinishCanvas(dc, wrote);
}

namespace {

// ---------------------------------------------------------------------------
// Coverage masks from cairo paths (no antialiasing: pixel centres decide)
// ---------------------------------------------------------------------------
struct Mask {
    // The frame is in device coordinates and the rows in a are packed with stride w. An empty a
    // means there is nothing to draw.
    int x0 = 0, y0 = 0, w = 0, h = 0;
    std::vector<uint8_t> a;
    // Positions outside the frame count as uncovered, so masks with different frames can be
    // compared, and an empty mask behaves as no coverage anywhere.
    uint8_t At(int x, int y) const {
        if (x < x0 || y < y0 || x >= x0 + w || y >= y0 + h) return 0;
        return a[static_cast<size_t>(y - y0) * w + (x - x0)];
    }
};

// The path callback works in device coordinates; a positive strokeWidth strokes the path,
// otherwise it is filled. Only the part of box inside the clip's bounding box is rendered, so a
// huge shape mostly out of view needs only a small surface. The exact clip shape is applied later,
// in ApplyMask.
Mask RenderMask(DC* dc, RECT box, const std::function<void(cairo_t*)>& path, bool evenOdd, double strokeWidth) {
    Mask m;
    RECT limit = EffectiveClip(dc).Box();
    RECT a;
    // With no overlap the mask stays empty, and ApplyMaskObj then returns without touching the
    // canvas.
    if (!IntersectRect(a, box, limit)) return m;
    m.x0 = a.left;
    m.y0 = a.top;
    m.w = a.right - a.left;
    m.h = a.bottom - a.top;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, m.w, m.h);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    // Moves device position (x0, y0) to the surface's first pixel, so callbacks need not know
    // where the mask was cut.
    cairo_translate(cr, -m.x0, -m.y0);
    path(cr);
    cairo_set_source_rgba(cr, 0, 0, 0, 1);
    if (strokeWidth > 0) {
        // cairo applies the line width under the transformation in force at the stroke, so a
        // callback that scales for an ellipse must restore the matrix first, or the pen would be
        // stretched as well.
        cairo_set_line_width(cr, strokeWidth);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_stroke(cr);
    } else {
        cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    // cairo requires a flush before the pixel memory of a surface is read directly.
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    // cairo pads A8 rows to a multiple of four bytes, while Mask rows are packed. A 5 pixel row
    // has a stride of 8, so rows are copied singly and the padding is dropped.
    m.a.resize(static_cast<size_t>(m.w) * m.h);
    for (int y = 0; y < m.h; ++y)
        std::copy(data + static_cast<size_t>(y) * stride, data + static_cast<size_t>(y) * stride + m.w,
                  m.a.begin() + static_cast<ptrdiff_t>(y) * m.w);
    cairo_surface_destroy(s);
    return m;
}

// Antialiasing is off because RenderMask yields only uncovered or fully covered pixels.
void ApplyMaskObj(DC* dc, const Mask& m, const BrushSampler& s, int rop2) {
    if (m.a.empty()) return;
    ApplyMask(dc, m.a.data(), m.w, m.x0, m.y0, m.w, m.h, s, rop2, false);
}

// outer minus inner, in outer's frame.
Mask Subtract(const Mask& outer, const Mask& inner) {
    // Working on a copy keeps outer's frame and size. An empty inner takes nothing away, so the
    // whole outer shape remains.
    Mask r = outer;
    for (int y = 0; y < r.h; ++y)
        for (int x = 0; x < r.w; ++x)
            if (inner.At(r.x0 + x, r.y0 + y)) r.a[static_cast<size_t>(y) * r.w + x] = 0;
    return r;
}

// Used for pens and fixed colours. The brush origin is not set, because a single colour has no
// pattern to align.
BrushSampler SolidSampler(DC* dc, COLORREF c, bool mono) {
    BrushSampler s;
    s.none = false;
    s.solid = true;
    s.color = FromColorRef(ResolveColor(dc, c));
    if (mono) s.color = MonoOf(s.color);
    return s;
}

bool MonoTarget(DC* dc) { return GetCanvas(dc).mono; }

// Widths 0 and 1 stay one device pixel under every mapping. Wider pens are scaled by the
// horizontal factor alone and never fall below one pixel, even if scaling rounds them to 0.
int PenWidthDevice(DC* dc) {
    Pen* p = dc->st.pen;
    if (!p || p->width <= 1) return 1;
    return std::max(1, ScaleX(dc->st, p->width));
}

// A missing pen counts as a null pen. The line and border code reads dc->st.pen without a check of
// its own, so this test has to come first.
bool PenNull(DC* dc) { return !dc->st.pen || dc->st.pen->style == PS_NULL; }

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------
struct StyleState {
    // Number of pixels stepped so far along a line, gaps included. Passing one StyleState through
    // several segments carries the dash pattern round the corners.
    int pos = 0;
};

// Lists hold alternating run lengths in pixels, starting with a drawn run: dashdot is 9 on, 6 off,
// 3 on, 6 off, a period of 24. An empty list means an unbroken line.
const std::vector<int>& DashPattern(int style) {
    static const std::vector<int> dash{18, 6}, dot{3, 3}, dashdot{9, 6, 3, 6}, dashdotdot{9, 3, 3, 3, 3, 3}, none{};
    switch (style) {
    case PS_DASH: return dash;
    case PS_DOT: return dot;
    case PS_DASHDOT: return dashdot;
    case PS_DASHDOTDOT: return dashdotdot;
    default: return none;
    }
}

// One-pixel line from a to b, b excluded, in device coordinates.
void CosmeticLine(DC* dc, POINT a, POINT b, StyleState& style) {
    // Must not be reached without a pen; DeviceLine and Rectangle test PenNull beforehand.
    Pen* pen = dc->st.pen;
    const std::vector<int>& dash = DashPattern(pen->style);
    int period = 0;
    for (int d : dash) period += d;
    uint32_t on = FromColorRef(ResolveColor(dc, pen->color));
    uint32_t off = FromColorRef(ResolveColor(dc, dc->st.bkColor));
    bool drawGaps = dc->st.bkMode == OPAQUE;
    std::vector<POINT> pts;
    std::vector<uint32_t> cols;
    int dx = std::abs(b.x - a.x), dy = std::abs(b.y - a.y);
    int sx = a.x < b.x ? 1 : -1, sy = a.y < b.y ? 1 : -1;
    // One pixel per step along the longer axis. Leaving out b lets the next segment start there
    // without drawing the joint twice, which XOR would undo. Equal end points give n = 0 and draw
    // nothing.
    int n = std::max(dx, dy);
    pts.reserve(static_cast<size_t>(n));
    int x = a.x, y = a.y;
    int err = 0;
    for (int i = 0; i < n; ++i) {
        bool isOn = true;
        if (period) {
            // Finds the run that holds the current position; even entries are drawn, odd ones are
            // gaps. For {18, 6} at pos 20, 20 is not below 18 but is below 24, so entry 1 applies
            // and the pixel is a gap.
            int k = style.pos % period, acc = 0;
            for (size_t j = 0; j < dash.size(); ++j) {
                acc += dash[j];
                if (k < acc) {
                    isOn = (j % 2) == 0;
                    break;
                }
            }
            ++style.pos;
        }
        // Gaps are painted in the background colour in OPAQUE mode and skipped otherwise, but the
        // position has advanced in both cases.
        if (isOn || drawGaps) {
            pts.push_back(POINT{x, y});
            cols.push_back(isOn ? on : off);
        }
        // Integer Bresenham with the error doubled to avoid fractions; an exact half stays on the
        // old row. From (0,0) to (4,2) the error goes 4, 8 (step, back to 0), 4, 8, and the pixels
        // are (0,0), (1,0), (2,1), (3,1).
        if (dx >= dy) {
            x += sx;
            err += 2 * dy;
            if (err > dx) {
                y += sy;
                err -= 2 * dx;
            }
        } else {
            y += sy;
            err += 2 * dx;
            if (err > dy) {
                x += sx;
                err -= 2 * dy;
            }
        }
    }
    ApplyPixels(dc, pts, cols, dc->st.rop2);
}

void WideLine(DC* dc, POINT a, POINT b, int width) {
    // Growing by the full width leaves room for the round caps, which reach half the width past
    // the ends. The extra 1 is there because right and bottom are exclusive.
    RECT box{std::min(a.x, b.x) - width, std::min(a.y, b.y) - width, std::max(a.x, b.x) + width + 1,
             std::max(a.y, b.y) + width + 1};
    Mask m = RenderMask(
        dc, box,
        [&](cairo_t* cr) {
            // The half pixel puts the ends on pixel centres, so the stroke spreads evenly around
            // the addressed pixels.
            cairo_move_to(cr, a.x + 0.5, a.y + 0.5);
            cairo_line_to(cr, b.x + 0.5, b.y + 0.5);
        },
        false, width);
    // Wide lines are always solid in the pen colour; the dash style is not consulted.
    ApplyMaskObj(dc, m, SolidSampler(dc, dc->st.pen->color, MonoTarget(dc)), dc->st.rop2);
}

// Takes device coordinates. Only one-pixel lines use and advance the dash state.
void DeviceLine(DC* dc, POINT a, POINT b, StyleState& style) {
    if (PenNull(dc)) return;
    int w = PenWidthDevice(dc);
    if (w <= 1)
        CosmeticLine(dc, a, b, style);
    else
        WideLine(dc, a, b, w);
}

// ---------------------------------------------------------------------------
// Closed shapes: interior with the brush, border with the pen (inside the box)
// ---------------------------------------------------------------------------
using PathFn = std::function<void(cairo_t*, double l, double t, double r, double b)>;

// Builds one mask for the interior and one for the border, with no pixel in common, so a mix mode
// such as XOR acts once on each pixel. The path is called with different boxes and has to derive
// its shape from the l, t, r, b it receives, not from the original rectangle.
void ShapeInBox(DC* dc, RECT d, const PathFn& path) {
    if (d.right - d.left < 1 || d.bottom - d.top < 1) return;
    bool mono = MonoTarget(dc);
    BrushSampler brush = MakeSampler(dc, dc->st.brush, mono);
    // Without a pen the shape loses one pixel at the right and bottom, the same rule as in
    // Rectangle.
    if (PenNull(dc)) {
        Mask in = RenderMask(
            dc, d, [&](cairo_t* cr) { path(cr, d.left, d.top, d.right - 1, d.bottom - 1); }, false, 0);
        ApplyMaskObj(dc, in, brush, dc->st.rop2);
        return;
    }
    int w = PenWidthDevice(dc);
    Mask outer = RenderMask(dc, d, [&](cairo_t* cr) { path(cr, d.left, d.top, d.right, d.bottom); }, false, 0);
    Mask inner;
    // If the border uses up the box, inner stays empty: the brush draws nothing and the pen fills
    // the whole shape. With a width of 10 and a pen of 5, 10 > 10 fails and there is no interior.
    if (d.right - d.left > 2 * w && d.bottom - d.top > 2 * w)
        inner = RenderMask(
            dc, d, [&](cairo_t* cr) { path(cr, d.left + w, d.top + w, d.right - w, d.bottom - w); }, false, 0);
    ApplyMaskObj(dc, inner, brush, dc->st.rop2);
    ApplyMaskObj(dc, Subtract(outer, inner), SolidSampler(dc, dc->st.pen->color, mono), dc->st.rop2);
}

void EllipsePath(cairo_t* cr, double l, double t, double r, double b) {
    double rx = (r - l) / 2, ry = (b - t) / 2;
    // Scaling by zero would put the cairo context into an error state, so a flat box adds no path
    // at all.
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr);
    cairo_translate(cr, l + rx, t + ry);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
    // The points already added keep their place when the matrix is restored; only later
    // operations, such as the stroke, see the old scale.
    cairo_restore(cr);
}

void RoundRectPath(cairo_t* cr, double l, double t, double r, double b, double ew, double eh) {
    // Radii are limited to half the box so that opposite corners cannot overlap: a corner width of
    // 30 in a box 20 wide gives min(15, 10) = 10. A radius of zero falls back to a plain
    // rectangle.
    double rx = std::min(ew / 2, (r - l) / 2), ry = std::min(eh / 2, (b - t) / 2);
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, l, t, r - l, b - t);
        return;
    }
    auto corner = [&](double cx, double cy, double a0) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
        cairo_restore(cr);
    };
    // Starts without a current point, so no stray line leads into the first corner. cairo joins
    // each arc to the end of the one before with a straight line, and these lines form the sides;
    // the corners must therefore stay in clockwise order.
    cairo_new_sub_path(cr);
    corner(r - rx, t + ry, -M_PI / 2);
    corner(r - rx, b - ry, 0);
    corner(l + rx, b - ry, M_PI / 2);
    corner(l + rx, t + ry, M_PI);
    cairo_close_path(cr);
}

}  // namespace

}  // namespace qvgdi

using namespace qvgdi;

// ---------------------------------------------------------------------------
// Lines
// ---------------------------------------------------------------------------
BOOL MoveToEx(HDC h, int x, int y, POINT* previous) {
    // The position is kept in logical units and mapped only when a line is drawn, so it follows
    // the mapping in force at that time.
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    if (previous) *previous = dc->st.cur;
    dc->st.cur = POINT{x, y};
    return TRUE;
}

BOOL GetCurrentPositionEx(HDC h, POINT* out) {
    DC* dc = LookupDC(h);
    if (!dc || !out) return FALSE;
    *out = dc->st.cur;
    return TRUE;
}

BOOL LineTo(HDC h, int x, int y) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    // A fresh state makes the dash pattern start anew with each LineTo call. The current position
    // moves to the end point even when a null pen draws nothing.
    StyleState style;
    DeviceLine(dc, ToDevice(dc->st, dc->st.cur.x, dc->st.cur.y), ToDevice(dc->st, x, y), style);
    dc->st.cur = POINT{x, y};
    return TRUE;
}

BOOL Polyline(HDC h, const POINT* points, int count) {
    DC* dc = LookupDC(h);
    if (!dc || !points || count < 2) return FALSE;
    // Shared by all segments, so dashes run on through the vertices. Unlike PolylineTo, this
    // function neither reads nor moves the current position.
    StyleState style;
    for (int i = 0; i + 1 < count; ++i)
        DeviceLine(dc, ToDevice(dc->st, points[i].x, points[i].y), ToDevice(dc->st, points[i + 1].x, points[i + 1].y),
                   style);
    return TRUE;
}

BOOL PolylineTo(HDC h, const POINT* points, DWORD count) {
    DC* dc = LookupDC(h);
    if (!dc || !points) return FALSE;
    StyleState style;
    // Each segment starts at the current position and then moves it, so the last point is where a
    // following LineTo begins. A count of zero draws nothing and still succeeds.
    for (DWORD i = 0; i < count; ++i) {
        DeviceLine(dc, ToDevice(dc->st, dc->st.cur.x, dc->st.cur.y), ToDevice(dc->st, points[i].x, points[i].y),
                   style);
        dc->st.cur = points[i];
    }
    return TRUE;
}

BOOL Polygon(HDC h, const POINT* points, int count) {
    DC* dc = LookupDC(h);
    if (!dc || !points || count < 2) return FALSE;
    std::vector<POINT> d(static_cast<size_t>(count));
    // Starts inverted so that the first point sets all four sides. The + 1 on right and bottom
    // below makes the largest coordinates fall inside the half-open box.
    RECT box{INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    for (int i = 0; i < count; ++i) {
        d[i] = ToDevice(dc->st, points[i].x, points[i].y);
        box.left = std::min(box.left, d[i].x);
        box.top = std::min(box.top, d[i].y);
        box.right = std::max(box.right, d[i].x + 1);
        box.bottom = std::max(box.bottom, d[i].y + 1);
    }
    Mask fill = RenderMask(
        dc, box,
        [&](cairo_t* cr) {
            // Vertices are used without a half pixel offset, and pixel centres decide: a square
            // from 0 to 4 fills pixels 0 to 3. The outline drawn afterwards covers the right and
            // bottom edges.
            cairo_move_to(cr, d[0].x, d[0].y);
            for (int i = 1; i < count; ++i) cairo_line_to(cr, d[i].x, d[i].y);
            cairo_close_path(cr);
        },
        dc->st.polyFill == ALTERNATE, 0);
    ApplyMaskObj(dc, fill, MakeSampler(dc, dc->st.brush, MonoTarget(dc)), dc->st.rop2);
    StyleState style;
    // The modulo joins the last vertex to the first. Points are already in device units, and the
    // outline goes on top of the fill.
    for (int i = 0; i < count; ++i) DeviceLine(dc, d[i], d[(i + 1) % count], style);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Rectangles and ellipses
// ---------------------------------------------------------------------------
BOOL Rectangle(HDC h, int left, int top, int right, int bottom) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    RECT d = ToDeviceRect(dc->st, left, top, right, bottom);
    // An empty rectangle is a success with nothing to draw, not an error.
    if (d.right - d.left < 1 || d.bottom - d.top < 1) return TRUE;
    bool mono = MonoTarget(dc);
    BrushSampler brush = MakeSampler(dc, dc->st.brush, mono);
    int rop = dc->st.rop2;
    if (PenNull(dc)) {
        // Without a pen the filled area is one pixel smaller each way.
        FillRectDevice(dc, RECT{d.left, d.top, d.right - 1, d.bottom - 1}, brush, rop);
        return TRUE;
    }
    int w = PenWidthDevice(dc);
    // If the border is thicker than half the box, this rectangle is inverted and FillRectDevice
    // ignores it.
    FillRectDevice(dc, RECT{d.left + w, d.top + w, d.right - w, d.bottom - w}, brush, rop);
    Pen* pen = dc->st.pen;
    // Dash styles apply to one-pixel pens only; wider ones are drawn as solid strips further down.
    if (w == 1 && pen->style >= PS_DASH && pen->style <= PS_DASHDOTDOT) {
        StyleState style;
        // Corners are the actual edge pixels, hence the - 1. Since each side leaves out its end
        // point, the four sides draw every corner once.
        POINT c[4] = {{d.left, d.top}, {d.right - 1, d.top}, {d.right - 1, d.bottom - 1}, {d.left, d.bottom - 1}};
        // In a box one pixel thick the sides would run out and back over the same pixels, so it is
        // filled solid in one go instead.
        if (d.right - d.left == 1 || d.bottom - d.top == 1) {
            FillRectDevice(dc, d, SolidSampler(dc, pen->color, mono), rop);
            return TRUE;
        }
        for (int i = 0; i < 4; ++i) CosmeticLine(dc, c[i], c[(i + 1) % 4], style);
        return TRUE;
    }
    BrushSampler ps = SolidSampler(dc, pen->color, mono);
    // Limits each strip to half the box, rounded up. With height 5 and pen 4, wy is 3: the top
    // strip covers rows 0 to 2, and the bottom one starts at max(2, 3) = 3, so they meet without
    // overlapping.
    int wy = std::min(w, (d.bottom - d.top + 1) / 2);
    int wx = std::min(w, (d.right - d.left + 1) / 2);
    FillRectDevice(dc, RECT{d.left, d.top, d.right, d.top + wy}, ps, rop);
    if (d.bottom - wy > d.top + wy - 1 && d.bottom - d.top > wy)
        FillRectDevice(dc, RECT{d.left, std::max(d.bottom - wy, d.top + wy), d.right, d.bottom}, ps, rop);
    // The side strips run only between the top and bottom ones. No pixel is painted twice, which
    // keeps XOR pens from cancelling themselves.
    FillRectDevice(dc, RECT{d.left, d.top + wy, d.left + wx, d.bottom - wy}, ps, rop);
    if (d.right - d.left > wx)
        FillRectDevice(dc, RECT{std::max(d.right - wx, d.left + wx), d.top + wy, d.right, d.bottom - wy}, ps, rop);
    return TRUE;
}

BOOL Ellipse(HDC h, int left, int top, int right, int bottom) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    ShapeInBox(dc, ToDeviceRect(dc->st, left, top, right, bottom), EllipsePath);
    return TRUE;
}

BOOL RoundRect(HDC h, int left, int top, int right, int bottom, int ellipseWidth, int ellipseHeight) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    double ew = ScaleX(dc->st, ellipseWidth), eh = ScaleY(dc->st, ellipseHeight);
    RECT d = ToDeviceRect(dc->st, left, top, right, bottom);
    // ShapeInBox calls the path again with a smaller box, and the inset is recovered from the
    // difference in width: 40 outside and 34 inside gives 3, so a corner width of 12 becomes 6.
    // Once the border is thicker than the corner, the size stops at 0 and the inner corner is
    // square.
    double outerW = d.right - d.left;
    ShapeInBox(dc, d, [&](cairo_t* cr, double l, double t, double r, double b) {
        // The corner ellipse shrinks with the border inset.
        double inset = (outerW - (r - l)) / 2;
        RoundRectPath(cr, l, t, r, b, std::max(0.0, ew - 2 * inset), std::max(0.0, eh - 2 * inset));
    });
    return TRUE;
}

namespace {

// Angles of the radials through the start and end points (cairo angles, y down).
void ArcAngles(RECT d, POINT s, POINT e, double& a0, double& a1, double& cx, double& cy, double& rx, double& ry) {
    // Dividing by the radii maps the ellipse to the unit circle, so the angles fit arcs drawn
    // under cairo_scale(rx, ry). For a box of 20 by 10, the point (10, 0) gives atan2(-1, 0) =
    // -pi/2, the top. The radii must not be zero; callers turn away boxes under 2 pixels first.
    cx = (d.left + d.right) / 2.0;
    cy = (d.top + d.bottom) / 2.0;
    rx = (d.right - d.left) / 2.0;
    ry = (d.bottom - d.top) / 2.0;
    a0 = std::atan2((s.y - cy) / ry, (s.x - cx) / rx);
    a1 = std::atan2((e.y - cy) / ry, (e.x - cx) / rx);
}

}  // namespace

BOOL Arc(HDC h, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    // An arc has no interior and is drawn by the pen alone, so a null pen leaves nothing to do.
    if (PenNull(dc)) return TRUE;
    RECT d = ToDeviceRect(dc->st, left, top, right, bottom);
    if (d.right - d.left < 2 || d.bottom - d.top < 2) return TRUE;
    double a0, a1, cx, cy, rx, ry;
    ArcAngles(d, ToDevice(dc->st, xStart, yStart), ToDevice(dc->st, xEnd, yEnd), a0, a1, cx, cy, rx, ry);
    int w = PenWidthDevice(dc);
    Mask m = RenderMask(
        dc, RECT{d.left - w, d.top - w, d.right + w, d.bottom + w},
        [&](cairo_t* cr) {
            cairo_save(cr);
            cairo_translate(cr, cx, cy);
            // Half a pixel less puts the stroke's centre line on the centres of the edge pixels: a
            // box from 0 to 20 reaches 10 + 9.5 = 19.5, the middle of pixel 19. The 2 pixel
            // minimum above keeps this scale above zero.
            cairo_scale(cr, rx - 0.5, ry - 0.5);
            // Counter-clockwise on the screen.
            cairo_arc_negative(cr, 0, 0, 1, a0, a1 == a0 ? a0 - 2 * M_PI : a1);
            cairo_restore(cr);
        },
        false, w);
    ApplyMaskObj(dc, m, SolidSampler(dc, dc->st.pen->color, MonoTarget(dc)), dc->st.rop2);
    return TRUE;
}

BOOL Pie(HDC h, int left, int top, int right, int bottom, int xStart, int yStart, int xEnd, int yEnd) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    RECT d = ToDeviceRect(dc->st, left, top, right, bottom);
    if (d.right - d.left < 2 || d.bottom - d.top < 2) return TRUE;
    double a0, a1, cx, cy, rx, ry;
    ArcAngles(d, ToDevice(dc->st, xStart, yStart), ToDevice(dc->st, xEnd, yEnd), a0, a1, cx, cy, rx, ry);
    // Starting at the centre makes cairo add the first radius as a line to the arc, and closing
    // the path adds the second. The same path serves for the fill and the outline.
    auto path = [&](cairo_t* cr) {
        cairo_move_to(cr, cx, cy);
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        // Equal angles stand for a full turn; without the 2 * M_PI the sweep would have no length.
        cairo_arc_negative(cr, 0, 0, 1, a0, a1 == a0 ? a0 - 2 * M_PI : a1);
        cairo_restore(cr);
        cairo_close_path(cr);
    };
    bool mono = MonoTarget(dc);
    Mask fill = RenderMask(dc, d, path, false, 0);
    ApplyMaskObj(dc, fill, MakeSampler(dc, dc->st.brush, mono), dc->st.rop2);
    if (!PenNull(dc)) {
        int w = PenWidthDevice(dc);
        Mask edge = RenderMask(dc, RECT{d.left - w, d.top - w, d.right + w, d.bottom + w}, path, false, w);
        ApplyMaskObj(dc, Subtract(edge, Mask{}), SolidSampler(dc, dc->st.pen->color, mono), dc->st.rop2);
    }
    return TRUE;
}

// ---------------------------------------------------------------------------
// Pixels
// ---------------------------------------------------------------------------
COLORREF SetPixel(HDC h, int x, int y, COLORREF color) {
    // Writes the pixel directly, without the DC's mix mode, and returns the colour really stored,
    // which on a monochrome target is the reduced one. A clipped pixel returns CLR_INVALID, and
    // SetPixelV relies on that to report failure.
    DC* dc = LookupDC(h);
    if (!dc) return CLR_INVALID;
    POINT p = ToDevice(dc->st, x, y);
    if (!EffectiveClip(dc).Contains(p.x, p.y)) return CLR_INVALID;
    Canvas c = GetCanvas(dc);
    uint32_t v = FromColorRef(ResolveColor(dc, color));
    if (c.mono) v = MonoOf(v);
    *c.At(p.x, p.y) = v;
    FinishCanvas(dc, true);
    return ToColorRef(v);
}

BOOL SetPixelV(HDC h, int x, int y, COLORREF color) { return SetPixel(h, x, y, color) != CLR_INVALID; }

// Reading obeys the clip as well: a pixel outside it gives CLR_INVALID even if it lies on the
// bitmap.
COLORREF GetPixel(HDC h, int x, int y) {
    DC* dc = LookupDC(h);
    if (!dc) return CLR_INVALID;
    POINT p = ToDevice(dc->st, x, y);
    if (!EffectiveClip(dc).Contains(p.x, p.y)) return CLR_INVALID;
    Canvas c = GetCanvas(dc);
    return ToColorRef(*c.At(p.x, p.y));
}

// ---------------------------------------------------------------------------
// Rectangle helpers
// ---------------------------------------------------------------------------
namespace {

// Small integers stand for system colour indexes plus one (COLOR_WINDOW + 1).
Brush* BrushOrSysColor(HBRUSH hb, Brush& temp) {
    auto v = reinterpret_cast<uintptr_t>(hb);
    // A handle value of 6 means GetSysColor(5). The result then points to the caller's temp, which
    // must live as long as the brush is used; other values are looked up as real brush handles.
    if (v >= 1 && v <= 31) {
        temp.style = BS_SOLID;
        temp.color = GetSysColor(static_cast<int>(v - 1));
        return &temp;
    }
    return LookupAs<Brush>(hb, Kind::Brush);
}

// Applies a pattern/destination raster operation over a device rectangle.
void PatRop(DC* dc, RECT d, const BrushSampler& s, DWORD rop) {
    // Bits 16 to 23 of the raster operation hold its truth table, so PATCOPY (0x00F00021) gives
    // 0xF0. That code and 0x5A, pattern XOR destination, go to the faster loops of FillRectDevice.
    unsigned code = (rop >> 16) & 0xFF;
    if (code == 0xF0) return FillRectDevice(dc, d, s, R2_COPYPEN);
    if (code == 0x5A) return FillRectDevice(dc, d, s, R2_XORPEN);
    Canvas c = GetCanvas(dc);
    if (!c.base) return;
    RegionData clip = EffectiveClip(dc);
    bool usesP = RopUsesPattern(code);
    // With one pattern colour for every pixel (or none), each result bit depends
    // on the destination bit alone: the operation is d ? set : clear, bit by bit,
    // and rows go through a plain loop.
    const bool uniform = !c.mono && (!usesP || s.solid);
    // The two Rop3 calls try the operation on a destination of all ones and all zeros, and each
    // pixel picks its bits from the two results. For DSTINVERT the colour bits are 0 in whereSet
    // and 1 in whereClear, so every colour bit flips.
    const uint32_t patColour = usesP ? s.color : 0;
    const uint32_t whereSet = Rop3(code, patColour, 0, 0xFFFFFFFFu);
    const uint32_t whereClear = Rop3(code, patColour, 0, 0);
    bool wrote = false;
    for (const RECT& cr : clip.Rects()) {
        RECT a;
        if (!IntersectRect(a, cr, d)) continue;
        wrote = true;
        if (uniform) {
            for (int y = a.top; y < a.bottom; ++y) {
                uint32_t* p = c.At(a.left, y);
                for (int i = 0; i < a.right - a.left; ++i) p[i] = (p[i] & whereSet) | (~p[i] & whereClear);
            }
            continue;
        }
        for (int y = a.top; y < a.bottom; ++y) {
            uint32_t* p = c.At(a.left, y);
            for (int x = a.left; x < a.right; ++x, ++p) {
                uint32_t pat = 0;
                // Cells absent from the pattern leave the destination unchanged. Operations that
                // ignore the pattern skip the sampler altogether.
                if (usesP && !s.Sample(x, y, pat)) continue;
                uint32_t out = Rop3(code, pat, 0, *p);
                *p = c.mono ? MonoOf(out) : out;
            }
        }
    }
    FinishCanvas(dc, wrote);
}

}  // namespace

// Always copies, whatever the DC's mix mode. An empty or reversed logical rectangle draws nothing
// but still returns 1; 0 is kept for a bad DC, rectangle or brush.
int FillRect(HDC h, const RECT* rect, HBRUSH brush) {
    DC* dc = LookupDC(h);
    if (!dc || !rect) return 0;
    Brush temp;
    Brush* b = BrushOrSysColor(brush, temp);
    if (!b) return 0;
    RECT d = ToDeviceRect(dc->st, rect->left, rect->top, rect->right, rect->bottom);
    if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
    FillRectDevice(dc, d, MakeSampler(dc, b, MonoTarget(dc)), R2_COPYPEN);
    return 1;
}

int FrameRect(HDC h, const RECT* rect, HBRUSH brush) {
    DC* dc = LookupDC(h);
    if (!dc || !rect) return 0;
    Brush temp;
    Brush* b = BrushOrSysColor(brush, temp);
    if (!b) return 0;
    if (rect->right <= rect->left || rect->bottom <= rect->top) return 1;
    RECT d = ToDeviceRect(dc->st, rect->left, rect->top, rect->right, rect->bottom);
    BrushSampler s = MakeSampler(dc, b, MonoTarget(dc));
    // The frame is one device pixel thick under any mapping, since the strips are cut after
    // conversion, and it is painted with the brush, not the pen.
    FillRectDevice(dc, RECT{d.left, d.top, d.right, d.top + 1}, s, R2_COPYPEN);
    if (d.bottom - d.top > 1) FillRectDevice(dc, RECT{d.left, d.bottom - 1, d.right, d.bottom}, s, R2_COPYPEN);
    FillRectDevice(dc, RECT{d.left, d.top + 1, d.left + 1, d.bottom - 1}, s, R2_COPYPEN);
    if (d.right - d.left > 1) FillRectDevice(dc, RECT{d.right - 1, d.top + 1, d.right, d.bottom - 1}, s, R2_COPYPEN);
    return 1;
}

BOOL InvertRect(HDC h, const RECT* rect) {
    DC* dc = LookupDC(h);
    if (!dc || !rect) return FALSE;
    RECT d = ToDeviceRect(dc->st, rect->left, rect->top, rect->right, rect->bottom);
    // The operation uses no pattern, so a default sampler is enough. A second call on the same
    // rectangle restores the picture.
    PatRop(dc, d, BrushSampler{}, DSTINVERT);
    return TRUE;
}

BOOL DrawFocusRect(HDC h, const RECT* rect) {
    DC* dc = LookupDC(h);
    if (!dc || !rect) return FALSE;
    RECT d = ToDeviceRect(dc->st, rect->left, rect->top, rect->right, rect->bottom);
    if (d.right <= d.left || d.bottom <= d.top) return TRUE;
    // A dotted frame inverted with XOR, so a second call removes it.
    BrushSampler s;
    s.none = false;
    s.solid = false;
    for (int i = 0; i < 64; ++i) {
        // Builds a checkerboard from row i >> 3 and column i & 7: cell 1 (row 0, column 1) is odd
        // and skipped, cell 9 (row 1, column 1) is even and drawn.
        bool on = (((i >> 3) + (i & 7)) & 1) == 0;
        s.pattern[i] = 0xFFFFFFFFu;
        s.present[i] = on;
    }
    FillRectDevice(dc, RECT{d.left, d.top, d.right, d.top + 1}, s, R2_XORPEN);
    if (d.bottom - d.top > 1) FillRectDevice(dc, RECT{d.left, d.bottom - 1, d.right, d.bottom}, s, R2_XORPEN);
    // The side strips leave out the corner rows; a corner pixel inverted twice would vanish.
    FillRectDevice(dc, RECT{d.left, d.top + 1, d.left + 1, d.bottom - 1}, s, R2_XORPEN);
    if (d.right - d.left > 1) FillRectDevice(dc, RECT{d.right - 1, d.top + 1, d.right, d.bottom - 1}, s, R2_XORPEN);
    return TRUE;
}

BOOL DrawEdge(HDC h, RECT* rect, UINT edge, UINT flags) {
    DC* dc = LookupDC(h);
    if (!dc || !rect) return FALSE;
    const COLORREF highlight = GetSysColor(20);  // COLOR_BTNHIGHLIGHT
    const COLORREF light = GetSysColor(22);   // COLOR_3DLIGHT
    const COLORREF shadow = GetSysColor(16);  // COLOR_BTNSHADOW
    const COLORREF dark = GetSysColor(21);    // COLOR_3DDKSHADOW
    const COLORREF face = GetSysColor(15);    // COLOR_BTNFACE
    // A working copy that shrinks as rings are drawn. The caller's rectangle changes only when
    // BF_ADJUST is given.
    RECT r = *rect;
    bool mono = MonoTarget(dc);
    // Draws one ring, a device pixel thick, and then moves r inwards by one logical unit on the
    // sides that were drawn. A side without its flag does not move, so the next ring and the
    // middle extend right up to it.
    auto border = [&](COLORREF tl, COLORREF br) {
        RECT d = ToDeviceRect(dc->st, r.left, r.top, r.right, r.bottom);
        if (d.right <= d.left || d.bottom <= d.top) return;
        BrushSampler a = SolidSampler(dc, tl, mono), b = SolidSampler(dc, br, mono);
        // Top and left stop one pixel short, so the top right and bottom left corners belong to
        // the bottom and right colour.
        if (flags & BF_TOP) FillRectDevice(dc, RECT{d.left, d.top, d.right - 1, d.top + 1}, a, R2_COPYPEN);
        if (flags & BF_LEFT) FillRectDevice(dc, RECT{d.left, d.top, d.left + 1, d.bottom - 1}, a, R2_COPYPEN);
        if (flags & BF_BOTTOM) FillRectDevice(dc, RECT{d.left, d.bottom - 1, d.right, d.bottom}, b, R2_COPYPEN);
        if (flags & BF_RIGHT) FillRectDevice(dc, RECT{d.right - 1, d.top, d.right, d.bottom}, b, R2_COPYPEN);
        if (flags & BF_LEFT) ++r.left;
        if (flags & BF_TOP) ++r.top;
        if (flags & BF_RIGHT) --r.right;
        if (flags & BF_BOTTOM) --r.bottom;
    };
    if (flags & BF_MONO) {
        if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) border(RGB(0, 0, 0), RGB(0, 0, 0));
        if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) border(RGB(255, 255, 255), RGB(255, 255, 255));
    } else if (flags & BF_FLAT) {
        if (edge & (BDR_RAISEDOUTER | BDR_SUNKENOUTER)) border(shadow, shadow);
        if (edge & (BDR_RAISEDINNER | BDR_SUNKENINNER)) border(face, face);
    } else {
        // The outer ring has to come first, because the inner one uses the rectangle it leaves
        // behind. If both raised and sunken bits are set for a ring, raised wins.
        if (edge & BDR_RAISEDOUTER)
            border(light, dark);
        else if (edge & BDR_SUNKENOUTER)
            border(shadow, highlight);
        if (edge & BDR_RAISEDINNER)
            border(highlight, shadow);
        else if (edge & BDR_SUNKENINNER)
            border(dark, light);
    }
    if ((flags & BF_MIDDLE) && r.right > r.left && r.bottom > r.top) {
        RECT d = ToDeviceRect(dc->st, r.left, r.top, r.right, r.bottom);
        FillRectDevice(dc, d, SolidSampler(dc, face, mono), R2_COPYPEN);
    }
    if (flags & BF_ADJUST) *rect = r;
    return TRUE;
}

BOOL PatBlt(HDC h, int x, int y, int width, int height, DWORD rop) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    unsigned code = (rop >> 16) & 0xFF;
    // There is no source bitmap here, so operations that need one are refused.
    if (RopUsesSource(code)) return FALSE;
    RECT d = ToDeviceRect(dc->st, x, y, x + width, y + height);
    BrushSampler s = MakeSampler(dc, dc->st.brush, MonoTarget(dc));
    // A null brush with an operation that needs a pattern succeeds without drawing. Operations on
    // the destination alone still run, whatever the brush.
    if (RopUsesPattern(code) && s.none) return TRUE;
    PatRop(dc, d, s, rop);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Region painting (regions are given in logical coordinates)
// ---------------------------------------------------------------------------
namespace {

RegionData RegionToDevice(DC* dc, const RegionData& r) {
    const Xform& f = dc->st.xf;
    // In MM_TEXT the mapping is a pure shift, so the region moves as a whole: a viewport origin of
    // 10 and a window origin of 4 move it by 6.
    if (f.mode == MM_TEXT) {
        RegionData out = r;
        out.Offset(f.vOrg.x - f.wOrg.x, f.vOrg.y - f.wOrg.y);
        return out;
    }
    RegionData out;
    for (const RECT& rc : r.Rects()) {
        RECT d = ToDeviceRect(dc->st, rc.left, rc.top, rc.right, rc.bottom);
        // Rounding can make scaled neighbours overlap, so they are merged into one region rather
        // than painted separately; otherwise shared pixels would be inverted twice in InvertRgn.
        out = RegionData::Combine(out, RegionData::FromRect(d.left, d.top, d.right, d.bottom), RGN_OR);
    }
    return out;
}

void PaintRegion(DC* dc, const RegionData& logical, const BrushSampler& s, DWORD rop) {
    for (const RECT& d : RegionToDevice(dc, logical).Rects()) PatRop(dc, d, s, rop);
}

}  // namespace

BOOL FillRgn(HDC h, HRGN region, HBRUSH brush) {
    DC* dc = LookupDC(h);
    Region* r = LookupAs<Region>(region, Kind::Region);
    // The handle must be a real brush; small system colour numbers are not translated here as they
    // are in FillRect.
    Brush* b = LookupAs<Brush>(brush, Kind::Brush);
    if (!dc || !r || !b) return FALSE;
    BrushSampler s = MakeSampler(dc, b, MonoTarget(dc));
    if (s.none) return TRUE;
    PaintRegion(dc, r->data, s, PATCOPY);
    return TRUE;
}

BOOL PaintRgn(HDC h, HRGN region) {
    DC* dc = LookupDC(h);
    Region* r = LookupAs<Region>(region, Kind::Region);
    if (!dc || !r) return FALSE;
    BrushSampler s = MakeSampler(dc, dc->st.brush, MonoTarget(dc));
    // Uses the DC's own brush and mix mode, unlike FillRgn, which copies with the brush it is
    // given.
    for (const RECT& d : RegionToDevice(dc, r->data).Rects()) FillRectDevice(dc, d, s, dc->st.rop2);
    return TRUE;
}

BOOL InvertRgn(HDC h, HRGN region) {
    DC* dc = LookupDC(h);
    Region* r = LookupAs<Region>(region, Kind::Region);
    if (!dc || !r) return FALSE;
    PaintRegion(dc, r->data, BrushSampler{}, DSTINVERT);
    return TRUE;
}

BOOL FrameRgn(HDC h, HRGN region, HBRUSH brush, int width, int height) {
    DC* dc = LookupDC(h);
    Region* r = LookupAs<Region>(region, Kind::Region);
    Brush* b = LookupAs<Brush>(brush, Kind::Brush);
    if (!dc || !r || !b || width < 1 || height < 1) return FALSE;
    // The frame is the region minus its erosion by the frame width and height.
    RegionData inner = r->data;
    // A pixel stays in inner only if all neighbours up to width away on both sides are in the
    // region. A span from 0 to 10 with width 2 keeps 2 to 8, so the frame is 0 to 2 and 8 to 10.
    // Every distance is tested, not just the largest, so a gap narrower than the frame still gets
    // its border.
    for (int i = 1; i <= width; ++i)
        for (int sign : {-1, 1}) {
            RegionData moved = r->data;
            moved.Offset(sign * i, 0);
            inner = RegionData::Combine(inner, moved, RGN_AND);
        }
    for (int i = 1; i <= height; ++i)
        for (int sign : {-1, 1}) {
            // Again the original region is shifted, not the partly eroded one, so the horizontal
            // and vertical tests stay independent of each other.
            RegionData moved = r->data;
            moved.Offset(0, sign * i);
            inner = RegionData::Combine(inner, moved, RGN_AND);
        }
    BrushSampler s = MakeSampler(dc, b, MonoTarget(dc));
    // The erosion was done in logical units and is mapped only now, so the frame's thickness
    // scales with the mapping, unlike that of FrameRect.
    PaintRegion(dc, RegionData::Combine(r->data, inner, RGN_DIFF), s, PATCOPY);
    return TRUE;
}
