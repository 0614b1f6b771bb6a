// The folder window filling with a large folder, as the rows arrive from the
// server (reply-8 records of fat list info unpacked by the link layer):
//
//   BM_FolderFill/N   ours: a conference of N rows (8,000, 16,000 and 32,000:
//                     a row's index on the wire is a 16-bit number, so a
//                     container holds at most 32,767) opened in the folder
//                     window of a headless
//                     application: the first batch of rows painted
//                     ("first_paint_ms"), then every row taken and the end of
//                     data handled, which sorts the table by its sort column
//                     ("all_in_ms"); "bytes_per_row" is the heap the rows cost
//                     (list data, row map and the table's own records), and
//                     "all_in_ns_per_nlogn" the all-in time over n log2 n,
//                     which stays flat while the growth is no faster than
//                     n log n; "end_sort_ms" the end of data alone (the
//                     table's sort and repaint), "end_sort_min_ms" its
//                     fastest run (the first pays for fresh pages of the
//                     sort's work space, and a loaded machine for some more)
//                     and "end_ns_per_nlogn" that over n log2 n, flat from
//                     8,000 to 32,000 rows while the end of data grows no
//                     faster than n log n. Reference: std::stable_sort
//                     of the same N sort keys (the rows' dates) in the same
//                     run; "ratio" is the reference's time over the end of
//                     data's.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "bench/object_views.h"
#include "bench/fieldrecords.h"
#include "bench/headless_app.h"
#include "client/clientobject.h"
#include "client/enclosingwind.h"
#include "client/mldatasource.h"
#include "folders/messagelist.h"
#include "folders/messagelisttable.h"
#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "link/records.h"
#include "platform/winuser.h"

namespace {

constexpr int kServerVersion = 5600;
constexpr int16_t kFolderID = 21;

std::vector<uint8_t> Text(const std::string& s) {
    std::vector<uint8_t> v(1, static_cast<uint8_t>(s.size()));
    v.insert(v.end(), s.begin(), s.end());
    return v;
}

uint32_t DateOf(int row) { return 0xD0000000u + static_cast<uint32_t>((static_cast<uint64_t>(row) * 2654435761u) % 5000000u); }

// Reply-8 records of one folder's rows: a message with a date, a name and a
// subject each.
std::vector<std::vector<uint8_t>> Wire(int rows) {
    std::vector<std::vector<uint8_t>> all;
    all.reserve(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        std::vector<uint8_t> f;
        std::vector<uint8_t> entry(16, 0);
        entry[0] = 4;
        PutBE32(entry.data() + 2, DateOf(i));
        entry[6] = static_cast<uint8_t>(i % 3 == 0 ? 0x80 : 0);
        qvbench::AppendField(&f, 2, 121, entry);
        qvbench::AppendField(&f, 8010, 0, Text("Author " + std::to_string(i % 97)));
        qvbench::AppendField(&f, 9, 0, Text("Subject of message " + std::to_string(i)));
        std::vector<uint8_t> r(10);
        PutBE16(r.data(), static_cast<uint16_t>(kFolderID));
        PutBE16(r.data() + 2, 44);
        PutBE16(r.data() + 4, static_cast<uint16_t>(i));
        PutBE16(r.data() + 8, static_cast<uint16_t>(f.size() | 0x8000));
        r.insert(r.end(), f.begin(), f.end());
        all.push_back(std::move(r));
    }
    return all;
}

folders::CMessageList* gWindow = nullptr;

int MakeWindow(CQVObject* object, int code, tReplyData* reply, CQVSendReply* request) {
    gWindow = new folders::CMessageList;
    return gWindow->IMessageList(object, request, reply);
}

void Paint() {
    if (!gWindow || !gWindow->GetDirectedWind()) return;
    HWND hwnd = gWindow->GetDirectedWind()->GetWindHnd();
    InvalidateRect(hwnd, nullptr, TRUE);
    UpdateWindow(hwnd);
}

void BM_FolderFill(benchmark::State& state) {
    TQInitTranslators();
    qvbench::HeadlessApp app;
    const int rows = static_cast<int>(state.range(0));
    const auto wire = Wire(rows);
    std::vector<uint32_t> keys(static_cast<size_t>(rows));
    for (int i = 0; i < rows; ++i) keys[static_cast<size_t>(i)] = DateOf(i);
    qvbench::ScopedObjectViews views;
    ClientObjectViews().makeMessageList = MakeWindow;
    using Clock = std::chrono::steady_clock;
    double firstPaint = 0, allIn = 0, sortTime = 0, reference = 0, bytesPerRow = 0;
    double fastestEnd = 0, fastestReference = 0;
    tReplyData reply;
    for (auto _ : state) {
        const size_t heapBefore = mallinfo2().uordblks;
        const auto start = Clock::now();
        {
            CQVObject obj(nullptr);
            uint8_t open[36] = {};
            open[2] = 1;  // a conference
            PutBE16(open + 4, static_cast<uint16_t>(kFolderID));
            PutBE16(open + 10, static_cast<uint16_t>(std::min(rows, 32767)));
            PutBE16(open + 12, 40);
            PutBE16(open + 14, 40);
            PutBE16(open + 16, 400);
            PutBE16(open + 18, 640);
            tReplyData o;
            UnpackReply(7, open, &o, sizeof open, kServerVersion);
            obj.RequestMatch(7, &o, nullptr);
            bool painted = false;
            for (const auto& w : wire) {
                UnpackReply(8, w.data(), &reply, static_cast<uint32_t>(w.size()), kServerVersion);
                obj.HandleObjData(&reply);
                auto* table = gWindow ? static_cast<folders::CMessageListTable*>(gWindow->GetUpperList()) : nullptr;
                if (!painted && table && table->GetRows() > 0) {
                    Paint();
                    painted = true;
                    firstPaint += std::chrono::duration<double>(Clock::now() - start).count();
                }
            }
            uint8_t end[10] = {};
            PutBE16(end, static_cast<uint16_t>(kFolderID));
            PutBE16(end + 2, 24);
            PutBE16(end + 8, 0x8000);
            UnpackReply(8, end, &reply, sizeof end, kServerVersion);
            const auto sortStart = Clock::now();
            obj.HandleObjData(&reply);
            const double endTime = std::chrono::duration<double>(Clock::now() - sortStart).count();
            sortTime += endTime;
            if (fastestEnd == 0 || endTime < fastestEnd) fastestEnd = endTime;
            Paint();
            allIn += std::chrono::duration<double>(Clock::now() - start).count();
            bytesPerRow += static_cast<double>(mallinfo2().uordblks - heapBefore) / rows;
            if (gWindow) gWindow->Destroy();
            gWindow = nullptr;
        }
        const auto refStart = Clock::now();
        std::vector<int32_t> order(static_cast<size_t>(rows));
        for (int i = 0; i < rows; ++i) order[static_cast<size_t>(i)] = i;
        std::stable_sort(order.begin(), order.end(),
                         [&](int32_t a, int32_t b) { return keys[static_cast<size_t>(a)] < keys[static_cast<size_t>(b)]; });
        benchmark::DoNotOptimize(order.data());
        const double referenceTime = std::chrono::duration<double>(Clock::now() - refStart).count();
        reference += referenceTime;
        if (fastestReference == 0 || referenceTime < fastestReference) fastestReference = referenceTime;
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["first_paint_ms"] = 1000 * firstPaint / runs;
    state.counters["all_in_ms"] = 1000 * allIn / runs;
    state.counters["ref_sort_ms"] = 1000 * reference / runs;
    state.counters["end_sort_ms"] = 1000 * sortTime / runs;
    state.counters["ratio"] = reference / sortTime;
    state.counters["bytes_per_row"] = bytesPerRow / runs;
    state.counters["all_in_ns_per_nlogn"] = 1e9 * allIn / runs / (rows * std::log2(static_cast<double>(rows)));
    state.counters["ref_ns_per_nlogn"] = 1e9 * reference / runs / (rows * std::log2(static_cast<double>(rows)));
    const double nlogn = rows * std::log2(static_cast<double>(rows));
    state.counters["end_sort_min_ms"] = 1000 * fastestEnd;
    state.counters["end_ns_per_nlogn"] = 1e9 * fastestEnd / nlogn;
    state.counters["ref_min_ns_per_nlogn"] = 1e9 * fastestReference / nlogn;
}
BENCHMARK(BM_FolderFill)->Arg(8000)->Arg(16000)->Arg(32000)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace
