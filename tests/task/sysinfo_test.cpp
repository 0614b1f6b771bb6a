/*
 * Checks how the system and processor classes turn raw machine data into texts, version numbers,
 * feature bits and memory figures. FakeSource supplies that data, a CProcessorInfo reads from it,
 * and a CNativeSystem is built on both, so each layer is driven by numbers a test chose. The
 * parsers of /proc text are tested directly on literal strings. One last test compares the global
 * TQSystem with what uname and sysconf say about the real machine.
 */
#include "task/sysinfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <sys/utsname.h>
#include <unistd.h>

#include "foundation/debug_out.h"

namespace {

// A machine described by hand.
class FakeSource : public CTQSystemSource {
public:
    bool versionOk = true;
    tTQOSVersion version{};
    uint32_t cpus = 1;
    bool memOk = true;
    tTQMemoryStatus mem{};
    bool hasMHz = false;
    uint32_t mhz = 0;
    // Mutable because the read is counted inside a const method; the count shows whether a speed
    // came from the source or from memory.
    mutable int mhzReads = 0;

    bool GetVersionInfo(tTQOSVersion* out) const override {
        if (!versionOk) return false;
        *out = version;
        return true;
    }
    uint32_t GetProcessorCount() const override { return cpus; }
    bool GetMemoryStatus(tTQMemoryStatus* out) const override {
        if (!memOk) return false;
        *out = mem;
        return true;
    }
    bool GetProcessorMHz(uint32_t* out) const override {
        ++mhzReads;
        if (hasMHz) *out = mhz;
        return hasMHz;
    }
};

// Clears the whole version first, so no text from an earlier call remains. Each strncpy stops one
// byte short of its array, and the zeros left there serve as the terminator.
void SetVersion(FakeSource& s, uint32_t platformId, uint32_t major, uint32_t minor, uint32_t build, const char* csd,
                const char* release = "") {
    s.version = {};
    s.version.platformId = platformId;
    s.version.majorVersion = major;
    s.version.minorVersion = minor;
    s.version.buildNumber = build;
    std::strncpy(s.version.csdVersion, csd, sizeof s.version.csdVersion - 1);
    std::strncpy(s.version.release, release, sizeof s.version.release - 1);
}

// One row gives the raw version fields and everything expected from them. The version is major *
// 1000 + minor, so 5.1 becomes 5001 and 4.10 becomes 4010.
struct TextCase {
    const char* what;
    uint32_t platformId, major, minor, build;
    const char* csd;
    const char* release;
    const char* osText;
    int platform;
    uint32_t version;
    uint32_t features;  // with the single-threaded kernel flag
    bool describesCPU;
};

// Windows 95 and 98 print the minor version with two digits and only the low 16 bits of the build:
// 0x040A07CE ends in 0x07CE, which is 1998. The text keeps its trailing space when there is no
// service pack. The 12345 row goes to 1234 and then 123, giving 2123, while its text still shows
// the full number.
const TextCase kTextCases[] = {
    {"XP SP1", VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 1", "",
     "Windows XP (Version 5.1, Build 2600) Service Pack 1", 5, 5001, 0x30, true},
    {"98", VER_PLATFORM_WIN32_WINDOWS, 4, 10, 0x040A07CE, "A", "", "Windows 98 (Version 4.10, Build 1998) A", 4,
     4010, 0x10, true},
    {"95", VER_PLATFORM_WIN32_WINDOWS, 4, 0, 950, "", "", "Windows 95 (Version 4.00, Build 950) ", 4, 4000, 0x10,
     true},
    {"NT4", VER_PLATFORM_WIN32_NT, 4, 0, 1381, "Service Pack 6", "",
     "Windows NT (Version 4.0, Build 1381) Service Pack 6", 5, 4000, 0x30, true},
    {"2000", VER_PLATFORM_WIN32_NT, 5, 0, 2195, "", "", "Windows 2000 (Version 5.0, Build 2195) ", 5, 5000, 0x30,
     true},
    {"2000 RC1", VER_PLATFORM_WIN32_NT, 5, 0, 2072, "", "", "Windows 2000 RC1 (Version 5.0, Build 2072) ", 5, 5000,
     0x30, true},
    {"2000 RC2", VER_PLATFORM_WIN32_NT, 5, 0, 2128, "", "", "Windows 2000 RC2 (Version 5.0, Build 2128) ", 5, 5000,
     0x30, true},
    {"2000 RC3", VER_PLATFORM_WIN32_NT, 5, 0, 2183, "", "", "Windows 2000 RC3 (Version 5.0, Build 2183) ", 5, 5000,
     0x30, true},
    {"XP RC1", VER_PLATFORM_WIN32_NT, 5, 1, 2505, "", "", "Windows XP RC1 (Version 5.1, Build 2505) ", 5, 5001, 0x30,
     true},
    {"XP RC2", VER_PLATFORM_WIN32_NT, 5, 2, 2526, "", "", "Windows XP RC2 (Version 5.2, Build 2526) ", 5, 5002, 0x30,
     true},
    {"later NT", VER_PLATFORM_WIN32_NT, 6, 1, 7601, "Service Pack 1", "",
     "Windows XP (Version 6.1, Build 7601) Service Pack 1", 5, 6001, 0x30, true},
    {"Win32s", VER_PLATFORM_WIN32s, 3, 11, 0, "", "", "Windows 3.11 (with Win32s)", 3, 3011, 0x10, false},
    {"Linux", kTQVerPlatformLinux, 6, 1, 0, "x86_64", "6.1.0-18-amd64",
     "Linux 6.1.0-18-amd64 (Version 6.1, Build 0) x86_64", 5, 6001, 0x30, true},
    {"unknown id", 7, 9, 9, 9, "", "", "unrecognized operating system", -1, 0, 0, false},
    // A minor version above 1000 is divided by 10 until it is at most 1000.
    {"big minor", VER_PLATFORM_WIN32_NT, 2, 12345, 1, "", "", "Windows XP (Version 2.12345, Build 1) ", 5, 2123, 0x30,
     true},
};

TEST(SystemInfo, TextsVersionsAndFeaturesFromInjectedData) {
    for (const TextCase& c : kTextCases) {
        SCOPED_TRACE(c.what);
        FakeSource source;
        SetVersion(source, c.platformId, c.major, c.minor, c.build, c.csd, c.release);
        source.cpus = 2;
        // Declared before sys, which is given its address, so it is destroyed after it.
        CProcessorInfo cpu(source);
        CNativeSystem sys(source, &cpu, 1);
        // This is not the major version of the operating system: it is 1 for all the rows.
        EXPECT_EQ(sys.GetMajor(), 1);
        EXPECT_EQ(static_cast<int>(sys.GetPlatform()), c.platform);
        EXPECT_EQ(sys.GetVersion(), c.version);
        EXPECT_EQ(sys.features, c.features);
        EXPECT_EQ(sys.GetCPUCount(), 2u);
        char os[128], proc[64];
        sys.GetInfoText(os, sizeof os, proc, sizeof proc);
        EXPECT_STREQ(os, c.osText);
        // Win32s and an unknown platform get an empty processor text even though the source
        // reports two processors.
        EXPECT_STREQ(proc, c.describesCPU ? "2 processors installed" : "");
    }
}

TEST(SystemInfo, FailedVersionReadIsUnknown) {
    FakeSource source;
    source.versionOk = false;
    CProcessorInfo cpu(source);
    CNativeSystem sys(source, &cpu, 1);
    EXPECT_EQ(sys.GetPlatform(), kTQPlatformUnknown);
    EXPECT_EQ(sys.GetVersion(), 0u);
    EXPECT_EQ(sys.features, 0u);
    // Both buffers start with "x", so an empty processor text shows that it was really written.
    char os[128] = "x", proc[64] = "x";
    sys.GetInfoText(os, sizeof os, proc, sizeof proc);
    EXPECT_STREQ(os, "unknown operating system");
    EXPECT_STREQ(proc, "");
}

TEST(SystemInfo, ThreadFeatureOnlyWithARealKernel) {
    FakeSource source;
    SetVersion(source, VER_PLATFORM_WIN32_NT, 4, 0, 1381, "");
    CProcessorInfo cpu(source);
    CNativeSystem fake(source, &cpu, 1);
    CNativeSystem real(source, &cpu, 0);
    // Supports answers the features that are also in the mask: 0x30 & 0x18 is 0x10. With 0 as the
    // last constructor argument the features are 0x38, and 0x38 & 0x18 is 0x18.
    EXPECT_EQ(fake.Supports(0x18), 0x10u);
    EXPECT_EQ(real.Supports(0x18), 0x18u);
    EXPECT_EQ(real.features, 0x38u);
    // The program's own system is single-threaded.
    EXPECT_NE(TQSystem.Supports(0x18), 0x18u);
}

TEST(SystemInfo, ProcessorTextCountsAndSpeed) {
    // The speed is added only when the source knows it and it is not zero, so the last row prints
    // none; one processor takes the singular.
    struct Case {
        uint32_t cpus;
        bool hasMHz;
        uint32_t mhz;
        const char* text;
    } cases[] = {
        {1, false, 0, "1 processor installed"},
        {2, false, 0, "2 processors installed"},
        {1, true, 933, "1 processor installed running at 933 MHz"},
        {8, true, 2400, "8 processors installed running at 2400 MHz"},
        {4, true, 0, "4 processors installed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeSource source;
        SetVersion(source, VER_PLATFORM_WIN32_NT, 5, 1, 2600, "");
        source.cpus = c.cpus;
        source.hasMHz = c.hasMHz;
        source.mhz = c.mhz;
        CProcessorInfo cpu(source);
        CNativeSystem sys(source, &cpu, 1);
        char os[128], proc[64];
        sys.GetInfoText(os, sizeof os, proc, sizeof proc);
        EXPECT_STREQ(proc, c.text);
    }
}

TEST(SystemInfo, TextsAreCutToTheirBuffers) {
    FakeSource source;
    SetVersion(source, VER_PLATFORM_WIN32_NT, 5, 1, 2600, "Service Pack 1");
    source.cpus = 2;
    CProcessorInfo cpu(source);
    CNativeSystem sys(source, &cpu, 1);
    // 11 bytes hold the 10 characters of "Windows XP" and the terminator, so the cut falls exactly
    // at the end of the name.
    char os[11];
    char proc[6];
    // Filled with a non-zero character, so a missing terminator would not be hidden by a zero that
    // happened to be there.
    std::memset(os, '#', sizeof os);
    std::memset(proc, '#', sizeof proc);
    sys.GetInfoText(os, sizeof os, proc, sizeof proc);
    EXPECT_STREQ(os, "Windows XP");
    EXPECT_STREQ(proc, "2 pro");
    // A one-byte buffer holds just the terminator.
    char one[1] = {'#'};
    sys.GetInfoText(one, 1, proc, sizeof proc);
    EXPECT_EQ(one[0], '\0');
}

TEST(SystemInfo, SpeedKindsAndRereading) {
    FakeSource source;
    source.hasMHz = true;
    source.mhz = 1500;
    CProcessorInfo cpu(source);
    // Making the object reads no speed; the first call of Speed does.
    EXPECT_EQ(cpu.speedKnown, 0);
    // The measured kinds answer 0, but asking for one still performs the single read and marks the
    // speed as known.
    EXPECT_EQ(cpu.Speed(kCPUSpeedMeasured0, false), 0u);
    EXPECT_EQ(cpu.speedKnown, 1);
    EXPECT_EQ(cpu.Speed(kCPUSpeedMeasured1, false), 0u);
    EXPECT_EQ(cpu.Speed(kCPUSpeedRegistry, false), 1500u);
    EXPECT_EQ(cpu.Speed(kCPUSpeedBest, false), 1500u);
    // A kind outside the tested names is answered with the source's figure, not with 0.
    EXPECT_EQ(cpu.Speed(static_cast<tCPUSpeedType>(7), false), 1500u);
    EXPECT_EQ(source.mhzReads, 1);  // read once, then remembered
    source.mhz = 1800;
    EXPECT_EQ(cpu.Speed(kCPUSpeedBest, false), 1500u);
    // The second argument forces a new read; without it the remembered 1500 is returned although
    // the source now says 1800.
    EXPECT_EQ(cpu.Speed(kCPUSpeedBest, true), 1800u);
    EXPECT_EQ(source.mhzReads, 2);
    // A machine that does not tell answers 0 but counts as read.
    source.hasMHz = false;
    // A forced read that fails replaces the remembered 1800 with 0. Later calls do not try again,
    // which is why the count stays at 3 below.
    EXPECT_EQ(cpu.Speed(kCPUSpeedBest, true), 0u);
    EXPECT_EQ(cpu.speedKnown, 1);
    EXPECT_EQ(cpu.Speed(kCPUSpeedRegistry, false), 0u);
    EXPECT_EQ(source.mhzReads, 3);
    EXPECT_FALSE(cpu.IsSupported());
    EXPECT_TRUE(cpu.IsGenuine());
    // The two values are markers: TimeStamp answers 0 and must leave them as they are.
    CPU_TIME_STAMP stamp{0x1234, 0x5678};
    EXPECT_EQ(cpu.TimeStamp(&stamp), 0);
    EXPECT_EQ(stamp.low, 0x1234u);
    EXPECT_EQ(stamp.high, 0x5678u);
}

TEST(SystemInfo, MemoryFiguresAreClampedAndAvailableIsTheSmaller) {
    FakeSource source;
    source.mem.totalPhys = 512ull << 20;
    source.mem.availPhys = 100ull << 20;
    source.mem.totalPageFile = 6ull << 30;  // above 4 GB
    source.mem.availPageFile = 700ull << 20;
    source.mem.totalVirtual = 1ull << 47;
    // 3 GB still fits in 32 bits and so passes through unchanged, unlike the totals above 4 GB,
    // which stop at 0xFFFFFFFF.
    source.mem.availVirtual = 3ull << 30;
    CProcessorInfo cpu(source);
    CNativeSystem sys(source, &cpu, 1);
    tNativeMemInfo m;
    sys.GetMemoryInfo(&m);
    EXPECT_EQ(m.total, 0xFFFFFFFFu);
    // The limit is the total physical memory, not the free part: the 100 MB of availPhys do not
    // lower the result.
    EXPECT_EQ(m.available, 512u << 20);  // page file 700 MB, physical total 512 MB
    EXPECT_EQ(m.totalPhys, 512u << 20);
    EXPECT_EQ(m.availPhys, 100u << 20);
    EXPECT_EQ(m.totalPageFile, 0xFFFFFFFFu);
    EXPECT_EQ(m.availPageFile, 700u << 20);
    EXPECT_EQ(m.totalVirtual, 0xFFFFFFFFu);
    EXPECT_EQ(m.availVirtual, 3u << 30);
    source.mem.availPageFile = 200ull << 20;
    sys.GetMemoryInfo(&m);  // fresh figures on every call
    EXPECT_EQ(m.available, 200u << 20);
    source.memOk = false;
    sys.GetMemoryInfo(&m);
    // A failed read gives zeros instead of leaving the figures of the previous call.
    EXPECT_EQ(m.totalPhys, 0u);
    EXPECT_EQ(m.available, 0u);
}

std::string gCaptured;
// Appends, so the result is the same whether the report arrives in one piece or several.
void Capture(const char* text) { gCaptured += text; }

TEST(SystemInfo, ReportInfoSeparatesLongTextsByALineEnd) {
    // In the short row the two spaces come from the empty service pack and the separator. The long
    // row gets a line end in place of the separator, and Win32s has no processor text, so its
    // brackets are left out too.
    struct Case {
        const char* csd;
        uint32_t cpus;
        uint32_t platformId;
        const char* expected;
    } cases[] = {
        {"", 1, VER_PLATFORM_WIN32_NT, "Running Windows XP (Version 5.1, Build 2600)  [1 processor installed]\n"},
        {"Service Pack 1 with a rather long description", 2, VER_PLATFORM_WIN32_NT,
         "Running Windows XP (Version 5.1, Build 2600) Service Pack 1 with a rather long description\n"
         "[2 processors installed]\n"},
        {"", 1, VER_PLATFORM_WIN32s, "Running Windows 5.1 (with Win32s)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        FakeSource source;
        SetVersion(source, c.platformId, 5, 1, 2600, c.csd);
        source.cpus = c.cpus;
        CProcessorInfo cpu(source);
        CNativeSystem sys(source, &cpu, 1);
        gCaptured.clear();
        TQDebugSink old = TQSetDebugSink(Capture);
        sys.ReportInfo();
        // The previous sink goes back before the comparison, so later output does not end up in
        // gCaptured.
        TQSetDebugSink(old);
        EXPECT_EQ(gCaptured, c.expected);
    }
}

TEST(SystemInfo, ParsersOfProcFiles) {
    const char* cpuinfo =
        "processor\t: 0\nvendor_id\t: GenuineIntel\ncpu MHz\t\t: 2095.990\ncache size\t: 512 KB\n\n"
        "processor\t: 1\ncpu MHz\t\t: 3400.000\n";
    uint32_t mhz = 0;
    EXPECT_TRUE(TQParseCPUInfoMHz(cpuinfo, &mhz));
    EXPECT_EQ(mhz, 2096u);  // the first processor, rounded
    EXPECT_FALSE(TQParseCPUInfoMHz("processor\t: 0\nBogoMIPS\t: 50.00\n", &mhz));
    // The key must be exactly "cpu MHz"; a longer key that starts the same way does not count.
    EXPECT_FALSE(TQParseCPUInfoMHz("cpu MHz dynamic : 100\n", &mhz));

    const char* meminfo =
        "MemTotal:        2048000 kB\nMemFree:          100000 kB\nMemAvailable:    1024000 kB\n"
        "Buffers:           10000 kB\nSwapTotal:       1000000 kB\nSwapFree:         500000 kB\n";
    tTQMemoryStatus m{};
    ASSERT_TRUE(TQParseMemInfo(meminfo, &m));
    EXPECT_EQ(m.totalPhys, 2048000ull * 1024);
    EXPECT_EQ(m.availPhys, 1024000ull * 1024);
    // The page file figures are memory plus swap: 2048000 + 1000000 kB in total and 1024000 +
    // 500000 kB available.
    EXPECT_EQ(m.totalPageFile, 3048000ull * 1024);
    EXPECT_EQ(m.availPageFile, 1524000ull * 1024);
    // Without MemAvailable: free plus buffers plus cache.
    ASSERT_TRUE(TQParseMemInfo("MemTotal: 1000 kB\nMemFree: 100 kB\nBuffers: 20 kB\nCached: 30 kB\n", &m));
    EXPECT_EQ(m.availPhys, 150ull * 1024);
    // Without swap lines the total is the memory alone. m still holds the earlier result, so this
    // also shows that the old swap figure is gone.
    EXPECT_EQ(m.totalPageFile, 1000ull * 1024);
    // MemTotal is required; without it the parse fails.
    EXPECT_FALSE(TQParseMemInfo("MemFree: 100 kB\n", &m));

    // The first three numbers count and missing ones become 0, so "3" is 3, 0, 0 and the 18 in
    // "6.1.0-18-amd64" is ignored. Text that does not start with a number is refused.
    struct Rel {
        const char* text;
        bool ok;
        uint32_t major, minor, build;
    } releases[] = {
        {"6.1.0-18-amd64", true, 6, 1, 0},
        {"5.15.153.1-microsoft-standard-WSL2", true, 5, 15, 153},
        {"4.19", true, 4, 19, 0},
        {"3", true, 3, 0, 0},
        {"6.18.44-fc-v1607", true, 6, 18, 44},
        {"linux-6.1", false, 0, 0, 0},
    };
    for (const Rel& r : releases) {
        SCOPED_TRACE(r.text);
        // Preset to 99, so a part that is expected to be 0 must really have been written.
        uint32_t a = 99, b = 99, c = 99;
        EXPECT_EQ(TQParseKernelRelease(r.text, &a, &b, &c), r.ok);
        if (r.ok) {
            EXPECT_EQ(a, r.major);
            EXPECT_EQ(b, r.minor);
            EXPECT_EQ(c, r.build);
        }
    }
}

TEST(SystemInfo, TheRunningMachine) {
    struct utsname u;
    ASSERT_EQ(uname(&u), 0);
    uint32_t major = 0, minor = 0, build = 0;
    // Two numbers are enough; build keeps its 0 for a release such as "4.19".
    ASSERT_EQ(std::sscanf(u.release, "%u.%u.%u", &major, &minor, &build) >= 2, true);
    EXPECT_EQ(TQSystem.GetPlatform(), kTQPlatformWindowsNT);
    // One division is enough for minor versions up to 10009; beyond that the repeated division in
    // the class would give another result.
    EXPECT_EQ(TQSystem.GetVersion(), major * 1000 + (minor > 1000 ? minor / 10 : minor));
    EXPECT_EQ(TQSystem.GetCPUCount(), static_cast<uint32_t>(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(TQSystem.Supports(0x30), 0x30u);

    char os[128], proc[64];
    TQSystem.GetInfoText(os, sizeof os, proc, sizeof proc);
    std::string expectedStart = std::string("Linux ") + u.release + " (Version ";
    EXPECT_EQ(std::string(os).rfind(expectedStart, 0), 0u) << os;
    EXPECT_NE(std::string(os).find(u.machine), std::string::npos) << os;
    long cpus = sysconf(_SC_NPROCESSORS_ONLN);
    std::string count = std::to_string(cpus) + (cpus == 1 ? " processor installed" : " processors installed");
    EXPECT_EQ(std::string(proc).rfind(count, 0), 0u) << proc;

    tNativeMemInfo m;
    TQSystem.GetMemoryInfo(&m);
    long pages = sysconf(_SC_PHYS_PAGES);
    unsigned long long phys = static_cast<unsigned long long>(pages) * sysconf(_SC_PAGESIZE);
    // The product is formed in 64 bits and then limited, because the class reports at most
    // 0xFFFFFFFF.
    unsigned long long clamped = phys > 0xFFFFFFFFull ? 0xFFFFFFFFull : phys;
    // /proc/meminfo's total leaves out memory the kernel keeps for itself.
    EXPECT_LE(m.totalPhys, clamped);
    // Half is a loose lower bound that leaves room for the memory the kernel holds back.
    EXPECT_GT(m.totalPhys, clamped / 2);
    EXPECT_LE(m.availPhys, m.totalPhys);
    EXPECT_GE(m.totalPageFile, m.totalPhys);
    EXPECT_LE(m.available, m.totalPhys);
}

}  // namespace
