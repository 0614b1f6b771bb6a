/*
 * Checks that resources compiled into the program can be found, loaded and enumerated through the
 * Win32 resource calls, with their bytes in the expected layout. The fixture registers a table as
 * a module before each test and unregisters it afterwards; the tests pass the module's handle to
 * the lookups, or to a helper that copies the raw bytes out. The last test reads from the
 * program's own instance instead.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/resources.h"

extern const QvResourceTable kQvTestResources;

namespace {

class ModuleResources : public ::testing::Test {
protected:
    void SetUp() override { module_ = QvRegisterResourceModule(&kQvTestResources); }
    void TearDown() override { QvUnregisterResourceModule(module_); }

    // Copies a resource's bytes by way of find, load, lock and size. One that isn't found gives an
    // empty vector, so the caller's comparison fails instead of reading through null.
    std::vector<unsigned char> Bytes(LPCSTR name, LPCSTR type) {
        HRSRC r = FindResourceA(module_, name, type);
        if (!r) return {};
        auto* p = static_cast<unsigned char*>(LockResource(LoadResource(module_, r)));
        return std::vector<unsigned char>(p, p + SizeofResource(module_, r));
    }

    HINSTANCE module_ = nullptr;
};

// A string id splits into block id / 16 + 1 and slot id % 16: 31 is slot 15 of block 2, while 500
// would need block 32.
TEST_F(ModuleResources, StringTableLooksUpBlocksOfSixteen) {
    char buf[64];
    struct Case {
        UINT id;
        int max;
        const char* want;
    } cases[] = {
        {7, 64, "seven"},
        {31, 64, "last of block one"},
        {31, 5, "last"},  // bounded by the buffer, terminator included
        {8, 64, ""},      // in a present block but not defined
        {500, 64, ""},    // no such block
    };
    for (const auto& c : cases) {
        // Filled so that an empty result has to come from a terminator written by the call, not
        // from leftover zeros.
        std::memset(buf, 'x', sizeof buf);
        int n = LoadStringA(module_, c.id, buf, c.max);
        EXPECT_STREQ(buf, c.want) << c.id;
        EXPECT_EQ(n, static_cast<int>(std::strlen(c.want))) << c.id;
    }
}

TEST_F(ModuleResources, StringsAreStoredInTheSystemCharset) {
    char buf[64];
    ASSERT_GT(LoadStringA(module_, 17, buf, sizeof buf), 0);
    // \xe9 escape stays a byte; "" is one quote; the UTF-8 dash and euro become 0x96 and 0x80.
    EXPECT_EQ(std::string(buf), "Caf\xe9 \"quoted\" \"twice\" \x96 \x80");
}

TEST_F(ModuleResources, MenuTemplateHasItemsFlagsAndEndMarks) {
    std::vector<unsigned char> m = Bytes(MAKEINTRESOURCEA(1), RT_MENU);
    std::vector<unsigned char> want = {0, 0, 0, 0};
    // Appends one item: the flags word, the id word, then the text with its terminator, low bytes
    // first. A pop-up has no id word in this format, which -1 stands for.
    auto item = [&](unsigned flags, int id, const char* text) {
        want.push_back(flags & 0xFF);
        want.push_back(flags >> 8);
        if (id >= 0) {
            want.push_back(id & 0xFF);
            want.push_back(id >> 8);
        }
        want.insert(want.end(), text, text + std::strlen(text) + 1);
    };
    item(0x10, -1, "&File");
    item(0x00, 100, "&Open\tCtrl+O");
    // A separator: no flags, id 0 and an empty text, five zero bytes in all.
    item(0x00, 0, "");
    item(0x81, 101, "&Quit");            // grayed, last of the pop-up
    item(0x4080, 102, "&Help");          // help, last of the bar
    EXPECT_EQ(m, want);
}

TEST_F(ModuleResources, AcceleratorsUseDefinesAndVirtualKeys) {
    std::vector<unsigned char> a = Bytes(MAKEINTRESOURCEA(2), RT_ACCELERATOR);
    ASSERT_EQ(a.size(), 24u);
    // Each entry takes 8 bytes: flags, key and command words, then padding. The size check above
    // keeps the indexing of three entries in bounds.
    auto word = [&](int entry, int field) { return a[entry * 8 + field * 2] | (a[entry * 8 + field * 2 + 1] << 8); };
    EXPECT_EQ(word(0, 0), 0);     // "^O": a control character
    // 'O' is 79, and its control character is 79 - 64 = 15.
    EXPECT_EQ(word(0, 1), 15);
    EXPECT_EQ(word(0, 2), 100);
    EXPECT_EQ(word(1, 0), 0x09);  // VIRTKEY | CONTROL
    EXPECT_EQ(word(1, 1), 0x70);  // F1
    EXPECT_EQ(word(2, 0), 0x85);  // VIRTKEY | SHIFT, last entry
    EXPECT_EQ(word(2, 1), 'Q');   // virtual keys are upper case
    EXPECT_EQ(word(2, 2), 101);
}

TEST_F(ModuleResources, NamedAndUserTypedResources) {
    EXPECT_EQ(Bytes("appicon", RT_ICON), (std::vector<unsigned char>{'B', 'I', 'N', 'A', 'R', 'Y', 0, 1, 0xFF}));
    EXPECT_EQ(Bytes(MAKEINTRESOURCEA(128), "chst"), (std::vector<unsigned char>{'A', 'B', 0, 1, 1, 2, 3, 4}));
    // "#128" as text finds the same resource as the integer 128, and the type name matches in
    // either case.
    EXPECT_EQ(Bytes("#128", "CHST").size(), 8u);
    // A defined numeric type, and a negative id kept as its low 16 bits.
    EXPECT_EQ(Bytes(MAKEINTRESOURCEA(0xFFFF), MAKEINTRESOURCEA(300)), (std::vector<unsigned char>{0, 7}));
    EXPECT_EQ(FindResourceA(module_, MAKEINTRESOURCEA(129), "CHST"), nullptr);
    // The name exists, but under RT_ICON: name and type must match together.
    EXPECT_EQ(FindResourceA(module_, "APPICON", "CHST"), nullptr);
}

TEST_F(ModuleResources, EnumeratesTypesOnceAndNamesPerType) {
    std::vector<std::string> types;
    EnumResourceTypesA(
        module_,
        [](HMODULE, LPSTR type, LONG_PTR p) -> BOOL {
            auto* v = reinterpret_cast<std::vector<std::string>*>(p);
            // An integer type arrives as a small number in the pointer, so it must not be read as
            // a string.
            v->push_back(IS_INTRESOURCE(type) ? "#" + std::to_string(reinterpret_cast<uintptr_t>(type)) : type);
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&types));
    // Comparing whole vectors also checks the order and catches a type reported twice.
    EXPECT_EQ(types, (std::vector<std::string>{"#4", "#9", "#3", "CHST", "#300", "#5", "#2", "#6"}));

    std::vector<uintptr_t> blocks;
    EnumResourceNamesA(
        module_, RT_STRING,
        [](HMODULE, LPCSTR, LPSTR name, LONG_PTR p) -> BOOL {
            reinterpret_cast<std::vector<uintptr_t>*>(p)->push_back(reinterpret_cast<uintptr_t>(name));
            return TRUE;
        },
        reinterpret_cast<LONG_PTR>(&blocks));
    EXPECT_EQ(blocks, (std::vector<uintptr_t>{1, 2}));
}

TEST(ProgramResources, TheProgramCarriesItsFileNames) {
    char buf[32];
    EXPECT_GT(LoadStringA(QvProgramInstance(), 2578, buf, sizeof buf), 0);
    EXPECT_STREQ(buf, "QVIC.INI");
    EXPECT_EQ(GetModuleHandleA(nullptr), QvProgramInstance());
}

}  // namespace
