// The tick clock, waiting, the local time and zone, dates and times as text.
#include <langinfo.h>
#include <locale.h>
#include <sched.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "platform/clock.h"
#include "platform/textconv.h"
#include "platform/winuser.h"

namespace {

// Seconds from 1 January 1904 to 1 January 1970.
constexpr int64_t kUnixFrom1904 = 2082844800;

// The user's time conventions (LC_TIME from the environment), or the C ones.
class TimeLocale {
public:
    TimeLocale() {
        loc_ = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(0));
        if (!loc_) loc_ = newlocale(LC_TIME_MASK, "C", static_cast<locale_t>(0));
    }
    ~TimeLocale() {
        if (loc_) freelocale(loc_);
    }
    TimeLocale(const TimeLocale&) = delete;
    TimeLocale& operator=(const TimeLocale&) = delete;

    std::string Info(nl_item item) const { return loc_ ? nl_langinfo_l(item, loc_) : ""; }

    // Formats with the locale and converts the result to the system charset.
    std::string Format(const std::string& format, const struct tm& when) const {
        char text[512];
        size_t n = loc_ ? strftime_l(text, sizeof text, format.c_str(), &when, loc_)
                        : strftime(text, sizeof text, format.c_str(), &when);
        return ToSystem(std::string(text, n));
    }

private:
    std::string ToSystem(const std::string& text) const {
        bool ascii = true;
        for (unsigned char c : text)
            if (c & 0x80) ascii = false;
        if (ascii) return text;
        std::string codeset = Info(CODESET);
        if (codeset == "UTF-8" || codeset == "utf8") return QvFromUtf8Lossy(text);
        std::string out;
        if (QvIconv(codeset.c_str(), QvCodePageCharset(QvSystemCodePage()).c_str(), text, out)) return out;
        return QvFromUtf8Lossy(text);
    }

    locale_t loc_ = static_cast<locale_t>(0);
};

// The time locale for the environment as it is now: made once and kept while
// the variables that choose it stay the same, for a table draws a date in
// every row it shows, and making a locale reads its files.
const TimeLocale& CurrentTimeLocale() {
    static std::string chosenBy;
    static std::unique_ptr<TimeLocale> kept;
    std::string key;
    for (const char* name : {"LC_ALL", "LC_TIME", "LANG"}) {
        const char* value = std::getenv(name);
        key += value ? value : "";
        key += '\n';
    }
    if (!kept || key != chosenBy) {
        kept.reset();
        kept = std::make_unique<TimeLocale>();
        chosenBy = std::move(key);
    }
    return *kept;
}

// Replaces the composite conversions that hold the seconds by their parts.
std::string ExpandTimeFormat(const std::string& format) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            char c = format[i + 1];
            if (c == 'r') {
                out += "%I:%M:%S %p";
            } else if (c == 'T' || c == 'X') {
                out += "%H:%M:%S";
            } else {
                out += format[i];
                out += c;
            }
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

// Drops the seconds conversion (%S, also %OS) and the separator just before it.
std::string WithoutSeconds(const std::string& format) {
    std::string out;
    for (size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%' && i + 1 < format.size()) {
            size_t skip = 0;
            if (format[i + 1] == 'S') skip = 2;
            else if (format[i + 1] == 'O' && i + 2 < format.size() && format[i + 2] == 'S') skip = 3;
            if (skip) {
                if (!out.empty() && out.back() != ' ' &&
                    !(out.size() >= 2 && out[out.size() - 2] == '%'))
                    out.pop_back();
                i += skip - 1;
                continue;
            }
            out += format[i];
            out += format[i + 1];
            ++i;
        } else {
            out += format[i];
        }
    }
    return out;
}

void StoreP(const std::string& text, StringPtr dst) { DatatoPstrncpy(dst, text.data(), static_cast<long>(text.size()), 255); }

std::string DateText(unsigned long seconds, int form) {
    struct tm when;
    MacTimeToTm(seconds, &when);
    const TimeLocale& locale = CurrentTimeLocale();
    return locale.Format(form == 1 ? TQLongDateFormat(locale.Info(D_FMT).c_str()) : "%x", when);
}

}  // namespace

std::string TQLongDateFormat(const char* shortFormat) {
    // The order in which the short date names day, month and year.
    std::string order;
    auto note = [&order](char part) {
        if (order.find(part) == std::string::npos) order += part;
    };
    for (const char* p = shortFormat ? shortFormat : ""; *p; ++p) {
        if (*p != '%' || !p[1]) continue;
        ++p;
        while (*p == '-' || *p == '_' || *p == '0' || *p == '^' || *p == '#' || *p == 'E' || *p == 'O') ++p;
        switch (*p) {
        case 'd': case 'e': note('d'); break;
        case 'm': case 'b': case 'B': case 'h': note('m'); break;
        case 'y': case 'Y': case 'C': case 'G': case 'g': note('y'); break;
        case 'D': note('m'); note('d'); note('y'); break;
        case 'F': note('y'); note('m'); note('d'); break;
        default: break;
        }
        if (!*p) break;
    }
    // Weekday, month name, day and year in the locale's names, in its order.
    if (order.rfind("dm", 0) == 0 || order == "d") return "%A, %-d %B %Y";
    if (order.rfind("y", 0) == 0) return "%A, %Y %B %-d";
    return "%A, %B %-d, %Y";
}

long TQTickCount() { return static_cast<long>(GetTickCount() >> 4); }

long TQTickDiff(unsigned long to, unsigned long from) {
    const unsigned long d = (to - from) & kTQTickMask;
    const unsigned long half = (kTQTickMask >> 1) + 1;
    return d < half ? static_cast<long>(d) : static_cast<long>(d) - static_cast<long>(kTQTickMask + 1);
}

void TQWait(long ticks) {
    unsigned long start = static_cast<unsigned long>(TQTickCount());
    while (static_cast<long>((static_cast<unsigned long>(TQTickCount()) - start) & kTQTickMask) < ticks) {
        YieldCPU();
        // Sleep between polls instead of spinning the processor.
        Sleep(1);
    }
}

void GiveUpCPU() {}

void YieldCPU() {
    MSG msg;
    PeekMessageA(&msg, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE);
    sched_yield();
}

void TQGetDateTime(unsigned long* seconds) {
    time_t now = std::time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local)) {
        *seconds = 0;
        return;
    }
    int64_t value = static_cast<int64_t>(now) + local.tm_gmtoff + kUnixFrom1904;
    *seconds = (value < 0 || value > INT64_C(0xFFFFFFFF)) ? 0 : static_cast<unsigned long>(value);
}

long TQGetTimeZone() {
    time_t now = std::time(nullptr);
    struct tm local;
    if (!localtime_r(&now, &local)) return 0;
    return local.tm_gmtoff;
}

void MacTimeToTm(unsigned long seconds, struct tm* out) {
    time_t t = static_cast<time_t>(static_cast<int64_t>(seconds & 0xFFFFFFFFul) - kUnixFrom1904);
    std::memset(out, 0, sizeof *out);
    gmtime_r(&t, out);
    out->tm_yday = 0;
    out->tm_isdst = 0;
}

void TQDateString(unsigned long seconds, int form, StringPtr dst) { StoreP(DateText(seconds, form), dst); }

void TQDateString(unsigned long seconds, int form, char* dst) {
    std::string text = DateText(seconds, form);
    cstrncpy(dst, text.c_str(), 255);
}

void TQTimeString(unsigned long seconds, int withSeconds, StringPtr dst) {
    struct tm when;
    MacTimeToTm(seconds, &when);
    const TimeLocale& locale = CurrentTimeLocale();
    std::string format = ExpandTimeFormat(locale.Info(T_FMT));
    if (format.empty()) format = "%H:%M:%S";
    if (!withSeconds) format = WithoutSeconds(format);
    StoreP(locale.Format(format, when), dst);
}
