// The audio header every voice file reader fills and every converter describes
// its decoded output in, and the sample-format tags it carries.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"

inline constexpr int32_t kAudioFormatPCM = 1;
inline constexpr int32_t kAudioFormatMSADPCM = 2;
inline constexpr int32_t kAudioFormatMuLaw = 7;
inline constexpr int32_t kAudioFormatIMAADPCM = 17;
inline constexpr int32_t kAudioFormatMuLawAlt = 257;
// 16-bit (or 8-bit signed) PCM stored big-endian, as AIFF carries it.
inline constexpr int32_t kAudioFormatBigEndianPCM = 513;

inline constexpr TQOSType kVoiceFileType = FourCC('Q', 'V', 'v', 'f');
inline constexpr TQOSType kWaveFileType = FourCC('W', 'A', 'V', 'E');
inline constexpr TQOSType kAiffFileType = FourCC('A', 'I', 'F', 'F');

struct tTQAudioHdr {
    int32_t dataOffset;       // first sample byte in the file (the header length)
    int32_t formatTag;        // one of the kAudioFormat tags; 1 once a converter describes its output
    int16_t channels;
    int16_t blockAlign;       // bytes per block
    int16_t bitsPerSample;    // of the decoded PCM
    int32_t sampleRate;
    int32_t compressionFlag;  // 0, or -1 for compressed kinds
    TQOSType compressionType;
    int32_t dataSize;         // bytes of sample data; 0 or less when not given
};

// The header of decoded 16-bit mono PCM at 8000 Hz starting at `dataOffset`.
inline void SetVoicePCMHeader(tTQAudioHdr* h, int32_t dataOffset) {
    h->dataOffset = dataOffset;
    h->formatTag = kAudioFormatPCM;
    h->channels = 1;
    h->blockAlign = 2;
    h->bitsPerSample = 16;
    h->sampleRate = 8000;
    h->compressionFlag = 0;
    h->compressionType = 0;
}
