// Forms: loading a template into a form pane and laying it out. Each runs
// beside a reference in the same iterations and reports the ratio
// ("ratio": reference time over ours).
//
//   BM_FormLoadAndLayout/N   ours: a form pane loads a template whose box array
//                            holds N rows (the boxes built, rows placed, the
//                            tree's extent computed, tab positions numbered);
//                            reference: the same stream's records read and
//                            counted without building anything. "ns_per_row"
//                            must stay flat from 500 to 2,000 rows: no step of
//                            the load or the layout is quadratic.
//   BM_FormLayout/N          ours: the layout pass alone on the loaded N-row
//                            form (every box's areas, the extents up the tree);
//                            reference: a walk over the same boxes reading their
//                            bounds. "ns_per_row" must stay flat.
//   BM_TemplateLoads         the colour chooser's template (twenty boxes) loaded
//                            again and again: "ours_per_s" is template loads per
//                            second; reference: reading its records.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>

#include "bench/headless_app.h"
#include "bench/side_by_side.h"
#include "foundation/handles.h"
#include "foundation/property.h"
#include "framework/forms/form.h"
#include "framework/forms/shapefields.h"
#include "framework/windows/app.h"
#include "platform/clock.h"

namespace {

RECT Rect(int left, int top, int right, int bottom) { return RECT{left, top, right, bottom}; }

// A template written by the program's own writer from a tree built in memory.
TQHandle SaveTree(CPaneBox* root) {
    CPropertyStream stream;
    root->SaveProperties(&stream);
    stream.WriteEnd();
    TQHandle h = TQNewHandle(0);
    stream.WriteToHandle(h);
    return h;
}

void Add(CGroup* group, CBox* box, uint32_t attrs, int16_t id, RECT r) {
    box->IBox(attrs, id, &r);
    group->InsertChild(box, -1, 1);
}

TQHandle RowsTemplate(int rows) {
    auto* root = new CPaneBox;
    root->IPaneBox(nullptr, 1);
    Add(root, new CBox, kBoxEditable, 1, Rect(0, 0, 300, 20));
    auto* array = new CBoxArray;
    array->SetChildType(CRectField::kClassID);
    Add(root, array, 0, 2, Rect(0, 24, 300, 44));
    array->SetOffsets(0, 20);
    for (int n = 0; n < rows; ++n) {
        auto* row = new CRectField;
        RECT empty{};
        row->IBox(kBoxOwnColours | kBoxEditable, 0, &empty);
        array->InsertChild(row, -1, 1);
    }
    Add(root, new CBox, kBoxEditable, 3, Rect(0, 28 + 20 * rows, 300, 40 + 20 * rows));
    TQHandle h = SaveTree(root);
    root->Dispose();
    return h;
}

TQHandle ChooserTemplate() {
    auto* root = new CPaneBox;
    root->IPaneBox(nullptr, 1);
    Add(root, new CRectField, 0, 1021, Rect(0, 0, 110, 85));
    for (int n = 0; n < 16; ++n) {
        const int left = 4 + (n % 4) * 20;
        const int top = 4 + (n / 4) * 20;
        Add(root, new CRectField, 0x28200, static_cast<int16_t>(1000 + n), Rect(left, top, left + 16, top + 16));
    }
    Add(root, new CBox, 0, 1020, Rect(86, 4, 108, 22));
    Add(root, new CRectField, 0x28300, 1016, Rect(88, 64, 104, 80));
    TQHandle h = SaveTree(root);
    root->Dispose();
    return h;
}

struct Stage {
    int Load(TQHandle h) { return form->IByHandle(1001, kWFChildPane, &bounds, window, window, h, 1); }

    qvbench::HeadlessApp headless;
    CWin* window = headless.Window(RECT{50, 50, 490, 390});
    CForm* form = new CForm;
    RECT bounds{0, 0, 400, 300};
};

// The reference: the stream read record by record, nothing built.
int32_t CountRecords(TQHandle h) {
    CPropertyStream stream;
    if (stream.LoadFromHandle(h) != 0) return 0;
    int32_t count = 0;
    stream.EnumProperties([](int32_t, const void*, int32_t, int32_t, void* user) -> int32_t {
        ++*static_cast<int32_t*>(user);
        return kPropsGoOn;
    }, &count);
    return count;
}

// Our time per row, from the rate the side-by-side run measured.
void PerRow(benchmark::State& state, int rows) {
    const auto ours = state.counters.find("ours_per_s");
    if (ours == state.counters.end() || ours->second.value <= 0) return;
    state.counters["ns_per_row"] = 1e9 / (ours->second.value * rows);
}

void BM_FormLoadAndLayout(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Stage stage;
    TQHandle h = RowsTemplate(rows);
    int32_t records = 0;
    qvbench::SideBySide(state, 0, [&] { benchmark::DoNotOptimize(stage.Load(h)); },
                        [&] { benchmark::DoNotOptimize(records = CountRecords(h)); });
    if (stage.form->GetGroupPtr(2) == nullptr || stage.form->GetGroupPtr(2)->GetNumChildren() != rows)
        state.SkipWithError("the form did not load all rows");
    PerRow(state, rows);
    TQDispose(&h);
}
BENCHMARK(BM_FormLoadAndLayout)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMillisecond);

int32_t ReadBounds(CBox* box, void* user) {
    *static_cast<int64_t*>(user) += box->GetBounds().bottom;
    return kForEachGoOn;
}

void BM_FormLayout(benchmark::State& state) {
    const int rows = static_cast<int>(state.range(0));
    Stage stage;
    TQHandle h = RowsTemplate(rows);
    stage.Load(h);
    CPaneBox* root = stage.form->GetPaneBox();
    int64_t sum = 0;
    qvbench::SideBySide(state, 0,
                        [&] {
                            root->CalcAreas();
                            root->InsertSpace(0, 0, 0, 0);
                        },
                        [&] { root->ForEachChild(-1, kForEachAll, ReadBounds, &sum); });
    benchmark::DoNotOptimize(sum);
    PerRow(state, rows);
    TQDispose(&h);
}
BENCHMARK(BM_FormLayout)->Arg(500)->Arg(1000)->Arg(2000)->Unit(benchmark::kMicrosecond);

void BM_TemplateLoads(benchmark::State& state) {
    Stage stage;
    TQHandle h = ChooserTemplate();
    int32_t records = 0;
    qvbench::SideBySide(state, 0, [&] { benchmark::DoNotOptimize(stage.Load(h)); },
                        [&] { benchmark::DoNotOptimize(records = CountRecords(h)); });
    TQDispose(&h);
}
BENCHMARK(BM_TemplateLoads)->Unit(benchmark::kMicrosecond);

}  // namespace
