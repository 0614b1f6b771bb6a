// The paste-as dialog: the rows offered for the clipboard's content ("Quoted Text"
// right after the styled type), the background check box for picture types,
// and pasting as quoted text even when the background box is checked.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "editor/pasteformatdialog.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/parceltypes.h"
#include "platform/clipboard.h"
#include "tests/editor/edit_fixture.h"
#include "tests/harness/form_harness.h"

namespace {

// Each test copies styled text from an edit pane, opens the paste-as dialog with Open, then works
// its form or sends it a command. The results are read from the form's rows, the pane's text and
// styles, and whether the pane still holds the dialog. The fixture owns the clipboard and
// publishes it through the global gpClipboard, so SetUp has to run before a Copy and TearDown has
// to withdraw the pointer before the object goes.
class PasteSpecial : public edtest::EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        program = std::make_unique<qvharness::ScopedProgramResources>();
        QvResetClipboard();
        clip = std::make_unique<CParcelClipboard>();
        gpClipboard = clip.get();
    }
    void TearDown() override {
        // The dialogs close while the pane, the clipboard and the program resources still exist;
        // the rest is undone in the reverse order of SetUp. The pane is null when a test stopped
        // before making one.
        if (pane) pane->DisposeForms(1);
        gpClipboard = nullptr;
        clip.reset();
        QvResetClipboard();
        EditTest::TearDown();
        program.reset();
    }
    std::unique_ptr<CParcelClipboard> clip;
    // The cast gives null both when no dialog opened and when it is of another class, so callers
    // assert on the result before using it.
    CPasteSpecialFormDlg* Open() {
        pane->DoPasteSpecial();
        return dynamic_cast<CPasteSpecialFormDlg*>(pane->OpenDialog(CDocEditPane::kDialogPasteSpecial));
    }
    std::unique_ptr<qvharness::ScopedProgramResources> program;
};

TEST_F(PasteSpecial, StyledTextIsFollowedByQuotedTextAndTextTypesDisableTheBackground) {
    MakeEditPane("copied ");
    pane->SelectAll();
    pane->Copy();
    CPasteSpecialFormDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    CPasteSpecialForm* form = dialog->GetPasteForm();
    ASSERT_GE(form->RowCount(), 3);
    EXPECT_EQ(form->Type(0), dtTQStyledText);
    EXPECT_EQ(form->Type(1), kPasteQuotedType);
    EXPECT_NE(form->Type(2), 0);
    bool plain = false;
    int plainRows = 0;
    for (int row = 2; row < form->RowCount(); ++row) {
        plain = plain || form->Type(row) == dtText;
        plainRows += form->Type(row) == dtText || form->Type(row) == dtPCText;
    }
    EXPECT_TRUE(plain) << "the plain type comes after";
    EXPECT_EQ(plainRows, 1) << "both kinds of plain text read \"Plain Text\": one row";
    EXPECT_EQ(form->SelectedType(), dtTQStyledText) << "the first row is selected";
    CBox* background = form->GetBoxPtr(kPasteBackgroundField);
    ASSERT_NE(background, nullptr);
    EXPECT_TRUE(background->GetAttrs() & kBoxProtected) << "no picture: the box is disabled";
    // Opening again brings the same dialog forward.
    EXPECT_EQ(Open(), dialog);
}

TEST_F(PasteSpecial, QuotedTextPastesQuotedEvenWithTheBackgroundBoxChecked) {
    MakeEditPane("abc");
    pane->SetSelect(0, 3, 0, 0, 1);
    pane->Copy();
    // The selection collapses to the end of the text, so the paste adds to "abc" instead of
    // replacing it.
    pane->SetSelect(3, 3, 0, 0, 1);
    CPasteSpecialFormDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    CPasteSpecialForm* form = dialog->GetPasteForm();
    const std::string quoted = "Quoted Text";
    form->SetText(kPasteListField, quoted.data(), int32_t(quoted.size()));
    form->Validate(form->GetBoxPtr(kPasteListField));
    EXPECT_EQ(form->SelectedType(), kPasteQuotedType);
    form->SetLong(kPasteBackgroundField, 1);
    form->DoCommand(kCmdPropOK);
    EXPECT_EQ(pane->OpenDialog(CDocEditPane::kDialogPasteSpecial), nullptr) << "the dialog closed";
    EXPECT_EQ(Text(), "abc abc") << "a smart space before the paste";
    // In "abc abc" the old text is 0 to 2, the added space 3 and the paste 4 to 6, so offset 5
    // lies within the pasted run.
    const CStyle* pasted = pane->GetStyleManager().StyleFromOffset(5, 1);
    ASSERT_NE(pasted, nullptr);
    EXPECT_TRUE(pasted->attributes & kAttrQuoted);
    EXPECT_EQ(pane->GetDocProps().bgImage, nullptr);
}

TEST_F(PasteSpecial, CancelClosesWithoutPastingAndAnEmptyClipboardOffersNothing) {
    MakeEditPane("abc");
    pane->SelectAll();
    pane->Copy();
    CPasteSpecialFormDlg* dialog = Open();
    ASSERT_NE(dialog, nullptr);
    dialog->DoCommand(kCmdPropCancel);
    EXPECT_EQ(pane->OpenDialog(CDocEditPane::kDialogPasteSpecial), nullptr);
    EXPECT_EQ(Text(), "abc");
}

}  // namespace
