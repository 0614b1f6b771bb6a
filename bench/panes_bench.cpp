// Scrolling a pane: one line down and the repaint of the uncovered strip, in a
// pane whose document is short or very tall. Each runs beside a reference in
// the same iterations and reports the ratio of the two ("ratio").
//
//   BM_PaneScrollRepaint/H   ours: a line scroll command (down and up by turns) on a pane over a
//                            document H pixels tall, through the scroll bar,
//                            the pixel move and the paint of the 16-row strip;
//                            reference: the same pixel work by hand on a raw
//                            buffer of the pane's size (move the rows up, fill
//                            the strip). The ratio must not fall as H grows:
//                            scrolling does no work that grows with the
//                            document.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "bench/headless_app.h"
#include "bench/side_by_side.h"
#include "framework/windows/app.h"
#include "framework/windows/pane.h"
#include "platform/clock.h"
#include "platform/wingdi.h"

namespace {

constexpr int kPaneWidth = 400;
constexpr int kPaneHeight = 300;

class TallPane : public CPane {
public:
    void GetDocBounds(RECT* r) override { *r = RECT{0, 0, kPaneWidth, height}; }
    void Draw(RECT* r) override {
        painted += static_cast<long>(r->right - r->left) * (r->bottom - r->top);
        HBRUSH b = CreateSolidBrush(RGB(static_cast<BYTE>(r->top), 0x40, 0x80));
        FillRect(gDC, r, b);
        DeleteObject(b);
    }
    int height = 0;
    long painted = 0;
};

struct Stage {
    explicit Stage(int docHeight) : window(headless.Window(RECT{50, 50, 50 + kPaneWidth + 40, 50 + kPaneHeight + 40})) {
        pane = new TallPane;
        pane->height = docHeight;
        RECT pr{0, 0, kPaneWidth, kPaneHeight};
        pane->IPane(2, &pr, window, window);
        pane->AdjustBounds();
        window->Show();
        window->Update();
        pane->painted = 0;
    }
    qvbench::HeadlessApp headless;
    CWin* window;
    TallPane* pane;
};

void BM_PaneScrollRepaint(benchmark::State& state) {
    Stage stage(static_cast<int>(state.range(0)));
    std::vector<uint32_t> buffer(static_cast<size_t>(kPaneWidth) * kPaneHeight, 0x00808080u);
    uint32_t colour = 0;
    bool down = true;
    qvbench::SideBySide(
        state, 0,
        [&] {
            // Down and up by turns, so that every scroll moves a line.
            stage.pane->ScrollAction(down ? kCmdLineDown : kCmdLineUp, 0);
            down = !down;
        },
        [&] {
            const size_t row = kPaneWidth;
            std::memmove(buffer.data(), buffer.data() + 16 * row, (kPaneHeight - 16) * row * 4);
            ++colour;
            for (size_t i = (kPaneHeight - 16) * row; i < buffer.size(); ++i) buffer[i] = colour;
            benchmark::DoNotOptimize(buffer.data());
        });
    // Pixels drawn per scroll: the strip only, whatever the document's size.
    state.counters["painted_px"] = static_cast<double>(stage.pane->painted) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_PaneScrollRepaint)->Arg(2000)->Arg(20000000);

}  // namespace
