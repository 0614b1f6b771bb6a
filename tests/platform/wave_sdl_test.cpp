// The wave devices on SDL2 audio (its "dummy" driver, which plays into nothing
// and records silence at the real rate): buffers queued to wave-out are done one
// after the other, and wave-in fills the buffers it is given, each reported
// through the owner's queue on the main loop.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/eventloop.h"
#include "platform/wavein.h"
#include "platform/waveout.h"
#include "platform/winuser.h"

namespace {

class WaveSdl : public ::testing::Test {
protected:
    void SetUp() override {
        const char* mode = std::getenv("QV_DISPLAY");
        saved_ = mode ? mode : "";
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        setenv("QV_DISPLAY", "sdl", 1);
        QvSetWaveSink("");
        QvSetWaveSource("");
        window_ = CreateWindowExA(0, "STATIC", "", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    }
    void TearDown() override {
        DestroyWindow(window_);
        setenv("QV_DISPLAY", saved_.c_str(), 1);
        unsetenv("SDL_AUDIODRIVER");
    }
    // The messages of `kind` posted to the window within `ms` of real time.
    std::vector<LPARAM> Collect(UINT kind, size_t want, int ms) {
        std::vector<LPARAM> got;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (got.size() < want && std::chrono::steady_clock::now() < end) {
            QvPollDescriptors(10);
            MSG m;
            while (PeekMessageA(&m, window_, kind, kind, PM_REMOVE)) got.push_back(m.lParam);
        }
        return got;
    }
    HWND window_ = nullptr;
    std::string saved_;
};

}  // namespace

TEST_F(WaveSdl, BuffersPlayInTurnAndRecordingFillsBuffers) {
    const WAVEFORMATEX f{WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 16, 0};
    HWAVEOUT out = nullptr;
    MMRESULT r = waveOutOpen(&out, WAVE_MAPPER, &f, reinterpret_cast<uintptr_t>(window_), 0, CALLBACK_WINDOW);
    if (r == MMSYSERR_NODRIVER || r == MMSYSERR_ERROR) GTEST_SKIP() << "no SDL audio here";
    ASSERT_EQ(r, MMSYSERR_NOERROR);
    std::vector<char> a(1600, 1), b(1600, 2);
    WAVEHDR ha{a.data(), 1600}, hb{b.data(), 1600};
    for (WAVEHDR* h : {&ha, &hb}) {
        ASSERT_EQ(waveOutPrepareHeader(out, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
        ASSERT_EQ(waveOutWrite(out, h, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    }
    std::vector<LPARAM> done = Collect(MM_WOM_DONE, 2, 5000);
    ASSERT_EQ(done.size(), 2u);
    EXPECT_EQ(done[0], reinterpret_cast<LPARAM>(&ha));
    EXPECT_EQ(done[1], reinterpret_cast<LPARAM>(&hb));
    EXPECT_EQ(waveOutClose(out), MMSYSERR_NOERROR);

    HWAVEIN in = nullptr;
    r = waveInOpen(&in, WAVE_MAPPER, &f, reinterpret_cast<uintptr_t>(window_), 0, CALLBACK_WINDOW);
    if (r != MMSYSERR_NOERROR) GTEST_SKIP() << "no SDL capture here";
    std::vector<char> c(1600, 7);
    WAVEHDR hc{c.data(), 1600};
    ASSERT_EQ(waveInPrepareHeader(in, &hc, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInAddBuffer(in, &hc, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    ASSERT_EQ(waveInStart(in), MMSYSERR_NOERROR);
    std::vector<LPARAM> data = Collect(MM_WIM_DATA, 1, 5000);
    ASSERT_EQ(data.size(), 1u);
    EXPECT_EQ(hc.dwBytesRecorded, 1600u);
    EXPECT_TRUE(hc.dwFlags & WHDR_DONE);
    EXPECT_EQ(waveInStop(in), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInUnprepareHeader(in, &hc, sizeof(WAVEHDR)), MMSYSERR_NOERROR);
    EXPECT_EQ(waveInClose(in), MMSYSERR_NOERROR);
}
