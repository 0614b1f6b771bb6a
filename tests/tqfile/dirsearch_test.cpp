/*
 * Checks how native error codes become file errors and how folders are searched, counted and
 * described. Files, folders and AppleDouble sidecars are laid out natively first, then looked up
 * through CDiskFile searches or the path-based TQ functions. A search runs from FindFirst through
 * repeated FindNext calls until kFileEOF, which also closes it, so one more FindNext is a program
 * error. Sidecars never appear as entries of their own; their contents show up as Mac type,
 * creator and fork size of the file they belong to.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>

#include "tests/tqfile/fileops_fixture.h"
#include "tqfile/dirsearch.h"
#include "tqfile/paths.h"

namespace {

using qvfiletest::FileTree;
using qvfiletest::ForeignAppleDouble;

TEST(TranslateNativeError, Table) {
    struct Case {
        unsigned long code;
        tFileErrors result;
    };
    // Codes with bits above the low 16 must answer like their low part: 0x00070005 as 5 and
    // 0x10000 + 2 as 2. The rows 4117, 4101 and 4128 are file errors already and pass through
    // unchanged, while 4129 gets the same 4113 as the unknown 99999.
    const Case cases[] = {
        {0, 0},          {2, 4105},       {3, 4105},        {5, 4117},        {0x00070005, 4117}, {32, 4117},
        {18, 4107},      {38, 4107},      {8, 4108},        {80, 4106},       {183, 4106},        {112, 4102},
        {21, 4101},      {107, 4101},     {206, 4103},      {17, 4116},       {19, 4123},         {25, 4128},
        {131, 4128},     {11, 4127},      {193, 4127},      {31, 4101},       {87, 4125},         {267, 4125},
        {53, 4126},      {1392, 4126},    {1393, 4126},     {1455, 4108},     {15, 4119},         {1816, 4121},
        {110, 4111},     {82, 4112},      {50, 4110},       {4117, 4117},     {4101, 4101},       {4128, 4128},
        {4129, 4113},    {99999, 4113},   {145, 4117},      {1331, 4117},     {0x10000 + 2, 4105},
    };
    for (const Case& c : cases) EXPECT_EQ(TranslateNativeError(c.code), c.result) << c.code;
}

class Search : public FileTree {
protected:
    // Runs one search to its end and returns the names as a set, so tests don't depend on the
    // order the folder is read in. The final check tells a normal end from a search that broke off
    // with another error.
    std::set<std::string> ListNames(CDiskFile& f, unsigned long flags = 0) {
        std::set<std::string> names;
        tFindResultsC r;
        tFileErrors e = f.FindFirst(&r, flags);
        while (e == 0) {
            names.insert(r.name);
            e = f.FindNext(&r);
        }
        EXPECT_EQ(e, kFileEOF);
        return names;
    }
};

TEST_F(Search, EmptyFolderAndMissingFile) {
    MakeDir("empty");
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("empty").c_str()), 0);
    tFindResultsC r;
    EXPECT_EQ(f.FindFirst(&r, 0), kFileEOF);
    EXPECT_EQ(f.FindNext(&r), kFileProgramError);  // no search open
    EXPECT_EQ(TQFindOneOnly(Win("missing.txt").c_str(), &r, 0), kFileNotFound);
    // The same path now finds the folder's own entry, where FindFirst looked inside it and found
    // nothing.
    EXPECT_EQ(TQFindOneOnly(Win("empty").c_str(), &r, 0), 0);
    EXPECT_TRUE(r.flags & kFindDirectory);
    EXPECT_EQ(TQFindOneOnly(Win("x").c_str(), nullptr, 0), kFileProgramError);
}

TEST_F(Search, ListsEntriesHidesSidecarsAndEndsCleanly) {
    WriteNative("a.txt", "12345");
    WriteNative("B.DAT", "");
    MakeDir("sub");
    WriteNative("._a.txt", ForeignAppleDouble(0, 0, "fork"));
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win().c_str()), 0);
    EXPECT_EQ(ListNames(f), (std::set<std::string>{"a.txt", "B.DAT", "sub"}));
    tFindResultsC r;
    EXPECT_EQ(f.FindNext(&r), kFileProgramError);  // the listing closed itself

    // A pattern in the name.
    CDiskFile p;
    ASSERT_EQ(p.IByPath(Win().c_str()), 0);
    // The upper-case pattern has to find the lower-case a.txt, so matching ignores case.
    ASSERT_EQ(p.ILastComponent("*.TXT", 0), 0);
    EXPECT_EQ(ListNames(p), (std::set<std::string>{"a.txt"}));
}

TEST_F(Search, EntryFieldsAndMacInformation) {
    WriteNative("doc.txt", "hello world");
    WriteNative("._doc.txt", ForeignAppleDouble(FourCC('T', 'E', 'X', 'T'), FourCC('t', 't', 'x', 't'), "RESOURCEFORK"));
    WriteNative("plain.bin", "0123");
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win().c_str()), 0);
    tFindResultsC r;
    std::map<std::string, tFindResultsC> seen;
    // Three native files give two entries, since the sidecar is folded into doc.txt: 11 data bytes
    // of its own, and 12 resource bytes from the sidecar.
    for (tFileErrors e = f.FindFirst(&r, kFindWithAFPInfo); e == 0; e = f.FindNext(&r)) seen[r.name] = r;
    ASSERT_EQ(seen.size(), 2u);
    const tFindResultsC& doc = seen["doc.txt"];
    EXPECT_EQ(doc.type, FourCC('T', 'E', 'X', 'T'));
    EXPECT_EQ(doc.creator, FourCC('t', 't', 'x', 't'));
    EXPECT_EQ(doc.resourceSize, 12u);
    EXPECT_EQ(doc.dataSize, 11u);
    EXPECT_EQ(doc.flags & kFindDirectory, 0u);
    EXPECT_NE(doc.modified, 0u);
    const tFindResultsC& plain = seen["plain.bin"];
    EXPECT_EQ(plain.type, 0u);
    EXPECT_EQ(plain.creator, 0u);
    EXPECT_EQ(plain.resourceSize, 0u);

    // Without the flag the Mac fields stay 0.
    CDiskFile g;
    ASSERT_EQ(g.IByPath(Win("doc.txt").c_str()), 0);
    ASSERT_EQ(g.FindFirst(&r, 0), 0);
    EXPECT_EQ(r.type, 0u);
    EXPECT_EQ(r.resourceSize, 0u);
    // The length-prefixed form.
    tFindResults pr;
    ASSERT_EQ(g.FindFirst(&pr, kFindWithAFPInfo2), 0);
    // The first byte is the length, 7 here, and the characters start after it.
    EXPECT_EQ(std::string((char*)pr.name + 1, pr.name[0]), "doc.txt");
    EXPECT_EQ(pr.type, FourCC('T', 'E', 'X', 'T'));

    // A damaged sidecar reads as no Mac information, not as a failure.
    WriteNative("._plain.bin", "garbage that is not a header");
    // Starting from 9 shows that the call really stores zeros instead of leaving the variables
    // alone.
    unsigned long rs = 9;
    long type = 9, creator = 9;
    EXPECT_EQ(TQGetAFPInfo(Win("plain.bin").c_str(), &rs, &type, &creator, 0), 0);
    EXPECT_EQ(rs, 0u);
    EXPECT_EQ(type, 0);
}

TEST_F(Search, BigFileSizeAndLongNames) {
    // A sparse file of 5 GB.
    std::string big = Native("big.bin");
    FILE* fp = fopen(big.c_str(), "wb");
    ASSERT_NE(fp, nullptr);
    // Growing the file by ftruncate sets its length without writing 5 GB. That is 5368709120
    // bytes, more than 32 bits hold, so the size must stop at 0xFFFFFFFF; cut to 32 bits it would
    // read as 1 GB.
    ASSERT_EQ(ftruncate(fileno(fp), 5LL * 1024 * 1024 * 1024), 0);
    fclose(fp);
    tFindResultsC r;
    ASSERT_EQ(TQFindOneOnly(Win("big.bin").c_str(), &r, 0), 0);
    EXPECT_EQ(r.dataSize, 0xFFFFFFFFu);
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win("big.bin").c_str()), 0);
    tGenericFileInfo info;
    ASSERT_EQ(f.GetFileInfo(&info, 0), 0);
    EXPECT_EQ(info.dataLength, 0xFFFFFFFFu);

    // A 70-byte name does not fit the record's 63: cut, it would open nothing, so
    // the entry is left out (with a trace); a 63-byte name is listed whole.
    WriteNative(std::string(70, 'L'), "x");
    WriteNative(std::string(63, 'M'), "x");
    CDiskFile d;
    ASSERT_EQ(d.IByPath(Win().c_str()), 0);
    // The pattern matches only the 70-byte name, so leaving that entry out makes the search end at
    // once.
    ASSERT_EQ(d.ILastComponent("L*", 0), 0);
    EXPECT_EQ(d.FindFirst(&r, 0), kFileEOF);
    CDiskFile all;
    ASSERT_EQ(all.IByPath(Win().c_str()), 0);
    EXPECT_EQ(ListNames(all), (std::set<std::string>{"big.bin", std::string(63, 'M')}));
    // Every name listed opens.
    CDiskFile m;
    ASSERT_EQ(m.IByPath(Win(std::string(63, 'M')).c_str()), 0);
    EXPECT_TRUE(m.Exists());
}

TEST_F(Search, FolderCounts) {
    WriteNative("a", "1");
    WriteNative("b", "2");
    WriteNative("._a", ForeignAppleDouble(0, 0, ""));
    MakeDir("d1");
    MakeDir("d2");
    MakeDir("d3");
    CDiskFile f;
    ASSERT_EQ(f.IByPath(Win().c_str()), 0);
    // Values of -1 show that both counts are written. The sidecar is not counted, so three native
    // files give two.
    tFolderCounts c{-1, -1};
    ASSERT_EQ(f.GetFolderCount(0, &c), 0);
    EXPECT_EQ(c.folders, 3);
    EXPECT_EQ(c.files, 2);
    EXPECT_EQ(f.GetFolderCount(0, nullptr), kFileProgramError);
    CDiskFile file;
    ASSERT_EQ(file.IByPath(Win("a").c_str()), 0);
    EXPECT_EQ(file.GetFolderCount(0, &c), kFileNotDirectory);
    // The failed call clears the record; the 3 from the folder above must not survive.
    EXPECT_EQ(c.folders, 0);
}

TEST_F(Search, FileTimeOfPath) {
    WriteNative("t.txt", "x");
    // Less the 2082844800 seconds from 1904 to 1970, the bound 3660000000 is Unix time 1577155200,
    // in the last days of 2019.
    DWORD t = TQGetFileTime(Win("t.txt").c_str(), 0);
    // Seconds since 1904: after 2020 and not in the far future.
    EXPECT_GT(t, 3660000000u);
    // 0 is the answer for a file that can't be found, as there is no separate error result.
    EXPECT_EQ(TQGetFileTime(Win("none").c_str(), 0), 0u);
}

}  // namespace
