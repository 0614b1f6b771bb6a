/*
 * Memory is mapped straight from the kernel in whole pages, because dump exclusion, locking and
 * unmapping all work per page and must not touch neighbouring data. Allocation and release round
 * the size alike, so a release needs the size that was asked for. The rest reads back a page's
 * dump flag and sets the core limit.
 */
#include "platform/secretmemory.h"

#include <sys/resource.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

// With 4096-byte pages, 33 gives 4096 and 4097 gives 8192.
size_t Rounded(size_t n) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    return (n + page - 1) / page * page;
}

}  // namespace

void* QvSecretAlloc(size_t n) {
    if (n == 0) n = 1;
    const size_t size = Rounded(n);
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) std::abort();
    // Left out of core dumps; locked where allowed (a refusal leaves it
    // swappable, but still out of core files).
    if (madvise(block, size, MADV_DONTDUMP) != 0) std::abort();
    (void)mlock(block, size);
    return block;
}

void QvSecretFree(void* block, size_t n) {
    if (!block) return;
    const size_t size = Rounded(n == 0 ? 1 : n);
    // A plain memset before the unmapping could be optimised away; this call is not.
    explicit_bzero(block, size);
    munlock(block, size);
    munmap(block, size);
}

bool QvIsLeftOutOfCoreDumps(const void* address) {
    const auto at = reinterpret_cast<uintptr_t>(address);
    std::ifstream smaps("/proc/self/smaps");
    bool inside = false;
    for (std::string line; std::getline(smaps, line);) {
        unsigned long from = 0, to = 0;
        // Only a mapping's address line has its hyphen before the first space.
        if (std::sscanf(line.c_str(), "%lx-%lx ", &from, &to) == 2 && line.find('-') < line.find(' ')) {
            inside = at >= from && at < to;
            continue;
        }
        // The kernel lists "dd" for MADV_DONTDUMP.
        if (inside && line.rfind("VmFlags:", 0) == 0) return line.find(" dd") != std::string::npos;
    }
    return false;
}

bool QvForbidCoreDumps() {
    const rlimit none{0, 0};
    if (setrlimit(RLIMIT_CORE, &none) != 0) return false;
    rlimit now{};
    return getrlimit(RLIMIT_CORE, &now) == 0 && now.rlim_cur == 0 && now.rlim_max == 0;
}
