// Typed times of day: reading the 12-hour and 24-hour forms and writing the
// normal form back.
#include "framework/forms/datefield_time.h"

#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/dates.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"

namespace {

int gHourFormatOverride = -1;

// Whether a strftime format shows the hour on the 24-hour clock.
bool FormatIs24Hour(const char* format) {
    if (format == nullptr || *format == 0) return true;
    for (const char* p = format; *p; ++p) {
        if (*p != '%' || p[1] == 0) continue;
        ++p;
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
    if (text != nullptr) CtoPstrncpy(text, value, 255);
}

// The 12-hour normal form of a 24-hour time.
void Write12Hour(StringPtr text, int hours, int minutes) {
    char buffer[32];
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
    locale_t loc = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
    bool is24 = true;
    if (loc) {
        is24 = FormatIs24Hour(nl_langinfo_l(T_FMT, loc));
        freelocale(loc);
    }
    return is24 ? 1 : 0;
}

void SetHourFormatForTesting(int form) { gHourFormatOverride = form < 0 ? -1 : (form ? 1 : 0); }

void ConvertTo24Format(StringPtr text, int16_t hours, int16_t minutes) {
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
    if (text[0] > 19) {
        text[0] = 19;
        changed = true;
    }
    const int length = text[0];
    for (int i = 1; i <= length; ++i) {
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
    if (i <= length && (text[i] == ':' || text[i] == '.')) {
        ++i;
        while (i <= length && std::isdigit(text[i])) {
            if (minutes < 1000) minutes = minutes * 10 + (text[i] - '0');
            ++i;
        }
    }
    if ((hours == 0 && minutes == 0 && !is24) || hours > 23 || minutes > 59) return kParseTimeInvalid;

    // The rest is searched for the morning or afternoon letter.
    int letterAt = 0;
    for (int j = i; j <= length; ++j) {
        if (text[j] == 'A' || text[j] == 'P') {
            letterAt = j;
            break;
        }
    }
    const unsigned char letter = letterAt ? text[letterAt] : 0;

    if (is24) {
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
        changed = true;
    } else if (letterAt == length) {
        afternoon = letter == 'P';
        changed = true;
    } else if (letterAt + 1 == length && text[length] == 'M') {
        afternoon = letter == 'P';
        if (hours == 0) changed = true;
    } else {
        return kParseTimeInvalid;
    }
    if (hours > 12) {
        if (!afternoon) return kParseTimeInvalid;
        changed = true;
    }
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
        pstrncpy(copy, timeText, 255);
        if (ParseTimeString(copy, &hours, &minutes, 0, -1) != kParseTimeValid) return 0;
    }
    TQDateTimeRec rec{year, month, day, hours, minutes, 0, 0};
    DWORD seconds = 0;
    if (!TQDateToSeconds(&rec, &seconds)) return 0;
    return seconds;
}
