/*
 * Tests the lookups that search a chain of six global resource files, where an earlier file hides
 * a later one. ChainTest replaces the globals with the program's module at the end and in-memory
 * files elsewhere, and restores them after each test. A test plugs files into slots, fills them
 * and calls the global functions, so the result shows which file answered. On top of that chain
 * come the tests for single strings, menu labels, accelerator texts and file suffixes. Two tests
 * need no chain: the comparison of resource types and the opening of a file when no reader is
 * installed.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "foundation/handles.h"
#include "foundation/menudesc.h"
#include "foundation/resfile.h"
#include "foundation/reslookup.h"
#include "foundation/resource_chain.h"
#include "foundation/tqstrings.h"
#include "platform/resources.h"
#include "tests/foundation/mem_resfile.h"
#include "tqfile/langfile.h"

namespace {

// Uses the length byte at s[0], so the text needs no terminator.
std::string P(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

std::string LookupHandleText(TQHandle h) {
    auto* p = static_cast<const char*>(TQLock(h, nullptr));
    std::string s(p, TQGetHandleSize(h));
    TQUnLock(h, 0);
    return s;
}

// A picture-like type the program's own resources hold none of.
const TQOSType kPict = FourCC('P', 'I', 'C', 'X');

// Puts the program's module at the end of the chain and in-memory files in the
// other slots; restores the chain afterwards.
class ChainTest : public ::testing::Test {
protected:
    void SetUp() override {
        // TearDown restores by index, so this order and the one there must stay the same.
        saved_ = {gpResMem, gpResFile, gpResRFFile, gpPrefsFile, gpLangFile, gpAppResFile};
        app_ = new CWinResFile;
        app_->IByInstance(QvProgramInstance());
        // An empty slot is skipped by the lookups. Each test starts with the program's module
        // alone and plugs in what it needs.
        gpResMem = gpResFile = gpResRFFile = gpPrefsFile = gpLangFile = nullptr;
        gpAppResFile = app_;
    }
    void TearDown() override {
        gpResMem = saved_[0];
        gpResFile = saved_[1];
        gpResRFFile = saved_[2];
        gpPrefsFile = saved_[3];
        gpLangFile = saved_[4];
        gpAppResFile = saved_[5];
        // The globals have been restored by now, so none of them still points to the file being
        // disposed of.
        app_->Dispose();
    }

    std::vector<CResFile*> saved_;
    CWinResFile* app_ = nullptr;
    // These belong to the fixture and are destroyed after TearDown, so a global left pointing to
    // one of them would dangle.
    MemResFile mem_, doc_, updates_, prefs_, lang_;
};

TEST_F(ChainTest, FirstFileThatHoldsAStringWinsAndGapsFallThrough) {
    gpResFile = &doc_;
    doc_.PutList(161, {"Document title", "DOC"});  // only two items
    Str255 s;
    ASSERT_TRUE(TQGetIndString(s, 161, 1));
    EXPECT_EQ(P(s), "Document title");
    // The document's list 161 has no item 7. The search goes on to the next file instead of
    // failing at the first one that has the list.
    ASSERT_TRUE(TQGetIndString(s, 161, 7));  // count too small: the module's item
    EXPECT_EQ(P(s), "LANG700.REZ");

    // The language file comes before the module, the preferences before both.
    gpLangFile = &lang_;
    lang_.PutList(161, {"a", "b", "c", "d", "e", "f", "LANG701.REZ"});
    ASSERT_TRUE(TQGetIndString(s, 161, 7));
    EXPECT_EQ(P(s), "LANG701.REZ");
    gpPrefsFile = &prefs_;
    prefs_.PutList(161, {"1", "2", "3", "4", "5", "6", "PREFS.REZ"});
    ASSERT_TRUE(TQGetIndString(s, 161, 7));
    EXPECT_EQ(P(s), "PREFS.REZ");

    // The string readers never consult the resource-updates file.
    gpResRFFile = &updates_;
    updates_.PutList(161, {"x", "x", "x", "x", "x", "x", "UPDATES.REZ"});
    ASSERT_TRUE(TQGetIndString(s, 161, 7));
    EXPECT_EQ(P(s), "PREFS.REZ");

    char c[256];
    // The document still wins for item 1, although the preferences now hold one too. The maximum
    // of 3 counts characters without the terminator.
    ASSERT_TRUE(TQGetIndString(c, 161, 1, 3));
    EXPECT_STREQ(c, "Doc");
    // No file in the chain has item 12, so the call fails and leaves an empty string instead of
    // the earlier "Doc".
    EXPECT_FALSE(TQGetIndString(c, 161, 12));
    EXPECT_STREQ(c, "");
}

TEST_F(ChainTest, ModuleAloneAnswersTheProgramStrings) {
    Str255 s;
    ASSERT_TRUE(TQGetIndString(s, 161, 7));
    EXPECT_EQ(P(s), "LANG700.REZ");
    // In the module this is string 999 * 16 + 1 - 1 = 15984.
    ASSERT_TRUE(TQGetIndString(s, 999, 1));
    EXPECT_EQ(P(s), "Ctrl+");
    EXPECT_FALSE(TQGetIndString(s, 161, 16));
}

TEST_F(ChainTest, TypedLookupsSearchAllSixInOrder) {
    gpResMem = &mem_;
    gpResFile = &doc_;
    gpResRFFile = &updates_;
    // Unlike the string readers, the typed lookups do consult the updates file, and they do so
    // ahead of the language file.
    updates_.Put(kPict, 128, "from updates");
    lang_.Put(kPict, 128, "from language file");
    gpLangFile = &lang_;

    TQHandle h = TQGetResource(kPict, 128);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(LookupHandleText(h), "from updates");
    EXPECT_EQ(TQGetResourceSize(kPict, 128), 12);
    // The document comes before the updates file, so its 3-byte resource now hides the 12-byte one
    // in both the handle and the size lookup.
    doc_.Put(kPict, 128, "doc");
    EXPECT_EQ(LookupHandleText(TQGetResource(kPict, 128)), "doc");
    EXPECT_EQ(TQGetResourceSize(kPict, 128), 3);

    TQHandle copy = TQGetDetachedResource(kPict, 128);
    ASSERT_NE(copy, 0u);
    EXPECT_NE(copy, TQGetResource(kPict, 128));
    EXPECT_EQ(LookupHandleText(copy), "doc");
    // The detached copy belongs to the caller, while the attached handles stay with their files.
    TQDispose(&copy);

    EXPECT_EQ(TQGetResource(kPict, 999), 0u);
    EXPECT_EQ(TQGetResourceSize(kPict, 999), -1);
    EXPECT_EQ(TQGetDetachedResource(kPict, 999), 0u);
}

struct EnumLog {
    std::vector<int16_t> ids;
    int stopEvery = 0;  // stop each file after this many
    // Never reset between files. The remainder test in LogEnum still works as long as each file is
    // stopped at a full multiple of stopEvery. It stays at 0 while stopEvery is 0.
    int inFile = 0;
};

// A nonzero result asks for a stop. The id is recorded first, so the item that causes the stop is
// in the log too.
int LogEnum(TQOSType, ConstStringPtr, int16_t id, void* data) {
    auto* log = static_cast<EnumLog*>(data);
    log->ids.push_back(id);
    return log->stopEvery && ++log->inFile % log->stopEvery == 0;
}

TEST_F(ChainTest, EnumerationReleasePurgeAndLoadSkipTheUpdatesFile) {
    gpResMem = &mem_;
    gpResFile = &doc_;
    gpResRFFile = &updates_;
    mem_.Put(kPict, 1, "a");
    mem_.Put(kPict, 2, "b");
    doc_.Put(kPict, 2, "b2");
    updates_.Put(kPict, 3, "c");

    EnumLog all;
    EXPECT_EQ(TQEnumResources(kPict, LogEnum, &all), 3);  // id 2 twice, never id 3
    EXPECT_EQ(all.ids, (std::vector<int16_t>{1, 2, 2}));
    // Without a callback the resources are only counted.
    EXPECT_EQ(TQEnumResources(kPict, nullptr, nullptr), 3);

    EnumLog firstOnly;
    firstOnly.stopEvery = 1;  // a stop ends only the current file
    // The item that causes the stop is counted, so one from each of the two files makes 2.
    EXPECT_EQ(TQEnumResources(kPict, LogEnum, &firstOnly), 2);
    EXPECT_EQ(firstOnly.ids, (std::vector<int16_t>{1, 2}));

    TQHandle docs = doc_.GetResource(kPict, 2);
    // The handle decides which file releases it, not the id: mem_ also holds id 2 and comes first,
    // yet only doc_ may release. On success the caller's handle is set to zero.
    TQReleaseResource(&docs);
    EXPECT_EQ(docs, 0u);
    EXPECT_EQ(mem_.released, 0);
    EXPECT_EQ(doc_.released, 1);
    TQHandle theirs = updates_.GetResource(kPict, 3);
    // The updates file is not asked, so no file accepts the handle and it keeps its value.
    TQReleaseResource(&theirs);
    EXPECT_NE(theirs, 0u);
    EXPECT_EQ(updates_.released, 0);

    TQPurgeResources();
    EXPECT_EQ(mem_.purged, 1);
    EXPECT_EQ(doc_.purged, 1);
    EXPECT_EQ(updates_.purged, 0);

    EXPECT_TRUE(TQLoadResource(mem_.GetResource(kPict, 1)));
    // The handle itself is valid, but it belongs to a file that this call does not search.
    EXPECT_FALSE(TQLoadResource(updates_.GetResource(kPict, 3)));
}

TEST(ResTypeEqualTest, IgnoresAsciiCaseOnly) {
    EXPECT_TRUE(TQResTypeEqual(FourCC('S', 'T', 'R', '#'), FourCC('s', 't', 'r', '#')));
    EXPECT_TRUE(TQResTypeEqual(FourCC('c', 'i', 'c', 'n'), FourCC('C', 'I', 'C', 'N')));
    EXPECT_FALSE(TQResTypeEqual(FourCC('S', 'T', 'R', ' '), FourCC('S', 'T', 'R', '#')));
    // These two bytes are the small and capital form of one letter in Latin-1. They must stay
    // different, because only A to Z are folded.
    EXPECT_FALSE(TQResTypeEqual(FourCC('\xe9', 'a', 'a', 'a'), FourCC('\xc9', 'a', 'a', 'a')));
}

TEST_F(ChainTest, SingleStringsComeFromStrResources) {
    gpResFile = &doc_;
    std::string text = "Hello, world";
    // The resource is a length byte followed by the text, here 12 and "Hello, world".
    doc_.Put(FourCC('S', 'T', 'R', ' '), 300, std::string(1, static_cast<char>(text.size())) + text);
    char c[64];
    ASSERT_TRUE(TQGetSingleString(c, 300, 63));
    EXPECT_STREQ(c, "Hello, world");
    ASSERT_TRUE(TQGetSingleString(c, 300, 5));
    EXPECT_STREQ(c, "Hello");

    TQHandle h = TQGetSingleString(300, 1252);
    ASSERT_NE(h, 0u);
    // The handle form adds a terminating zero to the text, so its size is 12 + 1 = 13.
    EXPECT_EQ(TQGetHandleSize(h), text.size() + 1);
    EXPECT_EQ(LookupHandleText(h), text + std::string(1, '\0'));
    TQDispose(&h);
    EXPECT_EQ(TQGetSingleString(301, 1252), 0u);
}

TEST_F(ChainTest, CorruptStringListsNeverReadPastTheResource) {
    gpResFile = &doc_;
    // Count says 3, but the second string's length runs past the end.
    doc_.Put(FourCC('S', 'T', 'R', '#'), 500, std::string("\x00\x03\x02" "ab" "\x50" "xy", 8));
    Str255 s;
    ASSERT_TRUE(TQGetIndString(s, 500, 1));
    EXPECT_EQ(P(s), "ab");
    EXPECT_FALSE(TQGetIndString(s, 500, 2));
    EXPECT_FALSE(TQGetIndString(s, 500, 3));
    // Items are numbered from 1, so 0 is refused.
    EXPECT_FALSE(TQGetIndString(s, 500, 0));
}

TEST_F(ChainTest, MenuLabelsPickAlternativeAndPlatform) {
    gpResMem = &mem_;
    // With the module out of the chain, a missing label can't be filled in from the program's own
    // strings.
    gpAppResFile = nullptr;  // only the labels below
    // A semicolon separates the alternatives of a label, and inside one a "$" with a letter starts
    // the text for that platform. List 800 holds commands 1 to 16, so command 1 is its first item.
    mem_.PutList(800, {"$wE&xit$mQuit$uQuit$iLogout", "Show &Bcc;Hide &Bcc", "$mAbout", "&Open...", "$m;$wSecond"});
    // Two kinds of failure are kept apart. If the item or the alternative is not found, the output
    // is left alone. If the alternative exists but has no text for the platform, the output
    // becomes empty.
    struct Case {
        int32_t command;
        int16_t alternative;
        int16_t strip;
        char platform;
        // Limits the characters examined in the label, not those written. "Show &Bcc" has 9
        // characters, so a maximum of 9 never reaches the semicolon and alternative 1 is not
        // found.
        int16_t max;
        bool ok;
        const char* want;  // null: output untouched
    } cases[] = {
        {1, 0, 1, 'w', 255, true, "Exit"},
        {1, 0, 0, 'w', 255, true, "E&xit"},
        {1, 0, 1, 0, 255, true, "Exit"},  // platform 0 means w
        {1, 0, 0, 'i', 255, true, "Logout"},
        {1, 0, 0, 'm', 255, true, "Quit"},
        {1, 0, 0, 'x', 255, false, ""},  // other platforms only
        {2, 0, 1, 'w', 255, true, "Show Bcc"},
        {2, 1, 1, 'w', 255, true, "Hide Bcc"},
        {2, 1, 0, 'w', 255, true, "Hide &Bcc"},
        {2, 2, 1, 'w', 255, false, nullptr},
        {2, 1, 1, 'w', 9, false, nullptr},  // the ";" lies beyond the examined 9
        {2, 0, 1, 'w', 6, true, "Show "},   // examined 6: "Show &"
        {3, 0, 1, 'w', 255, false, ""},
        {4, 0, 1, 'w', 255, true, "Open..."},
        {5, 1, 0, 'w', 255, true, "Second"},
        {5, 0, 0, 'w', 255, false, ""},  // an "m" variant never runs into the next alternative
        {17, 0, 1, 'w', 255, false, nullptr},  // list 801 is missing
        {0, 0, 1, 'w', 255, false, nullptr},
    };
    for (const auto& c : cases) {
        Str255 out;
        // A known text beforehand makes it possible to tell an untouched output from an emptied
        // one.
        CtoPstrcpy(out, "untouched");
        EXPECT_EQ(TQGetMenuString(out, c.max, c.command, c.alternative, c.strip, c.platform), c.ok)
            << c.command << "/" << c.alternative << "/" << c.platform;
        EXPECT_EQ(P(out), c.want ? c.want : "untouched") << c.command << "/" << c.alternative << "/" << c.platform;
    }
    // Command 17 is the first item of list 801.
    mem_.PutList(801, {"Seventeen"});
    Str255 out;
    ASSERT_TRUE(TQGetMenuString(out, 255, 17, 0, 1, 'w'));
    EXPECT_EQ(P(out), "Seventeen");
}

class ModifierTest : public ChainTest {
protected:
    void SetUp() override {
        ChainTest::SetUp();
        // The accelerator table is global, so it is emptied before and after each test to keep
        // entries from leaking into other tests.
        gAccelTable.Clear();
    }
    void TearDown() override {
        gAccelTable.Clear();
        ChainTest::TearDown();
    }
    // Appends at the end, so the order of calls is the order of the table. The test relies on this
    // for command 22, which has two entries.
    void Add(uint8_t flags, uint8_t key, uint16_t command, const char* keyName) {
        tAccel& a = gAccelTable.entries[gAccelTable.count++];
        a = tAccel{flags, key, command, nullptr};
        if (keyName) TQCopyCStr(&a.keyName, keyName);
    }
};

TEST_F(ModifierTest, DescribesTheFirstAcceleratorOfACommand) {
    Add(kAccelCtrl | kAccelShift, 'n', 20, nullptr);
    Add(kAccelAlt | kAccelVirtKey, 0x73, 21, "F4");
    Add(0, 'x', 22, nullptr);
    Add(kAccelCtrl, 'y', 22, nullptr);  // the second accelerator of 22 is not shown
    // The full text for command 20 has 15 characters: 13 up to the last plus sign, then the key
    // and the closing bracket. The maxima 8, 13 and 14 cut it at different places. Character keys
    // are shown as capitals, while the virtual key shows its stored name.
    struct Case {
        int32_t command;
        int16_t max;
        const char* want;
    } cases[] = {
        {20, 255, " (Ctrl+Shift+N)"}, {21, 255, " (Alt+F4)"}, {22, 255, " (X)"},
        {23, 255, ""},                // no accelerator
        {20, 4, ""},                  // too short a maximum
        {20, 8, " (Ctrl+S"},          // cut at the maximum; no room for the key or ")"
        {20, 14, " (Ctrl+Shift+N"},   // the key fits, ")" does not
        {20, 13, " (Ctrl+Shift+"},    // the text already has max characters: no key
    };
    for (const auto& c : cases) {
        Str255 out;
        CtoPstrcpy(out, "junk");
        int n = TQGetModifierString(out, c.command, c.max);
        EXPECT_EQ(P(out), c.want) << c.command << "/" << c.max;
        // The return value must equal the length byte, also when the text is empty or cut.
        EXPECT_EQ(n, out[0]);
    }
}

TEST_F(ChainTest, SuffixesMapToCreatorAndType) {
    // Case is ignored and only the last suffix counts, so "archive.txt.bak" is not taken for a
    // text file.
    struct Case {
        const char* name;
        bool ok;
        TQOSType creator;
        TQOSType type;
    } cases[] = {
        {"REPORT.TXT", true, FourCC('t', 't', 'x', 't'), FourCC('T', 'E', 'X', 'T')},
        {"paper.pdf", true, FourCC('C', 'A', 'R', 'O'), FourCC('P', 'D', 'F', ' ')},
        {"photo.JPEG", true, FourCC('o', 'g', 'l', 'e'), FourCC('J', 'P', 'E', 'G')},
        {"page.html", true, FourCC('M', 'O', 'S', 'S'), FourCC('T', 'E', 'X', 'T')},
        {"README", false, FourCC('m', 'd', 'o', 's'), 0},
        {"archive.txt.bak", false, FourCC('m', 'd', 'o', 's'), 0},
        {"txt", false, FourCC('m', 'd', 'o', 's'), 0},  // the suffix needs its full stop
        {"notatxt", false, FourCC('m', 'd', 'o', 's'), 0},
    };
    for (const auto& c : cases) {
        // Both start at 1 so that the failing rows prove the outputs are written then too: the
        // creator becomes 'mdos' and the type 0.
        TQOSType creator = 1, type = 1;
        EXPECT_EQ(TQGetCreatorAndFileType(c.name, &creator, &type), c.ok) << c.name;
        EXPECT_EQ(creator, c.creator) << c.name;
        EXPECT_EQ(type, c.type) << c.name;
        Str255 p;
        CtoPstrcpy(p, c.name);
        EXPECT_EQ(TQGetCreatorAndFileType(p, &creator, &type), c.ok) << c.name;
    }
}

TEST_F(ChainTest, SuffixTableIgnoresMalformedItemsAndStopsAtAGap) {
    gpResMem = &mem_;
    // List 10 is the suffix table, and this one is found before the program's. A valid item is the
    // suffix, an equals sign, four characters of creator and four of type. The first has too long
    // a suffix and the second has no equals sign.
    mem_.PutList(10, {"toolongsuffix=abcdEFGH", "ab-ccccTEXT", "xyz=CCCCTEXT", "", "abc=DDDDTEXT"});
    TQOSType creator = 0, type = 0;
    EXPECT_FALSE(TQGetCreatorAndFileType("a.toolongsuffix", &creator, &type));
    EXPECT_FALSE(TQGetCreatorAndFileType("a.ab-", &creator, &type));
    EXPECT_TRUE(TQGetCreatorAndFileType("a.XYZ", &creator, &type));
    EXPECT_EQ(creator, FourCC('C', 'C', 'C', 'C'));
    // The empty fourth item is a valid, ignored entry, so the fifth still counts.
    EXPECT_TRUE(TQGetCreatorAndFileType("a.abc", &creator, &type));
    EXPECT_EQ(creator, FourCC('D', 'D', 'D', 'D'));
}

TEST_F(ChainTest, AppendFileSuffixUsesTheFirstSuffixOfTheType) {
    // Several suffixes can share a type: both "txt" and "html" stand for 'TEXT', and "txt" is the
    // one appended. The maximum covers the whole name, so with 8 "REPORT" gets only ".t", which
    // still counts as success. An unknown type leaves the name as it was.
    struct Case {
        const char* name;
        int16_t max;
        TQOSType type;
        bool ok;
        const char* want;
    } cases[] = {
        {"REPORT", 255, FourCC('T', 'E', 'X', 'T'), true, "REPORT.txt"},
        {"img", 255, FourCC('J', 'P', 'E', 'G'), true, "img.jpg"},
        {"REPORT", 8, FourCC('T', 'E', 'X', 'T'), true, "REPORT.t"},
        {"REPORT", 255, FourCC('A', 'B', 'C', 'D'), false, "REPORT"},
    };
    for (const auto& c : cases) {
        Str255 p;
        CtoPstrcpy(p, c.name);
        EXPECT_EQ(TQAppendFileSuffix(p, c.max, c.type), c.ok) << c.name;
        EXPECT_EQ(P(p), c.want);
        // Room for 255 characters and the terminator, the largest maximum used above.
        char cs[256];
        std::strcpy(cs, c.name);
        EXPECT_EQ(TQAppendFileSuffix(cs, c.max, c.type), c.ok) << c.name;
        EXPECT_STREQ(cs, c.want);
    }
}

TEST(OpenRezFileTest, WithoutAResourceFileReaderNothingOpens) {
    // The maker is a global setting. The call returns the one it replaces, which must be put back
    // at the end or later tests would run without a reader.
    TQRezFileMaker previous = TQSetRezFileMaker(nullptr);
    EXPECT_EQ(OpenRezFile("LANG700.REZ"), nullptr);
    EXPECT_EQ(OpenRezFile(nullptr), nullptr);
    TQSetRezFileMaker(previous);
}

}  // namespace
