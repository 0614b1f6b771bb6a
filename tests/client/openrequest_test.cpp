// The open request's answers: a read-only open warns once and opens, the end
// of a thread is told, an object already open is selected, and an open
// that gives no object clears the parent row's open mark.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/clientobject.h"
#include "client/mldatasource.h"
#include "client/openrequest.h"
#include "foundation/byteorder.h"
#include "framework/windows/commandhandler.h"
#include "tests/client/conn_test_support.h"
#include "tests/client/list_test_support.h"
#include "tests/support/scripted_display.h"

namespace {

using clienttest::TestConn;

// The client connection's part, as a double: the object is made as a client
// object and matched with the open record.
std::vector<CQVObject*> gMade;
CQVServObject* MakeObject(CQVConnObject* conn, tReplyData* record, CQVOpenSendReply* request) {
    auto* obj = new CQVObject(conn);
    if (obj->RequestMatch(kReqObjOpen, record, request) != 0) {
        delete obj;
        return nullptr;
    }
    gMade.push_back(obj);
    return obj;
}

class SelectEar : public CQVPObjListener {
public:
    int DoCommandEar(int command, intptr_t) override {
        commands.push_back(command);
        return 1;
    }
    std::vector<int> commands;
};

tReplyData OpenReply(int16_t error, int16_t id, uint8_t type) {
    uint8_t wire[36] = {};
    PutBE16(wire, static_cast<uint16_t>(error));
    wire[2] = type;
    PutBE16(wire + 4, static_cast<uint16_t>(id));
    tReplyData r;
    UnpackReply(7, wire, &r, sizeof wire, listtest::kServerVersion);
    return r;
}

class OpenRequestTest : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        gMade.clear();
        OpenRequestHooks().openObjectReply = MakeObject;
        // The opens are tested without the program's windows.
        ClientObjectViews() = {};
        QvClearRecordedMessageBoxes();
        // The container the rows are opened from, with row 2 "Letter".
        parent = new CQVObject(&conn);
        tReplyData open = OpenReply(0, 30, 2);
        ASSERT_EQ(parent->RequestMatch(kReqObjOpen, &open, nullptr), 0);
        peer::ListEntry e;
        e.type = 4;
        e.status = 0x80;
        tReplyData row = listtest::Reply(peer::EncodeFatListInfo({30, 2}, e, {peer::TextField(8010, "Letter")}));
        parent->HandleObjData(&row);
        ASSERT_NE(Row(), nullptr);
    }
    void TearDown() override {
        for (CQVObject* o : gMade) delete o;
        delete parent;
        OpenRequestHooks() = {};
        gEvent.shift = 0;
        gCloseParentObjectOnOpen = 0;
        ListFixture::TearDown();
    }
    tMLItem* Row() { return parent->GetListData()->GetMLItemPtr(2); }
    // A request for row 2 of the container, as the connection would hold it.
    CQVOpenSendReply* Request(const char* url = nullptr) {
        auto* req = new CQVOpenSendReply(&conn);
        req->IOpenSendReply(4, nullptr, nullptr, url, 0, nullptr, 0, 0);
        tMLItem item;
        parent->GetListData()->GetMLItem(2, &item);
        req->OpenMLItem(item, kReqObjOpen);  // nothing goes out: the connection has no link
        return req;
    }
    TestConn conn;
    CQVObject* parent = nullptr;
};

TEST_F(OpenRequestTest, AReadOnlyOpenWarnsOnceAndOpensTheObjectAgainstItsRow) {
    for (int16_t warning : {1084, 1094}) {
        std::unique_ptr<CQVOpenSendReply> req(Request());
        conn.reported.clear();
        tReplyData r = OpenReply(warning, static_cast<int16_t>(warning == 1084 ? 41 : 42), 4);
        req->HandleReply(kReqObjOpen, &r);
        EXPECT_EQ(conn.reported, (std::vector<int32_t>{warning}));
        ASSERT_NE(req->GetOpenedQVServObject(), nullptr);
        auto* obj = static_cast<CQVObject*>(req->GetOpenedQVServObject());
        EXPECT_EQ(obj->GetObjID(), warning == 1084 ? 41 : 42);
        EXPECT_EQ(obj->GetParentID(), 30);
        // The row shows the object open, and read.
        EXPECT_EQ(Row()->fOpenID, obj->GetObjID());
        EXPECT_EQ(Row()->Status() & 0x80, 0);
        EXPECT_TRUE(req->IsDisposing());
    }
}

// Past the end of a thread the user is told ("End of thread.") and nothing
// opens; the row keeps its mark.
TEST_F(OpenRequestTest, TheEndOfAThreadIsToldAndOpensNothing) {
    std::unique_ptr<CQVOpenSendReply> req(Request());
    Row()->fOpenID = 9;
    int beeps = QvMessageBeepCount();
    tReplyData r = OpenReply(1062, 0, 0);
    req->HandleReply(kReqObjOpen, &r);
    EXPECT_EQ(QvMessageBeepCount(), beeps + 1);
    EXPECT_EQ(conn.reported, (std::vector<int32_t>{1062}));
    EXPECT_TRUE(gMade.empty());
    EXPECT_EQ(Row()->fOpenID, 9);
}

TEST_F(OpenRequestTest, AnOpenThatFailsReportsWithoutUserInformationAndClearsTheRowsMark) {
    std::unique_ptr<CQVOpenSendReply> req(Request("zov://ann:secret@host/Letter"));
    Row()->fOpenID = 9;
    gCloseParentObjectOnOpen = 1;
    tReplyData r = OpenReply(1005, 0, 0);
    req->HandleReply(kReqObjOpen, &r);
    EXPECT_EQ(conn.reported, (std::vector<int32_t>{1005}));
    EXPECT_EQ(conn.texts, (std::vector<std::string>{"zov://host/Letter"}));
    EXPECT_EQ(Row()->fOpenID, 0);
    EXPECT_EQ(gCloseParentObjectOnOpen, 0);
    EXPECT_TRUE(gMade.empty());
    // 1068 is not reported.
    std::unique_ptr<CQVOpenSendReply> quiet(Request());
    tReplyData gone = OpenReply(1068, 0, 0);
    quiet->HandleReply(kReqObjOpen, &gone);
    EXPECT_EQ(conn.reported.size(), 1u);
}

TEST_F(OpenRequestTest, AnObjectAlreadyOpenIsSelectedAndOneNoLongerOpenClearsTheRowsMark) {
    auto* open = new CQVObject(&conn);
    tReplyData o = OpenReply(0, 43, 4);
    ASSERT_EQ(open->RequestMatch(kReqObjOpen, &o, nullptr), 0);
    SelectEar ear;
    open->AddListener(&ear, open);
    std::unique_ptr<CQVOpenSendReply> req(Request());
    tReplyData again;
    UnpackReply(62, reinterpret_cast<const uint8_t*>("\0\0\x04\0\0\x2b"), &again, 6, listtest::kServerVersion);
    req->HandleReply(62, &again);
    EXPECT_EQ(ear.commands, (std::vector<int>{kCmdSelectObject}));
    EXPECT_EQ(req->GetOpenedQVServObject(), open);
    // The same for an object closed since: nothing opens, the mark goes.
    Row()->fOpenID = 44;
    std::unique_ptr<CQVOpenSendReply> late(Request());
    tReplyData closed;
    UnpackReply(62, reinterpret_cast<const uint8_t*>("\0\0\x04\0\0\x2c"), &closed, 6, listtest::kServerVersion);
    late->HandleReply(62, &closed);
    EXPECT_EQ(late->GetOpenedQVServObject(), nullptr);
    EXPECT_EQ(Row()->fOpenID, 0);
    open->RemoveListener(&ear);
    delete open;
}

TEST_F(OpenRequestTest, TheCloseParentModifierMarksPlainOpensOfAnythingButType6) {
    struct Case {
        int type;
        void* target;
        int32_t mode;
        int32_t marked;
    };
    int view = 0;
    const Case cases[] = {{4, nullptr, 0, 1}, {6, nullptr, 0, 0}, {4, &view, 0, 0}, {4, nullptr, kOpenNoWindow, 0}};
    for (const Case& c : cases) {
        gEvent.shift = 1;
        gCloseParentObjectOnOpen = 0;
        CQVOpenSendReply req(&conn);
        req.IOpenSendReply(c.type, nullptr, c.target, nullptr, 0, nullptr, c.mode, 0);
        EXPECT_EQ(gCloseParentObjectOnOpen, c.marked) << c.type;
        EXPECT_EQ(req.GetMode(), c.mode ? c.mode : c.target ? kOpenIntoTarget : kOpenNewWindow);
    }
    gEvent.shift = 0;
    gCloseParentObjectOnOpen = 0;
    CQVOpenSendReply plain(&conn);
    plain.IOpenSendReply(4, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
    EXPECT_EQ(gCloseParentObjectOnOpen, 0);
}

}  // namespace
