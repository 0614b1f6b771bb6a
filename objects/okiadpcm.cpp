/*
 * Turns 4-bit ADPCM codes into 16-bit samples and back, two codes to a stored byte. The predictor
 * and step index follow each code in OkiDecodeADPCM, which the encoder also runs on the codes it
 * makes. Init has to come before each new stream: it clears fStarted, and the next conversion then
 * sets up fConvert, which both directions share. The waveform scan keeps a state of its own, so it
 * does not disturb a conversion under way.
 */
#include "objects/okiadpcm.h"

#include <algorithm>
#include <cstring>

#include "objects/voiceheaders.h"

const int16_t kOkiStepTable[49] = {16,  17,  19,  21,  23,  25,  28,  31,  34,  37,  41,  45,  50,
                                   55,  60,  66,  73,  80,  88,  97,  107, 118, 130, 143, 157, 173,
                                   190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598,
                                   658, 724, 796, 876, 963, 1060, 1166, 1282, 1411, 1552};

namespace {

constexpr int8_t kOkiIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

int16_t DecodeToPCM(tADPCMStorage* s, int32_t code) {
    OkiDecodeADPCM(s, code);
    // The 12-bit predictor fills the high bits of the sample, so 2047 becomes 32752. The shift is
    // done unsigned because the predictor can be negative.
    return static_cast<int16_t>(static_cast<uint16_t>(s->sample) << 4);
}

}  // namespace

void OkiDecodeADPCM(tADPCMStorage* s, int32_t code) {
    int32_t step = kOkiStepTable[s->stepIndex];
    // Bits 4, 2 and 1 add a whole, a half and a quarter step to a fixed eighth. With step 16, code
    // 7 gives 2 + 4 + 8 + 16 = 30 and code 15 gives -30; even code 0 moves the predictor by 2.
    int32_t d = step >> 3;
    if (code & 1) d += step >> 2;
    if (code & 2) d += step >> 1;
    if (code & 4) d += step;
    if (code & 8) d = -d;
    s->sample = static_cast<int16_t>(std::clamp(s->sample + d, -2047, 2047));
    s->stepIndex = static_cast<int16_t>(std::clamp(s->stepIndex + kOkiIndexTable[code & 7], 0, 48));
}

void OkiInitADPCMStorage(tADPCMStorage* s) {
    s->initialised = 1;
    s->sample = -1;
    s->stepIndex = 0;
    // The warm-up of the stream: 24 pairs of the smallest rise and fall.
    for (int i = 0; i < 24; ++i) {
        OkiDecodeADPCM(s, 0);
        OkiDecodeADPCM(s, 8);
    }
}

int CTQOkiADPCM::Init(const uint8_t* data, int32_t length, TQOSType, tTQAudioHdr* h) {
    fConvert = {};
    fWaveform = {};
    fStarted = false;
    if (data) {
        // The check gets a copy, so a refused file leaves the caller's header as it was.
        tTQAudioHdr probe = *h;
        if (!IsQVvfHeader(&probe, data, length)) return -1;
    }
    SetVoicePCMHeader(h, kQVvfHeaderLength);
    // 4000 stored bytes a second.
    fBytesPerThousandTicks = kDefaultBytesPerThousandTicks;
    return 0;
}

int CTQOkiADPCM::ConvertToPCM(const uint8_t* stored, int32_t* storedLength, uint8_t* pcm, int32_t* pcmLength) {
    if (!fStarted) {
        OkiInitADPCMStorage(&fConvert);
    } else if (!fConvert.initialised) {
        return kOkiNotInitialised;
    }
    // A stored byte needs 4 bytes of PCM, and the tighter buffer decides: 100 stored bytes with
    // room for 250 decode 62 of them into 248.
    int32_t capacity = std::max(0, std::min(*pcmLength, 4 * std::max(0, *storedLength)));
    int32_t bytes = capacity / 4;
    for (int32_t i = 0; i < bytes; ++i) {
        int16_t hi = DecodeToPCM(&fConvert, stored[i] >> 4);
        int16_t lo = DecodeToPCM(&fConvert, stored[i] & 0x0F);
        std::memcpy(pcm + 4 * i, &hi, 2);
        std::memcpy(pcm + 4 * i + 2, &lo, 2);
    }
    fStarted = true;
    *storedLength = bytes;
    *pcmLength = bytes * 4;
    return 0;
}

int CTQOkiADPCM::ConvertFromPCM(const int16_t* samples, int32_t sampleCount, uint8_t* stored, int32_t* storedBytes) {
    if (!fStarted) {
        OkiInitADPCMStorage(&fConvert);
        fConvert.sample = 0;
        fStarted = true;
    } else if (!fConvert.initialised) {
        return kOkiNotInitialised;
    }
    int32_t pairs = std::min(std::max(0, sampleCount) / 2, std::max(0, *storedBytes));
    for (int32_t i = 0; i < 2 * pairs; ++i) {
        FollowRecordedSample(samples[i]);
        int32_t s = samples[i] >> 4;
        int32_t diff = s - fConvert.sample;
        int32_t code = 0;
        if (diff < 0) {
            code = 8;
            diff = -diff;
        }
        // From predictor 0 and step 16, a sample of 400 arrives here as 25: it sets 4 and leaves
        // 9, 9 sets 2 and leaves 1, and 1 is below 4. Code 6 then decodes to 2 + 8 + 16 = 26.
        int32_t step = kOkiStepTable[fConvert.stepIndex];
        if (diff >= step) {
            code |= 4;
            diff -= step;
        }
        if (diff >= step / 2) {
            code |= 2;
            diff -= step / 2;
        }
        if (diff >= step / 4) code |= 1;
        // The encoder tracks the decoder's state exactly, clamp included.
        OkiDecodeADPCM(&fConvert, code);
        // The even sample must come first: it overwrites the whole byte, and the odd one adds its
        // code to the low half.
        if (i & 1)
            stored[i / 2] |= static_cast<uint8_t>(code);
        else
            stored[i / 2] = static_cast<uint8_t>(code << 4);
    }
    *storedBytes = pairs;
    return 0;
}

int CTQOkiADPCM::FindSignalArrayFromChunk(const uint8_t* stored, int32_t length, bool firstChunk) {
    if (firstChunk || !fWaveform.initialised) OkiInitADPCMStorage(&fWaveform);
    for (int32_t i = 0; i < length; ++i) {
        FollowSample(DecodeToPCM(&fWaveform, stored[i] >> 4));
        FollowSample(DecodeToPCM(&fWaveform, stored[i] & 0x0F));
    }
    return 0;
}
