// Message windows: a message whose body holds 1 MiB of text, its records as
// the server sends them (text in pieces of 1,000 bytes, the compact style
// stream, the end of data), unpacked and handed to a new message window that
// lays the body out; beside unpacking the same records only, which is the
// link's own work for every record. The ratio is the unpacking time over the
// whole load.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/editor_stage.h"
#include "bench/run_length.h"
#include "bench/side_by_side.h"
#include "client/connobject.h"
#include "document/textmeasure.h"
#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "link/records.h"
#include "objects/body.h"
#include "objects/message.h"
#include "platform/resources.h"

namespace {

constexpr size_t kPiece = 1000;
constexpr int16_t kObject = 40;
constexpr int kServerVersion = 5910;

std::vector<uint8_t> ObjData(uint16_t type, const uint8_t* bytes, size_t n, bool last) {
    std::vector<uint8_t> r(10);
    PutBE16(r.data(), static_cast<uint16_t>(kObject));
    PutBE16(r.data() + 2, type);
    PutBE16(r.data() + 8, static_cast<uint16_t>(n | (last ? 0x8000 : 0)));
    r.insert(r.end(), bytes, bytes + n);
    return r;
}

// The body's records: its text, a compact style stream of three runs (bold,
// red, plain) and the end of data.
std::vector<std::vector<uint8_t>> BodyRecords(const std::string& text) {
    std::vector<std::vector<uint8_t>> wire;
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    for (size_t at = 0; at < text.size(); at += kPiece) {
        const size_t n = std::min(kPiece, text.size() - at);
        wire.push_back(ObjData(6, bytes + at, n, at + n == text.size()));
    }
    const size_t second = text.find('\r') + 1, third = text.find('\r', second) + 1;
    const uint8_t styles[] = {0, 0, 0, 0, 0, 0, 0, 3, 0, 3,
                              0, 0, 1,
                              static_cast<uint8_t>(second >> 8), static_cast<uint8_t>(second), 2,
                              static_cast<uint8_t>(third >> 8), static_cast<uint8_t>(third), 0,
                              2, 0, 12, 2, 1, 12, 2, 0x80, 12, 0xC0, 0, 0};
    wire.push_back(ObjData(32, styles, sizeof styles, true));
    wire.push_back(ObjData(24, nullptr, 0, true));
    return wire;
}

class BenchConn : public CQVConnObject {
public:
    ~BenchConn() override { Close(); }
    void ReportAnError(int, int32_t, const unsigned char*) override {}
};

void BM_MessageBodyLoad1MiB(benchmark::State& state) {
    qvbench::HeadlessApp app;
    std::unique_ptr<CDocTextMeasurer> measurer;
    if (!gpDocTextMeasurer) {
        measurer = NewGdiTextMeasurer();
        gpDocTextMeasurer = measurer.get();
    }
    CWinResFile resources;
    resources.IByInstance(QvProgramInstance());
    CResFile* saved = gpAppResFile;
    gpAppResFile = &resources;
    TQInitTranslators();
    BenchConn conn;
    const std::string text = qvbench::MakeText(static_cast<size_t>(qvbench::Size(1 << 20, 1 << 14)));
    const std::vector<std::vector<uint8_t>> wire = BodyRecords(text);
    int64_t bytes = 0;
    for (const auto& w : wire) bytes += static_cast<int64_t>(w.size());
    tReplyData reply;
    bool whole = true;
    qvbench::SideBySide(
        state, bytes,
        [&] {
            // The open reply of a read-only message of charset 1252.
            uint8_t open[36] = {};
            open[2] = 4;
            PutBE16(open + 4, static_cast<uint16_t>(kObject));
            PutBE32(open + 12, static_cast<uint32_t>(text.size()));
            PutBE16(open + 34, 1252);
            UnpackReply(7, open, &reply, sizeof open, kServerVersion);
            auto* message = new CMessage(&conn);
            if (message->RequestMatch(7, &reply, nullptr) == 0 && message->GetBody()) {
                for (const auto& w : wire) {
                    UnpackReply(8, w.data(), &reply, static_cast<uint32_t>(w.size()), kServerVersion);
                    message->HandleObjData(&reply);
                }
                whole = whole && message->GetBody()->GetPane()->HowMuchData() == static_cast<long>(text.size());
            } else {
                whole = false;
            }
            delete message;
        },
        [&] {
            for (const auto& w : wire) {
                UnpackReply(8, w.data(), &reply, static_cast<uint32_t>(w.size()), kServerVersion);
                benchmark::DoNotOptimize(reply.bytes[10]);
            }
        });
    if (!whole) state.SkipWithError("the body did not load whole");
    gpAppResFile = saved;
    if (gpDocTextMeasurer == measurer.get()) gpDocTextMeasurer = nullptr;
}
BENCHMARK(BM_MessageBodyLoad1MiB)->Unit(benchmark::kMillisecond);

}  // namespace
