// The world's voice messages: a desktop row that opens (request 7) as a
// message carrying one voice attachment, streamed by request 22 at a set pace
// (with a stall part-way, so that a player that keeps up runs dry), and
// recordings uploaded into it by request 27 and its packets, kept in a folder
// for the tests to read. A voice line makes the server announce voice (bit
// 0x8 of the login reply's flags word).
//
//   voice name=TEXT (from=PATH | tone=SECONDS) [attachment=NAME] [status=N]
//         [draft] [form=N] [chunk=N] [gap-ms=N] [stall-at=N] [stall-ms=N]
//         [save=DIR]
//
// `from` is the attachment's bytes (read when the world is read), `tone` a
// PCM WAVE file of a tone made by the server; `status`
// is the desktop row's status word (0x8000 opens it at once, 0x80 unread,
// 0x08 outgoing); `draft` makes the message editable; data packets carry
// `chunk` bytes (default 512, at most 1000), `gap-ms` apart (default 20), and
// after `stall-at` bytes the server waits `stall-ms`; uploads are written to
// DIR/upload-NAME.
//
// Transcript lines:
//   voice obj=N "NAME" opened with attachment "A" of S bytes
//   voice-download obj=X of=N index=I size=S
//   voice-download obj=X stalled at B
//   voice-download obj=X done bytes=B packets=P
//   voice-upload obj=U into=N index=I name=NAME size=S
//   voice-uploaded obj=U into=N name=NAME bytes=B packets=P largest=L last12=C sha256=HEX
//   voice-delete obj=N index=I
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/peer/peer_runner.h"

namespace peer {

struct World;
struct WorldRow;

struct WorldVoice {
    std::string name;
    std::string attachment = "Greeting.wav";
    std::vector<uint8_t> bytes;
    int status = 0;
    bool draft = false;
    int form = 0;
    uint32_t chunk = 512;
    uint32_t gapMs = 20;
    uint32_t stallAt = 0;
    uint32_t stallMs = 0;
    std::string save;
};

// Takes a "voice" line (all its words): adds the message's desktop row and
// turns on the server's voice flag. False with a reason.
bool ParseVoiceDirective(const std::vector<std::string>& words, World* world, std::string* why);

class VoiceServer {
public:
    VoiceServer(const std::vector<WorldVoice>& voices, Peer* peer, Transcript* out, int charset)
        : voices_(voices), peer_(peer), out_(out), charset_(charset) {}
    // True when the request was one of a voice message or its transfers.
    bool Take(int cmd, const std::vector<uint8_t>& p, int16_t desktopID, const std::vector<WorldRow>& desktop,
              int16_t* nextObject);

private:
    struct Upload {
        int16_t into = 0;
        std::string name;
        std::vector<uint8_t> bytes;
        int packets = 0;
        int largest = 0;
        int lastData = -1;  // the count of the last packet of the data fork
    };
    void Open(const WorldVoice& v, int16_t id);
    void Download(const std::vector<uint8_t>& p, int16_t* nextObject);
    void StartUpload(const std::vector<uint8_t>& p, int16_t* nextObject);
    void Packet(const std::vector<uint8_t>& p);
    bool Send(int16_t id, uint16_t kind, int16_t index, const uint8_t* bytes, size_t n, bool last);

    const std::vector<WorldVoice>& voices_;
    Peer* peer_;
    Transcript* out_;
    int charset_;
    std::map<int16_t, const WorldVoice*> open_;
    std::map<int16_t, int> attachments_;  // attachment count of each open message
    std::map<int16_t, Upload> uploads_;
};

}  // namespace peer
