// Runs the peer's script over one transport: the connect handshake, then the
// directives, writing every record taken and every event to the transcript.
#pragma once

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "tests/peer/peer_script.h"
#include "tests/peer/peer_transport.h"
#include "tests/support/quiet_clock.h"

namespace peer {

class Peer {
public:
    // clockWord: the fake clock shared with the client, or null (see fakeClock).
    Peer(PeerTransport* transport, Transcript* out, bool fakeClock, std::atomic<uint32_t>* clockWord = nullptr);
    // Runs the steps after the "link" lines; true when all of them passed.
    bool Run(const std::vector<Step>& steps);
    // Runs one directive; false when it fails or is unknown.
    bool Do(const Step& s) {
        auto it = verbs_.find(s.verb);
        return it != verbs_.end() && it->second(s);
    }
    // Directives added by the servers built on the peer.
    void AddVerb(const std::string& name, std::function<bool(const Step&)> fn) { verbs_[name] = std::move(fn); }
    // Takes the next record; false on a link error, a close or the time limit
    // (none when patient: a served world's session waits for its client).
    bool Next(int* cmd, std::vector<uint8_t>* payload, bool patient = false);
    // Queues one record (command byte as on the wire) once a transmit slot is free.
    // `more`: the next record follows at once (a file's data), so this one
    // may wait to go out with it in one write.
    bool Xmit(int cmd, const uint8_t* bytes, uint32_t length, bool more = false);
    // See PeerTransport::GatherWrites.
    void GatherWrites(bool on) { transport_->GatherWrites(on); }
    // Work a served world does while a patient Next waits for the client (it
    // may send); false from it ends the wait as a failure.
    void SetIdle(std::function<bool()> idle) { idle_ = std::move(idle); }
    // While waiting for room to send, the records the client sends are taken
    // (and so acknowledged) and kept for the next Next, as a server that reads
    // and writes at once does: otherwise two sides that each send more than a
    // window, neither taking what comes until it has sent, wait for each other.
    void TakeWhileSending() { takeWhileSending_ = true; }

private:
    // looked: the caller has just given the link its look (a receive).
    bool Pump(bool looked = false);
    bool Closed();
    bool DrainWrites();

    bool DoHandshake(const Step& s);
    bool DoEcho(const Step& s);
    bool DoSink(const Step& s);
    bool DoExpect(const Step& s);
    bool DoSend(const Step& s);
    bool DoNoise(const Step& s);
    bool DoBurst(const Step& s);
    bool DoLoss(const Step& s);
    bool DoStall(const Step& s);
    bool DoClose(const Step& s);
    bool DoAwaitClose(const Step& s);

    PeerTransport* transport_;
    Transcript* out_;
    bool fakeClock_;
    QuietClock clock_;
    bool closed_ = false;
    long quietMs_ = 0;  // time without input, for the datagram transports
    std::map<std::string, std::function<bool(const Step&)>> verbs_;
    std::function<bool()> idle_;
    bool inIdle_ = false;
    bool takeWhileSending_ = false;
    std::deque<std::pair<int, std::vector<uint8_t>>> taken_;  // taken while sending, not yet served
};

}  // namespace peer
