// Resource look-up time in a resource-fork file. The map's 16-bit offsets hold at
// most 5,458 references, so 10,000 resources are spread over two files searched
// in turn, the way the resource chain searches its files; the single-file cases
// show the cost per file.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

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

// The last id of a file: the worst case of the linear search; loaded once, so the
// loop measures the look-up only.
void BM_RezLookupLast(benchmark::State& state) {
    int count = static_cast<int>(state.range(0));
    auto rez = MakeFile(count, "qv-rez-bench-" + std::to_string(count) + ".rez");
    if (!rez) {
        state.SkipWithError("cannot make the file");
        return;
    }
    int16_t last = static_cast<int16_t>(count - 1);
    rez->GetResource(kType, last);
    for (auto _ : state) benchmark::DoNotOptimize(rez->GetResource(kType, last));
}
BENCHMARK(BM_RezLookupLast)->Arg(100)->Arg(1000)->Arg(5000);

// A miss searches every reference of the type.
void BM_RezLookupMiss(benchmark::State& state) {
    auto rez = MakeFile(5000, "qv-rez-bench-miss.rez");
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
    auto a = MakeFile(5000, "qv-rez-bench-a.rez");
    auto b = MakeFile(5000, "qv-rez-bench-b.rez");
    if (!a || !b) {
        state.SkipWithError("cannot make the files");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 10000; ++i) {
            int16_t id = static_cast<int16_t>(i % 5000);
            TQHandle h = i < 5000 ? a->GetResource(kType, id) : 0;
            if (!h) h = b->GetResource(kType, id);
            benchmark::DoNotOptimize(h);
        }
    }
    state.SetItemsProcessed(state.iterations() * 10000);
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
