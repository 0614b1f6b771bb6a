// Wave output through the sink device: formats refused or taken, the sink file's
// contents, and completion through the owner's message queue.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/waveout.h"
#include "platform/winuser.h"
#include "tests/support/test_home.h"

namespace {

// Derives the byte rate and block size from the other values, so the format is consistent by
// construction: Pcm(2, 22050, 16) gives 88200 bytes per second and blocks of 4 bytes.
WAVEFORMATEX Pcm(WORD channels, DWORD rate, WORD bits) {
    return WAVEFORMATEX{WAVE_FORMAT_PCM, channels, rate, rate * channels * bits / 8,
                        static_cast<WORD>(channels * bits / 8), bits, 0};
}

class WaveOut : public ::testing::Test {
protected:
    // Removes the file left by an earlier run, then empties the queue of wave-out messages, so
    // that a completion from another test can't be taken for this one's.
    void SetUp() override {
        sink = qvtest::Home() + "/wave-sink.wav";
        std::filesystem::remove(sink);
        QvSetWaveSink(sink, true);
        MSG m;
        while (PeekMessageA(&m, nullptr, MM_WOM_OPEN, MM_WOM_DONE, PM_REMOVE)) {
        }
    }
    void TearDown() override { QvSetWaveSink(""); }
    std::string sink;
};

TEST_F(WaveOut, FormatsTheDeviceTakes) {
    HWAVEOUT d = nullptr;
    WAVEFORMATEX bad[] = {Pcm(1, 500, 8), Pcm(3, 8000, 8), Pcm(1, 8000, 12)};
    bad[0].nSamplesPerSec = 500;
    for (const WAVEFORMATEX& f : bad) EXPECT_EQ(waveOutOpen(&d, WAVE_MAPPER, &f, 0, 0, 0), WAVERR_BADFORMAT);
    WAVEFORMATEX wrongAlign = Pcm(2, 8000, 16);
    // Two channels of 16 bits need blocks of 4 bytes, so 3 contradicts the other fields.
    wrongAlign.nBlockAlign = 3;
    EXPECT_EQ(waveOutOpen(&d, WAVE_MAPPER, &wrongAlign, 0, 0, 0), WAVERR_BADFORMAT);
    EXPECT_EQ(d, nullptr);
    EXPECT_EQ(waveOutGetNumDevs(), 1u);
    QvSetWaveSink("");
    // Without a sink, the device count is checked for the headless display alone, where it must be
    // zero.
    if (std::getenv("QV_DISPLAY") && std::string(std::getenv("QV_DISPLAY")) == "headless") {
        EXPECT_EQ(waveOutGetNumDevs(), 0u);
    }
}

TEST_F(WaveOut, ABufferPlaysIntoTheSinkAndIsDoneThroughTheQueue) {
    WAVEFORMATEX f = Pcm(2, 22050, 16);
    HWAVEOUT d = nullptr;
    // No window is named, so the completion is later looked for with a null window filter.
    ASSERT_EQ(waveOutOpen(&d, WAVE_MAPPER, &f, 0, 0, CALLBACK_WINDOW), MMSYSERR_NOERROR);
    char samples[10] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    WAVEHDR h{};
    h.lpData = samples;
    h.dwBufferLength = sizeof samples;
    EXPECT_EQ(waveOutWrite(d, &h, sizeof h), WAVERR_UNPREPARED);
    ASSERT_EQ(waveOutPrepareHeader(d, &h, sizeof h), MMSYSERR_NOERROR);
    ASSERT_EQ(waveOutWrite(d, &h, sizeof h), MMSYSERR_NOERROR);
    // The written buffer still belongs to the device, so closing and unpreparing are both refused,
    // even though its bytes can already be read from the sink file.
    EXPECT_EQ(waveOutClose(d), WAVERR_STILLPLAYING);
    EXPECT_EQ(waveOutUnprepareHeader(d, &h, sizeof h), WAVERR_STILLPLAYING);
    EXPECT_FALSE(h.dwFlags & WHDR_DONE);
    std::ifstream in(sink, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    std::string wav = s.str();
    // A 44-byte WAV header followed by the 10 sample bytes.
    ASSERT_EQ(wav.size(), 54u);
    EXPECT_EQ(wav.substr(0, 4), "RIFF");
    EXPECT_EQ(wav.substr(8, 8), "WAVEfmt ");
    EXPECT_EQ(static_cast<unsigned char>(wav[22]), 2);  // channels
    EXPECT_EQ(wav.substr(36, 4), "data");
    EXPECT_EQ(wav.substr(44), std::string(samples, 10));
    // Reset cuts it off: done, and the owner hears it.
    EXPECT_EQ(waveOutReset(d), MMSYSERR_NOERROR);
    EXPECT_TRUE(h.dwFlags & WHDR_DONE);
    MSG m;
    bool done = false;
    // The range also takes in the open and close messages, so the loop empties it and matches on
    // both the message and this header's address.
    while (PeekMessageA(&m, nullptr, MM_WOM_OPEN, MM_WOM_DONE, PM_REMOVE))
        done = done || (m.message == MM_WOM_DONE && m.lParam == reinterpret_cast<LPARAM>(&h));
    EXPECT_TRUE(done);
    EXPECT_EQ(waveOutUnprepareHeader(d, &h, sizeof h), MMSYSERR_NOERROR);
    EXPECT_EQ(waveOutClose(d), MMSYSERR_NOERROR);
    // The first close ended the handle's life; using it again is reported as an error.
    EXPECT_EQ(waveOutClose(d), MMSYSERR_INVALHANDLE);
    char text[80];
    waveOutGetErrorTextA(WAVERR_BADFORMAT, text, sizeof text);
    EXPECT_STREQ(text, "The sound format is not supported.");
}

}  // namespace
