// Voice file headers: WAVE and AIFF read from files sox and ffmpeg made, chunk
// walks over unusual layouts, the 'QVvf' header, our WAVE header's fields, and
// the choice of converter by type, suffix and content.
#include <gtest/gtest.h>

#include "objects/imaadpcm.h"
#include "objects/okiadpcm.h"
#include "objects/voiceheaders.h"
#include "tests/objects/voice_fixtures.h"

using namespace voicetest;

namespace {

const uint8_t* VoiceU(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }
int32_t Head(const std::string& s) { return std::min<int32_t>(512, static_cast<int32_t>(s.size())); }

std::string LE32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (8 * i));
    return s;
}
std::string BE32(uint32_t v) {
    std::string s(4, '\0');
    for (int i = 0; i < 4; ++i) s[static_cast<size_t>(i)] = static_cast<char>(v >> (24 - 8 * i));
    return s;
}

// A 16-bit mono 8000 Hz PCM WAVE whose chunks before "data" are given.
std::string Wave(const std::string& before, const std::string& fmtAfter = "") {
    std::string fmt = std::string("fmt ") + LE32(16) + std::string("\x01\x00\x01\x00\x40\x1f\x00\x00\x80\x3e\x00\x00\x02\x00\x10\x00", 16);
    std::string body = before + fmt + fmtAfter + "data" + LE32(400) + std::string(400, '\x11');
    return "RIFF" + LE32(static_cast<uint32_t>(4 + body.size())) + "WAVE" + body;
}

// An AIFF with the given chunks before COMM.
std::string Aiff(const std::string& before) {
    std::string comm = std::string("COMM") + BE32(18) + std::string("\x00\x01\x00\x00\x00\xc8\x00\x10", 8) +
                       std::string("\x40\x0b\xfa\x00\x00\x00\x00\x00\x00\x00", 10);
    std::string ssnd = std::string("SSND") + BE32(408) + std::string(8, '\0') + std::string(400, '\x22');
    std::string body = "AIFF" + before + comm + ssnd;
    return "FORM" + BE32(static_cast<uint32_t>(body.size())) + body;
}

std::string Chunk(const char* tag, const std::string& bytes, bool pad = true) {
    std::string c = std::string(tag, 4) + BE32(static_cast<uint32_t>(bytes.size())) + bytes;
    if (pad && (bytes.size() & 1)) c += '\0';
    return c;
}

}  // namespace

TEST(VoiceHeaders, ReadFilesSoxAndFfmpegMade) {
    struct Case {
        std::string make;  // the command writing the file to %o from the speech fixture %i
        std::string name;
        bool accepted;
        int16_t channels, bits;
        int32_t rate, tag;
    } cases[] = {
        {"sox %i -b 16 %o", "a.wav", true, 1, 16, 8000, 1},
        {"sox %i -b 8 -e unsigned %o", "b.wav", true, 1, 8, 8000, 1},
        {"sox %i -c 2 -r 44100 %o", "c.wav", true, 2, 16, 44100, 1},
        {"sox %i -r 22050 %o", "d.aiff", true, 1, 16, 22050, 1},
        {"sox %i -b 8 -r 11025 %o", "e.aiff", true, 1, 8, 11025, 1},
        {"sox %i -e ima-adpcm %o", "f.wav", true, 1, 16, 8000, 1},
        {"ffmpeg -hide_banner -loglevel error -y -i %i -c:a pcm_s16le %o", "g.wav", true, 1, 16, 8000, 1},
        {"ffmpeg -hide_banner -loglevel error -y -i %i -ar 16000 %o", "h.aiff", true, 1, 16, 16000, 1},
        {"sox %i -e u-law %o", "i.wav", false, 1, 0, 8000, 0},
        {"sox %i %o.aifc && perl -0777 -pe 's/NONE/ulaw/' %o.aifc > %o", "j.aifc", false, 1, 0, 8000, 0},
        {"sox %i %o.aifc && perl -0777 -pe 's/NONE/sowt/' %o.aifc > %o", "l.aifc", true, 1, 16, 8000, 1},
        {"sox %i %o", "k.aifc", true, 1, 16, 8000, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.make + " " + c.name);
        std::string out = Path("hdr-" + c.name);
        std::string cmd = c.make;
        cmd.replace(cmd.find("%i"), 2, Fixture("speech"));
        for (size_t at; (at = cmd.find("%o")) != std::string::npos;) cmd.replace(at, 2, out);
        ASSERT_TRUE(Shell(cmd));
        std::string file = ReadFile(out);
        tTQAudioHdr h;
        // By content alone, as the player types streamed data.
        auto conv = CreateVoiceConverter(nullptr, 0, "", VoiceU(file), Head(file), &h);
        ASSERT_EQ(conv != nullptr, c.accepted);
        if (!c.accepted) continue;
        EXPECT_EQ(h.channels, c.channels);
        EXPECT_EQ(h.bitsPerSample, c.bits);
        EXPECT_EQ(h.sampleRate, c.rate);
        EXPECT_EQ(h.formatTag, c.tag);
        // The sample data sox sees ends where the header says it does.
        long samples = std::stol(qvtest::CommandOutput("soxi -s " + out));
        if (c.name != "f.wav") {
            EXPECT_EQ(h.dataSize, samples * c.channels * (c.bits / 8));
        }
        EXPECT_LE(static_cast<size_t>(h.dataOffset) + static_cast<size_t>(h.dataSize), file.size());
    }
}

TEST(VoiceHeaders, WaveChunkWalks) {
    tTQAudioHdr h{};
    // "fact" before "fmt ": read.
    std::string factFirst = Wave("fact" + LE32(4) + LE32(200));
    ASSERT_EQ(IsWAVEHeader(&h, VoiceU(factFirst), Head(factFirst)), 1);
    EXPECT_EQ(h.formatTag, 1);
    EXPECT_EQ(h.dataSize, 400);
    EXPECT_EQ(h.dataOffset, static_cast<int32_t>(factFirst.size()) - 400);
    // An unlisted chunk before "data" is stepped over a byte at a time.
    h = {};
    std::string odd = Wave("", "junk" + LE32(5) + "abcde");
    ASSERT_EQ(IsWAVEHeader(&h, VoiceU(odd), Head(odd)), 1);
    EXPECT_EQ(h.dataOffset, static_cast<int32_t>(odd.size()) - 400);
    // Unsupported tags and damaged format chunks are refused.
    std::string extensible = Wave("");
    extensible[20] = '\xfe';
    extensible[21] = '\xff';
    EXPECT_EQ(IsWAVEHeader(&h, VoiceU(extensible), Head(extensible)), 0);
    std::string shortFmt = Wave("");
    shortFmt[16] = 8;
    EXPECT_EQ(IsWAVEHeader(&h, VoiceU(shortFmt), Head(shortFmt)), 0);
    // A huge chunk size ends the walk instead of reading past the data.
    h = {};
    std::string huge = Wave("fact" + LE32(0xFFFFFFF0u) + LE32(0));
    EXPECT_EQ(IsWAVEHeader(&h, VoiceU(huge), Head(huge)), 1);
    EXPECT_EQ(h.formatTag, 0);
    // MS ADPCM is read but plays through no converter.
    std::string ms = Wave("");
    ms[20] = 2;
    EXPECT_EQ(IsWAVEHeader(&h, VoiceU(ms), Head(ms)), 1);
    EXPECT_EQ(CreateVoiceConverter(nullptr, 0, "x.wav", VoiceU(ms), Head(ms), &h), nullptr);
}

TEST(VoiceHeaders, AiffChunkRules) {
    tTQAudioHdr h{};
    std::string comment = Chunk("COMT", std::string(2, '\0'));
    EXPECT_EQ(IsAIFFHeader(&h, VoiceU(Aiff(comment)), Head(Aiff(comment))), 1);
    EXPECT_EQ(h.sampleRate, 8000);
    EXPECT_EQ(h.formatTag, kAudioFormatBigEndianPCM);
    EXPECT_EQ(h.dataSize, 400);
    std::string twice = Aiff(comment + comment);
    EXPECT_EQ(IsAIFFHeader(&h, VoiceU(twice), Head(twice)), 0);
    std::string unknown = Aiff(Chunk("ABCD", "xx"));
    EXPECT_EQ(IsAIFFHeader(&h, VoiceU(unknown), Head(unknown)), 0);
    // An odd-sized name chunk is followed by its pad byte.
    std::string name = Aiff(Chunk("NAME", "abc"));
    EXPECT_EQ(IsAIFFHeader(&h, VoiceU(name), Head(name)), 1);
    std::string copyright = Aiff(Chunk("(c) ", "me"));
    EXPECT_EQ(IsAIFFHeader(&h, VoiceU(copyright), Head(copyright)), 1);
    uint8_t x80[10] = {0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0};
    int32_t rate = 0;
    MotorolaX80ToLong(x80, &rate);
    EXPECT_EQ(rate, 8000);
    uint8_t cd[10] = {0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0};
    MotorolaX80ToLong(cd, &rate);
    EXPECT_EQ(rate, 44100);
}

TEST(VoiceHeaders, ProductVoiceFileAndConverterChoice) {
    std::string qvvf = std::string("QVvf\0\0\0\0\x14\0\0\0\0\0\0\0\0\0\0\0", 20) + std::string(100, '\x77');
    tTQAudioHdr h{};
    EXPECT_EQ(IsQVvfHeader(&h, VoiceU(qvvf), 19), 0);
    ASSERT_EQ(IsQVvfHeader(&h, VoiceU(qvvf), static_cast<int32_t>(qvvf.size())), 1);
    EXPECT_EQ(h.dataOffset, 20);
    EXPECT_EQ(h.bitsPerSample, 16);
    std::string bigEndian = qvvf;
    bigEndian.replace(8, 4, std::string("\0\0\0\x14", 4));
    tTQAudioHdr untouched{};
    untouched.dataOffset = 99;
    EXPECT_EQ(IsQVvfHeader(&untouched, VoiceU(bigEndian), 120), 0);
    EXPECT_EQ(untouched.dataOffset, 99);

    std::string wav = Wave("");
    struct {
        TQOSType type;
        const char* name;
        const std::string* data;
        bool made;
    } choices[] = {
        {kVoiceFileType, "x.wav", &qvvf, true},   // the type wins over the name
        {kWaveFileType, "x.qvv", &qvvf, false},   // a WAVE type on other data: none
        {0, "greeting.QVV", &qvvf, true},
        {0, "greeting.Wav", &wav, true},           // mixed case: typed by content
        {0, "greeting.wav", &qvvf, false},         // a .wav name holding a voice file
        {0, "", &qvvf, true},
        {0, "", &wav, true},
        {FourCC('T', 'E', 'X', 'T'), "a.txt", &wav, true},
    };
    for (auto& c : choices) {
        SCOPED_TRACE(c.name);
        auto conv = CreateVoiceConverter(nullptr, c.type, c.name, VoiceU(*c.data), static_cast<int32_t>(c.data->size()), &h);
        EXPECT_EQ(conv != nullptr, c.made);
    }
    EXPECT_TRUE(HasSuffix("a.wav", ".wav"));
    EXPECT_FALSE(HasSuffix(".wav", ".wav"));
    EXPECT_FALSE(HasSuffix("a.WAV", ".wav"));
}

TEST(VoiceHeaders, WaveHeaderWeWrite) {
    tTQAudioHdr h{0, kAudioFormatIMAADPCM, 1, 256, 16, 8000, 0, 0, 10000};
    uint8_t b[60];
    int32_t len = 59;
    EXPECT_EQ(WriteWaveHeaderIntoBuffer(&h, b, &len), -1);
    EXPECT_EQ(len, 0);
    len = 60;
    ASSERT_EQ(WriteWaveHeaderIntoBuffer(&h, b, &len), 0);
    EXPECT_EQ(len, 60);
    auto le32 = [&](int at) { return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24; };
    EXPECT_EQ(le32(4), 10052u);
    EXPECT_EQ(le32(28), 4055u);
    EXPECT_EQ(le32(48), 19695u);
    EXPECT_EQ(le32(56), 10000u);
    EXPECT_EQ(b[34], 4);
    // PCM: 44 bytes, no fact chunk.
    tTQAudioHdr pcm{0, kAudioFormatPCM, 1, 2, 16, 8000, 0, 0, 1000};
    len = 60;
    ASSERT_EQ(WriteWaveHeaderIntoBuffer(&pcm, b, &len), 0);
    EXPECT_EQ(len, 44);
    EXPECT_EQ(le32(16), 16u);
    EXPECT_EQ(le32(28), 16000u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(b) + 36, 4), "data");
    // What we write, we read.
    std::string file(reinterpret_cast<char*>(b), 44);
    file += std::string(1000, '\0');
    tTQAudioHdr back{};
    ASSERT_EQ(IsWAVEHeader(&back, VoiceU(file), Head(file)), 1);
    EXPECT_EQ(back.dataOffset, 44);
    EXPECT_EQ(back.dataSize, 1000);
}
