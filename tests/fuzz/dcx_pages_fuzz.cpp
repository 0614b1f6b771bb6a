// fuzz-links: qvobjects
// Fuzz target for the DCX page table: any input gives a table whose pages all
// lie inside the data, or 4203; never a read outside the data.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "objects/viewerformats.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Exactly the input's bytes, so that a read past them is caught.
    std::vector<uint8_t> bytes(data, data + size);
    static uint32_t offsets[kDCXMaxPages];
    int32_t count = -1;
    const int result = ReadDCXPageTable(bytes.data(), bytes.size(), offsets, &count);
    if (result != 0) {
        if (result != kErrDCXSignature || count != 0) std::abort();
        return 0;
    }
    if (count < 1 || count > kDCXMaxPages) std::abort();
    for (int32_t page = -1; page <= count; ++page) {
        size_t start = 0, length = 0;
        DCXPageExtent(offsets, count, bytes.size(), page, &start, &length);
        if (start > bytes.size() || length > bytes.size() - start) std::abort();
        if ((page < 0 || page >= count) && length != 0) std::abort();
    }
    return 0;
}
