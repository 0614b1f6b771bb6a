// Column schemas: the defaults of each kind, the server's column descriptions,
// and the default layouts byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/schema.h"
#include "foundation/handles.h"
#include "tests/client/list_test_support.h"

using namespace listtest;

namespace {

// Checks column schemas from three sides: the default layout blocks, the schema object created for
// a type and subtype, and the columns a schema holds after being filled with defaults or by server
// data. The layout tests compare raw bytes, with Layout fetching a block and Block building the
// expected one. The column tests flatten a schema through Columns into plain Col records, so that
// whole tables compare in one step. Each test builds its own schemas; within a test, later checks
// often depend on columns that earlier calls left in the same object.
class Schema : public ListFixture {};

// The expected layout block: a big-endian count, then id and width pairs.
std::vector<uint8_t> Block(std::vector<std::pair<int, int>> columns) {
    // Every number takes two bytes, so n columns make 2 + 4n bytes. The pair {5, 16} becomes 00 05
    // 00 10, and the negative id -3 becomes FF FD, its 16-bit two's complement form.
    std::vector<uint8_t> b;
    auto put = [&b](int v) {
        b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
        b.push_back(static_cast<uint8_t>(v & 0xFF));
    };
    put(static_cast<int>(columns.size()));
    for (auto [id, width] : columns) {
        put(id);
        put(width);
    }
    return b;
}

std::vector<uint8_t> Layout(uint8_t type, uint8_t subType) {
    // Starts at -1 so that a call which leaves the length unwritten fails both the comparison with
    // 0 and the one with the handle size.
    int32_t length = -1;
    TQHandle h = MakeDefaultColLayout(&length, tShortInfo{type, subType});
    if (!h) {
        EXPECT_EQ(length, 0);
        // An empty vector stands for "no layout". It differs from a layout without columns, which
        // Block would write as the two bytes 00 00.
        return {};
    }
    EXPECT_EQ(static_cast<uint32_t>(length), TQGetHandleSize(h));
    const uint8_t* p = static_cast<const uint8_t*>(TQLock(h, nullptr));
    // The bytes must be copied while the handle is locked and before it is disposed of, because p
    // points into the handle's own memory.
    std::vector<uint8_t> out(p, p + length);
    TQUnLock(h, 0);
    TQDispose(&h);
    return out;
}

TEST_F(Schema, DefaultLayoutsByteForByte) {
    const std::vector<uint8_t> folder = Layout(2, 0);
    // Eight columns give 2 + 8 * 4 = 34 bytes. The check is fatal because the next lines index
    // into the block, which would be out of bounds if no layout came back.
    ASSERT_EQ(folder.size(), 34u);
    EXPECT_EQ(folder[0], 0);
    EXPECT_EQ(folder[1], 8);
    const auto container = Block({{5, 16}, {9, 12}, {10, 12}, {7, 130}, {6, 40}, {-3, 14}, {8, 220}, {2, 100}});
    struct Case {
        uint8_t type, subType;
        std::vector<uint8_t> block;
    };
    // The rows for 2/22, 2/23 and 2/28 take their expected bytes from Layout(1, 21) itself. They
    // only show that the layouts are equal; the literal 1/21 row is what pins the bytes. Rows with
    // {} expect no handle at all, as for 5/21, where a calendar subtype does not help a type that
    // has no layout.
    const Case cases[] = {
        {2, 7, Block({{5, 16}, {7, 130}, {-3, 14}, {8, 220}, {1007, 100}, {1067, 100}, {1065, 100}, {1051, 100},
                      {1027, 100}, {1031, 100}, {1005, 100}})},
        {2, 20, Block({{5, 16}, {8200, 16}, {7, 130}, {8, 220}, {8210, 130}, {8211, 130}, {1001, 80}, {18, 80},
                       {1007, 80}, {1004, 80}})},
        {1, 21, Block({{5, 16}, {9, 12}, {1008, 16}, {7, 100}, {-3, 14}, {8, 100}, {1009, 100}, {1001, 80},
                       {1002, 80}, {1007, 80}, {1004, 80}})},
        {2, 22, Layout(1, 21)},
        {2, 23, Layout(1, 21)},
        {2, 28, Layout(1, 21)},
        {2, 24, Block({{5, 16}, {7, 130}, {8, 220}})},
        {2, 25, Block({{5, 16}, {7, 130}, {8, 220}})},
        {7, 0, Block({{5, 20}, {7, 200}, {5004, 200}})},
        {9, 0, Block({{24, 20}, {5, 20}, {7, 200}, {1029, 100}, {5004, 100}, {1252, 200}, {20, 50}, {5001, 100},
                      {5002, 100}, {5003, 50}})},
        {10, 0, Block({{5, 16}, {7, 130}, {6, 40}, {2, 100}})},
        {13, 0, Block({{5, 20}, {26, 100}, {2, 120}, {7, 130}})},
        {19, 0, Block({{5, 16}, {9, 12}, {10, 12}, {7, 130}, {6, 40}, {-3, 14}, {8, 220}, {2, 100}, {15, 200}})},
        {2, 0, container},
        {0, 0, container},
        {24, 0, container},
        {30, 3, container},
        {5, 0, {}},
        {4, 0, {}},
        {5, 21, {}},
    };
    // The casts to int make a failure print numbers; a uint8_t would be streamed as a character.
    for (const Case& c : cases) EXPECT_EQ(Layout(c.type, c.subType), c.block) << int(c.type) << "/" << int(c.subType);
    EXPECT_EQ(Layout(2, 0), container);
}

TEST_F(Schema, SchemaClassesByTypeAndSubType) {
    struct Case {
        uint8_t type, subType;
        const char* kind;  // nullptr: none
    };
    const Case cases[] = {
        {2, 0, "plain"},       {1, 7, "address"},  {2, 20, "voice"},   {2, 21, "calendar"}, {19, 28, "calendar"},
        {0, 22, "calendar"},   {30, 23, "calendar"}, {7, 0, "dirlist"}, {9, 0, "users"},     {13, 0, "history"},
        {5, 0, nullptr},       {4, 21, nullptr},   {11, 0, nullptr},
    };
    // CanCreateSchemaObject must agree with CreateSchemaObject on every row, so a caller can ask
    // first without building an object. The unique_ptr owns the object created and deletes it at
    // the end of each pass.
    for (const Case& c : cases) {
        std::unique_ptr<CSchema> s(CreateSchemaObject(tShortInfo{c.type, c.subType}));
        EXPECT_EQ(CanCreateSchemaObject(tShortInfo{c.type, c.subType}), c.kind != nullptr);
        if (!c.kind) {
            EXPECT_EQ(s, nullptr);
            continue;
        }
        ASSERT_NE(s, nullptr);
        const std::string k = c.kind;
        CSchema* p = s.get();
        // Each cast is compared with the expected kind in both directions, so an object that
        // matches a second class fails as well. For "plain" all six casts must give null, which
        // leaves the base class or a class not tested here.
        EXPECT_EQ(dynamic_cast<CCalendarSchema*>(p) != nullptr, k == "calendar");
        EXPECT_EQ(dynamic_cast<CVoiceGreetingsSchema*>(p) != nullptr, k == "voice");
        EXPECT_EQ(dynamic_cast<CAddressBookSchema*>(p) != nullptr, k == "address");
        EXPECT_EQ(dynamic_cast<CDirListSchema*>(p) != nullptr, k == "dirlist");
        EXPECT_EQ(dynamic_cast<CUserListSchema*>(p) != nullptr, k == "users");
        EXPECT_EQ(dynamic_cast<CHistorySchema*>(p) != nullptr, k == "history");
    }
    // Runs past the highest accepted type, 30, up to 39, so that gaps such as 3 to 9 and 29 are
    // checked as well as the accepted values.
    for (int t = 0; t < 40; ++t)
        EXPECT_EQ(IsMLContainer(t), t <= 2 || t == 10 || t == 19 || (t >= 24 && t <= 28) || t == 30) << t;
}

// One column as the tests read it.
struct Col {
    int id;
    std::string title;
    int kind, width;
    uint32_t flags;
    int icon, valueList;
    // Member-by-member equality lets EXPECT_EQ compare whole vectors of columns, including their
    // order.
    bool operator==(const Col&) const = default;
};

// GoogleTest finds this operator by argument-dependent lookup and uses it to print columns when a
// comparison fails; without it the output would be raw bytes.
std::ostream& operator<<(std::ostream& os, const Col& c) {
    return os << "{" << c.id << ", \"" << c.title << "\", " << c.kind << ", " << c.width << ", " << c.flags << ", "
              << c.icon << ", " << c.valueList << "}";
}

// Reads the columns by index, so the result keeps the schema's own order. The title comes from a
// separate call because a title may be resolved from a string list instead of the stored text.
std::vector<Col> Columns(CSchema& s) {
    std::vector<Col> out;
    for (int32_t i = 0; i < s.GetNCols(); ++i) {
        tStdColSchema e;
        EXPECT_EQ(s.GetNthColumn(i, &e), 0);
        Str255 title;
        s.GetNthColumnTitle(i, title, 255, nullptr, 1252);
        out.push_back({e.columnID, Text(title), e.dataKind, e.width, e.flags, e.icon, e.valueList});
    }
    return out;
}

// n must not exceed the number of columns, or the start iterator would lie before the beginning.
// With 27 columns and n = 7, the first 20 are skipped.
std::vector<Col> Tail(const std::vector<Col>& all, size_t n) { return {all.end() - static_cast<long>(n), all.end()}; }

TEST_F(Schema, DefaultColumns) {
    CSchema s;
    ASSERT_EQ(s.CreateDefaultSchema(2, 0), 0);
    const std::vector<Col> expected = {
        {0, "Kind", 2, 80, 0, 0, 0},        {1, "SubType", 8, 60, 3, 0, 0},      {2, "Last Modified", 16, 100, 1, 0, 0},
        {3, "Status", 8, 40, 3, 0, 0},      {4, "Position", 0, 60, 0, 0, 0},     {5, "Icon", 1, 16, 4, 23032, 0},
        {6, "Size", 0, 40, 3, 0, 0},        {7, "Name", 0, 130, 0, 0, 0},        {8, "Subject", 0, 220, 0, 0, 0},
        {9, "Flag", 1, 12, 5, 7016, 0},     {10, "Attachments", 1, 12, 5, 7021, 0}, {11, "Thread", 0, 60, 3, 0, 0},
        {12, "MessageID", 0, 60, 3, 0, 0},  {13, "SysID", 8, 40, 3, 0, 0},       {14, "Icon Title", 0, 60, 0, 0, 0},
        {15, "In Folder", 0, 200, 0, 0, 0}, {16, "Expiry", 16, 100, 3, 0, 0},    {17, "Options", 8, 60, 3, 0, 0},
        {8021, "Categories", 0, 60, 0, 0, 0}, {8022, "Keywords", 0, 60, 0, 0, 0},
    };
    // Ids 0 to 17 stand at the index equal to their id, followed by 8021 and 8022, which makes 20
    // columns. The checks below rely on those positions.
    EXPECT_EQ(Columns(s), expected);

    // Icons and titles that depend on the kind of list.
    struct Case {
        int type, subType, icon;
        const char* name;
        const char* subject;
    };
    const Case cases[] = {{2, 7, 23005, "Name", "E-mail address"}, {2, 20, 1054, "Name", "Comments"},
                          {2, 21, 23032, "Name", "Description"},   {2, 28, 23032, "Name", "Description"},
                          {2, 24, 2011, "Volume Name", "Status"},   {2, 25, 2011, "Volume Name", "Status"},
                          {7, 0, 9201, "Name", "Subject"},          {9, 0, 9201, "Name", "Subject"},
                          {10, 0, 26093, "Name", "Subject"}};
    for (const Case& c : cases) {
        CSchema k;
        ASSERT_EQ(k.CreateDefaultSchema(c.type, c.subType), 0);
        const std::vector<Col> cols = Columns(k);
        // Positions 5, 7 and 8 hold the icon, name and subject columns, because the default order
        // puts these ids at their own index.
        EXPECT_EQ(cols[5].icon, c.icon) << c.type << "/" << c.subType;
        EXPECT_EQ(cols[7].title, c.name) << c.type << "/" << c.subType;
        EXPECT_EQ(cols[8].title, c.subject) << c.type << "/" << c.subType;
    }

    tStdColSchema e;
    // Id 18 succeeds and 19 is refused with 7123, yet the count is still 20 after these three
    // calls. Success therefore does not mean that a column was added. The tree column below is
    // added, and lands at the end.
    EXPECT_EQ(s.CreateDefaultColumn(18, 2, 0, &e), 0);
    EXPECT_EQ(s.CreateDefaultColumn(19, 2, 0, &e), 7123);
    EXPECT_EQ(s.CreateDefaultColumn(8, 2, 0, &e), 0);  // already there
    EXPECT_EQ(s.GetNCols(), 20);
    ASSERT_EQ(s.CreateDefaultColumn(kTreeColumn, 2, 0, &e), 0);
    EXPECT_EQ(Columns(s).back(), (Col{-3, "TreeColapse", 1, 14, 0, 0, 0}));
}

TEST_F(Schema, SubclassColumns) {
    CCalendarSchema calendar;
    ASSERT_EQ(calendar.CreateDefaultSchema(2, 21), 0);
    // The 20 common columns plus 7 of the calendar's own. Only the total and the added tail are
    // compared here.
    EXPECT_EQ(calendar.GetNCols(), 27);
    EXPECT_EQ(Tail(Columns(calendar), 7), (std::vector<Col>{
                                               {8010, "Event Type", 0, 130, 0, 0, 0},
                                               {1009, "Location", 0, 130, 0, 0, 0},
                                               {1001, "Start Date", 16, 100, 1, 0, 0},
                                               {1004, "Repeat Until", 16, 100, 1, 0, 0},
                                               {1002, "Duration", 8, 80, 1, 0, 0},
                                               {1007, "Repeat Interval", 2, 80, 1, 0, 216},
                                               {1008, "Reminder", 1, 12, 5, 1055, 0},
                                           }));

    CVoiceGreetingsSchema voice;
    ASSERT_EQ(voice.CreateDefaultSchema(2, 20), 0);
    EXPECT_EQ(Tail(Columns(voice), 7), (std::vector<Col>{
                                           {8200, "Enabled", 8, 16, 4, 2025, 0},
                                           {8210, "Called Number", 0, 130, 0, 0, 0},
                                           {8211, "Caller Number", 0, 130, 0, 0, 0},
                                           {1001, "Start Date", 16, 100, 1, 0, 0},
                                           {1004, "Repeat Until", 16, 100, 1, 0, 0},
                                           {18, "End Time", 16, 80, 1, 0, 0},
                                           {1007, "Repeat Interval", 2, 80, 1, 0, 216},
                                       }));

    CAddressBookSchema book;
    ASSERT_EQ(book.CreateDefaultSchema(2, 7), 0);
    const char* titles[] = {"Business Phone", "Business Phone 2", "FAX", "Assistant Phone", "Home Phone", "Home Phone 2",
                            "Mobile Phone", "Pager", "Company", "Web Page", "Notes"};
    const int ids[] = {1007, 1048, 1051, 1052, 1065, 1066, 1067, 1068, 1027, 1031, 1005};
    std::vector<Col> bookCols;
    // The bound 11 must match the length of both arrays, which pair up by position. These columns
    // differ only in id and title; all are of kind 0 and 100 wide.
    for (int i = 0; i < 11; ++i) bookCols.push_back({ids[i], titles[i], 0, 100, 0, 0, 0});
    EXPECT_EQ(Tail(Columns(book), 11), bookCols);
    EXPECT_EQ(book.GetNCols(), 31);

    CDirListSchema dir;
    ASSERT_EQ(dir.CreateDefaultSchema(7, 0), 0);
    // The directory, user and history lists are compared in full, since their few columns replace
    // the common 20 instead of following them.
    EXPECT_EQ(Columns(dir), (std::vector<Col>{{5, "", 1, 20, 4, 9201, 0},
                                              {7, "Name", 0, 200, 0, 0, 0},
                                              {5004, "Organization", 0, 200, 0, 0, 0}}));

    CUserListSchema users;
    ASSERT_EQ(users.CreateDefaultSchema(9, 0), 0);
    EXPECT_EQ(Columns(users), (std::vector<Col>{
                                  {24, "", 1, 20, 4, 5, 0},
                                  {5, "", 1, 20, 4, 9201, 0},
                                  {7, "Name", 0, 200, 0, 0, 0},
                                  {1029, "User ID", 0, 100, 0, 0, 0},
                                  {5004, "Organization", 0, 100, 0, 0, 0},
                                  {1252, "Aliases", 0, 200, 0, 0, 0},
                                  {20, "Client ID", 8, 50, 2, 0, 0},
                                  {5001, "Gateway", 0, 100, 0, 0, 0},
                                  {5002, "Remote Site", 0, 100, 0, 0, 0},
                                  {5003, "Site ID", 8, 50, 2, 0, 0},
                              }));

    CHistorySchema history;
    ASSERT_EQ(history.CreateDefaultSchema(13, 0), 0);
    EXPECT_EQ(Columns(history), (std::vector<Col>{{5, "", 1, 20, 4, 0, 0},
                                                  {26, "What", 0, 100, 0, 0, 0},
                                                  {2, "When", 16, 120, 0, 0, 0},
                                                  {7, "Who", 0, 130, 0, 0, 0}}));
}

// A field value as the server object hands it on: type word, then the value,
// both in host order.
std::vector<uint8_t> Value16(int16_t v, uint16_t type = 7) {
    // Two bytes of type and two of value. Passing a type other than the default 7 gives a value of
    // the same size with the wrong type word, which the refusal checks use.
    std::vector<uint8_t> b(4);
    std::memcpy(&b[0], &type, 2);
    std::memcpy(&b[2], &v, 2);
    return b;
}
std::vector<uint8_t> Value32(int32_t v) {
    std::vector<uint8_t> b(6);
    const uint16_t type = 14;
    std::memcpy(&b[0], &type, 2);
    std::memcpy(&b[2], &v, 4);
    return b;
}
// Type 0 puts a length byte before the characters, and type 100 ends them with a zero byte
// instead. "Due" as type 100 takes 2 + 3 + 1 = 6 bytes; 50 characters as type 0 take 2 + 1 + 50 =
// 53. The length byte limits type 0 to 255 characters.
std::vector<uint8_t> ValueText(const std::string& s, uint16_t type) {
    std::vector<uint8_t> b(2);
    std::memcpy(&b[0], &type, 2);
    if (type == 0) b.push_back(static_cast<uint8_t>(s.size()));
    b.insert(b.end(), s.begin(), s.end());
    if (type == 100) b.push_back(0);
    return b;
}

TEST_F(Schema, ServerColumnDescriptions) {
    CSchema s;
    auto set = [&s](int part, int32_t index, const std::vector<uint8_t>& v) {
        return s.SetColumnData(part, index, v.data(), static_cast<int32_t>(v.size()));
    };
    // Part 0 sets the column id. Writing to entry 3 of an empty schema also creates entries 0 to
    // 2, whose id reads as 0 until they are described.
    EXPECT_EQ(set(0, 3, Value16(1009)), 0);
    EXPECT_EQ(s.GetNCols(), 4);  // entries 0-3
    tStdColSchema e;
    ASSERT_EQ(s.GetNthColumn(0, &e), 0);
    EXPECT_EQ(e.columnID, 0);
    ASSERT_EQ(s.GetColumn(1009, &e), 0);

    EXPECT_EQ(set(1, 3, Value16(16)), 0);
    EXPECT_EQ(set(5, 3, Value16(216)), 0);
    EXPECT_EQ(set(6, 3, Value16(1055)), 0);
    EXPECT_EQ(set(7, 3, Value16(90)), 0);
    // 0x10004 does not fit in 16 bits, so the flags are sent as a 32-bit value.
    EXPECT_EQ(set(8, 3, Value32(0x10004)), 0);
    // A negative 16-bit value must be sign-extended when stored, so -7 reads back as 0xFFFFFFF9
    // and not as 0xFFF9.
    EXPECT_EQ(set(9, 3, Value16(-7)), 0);
    EXPECT_EQ(set(2, 3, ValueText("Due", 100)), 0);
    EXPECT_EQ(set(3, 3, Value16(1)), 0);  // accepted and ignored
    // Part 4 is accepted even with no bytes at all, not even a type word, whereas the width in
    // part 7 is refused without a value.
    EXPECT_EQ(set(4, 3, {}), 0);
    ASSERT_EQ(s.GetColumn(1009, &e), 0);
    EXPECT_EQ(e.dataKind, 16);
    EXPECT_EQ(e.valueList, 216);
    EXPECT_EQ(e.icon, 1055);
    EXPECT_EQ(e.width, 90);
    EXPECT_EQ(e.flags, 0x10004u);
    EXPECT_EQ(e.serverValue, static_cast<uint32_t>(-7));
    Str255 title;
    ASSERT_EQ(s.GetColumnTitle(1009, title, 255, nullptr, 1252), 0);
    EXPECT_EQ(Text(title), "Due");
    // Kind 16 gives two answers: the way to compare values, here as dates, and the format, which
    // is the kind number itself.
    EXPECT_EQ(s.GetColumnDataKind(1009), kCompareDate);
    EXPECT_EQ(s.GetColumnFormat(1009), 16);

    // A title from a string list wins over the stored text.
    EXPECT_EQ(set(10, 3, Value32(214)), 0);
    // Part 10 names the string list and part 11 the item in it. Item 7 of list 214 gives
    // "Location", although "Due" was stored through part 2 before.
    EXPECT_EQ(set(11, 3, Value16(7)), 0);
    ASSERT_EQ(s.GetColumnTitle(1009, title, 255, nullptr, 1252), 0);
    EXPECT_EQ(Text(title), "Location");
    EXPECT_EQ(set(2, 2, ValueText(std::string(50, 'x'), 0)), 0);
    ASSERT_EQ(s.GetNthColumnTitle(2, title, 255, nullptr, 1252), 0);
    // The first byte of a Str255 is its length. The 50 characters come back as 39 although the
    // caller allows 255, so the limit lies in the schema and not in the read.
    EXPECT_EQ(title[0], 39);

    // Refused: parts above 11, entries above 255, values of the wrong shape.
    const int32_t before = s.GetNCols();
    EXPECT_EQ(set(12, 0, Value16(1)), 7123);
    EXPECT_EQ(set(0, 256, Value16(1)), 7123);
    // 40000 would turn negative in a signed 16-bit index (-25536), so the range has to be checked
    // at full width.
    EXPECT_EQ(set(0, 40000, Value16(1)), 7123);
    EXPECT_EQ(set(0, -1, Value16(1)), 7123);
    EXPECT_EQ(set(7, 9, Value16(1, 122)), 7123);
    EXPECT_EQ(set(7, 9, {7, 0}), 7123);  // no value
    EXPECT_EQ(set(2, 9, {0, 0, 5, 'a'}), 7123);  // a length byte past the value
    // Entry 9 did not exist before the refused calls, so an unchanged count shows that a bad value
    // is rejected without the table growing to hold it.
    EXPECT_EQ(s.GetNCols(), before);
    // 255 is the last index accepted; it extends the table from 4 entries to 256.
    EXPECT_EQ(set(0, 255, Value16(1)), 0);
    EXPECT_EQ(s.GetNCols(), 256);
    EXPECT_TRUE(s.Changed());
}

TEST_F(Schema, LookupsCopiesAndEnumeration) {
    CSchema s;
    tStdColSchema e{};
    // The two lookups fail with different codes: an unknown id gives 6001, an index outside the
    // table 7123.
    EXPECT_EQ(s.GetColumn(8, &e), 6001);
    EXPECT_EQ(s.GetNthColumn(0, &e), 7123);
    EXPECT_EQ(s.GetOrCreateColumn(8, 0, 0), nullptr);
    e.width = 33;
    // The second argument decides which column is written. The id read back below is 8 although
    // nothing here sets e.columnID.
    ASSERT_EQ(s.SetColumn(&e, 8), 0);
    ASSERT_EQ(s.SetColumn(&e, kTreeColumn), 0);
    e.width = 44;
    ASSERT_EQ(s.SetColumn(&e, 8), 0);  // replaces
    EXPECT_EQ(s.GetNCols(), 2);
    ASSERT_EQ(s.GetColumn(8, &e), 0);
    EXPECT_EQ(e.width, 44);
    EXPECT_EQ(e.columnID, 8);
    // The width is still 33 after e.width became 44, so SetColumn stores a copy and the caller may
    // reuse its struct.
    EXPECT_EQ(s.GetOrCreateColumn(kTreeColumn, 0, 0)->width, 33);
    // Here -1 as the id makes the second argument an index. Index 1 is the tree column, set
    // second; index 5 lies beyond the two columns and gives null.
    EXPECT_EQ(s.GetOrCreateColumn(-1, 1, 0)->columnID, kTreeColumn);  // by index
    EXPECT_EQ(s.GetOrCreateColumn(-1, 5, 0), nullptr);

    std::vector<int> seen;
    // The lambda captures nothing, so it can be passed as a plain function pointer; the result
    // vector travels through the data pointer instead.
    auto visit = [](const tStdColSchema* c, void* data) {
        static_cast<std::vector<int>*>(data)->push_back(c->columnID);
        return kEnumSchemaStop;
    };
    // Stopping early is not an error: the call still returns 0, and only the first of the two
    // columns has been visited.
    EXPECT_EQ(s.EnumSchema(visit, &seen), 0);
    EXPECT_EQ(seen, (std::vector<int>{8}));
    s.Clear();
    EXPECT_EQ(s.GetNCols(), 0);
    // Once the columns are cleared, asking for the data kind of an id no longer present gives
    // kCompareNone.
    EXPECT_EQ(s.GetColumnDataKind(8), kCompareNone);
}

}  // namespace
