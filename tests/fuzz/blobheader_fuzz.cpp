// Fuzz target for blob data from the server or a drop: the input is read as
// blob data (magic, header length, file information, data fork), and, when it
// reads as a header, the data fork it announces is checked to lie inside the
// input. Nothing may be read outside the input.
// fuzz-links: qvobjects
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "objects/blobfield.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    tBlobFile file;
    int32_t at = 0;
    const int result = ReadBlobHeader(data, static_cast<int32_t>(size), &file, &at);
    if (result == 1 && (at < kBlobFileInfo + kBlobFileInfoSize || static_cast<size_t>(at) + file.dataLength > size))
        std::abort();
    if (result != 1 && at != 0) std::abort();
    if (file.name.size() > 31) std::abort();
    return 0;
}
