// fuzz-links: qvframework
// Fuzz target for the reader of BMP files and packed DIBs: any input gives a picture or an
// error (-1, 4203 or 4202), never a read or write outside the buffers. A picture that
// was read must hold consistent pixels: every 8-bit pixel is walked, and the
// picture is written out again in the formats that take it.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "foundation/handles.h"
#include "framework/graphics/bmpcodec.h"
#include "framework/graphics/graphicsconv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Large pictures cost time, not coverage.
    gTQPicturePixelLimit = int64_t(1) << 20;
    if (size > (1u << 20)) return 0;
    CDIBitmap bitmap;
    const int result = BMP2Image(data, static_cast<uint32_t>(size), &bitmap);
    if (result != 0) {
        if (result != -1 && result != 4202 && result != 4203) std::abort();
        return 0;
    }
    if (bitmap.GetWidth() < 1 || bitmap.GetHeight() < 1 || !bitmap.GetPixels()) std::abort();
    uint8_t pixel;
    unsigned long count = 0;
    while (bitmap.NextPixel(pixel)) ++count;
    if (bitmap.GetPixelFormat() == kTQPixel8Bit &&
        count != static_cast<unsigned long>(bitmap.GetWidth()) * static_cast<unsigned long>(bitmap.GetHeight()))
        std::abort();
    for (tTQGraphicsFormat target : {kTQGraphicsRleGIF, kTQGraphicsBMP, kTQGraphicsPNG}) {
        TQHandle out = 0;
        TQGraphicsConvert(&bitmap, &out, target);
        TQDispose(&out);
    }
    return 0;
}
