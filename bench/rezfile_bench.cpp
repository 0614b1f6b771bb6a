// Resource look-up time in a resource-fork file (look-ups go through an index of
// the map, so their cost does not grow with the number of resources). The map's 16-bit offsets hold at
// most 5,458 references, so 10,000 resources are spread over two files searched
// in turn, the way the resource chain searches its files; the single-file cases
// show the cost per file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "bench/run_length.h"
#include "foundation/handles.h"
#include "foundation/rezfmt.h"
#include "platform/locations.h"
#include "tqfile/cfile.h"

namespace {

constexpr TQOSType kType = FourCC('T', 'E', 'X', 'T');

// A committed file of `count` resources (ids 0..count-1, 16 bytes each, named),
// reopened read-only.
std::unique_ptr<CRezFmt> MakeFile(int count, const std::string& name) {
    std::string base = QvTempFolder();
    std::string win;
    if (base.empty() || !QvWinFolder(base, win)) return nullptr;
    std::string path = win + "\\" + name;
    ::unlink((base + "/" + name).c_str());
    {
        CFile* f = NewDiskFile();
        f->IByPath(path.c_str());
        CRezFmt rez;
        if (rez.CreateFile(&f, 0, 0) != 0) {
            if (f) f->Dispose();
            return nullptr;
        }
        for (int i = 0; i < count; ++i) {
            TQHandle h = TQNewHandleClr(16);
            unsigned char n[8] = {5, 'r', static_cast<unsigned char>('0' + i % 10),
                                  static_cast<unsigned char>('0' + i / 10 % 10),
                                  static_cast<unsigned char>('0' + i / 100 % 10),
                                  static_cast<unsigned char>('0' + i / 1000 % 10)};
            if (rez.AddResource(h, kType, static_cast<int16_t>(i), n) != 0) return nullptr;
        }
        if (rez.Commit() != 0) return nullptr;
    }
    CFile* f = NewDiskFile();
    f->IByPath(path.c_str());
    auto rez = std::make_unique<CRezFmt>();
    if (rez->IByFile(&f, 1) != 0) return nullptr;
    return rez;
}

// The last id of a file of N resources, beside the same look-up in a hash map of
// N handles, interleaved in one run. Counters: ns per look-up of each, and the
// ratio reference / ours (1 = as fast as the hash map); the goal is a ratio that
// does not fall as N grows.
void BM_RezLookupLast(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    auto rez = MakeFile(count, "qv-rez-bench-" + std::to_string(count) + ".rez");
    if (!rez) {
        state.SkipWithError("cannot make the file");
        return;
    }
    std::unordered_map<uint64_t, TQHandle> reference;
    for (int i = 0; i < count; ++i)
        reference.emplace((static_cast<uint64_t>(kType) << 16) | static_cast<uint16_t>(i), rez->GetResource(kType, static_cast<int16_t>(i)));
    const int16_t last = static_cast<int16_t>(count - 1);
    const uint64_t lastKey = (static_cast<uint64_t>(kType) << 16) | static_cast<uint16_t>(last);
    constexpr int kRounds = 256;
    double oursNs = 0, referenceNs = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        for (int k = 0; k < kRounds; ++k) benchmark::DoNotOptimize(rez->GetResource(kType, last));
        auto t1 = std::chrono::steady_clock::now();
        for (int k = 0; k < kRounds; ++k) {
            auto it = reference.find(lastKey);
            benchmark::DoNotOptimize(it->second);
        }
        auto t2 = std::chrono::steady_clock::now();
        oursNs += std::chrono::duration<double, std::nano>(t1 - t0).count();
        referenceNs += std::chrono::duration<double, std::nano>(t2 - t1).count();
    }
    const double lookups = static_cast<double>(state.iterations()) * kRounds;
    state.counters["ours_ns"] = oursNs / lookups;
    state.counters["hashmap_ns"] = referenceNs / lookups;
    state.counters["ratio"] = oursNs > 0 ? referenceNs / oursNs : 0;
}
BENCHMARK(BM_RezLookupLast)->Arg(50)->Arg(500)->Arg(qvbench::Size(5000, 1000));

// A miss searches every reference of the type.
void BM_RezLookupMiss(benchmark::State& state) {
    auto rez = MakeFile(int(qvbench::Size(5000, 1000)), "qv-rez-bench-miss.rez");
    if (!rez) {
        state.SkipWithError("cannot make the file");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(rez->GetResource(kType, 30000));
}
BENCHMARK(BM_RezLookupMiss);

// 10,000 resources in two files of 5,000: every id looked up once per iteration
// (first file, then the second, as the chain does).
void BM_RezLookupAll10000(benchmark::State& state) {
    const int perFile = int(qvbench::Size(5000, 1000));
    auto a = MakeFile(perFile, "qv-rez-bench-a.rez");
    auto b = MakeFile(perFile, "qv-rez-bench-b.rez");
    if (!a || !b) {
        state.SkipWithError("cannot make the files");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 2 * perFile; ++i) {
            int16_t id = static_cast<int16_t>(i % perFile);
            TQHandle h = i < perFile ? a->GetResource(kType, id) : 0;
            if (!h) h = b->GetResource(kType, id);
            benchmark::DoNotOptimize(h);
        }
    }
    state.SetItemsProcessed(state.iterations() * 2 * perFile);
}
BENCHMARK(BM_RezLookupAll10000)->Unit(benchmark::kMillisecond);

// Named look-up of the last resource (names compared ignoring case).
void BM_RezNamedLookup(benchmark::State& state) {
    auto rez = MakeFile(1000, "qv-rez-bench-named.rez");
    if (!rez) {
        state.SkipWithError("cannot make the file");
        return;
    }
    unsigned char n[8] = {5, 'R', '9', '9', '9', '0'};
    for (auto _ : state) benchmark::DoNotOptimize(rez->GetNamedResource(kType, n));
}
BENCHMARK(BM_RezNamedLookup);

}  // namespace
