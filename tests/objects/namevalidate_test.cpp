// The directory look-up of address names: the request record, the reading of
// the server's answer, and the small rules around names and their kinds.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "client/hostorder.h"
#include "link/records.h"
#include "objects/namevalidate.h"

namespace {

// A reply to request 30 as the link hands it over (host order where the link
// converts, the rest as sent).
tReplyData Reply(int16_t error, int16_t list, int userClass, uint8_t flags, uint8_t countByte, const std::string& name) {
    tReplyData r{};
    HostPut16(r.bytes, error);
    HostPut16(r.bytes + 2, list);
    r.bytes[4] = static_cast<uint8_t>(userClass);
    r.bytes[6] = flags;
    r.bytes[8] = countByte;
    r.bytes[9] = static_cast<uint8_t>(name.size());
    std::memcpy(r.bytes + 10, name.data(), name.size());
    return r;
}

TEST(NameLookUp, TheRequestRecordCarriesThePositionOperationModeAndTheNameCutTo200) {
    tReqData record;
    PackNameRequest(51, 5, 3, kNameOpLookUp, kNameModeList, "Bo", &record);
    EXPECT_EQ(HostGet16(record.bytes), 51);
    EXPECT_EQ(HostGet16(record.bytes + 2), 5);
    EXPECT_EQ(HostGet16(record.bytes + 4), 3);
    EXPECT_EQ(record.bytes[6], 0);
    EXPECT_EQ(record.bytes[7], 14);
    EXPECT_EQ(HostGet16(record.bytes + 8), 0);
    EXPECT_EQ(record.bytes[10], 2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(record.bytes + 11), 2), "Bo");
    EXPECT_EQ(record.bytes[13], 0);

    PackNameRequest(-1, 4, 0, kNameOpLookUp, kNameModeUnique, std::string(300, 'x'), &record);
    EXPECT_EQ(record.bytes[7], 15);
    EXPECT_EQ(record.bytes[10], 200);
    EXPECT_EQ(record.bytes[11 + 199], 'x');
    EXPECT_EQ(record.bytes[11 + 200], 0);

    PackNameRequest(51, 4, 2, kNameOpDelete, 0, std::string(), &record);
    EXPECT_EQ(record.bytes[6], 2);
    EXPECT_EQ(record.bytes[10], 0);
}

TEST(NameLookUp, TheAnswerGivesTheResultTheMatchAndItsClass) {
    struct Case {
        int16_t error;
        uint8_t count;
        uint8_t flags;
        tValidateNameResult result;
        const char* match;
    } cases[] = {
        {0, 1, 0, kNameResolved, "Bo Chen"},
        {0, 2, 0, kNameSeveral, "Bo Chen"},
        {0, 0, 0, kNameNotFound, ""},
        // Only the low four bits are the class.
        {0, 0x31, 0, kNameResolved, "Bo Chen"},
        // An unknown class or an error reply fails the query.
        {0, 3, 0, kNameQueryFailed, ""},
        {1107, 1, 0, kNameQueryFailed, ""},
    };
    for (const Case& c : cases) {
        CNameValSendReply query(nullptr);
        tReplyData r = Reply(c.error, 77, 5, c.flags, c.count, "Bo Chen");
        query.HandleReply(30, &r);
        EXPECT_TRUE(query.fReplied);
        EXPECT_EQ(query.fResult, c.result) << int(c.count) << " " << c.error;
        EXPECT_EQ(query.fMatch, c.match) << int(c.count);
        if (c.error == 0 && c.result != kNameQueryFailed) EXPECT_EQ(query.fResultList, 77);
        if (*c.match) EXPECT_EQ(query.fUserClass, 5);
    }
}

// Flag 0x80: the first match comes as a full name record (the name word at
// 8, whose second byte is the user's class, and the name at 11); the name a
// server resolved is taken from it at once.
TEST(NameLookUp, AFullNameRecordGivesItsNameAndClass) {
    CNameValSendReply query(nullptr);
    tReplyData r = Reply(0, 77, 0, 0x80, 1, "");
    r.bytes[8] = 1;
    r.bytes[9] = 5;
    const std::string name = "Ann Lee";
    r.bytes[11] = static_cast<uint8_t>(name.size());
    std::memcpy(r.bytes + 12, name.data(), name.size());
    query.HandleReply(30, &r);
    EXPECT_EQ(query.fResult, kNameResolved);
    EXPECT_EQ(query.fMatch, name);
    EXPECT_EQ(query.fUserClass, 5);
}

TEST(NameLookUp, AFailedRequestLeavesTheQueryFailedAndKeepsItForItsCaller) {
    CNameValSendReply query(nullptr);
    query.ClearDispose();
    tReplyData r = Reply(1003, -1, 0, 0, 0, "");
    query.RequestFail(30, &r);
    EXPECT_TRUE(query.fReplied);
    EXPECT_EQ(query.fResult, kNameQueryFailed);
}

TEST(NameLookUp, FieldsAndNameKindsMapBothWays) {
    const struct {
        int16_t field, kind;
    } pairs[] = {{9, 4}, {11, 5}, {30, 14}, {45, 57}, {54, 66}};
    for (const auto& p : pairs) {
        EXPECT_EQ(NameKindOfField(p.field), p.kind) << p.field;
        EXPECT_EQ(FieldOfNameKind(p.kind), p.field) << p.kind;
    }
    for (int16_t field : {5, 7, 44, 55, 13}) EXPECT_EQ(NameKindOfField(field), 0) << field;
    for (int16_t kind : {0, 3, 34, 56, 67}) EXPECT_EQ(FieldOfNameKind(kind), -1) << kind;
}

TEST(NameLookUp, AMailtoPrefixGoesInAnyCaseAndOnlyAtTheStart) {
    EXPECT_EQ(StripMailToFromName("MAILTO:ann@x"), "ann@x");
    EXPECT_EQ(StripMailToFromName("mailto:ann@x"), "ann@x");
    EXPECT_EQ(StripMailToFromName("MaIlTo:"), "");
    EXPECT_EQ(StripMailToFromName("ann mailto:x"), "ann mailto:x");
    EXPECT_EQ(StripMailToFromName("mailto"), "mailto");
}

TEST(NameLookUp, OnMessagesClassesTenAndFourShowAsEight) {
    for (int type : {3, 4, 12}) {
        EXPECT_EQ(MessageUserClass(10, type), 8);
        EXPECT_EQ(MessageUserClass(4, type), 8);
        EXPECT_EQ(MessageUserClass(5, type), 5);
    }
    EXPECT_EQ(MessageUserClass(10, 17), 10);
    EXPECT_EQ(MessageUserClass(4, 22), 4);
}

}  // namespace
