// Objects opened over a real connection to the test peer: rows reach a view in
// batches, a closed view closes the object on the server exactly once, and
// field values leave in the byte layouts the server reads.

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>

#include "client/clientobject.h"
#include "client/mldatasource.h"
#include "client/openrequest.h"
#include "framework/windows/commandhandler.h"
#include "framework/windows/view.h"
#include "link/zov.h"
#include "platform/display_driver.h"
#include "tests/endtoend/client_fixture.h"

namespace {

using cliente2e::ClientPeerTest;

const std::string kServerObjectLogin = "handshake version=5909\nlogin user=ivy method=0\nlogin-reply version=5909\n";
const std::string kServerObjectSettings = "USERID ivy\nPASSWORD pw\nLEGACYLOGIN 1\n";

// 300 rows of the desktop while the server fills, end of data, then a row
// sent again unchanged; the close comes once, then the logoff.
const std::string kDesktop300Rows =
    "open-reply id=40 type=0 rows=300\n"
    "rows 40 300\n"
    "end-of-data 40\n"
    "rows 40 1 from=5\n"
    "expect 12 00280000\n"
    "logoff\n";

class RecordingView : public CQVPObjListener {
public:
    void NewItems(const int32_t*, int32_t count) override { batches.push_back(count); }
    void ItemHasChanged(int32_t, uint32_t, const tMLItem*) override { ++changes; }
    void AllItemsIn() override { ++allIn; }
    void ObjDataEar(tReplyData*) override { ++objData; }
    std::vector<int32_t> batches;
    int changes = 0, allIn = 0, objData = 0;
};

std::string Hex16(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%04x", v & 0xFFFF);
    return b;
}
std::string Hex32(uint32_t v) {
    char b[12];
    std::snprintf(b, sizeof b, "%08x", v);
    return b;
}
std::string HexBytes(const std::string& s) {
    std::string out;
    char b[4];
    for (unsigned char c : s) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
    }
    return out;
}
// Request 9 for a field of 1000 and above: object, field, index, 0, the
// length of the value with its type word, the type word and the value.
std::string Req9(int obj, int field, int index, int length, int type, const std::string& valueHex) {
    return Hex16(obj) + Hex16(field) + Hex16(index) + "0000" + Hex16(length) + Hex16(type) + valueHex;
}
// Request 10: object, field, index, 32-bit offset, 16-bit length, bytes.
std::string Req10(int obj, int field, int index, uint32_t offset, const std::string& bytes) {
    return Hex16(obj) + Hex16(field) + Hex16(index) + Hex32(offset) + Hex16(static_cast<int>(bytes.size())) +
           HexBytes(bytes);
}

class ServerObjectPeerTest : public ClientPeerTest {
protected:
    void SetUp() override {
        ClientPeerTest::SetUp();
        // The objects are tested without the program's windows.
        ClientObjectViews() = {};
        OpenRequestHooks() = {};
    }
    // Runs the idle loop without moving the clock, so that batches are cut by
    // their size and by the end of data only.
    bool DriveStill(const std::function<bool()>& done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (std::chrono::steady_clock::now() < deadline) {
            CQVConnObject::Idle(3);
            if (done()) return true;
            QvPollDescriptors(1);
        }
        return false;
    }
};

TEST_F(ServerObjectPeerTest, Desktop300RowsComeInBatchesAndTheLastViewClosesTheObjectOnce) {
    StartPeer(kServerObjectLogin + kDesktop300Rows);
    MakeConn(kServerObjectSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    auto* desktop = new CQVObject(conn);
    RecordingView view;
    desktop->AddListener(&view, desktop);
    ASSERT_EQ(desktop->SendObjOpen(40, 0, 0), 0);
    ASSERT_TRUE(DriveStill([&] { return view.allIn > 0; })) << peer.TranscriptText();
    EXPECT_EQ(desktop->GetObjID(), 40);
    EXPECT_EQ(view.batches, (std::vector<int32_t>{256, 44}));
    EXPECT_EQ(view.allIn, 1);
    ASSERT_TRUE(DriveStill([&] { return view.objData == 302; })) << peer.TranscriptText();
    EXPECT_EQ(view.batches.size(), 2u);  // the row sent again unchanged says nothing
    EXPECT_EQ(view.changes, 0);
    EXPECT_EQ(desktop->GetListData()->GetRows(), 300);
    // Objects whose ids stand for nothing open send no close.
    for (int16_t id : {0, -1, -100}) {
        auto* stray = new CQVObject(conn);
        stray->SetObjID(id);
        delete stray;
    }
    // The view leaves: one close for object 40; the object goes on a later
    // idle pass, and says nothing more to the server.
    view.RemoveMeFromList();
    EXPECT_TRUE(desktop->GetIdleDelete());
    ASSERT_TRUE(Drive([&] { return conn->GetNumServObjects() == 0; })) << peer.TranscriptText();
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
    EXPECT_EQ(CountLines("recv 12"), 1) << peer.TranscriptText();
}

TEST_F(ServerObjectPeerTest, FieldValuesLeaveInTheLayoutsTheServerReads) {
    const std::string text228(228, 'a');
    const std::string text229 = std::string(228, 'b') + "c";
    const std::string raw = "\x01\x02\x03\x04\x05";
    std::string script = kServerObjectLogin + "open-reply id=33 type=4\n";
    // 228 bytes of text travel inside request 9; 229 as a 3-byte record and a packet.
    script += "expect 9 " + Req9(33, 1010, 0, 231, 0, "e4" + HexBytes(text228)) + "\n";
    script += "expect 9 " + Req9(33, 1010, 1, 3, 0, "e5") + "\n";
    script += "expect 10 " + Req10(33, 1010, 1, 3, text229) + "\n";
    // 40000 as a 32-bit value; 1000 as a 16-bit one.
    script += "expect 9 " + Req9(33, 1011, 0, 6, 14, Hex32(40000)) + "\n";
    script += "expect 9 " + Req9(33, 1011, 1, 4, 7, Hex16(1000)) + "\n";
    // Raw bytes: a type word, then the bytes in a packet from offset 2.
    script += "expect 9 " + Req9(33, 1012, 0, 2, 122, "") + "\n";
    script += "expect 10 " + Req10(33, 1012, 0, 2, raw) + "\n";
    // A server message box of kind 2 (Yes/No) with nobody to answer: No (3).
    script += "field 33 8012 index=4 text=Delete?\nfield 33 8012 index=4 text=Server\nfield 33 8012 index=4 short=2\n";
    script += "expect 9 " + Req9(33, 8012, 4, 4, 7, Hex16(3)) + "\n";
    script += "expect 12 00210000\nlogoff\n";
    StartPeer(script);
    MakeConn(kServerObjectSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    // Nobody at the display from here on.
    const QvDisplayDriver* old = QvInstallDisplayDriver(&QvNullDisplayDriver());
    auto* obj = new CQVObject(conn);
    ASSERT_EQ(obj->SendObjOpen(33, 0, 0), 0);
    ASSERT_TRUE(Drive([&] { return obj->GetObjID() == 33; })) << peer.TranscriptText();
    EXPECT_EQ(obj->SendFieldDataToServer(1010, 0, text228.data(), 228, 0), 0);
    EXPECT_EQ(obj->SendFieldDataToServer(1010, 1, text229.data(), 229, 0), 0);
    int32_t big = 40000, small = 1000;
    EXPECT_EQ(obj->SendFieldDataToServer(1011, 0, &big, 4, 14), 0);
    EXPECT_EQ(obj->SendFieldDataToServer(1011, 1, &small, 4, 14), 0);
    EXPECT_EQ(obj->SendFieldDataToServer(1012, 0, raw.data(), 5, 122), 0);
    bool answered = Drive([&] { return CountLines("recv 9 len=14 " + Hex16(33) + Hex16(8012)) == 1; });
    QvInstallDisplayDriver(old);
    EXPECT_TRUE(answered) << peer.TranscriptText();
    conn->Disconnect(false);
    delete obj;
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

TEST_F(ServerObjectPeerTest, ACharsetOfZeroFromAServerThatNamesCharsetsEndsAsTheDefault) {
    StartPeer("handshake version=5312\nlogin user=ivy method=0\nlogin-reply version=5312\n"
              "open-reply id=34 type=4 charset=0\nopen-reply id=35 type=4 charset=1252\n"
              "expect 12 00220000\nexpect 12 00230000\nlogoff\n");
    MakeConn(kServerObjectSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    auto* zero = new CQVObject(conn);
    auto* named = new CQVObject(conn);
    zero->SendObjOpen(34, 0, 0);
    named->SendObjOpen(35, 0, 0);
    ASSERT_TRUE(Drive([&] { return named->GetObjID() == 35; })) << peer.TranscriptText();
    EXPECT_EQ(zero->GetServerCharset(), 10000);
    EXPECT_EQ(named->GetServerCharset(), 1252);
    delete zero;
    delete named;
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

// The client connection's part of an open, as a double: a client object
// matched with the open record.
CQVServObject* MakeObject(CQVConnObject* conn, tReplyData* record, CQVOpenSendReply* request) {
    auto* obj = new CQVObject(conn);
    if (obj->RequestMatch(kReqObjOpen, record, request) == 0) return obj;
    delete obj;
    return nullptr;
}

TEST_F(ServerObjectPeerTest, TheCloseParentModifierClosesTheContainerOnceTheNewObjectIsOpenNeverForType6) {
    StartPeer(kServerObjectLogin +
              "open-reply id=50 type=2 rows=2\nrows 50 2\nend-of-data 50\n"
              // Row 0 is of type 6: no close; row 1 closes container 50,
              // which the server confirms.
              "open-reply id=52 type=6\n"
              "open-reply id=51 type=4\n"
              "expect 12 00320000\nsend 140 00000032\n"
              "expect 12 00340000\nexpect 12 00330000\nlogoff\n");
    MakeConn(kServerObjectSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    OpenRequestHooks().openObjectReply = MakeObject;
    auto* folder = new CQVObject(conn);
    RecordingView view;
    folder->AddListener(&view, folder);
    folder->SendObjOpen(50, 0, 0);
    ASSERT_TRUE(Drive([&] { return view.allIn == 1; })) << peer.TranscriptText();
    std::vector<CQVServObject*> opened;
    for (int row : {0, 1}) {
        gEvent.shift = 1;
        auto* req = new CQVOpenSendReply(conn);
        tMLItem item;
        ASSERT_EQ(folder->GetListData()->GetMLItem(row, &item), 0);
        req->IOpenSendReply(row == 0 ? 6 : 4, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
        gEvent.shift = 0;
        ASSERT_EQ(req->OpenMLItem(item, kReqObjOpen), 0);
        // The caller that waits deletes the request itself.
        req->ClearDispose();
        ASSERT_TRUE(Drive([&] { return req->GetOpenedQVServObject() != nullptr; })) << peer.TranscriptText();
        opened.push_back(req->GetOpenedQVServObject());
        delete req;
    }
    ASSERT_TRUE(Drive([&] { return folder->GetObjID() == -1; })) << peer.TranscriptText();
    for (CQVServObject* o : opened) delete o;
    folder->RemoveListener(&view);
    ASSERT_TRUE(Drive([&] { return conn->GetNumServObjects() == 0; })) << peer.TranscriptText();
    OpenRequestHooks() = {};
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

// Takes the select command an open object's window would take.
class SelectingView : public CQVPObjListener {
public:
    int DoCommandEar(int command, intptr_t) override {
        if (command == kCmdSelectObject) ++selects;
        return command == kCmdSelectObject;
    }
    int selects = 0;
};

// A thread open (request 63) and an open by path (request 68) are answered
// with the container and row of the object opened; opening an object that is
// open already (reply 62) brings its window forward instead of opening again.
TEST_F(ServerObjectPeerTest, SpecialAndPathOpensTakeTheirRowFromTheReplyAndAnOpenObjectIsSelected) {
    StartPeer(kServerObjectLogin +
              "open-reply id=70 type=2 rows=2\nrows 70 2\nend-of-data 70\n"
              "open-reply id=71 type=4 sub=3 reply=63 container=70 row=1\n"
              "open-reply id=71 type=4 reply=62\n"
              "open-reply id=72 type=4 reply=68 container=70 row=0\n"
              "take 12 count=3\nlogoff\n");
    MakeConn(kServerObjectSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    OpenRequestHooks().openObjectReply = MakeObject;
    auto* folder = new CQVObject(conn);
    RecordingView view;
    folder->AddListener(&view, folder);
    folder->SendObjOpen(70, 0, 0);
    ASSERT_TRUE(Drive([&] { return view.allIn == 1; })) << peer.TranscriptText();
    auto open = [&](int row, int requestCode, bool thread) -> CQVServObject* {
        auto* req = new CQVOpenSendReply(conn);
        tMLItem item;
        EXPECT_EQ(folder->GetListData()->GetMLItem(row, &item), 0);
        req->IOpenSendReply(4, nullptr, nullptr, nullptr, 0, nullptr, 0, 0);
        req->SetThread(thread);
        EXPECT_EQ(req->OpenMLItem(item, requestCode), 0);
        req->ClearDispose();
        bool done = Drive([&] { return req->GetOpenedQVServObject() != nullptr; });
        EXPECT_TRUE(done) << peer.TranscriptText();
        CQVServObject* got = req->GetOpenedQVServObject();
        delete req;
        return got;
    };
    auto* thread = static_cast<CQVObject*>(open(1, kReqObjOpen, true));
    ASSERT_NE(thread, nullptr);
    // The special open names the row and asks for the thread (flag 4 at byte 6).
    EXPECT_EQ(CountLines("open request 63 0046000100000400"), 1) << peer.TranscriptText();
    EXPECT_EQ(thread->GetObjID(), 71);
    EXPECT_EQ(thread->GetOwnItem().fContainerID, 70);
    EXPECT_EQ(thread->GetOwnItem().fIndex, 1);
    EXPECT_EQ(thread->GetOwnItem().fEntry.objType, 4);
    EXPECT_EQ(thread->GetOwnItem().fEntry.subType, 3);
    SelectingView window;
    thread->AddListener(&window, thread);
    EXPECT_EQ(open(1, kReqObjOpen, false), thread);
    EXPECT_EQ(window.selects, 1);
    auto* byPath = static_cast<CQVObject*>(open(0, 68, false));
    ASSERT_NE(byPath, nullptr);
    EXPECT_EQ(byPath->GetObjID(), 72);
    EXPECT_EQ(byPath->GetOwnItem().fContainerID, 70);
    EXPECT_EQ(byPath->GetOwnItem().fIndex, 0);
    window.RemoveMeFromList();
    delete byPath;
    folder->RemoveListener(&view);
    ASSERT_TRUE(Drive([&] { return conn->GetNumServObjects() == 0; })) << peer.TranscriptText();
    OpenRequestHooks() = {};
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

// Records what an upload shows on a view's fill bar.
class FillBarView : public CView {
public:
    void SetFillEnable(int on) override { steps.push_back(on ? "on" : "off"); }
    void SetFillIndicator(int16_t current, int16_t maximum) override {
        steps.push_back(std::to_string(current) + "/" + std::to_string(maximum));
    }
    std::vector<std::string> steps;
};

// A buffer sent with a view goes out packet by packet while the view's fill
// bar counts the packets; the bar is switched off at the end.
TEST_F(ServerObjectPeerTest, AnUploadWithAViewAdvancesItsFillBarPerPacket) {
    StartPeer(kServerObjectLogin + "open-reply id=36 type=4\ntake 10 count=3\nexpect 12 00240000\nlogoff\n");
    MakeConn(kServerObjectSettings);
    ASSERT_EQ(conn->Connect(false), 0);
    ASSERT_TRUE(LoggedIn()) << peer.TranscriptText();
    auto* obj = new CQVObject(conn);
    ASSERT_EQ(obj->SendObjOpen(36, 0, 0), 0);
    ASSERT_TRUE(Drive([&] { return obj->GetObjID() == 36; })) << peer.TranscriptText();
    const int32_t packet = std::min<int32_t>(ZOVPacketSize(conn->GetLCB()), kZOVMaxRecord - 12);
    ASSERT_GT(packet, 0);
    const std::string bytes(static_cast<size_t>(3 * packet), 'z');
    FillBarView view;
    EXPECT_EQ(obj->SendBufferToServerWithFillBar(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                 static_cast<int32_t>(bytes.size()), 0, 1020, 0, false, &view),
              3 * packet);
    EXPECT_EQ(view.steps, (std::vector<std::string>{"on", "1/3", "2/3", "3/3", "off"}));
    ASSERT_TRUE(Drive([&] { return CountLines("take 10") == 3; })) << peer.TranscriptText();
    // The third packet starts where the second ended.
    EXPECT_EQ(CountLines("take 10 " + Hex16(36) + Hex16(1020) + "0000" + Hex32(2 * packet)), 1)
        << peer.TranscriptText();
    delete obj;
    conn->Disconnect(false);
    EXPECT_EQ(peer.Wait(), 0) << peer.TranscriptText();
}

}  // namespace
