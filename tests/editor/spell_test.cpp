// The spelling check: the lexicon file layer, the main lexicon's layout and its
// damaged forms, the kit's word checks and suggestions, the pane's word walk,
// and whole sessions through the spelling dialog.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "editor/lexiconport.h"
#include "editor/spelldialog.h"
#include "editor/spellkit.h"
#include "framework/windows/prefs.h"
#include "platform/resources.h"
#include "tests/editor/edit_fixture.h"
#include "tests/editor/editor_templates.h"
#include "tests/editor/spell_fixture.h"
#include "tests/harness/form_harness.h"
#include "tests/support/scripted_display.h"
#include "tqfile/cfile.h"

namespace {

namespace fs = std::filesystem;
using edtest::EditTest;
using namespace spelltest;

// Lists the texts of the recorded message boxes in the order they were shown. SpellSession clears
// the record in its SetUp, so there the size of the list is the number of boxes the test itself
// caused.
std::vector<std::string> BoxTexts() {
    std::vector<std::string> texts;
    for (const QvRecordedBox& box : QvRecordedMessageBoxes()) texts.push_back(box.text);
    return texts;
}

// ---- The file layer ----

class LexiconPort : public ::testing::Test {
protected:
    // Each test begins with an empty tools folder, so a name it never wrote is really absent,
    // whatever an earlier test left behind.
    void SetUp() override { FreshTools(); }
};

// Follows one small file through its whole life: refused while missing, written as text, read back
// by lines, then read as bytes. The later steps depend on the exact 13 bytes the writing step
// leaves.
TEST_F(LexiconPort, OpensReadsWritesAndSeeksInsideTheToolsFolder) {
    // A missing lexicon cannot be read; writing creates it.
    EXPECT_EQ(Port_FileOpen("missing.qvt", kPortReadBinary), nullptr);
    EXPECT_EQ(Port_FileOpen("missing.qvt", kPortReadText), nullptr);
    EXPECT_EQ(Port_FileOpen("missing.qvt", kPortReadWriteBinary), nullptr);
    CFile* made = Port_FileOpen("made.qvt", kPortWriteText);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(Port_FileWriteLine(made, "alpha"), 7);  // the line and its CR LF
    EXPECT_EQ(Port_FileWriteLine(made, "beta"), 6);
    EXPECT_EQ(Port_FileClose(made), 0);
    EXPECT_EQ(ReadFile(Tools() + "/made.qvt"), "alpha\r\nbeta\r\n");

    CFile* text = Port_FileOpen("made.qvt", kPortReadText);
    ASSERT_NE(text, nullptr);
    char line[4];
    // The count goes in as the size of the buffer and comes back as the number of characters read.
    // It therefore has to be set again before each line read: here 4 goes in and 3 comes back.
    int32_t room = sizeof line;
    // The line read leaves room for its zero: a long line comes in pieces.
    EXPECT_EQ(Port_FileReadLine(text, line, &room), 3);
    EXPECT_STREQ(line, "alp");
    EXPECT_EQ(room, 3);
    // The short read stopped inside the first line. Going back to the start makes the next read
    // deliver all of "alpha" and not just its rest.
    EXPECT_EQ(Port_FileSeek(text, 0, 0), 0) << "seeking to the start succeeds";
    EXPECT_EQ(Port_FilePos(text), 0);
    char whole[32];
    room = sizeof whole;
    // The length leaves out the line end that the write counted: 5 here against 7 when the line
    // was written.
    EXPECT_EQ(Port_FileReadLine(text, whole, &room), 5);
    EXPECT_STREQ(whole, "alpha");
    room = sizeof whole;
    EXPECT_EQ(Port_FileReadLine(text, whole, &room), 4);
    room = sizeof whole;
    EXPECT_EQ(Port_FileReadLine(text, whole, &room), -1) << "the end of the file";
    EXPECT_EQ(Port_FileSeek(text, 0, 3), -1) << "an origin other than 0, 1 and 2";
    EXPECT_EQ(Port_FileSeek(text, -1, 0), -1);
    EXPECT_EQ(Port_FileClose(text), 0);

    CFile* binary = Port_FileOpen("made.qvt", kPortReadBinary);
    ASSERT_NE(binary, nullptr);
    room = sizeof whole;
    EXPECT_EQ(Port_FileReadLine(binary, whole, &room), -1) << "lines need a text file";
    EXPECT_EQ(Port_FileWriteLine(binary, "x"), -1);
    // Origin 2 counts from the end. The file has 7 + 6 = 13 bytes, so -4 lands on offset 9, the
    // "t" of "beta", and four bytes remain to be read.
    EXPECT_EQ(Port_FileSeek(binary, -4, 2), 0);
    // The zero fill ends the text for the string comparison below: 16 bytes are asked for and only
    // 4 arrive.
    char tail[16] = {};
    EXPECT_EQ(Port_FileRead(binary, tail, sizeof tail), 4) << "the bytes before the end of the file";
    EXPECT_STREQ(tail, "ta\r\n");
    EXPECT_EQ(Port_FileRead(binary, tail, sizeof tail), 0);
    EXPECT_EQ(Port_FileClose(binary), 0);

    // A null file is answered with a result, not a crash. Closing gives an error code of its own,
    // while position, read and write give 0, so a read of 0 bytes can mean the end of the file or
    // no file at all.
    EXPECT_EQ(Port_FileClose(nullptr), -23);
    EXPECT_EQ(Port_FilePos(nullptr), 0);
    EXPECT_EQ(Port_FileRead(nullptr, tail, 4), 0);
    EXPECT_EQ(Port_FileWrite(nullptr, tail, 4), 0);
    EXPECT_EQ(Port_FileOpen("made.qvt", 5), nullptr) << "an unknown mode";
}

TEST_F(LexiconPort, NamesAreOneComponentOfTheToolsFolder) {
    // This file really exists beside the tools folder. A failed open or delete of it below is thus
    // a refusal of the name and not a missing file, and the check after the loop shows that the
    // delete left it alone.
    WriteFile(Tools() + "/../outside.qvt", "x\n");
    for (const char* name : {"", ".", "..", "../outside.qvt", "a/b.qvt", "a\\b.qvt", "c:x.qvt",
                             "0123456789012345678901234567890123456789012345678901234567890123.qvt"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(LexiconNameValid(name));
        EXPECT_EQ(Port_FileOpen(name, kPortReadBinary), nullptr);
        // Writing normally creates the file, so the name has to be refused in this mode too,
        // before anything appears on the disk.
        EXPECT_EQ(Port_FileOpen(name, kPortWriteBinary), nullptr);
        EXPECT_EQ(Port_FileDelete(name), -1);
    }
    EXPECT_TRUE(fs::exists(Tools() + "/../outside.qvt"));
    EXPECT_EQ(Port_FileModTime("missing.qvt"), kPortNoModTime);
}

// Both names of a rename are checked. The source must still exist, so repeating the first rename
// fails, and the target must be a plain name in the tools folder.
TEST_F(LexiconPort, RenamesDeletesAndDatesFiles) {
    WriteFile(Tools() + "/old.qvt", "word\n");
    EXPECT_NE(Port_FileModTime("old.qvt"), kPortNoModTime);
    EXPECT_EQ(Port_FileRename("old.qvt", "new.qvt"), 0);
    EXPECT_FALSE(fs::exists(Tools() + "/old.qvt"));
    EXPECT_EQ(ReadFile(Tools() + "/new.qvt"), "word\n");
    EXPECT_EQ(Port_FileRename("old.qvt", "other.qvt"), -1);
    EXPECT_EQ(Port_FileRename("new.qvt", "../escaped.qvt"), -1);
    // This delete succeeds only because the refused rename above left new.qvt in place. The second
    // delete then finds nothing and reports -1.
    EXPECT_EQ(Port_FileDelete("new.qvt"), 0);
    EXPECT_EQ(Port_FileDelete("new.qvt"), -1);
    // Locking and unlocking report success even for a name that has no file behind it.
    EXPECT_EQ(Port_LockFile("x"), 0);
    EXPECT_EQ(Port_UnlockFile("x"), 0);
}

// A file's date is its seconds since 1904 in local time, exactly, for dates
// whose count no longer fits a signed 32-bit number (every date after January
// 1972) too, and later files always date later.
TEST_F(LexiconPort, DatesFilesInSecondsSince1904AndInOrder) {
    struct Case {
        const char* what;
        time_t unix;
    };
    const Case cases[] = {
        {"1971, still below 2^31 s after 1904", 31536000},
        {"1999", 946000000},
        {"2026", 1797000000},
        {"2037, before the 32-bit Unix wrap", 2140000000},
        {"2039, after the 32-bit Unix wrap", 2200000000},
        {"2040, a day before the 1904 count ends", 2212000000},
    };
    const std::string path = Tools() + "/dated.qvt";
    WriteFile(path, "word\n");
    // Starts below every possible stamp, so the first date passes the ordering check too.
    int64_t previous = -1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The first entry is the access time and the second the modification time. Both get the
        // same whole second, so no fraction can blur the comparison.
        struct timespec times[2] = {{c.unix, 0}, {c.unix, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
        // The offset from UTC is taken for the date being tested and not for today, because
        // daylight saving time can make the two differ.
        struct tm local {};
        ASSERT_NE(localtime_r(&c.unix, &local), nullptr);
        // 2082844800 is the number of seconds from the start of 1904 to the start of 1970. For the
        // 1971 case the sum before the zone offset is 2114380800, just under 2^31 = 2147483648;
        // for 1999 it is 3028844800, which a signed 32-bit number would turn negative.
        const int64_t expected = int64_t(c.unix) + local.tm_gmtoff + INT64_C(2082844800);
        const int64_t stamp = Port_FileModTime("dated.qvt");
        EXPECT_EQ(stamp, expected);
        // A count cut to 32 signed bits would drop below the one before it as soon as it passed
        // 2^31, so the order is checked as well as the value.
        EXPECT_GT(stamp, previous);
        previous = stamp;
    }
}

// ---- The main lexicon's layout ----

std::string Le32(uint32_t v) {
    // Puts the lowest byte first whatever the byte order of the machine. 1033 is 0x409 and becomes
    // the bytes 09 04 00 00.
    std::string s;
    for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
    return s;
}

// The format is written in two places, the Python build tool and WriteMainLexicon, and read in a
// third. The test gives both writers the same input and demands identical bytes, so a change to
// the layout has to be made in all of them together.
TEST(MainLexicon, TheBuildToolAndTheReaderAgreeOnTheLayout) {
    const std::string aff = "SET UTF-8\nTRY abc\n";
    const std::string dic = "2\nhello\nworld\n";
    const std::string in = std::string(getenv("QV_HOME")) + "/small";
    WriteFile(in + ".aff", aff);
    WriteFile(in + ".dic", dic);
    // The paths stand in single quotes so that the shell keeps a path with spaces in one piece.
    std::string command = "python3 '" + std::string(getenv("QV_SOURCE_DIR")) + "/tools/make_main_lexicon.py' '" +
                          in + ".aff' '" + in + ".dic' '" + in + ".qvc'";
    ASSERT_EQ(system(command.c_str()), 0);
    const std::string made = ReadFile(in + ".qvc");
    // Header: magic, version 1, language 1033, the two lengths, the CRC-32 of the
    // rest (of "SET UTF-8\nTRY abc\n2\nhello\nworld\n", computed by zlib).
    ASSERT_EQ(made.size(), 24 + aff.size() + dic.size());
    // These 20 bytes are the magic and four numbers of 4 bytes each. The CRC takes bytes 20 to 23
    // and is covered by the comparison of the whole file below. The affix text has 18 bytes and
    // the word list 14, so the file has 24 + 32 = 56.
    EXPECT_EQ(made.substr(0, 20), "QVLX" + Le32(1) + Le32(1033) + Le32(uint32_t(aff.size())) +
                                      Le32(uint32_t(dic.size())));
    EXPECT_EQ(made, WriteMainLexicon(aff, dic));
    tMainLexicon parts;
    ASSERT_EQ(ReadMainLexicon(made, &parts), 0);
    EXPECT_EQ(parts.affixes, aff);
    EXPECT_EQ(parts.words, dic);
}

TEST(MainLexicon, DamagedFilesAreRefused) {
    const std::string good = WriteMainLexicon("SET UTF-8\n", "1\nword\n");
    // The undamaged file is accepted first, so each refusal below comes from the one thing changed
    // in it. A null second argument asks for the verdict alone.
    ASSERT_EQ(ReadMainLexicon(good, nullptr), 0);
    // Overwrites bytes in a copy without changing its length, so every other field keeps its
    // offset: 4 is the version, 8 the language, 12 and 16 the two lengths, 20 the CRC, and the
    // contents start at 24.
    auto patched = [&](size_t at, const std::string& bytes) {
        std::string s = good;
        s.replace(at, bytes.size(), bytes);
        return s;
    };
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Two kinds of damage are mixed here. Patched and cut files break the header, the lengths or
    // the checksum; those built by WriteMainLexicon have a matching header, so only the rules for
    // the contents can refuse them. The text with a zero byte passes its length of 10, because a
    // plain literal would end at the zero.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"a header only", good.substr(0, 24)},
        {"truncated", good.substr(0, good.size() - 1)},
        {"a byte too many", good + "x"},
        {"another magic", patched(0, "QVLY")},
        {"version 2", patched(4, Le32(2))},
        {"another language", patched(8, Le32(1031))},
        {"an affix length past the end", patched(12, Le32(0x7FFFFFFF))},
        {"a word-list length of 0", patched(16, Le32(0))},
        {"a changed byte", patched(30, "X")},
        {"a changed CRC", patched(20, Le32(0))},
        {"garbage", std::string(4096, '\xA5')},
        {"a zero byte", WriteMainLexicon(std::string("SET\0UTF-8\n", 10), "1\nword\n")},
        {"a line of 1 MiB", WriteMainLexicon("SET UTF-8\n", "1\n" + std::string(1 << 20, 'a') + "\n")},
        {"a word list without its count", WriteMainLexicon("SET UTF-8\n", "word\n")},
        {"a count of ten digits", WriteMainLexicon("SET UTF-8\n", "1234567890\nword\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadMainLexicon(c.bytes, nullptr), SSCE_FILE_READ_ERR);
    }
}

// ---- The kit ----

class SpellKit : public ::testing::Test {
protected:
    // The tools folder has to be filled before the session opens its main lexicon, since lexicon
    // names are looked up there. The two lists and the main lexicon take three of the session's
    // sixteen places, which the test of that limit counts on.
    void SetUp() override {
        ToolsWithEnglish();
        session = SSCE_OpenSession();
        ASSERT_GE(session, 0);
        changes = SSCE_CreateLex(session, nullptr, SSCE_CHANGE_LEX_TYPE, SSCE_AMER_ENGLISH_LANG);
        ignores = SSCE_CreateLex(session, nullptr, SSCE_IGNORE_LEX_TYPE, SSCE_AMER_ENGLISH_LANG);
        main = SSCE_OpenLex(session, "en_us.qvc", 0xFFFF);
        ASSERT_GE(main, 0);
    }
    // The lexicons are not closed one by one; closing the session is the only cleanup here.
    void TearDown() override { SSCE_CloseSession(session); }
    // Gives only the verdict and drops the replacement. Tests that need the replacement text call
    // SSCE_CheckWord themselves.
    int16_t Check(const std::string& word, uint32_t mask = SSCE_FIXED_OPTIONS) {
        char replacement[64] = {};
        return SSCE_CheckWord(session, mask, word.c_str(), replacement, sizeof replacement);
    }
    int16_t session = -1, changes = -1, ignores = -1, main = -1;
};

TEST_F(SpellKit, ChecksWordsWithTheOptionBits) {
    struct Case {
        const char* word;
        uint32_t mask;
        int16_t result;
    };
    const uint32_t base = SSCE_FIXED_OPTIONS;
    // Most of the option bits are shown by a pair: the same word without the bit and then with it.
    // "catdog" passes only when it may be split into "cat" and "dog". "Qwzx" still fails with the
    // capitals bit, because one capital letter does not make it a word in capitals.
    const Case cases[] = {
        {"hello", base, 0},
        {"Hello", base, 0},
        {"helo", base, SSCE_MISSPELLED_WORD_RSLT},
        {"don't", base, 0},
        {"don\x92t", base, 0},  // the typographic apostrophe of code page 1252
        {"abc123", base, SSCE_MISSPELLED_WORD_RSLT},
        {"abc123", base | SSCE_IGNORE_MIXED_DIGITS_OPT, 0},
        {"QWZX", base, SSCE_MISSPELLED_WORD_RSLT},
        {"QWZX", base | SSCE_IGNORE_ALL_CAPS_WORD_OPT, 0},
        {"Qwzx", base | SSCE_IGNORE_ALL_CAPS_WORD_OPT, SSCE_MISSPELLED_WORD_RSLT},
        {"houseboatx", base, SSCE_MISSPELLED_WORD_RSLT},
        {"catdog", base, SSCE_MISSPELLED_WORD_RSLT},
        {"catdog", base | SSCE_SPLIT_HYPHENATED_WORDS_OPT, 0},
        {"cat'dog", base, SSCE_MISSPELLED_WORD_RSLT},
        {"cat'dog", base | SSCE_SPLIT_CONTRACTED_WORDS_OPT, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.word);
        EXPECT_EQ(Check(c.word, c.mask), c.result);
    }
}

TEST_F(SpellKit, TheChangeListReplacesAndTheIgnoreListAccepts) {
    ASSERT_EQ(SSCE_AddToLex(session, changes, "teh", "the"), 0);
    ASSERT_EQ(SSCE_AddToLex(session, ignores, "qvclient", nullptr), 0);
    // The entry is stored with the small letter 0xEF and looked up with its capital 0xCF, so
    // folding that covered only A to Z would miss it.
    ASSERT_EQ(SSCE_AddToLex(session, ignores, "na\xEFve", nullptr), 0);
    EXPECT_EQ(Check("NA\xCFVE"), 0) << "letters of code page 1252 fold too";
    char replacement[64] = {};
    EXPECT_EQ(SSCE_CheckWord(session, SSCE_FIXED_OPTIONS, "teh", replacement, sizeof replacement),
              SSCE_AUTO_CHANGE_WORD_RSLT);
    EXPECT_STREQ(replacement, "the");
    EXPECT_EQ(Check("qvclient"), 0);
    EXPECT_EQ(Check("Qvclient"), 0) << "a lower-case entry accepts the word capitalised";
    // A replacement that does not fit the caller's buffer is not offered.
    char small[3] = {'x', 'y', 'z'};
    // "the" needs four bytes with its zero and the buffer has three. The check then falls back to
    // the plain misspelling result, and the letters in the buffer stay as they were.
    EXPECT_EQ(SSCE_CheckWord(session, SSCE_FIXED_OPTIONS, "teh", small, sizeof small), SSCE_MISSPELLED_WORD_RSLT);
    EXPECT_EQ(std::string(small, 3), "xyz");
    // Clearing empties both temporary lists.
    EXPECT_EQ(SSCE_ClearLex(session, changes), 0);
    EXPECT_EQ(SSCE_ClearLex(session, ignores), 0);
    EXPECT_EQ(Check("teh"), SSCE_MISSPELLED_WORD_RSLT);
    EXPECT_EQ(Check("qvclient"), SSCE_MISSPELLED_WORD_RSLT);
    // A change list needs a replacement with each word, while an ignore list takes null for it. A
    // word with a line break in it is refused, and so is an id that no lexicon of the session has.
    EXPECT_EQ(SSCE_AddToLex(session, changes, "teh", nullptr), SSCE_UNKNOWN_ACTION_ERR);
    EXPECT_EQ(SSCE_AddToLex(session, ignores, "two\nlines", nullptr), SSCE_UNKNOWN_ACTION_ERR);
    EXPECT_EQ(SSCE_AddToLex(session, 9, "word", nullptr), SSCE_BAD_LEXICON_ID_ERR);
    EXPECT_EQ(Check("word") , 0);
    EXPECT_EQ(SSCE_CheckWord(77, SSCE_FIXED_OPTIONS, "word", nullptr, 0), SSCE_BAD_SESSION_ID_ERR);
}

// The buffer holds the suggestions one after another, each ended by a zero, with an empty string
// closing the list. The loops here walk it by stepping over one string and its zero until they
// meet the empty one.
TEST_F(SpellKit, SuggestionsFitTheirBuffer) {
    char buffer[640];
    int16_t scores[10];
    ASSERT_EQ(SSCE_Suggest(session, "helo", -1, buffer, sizeof buffer, scores, 10), 0);
    std::vector<std::string> list;
    for (const char* p = buffer; *p; p += strlen(p) + 1) list.emplace_back(p);
    EXPECT_NE(std::find(list.begin(), list.end(), "hello"), list.end());
    // Words and suggestions cross in code page 1252.
    ASSERT_EQ(SSCE_Suggest(session, "caf\xE9s", -1, buffer, sizeof buffer, scores, 10), 0);
    EXPECT_STREQ(buffer, "cafes");
    EXPECT_LE(list.size(), 10u);
    // Only the suggestions that fit, each with its zero, then the empty one.
    char small[12];
    // The buffer has 12 bytes but the call is told 8, so the last four marks show any write beyond
    // the stated size.
    memset(small, '#', sizeof small);
    ASSERT_EQ(SSCE_Suggest(session, "helo", -1, small, 8, scores, 10), 0);
    size_t used = 0;
    for (const char* p = small; *p; p += strlen(p) + 1) used += strlen(p) + 1;
    // The extra byte is the empty string that closes the list. If "hello" alone fitted, it would
    // use 6 bytes with its zero, and the closing zero at offset 6 would make 7 of the 8.
    EXPECT_LE(used + 1, 8u);
    EXPECT_EQ(small[used], 0);
    EXPECT_EQ(std::string(small + 8, 4), "####") << "nothing written past the buffer";
    // The buffer has plenty of room this time, so it is the last argument that limits the list to
    // two.
    ASSERT_EQ(SSCE_Suggest(session, "helo", -1, buffer, sizeof buffer, scores, 2), 0);
    int count = 0;
    for (const char* p = buffer; *p; p += strlen(p) + 1) ++count;
    EXPECT_EQ(count, 2);
}

TEST_F(SpellKit, DamagedLexiconFilesAreRefused) {
    struct Case {
        const char* name;
        std::string bytes;
        int16_t result;
    };
    const std::string& english = EnglishLexicon();
    // The name serves both as the label and as the file name, and its ending matters: .qvt files
    // are plain word lists and .qvc files have the main lexicon's layout. A result of 0 stands for
    // success, where the call returns an id of 0 or more.
    const std::vector<Case> cases = {
        {"long.qvt", "fine\n" + std::string(1 << 20, 'a') + "\n", SSCE_FILE_READ_ERR},
        {"zero.qvt", std::string("one\0two\n", 8), SSCE_FILE_READ_ERR},
        {"cut.qvc", english.substr(0, english.size() / 2), SSCE_FILE_READ_ERR},
        {"junk.qvc", std::string(10000, '\x7F'), SSCE_FILE_READ_ERR},
        {"empty.qvc", "", SSCE_FILE_READ_ERR},
        {"words.qvt", "alpha\r\nbeta\rgamma\n", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(Tools() + "/" + c.name, c.bytes);
        int16_t id = SSCE_OpenLex(session, c.name, 0xFFFF);
        if (c.result) {
            EXPECT_EQ(id, c.result);
        } else {
            EXPECT_GE(id, 0);
        }
    }
    // The good list ends its lines in three ways: CR LF, CR alone and LF alone. "gamma" follows
    // the lone CR, so it is known only if that CR ended a line.
    EXPECT_EQ(Check("gamma"), 0);
    // A proper name without a file and a name that is not allowed give different errors, so a
    // caller can tell a missing lexicon from a refused one.
    EXPECT_EQ(SSCE_OpenLex(session, "absent.qvt", 0), SSCE_FILE_NOT_FOUND_ERR);
    EXPECT_EQ(SSCE_OpenLex(session, "../x.qvt", 0), SSCE_FILE_OPEN_ERR);
}

// The fixture already uses three places, and these 13 files bring the session to 16. The next list
// is refused whatever its type.
TEST_F(SpellKit, ASessionHoldsSixteenLexicons) {
    for (int i = 0; i < 13; ++i) {
        const std::string name = "list" + std::to_string(i) + ".qvt";
        WriteFile(Tools() + "/" + name, "word" + std::to_string(i) + "\n");
        EXPECT_GE(SSCE_OpenLex(session, name.c_str(), 0), 0) << name;
    }
    EXPECT_EQ(SSCE_CreateLex(session, nullptr, SSCE_IGNORE_LEX_TYPE, SSCE_AMER_ENGLISH_LANG),
              SSCE_TOO_MANY_LEXICONS_ERR);
    // Closing a lexicon frees its place, and the next one created gets the same id. An id kept
    // after its lexicon was closed can therefore come to name a different one.
    EXPECT_EQ(SSCE_CloseLex(session, 5), 0);
    EXPECT_EQ(SSCE_CreateLex(session, nullptr, SSCE_IGNORE_LEX_TYPE, SSCE_AMER_ENGLISH_LANG), 5);
}

// ---- Sessions in the pane ----

// A pane that records the commands it is given.
class SpellPane : public CDocEditPane {
public:
    // The command is noted before the base class sees it, so commands the pane does nothing with
    // are recorded too. The send check test counts its own command this way.
    long DoCommand(long command) override {
        commands.push_back(command);
        return CDocEditPane::DoCommand(command);
    }
    std::vector<long> commands;
};

// Runs whole spelling sessions in a real pane. MakeSpellPane builds it, commands drive it, and the
// helpers read the result from the dialog and the selection. A null dialog is the sign that the
// session has ended.
class SpellSession : public EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        // The spelling dialog's template is one of the program's resources, so these have to be in
        // place before a check opens the dialog. TearDown lets them go last, after the pane and
        // the windows.
        program = std::make_unique<qvharness::ScopedProgramResources>();
        ToolsWithEnglish();
        QvClearRecordedMessageBoxes();
    }
    void TearDown() override {
        // The session is closed while its pane still exists, before the base class cleans up.
        // Tests that close their window themselves set the pane to null, which is why it is tested
        // here.
        if (pane) pane->CloseSpellSession(0);
        EditTest::TearDown();
        program.reset();
    }
    void MakeSpellPane(const std::string& text) {
        win = Window("Doc", RECT{50, 50, 550, 450});
        spell = new SpellPane;
        pane = spell;
        // The width of the scroll bar is added to the 300, so that the width left for text does
        // not depend on the system's setting.
        const int32_t bar = GetSystemMetrics(SM_CXVSCROLL);
        RECT r{0, 0, 300 + bar, 200};
        ASSERT_EQ(pane->IDocEditPane(5, &r, win, win), 0);
        win->Show();
        Drain();
        pane->SetHost(&host);
        if (!text.empty()) SetText(text);
        // The other options keep their defaults. Suggestions are turned on because many tests read
        // the suggestion rows and the replacement offered from them.
        tSpellOptions o;
        o.suggestions = 1;
        pane->SetSpellOptions(o);
    }
    CSpellDialog* Dialog() { return pane->GetSpellDialog(); }
    // The length goes in as the room allowed and comes back as the length of the text, which is
    // used instead of looking for a zero. Without a dialog or field the answer is "(none)", so a
    // comparison fails with a readable text.
    std::string Field(int16_t id, int index = 0) {
        char buffer[80];
        int32_t length = 64;
        if (!Dialog() || !Dialog()->GetFieldText(id, index, buffer, &length)) return "(none)";
        return std::string(buffer, size_t(length));
    }
    // The word the session stopped at, as the dialog and the selection show it.
    std::string Shown() {
        // The selected text of the document must equal the word in the dialog. Each call thus also
        // checks that the two agree, which matters because a replacement works on the document.
        int32_t a = 0, b = 0;
        pane->GetSelection(&a, &b);
        EXPECT_EQ(Text().substr(size_t(a), size_t(b - a)), Field(kSpellWordField));
        return Field(kSpellWordField);
    }
    // The words reported until the session ends, skipping each.
    std::vector<std::string> ReportsSkipping() {
        std::vector<std::string> words;
        pane->DoCommand(kCmdSpellCheck);
        // The limit of 20 words stops the loop if a fault keeps the session reporting forever.
        while (Dialog() && words.size() < 20) {
            words.push_back(Shown());
            pane->DoCommand(kCmdSpellSkip);
        }
        return words;
    }
    std::unique_ptr<qvharness::ScopedProgramResources> program;
    SpellPane* spell = nullptr;
};

TEST_F(SpellSession, ThreeMisspellingsGiveThreeReportsAndTheCounts) {
    MakeSpellPane("The quikc brown fox jumpd over the lazzy dog.");
    pane->DoCommand(kCmdSpellCheck);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Shown(), "quikc");
    // The counts include the word just reported: "The" and "quikc" make two checked and one
    // unknown.
    EXPECT_EQ(Dialog()->GetFieldLong(kSpellCheckedField, 0), 2);
    EXPECT_EQ(Dialog()->GetFieldLong(kSpellUnknownField, 0), 1);
    // The first suggestion is the replacement offered.
    EXPECT_EQ(Field(kSpellReplacementField), Field(kSpellListField, 0));
    EXPECT_EQ(Field(kSpellReplacementField), "quick");
    pane->DoCommand(kCmdSpellSkip);
    EXPECT_EQ(Shown(), "jumpd");
    pane->DoCommand(kCmdSpellSkip);
    EXPECT_EQ(Shown(), "lazzy");
    pane->DoCommand(kCmdSpellSkip);
    EXPECT_EQ(Dialog(), nullptr) << "the session finished";
    EXPECT_EQ(pane->WordsChecked(), 9);
    EXPECT_EQ(pane->UnknownWords(), 3);
    // A finished session leaves state 2, while one that could not open its lexicons leaves 0, as
    // the damaged lexicon test shows.
    EXPECT_EQ(pane->GetSpellSessionState(), 2);
    EXPECT_TRUE(fs::exists(Tools() + "/user.qvt")) << "the user dictionary is created on the first check";
    EXPECT_EQ(Text(), "The quikc brown fox jumpd over the lazzy dog.");
}

TEST_F(SpellSession, TheWalkSkipsWhatItShouldNotCheck) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> reported;
    };
    // The long word comes back in two parts, 63 letters and then the remaining 7, so nothing of it
    // goes unchecked. The comma and the stop around the addresses do not pull "zorp" into them.
    const std::vector<Case> cases = {
        {"contractions are one word; outer apostrophes go", "'tis don't wouldnt' 'qzx'", {"tis", "wouldnt", "qzx"}},
        {"digits alone are not words; mixed ones are", "12345 abc123x 1984", {"abc123x"}},
        {"URLs and mail addresses", "see https://exampel.org/pathx or ann@exampel.org, zorp", {"zorp"}},
        {"a word of 70 letters is cut to 63", std::string(70, 'q'), {std::string(63, 'q'), "qqqqqqq"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeSpellPane(c.text);
        tSpellOptions o = pane->SpellOptions();
        // With this option on, "abc123x" would be accepted. Turning it off also shows that "12345"
        // and "1984" are left out by the walk itself and not by the option.
        o.ignoreNumbers = 0;
        pane->SetSpellOptions(o);
        EXPECT_EQ(ReportsSkipping(), c.reported);
        pane->CloseSpellSession(0);
        win->Close();
        // The next case makes a new pane. After the last one this pointer has to be null, because
        // TearDown closes the session of whatever pane it still finds here.
        pane = nullptr;
    }
}

TEST_F(SpellSession, QuotedTextAndPicturesAreSkipped) {
    MakeSpellPane("");
    auto* quoted = Plain();
    quoted->attributes = kAttrQuoted;
    // The picture stands in the text as the one character "P", directly before "lastt". The report
    // of "lastt" and not "Plastt" shows that the picture also separates words.
    auto* picture = new CBodyPicture;
    picture->SetHeight(10);
    picture->SetWidth(10);
    Build({{"frst line\r", nullptr},
           {"> qoted linne\r", quoted},
           {"P", new CPictureStyle(&pane->GetDefaultStyle()), picture},
           {"lastt\r", nullptr}});
    EXPECT_EQ(ReportsSkipping(), (std::vector<std::string>{"frst", "lastt"}));
    tSpellOptions o = pane->SpellOptions();
    // With the option off the quoted words appear at their place in the text, between "frst" and
    // "lastt".
    o.ignoreQuoted = 0;
    pane->SetSpellOptions(o);
    EXPECT_EQ(ReportsSkipping(), (std::vector<std::string>{"frst", "qoted", "linne", "lastt"}));
}

TEST_F(SpellSession, ASelectionWidensToItsWordsAndIsRestoredAfterReplacing) {
    MakeSpellPane("xx wrold and mroe words here");
    // "rold and mr": from inside "wrold" to inside "mroe".
    pane->SetSelect(4, 15, 0, 0, 0);
    pane->DoCommand(kCmdSpellCheck);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Shown(), "wrold");
    EXPECT_EQ(pane->SpellEnd(), 17) << "the range ends after \"mroe\"";
    // A replacement two characters longer moves the end of the range with it.
    const std::string longer = "wonderful";
    Dialog()->SetFieldText(kSpellReplacementField, 0, longer.data(), int32_t(longer.size()));
    pane->DoCommand(kCmdSpellReplace);
    // The new word has 9 letters against the 5 of "wrold", so the end moves from 17 to 21. Were it
    // left at 17, "mroe", which now starts at 17, would fall outside the range.
    EXPECT_EQ(pane->SpellEnd(), 21);
    EXPECT_EQ(Shown(), "mroe");
    // A shorter one moves it back.
    Dialog()->SetFieldText(kSpellReplacementField, 0, "mo", 2);
    pane->DoCommand(kCmdSpellReplace);
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(Text(), "xx wonderful and mo words here");
    // The selection that was checked comes back, grown by the two changes.
    int32_t a = 0, b = 0;
    pane->GetSelection(&a, &b);
    // The start lay inside the first replaced word and stays where it was. Only the end moves, by
    // +4 for the first replacement and -2 for the second: 15 becomes 17.
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 15 + 4 - 2);
    // One undo step per replacement.
    pane->Undo();
    EXPECT_EQ(Text(), "xx wonderful and mroe words here");
}

TEST_F(SpellSession, ReplaceAllAppliesToLaterOccurrencesWithoutAsking) {
    MakeSpellPane("teh cat and teh dog saw teh end");
    pane->DoCommand(kCmdSpellCheck);
    ASSERT_EQ(Shown(), "teh");
    Dialog()->SetFieldText(kSpellReplacementField, 0, "the", 3);
    pane->DoCommand(kCmdSpellReplaceAll);
    EXPECT_EQ(Dialog(), nullptr) << "no other word is reported";
    EXPECT_EQ(Text(), "the cat and the dog saw the end");
    // The first "teh" is counted as unknown. The two later ones are changed through the change
    // list and do not count.
    EXPECT_EQ(pane->UnknownWords(), 1);
    // Skip All accepts the word for the rest of the session only.
    pane->SelectAll();
    pane->Clear();
    Insert(0, "zorp and zorp");
    // With the caret at 0 and nothing selected the check covers the whole text. A selection would
    // limit it to its own words.
    pane->SetSelect(0, 0, 0, 0, 0);
    pane->DoCommand(kCmdSpellCheck);
    ASSERT_EQ(Shown(), "zorp");
    pane->DoCommand(kCmdSpellSkipAll);
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(ReportsSkipping(), (std::vector<std::string>{"zorp", "zorp"})) << "the lists are emptied on suspending";
}

TEST_F(SpellSession, AddWordKeepsTheWordForLaterSessions) {
    MakeSpellPane("Quenvar builds zorpification");
    pane->DoCommand(kCmdSpellCheck);
    ASSERT_EQ(Shown(), "Quenvar");
    pane->DoCommand(kCmdSpellAddWord);
    EXPECT_EQ(Shown(), "zorpification");
    pane->DoCommand(kCmdSpellSkip);
    // The word is in the file before the session is closed, with its capital letter kept and a CR
    // LF behind it.
    EXPECT_EQ(ReadFile(Tools() + "/user.qvt"), "Quenvar\r\n");
    // A new session reads the user dictionary again.
    pane->CloseSpellSession(0);
    EXPECT_EQ(ReportsSkipping(), (std::vector<std::string>{"zorpification"}));
}

TEST_F(SpellSession, TheSuggestionRowsFollowEachWord) {
    MakeSpellPane("helo xqzvjwk");
    pane->DoCommand(kCmdSpellCheck);
    ASSERT_EQ(Shown(), "helo");
    const int first = Dialog()->SuggestRows();
    EXPECT_GE(first, 3);
    // Ten suggestions, then three: three rows are left.
    Dialog()->SetSuggestList("a1\0a2\0a3\0a4\0a5\0a6\0a7\0a8\0a9\0a10\0a11\0");
    // Eleven words were handed over, and the list stops at ten rows.
    EXPECT_EQ(Dialog()->SuggestRows(), 10);
    // The last \0 in the literal ends "three", and the zero every literal carries after that forms
    // the empty string that closes the list. The result is the number of suggestions.
    EXPECT_EQ(Dialog()->SetSuggestList("one\0two\0three\0"), 3);
    EXPECT_EQ(Dialog()->SuggestRows(), 3);
    EXPECT_EQ(Field(kSpellListField, 2), "three");
    // No suggestion: one empty row, and the word itself as the replacement.
    pane->DoCommand(kCmdSpellSkip);
    ASSERT_EQ(Shown(), "xqzvjwk");
    EXPECT_EQ(Dialog()->SuggestRows(), 1);
    EXPECT_EQ(Field(kSpellListField, 0), "");
    EXPECT_EQ(Field(kSpellReplacementField), "xqzvjwk");
}

TEST_F(SpellSession, OptionsComeFromTheDialogAndGoToThePreferences) {
    MakeSpellPane("ABCDQ abc123 helo");
    EXPECT_EQ(ReportsSkipping(), (std::vector<std::string>{"helo"}));
    pane->DoCommand(kCmdSpellCheck);
    ASSERT_NE(Dialog(), nullptr);
    // These two fields hold the "ignore" settings, so 0 means that words in capitals and words
    // with digits are checked from now on.
    Dialog()->SetFieldLong(kSpellUpperField, 0, 0);
    Dialog()->SetFieldLong(kSpellNumbersField, 0, 0);
    pane->DoCommand(kCmdSpellSave);
    // With both ignore settings off no optional bit is left in the mask. The settings belong to
    // the pane and outlast the session, as the next check shows after the close.
    EXPECT_EQ(pane->OptionMask(), SSCE_FIXED_OPTIONS);
    pane->CloseSpellSession(0);
    EXPECT_EQ(ReportsSkipping(), (std::vector<std::string>{"ABCDQ", "abc123", "helo"}));
}

TEST_F(SpellSession, TheOptionsAreReadFromAndWrittenToThePreferences) {
    MakeSpellPane("ABCDQ abc123 helo");
    CGlobalPrefs prefs;
    // Upper case and digits checked, suggestions off, checking on send on.
    prefs.SetLong(2400, 0, 0);
    prefs.SetLong(2401, 0, 0);
    prefs.SetLong(2403, 0, 1);
    prefs.SetLong(2404, 0, 0);
    prefs.SetLong(2407, 0, 1);
    pane->SetPrefs(&prefs);
    EXPECT_EQ(ReportsSkipping(), (std::vector<std::string>{"ABCDQ", "abc123", "helo"}));
    // Neither ignore bit is present because 2400 and 2401 are 0. The split bit comes from 2407;
    // the test above, which has no preferences attached, ends with the fixed bits alone.
    EXPECT_EQ(pane->OptionMask(), SSCE_FIXED_OPTIONS | SSCE_SPLIT_HYPHENATED_WORDS_OPT);
    EXPECT_EQ(pane->SpellOptions().checkOnSend, 1);
    pane->DoCommand(kCmdSpellCheck);
    ASSERT_NE(Dialog(), nullptr);
    EXPECT_EQ(Dialog()->SuggestRows(), 1) << "suggestions are off";
    EXPECT_EQ(Field(kSpellReplacementField), "ABCDQ");
    // Save writes the dialog's options, all but checking on send.
    Dialog()->SetFieldLong(kSpellUpperField, 0, 1);
    // The stored value is changed to 0 while the pane still works with 1. If Save wrote this
    // setting as well, the 1 would return, so finding 0 below shows that Save leaves it alone.
    prefs.SetLong(2403, 0, 0);
    pane->DoCommand(kCmdSpellSave);
    struct Stored {
        int16_t id;
        int32_t value;
    };
    // 2402, 2405 and 2406 were never set in this test. Finding them shows that Save writes its
    // settings as a set and not only the one changed in the dialog.
    for (const Stored& s : {Stored{2400, 1}, Stored{2401, 0}, Stored{2402, 1}, Stored{2403, 0}, Stored{2404, 0},
                            Stored{2405, 1}, Stored{2406, 0}, Stored{2407, 1}}) {
        int32_t v = -1;
        EXPECT_TRUE(prefs.GetLong(s.id, 0, &v));
        EXPECT_EQ(v, s.value) << s.id;
    }
    pane->CloseSpellSession(0);
    // The preferences are a local object that ends with this function, while the pane lives on
    // until TearDown. The pane has to let go of them first.
    pane->SetPrefs(nullptr);
}

TEST_F(SpellSession, ThirteenLexiconsFillTheSessionAndAreReported) {
    MakeSpellPane("helo");
    for (int i = 0; i < 13; ++i) WriteFile(Tools() + "/extra" + std::to_string(i) + ".qvt", "word\n");
    pane->DoCommand(kCmdSpellCheck);
    // The change list, the ignore list, the main lexicon and the user dictionary take 4 of the 16
    // places. That leaves 12 for the 13 extra files, and the one left over causes the single
    // message.
    EXPECT_EQ(pane->LexiconCount(), 16);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("Too many lexicon files in Tools folder"), std::string::npos) << boxes[0];
}

TEST_F(SpellSession, ADamagedLexiconEndsTheSessionWithItsMessage) {
    MakeSpellPane("helo");
    // The first 1000 bytes keep a valid header, but the contents it announces are cut off. The
    // good English lexicon is still in the folder, so one damaged file beside it is enough to stop
    // the check.
    WriteFile(Tools() + "/broken.qvc", EnglishLexicon().substr(0, 1000));
    pane->DoCommand(kCmdSpellCheck);
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_EQ(pane->GetSpellSessionState(), 0);
    const std::vector<std::string> boxes = BoxTexts();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].find("has been damaged and will not be opened"), std::string::npos) << boxes[0];
}

// The caller asks whether it must wait before sending. On 1 it stops, and the pane posts the given
// command to itself once the check is over, so the send resumes from there. On 0 the caller goes
// ahead and nothing is posted.
TEST_F(SpellSession, TheSendCheckPostsItsCommandWhenComplete) {
    MakeSpellPane("");
    tSpellOptions o = pane->SpellOptions();
    o.checkOnSend = 1;
    pane->SetSpellOptions(o);
    Type("helo there");
    ASSERT_EQ(pane->SpellPending(), 1);
    constexpr long kSend = 4242;
    EXPECT_EQ(pane->PostProcessRequired(kSend), 1) << "the body waits";
    ASSERT_EQ(Shown(), "helo");
    EXPECT_EQ(pane->SendCheckRunning(), 1);
    // Idle delivers posted commands. None may arrive while the dialog is still open, or the
    // message would go out unchecked.
    gApp->Idle();
    EXPECT_EQ(std::count(spell->commands.begin(), spell->commands.end(), kSend), 0);
    pane->DoCommand(kCmdSpellSkip);
    gApp->Idle();
    EXPECT_EQ(std::count(spell->commands.begin(), spell->commands.end(), kSend), 1);
    EXPECT_EQ(pane->SpellPending(), 0);
    EXPECT_EQ(pane->PostProcessRequired(kSend), 0) << "nothing changed since";

    // Send Now sends without finishing the check.
    Type(" helo");
    EXPECT_EQ(pane->PostProcessRequired(kSend), 1);
    ASSERT_NE(Dialog(), nullptr);
    pane->DoCommand(kCmdSpellSendNow);
    gApp->Idle();
    EXPECT_EQ(std::count(spell->commands.begin(), spell->commands.end(), kSend), 2);
    // Sending at once also settles the pending check, although "helo" was never skipped or
    // replaced. Otherwise the resumed send would open the dialog again.
    EXPECT_EQ(pane->PostProcessRequired(kSend), 0);
    // Without the setting nothing is checked.
    Type("x");
    o.checkOnSend = 0;
    pane->SetSpellOptions(o);
    EXPECT_EQ(pane->PostProcessRequired(kSend), 0);
}

// Splits at LF and drops empty lines; a last line without LF is kept. "a\n\nb" gives "a" and "b".
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        if (end > at) lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Uses hunspell itself as the reference for the harness's spell command, which prints the unknown
// words in order and a line of totals last. The two lists must match once the words our default
// options skip are taken out of the reference.
TEST(SpellVerb, ListsWhatTheDictionaryListsLessWhatTheRulesSkip) {
    FreshTools();
    const std::string corpus = std::string(getenv("QV_HOME")) + "/corpus.txt";
    WriteFile(corpus,
              "The quikc brown fox jumpd over the lazzy dog.\r"
              "Visit https://www.exampel.org/pagee or mail ann@exampel.org today.\r"
              "Call 555 1234 or buy abc123x and NASAX units in 1999.\r"
              "It isn't teh end, it's the 'beginnng'.\r");
    int status = -1;
    const std::vector<std::string> ours =
        Lines(edtest::CommandOutput(std::string(QVHARNESS_PATH) + " spell '" + corpus + "' 2>/dev/null", &status));
    ASSERT_EQ(status, 0);
    // The text uses CR as its line end, so it is turned into LF before hunspell reads it.
    std::vector<std::string> reference =
        Lines(edtest::CommandOutput("tr '\\r' '\\n' < '" + corpus + "' | hunspell -d en_US -l"));
    ASSERT_FALSE(reference.empty()) << "hunspell and its English dictionary are installed by tools/bootstrap";
    // Words with digits and words in capitals are skipped by the default options.
    std::vector<std::string> expected;
    for (const std::string& word : reference)
        if (word != "abc123x" && word != "NASAX") expected.push_back(word);
    ASSERT_FALSE(ours.empty());
    // 9 + 4 + 8 + 7 words reach the checker: none of the URL, the address or
    // the numbers.
    EXPECT_EQ(ours.back(), "checked 28 unknown 5");
    EXPECT_EQ(std::vector<std::string>(ours.begin(), ours.end() - 1), expected);
    // Pins down the reference too. If both programs went wrong in the same way, or the installed
    // dictionary changed, the comparison above alone would not show it.
    EXPECT_EQ(expected, (std::vector<std::string>{"quikc", "jumpd", "lazzy", "teh", "beginnng"}));
}

TEST(SpellDialogTemplate, TheProgramShipsTheTemplateItsTestsDescribe) {
    qvharness::ScopedProgramResources program;
    HMODULE module = QvProgramInstance();
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(kSpellFormID), "QVft");
    // Stays empty when the resource is not found, so the comparison fails and its message prints
    // the text the resource file should hold.
    std::vector<uint8_t> shipped;
    if (found) {
        const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(module, found)));
        shipped.assign(bytes, bytes + SizeofResource(module, found));
    }
    const edtemplates::Bytes built = edtemplates::SpellTemplate();
    EXPECT_EQ(shipped, built) << "resources/spelldialog.rc should hold:\n" << edtemplates::RcText(kSpellFormID, built);
}


// ---- The dialog's own keys and clicks ----

class SpellFormInput : public SpellSession {
protected:
    // Opens the dialog at "wrold" (suggestions "world" and "wold") and answers
    // its form.
    CForm* Start() {
        MakeSpellPane("The wrold fox.");
        pane->DoCommand(kCmdSpellCheck);
        // Answers null if no dialog opened or it stopped at another word, so the caller's
        // assertion ends the test before the form is used.
        if (!Dialog() || Shown() != "wrold") return nullptr;
        return Dialog()->GetForm();
    }
    static TQPoint Centre(CBox* box) {
        // The plain click gets only a point and the form finds the box under it, so the point has
        // to lie well inside the box.
        const RECT& r = box->GetFullBounds();
        return TQPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
};

TEST_F(SpellFormInput, ReturnOrADoubleClickInTheSuggestionsReplacesWithThatSuggestion) {
    struct Case {
        const char* name;
        void (*act)(CForm* form, CBox* row);
    };
    const Case cases[] = {
        {"Return on the row", [](CForm* form, CBox*) { form->DoKeyDown(13, 13); }},
        {"double-click on the row", [](CForm* form, CBox* row) { form->DblClick(TQPoint{0, 0}, row); }},
        {"the promote command", [](CForm* form, CBox*) { form->DoCommand(kCmdSpellPromote); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CForm* form = Start();
        ASSERT_NE(form, nullptr);
        CBox* row = form->GetBoxPtr(kSpellListField, 1);
        ASSERT_NE(row, nullptr) << "at least two suggestions";
        const std::string second = Field(kSpellListField, 1);
        ASSERT_NE(second, Field(kSpellReplacementField)) << "the first suggestion is the one offered";
        // Return and the promote command name no row; they act on the one with the focus. Row 1 is
        // used because row 0 is already in the replacement field, where an ordinary replace would
        // give the same text.
        Dialog()->SetFocus(kSpellListField, 1);
        c.act(form, row);
        gApp->Idle();  // the posted command
        EXPECT_EQ(Text(), "The " + second + " fox.");
        EXPECT_EQ(Dialog(), nullptr) << "no other unknown word";
        // Each way of promoting starts over with its own window, because the replacement has
        // changed the text and ended the session.
        pane->CloseSpellSession(0);
        win->Close();
        pane = nullptr;
    }
}

TEST_F(SpellFormInput, AClickOnASuggestionOrTheWordOffersItAndMakesReplaceTheDefault) {
    CForm* form = Start();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(Dialog()->DefaultButton(), kSpellSkipButton) << "a new word makes Skip the default";
    CBox* row = form->GetBoxPtr(kSpellListField, 1);
    ASSERT_NE(row, nullptr);
    form->Click(Centre(row));
    EXPECT_EQ(Field(kSpellReplacementField), Field(kSpellListField, 1));
    EXPECT_EQ(Dialog()->DefaultButton(), kSpellReplaceButton);
    CBox* word = form->GetBoxPtr(kSpellWordField);
    ASSERT_NE(word, nullptr);
    form->Click(Centre(word));
    EXPECT_EQ(Field(kSpellReplacementField), "wrold") << "the unknown word itself";
    EXPECT_EQ(Text(), "The wrold fox.") << "a single click replaces nothing";
}

TEST_F(SpellFormInput, TypingAReplacementMakesReplaceTheDefaultAndReturnReplaces) {
    CForm* form = Start();
    ASSERT_NE(form, nullptr);
    Dialog()->SetFieldText(kSpellReplacementField, 0, "", 0);
    Dialog()->SetFocus(kSpellReplacementField, 0);
    // Closes any editor open on the field, so the first key below arrives at the form with no
    // editor in place.
    form->FldComplete();
    ASSERT_EQ(form->GetEditor(), nullptr);
    // Skip is made the default again, so the change to Replace seen below can only come from the
    // typed key.
    Dialog()->SetDefaultButton(kSpellSkipButton);
    // The first key reaches the form and opens the field's editor; the rest
    // go to the editor.
    form->DoKeyDown('w', 0);
    ASSERT_NE(form->GetEditor(), nullptr);
    EXPECT_EQ(Dialog()->DefaultButton(), kSpellReplaceButton);
    for (char ch : std::string("orld")) form->GetEditor()->DoKeyDown(ch, 0);
    // Return goes to the form and not to the field's editor. The replacement it uses must include
    // the letters still in that editor: "w" from the first key and "orld" from the loop.
    form->DoKeyDown(13, 13);
    Drain();
    gApp->Idle();
    EXPECT_EQ(Text(), "The world fox.");
}

}  // namespace

namespace {

// The characters words are made of when the spelling is checked: letters and
// digits of Windows Latin 1 and the apostrophes, and none of the signs next to
// them (the edges of every range in both directions).
TEST(SpellWordCharacters, LettersDigitsAndApostrophesMakeWordsAndTheSignsBesideThemDoNot) {
    // Each range is tested at its ends and just outside them. The upper letters form three runs,
    // 0xC0 to 0xD6, 0xD8 to 0xF6 and 0xF8 to 0xFF, because the multiplication sign 0xD7 and the
    // division sign 0xF7 lie between them. Of the typographic single quotes only 0x92, which
    // serves as the apostrophe, belongs to a word; 0x91 does not.
    const struct {
        uint8_t byte;
        bool inWord;
    } cases[] = {
        {'\'', true},  {'&', false},  {'(', false}, {'0', true},  {'9', true},  {'/', false}, {':', false},
        {'A', true},   {'Z', true},   {'@', false}, {'[', false}, {'a', true},  {'z', true},  {'`', false},
        {'{', false},  {0x8A, true},  {0x89, false}, {0x8B, false}, {0x8C, true}, {0x8D, false}, {0x92, true},
        {0x91, false}, {0x93, false}, {0x9A, true},  {0x99, false}, {0x9B, false}, {0x9C, true}, {0x9D, false},
        {0x9F, true},  {0x9E, false}, {0xA0, false}, {0xC0, true},  {0xBF, false}, {0xD6, true}, {0xD7, false},
        {0xD8, true},  {0xF6, true},  {0xF7, false}, {0xF8, true},  {0xFF, true},  {' ', false}, {'-', false},
    };
    // The byte is printed as a number, since many of these values have no readable character in
    // the test output.
    for (const auto& c : cases) EXPECT_EQ(CDocEditPane::IsSpellWordChar(c.byte), c.inWord) << int(c.byte);
}

}  // namespace
