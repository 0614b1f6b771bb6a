// fuzz-links: qvframework
// Fuzz target for the picture conversion: the first byte names the source
// format, the rest is the data. Every conversion ends with 0 and a handle, or
// an error and no handle.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "foundation/handles.h"
#include "framework/graphics/graphicsconv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gTQPicturePixelLimit = int64_t(1) << 20;
    if (size < 1 || size > (1u << 20)) return 0;
    const auto source = static_cast<tTQGraphicsFormat>(data[0] % 11);
    TQHandle in = 0;
    if (TQPtrToHandle(data + 1, &in, static_cast<uint32_t>(size - 1)) != 0) return 0;
    for (tTQGraphicsFormat target : {kTQGraphicsRleGIF, kTQGraphicsLzwGIF, kTQGraphicsPNG, kTQGraphicsBMP,
                                     kTQGraphicsPCX, kTQGraphicsJPEG}) {
        TQHandle out = 0;
        tTQGraphicsInfo info{};
        const int result = TQGraphicsConvert(in, source, &out, target, &info);
        if (result == 0 && !out) std::abort();
        if (result != 0 && out) std::abort();
        TQDispose(&out);
        if (result == 4201) break;
    }
    TQDispose(&in);
    return 0;
}
