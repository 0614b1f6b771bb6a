// Text routines used across the client: sizes with metric suffixes, time periods
// in words or as a clock (and read back), date-and-time stamps, format strings
// from indexed string lists, and the enumeration texts (labels with values) that
// many settings and menus are built from.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"

// ---- Where the texts come from ----
//
// The period words (string list 143), the unit names for reading periods (list
// 609) and the named time zones (string resource 131) are resources of the
// program, read along the resource chain unless other readers are installed.
using TQIndStringSource = bool (*)(StringPtr out, int16_t list, int16_t item);
using TQSingleTextSource = TQHandle (*)(int16_t id);  // a new handle of a C string, or 0
void TQSetIndStringSource(TQIndStringSource source);  // null: the resource chain
void TQSetSingleTextSource(TQSingleTextSource source);

inline constexpr int16_t kPeriodStringsList = 143;
inline constexpr int16_t kPeriodUnitNamesList = 609;
inline constexpr int16_t kZoneNamesString = 131;

// Item of an indexed string list (empty and false when missing).
bool TQGetFormatString(StringPtr out, int16_t list, int16_t item);
// A new handle of the named-zone enumeration text (a C string), or 0.
TQHandle TQGetZoneNamesText();

// ---- Formatting ----

// Frees the block when *pointer is not null and sets it to null.
void TQDisposePtr(void** pointer);

// Formats with item `item` of list `list` as the format (at most 512 characters;
// a C-string output needs 513 bytes; a length-prefixed one is cut to 255). The
// output is empty and the answer 0 when the item is missing.
int TQFormatResString(char* output, int16_t list, int16_t item, ...);
int TQFormatResString(StringPtr output, int16_t list, int16_t item, ...);

// A size with a letter suffix: "1.5K", "15K", "1000" (bytes), or with the
// kilobyte flag "1.5M" for 1500 kilobytes.
void TQNumToStringMetric(int32_t count, int kilobytes, StringPtr output);
// A size with a blank and a unit letter, dividing by the base: "4.77 M".
void TQNumToStringMetric(double value, StringPtr output, int style, int base);

// The date, two blanks and the time, each append cut at maximum characters.
void TQMakeDateTimeString(uint32_t seconds, int dateForm, int timeForm, StringPtr output, int maximum);

// Forms of TQSecondsToTimePeriod.
enum tTQTimePeriodForm : int {
    kPeriodShort = 0,  // "1 d 1 h 1 min 1 sec"
    kPeriodLong = 1,   // "1 day 1 hour 1 minute 1 second"
    kPeriodClock = 2,  // "1 d 01:01:01" (any form other than 0, 1 and 3)
    kPeriodHMS = 3,    // "01:01:01"
};
// Units of TQSecondsToTimePeriod.
enum : int {
    kPeriodWeeks = 0x01,
    kPeriodDays = 0x02,
    kPeriodHours = 0x04,
    kPeriodMinutes = 0x08,
    kPeriodSeconds = 0x10,
    kPeriodAllUnits = 0x1F,
};
// Makes one part of a period instead of the string list: the part's buffer (256
// bytes), the list (143), the item of its column's weeks entry (1, 2 or 3), 0,
// the unit's name ("weeks" .. "seconds") and the count.
using TQPeriodPartProc = void (*)(char* part, int16_t list, int16_t weeksItem, int32_t reserved,
                                  const char* unitName, int32_t count);
// A period in words or as a clock, cut to maximum characters; returns the length.
// The C-string form writes no terminating NUL (form 3 excepted).
int TQSecondsToTimePeriod(uint32_t seconds, StringPtr output, int maximum, int form, int units,
                          TQPeriodPartProc callback = nullptr);
int TQSecondsToTimePeriod(uint32_t seconds, char* output, int maximum, int form, int units,
                          TQPeriodPartProc callback = nullptr);
// Reads a period ("2 d 3", "1:30", "1:30 2 d", "3 min"); -1 when it cannot be read.
int32_t TQTimePeriodToSeconds(const char* text, int length);

// ---- Enumeration texts: "label=value;label;label=value" ----

// Reads the next entry between *cursor and end: its label and value (an entry
// without "=" has the value given in *value plus 1). True while text remains or
// a label was read.
bool TQParseEnumerations(const char** cursor, const char* end, StringPtr label, int32_t* value);
// Entries whose label differs from skipLabel (null: all entries).
int32_t TQCountEnumerations(TQHandle text, ConstStringPtr skipLabel);
// Value of the n-th entry (from 0) counting only entries whose label differs.
bool TQGetNthEnumeration(int16_t n, const char* text, int32_t length, int32_t* value, ConstStringPtr skipLabel);
// First entry with that value: its label and index.
bool TQSearchEnumerations(int32_t value, const char* text, int32_t length, StringPtr label, int32_t* index);
// First entry whose label matches (ignoring case): its value.
bool TQSearchForStr(const char* text, int32_t length, ConstStringPtr label, int32_t* value);
