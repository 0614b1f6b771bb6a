// The folder command handler over a folder opened from the test peer: which
// menu commands a selection enables for a privilege word and a server
// version, and the records the item commands send, as the peer receives them.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "client/clientobject.h"
#include "client/mldatasource.h"
#include "client/objectcommandhooks.h"
#include "client/objprio.h"
#include "client/openrequest.h"
#include "client/transferhooks.h"
#include "folders/foldercommands.h"
#include "folders/itemcommands.h"
#include "folders/messagelist.h"
#include "folders/messagelisttable.h"
#include "foundation/handles.h"
#include "framework/exchange/clipboard.h"
#include "framework/exchange/datatransfer.h"
#include "framework/exchange/parceltypes.h"
#include "framework/windows/textedit.h"
#include "platform/clock.h"
#include "foundation/menubar.h"
#include "foundation/menudesc.h"
#include "foundation/reslookup.h"
#include "foundation/resfile.h"
#include "foundation/resource_chain.h"
#include "foundation/tqstrings.h"
#include "tests/endtoend/client_fixture.h"
#include "tests/harness/recording_app.h"
#include "tests/support/scripted_display.h"
#include "platform/resources.h"

namespace folders {
namespace {

using cliente2e::ClientPeerTest;

constexpr int kFolderID = 40;

// Records what the handler enables and how it labels the commands.
class RecordingMenuBar : public CMenuBar {
public:
    bool EnableCmd(int32_t command) override {
        enabled.insert(command);
        return true;
    }
    void EnablePeers(int32_t command, int) override { peers.insert(command); }
    void SetMenuLabel(int32_t command, ConstStringPtr label) override { labels[command] = PtoCString(label); }
    std::set<int32_t> enabled, peers;
    std::map<int32_t, std::string> labels;
};

// A list pane over the folder's rows with a chosen selection.
class SelectionPane : public CFLCommandHandler {
public:
    explicit SelectionPane(CQVObject* folder) : folder_(folder) {}
    int32_t ForItems(CMLItemCallBack* cb, int opcode, int flags) override {
        std::vector<int32_t> rows = opcode == 1 ? All() : selected;
        if (flags & 1) std::reverse(rows.begin(), rows.end());
        for (int32_t r : rows)
            if (!cb->ForOneItem(folder_, r)) break;
        return cb->GetItemCount();
    }
    void Summary(tMLSummary* s) override {
        *s = tMLSummary{};
        for (int32_t r : All())
            if (const tMLItem* item = folder_->GetListData()->GetMLItemPtr(r))
                item->Summarize(s, std::count(selected.begin(), selected.end(), r) ? 1 : 0, 0);
    }
    CQVObject* GetFLCmdHdlrQVObject(int32_t* row) override {
        if (row) *row = selected.size() == 1 ? selected[0] : -1;
        return folder_;
    }
    // The commands a folder window's list and the window carry out
    // themselves: views, next and previous, bookmarks.
    bool PaneCarriesOut(long command) override { return paneCommands.count(command) != 0; }
    std::vector<int32_t> selected;
    std::set<long> paneCommands = {141, 169, 181, 182, 183, 184, 185, 187, 188, 276, 397, 641, 669};

private:
    std::vector<int32_t> All() const {
        std::vector<int32_t> rows;
        for (int32_t r = 0; r < folder_->GetListData()->GetRows(); ++r) rows.push_back(r);
        return rows;
    }
    CQVObject* folder_;
};

// One row of the folder: its item type and status word.
struct Row {
    int type;
    int status;
};

// The link opens as a server without the login challenge; the login reply
// names the server version the commands read.
std::string Login(int version, uint32_t privileges) {
    char line[160];
    std::snprintf(line, sizeof line,
                  "handshake version=5600\nlogin user=ivy method=0\nlogin-reply version=%d privileges=0x%x\n", version,
                  privileges);
    return line;
}

std::string Folder(int type, int sub, uint32_t flags, const std::vector<Row>& rows) {
    std::string s = "open-reply id=40 type=" + std::to_string(type) + " sub=" + std::to_string(sub) +
                    " flags=" + std::to_string(flags) + " rows=" + std::to_string(rows.size()) + "\n";
    for (size_t i = 0; i < rows.size(); ++i)
        s += "rows 40 1 from=" + std::to_string(i) + " type=" + std::to_string(rows[i].type) +
             " status=" + std::to_string(rows[i].status) + " name=r" + std::to_string(i) + "\n";
    return s + "end-of-data 40\n";
}

class FolderCommandTest : public ClientPeerTest {
protected:
    void SetUp() override {
        ClientPeerTest::SetUp();
        // The program's texts (menu labels, message boxes) come with the stage.
        ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
        savedRes_ = gpAppResFile;
        program_ = new CWinResFile;
        ASSERT_EQ(program_->IByInstance(QvProgramInstance()), 0);
        gpAppResFile = program_;
        ClientObjectViews() = {};
        OpenRequestHooks() = {};
        saved_ = gMenuBar;
        gMenuBar = &menus;
        TQClearRecordedDialogs();
    }
    void TearDown() override {
        gMenuBar = saved_;
        delete pane;
        pane = nullptr;
        if (conn && folder) delete folder;
        folder = nullptr;
        TQScriptDialogAnswers({});
        gpAppResFile = savedRes_;
        if (program_) program_->Dispose();
        program_ = nullptr;
        qvharness::CloseStage();
        ClientPeerTest::TearDown();
    }
    // Logs in and opens the folder with its rows; the script goes on with `rest`.
    void Start(const std::string& login, const std::string& folderScript, const std::string& rest) {
        StartPeer(login + folderScript + rest);
        MakeConn("USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n");
        // The fake clock runs fast while the peer starts on a busy machine.
        conn->SetLoginTimeout(1u << 30);
        ASSERT_EQ(conn->Connect(false), 0);
        ASSERT_TRUE(Drive([&] { return conn->GetSessionState() == kStateLoggedIn; }, 60000)) << peer.TranscriptText() << cliente2e::gOutput << " errors "
                                << (conn->connectErrors.empty() ? 0 : conn->connectErrors[0]) << " reported "
                                << (conn->reported.empty() ? 0 : conn->reported[0]);
        folder = new CQVObject(conn);
        ASSERT_EQ(folder->SendObjOpen(kFolderID, 0, 0), 0);
        ASSERT_TRUE(Drive([&] { return folder->GetObjID() == kFolderID && !folder->IsFilling(); }, 60000))
            << peer.TranscriptText();
        pane = new SelectionPane(folder);
    }
    long Run(long command, std::vector<int32_t> selection) {
        pane->selected = std::move(selection);
        long result = -99;
        if (!pane->HandleDoCommand(command, &result)) return -100;
        return result;
    }
    std::set<int32_t> Menus(std::vector<int32_t> selection, bool popup = false) {
        menus.enabled.clear();
        menus.labels.clear();
        pane->selected = std::move(selection);
        pane->DoUpdateMyMenus(popup, nullptr);
        return menus.enabled;
    }
    // Lets the last requests reach the peer and ends the session.
    void Finish() {
        conn->Disconnect(false);
        EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
    }

    RecordingMenuBar menus;
    CQVObject* folder = nullptr;
    SelectionPane* pane = nullptr;

private:
    CMenuBar* saved_ = nullptr;
    CResFile* savedRes_ = nullptr;
    CWinResFile* program_ = nullptr;
};

// Rows of a conference: 0 unread message, 1 read message, 2 outgoing unsent
// message, 3 deleted message, 4 folder, 5 conference that is no original,
// 6 locked message, 7 outgoing sent message.
const std::vector<Row> kRows = {{4, 0x80}, {4, 0}, {4, 0x4008}, {4, 0x10}, {2, 0}, {1, 0x1000}, {4, 0x4}, {4, 0x4028}};

TEST_F(FolderCommandTest, TheMenusFollowTheSelectionThePrivilegesAndTheServerVersion) {
    const uint32_t flags = 0x0100 | 0x0080 | 0x0008 | 0x2000;
    ASSERT_NO_FATAL_FAILURE(Start(Login(5600, 0x200 | 0x100), Folder(1, 0, flags, kRows), ""));
    struct Case {
        const char* what;
        std::vector<int32_t> selection;
        bool popup;
        std::vector<int32_t> on, off;
    } cases[] = {
        {"one unread message", {0}, false, {3, 143, 153, 156, 157, 158, 351, 142, 642, 167, 144, 396, 175, 161}, {152, 155, 154, 205, 366}},
        {"an unsent outgoing message can be sent", {2}, false, {152, 153}, {155, 167}},
        {"a sent message can be unsent with privilege 0x100", {7}, false, {155}, {152}},
        {"a deleted row can be undeleted only", {3}, true, {366}, {3, 143, 144}},
        {"a folder and a conference", {4, 5}, false, {170, 176, 172, 161, 391, 144}, {153, 205, 339}},
        {"a locked message cannot be deleted", {6}, false, {153}, {144, 396}},
        {"a pop-up menu has no reply to all", {0}, true, {153, 3}, {156, 396, 2, 393}},
        // The pop-up menu over selected rows offers what the rows allow and
        // stops there: nothing is made new from it and the views are not in it.
        {"a pop-up menu over rows has no creation or view commands", {0}, true, {153}, {168, 128, 714, 140, 181, 183, 169}},
        {"nothing selected: the conference's own commands", {}, false, {143, 170, 176, 172, 171, 160, 357, 393, 181, 183}, {3, 153, 144, 383}},
    };
    for (const Case& c : cases) {
        std::set<int32_t> on = Menus(c.selection, c.popup);
        for (int32_t cmd : c.on) EXPECT_TRUE(on.count(cmd)) << c.what << ": " << cmd << " off";
        for (int32_t cmd : c.off) EXPECT_FALSE(on.count(cmd)) << c.what << ": " << cmd << " on";
    }
    // The read mark's label follows the selection; upload and show deleted
    // take their other labels.
    Menus({0});
    EXPECT_EQ(menus.labels[167], "Mar&k as Read");
    Menus({1});
    EXPECT_EQ(menus.labels[167], "Mar&k as Unread");
    EXPECT_EQ(menus.labels[160], "&Upload...");
    EXPECT_EQ(menus.labels[161], "Do&wnload...");
    EXPECT_EQ(menus.labels[357], "Show &Deleted Items");
    // The server has no forms: the first forms item only says "(No Server
    // Forms)", and none of the server forms' items is turned on.
    Menus({});
    EXPECT_FALSE(menus.peers.count(11100));
    Finish();
}

struct PrivilegeCase {
    const char* what;
    int version;
    uint32_t privileges;
    int type, sub;
    uint32_t flags;
    std::vector<int32_t> selection;
    std::vector<int32_t> on, off;
};

class FolderPrivilegeTest : public FolderCommandTest, public ::testing::WithParamInterface<PrivilegeCase> {};

TEST_P(FolderPrivilegeTest, PrivilegesAndVersionsSwitchCommandsOnAndOff) {
    const PrivilegeCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(Start(Login(c.version, c.privileges), Folder(c.type, c.sub, c.flags, kRows), ""));
    std::set<int32_t> on = Menus(c.selection);
    for (int32_t cmd : c.on) EXPECT_TRUE(on.count(cmd)) << c.what << ": " << cmd << " off";
    for (int32_t cmd : c.off) EXPECT_FALSE(on.count(cmd)) << c.what << ": " << cmd << " on";
    Finish();
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FolderPrivilegeTest,
    ::testing::Values(
        PrivilegeCase{"no read-state privilege: no read mark", 5600, 0, 1, 0, 0, {0}, {153}, {167, 154, 155}},
        PrivilegeCase{"forward and give alias with their privileges", 5600, 0x200000 | 0x80, 1, 0, 0, {0, 5}, {154, 205}, {}},
        PrivilegeCase{"mailbox permissions from 6130 on", 6130, 0, 24, 0, 0, {}, {172}, {}},
        PrivilegeCase{"no mailbox permissions before", 6129, 0, 24, 0, 0, {}, {}, {172}},
        PrivilegeCase{"show deleted only past 5330", 5330, 0, 1, 0, 0x100, {}, {}, {357}},
        PrivilegeCase{"calendar creation past 5555 with the calendar privilege", 5556, 0x10000000, 1, 21, 0x2000, {},
                      {383, 384, 385, 376, 358, 187}, {}},
        PrivilegeCase{"no calendar creation at 5555", 5555, 0x10000000, 1, 21, 0x2000, {}, {171, 376}, {383}},
        PrivilegeCase{"an older address book creates nothing", 5329, 0, 2, 7, 0x2000, {}, {364, 365}, {168, 140, 171}},
        PrivilegeCase{"the desktop has no properties of its own", 5600, 0, 0, 0, 0, {}, {181}, {143}},
        // In a folder (not a conference) only a selected conference has its
        // page and its permissions; a selected folder has neither.
        PrivilegeCase{"a selected folder in a folder", 5600, 0, 2, 0, 0, {4}, {170}, {176, 172}},
        PrivilegeCase{"a selected conference in a folder", 5600, 0, 2, 0, 0, {5}, {176, 172}, {}},
        PrivilegeCase{"a selected message in a folder", 5600, 0, 2, 0, 0, {1}, {153}, {176, 172}}));

TEST_F(FolderCommandTest, ItemCommandsSendTheRecordsThePeerExpects) {
    // Each command and what the peer must receive for it, in order.
    struct Case {
        const char* what;
        long command;
        std::vector<int32_t> selection;
        long result;
        std::string expect;  // script lines
    } cases[] = {
        {"mark the unread row read: attribute 15, value 0", kCmdMarkRead, {0, 1}, 2, "expect 9 0028000f00000000\n"},
        {"send the outgoing row", kCmdSend, {2}, 1, "expect 26 00280002000000000000\n"},
        {"unsend it", kCmdUnsend, {2}, 1, "expect 26 00280002000100000000\n"},
        {"forward", kCmdForward, {1}, 1, "expect 24 002800010000\n"},
        {"approve toggles the bit on", kCmdApprove, {1}, 1, "expect 9 0028001000010001\n"},
        {"undelete the deleted row: attribute 48", kCmdUndelete, {3}, 1, "expect 9 0028003000030000\n"},
        {"get info", kCmdGetInfo, {1}, 1, "expect 19 00280001\n"},
        {"subscribe the folder row", kCmdAddToDesktop, {4}, 1, "expect 29 00280004" + std::string(32, '0') + "\n"},
        // Rows 3 (deleted) and 6 (locked) count without a request.
        {"delete without asking", kCmdDeleteNoAsk, {1, 3, 6}, 3, "expect 11 0028000100010000000000000000\n"},
        {"show deleted items", kCmdShowDeleted, {}, 0, "expect 66 0028000100000000000100000000001804001000\n"},
    };
    std::string script;
    for (const Case& c : cases) script += c.expect;
    ASSERT_NO_FATAL_FAILURE(Start(Login(5600, 0x200 | 0x100), Folder(1, 0, 0x0100 | 0x80, kRows), script + "expect 12 00280000\nlogoff\n"));
    for (const Case& c : cases) EXPECT_EQ(Run(c.command, c.selection), c.result) << c.what;
    delete folder;  // closes it on the server
    folder = nullptr;
    ASSERT_TRUE(Drive([&] { return CountLines("recv 12") == 1; })) << peer.TranscriptText();
    Finish();
}

TEST_F(FolderCommandTest, ManyItemsAskFirstAndDeleteAsksBeforeAnything) {
    // Ten messages; the first nine, then all ten get their properties.
    std::vector<Row> ten(10, Row{4, 0});
    std::string script;
    for (int i = 0; i < 9; ++i) script += "expect 19 0028000" + std::to_string(i) + "\n";
    script += "expect 11 0028000100030000000000000000\n";
    ASSERT_NO_FATAL_FAILURE(Start(Login(5600, 0), Folder(1, 0, 0, ten), script));
    EXPECT_EQ(Run(kCmdGetInfo, {0, 1, 2, 3, 4, 5, 6, 7, 8}), 9);
    EXPECT_TRUE(TQRecordedDialogs().empty());
    // "No": taken, nothing sent.
    TQScriptDialogAnswers({{1002}});
    EXPECT_EQ(Run(kCmdGetInfo, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}), 0);
    std::vector<TQRecordedDialog> asked = TQRecordedDialogs();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Open Many");
    bool found = false;
    for (const TQRecordedControl& c : asked[0].controls) found |= c.text == "Do you really want to get info for 10 items ?";
    EXPECT_TRUE(found);
    // Delete asks; "Cancel" deletes nothing, "Delete" goes on.
    TQClearRecordedDialogs();
    TQScriptDialogAnswers({{1002}});
    EXPECT_EQ(Run(kCmdDeleteItems, {3}), 0);
    TQScriptDialogAnswers({{1001}});
    EXPECT_EQ(Run(kCmdDeleteItems, {3}), 1);
    asked = TQRecordedDialogs();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[1].title, "Delete Selected");
    ASSERT_TRUE(Drive([&] { return CountLines("recv 11") == 1; })) << peer.TranscriptText();
    Finish();
}

// The new message the server makes for a reply: a fat row of folder 40 at
// index 9, a message (type 4) whose status word asks for it to be opened.
const char kAutoOpenRow[] = "0028 002c 0009 0000 8016 0002 0012 0079 0400 00000000 0080 0000 0000 0000 0000";

std::string Hex(const char* spaced) {
    std::string s;
    for (const char* p = spaced; *p; ++p)
        if (*p != ' ') s += *p;
    return s;
}

TEST_F(FolderCommandTest, ReplyAsksTheServerThenOpensTheMessageItMade) {
    std::string script =
        "expect 25 002800010001\n"
        "send 153 0000\n"  // reply 25, no error
        "send 136 " + Hex(kAutoOpenRow) + "\n"  // the new row as object data
        "open-reply id=77 type=4\n"
        // A refused reply opens nothing.
        "expect 25 002800010000\n"
        "send 153 0fa5\n";
    ASSERT_NO_FATAL_FAILURE(Start(Login(5600, 0x200), Folder(1, 0, 0, kRows), script));
    EXPECT_EQ(Run(kCmdReplyAll, {1}), 1);
    ASSERT_TRUE(Drive([&] { return CountLines("open request 7") == 2; })) << peer.TranscriptText();
    // The open names the new row; the folder shows it, and it does not open a
    // second time by itself.
    EXPECT_EQ(CountLines("open request 7 002800090000"), 1) << peer.TranscriptText();
    tMLItem* row = folder->GetListData()->GetMLItemPtr(9);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->Status() & kStatusAutoOpen, 0);
    EXPECT_EQ(Run(kCmdReply, {1}), 1);
    ASSERT_TRUE(Drive([&] { return !conn->reported.empty(); })) << peer.TranscriptText();
    EXPECT_EQ(conn->reported, (std::vector<int32_t>{4005}));
    Finish();
    EXPECT_EQ(CountLines("open request 7"), 2);
}

CMessageList* gWindow = nullptr;

int MakeWindow(CQVObject* object, int, tReplyData* reply, CQVSendReply* request) {
    gWindow = new CMessageList;
    return gWindow->IMessageList(object, request, reply);
}

TEST_F(FolderCommandTest, RenamingARowInPlaceSendsItsNewName) {
    // Request 9 for field 8010 of row 1: the value's length with its type
    // word, type 0 (text), then the length-prefixed name.
    const std::string script = "expect 9 00281f4a00010000000a0000" "0752656e616d6564\n"
                               "expect 7\nexpect 12 00280000\nlogoff\n";
    gWindow = nullptr;
    ClientObjectViews().makeMessageList = MakeWindow;
    // Items may be changed (0x20); row 2 is locked.
    ASSERT_NO_FATAL_FAILURE(Start(Login(5600, 0), Folder(1, 0, 0x20, {{4, 0}, {4, 0}, {4, 0x4}}), script));
    ASSERT_NE(gWindow, nullptr);
    auto* table = static_cast<CMessageListTable*>(gWindow->GetUpperList());
    ASSERT_NE(table, nullptr);
    auto clickTwice = [&](long dsRow, long dsCol) {
        const long vexRow = table->DSRowToVexRow(dsRow);
        for (long v = 0; v < table->GetRows(); ++v) table->GetSetSelection(v, v == vexRow ? 1 : 0, 1);
        // Two clicks further apart than a double click.
        for (int i = 0; i < 2; ++i) {
            table->CellClick({0, 0}, 0, vexRow, 0, dsRow, dsCol);
            QvClockAdvance(static_cast<int32_t>(GetDoubleClickTime()) + 32);
        }
        EXPECT_EQ(table->GetRenameEditor(), nullptr);
        // The editor opens once the double-click time has passed.
        table->Idle();
    };
    // A locked row never opens an editor.
    clickTwice(2, kColName);
    EXPECT_EQ(table->GetRenameEditor(), nullptr);
    EXPECT_EQ(table->GetRenameRow(), -1);
    // The text unchanged: nothing sent.
    clickTwice(1, kColName);
    ASSERT_NE(table->GetRenameEditor(), nullptr);
    EXPECT_FALSE(table->EditorRename());
    EXPECT_EQ(table->GetRenameEditor(), nullptr);
    // A new name, ended with Return.
    clickTwice(1, kColName);
    ASSERT_NE(table->GetRenameEditor(), nullptr);
    unsigned char name[] = "Renamed";
    table->GetRenameEditor()->SetText(name, 7);
    table->DoKeyDown('\r', 13);
    EXPECT_EQ(table->GetRenameEditor(), nullptr);
    EXPECT_EQ(PtoCString(folder->GetListData()->GetMLItemPtr(1)->GetObjName()), "Renamed");
    // A double click on the row opens it (request 7) and starts no rename,
    // though its second click is a second click on the selected row's name.
    QvClockAdvance(static_cast<int32_t>(GetDoubleClickTime()) + 32);
    const long renamed = table->DSRowToVexRow(1);
    table->CellClick({0, 0}, 0, renamed, 0, 1, kColName);
    table->CellClick({0, 0}, 0, renamed, 0, 1, kColName);
    QvClockAdvance(static_cast<int32_t>(GetDoubleClickTime()) + 32);
    table->Idle();
    EXPECT_EQ(table->GetRenameEditor(), nullptr);
    EXPECT_EQ(table->GetRenameRow(), -1);
    delete folder;  // its window goes with it
    folder = nullptr;
    ASSERT_TRUE(Drive([&] { return CountLines("recv 12") == 1; })) << peer.TranscriptText();
    Finish();
    EXPECT_EQ(CountLines("recv 9"), 1) << peer.TranscriptText();
}

// What the clipboard gives in the type, as text; empty when nothing.
std::string ClipboardData(CParcelClipboard& clip, int32_t type) {
    CParcel* parcel = clip.GetParcel(type);
    if (!parcel) return {};
    TQHandle h = TQNewHandle(0);
    std::string out;
    if (parcel->GetData(0, h, type) == 0) {
        uint8_t state = 0;
        const auto* p = static_cast<const char*>(TQLock(h, &state));
        out.assign(p ? p : "", TQGetHandleSize(h));
        TQUnLock(h, state);
    }
    TQDispose(&h);
    parcel->Dispose();
    return out;
}

TEST_F(FolderCommandTest, CopyPutsTheSelectedRowsOnTheClipboard) {
    gWindow = nullptr;
    ClientObjectViews().makeMessageList = MakeWindow;
    ASSERT_NO_FATAL_FAILURE(Start(Login(5600, 0), Folder(1, 0, 0, kRows), "expect 12 00280000\nlogoff\n"));
    ASSERT_NE(gWindow, nullptr);
    auto* table = static_cast<CMessageListTable*>(gWindow->GetUpperList());
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(DoOleInit(), 0);
    CParcelClipboard clip;
    gpClipboard = &clip;
    auto copyRow = [&](long row) {
        const long vexRow = table->DSRowToVexRow(row);
        for (long v = 0; v < table->GetRows(); ++v) table->GetSetSelection(v, v == vexRow ? 1 : 0, 1);
        EXPECT_EQ(table->DoCommand(kCmdCopy), 1);
        return ClipboardData(clip, dtURL);
    };
    // The folder row (4) by its name, then a message row (1): each copy
    // replaces the clipboard's URL.
    const std::string folderURL = copyRow(4);
    EXPECT_EQ(folderURL.rfind("zov://", 0), 0u) << folderURL;
    EXPECT_NE(folderURL.find("/r4"), std::string::npos) << folderURL;
    const std::string messageURL = copyRow(1);
    EXPECT_EQ(messageURL.rfind("zov://", 0), 0u) << messageURL;
    EXPECT_NE(messageURL, folderURL);
    // The folder closes with its window; the clipboard still gives the URL
    // it was given (the rows are never read again).
    delete folder;
    folder = nullptr;
    EXPECT_EQ(ClipboardData(clip, dtURL), messageURL);
    gpClipboard = nullptr;
    ASSERT_TRUE(Drive([&] { return CountLines("recv 12") == 1; })) << peer.TranscriptText();
    Finish();
}

// Print in an address book with a selection asks whether to print the window
// or the selected entries: "Window" leaves the command to the window, which
// prints itself; "Cancel" takes it and opens no entry. Without a selection it
// does not ask.
TEST_F(FolderCommandTest, PrintInAnAddressBookAsksWindowOrSelections) {
    ASSERT_NO_FATAL_FAILURE(Start(Login(5600, 0), Folder(2, 7, 0, {{17, 0}, {17, 0}, {4, 0}}), ""));
    EXPECT_EQ(Run(kCmdPrint, {}), -100);
    EXPECT_TRUE(TQRecordedDialogs().empty());
    TQScriptDialogAnswers({{1001}});
    EXPECT_EQ(Run(kCmdPrint, {0, 1}), -100);
    TQScriptDialogAnswers({{1003}});
    EXPECT_EQ(Run(kCmdPrint, {0, 2}), 0);
    const std::vector<TQRecordedDialog> asked = TQRecordedDialogs();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Print");
    std::vector<std::string> texts;
    for (const TQRecordedControl& c : asked[0].controls) texts.push_back(c.text);
    for (const char* text : {"Do you want to print this window or the selected item(s)?", "Window", "Selections", "Cancel"})
        EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
    EXPECT_FALSE(Drive([&] { return CountLines("recv 7") > 0; }, 500)) << peer.TranscriptText();
    Finish();
}

// In any other folder Print asks too: "Window" lets the window print itself,
// "Cancel" prints nothing.
TEST_F(FolderCommandTest, PrintInAConferenceAsksWindowOrSelections) {
    ASSERT_NO_FATAL_FAILURE(Start(Login(5600, 0), Folder(1, 0, 0, kRows), ""));
    EXPECT_EQ(Run(kCmdPrint, {}), -100);
    EXPECT_TRUE(TQRecordedDialogs().empty());
    TQScriptDialogAnswers({{1001}});
    EXPECT_EQ(Run(kCmdPrint, {0, 1}), -100);
    TQScriptDialogAnswers({{1003}});
    EXPECT_EQ(Run(kCmdPrint, {0, 1}), 0);
    const std::vector<TQRecordedDialog> asked = TQRecordedDialogs();
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].title, "Print");
    EXPECT_FALSE(Drive([&] { return CountLines("recv 7") > 0; }, 500)) << peer.TranscriptText();
    Finish();
}

// The creation commands ask the server for their kind of object in the
// folder: request 13's type, name, parent, sub id and form, as the peer
// receives them.
TEST_F(FolderCommandTest, TheNewCommandsAskTheServerForTheirKindOfObject) {
    struct Case {
        long command;
        std::vector<int32_t> selection;
        int type;
        std::string name;
        int16_t sub, form;
    } cases[] = {
        {kCmdNewDocument, {}, 22, "New Document", 0, 0},
        {kCmdNewPresentation, {}, 22, "New Presentation", 0, 13201},
        // A folder or conference goes after the selected row.
        {kCmdNewFolder, {4}, 2, "New Folder", 4, 0},
        {kCmdNewFolder, {}, 2, "New Folder", -1, 0},
        {kCmdNewConference, {1}, 1, "New Conference", 1, 0},
        {kCmdNewGroupCalendar, {}, 1, "New Group Calendar", 28, 24011},
        {kCmdNewResourceCalendar, {}, 1, "New Resource Calendar", 22, 24013},
        {kCmdNewLocationCalendar, {}, 1, "New Location Calendar", 23, 24014},
        {kCmdChatFile, {}, 14, "New Chat", -1, 0},
    };
    std::string script;
    for (size_t i = 0; i < std::size(cases); ++i) script += "expect 13\n";
    ASSERT_NO_FATAL_FAILURE(
        Start(Login(6200, 0xFFFFFFFFu), Folder(1, 0, 0x2000 | 0x0008, kRows), script + "expect 12 00280000\nlogoff\n"));
    for (const Case& c : cases) EXPECT_EQ(Run(c.command, c.selection), 1) << c.command;
    delete folder;
    folder = nullptr;
    ASSERT_TRUE(Drive([&] { return CountLines("recv 12") == 1; })) << peer.TranscriptText();
    // The records in the order sent: "recv 13 len=50 <hex>".
    std::vector<std::vector<uint8_t>> sent;
    for (const std::string& l : peer.Transcript()) {
        if (l.rfind("recv 13 ", 0) != 0) continue;
        const std::string hex = l.substr(l.rfind(' ') + 1);
        std::vector<uint8_t> bytes;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
        sent.push_back(bytes);
    }
    ASSERT_EQ(sent.size(), std::size(cases)) << peer.TranscriptText();
    auto be16 = [](const std::vector<uint8_t>& r, size_t at) {
        return static_cast<int16_t>((r[at] << 8) | r[at + 1]);
    };
    for (size_t i = 0; i < sent.size(); ++i) {
        const Case& c = cases[i];
        const std::vector<uint8_t>& r = sent[i];
        ASSERT_EQ(r.size(), 50u) << c.command;
        EXPECT_EQ(r[0], c.type) << c.command;
        EXPECT_EQ(std::string(r.begin() + 3, r.begin() + 3 + r[2]), c.name) << c.command;
        EXPECT_EQ(be16(r, 26), kFolderID) << c.command;
        EXPECT_EQ(be16(r, 28), c.sub) << c.command;
        EXPECT_EQ(be16(r, 30), c.form) << c.command;
    }
    Finish();
}

// Every command the handler carries out has its label: a command without one
// shows as a bare line in the pop-up menu. (396, Delete without asking, has no
// text and is never offered in a pop-up menu.)
TEST_F(FolderCommandTest, EveryCommandTheHandlerCarriesOutHasALabel) {
    int carried = 0;
    for (long c = 1; c < 1000; ++c) {
        if (!CFLCommandHandler::Carries(c) || c == kCmdDeleteNoAsk) continue;
        ++carried;
        unsigned char label[256] = {0};
        TQGetMenuString(label, 255, static_cast<int32_t>(c), 0, 0, 'w');
        EXPECT_GT(label[0], 0) << c << " has no label";
    }
    EXPECT_GT(carried, 40);
}

// What the commands hand on to the file transfers and the object windows.
std::vector<std::string> gHandedOn;

int FakeDownloadTree(CQVConnObject*, const std::vector<tMLItem>& rows, int32_t options) {
    gHandedOn.push_back("download " + std::to_string(rows.size()) + " options " + std::to_string(options));
    return 0;
}
int FakeUpload(CQVServObject*, int32_t flags) {
    gHandedOn.push_back("upload flags " + std::to_string(flags));
    return 0;
}
int FakeImport(CQVServObject*) {
    gHandedOn.push_back("import");
    return 0;
}
int FakeView(const tMLItem& item, CQVConnObject*, int32_t, int*, int*, int* result, CDirectedView*, uint16_t type) {
    gHandedOn.push_back("view type " + std::to_string(type) + " row " + std::to_string(item.fIndex));
    *result = 0;
    return 3;
}
void FakeCalendarEntry(CQVConnObject*, long command, int16_t container) {
    gHandedOn.push_back("calendar " + std::to_string(command) + " in " + std::to_string(container));
}

struct KindCase {
    const char* what;
    int type, sub;
    uint32_t flags;
};

class FolderWalkTest : public FolderCommandTest, public ::testing::WithParamInterface<KindCase> {};

// Every command the menus offer over a folder of each kind, with each kind of
// selection, in the menu bar and the pop-up menu, is carried out: the handler
// takes each command it enables, and the others are the pane's own. The only
// commands left untaken are those the handler's rules name: deleting an
// original folder or conference when its question is not answered "Delete".
TEST_P(FolderWalkTest, EveryCommandTheMenusOfferIsTaken) {
    const KindCase& k = GetParam();
    gHandedOn.clear();
    // The hooks are put back as they were at the end.
    struct Restore {
        tTransferHooks transfers = TransferHooks();
        tObjectCommandHooks objects = ObjectCommandHooks();
        ~Restore() {
            TransferHooks() = transfers;
            ObjectCommandHooks() = objects;
        }
    } restore;
    TransferHooks().downloadTree = FakeDownloadTree;
    TransferHooks().uploadFilesAndFolders = FakeUpload;
    TransferHooks().importAddressBook = FakeImport;
    TransferHooks().downloadOrView = FakeView;
    ObjectCommandHooks().newCalendarEntry = FakeCalendarEntry;
    // Rows: a message, a text, a file, a document, a folder, a conference that
    // is no original, a mailbox.
    const std::vector<Row> rows = {{4, 0x80}, {5, 0}, {6, 0}, {22, 0}, {2, 0x1000}, {1, 0x1000}, {24, 0x1000}};
    ASSERT_NO_FATAL_FAILURE(Start(Login(6200, 0xFFFFFFFFu & ~0x80u), Folder(k.type, k.sub, k.flags, rows), ""));
    const std::vector<std::vector<int32_t>> selections = {{}, {0}, {1}, {2}, {3}, {4}, {5}, {6}, {0, 1, 2, 3}};
    std::set<int32_t> offered, inPopup, barOnly;
    // What the pop-up menus offer, before any command changes the rows.
    for (const std::vector<int32_t>& selection : selections) {
        const std::set<int32_t> on = Menus(selection, true);
        inPopup.insert(on.begin(), on.end());
    }
    for (bool popup : {false, true}) {
        for (const std::vector<int32_t>& selection : selections) {
            const std::set<int32_t> on = Menus(selection, popup);
            if (!popup) barOnly.insert(on.begin(), on.end());
            for (int32_t c : on) {
                const bool handler = CFLCommandHandler::Carries(c), byPane = pane->PaneCarriesOut(c);
                EXPECT_TRUE(handler || byPane) << k.what << ": " << c << " offered that nobody carries out";
                if (!handler) continue;
                offered.insert(c);
                // New messages and forms are made by the client's connection,
                // which this test's connection is not.
                if (c == kCmdNewMessage || c == kCmdNewMessageAlso || (c >= kCmdGatewaySettings && c <= kCmdCalendarGroup))
                    continue;
                // Summarize waits for each row to open, which this peer does
                // not answer.
                if (c == kCmdSummarize) continue;
                // Print asks: "Cancel".
                if (c == kCmdPrint) TQScriptDialogAnswers({{1003}});
                EXPECT_NE(Run(c, selection), -100)
                    << k.what << ": " << c << (popup ? " in the pop-up menu" : " in the menu bar") << " over "
                    << selection.size() << " rows, the first " << (selection.empty() ? -1 : selection[0]);
                TQClearRecordedDialogs();
            }
        }
    }
    EXPECT_FALSE(offered.empty());
    // What only the menu bar offers must be in it, or nobody can choose it.
    CMenuBar bar;
    LoadMenuFromRezFile(&bar);
    ASSERT_NE(bar.GetMenuHandle(), nullptr);
    // Next and previous item and unread item (141, 641, 169, 669) are the
    // window's own, shared with the message windows, and have no menu place
    // yet; 396 has no text.
    const std::set<int32_t> unplaced = {kCmdDeleteNoAsk, 141, 641, 169, 669};
    for (int32_t c : barOnly) {
        if (unplaced.count(c) || inPopup.count(c)) continue;
        HMENU sub = nullptr;
        EXPECT_GE(LocateCommand(bar.GetMenuHandle(), c, &sub), 0) << k.what << ": " << c << " is in no menu";
    }
    Finish();
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, FolderWalkTest,
    ::testing::Values(KindCase{"desktop", 0, 0, 0x0008 | 0x0100 | 0x2000 | 0x0400},
                      KindCase{"conference", 1, 0, 0x0008 | 0x0080 | 0x0100 | 0x2000 | 0x0400},
                      KindCase{"mailbox", 24, 0, 0x0008 | 0x0100},
                      KindCase{"folder", 2, 0, 0x0008 | 0x0100},
                      KindCase{"gateway folder", 2, 6, 0x0008},
                      KindCase{"group folder", 2, 9, 0x0008},
                      KindCase{"mail list folder", 2, 10, 0x0008},
                      KindCase{"voice greetings", 2, 20, 0x0008},
                      KindCase{"address book", 2, 7, 0x0008},
                      KindCase{"calendar", 1, 21, 0x0008 | 0x2000},
                      KindCase{"search results", 19, 0, 0}));

// Find tells the server which folder the user works in before it opens the
// search form: the selected row's folder when that folder is open here, else
// the folder of the window; a hint the server has already had is not sent
// again.
TEST_F(FolderCommandTest, FindHintsTheFolderItSearchesBeforeItOpensTheForm) {
    ResetObjPrio();
    // Row 4 is a folder, opened here as object 41; the session ends with its
    // close, so a third hint would be taken where the close is expected.
    ASSERT_NO_FATAL_FAILURE(Start(Login(6200, 0xFFFFFFFFu), Folder(1, 0, 0x0400, kRows),
                                  "open-reply id=41 type=2\nend-of-data 41\nexpect 18\nexpect 18\nexpect 12\n"));
    auto* inner = new CQVObject(conn);
    ASSERT_EQ(inner->SendObjOpen(kFolderID, 4, 0), 0);
    ASSERT_TRUE(Drive([&] { return inner->GetObjID() == 41 && !inner->IsFilling(); })) << peer.TranscriptText();
    folder->GetListData()->GetMLItemPtr(4)->fOpenID = 41;
    EXPECT_EQ(Run(kCmdFind, {4}), 1);
    EXPECT_EQ(Run(kCmdFind, {}), 1);
    // A message row: the folder again, which the server knows already.
    EXPECT_EQ(Run(kCmdFind, {1}), 1);
    delete inner;
    ASSERT_TRUE(Drive([&] { return CountLines("recv 12") == 1; })) << peer.TranscriptText();
    std::vector<std::string> hints;
    for (const std::string& l : peer.Transcript())
        if (l.rfind("recv 18 ", 0) == 0) hints.push_back(l.substr(l.rfind(' ') + 1, 4));
    EXPECT_EQ(hints, (std::vector<std::string>{"0029", "0028"})) << peer.TranscriptText();
    Finish();
}

// Download, Export and View File hand the selected rows on: the first two to
// the download robot with their option words (459 a download of whole trees,
// 203 an export), View File each row to the file road as a file.
TEST_F(FolderCommandTest, DownloadExportAndViewFileHandTheRowsOnAsTheirCommandsSay) {
    gHandedOn.clear();
    struct Restore {
        tTransferHooks transfers = TransferHooks();
        ~Restore() { TransferHooks() = transfers; }
    } restore;
    TransferHooks().downloadTree = FakeDownloadTree;
    TransferHooks().downloadOrView = FakeView;
    // A message, a text, a file and a folder.
    ASSERT_NO_FATAL_FAILURE(
        Start(Login(6200, 0xFFFFFFFFu), Folder(1, 0, 0x0008, {{4, 0}, {5, 0}, {6, 0}, {2, 0}}), ""));
    const struct {
        long command;
        std::vector<int32_t> selection;
        std::vector<std::string> handed;
    } cases[] = {
        {kCmdDownload, {2, 3}, {"download 2 options 459"}},
        {kCmdExport, {0}, {"download 1 options 203"}},
        {kCmdViewFile, {1, 2}, {"view type 6 row 1", "view type 6 row 2"}},
    };
    for (const auto& c : cases) {
        gHandedOn.clear();
        EXPECT_NE(Run(c.command, c.selection), -100) << c.command;
        EXPECT_EQ(gHandedOn, c.handed) << c.command;
    }
    Finish();
}

}  // namespace
}  // namespace folders
