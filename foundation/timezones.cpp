// Daylight-saving rules, their yearly tables, and conversion between zones.
#include "foundation/timezones.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/calendar.h"
#include "foundation/dates.h"
#include "foundation/formatting.h"
#include "foundation/handles.h"

namespace {

// Turns compact daylight-saving rows and their dated changes into yearly tables of start and end
// moments, then uses these to convert local times between zones; it also writes a zone as text. A
// conversion checks both zones, moves a time out of the skipped hour, takes off the source's
// offset and increment, and adds the target's. The tables are built per rule on first use and
// shared through g_DSTRecords until TQFreeDSTRecords releases them. Stored moments are in local
// standard time, so ends written in daylight time must be reduced by the increment before they are
// stored.
constexpr tDSTMoment Nth(int month, int week, int weekday, int hour, int minute = 0) {
    return tDSTMoment{static_cast<int8_t>(month), static_cast<int8_t>(week), static_cast<int8_t>(weekday),
                      static_cast<int8_t>(hour), static_cast<int8_t>(minute)};
}
// Puts kDSTFixedDay in the week field, which makes MomentToTime read the day field as a day of the
// month instead of a weekday.
constexpr tDSTMoment On(int month, int day, int hour, int minute = 0) {
    return tDSTMoment{static_cast<int8_t>(month), kDSTFixedDay, static_cast<int8_t>(day),
                      static_cast<int8_t>(hour), static_cast<int8_t>(minute)};
}
// Fills the moment of change kinds that carry no time of their own; the table builder does not
// read it for those kinds.
constexpr tDSTMoment kNoMoment{0, 0, 0, 0, 0};
constexpr int kSun = 1, kThu = 5, kFri = 6;
// Week 0 makes WeekAndWeekdayToTime count back from the end of the month.
constexpr int kLast = 0;

// Both years are inclusive, so a change for a single year names it twice. Entries are applied in
// list order and a later one replaces an earlier one for the same year and side.
constexpr tDSTYearChange Start(int y0, int y1, tDSTMoment m) { return {static_cast<int16_t>(y0), static_cast<int16_t>(y1), kDSTSetStart, m}; }
constexpr tDSTYearChange End(int y0, int y1, tDSTMoment m) { return {static_cast<int16_t>(y0), static_cast<int16_t>(y1), kDSTSetEnd, m}; }
// In a southern rule this cancels only the period that would begin late in the year; the months
// before the end moment stay in daylight time unless NoEnd covers the year too.
constexpr tDSTYearChange NoStart(int y0, int y1) { return {static_cast<int16_t>(y0), static_cast<int16_t>(y1), kDSTNoStart, kNoMoment}; }
// In a southern rule daylight time can still begin later in the year, because only the part
// running in from the previous year is cancelled.
constexpr tDSTYearChange NoEnd(int y0, int y1) { return {static_cast<int16_t>(y0), static_cast<int16_t>(y1), kDSTNoEnd, kNoMoment}; }
// Pairs with EndAfterYear on the year before, so that daylight time runs on unbroken across New
// Year in a northern rule.
constexpr tDSTYearChange StartBeforeYear(int y0, int y1) { return {static_cast<int16_t>(y0), static_cast<int16_t>(y1), kDSTStartBeforeYear, kNoMoment}; }
constexpr tDSTYearChange EndAfterYear(int y0, int y1) { return {static_cast<int16_t>(y0), static_cast<int16_t>(y1), kDSTEndAfterYear, kNoMoment}; }
// The builder stops at firstYear 0, so every change list has to finish with this entry.
constexpr tDSTYearChange kEndOfChanges{0, 0, kDSTSetStart, kNoMoment};

// All end moments below are in local standard time.

// North America: from 2007 the second Sunday of March to the first Sunday of November.
const tDSTYearChange kNorthAmericaChanges[] = {
    Start(2007, kDSTLastYear, Nth(3, 2, kSun, 2)),
    End(2007, kDSTLastYear, Nth(11, 1, kSun, 1)),
    kEndOfChanges,
};

// Europe: until 1995 summer time ended on the last Sunday of September.
const tDSTYearChange kEuropeEasternChanges[] = {End(1986, 1995, Nth(9, kLast, kSun, 3)), kEndOfChanges};
// Hour 2 here is 03:00 daylight time. The row in kDSTRuleSet says 3 for the same moment, because
// row ends are daylight time and lose the increment later.
const tDSTYearChange kEuropeCentralChanges[] = {End(1986, 1995, Nth(9, kLast, kSun, 2)), kEndOfChanges};
const tDSTYearChange kEuropeWesternChanges[] = {End(1986, 1995, Nth(9, kLast, kSun, 1)), kEndOfChanges};
// Fixed days are needed where the last Sunday does not fit: in 1988 the end is 23 October,
// although the 30th is also a Sunday. 1987 has no entry and keeps the row's own last Sunday of
// October.
const tDSTYearChange kBritainChanges[] = {
    End(1986, 1986, On(10, 26, 1)), End(1988, 1988, On(10, 23, 1)), End(1989, 1989, On(10, 29, 1)),
    End(1990, 1990, On(10, 28, 1)), End(1991, 1991, On(10, 27, 1)), End(1992, 1992, On(10, 25, 1)),
    End(1993, 1993, On(10, 24, 1)), End(1994, 1994, On(10, 23, 1)), End(1995, 1995, On(10, 22, 1)),
    kEndOfChanges,
};

// New South Wales, Victoria, ACT: summer time ends at 03:00 daylight time; the
// 2000 Olympics start (kAuStExceptTbl), the 2006 Commonwealth Games end, and from
// 2008 the first Sunday of October to the first Sunday of April.
const tDSTYearChange kAustraliaChanges[] = {
    Start(2000, 2000, On(8, 27, 2)),
    End(2000, 2007, Nth(3, kLast, kSun, 2)),
    End(2006, 2006, Nth(4, 1, kSun, 2)),
    Start(2008, kDSTLastYear, Nth(10, 1, kSun, 2)),
    End(2008, kDSTLastYear, Nth(4, 1, kSun, 2)),
    kEndOfChanges,
};

// Tasmania: the same end changes; the 2000 start on 27 August.
const tDSTYearChange kTasmaniaChanges[] = {
    Start(2000, 2000, On(8, 27, 2)),
    End(2000, 2007, Nth(3, kLast, kSun, 2)),
    End(2006, 2006, Nth(4, 1, kSun, 2)),
    End(2008, kDSTLastYear, Nth(4, 1, kSun, 2)),
    kEndOfChanges,
};

// Brazil: dates set by decree every year; no summer time since 2019.
const tDSTYearChange kBrazilChanges[] = {
    Start(2000, 2000, On(10, 8, 0)),  End(2000, 2000, On(2, 26, 23)),
    Start(2001, 2001, On(10, 14, 0)), End(2001, 2001, On(2, 17, 23)),
    Start(2002, 2002, On(11, 3, 0)),  End(2002, 2002, On(2, 16, 23)),
    Start(2003, 2003, On(10, 19, 0)), End(2003, 2003, On(2, 15, 23)),
    Start(2004, 2004, On(11, 2, 0)),  End(2004, 2004, On(2, 14, 23)),
    Start(2005, 2005, On(10, 16, 0)), End(2005, 2005, On(2, 19, 23)),
    Start(2006, 2006, On(11, 5, 0)),  End(2006, 2006, On(2, 18, 23)),
    Start(2007, 2007, On(10, 14, 0)), End(2007, 2007, On(2, 24, 23)),
    Start(2008, 2008, On(10, 19, 0)), End(2008, 2008, On(2, 16, 23)),
    Start(2009, 2009, On(10, 18, 0)), End(2009, 2009, On(2, 14, 23)),
    Start(2010, 2010, On(10, 17, 0)), End(2010, 2010, On(2, 20, 23)),
    Start(2011, 2011, On(10, 16, 0)), End(2011, 2011, On(2, 19, 23)),
    Start(2012, 2012, On(10, 21, 0)), End(2012, 2012, On(2, 25, 23)),
    Start(2013, 2013, On(10, 20, 0)), End(2013, 2013, On(2, 16, 23)),
    Start(2014, 2014, On(10, 19, 0)), End(2014, 2014, On(2, 15, 23)),
    Start(2015, 2015, On(10, 18, 0)), End(2015, 2015, On(2, 21, 23)),
    Start(2016, 2016, On(10, 16, 0)), End(2016, 2016, On(2, 20, 23)),
    Start(2017, 2017, On(10, 15, 0)), End(2017, 2017, On(2, 18, 23)),
    Start(2018, 2018, On(11, 4, 0)),  End(2018, 2018, On(2, 17, 23)),
    NoStart(2019, kDSTLastYear),      End(2019, 2019, On(2, 16, 23)),
    NoEnd(2020, kDSTLastYear),
    kEndOfChanges,
};

// Egypt: summer time ends at midnight daylight time; later years by decree,
// none from 2011 to 2013 and from 2015 to 2022, then again from 2023 (last Friday
// of April to last Thursday of October). Where a year had a break for Ramadan
// (2010, 2014) only its first period can be held.
const tDSTYearChange kEgyptChanges[] = {
    End(1986, kDSTLastYear, Nth(9, kLast, kThu, 23)),
    End(2006, 2006, On(9, 21, 23)),
    End(2007, 2007, On(9, 6, 23)),
    End(2008, 2008, On(8, 28, 23)),
    End(2009, 2009, On(8, 20, 23)),
    End(2010, 2010, On(8, 10, 23)),
    NoStart(2011, 2013), NoEnd(2011, 2013),
    Start(2014, 2014, On(5, 16, 0)), End(2014, 2014, On(6, 26, 23)),
    NoStart(2015, 2022), NoEnd(2015, 2022),
    End(2023, kDSTLastYear, Nth(10, kLast, kThu, 23)),
    kEndOfChanges,
};

// Russia: summer time ends at 03:00 daylight time; from 27 March 2011 it stayed
// in force until 26 October 2014, then none.
const tDSTYearChange kRussiaChanges[] = {
    End(1986, 2010, Nth(10, kLast, kSun, 2)),
    EndAfterYear(2011, 2013),
    StartBeforeYear(2012, 2014),
    End(2014, 2014, On(10, 26, 1)),
    NoStart(2015, kDSTLastYear), NoEnd(2015, kDSTLastYear),
    kEndOfChanges,
};

// Fiji: summer time only in some years, each by decree; none from 2022.
const tDSTYearChange kFijiChanges[] = {
    End(1999, 2000, Nth(2, kLast, kSun, 2)),
    NoStart(2000, 2008),
    NoEnd(2001, 2009),
    Start(2009, 2009, On(11, 29, 2)),
    End(2010, 2010, On(3, 28, 2)),   Start(2010, 2010, On(10, 24, 2)),
    End(2011, 2011, On(3, 6, 2)),    Start(2011, 2011, On(10, 23, 2)),
    End(2012, 2012, On(1, 22, 2)),   Start(2012, 2012, On(10, 21, 2)),
    End(2013, 2013, On(1, 20, 2)),   Start(2013, 2013, On(10, 27, 2)),
    End(2014, 2014, On(1, 19, 1)),   Start(2014, 2014, On(11, 2, 2)),
    End(2015, 2015, On(1, 18, 2)),   Start(2015, 2015, On(11, 1, 2)),
    End(2016, 2016, On(1, 17, 2)),   Start(2016, 2016, On(11, 6, 2)),
    End(2017, 2017, On(1, 15, 2)),   Start(2017, 2017, On(11, 5, 2)),
    End(2018, 2018, On(1, 14, 2)),   Start(2018, 2018, On(11, 4, 2)),
    End(2019, 2019, On(1, 13, 2)),   Start(2019, 2019, On(11, 10, 2)),
    End(2020, 2020, On(1, 12, 2)),   Start(2020, 2020, On(12, 20, 2)),
    End(2021, 2021, On(1, 17, 2)),   NoStart(2021, kDSTLastYear),
    NoEnd(2022, kDSTLastYear),
    kEndOfChanges,
};

// New Zealand and Chatham: summer time ends at 03:00 (03:45) daylight time; from
// 2007 it starts on the last Sunday of September, and from 2008 it ends on the
// first Sunday of April.
const tDSTYearChange kNewZealandChanges[] = {
    End(1986, 2007, Nth(3, 3, kSun, 2)),
    Start(2007, kDSTLastYear, Nth(9, kLast, kSun, 2)),
    End(2008, kDSTLastYear, Nth(4, 1, kSun, 2)),
    kEndOfChanges,
};
// The two end ranges cover all table years, so the row's own end is always replaced. Its start,
// the first Sunday of October at 02:45, remains in force through 2006. Week 3 means the first
// Sunday on or after the 15th.
const tDSTYearChange kChathamChanges[] = {
    End(1986, 2007, Nth(3, 3, kSun, 2, 45)),
    Start(2007, kDSTLastYear, Nth(9, kLast, kSun, 2, 45)),
    End(2008, kDSTLastYear, Nth(4, 1, kSun, 2, 45)),
    kEndOfChanges,
};

}  // namespace

// hemisphere, increment, start (month, week, weekday, h, m, s), end (month, week, weekday, h, m, s), changes
const tDSTRule kDSTRuleSet[kDSTRuleCount] = {
    {0, 3600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
    {0, 3600, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr},
    {0, 3600, 4, 1, 1, 2, 0, 0, 10, 0, 1, 2, 0, 0, kNorthAmericaChanges},
    {0, 3600, 3, 0, 1, 3, 0, 0, 10, 0, 1, 4, 0, 0, kEuropeEasternChanges},
    {0, 3600, 3, 0, 1, 2, 0, 0, 10, 0, 1, 3, 0, 0, kEuropeCentralChanges},
    {0, 3600, 3, 0, 1, 1, 0, 0, 10, 0, 1, 2, 0, 0, kEuropeWesternChanges},
    {0, 3600, 3, 0, 1, 1, 0, 0, 10, 0, 1, 2, 0, 0, kBritainChanges},
    {1, 3600, 10, 0, 1, 2, 0, 0, 3, 0, 1, 2, 0, 0, kAustraliaChanges},
    {1, 3600, 10, 1, 1, 2, 0, 0, 3, 0, 1, 2, 0, 0, kTasmaniaChanges},
    {1, 3600, 10, 1, 1, 0, 0, 0, 2, 0, 1, 0, 0, 0, kBrazilChanges},
    {0, 3600, 4, 0, 6, 0, 0, 0, 9, 0, 5, 23, 0, 0, kEgyptChanges},
    {0, 3600, 3, 0, 1, 2, 0, 0, 10, 0, 1, 2, 0, 0, kRussiaChanges},
    {1, 3600, 11, 1, 1, 2, 0, 0, 3, 3, 1, 2, 0, 0, kFijiChanges},
    {1, 3600, 10, 1, 1, 2, 0, 0, 3, 3, 1, 2, 0, 0, kNewZealandChanges},
    {1, 3600, 10, 1, 1, 2, 45, 0, 3, 3, 1, 2, 45, 0, kChathamChanges},
};

// Indexed by rule number. A non-null entry is a complete table of kTableYears records; rows 0 and
// 1 have no daylight time and stay null.
tDSTRecord* g_DSTRecords[kDSTRuleCount] = {};

namespace {

constexpr int kTableYears = kDSTLastYear - kDSTFirstYear + 1;  // 54
// Later than every time the tables cover: as a time it would fall in 2040, for which YearRecord
// gives no record.
constexpr uint32_t kNever = 0xFFFFFFFFu;
// The margin exceeds the error of YearOfSeconds around New Year, so a time filed under the
// neighbouring year still counts as daylight time. It also keeps ForceFromForbiddenGap from taking
// the first hour of 1 January for a skipped hour, as a start at exactly midnight would.
constexpr uint32_t kTwoDays = 2 * 86400;

uint32_t DateToSeconds(int year, int month, int day, int hour, int minute, int second) {
    TQDateTimeRec rec{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day),
                      static_cast<int16_t>(hour), static_cast<int16_t>(minute), static_cast<int16_t>(second), 0};
    // Starts at 0 so that the result is defined even if the conversion stores nothing.
    DWORD seconds = 0;
    TQDateToSeconds(&rec, &seconds);
    return seconds;
}

// The moment is already standard time, so no increment is taken off. The fixed-day test has to
// come first, since week -1 means nothing to the week arithmetic.
uint32_t MomentToTime(int year, const tDSTMoment& m) {
    if (m.week == kDSTFixedDay) return DateToSeconds(year, m.month, m.day, m.hour, m.minute, 0);
    return WeekAndWeekdayToTime(year, m.month, m.week, m.day, m.hour, m.minute, 0);
}

// Also serves as the bounds check before kDSTRuleSet and g_DSTRecords are indexed.
bool RuleHasDST(int rule) { return rule >= 2 && rule < kDSTRuleCount; }

// Estimates the year from an average length of 365.25 days, shifted by half a day. The result can
// be off near New Year: the first 12 hours of a leap year still give the previous year, and the
// last 6 hours before a year such as 2013 already give 2013. The signed 64-bit step keeps times
// below 43200 from wrapping, so they give 1904.
int YearOfSeconds(uint32_t seconds) {
    return static_cast<int>((static_cast<int64_t>(seconds) - 43200) / 31557600 + 1904);
}

// Builds the yearly table of a rule on first use; null when it cannot be had.
const tDSTRecord* InitDaylightSaveTable(int rule) {
    if (!RuleHasDST(rule)) return nullptr;
    if (g_DSTRecords[rule] != nullptr) return g_DSTRecords[rule];
    tDSTRecord* table = static_cast<tDSTRecord*>(TQNewPtr(sizeof(tDSTRecord) * kTableYears));
    if (table == nullptr) return nullptr;
    const tDSTRule& r = kDSTRuleSet[rule];
    for (int i = 0; i < kTableYears; ++i) {
        const int year = kDSTFirstYear + i;
        table[i].start = WeekAndWeekdayToTime(year, r.startMonth, r.startWeek, r.startWeekday, r.startHour,
                                              r.startMinute, r.startSecond);
        // Row ends are daylight time: an end of 03:00 with an increment of 3600 is stored as 02:00
        // standard time.
        table[i].end = WeekAndWeekdayToTime(year, r.endMonth, r.endWeek, r.endWeekday, r.endHour, r.endMinute,
                                            r.endSecond) -
                       static_cast<uint32_t>(r.increment);
    }
    // Runs after the row's own rule has filled every year, and in list order. kAustraliaChanges
    // relies on this: it sets the end for 2000 to 2007 and then replaces that of 2006.
    for (const tDSTYearChange* c = r.changes; c != nullptr && c->firstYear != 0; ++c) {
        for (int year = c->firstYear; year <= c->lastYear; ++year) {
            // Keeps the index inside the table should a range reach beyond its years.
            if (year < kDSTFirstYear || year > kDSTLastYear) continue;
            tDSTRecord& rec = table[year - kDSTFirstYear];
            switch (c->kind) {
                case kDSTSetStart: rec.start = MomentToTime(year, c->moment); break;
                case kDSTSetEnd: rec.end = MomentToTime(year, c->moment); break;
                case kDSTNoStart: rec.start = kNever; break;
                // No time is below 0, so the test against the end fails for the whole year.
                case kDSTNoEnd: rec.end = 0; break;
                case kDSTStartBeforeYear: rec.start = DateToSeconds(year, 1, 1, 0, 0, 0) - kTwoDays; break;
                // Even for 2039 this would be 3 January 2040, which still fits in 32 bits; the
                // count runs out in February 2040.
                case kDSTEndAfterYear: rec.end = DateToSeconds(year + 1, 1, 1, 0, 0, 0) + kTwoDays; break;
            }
        }
    }
    // Stored only once the table is complete, because a non-null entry is returned without further
    // checks.
    g_DSTRecords[rule] = table;
    return table;
}

// Null means no daylight time is known, either for a year outside 1986 to 2039 or for lack of a
// table. The year is checked first, so such times do not cause a table to be built. The pointer
// leads into the shared table and is invalid after TQFreeDSTRecords.
const tDSTRecord* YearRecord(uint32_t seconds, int rule) {
    const int year = YearOfSeconds(seconds);
    if (year < kDSTFirstYear || year > kDSTLastYear) return nullptr;
    const tDSTRecord* table = InitDaylightSaveTable(rule);
    return table != nullptr ? &table[year - kDSTFirstYear] : nullptr;
}

}  // namespace

bool TQIsValidTimeZone(TQTimeZone zone) {
    // Both special values would fail the test below, as their identifiers, 0 and 65535, are
    // outside the permitted range.
    if (zone == kTQNoTimeZone || zone == kTQAbsoluteTime) return true;
    const int id = TQTimeZoneId(zone);
    const int rule = TQTimeZoneRule(zone);
    const int offset = TQTimeZoneOffset(zone);
    return id != 0 && id < 4096 && (id & 1) == 0 && rule >= 1 && rule <= 14 && offset >= -56 && offset <= 56;
}

// Moves from an anchor day to the wanted weekday, adding 7 before the remainder to keep it
// non-negative. Last Sunday of March 2021: the 31st is a Wednesday (4), (4 - 1 + 7) % 7 = 3,
// giving the 28th. Second Sunday of March 2024: the anchor is the 8th, a Friday (6), (1 - 6 + 7) %
// 7 = 2, giving the 10th. A month outside 1 to 12 gives 0.
uint32_t WeekAndWeekdayToTime(int year, int month, int week, int weekday, int hour, int minute, int second) {
    if (month < 1 || month > 12) return 0;
    int day;
    if (week == 0) {
        const int last = TQDaysInMonth(static_cast<int16_t>(month), static_cast<int16_t>(year));
        const int wdLast = TimeToDayOfWeek(DateToSeconds(year, month, last, 0, 0, 0));
        day = last - ((wdLast - weekday + 7) % 7);
    } else {
        const int first = 7 * week - 6;
        const int wdFirst = TimeToDayOfWeek(DateToSeconds(year, month, first, 0, 0, 0));
        day = first + ((weekday - wdFirst + 7) % 7);
    }
    return DateToSeconds(year, month, day, hour, minute, second);
}

int32_t DSTIncrement(uint32_t seconds, int rule) {
    if (!RuleHasDST(rule)) return 0;
    const tDSTRecord* rec = YearRecord(seconds, rule);
    if (rec == nullptr) return 0;
    const tDSTRule& r = kDSTRuleSet[rule];
    // Northern daylight time lies inside one year, so both bounds must hold. Southern daylight
    // time spans New Year, so a year holds two pieces and either bound is enough. The start is
    // included and the end is not. For Brazil in 2019 the start is kNever but the end is in
    // February, so January still counts; in 2020 neither side can match.
    const bool inDST = r.hemisphere == 0 ? (rec->start <= seconds && seconds < rec->end)
                                         : (seconds >= rec->start || seconds < rec->end);
    return inDST ? r.increment : 0;
}

uint32_t ForceFromForbiddenGap(uint32_t seconds, int rule) {
    if (!RuleHasDST(rule)) return seconds;
    const tDSTRecord* rec = YearRecord(seconds, rule);
    if (rec == nullptr || rec->start == kNever) return seconds;
    const uint32_t increment = static_cast<uint32_t>(kDSTRuleSet[rule].increment);
    // With a start at 02:00, 02:30 becomes 03:30. The first comparison must precede the
    // subtraction, which would wrap for times before the start.
    if (rec->start <= seconds && seconds - rec->start < increment) return seconds + increment;
    return seconds;
}

// Converts through the source's standard time to the target's. Noon on 1 July from offset -20
// under the North American rule to offset 4 under the central European one: 12:00 + 1 h + 5 h - 1
// h = 17:00, then + 1 h = 18:00. A missing or invalid zone returns the time unchanged.
uint32_t TQConvertTime(uint32_t seconds, TQTimeZone fromZone, TQTimeZone toZone) {
    if (fromZone == kTQNoTimeZone || toZone == kTQNoTimeZone) return seconds;
    if (!TQIsValidTimeZone(fromZone) || !TQIsValidTimeZone(toZone)) return seconds;
    // Leaves about two days at either end of the 32-bit range. The largest shift, 28 hours of
    // offsets plus the increments, fits within that, so the narrowing below loses nothing.
    if (seconds < 172800 || seconds > 0xFFFD601Fu) return seconds;
    const int fromRule = TQTimeZoneRule(fromZone);
    const int toRule = TQTimeZoneRule(toZone);
    // Must come before the increment is looked up: the moved time is a real daylight time, from
    // which the increment is then taken off. The hour repeated at the end of daylight time is read
    // as standard time, because the stored end is its first moment.
    const uint32_t gapFree = ForceFromForbiddenGap(seconds, fromRule);
    int64_t t = static_cast<int64_t>(gapFree) + TQTimeZoneOffset(toZone) * 900 -
                TQTimeZoneOffset(fromZone) * 900 - DSTIncrement(gapFree, fromRule);
    const uint32_t local = static_cast<uint32_t>(t);
    // The target's increment is looked up with its standard time, as DSTIncrement expects, and
    // only then added.
    return local + static_cast<uint32_t>(DSTIncrement(local, toRule));
}

void TQFreeDSTRecords() {
    // Iterates by reference so that each entry is really cleared; the next use of a rule then
    // builds its table anew.
    for (tDSTRecord*& table : g_DSTRecords) {
        if (table != nullptr) TQDisposPtr(table);
        table = nullptr;
    }
}

bool TimeZoneToProvidedBuffer(TQTimeZone zone, int numericOnly, StringPtr output, int size) {
    if (output == nullptr || !TQIsValidTimeZone(zone)) return false;
    // A request for a name with a smaller buffer is not refused here but falls to the numeric
    // form, if there is room for that.
    const bool names = numericOnly == 0 && size > 254;
    if (!names && size <= 9) return false;
    if (names) {
        TQHandle text = TQGetZoneNamesText();
        if (text != 0) {
            const char* p = static_cast<const char*>(TQLock(text, nullptr));
            bool found = false;
            if (p != nullptr) {
                // The length is limited by the handle's size, so the text need not end in a zero
                // byte.
                const uint32_t length = static_cast<uint32_t>(strnlen(p, TQGetHandleSize(text)));
                int32_t index = 0;
                found = TQSearchEnumerations(static_cast<int32_t>(zone), p, static_cast<int32_t>(length), output,
                                             &index);
                TQUnLock(text, 0);
            }
            // The handle is released whether or not the name was found; without a match the
            // numeric form below is used.
            TQDispose(&text);
            if (found) return true;
        }
    }
    const int offset = TQTimeZoneOffset(zone);
    // The absolute value keeps hours and minutes positive, with the sign written separately: 22
    // quarters give +0530 and -14 give -0330.
    const int quarters = std::abs(offset);
    char buf[16];
    std::snprintf(buf, sizeof buf, "%c%02d%02d", (zone & 0x80) ? '-' : '+', (quarters / 4) % 24, (quarters % 4) * 15);
    const size_t n = std::strlen(buf);
    output[0] = static_cast<unsigned char>(n);
    std::memcpy(output + 1, buf, n);
    return true;
}

bool TQTimeZoneToString(TQTimeZone zone, int numericOnly, StringPtr output, int size) {
    if (TimeZoneToProvidedBuffer(zone, numericOnly, output, size)) return true;
    return TimeZoneToProvidedBuffer(zone, numericOnly == 0 ? 1 : 0, output, size);
}

// The caller owns the returned handle and has to dispose of it. The 300 bytes are more than the
// 254 that a name requires, so numericOnly alone decides whether a name is tried.
TQHandle TQTimeZoneToString(TQTimeZone zone, int numericOnly) {
    TQHandle h = TQNewHandle(300);
    if (h == 0) return 0;
    unsigned char* p = static_cast<unsigned char*>(TQLock(h, nullptr));
    bool ok = p != nullptr && TimeZoneToProvidedBuffer(zone, numericOnly, p, 300);
    // Read while the handle is still locked; the extra 1 is the length byte itself, so the handle
    // shrinks to exactly the string.
    const uint32_t length = ok ? static_cast<uint32_t>(p[0]) + 1 : 0;
    TQUnLock(h, 0);
    if (!ok) {
        TQDispose(&h);
        return 0;
    }
    TQSetHandleSize(h, length);
    return h;
}
