// Dates and native time.
//
// The program keeps every date and time as an unsigned 32-bit count of seconds
// since 00:00:00 on 1 January 1904 (local time). This module converts such a count
// to and from the 64-bit file time (100-nanosecond units since 1 January 1601) and
// to and from a broken-down date record, and supplies the 64-bit arithmetic on file
// times that those conversions use.
//
// No time zone is applied by the conversions between seconds and file times: both
// are in the same frame. Callers turn system (UTC) file times into local file times
// with FileTimeToLocalFileTime before TQNativeToTime, and back with
// LocalFileTimeToFileTime after TQTimeToNative.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// 64-bit file time: 100-nanosecond intervals since 00:00:00 on 1 January 1601,
// kept as two 32-bit words (the Win32 layout).
struct FILETIME {
    DWORD dwLowDateTime;
    DWORD dwHighDateTime;
};

// A calendar date and time (the Win32 layout). wDayOfWeek is 0 for Sunday.
struct SYSTEMTIME {
    WORD wYear;
    WORD wMonth;
    WORD wDayOfWeek;
    WORD wDay;
    WORD wHour;
    WORD wMinute;
    WORD wSecond;
    WORD wMilliseconds;
};

// Broken-down date and time: seven signed 16-bit fields in this order.
struct TQDateTimeRec {
    int16_t year;       // four digits
    int16_t month;      // 1-12
    int16_t day;        // 1-31
    int16_t hour;       // 0-23
    int16_t minute;     // 0-59
    int16_t second;     // 0-59
    int16_t dayOfWeek;  // 1 Sunday .. 7 Saturday
};
static_assert(sizeof(TQDateTimeRec) == 14, "TQDateTimeRec is seven 16-bit fields");

// ---------------------------------------------------------------------------
// Seconds since 1904 <-> file time <-> date record.

// The file time of 1 January 1904 00:00:00 (0 until InitBaseTime has run, or when
// that date cannot be converted).
extern FILETIME ftBase;

// Reciprocal of 10,000,000 for FtDivFtBogus with a shift of 23: the quotient is
// exact for every 64-bit dividend.
extern const FILETIME Magic10000000;

// Computes ftBase once; later calls do nothing.
void InitBaseTime();

// Seconds of a file time: 0 when it lies before 1904, 0xFFFFFFFF when the count
// does not fit in 32 bits.
DWORD TQNativeToTime(const FILETIME* ft);

// The same conversion reporting success: returns 1 with the seconds; 0 with
// seconds 0 before 1904; 0 with seconds 0xFFFFFFFF on overflow.
int TQNativeToTime(const FILETIME* ft, DWORD* seconds);

// The file time of a seconds value: the base plus seconds x 10,000,000.
void TQTimeToNative(DWORD seconds, FILETIME* ft);

// The calendar fields of a seconds value (dayOfWeek 1 = Sunday).
void TQSecondsToDate(DWORD seconds, TQDateTimeRec* rec);

// The seconds of a date record: returns 1 with the seconds on success. A record
// the calendar refuses is normalised once (seconds, minutes and hours carry into
// the next unit, months above 12 into years, a day past its month's end into the
// next month) and converted again; when that fails too the result is 0 with
// seconds 0. Dates after the 32-bit range give 0 with seconds 0xFFFFFFFF.
// dayOfWeek is ignored.
int TQDateToSeconds(const TQDateTimeRec* rec, DWORD* seconds);

// Serial day numbers are not supported: always 0.
DWORD TQSerialToTime(DWORD serial);

// ---------------------------------------------------------------------------
// 64-bit file-time arithmetic, unsigned and modulo 2^64.

FILETIME FtAddFt(FILETIME a, FILETIME b);
// a + b + the incoming carry (when carry is given); *carry becomes 1 when the sum
// overflowed 64 bits, else 0.
FILETIME FtAdcFt(FILETIME a, FILETIME b, int16_t* carry);
FILETIME FtNegFt(FILETIME a);
FILETIME FtSubFt(FILETIME a, FILETIME b);
// a x factor, by shifting and adding.
FILETIME FtMulDw(DWORD factor, FILETIME a);
// The 64-bit product of two 32-bit values.
FILETIME FtMulDwDw(DWORD x, DWORD y);
// Truncated 32-bit quotient; 0xFFFFFFFF when the divisor is 0 or the quotient does
// not fit (high word at least the divisor).
DWORD DwDivFtDw(FILETIME a, DWORD divisor);
// The high 64 bits of the 128-bit product a x magic, shifted right by shift (0-31).
FILETIME FtDivFtBogus(FILETIME a, FILETIME magic, int shift);

// ---------------------------------------------------------------------------
// System calendar services on file times (the Win32 calls of the same names).

// Calendar fields of a file time; FALSE when the file time is 2^63 or more.
BOOL FileTimeToSystemTime(const FILETIME* ft, SYSTEMTIME* st);
// File time of calendar fields; FALSE unless year 1601-30827, month 1-12, day
// within its month, hour < 24, minute < 60, second < 60, milliseconds < 1000.
// wDayOfWeek is ignored.
BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* ft);
// UTC file time to local file time with the offset (daylight saving included) in
// force at that moment in the process's time zone (TZ).
BOOL FileTimeToLocalFileTime(const FILETIME* utc, FILETIME* local);
// Local file time to UTC. A local time that falls in the gap of a spring change is
// taken with the offset before the change; one that occurs twice takes the first.
BOOL LocalFileTimeToFileTime(const FILETIME* local, FILETIME* utc);

// Helpers for code that holds file times as one 64-bit number.
inline uint64_t FtToU64(FILETIME ft) {
    return (static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}
inline FILETIME U64ToFt(uint64_t v) {
    return FILETIME{static_cast<DWORD>(v & 0xFFFFFFFFu), static_cast<DWORD>(v >> 32)};
}
