/*
 * Runs CWinResFile against a resource table built in memory and registered as a module, so the
 * contents of each lookup are known in advance. TestModule owns the table and its bytes, and the
 * fixture binds a new file object to it before a test and disposes of it afterwards. The tests
 * then follow a request from a four-character type and an id to the table entry, and on to a
 * cached handle, a detached copy, a size or a string. Separate tests cover the zeroed allocation
 * of CRoot, the mapping of module types to four-character codes, and the program's own module.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/resfile.h"
#include "foundation/tqstrings.h"
#include "platform/resources.h"

namespace {

// A module of our own: forty 'TDAT' resources, a negative-id 'CICN', an 'SND '
// and a named picture, plus a string table block.
struct TestModule {
    // Owns the bytes that entries[i].data points to, with the same index in both vectors. Neither
    // the vectors nor their contents may change once the module is registered.
    std::vector<std::vector<unsigned char>> data;
    std::vector<QvResourceEntry> entries;
    // Registration receives the address of this member, so a TestModule must stay where it was
    // built until its destructor has run.
    QvResourceTable table{};
    HINSTANCE instance = nullptr;

    // Stores typeName and name as bare pointers, so callers pass literals. The data pointer stays
    // null here, and the constructor fills it in once the additions are done.
    void Add(const char* typeName, unsigned typeId, const char* name, unsigned id, std::string bytes) {
        data.emplace_back(bytes.begin(), bytes.end());
        entries.push_back(QvResourceEntry{typeName, typeId, name, id, nullptr, static_cast<uint32_t>(bytes.size())});
    }

    TestModule() {
        // The payloads differ by id, so a wrong lookup shows in the text. Ids 1 to 9 give 5 bytes
        // ("data7") and ids 10 to 40 give 6 ("data12").
        for (unsigned i = 1; i <= 40; ++i) Add("TDAT", 0, nullptr, i, "data" + std::to_string(i));
        Add("NEGCICN", 0, nullptr, 5, "negative five");
        Add("SND", 0, nullptr, 3, "sound three");
        Add("PICT", 0, "HELLO", 0, "named picture");
        Add(nullptr, QV_RT_MANIFEST_LIKE, nullptr, 1, "manifest");
        // String block 2 holds strings 16..31: string 17 is "caf\xe9".
        std::string block;
        // Each string is a two-byte length, low byte first, followed by its characters. An empty
        // string is just two zero bytes, so this block is 15 * 2 + 2 + 4 = 36 bytes long.
        for (int i = 0; i < 16; ++i) {
            std::string s = i == 1 ? "caf\xe9" : "";
            block += static_cast<char>(s.size() & 0xFF);
            block += static_cast<char>(s.size() >> 8);
            block += s;
        }
        Add(nullptr, QV_RT_STRING, nullptr, 2, block);
        // The pointers must be in place before registration, because the table hands them out as
        // the resource contents.
        for (size_t i = 0; i < entries.size(); ++i) entries[i].data = data[i].data();
        table = QvResourceTable{entries.data(), static_cast<uint32_t>(entries.size())};
        instance = QvRegisterResourceModule(&table);
    }
    // Unregisters in the destructor body, which runs before the members are destroyed, so the
    // registered table never points to freed bytes.
    ~TestModule() { QvUnregisterResourceModule(instance); }

    static constexpr unsigned QV_RT_MANIFEST_LIKE = 24;
};

// Takes the length from the handle and not from a terminator, so the whole payload is compared,
// trailing bytes included. The handle must be one that can be locked, and the lock is given back
// before returning.
std::string HandleText(TQHandle h) {
    auto* p = static_cast<const char*>(TQLock(h, nullptr));
    std::string s(p, TQGetHandleSize(h));
    TQUnLock(h, 0);
    return s;
}

class WinResFileTest : public ::testing::Test {
protected:
    void SetUp() override {
        file_ = new CWinResFile;
        ASSERT_NE(file_, nullptr);
        ASSERT_EQ(file_->IByInstance(module_.instance), 0);
    }
    // Runs before module_ is destroyed, so the file object goes away while its module is still
    // registered.
    void TearDown() override { file_->Dispose(); }

    TestModule module_;
    CWinResFile* file_ = nullptr;
};

TEST(CRootTest, NewClearsTheBlockBeforeTheConstructor) {
    struct Probe : CRoot {
        int untouched;  // no initialiser: stays as operator new left it
        char bytes[64];
    };
    // Each round dirties the whole block before disposing of it. If the allocator hands the same
    // memory out again, a missing clear would show as 77 or 0x5A in the next round.
    for (int round = 0; round < 4; ++round) {
        Probe* p = new Probe;
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->untouched, 0);
        for (char b : p->bytes) ASSERT_EQ(b, 0);
        p->untouched = 77;
        std::memset(p->bytes, 0x5A, sizeof p->bytes);
        p->Dispose();
    }
}

TEST_F(WinResFileTest, AttachedLookupsAreCachedDetachedOnesAreCopies) {
    const TQOSType tdat = FourCC('T', 'D', 'A', 'T');
    TQHandle a = file_->GetResource(tdat, 7);
    ASSERT_NE(a, 0u);
    EXPECT_EQ(HandleText(a), "data7");
    // An attached lookup repeated for the same type and id must give the same handle and add no
    // second cache entry.
    EXPECT_EQ(file_->GetResource(tdat, 7), a);
    EXPECT_EQ(file_->CacheCount(), 1);

    TQHandle d1 = file_->GetDetachedResource(tdat, 7);
    TQHandle d2 = file_->GetDetachedResource(tdat, 7);
    ASSERT_NE(d1, 0u);
    EXPECT_NE(d1, a);
    EXPECT_NE(d1, d2);
    EXPECT_EQ(HandleText(d1), "data7");
    EXPECT_EQ(file_->CacheCount(), 1);  // detached copies are never cached
    // Detached copies belong to the caller, who has to dispose of them. The attached handle stays
    // with the file object.
    TQDispose(&d1);
    TQDispose(&d2);
    // The cached handle survives the caller's copies.
    EXPECT_EQ(HandleText(a), "data7");
}

TEST_F(WinResFileTest, CacheGrowsBy32AtThe33rdResource) {
    const TQOSType tdat = FourCC('T', 'D', 'A', 'T');
    EXPECT_EQ(file_->CacheCapacity(), 32);
    std::vector<TQHandle> handles;
    for (int16_t id = 1; id <= 32; ++id) handles.push_back(file_->GetResource(tdat, id));
    EXPECT_EQ(file_->CacheCount(), 32);
    EXPECT_EQ(file_->CacheCapacity(), 32);
    // A cache filled to exactly 32 has not grown yet. Only the entry that no longer fits takes the
    // capacity from 32 to 64.
    handles.push_back(file_->GetResource(tdat, 33));
    EXPECT_EQ(file_->CacheCount(), 33);
    EXPECT_EQ(file_->CacheCapacity(), 64);
    // Every entry still answers with its own handle after the growth.
    for (int16_t id = 1; id <= 33; ++id) {
        EXPECT_EQ(file_->GetResource(tdat, id), handles[static_cast<size_t>(id - 1)]) << id;
        EXPECT_EQ(HandleText(handles[static_cast<size_t>(id - 1)]), "data" + std::to_string(id));
    }
    // Rebinding resets the cache to 32 empty entries.
    ASSERT_EQ(file_->IByInstance(module_.instance), 0);
    EXPECT_EQ(file_->CacheCount(), 0);
    EXPECT_EQ(file_->CacheCapacity(), 32);
}

// A negative id is looked up under the type name with "NEG" in front and the id made positive, so
// 'CICN' -5 becomes "NEGCICN" 5. Trailing spaces of the type are dropped.
TEST_F(WinResFileTest, NamingRuleForNegativeIdsTrailingSpacesAndNames) {
    struct Case {
        TQOSType type;
        int16_t id;
        const char* want;  // null: not found
    } cases[] = {
        {FourCC('C', 'I', 'C', 'N'), -5, "negative five"},  // "NEGCICN" 5
        {FourCC('C', 'I', 'C', 'N'), 5, nullptr},           // not under "CICN"
        {FourCC('S', 'N', 'D', ' '), 3, "sound three"},     // 'SND ' is "SND"
        {FourCC('T', 'D', 'A', 'T'), 41, nullptr},
        {FourCC('T', 'D', 'A', 'X'), 1, nullptr},
    };
    for (const auto& c : cases) {
        TQHandle h = file_->GetDetachedResource(c.type, c.id);
        if (!c.want) {
            EXPECT_EQ(h, 0u) << c.id;
            // A missing resource has size -1, which keeps it distinct from one that exists but is
            // empty.
            EXPECT_EQ(file_->GetResourceSize(c.type, c.id), -1) << c.id;
            continue;
        }
        ASSERT_NE(h, 0u) << c.id;
        EXPECT_EQ(HandleText(h), c.want);
        EXPECT_EQ(file_->GetResourceSize(c.type, c.id), static_cast<int32_t>(std::strlen(c.want)));
        TQDispose(&h);
    }
    Str255 name;
    CtoPstrcpy(name, "hello");  // module names compare without case
    TQHandle named = file_->GetNamedResource(FourCC('P', 'I', 'C', 'T'), name);
    ASSERT_NE(named, 0u);
    EXPECT_EQ(HandleText(named), "named picture");
    // Named lookups also return the same attached handle when they are repeated.
    EXPECT_EQ(file_->GetNamedResource(FourCC('P', 'I', 'C', 'T'), name), named);
}

TEST_F(WinResFileTest, SizeOfAResourceNeverAskedForIsNotCached) {
    // "data12" is 6 bytes long. Asking for the size must not load the resource into the cache, and
    // the answer must be the same after GetResource has cached it.
    EXPECT_EQ(file_->GetResourceSize(FourCC('T', 'D', 'A', 'T'), 12), 6);
    EXPECT_EQ(file_->CacheCount(), 0);
    TQHandle h = file_->GetResource(FourCC('T', 'D', 'A', 'T'), 12);
    ASSERT_NE(h, 0u);
    EXPECT_EQ(file_->GetResourceSize(FourCC('T', 'D', 'A', 'T'), 12), 6);
}

TEST_F(WinResFileTest, WritingOperationsAnswerNotImplementedAndChangeNothing) {
    const TQOSType tdat = FourCC('T', 'D', 'A', 'T');
    Str255 name;
    CtoPstrcpy(name, "x");
    int16_t id = 0;
    TQHandle h = TQNewHandle(4);
    TQHandle mine = file_->GetResource(tdat, 1);
    // A braced list is evaluated from left to right, so the calls run in the order written, and
    // the index printed on failure identifies the call.
    std::vector<int> results = {
        file_->CreateFile(nullptr, 0, 0),       file_->EnumTypes(nullptr, nullptr),
        file_->GetRezName(tdat, 1, name),       file_->GetRezID(tdat, name, &id),
        file_->SetRezName(tdat, 1, name),       file_->RemoveResource(tdat, 1),
        file_->ChangedResource(tdat, 1),        file_->AddResource(h, tdat, 99, name),
        file_->Commit(),                        file_->ReleaseAResource(&mine),
        file_->LoadAResource(mine),             file_->IsChanged(),
    };
    for (size_t i = 0; i < results.size(); ++i) EXPECT_EQ(results[i], 4110) << i;
    // ReleaseAResource gets the address of the handle but must leave it as it was, since the
    // operation is refused.
    EXPECT_NE(mine, 0u);
    EXPECT_EQ(file_->GetResourceSize(tdat, 99), -1);
    EXPECT_EQ(HandleText(file_->GetResource(tdat, 1)), "data1");
    // AddResource refused the handle, so it still belongs to this test.
    TQDispose(&h);
}

TEST_F(WinResFileTest, IByFileWithoutAFileIsNotFoundAndUnbinds) {
    CFile* none = nullptr;
    // SetUp had already bound the object to a module. The failed call must drop that binding, so
    // the lookups below find nothing instead of answering from the old module.
    EXPECT_EQ(file_->IByFile(&none, 0), 4105);
    EXPECT_EQ(file_->GetInstance(), nullptr);
    EXPECT_EQ(file_->GetResource(FourCC('T', 'D', 'A', 'T'), 1), 0u);
    Str255 s;
    EXPECT_FALSE(file_->GetIndString(s, 1, 2, 255, 1252));
}

struct Seen {
    std::vector<std::pair<TQOSType, int16_t>> items;
    std::vector<std::string> names;
    // Zero means the enumeration is never stopped.
    int stopAfter = 0;
};

// Records the item before deciding whether to stop, so stopAfter = 3 leaves exactly three items.
// It reads the name's length byte unconditionally, so resources without a name must still come
// with a valid string.
tEnumRezReturnCode Collect(TQOSType type, int16_t id, ConstStringPtr name, void* data) {
    auto* seen = static_cast<Seen*>(data);
    seen->items.emplace_back(type, id);
    seen->names.emplace_back(reinterpret_cast<const char*>(name + 1), name[0]);
    return (seen->stopAfter && static_cast<int>(seen->items.size()) >= seen->stopAfter) ? kEnumRezStop
                                                                                       : kEnumRezContinue;
}

TEST_F(WinResFileTest, EnumeratesByMappedTypeIgnoringCase) {
    Seen seen;
    // The result is 4110 even though the callback has seen all 40 resources, so callers can't use
    // it to tell whether anything was enumerated.
    EXPECT_EQ(file_->EnumResources(FourCC('t', 'd', 'a', 't'), Collect, &seen), 4110);
    ASSERT_EQ(seen.items.size(), 40u);
    EXPECT_EQ(seen.items[0], std::make_pair(FourCC('T', 'D', 'A', 'T'), int16_t{1}));

    Seen named;
    file_->EnumResources(FourCC('P', 'I', 'C', 'T'), Collect, &named);
    ASSERT_EQ(named.items.size(), 1u);
    EXPECT_EQ(named.items[0].second, 0);
    EXPECT_EQ(named.names[0], "HELLO");

    // A three-letter type name maps with a zero fourth byte, so 'SND ' finds none;
    // the negative-id resource shows under its "NEGC" code with its positive id.
    Seen snd, neg;
    file_->EnumResources(FourCC('S', 'N', 'D', ' '), Collect, &snd);
    EXPECT_TRUE(snd.items.empty());
    file_->EnumResources(FourCC('N', 'E', 'G', 'C'), Collect, &neg);
    ASSERT_EQ(neg.items.size(), 1u);
    EXPECT_EQ(neg.items[0].second, 5);

    Seen stopped;
    stopped.stopAfter = 3;
    // Type 0 matches every type, so this stops after three of the 45 entries.
    file_->EnumResources(0, Collect, &stopped);
    EXPECT_EQ(stopped.items.size(), 3u);

    Seen all;
    file_->EnumResources(0, Collect, &all);
    EXPECT_EQ(all.items.size(), 40u + 4u + 1u);  // TDAT, NEGCICN, SND, PICT, type 24, the string block
}

TEST(MapWinTypeTest, PredefinedAndNamedTypes) {
    struct Case {
        // May hold a small number in place of an address, as MAKEINTRESOURCEA makes it, so it must
        // not be read or printed as text without a check.
        LPCSTR winType;
        TQOSType want;
    } cases[] = {
        {MAKEINTRESOURCEA(1), FourCC('C', 'U', 'R', 'S')},  {MAKEINTRESOURCEA(2), FourCC('B', 'M', 'A', 'P')},
        {MAKEINTRESOURCEA(6), FourCC('S', 'T', 'R', 'S')},  {MAKEINTRESOURCEA(10), FourCC('R', 'C', 'D', 't')},
        {MAKEINTRESOURCEA(13), FourCC('?', '?', '1', '3')}, {MAKEINTRESOURCEA(16), FourCC('V', 'E', 'R', 'S')},
        {MAKEINTRESOURCEA(24), FourCC('?', '?', '2', '4')}, {"CHST", FourCC('C', 'H', 'S', 'T')},
        {"SND", FourCC('S', 'N', 'D', 0)},                  {"NEGCICN", FourCC('N', 'E', 'G', 'C')},
    };
    for (const auto& c : cases) EXPECT_EQ(MapWinTypeToTQType(c.winType), c.want);
}

TEST_F(WinResFileTest, StringReadersUseTheModuleStringTable) {
    // Item 2 of list 1 is string 1 * 16 + 2 - 1 = 17.
    Str255 s;
    ASSERT_TRUE(file_->GetIndString(s, 1, 2, 255, 20000));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "caf\xe9");
    ASSERT_TRUE(file_->GetIndString(s, 1, 2, 2, 20000));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "ca");
    // Item 3 is string 18, which is in the block with length zero. An empty module string counts
    // as not found, and the output is still cleared.
    EXPECT_FALSE(file_->GetIndString(s, 1, 3, 255, 20000));
    EXPECT_EQ(s[0], 0);

    // The module's single-string reader keeps at most max - 2 characters.
    char c[16];
    ASSERT_TRUE(file_->GetSingleString(c, 17, 10, 20000));
    EXPECT_STREQ(c, "caf\xe9");
    // With a maximum of 5 only 5 - 2 = 3 characters are kept, whereas the maximum of 10 above
    // leaves room for all four.
    ASSERT_TRUE(file_->GetSingleString(c, 17, 5, 20000));
    EXPECT_STREQ(c, "caf");
    EXPECT_FALSE(file_->GetSingleString(c, 18, 10, 20000));
    EXPECT_STREQ(c, "");
}

TEST(AppResFileTest, ProgramModuleHoldsTheLanguageFileName) {
    CWinResFile* app = new CWinResFile;
    ASSERT_NE(app, nullptr);
    app->IByInstance(QvProgramInstance());
    EXPECT_EQ(app->GetSrcCharset(), 1252);
    Str255 s;
    // 161 * 16 + 7 - 1 = 2582, so both readers below must reach the same string.
    ASSERT_TRUE(app->GetIndString(s, 161, 7, 255, 1252));  // string 2582
    EXPECT_EQ(std::string(reinterpret_cast<char*>(s + 1), s[0]), "LANG700.REZ");
    char c[64];
    ASSERT_TRUE(app->GetSingleString(c, 2582, 63, 1252));
    EXPECT_STREQ(c, "LANG700.REZ");
    app->Dispose();
}

}  // namespace
