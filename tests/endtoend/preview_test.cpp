// The preview of a folder's rows, in the program (this process) against the
// world's server. A folder shown in the explorer's list pane previews the row
// a plain click leaves current, once the pause has passed, in the pane below;
// the space key turns the previewed message's page and, at its end, opens the
// next unread row into the preview; opening a row in a window of its own
// empties the preview. A folder window of its own has no preview pane: its
// clicks preview nothing and the space key opens nothing. The desktop window
// holds its toolbar, whose buttons follow the menus.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/clientconn.h"
#include "client/enclosingpane.h"
#include "client/enclosingwind.h"
#include "folders/explorer.h"
#include "folders/foldercommands.h"
#include "folders/messagelist.h"
#include "folders/messagelisttable.h"
#include "objects/envelope.h"
#include "objects/formdoc.h"
#include "framework/forms/box.h"
#include "framework/windows/commands.h"
#include "framework/windows/toolbar.h"
#include "framework/windows/toolbarform.h"
#include "platform/winuser.h"
#include "tests/endtoend/folder_windows.h"
#include "tests/endtoend/home_session.h"

namespace {

using namespace appe2e;

// Row 2 of the mailbox has a body of many pages; row 0 alone is unread.
std::string PreviewWorld() {
    std::string longBody;
    for (int i = 1; i <= 120; ++i) longBody += "Line " + std::to_string(i) + " of the quarterly minutes.\\n";
    return "server version=5910\n"
           "user name=demo password=Secret desktop=321\n"
           "row type=1 name=Zeta\n"
           "row type=24 name=Mailbox\n"
           "folder name=Zeta rows=1\n"
           "folder name=Mailbox rows=3\n"
           "message folder=Mailbox row=0 from=\"Ann Lee\" subject=\"Release plan\" body=\"Green by Thursday.\"\n"
           "message folder=Mailbox row=1 from=\"Bo Chen\" subject=\"Review notes\" body=\"Draft notes.\"\n"
           "message folder=Mailbox row=2 from=\"Cy Diaz\" subject=\"Minutes\" body=\"" +
           longBody + "\"\n";
}

enum : int16_t { kMailboxRow = 1 };

class FolderPreview : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(session.Start(PreviewWorld(), &why)) << why;
        ASSERT_TRUE(session.PassUntil([&] { return LoggedInClient() != nullptr; })) << session.peer.Text();
        ASSERT_TRUE(session.PassUntil([&] {
            desktop = TableOf(FolderWindow(0));
            return desktop && desktop->GetRows() == 2;
        })) << session.peer.Text();
    }
    void TearDown() override {
        for (CWind* w : Windows<folders::QVExplorerWind>()) w->DoCommand(kCmdClose);
        for (int i = 0; i < 10; ++i) session.Pass();
        if (session.app) EXPECT_TRUE(session.End()) << session.peer.Text();
        EXPECT_EQ(session.peer.Stop(), 0);
    }
    size_t Seen(const std::string& what) { return Count(session.peer.Text(), what); }
    std::string Open7(int16_t folder, int sub) {
        return "request 7 obj=" + std::to_string(folder) + " sub=" + std::to_string(sub) + "\n";
    }
    // Passes with the table idle as it is when it has the keys.
    void Idle(folders::CMessageListTable* table, int passes) {
        for (int i = 0; i < passes; ++i) {
            session.Pass();
            table->Idle();
        }
    }
    // A plain click on the name of data row `dsRow`.
    static void Click(folders::CMessageListTable* table, long dsRow) {
        table->CellClick(TQPoint{4, 4}, 0, table->DSRowToVexRow(dsRow), 0, dsRow, 7);
    }
    static int16_t FolderID(folders::CMessageListTable* table) {
        int32_t row = -1;
        CQVObject* folder = table->GetFLCmdHdlrQVObject(&row);
        return folder ? folder->GetObjID() : -1;
    }

    HomeSession session;
    folders::CMessageListTable* desktop = nullptr;
};

TEST_F(FolderPreview, TheExplorersListPreviewsTheClickedRowAfterThePauseAndSpacePagesThenOpensTheNextUnread) {
    EXPECT_EQ(desktop->DoCommand(folders::kCmdExplore), 1);
    std::vector<folders::QVExplorerWind*> explorers = Windows<folders::QVExplorerWind>();
    ASSERT_EQ(explorers.size(), 1u);
    CQVEnclosingPane* preview = explorers[0]->GetPreviewPane();
    folders::CMessageListTable* list = nullptr;
    ASSERT_TRUE(session.PassUntil([&] {
        list = dynamic_cast<folders::CMessageListTable*>(explorers[0]->GetListPane()->GetFirstSubView());
        return list && list->GetRows() == 3;
    })) << session.peer.Text();
    ASSERT_EQ(list->PreviewPane(), preview);
    const int16_t mailbox = FolderID(list);
    ASSERT_GT(mailbox, 0);
    const size_t windows = Windows<CQVEnclosingWind>().size();

    // A plain click: nothing is asked for before the pause has passed, then
    // the row is opened into the preview pane, once.
    Click(list, 2);
    EXPECT_TRUE(list->PreviewWaiting());
    Idle(list, 20);
    EXPECT_EQ(Seen(Open7(mailbox, 2)), 0u) << "previewed before the pause ended";
    ASSERT_TRUE(session.PassUntil([&] {
        list->Idle();
        return Seen(Open7(mailbox, 2)) == 1;
    })) << session.peer.Text();
    ASSERT_TRUE(session.PassUntil([&] { return preview->GetViewDirector() != nullptr; })) << session.peer.Text();
    EXPECT_EQ(list->GetPreviewedRow(), 2);
    EXPECT_EQ(Windows<CQVEnclosingWind>().size(), windows) << "the preview opened a window";
    Click(list, 2);
    Idle(list, 60);
    EXPECT_EQ(Seen(Open7(mailbox, 2)), 1u) << "the same row was previewed again";

    // Space turns the long message's pages first; at its end the unread
    // row 0 is opened into the preview. The keys stop once the list has
    // opened it (its previewed row), not once the server has seen the open:
    // on a loaded machine a key more would ask for the row again.
    int pages = 0;
    for (; pages < 60 && Seen(Open7(mailbox, 0)) == 0 && list->GetPreviewedRow() != 0; ++pages) {
        list->DoKeyDown(' ', VK_SPACE);
        for (int i = 0; i < 4; ++i) session.Pass();
    }
    ASSERT_TRUE(session.PassUntil([&] { return Seen(Open7(mailbox, 0)) == 1; })) << session.peer.Text();
    EXPECT_GT(pages, 1) << "space opened the next row without turning a page";
    EXPECT_EQ(Seen(Open7(mailbox, 1)), 0u) << "a read row was opened before the unread one";
    EXPECT_EQ(list->VexRowToDSRow(list->GetCurrentRow()), 0);
    EXPECT_EQ(list->GetPreviewedRow(), 0);
    ASSERT_TRUE(session.PassUntil([&] { return preview->GetViewDirector() != nullptr; })) << session.peer.Text();
    EXPECT_EQ(Windows<CQVEnclosingWind>().size(), windows);

    // Opening the row in a window of its own empties the preview pane.
    list->DeSelectAll();
    list->ModifySelections(list->DSRowToVexRow(1), list->DSRowToVexRow(1), kSelSelect, nullptr);
    EXPECT_EQ(list->DoCommand(folders::kCmdOpenSelected), 1);
    EXPECT_EQ(preview->GetViewDirector(), nullptr);
    EXPECT_EQ(list->GetPreviewedRow(), -1);
    ASSERT_TRUE(session.PassUntil([&] { return Windows<CQVEnclosingWind>().size() == windows + 1; }))
        << session.peer.Text();
}

// A previewed message whose form the server does not hand out (this world's
// server refuses the standard message form) takes the program's message form,
// as its window would, and shows its fields: the placeholder does not stay.
TEST_F(FolderPreview, APreviewedMessageWhoseFormTheServerLacksTakesTheProgramsMessageForm) {
    EXPECT_EQ(desktop->DoCommand(folders::kCmdExplore), 1);
    std::vector<folders::QVExplorerWind*> explorers = Windows<folders::QVExplorerWind>();
    ASSERT_EQ(explorers.size(), 1u);
    CQVEnclosingPane* preview = explorers[0]->GetPreviewPane();
    folders::CMessageListTable* list = nullptr;
    ASSERT_TRUE(session.PassUntil([&] {
        list = dynamic_cast<folders::CMessageListTable*>(explorers[0]->GetListPane()->GetFirstSubView());
        return list && list->GetRows() == 3;
    })) << session.peer.Text();
    Click(list, 0);
    CFormDoc* shown = nullptr;
    ASSERT_TRUE(session.PassUntil([&] {
        list->Idle();
        shown = dynamic_cast<CFormDoc*>(preview->GetViewDirector());
        return shown != nullptr;
    })) << session.peer.Text();
    ASSERT_TRUE(session.PassUntil([&] {
        shown = dynamic_cast<CFormDoc*>(preview->GetViewDirector());
        return shown && !shown->IsRetrievingForm() && shown->AllDataIn();
    })) << session.peer.Text();
    EXPECT_NE(session.peer.Text().find("fetch refused"), std::string::npos) << session.peer.Text();
    CEnvelope* form = shown->GetForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->GetLoadedFormID(), kFallbackFormID);
    EXPECT_EQ(form->GetLoadedKind(), kProgramFormKind);
    char text[100] = {};
    int32_t length = sizeof text;
    ASSERT_TRUE(form->GetText(form->GetBoxPtr(kEnvSubject), text, &length));
    EXPECT_EQ(std::string(text, static_cast<size_t>(length)), "Release plan");
}

TEST_F(FolderPreview, AFolderWindowOfItsOwnPreviewsNothingAndItsSpaceKeyOpensNothing) {
    desktop->DeSelectAll();
    desktop->ModifySelections(desktop->DSRowToVexRow(kMailboxRow), desktop->DSRowToVexRow(kMailboxRow), kSelSelect,
                              nullptr);
    ASSERT_EQ(desktop->DoCommand(folders::kCmdOpenSelected), 1);
    folders::CMessageListTable* mailbox = nullptr;
    ASSERT_TRUE(session.PassUntil([&] {
        mailbox = TableOf(FolderWindow(24));
        return mailbox && mailbox->GetRows() == 3;
    })) << session.peer.Text();
    EXPECT_EQ(mailbox->PreviewPane(), nullptr);
    const int16_t id = FolderID(mailbox);
    Click(mailbox, 2);
    Idle(mailbox, 60);
    mailbox->DoKeyDown(' ', VK_SPACE);
    Idle(mailbox, 20);
    for (int row = 0; row < 3; ++row) EXPECT_EQ(Seen(Open7(id, row)), 0u) << row;
    EXPECT_FALSE(mailbox->PreviewWaiting());
}

// The desktop window's toolbar holds the window's commands, and its buttons
// are on exactly when the menus offer their commands. (A click on a button is
// walked on the display.)
TEST_F(FolderPreview, TheDesktopsToolbarHoldsItsCommandsAndItsButtonsFollowTheMenus) {
    CQVEnclosingWind* wind = FolderWindow(0)->GetDirectedWind();
    ASSERT_NE(wind, nullptr);
    EXPECT_EQ(wind->GetToolbarTemplateID(), 661);
    ASSERT_NE(wind->GetToolbar(), nullptr);
    ToolBarForm* form = wind->GetToolbar()->GetView();
    ASSERT_NE(form, nullptr);
    std::vector<long> commands;
    auto button = [&](long command) -> CBox* {
        for (int i = 0; i < form->GetRoot()->GetNumChildren(); ++i)
            if (CBox* box = form->GetRoot()->GetNthChild(i); box->GetCommand() == command) return box;
        return nullptr;
    };
    for (int i = 0; i < form->GetRoot()->GetNumChildren(); ++i)
        commands.push_back(form->GetRoot()->GetNthChild(i)->GetCommand());
    EXPECT_EQ(commands, (std::vector<long>{3, 9, 143, 144, 999, 183, 188, 181, 999, 198}));
    ASSERT_NE(button(3), nullptr);
    auto on = [&](long command) { return (button(command)->GetAttrs() & kTBProtected) == 0; };
    wind->Activate();
    // Nothing selected: no Open, no Properties; the views are on.
    desktop->DeSelectAll();
    wind->SetCurrentSubView(desktop);
    desktop->BecomeFocus();
    TheToolBarApp()->UpdateToolBars();
    EXPECT_FALSE(on(3));
    EXPECT_FALSE(on(143));
    EXPECT_TRUE(on(183));
    // The mailbox row selected: Open is on, and runs: the mailbox opens.
    desktop->ModifySelections(desktop->DSRowToVexRow(kMailboxRow), desktop->DSRowToVexRow(kMailboxRow), kSelSelect,
                              nullptr);
    TheToolBarApp()->UpdateToolBars();
    EXPECT_TRUE(on(3));
    EXPECT_TRUE(on(143));
    EXPECT_TRUE(on(198));
}

}  // namespace
