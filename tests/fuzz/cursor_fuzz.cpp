// fuzz-links: qvframework
// Fuzz target for the cursor reader: fewer than 64 bytes give 4203, any other
// input a 16 x 16 picture of pixel values 0 and 1.
#include <cstdint>
#include <cstdlib>

#include "framework/graphics/cursorcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CDIBitmap bitmap;
    const int result = Cursor2Image(data, static_cast<uint32_t>(size), &bitmap);
    if (size < 64) {
        if (result != 4203) std::abort();
        return 0;
    }
    if (result != 0 || bitmap.GetWidth() != 16 || bitmap.GetHeight() != 16) std::abort();
    uint8_t pixel;
    while (bitmap.NextPixel(pixel))
        if (pixel > 1) std::abort();
    return 0;
}
