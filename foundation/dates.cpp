// Dates and native time: seconds since 1904, file times since 1601, date records.
#include "foundation/dates.h"

#include <ctime>

#include "foundation/calendar.h"

namespace {

constexpr uint64_t kTicksPerSecond = 10000000;        // file-time units per second
constexpr int64_t kUnixEpochSeconds = 11644473600LL;  // 1601-01-01 to 1970-01-01
constexpr int kFileTimeShift = 23;                    // shift used with Magic10000000

// Days from 1 January 1601 (day 0) to the given Gregorian date. The Gregorian
// cycle repeats every 400 years, and 1601 starts such a cycle right after a
// 400-divisible leap year, which keeps the arithmetic non-negative.
int64_t DaysSince1601(int year, int month, int day) {
    static const int kDaysBeforeMonth[12] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334};
    int64_t y = year - 1601;
    int64_t days = y * 365 + y / 4 - y / 100 + y / 400;
    days += kDaysBeforeMonth[month - 1] + (day - 1);
    if (month > 2 && TQIsLeapYear(static_cast<int16_t>(year))) days += 1;
    return days;
}

// The inverse: Gregorian date of a day count since 1 January 1601.
void CivilFromDays1601(int64_t days, int* year, int* month, int* day) {
    constexpr int64_t kDays400 = 146097, kDays100 = 36524, kDays4 = 1461, kDays1 = 365;
    int64_t n400 = days / kDays400;
    int64_t rest = days % kDays400;
    int64_t n100 = rest / kDays100;
    if (n100 == 4) n100 = 3;  // the last day of a 400-year cycle
    rest -= n100 * kDays100;
    int64_t n4 = rest / kDays4;
    rest -= n4 * kDays4;
    int64_t n1 = rest / kDays1;
    if (n1 == 4) n1 = 3;  // the last day of a leap year
    rest -= n1 * kDays1;
    int y = static_cast<int>(1601 + n400 * 400 + n100 * 100 + n4 * 4 + n1);
    int m = 1;
    for (;;) {
        int len = TQDaysInMonth(static_cast<int16_t>(m), static_cast<int16_t>(y));
        if (rest < len) break;
        rest -= len;
        ++m;
    }
    *year = y;
    *month = m;
    *day = static_cast<int>(rest) + 1;
}

// The offset from UTC (seconds east, daylight saving included) of the process's
// time zone at the given moment (seconds since 1601, UTC).
bool LocalOffsetAt(int64_t utcSeconds1601, long* offset) {
    time_t t = static_cast<time_t>(utcSeconds1601 - kUnixEpochSeconds);
    struct tm parts;
    if (!localtime_r(&t, &parts)) return false;
    *offset = parts.tm_gmtoff;
    return true;
}

constexpr uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFULL;  // the calendar stops below 2^63

}  // namespace

FILETIME ftBase = {0, 0};
const FILETIME Magic10000000 = {0xE57A42BDu, 0xD6BF94D5u};

namespace {
bool gBaseTimeDone = false;
}

// ---------------------------------------------------------------------------
// Calendar services.

BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st) {
    if (!ft || !st) return FALSE;
    uint64_t v = FtToU64(*ft);
    if (v > kMaxFileTime) return FALSE;
    uint64_t totalSeconds = v / kTicksPerSecond;
    int64_t days = static_cast<int64_t>(totalSeconds / 86400);
    uint32_t secOfDay = static_cast<uint32_t>(totalSeconds % 86400);
    int year, month, day;
    CivilFromDays1601(days, &year, &month, &day);
    st->wYear = static_cast<WORD>(year);
    st->wMonth = static_cast<WORD>(month);
    st->wDay = static_cast<WORD>(day);
    st->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1 January 1601 was a Monday
    st->wHour = static_cast<WORD>(secOfDay / 3600);
    st->wMinute = static_cast<WORD>(secOfDay / 60 % 60);
    st->wSecond = static_cast<WORD>(secOfDay % 60);
    st->wMilliseconds = static_cast<WORD>(v % kTicksPerSecond / 10000);
    return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft) {
    if (!st || !ft) return FALSE;
    if (st->wYear < 1601 || st->wYear > 30827) return FALSE;
    if (st->wMonth < 1 || st->wMonth > 12) return FALSE;
    if (st->wDay < 1 ||
        st->wDay > TQDaysInMonth(static_cast<int16_t>(st->wMonth), static_cast<int16_t>(st->wYear)))
        return FALSE;
    if (st->wHour > 23 || st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) return FALSE;
    uint64_t days = static_cast<uint64_t>(DaysSince1601(st->wYear, st->wMonth, st->wDay));
    uint64_t seconds = days * 86400 + st->wHour * 3600u + st->wMinute * 60u + st->wSecond;
    *ft = U64ToFt(seconds * kTicksPerSecond + st->wMilliseconds * 10000ull);
    return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local) {
    if (!utc || !local) return FALSE;
    uint64_t v = FtToU64(*utc);
    if (v > kMaxFileTime) return FALSE;
    long offset;
    if (!LocalOffsetAt(static_cast<int64_t>(v / kTicksPerSecond), &offset)) return FALSE;
    int64_t result = static_cast<int64_t>(v) + static_cast<int64_t>(offset) * static_cast<int64_t>(kTicksPerSecond);
    if (result < 0 || static_cast<uint64_t>(result) > kMaxFileTime) return FALSE;
    *local = U64ToFt(static_cast<uint64_t>(result));
    return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc) {
    if (!local || !utc) return FALSE;
    uint64_t v = FtToU64(*local);
    if (v > kMaxFileTime) return FALSE;
    int64_t wall = static_cast<int64_t>(v / kTicksPerSecond);
    uint64_t fraction = v % kTicksPerSecond;
    // The offsets in force a day before and a day after the wall-clock time; a
    // change of offset between them is a daylight-saving (or zone) change. The
    // offset from before the change wins whenever it gives a consistent reading,
    // so a repeated autumn hour maps to its first occurrence and a skipped spring
    // hour is read with the offset from before the change.
    long before, after;
    if (!LocalOffsetAt(wall - 86400, &before) || !LocalOffsetAt(wall + 86400, &after)) return FALSE;
    long chosen = before;
    long check;
    if (before != after) {
        if (!LocalOffsetAt(wall - before, &check)) return FALSE;
        if (check != before) {
            if (!LocalOffsetAt(wall - after, &check)) return FALSE;
            if (check == after) chosen = after;
        }
    }
    int64_t seconds = wall - chosen;
    if (seconds < 0) return FALSE;
    uint64_t result = static_cast<uint64_t>(seconds) * kTicksPerSecond + fraction;
    if (result > kMaxFileTime) return FALSE;
    *utc = U64ToFt(result);
    return TRUE;
}

// ---------------------------------------------------------------------------
// 64-bit arithmetic on file times.

FILETIME FtAdcFt(FILETIME a, FILETIME b, int16_t* carry) {
    uint64_t x = FtToU64(a), y = FtToU64(b);
    uint64_t in = (carry && *carry) ? 1 : 0;
    uint64_t sum = x + y;
    bool out = sum < x;
    uint64_t total = sum + in;
    if (total < sum) out = true;
    if (carry) *carry = out ? 1 : 0;
    return U64ToFt(total);
}

FILETIME FtAddFt(FILETIME a, FILETIME b) { return FtAdcFt(a, b, nullptr); }

FILETIME FtNegFt(FILETIME a) { return U64ToFt(~FtToU64(a) + 1); }

FILETIME FtSubFt(FILETIME a, FILETIME b) { return FtAddFt(a, FtNegFt(b)); }

FILETIME FtMulDw(DWORD factor, FILETIME a) {
    FILETIME product = {0, 0};
    FILETIME addend = a;
    while (factor) {
        if (factor & 1) product = FtAddFt(product, addend);
        addend = FtAddFt(addend, addend);
        factor >>= 1;
    }
    return product;
}

FILETIME FtMulDwDw(DWORD x, DWORD y) { return U64ToFt(static_cast<uint64_t>(x) * y); }

DWORD DwDivFtDw(FILETIME a, DWORD divisor) {
    if (divisor == 0 || a.dwHighDateTime >= divisor) return 0xFFFFFFFFu;
    return static_cast<DWORD>(FtToU64(a) / divisor);
}

FILETIME FtDivFtBogus(FILETIME a, FILETIME magic, int shift) {
    unsigned __int128 product = static_cast<unsigned __int128>(FtToU64(a)) * FtToU64(magic);
    uint64_t high = static_cast<uint64_t>(product >> 64);
    return U64ToFt(high >> (shift & 63));
}

// ---------------------------------------------------------------------------
// Seconds since 1904.

void InitBaseTime() {
    if (gBaseTimeDone) return;
    gBaseTimeDone = true;
    SYSTEMTIME st = {1904, 1, 0, 1, 0, 0, 0, 0};
    if (!SystemTimeToFileTime(&st, &ftBase)) ftBase = FILETIME{0, 0};
}

int TQNativeToTime(const FILETIME* ft, DWORD* seconds) {
    InitBaseTime();
    if (FtToU64(*ft) < FtToU64(ftBase)) {
        *seconds = 0;
        return 0;
    }
    FILETIME diff = FtSubFt(*ft, ftBase);
    FILETIME quotient = FtDivFtBogus(diff, Magic10000000, kFileTimeShift);
    if (quotient.dwHighDateTime != 0) {
        *seconds = 0xFFFFFFFFu;
        return 0;
    }
    *seconds = quotient.dwLowDateTime;
    return 1;
}

DWORD TQNativeToTime(const FILETIME* ft) {
    DWORD seconds;
    TQNativeToTime(ft, &seconds);
    return seconds;
}

void TQTimeToNative(DWORD seconds, FILETIME* ft) {
    InitBaseTime();
    *ft = FtAddFt(ftBase, FtMulDwDw(seconds, static_cast<DWORD>(kTicksPerSecond)));
}

void TQSecondsToDate(DWORD seconds, TQDateTimeRec* rec) {
    FILETIME ft;
    TQTimeToNative(seconds, &ft);
    SYSTEMTIME st;
    FileTimeToSystemTime(&ft, &st);  // cannot fail: the range ends in 2040
    rec->year = static_cast<int16_t>(st.wYear);
    rec->month = static_cast<int16_t>(st.wMonth);
    rec->day = static_cast<int16_t>(st.wDay);
    rec->hour = static_cast<int16_t>(st.wHour);
    rec->minute = static_cast<int16_t>(st.wMinute);
    rec->second = static_cast<int16_t>(st.wSecond);
    rec->dayOfWeek = static_cast<int16_t>(st.wDayOfWeek + 1);
}

namespace {

// Record fields widened to int, so that carrying cannot overflow 16 bits.
struct WideDate {
    int year, month, day, hour, minute, second, dayOfWeek;
};

// The calendar takes unsigned 16-bit fields: a negative or oversized field is
// refused there rather than being reinterpreted.
bool WideToFileTime(const WideDate& d, FILETIME* ft) {
    auto fits = [](int v) { return v >= 0 && v <= 0xFFFF; };
    if (!fits(d.year) || !fits(d.month) || !fits(d.day) || !fits(d.hour) || !fits(d.minute) || !fits(d.second))
        return false;
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(d.year);
    st.wMonth = static_cast<WORD>(d.month);
    st.wDayOfWeek = static_cast<WORD>(d.dayOfWeek - 1);
    st.wDay = static_cast<WORD>(d.day);
    st.wHour = static_cast<WORD>(d.hour);
    st.wMinute = static_cast<WORD>(d.minute);
    st.wSecond = static_cast<WORD>(d.second);
    st.wMilliseconds = 0;
    return SystemTimeToFileTime(&st, ft) != FALSE;
}

// One pass of carrying out-of-range fields into the next unit.
void NormaliseOnce(WideDate* d) {
    if (d->second > 59) {
        d->minute += d->second / 60;
        d->second %= 60;
    }
    if (d->minute > 59) {
        d->hour += d->minute / 60;
        d->minute %= 60;
    }
    if (d->hour > 23) {
        d->day += d->hour / 24;
        d->hour %= 24;
    }
    if (d->month > 12) {
        d->year += (d->month - 1) / 12;
        d->month = (d->month - 1) % 12 + 1;
    }
    if (d->month >= 1 && d->month <= 12 && d->year >= INT16_MIN && d->year <= INT16_MAX) {
        int length = TQDaysInMonth(static_cast<int16_t>(d->month), static_cast<int16_t>(d->year));
        if (d->day > length) {
            d->day -= length;
            if (++d->month > 12) {
                d->month = 1;
                d->year += 1;
            }
        }
    }
}

}  // namespace

int TQDateToSeconds(const TQDateTimeRec* rec, DWORD* seconds) {
    WideDate d = {rec->year, rec->month, rec->day, rec->hour, rec->minute, rec->second, rec->dayOfWeek};
    FILETIME ft;
    if (!WideToFileTime(d, &ft)) {
        NormaliseOnce(&d);
        if (!WideToFileTime(d, &ft)) {
            *seconds = 0;
            return 0;
        }
    }
    return TQNativeToTime(&ft, seconds);
}

DWORD TQSerialToTime(DWORD serial) { return 0; }
