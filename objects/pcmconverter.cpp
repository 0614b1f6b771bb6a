/*
 * Moves plain PCM between its stored and its device form, correcting byte order or sign, and
 * reduces samples to the waveform trace. Init reads the variant from the header into fSwapBytes
 * and fSigned8, which the later calls obey. Followed samples end up in DrawDecompressedChunk,
 * which counts them against fDecimation; there -1 means the spacing is still to be worked out.
 */
#include "objects/pcmconverter.h"

#include <algorithm>
#include <cstring>

void CPCMConverter::DrawDecompressedChunk(int32_t* peak) {
    if (!fOwner) return;
    bool recording = fOwner->ConverterIsRecording();
    if (fDecimation == -1) {
        int32_t bits = fOwner->ConverterBitsPerSample();
        // Outside these limits 16384 / bits would divide by zero or become a zero divisor itself.
        // At 16 bits, 1,024,000 stored bytes give 1000 - 1 = 999, a point every 1000 samples.
        if (bits <= 0 || bits > 16384) bits = 16;
        fDecimation = recording ? 63 : fOwner->ConverterTotalData() / (16384 / bits) - 1;
    }
    if (fCount < fDecimation) {
        ++fCount;
        return;
    }
    // A recording has no known length, so a full trace starts over. In playback the points past
    // the 2047th are dropped instead.
    if (fPoints > 2046 && recording) {
        fPoints = 0;
        fDecimation = 63;
        fOwner->ConverterRestartTrace();
    }
    if (fPoints <= 2046) {
        fOwner->ConverterWaveform()[fPoints] = static_cast<uint8_t>(std::min(*peak >> 8, 127));
        ++fPoints;
        if (!recording) fOwner->ConverterDrawPoint(fPoints);
    }
    fCount = 0;
    *peak = 0;
}

int CPCMConverter::Init(const uint8_t*, int32_t, TQOSType, tTQAudioHdr* h) {
    fSwapBytes = 0;
    fSigned8 = false;
    if (h->formatTag == kAudioFormatBigEndianPCM) {
        // The header is to describe the decoded samples, so the tag becomes plain PCM and the
        // flags remember what has to be changed.
        h->formatTag = kAudioFormatPCM;
        if (h->bitsPerSample == 8)
            fSigned8 = true;
        else
            fSwapBytes = 1;
    }
    if (h->bitsPerSample != 8 && h->bitsPerSample != 16) return -1;
    if (h->channels < 1 || h->channels > 2 || h->sampleRate <= 0) return -1;
    fFrameBytes = h->bitsPerSample / 8 * h->channels;
    int64_t perSecond = int64_t{h->bitsPerSample} * h->channels * h->sampleRate / 8;
    // 16-bit stereo at 44100 Hz is 176400 bytes a second, or 2940000 in 1000 ticks.
    fBytesPerThousandTicks = static_cast<int32_t>(perSecond * 1000 / 60);
    return 0;
}

int32_t CPCMConverter::HowMuchPCMData(int32_t stored) {
    // Swapped samples go whole: an odd byte waits for its partner.
    return fSwapBytes ? (stored & ~1) : stored;
}

int CPCMConverter::ConvertToPCM(const uint8_t* stored, int32_t* storedLength, uint8_t* pcm, int32_t* pcmLength) {
    int32_t n = std::max(0, std::min(*storedLength, *pcmLength));
    if (fSwapBytes) {
        // An odd last byte is not used and not counted in the lengths handed back, so the caller
        // can offer it again with its partner.
        n &= ~1;
        for (int32_t i = 0; i < n; i += 2) {
            pcm[i] = stored[i + 1];
            pcm[i + 1] = stored[i];
        }
    } else if (fSigned8) {
        for (int32_t i = 0; i < n; ++i) pcm[i] = stored[i] ^ 0x80;
    } else {
        std::memmove(pcm, stored, static_cast<size_t>(n));
    }
    *storedLength = n;
    *pcmLength = n;
    return 0;
}

int CPCMConverter::ConvertFromPCM(const int16_t* samples, int32_t sampleCount, uint8_t* stored, int32_t* storedBytes) {
    int32_t n = std::max(0, std::min(sampleCount * 2, *storedBytes));
    std::memmove(stored, samples, static_cast<size_t>(n));
    *storedBytes = n;
    return 0;
}

int CPCMConverter::FindSignalArrayFromChunk(const uint8_t* stored, int32_t length, bool) {
    if (!fOwner) return 0;
    int32_t bits = fOwner->ConverterBitsPerSample();
    if (fDecimation == -1) {
        // About 2048 points over the whole message. Every sample of every
        // channel counts toward a point, so the count is not divided by the
        // channels (which would spread a stereo file over twice the trace).
        int32_t d = fOwner->ConverterTotalData() / 1024 - 1;
        // An 8-bit message has twice as many samples in the same bytes. For 4,096,000 bytes the
        // result is 999 at 16 bits and 1999 at 8 bits, about 2048 points in both cases.
        if (bits == 8) d *= 2;
        fDecimation = std::max(0, d / 4);
    }
    if (bits == 8) {
        for (int32_t i = 0; i < length; ++i) {
            uint8_t b = fSigned8 ? stored[i] ^ 0x80 : stored[i];
            // Multiplying by 257 repeats the byte in both halves, and the flip moves the midpoint
            // to zero: 0x80 gives 0, 0xFF gives 32639 and 0 gives -32640.
            FollowSample(static_cast<int16_t>((b * 257) ^ 0x8080));
        }
    } else {
        for (int32_t i = 0; i + 1 < length; i += 2) {
            uint16_t u = fSwapBytes ? static_cast<uint16_t>(stored[i] << 8 | stored[i + 1])
                                    : static_cast<uint16_t>(stored[i] | stored[i + 1] << 8);
            FollowSample(static_cast<int16_t>(u));
        }
    }
    return 0;
}
