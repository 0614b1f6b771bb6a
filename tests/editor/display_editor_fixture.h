// Editor windows on a real X display (Xvfb, the pinned fonts), driven with
// xdotool as a person drives them: the harness's editor window shown through
// the display driver, text measured with the display's fonts.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "document/textmeasure.h"
#include "editor/doceditor.h"
#include "editor/doceditpane.h"
#include "platform/display_sdl.h"
#include "tests/harness/editor_stage.h"
#include "tests/support/display_session.h"

namespace edtest {

// Drives the harness's editor window with real mouse and keyboard input. SetUp makes the
// display-font measurer the one documents use, Open shows the window and then starts the display
// driver, and Shell launches input commands whose effects arrive while Run or RunUntil handles
// messages and pumps the stage. Run, RunUntil and Text use the stage directly, so Open has to come
// first.
class DisplayEditorTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why = session_.Open({"import", "xdotool"});
        if (!why.empty()) GTEST_SKIP() << why;
        saved = gpDocTextMeasurer;
        gdi = NewGdiTextMeasurer();
        gpDocTextMeasurer = gdi.get();
    }
    void TearDown() override {
        stage.reset();
        if (started) QvDisplayStop();
        // After a skip gdi is still null and saved was never filled, so restoring then would
        // replace the measurer with null.
        if (gdi) gpDocTextMeasurer = saved;
    }
    void Open(const std::string& file, bool readOnly) {
        qvharness::EditorOptions o;
        o.show = true;
        o.file = file;
        o.readOnly = readOnly;
        stage = std::make_unique<qvharness::EditorStage>();
        std::string error;
        ASSERT_TRUE(stage->Open(o, &error)) << error;
        ASSERT_TRUE(QvDisplayStart()) << "the display driver did not start";
        started = true;
        HWND top = stage->window->GetWindHnd();
        while (GetParent(top)) top = GetParent(top);
        SetForegroundWindow(top);
        Run(400);
    }
    void Run(int ms) {
        qvtest::RunMessages(ms);
        stage->Pump();
    }
    template <typename F>
    bool RunUntil(F done, int ms) {
        return qvtest::RunMessagesUntil([&] {
            stage->Pump();
            return done();
        }, ms);
    }
    // The parentheses send a whole sequence joined by semicolons to the background, so the test
    // can keep handling messages while it runs.
    static void Shell(const std::string& line) { std::system(("(" + line + ") >/dev/null 2>&1 &").c_str()); }
    static std::string At(CView* view, int x, int y) {
        TQPoint p{x, y};
        view->LocalToGlobal(&p);
        return std::to_string(p.x) + " " + std::to_string(p.y);
    }
    std::string Text() {
        std::string t(size_t(stage->pane->HowMuchData()), '\0');
        if (!t.empty()) stage->pane->GetTextObject()->CopyTextBlock(t.data(), 0, int32_t(t.size()));
        return t;
    }

    qvtest::DisplaySession session_;
    std::unique_ptr<qvharness::EditorStage> stage;
    CDocTextMeasurer* saved = nullptr;
    std::unique_ptr<CDocTextMeasurer> gdi;
    bool started = false;
};

}  // namespace edtest
