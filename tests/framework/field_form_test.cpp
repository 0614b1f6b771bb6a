// Fields inside a form: the Edit menu is left to an open editor, and a path
// chosen with the path picker's button is validated by the form.
#include <gtest/gtest.h>

#include <vector>

#include "foundation/menubar.h"
#include "framework/forms/fieldtext.h"
#include "framework/forms/form.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/framework/form_fixtures.h"
#include "tests/framework/fw_fixture.h"
#include "tests/harness/form_harness.h"
#include "tqfile/cdiskfile.h"

using namespace formfixtures;
using qvharness::CHarnessForm;

namespace {

// Runs fields inside a form built from a template, to check what passes between the two.
// CValidatingForm records the ID of each box it is asked to validate or draw, so a test can
// compare lists of IDs. SetUp loads the form into a pane, gives it the focus and makes a menu with
// the four edit commands; the tests then act on a field and read the form's records or the menu's
// enabled commands.
class CValidatingForm : public CHarnessForm {
public:
    int Validate(CBox* box) override {
        // A null box is logged as 0, so a call without one still shows up in the list.
        validated.push_back(box != nullptr ? box->GetID() : 0);
        return CHarnessForm::Validate(box);
    }
    void OwnerDraw(CBox* box, int flags, RECT* rect) override {
        drawn.push_back(box != nullptr ? box->GetID() : 0);
        drawFlags = flags;
        if (rect != nullptr) drawRect = *rect;
    }
    std::vector<int16_t> validated;
    std::vector<int16_t> drawn;
    int drawFlags = 0;
    RECT drawRect{};
};

class FieldFormTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        win = Window("F", RECT{50, 50, 500, 400});
        form = new CValidatingForm;
        RECT r{0, 0, 420, 320};
        TQHandle h = ToHandle(StringFieldsTemplate());
        ASSERT_EQ(form->IByHandle(1001, kWFChildPane, &r, win, win, h, 301), 0);
        TQDispose(&h);
        win->Show();
        form->BecomeFocus();
        Drain();
        MakeMenu({kFieldCmdCut, kFieldCmdCopy, kFieldCmdPaste, kFieldCmdClear});
    }
    void TearDown() override {
        // The scripted answers and the form log live outside the fixture, so they would carry over
        // into the next test.
        QvScriptFileDialogAnswers({});
        qvharness::FormLog().clear();
        FrameworkTest::TearDown();
    }
    static std::vector<long> Enabled() {
        std::vector<long> on;
        for (long c : {kFieldCmdCut, kFieldCmdCopy, kFieldCmdPaste, kFieldCmdClear})
            if (gMenuBar->IsEnabled(c)) on.push_back(c);
        return on;
    }
    static void DisableAll() {
        for (long c : {kFieldCmdCut, kFieldCmdCopy, kFieldCmdPaste, kFieldCmdClear}) gMenuBar->DisableCmd(c);
    }

    CWin* win = nullptr;
    CValidatingForm* form = nullptr;
};

TEST_F(FieldFormTest, AnOpenEditorKeepsTheFieldOutOfTheEditMenu) {
    auto* field = static_cast<CStringField*>(form->GetBoxPtr(1001, 0));
    ASSERT_NE(field, nullptr);
    field->SetText("abc", 3);
    DisableAll();
    field->UpdateMenus();
    EXPECT_EQ(Enabled(), (std::vector<long>{kFieldCmdCut, kFieldCmdCopy, kFieldCmdPaste, kFieldCmdClear}));

    form->SelectField(field);
    form->CreateEdit();
    ASSERT_NE(form->GetEditor(), nullptr);
    // The first UpdateMenus switched all four on; without this they would still count as enabled
    // below, whatever the second call does.
    DisableAll();
    field->UpdateMenus();
    EXPECT_TRUE(Enabled().empty());
}

TEST_F(FieldFormTest, AnOwnerDrawnFieldIsDrawnByItsForm) {
    auto* field = new COwnerDraw;
    RECT bounds{10, 100, 200, 120};
    field->IBox(0, 1030, &bounds);
    form->GetPaneBox()->InsertChild(field, -1, 1);
    field->CalcAreas();
    form->Prepare();
    // Two flags combined, to show that the form receives the caller's flags unchanged.
    field->Draw(kDrawContents | kDrawFocus);
    form->UnPrepare();
    EXPECT_EQ(form->drawn, (std::vector<int16_t>{1030}));
    EXPECT_EQ(form->drawFlags, kDrawContents | kDrawFocus);
    const RECT& full = field->GetFullBounds();
    EXPECT_EQ(form->drawRect.left, full.left);
    EXPECT_EQ(form->drawRect.top, full.top);
    EXPECT_EQ(form->drawRect.right, full.right);
    EXPECT_EQ(form->drawRect.bottom, full.bottom);
}

TEST_F(FieldFormTest, AChosenPathIsValidatedAndACancelIsNot) {
    auto* picker = new CPathPicker;
    RECT bounds{10, 100, 200, 120};
    picker->IBox(kBoxEditable, 1020, &bounds);
    form->GetPaneBox()->InsertChild(picker, -1, 1);
    picker->PropertiesAllIn(nullptr, kAllInRecordsEnd);
    picker->CalcAreas();
    const RECT button = picker->GetButtonRect();
    // Three pixels inside the button at half its height. The picker remembers this click, and both
    // CreateEditor calls below open the dialog because of it.
    picker->Click(TQPoint{button.left + 3, (button.top + button.bottom) / 2});

    // Drops whatever the click may have logged, so the list shows only what CreateEditor causes.
    form->validated.clear();
    QvScriptFileDialogAnswers({""});
    // The result is null whether the dialog is cancelled or answered, so only the validated list
    // tells the two apart.
    EXPECT_EQ(picker->CreateEditor(), nullptr);
    EXPECT_TRUE(form->validated.empty());

    QvScriptFileDialogAnswers({"C:\\tmp\\chosen.txt"});
    EXPECT_EQ(picker->CreateEditor(), nullptr);
    EXPECT_EQ(form->validated, (std::vector<int16_t>{1020}));
}

}  // namespace
