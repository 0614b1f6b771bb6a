// Calendar helpers on seconds since 1 January 1904 and on TQDateTimeRec: stepping
// by month and year inside the representable range, day boundaries, weekdays,
// ISO 8601 week numbers, leap years and month lengths, and the compact text forms
// YYYYMMDD and YYYYMMDDHHMM.
#pragma once

#include <cstdint>

#include "foundation/dates.h"
#include "foundation/timezones.h"
#include "foundation/tqtypes.h"

// Stepping stops at these years: an unsigned 32-bit count of seconds since 1904
// ends in February 2040.
inline constexpr int16_t kFirstSteppingYear = 1904;
inline constexpr int16_t kLastSteppingYear = 2039;

// Month + 1; after December, January of the next year. After December of 2039 or
// later the record becomes January of the same year and the answer is false.
bool NextMonth(TQDateTimeRec* rec);
// Month - 1; before January, December of the previous year. Before January of 1904
// or earlier the record becomes December of the same year and the answer is false.
bool PrevMonth(TQDateTimeRec* rec);
// Year + 1; false (record unchanged) when the year is already 2039 or later.
bool NextYear(TQDateTimeRec* rec);

// The same steps on the broken-down time of *seconds, which is then converted back
// and rewritten whatever the step answered. The day is not pinned to the new
// month's length, so 31 January steps to 3 March (or 2 March in a leap year).
bool NextMonth(DWORD* seconds);
bool PrevMonth(DWORD* seconds);
bool NextYear(DWORD* seconds);

// 86400 - (hour x 3600 + minute x 60 + second).
DWORD SecondsLeftInDay(DWORD seconds);
// Day 1 of the same month at 00:00:00.
DWORD FirstOfMonth(DWORD seconds);
// The same day at 00:00:00.
DWORD BeginningOfDay(DWORD seconds);
// Midnight of the latest day on or before the given time's day whose weekday
// (1 Sunday .. 7 Saturday) is the one asked for; 0 when that day would lie before
// 1 January 1904.
DWORD PreviousDayOfWeek(DWORD seconds, int16_t dayOfWeek);

// Gregorian leap year: divisible by 4 and either not by 100 or by 400.
bool TQIsLeapYear(int16_t year);
// Days in month 1-12 of the year (February 29 in leap years); 0 for another month.
int16_t TQDaysInMonth(int16_t month, int16_t year);

// -1, 0 or 1 comparing the day numbers (seconds / 86400) of two times.
int16_t SameDayCompare(DWORD a, DWORD b);
// Weekday of the time, 1 Sunday .. 7 Saturday.
int16_t TimeToDayOfWeek(DWORD seconds);
// The ISO 8601 week number (1-53) of the time's day: weeks start on Monday and
// week 1 holds the year's first Thursday, so early January days may belong to the
// last week of the previous year and late December days to week 1.
int16_t CalcISOWeekNumber(DWORD seconds);

// Compact text forms as length-prefixed strings: "YYYYMMDD" and "YYYYMMDDHHMM".
// The output is emptied first.
void DateToYYYYMMDD(const TQDateTimeRec* rec, StringPtr out);
void DateToYYYYMMDDHHMM(const TQDateTimeRec* rec, StringPtr out);
// Reads the compact forms. Each field is found by skipping non-digits and must
// then have its full number of consecutive digits (so "2001/05/07" reads, while
// "2001-5-07" fails); at most 39 characters of the text are used. The remaining
// fields (and dayOfWeek) are set to 0. On failure the record is left unchanged.
bool YYYYMMDDtoDate(ConstStringPtr text, TQDateTimeRec* rec);
bool YYYYMMDDHHMMtoDate(ConstStringPtr text, TQDateTimeRec* rec);

// Arithmetic on the wall clock of a display zone: the time (in `zone`) is converted
// to the display zone, the amount added (or subtracted when add is false; an
// overflow gives 0xFFFFFFFF and a result below 0 gives 0) and the result converted
// back. Adding a day across a daylight-saving change keeps the display zone's hour.
DWORD IncrementApparentTime(DWORD seconds, DWORD amount, TQTimeZone zone, TQTimeZone displayZone, bool add);
// The absolute difference of two times (in `zone`) on the display zone's wall clock.
DWORD CalculateApparentDifference(DWORD a, DWORD b, TQTimeZone zone, TQTimeZone displayZone);
// The same in absolute time (display zone kTQAbsoluteTime).
DWORD IncrementRealTime(DWORD seconds, DWORD amount, TQTimeZone zone, bool add);
DWORD CalculateRealDifference(DWORD a, DWORD b, TQTimeZone zone);

// Building blocks of the compact forms: append "0" + each decimal digit of the
// value (4 or 2 digits) to a length-prefixed string, unless the string already
// holds more than 251 (or 253) characters.
void Append4Digits(StringPtr s, int16_t value);
void Append2Digits(StringPtr s, int16_t value);
