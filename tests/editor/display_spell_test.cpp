// The spelling check in the editor window on a real X display (Xvfb, the pinned
// fonts), driven with xdotool as a person drives it: the edit bar's spelling
// button opens the spelling dialog on the unknown word, selected in the text
// with its suggestions listed; a click on Replace changes the word on the
// screen; at the end the status bar shows the counts.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "document/textmeasure.h"
#include "editor/doceditor.h"
#include "editor/doceditpane.h"
#include "editor/spelldialog.h"
#include "framework/windows/toolbar.h"
#include "framework/windows/toolbarform.h"
#include "platform/display_sdl.h"
#include "tests/editor/display_editor_fixture.h"
#include "tests/editor/spell_fixture.h"
#include "tests/harness/editor_stage.h"
#include "tests/harness/toolbar_app.h"
#include "tests/support/display_session.h"
#include "tests/support/test_home.h"

namespace {

class DisplaySpelling : public edtest::DisplayEditorTest {
protected:
    void SetUp() override {
        DisplayEditorTest::SetUp();
        if (IsSkipped()) return;
        spelltest::ToolsWithEnglish();
    }
    void TearDown() override {
        if (stage && stage->pane) stage->pane->CloseSpellSession(0);
        DisplayEditorTest::TearDown();
    }
    static std::string Center(CView* view, const RECT& r) {
        return At(view, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    std::string Field(CSpellDialog* dialog, int16_t id, int index = 0) {
        char buffer[80];
        int32_t length = 64;
        return dialog->GetFieldText(id, index, buffer, &length) ? std::string(buffer, size_t(length)) : "(none)";
    }
    // The rightmost column of the pane's first text line (around its
    // baseline) that is not white, in pane coordinates.
    int InkRight() {
        std::vector<uint32_t> screen;
        int sw = 0, sh = 0;
        if (!qvtest::GrabScreen(screen, sw, sh)) return -1;
        tSelectInfo first;
        stage->pane->OffsetToInfo(0, 0, &first);
        RECT r{};
        stage->pane->GetExteriorRect(&r);
        int right = -1;
        for (int x = 0; x < r.right - r.left - 20; ++x)
            for (int y = -16; y < 4; ++y) {
                TQPoint p{x, first.pointV + y};
                stage->pane->LocalToGlobal(&p);
                if (p.x >= 0 && p.y >= 0 && p.x < sw && p.y < sh && screen[size_t(p.y) * size_t(sw) + size_t(p.x)] != 0xFFFFFFu)
                    right = x;
            }
        return right;
    }

};

TEST_F(DisplaySpelling, TheSpellingButtonFindsTheWordAndReplaceChangesIt) {
    if (IsSkipped()) return;
    const std::string file = qvtest::Home() + "/letter.txt";
    spelltest::WriteFile(file, "A beautifull day.");
    Open(file, false);
    CDocEditPane* pane = stage->pane;
    ASSERT_EQ(Text(), "A beautifull day.");
    // A click in the text gives the pane the focus; without a selection the
    // whole text is checked.
    Shell("xdotool mousemove " + At(pane, 150, 60) + " click 1");
    Run(800);
    ASSERT_TRUE(pane->IAmFocus());
    ToolBarForm* bar = stage->editor->GetToolBar() ? stage->editor->GetToolBar()->GetView() : nullptr;
    ASSERT_NE(bar, nullptr);
    CBox* button = qvharness::BarButton(bar, kCmdSpellCheck);
    ASSERT_NE(button, nullptr) << "the edit bar has the spelling button";
    Run(200);
    const int inkBefore = InkRight();

    Shell("xdotool mousemove " + Center(bar, button->GetBounds()) + " click 1");
    ASSERT_TRUE(RunUntil([&] { return pane->GetSpellDialog() != nullptr; }, 8000)) << "the dialog opens";
    CSpellDialog* dialog = pane->GetSpellDialog();
    EXPECT_EQ(dialog->GetFormID(), 145);
    EXPECT_EQ(Field(dialog, kSpellWordField), "beautifull");
    long a = 0, b = 0;
    pane->GetSelection(&a, &b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 12) << "the unknown word is selected in the text";
    ASSERT_GE(dialog->SuggestRows(), 2) << "suggestions are listed";
    const std::string replacement = Field(dialog, kSpellReplacementField);
    EXPECT_EQ(replacement, Field(dialog, kSpellListField, 0));
    EXPECT_EQ(replacement, "beautiful");
    Run(300);
    std::system(("import -window root '" + qvtest::Home() + "/spelling-dialog.png' 2>/dev/null").c_str());

    CBox* replace = dialog->GetForm()->GetBoxPtr(kSpellReplaceButton);
    ASSERT_NE(replace, nullptr);
    Shell("xdotool mousemove " + Center(dialog->GetForm(), replace->GetBounds()) + " click 1");
    ASSERT_TRUE(RunUntil([&] { return Text() == "A beautiful day."; }, 8000)) << Text();
    ASSERT_TRUE(RunUntil([&] { return pane->GetSpellDialog() == nullptr; }, 5000)) << "no other word is unknown";
    Run(400);
    // The line on the screen now ends where the replaced text ends.
    tSelectInfo end;
    pane->OffsetToInfo(int32_t(pane->HowMuchData()), 0, &end);
    const int inkAfter = InkRight();
    EXPECT_LT(inkAfter, inkBefore) << "the shorter word shows";
    EXPECT_NEAR(inkAfter, end.pointH, 3);
    std::system(("import -window root '" + qvtest::Home() + "/spelling-replaced.png' 2>/dev/null").c_str());
    EXPECT_EQ(stage->StatusText(), "Spelling check complete.  Words checked: 3     Unknown words: 1");
}

}  // namespace
