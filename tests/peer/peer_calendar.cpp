/*
 * Reads the events of a world description and gives them the shape of calendar rows, and puts the
 * client's calendar field writes into text. ParseEventLine turns key=value words into a
 * WorldEvent, with ParseWhen making its dates seconds since 1904; EventEntry and EventFields later
 * derive the list entry and the field records from that same struct. CalendarFieldWrite works the
 * other way, from a raw request to a transcript line. Nothing is kept between calls, so a caller
 * may use each function alone.
 */
#include "tests/peer/peer_calendar.h"

#include <cstdio>
#include <cstdlib>

#include "client/protocol_shapes.h"
#include "tests/peer/peer_records.h"

namespace peer {
namespace {

// 66 years of 365 days make 24090, and the 17 leap days of 1904 to 1968 bring it to 24107.
constexpr int kDaysBefore1970 = 24107;  // 1 January 1904 to 1 January 1970

// Base 0 lets a value be written in hex or octal as well: 0x10 reads as 16 and 010 as 8. Empty
// text and trailing characters are refused, though *out is written even then.
bool Number(const std::string& text, long long* out) {
    char* end = nullptr;
    *out = std::strtoll(text.c_str(), &end, 0);
    return !text.empty() && end && *end == 0;
}

// Days from 1 January 1970 to a Gregorian date.
long long DaysFromCivil(long long y, unsigned m, unsigned d) {
    // Years are counted from March, so that a leap day comes last and January and February belong
    // to the year before. 1 January 1970 becomes year 1969 with era 4, yoe 369, doy 306 and doe
    // 135080; 584388 + 135080 - 719468 gives 0.
    y -= m <= 2;
    const long long era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<long long>(doe) - 719468;
}

// "YYYYMMDD" or "YYYYMMDDHHMM" as seconds since 1904.
bool ParseWhen(const std::string& text, uint32_t* out) {
    if ((text.size() != 8 && text.size() != 12) || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    const int year = std::atoi(text.substr(0, 4).c_str());
    const unsigned month = static_cast<unsigned>(std::atoi(text.substr(4, 2).c_str()));
    const unsigned day = static_cast<unsigned>(std::atoi(text.substr(6, 2).c_str()));
    const int hour = text.size() == 12 ? std::atoi(text.substr(8, 2).c_str()) : 0;
    const int minute = text.size() == 12 ? std::atoi(text.substr(10, 2).c_str()) : 0;
    // February is listed with 29 days; the leap test below turns the 29th down in other years.
    static const unsigned kMonthDays[12] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    // 2039 is the last whole year that fits: 32 bits of seconds since 1904 run out in February
    // 2040. The month is checked before it indexes the table.
    if (year < 1904 || year > 2039 || month < 1 || month > 12 || day < 1 || day > kMonthDays[month - 1] ||
        (month == 2 && day == 29 && !leap) || hour > 23 || minute > 59)
        return false;
    const long long days = DaysFromCivil(year, month, day) + kDaysBefore1970;
    *out = static_cast<uint32_t>(days * 86400 + hour * 3600 + minute * 60);
    return true;
}

}  // namespace

bool ParseEventLine(const std::vector<std::string>& words, std::vector<WorldEvent>* out, std::string* error) {
    // The event is built aside and appended only once the whole line has passed, so a bad line
    // leaves *out as it was.
    WorldEvent e;
    bool hasStart = false;
    for (const std::string& w : words) {
        const size_t eq = w.find('=');
        if (eq == std::string::npos) {
            *error = "expected key=value, found " + w;
            return false;
        }
        const std::string key = w.substr(0, eq), value = w.substr(eq + 1);
        long long n = 0;
        // Tried on every value, text ones too; only the numeric keys look at the result. A number
        // out of range matches no branch and ends in the final else, as an unknown key does.
        const bool numeric = Number(value, &n);
        bool ok = true;
        if (key == "calendar" && !value.empty())
            e.calendar = value;
        else if (key == "title")
            e.title = value;
        else if (key == "start")
            ok = hasStart = ParseWhen(value, &e.start);
        else if (key == "until")
            ok = ParseWhen(value, &e.until);
        else if (key == "minutes" && numeric && n >= 0 && n <= 1000000)
            e.minutes = static_cast<uint32_t>(n);
        else if (key == "repeat" && numeric && n >= 0 && n <= 10)
            e.repeat = static_cast<int>(n);
        else if (key == "busy" && numeric && n >= 0 && n <= 255)
            e.busy = static_cast<int>(n);
        else if (key == "colour" && numeric)
            e.colour = static_cast<uint32_t>(n);
        else if (key == "task" && numeric && n >= -1 && n <= 1)
            e.task = static_cast<int>(n);
        else if (key == "status" && numeric && n >= 0 && n <= 4)
            e.status = static_cast<int>(n);
        else if (key == "priority" && numeric && n >= 0 && n <= 7)
            e.priority = static_cast<int>(n);
        else if (key == "zone" && numeric)
            e.zone = static_cast<int32_t>(n);
        else if (key == "own" && numeric && (n == 0 || n == 1))
            e.own = n == 1;
        else
            ok = false;
        if (!ok) {
            *error = "bad value for " + key + ": " + value;
            return false;
        }
    }
    // The calendar name ties an event to its folder and the start dates its row, so neither has a
    // default; the other keys may be left out.
    if (e.calendar.empty() || !hasStart) {
        *error = "an event needs a calendar and a start";
        return false;
    }
    out->push_back(e);
    return true;
}

ListEntry EventEntry(const WorldEvent& event) {
    ListEntry e;
    e.type = 12;
    e.date = event.start;
    e.status = event.own ? 0x08 : 0;
    return e;
}

std::vector<FieldRecord> EventFields(const WorldEvent& event) {
    // The casts to signed keep the bits: a start after January 1972 passes 2^31 and goes out as a
    // negative long. Priority fills the top three bits of its first byte, so 5 is sent as A0.
    std::vector<FieldRecord> f = {
        TextField(9, event.title),
        LongField(1001, static_cast<int32_t>(event.start)),
        LongField(1002, static_cast<int32_t>(event.minutes * 60)),
        ShortField(1007, static_cast<int16_t>(event.repeat)),
        ShortField(1010, static_cast<int16_t>(event.busy)),
        BytesField(37, {static_cast<uint8_t>(event.priority << 5), 0}),
    };
    // Zero means not set for the repeat-until day, the colour and the zone, and the field is then
    // left out.
    if (event.until) f.push_back(LongField(1004, static_cast<int32_t>(event.until)));
    if (event.colour) f.push_back(LongField(1003, static_cast<int32_t>(event.colour)));
    // The status goes out only beside a task flag; with task=-1 a status given on the line is
    // dropped.
    if (event.task >= 0) {
        f.push_back(ShortField(1011, static_cast<int16_t>(event.task)));
        f.push_back(ShortField(1012, static_cast<int16_t>(event.status)));
    }
    if (event.zone) f.push_back(LongField(8030, event.zone));
    return f;
}

std::string CalendarFieldWrite(const std::vector<uint8_t>& p) {
    if (p.size() < 6) return "";
    const int obj = static_cast<int16_t>(p[0] << 8 | p[1]);
    const int field = p[2] << 8 | p[3];
    const int row = static_cast<int16_t>(p[4] << 8 | p[5]);
    if (field != 1001 && field != 1004 && field != 1012 && field != 1018 && field != 1047) return "";
    const tReq9Layout l = Req9LayoutOf(field);
    // A 4-byte value of type 14: the length word holds the type word and the
    // value; a value that fits 16 bits comes as a short of type 7.
    if (p.size() < static_cast<size_t>(l.valueOffset) + 4) return "";
    // The length counts the type word too: 6 is 2 plus a long, 4 is 2 plus a short. The size check
    // above covers the short form; the long one needs two bytes more and checks for them itself.
    const int length = p[l.lengthOffset] << 8 | p[l.lengthOffset + 1];
    const int type = p[l.valueOffset] << 8 | p[l.valueOffset + 1];
    const uint8_t* v = &p[l.valueOffset + 2];
    // A short is sign-extended before it turns unsigned, so FFFF is printed as 4294967295 and not
    // as 65535.
    uint32_t value = 0;
    if (length == 6 && type == 14 && p.size() >= static_cast<size_t>(l.valueOffset) + 6)
        value = static_cast<uint32_t>(v[0]) << 24 | v[1] << 16 | v[2] << 8 | v[3];
    else if (length == 4 && type == 7)
        value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(v[0] << 8 | v[1])));
    else
        return "";
    char head[96];
    std::snprintf(head, sizeof head, "calendar field obj=%d row=%d id=%d value=%u bytes=", obj, row, field, value);
    return head + Hex(p.data(), p.size());
}

}  // namespace peer
