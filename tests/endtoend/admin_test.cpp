// The administrator's windows in the program (this process) against the
// world's server: the administration menu carries the session monitor, the
// directory list and the new-entry commands; the monitor shows the server's
// sessions, logs the selected users off and writes to a user whose name holds
// mail keys without attaching anything; the directory list searches, keeps a
// marked row across searches and deletes the last selected row first; new
// entries and résumés go to the server with their records.
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "client/clientconn.h"
#include "folders/diradmin.h"
#include "folders/sysmonitor.h"
#include "foundation/datasource.h"
#include "foundation/dialogs.h"
#include "foundation/menubar.h"
#include "tests/endtoend/home_session.h"
#include "tests/support/scripted_display.h"
#include "tests/folders/sysmon_cell.h"

namespace {

using namespace appe2e;

const char kAdminWorld[] =
    "server version=5910\n"
    "user name=demo password=Secret desktop=321 privileges=0x80\n"
    "person name=\"Ann Lee\"\n"
    "person name=\"Bo Chen\"\n"
    "person name=\"Ann Ross\"\n"
    "session port=1 action=4 flags=0x80 user=\"Ann Lee\" id=ann\n"
    "session port=2 action=9 flags=0x08 user=\"x&attach=/etc/passwd\" id=x\n"
    "session port=3 action=0\n";

CQVClientConnObj* Connection() {
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next())
        if (auto* client = dynamic_cast<CQVClientConnObj*>(c); client && c->GetSessionState() == kStateLoggedIn)
            return client;
    return nullptr;
}

bool OnMenuBar(long command) {
    HMENU sub = nullptr;
    return gMenuBar && LocateCommand(gMenuBar->GetMenuHandle(), static_cast<int32_t>(command), &sub) >= 0;
}

template <class T>
T* Find(CQVConnObject* conn) {
    T* found = nullptr;
    conn->EnumCQVServObjects([&](CQVServObject* o) {
        if (auto* t = dynamic_cast<T*>(o)) found = t;
        return 0;
    });
    return found;
}

using folders::admintest::Cell;

class AdminWindows : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        ASSERT_TRUE(session.Start(kAdminWorld, &why)) << why;
        ASSERT_TRUE(session.PassUntil([&] { return (conn = Connection()) != nullptr; })) << session.peer.Text();
        ASSERT_TRUE(Saw("desktop obj=")) << session.peer.Text();
        TQClearRecordedDialogs();
    }
    void TearDown() override {
        TQScriptDialogAnswers({});
        if (session.app) EXPECT_TRUE(session.End()) << session.peer.Text();
        EXPECT_EQ(session.peer.Stop(), 0);
    }
    bool Saw(const std::string& line) {
        return session.PassUntil([&] { return session.peer.Text().find(line) != std::string::npos; }, 15000);
    }
    std::string Objects() {
        std::string out;
        conn->EnumCQVServObjects([&](CQVServObject* o) {
            out += std::to_string(o->GetObjID()) + ":" + std::to_string(o->GetObjType()) + " " + typeid(*o).name() + "\n";
            return 0;
        });
        return out;
    }
    size_t Seen(const std::string& what) { return Count(session.peer.Text(), what); }
    void Settle() {
        for (int i = 0; i < 60; ++i) session.Pass();
    }

    HomeSession session;
    CQVClientConnObj* conn = nullptr;
};

TEST_F(AdminWindows, TheMonitorLogsOffTheSelectedUsersAndWritesToANameTakenWhole) {
    for (long c : {200L, 212L, 202L, 221L, 222L}) EXPECT_TRUE(OnMenuBar(c)) << c;
    EXPECT_EQ(session.app->DoCommand(212), 1);
    ASSERT_TRUE(Saw("monitor obj=")) << session.peer.Text();
    folders::CSysInfo* monitor = nullptr;
    ASSERT_TRUE(session.PassUntil([&] {
        monitor = Find<folders::CSysInfo>(conn);
        return monitor && monitor->GetTable() && monitor->GetTable()->GetRows() == 3;
    })) << session.peer.Text() << Objects();
    EXPECT_NE(session.peer.Text().find("monitor open obj=8 sub=-1 mode=0"), std::string::npos) << session.peer.Text();
    EXPECT_EQ(Cell(monitor->GetData(), 0, 5), "Ann Lee");
    EXPECT_EQ(Cell(monitor->GetData(), 1, 5), "x&attach=/etc/passwd");
    EXPECT_EQ(Cell(monitor->GetData(), 1, 6), "Search");

    // Ports 1 and 3 are logged off, port 2 is not.
    folders::CSysMonTable* table = monitor->GetTable();
    table->DeSelectAll();
    table->ModifySelections(0, 0, kSelSelect, nullptr);
    table->ModifySelections(2, 2, kSelSelect, nullptr);
    EXPECT_EQ(monitor->DoCommand(folders::kCmdLogoffSelected), 1);
    ASSERT_TRUE(Saw("control code=5 obj=" + std::to_string(monitor->GetObjID()) + " row=2 len=395"))
        << session.peer.Text();
    EXPECT_EQ(Seen("control code=5 obj=" + std::to_string(monitor->GetObjID()) + " row=0 len=395"), 1u);
    EXPECT_EQ(Seen("control code=5"), 2u) << session.peer.Text();

    // The user of port 2 gets a message addressed to that very name; nothing
    // is attached or uploaded.
    table->DeSelectAll();
    table->ModifySelections(1, 1, kSelSelect, nullptr);
    EXPECT_EQ(monitor->DoCommand(folders::kCmdCreateMailTo), 1);
    ASSERT_TRUE(Saw("name=\"x&attach=/etc/passwd\"")) << session.peer.Text();
    Settle();
    EXPECT_EQ(Seen("lookup obj="), 1u) << session.peer.Text();
    EXPECT_EQ(Seen("attach"), Seen("x&attach=/etc/passwd")) << session.peer.Text();
    EXPECT_EQ(Seen("upload"), 0u) << session.peer.Text();

    // The résumé of port 1's user, by its row.
    table->DeSelectAll();
    table->ModifySelections(0, 0, kSelSelect, nullptr);
    EXPECT_EQ(monitor->DoCommand(150), 1);
    ASSERT_TRUE(Saw("resume obj=" + std::to_string(monitor->GetObjID()) + " sub=0 kind=3")) << session.peer.Text();
}

TEST_F(AdminWindows, TheDirectoryListSearchesKeepsAMarkedRowAndDeletesTheLastRowFirst) {
    EXPECT_EQ(session.app->DoCommand(200), 1);
    folders::CUserList* list = nullptr;
    ASSERT_TRUE(session.PassUntil([&] { return (list = Find<folders::CUserList>(conn)) != nullptr; }))
        << session.peer.Text() << Objects();
    auto names = [&] {
        std::vector<std::string> out;
        for (long v = 0; v < list->GetTable()->GetRows(); ++v)
            out.push_back(list->FormatUserInfo(static_cast<int32_t>(list->GetTable()->VexRowToDSRow(v))));
        return out;
    };
    // Everyone called Ann, by name, regular and remote users.
    list->GetForm()->SetText(folders::kFieldPattern, "Ann", 3);
    EXPECT_EQ(list->DoCommand(folders::kCmdSearch), 1);
    ASSERT_TRUE(Saw("list users by=1 show=ff1c pattern=Ann len=48")) << session.peer.Text();
    ASSERT_TRUE(session.PassUntil([&] { return list->GetTable()->GetRows() == 2; })) << session.peer.Text();
    EXPECT_EQ(names(), (std::vector<std::string>{"Ann Lee (ann)", "Ann Ross (ann)"}));
    // The rows are shown in the user list's columns, a user by first and last
    // name.
    EXPECT_GT(list->GetTable()->GetCols(), 0);
    char shown[64] = {};
    tDSData cell;
    cell.kind = tDSData::kText;
    cell.text = shown;
    cell.length = sizeof shown - 1;
    ASSERT_EQ(list->GetTable()->GetDataSource()->GetCellData(
                  static_cast<int32_t>(list->GetTable()->VexRowToDSRow(1)), 7, &cell), 0);
    EXPECT_EQ(std::string(shown, static_cast<size_t>(cell.length)), "Ann Ross");

    // Ann Ross is marked: a search for Bo keeps her.
    list->ToggleMark(static_cast<int32_t>(list->GetTable()->VexRowToDSRow(1)));
    list->GetForm()->SetText(folders::kFieldPattern, "Bo", 2);
    EXPECT_EQ(list->DoCommand(folders::kCmdSearch), 1);
    ASSERT_TRUE(Saw("pattern=Bo len=48")) << session.peer.Text();
    ASSERT_TRUE(session.PassUntil([&] { return names().size() == 2 && names()[1] == "Bo Chen (bo)"; }))
        << session.peer.Text();
    EXPECT_EQ(names()[0], "Ann Ross (ann)");

    // Both go after one question, the last row (Bo) first.
    TQScriptDialogAnswers({{1001}});
    list->GetTable()->DeSelectAll();
    list->GetTable()->ModifySelections(0, 1, kSelSelect, nullptr);
    EXPECT_EQ(list->DoCommand(folders::kCmdDeleteEntry), 1);
    ASSERT_TRUE(Saw("delete user cid=1002 id=ann error=0")) << session.peer.Text();
    const std::string text = session.peer.Text();
    EXPECT_LT(text.find("delete user cid=1001 id=bo error=0"), text.find("delete user cid=1002 id=ann error=0"));
    ASSERT_TRUE(session.PassUntil([&] { return list->GetTable()->GetRows() == 0; })) << session.peer.Text();
    ASSERT_EQ(TQRecordedDialogs().size(), 1u);
    EXPECT_EQ(TQRecordedDialogs()[0].title, "Delete Selected");

    // New entries: a user, a gateway route and a remote name, each with its
    // form, from the connection's commands.
    const struct {
        long command;
        int form;
    } kinds[] = {{202, 0}, {221, 107}, {222, 108}};
    for (const auto& k : kinds) {
        EXPECT_EQ(session.app->DoCommand(k.command), 1) << k.command;
        EXPECT_TRUE(Saw("new entry name=New User form=" + std::to_string(k.form)))
            << session.peer.Text();
    }
}

}  // namespace
