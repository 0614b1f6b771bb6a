// The text properties dialog: each edited field changes the selection at once;
// Cancel restores it exactly, OK leaves one undo step, "Use Default" applies
// the default style; and the pane keeps one dialog of a kind.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/propertydialogs.h"
#include "tests/editor/edit_fixture.h"
#include "tests/harness/form_harness.h"

namespace {

class TextDialog : public edtest::EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        program = std::make_unique<qvharness::ScopedProgramResources>();
    }
    void TearDown() override {
        if (pane) pane->DisposeForms(1);
        EditTest::TearDown();
        program.reset();
    }
    CTextPropFormDlg* Open() {
        EXPECT_EQ(pane->FormatSelectedObject(0), 1);
        return dynamic_cast<CTextPropFormDlg*>(pane->OpenDialog(CDocEditPane::kDialogText));
    }
    // The user edits a field: its value, then the form validates it.
    void Edit(CTextPropFormDlg* dialog, int16_t field, int32_t value) {
        CForm* form = dialog->GetForm();
        form->SetLong(field, value);
        form->Validate(form->GetBoxPtr(field));
    }
    const CTextStyle* StyleAt(int32_t offset) {
        return dynamic_cast<const CTextStyle*>(pane->GetStyleManager().StyleFromOffset(offset, 1));
    }
    std::unique_ptr<qvharness::ScopedProgramResources> program;
};

TEST_F(TextDialog, TheFormShowsTheSelectionAndEditsApplyAtOnce) {
    MakeEditPane("plain words here");
    pane->SetSelect(6, 11, 0, 0, 1);
    CTextPropFormDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    CForm* form = dialog->GetForm();
    EXPECT_EQ(form->GetLong(1018), 10);
    EXPECT_EQ(form->GetLong(1000), 0);
    Edit(dialog, 1018, 14);
    Edit(dialog, 1000, 1);
    ASSERT_NE(StyleAt(6), nullptr);
    EXPECT_EQ(StyleAt(6)->size, 14);
    EXPECT_EQ(StyleAt(6)->face & kFaceBold, kFaceBold);
    EXPECT_EQ(StyleAt(0)->size, 10) << "outside the selection nothing changed";
    // Placement: superscript, then subscript, then normal.
    Edit(dialog, 1006, 1);
    EXPECT_EQ(StyleAt(6)->face & (kFaceSuperscript | kFaceSubscript), kFaceSuperscript);
    Edit(dialog, 1006, 2);
    EXPECT_EQ(StyleAt(6)->face & (kFaceSuperscript | kFaceSubscript), kFaceSubscript);
    Edit(dialog, 1006, 0);
    EXPECT_EQ(StyleAt(6)->face & (kFaceSuperscript | kFaceSubscript), 0);
    EXPECT_EQ(form->GetLong(1000), 1) << "the form follows the working style";
}

TEST_F(TextDialog, CancelRestoresTheTextExactlyAndOkLeavesOneUndoStep) {
    MakeEditPane("plain words here");
    const std::string before = Stream();
    pane->SetSelect(6, 11, 0, 0, 1);
    CTextPropFormDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Edit(dialog, 1018, 20);
    Edit(dialog, 1001, 1);
    EXPECT_NE(Stream(), before);
    dialog->DoCommand(kCmdPropCancel);
    EXPECT_EQ(pane->OpenDialog(CDocEditPane::kDialogText), nullptr);
    EXPECT_EQ(Stream(), before);
    EXPECT_FALSE(pane->GetUndoer().CanUndo());

    dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Edit(dialog, 1018, 20);
    Edit(dialog, 1001, 1);
    const std::string after = Stream();
    dialog->DoCommand(kCmdPropOK);
    EXPECT_EQ(Stream(), after);
    pane->Undo();
    EXPECT_EQ(Stream(), before);
    EXPECT_FALSE(pane->GetUndoer().CanUndo()) << "one step";
}

TEST_F(TextDialog, UseDefaultAppliesTheDefaultStyleAndTheDialogIsOneOfAKind) {
    MakeEditPane("plain words here");
    pane->SetSelect(0, 5, 0, 0, 1);
    CTextPropFormDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    Edit(dialog, 1018, 30);
    Edit(dialog, 1002, 1);
    dialog->DoCommand(kCmdPropUseDefault);
    EXPECT_EQ(StyleAt(0)->size, pane->GetDefaultStyle().size);
    EXPECT_EQ(StyleAt(0)->face & kFaceUnderline, 0);
    EXPECT_EQ(dialog->GetForm()->GetLong(1018), pane->GetDefaultStyle().size);
    // Opening again replaces the open dialog, which puts its change back.
    Edit(dialog, 1018, 30);
    CTextPropFormDlg* second = Open();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(pane->OpenDialog(CDocEditPane::kDialogText), nullptr);
    EXPECT_EQ(StyleAt(0)->size, 10);
    EXPECT_TRUE(pane->ChildFormOpen());
    pane->DisposeForms(1);
    EXPECT_FALSE(pane->ChildFormOpen());
}

}  // namespace
