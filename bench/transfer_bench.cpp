// 50 MB through the link against the test peer (qvpeer serving a world): a
// download and an upload by the transfer object, each beside plain TCP moving
// the same bytes over loopback in the same run (a forked process sends or
// takes them). The ratio is the plain TCP time over ours; "framing_ratio" is
// the time of a minimal sender and receiver of the link's own framing
// (bench/same_framing.h), run in the same rounds, over ours.
//
// For a round trip of 20 ms run the benchmark in a network namespace whose
// loopback delays every packet by 10 ms each way, where the machine allows:
//   unshare -rn sh -c 'ip link set lo up && tc qdisc add dev lo root netem delay 10ms &&
//                      qvbench --benchmark_filter=Transfer'
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/run_length.h"
#include "bench/same_framing.h"
#include "bench/peer_setup.h"
#include "bench/side_by_side.h"
#include "client/connobject.h"
#include "link/framing.h"
#include "link/zov.h"
#include "link/transports/ports_tcp.h"
#include "link/transports/tcp.h"
#include "platform/eventloop.h"
#include "platform/locations.h"
#include "platform/paths.h"
#include "tests/endtoend/app_process.h"
#include "tqfile/cfile.h"
#include "transfer/filexfr.h"

namespace qvtest {
// Where the peer's world and transcript go (the tests' helpers ask for it).
const std::string& Home() {
    static const std::string home = [] {
        std::string tmpl = std::filesystem::temp_directory_path().string() + "/qvbench-xfr-XXXXXX";
        return std::string(mkdtemp(tmpl.data()) ? tmpl : "/tmp");
    }();
    return home;
}
}  // namespace qvtest

namespace {

// 50 MB, or 2 MB in a smoke run.
const uint32_t kBytes = static_cast<uint32_t>(qvbench::Size(50'000'000, 2'000'000));

// One logged-in connection to a peer serving one 50 MB file, for the whole run.
struct Setup : qvbench::PeerSetup<> {
    Setup()
        : PeerSetup("server version=5910\nuser name=demo password=demo\nfile name=b.bin size=" + std::to_string(kBytes) +
                        " chunk=1016\n",
                    qvtest::Home()) {}
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void PlainTcp(const std::string& path, bool download) { qvbench::PlainTcp(path, download, kBytes); }

// The link's own counts over the run: packets sent again, and packets the
// peer had already (copies that cost a round trip each).
void LinkCounters(benchmark::State& state, tLinkCB* link, const tZOVStatus& before) {
    tZOVStatus after{};
    uint32_t flags = 0;
    if (!link || ZOVStatus(link, &flags, &after) != 0) return;
    state.counters["resent"] = after.resent - before.resent;
    state.counters["nacks"] = after.nacks - before.nacks;
    state.counters["duplicates"] = after.duplicates - before.duplicates;
    state.counters["out_of_seq"] = after.outOfSeq - before.outOfSeq;
}

tZOVStatus LinkNow(tLinkCB* link) {
    tZOVStatus now{};
    uint32_t flags = 0;
    if (link) ZOVStatus(link, &flags, &now);
    return now;
}

void BM_TransferDownload50MB(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ok) {
        state.SkipWithError("no peer");
        return;
    }
    const tZOVStatus before = LinkNow(s.conn->GetLCB());
    const std::string ours = s.folder + "/down.bin";
    const std::string reference = s.folder + "/down-ref.bin";
    qvbench::SideBySide(
        state, kBytes,
        [&] {
            // The download takes this name only when whole, and never over a
            // file that is there.
            std::filesystem::remove(ours);
            auto* xfr = new CFileXfr(s.conn);
            xfr->DownloadAFile(100, 0, xfrNormal, kDownloadSaveOnly, -1, s.FileAt(ours));
            s.Drive([&] { return s.conn->GetTransferCount() == 0; });
        },
        [&] { PlainTcp(reference, true); });
    LinkCounters(state, s.conn->GetLCB(), before);
}
BENCHMARK(BM_TransferDownload50MB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

// The same download beside the minimal program of the same framing: "ratio"
// is its time over ours, the share of what the protocol allows.
void BM_TransferDownload50MBAgainstFraming(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ok) {
        state.SkipWithError("no peer");
        return;
    }
    const std::string ours = s.folder + "/down.bin";
    const std::string reference = s.folder + "/down-frame.bin";
    bool ok = true;
    qvbench::SideBySide(
        state, kBytes,
        [&] {
            std::filesystem::remove(ours);
            auto* xfr = new CFileXfr(s.conn);
            xfr->DownloadAFile(100, 0, xfrNormal, kDownloadSaveOnly, -1, s.FileAt(ours));
            s.Drive([&] { return s.conn->GetTransferCount() == 0; });
        },
        [&] { ok = qvbench::SameFraming(reference, true, kBytes) && ok; });
    if (!ok) state.SkipWithError("the same-framing reference failed");
}
BENCHMARK(BM_TransferDownload50MBAgainstFraming)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_TransferUpload50MB(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ok) {
        state.SkipWithError("no peer");
        return;
    }
    const std::string source = s.folder + "/up.bin";
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        std::vector<char> block(1 << 20, 'u');
        for (uint32_t i = 0; i < kBytes / block.size(); ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        out.write(block.data(), kBytes % block.size());
    }
    const tZOVStatus before = LinkNow(s.conn->GetLCB());
    qvbench::SideBySide(
        state, kBytes,
        [&] {
            auto* xfr = new CFileXfr(s.conn);
            xfr->UploadAFile(xfrNormal, 100, 0, s.FileAt(source), 0, 0);
            s.Drive([&] { return s.conn->GetTransferCount() == 0; });
        },
        [&] { PlainTcp(source, false); });
    LinkCounters(state, s.conn->GetLCB(), before);
}
BENCHMARK(BM_TransferUpload50MB)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

void BM_TransferUpload50MBAgainstFraming(benchmark::State& state) {
    Setup& s = TheSetup();
    if (!s.ok) {
        state.SkipWithError("no peer");
        return;
    }
    const std::string source = s.folder + "/up-frame.bin";
    {
        std::ofstream out(source, std::ios::binary | std::ios::trunc);
        std::vector<char> block(1 << 20, 'u');
        for (uint32_t i = 0; i < kBytes / block.size(); ++i) out.write(block.data(), static_cast<std::streamsize>(block.size()));
        out.write(block.data(), kBytes % block.size());
    }
    bool ok = true;
    qvbench::SideBySide(
        state, kBytes,
        [&] {
            auto* xfr = new CFileXfr(s.conn);
            xfr->UploadAFile(xfrNormal, 100, 0, s.FileAt(source), 0, 0);
            s.Drive([&] { return s.conn->GetTransferCount() == 0; });
        },
        [&] { ok = qvbench::SameFraming(source, false, kBytes) && ok; });
    if (!ok) state.SkipWithError("the same-framing reference failed");
}
BENCHMARK(BM_TransferUpload50MBAgainstFraming)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

}  // namespace
