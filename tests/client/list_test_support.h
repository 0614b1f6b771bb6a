// Shared pieces of the list tests: records made by the peer's codec and passed
// through the link's reply unpacking, as the connection hands them on, and a
// fixture with the program's strings and charset translators.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/mlitem.h"
#include "foundation/charsets.h"
#include "foundation/tqstrings.h"
#include "link/records.h"
#include "tests/foundation/program_chain.h"
#include "tests/peer/peer_listrecords.h"

namespace listtest {

inline constexpr int kServerVersion = 5600;

// A reply-8 payload unpacked into host order as the link delivers it.
inline tReplyData Reply(const std::vector<uint8_t>& payload) {
    tReplyData r;
    UnpackReply(8, payload.data(), &r, static_cast<uint32_t>(payload.size()), kServerVersion);
    return r;
}

// A fat item built from a fat list-info record of the peer.
inline tMLItem FatItem(const peer::ListEntry& e, const std::vector<peer::FieldRecord>& fields, int16_t index = 0,
                       uint16_t charset = 1252) {
    const tReplyData r = Reply(peer::EncodeFatListInfo({7, index}, e, fields));
    tMLItem item;
    EXPECT_EQ(item.InitFromFatListInfo(&r, charset, 1, 0), 1);
    return item;
}

inline std::string Text(ConstStringPtr s) { return std::string(reinterpret_cast<const char*>(s + 1), s[0]); }

// The program's string lists and the charset translators for the test's life.
class ListFixture : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(TQInitTranslators(), 0); }
    void TearDown() override { TQDestroyTranslators(); }
    ProgramResourceChain chain_;
};

}  // namespace listtest
