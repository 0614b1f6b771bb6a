// Sequential read and write throughput of a 16 MB file through CDiskFile (with the
// program's read-buffer settings) beside plain read/write with the same block size.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/locations.h"
#include "tqfile/cdiskfile.h"

namespace {

// Size of the shared test file, 16,777,216 bytes. It must stay a multiple of the 1 MiB fill block
// and of each benchmark's block size, because the write loops count in whole blocks: 65536 goes in
// exactly 256 times, while an odd size would make the last write run past the end.
constexpr size_t kFileSize = 16 * 1024 * 1024;

// One file under two names: native for the plain system calls, win for CDiskFile::IByPath.
// Building it writes the contents that the read benchmarks need, and destroying it removes the
// file.
struct BenchFile {
    std::string native, win;
    BenchFile() {
        std::string base = QvTempFolder();
        if (base.empty()) base = "/tmp";
        native = base + "/qv-diskfile-bench.bin";
        QvWinFolder(base, win);
        win += "\\qv-diskfile-bench.bin";
        int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<char> block(1 << 20, 'x');
        for (size_t i = 0; i < kFileSize; i += block.size())
            if (::write(fd, block.data(), block.size()) < 0) break;
        ::close(fd);
        // These are static settings of CDiskFile, so they are made once here, before a benchmark
        // opens its first file. With 16324 as the buffer size, blocks of 512 and 8192 bytes are
        // smaller than the buffer and 65536 is larger.
        CDiskFile::SetBufferLimit(0xA0000);
        CDiskFile::SetBufferSize(16324);
    }
    ~BenchFile() { unlink(native.c_str()); }
};

// Built on first use, so the first benchmark to run pays for the fill outside its timed loop. The
// others reuse the same file.
BenchFile& File() {
    static BenchFile f;
    return f;
}

void BM_DiskFileRead(benchmark::State& state) {
    BenchFile& bf = File();
    const LONG block = static_cast<LONG>(state.range(0));
    std::vector<char> buf(static_cast<size_t>(block));
    for (auto _ : state) {
        CDiskFile f;
        f.IByPath(bf.win.c_str());
        if (f.Open(fsRead, shareReadWrite) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        for (;;) {
            // Read changes n, so it is set back to the full block on each pass. A count of zero
            // ends the file.
            LONG n = block;
            if (f.Read(buf.data(), &n) != 0 || n == 0) break;
        }
        f.Close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

void BM_PlainRead(benchmark::State& state) {
    BenchFile& bf = File();
    const size_t block = static_cast<size_t>(state.range(0));
    std::vector<char> buf(block);
    for (auto _ : state) {
        int fd = ::open(bf.native.c_str(), O_RDONLY);
        while (::read(fd, buf.data(), block) > 0) {
        }
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

void BM_DiskFileWrite(benchmark::State& state) {
    BenchFile& bf = File();
    const LONG block = static_cast<LONG>(state.range(0));
    std::vector<char> buf(static_cast<size_t>(block), 'w');
    for (auto _ : state) {
        CDiskFile f;
        f.IByPath(bf.win.c_str());
        if (f.Open(fsWrite, shareDenyAll) != 0) {
            state.SkipWithError("open failed");
            return;
        }
        for (size_t done = 0; done < kFileSize; done += static_cast<size_t>(block)) f.Write(buf.data(), block);
        f.Close();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

void BM_PlainWrite(benchmark::State& state) {
    BenchFile& bf = File();
    const size_t block = static_cast<size_t>(state.range(0));
    std::vector<char> buf(block, 'w');
    for (auto _ : state) {
        // Opened without O_TRUNC, so the blocks overwrite the existing 16 MiB in place and the
        // length stays as the read benchmarks expect.
        int fd = ::open(bf.native.c_str(), O_WRONLY);
        for (size_t done = 0; done < kFileSize; done += block)
            if (::write(fd, buf.data(), block) < 0) break;
        ::close(fd);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(kFileSize));
}

// Both classes of benchmark use the same three block sizes, so each CDiskFile row has a plain row
// to compare with.
BENCHMARK(BM_DiskFileRead)->Arg(512)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRead)->Arg(512)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DiskFileWrite)->Arg(512)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainWrite)->Arg(512)->Arg(8192)->Arg(65536)->Unit(benchmark::kMillisecond);

}  // namespace
