// The rules of a tree download: row sizes, text suffixes, the local names of
// documents, and the progress figures.
#include <gtest/gtest.h>

#include "transfer/robottotals.h"

namespace {

TEST(RobotRules, SizeWordsCountKilobytesOrMegabytes) {
    // The sign of the word picks the unit: 3 means 3 * 1024 = 3072 bytes, -2 means 2 * 1048576 =
    // 2097152. The limits are included because 32768, the magnitude of the lowest word, does not
    // fit in an int16_t.
    struct Case {
        int16_t word;
        double bytes;
    } cases[] = {{3, 3072}, {-2, 2097152}, {0, 0}, {1, 1024}, {32767, 32767.0 * 1024}, {-32768, 32768.0 * 1048576}};
    for (const Case& c : cases) EXPECT_EQ(RowSizeBytes(c.word), c.bytes) << c.word;
}

TEST(RobotRules, TextSuffixesAreRecognisedWithoutRegardToCase) {
    for (const char* yes : {"a.txt", "Index.HTML", "x.shtm", "app.js", "style.SCSS", "inc.inc"})
        EXPECT_EQ(IsTextSuffix(yes), 1) << yes;
    // Just the last suffix counts, so "a.txt.bak" is not text, and there must be a name before the
    // dot, which ".txt" lacks.
    for (const char* no : {".txt", "a.rtf", "a.text", "js", "a.txt.bak", ""}) EXPECT_EQ(IsTextSuffix(no), 0) << no;
}

TEST(RobotRules, DocumentsAreKeptAsTextOrConvertedByTheOptions) {
    struct Case {
        int type;
        const char* objName;
        const char* subject;
        int32_t options;
        const char* name;
        tConversionMode mode;
    } cases[] = {
        {22, "report.txt", "", 0xC0, "report.txt", kConvertKeepText},
        {22, "notes.RTF", "", 0x80, "notes.RTF", kConvertKeepText},
        {22, "Minutes", "", 0xC0, "Minutes.rtf", kConvertToRTF},
        {22, "", "A subject well over twenty-seven characters", 0x40, "A subject well over twenty-.rtf", kConvertToRTF},
        // Without a subject the object name names the RTF file.
        {22, "report.txt", "", 0x40, "report.txt.rtf", kConvertToRTF},
        {22, "Minutes", "", 0, "Minutes", kConvertNone},
        {6, "data.bin", "", 0xC0, "data.bin", kConvertNone},
        {5, "", "", 0xC0, "_", kConvertNone},
    };
    // With 0x80 a name that already ends in .txt or .RTF stays text; "Minutes" has no such suffix,
    // so 0xC0 falls through to RTF. The subject is cut to 27 characters before ".rtf" is added.
    // Types 6 and 5 are not converted whatever the options, and an empty name becomes "_".
    for (const Case& c : cases) {
        tItemLocalName n = ItemLocalName(c.type, c.objName, c.subject, c.options);
        EXPECT_EQ(n.name, c.name) << c.objName << "/" << c.subject;
        EXPECT_EQ(n.mode, c.mode) << c.objName << "/" << c.subject;
    }
}

TEST(RobotRules, ProgressFiguresFollowTheTotals) {
    CRobotTotals t;
    // Nothing counted: half way until finished.
    EXPECT_EQ(t.Calculate(10, false).percent, 50);
    EXPECT_EQ(t.Calculate(10, true).percent, 100);
    t.totalBytes = 4000;
    t.completedBytes = 1000;
    t.currentBytes = 1000;
    // Moved is 1000 completed plus 1000 current, half of the 4000 total. Over 4 seconds that is
    // 500 a second, and the 2000 bytes left need 4 more.
    CRobotTotals::Status s = t.Calculate(4, false);
    EXPECT_EQ(s.percent, 50);
    EXPECT_EQ(s.moved, 2000);
    EXPECT_EQ(s.rate, 500);
    EXPECT_EQ(s.remaining, 4u);
    // With no time elapsed there is no rate to divide by, so both the rate and the remaining time
    // are 0.
    EXPECT_EQ(t.Calculate(0, false).rate, 0);
    EXPECT_EQ(t.Calculate(0, false).remaining, 0u);
    // Received bytes past the announced sizes never show more than all.
    t.completedBytes = 6000;
    // 6000 completed plus 1000 current is 7000, which is held to the total of 4000.
    s = t.Calculate(2, false);
    EXPECT_EQ(s.percent, 100);
    EXPECT_EQ(s.moved, 4000);
    EXPECT_EQ(s.remaining, 0u);
    t.Reset();
    EXPECT_EQ(t.totalBytes, 0);
    EXPECT_EQ(t.completedBytes, 0);
}

}  // namespace
