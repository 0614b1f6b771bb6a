// Memory for secrets (passwords, digests): each block sits on pages of its own
// that a core dump leaves out (MADV_DONTDUMP) and that are locked in memory
// where the system allows it (never written to swap). A block is wiped before
// it is given back.
#pragma once

#include <cstddef>

// A zeroed block of n bytes (n > 0). Never null: when pages cannot be mapped the
// program ends, as for any allocation that fails.
void* QvSecretAlloc(size_t n);
// Wipes and gives back a block of QvSecretAlloc (null does nothing).
void QvSecretFree(void* block, size_t n);

// A fixed-size secret array for a member: declare it as a reference,
//   unsigned char (&fDigest)[33] = QvSecretArray<33>();
// and give it back in the destructor with QvSecretFree(fDigest, sizeof fDigest).
// Code using the member is that of a plain array (sizeof included).
template <size_t N>
unsigned char (&QvSecretArray())[N] {
    return *static_cast<unsigned char (*)[N]>(QvSecretAlloc(N));
}

// Whether the block at that address is on pages a core dump leaves out (read
// from /proc/self/smaps).
bool QvIsLeftOutOfCoreDumps(const void* address);

// The process writes no core file from now on (RLIMIT_CORE 0), so that none
// can hold a secret kept outside the blocks above (a settings document's
// text, a buffer being filled). The program writes its own crash reports,
// which hold no secrets. True when the limit is in force.
bool QvForbidCoreDumps();
