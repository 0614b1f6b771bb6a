// The voice codecs on one hour of 8 kHz speech, beside sox's own IMA ADPCM codec
// (libsox in this process) on the same samples: encoding as the recorder does it
// (a record buffer at a time) and decoding as playback does it (8192 bytes of
// PCM at a time). Both far outrun real time; the ratio records the margin.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "bench/run_length.h"
#include "bench/side_by_side.h"
#include "objects/imaadpcm.h"
#include "objects/okiadpcm.h"
#include "objects/voiceheaders.h"

#ifdef QV_HAVE_LIBSOX
#include <sox.h>
#endif

namespace {

constexpr int32_t kRate = 8000;
// An hour, or two minutes in a smoke run.
const int32_t kSeconds = static_cast<int32_t>(qvbench::Size(3600, 120));

// A voiced buzz at a wandering pitch, with syllable-like loudness and breath
// noise: the kind of signal a speech codec meets.
const std::vector<int16_t>& Speech() {
    static std::vector<int16_t> s = [] {
        std::vector<int16_t> out(static_cast<size_t>(kRate) * kSeconds);
        std::mt19937 noise(7);
        std::normal_distribution<double> n(0, 600);
        double phase = 0;
        for (size_t i = 0; i < out.size(); ++i) {
            double t = static_cast<double>(i) / kRate;
            double pitch = 140 + 40 * std::sin(2 * M_PI * 0.7 * t);
            phase += pitch / kRate;
            double buzz = 2 * (phase - std::floor(phase)) - 1;
            double loud = 0.5 + 0.5 * std::sin(2 * M_PI * 3 * t);
            out[i] = static_cast<int16_t>(std::clamp(6000 * buzz * loud + n(noise), -32768.0, 32767.0));
        }
        return out;
    }();
    return s;
}

std::vector<uint8_t> OurImaEncode(const std::vector<int16_t>& pcm) {
    CMSImaAdpcm c(nullptr);
    std::vector<uint8_t> out(pcm.size() / 2 + kImaBlockAlign);
    // The recorder encodes each wave-in buffer of 7828 samples: 15 blocks.
    constexpr int32_t kChunk = 15 * kImaSamplesPerBlock;
    size_t at = 0, written = 0;
    while (at + kChunk <= pcm.size()) {
        int32_t bytes = static_cast<int32_t>(out.size() - written);
        c.ConvertFromPCM(pcm.data() + at, kChunk, out.data() + written, &bytes);
        at += kChunk;
        written += static_cast<size_t>(bytes);
    }
    out.resize(written);
    return out;
}

int64_t OurImaDecode(const std::vector<uint8_t>& stored) {
    CMSImaAdpcm c(nullptr);
    uint8_t pcm[8192];
    size_t at = 0;
    int64_t produced = 0;
    while (at + kImaBlockAlign <= stored.size()) {
        int32_t used = static_cast<int32_t>(stored.size() - at), cap = sizeof pcm;
        c.ConvertToPCM(stored.data() + at, &used, pcm, &cap);
        at += static_cast<size_t>(used);
        produced += cap;
        benchmark::DoNotOptimize(pcm);
    }
    return produced;
}

std::vector<uint8_t> OurImaWave(const std::vector<uint8_t>& data) {
    tTQAudioHdr h{0, kAudioFormatIMAADPCM, 1, kImaBlockAlign, 16, 8000, 0, 0, static_cast<int32_t>(data.size())};
    uint8_t header[60];
    int32_t len = sizeof header;
    WriteWaveHeaderIntoBuffer(&h, header, &len);
    std::vector<uint8_t> file(header, header + len);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

#ifdef QV_HAVE_LIBSOX
bool SoxReady() {
    static bool ready = [] {
        if (sox_init() != SOX_SUCCESS) return false;
        // The memory stream cannot seek back to fix the header's length: sox
        // says so on every run, which is expected here.
        sox_get_globals()->verbosity = 1;
        return true;
    }();
    return ready;
}

size_t SoxImaEncode(const std::vector<int16_t>& pcm) {
    sox_signalinfo_t signal{static_cast<sox_rate_t>(kRate), 1, 16, 0, nullptr};
    sox_encodinginfo_t encoding{};
    encoding.encoding = SOX_ENCODING_IMA_ADPCM;
    encoding.bits_per_sample = 4;
    char* buffer = nullptr;
    size_t size = 0;
    sox_format_t* out = sox_open_memstream_write(&buffer, &size, &signal, &encoding, "wav", nullptr);
    if (!out) return 0;
    std::vector<sox_sample_t> chunk(15 * kImaSamplesPerBlock);
    for (size_t at = 0; at + chunk.size() <= pcm.size(); at += chunk.size()) {
        for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<sox_sample_t>(pcm[at + i]) << 16;
        sox_write(out, chunk.data(), chunk.size());
    }
    sox_close(out);
    free(buffer);
    return size;
}

int64_t SoxImaDecode(std::vector<uint8_t>& file) {
    sox_format_t* in = sox_open_mem_read(file.data(), file.size(), nullptr, nullptr, "wav");
    if (!in) return 0;
    std::vector<sox_sample_t> chunk(4096);
    int64_t produced = 0;
    size_t n;
    while ((n = sox_read(in, chunk.data(), chunk.size())) > 0) {
        produced += static_cast<int64_t>(n) * 2;
        benchmark::DoNotOptimize(chunk.data());
    }
    sox_close(in);
    return produced;
}
#endif

void BM_VoiceImaEncodeHourOfSpeech(benchmark::State& state) {
    const auto& pcm = Speech();
#ifdef QV_HAVE_LIBSOX
    if (!SoxReady()) state.SkipWithError("libsox does not start");
    qvbench::SideBySide(state, static_cast<int64_t>(pcm.size()) * 2,
                        [&] { benchmark::DoNotOptimize(OurImaEncode(pcm)); },
                        [&] { benchmark::DoNotOptimize(SoxImaEncode(pcm)); });
#else
    for (auto _ : state) benchmark::DoNotOptimize(OurImaEncode(pcm));
    state.SetLabel("no libsox: no reference");
#endif
}
BENCHMARK(BM_VoiceImaEncodeHourOfSpeech)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_VoiceImaDecodeHourOfSpeech(benchmark::State& state) {
    std::vector<uint8_t> stored = OurImaEncode(Speech());
#ifdef QV_HAVE_LIBSOX
    if (!SoxReady()) state.SkipWithError("libsox does not start");
    std::vector<uint8_t> file = OurImaWave(stored);
    qvbench::SideBySide(state, static_cast<int64_t>(stored.size()),
                        [&] { benchmark::DoNotOptimize(OurImaDecode(stored)); },
                        [&] { benchmark::DoNotOptimize(SoxImaDecode(file)); });
#else
    for (auto _ : state) benchmark::DoNotOptimize(OurImaDecode(stored));
    state.SetLabel("no libsox: no reference");
#endif
}
BENCHMARK(BM_VoiceImaDecodeHourOfSpeech)->Unit(benchmark::kMillisecond)->Iterations(3);

// The product's own voice files: no reference decoder in-process, so the rate
// alone (samples per second; real time is 8000).
void BM_VoiceOkiDecodeHourOfSpeech(benchmark::State& state) {
    const auto& pcm = Speech();
    CTQOkiADPCM enc(nullptr);
    std::vector<uint8_t> stored(pcm.size() / 2);
    int32_t bytes = static_cast<int32_t>(stored.size());
    enc.ConvertFromPCM(pcm.data(), static_cast<int32_t>(pcm.size()), stored.data(), &bytes);
    for (auto _ : state) {
        CTQOkiADPCM dec(nullptr);
        tTQAudioHdr h{};
        dec.Init(nullptr, 0, 0, &h);
        uint8_t out[8192];
        for (size_t at = 0; at < stored.size();) {
            int32_t used = static_cast<int32_t>(stored.size() - at), cap = sizeof out;
            dec.ConvertToPCM(stored.data() + at, &used, out, &cap);
            at += static_cast<size_t>(used);
            benchmark::DoNotOptimize(out);
        }
    }
    state.counters["x_real_time"] = benchmark::Counter(static_cast<double>(state.iterations()) * kSeconds,
                                                       benchmark::Counter::kIsRate);
}
BENCHMARK(BM_VoiceOkiDecodeHourOfSpeech)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
