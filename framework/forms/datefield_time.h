// Times of day as the date fields and the calendar's time box read and write
// them: typed times in the 12-hour or the 24-hour form, the system's time text
// of an hour and minute, and a date with an optional typed time as seconds since
// 1 January 1904.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/tqtypes.h"

// Answers of ParseTimeString.
enum tParseTime : int {
    kParseTimeInvalid = 0,    // the text is no time
    kParseTimeNoText = 1,     // there was no text to read
    kParseTimeRewritten = 2,  // a valid time; the text was rewritten in the normal form
    kParseTimeValid = 3,      // a valid time; the text was left as it was
};

// Reads a time typed as "9:15", "2.30 pm", "14:00", "12 am" (at most 19
// characters take part; letters in any case). Without seconds (-1) the text is
// read; otherwise hours and minutes come from the seconds since midnight and the
// text is written from them. On success `hours` (0-23) and `minutes` hold the
// time; with `reformat` set a valid text is rewritten in the normal form
// ("2:30 PM", or the system's time text in a 24-hour locale). A null text means
// no text. `hours` and `minutes` may be null.
tParseTime ParseTimeString(StringPtr text, int16_t* hours, int16_t* minutes, int reformat, int32_t seconds);

// The system's time text (without seconds) of that hour and minute.
void ConvertTo24Format(StringPtr text, int16_t hours, int16_t minutes);

// 1 when the user's time format is the 24-hour one.
int Is24HourFormat();
// Tests: force the 12-hour (0) or 24-hour (1) form; -1 returns to the locale's.
void SetHourFormatForTesting(int form);

// Seconds since 1904 of that day at the typed time (midnight without a text);
// 0 when the time cannot be read or the date does not exist.
uint32_t DateToSeconds(int16_t year, int16_t month, int16_t day, ConstStringPtr timeText);

// Answers of ReadTypedDate.
enum tTypedDate : int {
    kTypedDateInvalid = 0,  // no date that exists, or text after it that is no time
    kTypedDateEmpty = 1,    // only blanks
    kTypedDateValid = 2,
};

// Reads a date typed into a date field: day, month and year as numbers in the
// order of the user's short date format, separated by "/", "-" or "."; a year
// of one or two digits lies in 1940-2039; a first number of four digits is the
// year of a year-month-day date; without a year, the year of `current` (today
// when `current` is 0). With `withTime`, a time of day may follow after blanks
// (as ParseTimeString reads it); without one the time of day of `current` is
// kept (midnight when `current` is 0). `current` and `seconds` count seconds
// since 1904 in the zone the text is shown in. Dates past 22 December 2039 and
// before 1904 are invalid.
tTypedDate ReadTypedDate(const char* text, size_t length, int withTime, uint32_t current, uint32_t* seconds);
