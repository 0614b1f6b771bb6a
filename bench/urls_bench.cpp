// Server URLs and record streams.
//
// Decomposing and composing 100,000 server URLs, beside escaping and
// unescaping the same texts with the URI routines alone (the floor any URL
// reader and writer pays); writing and reading back 16 MiB of records, beside
// appending the same bytes to a std::vector and reading them back.

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "bench/run_length.h"
#include "bench/side_by_side.h"
#include "client/qvurl.h"
#include "client/recordstream.h"
#include "foundation/urls.h"

namespace {

// The fields vary with i by remainders of 3, 5, 7 and 4, which share no factor, so each mix of
// empty user, noUserPart, password and zero server number comes back every 420 URLs and even the
// 10,000 of the short run hold them all. For i = 15 the user is empty, noUserPart is set, there is
// no password and the number is 1234.
std::vector<std::string> SampleURLs() {
    std::vector<std::string> urls;
    const int count = static_cast<int>(qvbench::Size(100000, 10000));
    urls.reserve(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        tQVURLComponents parts;
        parts.userID = i % 3 ? "user" + std::to_string(i % 97) : "";
        parts.noUserPart = i % 5 == 0;
        // The password and the path carry characters that URL syntax reserves (colon, semicolon,
        // percent, hash), so the texts are not plain letters alone.
        parts.password = i % 7 ? "" : "p:q;r";
        parts.server = "Main Office " + std::to_string(i % 13);
        parts.serverNumber = i % 4 ? 1234 : 0;
        parts.path = "Conferences/Sales%2FMarketing/#" + std::to_string(i);
        urls.push_back(TQComposeQVURL(parts));
    }
    return urls;
}

void BM_URLDecomposeCompose(benchmark::State& state) {
    const std::vector<std::string> urls = SampleURLs();
    size_t bytes = 0;
    for (const std::string& u : urls) bytes += u.size();
    // Allocated once outside the timed parts and reused, so the reference pays for no buffer per
    // URL; the sample texts are far shorter than either buffer.
    std::vector<char> decoded(4096), encoded(8192);
    size_t sink = 0;
    qvbench::SideBySide(
        state, static_cast<int64_t>(bytes),
        [&] {
            for (const std::string& u : urls) {
                // A fresh object for each URL, so no field is left over from the one before; its
                // construction counts in the time.
                tQVURLComponents parts;
                TQDecomposeQVURL(u.c_str(), &parts);
                sink += TQComposeQVURL(parts).size();
            }
        },
        [&] {
            for (const std::string& u : urls) {
                CURLDetector::DecodeURI(u.c_str(), decoded.data(), 4095);
                CURLDetector::EncodeURI(decoded.data(), encoded.data(), static_cast<int32_t>(encoded.size()));
                sink += std::strlen(encoded.data());
            }
        });
    // Both sides add to sink, and using it here keeps the compiler from dropping the work as
    // unused.
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_URLDecomposeCompose)->Unit(benchmark::kMillisecond);

void BM_RecordStream16MiB(benchmark::State& state) {
    constexpr size_t kTotal = 16u << 20;
    std::vector<uint8_t> payload(200);
    for (size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<uint8_t>(i);
    const size_t step = CRecordStream::Step(static_cast<int32_t>(payload.size()));
    // Rounds down, so the byte count given to SideBySide is records * step and not kTotal. With a
    // step of 216, for instance, that is 77,672 records and 16,777,152 bytes.
    const size_t records = kTotal / step;
    uint64_t sink = 0;
    qvbench::SideBySide(
        state, static_cast<int64_t>(records * step),
        [&] {
            CRecordStream stream;
            for (size_t i = 0; i < records; ++i)
                stream.WriteRecord(static_cast<int32_t>(i), 0, 3, static_cast<int32_t>(payload.size()), payload.data());
            // A null from ReadRecord ends the loop. The sum takes the last payload byte, so it
            // needs a length of at least 1; here it is 200.
            int32_t id, index, type, length;
            while (const uint8_t* data = stream.ReadRecord(&id, &index, &type, &length)) sink += data[length - 1] + id;
        },
        [&] {
            // Grows without a reserve, so the reference time includes the vector's reallocations;
            // reserving first would shift the ratio.
            std::vector<uint8_t> bytes;
            for (size_t i = 0; i < records; ++i) {
                const int32_t header[4] = {static_cast<int32_t>(i), 0, 3, static_cast<int32_t>(payload.size())};
                const size_t at = bytes.size();
                // The record must fit in step: 16 bytes of header and 200 of payload, 216 in all.
                // Bytes beyond those stay zero.
                bytes.resize(at + step);
                std::memcpy(bytes.data() + at, header, sizeof header);
                std::memcpy(bytes.data() + at + sizeof header, payload.data(), payload.size());
            }
            // A fixed stride finds each header only because all payloads have the same length.
            for (size_t at = 0; at + 16 <= bytes.size(); at += step) {
                int32_t header[4];
                std::memcpy(header, bytes.data() + at, sizeof header);
                // Adds the same values as the stream side: for a length of 200 the byte at offset
                // 215 of the record, which is 199, plus the id.
                sink += bytes[at + 16 + static_cast<size_t>(header[3]) - 1] + header[0];
            }
        });
    benchmark::DoNotOptimize(sink);
}
BENCHMARK(BM_RecordStream16MiB)->Unit(benchmark::kMillisecond);

}  // namespace
