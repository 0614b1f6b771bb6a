// The client connection's part of an open: the object made by the open
// record's type (containers as client objects, other types through the
// registry, the rest refused with a debug line), and the path components of
// an open by path packed as fields.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "client/clientconn.h"
#include "client/clientobject.h"
#include "client/mldatasource.h"
#include "client/registries.h"
#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "tests/client/list_test_support.h"
#include "tests/peer/peer_listrecords.h"

namespace {

std::string gLog;
void Capture(const char* text) { gLog += text; }

tReplyData OpenRecord(int16_t id, uint8_t type) {
    uint8_t wire[36] = {};
    wire[2] = type;
    PutBE16(wire + 4, static_cast<uint16_t>(id));
    tReplyData r;
    UnpackReply(7, wire, &r, sizeof wire, listtest::kServerVersion);
    return r;
}

int gMakerCalls = 0;
CQVServObject* MakeRemoteAdminDouble(CQVConnObject* conn, const tReplyData*) {
    ++gMakerCalls;
    return new CQVServObject(conn);
}

class ConnOpenTest : public listtest::ListFixture {
protected:
    void SetUp() override {
        ListFixture::SetUp();
        ClientObjectViews() = {};
        gLog.clear();
        old_ = TQSetDebugSink(Capture);
    }
    void TearDown() override {
        TQSetDebugSink(old_);
        ListFixture::TearDown();
    }
    CQVClientConnObj conn;
    TQDebugSink old_ = nullptr;
};

TEST_F(ConnOpenTest, TheOpenRecordsTypeChoosesTheObject) {
    // Containers become client objects with the record's id.
    for (uint8_t type : {0, 1, 2, 10, 19, 24, 28}) {
        SCOPED_TRACE(type);
        tReplyData r = OpenRecord(40 + type, type);
        CQVServObject* obj = conn.OpenObjectReply(&r, nullptr);
        ASSERT_NE(obj, nullptr);
        EXPECT_TRUE(CQVObject::IsClientObject(obj));
        EXPECT_EQ(obj->GetObjID(), 40 + type);
        delete obj;
    }
    // A type another subsystem registered is made by its maker.
    ASSERT_TRUE(ClientRegistries().objectTypes.Register(36, MakeRemoteAdminDouble));
    tReplyData history = OpenRecord(60, 36);
    CQVServObject* made = conn.OpenObjectReply(&history, nullptr);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(gMakerCalls, 1);
    EXPECT_FALSE(CQVObject::IsClientObject(made));
    delete made;
    // Types without a class make nothing and say so.
    for (uint8_t type : {7, 20, 29}) {
        tReplyData r = OpenRecord(70, type);
        EXPECT_EQ(conn.OpenObjectReply(&r, nullptr), nullptr);
        EXPECT_NE(gLog.find("Unimplemented ObjType " + std::to_string(type) + "\n"), std::string::npos) << gLog;
    }
    EXPECT_EQ(conn.GetNumServObjects(), 0);
}

TEST_F(ConnOpenTest, NewMailMarksTheNamedRowUnreadInTheOpenFoldersAndMailboxesOnly) {
    // A folder, a mailbox and a gateway folder, each with a read row "Letter"
    // and a read row "Other".
    std::vector<CQVObject*> containers;
    for (auto [id, type] : {std::pair<int16_t, uint8_t>{30, 2}, {31, 24}, {32, 26}}) {
        tReplyData r = OpenRecord(id, type);
        auto* obj = static_cast<CQVObject*>(conn.OpenObjectReply(&r, nullptr));
        ASSERT_NE(obj, nullptr);
        int16_t index = 0;
        for (const char* name : {"Other", "Letter"}) {
            peer::ListEntry e;
            e.type = 4;
            tReplyData row = listtest::Reply(peer::EncodeFatListInfo({id, index++}, e, {peer::TextField(8010, name)}));
            obj->HandleObjData(&row);
        }
        ASSERT_NE(obj->GetListData()->GetMLItemPtr(1), nullptr);
        containers.push_back(obj);
    }
    tReplyData notice{};
    const std::string name = "Letter";
    notice.bytes[4] = static_cast<uint8_t>(name.size());
    std::memcpy(notice.bytes + 5, name.data(), name.size());
    conn.HandleNewNotify(&notice);
    auto unread = [](CQVObject* obj, int row) { return (obj->GetListData()->GetMLItemPtr(row)->Status() & kStatusUnread) != 0; };
    EXPECT_TRUE(unread(containers[0], 1));
    EXPECT_TRUE(unread(containers[1], 1));
    EXPECT_FALSE(unread(containers[2], 1));
    for (CQVObject* obj : containers) EXPECT_FALSE(unread(obj, 0));
    for (CQVObject* obj : containers) delete obj;
}

std::vector<uint8_t> Packed(const std::string& component, int room = 232) {
    std::vector<uint8_t> out(300, 0xEE);
    int n = PackURLComponent(out.data(), component, room);
    if (n < 0) return {};
    out.resize(static_cast<size_t>(n));
    return out;
}

TEST(PackURLComponent, ComponentsBecomeNumberUserOrNameFields) {
    struct Case {
        std::string component;
        std::vector<uint8_t> bytes;
    };
    const std::vector<Case> cases = {
        {"#258", {0, 40, 0, 6, 0, 14, 0, 0, 1, 2}},
        {"~bob", {0x03, 0xF0, 0, 6, 0, 0, 3, 'b', 'o', 'b'}},
        {"A%2FB", {0x03, 0xEB, 0, 6, 0, 0, 3, 'A', '/', 'B'}},
        // A lone "#" or "~" is a name.
        {"#", {0x03, 0xEB, 0, 4, 0, 0, 1, '#'}},
    };
    for (const Case& c : cases) EXPECT_EQ(Packed(c.component), c.bytes) << c.component;
    // Names are cut to 31 characters.
    std::vector<uint8_t> longName = Packed(std::string(40, 'x'));
    ASSERT_EQ(longName.size(), 6u + 1 + 31);
    EXPECT_EQ(longName[6], 31);
    // A field that does not fit in the room left is not written.
    EXPECT_EQ(PackURLComponent(std::vector<uint8_t>(16).data(), "Projects", 13), -1);
    EXPECT_EQ(Packed("Projects", 15).size(), 15u);
}

}  // namespace

namespace {

std::vector<std::string> gMadeClasses;
CQVServObject* MessageDouble(CQVConnObject* conn, const tReplyData*) {
    gMadeClasses.push_back("message");
    return new CQVServObject(conn);
}
CQVServObject* FormDocDouble(CQVConnObject* conn, const tReplyData*) {
    gMadeClasses.push_back("form");
    return new CQVServObject(conn);
}

tReplyData FormOpenRecord(uint8_t type, int16_t formID) {
    uint8_t wire[36] = {};
    wire[2] = type;
    PutBE16(wire + 4, 80);
    PutBE16(wire + 10, static_cast<uint16_t>(formID));
    tReplyData r;
    UnpackReply(7, wire, &r, sizeof wire, listtest::kServerVersion);
    return r;
}

// Messages, form documents and form types 12, 17 and 22 take their class by
// the open record's form id: a form type 12 below 128 is read as 17, else as
// 22; 17 is a message for 0 and the server's forms 128-7899, a form document
// for 1-127 and from 7900; 22 is a message.
TEST_F(ConnOpenTest, TheFormIdChoosesBetweenMessageAndFormDocument) {
    // The doubles stand in for the classes the object windows register.
    auto& classes = ClientRegistries().documentClasses;
    const auto registered = classes;
    classes = decltype(registered)("document class");
    ASSERT_TRUE(classes.Register(tDocumentClass::kMessage, MessageDouble));
    ASSERT_TRUE(classes.Register(tDocumentClass::kFormDoc, FormDocDouble));
    struct Restore {
        std::remove_cvref_t<decltype(registered)> saved;
        ~Restore() { ClientRegistries().documentClasses = saved; }
    } restore{registered};
    const struct {
        uint8_t type;
        int16_t form;
        const char* made;
    } cases[] = {
        {17, 127, "form"},    {17, 128, "message"}, {17, 0, "message"},  {17, 1, "form"},
        {17, 7899, "message"}, {17, 7900, "form"},  {12, 127, "form"},   {12, 0, "message"},
        {12, 128, "message"}, {22, 0, "message"},   {22, 130, "message"}, {3, 127, "message"},
        {4, 0, "message"},    {5, 7900, "message"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " form " + std::to_string(c.form));
        gMadeClasses.clear();
        tReplyData r = FormOpenRecord(c.type, c.form);
        CQVServObject* obj = conn.OpenObjectReply(&r, nullptr);
        ASSERT_NE(obj, nullptr);
        EXPECT_EQ(gMadeClasses, std::vector<std::string>{c.made});
        delete obj;
    }
}

}  // namespace
