// Meeting timing read from list items, and whether a (repeating) meeting is
// active at a time: the repeat kinds at month ends, weekdays and weekends,
// repeat-until days, tasks, folders that are not calendars and time zones.
#include <gtest/gtest.h>

#include "client/meetinginfo.h"
#include "client/mlitem.h"
#include "foundation/calendar.h"
#include "tests/client/list_test_support.h"

using namespace listtest;

namespace {

uint32_t At(int year, int month, int day, int hour = 0, int minute = 0) {
    TQDateTimeRec rec{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day),
                      static_cast<int16_t>(hour), static_cast<int16_t>(minute), 0, 0};
    DWORD s = 0;
    EXPECT_EQ(TQDateToSeconds(&rec, &s), 1);
    return s;
}

tMeetingInfo Meeting(uint32_t start, uint32_t duration, uint8_t repeat, uint32_t until = 0) {
    tMeetingInfo m;
    m.start = start;
    m.duration = duration;
    m.repeatKind = repeat;
    m.repeatUntil = until;
    return m;
}

constexpr int kCalendar = 21;

// Whether the meeting is active at t in a calendar folder without zones; the
// occurrence start when it is.
uint32_t ActiveAt(const tMeetingInfo& m, uint32_t t) {
    uint32_t occurrence = 12345;
    const int active = IsMeetingActiveNow(m, t, &occurrence, 0, kCalendar);
    EXPECT_EQ(active != 0, occurrence != 0);
    return active ? occurrence : 0;
}

TEST(Meeting, InfoFromTheItemsFields) {
    const tMLItem item = FatItem(
        {4, 0, 777},
        {peer::LongField(1001, 1000), peer::LongField(1002, 90000), peer::ShortField(1007, 0x0203),
         peer::ShortField(1010, 10), peer::LongField(1004, 5000), peer::LongField(1003, 0x11223300),
         peer::ShortField(1011, 0), peer::ShortField(1012, 1), peer::BytesField(37, {0xA5, 0x01}),
         peer::LongField(8030, 0x00020104)});
    tMeetingInfo m;
    EXPECT_EQ(GetMeetingInfo(item, &m, 5600), 1000u);
    EXPECT_EQ(m.start, 1000u);
    EXPECT_EQ(m.duration, 90000u);
    EXPECT_EQ(m.repeatKind, 3);  // the low byte
    EXPECT_EQ(m.busyKind, 10);
    EXPECT_EQ(m.repeatUntil, 5000u);
    EXPECT_EQ(m.colour, 0x11223300u);
    EXPECT_EQ(m.isTask, 0);
    EXPECT_EQ(m.notScheduled, 0);
    EXPECT_EQ(m.spansDays, 1);  // not a task and longer than a day
    EXPECT_EQ(m.wholeDays, 1);
    EXPECT_EQ(m.taskStatus, 1);
    EXPECT_EQ(m.completedTime, 777u);  // no field 1018: the item's date
    EXPECT_EQ(m.itemFlags, 0x01A5);
    EXPECT_EQ(m.timeZone, 0x00020104);

    const tMLItem task = FatItem({}, {peer::ShortField(1011, 1), peer::LongField(1002, 90000),
                                      peer::ShortField(1012, 2), peer::LongField(1018, 99)});
    EXPECT_EQ(GetMeetingInfo(task, &m, 0), 0u);
    EXPECT_EQ(m.isTask, 1);
    EXPECT_EQ(m.spansDays, 0);
    EXPECT_EQ(m.completedTime, 0u);  // not completed
    EXPECT_EQ(GetMeetingInfo(FatItem({}, {}), &m, 0), 0u);
    EXPECT_EQ(m.notScheduled, 1);
}

TEST(Meeting, SingleEvents) {
    const uint32_t s = At(2026, 3, 2, 9, 0);
    const tMeetingInfo m = Meeting(s, 3600, kRepeatNone);
    EXPECT_EQ(ActiveAt(m, s), s);
    EXPECT_EQ(ActiveAt(m, s + 3599), s);
    EXPECT_EQ(ActiveAt(m, s + 3600), 0u);  // the end is not inside
    EXPECT_EQ(ActiveAt(m, s - 1), 0u);
    EXPECT_EQ(FirstMeetingAfter(m, s - 10), s);
    EXPECT_EQ(FirstMeetingAfter(m, s), kNoOccurrence);
    uint32_t occurrence = 0;
    EXPECT_EQ(DoesMeetingOccur(m, s - 7200, s - 1, &occurrence, 0, kCalendar), 0);
    EXPECT_EQ(DoesMeetingOccur(m, s - 7200, s, &occurrence, 0, kCalendar), 1);
    EXPECT_EQ(occurrence, s);
}

TEST(Meeting, RepeatKinds) {
    struct Case {
        const char* what;
        tMeetingInfo meeting;
        uint32_t at;
        uint32_t occurrence;  // 0: not active
    };
    const tMeetingInfo monthly31 = Meeting(At(2025, 1, 31, 10), 3600, kRepeatMonthly);
    const tMeetingInfo weekday = Meeting(At(2025, 1, 6, 9), 3600, kRepeatWeekday);    // a Monday
    const tMeetingInfo weekends = Meeting(At(2025, 1, 4, 9), 3600, kRepeatWeekends);  // a Saturday
    const tMeetingInfo biweekly = Meeting(At(2025, 1, 1, 9), 3600, kRepeatBiweekly);
    const tMeetingInfo leapYearly = Meeting(At(2024, 2, 29, 9), 3600, kRepeatYearly);
    const tMeetingInfo quarterly = Meeting(At(2025, 1, 31, 9), 3600, kRepeatQuarterly);
    const tMeetingInfo bimonthly = Meeting(At(2025, 1, 15, 9), 3600, kRepeatBimonthly);
    // 25 September 2025 is a Thursday within the last seven days of a 30-day month.
    const tMeetingInfo lastThursday = Meeting(At(2025, 9, 25, 9), 3600, kRepeatMonthlyWeekday);
    // 9 September 2025 is the second Tuesday.
    const tMeetingInfo secondTuesday = Meeting(At(2025, 9, 9, 9), 3600, kRepeatMonthlyWeekday);
    const Case cases[] = {
        {"monthly on the 31st, April", monthly31, At(2025, 4, 30, 10, 30), At(2025, 4, 30, 10)},
        {"monthly on the 31st, February", monthly31, At(2025, 2, 28, 10, 30), At(2025, 2, 28, 10)},
        {"monthly on the 31st, leap February", monthly31, At(2028, 2, 29, 10, 30), At(2028, 2, 29, 10)},
        {"monthly on the 31st, March", monthly31, At(2025, 3, 31, 10, 30), At(2025, 3, 31, 10)},
        {"monthly on the 31st, not the 30th of March", monthly31, At(2025, 3, 30, 10, 30), 0},
        {"weekday on Friday", weekday, At(2025, 1, 10, 9, 30), At(2025, 1, 10, 9)},
        {"weekday not on Saturday", weekday, At(2025, 1, 11, 9, 30), 0},
        {"weekday on Monday", weekday, At(2025, 1, 13, 9, 30), At(2025, 1, 13, 9)},
        {"weekends on Sunday", weekends, At(2025, 1, 5, 9, 30), At(2025, 1, 5, 9)},
        {"weekends not on Monday", weekends, At(2025, 1, 6, 9, 30), 0},
        {"biweekly", biweekly, At(2025, 1, 15, 9, 30), At(2025, 1, 15, 9)},
        {"biweekly, not the week between", biweekly, At(2025, 1, 8, 9, 30), 0},
        {"yearly from 29 February", leapYearly, At(2025, 2, 28, 9, 30), At(2025, 2, 28, 9)},
        {"quarterly from 31 January", quarterly, At(2025, 4, 30, 9, 30), At(2025, 4, 30, 9)},
        {"quarterly, back on the 31st", quarterly, At(2025, 7, 31, 9, 30), At(2025, 7, 31, 9)},
        {"quarterly, not the month between", quarterly, At(2025, 2, 28, 9, 30), 0},
        {"bimonthly", bimonthly, At(2025, 3, 15, 9, 30), At(2025, 3, 15, 9)},
        {"bimonthly, not April", bimonthly, At(2025, 4, 15, 9, 30), 0},
        {"last Thursday, October", lastThursday, At(2025, 10, 30, 9, 30), At(2025, 10, 30, 9)},
        {"last Thursday, not the 23rd", lastThursday, At(2025, 10, 23, 9, 30), 0},
        {"last Thursday, February", lastThursday, At(2026, 2, 26, 9, 30), At(2026, 2, 26, 9)},
        {"second Tuesday, October", secondTuesday, At(2025, 10, 14, 9, 30), At(2025, 10, 14, 9)},
    };
    for (const Case& c : cases) EXPECT_EQ(ActiveAt(c.meeting, c.at), c.occurrence) << c.what;

    // The next occurrence after the last one of a week.
    EXPECT_EQ(FirstMeetingAfter(weekday, At(2025, 1, 10, 9, 30)), At(2025, 1, 13, 9));
    EXPECT_EQ(FirstMeetingAfter(weekends, At(2025, 1, 5, 9, 30)), At(2025, 1, 11, 9));
    EXPECT_EQ(FirstMeetingAfter(lastThursday, At(2025, 9, 25, 12)), At(2025, 10, 30, 9));
    EXPECT_EQ(FirstMeetingAfter(Meeting(At(2025, 1, 1), 60, 99), At(2025, 2, 1)), kNoOccurrence);
    EXPECT_EQ(FirstMeetingAfter(Meeting(At(2039, 12, 31, 9), 60, kRepeatMonthly), At(2039, 12, 31, 10)), kNoOccurrence);
}

// The same-weekday kind's week: the n-th weekday of the month, or the last one
// from the day after "days in month - 7"; the client's list and the calendar's
// day pieces both step by this one rule.
TEST(Meeting, TheLastWeekStartsTheDayAfterDayLastMinusSeven) {
    struct Case {
        int year, month, day, index;
    } cases[] = {
        {2023, 1, 24, 4},  // 31 days: the 24th is the fourth Tuesday
        {2023, 1, 25, 0},  // the 25th is in the last seven days
        {2023, 4, 23, 4},  // 30 days: the 23rd
        {2023, 4, 24, 0},
        {2023, 2, 21, 3},  // 28 days: the 21st
        {2023, 2, 22, 0},
        {2024, 2, 22, 4},  // 29 days: the 22nd
        {2024, 2, 23, 0},
    };
    for (const Case& c : cases) {
        TQDateTimeRec d{};
        TQSecondsToDate(At(c.year, c.month, c.day, 13), &d);
        EXPECT_EQ(SameWeekdayIndex(d), c.index) << c.year << "-" << c.month << "-" << c.day;
    }
    // 24 April 2023 is the last Monday: May has five, and the meeting keeps the
    // last (the 29th), not the fourth (the 22nd).
    const tMeetingInfo lastMonday = Meeting(At(2023, 4, 24, 9), 3600, kRepeatMonthlyWeekday);
    EXPECT_EQ(FirstMeetingAfter(lastMonday, At(2023, 4, 24, 12)), At(2023, 5, 29, 9));
}

TEST(Meeting, RepeatUntilDays) {
    // An until date before the start leaves only the first occurrence.
    const tMeetingInfo early = Meeting(At(2025, 1, 10, 9), 3600, kRepeatDaily, At(2025, 1, 5));
    EXPECT_EQ(ActiveAt(early, At(2025, 1, 10, 9, 30)), At(2025, 1, 10, 9));
    EXPECT_EQ(ActiveAt(early, At(2025, 1, 11, 9, 30)), 0u);
    // The until date includes the whole of its day.
    const tMeetingInfo daily = Meeting(At(2025, 1, 1, 9), 3600, kRepeatDaily, At(2025, 1, 3));
    EXPECT_EQ(ActiveAt(daily, At(2025, 1, 3, 9, 30)), At(2025, 1, 3, 9));
    EXPECT_EQ(ActiveAt(daily, At(2025, 1, 4, 9, 30)), 0u);
    EXPECT_EQ(CalcRealRepeatUntilDate(0, 5), kNoOccurrence);
    EXPECT_EQ(CalcRealRepeatUntilDate(At(2025, 1, 3, 7), At(2025, 1, 1)), At(2025, 1, 3, 23, 59) + 59);
    EXPECT_EQ(CalcRealRepeatUntilDate(At(2025, 1, 1), At(2025, 1, 3)), At(2025, 1, 3));
}

TEST(Meeting, TasksAndFoldersThatAreNotCalendars) {
    tMeetingInfo task = Meeting(At(2025, 1, 1, 9), 3600, kRepeatNone);
    task.isTask = 1;
    EXPECT_EQ(ActiveAt(task, At(2025, 1, 1, 9, 30)), 0u);
    tMeetingInfo unscheduled = Meeting(At(2025, 1, 1, 9), 3600, kRepeatNone);
    unscheduled.notScheduled = 1;
    EXPECT_EQ(ActiveAt(unscheduled, At(2025, 1, 1, 9, 30)), 0u);

    // Outside a calendar folder a meeting without a length lasts for ever.
    const tMeetingInfo open = Meeting(At(2025, 1, 1, 9), 0, kRepeatDaily);
    uint32_t occurrence = 0;
    EXPECT_EQ(IsMeetingActiveNow(open, At(2030, 6, 1), &occurrence, 0, 20), 1);
    EXPECT_EQ(occurrence, At(2025, 1, 1, 9));
    EXPECT_EQ(IsMeetingActiveNow(open, At(2030, 6, 1), &occurrence, 0, kCalendar), 0);
    for (int sub = 0; sub < 40; ++sub) EXPECT_EQ(IsCalendarFolder(sub), sub == 21 || sub == 22 || sub == 23 || sub == 28);
}

TEST(Meeting, ZonesOfTheListAndTheMeeting) {
    const TQTimeZone gmt = TQMakeTimeZone(2, 1, 0);
    const TQTimeZone plusOne = TQMakeTimeZone(4, 1, 4);
    // Stored at 09:00 in the list's zone; the meeting keeps its own zone.
    tMeetingInfo m = Meeting(At(2025, 1, 6, 9), 3600, kRepeatDaily);
    m.timeZone = static_cast<int32_t>(plusOne);
    uint32_t occurrence = 0;
    ASSERT_EQ(IsMeetingActiveNow(m, At(2025, 1, 8, 9, 30), &occurrence, gmt, kCalendar), 1);
    EXPECT_EQ(occurrence, At(2025, 1, 8, 9));  // answered in the list's zone
    EXPECT_EQ(IsMeetingActiveNow(m, At(2025, 1, 8, 10, 30), &occurrence, gmt, kCalendar), 0);
}

TEST(Meeting, DateOperations) {
    TQDateTimeRec d{2025, 1, 31, 0, 0, 0, 0};
    ASSERT_TRUE(NextMonth(&d, 31));
    EXPECT_EQ(d.month, 2);
    EXPECT_EQ(d.day, 28);
    ASSERT_TRUE(NextMonth(&d, 31));
    EXPECT_EQ(d.day, 31);
    TQDateTimeRec y{2024, 2, 29, 0, 0, 0, 0};
    ASSERT_TRUE(NextYear(&y, 29));
    EXPECT_EQ(y.day, 28);
    TQDateTimeRec a{2025, 11, 30, 0, 0, 0, 0};
    EXPECT_TRUE(AddMonths(&a, 3));
    EXPECT_EQ(a.year, 2026);
    EXPECT_EQ(a.month, 2);
    EXPECT_TRUE(AddMonths(&a, 27));
    EXPECT_EQ(a.year, 2028);
    EXPECT_EQ(a.month, 5);
    TQDateTimeRec late{2039, 11, 1, 0, 0, 0, 0};
    EXPECT_FALSE(AddMonths(&late, 2));
    EXPECT_EQ(MonthDiff(TQDateTimeRec{2026, 2, 1, 0, 0, 0, 0}, TQDateTimeRec{2025, 11, 1, 0, 0, 0, 0}), 3);
    EXPECT_EQ(RoundUpToMultiple(0, 2), 2u);
    EXPECT_EQ(RoundUpToMultiple(5, 3), 6u);
    EXPECT_EQ(RoundUpToMultiple(6, 3), 9u);
    EXPECT_EQ(RoundUpToMultiple(0xFFFFFFF0u, 0x20), kNoOccurrence);
}

}  // namespace
