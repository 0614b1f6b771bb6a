// Tables: row map operations and the sort of 100,000 rows, each beside a
// reference doing the same work with the standard library in the same run
// ("ratio" = reference time over ours; above 1 ours is faster).
//
//   BM_RowMapSort        ours: the row map's sort of N rows (from 1,000 to
//                        1,000,000 with the source's own comparison, so that the
//                        growth of the time per row shows beside the reference's)
//                        on one column of random keys (ties broken by row number), or with arg 1
//                        = 1 its grouped sort (group column, then the sort
//                        column; expanded); reference: std::stable_sort of the
//                        row numbers by the same key or key pair. Arg 2 = 0: the
//                        source has its own comparison, which our sort calls for
//                        every comparison; arg 2 = 1: the source answers cell
//                        values only, and both sides read them once per row;
//                        arg 2 = 2: the source has its own comparison and
//                        offers its numbers as sort keys, which our sort reads
//                        once per row instead of calling the comparison.
//   BM_RowMapSortSameComparison  ours: the row map's sort of N rows by a
//                        source with its own comparison, as BM_RowMapSort with
//                        arg 1 = 0 and arg 2 = 0; reference: std::stable_sort
//                        of the row numbers calling the same comparison through
//                        the data source (ties by row number), so that the
//                        ratio shows the sort's own work apart from the cost of
//                        the calls.
//   BM_DisplayListSort   ours: a display list's sort of N rows by the list's sort
//                        column (arg 1 = 0) or grouped by a second column
//                        (arg 1 = 1, groups expanded); reference and arg 2 as
//                        above.
//   BM_RowMapEdit        ours: insert a row in the middle of the map and delete
//                        it again; reference: the same on a std::vector of
//                        entries.
//   BM_TablePageScroll   ours: a table pane of 100,000 rows scrolled a page down
//                        (or up, by turns) through the scroll bar's command and
//                        the uncovered screen repainted; reference: the same on a
//                        table of 1,000 rows. The ratio stays near 1: a page
//                        scroll and its repaint do no work that grows with the
//                        number of rows ("cells_read" counts the cells read per
//                        scroll of the long table).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <cstdint>
#include <random>
#include <vector>

#include "bench/headless_app.h"
#include "bench/side_by_side.h"
#include "framework/tables/vexpane.h"

#include "foundation/datasource.h"
#include "framework/tables/displaylist.h"
#include "framework/tables/rowmap.h"

namespace {

// Two columns of random numbers, answered as cell values: sorted through the
// data source's default comparison.
class ValueSource : public CDataSource {
public:
    explicit ValueSource(int32_t rows) {
        std::mt19937 random(7);
        keys.resize(static_cast<size_t>(rows));
        groups.resize(static_cast<size_t>(rows));
        for (int32_t i = 0; i < rows; ++i) {
            keys[static_cast<size_t>(i)] = static_cast<int32_t>(random() % 50000);
            groups[static_cast<size_t>(i)] = static_cast<int32_t>(random() % 5000);
        }
    }
    int32_t GetRows() override { return static_cast<int32_t>(keys.size()); }
    int32_t GetCols() override { return 2; }
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override {
        data->Number(column == 0 ? keys[static_cast<size_t>(row)] : groups[static_cast<size_t>(row)]);
        return 0;
    }
    std::vector<int32_t> keys, groups;
};

// The same with a comparison of its own that reads the numbers directly, as a
// source over native values may have.
class KeySource : public ValueSource {
public:
    using ValueSource::ValueSource;
    int32_t CompareCellData(int32_t a, int32_t b, int32_t column, tComparePurpose) override {
        const std::vector<int32_t>& v = column == 0 ? keys : groups;
        const int32_t x = v[static_cast<size_t>(a)], y = v[static_cast<size_t>(b)];
        return x < y ? -1 : (x > y ? 1 : 0);
    }
};

// The same offering its numbers as sort keys, as the message list does.
class KeysOfferingSource : public KeySource {
public:
    using KeySource::KeySource;
    bool GetSortKeys(int32_t column, const int32_t* rows, size_t n, tDSSortKeys* out) override {
        const std::vector<int32_t>& v = column == 0 ? keys : groups;
        out->text = false;
        out->numbers.resize(n);
        for (size_t i = 0; i < n; ++i)
            out->numbers[i] = static_cast<uint32_t>(v[static_cast<size_t>(rows[i])]) ^ 0x80000000u;
        return true;
    }
};

// The reference: the row numbers in order, stably sorted by the key (and the
// group before it when grouped). For a source without a comparison of its own
// the keys are first read through GetCellData, one call per row and column, as
// our sort reads them.
class Reference {
public:
    Reference(ValueSource& source, bool grouped, bool readCells)
        : source_(source), grouped_(grouped), readCells_(readCells), order_(source.keys.size()) {}

    void Sort() {
        const std::vector<int32_t>* keys = &source_.keys;
        const std::vector<int32_t>* groups = &source_.groups;
        if (readCells_) {
            Read(0, keys_);
            keys = &keys_;
            if (grouped_) {
                Read(1, groups_);
                groups = &groups_;
            }
        }
        for (size_t i = 0; i < order_.size(); ++i) order_[i] = static_cast<int32_t>(i);
        const bool grouped = grouped_;
        std::stable_sort(order_.begin(), order_.end(), [&](int32_t a, int32_t b) {
            if (grouped) {
                const auto ga = (*groups)[static_cast<size_t>(a)], gb = (*groups)[static_cast<size_t>(b)];
                if (ga != gb) return ga < gb;
            }
            return (*keys)[static_cast<size_t>(a)] < (*keys)[static_cast<size_t>(b)];
        });
        benchmark::DoNotOptimize(order_.data());
    }

private:
    void Read(int32_t column, std::vector<int32_t>& out) {
        out.resize(order_.size());
        for (size_t i = 0; i < out.size(); ++i) {
            tDSData d;
            source_.GetCellData(static_cast<int32_t>(i), column, &d);
            out[i] = d.value;
        }
    }

    ValueSource& source_;
    bool grouped_, readCells_;
    std::vector<int32_t> order_, keys_, groups_;
};

// arg 2: 0 the source compares its cells itself, 1 the source answers cell values
// and the data source's default comparison orders them, 2 the source compares
// its cells itself and offers sort keys.
std::unique_ptr<ValueSource> MakeSource(benchmark::State& state, int32_t rows) {
    if (state.range(2) == 1) return std::make_unique<ValueSource>(rows);
    if (state.range(2) == 2) return std::make_unique<KeysOfferingSource>(rows);
    return std::make_unique<KeySource>(rows);
}

// SideBySide after one untimed run of each side: both then sort in memory they
// have used before (the row map keeps its sort's work space from sort to sort;
// the reference's row numbers are made before the loop). On a machine where a
// page's first touch is dear, a single timed iteration of a million rows would
// otherwise measure our first touch of some 40 MB against none.
template <class Ours, class Reference>
void WarmSideBySide(benchmark::State& state, Ours&& ours, Reference&& reference) {
    ours();
    reference();
    qvbench::SideBySide(state, 0, ours, reference);
}

void BM_RowMapSort(benchmark::State& state) {
    const auto rows = static_cast<int32_t>(state.range(0));
    const bool grouped = state.range(1) != 0;
    auto source = MakeSource(state, rows);
    Reference reference(*source, grouped, state.range(2) == 1);
    CRowMap map;
    map.SetDataSource(source.get());
    WarmSideBySide(
        state,
        [&] {
            if (grouped) {
                map.GroupSortRowMap(0, 1, 1);
            } else {
                map.ResizeRowMap(0);
                map.ResizeRowMap(rows);
                map.SimpleSortRowMap(0);
            }
            benchmark::DoNotOptimize(map.VexRowToDSRow(0));
        },
        [&] { reference.Sort(); });
}
BENCHMARK(BM_RowMapSort)
    ->Args({1000, 0, 0})
    ->Args({10000, 0, 0})
    ->Args({100000, 0, 0})
    ->Args({1000000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({1000, 0, 1})
    ->Args({100000, 0, 1})
    ->Args({100000, 1, 1})
    ->Args({100000, 0, 2})
    ->Args({1000000, 0, 2})
    ->Args({100000, 1, 2})
    ->Unit(benchmark::kMillisecond);

void BM_RowMapSortSameComparison(benchmark::State& state) {
    const auto rows = static_cast<int32_t>(state.range(0));
    KeySource keys(rows);
    CDataSource* source = &keys;
    CRowMap map;
    map.SetDataSource(source);
    std::vector<int32_t> order(static_cast<size_t>(rows));
    WarmSideBySide(
        state,
        [&] {
            map.ResizeRowMap(0);
            map.ResizeRowMap(rows);
            map.SimpleSortRowMap(0);
            benchmark::DoNotOptimize(map.VexRowToDSRow(0));
        },
        [&] {
            for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int32_t>(i);
            std::stable_sort(order.begin(), order.end(), [source](int32_t a, int32_t b) {
                const int32_t c = source->CompareCellData(a, b, 0, kCompareSort);
                return c != 0 ? c < 0 : a < b;
            });
            benchmark::DoNotOptimize(order.data());
        });
}
BENCHMARK(BM_RowMapSortSameComparison)->Arg(1000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_DisplayListSort(benchmark::State& state) {
    const auto rows = static_cast<int32_t>(state.range(0));
    const bool grouped = state.range(1) != 0;
    auto source = MakeSource(state, rows);
    Reference reference(*source, grouped, state.range(2) == 1);
    CDisplayList list;
    list.SetDataSource(source.get());
    list.SetSortDSCol(0);
    if (grouped) list.SetGroupSortDSCol(1);
    WarmSideBySide(
        state,
        [&] {
            list.ResizeRowMap(0);
            list.ResizeRowMap(rows);
            list.SortRowMap();
            benchmark::DoNotOptimize(list.VexRowToDSRow(0));
        },
        [&] { reference.Sort(); });
}
BENCHMARK(BM_DisplayListSort)
    ->Args({100000, 0, 0})
    ->Args({100000, 1, 0})
    ->Args({100000, 0, 1})
    ->Args({100000, 1, 1})
    ->Unit(benchmark::kMillisecond);

void BM_RowMapEdit(benchmark::State& state) {
    const auto rows = static_cast<int32_t>(state.range(0));
    CRowMap map;
    map.ResizeRowMap(rows);
    std::vector<tRowMapEntry> plain(static_cast<size_t>(rows));
    const long middle = rows / 2;
    qvbench::SideBySide(
        state, 0,
        [&] {
            map.InsertIntoRowMap(middle, 12345);
            map.DeleteFromRowMap(middle);
            benchmark::DoNotOptimize(map.VexRowToDSRow(middle));
        },
        [&] {
            plain.insert(plain.begin() + middle, tRowMapEntry{12345});
            plain.erase(plain.begin() + middle);
            benchmark::DoNotOptimize(plain.data());
        });
}
BENCHMARK(BM_RowMapEdit)->Arg(1000)->Arg(100000);

// Four columns of numbers, counting the cells read.
class WideSource : public CDataSource {
public:
    explicit WideSource(int32_t rows) : rows_(rows) {}
    int32_t GetRows() override { return rows_; }
    int32_t GetCols() override { return 4; }
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override {
        ++read;
        data->Number(row * 4 + column);
        return 0;
    }
    long read = 0;

private:
    int32_t rows_;
};

// A window per table holding a table pane over its source.
struct TableStage {
    CVexPane* Table(WideSource* source) {
        CWin* w = headless.Window(RECT{50, 50, 490, 390});
        auto* t = new CVexPane;
        RECT pr{0, 0, 400, 300};
        t->SetCols(source->GetCols());
        t->IVexPane(&pr, w, nullptr, source, kTableColTitles | kTableHGrid | kTableVGrid);
        t->RebuildListFromDS();
        w->Show();
        w->Update();
        return t;
    }
    qvbench::HeadlessApp headless;
};

void BM_TablePageScroll(benchmark::State& state) {
    TableStage stage;
    WideSource longSource(100000), shortSource(1000);
    CVexPane* longTable = stage.Table(&longSource);
    CVexPane* shortTable = stage.Table(&shortSource);
    bool down = true;
    auto scroll = [&](CVexPane* t) {
        t->ScrollAction(down ? kCmdPageDown : kCmdPageUp, 0);
        t->Update();
    };
    longSource.read = 0;
    qvbench::SideBySide(
        state, 0, [&] { scroll(longTable); },
        [&] {
            scroll(shortTable);
            down = !down;
        });
    state.counters["cells_read"] = static_cast<double>(longSource.read) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_TablePageScroll)->Unit(benchmark::kMicrosecond);

}  // namespace
