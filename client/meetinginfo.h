// The timing of a meeting or task as a calendar list item holds it, and the
// arithmetic that answers whether a (possibly repeating) meeting occurs at a
// given time. All times are unsigned seconds since 1 January 1904. Three zones
// take part: the zone the server stores times in, the zone the caller asks in,
// and the meeting's own zone (field 8030); repeats are worked out in the
// meeting's own zone so that they keep its wall-clock time.
#pragma once

#include <cstdint>

#include "foundation/dates.h"
#include "foundation/timezones.h"

struct tMLItem;

// Repeat kinds (field 1007).
enum : uint8_t {
    kRepeatNone = 0,
    kRepeatDaily = 1,
    kRepeatWeekly = 2,
    kRepeatMonthly = 3,
    kRepeatYearly = 4,
    kRepeatWeekday = 5,
    kRepeatWeekends = 6,
    kRepeatBiweekly = 7,
    kRepeatBimonthly = 8,
    kRepeatQuarterly = 9,
    kRepeatMonthlyWeekday = 10,
};

// Busy kind of a meeting that does not block time.
inline constexpr uint8_t kBusyFree = 10;
inline constexpr uint32_t kNoOccurrence = 0xFFFFFFFFu;

// One meeting's timing: ten 32-bit words.
struct tMeetingInfo {
    uint32_t start = 0;        // field 1001
    uint32_t duration = 0;     // field 1002
    uint8_t repeatKind = 0;    // field 1007, low byte
    uint8_t busyKind = 0;      // field 1010, low byte
    uint8_t pad1[2] = {};
    uint32_t repeatUntil = 0;  // field 1004, 0 = forever
    uint32_t colour = 0;       // field 1003
    uint8_t spansDays = 0;
    uint8_t wholeDays = 0;
    uint8_t isTask = 0;        // field 1011, low byte
    uint8_t notScheduled = 0;  // no field 1011 at all
    uint8_t taskStatus = 0;    // field 1012, low byte
    uint8_t pad2[3] = {};
    uint32_t completedTime = 0;
    uint16_t itemFlags = 0;    // the two bytes of field 37
    uint8_t pad3[2] = {};
    int32_t timeZone = 0;      // field 8030
};
static_assert(sizeof(tMeetingInfo) == 40, "ten 32-bit words");

// Fills the timing from a list item; answers its start. The version argument
// does not change the result.
uint32_t GetMeetingInfo(const tMLItem& item, tMeetingInfo* info, int32_t serverVersion);

// Whether the meeting occurs somewhere in [from, to] (times in `zone`, which is
// also the zone the server stored the meeting in); the occurrence's start, in
// `zone`, goes to occurrenceStart (0 when none). folderType is the sub type of
// the folder the item comes from.
int DoesMeetingOccur(const tMeetingInfo& meeting, uint32_t from, uint32_t to, uint32_t* occurrenceStart,
                     TQTimeZone zone, int folderType);
// DoesMeetingOccur with both bounds t.
int IsMeetingActiveNow(const tMeetingInfo& meeting, uint32_t t, uint32_t* occurrenceStart, TQTimeZone zone,
                       int folderType);

// Sub types of calendar folders: 21, 22, 23 and 28.
bool IsCalendarFolder(int subType);

// The first occurrence that starts after t, all in the meeting's own zone, of a
// meeting already moved into that zone; kNoOccurrence when there is none.
uint32_t FirstMeetingAfter(const tMeetingInfo& meeting, uint32_t t);
// The private copy every occurrence question works on (tasks and items outside
// calendar folders made open-ended and free), moved into the meeting's own zone.
tMeetingInfo MungeMeeting(const tMeetingInfo& meeting, TQTimeZone storedZone, int folderType);
// The last second of the repeat-until day, or the start when that day is before
// it; kNoOccurrence for 0 (forever).
uint32_t CalcRealRepeatUntilDate(uint32_t until, uint32_t start);

// Date operations of the repeat arithmetic.
void TQPinToMonth(TQDateTimeRec* rec);
// Set the day, advance one month (or year) and pin; false past 2039.
bool NextMonth(TQDateTimeRec* rec, int16_t day);
bool NextYear(TQDateTimeRec* rec, int16_t day);
// Adds n months (years carried); answers whether the year is below 2040.
bool AddMonths(TQDateTimeRec* rec, int32_t n);
int32_t MonthDiff(const TQDateTimeRec& a, const TQDateTimeRec& b);
// The smallest multiple of m above x; kNoOccurrence when x + m overflows.
uint32_t RoundUpToMultiple(uint32_t x, uint32_t m);
// Week index of the same-weekday kind for a start date: the n-th such weekday of
// its month, or 0 (the last) within the month's last seven days.
int SameWeekdayIndex(const TQDateTimeRec& start);

// The event form's period: HH x 1,000,000 + MM x 10,000 + hh x 100 + mm, HH:MM the
// start after midnight and hh:mm the duration; seconds are dropped.
uint32_t MidnightDeltaAndDurationToEventPeriod(uint32_t start, uint32_t duration);
void EventPeriodToMidnightDeltaAndDuration(uint32_t period, uint32_t* start, uint32_t* duration);
