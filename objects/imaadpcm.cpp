/*
 * Converts between 16-bit PCM samples and mono IMA ADPCM blocks, and feeds decoded samples to the
 * waveform. Init takes the block layout from a WAVE header, or keeps the present layout when there
 * is no data, and must come before stored data of another block size is converted. Decoder and
 * encoder share the step table and the index rule, and both must follow the same predictor and
 * index sample by sample. Only whole blocks are converted.
 */
#include "objects/imaadpcm.h"

#include <algorithm>

#include "objects/voiceheaders.h"

const int16_t kImaStepTable[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,    28,
    31,    34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,   118,
    130,   143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,   494,
    544,   598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,
    2272,  2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,
    9493,  10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};

namespace {

// Indexed by the code without its sign bit: small differences lower the step index by one, large
// ones raise it by up to 8.
constexpr int8_t kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};
constexpr int32_t kBlockHeaderBytes = 4;

int16_t Clamp16(int32_t v) { return static_cast<int16_t>(std::clamp(v, -32768, 32767)); }

}  // namespace

int32_t ImaAdpcmSamplesPerBlock(int32_t blockAlign, int32_t channels) {
    // The header bytes of all channels: 4 for mono, 8 for stereo. Each further group of that size
    // holds 8 samples per channel, and the header adds one: 8 * 252 / 4 + 1 = 505 for a mono block
    // of 256.
    int32_t a = 4 << (channels / 2);
    return 8 * (blockAlign - a) / a + 1;
}

int32_t ImaAdpcmAvgBytesPerSec(int32_t blockAlign, int32_t sampleRate, int32_t samplesPerBlock) {
    // The product is taken in 64 bits so that large rates do not overflow: 256 * 8000 / 505 gives
    // 4055.
    return samplesPerBlock > 0 ? static_cast<int32_t>(int64_t{blockAlign} * sampleRate / samplesPerBlock) : 0;
}

// Adds the parts of the step that the code bits select, plus an eighth for rounding. Code 5 with
// step 16 and predictor 100 gives 2 + 16 + 4 = 22, so 122; code 13 has the sign bit and gives 78.
int32_t ImaAdpcmSampleDecode(int32_t code, int32_t predictor, int32_t step) {
    int32_t d = step >> 3;
    if (code & 4) d += step;
    if (code & 2) d += step >> 1;
    if (code & 1) d += step >> 2;
    if (code & 8) d = -d;
    return Clamp16(predictor + d);
}

int32_t ImaAdpcmNextStepIndex(int32_t code, int32_t index) {
    return std::clamp(index + kIndexTable[code & 7], 0, 88);
}

int CMSImaAdpcm::Init(const uint8_t* data, int32_t length, TQOSType, tTQAudioHdr* h) {
    // A new sound starts encoding at the smallest step.
    fStepIndex = 0;
    if (!data) {
        SetVoicePCMHeader(h, 0);
        return 0;
    }
    if (!IsWAVEHeader(h, data, length) || h->formatTag != kAudioFormatIMAADPCM) return -1;
    // Mono blocks holding at least their header and one byte of codes.
    if (h->channels != 1 || h->blockAlign <= kBlockHeaderBytes || h->sampleRate <= 0) return -1;
    fBlockAlign = static_cast<uint32_t>(h->blockAlign);
    fSamplesPerBlock = static_cast<uint32_t>(ImaAdpcmSamplesPerBlock(h->blockAlign, 1));
    int64_t perSecond = ImaAdpcmAvgBytesPerSec(h->blockAlign, h->sampleRate, static_cast<int32_t>(fSamplesPerBlock));
    // A second has 60 ticks, so 4055 bytes a second become 67583.
    fBytesPerThousandTicks = static_cast<int32_t>(perSecond * 1000 / 60);
    // The caller's header now describes what ConvertToPCM delivers, so the stored tag must be
    // checked before this.
    h->formatTag = kAudioFormatPCM;
    return 0;
}

int32_t CMSImaAdpcm::HowMuchPCMData(int32_t stored) {
    // An upper estimate: a block of 256 gives 1024 here but decodes to 1010 bytes.
    return stored < static_cast<int32_t>(fBlockAlign) ? 0 : 4 * stored;
}

bool CMSImaAdpcm::DecodeBlock(const uint8_t* block, int16_t* out) {
    int32_t predictor = static_cast<int16_t>(block[0] | block[1] << 8);
    int32_t index = block[2];
    // Checked before any sample goes out, since a larger index would read past the step table.
    if (index > 88) return false;
    if (out)
        *out++ = static_cast<int16_t>(predictor);
    else
        FollowSample(static_cast<int16_t>(predictor));
    const uint8_t* codes = block + kBlockHeaderBytes;
    const uint8_t* end = block + fBlockAlign;
    for (; codes < end; ++codes) {
        for (int shift = 0; shift <= 4; shift += 4) {
            int32_t code = (*codes >> shift) & 0x0F;
            // The sample uses the index from before this code; only then does the index move. The
            // encoder keeps the same order.
            predictor = ImaAdpcmSampleDecode(code, predictor, kImaStepTable[index]);
            index = ImaAdpcmNextStepIndex(code, index);
            if (out)
                *out++ = static_cast<int16_t>(predictor);
            else
                FollowSample(static_cast<int16_t>(predictor));
        }
    }
    return true;
}

int CMSImaAdpcm::ConvertToPCM(const uint8_t* stored, int32_t* storedLength, uint8_t* pcm, int32_t* pcmLength) {
    // Both lengths are capacities on entry and amounts used on return. With 600 stored bytes and
    // room for 4096, two blocks are converted, and the lengths become 512 and 2020.
    int32_t blocks = std::max(0, std::min(*storedLength, *pcmLength / 4)) / static_cast<int32_t>(fBlockAlign);
    int32_t blockPCM = static_cast<int32_t>(fSamplesPerBlock) * 2;
    // Whole blocks of samples must fit even where 4 bytes a stored byte would not.
    blocks = std::min(blocks, *pcmLength / blockPCM);
    int16_t* out = reinterpret_cast<int16_t*>(pcm);
    for (int32_t b = 0; b < blocks; ++b) {
        if (!DecodeBlock(stored + static_cast<size_t>(b) * fBlockAlign, out + static_cast<size_t>(b) * fSamplesPerBlock)) {
            // A damaged block ends the conversion: nothing of this call counts.
            *storedLength = 0;
            *pcmLength = 0;
            return -1;
        }
    }
    *storedLength = blocks * static_cast<int32_t>(fBlockAlign);
    *pcmLength = blocks * blockPCM;
    return 0;
}

// Samples that do not fill a block are not encoded, and the caller can tell from the stored
// length: 1200 samples with room for 1024 bytes give 512 bytes, which hold 1010 samples.
int CMSImaAdpcm::ConvertFromPCM(const int16_t* samples, int32_t sampleCount, uint8_t* stored, int32_t* storedBytes) {
    int32_t perBlock = static_cast<int32_t>(fSamplesPerBlock);
    int32_t blocks = std::max(0, sampleCount) / perBlock;
    blocks = std::min(blocks, std::max(0, *storedBytes) / static_cast<int32_t>(fBlockAlign));
    for (int32_t b = 0; b < blocks; ++b) {
        const int16_t* in = samples + static_cast<size_t>(b) * perBlock;
        uint8_t* out = stored + static_cast<size_t>(b) * fBlockAlign;
        int32_t predictor = in[0];
        FollowRecordedSample(in[0]);
        // The first sample is stored exactly, together with the current step index, so each block
        // can be decoded without the one before it.
        out[0] = static_cast<uint8_t>(predictor & 0xFF);
        out[1] = static_cast<uint8_t>((predictor >> 8) & 0xFF);
        out[2] = static_cast<uint8_t>(fStepIndex);
        out[3] = 0;
        uint8_t* codes = out + kBlockHeaderBytes;
        for (int32_t i = 1; i < perBlock; ++i) {
            int32_t s = in[i];
            FollowRecordedSample(in[i]);
            int32_t step = kImaStepTable[fStepIndex];
            int32_t diff = s - predictor;
            int32_t code = 0;
            if (diff < 0) {
                code = 8;
                diff = -diff;
            }
            if (diff >= step) {
                code |= 4;
                diff -= step;
            }
            step >>= 1;
            if (diff >= step) {
                code |= 2;
                diff -= step;
            }
            step >>= 1;
            if (diff >= step) {
                code |= 1;
                diff -= step;
            }
            // Rebuilds the value the decoder will reach, so that errors do not pile up. From
            // predictor 100, step 16 and sample 123 the code is 5 with 3 left over; the step is
            // now 4, and 123 - 3 + 2 = 122, as ImaAdpcmSampleDecode gives.
            predictor = (code & 8) ? s + diff - (step >> 1) : s - diff + (step >> 1);
            predictor = Clamp16(predictor);
            fStepIndex = ImaAdpcmNextStepIndex(code, fStepIndex);
            // Odd samples set the low four bits and clear the rest of the byte; even ones add the
            // high bits and move on. The 504 codes of a standard block fill 252 bytes.
            if (i & 1)
                *codes = static_cast<uint8_t>(code);
            else
                *codes++ |= static_cast<uint8_t>(code << 4);
        }
    }
    *storedBytes = blocks * static_cast<int32_t>(fBlockAlign);
    return 0;
}

int CMSImaAdpcm::FindSignalArrayFromChunk(const uint8_t* stored, int32_t length, bool) {
    // Decodes with no output, so samples reach only the waveform. A damaged block ends the walk,
    // yet the result is still 0 and the earlier samples stay.
    for (int32_t at = 0; at + static_cast<int32_t>(fBlockAlign) <= length; at += static_cast<int32_t>(fBlockAlign))
        if (!DecodeBlock(stored + at, nullptr)) break;
    return 0;
}
