// A shown window with an editing pane holding ordinary text in one run, for
// the editor's benchmarks.
#pragma once

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>

#include "bench/headless_app.h"
#include "document/textmeasure.h"
#include "editor/doceditpane.h"
#include "platform/wingdi.h"

namespace qvbench {

constexpr int32_t kColumn = 600;

// Paragraphs of ordinary words, about 700 bytes each.
inline std::string MakeText(size_t size) {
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

// A shown window whose editing pane holds the text in one run.
struct PaneStage {
    explicit PaneStage(const std::string& text) {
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
    // Scrolls the line of `offset` into the middle of the window and paints:
    // typing there is seen, as it is by whoever types.
    void ShowOffset(int32_t offset) {
        tSelectInfo info;
        pane->OffsetToInfo(offset, 0, &info);
        pane->SetDocPaneOrigin(0, std::max(info.lineRect.top - 200, 0), 1);
        UpdateWindow(window->GetWindHnd());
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

    qvbench::HeadlessApp app;
    std::unique_ptr<CDocTextMeasurer> measurer;
    CWin* window = nullptr;
    CDocEditPane* pane = nullptr;
};

}  // namespace qvbench
