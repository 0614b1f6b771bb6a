// The sound channel: sound resources and handles played into the wave-out sink,
// the channel's life from start to done, and forged sound data refused.
#include <filesystem>
#include <fstream>
#include <sstream>

#include "foundation/handles.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "framework/exchange/soundchannel.h"
#include "platform/paths.h"
#include "platform/resources.h"
#include "tests/framework/exchange_fixture.h"
#include "tests/framework/fw_fixture.h"
#include "tests/framework/sound_fixtures.h"
#include "tests/support/scripted_display.h"
#include "tests/support/test_home.h"

namespace fwtest {
namespace {

namespace fs = std::filesystem;

// Builds the value from the highest byte down, so the bytes 0x2B 0x77 give 0x772B. The unsigned
// char cast stops bytes from 0x80 up being sign-extended into the higher bits. Nothing here checks
// the range, so tests assert the file's size before they read a field.
uint32_t LE(const std::string& s, size_t at, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Copies the bytes into a new handle that the calling test must release with TQDispose.
TQHandle HandleOf(const std::string& bytes) {
    TQHandle h = 0;
    EXPECT_EQ(TQPtrToHandle(bytes.data(), &h, static_cast<uint32_t>(bytes.size())), 0);
    return h;
}

// A resource module with the sounds the tests play.
struct SoundModule {
    // The entries point into these strings and the table points into the entries, so neither
    // vector may change once the module is registered.
    std::vector<std::string> data;
    std::vector<QvResourceEntry> entries;
    QvResourceTable table{};
    HINSTANCE instance = nullptr;
    CWinResFile* file = nullptr;

    // Leaves the entry's data pointer null for the constructor to fill in. The size is read from
    // data.back() because bytes has been moved from by then.
    void Add(const char* type, unsigned id, const char* name, std::string bytes) {
        data.push_back(std::move(bytes));
        entries.push_back(QvResourceEntry{type, 0, name, id, nullptr, static_cast<uint32_t>(data.back().size())});
    }
    SoundModule() {
        // The six sounds below fit in this space, so adding them does not move the strings.
        data.reserve(16);
        SndOptions rate;
        // In 16.16 fixed point the low word is the fraction, so 0x8000 adds one half.
        rate.rate = (11127u << 16) | 0x8000;  // 11127.5: the fraction is dropped
        Add("SND", 129, nullptr, MakeSnd(Ramp(600), rate));
        SndOptions wrongCommand;
        wrongCommand.command = 0x8052;
        Add("SND", 130, nullptr, MakeSnd(Ramp(50), wrongCommand));
        Add("WAVE", 130, nullptr, MakeWave({{"fmt ", PcmFormat(1, 22050, 16)}, {"data", Ramp(400, 5)}}));
        SndOptions encoded;
        encoded.encoding = 0xFF;
        Add("SND", 131, nullptr, MakeSnd(Ramp(50), encoded));
        SndOptions twoFormats;
        twoFormats.formats = 2;
        Add("SND", 132, nullptr, MakeSnd(Ramp(50), twoFormats));
        Add("WAVE", 133, "CHIME", MakeWave({{"fmt ", PcmFormat(2, 8000, 8)}, {"LIST", "INFOISFT\5\0\0\0tool\0"},
                                            {"data", Ramp(64)}}));
        // Pointers are taken only after the last Add. If the vector grew later, short strings
        // would move together with the characters stored inside them.
        for (size_t i = 0; i < entries.size(); ++i) entries[i].data = reinterpret_cast<const unsigned char*>(data[i].data());
        table = QvResourceTable{entries.data(), static_cast<uint32_t>(entries.size())};
        instance = QvRegisterResourceModule(&table);
        file = new CWinResFile;
        EXPECT_EQ(file->IByInstance(instance), 0);
        // Makes the module the current resource file, so the tests can play its sounds by id or
        // name alone.
        TQSetCurrentResMem(file);
    }
    // Undoes the constructor in reverse: the file stops being current before it is disposed, and
    // the module it was opened on is unregistered last.
    ~SoundModule() {
        TQSetCurrentResMem(nullptr);
        file->Dispose();
        QvUnregisterResourceModule(instance);
    }
};

// The module is a member, so its sounds are registered before SetUp runs and stay until after
// TearDown, when the channel has already been stopped.
class Sound : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        sink = (fs::path(qvtest::Home()) / "sink.wav").string();
        // Removes what an earlier test wrote, so that the file's existence shows that this test
        // played something.
        fs::remove(sink);
        QvSetWaveSink(sink);
        DebugLines().clear();
        TQSetDebugSink(CaptureDebug);
    }
    void TearDown() override {
        // The channel stops while its sink is still set and before the base class takes the
        // framework down.
        gSoundChannel.Stop();
        QvSetWaveSink("");
        FrameworkTest::TearDown();
    }

    // Delivers the device's notifications as the frame window does.
    static void PassDeviceMessages() {
        MSG msg;
        // The filter takes only the wave-out open, close and done messages and leaves others
        // queued. They go straight to the channel, without DispatchMessage, and the loop ends when
        // none is left.
        while (PeekMessageA(&msg, nullptr, MM_WOM_OPEN, MM_WOM_DONE, PM_REMOVE))
            CSoundChannel::SoundChannelMessage(msg.message, msg.wParam, msg.lParam);
    }

    std::string sink;
    SoundModule module;
};

// Follows a sound resource to the sink's WAVE file. The samples start at 44: 12 bytes of RIFF
// header, 8 + 16 of format chunk and 8 of data chunk header. The fields read below sit at fixed
// places within those 44 bytes.
TEST_F(Sound, ASampledSoundPlaysAtItsRateWithItsSamples) {
    TQPlaySound(129);
    ASSERT_TRUE(fs::exists(sink));
    std::string wav = ReadFile(sink);
    ASSERT_EQ(wav.size(), 44u + 600u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(LE(wav, 20, 2), 1u);       // PCM
    EXPECT_EQ(LE(wav, 22, 2), 1u);       // mono
    EXPECT_EQ(LE(wav, 24, 4), 11127u);   // the fraction of 11127.5 dropped
    EXPECT_EQ(LE(wav, 34, 2), 8u);       // 8-bit
    EXPECT_EQ(wav.substr(44), Ramp(600));
    EXPECT_EQ(QvMessageBeepCount(), 0);

    // An outside reader sees the same.
    if (std::system("command -v soxi >/dev/null 2>&1") != 0) {
        std::printf("soxi is not installed (package sox): outside check skipped\n");
        return;
    }
    // The four calls print channels, bits per sample, rate and sample count, one to a line, which
    // gives the expected text its order.
    ChildResult info = RunServing({"/bin/sh", "-c", "soxi -c '" + sink + "'; soxi -b '" + sink + "'; soxi -r '" + sink +
                                                        "'; soxi -s '" + sink + "'"});
    EXPECT_EQ(info.out, "1\n8\n11127\n600\n");
}

TEST_F(Sound, ResourcesThatAreNoAcceptedSampledSoundFallBackOrBeep) {
    // 130: the wrong command, so the WAVE of the same id plays.
    TQPlaySound(130);
    std::string wav = ReadFile(sink);
    // The data chunk's size counts bytes, so these 400 bytes are 200 samples of 16 bits.
    ASSERT_EQ(wav.size(), 44u + 400u);
    EXPECT_EQ(LE(wav, 24, 4), 22050u);
    EXPECT_EQ(LE(wav, 34, 2), 16u);
    EXPECT_EQ(wav.substr(44), Ramp(400, 5));
    // 131 (encoding not 0), 132 (two data formats) and a missing id: a beep each.
    int before = QvMessageBeepCount();
    fs::remove(sink);
    // The module has no WAVE under any of these ids, so there is nothing to fall back on and each
    // call ends in a beep.
    for (int16_t id : {131, 132, 999}) TQPlaySound(id);
    EXPECT_EQ(QvMessageBeepCount(), before + 3);
    EXPECT_FALSE(fs::exists(sink));
}

TEST_F(Sound, AWaveWithOtherChunksPlaysOnlyItsSamples) {
    // A Pascal string: the length byte, then five characters. The literal is split because C is a
    // hex digit and would otherwise be read as part of the escape.
    unsigned char name[] = "\x05" "CHIME";
    TQPlaySoundByName(name);
    std::string wav = ReadFile(sink);
    ASSERT_EQ(wav.size(), 44u + 64u);
    EXPECT_EQ(LE(wav, 22, 2), 2u);
    EXPECT_EQ(LE(wav, 24, 4), 8000u);
    EXPECT_EQ(wav.substr(44), Ramp(64));
}

TEST_F(Sound, ANewSoundCutsTheOldOneOffAndALateDoneIsIgnored) {
    // With true, a sound stays playing until the test calls QvWaveSinkFinish, so the moments
    // between start and done can be checked.
    QvSetWaveSink(sink, true);
    TQHandle first = HandleOf(MakeSnd(Ramp(100)));
    TQHandle second = HandleOf(MakeWave({{"fmt ", PcmFormat(1, 5563, 8)}, {"data", Ramp(30)}}));
    EXPECT_EQ(TQPlaySoundFromHandle(first), 0);
    EXPECT_TRUE(gSoundChannel.IsPlaying());
    // The handle stays locked while its sound plays, so its memory cannot move under the device.
    EXPECT_TRUE(TQIsHandleLocked(first));
    EXPECT_EQ(TQPlaySoundFromHandle(second), 0);
    EXPECT_EQ(QvWaveSinkCount(), 2);
    // The sink's file now holds the second sound alone, not the two joined.
    EXPECT_EQ(ReadFile(sink).substr(44), Ramp(30));
    // The first sound's done message arrives now: the second still plays.
    PassDeviceMessages();
    EXPECT_TRUE(gSoundChannel.IsPlaying());
    // A handle given by the caller is only unlocked, never disposed.
    EXPECT_FALSE(TQIsHandleLocked(first));
    // Reading the full size back, 42 header bytes and 100 samples, shows that the handle is still
    // alive.
    EXPECT_EQ(TQGetHandleSize(first), MakeSnd(Ramp(100)).size());
    ASSERT_TRUE(QvWaveSinkFinish());
    PassDeviceMessages();
    EXPECT_FALSE(gSoundChannel.IsPlaying());
    EXPECT_FALSE(TQIsHandleLocked(second));
    EXPECT_EQ(TQGetHandleSize(second), 44u + 30u);
    TQDispose(&first);
    TQDispose(&second);

    // Copied resource sounds belong to the channel until it is done.
    TQPlaySound(129, 1);
    EXPECT_TRUE(gSoundChannel.IsPlaying());
    QvWaveSinkFinish();
    PassDeviceMessages();
    EXPECT_FALSE(gSoundChannel.IsPlaying());
    // Stopping by name and by handle.
    TQPlaySound(129);
    // A null name, like the handle 0 below, starts nothing and just stops the current sound. For
    // the handle this counts as success.
    TQPlaySoundByName(nullptr);
    EXPECT_FALSE(gSoundChannel.IsPlaying());
    TQPlaySound(129);
    EXPECT_EQ(TQPlaySoundFromHandle(0), 0);
    EXPECT_FALSE(gSoundChannel.IsPlaying());
}

// Each case must fail in the parser and in the player alike. In the wrapping case the size
// 0xFFFFFFFE plus the 8-byte chunk header comes to 6 in 32 bits, so a walk adding in 32 bits would
// land inside the chunk instead of past the end of the image.
TEST_F(Sound, ForgedSoundDataIsRefused) {
    std::string fmt = PcmFormat(1, 8000, 8);
    SndOptions tooLong;
    tooLong.lengthField = 0x7FFFFFFF;
    std::string bigFormat(70000, 'f');
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"short snd header", MakeSnd("").substr(0, 30)},
        {"snd length past the data", MakeSnd(Ramp(10), tooLong)},
        {"no RIFF", "RIFX" + MakeWave({{"fmt ", fmt}, {"data", "ab"}}).substr(4)},
        {"no WAVE", MakeWave({{"fmt ", fmt}, {"data", "ab"}}).replace(8, 4, "AVI ")},
        {"format chunk of 8 bytes", MakeWave({{"fmt ", fmt.substr(0, 8)}, {"data", "ab"}})},
        {"format chunk of 70000 bytes", MakeWave({{"fmt ", bigFormat}, {"data", "ab"}})},
        {"format size past the image", MakeWave({{"fmt ", fmt, 0xFFFFFFF0}, {"data", "ab"}})},
        {"data size past the image", MakeWave({{"fmt ", fmt}, {"data", "abcd", 0x7FFFFFFF}})},
        {"no data chunk", MakeWave({{"fmt ", fmt}, {"LIST", "xyz"}})},
        {"a chunk size that wraps", MakeWave({{"fmt ", fmt}, {"LIST", "xy", 0xFFFFFFFE}, {"data", "ab"}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The empty case starts as a handle of one byte, which the next line cuts to size 0.
        TQHandle h = HandleOf(c.bytes.empty() ? std::string(1, '\0') : c.bytes);
        if (c.bytes.empty()) TQSetHandleSize(h, 0);
        void* format = nullptr;
        uint32_t formatSize = 0, length = 0, offset = 0;
        EXPECT_EQ(GetFormatFromHandle(h, &format, &formatSize, &length, &offset), -1);
        // On failure no format block is handed out, so the loop has only the handle to release.
        EXPECT_EQ(format, nullptr);
        EXPECT_EQ(TQPlaySoundFromHandle(h), -1);
        // A refused sound must not leave the caller's handle locked, since no done message will
        // come to unlock it.
        EXPECT_FALSE(TQIsHandleLocked(h));
        TQDispose(&h);
    }
    EXPECT_FALSE(fs::exists(sink));
    // The pad byte after an odd chunk is honoured.
    TQHandle odd = HandleOf(MakeWave({{"fmt ", fmt}, {"LIST", "abc"}, {"data", "samples"}}));
    void* format = nullptr;
    uint32_t formatSize = 0, length = 0, offset = 0;
    ASSERT_EQ(GetFormatFromHandle(odd, &format, &formatSize, &length, &offset), 0);
    EXPECT_EQ(formatSize, 16u);
    EXPECT_EQ(length, 7u);
    // The offset counts from the start of the image: 12 for the RIFF header, 8 + 16 for the format
    // chunk, 8 + 4 for LIST with its pad byte and 8 for the data header, 56 in all.
    EXPECT_EQ(offset, 12u + 8u + 16u + 8u + 4u + 8u);
    // On success the format block belongs to the caller, who frees it apart from the sound's
    // handle.
    TQDisposPtr(format);
    TQDispose(&odd);
}

// The three ways to play report a missing device differently: by id with a beep, by name not at
// all, and by handle with -1.
TEST_F(Sound, WithoutADeviceResourceSoundsBeepAndHandleSoundsFail) {
    QvSetWaveSink("");
    ASSERT_EQ(waveOutGetNumDevs(), 0u);  // headless, no sink
    int before = QvMessageBeepCount();
    TQPlaySound(129);
    EXPECT_EQ(QvMessageBeepCount(), before + 1);
    unsigned char name[] = "\x05" "CHIME";
    TQPlaySoundByName(name);  // silent
    EXPECT_EQ(QvMessageBeepCount(), before + 1);
    TQHandle h = HandleOf(MakeSnd(Ramp(10)));
    EXPECT_EQ(TQPlaySoundFromHandle(h), -1);
    TQDispose(&h);
}

TEST_F(Sound, DeviceErrorsLeaveTheChannelIdle) {
    // A rate no device takes: the error is logged with its text, nothing stays open
    // and the caller's handle is unlocked.
    SndOptions slow;
    // A rate of 5 samples a second passes the parser, so the failure comes from opening the
    // device.
    slow.rate = 5u << 16;
    TQHandle h = HandleOf(MakeSnd(Ramp(10), slow));
    EXPECT_EQ(TQPlaySoundFromHandle(h), 0);  // the data is a sound; the device refused it
    EXPECT_FALSE(gSoundChannel.IsPlaying());
    EXPECT_FALSE(TQIsHandleLocked(h));
    // CaptureDebug collects these lines. SetUp empties the list, so they come from this test.
    EXPECT_TRUE(DebugHas("waveOutOpen fails with 32\n"));
    EXPECT_TRUE(DebugHas("The sound format is not supported.\n"));
    TQDispose(&h);
}

TEST_F(Sound, ReadsWaveFilesToTheirDataChunk) {
    fs::path file = fs::path(qvtest::Home()) / "bell.wav";
    { std::ofstream(file, std::ios::binary) << MakeWave({{"fmt ", PcmFormat(1, 11025, 8)}, {"fact", "1234"}, {"data", Ramp(21)}}); }
    std::string win;
    ASSERT_TRUE(QvPathFromNative(file.string(), win));
    void* format = nullptr;
    // Starts at 9 so that the 0 expected below can only have been written by the call.
    uint32_t formatSize = 0, length = 0, offset = 9;
    TQHandle samples = 0;
    ASSERT_EQ(GetSoundFromFile(win.c_str(), &format, &formatSize, &samples, &length, &offset), 0);
    EXPECT_EQ(formatSize, 16u);
    EXPECT_EQ(static_cast<WAVEFORMATEX*>(format)->nSamplesPerSec, 11025u);
    EXPECT_EQ(length, 21u);
    // The handle holds the samples alone, without the file's headers, so they start at 0.
    // GetFormatFromHandle instead gives an offset into the whole image.
    EXPECT_EQ(offset, 0u);
    EXPECT_EQ(TQGetHandleSize(samples), 21u);
    TQDisposPtr(format);
    TQDispose(&samples);
    // Empty data is a failure, and so is a missing file.
    { std::ofstream(file, std::ios::binary | std::ios::trunc) << MakeWave({{"fmt ", PcmFormat(1, 11025, 8)}, {"data", ""}}); }
    EXPECT_EQ(GetSoundFromFile(win.c_str(), &format, &formatSize, &samples, &length, &offset), -1);
    EXPECT_EQ(GetSoundFromFile((win + "x").c_str(), &format, &formatSize, &samples, &length, &offset), -1);
}

}  // namespace
}  // namespace fwtest
