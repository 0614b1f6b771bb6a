// fuzz-links: qvframework
// Fuzz target for the PCX reader: any input gives a picture or -1, 4202 or
// 4203, never a read outside the data; each line decodes from the data alone
// and stops at its end.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "foundation/handles.h"
#include "framework/graphics/pcxcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gTQPicturePixelLimit = int64_t(1) << 20;
    if (size > (1u << 20)) return 0;
    // Lines of the first bytes' length, over the rest of the data.
    if (size >= 2) {
        std::vector<uint8_t> line(data[0] + 1u);
        const uint8_t* cursor = data + 1;
        while (cursor < data + size) {
            const uint8_t* before = cursor;
            DecodePCX(&cursor, data + size, line.data(), static_cast<int32_t>(line.size()));
            if (cursor <= before || cursor > data + size) std::abort();
        }
    }
    CDIBitmap bitmap;
    const int result = PCX2Image(data, static_cast<uint32_t>(size), &bitmap);
    if (result != 0) {
        if (result != -1 && result != 4202 && result != 4203) std::abort();
        return 0;
    }
    // A picture that was read can be written again (colour pictures excepted).
    TQHandle out = Image2PCX(&bitmap);
    if (!out && bitmap.GetPixelFormat() != kTQPixel32Bit) std::abort();
    TQDispose(&out);
    return 0;
}
