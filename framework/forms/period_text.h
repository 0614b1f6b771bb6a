// Periods as the period field reads and shows them: a bare number in the field's
// default unit or a text with unit words, and the longest of three forms that
// fits the field.
#pragma once

#include <cstdint>
#include <string>

// Default units of a bare number: 0 hours, 1 weeks, 2 days, 3 minutes, 4 seconds.
// Any other unit counts as hours.
int32_t PeriodUnitSeconds(int defaultUnits);

// The seconds of a typed text that is no choice label: every character a digit
// (also an empty text) gives the number in the default unit; otherwise the text
// is read as a period with unit words or as a clock. False when it cannot be
// read (or does not fit a long).
bool PeriodTextToSeconds(const char* text, int32_t length, int defaultUnits, int32_t* seconds);

// The text of a period in the units asked for (bits of tTQTimePeriodForm's
// units): the long form ("2 hours 30 minutes") when `fits` accepts it, else the
// short form ("2 h 30 mins"), else the clock form ("02:30:00"). Zero seconds give
// an empty text. `fits` null: the long form.
using PeriodFitsProc = bool (*)(const std::string& text, void* context);
std::string PeriodDisplayText(uint32_t seconds, int units, PeriodFitsProc fits, void* context);
