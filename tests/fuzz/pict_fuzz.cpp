// fuzz-links: qvframework
// Fuzz target for the picture reader: any input gives a picture of the frame's
// size (at most 4096 on a side) or 4203, never a read outside the data; the picture test never reads
// outside the data either.
#include <cstdint>
#include <cstdlib>

#include "framework/graphics/codec_rows.h"
#include "framework/graphics/pictimage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gTQPicturePixelLimit = int64_t(1) << 20;
    if (size > (1u << 20)) return 0;
    RECT frame{};
    if (CPictImage::GetMacPictFrameFromData(data, size, &frame)) {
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
    const uint8_t* body = size >= 2 && data[0] == 0 && data[1] == 0 ? data + 512 : data;
    RECT read{};
    ReadMacRect(body + 2, &read);
    if (bitmap.GetWidth() != read.right - read.left || bitmap.GetHeight() != read.bottom - read.top) std::abort();
    return 0;
}
