/*
 * Pins down the edge behaviour of the string helpers: length-prefixed strings, C strings,
 * conversions between the two, memory fills and DOS file names. Most tests run a table of inputs
 * through one function and compare the result, with limits that are negative, zero, exact and too
 * large. Length-prefixed strings live in PBuf, whose guard bytes after the 256-byte string area
 * reveal an overrun. C string buffers are filled with '#' where untouched bytes matter.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "foundation/tqstrings.h"

namespace {

// A 256-byte length-prefixed buffer followed by a guard zone, so that a write
// past byte 255 is caught.
struct PBuf {
    // One length byte, up to 255 characters, then 16 guard bytes that no function should touch.
    unsigned char bytes[256 + 16];
    // Filling with 0xEE marks untouched bytes; the zero length makes the buffer a valid empty
    // string.
    PBuf() { std::memset(bytes, 0xEE, sizeof bytes); bytes[0] = 0; }
    explicit PBuf(const std::string& text) : PBuf() { Set(text); }
    // The text may have at most 255 characters, as its length has to fit in one byte. Bytes after
    // the text keep their former content.
    void Set(const std::string& text) {
        bytes[0] = static_cast<unsigned char>(text.size());
        std::memcpy(bytes + 1, text.data(), text.size());
    }
    std::string Text() const { return std::string(reinterpret_cast<const char*>(bytes + 1), bytes[0]); }
    bool GuardIntact() const {
        for (size_t i = 256; i < sizeof bytes; ++i)
            if (bytes[i] != 0xEE) return false;
        return true;
    }
    // Lets a PBuf be passed directly to the functions under test, which work on raw
    // length-prefixed bytes.
    operator unsigned char*() { return bytes; }
};

TEST(PStrings, CopyAndBoundedCopy) {
    PBuf src("hello world"), dst("old text that is longer");
    pstrcpy(dst, src);
    EXPECT_EQ(dst.Text(), "hello world");
    struct {
        int max;
        const char* result;
    } cases[] = {{-3, ""}, {0, ""}, {5, "hello"}, {11, "hello world"}, {300, "hello world"}};
    // A negative limit acts like 0, and a limit above the source length copies just the 11
    // characters there are.
    for (const auto& c : cases) {
        PBuf out("zzz");
        pstrncpy(out, src, c.max);
        EXPECT_EQ(out.Text(), c.result) << c.max;
    }
}

TEST(PStrings, ConcatenationKeepsTheWholeSourceAtTheLimit) {
    struct {
        std::string dst, src;
        std::string result;
    } cases[] = {
        {"abc", "def", "abcdef"},
        {std::string(250, 'd'), std::string(10, 's'), std::string(245, 'd') + std::string(10, 's')},
        {std::string(255, 'd'), "x", std::string(254, 'd') + "x"},
        {std::string(100, 'd'), std::string(155, 's'), std::string(100, 'd') + std::string(155, 's')},
        {"", std::string(255, 's'), std::string(255, 's')},
        {"abc", "", "abc"},
    };
    // At the limit the destination gives way, not the source: 250 + 10 is 5 over 255, so the
    // destination is cut to 245 and all 10 source characters follow.
    for (const auto& c : cases) {
        PBuf dst(c.dst), src(c.src);
        pstrcat(dst, src);
        EXPECT_EQ(dst.Text(), c.result) << c.dst.size() << "+" << c.src.size();
        EXPECT_TRUE(dst.GuardIntact());
    }
}

TEST(PStrings, BoundedConcatenationCutsTheSource) {
    struct {
        std::string dst, src;
        int max;
        std::string result;
    } cases[] = {
        {std::string(15, 'd'), std::string(10, 's'), 20, std::string(15, 'd') + std::string(5, 's')},
        {"abc", "def", 20, "abcdef"},
        {std::string(20, 'd'), "xyz", 20, std::string(20, 'd')},
        {std::string(25, 'd'), "xyz", 20, std::string(20, 'd')},  // a longer dst is cut
        {std::string(200, 'd'), std::string(100, 's'), 1000, std::string(200, 'd') + std::string(55, 's')},
        {"abc", "def", 0, ""},
    };
    // Here the destination has priority: 15 characters with a maximum of 20 leave room for 5 of
    // the source. A maximum above 255 counts as 255, so 200 characters leave room for 55.
    for (const auto& c : cases) {
        PBuf dst(c.dst), src(c.src);
        pstrcatn(dst, src, c.max);
        EXPECT_EQ(dst.Text(), c.result) << c.dst.size() << "+" << c.src.size() << " max " << c.max;
        EXPECT_TRUE(dst.GuardIntact());
    }
}

TEST(PStrings, ConcatenatingAStringToItself) {
    PBuf s("abc");
    // Source and destination share one length byte, so the source length has to be taken before
    // the new length is stored.
    pstrcat(s, s);
    EXPECT_EQ(s.Text(), "abcabc");
    pstrcatn(s, s, 9);
    EXPECT_EQ(s.Text(), "abcabcabc");
}

TEST(PStrings, EqualityIsExact) {
    struct {
        const char *a, *b;
        bool equal;
    } cases[] = {{"abc", "abc", true}, {"abc", "ABC", false}, {"abc", "abcd", false}, {"", "", true},
                 {"ab", "ac", false}};
    for (const auto& c : cases) {
        PBuf a(c.a), b(c.b);
        EXPECT_EQ(pstreq(a, b), c.equal) << c.a << " " << c.b;
    }
    // Bytes after the length do not count.
    PBuf a("abc"), b("abd");
    // Shortens both to "ab", leaving the differing third characters in place but outside the
    // strings.
    a.bytes[0] = b.bytes[0] = 2;
    EXPECT_TRUE(pstreq(a, b));
}

TEST(PStrings, CaseAndSpaces) {
    // The brace directly follows 'z' in ASCII, so it catches a letter range that reaches one too
    // far.
    PBuf s("Hello, w\xE9rld 42 z{");
    pUppercase(s);
    EXPECT_EQ(s.Text(), "HELLO, W\xE9RLD 42 Z{") << "only ASCII letters change";
    PBuf t("  a b  c ");
    // Spaces inside the text go as well as those at the ends.
    pStripSpace(t);
    EXPECT_EQ(t.Text(), "abc");
    PBuf tab("a\tb");
    pStripSpace(tab);
    EXPECT_EQ(tab.Text(), "a\tb") << "only the space character";
}

TEST(PStrings, DeleteRanges) {
    struct {
        int pos, count;
        const char* result;
    } cases[] = {
        {1, 2, "cdef"}, {0, 2, "cdef"},  {-5, 1, "bcdef"}, {3, 100, "ab"}, {6, 1, "abcde"},
        {7, 1, "abcdef"}, {2, 0, "abcdef"}, {2, -1, "abcdef"}, {1, 6, ""},
    };
    // Positions count from 1, and anything lower is treated as 1: -5 with count 1 removes just the
    // 'a'. A count past the end removes the rest, while a start past the end or a count below 1
    // changes nothing.
    for (const auto& c : cases) {
        PBuf s("abcdef");
        pDelete(s, c.pos, c.count);
        EXPECT_EQ(s.Text(), c.result) << c.pos << "," << c.count;
    }
}

TEST(PStrings, InsertCharacter) {
    struct {
        int pos;
        const char* result;
    } cases[] = {{0, "Xabc"}, {-2, "Xabc"}, {1, "aXbc"}, {3, "abcX"}, {4, "abc"}};
    // The position is the number of characters kept before the new one: 1 gives "aXbc" and 3
    // appends. Negative values act like 0, and 4, beyond the end of "abc", inserts nothing.
    for (const auto& c : cases) {
        PBuf s("abc");
        pInsertChar(s, c.pos, 'X');
        EXPECT_EQ(s.Text(), c.result) << c.pos;
    }
    PBuf full(std::string(255, 'f'));
    pInsertChar(full, 10, 'X');
    EXPECT_EQ(full.Text(), std::string(255, 'f')) << "a full string takes nothing more";
    EXPECT_TRUE(full.GuardIntact());
}

TEST(PStrings, InsertStringUpToTheMaximum) {
    struct {
        std::string s;
        int pos;
        std::string src;
        int max;
        std::string result;
    } cases[] = {
        {"abcd", 2, "XY", 255, "abXYcd"},
        {"abcd", 0, "XY", 255, "XYabcd"},
        {"abcd", -1, "XY", 255, "XYabcd"},
        {"abcd", 4, "XY", 255, "abcdXY"},
        {"abcd", 5, "XY", 255, "abcd"},
        {"abcd", 2, "XYZ", 6, "abXYcd"},
        {"abcd", 2, "XYZ", 4, "abcd"},
        {std::string(250, 'a'), 1, "0123456789", 1000, "a01234" + std::string(249, 'a')},
    };
    // The maximum bounds the whole result, and the inserted text is what gets cut: "abcd" with a
    // maximum of 6 has room for "XY" only, and the tail "cd" stays. A maximum of 1000 is held to
    // 255, so 250 characters accept five more.
    for (const auto& c : cases) {
        PBuf s(c.s), src(c.src);
        pInsertStr(s, c.pos, src, c.max);
        EXPECT_EQ(s.Text(), c.result) << c.s.size() << " at " << c.pos << " max " << c.max;
        EXPECT_TRUE(s.GuardIntact());
    }
}

TEST(PStrings, PaddingFilteringAndRawBytes) {
    PBuf s("ab");
    // The size counts the length byte too: with "ab" in bytes 1 and 2, bytes 3 to 9 are cleared.
    PadWithZeroes(s, 10);
    for (int i = 3; i < 10; ++i) EXPECT_EQ(s.bytes[i], 0) << i;
    EXPECT_EQ(s.bytes[10], 0xEE) << "stops at the given size";
    EXPECT_EQ(s.Text(), "ab");

    PBuf text("a/b:c/d"), from("/:/"), to("\\.");
    // Each character found in the second string is replaced by the one at the same place in the
    // third. The repeated slash has no partner at place 3, so its first place decides.
    FunnyFilter(text, from, to);
    EXPECT_EQ(text.Text(), "a\\b.c\\d");
    PBuf text2("xyz"), from2("xyz"), to2("X");
    FunnyFilter(text2, from2, to2);
    EXPECT_EQ(text2.Text(), "Xyz") << "no replacement beyond the end of `to`";

    const char raw[] = "ab\0cd";
    struct {
        long count;
        int max;
        std::string result;
    } cases[] = {{5, 255, std::string("ab\0cd", 5)}, {5, 3, std::string("ab\0", 3)}, {-2, 10, ""}, {2, 1000, "ab"}};
    for (const auto& c : cases) {
        PBuf out("old");
        // The smaller of count and maximum decides, and a zero byte is copied like any other: 5
        // bytes with a maximum of 3 give "ab" and the zero.
        DatatoPstrncpy(out, raw, c.count, c.max);
        EXPECT_EQ(out.Text(), c.result) << c.count << "," << c.max;
    }
}

TEST(Conversions, InPlaceBothWays) {
    char buf[400];
    std::strcpy(buf, "hello");
    // The length byte takes up the room of the terminator, so the converted text needs no more
    // space than before. Converting back reverses this.
    unsigned char* p = CtoPstr(buf);
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(std::memcmp(p + 1, "hello", 5), 0);
    char* c = PtoCstr(p);
    EXPECT_STREQ(c, "hello");

    std::memset(buf, 'x', 300);
    buf[300] = 0;
    CtoPstr(buf);
    EXPECT_EQ(static_cast<unsigned char>(buf[0]), 255) << "a 300-character text gives length 255";
}

TEST(Conversions, Copies) {
    std::string longText(300, 'q');
    PBuf p;
    // The 300-character source is cut to the 255 that a length byte can express, without touching
    // the guard.
    CtoPstrcpy(p, longText.c_str());
    EXPECT_EQ(p.Text(), std::string(255, 'q'));
    EXPECT_TRUE(p.GuardIntact());
    struct {
        int max;
        std::string result;
    } cases[] = {{3, "abc"}, {300, "abcdef"}, {0, ""}, {-1, ""}};
    for (const auto& c : cases) {
        PBuf out;
        CtoPstrncpy(out, "abcdef", c.max);
        EXPECT_EQ(out.Text(), c.result) << c.max;
        char cout[16];
        std::memset(cout, '#', sizeof cout);
        PBuf src("abcdef");
        // Both directions treat the limit alike: 0 and -1 give an empty string, and 300 stops at
        // the end of the source.
        PtoCstrncpy(cout, src, c.max);
        EXPECT_STREQ(cout, c.result.c_str()) << c.max;
    }
    char whole[300];
    PBuf src(std::string(255, 'w'));
    PtoCstrcpy(whole, src);
    EXPECT_EQ(std::strlen(whole), 255u);
}

TEST(CStrings, BoundedCopyAndAppend) {
    char buf[16];
    std::memset(buf, '#', sizeof buf);
    // The return value is the destination. Four characters and the terminator fill bytes 0 to 4,
    // so byte 5 keeps its mark.
    EXPECT_EQ(cstrncpy(buf, "abcdefghij", 4), buf);
    EXPECT_STREQ(buf, "abcd");
    EXPECT_EQ(buf[5], '#') << "writes n characters and the terminator only";
    cstrncpy(buf, "ab", 10);
    EXPECT_STREQ(buf, "ab");

    struct {
        const char *dst, *src;
        long n;
        const char* result;
    } cases[] = {{"ab", "cdef", 4, "abcd"}, {"ab", "cd", 10, "abcd"}, {"abcdef", "x", 4, "abcdef"}, {"", "xyz", 2, "xy"}};
    // The limit is for the whole result, not for the appended part: "ab" with limit 4 takes two
    // characters of "cdef". A destination already longer than the limit is left as it is, unlike
    // with pstrcatn, which cuts it.
    for (const auto& c : cases) {
        char out[32];
        std::strcpy(out, c.dst);
        std::memset(out + std::strlen(c.dst) + 1, '#', sizeof out - std::strlen(c.dst) - 1);
        cstrncat(out, c.src, c.n);
        EXPECT_STREQ(out, c.result) << c.dst << "+" << c.src << " n " << c.n;
    }
}

TEST(CStrings, CaseInsensitiveSearch) {
    const char* text = "xxabcxx";
    struct {
        const char* pattern;
        int offset;  // -1: not found
    } cases[] = {{"ABC", 2}, {"abc", 2}, {"", 0}, {"xx", 0}, {"cxx", 4}, {"cxxx", -1}, {"abd", -1}, {"XXABCXXY", -1}};
    // The result points into the searched text, so it is compared by address. An empty pattern
    // matches at the start, and "cxxx" fails because the text ends first.
    for (const auto& c : cases) {
        char* found = stristr(text, c.pattern);
        if (c.offset < 0)
            EXPECT_EQ(found, nullptr) << c.pattern;
        else
            EXPECT_EQ(found, text + c.offset) << c.pattern;
    }
    // The attempt at position 0 matches "aa" and fails on the third 'a'; the search must resume at
    // position 1, not after the matched part.
    EXPECT_STREQ(stristr("aaab", "AAB"), "aab") << "a partial match must not hide the next start";
}

TEST(CStrings, CopyCStrReplacesTheBlock) {
    // Starts as null because there is no earlier block to release. The closing call with a null
    // source frees the last one, so the test leaves nothing allocated.
    char* s = nullptr;
    EXPECT_TRUE(TQCopyCStr(&s, "first"));
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "first");
    EXPECT_TRUE(TQCopyCStr(&s, "second, longer"));
    EXPECT_STREQ(s, "second, longer");
    EXPECT_TRUE(TQCopyCStr(&s, nullptr));
    EXPECT_EQ(s, nullptr) << "a null source frees and leaves nothing";
}

TEST(CStrings, WordsOfAText) {
    struct {
        int n;
        std::string text;
        std::string word;
    } cases[] = {
        {0, "alpha beta gamma", "alpha"}, {2, "alpha beta gamma", "gamma"}, {3, "alpha beta gamma", ""},
        {1, "alpha  beta", ""},           {2, "alpha  beta", "beta"},        {5, "one two", ""},
        {0, "", ""},                      {-1, "one", ""},
        {0, std::string(60, 'w'), std::string(51, 'w')},
    };
    // Words count from 0 and every single space ends one, so a double space makes word 1 empty. A
    // word is cut to 51 characters, and an index that is negative or too high gives an empty
    // result.
    for (const auto& c : cases) EXPECT_EQ(enums(c.n, c.text.c_str()), c.word) << c.n << " of '" << c.text << "'";
}

TEST(CStrings, FillAndClear) {
    unsigned char block[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Starting at offset 1 leaves a neighbour on each side, bytes 0 and 4, to show that exactly
    // three bytes change.
    FillChar(block + 1, 3, 0xAB);
    EXPECT_EQ(block[0], 1);
    EXPECT_EQ(block[1], 0xAB);
    EXPECT_EQ(block[3], 0xAB);
    EXPECT_EQ(block[4], 5);
    ClearMem(block, 2);
    EXPECT_EQ(block[0], 0);
    EXPECT_EQ(block[1], 0);
    EXPECT_EQ(block[2], 0xAB);
    FillChar(block, 0, 9);
    // A negative count must write nothing; taken as an unsigned size it would become huge.
    FillChar(block, -4, 9);
    EXPECT_EQ(block[0], 0);
}

TEST(DosNames, ConformNamesAndPaths) {
    struct {
        const char* in;
        bool path;
        const char* out;
    } cases[] = {
        {"my file.text", false, "myfile.tex"},
        {"a.b.c", false, "ab.c"},
        {".profile", false, ".pro"},
        {"c:\\long directory\\report.text", true, "c:\\longdire\\report.tex"},
        {"c:\\long directory\\report.text", false, "clongdir.tex"},
        {"  +,;=[]", false, ""},
        {"\"*?<>|", false, ""},
        {"ABCdefGHIjkl", false, "ABCdefGH"},
        {"n\xE9\xFF_^$~!#%&-{}()@`", false, "n\xE9\xFF_^$~!"},
        {"x.\xE9\xE8\xE7\xE6", false, "x.\xE9\xE8\xE7"},
        {"a/b c/d.e f", true, "a/bc/d.ef"},
        {"file.", false, "file."},
        {"", true, ""},
        {"::", true, "::"},
    };
    // Names are reduced to eight characters plus three: "my file.text" loses its space and the
    // final 't'. Only the last dot is kept, so "a.b.c" becomes "ab.c". With the path flag each
    // folder is shortened separately; without it colons and backslashes are dropped and all parts
    // merge into one name, as in "clongdir.tex".
    for (const auto& c : cases) {
        char buf[300];
        std::strcpy(buf, c.in);
        TQConformDos(buf, c.path);
        EXPECT_STREQ(buf, c.out) << "'" << c.in << "' path " << c.path;
        // The conversion works in place, so a result longer than its input could overrun a buffer
        // of just the input's size.
        EXPECT_LE(std::strlen(buf), std::strlen(c.in));
    }
}

TEST(DosNames, LongPathsStayInsideTheirBuffer) {
    std::string path;
    for (int i = 0; i < 40; ++i) path += "directory" + std::to_string(i) + "\\";
    path += "name.extension";
    std::string buf = path;
    TQConformDos(buf.data(), true);
    // Built from c_str() because the conversion ends the text with an inner terminator while
    // buf.size() stays at the old length.
    std::string conformed(buf.c_str());
    // Each folder name such as "directory0" is cut to 8 characters, which with its backslash makes
    // 9, so the first two take 18.
    EXPECT_EQ(conformed.substr(0, 18), "director\\director\\");
    EXPECT_EQ(conformed.substr(conformed.size() - 9), "\\name.ext");
    EXPECT_LE(conformed.size(), path.size());
}

}  // namespace
