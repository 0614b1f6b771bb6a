// The served world's files: rows of type 6 on the desktop whose contents the
// peer makes from a seed, downloaded by request (22, resumed at a fork offset),
// by opening the row (request 7: the open reply, the file's information as
// object data 43, then the data fork), or pushed unasked after the login; and
// uploads (request 21) that the server may ask to resume at an offset, whose
// bytes it reports by their count and SHA-256.
//
//   file name=NAME size=N [seed=N] [chunk=N] [cut-at=N] [extra=N] [push=1]
//        [resume-at=N] [fail-at=N] [refuse-upload=ERROR] [auto-open=1] [text=1] [type=CODE]
//        [creator=CODE] [date=N]
//        NAME may hold %XX escapes (any byte); chunk is the bytes of one
//        data packet (at most 1034); a download from the start stops after
//        cut-at bytes (the rest never comes); extra bytes are sent past the
//        announced size; push sends the file unasked once the desktop is
//        open; an upload of a file of this name is asked to resume at
//        resume-at (the server holds that much of this file's contents
//        already), and answered with error 1107 for its packets once fail-at
//        bytes have come (only an upload that does not resume: the bytes
//        received until then are kept, and a later upload of the name with
//        the resume option is asked to resume after them); an upload of a
//        file of this name is refused with refuse-upload's error; auto-open marks
//        the row to be opened at once; text makes the contents lines of
//        letters; date is the file's date (seconds since 1904, 0 sends none).
//
// Transcript lines: "file obj=O size=N sha256=HEX" before a file's data,
// "download obj=O sub=S fork=F offset=N", "download sent
// N bytes", "open file sub=S obj=O", "upload obj=O name=NAME options=N",
// "upload obj=O resumes at N", "upload obj=O done bytes=N sha256=HEX
// packets=P largest=L received=R" (R: the data bytes of this upload),
// "upload obj=O failed at N", "upload obj=O refused error=E".
#pragma once

#include <openssl/evp.h>

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "tests/peer/peer_runner.h"

namespace peer {

struct World;

struct WorldFile {
    std::string name;
    uint32_t size = 0;
    uint32_t seed = 1;
    uint32_t chunk = 1000;
    uint32_t cutAt = 0;
    uint32_t date = 0xB0000000u;  // created and modified (seconds since 1904); 0: none sent
    uint32_t extra = 0;
    uint32_t resumeAt = 0;
    uint32_t failAt = 0;
    uint16_t refuseUpload = 0;  // an upload of this name is answered with this error
    bool push = false;
    bool autoOpen = false;
    bool text = false;      // lines of letters instead of any bytes  // the row asks to be opened at once
    uint32_t type = 0;
    uint32_t creator = 0;
    int row = -1;  // the file's row on the desktop
    std::vector<uint8_t> contents;  // read from a fixture file ("from="); else generated
};

// Parses a "file" line's words into the world (a desktop row of type 6 is
// added); false with a message on a bad value.
bool ParseFileDirective(const std::vector<std::string>& words, World* world, std::string* why);
// The contents of a file of the world.
std::vector<uint8_t> WorldFileContents(const WorldFile& file);
std::string Sha256Hex(const uint8_t* data, size_t length);

// The SHA-256 of bytes that come a piece at a time, and their count: what the
// server holds of an upload, told without keeping the bytes.
class Sha256Stream {
public:
    Sha256Stream();
    Sha256Stream(const Sha256Stream& other);
    Sha256Stream& operator=(const Sha256Stream& other);
    ~Sha256Stream();
    void Add(const uint8_t* data, size_t length);
    // The digest of the bytes so far, in hex; more may be added after.
    std::string Hex() const;
    size_t Size() const { return size_; }

private:
    EVP_MD_CTX* ctx_;
    size_t size_ = 0;
};
// A world value with "%XX" standing for the byte XX.
std::string UnescapeWorldText(const std::string& text);

class FileServer {
public:
    FileServer(const World& world, Peer* peer, Transcript* out) : world_(world), peer_(peer), out_(out) {}
    // Takes the requests of transfers; true when the request was one.
    bool Take(int cmd, const std::vector<uint8_t>& p, int16_t* nextObject);
    // Whether the record is a data packet of an upload under way: then it is
    // this server's alone, and Take takes it.
    bool IsUploadPacket(int cmd, const std::vector<uint8_t>& p) const {
        return cmd == 10 && p.size() >= 8 && uploads_.count(static_cast<int16_t>(p[0] << 8 | p[1])) != 0;
    }
    // Takes the record when it is a data packet of an upload under way (one
    // look for its upload); false otherwise.
    bool TakeUploadPacket(int cmd, const std::vector<uint8_t>& p);
    // Sends the files marked push, once.
    void AfterDesktop(int16_t* nextObject);

private:
    const WorldFile* FileOfRow(int row) const;
    const WorldFile* FileNamed(const std::string& name) const;
    void EndResourceFork(const WorldFile& f, int16_t id);
    bool SendFile(const WorldFile& f, int16_t id, uint32_t offset, bool fromStart);
    void Download(const std::vector<uint8_t>& p, int16_t* nextObject);
    void Open(const std::vector<uint8_t>& p, int16_t* nextObject);
    void Upload(const std::vector<uint8_t>& p, int16_t* nextObject);
    struct UploadState;
    void Packet(const std::vector<uint8_t>& p);
    void Packet(UploadState& u, int16_t id, const std::vector<uint8_t>& p);
    void EncodeInfo(const WorldFile& f, uint8_t out[58]) const;

    struct UploadState {
        std::string name;
        // The bytes the server has: digested as they come, never kept (room
        // for 100 MB costs the server a page fault every 4 KB of them).
        Sha256Stream held;
        size_t received = 0;
        uint32_t failAt = 0;
        int packets = 0;
        size_t largest = 0;
        bool failed = false;
    };
    const World& world_;
    Peer* peer_;
    Transcript* out_;
    std::map<int16_t, UploadState> uploads_;
    // What failed uploads held, by name, for an upload that resumes.
    std::map<std::string, Sha256Stream> kept_;
    // The generated files sent in this session, by seed, size and kind.
    struct Generated {
        std::vector<uint8_t> bytes;
        std::string sha;
    };
    std::map<std::tuple<uint32_t, uint32_t, bool>, Generated> generated_;
    bool pushed_ = false;
};

}  // namespace peer
