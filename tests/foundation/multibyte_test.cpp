// The multibyte translator: the Japanese, Chinese and Korean conversions,
// checked case by case and against iconv on generated text.
#include "foundation/multibyte.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <random>
#include <string>
#include <vector>

namespace {

std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

bool Iconv(const char* from, const char* to, const std::string& in, std::string& out) {
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    std::vector<char> buffer(in.size() * 4 + 64);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    bool ok = r == 0 && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
    iconv_close(cd);
    if (ok) out.assign(buffer.data(), static_cast<size_t>(outPtr - buffer.data()));
    return ok;
}

// Runs one translator; `consumed` receives the source bytes taken.
std::string Convert(uint16_t from, uint16_t to, const std::string& in, int eol, uint16_t room = 0xFFFF,
                uint16_t* consumed = nullptr) {
    CMultiByteTranslator t;
    EXPECT_EQ(t.IMultiByteTranslator(from, to), 0);
    std::string out(room, '\0');
    uint16_t outLen = room;
    uint16_t used = t.Translate(in.data(), static_cast<uint16_t>(in.size()), out.data(), &outLen,
                                static_cast<tEOLType>(eol));
    if (consumed) *consumed = used;
    out.resize(outLen);
    return out;
}

const std::string kToJIS = "\x1B$B";
const std::string kToRoman = "\x1B(J";
const std::string kToKana = "\x1B(I";

struct Case {
    const char* name;
    uint16_t from;
    uint16_t to;
    int eol;
    std::string in;
    std::string expected;
};

TEST(MultiByte, ConversionCases) {
    const Case cases[] = {
        {"EUC pair to JIS", 20001, 20002, 5, Bytes({0xA4, 0xA2}), kToJIS + "\x24\x22" + kToRoman},
        {"EUC pair and ASCII", 20001, 20002, 5, Bytes({0xA4, 0xA2, 0x41}), kToJIS + "\x24\x22" + kToRoman + "A"},
        {"Shift-JIS to JIS closes the run", 932, 20002, 5, Bytes({0x82, 0xA0}), kToJIS + "\x24\x22" + kToRoman},
        {"JIS to Shift-JIS", 20002, 932, 5, kToJIS + "\x24\x22", Bytes({0x82, 0xA0})},
        {"JIS to EUC", 20002, 20001, 5, kToJIS + "\x24\x22", Bytes({0xA4, 0xA2})},
        {"half-width kana to JIS", 932, 20002, 5, Bytes({0xB1}), kToKana + "\x31" + kToRoman},
        {"JIS kana to EUC", 20002, 20001, 5, kToKana + "\x31", Bytes({0x8E, 0xB1})},
        {"JIS kana to Shift-JIS", 20002, 932, 5, kToKana + "\x31\x32", Bytes({0xB1, 0xB2})},
        {"EUC kana to JIS", 20001, 20002, 5, Bytes({0x8E, 0xB1, 0x8E, 0xB2}), kToKana + "\x31\x32" + kToRoman},
        {"Korean EUC to 7-bit", 949, 20003, 5, Bytes({0xB0, 0xA1}), "\x1B$(C\x30\x21\x1B(B"},
        {"Korean back to ASCII", 10003, 20003, 5, Bytes({0xB0, 0xA1, 'k'}), "\x1B$(C\x30\x21\x1B(Bk"},
        {"Korean 7-bit to EUC", 20003, 949, 5, "\x1B$(C\x30\x21\x1B(Bk", Bytes({0xB0, 0xA1, 'k'})},
        {"Chinese EUC to 7-bit", 936, 20004, 5, Bytes({'x', 0xC4, 0xE3, 'y'}), "x\x1B$(A\x44\x63\x1B(Ty"},
        {"Chinese 7-bit to EUC", 20004, 10025, 5, "x\x1B$(A\x44\x63\x1B(Ty", Bytes({'x', 0xC4, 0xE3, 'y'})},
        {"validation drops a lead without trail", 932, 10001, 0, Bytes({0x82, 0x20, 0x82, 0xA0}),
         Bytes({0x20, 0x82, 0xA0})},
        {"validation keeps user-defined pairs", 932, 10001, 4, Bytes({0xF0, 0x40, 'a'}), Bytes({0xF0, 0x40, 'a'})},
        {"validation drops a lead at the end", 932, 932, 4, Bytes({'a', 0x82}), "a"},
        {"validation: a line end drops a lead", 932, 10001, 3, Bytes({0x82, 13, 10, 'a'}), "\na"},
        {"CR LF to JIS in mode 2", 932, 20002, 2, Bytes({'a', 13, 10, 'b'}), Bytes({'a', 13, 'b'})},
        {"line end inside a two-byte run", 932, 20002, 4, Bytes({0x82, 0xA0, 10, 0x82, 0xA2}),
         kToJIS + "\x24\x22" + kToRoman + "\r\n" + kToJIS + "\x24\x24" + kToRoman},
        {"line ends dropped in mode 6 elsewhere is mode 5", 20001, 20002, 6, Bytes({'a', 13, 10}), Bytes({'a', 13, 10})},
        {"EUC line end returns to single bytes", 20001, 20002, 3, Bytes({0xA4, 0xA2, 13}),
         kToJIS + "\x24\x22" + kToRoman + "\n"},
        {"JIS reads the older designations", 20002, 20001, 5, "\x1B$@\x24\x22\x1B(Ba\x1B(H b",
         Bytes({0xA4, 0xA2, 'a', ' ', 'b'})},
        {"JIS skips unknown sequences", 20002, 20001, 5, "a\x1B&@\x1B$B\x24\x22\x1B(Jb\x1BNc",
         Bytes({'a', 0xA4, 0xA2, 'b', 'c'})},
        {"JIS drops control bytes", 20002, 20001, 5, Bytes({'a', 0x07, 0x7F, 'b'}), "ab"},
        {"JIS shift-out kana", 20002, 20001, 5, kToKana + Bytes({0x0E, 0xB1, 0x0F, 0x32}), Bytes({0x8E, 0xB1, 0x8E, 0xB2})},
        {"JIS line ends keep the mode", 20002, 932, 4, kToJIS + "\x24\x22\r\n\x24\x24",
         Bytes({0x82, 0xA0, 13, 10, 0x82, 0xA2})},
        {"EUC single shift before ASCII", 20001, 20002, 5, Bytes({0x8E, 'a'}), "a"},
        {"EUC drops stray bytes", 20001, 20002, 5, Bytes({0x80, 'a', 0xFF}), "a"},
        {"Shift-JIS copies stray bytes", 932, 20002, 5, Bytes({0x80, 'a'}), Bytes({0x80, 'a'})},
        {"Shift-JIS to EUC", 932, 20001, 0, Bytes({0x82, 0xA0, 'x', 0xB1, 13, 10}),
         Bytes({0xA4, 0xA2, 'x', 0x8E, 0xB1, 13})},
        {"EUC to Shift-JIS", 20001, 10001, 4, Bytes({0xA4, 0xA2, 'x', 0x8E, 0xB1, 13}),
         Bytes({0x82, 0xA0, 'x', 0xB1, 13, 10})},
        {"same-language EUC forms keep their bytes", 936, 10025, 2, Bytes({0xC4, 0xE3, 13, 10}),
         Bytes({0xC4, 0xE3, 13})},
        {"EUC of other languages are not converted", 936, 20001, 5, Bytes({0xC4, 0xE3}), ""},
        {"7-bit to 7-bit is not served", 20002, 20003, 5, "abc", ""},
        {"same 7-bit charset passes through", 20002, 20002, 4, "a\nb", "a\r\nb"},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.from, c.to, c.in, c.eol), c.expected) << c.name;
}

TEST(MultiByte, RefusesBadArguments) {
    CMultiByteTranslator t;
    EXPECT_EQ(t.IMultiByteTranslator(932, 1252), -1);
    EXPECT_EQ(t.IMultiByteTranslator(1252, 932), -1);
    ASSERT_EQ(t.IMultiByteTranslator(932, 20001), 0);
    char out[32];
    uint16_t outLen = sizeof out;
    EXPECT_EQ(t.Translate(nullptr, 2, out, &outLen, kEOLUntouched), 0);
    EXPECT_EQ(outLen, 0);
    outLen = sizeof out;
    EXPECT_EQ(t.Translate("\x82\xA0", 0, out, &outLen, kEOLUntouched), 0);
    EXPECT_EQ(outLen, 0);
    outLen = 0;
    EXPECT_EQ(t.Translate("\x82\xA0", 2, out, &outLen, kEOLUntouched), 0);
    EXPECT_EQ(t.Translate("\x82\xA0", 2, out, nullptr, kEOLUntouched), 0);
}

TEST(MultiByte, StepsKeepRoomForAnEscapeAndACharacter) {
    uint16_t consumed = 0;
    // Writers of the 7-bit form stop below 11 free bytes.
    EXPECT_EQ(Convert(20001, 20002, Bytes({0xA4, 0xA2}), 5, 10, &consumed), "");
    EXPECT_EQ(consumed, 0);
    EXPECT_EQ(Convert(20001, 20002, Bytes({0xA4, 0xA2, 0xA4, 0xA4}), 5, 11, &consumed),
              kToJIS + "\x24\x22" + kToRoman);
    EXPECT_EQ(consumed, 2);  // a pair is never split, and the piece ends in single-byte mode
    EXPECT_EQ(Convert(932, 20002, Bytes({0x82, 0xA0, 0x82, 0xA2}), 5, 11, &consumed), kToJIS + "\x24\x22" + kToRoman);
    EXPECT_EQ(consumed, 2);
    // Readers stop below 6.
    EXPECT_EQ(Convert(20002, 20001, kToJIS + "\x24\x22\x24\x24", 5, 6, &consumed), Bytes({0xA4, 0xA2}));
    EXPECT_EQ(consumed, 5);
}

TEST(MultiByte, ValidationLeavesAPairThatDoesNotFit) {
    uint16_t consumed = 0;
    EXPECT_EQ(Convert(932, 10001, Bytes({'a', 0x82, 0xA0}), 4, 2, &consumed), "a");
    EXPECT_EQ(consumed, 1);
    EXPECT_EQ(Convert(932, 10001, Bytes({'a', 'b', 0x82, 0xA0}), 4, 2, &consumed), "ab");
    EXPECT_EQ(consumed, 2);
    EXPECT_EQ(Convert(932, 10001, Bytes({'a', 10, 'b'}), 4, 2, &consumed), "a");  // CR LF needs two bytes
    EXPECT_EQ(consumed, 1);
    // Mode 6 checks the bytes but leaves line ends alone.
    EXPECT_EQ(Convert(932, 932, Bytes({0x82, 13, 10, 0x82, 0xA0}), 6), Bytes({13, 10, 0x82, 0xA0}));
    // Mode 5 is a plain copy.
    EXPECT_EQ(Convert(932, 10001, Bytes({0x82, 0x20, 13}), 5), Bytes({0x82, 0x20, 13}));
}

// Translating piece by piece (what fits each time) gives the whole translation,
// and each piece is the translation of the source it consumed.
TEST(MultiByte, ChunkedShiftJISToEUCLosesNothing) {
    std::string text;
    for (int i = 0; i < 300; ++i) {
        text += Bytes({0xB1 + i % 40});            // half-width kana: one byte, two in EUC
        if (i % 7 == 0) text += Bytes({0x88, 0x9F});  // a kanji
        if (i % 11 == 0) text += "z";
    }
    const std::string whole = Convert(932, 20001, text, 5);
    for (uint16_t room : {16, 17, 40, 101}) {
        std::string joined;
        size_t at = 0;
        while (at < text.size()) {
            uint16_t consumed = 0;
            std::string piece = Convert(932, 20001, text.substr(at), 5, room, &consumed);
            ASSERT_GT(consumed, 0) << room;
            ASSERT_LE(piece.size(), room);
            EXPECT_EQ(piece, Convert(932, 20001, text.substr(at, consumed), 5)) << room << " at " << at;
            joined += piece;
            at += consumed;
        }
        EXPECT_EQ(joined, whole) << room;
    }
}

// ---- Against iconv on generated text ----

struct JapaneseSample {
    std::string sjis;  // iconv's Shift-JIS of the text
    std::string euc;   // iconv's EUC-JP of the same text
    std::string utf8;
};

// Every JIS X 0208 character that iconv converts both ways, mixed with ASCII,
// optional half-width katakana and CR LF line ends, in a random order.
JapaneseSample MakeJapaneseText(bool withKana, unsigned seed) {
    std::vector<std::string> eucUnits;
    for (int row = 0x21; row <= 0x7E; ++row) {
        for (int cell = 0x21; cell <= 0x7E; ++cell) {
            std::string euc = Bytes({row | 0x80, cell | 0x80});
            std::string sjis, back;
            if (Iconv("EUC-JP", "SHIFT_JIS", euc, sjis) && sjis.size() == 2 && Iconv("SHIFT_JIS", "EUC-JP", sjis, back) &&
                back == euc)
                eucUnits.push_back(euc);
        }
    }
    std::mt19937 rng(seed);
    std::shuffle(eucUnits.begin(), eucUnits.end(), rng);
    eucUnits.resize(std::min<size_t>(eucUnits.size(), 5000));
    std::string ascii = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 .,;:!?()[]{}<>@#$%&*+-=/\"'";
    std::string euc;
    for (const std::string& unit : eucUnits) {
        euc += unit;
        unsigned r = rng() % 16;
        if (r < 4) euc += ascii[rng() % ascii.size()];
        else if (r == 4) euc += "\r\n";
        else if (r == 5 && withKana) euc += Bytes({0x8E, static_cast<int>(0xA1 + rng() % 63)});
    }
    JapaneseSample s;
    s.euc = euc;
    EXPECT_TRUE(Iconv("EUC-JP", "SHIFT_JIS", euc, s.sjis));
    EXPECT_TRUE(Iconv("EUC-JP", "UTF-8", euc, s.utf8));
    return s;
}

TEST(MultiByteIconv, ShiftJISAndEUCMatchIconv) {
    JapaneseSample s = MakeJapaneseText(true, 7);
    ASSERT_GT(s.euc.size(), 10000u);
    ASSERT_LT(s.euc.size(), 60000u);
    EXPECT_EQ(Convert(932, 20001, s.sjis, 5), s.euc);
    EXPECT_EQ(Convert(20001, 932, s.euc, 5), s.sjis);
    EXPECT_EQ(Convert(10001, 20001, s.sjis, 5), s.euc);
    EXPECT_EQ(Convert(932, 932, s.sjis, 4), s.sjis);  // validation keeps valid text whole
}

TEST(MultiByteIconv, SevenBitFormMatchesIconv) {
    JapaneseSample s = MakeJapaneseText(false, 11);
    // Ours, read back by iconv.
    std::string jisFromSJIS = Convert(932, 20002, s.sjis, 5);
    std::string jisFromEUC = Convert(20001, 20002, s.euc, 5);
    std::string utf8;
    ASSERT_TRUE(Iconv("ISO-2022-JP", "UTF-8", jisFromSJIS, utf8));
    EXPECT_EQ(utf8, s.utf8);
    // Both end in single-byte mode, as iconv requires.
    ASSERT_TRUE(Iconv("ISO-2022-JP", "UTF-8", jisFromEUC, utf8));
    EXPECT_EQ(utf8, s.utf8);
    // iconv's, read by ours.
    std::string jis;
    ASSERT_TRUE(Iconv("UTF-8", "ISO-2022-JP", s.utf8, jis));
    EXPECT_EQ(Convert(20002, 932, jis, 5), s.sjis);
    EXPECT_EQ(Convert(20002, 20001, jis, 5), s.euc);
    // And round trips through our own 7-bit form.
    EXPECT_EQ(Convert(20002, 932, jisFromSJIS, 5), s.sjis);
    EXPECT_EQ(Convert(20002, 20001, jisFromEUC, 5), s.euc);
}

TEST(MultiByteIconv, KatakanaRoundTripsThroughTheSevenBitForm) {
    JapaneseSample s = MakeJapaneseText(true, 23);
    std::string jis = Convert(932, 20002, s.sjis, 5);
    EXPECT_NE(jis.find(kToKana), std::string::npos);
    EXPECT_EQ(Convert(20002, 932, jis, 5), s.sjis);
    EXPECT_EQ(Convert(20002, 20001, jis, 5), s.euc);
    EXPECT_EQ(Convert(20002, 20001, Convert(20001, 20002, s.euc, 5), 5), s.euc);
}

TEST(MultiByteIconv, LineEndsConvertInEveryStep) {
    JapaneseSample s = MakeJapaneseText(true, 31);
    std::string lf = s.sjis;
    for (size_t at; (at = lf.find("\r\n")) != std::string::npos;) lf.replace(at, 2, "\n");
    std::string eucLF = s.euc;
    for (size_t at; (at = eucLF.find("\r\n")) != std::string::npos;) eucLF.replace(at, 2, "\n");
    EXPECT_EQ(Convert(932, 20001, s.sjis, kEOLLF), eucLF);
    EXPECT_EQ(Convert(20001, 932, eucLF, kEOLCRLF), s.sjis);
    EXPECT_EQ(Convert(20002, 932, Convert(932, 20002, s.sjis, kEOLLF), kEOLCRLF), s.sjis);
}

TEST(MultiByteIconv, KoreanAndChineseRoundTripThroughTheirSevenBitForms) {
    struct Lang {
        const char* iconvName;
        uint16_t euc;
        uint16_t macEuc;
        uint16_t sevenBit;
    };
    for (Lang l : {Lang{"EUC-KR", 949, 10003, 20003}, Lang{"GB2312", 936, 10025, 20004}}) {
        std::string text;
        std::mt19937 rng(5);
        for (int row = 0xB0; row <= 0xC8; ++row) {
            for (int cell = 0xA1; cell <= 0xFE; ++cell) {
                std::string unit = Bytes({row, cell});
                std::string utf8;
                if (!Iconv(l.iconvName, "UTF-8", unit, utf8)) continue;
                text += unit;
                if (rng() % 5 == 0) text += static_cast<char>('a' + rng() % 26);
            }
        }
        ASSERT_GT(text.size(), 2000u) << l.iconvName;
        std::string seven = Convert(l.euc, l.sevenBit, text, 5);
        for (unsigned char c : seven) EXPECT_LT(c, 0x80);
        EXPECT_EQ(Convert(l.sevenBit, l.euc, seven, 5), text) << l.iconvName;
        EXPECT_EQ(Convert(l.sevenBit, l.macEuc, Convert(l.macEuc, l.sevenBit, text, 5), 5), text) << l.iconvName;
    }
}

}  // namespace

// ---- Text given in pieces ----

// Translates `text` the way a caller holding a long text does: it hands over the
// next `piece` bytes from where the last call stopped, as often as needed.
std::string TranslateInPieces(uint16_t from, uint16_t to, const std::string& text, size_t piece) {
    CMultiByteTranslator t;
    EXPECT_EQ(t.IMultiByteTranslator(from, to), 0);
    std::string out;
    std::vector<char> buffer(0xFFFF);
    size_t at = 0;
    while (at < text.size()) {
        uint16_t srcLen = static_cast<uint16_t>(std::min(piece, text.size() - at));
        uint16_t outLen = static_cast<uint16_t>(buffer.size());
        uint16_t consumed = t.Translate(text.data() + at, srcLen, buffer.data(), &outLen, kEOLUntouched);
        if (consumed == 0) break;
        out.append(buffer.data(), outLen);
        at += consumed;
    }
    return out;
}

// What a 7-bit text reads as: the text a pass through its EUC form gives.
std::string Decoded(uint16_t charset, const std::string& text) {
    switch (charset) {
    case 20002: return Convert(20002, 20001, text, 5);
    case 20003: return Convert(20003, 949, text, 5);
    case 20004: return Convert(20004, 936, text, 5);
    default: return text;
    }
}

// A Korean or Chinese EUC text of `pairs` characters mixed with ASCII.
std::string EUCText(const char* iconvName, size_t pairs) {
    std::string text;
    std::mt19937 rng(17);
    while (pairs > 0) {
        std::string unit = Bytes({0xB0 + static_cast<int>(rng() % 0x18), 0xA1 + static_cast<int>(rng() % 0x5E)});
        std::string utf8;
        if (!Iconv(iconvName, "UTF-8", unit, utf8)) continue;
        text += unit;
        --pairs;
        if (rng() % 5 == 0) text += static_cast<char>('a' + rng() % 26);
    }
    return text;
}

// Whatever the size of the pieces, and wherever they cut a character, the
// joined translation reads as the translation of the whole text, for every pair
// whose source keeps no mode from one byte to the next.
TEST(MultiBytePieces, PieceByPieceEqualsTheWholeText) {
    JapaneseSample ja = MakeJapaneseText(true, 41);
    const std::string ko = EUCText("EUC-KR", 6000);
    const std::string zh = EUCText("GB2312", 6000);
    struct Pair {
        uint16_t from;
        uint16_t to;
        const std::string* text;
    };
    const Pair pairs[] = {
        {932, 10001, &ja.sjis}, {932, 20002, &ja.sjis},   {932, 20001, &ja.sjis},   {10001, 932, &ja.sjis},
        {10001, 20002, &ja.sjis}, {10001, 20001, &ja.sjis}, {932, 932, &ja.sjis},   {20001, 932, &ja.euc},
        {20001, 10001, &ja.euc}, {20001, 20002, &ja.euc}, {936, 10025, &zh},       {936, 20004, &zh},
        {10025, 936, &zh},       {10025, 20004, &zh},      {949, 10003, &ko},       {949, 20003, &ko},
        {10003, 949, &ko},       {10003, 20003, &ko},
    };
    for (const Pair& p : pairs) {
        ASSERT_LT(p.text->size(), 0xFFFFu);
        const std::string whole = Decoded(p.to, Convert(p.from, p.to, *p.text, 5));
        ASSERT_FALSE(whole.empty()) << p.from << " to " << p.to;
        for (size_t piece : {1000, 999, 7, 2}) {
            EXPECT_EQ(Decoded(p.to, TranslateInPieces(p.from, p.to, *p.text, piece)), whole)
                << p.from << " to " << p.to << " in pieces of " << piece;
        }
    }
    // Shift-JIS to EUC in pieces is what iconv makes of the whole text.
    EXPECT_EQ(TranslateInPieces(932, 20001, ja.sjis, 1000), ja.euc);
}

// A 7-bit text cut inside an escape sequence keeps the sequence for the next
// piece instead of dropping it (and reading what follows in the wrong mode).
TEST(MultiBytePieces, EscapeCutByThePieceWaitsForTheNext) {
    struct Text {
        uint16_t from;
        uint16_t to;
        std::string text;
        size_t escapeLength;  // of the designation after "ab"
    };
    const Text texts[] = {
        {20002, 20001, "ab" + kToJIS + "\x24\x22\x24\x24" + kToRoman + "cd", 3},
        {20002, 932, "ab" + kToJIS + "\x24\x22\x24\x24" + kToRoman + "cd", 3},
        {20003, 949, "ab\x1B$(C\x30\x21\x1B(Bcd", 4},
    };
    for (const Text& t : texts) {
        const std::string whole = Convert(t.from, t.to, t.text, 5);
        // Every cut from just after the ESC to the end of the designation.
        for (size_t cut = 3; cut < 2 + t.escapeLength; ++cut) {
            uint16_t consumed = 0;
            std::string first = Convert(t.from, t.to, t.text.substr(0, cut), 5, 0xFFFF, &consumed);
            EXPECT_EQ(consumed, 2) << t.from << " cut at " << cut;
            EXPECT_EQ(first + Convert(t.from, t.to, t.text.substr(consumed), 5), whole) << t.from << " cut at " << cut;
        }
    }
    // A piece holding nothing but the start of a character is still taken, so
    // that a caller always gets on.
    uint16_t consumed = 0;
    Convert(20002, 20001, "\x1B$", 5, 0xFFFF, &consumed);
    EXPECT_EQ(consumed, 2);
    Convert(932, 20001, Bytes({0x82}), 5, 0xFFFF, &consumed);
    EXPECT_EQ(consumed, 1);
    Convert(20001, 20002, Bytes({0xA4}), 5, 0xFFFF, &consumed);
    EXPECT_EQ(consumed, 1);
}
