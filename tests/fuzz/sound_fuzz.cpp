// Fuzz target for the sound readers: any bytes, as a sound handle or a WAVE
// file, are either refused (-1) or give a format and a sample range that lie
// inside the data; nothing reads outside it.
// fuzz-links: qvframework
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "foundation/handles.h"
#include "framework/exchange/soundchannel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 20) return 0;
    tWAVEGen gen{};
    if (GetMacFormat(data, static_cast<uint32_t>(size), &gen) == 0) {
        if (size < 42 || gen.sampleCount > size - 42) std::abort();
    }
    TQHandle h = TQNewHandle(static_cast<uint32_t>(size));
    if (!h) return 0;
    if (size) std::memcpy(TQLock(h, nullptr), data, size);
    TQUnLock(h, 0);
    void* format = nullptr;
    uint32_t formatSize = 0, length = 0, offset = 0;
    if (GetFormatFromHandle(h, &format, &formatSize, &length, &offset) == 0) {
        if (offset > size || length > size - offset || formatSize < 16) std::abort();
        // The whole format block is readable.
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < formatSize; ++i) sum += static_cast<const uint8_t*>(format)[i];
        TQDisposPtr(format);
    }
    TQDispose(&h);
    return 0;
}
