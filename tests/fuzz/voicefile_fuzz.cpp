// Fuzz target for voice files: any bytes given as the start of a voice file,
// whatever its type or name says, are either refused or give a converter whose
// header points inside the bytes, and decoding the rest as playback does never
// reads or writes outside the buffers.
// fuzz-links: qvobjects
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "objects/voiceheaders.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    const int32_t length = static_cast<int32_t>(size);
    const TQOSType types[] = {0, kVoiceFileType, kWaveFileType, kAiffFileType};
    for (TQOSType type : types) {
        tTQAudioHdr h;
        auto c = CreateVoiceConverter(nullptr, type, "", data, length, &h);
        if (!c) continue;
        if (h.dataOffset < 0 || h.dataOffset > length) std::abort();
        std::vector<uint8_t> pcm(8192);
        int32_t at = h.dataOffset;
        while (at < length) {
            int32_t rest = length - at;
            if (c->HowMuchPCMData(rest) <= 0) break;
            int32_t used = rest, produced = static_cast<int32_t>(pcm.size());
            if (c->ConvertToPCM(data + at, &used, pcm.data(), &produced) != 0 || used <= 0) break;
            if (used > rest || produced > static_cast<int32_t>(pcm.size())) std::abort();
            at += used;
        }
    }
    tTQAudioHdr h{};
    IsAIFFHeader(&h, data, length);
    IsWAVEHeader(&h, data, length);
    IsQVvfHeader(&h, data, length);
    return 0;
}
