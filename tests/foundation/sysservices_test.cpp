/*
 * Checks low-level system services, mostly by running tables of inputs against expected results.
 * Much of what the tests touch is process-wide: the fake clock, recorded message boxes, injected
 * keys, environment variables, gpInifile and the assertion sink. Fixtures, scoped objects or
 * explicit lines at the end of a test put that state back, and a new test that changes it has to
 * do the same or it disturbs later ones. PStr and PText carry texts between std::string and the
 * length-prefixed byte strings that many of the services take and return.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "foundation/debug_out.h"
#include "foundation/sysservices.h"
#include "foundation/tqassert.h"
#include "platform/clock.h"
#include "platform/input.h"
#include "platform/msgbox.h"
#include "platform/winuser.h"
#include "tests/support/scripted_display.h"

namespace {

// Byte 0 holds the length and the text starts at byte 1, so the length decides where the text ends
// and no terminator is needed.
std::string PText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// Builds a length-prefixed string from at most 255 characters, the largest length one byte can
// hold. The bytes after the text stay uninitialised, so a callee that looks for a terminator
// instead of using the length reads garbage.
struct PStr {
    unsigned char bytes[256];
    explicit PStr(const std::string& text) {
        bytes[0] = static_cast<unsigned char>(text.size());
        std::memcpy(bytes + 1, text.data(), text.size());
    }
};

// Sets an environment variable for the scope of a test and puts the old value back.
class ScopedEnv {
public:
    // A null value removes the variable for the scope. The old value is copied into a string
    // first, because setenv may invalidate the pointer that getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
        // The C library keeps its own copy of the zone, so TZ has to be reread here and again when
        // the old value returns.
        tzset();
    }
    ~ScopedEnv() {
        if (old_)
            setenv(name_.c_str(), old_->c_str(), 1);
        else
            unsetenv(name_.c_str());
        tzset();
    }

private:
    std::string name_;
    // Empty means the variable did not exist, which is different from existing with an empty
    // value; the destructor unsets it in that case.
    std::optional<std::string> old_;
};

// Gives each test a clock that the test sets itself, and returns to the real clock afterwards even
// when an expectation failed.
class FakeClock : public ::testing::Test {
protected:
    void SetUp() override { QvClockUseFake(true); }
    void TearDown() override { QvClockUseFake(false); }
};

TEST_F(FakeClock, TicksAreMillisecondsDividedBy16) {
    struct {
        DWORD ms;
        // The division drops the remainder: 1000 / 16 = 62.5 gives 62. The last row needs an
        // unsigned division, since 0xFFFFFFFF read as a signed 32-bit value would be -1 and give
        // 0.
        long ticks;
    } cases[] = {{0, 0}, {15, 0}, {16, 1}, {1000, 62}, {1008, 63}, {0xFFFFFFFF, 0x0FFFFFFF}};
    for (const auto& c : cases) {
        QvClockSetFake(c.ms);
        EXPECT_EQ(TQTickCount(), c.ticks) << c.ms;
    }
    // One second is 62 or 63 ticks depending on where it starts.
    for (DWORD start : {0u, 8u, 15u, 999u}) {
        // Starting at 0 the count goes from 0 to 62. Starting at 8 it goes from 0 to 1008 / 16 =
        // 63, and starting at 999 from 62 to 1999 / 16 = 124, which is 62 again.
        QvClockSetFake(start);
        long before = TQTickCount();
        QvClockAdvance(1000);
        long n = TQTickCount() - before;
        EXPECT_TRUE(n == 62 || n == 63) << start << ": " << n;
    }
}

TEST_F(FakeClock, WaitReturnsWhenTheTicksHavePassed) {
    // The wait ends on a tick boundary, not a fixed time after the start: from 5 ms, 10 ticks end
    // at 160 ms, after 155 ms. In the wrap row the start is 0xFFFFFFD7; adding 80 ms wraps to 39,
    // and clearing the low four bits gives 32 ms.
    struct {
        DWORD start;
        long ticks;
        DWORD endMs;
    } cases[] = {
        {0, 10, 160},
        {5, 10, 160},
        {0, 0, 0},
        {0xFFFFFFFF - 40, 5, (0xFFFFFFFFu - 40u + 16u * 5u) & 0xFFFFFFF0u},  // across the wrap
    };
    for (const auto& c : cases) {
        QvClockSetFake(c.start);
        // The test does not advance the clock here, so the fake time has to move as part of the
        // wait or the call would not return.
        TQWait(c.ticks);
        EXPECT_EQ(GetTickCount(), c.endMs) << c.start << "+" << c.ticks;
    }
}

TEST(SysYield, RemovesOneTimerMessageAndNothingElse) {
    MSG msg;
    // Empties the queue first, so that messages left by earlier tests do not enter the counts
    // below.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    // The non-timer message is posted ahead of the timers, so YieldCPU has to pass over it and
    // leave it queued. The wParam values 1 and 2 tell the two timer messages apart.
    ASSERT_TRUE(PostMessageA(nullptr, WM_USER + 1, 0, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_TIMER, 1, 0));
    ASSERT_TRUE(PostMessageA(nullptr, WM_TIMER, 2, 0));
    YieldCPU();
    int timers = 0, others = 0;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_TIMER) {
            ++timers;
            EXPECT_EQ(msg.wParam, 2u) << "the first timer message is the one removed";
        } else if (msg.message == WM_USER + 1) {
            ++others;
        }
    }
    EXPECT_EQ(timers, 1);
    EXPECT_EQ(others, 1);
}

// The result is exactly -1, 0 or 1. Letters are folded to upper case: "_" (0x5F) sorts after "a"
// because it is compared with "A" (0x41). Folding stops at the ASCII letters, so "[" and "{" stay
// different, as do 0xE9 and 0xC9, and bytes from 0x80 up compare as unsigned, after "z".
TEST(SysStrings, CompareIgnoresAsciiCaseAndOrdersPrefixesFirst) {
    struct {
        const char *a, *b;
        int result;
    } cases[] = {
        {"abc", "ABD", -1}, {"abc", "ABC", 0},  {"AB", "ABC", -1},   {"ABC", "ab", 1},   {"", "", 0},
        {"", "a", -1},      {"\xE9", "z", 1},   {"_", "a", 1},        {"[", "{", -1},     {"\xE9", "\xC9", 1},
    };
    for (const auto& c : cases) {
        PStr a(c.a), b(c.b);
        EXPECT_EQ(TQCompString(a.bytes, b.bytes), c.result) << c.a << " vs " << c.b;
        EXPECT_EQ(TQApproxCompString(a.bytes, b.bytes), c.result);
    }
}

TEST(SysStrings, NumbersToTextAndBack) {
    struct {
        long n;
        // The smallest value is written as -2147483647 - 1 because 2147483648 does not fit an int
        // and the minus sign is applied to it afterwards.
        const char* text;
    } out[] = {{0, "0"}, {-7, "-7"}, {123456, "123456"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const auto& c : out) {
        unsigned char buf[256];
        TQNumToString(c.n, buf);
        EXPECT_EQ(PText(buf), c.text);
    }
    // Leading white space is skipped, then one sign may follow directly before the digits, so "-
    // 5" gives 0. Reading stops at the first character that is not a digit, and values outside 32
    // bits are clamped to the nearest limit.
    struct {
        const char* text;
        int32_t value;
    } in[] = {
        {"12ab", 12},          {"-7", -7},           {"", 0},           {"  +42", 42},
        {"\t\n-0", 0},         {"- 5", 0},           {"abc", 0},        {"007", 7},
        {"2147483647", INT32_MAX}, {"2147483648", INT32_MAX}, {"-2147483648", INT32_MIN},
        {"-99999999999999999999", INT32_MIN}, {"1 2", 1},
    };
    for (const auto& c : in) {
        PStr text(c.text);
        // The odd starting value shows that the output is written even when the text holds no
        // digits: "" and "abc" must leave 0, not 12345.
        int32_t v = 12345;
        TQStringToNum(text.bytes, &v);
        EXPECT_EQ(v, c.value) << "'" << c.text << "'";
        // The long version clamps to the same 32-bit limits, even where long is 64 bits wide.
        long lv = 12345;
        TQStringToNum(text.bytes, &lv);
        EXPECT_EQ(lv, c.value);
    }
    // Only the characters inside the length count.
    PStr cut("1234");
    // The bytes "34" are still in the buffer after the shortened length, so a reader that ran on
    // to the first non-digit would return 1234.
    cut.bytes[0] = 2;
    int32_t v;
    TQStringToNum(cut.bytes, &v);
    EXPECT_EQ(v, 12);
}

TEST(SysStrings, MulDivRoundsHalvesAwayFromZero) {
    struct {
        int a, b, c, result;
    } cases[] = {
        {10, 3, 4, 8},   {-10, 3, 4, -8}, {10, -3, 4, -8}, {10, 3, -4, -8}, {-10, -3, -4, -8}, {-10, -3, 4, 8},
        {5, 1, 2, 3},    {7, 1, 3, 2},    {8, 1, 3, 3},    {1, 1, 3, 0},     {2, 1, 3, 1},      {100, 3, 7, 43},
        {-1, 1, 2, -1},  {0, 5, 7, 0},    {1, 1, 0, -1},   {0, 0, 0, -1},
        {INT_MAX, 2, 1, -1},                // overflow
        {INT_MAX, INT_MAX, INT_MAX, INT_MAX},  // needs the 64-bit product
        {1 << 20, 1 << 20, 1 << 10, 1 << 30},
        {-(1 << 20), 1 << 20, 1 << 10, -(1 << 30)},
        {INT_MIN, 2, 1, -1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TQMulDiv(c.a, c.b, c.c), c.result) << c.a << "*" << c.b << "/" << c.c;
}

// The arguments run source, destination, count, the reverse of memmove's first two. Moving 5 bytes
// from 0 to 2 must give "ababcdehij"; a plain forward byte loop would reread its own output and
// give "abababahij". Zero and negative counts change nothing.
TEST(SysMemory, MovesHandleOverlapInBothDirections) {
    struct {
        int src, dst, count;
        const char* result;
    } cases[] = {
        {0, 2, 5, "abab" "cdehij"}, {2, 0, 5, "cdefgfghij"}, {0, 5, 5, "abcdeabcde"}, {3, 3, 4, "abcdefghij"},
        {0, 1, 0, "abcdefghij"},    {0, 1, -3, "abcdefghij"},
    };
    for (const auto& c : cases) {
        // Each function gets its own fresh copy of the text, so one move can't hide the result of
        // the other.
        char a[11] = "abcdefghij", b[11] = "abcdefghij";
        TQBlockMove(a + c.src, a + c.dst, c.count);
        TQHugeMove(b + c.src, b + c.dst, c.count);
        EXPECT_STREQ(a, c.result) << c.src << "->" << c.dst;
        EXPECT_STREQ(b, c.result) << c.src << "->" << c.dst;
    }
}

TEST(SysMemory, MaxBlockIsBoundedByPhysicalMemory) {
    long block = TQMaxBlock();
    // The number of physical pages times the page size gives the installed memory in bytes, the
    // upper bound for a block.
    long physical = sysconf(_SC_PHYS_PAGES) * sysconf(_SC_PAGESIZE);
    EXPECT_GT(block, 0);
    EXPECT_LE(block, physical);
}

// Seconds count from 1 January 1904. The second row is the distance to 1970: 66 years with 17 leap
// days are 24107 days, times 86400 is 2082844800. The last row is the largest 32-bit value.
// Weekdays count from Sunday as 0.
TEST(SysTime, SecondsToCalendarFields) {
    struct {
        unsigned long seconds;
        int year, month, day, hour, minute, second, weekday;
    } cases[] = {
        {0, 1904, 1, 1, 0, 0, 0, 5},
        {2082844800ul, 1970, 1, 1, 0, 0, 0, 4},
        {3034672496ul, 2000, 2, 29, 12, 34, 56, 2},
        {0xFFFFFFFFul, 2040, 2, 6, 6, 28, 15, 1},
    };
    for (const auto& c : cases) {
        struct tm t;
        // Filling the structure with a pattern shows that the fields checked below are really
        // written rather than left at zero by luck.
        std::memset(&t, 0x55, sizeof t);
        MacTimeToTm(c.seconds, &t);
        EXPECT_EQ(t.tm_year + 1900, c.year) << c.seconds;
        EXPECT_EQ(t.tm_mon + 1, c.month);
        EXPECT_EQ(t.tm_mday, c.day);
        EXPECT_EQ(t.tm_hour, c.hour);
        EXPECT_EQ(t.tm_min, c.minute);
        EXPECT_EQ(t.tm_sec, c.second);
        EXPECT_EQ(t.tm_wday, c.weekday);
        // The day of the year is expected to be 0 even for 29 February, so callers can't use
        // tm_yday from this conversion.
        EXPECT_EQ(t.tm_yday, 0);
        EXPECT_EQ(t.tm_isdst, 0);
    }
}

TEST(SysTime, CurrentLocalTimeFollowsTheZone) {
    struct {
        const char* tz;
        long offset;
    } cases[] = {{"UTC0", 0}, {"<+0530>-5:30", 19800}, {"<-03>3", -10800}};
    for (const auto& c : cases) {
        ScopedEnv tz("TZ", c.tz);
        // The real clock runs during the test, so the service is called between two readings and
        // its result must lie between them.
        long before = static_cast<long>(std::time(nullptr));
        unsigned long local = 0;
        TQGetDateTime(&local);
        long after = static_cast<long>(std::time(nullptr));
        // Taking off the zone offset and the 1904 to 1970 distance leaves Unix time, which can be
        // compared with std::time.
        long utcFrom1904 = static_cast<long>(local) - c.offset - 2082844800L;
        EXPECT_GE(utcFrom1904, before) << c.tz;
        EXPECT_LE(utcFrom1904, after) << c.tz;
        EXPECT_EQ(TQGetTimeZone(), c.offset) << c.tz;
    }
}

// Day of the year now, 1-365 in the POSIX "Jn" numbering (29 February not counted).
int JulianDayNow() {
    time_t now = std::time(nullptr);
    struct tm t;
    gmtime_r(&now, &t);
    int day = t.tm_yday + 1;
    // tm_year counts from 1900, itself a multiple of 100, so the tests by 4 and by 100 work on it
    // directly; the test by 400 needs the full year.
    bool leap = (t.tm_year % 4 == 0 && (t.tm_year % 100 != 0 || (t.tm_year + 1900) % 400 == 0));
    // From March on, a leap year is one day ahead of the "Jn" count: 1 March is day 61 there but
    // has to be J60.
    if (leap && t.tm_mon >= 2) --day;
    return day;
}

// Wraps a day number into 1 to 365: 0 becomes 365 and 366 becomes 1. The added 365 is needed
// because the remainder of a negative number is negative in C++.
int Cyclic(int day) { return ((day - 1) % 365 + 365) % 365 + 1; }

TEST(SysTime, DaylightHourOnlyWhileDaylightSavingIsInEffect) {
    // The margin of two days on either side keeps the current moment inside the period although
    // the day is taken in UTC and the rule works in local time. Near New Year the start may fall
    // after the end, which POSIX rules allow for a period that spans the turn of the year.
    int today = JulianDayNow();
    // The zone is UTC+2 with daylight saving at UTC+3; once with the saving period
    // around today, once with it half a year away.
    std::string inEffect = "XST-2XDT,J" + std::to_string(Cyclic(today - 2)) + "/0,J" + std::to_string(Cyclic(today + 2)) + "/0";
    std::string notInEffect =
        "XST-2XDT,J" + std::to_string(Cyclic(today + 120)) + "/0,J" + std::to_string(Cyclic(today + 240)) + "/0";
    {
        ScopedEnv tz("TZ", inEffect.c_str());
        EXPECT_EQ(TQGetTimeZone(), 3 * 3600) << inEffect;
    }
    {
        ScopedEnv tz("TZ", notInEffect.c_str());
        EXPECT_EQ(TQGetTimeZone(), 2 * 3600) << notInEffect << ": the zone has a rule, but it is not in force now";
    }
}

// The long date follows the order of the locale's own short date, whatever
// locales this machine has installed.
TEST(SysTime, LongDateFollowsTheLocalesOrder) {
    // The first date field in the short format picks the long form: month first, day first or year
    // first. "%D" counts as month first and "%F" as year first, the E and O modifiers and literal
    // bytes are passed over, and a format without fields gets the month-first form.
    struct Case {
        const char* shortFormat;
        const char* longFormat;
    } cases[] = {
        {"%m/%d/%y", "%A, %B %-d, %Y"},  // C, en_US
        {"%D", "%A, %B %-d, %Y"},
        {"%d.%m.%Y", "%A, %-d %B %Y"},   // de_DE
        {"%d/%m/%Y", "%A, %-d %B %Y"},   // fr_FR, en_GB
        {"%e/%m/%y", "%A, %-d %B %Y"},
        {"%Y-%m-%d", "%A, %Y %B %-d"},   // sv_SE
        {"%F", "%A, %Y %B %-d"},
        {"%Y\xE5\xB9\xB4%m\xE6\x9C\x88%d\xE6\x97\xA5", "%A, %Y %B %-d"},  // ja_JP
        {"%Od/%Om/%Ey", "%A, %-d %B %Y"},
        {"", "%A, %B %-d, %Y"},
    };
    for (const Case& c : cases) EXPECT_EQ(TQLongDateFormat(c.shortFormat), c.longFormat) << c.shortFormat;
}

TEST(SysTime, DatesAndTimesInTheCLocale) {
    // LC_ALL outranks LC_TIME and LANG, so the expected English texts don't depend on the settings
    // of the machine.
    ScopedEnv all("LC_ALL", "C");
    const unsigned long when = 3034937109ul;  // Friday 3 March 2000, 14:05:09
    unsigned char p[256];
    TQDateString(when, 1, p);
    EXPECT_EQ(PText(p), "Friday, March 3, 2000");
    TQDateString(when, 0, p);
    EXPECT_EQ(PText(p), "03/03/00");
    TQDateString(when, 7, p);
    EXPECT_EQ(PText(p), "03/03/00") << "every form but 1 is the short date";
    // The char version writes the same text with a terminator in place of the length byte.
    char c[256];
    TQDateString(when, 1, c);
    EXPECT_STREQ(c, "Friday, March 3, 2000");
    // Here the second argument decides whether seconds are shown; hours use the 24-hour clock.
    TQTimeString(when, 1, p);
    EXPECT_EQ(PText(p), "14:05:09");
    TQTimeString(when, 0, p);
    EXPECT_EQ(PText(p), "14:05");
    TQTimeString(0, 0, p);
    EXPECT_EQ(PText(p), "00:00");
}

// The recorded boxes and scripted answers are shared by the whole process, so they are cleared
// both before and after a test.
class MessageBoxes : public ::testing::Test {
protected:
    void SetUp() override { QvClearRecordedMessageBoxes(); }
    void TearDown() override { QvClearRecordedMessageBoxes(); }
};

TEST_F(MessageBoxes, StylesMapToButtonSetsAndAnswersToResults) {
    struct {
        int style;
        UINT buttons;
        int answer;
        int result;
    } cases[] = {
        {kMBOk, MB_OK, IDOK, kMBRetOk},
        {kMBOkCancel, MB_OKCANCEL, IDCANCEL, kMBRetCancel},
        {kMBOkCancel, MB_OKCANCEL, IDOK, kMBRetOk},
        {kMBYesNo, MB_YESNO, IDYES, kMBRetYes},
        {kMBYesNo, MB_YESNO, IDNO, kMBRetNo},
        {kMBYesNoCancel, MB_YESNOCANCEL, IDCANCEL, kMBRetCancel},
        {kMBYesNoCancel, MB_YESNOCANCEL, IDNO, kMBRetNo},
    };
    for (const auto& c : cases) {
        QvClearRecordedMessageBoxes();
        // The answer has to be scripted before the call, which takes it in place of a user's
        // click. Clearing at the start of each round keeps the expected count at one.
        QvScriptMessageBoxAnswers({c.answer});
        EXPECT_EQ(TQMessageBox("Save changes?", "Title", c.style), c.result) << c.style << "/" << c.answer;
        ASSERT_EQ(QvRecordedMessageBoxes().size(), 1u);
        const QvRecordedBox box = QvRecordedMessageBoxes()[0];
        EXPECT_EQ(box.owner, nullptr);
        EXPECT_EQ(box.type & MB_TYPEMASK, c.buttons);
        // The box has no owner window, and in that case task-modal is what blocks the thread's
        // other top-level windows while it is open.
        EXPECT_EQ(box.type & MB_TASKMODAL, MB_TASKMODAL);
        EXPECT_EQ(box.text, "Save changes?");
        EXPECT_EQ(box.caption, "Title");
    }
}

// An unknown style returns 0 and opens no box in either text form, so a caller has to treat 0 as
// "not asked".
TEST_F(MessageBoxes, UnknownStylesShowNothing) {
    for (int style : {4, 5, -1, 100}) {
        EXPECT_EQ(TQMessageBox("text", "caption", style), 0) << style;
        PStr text("text");
        EXPECT_EQ(TQMessageBox(text.bytes, nullptr, style), 0) << style;
    }
    EXPECT_TRUE(QvRecordedMessageBoxes().empty());
}

TEST_F(MessageBoxes, LengthPrefixedTextsAndTheBeep) {
    // 255 characters is the longest text the format can hold, and no terminator follows it in the
    // array, so the length byte alone has to bound the copy.
    PStr text(std::string(255, 't')), caption("Caption");
    QvScriptMessageBoxAnswers({IDYES});
    EXPECT_EQ(TQMessageBox(text.bytes, caption.bytes, kMBYesNo), kMBRetYes);
    ASSERT_EQ(QvRecordedMessageBoxes().size(), 1u);
    EXPECT_EQ(QvRecordedMessageBoxes()[0].text, std::string(255, 't'));
    EXPECT_EQ(QvRecordedMessageBoxes()[0].caption, "Caption");
    // The counter is compared with its earlier value because other code in the process may already
    // have beeped.
    int beeps = QvMessageBeepCount();
    TQBeep();
    TQBeep();
    EXPECT_EQ(QvMessageBeepCount(), beeps + 2);
}

TEST(SysInput, KeysAndTheCancelKey) {
    // Key state is shared by the process, so the test resets it at both ends.
    QvResetInput();
    EXPECT_FALSE(TQKeyIsDown(VK_SHIFT));
    QvInjectKey(VK_SHIFT, true);
    EXPECT_TRUE(TQKeyIsDown(VK_SHIFT));
    EXPECT_TRUE(TQKeyIsDown(VK_SHIFT)) << "a key held down stays down";
    // Shift being held is not an abort; the answer changes once the cancel key goes down and
    // changes back when it is released.
    EXPECT_FALSE(TQAbortInQueue());
    QvInjectKey(VK_CANCEL, true);
    EXPECT_TRUE(TQAbortInQueue());
    QvInjectKey(VK_CANCEL, false);
    QvInjectKey(VK_SHIFT, false);
    EXPECT_FALSE(TQAbortInQueue());
    EXPECT_FALSE(TQKeyIsDown(VK_SHIFT)) << "a key pressed and released is not down now";
    QvResetInput();
}

TEST(SysInput, CursorNumbers) {
    // Several numbers share a cursor: 2 and 3 both give 32515, and 137 and 143 both give 32512.
    // The last two rows, 0 and 31999, end at the same cursor, 32641.
    struct {
        int number;
        unsigned id;
    } cases[] = {{1, 32513}, {2, 32515}, {3, 32515}, {4, 32514}, {137, 32512}, {132, 32649}, {141, 32644}, {143, 32512},
                 {0, 32641}, {31999, 32641}};
    for (const auto& c : cases) {
        TQSetCursor(137 == c.number ? 4 : 137);  // start from another cursor
        TQSetCursor(c.number);
        EXPECT_EQ(QvCursorId(GetCursor()), c.id) << c.number;
    }
}

// Captures what is written to stderr while it lives.
class StderrCapture {
public:
    // Points descriptor 2 at a file below QV_HOME, which must be set. The flush sends earlier text
    // to the real stderr first, and O_TRUNC lets successive captures reuse one path.
    StderrCapture() {
        std::fflush(stderr);
        path_ = std::string(std::getenv("QV_HOME")) + "/stderr-capture.txt";
        int fd = open(path_.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
        // The original descriptor has to be duplicated before dup2 replaces it, or there would be
        // nothing to go back to.
        saved_ = dup(2);
        dup2(fd, 2);
        close(fd);
    }
    // Call this exactly once per object: it puts the saved descriptor back, closes it and returns
    // the captured text. There is no destructor to do so.
    std::string Finish() {
        std::fflush(stderr);
        dup2(saved_, 2);
        close(saved_);
        std::ifstream in(path_);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

private:
    std::string path_;
    int saved_;
};

// The variable changes several times within one process, so the switch can't be read once and
// remembered. Unset and "0" both mean silence.
TEST(SysDebugger, OutputOnlyWithTheSwitchAndAtMost255Characters) {
    {
        ScopedEnv off("QV_DEBUGGER_OUTPUT", nullptr);
        StderrCapture cap;
        TQDebugStr("hidden %d\n", 1);
        EXPECT_EQ(cap.Finish(), "");
    }
    {
        ScopedEnv zero("QV_DEBUGGER_OUTPUT", "0");
        StderrCapture cap;
        TQDebugStr("hidden %d\n", 2);
        EXPECT_EQ(cap.Finish(), "");
    }
    ScopedEnv on("QV_DEBUGGER_OUTPUT", "1");
    StderrCapture cap;
    TQDebugStr("Classid > %s. %d\n", "sizeof", 42);
    // The limit applies to one call's formatted text: 400 letters are cut to 255, without touching
    // the line written before.
    TQDebugStr("%s", std::string(400, 'L').c_str());
    EXPECT_EQ(cap.Finish(), "Classid > sizeof. 42\n" + std::string(255, 'L'));
}

TEST(SysProfile, ReadsAndWritesTheProgramsIniFile) {
    // gpInifile is a plain pointer, here aimed at arrays local to the test, so the old pointer has
    // to be back before they go out of scope.
    char* oldName = gpInifile;
    char none[1] = "";
    gpInifile = none;
    char buf[64];
    EXPECT_EQ(TQGetPrivateProfileString("QVSetup", "Key", "dflt", buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "dflt");
    // The size includes the terminator: 5 bytes hold "defa" and a zero. The return value, 4,
    // counts the copied characters only.
    EXPECT_EQ(TQGetPrivateProfileString("QVSetup", "Key", "default text", buf, 5), 4u);
    EXPECT_STREQ(buf, "defa") << "the default is bounded by the size too";
    EXPECT_EQ(TQGetPrivateProfileInt("QVSetup", "DEBUG", 17), 17);
    EXPECT_FALSE(TQWritePrivateProfileString("QVSetup", "DEBUG", "1"));

    char name[] = "SYSTEST.INI";
    gpInifile = name;
    EXPECT_TRUE(TQWritePrivateProfileString("QVSetup", "DEBUG", "3"));
    EXPECT_TRUE(TQWritePrivateProfileString("QVSetup", "Title", "Quarterly report"));
    // Section and key names match without regard to case.
    EXPECT_EQ(TQGetPrivateProfileInt("qvsetup", "debug", 0), 3);
    EXPECT_EQ(TQGetPrivateProfileInt("QVSetup", "Missing", -5), -5);
    EXPECT_EQ(TQGetPrivateProfileString("QVSetup", "Title", "", buf, sizeof buf), 16u);
    EXPECT_STREQ(buf, "Quarterly report");
    // A stored value is cut in the same way as a default: 10 bytes leave room for the 9 characters
    // of "Quarterly".
    EXPECT_EQ(TQGetPrivateProfileString("QVSetup", "Title", "", buf, 10), 9u);
    EXPECT_STREQ(buf, "Quarterly");
    EXPECT_EQ(TQGetPrivateProfileString("Other", "Title", "none", buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "none");
    std::ifstream file(std::string(std::getenv("QV_HOME")) + "/SYSTEST.INI");
    EXPECT_TRUE(file.good()) << "a bare name is a file of the Windows folder";
    gpInifile = oldName;
}

std::string gAssertText;
// The sink is a plain function pointer without a context argument, so the text goes to a global.
// Appending keeps the messages of both failed checks in order.
void CaptureAssert(const char* text) { gAssertText += text; }

int gFirstCheckLine = 0;
int CheckedHalf(int value, int* out) {
    // Records the line number of the first check, so this statement must stay directly above it
    // and the second check directly below; a line inserted between them breaks the expected text.
    gFirstCheckLine = __LINE__ + 1;
    TQ_ASSERT_ARG(out != nullptr);
    TQ_CHECK_ARG(value >= 0, -1);
    *out = value / 2;
    return 0;
}

TEST(ArgumentChecks, FailedCheckPrintsTheAssertionLineAndAnswers) {
    gAssertText.clear();
    TQDebugSink old = TQSetDebugSink(CaptureAssert);
    int half = 0;
    EXPECT_EQ(CheckedHalf(8, &half), 0);
    EXPECT_EQ(half, 4);
    EXPECT_EQ(gAssertText, "");
    // A failed TQ_ASSERT_ARG leaves the function with 4125, before the null pointer is written
    // through, while TQ_CHECK_ARG returns the value given as its second argument.
    EXPECT_EQ(CheckedHalf(8, nullptr), 4125);
    EXPECT_EQ(CheckedHalf(-2, &half), -1);
    // The previous sink goes back before the comparison, so later assertions no longer reach the
    // test's buffer.
    TQSetDebugSink(old);
    const int line = gFirstCheckLine;
    std::string expected = "Assertion failed: out != nullptr, file " + std::string(__FILE__) + ", line " +
                           std::to_string(line) + "\n" + "Assertion failed: value >= 0, file " + std::string(__FILE__) +
                           ", line " + std::to_string(line + 1) + "\n";
    EXPECT_EQ(gAssertText, expected);
}

}  // namespace
