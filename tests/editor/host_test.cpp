// The editor host: building and laying out its children, the neutral answers
// without an editing pane, and the settings that keep the bars hidden.
#include <gtest/gtest.h>

#include <memory>

#include "editor/controlbar.h"
#include "editor/ruler.h"
#include "framework/windows/toolbar.h"
#include "framework/windows/toolbarform.h"
#include "tests/editor/host_fixture.h"

namespace edtest {
namespace {

using HostLayout = HostTest;

// Drives an editor host through its creation flags, bar switches, settings and commands, and reads
// the outcome mainly from where its children lie. The bars are stacked above the pane and take
// their height from its top, while its bottom stays put. The edit bar accounts for 49 pixels and
// the ruler for 15, so the expected offsets are 0, 15, 49 or 64. Without a pane the host answers
// for itself.
TEST_F(HostLayout, WithoutAPaneTheHostAnswersNeutrallyAndShowsTheMenuBarColour) {
    MakeHost(0);
    EXPECT_EQ(editor->GetEditPane(), nullptr);
    EXPECT_EQ(editor->HowMuchData(), 0);
    EXPECT_EQ(editor->IsDirty(), 0);
    EXPECT_EQ(editor->IsEditable(), 0);
    // A length byte of 5 followed by the text. The literal is split because the hex escape would
    // otherwise take in the "a" as a further digit.
    const unsigned char name[] = "\x05" "a.gif";
    EXPECT_EQ(editor->NewEmbeddedAttachment(0, name), -1);
    EXPECT_EQ(editor->MakeURLAbsolute(nullptr), nullptr);
    EXPECT_EQ(editor->ShownBits(), 0);
    editor->Inval();
    Drain();
    // The host's area is filled with the menu-bar colour.
    EXPECT_EQ(Drawn(editor->GetWindHnd(), 20, 20), Rgb(GetSysColor(30)));
}

TEST_F(HostLayout, BothBarsPutThePane64PixelsDownAndTheOptimalRectGrowsBy64) {
    MakeHost(CDocEditor::kInstallPane | CDocEditor::kShowEditBar | CDocEditor::kShowRuler);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(editor->ShownBits(), CDocEditor::kBitPane | CDocEditor::kBitEditBar | CDocEditor::kBitRuler);
    const RECT host = Exterior(editor);
    EXPECT_EQ(Exterior(pane).top - host.top, 64);
    EXPECT_EQ(Exterior(pane).bottom, host.bottom);
    ASSERT_NE(editor->GetRuler(), nullptr);
    // The ruler lies directly under the edit bar: 49 + 15 = 64, the pane's top. The control bar
    // fills 28 to 49, the lower part of the edit bar's height.
    EXPECT_EQ(Exterior(editor->GetRuler()).top - host.top, 49);
    EXPECT_EQ(Exterior(editor->GetRuler()).bottom - Exterior(editor->GetRuler()).top, 15);
    ASSERT_NE(editor->GetControlBar(), nullptr);
    EXPECT_EQ(Exterior(editor->GetControlBar()).top - host.top, 28);
    EXPECT_EQ(Exterior(editor->GetControlBar()).bottom - host.top, 49);
    RECT own{};
    pane->GetOptimalPaneRect(&own);
    RECT whole{};
    editor->GetOptimalPaneRect(&whole);
    EXPECT_EQ(whole.bottom - own.bottom, 64);
    // Hiding the edit bar pulls the ruler and the pane up by 49.
    EXPECT_EQ(editor->ShowHideToolbar(0), 1);
    // Only the ruler's 15 pixels are left above the pane.
    EXPECT_EQ(Exterior(pane).top - host.top, 15);
    EXPECT_EQ(Exterior(editor->GetRuler()).top - host.top, 0);
}

TEST_F(HostLayout, ShowingTheEditBarTwiceMakesItOnceAndMovesThePaneOnce) {
    MakeHost(CDocEditor::kInstallPane);
    ASSERT_NE(pane, nullptr);
    const RECT before = Exterior(pane);
    // The result is the state before the call, not success: 0 here, 0 again for the first showing,
    // and 1 for the second.
    EXPECT_EQ(editor->ShowHideToolbar(0), 0);  // hiding a bar never shown
    EXPECT_EQ(Exterior(pane).top, before.top);
    EXPECT_EQ(editor->ShowHideToolbar(1), 0);
    ToolBar* bar = editor->GetToolBar();
    CEditControlBar* control = editor->GetControlBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(editor->ShowHideToolbar(1), 1);
    // The same pointers show that the second call kept the existing bars instead of building new
    // ones.
    EXPECT_EQ(editor->GetToolBar(), bar);
    EXPECT_EQ(editor->GetControlBar(), control);
    EXPECT_EQ(Exterior(pane).top, before.top + 49);
    EXPECT_EQ(editor->ShowHideRuler(1), 0);
    EXPECT_EQ(editor->ShowHideRuler(1), 1);
    EXPECT_EQ(Exterior(pane).top, before.top + 64);
    EXPECT_EQ(editor->ShowHideRuler(0), 1);
    EXPECT_EQ(editor->ShowHideToolbar(0), 1);
    EXPECT_EQ(Exterior(pane).top, before.top);
    // With the top back as well, showing and hiding have left no drift in the pane's height.
    EXPECT_EQ(Exterior(pane).bottom, before.bottom);
}

TEST_F(HostLayout, TheEditBarSettingKeepsTheBarHidden) {
    CGlobalPrefs prefs;
    // Set before the host is made, because the host gets the settings in its constructor and lays
    // out its bars during creation.
    ASSERT_EQ(prefs.SetLong(2101, 0, 0), 1);
    MakeHost(CDocEditor::kInstallPane | CDocEditor::kShowEditBar | CDocEditor::kShowRuler, &prefs);
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(editor->EditBarShown(), 0);
    EXPECT_EQ(editor->RulerShown(), 1);
    // Both bars were asked for by flag, but the stored 0 wins for the edit bar, leaving 15 for the
    // ruler instead of 64.
    EXPECT_EQ(Exterior(pane).top - Exterior(editor).top, 15);
}

TEST_F(HostLayout, TheBarCommandsToggleTheBarsAndSaveTheirStateWhileEditing) {
    MakeHost(CDocEditor::kInstallPane | CDocEditor::kShowEditBar | CDocEditor::kShowRuler);
    ASSERT_NE(pane, nullptr);
    editor->SetEditable(1, 0);
    CGlobalPrefs own;
    pane->SetPrefs(&own);
    // The command goes to the pane, yet the bar belongs to the host, so this also covers the way
    // from one to the other.
    EXPECT_EQ(pane->DoCommand(548), 1);
    EXPECT_EQ(editor->RulerShown(), 0);
    // One toggle stores both bars: 2100 takes the ruler's new 0 and 2101 the edit bar's unchanged
    // 1. Starting at -1 shows that a value was really read.
    int32_t v = -1;
    EXPECT_TRUE(own.GetLong(2100, 0, &v));
    EXPECT_EQ(v, 0);
    EXPECT_TRUE(own.GetLong(2101, 0, &v));
    EXPECT_EQ(v, 1);
    RecordingMenuBar& bar = Menus();
    EXPECT_TRUE(bar.On(548));
    // Each label names what the command would do next, so the hidden ruler reads "Show" and the
    // visible edit bar "Hide".
    EXPECT_EQ(bar.labels[548], "Show &Ruler");
    EXPECT_EQ(bar.labels[549], "Hide &Edit Bar");
    pane->DoCommand(549);
    EXPECT_EQ(editor->EditBarShown(), 0);
    // The settings object dies with this body while the pane lives on until tear-down, so the pane
    // must let go of it first.
    pane->SetPrefs(nullptr);
}

TEST_F(HostLayout, OpeningStateAndPrivilegesReachThePane) {
    MakeHost(0);
    // No pane exists yet, so the host has to keep the value itself and hand it on later.
    editor->SetEditPrivs(5);
    EXPECT_EQ(editor->GetEditPrivs(), 5);
    editor->SetOpeningState(2);
    ASSERT_NE(editor->GetEditPane(), nullptr);
    // MakeHost stored a null pane; setting the opening state created one, so the pointer must be
    // fetched again.
    pane = editor->GetEditPane();
    EXPECT_EQ(pane->GetEditPrivs() & 4, 4);
    EXPECT_EQ(pane->IsEditable(), 1);
    EXPECT_EQ(editor->GetOpeningState(), 2);
    editor->SetEditable(0, 1);
    EXPECT_EQ(editor->IsEditable(), 0);
    // Of the 5 (4 + 1) set above, turning editing off clears the 1.
    EXPECT_EQ(editor->GetEditPrivs() & 1, 0);
}

}  // namespace
}  // namespace edtest
