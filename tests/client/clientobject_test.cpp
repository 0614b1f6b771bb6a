// A client object opened on a container: rows reach its views in batches,
// unchanged rows say nothing, read marks follow into every container that
// shows the object, the last view leaving sends the object away at idle time,
// and what the server asks of the user (a URL, a message box) is asked.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "client/clientobject.h"
#include "client/lowmemory.h"
#include "client/mldatasource.h"
#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "foundation/dialogs.h"
#include "platform/clock.h"
#include "tests/client/conn_test_support.h"
#include "tests/client/object_test_support.h"
#include "tests/client/list_test_support.h"
#include "tests/support/scripted_display.h"

namespace {

using clienttest::TestConn;

// Records what the object tells its views.
class RecordingView : public CQVPObjListener {
public:
    void NewItems(const int32_t* rows, int32_t count) override {
        batches.push_back(count);
        this->rows.insert(this->rows.end(), rows, rows + count);
    }
    void ItemHasChanged(int32_t row, uint32_t flags, const tMLItem* previous) override {
        changed.push_back(row);
        changeFlags.push_back(flags);
        previousStatus.push_back(previous ? previous->Status() : 0xFFFF);
    }
    void AllItemsIn() override { ++allIn; }
    void QVObjectCloseEar() override {
        ++closes;
        CQVPObjListener::QVObjectCloseEar();
    }
    std::vector<int32_t> batches, rows, changed;
    std::vector<uint32_t> changeFlags;
    std::vector<uint16_t> previousStatus;
    int allIn = 0, closes = 0;
};

// An open reply (reply 7) as the server sends it, unpacked by the link.
tReplyData OpenReply(int16_t id, uint8_t type, uint8_t sub, int16_t rowsA, int16_t rowsB) {
    uint8_t wire[36] = {};
    wire[2] = type;
    wire[3] = sub;
    PutBE16(wire + 4, static_cast<uint16_t>(id));
    PutBE16(wire + 8, static_cast<uint16_t>(rowsA));
    PutBE16(wire + 10, static_cast<uint16_t>(rowsB));
    tReplyData r;
    UnpackReply(7, wire, &r, sizeof wire, listtest::kServerVersion);
    return r;
}

tReplyData Row(int16_t container, int16_t index, const std::string& name, uint16_t status = 0, uint8_t type = 4) {
    peer::ListEntry e;
    e.type = type;
    e.status = status;
    return listtest::Reply(peer::EncodeFatListInfo({container, index}, e, {peer::TextField(8010, name)}));
}

tReplyData EndOfData(int16_t id) {
    uint8_t wire[10] = {};
    PutBE16(wire, static_cast<uint16_t>(id));
    PutBE16(wire + 2, 24);
    PutBE16(wire + 8, 0x8000);
    tReplyData r;
    UnpackReply(8, wire, &r, sizeof wire, listtest::kServerVersion);
    return r;
}

using objtest::TextValue;

std::string gClientObjectLog;
void CaptureClientObjectLog(const char* text) { gClientObjectLog += text; }

class ClientObjectTest : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        // The objects are tested without the program's windows.
        ClientObjectViews() = {};
        QvClockUseFake(true);
        QvClockSetFake(2000000);
        gClientObjectLog.clear();
        old_ = TQSetDebugSink(CaptureClientObjectLog);
        QvClearRecordedMessageBoxes();
    }
    void TearDown() override {
        ClientObjectViews() = {};
        TQSetDebugSink(old_);
        QvClockUseFake(false);
        ListFixture::TearDown();
    }
    // A container opened with `rows` rows to come, with a view.
    CQVObject* OpenContainer(int16_t id, int16_t rows, RecordingView* view, uint8_t type = 2, uint8_t sub = 0) {
        auto* obj = new CQVObject(&conn);
        tReplyData r = OpenReply(id, type, sub, rows, 0);
        EXPECT_EQ(obj->RequestMatch(7, &r, nullptr), 0);
        if (view) obj->AddListener(view, obj);
        return obj;
    }
    void Ticks(int n) { QvClockAdvance(static_cast<DWORD>(16 * n)); }
    TestConn conn;
    TQDebugSink old_ = nullptr;
};

TEST_F(ClientObjectTest, RowsReachTheViewsInBatchesWhileTheServerFills) {
    RecordingView view;
    CQVObject* obj = OpenContainer(21, 300, &view);
    ASSERT_TRUE(obj->IsFilling());
    for (int16_t i = 0; i < 256; ++i) {
        tReplyData r = Row(21, i, "r" + std::to_string(i));
        obj->HandleObjData(&r);
    }
    EXPECT_TRUE(view.batches.empty());  // the batch is full, not yet sent
    for (int16_t i = 256; i < 290; ++i) {
        tReplyData r = Row(21, i, "r" + std::to_string(i));
        obj->HandleObjData(&r);
    }
    EXPECT_EQ(view.batches, (std::vector<int32_t>{256}));
    Ticks(61);  // a row after more than 60 ticks sends what waits
    tReplyData late = Row(21, 290, "r290");
    obj->HandleObjData(&late);
    EXPECT_EQ(view.batches, (std::vector<int32_t>{256, 35}));
    for (int16_t i = 291; i < 300; ++i) {
        tReplyData r = Row(21, i, "r" + std::to_string(i));
        obj->HandleObjData(&r);
    }
    EXPECT_EQ(view.allIn, 0);
    tReplyData end = EndOfData(21);
    obj->HandleObjData(&end);
    EXPECT_EQ(view.batches, (std::vector<int32_t>{256, 35, 9}));
    EXPECT_EQ(view.allIn, 1);
    EXPECT_FALSE(obj->IsFilling());
    ASSERT_EQ(view.rows.size(), 300u);
    for (int32_t i = 0; i < 300; ++i) ASSERT_EQ(view.rows[static_cast<size_t>(i)], i);
    EXPECT_EQ(obj->GetItemsReceived(), 300);
    EXPECT_TRUE(obj->HasAllFieldData());
    // Once filled, each new row goes to the views at once.
    tReplyData more = Row(21, 300, "r300");
    obj->HandleObjData(&more);
    EXPECT_EQ(view.batches.back(), 1);
    obj->RemoveListener(&view);
    delete obj;
}

TEST_F(ClientObjectTest, ARowSentAgainUnchangedSaysNothingAndAChangedOneSaysWhatItWas) {
    RecordingView view;
    CQVObject* obj = OpenContainer(21, 0, &view);
    tReplyData r = Row(21, 0, "same", 0x80);
    obj->HandleObjData(&r);
    EXPECT_EQ(view.batches, (std::vector<int32_t>{1}));
    tReplyData again = Row(21, 0, "same", 0x80);
    obj->HandleObjData(&again);
    EXPECT_EQ(view.batches.size(), 1u);
    EXPECT_TRUE(view.changed.empty());
    tReplyData read = Row(21, 0, "same", 0);
    obj->HandleObjData(&read);
    EXPECT_EQ(view.changed, (std::vector<int32_t>{0}));
    EXPECT_EQ(view.previousStatus, (std::vector<uint16_t>{0x80}));
    EXPECT_EQ(obj->GetItemsReceived(), 1);
    obj->RemoveListener(&view);
    delete obj;
}

TEST_F(ClientObjectTest, ReadingTheOnlyUnreadRowMarksTheRowsShowingTheObjectReadInEveryContainer) {
    RecordingView viewA, viewB, viewX;
    CQVObject* a = OpenContainer(31, 0, &viewA);
    CQVObject* b = OpenContainer(32, 0, &viewB);
    CQVObject* x = OpenContainer(33, 0, &viewX);
    unsigned char inbox[] = "\x05Inbox";
    x->OwnItem().SetObjName(inbox);
    for (CQVObject* parent : {a, b}) {
        tReplyData other = Row(parent->GetObjID(), 0, "Other", 0x80, 2);
        tReplyData row = Row(parent->GetObjID(), 1, "Inbox", 0x80, 2);
        parent->HandleObjData(&other);
        parent->HandleObjData(&row);
    }
    tReplyData read = Row(33, 0, "m0", 0);
    tReplyData unread = Row(33, 1, "m1", 0x80);
    x->HandleObjData(&read);
    x->HandleObjData(&unread);
    viewA.changed.clear();
    viewB.changed.clear();
    x->SetItemStatus(1, nullptr, -3, 2, 1);
    EXPECT_EQ(viewX.changed, (std::vector<int32_t>{1}));
    EXPECT_EQ(viewX.changeFlags, (std::vector<uint32_t>{kItemChanged | kItemChangedByUser}));
    for (CQVObject* parent : {a, b}) {
        EXPECT_EQ(parent->GetListData()->GetMLItemPtr(1)->Status() & 0x80, 0);
        EXPECT_EQ(parent->GetListData()->GetMLItemPtr(0)->Status() & 0x80, 0x80);  // another row stays
    }
    EXPECT_EQ(viewA.changed, (std::vector<int32_t>{1}));
    EXPECT_EQ(viewB.changed, (std::vector<int32_t>{1}));
    // Marking it unread again marks them unread.
    x->SetItemStatus(1, nullptr, -3, 1, 0);
    EXPECT_EQ(a->GetListData()->GetMLItemPtr(1)->Status() & 0x80, 0x80);
    EXPECT_EQ(b->GetListData()->GetMLItemPtr(1)->Status() & 0x80, 0x80);
    for (auto [obj, view] : {std::pair{a, &viewA}, {b, &viewB}, {x, &viewX}}) {
        obj->RemoveListener(view);
        delete obj;
    }
}

class DeletionView : public RecordingView {
public:
    void ItemHasBeenDeleted(int32_t row) override { deleted.push_back(row); }
    std::vector<int32_t> deleted;
};

TEST_F(ClientObjectTest, RepliesAboutRowsMarkThemDeletedOrTakeThemOutAndReportErrors) {
    DeletionView view;
    CQVObject* obj = OpenContainer(45, 0, &view);
    for (int16_t i = 0; i < 3; ++i) {
        tReplyData r = Row(45, i, "m" + std::to_string(i), 0x80);
        obj->HandleObjData(&r);
    }
    auto reply = [&](int code, int16_t error, int16_t row) {
        tReplyData r = clienttest::Reply(error, 45, row);
        obj->HandleReply(code, &r);
    };
    reply(11, 0, 1);  // shown as deleted
    EXPECT_EQ(view.changed, (std::vector<int32_t>{1}));
    EXPECT_EQ(view.previousStatus, (std::vector<uint16_t>{0x80}));
    EXPECT_EQ(obj->GetListData()->GetMLItemPtr(1)->Status() & 0x10, 0x10);
    reply(14, 0, 0);  // taken out
    reply(15, 0, 2);
    EXPECT_EQ(view.deleted, (std::vector<int32_t>{0, 2}));
    EXPECT_EQ(obj->GetListData()->GetMLItemPtr(0), nullptr);
    EXPECT_EQ(obj->GetListData()->GetMLItemPtr(2), nullptr);
    ASSERT_NE(obj->GetListData()->GetMLItemPtr(1), nullptr);
    EXPECT_TRUE(conn.reported.empty());
    reply(14, 1005, 1);  // an error: reported, the row stays
    reply(10, 1213, 0);
    EXPECT_EQ(conn.reported, (std::vector<int32_t>{1005, 1213}));
    EXPECT_NE(obj->GetListData()->GetMLItemPtr(1), nullptr);
    obj->RemoveListener(&view);
    delete obj;
}

// A failed allocation puts the client into its low-memory state: the
// reserve is given back so the allocation goes on, an object filling then
// stops taking data and says so once (4084), and once the reserve can be held
// again the state ends and data is taken again.
TEST_F(ClientObjectTest, AFailedAllocationStopsFillingWithOneReportUntilMemoryIsBack) {
    RecordingView view;
    CQVObject* obj = OpenContainer(46, 3, &view);
    tReplyData first = Row(46, 0, "before");
    obj->HandleObjData(&first);
    InstallLowMemoryHandler();
    std::new_handler handler = std::get_new_handler();
    ASSERT_NE(handler, nullptr);
    GlobErrReported = 0;
    GlobErrCode = GlobMsgCode = 0;
    handler();  // what operator new does when the system refuses memory
    EXPECT_EQ(gLowMemState, 1);
    for (int16_t i = 1; i < 3; ++i) {
        tReplyData r = Row(46, i, "while short");
        obj->HandleObjData(&r);
    }
    EXPECT_EQ(obj->GetListData()->GetMLItemPtr(1), nullptr) << "a row was taken while memory was short";
    EXPECT_EQ(GlobMsgCode, 4084);
    EXPECT_EQ(GlobErrCode, 6001);
    EXPECT_FALSE(obj->IsFilling());
    // Reported once: a later record says nothing more.
    GlobErrReported = 0;
    tReplyData again = Row(46, 2, "still short");
    obj->HandleObjData(&again);
    EXPECT_EQ(GlobErrReported, 0);
    // With the reserve gone, a second failure is a failure.
    EXPECT_THROW(handler(), std::bad_alloc);
    EXPECT_TRUE(RecoverFromLowMemory());
    EXPECT_EQ(gLowMemState, 0);
    EXPECT_FALSE(RecoverFromLowMemory());
    tReplyData after = Row(46, 2, "after");
    obj->HandleObjData(&after);
    EXPECT_NE(obj->GetListData()->GetMLItemPtr(2), nullptr);
    RemoveLowMemoryHandler();
    EXPECT_EQ(std::get_new_handler(), nullptr);
    GlobErrReported = 0;
    GlobErrCode = GlobMsgCode = 0;
    obj->RemoveListener(&view);
    delete obj;
}

TEST_F(ClientObjectTest, TheLastViewLeavingSendsTheObjectAwayAtTheNextIdlePass) {
    RecordingView one, two;
    CQVObject* obj = OpenContainer(41, 0, &one);
    obj->AddListener(&two, obj);
    obj->RemoveListener(&one);
    EXPECT_FALSE(obj->GetIdleDelete());
    two.RemoveMeFromList();
    EXPECT_TRUE(obj->GetIdleDelete());
    EXPECT_EQ(conn.ObjIDToCQVServObject(41), obj);  // not inside the view's own call
    conn.ConnIdle(0);
    EXPECT_EQ(conn.GetNumServObjects(), 0);
}

TEST_F(ClientObjectTest, AnObjectDeletedWithViewsTellsThemAndClearsItsParentRowsOpenMark) {
    RecordingView parentView, view;
    CQVObject* parent = OpenContainer(51, 0, &parentView);
    tReplyData row = Row(51, 3, "Child", 0, 2);
    parent->HandleObjData(&row);
    CQVObject* child = OpenContainer(52, 0, &view);
    child->LinkToParent({51, 3, nullptr}, 0);
    EXPECT_EQ(parent->GetListData()->GetMLItemPtr(3)->fOpenID, 52);
    delete child;
    EXPECT_EQ(view.closes, 1);
    EXPECT_EQ(view.GetObject(), nullptr);
    EXPECT_EQ(parent->GetListData()->GetMLItemPtr(3)->fOpenID, 0);
    parent->RemoveListener(&parentView);
    delete parent;
}

// The window information's counts are unsigned 16-bit: a folder of 32,768
// rows or more sets their top bit, and its rows still reach the views in
// batches, not each alone.
TEST_F(ClientObjectTest, AFolderAnnouncingTheTopBitOfTheCountFillsInBatches) {
    struct Case {
        uint16_t a, b;
    } cases[] = {{32768, 0}, {0, 40000}, {65535, 0}, {30000, 30000}};
    int16_t id = 71;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + "+" + std::to_string(c.b));
        RecordingView view;
        auto* obj = new CQVObject(&conn);
        tReplyData open = OpenReply(id, 2, 0, static_cast<int16_t>(c.a), static_cast<int16_t>(c.b));
        ASSERT_EQ(obj->RequestMatch(7, &open, nullptr), 0);
        obj->AddListener(&view, obj);
        EXPECT_TRUE(obj->IsFilling());
        for (int16_t i = 0; i < 300; ++i) {
            tReplyData r = Row(id, i, "r" + std::to_string(i));
            obj->HandleObjData(&r);
        }
        EXPECT_EQ(view.batches, (std::vector<int32_t>{256}));
        tReplyData end = EndOfData(id);
        obj->HandleObjData(&end);
        EXPECT_EQ(view.batches, (std::vector<int32_t>{256, 44}));
        EXPECT_EQ(view.allIn, 1);
        obj->RemoveListener(&view);
        delete obj;
        ++id;
    }
}

TEST_F(ClientObjectTest, SearchResultsFillAndKeepWideRowsAFolderKeepsNarrowOnes) {
    CQVObject* search = OpenContainer(61, 0, nullptr, 19, 0);
    EXPECT_TRUE(search->IsFilling());
    EXPECT_EQ(search->GetListData()->GetNFatFormsBytes(), 1024);
    CQVObject* folder = OpenContainer(62, 0, nullptr, 2, 0);
    EXPECT_FALSE(folder->IsFilling());
    EXPECT_EQ(folder->GetListData()->GetNFatFormsBytes(), 160);
    delete search;
    delete folder;
}

TEST_F(ClientObjectTest, ARowMarkedToOpenItselfIsOpenedOnce) {
    static std::vector<int16_t> opened;
    opened.clear();
    ClientObjectViews().openItem = [](CQVObject*, const tMLItem& item) { opened.push_back(item.fIndex); };
    CQVObject* obj = OpenContainer(71, 0, nullptr);
    tReplyData plain = Row(71, 0, "plain");
    tReplyData autoOpen = Row(71, 1, "auto", 0x8000);
    obj->HandleObjData(&plain);
    obj->HandleObjData(&autoOpen);
    tReplyData again = Row(71, 1, "auto", 0x8000);
    obj->HandleObjData(&again);
    EXPECT_EQ(opened, (std::vector<int16_t>{1}));
    delete obj;
}

TEST_F(ClientObjectTest, AServerURLIsOpenedOnlyForTheWebAndOnlyAfterAQuestion) {
    CQVObject* obj = OpenContainer(81, 0, nullptr);
    auto send = [&](const std::string& url) {
        std::vector<uint8_t> value = TextValue(url);
        obj->HandleFieldData(8016, 0, value.data(), static_cast<int32_t>(value.size()), 0);
    };
    QvScriptMessageBoxAnswers({IDNO});
    send("http://ann:secret@example.org/page");
    std::vector<QvRecordedBox> boxes = QvRecordedMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find("http://example.org/page"), std::string::npos) << boxes[0].text;
    EXPECT_EQ(boxes[0].text.find("secret"), std::string::npos);
    EXPECT_EQ(boxes[0].type & MB_TYPEMASK, MB_YESNOCANCEL);  // Cancel: no to all of the login's addresses
    EXPECT_EQ(boxes[0].type & MB_DEFMASK, MB_DEFBUTTON2);     // No unless the user says Yes
    EXPECT_EQ(gClientObjectLog, "Server URL not opened: http://example.org/page\n");
    gClientObjectLog.clear();
    for (const char* url : {"file:///etc/passwd", "qvp://x/y", "javascript:alert(1)", "ftp://u:p@h/f"}) send(url);
    EXPECT_EQ(QvRecordedMessageBoxes().size(), 1u);  // nobody is asked
    EXPECT_EQ(gClientObjectLog,
              "Server URL not opened: file:///etc/passwd\nServer URL not opened: qvp://x/y\n"
              "Server URL not opened: javascript:alert(1)\nServer URL not opened: ftp://h/f\n");
    delete obj;
}

TEST_F(ClientObjectTest, AServerMessageBoxShowsTextCaptionAndButtonsOfItsKind) {
    CQVObject* obj = OpenContainer(91, 0, nullptr);
    auto text = [&](const std::string& s) {
        std::vector<uint8_t> v = TextValue(s);
        obj->HandleFieldData(8012, 4, v.data(), static_cast<int32_t>(v.size()), 0);
    };
    auto kind = [&](int16_t k) {
        int16_t v[2] = {7, k};
        obj->HandleFieldData(8012, 4, reinterpret_cast<uint8_t*>(v), 4, 0);
    };
    const UINT kinds[] = {MB_OK, MB_OKCANCEL, MB_YESNO, MB_YESNOCANCEL};
    for (int16_t k = 0; k < 4; ++k) {
        QvClearRecordedMessageBoxes();
        text("Delete it?");
        text("Server");
        EXPECT_TRUE(QvRecordedMessageBoxes().empty());
        kind(k);
        std::vector<QvRecordedBox> boxes = QvRecordedMessageBoxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "Delete it?");
        EXPECT_EQ(boxes[0].caption, "Server");
        EXPECT_EQ(boxes[0].type & MB_TYPEMASK, kinds[k]);
    }
    delete obj;
}

// The server's values of fields 1101 and 13000-13199 are kept as they came,
// each as its kind; other fields and types the store does not take are not.
TEST_F(ClientObjectTest, OriginalFieldValuesAreKeptByKindAndCompared) {
    CQVObject* obj = OpenContainer(95, 0, nullptr);
    ASSERT_NE(obj->GetOriginalFieldData(), nullptr);  // made by the open of a list
    auto send = [&](int field, int16_t type, const std::vector<uint8_t>& bytes) {
        std::vector<uint8_t> v(2);
        std::memcpy(v.data(), &type, 2);
        v.insert(v.end(), bytes.begin(), bytes.end());
        obj->HandleFieldData(field, 0, v.data(), static_cast<int32_t>(v.size()), 0);
    };
    auto bytesOf = [](auto value) {
        std::vector<uint8_t> b(sizeof value);
        std::memcpy(b.data(), &value, sizeof value);
        return b;
    };
    send(1101, 100, {'a', 'b', 'c'});
    send(13000, 7, bytesOf(int16_t{-5}));
    send(13199, 14, bytesOf(int32_t{70000}));
    send(13100, 122, {1, 2, 0, 3});
    send(13001, 117, std::vector<uint8_t>(16, 9));  // not a kind the store keeps
    send(13200, 100, {'x'});                        // a column, not an original value
    send(1010, 100, {'y'});
    CFieldData* orig = obj->GetOriginalFieldData();
    struct Case {
        int field;
        std::vector<uint8_t> data;
        int32_t kind;
        int equal;
    };
    const Case cases[] = {
        {1101, {'a', 'b', 'c'}, kPropText, 1},
        {1101, {'a', 'b'}, kPropText, 0},
        {1101, {'a', 'b', 'd'}, kPropText, 0},
        {13000, bytesOf(int16_t{-5}), kPropInt16, 1},
        {13000, bytesOf(int32_t{-5}), kPropInt32, 1},  // a 16-bit value compared as 32-bit
        {13000, bytesOf(int32_t{65531}), kPropInt32, 0},
        {13199, bytesOf(int32_t{70000}), kPropInt32, 1},
        {13199, bytesOf(int32_t{70001}), kPropInt32, 0},
        {13199, bytesOf(int32_t{70000}), kPropText, 0},
        {13100, {1, 2, 0, 3}, kPropText, 1},
        {13001, std::vector<uint8_t>(16, 9), kPropText, 0},
        {13200, {'x'}, kPropText, 0},
        {1010, {'y'}, kPropText, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orig->IsPropertyEqualToThisData(c.field, c.data.data(), static_cast<int32_t>(c.data.size()), c.kind),
                  c.equal)
            << "field " << c.field << " kind " << c.kind;
    EXPECT_EQ(gClientObjectLog, "CMessageListTable::StoreFieldData: Bad fdType: 117\n");
    delete obj;
}

// A sound the resource chain lacks is not played and says so on the debug log.
TEST_F(ClientObjectTest, AServerSoundMissingFromTheResourcesIsNotPlayed) {
    CQVObject* obj = OpenContainer(96, 0, nullptr);
    int16_t v[2] = {7, 31999};
    obj->HandleFieldData(8004, 0, reinterpret_cast<uint8_t*>(v), 4, 0);
    EXPECT_EQ(gClientObjectLog, "Sound 31999 not in the resource chain\n");
    delete obj;
}

}  // namespace
