// An editing pane in a shown window, measuring with the fixed-metrics measurer
// (each byte 5 pixels wide at size 10, ascent 10, line height 12), and edits
// made the way the model makes them: the text object changes, the style
// manager is told, the pane's lines are moved and the changed range laid out.
#pragma once

#include <sys/wait.h>

#include <cstdio>
#include <string>
#include <vector>

#include "editor/doceditpane.h"
#include "tests/document/box_metrics.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/command_output.h"

namespace edtest {

// What a shell command prints on its standard output; `status` (when given)
// receives its exit status, -1 when it did not exit normally.
inline std::string CommandOutput(const std::string& command, int* status = nullptr) {
    int raw = -1;
    std::string out = qvtest::CommandOutput(command, &raw);
    if (status) *status = raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    return out;
}

class EditorTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        saved = gpDocTextMeasurer;
        gpDocTextMeasurer = &metrics;
    }
    void TearDown() override {
        FrameworkTest::TearDown();
        gpDocTextMeasurer = saved;
    }

    // A pane whose text column is `column` pixels wide (at 100 %).
    CDocEditPane* MakePane(int32_t column = 300, int32_t height = 200) {
        win = Window("Doc", RECT{50, 50, 50 + column + 200, 50 + height + 200});
        pane = new CDocEditPane;
        const int32_t bar = GetSystemMetrics(SM_CXVSCROLL);
        RECT r{0, 0, column + bar, height};
        EXPECT_EQ(pane->IDocEditPane(5, &r, win, win), 0);
        win->Show();
        Drain();
        return pane;
    }

    // A plain text style in the pane's default font, size `size`.
    CTextStyle* Plain(int16_t size = 10) {
        auto* s = new CTextStyle(&pane->GetDefaultStyle());
        s->size = size;
        return s;
    }

    // A document of pieces, each one run (its style taken over by the document,
    // an object when given), laid out in full.
    struct Piece {
        std::string bytes;
        CStyle* style = nullptr;  // a plain style when null
        CBodyObject* object = nullptr;
    };
    void Build(const std::vector<Piece>& pieces) {
        int32_t at = 0;
        for (const Piece& p : pieces) {
            ASSERT_EQ(pane->GetTextObject()->Insert(p.bytes.data(), at, int32_t(p.bytes.size())), 1);
            at += int32_t(p.bytes.size());
            auto* run = new CStyleRun;
            run->length = int32_t(p.bytes.size());
            run->style = p.style ? p.style : Plain();
            run->object = p.object;
            pane->GetStyleManager().AppendRun(run);
        }
        pane->ReCalc();
    }

    // Replaces the document by `bytes` in one plain run and lays it all out.
    void SetText(const std::string& bytes) {
        ASSERT_EQ(pane->GetStyleManager().FirstRun(), nullptr);
        ASSERT_EQ(pane->GetTextObject()->Insert(bytes.data(), 0, int32_t(bytes.size())), 1);
        auto* run = new CStyleRun;
        run->length = int32_t(bytes.size());
        run->style = Plain();
        pane->GetStyleManager().AppendRun(run);
        pane->ReCalc();
    }

    // One edit through the model, then the incremental layout.
    void Insert(int32_t offset, const std::string& bytes) {
        ASSERT_EQ(pane->GetTextObject()->Insert(bytes.data(), offset, int32_t(bytes.size())), 1);
        pane->GetStyleManager().ContentChanged(offset, int32_t(bytes.size()));
        pane->UpdateStats();
        pane->FixLineOffsets(offset, int32_t(bytes.size()));
        pane->SetRecalc(offset, offset + int32_t(bytes.size()));
        pane->SetUpdate(offset, offset + int32_t(bytes.size()));
        pane->CalcLines(1);
    }
    void Delete(int32_t offset, int32_t count) {
        ASSERT_EQ(pane->GetTextObject()->Delete(offset, count), 1);
        pane->GetStyleManager().ContentChanged(offset, -count);
        pane->UpdateStats();
        pane->FixLineOffsets(offset, -count);
        pane->SetRecalc(offset, offset);
        pane->SetUpdate(offset, offset);
        pane->CalcLines(1);
    }
    // Gives [a, b) a style outright; the model asks the pane to lay it out again.
    void Restyle(int32_t a, int32_t b, const CStyle& style) {
        pane->GetStyleManager().ChangeStyle(a, b, const_cast<CStyle*>(&style), &kCompleteStyleModeSet, nullptr, 1);
    }

    std::string Text() const {
        std::string s(size_t(pane->HowMuchData()), '\0');
        if (!s.empty()) pane->GetTextObject()->CopyTextBlock(s.data(), 0, int32_t(s.size()));
        return s;
    }

    doctest::BoxMetrics metrics;
    CDocTextMeasurer* saved = nullptr;
    fwtest::CRecordingWin* win = nullptr;
    CDocEditPane* pane = nullptr;
};

}  // namespace edtest
