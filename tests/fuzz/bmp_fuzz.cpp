// fuzz-links: qvframework
// Fuzz target for the BMP reader: any input gives a picture or 4202/4203,
// never a read outside the data. The parser's pointers lie inside the data,
// and a picture that was read comes back with the same colours after our
// writer and reader.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/handles.h"
#include "framework/graphics/bmpcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gTQPicturePixelLimit = int64_t(1) << 20;
    if (size > (1u << 20)) return 0;
    tDIBInfo info;
    if (ExtractBMPInfo(&info, data, static_cast<uint32_t>(size)) == 0) {
        if (info.pixels < data || info.pixels > data + size) std::abort();
        if (info.header < data || info.header >= data + size) std::abort();
    }
    CDIBitmap bitmap;
    const int result = BMP2Image(data, static_cast<uint32_t>(size), &bitmap);
    if (result != 0) {
        if (result != 4202 && result != 4203) std::abort();
        return 0;
    }
    if (bitmap.GetPixelFormat() == kTQPixel1Bit) std::abort();
    // Written and read again, every pixel keeps its colour.
    CDIBitmap before;
    RECT all{0, 0, bitmap.GetWidth(), bitmap.GetHeight()};
    if (!before.MakeClip(&bitmap, all, 0)) return 0;
    TQHandle file = Image2Bmp(&bitmap);
    if (!file) return 0;
    uint8_t state;
    const auto* bytes = static_cast<const uint8_t*>(TQLock(file, &state));
    CDIBitmap after;
    if (BMP2Image(bytes, TQGetHandleSize(file), &after) != 0) std::abort();
    TQUnLock(file, state);
    TQDispose(&file);
    for (int32_t y = 0; y < before.GetHeight(); ++y)
        for (int32_t x = 0; x < before.GetWidth(); ++x) {
            uint8_t a, b;
            if (before.GetPixelFormat() == kTQPixel8Bit) {
                before.GetPixel(x, y, a);
                after.GetPixel(x, y, b);
                if (std::memcmp(&before.GetColourTable()[a], &after.GetColourTable()[b], 3) != 0) std::abort();
            } else {
                uint32_t p = 0, q = 0;
                before.GetPixel(x, y, p);
                after.GetPixel(x, y, q);
                if ((p & 0xFFFFFF) != (q & 0xFFFFFF)) std::abort();
            }
        }
    return 0;
}
