// The real program on the X display: a voice message being written opens by
// itself from the desktop with its voice pane between the envelope and the
// body (the player's waveform frame drawn there); a click on the pane's record
// control records the microphone (a PCM fixture), a click on its pause control
// ends the recording, and the recording goes up as the new attachment
// "VoiceMsg.wav" by request 27. The server's copy is a WAVE file sox reads and
// decodes to what was recorded.
#include <gtest/gtest.h>

#include <poll.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "tests/endtoend/desktop_start.h"
#include "tests/endtoend/window_geometry.h"
#include "tests/endtoend/window_picture.h"
#include "tests/objects/voice_fixtures.h"
#include "tests/support/command_output.h"
#include "tests/support/display_session.h"

namespace {

using namespace appe2e;

// The window's pixels on the screen, as rows of RGB.
struct VoiceShot {
    int w = 0, h = 0;
    std::string rgb;
    bool Black(int x, int y) const {
        if (x < 0 || y < 0 || x >= w || y >= h) return false;
        const size_t at = (static_cast<size_t>(y) * w + x) * 3;
        return rgb[at] == 0 && rgb[at + 1] == 0 && rgb[at + 2] == 0;
    }
};

VoiceShot Capture(const Geometry& g, const std::string& path) {
    VoiceShot s;
    if (std::system(("import -window root '" + path + "'").c_str()) != 0) return s;
    const std::string ppm = qvtest::CommandOutput("convert '" + path + "' -crop " + std::to_string(g.w) + "x" +
                                                  std::to_string(g.h) + "+" + std::to_string(g.x) + "+" +
                                                  std::to_string(g.y) + " +repage -depth 8 ppm:-");
    int maxval = 0, used = 0;
    if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &s.w, &s.h, &maxval, &used) != 3 || maxval != 255) return VoiceShot{};
    s.rgb = ppm.substr(static_cast<size_t>(used) + 1);
    if (s.rgb.size() < static_cast<size_t>(s.w) * s.h * 3) return VoiceShot{};
    return s;
}

// The top-left corner of the player's waveform frame: a black line at least
// 150 pixels long with a black edge of 40 pixels going down from its start.
bool FindWaveformFrame(const VoiceShot& s, int* fx, int* fy) {
    for (int y = 0; y + 40 < s.h; ++y)
        for (int x = 0; x + 150 < s.w; ++x) {
            if (!s.Black(x, y) || s.Black(x - 1, y)) continue;
            int run = 0;
            while (run < 150 && s.Black(x + run, y)) ++run;
            int down = 0;
            while (down < 40 && s.Black(x, y + down)) ++down;
            if (run == 150 && down == 40) {
                *fx = x;
                *fy = y;
                return true;
            }
        }
    return false;
}

TEST(DisplayVoice, ARecordingMadeInTheVoicePaneGoesUpAsVoiceMsgWav) {
    qvtest::DisplaySession display;
    std::string why = display.Open({"xdotool", "import", "convert", "sox", "soxi"});
    if (!why.empty()) GTEST_SKIP() << why;
    const std::string attachment = voicetest::Path("voice-note.wav");
    ASSERT_TRUE(voicetest::Shell("sox " + voicetest::Fixture("sine", 2) + " -e ima-adpcm " + attachment));
    const std::string microphone = voicetest::Fixture("speech", 3);
    const std::string saved = NewFolder("voice-uploads");
    // The program records the fixture in place of a microphone.
    setenv("QV_WAVE_SOURCE", microphone.c_str(), 1);
    ShownDesktop shown;
    // Outgoing (0x08), opened at once (0x8000), editable.
    why = shown.Start("server version=5910\nuser name=demo password=Secret\n"
                      "voice name=\"Voice note\" from=" + attachment + " status=0x8008 draft gap-ms=0 save=" +
                      saved + "\n");
    unsetenv("QV_WAVE_SOURCE");
    ASSERT_TRUE(why.empty()) << why;
    WorldPeer& peer = shown.peer;
    Client& client = *shown.client;
    ASSERT_TRUE(peer.WaitFor(" done bytes=")) << peer.Text();
    const std::string note = FindWindow("Voice note");
    ASSERT_FALSE(note.empty()) << peer.Text();
    Settle(note);
    const Geometry g = GeometryOf(note);
    const VoiceShot shot = Capture(g, shown.home.Path() + "/note.png");
    ASSERT_GT(shot.w, 0) << g.text;
    int fx = 0, fy = 0;
    ASSERT_TRUE(FindWaveformFrame(shot, &fx, &fy)) << "no voice pane drawn in " << g.text;
    // The frame stands at (9, 6) of the pane; the record control at (30, 87),
    // 24 by 20, and the pause control takes its place while recording.
    const int px = g.x + fx - 9, py = g.y + fy - 6;
    const std::string record = std::to_string(px + 42) + " " + std::to_string(py + 97);
    Xdo("mousemove " + record + " click 1");
    Pause(1500);
    Xdo("mousemove " + record + " click 1");
    ASSERT_TRUE(peer.WaitFor("voice-uploaded obj=", 30000)) << peer.Text();

    const std::string t = peer.Text();
    const size_t open = t.find("voice obj=");
    const std::string message = t.substr(open + 10, t.find(' ', open + 10) - open - 10);
    const size_t up = t.find("voice-upload obj=");
    ASSERT_NE(up, std::string::npos) << t;
    const std::string line = t.substr(up, t.find('\n', up) - up);
    // A new attachment (index -1) of the message, a WAVE file of the recorder.
    EXPECT_NE(line.find(" into=" + message + " index=-1 name=VoiceMsg.wav "), std::string::npos) << line;
    EXPECT_NE(line.find(" type=WAVE creator=QVvs"), std::string::npos) << line;
    const std::string file = saved + "/upload-VoiceMsg.wav";
    const std::string bytes = voicetest::ReadFile(file);
    EXPECT_NE(line.find(" size=" + std::to_string(bytes.size())), std::string::npos) << line;
    // The data fork ends with a packet shorter than the others (or empty).
    const size_t done = t.find("voice-uploaded obj=");
    const std::string result = t.substr(done, t.find('\n', done) - done);
    const int largest = std::atoi(result.c_str() + result.find("largest=") + 8);
    const int last = std::atoi(result.c_str() + result.find("last12=") + 7);
    EXPECT_GT(largest, 0) << result;
    EXPECT_LT(last, largest) << result;

    int status = 0;
    const std::string info = qvtest::CommandOutput("soxi '" + file + "' 2>&1", &status);
    EXPECT_EQ(status, 0) << info;
    EXPECT_NE(info.find("8000"), std::string::npos) << info;
    EXPECT_NE(info.find("IMA ADPCM"), std::string::npos) << info;
    // It sounds like the microphone at the recording level (38 / 64 of full).
    const std::vector<int16_t> heard = voicetest::SoxDecode("'" + file + "'");
    const std::vector<int16_t> source = voicetest::SoxDecode("'" + microphone + "'");
    ASSERT_GT(heard.size(), source.size() / 2);
    std::vector<int16_t> expected(source.size());
    for (size_t i = 0; i < source.size(); ++i) expected[i] = static_cast<int16_t>(int64_t{source[i]} * 38912 / 0xFFFF);
    EXPECT_GT(voicetest::Snr(expected, heard), 15);

    client.Signal(SIGTERM);
    EXPECT_EQ(client.Wait(), 0) << client.ErrText();
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
