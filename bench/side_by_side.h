// Runs our code and a reference implementation of the same work alternately in
// every iteration of one benchmark, timing each, and reports how they compare:
// the counter "ratio" is the reference's time over ours (above 1: ours is
// faster), "ours_per_s" and "ref_per_s" the rates of each. Both sides meet the
// same caches and the same machine load, so the ratio holds even on a busy
// machine where absolute figures do not.
#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>

namespace qvbench {

template <class Ours, class Reference>
void SideBySide(benchmark::State& state, int64_t bytesPerRun, Ours&& ours, Reference&& reference) {
    using Clock = std::chrono::steady_clock;
    double oursSeconds = 0;
    double referenceSeconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        ours();
        const auto middle = Clock::now();
        reference();
        const auto end = Clock::now();
        oursSeconds += std::chrono::duration<double>(middle - start).count();
        referenceSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double runs = static_cast<double>(state.iterations());
    if (oursSeconds > 0 && referenceSeconds > 0) {
        state.counters["ratio"] = referenceSeconds / oursSeconds;
        state.counters["ours_per_s"] = runs / oursSeconds;
        state.counters["ref_per_s"] = runs / referenceSeconds;
    }
    if (bytesPerRun > 0) state.SetBytesProcessed(state.iterations() * bytesPerRun);
}

}  // namespace qvbench
