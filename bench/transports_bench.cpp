// Bulk record throughput from the client to the test peer over its transports,
// in one run: TCP on loopback (port type 8, the stream link), UDP on loopback
// (port type 19) and a local pipe (port type 15), beside a plain TCP
// connection writing the same payload sizes. Each iteration sends a batch of
// records and waits until the peer has taken all of them. The link benchmarks
// report "vs_plain": their throughput as a share of the plain connection's at
// the same payload size (the plain benchmarks run first). Times are wall-clock
// times: the work is shared between this process, the kernel and the peer.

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
#include <map>
#include <string>
#include <thread>
#include <vector>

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

constexpr int kBatch = 1024;
constexpr int kCode = 100;
std::map<int64_t, double> gPlainRate;  // payload size -> bytes per second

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

struct PlainPair {
    int writer = -1, reader = -1;
    bool Open() {
        int l = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (bind(l, reinterpret_cast<sockaddr*>(&a), sizeof a) || listen(l, 1) ||
            getsockname(l, reinterpret_cast<sockaddr*>(&a), &len))
            return false;
        writer = socket(AF_INET, SOCK_STREAM, 0);
        if (connect(writer, reinterpret_cast<sockaddr*>(&a), sizeof a)) return false;
        reader = accept(l, nullptr, nullptr);
        close(l);
        // The one-byte answer per batch must not wait for a delayed acknowledgement.
        int on = 1;
        setsockopt(writer, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        setsockopt(reader, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        return reader >= 0;
    }
    ~PlainPair() {
        if (writer >= 0) close(writer);
        if (reader >= 0) close(reader);
    }
};

void BM_PlainTcp(benchmark::State& state) {
    const size_t size = static_cast<size_t>(state.range(0));
    PlainPair p;
    if (!p.Open()) {
        state.SkipWithError("no loopback connection");
        return;
    }
    const size_t batchBytes = size * kBatch;
    std::thread reader([&] {
        std::vector<uint8_t> buf(65536);
        size_t got = 0;
        for (;;) {
            ssize_t n = recv(p.reader, buf.data(), buf.size(), 0);
            if (n <= 0) return;
            got += static_cast<size_t>(n);
            while (got >= batchBytes) {
                got -= batchBytes;
                uint8_t one = 1;
                if (send(p.reader, &one, 1, MSG_NOSIGNAL) != 1) return;
            }
        }
    });
    std::vector<uint8_t> payload(size, 0x5A);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            size_t off = 0;
            while (off < size) {
                ssize_t n = send(p.writer, payload.data() + off, size - off, MSG_NOSIGNAL);
                if (n <= 0) break;
                off += static_cast<size_t>(n);
            }
        }
        uint8_t one;
        if (recv(p.writer, &one, 1, 0) != 1) {
            state.SkipWithError("reader gone");
            break;
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shutdown(p.writer, SHUT_RDWR);
    reader.join();
    int64_t bytes = static_cast<int64_t>(state.iterations()) * kBatch * static_cast<int64_t>(size);
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
    if (secs > 0) gPlainRate[state.range(0)] = bytes / secs;
}

// ---------------------------------------------------------------------------
// The link: the client against qvpeer, which takes the records silently and
// answers each batch's marker record.

struct PeerRun {
    pid_t pid = -1;
    int port = 0;
    std::string dir;
    bool Start(int portType) {
        std::string exe = ProgramDir() + "/qvpeer";
        char tmpl[] = "/tmp/qvbench-peer.XXXXXX";
        char* d = mkdtemp(tmpl);
        if (!d) return false;
        dir = d;
        std::ofstream(dir + "/script") << "handshake\nsink 100 marker=101 end=102\nawait-close\n";
        int fds[2];
        if (pipe2(fds, O_CLOEXEC)) return false;
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_adddup2(&fa, fds[1], 1);
        std::string script = dir + "/script", transcript = dir + "/transcript", type = std::to_string(portType);
        const char* argv[] = {exe.c_str(), "--port-type", type.c_str(), "--script", script.c_str(), "--transcript",
                              transcript.c_str(), nullptr};
        int rc = posix_spawn(&pid, exe.c_str(), &fa, nullptr, const_cast<char**>(argv), environ);
        posix_spawn_file_actions_destroy(&fa);
        close(fds[1]);
        if (rc) {
            pid = -1;
            close(fds[0]);
            return false;
        }
        char line[64] = {};
        size_t n = 0;
        pollfd pf{fds[0], POLLIN, 0};
        while (n + 1 < sizeof line && poll(&pf, 1, 10000) > 0 && read(fds[0], line + n, 1) == 1 && line[n] != '\n') ++n;
        close(fds[0]);
        return std::strncmp(line, "READY", 5) == 0 || std::sscanf(line, "PORT %d", &port) == 1;
    }
    ~PeerRun() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        if (!dir.empty()) {
            unlink((dir + "/script").c_str());
            unlink((dir + "/transcript").c_str());
            rmdir(dir.c_str());
        }
    }
};

// Waiting for the link, instead of spinning: for input (at most 1 ms) on the
// UDP socket, which the event loop does not watch, or on the descriptors the
// event loop watches (the TCP socket, the pipe's wake-up); a TCP send that
// waits for a free slot waits until the socket takes more.
int gLinkSocket = -1;
int gLinkType = 0;
void WaitInput() {
    if (gLinkType == kUDPPortType) {
        pollfd p{gLinkSocket, POLLIN, 0};
        poll(&p, 1, 1);
    } else {
        QvPollDescriptors(1);
    }
}
int WaitSlot(uint32_t) {
    if (gLinkType == kPortTCPStream) {
        pollfd p{gLinkSocket, POLLOUT, 0};
        poll(&p, 1, 1);
    } else {
        WaitInput();
    }
    return 0;
}

bool PollUntil(tLinkCB* link, int wantCode) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    uint8_t rec[kZOVMaxRecord];
    while (std::chrono::steady_clock::now() < deadline) {
        if (ZOVIdle(link)) return false;
        int code = 0, isReply = 0;
        if (ZOVReceive(link, &code, rec, &isReply)) return false;
        if (code == wantCode) return true;
        if (!code) WaitInput();
    }
    return false;
}

void BM_Link(benchmark::State& state, int portType) {
    const int size = static_cast<int>(state.range(0));
    ZOVRegisterTCPPorts();
    ZOVRegisterDatagramPorts();
    ZOVRegisterPipePorts();
    PeerRun peer;
    if (!peer.Start(portType)) {
        state.SkipWithError("cannot start qvpeer beside qvbench");
        return;
    }
    std::string text = portType == kPipePortType ? std::string("SERVER Quenvar\n")
                                                 : "SERVER 127.0.0.1\nTCPREMPORT " + std::to_string(peer.port) + "\n";
    gLinkType = portType;
    tLinkCB* link = nullptr;
    if (ZOVOpen(&link, portType, text.c_str(), nullptr, nullptr, nullptr, nullptr, WaitSlot, 0)) {
        state.SkipWithError("cannot open the link");
        return;
    }
    if (portType == kUDPPortType) gLinkSocket = static_cast<CDLUDP*>(link->dataLink)->Socket();
    bool connected = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!connected && std::chrono::steady_clock::now() < deadline) {
        if (ZOVIdle(link)) break;
        uint32_t st = 0;
        ZOVStatus(link, &st, nullptr);
        connected = link->phase == kZOVPhaseData;
        if (!connected) WaitInput();
    }
    if (!connected || size > ZOVPacketSize(link)) {
        state.SkipWithError("the link did not connect");
        ZOVDispose(link);
        return;
    }
    if (portType == kPortTCPStream) {
        // As on the plain connection: the batch's last record must not wait for
        // a delayed acknowledgement.
        auto* tcp = static_cast<CSerWTCP*>(static_cast<CSessMdm*>(link->session)->stream);
        tcp->SerControl(kTCPNoDelay);
        gLinkSocket = tcp->sock;
    }
    std::vector<uint8_t> rec(kZOVMaxRecord, 0x5A);
    auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        for (int i = 0; i < kBatch; ++i) {
            if (ZOVSendPacked(link, kCode, rec.data(), size, 1)) {
                state.SkipWithError("send failed");
                break;
            }
        }
        if (ZOVSendPacked(link, kCode + 1, rec.data(), 4, 1) || !PollUntil(link, kCode + 1)) {
            state.SkipWithError("the batch was not answered");
            break;
        }
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ZOVSendPacked(link, kCode + 2, rec.data(), 4, 1);
    ZOVClose(link);
    deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (portType != kUDPPortType && std::chrono::steady_clock::now() < deadline) {
        if (ZOVIdle(link)) break;
        uint32_t st = 0;
        ZOVStatus(link, &st, nullptr);
        if (link->phase == 2 && static_cast<CSessMdm*>(link->session)->state == 0) break;
    }
    ZOVDispose(link);
    int64_t bytes = static_cast<int64_t>(state.iterations()) * kBatch * size;
    state.SetBytesProcessed(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kBatch);
    auto plain = gPlainRate.find(state.range(0));
    if (plain != gPlainRate.end() && plain->second > 0 && secs > 0) {
        state.counters["vs_plain"] = (bytes / secs) / plain->second;
    }
}

}  // namespace

BENCHMARK(BM_PlainTcp)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Link, Tcp, kPortTCPStream)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Link, Udp, kUDPPortType)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Link, Pipe, kPipePortType)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond)->UseRealTime();
