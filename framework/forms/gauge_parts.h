// The parts of a gauge: the filled part showing the value between the limits,
// or, without an upper limit, a moving block of 8 pixels; the empty parts around
// it.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

struct GaugeParts {
    bool filled = false;  // false: the whole rectangle is empty
    RECT fill{};
    int emptyCount = 0;
    RECT empty[2]{};
};

// `area` is the gauge's content grown by one pixel right and bottom. A `max` not
// above `min` becomes min + 100 (the caller stores it). With max 0 the block
// starts (value x 8) mod (width - 8) pixels in; a gauge 8 pixels wide or less has
// no room for it and shows nothing.
GaugeParts CalcGaugeParts(const RECT& area, int32_t value, int32_t min, int32_t* max);
