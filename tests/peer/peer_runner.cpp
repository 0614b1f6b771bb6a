#include "tests/peer/peer_runner.h"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <deque>

#include "link/byteorder.h"
#include "link/framing.h"
#include "link/zoverrors.h"
#include "platform/clock.h"
#include "tests/peer/peer_records.h"

namespace peer {
namespace {

using Clock = std::chrono::steady_clock;
constexpr auto kStepTime = std::chrono::seconds(30);
constexpr long kDatagramQuietMs = 2000;

// Whether the data link has packets it can write at once. A stream link
// writes every queued packet in one look and never clears its transmit
// service flag (the stream below delivers and acknowledges nothing of its
// own), so only its queue tells; the other links clear the flag once nothing
// is due, acknowledgements and resends included.
bool MoreToSendNow(const CDLink& link) {
    if (!dynamic_cast<const CDLStrm*>(&link)) return link.txService != 0;
    // The socket has not taken the last write yet: waiting costs nothing.
    if (link.writingFlag && *link.writingFlag == 1) return false;
    for (int i = 0; i < link.tx.n; ++i)
        if (link.tx.slots[i].state == kTxQueued) return true;
    return false;
}

}  // namespace

namespace {
long long TranscriptClockMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
}
}  // namespace

void Transcript::Log(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list again;
    va_copy(again, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n < 0) {
        va_end(again);
        return;
    }
    // The whole line, however long (a document's text in hex runs to many
    // kilobytes).
    if (kept_.empty()) keptSinceMs_ = TranscriptClockMs();
    kept_ += prefix_;
    const size_t at = kept_.size();
    kept_.resize(at + static_cast<size_t>(n) + 1);
    std::vsnprintf(kept_.data() + at, static_cast<size_t>(n) + 1, fmt, again);
    va_end(again);
    kept_.back() = '\n';
    if (kept_.size() >= kMostKept) {
        Flush();
    } else {
        FlushWhenOlderThan(kStaleMs);
    }
}

void Transcript::FlushWhenOlderThan(long ms) {
    if (!kept_.empty() && TranscriptClockMs() - keptSinceMs_ >= ms) Flush();
}

void Transcript::Flush() {
    if (kept_.empty()) return;
    // Whole lines in one write, never the stream's blocks: the connections of
    // a served world share the file (opened to append), and a test reading it
    // while a line is half written would take the half for the whole.
    std::fflush(out_);
    const int fd = fileno(out_);
    for (size_t done = 0; fd >= 0 && done < kept_.size();) {
        const ssize_t w = ::write(fd, kept_.data() + done, kept_.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    kept_.clear();
}

Peer::Peer(PeerTransport* transport, Transcript* out, bool fakeClock, std::atomic<uint32_t>* clockWord)
    : transport_(transport), out_(out), fakeClock_(fakeClock), clock_(clockWord) {
    verbs_["handshake"] = [this](const Step& s) { return DoHandshake(s); };
    verbs_["echo"] = [this](const Step& s) { return DoEcho(s); };
    verbs_["expect"] = [this](const Step& s) { return DoExpect(s); };
    verbs_["send"] = [this](const Step& s) { return DoSend(s); };
    verbs_["sink"] = [this](const Step& s) { return DoSink(s); };
    verbs_["noise"] = [this](const Step& s) { return DoNoise(s); };
    verbs_["burst"] = [this](const Step& s) { return DoBurst(s); };
    verbs_["loss"] = [this](const Step& s) { return DoLoss(s); };
    verbs_["stall"] = [this](const Step& s) { return DoStall(s); };
    verbs_["close"] = [this](const Step& s) { return DoClose(s); };
    verbs_["await-close"] = [this](const Step& s) { return DoAwaitClose(s); };
}

bool Peer::Run(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (s.verb == "link") continue;
        if (!verbs_[s.verb](s)) {
            out_->Log("failed at line %d (%s)", s.line, s.verb.c_str());
            return false;
        }
    }
    if (!closed_) return DoAwaitClose(Step{});
    return true;
}

// One look at the link; waits a little for input when it has nothing to send.
// On the fake clock, time moves only after a while of quiet. A caller that
// has just received gave the link its look already: another at once would
// only read the socket again and find it empty.
bool Peer::Pump(bool looked) {
    int rc = looked ? 0 : transport_->Link()->Idle();
    if (rc && rc != kZOVErrNoBuffers) {
        if (transport_->PeerGone()) return Closed();
        out_->Log("link error %d", rc);
        return false;
    }
    if (transport_->PeerGoneQuick()) return Closed();
    // While the data link has more to send, look again at once; otherwise
    // wait for the client.
    if (MoreToSendNow(*transport_->Link())) return true;
    // The lines so far are there for a test before the peer waits.
    out_->Flush();
    bool arrived = transport_->Wait(1);
    quietMs_ = arrived ? 0 : quietMs_ + 1;
    if (fakeClock_) clock_.Look(*transport_->Link());
    return true;
}

bool Peer::Closed() {
    if (!closed_) out_->Log("client closed");
    closed_ = true;
    return false;
}

// Takes the next record; false on a link error, a close or the time limit.
bool Peer::Next(int* cmd, std::vector<uint8_t>* payload, bool patient) {
    if (!taken_.empty()) {
        *cmd = taken_.front().first;
        *payload = std::move(taken_.front().second);
        taken_.pop_front();
        return true;
    }
    // A patient caller has no time limit: the clock is not read for it (an
    // upload brings a record a kilobyte).
    const auto deadline = patient ? Clock::time_point::max() : Clock::now() + kStepTime;
    // The record is taken straight into the caller's room, which keeps its
    // size from one record to the next: no copy of its bytes.
    payload->resize(kZOVMaxRecord);
    while (patient || Clock::now() < deadline) {
        uint32_t len = 0;
        int rc = transport_->Link()->RcvRaw(cmd, payload->data(), &len);
        if (rc && rc != kZOVErrNoBuffers) {
            if (transport_->PeerGone()) return Closed();
            out_->Log("link error %d", rc);
            return false;
        }
        if (*cmd) {
            payload->resize(len);
            out_->FlushIfStale();
            return true;
        }
        if (!Pump(true)) return false;
        if (patient && idle_ && !inIdle_) {
            inIdle_ = true;
            const bool ok = idle_();
            inIdle_ = false;
            if (!ok) return false;
        }
    }
    out_->Log("timeout");
    return false;
}

// Queues one record once its transmit slot is free. The wait pumps the link
// here rather than inside the data link, so that the fake clock moves on and
// lost packets are sent again.
bool Peer::Xmit(int cmd, const uint8_t* bytes, uint32_t length, bool more) {
    CDLink* link = transport_->Link();
    // What was logged before an answer is in the file before the client can
    // see the answer; the records of a run (a file's data) keep the lines for
    // a few milliseconds at most.
    if (more) {
        out_->FlushIfStale();
    } else {
        out_->Flush();
    }
    // The clock is read only when the slot is not free at once.
    Clock::time_point deadline{};
    while (!link->tx.failed && link->tx.slots[link->tx.nextSeq & link->tx.mask].state != kTxFree) {
        if (deadline == Clock::time_point{}) deadline = Clock::now() + kStepTime;
        if (Clock::now() > deadline || !Pump()) {
            out_->Log("no transmit slot");
            return false;
        }
        while (takeWhileSending_) {
            int taken = 0;
            uint8_t buf[kZOVMaxRecord];
            uint32_t len = 0;
            int rc = link->RcvRaw(&taken, buf, &len);
            if ((rc && rc != kZOVErrNoBuffers) || !taken) break;
            taken_.emplace_back(taken, std::vector<uint8_t>(buf, buf + len));
        }
    }
    int rc = link->XmitRaw(cmd, bytes, length, more);
    if (rc) out_->Log("link error %d", rc);
    return rc == 0;
}

// Lets every queued packet out first (so raw bytes land between packets).
bool Peer::DrainWrites() {
    auto deadline = Clock::now() + kStepTime;
    while (transport_->WritePending() && Clock::now() < deadline) {
        if (!Pump()) return false;
    }
    return true;
}

bool Peer::DoHandshake(const Step& s) {
    std::vector<uint8_t> p;
    auto deadline = Clock::now() + kStepTime;
    int got = 0;
    while (!got) {
        got = transport_->PollRequest(&p);
        if (got < 0) return false;
        if (!got && (Clock::now() > deadline || !Pump())) {
            out_->Log("no connect request");
            return false;
        }
    }
    out_->Log("connect-request %s", Hex(p.data(), p.size()).c_str());
    ConnRequest req;
    if (!DecodeConnRequest(p.data(), p.size(), &req)) {
        out_->Log("connect-request too short");
        return false;
    }
    out_->Log("connect-request flags=%02x packet=%u window=%u seed=%08x link-packet=%u", req.flags, req.packetSize,
              req.window, req.seed, req.linkPacketSize);
    if (s.args.size() && s.args[0] == "silent") {
        out_->Log("handshake silent");
        return true;
    }
    CDLink* link = transport_->Link();
    ConnReply rep;
    rep.result = static_cast<uint16_t>(s.Number("result", 0));
    rep.connId = static_cast<uint16_t>(std::strtol(s.Has("id") ? s.options.at("id").c_str() : "1234", nullptr, 16));
    uint8_t allowed =
        static_cast<uint8_t>(std::strtol(s.Has("flags") ? s.options.at("flags").c_str() : "c0", nullptr, 16));
    rep.flags = req.flags & allowed;
    int own = static_cast<int>(s.Number("window", link->params.window));
    rep.window = static_cast<uint16_t>(req.window < own ? req.window : own);
    const int ownSize = static_cast<int>(s.Number("packet", link->params.pktSize));
    int size = req.packetSize < ownSize ? req.packetSize : ownSize;
    if (!(rep.flags & 0x40) && size > 255) size = 255;
    rep.packetSize = static_cast<uint16_t>(size);
    rep.serverVersion = static_cast<int16_t>(s.Number("version", 2500));
    rep.seed = transport_->OwnSeed();
    rep.linkPacketSize = req.linkPacketSize;
    uint8_t wire[22];
    EncodeConnReply(rep, wire);
    out_->Flush();
    if (!transport_->SendReply(wire)) return false;
    out_->Log("connect-reply %s", Hex(wire, sizeof wire).c_str());
    out_->Flush();
    if (rep.result) return true;
    // The listening side applies the same grant to its own link, receiving with
    // the client's seed. The connection id stays as on the wire.
    uint8_t mirror[kZOVMaxRecord] = {};
    mirror[6] = wire[6];
    mirror[7] = wire[7];
    mirror[8] = rep.flags;
    ZOVPut16(mirror + 10, rep.packetSize);
    ZOVPut16(mirror + 12, rep.window);
    ZOVPut16(mirror + 14, static_cast<uint16_t>(rep.serverVersion));
    ZOVPut32(mirror + 16, req.seed);
    ZOVPut16(mirror + 20, rep.linkPacketSize);
    transport_->ApplyGrant(mirror);
    return true;
}

// Records are taken as they come even while the answers wait for transmit
// slots, so that what arrives is acknowledged whatever became of the answers.
bool Peer::DoEcho(const Step& s) {
    if (s.args.empty()) return false;
    int code = std::atoi(s.args[0].c_str());
    long count = s.Number("count", 1);
    long every = s.Number("every", 0);
    std::vector<uint8_t> noise;
    if (s.Has("noise") && !FromHex(s.options.at("noise"), &noise)) return false;
    CDLink* link = transport_->Link();
    std::deque<std::pair<int, std::vector<uint8_t>>> waiting;
    long taken = 0, answered = 0;
    auto deadline = Clock::now() + kStepTime;
    uint8_t buf[kZOVMaxRecord];
    while (answered < count) {
        bool moved = false;
        if (taken < count) {
            int cmd = 0;
            uint32_t len = 0;
            int rc = link->RcvRaw(&cmd, buf, &len);
            if (rc && rc != kZOVErrNoBuffers) {
                if (transport_->PeerGone()) return Closed();
                out_->Log("link error %d", rc);
                return false;
            }
            if (cmd) {
                out_->Log("recv %d len=%u b0=%02x", cmd, len, len ? buf[0] : 0);
                if (cmd != code) return false;
                waiting.emplace_back(cmd, std::vector<uint8_t>(buf, buf + len));
                ++taken;
                moved = true;
            }
        }
        if (!waiting.empty() && !link->tx.failed && link->tx.slots[link->tx.nextSeq & link->tx.mask].state == kTxFree) {
            auto& [cmd, p] = waiting.front();
            if (!Xmit(cmd, p.data(), static_cast<uint32_t>(p.size()))) return false;
            waiting.pop_front();
            ++answered;
            moved = true;
            if (every > 0 && !noise.empty() && answered % every == 0) {
                out_->Flush();
                if (transport_->WriteRaw(noise.data(), static_cast<uint32_t>(noise.size()))) return false;
                out_->Log("noise %s", Hex(noise.data(), noise.size()).c_str());
            }
        }
        if (moved) {
            deadline = Clock::now() + kStepTime;
        } else if (Clock::now() > deadline) {
            out_->Log("timeout");
            return false;
        } else if (!Pump()) {
            return false;
        }
    }
    if (transport_->Datagram()) out_->Log("%s", transport_->LossReport().c_str());
    return true;
}

// Takes records of CODE without a line each; a record of the marker code is
// answered with the same bytes (the sender's sign that a batch arrived), a
// record of the end code ends the directive.
bool Peer::DoSink(const Step& s) {
    if (s.args.empty()) return false;
    int code = std::atoi(s.args[0].c_str());
    int marker = static_cast<int>(s.Number("marker", code + 1));
    int end = static_cast<int>(s.Number("end", code + 2));
    long taken = 0;
    for (;;) {
        int cmd = 0;
        std::vector<uint8_t> p;
        if (!Next(&cmd, &p)) return false;
        if (cmd == code) {
            ++taken;
        } else if (cmd == marker) {
            if (!Xmit(cmd, p.data(), static_cast<uint32_t>(p.size()))) return false;
        } else if (cmd == end) {
            out_->Log("sink %d took %ld", code, taken);
            return true;
        } else {
            out_->Log("unexpected %d", cmd);
            return false;
        }
    }
}

bool Peer::DoExpect(const Step& s) {
    if (s.args.empty()) return false;
    int cmd = 0;
    std::vector<uint8_t> p;
    if (!Next(&cmd, &p)) return false;
    out_->Log("recv %d len=%zu %s", cmd, p.size(), Hex(p.data(), p.size()).c_str());
    if (cmd != std::atoi(s.args[0].c_str())) return false;
    if (s.args.size() > 1) {
        std::vector<uint8_t> want;
        if (!FromHex(s.args[1], &want) || want != p) {
            out_->Log("mismatch");
            return false;
        }
    }
    return true;
}

bool Peer::DoSend(const Step& s) {
    std::vector<uint8_t> bytes;
    if (s.args.empty() || (s.args.size() > 1 && !FromHex(s.args[1], &bytes))) return false;
    bool ok = Xmit(std::atoi(s.args[0].c_str()), bytes.data(), static_cast<uint32_t>(bytes.size()));
    out_->Log("sent %s len=%zu", s.args[0].c_str(), bytes.size());
    return ok;
}

bool Peer::DoNoise(const Step& s) {
    std::vector<uint8_t> bytes;
    if (s.args.empty() || !FromHex(s.args[0], &bytes)) return false;
    if (!DrainWrites()) return false;
    out_->Log("noise %s", Hex(bytes.data(), bytes.size()).c_str());
    out_->Flush();
    return transport_->WriteRaw(bytes.data(), static_cast<uint32_t>(bytes.size())) == 0;
}

// COUNT raw writes of SIZE bytes each, past the data link: on UDP, datagrams
// that arrive faster than the client takes them.
bool Peer::DoBurst(const Step& s) {
    if (s.args.empty()) return false;
    long count = std::atol(s.args[0].c_str());
    long size = s.Number("size", 16);
    if (count < 0 || size <= 0 || size > kZOVMaxRecord) return false;
    if (!DrainWrites()) return false;
    std::vector<uint8_t> bytes(static_cast<size_t>(size));
    for (long k = 0; k < count; ++k) {
        for (long j = 0; j < size; ++j) bytes[static_cast<size_t>(j)] = static_cast<uint8_t>(k + j);
        out_->Flush();
        if (transport_->WriteRaw(bytes.data(), static_cast<uint32_t>(size))) return false;
    }
    out_->Log("burst %ld sent", count);
    return true;
}

bool Peer::DoLoss(const Step& s) {
    if (s.args.empty()) return false;
    int percent = std::atoi(s.args[0].c_str());
    if (percent < 0 || percent > 100) return false;
    bool ok = transport_->SetLoss(percent, static_cast<unsigned>(s.Number("seed", 12345)));
    if (ok) out_->Log("loss %d%%", percent);
    return ok;
}

// Stops serving the link for MS milliseconds (for ever without a number): the
// client sees a server that hangs.
bool Peer::DoStall(const Step& s) {
    long ms = s.args.empty() ? -1 : std::atol(s.args[0].c_str());
    out_->Log("stalled");
    out_->Flush();
    if (ms < 0) {
        for (;;) pause();
    }
    usleep(static_cast<useconds_t>(ms) * 1000);
    out_->Log("serving again");
    return true;
}

bool Peer::DoClose(const Step&) {
    if (!DrainWrites()) return false;
    out_->Log("peer closes");
    out_->Flush();
    transport_->Close();
    closed_ = true;
    return true;
}

// Keeps the link served until the client closes. Records that still arrive are
// taken (and logged) so that the window keeps moving while the client drains.
// A datagram client closes without a word: two seconds of quiet end the wait.
bool Peer::DoAwaitClose(const Step&) {
    auto deadline = Clock::now() + kStepTime;
    quietMs_ = 0;
    while (!closed_ && Clock::now() < deadline) {
        int cmd = 0;
        uint8_t buf[kZOVMaxRecord];
        uint32_t len = 0;
        int rc = transport_->Link()->RcvRaw(&cmd, buf, &len);
        if (rc == 0 && cmd) out_->Log("recv %d len=%u (after the script)", cmd, len);
        if (!Pump()) break;
        if (transport_->Datagram() && quietMs_ >= kDatagramQuietMs) {
            out_->Log("quiet");
            closed_ = true;
        }
    }
    if (!closed_) {
        out_->Log("timeout");
        return false;
    }
    out_->Flush();
    transport_->Close();
    return true;
}

}  // namespace peer
