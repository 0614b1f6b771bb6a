// Typed times of day: reading the 12-hour and 24-hour forms and writing the
// normal form back.
#include "framework/forms/datefield_time.h"

#include <langinfo.h>
#include <locale.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/calendar.h"
#include "foundation/dates.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "platform/asciitext.h"

namespace {

// Negative means no override, so the locale decides; 0 and 1 are returned by Is24HourFormat as
// they stand.
int gHourFormatOverride = -1;

// Whether a strftime format shows the hour on the 24-hour clock.
bool FormatIs24Hour(const char* format) {
    // Without a usable format the 24-hour clock is assumed, the same answer Is24HourFormat gives
    // when no locale can be opened.
    if (format == nullptr || *format == 0) return true;
    for (const char* p = format; *p; ++p) {
        if (*p != '%' || p[1] == 0) continue;
        ++p;
        // E and O are strftime modifiers standing before the conversion letter, so in "%OH" the
        // letter that counts is the H.
        if (*p == 'E' || *p == 'O') {
            if (p[1] == 0) break;
            ++p;
        }
        switch (*p) {
            case 'H': case 'k': case 'R': case 'T': return true;
            case 'I': case 'l': case 'r': return false;
            default: break;
        }
    }
    return false;
}

void SetText(StringPtr text, const char* value) {
    // A null text is accepted because callers of ParseTimeString may want only the numbers.
    if (text != nullptr) CtoPstrncpy(text, value, 255);
}

// The 12-hour normal form of a 24-hour time.
void Write12Hour(StringPtr text, int hours, int minutes) {
    char buffer[32];
    // Hours 0 and 12 both show as 12 and differ only in AM or PM; from 13 on 12 is taken off, so
    // 14:05 becomes "2:05 PM".
    if (hours == 0) std::snprintf(buffer, sizeof buffer, "12:%02d AM", minutes);
    else if (hours < 12) std::snprintf(buffer, sizeof buffer, "%d:%02d AM", hours, minutes);
    else if (hours == 12) std::snprintf(buffer, sizeof buffer, "12:%02d PM", minutes);
    else std::snprintf(buffer, sizeof buffer, "%d:%02d PM", hours - 12, minutes);
    SetText(text, buffer);
}

void Store(int16_t* hoursOut, int16_t* minutesOut, int hours, int minutes) {
    if (hoursOut) *hoursOut = static_cast<int16_t>(hours);
    if (minutesOut) *minutesOut = static_cast<int16_t>(minutes);
}

}  // namespace

int Is24HourFormat() {
    if (gHourFormatOverride >= 0) return gHourFormatOverride;
    // Opens the locale of the user's environment for the time category alone, which leaves the
    // locale of the process as it is.
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    bool is24 = true;
    if (loc) {
        // The format string belongs to loc, so it has to be examined before freelocale.
        is24 = FormatIs24Hour(nl_langinfo_l(T_FMT, loc));
        freelocale(loc);
    }
    return is24 ? 1 : 0;
}

void SetHourFormatForTesting(int form) { gHourFormatOverride = form < 0 ? -1 : (form ? 1 : 0); }

void ConvertTo24Format(StringPtr text, int16_t hours, int16_t minutes) {
    // On 1 January 1904, the first day of the count, the seconds since 1904 equal the seconds
    // since midnight: 14:30 gives 52200.
    TQDateTimeRec rec{1904, 1, 1, hours, minutes, 0, 0};
    DWORD seconds = 0;
    TQDateToSeconds(&rec, &seconds);
    unsigned char out[256];
    TQTimeString(seconds, 0, out);
    if (text) pstrncpy(text, out, 255);
}

tParseTime ParseTimeString(StringPtr text, int16_t* hoursOut, int16_t* minutesOut, int reformat, int32_t seconds) {
    const bool is24 = Is24HourFormat() != 0;
    if (seconds != -1) {
        // 52200 seconds give 14 hours and 30 minutes; odd seconds are dropped. The hours are not
        // wrapped at 24, so the caller passes a time within one day.
        int hours = static_cast<int>(static_cast<uint32_t>(seconds) / 3600);
        int minutes = static_cast<int>((static_cast<uint32_t>(seconds) % 3600) / 60);
        Store(hoursOut, minutesOut, hours, minutes);
        if (is24) {
            ConvertTo24Format(text, static_cast<int16_t>(hours), static_cast<int16_t>(minutes));
            return reformat ? kParseTimeRewritten : kParseTimeValid;
        }
        if (!reformat) return kParseTimeValid;
        Write12Hour(text, hours, minutes);
        return kParseTimeRewritten;
    }
    if (text == nullptr) return kParseTimeNoText;
    if (text[0] == 0) return kParseTimeInvalid;

    // At most 19 characters take part; a longer text is cut to them.
    bool changed = false;
    // The first byte of a Pascal string is its length, so lowering it cuts the text in place.
    if (text[0] > 19) {
        text[0] = 19;
        changed = true;
    }
    const int length = text[0];
    for (int i = 1; i <= length; ++i) {
        // Upper case lets the search below look for A, P and M only. It is written into the
        // caller's text, even when reformat is 0.
        unsigned char upper = static_cast<unsigned char>(std::toupper(text[i]));
        if (upper != text[i]) {
            text[i] = upper;
            changed = true;
        }
    }

    int i = 1;
    int hours = 0, minutes = 0;
    // Digits beyond what fits a time make the number invalid anyway; keep it bounded.
    while (i <= length && std::isdigit(text[i])) {
        if (hours < 1000) hours = hours * 10 + (text[i] - '0');
        ++i;
    }
    // The minutes are optional: "9" reads as 9:00, and both ":" and "." are taken as the
    // separator.
    if (i <= length && (text[i] == ':' || text[i] == '.')) {
        ++i;
        while (i <= length && std::isdigit(text[i])) {
            if (minutes < 1000) minutes = minutes * 10 + (text[i] - '0');
            ++i;
        }
    }
    // A number without a separator counts as hours alone, so "930" fails as hour 930. On the
    // 12-hour clock 0:00 is refused, which also catches a text that does not begin with a digit.
    if ((hours == 0 && minutes == 0 && !is24) || hours > 23 || minutes > 59) return kParseTimeInvalid;

    // The rest is searched for the morning or afternoon letter.
    int letterAt = 0;
    // Characters before the letter are passed over, so the seconds in "9:15:30 PM" do not disturb
    // the reading.
    for (int j = i; j <= length; ++j) {
        if (text[j] == 'A' || text[j] == 'P') {
            letterAt = j;
            break;
        }
    }
    const unsigned char letter = letterAt ? text[letterAt] : 0;

    if (is24) {
        // A 24-hour user may still type a letter: "2:30 P" becomes 14:30 and "12 A" becomes 0:00,
        // while 14:30 with a P stays as it is.
        if (letter == 'P' && hours < 12) hours += 12;
        else if (letter == 'A' && hours == 12) hours = 0;
        Store(hoursOut, minutesOut, hours, minutes);
        ConvertTo24Format(text, static_cast<int16_t>(hours), static_cast<int16_t>(minutes));
        return reformat ? kParseTimeRewritten : kParseTimeValid;
    }

    bool afternoon;
    if (letterAt == 0) {
        // A bare 2:30 is in the afternoon, a bare 9:15 in the morning.
        afternoon = hours >= 12 || (hours >= 1 && hours <= 7);
        // The missing AM or PM has to be added, so the text counts as changed and is rewritten
        // when reformat is set.
        changed = true;
    } else if (letterAt == length) {
        // A lone final letter is enough: "9P" means 9 PM, and reformatting completes it.
        afternoon = letter == 'P';
        changed = true;
    } else if (letterAt + 1 == length && text[length] == 'M') {
        afternoon = letter == 'P';
        // The normal form has no hour 0, so "0:30 AM" is due to be rewritten as "12:30 AM".
        if (hours == 0) changed = true;
    } else {
        return kParseTimeInvalid;
    }
    if (hours > 12) {
        // An hour above 12 contradicts AM, so "14:00 AM" is refused; "14:00 PM" passes and is
        // rewritten as "2:00 PM".
        if (!afternoon) return kParseTimeInvalid;
        changed = true;
    }
    // Moves to the 24-hour clock: 12 AM becomes 0, 2 PM becomes 14, and 12 PM needs no change.
    if (hours == 12 && !afternoon) hours = 0;
    else if (hours < 12 && afternoon) hours += 12;
    Store(hoursOut, minutesOut, hours, minutes);

    if (!reformat || !changed) return kParseTimeValid;
    Write12Hour(text, hours, minutes);
    return kParseTimeRewritten;
}

uint32_t DateToSeconds(int16_t year, int16_t month, int16_t day, ConstStringPtr timeText) {
    int16_t hours = 0, minutes = 0;
    if (timeText != nullptr) {
        unsigned char copy[256];
        // Parsing upper-cases and may shorten its text, so it works on a copy and leaves the
        // caller's string alone.
        pstrncpy(copy, timeText, 255);
        // With reformat 0 a readable time answers kParseTimeValid. An empty text is no time and
        // gives 0 here; only a null one means midnight.
        if (ParseTimeString(copy, &hours, &minutes, 0, -1) != kParseTimeValid) return 0;
    }
    TQDateTimeRec rec{year, month, day, hours, minutes, 0, 0};
    DWORD seconds = 0;
    if (!TQDateToSeconds(&rec, &seconds)) return 0;
    return seconds;
}

namespace {

// The order in which the user's short date shows day, month and year, as the
// letters 'd', 'm' and 'y': read from the short date of 1 February 2003, whose
// three numbers differ. Month-day-year when that date shows fewer numbers.
std::string ShortDateOrder() {
    TQDateTimeRec probe{2003, 2, 1, 0, 0, 0, 0};
    DWORD seconds = 0;
    if (!TQDateToSeconds(&probe, &seconds)) return "mdy";
    unsigned char shown[256];
    TQDateString(seconds, 0, shown);
    std::string order;
    // The loop has no step of its own: a separator advances i by one, a run of digits by its whole
    // length.
    for (int i = 1; i <= shown[0];) {
        if (!std::isdigit(shown[i])) {
            ++i;
            continue;
        }
        long n = 0;
        for (; i <= shown[0] && std::isdigit(shown[i]); ++i) n = n * 10 + (shown[i] - '0');
        // Leading zeros do not matter, and the year may show as 3, 03 or 2003: "01.02.2003" yields
        // "dmy".
        if (n == 1) order += 'd';
        else if (n == 2) order += 'm';
        else if (n == 3 || n == 2003) order += 'y';
    }
    // A month shown by name leaves only two numbers, as in "1 Feb 2003", and falls back to "mdy".
    if (order.size() != 3 || order.find('d') == std::string::npos || order.find('m') == std::string::npos)
        return "mdy";
    return order;
}

}  // namespace

tTypedDate ReadTypedDate(const char* text, size_t length, int withTime, uint32_t current, uint32_t* seconds) {
    // Cleared first, so that an invalid or empty text leaves 0 in the result.
    if (seconds) *seconds = 0;
    size_t i = 0;
    while (i < length && QvIsBlank(text[i])) ++i;
    if (i == length) return kTypedDateEmpty;

    // Up to three numbers joined by one separator each.
    long numbers[3] = {0, 0, 0};
    // The width is kept beside the value because it decides whether a number is a full year, a
    // short one or neither.
    size_t digits[3] = {0, 0, 0};
    int count = 0;
    for (;;) {
        const size_t start = i;
        long n = 0;
        while (i < length && std::isdigit(static_cast<unsigned char>(text[i]))) {
            // Digits after the fifth are counted but not added, so a long run cannot overflow;
            // more than four are refused below.
            if (i - start < 5) n = n * 10 + (text[i] - '0');
            ++i;
        }
        if (i == start || i - start > 4) return kTypedDateInvalid;
        numbers[count] = n;
        digits[count] = i - start;
        ++count;
        // A separator is consumed only when a digit follows; otherwise it stays in the text
        // handled as the time of day. The length test comes first and keeps text[i + 1] within the
        // text.
        if (count == 3 || i + 1 >= length || (text[i] != '/' && text[i] != '-' && text[i] != '.') ||
            !std::isdigit(static_cast<unsigned char>(text[i + 1])))
            break;
        ++i;
    }
    if (count < 2) return kTypedDateInvalid;

    unsigned long base = current;
    // Supplies the year for a text such as "5/6" when the field has no value yet.
    if (base == 0) TQGetDateTime(&base);
    TQDateTimeRec now{};
    TQSecondsToDate(static_cast<DWORD>(base), &now);

    long year = now.year, month = 0, day = 0;
    size_t yearDigits = 4;
    if (digits[0] == 4) {
        if (count != 3) return kTypedDateInvalid;
        year = numbers[0];
        month = numbers[1];
        day = numbers[2];
    } else {
        std::string order = ShortDateOrder();
        // Without a typed year the order shrinks to two letters, so "dmy" becomes "dm" and 5/6 is
        // read as 5 June.
        if (count == 2) order.erase(order.find('y'), 1);
        for (int k = 0; k < count; ++k) {
            if (order[static_cast<size_t>(k)] == 'd') day = numbers[k];
            else if (order[static_cast<size_t>(k)] == 'm') month = numbers[k];
            else {
                year = numbers[k];
                yearDigits = digits[k];
            }
        }
    }
    // A year of 39 becomes 2039 and 40 becomes 1940. A missing year leaves yearDigits at 4, so the
    // year of the base date is not shifted.
    if (yearDigits <= 2) year += year < 40 ? 2000 : 1900;
    else if (yearDigits == 3) return kTypedDateInvalid;
    if (year < 1904 || year > 2039 || month < 1 || month > 12) return kTypedDateInvalid;
    // The month has been checked by now, so the days are looked up for a real month; 29 February
    // 2003 is refused here.
    if (day < 1 || day > TQDaysInMonth(static_cast<int16_t>(month), static_cast<int16_t>(year)))
        return kTypedDateInvalid;

    // The time of day: typed after the date, or kept from the current value.
    int16_t hours = current != 0 ? now.hour : 0, minutes = current != 0 ? now.minute : 0;
    // The tests are on current, not now: with no current value now holds today's clock, which must
    // not slip into the result.
    int16_t secs = current != 0 ? now.second : 0;
    while (i < length && QvIsBlank(text[i])) ++i;
    if (i < length) {
        // A date-only field takes nothing but blanks after the date, and 255 characters are the
        // most a Pascal string can hold.
        if (!withTime || length - i > 255) return kTypedDateInvalid;
        unsigned char timeText[256];
        DatatoPstrncpy(timeText, text + i, static_cast<long>(length - i), 255);
        if (ParseTimeString(timeText, &hours, &minutes, 0, -1) != kParseTimeValid) return kTypedDateInvalid;
        // Seconds after the minutes ("9:15:30", as a field with seconds shows
        // its time) are kept.
        secs = 0;
        // Read from the original text, since ParseTimeString may have altered timeText.
        const std::string rest(text + i, length - i);
        const size_t first = rest.find_first_of(":.");
        // The second separator introduces the seconds: in "9:15:30" it is at index 4, and 30
        // follows.
        const size_t second = first == std::string::npos ? first : rest.find_first_of(":.", first + 1);
        if (second != std::string::npos && second + 1 < rest.size() &&
            std::isdigit(static_cast<unsigned char>(rest[second + 1]))) {
            int n = 0;
            // Capping at 99 keeps a long run of digits from overflowing and still lands above 59,
            // where it is refused.
            for (size_t k = second + 1; k < rest.size() && std::isdigit(static_cast<unsigned char>(rest[k])); ++k)
                n = std::min(n * 10 + (rest[k] - '0'), 99);
            if (n > 59) return kTypedDateInvalid;
            secs = static_cast<int16_t>(n);
        }
    } else if (!withTime) {
        // A date-only field holds midnight, so the time of day taken from current is dropped.
        hours = minutes = secs = 0;
    }
    TQDateTimeRec rec{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day),
                      hours, minutes, secs, 0};
    DWORD out = 0;
    // The year test above lets all of 2039 through, so the last days of December are stopped here.
    // 0 stands for no date and is not accepted as a typed one.
    if (!TQDateToSeconds(&rec, &out) || out == 0 || out > 4291055999u) return kTypedDateInvalid;
    if (seconds) *seconds = out;
    return kTypedDateValid;
}
