// A form document handing the records of its field data (object data 20) to
// its fields raises the counter that keeps an extension's idle call from
// polling meanwhile: a field showing its value through an extension would
// otherwise let the connection run into the half-copied form.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "objects/extension.h"
#include "objects/formdoc.h"
#include "tests/client/conn_test_support.h"
#include "tests/foundation/program_chain.h"
#include "tests/framework/fw_fixture.h"

namespace {

// Notes, for each field value it takes, whether records were being copied.
class CopyWatchingDoc : public CFormDoc {
public:
    explicit CopyWatchingDoc(CQVConnObject* conn) : CFormDoc(conn) {}
    void HandleFieldData(int fieldID, int32_t index, const uint8_t* value, int32_t length, int last) override {
        copying.push_back(gInCopyRec);
        CFormDoc::HandleFieldData(fieldID, index, value, length, last);
    }
    std::vector<int> copying;
};

class FormDocCopyTest : public fwtest::FrameworkTest {
protected:
    ProgramResourceChain resources_;
    clienttest::TestConn conn;
};

TEST_F(FormDocCopyTest, FieldValuesArriveWhileTheCopyCounterIsRaisedAndItFallsAfter) {
    auto* doc = new CopyWatchingDoc(&conn);
    tReplyData open{};
    open.bytes[2] = 5;
    const int16_t id = 41;
    std::memcpy(open.bytes + 4, &id, 2);
    ASSERT_EQ(doc->RequestMatch(7, &open, nullptr), 0);
    ASSERT_NE(doc->GetForm(), nullptr);

    // One packet of two field records (id, length, then the value: its
    // type word and bytes), numbers big-endian.
    const uint8_t records[] = {0x00, 0x07, 0x00, 0x05, 0x00, 0x01, 'a', 'b', 'c',
                               0x00, 0x02, 0x00, 0x04, 0x00, 0x01, 'x', 'y'};
    tReplyData r{};
    const int16_t type = 20;
    std::memcpy(r.bytes, &id, 2);
    std::memcpy(r.bytes + 2, &type, 2);
    const auto word = static_cast<uint16_t>(sizeof records | 0x8000);
    std::memcpy(r.bytes + 8, &word, 2);
    std::memcpy(r.bytes + 10, records, sizeof records);
    ASSERT_EQ(gInCopyRec, 0);
    doc->HandleObjData(&r);
    EXPECT_EQ(doc->copying, (std::vector<int>{1, 1}));
    EXPECT_EQ(gInCopyRec, 0) << "lowered again once the record is handled";
    delete doc;
}

}  // namespace
