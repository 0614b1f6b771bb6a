// The framework's loop: posted commands through the ring and the handler chain,
// and one idle pass with many live views. Each runs beside a reference in the
// same iterations and reports the ratio of the two ("ratio").
//
//   BM_PostedCommands   ours: post a batch, run it from the ring through the
//                       focus chain (pane -> window -> application) with the
//                       routing function; reference: the same handler calls made
//                       directly, without ring or routing.
//   BM_IdlePass         ours: one idle pass with N live views in the window and
//                       the focus handler among them; reference: one idle pass
//                       with a single view. A ratio near 1 means the pass does
//                       not grow with the number of views.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <vector>

#include "bench/headless_app.h"
#include "framework/windows/app.h"
#include "framework/windows/win.h"
#include "platform/clock.h"

namespace {

using Clock = std::chrono::steady_clock;

// A handler that answers one command.
class Answering : public CView {
public:
    long DoCommand(long cmd) override {
        if (cmd == 777) {
            ++count;
            return 1;
        }
        return CView::DoCommand(cmd);
    }
    long Idle() override {
        ++idles;
        return 0;
    }
    long count = 0;
    long idles = 0;
};

// The application object and a window, made once per benchmark.
struct Stage {
    Stage() : window(headless.Window(RECT{50, 50, 450, 350})) {}
    Answering* AddView(CView* parent) {
        auto* v = new Answering;
        v->IView(0, parent, parent);
        return v;
    }
    qvbench::HeadlessApp headless;
    CWin* window;
};

void BM_PostedCommands(benchmark::State& state) {
    Stage stage;
    Answering* pane = stage.AddView(stage.window);
    gGrunt = pane;
    const int batch = static_cast<int>(state.range(0));
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        for (int i = 0; i < batch; ++i) gApp->PostCommand(777, i);
        RunPostedCommands();
        auto t1 = Clock::now();
        for (int i = 0; i < batch; ++i) {
            gCmdArg = i;
            benchmark::DoNotOptimize(gGrunt->DoCommand(777));
        }
        gCmdArg = 0;
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t2 - t1).count();
    }
    if (pane->count != 2 * static_cast<long>(state.iterations()) * batch) state.SkipWithError("commands lost");
    state.SetItemsProcessed(state.iterations() * batch);
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
    state.counters["ns_per_command"] = ours * 1e9 / (static_cast<double>(state.iterations()) * batch);
}
BENCHMARK(BM_PostedCommands)->Arg(16)->Arg(256)->Arg(4096);

void BM_IdlePass(benchmark::State& state) {
    Stage stage;
    const int views = static_cast<int>(state.range(0));
    // A second window with one view for the reference.
    auto* small = new CWin;
    RECT r{60, 60, 300, 300};
    small->IWin("small", &r, 2, kWFCaption | kWFTopLevel, nullptr, gApp);
    Answering* lone = stage.AddView(small);
    // Groups of 10 panes under 100 group views, the focus handler among them.
    std::vector<Answering*> all;
    CView* group = nullptr;
    for (int i = 0; i < views; ++i) {
        if (i % 10 == 0) group = stage.AddView(stage.window);
        all.push_back(stage.AddView(group));
    }
    Answering* focus = all[all.size() / 2];
    constexpr int kPasses = 64;
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        gGrunt = focus;
        auto t0 = Clock::now();
        for (int i = 0; i < kPasses; ++i) gApp->Idle();
        auto t1 = Clock::now();
        gGrunt = lone;
        for (int i = 0; i < kPasses; ++i) gApp->Idle();
        auto t2 = Clock::now();
        ours += std::chrono::duration<double>(t1 - t0).count();
        reference += std::chrono::duration<double>(t2 - t1).count();
    }
    gGrunt = gApp;
    small->Dispose();
    state.SetItemsProcessed(state.iterations() * kPasses);
    state.counters["ratio"] = reference > 0 ? ours / reference : 0;
    state.counters["ns_per_pass"] = ours * 1e9 / (static_cast<double>(state.iterations()) * kPasses);
}
BENCHMARK(BM_IdlePass)->Arg(1000);

}  // namespace
