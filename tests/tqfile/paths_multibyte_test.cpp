// Paths under a double-byte system charset: in Shift-JIS the trail byte of many
// characters is 0x5C, the byte of the backslash, and must not split a path.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/charsets.h"
#include "tqfile/paths.h"

namespace {

// "表" (0x95 0x5C) and "ソ" (0x83 0x5C) end in the backslash byte.
const std::string kHyou = "\x95\x5C";
const std::string kSo = "\x83\x5C";

class ShiftJISPaths : public ::testing::Test {
protected:
    void SetUp() override { saved_ = SetSystemCharset(kCharsetShiftJIS); }
    void TearDown() override { SetSystemCharset(saved_); }
    uint16_t saved_ = 0;
};

}  // namespace

TEST_F(ShiftJISPaths, TrailBytesAreNotSeparators) {
    const std::string name = "a" + kHyou + ".txt";
    EXPECT_EQ(MBstrrchr(name.c_str(), '\\'), nullptr);
    const std::string path = "C:\\" + kSo + "\\" + name;
    EXPECT_EQ(MBstrrchr(path.c_str(), '\\'), path.c_str() + 5);

    struct Case {
        std::string path;
        std::string folder;
        std::string name;
    };
    const Case cases[] = {
        {path, "C:\\" + kSo, name},
        {"C:\\dir\\" + kHyou, "C:\\dir", kHyou},
        {kHyou + kSo, "", kHyou + kSo},
    };
    for (const Case& c : cases) {
        char folder[300] = "junk", out[64] = "junk";
        TQSplitPathEx(c.path.c_str(), folder, out, 0);
        EXPECT_EQ(std::string(folder), c.folder) << c.path;
        EXPECT_EQ(std::string(out), c.name) << c.path;
    }
}

TEST_F(ShiftJISPaths, ConformKeepsDoubleByteCharactersWhole) {
    char buf[300];
    std::strcpy(buf, (kHyou + "a?b" + kSo).c_str());
    TQConformNative(buf, 0);
    EXPECT_EQ(std::string(buf), kHyou + "ab" + kSo);
    // The limit never cuts a character in two.
    std::string longName = "n";
    while (longName.size() < 70) longName += kHyou;
    std::strcpy(buf, longName.c_str());
    TQConformNative(buf, 0);
    EXPECT_EQ(std::string(buf), longName.substr(0, 63));  // "n" + 31 whole characters
    std::strcpy(buf, ("x" + longName).c_str());
    TQConformNative(buf, 0);
    EXPECT_EQ(std::string(buf), ("x" + longName).substr(0, 62));
}

TEST(SingleBytePaths, BackslashBytesStillSeparate) {
    // Under a single-byte charset 0x95 is a letter and 0x5C a separator.
    const uint16_t saved = SetSystemCharset(kCharsetWinLatin1);
    char folder[300], name[64];
    TQSplitPathEx(("C:\\a" + kHyou + "b").c_str(), folder, name, 0);
    EXPECT_EQ(std::string(folder), "C:\\a\x95");
    EXPECT_STREQ(name, "b");
    SetSystemCharset(saved);
}
