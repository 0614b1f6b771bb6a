// The records a folder's contents table sends, as the test peer receives them
// byte for byte: a Control-click on the unread mark marks the row read or
// unread (request 9, attribute 15) or undeletes a deleted row (attribute 48),
// and the view properties' "Default" forgets the stored layout with the
// 14-byte request 11, attribute 20.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/clientobject.h"
#include "client/mldatasource.h"
#include "client/openrequest.h"
#include "folders/messagelist.h"
#include "folders/messagelisttable.h"
#include "foundation/resfile.h"
#include "platform/input.h"
#include "platform/resources.h"
#include "platform/winuser.h"
#include "tests/endtoend/client_fixture.h"
#include "tests/harness/recording_app.h"

namespace folders {
namespace {

using cliente2e::ClientPeerTest;

constexpr int16_t kRecordsFolderID = 40;
CMessageList* gRecordsWindow = nullptr;

int MakeRecordsWindow(CQVObject* object, int, tReplyData* reply, CQVSendReply* request) {
    gRecordsWindow = new CMessageList;
    return gRecordsWindow->IMessageList(object, request, reply);
}

// A conference whose rows are 0 an unread message, 1 a read message, 2 a
// deleted message; the user may change its items on the server (0x20) and
// its layout is saved there (0x40).
class TableRecordsTest : public ClientPeerTest {
protected:
    void SetUp() override {
        ClientPeerTest::SetUp();
        ASSERT_EQ(qvharness::OpenStage()->IApp(0), 0);
        savedRes_ = gpAppResFile;
        program_ = new CWinResFile;
        ASSERT_EQ(program_->IByInstance(QvProgramInstance()), 0);
        gpAppResFile = program_;
        ClientObjectViews() = {};
        ClientObjectViews().makeMessageList = MakeRecordsWindow;
        OpenRequestHooks() = {};
        gRecordsWindow = nullptr;
    }
    void TearDown() override {
        QvInjectKey(VK_CONTROL, false);
        if (conn && folder) delete folder;
        folder = nullptr;
        gpAppResFile = savedRes_;
        if (program_) program_->Dispose();
        program_ = nullptr;
        qvharness::CloseStage();
        ClientObjectViews() = {};
        ClientPeerTest::TearDown();
    }
    void Start(const std::string& rest) {
        StartPeer(
            "handshake version=5600\nlogin user=ivy method=0\nlogin-reply version=5600 privileges=0xffffffff\n"
            "open-reply id=40 type=1 sub=0 flags=0x60 rows=3\n"
            "rows 40 1 from=0 type=4 status=0x80 name=r0\n"
            "rows 40 1 from=1 type=4 status=0 name=r1\n"
            "rows 40 1 from=2 type=4 status=0x10 name=r2\n"
            "end-of-data 40\n" +
            rest + "expect 12 00280000\nlogoff\n");
        MakeConn("USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n");
        conn->SetLoginTimeout(1u << 30);
        ASSERT_EQ(conn->Connect(false), 0);
        ASSERT_TRUE(Drive([&] { return conn->GetSessionState() == kStateLoggedIn; }, 60000)) << peer.TranscriptText();
        folder = new CQVObject(conn);
        ASSERT_EQ(folder->SendObjOpen(kRecordsFolderID, 0, 0), 0);
        ASSERT_TRUE(Drive([&] { return folder->GetObjID() == kRecordsFolderID && !folder->IsFilling(); }, 60000))
            << peer.TranscriptText();
        ASSERT_NE(gRecordsWindow, nullptr);
        table = static_cast<CMessageListTable*>(gRecordsWindow->GetUpperList());
        ASSERT_NE(table, nullptr);
        table->DoCommand(kCmdViewList);
        table->ShowHideDeleted(true);
    }
    // A click with Control held on the unread mark (data column 9) of a row.
    void ControlClickUnreadMark(long dsRow) {
        QvInjectKey(VK_CONTROL, true);
        table->CellClick(TQPoint{10, 10}, 0, table->DSRowToVexRow(dsRow), 0, dsRow, 9);
        QvInjectKey(VK_CONTROL, false);
    }
    uint16_t Status(long dsRow) const {
        return static_cast<uint16_t>(folder->GetListData()->GetMLItemPtr(static_cast<int32_t>(dsRow))->Status());
    }
    void Finish() {
        delete folder;
        folder = nullptr;
        conn->Disconnect(false);
        EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
    }

    CQVObject* folder = nullptr;
    CMessageListTable* table = nullptr;

private:
    CResFile* savedRes_ = nullptr;
    CWinResFile* program_ = nullptr;
};

TEST_F(TableRecordsTest, AControlClickOnTheUnreadMarkSendsTheRowsNewStateOrItsUndelete) {
    // Object 40, the attribute, the row, the new state; four big-endian words.
    ASSERT_NO_FATAL_FAILURE(Start("expect 9 0028000f00000000\n"    // row 0 unread: now read
                                  "expect 9 0028000f00010001\n"    // row 1 read: now unread
                                  "expect 9 0028003000020000\n"    // row 2 deleted: undeleted
                                  "expect 9 0028000f00000001\n"));  // row 0 again: unread again
    ControlClickUnreadMark(0);
    EXPECT_EQ(Status(0) & 0x80, 0);
    ControlClickUnreadMark(1);
    EXPECT_EQ(Status(1) & 0x80, 0x80);
    ControlClickUnreadMark(2);
    ControlClickUnreadMark(0);
    EXPECT_EQ(Status(0) & 0x80, 0x80);
    Finish();
}

TEST_F(TableRecordsTest, DefaultForgetsTheStoredLayoutWithTheFourteenByteRecord) {
    // Object 40, attribute 20, a zero long, -1, a zero long.
    ASSERT_NO_FATAL_FAILURE(Start("expect 11 0028001400000000ffff00000000\n"));
    table->ClearLayoutData();
    Finish();
}

}  // namespace
}  // namespace folders
