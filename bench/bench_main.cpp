// Entry point of the benchmarks: the program's classes are registered as at the
// program's start-up, then the benchmarks run.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/registration.h"

int main(int argc, char** argv) {
    if (!RegisterSubsystems()) {
        std::fprintf(stderr, "qvbench: a class or handler was registered twice\n");
        return 2;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
