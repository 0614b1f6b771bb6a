// The editing pane's layout at scale: a full layout of a 1 MiB document in a
// 600-pixel column of Liberation Sans 10 beside Pango laying out the same text
// at the same width, and one byte typed (through the model, laid out again and
// repainted) at the end and in the middle of 1 MiB beside the same typing in a
// 1 KiB document: the cost of typing must not grow with the document. Editing
// at scale: 1,000 keystrokes recorded for undo at the end of 1 MiB beside the
// same in 1 KiB; pasting 1 MiB of RTF beside the RTF reader alone; the styles
// of a 1 MiB message body stored and restored beside the native writer and
// reader alone on the same document.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <string>

#ifdef QV_HAVE_PANGO
#include <pango/pangocairo.h>
#endif

#include "bench/editor_stage.h"
#include "bench/headless_app.h"
#include "bench/run_length.h"
#include "bench/side_by_side.h"
#include "document/docparcel.h"
#include "document/rtftranslator.h"
#include "document/textmeasure.h"
#include "foundation/handles.h"
#include "editor/doceditpane.h"
#include "platform/wingdi.h"

namespace {

using qvbench::kColumn;
using qvbench::MakeText;
using qvbench::PaneStage;

void BM_EditorFullLayoutOneMegabyte(benchmark::State& state) {
    const std::string text = MakeText(1 << 20);
    PaneStage stage(text);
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
    PaneStage big(MakeText(1 << 20));
    PaneStage small(MakeText(1 << 10));
    const bool middle = state.range(0) == 1;
    const int32_t bigAt = middle ? int32_t(big.pane->HowMuchData() / 2) : int32_t(big.pane->HowMuchData());
    const int32_t smallAt = middle ? int32_t(small.pane->HowMuchData() / 2) : int32_t(small.pane->HowMuchData());
    // Both typed where the window shows: a 1 MiB document scrolled to its end
    // paints its last lines as the 1 KiB one does.
    big.ShowOffset(bigAt);
    small.ShowOffset(smallAt);
    qvbench::SideBySide(state, 0, [&] { big.TypeAndUndo(bigAt); }, [&] { small.TypeAndUndo(smallAt); });
    state.SetLabel(middle ? "middle; ratio = 1 KiB time / 1 MiB time" : "end; ratio = 1 KiB time / 1 MiB time");
}
BENCHMARK(BM_EditorTypingDoesNotGrowWithTheDocument)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->MinTime(qvbench::MinTime(2.0));


// 1,000 keystrokes, each recorded and laid out, at the end of the document;
// then taken out again unrecorded.
void BM_EditorThousandKeystrokes(benchmark::State& state) {
    PaneStage big(MakeText(1 << 20));
    PaneStage small(MakeText(1 << 10));
    big.ShowOffset(int32_t(big.pane->HowMuchData()));
    small.ShowOffset(int32_t(small.pane->HowMuchData()));
    auto type = [](PaneStage& stage) {
        CDocEditPane* pane = stage.pane;
        const int32_t end = int32_t(pane->HowMuchData());
        pane->SetSelect(end, end, 0, 0, 0);
        for (int i = 0; i < 1000; ++i) {
            unsigned char key = static_cast<unsigned char>("abcdefgh "[i % 9]);
            pane->InsertUndoableTyping(&key, 1, 1, kActionTyping);
        }
        pane->Flush();
        pane->DeleteText(end, end + 1000, kActionNone, 1);
        pane->DisposeUndoChain();
    };
    qvbench::SideBySide(state, 0, [&] { type(big); }, [&] { type(small); });
    state.SetLabel("ratio = 1 KiB time / 1 MiB time");
}
BENCHMARK(BM_EditorThousandKeystrokes)->Unit(benchmark::kMillisecond)->MinTime(qvbench::MinTime(2.0));

std::string MakeRtf(size_t size) {
    std::string rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}{\\f1 Times New Roman;}}\n";
    const std::string text = MakeText(size);
    size_t at = 0;
    for (int i = 0; at < text.size(); ++i) {
        const size_t n = std::min<size_t>(text.size() - at, 90);
        std::string piece = text.substr(at, n);
        for (char& c : piece)
            if (c == '\r') c = ' ';
        rtf += (i % 3 == 0 ? "{\\b " : i % 3 == 1 ? "{\\i\\f1 " : "{") + piece + "}";
        if (i % 8 == 7) rtf += "\\par\n";
        at += n;
    }
    return rtf + "}";
}

TQHandle HandleOf(const std::string& bytes) {
    TQHandle h = TQNewHandle(uint32_t(bytes.size()));
    std::copy(bytes.begin(), bytes.end(), static_cast<char*>(TQLock(h, nullptr)));
    TQUnLock(h, 0);
    return h;
}

void BM_EditorPasteOneMegabyteOfRtf(benchmark::State& state) {
    PaneStage stage("");
    const std::string rtf = MakeRtf(static_cast<size_t>(qvbench::Size(1 << 20, 128 << 10)));
    int32_t pasted = 0;
    qvbench::SideBySide(
        state, int64_t(rtf.size()),
        [&] {
            CDocParcel parcel;
            TQHandle h = HandleOf(rtf);
            parcel.SetData(&h, dtRTF, 1252);
            stage.pane->SetSelect(0, 0, 0, 0, 0);
            stage.pane->PasteDocParcel(&parcel, kActionPaste, nullptr, 1, 0);
            pasted = int32_t(stage.pane->HowMuchData());
            stage.pane->ResetText();
        },
        [&] {
            CDocExchange exchange;
            CDocExTranslator* translator = new CRTFTranslator;
            exchange.AddTranslator(&translator);
            TQHandle h = HandleOf(rtf);
            exchange.SetData(&h, dtRTF, 1252);
            tCmpHeader header;
            exchange.GetHeader(&header);
            // Every run read out, as the paste reads them.
            CRunContainer run;
            int32_t start = 0;
            for (int32_t n = 0; n < header.runCount && exchange.GetStyleRun(n, &run, &start, 20000); ++n) run.Reset();
            benchmark::DoNotOptimize(start);
        });
    state.counters["pasted_bytes"] = pasted;
    state.SetLabel("ratio = RTF reader time / paste time");
}
BENCHMARK(BM_EditorPasteOneMegabyteOfRtf)->Unit(benchmark::kMillisecond)->MinTime(qvbench::MinTime(2.0));

void BM_EditorStyleStorage(benchmark::State& state) {
    const std::string text = MakeText(1 << 20);
    PaneStage stage(text);
    // A run every 100 bytes, alternating plain and bold.
    CTextStyle bold(&stage.pane->GetDefaultStyle());
    bold.face = 1;
    for (int32_t at = 100; at + 100 <= int32_t(text.size()); at += 200)
        stage.pane->GetStyleManager().ChangeStyle(at, at + 100, &bold, &kCompleteStyleModeSet, nullptr, 0);
    PaneStage restored(text);
    restored.pane->ResetText();
    CDocParcel whole;
    stage.pane->CopyToParcel(0, int32_t(text.size()), &whole, kContentRunsOnly);
    std::vector<uint8_t> stream;
    whole.Content()->ExportTQContent(&stream, 1252, true);
    qvbench::SideBySide(
        state, int64_t(text.size()),
        [&] {
            TQHandle styles = stage.pane->BuildStyles(1252, 1252);
            restored.pane->GetStyleManager().DisposeDataTables();
            restored.pane->AppendTextRaw(text.data(), int32_t(text.size()));
            const std::string bytes(static_cast<const char*>(TQLock(styles, nullptr)), TQGetHandleSize(styles));
            TQUnLock(styles, 0);
            restored.pane->RestoreStyles(bytes.data(), long(bytes.size()), 1252, 1252);
            TQDispose(&styles);
            restored.pane->GetTextObject()->Delete(0, int32_t(text.size()));
            restored.pane->UpdateStats();
        },
        [&] {
            std::vector<uint8_t> out;
            whole.Content()->ExportTQContent(&out, 1252, true);
            CDocExchange reader;
            reader.ImportTQContent(stream.data(), stream.size(), 1252);
            benchmark::DoNotOptimize(out.size());
        });
    state.counters["runs"] = double(restored.pane->GetStyleManager().RunCount());
    state.SetLabel("ratio = native writer and reader time / BuildStyles and RestoreStyles time");
}
BENCHMARK(BM_EditorStyleStorage)->Unit(benchmark::kMillisecond)->MinTime(qvbench::MinTime(2.0));
}  // namespace
