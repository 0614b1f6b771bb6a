// Splitting repeating meetings on the server: each stretch of occurrences to
// remove opens its item for writing, writes the first occurrence removed and
// the first one kept, and closes the item with the option that has the server
// cut the series; the peer's own decoder reads the writes back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/clientobject.h"
#include "folders/calendardelete.h"
#include "tests/folders/admin_fixture.h"
#include "tests/peer/peer_calendar.h"
#include "tests/peer/peer_records.h"

using namespace folders;

namespace {

constexpr int16_t kCalendarID = 21;

// The calendar folder as the connection holds it once open.
class OpenFolder : public CQVObject {
public:
    OpenFolder(CQVConnObject* conn, int16_t id) : CQVObject(conn) { fObjID = id; }
};

std::vector<uint8_t> Bytes(const std::string& hex) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    return out;
}

class DeleteSplitterTest : public admintest::AdminPeerTest {
protected:
    void TearDown() override {
        if (folder) folder->RemoveListener(&window);
        delete folder;
        folder = nullptr;
        AdminPeerTest::TearDown();
    }
    void Start(const std::string& rest) { AdminPeerTest::Start(0, rest); }
    void OpenCalendar() {
        folder = new OpenFolder(conn, kCalendarID);
        // A window stays on the folder whatever the splitter does.
        folder->AddListener(&window, folder);
    }
    // The requests of one code the peer took, as bytes, in order.
    std::vector<std::vector<uint8_t>> Taken(int code) {
        std::vector<std::vector<uint8_t>> out;
        const std::string prefix = "take " + std::to_string(code) + " ";
        for (const std::string& l : peer.Transcript())
            if (l.rfind(prefix, 0) == 0) out.push_back(Bytes(l.substr(prefix.size())));
        return out;
    }
    // The special open of a row of the calendar for writing field data: the
    // container and row, flag 8 in the client's byte order at 6 (the rest
    // of the record is zeros).
    static std::string OpenForWriting(int row) {
        const uint8_t want[8] = {0, kCalendarID, static_cast<uint8_t>(row >> 8), static_cast<uint8_t>(row), 0, 0, 8, 0};
        return "open request 63 " + peer::Hex(want, sizeof want);
    }
    // Whether every special open carried nothing but zeros after its flags.
    bool OpensEndInZeros() {
        for (const std::string& l : peer.Transcript())
            if (l.rfind("open request 63 ", 0) == 0 && l.find_first_not_of('0', 16 + 16) != std::string::npos) return false;
        return true;
    }

    OpenFolder* folder = nullptr;
    CQVPObjListener window;
};

TEST_F(DeleteSplitterTest, EachStretchIsWrittenIntoItsItemAndClosedForTheSplitLastRecordFirst) {
    // The open replies name the item opened (ids 60 and 61) and its row.
    ASSERT_NO_FATAL_FAILURE(Start(
        "open-reply reply=63 id=60 type=12 container=21 row=7\n"
        "take 9 count=2\n"
        "take 12\n"
        "open-reply reply=63 id=61 type=12 container=21 row=3\n"
        "take 9 count=2\n"
        "take 12\n"));
    OpenCalendar();
    auto* splitter = new CDeleteSplitter(folder, {{3, 1000000, 1086400}, {7, 2000000, 2172800}});
    EXPECT_EQ(splitter->Remaining(), 1);
    ASSERT_TRUE(Drive([&] { return CountLines("take 12") == 2; })) << peer.TranscriptText();

    // The last record first, then the first.
    EXPECT_EQ(CountLines(OpenForWriting(7)), 1) << peer.TranscriptText();
    EXPECT_EQ(CountLines(OpenForWriting(3)), 1) << peer.TranscriptText();
    EXPECT_TRUE(OpensEndInZeros()) << peer.TranscriptText();
    std::vector<std::string> writes;
    for (const std::vector<uint8_t>& r : Taken(9)) {
        const std::string line = peer::CalendarFieldWrite(r);
        writes.push_back(line.substr(0, line.find(" bytes=")));
    }
    EXPECT_EQ(writes, (std::vector<std::string>{
                          "calendar field obj=60 row=0 id=1047 value=2000000",
                          "calendar field obj=60 row=0 id=1001 value=2172800",
                          "calendar field obj=61 row=0 id=1047 value=1000000",
                          "calendar field obj=61 row=0 id=1001 value=1086400",
                      }));
    // Each item closes with option 3 once its fields are written.
    const std::vector<std::vector<uint8_t>> closes = Taken(12);
    ASSERT_EQ(closes.size(), 2u);
    for (size_t i = 0; i < closes.size(); ++i) {
        ASSERT_GE(closes[i].size(), 3u);
        EXPECT_EQ(closes[i][0] << 8 | closes[i][1], 60 + static_cast<int>(i));
        EXPECT_EQ(closes[i][2], 3);
    }
    EXPECT_TRUE(conn->reported.empty());
    // Done, it leaves the folder to its window (it goes at the idle pass
    // after its last close).
    EXPECT_TRUE(Drive([&] { return folder->CountListeners() == 1; })) << folder->CountListeners();
}

TEST_F(DeleteSplitterTest, ARefusedOpenIsReportedAndDropsTheRecordsNotYetDone) {
    ASSERT_NO_FATAL_FAILURE(Start("open-reply reply=63 error=1081 container=21 row=9\n"));
    OpenCalendar();
    new CDeleteSplitter(folder, {{2, 1000000, 1086400}, {9, 2000000, 2172800}});
    ASSERT_TRUE(Drive([&] { return !conn->reported.empty(); })) << peer.TranscriptText();
    Settle();
    EXPECT_EQ(conn->reported, std::vector<int32_t>{1081});
    EXPECT_EQ(CountLines("open request 63"), 1) << peer.TranscriptText();
    EXPECT_EQ(CountLines(OpenForWriting(9)), 1) << peer.TranscriptText();
    EXPECT_EQ(CountLines("take"), 0) << peer.TranscriptText();
    EXPECT_EQ(folder->CountListeners(), 1);
}

TEST_F(DeleteSplitterTest, WithNothingToSplitNothingIsSent) {
    ASSERT_NO_FATAL_FAILURE(Start(""));
    OpenCalendar();
    new CDeleteSplitter(folder, {});
    Settle();
    EXPECT_EQ(CountLines("open request"), 0) << peer.TranscriptText();
    EXPECT_EQ(folder->CountListeners(), 1);
}

}  // namespace
