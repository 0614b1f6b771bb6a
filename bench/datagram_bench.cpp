// Records per second and bytes per second through two UDP data links on the
// loopback interface, for payloads of 64, 255 and 1024 bytes: one side sends
// requests of code 68, the other takes them and acknowledges. The links are
// joined directly (each given the other's address and the same grant), so the
// figures measure the data link and the socket path, not the handshake. Time-outs
// run on the fake clock, one tick per polling step.

#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstring>

#include "link/byteorder.h"
#include "link/records.h"
#include "link/transports/udp.h"
#include "platform/clock.h"

namespace {

tQVNetAddr AddressOf(const CDLUDP& link) {
    sockaddr_in sin{};
    socklen_t n = sizeof sin;
    getsockname(link.Socket(), reinterpret_cast<sockaddr*>(&sin), &n);
    sin.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    tQVNetAddr a{};
    a.kind = kUDPAddrKind;
    a.length = kUDPAddrLength;
    a.connId = 1;
    std::memcpy(a.addr, &sin, 16);
    int32_t none = -1;
    std::memcpy(a.addr + 16, &none, 4);
    return a;
}

void Grant(CDLUDP& link, const CDLUDP& peer) {
    uint8_t rec[kZOVMaxRecord] = {};
    ZOVPut16(rec, 0);
    rec[6] = 0;
    rec[7] = 1;  // connection id 1
    rec[8] = 0xC0;
    ZOVPut16(rec + 10, 1024);
    ZOVPut16(rec + 12, 32);
    ZOVPut16(rec + 14, 2500);
    ZOVPut32(rec + 16, peer.txState);
    link.ConnReply(rec, 1, 0, 0);
}

void BM_UdpRecords(benchmark::State& state) {
    const uint32_t payload = static_cast<uint32_t>(state.range(0));
    constexpr int kBatch = 500;
    QvClockUseFake(true);
    QvClockSetFake(1000);
    CDLUDP a, b;
    tCfgRec cfg{"TCPLOCPORT 0", nullptr, nullptr, nullptr, nullptr};
    if (a.IDLink(nullptr, &cfg, 1) || b.IDLink(nullptr, &cfg, 1)) {
        state.SkipWithError("sockets could not be opened");
        QvClockUseFake(false);
        return;
    }
    tQVNetAddr toB = AddressOf(b), toA = AddressOf(a);
    a.SetDestAddr(&toB);
    b.SetDestAddr(&toA);
    Grant(a, b);
    Grant(b, a);

    tReqData req;
    std::memset(req.bytes, 0x5A, sizeof req.bytes);
    ZOVPut16(req.bytes, static_cast<uint16_t>(payload - 4));
    uint8_t in[kZOVMaxRecord];
    long records = 0;
    for (auto _ : state) {
        int sent = 0, got = 0;
        for (long step = 0; got < kBatch && step < 2000000; ++step) {
            if (sent < kBatch && a.tx.slots[a.tx.nextSeq & a.tx.mask].state == kTxFree) {
                if (a.XmitPacket(68, -1, &req, nullptr, nullptr, 0, 0) == 0) ++sent;
            }
            int code = 0, isReply = 0;
            b.RcvPacket(&code, in, &isReply);
            if (code) ++got;
            a.Idle();
            QvClockAdvance(16);
        }
        if (got < kBatch) {
            state.SkipWithError("records were lost");
            break;
        }
        records += got;
    }
    state.SetItemsProcessed(records);
    state.SetBytesProcessed(records * static_cast<long>(payload));
    QvClockUseFake(false);
}

BENCHMARK(BM_UdpRecords)->Arg(64)->Arg(255)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace
