/*
 * Checks the symbol reader, its module list, the formatter and the guarded memory reads against
 * independent answers. Expected symbol texts are built at run time from dladdr, the program's own
 * path and addr2line, because load addresses change between runs. Readers are made fresh for the
 * tests that change or count modules, but the module list is process-wide: it is set before a
 * reader is made, and put back to the standard list at the end of a test.
 */
#include "task/symbols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cxxabi.h>
#include <dlfcn.h>
#include <memory>
#include <string>
#include <unistd.h>

#include "task/crash_util.h"
#include "tests/task/crash_support.h"

// A function with a name found nowhere else, for the lookups below.
__attribute__((noinline)) int QvSymbolProbeFunction(int x) {
    // The volatile store and reload must stay in the code, which helps keep the body longer than
    // the 5 bytes the tests step into it.
    volatile int y = x * 3;
    return y + 1;
}

namespace {

// Gives the readable form of a mangled name, or the name itself when it is not mangled, so output
// that addr2line has already demangled passes through. The result is copied before the buffer from
// __cxa_demangle is freed; freeing null is harmless.
std::string DemangleSymbol(const std::string& name) {
    int status = 0;
    char* plain = abi::__cxa_demangle(name.c_str(), nullptr, nullptr, &status);
    std::string out = status == 0 && plain ? plain : name;
    std::free(plain);
    return out;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A reader made fresh for one test (it is large: keep it off the stack).
std::unique_ptr<CTQTaskSymbols> NewReader(unsigned capacity = 0xFFFFFFFFu) {
    // An explicit capacity is a hard limit, 1 leaving room for the program alone; with the default
    // the reader works out its own figure.
    return std::make_unique<CTQTaskSymbols>(0, capacity);
}

TEST(SymbolText, AddressesWithoutSymbols) {
    // Addresses below 0x1000 count as offsets from NULL, and those from 0x7000000000000000 up as
    // system ones. The hex flag changes only the offset after the plus sign: 0x10 shows as
    // +00000010 or +16, while the address in brackets stays hexadecimal with at least 8 digits.
    struct Case {
        uintptr_t address;
        int hex;
        const char* text;
    } cases[] = {
        {0, 1, "NULL (00000000)"},
        {0, 0, "NULL (00000000)"},
        {0x10, 1, "NULL+00000010 (00000010)"},
        {0x10, 0, "NULL+16 (00000010)"},
        {0xFFF, 0, "NULL+4095 (00000FFF)"},
        {0x1000, 1, "<Unknown> (00001000)"},
        {0x555555554000, 1, "<Unknown> (555555554000)"},
        {0x7000000000000000, 1, "<System> (7000000000000000)"},
        {0xFFFFFFFF81000000, 0, "<System> (FFFFFFFF81000000)"},
        {0x6FFFFFFFFFFFFFFF, 1, "<Unknown> (6FFFFFFFFFFFFFFF)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_STREQ(TQTaskAddrToStr(c.address, c.hex), c.text);
    }
}

TEST(SymbolText, ProgramFunctionMatchesAddr2Line) {
    auto reader = NewReader();
    ASSERT_TRUE(reader->initialised);
    auto fn = reinterpret_cast<uintptr_t>(&QvSymbolProbeFunction);
    Dl_info info;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(fn), &info), 0);
    // The offset is taken from the module's load base, which for a position-independent program
    // gives the address addr2line expects. The 5 puts the lookup inside the function rather than
    // at its start.
    unsigned long offset = fn + 5 - reinterpret_cast<uintptr_t>(info.dli_fbase);
    std::string program = crashtest::ProgramPath();
    char expected[512];
    std::snprintf(expected, sizeof expected, "QvSymbolProbeFunction(int)+00000005 (%s+%08lX)",
                  BaseName(program).c_str(), offset);
    // Inside the program there is no module prefix; the offset is what addr2line takes.
    EXPECT_STREQ(reader->AddrToStr(fn + 5, 1), expected);
    std::snprintf(expected, sizeof expected, "QvSymbolProbeFunction(int)+5 (%s+%08lX)", BaseName(program).c_str(),
                  offset);
    EXPECT_STREQ(reader->AddrToStr(fn + 5, 0), expected);
    // At the exact start the "+displacement" part is left out, and the offset is 5 lower.
    std::snprintf(expected, sizeof expected, "QvSymbolProbeFunction(int) (%s+%08lX)", BaseName(program).c_str(),
                  offset - 5);
    EXPECT_STREQ(reader->AddrToStr(fn, 1), expected);
    // The same offset goes to addr2line, so the name is confirmed by a tool that shares no code
    // with the reader.
    EXPECT_EQ(DemangleSymbol(crashtest::Addr2LineFunction(program, offset)), "QvSymbolProbeFunction(int)");

    tTQTaskSymbol sym;
    // 99 is a marker: if FindSymbol did not write the displacement, the check for 5 would fail.
    unsigned long displacement = 99;
    ASSERT_EQ(reader->FindSymbol(fn + 5, &sym, &displacement), 1);
    EXPECT_EQ(sym.address, fn);
    EXPECT_EQ(displacement, 5u);
    EXPECT_GT(sym.size, 5u);
    EXPECT_EQ(sym.line, 0u);
}

TEST(SymbolText, LibraryFunctionHasItsModulePrefix) {
    auto reader = NewReader();
    // libc's own function (not a wrapper another library puts in front of it).
    void* libc = dlopen("libc.so.6", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(libc, nullptr);
    auto fn = reinterpret_cast<uintptr_t>(dlsym(libc, "setlocale"));
    // RTLD_NOLOAD took only an extra reference to a library already mapped, so closing the handle
    // does not unload it and fn stays valid.
    dlclose(libc);
    ASSERT_NE(fn, 0u);
    Dl_info info;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(fn), &info), 0);
    // If dladdr named another symbol start, the displacement 0x1F expected below would be measured
    // from the wrong place.
    ASSERT_EQ(reinterpret_cast<uintptr_t>(info.dli_saddr), fn);
    std::string module = BaseName(info.dli_fname);
    char expected[256];
    std::snprintf(expected, sizeof expected, "+0000001F (%s+%08lX)", module.c_str(),
                  static_cast<unsigned long>(fn + 0x1F - reinterpret_cast<uintptr_t>(info.dli_fbase)));
    std::string text = reader->AddrToStr(fn + 0x1F, 1);
    // "<module>!<name>+0000001F (<module>+<offset>)", the name being setlocale or an alias of it.
    EXPECT_EQ(text.rfind(module + "!", 0), 0u) << text;
    EXPECT_NE(text.find(expected), std::string::npos) << text << " / " << expected;
    tTQTaskSymbol sym;
    unsigned long displacement = 0;
    ASSERT_EQ(reader->FindSymbol(fn + 0x1F, &sym, &displacement), 1);
    EXPECT_EQ(sym.address, fn);
    EXPECT_EQ(displacement, 0x1Fu);
    // setlocale may share its address with other names, so the text is checked against whichever
    // name FindSymbol picks.
    EXPECT_NE(text.find(std::string("!") + sym.name + "+"), std::string::npos) << text;
}

TEST(SymbolText, ModuleAddressWithoutSymbolNamesTheModuleOffset) {
    auto reader = NewReader();
    auto fn = reinterpret_cast<uintptr_t>(&QvSymbolProbeFunction);
    uintptr_t start = reader->GetModuleBase(fn);
    ASSERT_NE(start, 0u);
    // The module's first bytes are its ELF header: no symbol covers them.
    Dl_info info;
    ASSERT_NE(dladdr(reinterpret_cast<void*>(fn), &info), 0);
    char expected[512];
    // The offset is computed rather than written as zero, so the test does not depend on the
    // reader's base and dladdr's being equal.
    std::snprintf(expected, sizeof expected, "<Unknown> (%s+%08lX)", BaseName(crashtest::ProgramPath()).c_str(),
                  static_cast<unsigned long>(start - reinterpret_cast<uintptr_t>(info.dli_fbase)));
    EXPECT_STREQ(reader->AddrToStr(start, 1), expected);
}

TEST(SymbolModules, ProgramInfoAndNameLookup) {
    auto reader = NewReader();
    std::string program = crashtest::ProgramPath();
    EXPECT_STREQ(reader->programName, BaseName(program).c_str());
    auto fn = reinterpret_cast<uintptr_t>(&QvSymbolProbeFunction);
    tTQTaskSymModuleInfo mi;
    ASSERT_EQ(reader->GetModuleInfo(fn, &mi), 1);
    EXPECT_STREQ(mi.imageName, program.c_str());
    EXPECT_STREQ(mi.loadedImageName, program.c_str());
    // The short module name is cut to 31 characters, while the image names keep the full path.
    EXPECT_EQ(std::string(mi.moduleName), BaseName(program).substr(0, 31));
    EXPECT_EQ(mi.symType, 0u);  // the full table of an unstripped program
    EXPECT_GT(mi.numSyms, 100u);
    EXPECT_LE(mi.base, fn);
    // The module covers base up to, but not including, base + imageSize.
    EXPECT_GT(mi.base + mi.imageSize, fn);
    EXPECT_EQ(reader->FindModule(mi.base), 1);
    EXPECT_EQ(reader->GetModuleInfo(0x10, &mi), 0);
    EXPECT_EQ(reader->GetModuleBase(0x10), 0u);

    tTQTaskSymbol sym;
    // Lookup by name takes the mangled form: 21 is the length of the function's name and the final
    // i its int parameter.
    ASSERT_EQ(reader->FindSymbol("_Z21QvSymbolProbeFunctioni", &sym), 1);
    EXPECT_EQ(sym.address, fn);
    EXPECT_EQ(reader->FindSymbol("NoSuchSymbolAnywhere_xyz", &sym), 0);

    EXPECT_TRUE(reader->IsCodeAddress(fn));
    // A stack variable is readable memory but not code, so being mapped is not enough.
    EXPECT_FALSE(reader->IsCodeAddress(reinterpret_cast<uintptr_t>(&sym)));
    EXPECT_FALSE(reader->IsCodeAddress(0));
}

TEST(SymbolModules, UnloadedModuleLosesItsSymbols) {
    auto reader = NewReader();
    auto fn = reinterpret_cast<uintptr_t>(&QvSymbolProbeFunction);
    tTQTaskSymbol sym;
    unsigned long d;
    ASSERT_EQ(reader->FindSymbol(fn, &sym, &d), 1);
    // Any address inside the module will do here; fn is not the module's base.
    EXPECT_EQ(reader->UnloadModule(fn), 1);
    EXPECT_EQ(reader->FindSymbol(fn, &sym, &d), 0);
    EXPECT_STREQ(sym.name, "");
    // Counted after the program itself has gone, so a value above 0 shows that UnloadAll still had
    // something to remove.
    uint32_t before = reader->loaded;
    EXPECT_EQ(reader->UnloadAll(), 1);
    EXPECT_EQ(reader->loaded, 0u);
    EXPECT_GT(before, 0u);
}

TEST(SymbolModules, ModuleListFromTheDllKey) {
    // Null and "" both select the four standard modules, a leading "+" appends to them and other
    // text replaces them. Empty entries stay in the list but are not counted, so "a.so;;b.so;"
    // gives 2.
    struct Case {
        const char* value;
        std::string list;
        int count;
    } cases[] = {
        {"", kTQTaskStandardModules, 4},
        {nullptr, kTQTaskStandardModules, 4},
        {"+libextra.so.1", std::string(kTQTaskStandardModules) + ";libextra.so.1", 5},
        {"libonly.so.2", "libonly.so.2", 1},
        {"a.so;;b.so;", "a.so;;b.so;", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        TQTaskSetModuleList(c.value);
        EXPECT_EQ(TQTaskModuleList(), c.list);
        auto reader = NewReader(1);
        // With argument 0 the answer is the number of names in the list, even though a capacity of
        // 1 leaves no room to load them.
        EXPECT_EQ(reader->LoadStandard(0), c.count);
    }
    // Far too long a value is cut to the list's 1024 bytes.
    std::string longValue = "+" + std::string(2000, 'x');
    TQTaskSetModuleList(longValue.c_str());
    // 1023 characters and the terminator fill the 1024 bytes.
    EXPECT_EQ(std::strlen(TQTaskModuleList()), 1023u);
    TQTaskSetModuleList("");
}

TEST(SymbolModules, StandardModulesAreLoadedWithinCapacity) {
    // One module that is mapped, one that is not.
    TQTaskSetModuleList("libc.so.6");
    {
        auto reader = NewReader();
        EXPECT_EQ(reader->capacity, 1u + 32u);
        EXPECT_EQ(reader->loaded, 2u);  // the program and libc
        EXPECT_EQ(reader->LoadStandard(1), 1);
        EXPECT_EQ(reader->loaded, 2u);  // already loaded: not counted again
    }
    TQTaskSetModuleList("+libnotloaded-qv.so.9");
    {
        // A new reader is needed after each change of the list, since the mapped modules in it are
        // already loaded when the constructor returns.
        auto reader = NewReader();
        EXPECT_EQ(reader->LoadStandard(0), 5);
        // With argument 1 the answer is yes or no: 1 when the whole list is loaded, 0 as soon as
        // one name is not.
        EXPECT_EQ(reader->LoadStandard(1), 0);  // one of them is missing
        EXPECT_EQ(reader->LoadModule("libnotloaded-qv.so.9", 0), 0);
        EXPECT_EQ(reader->LoadModule("libc.so.6", 0), 1);
    }
    TQTaskSetModuleList("libc.so.6");
    {
        // Room for the program only.
        auto reader = NewReader(1);
        EXPECT_EQ(reader->capacity, 1u);
        EXPECT_EQ(reader->loaded, 1u);
        EXPECT_EQ(reader->LoadModule("libc.so.6", 0), 0);
        // A full table turns down a module found by address just as it does one found by name.
        EXPECT_EQ(reader->LoadModuleFromAddr(reinterpret_cast<uintptr_t>(dlsym(RTLD_DEFAULT, "getpid"))), 0);
    }
    TQTaskSetModuleList("");
}

TEST(SymbolModules, ProcessReaderIsMadeOnce) {
    CTQTaskSymbols* a = TQTaskInitSymbols();
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(TQTaskInitSymbols(), a);
    EXPECT_EQ(gTQTaskAppSymbols, a);
}

TEST(SafeFormat, AgreesWithPrintf) {
    char ours[64], theirs[64];
// Both formatters get the same arguments and buffer size, and the stringized arguments name the
// failing case.
#define QV_CHECK_FORMAT(...)                                      \
    do {                                                          \
        TQSafeFormat(ours, sizeof ours, __VA_ARGS__);             \
        std::snprintf(theirs, sizeof theirs, __VA_ARGS__);        \
        EXPECT_STREQ(ours, theirs) << #__VA_ARGS__;               \
    } while (0)
    QV_CHECK_FORMAT("%08lX", 0x1234UL);
    QV_CHECK_FORMAT("%08lX", 0x123456789ABCUL);
    QV_CHECK_FORMAT("%016lX|%lx", 0xDEADBEEFUL, 0xABCUL);
    // The lowest long is written as a subtraction because 9223372036854775808 does not fit in a
    // long.
    QV_CHECK_FORMAT("%lu %ld %d %i", 18446744073709551615UL, -9223372036854775807L - 1, -42, 7);
    QV_CHECK_FORMAT("[%5d][%-5d][%05d][%+d][% d]", 42, 42, -42, 42, 42);
    QV_CHECK_FORMAT("[%.3s][%10s][%-10s][%s]", "abcdef", "right", "left", "");
    QV_CHECK_FORMAT("[%c][%3c][%%][%u]", 'x', 'y', 0u);
    // Zero with precision 0 prints nothing, 7 with precision 4 prints 0007, and # adds 0x or a
    // leading 0.
    QV_CHECK_FORMAT("[%.0d][%.4u][%#x][%#o][%o]", 0, 7u, 255u, 8u, 8u);
    QV_CHECK_FORMAT("[%*d][%-*d][%.*s]", 6, 1, 4, 2, 2, "xyz");
    // The length modifiers narrow the value first: 300 as an unsigned char is 44, and 70000 as a
    // short is 4464.
    QV_CHECK_FORMAT("[%hhu][%hd][%zu][%llx]", 300, 70000, static_cast<size_t>(12), 0x1FFFFFFFFull);
    QV_CHECK_FORMAT("%02u:%02u:%04d", 5u, 7u, 2024);
#undef QV_CHECK_FORMAT
    // Output is cut to the buffer, always terminated.
    char small[6];
    // Unlike snprintf, which would answer 9 here, the result is the number of characters actually
    // stored.
    EXPECT_EQ(TQSafeFormat(small, sizeof small, "%s-%d", "abcdef", 12), 5u);
    EXPECT_STREQ(small, "abcde");
    char none[1] = {'#'};
    EXPECT_EQ(TQSafeFormat(none, 1, "abc"), 0u);
    EXPECT_EQ(none[0], '\0');
}

TEST(SafeRead, UnreadableMemoryIsReportedNotTouched) {
    long local = 0x1122334455667788;
    long copy = 0;
    EXPECT_TRUE(TQTaskSafeRead(&copy, reinterpret_cast<uintptr_t>(&local), sizeof local));
    EXPECT_EQ(copy, local);
    // 0x10 lies in the unmapped page at zero; a plain read there would end the process.
    EXPECT_FALSE(TQTaskSafeRead(&copy, 0x10, sizeof copy));
    EXPECT_FALSE(TQTaskIsReadable(0, 1));
    EXPECT_TRUE(TQTaskIsReadable(reinterpret_cast<uintptr_t>(&local), sizeof local));
    // The end of the address space does not wrap around.
    EXPECT_FALSE(TQTaskSafeRead(&copy, ~static_cast<uintptr_t>(0) - 3, sizeof copy));
}

}  // namespace
