// Calendar helpers, checked against Python's datetime over 1904-2040 and against
// hand-picked cases (stepping at the range ends, ISO weeks, compact text forms).
#include "foundation/calendar.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/foundation/dates_oracle.h"

namespace {

// Does no range checking, so tests can build records such as a date in 2045. The weekday is left
// at 0.
TQDateTimeRec Rec(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return TQDateTimeRec{static_cast<int16_t>(y),  static_cast<int16_t>(mo), static_cast<int16_t>(d),
                         static_cast<int16_t>(h),  static_cast<int16_t>(mi), static_cast<int16_t>(s), 0};
}

// Converts through the code under test and records a failure if the conversion does not return 1.
// The seconds count from 1 January 1904.
DWORD Secs(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    TQDateTimeRec r = Rec(y, mo, d, h, mi, s);
    DWORD out = 0;
    EXPECT_EQ(TQDateToSeconds(&r, &out), 1) << y << "-" << mo << "-" << d;
    return out;
}

// Str255 text has its length in byte 0 and the characters after it, with no terminator.
std::string Pstr(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The length must fit in one byte, so s may have at most 255 characters.
void SetPstr(unsigned char* p, const std::string& s) {
    p[0] = static_cast<unsigned char>(s.size());
    std::memcpy(p + 1, s.data(), s.size());
}

// Prints one row for each input line, in input order: the seconds, weekday (Sunday is 1, Saturday
// 7), ISO week, start of day, start of month, seconds left in the day, then result and success
// flag for next month, previous month and next year, and last the seven previous weekdays. The
// test reads the fields in exactly this order, so both sides must change together. A step refused
// at the range end still yields a result, with the year unchanged.
const char* kCalendarScript = R"PY(
import sys, datetime
base = datetime.datetime(1904, 1, 1)
LAST = 0xFFFFFFFF

def leap(y): return y % 4 == 0 and (y % 100 != 0 or y % 400 == 0)
def dim(y, m): return [31, 29 if leap(y) else 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31][m - 1]

def to_seconds(y, m, d, hh, mm, ss):
    # one carry of a day past the month's end, then clamp to the 32-bit range
    if d > dim(y, m):
        d -= dim(y, m)
        m += 1
        if m > 12:
            m, y = 1, y + 1
    s = int((datetime.datetime(y, m, d, hh, mm, ss) - base).total_seconds())
    return 0 if s < 0 else (LAST if s > LAST else s)

for line in open(sys.argv[1]):
    s = int(line)
    t = base + datetime.timedelta(seconds=s)
    wd = t.isoweekday() % 7 + 1
    midnight = int((datetime.datetime(t.year, t.month, t.day) - base).total_seconds())
    first = int((datetime.datetime(t.year, t.month, 1) - base).total_seconds())
    left = 86400 - (t.hour * 3600 + t.minute * 60 + t.second)
    hms = (t.hour, t.minute, t.second)

    y, m, ok = t.year, t.month + 1, 1
    if m > 12:
        m = 1
        if y >= 2039: ok = 0
        else: y += 1
    nm = (to_seconds(y, m, t.day, *hms), ok)

    y, m, ok = t.year, t.month - 1, 1
    if m < 1:
        m = 12
        if y <= 1904: ok = 0
        else: y -= 1
    pm = (to_seconds(y, m, t.day, *hms), ok)

    y, ok = t.year, 1
    if y >= 2039: ok = 0
    else: y += 1
    ny = (to_seconds(y, t.month, t.day, *hms), ok)

    prev = [max(0, midnight - ((wd - k) % 7) * 86400) for k in range(1, 8)]
    print(s, wd, t.isocalendar()[1], midnight, first, left, *nm, *pm, *ny, *prev)
)PY";

// Mixes the two ends of the 32-bit range, dates where months and ISO weeks are awkward, and random
// values. All of it is repeatable because the generator has a fixed seed.
std::vector<DWORD> SampleSeconds() {
    std::vector<DWORD> out = {0, 1, 86399, 86400, 4 * 86400 - 1, 0xFFFFFFFFu, 0xFFFFFFFFu - 86400 * 40};
    // Every 1 January, 28 to 31 December and the last days of February, at noon.
    for (int y = 1904; y <= 2039; ++y) {
        out.push_back(Secs(y, 1, 1, 12));
        // Seven days in a row meet each weekday once at the end of every year, where a day can
        // belong to week 52, 53 or already to week 1.
        for (int d = 25; d <= 31; ++d) out.push_back(Secs(y, 12, d, 23, 59, 59));
        out.push_back(Secs(y, 2, 28, 6));
        // A year on from 29 February there is no such day, so the step must carry to 1 March.
        if (TQIsLeapYear(static_cast<int16_t>(y))) out.push_back(Secs(y, 2, 29, 6));
        // These three dates have a day that a neighboring month lacks: stepping forward from 31
        // January or 31 August, or back from 31 March, has to carry into the month after.
        out.push_back(Secs(y, 1, 31, 0, 0, 1));
        out.push_back(Secs(y, 3, 31, 18));
        out.push_back(Secs(y, 8, 31, 18));
    }
    std::mt19937 gen(2890);
    for (int i = 0; i < 3000; ++i) out.push_back(static_cast<DWORD>(gen()));
    return out;
}

TEST(Calendar, AgreesWithPythonDatetime) {
    std::vector<DWORD> samples = SampleSeconds();
    std::string input;
    for (DWORD s : samples) input += std::to_string(s) + "\n";
    auto lines = oracle::RunPython("calendar.py", kCalendarScript, {oracle::WriteFile("calendar.txt", input)});
    // Rows are matched to samples by count only, so a script that stops early is caught here.
    ASSERT_EQ(lines.size(), samples.size());
    for (const auto& line : lines) {
        std::istringstream row(line);
        DWORD s, midnight, first, left, nm, pm, ny;
        int wd, week, nmOk, pmOk, nyOk;
        row >> s >> wd >> week >> midnight >> first >> left >> nm >> nmOk >> pm >> pmOk >> ny >> nyOk;
        DWORD prev[7];
        for (auto& p : prev) row >> p;
        // A missing or unreadable field sets the fail state, which one check after the last read
        // catches for the whole row.
        ASSERT_FALSE(row.fail()) << line;

        ASSERT_EQ(TimeToDayOfWeek(s), wd) << line;
        ASSERT_EQ(CalcISOWeekNumber(s), week) << line;
        ASSERT_EQ(BeginningOfDay(s), midnight) << line;
        ASSERT_EQ(FirstOfMonth(s), first) << line;
        ASSERT_EQ(SecondsLeftInDay(s), left) << line;
        // The step functions change their argument in place, so v is set back to s before each
        // one.
        DWORD v = s;
        ASSERT_EQ(NextMonth(&v), nmOk != 0) << line;
        // The value is compared even when the step reports failure. From 15 December 2039, for
        // example, the result is false and the date becomes 15 January 2039.
        ASSERT_EQ(v, nm) << line;
        v = s;
        ASSERT_EQ(PrevMonth(&v), pmOk != 0) << line;
        ASSERT_EQ(v, pm) << line;
        v = s;
        ASSERT_EQ(NextYear(&v), nyOk != 0) << line;
        ASSERT_EQ(v, ny) << line;
        for (int k = 1; k <= 7; ++k)
            ASSERT_EQ(PreviousDayOfWeek(s, static_cast<int16_t>(k)), prev[k - 1]) << line << " weekday " << k;
    }
}

// Steps records instead of seconds. The month wraps even when the year cannot move, so December
// 2039 turns into January 2039 with a false result. Only crossing a year boundary can fail: June
// 2039 still steps to July.
TEST(Calendar, SteppingRecordsAtTheRangeEnds) {
    struct Case {
        const char* what;
        // The pointer type picks the overload that takes a record; the functions of the same name
        // for seconds are used in the other tests.
        bool (*step)(TQDateTimeRec*);
        TQDateTimeRec from;
        bool ok;
        int year, month;
    } cases[] = {
        {"next month in December 2038", NextMonth, Rec(2038, 12, 15), true, 2039, 1},
        {"next month in December 2039", NextMonth, Rec(2039, 12, 15), false, 2039, 1},
        {"next month inside 2039", NextMonth, Rec(2039, 6, 15), true, 2039, 7},
        {"next month in December 2045", NextMonth, Rec(2045, 12, 1), false, 2045, 1},
        {"previous month in January 1904", PrevMonth, Rec(1904, 1, 10), false, 1904, 12},
        {"previous month in January 1905", PrevMonth, Rec(1905, 1, 10), true, 1904, 12},
        {"previous month inside 1904", PrevMonth, Rec(1904, 5, 10), true, 1904, 4},
        {"next year from 2038", NextYear, Rec(2038, 3, 1), true, 2039, 3},
        {"next year from 2039", NextYear, Rec(2039, 3, 1), false, 2039, 3},
    };
    for (const auto& c : cases) {
        TQDateTimeRec r = c.from;
        EXPECT_EQ(c.step(&r), c.ok) << c.what;
        EXPECT_EQ(r.year, c.year) << c.what;
        EXPECT_EQ(r.month, c.month) << c.what;
        // The day is passed through untouched in records. The carry into the following month shows
        // only in the versions that work on seconds.
        EXPECT_EQ(r.day, c.from.day) << c.what;  // never pinned
    }
}

TEST(Calendar, SteppingSecondsCarriesTheDay) {
    DWORD s = Secs(2001, 1, 31, 10, 20, 30);
    EXPECT_TRUE(NextMonth(&s));
    // 31 February 2001 does not exist; with 28 days in that month it runs over by 3, giving 3
    // March. In the leap year 2000 below it runs over by 2.
    EXPECT_EQ(s, Secs(2001, 3, 3, 10, 20, 30));
    s = Secs(2000, 1, 31);
    EXPECT_TRUE(NextMonth(&s));
    EXPECT_EQ(s, Secs(2000, 3, 2));
    s = Secs(2000, 2, 29, 8);
    EXPECT_TRUE(NextYear(&s));
    EXPECT_EQ(s, Secs(2001, 3, 1, 8));
    // Stepping past the end of the range saturates.
    s = Secs(2040, 1, 15);
    // The 32-bit range ends on 6 February 2040, so 15 February no longer fits. The step still
    // reports success, since no year boundary was crossed.
    EXPECT_TRUE(NextMonth(&s));
    EXPECT_EQ(s, 0xFFFFFFFFu);
}

// ISO 8601 weeks: Monday starts a week, and week 1 holds the first Thursday.
TEST(Calendar, IsoWeekNumbers) {
    // The dates sit around New Year, where the week may belong to the neighboring year: Sunday 1
    // January 2006 is in week 52 of 2005, and Wednesday 31 December 2003 is in week 1 of 2004. For
    // 1 January 1904 the week belongs to 1903, before the range begins.
    struct Case {
        int y, m, d, week;
    } cases[] = {
        {2006, 1, 1, 52},  {2006, 1, 2, 1},   {2004, 1, 1, 1},   {2003, 12, 31, 1}, {2007, 12, 31, 1},
        {2010, 1, 1, 53},  {2009, 12, 31, 53}, {2004, 12, 31, 53}, {2005, 1, 2, 53},  {2008, 12, 29, 1},
        {1904, 1, 1, 53},  {1904, 1, 4, 1},   {2020, 6, 15, 25}, {2039, 12, 31, 52}, {2015, 12, 31, 53},
    };
    for (const auto& c : cases) EXPECT_EQ(CalcISOWeekNumber(Secs(c.y, c.m, c.d, 12)), c.week) << c.y << "-" << c.m << "-" << c.d;
}

// Returns midnight of the latest given weekday, counting the day itself. From Sunday 28 March
// 2021, asking for Monday (2) goes back six days to the 22nd, asking for Sunday (1) stays on the
// 28th, and asking for Saturday (7) goes back one.
TEST(Calendar, PreviousDayOfWeek) {
    DWORD monday = Secs(2021, 3, 22, 15, 30);
    EXPECT_EQ(PreviousDayOfWeek(monday, 2), Secs(2021, 3, 22));
    DWORD sunday = Secs(2021, 3, 28, 9);
    EXPECT_EQ(PreviousDayOfWeek(sunday, 2), Secs(2021, 3, 22));
    EXPECT_EQ(PreviousDayOfWeek(sunday, 1), Secs(2021, 3, 28));
    EXPECT_EQ(PreviousDayOfWeek(sunday, 7), Secs(2021, 3, 27));
    // 1 January 1904 is a Friday; the Monday before lies outside the range.
    EXPECT_EQ(PreviousDayOfWeek(3600, 6), 0u);
    // The Monday would lie four days before the start of the range, so the result is held at 0
    // instead of wrapping to a huge number.
    EXPECT_EQ(PreviousDayOfWeek(3600, 2), 0u);
    EXPECT_EQ(PreviousDayOfWeek(Secs(1904, 1, 5, 1), 2), Secs(1904, 1, 4));
}

TEST(Calendar, LeapYearsAndMonthLengths) {
    struct Leap {
        int year;
        bool leap;
    } leaps[] = {{1904, true}, {1900, false}, {2000, true}, {2100, false}, {2400, true}, {2023, false}, {2024, true}};
    for (const auto& c : leaps) EXPECT_EQ(TQIsLeapYear(static_cast<int16_t>(c.year)), c.leap) << c.year;

    const int kCommon[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(TQDaysInMonth(static_cast<int16_t>(m), 2001), kCommon[m - 1]) << m;
        EXPECT_EQ(TQDaysInMonth(static_cast<int16_t>(m), 2000), m == 2 ? 29 : kCommon[m - 1]) << m;
    }
    EXPECT_EQ(TQDaysInMonth(2, 1900), 28);
    // A month outside 1 to 12 has length 0, which also covers negative numbers.
    EXPECT_EQ(TQDaysInMonth(0, 2000), 0);
    EXPECT_EQ(TQDaysInMonth(13, 2000), 0);
    EXPECT_EQ(TQDaysInMonth(-3, 2000), 0);
}

// Compares whole days, not times: 86399 and 86400 are one second apart but on different days,
// while 5 * 86400 + 7 and 5 * 86400 + 80000 fall on the same one. The last day of the range is cut
// short, yet 1000 seconds before its end is still that day.
TEST(Calendar, SameDayCompare) {
    struct Case {
        DWORD a, b;
        int result;
    } cases[] = {
        {0, 86399, 0}, {86399, 86400, -1}, {86400, 86399, 1}, {0xFFFFFFFFu, 0xFFFFFFFFu - 1000, 0},
        {0, 0xFFFFFFFFu, -1}, {5 * 86400 + 7, 5 * 86400 + 80000, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(SameDayCompare(c.a, c.b), c.result) << c.a << " " << c.b;
}

TEST(Calendar, CompactOutput) {
    Str255 out;
    // The old text is longer than the 12 characters written next, so a function that appended or
    // kept the old length would be noticed.
    SetPstr(out, "old text that must go");
    TQDateTimeRec r = Rec(2001, 5, 7, 9, 5, 33);
    DateToYYYYMMDDHHMM(&r, out);
    EXPECT_EQ(Pstr(out), "200105070905");
    DateToYYYYMMDD(&r, out);
    EXPECT_EQ(Pstr(out), "20010507");
    // A year of three digits is padded to four, giving "0904".
    TQDateTimeRec early = Rec(904, 12, 31, 23, 59);
    DateToYYYYMMDDHHMM(&early, out);
    EXPECT_EQ(Pstr(out), "090412312359");

    // The digit helpers refuse to grow a string past 255 characters.
    SetPstr(out, std::string(251, 'x'));
    // 251 + 4 is exactly 255, the most a length byte can count.
    Append4Digits(out, 1999);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(Pstr(out).substr(251), "1999");
    SetPstr(out, std::string(252, 'x'));
    // 252 + 4 would be 256, so nothing is added, not even the digits that would fit.
    Append4Digits(out, 1999);
    EXPECT_EQ(out[0], 252);
    SetPstr(out, std::string(253, 'x'));
    Append2Digits(out, 42);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(Pstr(out).substr(253), "42");
    SetPstr(out, std::string(254, 'x'));
    // 254 + 2 is 256, so this is refused as well and the length stays 254.
    Append2Digits(out, 42);
    EXPECT_EQ(out[0], 254);
}

// The reader skips separators and leading words, but month, day, hour and minute need two digits
// each, so "2001-5-07" fails. Digits are not checked against the calendar: "19991399" yields month
// 13 and day 99.
TEST(Calendar, CompactInput) {
    struct Case {
        std::string text;
        bool withTime;
        bool ok;
        int y, mo, d, h, mi;
    } cases[] = {
        {"20010507", false, true, 2001, 5, 7, 0, 0},
        {"2001/05/07", false, true, 2001, 5, 7, 0, 0},
        {"2001-05-07", false, true, 2001, 5, 7, 0, 0},
        {"  on 2001.05.07 at noon", false, true, 2001, 5, 7, 0, 0},
        {"2001-5-07", false, false, 0, 0, 0, 0, 0},
        {"200105", false, false, 0, 0, 0, 0, 0},
        {"", false, false, 0, 0, 0, 0, 0},
        {"01-05-07", false, false, 0, 0, 0, 0, 0},
        {"2001050799", false, true, 2001, 5, 7, 0, 0},  // extra digits are ignored
        {"19991399", false, true, 1999, 13, 99, 0, 0},  // no range check
        {"200105070905", true, true, 2001, 5, 7, 9, 5},
        {"2001-05-07 09:05", true, true, 2001, 5, 7, 9, 5},
        {"2001-05-07 9:05", true, false, 0, 0, 0, 0, 0},
        {"20010507", true, false, 0, 0, 0, 0, 0},
        // Only the first 39 characters count: the day starts at the 39th.
        {std::string(30, ' ') + "2001-05-07", false, false, 0, 0, 0, 0, 0},
        {std::string(29, ' ') + "2001-05-07", false, true, 2001, 5, 7, 0, 0},
    };
    for (const auto& c : cases) {
        Str255 text;
        SetPstr(text, c.text);
        // Each field starts with a value of its own, so a failed read that still stored the year
        // shows up, and a successful one must clear the seconds and the weekday to 0.
        TQDateTimeRec r = Rec(1, 2, 3, 4, 5, 6);
        r.dayOfWeek = 7;
        bool ok = c.withTime ? YYYYMMDDHHMMtoDate(text, &r) : YYYYMMDDtoDate(text, &r);
        ASSERT_EQ(ok, c.ok) << "'" << c.text << "'";
        if (!ok) {
            EXPECT_EQ(r.year, 1) << "a failed read leaves the record alone: '" << c.text << "'";
            continue;
        }
        EXPECT_EQ(r.year, c.y) << c.text;
        EXPECT_EQ(r.month, c.mo) << c.text;
        EXPECT_EQ(r.day, c.d) << c.text;
        EXPECT_EQ(r.hour, c.h) << c.text;
        EXPECT_EQ(r.minute, c.mi) << c.text;
        EXPECT_EQ(r.second, 0) << c.text;
        EXPECT_EQ(r.dayOfWeek, 0) << c.text;
    }
}

}  // namespace

namespace {

// Central European zone: one hour east, daylight saving from the last Sunday of
// March at 02:00 (row 4); in 2021 the change fell on Sunday 28 March.
const TQTimeZone kBerlinZone = TQMakeTimeZone(460, 4, 4);

// Apparent time moves the clock on the wall, real time counts seconds that pass. Starting at
// Saturday noon, 86400 apparent seconds end at Sunday noon, while the same number of real seconds
// end at 13:00, because the clocks went forward an hour in between.
TEST(Calendar, WallClockArithmeticAcrossSpringChange) {
    DWORD saturdayNoon = Secs(2021, 3, 27, 12);
    EXPECT_EQ(IncrementApparentTime(saturdayNoon, 86400, kBerlinZone, kBerlinZone, true), Secs(2021, 3, 28, 12));
    EXPECT_EQ(IncrementRealTime(saturdayNoon, 86400, kBerlinZone, true), Secs(2021, 3, 28, 13));
    // Back again: subtracting undoes each kind of step.
    EXPECT_EQ(IncrementApparentTime(Secs(2021, 3, 28, 12), 86400, kBerlinZone, kBerlinZone, false), saturdayNoon);
    EXPECT_EQ(IncrementRealTime(Secs(2021, 3, 28, 13), 86400, kBerlinZone, false), saturdayNoon);

    // Noon to noon across the change is a day on the wall clock but 23 hours of
    // absolute time, whichever time comes first.
    DWORD sundayNoon = Secs(2021, 3, 28, 12);
    EXPECT_EQ(CalculateApparentDifference(saturdayNoon, sundayNoon, kBerlinZone, kBerlinZone), 86400u);
    // 82800 is 23 * 3600. The difference carries no sign, so the swapped call below gives the same
    // number.
    EXPECT_EQ(CalculateRealDifference(saturdayNoon, sundayNoon, kBerlinZone), 82800u);
    EXPECT_EQ(CalculateRealDifference(sundayNoon, saturdayNoon, kBerlinZone), 82800u);
    // Away from any change both clocks agree.
    DWORD juneNoon = Secs(2021, 6, 10, 12);
    EXPECT_EQ(IncrementRealTime(juneNoon, 3 * 86400, kBerlinZone, true), Secs(2021, 6, 13, 12));
}

// Results are held within 0 and 0xFFFFFFFF. The cases stand on both sides of each limit:
// 0xFFFFFF00 + 0xFF just fits, while adding 0x100 would wrap to 0; 100 - 100 is a true 0, while
// 100 - 101 would wrap to the top.
TEST(Calendar, WallClockArithmeticSaturates) {
    // Zone 0 converts nothing, so only the clamping shows.
    struct Case {
        DWORD seconds, amount;
        bool add;
        DWORD result;
    } cases[] = {
        {0xFFFFFF00u, 0xFFu, true, 0xFFFFFFFFu}, {0xFFFFFF00u, 0x100u, true, 0xFFFFFFFFu},
        {0xFFFFFF00u, 0x1000u, true, 0xFFFFFFFFu}, {100, 100, false, 0},
        {100, 101, false, 0}, {100, 0xFFFFFFFFu, false, 0}, {1000, 1, false, 999},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IncrementApparentTime(c.seconds, c.amount, kTQNoTimeZone, kTQNoTimeZone, c.add), c.result)
            << c.seconds << (c.add ? " + " : " - ") << c.amount;
    }
    // The widest possible difference still fits the unsigned 32-bit result.
    EXPECT_EQ(CalculateApparentDifference(0, 0xFFFFFFFFu, kTQNoTimeZone, kTQNoTimeZone), 0xFFFFFFFFu);
}

}  // namespace
