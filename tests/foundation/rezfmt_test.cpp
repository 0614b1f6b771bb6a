// Resource-fork files: the byte layout, editing and committing, damaged files,
// an interrupted commit, and exchange with an independent reader in Python.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "foundation/property.h"
#include "foundation/resource_chain.h"
#include "foundation/rezfmt.h"
#include "foundation/sidecar.h"
#include "foundation/tqstrings.h"
#include "platform/locations.h"
#include "tests/support/test_home.h"
#include "tests/support/unprivileged.h"
#include "tqfile/cfile.h"

namespace {

constexpr TQOSType kSTR = FourCC('S', 'T', 'R', '#');
constexpr TQOSType kTEXT = FourCC('T', 'E', 'X', 'T');
constexpr TQOSType kPICT = FourCC('P', 'I', 'C', 'T');

// A path that cannot be opened gives an empty vector and no error, so a missing file shows up as a
// failed comparison in the calling test.
std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}
// The old content is truncated first, so a shorter image leaves no tail of a longer one. The
// stream closes on return, before the caller goes on to open the file.
void WriteAll(const std::string& path, const std::vector<uint8_t>& v) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(v.data()), static_cast<std::streamsize>(v.size()));
}
// Puts the highest byte first, the order of the header and map fields: 00 00 01 00 gives 256.
// There is no range check, so the caller must know that at + 3 still lies inside v.
uint32_t Be32(const std::vector<uint8_t>& v, size_t at) {
    return (uint32_t(v[at]) << 24) | (uint32_t(v[at + 1]) << 16) | (uint32_t(v[at + 2]) << 8) | v[at + 3];
}
// The counts of types and references read with this are stored less one: 0 stands for one entry,
// and 0xFFFF in the empty file stands for no types.
uint16_t Be16(const std::vector<uint8_t>& v, size_t at) { return uint16_t((v[at] << 8) | v[at + 1]); }
void SetBe32(std::vector<uint8_t>& v, size_t at, uint32_t x) {
    v[at] = uint8_t(x >> 24);
    v[at + 1] = uint8_t(x >> 16);
    v[at + 2] = uint8_t(x >> 8);
    v[at + 3] = uint8_t(x);
}

// Makes a handle with its own copy of the bytes. The tests that pass it to AddResource do not
// dispose of it afterwards; a handle that stays with the test has to go through TQDispose.
TQHandle MakeHandle(const std::string& bytes) {
    TQHandle h = 0;
    TQPtrToHandle(bytes.data(), &h, static_cast<uint32_t>(bytes.size()));
    return h;
}
// Copies the bytes out while the handle is locked. TQLock fills st and TQUnLock needs that same
// value back. A handle of 0 gives a marker text, so that a missing resource cannot pass for an
// empty one, whose text has no characters.
std::string RezHandleText(TQHandle h) {
    if (!h) return "<none>";
    uint8_t st;
    const char* p = static_cast<const char*>(TQLock(h, &st));
    std::string s(p, TQGetHandleSize(h));
    TQUnLock(h, st);
    return s;
}
// Builds a length byte followed by the characters, without a closing zero: "Pic" becomes 3, P, i,
// c. The length has to fit in one byte, so s may have at most 255 characters. Callers use data()
// of the temporary, which lives until the end of the full call expression.
std::vector<uint8_t> P(const char* s) {
    std::vector<uint8_t> v(1, uint8_t(std::strlen(s)));
    v.insert(v.end(), s, s + std::strlen(s));
    return v;
}

// Collects debug output while Capture is the sink. Capture appends, so a message that arrives in
// several pieces can still be found whole; a test clears the string before it installs the sink
// and puts the old sink back afterwards.
std::string gDebug;
void Capture(const char* text) { gDebug += text; }

class RezFmtTest : public ::testing::Test {
protected:
    // The static counter gives each test run by this process a folder of its own, rez1, rez2 and
    // so on, so the same file name in two tests cannot collide. The folder is created before
    // QvWinFolder is asked for its other form, the one FileFor builds its backslash paths on.
    void SetUp() override {
        static std::atomic<int> n{0};
        folder_ = qvtest::Home() + "/rez" + std::to_string(++n);
        std::filesystem::create_directories(folder_);
        ASSERT_TRUE(QvWinFolder(folder_, winFolder_));
    }
    std::string Native(const char* name) const { return folder_ + "/" + name; }
    // Names a file without opening or creating it. The caller owns the result until CreateFile or
    // IByFile takes it over, and otherwise has to call Dispose.
    CFile* FileFor(const char* name, tForkType fork = forkData) {
        CFile* f = NewDiskFile();
        std::string p = winFolder_ + "\\" + name;
        EXPECT_EQ(f->IByPath(p.c_str()), 0);
        f->SetFork(fork);
        return f;
    }
    // A new resource file owned by `rez`.
    void Create(CRezFmt& rez, const char* name, tForkType fork = forkData) {
        CFile* f = FileFor(name, fork);
        ASSERT_EQ(rez.CreateFile(&f, 0, 0), 0);
        EXPECT_EQ(f, nullptr);
    }
    // IByFile gets the address of f and can clear it when it takes the file over. Whatever is
    // still in f afterwards belongs to this method and is disposed of here, so a refused file does
    // not leak its CFile.
    int Open(CRezFmt& rez, const char* name, int flags = 0, tForkType fork = forkData) {
        CFile* f = FileFor(name, fork);
        int e = rez.IByFile(&f, flags);
        if (f) f->Dispose();
        return e;
    }
    std::string folder_, winFolder_;
};

// The 286 bytes are a 256-byte header area and a 30-byte map. Four words, data offset 256, map
// offset 256, data length 0 and map length 30, stand at the start of the file and again at the
// start of the map. With no data the two offsets are equal.
std::vector<uint8_t> ExpectedEmptyFile() {
    std::vector<uint8_t> v(286, 0);
    for (size_t at : {size_t(0), size_t(256)}) {
        SetBe32(v, at + 0, 256);
        SetBe32(v, at + 4, 256);
        SetBe32(v, at + 8, 0);
        SetBe32(v, at + 12, 30);
    }
    // Map bytes 24 and 25 hold the offset of the type list, 28, and bytes 26 and 27 that of the
    // name list, 30, both counted from the start of the map. The type list is then just its
    // two-byte count, and 0xFFFF is zero types less one.
    v[256 + 24] = 0;
    v[256 + 25] = 28;
    v[256 + 27] = 30;
    v[256 + 28] = 0xFF;
    v[256 + 29] = 0xFF;
    return v;
}

TEST_F(RezFmtTest, NewEmptyFileHasTheExactLayoutAndNoTypes) {
    {
        // The writer is destroyed before the bytes are compared, and the second object has to
        // learn everything from the file.
        CRezFmt rez;
        Create(rez, "empty.rez");
    }
    EXPECT_EQ(ReadAll(Native("empty.rez")), ExpectedEmptyFile());
    CRezFmt rez;
    ASSERT_EQ(Open(rez, "empty.rez"), 0);
    int calls = 0;
    // A file without types is not an error for EnumTypes, which returns 0 and makes no calls.
    // EnumResources, asked for a type that is not there, does return an error.
    EXPECT_EQ(rez.EnumTypes([](TQOSType, void* u) { ++*static_cast<int*>(u); return 0; }, &calls), 0);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(rez.EnumResources(kSTR, nullptr, nullptr), kRezErrNoResource);
    EXPECT_EQ(rez.CheckIntegrity(), 0);
}

// Settings documents hold login names and password digests: a new one, its
// sidecar included, is the user's alone, and stays so when it is rewritten.
TEST_F(RezFmtTest, NewFilesArePrivateToTheUser) {
    // A path that cannot be examined gives 0, which fails the comparison with 0600, so a sidecar
    // that was not written is caught as well.
    auto mode = [](const std::string& path) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0u;
    };
    const struct {
        const char* name;
        tForkType fork;
        TQOSType type;
    } cases[] = {{"plain.rez", forkData, 0}, {"typed.rez", forkData, kSTR}, {"forked.rez", forkResource, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRezFmt rez;
        CFile* f = FileFor(c.name, c.fork);
        ASSERT_EQ(rez.CreateFile(&f, c.type, c.type), 0);
        const std::string native = Native(c.name), side = QvSidecarPath(native);
        EXPECT_EQ(mode(native), 0600u);
        // The sidecar is checked for a file that has a type or keeps its resources in the resource
        // fork. Neither holds for plain.rez, so nothing is asserted about a sidecar there.
        if (c.type || c.fork == forkResource) {
            EXPECT_EQ(mode(side), 0600u);
        }
        ASSERT_EQ(rez.AddResource(MakeHandle("\x01x"), kSTR, 128, nullptr), 0);
        ASSERT_EQ(rez.Commit(), 0);
        EXPECT_EQ(mode(native), 0600u);
        if (c.type || c.fork == forkResource) {
            EXPECT_EQ(mode(side), 0600u);
        }
    }
}

TEST_F(RezFmtTest, OneResourceGivesTheDocumentedMap) {
    const std::string data = "\x00\x02\x03one\x03two";
    {
        CRezFmt rez;
        Create(rez, "one.rez");
        ASSERT_EQ(rez.AddResource(MakeHandle(data), kSTR, 128, nullptr), 0);
        ASSERT_EQ(rez.Commit(), 0);
    }
    auto v = ReadAll(Native("one.rez"));
    const uint32_t dataLen = 4 + uint32_t(data.size());
    EXPECT_EQ(Be32(v, 0), 256u);
    EXPECT_EQ(Be32(v, 4), 256u + dataLen);
    EXPECT_EQ(Be32(v, 8), dataLen);
    // The map has 30 bytes up to and including the type count, 8 for the one type entry and 12 for
    // the one reference, 50 together. With no names, the name list starts at that same offset and
    // the file ends there.
    EXPECT_EQ(Be32(v, 12), 30u + 8 + 12);
    EXPECT_EQ(Be32(v, 256), data.size());
    EXPECT_EQ(std::string(v.begin() + 260, v.begin() + 260 + long(data.size())), data);
    const size_t map = 256 + dataLen;
    EXPECT_EQ(std::vector<uint8_t>(v.begin() + long(map), v.begin() + long(map) + 16),
              std::vector<uint8_t>(v.begin(), v.begin() + 16));
    EXPECT_EQ(Be16(v, map + 24), 28);
    EXPECT_EQ(Be16(v, map + 26), 30 + 8 + 12);
    EXPECT_EQ(Be16(v, map + 28), 0);  // one type
    EXPECT_EQ(std::string(v.begin() + long(map) + 30, v.begin() + long(map) + 34), "STR#");
    EXPECT_EQ(Be16(v, map + 34), 0);   // one reference
    // Reference offsets count from the type list and not from the map. Two bytes of count and 8 of
    // type entry give 10, so the reference is at map + 28 + 10 = map + 38, where the id is read
    // next.
    EXPECT_EQ(Be16(v, map + 36), 10);  // first reference offset
    EXPECT_EQ(Be16(v, map + 38), 128);
    EXPECT_EQ(Be16(v, map + 40), 0xFFFF);  // no name
    // This word has the attribute byte on top and the 24-bit data offset below it. Four more bytes
    // complete the 12-byte reference and bring the file to map + 50.
    EXPECT_EQ(Be32(v, map + 42), 0u);      // attributes clear, data at 0
    EXPECT_EQ(v.size(), map + 50);
}

// The cases share one edit.rez and run in table order: a case starts from what the one before it
// committed, so its expected list includes the earlier edits. Moving or removing a case changes
// what the later ones must expect. The result is checked in memory before the commit and again
// through a fresh object.
TEST_F(RezFmtTest, EditsSurviveCommitAndReopenWithPackedData) {
    {
        CRezFmt rez;
        Create(rez, "edit.rez");
        ASSERT_EQ(rez.AddResource(MakeHandle("alpha"), kTEXT, 1, P("First").data()), 0);
        ASSERT_EQ(rez.AddResource(MakeHandle("bravo-bravo"), kTEXT, 2, nullptr), 0);
        ASSERT_EQ(rez.AddResource(MakeHandle("picture"), kPICT, 7, P("Pic").data()), 0);
        ASSERT_EQ(rez.AddResource(MakeHandle("charlie"), kTEXT, 3, P("Third").data()), 0);
        EXPECT_TRUE(rez.IsChanged());
        ASSERT_EQ(rez.Commit(), 0);
        EXPECT_FALSE(rez.IsChanged());
    }
    struct Case {
        const char* what;
        void (*edit)(CRezFmt&);
        std::vector<std::pair<int16_t, std::string>> text;  // TEXT id -> data after reopen
    };
    const Case cases[] = {
        {"grow moves to the end",
         [](CRezFmt& r) {
             // The edit goes through the handle that GetResource returned, and ChangedResource
             // then reports it. The new text has 18 characters, so the stored record grows from 4
             // + 5 to 4 + 18 bytes.
             TQHandle h = r.GetResource(kTEXT, 1);
             ASSERT_NE(h, 0u);
             TQPtrToXHandle("alpha-grown-longer", h, 18);
             ASSERT_EQ(r.ChangedResource(kTEXT, 1), 0);
         },
         {{1, "alpha-grown-longer"}, {2, "bravo-bravo"}, {3, "charlie"}}},
        {"shrink writes in place",
         [](CRezFmt& r) {
             TQHandle h = r.GetResource(kTEXT, 2);
             TQPtrToXHandle("b", h, 1);
             ASSERT_EQ(r.ChangedResource(kTEXT, 2), 0);
         },
         {{1, "alpha-grown-longer"}, {2, "b"}, {3, "charlie"}}},
        {"remove leaves no gap",
         [](CRezFmt& r) { ASSERT_EQ(r.RemoveResource(kTEXT, 3), 0); },
         {{1, "alpha-grown-longer"}, {2, "b"}}},
        {"rename and renumber",
         [](CRezFmt& r) {
             // The name is set before the id changes, because after SetRezID there is no TEXT 2
             // left to name.
             ASSERT_EQ(r.SetRezName(kTEXT, 2, P("Second").data()), 0);
             ASSERT_EQ(r.SetRezName(kTEXT, 1, P("").data()), 0);
             ASSERT_EQ(r.SetRezID(kTEXT, 2, 20), 0);
         },
         {{1, "alpha-grown-longer"}, {20, "b"}}},
        {"change of type",
         [](CRezFmt& r) { ASSERT_EQ(r.SetRezType(kPICT, 7, kTEXT), 0); },
         {{1, "alpha-grown-longer"}, {20, "b"}, {7, "picture"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        {
            CRezFmt rez;
            ASSERT_EQ(Open(rez, "edit.rez"), 0);
            c.edit(rez);
            EXPECT_EQ(rez.CheckIntegrity(), 0);
            ASSERT_EQ(rez.Commit(), 0);
        }
        CRezFmt rez;
        ASSERT_EQ(Open(rez, "edit.rez"), 0);
        EXPECT_EQ(rez.CheckIntegrity(), 0);
        std::vector<std::pair<int16_t, std::string>> seen;
        // The callback is a lambda without captures, so the file object and the result list reach
        // it through the void pointer.
        struct Ctx {
            CRezFmt* rez;
            std::vector<std::pair<int16_t, std::string>>* seen;
        } ctx{&rez, &seen};
        ASSERT_EQ(rez.EnumResources(
                      kTEXT,
                      [](TQOSType t, int16_t id, ConstStringPtr, void* u) {
                          auto* x = static_cast<Ctx*>(u);
                          x->seen->emplace_back(id, RezHandleText(x->rez->GetResource(t, id)));
                          return 0;
                      },
                      &ctx),
                  0);
        auto want = c.text;
        // Sorting both lists keeps the test independent of the order in which the references are
        // stored.
        std::sort(want.begin(), want.end());
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, want);
        // Data packed without gaps: the data length is the sum of the records.
        uint32_t sum = 0;
        // A record is a 4-byte length followed by the bytes. After the first case that is (4 + 18)
        // + (4 + 11) + (4 + 7) for the texts and 4 + 7 for the picture, 59 in total, which puts
        // the map at 256 + 59 = 315.
        for (auto& [id, text] : c.text) sum += 4 + uint32_t(text.size());
        // The last case turns the picture into a TEXT resource that c.text already lists, so it
        // must not be counted a second time: 22 + 5 + 11 = 38. The conversion to std::string makes
        // this a comparison of characters and not of two addresses.
        const bool pictLeft = std::string(c.what) != "change of type";
        if (pictLeft) sum += 4 + 7;
        EXPECT_EQ(uint32_t(rez.Header()[2]), sum);
        EXPECT_EQ(rez.Header()[1], 256 + rez.Header()[2]);
    }
    CRezFmt rez;
    ASSERT_EQ(Open(rez, "edit.rez"), 0);
    Str255 name;
    EXPECT_EQ(rez.GetRezName(kTEXT, 20, name), 0);
    EXPECT_EQ(std::string(name + 1, name + 1 + name[0]), "Second");
    // An empty name is reported as a success with length 0, not as an error.
    EXPECT_EQ(rez.GetRezName(kTEXT, 1, name), 0);
    EXPECT_EQ(name[0], 0);
    EXPECT_EQ(rez.GetRezName(kTEXT, 7, name), 0);
    EXPECT_EQ(std::string(name + 1, name + 1 + name[0]), "Pic");
    EXPECT_EQ(RezHandleText(rez.GetNamedResource(kTEXT, P("second").data())), "b");  // names ignore case
    // The change of type took the name along, so "Pic" is now found under TEXT 7 and the old type
    // no longer knows the id.
    EXPECT_EQ(rez.GetRezName(kPICT, 7, name), kRezErrNoResource);
}

TEST_F(RezFmtTest, DuplicatesPurgingAndDetachedCopies) {
    CRezFmt rez;
    Create(rez, "dup.rez");
    ASSERT_EQ(rez.AddResource(MakeHandle("first"), kTEXT, 5, nullptr), 0);
    ASSERT_EQ(rez.AddResource(MakeHandle("second"), kTEXT, 5, nullptr), 0);
    ASSERT_EQ(rez.Commit(), 0);
    // Two resources may have the same type and id. Both are counted, while look-ups by id answer
    // with the one added first.
    EXPECT_EQ(rez.ReferenceCount(), 2);
    TQHandle h = rez.GetResource(kTEXT, 5);
    EXPECT_EQ(RezHandleText(h), "first");
    EXPECT_EQ(rez.GetResourceSize(kTEXT, 5), 5);

    // Purging drops the bytes and leaves the handle value in use, so a holder of h can go on using
    // it after a reload. The commit above has to come first, because the bytes are read back from
    // the file.
    rez.PurgeAllResources();
    EXPECT_TRUE(TQIsPurged(h));
    EXPECT_EQ(rez.GetResource(kTEXT, 5), h);  // the same handle, reloaded
    EXPECT_EQ(RezHandleText(h), "first");

    // Detaching hands the loaded handle over; the file then reads a new one.
    TQHandle d = rez.GetDetachedResource(kTEXT, 5);
    EXPECT_EQ(d, h);
    // A detached handle belongs to the caller, who has to dispose of it; the resource itself stays
    // in the file.
    TQDispose(&d);
    TQHandle again = rez.GetResource(kTEXT, 5);
    EXPECT_NE(again, 0u);
    EXPECT_EQ(RezHandleText(again), "first");
    TQHandle copy = rez.GetDetachedResource(kTEXT, 5);
    EXPECT_EQ(copy, again);
    TQDispose(&copy);
    // Nothing is loaded at this point, since the previous copy was detached. The call has to read
    // the data from the file before it can hand it over.
    TQHandle fresh = rez.GetDetachedResource(kTEXT, 5);
    EXPECT_NE(fresh, 0u);
    EXPECT_EQ(RezHandleText(fresh), "first");
    TQDispose(&fresh);
    again = rez.GetResource(kTEXT, 5);
    // The handle is passed by address and set to 0 on success, so the caller is not left with a
    // value that no longer belongs to it.
    EXPECT_EQ(rez.ReleaseAResource(&again), 0);
    EXPECT_EQ(again, 0u);
    TQHandle foreign = MakeHandle("x");
    // A handle that did not come from this file is refused and stays with the caller, which is why
    // it is disposed of on the next line.
    EXPECT_EQ(rez.ReleaseAResource(&foreign), kRezErrNoResource);
    TQDispose(&foreign);
    EXPECT_EQ(rez.GetRezID(kTEXT, P("x").data(), nullptr), kFileNotImplemented);
}

TEST_F(RezFmtTest, ReleasingAChangedResourceKeepsTheChange) {
    {
        CRezFmt rez;
        Create(rez, "rel.rez");
        ASSERT_EQ(rez.AddResource(MakeHandle("old"), kTEXT, 1, nullptr), 0);
        ASSERT_EQ(rez.Commit(), 0);
        TQHandle h = rez.GetResource(kTEXT, 1);
        TQPtrToXHandle("new!", h, 4);
        ASSERT_EQ(rez.ChangedResource(kTEXT, 1), 0);
        // The release falls between marking the change and committing it, when the handle has the
        // new bytes and the file still has "old". If the release dropped them, the reopened file
        // would give "old".
        ASSERT_EQ(rez.ReleaseAResource(&h), 0);
        ASSERT_EQ(rez.Commit(), 0);
    }
    CRezFmt rez;
    ASSERT_EQ(Open(rez, "rel.rez"), 0);
    EXPECT_EQ(RezHandleText(rez.GetResource(kTEXT, 1)), "new!");
}

TEST_F(RezFmtTest, DamagedFilesAreRefused) {
    {
        CRezFmt rez;
        Create(rez, "good.rez");
        ASSERT_EQ(rez.AddResource(MakeHandle("payload"), kTEXT, 1, P("N").data()), 0);
        ASSERT_EQ(rez.Commit(), 0);
    }
    // One TEXT resource of 7 bytes named N makes a record of 4 + 7 = 11 bytes at 256, so the map
    // starts at 267. Its 52 bytes are the 50 for one type and one reference plus 2 for the name.
    const auto good = ReadAll(Native("good.rez"));
    const size_t map = Be32(good, 4);
    struct Case {
        const char* what;
        // The function changes a copy of the good bytes. It also gets the offset of the map, so a
        // map field is addressed as m plus its place in the map.
        void (*damage)(std::vector<uint8_t>&, size_t map);
        int open;          // IByFile result
        const char* note;  // debug output expected (or "")
    };
    const Case cases[] = {
        {"map offset beyond the file", [](std::vector<uint8_t>& v, size_t) { SetBe32(v, 4, uint32_t(v.size() + 10)); },
         kRezErrDamaged, ""},
        {"negative data length", [](std::vector<uint8_t>& v, size_t) { SetBe32(v, 8, 0x80000000u); }, kRezErrDamaged, ""},
        {"data area inside the header", [](std::vector<uint8_t>& v, size_t) { SetBe32(v, 0, 4); }, kRezErrDamaged, ""},
        {"map inside the header", [](std::vector<uint8_t>& v, size_t) { SetBe32(v, 4, 8); }, kRezErrDamaged, ""},
        {"truncated map", [](std::vector<uint8_t>& v, size_t m) { v.resize(m + 20); }, kRezErrDamaged, ""},
        {"short header", [](std::vector<uint8_t>& v, size_t) { v.resize(10); }, kFileEOF, ""},
        {"name list longer than needed", [](std::vector<uint8_t>& v, size_t) { v.push_back(3); }, kFileCantOpen,
         "CRezFmt: Name/Ref size mismatch\n"},
        {"type count beyond the references",
         [](std::vector<uint8_t>& v, size_t m) {
             // The count takes two bytes, and 0x7F in the high one claims 0x7F00 + 1 = 32513
             // references where the map has one.
             v[m + 34] = 0x7F;  // count - 1 of the only type
         },
         kRezErrDamaged, ""},
        {"type count beyond the list",
         [](std::vector<uint8_t>& v, size_t m) {
             // 0x7FFF, stored less one, claims 32768 types, while the list has a single 8-byte
             // entry.
             v[m + 28] = 0x7F;  // types - 1
             v[m + 29] = 0xFF;
         },
         kRezErrDamaged, ""},
        {"type count one past the list",
         [](std::vector<uint8_t>& v, size_t m) { v[m + 29] = 0x01; }, kRezErrDamaged, ""},
        {"name-list offset beyond the file",
         [](std::vector<uint8_t>& v, size_t m) {
             // This puts the start of the name list 32767 bytes into a map that is 52 bytes long.
             v[m + 26] = 0x7F;
             v[m + 27] = 0xFF;
         },
         kRezErrDamaged, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto bad = good;
        c.damage(bad, map);
        WriteAll(Native("bad.rez"), bad);
        gDebug.clear();
        TQDebugSink old = TQSetDebugSink(Capture);
        CRezFmt rez;
        EXPECT_EQ(Open(rez, "bad.rez"), c.open);
        TQSetDebugSink(old);
        // An empty note means that the debug text is not checked, not that there must be none.
        if (c.note[0]) {
            EXPECT_NE(gDebug.find(c.note), std::string::npos) << gDebug;
        }
        // An object whose open failed still has to answer look-ups, with no resource as the
        // result.
        EXPECT_EQ(rez.GetResource(kTEXT, 1), 0u);
        EXPECT_EQ(ReadAll(Native("bad.rez")), bad);  // a refused file is left alone
    }
    // A resource whose stored length runs past the end, or past the data area into
    // the map, is not allocated or read.
    for (uint32_t length : {0x7FFFFFF0u, uint32_t(7 + 10)}) {
        SCOPED_TRACE(length);
        auto bad = good;
        SetBe32(bad, 256, length);
        WriteAll(Native("bad.rez"), bad);
        CRezFmt rez;
        // A wrong record length does not stop the file from opening. It concerns one resource and
        // shows when that one is asked for, as handle 0 and size -1.
        ASSERT_EQ(Open(rez, "bad.rez"), 0);
        EXPECT_EQ(rez.GetResource(kTEXT, 1), 0u);
        EXPECT_EQ(rez.GetResourceSize(kTEXT, 1), -1);
    }
}

// Two references naming one stored name: removing either would leave the other
// naming nothing, so such a map is refused at open and the file left alone.
TEST_F(RezFmtTest, ReferencesSharingANameAreRefused) {
    {
        CRezFmt rez;
        Create(rez, "names.rez");
        ASSERT_EQ(rez.AddResource(MakeHandle("one"), kTEXT, 1, P("N").data()), 0);
        ASSERT_EQ(rez.AddResource(MakeHandle("two"), kTEXT, 2, P("M").data()), 0);
        ASSERT_EQ(rez.Commit(), 0);
    }
    auto file = ReadAll(Native("names.rez"));
    const size_t map = Be32(file, 4);
    const size_t types = map + Be16(file, map + 24);
    // After the type count, a type entry has 4 bytes of type, 2 of count and 2 of reference
    // offset, hence + 2 + 6. The offset counts from the type list. References follow one another
    // every 12 bytes, with the id in bytes 0 and 1 and the name offset in bytes 2 and 3.
    const size_t refs = types + Be16(file, types + 2 + 6);
    // The two ids prove that the computed offsets really point at the references. Without this, a
    // wrong offset would damage some other field and the file might be refused for another reason.
    ASSERT_EQ(Be16(file, refs), 1);
    ASSERT_EQ(Be16(file, refs + 12), 2);
    file[refs + 12 + 2] = file[refs + 2];  // the second names the first's name
    file[refs + 12 + 3] = file[refs + 3];
    WriteAll(Native("names.rez"), file);
    gDebug.clear();
    TQDebugSink old = TQSetDebugSink(Capture);
    CRezFmt rez;
    EXPECT_EQ(Open(rez, "names.rez"), kFileCantOpen);
    TQSetDebugSink(old);
    EXPECT_NE(gDebug.find("CRezFmt: Names overlap\n"), std::string::npos) << gDebug;
    EXPECT_EQ(ReadAll(Native("names.rez")), file);
}

// Attribute bits that only mark this process's edits, found stored in a file:
// an edit of another resource must not drop or rewrite that one, and what is
// committed must open again with everything in it.
TEST_F(RezFmtTest, StoredEditMarksAreNotTakenForEdits) {
    {
        CRezFmt rez;
        Create(rez, "marks.rez");
        ASSERT_EQ(rez.AddResource(MakeHandle("one"), kTEXT, 1, nullptr), 0);
        ASSERT_EQ(rez.AddResource(MakeHandle("two"), kTEXT, 2, nullptr), 0);
        ASSERT_EQ(rez.AddResource(MakeHandle("list"), kSTR, 5, nullptr), 0);
        ASSERT_EQ(rez.Commit(), 0);
    }
    auto file = ReadAll(Native("marks.rez"));
    const size_t map = Be32(file, 4);
    const size_t types = map + Be16(file, map + 24);
    int marked = 0;
    // The stored counts are one less than the real ones, so both loops include the stored value.
    // The TEXT entry is searched for by its code, because the order of the types in the list is
    // not assumed.
    for (int t = 0; t <= Be16(file, types); ++t) {
        const size_t entry = types + 2 + 8 * size_t(t);
        if (Be32(file, entry) != kTEXT) continue;
        for (int r = 0; r <= Be16(file, entry + 4); ++r) {
            // Byte 4 of a reference is its attribute byte. The three bytes behind it hold the data
            // offset and stay as they are, so the resources can still be read.
            file[types + Be16(file, entry + 6) + 12 * size_t(r) + 4] = 0x82;  // removed and changed
            ++marked;
        }
    }
    ASSERT_EQ(marked, 2);
    WriteAll(Native("marks.rez"), file);
    {
        CRezFmt rez;
        ASSERT_EQ(Open(rez, "marks.rez"), 0);
        // The edit concerns STR# alone, but the commit writes the map again, and the marked TEXT
        // references have to come through it complete.
        ASSERT_EQ(rez.RemoveResource(kSTR, 5), 0);
        ASSERT_EQ(rez.Commit(), 0);
    }
    CRezFmt back;
    ASSERT_EQ(Open(back, "marks.rez"), 0);
    EXPECT_EQ(back.CheckIntegrity(), 0);
    EXPECT_EQ(RezHandleText(back.GetResource(kTEXT, 1)), "one");
    EXPECT_EQ(RezHandleText(back.GetResource(kTEXT, 2)), "two");
    EXPECT_EQ(back.GetResource(kSTR, 5), 0u);
}

TEST_F(RezFmtTest, TooLargeResourceIsLeftOutAndTheRestWritten) {
    // Held by pointer so that the object can be destroyed in the middle of the test, before the
    // file is opened a second time.
    auto rezPtr = std::make_unique<CRezFmt>();
    CRezFmt& rez = *rezPtr;
    Create(rez, "big.rez");
    // 0x1000000 is 16,777,216 bytes, one more than three bytes can count. A reference has three
    // bytes for its data offset, next to the attribute byte.
    TQHandle big = TQNewHandle(0x1000000);
    ASSERT_NE(big, 0u);
    ASSERT_EQ(rez.AddResource(big, kPICT, 1, nullptr), 0);
    ASSERT_EQ(rez.AddResource(MakeHandle("small"), kTEXT, 2, nullptr), 0);
    gDebug.clear();
    TQDebugSink old = TQSetDebugSink(Capture);
    // An error from this commit does not mean that nothing was written: the smaller resource is in
    // the file afterwards, and the object goes on reporting a change for the one left out.
    EXPECT_EQ(rez.Commit(), kRezErrTooLarge);
    TQSetDebugSink(old);
    EXPECT_NE(gDebug.find(" ** TOO LARGE **"), std::string::npos);
    EXPECT_TRUE(rez.IsChanged());  // the big one still waits
    rezPtr.reset();
    CRezFmt back;
    ASSERT_EQ(Open(back, "big.rez", 1), 0);
    EXPECT_EQ(RezHandleText(back.GetResource(kTEXT, 2)), "small");
}

TEST_F(RezFmtTest, CacheWithoutFileAndCharsetResource) {
    // Without a file the object is a store in memory: adding and looking up work as usual, and
    // Commit fails because there is no file to write to.
    CRezFmt cache;
    ASSERT_EQ(cache.InitCache(), 0);
    ASSERT_EQ(cache.AddResource(MakeHandle("mem"), kTEXT, 9, nullptr), 0);
    EXPECT_EQ(RezHandleText(cache.GetResource(kTEXT, 9)), "mem");
    EXPECT_EQ(cache.Commit(), kFileNotFound);

    {
        CRezFmt rez;
        Create(rez, "cs.rez");
        rez.SetSrcCharset(1251);  // commits at once
        EXPECT_FALSE(rez.IsChanged());
    }
    CRezFmt rez;
    ASSERT_EQ(Open(rez, "cs.rez", 1), 0);
    EXPECT_EQ(rez.GetSrcCharset(), 1251);
    // The charset number is kept as two bytes, high byte first: 0x04E3 is 4 * 256 + 227 = 1251.
    EXPECT_EQ(RezHandleText(rez.GetResource(FourCC('T', 'Q', 'c', 's'), 0)), std::string("\x04\xE3", 2));
}

TEST_F(RezFmtTest, ResourceForkFileKeepsTypeAndCreator) {
    CFile* f = FileFor("forked.doc", forkResource);
    CRezFmt rez;
    // CreateFile takes the creator first and the type second. Swapped arguments would still create
    // the file and would show only in the two comparisons of gi below.
    ASSERT_EQ(rez.CreateFile(&f, FourCC('Q', 'V', 'C', 'L'), FourCC('Q', 'S', 'E', 'T')), 0);
    ASSERT_EQ(rez.AddResource(MakeHandle("in the fork"), kTEXT, 1, nullptr), 0);
    ASSERT_EQ(rez.Commit(), 0);
    rez.InitCache();  // closes the file
    EXPECT_EQ(std::filesystem::file_size(Native("forked.doc")), 0u);  // the data fork stays empty
    // A second CFile on the same path reads type and creator from disk, independently of the
    // object that wrote them.
    CFile* info = FileFor("forked.doc");
    tGenericFileInfo gi{};
    ASSERT_EQ(info->GetFileInfo(&gi, kFindWithAFPInfo), 0);
    EXPECT_EQ(gi.type, FourCC('Q', 'S', 'E', 'T'));
    EXPECT_EQ(gi.creator, FourCC('Q', 'V', 'C', 'L'));
    info->Dispose();
    CRezFmt back;
    ASSERT_EQ(Open(back, "forked.doc", 0, forkResource), 0);
    EXPECT_EQ(RezHandleText(back.GetResource(kTEXT, 1)), "in the fork");
}

TEST_F(RezFmtTest, BaseOffsetReadsAnEmbeddedFileAndCommitsInPlace) {
    {
        CRezFmt rez;
        Create(rez, "inner.rez");
        ASSERT_EQ(rez.AddResource(MakeHandle("embedded"), kTEXT, 4, nullptr), 0);
        ASSERT_EQ(rez.Commit(), 0);
    }
    auto inner = ReadAll(Native("inner.rez"));
    // A complete resource file goes behind 100 bytes of filler. The filler has a value that is
    // easy to recognise, so a write that strays in front of the base is noticed at the end.
    std::vector<uint8_t> outer(100, 0xAB);
    outer.insert(outer.end(), inner.begin(), inner.end());
    WriteAll(Native("outer.bin"), outer);
    CFile* f = FileFor("outer.bin");
    ASSERT_EQ(f->Open(fsRead | fsWrite, shareDenyWrite), 0);
    {
        CRezFmt rez;
        // The base has to be known before IByOpenFile reads the header, which here starts at byte
        // 100 of the outer file.
        rez.SetRezBaseOffset(100, -1);
        ASSERT_EQ(rez.IByOpenFile(f), 0);
        EXPECT_EQ(RezHandleText(rez.GetResource(kTEXT, 4)), "embedded");
        int32_t off = 0, len = 0;
        ASSERT_EQ(rez.GetRezFileInfo(kTEXT, 4, nullptr, &off, &len), 0);
        // The reported offset counts from the base: 256 bytes of header area and the 4-byte length
        // give 260, which is byte 360 of outer.bin. The length of 8 is that of the text without
        // its length word.
        EXPECT_EQ(off, 256 + 4);
        EXPECT_EQ(len, 8);
        ASSERT_EQ(rez.AddResource(MakeHandle("more"), kTEXT, 5, nullptr), 0);
        ASSERT_EQ(rez.Commit(), 0);
    }
    // IByOpenFile got the pointer by value, where IByFile gets its address, and f remains with the
    // test. It is closed after rez is gone, because rez still uses it for the commit.
    f->Close();
    f->Dispose();
    auto after = ReadAll(Native("outer.bin"));
    EXPECT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + 100), std::vector<uint8_t>(100, 0xAB));
    // What follows the filler must be a resource file in its own right, so it is cut out and
    // opened without a base.
    std::vector<uint8_t> innerAfter(after.begin() + 100, after.end());
    WriteAll(Native("inner2.rez"), innerAfter);
    CRezFmt back;
    ASSERT_EQ(Open(back, "inner2.rez", 1), 0);
    EXPECT_EQ(RezHandleText(back.GetResource(kTEXT, 5)), "more");
}

// ---------------------------------------------------------------------------
// A commit killed half-way leaves the old file or the new one, whole.

int gPipe = -1;
int gPauseStage = 0;
// The commit hook of the child process. At the chosen stage it sends the digit of that stage
// through the pipe and then sleeps for good, which lets the parent kill it at a known point. Other
// stages pass without effect.
void PauseAt(int stage) {
    if (stage != gPauseStage) return;
    char c = char('0' + stage);
    (void)!write(gPipe, &c, 1);
    for (;;) pause();
}

TEST_F(RezFmtTest, KilledCommitLeavesOldOrNewFileWhole) {
    {
        CRezFmt rez;
        Create(rez, "crash.rez");
        ASSERT_EQ(rez.AddResource(MakeHandle(std::string(5000, 'o')), kTEXT, 1, nullptr), 0);
        ASSERT_EQ(rez.Commit(), 0);
    }
    const auto before = ReadAll(Native("crash.rez"));
    struct Case {
        int stage;
        bool expectNew;
    };
    // Stages 1 and 2 must leave the old file and stage 3 the new one, so the new file takes its
    // place between the second and third call of the hook.
    for (const Case c : {Case{1, false}, Case{2, false}, Case{3, true}}) {
        SCOPED_TRACE(c.stage);
        // Puts the starting image back, so that a round does not build on what the previous one
        // left behind.
        WriteAll(Native("crash.rez"), before);
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            close(fds[0]);
            gPipe = fds[1];
            gPauseStage = c.stage;
            // The hook is set after the fork, so it exists in the child's memory alone and commits
            // in the parent run without it.
            CRezFmt::sCommitHook = PauseAt;
            CRezFmt rez;
            // The child leaves through _exit, which skips the exit work of the test program it was
            // copied from. Code 3 means that the open failed and 4 that the commit came back.
            if (Open(rez, "crash.rez") != 0) _exit(3);
            TQHandle h = rez.GetResource(kTEXT, 1);
            std::string grown(200000, 'n');
            TQPtrToXHandle(grown.data(), h, uint32_t(grown.size()));
            rez.ChangedResource(kTEXT, 1);
            rez.AddResource(MakeHandle(std::string(100000, 'x')), kPICT, 2, nullptr);
            rez.Commit();
            _exit(4);  // the hook never returns
        }
        // The parent has to close its copy of the writing end. If the child ends early, the read
        // below then sees the end of the pipe and fails, where it would otherwise wait for ever.
        close(fds[1]);
        char got = 0;
        ASSERT_EQ(read(fds[0], &got, 1), 1) << "the child never reached the stage";
        EXPECT_EQ(got, char('0' + c.stage));
        // The byte has arrived, so the child is inside the hook. SIGKILL cannot be caught, so
        // nothing in the child gets to finish or undo the commit.
        kill(pid, SIGKILL);
        int status = 0;
        waitpid(pid, &status, 0);
        close(fds[0]);
        // Tells a child that was killed from one that ended by itself with code 3 or 4.
        EXPECT_TRUE(WIFSIGNALED(status));

        CRezFmt rez;
        ASSERT_EQ(Open(rez, "crash.rez", 1), 0);
        EXPECT_EQ(rez.CheckIntegrity(), 0);
        // The killed commit's temporary copy is gone once the file is opened again.
        for (const auto& entry : std::filesystem::directory_iterator(folder_))
            EXPECT_NE(entry.path().filename().string().rfind("._~", 0), 0u) << entry.path();
        if (c.expectNew) {
            EXPECT_EQ(RezHandleText(rez.GetResource(kTEXT, 1)), std::string(200000, 'n'));
            EXPECT_EQ(rez.GetResourceSize(kPICT, 2), 100000);
        } else {
            EXPECT_EQ(ReadAll(Native("crash.rez")), before);
            EXPECT_EQ(RezHandleText(rez.GetResource(kTEXT, 1)), std::string(5000, 'o'));
        }
    }
}

// Look-ups go through an index of the map: every kind of edit must leave them
// answering what a search of the lists would.
TEST_F(RezFmtTest, LookupsFollowEveryEditOfTheMap) {
    CRezFmt rez;
    Create(rez, "index.rez");
    for (int i = 0; i < 40; ++i)
        ASSERT_EQ(rez.AddResource(MakeHandle("t" + std::to_string(i)), kTEXT, int16_t(i), nullptr), 0);
    ASSERT_EQ(rez.AddResource(MakeHandle("p"), kPICT, 5, P("Picture").data()), 0);
    ASSERT_EQ(rez.Commit(), 0);
    EXPECT_EQ(RezHandleText(rez.GetResource(kTEXT, 39)), "t39");
    EXPECT_EQ(RezHandleText(rez.GetNamedResource(kPICT, P("picture").data())), "p");  // names compare in any case

    // A removed reference stays in the lists until the commit, so the look-up has to pass over it
    // while its neighbours are still found.
    ASSERT_EQ(rez.RemoveResource(kTEXT, 3), 0);
    EXPECT_EQ(rez.GetResource(kTEXT, 3), 0u);
    EXPECT_EQ(RezHandleText(rez.GetResource(kTEXT, 4)), "t4");
    // A new id has to change two answers: the old one finds nothing, and the new one finds the
    // same data. An index that was not brought up to date would fail one of the two. The changes
    // of type and name below are tested in the same way.
    ASSERT_EQ(rez.SetRezID(kTEXT, 4, 400), 0);
    EXPECT_EQ(rez.GetResource(kTEXT, 4), 0u);
    EXPECT_EQ(RezHandleText(rez.GetResource(kTEXT, 400)), "t4");
    ASSERT_EQ(rez.SetRezType(kTEXT, 5, kSTR), 0);
    EXPECT_EQ(rez.GetResource(kTEXT, 5), 0u);
    EXPECT_EQ(RezHandleText(rez.GetResource(kSTR, 5)), "t5");
    ASSERT_EQ(rez.SetRezName(kPICT, 5, P("Renamed").data()), 0);
    EXPECT_EQ(rez.GetNamedResource(kPICT, P("Picture").data()), 0u);
    EXPECT_EQ(RezHandleText(rez.GetNamedResource(kPICT, P("RENAMED").data())), "p");
    // A duplicate id: the first one stays the one found.
    ASSERT_EQ(rez.AddResource(MakeHandle("second 7"), kTEXT, 7, nullptr), 0);
    EXPECT_EQ(RezHandleText(rez.GetResource(kTEXT, 7)), "t7");
    ASSERT_EQ(rez.AddResource(MakeHandle("new"), FourCC('N', 'E', 'W', ' '), 1, nullptr), 0);
    EXPECT_EQ(RezHandleText(rez.GetResource(FourCC('N', 'E', 'W', ' '), 1)), "new");
    ASSERT_EQ(rez.Commit(), 0);  // drops the removed reference: indices move
    // Ids 3, 4, 5 and 7 were removed, renumbered, retyped or duplicated above. The resources from
    // 8 up were not edited, but the list they are in has lost an entry in front of them, so
    // positions remembered from before the commit would be wrong.
    for (int i = 8; i < 40; ++i) EXPECT_EQ(RezHandleText(rez.GetResource(kTEXT, int16_t(i))), "t" + std::to_string(i));
    EXPECT_EQ(RezHandleText(rez.GetResource(kSTR, 5)), "t5");
    EXPECT_EQ(RezHandleText(rez.GetResource(FourCC('N', 'E', 'W', ' '), 1)), "new");
    EXPECT_EQ(RezHandleText(rez.GetNamedResource(kPICT, P("renamed").data())), "p");
}

// The hooks are plain functions that receive the stage and nothing else, so the folder of the
// running test reaches them through this variable. It has to be set before the hook is installed.
std::string gFolder;
void BlockTheRename(int stage) {
    // A folder where the file was: the rename over it fails.
    if (stage != 2) return;
    // The object that has the file open is not disturbed, since on a POSIX system an open
    // descriptor follows the file and not its name. A regular file cannot be renamed over a
    // directory, which makes that step of the commit fail.
    std::filesystem::rename(gFolder + "/swap.rez", gFolder + "/swap.away");
    std::filesystem::create_directory(gFolder + "/swap.rez");
}

TEST_F(RezFmtTest, FailedRenameKeepsTheMapOfTheOldFile) {
    auto owned = std::make_unique<CRezFmt>();
    CRezFmt& rez = *owned;
    Create(rez, "swap.rez");
    ASSERT_EQ(rez.AddResource(MakeHandle(std::string(3000, 'a')), kTEXT, 1, nullptr), 0);
    ASSERT_EQ(rez.AddResource(MakeHandle("second"), kTEXT, 2, nullptr), 0);
    ASSERT_EQ(rez.Commit(), 0);
    // With nothing loaded, "second" has to be read from the file after the failed commit. In the
    // old file its record lies behind the 4 + 3000 bytes of the first one; in the new file that
    // record is gone and the offset smaller. A map that had already taken over the new offsets
    // would read the wrong bytes.
    rez.PurgeAllResources();
    // Removing the first resource moves the second one's data in the new file.
    ASSERT_EQ(rez.RemoveResource(kTEXT, 1), 0);
    ASSERT_EQ(rez.AddResource(MakeHandle("third"), kTEXT, 3, nullptr), 0);
    gFolder = folder_;
    CRezFmt::sCommitHook = BlockTheRename;
    EXPECT_NE(rez.Commit(), 0);
    // The hook has to be gone before the second commit, or it would block that one too.
    CRezFmt::sCommitHook = nullptr;
    // The open file is still the old one, and the map still describes it.
    EXPECT_TRUE(rez.IsChanged());
    EXPECT_EQ(rez.CheckIntegrity(), 0);
    EXPECT_EQ(RezHandleText(rez.GetResource(kTEXT, 2)), "second");
    EXPECT_EQ(RezHandleText(rez.GetResource(kTEXT, 3)), "third");
    EXPECT_EQ(rez.GetResource(kTEXT, 1), 0u);
    // Once the way is clear the same changes commit.
    std::filesystem::remove(Native("swap.rez"));
    std::filesystem::rename(Native("swap.away"), Native("swap.rez"));
    ASSERT_EQ(rez.Commit(), 0);
    owned.reset();
    CRezFmt back;
    ASSERT_EQ(Open(back, "swap.rez", 1), 0);
    EXPECT_EQ(RezHandleText(back.GetResource(kTEXT, 2)), "second");
    EXPECT_EQ(RezHandleText(back.GetResource(kTEXT, 3)), "third");
    EXPECT_EQ(back.GetResource(kTEXT, 1), 0u);
}

mode_t gReopenMode = 0;
// Stage 3 comes when the new file already has its final name, so the changed mode cannot stop the
// rename, just the opening that follows.
void BlockTheReopen(int stage) {
    // After the rename: the new file can no longer be opened as it was.
    if (stage == 3) chmod((gFolder + "/reopen.rez").c_str(), gReopenMode);
}

// The commit installed the new file but cannot open it again: the caller hears
// of it, the data is saved, and the object stays safe to use and to dispose.
TEST_F(RezFmtTest, FailedReopenAfterCommitKeepsTheSavedData) {
    gFolder = folder_;
    // Mode 0444 leaves a file that can be read but not written, and mode 0 one that can be
    // neither. In the first round the object must still deliver data after the failed reopen; in
    // the second it must deliver none.
    for (mode_t mode : {mode_t(0444), mode_t(0)}) {
        SCOPED_TRACE(mode);
        // Removing a file that does not exist is no error, so the first round gets past this line
        // as well. The second round gets rid of the file of the first and its mode.
        std::filesystem::remove(Native("reopen.rez"));
        {
            CRezFmt rez;
            Create(rez, "reopen.rez");
            ASSERT_EQ(rez.AddResource(MakeHandle(std::string(3000, 'a')), kTEXT, 1, nullptr), 0);
            ASSERT_EQ(rez.AddResource(MakeHandle("second"), kTEXT, 2, nullptr), 0);
            ASSERT_EQ(rez.Commit(), 0);
        }
        gReopenMode = mode;
        // Permission bits do not bind the superuser: the commit runs without privilege.
        int result = qvtest::RunUnprivileged([&] {
            CRezFmt rez;
            // The number returned tells which step failed, and 0 means that none did. It comes
            // back as the result of RunUnprivileged and is compared below, in place of assertions
            // in here.
            if (Open(rez, "reopen.rez") != 0) return 1;
            if (rez.AddResource(MakeHandle("third"), kTEXT, 3, nullptr) != 0) return 2;
            CRezFmt::sCommitHook = BlockTheReopen;
            int e = rez.Commit();
            CRezFmt::sCommitHook = nullptr;
            if (e == 0) return 3;  // reported as a success
            TQHandle second = rez.GetResource(kTEXT, 2);
            // Read-only still reads; with no file at all nothing is read.
            if (mode != 0 && RezHandleText(second) != "second") return 4;
            if (mode == 0 && second != 0) return 5;
            return 0;
        });
        // Gives the file its access rights back, since the round with mode 0 would otherwise end
        // with a file that an ordinary user cannot open for the checks below.
        chmod(Native("reopen.rez").c_str(), 0644);
        EXPECT_EQ(result, 0);
        CRezFmt back;
        ASSERT_EQ(Open(back, "reopen.rez", 1), 0);
        EXPECT_EQ(RezHandleText(back.GetResource(kTEXT, 3)), "third");
        EXPECT_EQ(RezHandleText(back.GetResource(kTEXT, 2)), "second");
        EXPECT_EQ(RezHandleText(back.GetResource(kTEXT, 1)), std::string(3000, 'a'));
    }
}

// A link at the file's name is never followed when the file is rewritten: the
// new file takes the link's place, and what the link named is left as it was
// (a link planted by someone else cannot steer the write elsewhere).
TEST_F(RezFmtTest, SavingReplacesASymbolicLinkAndLeavesWhatItNamed) {
    {
        CRezFmt rez;
        Create(rez, "real.rez");
    }
    const std::vector<uint8_t> before = ReadAll(Native("real.rez"));
    // A relative target is resolved from the folder of the link, so this names the real.rez next
    // to it.
    std::filesystem::create_symlink("real.rez", Native("link.rez"));
    {
        CRezFmt rez;
        // Opening does go through the link and reads real.rez. The difference comes with the
        // commit, which puts a file of its own at the name link.rez.
        ASSERT_EQ(Open(rez, "link.rez"), 0);
        ASSERT_EQ(rez.AddResource(MakeHandle("through"), kTEXT, 7, nullptr), 0);
        ASSERT_EQ(rez.Commit(), 0);
        EXPECT_EQ(RezHandleText(rez.GetResource(kTEXT, 7)), "through");
    }
    EXPECT_FALSE(std::filesystem::is_symlink(Native("link.rez")));
    EXPECT_EQ(ReadAll(Native("real.rez")), before);
    CRezFmt back;
    ASSERT_EQ(Open(back, "link.rez", 1), 0);
    EXPECT_EQ(RezHandleText(back.GetResource(kTEXT, 7)), "through");
}

// ---------------------------------------------------------------------------
// The independent reader and writer in tests/tools/rezdump.py.

std::string RunCapture(const std::string& cmd, int* status) {
    // If the command cannot be started, status is left as the caller set it. Callers start with
    // -1, so this fails their check for 0. The output may contain zero bytes, because it is
    // appended by length. Error output is included only if the command redirects it.
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    *status = pclose(p);
    return out;
}

std::string Script() { return qvtest::SourceDir() + "/tests/tools/rezdump.py"; }

std::string Hex(const std::string& s) {
    static const char* d = "0123456789abcdef";
    std::string h;
    // Going through unsigned char keeps bytes above 0x7F positive, so the shift gives an index
    // from 0 to 15: 0xE9 becomes "e9".
    for (unsigned char c : s) {
        h.push_back(d[c >> 4]);
        h.push_back(d[c & 15]);
    }
    return h;
}

TEST_F(RezFmtTest, PythonReaderListsWhatWeWrite) {
    {
        CRezFmt rez;
        Create(rez, "ours.rez");
        ASSERT_EQ(rez.AddResource(MakeHandle("hello"), kTEXT, 128, P("Greeting").data()), 0);
        // The length is given explicitly, because the text starts with a zero byte and would
        // otherwise count as empty. This resource also covers a negative id and a missing name.
        ASSERT_EQ(rez.AddResource(MakeHandle(std::string("\x00\x01\x02", 3)), kSTR, -5, nullptr), 0);
        ASSERT_EQ(rez.AddResource(MakeHandle(""), kTEXT, 129, P("Empty").data()), 0);
        ASSERT_EQ(rez.Commit(), 0);
        // The second commit rewrites a file that already has content. Resource 128 disappears, so
        // the expected list starts at 129, and 130 brings a name with bytes outside ASCII.
        ASSERT_EQ(rez.RemoveResource(kTEXT, 128), 0);
        ASSERT_EQ(rez.AddResource(MakeHandle("again"), kTEXT, 130, P("\xE9t\xE9").data()), 0);
        ASSERT_EQ(rez.Commit(), 0);
    }
    int status = -1;
    std::string out = RunCapture("python3 '" + Script() + "' list '" + Native("ours.rez") + "'", &status);
    ASSERT_EQ(status, 0) << out;
    // A line has type, id, name in hex, size and data in hex, separated by tabs. An empty name or
    // empty data leaves its column empty, as with the data of 129 and the name of -5.
    std::string expected = "TEXT\t129\t" + Hex("Empty") + "\t0\t\n" + "TEXT\t130\t" + Hex("\xE9t\xE9") + "\t5\t" +
                           Hex("again") + "\n" + "STR#\t-5\t\t3\t000102\n";
    EXPECT_EQ(out, expected);
}

TEST_F(RezFmtTest, WeReadWhatPythonWrites) {
    const std::string spec = folder_ + "/spec.json";
    // Names and data are written in hex: 6f6e65 is "one", 54776f is "Two" and 4963 is "Ic". The
    // stream is a temporary that closes at the end of the statement, so the file is complete
    // before Python reads it.
    std::ofstream(spec) << R"([{"type":"TEXT","id":1,"name":"","data":"6f6e65"},
        {"type":"ICN#","id":-200,"name":"4963","data":"ff00ff"},
        {"type":"TEXT","id":2,"name":"54776f","data":""}])";
    int status = -1;
    std::string out =
        RunCapture("python3 '" + Script() + "' write '" + Native("py.rez") + "' '" + spec + "' 2>&1", &status);
    ASSERT_EQ(status, 0) << out;
    CRezFmt rez;
    ASSERT_EQ(Open(rez, "py.rez", 1), 0);
    EXPECT_EQ(rez.CheckIntegrity(), 0);
    EXPECT_EQ(RezHandleText(rez.GetResource(kTEXT, 1)), "one");
    // The name is found in another case than it was stored in. An empty text proves that the
    // resource exists with no data, since a missing one would give the marker of RezHandleText.
    EXPECT_EQ(RezHandleText(rez.GetNamedResource(kTEXT, P("two").data())), "");
    EXPECT_EQ(RezHandleText(rez.GetResource(FourCC('I', 'C', 'N', '#'), -200)), std::string("\xff\x00\xff", 3));
    EXPECT_EQ(rez.GetResourceSize(FourCC('I', 'C', 'N', '#'), -200), 3);
    Str255 name;
    ASSERT_EQ(rez.GetRezName(FourCC('I', 'C', 'N', '#'), -200, name), 0);
    EXPECT_EQ(std::string(name + 1, name + 1 + name[0]), "Ic");
}

}  // namespace

// A stream kept as a resource may be purged between uses; loading it reloads the
// bytes through the resource chain instead of failing.
TEST_F(RezFmtTest, PurgedStreamResourceIsReloadedWhenLoaded) {
    CRezFmt rez;
    Create(rez, "stream.rez");
    CPropertyStream written;
    ASSERT_EQ(written.WriteProperty(7, "abcd", 4, kPropCString), 0);
    TQHandle data = TQNewHandle(0);
    ASSERT_EQ(written.WriteToHandle(data), 0);
    // The size is taken before the handle goes to the resource file, and serves below to check
    // that the reloaded stream is as long as the first.
    const uint32_t size = TQGetHandleSize(data);
    ASSERT_EQ(rez.AddResource(data, kTEXT, 9, nullptr), 0);
    ASSERT_EQ(rez.Commit(), 0);

    CResFile* saved = gpResFile;
    // The reload looks through the resource chain, so rez has to be in one of its slots. It is a
    // local object, and the slot gets its former value back before rez is destroyed.
    gpResFile = &rez;
    TQHandle h = rez.GetResource(kTEXT, 9);
    ASSERT_NE(h, 0u);
    rez.PurgeAllResources();
    // Makes sure that the bytes are really gone, or the load below would succeed without any
    // reload.
    ASSERT_TRUE(TQIsPurged(h));
    CPropertyStream read;
    EXPECT_EQ(read.LoadFromHandle(h), 0);
    EXPECT_FALSE(TQIsPurged(h));
    TQHandle back = TQNewHandle(0);
    // Writing the loaded stream out again shows that its content arrived, beyond the fact that the
    // load returned 0.
    ASSERT_EQ(read.WriteToHandle(back), 0);
    EXPECT_EQ(TQGetHandleSize(back), size);
    TQDispose(&back);
    gpResFile = saved;
}
