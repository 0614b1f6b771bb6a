// Records per second through a local pipe between two processes: the client's
// link (port type 15, CDLStrm over the shared-memory rings) against a forked
// server that echoes every record, for payloads of 64, 255 and 1024 bytes. Each
// record goes out and comes back, so one iteration is a round trip.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/transports/pipe.h"
#include "link/zov.h"
#include "tests/link/pipe_server.h"

namespace {

void BM_LocalPipeRecords(benchmark::State& state) {
    const int payload = static_cast<int>(state.range(0));
    constexpr int kBatch = 200;
    ZOVRegisterPipePorts();
    // The rendezvous socket goes to the private temporary folder of this run.
    std::string xdg = std::getenv("XDG_RUNTIME_DIR") ? std::getenv("XDG_RUNTIME_DIR") : "";
    unsetenv("XDG_RUNTIME_DIR");
    int ready[2];
    if (pipe(ready) != 0) {
        state.SkipWithError("no pipe");
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        close(ready[0]);
        pipeserver::ServerChild(pipeserver::Mode::Echo, ready[1]);
    }
    close(ready[1]);
    char r = 0;
    bool started = read(ready[0], &r, 1) == 1;
    close(ready[0]);
    tLinkCB* link = nullptr;
    bool up = started && ZOVOpen(&link, kPipePortType, "SERVER Quenvar\nQVPWINSZ 32\n", nullptr, nullptr, nullptr,
                                 nullptr, nullptr, 0) == 0;
    for (int i = 0; up && i < 1000000 && link->phase != kZOVPhaseData; ++i) {
        uint32_t st = 0;
        up = ZOVIdle(link) == 0 && ZOVStatus(link, &st, nullptr) == 0;
    }
    if (!up || link->phase != kZOVPhaseData || ZOVPacketSize(link) < payload) {
        state.SkipWithError("the pipe did not connect");
    } else {
        std::vector<uint8_t> rec(kZOVMaxRecord, 0x11), got(kZOVMaxRecord);
        long records = 0;
        for (auto _ : state) {
            int sent = 0, back = 0;
            while (back < kBatch) {
                if (sent < kBatch && sent - back < 16) {
                    if (ZOVSendPacked(link, 100, rec.data(), payload, 1) != 0) break;
                    ++sent;
                }
                if (ZOVIdle(link) != 0) break;
                int code = 0, isReply = 0;
                while (ZOVReceive(link, &code, got.data(), &isReply) == 0 && code) ++back;
            }
            if (back < kBatch) {
                state.SkipWithError("link failed");
                break;
            }
            records += back;
        }
        state.SetItemsProcessed(records);
        state.SetBytesProcessed(records * payload * 2);
    }
    if (link) ZOVDispose(link);
    if (child > 0) {
        kill(child, SIGKILL);
        waitpid(child, nullptr, 0);
    }
    if (!xdg.empty()) setenv("XDG_RUNTIME_DIR", xdg.c_str(), 1);
}
BENCHMARK(BM_LocalPipeRecords)->Arg(64)->Arg(255)->Arg(1024)->UseRealTime();

}  // namespace
