// Record throughput from the client to the test peer over the real transports,
// each beside its reference in the same run. One iteration sends a batch of
// records through every side in turn and waits until the far end has taken
// the whole batch, so that all sides meet the same machine load:
//
// - BM_TcpLinks: plain TCP on loopback as it comes (Nagle's algorithm on), plain
//   TCP with TCP_NODELAY, and the link as the program runs it: port type 8
//   (the stream link), 9 (the framed link with its acknowledgements, packet
//   size 1024 at both ends) or 19 (UDP). Counters "vs_tcp" and "vs_tcp_nodelay"
//   are the link's rate as a share of each plain connection's.
// - BM_UdpLoss: the UDP link with the peer dropping the given share of the
//   datagrams in each direction, beside a UDP link without loss, on the real
//   clock. "vs_noloss" is the lossy link's rate as a share of the other's;
//   every record must arrive once and in order.
// - BM_PipeLink: the local pipe link (port type 15) beside plain TCP.
//
// Times are wall-clock times: the work is shared between this process, the
// kernel and the peer.

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <limits.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "link/dlink.h"
#include "link/framing.h"
#include "link/modem.h"
#include "link/records.h"
#include "link/transports/pipe.h"
#include "link/transports/ports_datagram.h"
#include "link/transports/ports_tcp.h"
#include "link/transports/tcp.h"
#include "link/transports/udp.h"
#include "link/zov.h"
#include "platform/eventloop.h"

extern char** environ;

namespace {

constexpr int kRecord = 1024;
constexpr int kCode = 100;  // records; kCode + 1 marks the end of a batch, kCode + 2 the end of the run
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double>(b - a).count(); }

std::string ProgramDir() {
    char buf[PATH_MAX];
    ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n <= 0) return ".";
    buf[n] = 0;
    std::string s(buf);
    return s.substr(0, s.rfind('/'));
}

// ---------------------------------------------------------------------------
// Plain TCP: a connected loopback pair; a reader thread takes the bytes and
// answers one byte per batch.

class PlainTcp {
public:
    PlainTcp(bool noDelay, size_t batchBytes) : batchBytes_(batchBytes) {
        int l = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (l < 0 || bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) || listen(l, 1) ||
            getsockname(l, reinterpret_cast<sockaddr*>(&a), &len)) {
            if (l >= 0) close(l);
            return;
        }
        writer_ = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(writer_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) reader_ = accept(l, nullptr, nullptr);
        close(l);
        if (reader_ < 0) return;
        int on = 1;
        if (noDelay) {
            setsockopt(writer_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            setsockopt(reader_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        }
        thread_ = std::thread([this] { Read(); });
    }
    ~PlainTcp() {
        if (writer_ >= 0) shutdown(writer_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        if (writer_ >= 0) close(writer_);
        if (reader_ >= 0) close(reader_);
    }
    bool Ok() const { return reader_ >= 0; }

    // Writes one batch of records and waits for the reader's answer.
    bool Batch(int records) {
        std::vector<uint8_t> payload(kRecord, 0x5A);
        for (int i = 0; i < records; ++i) {
            size_t off = 0;
            while (off < payload.size()) {
                ssize_t n = send(writer_, payload.data() + off, payload.size() - off, MSG_NOSIGNAL);
                if (n <= 0) return false;
                off += static_cast<size_t>(n);
            }
        }
        uint8_t one;
        return recv(writer_, &one, 1, 0) == 1;
    }

private:
    void Read() {
        std::vector<uint8_t> buf(65536);
        size_t got = 0;
        for (;;) {
            ssize_t n = recv(reader_, buf.data(), buf.size(), 0);
            if (n <= 0) return;
            got += static_cast<size_t>(n);
            while (got >= batchBytes_) {
                got -= batchBytes_;
                uint8_t one = 1;
                if (send(reader_, &one, 1, MSG_NOSIGNAL) != 1) return;
            }
        }
    }

    size_t batchBytes_;
    int writer_ = -1, reader_ = -1;
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// The link: the client against qvpeer, which takes the records silently and
// echoes each batch's marker record.

class PeerProcess {
public:
    bool Start(int portType, const std::string& script) {
        std::string exe = ProgramDir() + "/qvpeer";
        char tmpl[] = "/tmp/qvbench-peer.XXXXXX";
        char* d = mkdtemp(tmpl);
        if (!d) return false;
        dir_ = d;
        std::ofstream(dir_ + "/script") << script;
        int fds[2];
        if (pipe2(fds, O_CLOEXEC)) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        std::string path = dir_ + "/script", transcript = dir_ + "/transcript", type = std::to_string(portType);
        const char* argv[] = {exe.c_str(), "--port-type", type.c_str(), "--script", path.c_str(), "--transcript",
                              transcript.c_str(), nullptr};
        int rc = posix_spawn(&pid_, exe.c_str(), &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (rc) {
            pid_ = -1;
            close(fds[0]);
            return false;
        }
        char line[64] = {};
        size_t n = 0;
        pollfd pf{fds[0], POLLIN, 0};
        while (n + 1 < sizeof line && poll(&pf, 1, 10000) > 0 && read(fds[0], line + n, 1) == 1 && line[n] != '\n') ++n;
        close(fds[0]);
        return std::strncmp(line, "READY", 5) == 0 || std::sscanf(line, "PORT %d", &port_) == 1;
    }
    ~PeerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (!dir_.empty()) {
            unlink((dir_ + "/script").c_str());
            unlink((dir_ + "/transcript").c_str());
            rmdir(dir_.c_str());
        }
    }
    int Port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
    std::string dir_;
};

// The link's wait while a send waits for a free slot, and the bench's wait for
// input, as the program waits: on the descriptors the event loop watches (the
// TCP or UDP socket, the pipe's wake-up), at most a millisecond, so that
// time-outs are still looked at.
int WaitForLink(uint32_t) {
    QvPollDescriptors(1);
    return 0;
}

class LinkRun {
public:
    // portType with the client's keywords; peerScript runs on the peer before
    // its sink (link keywords, loss).
    LinkRun(int portType, const std::string& clientText, const std::string& peerScript) : type_(portType) {
        ZOVRegisterTCPPorts();
        ZOVRegisterDatagramPorts();
        ZOVRegisterPipePorts();
        if (!peer_.Start(portType, peerScript + "handshake\nsink 100 marker=101 end=102\nawait-close\n")) {
            error_ = "cannot start qvpeer beside qvbench";
            return;
        }
        std::string text = portType == kPipePortType
                               ? clientText + "SERVER Quenvar\n"
                               : clientText + "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer_.Port()) + "\n";
        if (ZOVOpen(&link_, portType, text.c_str(), nullptr, nullptr, nullptr, nullptr, WaitForLink, 0)) {
            error_ = "cannot open the link";
            link_ = nullptr;
            return;
        }
        auto deadline = Clock::now() + std::chrono::seconds(10);
        bool connected = false;
        while (!connected && Clock::now() < deadline) {
            if (ZOVIdle(link_)) break;
            uint32_t st = 0;
            ZOVStatus(link_, &st, nullptr);
            connected = link_->phase == kZOVPhaseData;
            if (!connected) Wait();
        }
        if (!connected || ZOVPacketSize(link_) < kRecord) {
            error_ = "the link did not connect with room for a record";
            return;
        }
        // One batch before the timed ones, as a link in use has measured its
        // round trips: until then the configured time-out holds (320 ms on
        // UDP), and a loss among the first packets would stall that long.
        if (!Batch(32)) error_ = "the first batch was not answered";
    }
    ~LinkRun() {
        if (!link_) return;
        std::vector<uint8_t> end(kZOVMaxRecord, 0);  // a reply record is read whole
        ZOVSendPacked(link_, kCode + 2, end.data(), 4, 1);
        ZOVClose(link_);
        auto deadline = Clock::now() + std::chrono::seconds(5);
        while (type_ != kUDPPortType && Clock::now() < deadline) {
            if (ZOVIdle(link_)) break;
            uint32_t st = 0;
            ZOVStatus(link_, &st, nullptr);
            if (link_->phase == 2 && static_cast<CSessMdm*>(link_->session)->state == 0) break;
        }
        ZOVDispose(link_);
    }
    const char* Error() const { return error_; }
    CDLink* DataLink() const { return link_->dataLink; }

    // Sends a batch of records and waits for the echo of its marker.
    bool Batch(int records) {
        std::vector<uint8_t> rec(kZOVMaxRecord, 0x5A);
        for (int i = 0; i < records; ++i) {
            if (ZOVSendPacked(link_, kCode, rec.data(), kRecord, 1)) return false;
        }
        if (ZOVSendPacked(link_, kCode + 1, rec.data(), 4, 1)) return false;
        auto deadline = Clock::now() + std::chrono::seconds(60);
        while (Clock::now() < deadline) {
            if (ZOVIdle(link_)) return false;
            int code = 0, isReply = 0;
            if (ZOVReceive(link_, &code, rec.data(), &isReply)) return false;
            // The program's idle loop looks at the link again at once, and the
            // acknowledgement of the echo goes out; the bench's next look would
            // come only after the other link's batch.
            if (code == kCode + 1) return ZOVIdle(link_) == 0;
            if (!code) Wait();
        }
        return false;
    }

private:
    void Wait() { WaitForLink(0); }

    int type_;
    PeerProcess peer_;
    tLinkCB* link_ = nullptr;
    const char* error_ = nullptr;
};

// The framed link at 1024 bytes a packet: both ends take packets that large and
// step to that size.
const char kFramed1024Client[] = "MODEM 0\nQVPPKTSZ 1032\nQVPLKPSZ 1024\n";
const char kFramed1024Peer[] = "link QVPPKTSZ=1032\n";

void BM_TcpLinks(benchmark::State& state, int portType) {
    const int records = static_cast<int>(state.range(0));
    PlainTcp plain(false, static_cast<size_t>(records) * kRecord);
    PlainTcp plainNoDelay(true, static_cast<size_t>(records) * kRecord);
    bool framed = portType == kPortTCPSerial;
    LinkRun link(portType, framed ? kFramed1024Client : "", framed ? kFramed1024Peer : "");
    if (!plain.Ok() || !plainNoDelay.Ok()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    if (link.Error()) {
        state.SkipWithError(link.Error());
        return;
    }
    double tPlain = 0, tNoDelay = 0, tLink = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = plain.Batch(records);
        auto t1 = Clock::now();
        ok = ok && plainNoDelay.Batch(records);
        auto t2 = Clock::now();
        ok = ok && link.Batch(records);
        auto t3 = Clock::now();
        if (!ok) {
            state.SkipWithError("a batch was not answered");
            return;
        }
        tPlain += Seconds(t0, t1);
        tNoDelay += Seconds(t1, t2);
        tLink += Seconds(t2, t3);
    }
    const double total = static_cast<double>(state.iterations()) * records;
    state.counters["vs_tcp"] = tPlain / tLink;
    state.counters["vs_tcp_nodelay"] = tNoDelay / tLink;
    state.counters["link_rec_per_s"] = total / tLink;
    state.counters["tcp_rec_per_s"] = total / tPlain;
    state.counters["tcp_nodelay_rec_per_s"] = total / tNoDelay;
    state.counters["resent"] = link.DataLink()->cntResent;
}

void BM_UdpLoss(benchmark::State& state) {
    const int lossPercent = static_cast<int>(state.range(0));
    const int records = static_cast<int>(state.range(1));
    LinkRun clean(kUDPPortType, "", "");
    LinkRun lossy(kUDPPortType, "", "loss " + std::to_string(lossPercent) + "\n");
    if (clean.Error() || lossy.Error()) {
        state.SkipWithError(clean.Error() ? clean.Error() : lossy.Error());
        return;
    }
    double tClean = 0, tLossy = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = clean.Batch(records);
        auto t1 = Clock::now();
        ok = ok && lossy.Batch(records);
        auto t2 = Clock::now();
        if (!ok) {
            state.SkipWithError("a batch was not answered");
            return;
        }
        tClean += Seconds(t0, t1);
        tLossy += Seconds(t1, t2);
    }
    const double total = static_cast<double>(state.iterations()) * records;
    state.counters["vs_noloss"] = tClean / tLossy;
    state.counters["lossy_rec_per_s"] = total / tLossy;
    state.counters["noloss_rec_per_s"] = total / tClean;
    state.counters["resent"] = lossy.DataLink()->cntResent;
    state.counters["timeout_ms"] = lossy.DataLink()->RetransmitMs();
}

void BM_PipeLink(benchmark::State& state) {
    const int records = static_cast<int>(state.range(0));
    PlainTcp plain(true, static_cast<size_t>(records) * kRecord);
    LinkRun link(kPipePortType, "", "");
    if (!plain.Ok() || link.Error()) {
        state.SkipWithError(link.Error() ? link.Error() : "no loopback connection");
        return;
    }
    double tPlain = 0, tLink = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        bool ok = plain.Batch(records);
        auto t1 = Clock::now();
        ok = ok && link.Batch(records);
        auto t2 = Clock::now();
        if (!ok) {
            state.SkipWithError("a batch was not answered");
            return;
        }
        tPlain += Seconds(t0, t1);
        tLink += Seconds(t1, t2);
    }
    state.counters["vs_tcp_nodelay"] = tPlain / tLink;
    state.counters["link_rec_per_s"] = static_cast<double>(state.iterations()) * records / tLink;
}

}  // namespace

BENCHMARK_CAPTURE(BM_TcpLinks, Stream8, kPortTCPStream)->ArgName("records")->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TcpLinks, Framed9, kPortTCPSerial)->ArgName("records")->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_TcpLinks, Udp19, kUDPPortType)->ArgName("records")->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_UdpLoss)->ArgNames({"loss%", "records"})->Args({0, 1000})->Args({1, 1000})->Args({10, 200})
    ->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PipeLink)->ArgName("records")->Arg(256)->Unit(benchmark::kMillisecond)->UseRealTime();
