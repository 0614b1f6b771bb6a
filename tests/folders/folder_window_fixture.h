// A folder window over a folder object fed by hand in the headless program:
// the open reply with its window information, field data, rows and the end of
// data, as the connection hands them to the object.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "bench/fieldrecords.h"
#include "client/clientobject.h"
#include "client/mldatasource.h"
#include "folders/messagelist.h"
#include "folders/messagelisttable.h"
#include "foundation/byteorder.h"
#include "foundation/charsets.h"
#include "link/records.h"
#include "tests/client/conn_test_support.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"

namespace folders::windowtest {

constexpr int kServerVersion = 5600;
constexpr int16_t kFolderID = 21;

inline folders::CMessageList* gMade = nullptr;

inline int Make(CQVObject* object, int code, tReplyData* reply, CQVSendReply* request) {
    gMade = new CMessageList;
    return gMade->IMessageList(object, request, reply);
}

using qvbench::AppendField;

class FolderWindowTest : public fwtest::FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        TQInitTranslators();
        ClientObjectViews().makeMessageList = Make;
        // The program's own resources, as the folder window's panes load
        // their forms from them.
        programResources_.emplace();
        object = new CQVObject(&conn);
    }
    void TearDown() override {
        delete object;  // its close takes the window with it
        gMade = nullptr;
        ClientObjectViews() = {};
        programResources_.reset();
        FrameworkTest::TearDown();
    }

    // The open reply of a folder of `type` with the window information, to
    // `target` (the fixture's object when null) for the open `request`.
    void Open(int type, int sub, uint16_t containers, uint16_t others, uint16_t sortWord, uint32_t flags = 0x40,
              CQVObject* target = nullptr, CQVSendReply* request = nullptr) {
        uint8_t open[36] = {};
        open[2] = static_cast<uint8_t>(type);
        open[3] = static_cast<uint8_t>(sub);
        PutBE16(open + 4, static_cast<uint16_t>(kFolderID));
        PutBE16(open + 8, containers);
        PutBE16(open + 10, others);
        PutBE16(open + 12, static_cast<uint16_t>(openRect.top));
        PutBE16(open + 14, static_cast<uint16_t>(openRect.left));
        PutBE16(open + 16, static_cast<uint16_t>(openRect.bottom));
        PutBE16(open + 18, static_cast<uint16_t>(openRect.right));
        open[20] = static_cast<uint8_t>(sortWord);
        open[21] = static_cast<uint8_t>(sortWord >> 8);
        PutBE32(open + 30, flags);
        tReplyData reply;
        UnpackReply(7, open, &reply, sizeof open, kServerVersion);
        (target ? target : object)->RequestMatch(7, &reply, request);
        ASSERT_NE(gMade, nullptr);
    }
    void Field(int id, int16_t type, const void* value, int32_t length) {
        std::vector<uint8_t> v(2 + static_cast<size_t>(length));
        std::memcpy(v.data(), &type, 2);
        std::memcpy(v.data() + 2, value, static_cast<size_t>(length));
        object->HandleFieldData(id, 0, v.data(), static_cast<int32_t>(v.size()), 0);
    }
    void Row(int index, int type, uint32_t date, const std::string& name) {
        std::vector<uint8_t> f;
        std::vector<uint8_t> entry(16, 0);
        entry[0] = static_cast<uint8_t>(type);
        PutBE32(entry.data() + 2, date);
        AppendField(&f, 2, 121, entry);
        std::vector<uint8_t> text(1, static_cast<uint8_t>(name.size()));
        text.insert(text.end(), name.begin(), name.end());
        AppendField(&f, 8010, 0, text);
        std::vector<uint8_t> r(10);
        PutBE16(r.data(), static_cast<uint16_t>(kFolderID));
        PutBE16(r.data() + 2, 44);
        PutBE16(r.data() + 4, static_cast<uint16_t>(index));
        PutBE16(r.data() + 8, static_cast<uint16_t>(f.size() | 0x8000));
        r.insert(r.end(), f.begin(), f.end());
        tReplyData reply;
        UnpackReply(8, r.data(), &reply, static_cast<uint32_t>(r.size()), kServerVersion);
        object->HandleObjData(&reply);
    }
    void End() {
        uint8_t end[10] = {};
        PutBE16(end, static_cast<uint16_t>(kFolderID));
        PutBE16(end + 2, 24);
        PutBE16(end + 8, 0x8000);
        tReplyData reply;
        UnpackReply(8, end, &reply, sizeof end, kServerVersion);
        object->HandleObjData(&reply);
    }
    CMessageListTable* Upper() const { return static_cast<CMessageListTable*>(gMade->GetUpperList()); }
    CMessageListTable* Lower() const { return static_cast<CMessageListTable*>(gMade->GetLowerList()); }
    std::vector<long> Order(CMessageListTable* t) const {
        std::vector<long> rows;
        for (long v = 0; v < t->GetRows(); ++v) rows.push_back(t->VexRowToDSRow(v));
        return rows;
    }

    clienttest::TestConn conn;
    CQVObject* object = nullptr;
    // The window rectangle (72 dots per inch) the next open reply carries.
    RECT openRect{40, 40, 640, 400};

private:
    std::optional<ProgramResourceChain> programResources_;
};

}  // namespace folders::windowtest
