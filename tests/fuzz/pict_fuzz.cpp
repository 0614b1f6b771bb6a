// fuzz-links: qvframework
// Fuzz target for the picture reader: any input gives a picture of the frame's
// size (at most 4096 on a side) or 4203, never a read outside the data; the picture test never reads
// outside the data either.
#include <cstdint>
#include <cstdlib>

#include "framework/graphics/pictimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gTQPicturePixelLimit = int64_t(1) << 20;
    if (size > (1u << 20)) return 0;
    RECT frame{};
    const bool framed = CPictImage::GetMacPictFrameFromData(data, size, &frame);
    if (framed) {
        if (frame.bottom < frame.top || frame.right < frame.left) std::abort();
        if (frame.bottom - frame.top > 4096 || frame.right - frame.left > 4096) std::abort();
    }
    CDIBitmap bitmap;
    const int result = Pict2Image(data, static_cast<uint32_t>(size), &bitmap);
    if (result != 0) {
        if (result != 4203) std::abort();
        return 0;
    }
    // The picture has the frame's size.
    if (bitmap.GetPixelFormat() != kTQPixel8Bit || bitmap.GetWidth() <= 0 || bitmap.GetHeight() <= 0) std::abort();
    // No picture becomes a bitmap larger than the picture test allows.
    if (bitmap.GetWidth() > 4096 || bitmap.GetHeight() > 4096) std::abort();
    // The picture has the size of the frame the picture test reads (which decides,
    // as the reader does, whether a file header comes first).
    if (framed && (bitmap.GetWidth() != frame.right - frame.left || bitmap.GetHeight() != frame.bottom - frame.top))
        std::abort();
    return 0;
}
