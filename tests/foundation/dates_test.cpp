// Seconds since 1904, file times and date records, checked against Python's
// datetime (and zoneinfo for local time with daylight saving).
#include "foundation/dates.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/foundation/dates_oracle.h"

namespace {

// File times count steps of 100 nanoseconds, so one second is 10,000,000 of them. The 64-bit type
// keeps products with large second counts from overflowing 32 bits.
constexpr uint64_t kTicks = 10000000;
// File time of 1904-01-01 00:00:00: 110667 days after 1601-01-01.
constexpr uint64_t kBase1904 = 110667ull * 86400 * kTicks;

// Lets file times be written as plain 64-bit numbers; FtToU64 turns results back for comparison.
FILETIME Ft(uint64_t v) { return U64ToFt(v); }

// The casts are needed because brace initialisation rejects narrowing an int variable to int16_t.
// The weekday stays 0, which TQDateToSeconds does not look at.
TQDateTimeRec DateRec(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
    return TQDateTimeRec{static_cast<int16_t>(y),  static_cast<int16_t>(mo), static_cast<int16_t>(d),
                         static_cast<int16_t>(h),  static_cast<int16_t>(mi), static_cast<int16_t>(s), 0};
}

// Sets TZ for the duration of a test and restores the previous zone afterwards.
class ScopedTimeZone {
public:
    // Copies the old value into a string before setenv, since the pointer from getenv may no
    // longer be valid once the environment changes. tzset then makes the C library read the new
    // zone.
    explicit ScopedTimeZone(const char* zone) {
        const char* old = std::getenv("TZ");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    // An absent TZ and an empty one mean different things to the C library, so a variable that was
    // absent is removed again rather than set to an empty string.
    ~ScopedTimeZone() {
        if (hadOld_)
            setenv("TZ", old_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }

private:
    bool hadOld_ = false;
    std::string old_;
};

TEST(Dates, BaseAndRangeEnds) {
    FILETIME ft;
    TQTimeToNative(0, &ft);
    EXPECT_EQ(FtToU64(ft), kBase1904);
    EXPECT_EQ(FtToU64(ftBase), kBase1904);

    // Starts from a nonzero value so that the 0 expected below proves the call wrote its output.
    DWORD s = 12345;
    EXPECT_EQ(TQNativeToTime(&ft, &s), 1);
    EXPECT_EQ(s, 0u);
    // One tick before 1904 gives 0 seconds, the same number as the base itself. The return value
    // of the two-argument form is what tells the two apart.
    FILETIME earlier = Ft(kBase1904 - 1);
    EXPECT_EQ(TQNativeToTime(&earlier), 0u);
    s = 12345;
    EXPECT_EQ(TQNativeToTime(&earlier, &s), 0);
    EXPECT_EQ(s, 0u);
    FILETIME zero = Ft(0);
    EXPECT_EQ(TQNativeToTime(&zero), 0u);

    // The largest value and the first tick after it.
    TQTimeToNative(0xFFFFFFFFu, &ft);
    EXPECT_EQ(FtToU64(ft), kBase1904 + 0xFFFFFFFFull * kTicks);
    EXPECT_EQ(TQNativeToTime(&ft, &s), 1);
    EXPECT_EQ(s, 0xFFFFFFFFu);
    // 2^32 seconds no longer fit in a DWORD, so the result is held at the largest value and the
    // call returns 0.
    FILETIME past = Ft(kBase1904 + 0x100000000ull * kTicks);
    EXPECT_EQ(TQNativeToTime(&past, &s), 0);
    EXPECT_EQ(s, 0xFFFFFFFFu);
    EXPECT_EQ(TQNativeToTime(&past), 0xFFFFFFFFu);
    // Just short of the next second still truncates to the largest value.
    FILETIME almost = Ft(kBase1904 + 0x100000000ull * kTicks - 1);
    EXPECT_EQ(TQNativeToTime(&almost, &s), 1);
    EXPECT_EQ(s, 0xFFFFFFFFu);
    FILETIME huge = Ft(~0ull);
    EXPECT_EQ(TQNativeToTime(&huge), 0xFFFFFFFFu);

    TQDateTimeRec rec;
    // 4294967295 seconds are 49710 days and 23295 seconds. The days lead to 6 February 2040, and
    // the rest is 6 h 28 min 15 s. Since 49710 leaves 3 when divided by 7, the weekday is three
    // after the Friday on which 1904 began.
    TQSecondsToDate(0xFFFFFFFFu, &rec);
    EXPECT_EQ(rec.year, 2040);
    EXPECT_EQ(rec.month, 2);
    EXPECT_EQ(rec.day, 6);
    EXPECT_EQ(rec.hour, 6);
    EXPECT_EQ(rec.minute, 28);
    EXPECT_EQ(rec.second, 15);
    // Weekdays run from 1 for Sunday to 7 for Saturday.
    EXPECT_EQ(rec.dayOfWeek, 2);  // a Monday

    TQSecondsToDate(86399, &rec);
    EXPECT_EQ(rec.year, 1904);
    EXPECT_EQ(rec.month, 1);
    EXPECT_EQ(rec.day, 1);
    EXPECT_EQ(rec.hour, 23);
    EXPECT_EQ(rec.minute, 59);
    EXPECT_EQ(rec.second, 59);
    EXPECT_EQ(rec.dayOfWeek, 6);  // a Friday
}

// Records the calendar refuses are carried once into the next unit; what is still
// invalid after that fails with seconds 0.
TEST(Dates, DateToSecondsNormalisesOnce) {
    // Converts the expected valid date with the function under test, so this table checks the
    // carrying alone. The calendar itself is checked against Python further down.
    auto seconds = [](TQDateTimeRec r) {
        DWORD s = 0;
        TQDateToSeconds(&r, &s);
        return s;
    };
    // Each record must give the same seconds as its valid twin. For 48 hours on 30 March, two days
    // are carried, 30 + 2 = 32 passes March's 31 days, and the result is 1 April. Month 25 carries
    // two years, giving January 2003.
    struct Case {
        const char* what;
        TQDateTimeRec given;
        int ok;
        TQDateTimeRec same;  // the valid date it must equal (when ok)
    } cases[] = {
        {"25 o'clock at a month end", DateRec(1904, 1, 31, 25, 0, 0), 1, DateRec(1904, 2, 1, 1, 0, 0)},
        {"61 seconds", DateRec(1904, 1, 1, 0, 0, 61), 1, DateRec(1904, 1, 1, 0, 1, 1)},
        {"minutes and seconds cascade", DateRec(1999, 12, 31, 23, 59, 60), 1, DateRec(2000, 1, 1, 0, 0, 0)},
        {"30 February", DateRec(1905, 2, 30), 1, DateRec(1905, 3, 2)},
        {"29 February in a common year", DateRec(2001, 2, 29), 1, DateRec(2001, 3, 1)},
        {"29 February 2000 is valid", DateRec(2000, 2, 29), 1, DateRec(2000, 2, 29)},
        {"month 13", DateRec(2001, 13, 5), 1, DateRec(2002, 1, 5)},
        {"month 25", DateRec(2001, 25, 5), 1, DateRec(2003, 1, 5)},
        {"32 December", DateRec(2001, 12, 32), 1, DateRec(2002, 1, 1)},
        {"48 hours", DateRec(2010, 3, 30, 48, 0, 0), 1, DateRec(2010, 4, 1)},
        {"90 minutes", DateRec(2010, 3, 30, 10, 90, 0), 1, DateRec(2010, 3, 30, 11, 30, 0)},
    };
    for (const auto& c : cases) {
        DWORD s = 1;
        EXPECT_EQ(TQDateToSeconds(&c.given, &s), c.ok) << c.what;
        EXPECT_EQ(s, seconds(c.same)) << c.what;
        // A failed conversion also leaves 0, so two failures would compare equal above; this line
        // rules that out.
        EXPECT_NE(s, 0u) << c.what;
    }

    // Values below a unit's start are refused, not borrowed from the next larger unit. For 60
    // February 2001, one carry takes off 28 days and leaves 32 March, which is still invalid.
    const TQDateTimeRec refused[] = {
        DateRec(2001, 2, 60),   // still past the end of March after one carry
        DateRec(2001, 1, 0),    // day 0
        DateRec(2001, 0, 10),   // month 0
        DateRec(2001, -1, 10),  // negative month
        DateRec(2001, 5, 10, -1, 0, 0),
        DateRec(2001, 5, 10, 0, 0, -1),
        DateRec(1600, 5, 10),  // before the calendar starts
    };
    for (const auto& r : refused) {
        DWORD s = 77;
        EXPECT_EQ(TQDateToSeconds(&r, &s), 0) << r.year << "-" << r.month << "-" << r.day;
        EXPECT_EQ(s, 0u);
    }

    // Before 1904: 0 and 0; after the 32-bit range: 0 and all bits set.
    TQDateTimeRec before = DateRec(1903, 12, 31, 23, 59, 59);
    DWORD s = 5;
    EXPECT_EQ(TQDateToSeconds(&before, &s), 0);
    EXPECT_EQ(s, 0u);
    // Too late a date fails with all bits set, which is also the valid result for the last second
    // of the range below. Callers need the return value to tell them apart.
    TQDateTimeRec later = DateRec(2041, 3, 1);
    EXPECT_EQ(TQDateToSeconds(&later, &s), 0);
    EXPECT_EQ(s, 0xFFFFFFFFu);
    TQDateTimeRec lastSecond = DateRec(2040, 2, 6, 6, 28, 15);
    EXPECT_EQ(TQDateToSeconds(&lastSecond, &s), 1);
    EXPECT_EQ(s, 0xFFFFFFFFu);
    TQDateTimeRec oneMore = DateRec(2040, 2, 6, 6, 28, 16);
    EXPECT_EQ(TQDateToSeconds(&oneMore, &s), 0);
    EXPECT_EQ(s, 0xFFFFFFFFu);

    // The weekday field does not take part.
    TQDateTimeRec a = DateRec(2020, 6, 15, 8, 0, 0), b = a;
    // The two records differ in nothing but the weekday, so equal seconds show that it is ignored.
    a.dayOfWeek = 1;
    b.dayOfWeek = 5;
    DWORD sa, sb;
    TQDateToSeconds(&a, &sa);
    TQDateToSeconds(&b, &sb);
    EXPECT_EQ(sa, sb);
    EXPECT_EQ(TQSerialToTime(12345), 0u);
}

// Prints each input number first, so a row can be checked without its place in the list.
// isoweekday runs from Monday 1 to Sunday 7; taking it modulo 7 and adding 1 gives Sunday 1 and
// Monday 2, the numbering of dayOfWeek.
const char* kSecondsScript = R"PY(
import sys, datetime
base = datetime.datetime(1904, 1, 1)
for line in open(sys.argv[1]):
    s = int(line)
    d = base + datetime.timedelta(seconds=s)
    print(s, d.year, d.month, d.day, d.hour, d.minute, d.second, d.isoweekday() % 7 + 1)
)PY";

// A table of times across the whole range: month ends, leap days, the turn of each
// century and the range ends, plus pseudo-random times.
std::vector<DWORD> SampleDateSeconds() {
    // Steps of minute, hour and day, then the values around the sign bit and the top of the range,
    // where signed or narrower arithmetic would show.
    std::vector<DWORD> out = {0, 1, 59, 60, 3599, 3600, 86399, 86400, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFEu,
                              0xFFFFFFFFu};
    // Around every month start from 1904 to 2040, found by walking day counts.
    static const int kLen[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Counts days since 1904-01-01 in 64 bits, because the walk runs to the end of 2040 and passes
    // the 32-bit range. 1 February 2040 is day 49705, or 4294512000 seconds, and still fits; 1
    // March does not.
    uint64_t day = 0;
    for (int y = 1904; y <= 2040; ++y) {
        for (int m = 0; m < 12; ++m) {
            uint64_t start = day * 86400;
            // Adds the last second of the month before. The test for 0 comes first because 0 - 1
            // would wrap around in unsigned arithmetic.
            if (start > 0 && start - 1 <= 0xFFFFFFFFu) out.push_back(static_cast<DWORD>(start - 1));
            if (start <= 0xFFFFFFFFu) out.push_back(static_cast<DWORD>(start));
            // 2000 is the one century year in this span: the first half of the test rejects it,
            // and the division by 400 makes it a leap year again.
            bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
            day += kLen[m] + (m == 1 && leap ? 1 : 0);
        }
    }
    // The fixed seed gives the same numbers on each run, so a failure can be repeated. The
    // generator's 32-bit values cover the full DWORD range.
    std::mt19937 gen(1904);
    for (int i = 0; i < 3000; ++i) out.push_back(static_cast<DWORD>(gen()));
    return out;
}

TEST(Dates, AgreeWithPythonDatetime) {
    std::vector<DWORD> samples = SampleDateSeconds();
    std::string input;
    for (DWORD s : samples) input += std::to_string(s) + "\n";
    // One Python process handles the whole sample list; WriteFile returns the path that the script
    // gets as its argument.
    auto lines = oracle::RunPython("seconds.py", kSecondsScript, {oracle::WriteFile("seconds.txt", input)});
    // Stops here if the script failed or lost rows; with no output the loop below would check
    // nothing and pass.
    ASSERT_EQ(lines.size(), samples.size());
    for (const auto& line : lines) {
        std::istringstream row(line);
        DWORD s;
        int y, mo, d, h, mi, sec, wd;
        row >> s >> y >> mo >> d >> h >> mi >> sec >> wd;
        TQDateTimeRec rec;
        TQSecondsToDate(s, &rec);
        ASSERT_EQ(rec.year, y) << line;
        ASSERT_EQ(rec.month, mo) << line;
        ASSERT_EQ(rec.day, d) << line;
        ASSERT_EQ(rec.hour, h) << line;
        ASSERT_EQ(rec.minute, mi) << line;
        ASSERT_EQ(rec.second, sec) << line;
        ASSERT_EQ(rec.dayOfWeek, wd) << line;
        DWORD back = 0;
        // Converts the record back. Both forms hold whole seconds, so the result must equal the
        // input exactly.
        ASSERT_EQ(TQDateToSeconds(&rec, &back), 1) << line;
        ASSERT_EQ(back, s) << line;
    }
}

// Python's datetime resolves microseconds, so the script drops the last 100-nanosecond digit by
// whole-number division, which stays exact for large values. The weekday is 0 for Sunday as in
// SYSTEMTIME, one less than in the script above.
const char* kFileTimeScript = R"PY(
import sys, datetime
base = datetime.datetime(1601, 1, 1)
for line in open(sys.argv[1]):
    ft = int(line)
    d = base + datetime.timedelta(microseconds=ft // 10)
    print(ft, d.year, d.month, d.day, d.hour, d.minute, d.second, d.microsecond // 1000, d.isoweekday() % 7)
)PY";

// The calendar of file times over the years Python can represent (1601-9999).
TEST(Dates, FileTimeCalendarAgreesWithPython) {
    // An exclusive upper bound: the sample just below it is the last tick of 9999, and the modulo
    // keeps the random values under it.
    const uint64_t kYear10000 = 2650467744000000000ull;  // 10000-01-01 since 1601
    std::vector<uint64_t> samples = {0, 1, kTicks - 1, 86400 * kTicks - 1, kBase1904, kYear10000 - 1};
    std::mt19937_64 gen(1601);
    for (int i = 0; i < 3000; ++i) samples.push_back(gen() % kYear10000);
    std::string input;
    for (uint64_t v : samples) input += std::to_string(v) + "\n";
    auto lines = oracle::RunPython("filetime.py", kFileTimeScript, {oracle::WriteFile("filetime.txt", input)});
    ASSERT_EQ(lines.size(), samples.size());
    for (const auto& line : lines) {
        std::istringstream row(line);
        uint64_t v;
        int y, mo, d, h, mi, sec, ms, wd;
        row >> v >> y >> mo >> d >> h >> mi >> sec >> ms >> wd;
        FILETIME ft = Ft(v);
        SYSTEMTIME st;
        ASSERT_TRUE(FileTimeToSystemTime(&ft, &st)) << line;
        ASSERT_EQ(st.wYear, y) << line;
        ASSERT_EQ(st.wMonth, mo) << line;
        ASSERT_EQ(st.wDay, d) << line;
        ASSERT_EQ(st.wHour, h) << line;
        ASSERT_EQ(st.wMinute, mi) << line;
        ASSERT_EQ(st.wSecond, sec) << line;
        ASSERT_EQ(st.wMilliseconds, ms) << line;
        ASSERT_EQ(st.wDayOfWeek, wd) << line;
        FILETIME back;
        ASSERT_TRUE(SystemTimeToFileTime(&st, &back)) << line;
        // A millisecond is 10000 ticks, and SYSTEMTIME holds nothing finer. The sample 9999999
        // therefore comes back as 9990000.
        ASSERT_EQ(FtToU64(back), v - v % 10000) << line;  // milliseconds kept
    }
}

TEST(Dates, SystemTimeValidation) {
    // SYSTEMTIME puts the weekday third, between month and day, so {2000, 2, 0, 29, ...} is 29
    // February.
    struct Case {
        SYSTEMTIME st;
        bool ok;
    } cases[] = {
        {{1601, 1, 0, 1, 0, 0, 0, 0}, true},
        {{30827, 12, 0, 31, 23, 59, 59, 999}, true},
        {{30828, 1, 0, 1, 0, 0, 0, 0}, false},
        {{1600, 12, 0, 31, 0, 0, 0, 0}, false},
        {{2000, 0, 0, 1, 0, 0, 0, 0}, false},
        {{2000, 13, 0, 1, 0, 0, 0, 0}, false},
        {{2000, 2, 0, 29, 0, 0, 0, 0}, true},
        {{1900, 2, 0, 29, 0, 0, 0, 0}, false},
        {{2000, 4, 0, 31, 0, 0, 0, 0}, false},
        {{2000, 4, 0, 0, 0, 0, 0, 0}, false},
        {{2000, 4, 0, 1, 24, 0, 0, 0}, false},
        {{2000, 4, 0, 1, 0, 60, 0, 0}, false},
        {{2000, 4, 0, 1, 0, 0, 60, 0}, false},
        {{2000, 4, 0, 1, 0, 0, 0, 1000}, false},
        {{2000, 4, 9, 1, 0, 0, 0, 0}, true},  // the weekday is ignored
    };
    for (const auto& c : cases) {
        FILETIME ft = Ft(42);
        EXPECT_EQ(SystemTimeToFileTime(&c.st, &ft) != FALSE, c.ok)
            << c.st.wYear << "-" << c.st.wMonth << "-" << c.st.wDay << " " << c.st.wHour << ":" << c.st.wMinute
            << ":" << c.st.wSecond << "." << c.st.wMilliseconds;
    }
    SYSTEMTIME first = {1601, 1, 0, 1, 0, 0, 0, 0};
    FILETIME ft;
    ASSERT_TRUE(SystemTimeToFileTime(&first, &ft));
    EXPECT_EQ(FtToU64(ft), 0u);
    // A file time with the top bit set is refused, and the value just below it is the last one
    // converted. Its year, 30828, is refused in the other direction by the table above, so this
    // one cannot make the round trip.
    FILETIME top = Ft(0x8000000000000000ull);
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&top, &st));
    FILETIME below = Ft(0x7FFFFFFFFFFFFFFFull);
    EXPECT_TRUE(FileTimeToSystemTime(&below, &st));
    EXPECT_EQ(st.wYear, 30828);  // September 30828, as the native calendar reports
}

TEST(Dates, FileTimeArithmetic) {
    const uint64_t kMax = ~0ull;
    // The carry is both input and output, so that wider sums can be chained. With both operands at
    // the maximum and a carry in, the sum is 2^65 - 1: the low 64 bits are all set and 1 is
    // carried out.
    struct AddCase {
        uint64_t a, b;
        int16_t carryIn;
        uint64_t sum;
        int16_t carryOut;
    } adds[] = {
        {0xFFFFFFFFull, 1, 0, 0x100000000ull, 0},  // low word carries into the high word
        {kMax, 1, 0, 0, 1},
        {kMax, 0, 1, 0, 1},
        {kMax, kMax, 1, kMax, 1},
        {5, 7, 1, 13, 0},
        {0x8000000000000000ull, 0x8000000000000000ull, 0, 0, 1},
    };
    for (const auto& c : adds) {
        int16_t carry = c.carryIn;
        EXPECT_EQ(FtToU64(FtAdcFt(Ft(c.a), Ft(c.b), &carry)), c.sum) << c.a << "+" << c.b;
        EXPECT_EQ(carry, c.carryOut) << c.a << "+" << c.b;
        // FtAddFt takes no carry, so it can match the expected sum just where none comes in.
        if (c.carryIn == 0) {
            EXPECT_EQ(FtToU64(FtAddFt(Ft(c.a), Ft(c.b))), c.sum);
        }
    }
    // A null carry pointer counts as no carry in, and the carry out is dropped: the maximum plus 2
    // wraps to 1.
    EXPECT_EQ(FtToU64(FtAdcFt(Ft(kMax), Ft(2), nullptr)), 1u);

    // Negation and subtraction work modulo 2^64, so 1 - 2 gives all bits set, and taking 1 from
    // 2^32 must borrow from the high word.
    EXPECT_EQ(FtToU64(FtNegFt(Ft(0))), 0u);
    EXPECT_EQ(FtToU64(FtNegFt(Ft(1))), kMax);
    EXPECT_EQ(FtToU64(FtNegFt(Ft(0x100000000ull))), 0xFFFFFFFF00000000ull);
    EXPECT_EQ(FtToU64(FtSubFt(Ft(0x100000000ull), Ft(1))), 0xFFFFFFFFull);
    EXPECT_EQ(FtToU64(FtSubFt(Ft(1), Ft(2))), kMax);

    EXPECT_EQ(FtToU64(FtMulDwDw(0xFFFFFFFFu, 0xFFFFFFFFu)), 0xFFFFFFFE00000001ull);
    EXPECT_EQ(FtToU64(FtMulDwDw(10000000u, 86400u)), 864000000000ull);

    // Divides 64 bits by 32 with a 32-bit quotient, which fits just when the high word is smaller
    // than the divisor. Otherwise, and for divisor 0, the result is all bits set. The second case
    // reaches the same value as a true quotient: 0x1FFFFFFFF / 2, with high word 1 below 2.
    struct DivCase {
        uint64_t a;
        DWORD divisor;
        DWORD quotient;
    } divs[] = {
        {100, 7, 14},
        {0x00000001FFFFFFFFull, 2, 0xFFFFFFFFu},
        {0x0000000200000000ull, 2, 0xFFFFFFFFu},  // high word equals the divisor: does not fit
        {0x0000000100000000ull, 3, 0x55555555u},
        {12345, 0, 0xFFFFFFFFu},
        {0, 0, 0xFFFFFFFFu},
    };
    for (const auto& c : divs) EXPECT_EQ(DwDivFtDw(Ft(c.a), c.divisor), c.quotient) << c.a << "/" << c.divisor;

    std::mt19937_64 gen(64);
    std::vector<uint64_t> values = {0, 1, 9999999, 10000000, kMax, kMax - 1, 0x8000000000000000ull};
    // The random shift spreads the samples over many bit lengths; unshifted values would nearly
    // all be close to 64 bits long.
    for (int i = 0; i < 2000; ++i) values.push_back(gen() >> (gen() % 64));
    for (uint64_t v : values) {
        // Division by multiplication: the high 64 bits of the product with Magic10000000, shifted
        // right by 23, must equal the truncated quotient. The fixed values 9999999 and 10000000
        // sit on either side of the step from 0 to 1.
        ASSERT_EQ(FtToU64(FtDivFtBogus(Ft(v), Magic10000000, 23)), v / 10000000) << v;
        DWORD factor = static_cast<DWORD>(gen());
        // The expected product wraps modulo 2^64, so FtMulDw must keep the low 64 bits.
        ASSERT_EQ(FtToU64(FtMulDw(factor, Ft(v))), v * factor) << v << "*" << factor;
    }
    EXPECT_EQ(FtToU64(FtMulDw(0, Ft(kMax))), 0u);
    // Without a shift the result is the plain high half of the product.
    EXPECT_EQ(FtToU64(FtDivFtBogus(Ft(kMax), Ft(kMax), 0)), kMax - 1);
}

// With fold=0 a time that occurs twice takes its first reading, and a skipped one uses the offset
// before the jump. Berlin's 02:30 on 28 March 2021 is thus read at UTC+1 and becomes 01:30 UTC.
const char* kZoneScript = R"PY(
import sys, datetime
from zoneinfo import ZoneInfo
zone = ZoneInfo(sys.argv[1])
utc = datetime.timezone.utc
epoch1601 = datetime.datetime(1601, 1, 1, tzinfo=utc)
base1904 = datetime.datetime(1904, 1, 1)
for line in open(sys.argv[2]):
    kind, value = line.split()
    if kind == 'u':
        # a UTC instant (seconds since 1970): its local wall time in seconds since 1904
        t = datetime.datetime.fromtimestamp(int(value), zone).replace(tzinfo=None)
        print(kind, value, int((t - base1904).total_seconds()))
    else:
        # a local wall time (seconds since 1904): the UTC instant of its first reading
        wall = base1904 + datetime.timedelta(seconds=int(value))
        instant = wall.replace(tzinfo=zone, fold=0).astimezone(utc)
        print(kind, value, int((instant - epoch1601).total_seconds()))
)PY";

// Local time through the process's time zone, around daylight-saving changes.
TEST(Dates, LocalAndUniversalFileTimes) {
    struct Zone {
        const char* name;
        std::vector<int64_t> utcInstants;  // seconds since 1970
        std::vector<DWORD> wallTimes;      // seconds since 1904, local
    };
    // TQDateToSeconds applies no time zone, so the result is the wall time itself counted from
    // 1904.
    auto wall = [](int y, int mo, int d, int h, int mi) {
        TQDateTimeRec r = DateRec(y, mo, d, h, mi, 0);
        DWORD s = 0;
        TQDateToSeconds(&r, &s);
        return s;
    };
    // The first instants of the two daylight-saving zones are the second before and the second of
    // a clock change. -2082844800 is the start of 1904 in UTC; Berlin is ahead of UTC, so its
    // local time does not fall before the base.
    std::vector<Zone> zones = {
        {"Europe/Berlin",
         {1616893199, 1616893200, 1635641999, 1635642000, 1635645600, 0, 946684800, -2082844800, 2000000000,
          323830800, 1711846800},
         {wall(2021, 3, 28, 1, 59), wall(2021, 3, 28, 2, 30) /* skipped */, wall(2021, 3, 28, 3, 0),
          wall(2021, 10, 31, 2, 30) /* twice */, wall(2021, 10, 31, 3, 0), wall(1980, 6, 1, 12, 0),
          wall(1904, 1, 2, 0, 0), wall(2039, 7, 1, 12, 0), wall(2024, 3, 31, 2, 15)}},
        {"America/New_York",
         {1615705199, 1615705200, 1636264799, 1636264800, 1636268400, 1000000000, -1000000000, 2100000000},
         {wall(2021, 3, 14, 1, 59), wall(2021, 3, 14, 2, 30) /* skipped */, wall(2021, 3, 14, 3, 0),
          wall(2021, 11, 7, 1, 30) /* twice */, wall(2021, 11, 7, 2, 0), wall(1950, 1, 15, 8, 0),
          wall(2007, 3, 11, 2, 0)}},
        {"UTC", {0, 1234567890}, {wall(2000, 2, 29, 23, 59)}},
    };
    for (const auto& zone : zones) {
        SCOPED_TRACE(zone.name);
        std::string input;
        for (int64_t u : zone.utcInstants) input += "u " + std::to_string(u) + "\n";
        for (DWORD w : zone.wallTimes) input += "w " + std::to_string(w) + "\n";
        // The script gets the zone by name and runs before TZ is changed for this process, so its
        // answers do not depend on the setting under test.
        auto lines =
            oracle::RunPython("zones.py", kZoneScript, {zone.name, oracle::WriteFile("zones.txt", input)});
        ASSERT_EQ(lines.size(), zone.utcInstants.size() + zone.wallTimes.size());

        // Lives for one pass of the loop, so the old zone is back before the next one is handled.
        ScopedTimeZone tz(zone.name);
        for (const auto& line : lines) {
            std::istringstream row(line);
            std::string kind;
            int64_t value, expected;
            row >> kind >> value >> expected;
            // Adding 11644473600 seconds moves the origin from 1970 to 1601. That also makes the
            // negative samples positive before the cast: -2082844800 becomes 9561628800. The extra
            // 1234567 ticks are a fraction of a second that the zone shift must leave alone.
            if (kind == "u") {
                // System time -> local file time -> seconds since 1904.
                FILETIME utc = Ft(static_cast<uint64_t>(value + 11644473600LL) * kTicks + 1234567);
                FILETIME local;
                ASSERT_TRUE(FileTimeToLocalFileTime(&utc, &local)) << line;
                EXPECT_EQ(TQNativeToTime(&local), static_cast<DWORD>(expected)) << line;
                EXPECT_EQ(FtToU64(local) % kTicks, 1234567u) << line;  // the fraction stays
            } else {
                // Seconds since 1904 -> local file time -> system time.
                FILETIME local, utc;
                // The wall time becomes a file time without any zone shift;
                // LocalFileTimeToFileTime then applies the zone's offset.
                TQTimeToNative(static_cast<DWORD>(value), &local);
                ASSERT_TRUE(LocalFileTimeToFileTime(&local, &utc)) << line;
                EXPECT_EQ(FtToU64(utc), static_cast<uint64_t>(expected) * kTicks) << line;
            }
        }
    }
}

}  // namespace
