// Every command the editor inside a message window enables can be reached and
// is carried out there: received and draft bodies in a range of selections;
// each command the body's pane (and the body) enables sits in the program's
// menus, on the edit toolbar, behind the control bar, on the find dialog's
// buttons or on the right-click menu (with a label there), and choosing it
// ends in the body, never falling through to the message window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "editor/findreplace.h"
#include "foundation/charsets.h"
#include "foundation/menudesc.h"
#include "framework/windows/toolbar.h"
#include "framework/windows/toolbarform.h"
#include "objects/body.h"
#include "objects/formdoc.h"
#include "objects/message.h"
#include "tests/client/conn_test_support.h"
#include "tests/editor/command_reach.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"
#include "tests/support/scripted_file_dialogs.h"

namespace {

using edtest::Recorder;

// Object data for the body as the link hands it over (host order).
tReplyData BodyData(int16_t id, int16_t type, const std::string& bytes, bool last) {
    tReplyData r{};
    std::memcpy(r.bytes, &id, 2);
    std::memcpy(r.bytes + 2, &type, 2);
    const auto word = static_cast<uint16_t>(bytes.size() | (last ? 0x8000 : 0));
    std::memcpy(r.bytes + 8, &word, 2);
    std::memcpy(r.bytes + 10, bytes.data(), bytes.size());
    return r;
}

class BodyCommandReach : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        TQInitTranslators();
        saved = gMenuBar;
        LoadMenuFromRezFile(&real);
        gMenuBar = &real;
        CDocEditPane::DisposeFindLists();
    }
    void TearDown() override {
        Close();
        gMenuBar = saved;
        FrameworkTest::TearDown();
    }

    struct State {
        const char* name;
        uint32_t flags;  // 0x20: a draft, which the body edits
        int32_t from, to;
        bool findText;
    };
    const std::vector<State> States() const {
        return {
            {"received, caret in a word", 0, 2, 2, false},
            {"received, text selected", 0, 0, 3, true},
            {"received, caret in an address", 0, 12, 12, false},
            {"draft, caret in a word", 0x20, 2, 2, false},
            {"draft, text selected, a find text kept", 0x20, 0, 3, true},
            {"draft, caret in an address", 0x20, 12, 12, false},
        };
    }

    // A message whose body holds a line with an address, in the state.
    void Open(const State& s) {
        const std::string text = "one two see http://example.com/page now\r";
        message = new CMessage(&conn);
        tReplyData r{};
        r.bytes[2] = 4;
        const int16_t id = 40;
        std::memcpy(r.bytes + 4, &id, 2);
        const auto length = static_cast<int32_t>(text.size());
        std::memcpy(r.bytes + 12, &length, 4);
        std::memcpy(r.bytes + 30, &s.flags, 4);
        const uint16_t charset = 1252;
        std::memcpy(r.bytes + 34, &charset, 2);
        ASSERT_EQ(message->RequestMatch(7, &r, nullptr), 0);
        body = message->GetBody();
        ASSERT_NE(body, nullptr);
        pane = body->GetPane();
        ASSERT_NE(pane, nullptr);
        tReplyData data = BodyData(id, kODBodyText, text, true);
        message->HandleObjData(&data);
        tReplyData end = BodyData(id, kODEndOfData, "", true);
        message->HandleObjData(&end);
        ASSERT_EQ(pane->HowMuchData(), length);
        pane->SetSelect(s.from, s.to, 0, 0, 0);
        if (s.findText) CDocEditPane::AddFindStringToList(&CDocEditPane::pFindList, "two", 3);
    }
    void Close() {
        if (CDocEditPane::pFindForm) CDocEditPane::pFindForm->Dispose();
        if (pane) pane->CloseSlideshow();
        delete message;
        message = nullptr;
        body = nullptr;
        pane = nullptr;
        recorder.reached.clear();
        recorder.styled = false;
        gEvent = tTQEvent{};
        CDocEditPane::DisposeFindLists();
    }

    std::set<int32_t> ToolbarCommands() {
        std::set<int32_t> out;
        ToolBar* bar = body->GetToolBar();
        if (!bar || !bar->GetView()) return out;
        CGroup* root = bar->GetView()->GetRoot();
        for (int i = 0; root && i < root->GetNumChildren(); ++i) out.insert(root->GetNthChild(i)->GetCommand());
        return out;
    }

    ProgramResourceChain resources_;
    clienttest::TestConn conn;
    CMenuBar real;
    CMenuBar* saved = nullptr;
    Recorder recorder;
    CMessage* message = nullptr;
    CBody* body = nullptr;
    CDocEditPane* pane = nullptr;
};

TEST_F(BodyCommandReach, EveryCommandTheBodyEnablesHasAWayInAndALabelOnTheRightClickMenu) {
    std::set<int32_t> menus;
    edtest::MenuCommands(real.GetMenuHandle(), &menus);
    for (const State& s : States()) {
        SCOPED_TRACE(s.name);
        Open(s);
        std::set<int32_t> ways = menus;
        for (int32_t c : ToolbarCommands()) ways.insert(c);
        ways.insert(edtest::kControlBarCommands.begin(), edtest::kControlBarCommands.end());
        ways.insert(edtest::kFindDialogCommands.begin(), edtest::kFindDialogCommands.end());
        const std::set<int32_t> popup = edtest::RightClickMenu(pane, body, &real);
        ways.insert(popup.begin(), popup.end());
        std::set<int32_t> peers;
        for (int32_t c : edtest::EnabledBy(pane, body, &real, 0, &peers))
            EXPECT_TRUE(ways.count(c)) << "command " << c << " has no way in";
        // A group enabled as peers is a menu (the fonts' menu is made from the
        // system's fonts, and the control bar's font box offers them).
        for (int32_t c : peers)
            if (c != kCmdFirstFont) EXPECT_TRUE(menus.count(c)) << "the peers of " << c << " are on no menu";
        for (int32_t c : edtest::EnabledBy(pane, body, &real, 1))
            EXPECT_FALSE(edtest::MenuLabel(c).empty()) << "command " << c << " has no label";
        Close();
    }
}

TEST_F(BodyCommandReach, EveryCommandTheBodyEnablesIsCarriedOutByTheBody) {
    for (const State& s : States()) {
        SCOPED_TRACE(s.name);
        Open(s);
        const std::set<int32_t> enabled = edtest::EnabledBy(pane, body, &real, 0);
        Close();
        for (int32_t c : enabled) {
            SCOPED_TRACE(c);
            // "Other..." of the size menu and "Other Color..." of the colour
            // menu, enabled with their peers, are the framework's own commands,
            // not the editor's.
            if (c == kCmdOtherSize || c == kCmdOtherColour) continue;
            Open(s);
            QvScriptFileDialogAnswers({""});
            CCommandHandler* boss = body->GetBoss();
            body->ICommandHandler(&recorder);
            gGrunt = pane;
            EXPECT_NE(pane->DoCommand(c), 0);
            gGrunt = nullptr;
            if (message) body->ICommandHandler(boss);
            // Commands it sends on to the window (to open a folder first, say)
            // are its own doing; the command itself must not arrive there.
            EXPECT_EQ(std::count(recorder.reached.begin(), recorder.reached.end(), long(c)), 0)
                << "command " << c << " fell through the body";
            EXPECT_FALSE(recorder.styled) << "style command " << c << " fell through the body";
            Close();
        }
    }
}

}  // namespace
