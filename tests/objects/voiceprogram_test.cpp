// The voice player in the real program: "qvclient --voice <file>" plays a voice
// file from the command line in the player's own window (headless here, into the
// sink device), and refuses a file it cannot play.
#include <gtest/gtest.h>

#include "tests/endtoend/app_process.h"
#include "tests/objects/voice_fixtures.h"

using namespace voicetest;

TEST(VoiceProgram, PlaysAVoiceFileGivenOnTheCommandLine) {
    std::string file = Path("program.wav");
    ASSERT_TRUE(Shell("sox " + Fixture("speech", 4) + " -e ima-adpcm " + file));
    std::vector<int16_t> expected = SoxDecode(file);
    // The volume of a player never set is 38 / 64 of full.
    for (int16_t& s : expected) s = static_cast<int16_t>(int64_t{s} * 38912 / 0xFFFF);
    std::string sink = Path("program-sink.wav");
    std::string dir = appe2e::NewFolder("voicehome");
    appe2e::Process client;
    ASSERT_TRUE(client.Start({peere2e::BinaryDir() + "/bin/qvclient", "--voice", file},
                             {"QV_DISPLAY=headless", "QV_WAVE_SINK=" + sink, "QV_HOME=" + dir}, dir + "/out.txt",
                             dir + "/err.txt"));
    const size_t want = 44 + expected.size() * 2;
    bool played = appe2e::WaitUntil([&] { return ReadFile(sink).size() >= want; }, 60000);
    client.Kill();
    ASSERT_TRUE(played) << ReadFile(dir + "/err.txt");
    std::string wav = ReadFile(sink);
    EXPECT_EQ(wav.size(), want);
    std::vector<int16_t> heard = Samples(wav.substr(44));
    EXPECT_TRUE(heard == expected);

    appe2e::Process refused;
    std::string text = Path("not-a-voice.txt");
    WriteFile(text, std::string(600, 'x'));
    ASSERT_TRUE(refused.Start({peere2e::BinaryDir() + "/bin/qvclient", "--voice", text},
                              {"QV_DISPLAY=headless", "QV_HOME=" + dir}, dir + "/out2.txt", dir + "/err2.txt"));
    EXPECT_EQ(refused.Wait(), 1);
    EXPECT_NE(ReadFile(dir + "/err2.txt").find("is not a voice file the player can play"), std::string::npos);
}
