// IMA ADPCM as WAVE format tag 17 carries it: 4 bits per sample, mono, blocks
// that each start with a 16-bit sample and a step index (0..88) followed by the
// 4-bit codes, low nibble first. Everything the system records is in this form,
// 256-byte blocks of 505 samples.
#pragma once

#include "objects/pcmconverter.h"

inline constexpr int32_t kImaBlockAlign = 256;
inline constexpr int32_t kImaSamplesPerBlock = 505;

// Samples in a block of `blockAlign` bytes for `channels` channels.
int32_t ImaAdpcmSamplesPerBlock(int32_t blockAlign, int32_t channels);
// Average stored bytes per second.
int32_t ImaAdpcmAvgBytesPerSec(int32_t blockAlign, int32_t sampleRate, int32_t samplesPerBlock);

// One code applied to a predictor with the step size of the current index.
int32_t ImaAdpcmSampleDecode(int32_t code, int32_t predictor, int32_t step);
int32_t ImaAdpcmNextStepIndex(int32_t code, int32_t index);
extern const int16_t kImaStepTable[89];

class CMSImaAdpcm : public CPCMConverter {
public:
    explicit CMSImaAdpcm(CVoiceConverterOwner* owner) : CPCMConverter(owner) {
        // 4055 bytes a second.
        fBytesPerThousandTicks = static_cast<int32_t>(int64_t{ImaAdpcmAvgBytesPerSec(kImaBlockAlign, 8000,
                                                                                     kImaSamplesPerBlock)} * 1000 / 60);
    }

    int Init(const uint8_t* data, int32_t length, TQOSType fileType, tTQAudioHdr* header) override;
    int32_t HowMuchPCMData(int32_t stored) override;
    int ConvertToPCM(const uint8_t* stored, int32_t* storedLength, uint8_t* pcm, int32_t* pcmLength) override;
    int ConvertFromPCM(const int16_t* samples, int32_t sampleCount, uint8_t* stored, int32_t* storedBytes) override;
    int FindSignalArrayFromChunk(const uint8_t* stored, int32_t length, bool firstChunk) override;
    int32_t StoredBlockAlign() const override { return static_cast<int32_t>(fBlockAlign); }

    uint32_t BlockAlign() const { return fBlockAlign; }
    uint32_t SamplesPerBlock() const { return fSamplesPerBlock; }

private:
    // Decodes one block into `out` (SamplesPerBlock samples), or every sample
    // into the waveform when `out` is null. False for a step index above 88.
    bool DecodeBlock(const uint8_t* block, int16_t* out);

    uint32_t fBlockAlign = kImaBlockAlign;
    uint32_t fSamplesPerBlock = kImaSamplesPerBlock;
    // Carried from one block, and one encoding call, to the next.
    int32_t fStepIndex = 0;
};
