// fuzz-links: qvframework
// Fuzz target for the colour icon reader: any input gives a picture or
// 4202/4203, never a read outside the data; a picture keeps index 0 as its
// transparent colour, which no other entry repeats, and uses only its entries.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "framework/graphics/cicnimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gTQPicturePixelLimit = int64_t(1) << 20;
    if (size > (1u << 20)) return 0;
    CDIBitmap bitmap;
    const int result = Cicn2Image(data, size, &bitmap);
    if (result != 0) {
        if (result != 4202 && result != 4203) std::abort();
        return 0;
    }
    if (bitmap.GetTransparentIndex() != 0) std::abort();
    const _RGBColorTable* table = bitmap.GetColourTable();
    for (int i = 1; i < bitmap.GetColourCount(); ++i)
        if (std::memcmp(&table[i], &table[0], sizeof table[0]) == 0) std::abort();
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y) {
        const uint8_t* row = bitmap.GetRowPtr(y);
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x)
            if (row[x] >= bitmap.GetColourCount()) std::abort();
    }
    return 0;
}
