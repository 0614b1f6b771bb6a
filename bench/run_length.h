// How long and on how much the benchmarks run. A plain run of qvbench measures.
// With QV_BENCH_SMOKE=1 (set by .ci/run, which runs every benchmark once in the
// sanitized build to check that each still runs to its end) every benchmark runs
// briefly on a small input instead, and its figures mean nothing.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace qvbench {

inline bool Smoke() {
    static const bool smoke = [] {
        const char* v = std::getenv("QV_BENCH_SMOKE");
        return v != nullptr && *v != '\0' && std::strcmp(v, "0") != 0;
    }();
    return smoke;
}

// The least time a benchmark that needs long runs for a steady figure runs for:
// `seconds`, or next to nothing in a smoke run.
inline double MinTime(double seconds) { return Smoke() ? 0.01 : seconds; }

// A benchmark's input size: `full`, or `smoke` in a smoke run.
inline int64_t Size(int64_t full, int64_t smoke) { return Smoke() ? smoke : full; }

}  // namespace qvbench
