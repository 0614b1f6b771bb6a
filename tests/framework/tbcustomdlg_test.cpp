// The toolbar customising dialog: opened by command 670 over the toolbar
// stage, it puts the bars into customise mode while it exists, lists the
// toolbar categories less the excluded ones, shows the help of the command
// under the mouse, passes the frame's bar commands on in MDI mode, and gives
// its palette's buttons to the bars.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "foundation/startup.h"
#include "framework/forms/choice.h"
#include "framework/windows/commands.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/splash.h"
#include "framework/windows/win.h"
#include "framework/windows/tbcustom.h"
#include "framework/windows/toolbarform.h"
#include "platform/locations.h"
#include "platform/profile.h"
#include "platform/resources.h"
#include "platform/winuser.h"
#include "tests/framework/harness_run.h"
#include "tests/framework/tbcustom_fixtures.h"
#include "tests/harness/recording_app.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/toolbar_app.h"

namespace {

using namespace qvharness;

// kCmdSelectAll's help text is "Select every item", kCmdBold's "Make the
// selection bold".
constexpr long kCmdNoHelp = 7777;  // a command without a help text

// The screen point of the centre of a box of a view.
TQPoint ScreenCentre(CView* view, CBox* box) {
    const RECT& b = box->GetBounds();
    TQPoint p{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    view->LocalToGlobal(&p);
    return p;
}

// Whether the focused command handler sits inside the view.
bool FocusInside(CView* view) {
    auto* focus = dynamic_cast<CView*>(gGrunt);
    return focus && (focus == view || IsValidSubView(view, focus));
}

TEST(CustomizeForm, TheProgramShipsTheCustomiseFormItsTestsDescribe) {
    HMODULE program = QvProgramInstance();
    HRSRC found = FindResourceA(program, MAKEINTRESOURCEA(TBCustomizeDlg::kFormID), "QVft");
    ASSERT_NE(found, nullptr) << "resources/tbcustom.rc";
    const auto* bytes = static_cast<const uint8_t*>(LockResource(LoadResource(program, found)));
    const std::vector<uint8_t> shipped(bytes, bytes + SizeofResource(program, found));
    EXPECT_EQ(shipped, tbcustomfixtures::CustomizeFormTemplate());
}

class CustomizeDialog : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qvharness::ForgetSavedWindowStates());
        TBCustomizeForm::Category = -1;
        Open(ToolbarOptions{});
    }
    void TearDown() override {
        stage.reset();
        TBCustomizeForm::Category = -1;
    }
    void Open(ToolbarOptions o) {
        o.frameBars = true;
        stage = std::make_unique<ToolbarStage>();
        std::string error;
        ASSERT_TRUE(stage->Open(o, &error)) << error;
        // The splash window has gone by the time a user customises; and the
        // frame's menu offers the command.
        if (gpSplash) gpSplash->Dispose();
        HMENU menu = GetMenu(stage->app->GetMainFrame()->GetWindHnd());
        ASSERT_TRUE(menu);
        AppendMenuA(menu, MF_STRING, kCmdCustomizeToolbars, "&Customize Toolbars...");
        // Three toolbar categories in the user's preferences file.
        const RECT b16{0, 0, 16, 16};
        ASSERT_EQ(InstallToolbarTemplate(11000, {{35, kCmdSelectAll, b16}, {35, kCmdNoHelp, b16}}, "Edit"), 0);
        ASSERT_EQ(InstallToolbarTemplate(11001, {{35, kCmdBold, b16}}, "Format"), 0);
        ASSERT_EQ(InstallToolbarTemplate(11099, {{35, 22, b16}}, "Administration"), 0);
    }
    ToolBarForm* DocBar() { return stage->doc->GetToolbar() ? stage->doc->GetToolbar()->GetView() : nullptr; }
    ToolBarForm* FrameBar() {
        CMdiFrame* f = stage->app->GetMainFrame();
        return f && f->GetToolbar() ? f->GetToolbar()->GetView() : nullptr;
    }
    TBCustomizeDlg* Dialog() { return TBCustomizeDlg::gTBDlg; }
    TBCustomizeForm* Form() { return Dialog() ? Dialog()->GetCustomizeForm() : nullptr; }
    // Whether the menus, brought up to date as for a menu choice, offer 670.
    bool CustomizeEnabled() {
        HWND frame = stage->app->GetMainFrame()->GetWindHnd();
        SendMessageA(frame, WM_INITMENU, reinterpret_cast<WPARAM>(GetMenu(frame)), 0);
        return gMenuBar->IsEnabled(kCmdCustomizeToolbars);
    }
    // The text of the dialog's description box.
    std::string Description() {
        char text[300] = {0};
        int32_t n = sizeof text - 1;
        if (!Form() || !Form()->GetText(Form()->GetBoxPtr(TBCustomizeForm::kDescriptionBox), text, &n)) return "?";
        return std::string(text, static_cast<size_t>(n));
    }
    // The category choice's list.
    std::string Categories() {
        auto* choice = dynamic_cast<CFieldWithChoices*>(Form()->GetBoxPtr(TBCustomizeForm::kCategoryBox));
        if (!choice) return "?";
        TQHandle h = choice->GetEnumHandle();
        if (!h) return "";
        std::string text(TQGetHandleSize(h), '\0');
        uint32_t n = static_cast<uint32_t>(text.size());
        TQHandleToPtr(h, text.data(), &n);
        return text.substr(0, n);
    }
    void Play(const std::string& script) {
        MdiStage player;
        std::string error;
        ASSERT_TRUE(player.PlayInput(script, &error)) << error;
        stage->Pump();
    }
    static std::string Mouse(long ms, TQPoint p, bool down) {
        return "mouse " + std::to_string(ms) + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
               (down ? " left\n" : "\n");
    }
    // The mouse rests on a screen point and the cursor is brought up to date.
    void Hover(TQPoint p) {
        SetCursorPos(p.x, p.y);
        gApp->RunUpdateCursor();
    }

    std::unique_ptr<ToolbarStage> stage;
};

TEST_F(CustomizeDialog, Command670OpensTheDialogInCustomiseModeAndASecondOneBringsTheSameDialogBack) {
    // Outside customise mode Copy (19) shows it cannot be done.
    stage->doc->pane->BecomeFocus();
    stage->app->UpdateToolBars();
    ASSERT_TRUE(BarButton(DocBar(), 19)->GetAttrs() & kTBProtected);
    ASSERT_TRUE(CustomizeEnabled());

    stage->MenuCommand(kCmdCustomizeToolbars);
    TBCustomizeDlg* dialog = Dialog();
    ASSERT_TRUE(dialog);
    EXPECT_TRUE(TBCustomizing());
    char title[64] = {0};
    GetWindowTextA(dialog->GetWindHnd(), title, sizeof title);
    EXPECT_STREQ(title, "Customize Toolbars");
    // The bars were brought up to date at once: every button enabled and up.
    for (ToolBarForm* bar : {DocBar(), FrameBar()})
        for (int i = 0; i < bar->GetRoot()->GetNumChildren(); ++i)
            EXPECT_FALSE(bar->GetRoot()->GetNthChild(i)->GetAttrs() & (kTBProtected | kTBDown)) << i;
    // The first category is shown, its buttons in the palette; the spacer
    // palette holds the program's spacer.
    EXPECT_EQ(TBCustomizeForm::Category, 11000);
    int32_t shown = 0;
    ASSERT_TRUE(Form()->GetBoxPtr(TBCustomizeForm::kCategoryBox)->GetLong(&shown));
    EXPECT_EQ(shown, 11000);
    EXPECT_EQ(BarCommands(Form()->GetButtonPalette()), (std::vector<long>{kCmdSelectAll, kCmdNoHelp}));
    EXPECT_EQ(BarCommands(Form()->GetSpacerPalette()), (std::vector<long>{kCmdToolbarSpacer}));

    // The dialog has the focus, and while it has, 670 is not offered: a
    // second 670 from its menus does nothing.
    ASSERT_TRUE(FocusInside(dialog));
    EXPECT_FALSE(CustomizeEnabled());
    stage->MenuCommand(kCmdCustomizeToolbars);
    EXPECT_EQ(Dialog(), dialog);

    // From another window 670 is offered and brings the same dialog forward.
    stage->doc->Select();
    stage->Pump();
    stage->doc->pane->BecomeFocus();
    ASSERT_FALSE(FocusInside(dialog));
    EXPECT_TRUE(CustomizeEnabled());
    stage->MenuCommand(kCmdCustomizeToolbars);
    EXPECT_EQ(Dialog(), dialog);
    EXPECT_TRUE(FocusInside(dialog));
}

TEST_F(CustomizeDialog, ClosingTheDialogEndsCustomiseModeAndTheBarsShowTheirStatesAgain) {
    stage->doc->pane->BecomeFocus();
    stage->MenuCommand(kCmdCustomizeToolbars);
    ASSERT_TRUE(Dialog());
    ASSERT_FALSE(BarButton(DocBar(), 19)->GetAttrs() & kTBProtected);
    // The user picks the second category, then presses Close.
    ASSERT_TRUE(Form()->SetLong(TBCustomizeForm::kCategoryBox, 11001));
    Form()->Validate(Form()->GetBoxPtr(TBCustomizeForm::kCategoryBox));
    EXPECT_EQ(BarCommands(Form()->GetButtonPalette()), (std::vector<long>{kCmdBold}));
    const TQPoint close = ScreenCentre(Form(), Form()->GetBoxPtr(1006));
    Play(Mouse(0, close, true) + Mouse(30, close, false) + Mouse(60, close, false));
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_FALSE(TBCustomizing());
    // Idle time updates the bars from the menus again: Copy is disabled.
    stage->doc->pane->BecomeFocus();
    stage->app->SlowIdle();
    EXPECT_TRUE(BarButton(DocBar(), 19)->GetAttrs() & kTBProtected);
    // A button pressed now runs its command instead of being dragged.
    stage->app->enabled.insert(18);
    const TQPoint cut = ScreenCentre(DocBar(), BarButton(DocBar(), 18));
    Log().clear();
    Play(Mouse(0, cut, true) + Mouse(30, cut, false) + Mouse(60, cut, false));
    EXPECT_EQ(BarCommands(DocBar()), (std::vector<long>{18, 19, 20, 999}));
    EXPECT_NE(std::find(Log().begin(), Log().end(), "doc DoCommand 18"), Log().end());

    // Opened again, the dialog shows the category chosen last time.
    stage->MenuCommand(kCmdCustomizeToolbars);
    ASSERT_TRUE(Dialog());
    EXPECT_EQ(TBCustomizeForm::Category, 11001);
    EXPECT_EQ(BarCommands(Form()->GetButtonPalette()), (std::vector<long>{kCmdBold}));
    // Closed while another window has the focus, the bars are brought up to
    // date at once.
    stage->doc->Select();
    stage->Pump();
    stage->doc->pane->BecomeFocus();
    Dialog()->DoCommand(4);
    stage->Pump();
    EXPECT_EQ(Dialog(), nullptr);
    EXPECT_TRUE(BarButton(DocBar(), 19)->GetAttrs() & kTBProtected);
}

TEST_F(CustomizeDialog, TheCategoriesLeaveOutWhatTheApplicationExcludes) {
    struct Case {
        std::vector<int32_t> excluded;
        const char* list;
    };
    const Case cases[] = {
        {{}, "Edit=11000;Format=11001;Administration=11099;"},
        {{11099}, "Edit=11000;Format=11001;"},
        {{11000, 11099}, "Format=11001;"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        TBCustomizeForm::Category = -1;
        stage->app->exclusions = c.excluded;
        stage->MenuCommand(kCmdCustomizeToolbars);
        ASSERT_TRUE(Dialog());
        EXPECT_EQ(Categories(), c.list);
        Dialog()->DoCommand(4);
        stage->Pump();
        ASSERT_EQ(Dialog(), nullptr);
    }
    // The first category offered is the one shown.
    EXPECT_EQ(TBCustomizeForm::Category, 11001);
}

TEST_F(CustomizeDialog, TheDescriptionShowsTheHelpOfTheButtonUnderTheMouse) {
    stage->MenuCommand(kCmdCustomizeToolbars);
    ASSERT_TRUE(Dialog());
    ToolBarForm* palette = Form()->GetButtonPalette();
    ASSERT_TRUE(palette);
    EXPECT_EQ(Description(), "");
    Hover(ScreenCentre(palette, BarButton(palette, kCmdSelectAll)));
    EXPECT_EQ(Description(), "Select every item");
    // A command without a help text, and the spacer, show none.
    Hover(ScreenCentre(palette, BarButton(palette, kCmdNoHelp)));
    EXPECT_EQ(Description(), "");
    Hover(ScreenCentre(palette, BarButton(palette, kCmdSelectAll)));
    ASSERT_EQ(Description(), "Select every item");
    ToolBarForm* spacer = Form()->GetSpacerPalette();
    Hover(ScreenCentre(spacer, BarButton(spacer, kCmdToolbarSpacer)));
    EXPECT_EQ(Description(), "");

    // Directly: a prefix goes before the help; the same command again leaves
    // what is shown; a text is shown as it is and forgets the last command.
    static const unsigned char kPrefix[] = "\x05Tip: ";
    static const unsigned char kText[] = "\x0A" "Plain text";
    Dialog()->SetHelpText(kCmdBold, nullptr, kPrefix);
    EXPECT_EQ(Description(), "Tip: Make the selection bold");
    Form()->SetText(TBCustomizeForm::kDescriptionBox, "x", 1);
    Dialog()->SetHelpText(kCmdBold, nullptr, kPrefix);
    EXPECT_EQ(Description(), "x");
    Dialog()->SetHelpText(kText, nullptr);
    EXPECT_EQ(Description(), "Plain text");
    Dialog()->SetHelpText(kCmdBold, nullptr, nullptr);
    EXPECT_EQ(Description(), "Make the selection bold");
    Dialog()->SetHelpText(0, nullptr, nullptr);
    EXPECT_EQ(Description(), "");
    Dialog()->SetHelpText(nullptr, nullptr);
    EXPECT_EQ(Description(), "");
}

TEST_F(CustomizeDialog, InMdiModeTheFramesBarCommandsGoToTheFrame) {
    stage->MenuCommand(kCmdCustomizeToolbars);
    ASSERT_TRUE(Dialog());
    ASSERT_FALSE(stage->app->IsSDI());
    ASSERT_TRUE(FrameBar());
    ASSERT_EQ(stage->app->GetMainFrame()->GetToolbar()->GetPos(), kTBTop);
    // Dock left: the frame (and every window of its template) moves its bar.
    EXPECT_EQ(Dialog()->DoCommand(kCmdDockLeft), 1);
    stage->Pump();
    ASSERT_TRUE(stage->app->GetMainFrame()->GetToolbar());
    EXPECT_EQ(stage->app->GetMainFrame()->GetToolbar()->GetPos(), kTBLeft);
    // Hide toolbar: the frame hides its own.
    EXPECT_EQ(Dialog()->DoCommand(kCmdHideToolbar), 1);
    stage->Pump();
    EXPECT_EQ(stage->app->GetMainFrame()->GetToolbar(), nullptr);
    EXPECT_TRUE(stage->doc->GetToolbar());
    // Other commands are the dialog's own: Cancel closes it.
    Dialog()->DoCommand(kCmdDialogCancel);
    stage->Pump();
    EXPECT_EQ(Dialog(), nullptr);
}

TEST_F(CustomizeDialog, InSingleDocumentModeHideToolbarIsIgnoredAndTheFrameIsLeftAlone) {
    stage.reset();
    static char ini[] = "TBDLG.INI";
    char* saved = gpInifile;
    gpInifile = ini;
    WritePrivateProfileStringA("QVSetup", "SDI", "1", ini);
    Open(ToolbarOptions{});
    WritePrivateProfileStringA("QVSetup", "SDI", "0", ini);
    gpInifile = saved;
    ASSERT_TRUE(stage->app->IsSDI());
    stage->MenuCommand(kCmdCustomizeToolbars);
    ASSERT_TRUE(Dialog());
    // The hidden frame keeps its bar where it is.
    CMdiFrame* frame = stage->app->GetMainFrame();
    ASSERT_TRUE(frame->GetToolbar());
    ASSERT_EQ(frame->GetToolbar()->GetPos(), kTBTop);
    EXPECT_EQ(Dialog()->DoCommand(kCmdHideToolbar), 1);
    EXPECT_EQ(Dialog()->DoCommand(kCmdDockLeft), 1);
    stage->Pump();
    ASSERT_TRUE(frame->GetToolbar());
    EXPECT_EQ(frame->GetToolbar()->GetPos(), kTBTop);
    ASSERT_TRUE(stage->doc->GetToolbar());
    EXPECT_EQ(stage->doc->GetToolbar()->GetPos(), kTBTop);
    EXPECT_TRUE(Dialog());
}

TEST_F(CustomizeDialog, AButtonDraggedFromThePaletteOntoABarIsCopiedThereAndSaved) {
    stage->MenuCommand(kCmdCustomizeToolbars);
    ASSERT_TRUE(Dialog());
    ToolBarForm* palette = Form()->GetButtonPalette();
    ASSERT_TRUE(palette);
    const TQPoint from = ScreenCentre(palette, BarButton(palette, kCmdSelectAll));
    // Onto the right half of the window bar's spacer: after it.
    CBox* spacer = BarButton(DocBar(), kCmdToolbarSpacer);
    TQPoint to{spacer->GetBounds().right - 2, 12};
    DocBar()->LocalToGlobal(&to);
    const TQPoint nudge{from.x + 8, from.y};
    const TQPoint there{to.x + 1, to.y};
    Play(Mouse(0, from, true) + Mouse(30, nudge, true) + Mouse(60, to, true) + Mouse(90, there, true) +
         Mouse(120, there, false) + Mouse(150, there, false));
    EXPECT_EQ(BarCommands(DocBar()), (std::vector<long>{18, 19, 20, 999, kCmdSelectAll}));
    EXPECT_EQ(StoredToolbarCommands(kTestToolbarID), (std::vector<long>{18, 19, 20, 999, kCmdSelectAll}));
    // The palette keeps its button and its category is not changed.
    EXPECT_EQ(BarCommands(Form()->GetButtonPalette()), (std::vector<long>{kCmdSelectAll, kCmdNoHelp}));
    EXPECT_EQ(StoredToolbarCommands(11000), (std::vector<long>{kCmdSelectAll, kCmdNoHelp}));
}

// qvharness toolbar --customize opens the dialog by command 670.
TEST(ToolbarVerbCustomizeDialog, TheDumpShowsTheDialogOpenedByCommand670) {
    const std::vector<std::string> out = fwtest::RunHarnessVerb("toolbar", "--frame --customize --dump", "custom-dlg");
    auto has = [&](const std::string& prefix) {
        for (const std::string& l : out)
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(has("log app DoCommand 670"));
    EXPECT_TRUE(has("customize dialog ("));
    EXPECT_TRUE(has("  description \"\""));
    EXPECT_TRUE(has("  spacer screen (")) << "the spacer palette";
}

}  // namespace
