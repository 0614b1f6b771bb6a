// List items built from every kind of server record the peer's codec makes,
// their accessors, field writes, copies, comparisons and summaries.
#include <gtest/gtest.h>

#include <cstring>
#include <map>

#include "client/mlitem.h"
#include "tests/client/list_test_support.h"

using namespace listtest;

namespace {

// These tests make a record with the peer encoders, wrap it as reply data, load it into a tMLItem
// through one of its InitFrom calls and check what the accessors answer. Fat items keep a run of
// field records in fFormsData, with fFormsLen bytes in use and fFormsMax as the room, while plain
// rows keep a fixed list info. Later tests start from a finished item and change its fields,
// damage its lengths, copy it, compare it or count it. Refusals are tested beside successes, and
// several check that a refused call leaves the item as it was.
class ListItem : public ListFixture {};

// Takes just the fFormsLen bytes in use, not the whole room, so the result can be compared with
// the encoder's output for size as well as content. The length must be sound: tests that spoil
// fFormsLen do not call this.
std::vector<uint8_t> FieldBytes(const tMLItem& item) {
    return std::vector<uint8_t>(item.fFormsData, item.fFormsData + item.fFormsLen);
}

// A negative size word counts units of 1024 kilobytes, a positive one kilobytes. So -3 becomes 3 *
// 1024 = 3072 for display, and 3072 * 1024 = 3145728 bytes in fSize.
TEST_F(ListItem, SizeWordGivesKilobytesForDisplayAndBytesInTheItem) {
    struct Case {
        int16_t word;
        int32_t kilobytes;
        uint32_t bytes;
    };
    const Case cases[] = {{-3, 3072, 3145728}, {500, 500, 512000}, {0, 0, 0}, {-1, 1024, 1048576}, {1000, 1000, 1024000}};
    for (const Case& c : cases) {
        peer::ListEntry e;
        e.sizeWord = c.word;
        const tMLItem item = FatItem(e, {});
        EXPECT_EQ(ItemSizeToLong(item.fEntry.sizeWord), c.kilobytes) << c.word;
        EXPECT_EQ(item.fSize, c.bytes) << c.word;
        // The attachment record takes its size from the same word.
        const tReplyData r = Reply(peer::EncodeAttachment({7, 0}, e, "a", 0, 0));
        tMLItem attachment;
        ASSERT_EQ(attachment.InitFromAttachRec(&r, 1252, 1, 0), 1);
        EXPECT_EQ(attachment.fSize, c.bytes) << c.word;
    }
}

TEST_F(ListItem, FatListInfoAnswersWhatThePeerPutIn) {
    // The date has its top bit set and v is negative, so a lost or wrongly extended sign would
    // show in the checks below.
    peer::ListEntry e{4, 3, 0xB1234567u, 0x8090, 10, -20, 7016, 12};
    // The three records of field 1003 are repeats of one field number. Their order matters, as the
    // folder path is joined from them in turn.
    const std::vector<peer::FieldRecord> fields = {
        peer::TextField(9, "Re: budget"),
        peer::TextField(8010, "Budget"),
        peer::BytesField(38, {0, 0, 0, 5, 0, 0, 0, 9}),
        peer::BytesField(39, {0, 0, 0, 5, 0, 0, 1, 0}),
        peer::LongField(40, -123456),
        peer::ShortField(37, 0x0123),
        peer::TextField(1003, "Sales"),
        peer::TextField(1003, ""),
        peer::TextField(1003, "2026"),
    };
    tMLItem item = FatItem(e, fields, 42);
    EXPECT_TRUE(item.IsFat());
    EXPECT_EQ(item.fContainerID, 7);
    EXPECT_EQ(item.fIndex, 42);
    EXPECT_EQ(item.fCharset, 1252);
    EXPECT_EQ(item.fEntry.objType, 4);
    EXPECT_EQ(item.fEntry.subType, 3);
    EXPECT_EQ(item.fEntry.date, 0xB1234567u);
    EXPECT_EQ(item.fEntry.h, 10);
    EXPECT_EQ(item.fEntry.v, -20);
    EXPECT_EQ(item.fEntry.icon, 7016);
    // The status word's two bytes stay as sent: low byte first.
    EXPECT_EQ(item.fEntry.status[0], 0x90);
    EXPECT_EQ(item.fEntry.status[1], 0x80);
    // Status() puts the low byte first: 0x90 | (0x80 << 8) = 0x8090.
    EXPECT_EQ(item.Status(), 0x8090);

    EXPECT_EQ(Text(item.GetSubject()), "Re: budget");
    EXPECT_EQ(Text(item.GetObjName()), "Budget");
    EXPECT_EQ(item.GetMLLong(40), -123456);
    // Field 37 was sent as a short. GetMLLong widens it, so callers need not know which size the
    // peer chose.
    EXPECT_EQ(item.GetMLLong(37), 0x0123);
    EXPECT_EQ(item.GetMLLong(9), 0);  // text is not a number
    // Fields 38 and 39 each hold two big-endian longs, first the site and then the id. In field 39
    // the bytes 0, 0, 1, 0 make 256; read in the other order they would give 65536.
    EXPECT_EQ(item.GetThreadSiteID(), 5u);
    EXPECT_EQ(item.GetThreadID(), 9u);
    EXPECT_EQ(item.GetMessageSiteID(), 5u);
    EXPECT_EQ(item.GetMessageID(), 256u);
    EXPECT_EQ(item.fUniqueID, 256u);  // cached

    uint16_t type = 0;
    uint8_t bytes[8] = {};
    // The field's fourth byte is 5 and the buffer starts as zeros, so a zero left in bytes[3]
    // proves that a room of 3 stopped the copy.
    ASSERT_EQ(item.GetMLBytes(38, &type, bytes, 3), 1);
    EXPECT_EQ(type, 122);
    EXPECT_EQ(bytes[3], 0);  // only the room was copied
    EXPECT_EQ(item.GetMLBytes(77, &type, bytes, 8), 0);

    Str255 path;
    // Each part gets a slash before it, and the empty second part is skipped instead of leaving a
    // double slash.
    EXPECT_EQ(item.GetInFolder(path, 255), 1);
    EXPECT_EQ(Text(path), "/Sales/2026");
    // A limit of 4 counts the slash too: "/Sales/2026" is cut to "/Sal", and the call still
    // reports success.
    EXPECT_EQ(item.GetInFolder(path, 4), 1);
    EXPECT_EQ(Text(path), "/Sal");

    // The field data is the peer's records byte for byte, after field 2.
    EXPECT_EQ(FieldBytes(item), peer::EncodeFields(fields));
    // The object size is the field data in use plus a fixed 60 bytes, so it grows with the fields
    // and does not depend on the room.
    EXPECT_EQ(item.GetObjectSize(), item.fFormsLen + 60);
}

// One record of field 8018 is enough to shut out field 1003: "old" does not appear in the path at
// all.
TEST_F(ListItem, FolderPathPrefersField8018) {
    const tMLItem item =
        FatItem({}, {peer::TextField(1003, "old"), peer::TextField(8018, "a"), peer::TextField(8018, "b")});
    Str255 path;
    ASSERT_EQ(item.GetInFolder(path, 255), 1);
    EXPECT_EQ(Text(path), "/a/b");
    const tMLItem none = FatItem({}, {});
    // The buffer still holds "/a/b" from the call above. With no folder field the call returns 0
    // and also empties it, so a caller that ignores the result does not show an old path.
    EXPECT_EQ(none.GetInFolder(path, 255), 0);
    EXPECT_EQ(path[0], 0);
}

TEST_F(ListItem, FatListInfoTranslatesFromTheServerCharset) {
    // "café" in Mac Roman and in 1252.
    const std::vector<peer::FieldRecord> mac = {peer::TextField(9, "caf\x8E"), peer::LongField(40, 0x8E8E8E8E)};
    const tReplyData r = Reply(peer::EncodeFatListInfo({7, 1}, {}, mac));
    tMLItem item;
    ASSERT_EQ(item.InitFromFatListInfo(&r, 10000, 1, 1), 1);
    EXPECT_EQ(Text(item.GetSubject()), "caf\xE9");
    EXPECT_EQ(item.GetMLLong(40), static_cast<int32_t>(0x8E8E8E8E));  // numbers untouched
    EXPECT_EQ(item.fCharset, 10000);

    // Translation is asked for here too, but the text is already in 1252, so 0xE9 must come
    // through unchanged.
    const tReplyData same = Reply(peer::EncodeFatListInfo({7, 1}, {}, {peer::TextField(9, "caf\xE9")}));
    ASSERT_EQ(item.InitFromFatListInfo(&same, 1252, 1, 1), 1);
    EXPECT_EQ(Text(item.GetSubject()), "caf\xE9");
    ASSERT_EQ(item.InitFromFatListInfo(&r, 10000, 1, 0), 1);
    EXPECT_EQ(Text(item.GetSubject()), "caf\x8E");  // not asked to translate
}

TEST_F(ListItem, FatListInfoRefusesRecordsThatDoNotFit) {
    const std::vector<uint8_t> good = peer::EncodeFatListInfo({7, 1}, {}, {peer::TextField(9, "x")});
    tMLItem item;
    {
        tReplyData r = Reply(good);
        // Field numbers are big-endian, so byte 11 is the low byte of the one at 10. Changing it
        // turns field 2 into field 3.
        r.bytes[11] = 3;  // the data must begin with field 2
        EXPECT_EQ(item.InitFromFatListInfo(&r, 1252, 1, 0), 0);
    }
    {
        tReplyData r = Reply(good);
        r.bytes[13] = 20;  // ... of length 18
        EXPECT_EQ(item.InitFromFatListInfo(&r, 1252, 1, 0), 0);
    }
    // The list entry takes 22 bytes, so 21 is one too few and 0 has nothing at all. 22 + 1025
    // leaves one byte more than the 1024 that an item holds.
    for (int length : {21, 0, 22 + 1025}) {
        // Shorter than its list entry, or more field data than an item holds.
        tReplyData r = Reply(good);
        const uint16_t word = static_cast<uint16_t>(length | 0x8000);
        std::memcpy(r.bytes + 8, &word, 2);
        EXPECT_EQ(item.InitFromFatListInfo(&r, 1252, 1, 0), 0) << length;
    }
    // An item with less room refuses what does not fit it, unless cleared.
    const std::vector<peer::FieldRecord> big = {peer::BytesField(5000, std::vector<uint8_t>(300, 7))};
    const tReplyData r = Reply(peer::EncodeFatListInfo({7, 1}, {}, big));
    tMLItem small;
    small.SetMaxFormsData(160);
    EXPECT_EQ(small.InitFromFatListInfo(&r, 1252, 0, 0), 0);
    // The third argument is the only change from the refused call. Clearing gives the item back
    // its full room, so the same 306 bytes now go in.
    EXPECT_EQ(small.InitFromFatListInfo(&r, 1252, 1, 0), 1);
    EXPECT_EQ(small.fFormsLen, 306);
}

// The test server writes the rows of a large folder into one buffer, record
// after record: the same bytes as the general encoder, whatever the buffer
// held before, and rows the client reads back whole.
TEST_F(ListItem, TextRowsWrittenInPlaceMatchTheGeneralRecord) {
    const std::string long300(300, 'L');
    struct Case {
        std::string author, subject;
        bool last;
    };
    const Case cases[] = {
        {"Ann Lee", "Budget review 007", true},
        {"", "", false},
        {long300, "x", true},  // clipped to 255, as a text field is
        {"B", long300, false},
    };
    peer::ListEntry e{4, 1, 0xD0001234u, 0x0080, 150, 80, 9000, 12};
    // The buffer is one vector used for all the rows, longer at first than any of them. The
    // comparison below covers its size too, so a row that fails to cut the buffer down, or skips a
    // byte it should write, does not match.
    std::vector<uint8_t> reused(2000, 0xEE);  // a longer record's bytes before
    for (const Case& c : cases) {
        // The views only point into the case's strings, so these must outlive the encode call.
        const peer::TextFieldView views[] = {{8010, c.author.data(), c.author.size()},
                                             {9, c.subject.data(), c.subject.size()}};
        peer::EncodeFatListTexts(&reused, {7, 42}, e, views, 2, c.last);
        const std::vector<uint8_t> general = peer::EncodeFatListInfo(
            {7, 42}, e, {peer::TextField(8010, c.author), peer::TextField(9, c.subject)}, c.last);
        EXPECT_EQ(reused, general) << c.author.size() << " " << c.subject.size();
        const tReplyData r = Reply(reused);
        tMLItem item;
        ASSERT_EQ(item.InitFromFatListInfo(&r, 1252, 1, 0), 1);
        EXPECT_EQ(item.fIndex, 42);
        EXPECT_EQ(item.fEntry.date, 0xD0001234u);
        EXPECT_EQ(item.fEntry.h, 150);
        EXPECT_EQ(Text(item.GetObjName()), c.author.substr(0, 255));
        EXPECT_EQ(Text(item.GetSubject()), c.subject.substr(0, 255));
    }
}

// A plain row has no field records. GetMLStr(9) must therefore take the subject from the list
// info, and any write of a field has to fail.
TEST_F(ListItem, PlainRowsKeepTheirListInfo) {
    peer::ListEntry e{3, 1, 0xB0000000u, 0x0080, 5, 6, 9000, 2};
    const tReplyData r = Reply(peer::EncodePlainRow({7, 5}, e, "Notes", "Re: plain"));
    tMLItem item;
    // The list info starts at byte 8 of the reply. The call sees none of what comes before it, so
    // the index is passed separately.
    ASSERT_EQ(item.InitFromListInfo(r.bytes + 8, 5, 10000, 1), 1);
    EXPECT_FALSE(item.IsFat());
    EXPECT_EQ(item.fIndex, 5);
    EXPECT_EQ(item.fCharset, 10000);
    EXPECT_EQ(item.fEntry.objType, 3);
    EXPECT_EQ(item.fEntry.date, 0xB0000000u);
    EXPECT_EQ(item.Status(), 0x0080);
    EXPECT_EQ(item.fEntry.icon, 9000);
    EXPECT_EQ(Text(item.GetMLStr(9)), "Re: plain");  // from the fixed part
    EXPECT_EQ(Text(item.GetObjName()), "Notes");
    EXPECT_EQ(Text(item.GetMLStr(1234)), "");
    EXPECT_EQ(item.SetMLLong(40, 1), 0);  // no field data in a plain row
    EXPECT_EQ(item.GetObjectSize(), 108);

    // A fat item without field 9 answers an empty string.
    EXPECT_EQ(Text(FatItem({}, {peer::TextField(8010, "n")}).GetMLStr(9)), "");

    // Names longer than their places in the list info are refused.
    uint8_t info[70] = {};
    info[16] = 24;
    EXPECT_EQ(item.InitFromListInfo(info, 0, 1252, 1), 0);
    // Back to the longest first name that fits, so the next refusal can only come from the second
    // name.
    info[16] = 23;
    info[40] = 30;
    EXPECT_EQ(item.InitFromListInfo(info, 0, 1252, 1), 0);
    info[40] = 29;
    EXPECT_EQ(item.InitFromListInfo(info, 0, 1252, 1), 1);
}

TEST_F(ListItem, AttachmentRecords) {
    peer::ListEntry e{6, 0, 0xB0000001u, 0x2000, 0, 0, 1054, 7};
    // Both rounds ask for translation. Under 1252 the name's bytes stay as sent, and under 10000
    // each 0x8E becomes 0xE9.
    for (uint16_t charset : {uint16_t{1252}, uint16_t{10000}}) {
        const tReplyData r = Reply(peer::EncodeAttachment({9, 3}, e, "r\x8Esum\x8E.pdf", 0x50444620, 0x4341524F));
        tMLItem item;
        ASSERT_EQ(item.InitFromAttachRec(&r, charset, 1, 1), 1);
        EXPECT_TRUE(item.IsFat());
        EXPECT_EQ(item.fContainerID, 9);
        EXPECT_EQ(item.fIndex, 3);
        EXPECT_EQ(item.fEntry.objType, 6);
        EXPECT_EQ(item.fEntry.date, 0xB0000001u);
        EXPECT_EQ(item.Status(), 0x2000);
        EXPECT_EQ(item.fSize, 7u * 1024);
        EXPECT_EQ(Text(item.GetObjName()), charset == 10000 ? "r\xE9sum\xE9.pdf" : "r\x8Esum\x8E.pdf");
        // The two numbers sit at fixed places in the record, yet the item answers them as fields
        // 8027 and 8028, like those of any fat item.
        EXPECT_EQ(item.GetMLLong(8027), 0x50444620);
        EXPECT_EQ(item.GetMLLong(8028), 0x4341524F);
    }
    tReplyData r = Reply(peer::EncodeAttachment({9, 3}, e, "x", 0, 0));
    // Byte 24 is the name's length and the text starts at 25. 25 + 40 = 65, one byte past the
    // start of the numbers.
    r.bytes[24] = 40;  // runs into the numbers at 64
    tMLItem item;
    EXPECT_EQ(item.InitFromAttachRec(&r, 1252, 1, 0), 0);
}

TEST_F(ListItem, HistoryAndDirectoryNameRecords) {
    // One item serves all the records in this test. Each call clears it first, so nothing from the
    // record before shows through.
    tMLItem item;
    for (uint16_t charset : {uint16_t{1252}, uint16_t{10000}}) {
        const tReplyData h = Reply(peer::EncodeHistory({11, 2}, 0xFE, 0xB2000000u, "Opened by \x80nn"));
        ASSERT_EQ(item.InitFromHistoryRec(&h, charset, 1, 1), 1);
        EXPECT_EQ(item.fContainerID, 11);
        EXPECT_EQ(item.fIndex, 2);
        EXPECT_EQ(item.fEntry.objType, 13);
        EXPECT_EQ(item.fEntry.subType, 0xFE);
        EXPECT_EQ(item.fEntry.icon, 9238);  // signed -2 + 9240
        EXPECT_EQ(item.fIconID, 9238);
        EXPECT_EQ(item.fEntry.date, 0xB2000000u);
        EXPECT_EQ(Text(item.GetObjName()), charset == 10000 ? "Opened by \xC4nn" : "Opened by \x80nn");
    }

    // The name field is sent low byte first as 01 02 03 00, but the name's length takes the fourth
    // place. With five letters in the name the bytes are 01 02 03 05, hence 0x05030201 below.
    const tReplyData d = Reply(peer::EncodeDirName({12, 4}, 0x00030201, "S\x8Fles"));
    ASSERT_EQ(item.InitFromODNameRec(&d, 10000, 1, 1), 1);
    EXPECT_TRUE(item.fFlags & kMLNameRow);
    EXPECT_EQ(item.fContainerID, 12);
    EXPECT_EQ(item.fIndex, 4);
    EXPECT_EQ(item.fEntry.icon, 9202);
    EXPECT_EQ(item.fIconID, 9202);
    // The four bytes at 8, the last being the name's length byte.
    EXPECT_EQ(item.GetODNameFld(), 0x05030201u);
    EXPECT_EQ(Text(item.GetObjName()), "S\xE8les");
}

// The same user is sent in the compact and the fixed form. The init call is not told which it
// gets, so it must find out from the record itself, and both have to give the same item.
TEST_F(ListItem, UserRecordsInBothForms) {
    peer::UserRecord u{0x21, 0x01020304, {"ann", "Ann Smith", "555-1234", "Remote \x80"}};
    for (bool compact : {true, false}) {
        const tReplyData r = Reply(compact ? peer::EncodeUserCompact({7, 4}, u) : peer::EncodeUserFixed({7, 4}, u));
        tMLItem item;
        ASSERT_EQ(item.InitFromUserRec(r.bytes + 8, 7, 4, 55, 10000, 1), 1) << compact;
        EXPECT_TRUE(item.fFlags & kMLNameRow);
        EXPECT_EQ(item.fContainerID, 7);
        EXPECT_EQ(item.fIndex, 4);
        EXPECT_EQ(item.fEntry.objType, 55);
        EXPECT_EQ(item.GetNameAttrs(), 0x21);
        EXPECT_EQ(item.fUniqueID, 0x01020304u);
        // The four strings come back under fields 1029, 1009, 1007 and 1011, in the order they
        // have in the user record.
        EXPECT_EQ(Text(item.GetMLStr(1029)), "ann");
        EXPECT_EQ(Text(item.GetMLStr(1009)), "Ann Smith");
        EXPECT_EQ(Text(item.GetMLStr(1007)), "555-1234");
        EXPECT_EQ(Text(item.GetMLStr(1011)), "Remote \xC4");  // Mac Roman 0x80 is Ä
    }
    // A string longer than its place is refused.
    peer::UserRecord longFirst = u;
    longFirst.strings[0] = std::string(29, 'a');
    const tReplyData r = Reply(peer::EncodeUserFixed({7, 4}, longFirst));
    tMLItem item;
    EXPECT_EQ(item.InitFromUserRec(r.bytes + 8, 7, 4, 55, 1252, 0), 0);
}

TEST_F(ListItem, FatNameRecords) {
    peer::FatName n;
    n.attributes = 0x0103;
    n.nameField = 0x11223344;
    n.uniqueID = 777;
    n.name = "B\x8F";
    n.formsData = peer::EncodeFields({peer::TextField(1029, "b\x8F"), peer::LongField(20, 42)});
    const std::vector<uint8_t> payload = peer::EncodeFatNames({7, 0}, 4, {n});
    const tReplyData r = Reply(payload);
    EXPECT_EQ(r.bytes[8] | (r.bytes[9] << 8), 1);  // the count
    // Reading goes in two steps: UnpackFatName splits a record into the name and its forms data,
    // then InitFromQVName builds the item from both. The records follow the two count bytes, so
    // the first is at 10.
    tQVName name;
    uint8_t extra[kMLMaxFormsData];
    ASSERT_NE(UnpackFatName(&name, r.bytes + 10, r.bytes + payload.size(), extra, sizeof extra), nullptr);
    tMLItem item;
    ASSERT_EQ(item.InitFromQVName(&name, 7, 3, 4, extra, 10000, 1), 1);
    EXPECT_TRUE(item.fFlags & kMLNameRow);
    EXPECT_EQ(item.fIndex, 3);
    EXPECT_EQ(item.GetNameAttrs(), 0x0103);
    // Unlike a directory name row, all four bytes of the name field come back as sent, with no
    // length byte among them.
    EXPECT_EQ(item.GetODNameFld(), 0x11223344u);
    EXPECT_EQ(item.fUniqueID, 777u);
    EXPECT_EQ(item.fEntry.objType, 4);
    EXPECT_EQ(item.fIconID, 9203);
    EXPECT_EQ(Text(item.GetObjName()), "B\xE8");
    EXPECT_EQ(Text(item.GetMLStr(1029)), "b\xE8");
    EXPECT_EQ(item.GetMLLong(20), 42);

    // Name and forms data must fit the item together.
    name.info.extraLen = kMLMaxFormsData;
    std::memset(extra, 0, sizeof extra);
    EXPECT_EQ(item.InitFromQVName(&name, 7, 3, 4, extra, 1252, 0), 0);
}

TEST_F(ListItem, FieldWritesMoveFollowingRecordsAndNeverPassTheRoom) {
    tMLItem item = FatItem({}, {peer::TextField(9, "ab"), peer::LongField(40, 7), peer::TextField(8010, "n")});
    // The text record grows from 6 + 1 + 2 = 9 bytes to 6 + 1 + 16 = 23, so the two records after
    // it must move up by 14 without changing.
    ASSERT_EQ(item.SetMLStr(9, "a longer subject", 16), 1);
    EXPECT_EQ(FieldBytes(item), peer::EncodeFields({peer::TextField(9, "a longer subject"), peer::LongField(40, 7),
                                                    peer::TextField(8010, "n")}));
    ASSERT_EQ(item.SetMLStr(9, "x", 1), 1);
    ASSERT_EQ(item.SetMLLong(40, -2), 1);
    // Field 41 is not in the item yet, so it is added at the end; the writes above replace records
    // where they stand.
    ASSERT_EQ(item.SetMLBytes(41, "\x01\x02", 2), 1);
    EXPECT_EQ(FieldBytes(item), peer::EncodeFields({peer::TextField(9, "x"), peer::LongField(40, -2),
                                                    peer::TextField(8010, "n"), peer::BytesField(41, {1, 2})}));

    // Fill to 1016 bytes; a record that would pass 1024 changes nothing.
    tMLItem full;
    // 6 + 1000 bytes here and 6 + 4 for the long make 1016. Another long would reach 1026.
    ASSERT_EQ(full.SetMLBytes(5000, std::vector<uint8_t>(1000, 9).data(), 1000), 1);
    ASSERT_EQ(full.SetMLLong(41, 1), 1);
    EXPECT_EQ(full.fFormsLen, 1016);
    const tMLItem before = full;
    EXPECT_EQ(full.SetMLLong(42, 1), 0);
    // Replacing a record frees its old bytes first in the count: 6 + 1009 + 10 = 1025 is one too
    // many, while 1008 below comes to exactly 1024.
    EXPECT_EQ(full.SetMLBytes(5000, std::vector<uint8_t>(1009, 9).data(), 1009), 0);
    EXPECT_EQ(std::memcmp(&before, &full, sizeof full), 0);
    EXPECT_EQ(full.SetMLBytes(5000, std::vector<uint8_t>(1008, 9).data(), 1008), 1);  // exactly 1024
    EXPECT_EQ(full.fFormsLen, 1024);
}

TEST_F(ListItem, WalksStopAtARecordThatRunsPastTheData) {
    tMLItem item = FatItem({}, {peer::TextField(9, "ok"), peer::LongField(40, 1)});
    // The second record claims more than is there.
    item.fFormsData[9 + 2] = 0x40;
    EXPECT_EQ(Text(item.GetSubject()), "ok");
    EXPECT_FALSE(item.IsFieldPresent(40));
    EXPECT_EQ(item.GetMLLong(40), 0);
    EXPECT_EQ(item.SetMLLong(41, 1), 0);  // damaged data is not written to
    // A length byte longer than its record gives an empty string.
    tMLItem text = FatItem({}, {peer::TextField(9, "abc"), peer::TextField(8010, "n")});
    // Byte 6 is the text's own length byte, after the record's head. The walk steps by the
    // record's length instead, so the next field is still found.
    text.fFormsData[6] = 200;
    EXPECT_EQ(Text(text.GetSubject()), "");
    EXPECT_EQ(Text(text.GetObjName()), "n");
    // A length word beyond the room reads no further than the room.
    text.fFormsLen = 60000;
    EXPECT_EQ(Text(text.GetObjName()), "n");
}

TEST_F(ListItem, CopyFromKeepsTheRoomAndRefusesWhatCannotFit) {
    const tMLItem source = FatItem({4, 0, 1, 0x80, 0, 0, 0, 0}, {peer::TextField(9, "subject")});
    tMLItem copy;
    copy.SetMaxFormsData(500);
    copy.CopyFrom(source);
    // The items compare equal although their rooms differ, so the room is no part of a comparison.
    EXPECT_EQ(copy.Compare(source), 0);
    EXPECT_EQ(copy.fFormsMax, 500);

    tMLItem small;
    small.SetMaxFormsData(5);
    const tMLItem untouched = small;
    small.CopyFrom(source);  // 15 bytes of field data into room for 5
    // The whole objects are compared, so a refused copy may not change even the index or the
    // flags.
    EXPECT_EQ(std::memcmp(&small, &untouched, sizeof small), 0);

    tMLItem damaged = source;
    // 2000 + 60 = 2060 is the size this item would report, and 1084 is the largest possible one:
    // 1024 bytes of field data plus 60.
    damaged.fFormsLen = 2000;  // a stored size above 1084
    tMLItem target;
    const tMLItem fresh = target;
    target.CopyFrom(damaged);
    EXPECT_EQ(std::memcmp(&target, &fresh, sizeof target), 0);

    // A plain row copies its list info with both names.
    const tReplyData r = Reply(peer::EncodePlainRow({7, 5}, {3}, "Notes", "Subject"));
    tMLItem plain;
    ASSERT_EQ(plain.InitFromListInfo(r.bytes + 8, 5, 1252, 1), 1);
    target.CopyFrom(plain);
    EXPECT_FALSE(target.IsFat());
    EXPECT_EQ(Text(target.GetSubject()), "Subject");
    EXPECT_EQ(target.Compare(plain), 0);
}

TEST_F(ListItem, CompareOrdersByLengthThenEntryThenData) {
    const tMLItem a = FatItem({4}, {peer::TextField(9, "aa")});
    const tMLItem longer = FatItem({4}, {peer::TextField(9, "aaaa")});
    // The field data is 9 bytes against 11, so the result is 11 - 9 = 2: the shorter item gives a
    // positive value. Code that sorts with this must expect that sign.
    EXPECT_EQ(a.Compare(longer), 2);  // other's length - this length
    EXPECT_EQ(longer.Compare(a), -2);
    // From here the lengths are equal, so a difference must come from the entry or the data. Just
    // the fact of a difference is checked, not its sign.
    EXPECT_NE(a.Compare(FatItem({5}, {peer::TextField(9, "aa")})), 0);
    EXPECT_NE(a.Compare(FatItem({4}, {peer::TextField(9, "ab")})), 0);
    EXPECT_EQ(a.Compare(FatItem({4}, {peer::TextField(9, "aa")})), 0);

    const tReplyData r1 = Reply(peer::EncodePlainRow({7, 5}, {3}, "Notes", "one"));
    const tReplyData r2 = Reply(peer::EncodePlainRow({7, 5}, {3}, "notes", "two"));
    tMLItem p1, p2;
    ASSERT_EQ(p1.InitFromListInfo(r1.bytes + 8, 5, 1252, 1), 1);
    ASSERT_EQ(p2.InitFromListInfo(r2.bytes + 8, 5, 1252, 1), 1);
    EXPECT_LT(p1.Compare(p2), 0);  // names equal without case, then "one" < "two"
}

TEST_F(ListItem, SummarizeCountsByTypeAndStatus) {
    struct Case {
        uint8_t type;
        uint16_t status;
        int counted;
        int useDue;
        bool due;  // field 1011 non-zero
        std::map<int, uint32_t> expected;
    };
    // Rows that differ in one input show what a counter depends on. Status 0x0090 is given twice:
    // counter 14 goes up both times, but 15 only when the item is counted. Counter 19 goes up for
    // each row.
    const Case cases[] = {
        {4, 0x0080, 1, 0, false, {{19, 1}, {0, 1}, {3, 1}, {9, 1}, {10, 1}, {18, 1}, {8, 1}}},
        {2, 0x1000, 1, 0, false, {{19, 1}, {0, 1}, {2, 1}, {10, 1}, {18, 1}}},
        {24, 0x0000, 1, 0, false, {{19, 1}, {0, 1}, {1, 1}, {13, 1}, {10, 1}, {18, 1}}},
        {4, 0x0090, 1, 0, false, {{19, 1}, {14, 1}, {15, 1}}},  // deleted unread: nothing else
        {4, 0x0090, 0, 0, false, {{19, 1}, {14, 1}}},
        {12, 0x4028, 1, 1, true, {{19, 1}, {16, 1}, {0, 1}, {17, 1}, {12, 1}, {10, 1}}},
        {12, 0x4008, 1, 1, false, {{19, 1}, {0, 1}, {3, 1}, {11, 1}, {10, 1}}},
        {12, 0x0000, 1, 0, true, {{19, 1}, {0, 1}, {3, 1}, {10, 1}, {18, 1}}},
        {6, 0x2400, 1, 0, false, {{19, 1}, {0, 1}, {7, 1}, {10, 1}, {18, 1}}},
        {6, 0x2000, 0, 0, false, {{19, 1}}},
        {1, 0x0084, 0, 0, false, {{19, 1}, {8, 1}}},
        {22, 0x2000, 1, 0, false, {{19, 1}, {0, 1}, {4, 1}, {7, 1}, {10, 1}, {18, 1}}},
        {5, 0x0004, 1, 0, false, {{19, 1}, {0, 1}, {5, 1}, {18, 1}}},
    };
    for (const Case& c : cases) {
        std::vector<peer::FieldRecord> fields;
        // Without a due value the field is left out altogether, and a missing field reads as 0.
        if (c.due) fields.push_back(peer::LongField(1011, 1));
        peer::ListEntry e;
        e.type = c.type;
        e.status = c.status;
        const tMLItem item = FatItem(e, fields);
        tMLSummary s{};
        item.Summarize(&s, c.counted, c.useDue);
        // All 20 counters are checked, and one not listed for the case must be 0, so a count that
        // should not be there fails as well.
        for (int i = 0; i < 20; ++i) {
            const auto it = c.expected.find(i);
            EXPECT_EQ(s.c[i], it == c.expected.end() ? 0u : it->second)
                << "type " << int(c.type) << " status " << std::hex << c.status << " counter " << std::dec << i;
        }
    }
}

TEST_F(ListItem, OriginalCharsetTranslatesOnlyWhenAsked) {
    tMLItem kept = FatItem({}, {peer::TextField(9, "\x8E")}, 0, 10000);
    // Without translation only the recorded charset changes; the text keeps its byte 0x8E.
    kept.SetOriginalCharset(1252, 0);
    EXPECT_EQ(kept.GetOriginalCharset(), 1252);
    EXPECT_EQ(Text(kept.GetSubject()), "\x8E");
    tMLItem mac = FatItem({}, {peer::TextField(9, "\x8E")}, 0, 10000);
    mac.SetOriginalCharset(1252, 1);
    EXPECT_EQ(mac.GetOriginalCharset(), 1252);
    EXPECT_EQ(Text(mac.GetSubject()), "\xE9");
}

TEST(ListItemBytes, MotShortsAreBigEndian) {
    uint8_t b[2];
    // -2 is 0xFFFE, so 0xFF goes first. Reading it back must restore the sign and not give 65534.
    PutMotShort(b, -2);
    EXPECT_EQ(b[0], 0xFF);
    EXPECT_EQ(b[1], 0xFE);
    EXPECT_EQ(GetMotShort(b), -2);
}

}  // namespace
