// The stepping of numeric fields: one step up or down within the limits, and the
// spinner's press that repeats while the mouse button is held, faster and faster.
#pragma once

#include <cstdint>

// n plus (up) or minus one step. Refused (false) when the result leaves the range
// of a long, or when a limit is set (min or max non-zero) and the result lies
// above max (up) or below min (down).
bool NumericStep(int32_t n, int64_t step, bool up, int32_t min, int32_t max, int32_t* result);

// A spinner press. Each pass of the tracking loop reports the half of the
// spinner under the mouse (1 upper, -1 lower, 0 outside) and the tick count.
// Entering a half (or changing halves) makes a step due at once and resets the
// delay to 20 ticks; after each accepted step the next is due after the delay,
// which shrinks by one tick per step down to one tick.
class CSpinnerPress {
public:
    static constexpr int kFirstDelay = 20;

    CSpinnerPress(int32_t start, int64_t step, int32_t min, int32_t max)
        : fValue(start), fStep(step), fMin(min), fMax(max) {}

    // The outcome of one pass.
    struct Pass {
        bool halfChanged = false;  // the pressed half is to be drawn
        bool stepped = false;      // the value changed
    };
    Pass Poll(int half, uint32_t ticks);

    int32_t Value() const { return fValue; }
    int Half() const { return fHalf; }
    int Delay() const { return fDelay; }

private:
    int32_t fValue;
    int64_t fStep;
    int32_t fMin, fMax;
    int fHalf = 0;
    int fDelay = kFirstDelay;
    uint32_t fDue = 0;
};
