// fuzz-links: qvframework
// Fuzz target for the PNG reader: any input gives a picture or -1, 4202 or
// 4203 (libpng's errors come back through the recovery point); an 8-bit
// picture that was read comes back with the same pixels after our writer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/handles.h"
#include "framework/graphics/pngcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gTQPicturePixelLimit = int64_t(1) << 20;
    if (size > (1u << 20)) return 0;
    CDIBitmap bitmap;
    const int result = PNG2Image(data, static_cast<uint32_t>(size), &bitmap);
    if (result != 0) {
        if (result != -1 && result != 4202 && result != 4203) std::abort();
        return 0;
    }
    if (bitmap.GetPixelFormat() != kTQPixel8Bit) return 0;
    bitmap.Normalize();
    TQHandle file = Image2PNG(&bitmap);
    if (!file) std::abort();
    uint8_t state;
    const auto* bytes = static_cast<const uint8_t*>(TQLock(file, &state));
    CDIBitmap again;
    if (PNG2Image(bytes, TQGetHandleSize(file), &again) != 0) std::abort();
    TQUnLock(file, state);
    TQDispose(&file);
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        if (std::memcmp(bitmap.GetRowPtr(y), again.GetRowPtr(y), static_cast<size_t>(bitmap.GetWidth())) != 0)
            std::abort();
    return 0;
}
