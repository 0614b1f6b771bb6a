// Typed times of the calendar's time box and the date fields: the 12-hour and
// 24-hour readings, the normal form written back, dates with a time as
// seconds, and dates typed into a date field.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/dates.h"
#include "foundation/sysservices.h"
#include "foundation/tqstrings.h"
#include "framework/forms/datefield_time.h"

namespace {

// Sets the hour form for one scope: form 0 gives the AM/PM texts below, form 1 the 24-hour ones.
// The destructor runs even when a failed ASSERT leaves the test early, so the setting does not
// leak into the next test. It puts back -1 and not the previous form, so do not nest two of these.
struct HourForm {
    explicit HourForm(int form) { SetHourFormatForTesting(form); }
    ~HourForm() { SetHourFormatForTesting(-1); }
};

// The test programs run in the C locale, whose time text is "%H:%M".
struct CLocale {
    // Changes the environment of the whole process, so it has to be built before the code that
    // reads the locale runs.
    CLocale() {
        const char* old = std::getenv("LC_ALL");
        // The value is copied because setenv below may invalidate the pointer that getenv
        // returned.
        saved = old ? old : "";
        // Tells an unset variable from one set to empty text; both leave saved empty, but the
        // destructor must unset the first and restore the second.
        had = old != nullptr;
        setenv("LC_ALL", "C", 1);
    }
    ~CLocale() {
        if (had) setenv("LC_ALL", saved.c_str(), 1);
        else unsetenv("LC_ALL");
    }
    std::string saved;
    bool had;
};

struct Parsed {
    tParseTime answer;
    int hours, minutes;
    std::string text;
};

// Runs ParseTimeString on a length-prefixed copy of typed, because the parser may rewrite the text
// in place. The length is in text[0] and the characters start at text + 1. With seconds left at -1
// there is no time to fall back on for an empty text.
Parsed Parse(const char* typed, int reformat = 1, int32_t seconds = -1) {
    unsigned char text[256];
    // The limit of 255 leaves one byte of the buffer for the length.
    CtoPstrncpy(text, typed, 255);
    int16_t h = -1, m = -1;
    Parsed p;
    p.answer = ParseTimeString(text, &h, &m, reformat, seconds);
    p.hours = h;
    p.minutes = m;
    p.text.assign(reinterpret_cast<char*>(text + 1), text[0]);
    return p;
}

// For a bare hour the rows put the turn between 7:59, read as 19:59, and 8:00, read as morning,
// while a bare 12 is noon. An hour of 13 is accepted alone but refused together with AM, and 0:00
// is refused in this form.
TEST(ParseTimeString, TwelveHourTable) {
    HourForm form(0);
    struct Case {
        const char* typed;
        tParseTime answer;
        int hours, minutes;
        const char* text;  // the text afterwards
    } cases[] = {
        {"230", kParseTimeInvalid, -1, -1, "230"},            // 230 hours
        {"2:30", kParseTimeRewritten, 14, 30, "2:30 PM"},     // a bare 2:30 is afternoon
        {"9.15", kParseTimeRewritten, 9, 15, "9:15 AM"},      // a bare 9:15 is morning
        {"7:59", kParseTimeRewritten, 19, 59, "7:59 PM"},
        {"8:00", kParseTimeRewritten, 8, 0, "8:00 AM"},
        {"12 am", kParseTimeRewritten, 0, 0, "12:00 AM"},
        {"12 pm", kParseTimeRewritten, 12, 0, "12:00 PM"},
        {"12", kParseTimeRewritten, 12, 0, "12:00 PM"},
        {"13:00 AM", kParseTimeInvalid, -1, -1, "13:00 AM"},
        {"13:00", kParseTimeRewritten, 13, 0, "1:00 PM"},
        {"0:00", kParseTimeInvalid, -1, -1, "0:00"},
        {"2:30 pmx", kParseTimeInvalid, -1, -1, "2:30 PMX"},
        {"2:30 PM", kParseTimeValid, 14, 30, "2:30 PM"},      // typed exactly: left alone
        {"11:05 AM", kParseTimeValid, 11, 5, "11:05 AM"},
        {"3 p", kParseTimeRewritten, 15, 0, "3:00 PM"},
        {"24:00", kParseTimeInvalid, -1, -1, "24:00"},
        {"9:60", kParseTimeInvalid, -1, -1, "9:60"},
        {"", kParseTimeInvalid, -1, -1, ""},
    };
    for (const Case& c : cases) {
        Parsed p = Parse(c.typed);
        EXPECT_EQ(p.answer, c.answer) << c.typed;
        // The text is compared for refused input too: "2:30 pmx" comes back as "2:30 PMX", so
        // letters are raised to capitals even when the answer is invalid.
        EXPECT_EQ(p.text, c.text) << c.typed;
        // Hours and minutes count only when a time was read, so the -1 pairs in the table are not
        // compared. This relies on the enum's order.
        if (c.answer >= kParseTimeRewritten) {
            EXPECT_EQ(p.hours, c.hours) << c.typed;
            EXPECT_EQ(p.minutes, c.minutes) << c.typed;
        }
    }
}

TEST(ParseTimeString, WithoutReformatAValidTextIsLeftAndAnswersThree) {
    HourForm form(0);
    Parsed p = Parse("2:30", 0);
    // The same text with reformat on answers kParseTimeRewritten. Here the afternoon rule still
    // gives hour 14, but the text keeps its typed form.
    EXPECT_EQ(p.answer, kParseTimeValid);
    EXPECT_EQ(p.text, "2:30");
    EXPECT_EQ(p.hours, 14);
    // A long text is cut to the 19 characters that take part.
    p = Parse("10:15 AM            xyz", 1);
    EXPECT_EQ(p.answer, kParseTimeInvalid);
    // The cut is made in the caller's own buffer, even though the answer is invalid.
    EXPECT_EQ(p.text.size(), 19u);
}

TEST(ParseTimeString, NoTextAndTimesFromSeconds) {
    HourForm form(0);
    EXPECT_EQ(ParseTimeString(nullptr, nullptr, nullptr, 1, -1), kParseTimeNoText);
    // 13 * 3600 + 5 * 60 is 47100 seconds after midnight, which is written as 1:05 PM because the
    // text is empty.
    Parsed p = Parse("", 1, 13 * 3600 + 5 * 60);
    EXPECT_EQ(p.answer, kParseTimeRewritten);
    EXPECT_EQ(p.text, "1:05 PM");
    EXPECT_EQ(p.hours, 13);
    EXPECT_EQ(p.minutes, 5);
    // Zero seconds is a real time, midnight; the value that stands for no time is -1.
    p = Parse("", 1, 0);
    EXPECT_EQ(p.text, "12:00 AM");
}

TEST(ParseTimeString, TwentyFourHourLocaleWritesTheSystemTimeText) {
    CLocale c;
    // The 24-hour form still accepts a typed a or p, and 0:00 is valid here. The minutes are read
    // as a number and not as a decimal fraction, so "9.5" becomes 09:05.
    HourForm form(1);
    struct Case {
        const char* typed;
        tParseTime answer;
        const char* text;
    } cases[] = {
        {"2:30 p", kParseTimeRewritten, "14:30"},
        {"0:00", kParseTimeRewritten, "00:00"},
        {"12 a", kParseTimeRewritten, "00:00"},
        {"9.5", kParseTimeRewritten, "09:05"},
        {"25:00", kParseTimeInvalid, "25:00"},
    };
    for (const Case& k : cases) {
        Parsed p = Parse(k.typed);
        EXPECT_EQ(p.answer, k.answer) << k.typed;
        EXPECT_EQ(p.text, k.text) << k.typed;
    }
    EXPECT_EQ(Parse("14:30", 0).answer, kParseTimeValid);
}

TEST(ParseTimeString, TheCLocaleUsesTheTwentyFourHourClock) {
    CLocale c;
    // No HourForm is built here, so the answer comes from the locale. That works only while the
    // other tests put the form back to -1.
    EXPECT_EQ(Is24HourFormat(), 1);
    unsigned char text[256];
    ConvertTo24Format(text, 7, 4);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "07:04");
}

TEST(DateToSeconds, DateWithTypedTime) {
    HourForm form(0);
    // The expected seconds come from TQDateToSeconds, so no epoch is written into the test. 2004
    // is a leap year, which makes February 29 a real day.
    TQDateTimeRec rec{2004, 2, 29, 14, 30, 0, 0};
    DWORD expected = 0;
    ASSERT_TRUE(TQDateToSeconds(&rec, &expected));
    unsigned char text[256];
    CtoPstrncpy(text, "2:30 pm", 255);
    EXPECT_EQ(DateToSeconds(2004, 2, 29, text), expected);
    rec.hour = rec.minute = 0;
    ASSERT_TRUE(TQDateToSeconds(&rec, &expected));
    // Without a time text the result is the start of the day, hence the hour and minute cleared
    // above.
    EXPECT_EQ(DateToSeconds(2004, 2, 29, nullptr), expected);
    CtoPstrncpy(text, "13:00 AM", 255);
    EXPECT_EQ(DateToSeconds(2004, 2, 29, text), 0u) << "an unreadable time gives no date";
}

// Builds the expected seconds for the tables below and gives 0 for a date that cannot be
// converted. The casts are needed because brace initialisation refuses to narrow an int to 16
// bits.
DWORD At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    TQDateTimeRec rec{int16_t(year), int16_t(month), int16_t(day), int16_t(hour), int16_t(minute), int16_t(second), 0};
    DWORD s = 0;
    return TQDateToSeconds(&rec, &s) ? s : 0;
}

// The C locale's short date is month/day/two-digit year.
TEST(ReadTypedDate, DatesInTheShortDateOrderAndInYearMonthDay) {
    CLocale c;
    // Supplies what the typed text leaves out: "7/4" takes the year 2026 from here, and a field
    // with a time takes 10:45:30 when only a date is typed. A typed 14:30 gets zero seconds, not
    // the 30 of this value.
    const DWORD current = At(2026, 6, 15, 10, 45, 30);
    // Two-digit years turn between 39, read as 2039, and 40, read as 1940. The accepted range ends
    // between 12/22/2039 and 12/23/2039, and 1903 lies before its start. A typed time is refused
    // when withTime is 0.
    struct Row {
        const char* text;
        int withTime;
        tTypedDate answer;
        DWORD seconds;
    } rows[] = {
        {"12/25/2026", 0, kTypedDateValid, At(2026, 12, 25)},
        {" 12/25/26 ", 0, kTypedDateValid, At(2026, 12, 25)},
        {"3/4/50", 0, kTypedDateValid, At(1950, 3, 4)},
        {"12-22-39", 0, kTypedDateValid, At(2039, 12, 22)},
        {"1.2.40", 0, kTypedDateValid, At(1940, 1, 2)},
        {"2026-12-25", 0, kTypedDateValid, At(2026, 12, 25)},
        {"2/29/2028", 0, kTypedDateValid, At(2028, 2, 29)},
        {"7/4", 0, kTypedDateValid, At(2026, 7, 4)},
        // A date field with a time keeps the time of day unless one is typed.
        {"12/25/26", 1, kTypedDateValid, At(2026, 12, 25, 10, 45, 30)},
        {"2026-12-25 14:30", 1, kTypedDateValid, At(2026, 12, 25, 14, 30)},
        {"12/25/26   2:30 pm", 1, kTypedDateValid, At(2026, 12, 25, 14, 30)},
        {"12/25/26 09:15:30", 1, kTypedDateValid, At(2026, 12, 25, 9, 15, 30)},
        {"12/25/26 09:15:75", 1, kTypedDateInvalid, 0},
        {"", 0, kTypedDateEmpty, 0},
        {"   ", 1, kTypedDateEmpty, 0},
        {"2/29/2027", 0, kTypedDateInvalid, 0},
        {"13/1/26", 0, kTypedDateInvalid, 0},
        {"0/1/26", 0, kTypedDateInvalid, 0},
        {"4/31/26", 0, kTypedDateInvalid, 0},
        {"12/23/2039", 0, kTypedDateInvalid, 0},
        {"12/31/1903", 0, kTypedDateInvalid, 0},
        {"1/1/202", 0, kTypedDateInvalid, 0},
        {"12", 0, kTypedDateInvalid, 0},
        {"tomorrow", 0, kTypedDateInvalid, 0},
        {"2026-12", 0, kTypedDateInvalid, 0},
        {"12/25/26x", 0, kTypedDateInvalid, 0},
        {"12/25/26 14:30", 0, kTypedDateInvalid, 0},
        {"12/25/26 25:00", 1, kTypedDateInvalid, 0},
        {"123456/1/1", 0, kTypedDateInvalid, 0},
    };
    for (const Row& row : rows) {
        // Starting from 77 shows that the result is overwritten with 0 for empty and invalid texts
        // too.
        uint32_t seconds = 77;
        EXPECT_EQ(ReadTypedDate(row.text, std::strlen(row.text), row.withTime, current, &seconds), row.answer)
            << row.text;
        EXPECT_EQ(seconds, row.seconds) << row.text;
    }
}

// What a date field shows reads back as the same day, on both sides of the
// two-digit year's turn.
TEST(ReadTypedDate, TheShortDateShownReadsBackToItsDay) {
    CLocale c;
    // 1940 and 2039 are the two ends of the two-digit year window, and January 19, 2038 is the day
    // on which signed 32-bit Unix time runs out.
    for (DWORD day : {At(2038, 1, 19), At(1940, 1, 1), At(1999, 11, 30), At(2000, 2, 29),
                      At(2039, 12, 22)}) {
        unsigned char shown[256];
        TQDateString(day, 0, shown);
        const std::string text(reinterpret_cast<char*>(shown + 1), shown[0]);
        uint32_t seconds = 0;
        // The current date can be 0 because the shown text already holds day, month and year.
        EXPECT_EQ(ReadTypedDate(text.data(), text.size(), 0, 0, &seconds), kTypedDateValid) << text;
        EXPECT_EQ(seconds, day) << text;
    }
}

}  // namespace
