// fuzz-links: qvframework
// Fuzz target for the JPEG reader: any input gives a picture or an error (-1,
// 4202, 4203) and ends, truncated streams included; a picture that was read is
// written out again.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "foundation/handles.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/graphics/jpegcodec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gTQPicturePixelLimit = int64_t(1) << 20;
    if (size > (1u << 20)) return 0;
    CDIBitmap bitmap;
    char message[80];
    const int result = JPEG2Image(data, static_cast<uint32_t>(size), &bitmap, message, sizeof message);
    if (result != 0) {
        if (result != -1 && result != 4202 && result != 4203) std::abort();
        return 0;
    }
    if (bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1 || !bitmap.GetPixels()) std::abort();
    if (bitmap.GetPixelFormat() == kTQPixel32Bit) {
        TQHandle out = 0;
        TQGraphicsConvert(&bitmap, &out, kTQGraphicsJPEG);
        TQDispose(&out);
    }
    return 0;
}
