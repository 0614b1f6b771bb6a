// The voice pane's pieces that stand without a server: which attachments are
// voice files, the recording read back as a WAVE file in pieces, and the
// voice volume kept as local preference 10103 and read back at start.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/localprefs.h"
#include "framework/windows/prefs.h"
#include "objects/formdoc.h"
#include "objects/registerobjects.h"
#include "objects/voiceattach.h"
#include "objects/voiceheaders.h"
#include "objects/voicepane.h"

namespace {

// A document whose attachment list the test fills.
class ListedDoc : public CFormDoc {
public:
    ListedDoc() : CFormDoc(nullptr) {}
    void Add(const std::string& name, uint32_t type, uint16_t status) {
        tMLItem item;
        item.fFlags |= kMLFat;
        item.SetMaxFormsData(kMLMaxFormsData);
        unsigned char p[64] = {static_cast<unsigned char>(name.size())};
        std::memcpy(p + 1, name.data(), name.size());
        EXPECT_NE(item.SetObjName(p), 0);
        if (type) EXPECT_NE(item.SetMLLong(kFieldAttach1, static_cast<int32_t>(type)), 0);
        item.SetStatus(status);
        item.fIndex = static_cast<int16_t>(fAttachments.size());
        fAttachments.push_back(item);
    }
};

TEST(VoicePane, VoiceAttachmentsAreKnownByTheirNameOrFileType) {
    struct Case {
        std::string name;
        uint32_t type;
        uint16_t status;
        bool voice;
    };
    const std::vector<Case> cases = {
        {"Greeting.wav", 0, 0, true},
        {"SHOUT.WAV", 0, 0, true},             // any case
        {"x.Wav", 0, 0, true},
        {".wav", 0, 0, false},                 // nothing before the suffix
        {"notes.wave", 0, 0, false},
        {"notes.txt", 0, 0, false},
        {"old message", kVoiceFileType, 0, true},
        {"sound.bin", kWaveFileType, 0, true},
        {"picture.gif", FourCC('G', 'I', 'F', 'f'), 0, false},
        {"half.wav", 0, 0x0400, false},        // never finished uploading
        {"half.bin", kWaveFileType, 0x0400, false},
    };
    ListedDoc doc;
    for (const Case& c : cases) doc.Add(c.name, c.type, c.status);
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(IsVoiceAttachment(&doc, static_cast<int32_t>(i)), cases[i].voice) << cases[i].name;
    EXPECT_FALSE(IsVoiceAttachment(&doc, -1));
    EXPECT_FALSE(IsVoiceAttachment(&doc, static_cast<int32_t>(cases.size())));
    EXPECT_FALSE(IsVoiceAttachment(nullptr, 0));
}

// A player holding a finished recording of `bytes` stored bytes.
class VoicePaneRecording : public ::testing::Test {
protected:
    void Hold(int32_t bytes) {
        stored.resize(static_cast<size_t>(bytes));
        for (int32_t i = 0; i < bytes; ++i) stored[static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
        // The recording arrives as a WAVE file: header, then the stored bytes.
        tTQAudioHdr h{0, kAudioFormatIMAADPCM, 1, 256, 16, 8000, 0, 0, bytes};
        uint8_t header[512];
        int32_t length = sizeof header;
        ASSERT_EQ(WriteWaveHeaderIntoBuffer(&h, header, &length), 0);
        std::vector<uint8_t> file(header, header + length);
        file.insert(file.end(), stored.begin(), stored.end());
        ASSERT_EQ(player.DoCXHandlePart(kVoicePartData, file.data(), static_cast<int32_t>(file.size())), 0);
        ASSERT_EQ(player.Received(), bytes);
        // The upload writes its own header from data offset 0.
        player.MutableHeader() = h;
        wave = file;
    }
    // Reads the whole file back in pieces of `room` bytes, as the upload does.
    std::vector<uint8_t> ReadBack(int32_t room, std::vector<int32_t>* pieces) {
        std::vector<uint8_t> out;
        for (int32_t offset = 0;;) {
            std::vector<uint8_t> piece(static_cast<size_t>(room));
            const int32_t n = player.GetDataFromOffset(piece.data(), room, offset);
            if (n < 0) break;
            pieces->push_back(n);
            out.insert(out.end(), piece.begin(), piece.begin() + n);
            offset += n;
            if (n < room) break;
        }
        return out;
    }

    CVoicePane pane;
    CQVVoicePlayer player{&pane, false};
    std::vector<uint8_t> stored;
    std::vector<uint8_t> wave;
};

TEST_F(VoicePaneRecording, TheRecordingReadsBackAsItsWaveFileAndEndsWithAShortOrEmptyPiece) {
    Hold(1000);
    const size_t size = wave.size();  // 60-byte header and the data
    ASSERT_EQ(size, 1060u);
    // Pieces that do not divide the file: the last one is short.
    std::vector<int32_t> pieces;
    EXPECT_EQ(ReadBack(400, &pieces), wave);
    EXPECT_EQ(pieces, (std::vector<int32_t>{400, 400, 260}));
    // Pieces that divide it: the end is an empty piece, never one past it.
    pieces.clear();
    EXPECT_EQ(ReadBack(530, &pieces), wave);
    EXPECT_EQ(pieces, (std::vector<int32_t>{530, 530, 0}));
    // One piece holds all of a short recording.
    pieces.clear();
    EXPECT_EQ(ReadBack(2000, &pieces), wave);
    EXPECT_EQ(pieces, (std::vector<int32_t>{1060}));
    // Past the end, nothing.
    uint8_t buffer[16];
    EXPECT_EQ(player.GetDataFromOffset(buffer, sizeof buffer, static_cast<int32_t>(size) + 1), -1);
}

TEST_F(VoicePaneRecording, NothingReadsBackWithoutARecording) {
    uint8_t buffer[128];
    EXPECT_EQ(player.GetDataFromOffset(buffer, sizeof buffer, 0), -1);
    Hold(300);
    player.Clear(false);
    EXPECT_EQ(player.GetDataFromOffset(buffer, sizeof buffer, 0), -1);
    EXPECT_EQ(player.Total(), 0);
    EXPECT_EQ(player.GetTotalTime(), 0);
}

TEST(VoicePane, AChangedVolumeIsKeptAsLocalPreference10103AndReadAtStart) {
    CGlobalPrefs prefs;
    CGlobalPrefs* was = pLocalPrefs;
    pLocalPrefs = &prefs;
    const uint32_t volume = gVoiceStereoVolume;
    CVoicePane pane;
    gVoiceStereoVolume = 0x98009800;
    {
        CQVVoicePlayer player(&pane, false);
        gVoiceStereoVolume = 0x40004000;
    }
    int32_t kept = 0;
    EXPECT_EQ(prefs.GetLong(kVoiceVolumePref, 0, &kept), 1);
    EXPECT_EQ(static_cast<uint32_t>(kept), 0x40004000u);
    // A player whose volume did not move leaves the preference alone.
    ASSERT_EQ(prefs.SetLong(kVoiceVolumePref, 0, 1234), 1);
    { CQVVoicePlayer player(&pane, false); }
    EXPECT_EQ(prefs.GetLong(kVoiceVolumePref, 0, &kept), 1);
    EXPECT_EQ(kept, 1234);
    // At start the machine's preferences hand the volume to the players.
    ASSERT_EQ(prefs.SetLong(kVoiceVolumePref, 0, 0x22002200), 1);
    objects::RegisterObjectWindows();
    { CLocalPrefsListener listener(&prefs); }
    EXPECT_EQ(gVoiceStereoVolume, 0x22002200u);
    SetVoiceVolumeSink(nullptr);
    pLocalPrefs = was;
    gVoiceStereoVolume = volume;
}

}  // namespace
