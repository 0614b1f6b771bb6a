// The session monitor over a connection to the test peer: the open it sends,
// the session records it shows (a repeated port replaces its row), the log-off
// requests for the selected rows as the peer receives them, and the message
// it makes for the selected users, whose names are taken whole.
#include <string>
#include <vector>

#include "folders/sysmonitor.h"
#include "foundation/datasource.h"
#include "tests/folders/admin_fixture.h"
#include "tests/peer/peer_admin.h"
#include "tests/peer/peer_records.h"
#include "tests/folders/sysmon_cell.h"

namespace folders {
namespace {

constexpr int kMonitorID = 30;

// What the monitor asked for when it made a message.
std::vector<std::vector<std::string>> gAddressed;
CQVServObject* RecordAddressed(CQVConnObject*, const std::vector<std::string>& to) {
    gAddressed.push_back(to);
    return reinterpret_cast<CQVServObject*>(&gAddressed);  // only compared with null
}

std::string Session(int16_t row, const peer::WorldSession& s) {
    const std::vector<uint8_t> d = peer::EncodeSession(kMonitorID, row, s);
    return "send 136 " + peer::Hex(d.data(), d.size()) + "\n";
}

using admintest::Cell;

int32_t Number(CSysMonData* data, int32_t row, int32_t column) {
    tDSData d;
    d.kind = tDSData::kNumber;
    return data->GetCellData(row, column, &d) == 0 ? d.value : -1;
}

class SysMonitorTest : public admintest::AdminPeerTest {
protected:
    void SetUp() override {
        AdminPeerTest::SetUp();
        RegisterSysMonitor();
        // The program's own maker is set aside for one that records.
        savedMaker_ = ClientRegistries().addressedMessage;
        ClientRegistries().addressedMessage = TRegistry<int, tAddressedMessageMaker>("addressed message");
        ClientRegistries().addressedMessage.Register(0, RecordAddressed);
        gAddressed.clear();
    }
    void TearDown() override {
        ClientRegistries().addressedMessage = savedMaker_;
        AdminPeerTest::TearDown();
    }
    void Start(const std::string& rest) { AdminPeerTest::Start(0x80, rest); }
    CSysInfo* Monitor() {
        return dynamic_cast<CSysInfo*>(conn->ObjIDToCQVServObject(kMonitorID));
    }
    void Select(const std::vector<long>& vexRows) {
        CSysMonTable* t = Monitor()->GetTable();
        t->DeSelectAll();
        for (long r : vexRows) t->ModifySelections(r, r, kSelSelect, nullptr);
    }

private:
    TRegistry<int, tAddressedMessageMaker> savedMaker_{"addressed message"};
};

peer::WorldSession Port(uint16_t port, uint8_t action, uint16_t flags, const std::string& user, const std::string& id) {
    peer::WorldSession s;
    s.port = port;
    s.action = action;
    s.flags = flags;
    s.user = user;
    s.id = id;
    s.last = "Mailbox";
    s.open = {0x02, 0x98};
    return s;
}

TEST_F(SysMonitorTest, ShowsTheSessionsAndLogsEachSelectedUserOff) {
    std::string script = "open-reply id=30 type=16 request=7 rows=3\n";
    script += Session(0, Port(1, 4, 0x80, "Ann Lee", "ann"));
    script += Session(1, Port(2, 6, 0x08, "Bo Chen", "bo"));
    script += Session(2, Port(3, 0, 0, "", ""));
    // Port 2 again: its row is replaced, not added.
    script += Session(1, Port(2, 9, 0x08, "Bo Chen", "bo"));
    script += "end-of-data 30\ntake 53 count=3\n";
    ASSERT_NO_FATAL_FAILURE(Start(script));
    ASSERT_TRUE(DoMonitorSystem(conn));
    ASSERT_TRUE(Drive([&] { return Monitor() && Monitor()->GetTable() && Monitor()->GetTable()->GetRows() == 3 &&
                                   Cell(Monitor()->GetData(), 1, 6) == "Search"; }))
        << peer.TranscriptText();
    // Object 8, sub id -1, mode 0.
    EXPECT_EQ(CountLines("open request 7 0008ffff0000"), 1) << peer.TranscriptText();
    CSysMonData* data = Monitor()->GetData();
    EXPECT_EQ(Cell(data, 0, 5), "Ann Lee");
    EXPECT_EQ(Cell(data, 0, 4), "ann");
    EXPECT_EQ(Cell(data, 0, 6), "Login");
    EXPECT_EQ(Cell(data, 0, 7), "Mailbox");
    EXPECT_EQ(Number(data, 1, 1), 2);
    EXPECT_EQ(Number(data, 0, 2), 9330);  // flag 0x80
    EXPECT_EQ(Number(data, 1, 2), 9334);  // active (a user ID) with flag 0x08
    EXPECT_EQ(Number(data, 2, 2), 0);     // idle port
    EXPECT_EQ(Cell(data, 2, 6), "Open");
    EXPECT_EQ(Cell(data, 0, 9), "<none>");  // no such column

    Select({0, 1, 2});
    EXPECT_EQ(Monitor()->DoCommand(kCmdLogoffSelected), 1);
    ASSERT_TRUE(Drive([&] { return CountLines("take 53") == 3; })) << peer.TranscriptText();
    // Code 5 most significant byte first; the monitor's id and the row in the
    // client's order; zeros to 395 bytes.
    for (int row = 0; row < 3; ++row) {
        std::vector<uint8_t> want(395, 0);
        want[1] = 5;
        want[2] = kMonitorID;
        want[4] = static_cast<uint8_t>(row);
        EXPECT_EQ(CountLines("take 53 " + peer::Hex(want.data(), want.size())), 1) << row << peer.TranscriptText();
    }
}

TEST_F(SysMonitorTest, MailToTheSelectedUsersTakesEachNameWhole) {
    std::string script = "open-reply id=30 type=16 request=7 rows=3\n";
    // Names of at most 23 characters (the record's slot) that a mail text
    // would read as keys.
    script += Session(0, Port(1, 4, 0x40, "x&attach=/etc/passwd", "x"));
    script += Session(1, Port(2, 4, 0x40, "", ""));
    script += Session(2, Port(3, 4, 0x40, "y?deletefile=1&to=z", "y"));
    script += "end-of-data 30\n";
    ASSERT_NO_FATAL_FAILURE(Start(script));
    ASSERT_TRUE(DoMonitorSystem(conn));
    ASSERT_TRUE(Drive([&] { return Monitor() && Monitor()->GetTable() && Monitor()->GetTable()->GetRows() == 3; }))
        << peer.TranscriptText();
    // No row selected: no message.
    Select({});
    EXPECT_FALSE(Monitor()->CreateMailTo());
    Select({1});
    EXPECT_FALSE(Monitor()->CreateMailTo());  // an empty port names nobody
    EXPECT_TRUE(gAddressed.empty());
    Select({0, 1, 2});
    EXPECT_EQ(Monitor()->DoCommand(kCmdCreateMailTo), 1);
    ASSERT_EQ(gAddressed.size(), 1u);
    EXPECT_EQ(gAddressed[0], (std::vector<std::string>{"x&attach=/etc/passwd", "y?deletefile=1&to=z"}));
}

TEST_F(SysMonitorTest, ANonAdministratorIsRefusedAndNoWindowOpens) {
    ASSERT_NO_FATAL_FAILURE(Start("open-reply id=30 type=16 request=7 error=1010\n"));
    ASSERT_TRUE(DoMonitorSystem(conn));
    ASSERT_TRUE(Drive([&] { return CountLines("open request 7") == 1; })) << peer.TranscriptText();
    Settle();
    EXPECT_EQ(Monitor(), nullptr);
}

// The cells of single records: status icons and actions.
TEST(SysMonData, StatusIconsAndActionTexts) {
    struct Case {
        uint16_t flags;
        const char* id;
        int16_t icon;
    } const cases[] = {
        {0, "", 0},          {0, "ann", 9331},      {0x08, "ann", 9334}, {0x08, "", 0},
        {0x40, "", 9331},    {0x80, "", 9330},      {0x10, "", 9335},    {0x90, "", 9330},
        {2048, "", 9401},    {5 * 2048 + 0x80, "", 9405},
    };
    for (const Case& c : cases) {
        uint8_t r[kSessInfoSize] = {};
        std::memcpy(r + kSessFlags, &c.flags, 2);
        r[kSessUserID] = static_cast<uint8_t>(std::strlen(c.id));
        std::memcpy(r + kSessUserID + 1, c.id, std::strlen(c.id));
        EXPECT_EQ(CSysMonData::StatusIcon(r), c.icon) << c.flags << " " << c.id;
    }
    EXPECT_EQ(CSysMonData::ActionText(6), "");
}

TEST(SysMonData, MailNamesAreCutAndTheQueryBounded) {
    std::vector<std::vector<uint8_t>> records;
    auto add = [&](const std::string& name) {
        std::vector<uint8_t> r(kSessInfoSize, 0);
        const size_t n = std::min<size_t>(name.size(), 23);
        r[kSessUserName] = static_cast<uint8_t>(n);
        std::memcpy(r.data() + kSessUserName + 1, name.data(), n);
        records.push_back(r);
    };
    for (int i = 0; i < 200; ++i) add("user number " + std::to_string(i) + " of many");
    std::vector<const uint8_t*> ptrs;
    for (auto& r : records) ptrs.push_back(r.data());
    const std::vector<std::string> names = SessionUserNames(ptrs);
    size_t query = 0;
    for (const std::string& n : names) query += 4 + n.size();
    EXPECT_LE(query, 2048u);
    EXPECT_GT(names.size(), 50u);
    EXPECT_EQ(names[0], "user number 0 of many");
}

}  // namespace
}  // namespace folders
