// Sound fixtures for the voice tests, made at test time by sox, and small helpers
// to read files and compare sample streams.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "objects/pcmconverter.h"
#include "tests/support/command_output.h"
#include "tests/support/test_home.h"

namespace voicetest {

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline std::string Path(const std::string& name) { return qvtest::Home() + "/" + name; }

// Runs a shell command; true when it exited 0.
inline bool Shell(const std::string& cmd) {
    int status = 0;
    qvtest::CommandOutput(cmd + " 2>&1", &status);
    return status == 0;
}

// 16-bit mono PCM WAVE fixtures at 8000 Hz (made once per process):
// "sine" a 440 Hz tone, "speech" a voiced buzz at a wandering pitch with
// syllable-like loudness changes and breath noise, as speech codecs are tried on;
// both start with a 50 ms fade-in, as recorded sound does.
inline std::string Fixture(const std::string& kind, double seconds = 3) {
    std::string name = kind + "-" + std::to_string(static_cast<int>(seconds * 1000)) + ".wav";
    std::string path = Path(name);
    if (std::ifstream(path).good()) return path;
    std::string secs = std::to_string(seconds);
    std::string synth;
    if (kind == "sine")
        synth = "synth " + secs + " sine 440 vol 0.5 fade 0.05";
    else
        synth = "synth " + secs + " sawtooth 110-180 sine mix 600 pinknoise mix vol 0.25 tremolo 3 80 "
                "bandpass 900 1.2q gain -n -3 fade 0.05";
    Shell("sox -n -r 8000 -c 1 -b 16 -e signed-integer " + path + " " + synth);
    return path;
}

// The samples of a raw little-endian 16-bit stream.
inline std::vector<int16_t> Samples(const std::string& raw) {
    std::vector<int16_t> s(raw.size() / 2);
    std::memcpy(s.data(), raw.data(), s.size() * 2);
    return s;
}

// The samples sox decodes from a file (any format sox reads), as 16-bit.
inline std::vector<int16_t> SoxDecode(const std::string& args) {
    return Samples(qvtest::CommandOutput("sox " + args + " -t s16 -r 8000 -c 1 - 2>/dev/null"));
}

// The signal less its running mean over 64 samples: what is left when a slow
// drift between two decoders is taken out.
inline std::vector<int16_t> HighPass(const std::vector<int16_t>& x) {
    std::vector<int16_t> out(x.size());
    long sum = 0;
    for (size_t k = 0; k < x.size(); ++k) {
        sum += x[k];
        if (k >= 64) sum -= x[k - 64];
        out[k] = static_cast<int16_t>(x[k] - sum / static_cast<long>(std::min<size_t>(k + 1, 64)));
    }
    return out;
}

// Signal-to-noise ratio in dB of `test` against `ref` over their common length.
inline double Snr(const std::vector<int16_t>& ref, const std::vector<int16_t>& test, size_t skip = 0) {
    double signal = 0, noise = 0;
    for (size_t i = skip; i < ref.size() && i < test.size(); ++i) {
        signal += double(ref[i]) * ref[i];
        double d = double(ref[i]) - test[i];
        noise += d * d;
    }
    return noise == 0 ? 200 : 10 * std::log10(signal / noise);
}

// A player stand-in that keeps the waveform and level the converters write.
class FakeOwner : public CVoiceConverterOwner {
public:
    int32_t total = 0;
    int16_t bits = 16;
    int16_t channels = 1;
    bool recording = false;
    uint8_t waveform[kWaveformPoints] = {};
    int32_t peak = 0;
    int restarts = 0;
    std::vector<int32_t> drawn;

    int32_t ConverterTotalData() const override { return total; }
    int16_t ConverterBitsPerSample() const override { return bits; }
    int16_t ConverterChannels() const override { return channels; }
    bool ConverterIsRecording() const override { return recording; }
    uint8_t* ConverterWaveform() override { return waveform; }
    void ConverterRestartTrace() override { ++restarts; }
    int32_t& ConverterPeakLevel() override { return peak; }
    void ConverterDrawPoint(int32_t n) override { drawn.push_back(n); }
};

}  // namespace voicetest
