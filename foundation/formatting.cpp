// Sizes, periods, date stamps, resource format strings and enumeration texts.
#include "foundation/formatting.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "foundation/charsets.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"

namespace {

// By default the texts come from the resource chain (the program's own
// resources, overridden by a language file); tests may install other readers.
bool ChainIndString(StringPtr out, int16_t list, int16_t item) { return TQGetIndString(out, list, item); }

TQHandle ChainSingleText(int16_t id) { return TQGetSingleString(id, GetSystemCharset()); }

// Null selects the resource chain readers above; installing null again restores them.
TQIndStringSource gIndStringSource = nullptr;
TQSingleTextSource gSingleTextSource = nullptr;

// Writes a Pascal string: the length in byte 0, the characters after it, no terminating null. The
// limit is held to 0-255 because the length has to fit in one byte.
void SetPString(StringPtr out, const char* text, int maximum) {
    size_t n = std::strlen(text);
    if (maximum > 255) maximum = 255;
    if (maximum < 0) maximum = 0;
    if (n > static_cast<size_t>(maximum)) n = static_cast<size_t>(maximum);
    std::memcpy(out + 1, text, n);
    out[0] = static_cast<unsigned char>(n);
}

}  // namespace

void TQSetIndStringSource(TQIndStringSource source) { gIndStringSource = source; }
void TQSetSingleTextSource(TQSingleTextSource source) { gSingleTextSource = source; }

bool TQGetFormatString(StringPtr out, int16_t list, int16_t item) {
    out[0] = 0;
    const bool found = gIndStringSource != nullptr ? gIndStringSource(out, list, item)
                                                   : ChainIndString(out, list, item);
    // Cleared a second time because a reader may have written something before it answered false.
    if (!found) out[0] = 0;
    return found;
}

TQHandle TQGetZoneNamesText() {
    return gSingleTextSource != nullptr ? gSingleTextSource(kZoneNamesString) : ChainSingleText(kZoneNamesString);
}

// The caller's pointer is set to null after the release, so a second call with the same variable
// does nothing.
void TQDisposePtr(void** pointer) {
    if (pointer == nullptr || *pointer == nullptr) return;
    TQDisposPtr(*pointer);
    *pointer = nullptr;
}

namespace {

// The arguments a printf format takes: for each directive its length modifier
// and a letter for the kind of argument ('i' integer, 'f' floating point, 's'
// string, 'p' pointer; a '*' width or precision takes an 'i'). False for a
// directive that is not plainly a read of the next argument: %n, positional
// arguments, a conversion printf does not know, a format cut inside a directive.
bool FormatArguments(ConstStringPtr format, std::string& arguments) {
    // For example, "%-5.*f of %ld%%" gives "if;li;": the starred precision reads an integer before
    // the floating-point value, and "%%" reads nothing.
    arguments.clear();
    const unsigned char* f = format + 1;
    const unsigned char* end = f + format[0];
    auto digits = [&] {
        while (f < end && std::isdigit(*f)) ++f;
    };
    while (f < end) {
        if (*f++ != '%') continue;
        if (f < end && *f == '%') {
            ++f;
            continue;
        }
        while (f < end && std::strchr("-+ #0'", *f) != nullptr && *f != '\0') ++f;
        if (f < end && *f == '*') {
            arguments += 'i';
            ++f;
        } else {
            digits();
        }
        // Digits followed by "$" select an argument by position, which breaks the reading in
        // sequence that the comparison in GetFormat relies on.
        if (f < end && *f == '$') return false;
        if (f < end && *f == '.') {
            ++f;
            if (f < end && *f == '*') {
                arguments += 'i';
                ++f;
            } else {
                digits();
            }
        }
        while (f < end && *f != '\0' && std::strchr("hlLqjzt", *f) != nullptr) arguments += static_cast<char>(*f++);
        if (f >= end) return false;
        switch (*f++) {
        case 'd': case 'i': case 'o': case 'u': case 'x': case 'X': case 'c':
            arguments += 'i';
            break;
        case 'e': case 'E': case 'f': case 'F': case 'g': case 'G': case 'a': case 'A':
            arguments += 'f';
            break;
        case 's':
            arguments += 's';
            break;
        case 'p':
            arguments += 'p';
            break;
        default:
            return false;
        }
        // Closes the directive, so "%*d" (ii;) and "%d%d" (i;i;) count as different.
        arguments += ';';
    }
    return true;
}

// A string list item used as a printf format. Any file of the resource chain
// may hold the item, and some of them (settings documents, the preferences
// file, a language file) come from outside: their item is used only when it
// reads the same arguments as the program's own item of that id, otherwise the
// program's own is. An item the program does not have may take no arguments.
bool GetFormat(StringPtr out, int16_t list, int16_t item) {
    // Read through TQGetFormatString, so an installed reader takes the place of the chain here
    // too, and its item has to pass the same comparison.
    Str255 chain;
    const bool found = TQGetFormatString(chain, list, item);
    Str255 own;
    own[0] = 0;
    const bool ownFound =
        gpAppResFile != nullptr && gpAppResFile->GetIndString(own, list, item, 255, GetSystemCharset());
    std::string chainArguments;
    std::string ownArguments;
    const bool chainSound = found && FormatArguments(chain, chainArguments);
    if (ownFound) FormatArguments(own, ownArguments);
    // With an own item "%ld weeks" (li;), a replacement "Weeks: %ld" is accepted, while "%s weeks"
    // (s;) is refused and the own item is used. Without an own item the right side is empty, so
    // only a format that takes no arguments passes.
    if (chainSound && chainArguments == ownArguments) {
        std::memcpy(out, chain, chain[0] + 1u);
        return true;
    }
    if (ownFound) {
        std::memcpy(out, own, own[0] + 1u);
        return true;
    }
    // The empty format lets a caller that ignores the result, as MakePeriodText does, go on and
    // print nothing.
    out[0] = 0;
    return false;
}

// Formats item `item` of list `list` into text (513 bytes); false when missing.
bool VFormatResString(char* text, int16_t list, int16_t item, va_list args) {
    text[0] = '\0';
    Str255 format;
    if (!GetFormat(format, list, item)) return false;
    char cformat[256];
    PtoCstrcpy(cformat, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::vsnprintf(text, 513, cformat, args);
#pragma GCC diagnostic pop
    return true;
}
}  // namespace

// The size of `output` is not passed in: it must have room for 513 bytes, the limit
// VFormatResString writes to. A missing item leaves it empty and returns 0.
int TQFormatResString(char* output, int16_t list, int16_t item, ...) {
    va_list args;
    va_start(args, item);
    const bool found = VFormatResString(output, list, item, args);
    va_end(args);
    return found ? 1 : 0;
}

// Formats into a full-size buffer first, then keeps the 255 characters that a Pascal string can
// hold.
int TQFormatResString(StringPtr output, int16_t list, int16_t item, ...) {
    char text[513];
    va_list args;
    va_start(args, item);
    const bool found = VFormatResString(text, list, item, args);
    va_end(args);
    SetPString(output, text, 255);
    return found ? 1 : 0;
}

// ---- Sizes ----

namespace {
// count / unit, with one decimal below the limit when that decimal is not 0.
void FormatTruncatedDecimal(char* out, size_t size, int64_t count, int64_t unit, int64_t limit) {
    // The decimal is cut, not rounded: 1999 with unit 1000 gives whole 1 and 999 * 10 / 1000 = 9,
    // so "1.9". With a limit of 10000, 12500 gives "12". The product can exceed 32 bits when the
    // unit is 1000000000, hence the 64-bit arithmetic.
    const int64_t whole = count / unit;
    const int64_t decimal = (count % unit) * 10 / unit;
    if (count < limit && decimal != 0)
        std::snprintf(out, size, "%lld.%lld", static_cast<long long>(whole), static_cast<long long>(decimal));
    else
        std::snprintf(out, size, "%lld", static_cast<long long>(whole));
}
}  // namespace

// With `kilobytes` set the count is already in thousands, so each suffix moves up one step: 1500
// becomes "1.5M" instead of "1.5K". The steps change only above the round number: 1000000 is still
// "1000M" or "1000K". Negative counts take the branch for 1000 and less and are written in full.
void TQNumToStringMetric(int32_t count, int kilobytes, StringPtr output) {
    constexpr int64_t kNoLimit = INT64_MAX;
    char number[40];
    const char* suffix = "";
    const int64_t c = count;
    if (kilobytes) {
        if (c > 1000000000) {
            FormatTruncatedDecimal(number, sizeof number, c, 1000000000, kNoLimit);
            suffix = "T";
        } else if (c > 1000000) {
            FormatTruncatedDecimal(number, sizeof number, c, 1000000, 10000000);
            suffix = "G";
        } else if (c <= 1000) {
            std::snprintf(number, sizeof number, "%lld", static_cast<long long>(c));
            suffix = "K";
        } else {
            FormatTruncatedDecimal(number, sizeof number, c, 1000, 10000);
            suffix = "M";
        }
    } else {
        if (c > 1000000000) {
            FormatTruncatedDecimal(number, sizeof number, c, 1000000000, kNoLimit);
            suffix = "G";
        } else if (c <= 1000) {
            std::snprintf(number, sizeof number, "%lld", static_cast<long long>(c));
        } else if (c <= 1000000) {
            FormatTruncatedDecimal(number, sizeof number, c, 1000, 10000);
            suffix = "K";
        } else {
            FormatTruncatedDecimal(number, sizeof number, c, 1000000, 10000000);
            suffix = "M";
        }
    }
    char text[48];
    std::snprintf(text, sizeof text, "%s%s", number, suffix);
    SetPString(output, text, 255);
}

void TQNumToStringMetric(double value, StringPtr output, int style, int base) {
    (void)style;  // every caller asks for style 3; other styles are written the same way
    // Returns before anything is written: `output` keeps its earlier contents.
    if (value > 1e19) return;
    // A base of 0 would divide by zero and a base of 1 would never make the value smaller.
    if (base < 2) base = 1024;
    char text[64];
    if (value < base) {
        std::snprintf(text, sizeof text, "%1.0f", value);
        SetPString(output, text, 255);
        return;
    }
    static const char kUnits[] = " KMGTPE";
    int divisions = 0;
    // At least one division happens here, since smaller values have returned above, and the limit
    // of six keeps the index on the last letter, E.
    while (value >= base && divisions < 6) {
        value /= base;
        ++divisions;
    }
    // Keeps about three significant digits. With base 1024, 1536 gives "1.50 K", 15360 gives "15.0
    // K" and 153600 gives "150 K".
    const char* format = value < 10 ? "%1.2f %c" : value < 100 ? "%1.1f %c" : "%1.0f %c";
    std::snprintf(text, sizeof text, format, value, kUnits[divisions]);
    SetPString(output, text, 255);
}

void TQMakeDateTimeString(uint32_t seconds, int dateForm, int timeForm, StringPtr output, int maximum) {
    if (maximum > 255) maximum = 255;
    if (maximum < 0) maximum = 0;
    Str255 part;
    // Starts from the empty string because the date, the two blanks and the time are all appended
    // to it.
    output[0] = 0;
    TQDateString(seconds, dateForm, part);
    pstrcatn(output, part, maximum);
    static const unsigned char kTwoBlanks[] = {2, ' ', ' '};
    pstrcatn(output, kTwoBlanks, maximum);
    TQTimeString(seconds, timeForm, part);
    pstrcatn(output, part, maximum);
}

// ---- Periods ----

namespace {

// Writes the period into `text`, which must hold 256 bytes, and returns its length. Bits 0 to 4 of
// `units` allow weeks, days, hours, minutes and seconds. Zero seconds give an empty text in every
// form, the clock form included.
int MakePeriodText(uint32_t seconds, char* text, int form, int units, TQPeriodPartProc callback) {
    text[0] = '\0';
    if (seconds == 0) return 0;
    static const uint32_t kUnitSeconds[5] = {604800, 86400, 3600, 60, 1};
    static const char* const kUnitNames[5] = {"weeks", "days", "hours", "minutes", "seconds"};
    int32_t counts[5] = {0, 0, 0, 0, 0};
    uint32_t rest = seconds;
    for (int u = 0; u < 5; ++u) {
        // A unit left out of the mask passes its time on to the smaller ones. 93784 seconds with
        // days to seconds allowed (mask 30) split into 1, 2, 3 and 4; with hours and minutes alone
        // (mask 12) they give 26 and 3, and the last 4 seconds are dropped.
        if (units & (1 << u)) {
            counts[u] = static_cast<int32_t>(rest / kUnitSeconds[u]);
            rest -= static_cast<uint32_t>(counts[u]) * kUnitSeconds[u];
        }
    }
    Str255 item;
    char format[256];
    if (form == kPeriodHMS) {
        // Item 16 follows the fifteen items for five units in three forms. It receives only hours,
        // minutes and seconds, so time counted as weeks or days does not appear; a mask without
        // those two folds it into the hours.
        GetFormat(item, kPeriodStringsList, 16);
        PtoCstrcpy(format, item);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
        std::snprintf(text, 256, format, static_cast<int>(counts[2]), static_cast<int>(counts[3]),
                      static_cast<int>(counts[4]));
#pragma GCC diagnostic pop
        return static_cast<int>(std::strlen(text));
    }
    // The list holds three items per unit, one for each form, with weeks first. Adding 3 * u
    // reaches the others: long minutes are item 1 + 9 = 10, clock seconds item 3 + 12 = 15.
    const int weeksItem = form == kPeriodLong ? 1 : form == kPeriodShort ? 2 : 3;
    const bool clock = weeksItem == 3;
    size_t length = 0;
    for (int u = 0; u < 5; ++u) {
        // The clock form shows hours, minutes and seconds even when they are 0; weeks and days
        // appear only when counted.
        const bool show = counts[u] != 0 || (clock && u >= 2);
        if (!show) continue;
        char part[256];
        part[0] = '\0';
        if (callback != nullptr) {
            // The callback gets the weeks item of the form whatever the unit is, and tells the
            // units apart by name. It writes into a 256-byte buffer whose last byte is then set to
            // null, so that strlen below ends inside it.
            callback(part, kPeriodStringsList, static_cast<int16_t>(weeksItem), 0, kUnitNames[u], counts[u]);
            part[255] = '\0';
        } else {
            GetFormat(item, kPeriodStringsList, static_cast<int16_t>(weeksItem + 3 * u));
            PtoCstrcpy(format, item);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
            std::snprintf(part, sizeof part, format, static_cast<long>(counts[u]));
#pragma GCC diagnostic pop
        }
        // The singular drops the plural "s".
        const bool dropS = counts[u] == 1 && ((u <= 2 && form == kPeriodLong) || (u >= 3 && !clock));
        size_t n = std::strlen(part);
        if (dropS && n > 0) part[--n] = '\0';
        // Cuts the part that would pass 255 characters; once the text is full, later parts add
        // nothing.
        if (length + n > 255) n = 255 - length;
        std::memcpy(text + length, part, n);
        length += n;
        text[length] = '\0';
    }
    if (text[0] == ' ') {
        // Moving `length` bytes from the second character on takes the terminating null along.
        std::memmove(text, text + 1, length);
        --length;
    }
    return static_cast<int>(length);
}

}  // namespace

int TQSecondsToTimePeriod(uint32_t seconds, StringPtr output, int maximum, int form, int units,
                          TQPeriodPartProc callback) {
    char text[260];
    int n = MakePeriodText(seconds, text, form, units, callback);
    if (maximum > 255) maximum = 255;
    if (maximum < 0) maximum = 0;
    if (n > maximum) n = maximum;
    std::memcpy(output + 1, text, static_cast<size_t>(n));
    output[0] = static_cast<unsigned char>(n);
    return n;
}

// The caller must use the returned length: a terminating null is written only for kPeriodHMS, and
// only when the text is shorter than `maximum`.
int TQSecondsToTimePeriod(uint32_t seconds, char* output, int maximum, int form, int units,
                          TQPeriodPartProc callback) {
    char text[260];
    int n = MakePeriodText(seconds, text, form, units, callback);
    if (maximum < 0) maximum = 0;
    if (n > maximum) n = maximum;
    std::memcpy(output, text, static_cast<size_t>(n));
    if (form == kPeriodHMS && n < maximum) output[n] = '\0';
    return n;
}

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// The unit whose name in list 609 begins with the word: 0 weeks .. 4 seconds, or -1
// when none or more than one does.
int UnitOfWord(const char* word, size_t length) {
    int found = -1;
    for (int u = 0; u < 5; ++u) {
        Str255 name;
        // List items 1 to 5 stand in the order weeks to seconds, which makes the item number less
        // one the unit. A missing name is passed over.
        if (!TQGetFormatString(name, kPeriodUnitNamesList, static_cast<int16_t>(u + 1))) continue;
        if (length == 0 || length > name[0]) continue;
        // The comparison is exact and the caller passes upper-case words, so the names in the list
        // have to be in upper case to match.
        if (std::memcmp(name + 1, word, length) != 0) continue;
        if (found != -1) return -1;
        found = u;
    }
    return found;
}

}  // namespace

// Reads a clock group such as "2:30" first and cuts it out, then reads the rest as numbers with
// unit words. Null or empty input gives 0; -1 reports text that cannot be understood or a total
// that is too large. Only the first 99 characters count.
int32_t TQTimePeriodToSeconds(const char* text, int length) {
    if (text == nullptr || length <= 0) return 0;
    char buf[100];
    int n = length < 99 ? length : 99;
    for (int i = 0; i < n; ++i) buf[i] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    buf[n] = '\0';

    int64_t value[5] = {0, 0, 0, 0, 0};  // weeks, days, hours, minutes, seconds
    bool anyDigit = false;
    const char* colon = static_cast<const char*>(std::memchr(buf, ':', static_cast<size_t>(n)));
    if (colon != nullptr) {
        const int c = static_cast<int>(colon - buf);
        int b = c;
        while (b > 0 && (IsDigit(buf[b - 1]) || buf[b - 1] == ':')) --b;
        int f = c + 1;
        while (f < n - 1 && (IsDigit(buf[f]) || buf[f] == ':')) ++f;
        const int groupEnd = f + 1 < n ? f + 1 : n;
        // Hours, then minutes and seconds after ":" or ".".
        int p = b;
        // The first number is always hours, and numbers not given stay 0: "2:30" is 2 * 3600 + 30
        // * 60 = 9000 seconds.
        int64_t parts[3] = {0, 0, 0};
        for (int k = 0; k < 3; ++k) {
            while (p < groupEnd && IsDigit(buf[p])) {
                parts[k] = parts[k] * 10 + (buf[p] - '0');
                anyDigit = true;
                ++p;
            }
            if (p < groupEnd && (buf[p] == ':' || buf[p] == '.'))
                ++p;
            else
                break;
        }
        value[2] = parts[0];
        value[3] = parts[1];
        value[4] = parts[2];
        if (b == 0 && groupEnd == n) return static_cast<int32_t>(value[2] * 3600 + value[3] * 60 + value[4]);
        // Closes the gap left by the clock group; the extra byte is the terminating null.
        std::memmove(buf + b, buf + groupEnd, static_cast<size_t>(n - groupEnd + 1));
        n -= groupEnd - b;
    }

    // The unit of the last number read. A number without a word takes the next smaller unit: if
    // "H" names hours, "2 H 15" is 7200 + 900 = 8100 seconds. The clock group does not set it, so
    // "2:30 5" gives -1.
    int previous = -1;
    int p = 0;
    while (p < n) {
        if (buf[p] == ' ') {
            ++p;
            continue;
        }
        if (IsDigit(buf[p])) {
            int64_t number = 0;
            while (p < n && IsDigit(buf[p])) {
                number = number * 10 + (buf[p] - '0');
                // Limits long runs of digits so that neither this number nor the total below can
                // overflow 64 bits.
                if (number > 0xFFFFFFFFll) number = 0xFFFFFFFFll;
                ++p;
            }
            anyDigit = true;
            while (p < n && buf[p] == ' ') ++p;
            int unit;
            if (p < n && IsLetter(buf[p])) {
                const int start = p;
                while (p < n && IsLetter(buf[p])) ++p;
                unit = UnitOfWord(buf + start, static_cast<size_t>(p - start));
                if (unit < 0) return -1;
            } else {
                if (previous < 0 || previous == 4) return -1;
                unit = previous + 1;
            }
            // Assigned, not added: a unit given twice, or given after a clock group that set it,
            // keeps the last number.
            value[unit] = number;
            previous = unit;
        } else if (IsLetter(buf[p])) {
            // A word before any number is an error. Later words that do not directly follow a
            // number are skipped, like the "AND" in "2 H, AND 15".
            if (!anyDigit) return -1;
            while (p < n && IsLetter(buf[p])) ++p;
        } else {
            ++p;
        }
    }
    const int64_t total = value[0] * 604800 + value[1] * 86400 + value[2] * 3600 + value[3] * 60 + value[4];
    return total > 0x7FFFFFFF ? -1 : static_cast<int32_t>(total);
}

// ---- Enumerations ----

bool TQParseEnumerations(const char** cursor, const char* end, StringPtr label, int32_t* value) {
    // Reads one "label=value" or "label" entry and moves the cursor past its ";". `value` must
    // hold the previous entry's value on entry, because an entry without "=" gets that value plus
    // one: starting from -1, "Off;On;Auto=5;Last" gives 0, 1, 5 and 6.
    label[0] = 0;
    const char* p = *cursor;
    if (p == nullptr || p >= end) return false;
    // Counts label and value characters together. An entry with more than 255 loses its label but
    // keeps its place in the sequence.
    int read = 0;
    bool tooLong = false;
    while (p < end && *p != ';' && *p != '=') {
        if (++read > 255) {
            tooLong = true;
            break;
        }
        label[++label[0]] = static_cast<unsigned char>(*p++);
    }
    if (!tooLong && p < end && *p == '=') {
        ++p;
        int64_t v = 0;
        bool negative = false;
        while (p < end && *p != ';') {
            const char c = *p;
            if (++read > 255) {
                tooLong = true;
                break;
            }
            if (IsDigit(c)) {
                v = v * 10 + (c - '0');
                // Held at the largest 32-bit value, so the next step cannot overflow and the
                // negated value still fits.
                if (v > 0x7FFFFFFF) v = 0x7FFFFFFF;
            } else if (c == '-') {
                // The sign counts wherever it stands, and blanks are passed over: "5-" reads as -5
                // and "1 2" as 12.
                negative = true;
            } else if (c != ' ') {
                break;  // the rest up to ";" is skipped
            }
            ++p;
        }
        *value = static_cast<int32_t>(negative ? -v : v);
    } else {
        // The running value wraps past the largest value as 32-bit arithmetic does.
        *value = static_cast<int32_t>(static_cast<uint32_t>(*value) + 1u);
    }
    if (tooLong) label[0] = 0;
    while (p < end && *p != ';') ++p;
    if (p < end) ++p;  // past ";"
    *cursor = p;
    return label[0] != 0 || p < end;
}

namespace {
// Calls `visit` with each entry's label and value in order until it returns true. The value starts
// at -1, so a first entry without a number gets 0.
template <typename Visit>
void ForEachEnumeration(const char* text, int32_t length, Visit visit) {
    if (text == nullptr || length <= 0) return;
    const char* cursor = text;
    const char* end = text + length;
    int32_t value = -1;
    Str255 label;
    while (cursor < end) {
        const char* before = cursor;
        // A false result alone does not end the walk, as a last entry with an empty label gives
        // false too. "A;" has one entry, while "A;;" has a second, unlabelled one, which is still
        // visited.
        if (!TQParseEnumerations(&cursor, end, label, &value) && label[0] == 0 && cursor == before) break;
        if (visit(label, value)) return;
        if (cursor == before) break;
    }
}

bool SkipLabel(ConstStringPtr label, ConstStringPtr skip) { return skip != nullptr && pstreq(label, skip); }
}  // namespace

int32_t TQCountEnumerations(TQHandle text, ConstStringPtr skipLabel) {
    const char* p = static_cast<const char*>(TQLock(text, nullptr));
    if (p == nullptr) return 0;
    // The text ends at the first null or at the end of the block, so it need not be terminated.
    const int32_t length = static_cast<int32_t>(strnlen(p, TQGetHandleSize(text)));
    int32_t count = 0;
    ForEachEnumeration(p, length, [&](ConstStringPtr label, int32_t) {
        if (!SkipLabel(label, skipLabel)) ++count;
        return false;
    });
    // Released only after the walk, which reads the characters in place.
    TQUnLock(text, 0);
    return count;
}

// `n` counts from 0 over the entries that are not skipped, but skipped ones still advance the
// running value: in "Off;On;Auto" with "Off" skipped, entry 0 is "On" with value 1. When there is
// no such entry, `value` is left alone.
bool TQGetNthEnumeration(int16_t n, const char* text, int32_t length, int32_t* value, ConstStringPtr skipLabel) {
    int32_t index = 0;
    bool found = false;
    ForEachEnumeration(text, length, [&](ConstStringPtr label, int32_t v) {
        if (SkipLabel(label, skipLabel)) return false;
        if (index++ == n) {
            *value = v;
            found = true;
            return true;
        }
        return false;
    });
    return found;
}

// The first entry with the value wins when several share it. `index` counts every entry, so it
// matches TQGetNthEnumeration only when that is called without a skip label. Without a match,
// neither output is written.
bool TQSearchEnumerations(int32_t value, const char* text, int32_t length, StringPtr label, int32_t* index) {
    int32_t i = 0;
    bool found = false;
    ForEachEnumeration(text, length, [&](ConstStringPtr entryLabel, int32_t v) {
        if (v == value) {
            pstrcpy(label, entryLabel);
            *index = i;
            found = true;
            return true;
        }
        ++i;
        return false;
    });
    return found;
}

bool TQSearchForStr(const char* text, int32_t length, ConstStringPtr label, int32_t* value) {
    bool found = false;
    ForEachEnumeration(text, length, [&](ConstStringPtr entryLabel, int32_t v) {
        // The first label that TQApproxCompString reports as equal wins, so the order of the
        // entries decides between several matches.
        if (TQApproxCompString(entryLabel, label) == 0) {
            *value = v;
            found = true;
            return true;
        }
        return false;
    });
    return found;
}
