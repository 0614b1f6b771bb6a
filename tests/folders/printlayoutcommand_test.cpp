// Print Layout in an object's window: the print layout dialog opens on the
// section that suits what the window holds, without a print button, and a
// second request brings the open dialog forward instead of opening another.
#include <gtest/gtest.h>

#include "client/objectcommandhooks.h"
#include "folders/printlayoutcommand.h"
#include "folders/printlayoutform.h"
#include "framework/forms/propeditor.h"
#include "framework/forms/tabgroup.h"
#include "framework/windows/prefs.h"
#include "tests/folders/folder_window_fixture.h"
#include "tests/harness/recording_app.h"

using namespace folders;

namespace {

constexpr long kCmdPrintLayout = 134;
constexpr int16_t kPrintButton = 1006;

class PrintLayoutCommand : public windowtest::FolderWindowTest {
protected:
    void SetUp() override {
        FolderWindowTest::SetUp();
        ObjectCommandHooks().editPrefs = EditPrintLayout;
    }
    void TearDown() override {
        CloseDialog();
        ObjectCommandHooks() = {};
        FolderWindowTest::TearDown();
    }
    void CloseDialog() {
        if (gpPrefDlg) gpPrefDlg->Dispose();
        qvharness::DrainMessages();
    }
    static int SelectedTab() {
        auto* form = gpPrefDlg ? dynamic_cast<PrintLayoutForm*>(gpPrefDlg->GetForm()) : nullptr;
        auto* tabs = form ? dynamic_cast<CMainTabGroup*>(form->GetGroupPtr(kFieldPrintTabs)) : nullptr;
        return tabs ? tabs->GetSelectedTabNum() : -1;
    }
};

TEST_F(PrintLayoutCommand, OpensOnTheSectionOfWhatTheWindowPrints) {
    struct {
        int subType;
        int tab;
    } cases[] = {
        {7, 3},   // the address book: the labels tab
        {21, 2},  // a calendar: the calendar tab
        {0, 0},   // the desktop: the first tab
        {9, 0},   // any other folder: the first tab
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.subType);
        object->OwnItem().fEntry.subType = static_cast<uint8_t>(c.subType);
        EXPECT_EQ(object->DoDoCommand(kCmdPrintLayout), 1);
        ASSERT_NE(gpPrefDlg, nullptr);
        auto* form = dynamic_cast<PrintLayoutForm*>(gpPrefDlg->GetForm());
        ASSERT_NE(form, nullptr);
        EXPECT_EQ(SelectedTab(), c.tab);
        // Nothing is to print from here: the preferences' own buttons show.
        CBox* print = form->GetBoxPtr(kPrintButton);
        EXPECT_TRUE(print == nullptr || print->MeOrAnyParentHidden());
        CloseDialog();
        EXPECT_EQ(gpPrefDlg, nullptr);
    }
}

TEST_F(PrintLayoutCommand, AnOpenDialogIsBroughtForwardNotReplaced) {
    object->OwnItem().fEntry.subType = 21;
    object->DoDoCommand(kCmdPrintLayout);
    CPropEditDlg* first = gpPrefDlg;
    ASSERT_NE(first, nullptr);
    object->OwnItem().fEntry.subType = 7;
    object->DoDoCommand(kCmdPrintLayout);
    EXPECT_EQ(gpPrefDlg, first);
    EXPECT_EQ(SelectedTab(), 2);
}

// The program ends with the dialog open: the dialog goes with it, before the
// print layout preferences it edits.
TEST_F(PrintLayoutCommand, AnOpenDialogGoesWithTheProgram) {
    object->OwnItem().fEntry.subType = 7;
    object->DoDoCommand(kCmdPrintLayout);
    CPropEditDlg* dialog = gpPrefDlg;
    ASSERT_NE(dialog, nullptr);
    const HWND window = dialog->GetWindHnd();
    delete object;  // the folder's window goes first, as its connection does
    object = nullptr;
    windowtest::gMade = nullptr;
    ASSERT_EQ(gpPrefDlg, dialog) << "the dialog went with the folder";
    gApp->Dispose();
    gApp = nullptr;
    EXPECT_EQ(gpPrefDlg, nullptr);
    EXPECT_FALSE(IsValidView(dialog));
    EXPECT_FALSE(IsWindow(window));
}

}  // namespace
