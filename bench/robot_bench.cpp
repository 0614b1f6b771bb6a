// Trees of 10,000 small files in 500 folders through the robots against the
// test peer: downloaded by the download robot (the folder command's options:
// count first, then fetch each file by request 22) and uploaded by the upload
// robot, each beside `cp -r` of the same tree on the local disk and plain TCP
// moving the same bytes over loopback, in the same run. Reported: items a
// second of each, the ratios (the reference's time over ours) and the
// process's peak memory.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/peer_setup.h"
#include "bench/run_length.h"
#include "client/clientconn.h"
#include "client/clientobject.h"
#include "tests/support/test_home.h"
#include "transfer/downloadrobot.h"
#include "transfer/filepicker.h"
#include "transfer/uploadrobot.h"

namespace {

// 500 folders of 20 files, or 10 in a smoke run.
const int kFolders = static_cast<int>(qvbench::Size(500, 10));
constexpr int kFilesPerFolder = 20;
constexpr int kFileBytes = 512;
const int kItems = kFolders * kFilesPerFolder;
const uint64_t kTreeBytes = static_cast<uint64_t>(kItems) * kFileBytes;

std::string TreeWorld() {
    std::string w = "server version=5910\nuser name=demo password=demo\ntree path=Tree kind=folder\n";
    for (int f = 0; f < kFolders; ++f)
        for (int i = 0; i < kFilesPerFolder; ++i)
            w += "tree path=Tree/d" + std::to_string(f) + "/f" + std::to_string(i) + ".bin kind=file size=" +
                 std::to_string(kFileBytes) + " seed=0\n";
    return w;
}

struct RobotSetup : qvbench::PeerSetup<CQVClientConnObj> {
    RobotSetup() : PeerSetup(TreeWorld(), qvtest::Home()) {
        // The same tree on the local disk, for the upload and for cp -r.
        source = folder + "/source";
        std::filesystem::remove_all(source);
        const std::string block(kFileBytes, 'r');
        for (int f = 0; f < kFolders; ++f) {
            const std::string dir = source + "/Tree/d" + std::to_string(f);
            std::filesystem::create_directories(dir);
            for (int i = 0; i < kFilesPerFolder; ++i)
                std::ofstream(dir + "/f" + std::to_string(i) + ".bin", std::ios::binary) << block;
        }
        if (ok) ok = Drive([&] { return peer.Text().find("desktop obj=") != std::string::npos; });
        const size_t at = peer.Text().find("desktop obj=");
        desktop = at == std::string::npos ? 0 : static_cast<int16_t>(std::atoi(peer.Text().c_str() + at + 12));
    }
    std::string source;
    int16_t desktop = 0;
};

double Seconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CopyTree(const std::string& from, const std::string& to) {
    std::filesystem::remove_all(to);
    const std::string command = "cp -r '" + from + "' '" + to + "'";
    if (std::system(command.c_str()) != 0) std::abort();
}

// Runs ours, then cp -r and plain TCP, every iteration, and reports them.
void Report(benchmark::State& state, double ours, double copy, double tcp) {
    const double runs = static_cast<double>(state.iterations());
    state.counters["items_per_s"] = runs * kItems / ours;
    state.counters["cp_items_per_s"] = runs * kItems / copy;
    state.counters["tcp_items_per_s"] = runs * kItems / tcp;
    state.counters["ratio_cp"] = copy / ours;
    state.counters["ratio_tcp"] = tcp / ours;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_mem_kb"] = static_cast<double>(usage.ru_maxrss);
}

void BM_RobotDownloadTree(benchmark::State& state) {
    // A setup of each benchmark's own: a connection left logged in would be
    // taken for the application's by the benchmarks that follow.
    RobotSetup s;
    if (!s.ok) {
        state.SkipWithError("no peer");
        return;
    }
    double ours = 0, copy = 0, tcp = 0;
    for (auto _ : state) {
        const std::string root = s.folder + "/down";
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
        ours += Seconds([&] {
            CDownloadManager robot(s.conn, 459);
            robot.SetRootFolder(root);
            tMLItem top;
            top.fContainerID = s.desktop;
            top.fIndex = 0;
            top.fEntry.objType = 2;
            unsigned char name[8] = {4, 'T', 'r', 'e', 'e'};
            top.SetObjName(name);
            robot.Start({top});
            s.Drive([&] { return robot.IsFinished(); });
            if (robot.GetTotals().filesDone != static_cast<uint32_t>(kItems)) state.SkipWithError("files missing");
        });
        copy += Seconds([&] { CopyTree(s.source + "/Tree", s.folder + "/copy"); });
        tcp += Seconds([&] { qvbench::PlainTcp(s.folder + "/tcp.bin", true, kTreeBytes); });
    }
    Report(state, ours, copy, tcp);
}
BENCHMARK(BM_RobotDownloadTree)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_RobotUploadTree(benchmark::State& state) {
    RobotSetup s;
    if (!s.ok) {
        state.SkipWithError("no peer");
        return;
    }
    const std::string tcpSource = s.folder + "/tcp-up.bin";
    {
        std::ofstream out(tcpSource, std::ios::binary | std::ios::trunc);
        const std::string block(kFileBytes, 'u');
        for (int i = 0; i < kItems; ++i) out << block;
    }
    double ours = 0, copy = 0, tcp = 0;
    for (auto _ : state) {
        ours += Seconds([&] {
            CQVObject container(s.conn);
            container.IQVObject(0, s.desktop, 0, 1252);
            tFileErrors err = 0;
            auto* picker = new CFilePicker(&err);
            picker->SetWalkerOptions(kWalkFiles | kWalkFolders | kWalkFilesFirst);
            std::string win;
            QvPathFromNative(s.source + "/Tree", win);
            picker->AddPath(win.c_str());
            picker->AddPath("");
            CUploadManager robot(s.conn, &container, 0);
            CFileTreeWalker* walker = picker;
            robot.BeginUploading(&walker);
            delete walker;
            s.Drive([&] { return robot.IsFinished(); });
            if (robot.GetTotals().filesDone != static_cast<uint32_t>(kItems)) state.SkipWithError("files missing");
        });
        copy += Seconds([&] { CopyTree(s.source + "/Tree", s.folder + "/copy"); });
        tcp += Seconds([&] { qvbench::PlainTcp(tcpSource, false, kTreeBytes); });
    }
    Report(state, ours, copy, tcp);
}
BENCHMARK(BM_RobotUploadTree)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

}  // namespace
