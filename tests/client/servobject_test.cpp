// A server object's object data: field records split anywhere across packets
// come out whole, with the right index; values are turned into host order;
// damaged streams stop with a debug line and lose nothing that came before.
// And deletion waits for the connection's idle pass.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/macfileinfo.h"
#include "client/mldatasource.h"
#include "client/objrequests.h"
#include "client/servobject.h"
#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "platform/clock.h"
#include "tests/client/conn_test_support.h"
#include "tests/client/list_test_support.h"

namespace {

using clienttest::TestConn;
using Bytes = std::vector<uint8_t>;

struct Got {
    int id;
    int32_t index;
    int16_t type;
    Bytes value;  // after the type word
    int last;
    bool list;
    bool operator==(const Got& o) const {
        return id == o.id && index == o.index && type == o.type && value == o.value && last == o.last &&
               list == o.list;
    }
};
std::ostream& operator<<(std::ostream& os, const Got& g) {
    os << "{" << g.id << " idx " << g.index << " type " << g.type << " last " << g.last << " list " << g.list
       << " bytes";
    for (uint8_t b : g.value) os << " " << int(b);
    return os << "}";
}

class RecordingObject : public CQVServObject {
public:
    explicit RecordingObject(CQVConnObject* conn) : CQVServObject(conn) { fObjID = 7; }
    void HandleFieldData(int id, int32_t index, const uint8_t* v, int32_t n, int last) override {
        Take(id, index, v, n, last, false);
    }
    void HandleListData(int id, int32_t index, const uint8_t* v, int32_t n, int last) override {
        Take(id, index, v, n, last, true);
    }
    void SetCharsets(uint16_t server) { fServerCharset = server; }
    std::vector<Got> got;

private:
    void Take(int id, int32_t index, const uint8_t* v, int32_t n, int last, bool list) {
        int16_t type;
        std::memcpy(&type, v, 2);
        got.push_back({id, index, type, Bytes(v + 2, v + n), last, list});
    }
};

// Object data as the server sends it (numbers most significant byte first),
// unpacked by the link as the connection hands it on.
tReplyData ObjData(int16_t dataType, int16_t index, const Bytes& data, bool last, int16_t objID = 7) {
    Bytes wire(10 + data.size());
    PutBE16(&wire[0], static_cast<uint16_t>(objID));
    PutBE16(&wire[2], static_cast<uint16_t>(dataType));
    PutBE16(&wire[4], static_cast<uint16_t>(index));
    PutBE16(&wire[8], static_cast<uint16_t>(data.size() | (last ? 0x8000 : 0)));
    std::copy(data.begin(), data.end(), wire.begin() + 10);
    tReplyData r;
    UnpackReply(8, wire.data(), &r, static_cast<uint32_t>(wire.size()), listtest::kServerVersion);
    return r;
}

// Records written from the stream's layout: short {id, L, type, value} and
// long {0, id, index32, L32, type, value}, where L counts the type word.
Bytes Short(uint16_t id, uint16_t type, const Bytes& value) {
    Bytes b(6);
    PutBE16(&b[0], id);
    PutBE16(&b[2], static_cast<uint16_t>(value.size() + 2));
    PutBE16(&b[4], type);
    b.insert(b.end(), value.begin(), value.end());
    return b;
}
Bytes Long(uint16_t id, uint32_t index, uint16_t type, const Bytes& value) {
    Bytes b(14);
    PutBE16(&b[2], id);
    PutBE32(&b[4], index);
    PutBE32(&b[8], static_cast<uint32_t>(value.size() + 2));
    PutBE16(&b[12], type);
    b.insert(b.end(), value.begin(), value.end());
    return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
Bytes Host16(int16_t v) {
    Bytes b(2);
    std::memcpy(b.data(), &v, 2);
    return b;
}
Bytes Host32(int32_t v) {
    Bytes b(4);
    std::memcpy(b.data(), &v, 4);
    return b;
}

std::string gLog;
void Capture(const char* text) { gLog += text; }

class ServObjectTest : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        gLog.clear();
        old_ = TQSetDebugSink(Capture);
    }
    void TearDown() override {
        TQSetDebugSink(old_);
        ListFixture::TearDown();
    }
    // Feeds the stream as data type `type`, cut at the given offsets.
    void Feed(RecordingObject* obj, const Bytes& stream, std::vector<size_t> cuts, int16_t type = 20,
              int16_t index = 3) {
        cuts.push_back(stream.size());
        size_t from = 0;
        for (size_t i = 0; i < cuts.size(); ++i) {
            Bytes part(stream.begin() + from, stream.begin() + cuts[i]);
            tReplyData r = ObjData(type, index, part, i + 1 == cuts.size());
            obj->HandleObjData(&r);
            from = cuts[i];
        }
    }
    TestConn conn;
    TQDebugSink old_ = nullptr;
};

// Six records of both forms, an index record among them.
const Bytes kStream = Cat({
    Short(1001, 14, {1, 2, 3, 4}),
    Long(1002, 77, 7, {0xFF, 0xFE}),
    Short(50, 14, {0, 0, 0, 9}),     // the index of later short records becomes 9
    Short(1003, 7, {0xFF, 0xFE}),
    Long(1004, 5, 122, {1, 2, 3}),
    Short(1005, 122, {0xAA}),
});
const std::vector<Got> kExpected = {
    {1001, 3, 14, Host32(0x01020304), 0, false},
    {1002, 77, 7, Host16(-2), 0, false},
    {1003, 9, 7, Host16(-2), 0, false},
    {1004, 5, 122, {1, 2, 3}, 0, false},
    {1005, 9, 122, {0xAA}, 1, false},
};

TEST_F(ServObjectTest, RecordsSplitAtAnyBytesComeOutWhole) {
    {
        RecordingObject whole(&conn);
        Feed(&whole, kStream, {});
        EXPECT_EQ(whole.got, kExpected);
    }
    // Two and three packets, cut at every pair of places: every header byte of
    // both forms, and every data byte.
    for (size_t a = 1; a < kStream.size(); ++a) {
        for (size_t b = a; b < kStream.size(); ++b) {
            RecordingObject obj(&conn);
            Feed(&obj, kStream, a == b ? std::vector<size_t>{a} : std::vector<size_t>{a, b});
            ASSERT_EQ(obj.got, kExpected) << "cut at " << a << " and " << b;
            ASSERT_EQ(obj.PendingRecordBytes(), 0);
        }
    }
    EXPECT_EQ(gLog, "");
}

TEST_F(ServObjectTest, FatListDataGoesToTheListHandler) {
    RecordingObject obj(&conn);
    Feed(&obj, Short(1001, 7, {0, 5}), {3}, 44, 12);
    ASSERT_EQ(obj.got.size(), 1u);
    EXPECT_EQ(obj.got[0], (Got{1001, 12, 7, Host16(5), 1, true}));
}

TEST_F(ServObjectTest, AnIndexRecordOfTwoBytesSetsTheIndexOfLaterShortRecordsOnly) {
    RecordingObject obj(&conn);
    Feed(&obj,
         Cat({Short(1001, 7, {0, 1}), Short(50, 7, {0, 40}), Short(1002, 7, {0, 2}), Long(1003, 6, 7, {0, 3}),
              Short(1004, 7, {0, 4})}),
         {});
    ASSERT_EQ(obj.got.size(), 4u);
    EXPECT_EQ(obj.got[0].index, 3);
    EXPECT_EQ(obj.got[1].index, 40);
    EXPECT_EQ(obj.got[2].index, 6);
    EXPECT_EQ(obj.got[3].index, 40);
}

TEST_F(ServObjectTest, ValuesAreTurnedIntoHostOrder) {
    struct Case {
        uint16_t type;
        Bytes wire;
        Bytes host;  // empty: the value is dropped
        const char* log;
    };
    Bytes rect = {0, 1, 0, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 0, 1, 0};
    Bytes rectHost = Cat({Host16(1), Host16(2), Host16(3), Host16(4), Host16(5), Host16(6), Host32(256)});
    Bytes entry = {9, 8, 0, 0, 0, 7, 1, 2, 0, 3, 0, 4, 0xFF, 0xFF, 0, 6};
    Bytes entryHost = Cat({{9, 8}, Host32(7), {1, 2}, Host16(3), Host16(4), Host16(-1), Host16(6)});
    const std::vector<Case> cases = {
        {6, {0x12, 0x34}, Host16(0x1234), ""},
        {14, {0xFF, 0xFF, 0xFF, 0xFE}, Host32(-2), ""},
        {113, {0, 0, 1, 0}, Host32(256), ""},
        {114, {0, 1, 0, 0}, Host32(65536), ""},
        {117, rect, rectHost, ""},
        {121, entry, entryHost, ""},
        {124, {0, 0, 0, 1, 0, 0, 0, 2}, Cat({Host32(1), Host32(2)}), ""},
        {101, {1, 2, 3}, {1, 2, 3}, ""},
        {118, {0x80}, {0x80}, ""},
        {200, {5, 6}, {5, 6}, "Form data type 200 not handled\n"},
        // Too short for their type: dropped with a debug line.
        {14, {0, 1}, {}, "Form data type 14 too short (2 bytes)\n"},
        {117, Bytes(15, 0), {}, "Form data type 117 too short (15 bytes)\n"},
        {121, Bytes(4, 0), {}, "Form data type 121 too short (4 bytes)\n"},
        {124, Bytes(7, 0), {}, "Form data type 124 too short (7 bytes)\n"},
        {7, {1}, {}, "Form data type 7 too short (1 bytes)\n"},
    };
    for (const Case& c : cases) {
        gLog.clear();
        RecordingObject obj(&conn);
        Feed(&obj, Short(1001, c.type, c.wire), {});
        if (c.host.empty()) {
            EXPECT_TRUE(obj.got.empty()) << c.type;
        } else {
            ASSERT_EQ(obj.got.size(), 1u) << c.type;
            EXPECT_EQ(obj.got[0].type, static_cast<int16_t>(c.type));
            EXPECT_EQ(obj.got[0].value, c.host) << c.type;
        }
        EXPECT_EQ(gLog, c.log) << c.type;
    }
}

TEST_F(ServObjectTest, TextIsTranslatedFromTheServerCharsetAndHandedOnWithoutLengthByte) {
    RecordingObject obj(&conn);
    obj.SetCharsets(10000);  // the server writes Mac Roman
    // 0x8E is e-acute in Mac Roman, 0xE9 in the system charset.
    Feed(&obj, Cat({Short(1001, 0, {3, 'a', 0x8E, 'b'}), Short(1002, 100, {'x', 0x8E})}), {7});
    ASSERT_EQ(obj.got.size(), 2u);
    EXPECT_EQ(obj.got[0], (Got{1001, 3, 100, {'a', 0xE9, 'b'}, 0, false}));
    EXPECT_EQ(obj.got[1], (Got{1002, 3, 100, {'x', 0xE9}, 1, false}));
}

TEST_F(ServObjectTest, AnOversizedRecordStopsTheStreamUntilTheNextOne) {
    RecordingObject obj(&conn);
    Bytes huge(14);
    PutBE16(&huge[2], 1002);
    PutBE32(&huge[8], 0xFFFFFFF0u);
    Feed(&obj, Cat({Short(1001, 7, {0, 1}), huge, Short(1003, 7, {0, 3})}), {10});
    ASSERT_EQ(obj.got.size(), 1u);
    EXPECT_EQ(obj.got[0].id, 1001);
    EXPECT_NE(gLog.find("CopyRec TQSetHandleSize rc = -108\n"), std::string::npos) << gLog;
    // The next stream is read again.
    Feed(&obj, Short(1004, 7, {0, 4}), {});
    ASSERT_EQ(obj.got.size(), 2u);
    EXPECT_EQ(obj.got[1], (Got{1004, 3, 7, Host16(4), 1, false}));
}

TEST_F(ServObjectTest, EndOfDataReportsARecordCutShortAndDropsIt) {
    RecordingObject obj(&conn);
    Bytes rec = Short(1001, 7, {0, 1});
    tReplyData part = ObjData(20, 0, Bytes(rec.begin(), rec.begin() + 5), false);
    obj.HandleObjData(&part);
    EXPECT_EQ(obj.PendingRecordBytes(), 5);
    tReplyData end = ObjData(24, 0, {}, true);
    obj.HandleObjData(&end);
    EXPECT_EQ(gLog, "CopyRec At EOF still has 5 bytes left\n  RecID 1001 RecLen 4\n");
    EXPECT_EQ(obj.PendingRecordBytes(), 0);
    Feed(&obj, Short(1002, 7, {0, 2}), {});
    ASSERT_EQ(obj.got.size(), 1u);
    EXPECT_EQ(obj.got[0].id, 1002);
}

TEST_F(ServObjectTest, ASingleFieldTakesItsIdFromTheDataType) {
    RecordingObject obj(&conn);
    tReplyData r = ObjData(8000, 4, {0, 7, 0, 9}, true);
    obj.HandleObjData(&r);
    ASSERT_EQ(obj.got.size(), 1u);
    EXPECT_EQ(obj.got[0], (Got{8000, 4, 7, Host16(9), 1, false}));
}

// Records a name row as it is stored.
class NameObject : public CQVServObject {
public:
    explicit NameObject(CQVConnObject* conn) : CQVServObject(conn) { fObjID = 7; }
    void HandleQVName(const tMLItem& item, bool replaced) override {
        ConstStringPtr n = item.GetObjName();
        names.push_back(std::string(reinterpret_cast<const char*>(n + 1), n[0]) + (replaced ? " replaced" : ""));
    }
    std::vector<std::string> names;
};

std::string RowName(CMessageListData* list, int32_t row) {
    const tMLItem* item = list->GetMLItemPtr(row);
    if (!item) return "-";
    ConstStringPtr n = item->GetObjName();
    return std::string(reinterpret_cast<const char*>(n + 1), n[0]);
}

TEST_F(ServObjectTest, NameRowsGoToTheNameListInTheirGroups) {
    NameObject obj(&conn);
    auto feed = [&](const std::vector<uint8_t>& wire) {
        tReplyData r = listtest::Reply(wire);
        obj.HandleObjData(&r);
    };
    peer::FatName ann, bob, hidden, shown;
    ann.name = "Ann";
    ann.uniqueID = 11;
    bob.name = "Bob";
    bob.uniqueID = 12;
    hidden.name = "Hidden";
    hidden.attributes = 0x100;  // low nibble 0: not a row for data type 56
    shown.name = "Shown";
    shown.attributes = 0x101;
    shown.uniqueID = 12;
    feed(peer::EncodeFatNames({7, 0}, 4, {ann, bob}));
    feed(peer::EncodeFatNames({7, 0}, 56, {hidden, shown}));
    feed(peer::EncodeDirName({7, 0}, 0x010203, "Sales"));
    feed(peer::EncodeDirName({7, 0}, 0x000203, "Skipped"));  // no directory-name kind
    CMessageListData* list = obj.GetNameList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(obj.GetNameCount(kNamesB), 2);
    EXPECT_EQ(obj.GetNameCount(kNamesE), 2);
    // Kind 56 replaced the row of the same unique id (Bob) instead of appending;
    // "replaced" tells whether a row stood at the item's own index.
    EXPECT_EQ(list->GetRows(), 3);
    EXPECT_EQ(RowName(list, 0), "Ann");
    EXPECT_EQ(RowName(list, 1), "Shown");
    EXPECT_EQ(RowName(list, 2), "Sales");
    EXPECT_EQ(list->GetMLItemPtr(1)->fEntry.objType, 56);
    EXPECT_EQ(list->GetMLItemPtr(0)->fContainerID, 7);
    EXPECT_EQ(obj.names, (std::vector<std::string>{"Ann", "Bob", "Shown", "Sales replaced"}));
    obj.ClearNames();
    EXPECT_EQ(list->GetRows(), 0);
    EXPECT_EQ(obj.GetNameCount(kNamesB), 0);
}

// A name validation (replies 30 and 59) opens the object under the reply's id
// and puts the name it found into the name list as the object data of its
// kind would: a directory name, or a full name with its unique id and forms.
TEST_F(ServObjectTest, ANameValidationPutsTheNameFoundIntoTheNameList) {
    auto reply = [](int code, int16_t id, uint8_t dirByte, uint8_t outcome, const std::string& name, bool full) {
        // The forms data of a full name: field 1010, a 16-bit 5.
        const std::vector<uint8_t> forms = {0x03, 0xF2, 0x00, 0x04, 0x00, 0x07, 0x00, 0x05};
        std::vector<uint8_t> w(full ? 25 + name.size() + forms.size() : 10 + name.size());
        PutBE16(&w[2], static_cast<uint16_t>(id));
        w[6] = static_cast<uint8_t>(dirByte | (full ? 0x80 : 0));
        w[8] = outcome;
        if (full) {
            w[10] = 0x01;  // a full record whose kind is 1
            w[11] = 0x01;
            PutBE32(&w[16], 4711);  // unique id
            PutBE16(&w[20], static_cast<uint16_t>(forms.size()));
            w[24] = static_cast<uint8_t>(name.size());
            std::memcpy(&w[25], name.data(), name.size());
            std::memcpy(&w[25 + name.size()], forms.data(), forms.size());
        } else {
            w[9] = static_cast<uint8_t>(name.size());
            std::memcpy(&w[10], name.data(), name.size());
        }
        tReplyData r{};
        UnpackReply(code, w.data(), &r, static_cast<uint32_t>(w.size()), listtest::kServerVersion);
        return r;
    };
    struct Case {
        int code;
        uint8_t dirByte, outcome;
        std::string name;
        bool full;
        std::string row;  // the name row stored, "-" none
        int32_t uniqueID;
    };
    const Case cases[] = {
        {30, 0x03, 1, "Sales", false, "Sales", 0},
        {59, 0x03, 2, "Sales", false, "Sales", 0},
        {30, 0x00, 1, "Plain", false, "-", 0},  // no directory-name kind: no row
        {30, 0x00, 2, "Ann Lee", true, "Ann Lee", 4711},
        {59, 0x00, 1, "Ann Lee", true, "Ann Lee", 4711},
        {30, 0x03, 0, "Ignored", false, "", 0},  // no match: the directory kind only
    };
    for (const Case& c : cases) {
        NameObject obj(&conn);
        tReplyData r = reply(c.code, 21, c.dirByte, c.outcome, c.name, c.full);
        EXPECT_EQ(obj.RequestMatch(c.code, &r, nullptr), 0);
        EXPECT_EQ(obj.GetObjID(), 21) << c.name;
        CMessageListData* list = obj.GetNameList();
        if (c.row == "-") {
            EXPECT_TRUE(!list || list->GetRows() == 0) << c.name;
            continue;
        }
        ASSERT_NE(list, nullptr) << c.name;
        ASSERT_EQ(list->GetRows(), 1) << c.name;
        EXPECT_EQ(RowName(list, 0), c.row);
        const tMLItem* item = list->GetMLItemPtr(0);
        const int kind = item->fEntry.objType;
        const int16_t container = item->fContainerID;
        const uint32_t uniqueID = item->fUniqueID;
        if (c.full) {
            EXPECT_EQ(kind, 55) << c.name;
            EXPECT_EQ(item->GetMLLong(1010), 5) << c.name;
        }
        EXPECT_EQ(container, 21) << c.name;
        EXPECT_EQ(uniqueID, static_cast<uint32_t>(c.uniqueID)) << c.name;
        EXPECT_EQ(obj.GetNameCount(kNamesE), 1) << c.name;
    }
}

TEST(ServObjectValues, FormLongReadsOneTwoOrFourBytes) {
    int8_t one = -3;
    int16_t two = -300;
    int32_t four = 70000;
    EXPECT_EQ(CQVServObject::FormLong(&one, 1), -3);
    EXPECT_EQ(CQVServObject::FormLong(&two, 2), -300);
    EXPECT_EQ(CQVServObject::FormLong(&four, 4), 70000);
    gLog.clear();
    TQDebugSink old = TQSetDebugSink(Capture);
    EXPECT_EQ(CQVServObject::FormLong(&four, 3), 0);
    TQSetDebugSink(old);
    EXPECT_EQ(gLog, "FormLong invalid datalength 3\n");
}

// Deletion waits for the idle pass; an object that asked twice counts once,
// and one that took its request back stays.
TEST(ServObjectLifetime, ObjectsGoOnTheIdlePassAfterTheyAskForIt) {
    TestConn conn;
    auto* gone = new RecordingObject(&conn);
    auto* stays = new RecordingObject(&conn);
    stays->SetObjID(9);
    gone->SafeDisposeMe();
    gone->SafeDisposeMe();
    EXPECT_TRUE(gone->GetIdleDelete());
    EXPECT_EQ(conn.GetNumServObjects(), 2);  // nothing goes before the idle pass
    stays->TimedDisposeMe(5);
    EXPECT_NE(stays->GetDeleteTime(), 0u);
    stays->TurnOffTimedDisposeMe();
    EXPECT_EQ(stays->GetDeleteTime(), 0u);
    conn.ConnIdle(0);
    EXPECT_EQ(conn.GetNumServObjects(), 1);
    EXPECT_EQ(conn.ObjIDToCQVServObject(7), nullptr);
    conn.ConnIdle(0);
    conn.ConnIdle(0);
    EXPECT_EQ(conn.ObjIDToCQVServObject(9), stays);
    delete stays;
}

// An object kept for a while stays through the idle passes before its time,
// even when it is the only one waiting, and goes on the first pass after it.
TEST(ServObjectLifetime, ATimedObjectWaitsForItsTime) {
    QvClockUseFake(true);
    QvClockSetFake(100000);
    TestConn conn;
    auto* timed = new RecordingObject(&conn);
    timed->TimedDisposeMe(5);
    for (DWORD ms : {0u, 1000u, 3700u}) {
        QvClockAdvance(ms);
        conn.ConnIdle(0);
        EXPECT_EQ(conn.ObjIDToCQVServObject(7), timed) << "gone " << ms << " ms early";
    }
    QvClockAdvance(200);
    conn.ConnIdle(0);
    EXPECT_EQ(conn.GetNumServObjects(), 0);
    QvClockUseFake(false);
}

// A transfer object of the connection, an upload or not as the test says.
class TransferObject : public CQVServObject {
public:
    explicit TransferObject(CQVConnObject* conn) : CQVServObject(conn) { fObjID = 9; }
    bool IsUploader() override { return uploading; }
    void DriveUpload() override { ++driven; }
    bool uploading = false;
    int driven = 0;
};

// The connection counts every transfer, downloads too; only a running upload
// is driven and keeps the main loop turning without rest. A download waiting
// for its server's next packet leaves the loop free to sleep.
TEST(UploadPasses, OnlyARunningUploadKeepsTheLoopFromResting) {
    const int32_t idler = CQVConnObject::GetUploadIdler();
    CQVConnObject::Initialize(0);  // the upload pass on every idle pass
    int raised = 0;
    CQVConnObject::SetPriorityHook([&] { ++raised; });
    {
        TestConn conn;
        TransferObject transfer(&conn);
        conn.IncrementTransfers();
        for (int i = 0; i < 20; ++i) CQVConnObject::Idle(0);
        EXPECT_EQ(raised, 0);
        EXPECT_EQ(transfer.driven, 0);
        transfer.uploading = true;
        for (int i = 0; i < 20; ++i) CQVConnObject::Idle(0);
        EXPECT_GE(transfer.driven, 19);
        EXPECT_EQ(raised, transfer.driven);
        conn.DecrementTransfers();
    }
    CQVConnObject::SetPriorityHook(nullptr);
    CQVConnObject::Initialize(idler);
}

}  // namespace

// The records every subsystem builds through the client core: the upload
// record changes its form at server version 1627; a row or attachment number
// of request 11 takes only its 16 bits, an offset all 32.
TEST(RequestRecords, UploadDeleteAndCloseBytes) {
    tMacFileInfo info;
    info.type = FourCC('W', 'A', 'V', 'E');
    info.name[0] = 1;
    info.name[1] = 'a';
    info.dataLength = 0x01020304;
    uint8_t written[kMacFileInfoSize];
    WriteMacFileInfo(info, written);

    const tReqData newer = MakeUploadRequest(kUploadRecordVersion, 1, 77, -1, info);
    EXPECT_EQ(HostGet16(newer.bytes), 1);
    EXPECT_EQ(HostGet16(newer.bytes + 2), 77);
    EXPECT_EQ(HostGet16(newer.bytes + 4), -1);
    EXPECT_EQ(Bytes(newer.bytes + 6, newer.bytes + 6 + kMacFileInfoSize), Bytes(written, written + kMacFileInfoSize));

    const tReqData older = MakeUploadRequest(kUploadRecordVersion - 1, 1, 77, 5, info);
    EXPECT_EQ(HostGet16(older.bytes), 0) << "older servers take no options";
    EXPECT_EQ(Bytes(older.bytes + 2, older.bytes + 52), Bytes(written, written + 50));
    EXPECT_EQ(HostGet16(older.bytes + 52), 77);
    EXPECT_EQ(HostGet16(older.bytes + 54), -1);

    const tReqData row = MakeDeleteRequest(9, 1, static_cast<uint16_t>(-1));
    EXPECT_EQ(Bytes(row.bytes, row.bytes + 14), (Bytes{9, 0, 1, 0, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0, 0, 0}));
    const tReqData text = MakeDeleteRequest(9, 6, 0x10002, 3, -1);
    EXPECT_EQ(Bytes(text.bytes, text.bytes + 14), (Bytes{9, 0, 6, 0, 2, 0, 1, 0, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF}));

    const tReqData close = MakeCloseRequest(300, 1);
    EXPECT_EQ(Bytes(close.bytes, close.bytes + 4), (Bytes{44, 1, 1, 0}));
}
