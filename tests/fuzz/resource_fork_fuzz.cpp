// fuzz-links: qvobjects
// Fuzz target for the resource-fork map walk of the sound viewer: any input
// gives a resource inside the fork or -1; never a read outside the fork.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "objects/viewerformats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> fork(data, data + size);
    size_t offset = 0, length = 0;
    const int result = FindResourceInFork(fork.data(), fork.size(), kSoundResType, &offset, &length);
    if (result == -1) return 0;
    if (result != 0 || offset > fork.size() || length > fork.size() - offset) std::abort();
    return 0;
}
