// Calendar arithmetic: occurrence lists of every repeat kind checked against
// dateutil's rrule, the event period packing, view ranges, first occurrences
// across zones and alarms, and the meeting sorter's day pieces, order, conflict
// marks and free-slot search.
#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "folders/recurrence.h"
#include "foundation/calendar.h"
#include "tests/folders/calendar_times.h"
#include "tests/support/command_output.h"
#include "tests/support/test_home.h"

using namespace folders;
using calendartest::At;
using calendartest::Meeting;

namespace {

constexpr uint32_t kHour = 3600;
constexpr uint32_t kDay = 86400;
constexpr int kCalendar = 21;

// kNoOccurrence is caught before the conversion, because it marks the lack of a time and would
// otherwise print as a date. The text "2024-05-04 04:00:00" takes 19 characters and a terminator,
// well inside the buffer. Tests compare these texts instead of raw seconds so that a failure shows
// both dates.
std::string Show(uint32_t s) {
    if (s == kNoOccurrence) return "none";
    TQDateTimeRec r;
    TQSecondsToDate(s, &r);
    char buf[40];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", r.year, r.month, r.day, r.hour, r.minute, r.second);
    return buf;
}

// One occurrence per line lets a failed comparison point at the dates that differ. An empty list
// gives an empty text.
std::string ShowAll(const std::vector<uint32_t>& list) {
    std::string out;
    for (uint32_t s : list) out += Show(s) + "\n";
    return out;
}

// Both ends of the window from..to count as inside it. An until of 0 means that the rule has no
// end; any other until goes through CalcRealRepeatUntilDate before Stepped compares with it.
struct RuleCase {
    const char* what;
    uint8_t kind;
    uint32_t start;
    uint32_t until;
    uint32_t from;
    uint32_t to;
};

// Occurrences starting inside [from, to] by stepping from the first one.
std::vector<uint32_t> Stepped(const RuleCase& c) {
    const tMeetingInfo m = Meeting(c.start, kHour, c.kind, c.until);
    // The day of the month and the weekday index come from the first occurrence and are handed
    // unchanged to each step. Taken from the preceding occurrence instead, a rule set on the 31st
    // could lose its day after passing a shorter month.
    TQDateTimeRec first;
    TQSecondsToDate(c.start, &first);
    const uint32_t until = CalcRealRepeatUntilDate(c.until, c.start);
    std::vector<uint32_t> out;
    // The search starts one second early so that an occurrence exactly at from can be found. The
    // subtraction is unsigned, so a from of 0 would wrap to the largest time; the windows here
    // start far above that.
    uint32_t o = FirstMeetingAfter(m, c.from - 1);
    // The end of the rule is applied here, beside the end of the window. The guard stops a step
    // that fails to advance from hanging the test; the longest list in these cases, daily from 10
    // March to 30 April, has 52 entries, so 5000 cuts nothing off.
    for (int guard = 0; o != kNoOccurrence && o <= c.to && o <= until && guard < 5000; ++guard) {
        out.push_back(o);
        o = NextOccurrence(m, o, first.day, SameWeekdayIndex(first));
    }
    return out;
}

// The occurrences the sorter files over [from, to].
std::vector<uint32_t> Sorted(const RuleCase& c) {
    // The third argument is the current moment and the fourth the today mode, here off. Without
    // time zones on either side, the starts stay directly comparable with those of Stepped and the
    // oracle.
    CMeetingSorter sorter(c.from, c.to, c.from, 0, kTQNoTimeZone, kTQNoTimeZone, kCalendar);
    sorter.AddMeetingEvent(Meeting(c.start, kHour, c.kind, c.until), 0);
    sorter.CalcMeetings();
    int32_t count = 0;
    const tCalcdMeeting* e = sorter.GetElements(&count);
    // An occurrence that crosses midnight has an entry for each day piece, all with the same
    // occurrenceStart, so the set folds them into one and also puts the starts in time order. The
    // meetings last an hour and begin between 7:45 and 18:00; one starting at 23:30 on the day
    // before from would reach into the window and add a start that Stepped leaves out.
    std::set<uint32_t> starts;
    for (int32_t i = 0; i < count; ++i) starts.insert(e[i].occurrenceStart);
    return {starts.begin(), starts.end()};
}

// Writes each case as a line of five numbers, pipes the file through the Python script and reads
// back one line of start times per case. A failure is told through *error with an empty result, so
// the caller has to look at error before using the lists.
std::vector<std::vector<uint32_t>> Oracle(const std::vector<RuleCase>& cases, std::string* error) {
    std::ostringstream input;
    for (const RuleCase& c : cases)
        input << int(c.kind) << ' ' << c.start << ' ' << c.until << ' ' << c.from << ' ' << c.to << '\n';
    const std::string dir = testing::TempDir();
    const std::string inPath = dir + "/recurrence_cases.txt";
    FILE* f = fopen(inPath.c_str(), "w");
    if (!f) {
        *error = "cannot write " + inPath;
        return {};
    }
    fputs(input.str().c_str(), f);
    // Closing the file flushes the buffered lines to disk; the script started next would otherwise
    // read an empty or cut-off file.
    fclose(f);
    int status = 0;
    const std::string out = qvtest::CommandOutput(
        "python3 '" + qvtest::SourceDir() + "/tests/folders/recurrence_oracle.py' < '" + inPath + "'", &status);
    if (status != 0) {
        *error = "the rrule oracle failed (python3-dateutil is installed by tools/bootstrap)";
        return {};
    }
    std::vector<std::vector<uint32_t>> lists;
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        // A blank output line still adds an empty list, which keeps list i beside case i.
        std::istringstream words(line);
        std::vector<uint32_t> list;
        for (uint32_t s; words >> s;) list.push_back(s);
        lists.push_back(list);
    }
    return lists;
}

TEST(Recurrence, EveryRepeatKindAgreesWithRrule) {
    // The "reached later" cases open the window long after the start, so the first hit must be
    // worked out from a distant first occurrence. The two weekly until cases sit on either side of
    // a boundary: occurrences fall on Thursdays at 9:00, the first until is midnight at the start
    // of Thursday 2 March, and the second is 8 March 6:00, the day before the next one.
    const std::vector<RuleCase> cases = {
        {"daily", kRepeatDaily, At(2024, 3, 10, 10), 0, At(2024, 3, 1), At(2024, 4, 30, 23, 59, 59)},
        {"daily reached long after its start", kRepeatDaily, At(2019, 6, 3, 7, 45), 0, At(2024, 2, 27),
         At(2024, 3, 3)},
        {"weekly until a day that holds an occurrence", kRepeatWeekly, At(2023, 1, 5, 9), At(2023, 3, 2),
         At(2023, 1, 1), At(2023, 6, 1)},
        {"weekly until a day before the next occurrence", kRepeatWeekly, At(2023, 1, 5, 9), At(2023, 3, 8, 6),
         At(2023, 1, 1), At(2023, 6, 1)},
        {"biweekly across the year", kRepeatBiweekly, At(2023, 12, 20, 14), 0, At(2023, 11, 1), At(2024, 3, 1)},
        {"monthly on the 31st", kRepeatMonthly, At(2023, 1, 31, 10), 0, At(2023, 1, 1), At(2024, 6, 30)},
        {"monthly on the 30th through a leap February", kRepeatMonthly, At(2024, 1, 30, 10), 0, At(2024, 1, 1),
         At(2024, 12, 31)},
        {"monthly on the 29th", kRepeatMonthly, At(2023, 1, 29, 8), 0, At(2023, 1, 1), At(2023, 12, 31)},
        {"monthly on the 31st reached later", kRepeatMonthly, At(2021, 5, 31, 10), 0, At(2024, 1, 15),
         At(2024, 12, 31)},
        {"monthly on the 15th", kRepeatMonthly, At(2022, 11, 15, 12), At(2023, 4, 15), At(2022, 1, 1),
         At(2023, 12, 31)},
        {"yearly on 29 February", kRepeatYearly, At(2024, 2, 29, 9), 0, At(2024, 1, 1), At(2033, 12, 31)},
        {"yearly", kRepeatYearly, At(2015, 7, 15, 18), 0, At(2020, 1, 1), At(2026, 12, 31)},
        {"weekday", kRepeatWeekday, At(2024, 5, 1, 9), 0, At(2024, 5, 1), At(2024, 6, 2)},
        {"weekday reached after a Friday", kRepeatWeekday, At(2024, 1, 3, 9), 0, At(2024, 5, 4), At(2024, 5, 20)},
        {"weekday first set on a Saturday", kRepeatWeekday, At(2024, 5, 4, 9), 0, At(2024, 5, 1), At(2024, 5, 20)},
        {"weekends", kRepeatWeekends, At(2024, 5, 4, 11), 0, At(2024, 5, 1), At(2024, 6, 30)},
        {"weekends reached after a Sunday", kRepeatWeekends, At(2024, 1, 6, 11), 0, At(2024, 5, 6),
         At(2024, 5, 31)},
        {"weekends first set on a Wednesday", kRepeatWeekends, At(2024, 5, 1, 11), 0, At(2024, 5, 1),
         At(2024, 5, 31)},
        {"bimonthly on the 31st", kRepeatBimonthly, At(2023, 8, 31, 10), 0, At(2023, 8, 1), At(2025, 8, 31)},
        {"bimonthly reached later", kRepeatBimonthly, At(2022, 3, 31, 10), 0, At(2024, 5, 1), At(2025, 1, 31)},
        {"quarterly on the 30th", kRepeatQuarterly, At(2023, 11, 30, 16), 0, At(2023, 11, 1), At(2025, 3, 1)},
        {"quarterly reached later", kRepeatQuarterly, At(2020, 1, 15, 16), 0, At(2023, 2, 1), At(2023, 12, 31)},
        {"second Tuesday", kRepeatMonthlyWeekday, At(2023, 1, 10, 13), 0, At(2023, 1, 1), At(2023, 12, 31)},
        {"last Tuesday from the 25th of a 30-day month", kRepeatMonthlyWeekday, At(2023, 4, 25, 13), 0,
         At(2023, 4, 1), At(2024, 4, 30)},
        {"last Monday from the 29th", kRepeatMonthlyWeekday, At(2023, 5, 29, 13), 0, At(2023, 5, 1),
         At(2024, 5, 31)},
        // 24 January 2023 is day last - 7 of its month: the fourth Tuesday, which
        // in May 2023 falls on the 23rd, a week before the last.
        {"fourth Tuesday from day last - 7", kRepeatMonthlyWeekday, At(2023, 1, 24, 13), 0, At(2023, 1, 1),
         At(2023, 12, 31)},
        {"first Thursday reached later", kRepeatMonthlyWeekday, At(2022, 2, 3, 13), 0, At(2024, 2, 1),
         At(2024, 9, 30)},
        {"until before the start", kRepeatDaily, At(2024, 6, 10, 9), At(2024, 6, 1), At(2024, 6, 1),
         At(2024, 6, 30)},
    };
    std::string error;
    const auto expected = Oracle(cases, &error);
    ASSERT_TRUE(error.empty()) << error;
    // The lists are matched to the cases by index, so a missing or extra line would compare a case
    // with its neighbour's dates.
    ASSERT_EQ(expected.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        // An empty expectation would let both calculations pass by finding nothing. This also
        // means that the case whose until lies before its start must still yield an occurrence.
        ASSERT_FALSE(expected[i].empty()) << cases[i].what;
        // Stepping and sorting are separate ways to the same dates, so each is held against the
        // oracle on its own.
        EXPECT_EQ(ShowAll(Stepped(cases[i])), ShowAll(expected[i])) << cases[i].what;
        EXPECT_EQ(ShowAll(Sorted(cases[i])), ShowAll(expected[i])) << cases[i].what;
    }
}

TEST(Recurrence, StoppingAtTheEndOfTheTimeRange) {
    // Month kinds give up after December 2039; second kinds stop at the last second
    // of the 32-bit range. Neither runs on for ever.
    const RuleCase monthly{"", kRepeatMonthly, At(2039, 11, 15, 10), 0, At(2039, 11, 1), 0xFFFFFFFEu};
    EXPECT_EQ(ShowAll(Sorted(monthly)), ShowAll({At(2039, 11, 15, 10), At(2039, 12, 15, 10)}));
    const RuleCase sameWeekday{"", kRepeatMonthlyWeekday, At(2039, 12, 6, 10), 0, At(2039, 12, 1), 0xFFFFFFFEu};
    // The next such weekday of the month would fall in January 2040, past the last month the month
    // kinds reach, so the first occurrence stands alone.
    EXPECT_EQ(ShowAll(Sorted(sameWeekday)), ShowAll({At(2039, 12, 6, 10)}));
    const RuleCase daily{"", kRepeatDaily, At(2040, 2, 1, 10), 0, At(2040, 2, 1), 0xFFFFFFFEu};
    const std::vector<uint32_t> days = Sorted(daily);
    ASSERT_FALSE(days.empty());
    EXPECT_EQ(days.front(), At(2040, 2, 1, 10));
    // The window runs almost to the top of the 32-bit range, a few days after 1 February 2040. The
    // limit of seven catches a step that wraps round and goes on filing days.
    EXPECT_LE(days.size(), 7u);
    // The time is 16 below 2^32, so adding a day of 86400 would wrap to 86384, a time at the very
    // start of the range. The step has to report the end instead.
    EXPECT_EQ(NextOccurrence(Meeting(0xFFFFFFF0u, 0, kRepeatDaily), 0xFFFFFFF0u, 1, 0), kNoOccurrence);
}

// The period is a decimal number with two digits each for start hour, start minute, duration hours
// and duration minutes. A start of 9:30 lasting 1:15 gives 9 * 1000000 + 30 * 10000 + 1 * 100 + 15
// = 9300115; the leading zero of the hour drops away.
TEST(Recurrence, EventPeriodPacking) {
    struct Case {
        uint32_t start, duration, period;
    } cases[] = {
        {9 * kHour + 30 * 60, kHour + 15 * 60, 9300115},
        {9 * kHour + 30 * 60 + 45, kHour + 15 * 60 + 59, 9300115},  // seconds are dropped
        {0, 0, 0},
        {23 * kHour + 59 * 60, 10 * kHour + 30 * 60, 23591030},
        {0, 45 * 60, 45},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MidnightDeltaAndDurationToEventPeriod(c.start, c.duration), c.period) << c.period;
        // Starting from 1 shows that the period 0 really writes zeros to both results.
        uint32_t start = 1, duration = 1;
        EventPeriodToMidnightDeltaAndDuration(c.period, &start, &duration);
        // The way back can restore whole minutes only: 9:30:45 is 34245 seconds, which divides to
        // 570 minutes and returns as 34200.
        EXPECT_EQ(start, c.start / 60 * 60) << c.period;
        EXPECT_EQ(duration, c.duration / 60 * 60) << c.period;
    }
}

TEST(Recurrence, ViewRanges) {
    // weekStart 1 begins the week on Sunday and 2 on Monday, which moves the May grid from 28 to
    // 29 April. The last second is inclusive: 42 days from 28 April end on 8 June at 23:59:59.
    // Views 165 and 166 begin at the given moment itself and run to the end of its day or week;
    // Thursday 29 February 13:05 thus reaches Sunday 3 March.
    struct Case {
        int view;
        uint32_t t;
        int16_t weekStart;
        uint32_t first, last;
    } cases[] = {
        // May 2024 starts on a Wednesday: the grid starts on the Sunday before
        // and covers six weeks.
        {158, At(2024, 5, 15, 13), 1, At(2024, 4, 28), At(2024, 6, 8, 23, 59, 59)},
        {11202, At(2024, 5, 15, 13), 2, At(2024, 4, 29), At(2024, 6, 9, 23, 59, 59)},
        // September 2024 starts on a Sunday: it is the first cell.
        {158, At(2024, 9, 30, 8), 1, At(2024, 9, 1), At(2024, 10, 12, 23, 59, 59)},
        {159, At(2024, 5, 19, 13), 2, At(2024, 5, 13), At(2024, 5, 19, 23, 59, 59)},
        {159, At(2024, 5, 20, 0), 2, At(2024, 5, 20), At(2024, 5, 26, 23, 59, 59)},
        {11204, At(2024, 2, 29, 13, 5), 1, At(2024, 2, 29), At(2024, 2, 29, 23, 59, 59)},
        {160, At(2024, 2, 29, 13, 5), 1, At(2024, 2, 29), At(2024, 2, 29, 23, 59, 59)},
        {165, At(2024, 2, 29, 13, 5), 1, At(2024, 2, 29, 13, 5), At(2024, 2, 29, 23, 59, 59)},
        {166, At(2024, 2, 29, 13, 5), 2, At(2024, 2, 29, 13, 5), At(2024, 3, 3, 23, 59, 59)},
    };
    for (const Case& c : cases) {
        uint32_t first = 0, last = 0;
        ASSERT_EQ(CalculateTimeBracket(c.t, c.view, &first, &last, c.weekStart), 1) << c.view;
        EXPECT_EQ(Show(first), Show(c.first)) << c.view << " " << Show(c.t);
        EXPECT_EQ(Show(last), Show(c.last)) << c.view << " " << Show(c.t);
    }
    // View 164 has no time range: the call returns 0 and leaves first as it was, which the
    // starting value 7 makes visible.
    uint32_t first = 7, last = 7;
    EXPECT_EQ(CalculateTimeBracket(At(2024, 1, 1), 164, &first, &last, 1), 0);
    EXPECT_EQ(first, 7u);
    // Being a calendar view and having a time range are separate questions. 164 is a view without
    // a range, while 11202 gets a range above and is not counted as a view here.
    for (int id : {158, 159, 160, 164, 165, 166}) EXPECT_TRUE(IsCalendarView(id)) << id;
    for (int id : {157, 161, 163, 167, 11202}) EXPECT_FALSE(IsCalendarView(id)) << id;
    EXPECT_TRUE(IsCalendarForm(161));
    EXPECT_TRUE(IsCalendarForm(163));
    EXPECT_FALSE(IsCalendarForm(162));
    EXPECT_FALSE(IsCalendarForm(71));
}

TEST(Recurrence, FirstOccurrenceAcrossZonesAndAlarms) {
    // The last argument counts quarter hours: 4 is one hour ahead and -20 five hours behind. The
    // two zones lie 24 quarters, or six hours, apart.
    const TQTimeZone plusOne = TQMakeTimeZone(2, 1, 4);
    const TQTimeZone minusFive = TQMakeTimeZone(4, 1, -20);
    // Stored at 10:00 in the server's zone; asked for in another zone.
    const tMeetingInfo daily = Meeting(At(2024, 5, 1, 10), kHour, kRepeatDaily);
    // The occurrence of 4 May at 10:00 in the first zone is returned as 4:00 in the second, six
    // hours earlier.
    EXPECT_EQ(Show(CalculateFirstMeetingAfterTimeInTZ(daily, At(2024, 5, 3, 10), plusOne, minusFive, kCalendar)),
              Show(At(2024, 5, 4, 4)));
    EXPECT_EQ(Show(CalculateFirstMeetingAfterTimeInTZ(daily, At(2024, 5, 3, 9), plusOne, plusOne, kCalendar)),
              Show(At(2024, 5, 3, 10)));
    EXPECT_EQ(CalculateFirstMeetingAfterTimeInTZ(Meeting(At(2024, 5, 1, 10), kHour, kRepeatNone),
                                                 At(2024, 5, 3, 9), plusOne, minusFive, kCalendar),
              kNoOccurrence);

    EXPECT_EQ(MeetingHasRepeats(daily, plusOne), 1);
    EXPECT_EQ(MeetingHasRepeats(Meeting(At(2024, 5, 1, 10), kHour, kRepeatNone), plusOne), 0);
    // The rule is a daily one, but its until of 1 April lies before the start on 1 May, so no
    // repeat is left.
    EXPECT_EQ(MeetingHasRepeats(Meeting(At(2024, 5, 1, 10), kHour, kRepeatDaily, At(2024, 4, 1)), plusOne), 0);

    // A quarter of an hour ahead: today's alarm while it is still ahead, else
    // tomorrow's; shown in the display zone.
    EXPECT_EQ(Show(CalculateTimeOfNextAlarm(900, daily, At(2024, 5, 3, 9, 40), plusOne, plusOne, kCalendar)),
              Show(At(2024, 5, 3, 9, 45)));
    EXPECT_EQ(Show(CalculateTimeOfNextAlarm(900, daily, At(2024, 5, 3, 9, 50), plusOne, plusOne, kCalendar)),
              Show(At(2024, 5, 4, 9, 45)));
    // The given 9:40 is a time in the first zone: the alarm at 9:45 there is still ahead and comes
    // back as 3:45. Read in the second zone, 9:40 would already be 15:40 in the first, and the
    // answer would move to 4 May.
    EXPECT_EQ(Show(CalculateTimeOfNextAlarm(900, daily, At(2024, 5, 3, 9, 40), plusOne, minusFive, kCalendar)),
              Show(At(2024, 5, 3, 3, 45)));
    // A task whose start has passed rings before its due time.
    tMeetingInfo task = Meeting(At(2024, 5, 2, 9), 2 * kDay, kRepeatNone);
    task.isTask = 1;
    // The due time is the start plus the duration, 2 May 9:00 plus two days. Ten minutes before 4
    // May 9:00 is 8:50. The plain meeting checked next has no such second chance once its start
    // has passed.
    EXPECT_EQ(Show(CalculateTimeOfNextAlarm(600, task, At(2024, 5, 3, 12), plusOne, plusOne, kCalendar)),
              Show(At(2024, 5, 4, 8, 50)));
    EXPECT_EQ(CalculateTimeOfNextAlarm(600, Meeting(At(2024, 5, 2, 9), kHour, kRepeatNone), At(2024, 5, 3, 12),
                                       plusOne, plusOne, kCalendar),
              kNoOccurrence);
}

// The sorter's entries after CalcMeetings.
std::vector<tCalcdMeeting> Entries(CMeetingSorter& sorter) {
    // GetElements is read after CalcMeetings has built the entries. They are copied into a vector,
    // so the tests don't depend on the sorter's own array.
    sorter.CalcMeetings();
    int32_t count = 0;
    const tCalcdMeeting* e = sorter.GetElements(&count);
    return {e, e + count};
}

TEST(MeetingSorter, EventsSplitIntoDayPieces) {
    const uint32_t from = At(2024, 5, 13), to = At(2024, 5, 19, 23, 59, 59);
    CMeetingSorter sorter(from, to, from, 0, kTQNoTimeZone, kTQNoTimeZone, kCalendar);
    // Three days, from Tuesday 15:00 to Thursday 11:00.
    sorter.AddMeetingEvent(Meeting(At(2024, 5, 14, 15), 2 * kDay - 4 * kHour, kRepeatNone), 0);
    // From Saturday before the range to Monday 10:00.
    sorter.AddMeetingEvent(Meeting(At(2024, 5, 11, 20), 2 * kDay - 10 * kHour, kRepeatNone), 1);
    // Ends before the range: nothing.
    sorter.AddMeetingEvent(Meeting(At(2024, 5, 12, 8), kHour, kRepeatNone), 2);
    // Starts after the range: nothing.
    sorter.AddMeetingEvent(Meeting(At(2024, 5, 20, 8), kHour, kRepeatNone), 3);
    const std::vector<tCalcdMeeting> e = Entries(sorter);
    // occurrenceStart keeps the true beginning even when it lies before the range, and continued
    // is 1 on a piece that is not the first of its occurrence. Item 1 runs 38 hours from Saturday
    // 20:00; its pieces before Monday fall away and 10 hours remain. Item 0 lasts 44 hours, split
    // 9 + 24 + 11.
    struct Piece {
        int16_t item;
        uint32_t start, duration, occurrence;
        int32_t continued;
    } pieces[] = {
        {1, At(2024, 5, 13), 10 * kHour, At(2024, 5, 11, 20), 1},
        {0, At(2024, 5, 14, 15), 9 * kHour, At(2024, 5, 14, 15), 0},
        {0, At(2024, 5, 15), kDay, At(2024, 5, 14, 15), 1},
        {0, At(2024, 5, 16), 11 * kHour, At(2024, 5, 14, 15), 1},
    };
    ASSERT_EQ(e.size(), std::size(pieces));
    for (size_t i = 0; i < e.size(); ++i) {
        EXPECT_EQ(e[i].itemIndex, pieces[i].item) << i;
        EXPECT_EQ(Show(e[i].start), Show(pieces[i].start)) << i;
        EXPECT_EQ(e[i].dayKey, e[i].start) << i;
        EXPECT_EQ(e[i].duration, pieces[i].duration) << i;
        EXPECT_EQ(Show(e[i].occurrenceStart), Show(pieces[i].occurrence)) << i;
        EXPECT_EQ(e[i].continued, pieces[i].continued) << i;
    }
}

TEST(MeetingSorter, RepeatingPiecesAreCutWhereTheNextOccurrenceStarts) {
    // A daily meeting of 30 hours: each occurrence ends where the next begins.
    const uint32_t from = At(2024, 5, 13), to = At(2024, 5, 14, 23, 59, 59);
    CMeetingSorter sorter(from, to, from, 0, kTQNoTimeZone, kTQNoTimeZone, kCalendar);
    // The cut takes each occurrence from 30 hours down to 24. The window opens in the middle of
    // the one that began on 12 May, so that one shows up too.
    sorter.AddMeetingEvent(Meeting(At(2024, 5, 1, 12), 30 * kHour, kRepeatDaily), 0);
    const std::vector<tCalcdMeeting> e = Entries(sorter);
    // 12 May 12:00 -> 13 May 12:00 (continued), 13 May 12:00 -> 14 May 12:00 in two
    // pieces, 14 May 12:00 -> midnight.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(Show(e[0].start), Show(At(2024, 5, 13)));
    EXPECT_EQ(e[0].duration, 12 * kHour);
    EXPECT_EQ(e[0].continued, 1);
    EXPECT_EQ(Show(e[1].start), Show(At(2024, 5, 13, 12)));
    EXPECT_EQ(e[1].duration, 12 * kHour);
    EXPECT_EQ(e[2].duration, 12 * kHour);
    EXPECT_EQ(e[2].continued, 1);
    EXPECT_EQ(Show(e[3].occurrenceStart), Show(At(2024, 5, 14, 12)));
    // Cut this way, neighbouring occurrences just touch. Left at 30 hours, each would overlap the
    // next by six and the meeting would conflict with itself.
    for (const tCalcdMeeting& x : e) EXPECT_EQ(x.conflict, 0) << Show(x.start);
}

TEST(MeetingSorter, ConflictMarks) {
    const uint32_t day = At(2024, 5, 14);
    CMeetingSorter sorter(day, day + kDay - 1, day, 0, kTQNoTimeZone, kTQNoTimeZone, kCalendar);
    sorter.AddMeetingEvent(Meeting(day + 9 * kHour, 2 * kHour, kRepeatNone), 0);             // 9-11
    sorter.AddMeetingEvent(Meeting(day + 10 * kHour, 2 * kHour, kRepeatNone), 1);            // 10-12
    sorter.AddMeetingEvent(Meeting(day + 9 * kHour + 1800, 1800, kRepeatNone), 2);           // 9:30-10, inside
    sorter.AddMeetingEvent(Meeting(day + 13 * kHour, kHour, kRepeatNone), 3);                // 13-14, alone
    tMeetingInfo free = Meeting(day + 15 * kHour, 2 * kHour, kRepeatNone);                   // 15-17, free
    // A free entry neither gets a mark nor gives one: item 5 lies wholly inside its 15-17 and both
    // stay at 0.
    free.busyKind = kBusyFree;
    sorter.AddMeetingEvent(free, 4);
    sorter.AddMeetingEvent(Meeting(day + 16 * kHour, kHour, kRepeatNone), 5);                // 16-17
    sorter.AddMeetingEvent(Meeting(day + 17 * kHour, kHour, kRepeatNone), 6);                // 17-18, touches
    // 11:30-12:30 overlaps 10-12, which keeps its own mark.
    sorter.AddMeetingEvent(Meeting(day + 11 * kHour + 1800, kHour, kRepeatNone), 7);
    const std::vector<tCalcdMeeting> e = Entries(sorter);
    ASSERT_EQ(e.size(), 8u);
    // The list is in the order of adding and is looked up by itemIndex, since the sorter returns
    // the entries in its own order. Item 0 starts the overlapping group and is marked as
    // overlapped; items 1 and 2 run into it, and item 7 runs into item 1. Items 5 and 6 meet at
    // 17:00, which is no overlap.
    const int32_t expected[8] = {kConflictOverlapped, kConflictOverlaps, kConflictOverlaps, 0, 0, 0, 0,
                                 kConflictOverlaps};
    for (const tCalcdMeeting& x : e) EXPECT_EQ(x.conflict, expected[x.itemIndex]) << x.itemIndex;
}

TEST(MeetingSorter, TasksAndTheirOrder) {
    const uint32_t from = At(2024, 5, 1), to = At(2024, 5, 31, 23, 59, 59);
    const uint32_t now = At(2024, 5, 14, 12);
    // Both today modes are given the same six items, so differences between the two expected lists
    // come from the mode alone.
    const auto add = [&](CMeetingSorter& sorter) {
        tMeetingInfo overdue = Meeting(At(2024, 5, 10, 9), kHour, kRepeatNone);
        overdue.isTask = 1;
        sorter.AddMeetingEvent(overdue, 0);
        tMeetingInfo done = Meeting(At(2024, 5, 2, 9), kHour, kRepeatNone);
        done.isTask = 1;
        done.taskStatus = 1;
        done.completedTime = At(2024, 5, 11, 15);
        sorter.AddMeetingEvent(done, 1);
        // This copy differs from the first completed task in its completion time only, which shows
        // that completed tasks are filed by that time and not by their start on 2 May.
        tMeetingInfo doneToday = done;
        doneToday.completedTime = At(2024, 5, 14, 8);
        sorter.AddMeetingEvent(doneToday, 2);
        tMeetingInfo later = Meeting(At(2024, 5, 20, 9), kHour, kRepeatNone);
        later.isTask = 1;
        later.itemFlags = 1 << 5;  // high priority
        sorter.AddMeetingEvent(later, 3);
        tMeetingInfo note = Meeting(0, 0, kRepeatNone);
        note.notScheduled = 1;
        sorter.AddMeetingEvent(note, 4);
        sorter.AddMeetingEvent(Meeting(At(2024, 5, 25, 9), kHour, kRepeatNone), 5);
    };
    // Rows are compared by position, so the order is tested too. The event of 25 May comes before
    // tasks with earlier days. In today mode the key of item 2 drops from 14 May 8:00 to 0, which
    // puts it ahead of item 1 of 11 May. Priority is 1 for the high-priority flag, 10 for
    // completed tasks and 2 for the others.
    struct Row {
        int16_t item;
        uint32_t dayKey;
        int16_t priority;
        int32_t overdue;
    };
    const auto check = [&](int32_t todayMode, const std::vector<Row>& rows) {
        CMeetingSorter sorter(from, to, now, todayMode, kTQNoTimeZone, kTQNoTimeZone, kCalendar);
        add(sorter);
        const std::vector<tCalcdMeeting> e = Entries(sorter);
        // A failed ASSERT leaves just this lambda, so the check of the other mode still runs.
        ASSERT_EQ(e.size(), rows.size()) << todayMode;
        for (size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(e[i].itemIndex, rows[i].item) << todayMode << " " << i;
            EXPECT_EQ(Show(e[i].dayKey), Show(rows[i].dayKey)) << todayMode << " " << i;
            EXPECT_EQ(e[i].priority, rows[i].priority) << todayMode << " " << i;
            EXPECT_EQ(e[i].overdue, rows[i].overdue) << todayMode << " " << i;
        }
    };
    const uint32_t today = At(2024, 5, 14);
    // The event first; then the item without a task field, on today; the open
    // tasks (the overdue one on today); the completed ones on their completion
    // days, last.
    check(0, {{5, At(2024, 5, 25, 9), 2, 0},
              {4, today, 2, 0},
              {0, today, 2, 1},
              {3, At(2024, 5, 20, 9), 1, 0},
              {1, At(2024, 5, 11, 15), 10, 0},
              {2, At(2024, 5, 14, 8), 10, 0}});
    // Filed under "today" (day key 0) for the free-slot search.
    check(1, {{5, At(2024, 5, 25, 9), 2, 0},
              {4, 0, 2, 0},
              {0, 0, 2, 1},
              {3, At(2024, 5, 20, 9), 1, 0},
              {2, 0, 10, 0},
              {1, At(2024, 5, 11, 15), 10, 0}});
}

TEST(MeetingSorter, NextFreeSlot) {
    const uint32_t day = At(2024, 5, 14);
    // The hours outside a 9:00-17:00 working day, blocked by a daily copy of the
    // work-day template.
    tMeetingInfo offHours = kWorkDayTemplate;
    // The start is a time of day on the first day of the time scale, and the daily repeat carries
    // it to the tested day. The block lasts 24 - 8 = 16 hours, from 17:00 to 9:00 the next
    // morning, so one item covers both ends of the day.
    offHours.start = 17 * kHour;
    offHours.duration = kDay - 8 * kHour;
    // Slots lie on multiples of the granularity: 10:20 moves up to 10:30 in half-hour steps and to
    // 11:00 in hours. With meetings at 9-10 and 10:30-12, the gap at 10:00 holds half an hour but
    // not an hour, which has to wait until 12:00. From 23:30 there is no room left for an hour
    // before the range ends.
    struct Case {
        const char* what;
        std::vector<std::pair<uint32_t, uint32_t>> meetings;  // start after midnight, length
        bool blockOffHours;
        uint32_t from, granularity, length;
        int found;
        uint32_t slot;
    } cases[] = {
        {"nothing booked", {}, false, day + 10 * kHour + 1200, 1800, kHour, 1, day + 10 * kHour + 1800},
        {"a granularity of 0 is taken as an hour", {}, false, day + 10 * kHour + 1200, 0, kHour, 1,
         day + 11 * kHour},
        {"the working day's first hour", {}, true, day, 1800, kHour, 1, day + 9 * kHour},
        {"after the morning's meetings",
         {{9 * kHour, kHour}, {10 * kHour + 1800, 5400}},
         true, day, 3600, kHour, 1, day + 12 * kHour},
        {"a gap of half an hour is enough for half an hour",
         {{9 * kHour, kHour}, {10 * kHour + 1800, 5400}},
         true, day, 1800, 1800, 1, day + 10 * kHour},
        {"a fully booked day", {{9 * kHour, 8 * kHour}}, true, day, 1800, 1800, 0, 0},
        {"too little of the range left", {}, false, day + kDay - 1800, 1800, kHour, 0, 0},
    };
    for (const Case& c : cases) {
        CMeetingSorter sorter(c.from, day + kDay, day, 1, kTQNoTimeZone, kTQNoTimeZone, kCalendar);
        int16_t row = 0;
        for (const auto& [start, length] : c.meetings)
            sorter.AddMeetingEvent(Meeting(day + start, length, kRepeatNone), row++);
        // The index -1 keeps the blocked hours apart from the meetings, whose rows count up from
        // 0.
        if (c.blockOffHours) sorter.AddMeetingEvent(offHours, -1);
        uint32_t slot = 0;
        // The search is called straight after adding, without CalcMeetings before it. A slot is
        // compared only when one was found, so the 0 in the failing cases is a placeholder.
        EXPECT_EQ(sorter.FindNextFreeTime(&slot, c.granularity, c.length), c.found) << c.what;
        if (c.found) EXPECT_EQ(Show(slot), Show(c.slot)) << c.what;
    }
}

}  // namespace
