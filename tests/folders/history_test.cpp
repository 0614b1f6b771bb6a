// The history view over a connection to the test peer: an object's history
// records (object data 21) become rows; a record repeated for a row already
// shown replaces it in place, and the window is titled after the object.
#include <string>
#include <vector>

#include "client/enclosingwind.h"
#include "folders/history.h"
#include "tests/folders/admin_fixture.h"
#include "tests/peer/peer_listrecords.h"
#include "tests/peer/peer_records.h"

namespace folders {
namespace {

constexpr int kHistoryID = 44;

std::string Record(int16_t row, uint8_t kind, uint32_t date, const std::string& name) {
    const std::vector<uint8_t> d = peer::EncodeHistory({kHistoryID, row}, kind, date, name);
    return "send 136 " + peer::Hex(d.data(), d.size()) + "\n";
}

class HistoryTest : public admintest::AdminPeerTest {
protected:
    void SetUp() override {
        AdminPeerTest::SetUp();
        RegisterHistoryView();
    }
    CHistory* History() { return dynamic_cast<CHistory*>(conn->ObjIDToCQVServObject(kHistoryID)); }
    std::string Name(int32_t row) {
        const tMLItem* item = History()->GetRows()->GetMLItemPtr(row);
        ConstStringPtr n = item ? item->GetObjName() : nullptr;
        return n ? std::string(reinterpret_cast<const char*>(n + 1), n[0]) : "<none>";
    }
    uint32_t Date(int32_t row) {
        const tMLItem* item = History()->GetRows()->GetMLItemPtr(row);
        const uint32_t date = item ? item->fEntry.date : 0;
        return date;
    }
    // Sends a request the peer's script waits for before its next step.
    void Step() {
        tReqData r{};
        const int16_t id = kHistoryID;
        std::memcpy(r.bytes, &id, 2);
        ASSERT_EQ(conn->SendZOV(18, &r, false), 0);
    }
};

TEST_F(HistoryTest, RecordsBecomeRowsAndARepeatedRowIsReplacedInPlace) {
    std::string script = "open-reply id=44 type=13 request=7\n";
    script += Record(0, 1, 3000000000u, "Ann Lee") + Record(1, 2, 3000000100u, "Bo Chen") + "end-of-data 44\n";
    // Each step waits for a request 18 (a priority hint) from the test.
    script += "take 18\n" + Record(0, 1, 3000000000u, "Ann Lee");
    script += "take 18\n" + Record(1, 3, 3000000200u, "Bo Chen");
    ASSERT_NO_FATAL_FAILURE(Start(0, script));
    CQVOpenSendReply* open = new CQVOpenSendReply(conn);
    const unsigned char name[] = "\x0cRelease plan";
    open->IOpenSendReply(-1, name, nullptr, nullptr, 0, nullptr, kOpenNewWindow, 0);
    ASSERT_EQ(open->SendObjOpen(5, 2, 0), 0);
    ASSERT_TRUE(Drive([&] { return History() && History()->GetTable() && History()->GetTable()->GetRows() == 2; }))
        << peer.TranscriptText();
    EXPECT_EQ(Name(0), "Ann Lee");
    EXPECT_EQ(Name(1), "Bo Chen");
    EXPECT_EQ(Date(1), 3000000100u);
    char title[256] = {0};
    GetWindowTextA(History()->GetDirectedWind()->GetWindHnd(), title, sizeof title);
    EXPECT_STREQ(title, "History: Release plan");

    // The same record again: nothing changes.
    Settle();
    Step();
    ASSERT_TRUE(Drive([&] { return CountLines("sent 136") == 3; })) << peer.TranscriptText();
    Settle();
    EXPECT_EQ(History()->GetTable()->GetRows(), 2);
    EXPECT_EQ(Name(0), "Ann Lee");
    // A changed record: its row takes it, no row is added.
    Step();
    ASSERT_TRUE(Drive([&] { return Date(1) == 3000000200u; }))
        << peer.TranscriptText();
    EXPECT_EQ(History()->GetTable()->GetRows(), 2);
    EXPECT_EQ(History()->GetRows()->GetRows(), 2);
}

}  // namespace
}  // namespace folders
