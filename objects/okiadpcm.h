// The OKI (Dialogic) 4-bit ADPCM of the product's own voice files ('QVvf'):
// 12-bit samples, 49 step sizes, codes high nibble first, mono at 8000 Hz.
//
// The decoder is the standard one: each code moves the predictor by its step
// difference, the predictor is kept to -2047..2047 and shifted left by 4 into a
// 16-bit sample. No running-mean "DC removal" is applied: feeding a filtered
// value back into the predictor made the decoder drift away from the encoder
// (which never filters), changing the sound of every file.
#pragma once

#include "objects/pcmconverter.h"

inline constexpr int32_t kQVvfHeaderLength = 20;
inline constexpr int kOkiNotInitialised = 43807;

struct tADPCMStorage {
    int32_t initialised;  // 1 once set up
    int16_t sample;       // the predictor and last output (12-bit)
    int16_t stepIndex;    // 0..48
};

extern const int16_t kOkiStepTable[49];
// One code applied to the state: predictor and step index.
void OkiDecodeADPCM(tADPCMStorage* state, int32_t code);
// The state a stream starts in.
void OkiInitADPCMStorage(tADPCMStorage* state);

class CTQOkiADPCM : public CPCMConverter {
public:
    explicit CTQOkiADPCM(CVoiceConverterOwner* owner) : CPCMConverter(owner) {}

    int Init(const uint8_t* data, int32_t length, TQOSType fileType, tTQAudioHdr* header) override;
    int32_t HowMuchPCMData(int32_t stored) override { return 4 * stored; }
    int ConvertToPCM(const uint8_t* stored, int32_t* storedLength, uint8_t* pcm, int32_t* pcmLength) override;
    int ConvertFromPCM(const int16_t* samples, int32_t sampleCount, uint8_t* stored, int32_t* storedBytes) override;
    int FindSignalArrayFromChunk(const uint8_t* stored, int32_t length, bool firstChunk) override;

private:
    tADPCMStorage fConvert{};
    tADPCMStorage fWaveform{};
    bool fStarted = false;
};
