// System and processor information: what the program knows about the machine it
// runs on. `TQSystem` holds the platform, version, processor count and feature bits
// (read once at start), `gProcessorInfo` the processor speed (read on first use).
//
// The figures come from a CTQSystemSource. The default source reads the running
// Linux system (uname, sysconf, /proc/cpuinfo, /proc/meminfo); tests hand in their
// own source to get exact texts for any operating system the texts describe.
#pragma once

#include <cstdint>

// The platform family; always 1.
using tTQMajorPlatform = int32_t;

// The operating-system platform.
enum tTQPlatform : int32_t {
    kTQPlatformUnknown = -1,
    kTQPlatformWin32s = 3,
    kTQPlatformWindows = 4,   // Windows 95/98
    kTQPlatformWindowsNT = 5, // Windows NT and its successors; Linux reports itself here
};

// Feature bits answered by CNativeSystem::Supports.
inline constexpr uint32_t kTQFeatureThreads = 0x08;  // real worker threads (never in this build)
inline constexpr uint32_t kTQFeatureWin32 = 0x10;    // every recognised platform
inline constexpr uint32_t kTQFeatureNT = 0x20;       // the NT platform

// Platform ids of the operating-system version record.
inline constexpr uint32_t VER_PLATFORM_WIN32s = 0;
inline constexpr uint32_t VER_PLATFORM_WIN32_WINDOWS = 1;
inline constexpr uint32_t VER_PLATFORM_WIN32_NT = 2;
// Our own id for a Linux kernel: treated as the NT platform, described as Linux.
inline constexpr uint32_t kTQVerPlatformLinux = 0x100;

// The operating system's version, as the source reports it.
struct tTQOSVersion {
    uint32_t majorVersion;
    uint32_t minorVersion;
    uint32_t buildNumber;
    uint32_t platformId;      // one of the ids above
    char csdVersion[128];     // service-pack text; the machine name on Linux
    char release[65];         // the kernel release text on Linux, else empty
};

// Memory figures in bytes, as the source reports them (64-bit; clamped later).
struct tTQMemoryStatus {
    uint64_t totalPhys;
    uint64_t availPhys;
    uint64_t totalPageFile;
    uint64_t availPageFile;
    uint64_t totalVirtual;
    uint64_t availVirtual;
};

// Where the system figures come from.
class CTQSystemSource {
public:
    virtual ~CTQSystemSource() = default;
    // Fills the version record; false when the version cannot be had.
    virtual bool GetVersionInfo(tTQOSVersion* out) const = 0;
    virtual uint32_t GetProcessorCount() const = 0;
    // Fills the memory figures; false when they cannot be had (all stay 0).
    virtual bool GetMemoryStatus(tTQMemoryStatus* out) const = 0;
    // The first processor's speed in MHz; false when the system does not tell.
    virtual bool GetProcessorMHz(uint32_t* mhz) const = 0;
};

// The running Linux system.
const CTQSystemSource& TQLinuxSystemSource();

// Parsers behind the Linux source (exposed for tests).
// The "cpu MHz" of the first processor in /proc/cpuinfo text, rounded; false when absent.
bool TQParseCPUInfoMHz(const char* text, uint32_t* mhz);
// MemTotal, MemAvailable, SwapTotal, SwapFree of /proc/meminfo text into the physical
// and page-file figures (page file = memory plus swap); false without MemTotal.
bool TQParseMemInfo(const char* text, tTQMemoryStatus* out);
// Kernel release "6.1.0-18-amd64" into major 6, minor 1, build 0; false when it does
// not start with a number.
bool TQParseKernelRelease(const char* release, uint32_t* major, uint32_t* minor, uint32_t* build);

// Eight 32-bit memory figures in bytes; values above 4 GB read 0xFFFFFFFF.
struct tNativeMemInfo {
    uint32_t total;         // the total page file
    uint32_t available;     // the smaller of the available page file and the total physical memory
    uint32_t totalPhys;
    uint32_t availPhys;
    uint32_t totalPageFile;
    uint32_t availPageFile;
    uint32_t totalVirtual;
    uint32_t availVirtual;
};

using tCPUType = int16_t;
enum tCPUSpeedType : int32_t {
    kCPUSpeedMeasured0 = 0,
    kCPUSpeedMeasured1 = 1,
    kCPUSpeedRegistry = 2,
    kCPUSpeedBest = 3,
};
struct CPU_TIME_STAMP {
    uint32_t low;
    uint32_t high;
};

class CProcessorInfo {
public:
    CProcessorInfo();                                   // the running system
    explicit CProcessorInfo(const CTQSystemSource& source);

    bool IsSupported() const { return false; }
    bool IsGenuine() const { return true; }
    tCPUType CPUType() const { return 0; }
    int TimeStamp(CPU_TIME_STAMP*) const { return 0; }
    // The speed in MHz of the given kind; reads it first when asked or never read.
    uint32_t Speed(tCPUSpeedType kind, bool recalc);
    void RecalcSpeed();

    uint32_t measuredSpeed1 = 0;
    uint32_t measuredSpeed0 = 0;
    uint32_t registryMHz = 0;
    tCPUType type = 0;
    uint8_t notGenuine = 0;
    uint8_t identified = 0;
    uint8_t speedKnown = 0;

private:
    const CTQSystemSource* source_;
};

class CNativeSystem {
public:
    CNativeSystem();  // the running system, gProcessorInfo, and this build's kernel flag
    // A system described by `source`; `processor` gives the speed in the texts;
    // `fakeKernel` nonzero leaves out feature 0x08.
    CNativeSystem(const CTQSystemSource& source, CProcessorInfo* processor, int fakeKernel);
    ~CNativeSystem() {}

    tTQMajorPlatform GetMajor() const { return major; }
    tTQPlatform GetPlatform() const { return platform; }
    uint32_t GetVersion() const { return version; }
    uint32_t GetCPUCount() const { return cpuCount; }
    uint32_t Supports(unsigned long mask) const { return features & static_cast<uint32_t>(mask); }
    // Reads fresh memory figures.
    void GetMemoryInfo(tNativeMemInfo* info) const;
    // Writes the system and processor descriptions, each cut to its buffer.
    void GetInfoText(char* osText, unsigned osLen, char* cpuText, unsigned cpuLen) const;
    // Prints "Running <system> [<processors>]" to the debug output.
    void ReportInfo() const;

    tTQMajorPlatform major = 1;
    tTQPlatform platform = kTQPlatformUnknown;
    uint32_t version = 0;
    uint32_t cpuCount = 0;
    uint32_t features = 0;

private:
    void Init(int fakeKernel);
    const CTQSystemSource* source_;
    CProcessorInfo* processor_;
};

extern CNativeSystem TQSystem;
extern CProcessorInfo gProcessorInfo;
