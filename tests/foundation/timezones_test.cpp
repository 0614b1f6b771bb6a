// Time-zone values, daylight-saving rules and conversion, checked against the
// system's time-zone database through Python's zoneinfo.
#include <gtest/gtest.h>

#include "tests/foundation/program_chain.h"

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/dates.h"
#include "foundation/formatting.h"
#include "foundation/handles.h"
#include "foundation/timezones.h"

namespace {

// Turns calendar fields into seconds since 1904 through the library's own conversion, so that
// expected values can be written as dates. The casts are needed because brace initialisation
// refuses to narrow an int to int16_t.
uint32_t Seconds(int y, int mo, int d, int h, int mi, int s = 0) {
    TQDateTimeRec rec{static_cast<int16_t>(y), static_cast<int16_t>(mo), static_cast<int16_t>(d), static_cast<int16_t>(h),
                      static_cast<int16_t>(mi), static_cast<int16_t>(s), 0};
    DWORD out = 0;
    TQDateToSeconds(&rec, &out);
    return out;
}

// One representative zone for each daylight-saving row.
struct RowZone {
    // Number of the daylight-saving row, counted from 1, while the table below and the script's
    // output count from 0.
    int rule;
    const char* name;
    // Standard time's distance from UTC in quarter hours, east positive: 36 is nine hours for
    // Tokyo and 51 is 12:45 for Chatham.
    int quarterHours;
    int id;
};
// The order matters: the entry at index i must have rule i + 1. The script numbers its output by
// the position of the name on its command line, and the checks look results up both by that index
// and by rule - 1.
const RowZone kRowZones[] = {
    {1, "Asia/Tokyo", 36, 1040},          {2, "America/New_York", -20, 240}, {3, "Europe/Helsinki", 8, 680},
    {4, "Europe/Paris", 4, 500},          {5, "Europe/Lisbon", 0, 444},      {6, "Europe/London", 0, 440},
    {7, "Australia/Sydney", 40, 1160},    {8, "Australia/Hobart", 40, 1200}, {9, "America/Sao_Paulo", -12, 340},
    {10, "Africa/Cairo", 8, 640},         {11, "Europe/Moscow", 12, 760},    {12, "Pacific/Fiji", 48, 1300},
    {13, "Pacific/Auckland", 48, 1280},   {14, "Pacific/Chatham", 51, 1340},
};

// For every transition of 2000-2039 and two days a year, instants around it:
// "u <row> <utc> <local>" (UTC to local) and, for local times that are neither
// skipped nor repeated, "l <row> <local> <utc>". Seconds count from 1904.
const char kOracle[] = R"PY(
import sys, datetime, zoneinfo
E = datetime.datetime(1904, 1, 1)
utc = datetime.timezone.utc
def sec(naive): return int((naive - E).total_seconds())
# Egypt broke summer time for Ramadan in 2010 and 2014: one period a year is held.
skip = {"Africa/Cairo": [(datetime.datetime(2010, 8, 9), datetime.datetime(2010, 10, 2)),
                         (datetime.datetime(2014, 6, 25), datetime.datetime(2014, 9, 27))]}
for row, name in enumerate(sys.argv[1:]):
    z = zoneinfo.ZoneInfo(name)
    probes = []
    t = datetime.datetime(2000, 1, 1, tzinfo=utc)
    end = datetime.datetime(2040, 1, 1, tzinfo=utc)
    prev = t.astimezone(z).utcoffset()
    while t < end:
        n = t + datetime.timedelta(hours=1)
        off = n.astimezone(z).utcoffset()
        if off != prev:
            lo, hi = t, n
            while hi - lo > datetime.timedelta(minutes=1):
                mid = lo + (hi - lo) / 2
                if mid.astimezone(z).utcoffset() == prev: lo = mid
                else: hi = mid
            for m in (-150, -90, -61, -60, -59, -30, -1, 0, 1, 30, 59, 60, 61, 90, 150):
                probes.append(hi + datetime.timedelta(minutes=m))
            prev = off
        t = n
    for y in range(2000, 2040):
        for mo in (1, 7):
            probes.append(datetime.datetime(y, mo, 15, 12, tzinfo=utc))
    for p in probes:
        local = p.astimezone(z).replace(tzinfo=None)
        if any(a <= local < b for a, b in skip.get(name, [])): continue
        print("u", row, sec(p.replace(tzinfo=None)), sec(local))
        l0 = local.replace(tzinfo=z, fold=0).astimezone(utc).replace(tzinfo=None)
        l1 = local.replace(tzinfo=z, fold=1).astimezone(utc).replace(tzinfo=None)
        if l0 == l1:
            print("l", row, sec(local), sec(l0))
)PY";

}  // namespace

TEST(TimeZone, ValidValues) {
    // A zone is built from an identifier, a rule and an offset in quarter hours. Rules run from 1
    // to 14, and the offset may reach 56 either way, which is 14 hours. The pairs at 56 and 57
    // mark both edges, and 0 and 4096 lie outside the accepted identifiers.
    struct Case {
        TQTimeZone zone;
        bool valid;
    } cases[] = {
        {kTQNoTimeZone, true},
        {kTQAbsoluteTime, true},
        {TQMakeTimeZone(440, 6, 0), true},
        {TQMakeTimeZone(441, 6, 0), false},   // odd identifier
        {TQMakeTimeZone(440, 0, 0), false},   // rule 0
        {TQMakeTimeZone(440, 15, 0), false},  // no such row
        {TQMakeTimeZone(0, 1, 0), false},
        {TQMakeTimeZone(4096, 1, 0), false},
        {TQMakeTimeZone(4094, 1, 56), true},
        {TQMakeTimeZone(4094, 1, 57), false},
        {TQMakeTimeZone(20, 1, -56), true},
        {TQMakeTimeZone(20, 1, -57), false},
    };
    for (const Case& c : cases) EXPECT_EQ(TQIsValidTimeZone(c.zone), c.valid) << std::hex << c.zone;
}

TEST(TimeZone, ConversionExamples) {
    const TQTimeZone london = TQMakeTimeZone(440, 6, 0);
    const TQTimeZone israel = TQMakeTimeZone(700, 1, 8);
    // Noon in London in July is 11:00 UTC because of summer time. The target is 8 quarter hours
    // ahead with rule 1, which adds nothing in summer, so the result is 13:00.
    EXPECT_EQ(TQConvertTime(Seconds(1999, 7, 1, 12, 0), london, israel), Seconds(1999, 7, 1, 13, 0));
    // With no zone on one side, or an invalid zone as below, the time comes back unchanged instead
    // of reporting an error.
    EXPECT_EQ(TQConvertTime(Seconds(1999, 7, 1, 12, 0), london, kTQNoTimeZone), Seconds(1999, 7, 1, 12, 0));
    EXPECT_EQ(TQConvertTime(Seconds(1999, 7, 1, 12, 0), TQMakeTimeZone(441, 6, 0), israel), Seconds(1999, 7, 1, 12, 0));
    EXPECT_EQ(TQConvertTime(100000, london, israel), 100000u);  // too early to convert
    // The hour skipped in spring moves forward: 02:30 on the last Sunday of March
    // 2005 (27 March) in rule 4 is taken as 03:30.
    EXPECT_EQ(ForceFromForbiddenGap(Seconds(2005, 3, 27, 2, 30), 4), Seconds(2005, 3, 27, 3, 30));
    // A time just past the gap must stay as it is, so applying the function twice gives the same
    // result as applying it once.
    EXPECT_EQ(ForceFromForbiddenGap(Seconds(2005, 3, 27, 3, 30), 4), Seconds(2005, 3, 27, 3, 30));
    EXPECT_EQ(DSTIncrement(Seconds(1985, 7, 1, 0, 0), 4), 0);  // before the tables
    EXPECT_EQ(DSTIncrement(Seconds(2005, 7, 1, 0, 0), 4), 3600);
    EXPECT_EQ(DSTIncrement(Seconds(2005, 7, 1, 0, 0), 1), 0);
    // Years that break the rule: British summer time of 1990 ended on 28 October at
    // 01:00 standard time, central Europe's in 1990 on the last Sunday of September.
    EXPECT_EQ(DSTIncrement(Seconds(1990, 10, 28, 0, 59), 6), 3600);
    // The change belongs to the new side: at 00:59 standard time the increment is still 3600, and
    // at exactly 01:00 it is already 0.
    EXPECT_EQ(DSTIncrement(Seconds(1990, 10, 28, 1, 0), 6), 0);
    EXPECT_EQ(DSTIncrement(Seconds(1990, 9, 30, 1, 59), 4), 3600);
    EXPECT_EQ(DSTIncrement(Seconds(1990, 9, 30, 2, 0), 4), 0);
    // The third argument counts weeks and the fourth is the weekday with Sunday as 1. Week 2 gives
    // the second Sunday, 10 March; week 0 in the next line asks for the last one, 27 October.
    EXPECT_EQ(WeekAndWeekdayToTime(2024, 3, 2, 1, 2, 0, 0), Seconds(2024, 3, 10, 2, 0));
    EXPECT_EQ(WeekAndWeekdayToTime(2024, 10, 0, 1, 3, 0, 0), Seconds(2024, 10, 27, 3, 0));
    // The rule records are built when needed and kept. Freeing them leaves null entries, and the
    // next lookup has to build them again rather than follow a null pointer.
    TQFreeDSTRecords();
    EXPECT_EQ(g_DSTRecords[4], nullptr);
    EXPECT_EQ(DSTIncrement(Seconds(2005, 7, 1, 0, 0), 4), 3600);  // rebuilt on use
}

// Writes the script to disk, runs it with the zone names and compares its lines with
// TQConvertTime. The script steps through 2000 to 2039 by the hour, narrows each change of offset
// down to about a minute and probes up to 150 minutes on either side, where mistakes in a rule
// show.
TEST(TimeZone, EveryRowAgreesWithTheZoneDatabase) {
    std::string script = std::string(std::getenv("QV_HOME") ? std::getenv("QV_HOME") : "/tmp") + "/tzoracle.py";
    FILE* f = std::fopen(script.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(kOracle, f);
    std::fclose(f);
    std::string command = "python3 " + script;
    // The names must follow the table's order, since the script reports only their positions.
    for (const RowZone& z : kRowZones) command += std::string(" ") + z.name;
    FILE* p = popen(command.c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    // The output is read to its end before pclose, which then waits for the script. A non-zero
    // status means Python or its zone data failed, so the test stops instead of judging partial
    // output.
    ASSERT_EQ(pclose(p), 0) << "python3 with zoneinfo and tzdata is needed";
    std::remove(script.c_str());

    std::istringstream lines(out);
    std::string direction;
    int row;
    uint32_t from, expect;
    std::map<int, int> checked, failed;
    // Four fields make up one record, and reading stops at the first that doesn't parse. The
    // minimum counts at the end catch output that breaks off early or is empty.
    while (lines >> direction >> row >> from >> expect) {
        const RowZone& z = kRowZones[row];
        const TQTimeZone zone = TQMakeTimeZone(z.id, z.rule, z.quarterHours);
        ASSERT_TRUE(TQIsValidTimeZone(zone));
        // "u" lines go from UTC to the zone and "l" lines back, so both directions are checked
        // against the same source.
        const uint32_t got = direction == "u" ? TQConvertTime(from, kTQAbsoluteTime, zone)
                                              : TQConvertTime(from, zone, kTQAbsoluteTime);
        ++checked[row];
        // Every mismatch is counted, but the increment also limits the detailed messages to the
        // first three for each row, so that one wrong rule doesn't flood the log.
        if (got != expect && failed[row]++ < 3) {
            TQDateTimeRec a, b, c;
            TQSecondsToDate(from, &a);
            TQSecondsToDate(expect, &b);
            TQSecondsToDate(got, &c);
            ADD_FAILURE() << z.name << " " << direction << " " << a.year << "-" << a.month << "-" << a.day << " "
                          << a.hour << ":" << a.minute << " expected " << b.hour << ":" << b.minute << " on day "
                          << b.day << ", got " << c.hour << ":" << c.minute << " on day " << c.day;
        }
    }
    for (const RowZone& z : kRowZones) {
        // Without this a row with no output would pass with zero failures. Even a zone without any
        // transition gets two probes a year, 2 * 40 = 80 "u" lines, so 60 is a cautious floor.
        EXPECT_GT(checked[z.rule - 1], 60) << z.name;
        EXPECT_EQ(failed[z.rule - 1], 0) << z.name;
    }
}

TEST(TimeZone, ZoneToText) {
    ProgramResourceChain chain;  // the zone names are a program resource
    Str255 out;
    // 22 quarter hours are 5.5 hours, hence "+0530".
    const TQTimeZone delhi = TQMakeTimeZone(900, 1, 22);
    ASSERT_TRUE(TimeZoneToProvidedBuffer(delhi, 1, out, 256));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "+0530");
    ASSERT_TRUE(TimeZoneToProvidedBuffer(delhi, 0, out, 256));  // named
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "(GMT+5:30) Bombay, Calcutta");
    // -14 quarter hours are -3.5 hours. A named zone was asked for, but a buffer of 200 bytes
    // makes the call answer with the offset rather than fail.
    ASSERT_TRUE(TimeZoneToProvidedBuffer(TQMakeTimeZone(320, 2, -14), 0, out, 200));  // too small for names
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "-0330");
    // Nine bytes are refused although "+0530" with its length byte would need six, so callers must
    // allow more than the text itself takes.
    EXPECT_FALSE(TimeZoneToProvidedBuffer(delhi, 1, out, 9));
    EXPECT_FALSE(TimeZoneToProvidedBuffer(TQMakeTimeZone(901, 1, 22), 1, out, 256));
    EXPECT_FALSE(TimeZoneToProvidedBuffer(delhi, 1, nullptr, 256));
    // This form returns the text in a new handle that the caller owns: it is locked while read,
    // then unlocked and disposed of below.
    TQHandle h = TQTimeZoneToString(TQMakeTimeZone(20, 1, -48), 0);
    ASSERT_NE(h, 0u);
    const unsigned char* p = static_cast<const unsigned char*>(TQLock(h, nullptr));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(p + 1), p[0]), "(GMT-12:00) Eniwetok, Kwajalein");
    // The block is exactly the text plus its length byte: 31 characters make 32 bytes.
    EXPECT_EQ(TQGetHandleSize(h), p[0] + 1u);
    TQUnLock(h, 0);
    TQDispose(&h);
    // A valid zone without a name falls back to its offset.
    ASSERT_TRUE(TQTimeZoneToString(TQMakeTimeZone(2, 1, 3), 0, out, 256));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out + 1), out[0]), "+0045");
}
