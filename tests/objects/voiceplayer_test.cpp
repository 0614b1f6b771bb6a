// The voice player on the fake sound devices: a message that plays while it
// arrives, playback that ran dry resuming when more comes, recording a PCM
// fixture into IMA ADPCM, and what the display shows of times, levels and the
// sliders.
#include <gtest/gtest.h>

#include <algorithm>

#include "objects/imaadpcm.h"
#include "objects/voiceheaders.h"
#include "objects/voiceplayer.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/objects/voice_fixtures.h"

using namespace voicetest;

namespace {

// Dispatches every message waiting (the device completions among them).
int Pump() {
    int n = 0;
    MSG m;
    while (n < 100000 && PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
        if (m.message == WM_PAINT || m.message == WM_TIMER) continue;
        DispatchMessageA(&m);
        ++n;
    }
    return n;
}

// Our IMA ADPCM WAVE file of the fixture, and its samples as our decoder gives
// them.
struct ImaMessage {
    std::string file;
    std::vector<int16_t> decoded;
};

ImaMessage MakeMessage(double seconds) {
    std::vector<int16_t> pcm = SoxDecode(Fixture("speech", seconds));
    CMSImaAdpcm enc(nullptr);
    std::string data(pcm.size(), '\0');
    int32_t bytes = static_cast<int32_t>(data.size());
    enc.ConvertFromPCM(pcm.data(), static_cast<int32_t>(pcm.size()), reinterpret_cast<uint8_t*>(data.data()), &bytes);
    data.resize(static_cast<size_t>(bytes));
    tTQAudioHdr h{0, kAudioFormatIMAADPCM, 1, kImaBlockAlign, 16, 8000, 0, 0, bytes};
    uint8_t header[60];
    int32_t len = sizeof header;
    WriteWaveHeaderIntoBuffer(&h, header, &len);
    ImaMessage m;
    m.file = std::string(reinterpret_cast<char*>(header), 60) + data;
    CMSImaAdpcm dec(nullptr);
    std::vector<uint8_t> out(data.size() * 4);
    int32_t used = bytes, produced = static_cast<int32_t>(out.size());
    dec.ConvertToPCM(reinterpret_cast<const uint8_t*>(data.data()), &used, out.data(), &produced);
    m.decoded.assign(reinterpret_cast<int16_t*>(out.data()), reinterpret_cast<int16_t*>(out.data()) + produced / 2);
    return m;
}

// The samples at the device volume, as the device plays them.
std::string AtVolume(const std::vector<int16_t>& s, uint32_t volume) {
    std::string out(s.size() * 2, '\0');
    uint32_t gain = volume & 0xFFFF;
    for (size_t i = 0; i < s.size(); ++i) {
        int16_t v = static_cast<int16_t>(int64_t{s[i]} * gain / 0xFFFF);
        std::memcpy(out.data() + 2 * i, &v, 2);
    }
    return out;
}

class VoicePlayer : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(100000);
        QvSetWaveSink(Path("voice-sink.wav"));
        gVoiceStereoVolume = kVolumeNeverSet;
        Pump();
    }
    void TearDown() override {
        QvSetWaveSink("");
        QvSetWaveSource("");
        Pump();
        QvClockUseFake(false);
    }
    void Feed(CVoicePlayer& p, const std::string& bytes, size_t from, size_t to, size_t part = 4096) {
        for (size_t at = from; at < to; at += part) {
            size_t n = std::min(part, to - at);
            ASSERT_EQ(p.DoCXHandlePart(kVoicePartData, reinterpret_cast<const uint8_t*>(bytes.data()) + at,
                                       static_cast<int32_t>(n)), 0);
            Pump();
            p.Idle();
            Pump();
        }
    }
};

}  // namespace

TEST_F(VoicePlayer, PlaysWhileTheMessageArrivesAndResumesAfterRunningDry) {
    ImaMessage m = MakeMessage(30);
    const RECT pane{0, 0, 336, 118};
    CVoicePlayer p(false, true);
    ASSERT_EQ(p.IVoicePlayer(true, &pane, nullptr), 0);
    // A volume never set starts half way up its track.
    EXPECT_EQ(gVoiceStereoVolume, 38912u * 0x10001u);

    // Auto-play waits for more than 64 KB.
    Feed(p, m.file, 0, 60000);
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_EQ(p.Total(), static_cast<int32_t>(m.file.size()) - 60);
    Feed(p, m.file, 60000, 70000);
    ASSERT_TRUE(p.IsPlaying());
    EXPECT_EQ(p.Header().formatTag, kAudioFormatPCM);
    // The sink takes every buffer at once: everything received has played and
    // the player waits for more, still playing.
    int played = QvWaveSinkCount();
    EXPECT_GT(played, 0);
    EXPECT_EQ(p.Position(), p.Received() / kImaBlockAlign * kImaBlockAlign);
    // More data: the next idle pass starts the device again.
    Feed(p, m.file, 70000, 100000);
    EXPECT_TRUE(p.IsPlaying());
    EXPECT_GT(QvWaveSinkCount(), played);
    Feed(p, m.file, 100000, m.file.size());
    ASSERT_EQ(p.DoCXHandlePart(kVoicePartEnd, nullptr, 0), 0);
    for (int i = 0; i < 4 && p.IsPlaying(); ++i) {
        p.Idle();
        Pump();
    }
    EXPECT_FALSE(p.IsPlaying());
    // What played is the whole message, decoded, at the device volume.
    const std::string& sink = QvWaveSinkPlayed();
    EXPECT_EQ(sink.size(), m.decoded.size() * 2);
    EXPECT_TRUE(sink == AtVolume(m.decoded, gVoiceStereoVolume));
}

TEST_F(VoicePlayer, PlaybackFollowsThePositionAndStopsOnRequest) {
    ImaMessage m = MakeMessage(10);
    QvSetWaveSink(Path("voice-sink2.wav"), true);
    const RECT pane{0, 0, 336, 118};
    CVoicePlayer p(false, false);
    ASSERT_EQ(p.IVoicePlayer(false, &pane, nullptr), 0);
    Feed(p, m.file, 0, m.file.size());
    p.DoCXHandlePart(kVoicePartEnd, nullptr, 0);
    ASSERT_TRUE(p.GotEnoughDataToPlay());
    // Moving to a pixel puts the position on a block boundary.
    p.MoveToPixelLocation(100, false);
    EXPECT_EQ(p.Position() % kImaBlockAlign, 0);
    EXPECT_EQ(p.PositionThumb().left, 100);
    ASSERT_EQ(p.Play(), 0);
    // Two buffers queued from the thumb's place.
    EXPECT_EQ(QvWaveSinkCount(), 2);
    int32_t total = p.Total();
    int32_t expected = static_cast<int32_t>(int64_t{100 - 5} * total / 256) / kImaBlockAlign * kImaBlockAlign;
    EXPECT_EQ(p.Position(), expected + 2 * 8 * kImaBlockAlign);
    // Time moves the thumb on.
    QvClockSetFake(100000 + 60 * 16);
    QvWaveSinkFinish();
    Pump();
    p.Idle();
    EXPECT_GT(p.PositionThumb().left, 100);
    // Stop with the flag: the position goes back near the start.
    p.Stop(true);
    EXPECT_FALSE(p.IsPlaying());
    EXPECT_EQ(p.PositionThumb().left, 5);
    EXPECT_LT(p.Position(), total / 40);
}

TEST_F(VoicePlayer, RecordsTheMicrophoneIntoImaAdpcmWithNoSampleLost) {
    // A loaded 44.1 kHz stereo file does not change what recording asks of the device.
    std::string stereo = Path("stereo.wav");
    ASSERT_TRUE(Shell("sox " + Fixture("sine", 1) + " -r 44100 -c 2 " + stereo));
    std::string source = Fixture("speech", 2.5);
    ASSERT_TRUE(QvSetWaveSource(source));
    std::vector<int16_t> pcm = SoxDecode(source);

    const RECT pane{0, 0, 336, 118};
    CVoicePlayer p(false, true);
    ASSERT_EQ(p.IVoicePlayer(false, &pane, nullptr), 0);
    std::string loaded = ReadFile(stereo);
    ASSERT_EQ(p.DoCXHandlePart(kVoicePartData, reinterpret_cast<const uint8_t*>(loaded.data()), static_cast<int32_t>(loaded.size())), 0);
    EXPECT_EQ(p.WaveFormat().nChannels, 2);

    ASSERT_EQ(p.Record(), 0);
    ASSERT_TRUE(p.IsRecording());
    EXPECT_EQ(p.WaveFormat().nSamplesPerSec, 8000u);
    EXPECT_EQ(p.WaveFormat().nChannels, 1);
    for (int i = 0; i < 100 && QvWaveSourceLeft() > 0; ++i) {
        Pump();
        p.Idle();
    }
    EXPECT_EQ(QvWaveSourceLeft(), 0u);
    EXPECT_GT(p.GetRecordLevel() + p.Recorded(), 0);
    p.Stop(true);
    EXPECT_FALSE(p.IsRecording());
    EXPECT_TRUE(p.AllDataIn());
    // Every sample is in, the last block filled with silence.
    int32_t blocks = static_cast<int32_t>((pcm.size() + kImaSamplesPerBlock - 1) / kImaSamplesPerBlock);
    EXPECT_EQ(p.Recorded(), blocks * kImaBlockAlign);
    EXPECT_EQ(p.Received(), p.Recorded());
    EXPECT_EQ(p.Header().formatTag, kAudioFormatPCM);

    // Saved as WAVE: sox reads it and hears the source (at the record level).
    std::string saved = Path("recorded.wav");
    ASSERT_EQ(p.SaveToFile(saved), 0);
    EXPECT_EQ(qvtest::CommandOutput("soxi -s " + saved), std::to_string(blocks * kImaSamplesPerBlock) + "\n");
    std::vector<int16_t> heard = SoxDecode(saved);
    uint32_t level = gVoiceStereoVolume & 0xFFFF;
    std::vector<int16_t> expected(pcm.size());
    for (size_t i = 0; i < pcm.size(); ++i) expected[i] = static_cast<int16_t>(int64_t{pcm[i]} * level / 0xFFFF);
    EXPECT_GT(Snr(expected, heard), 15);
    // The recording plays back at once.
    ASSERT_EQ(p.Play(), 0);
    Pump();
    EXPECT_GT(QvWaveSinkCount(), 0);
}

TEST_F(VoicePlayer, TimesLevelsAndSliders) {
    EXPECT_EQ(FormatTimeString(7320, false), "02:02");
    EXPECT_EQ(FormatTimeString(7320, true), "02:02:00");
    EXPECT_EQ(FormatTimeString(59, true), "00:00:59");

    CVoicePlayer p(true, true);
    ASSERT_EQ(p.IVoicePlayer(false, nullptr, nullptr), 0);
    HDC screen = GetDC(p.Window());
    HDC mem = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 400, 200);
    SelectObject(mem, bitmap);
    p.SetDC(mem);
    p.VoicePrepare();
    p.DrawWindow();
    const RECT meter{308, 9, 320, 105};
    auto bar = [&](int i) { RECT r = GetBarRect(meter, i); return GetPixel(mem, (r.left + r.right) / 2, r.top + 1); };
    p.DrawLevelMeter(200);
    EXPECT_EQ(p.BarsLit(), 19);
    EXPECT_EQ(bar(1), RGB(0, 255, 0));
    EXPECT_EQ(bar(17), RGB(0, 255, 0));
    EXPECT_EQ(bar(18), RGB(255, 255, 0));
    EXPECT_EQ(bar(19), RGB(255, 255, 0));
    EXPECT_EQ(bar(20), RGB(0, 0, 0));
    // Falling: one bar a call, the peak bar held about a second.
    p.DrawLevelMeter(100);
    EXPECT_EQ(bar(19), RGB(255, 255, 0));
    EXPECT_EQ(bar(18), RGB(0, 0, 0));
    QvClockSetFake(100000 + 61 * 16);
    p.DrawLevelMeter(100);
    EXPECT_EQ(bar(19), RGB(0, 0, 0));
    p.DrawLevelMeter(255);
    EXPECT_EQ(p.BarsLit(), 25);
    EXPECT_EQ(bar(21), RGB(255, 255, 0));
    EXPECT_EQ(bar(22), RGB(255, 0, 0));
    EXPECT_EQ(bar(25), RGB(255, 0, 0));

    // The signal width: 128..2048 only.
    int32_t right = p.WholeRect().right;
    p.SetSignalWidth(100);
    p.SetSignalWidth(3000);
    EXPECT_EQ(p.WholeRect().right, right);
    p.SetSignalWidth(512);
    EXPECT_EQ(p.WholeRect().right, right + 256);
    EXPECT_EQ(p.IconRect(kIconSave).left, 275 + 256);
    p.SetSignalWidth(256);

    // Volume thumb at the top of its track: full volume; at its home: none.
    p.MoveSliderTo(kIconVolume, 6 + 12, false);
    p.SetVolume();
    EXPECT_EQ(gVoiceStereoVolume, 0xFFFFFFFFu);
    p.MoveSliderTo(kIconVolume, 82, false);
    p.SetVolume();
    EXPECT_EQ(gVoiceStereoVolume, 0u);

    // With a message in, a click on the waveform centres the thumb there.
    ImaMessage m = MakeMessage(3);
    ASSERT_EQ(p.DoCXHandlePart(kVoicePartData, reinterpret_cast<const uint8_t*>(m.file.data()), static_cast<int32_t>(m.file.size())), 0);
    ASSERT_TRUE(p.GotEnoughDataToPlay());
    EXPECT_EQ(p.HandleContentClick(POINT{120, 30}), 1);
    EXPECT_EQ(p.PositionThumb().left, 114);
    // Dragging past the end keeps the thumb on the track.
    p.MoveToPixelLocation(400, false);
    EXPECT_EQ(p.PositionThumb().right, 269);
    EXPECT_EQ(p.Position(), p.Total() / kImaBlockAlign * kImaBlockAlign);
    EXPECT_EQ(p.HandleContentClick(POINT{200, 130}), 0);
    // The total time: 47 whole blocks of 505 samples, just under 3 s.
    EXPECT_EQ(p.Total(), 47 * kImaBlockAlign);
    std::string total = FormatTimeString(p.Total() / (p.Converter()->GetSndBytesPerThousandTicks() / 1000), false);
    EXPECT_EQ(total, "00:02");

    p.VoiceUnPrepare();
    p.SetDC(nullptr);
    DeleteDC(mem);
    DeleteObject(bitmap);
    ReleaseDC(p.Window(), screen);
}

TEST_F(VoicePlayer, TheStandAloneWindowOpensAndSavesThroughItsDialogs) {
    std::string file = Path("standalone.wav");
    ASSERT_TRUE(Shell("sox " + Fixture("speech", 2) + " -e ima-adpcm " + file));
    std::string winPath;
    ASSERT_TRUE(QvPathFromNative(file, winPath));
    CVoicePlayer p(true, true);
    ASSERT_EQ(p.IVoicePlayer(false, nullptr, nullptr), 0);
    QvClearRecordedFileDialogs();
    QvScriptFileDialogAnswers({winPath});
    p.HandleCommand(kVoiceCmdOpen);
    ASSERT_EQ(QvRecordedFileDialogs().size(), 1u);
    const QvFileDialogRequest& asked = QvRecordedFileDialogs()[0];
    EXPECT_EQ(asked.pick, pickOpen);
    EXPECT_EQ(asked.initialName, "Untitled.wav");
    ASSERT_EQ(asked.filters.size(), 3u);
    EXPECT_EQ(asked.filters[1].first, "Old Voice Files (*.qvv)");
    ASSERT_TRUE(p.Converter());
    // The file comes in 1024 bytes an idle pass, and plays once it is all in.
    for (int i = 0; i < 40 && !p.AllDataIn(); ++i) p.Idle();
    EXPECT_TRUE(p.AllDataIn());
    EXPECT_EQ(p.Received(), p.Total());
    EXPECT_TRUE(p.IsPlaying());
    p.HandleCommand(kVoiceCmdStop);
    EXPECT_FALSE(p.IsPlaying());

    // A recording saved under a chosen name replaces what was there.
    ASSERT_TRUE(QvSetWaveSource(Fixture("sine", 1)));
    p.HandleCommand(kVoiceCmdRecord);
    ASSERT_TRUE(p.IsRecording());
    for (int i = 0; i < 50 && QvWaveSourceLeft() > 0; ++i) Pump();
    p.Stop(true);
    std::string saved = Path("saved-recording.wav");
    WriteFile(saved, "old contents");
    std::string savedWin;
    ASSERT_TRUE(QvPathFromNative(saved, savedWin));
    QvScriptFileDialogAnswers({savedWin});
    p.HandleCommand(kVoiceCmdSave);
    EXPECT_EQ(QvRecordedFileDialogs().back().pick, pickSave);
    EXPECT_EQ(qvtest::CommandOutput("soxi -s " + saved), std::to_string(16 * kImaSamplesPerBlock) + "\n");
    // Cancelled: nothing changes.
    p.HandleCommand(kVoiceCmdSave);
    EXPECT_EQ(qvtest::CommandOutput("soxi -s " + saved), std::to_string(16 * kImaSamplesPerBlock) + "\n");
}
