// Period texts of the period field.
#include "framework/forms/period_text.h"

#include <cctype>

#include "foundation/formatting.h"

int32_t PeriodUnitSeconds(int defaultUnits) {
    switch (defaultUnits) {
        case 1: return 604800;
        case 2: return 86400;
        case 3: return 60;
        case 4: return 1;
        default: return 3600;  // hours, also for units the table does not have
    }
}

bool PeriodTextToSeconds(const char* text, int32_t length, int defaultUnits, int32_t* seconds) {
    if (length > 255) length = 255;
    if (length < 0) length = 0;
    // An empty text never clears this flag, so it is read as the number 0.
    bool digits = true;
    for (int32_t i = 0; i < length; ++i)
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) digits = false;
    if (digits) {
        int64_t number = 0;
        for (int32_t i = 0; i < length; ++i) {
            number = number * 10 + (text[i] - '0');
            // Checking after every digit keeps the number below 2^31 before the next
            // multiplication, so even 255 digits cannot overflow the 64 bits.
            if (number > INT32_MAX) return false;
        }
        // With weeks as the unit, 3550 gives 2147040000 and fits, while 3551 gives 2147644800 and
        // is refused.
        const int64_t total = number * PeriodUnitSeconds(defaultUnits);
        if (total > INT32_MAX) return false;
        *seconds = static_cast<int32_t>(total);
        return true;
    }
    // A negative result is taken as unreadable, and *seconds keeps its old value.
    const int32_t value = TQTimePeriodToSeconds(text, length);
    if (value < 0) return false;
    *seconds = value;
    return true;
}

std::string PeriodDisplayText(uint32_t seconds, int units, PeriodFitsProc fits, void* context) {
    if (seconds == 0) return {};
    char buffer[256];
    // Each call overwrites the shared buffer and returns its own copy. The clock form is the last
    // resort and is returned without being measured.
    auto form = [&](int which) {
        int n = TQSecondsToTimePeriod(seconds, buffer, 255, which, units);
        return std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    };
    std::string text = form(kPeriodLong);
    if (fits == nullptr || fits(text, context)) return text;
    text = form(kPeriodShort);
    if (fits(text, context)) return text;
    return form(kPeriodHMS);
}
