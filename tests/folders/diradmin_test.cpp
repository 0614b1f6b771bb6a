// The directory administration list over a connection to the test peer: the
// search record (request 41), rows of the new list object, marked rows kept
// across searches, deletions (request 65) sent last row first after one
// question, and a deletion the server refuses leaving the list as it was.
#include <algorithm>
#include <string>
#include <vector>

#include "client/mldatasource.h"
#include "client/protocol_shapes.h"
#include "folders/diradmin.h"
#include "foundation/menubar.h"
#include "tests/folders/admin_fixture.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"

namespace folders {
namespace {

std::string Hex(const std::vector<uint8_t>& b) { return peer::Hex(b.data(), b.size()); }

// The reply of a search: the new list object's id.
std::string SearchReply(int16_t list) {
    std::vector<uint8_t> r(22, 0);
    peer::PutBe16(r.data() + 2, static_cast<uint16_t>(list));
    return "send 169 " + Hex(r) + "\n";
}

std::string Entry(int16_t list, int16_t index, uint32_t cid, const std::string& id, const std::string& first,
                  const std::string& last) {
    peer::UserRecord u;
    u.attributes = 0;
    u.id = cid;
    u.strings[0] = id;
    u.strings[1] = last;
    u.strings[2] = first;
    return "send 136 " + Hex(peer::EncodeUserCompact({list, index}, u)) + "\n";
}

std::string End(int16_t list) {
    std::vector<uint8_t> r(10, 0);
    peer::PutBe16(r.data(), static_cast<uint16_t>(list));
    peer::PutBe16(r.data() + 2, 24);
    peer::PutBe16(r.data() + 8, 0x8000);
    return "send 136 " + Hex(r) + "\n";
}

std::string Reply65(uint16_t error) {
    std::vector<uint8_t> r(4, 0);
    peer::PutBe16(r.data(), error);
    return "send 193 " + Hex(r) + "\n";
}

// The 44-byte record of request 65 as the wire carries it.
std::string Spec65(uint32_t cid, const std::string& id) {
    std::vector<uint8_t> r(44, 0);
    r[0] = 21;
    r[2] = r[3] = r[4] = r[5] = 0xFF;
    peer::PutBe32(r.data() + 8, cid);
    r[12] = static_cast<uint8_t>(id.size());
    std::memcpy(r.data() + 13, id.data(), id.size());
    return "take 65 " + Hex(r);
}

class DirAdminTest : public admintest::AdminPeerTest {
protected:
    void SetUp() override {
        AdminPeerTest::SetUp();
        gListUsersRetrieval = InitialListUsers();
    }
    CUserList* List() {
        CUserList* found = nullptr;
        conn->EnumCQVServObjects([&](CQVServObject* o) {
            if (auto* l = dynamic_cast<CUserList*>(o)) found = l;
            return 1;
        });
        return found;
    }
    std::vector<std::string> Names() {
        std::vector<std::string> names;
        CUserList* list = List();
        for (long v = 0; list && v < list->GetTable()->GetRows(); ++v)
            names.push_back(list->FormatUserInfo(static_cast<int32_t>(list->GetTable()->VexRowToDSRow(v))));
        return names;
    }
    void Select(const std::vector<long>& rows) {
        CUserListTable* t = List()->GetTable();
        t->DeSelectAll();
        for (long r : rows) t->ModifySelections(r, r, kSelSelect, nullptr);
    }

};

TEST_F(DirAdminTest, OnlyAnAdministratorGetsTheWindow) {
    ASSERT_NO_FATAL_FAILURE(Start(0x100, ""));
    EXPECT_FALSE(ListUsers(conn));
    EXPECT_EQ(List(), nullptr);
}

TEST_F(DirAdminTest, SearchesKeepMarkedRowsAndDeleteLastRowFirst) {
    std::string script = "take 41\n" + SearchReply(61) + Entry(61, 0, 1001, "ann", "Ann", "Lee") +
                         Entry(61, 1, 1002, "bo", "Bo", "Chen") + Entry(61, 2, 1003, "cy", "Cy", "Diaz") + End(61);
    // The second search closes the first list and finds one entry.
    script += "take 12\ntake 41\n" + SearchReply(62) + Entry(62, 0, 1004, "dee", "Dee", "Ek") + End(62);
    // Two deletions: the last selected row first.
    script += "take 65 count=2\n" + Reply65(0) + Reply65(0);
    ASSERT_NO_FATAL_FAILURE(Start(0x80, script));
    ASSERT_TRUE(ListUsers(conn));
    ASSERT_NE(List(), nullptr);
    // The first search: by name, regular and remote users.
    List()->GetForm()->SetText(kFieldPattern, "a", 1);
    EXPECT_EQ(List()->DoCommand(kCmdSearch), 1);
    ASSERT_TRUE(Drive([&] { return List()->GetTable()->GetRows() == 3; })) << peer.TranscriptText();
    std::vector<uint8_t> query(48, 0);
    query[2] = 1;
    query[4] = 0x1C;
    query[5] = 0xFF;
    query[6] = 1;
    query[7] = 'a';
    EXPECT_EQ(CountLines("take 41 " + Hex(query)), 1) << peer.TranscriptText();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann Lee (ann)", "Bo Chen (bo)", "Cy Diaz (cy)"}));

    // Bo is marked: the next search keeps him, drops the others.
    List()->ToggleMark(1);
    EXPECT_EQ(List()->DoCommand(kCmdSearch), 1);
    ASSERT_TRUE(Drive([&] { return List()->GetTable()->GetRows() == 2 && CountLines("take 41") == 2; }))
        << peer.TranscriptText() << List()->GetTable()->GetRows() << " " << List()->GetRows()->GetRows();
    EXPECT_EQ(CountLines("take 12 003d"), 1) << peer.TranscriptText();  // list 61 closed
    EXPECT_EQ(Names(), (std::vector<std::string>{"Bo Chen (bo)", "Dee Ek (dee)"}));

    // A second list window: a deletion leaves every list of the connection,
    // whichever the connection names first.
    CUserList* first = List();
    ASSERT_TRUE(ListUsers(conn));
    int lists = 0;
    conn->EnumCQVServObjects([&](CQVServObject* o) {
        lists += dynamic_cast<CUserList*>(o) != nullptr;
        return 0;
    });
    ASSERT_EQ(lists, 2);

    // Both deleted after one question, Dee (the last row) first.
    TQScriptDialogAnswers({{1001}});
    first->GetTable()->DeSelectAll();
    first->GetTable()->ModifySelections(0, 1, kSelSelect, nullptr);
    EXPECT_EQ(first->DoCommand(kCmdDeleteEntry), 1);
    ASSERT_TRUE(Drive([&] { return first->GetTable()->GetRows() == 0; })) << peer.TranscriptText();
    const std::vector<std::string> t = peer.Transcript();
    std::vector<std::string> deletes;
    for (const std::string& l : t)
        if (l.rfind("take 65", 0) == 0) deletes.push_back(l);
    EXPECT_EQ(deletes, (std::vector<std::string>{Spec65(1004, "dee"), Spec65(1002, "bo")}));
    ASSERT_EQ(TQRecordedDialogs().size(), 1u);
    EXPECT_EQ(TQRecordedDialogs()[0].title, "Delete Selected");
}

TEST_F(DirAdminTest, ARefusedDeletionIsReportedAndTheListStays) {
    std::string script = "take 41\n" + SearchReply(61) + Entry(61, 0, 1001, "ann", "Ann", "Lee") + End(61);
    script += "take 65\n" + Reply65(1010);
    ASSERT_NO_FATAL_FAILURE(Start(0x80, script));
    ASSERT_TRUE(ListUsers(conn));
    EXPECT_EQ(List()->DoCommand(kCmdSearch), 1);
    ASSERT_TRUE(Drive([&] { return List()->GetTable()->GetRows() == 1; })) << peer.TranscriptText();
    TQScriptDialogAnswers({{1001}, {1001}});
    Select({0});
    EXPECT_EQ(List()->DoCommand(kCmdDeleteEntry), 1);
    ASSERT_TRUE(Drive([&] { return !conn->reported.empty(); })) << peer.TranscriptText();
    EXPECT_EQ(conn->reported[0], 1010);
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann Lee (ann)"}));
}

TEST_F(DirAdminTest, DeletingNothingAfterCancelSendsNothing) {
    std::string script = "take 41\n" + SearchReply(61) + Entry(61, 0, 1001, "ann", "Ann", "Lee") + End(61);
    ASSERT_NO_FATAL_FAILURE(Start(0x80, script));
    ASSERT_TRUE(ListUsers(conn));
    EXPECT_EQ(List()->DoCommand(kCmdSearch), 1);
    ASSERT_TRUE(Drive([&] { return List()->GetTable()->GetRows() == 1; })) << peer.TranscriptText();
    TQScriptDialogAnswers({{1002}});
    Select({0});
    EXPECT_EQ(List()->DoCommand(kCmdDeleteEntry), 1);
    Settle();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann Lee (ann)"}));
    EXPECT_EQ(CountLines("take 65"), 0);
}

// What the menus offer for a selected entry, every command of it carried
// out by the list: Open on the menu bar; Change User, Open Desktop and
// Delete in the pop-up menu. Nothing the list does not carry out (Résumé).
class OfferedCommands : public CMenuBar {
public:
    bool EnableCmd(int32_t command) override {
        if (command != 0) enabled.push_back(command);
        return true;
    }
    std::vector<int32_t> enabled;
};

TEST_F(DirAdminTest, TheMenusOfferForAnEntryWhatTheListCarriesOut) {
    std::string script = "take 41\n" + SearchReply(61) + Entry(61, 0, 1001, "ann", "Ann", "Lee") + End(61);
    ASSERT_NO_FATAL_FAILURE(Start(0x80, script));
    ASSERT_TRUE(ListUsers(conn));
    EXPECT_EQ(List()->DoCommand(kCmdSearch), 1);
    ASSERT_TRUE(Drive([&] { return List()->GetTable()->GetRows() == 1; })) << peer.TranscriptText();
    Select({0});
    CMenuBar* real = gMenuBar;
    OfferedCommands bar, popup;
    gMenuBar = &bar;
    List()->GetTable()->UpdateMenus();
    gMenuBar = &popup;
    List()->GetTable()->DoCommand(268);
    gMenuBar = real;
    auto has = [](const std::vector<int32_t>& v, int32_t c) { return std::find(v.begin(), v.end(), c) != v.end(); };
    EXPECT_TRUE(has(bar.enabled, kCmdOpenEntry));
    EXPECT_FALSE(has(bar.enabled, 150));
    for (int32_t c : {kCmdEditUser, kCmdOpenUserDesktop, kCmdDeleteEntry}) EXPECT_TRUE(has(popup.enabled, c)) << c;
    EXPECT_FALSE(has(popup.enabled, 150));
}

// New users, gateway routes and remote names: each command sends one 50-byte
// request 13 naming the entry "New User" with the kind's form.
TEST_F(DirAdminTest, NewEntryCommandsCreateEntriesOfTheirKind) {
    ASSERT_NO_FATAL_FAILURE(Start(0x80, "take 13 count=4\n"));
    RegisterDirectoryAdmin();
    const struct {
        long command;
        int16_t form;
    } cases[] = {{201, 0}, {202, 0}, {221, 107}, {222, 108}};
    std::vector<std::string> expected;
    for (const auto& c : cases) {
        tCommandHandler handler = ClientRegistries().commands.Find(c.command);
        ASSERT_NE(handler, nullptr) << c.command;
        EXPECT_TRUE(handler(conn, c.command));
        std::vector<uint8_t> r(50, 0);
        r[0] = 21;
        r[2] = 8;
        std::memcpy(r.data() + 3, "New User", 8);
        peer::PutBe16(r.data() + 28, static_cast<uint16_t>(c.form));
        expected.push_back("take 13 " + Hex(r));
    }
    ASSERT_TRUE(Drive([&] { return CountLines("take 13") == 4; })) << peer.TranscriptText();
    std::vector<std::string> creates;
    for (const std::string& l : peer.Transcript())
        if (l.rfind("take 13", 0) == 0) creates.push_back(l);
    EXPECT_EQ(creates, expected);
}

}  // namespace
}  // namespace folders
