// The voice codecs against sox and ffmpeg: IMA ADPCM decoding bit-exact with sox,
// our encoder's quality beside sox's, our WAVE header beside sox's, OKI decoding
// beside sox's "vox" reader, and the waveform reduction all converters feed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "objects/imaadpcm.h"
#include "objects/okiadpcm.h"
#include "objects/voiceheaders.h"
#include "tests/objects/voice_fixtures.h"

using namespace voicetest;

namespace {

// Decodes a whole stored stream by repeated ConvertToPCM calls on one converter, so state carried
// between calls is exercised too. Both lengths are in-out: len goes in as the bytes left and comes
// back as the bytes consumed, cap goes in as the room in pcm and comes back as the bytes written.
// Checks use EXPECT because a gtest ASSERT can't be used in a function that returns a value.
std::vector<int16_t> DecodeAll(CPCMConverter& c, const std::string& stored, int32_t chunk = 8192) {
    std::vector<int16_t> out;
    size_t at = 0;
    std::vector<uint8_t> pcm(static_cast<size_t>(chunk));
    while (at < stored.size()) {
        int32_t len = static_cast<int32_t>(stored.size() - at);
        int32_t cap = chunk;
        // A tail too short to decode ends the loop here: for IMA, 255 bytes give 0, so a partial
        // last block is dropped.
        if (c.HowMuchPCMData(len) <= 0) break;
        EXPECT_EQ(c.ConvertToPCM(reinterpret_cast<const uint8_t*>(stored.data()) + at, &len, pcm.data(), &cap), 0);
        // Without this, a call that consumes nothing, such as one refused for a bad step index,
        // would repeat forever at the same offset.
        if (len == 0) break;
        at += static_cast<size_t>(len);
        const int16_t* s = reinterpret_cast<const int16_t*>(pcm.data());
        out.insert(out.end(), s, s + cap / 2);
    }
    return out;
}

// Our IMA encoding of the samples, as a WAVE file with our header.
std::string EncodeImaWave(const std::vector<int16_t>& in, FakeOwner* owner = nullptr) {
    CMSImaAdpcm c(owner);
    // One byte a sample is ample room, since a block packs 505 samples into 256 bytes. The count
    // that comes back then trims the buffer.
    std::string data(in.size(), '\0');
    int32_t bytes = static_cast<int32_t>(data.size());
    EXPECT_EQ(c.ConvertFromPCM(in.data(), static_cast<int32_t>(in.size()), reinterpret_cast<uint8_t*>(data.data()), &bytes), 0);
    data.resize(static_cast<size_t>(bytes));
    // The header is built after encoding because it needs the final byte count. The 16 here
    // describes the samples; the written header carries 4 bits for IMA.
    tTQAudioHdr h{0, kAudioFormatIMAADPCM, 1, kImaBlockAlign, 16, 8000, 0, 0, bytes};
    uint8_t header[512];
    int32_t len = sizeof header;
    EXPECT_EQ(WriteWaveHeaderIntoBuffer(&h, header, &len), 0);
    return std::string(reinterpret_cast<char*>(header), static_cast<size_t>(len)) + data;
}

std::vector<int16_t> PcmOf(const std::string& wavPath) { return SoxDecode(wavPath); }

}  // namespace

TEST(ImaAdpcm, DecodesSoxAndFfmpegFilesLikeTheirOwnDecoders) {
    for (const char* kind : {"sine", "speech"}) {
        std::string src = Fixture(kind);
        std::string sx = Path(std::string(kind) + "-sox-ima.wav");
        std::string ff = Path(std::string(kind) + "-ff-ima.wav");
        ASSERT_TRUE(Shell("sox " + src + " -e ima-adpcm " + sx));
        ASSERT_TRUE(Shell("ffmpeg -hide_banner -loglevel error -y -i " + src + " -c:a adpcm_ima_wav " + ff));
        struct {
            std::string path;
            std::vector<int16_t> reference;
        } files[] = {{sx, SoxDecode(sx)}, {ff, SoxDecode(ff)}};
        for (auto& f : files) {
            SCOPED_TRACE(f.path);
            std::string file = ReadFile(f.path);
            tTQAudioHdr h;
            // The converter is chosen from at most the first 512 bytes, while dataOffset and
            // dataSize refer to the whole file.
            auto c = CreateVoiceConverter(nullptr, 0, "x.wav", reinterpret_cast<const uint8_t*>(file.data()),
                                          std::min<int32_t>(512, static_cast<int32_t>(file.size())), &h);
            ASSERT_TRUE(c);
            // The header comes back describing what the converter puts out, so an IMA file reads
            // as PCM here, though dataSize still counts stored bytes.
            EXPECT_EQ(h.formatTag, kAudioFormatPCM);
            std::string stored = file.substr(static_cast<size_t>(h.dataOffset), static_cast<size_t>(h.dataSize));
            std::vector<int16_t> ours = DecodeAll(*c, stored);
            // A floor on the length keeps the exact comparison below from passing on an empty or
            // very short decode. Three seconds hold 24000 samples, and the dropped tail accounts
            // for some loss.
            ASSERT_GE(ours.size(), 20000u);
            ASSERT_GE(f.reference.size(), ours.size());
            int worst = 0;
            for (size_t i = 0; i < ours.size(); ++i) worst = std::max(worst, std::abs(ours[i] - f.reference[i]));
            EXPECT_EQ(worst, 0);
        }
        // ffmpeg's own decoder rounds each step difference its own way.
        std::vector<int16_t> ffmpeg =
            Samples(qvtest::CommandOutput("ffmpeg -hide_banner -loglevel error -i " + ff + " -f s16le -"));
        // Both sides here are outside decoders reading the same file. Our output has just matched
        // the sox reference exactly, so the bound speaks for ours as well.
        EXPECT_GT(Snr(ffmpeg, files[1].reference), 30);
    }
}

TEST(ImaAdpcm, OurHeaderIsSoxsAndOurFilesReadInSoxiAndFfprobe) {
    // 40 whole blocks of samples: sox's fact count then equals ours.
    std::string src = Path("blocks.wav");
    ASSERT_TRUE(Shell("sox " + Fixture("speech") + " " + src + " trim 0s 20200s"));
    std::string sx = Path("blocks-sox.wav");
    ASSERT_TRUE(Shell("sox " + src + " -e ima-adpcm " + sx));
    std::string soxFile = ReadFile(sx);
    std::string ours = EncodeImaWave(PcmOf(src));
    // The header is 60 bytes and 20200 samples make 20200 / 505 = 40 blocks of 256 bytes, 10300
    // bytes in all.
    ASSERT_EQ(ours.size(), 60u + 40 * 256);
    EXPECT_EQ(ours.substr(0, 60), soxFile.substr(0, 60));

    // A partial last block: sox counts every sample, we count whole blocks.
    std::string partial = Path("partial-sox.wav");
    // 39 blocks hold 19695 samples, so 20000 still need a 40th block. The RIFF and data sizes
    // therefore equal those of our 20200-sample file.
    ASSERT_TRUE(Shell("sox " + src + " -e ima-adpcm " + partial + " trim 0s 20000s"));
    std::string p = ReadFile(partial);
    std::string ourHeader = EncodeImaWave(PcmOf(src)).substr(0, 60);
    // Bytes 48 to 51 hold the fact chunk's sample count, 20000 from sox against 20200 from us, so
    // the comparison steps around them.
    EXPECT_EQ(p.substr(0, 48), ourHeader.substr(0, 48));
    EXPECT_EQ(p.substr(52, 8), ourHeader.substr(52, 8));

    std::string mine = Path("ours.wav");
    WriteFile(mine, ours);
    EXPECT_EQ(qvtest::CommandOutput("soxi -r " + mine), "8000\n");
    EXPECT_EQ(qvtest::CommandOutput("soxi -c " + mine), "1\n");
    EXPECT_EQ(qvtest::CommandOutput("soxi -s " + mine), "20200\n");
    EXPECT_NE(qvtest::CommandOutput("soxi -e " + mine).find("IMA ADPCM"), std::string::npos);
    std::string probe = qvtest::CommandOutput("ffprobe -v error -show_entries stream=codec_name,sample_rate,channels,"
                                              "bits_per_sample -of default=nw=1 " + mine);
    EXPECT_EQ(probe, "codec_name=adpcm_ima_wav\nsample_rate=8000\nchannels=1\nbits_per_sample=4\n");
}

TEST(ImaAdpcm, OurEncoderIsAsGoodAsSoxs) {
    for (const char* kind : {"sine", "speech"}) {
        SCOPED_TRACE(kind);
        std::string src = Fixture(kind);
        std::vector<int16_t> pcm = PcmOf(src);
        std::string mine = Path(std::string(kind) + "-ours-ima.wav");
        WriteFile(mine, EncodeImaWave(pcm));
        std::string sx = Path(std::string(kind) + "-sox-ima2.wav");
        ASSERT_TRUE(Shell("sox " + src + " -e ima-adpcm " + sx));
        // Cuts the reference to whole blocks, which is what our encoder keeps: 24000 / 505 gives
        // 47 blocks, or 23735 samples. Both ratios are then taken over the same stretch.
        size_t n = pcm.size() / kImaSamplesPerBlock * kImaSamplesPerBlock;
        std::vector<int16_t> ref(pcm.begin(), pcm.begin() + static_cast<long>(n));
        double ourSnr = Snr(ref, SoxDecode(mine));
        double soxSnr = Snr(ref, SoxDecode(sx));
        EXPECT_GE(ourSnr, soxSnr - 1) << "ours " << ourSnr << " dB, sox " << soxSnr << " dB";
        // An absolute floor as well, since the relative check alone would pass if both encodings
        // were poor.
        EXPECT_GT(ourSnr, 15);
    }
}

TEST(ImaAdpcm, WholeBlocksOnly) {
    std::vector<int16_t> in(1200);
    for (size_t i = 0; i < in.size(); ++i) in[i] = static_cast<int16_t>(8000 * std::sin(i * 0.3));
    uint8_t stored[1024];
    struct {
        int32_t samples;
        int32_t bytes;
    } encodes[] = {{505, 256}, {500, 0}, {1010, 512}, {1200, 512}};
    for (auto e : encodes) {
        // A fresh converter for each case keeps encoder state from one out of the next.
        CMSImaAdpcm c(nullptr);
        int32_t bytes = sizeof stored;
        EXPECT_EQ(c.ConvertFromPCM(in.data(), e.samples, stored, &bytes), 0);
        EXPECT_EQ(bytes, e.bytes) << e.samples << " samples";
    }
    // 300 stored bytes: one block decodes, 256 bytes used.
    CMSImaAdpcm c(nullptr);
    int32_t bytes = sizeof stored;
    c.ConvertFromPCM(in.data(), 1010, stored, &bytes);
    uint8_t pcm[4096];
    int32_t used = 300, produced = sizeof pcm;
    EXPECT_EQ(c.ConvertToPCM(stored, &used, pcm, &produced), 0);
    EXPECT_EQ(used, 256);
    // Lengths are in bytes on the PCM side: 505 samples of 2 bytes.
    EXPECT_EQ(produced, 1010);
    EXPECT_EQ(c.HowMuchPCMData(255), 0);
    // This is an estimate of 4 PCM bytes for each stored byte, not the exact yield: the same 300
    // bytes produced 1010 above.
    EXPECT_EQ(c.HowMuchPCMData(300), 1200);
    // A block whose step index is above 88 stops the whole call.
    stored[256 + 2] = 89;
    used = 512;
    produced = sizeof pcm;
    EXPECT_NE(c.ConvertToPCM(stored, &used, pcm, &produced), 0);
    EXPECT_EQ(produced, 0);
    EXPECT_EQ(used, 0);
}

TEST(OkiAdpcm, DecodesSoxVoxFilesLikeSox) {
    for (const char* kind : {"sine", "speech"}) {
        SCOPED_TRACE(kind);
        std::string vox = Path(std::string(kind) + ".vox");
        ASSERT_TRUE(Shell("sox " + Fixture(kind) + " -t vox " + vox));
        // A vox file has no header, so sox must be told the rate and channel count.
        std::vector<int16_t> sox = SoxDecode("-t vox -r 8000 -c 1 " + vox);
        // The explicit length of 20 keeps the zero bytes, which would otherwise end the string
        // early. The 0x14 at offset 8 is the data offset, little-endian.
        std::string qvvf = std::string("QVvf\0\0\0\0\x14\0\0\0\0\0\0\0\0\0\0\0", 20) + ReadFile(vox);
        tTQAudioHdr h;
        auto c = CreateVoiceConverter(nullptr, kVoiceFileType, "", reinterpret_cast<const uint8_t*>(qvvf.data()), 512, &h);
        ASSERT_TRUE(c);
        EXPECT_EQ(h.dataOffset, 20);
        std::vector<int16_t> ours = DecodeAll(*c, qvvf.substr(20));
        // OKI data has no blocks, so each stored byte gives two samples and no tail is lost.
        ASSERT_EQ(ours.size(), sox.size());
        // sox scales each step by (2 code + 1) / 8 where we add the shifted
        // steps: the two predictor streams drift apart slowly, and agree once
        // that drift is taken out.
        EXPECT_GT(Snr(HighPass(sox), HighPass(ours)), 25);
    }
}

TEST(OkiAdpcm, NibblesHighFirstAndTheEncoderRoundTrips) {
    tADPCMStorage s{};
    OkiInitADPCMStorage(&s);
    EXPECT_EQ(s.sample, -1);
    EXPECT_EQ(s.stepIndex, 0);
    CTQOkiADPCM c(nullptr);
    tTQAudioHdr h{};
    c.Init(nullptr, 0, 0, &h);
    uint8_t byte = 0x80;
    uint8_t pcm[4];
    int32_t used = 1, produced = 4;
    ASSERT_EQ(c.ConvertToPCM(&byte, &used, pcm, &produced), 0);
    // The sign-only high nibble moves the predictor down by the smallest step
    // first; the zero low nibble then moves it up again.
    int16_t first, second;
    std::memcpy(&first, pcm, 2);
    std::memcpy(&second, pcm + 2, 2);
    // The smallest step is 16, and a code with no magnitude bits moves by 16 / 8 = 2. The step
    // index stays at 0, so both moves are equal. The factor 16 widens 12-bit values to 16 bits:
    // -48, then -16.
    EXPECT_EQ(first, (-1 - 2) * 16);
    EXPECT_EQ(second, (-1 - 2 + 2) * 16);

    std::vector<int16_t> pcmIn = PcmOf(Fixture("speech"));
    CTQOkiADPCM enc(nullptr);
    std::string stored(pcmIn.size() / 2, '\0');
    int32_t bytes = static_cast<int32_t>(stored.size());
    ASSERT_EQ(enc.ConvertFromPCM(pcmIn.data(), static_cast<int32_t>(pcmIn.size()), reinterpret_cast<uint8_t*>(stored.data()), &bytes), 0);
    EXPECT_EQ(bytes, static_cast<int32_t>(pcmIn.size() / 2));
    CTQOkiADPCM dec(nullptr);
    dec.Init(nullptr, 0, 0, &h);
    std::vector<int16_t> back = DecodeAll(dec, stored);
    // Encoder and decoder share the same step arithmetic, so the plain ratio works here. The sox
    // decode below drifts, hence HighPass and a lower bound.
    EXPECT_GT(Snr(pcmIn, back), 15);
    std::string vox = Path("ours.vox");
    WriteFile(vox, stored);
    EXPECT_GT(Snr(HighPass(pcmIn), HighPass(SoxDecode("-t vox -r 8000 -c 1 " + vox))), 10);
}

TEST(Waveform, PointsSpreadTheMessageAndARecordingRestartsAtTheLeft) {
    FakeOwner owner;
    owner.total = 2048 * 256;  // IMA data: 2048 bytes of stored data a point
    CMSImaAdpcm c(&owner);
    std::vector<int16_t> pcm(505 * 1024);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(20000 * std::sin(i * 0.05));
    std::string stored(pcm.size(), '\0');
    int32_t bytes = static_cast<int32_t>(stored.size());
    {
        // A separate encoder without an owner leaves the waveform and point count under test
        // untouched.
        CMSImaAdpcm encoder(nullptr);
        encoder.ConvertFromPCM(pcm.data(), static_cast<int32_t>(pcm.size()), reinterpret_cast<uint8_t*>(stored.data()), &bytes);
    }
    c.FindSignalArrayFromChunk(reinterpret_cast<const uint8_t*>(stored.data()), bytes, true);
    // Decimation is one less than the samples in a point: 524288 / 1024 - 1 = 511, so 512 samples
    // a point.
    EXPECT_EQ(c.Decimation(), 2048 * 256 / (16384 / 16) - 1);
    // The chunk is 1024 blocks, about half of the total: 1024 * 505 / 512 = 1010 points.
    EXPECT_EQ(c.Points(), bytes / 256 * 505 / (c.Decimation() + 1));
    EXPECT_EQ(owner.drawn.size(), static_cast<size_t>(c.Points()));
    // Points are on the scale of a sample's high byte. A peak of 20000 gives about 78, so 60
    // leaves room for coding loss.
    EXPECT_GT(*std::max_element(owner.waveform, owner.waveform + c.Points()), 60);

    // Recording: 64 samples a point; past 2047 points the trace starts again.
    FakeOwner rec;
    rec.recording = true;
    CMSImaAdpcm r(&rec);
    std::vector<int16_t> loud(505 * 260, 30000);
    std::string out(loud.size(), '\0');
    int32_t outBytes = static_cast<int32_t>(out.size());
    r.ConvertFromPCM(loud.data(), static_cast<int32_t>(loud.size()), reinterpret_cast<uint8_t*>(out.data()), &outBytes);
    EXPECT_EQ(rec.restarts, 1);
    // 131300 samples make 2051 points; 2047 fill the trace, and 4 are left after the one restart.
    EXPECT_EQ(r.Points(), (505 * 260 / 64) - 2047);
    EXPECT_EQ(rec.peak, 30000);
    // While recording, points go into the waveform without ConverterDrawPoint being called, unlike
    // the playback case above.
    EXPECT_TRUE(rec.drawn.empty());
    // The peak keeps the full sample value, while a waveform point keeps its high byte, 117.
    EXPECT_EQ(rec.waveform[0], 30000 >> 8);
}
