// The real program against the peer's world, headless: a voice message on the
// desktop opens by itself, its voice attachment downloads by request 22 into
// the message's voice pane and, the message being unread, plays into the sink
// device while it still arrives; when the server stalls, playback runs dry and
// goes on once the rest comes, so that the device has played every sample.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/endtoend/app_process.h"
#include "tests/objects/voice_fixtures.h"

namespace {

using namespace appe2e;

std::string VoiceWorld(const std::string& attachment, const std::string& extra) {
    return "server version=5910\n"
           "user name=demo password=Secret\n"
           "voice name=\"Voice from Ann\" from=" + attachment + " " + extra + "\n";
}

// What the sink device played, as samples (after its 44-byte header).
std::vector<int16_t> Played(const std::string& sink) {
    const std::string wav = voicetest::ReadFile(sink);
    return wav.size() > 44 ? voicetest::Samples(wav.substr(44)) : std::vector<int16_t>();
}

TEST(VoiceMessage, AnUnreadVoiceAttachmentPlaysWhileItArrivesAndResumesAfterAStall) {
    const std::string attachment = voicetest::Path("voice-message.wav");
    ASSERT_TRUE(voicetest::Shell("sox " + voicetest::Fixture("speech", 6) + " -e ima-adpcm " + attachment));
    const size_t size = voicetest::ReadFile(attachment).size();
    std::vector<int16_t> expected = voicetest::SoxDecode(attachment);
    ASSERT_GT(expected.size(), 40000u);
    // A volume never set plays at 38 / 64 of full.
    for (int16_t& s : expected) s = static_cast<int16_t>(int64_t{s} * 38912 / 0xFFFF);

    WorldPeer peer;
    std::string why;
    // Unread (0x80) and opened at once (0x8000); about 8.5 KB a second, and
    // four seconds of nothing after the first 12 KB.
    ASSERT_TRUE(peer.Start(VoiceWorld(attachment, "status=0x8080 chunk=512 gap-ms=60 stall-at=12288 stall-ms=4000"), &why))
        << why;
    ClientHome home;
    ASSERT_TRUE(home.Make(peer.Port()));
    ASSERT_TRUE(home.WriteDoc("voice.qv", AutoLoginDoc("demo", "Secret")));
    const std::string sink = home.Path() + "/played.wav";
    std::vector<std::string> argv = {BinaryDir() + "/bin/qvclient", home.Doc("voice.qv")};
    Process program;
    ASSERT_TRUE(program.Start(argv, {"QV_HOME=" + home.Path(), "QV_DISPLAY=headless", "QV_WAVE_SINK=" + sink},
                              home.Path() + "/client.out", home.Path() + "/client.err"));

    // The message opens from the desktop and asks for its attachment 0 from
    // the start.
    ASSERT_TRUE(peer.WaitFor("voice obj=")) << peer.Text();
    ASSERT_TRUE(peer.WaitFor("voice-download obj=")) << peer.Text();
    const std::string t = peer.Text();
    const size_t at = t.find("voice obj=");
    const std::string message = t.substr(at + 10, t.find(' ', at + 10) - at - 10);
    EXPECT_NE(t.find("of=" + message + " index=0 size=" + std::to_string(size)), std::string::npos) << t;

    // While the server stalls, part of the message has already been heard,
    // and not all of it.
    ASSERT_TRUE(peer.WaitFor("stalled at 12288")) << peer.Text();
    EXPECT_TRUE(WaitUntil([&] { return Played(sink).size() > 8000; }, 3500)) << voicetest::ReadFile(home.Path() + "/client.err");
    EXPECT_EQ(peer.Text().find(" done bytes="), std::string::npos);
    const size_t heardDuringStall = Played(sink).size();
    EXPECT_LT(heardDuringStall, expected.size());

    // Once the rest has come, playback goes on to the very last sample.
    ASSERT_TRUE(peer.WaitFor(" done bytes=" + std::to_string(size))) << peer.Text();
    EXPECT_TRUE(WaitUntil([&] { return Played(sink).size() >= expected.size(); }, 20000))
        << Played(sink).size() << " of " << expected.size();
    const std::vector<int16_t> heard = Played(sink);
    EXPECT_EQ(heard.size(), expected.size());
    EXPECT_TRUE(heard == expected);

    program.Signal(SIGTERM);
    EXPECT_EQ(program.Wait(), 0) << voicetest::ReadFile(home.Path() + "/client.err");
    EXPECT_EQ(peer.Stop(), 0);
}

}  // namespace
