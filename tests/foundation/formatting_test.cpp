// Sizes, periods, format strings and enumeration texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/formatting.h"
#include "foundation/handles.h"
#include "tests/foundation/program_chain.h"

namespace {
std::string FormatPStr(const unsigned char* s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// The period words and zone names are program resources: these tests read them
// along a chain holding only the program's own resources.
class Formatting : public ::testing::Test {
    ProgramResourceChain chain_;
};
}  // namespace

TEST_F(Formatting, SizesFromCounts) {
    struct Case {
        int32_t count;
        int kilobytes;
        const char* expect;
    } cases[] = {
        {1500, 0, "1.5K"}, {15000, 0, "15K"}, {1000, 0, "1000"}, {1001, 0, "1K"}, {1500, 1, "1.5M"},
        {999, 1, "999K"},  {0, 0, "0"},       {2500000, 0, "2.5M"}, {25000000, 0, "25M"}, {1500000000, 0, "1.5G"},
        {2000000, 1, "2G"}, {1500000000, 1, "1.5T"}, {9999, 0, "9.9K"},
    };
    for (const Case& c : cases) {
        Str255 out;
        TQNumToStringMetric(c.count, c.kilobytes, out);
        EXPECT_EQ(FormatPStr(out), c.expect) << c.count << " " << c.kilobytes;
    }
}

TEST_F(Formatting, SizesFromDoubles) {
    struct Case {
        double value;
        const char* expect;
    } cases[] = {
        {5000000.0, "4.77 M"}, {1050000000.0, "1001 M"}, {1000.0, "1000"}, {2048.0, "2.00 K"},
        {150000.0, "146 K"},   {50000.0, "48.8 K"},      {1.5e18, "1.30 E"},
    };
    for (const Case& c : cases) {
        Str255 out;
        TQNumToStringMetric(c.value, out, 3, 1024);
        EXPECT_EQ(FormatPStr(out), c.expect) << c.value;
    }
    Str255 out = {3, 'o', 'l', 'd'};
    TQNumToStringMetric(2e19, out, 3, 1024);
    EXPECT_EQ(FormatPStr(out), "old");  // too large: unchanged
}

TEST_F(Formatting, PeriodsInEveryForm) {
    struct Case {
        uint32_t seconds;
        int form;
        int units;
        const char* expect;
    } cases[] = {
        {90061, kPeriodLong, kPeriodAllUnits, "1 day 1 hour 1 minute 1 second"},
        {90061, kPeriodShort, kPeriodAllUnits, "1 d 1 h 1 min 1 sec"},
        {90061, kPeriodClock, kPeriodAllUnits, "1 d 01:01:01"},
        {90061, kPeriodHMS, kPeriodHours | kPeriodMinutes | kPeriodSeconds, "25:01:01"},
        {1296000 + 7200 + 120, kPeriodLong, kPeriodAllUnits, "2 weeks 1 day 2 hours 2 minutes"},
        {86400, kPeriodClock, kPeriodAllUnits, "1 d 00:00:00"},
        {3725, kPeriodLong, kPeriodHours | kPeriodMinutes, "1 hour 2 minutes"},
        {7260, kPeriodShort, kPeriodAllUnits, "2 h 1 min"},
        {0, kPeriodLong, kPeriodAllUnits, ""},
    };
    for (const Case& c : cases) {
        Str255 out;
        const int n = TQSecondsToTimePeriod(c.seconds, out, 255, c.form, c.units);
        EXPECT_EQ(FormatPStr(out), c.expect) << c.seconds << " form " << c.form;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.expect)));
    }
    char text[8];
    std::memset(text, '#', sizeof text);
    EXPECT_EQ(TQSecondsToTimePeriod(90061, text, 5, kPeriodLong, kPeriodAllUnits), 5);
    EXPECT_EQ(std::string(text, 6), "1 day#");  // cut, no terminator
}

TEST_F(Formatting, PeriodCallbackMakesTheParts) {
    auto callback = [](char* part, int16_t list, int16_t weeksItem, int32_t, const char* unit, int32_t count) {
        std::snprintf(part, 256, " %d/%d:%d%ss", list, weeksItem, count, unit);
    };
    Str255 out;
    TQSecondsToTimePeriod(3601, out, 255, kPeriodShort, kPeriodAllUnits, callback);
    EXPECT_EQ(FormatPStr(out), "143/2:1hourss 143/2:1seconds");
}

TEST_F(Formatting, ReadingPeriods) {
    struct Case {
        const char* text;
        int32_t expect;
    } cases[] = {
        {"2 d 3", 2 * 86400 + 3 * 3600}, {"1:30", 5400},       {"5", -1},       {"3 m", 180},
        {"3 min", 180},                  {"3 mins", -1},       {"1:30 2 d", 2 * 86400 + 5400},
        {"", 0},                         {"1:02:03", 3723},    {"2 weeks", 1209600}, {"1 w 1", 604800 + 86400},
        {"4 s 5", -1},                   {"days", -1},         {"1:30 4 h", 4 * 3600 + 30 * 60},
        {"1.30", -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TQTimePeriodToSeconds(c.text, static_cast<int>(std::strlen(c.text))), c.expect) << c.text;
}

TEST_F(Formatting, ResourceFormatStrings) {
    char text[513];
    EXPECT_EQ(TQFormatResString(text, 143, 1, 3L), 1);
    EXPECT_STREQ(text, " 3 weeks");
    Str255 out;
    EXPECT_EQ(TQFormatResString(out, 143, 16, 1, 2, 3), 1);
    EXPECT_EQ(FormatPStr(out), "01:02:03");
    EXPECT_EQ(TQFormatResString(text, 143, 17), 0);
    EXPECT_STREQ(text, "");
    void* block = TQNewPtr(10);
    TQDisposePtr(&block);
    EXPECT_EQ(block, nullptr);
    TQDisposePtr(&block);  // null: nothing
}

// Items of list 143 as a settings document or language file might hold them.
const char* gForeignItem1 = nullptr;
const char* gForeignItem16 = nullptr;
const char* gForeignItem17 = nullptr;
bool ForeignItems(StringPtr out, int16_t list, int16_t item) {
    const char* text = list != kPeriodStringsList ? nullptr
                       : item == 1               ? gForeignItem1
                       : item == 16              ? gForeignItem16
                       : item == 17              ? gForeignItem17
                                                 : nullptr;
    if (text == nullptr) return false;
    out[0] = static_cast<unsigned char>(std::strlen(text));
    std::memcpy(out + 1, text, out[0]);
    return true;
}

// An item from outside is a format only when it reads the arguments the
// program's own item reads; otherwise the program's own is used, so that a
// "%s" cannot crash the program nor a "%lx" show what lies in memory.
TEST_F(Formatting, ForeignFormatStringsMustReadTheSameArguments) {
    struct Case {
        const char* item1;   // the program's: " %ld weeks"
        const char* expect;  // with 3L
    } cases[] = {
        {" %ld semaines", " 3 semaines"},          // a translation: same arguments
        {" %-4ld Wochen", " 3    Wochen"},         // flags and width change nothing read
        {"%s%s%s%s%s%s", " 3 weeks"},              // strings where a long is passed
        {" %lx %lx %lx %lx", " 3 weeks"},          // more arguments than are passed
        {" %d weeks", " 3 weeks"},                 // an int where a long is passed
        {" %ld %n", " 3 weeks"},                   // writes through an argument
        {" %1$ld", " 3 weeks"},                    // positional
        {" %ld %", " 3 weeks"},                    // cut inside a directive
        {"100%% sure: %ld", "100% sure: 3"},       // a literal percent is no argument
    };
    TQSetIndStringSource(ForeignItems);
    for (const Case& c : cases) {
        gForeignItem1 = c.item1;
        char text[513];
        EXPECT_EQ(TQFormatResString(text, kPeriodStringsList, 1, 3L), 1) << c.item1;
        EXPECT_STREQ(text, c.expect) << c.item1;
    }
    // The clock form (three ints) and the period words go the same way.
    gForeignItem16 = "%s:%s:%s";
    Str255 out;
    EXPECT_EQ(TQFormatResString(out, kPeriodStringsList, 16, 1, 2, 3), 1);
    EXPECT_EQ(FormatPStr(out), "01:02:03");
    const int hms = kPeriodHours | kPeriodMinutes | kPeriodSeconds;
    EXPECT_EQ(TQSecondsToTimePeriod(3723, out, 255, kPeriodHMS, hms), 8);
    EXPECT_EQ(FormatPStr(out), "01:02:03");
    gForeignItem16 = "%d h %d m %d s";
    EXPECT_EQ(TQSecondsToTimePeriod(3723, out, 255, kPeriodHMS, hms), 11);
    EXPECT_EQ(FormatPStr(out), "1 h 2 m 3 s");
    gForeignItem1 = " %s weeks";
    EXPECT_EQ(TQSecondsToTimePeriod(3 * 604800, out, 255, kPeriodLong, kPeriodAllUnits), 7);
    EXPECT_EQ(FormatPStr(out), "3 weeks");
    // An item the program lacks may be used only when it reads nothing.
    gForeignItem17 = "%s";
    char text[513];
    EXPECT_EQ(TQFormatResString(text, kPeriodStringsList, 17, 0L), 0);
    EXPECT_STREQ(text, "");
    gForeignItem17 = "plain words";
    EXPECT_EQ(TQFormatResString(text, kPeriodStringsList, 17), 1);
    EXPECT_STREQ(text, "plain words");
    TQSetIndStringSource(nullptr);
    gForeignItem1 = gForeignItem16 = gForeignItem17 = nullptr;
}

TEST_F(Formatting, EnumerationTexts) {
    const char text[] = "A=5;B;C;Dee = -1 2;E=x9;F";
    const int32_t length = static_cast<int32_t>(std::strlen(text));
    Str255 label;
    int32_t index = -1, value = 0;
    ASSERT_TRUE(TQSearchEnumerations(6, text, length, label, &index));
    EXPECT_EQ(FormatPStr(label), "B");
    EXPECT_EQ(index, 1);
    ASSERT_TRUE(TQSearchEnumerations(7, text, length, label, &index));
    EXPECT_EQ(FormatPStr(label), "C");
    ASSERT_TRUE(TQSearchEnumerations(-12, text, length, label, &index));  // "Dee": blanks ignored, "-" anywhere
    EXPECT_EQ(FormatPStr(label), "Dee ");
    ASSERT_TRUE(TQSearchEnumerations(0, text, length, label, &index));  // "E=x9": the value ends at "x"
    EXPECT_EQ(FormatPStr(label), "E");
    EXPECT_FALSE(TQSearchEnumerations(99, text, length, label, &index));
    const unsigned char f[] = {1, 'f'};
    ASSERT_TRUE(TQSearchForStr(text, length, f, &value));
    EXPECT_EQ(value, 1);
    const unsigned char skipB[] = {1, 'B'};
    ASSERT_TRUE(TQGetNthEnumeration(1, text, length, &value, skipB));
    EXPECT_EQ(value, 7);
    EXPECT_FALSE(TQGetNthEnumeration(6, text, length, &value, nullptr));
    TQHandle h = 0;
    TQPtrToHandle(text, &h, sizeof text);
    EXPECT_EQ(TQCountEnumerations(h, nullptr), 6);
    EXPECT_EQ(TQCountEnumerations(h, skipB), 5);
    TQDispose(&h);

    // An entry of more than 255 characters gives an empty label.
    std::string longText = std::string(300, 'L') + "=4;Z=9";
    const char* cursor = longText.data();
    value = -1;
    ASSERT_TRUE(TQParseEnumerations(&cursor, longText.data() + longText.size(), label, &value));
    EXPECT_EQ(label[0], 0);
    ASSERT_TRUE(TQParseEnumerations(&cursor, longText.data() + longText.size(), label, &value));
    EXPECT_EQ(FormatPStr(label), "Z");
    EXPECT_EQ(value, 9);

    // After the largest value the running value wraps as 32-bit arithmetic does.
    const char top[] = "Big=99999999999;Next";
    ASSERT_TRUE(TQSearchEnumerations(INT32_MIN, top, static_cast<int32_t>(std::strlen(top)), label, &index));
    EXPECT_EQ(FormatPStr(label), "Next");
}

TEST_F(Formatting, NamedZonesText) {
    TQHandle h = TQGetZoneNamesText();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(TQCountEnumerations(h, nullptr), 70);
    const char* p = static_cast<const char*>(TQLock(h, nullptr));
    EXPECT_EQ(std::strncmp(p, "(GMT-12:00) Eniwetok, Kwajalein=1311184;", 40), 0);
    TQUnLock(h, 0);
    TQDispose(&h);
}
