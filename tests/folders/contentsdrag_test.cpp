// Drags over a container pane: the phases a redirector goes through (hover
// opening, a dragged directory name refused), the 24-byte move record, and,
// over a folder opened from the test peer, drops that the table's command 340
// turns into move, copy and link requests and new URL items, as the peer
// receives them. The table also bundles its selected rows into a parcel.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "client/clientobject.h"
#include "client/dragredirect.h"
#include "client/mldatasource.h"
#include "client/objparcel.h"
#include "client/openrequest.h"
#include "folders/messagelist.h"
#include "folders/messagelisttable.h"
#include "foundation/handles.h"
#include "foundation/resfile.h"
#include "framework/graphics/drawing.h"
#include "framework/windows/app.h"
#include "platform/clock.h"
#include "platform/resources.h"
#include "tests/client/conn_test_support.h"
#include "tests/endtoend/client_fixture.h"
#include "tests/harness/recording_app.h"
#include "tests/peer/peer_records.h"

namespace folders {
namespace {

// A parcel of URL texts (kind 15 only, optionally with names).
class URLParcel : public CParcel {
public:
    // Takes the list by value and moves it in, so the parcel owns its texts and a caller may pass
    // a temporary list.
    explicit URLParcel(std::vector<std::string> urls) : urls_(std::move(urls)) {}
    int32_t GetItemCount() override { return static_cast<int32_t>(urls_.size()); }
    int GetData(int32_t item, TQHandle handle, int32_t type) override {
        // The checks run in order: index first, then kind, so a bad index answers
        // kParcelNoSuchItem whatever kind was asked for.
        if (item < 0 || item >= GetItemCount()) return kParcelNoSuchItem;
        if (type != dtURL) return kParcelNoSuchKind;
        // A null handle turns the call into a question: 0 says the item has this kind, and nothing
        // is copied.
        if (!handle) return 0;
        const std::string& u = urls_[static_cast<size_t>(item)];
        return TQPtrToXHandle(u.data(), handle, static_cast<uint32_t>(u.size()));
    }

private:
    std::vector<std::string> urls_;
};

// A redirector without a pane that records what its hooks were asked.
class RecordingRedirector : public CDragRedirector {
public:
    // Nothing is opened here; the target is noted and subRow is dropped, so a test can count the
    // hover openings and see where they pointed.
    void DrillIntSubObject(int16_t target, int16_t subRow) override { drills.push_back(target); }
    std::vector<int16_t> drills;
};

// Drives a redirector directly, with no pane and no peer. Time comes from the fake clock and
// stands still until a test calls Ticks, which makes the hover waits exact.
class DragPhasesTest : public ::testing::Test {
protected:
    void SetUp() override {
        QvClockUseFake(true);
        QvClockSetFake(1000000);
        folder = new CQVObject(&conn);
        folder->IQVObject(2, 40, 0x0C, 1252);
        // The null stands for the pane; 40 is the target that DrillIntSubObject is later expected
        // to receive.
        redirector.InitDragRedirector(&conn, nullptr, 40);
    }
    void TearDown() override {
        delete folder;
        // This flag is global and outlives the redirector, so a test that stops halfway through a
        // directory drag must not leave it set for the next one.
        gDirectoryDrag = 0;
        QvClockUseFake(false);
    }
    // One tick is 16 units of the fake clock, so a wait of 75 ticks advances it by 1200.
    static void Ticks(uint32_t n) { QvClockAdvance(n * 16); }

    clienttest::TestConn conn;
    CQVObject* folder = nullptr;
    RecordingRedirector redirector;
};

// Both cases walk the same path: at exactly the wait nothing opens, one tick later the container
// does. The wait must therefore be exceeded, not just reached.
TEST_F(DragPhasesTest, RestingOnAContainerOpensItAfter75TicksOr8WithAlt) {
    URLParcel parcel({"http://quenvar.example/"});
    struct Case {
        long flags;
        uint32_t wait;
    };
    for (const Case& c : {Case{0, kDrillTicks}, Case{kDragAltKey, kDrillTicksAlt}}) {
        // The redirector is shared by the two cases, so the openings noted in the first would
        // spoil the counts of the second.
        redirector.drills.clear();
        redirector.HandleDragAction(kDragEnter, c.flags, {10, 10}, &parcel);
        Ticks(c.wait);
        redirector.HandleDragAction(kDragOver, c.flags, {10, 10}, &parcel);
        EXPECT_TRUE(redirector.drills.empty()) << "not yet after " << c.wait;
        Ticks(1);
        // One pixel of drift in each direction from (10, 10) still counts as resting, so this call
        // opens the container.
        redirector.HandleDragAction(kDragOver, c.flags, {11, 11}, &parcel);
        EXPECT_EQ(redirector.drills, std::vector<int16_t>{40});
        // Moving 2 pixels starts the wait again.
        Ticks(c.wait + 1);
        // Time enough has passed, but the pointer went from x 11 to 13, so this call restarts the
        // wait and the count stays at 1.
        redirector.HandleDragAction(kDragOver, c.flags, {13, 11}, &parcel);
        EXPECT_EQ(redirector.drills.size(), 1u);
        Ticks(c.wait + 1);
        // A one-pixel move after a full new wait: the container opens a second time within the
        // same drag.
        redirector.HandleDragAction(kDragOver, c.flags, {13, 12}, &parcel);
        EXPECT_EQ(redirector.drills.size(), 2u);
        EXPECT_EQ(redirector.HandleDragAction(kDragLeave, c.flags, {13, 12}, &parcel), 4);
    }
}

// The refusal is decided on entry and remembered for the rest of the drag; kDragLeave clears it,
// and the next drag is judged afresh.
TEST_F(DragPhasesTest, ADirectoryNameIsRefusedUntilTheDragLeaves) {
    QVObjParcel names(&conn);
    tQVPrclData name;
    name.fContainerID = 7;
    name.fEntry.objType = 7;
    name.fSourceObj = folder;
    ASSERT_EQ(names.AddQVObject(name), 0);
    EXPECT_EQ(redirector.HandleDragAction(kDragEnter, kDragCopy, {5, 5}, &names), kDragResultFailure);
    EXPECT_EQ(redirector.HandleDragAction(kDragOver, kDragCopy, {5, 5}, &names), kDragResultFailure);
    URLParcel urls({"http://quenvar.example/"});
    // The parcel is swapped in mid-drag for one that would be accepted. It is still refused, which
    // shows the answer comes from the remembered state and not from looking at the parcel again.
    EXPECT_EQ(redirector.HandleDragAction(kDragOver, kDragCopy, {5, 5}, &urls), kDragResultFailure);
    EXPECT_EQ(redirector.HandleDragAction(kDragLeave, kDragCopy, {5, 5}, &names), 4);
    EXPECT_EQ(gDirectoryDrag, 0);
    EXPECT_EQ(redirector.HandleDragAction(kDragEnter, kDragCopy, {5, 5}, &urls), kDragResultCopy);
}

// The record is twelve 16-bit words, 24 bytes. Words 0 to 3 name the source container and row and
// the target container and row; words 5 and 6 take the vertical and then the horizontal position.
TEST(MoveRecord, RowsOfContainersAndAttachmentsFillTheirOwnFields) {
    tQVPrclData row;
    row.fContainerID = 40;
    row.fIndex = 5;
    int16_t r[12];
    FillMoveRecord(r, row, true, 41, 2, 30, 72);
    EXPECT_EQ(std::vector<int16_t>(r, r + 12), (std::vector<int16_t>{40, 5, 41, 2, 1, 30, 72, 0, 0, 0, -1, 0x7FFF}));
    FillMoveRecord(r, row, false, 41, -1, 0, 0);
    // With false, word 1 holds -1 and the row's index 5 appears in word 10 instead; the last word
    // changes from 0x7FFF to -1.
    EXPECT_EQ(std::vector<int16_t>(r, r + 12), (std::vector<int16_t>{40, -1, 41, -1, 0, 0, 0, 7, 0, 0, 5, -1}));
}

// A trailing slash does not count as an empty last component, so "a/b/" gives "b". Text without a
// slash is its own name, and empty text stays empty.
TEST(MoveRecord, DroppedURLTextIsNamedAfterItsLastComponent) {
    EXPECT_EQ(URLTextName("http://quenvar.example/a/b/"), "b");
    EXPECT_EQ(URLTextName("http://quenvar.example/a/page.html"), "page.html");
    EXPECT_EQ(URLTextName("mailto:ann"), "mailto:ann");
    EXPECT_EQ(URLTextName(""), "");
}

// ---------------------------------------------------------------------------
// Over a folder from the peer.

using cliente2e::ClientPeerTest;

// The peer scripts spell this id out as "id=40" and, in hex, as 0028, so changing it here means
// changing those strings too.
constexpr int16_t kFolderID = 40;
// The view hook is a plain function with no fixture to write to, so the window it makes is handed
// to the tests through this global.
CMessageList* gWindow = nullptr;

int MakeWindow(CQVObject* object, int, tReplyData* reply, CQVSendReply* request) {
    gWindow = new CMessageList;
    return gWindow->IMessageList(object, request, reply);
}

// The record as the wire carries it (big-endian words).
std::string WireHex(const std::vector<int16_t>& words) {
    std::vector<uint8_t> bytes;
    for (int16_t w : words) {
        // High byte first: 40 becomes 00 28 and -1 becomes ff ff.
        bytes.push_back(static_cast<uint8_t>(static_cast<uint16_t>(w) >> 8));
        bytes.push_back(static_cast<uint8_t>(w));
    }
    return peer::Hex(bytes.data(), bytes.size());
}

// The folder's close and the end of the session.
const std::string kClose = "expect 12 00280000\nlogoff\n";

// The server's side of a new URL item: the create answered with row `row` of
// container 42, the row, the open of it as object `id`, its URL text and its
// close.
std::string NewURLItem(int row, int id) {
    char text[400];
    // Raw payloads take hex and the script's own commands take decimal, so both numbers appear in
    // two forms: id 60 is "id=60" in the open reply and 003c in the close. The payloads have room
    // for two digits, which limits row and id to 255.
    std::snprintf(text, sizeof text,
                  "expect 13\nsend 141 0000002a000000%02x\nrows 42 1 from=%d type=17 status=0x8000\n"
                  "open-reply id=%d type=17\nend-of-data %d\nexpect 9\nexpect 10\nexpect 12 00%02x0000\n",
                  row, row, id, id, id);
    return text;
}

// Opens a real folder window over a connection to the scripted peer. A test calls Start with the
// rest of the script, drags with Drop, and ends with Finish, which checks that the peer saw its
// script through.
class ContentsDragTest : public ClientPeerTest {
protected:
    void SetUp() override {
        ClientPeerTest::SetUp();
        ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
        savedRes_ = gpAppResFile;
        program_ = new CWinResFile;
        ASSERT_EQ(program_->IByInstance(QvProgramInstance()), 0);
        gpAppResFile = program_;
        // Both hook tables are global. Clearing them first leaves the message list as the one view
        // set here, whatever an earlier test installed.
        ClientObjectViews() = {};
        ClientObjectViews().makeMessageList = MakeWindow;
        OpenRequestHooks() = {};
        gWindow = nullptr;
    }
    void TearDown() override {
        delete other;
        other = nullptr;
        // The folder belongs to the connection, so it goes before the base class's TearDown. After
        // Finish it is already null and this does nothing.
        if (conn && folder) delete folder;
        folder = nullptr;
        // The global is pointed back before the file is disposed of, so it does not refer to a
        // dead file in between.
        gpAppResFile = savedRes_;
        if (program_) program_->Dispose();
        program_ = nullptr;
        qvharness::CloseStage();
        ClientObjectViews() = {};
        ClientPeerTest::TearDown();
    }
    // Logs in and opens a conference (40) of rows 0 and 1 messages, 2 a
    // folder and 3 a partly uploaded file; the script goes on with `rest`.
    void Start(const std::string& rest) {
        StartPeer(
            "handshake version=5600\nlogin user=ivy method=0\nlogin-reply version=5600 privileges=0xffffffff\n"
            "open-reply id=40 type=1 sub=0 flags=12 rows=4\n"
            "rows 40 1 from=0 type=4 status=0 name=r0\n"
            "rows 40 1 from=1 type=4 status=0 name=r1\n"
            "rows 40 1 from=2 type=2 status=0 name=Archive\n"
            "rows 40 1 from=3 type=6 status=1024 name=part.bin\n"
            "end-of-data 40\n" +
            rest);
        MakeConn("USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n");
        // Puts the login timeout out of reach, so a stuck login ends at the Drive limit below,
        // which prints the transcript.
        conn->SetLoginTimeout(1u << 30);
        ASSERT_EQ(conn->Connect(false), 0);
        ASSERT_TRUE(Drive([&] { return conn->GetSessionState() == kStateLoggedIn; }, 60000)) << peer.TranscriptText();
        folder = new CQVObject(conn);
        ASSERT_EQ(folder->SendObjOpen(kFolderID, 0, 0), 0);
        // Having the id is not enough: Entry and Middle need the rows, so this also waits for
        // filling to end.
        ASSERT_TRUE(Drive([&] { return folder->GetObjID() == kFolderID && !folder->IsFilling(); }, 60000))
            << peer.TranscriptText();
        ASSERT_NE(gWindow, nullptr);
        table = static_cast<CMessageListTable*>(gWindow->GetUpperList());
        ASSERT_NE(table, nullptr);
        // The row positions and grab points checked by the tests are those of list mode.
        table->DoCommand(kCmdViewList);
    }
    // Row `dsRow` of the folder as a parcel entry held at (4, 10).
    tQVPrclData Entry(long dsRow) const {
        tQVPrclData e;
        e.CopyFrom(*folder->GetListData()->GetMLItemPtr(static_cast<int32_t>(dsRow)));
        // The grab point is taken off the drop point when the move record is filled, so the
        // expected positions subtract the same 4 and 10.
        e.fGrabH = 4;
        e.fGrabV = 10;
        e.fSourceObj = folder;
        return e;
    }
    TQPoint Middle(long dsRow) {
        RECT r{};
        // EXPECT rather than ASSERT, because ASSERT returns without a value and this function must
        // return a point.
        EXPECT_TRUE(table->RowBounds(dsRow, &r));
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    // Enter, over and drop at `at`, then the posted commands; the result of
    // the drop.
    long Drop(CParcel* parcel, long flags, TQPoint at) {
        table->DragAction(kDragEnter, flags, at, parcel);
        table->DragAction(kDragOver, flags, at, parcel);
        const long result = table->DragAction(kDragDrop, flags, at, parcel);
        table->DragAction(kDragLeave, flags, at, parcel);
        // The drop itself just posts a command; the requests go out when it runs. Running it here
        // also means the caller's parcel still exists at that time.
        RunPostedCommands();
        return result;
    }
    void Finish() {
        // Order matters: the script expects the folder's close, command 12, before the logoff, so
        // the folder is deleted while the session is still up.
        delete folder;
        folder = nullptr;
        conn->Disconnect(false);
        EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
    }

    CQVObject* folder = nullptr;
    CMessageListTable* table = nullptr;
    clienttest::TestConn* other = nullptr;

private:
    CResFile* savedRes_ = nullptr;
    CWinResFile* program_ = nullptr;
};

TEST_F(ContentsDragTest, RowsDroppedOnAFolderRowAreMovedCopiedOrLinkedThere) {
    // The records as they must arrive: rows 0 and 1 onto row 2 of the same
    // conference, placed where the pointer let go less where it held them.
    ASSERT_EQ(gLogPixelsX, gLogPixelsY);
    std::vector<std::string> expected;
    ASSERT_NO_FATAL_FAILURE(Start("expect 15\nexpect 15\nexpect 16\nexpect 17\n" + kClose));
    const TQPoint at = Middle(2);
    // Pixels to points, rounded toward zero: at 96 pixels per inch, 120 pixels are 90 points. One
    // scale serves both directions because the two resolutions were asserted equal.
    auto points = [&](int32_t pixels) { return static_cast<int16_t>(pixels * 72 / gLogPixelsY); };
    const int16_t v = points(at.y - 10), h = points(at.x - 4);
    // Just the source row varies. Entry gives the rows the same grab point, so two rows dropped
    // together carry the same position.
    auto record = [&](int16_t row) {
        return WireHex({kFolderID, row, kFolderID, 2, 1, v, h, 0, 0, 0, -1, 0x7FFF});
    };
    struct Case {
        long flags;
        long result;
        std::vector<long> rows;
        int request;
    };
    // Move, copy and link are all allowed in these cases, so the keys decide: none moves, Ctrl
    // copies, Shift links. The first case drags two rows and must send two requests, one per row.
    const std::vector<Case> cases = {
        {kDragMove | kDragCopy | kDragLink, kDragResultMove, {0, 1}, 15},
        {kDragMove | kDragCopy | kDragLink | kDragCtrlKey, kDragResultCopy, {0}, 16},
        {kDragMove | kDragCopy | kDragLink | kDragShiftKey, kDragResultLink, {1}, 17},
    };
    for (const Case& c : cases) {
        QVObjParcel parcel(conn);
        for (long r : c.rows) ASSERT_EQ(parcel.AddQVObject(Entry(r)), 0);
        EXPECT_EQ(Drop(&parcel, c.flags, at), c.result);
        for (long r : c.rows) expected.push_back("recv " + std::to_string(c.request) + " len=24 " + record(static_cast<int16_t>(r)));
    }
    // The link is the last request sent, so once it has arrived the earlier ones are in the
    // transcript too.
    ASSERT_TRUE(Drive([&] { return CountLines("recv 17") == 1; })) << peer.TranscriptText();
    for (const std::string& line : expected) EXPECT_EQ(CountLines(line), 1) << line << "\n" << peer.TranscriptText();
    Finish();
}

TEST_F(ContentsDragTest, ARowOfAnotherServerAndDroppedURLTextBecomeURLItems) {
    ASSERT_NO_FATAL_FAILURE(Start(NewURLItem(7, 60) + NewURLItem(8, 61) + kClose));
    other = new clienttest::TestConn;
    auto* elsewhere = new CQVObject(other);
    elsewhere->IQVObject(2, 77, 0x0C, 1252);
    elsewhere->SetFullPath("Elsewhere", 0);
    // Starts as the Archive row, then takes its container and source object from the other
    // connection, which is what makes it foreign. The name stays and is looked for in the create
    // record.
    tQVPrclData foreign = Entry(2);
    foreign.fContainerID = 77;
    foreign.fSourceObj = elsewhere;
    QVObjParcel parcel(other);
    ASSERT_EQ(parcel.AddQVObject(foreign), 0);
    // Row 0 is a message and not a container, so the new items go into the folder itself, with no
    // target row.
    const TQPoint at = Middle(0);
    // Whatever the keys, a row of another server is linked.
    EXPECT_EQ(Drop(&parcel, kDragMove | kDragCopy | kDragLink, at), kDragResultLink);
    // 003c is object 60, and its close is the last step of the first scripted item. Waiting for it
    // keeps the second drop from overlapping the first.
    ASSERT_TRUE(Drive([&] { return CountLines("recv 12 len=4 003c") == 1; })) << peer.TranscriptText();
    // URL text lands only on a pane that shows more than containers.
    URLParcel urls({"http://quenvar.example/a/b/"});
    // With 0x20 cleared the drop is refused and must send nothing; a stray create would show up in
    // the count of two below.
    table->SetFLAttrs(static_cast<int16_t>(table->GetFLAttrs() & ~0x20));
    EXPECT_EQ(Drop(&urls, kDragCopy, at), kDragResultNone);
    table->SetFLAttrs(static_cast<int16_t>(table->GetFLAttrs() | 0x20));
    EXPECT_EQ(Drop(&urls, kDragCopy, at), kDragResultCopy);
    ASSERT_TRUE(Drive([&] { return CountLines("recv 12 len=4 003d") == 1; })) << peer.TranscriptText();
    // The create records: type 17, the name, sub id 69, the form (70 for a
    // server's row, 69 for other URLs), then container 40 and no row.
    std::vector<std::string> creates;
    // Drops the 15-character prefix and keeps the hex, two digits per byte, so offset 56 below is
    // byte 28 of the record.
    for (const std::string& l : peer.Transcript())
        if (l.rfind("recv 13 len=50 ", 0) == 0) creates.push_back(l.substr(15));
    ASSERT_EQ(creates.size(), 2u) << peer.TranscriptText();
    EXPECT_EQ(creates[0].substr(0, 4), "1100");
    // A length byte and then the text: 07 followed by the seven letters of "Archive".
    EXPECT_EQ(creates[0].substr(4, 16), "0741726368697665") << "the row's name";
    EXPECT_EQ(creates[0].substr(56, 8), "00450046");
    // The record's last four bytes: container 40, then -1 for no row.
    EXPECT_EQ(creates[0].substr(92, 8), "0028ffff");
    EXPECT_EQ(creates[1].substr(4, 4), "0162") << "named after the URL's last component";
    EXPECT_EQ(creates[1].substr(56, 8), "00450045");
    EXPECT_EQ(creates[1].substr(92, 8), "0028ffff");
    delete elsewhere;
    Finish();
}

TEST_F(ContentsDragTest, TheSelectedRowsLeaveAsAParcelWithoutPartlyUploadedFiles) {
    ASSERT_NO_FATAL_FAILURE(Start(kClose));
    for (long v = 0; v < table->GetRows(); ++v) table->GetSetSelection(v, 1, 1);
    QVObjParcel parcel(conn);
    const TQPoint at = Middle(1);
    ASSERT_TRUE(table->BundleParcel(&parcel, at, 0));
    // Four rows are selected, but row 3, the partly uploaded file, is left out.
    ASSERT_EQ(parcel.GetItemCount(), 3);
    std::vector<std::string> names;
    for (int32_t i = 0; i < 3; ++i) {
        const tQVPrclData* e = parcel.Entry(i);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->fSourceObj, folder);
        EXPECT_EQ(e->fSourceView, table);
        // The name is a length byte followed by its characters, so the text starts at +1 and byte
        // 0 gives its size.
        names.emplace_back(reinterpret_cast<const char*>(e->GetObjName() + 1), e->GetObjName()[0]);
        RECT r{};
        ASSERT_TRUE(table->RowBounds(e->fIndex, &r));
        EXPECT_EQ(e->fRect[1], r.top);
        // The pointer is in the middle of row 1, yet the offset is measured from the top of the
        // entry's own row, so it differs from row to row and is negative for a row below the
        // pointer.
        EXPECT_EQ(e->fGrabV, at.y - r.top) << "list mode holds rows by their top";
    }
    EXPECT_EQ(names, (std::vector<std::string>{"r0", "r1", "Archive"}));
    Finish();
}

}  // namespace
}  // namespace folders
