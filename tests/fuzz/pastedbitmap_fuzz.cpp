// Fuzz target for a bitmap pasted from the clipboard into a blob field: the
// input is taken as the clipboard's bitmap, and when blob data is made from
// it, that data must read back as an "Image.bmp" file holding the whole
// input (after a 14-byte file header unless the input is a BMP file).
// fuzz-links: qvobjects
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "objects/blobfield.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    std::vector<uint8_t> blob;
    if (!MakePastedBitmapBlob(data, size, &blob)) {
        if (!blob.empty()) std::abort();
        return 0;
    }
    tBlobFile file;
    int32_t at = 0;
    if (ReadBlobHeader(blob.data(), static_cast<int32_t>(blob.size()), &file, &at) != 1) std::abort();
    const bool bmp = size >= 2 && data[0] == 'B' && data[1] == 'M';
    const size_t header = bmp ? 0 : 14;
    if (file.dataLength != size + header || static_cast<size_t>(at) + file.dataLength != blob.size()) std::abort();
    if (std::memcmp(blob.data() + at + header, data, size) != 0) std::abort();
    return 0;
}
