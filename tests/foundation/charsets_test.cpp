// Charset translators, the registry, charset mappings, multibyte string routines
// and the line-break lists.
#include "foundation/charsets.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "foundation/codepages.h"
#include "foundation/multibyte.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "platform/resources.h"
#include "platform/textconv.h"

namespace {

// Taking ints lets a test write bytes such as 0xE9 without a narrowing error where char is signed.
// The length is counted, so {0x82, 0x00} gives a two-byte string with its zero kept.
std::string Bytes(std::initializer_list<int> values) {
    std::string s;
    for (int v : values) s.push_back(static_cast<char>(v));
    return s;
}

// Converts with iconv; false when any byte has no counterpart.
bool Iconv(const char* from, const char* to, const std::string& in, std::string& out) {
    // iconv_open takes the destination name first, the reverse of this helper's parameter order.
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    // Eight output bytes per input byte plus 16 leave ample room, 24 bytes for a single character,
    // so a failure points at the character and not at a full buffer.
    std::vector<char> buffer(in.size() * 8 + 16);
    char* inPtr = const_cast<char*>(in.data());
    size_t inLeft = in.size();
    char* outPtr = buffer.data();
    size_t outLeft = buffer.size();
    size_t r = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    // The second call, with no input, flushes what the descriptor may still hold back. It is
    // skipped when the conversion itself failed.
    bool ok = r != static_cast<size_t>(-1) && iconv(cd, nullptr, nullptr, &outPtr, &outLeft) != static_cast<size_t>(-1);
    // Closing before the result is judged releases the descriptor on both return paths.
    iconv_close(cd);
    // Conversions that substitute (non-reversible counts) are no counterpart either.
    if (!ok || r != 0) return false;
    out.assign(buffer.data(), static_cast<size_t>(outPtr - buffer.data()));
    return true;
}

// The bytes of a resource of the program module.
std::string ProgramResource(const char* type, unsigned id) {
    HMODULE module = QvProgramInstance();
    HRSRC r = FindResourceA(module, MAKEINTRESOURCEA(id), type);
    // A missing resource comes back as an empty string. A size check tells it from real data,
    // while substr(4) on it throws std::out_of_range.
    if (!r) return {};
    const void* p = LockResource(LoadResource(module, r));
    // The length is passed explicitly because the data is binary: a charset table maps byte 0 to
    // 0, and a C string would end there.
    return std::string(static_cast<const char*>(p), SizeofResource(module, r));
}

// One row ties a table resource to the two charset numbers the loaded table must report and to the
// iconv names that describe the same conversion.
struct TablePair {
    unsigned id;
    uint16_t from;
    uint16_t to;
    const char* iconvFrom;
    const char* iconvTo;
};

// An even id holds one direction and the next id the way back, for example 128 and 129.
// ReverseTablesUndoTheForwardOnesWhereBothHaveTheCharacter relies on the same numbering when it
// reads id + 1.
const TablePair kTablePairs[] = {
    {128, 10000, 1252, "MACINTOSH", "CP1252"},
    {129, 1252, 10000, "CP1252", "MACINTOSH"},
    {130, 10007, 1251, "MAC-CYRILLIC", "CP1251"},
    {131, 1251, 10007, "CP1251", "MAC-CYRILLIC"},
    {132, 10029, 1250, "MAC-CENTRALEUROPE", "CP1250"},
    {133, 1250, 10029, "CP1250", "MAC-CENTRALEUROPE"},
};

// The current Mac Cyrillic mapping has the euro sign at 0xFF; the iconv tables
// still carry the older currency sign there. These bytes follow the current one.
bool KnownMappingRevision(unsigned id, int byte) {
    // The forward table differs in one byte but the reverse table in two, since in 1251 the euro
    // sign is 0x88 and the currency sign 0xA4, and the change moves both.
    return (id == 130 && byte == 0xFF) || (id == 131 && (byte == 0x88 || byte == 0xA4));
}

// ---- Single-byte tables ----

TEST(CharsetTables, EverySingleBytePairAgreesWithIconv) {
    for (const TablePair& pair : kTablePairs) {
        SCOPED_TRACE(pair.id);
        std::string resource = ProgramResource("CHST", pair.id);
        ASSERT_EQ(resource.size(), kCharsetTableSize);
        CTableTranslator t;
        ASSERT_EQ(t.ILoadTable(resource.data(), static_cast<uint32_t>(resource.size())), 0);
        EXPECT_EQ(t.GetSrcCharset(), pair.from);
        EXPECT_EQ(t.GetDestCharset(), pair.to);

        // The 256 byte values go through in one call, so out[b] is the answer for byte b. That
        // holds because kEOLUntouched keeps 13 and 10 one to one; a line-end mode could shift the
        // positions after them.
        std::string all(256, '\0');
        for (int b = 0; b < 256; ++b) all[b] = static_cast<char>(b);
        std::string out(256, '\0');
        uint16_t outLen = 256;
        // The return value counts source bytes consumed. outLen goes in as the room available and
        // comes back as the bytes written, so both have to be 256 here.
        ASSERT_EQ(t.Translate(all.data(), 256, out.data(), &outLen, kEOLUntouched), 256);
        ASSERT_EQ(outLen, 256);

        int exact = 0;
        for (int b = 0; b < 256; ++b) {
            const auto got = static_cast<uint8_t>(out[b]);
            if (b < 128) {
                EXPECT_EQ(got, b) << "byte " << b;
                continue;
            }
            std::string expected;
            bool hasCounterpart = Iconv(pair.iconvFrom, pair.iconvTo, std::string(1, static_cast<char>(b)), expected);
            // The exempted bytes leave before either branch, so they are neither compared with
            // iconv nor counted as exact.
            if (KnownMappingRevision(pair.id, b)) continue;
            if (hasCounterpart) {
                ASSERT_EQ(expected.size(), 1u);
                EXPECT_EQ(got, static_cast<uint8_t>(expected[0])) << "byte 0x" << std::hex << b;
                ++exact;
            } else {
                // A substitute: a plain look-alike or the question mark, never a
                // character of the destination's upper half that means something else.
                EXPECT_LT(got, 0x80) << "byte 0x" << std::hex << b;
            }
        }
        // The count runs over 128 upper bytes. Iconv also returns false when a charset name cannot
        // be opened, and then nothing would count as exact, so this bound catches that case too.
        EXPECT_GT(exact, 90);  // most of the upper half has a counterpart
    }
}

// Follows a byte there and back through the raw resources, without a translator. Byte 0x8E becomes
// 0xE9 in table 128, so entry 0xE9 of table 129 has to be 0x8E.
TEST(CharsetTables, ReverseTablesUndoTheForwardOnesWhereBothHaveTheCharacter) {
    for (unsigned id : {128u, 130u, 132u}) {
        SCOPED_TRACE(id);
        // The 256 map entries follow a four-byte header. Cutting it off makes the index equal to
        // the source byte.
        std::string forward = ProgramResource("CHST", id).substr(4);
        std::string reverse = ProgramResource("CHST", id + 1).substr(4);
        ASSERT_EQ(forward.size(), 256u);
        ASSERT_EQ(reverse.size(), 256u);
        for (int b = 128; b < 256; ++b) {
            auto there = static_cast<uint8_t>(forward[b]);
            // In the reverse table an entry below 0x80 belongs to the ASCII character itself, so a
            // look-alike cannot lead back to the byte it replaced.
            if (there < 0x80) continue;  // substituted
            EXPECT_EQ(static_cast<uint8_t>(reverse[there]), b) << "byte 0x" << std::hex << b;
        }
    }
}

// Checks the two tables to ASCII in two passes: first that no entry of either leaves the seven-bit
// range, then that chosen characters got the expected look-alike, or 0x3F, the question mark,
// where none is expected.
TEST(CharsetTables, SevenBitTablesUseLookAlikes) {
    struct Case {
        unsigned id;
        int from;
        int to;
    };
    const Case cases[] = {
        // Windows Latin-1 to ASCII.
        {135, 0xC9, 0x45}, {135, 0xE9, 0x65}, {135, 0xD1, 0x4E}, {135, 0xFC, 'u'}, {135, 0xC7, 'C'},
        {135, 0x95, 0x2A},                                   // bullet
        {135, 0x91, 0x27}, {135, 0x92, 0x27},                // single quotes
        {135, 0x93, 0x22}, {135, 0x94, 0x22},                // double quotes
        {135, 0x96, 0x2D}, {135, 0x97, 0x2D},                // dashes
        {135, 0x80, 0x3F}, {135, 0xA9, 0x3F}, {135, 0xB1, 0x3F},  // euro, copyright, plus-minus
        // Mac Roman to ASCII.
        {134, 0x83, 0x45}, {134, 0x8E, 0x65}, {134, 0x84, 0x4E}, {134, 0x9F, 'u'},
        {134, 0xA5, 0x2A}, {134, 0xD4, 0x27}, {134, 0xD5, 0x27}, {134, 0xD2, 0x22}, {134, 0xD3, 0x22},
        {134, 0xD0, 0x2D}, {134, 0xD1, 0x2D}, {134, 0xAD, 0x3F}, {134, 0xF0, 0x3F},
    };
    for (unsigned id : {134u, 135u}) {
        std::string table = ProgramResource("CHST", id);
        ASSERT_EQ(table.size(), kCharsetTableSize);
        // The destination charset is stored high byte first in header bytes 2 and 3: 20005 is
        // 0x4E25, so 0x4E and then 0x25. The casts keep a byte above 0x7F from turning negative
        // before the two are joined.
        EXPECT_EQ(static_cast<uint8_t>(table[2]) << 8 | static_cast<uint8_t>(table[3]), kCharsetASCII);
        for (int b = 0; b < 256; ++b) EXPECT_LT(static_cast<uint8_t>(table[4 + b]), 0x80) << id << " " << b;
    }
    for (const Case& c : cases) {
        std::string table = ProgramResource("CHST", c.id);
        ASSERT_EQ(table.size(), kCharsetTableSize);
        // Entries start at offset 4, so the look-alike for 0xC9 is read at offset 4 + 201 = 205.
        EXPECT_EQ(static_cast<uint8_t>(table[4 + c.from]), c.to) << c.id << " byte 0x" << std::hex << c.from;
    }
}

TEST(CharsetTables, ShortOrMissingTablesAreRefused) {
    std::string table = ProgramResource("CHST", 128);
    CTableTranslator t;
    // The buffer holds the whole table and just the stated size is one byte short of 260, so the
    // refusal has to come from the size argument.
    EXPECT_EQ(t.ILoadTable(table.data(), 259), -1);
    EXPECT_FALSE(t.IsLoaded());
    EXPECT_EQ(t.ILoadTable(nullptr, 260), -1);
    // Not loaded: translates nothing.
    char out[4];
    uint16_t outLen = 4;
    // outLen goes in as 4 and has to come back as 0. The buffer was not filled, so a stale length
    // would make a caller read meaningless bytes.
    EXPECT_EQ(t.Translate("ab", 2, out, &outLen, kEOLUntouched), 0);
    EXPECT_EQ(outLen, 0);
}

// ---- Line ends ----

struct LineCase {
    uint16_t charset;
    int eol;
    std::string expected;
};

// The input mixes the three line-end forms in seven bytes. CR LF has to count as one line end,
// otherwise the first would come out doubled. The source is consumed to its end in every mode,
// including those that drop line ends.
TEST(CharsetLineEnds, PassThroughConvertsEveryLineEndForm) {
    const std::string input = Bytes({'a', 13, 10, 'b', 10, 'c', 13});
    // kEOLSource and kEOLDestination take the line end from the translator's charsets. A
    // pass-through translator has one charset for both sides, so with 10000 both modes give a lone
    // CR, while 1252 as destination gives CR LF.
    const LineCase cases[] = {
        {1252, kEOLCRLF, Bytes({'a', 13, 10, 'b', 13, 10, 'c', 13, 10})},
        {1252, kEOLLF, Bytes({'a', 10, 'b', 10, 'c', 10})},
        {1252, kEOLCR, Bytes({'a', 13, 'b', 13, 'c', 13})},
        {1252, kEOLUntouched, input},
        {1252, kEOLShiftJISCheck, "abc"},  // outside 0-5: dropped
        {1252, 9, "abc"},
        {1252, kEOLDestination, Bytes({'a', 13, 10, 'b', 13, 10, 'c', 13, 10})},
        {10000, kEOLDestination, Bytes({'a', 13, 'b', 13, 'c', 13})},
        {10000, kEOLSource, Bytes({'a', 13, 'b', 13, 'c', 13})},
        {20000, kEOLLF, Bytes({'a', 10, 'b', 10, 'c', 10})},
    };
    for (const LineCase& c : cases) {
        CCharsetTranslator t;
        t.ICharsetTranslator(c.charset);
        char out[32];
        uint16_t outLen = sizeof out;
        uint16_t consumed = t.Translate(input.data(), static_cast<uint16_t>(input.size()), out, &outLen,
                                        static_cast<tEOLType>(c.eol));
        EXPECT_EQ(consumed, input.size()) << c.charset << " mode " << c.eol;
        EXPECT_EQ(std::string(out, outLen), c.expected) << c.charset << " mode " << c.eol;
    }
}

// A CR LF is written whole or not at all. With room for 2, "a" leaves one free byte, so the call
// stops having consumed 1. With room for 3 it consumes 2 and leaves the "b". The consumed count
// tells a caller where to resume.
TEST(CharsetLineEnds, CRLFNeedsTwoBytesOfRoom) {
    CCharsetTranslator t;
    t.ICharsetTranslator(1252);
    char out[8];
    uint16_t outLen = 2;
    EXPECT_EQ(t.Translate("a\nb", 3, out, &outLen, kEOLCRLF), 1);  // stops before the line end
    EXPECT_EQ(std::string(out, outLen), "a");
    // The previous call replaced outLen with the number of bytes written, so the room has to be
    // set again before each call.
    outLen = 3;
    EXPECT_EQ(t.Translate("a\nb", 3, out, &outLen, kEOLCRLF), 2);
    EXPECT_EQ(std::string(out, outLen), "a\r\n");
    // Mode 5 copies what fits.
    outLen = 2;
    EXPECT_EQ(t.Translate("abc", 3, out, &outLen, kEOLUntouched), 2);
    EXPECT_EQ(std::string(out, outLen), "ab");
}

// Mapping and line-end conversion happen in the same pass. The six input bytes hold a lone CR and
// a CR LF: as CR LF for 1252 they give seven bytes, as CR for 10000 five, and untouched they stay
// six. The mapped 0x8E is 0xE9 each time.
TEST(CharsetLineEnds, TableTranslatorMapsTextAndConvertsLineEnds) {
    std::string table = ProgramResource("CHST", 128);
    CTableTranslator t;
    ASSERT_EQ(t.ILoadTable(table.data(), static_cast<uint32_t>(table.size())), 0);
    const std::string input = Bytes({0x8E, 13, 0x8E, 13, 10, 0x41});
    char out[16];
    uint16_t outLen = sizeof out;
    EXPECT_EQ(t.Translate(input.data(), 6, out, &outLen, kEOLDestination), 6);  // 1252: CR LF
    EXPECT_EQ(std::string(out, outLen), Bytes({0xE9, 13, 10, 0xE9, 13, 10, 0x41}));
    outLen = sizeof out;
    EXPECT_EQ(t.Translate(input.data(), 6, out, &outLen, kEOLSource), 6);  // Mac: CR
    EXPECT_EQ(std::string(out, outLen), Bytes({0xE9, 13, 0xE9, 13, 0x41}));
    outLen = sizeof out;
    EXPECT_EQ(t.Translate(input.data(), 6, out, &outLen, kEOLUntouched), 6);
    EXPECT_EQ(std::string(out, outLen), Bytes({0xE9, 13, 0xE9, 13, 10, 0x41}));
}

// ---- The registry ----

// Binds the program's own resources as the last file of the resource chain and
// builds the registry from them.
class CharsetRegistry : public ::testing::Test {
protected:
    // The old globals are saved before anything can fail, because googletest still runs TearDown
    // after a fatal failure in SetUp and would otherwise put back the wrong pointers.
    void SetUp() override {
        savedApp_ = gpAppResFile;
        savedLang_ = gpLangFile;
        app_ = new CWinResFile;
        ASSERT_NE(app_, nullptr);
        ASSERT_EQ(app_->IByInstance(QvProgramInstance()), 0);
        gpAppResFile = app_;
        // The fixture starts without a language file; LanguageFileCharsetSelectsTheSystemCharset
        // binds its own and builds the registry again.
        gpLangFile = nullptr;
        ASSERT_EQ(TQInitTranslators(), 0);
        ASSERT_NE(gpUniversalTranslator, nullptr);
    }
    // Leaves the process as the plain tests expect it: CharsetNoRegistry asserts that no registry
    // exists, and SystemCharsetStaysInStepWithThePlatform starts from 1252. The registry goes
    // while its resource file is still bound, and the file is disposed of after the globals have
    // stopped pointing to it.
    void TearDown() override {
        TQDestroyTranslators();
        SetSystemCharset(1252);
        gpAppResFile = savedApp_;
        gpLangFile = savedLang_;
        if (app_) app_->Dispose();
    }

    // Runs TQTranslate with a chosen amount of room and returns exactly the bytes written. The
    // consumed count is dropped, so tests that need it call TQTranslate themselves.
    static std::string Translate(const std::string& in, uint16_t from, uint16_t to, tEOLType eol,
                                 uint16_t room = 256) {
        std::string out(room, '\0');
        uint16_t outLen = room;
        TQTranslate(in.data(), static_cast<uint16_t>(in.size()), from, out.data(), &outLen, to, eol);
        out.resize(outLen);
        return out;
    }

    CResFile* savedApp_ = nullptr;
    CResFile* savedLang_ = nullptr;
    CWinResFile* app_ = nullptr;
};

// In kEOLUntouched an unserved pair would be copied raw, so an unchanged byte proves little. The
// lower-case Cyrillic letter stays 0xE0 either way; the capital next to it, 0xC0 to 0x80, shows
// that the table was really used.
TEST_F(CharsetRegistry, TranslatesThroughTheProgramTables) {
    EXPECT_EQ(Translate(Bytes({0x8E, 0x41}), 10000, 1252, kEOLUntouched), Bytes({0xE9, 0x41}));
    EXPECT_EQ(Translate(Bytes({0xE9}), 1252, 20005, kEOLUntouched), "e");
    EXPECT_EQ(Translate(Bytes({0xE9, 0x96, 0x93}), 1252, 20005, kEOLUntouched), "e-\"");
    EXPECT_EQ(Translate(Bytes({0xE0}), 1251, 10007, kEOLUntouched), Bytes({0xE0}));  // Cyrillic a
    EXPECT_EQ(Translate(Bytes({0xC0}), 1251, 10007, kEOLUntouched), Bytes({0x80}));  // Cyrillic A
    EXPECT_EQ(Translate(Bytes({0x8A}), 1250, 10029, kEOLUntouched), Bytes({0xE1}));  // S caron
    // Multibyte pairs are registered too.
    EXPECT_EQ(Translate(Bytes({0x82, 0xA0}), 932, 20001, kEOLUntouched), Bytes({0xA4, 0xA2}));
}

// With equal charsets the text needs no mapping, but the requested line end still applies. This
// depends on a registry being present: CharsetNoRegistry shows the same kind of call giving
// nothing without one.
TEST_F(CharsetRegistry, LineEndsOfEqualCharsetsConvertEvenWithoutATranslator) {
    const std::string input = Bytes({'a', 13, 10, 'b', 10});
    EXPECT_EQ(Translate(input, 1252, 1252, kEOLCRLF), Bytes({'a', 13, 10, 'b', 13, 10}));
    EXPECT_EQ(Translate(input, 1252, 1252, kEOLLF), Bytes({'a', 10, 'b', 10}));
    EXPECT_EQ(Translate(input, 1252, 1252, kEOLUntouched), input);
    // 20000 is never registered, but its line ends still change.
    EXPECT_EQ(Translate(input, 20000, 20000, kEOLCR), Bytes({'a', 13, 'b', 13}));
}

// No translator serves 20000 to 1252 or 1252 to 1251. Untouched mode falls back to a raw copy, cut
// at the room given: 2 bytes keep 0xE9 and "x". With a line-end mode the call consumes and writes
// nothing.
TEST_F(CharsetRegistry, UnservedPairsCopyOnlyInMode5) {
    const std::string input = Bytes({0xE9, 'x', 13, 10});
    EXPECT_EQ(Translate(input, 20000, 1252, kEOLUntouched), input);
    EXPECT_EQ(Translate(input, 1252, 1251, kEOLUntouched, 2), input.substr(0, 2));
    std::string out(16, '\0');
    uint16_t outLen = 16;
    EXPECT_EQ(TQTranslate(input.data(), 4, 1252, out.data(), &outLen, 1251, kEOLCRLF), 0);
    EXPECT_EQ(outLen, 0);
}

// 10000 has tables to both 1252 and 20005, and the Windows one wins. A charset with no way out,
// such as 20000, is returned as it is, and so is 1252, although tables lead from it to 10000 and
// 20005.
TEST_F(CharsetRegistry, BestTranslationPrefersWindowsDestinations) {
    EXPECT_EQ(BestCharsetTranslation(10000), 1252);
    EXPECT_EQ(BestCharsetTranslation(10007), 1251);
    EXPECT_EQ(BestCharsetTranslation(10029), 1250);
    EXPECT_EQ(BestCharsetTranslation(20001), 932);
    EXPECT_EQ(BestCharsetTranslation(10001), 932);
    EXPECT_EQ(BestCharsetTranslation(20000), 20000);
    EXPECT_EQ(BestCharsetTranslation(1252), 1252);
}

// Checks the sorted array against the list's count and against its sort key: platform of the
// destination, then destination, then source. Neighbours may compare equal, so the order is not
// required to be strict.
TEST_F(CharsetRegistry, SortedArrayHoldsEveryTranslatorInOrder) {
    const CUniversalTranslator& registry = *gpUniversalTranslator;
    const auto& sorted = registry.Sorted();
    ASSERT_EQ(static_cast<int>(sorted.size()), registry.Count());
    int tables = 0;
    int multibyte = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        if (dynamic_cast<CTableTranslator*>(sorted[i])) ++tables;
        // Comparing source with destination keeps multibyte translators that stay within one
        // charset out of the count, leaving the real conversions.
        if (dynamic_cast<CMultiByteTranslator*>(sorted[i]) &&
            sorted[i]->GetSrcCharset() != sorted[i]->GetDestCharset())
            ++multibyte;
        if (i == 0) continue;
        const CCharsetTranslator* a = sorted[i - 1];
        const CCharsetTranslator* b = sorted[i];
        auto key = [](const CCharsetTranslator* t) {
            return std::tuple(static_cast<int>(CharsetPlatform(t->GetDestCharset())), t->GetDestCharset(),
                              t->GetSrcCharset());
        };
        EXPECT_LE(key(a), key(b)) << i;
    }
    // The eight tables have the ids 128 to 135: six between Mac and Windows charsets and two to
    // ASCII.
    EXPECT_EQ(tables, 8);
    EXPECT_EQ(multibyte, 24);
}

// A lookup moves the translator it used to the head of the list. After 1250 to 10029 and then
// 10000 to 20005, the second is at the head and the first right behind it.
TEST_F(CharsetRegistry, UsedPairsMoveToTheFront) {
    CUniversalTranslator& registry = *gpUniversalTranslator;
    Translate("x", 1250, 10029, kEOLUntouched);
    ASSERT_NE(registry.Head(), nullptr);
    EXPECT_EQ(registry.Head()->GetSrcCharset(), 1250);
    EXPECT_EQ(registry.Head()->GetDestCharset(), 10029);
    Translate("x", 10000, 20005, kEOLUntouched);
    EXPECT_EQ(registry.Head()->GetSrcCharset(), 10000);
    EXPECT_EQ(registry.Head()->GetDestCharset(), 20005);
    EXPECT_EQ(registry.Head()->mNext->GetSrcCharset(), 1250);
    // The list stays whole: every translator is still reachable once.
    int n = 0;
    // Relinking could drop part of the list, which would make this walk come out shorter than the
    // registry's own count.
    for (CCharsetTranslator* t = registry.Head(); t; t = t->mNext) ++n;
    EXPECT_EQ(n, registry.Count());
}

// The system charset follows the language file's charset by way of its best translation: 10007
// leads to 1251 and 20001 to 932. For 20000, which translates to nothing, the result is 1252 and
// not 20000 itself.
TEST_F(CharsetRegistry, LanguageFileCharsetSelectsTheSystemCharset) {
    CWinResFile* lang = new CWinResFile;
    ASSERT_NE(lang, nullptr);
    gpLangFile = lang;
    struct Case {
        uint16_t langCharset;
        uint16_t system;
    };
    for (Case c : {Case{20000, 1252}, Case{10000, 1252}, Case{10007, 1251}, Case{20001, 932}, Case{1250, 1250}}) {
        // Starting each case from 1252 keeps the result of the case before it from passing as the
        // answer.
        SetSystemCharset(1252);
        lang->SetSrcCharset(c.langCharset);
        // The registry made in SetUp, or by the previous round, still exists here, so
        // TQInitTranslators has to cope with being called again.
        ASSERT_EQ(TQInitTranslators(), 0);
        EXPECT_EQ(GetSystemCharset(), c.system) << c.langCharset;
        EXPECT_EQ(GetCurrentCharset(), c.system);
        EXPECT_EQ(QvSystemCodePage(), c.system) << "platform out of step for " << c.langCharset;
        EXPECT_EQ(gpUniversalTranslator->GetSystemCharset(), c.system);
    }
    // The global is cleared before the file is disposed of, so it does not point to a dead object
    // when TearDown runs.
    gpLangFile = nullptr;
    lang->Dispose();
}

// A prefix character, such as an opening bracket, belongs with what follows it; a suffix
// character, such as a full stop, with what precedes it. Charset 20001 is multibyte and still has
// no list, so the same two bytes that make a suffix in 932 give 0 there.
TEST_F(CharsetRegistry, LineBreakListsOfTheProgram) {
    struct Case {
        const char* text;
        uint16_t charset;
        int prefix;
        int suffix;
    };
    const Case cases[] = {
        {"\x81\x42", 932, 0, 1},    // ideographic full stop
        {"a", 932, 0, 0},
        {"(", 932, 1, 0},
        {")", 932, 0, 1},
        {"\x81\x69", 932, 1, 0},    // opening bracket
        {"\x83\x96", 932, 0, 1},    // last of the list
        {"\xA1", 932, 0, 1},        // half-width full stop
        {"\x81\x42", 10001, 0, 1},  // the Mac form uses the same list
        {"\xA3\xB5", 936, 1, 0},
        {"\xA3\xFC", 936, 0, 1},
        {"\xA3\xFD", 10025, 0, 1},
        {"\xA3\xA4", 949, 1, 0},
        {"\xA3\xFD", 10003, 0, 1},
        {"\xA1\x5D", 950, 1, 0},
        {"\xA1\x4C", 950, 0, 1},
        {"\xA1\x7E", 10002, 0, 1},
        {"(", 1252, 0, 0},          // no list for single-byte charsets
        {"\x81\x42", 20001, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MBIsPrefixChar(c.text, c.charset), c.prefix) << c.charset << " " << c.text;
        EXPECT_EQ(MBIsSuffixChar(c.text, c.charset), c.suffix) << c.charset << " " << c.text;
    }
}

// A resource is a count, that many two-byte codes for the end of a line, a second count, and the
// codes for the start of a line, with each word stored high byte first. For 932 that makes 4 + 2 *
// (20 + 81) = 206 bytes.
TEST(CharsetBreakLists, ResourcesHoldAscendingListsOfTheExpectedLength) {
    struct Case {
        unsigned id;
        unsigned notAtEnd;
        unsigned notAtStart;
    };
    for (Case c : {Case{932, 20, 81}, Case{936, 26, 44}, Case{949, 17, 35}, Case{950, 26, 60}}) {
        std::string data = ProgramResource("QVlb", c.id);
        const auto* p = reinterpret_cast<const uint8_t*>(data.data());
        // The size is asserted before any word is read, so a missing resource ends the test here
        // instead of being read past its end.
        ASSERT_EQ(data.size(), 4 + 2 * (c.notAtEnd + c.notAtStart)) << c.id;
        auto word = [&](size_t at) { return static_cast<unsigned>(p[at] << 8 | p[at + 1]); };
        ASSERT_EQ(word(0), c.notAtEnd);
        ASSERT_EQ(word(2 + 2 * c.notAtEnd), c.notAtStart);
        // The first list starts at offset 2, so code i - 1 lies at 2 * i and code i two bytes
        // later. Requiring less-than also rules out duplicates.
        for (unsigned i = 1; i < c.notAtEnd; ++i) EXPECT_LT(word(2 * i), word(2 + 2 * i)) << c.id;
        // Skips both counts and the first list: for 932 the second list starts at 4 + 2 * 20 = 44.
        size_t second = 4 + 2 * c.notAtEnd;
        for (unsigned i = 1; i < c.notAtStart; ++i) EXPECT_LT(word(second + 2 * (i - 1)), word(second + 2 * i)) << c.id;
        // Every listed code is found by the search, in its own list only where the
        // two lists differ.
        for (unsigned i = 0; i < c.notAtEnd; ++i)
            EXPECT_EQ(MBFindInBreakLists(p, static_cast<uint32_t>(data.size()), static_cast<uint16_t>(word(2 + 2 * i)),
                                         kBreakListNotAtEnd), 1);
        for (unsigned i = 0; i < c.notAtStart; ++i)
            EXPECT_EQ(MBFindInBreakLists(p, static_cast<uint32_t>(data.size()),
                                         static_cast<uint16_t>(word(second + 2 * i)), kBreakListNotAtStart), 1);
    }
}

// The size argument, not the counts in the data, bounds the search. Size 10 ends right after the
// second count, so 0x8142 at offset 10 is not reached. Size 6 holds two of the three promised
// codes, and even 0x10, which lies inside, is not found: a list that does not fit is rejected
// whole.
TEST(CharsetBreakLists, SearchStaysInsideTheResource) {
    // Lists {0x10, 0x20, 0x30} and {0x8142}.
    const uint8_t data[] = {0, 3, 0, 0x10, 0, 0x20, 0, 0x30, 0, 1, 0x81, 0x42};
    struct Case {
        uint32_t size;
        uint16_t code;
        int list;
        int found;
    };
    const Case cases[] = {
        {sizeof data, 0x10, kBreakListNotAtEnd, 1}, {sizeof data, 0x30, kBreakListNotAtEnd, 1},
        {sizeof data, 0x25, kBreakListNotAtEnd, 0}, {sizeof data, 0x8142, kBreakListNotAtEnd, 0},
        {sizeof data, 0x8142, kBreakListNotAtStart, 1}, {sizeof data, 0x10, kBreakListNotAtStart, 0},
        {10, 0x8142, kBreakListNotAtStart, 0},  // second list cut off
        {6, 0x10, kBreakListNotAtEnd, 0},       // first list longer than the data
        {1, 0x10, kBreakListNotAtEnd, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MBFindInBreakLists(data, c.size, c.code, c.list), c.found) << c.size << " " << c.code;
}

// Uses a registry of its own, separate from gpUniversalTranslator, so the order of insertion is
// fully known.
TEST(CharsetRegistryBuild, TablesGoAfterTheTranslatorOfTheirDestination) {
    CUniversalTranslator registry;
    ASSERT_EQ(registry.AddCharsetTranslator(1251), 0);
    ASSERT_EQ(registry.AddCharsetTranslator(1252), 0);
    ASSERT_EQ(registry.AddCharsetTranslator(1250), 0);
    std::string t128 = ProgramResource("CHST", 128);  // 10000 -> 1252
    std::string t134 = ProgramResource("CHST", 134);  // 10000 -> 20005
    auto* a = new CTableTranslator;
    ASSERT_EQ(a->ILoadTable(t128.data(), 260), 0);
    // The table's destination is 1252, so it goes between the 1252 translator and the one for
    // 1250.
    registry.InsertTableTranslator(a);
    auto* b = new CTableTranslator;
    ASSERT_EQ(b->ILoadTable(t134.data(), 260), 0);
    // Nothing registered so far has 20005 as its destination, so this table goes to the end. The
    // translator for 874 added next must then follow it, which shows that the insertion kept the
    // tail up to date.
    registry.InsertTableTranslator(b);
    ASSERT_EQ(registry.AddCharsetTranslator(874), 0);  // appended after the new tail

    std::vector<std::pair<int, int>> order;
    for (CCharsetTranslator* t = registry.Head(); t; t = t->mNext) order.emplace_back(t->GetSrcCharset(), t->GetDestCharset());
    const std::vector<std::pair<int, int>> expected = {{1251, 1251}, {1252, 1252}, {10000, 1252},
                                                       {1250, 1250}, {10000, 20005}, {874, 874}};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(registry.Count(), 6);

    ASSERT_EQ(registry.SortTranslators(), 0);
    std::vector<std::pair<int, int>> sorted;
    for (const CCharsetTranslator* t : registry.Sorted()) sorted.emplace_back(t->GetSrcCharset(), t->GetDestCharset());
    // The platform is compared before the number, which is why 874 comes last: it counts as DOS,
    // and DOS sorts after the platform of 20005. Within destination 1252 the source decides, so
    // 1252 precedes 10000.
    const std::vector<std::pair<int, int>> expectedSorted = {{1250, 1250}, {1251, 1251}, {1252, 1252},
                                                             {10000, 1252}, {10000, 20005}, {874, 874}};
    EXPECT_EQ(sorted, expectedSorted);
    EXPECT_EQ(registry.BestCharsetTranslation(10000), 1252);
    EXPECT_EQ(registry.BestCharsetTranslation(874), 874);
    // 1253 was not registered here, and an unknown charset is returned unchanged.
    EXPECT_EQ(registry.BestCharsetTranslation(1253), 1253);
}

// One single-byte charset on either side is enough to refuse the pair: 1252 as destination, 10000
// as source. The count stays at 1 after each kind of failure, so a refused translator leaves no
// entry behind.
TEST(CharsetRegistryBuild, MultibyteTranslatorsNeedTwoMultibyteCharsets) {
    CUniversalTranslator registry;
    EXPECT_EQ(registry.AddMultibyteTranslator(932, 20001), 0);
    EXPECT_EQ(registry.AddMultibyteTranslator(932, 1252), -1);
    EXPECT_EQ(registry.AddMultibyteTranslator(10000, 20002), -1);
    EXPECT_EQ(registry.Count(), 1);
    EXPECT_EQ(registry.AddTableTranslator(kCharsetTableType, 999), -1);  // no such resource
    EXPECT_EQ(registry.Count(), 1);
}

// Runs without the fixture, and the assert guards that premise against a registry left over from
// another test. The raw copy takes the 3 bytes that fit out of 4. A line-end mode gives nothing
// here even for equal charsets.
TEST(CharsetNoRegistry, RawCopyInMode5AndNothingOtherwise) {
    ASSERT_EQ(gpUniversalTranslator, nullptr);
    const std::string input = Bytes({0x8E, 'a', 13, 10});
    char out[8];
    uint16_t outLen = 3;
    EXPECT_EQ(TQTranslate(input.data(), 4, 10000, out, &outLen, 1252, kEOLUntouched), 3);
    EXPECT_EQ(std::string(out, outLen), input.substr(0, 3));
    outLen = 8;
    EXPECT_EQ(TQTranslate(input.data(), 4, 1252, out, &outLen, 1252, kEOLCRLF), 0);
    EXPECT_EQ(outLen, 0);
    EXPECT_EQ(BestCharsetTranslation(10000), 10000);
}

// The result overwrites the source, so the text has to be a writable array. Byte 0x8E turns into
// 0xE9 and 0xA5 into the bullet 0x95; the second call then reads those new bytes and gives "e" and
// "*".
TEST_F(CharsetRegistry, CStringsTranslateInPlace) {
    char text[] = "Caf\x8E \xA5 x";
    TQTranslate(text, 10000, 1252);
    EXPECT_STREQ(text, "Caf\xE9 \x95 x");
    TQTranslate(text, 1252, 20005);
    EXPECT_STREQ(text, "Cafe * x");
    // A multibyte translation that writes less ends the string there.
    char sjis[] = "\x82\xA0z";
    TQTranslate(sjis, 932, 10001);
    EXPECT_STREQ(sjis, "\x82\xA0z");
}

// ---- Charset mappings ----

TEST(CharsetMappings, WindowsFontCharsets) {
    // The two directions are not inverses. 437, 850 and 1252 all map to Windows value 0, but 0
    // leads back to 1252 alone. A Windows value with no charset gives 20000, and a charset with no
    // Windows value gives 1.
    struct Case {
        uint8_t win;
        uint16_t charset;
    };
    const Case forward[] = {{0, 1252},   {77, 10000}, {128, 932},  {129, 949},  {130, 1361}, {134, 936},
                            {136, 950},  {161, 1253}, {162, 1254}, {177, 1255}, {178, 1256}, {186, 1257},
                            {204, 1251}, {222, 874},  {238, 1250}, {1, 20000},  {2, 20000},  {255, 20000}};
    // The cast makes a failure print a number; a uint8_t would be streamed as a character.
    for (const Case& c : forward) EXPECT_EQ(WinCharsetToTQCharset(c.win), c.charset) << int(c.win);

    const Case back[] = {{0, 437},   {0, 819},    {0, 850},    {0, 852},    {0, 863},    {0, 1252},  {161, 737},
                         {161, 851}, {161, 869},  {161, 1253}, {186, 775},  {186, 1257}, {204, 855}, {204, 1251},
                         {162, 857}, {162, 1254}, {177, 862},  {177, 1255}, {178, 864},  {178, 1256}, {222, 874},
                         {128, 932}, {128, 10001}, {134, 936}, {134, 10025}, {129, 949}, {136, 950}, {136, 10002},
                         {238, 1250}, {130, 1361}, {77, 10000}, {1, 1258},  {1, 866},    {1, 20001}, {1, 10007}};
    for (const Case& c : back) EXPECT_EQ(TQCharsetToWinCharset(c.charset), c.win) << c.charset;
}

// The three properties are independent of each other: 949 counts as DOS and is multibyte, and
// 10008 ends lines with CR although its platform is Other. The neighbours 9999 and 10000 mark
// where CR LF gives way to CR.
TEST(CharsetMappings, PlatformsMultibyteAndLineEnds) {
    struct Case {
        uint16_t charset;
        tCharsetPlatform platform;
        bool multibyte;
        tEOLType eol;
    };
    const Case cases[] = {
        {1252, kCharsetPlatformWindows, false, kEOLCRLF}, {932, kCharsetPlatformWindows, true, kEOLCRLF},
        {1361, kCharsetPlatformWindows, true, kEOLCRLF},  {949, kCharsetPlatformDOS, true, kEOLCRLF},
        {437, kCharsetPlatformDOS, false, kEOLCRLF},      {874, kCharsetPlatformDOS, false, kEOLCRLF},
        {866, kCharsetPlatformDOS, false, kEOLCRLF},      {1258, kCharsetPlatformOther, false, kEOLCRLF},
        {10000, kCharsetPlatformMac, false, kEOLCR},      {10001, kCharsetPlatformMac, true, kEOLCR},
        {10007, kCharsetPlatformMac, false, kEOLCR},      {10081, kCharsetPlatformMac, false, kEOLCR},
        {10008, kCharsetPlatformOther, false, kEOLCR},    {20000, kCharsetPlatformOther, false, kEOLCR},
        {20001, kCharsetPlatformOther, true, kEOLCR},     {20004, kCharsetPlatformOther, true, kEOLCR},
        {20005, kCharsetPlatformOther, false, kEOLCR},    {9999, kCharsetPlatformOther, false, kEOLCRLF},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CharsetPlatform(c.charset), c.platform) << c.charset;
        EXPECT_EQ(IsMultiByte(c.charset), c.multibyte) << c.charset;
        EXPECT_EQ(TQCharsetEOLType(c.charset), c.eol) << c.charset;
    }
}

// An unknown code page becomes 1252, while a charset without a code page becomes 0. The two
// fallbacks differ, so going there and back does not return the starting number.
TEST(CharsetMappings, CodePagesAndMacScripts) {
    EXPECT_EQ(CodepageToTQCharset(1251), 1251);
    EXPECT_EQ(CodepageToTQCharset(932), 932);
    EXPECT_EQ(CodepageToTQCharset(437), 437);
    EXPECT_EQ(CodepageToTQCharset(12345), 1252);
    EXPECT_EQ(TQCharsetToCodepage(1250), 1250);
    EXPECT_EQ(TQCharsetToCodepage(20001), 0);
    EXPECT_EQ(TQCharsetToCodepage(20005), 0);
    EXPECT_EQ(TQCharsetToCodepage(12345), 0);
    EXPECT_EQ(MacScriptToTQCharset(0), 10000);
    EXPECT_EQ(MacScriptToTQCharset(7), 10007);
    // A script number is added to 10000, and the sum must fit in 16 bits: 55535 gives 65535, while
    // 55536 would give 65536 and falls back to 10000, as a negative script does.
    EXPECT_EQ(MacScriptToTQCharset(55535), 65535);
    EXPECT_EQ(MacScriptToTQCharset(55536), 10000);
    EXPECT_EQ(MacScriptToTQCharset(-1), 10000);
    EXPECT_EQ(TQCharsetToMacScript(10029), 29);
    EXPECT_EQ(TQCharsetToMacScript(1252), 0);
    EXPECT_EQ(TQSyncFontToKeyboard(), -1);
}

// The program probes the code pages on a thread of its own while the display
// starts, beside whatever asks on the main thread. Threads asking at once, each
// in its own order and for pages never asked before (the answers are kept as
// they come), get the same answers, and the known pages are known.
TEST(CharsetCodePageProbe, ThreadsAskingAtOnceGetTheSameAnswers) {
    std::vector<uint16_t> pages = {437, 850, 1250, 1251, 1252, 1253, 932, 936, 949, 950, 1361, 10000};
    // Numbers that are no code page: cheap to probe, and many, so that the kept
    // answers grow while other threads read them.
    for (uint16_t n = 30000; n < 31500; ++n) pages.push_back(n);
    // Each thread fills an inner vector of its own. vector<bool> packs several answers into one
    // word, so threads writing to a shared one would race even at different indexes. The outer
    // vector has its final size before the first thread starts, so the references into it stay
    // valid.
    std::vector<std::vector<bool>> answers(6);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < answers.size(); ++t) {
        // The thread number is captured by value because the loop goes on changing t while the
        // thread runs.
        threads.emplace_back([&, t] {
            // One thread runs the full probe first, so that it overlaps with the single questions
            // of the others.
            if (t == 0) CharsetProbeCodePages();
            std::vector<bool>& mine = answers[t];
            mine.assign(pages.size(), false);
            for (size_t i = 0; i < pages.size(); ++i) {
                // Every other thread walks the list backwards, the others from
                // a point of their own.
                const size_t at = t % 2 ? pages.size() - 1 - i : (i + t * 251) % pages.size();
                // Both ways of walking visit each index once, so no entry is left at its initial
                // false. Storing by page index makes the answers comparable although they were
                // asked in different orders.
                mine[at] = CharsetCodePageKnown(pages[at]);
            }
        });
    }
    // The answers are read after every thread has ended, so the comparison itself needs no lock.
    for (std::thread& t : threads) t.join();
    for (size_t t = 1; t < answers.size(); ++t) EXPECT_EQ(answers[t], answers[0]) << "thread " << t;
    // Agreement alone would also hold if all threads were wrong, so one set is checked against the
    // truth: the listed pages below 30000 are known, the rest are not.
    for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(answers[0][i], pages[i] < 30000) << pages[i];
}

// SetSystemCharset returns the value it replaces, which lets a caller put it back. The platform's
// code page has to change with it both ways, and the last call leaves 1252 for the tests that
// follow.
TEST(CharsetMappings, SystemCharsetStaysInStepWithThePlatform) {
    EXPECT_EQ(GetSystemCharset(), 1252);
    EXPECT_EQ(SetSystemCharset(1251), 1252);
    EXPECT_EQ(GetSystemCharset(), 1251);
    EXPECT_EQ(GetCurrentCharset(), 1251);
    EXPECT_EQ(QvSystemCodePage(), 1251);
    EXPECT_EQ(SetSystemCharset(1252), 1251);
    EXPECT_EQ(QvSystemCodePage(), 1252);
}

// ---- Multibyte string routines ----

TEST(CharsetStrings, DoubleByteCharacters) {
    // The answer depends on the lead byte, the trail byte and the charset together. In 932 a trail
    // of 0x20 passes and 0x1F does not, and a zero trail fails, so a string's terminator is not
    // taken as half a character. 1361 gives 0 here although IsMultiByte reports it as multibyte.
    struct Case {
        std::string text;
        uint16_t charset;
        int expected;
    };
    const Case cases[] = {
        {Bytes({0x82, 0x1F}), 932, 0},   {Bytes({0x82, 0x20}), 932, 1},   {Bytes({0x82, 0xA0}), 932, 1},
        {Bytes({0xE0, 0x40}), 10001, 1}, {Bytes({0xF0, 0x40}), 932, 0},   {Bytes({0xA1, 0x40}), 932, 0},
        {Bytes({0x8E, 0xA1}), 20001, 1}, {Bytes({0xA4, 0xA2}), 936, 1},   {Bytes({0x8E, 0xA1}), 949, 1},
        {Bytes({0x8E, 0xA1}), 950, 0},   {Bytes({0xA4, 0x40}), 950, 1},   {Bytes({0xA4, 0x40}), 10002, 1},
        {Bytes({0x82, 0xA0}), 1252, 0},  {Bytes({0x1B, 0x24}), 20002, 0}, {Bytes({0x88, 0x61}), 1361, 0},
        {Bytes({0x82, 0x00}), 932, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(IsDoubleByteChar(c.text.data(), c.charset), c.expected) << c.charset;
}

// The string's start is passed along with the position because a byte alone does not show whether
// it leads or trails. From offset 2, in the middle of a character, the result is offset 3, the
// start of the next one. In 1252 each step is one byte.
TEST(CharsetStrings, NextCharacterStepsFromTheStart) {
    // "a", two-byte, "b", two-byte.
    const char text[] = "a\x82\xA0" "b\x82\xA2";
    EXPECT_EQ(MBNextChar(text, text, 932), text + 1);
    EXPECT_EQ(MBNextChar(text, text + 1, 932), text + 3);
    EXPECT_EQ(MBNextChar(text, text + 2, 932), text + 3);  // inside a character
    EXPECT_EQ(MBNextChar(text, text + 4, 932), text + 6);
    EXPECT_EQ(MBNextChar(text, text + 1, 1252), text + 2);
}

// The limit counts text bytes, without the Pascal length byte. With a limit of 3, the second
// two-byte character would end at 4, so the string is cut back to 2. A single-byte charset cuts at
// exactly 3.
TEST(CharsetStrings, TruncationKeepsWholeCharacters) {
    // Three two-byte characters.
    unsigned char s[8] = {6, 0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4};
    MBpstrtrunc(s, 3, 932);
    EXPECT_EQ(s[0], 2);
    unsigned char t[8] = {6, 0x82, 0xA0, 0x82, 0xA2, 0x82, 0xA4};
    MBpstrtrunc(t, 3, 1252);
    EXPECT_EQ(t[0], 3);
    unsigned char u[8] = {4, 'a', 0x82, 0xA0, 'b'};
    MBpstrtrunc(u, 2, 932);
    EXPECT_EQ(u[0], 1);
    // A limit above the current length leaves the string alone; it does not bring back the bytes
    // cut off before.
    MBpstrtrunc(u, 10, 932);
    EXPECT_EQ(u[0], 1);

    char c[] = "a\x82\xA0\x82\xA2";
    // The C form follows the same rule: characters end at 1, 3 and 5, so a limit of 4 keeps 3
    // bytes and a limit of 2 keeps 1.
    MBcstrtrunc(c, 4, 932);
    EXPECT_STREQ(c, "a\x82\xA0");
    MBcstrtrunc(c, 2, 932);
    EXPECT_STREQ(c, "a");
    char d[] = "a\x82\xA0\x82\xA2";
    MBcstrtrunc(d, 2, 1252);
    EXPECT_STREQ(d, "a\x82");
}

// The characters of the source end at bytes 2, 3 and 5, so a limit of 1 copies nothing and a limit
// of 4 copies 3. A limit of 300, more than a length byte can express, is bounded by the source's
// own length.
TEST(CharsetStrings, CopyAndAppendWholeCharacters) {
    const unsigned char src[] = {5, 0x82, 0xA0, 'x', 0x82, 0xA2};
    unsigned char dst[256];
    struct Case {
        int max;
        int length;
    };
    for (Case c : {Case{0, 0}, Case{1, 0}, Case{2, 2}, Case{3, 3}, Case{4, 3}, Case{5, 5}, Case{300, 5}}) {
        MBpstrncpy(dst, src, c.max, 932);
        EXPECT_EQ(dst[0], c.length) << c.max;
        EXPECT_EQ(std::memcmp(dst + 1, src + 1, dst[0]), 0);
    }
    MBpstrncpy(dst, src, 4, 1252);
    EXPECT_EQ(dst[0], 4);

    unsigned char cat[256] = {3, 'a', 0x82, 0xA0};
    MBpstrcatn(cat, src, 7, 932);  // "a" + two-byte + two-byte + "x" = 6; the next pair would make 8
    EXPECT_EQ(cat[0], 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(cat + 1), 6), "a\x82\xA0\x82\xA0x");
    unsigned char cat2[256] = {3, 'a', 0x82, 0xA0};
    // The limit covers the joined string. The destination's two-byte character ends at 3, over the
    // limit of 2, so it shrinks to "a", and the source's first character does not fit behind it
    // either.
    MBpstrcatn(cat2, src, 2, 932);  // the destination itself is cut first
    EXPECT_EQ(cat2[0], 1);
    unsigned char cat3[256] = {3, 'a', 0x82, 0xA0};
    // In 1252 the limit may split a pair: two source bytes fill the space from 3 to 5.
    MBpstrcatn(cat3, src, 5, 1252);
    EXPECT_EQ(cat3[0], 5);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(cat3 + 1), 5), "a\x82\xA0\x82\xA0");
}

// The second argument limits how far the search looks, and 0 stands for the whole string. With 2
// the search ends before the pair; with 3 the pair that starts in the third byte counts, although
// its trail is the fourth.
TEST(CharsetStrings, DetectsTwoByteCharacters) {
    const unsigned char plain[] = {3, 'a', 'b', 'c'};
    const unsigned char mixed[] = {4, 'a', 'b', 0x82, 0xA0};
    const unsigned char cut[] = {3, 'a', 'b', 0x82};  // the lead byte's trail is outside
    EXPECT_EQ(MBInPStr(plain, 0, 932), 0);
    EXPECT_EQ(MBInPStr(mixed, 0, 932), 1);
    EXPECT_EQ(MBInPStr(mixed, 2, 932), 0);
    EXPECT_EQ(MBInPStr(mixed, 3, 932), 1);
    EXPECT_EQ(MBInPStr(mixed, 0, 1252), 0);
    EXPECT_EQ(MBInPStr(cut, 0, 932), 0);
    EXPECT_EQ(MBInCStr("ab\x82\xA0", 0, 932), 1);
    EXPECT_EQ(MBInCStr("ab\x82\xA0", 2, 932), 0);
    EXPECT_EQ(MBInCStr("abc", 0, 932), 0);
}

// A plain byte search would find A0 82 at offset 1, made of one character's trail and the next
// one's lead. In 932 that is no match, while in 1252, where each byte is a character, it is. An
// empty pattern matches at the start.
TEST(CharsetStrings, SearchMatchesOnlyAtCharacterBoundaries) {
    // Two-byte characters 82 A0 and 82 A2: "\xA0\x82" appears across their boundary.
    const char text[] = "\x82\xA0\x82\xA2xy";
    EXPECT_EQ(MBstrstr(text, "\xA0\x82", 932), nullptr);
    EXPECT_EQ(MBstrstr(text, "\xA0\x82", 1252), text + 1);
    EXPECT_EQ(MBstrstr(text, "\x82\xA2", 932), text + 2);
    EXPECT_EQ(MBstrstr(text, "xy", 932), text + 4);
    EXPECT_EQ(MBstrstr(text, "", 932), text);
    EXPECT_EQ(MBstrstr(text, "z", 932), nullptr);
}

// TQNextChar and TQPrevChar take no charset and read the system one, so the same position steps
// back from 3 to 1 in 932 but to 2 in 1252. The switch back to 1252 also restores the value other
// tests start from.
TEST(CharsetStrings, NextAndPreviousFollowTheSystemCharset) {
    // The literal is split because "b" is a hexadecimal digit and would otherwise be read as part
    // of the escape before it.
    const char text[] = "a\x82\xA0" "b";
    SetSystemCharset(932);
    EXPECT_EQ(TQNextChar(text, text), text + 1);
    EXPECT_EQ(TQNextChar(text, text + 1), text + 3);
    EXPECT_EQ(TQNextChar(text, text + 4), text + 5);  // at the terminator: still forward
    EXPECT_EQ(TQPrevChar(text, text + 4), text + 3);
    EXPECT_EQ(TQPrevChar(text, text + 3), text + 1);
    EXPECT_EQ(TQPrevChar(text, text + 1), text);
    // At the start of the string the backward step stays put, so a loop going backwards has to
    // test for the start itself.
    EXPECT_EQ(TQPrevChar(text, text), text);
    SetSystemCharset(1252);
    EXPECT_EQ(TQNextChar(text, text + 1), text + 2);
    EXPECT_EQ(TQPrevChar(text, text + 3), text + 2);
}

}  // namespace
