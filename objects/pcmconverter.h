// Converters between the stored form of a voice message and the 16-bit PCM the
// sound devices play and record. Each also reduces the samples it sees to the
// player's waveform: one peak value (0..127) per point, at most 2047 points for a
// whole message, so that the trace has the same width however long it is.
//
// CPCMConverter itself handles plain PCM (WAVE, and AIFF's big-endian samples);
// CMSImaAdpcm and CTQOkiADPCM handle the two ADPCM kinds. Every conversion works
// in place on the caller's buffers; lengths are in/out: what there is, then what
// was used or produced.
#pragma once

#include <cstdint>

#include "objects/audioheader.h"

// What a converter needs of the player that owns it.
class CVoiceConverterOwner {
public:
    virtual ~CVoiceConverterOwner() = default;
    // Bytes of stored data the whole message has.
    virtual int32_t ConverterTotalData() const = 0;
    virtual int16_t ConverterBitsPerSample() const = 0;
    virtual int16_t ConverterChannels() const = 0;
    virtual bool ConverterIsRecording() const = 0;
    // The 2048-byte waveform.
    virtual uint8_t* ConverterWaveform() = 0;
    // The trace starts again at the left: nothing of it is shown any more.
    virtual void ConverterRestartTrace() = 0;
    // The peak sample magnitude the level meter reads.
    virtual int32_t& ConverterPeakLevel() = 0;
    // Waveform point n - 1 was just stored.
    virtual void ConverterDrawPoint(int32_t n) = 0;
};

inline constexpr int32_t kWaveformPoints = 2048;
// Stored bytes played in 1000 ticks (1/60 s) before Init says otherwise:
// 4-bit mono at 8000 Hz.
inline constexpr int32_t kDefaultBytesPerThousandTicks = 66667;

class CPCMConverter {
public:
    explicit CPCMConverter(CVoiceConverterOwner* owner) : fOwner(owner) {}
    virtual ~CPCMConverter() = default;

    // Prepares for data beginning with a file header (data given) or for freshly
    // recorded data (null), and fills the header with the decoded form. 0 or an
    // error.
    virtual int Init(const uint8_t* data, int32_t length, TQOSType fileType, tTQAudioHdr* header);
    // Bytes of PCM that `stored` bytes decode to.
    virtual int32_t HowMuchPCMData(int32_t stored);
    virtual int ConvertToPCM(const uint8_t* stored, int32_t* storedLength, uint8_t* pcm, int32_t* pcmLength);
    virtual int ConvertFromPCM(const int16_t* samples, int32_t sampleCount, uint8_t* stored, int32_t* storedBytes);
    // Feeds the waveform from stored data without producing PCM.
    virtual int FindSignalArrayFromChunk(const uint8_t* stored, int32_t length, bool firstChunk);
    // Bytes of the smallest piece of stored data that decodes on its own: play
    // positions fall on multiples of it.
    virtual int32_t StoredBlockAlign() const { return fFrameBytes; }

    // The waveform reduction: the peak follows the sample magnitudes; every
    // decimation + 1 samples it becomes the next waveform point.
    static void CalcEnvelopeFollow(int32_t sample, int32_t* peak) {
        int32_t m = sample < 0 ? -sample : sample;
        if (m > 32767) m = 32767;
        if (m > *peak) *peak = m;
    }
    void DrawDecompressedChunk(int32_t* peak);

    int32_t GetSndBytesPerThousandTicks() const { return fBytesPerThousandTicks; }
    int32_t Points() const { return fPoints; }
    int32_t Decimation() const { return fDecimation; }
    // Starts a new trace (after a recording stopped).
    void ResetTrace() {
        fDecimation = -1;
        fPoints = 0;
        fCount = 0;
    }

protected:
    // One sample of recorded PCM into the level meter and the waveform.
    void FollowRecordedSample(int16_t s) {
        if (!fOwner) return;
        CalcEnvelopeFollow(s, &fOwner->ConverterPeakLevel());
        CalcEnvelopeFollow(s, &fPeak);
        DrawDecompressedChunk(&fPeak);
    }
    // One decoded sample into the waveform.
    void FollowSample(int16_t s) {
        if (!fOwner) return;
        CalcEnvelopeFollow(s, &fPeak);
        DrawDecompressedChunk(&fPeak);
    }

    int32_t fPoints = 0;
    int32_t fDecimation = -1;
    CVoiceConverterOwner* fOwner;
    int32_t fCount = 0;
    int32_t fBytesPerThousandTicks = kDefaultBytesPerThousandTicks;
    int32_t fSwapBytes = 0;
    // 8-bit samples stored signed (AIFF): flipped to the unsigned form devices take.
    bool fSigned8 = false;
    int32_t fPeak = 0;
    int32_t fFrameBytes = 1;
};
