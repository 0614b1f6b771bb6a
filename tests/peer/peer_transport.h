// How the peer reaches its client: a listening end (TCP port, UDP port or the
// local pipe dispatcher), the listening-side data link over it, and the few
// things the script's directives need beyond the data link (waiting for input,
// noticing that the client went away, writing raw bytes, closing).
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "link/dlink.h"
#include "tests/peer/peer_script.h"

namespace peer {

// The transcript: one line per record taken and per event.
// The transcript: one line per record taken and per event. Lines are kept
// and written together, whole, in one write: before the peer sends an answer
// (so a client, and a test watching it, never sees an answer before the lines
// logged ahead of it), when the peer is about to wait (for its client, or a
// stall it was told to make), when the oldest kept line is a few milliseconds
// old, when much is kept, and at the end. A peer busy with a run of records
// (a file's data either way) writes its lines a few at a time, not one
// system call each.
class Transcript {
public:
    explicit Transcript(FILE* out, std::string prefix = "") : out_(out), prefix_(std::move(prefix)) {}
    ~Transcript() { Flush(); }
    Transcript(const Transcript&) = delete;
    Transcript& operator=(const Transcript&) = delete;
    void Log(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    // Writes what is kept.
    void Flush();
    // Writes what is kept when its oldest line has waited long enough: for a
    // peer busy sending, which waits for nothing.
    void FlushIfStale() {
        if (!kept_.empty()) FlushWhenOlderThan(kStaleMs);
    }

private:
    static constexpr long kStaleMs = 10;
    static constexpr size_t kMostKept = 64 * 1024;
    void FlushWhenOlderThan(long ms);

    FILE* out_;
    std::string prefix_;  // starts every line (a served world's connection)
    std::string kept_;    // whole lines not yet written
    long long keptSinceMs_ = 0;  // monotonic time of the oldest kept line
};

// Options of the command line that only some transports use.
struct PeerOptions {
    int portType = 0;
    std::string linkText;            // keywords of the "link" directives
    bool fakeClock = false;          // time moves only while the peer waits
    std::string clockFile;           // the fake clock shared with the client
    bool replyFromListener = false;  // UDP: answer from the well-known port
    std::string pipeServer = "Quenvar";
    int pipeFreeSlots = -1;          // pipe: slots left free (-1: all)
    bool pipeRefuseUsers = false;    // pipe: every client counts as another user
};

class PeerTransport {
public:
    virtual ~PeerTransport() = default;

    // Opens the listening end; *ready is the line printed for the test
    // ("PORT n", or "READY" where there is no port).
    virtual bool Listen(std::string* ready) = 0;
    // Waits at most timeoutMs for a client; then the data link exists.
    virtual bool Accept(int timeoutMs) = 0;
    virtual CDLink* Link() = 0;
    // The connect request: 1 with its payload, 0 when none has come yet, -1 on
    // an error (logged).
    virtual int PollRequest(std::vector<uint8_t>* payload) = 0;
    // The seed this side transmits with, named in the reply.
    virtual uint32_t OwnSeed() = 0;
    // Sends the 22-byte reply as the client expects it; the caller then applies
    // the grant to its own link.
    virtual bool SendReply(const uint8_t wire[22]) = 0;
    // Applies the grant (host order, 22 bytes) to the listening side's link.
    virtual void ApplyGrant(uint8_t* mirror) { Link()->ConnReply(mirror, 1, 0, 0); }
    // Waits at most ms for input, serving whatever runs beside the link; true
    // when something arrived.
    virtual bool Wait(int ms) = 0;
    // The client went away (a closed connection or pipe).
    virtual bool PeerGone() = 0;
    // The same look between records, where it may be cheaper and a little late.
    virtual bool PeerGoneQuick() { return PeerGone(); }
    virtual bool WritePending() = 0;
    // While on, the writes of a long run (a file's data) leave in full
    // segments of the line instead of one each: the client then takes the
    // run in fewer, larger pieces. Off sends what is held at once.
    virtual void GatherWrites(bool) {}
    // Raw bytes past the data link (a datagram for UDP).
    virtual int WriteRaw(const uint8_t* bytes, uint32_t length) = 0;
    virtual void Close() = 0;
    // A datagram transport: the client's close sends nothing, so the end of a
    // conversation is a time of quiet.
    virtual bool Datagram() const { return false; }
    // The loss directives (datagram transports only).
    virtual bool SetLoss(int, unsigned) { return false; }
    virtual std::string LossReport() { return ""; }

    Transcript* log = nullptr;
};

std::unique_ptr<PeerTransport> MakeTcpTransport(const PeerOptions& options);
// Over a connection accepted already (a served world's).
std::unique_ptr<PeerTransport> MakeTcpTransportOnSocket(const PeerOptions& options, int fd);
std::unique_ptr<PeerTransport> MakeUdpTransport(const PeerOptions& options);
std::unique_ptr<PeerTransport> MakePipeTransport(const PeerOptions& options);

}  // namespace peer
