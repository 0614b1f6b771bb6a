// Every command the editing pane enables can be reached and is carried out:
// in a range of selections, each command it enables sits in the program's
// menus, on the edit toolbar, behind the control bar, on the find dialog's
// buttons or on the right-click menu (with a label there), and choosing it
// ends in the editor, never falling through to the window around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "document/bodyobjects.h"
#include "editor/findreplace.h"
#include "editor/slideshow.h"
#include "foundation/menudesc.h"
#include "foundation/reslookup.h"
#include "framework/windows/contextmenu.h"
#include "framework/windows/menubarmemory.h"
#include "framework/windows/toolbar.h"
#include "framework/windows/toolbarform.h"
#include "tests/support/scripted_file_dialogs.h"
#include "tests/editor/command_reach.h"
#include "tests/editor/host_fixture.h"

namespace edtest {
namespace {

// An editor host whose addresses are recorded instead of handed to the desktop.
class QuietEditor : public CDocEditor {
public:
    QuietEditor() : CDocEditor(nullptr) {}
    int OpenURL(const char* url, const char*, unsigned short) override {
        opened.push_back(url ? url : "");
        return 0;
    }
    std::vector<std::string> opened;
};

class CommandReach : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        saved = gMenuBar;
        LoadMenuFromRezFile(&real);
        gMenuBar = &real;
        CDocEditPane::DisposeFindLists();
    }
    void TearDown() override {
        Close();
        CDocEditPane::DisposeFindLists();
        gMenuBar = saved;
        HostTest::TearDown();
    }

    struct State {
        const char* name;
        int editable;
        int select;  // 0 caret, 1 text, 2 picture, 3 link, 4 a URL in the text
        bool findText;
    };

    // An editor window (edit bar, ruler and pane) over a document with text,
    // a picture, a link and a typed address, in the state.
    void Open(const State& s) {
        win = Window("Host", RECT{40, 40, 640, 440});
        editor = new QuietEditor;
        RECT r{0, 0, 560, 320};
        ASSERT_EQ(editor->IDocEditor(1, &r, win, &recorder, 1 | 2 | 8), 0);
        win->Show();
        Drain();
        pane = editor->GetEditPane();
        ASSERT_NE(pane, nullptr);
        recorder.ICommandHandler(win);
        auto* picture = new CBodyPicture;
        picture->SetHeight(10);
        picture->SetWidth(10);
        auto* link = new CBodyLink;
        link->SetTargetURL("https://example.org/", 20);
        auto* marker = new CBodyLabel;
        marker->SetName("top", 3);
        Build({{"one two ", nullptr},
               {"P", new CPictureStyle(&pane->GetDefaultStyle()), picture},
               {"L", new CMarkerStyle(&pane->GetDefaultStyle()), link},
               {" see http://example.com/page now\r", nullptr},
               {"M", new CMarkerStyle(&pane->GetDefaultStyle()), marker}});
        pane->SetEditable(s.editable);
        // Styled text on the clipboard, in more than one form.
        pane->SetSelect(0, 3, 0, 0, 0);
        pane->Copy();
        switch (s.select) {
            case 0: pane->SetSelect(2, 2, 0, 0, 0); break;
            case 1: pane->SetSelect(0, 3, 0, 0, 0); break;
            case 2:
                pane->SetSelect(8, 9, 0, 0, 0);
                pane->SetSelObject(picture);
                break;
            case 3:
                pane->SetSelect(9, 10, 0, 0, 0);
                pane->SetSelObject(link);
                break;
            case 4: pane->SetSelect(20, 20, 0, 0, 0); break;
        }
        if (s.findText) CDocEditPane::AddFindStringToList(&CDocEditPane::pFindList, "two", 3);
    }
    void Close() {
        if (CDocEditPane::pFindForm) CDocEditPane::pFindForm->Dispose();
        if (pane) pane->CloseSlideshow();
        if (win) win->Dispose();
        win = nullptr;
        editor = nullptr;
        pane = nullptr;
        roots.clear();
        recorder.reached.clear();
        recorder.styled = false;
        gEvent = tTQEvent{};
        CDocEditPane::DisposeFindLists();
    }

    // What the pane alone enables (its boss detached, as for a context menu).
    std::set<int32_t> Enabled(int rightButton, std::set<int32_t>* peers = nullptr) {
        return EnabledBy(pane, pane, &real, rightButton, peers);
    }
    std::set<int32_t> Popup() { return RightClickMenu(pane, pane, &real); }

    std::set<int32_t> ToolbarCommands() {
        std::set<int32_t> out;
        ToolBar* bar = editor->GetToolBar();
        if (!bar || !bar->GetView()) return out;
        CGroup* root = bar->GetView()->GetRoot();
        for (int i = 0; root && i < root->GetNumChildren(); ++i) out.insert(root->GetNthChild(i)->GetCommand());
        return out;
    }

    const std::vector<State> States() const {
        return {
            {"editable, caret in a word", 1, 0, false},
            {"editable, text selected", 1, 1, false},
            {"editable, a picture selected", 1, 2, false},
            {"editable, a link selected", 1, 3, false},
            {"editable, caret in a typed address, a find text kept", 1, 4, true},
            {"read-only, text selected", 0, 1, true},
        };
    }

    CMenuBar real;
    CMenuBar* saved = nullptr;
    Recorder recorder;
};

TEST_F(CommandReach, EveryCommandTheEditorEnablesHasAWayInAndALabelOnTheRightClickMenu) {
    std::set<int32_t> menus;
    MenuCommands(real.GetMenuHandle(), &menus);
    for (const State& s : States()) {
        SCOPED_TRACE(s.name);
        Open(s);
        std::set<int32_t> ways = menus;
        for (int32_t c : ToolbarCommands()) ways.insert(c);
        ways.insert(kControlBarCommands.begin(), kControlBarCommands.end());
        ways.insert(kFindDialogCommands.begin(), kFindDialogCommands.end());
        const std::set<int32_t> popup = Popup();
        ways.insert(popup.begin(), popup.end());
        std::set<int32_t> peers;
        for (int32_t c : Enabled(0, &peers)) EXPECT_TRUE(ways.count(c)) << "command " << c << " has no way in";
        // A group enabled as peers is a menu: its first command is on one
        // (the fonts' menu is made from the system's fonts, and the control
        // bar's font box offers them).
        for (int32_t c : peers)
            if (c != kCmdFirstFont) EXPECT_TRUE(menus.count(c)) << "the peers of " << c << " are on no menu";
        // On the right-click menu every command shows its label (a command
        // without one would be drawn as a separator).
        for (int32_t c : Enabled(1)) EXPECT_FALSE(MenuLabel(c).empty()) << "command " << c << " has no label";
        Close();
    }
    // While the slideshow runs, its right-click menu offers the slide commands.
    Open(States()[0]);
    pane->OpenSlideshow();
    const std::set<int32_t> slides = Enabled(1);
    for (int32_t c = 720; c <= 724; ++c) {
        EXPECT_TRUE(slides.count(c)) << c;
        EXPECT_FALSE(MenuLabel(c).empty()) << "command " << c << " has no label";
    }
}

TEST_F(CommandReach, EveryCommandTheEditorEnablesIsCarriedOutByTheEditor) {
    for (const State& s : States()) {
        SCOPED_TRACE(s.name);
        Open(s);
        const std::set<int32_t> enabled = Enabled(0);
        Close();
        for (int32_t c : enabled) {
            SCOPED_TRACE(c);
            // "Other..." of the size menu and "Other Color..." of the colour
            // menu, enabled with their peers, are the framework's own commands,
            // not the editor's.
            if (c == kCmdOtherSize || c == kCmdOtherColour) continue;
            Open(s);
            // A file chosen by the user is cancelled.
            QvScriptFileDialogAnswers({""});
            gGrunt = pane;
            EXPECT_NE(pane->DoCommand(c), 0);
            // Commands it sends on to the window (to open a folder first, say)
            // are its own doing; the command itself must not arrive there.
            EXPECT_EQ(std::count(recorder.reached.begin(), recorder.reached.end(), long(c)), 0)
                << "command " << c << " fell through the editor";
            EXPECT_FALSE(recorder.styled) << "style command " << c << " fell through the editor";
            gGrunt = nullptr;
            Close();
        }
    }
}

}  // namespace
}  // namespace edtest
