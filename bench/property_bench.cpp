// Property streams: writing and reading back a tree of 10,000 objects; the record
// data store: sorting 100,000 records by two columns.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "foundation/handles.h"
#include "foundation/property.h"
#include "foundation/recordstore.h"

namespace {

// Measures two parts of the foundation library on data held in memory. For property streams, a
// tree of CBenchNode objects is written by a recursive SaveProperties and rebuilt by
// RestoreObjectTree, with the class registered under its ID beforehand. For the record store,
// CBenchStore hands cell values to the sort through GetCellData. The input comes from fixed
// formulas and a fixed random seed, so runs work on the same data.
class CBenchNode : public CPropertyRoot {
public:
    static constexpr int32_t kClassID = 232;
    // A node owns its children, so disposing of the root releases the whole tree. The label is 0
    // until set, hence the test.
    ~CBenchNode() override {
        for (CPropertyRoot* c : children) c->Dispose();
        if (label) TQDispose(&label);
    }
    // The first row holds the class name and ID, the next ones a field's type and offset, and a
    // null name ends the table. Each type must match its field, as kPropInt16 does the int16_t
    // width. The children have no row; SaveProperties writes them.
    const tPropListItem* GetPropertyTablePtr() const override {
        static const tPropListItem table[] = {
            {"CBenchNode", kPropCString, 0, 0, kClassID},
            {"width", kPropInt16, QV_PROPERTY_OFFSET(CBenchNode, width), 0, 3},
            {"value", kPropInt32, QV_PROPERTY_OFFSET(CBenchNode, value), 0, 4},
            {"frame", kPropRect, QV_PROPERTY_OFFSET(CBenchNode, frame), 0, 6},
            {"label", kPropText, QV_PROPERTY_OFFSET(CBenchNode, label), 0, 7},
            {nullptr, 0, 0, 0, 0},
        };
        return table;
    }
    // The node takes over the child and disposes of it in its destructor.
    int32_t AppendSubObject(CPropertyRoot** child) override {
        children.push_back(*child);
        return 0;
    }
    // The node's own properties go first, then its children between list marks. The call is
    // virtual, so nesting follows the tree's depth; a leaf writes no list.
    int32_t SaveProperties(CPropertyStream* stream) override {
        CPropertyRoot::SaveProperties(stream);
        if (!children.empty()) {
            stream->WriteListBegin();
            for (CPropertyRoot* c : children) c->SaveProperties(stream);
            stream->WriteListEnd();
        }
        return 0;
    }
    int16_t width = 0;
    int32_t value = 0;
    tagRECT frame{};
    TQHandle label = 0;
    std::vector<CPropertyRoot*> children;
};
CPropertyRoot* MakeBenchNode() { return new CBenchNode; }
// Initialising this constant registers the factory before main runs any benchmark.
const int gRegistered = CPropertyRoot::RegisterClass(CBenchNode::kClassID, MakeBenchNode);

// A root with 100 children of 99 children each: 10,000 objects.
CBenchNode* MakeTree() {
    auto fill = [](CBenchNode* n, int i) {
        // Keeps the width within 1 to 300: i = 299 gives 300, i = 300 gives 1.
        n->width = static_cast<int16_t>(i % 300 + 1);
        n->value = i * 7919;
        n->frame = {i, i + 1, i + 100, i + 20};
        // 11 counts the characters without the terminating zero.
        TQPtrToHandle("Field label", &n->label, 11);
    };
    auto* root = new CBenchNode;
    fill(root, 1);
    int i = 2;
    for (int a = 0; a < 100; ++a) {
        auto* child = new CBenchNode;
        fill(child, i++);
        for (int b = 0; b < 99; ++b) {
            auto* leaf = new CBenchNode;
            fill(leaf, i++);
            child->children.push_back(leaf);
        }
        root->children.push_back(child);
    }
    return root;
}

void BM_PropertyStreamWrite10kObjects(benchmark::State& state) {
    CBenchNode* tree = MakeTree();
    for (auto _ : state) {
        CPropertyStream s;
        tree->SaveProperties(&s);
        s.WriteEnd();
        benchmark::DoNotOptimize(s.Length());
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    tree->Dispose();
}
BENCHMARK(BM_PropertyStreamWrite10kObjects)->Unit(benchmark::kMillisecond);

void BM_PropertyStreamRead10kObjects(benchmark::State& state) {
    CBenchNode* tree = MakeTree();
    CPropertyStream s;
    tree->SaveProperties(&s);
    s.WriteEnd();
    // The stream already holds the written tree, so the source can go before timing starts.
    tree->Dispose();
    for (auto _ : state) {
        CPropertyRoot* root = nullptr;
        if (s.RestoreObjectTree(&root) != 0) state.SkipWithError("read failed");
        // Freeing the restored tree is inside the timed loop and counts towards the result.
        root->Dispose();
    }
    state.SetItemsProcessed(state.iterations() * 10000);
    state.counters["stream_bytes"] = static_cast<double>(s.Length());
}
BENCHMARK(BM_PropertyStreamRead10kObjects)->Unit(benchmark::kMillisecond);

struct BenchRow {
    int32_t number;
    char name[16];
};

class CBenchStore : public CRecordDataStore {
public:
    CBenchStore() : CRecordDataStore(2, sizeof(BenchRow)) {}
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override {
        const void* p = GetRecordPtr(row);
        if (p == nullptr) return kRecordStoreNoRecord;
        BenchRow r;
        std::memcpy(&r, p, sizeof r);
        if (column == 0) {
            data->Number(r.number);
        } else {
            // A length byte plus at most 16 characters; an 8-letter name gives s[0] = 8.
            unsigned char s[17];
            const size_t n = strnlen(r.name, sizeof r.name);
            s[0] = static_cast<unsigned char>(n);
            std::memcpy(s + 1, r.name, n);
            data->PStr(s);
        }
        return 0;
    }
};

void BM_RecordStoreSort100k(benchmark::State& state) {
    std::mt19937 rng(5);
    std::vector<BenchRow> rows(100000);
    for (BenchRow& r : rows) {
        // Only 1,000 different numbers for 100,000 rows, so about 100 rows share each one and
        // leave ties for the name column.
        r.number = static_cast<int32_t>(rng() % 1000);
        for (int k = 0; k < 8; ++k) r.name[k] = static_cast<char>('a' + rng() % 26);
        r.name[8] = 0;
    }
    for (auto _ : state) {
        state.PauseTiming();
        CBenchStore store;
        for (int i = 0; i < 100000; ++i) store.SetRecord(i, &rows[static_cast<size_t>(i)]);
        state.ResumeTiming();
        if (store.Sort(0, 1, 1) != 0) state.SkipWithError("sort failed");
        state.PauseTiming();
        // Empties the store while the clock is stopped, because its destructor runs after timing
        // resumes.
        store.DeleteAll();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * 100000);
}
BENCHMARK(BM_RecordStoreSort100k)->Unit(benchmark::kMillisecond);

}  // namespace
