// Time-zone values, daylight-saving rules and conversion between zones.
//
// A time-zone value is 32 bits, stored in the client's data and settings:
//   bits 0-7    signed offset from GMT in quarter hours (-56..56)
//   bits 8-15   daylight-saving rule: a row of kDSTRuleSet (1..14; 1 = none)
//   bits 16-31  zone identifier: even, 2..4094
// 0 means no zone; 0xFFFF0100 is absolute time (offset 0, no daylight saving).
// Times are seconds since 1 January 1904 in the local time of their zone.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"

using TQTimeZone = uint32_t;
inline constexpr TQTimeZone kTQNoTimeZone = 0;
inline constexpr TQTimeZone kTQAbsoluteTime = 0xFFFF0100u;

inline constexpr TQTimeZone TQMakeTimeZone(int id, int rule, int quarterHours) {
    return (static_cast<uint32_t>(id) << 16) | (static_cast<uint32_t>(rule & 0xFF) << 8) |
           static_cast<uint8_t>(static_cast<int8_t>(quarterHours));
}
inline constexpr int TQTimeZoneOffset(TQTimeZone z) { return static_cast<int8_t>(z & 0xFF); }
inline constexpr int TQTimeZoneRule(TQTimeZone z) { return static_cast<int>((z >> 8) & 0xFF); }
inline constexpr int TQTimeZoneId(TQTimeZone z) { return static_cast<int>(z >> 16); }

// Daylight-saving rule rows (tTQDSTPolicy).
enum tTQDSTPolicy : int {
    kDSTNone0 = 0,
    kDSTNone = 1,
    kDSTNorthAmerica = 2,
    kDSTEuropeEastern = 3,
    kDSTEuropeCentral = 4,
    kDSTEuropeWestern = 5,
    kDSTBritain = 6,
    kDSTAustraliaSouthEast = 7,
    kDSTTasmania = 8,
    kDSTBrazil = 9,
    kDSTEgypt = 10,
    kDSTRussia = 11,
    kDSTFiji = 12,
    kDSTNewZealand = 13,
    kDSTChatham = 14,
    kDSTRuleCount = 15,
};

// The first and last year of the yearly daylight-saving tables.
inline constexpr int kDSTFirstYear = 1986;
inline constexpr int kDSTLastYear = 2039;

// A moment of a year in local standard time: the week-th weekday of the month
// (week 0: the last such weekday; week n: the first such weekday on or after day
// 7n - 6), or, with week kDSTFixedDay, the day given in `day`.
inline constexpr int8_t kDSTFixedDay = -1;
struct tDSTMoment {
    int8_t month;
    int8_t week;
    int8_t day;      // the weekday (1 Sunday .. 7) or, for a fixed day, the day of the month
    int8_t hour;
    int8_t minute;
};

// A change of one row for a range of years, applied after the row's own rule.
enum tDSTYearChangeKind : uint8_t {
    kDSTSetStart,         // daylight time starts at `moment`
    kDSTSetEnd,           // daylight time ends at `moment` (standard time)
    kDSTNoStart,          // it does not start in these years
    kDSTNoEnd,            // it is not in force at the start of these years (northern: none at all)
    kDSTStartBeforeYear,  // in force from before the year begins
    kDSTEndAfterYear,     // still in force when the year ends
};
struct tDSTYearChange {
    int16_t firstYear;
    int16_t lastYear;
    tDSTYearChangeKind kind;
    tDSTMoment moment;
};

// One row of kDSTRuleSet. Start times are local standard time, end times local
// daylight time. The year changes hold the row's exceptions and the rules that
// the region adopted later, so present-day dates convert right.
struct tDSTRule {
    int32_t hemisphere;  // 0 northern, 1 southern
    int32_t increment;   // seconds
    int32_t startMonth, startWeek, startWeekday, startHour, startMinute, startSecond;
    int32_t endMonth, endWeek, endWeekday, endHour, endMinute, endSecond;
    const tDSTYearChange* changes;  // ended by an entry with firstYear 0
};
extern const tDSTRule kDSTRuleSet[kDSTRuleCount];

// One year of a rule: start and end of daylight time in local standard time.
struct tDSTRecord {
    uint32_t start;
    uint32_t end;
};
// The yearly tables, built on first use of a rule (null until then).
extern tDSTRecord* g_DSTRecords[kDSTRuleCount];

bool TQIsValidTimeZone(TQTimeZone zone);
// The seconds of the week-th weekday of the month at the time of day.
uint32_t WeekAndWeekdayToTime(int year, int month, int week, int weekday, int hour, int minute, int second);
// The daylight-saving increment in force at a local standard time under a rule.
int32_t DSTIncrement(uint32_t seconds, int rule);
// A local time in the hour skipped at the start of daylight time moves forward.
uint32_t ForceFromForbiddenGap(uint32_t seconds, int rule);
// Converts a local time of one zone into the local time of another.
uint32_t TQConvertTime(uint32_t seconds, TQTimeZone fromZone, TQTimeZone toZone);
// Frees the yearly tables of all rules.
void TQFreeDSTRecords();

// The zone's name from the named-zone list (names asked for: numericOnly 0 and
// an output of more than 254 bytes), else its offset as "+hhmm" or "-hhmm".
// False for a null output, an invalid zone or a numeric output of 9 bytes or less.
bool TimeZoneToProvidedBuffer(TQTimeZone zone, int numericOnly, StringPtr output, int size);
// As above, and again with the flag inverted when that fails.
bool TQTimeZoneToString(TQTimeZone zone, int numericOnly, StringPtr output, int size);
// The same text in a new handle of a length-prefixed string, or 0.
TQHandle TQTimeZoneToString(TQTimeZone zone, int numericOnly);
