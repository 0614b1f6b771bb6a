// Customising toolbars: buttons dragged in customise mode between places and
// bars with scripted mouse input, the user's copy of a template saved in the
// preferences file and reloaded by every window, URL buttons from dropped URLs,
// the drags a bar refuses, and the list of toolbar categories.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/property.h"
#include "foundation/resfile.h"
#include "platform/resources.h"
#include "foundation/rezfmt.h"
#include "framework/exchange/dragdrop.h"
#include "framework/exchange/parceltoolbar.h"
#include "framework/exchange/parceltypes.h"
#include "framework/forms/formtemplate.h"
#include "framework/graphics/fontpropertystream.h"
#include "framework/windows/mdiframe.h"
#include "framework/windows/prefsfile.h"
#include "framework/windows/statusbar.h"
#include "framework/windows/tbcustom.h"
#include "framework/windows/toolbarform.h"
#include "platform/locations.h"
#include "tests/harness/harness_env.h"
#include "tests/harness/toolbar_app.h"
#include "tests/framework/harness_run.h"

namespace {

using namespace qvharness;

// The parcel a button dragged out of a bar travels in.
ToolBarParcel* ParcelOf(CBox* box, ToolBarForm* from) {
    auto* stream = new FontPropertyStream;
    stream->WriteListBegin();
    box->SaveProperties(stream);
    stream->WriteListEnd();
    stream->WriteEnd();
    return new ToolBarParcel(stream, RECT{0, 0, 22, 22}, tParcelGrabOffset{0, 0}, from);
}

// A parcel of URL items: item i has the URL and, when given, its name.
class UrlParcel : public CParcel {
public:
    struct Item {
        std::string url;
        std::string name;
    };
    explicit UrlParcel(std::vector<Item> items) : mItems(std::move(items)) {}
    int32_t GetItemCount() override { return static_cast<int32_t>(mItems.size()); }
    int GetData(int32_t item, TQHandle handle, int32_t type) override {
        if (item < 0 || item >= GetItemCount()) return kParcelNoSuchItem;
        const std::string* text = type == dtURL ? &mItems[item].url : type == dtURLName ? &mItems[item].name : nullptr;
        if (!text || text->empty()) return kParcelNoSuchKind;
        if (!handle) return 0;
        TQSetHandleSize(handle, 0);
        // The name arrives with its terminating zero, as other programs give it.
        const std::string bytes = type == dtURLName ? *text + std::string(1, '\0') : *text;
        return TQPtrAndHandle(bytes.data(), handle, static_cast<uint32_t>(bytes.size())) == 0 ? 0 : kParcelNoMemory;
    }

private:
    std::vector<Item> mItems;
};

class Customising : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(qvharness::ForgetSavedWindowStates());
        ToolbarOptions o;
        o.frameBars = true;
        o.customize = true;
        stage = std::make_unique<ToolbarStage>();
        std::string error;
        ASSERT_TRUE(stage->Open(o, &error)) << error;
        ASSERT_TRUE(DocBar());
        ASSERT_TRUE(FrameBar());
    }
    void TearDown() override { stage.reset(); }

    ToolBarForm* DocBar() { return stage->doc->GetToolbar() ? stage->doc->GetToolbar()->GetView() : nullptr; }
    ToolBarForm* FrameBar() {
        CMdiFrame* f = stage->app->GetMainFrame();
        return f && f->GetToolbar() ? f->GetToolbar()->GetView() : nullptr;
    }
    // The screen point of a point of a bar.
    static TQPoint Screen(ToolBarForm* bar, int x, int y) {
        TQPoint p{x, y};
        bar->LocalToGlobal(&p);
        return p;
    }
    static TQPoint Centre(CBox* box) {
        const RECT& b = box->GetBounds();
        return TQPoint{(b.left + b.right) / 2, (b.top + b.bottom) / 2};
    }
    // Presses at `from`, moves to `to` with the button held and lets go there.
    void Drag(TQPoint from, TQPoint to) {
        auto at = [](long ms, TQPoint p, bool down) {
            return "mouse " + std::to_string(ms) + " " + std::to_string(p.x) + " " + std::to_string(p.y) +
                   (down ? " left\n" : "\n");
        };
        // The press leaves the button's place first (the drag starts), then
        // comes over the target and moves on it, as a hand does.
        const TQPoint nudge{from.x + 8, from.y};
        const TQPoint there{to.x + 1, to.y};
        const std::string script = at(0, from, true) + at(30, nudge, true) + at(60, to, true) + at(90, there, true) +
                                   at(120, there, false) + at(150, there, false);
        MdiStage player;
        std::string error;
        ASSERT_TRUE(player.PlayInput(script, &error)) << error;
        stage->Pump();
    }

    std::unique_ptr<ToolbarStage> stage;
};

TEST_F(Customising, AButtonDraggedOntoAnotherBarMovesThereAndBothBarsReloadFromTheirSavedTemplates) {
    ASSERT_EQ(BarCommands(FrameBar()), (std::vector<long>{21, 22, 999}));
    // Button 18 of the window's bar goes between 21 and 22 of the frame's bar.
    CBox* cut = BarButton(DocBar(), 18);
    CBox* b22 = BarButton(FrameBar(), 22);
    ASSERT_TRUE(cut && b22);
    Drag(Screen(DocBar(), Centre(cut).x, Centre(cut).y), Screen(FrameBar(), b22->GetBounds().left + 2, 10));
    EXPECT_EQ(BarCommands(FrameBar()), (std::vector<long>{21, 18, 22, 999}));
    EXPECT_EQ(BarCommands(DocBar()), (std::vector<long>{19, 20, 999}));
    // Both changes are in the user's copies of the templates...
    EXPECT_EQ(StoredToolbarCommands(kTestFrameToolbarID), (std::vector<long>{21, 18, 22, 999}));
    EXPECT_EQ(StoredToolbarCommands(kTestToolbarID), (std::vector<long>{19, 20, 999}));
    // ...and the bars were laid out anew from them: the cells follow each other.
    EXPECT_EQ(BarButton(FrameBar(), 18)->GetBounds().left, 35);
    EXPECT_EQ(BarButton(FrameBar(), 22)->GetBounds().left, 59);
    EXPECT_EQ(BarButton(DocBar(), 19)->GetBounds().left, 11);
    EXPECT_EQ(FrameBar()->Caption(BarButton(FrameBar(), 18)), "Cut");
    // A window opened afterwards shows the customised bar.
    auto* second = new CToolbarDoc;
    ASSERT_EQ(second->IToolbarDoc(kTestToolbarID, 0), 0);
    EXPECT_EQ(BarCommands(second->GetToolbar()->GetView()), (std::vector<long>{19, 20, 999}));
    second->Dispose();
}

TEST_F(Customising, AButtonMovesWithinItsBarAndDroppingItOnItselfChangesNothing) {
    CBox* cut = BarButton(DocBar(), 18);
    const TQPoint c = Centre(cut);
    Drag(Screen(DocBar(), c.x, c.y), Screen(DocBar(), c.x + 2, c.y));
    EXPECT_EQ(BarCommands(DocBar()), (std::vector<long>{18, 19, 20, 999}));
    CBox* paste = BarButton(DocBar(), 20);
    Drag(Screen(DocBar(), Centre(BarButton(DocBar(), 18)).x, c.y), Screen(DocBar(), paste->GetBounds().right - 2, c.y));
    EXPECT_EQ(BarCommands(DocBar()), (std::vector<long>{19, 20, 18, 999}));
    EXPECT_EQ(StoredToolbarCommands(kTestToolbarID), (std::vector<long>{19, 20, 18, 999}));
    EXPECT_EQ(BarButton(DocBar(), 18)->GetBounds().left, 59);
}

TEST_F(Customising, OutsideCustomiseModeAPressDragsNothing) {
    TBCustomizeDlg::gToolBarEdit = 0;
    CBox* cut = BarButton(DocBar(), 18);
    Drag(Screen(DocBar(), Centre(cut).x, Centre(cut).y), Screen(FrameBar(), 40, 10));
    EXPECT_EQ(BarCommands(DocBar()), (std::vector<long>{18, 19, 20, 999}));
    EXPECT_EQ(BarCommands(FrameBar()), (std::vector<long>{21, 22, 999}));
}

TEST_F(Customising, ABarThatHasTheCommandMovesItsOwnButtonAndSpacersMayRepeat) {
    ToolBarForm* frame = FrameBar();
    // The window's spacer and its button 18 go onto the frame's bar; then a
    // second 18 arrives: the frame's 18 moves to the front instead of doubling.
    Drag(Screen(DocBar(), Centre(BarButton(DocBar(), 999)).x, 10), Screen(frame, 12, 10));
    EXPECT_EQ(BarCommands(FrameBar()), (std::vector<long>{999, 21, 22, 999}));
    TBFormBox* root = FrameBar()->GetRoot();
    Drag(Screen(DocBar(), Centre(BarButton(DocBar(), 18)).x, 10),
         Screen(FrameBar(), root->GetNthChild(root->GetNumChildren() - 1)->GetBounds().right + 30, 10));
    ASSERT_EQ(BarCommands(FrameBar()), (std::vector<long>{999, 21, 22, 999, 18}));
    ToolBarParcel* parcel = nullptr;
    parcel = ParcelOf(BarButton(DocBar(), 19), DocBar());
    // A copy of 19 from elsewhere; then 18 again: it moves to the front.
    EXPECT_EQ(FrameBar()->DragAction(kDragDrop, kDragMove | kDragCopy | kDragCtrlKey, TQPoint{12, 10}, parcel),
              kDragResultCopy);
    EXPECT_EQ(BarCommands(FrameBar()), (std::vector<long>{19, 999, 21, 22, 999, 18}));
    parcel->Dispose();
    parcel = ParcelOf(BarButton(FrameBar(), 18), DocBar());
    EXPECT_EQ(FrameBar()->DragAction(kDragDrop, kDragMove | kDragCopy, TQPoint{12, 10}, parcel), kDragResultMove);
    EXPECT_EQ(BarCommands(FrameBar()), (std::vector<long>{18, 19, 999, 21, 22, 999}));
    parcel->Dispose();
}

TEST_F(Customising, TheSameToolbarInAnotherWindowAndNonToolbarDataAreRefused) {
    auto* second = new CToolbarDoc;
    ASSERT_EQ(second->IToolbarDoc(kTestToolbarID, 0), 0);
    ToolBarForm* other = second->GetToolbar()->GetView();
    CParcel* parcel = ParcelOf(BarButton(DocBar(), 18), DocBar());
    EXPECT_EQ(other->DragAction(kDragEnter, kDragMove | kDragCopy, TQPoint{12, 10}, parcel), kDragResultNone);
    // The frame's bar takes it; outside customise mode nobody does.
    EXPECT_EQ(FrameBar()->DragAction(kDragEnter, kDragMove | kDragCopy, TQPoint{12, 10}, parcel), kDragResultMove);
    FrameBar()->DragAction(kDragLeave, kDragMove | kDragCopy, TQPoint{12, 10}, parcel);
    TBCustomizeDlg::gToolBarEdit = 0;
    EXPECT_EQ(FrameBar()->DragAction(kDragEnter, kDragMove | kDragCopy, TQPoint{12, 10}, parcel), kDragResultNone);
    FrameBar()->DragAction(kDragLeave, kDragMove | kDragCopy, TQPoint{12, 10}, parcel);
    parcel->Dispose();
    // A status bar refuses every drag.
    UrlParcel url(std::vector<UrlParcel::Item>{{"http://example.org/", ""}});
    EXPECT_EQ(stage->doc->GetStatusBar()->GetForm()->DragAction(kDragEnter, kDragCopy, TQPoint{5, 5}, &url),
              kDragResultNone);
    second->Dispose();
}

TEST_F(Customising, ADroppedUrlBecomesAUrlButtonWhoseCommandFollowsItsScheme) {
    TBCustomizeDlg::gToolBarEdit = 0;  // URLs are taken in any mode
    struct Case {
        const char* url;
        const char* name;
        long command;
        int16_t icon;
    };
    const Case cases[] = {
        {"http://example.org/a", "Example", 605, 11605},
        {"ZoV://server/form", "", 606, 11606},
        {"zov://x", "Home", 606, 11606},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // The last item with a URL counts.
        UrlParcel parcel(std::vector<UrlParcel::Item>{{"http://first.example/", "First"}, {c.url, c.name}});
        ASSERT_EQ(ToolBarForm::GetURLIndex(&parcel), 1);
        const int before = DocBar()->GetRoot()->GetNumChildren();
        EXPECT_EQ(DocBar()->DragAction(kDragEnter, kDragCopy, TQPoint{12, 10}, &parcel), kDragResultCopy);
        EXPECT_EQ(DocBar()->DragAction(kDragDrop, kDragCopy, TQPoint{12, 10}, &parcel), kDragResultCopy);
        ASSERT_EQ(DocBar()->GetRoot()->GetNumChildren(), before + 1);
        CBox* button = DocBar()->GetRoot()->GetNthChild(0);  // dropped at the front
        EXPECT_EQ(button->GetCommand(), c.command);
        // The button came back from the saved template with its URL and icon.
        char url[64] = {0};
        int32_t n = sizeof url - 1;
        ASSERT_EQ(button->GetProperty(43, url, &n, kPropText), 0);
        EXPECT_EQ(std::string(url, n), c.url);
        int16_t icon = 0;
        n = sizeof icon;
        ASSERT_EQ(button->GetProperty(12, &icon, &n, kPropInt16), 0);
        EXPECT_EQ(icon, c.icon);
        std::vector<long> saved = StoredToolbarCommands(kTestToolbarID);
        ASSERT_FALSE(saved.empty());
        EXPECT_EQ(saved.front(), c.command);
    }
    UrlParcel none(std::vector<UrlParcel::Item>{{"", "only a name"}});
    EXPECT_EQ(ToolBarForm::GetURLIndex(&none), -1);
}

TEST_F(Customising, WhileCustomisingEveryButtonShowsEnabledAndUp) {
    TBCustomizeDlg::gToolBarEdit = 0;
    stage->doc->pane->BecomeFocus();
    stage->app->UpdateToolBars();
    // Copy (19) cannot be done and Paste (20) is marked.
    ASSERT_TRUE(BarButton(DocBar(), 19)->GetAttrs() & kTBProtected);
    ASSERT_TRUE(BarButton(DocBar(), 20)->GetAttrs() & kTBDown);
    TBCustomizeDlg::gToolBarEdit = 1;
    stage->app->UpdateToolBars();
    for (ToolBarForm* bar : {DocBar(), FrameBar()})
        for (int i = 0; i < bar->GetRoot()->GetNumChildren(); ++i)
            EXPECT_FALSE(bar->GetRoot()->GetNthChild(i)->GetAttrs() & (kTBProtected | kTBDown)) << i;
    // Idle time leaves them so.
    stage->app->SlowIdle();
    EXPECT_FALSE(BarButton(DocBar(), 19)->GetAttrs() & kTBProtected);
}

TEST(CustomisedTemplate, SavedStreamCarriesThePositionAndFormatRecordsBeforeTheRootBox) {
    ASSERT_TRUE(qvharness::ForgetSavedWindowStates());
    ToolbarStage stage;
    std::string error;
    ASSERT_TRUE(stage.Open(ToolbarOptions{}, &error)) << error;
    stage.MenuCommand(kCmdDockLeft);
    ToolBarForm* bar = stage.doc->GetToolbar()->GetView();
    ASSERT_EQ(bar->Save(), 1);
    TQHandle h = gpPrefsFile->GetResource(FourCC('Q', 'V', 't', 'b'), kTestToolbarID);
    ASSERT_TRUE(h);
    FontPropertyStream stream;
    ASSERT_EQ(stream.LoadFromHandle(h), 0);
    gpPrefsFile->ReleaseAResource(&h);
    struct Seen {
        std::vector<int32_t> ids;
        std::vector<int32_t> values;
    } seen;
    stream.EnumProperties([](int32_t id, const void* data, int32_t length, int32_t, void* user) -> int32_t {
        auto* s = static_cast<Seen*>(user);
        s->ids.push_back(id);
        s->values.push_back(length <= 4 ? FormLong(data, length) : 0);
        return s->ids.size() < 4 ? kPropsGoOn : kPropsStop;
    }, &seen);
    ASSERT_EQ(seen.ids.size(), 4u);
    // The version record, 29 = the position (left), 31 = 4, then the root box.
    EXPECT_EQ(seen.ids[0], kPropIdVersion);
    EXPECT_EQ(seen.ids[1], kTBPropPosition);
    EXPECT_EQ(seen.values[1], kTBLeft);
    EXPECT_EQ(seen.ids[2], kTBPropFormat);
    EXPECT_EQ(seen.values[2], 4);
    EXPECT_EQ(seen.ids[3], kPropIdClass);
    EXPECT_EQ(seen.values[3], CPaneBox::kClassID);
    // With "use the template's position" the saved position places the bar,
    // whatever the settings say.
    ToolBarPrefs s = DefaultToolBarPrefs(kTestToolbarID);
    s.position = kTBTop;
    stage.app->SaveTBPrefs(s);
    stage.doc->CloseToolbar(true);
    stage.doc->OpenToolbar(kTBTop);
    ASSERT_TRUE(stage.doc->GetToolbar());
    EXPECT_EQ(stage.doc->GetToolbar()->GetPos(), kTBLeft);
    // A bar that is not live (a palette) has nothing to save.
    bar = stage.doc->GetToolbar()->GetView();
    bar->SetEditable(0);
    EXPECT_EQ(bar->Save(), 1);
}

}  // namespace

namespace {

std::string LineStarting(const std::vector<std::string>& lines, const std::string& prefix) {
    for (const auto& l : lines)
        if (l.rfind(prefix, 0) == 0) return l;
    return "";
}

// The "screen (x, y)" of a dump line.
bool ScreenOf(const std::string& line, int* x, int* y) {
    const size_t at = line.find("screen (");
    return at != std::string::npos && std::sscanf(line.c_str() + at, "screen (%d, %d)", x, y) == 2;
}

TEST(ToolbarVerbCustomising, AScriptDragsAButtonOntoTheFramesBarAndBothBarsComeBackFromTheSavedTemplates) {
    const std::vector<std::string> plain = fwtest::RunHarnessVerb("toolbar", "--frame --dump", "custom-verb");
    int dx = 0, dy = 0, fx = 0, fy = 0;
    ASSERT_TRUE(ScreenOf(LineStarting(plain, "toolbar 7000 "), &dx, &dy)) << LineStarting(plain, "toolbar 7000 ");
    ASSERT_TRUE(ScreenOf(LineStarting(plain, "frame toolbar 7001 "), &fx, &fy));
    EXPECT_EQ(LineStarting(plain, "QVtb 7001"), "QVtb 7001 21 22 999");
    // Button 18 (cell 11..34 of the window's bar) onto the left half of the
    // frame's button 22 (cell 35..58).
    auto at = [](long ms, int x, int y, bool down) {
        return "mouse " + std::to_string(ms) + " " + std::to_string(x) + " " + std::to_string(y) +
               (down ? " left\n" : "\n");
    };
    const std::string script = at(0, dx + 22, dy + 13, true) + at(30, dx + 32, dy + 13, true) +
                               at(60, fx + 38, fy + 12, true) + at(90, fx + 39, fy + 12, true) +
                               at(120, fx + 39, fy + 12, false);
    const std::string file = qvtest::Home() + "/customise.script";
    FILE* f = std::fopen(file.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(script.c_str(), f);
    std::fclose(f);
    const std::vector<std::string> out =
        fwtest::RunHarnessVerb("toolbar", "--frame --customize --script '" + file + "' --dump", "custom-verb");
    EXPECT_EQ(LineStarting(out, "QVtb 7000"), "QVtb 7000 19 20 999");
    EXPECT_EQ(LineStarting(out, "QVtb 7001"), "QVtb 7001 21 18 22 999");
    // The bars on the screen are the reloaded ones, laid out anew.
    const std::string frameBar = LineStarting(out, "frame toolbar 7001 ");
    EXPECT_NE(frameBar.find("buttons 21@11 18@35 22@59 999@83"), std::string::npos) << frameBar;
    EXPECT_EQ(LineStarting(out, "  button 19").substr(0, 16), "  button 19 (11,");
}

}  // namespace

namespace {

// The program's own toolbar templates, read from its resources as the loader
// reads any template.
TEST(ProgramToolbarTemplates, TheStatusBarAndTheSpacerPaletteLoadWithTheirPositionRecords) {
    CWinResFile program;
    ASSERT_EQ(program.IByInstance(QvProgramInstance()), 0);
    struct Case {
        int16_t id;
        int16_t position;
        std::vector<long> commands;
        const char* title;
    };
    const Case cases[] = {{758, kTBStatusBar, {2, 3}, "Status Bar"}, {11098, kTBPalette, {999}, ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        TQHandle h = program.GetResource(FourCC('Q', 'V', 't', 'b'), c.id);
        ASSERT_TRUE(h);
        tFormInfo info{};
        ASSERT_EQ(GetFormInfoFromHandle(h, &info), 0);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(info.title + 1), info.title[0]), c.title);
        TBFormBox root(nullptr);
        const RECT empty{0, 0, 0, 0};
        root.IBox(0, 0, &empty);
        ASSERT_EQ(LoadFormTemplate(h, &root, nullptr), 0);
        program.ReleaseAResource(&h);
        EXPECT_TRUE(root.HasTemplatePos());
        EXPECT_EQ(root.TemplatePos(), c.position);
        // Boxes of classes the program does not have yet are left out; the
        // ones it has are all there, with their commands.
        std::vector<long> loaded;
        for (int i = 0; i < root.GetNumChildren(); ++i) loaded.push_back(root.GetNthChild(i)->GetCommand());
        for (long cmd : loaded) EXPECT_NE(std::find(c.commands.begin(), c.commands.end(), cmd), c.commands.end());
        if (c.id == 758) {
            ASSERT_FALSE(loaded.empty());
            EXPECT_EQ(loaded.front(), 2);
            const RECT& b = root.GetNthChild(0)->GetBounds();
            EXPECT_EQ(b.right - b.left, 200);
            EXPECT_EQ(b.bottom - b.top, 18);
        }
    }
}

}  // namespace

namespace {

TEST_F(Customising, AButtonDroppedOnThePaletteLeavesItsBarAndOneFromThePaletteIsCopied) {
    const RECT b16{0, 0, 16, 16};
    ASSERT_EQ(InstallToolbarTemplate(11001, {{35, 23, b16}}, "Edit"), 0);
    auto* palette = new ToolBarForm(nullptr, 16);
    ToolBarPrefs s = DefaultToolBarPrefs(11001);
    s.position = kTBPalette;
    s.textShown = 1;
    // The palette takes the lower part of the window's pane.
    RECT pane;
    stage->doc->pane->GetExteriorRect(&pane);
    pane.bottom = 110;
    stage->doc->pane->SetExteriorRect(&pane);
    RECT where{0, 120, 400, 200};
    ASSERT_EQ(palette->GetTBForm(10001, &s, &where, stage->doc), 0);
    palette->SetEditable(0);
    ASSERT_EQ(BarCommands(palette), (std::vector<long>{23}));
    // Palette cells are 78 x 50 from (2, 2).
    EXPECT_EQ(palette->GetRoot()->GetNthChild(0)->GetBounds().left, 3);
    EXPECT_EQ(palette->GetRoot()->GetNthChild(0)->GetBounds().right, 81);
    Drag(Screen(DocBar(), Centre(BarButton(DocBar(), 19)).x, 10), Screen(palette, 200, 30));
    EXPECT_EQ(BarCommands(DocBar()), (std::vector<long>{18, 20, 999}));
    EXPECT_EQ(BarCommands(palette), (std::vector<long>{23}));
    EXPECT_EQ(StoredToolbarCommands(kTestToolbarID), (std::vector<long>{18, 20, 999}));
    // From the palette a button is copied; the palette keeps it and saves nothing.
    Drag(Screen(palette, 40, 25), Screen(DocBar(), Centre(BarButton(DocBar(), 999)).x + 3, 10));
    EXPECT_EQ(BarCommands(DocBar()), (std::vector<long>{18, 20, 999, 23}));
    EXPECT_EQ(BarCommands(palette), (std::vector<long>{23}));
    EXPECT_EQ(StoredToolbarCommands(11001), (std::vector<long>{23}));
    palette->Dispose();
}

TEST_F(Customising, TheCategoriesAreTheToolbarTemplatesOfTheRangeLessTheExcludedOnes) {
    const RECT b16{0, 0, 16, 16};
    for (long id : {11000L, 11001L, 11099L, 11200L, 10999L})
        ASSERT_EQ(InstallToolbarTemplate(id, {{35, 23, b16}}, "Bar " + std::to_string(id)), 0);
    TBCustomizeForm::Category = -1;
    int32_t* exclusions = static_cast<int32_t*>(TQNewPtr(2 * sizeof(int32_t)));
    exclusions[0] = 1;
    exclusions[1] = 11099;
    // The program's spacer palette 11098 is never a category.
    EXPECT_EQ(TBCustomizeForm::EnumQVtb(exclusions), "Bar 11000=11000;Bar 11001=11001;");
    TQDisposPtr(exclusions);
    EXPECT_EQ(TBCustomizeForm::Category, 11000);
    // The first choice stays for the next opening; without exclusions 11099 is listed.
    TBCustomizeForm::Category = 11001;
    EXPECT_EQ(TBCustomizeForm::EnumQVtb(nullptr), "Bar 11000=11000;Bar 11001=11001;Bar 11099=11099;");
    EXPECT_EQ(TBCustomizeForm::Category, 11001);
    // At most 100 categories.
    for (long id = 11100; id < 11199; ++id) ASSERT_EQ(InstallToolbarTemplate(id, {}, "C"), 0);
    const std::string all = TBCustomizeForm::EnumQVtb(nullptr);
    EXPECT_EQ(std::count(all.begin(), all.end(), ';'), 100);
    EXPECT_EQ(all.find("=11198;"), std::string::npos);
    TBCustomizeForm::Category = -1;
}

}  // namespace
