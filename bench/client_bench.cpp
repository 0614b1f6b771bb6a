// Requests and replies per second through a logged-in connection's send-reply
// queue, against the test peer on loopback TCP answering every open request
// (6 bytes) with a 1,000-byte reply; beside it, in the same iterations, the
// same records over a bare link (send, receive, no connection object). Each
// iteration sends a batch on each and waits for all the answers; "vs_raw" is
// the queue's rate as a share of the bare link's. Wall-clock rates are paced by
// the peers as much as by the client, so the client's own processor time per
// round trip is given too ("cpu_vs_raw": the queue's over the bare link's).

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <cstring>
#include <string>

#include "bench/loopback_peer.h"
#include "client/connobject.h"
#include "link/framing.h"

namespace {

using qvbench::LoopbackPeer;
using qvbench::OpenRaw;
using qvbench::Rest;

constexpr int kBatch = 16;
constexpr int kReplySize = 1000;
using Clock = std::chrono::steady_clock;

const std::string kServe = "serve 7 count=1000000000 size=" + std::to_string(kReplySize) + " quiet\n";

// Counts the replies that reach it.
struct Counter : CQVSendReply {
    using CQVSendReply::CQVSendReply;
    void HandleReply(int, tReplyData*) override { ++replies; }
    void RequestFail(int, tReplyData*) override { ++failures; }
    long replies = 0, failures = 0;
};

double CpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_QueueRoundTrips(benchmark::State& state) {
    ZOVRegisterTCPPorts();
    CQVConnObject::Initialize(10);
    LoopbackPeer rawPeer, queuePeer;
    if (!rawPeer.Start("handshake\n" + kServe) ||
        !queuePeer.Start("handshake version=5909\nlogin\nlogin-reply version=5909\n" + kServe)) {
        state.SkipWithError("cannot start qvpeer beside qvbench");
        return;
    }
    tLinkCB* raw = nullptr;
    if (!OpenRaw(rawPeer, &raw)) {
        state.SkipWithError("the bare link did not connect");
        return;
    }
    CQVConnObject* conn = qvbench::LoggedInConnection(queuePeer);
    if (!conn) {
        state.SkipWithError("the connection did not log in");
        ZOVDispose(raw);
        return;
    }
    Counter endpoint(conn);
    double rawSecs = 0, queueSecs = 0, rawCpu = 0, queueCpu = 0;
    uint8_t rec[kZOVMaxRecord] = {};
    bool ok = true;
    for (auto _ : state) {
        // The bare link.
        double c0 = CpuSeconds();
        auto t0 = Clock::now();
        for (int i = 0; i < kBatch && ok; ++i) ok = ZOVSend(raw, 7, rec, 0) == 0;
        for (int got = 0, idle = 0; got < kBatch && ok;) {
            int code = 0, isReply = 0;
            if (ZOVReceive(raw, &code, rec, &isReply)) ok = false;
            if (code == 7) {
                ++got;
                idle = 0;
            } else if (!code) {
                Rest(&idle);
            }
        }
        auto t1 = Clock::now();
        double c1 = CpuSeconds();
        // The connection's queue.
        long want = endpoint.replies + kBatch;
        for (int i = 0; i < kBatch; ++i) endpoint.SendObjOpen(static_cast<int16_t>(i), 0, 0);
        for (int idle = 0; ok && endpoint.replies < want;) {
            long before = endpoint.replies;
            if (CQVConnObject::Idle(2) || endpoint.failures) ok = false;
            if (endpoint.replies == before) {
                Rest(&idle);
            } else {
                idle = 0;
            }
        }
        auto t2 = Clock::now();
        double c2 = CpuSeconds();
        rawCpu += c1 - c0;
        queueCpu += c2 - c1;
        rawSecs += std::chrono::duration<double>(t1 - t0).count();
        queueSecs += std::chrono::duration<double>(t2 - t1).count();
        if (!ok) {
            state.SkipWithError("a batch was not answered");
            break;
        }
    }
    double n = static_cast<double>(state.iterations()) * kBatch;
    state.SetItemsProcessed(static_cast<int64_t>(n));
    if (rawSecs > 0 && queueSecs > 0) {
        state.counters["queue_per_s"] = n / queueSecs;
        state.counters["raw_per_s"] = n / rawSecs;
        state.counters["vs_raw"] = (n / queueSecs) / (n / rawSecs);
    }
    // The client's own work per round trip, which the peer's pace does not hide.
    if (rawCpu > 0 && queueCpu > 0) {
        state.counters["queue_cpu_us"] = queueCpu / n * 1e6;
        state.counters["raw_cpu_us"] = rawCpu / n * 1e6;
        state.counters["cpu_vs_raw"] = queueCpu / rawCpu;
    }
    conn->DeleteMe(&conn);
    ZOVClose(raw);
    ZOVDispose(raw);
}

}  // namespace

BENCHMARK(BM_QueueRoundTrips)->Unit(benchmark::kMicrosecond)->UseRealTime();
