/*
 * Checks the keyword parser from the top layer down. KWStrToStruct walks a text token by token,
 * looks each keyword up in a table that an empty keyword ends, and stores the value at the entry's
 * offset in a record. The record cases start from Preset(), whose odd values show which fields a
 * parse left alone. Further tests call the tokenizer, the value reader and the two escape routines
 * directly. Collect and its test share gCalls, which has to be cleared before the parse.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <tuple>
#include <vector>

#include "foundation/keywords.h"

namespace {

// The modem parameters of the communication set-up: a record the parser fills.
struct ModemParams {
    int32_t baud;
    int32_t hwhsBaud;
    int16_t autoSpeed;
    unsigned char name[256];
    unsigned char comments[256];
};
// The fields follow each other without padding: 4 + 4 + 2 gives 10 for name, and 10 + 256 gives
// 266 for comments. EntriesHaveTheStoredLayout expects the literal 10, so moving a field means
// changing both places.
static_assert(offsetof(ModemParams, baud) == 0 && offsetof(ModemParams, hwhsBaud) == 4 &&
                  offsetof(ModemParams, autoSpeed) == 8 && offsetof(ModemParams, name) == 10 &&
                  offsetof(ModemParams, comments) == 266,
              "the modem record's stored offsets");

// Each entry holds the keyword, the kind of value, the field's offset, the longest string and the
// id passed to a callback. The 255 leaves one byte of the 256-byte arrays for the length. Two
// entries are odd on purpose: MCOMMENTS has id 0, so a callback skips it, and IGNORED has a kind
// the parser does not store.
const tKeyWordList kModemTable[] = {
    {"MBAUD", kKWLong, offsetof(ModemParams, baud), 0, 101},
    {"MHWHSBAUD", kKWLong, offsetof(ModemParams, hwhsBaud), 0, 102},
    {"MAUTOSPEED", kKWShort, offsetof(ModemParams, autoSpeed), 0, 103},
    {"MNAME", kKWString, offsetof(ModemParams, name), 255, 104},
    {"MCOMMENTS", kKWString, offsetof(ModemParams, comments), 255, 0},
    {"IGNORED", 7, offsetof(ModemParams, baud), 0, 105},
    {"", 0, 0, 0, 0},
};

// Takes the length from the first byte, so the field needs no terminating zero.
std::string PText(const unsigned char* p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }

// The numbers are negative so that an untouched field differs from one that received 0, which is
// what a missing or non-numeric value stores.
ModemParams Preset() {
    ModemParams r;
    std::memset(&r, 0, sizeof r);
    r.baud = -111;
    r.hwhsBaud = -222;
    r.autoSpeed = -333;
    r.name[0] = 3;
    std::memcpy(r.name + 1, "old", 3);
    return r;
}

TEST(KeywordTable, EntriesHaveTheStoredLayout) {
    static_assert(sizeof(tKeyWordList) == 20);
    // Entry 3 is MNAME. Its bytes are read directly because the layout itself is under test: 12
    // bytes of keyword, then four 16-bit fields at 12, 14, 16 and 18, which make 20.
    const unsigned char* raw = reinterpret_cast<const unsigned char*>(&kModemTable[3]);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(raw), 5), "MNAME");
    for (int i = 5; i < 12; ++i) EXPECT_EQ(raw[i], 0) << "keyword zero-padded";
    int16_t kind, id;
    uint16_t offset, max;
    std::memcpy(&kind, raw + 12, 2);
    std::memcpy(&offset, raw + 14, 2);
    std::memcpy(&max, raw + 16, 2);
    std::memcpy(&id, raw + 18, 2);
    EXPECT_EQ(kind, 2);
    EXPECT_EQ(offset, 10);
    EXPECT_EQ(max, 255);
    EXPECT_EQ(id, 104);
}

TEST(KeywordRecords, ParsesPairsIntoTheRecord) {
    // Keywords and values are taken strictly in pairs, which explains the less obvious rows. In
    // "MBAUD=19200 MNAME x" the first token is an unknown keyword, MNAME is swallowed as its
    // value, and x becomes another unknown keyword, so nothing is stored. In "MBAUD =5 MHWHSBAUD
    // 7" the value of MBAUD is the word MHWHSBAUD, which converts to 0, and 7 is then read as a
    // keyword. An empty quoted token in keyword position ends the parse. For the short field 70000
    // - 65536 leaves 4464, while a long that is too big stops at 2147483647.
    struct {
        const char* text;
        int32_t baud;
        int32_t hwhs;
        int16_t autoSpeed;
        const char* name;
    } cases[] = {
        {"MBAUD = 19200\nMNAME 'My modem'", 19200, -222, -333, "My modem"},
        {"MBAUD 19200 MHWHSBAUD 57600 MAUTOSPEED 1", 19200, 57600, 1, "old"},
        // A keyword glued to "=" and value is one unknown token; its value is the next token.
        {"MBAUD=19200 MNAME x", -111, -222, -333, "old"},
        // The rest of an "=" token is dropped: the value is the token after it.
        {"MBAUD =5 MHWHSBAUD 7", 0, -222, -333, "old"},
        {"MBAUD =5 6 MHWHSBAUD 7", 6, 7, -333, "old"},
        {"/ a comment line MBAUD 5\nMBAUD 7", 7, -222, -333, "old"},
        {"/MBAUD 5\r MBAUD 8", 8, -222, -333, "old"},
        // A value that starts with a slash is a comment: the next line gives the value.
        {"MBAUD /comment\n 42", 42, -222, -333, "old"},
        {"MBAUD 1 MBAUD 2 MBAUD 3", 3, -222, -333, "old"},
        {"'' MBAUD 5", -111, -222, -333, "old"},
        {"\"\" MBAUD 5", -111, -222, -333, "old"},
        {"MAUTOSPEED 70000", -111, -222, 4464, "old"},  // low 16 bits
        {"MAUTOSPEED -3 MBAUD +12", 12, -222, -3, "old"},
        {"MBAUD 12ab", 12, -222, -333, "old"},
        {"MBAUD abc", 0, -222, -333, "old"},
        {"mbaud 5", -111, -222, -333, "old"},  // keywords are case-sensitive
        {"UNKNOWN 5 MBAUD 9", 9, -222, -333, "old"},
        {"IGNORED 5 MBAUD 9", 9, -222, -333, "old"},  // an unknown kind stores nothing
        {"MBAUD", 0, -222, -333, "old"},
        {"MBAUD =", 0, -222, -333, "old"},
        {"MNAME \"a 'b' / c\"", -111, -222, -333, "a 'b' / c"},
        {"MNAME 'unterminated value", -111, -222, -333, "unterminated value"},
        {"MNAME '' MBAUD 4", 4, -222, -333, ""},
        {"MBAUD 99999999999", 2147483647, -222, -333, "old"},
        {"", -111, -222, -333, "old"},
        {"   \n\t ", -111, -222, -333, "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        ModemParams r = Preset();
        // The answer is 0 for every row, including unknown keywords, missing values and empty
        // text. With no callback given, the values go into the record.
        EXPECT_EQ(KWStrToStruct(c.text, kModemTable, &r, false, nullptr), 0);
        EXPECT_EQ(r.baud, c.baud);
        EXPECT_EQ(r.hwhsBaud, c.hwhs);
        EXPECT_EQ(r.autoSpeed, c.autoSpeed);
        EXPECT_EQ(PText(r.name), c.name);
    }
}

TEST(KeywordRecords, EscapesOnlyWithTheFlag) {
    // The doubled backslashes are C++ spelling; the parser sees a backslash followed by a letter.
    // With the flag the value has 3 + 2 + 4 = 9 characters, without it 3 + 4 + 4 = 11.
    const char* text = "MNAME 'ATZ\\r\\nATDT'";
    ModemParams withFlag = Preset(), without = Preset();
    KWStrToStruct(text, kModemTable, &withFlag, true, nullptr);
    KWStrToStruct(text, kModemTable, &without, false, nullptr);
    EXPECT_EQ(PText(withFlag.name), "ATZ\r\nATDT");
    EXPECT_EQ(withFlag.name[0], 9);
    EXPECT_EQ(PText(without.name), "ATZ\\r\\nATDT");
    EXPECT_EQ(without.name[0], 11);
}

TEST(KeywordRecords, StringValuesAreCutToTheFieldMaximum) {
    struct Small {
        unsigned char field[6];  // 5 characters and the length byte
        unsigned char guard[10];
    };
    // The maximum counts characters without the length byte, so a 6-byte field is declared with 5.
    const tKeyWordList table[] = {{"S", kKWString, offsetof(Small, field), 5, 0}, {"", 0, 0, 0, 0}};
    for (bool escapes : {false, true}) {
        SCOPED_TRACE(escapes);
        Small s;
        // Filling everything with 0xEE makes a write beyond the field visible in guard, whichever
        // way the value is copied.
        std::memset(&s, 0xEE, sizeof s);
        KWStrToStruct("S 'abcdefghij'", table, &s, escapes, nullptr);
        EXPECT_EQ(PText(s.field), "abcde");
        for (unsigned char g : s.guard) EXPECT_EQ(g, 0xEE) << "nothing past the field";
    }

    // 300 characters exceed the 255 that a length byte can express. The whole quoted value still
    // has to be consumed, or its tail would be read as keywords and MBAUD would not be found.
    std::string longValue(300, 'v');
    for (bool escapes : {false, true}) {
        ModemParams r = Preset();
        std::string text = "MNAME '" + longValue + "' MBAUD 3";
        KWStrToStruct(text.c_str(), kModemTable, &r, escapes, nullptr);
        EXPECT_EQ(PText(r.name), std::string(255, 'v'));
        EXPECT_EQ(r.baud, 3) << "parsing goes on after a cut value";
    }
}

// Kept outside the test because the callback is a plain function without an argument for the
// caller's own data.
std::vector<std::tuple<int, int, std::string>> gCalls;
void Collect(int16_t id, int16_t kind, ConstStringPtr value) { gCalls.emplace_back(id, kind, PText(value)); }

TEST(KeywordRecords, CallbackGetsValuesOfEntriesWithAnIdAndNothingIsStored) {
    gCalls.clear();
    ModemParams r = Preset();
    ModemParams before = r;
    KWStrToStruct("MBAUD 2400 MCOMMENTS 'no id' NOPE 1 MNAME 'a\\nb' IGNORED x MAUTOSPEED 1", kModemTable, &r, true,
                  Collect);
    // The calls come in the order of the text, not of the table. MCOMMENTS is left out for its id
    // 0 and NOPE because the table lacks it, while IGNORED is reported although its kind stores
    // nothing. The value of MNAME still has its backslash although escapes were asked for, so a
    // callback receives the raw token.
    std::vector<std::tuple<int, int, std::string>> expected = {
        {101, 1, "2400"}, {104, 2, "a\\nb"}, {105, 7, "x"}, {103, 0, "1"}};
    EXPECT_EQ(gCalls, expected);
    EXPECT_EQ(std::memcmp(&r, &before, sizeof r), 0);
}

TEST(KeywordTokens, TokensCommentsAndQuotes) {
    struct {
        const char* text;
        std::vector<std::string> tokens;
    } cases[] = {
        {"  a\tb\r\nc\v\fd", {"a", "b", "c", "d"}},
        {"'x y'z", {"x y", "z"}},
        {"\"it's\" 'say \"hi\"'", {"it's", "say \"hi\""}},
        {"/only a comment", {}},
        {"a / b\nc", {"a", "c"}},
        {"a/b c", {"a/b", "c"}},  // a slash inside a token is not a comment
        {"'/not a comment' x", {"/not a comment", "x"}},
        {"x = y", {"x", "=", "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> got;
        char token[256];
        const char* pos = c.text;
        // The bound keeps the test from hanging if the tokenizer ever stopped advancing; the
        // longest row needs far fewer rounds.
        for (int guard = 0; guard < 20; ++guard) {
            pos = KWNextToken(pos, token);
            // Both conditions are needed: an empty token alone may be a quoted empty string with
            // more text behind it. A text that ends in a comment gives an empty token at the end,
            // so the comment adds nothing to the list.
            if (!token[0] && !*pos) break;
            got.push_back(token);
        }
        EXPECT_EQ(got, c.tokens);
    }
}

TEST(KeywordTokens, TokenIsCutButTheWholeTokenIsConsumed) {
    char token[4];
    const char* text = "abcdef ghi";
    // The limit excludes the terminating zero, hence 3 for a buffer of 4. The returned position is
    // 6 characters on, after the whole word, so the cut-off "def" does not come back as the next
    // token.
    const char* pos = KWNextToken(text, token, 3);
    EXPECT_STREQ(token, "abc");
    EXPECT_EQ(pos, text + 6);
    pos = KWNextToken(pos, token, 3);
    EXPECT_STREQ(token, "ghi");
    EXPECT_EQ(*pos, 0);
    const char* quoted = "'abcdef'x";
    pos = KWNextToken(quoted, token, 3);
    EXPECT_STREQ(token, "abc");
    EXPECT_STREQ(pos, "x") << "the position is after the closing quote";
}

TEST(KeywordTokens, ValueAfterAnEqualsToken) {
    // An optional token beginning with "=" is skipped whole, so "=junk" counts the same as "=".
    // The rest keeps its leading space because reading stops directly after the value.
    struct {
        const char* text;
        const char* value;
        const char* rest;
    } cases[] = {{" = 5 x", "5", " x"}, {" =junk 5 x", "5", " x"}, {" 5 x", "5", " x"}, {" =", "", ""}};
    for (const auto& c : cases) {
        char token[256];
        const char* pos = GetValue(c.text, token, 255);
        EXPECT_STREQ(token, c.value) << c.text;
        EXPECT_STREQ(pos, c.rest) << c.text;
    }
}

TEST(Escapes, SubstituteAndCopy) {
    // The maximum counts characters written, not read: three "\n" escapes with a maximum of 2 give
    // two line breaks. An unknown escape such as "\q" keeps only its letter, and a lone backslash
    // at the end vanishes.
    struct {
        const char* src;
        int max;
        const char* out;
    } substitute[] = {
        {"a\\nb\\rc", 255, "a\nb\rc"}, {"\\\\", 255, "\\"},   {"\\q\\'", 255, "q'"},
        {"abc\\", 255, "abc"},         {"abcdef", 3, "abc"},  {"\\n\\n\\n", 2, "\n\n"},
        {"", 10, ""},
    };
    for (const auto& c : substitute) {
        char out[300];
        std::memset(out, '#', sizeof out);
        SubstituteEscapes(out, c.src, c.max);
        EXPECT_STREQ(out, c.out) << c.src;
    }
    // Here the limit may fall inside an escape: "a" and a line break with a maximum of 2 give "a"
    // and a single backslash, and only a maximum of 3 fits the "n". Backslashes already in the
    // text are not doubled.
    struct {
        const char* src;
        int max;
        const char* out;
    } copy[] = {
        {"a\nb\rc", 255, "a\\nb\\rc"}, {"back\\slash", 255, "back\\slash"}, {"a\n", 2, "a\\"},
        {"a\n", 3, "a\\n"},            {"abcdef", 4, "abcd"},              {"\r\n", 3, "\\r\\"},
    };
    for (const auto& c : copy) {
        char out[300];
        std::memset(out, '#', sizeof out);
        CopyWithEscapes(out, c.src, c.max);
        EXPECT_STREQ(out, c.out) << c.src << " max " << c.max;
        EXPECT_EQ(out[std::strlen(c.out) + 1], '#') << "nothing written after the terminator";
    }
    // Line breaks survive a round trip.
    char escaped[64], back[64];
    CopyWithEscapes(escaped, "line one\r\nline two\n", 63);
    SubstituteEscapes(back, escaped, 63);
    EXPECT_STREQ(back, "line one\r\nline two\n");
}

}  // namespace
