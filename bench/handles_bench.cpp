// Rates of the handle manager: making and disposing handles, resizing, locking.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/side_by_side.h"
#include "foundation/handles.h"

namespace {

// Make and dispose one handle at a time (free list reuse, no table growth).
void BM_HandleNewDispose(benchmark::State& state) {
    const uint32_t size = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        TQHandle h = TQNewHandle(size);
        benchmark::DoNotOptimize(h);
        TQDispose(&h);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleNewDispose)->Arg(0)->Arg(64)->Arg(4096);

// Make a batch of handles (the table grows), then dispose them all.
void BM_HandleBatch(benchmark::State& state) {
    const size_t count = static_cast<size_t>(state.range(0));
    std::vector<TQHandle> handles(count);
    for (auto _ : state) {
        for (auto& h : handles) h = TQNewHandle(32);
        for (auto& h : handles) TQDispose(&h);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(count));
}
BENCHMARK(BM_HandleBatch)->Arg(1000)->Arg(100000);

// Grow a handle by 16-byte appends, as packets and texts are assembled, beside
// a std::vector grown the same way. The argument is the number of appends.
void BM_HandleAppend(benchmark::State& state) {
    const char chunk[16] = "0123456789abcde";
    const int appends = static_cast<int>(state.range(0));
    qvbench::SideBySide(
        state, 0,
        [&] {
            TQHandle h = TQNewHandle(0);
            for (int i = 0; i < appends; ++i) TQPtrAndHandle(chunk, h, sizeof chunk);
            benchmark::DoNotOptimize(TQGetHandleSize(h));
            TQDispose(&h);
        },
        [&] {
            std::vector<char> v;
            for (int i = 0; i < appends; ++i) v.insert(v.end(), chunk, chunk + sizeof chunk);
            benchmark::DoNotOptimize(v.data());
        });
    state.SetItemsProcessed(state.iterations() * appends);
}
BENCHMARK(BM_HandleAppend)->Arg(256)->Arg(65536);

// Resize back and forth between two sizes.
void BM_HandleResize(benchmark::State& state) {
    TQHandle h = TQNewHandle(64);
    const uint32_t big = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        TQSetHandleSize(h, big);
        TQSetHandleSize(h, 64);
    }
    TQDispose(&h);
    state.SetItemsProcessed(state.iterations() * 2);
}
BENCHMARK(BM_HandleResize)->Arg(128)->Arg(65536);

// Lock and unlock (the most frequent pair).
void BM_HandleLockUnlock(benchmark::State& state) {
    TQHandle h = TQNewHandle(64);
    for (auto _ : state) {
        uint8_t st;
        void* p = TQLock(h, &st);
        benchmark::DoNotOptimize(p);
        TQUnLock(h, st);
    }
    TQDispose(&h);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_HandleLockUnlock);

}  // namespace
