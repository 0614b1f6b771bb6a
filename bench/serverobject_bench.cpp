// Server objects taking rows and field records.
// - BM_ClientObjectRows: 100,000 fat rows of 200 bytes (as the link delivers
//   them) into a client object with one listener, beside unpacking the same
//   records only, which is what the raw link does for every record.
// - BM_CopyRec: the field-record stream of those rows, cut into packets,
//   reassembled by CopyRec, beside memcpy of the same bytes.
// - BM_ClientObjectRowsOverLoopback: the test peer sends those rows over
//   loopback TCP into a logged-in connection's client object with one
//   listener, beside a bare link taking the same records from a second peer;
//   each iteration opens once on each and waits for the end of data.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "bench/object_views.h"
#include "bench/run_length.h"
#include "bench/fieldrecords.h"
#include "bench/loopback_peer.h"
#include "bench/side_by_side.h"
#include "client/clientobject.h"
#include "client/connobject.h"
#include "client/hostorder.h"
#include "client/mldatasource.h"
#include "client/servobject.h"
#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "link/records.h"

namespace {

const int kRows = static_cast<int>(qvbench::Size(100000, 10000));
constexpr int kRowBytes = 200;
constexpr int kServerVersion = 5600;

// The field records of one row: the list entry (field 2), the object name and
// a raw field that brings the row to kRowBytes.
std::vector<uint8_t> RowFields(int row) {
    std::vector<uint8_t> f;
    std::vector<uint8_t> entry(16, 0);
    entry[0] = 4;
    qvbench::AppendField(&f, 2, 121, entry);
    std::vector<uint8_t> name = {6, 'r', 'o', 'w', static_cast<uint8_t>('0' + row % 10), 'x', 'y'};
    qvbench::AppendField(&f, 8010, 0, name);
    qvbench::AppendField(&f, 1100, 122, std::vector<uint8_t>(static_cast<size_t>(kRowBytes) - f.size() - 6, 0x5A));
    return f;
}

// Reply-8 payloads of fat list info for container 21, as the server sends them.
const std::vector<std::vector<uint8_t>>& Wire() {
    static const std::vector<std::vector<uint8_t>> wire = [] {
        std::vector<std::vector<uint8_t>> all;
        all.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            std::vector<uint8_t> fields = RowFields(i);
            std::vector<uint8_t> r(10);
            PutBE16(r.data(), 21);
            PutBE16(r.data() + 2, 44);
            PutBE16(r.data() + 4, static_cast<uint16_t>(i));
            PutBE16(r.data() + 8, static_cast<uint16_t>(fields.size() | 0x8000));
            r.insert(r.end(), fields.begin(), fields.end());
            all.push_back(std::move(r));
        }
        return all;
    }();
    return wire;
}

class CountingView : public CQVPObjListener {
public:
    void NewItems(const int32_t*, int32_t count) override { rows += count; }
    void AllItemsIn() override { ++ends; }
    int64_t rows = 0;
    int64_t ends = 0;
};

// An open reply for container `id` whose window info says rows follow.
tReplyData ContainerOpenReply(int16_t id) {
    uint8_t open[36] = {};
    open[2] = 2;
    PutBE16(open + 4, static_cast<uint16_t>(id));
    open[9] = 1;  // rows follow
    tReplyData o;
    UnpackReply(7, open, &o, sizeof open, kServerVersion);
    return o;
}

void BM_ClientObjectRows(benchmark::State& state) {
    TQInitTranslators();
    const auto& wire = Wire();
    int64_t bytes = 0;
    for (const auto& w : wire) bytes += static_cast<int64_t>(w.size());
    tReplyData reply;
    qvbench::SideBySide(
        state, bytes,
        [&] {
            CQVObject obj(nullptr);
            tReplyData o = ContainerOpenReply(0);
            obj.RequestMatch(7, &o, nullptr);
            CountingView view;
            obj.AddListener(&view, &obj);
            for (const auto& w : wire) {
                UnpackReply(8, w.data(), &reply, static_cast<uint32_t>(w.size()), kServerVersion);
                obj.HandleObjData(&reply);
            }
            obj.FlushNewItemBufferToPanes();
            benchmark::DoNotOptimize(view.rows);
            obj.RemoveListener(&view);
        },
        [&] {
            for (const auto& w : wire) {
                UnpackReply(8, w.data(), &reply, static_cast<uint32_t>(w.size()), kServerVersion);
                benchmark::DoNotOptimize(reply.bytes[10]);
            }
        });
}
BENCHMARK(BM_ClientObjectRows)->Unit(benchmark::kMillisecond);

class Sink : public CQVServObject {
public:
    Sink() : CQVServObject(nullptr) {}
    int64_t got = 0;
};

void BM_CopyRec(benchmark::State& state) {
    std::vector<uint8_t> stream;
    for (int i = 0; i < kRows; ++i) {
        std::vector<uint8_t> f = RowFields(i);
        stream.insert(stream.end(), f.begin(), f.end());
    }
    constexpr size_t kPacket = kZOVMaxRecord - 10;
    std::vector<uint8_t> copy(kZOVMaxRecord);
    qvbench::SideBySide(
        state, static_cast<int64_t>(stream.size()),
        [&] {
            Sink sink;
            int64_t records = 0;
            for (size_t at = 0; at < stream.size(); at += kPacket) {
                size_t n = std::min(kPacket, stream.size() - at);
                sink.NextPacket(0, stream.data() + at, static_cast<int32_t>(n), at + n == stream.size());
                int16_t id;
                int32_t index, length;
                const uint8_t* data;
                int last;
                while (sink.CopyRec(&id, &index, &data, &length, &last)) records += length;
            }
            benchmark::DoNotOptimize(records);
        },
        [&] {
            for (size_t at = 0; at < stream.size(); at += kPacket) {
                size_t n = std::min(kPacket, stream.size() - at);
                std::memcpy(copy.data(), stream.data() + at, n);
                benchmark::DoNotOptimize(copy.data());
            }
        });
}
BENCHMARK(BM_CopyRec)->Unit(benchmark::kMillisecond);

void BM_ClientObjectRowsOverLoopback(benchmark::State& state) {
    constexpr int16_t kContainer = 21;
    const std::string serve = "serve-rows " + std::to_string(kContainer) + " " + std::to_string(kRows) +
                              " size=" + std::to_string(kRowBytes) + " times=1000000\n";
    ZOVRegisterTCPPorts();
    CQVConnObject::Initialize(10);
    TQInitTranslators();
    qvbench::LoopbackPeer rawPeer, objPeer;
    if (!rawPeer.Start("handshake\n" + serve) ||
        !objPeer.Start("handshake version=5909\nlogin\nlogin-reply version=5909\n" + serve)) {
        state.SkipWithError("cannot start qvpeer beside qvbench");
        return;
    }
    tLinkCB* raw = nullptr;
    if (!qvbench::OpenRaw(rawPeer, &raw)) {
        state.SkipWithError("the bare link did not connect");
        return;
    }
    CQVConnObject* conn = qvbench::LoggedInConnection(objPeer);
    if (!conn) {
        state.SkipWithError("the connection did not log in");
        ZOVDispose(raw);
        return;
    }
    int64_t bytes = 0;
    for (const auto& w : Wire()) bytes += static_cast<int64_t>(w.size());
    bool ok = true;
    // The rows go to the object's one listener here, not into a window: a
    // folder window that cannot open on this headless run would let the
    // object go on a later idle pass while the run still fills it.
    qvbench::ScopedObjectViews views;
    ClientObjectViews() = {};
    tReqData open{};
    HostPut16(open.bytes, kContainer);
    uint8_t rec[kZOVMaxRecord] = {};
    qvbench::SideBySide(
        state, bytes,
        [&] {
            // A fresh object each time, so that every run fills a new list.
            auto* obj = new CQVObject(conn);
            tReplyData o = ContainerOpenReply(kContainer);
            obj->RequestMatch(7, &o, nullptr);
            CountingView view;
            obj->AddListener(&view, obj);
            ok = ok && conn->SendZOV(7, &open, false) == 0;
            for (int idle = 0; ok && view.ends == 0;) {
                int64_t before = view.rows;
                if (CQVConnObject::Idle(2)) ok = false;
                if (view.rows == before) qvbench::Rest(&idle);
                else idle = 0;
            }
            benchmark::DoNotOptimize(view.rows);
            // Gone without a close: the peer serves opens only.
            obj->Reset();
            obj->RemoveListener(&view);
            delete obj;
        },
        [&] {
            ok = ok && ZOVSend(raw, 7, open.bytes, 0) == 0;
            for (int idle = 0; ok;) {
                int code = 0, isReply = 0;
                if (ZOVReceive(raw, &code, rec, &isReply)) ok = false;
                if (code == 8) {
                    idle = 0;
                    if (HostGet16(rec + 2) == 24) break;
                } else if (!code) {
                    qvbench::Rest(&idle);
                }
            }
        });
    if (!ok) state.SkipWithError("the rows did not all come");
    conn->DeleteMe(&conn);
    ZOVClose(raw);
    ZOVDispose(raw);
}
BENCHMARK(BM_ClientObjectRowsOverLoopback)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

}  // namespace
