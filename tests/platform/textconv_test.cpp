/*
 * Checks conversion between the system code page and UTF-8, case-insensitive comparison under that
 * code page, and the general iconv wrapper. The high bytes of pages 1250, 1251 and 1252 are
 * compared with Python's codecs, run as a child process, while fixed byte strings cover malformed
 * input, replacement characters and the multi-byte page 932. The selected code page outlives a
 * single call, so the tests that depend on it share a fixture that starts from 1252 and puts it
 * back. The iconv test names both charsets itself and runs without the fixture.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>

#include "platform/textconv.h"

namespace {

// Restores code page 1252 after each test.
struct SystemCharset : ::testing::Test {
    // A fatal failure here keeps the test body from running, so no body starts under a code page
    // other than 1252.
    void SetUp() override { ASSERT_TRUE(QvSetSystemCodePage(1252)); }
    void TearDown() override { QvSetSystemCodePage(1252); }
};

// The loop variable must be unsigned: where char is signed, 0xE9 would widen to ffffffe9 and the
// three-byte buffer would keep "ff" instead of "e9".
std::string Hex(const std::string& s) {
    std::string out;
    char buf[3];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "%02x", c);
        out += buf;
    }
    return out;
}

// Python's codec table for bytes 0x80-0xFF: byte -> UTF-8 in hex, "-" when undefined.
bool PythonTable(const char* codec, std::map<int, std::string>& table) {
    // The newlines in these literals reach Python as real line breaks inside the shell's double
    // quotes, so the script itself must use single quotes. Each byte gives one line: under cp1252,
    // 0x80 prints "80 e282ac" and the undefined 0x81 prints "81 -".
    std::string cmd = std::string("python3 -c \"") +
                      "import sys\n"
                      "for b in range(0x80, 0x100):\n"
                      "    try: print('%02x %s' % (b, bytes([b]).decode('" + codec + "').encode().hex()))\n"
                      "    except UnicodeDecodeError: print('%02x -' % b)\n"
                      "\" 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char line[64];
    while (std::fgets(line, sizeof line, p)) {
        unsigned b = 0;
        char hex[32] = {0};
        if (std::sscanf(line, "%x %31s", &b, hex) == 2) table[static_cast<int>(b)] = hex;
    }
    // popen can succeed even without python3, because it starts the shell first. The exit status
    // and the full count of 128 entries (0x80 to 0xFF) are what tell a usable table from an empty
    // or partial one.
    return pclose(p) == 0 && table.size() == 128;
}

// The skip and the ASSERT checks return from this helper, not from the calling test, so a test
// should do nothing after the call that relies on it having passed.
void CheckAgainstPython(int codePage, const char* codec) {
    std::map<int, std::string> table;
    if (!PythonTable(codec, table)) GTEST_SKIP() << "python3 not available";
    ASSERT_TRUE(QvSetSystemCodePage(codePage));
    for (const auto& [b, expected] : table) {
        std::string one(1, static_cast<char>(b));
        std::string utf8;
        bool ok = QvToUtf8Checked(one, utf8);
        // For a byte the codec leaves undefined, the checked conversion must report failure while
        // the plain one substitutes U+FFFD. There is no original character to convert back, so the
        // round trip below is left out.
        if (expected == "-") {
            EXPECT_FALSE(ok) << codec << " byte " << std::hex << b;
            EXPECT_EQ(QvToUtf8(one), "\xEF\xBF\xBD");  // U+FFFD
            continue;
        }
        ASSERT_TRUE(ok) << codec << " byte " << std::hex << b;
        EXPECT_EQ(Hex(utf8), expected) << codec << " byte " << std::hex << b;
        EXPECT_EQ(QvToUtf8(one), utf8);
        std::string back;
        ASSERT_TRUE(QvFromUtf8(utf8, back));
        EXPECT_EQ(back, one) << codec << " byte " << std::hex << b;
    }
}

}  // namespace

TEST_F(SystemCharset, DefaultIs1252) {
    EXPECT_EQ(QvSystemCodePage(), 1252);
    EXPECT_EQ(GetACP(), 1252u);
    EXPECT_EQ(QvCodePageCharset(1252), "CP1252");
    EXPECT_EQ(QvCodePageCharset(65001), "UTF-8");
    EXPECT_EQ(QvCodePageCharset(28592), "ISO-8859-2");
}

TEST_F(SystemCharset, Cp1252HighBytesMatchPythonCodec) { CheckAgainstPython(1252, "cp1252"); }
TEST_F(SystemCharset, Cp1251HighBytesMatchPythonCodec) { CheckAgainstPython(1251, "cp1251"); }
TEST_F(SystemCharset, Cp1250HighBytesMatchPythonCodec) { CheckAgainstPython(1250, "cp1250"); }

TEST_F(SystemCharset, KnownCp1252Characters) {
    struct Case {
        const char* system;
        const char* utf8;
    } cases[] = {
        {"\x80", "\xE2\x82\xAC"},   // euro sign
        {"\x93quote\x94", "\xE2\x80\x9Cquote\xE2\x80\x9D"},
        {"caf\xE9", "caf\xC3\xA9"},
        {"\x9F", "\xC5\xB8"},       // Y with diaeresis
        {"\xA0", "\xC2\xA0"},
        {"\xFF", "\xC3\xBF"},
        {"plain ASCII\t\r\n", "plain ASCII\t\r\n"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(QvToUtf8(c.system), c.utf8);
        std::string back;
        ASSERT_TRUE(QvFromUtf8(c.utf8, back));
        EXPECT_EQ(back, c.system);
    }
    // Embedded zero bytes pass through.
    EXPECT_EQ(QvToUtf8(std::string("a\0b", 3)), std::string("a\0b", 3));
}

TEST_F(SystemCharset, CharactersWithoutAFormAreRefusedOrReplaced) {
    std::string out;
    EXPECT_FALSE(QvFromUtf8("\xE6\x97\xA5\xE6\x9C\xAC", out));  // Japanese text
    // A valid character without a form in 1252 costs one question mark, however many bytes it has.
    // The literal is split before "b" and "c" because a hex escape would otherwise take them in as
    // further digits.
    EXPECT_EQ(QvFromUtf8Lossy("a\xE6\x97\xA5" "b\xD0\x96" "c"), "a?b?c");
    EXPECT_FALSE(QvFromUtf8("\xC3", out));      // cut sequence
    EXPECT_FALSE(QvFromUtf8("\xC0\xAF", out));  // overlong slash
    EXPECT_FALSE(QvFromUtf8("\xED\xA0\x80", out));  // surrogate
    // Malformed input is replaced byte by byte instead: the two bytes C0 AF give two question
    // marks.
    EXPECT_EQ(QvFromUtf8Lossy("x\xC0\xAFy"), "x??y");
    EXPECT_EQ(QvToUtf8("a\x81z"), "a\xEF\xBF\xBDz");
    EXPECT_FALSE(QvToUtf8Checked("a\x81z", out));
}

TEST_F(SystemCharset, SwitchingTheCodePage) {
    EXPECT_FALSE(QvSetSystemCodePage(98765));
    EXPECT_EQ(QvSystemCodePage(), 1252);  // unknown code page: the old one stays
    ASSERT_TRUE(QvSetSystemCodePage(1251));
    EXPECT_EQ(GetACP(), 1251u);
    const char* privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";
    std::string system;
    ASSERT_TRUE(QvFromUtf8(privet, system));
    EXPECT_EQ(system, "\xCF\xF0\xE8\xE2\xE5\xF2");
    EXPECT_EQ(QvToUtf8(system), privet);
    // A multi-byte code page goes through iconv as a whole.
    ASSERT_TRUE(QvSetSystemCodePage(932));
    const char* nihon = "\xE6\x97\xA5\xE6\x9C\xAC";
    // The string still holds the Cyrillic bytes, so this also requires the output to be replaced,
    // not appended to.
    ASSERT_TRUE(QvFromUtf8(nihon, system));
    EXPECT_EQ(system, "\x93\xFA\x96\x7B");
    EXPECT_EQ(QvToUtf8(system), nihon);
    EXPECT_EQ(QvFromUtf8Lossy("a\xE2\x82\xAC" "b"), "a?b");  // no euro sign in 932
}

// The pairs show that folding can't be a fixed offset: E9/C9 differ by 0x20, 9A/8A by 0x10 and
// FF/9F by 0x60, while F7/D7 also differ by 0x20 and must stay distinct.
TEST_F(SystemCharset, CaseInsensitiveComparisonFoldsTheCodePagesLetters) {
    struct Case {
        const char* a;
        const char* b;
        bool equal;
    } cases[] = {
        {"QVSetup", "qvsetup", true},
        {"Caf\xE9", "CAF\xC9", true},       // e acute
        {"\x9A", "\x8A", true},             // s caron
        {"\x9C", "\x8C", true},             // oe ligature
        {"\xFF", "\x9F", true},             // y diaeresis
        {"\xF7", "\xD7", false},            // division and multiplication signs are not letters
        {"\xDF", "SS", false},
        {"abc", "abd", false},
        {"abc", "abcd", false},
        {"", "", true},
    };
    for (const Case& c : cases) EXPECT_EQ(QvEqualNoCase(c.a, c.b), c.equal) << c.a << " / " << c.b;
    // In raw byte order 'a' (0x61) follows 'B' (0x42), so the negative sign shows that folding
    // comes before ordering.
    EXPECT_LT(QvCompareNoCase("apple", "BANANA"), 0);
    EXPECT_GT(QvCompareNoCase("Zeta", "alpha"), 0);
    EXPECT_LT(QvCompareNoCase("abc", "ABCD"), 0);
    ASSERT_TRUE(QvSetSystemCodePage(1251));
    EXPECT_TRUE(QvEqualNoCase("\xEF\xF0\xE8\xE2\xE5\xF2", "\xCF\xD0\xC8\xC2\xC5\xD2"));  // Cyrillic
    EXPECT_TRUE(QvEqualNoCaseUtf8("\xD0\xBF\xD1\x80\xD0\xB8", "\xD0\x9F\xD0\xA0\xD0\x98"));
    // Page 1251 has no e acute, yet the UTF-8 comparison must still fold it.
    EXPECT_TRUE(QvEqualNoCaseUtf8("R\xC3\xA9sum\xC3\xA9.txt", "r\xC3\x89SUM\xC3\x89.TXT"));
    EXPECT_FALSE(QvEqualNoCaseUtf8("a.txt", "a.txt2"));
}

TEST(Iconv, GenericConversion) {
    std::string out;
    ASSERT_TRUE(QvIconv("UTF-8", "UTF-16LE", "A\xC3\xA9", out));
    EXPECT_EQ(out, std::string("A\0\xE9\0", 4));
    ASSERT_TRUE(QvIconv("ISO-8859-1", "UTF-8", "\xE9", out));
    EXPECT_EQ(out, "\xC3\xA9");
    EXPECT_FALSE(QvIconv("UTF-8", "ASCII", "\xC3\xA9", out));
    EXPECT_FALSE(QvIconv("NO-SUCH-CHARSET", "UTF-8", "x", out));
    EXPECT_FALSE(QvIconv(nullptr, "UTF-8", "x", out));
    // Longer than one internal buffer.
    std::string big(5000, '\xE9');
    // Each E9 byte becomes the two bytes C3 A9, so 5000 input bytes give 10000.
    ASSERT_TRUE(QvIconv("CP1252", "UTF-8", big, out));
    EXPECT_EQ(out.size(), 10000u);
}
