// A PNG picture of noise, which hardly shrinks when compressed: a picture
// whose upload takes many packets.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/handles.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/pngcodec.h"

namespace appe2e {

// `side` x `side` pixels; empty when it cannot be made.
inline std::string NoisePng(int side) {
    CDIBitmap bitmap;
    if (!bitmap.AllocatePixels(side, side, kTQPixel8Bit)) return {};
    bitmap.SetColourCount(256);
    for (int i = 0; i < 256; ++i) bitmap.SetColourEntry(i, i, 255 - i, (i * 7) & 0xFF);
    uint32_t seed = 12345;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            seed = seed * 1103515245u + 12345u;
            bitmap.SetPixel(x, y, static_cast<uint8_t>(seed >> 16));
        }
    TQHandle h = Image2PNG(&bitmap);
    if (!h) return {};
    const auto* p = static_cast<const char*>(TQLock(h, nullptr));
    std::string out(p, TQGetHandleSize(h));
    TQUnLock(h, 0);
    TQDispose(&h);
    return out;
}

}  // namespace appe2e
