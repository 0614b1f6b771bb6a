// Records per second and bytes per second through the sliding-window data link
// over the in-memory channel, with no loss, 1% loss and 10% loss, for payloads
// of 64, 255 and 1024 bytes. Time-outs run on the fake clock (one tick per
// polling step), so the figures measure the protocol's own work.

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>

#include "link/byteorder.h"
#include "platform/clock.h"
#include "tests/link/memlink.h"

namespace {

void BM_DataLink(benchmark::State& state) {
    const uint32_t payload = static_cast<uint32_t>(state.range(0));
    const double loss = static_cast<double>(state.range(1)) / 100.0;
    constexpr int kBatch = 500;
    // Window 8, the default. With window 32 and 10% loss long runs end in the
    // give-up: every packet held behind a lost one times out as well, and each
    // of those resends raises the time-out, so the lost one's later attempts
    // come too rarely to fit in the 9000-tick limit.
    static const char* const kText = "QVPWINSZ 8 QVPPKTSZ 1032";
    QvClockUseFake(true);
    QvClockSetFake(1000);
    memlink::Pair p;
    if (p.Open(kText, kText) || !p.Connect()) {
        state.SkipWithError("link did not connect");
        QvClockUseFake(false);
        return;
    }
    p.up.faults.drop = p.down.faults.drop = loss;
    tReqData req{};
    std::mt19937 rng(1);
    for (auto& b : req.bytes) b = static_cast<uint8_t>(rng());
    ZOVPut16(req.bytes, static_cast<uint16_t>(payload - 4));  // request 68: length = number + 4
    uint8_t in[kZOVMaxRecord];
    long delivered = 0;
    for (auto _ : state) {
        int sent = 0, got = 0;
        while (got < kBatch) {
            while (sent < kBatch && p.client.tx.slots[p.client.tx.nextSeq & p.client.tx.mask].state == kTxFree) {
                if (p.client.XmitPacket(68, -1, &req, nullptr, nullptr, 0, 0)) {
                    state.SkipWithError("send failed");
                    QvClockUseFake(false);
                    return;
                }
                ++sent;
            }
            p.Step();
            int code = 0, isReply = 0;
            while (p.server.RcvPacket(&code, in, &isReply) == 0 && code) ++got;
            if (p.client.tx.failed) {
                state.SkipWithError("link failed");
                QvClockUseFake(false);
                return;
            }
        }
        delivered += got;
    }
    state.SetItemsProcessed(delivered);
    state.SetBytesProcessed(delivered * static_cast<long>(payload));
    state.counters["resent"] = benchmark::Counter(static_cast<double>(p.client.cntResent));
    QvClockUseFake(false);
}

}  // namespace

BENCHMARK(BM_DataLink)
    ->ArgNames({"payload", "loss%"})
    ->ArgsProduct({{64, 255, 1024}, {0, 1, 10}})
    ->Unit(benchmark::kMillisecond);
