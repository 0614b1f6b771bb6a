// Calendar helpers on seconds since 1904 and on date records.
#include "foundation/calendar.h"

namespace {

constexpr DWORD kSecondsPerDay = 86400;

// Used characters of a compact-form text.
constexpr int kMaxCompactInput = 39;

// Whole days since 1 January of the record's year (0 for 1 January).
int DayOfYearIndex(const TQDateTimeRec& rec) {
    // Adds the lengths of the months before the record's own to the days already past in it: 1
    // March 2000 gives 0 + 31 + 29 = 60.
    int days = rec.day - 1;
    for (int m = 1; m < rec.month; ++m) days += TQDaysInMonth(static_cast<int16_t>(m), rec.year);
    return days;
}

// ISO 8601 years have 53 weeks when they start on a Thursday, or on a Wednesday in
// a leap year; equivalently when 31 December falls on a Thursday or 1 January does.
int IsoWeeksInYear(int year) {
    // Gives the weekday of 31 December of y, with Sunday as 0. A 3 for the year before means it
    // ended on a Wednesday, so this year starts on a Thursday. For 2020 the sum is 2020 + 505 - 20
    // + 5 = 2510, which leaves 4, hence 53 weeks.
    auto p = [](int y) { return (y + y / 4 - y / 100 + y / 400) % 7; };
    return (p(year) == 4 || p(year - 1) == 3) ? 53 : 52;
}

// Skips non-digits from *pos, then takes exactly `count` consecutive digits.
bool ParseDigits(const unsigned char* text, int length, int* pos, int count, int16_t* value) {
    // Works on a local index, so *pos and *value change only on success. Digits beyond count stay
    // for the next call, which is how "20010507" splits into 2001, 05 and 07 without separators.
    int i = *pos;
    while (i < length && (text[i] < '0' || text[i] > '9')) ++i;
    int v = 0;
    for (int n = 0; n < count; ++n, ++i) {
        if (i >= length || text[i] < '0' || text[i] > '9') return false;
        v = v * 10 + (text[i] - '0');
    }
    *pos = i;
    *value = static_cast<int16_t>(v);
    return true;
}

bool Parse4Digits(const unsigned char* text, int length, int* pos, int16_t* value) {
    return ParseDigits(text, length, pos, 4, value);
}

bool Parse2Digits(const unsigned char* text, int length, int* pos, int16_t* value) {
    return ParseDigits(text, length, pos, 2, value);
}

void AppendChar(StringPtr s, int digit) {
    s[++s[0]] = static_cast<unsigned char>('0' + digit);
}

// Reads the date fields and, when withTime, hour and minute.
bool ReadCompact(ConstStringPtr text, TQDateTimeRec* rec, bool withTime) {
    if (!text || !rec) return false;
    int length = text[0] < kMaxCompactInput ? text[0] : kMaxCompactInput;
    const unsigned char* chars = text + 1;
    int pos = 0;
    // Parsing into a local record is what keeps the caller's record intact when a later field
    // fails.
    TQDateTimeRec r = {};
    if (!Parse4Digits(chars, length, &pos, &r.year)) return false;
    if (!Parse2Digits(chars, length, &pos, &r.month)) return false;
    if (!Parse2Digits(chars, length, &pos, &r.day)) return false;
    if (withTime) {
        if (!Parse2Digits(chars, length, &pos, &r.hour)) return false;
        if (!Parse2Digits(chars, length, &pos, &r.minute)) return false;
    }
    *rec = r;
    return true;
}

// Converts a record back to seconds, as the seconds forms of the steppers do.
DWORD RecToSeconds(const TQDateTimeRec& rec) {
    DWORD seconds;
    TQDateToSeconds(&rec, &seconds);
    return seconds;
}

}  // namespace

// ---------------------------------------------------------------------------
// Stepping.

bool NextMonth(TQDateTimeRec* rec) {
    if (++rec->month > 12) {
        // The month wraps before the year is tested, so a refused step still leaves a valid month
        // in the record.
        rec->month = 1;
        if (rec->year >= kLastSteppingYear) return false;
        rec->year += 1;
    }
    return true;
}

bool PrevMonth(TQDateTimeRec* rec) {
    if (--rec->month < 1) {
        rec->month = 12;
        if (rec->year <= kFirstSteppingYear) return false;
        rec->year -= 1;
    }
    return true;
}

bool NextYear(TQDateTimeRec* rec) {
    if (rec->year >= kLastSteppingYear) return false;
    rec->year += 1;
    return true;
}

namespace {
// One body for the three seconds forms. The casts in the callers pick the record overload, because
// each name also has a DWORD overload. 31 January 2001 becomes 31 February in the record, and the
// conversion back makes that 3 March.
template <bool (*Step)(TQDateTimeRec*)>
bool StepSeconds(DWORD* seconds) {
    TQDateTimeRec rec;
    TQSecondsToDate(*seconds, &rec);
    bool ok = Step(&rec);
    *seconds = RecToSeconds(rec);
    return ok;
}
}  // namespace

bool NextMonth(DWORD* seconds) { return StepSeconds<static_cast<bool (*)(TQDateTimeRec*)>(NextMonth)>(seconds); }
bool PrevMonth(DWORD* seconds) { return StepSeconds<static_cast<bool (*)(TQDateTimeRec*)>(PrevMonth)>(seconds); }
bool NextYear(DWORD* seconds) { return StepSeconds<static_cast<bool (*)(TQDateTimeRec*)>(NextYear)>(seconds); }

// ---------------------------------------------------------------------------
// Day boundaries and weekdays.

DWORD SecondsLeftInDay(DWORD seconds) {
    TQDateTimeRec rec;
    TQSecondsToDate(seconds, &rec);
    return kSecondsPerDay - (rec.hour * 3600u + rec.minute * 60u + rec.second);
}

DWORD FirstOfMonth(DWORD seconds) {
    TQDateTimeRec rec;
    TQSecondsToDate(seconds, &rec);
    rec.day = 1;
    rec.hour = rec.minute = rec.second = 0;
    return RecToSeconds(rec);
}

DWORD BeginningOfDay(DWORD seconds) {
    TQDateTimeRec rec;
    TQSecondsToDate(seconds, &rec);
    rec.hour = rec.minute = rec.second = 0;
    return RecToSeconds(rec);
}

DWORD PreviousDayOfWeek(DWORD seconds, int16_t dayOfWeek) {
    // Days to go back, 0 to 6. The remainder of a negative difference is negative in C++, so 7 is
    // added before the second remainder: from Tuesday (3) to Friday (6), -3 becomes 4.
    int back = ((TimeToDayOfWeek(seconds) - dayOfWeek) % 7 + 7) % 7;
    DWORD midnight = BeginningOfDay(seconds);
    DWORD span = static_cast<DWORD>(back) * kSecondsPerDay;
    // Tested before subtracting, because the unsigned difference would wrap to a far later date.
    return midnight >= span ? midnight - span : 0;
}

bool TQIsLeapYear(int16_t year) { return year % 4 == 0 && (year % 100 != 0 || year % 400 == 0); }

int16_t TQDaysInMonth(int16_t month, int16_t year) {
    static const int16_t kLengths[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 0;
    if (month == 2 && TQIsLeapYear(year)) return 29;
    return kLengths[month - 1];
}

int16_t SameDayCompare(DWORD a, DWORD b) {
    // The count starts at a midnight, so whole division gives calendar days without a broken-down
    // record: 86399 is day 0 and 86400 is day 1.
    DWORD dayA = a / kSecondsPerDay, dayB = b / kSecondsPerDay;
    return dayA < dayB ? -1 : (dayA > dayB ? 1 : 0);
}

int16_t TimeToDayOfWeek(DWORD seconds) {
    TQDateTimeRec rec;
    TQSecondsToDate(seconds, &rec);
    return rec.dayOfWeek;
}

int16_t CalcISOWeekNumber(DWORD seconds) {
    TQDateTimeRec rec;
    TQSecondsToDate(seconds, &rec);
    int isoWeekday = (rec.dayOfWeek + 5) % 7 + 1;  // Monday 1 .. Sunday 7
    int ordinal = DayOfYearIndex(rec) + 1;
    // Friday 1 January 2021 gives (1 - 5 + 10) / 7 = 0, meaning the last week of 2020, which is
    // 53. Tuesday 31 December 2024 gives (366 - 2 + 10) / 7 = 53, more than the 52 weeks of 2024,
    // so it counts as week 1.
    int week = (ordinal - isoWeekday + 10) / 7;
    if (week < 1) return static_cast<int16_t>(IsoWeeksInYear(rec.year - 1));
    if (week > IsoWeeksInYear(rec.year)) return 1;
    return static_cast<int16_t>(week);
}

// ---------------------------------------------------------------------------
// Compact text forms.

void Append4Digits(StringPtr s, int16_t value) {
    // Four more characters on top of 251 make 255, the most a length byte can hold.
    if (s[0] > 251) return;
    AppendChar(s, value / 1000);
    AppendChar(s, value % 1000 / 100);
    AppendChar(s, value % 100 / 10);
    AppendChar(s, value % 10);
}

void Append2Digits(StringPtr s, int16_t value) {
    if (s[0] > 253) return;
    AppendChar(s, value / 10);
    AppendChar(s, value % 10);
}

void DateToYYYYMMDD(const TQDateTimeRec* rec, StringPtr out) {
    out[0] = 0;
    Append4Digits(out, rec->year);
    Append2Digits(out, rec->month);
    Append2Digits(out, rec->day);
}

void DateToYYYYMMDDHHMM(const TQDateTimeRec* rec, StringPtr out) {
    // Relies on the date form to empty out first. The buffer needs 13 bytes: 12 characters and the
    // length byte.
    DateToYYYYMMDD(rec, out);
    Append2Digits(out, rec->hour);
    Append2Digits(out, rec->minute);
}

bool YYYYMMDDtoDate(ConstStringPtr text, TQDateTimeRec* rec) { return ReadCompact(text, rec, false); }

bool YYYYMMDDHHMMtoDate(ConstStringPtr text, TQDateTimeRec* rec) { return ReadCompact(text, rec, true); }

// ---------------------------------------------------------------------------
// Wall-clock arithmetic.

DWORD IncrementApparentTime(DWORD seconds, DWORD amount, TQTimeZone zone, TQTimeZone displayZone, bool add) {
    DWORD shown = TQConvertTime(seconds, zone, displayZone);
    DWORD moved;
    // Both limits are tested before the arithmetic, since DWORD sums and differences wrap
    // silently.
    if (add)
        moved = (shown > 0xFFFFFFFFu - amount) ? 0xFFFFFFFFu : shown + amount;
    else
        moved = (amount > shown) ? 0 : shown - amount;
    return TQConvertTime(moved, displayZone, zone);
}

DWORD CalculateApparentDifference(DWORD a, DWORD b, TQTimeZone zone, TQTimeZone displayZone) {
    DWORD shownA = TQConvertTime(a, zone, displayZone);
    DWORD shownB = TQConvertTime(b, zone, displayZone);
    return shownA > shownB ? shownA - shownB : shownB - shownA;
}

DWORD IncrementRealTime(DWORD seconds, DWORD amount, TQTimeZone zone, bool add) {
    // With absolute time as the display zone the amount counts elapsed seconds, whereas a local
    // display zone counts seconds on its wall clock.
    return IncrementApparentTime(seconds, amount, zone, kTQAbsoluteTime, add);
}

DWORD CalculateRealDifference(DWORD a, DWORD b, TQTimeZone zone) {
    return CalculateApparentDifference(a, b, zone, kTQAbsoluteTime);
}
