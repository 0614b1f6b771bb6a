// Throughput of the checksums and MD5, beside zlib's crc32 on the same data.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include <zlib.h>

#include "foundation/digests.h"

namespace {

const std::string& Data(size_t size) {
    static std::string data;
    if (data.size() < size) {
        std::mt19937 gen(127);
        data.resize(size);
        for (auto& c : data) c = static_cast<char>(gen() & 0xFF);
    }
    return data;
}

void BM_CalcCRC(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    const std::string& data = Data(size);
    for (auto _ : state) benchmark::DoNotOptimize(CalcCRC(data.data(), static_cast<uint32_t>(size), 0));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// CRC-32 counts are signed 16-bit, so larger blocks go in pieces of 32767 bytes.
void BM_CalcCRC32(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    const std::string& data = Data(size);
    for (auto _ : state) {
        uint32_t acc = 0;
        for (size_t pos = 0; pos < size; pos += 32767) {
            size_t take = size - pos < 32767 ? size - pos : 32767;
            acc ^= CalcCRC32(data.data() + pos, static_cast<SHORT>(take));
        }
        benchmark::DoNotOptimize(acc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_ZlibCrc32(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    const std::string& data = Data(size);
    for (auto _ : state)
        benchmark::DoNotOptimize(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(size)));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

void BM_MD5(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    const std::string& data = Data(size);
    for (auto _ : state) {
        MD5 md5;
        md5.Update(data.data(), static_cast<uint32_t>(size));
        benchmark::DoNotOptimize(md5.Final());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

constexpr int64_t kSmall = 32767;
constexpr int64_t kLarge = 64 << 20;

BENCHMARK(BM_CalcCRC)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_CalcCRC32)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_ZlibCrc32)->Arg(kSmall)->Arg(kLarge);
BENCHMARK(BM_MD5)->Arg(kSmall)->Arg(kLarge);

}  // namespace
