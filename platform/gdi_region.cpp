// Regions: exact sets of pixels kept as horizontal bands of x-spans, and the
// region functions of the drawing layer.
#include <algorithm>
#include <climits>

#include "platform/gdi_internal.h"

namespace qvgdi {

// Keeps a pixel set as bands ordered top to bottom, with sorted x edges paired as left and right
// inside a band, right and bottom edges excluded. The handle functions look up a Region, pass the
// work to its RegionData and report failure when the lookup gives null. Combine cuts both operands
// at their shared edges and joins equal neighbours again, so a pixel set has one stored form. Kind
// and equality depend on that form, and the early exits in the hit tests depend on the band order.
RegionData RegionData::FromRect(int left, int top, int right, int bottom) {
    RegionData r;
    if (left > right) std::swap(left, right);
    if (top > bottom) std::swap(top, bottom);
    // Zero width or height stores no band, so an empty region is an empty list and never a
    // degenerate band.
    if (left < right && top < bottom) r.bands_.push_back(Band{top, bottom, {left, right}});
    return r;
}

RECT RegionData::Box() const {
    if (bands_.empty()) return RECT{0, 0, 0, 0};
    // Band order gives top and bottom directly. Left and right need the scan, because the widest
    // band can be anywhere; the extreme seeds lose to the first band.
    RECT box{INT_MAX, bands_.front().top, INT_MIN, bands_.back().bottom};
    for (const Band& b : bands_) {
        box.left = std::min<LONG>(box.left, b.xs.front());
        box.right = std::max<LONG>(box.right, b.xs.back());
    }
    return box;
}

// One band with one span is a plain rectangle. This holds only while touching equal bands are kept
// merged.
int RegionData::Kind() const {
    if (bands_.empty()) return NULLREGION;
    if (bands_.size() == 1 && bands_[0].xs.size() == 2) return SIMPLEREGION;
    return COMPLEXREGION;
}

bool RegionData::Contains(int x, int y) const {
    for (const Band& b : bands_) {
        // Bands ascend, so a y above this band lies in a gap or above the region, and no later
        // band can hold it.
        if (y < b.top) return false;
        if (y >= b.bottom) continue;
        for (size_t i = 0; i < b.xs.size(); i += 2)
            if (x >= b.xs[i] && x < b.xs[i + 1]) return true;
        return false;
    }
    return false;
}

// Touching edges do not count: a span 0 to 10 misses a rectangle whose left is 10, since 10 > 10
// fails.
bool RegionData::Intersects(const RECT& r) const {
    if (r.left >= r.right || r.top >= r.bottom) return false;
    for (const Band& b : bands_) {
        if (b.bottom <= r.top) continue;
        if (b.top >= r.bottom) break;
        for (size_t i = 0; i < b.xs.size(); i += 2)
            if (b.xs[i] < r.right && b.xs[i + 1] > r.left) return true;
    }
    return false;
}

// A uniform shift keeps the order and the gaps, so nothing has to be merged or sorted again.
void RegionData::Offset(int dx, int dy) {
    for (Band& b : bands_) {
        b.top += dy;
        b.bottom += dy;
        for (int& x : b.xs) x += dx;
    }
}

std::vector<RECT> RegionData::Rects() const {
    std::vector<RECT> out;
    for (const Band& b : bands_)
        for (size_t i = 0; i < b.xs.size(); i += 2) out.push_back(RECT{b.xs[i], b.top, b.xs[i + 1], b.bottom});
    return out;
}

// A plain comparison is enough because equal pixel sets have equal bands; a needlessly split band
// would break it.
bool RegionData::operator==(const RegionData& o) const {
    if (bands_.size() != o.bands_.size()) return false;
    for (size_t i = 0; i < bands_.size(); ++i) {
        const Band& a = bands_[i];
        const Band& b = o.bands_[i];
        if (a.top != b.top || a.bottom != b.bottom || a.xs != b.xs) return false;
    }
    return true;
}

namespace {

// The cursor only moves forward, so y must not decrease between calls that share one. Null means y
// falls in a gap or outside the bands.
const std::vector<int>* SpansAt(const std::vector<Band>& bands, size_t& cursor, int y) {
    while (cursor < bands.size() && bands[cursor].bottom <= y) ++cursor;
    if (cursor < bands.size() && bands[cursor].top <= y) return &bands[cursor].xs;
    return nullptr;
}

bool Apply(int op, bool a, bool b) {
    switch (op) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;
    }
}

// Tests the stretch between each two neighbouring edges. With a = {0,10} and b = {5,15} the edges
// are 0, 5, 10, 15: RGN_XOR gives {0,5,10,15}, while RGN_OR joins the three stretches into {0,15}.
std::vector<int> CombineSpans(const std::vector<int>* a, const std::vector<int>* b, int op) {
    static const std::vector<int> kEmpty;
    const std::vector<int>& sa = a ? *a : kEmpty;
    const std::vector<int>& sb = b ? *b : kEmpty;
    std::vector<int> edges;
    edges.reserve(sa.size() + sb.size());
    edges.insert(edges.end(), sa.begin(), sa.end());
    edges.insert(edges.end(), sb.begin(), sb.end());
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    std::vector<int> out;
    size_t ia = 0, ib = 0;
    for (size_t i = 0; i + 1 < edges.size(); ++i) {
        int x = edges[i];
        while (ia < sa.size() && sa[ia + 1] <= x) ia += 2;
        while (ib < sb.size() && sb[ib + 1] <= x) ib += 2;
        bool inA = ia < sa.size() && sa[ia] <= x;
        bool inB = ib < sb.size() && sb[ib] <= x;
        if (!Apply(op, inA, inB)) continue;
        // Extending the previous span avoids touching pairs such as 0-5, 5-10, which would defeat
        // the equality test.
        if (!out.empty() && out.back() == x)
            out.back() = edges[i + 1];
        else {
            out.push_back(x);
            out.push_back(edges[i + 1]);
        }
    }
    return out;
}

}  // namespace

// Cuts the plane into strips at every band edge, so neither operand changes within a strip. RGN_OR
// of y 0-10 and y 5-15 with equal spans visits 0-5, 5-10 and 10-15, then merges them into one band
// 0-15.
RegionData RegionData::Combine(const RegionData& a, const RegionData& b, int op) {
    std::vector<int> ys;
    for (const Band& x : a.bands_) {
        ys.push_back(x.top);
        ys.push_back(x.bottom);
    }
    for (const Band& x : b.bands_) {
        ys.push_back(x.top);
        ys.push_back(x.bottom);
    }
    std::sort(ys.begin(), ys.end());
    ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
    RegionData out;
    size_t ca = 0, cb = 0;
    for (size_t i = 0; i + 1 < ys.size(); ++i) {
        int y0 = ys[i], y1 = ys[i + 1];
        const std::vector<int>* sa = SpansAt(a.bands_, ca, y0);
        const std::vector<int>* sb = SpansAt(b.bands_, cb, y0);
        // None of the modes sets a pixel that is missing from both operands.
        if (!sa && !sb) continue;
        std::vector<int> spans = CombineSpans(sa, sb, op);
        if (spans.empty()) continue;
        if (!out.bands_.empty() && out.bands_.back().bottom == y0 && out.bands_.back().xs == spans)
            out.bands_.back().bottom = y1;
        else
            out.bands_.push_back(Band{y0, y1, std::move(spans)});
    }
    return out;
}

}  // namespace qvgdi

using namespace qvgdi;

namespace {
Region* R(HRGN h) { return LookupAs<Region>(h, Kind::Region); }
}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
    auto* r = new Region;
    r->data = RegionData::FromRect(left, top, right, bottom);
    return static_cast<HRGN>(Register(r));
}

HRGN CreateRectRgnIndirect(const RECT* rect) {
    if (!rect) return nullptr;
    return CreateRectRgn(rect->left, rect->top, rect->right, rect->bottom);
}

BOOL SetRectRgn(HRGN region, int left, int top, int right, int bottom) {
    Region* r = R(region);
    if (!r) return FALSE;
    r->data = RegionData::FromRect(left, top, right, bottom);
    return TRUE;
}

int CombineRgn(HRGN dest, HRGN src1, HRGN src2, int mode) {
    Region* d = R(dest);
    Region* a = R(src1);
    if (!d || !a) return ERROR;
    // Copy is settled before src2 is looked up, so src2 may be null in this mode.
    if (mode == RGN_COPY) {
        d->data = a->data;
        return d->data.Kind();
    }
    Region* b = R(src2);
    if (!b || mode < RGN_AND || mode > RGN_DIFF) return ERROR;
    // Combine builds a separate result, so dest may be the same region as either source.
    d->data = RegionData::Combine(a->data, b->data, mode);
    return d->data.Kind();
}

int OffsetRgn(HRGN region, int dx, int dy) {
    Region* r = R(region);
    if (!r) return ERROR;
    r->data.Offset(dx, dy);
    return r->data.Kind();
}

BOOL EqualRgn(HRGN a, HRGN b) {
    Region* ra = R(a);
    Region* rb = R(b);
    if (!ra || !rb) return FALSE;
    return ra->data == rb->data ? TRUE : FALSE;
}

BOOL PtInRegion(HRGN region, int x, int y) {
    Region* r = R(region);
    return r && r->data.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN region, const RECT* rect) {
    Region* r = R(region);
    if (!r || !rect) return FALSE;
    // Intersects treats reversed edges as empty, so they are put in order first.
    RECT n{std::min(rect->left, rect->right), std::min(rect->top, rect->bottom), std::max(rect->left, rect->right),
           std::max(rect->top, rect->bottom)};
    return r->data.Intersects(n) ? TRUE : FALSE;
}

int GetRgnBox(HRGN region, RECT* out) {
    Region* r = R(region);
    if (!r || !out) return ERROR;
    *out = r->data.Box();
    return r->data.Kind();
}
