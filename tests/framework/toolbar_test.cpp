// Toolbars on a window: the settings record and its storage, the running ids,
// the layout of a horizontal bar, the window growing and shrinking with its
// bars, hiding the toolbar from the menu, and button states from the memory
// menu bar.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <cstring>
#include <string>

#include "foundation/menubar.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/fontmapper.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/menubarmemory.h"
#include "framework/windows/statusbar.h"
#include "framework/windows/toolbarform.h"
#include "platform/eventloop.h"
#include "platform/locations.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/toolbar_app.h"
#include "tests/framework/harness_run.h"

namespace {

using namespace qvharness;

// Each test opens its own stage with an application, a frame and one document window. Saved states
// are forgotten first, because a toolbar record left by an earlier test would change which bars
// open and where.
class Toolbars : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qvharness::ForgetSavedWindowStates());
    }
    void Open(const ToolbarOptions& o = {}) {
        stage = std::make_unique<ToolbarStage>();
        std::string error;
        ASSERT_TRUE(stage->Open(o, &error)) << error;
        ASSERT_TRUE(stage->doc);
    }
    void TearDown() override { stage.reset(); }

    // The whole window in screen coordinates, borders included, so differences between two calls
    // show how far the window itself grew or shrank.
    RECT Outer() {
        RECT r{};
        GetWindowRect(stage->doc->GetWindHnd(), &r);
        return r;
    }
    // Gives null while the window has no toolbar. Tests call it again after a command that changes
    // the bar instead of keeping the old pointer.
    ToolBarForm* Form() { return stage->doc->GetToolbar() ? stage->doc->GetToolbar()->GetView() : nullptr; }

    std::unique_ptr<ToolbarStage> stage;
};

TEST(ToolBarPrefsRecord, BytesAreLittleEndianAtTheirOffsetsAndReadBackWithTheLastLongCleared) {
    ToolBarPrefs p = DefaultToolBarPrefs(0x01020304);
    EXPECT_EQ(p.useTemplatePos, 1);
    EXPECT_EQ(p.toolbarShown, 1);
    EXPECT_EQ(p.statusBarShown, 1);
    EXPECT_EQ(p.iconSet, 1);
    EXPECT_EQ(p.reserved12, 1);
    EXPECT_EQ(p.textShown, 0);
    EXPECT_EQ(p.position, kTBTop);
    p.toolbarShown = 0;
    p.position = kTBLeft;
    p.textShown = 1;
    uint8_t b[kToolBarPrefsSize];
    ToolBarPrefsToBytes(p, b);
    // The template id takes bytes 0 to 3, lowest byte first. Byte 5 is the toolbar flag and byte 6
    // the status bar flag; the longs follow at 8 (icon set), 12, 16 (text shown), 20 (position, 2
    // for left) and 24. Other tests index the stored record by these offsets.
    const uint8_t want[kToolBarPrefsSize] = {4, 3, 2, 1, 1, 0, 1, 0, 1, 0, 0, 0, 1, 0, 0, 0,
                                             1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(b, want, sizeof want));
    b[24] = 0x55;  // whatever is stored there reads as 0
    ToolBarPrefs q = DefaultToolBarPrefs(9);
    ToolBarPrefsFromBytes(b, kToolBarPrefsSize, &q);
    EXPECT_EQ(q.templateID, 0x01020304);
    EXPECT_EQ(q.toolbarShown, 0);
    EXPECT_EQ(q.position, kTBLeft);
    EXPECT_EQ(q.reserved24, 0);
    // A short record replaces only what it holds; a damaged position opens at the top.
    ToolBarPrefs r = DefaultToolBarPrefs(9);
    // Six bytes reach just past the toolbar flag at offset 5, so that flag is read while the
    // position at offset 20 keeps its default, although the buffer holds left there.
    ToolBarPrefsFromBytes(b, 6, &r);
    EXPECT_EQ(r.toolbarShown, 0);
    EXPECT_EQ(r.position, kTBTop);
    // 77 is not a position, so reading must replace it with the top instead of passing it on to
    // the layout.
    b[20] = 77;
    ToolBarPrefsFromBytes(b, kToolBarPrefsSize, &r);
    EXPECT_EQ(r.position, kTBTop);
}

TEST_F(Toolbars, AHorizontalBarLaysOutThreeButtonsAndASpacerAndTheWindowGrowsByIt) {
    Open();
    ToolBarForm* f = Form();
    ASSERT_TRUE(f);
    TBFormBox* root = f->GetRoot();
    ASSERT_EQ(root->GetNumChildren(), 4);
    // Each button is 23 wide with one pixel between cells: 11 + 23 + 1 = 35, then 59, then 83 for
    // the spacer. The spacer is 8 wide and ends at 91, which is the content width; the cells start
    // at 2 and are 23 high, which gives the content height of 25.
    const int lefts[4] = {11, 35, 59, 83};
    for (int i = 0; i < 4; ++i) {
        const RECT& b = root->GetNthChild(i)->GetBounds();
        EXPECT_EQ(b.left, lefts[i]) << i;
        EXPECT_EQ(b.top, 2) << i;
        EXPECT_EQ(b.right - b.left, i < 3 ? 23 : 8) << i;
    }
    EXPECT_EQ(f->GetContentWidth(), 91);
    EXPECT_EQ(f->GetContentHeight(), 25);
    RECT bar;
    stage->doc->GetToolbar()->GetExteriorRect(&bar);
    EXPECT_EQ(bar.bottom - bar.top, 28);  // content height + 3
    // The pane keeps its 200 pixels: the window grew by the toolbar and the
    // status bar, and the pane moved down below the toolbar.
    RECT pane;
    stage->doc->pane->GetExteriorRect(&pane);
    EXPECT_EQ(pane.top, 28);
    EXPECT_EQ(pane.bottom - pane.top, 200);
    RECT client;
    GetClientRect(stage->doc->GetWindHnd(), &client);
    RECT status;
    stage->doc->GetStatusBar()->GetExteriorRect(&status);
    // The client area is exactly toolbar, pane and status bar stacked with no gap, so a bar
    // counted twice or left out when the window grew would show here.
    EXPECT_EQ(client.bottom, 28 + 200 + (status.bottom - status.top));
    EXPECT_EQ(status.bottom, client.bottom);
    // Captions come from the commands' menu strings; text is hidden by default.
    EXPECT_EQ(f->Caption(root->GetNthChild(0)), "Cut");
    EXPECT_TRUE(root->GetNthChild(0)->GetAttrs() & kTBTextHidden);
}

TEST_F(Toolbars, HideToolbarFromTheMenuShrinksTheWindowBackAndSavesTheToolbarAsHidden) {
    Open();
    const RECT before = Outer();
    RECT bar;
    stage->doc->GetToolbar()->GetExteriorRect(&bar);
    // Measured before the command, because the toolbar object is gone afterwards.
    const int thickness = bar.bottom - bar.top;
    // Opening a window stores nothing; the record first appears when the user changes a bar.
    EXPECT_TRUE(StoredToolbarPrefs(kTestToolbarID).empty());
    stage->MenuCommand(kCmdHideToolbar);
    EXPECT_FALSE(stage->doc->GetToolbar());
    const RECT after = Outer();
    EXPECT_EQ((before.bottom - before.top) - (after.bottom - after.top), thickness);
    RECT pane;
    stage->doc->pane->GetExteriorRect(&pane);
    // The pane moves up by the thickness of the bar and keeps its height of 200: the window gives
    // the room back, the pane does not stretch into it.
    EXPECT_EQ(pane.top, 0);
    EXPECT_EQ(pane.bottom, 200);
    std::vector<uint8_t> rec = StoredToolbarPrefs(kTestToolbarID);
    ASSERT_EQ(rec.size(), 28u);
    // The id 7000 is 0x1B58, so its two low bytes are enough to rebuild it.
    EXPECT_EQ(rec[0] | rec[1] << 8, kTestToolbarID);
    EXPECT_EQ(rec[5], 0);  // toolbar shown
    EXPECT_EQ(rec[6], 1);  // status bar shown
    // Saved twice, still one record of 28 bytes; showing it again grows the window back.
    stage->MenuCommand(kCmdShowToolbar);
    ASSERT_TRUE(stage->doc->GetToolbar());
    EXPECT_EQ(Outer().bottom - Outer().top, before.bottom - before.top);
    rec = StoredToolbarPrefs(kTestToolbarID);
    ASSERT_EQ(rec.size(), 28u);
    EXPECT_EQ(rec[5], 1);
}

TEST_F(Toolbars, AWindowOpenedAfterTheToolbarWasHiddenOpensWithout) {
    Open();
    stage->MenuCommand(kCmdHideToolbar);
    auto* second = new CToolbarDoc;
    // The second window uses the same toolbar template id, and the stored record is looked up by
    // that id. That is how it learns of the choice made in the first window; the status bar flag
    // is separate and still set.
    ASSERT_EQ(second->IToolbarDoc(kTestToolbarID, kTestStatusBarID), 0);
    EXPECT_FALSE(second->GetToolbar());
    EXPECT_TRUE(second->GetStatusBar());
    // This window was made by the test and not by the stage, so the test disposes of it before
    // TearDown closes the rest.
    second->Dispose();
}

TEST_F(Toolbars, HidingTheStatusBarShrinksTheWindowByItsHeight) {
    Open();
    RECT status;
    stage->doc->GetStatusBar()->GetExteriorRect(&status);
    // The height has to be taken now, since GetStatusBar gives null once the bar is hidden.
    const int h = status.bottom - status.top;
    const RECT before = Outer();
    stage->MenuCommand(kCmdHideStatusBar);
    EXPECT_FALSE(stage->doc->GetStatusBar());
    EXPECT_EQ((before.bottom - before.top) - (Outer().bottom - Outer().top), h);
    EXPECT_EQ(StoredToolbarPrefs(kTestToolbarID).at(6), 0);
}

TEST_F(Toolbars, TheFrameShowsItsBarsInsteadOfTheStatusLineAndTheDesktopFillsTheRoomBetween) {
    ToolbarOptions o;
    o.frameBars = true;
    Open(o);
    CMdiFrame* frame = stage->app->GetMainFrame();
    ASSERT_TRUE(frame->GetToolbar());
    ASSERT_TRUE(frame->GetStatusBar());
    // The plain status line and the status bar share the place at the bottom of the frame, so only
    // one of them exists at a time.
    EXPECT_FALSE(frame->GetStatusLine());
    // Measures afresh on each call, as the desktop moves with every bar that opens or closes. The
    // corners are turned from screen into frame client coordinates so they can be compared with
    // the rectangles of the bars.
    auto desktop = [&] {
        RECT d;
        GetWindowRect(hWndMDIClient, &d);
        POINT tl{d.left, d.top}, br{d.right, d.bottom};
        ScreenToClient(frame->GetWindHnd(), &tl);
        ScreenToClient(frame->GetWindHnd(), &br);
        return RECT{tl.x, tl.y, br.x, br.y};
    };
    RECT bar, status, client;
    frame->GetToolbar()->GetExteriorRect(&bar);
    frame->GetStatusBar()->GetExteriorRect(&status);
    GetClientRect(frame->GetWindHnd(), &client);
    EXPECT_EQ(desktop().top, bar.bottom);
    EXPECT_EQ(desktop().bottom, status.top);
    EXPECT_EQ(status.bottom, client.bottom);
    stage->MenuCommand(kCmdFrameHideToolbar);
    EXPECT_FALSE(frame->GetToolbar());
    // With the toolbar gone the desktop starts at the very top of the client area.
    EXPECT_EQ(desktop().top, 0);
    stage->MenuCommand(kCmdFrameHideStatusBar);
    // Hiding the status bar must not bring the plain status line back in its place, or the desktop
    // could not reach the bottom of the client area.
    EXPECT_FALSE(frame->HasStatusLine());
    GetClientRect(frame->GetWindHnd(), &client);
    EXPECT_EQ(desktop().bottom, client.bottom);
    stage->MenuCommand(kCmdFrameShowStatusBar);
    EXPECT_TRUE(frame->GetStatusBar());
}

TEST_F(Toolbars, TheFrameSwappingItsStatusLineForTheStatusBarChangesOnlyByTheirDifference) {
    Open();
    CMdiFrame* frame = stage->app->GetMainFrame();
    // The frame shows its plain status line while its status bar template is
    // missing.
    const long statusID = frame->GetStatusBarID();
    // The bar is hidden and shown again around the change of id, because the template is looked up
    // when the bar opens. 4999 has no template, so the frame falls back to the plain status line.
    frame->DoCommand(kCmdFrameHideStatusBar);
    frame->SetStatusBarID(4999, 0);
    frame->DoCommand(kCmdFrameShowStatusBar);
    ASSERT_TRUE(frame->GetStatusLine());
    // Puts the real id back while the status line is still up, so the next show command has to
    // swap one for the other.
    frame->SetStatusBarID(statusID, 0);
    RECT before;
    GetWindowRect(frame->GetWindHnd(), &before);
    RECT work;
    GetScreenWorkArea(&work);
    // The frame fills the work area: it cannot grow at the bottom.
    ASSERT_EQ(before.bottom, work.bottom - 1);
    frame->DoCommand(kCmdFrameShowStatusBar);
    ASSERT_TRUE(frame->GetStatusBar());
    EXPECT_FALSE(frame->GetStatusLine());
    RECT after, status;
    GetWindowRect(frame->GetWindHnd(), &after);
    frame->GetStatusBar()->GetExteriorRect(&status);
    // The frame already had room for the status line, so only the difference in height may be
    // added. Adding the full height of the status bar would count that room twice.
    EXPECT_EQ(after.bottom - before.bottom, (status.bottom - status.top) - CStatusLine::kHeight);
    // The status bar sits at the bottom of the client area.
    RECT client;
    GetClientRect(frame->GetWindHnd(), &client);
    EXPECT_EQ(status.bottom, client.bottom);
}

TEST_F(Toolbars, RunTimeButtonsGoAtTheEndAndAreRemovedTogether) {
    Open();
    ToolBar* bar = stage->doc->GetToolbar();
    // No name and an icon the program does not have: the bare 8 pixels; the
    // cell starts one pixel right of the spacer, as high as it.
    ASSERT_EQ(bar->AddDynamicButton("", 4321, 700, 50, "Run it"), 1);
    TBFormBox* root = Form()->GetRoot();
    ASSERT_EQ(root->GetNumChildren(), 5);
    CBox* first = root->GetNthChild(4);
    EXPECT_TRUE(first->IsA(98));
    EXPECT_EQ(first->GetID(), 50);
    EXPECT_EQ(first->GetCommand(), 700);
    EXPECT_EQ(first->GetBounds().left, 92);
    EXPECT_EQ(first->GetBounds().right - first->GetBounds().left, 8);
    EXPECT_EQ(first->GetBounds().top, 2);
    EXPECT_EQ(first->GetBounds().bottom, 25);
    EXPECT_EQ(Form()->Tooltip(first), "Run it");
    // With text shown a name adds its width.
    stage->MenuCommand(kCmdIconsAndText);
    // The toolbar is fetched again after the menu command instead of using the earlier pointer.
    bar = stage->doc->GetToolbar();
    ASSERT_EQ(bar->AddDynamicButton("Go", 0, 701, 51, ""), 1);
    // Takes the last child by count, so it finds the new button whatever the command did to the
    // first run-time one.
    CBox* second = Form()->GetRoot()->GetNthChild(Form()->GetRoot()->GetNumChildren() - 1);
    const int w = second->GetBounds().right - second->GetBounds().left;
    EXPECT_GT(w, 8);
    EXPECT_EQ(Form()->Caption(second), "Go");
    bar->RemoveDynamicButtons(1);
    std::vector<long> left;
    for (int i = 0; i < Form()->GetRoot()->GetNumChildren(); ++i) left.push_back(Form()->GetRoot()->GetNthChild(i)->GetCommand());
    // Only the commands of the template remain, in their order: the three buttons and the spacer
    // 999. Both 700 and 701 must be gone.
    EXPECT_EQ(left, (std::vector<long>{18, 19, 20, 999}));
    // The form must not keep a hover pointer to a box that was just removed.
    EXPECT_EQ(Form()->GetHoverBox(), nullptr);
}

// A box that holds a number and a text, as the size, colour and font choosers do.
class CValueBox : public CBox {
public:
    static constexpr int32_t kClassID = 241;  // a class id the program does not use
    // The table gives the class its name and id and then takes over the rows shared by boxes; the
    // row of zeros ends it.
    const tPropListItem* GetPropertyTablePtr() const override {
        static const tPropListItem table[] = {{"CValueBox", kPropCString, 0, 0, kClassID},
                                              QV_BOX_PROPERTY_ROWS(CValueBox){nullptr, 0, 0, 0, 0}};
        return table;
    }
    int GetLong(int32_t* v) override {
        *v = value;
        return 1;
    }
    int SetLong(int32_t v) override {
        value = v;
        return 1;
    }
    // The text comes with its length and without a terminator, so exactly n bytes are taken.
    int32_t SetText(const void* b, int32_t n) override {
        text.assign(static_cast<const char*>(b), static_cast<size_t>(n));
        return n;
    }
    // Copies at most size bytes, adds no terminator and returns the number copied: with "Old Face"
    // and a size of 3 the caller gets "Old" and 3.
    int32_t GetText(void* b, int32_t size) override {
        const int32_t n = std::min<int32_t>(size, static_cast<int32_t>(text.size()));
        std::memcpy(b, text.data(), static_cast<size_t>(n));
        return n;
    }
    int32_t value = 0;
    // Starts with a text so that the test can tell a font box that was emptied from one that was
    // never touched.
    std::string text = "Old Face";
};

TEST_F(Toolbars, TheSizeColourAndFontBoxesShowWhatTheMemoryMenuBarSays) {
    Open();
    // Registration outlives a test, so when the tests are repeated in one process the id is
    // already taken by this very class, which is fine. Any other class under the id stops the test
    // before it is replaced.
    if (CPropertyRoot* taken = CPropertyRoot::NewRegisteredClass(CValueBox::kClassID)) {
        const bool ours = dynamic_cast<CValueBox*>(taken) != nullptr;
        taken->Dispose();
        ASSERT_TRUE(ours) << "class id " << CValueBox::kClassID << " is in use";
    }
    CPropertyRoot::RegisterClass(CValueBox::kClassID, [] { return static_cast<CPropertyRoot*>(new CValueBox); });
    const RECT b16{0, 0, 16, 16};
    // The three boxes have the commands 75 (size), 76 (colour) and 4000 (font), and the children
    // are fetched below in this order. The rectangles are 16 by 16 on purpose: the widths of 40
    // and 100 and the height of 23 checked later must come from the layout.
    ASSERT_EQ(InstallToolbarTemplate(7100, {{CValueBox::kClassID, 75, b16},
                                            {CValueBox::kClassID, 76, b16},
                                            {CValueBox::kClassID, 4000, b16}}),
              0);
    auto* doc = new CToolbarDoc;
    ASSERT_EQ(doc->IToolbarDoc(7100, 0), 0);
    // The new window must be active with its pane in focus before the update, and the pump lets
    // the pending messages of the switch run first.
    doc->Select();
    doc->pane->BecomeFocus();
    stage->Pump();
    ToolBarForm* f = doc->GetToolbar()->GetView();
    ASSERT_EQ(f->GetRoot()->GetNumChildren(), 3);
    auto* size = static_cast<CValueBox*>(f->GetRoot()->GetNthChild(0));
    auto* colour = static_cast<CValueBox*>(f->GetRoot()->GetNthChild(1));
    auto* font = static_cast<CValueBox*>(f->GetRoot()->GetNthChild(2));
    // Font boxes are 100 wide and the choosers 23 high.
    EXPECT_EQ(font->GetBounds().right - font->GetBounds().left, 100);
    EXPECT_EQ(size->GetBounds().right - size->GetBounds().left, 40);
    EXPECT_EQ(size->GetBounds().bottom - size->GetBounds().top, 23);
    MemoryMenuBar* bar = stage->app->GetMemoryMenuBar();
    ASSERT_TRUE(gpSystemFontMap && gpSystemFontMap->Count() > 0);
    // The face comes back as a Pascal string, so the check below reads face[0] characters starting
    // at face + 1.
    unsigned char face[256] = {0};
    ASSERT_TRUE(gpSystemFontMap->GetFontFaceByIndex(0, face, nullptr, nullptr));
    const int32_t fontID = gpSystemFontMap->GetFontIDByIndex(kFontLocalID, 0);
    // Clears the marks left by earlier updates, so that the font marked next is the only one the
    // font box can find.
    bar->TurnOffAll();
    bar->SetSelectedColour(0x11223300);
    // A font's command is 4000 plus its id, so the box with command 4000 stands for the whole
    // range and shows the font whose command is marked.
    bar->CheckCmd(4000 + fontID);
    f->UpdateButtons(bar);
    // The size is compared with the command handler's current font size; nothing was set for it on
    // the menu bar.
    EXPECT_EQ(size->value, CCommandHandler::GetFontSize());
    EXPECT_EQ(static_cast<uint32_t>(colour->value), 0x11223300u);
    EXPECT_EQ(font->text, std::string(reinterpret_cast<const char*>(face + 1), face[0]));
    // No colour leaves the colour box alone; several fonts empty the font box.
    bar->SetSelectedColour(kNoSelectedColour);
    // 3999 lies just below the font commands and is the mark for a selection with several fonts,
    // so there is no single name to show.
    bar->CheckCmd(3999);
    f->UpdateButtons(bar);
    EXPECT_EQ(static_cast<uint32_t>(colour->value), 0x11223300u);
    EXPECT_EQ(font->text, "");
    // The stage does not hold this window, so it is disposed of while the application is still
    // there.
    doc->Dispose();
}

TEST_F(Toolbars, RunningIdsCountUpAndAreNotHandedOutAgain) {
    Open();
    ToolBarApp* app = stage->app;
    // The frame's status bar came first; the window's toolbar and status bar
    // took the next two ids.
    const long first = stage->doc->GetToolbar()->GetID();
    EXPECT_EQ(first, 2);
    EXPECT_EQ(stage->doc->GetStatusBar()->GetID(), first + 1);
    // NextToolbarID only tells the next number and does not use it up: it gives 4 here, and the
    // toolbar opened below still gets 4.
    EXPECT_EQ(app->NextToolbarID(), first + 2);
    EXPECT_EQ(app->FindToolBar(first), stage->doc->GetToolbar());
    stage->doc->CloseToolbar(true);
    // A closed toolbar must leave the application's lookup at once, or an old id would lead to a
    // bar that no longer exists.
    EXPECT_EQ(app->FindToolBar(first), nullptr);
    stage->doc->OpenToolbar(kTBTop);
    // The reopened bar does not get its old id 2 back, so an id kept from before can never mean a
    // different bar.
    EXPECT_EQ(stage->doc->GetToolbar()->GetID(), first + 2);
}

TEST_F(Toolbars, ButtonStatesFollowTheMemoryMenuBar) {
    Open();
    // Which commands are enabled depends on the focus, so the pane takes it before the buttons are
    // updated.
    stage->doc->pane->BecomeFocus();
    stage->app->UpdateToolBars();
    TBFormBox* root = Form()->GetRoot();
    // Cut (18) and Paste (20) are enabled and Paste is marked; Copy (19) is not.
    EXPECT_FALSE(root->GetNthChild(0)->GetAttrs() & kTBProtected);
    EXPECT_TRUE(root->GetNthChild(1)->GetAttrs() & kTBProtected);
    EXPECT_FALSE(root->GetNthChild(2)->GetAttrs() & kTBProtected);
    EXPECT_TRUE(root->GetNthChild(2)->GetAttrs() & kTBDown);
    EXPECT_FALSE(root->GetNthChild(0)->GetAttrs() & kTBDown);
    // A second pass changes nothing and redraws nothing.
    const int redraws = Form()->RedrawCount();
    stage->app->UpdateToolBars();
    EXPECT_EQ(Form()->RedrawCount(), redraws);
}

TEST_F(Toolbars, AButtonForACommandThatBecomesEnabledLosesItsProtectedLook) {
    Open();
    stage->doc->pane->BecomeFocus();
    stage->app->UpdateToolBars();
    CBox* copy = Form()->GetRoot()->GetNthChild(1);
    ASSERT_TRUE(copy->GetAttrs() & kTBProtected);
    // The command is enabled in the application only; the button changes when UpdateToolBars next
    // compares it with the menu bar.
    stage->app->enabled.insert(19);
    const int redraws = Form()->RedrawCount();
    stage->app->UpdateToolBars();
    EXPECT_FALSE(copy->GetAttrs() & kTBProtected);
    // Exactly one more redraw: the two buttons whose state stayed the same add none.
    EXPECT_EQ(Form()->RedrawCount(), redraws + 1);
}

TEST_F(Toolbars, ClickingAnEnabledButtonRunsItsCommandAndAProtectedOneDoesNothing) {
    Open();
    stage->doc->pane->BecomeFocus();
    stage->app->UpdateToolBars();
    // Drops what opening and updating wrote, so the commands found below come from the clicks.
    Log().clear();
    TBFormBox* root = Form()->GetRoot();
    // Child 0 is Cut, which is enabled, and child 1 is Copy, which is protected.
    for (int i : {0, 1}) {
        const RECT& b = root->GetNthChild(i)->GetBounds();
        // The middle of the cell: Cut spans 11 to 34 and 2 to 25, which gives (22, 13). The script
        // needs screen coordinates, hence the conversion that follows.
        TQPoint at{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
        TQPoint screen = at;
        Form()->LocalToGlobal(&screen);
        // Two lines make one click: the button goes down at 0, and the line without "left" at 50
        // lets it go at the same place.
        std::string script = "mouse 0 " + std::to_string(screen.x) + " " + std::to_string(screen.y) + " left\n" +
                             "mouse 50 " + std::to_string(screen.x) + " " + std::to_string(screen.y) + "\n";
        MdiStage player;
        std::string error;
        ASSERT_TRUE(player.PlayInput(script, &error)) << error;
    }
    std::vector<std::string> ran;
    // The prefix ends in 1 so that it matches 18 as well as 19: if the protected Copy button ran
    // its command, it would turn up in the list and fail the comparison.
    for (const auto& l : Log())
        if (l.rfind("doc DoCommand 1", 0) == 0) ran.push_back(l);
    EXPECT_EQ(ran, (std::vector<std::string>{"doc DoCommand 18"}));
}

TEST_F(Toolbars, IconsAndTextFromTheMenuRelaysOutAndIsRemembered) {
    Open();
    stage->MenuCommand(kCmdIconsAndText);
    // Fetched after the command, so the checks read the form the window has now.
    ToolBarForm* f = Form();
    ASSERT_TRUE(f);
    EXPECT_TRUE(f->TextShown());
    EXPECT_FALSE(f->GetRoot()->GetNthChild(0)->GetAttrs() & kTBTextHidden);
    // Byte 16 of the record is the text flag.
    EXPECT_EQ(StoredToolbarPrefs(kTestToolbarID).at(16), 1);
}

TEST_F(Toolbars, ALeftBarIsAColumnAndMovesThePaneRight) {
    Open();
    stage->MenuCommand(kCmdDockLeft);
    ToolBar* bar = stage->doc->GetToolbar();
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->GetPos(), kTBLeft);
    TBFormBox* root = Form()->GetRoot();
    // The same layout with the axes swapped: the 11 pixels before the first cell now lie above it
    // and the 2 pixels lie to its left. The step of 24 runs downwards, so the second cell starts
    // at 35.
    EXPECT_EQ(root->GetNthChild(0)->GetBounds().left, 2);
    EXPECT_EQ(root->GetNthChild(0)->GetBounds().top, 11);
    EXPECT_EQ(root->GetNthChild(1)->GetBounds().top, 35);
    RECT e;
    bar->GetExteriorRect(&e);
    RECT pane;
    stage->doc->pane->GetExteriorRect(&pane);
    // The pane gives way by the width of the bar and goes back to the top, since nothing lies
    // above it any more.
    EXPECT_EQ(pane.left, e.right - e.left);
    EXPECT_EQ(pane.top, 0);
    EXPECT_EQ(StoredToolbarPrefs(kTestToolbarID).at(20), kTBLeft);
}

}  // namespace

namespace {

std::vector<std::string> RunToolbarVerb(const std::string& args) {
    return fwtest::RunHarnessVerb("toolbar", args, "toolbar-verb");
}

// Returns the first line that starts with the prefix, or an empty string, so a missing line fails
// the comparison instead of stopping the test. A prefix has to be long enough to tell similar
// lines apart.
std::string LineWith(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) return l;
    return "";
}

TEST(ToolbarVerb, DumpsTheCellsAndHideToolbarFromTheMenuShrinksTheWindowAndStoresTheRecord) {
    std::vector<std::string> open = RunToolbarVerb("--dump");
    // Compares only up to the opening bracket of the screen rectangle, because where the window
    // lands on the screen is not fixed.
    EXPECT_EQ(LineWith(open, "toolbar ").rfind("toolbar 7000 id 2 pos 0 rect (0, 0, 400, 28) content 91 x 25 screen (", 0),
              0u);
    EXPECT_EQ(LineWith(open, "  button 18"), "  button 18 (11, 2, 34, 25) attrs 40000000 \"Cut\"");
    // 24 characters reach just past the right edge of the cell, so the position is checked and the
    // rest of the line is left open.
    EXPECT_EQ(LineWith(open, "  button 19").substr(0, 24), "  button 19 (35, 2, 58, ");
    EXPECT_EQ(LineWith(open, "  button 20").substr(0, 24), "  button 20 (59, 2, 82, ");
    EXPECT_EQ(LineWith(open, "  spacer"), "  spacer 999 (83, 2, 91, 25) attrs 00000000 \"\"");
    // Opening the window alone has stored no record for template 7000.
    EXPECT_EQ(LineWith(open, "QVtp"), "QVtp 7000 none");
    std::vector<std::string> hidden = RunToolbarVerb("--command 651 --dump");
    EXPECT_EQ(LineWith(hidden, "toolbar"), "toolbar none");
    // Reads the number after " height ", which is 8 characters long. A line without it gives -1,
    // and if both lines lack it the difference is 0, which still fails against 28.
    auto height = [](const std::string& line) {
        size_t at = line.find(" height ");
        return at == std::string::npos ? -1 : std::atoi(line.c_str() + at + 8);
    };
    // 28 is the thickness of the bar: the content height of 25 plus 3.
    EXPECT_EQ(height(LineWith(open, "window ")) - height(LineWith(hidden, "window ")), 28);
    // 58 1B is 7000 with the low byte first. Byte 5 is 00 for the hidden toolbar and byte 6 is 01
    // for the status bar; the icon set at 8 is 1, and text and position are 0, which means hidden
    // captions and the top.
    EXPECT_EQ(LineWith(hidden, "QVtp"),
              "QVtp 7000 size 28: 58 1B 00 00 01 00 01 00 01 00 00 00 01 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
}

}  // namespace
