// Gauge geometry.
#include "framework/forms/gauge_parts.h"

#include <algorithm>

GaugeParts CalcGaugeParts(const RECT& area, int32_t value, int32_t min, int32_t* max) {
    GaugeParts parts;
    const int64_t width = int64_t{area.right} - area.left;
    if (*max != 0) {
        if (*max <= min) *max = static_cast<int32_t>(std::min<int64_t>(int64_t{min} + 100, INT32_MAX));
        if (value <= min) return parts;
        const int32_t v = value < *max ? value : *max;
        if (v <= 0) return parts;
        const int64_t range = int64_t{*max} - min;
        if (range <= 0) return parts;
        // Rounded to the nearest pixel, halves away from zero.
        const int64_t numerator = width * (int64_t{v} - min);
        const int64_t offset = (2 * numerator + range) / (2 * range);
        const LONG x = static_cast<LONG>(area.left + offset);
        parts.filled = true;
        parts.fill = RECT{area.left, area.top, x, area.bottom};
        if (x < area.right) parts.empty[parts.emptyCount++] = RECT{x, area.top, area.right, area.bottom};
        return parts;
    }
    if (width <= 8) return parts;
    const uint32_t start = (static_cast<uint32_t>(value) * 8u) % static_cast<uint32_t>(width - 8);
    if (start == 0) return parts;
    const LONG left = static_cast<LONG>(area.left + start);
    parts.filled = true;
    parts.fill = RECT{left, area.top, left + 8, area.bottom};
    parts.empty[parts.emptyCount++] = RECT{area.left, area.top, left, area.bottom};
    if (left + 8 < area.right) parts.empty[parts.emptyCount++] = RECT{left + 8, area.top, area.right, area.bottom};
    return parts;
}
