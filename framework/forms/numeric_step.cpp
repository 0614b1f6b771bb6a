// Numeric steps and the spinner press.
#include "framework/forms/numeric_step.h"

bool NumericStep(int32_t n, int64_t step, bool up, int32_t min, int32_t max, int32_t* result) {
    const int64_t m = up ? int64_t{n} + step : int64_t{n} - step;
    if (m < INT32_MIN || m > INT32_MAX) return false;
    // A step of zero or less would not move n in the asked direction, so it is refused here.
    if (up ? m <= n : m >= n) return false;
    const bool limited = min != 0 || max != 0;
    if (limited && (up ? m > max : m < min)) return false;
    *result = static_cast<int32_t>(m);
    return true;
}

CSpinnerPress::Pass CSpinnerPress::Poll(int half, uint32_t ticks) {
    Pass pass;
    if (half == 0) return pass;
    if (half != fHalf) {
        fHalf = half;
        fDelay = kFirstDelay;
        fDue = ticks;
        pass.halfChanged = true;
    }
    // The signed difference survives the wrap of the tick count: ticks 0xFFFFFFFB against a due
    // time of 5 gives -10, so nothing is due yet.
    if (static_cast<int32_t>(ticks - fDue) < 0) return pass;
    int32_t next = 0;
    // A refused step leaves fDue and fDelay as they are, so the next pass tries again.
    if (!NumericStep(fValue, fStep, fHalf > 0, fMin, fMax, &next)) return pass;
    fValue = next;
    pass.stepped = true;
    fDue = ticks + static_cast<uint32_t>(fDelay);
    if (fDelay > 1) --fDelay;
    return pass;
}
