// The editing pane's layout at scale: a full layout of a 1 MiB document in a
// 600-pixel column of Liberation Sans 10 beside Pango laying out the same text
// at the same width, and one byte typed (through the model, laid out again and
// repainted) at the end and in the middle of 1 MiB beside the same typing in a
// 1 KiB document: the cost of typing must not grow with the document.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#ifdef QV_HAVE_PANGO
#include <pango/pangocairo.h>
#endif

#include "bench/headless_app.h"
#include "bench/run_length.h"
#include "bench/side_by_side.h"
#include "document/textmeasure.h"
#include "editor/doceditpane.h"
#include "platform/wingdi.h"

namespace {

constexpr int32_t kColumn = 600;

// Paragraphs of ordinary words, about 700 bytes each.
std::string MakeText(size_t size) {
    static const char* const kWords[] = {"the",  "editing", "pane",   "lays",     "out",  "lines",   "of",
                                         "text", "quickly", "while",  "somebody", "types", "letters", "into",
                                         "a",    "message", "body",   "that",     "grows", "longer",  "every"};
    std::string t;
    unsigned n = 7;
    while (t.size() < size) {
        for (int w = 0; w < 110 && t.size() < size; ++w) {
            n = n * 1103515245u + 12345u;
            t += kWords[(n >> 16) % (sizeof kWords / sizeof kWords[0])];
            t += ' ';
        }
        t += '\r';
    }
    t.resize(size);
    return t;
}

// A shown window of `app` whose editing pane holds the text in one run. Stages
// that live together share one application: a second one would reset the
// windowing and take the first stage's window with it.
struct PaneStage {
    PaneStage(qvbench::HeadlessApp& app, const std::string& text) {
        if (const char* root = std::getenv("QV_SOURCE_DIR")) QvUsePinnedFonts(root);
        if (!gpDocTextMeasurer) {
            measurer = NewGdiTextMeasurer();
            gpDocTextMeasurer = measurer.get();
        }
        // The pane's column is its width less the vertical scroll bar.
        window = app.Window(RECT{0, 0, kColumn + 40, 500});
        pane = new CDocEditPane;
        RECT r{0, 0, kColumn + GetSystemMetrics(SM_CXVSCROLL), 460};
        pane->IDocEditPane(1, &r, window, window);
        pane->GetTextObject()->Insert(text.data(), 0, int32_t(text.size()));
        auto* run = new CStyleRun;
        run->length = int32_t(text.size());
        run->style = new CTextStyle(&pane->GetDefaultStyle());
        pane->GetStyleManager().AppendRun(run);
        pane->ReCalc();
        window->Show();
    }
    ~PaneStage() {
        if (gpDocTextMeasurer == measurer.get()) gpDocTextMeasurer = nullptr;
    }
    // One byte typed at `offset` and taken out again, each laid out and repainted.
    void TypeAndUndo(int32_t offset) {
        Edit(offset, 1);
        Edit(offset, -1);
    }
    void Edit(int32_t offset, int32_t delta) {
        if (delta > 0)
            pane->GetTextObject()->Insert("x", offset, 1);
        else
            pane->GetTextObject()->Delete(offset, 1);
        pane->GetStyleManager().ContentChanged(offset, delta);
        pane->UpdateStats();
        pane->FixLineOffsets(offset, delta);
        pane->SetRecalc(offset, offset + std::max(delta, 0));
        pane->SetUpdate(offset, offset + std::max(delta, 0));
        pane->CalcLines(1);
        UpdateWindow(window->GetWindHnd());
    }

    std::unique_ptr<CDocTextMeasurer> measurer;
    CWin* window = nullptr;
    CDocEditPane* pane = nullptr;
};

void BM_EditorFullLayoutOneMegabyte(benchmark::State& state) {
    const std::string text = MakeText(1 << 20);
    qvbench::HeadlessApp app;
    PaneStage stage(app, text);
#ifdef QV_HAVE_PANGO
    std::string utf8 = text;
    for (char& c : utf8)
        if (c == '\r') c = '\n';
    PangoFontMap* map = pango_cairo_font_map_new();
    pango_cairo_font_map_set_resolution(PANGO_CAIRO_FONT_MAP(map), 96.0);
    PangoContext* context = pango_font_map_create_context(map);
    PangoFontDescription* font = pango_font_description_from_string("Liberation Sans 10");
    PangoLayout* layout = pango_layout_new(context);
    pango_layout_set_font_description(layout, font);
    pango_layout_set_width(layout, (kColumn - 24) * PANGO_SCALE);
    pango_layout_set_wrap(layout, PANGO_WRAP_WORD);
    int pangoLines = 0;
    qvbench::SideBySide(
        state, int64_t(text.size()), [&] { stage.pane->ReCalc(); },
        [&] {
            pango_layout_set_text(layout, utf8.data(), int(utf8.size()));
            pangoLines = pango_layout_get_line_count(layout);
        });
    state.counters["lines"] = double(stage.pane->Lines().size());
    state.counters["pango_lines"] = pangoLines;
    g_object_unref(layout);
    pango_font_description_free(font);
    g_object_unref(context);
    g_object_unref(map);
#else
    for (auto _ : state) stage.pane->ReCalc();
    state.SetLabel("Pango is not installed: no reference");
#endif
}
BENCHMARK(BM_EditorFullLayoutOneMegabyte)->Unit(benchmark::kMillisecond)->MinTime(qvbench::MinTime(2.0));

// Arg 0: at the end, 1: in the middle.
void BM_EditorTypingDoesNotGrowWithTheDocument(benchmark::State& state) {
    qvbench::HeadlessApp app;
    PaneStage big(app, MakeText(1 << 20));
    PaneStage small(app, MakeText(1 << 10));
    const bool middle = state.range(0) == 1;
    const int32_t bigAt = middle ? int32_t(big.pane->HowMuchData() / 2) : int32_t(big.pane->HowMuchData());
    const int32_t smallAt = middle ? int32_t(small.pane->HowMuchData() / 2) : int32_t(small.pane->HowMuchData());
    qvbench::SideBySide(state, 0, [&] { big.TypeAndUndo(bigAt); }, [&] { small.TypeAndUndo(smallAt); });
    state.SetLabel(middle ? "middle; ratio = 1 KiB time / 1 MiB time" : "end; ratio = 1 KiB time / 1 MiB time");
}
BENCHMARK(BM_EditorTypingDoesNotGrowWithTheDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(qvbench::MinTime(2.0));

}  // namespace
