/*
 * Computes with long rectangles and points and with percentages, from the arguments alone: no
 * function keeps state or needs an earlier call. Null inputs are tested first and give 0, 100, or
 * an output that is zeroed or left untouched.
 */
#include "editor/docgeometry.h"

#include <algorithm>
#include <cmath>

void SetLongRect(tLongRect* r, int32_t left, int32_t top, int32_t right, int32_t bottom) {
    // The struct is filled as top, left, bottom, right, while the arguments come as left, top,
    // right, bottom.
    if (r) *r = tLongRect{top, left, bottom, right};
}

int SameLongRect(const tLongRect* a, const tLongRect* b) {
    if (!a || !b) return 0;
    return a->top == b->top && a->left == b->left && a->bottom == b->bottom && a->right == b->right;
}

int SectLongRect(const tLongRect* a, const tLongRect* b, tLongRect* out) {
    if (!a || !b) {
        if (out) *out = tLongRect{};
        return 0;
    }
    const bool meet = b->top < a->bottom && a->top < b->bottom && a->right >= b->left && b->right >= a->left;
    if (out) {
        if (meet)
            *out = tLongRect{std::max(a->top, b->top), std::max(a->left, b->left), std::min(a->bottom, b->bottom),
                             std::min(a->right, b->right)};
        else
            *out = tLongRect{};
    }
    return meet;
}

void UnionLongRect(const tLongRect* a, const tLongRect* b, tLongRect* out) {
    // The result is built whole before it is stored, so `out` may be `a` or `b`.
    if (!a || !b || !out) return;
    *out = tLongRect{std::min(a->top, b->top), std::min(a->left, b->left), std::max(a->bottom, b->bottom),
                     std::max(a->right, b->right)};
}

int LongPtInLongRect(const tLongRect* r, const tLongPoint* p) {
    if (!r || !p) return 0;
    return p->v >= r->top && p->v <= r->bottom && p->h >= r->left && p->h <= r->right;
}

int32_t LongMulDiv(int32_t a, int32_t b, int32_t c) {
    constexpr int32_t kHigh = 0x7FFFFFFF;
    constexpr int32_t kLow = -2147483646;
    // The product can reach 2^62, far beyond int32_t, hence the double; above 2^53 it may be
    // rounded.
    const double product = double(a) * double(b);
    if (c == 0) return product >= 0 ? kHigh : kLow;
    const double q = std::trunc(product / double(c));
    if (q > 2147483647.0) return kHigh;
    if (q < -2147483646.0) return kLow;
    return int32_t(q);
}

int32_t ScaleToFitRect(const RECT* from, const RECT* to) {
    if (!from || !to) return 100;
    const int32_t fh = from->bottom - from->top, fw = from->right - from->left;
    if (fh == 0 || fw == 0) return 100;
    // A `from` 200 high and 100 wide against a 100 by 100 `to` gives 50 by height and 100 by
    // width; the smaller, 50, fits both ways.
    const int32_t byHeight = 100 * (to->bottom - to->top) / fh;
    const int32_t byWidth = 100 * (to->right - to->left) / fw;
    return std::abs(std::min(byHeight, byWidth));
}
