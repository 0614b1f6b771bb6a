// Throughput of the link's packet checksums and scrambling, each beside zlib's
// CRC-32 over the same bytes as the rate to reach (the link's own checksums have
// no common library). A framed link packet is 1 KiB; 64 KiB shows the rate of
// the loops themselves once their set-up is spread out.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <zlib.h>

#include "bench/side_by_side.h"
#include "link/checksum.h"

namespace {

std::vector<uint8_t> Bytes(size_t size) {
    std::vector<uint8_t> data(size);
    std::mt19937 gen(4711);
    for (auto& b : data) b = static_cast<uint8_t>(gen());
    return data;
}

// Runs one function beside zlib, each on the same packets: a run covers 16 KiB
// in packets of the benchmark's size, so that the clock is read once per run
// and not once per 1 KiB packet. The scrambling forms rescramble the same
// buffer each time, which costs what scrambling a fresh packet costs.
template <class Fn>
void Beside(benchmark::State& state, Fn&& fn) {
    const auto size = static_cast<uint32_t>(state.range(0));
    const uint32_t packets = size < 16384 ? 16384 / size : 1;
    std::vector<uint8_t> data = Bytes(size_t{size} * packets);
    qvbench::SideBySide(
        state, int64_t{size} * packets,
        [&] {
            for (uint32_t k = 0; k < packets; ++k) fn(data.data() + size_t{k} * size, size);
        },
        [&] {
            uLong crc = 0;
            for (uint32_t k = 0; k < packets; ++k) crc ^= crc32(0L, data.data() + size_t{k} * size, size);
            benchmark::DoNotOptimize(crc);
        });
}

void BM_LinkCalcCRC4(benchmark::State& state) {
    Beside(state, [](uint8_t* p, uint32_t n) { benchmark::DoNotOptimize(CalcCRC4(p, n)); });
}

void BM_LinkCalcCRC4e(benchmark::State& state) {
    uint32_t key = kZOVScrambleStart;
    Beside(state, [&](uint8_t* p, uint32_t n) { benchmark::DoNotOptimize(CalcCRC4e(p, n, &key)); });
}

void BM_LinkCalcCS4(benchmark::State& state) {
    Beside(state, [](uint8_t* p, uint32_t n) { benchmark::DoNotOptimize(CalcCS4(p, n)); });
}

void BM_LinkCalcCS4e(benchmark::State& state) {
    uint32_t key = kZOVScrambleStart;
    Beside(state, [&](uint8_t* p, uint32_t n) { benchmark::DoNotOptimize(CalcCS4e(p, n, &key)); });
}

void BM_LinkCopyPktCRC(benchmark::State& state) {
    uint32_t key = kZOVScrambleStart;
    std::vector<uint8_t> out(static_cast<size_t>(state.range(0)));
    Beside(state, [&](uint8_t* p, uint32_t n) {
        CopyPktCRC(p, out.data(), n, &key);
        benchmark::DoNotOptimize(out.data());
    });
}

constexpr int64_t kPacket = 1024;
constexpr int64_t kLarge = 64 << 10;

BENCHMARK(BM_LinkCalcCRC4)->Arg(kPacket)->Arg(kLarge);
BENCHMARK(BM_LinkCalcCRC4e)->Arg(kPacket)->Arg(kLarge);
BENCHMARK(BM_LinkCalcCS4)->Arg(kPacket)->Arg(kLarge);
BENCHMARK(BM_LinkCalcCS4e)->Arg(kPacket)->Arg(kLarge);
BENCHMARK(BM_LinkCopyPktCRC)->Arg(kPacket)->Arg(kLarge);

}  // namespace
