// List data: a folder of 100,000 list items (threads, "Re"/"Fwd" subjects,
// dates, flags, sizes), each beside a reference doing the same work on plain
// structs in the same run ("ratio" = reference time over ours; above 1 ours is
// faster).
//
//   BM_ListSort    ours: the table's row map sorted through the list data
//                  source's CompareCellData by subject (8, trimmed of reply
//                  prefixes), date (2), flag (9, status weight) or size (6);
//                  reference: std::stable_sort of the row numbers on the same
//                  keys computed beforehand into plain structs.
//   BM_ListGroup   ours: the row map grouped by thread (column 8: thread keys,
//                  else trimmed subjects) and sorted by date inside; reference:
//                  std::stable_sort of plain structs by the same group key and
//                  date.
//   BM_ListFill    ours: 100,000 rows stored with SetMLItem into a new list;
//                  reference: the same bytes appended to a std::vector.
//                  "bytes_per_row" is the store's memory per row.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "bench/side_by_side.h"
#include "client/mldatasource.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "foundation/sysservices.h"
#include "framework/tables/rowmap.h"
#include "platform/resources.h"

namespace {

constexpr int32_t kRows = 100000;

// The keys of one row as a program holding plain structs would keep them.
struct PlainRow {
    std::string subject;  // trimmed
    bool threaded;
    int64_t thread;
    uint32_t date;
    int32_t weight;
    int32_t kilobytes;
};

int CompareText(const std::string& a, const std::string& b) {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        const int x = std::toupper(static_cast<unsigned char>(a[i]));
        const int y = std::toupper(static_cast<unsigned char>(b[i]));
        if (x != y) return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

class Folder {
public:
    Folder() {
        resources_.IByInstance(QvProgramInstance());
        saved_ = gpAppResFile;
        gpAppResFile = &resources_;
        // The list's first construction loads the reply prefixes that TrimSubj uses.
        data_.reset(new CMessageListData(kMLDefaultRoom, nullptr));
        std::mt19937 random(11);
        items_.resize(kRows);
        plain_.resize(kRows);
        static const char* const kPrefixes[] = {"", "Re: ", "Fwd: ", "Re:", "Fwd[2]: "};
        for (int32_t i = 0; i < kRows; ++i) {
            tMLItem& item = items_[static_cast<size_t>(i)];
            item.fIndex = static_cast<int16_t>(i);
            item.fEntry.objType = 4;
            item.fEntry.date = 0xB0000000u + static_cast<uint32_t>(random() % 50000000);
            static const uint16_t kStatus[] = {0, 0x80, 0x08, 0x28, 0x90, 0x2000};
            item.SetStatus(kStatus[random() % 6]);
            item.fEntry.sizeWord = static_cast<int16_t>(static_cast<int>(random() % 5000) - 100);
            const uint32_t topic = static_cast<uint32_t>(random() % 20000);
            const std::string subject = std::string(kPrefixes[random() % 5]) + "Topic number " + std::to_string(topic);
            item.SetMLStr(kFieldSubject, subject.data(), static_cast<int32_t>(subject.size()));
            const std::string name = "Sender " + std::to_string(random() % 300);
            item.SetMLStr(kFieldObjName, name.data(), static_cast<int32_t>(name.size()));
            const bool threaded = random() % 4 != 0;
            if (threaded) {
                uint8_t id[8] = {0, 0, 0, 1, 0, 0, 0, 0};
                id[6] = static_cast<uint8_t>(topic >> 8);
                id[7] = static_cast<uint8_t>(topic);
                item.SetMLBytes(kFieldThread, id, 8);
            }
            const uint8_t flags[2] = {static_cast<uint8_t>(random()), 0};
            item.MungeFieldData(kFieldFlags37, flags, 2, kFieldBytes);

            Str255 s, trimmed;
            s[0] = static_cast<unsigned char>(subject.size());
            std::memcpy(s + 1, subject.data(), subject.size());
            TrimSubj(s, trimmed);
            plain_[static_cast<size_t>(i)] =
                PlainRow{std::string(reinterpret_cast<const char*>(trimmed + 1), trimmed[0]), threaded,
                         threaded ? (int64_t{1} << 32 | topic) : 0, item.fEntry.date, CalcStatusWeight(item),
                         ItemSizeToLong(item.fEntry.sizeWord)};
        }
        for (int32_t i = 0; i < kRows; ++i) data_->SetMLItem(i, items_[static_cast<size_t>(i)]);
    }
    ~Folder() { gpAppResFile = saved_; }

    CMessageListData* Data() { return data_.get(); }
    const std::vector<tMLItem>& Items() const { return items_; }
    const std::vector<PlainRow>& Plain() const { return plain_; }

private:
    CWinResFile resources_;
    CResFile* saved_;
    std::vector<tMLItem> items_;
    std::vector<PlainRow> plain_;
    std::unique_ptr<CMessageListData> data_;
};

Folder& TheFolder() {
    static Folder folder;
    return folder;
}

// The reference's order of two rows for a column, ties by row number.
bool PlainLess(const PlainRow& a, const PlainRow& b, int column) {
    switch (column) {
        case 8:
            return CompareText(a.subject, b.subject) < 0;
        case 2:
            return a.date < b.date;
        case 9:
            return a.weight < b.weight;
        default:
            return a.kilobytes < b.kilobytes;
    }
}

void BM_ListSort(benchmark::State& state) {
    Folder& folder = TheFolder();
    const int column = static_cast<int>(state.range(0));
    CRowMap map;
    map.SetDataSource(folder.Data());
    std::vector<int32_t> order(kRows);
    const std::vector<PlainRow>& plain = folder.Plain();
    qvbench::SideBySide(
        state, 0,
        [&] {
            map.ResizeRowMap(0);
            map.ResizeRowMap(kRows);
            map.SimpleSortRowMap(column);
            benchmark::DoNotOptimize(map.VexRowToDSRow(0));
        },
        [&] {
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
                return PlainLess(plain[static_cast<size_t>(a)], plain[static_cast<size_t>(b)], column);
            });
            benchmark::DoNotOptimize(order.data());
        });
    // The two orders agree.
    for (int32_t r = 0; r < kRows; r += 997)
        if (map.VexRowToDSRow(r) != order[static_cast<size_t>(r)]) state.SkipWithError("orders differ");
}
BENCHMARK(BM_ListSort)->Arg(8)->Arg(2)->Arg(9)->Arg(6)->Unit(benchmark::kMillisecond);

void BM_ListGroup(benchmark::State& state) {
    Folder& folder = TheFolder();
    CRowMap map;
    map.SetDataSource(folder.Data());
    std::vector<int32_t> order(kRows);
    const std::vector<PlainRow>& plain = folder.Plain();
    auto groupCompare = [](const PlainRow& a, const PlainRow& b) {
        if (a.threaded || b.threaded) return a.thread < b.thread ? -1 : (a.thread > b.thread ? 1 : 0);
        return CompareText(a.subject, b.subject);
    };
    qvbench::SideBySide(
        state, 0,
        [&] {
            map.ResizeRowMap(0);
            map.GroupSortRowMap(2, 8, 1);
            benchmark::DoNotOptimize(map.VexRowToDSRow(0));
        },
        [&] {
            std::iota(order.begin(), order.end(), 0);
            std::stable_sort(order.begin(), order.end(), [&](int32_t a, int32_t b) {
                const PlainRow& x = plain[static_cast<size_t>(a)];
                const PlainRow& y = plain[static_cast<size_t>(b)];
                const int c = groupCompare(x, y);
                return c != 0 ? c < 0 : x.date < y.date;
            });
            benchmark::DoNotOptimize(order.data());
        });
}
BENCHMARK(BM_ListGroup)->Unit(benchmark::kMillisecond);

void BM_ListFill(benchmark::State& state) {
    Folder& folder = TheFolder();
    const std::vector<tMLItem>& items = folder.Items();
    std::vector<uint8_t> bytes;
    int32_t stride = 0;
    qvbench::SideBySide(
        state, 0,
        [&] {
            CMessageListData list(kMLDefaultRoom, nullptr);
            for (int32_t i = 0; i < kRows; ++i) list.SetMLItem(i, items[static_cast<size_t>(i)]);
            stride = list.Stride();
            benchmark::DoNotOptimize(list.GetMLItemPtr(kRows - 1));
        },
        [&] {
            bytes.clear();
            for (const tMLItem& item : items) {
                const uint8_t* p = reinterpret_cast<const uint8_t*>(&item);
                bytes.insert(bytes.end(), p, p + item.GetObjectSize());
            }
            benchmark::DoNotOptimize(bytes.data());
        });
    state.counters["bytes_per_row"] = stride;
    state.counters["ref_bytes_per_row"] = static_cast<double>(bytes.size()) / kRows;
}
BENCHMARK(BM_ListFill)->Unit(benchmark::kMillisecond);

}  // namespace
