// fuzz-links: qvframework
// Fuzz target for the GIF reader: any input gives a picture or 4202 or 4203; a
// picture that was read comes back with the same pixels after our GIF writer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/handles.h"
#include "framework/graphics/gifreader.h"
#include "framework/graphics/gifwriter.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gTQPicturePixelLimit = int64_t(1) << 20;
    if (size > (1u << 20)) return 0;
    CDIBitmap bitmap;
    const int result = GIF2Image(data, static_cast<uint32_t>(size), &bitmap);
    if (result != 0) {
        if (result != 4202 && result != 4203) std::abort();
        return 0;
    }
    if (bitmap.GetPixelFormat() != kTQPixel8Bit) std::abort();
    TQHandle file = GenerateGIF(&bitmap);
    if (!file) return 0;
    uint8_t state;
    const auto* bytes = static_cast<const uint8_t*>(TQLock(file, &state));
    CDIBitmap again;
    if (GIF2Image(bytes, TQGetHandleSize(file), &again) != 0) std::abort();
    TQUnLock(file, state);
    TQDispose(&file);
    if (again.GetWidth() != bitmap.GetWidth() || again.GetHeight() != bitmap.GetHeight()) std::abort();
    for (int32_t y = 0; y < bitmap.GetHeight(); ++y)
        for (int32_t x = 0; x < bitmap.GetWidth(); ++x) {
            uint8_t a = 0, b = 0;
            bitmap.GetPixel(x, y, a);
            again.GetPixel(x, y, b);
            const _RGBColorTable& ca = bitmap.GetColourTable()[a];
            const _RGBColorTable& cb = again.GetColourTable()[b];
            if (ca.red != cb.red || ca.green != cb.green || ca.blue != cb.blue) std::abort();
        }
    return 0;
}
