/*
 * Answers questions about the machine: system version, processor count and speed, memory. A
 * CTQSystemSource supplies the raw figures; the Linux one reads uname, sysconf, getrlimit and
 * /proc, and passes the text to the TQParse functions. CNativeSystem fetches version and processor
 * count once, in its constructor, and turns them into platform, version and feature bits, but asks
 * the source again for each memory or text request. CProcessorInfo caches the speed on first use.
 * The two globals at the end are built during start-up, so what their constructors read must be
 * ready by then.
 */
#include "task/sysinfo.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/utsname.h>
#include <unistd.h>

#include "foundation/debug_out.h"
#include "task/timers.h"


namespace {

// Reads a whole /proc file (they report size 0, so read until the end) into buf.
bool ReadTextFile(const char* path, char* buf, size_t size) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    size_t used = 0;
    // One byte stays reserved for the terminator, so a longer file is cut at size - 1 characters.
    while (used + 1 < size) {
        ssize_t n = ::read(fd, buf + used, size - 1 - used);
        if (n < 0) {
            // A signal interrupted the read before any data came; try again. Any other error ends
            // the loop but keeps what was read so far.
            if (errno == EINTR) continue;
            break;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    ::close(fd);
    buf[used] = '\0';
    return used > 0;
}

// Finds the line "key<blanks>:<value>" starting at a line start; returns the value.
const char* FindField(const char* text, const char* key) {
    size_t keyLen = std::strlen(key);
    for (const char* line = text; line && *line;) {
        // Comparing only at line starts keeps "Cached" from matching inside "SwapCached".
        if (std::strncmp(line, key, keyLen) == 0) {
            const char* p = line + keyLen;
            while (*p == ' ' || *p == '\t') ++p;
            // The colon must follow the key, apart from blanks, so a longer name that merely
            // begins with the key is passed over. The first match wins, which for /proc/cpuinfo
            // means the first processor.
            if (*p == ':') return p + 1;
        }
        line = std::strchr(line, '\n');
        if (line) ++line;
    }
    return nullptr;
}

// A /proc/meminfo figure in kB as bytes.
bool MemField(const char* text, const char* key, uint64_t* bytes) {
    // On failure *bytes is left alone, so callers preset it to the value a missing field should
    // have.
    const char* v = FindField(text, key);
    if (!v) return false;
    char* end = nullptr;
    unsigned long long kb = std::strtoull(v, &end, 10);
    // strtoull skips leading blanks; end still at v means there were no digits.
    if (end == v) return false;
    *bytes = static_cast<uint64_t>(kb) * 1024u;
    return true;
}

// Saturates instead of truncating: a plain cast would turn 5 GB into 1 GB.
uint32_t Clamp32(uint64_t v) { return v > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(v); }

// Copies at most len - 1 characters and a terminator.
void CopyCut(char* dst, unsigned len, const char* src) {
    // The zero check must come first, since len - 1 would wrap around for an unsigned 0.
    if (!dst || len == 0) return;
    size_t n = std::strlen(src);
    if (n > len - 1) n = len - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

class CLinuxSystemSource final : public CTQSystemSource {
public:
    bool GetVersionInfo(tTQOSVersion* out) const override {
        // Clearing first leaves a zeroed record with empty strings on either failure return.
        std::memset(out, 0, sizeof *out);
        struct utsname u;
        if (::uname(&u) != 0) return false;
        uint32_t major = 0, minor = 0, build = 0;
        if (!TQParseKernelRelease(u.release, &major, &minor, &build)) return false;
        out->majorVersion = major;
        out->minorVersion = minor;
        out->buildNumber = build;
        out->platformId = kTQVerPlatformLinux;
        CopyCut(out->csdVersion, sizeof out->csdVersion, u.machine);
        CopyCut(out->release, sizeof out->release, u.release);
        return true;
    }

    uint32_t GetProcessorCount() const override {
        // sysconf counts the processors online now and gives -1 on error; the result is at least
        // 1.
        long n = ::sysconf(_SC_NPROCESSORS_ONLN);
        return n > 0 ? static_cast<uint32_t>(n) : 1u;
    }

    bool GetMemoryStatus(tTQMemoryStatus* out) const override {
        std::memset(out, 0, sizeof *out);
        char text[8192];
        // TQParseMemInfo writes nothing before it has found MemTotal, so on failure the zeros from
        // the memset remain.
        if (!ReadTextFile("/proc/meminfo", text, sizeof text) || !TQParseMemInfo(text, out)) return false;
        // The virtual figures: the address-space limit and what this process has not used of it.
        uint64_t limit = 0x800000000000ull;  // the x86-64 user address space
        struct rlimit rl;
        // An unlimited or unreadable RLIMIT_AS keeps the full address-space figure.
        if (::getrlimit(RLIMIT_AS, &rl) == 0 && rl.rlim_cur != RLIM_INFINITY) limit = rl.rlim_cur;
        uint64_t used = 0;
        char statm[256];
        if (ReadTextFile("/proc/self/statm", statm, sizeof statm)) {
            // The first number in statm is the process's total size in pages: 2500 pages of 4096
            // bytes make 10240000 bytes. If the file can't be read, used stays 0 and the whole
            // limit counts as available.
            used = std::strtoull(statm, nullptr, 10) * static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
        }
        out->totalVirtual = limit;
        // Guards the unsigned subtraction, which would wrap if used exceeded the limit.
        out->availVirtual = used < limit ? limit - used : 0;
        return true;
    }

    bool GetProcessorMHz(uint32_t* mhz) const override {
        // The text may be cut on machines with many processors; only the first "cpu MHz" line is
        // used.
        char text[16384];
        if (!ReadTextFile("/proc/cpuinfo", text, sizeof text)) return false;
        return TQParseCPUInfoMHz(text, mhz);
    }
};

}  // namespace

// The source is built on the first call, so global constructors can use it whatever order the
// files are initialized in.
const CTQSystemSource& TQLinuxSystemSource() {
    static const CLinuxSystemSource source;
    return source;
}

bool TQParseCPUInfoMHz(const char* text, uint32_t* mhz) {
    const char* v = FindField(text, "cpu MHz");
    if (!v) return false;
    char* end = nullptr;
    double value = std::strtod(v, &end);
    // Written as !(value > 0) so that NaN is refused too. The upper bound keeps the rounded figure
    // within 32 bits. A value of 2399.998 gives 2400.
    if (end == v || !(value > 0) || value > 4.0e9) return false;
    *mhz = static_cast<uint32_t>(std::lround(value));
    return true;
}

bool TQParseMemInfo(const char* text, tTQMemoryStatus* out) {
    uint64_t total = 0, avail = 0, swapTotal = 0, swapFree = 0;
    // MemTotal is the only required field; the others fall back to 0 or, for MemAvailable, to the
    // sum below.
    if (!MemField(text, "MemTotal", &total)) return false;
    if (!MemField(text, "MemAvailable", &avail)) {
        // Kernels before 3.14: free memory plus what the caches would give back.
        uint64_t free = 0, buffers = 0, cached = 0;
        MemField(text, "MemFree", &free);
        MemField(text, "Buffers", &buffers);
        MemField(text, "Cached", &cached);
        avail = free + buffers + cached;
    }
    // Available never exceeds total, here and for swap below, so users can subtract the two
    // without wrapping.
    if (avail > total) avail = total;
    MemField(text, "SwapTotal", &swapTotal);
    MemField(text, "SwapFree", &swapFree);
    if (swapFree > swapTotal) swapFree = swapTotal;
    out->totalPhys = total;
    out->availPhys = avail;
    // With 8000 kB memory (5000 available) and 2000 kB swap (1500 free), the page file is 10000 kB
    // in total and 6500 kB available. The virtual figures are left to the caller.
    out->totalPageFile = total + swapTotal;
    out->availPageFile = avail + swapFree;
    return true;
}

bool TQParseKernelRelease(const char* release, uint32_t* major, uint32_t* minor, uint32_t* build) {
    uint32_t part[3] = {0, 0, 0};
    const char* p = release;
    for (int i = 0; i < 3; ++i) {
        // Only the first part must be a number. "5.10-rc1" stops at the dash and gives 5, 10 and
        // build 0.
        if (*p < '0' || *p > '9') {
            if (i == 0) return false;
            break;
        }
        uint64_t v = 0;
        while (*p >= '0' && *p <= '9') {
            v = v * 10 + static_cast<uint64_t>(*p - '0');
            // Saturating at every digit keeps the 64-bit product from overflowing, however long
            // the number is.
            if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;
            ++p;
        }
        part[i] = static_cast<uint32_t>(v);
        if (*p != '.') break;
        ++p;
    }
    *major = part[0];
    *minor = part[1];
    *build = part[2];
    return true;
}

// ---- CProcessorInfo ----

CProcessorInfo::CProcessorInfo() : source_(nullptr) {}

// Keeps only the address, so the source must outlive this object.
CProcessorInfo::CProcessorInfo(const CTQSystemSource& source) : source_(&source) {}

void CProcessorInfo::RecalcSpeed() {
    measuredSpeed1 = 0;
    measuredSpeed0 = 0;
    registryMHz = 0;
    // The default source is looked up here and not in the constructor, so building gProcessorInfo
    // reads nothing from the system.
    const CTQSystemSource& source = source_ ? *source_ : TQLinuxSystemSource();
    uint32_t mhz = 0;
    if (source.GetProcessorMHz(&mhz)) registryMHz = mhz;
    // Set even when the source gave no speed, so Speed doesn't repeat a failing read on every
    // call; passing recalc as true forces a new one.
    speedKnown = 1;
}

uint32_t CProcessorInfo::Speed(tCPUSpeedType kind, bool recalc) {
    if (recalc || !speedKnown) RecalcSpeed();
    switch (kind) {
        case kCPUSpeedMeasured0: return measuredSpeed0;
        case kCPUSpeedMeasured1: return measuredSpeed1;
        case kCPUSpeedRegistry: return registryMHz;
        // A result of 0 means the speed is unknown; GetInfoText then leaves out the MHz part.
        default: return registryMHz != 0 ? registryMHz : measuredSpeed0;
    }
}

// ---- CNativeSystem ----

CNativeSystem::CNativeSystem() : source_(&TQLinuxSystemSource()), processor_(&gProcessorInfo) {
    // gIsFakeKernel has a constant initializer, so it already holds its value when the global
    // TQSystem is constructed.
    Init(gIsFakeKernel);
}

// Both pointers are kept, not owned, and must outlive this object. A null processor means
// gProcessorInfo, whose speed comes from the running system and not from `source`.
CNativeSystem::CNativeSystem(const CTQSystemSource& source, CProcessorInfo* processor, int fakeKernel)
    : source_(&source), processor_(processor ? processor : &gProcessorInfo) {
    Init(fakeKernel);
}

void CNativeSystem::Init(int fakeKernel) {
    major = 1;
    features = 0;
    cpuCount = source_->GetProcessorCount();
    tTQOSVersion v;
    if (!source_->GetVersionInfo(&v)) {
        platform = kTQPlatformUnknown;
        version = 0;
    } else {
        // Digits are dropped from the right until the minor is at most 1000, so 1234 becomes 123.
        // Version 5.1 is then stored as 5001.
        uint32_t minor = v.minorVersion;
        while (minor > 1000) minor /= 10;
        version = v.majorVersion * 1000u + minor;
        switch (v.platformId) {
            case VER_PLATFORM_WIN32_NT:
            case kTQVerPlatformLinux:
                platform = kTQPlatformWindowsNT;
                features |= kTQFeatureWin32 | kTQFeatureNT;
                break;
            case VER_PLATFORM_WIN32_WINDOWS:
                platform = kTQPlatformWindows;
                features |= kTQFeatureWin32;
                break;
            case VER_PLATFORM_WIN32s:
                platform = kTQPlatformWin32s;
                features |= kTQFeatureWin32;
                break;
            // An unrecognized id ends up like a failed read: unknown platform, version 0 and no
            // Win32 bits.
            default:
                platform = kTQPlatformUnknown;
                version = 0;
                break;
        }
    }
    if (fakeKernel == 0) features |= kTQFeatureThreads;
}

void CNativeSystem::GetMemoryInfo(tNativeMemInfo* info) const {
    if (!info) return;
    tTQMemoryStatus m;
    // The source may have failed after a partial fill, so all the figures are reset and reported
    // as 0.
    if (!source_->GetMemoryStatus(&m)) std::memset(&m, 0, sizeof m);
    info->total = Clamp32(m.totalPageFile);
    info->available = Clamp32(m.availPageFile < m.totalPhys ? m.availPageFile : m.totalPhys);
    info->totalPhys = Clamp32(m.totalPhys);
    info->availPhys = Clamp32(m.availPhys);
    info->totalPageFile = Clamp32(m.totalPageFile);
    info->availPageFile = Clamp32(m.availPageFile);
    info->totalVirtual = Clamp32(m.totalVirtual);
    info->availVirtual = Clamp32(m.availVirtual);
}

// Both texts are built in local buffers and then cut by CopyCut, which skips a null or zero-length
// destination. The version is read again here, while the processor count is the one Init stored.
void CNativeSystem::GetInfoText(char* osText, unsigned osLen, char* cpuText, unsigned cpuLen) const {
    char os[512];
    char cpu[128];
    cpu[0] = '\0';
    tTQOSVersion v;
    bool describeProcessors = false;
    if (!source_->GetVersionInfo(&v)) {
        std::snprintf(os, sizeof os, "unknown operating system");
    } else if (v.platformId == VER_PLATFORM_WIN32_NT) {
        const char* name = "XP";
        const char* suffix = "";
        if (v.majorVersion == 4) {
            name = "NT";
        } else if (v.majorVersion == 5) {
            // Minor 0 selects 2000, any other minor XP; exact build numbers add the suffix.
            // Version 5.0 build 2128 gives "Windows 2000 RC2 (Version 5.0, Build 2128)".
            if (v.minorVersion == 0) {
                name = "2000";
                if (v.buildNumber == 2072) suffix = " RC1";
                else if (v.buildNumber == 2128) suffix = " RC2";
                else if (v.buildNumber == 2183) suffix = " RC3";
            } else {
                name = "XP";
                if (v.buildNumber == 2505) suffix = " RC1";
                else if (v.buildNumber == 2526) suffix = " RC2";
            }
        }
        std::snprintf(os, sizeof os, "Windows %s%s (Version %lu.%lu, Build %lu) %s", name, suffix,
                      static_cast<unsigned long>(v.majorVersion), static_cast<unsigned long>(v.minorVersion),
                      static_cast<unsigned long>(v.buildNumber), v.csdVersion);
        describeProcessors = true;
    } else if (v.platformId == VER_PLATFORM_WIN32_WINDOWS) {
        unsigned long number = (v.majorVersion > 4 || (v.majorVersion == 4 && v.minorVersion > 0)) ? 98 : 95;
        // Windows 95/98 keep version digits in the upper half of the build number, so only the low
        // 16 bits are printed: 0x040A07CE shows as 1998.
        std::snprintf(os, sizeof os, "Windows %lu (Version %lu.%02lu, Build %lu) %s", number,
                      static_cast<unsigned long>(v.majorVersion), static_cast<unsigned long>(v.minorVersion),
                      static_cast<unsigned long>(v.buildNumber & 0xFFFFu), v.csdVersion);
        describeProcessors = true;
    } else if (v.platformId == kTQVerPlatformLinux) {
        std::snprintf(os, sizeof os, "Linux %s (Version %lu.%lu, Build %lu) %s", v.release,
                      static_cast<unsigned long>(v.majorVersion), static_cast<unsigned long>(v.minorVersion),
                      static_cast<unsigned long>(v.buildNumber), v.csdVersion);
        describeProcessors = true;
    } else if (v.platformId == VER_PLATFORM_WIN32s) {
        std::snprintf(os, sizeof os, "Windows %lu.%lu (with Win32s)", static_cast<unsigned long>(v.majorVersion),
                      static_cast<unsigned long>(v.minorVersion));
    } else {
        std::snprintf(os, sizeof os, "unrecognized operating system");
    }
    if (describeProcessors) {
        // Passing false reuses the cached speed; only the first request reads it.
        unsigned long speed = processor_->Speed(kCPUSpeedBest, false);
        unsigned long count = cpuCount;
        const char* plural = count == 1 ? "" : "s";
        if (speed != 0) {
            std::snprintf(cpu, sizeof cpu, "%lu processor%s installed running at %lu MHz", count, plural, speed);
        } else {
            std::snprintf(cpu, sizeof cpu, "%lu processor%s installed", count, plural);
        }
    }
    CopyCut(osText, osLen, os);
    CopyCut(cpuText, cpuLen, cpu);
}

void CNativeSystem::ReportInfo() const {
    // These buffers are smaller than the ones in GetInfoText, so the report may show shortened
    // texts of at most 127 and 63 characters.
    char os[128];
    char cpu[64];
    GetInfoText(os, sizeof os, cpu, sizeof cpu);
    TQprintf("Running %s", os);
    if (cpu[0] != '\0') {
        // "8 processors installed running at 2400 MHz" has 42 characters, so a system text of up
        // to 30 stays on the same line and a longer one moves the brackets to the next.
        char separator = std::strlen(os) + std::strlen(cpu) > 72 ? '\n' : ' ';
        TQprintf("%c[%s]\n", separator, cpu);
    } else {
        TQprintf("\n");
    }
}

// TQSystem's constructor stores the address of gProcessorInfo without reading its speed.
CProcessorInfo gProcessorInfo;
CNativeSystem TQSystem;
