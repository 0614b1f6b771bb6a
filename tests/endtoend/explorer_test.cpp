// The explorer and the summary window in the program (this process) against
// the world's server. The explorer starts from the desktop's folder window:
// its tree lists the desktop's containers heaviest first, opens a container
// it expands without a window, turns a container without sub-folders into a
// leaf and a refused one into a row that could not be opened, and previews
// only the row the selection rests on for half a second, into its list pane.
// Summarize copies the selected messages of a folder into one document, each
// ending with a rule, which goes out as RTF and reads back with the same text.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "client/clientconn.h"
#include "client/enclosingwind.h"
#include "client/mldatasource.h"
#include "document/docparcel.h"
#include "editor/doceditpane.h"
#include "folders/explorer.h"
#include "folders/foldercommands.h"
#include "folders/history.h"
#include "folders/messagelist.h"
#include "folders/messagelisttable.h"
#include "folders/summarize.h"
#include "foundation/datasource.h"
#include "foundation/dialogs.h"
#include "foundation/handles.h"
#include "framework/windows/commands.h"
#include "tests/endtoend/folder_windows.h"
#include "tests/endtoend/home_session.h"
#include "tests/support/command_output.h"
#include "tests/support/scripted_display.h"

namespace {

using namespace appe2e;

const char kExplorerWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret desktop=321\n"
    "row type=1 name=Zeta\n"
    "row type=2 name=Projects\n"
    "row type=14 name=\"Lobby Chat\"\n"
    "row type=24 name=Mailbox\n"
    "row type=2 sub=21 name=\"Team Calendar\"\n"
    "row type=1 name=Announcements\n"
    "row type=0 name=\"Shared Desktop\"\n"
    "folder name=Zeta rows=1\n"
    "folder name=Announcements rows=2\n"
    "folder name=Mailbox rows=3\n"
    "message folder=Mailbox row=0 from=\"Ann Lee\" subject=\"Release plan\" "
    "body=\"All builds must be green by Thursday noon.\\nThe demo runs at ten.\"\n"
    "message folder=Mailbox row=1 from=\"Bo Chen\" subject=\"Review notes\" "
    "body=\"Draft notes for the review meeting.\"\n"
    "history kind=1 date=3000000000 name=\"Ann Lee\"\n"
    "history kind=2 date=3000000100 name=\"Bo Chen\"\n";

// The desktop rows' indexes on the server.
enum : int16_t { kZeta = 0, kProjects = 1, kChat = 2, kMailbox = 3, kCalendar = 4, kAnnouncements = 5, kShared = 6 };

std::string CellText(CDataSource* ds, long row, int column) {
    char text[256] = {};
    tDSData d;
    d.kind = tDSData::kText;
    d.text = text;
    d.length = sizeof text - 1;
    if (ds->GetCellData(static_cast<int32_t>(row), column, &d) != 0) return "<none>";
    return std::string(text, static_cast<size_t>(d.length));
}

std::string ParcelData(CParcel* parcel, int32_t type) {
    TQHandle h = TQNewHandle(0);
    std::string s;
    if (parcel->GetData(0, h, type) == 0) {
        s.assign(static_cast<const char*>(TQLock(h, nullptr)), TQGetHandleSize(h));
        TQUnLock(h, 0);
    }
    TQDispose(&h);
    return s;
}

// The words of a text, in order.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> words;
    std::istringstream in(text);
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

class ExplorerAndSummary : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(session.Start(kExplorerWorld, &why)) << why;
        ASSERT_TRUE(session.PassUntil([&] { return (conn = LoggedInClient()) != nullptr; })) << session.peer.Text();
        ASSERT_TRUE(session.PassUntil([&] {
            desktop = TableOf(FolderWindow(0));
            return desktop && desktop->GetRows() == 7;
        })) << session.peer.Text();
        desktopID = FolderWindow(0)->GetObject()->GetObjID();
        TQClearRecordedDialogs();
    }
    void TearDown() override {
        TQScriptDialogAnswers({});
        // The explorer and the summary are windows of their own: they close
        // before the program ends.
        for (CWind* w : Windows<folders::QVExplorerWind>()) w->DoCommand(kCmdClose);
        for (CWind* w : Windows<folders::CSummarizeWindow>()) w->DoCommand(kCmdClose);
        for (int i = 0; i < 10; ++i) session.Pass();
        if (session.app) EXPECT_TRUE(session.End()) << session.peer.Text();
        EXPECT_EQ(session.peer.Stop(), 0);
    }
    bool Saw(const std::string& line) {
        return session.PassUntil([&] { return session.peer.Text().find(line) != std::string::npos; }, 15000);
    }
    size_t Seen(const std::string& what) { return Count(session.peer.Text(), what); }
    // Opens the mailbox row of the desktop in its own window: its table once
    // its rows are in, else null.
    folders::CMessageListTable* OpenMailbox() {
        desktop->DeSelectAll();
        desktop->ModifySelections(desktop->DSRowToVexRow(kMailbox), desktop->DSRowToVexRow(kMailbox), kSelSelect,
                                  nullptr);
        if (desktop->DoCommand(folders::kCmdOpenSelected) != 1) return nullptr;
        folders::CMessageListTable* mailbox = nullptr;
        const bool shown = session.PassUntil([&] {
            mailbox = TableOf(FolderWindow(24));
            return mailbox && mailbox->GetRows() == 3;
        });
        return shown ? mailbox : nullptr;
    }
    std::string Open7(int16_t sub) {
        return "request 7 obj=" + std::to_string(desktopID) + " sub=" + std::to_string(sub) + "\n";
    }
    // The tree row showing the desktop row `sub`; -1 none.
    long TreeRow(folders::QVExplorerPane* tree, int16_t sub) {
        return tree->DSRowToVexRow(folders::MakeDSRow(desktopID, sub));
    }

    HomeSession session;
    CQVClientConnObj* conn = nullptr;
    folders::CMessageListTable* desktop = nullptr;
    int16_t desktopID = -1;
};

TEST_F(ExplorerAndSummary, TheExplorerMirrorsFoldersOpensWithoutWindowsAndPreviewsWhereTheSelectionRests) {
    EXPECT_EQ(desktop->DoCommand(folders::kCmdExplore), 1);
    std::vector<folders::QVExplorerWind*> explorers = Windows<folders::QVExplorerWind>();
    ASSERT_EQ(explorers.size(), 1u);
    folders::QVExplorerPane* tree = explorers[0]->GetTree();
    ASSERT_NE(tree, nullptr);

    // The desktop's containers under its root, heaviest first, then by name;
    // the chat is no container and is left out.
    const std::vector<std::string> names = {"Shared Desktop", "Mailbox", "Team Calendar",
                                            "Announcements",  "Projects", "Zeta"};
    ASSERT_EQ(tree->GetRows(), 1 + static_cast<long>(names.size()));
    for (size_t i = 0; i < names.size(); ++i) {
        EXPECT_EQ(CellText(tree->GetExplorerDS(), tree->VexRowToDSRow(static_cast<long>(i + 1)), 7), names[i]) << i;
        EXPECT_EQ(tree->GetSetTreeState(static_cast<long>(i + 1), 0, 0), kTreeCollapsed) << i;
    }
    EXPECT_EQ(TreeRow(tree, kChat), -1);

    // The mailbox row is selected and previewed at once into the list pane,
    // which shows its rows.
    ASSERT_TRUE(Saw(Open7(kMailbox))) << session.peer.Text();
    ASSERT_TRUE(session.PassUntil([&] {
        CView* child = explorers[0]->GetListPane()->GetFirstSubView();
        auto* table = dynamic_cast<folders::CMessageListTable*>(child);
        return table && table->GetRows() == 3;
    })) << session.peer.Text();
    const size_t windows = Windows<CQVEnclosingWind>().size();

    // Expanding: the mailbox opens again, without a window, and has no
    // sub-folders; the refused project folder cannot be opened.
    const long mailbox = TreeRow(tree, kMailbox);
    ASSERT_GE(mailbox, 0);
    tree->OperateCollapser(mailbox, kCollapseOpenOnly);
    ASSERT_TRUE(session.PassUntil([&] { return Seen(Open7(kMailbox)) == 2; })) << session.peer.Text();
    ASSERT_TRUE(session.PassUntil([&] { return tree->GetSetTreeState(TreeRow(tree, kMailbox), 0, 0) == kTreeLeaf; }))
        << session.peer.Text();
    EXPECT_EQ(Windows<CQVEnclosingWind>().size(), windows);
    tree->OperateCollapser(TreeRow(tree, kProjects), kCollapseOpenOnly);
    ASSERT_TRUE(session.PassUntil(
        [&] { return tree->GetSetTreeState(TreeRow(tree, kProjects), 0, 0) == folders::kTreeCouldNotOpen; }))
        << session.peer.Text();
    EXPECT_EQ(tree->GetRows(), 1 + static_cast<long>(names.size()));

    // The selection passes over Zeta and rests on the announcements: only
    // the announcements are previewed, and only once half a second passed.
    auto select = [&](int16_t sub) {
        tree->DeSelectAll();
        tree->ModifySelections(TreeRow(tree, sub), TreeRow(tree, sub), kSelSelect, nullptr);
        tree->SelectionChanged();
    };
    auto idle = [&](int passes) {
        for (int i = 0; i < passes; ++i) {
            session.Pass();
            tree->Idle();
        }
    };
    select(kZeta);
    idle(10);
    select(kAnnouncements);
    idle(20);
    EXPECT_EQ(Seen(Open7(kAnnouncements)), 0u) << "previewed before the pause ended";
    ASSERT_TRUE(session.PassUntil([&] {
        tree->Idle();
        return Seen(Open7(kAnnouncements)) == 1;
    })) << session.peer.Text();
    EXPECT_EQ(Seen(Open7(kZeta)), 0u) << session.peer.Text();
    ASSERT_TRUE(session.PassUntil([&] {
        auto* table = dynamic_cast<folders::CMessageListTable*>(explorers[0]->GetListPane()->GetFirstSubView());
        return table && table->GetRows() == 2;
    })) << session.peer.Text();
    // Resting on the same row again opens nothing more.
    select(kAnnouncements);
    idle(40);
    EXPECT_EQ(Seen(Open7(kAnnouncements)), 1u);
    EXPECT_EQ(Windows<CQVEnclosingWind>().size(), windows);

    // A refused preview marks its row and empties the list pane; the next
    // row is previewed as before.
    select(kProjects);
    ASSERT_TRUE(session.PassUntil([&] {
        tree->Idle();
        return Seen(Open7(kProjects)) == 2;
    })) << session.peer.Text();
    ASSERT_TRUE(session.PassUntil([&] { return explorers[0]->GetListPane()->GetFirstSubView() == nullptr; }))
        << session.peer.Text();
    EXPECT_EQ(tree->GetSetTreeState(TreeRow(tree, kProjects), 0, 0), folders::kTreeCouldNotOpen);
    select(kZeta);
    ASSERT_TRUE(session.PassUntil([&] {
        tree->Idle();
        auto* table = dynamic_cast<folders::CMessageListTable*>(explorers[0]->GetListPane()->GetFirstSubView());
        return table && table->GetRows() == 1;
    })) << session.peer.Text();
    EXPECT_EQ(Seen(Open7(kZeta)), 1u);

    // The go-to commands select rows of the tree: the desktop's is its root,
    // the mailbox's the mailbox row.
    struct {
        long command;
        long row;
    } const goTo[] = {{196, 0}, {347, TreeRow(tree, kMailbox)}, {354, TreeRow(tree, kCalendar)}};
    for (const auto& g : goTo) {
        EXPECT_EQ(explorers[0]->DoCommandPreflight(g.command), 1) << g.command;
        long selected = -1;
        ASSERT_TRUE(tree->GetNextSelection(&selected, 1)) << g.command;
        EXPECT_EQ(selected, g.row) << g.command;
        EXPECT_EQ(tree->CountRowMapSelections(), 1) << g.command;
    }
    EXPECT_EQ(explorers[0]->DoCommandPreflight(3), 0);
}

TEST_F(ExplorerAndSummary, SummarizeCopiesTheSelectedMessagesWithARuleEachIntoOneDocumentThatPandocReadsBack) {
    folders::CMessageListTable* mailbox = OpenMailbox();
    ASSERT_NE(mailbox, nullptr) << session.peer.Text();
    const size_t windows = Windows<CQVEnclosingWind>().size();

    mailbox->DeSelectAll();
    for (long ds : {0L, 1L}) mailbox->ModifySelections(mailbox->DSRowToVexRow(ds), mailbox->DSRowToVexRow(ds), kSelSelect, nullptr);
    EXPECT_EQ(mailbox->DoCommand(folders::kCmdSummarize), 1);

    std::vector<folders::CSummarizeWindow*> summaries = Windows<folders::CSummarizeWindow>();
    ASSERT_EQ(summaries.size(), 1u) << session.peer.Text();
    folders::CSummarizeWindow* summary = summaries[0];
    EXPECT_FALSE(summary->IsFillingSummary());
    EXPECT_EQ(summary->ItemsDone(), 2);
    unsigned char title[256] = {0};
    summary->GetTitle(title);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(title + 1), title[0]), "Summary of Mailbox");

    CDocEditPane* pane = summary->GetTextPane();
    ASSERT_NE(pane, nullptr);
    CDocParcel parcel;
    ASSERT_EQ(pane->CopyToParcel(0, static_cast<int32_t>(pane->HowMuchData()), &parcel, kContentWithSource), 1);
    const std::string text = ParcelData(&parcel, dtText);
    // The walk goes from the last selected row: the review notes come first;
    // each message ends with a rule, the last one too.
    const size_t second = text.find("Draft notes for the review meeting.");
    const size_t first = text.find("All builds must be green by Thursday noon.");
    ASSERT_NE(second, std::string::npos) << text;
    ASSERT_NE(first, std::string::npos) << text;
    EXPECT_LT(second, first) << text;
    EXPECT_EQ(Count(text, "---------------"), 2u) << text;
    EXPECT_GT(text.rfind("---------------"), first) << text;
    EXPECT_NE(text.find("Bo Chen"), std::string::npos) << text;
    // The messages opened only for the copy are closed again.
    ASSERT_TRUE(session.PassUntil([&] { return Seen("close obj=") >= 2; })) << session.peer.Text();
    EXPECT_EQ(Windows<CQVEnclosingWind>().size(), windows);

    // The RTF writer's export reads back in pandoc with the same words.
    const std::string rtf = ParcelData(&parcel, dtRTF);
    ASSERT_EQ(rtf.rfind("{\\rtf1", 0), 0u) << rtf.substr(0, 80);
    const auto dir = std::filesystem::path(qvtest::Home()) / "summary";
    std::filesystem::create_directories(dir);
    const std::string file = (dir / "summary.rtf").string();
    std::ofstream(file, std::ios::binary) << rtf;
    int status = -1;
    const std::string back = qvtest::CommandOutput("pandoc -f rtf -t plain --wrap=none '" + file + "'", &status);
    ASSERT_EQ(status, 0) << back;
    EXPECT_EQ(Words(back), Words(text)) << back << "\n----\n" << text;
}

// History on a message row asks the server by request 57; the history object
// it answers shows each record (object data 21) as a row, in a window titled
// after the message.
TEST_F(ExplorerAndSummary, HistoryOfAMessageShowsTheServersRecordsAsRows) {
    folders::CMessageListTable* mailbox = OpenMailbox();
    ASSERT_NE(mailbox, nullptr) << session.peer.Text();
    mailbox->DeSelectAll();
    mailbox->ModifySelections(mailbox->DSRowToVexRow(1), mailbox->DSRowToVexRow(1), kSelSelect, nullptr);
    EXPECT_EQ(mailbox->DoCommand(folders::kCmdHistory), 1);
    ASSERT_TRUE(Saw("sent 2 record(s)")) << session.peer.Text();
    EXPECT_NE(session.peer.Text().find("history obj=" + std::to_string(FolderWindow(24)->GetObject()->GetObjID()) + " sub=1\n"),
              std::string::npos)
        << session.peer.Text();
    folders::CHistory* history = nullptr;
    ASSERT_TRUE(session.PassUntil([&] {
        for (int16_t id = 50; id < 90 && !history; ++id)
            history = dynamic_cast<folders::CHistory*>(conn->ObjIDToCQVServObject(id));
        return history && history->GetTable() && history->GetTable()->GetRows() == 2;
    })) << session.peer.Text();
    const struct {
        int32_t row;
        const char* name;
        uint32_t date;
    } kRows[] = {{0, "Ann Lee", 3000000000u}, {1, "Bo Chen", 3000000100u}};
    for (const auto& r : kRows) {
        const tMLItem* item = history->GetRows()->GetMLItemPtr(r.row);
        ASSERT_NE(item, nullptr) << r.row;
        ConstStringPtr n = item->GetObjName();
        ASSERT_NE(n, nullptr) << r.row;
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(n + 1), n[0]), r.name);
        const uint32_t date = item->fEntry.date;  // the row record is packed
        EXPECT_EQ(date, r.date) << r.row;
    }
    char title[256] = {0};
    GetWindowTextA(history->GetDirectedWind()->GetWindHnd(), title, sizeof title);
    EXPECT_EQ(std::string(title).rfind("History: ", 0), 0u) << title;
    history->GetDirectedWind()->DoCommand(kCmdClose);
    for (int i = 0; i < 10; ++i) session.Pass();
}

TEST_F(ExplorerAndSummary, AMessageAlreadyOpenIsCopiedFromItsWindowWhichStaysOpen) {
    folders::CMessageListTable* mailbox = OpenMailbox();
    ASSERT_NE(mailbox, nullptr) << session.peer.Text();
    // Row 0 opens in its window first.
    mailbox->DeSelectAll();
    mailbox->ModifySelections(mailbox->DSRowToVexRow(0), mailbox->DSRowToVexRow(0), kSelSelect, nullptr);
    EXPECT_EQ(mailbox->DoCommand(folders::kCmdOpenSelected), 1);
    auto* rows = dynamic_cast<CMessageListData*>(mailbox->GetDataSource());
    ASSERT_NE(rows, nullptr);
    ASSERT_TRUE(session.PassUntil([&] { return rows->GetMLItemPtr(0)->fOpenID > 0; })) << session.peer.Text();
    for (int i = 0; i < 30; ++i) session.Pass();
    const size_t windows = Windows<CQVEnclosingWind>().size();
    const size_t opens = Seen("request 7 ");

    EXPECT_EQ(mailbox->DoCommand(folders::kCmdSummarize), 1);
    std::vector<folders::CSummarizeWindow*> summaries = Windows<folders::CSummarizeWindow>();
    ASSERT_EQ(summaries.size(), 1u);
    CDocParcel parcel;
    CDocEditPane* pane = summaries[0]->GetTextPane();
    ASSERT_EQ(pane->CopyToParcel(0, static_cast<int32_t>(pane->HowMuchData()), &parcel, kContentRunsOnly), 1);
    const std::string text = ParcelData(&parcel, dtText);
    EXPECT_NE(text.find("All builds must be green by Thursday noon."), std::string::npos) << text;
    EXPECT_EQ(Count(text, "---------------"), 1u) << text;
    // No second open went out, and the message's window is still there.
    EXPECT_EQ(Seen("request 7 "), opens) << session.peer.Text();
    for (int i = 0; i < 30; ++i) session.Pass();
    EXPECT_EQ(Windows<CQVEnclosingWind>().size(), windows);
}

// A session whose desktop style is the explorer's gets the explorer at login
// in the desktop window's place: its root is the desktop, named "Desktop",
// which it asks for by request 7 with no row, and the desktop itself is never
// opened by request 63.
TEST(ExplorerAtLogin, TheExplorerStyleOpensTheExplorerOnTheDesktop) {
    HomeSession session;
    std::string why;
    ASSERT_TRUE(session.Start("server version=5910\n"
                              "user name=demo password=Secret desktop=321 style=2\n"
                              "row type=24 name=Mailbox\n",
                              &why))
        << why;
    ASSERT_TRUE(session.PassUntil([&] { return Windows<folders::QVExplorerWind>().size() == 1; }))
        << session.peer.Text();
    folders::QVExplorerPane* tree = Windows<folders::QVExplorerWind>()[0]->GetTree();
    ASSERT_GE(tree->GetRows(), 1);
    EXPECT_EQ(CellText(tree->GetExplorerDS(), tree->VexRowToDSRow(0), 7), "Desktop");
    ASSERT_TRUE(session.PassUntil(
        [&] { return session.peer.Text().find("request 7 obj=321 sub=-1\n") != std::string::npos; }))
        << session.peer.Text();
    for (int i = 0; i < 30; ++i) session.Pass();
    EXPECT_EQ(session.peer.Text().find("request 63 obj=321"), std::string::npos) << session.peer.Text();
    EXPECT_EQ(Windows<folders::QVExplorerWind>().size(), 1u);
    for (CWind* w : Windows<folders::QVExplorerWind>()) w->DoCommand(kCmdClose);
    for (int i = 0; i < 10; ++i) session.Pass();
    EXPECT_TRUE(session.End()) << session.peer.Text();
    EXPECT_EQ(session.peer.Stop(), 0);
}

TEST(ExplorerAtLogin, WithoutTheExplorerStyleOnlyTheDesktopOpens) {
    HomeSession session;
    std::string why;
    ASSERT_TRUE(session.Start("server version=5910\n"
                              "user name=demo password=Secret desktop=321\n"
                              "row type=24 name=Mailbox\n",
                              &why))
        << why;
    ASSERT_TRUE(session.PassUntil([&] { return session.peer.Text().find("desktop obj=") != std::string::npos; }))
        << session.peer.Text();
    for (int i = 0; i < 30; ++i) session.Pass();
    EXPECT_TRUE(Windows<folders::QVExplorerWind>().empty());
    EXPECT_TRUE(session.End()) << session.peer.Text();
    EXPECT_EQ(session.peer.Stop(), 0);
}

}  // namespace
