// Throughput of the checksums and MD5, each beside a library doing the same work.
#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include <zlib.h>

// The reference is OpenSSL's own one-shot MD5 (deprecated in OpenSSL 3 in favour
// of EVP, whose per-call set-up would flatter us on small blocks).
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/md5.h>

#include "bench/side_by_side.h"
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

// Each beside its reference on the same data: zlib for the CRCs (CRC-16/XMODEM
// has no common library, so zlib's CRC-32 stands in as the rate to reach), and
// OpenSSL's MD5 for the digest. Sizes from 1 KiB to 16 MiB.

void BM_CalcCRC(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    const std::string& data = Data(size);
    qvbench::SideBySide(
        state, static_cast<int64_t>(size),
        [&] { benchmark::DoNotOptimize(CalcCRC(data.data(), static_cast<uint32_t>(size), 0)); },
        [&] { benchmark::DoNotOptimize(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(size))); });
}

// CRC-32 counts are signed 16-bit, so larger blocks go in pieces of 32767 bytes.
void BM_CalcCRC32(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    const std::string& data = Data(size);
    qvbench::SideBySide(
        state, static_cast<int64_t>(size),
        [&] {
            uint32_t acc = 0;
            for (size_t pos = 0; pos < size; pos += 32767) {
                size_t take = size - pos < 32767 ? size - pos : 32767;
                acc ^= CalcCRC32(data.data() + pos, static_cast<SHORT>(take));
            }
            benchmark::DoNotOptimize(acc);
        },
        [&] { benchmark::DoNotOptimize(crc32(0L, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(size))); });
}

void BM_MD5(benchmark::State& state) {
    size_t size = static_cast<size_t>(state.range(0));
    const std::string& data = Data(size);
    qvbench::SideBySide(
        state, static_cast<int64_t>(size),
        [&] {
            class MD5 md5;  // ours: OpenSSL also names a function MD5
            md5.Update(data.data(), static_cast<uint32_t>(size));
            benchmark::DoNotOptimize(md5.Final());
        },
        [&] {
            unsigned char digest[MD5_DIGEST_LENGTH];
            ::MD5(reinterpret_cast<const unsigned char*>(data.data()), size, digest);
            benchmark::DoNotOptimize(digest);
        });
}

constexpr int64_t kSmall = 1024;
constexpr int64_t kLarge = 16 << 20;

BENCHMARK(BM_CalcCRC)->Arg(kSmall)->Arg(32767)->Arg(kLarge);
BENCHMARK(BM_CalcCRC32)->Arg(kSmall)->Arg(32767)->Arg(kLarge);
BENCHMARK(BM_MD5)->Arg(kSmall)->Arg(32767)->Arg(kLarge);

}  // namespace
