// Messages per second through PostMessageA, GetMessageA and DispatchMessageA, and
// the cost of a sent message.
#include <benchmark/benchmark.h>

#include "platform/clock.h"
#include "platform/winuser.h"

namespace {

// Drives one window's procedure in two ways: through the message queue, and by a direct send. Both
// benchmarks create their own window of a shared class and destroy it after the loop. WM_USER
// returns w + 1, so 5 gives 6, and that result is kept from being optimised away.
LRESULT CountingProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    if (m == WM_USER) return static_cast<LRESULT>(w + 1);
    return DefWindowProcA(h, m, w, l);
}

HWND BenchWindow() {
    static bool registered = false;
    // The class is registered on the first call only; later calls just create another window.
    if (!registered) {
        WNDCLASSA wc{};
        wc.lpfnWndProc = CountingProc;
        wc.lpszClassName = "QueueBench";
        RegisterClassA(&wc);
        registered = true;
    }
    return CreateWindowExA(0, "QueueBench", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
}

void BM_PostGetDispatch(benchmark::State& state) {
    HWND w = BenchWindow();
    const int batch = static_cast<int>(state.range(0));
    MSG m;
    for (auto _ : state) {
        // The whole batch is posted before the first message is fetched, so the queue grows to 1,
        // 64 or 1,024 entries.
        for (int i = 0; i < batch; ++i) PostMessageA(w, WM_USER, static_cast<WPARAM>(i), 0);
        for (int i = 0; i < batch; ++i) {
            GetMessageA(&m, nullptr, 0, 0);
            benchmark::DoNotOptimize(DispatchMessageA(&m));
        }
    }
    state.SetItemsProcessed(state.iterations() * batch);
    DestroyWindow(w);
}
BENCHMARK(BM_PostGetDispatch)->Arg(1)->Arg(64)->Arg(1024);

void BM_SendMessage(benchmark::State& state) {
    HWND w = BenchWindow();
    WPARAM i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(SendMessageA(w, WM_USER, i++, 0));
    state.SetItemsProcessed(state.iterations());
    DestroyWindow(w);
}
BENCHMARK(BM_SendMessage);

}  // namespace
