// Message windows, and what a user waits for in them.
//
// BM_MessageBodyLoad1MiB: a message whose body holds 1 MiB of text, its records
// as the server sends them (text in pieces of 1,000 bytes, the compact style
// stream, the end of data), unpacked and handed to a new message window that
// lays the body out; beside unpacking the same records only, which is the
// link's own work for every record. The ratio is the unpacking time over the
// whole load.
//
// BM_MessageBodyFromPeer1MiB: the same message opened for real through a
// logged-in connection to the test peer over loopback TCP, from the open
// request until the body holds the whole text; beside a bare link asking the
// same kind of peer with the same request and taking the same records. The
// ratio is the bare link's time over ours.
//
// BM_KeystrokeToRequest: a key typed into a draft's body, flushed as the pane
// does when its typing is due, until the peer has taken the request 10 that
// carries it (seen in the peer's transcript); beside a bare link sending the
// same record to the same kind of peer and waiting for the peer to take it.
// The ratio is the bare link's time over ours. The program's own wait before
// typing goes (480 quiet ticks) is a choice, not a cost, and is left out; the
// first key also sends the priority hint (request 18) ahead of its typing.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/editor_stage.h"
#include "bench/loopback_peer.h"
#include "bench/run_length.h"
#include "bench/side_by_side.h"
#include "client/connobject.h"
#include "document/textmeasure.h"
#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "link/records.h"
#include "objects/body.h"
#include "objects/message.h"
#include "platform/resources.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kPiece = 1000;
constexpr int16_t kObject = 40;
constexpr int16_t kPeerObject = 33;
constexpr int kServerVersion = 5910;

std::vector<uint8_t> ObjData(int16_t object, uint16_t type, const uint8_t* bytes, size_t n, bool last) {
    std::vector<uint8_t> r(10);
    PutBE16(r.data(), static_cast<uint16_t>(object));
    PutBE16(r.data() + 2, type);
    PutBE16(r.data() + 8, static_cast<uint16_t>(n | (last ? 0x8000 : 0)));
    r.insert(r.end(), bytes, bytes + n);
    return r;
}

// The body's records: its text, a compact style stream of three runs (bold,
// red, plain) and the end of data.
std::vector<std::vector<uint8_t>> BodyRecords(const std::string& text, int16_t object = kObject) {
    std::vector<std::vector<uint8_t>> wire;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t at = 0; at < text.size(); at += kPiece) {
        const size_t n = std::min(kPiece, text.size() - at);
        wire.push_back(ObjData(object, 6, bytes + at, n, at + n == text.size()));
    }
    const size_t second = text.find('\r') + 1, third = text.find('\r', second) + 1;
    const uint8_t styles[] = {0, 0, 0, 0, 0, 0, 0, 3, 0, 3,
                              0, 0, 1,
                              static_cast<uint8_t>(second >> 8), static_cast<uint8_t>(second), 2,
                              static_cast<uint8_t>(third >> 8), static_cast<uint8_t>(third), 0,
                              2, 0, 12, 2, 1, 12, 2, 0x80, 12, 0xC0, 0, 0};
    wire.push_back(ObjData(object, 32, styles, sizeof styles, true));
    wire.push_back(ObjData(object, 24, nullptr, 0, true));
    return wire;
}

class BenchConn : public CQVConnObject {
public:
    ~BenchConn() override { Close(); }
    void ReportAnError(int, int32_t, const unsigned char*) override {}
};

// What a message window needs around it: the headless application, a text
// measurer and the program's resources and translators.
class MessageStage {
public:
    MessageStage() {
        if (!gpDocTextMeasurer) {
            measurer_ = NewGdiTextMeasurer();
            gpDocTextMeasurer = measurer_.get();
        }
        resources_.IByInstance(QvProgramInstance());
        saved_ = gpAppResFile;
        gpAppResFile = &resources_;
        TQInitTranslators();
    }
    ~MessageStage() {
        gpAppResFile = saved_;
        if (gpDocTextMeasurer == measurer_.get()) gpDocTextMeasurer = nullptr;
    }
    MessageStage(const MessageStage&) = delete;
    MessageStage& operator=(const MessageStage&) = delete;

private:
    qvbench::HeadlessApp app_;
    std::unique_ptr<CDocTextMeasurer> measurer_;
    CWinResFile resources_;
    CResFile* saved_ = nullptr;
};

void BM_MessageBodyLoad1MiB(benchmark::State& state) {
    MessageStage stage;
    BenchConn conn;
    const std::string text = qvbench::MakeText(static_cast<size_t>(qvbench::Size(1 << 20, 1 << 14)));
    const std::vector<std::vector<uint8_t>> wire = BodyRecords(text);
    int64_t bytes = 0;
    for (const auto& w : wire) bytes += static_cast<int64_t>(w.size());
    tReplyData reply;
    bool whole = true;
    qvbench::SideBySide(
        state, bytes,
        [&] {
            // The open reply of a read-only message of charset 1252.
            uint8_t open[36] = {};
            open[2] = 4;
            PutBE16(open + 4, static_cast<uint16_t>(kObject));
            PutBE32(open + 12, static_cast<uint32_t>(text.size()));
            PutBE16(open + 34, 1252);
            UnpackReply(7, open, &reply, sizeof open, kServerVersion);
            auto* message = new CMessage(&conn);
            if (message->RequestMatch(7, &reply, nullptr) == 0 && message->GetBody()) {
                for (const auto& w : wire) {
                    UnpackReply(8, w.data(), &reply, static_cast<uint32_t>(w.size()), kServerVersion);
                    message->HandleObjData(&reply);
                }
                whole = whole && message->GetBody()->GetPane()->HowMuchData() == static_cast<long>(text.size());
            } else {
                whole = false;
            }
            delete message;
        },
        [&] {
            for (const auto& w : wire) {
                UnpackReply(8, w.data(), &reply, static_cast<uint32_t>(w.size()), kServerVersion);
                benchmark::DoNotOptimize(reply.bytes[10]);
            }
        });
    if (!whole) state.SkipWithError("the body did not load whole");
}
BENCHMARK(BM_MessageBodyLoad1MiB)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------------------
// Against the test peer. The peers' scripts are written before the run, so
// these benchmarks run a fixed number of iterations; every wait is bounded so
// that a peer that stops answering ends the benchmark with an error.

std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string h;
    h.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        h += digits[b >> 4];
        h += digits[b & 15];
    }
    return h;
}

// The peer's lines that send the records as object data.
std::string SendLines(const std::vector<std::vector<uint8_t>>& wire) {
    std::string lines;
    for (const auto& w : wire) lines += "send 136 " + Hex(w) + "\n";
    return lines;
}

// The legacy login the connection of qvbench::LoggedInConnection makes.
std::string LoginLines() { return "handshake version=5909\nlogin\nlogin-reply version=" + std::to_string(kServerVersion) + "\n"; }

// Drives the connection until `done` or the deadline; false on the deadline
// or when the link fails.
template <class Done>
bool DriveConn(Done done, std::chrono::seconds most) {
    const auto deadline = Clock::now() + most;
    for (int idle = 0; !done();) {
        if (Clock::now() > deadline || CQVConnObject::Idle(2)) return false;
        qvbench::Rest(&idle);
    }
    return true;
}

// The number of records of `code` the peer has taken so far.
long TakenByPeer(const qvbench::LoopbackPeer& peer, int code) {
    const std::string prefix = "take " + std::to_string(code) + " ";
    long n = 0;
    for (const std::string& l : peer.process.Transcript()) n += l.rfind(prefix, 0) == 0 ? 1 : 0;
    return n;
}

int64_t PeerRuns() { return qvbench::Smoke() ? 1 : 5; }

// Two peers of the same kind, one with `ours` the connection logs in to and
// one with `raw` a bare link speaks to; `error` says what did not start.
struct PeerPair {
    qvbench::LoopbackPeer oursPeer, rawPeer;
    tLinkCB* link = nullptr;
    CQVConnObject* conn = nullptr;
    const char* error = nullptr;
    PeerPair(const std::string& ours, const std::string& raw) {
        ZOVRegisterTCPPorts();
        CQVConnObject::Initialize(10);
        if (!oursPeer.Start(ours) || !rawPeer.Start(raw)) {
            error = "cannot start qvpeer beside qvbench";
        } else if (!qvbench::OpenRaw(rawPeer, &link)) {
            error = "the bare link did not connect";
        } else if (!(conn = qvbench::LoggedInConnection(oursPeer))) {
            error = "the connection did not log in";
        }
    }
    ~PeerPair() {
        if (conn) conn->DeleteMe(&conn);
        if (link) {
            ZOVClose(link);
            ZOVDispose(link);
        }
    }
    PeerPair(const PeerPair&) = delete;
    PeerPair& operator=(const PeerPair&) = delete;
    // Shows what the connection's peer saw, for a benchmark that went wrong.
    void Fail(benchmark::State& state, const char* fault) {
        std::fprintf(stderr, "%s\n", oursPeer.process.TranscriptText().c_str());
        state.SkipWithError(fault);
    }
};

void BM_MessageBodyFromPeer1MiB(benchmark::State& state) {
    MessageStage stage;
    const std::string text = qvbench::MakeText(static_cast<size_t>(qvbench::Size(1 << 20, 1 << 14)));
    const auto wire = BodyRecords(text, kPeerObject);
    const std::string sends = SendLines(wire);
    std::string ours = LoginLines(), raw = "handshake\n";
    for (int64_t i = 0; i < state.max_iterations; ++i) {
        ours += "open-reply id=" + std::to_string(kPeerObject) + " type=4 charset=1252\n" + sends + "take 12\n";
        raw += "expect 7\n" + sends;
    }
    ours += "logoff\n";
    PeerPair pair(ours, raw);
    if (pair.error) {
        state.SkipWithError(pair.error);
        return;
    }
    CQVConnObject* conn = pair.conn;
    tLinkCB* link = pair.link;
    int64_t bytes = 0;
    for (const auto& w : wire) bytes += static_cast<int64_t>(w.size());
    const auto most = std::chrono::seconds(qvbench::Smoke() ? 30 : 120);
    const char* fault = nullptr;
    qvbench::SideBySide(
        state, bytes,
        [&] {
            if (fault) return;
            auto* message = new CMessage(conn);
            const bool loaded = message->SendObjOpen(kPeerObject, 0, 0) == 0 &&
                                DriveConn([&] {
                                    return message->GetBody() && message->GetBody()->GetPane() &&
                                           message->GetBody()->GetPane()->HowMuchData() == static_cast<long>(text.size());
                                }, most);
            if (!loaded) fault = "the body did not arrive whole from the peer";
            delete message;
        },
        [&] {
            if (fault) return;
            uint8_t rec[kZOVMaxRecord] = {};
            PutBE16(rec, static_cast<uint16_t>(kPeerObject));
            if (ZOVSend(link, 7, rec, 0)) {
                fault = "the bare link could not send";
                return;
            }
            const auto deadline = Clock::now() + most;
            size_t got = 0;
            for (int idle = 0; got < wire.size();) {
                int code = 0, isReply = 0;
                if (ZOVReceive(link, &code, rec, &isReply) || Clock::now() > deadline) {
                    fault = "the bare link did not take every record";
                    return;
                }
                if (code) {
                    ++got;
                    idle = 0;
                } else {
                    qvbench::Rest(&idle);
                }
            }
        });
    if (fault) pair.Fail(state, fault);
}
BENCHMARK(BM_MessageBodyFromPeer1MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(PeerRuns());

int64_t KeyRuns() { return qvbench::Smoke() ? 3 : 200; }

void BM_KeystrokeToRequest(benchmark::State& state) {
    MessageStage stage;
    const std::string keys = std::to_string(state.max_iterations);
    PeerPair pair(LoginLines() + "open-reply id=" + std::to_string(kPeerObject) +
                      " type=4 flags=32 charset=1252\ntake 18\ntake 10 count=" + keys + "\ntake 12\nlogoff\n",
                  "handshake\ntake 10 count=" + keys + "\n");
    if (pair.error) {
        state.SkipWithError(pair.error);
        return;
    }
    CQVConnObject* conn = pair.conn;
    tLinkCB* link = pair.link;
    const auto most = std::chrono::seconds(10);
    auto* message = new CMessage(conn);
    const char* fault = nullptr;
    if (message->SendObjOpen(kPeerObject, 0, 0) != 0 ||
        !DriveConn([&] { return message->GetObjID() == kPeerObject && message->GetBody() && message->GetBody()->GetPane(); },
                   most)) {
        fault = "the draft did not open";
    }
    long typed = 0, sent = 0;
    qvbench::SideBySide(
        state, 0,
        [&] {
            if (fault) return;
            CDocEditPane* pane = message->GetBody()->GetPane();
            pane->DoKeyDown('a', 0);
            pane->Flush();
            ++typed;
            if (!DriveConn([&] { return TakenByPeer(pair.oursPeer, 10) >= typed; }, most))
                fault = "the typed key did not reach the peer";
        },
        [&] {
            if (fault) return;
            // The record the draft sends for one character typed at the end.
            uint8_t rec[kZOVMaxRecord] = {};
            PutBE16(rec, static_cast<uint16_t>(kPeerObject));
            PutBE16(rec + 2, 6);
            PutBE32(rec + 6, static_cast<uint32_t>(sent));
            PutBE16(rec + 10, 1);
            rec[12] = 'a';
            ++sent;
            if (ZOVSendPacked(link, 10, rec, 13, 0)) {
                fault = "the bare link could not send";
                return;
            }
            const auto deadline = Clock::now() + most;
            for (int idle = 0; TakenByPeer(pair.rawPeer, 10) < sent;) {
                if (ZOVIdle(link) || Clock::now() > deadline) {
                    fault = "the bare link's record did not reach the peer";
                    return;
                }
                qvbench::Rest(&idle);
            }
        });
    // Each key went alone, as the typing record of one character at its place.
    if (!fault) {
        long at = 0;
        for (const std::string& l : pair.oursPeer.process.Transcript()) {
            if (l.rfind("take 10 ", 0) != 0) continue;
            char want[64];
            std::snprintf(want, sizeof want, "take 10 00210006" "0000" "%08lx" "0001" "61", at++);
            if (l != want) {
                fault = "a key went otherwise than as its own typing record";
                break;
            }
        }
    }
    if (fault) pair.Fail(state, fault);
    delete message;
}
BENCHMARK(BM_KeystrokeToRequest)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(KeyRuns());

}  // namespace
