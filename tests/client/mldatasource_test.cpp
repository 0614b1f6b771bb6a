// The list data source: cells, comparisons (through the framework's row map as
// a table sorts and groups), storing rows, counting and summarising, and the
// calendar's list.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/mldatasource.h"
#include "client/schema.h"
#include "foundation/calendar.h"
#include "framework/graphics/icons.h"
#include "framework/tables/rowmap.h"
#include "tests/client/list_test_support.h"

using namespace listtest;

namespace {

peer::ListEntry Entry(uint8_t type, uint16_t status = 0, uint32_t date = 0, int16_t sizeWord = 0) {
    peer::ListEntry e;
    e.type = type;
    e.status = status;
    e.date = date;
    e.sizeWord = sizeWord;
    return e;
}

// Builds field 38 as eight bytes, the site and then the id, each with its high byte first: the
// shifts run 24, 16, 8, 0, so site 5 becomes 00 00 00 05. Column 11 shows such a field as "[5:9]"
// for site 5 and id 9.
peer::FieldRecord Thread(uint32_t site, uint32_t id) {
    std::vector<uint8_t> b(8);
    for (int i = 0; i < 4; ++i) {
        b[i] = static_cast<uint8_t>(site >> (24 - 8 * i));
        b[4 + i] = static_cast<uint8_t>(id >> (24 - 8 * i));
    }
    return peer::BytesField(38, b);
}

// Holds the list under test in data_ and reaches it through that pointer on each call. Tests that
// need a schema or the calendar's list replace data_ first and can go on using the same helpers,
// but rows added before the replacement are gone with the old list.
class ListData : public ListFixture {
protected:
    // Storing at the index just past the last row appends. The assertion leaves only this helper
    // when it fails, not the test that called it.
    void Add(const tMLItem& item) { ASSERT_EQ(data_->SetMLItem(data_->GetRows(), item), 0); }
    void AddSubject(const std::string& subject, std::vector<peer::FieldRecord> more = {}) {
        more.push_back(peer::TextField(9, subject));
        // The row count before the insertion numbers the item, so subjects added one after another
        // get 0, 1, 2 and so on.
        Add(FatItem(Entry(4), more, static_cast<int16_t>(data_->GetRows())));
    }
    // Gives the cell's text, or the error code in angle brackets such as "<7123>", so one string
    // comparison covers both outcomes. The length goes in as the size of the buffer and comes back
    // as the length of the text, which is why the string is built by length.
    std::string CellText(int32_t row, int32_t column, int32_t* error = nullptr) {
        char buffer[256];
        tDSData d;
        d.kind = tDSData::kText;
        d.text = buffer;
        d.length = sizeof buffer;
        const int32_t e = data_->GetCellData(row, column, &d);
        if (error) *error = e;
        return e == 0 ? std::string(buffer, static_cast<size_t>(d.length)) : "<" + std::to_string(e) + ">";
    }
    int32_t Compare(int32_t a, int32_t b, int32_t column, tComparePurpose purpose = kCompareSort) {
        return data_->CompareCellData(a, b, column, purpose);
    }
    // Sorts through a fresh row map and translates each shown row back to its row in the list: a
    // result of {2, 0, 1} means that row 2 is shown first. The column may carry kSortDescending as
    // an extra bit.
    std::vector<long> Sorted(long column) {
        CRowMap map;
        map.SetDataSource(data_.get());
        map.ResizeRowMap(data_->GetRows());
        EXPECT_EQ(map.SimpleSortRowMap(column), 1);
        std::vector<long> order;
        for (long r = 0; r < map.GetRows(); ++r) order.push_back(map.VexRowToDSRow(r));
        return order;
    }

    std::unique_ptr<CMessageListData> data_{new CMessageListData(kMLDefaultRoom, nullptr)};
};

TEST_F(ListData, SubjectsCompareWithoutOneReplyPrefix) {
    struct Case {
        const char* subject;
        const char* trimmed;
    };
    // The table fixes what counts as a prefix. One goes at most, so "Re: Re: word" keeps its
    // second; the capital matters; and a space must follow the colon, so "Re:word" stays whole.
    // "Reply:" and "Fwd[2]:" go as well, while a bare "Re" and "Re x:y: word" are left alone.
    const Case cases[] = {
        {"Re: word", "word"},       {"Re:word", "Re:word"},        {"Fwd[2]: word", "word"},
        {"Re: Re: word", "Re: word"}, {"re: word", "re: word"},      {"Re", "Re"},
        {"Reply: word", "word"},    {"Re x:y: word", "Re x:y: word"}, {"", ""},
    };
    for (const Case& c : cases) {
        Str255 in, out;
        CtoPstrcpy(in, c.subject);
        TrimSubj(in, out);
        EXPECT_EQ(Text(out), c.trimmed) << c.subject;
    }
    AddSubject("word");
    AddSubject("Re: word");
    AddSubject("Re:word");
    AddSubject("Fwd[2]: WORD");
    EXPECT_EQ(Compare(0, 1, 8), 0);
    // "Re:word" keeps its prefix for want of a space, so it differs from "word".
    EXPECT_NE(Compare(0, 2, 8), 0);
    EXPECT_EQ(Compare(0, 3, 8), 0);  // and without regard to case
    EXPECT_EQ(Compare(0, 7, 8), 1);  // a missing row
    // The missing row counts as the smaller one from either side, 1 one way round and -1 the
    // other, so swapping the arguments still swaps the sign.
    EXPECT_EQ(Compare(7, 0, 8), -1);
}

TEST_F(ListData, SortingKeepsTheServerOrderOfEqualRows) {
    AddSubject("b");
    AddSubject("a");
    AddSubject("Re: a");
    AddSubject("A");
    AddSubject("Fwd: b");
    // Rows 1, 2 and 3 all compare as "a", rows 0 and 4 as "b"; within each of the two sets the
    // rows keep the order in which they were added.
    EXPECT_EQ(Sorted(8), (std::vector<long>{1, 2, 3, 0, 4}));
    // Descending reverses the whole order, ties included.
    EXPECT_EQ(Sorted(8 | kSortDescending), (std::vector<long>{4, 0, 3, 2, 1}));
}

// For grouping, the thread key decides when a row has one and the trimmed subject when it has
// none. Rows 0 and 1 share thread 5:9 despite different subjects, and rows 0 and 2 share a subject
// but not a thread.
TEST_F(ListData, OneThreadKeyGroupsWhateverTheSubjects) {
    AddSubject("alpha", {Thread(5, 9)});
    AddSubject("beta", {Thread(5, 9)});
    AddSubject("alpha", {Thread(5, 10)});
    AddSubject("Re: x");
    AddSubject("x");
    AddSubject("");
    AddSubject("");
    for (tComparePurpose p : {kCompareGroup, kCompareThread}) {
        EXPECT_EQ(Compare(0, 1, 8, p), 0);
        EXPECT_NE(Compare(0, 2, 8, p), 0);
        EXPECT_NE(Compare(0, 3, 8, p), 0);  // a thread against none
        EXPECT_EQ(Compare(3, 4, 8, p), 0);  // no threads: trimmed subjects
        // Two empty subjects never compare as equal here; the row number decides the sign.
        // Otherwise all messages without a subject would fall into one group.
        EXPECT_EQ(Compare(5, 6, 8, p), -1); // empty subjects: by row
        EXPECT_EQ(Compare(6, 5, 8, p), 1);
    }
    EXPECT_NE(Compare(0, 1, 8, kCompareSort), 0);  // sorting looks at subjects only

    // The table groups by the subject column: one group per thread.
    CRowMap map;
    map.SetDataSource(data_.get());
    ASSERT_EQ(map.GroupSortRowMap(8, 8, 1), 1);
    ASSERT_EQ(map.GetRows(), 7);
    std::vector<std::vector<long>> groups;
    for (long r = 0; r < map.GetRows(); ++r) {
        // An indent of 0 marks the first row of a group, so it opens a new list and the rows after
        // it join that list.
        if (map.GetSetIndent(r, 0, 0) == 0) groups.emplace_back();
        groups.back().push_back(map.VexRowToDSRow(r));
    }
    // Sorting the rows in each group and then the groups themselves leaves only the question of
    // who belongs together; the order on screen plays no part in this check.
    std::vector<std::vector<long>> sortedGroups;
    for (auto g : groups) {
        std::sort(g.begin(), g.end());
        sortedGroups.push_back(g);
    }
    std::sort(sortedGroups.begin(), sortedGroups.end());
    EXPECT_EQ(sortedGroups, (std::vector<std::vector<long>>{{0, 1}, {2}, {3, 4}, {5}, {6}}));
}

TEST_F(ListData, SizesDatesAndFlagsCompare) {
    Add(FatItem(Entry(4, 0, 1000, -1), {}));
    Add(FatItem(Entry(4, 0, 1000 + 86399, 1000), {}));
    Add(FatItem(Entry(4, 0, 1000 + 86400, 500), {}));
    // Negative sizes count in megabytes and positive ones in kilobytes, so the raw numbers can't
    // be compared: -1 stands for 1024 KB and is more than 1000 KB.
    EXPECT_GT(Compare(0, 1, 6), 0);  // -1 (1 MB) after 1000 KB
    // Sizes answer with their difference, 1000 - 500, while the dates below give only -1, 0 or 1.
    // Callers may rely on the sign alone.
    EXPECT_EQ(Compare(1, 2, 6), 500);
    EXPECT_EQ(Compare(0, 1, 2), -1);
    EXPECT_EQ(Compare(1, 0, 2), 1);
    EXPECT_EQ(Compare(1, 1, 2), 0);
    // Grouping divides the seconds by 86400. Row 0 at 1000 falls on day 0, row 1 at 87399 and row
    // 2 at 87400 on day 1, so rows less than a day apart can still be in different groups.
    EXPECT_EQ(Compare(0, 1, 2, kCompareGroup), -1);  // days 0 and 1
    EXPECT_EQ(Compare(1, 2, 2, kCompareGroup), 0);   // both on day 1
    EXPECT_EQ(Sorted(6), (std::vector<long>{2, 1, 0}));
}

TEST_F(ListData, StatusWeights) {
    struct Case {
        uint16_t status;
        int field37;  // first byte of field 37, or -1 for none
        int32_t weight;
    };
    // The weight is a sum. A clear bit 0x20 adds 1024, 0x08 adds 512, 0x80 adds 2048 and 0x10 adds
    // 4096, so status 0x0080 gives 1024 + 2048 = 3072. In the last case 0xB8 has all four bits
    // set: no 1024, but 512 + 2048 + 4096, and field 37 brings 103 more.
    const Case cases[] = {
        {0x0000, -1, 1024}, {0x0020, -1, 0},     {0x0028, -1, 512},   {0x0080, -1, 3072},
        {0x0010, -1, 5120}, {0x0020, 0xFC, 0},   {0x0020, 0x01, 356}, {0x0000, 0x25, 1399},
        {0x00B8, 0x04, 7 + 96 + 512 + 2048 + 4096},
    };
    for (const Case& c : cases) {
        std::vector<peer::FieldRecord> fields;
        // A negative value leaves the field out altogether, which is a different case from a field
        // whose first byte is 0.
        if (c.field37 >= 0) fields.push_back(peer::BytesField(37, {static_cast<uint8_t>(c.field37), 0xFF}));
        EXPECT_EQ(CalcStatusWeight(FatItem(Entry(4, c.status), fields)), c.weight)
            << std::hex << c.status << " " << c.field37;
    }
    Add(FatItem(Entry(4, 0x0080), {}));
    Add(FatItem(Entry(4, 0x0020), {}));
    // Column 9 answers with the difference of the two weights, 3072 - 0, not with 1.
    EXPECT_EQ(Compare(0, 1, 9), 3072);
}

TEST_F(ListData, FixedCells) {
    // One item carries a value for nearly each fixed column. It is added twice, the second time
    // with another icon number and two more flags, which is what changes columns 5, 14 and 24
    // between row 0 and row 1.
    tMLItem item = FatItem(Entry(2, 0x0080, 0, 0),
                           {peer::TextField(9, "Subject"), peer::TextField(8010, "Name"), Thread(5, 9),
                            peer::LongField(40, 77), peer::ShortField(37, 0x0123), peer::TextField(1003, "Box")});
    item.fEntry.subType = 7;
    item.fEntry.h = 10;
    item.fEntry.v = -20;
    item.fEntry.icon = 7016;
    item.fNameAttrs = 1;
    item.fODNameFld = 0x01020304;
    item.fUniqueID = 99;
    item.fCleared[3] = 31;
    Add(item);
    item.fIconID = 1;
    item.fFlags |= kMLIconShowsName | kMLMarked;
    Add(item);
    struct Case {
        int32_t row, column;
        const char* text;
    };
    // Some numbers show how the bytes are read. Field 37 holds 01 23 and column 17 gives
    // 587268096, which is 0x23010000; fODNameFld 0x01020304 comes out of column 22 with its bytes
    // turned round, as 0x04030201 or 67305985. The position in column 4 is v before h. A row or
    // column that doesn't exist gives 7123.
    const Case cases[] = {
        {0, 0, "Folder"},       {0, 1, "7"},          {0, 3, "-2147483648"}, {0, 4, "(  -20,   10)"},
        {0, 5, "7016"},         {1, 5, "1"},          {0, 7, "Name"},        {0, 8, "Subject"},
        {0, 9, "7016"},         {0, 10, "0"},         {0, 11, "[5:9]"},      {0, 12, "[0:0]"},
        {0, 13, "77"},          {0, 14, "Name"},      {1, 14, "Subject"},    {0, 15, "/Box"},
        {0, 17, "587268096"},   {0, 19, "1252"},      {0, 20, "99"},         {0, 21, "16777216"},
        {0, 22, "67305985"},    {1, 23, "Conference"}, {0, 24, "0"},          {1, 24, "5"},
        {0, 25, "31"},          {0, 26, "Trash collection"}, {2, 0, "<7123>"},    {0, -3, "<7123>"},
    };
    for (const Case& c : cases) EXPECT_EQ(CellText(c.row, c.column), c.text) << c.row << "/" << c.column;

    struct Flag {
        uint8_t type;
        uint16_t status;
        int32_t flagIcon, attachIcon;
    };
    // Columns 9 and 10 give icon numbers, with 0 for none. Bit 0x0008 alone shows 7017, but adding
    // 0x0020 takes that icon away again; 0x2000 shows 7021 in the attachment column, and 0x0100
    // beside it changes that to 1054.
    const Flag flags[] = {{4, 0x0090, 7015, 0}, {4, 0x0008, 7017, 0},    {4, 0x0028, 0, 0},
                          {14, 0x0080, 7019, 0}, {4, 0x2000, 0, 7021},   {4, 0x2100, 0, 1054}};
    for (const Flag& f : flags) {
        // Read before Add, the row count is the index the new row will get.
        const int32_t row = data_->GetRows();
        Add(FatItem(Entry(f.type, f.status), {}));
        EXPECT_EQ(CellText(row, 9), std::to_string(f.flagIcon)) << std::hex << f.status;
        EXPECT_EQ(CellText(row, 10), std::to_string(f.attachIcon)) << std::hex << f.status;
        // The program carries every icon these columns name, so the cell shows one.
        for (int32_t icon : {f.flagIcon, f.attachIcon}) {
            RECT bounds{};
            // An icon number of 0 means an empty cell, so there is no picture to look up.
            if (icon) EXPECT_TRUE(TQGetResourceIconRect(&bounds, static_cast<int16_t>(icon))) << icon;
        }
    }
}

TEST_F(ListData, FieldColumnsByTypeAndRequestedKind) {
    CSchema schema;
    tStdColSchema col{};
    col.dataKind = kColValueList;
    col.valueList = 216;
    ASSERT_EQ(schema.SetColumn(&col, 1007), 0);
    data_.reset(new CMessageListData(kMLDefaultRoom, &schema));
    Add(FatItem(Entry(4), {peer::ShortField(1007, 2), peer::LongField(1002, 3600), peer::TextField(1009, "42"),
                           peer::BytesField(1010, {1, 2}), peer::LongField(18, 5)}));
    // The stored values count from 0 and the list's entries from 1, so the stored 2 picks entry 3.
    EXPECT_EQ(CellText(0, 1007), "Weekly");  // entry 3 of the column's value list
    EXPECT_EQ(CellText(0, 1002), "3600");
    EXPECT_EQ(CellText(0, 1009), "42");
    EXPECT_EQ(CellText(0, 18), "5");
    EXPECT_EQ(CellText(0, 1010), "<7123>");  // raw bytes
    EXPECT_EQ(CellText(0, 1011), "<7123>");  // missing
    tDSData d;
    // The caller names the kind it wants in d.kind, and the cell is converted where that is
    // possible: the text "42" comes back as the number 42.
    d.kind = tDSData::kNumber;
    ASSERT_EQ(data_->GetCellData(0, 1009, &d), 0);
    EXPECT_EQ(d.kind, tDSData::kNumber);
    EXPECT_EQ(d.value, 42);
    // A fresh tDSData asks for no particular kind, so the stored 2 comes back instead of the word
    // from the value list. The reset matters, because the call above left its kind behind.
    d = tDSData{};
    ASSERT_EQ(data_->GetCellData(0, 1007, &d), 0);  // as stored
    EXPECT_EQ(d.kind, tDSData::kNumber);
    EXPECT_EQ(d.value, 2);
    d = tDSData{};
    // A number asked for as a date keeps its value; only the kind changes.
    d.kind = tDSData::kDate;
    ASSERT_EQ(data_->GetCellData(0, 1002, &d), 0);
    EXPECT_EQ(d.kind, tDSData::kDate);
    EXPECT_EQ(d.value, 3600);
    d = tDSData{};
    // A kind the list doesn't know is refused with the same 7123 as a missing cell, even though
    // the field is there.
    d.kind = 7;
    EXPECT_EQ(data_->GetCellData(0, 1002, &d), 7123);
    int32_t n = 0;
    EXPECT_EQ(data_->GetLongItem(0, 1009, &n), 1);
    EXPECT_EQ(n, 42);
}

// Each column compares by the kind its schema gives it. Numbers compare with their sign and texts
// without regard to case, so "abc" comes before "ABD". The two date fields are plain longs in the
// item, and only kColDate makes them group by day: 86400 and 86401 both fall on day 1.
TEST_F(ListData, SchemaKindsDecideComparisonsOfFieldColumns) {
    CSchema schema;
    tStdColSchema col{};
    col.dataKind = kColNumber;
    ASSERT_EQ(schema.SetColumn(&col, 1002), 0);
    col.dataKind = kColText;
    ASSERT_EQ(schema.SetColumn(&col, 1009), 0);
    col.dataKind = kColDate;
    ASSERT_EQ(schema.SetColumn(&col, 1001), 0);
    data_.reset(new CMessageListData(kMLDefaultRoom, &schema));
    Add(FatItem(Entry(4), {peer::LongField(1002, -5), peer::TextField(1009, "abc"), peer::LongField(1001, 86400)}));
    Add(FatItem(Entry(4), {peer::LongField(1002, 10), peer::TextField(1009, "ABD"), peer::LongField(1001, 86401)}));
    EXPECT_EQ(Compare(0, 1, 1002), -1);
    EXPECT_EQ(Compare(0, 1, 1009), -1);
    EXPECT_EQ(Compare(0, 1, 1001), -1);
    EXPECT_EQ(Compare(0, 1, 1001, kCompareGroup), 0);  // the same day
}

// A sort reads the keys once per row instead of calling the comparison for
// every pair: the keys must order every pair as the comparison does, ties
// included, and the sorted lists must come out the same.
TEST_F(ListData, SortKeysOrderEveryPairAsTheComparisonDoes) {
    CSchema schema;
    tStdColSchema col{};
    col.dataKind = kColNumber;
    ASSERT_EQ(schema.SetColumn(&col, 1002), 0);
    col.dataKind = kColText;
    ASSERT_EQ(schema.SetColumn(&col, 1009), 0);
    col.dataKind = kColDate;
    ASSERT_EQ(schema.SetColumn(&col, 1001), 0);
    data_.reset(new CMessageListData(kMLDefaultRoom, &schema));
    struct Row {
        const char* subject;
        uint16_t status;
        uint32_t date;
        int32_t number;
        const char* text;
        uint32_t fieldDate;
    };
    // The rows sit where keys and comparison could drift apart: dates with the top bit set, the
    // smallest and largest signed numbers, empty texts, an underscore beside letters, accented
    // bytes in both cases, a trailing space and several exact ties.
    const Row rows[] = {
        {"word", 0x0000, 1000, -5, "abc", 86400},
        {"Re: word", 0x0020, 0xFFFFFFF0u, 10, "ABD", 0x80000001u},
        {"Re:word", 0x0080, 1000, INT32_MIN, "ab", 5},
        {"Fwd[2]: WORD", 0x00B8, 0, INT32_MAX, "", 0},
        {"", 0x0028, 7, 0, "_under", 0xFFFFFFFFu},
        {"wor", 0x0010, 0x80000000u, -1, "Under", 86400},
        {"Re: ", 0x0020, 999, 10, "ab\xe9", 86399},
        {"\xe9t\xe9", 0x0000, 1000, -5, "AB\xc9", 1},
        {"re: Word", 0x0080, 12, 1, "abc ", 86400},
        {"_x", 0x0020, 1000, 2, "ABC", 2},
        {"Ax", 0x0000, 3, -2, "zz", 3},
    };
    for (const Row& r : rows)
        Add(FatItem(Entry(4, r.status, r.date),
                    {peer::TextField(9, r.subject), peer::LongField(1002, r.number), peer::TextField(1009, r.text),
                     peer::LongField(1001, static_cast<int32_t>(r.fieldDate))},
                    static_cast<int16_t>(data_->GetRows())));
    const int32_t n = data_->GetRows();
    std::vector<int32_t> all(static_cast<size_t>(n));
    // The list of rows to fetch keys for is simply 0 to n - 1, so the key at position a belongs to
    // row a and both can share one index below.
    for (int32_t r = 0; r < n; ++r) all[static_cast<size_t>(r)] = r;
    // Text keys lie end to end in one buffer, and ends[a] tells where key a stops; it starts where
    // the key before it stopped, the first at 0. Keys "ab" and "c" would give the bytes "abc" with
    // ends 2 and 3. The bytes compare as unsigned values, so accented characters come after plain
    // letters.
    auto keyCompare = [](const tDSSortKeys& k, size_t a, size_t b) {
        if (!k.text) return (k.numbers[a] > k.numbers[b]) - (k.numbers[a] < k.numbers[b]);
        const std::string ta(k.bytes.begin() + (a ? k.ends[a - 1] : 0), k.bytes.begin() + k.ends[a]);
        const std::string tb(k.bytes.begin() + (b ? k.ends[b - 1] : 0), k.bytes.begin() + k.ends[b]);
        const int c = ta.compare(tb);
        return (c > 0) - (c < 0);
    };
    for (const int32_t column : {2, 8, 9, 1002, 1009, 1001}) {
        tDSSortKeys keys;
        ASSERT_TRUE(data_->GetSortKeys(column, all.data(), all.size(), &keys)) << column;
        for (int32_t a = 0; a < n; ++a)
            for (int32_t b = 0; b < n; ++b) {
                // The comparison may return a difference, as column 9 does, while keyCompare gives
                // only -1, 0 or 1, so both are brought down to their sign.
                const int32_t c = Compare(a, b, column);
                EXPECT_EQ(keyCompare(keys, size_t(a), size_t(b)), (c > 0) - (c < 0))
                    << "column " << column << " rows " << a << " and " << b;
            }
        // The row map's sort through the keys, beside a stable sort by the comparison.
        for (const bool descending : {false, true}) {
            std::vector<long> expected(all.begin(), all.end());
            // Ties are settled by row number before the direction is applied, so a descending sort
            // turns tied rows round as well. Negating only the comparison would leave ties
            // ascending and wouldn't match the row map.
            std::stable_sort(expected.begin(), expected.end(), [&](long a, long b) {
                int c = Compare(int32_t(a), int32_t(b), column);
                if (c == 0) c = (a > b) - (a < b);
                return descending ? c > 0 : c < 0;
            });
            EXPECT_EQ(Sorted(column | (descending ? kSortDescending : 0)), expected)
                << "column " << column << (descending ? " descending" : "");
        }
    }
    // Sizes, the calendar's own order and columns of no kind have no keys.
    tDSSortKeys keys;
    // False tells the caller to sort by the comparison instead.
    EXPECT_FALSE(data_->GetSortKeys(6, all.data(), all.size(), &keys));
    EXPECT_FALSE(data_->GetSortKeys(1, all.data(), all.size(), &keys));
    std::unique_ptr<CMessageListData> calendar(CreateMLDS(tShortInfo{2, 21}, 1024, nullptr, 0));
    ASSERT_NE(dynamic_cast<CCalendarMLData*>(calendar.get()), nullptr);
    ASSERT_EQ(calendar->SetMLItem(0, FatItem(Entry(4), {peer::LongField(8200, 1)})), 0);
    const int32_t first = 0;
    // One row is enough here: the calendar's own order is refused because of its column, not
    // because of its rows.
    EXPECT_FALSE(calendar->GetSortKeys(8200, &first, 1, &keys));
    // A row without an item: the comparison's own answers stand.
    const int32_t missing[] = {0, n + 3};
    // The row n + 3 lies past the end. One such row makes the whole request fail, although row 0
    // alone would have a key.
    EXPECT_FALSE(data_->GetSortKeys(8, missing, 2, &keys));
}

// A list whose group column has no keys: the row map falls back to the
// comparison for every pair, which the keys must reproduce.
class ListDataWithoutGroupKeys : public CMessageListData {
public:
    using CMessageListData::CMessageListData;
    bool GetGroupKeys(int32_t, const int32_t*, size_t, tDSSortKeys*) override { return false; }
};

// Checks group keys on two levels: pair by pair against the comparison, then through whole grouped
// tables. Two lists get the same rows; data_ offers keys and plain refuses them, so its tables
// must be built by comparing, and both have to show the same result.
TEST_F(ListData, GroupKeysOrderAndGroupEveryPairAsTheComparisonDoes) {
    CSchema schema;
    tStdColSchema col{};
    col.dataKind = kColNumber;
    ASSERT_EQ(schema.SetColumn(&col, 1002), 0);
    col.dataKind = kColText;
    ASSERT_EQ(schema.SetColumn(&col, 1009), 0);
    col.dataKind = kColDate;
    ASSERT_EQ(schema.SetColumn(&col, 1001), 0);
    struct Row {
        const char* subject;
        uint32_t site, id;  // the thread; site 0: none
        uint16_t status;
        int32_t number;
        const char* text;
    };
    // Threads on either side of the rows outside every thread (keys with the
    // top bit, keys above 2^32), ids alone, empty and prefixed subjects.
    const Row rows[] = {
        {"word", 0, 0, 0x0000, -5, "abc"},
        {"Re: word", 0, 0, 0x0020, 10, "ABD"},
        {"alpha", 5, 9, 0x0080, INT32_MIN, "ab"},
        {"beta", 5, 9, 0x00B8, INT32_MAX, ""},
        {"", 0, 0, 0x0028, 0, "_under"},
        {"", 0, 0, 0x0010, -1, "Under"},
        {"alpha", 0x80000001u, 3, 0x0020, 10, "ab\xe9"},
        {"gamma", 0x80000001u, 3, 0x0000, -5, "AB\xc9"},
        {"Fwd[2]: WORD", 0, 77, 0x0080, 1, "abc "},
        {"zeta", 0, 0xFFFFFFFFu, 0x0020, 2, "ABC"},
        {"alpha", 0xFFFFFFFFu, 0, 0x0000, -2, "zz"},
        {"Re: ", 0, 0, 0x0000, 3, "ab"},
        {"word", 5, 10, 0x0080, -5, "abc"},
    };
    auto fill = [&](CMessageListData* data) {
        for (const Row& r : rows) {
            std::vector<peer::FieldRecord> fields = {peer::TextField(9, r.subject), peer::LongField(1002, r.number),
                                                     peer::TextField(1009, r.text)};
            // A row with an id but site 0, such as 0 and 77, still gets the thread field; only a
            // row with both at zero goes without.
            if (r.site || r.id) fields.push_back(Thread(r.site, r.id));
            ASSERT_EQ(data->SetMLItem(data->GetRows(),
                                      FatItem(Entry(4, r.status, 1000), fields, static_cast<int16_t>(data->GetRows()))),
                      0);
        }
    };
    data_.reset(new CMessageListData(kMLDefaultRoom, &schema));
    fill(data_.get());
    ListDataWithoutGroupKeys plain(kMLDefaultRoom, &schema);
    fill(&plain);
    const int32_t n = data_->GetRows();
    std::vector<int32_t> all(static_cast<size_t>(n));
    for (int32_t r = 0; r < n; ++r) all[static_cast<size_t>(r)] = r;
    auto keyCompare = [](const tDSSortKeys& k, size_t a, size_t b) {
        if (!k.text) return (k.numbers[a] > k.numbers[b]) - (k.numbers[a] < k.numbers[b]);
        const std::string ta(k.bytes.begin() + (a ? k.ends[a - 1] : 0), k.bytes.begin() + k.ends[a]);
        const std::string tb(k.bytes.begin() + (b ? k.ends[b - 1] : 0), k.bytes.begin() + k.ends[b]);
        const int c = ta.compare(tb);
        return (c > 0) - (c < 0);
    };
    // Collects the shown rows group by group, a row with indent 0 opening each group. The first
    // row must have that indent, or back() would be called on an empty list. The order is kept,
    // because the tables below are compared row for row.
    auto groupsOf = [](CRowMap& map) {
        std::vector<std::vector<long>> groups;
        for (long r = 0; r < map.GetRows(); ++r) {
            if (map.GetSetIndent(r, 0, 0) == 0) groups.emplace_back();
            groups.back().push_back(map.VexRowToDSRow(r));
        }
        return groups;
    };
    for (const int32_t column : {8, 9, 1002, 1009}) {
        tDSSortKeys keys;
        ASSERT_TRUE(data_->GetGroupKeys(column, all.data(), all.size(), &keys)) << column;
        for (int32_t a = 0; a < n; ++a)
            for (int32_t b = 0; b < n; ++b) {
                // The thread purpose gives the order of the keys and the group purpose their
                // equality: two keys may be the same exactly where the comparison puts the rows in
                // one group. A key that only ordered well could still split or join groups.
                const int32_t order = Compare(a, b, column, kCompareThread);
                EXPECT_EQ(keyCompare(keys, size_t(a), size_t(b)), (order > 0) - (order < 0))
                    << "column " << column << " rows " << a << " and " << b;
                EXPECT_EQ(keyCompare(keys, size_t(a), size_t(b)) == 0, Compare(a, b, column, kCompareGroup) == 0)
                    << "column " << column << " rows " << a << " and " << b;
            }
        // The table grouped by the column, sorted by another, shows the rows
        // in the order and groups the comparison alone gives.
        for (const long sortColumn : {8L, 9L | kSortDescending, 1009L}) {
            CRowMap keyed, compared;
            keyed.SetDataSource(data_.get());
            compared.SetDataSource(&plain);
            ASSERT_EQ(keyed.GroupSortRowMap(sortColumn, column, 1), 1);
            ASSERT_EQ(compared.GroupSortRowMap(sortColumn, column, 1), 1);
            // Compared without sorting first, so a group in the wrong place or two rows swapped
            // within a group both show up.
            EXPECT_EQ(groupsOf(keyed), groupsOf(compared)) << "grouped by " << column << ", sorted by " << sortColumn;
        }
    }
    // Threads put rows of different subjects in one group and keep rows of one
    // subject apart.
    CRowMap map;
    map.SetDataSource(data_.get());
    ASSERT_EQ(map.GroupSortRowMap(8, 8, 1), 1);
    const auto groups = groupsOf(map);
    // Gives the position of the group that holds a row. A row in no group gives groups.size(),
    // which no real group has; two lost rows would compare as equal, though.
    auto groupOf = [&](long row) {
        for (size_t g = 0; g < groups.size(); ++g)
            if (std::find(groups[g].begin(), groups[g].end(), row) != groups[g].end()) return g;
        return groups.size();
    };
    // Rows 2 and 3 share thread 5:9 under the subjects alpha and beta, and rows 6 and 7 share
    // another. Rows 2 and 6 are both alpha but in different threads. Rows 0 and 1 have no thread
    // and meet through "word" once the prefix is cut, whereas row 12 has that subject inside a
    // thread and stays away.
    EXPECT_EQ(groupOf(2), groupOf(3));
    EXPECT_EQ(groupOf(6), groupOf(7));
    EXPECT_NE(groupOf(2), groupOf(6));
    EXPECT_EQ(groupOf(0), groupOf(1));
    EXPECT_NE(groupOf(0), groupOf(12));
    EXPECT_NE(groupOf(4), groupOf(5));  // empty subjects stay apart
    // Dates group by day and order by second, sizes have no keys, and neither
    // has the calendar's own order.
    tDSSortKeys keys;
    for (const int32_t column : {2, 6, 1001, 1})
        EXPECT_FALSE(data_->GetGroupKeys(column, all.data(), all.size(), &keys)) << column;
    std::unique_ptr<CMessageListData> calendar(CreateMLDS(tShortInfo{2, 21}, 1024, nullptr, 0));
    ASSERT_EQ(calendar->SetMLItem(0, FatItem(Entry(4), {peer::LongField(8200, 1)})), 0);
    const int32_t first = 0;
    EXPECT_FALSE(calendar->GetGroupKeys(8200, &first, 1, &keys));
    const int32_t missing[] = {0, n + 3};
    EXPECT_FALSE(data_->GetGroupKeys(8, missing, 2, &keys));
}

TEST_F(ListData, SetCellDataWritesTextFields) {
    Add(FatItem(Entry(4), {peer::TextField(9, "old")}));
    char text[] = "new subject";
    tDSData d;
    d.kind = tDSData::kText;
    d.text = text;
    d.length = 11;
    EXPECT_EQ(data_->SetCellData(0, 8, &d), 0);
    EXPECT_EQ(CellText(0, 8), "new subject");
    EXPECT_EQ(data_->SetCellData(0, 7, &d), 0);
    EXPECT_EQ(CellText(0, 7), "new subject");
    // Column 2000 had no field in this item; writing the cell creates one, which the next line
    // reads back.
    EXPECT_EQ(data_->SetCellData(0, 2000, &d), 0);
    EXPECT_EQ(CellText(0, 2000), "new subject");
    // A column or row that doesn't exist gives 7123, whereas a value the cell can't take, such as
    // a number for the subject or a text too long for the item, gives -1.
    EXPECT_EQ(data_->SetCellData(0, -1, &d), 7123);
    EXPECT_EQ(data_->SetCellData(5, 8, &d), 7123);
    d.kind = tDSData::kNumber;
    EXPECT_EQ(data_->SetCellData(0, 8, &d), -1);
    // More than the item's room holds.
    Add(FatItem(Entry(4), {peer::BytesField(5000, std::vector<uint8_t>(1004, 1))}));
    d.kind = tDSData::kText;
    // The bytes field alone takes 1010 bytes, its 1004 and 6 of its own, which leaves too little
    // for the subject.
    EXPECT_EQ(data_->SetCellData(1, 8, &d), -1);
}

TEST_F(ListData, StoringAWiderItemWidensEveryRow) {
    ASSERT_EQ(data_->GetNFatFormsBytes(), 160);
    Add(FatItem(Entry(4), {peer::TextField(9, "small")}));
    // One byte more than the room: it fits the rows' padding.
    tMLItem edge = FatItem(Entry(4), {peer::BytesField(5000, std::vector<uint8_t>(155, 2))});
    ASSERT_EQ(edge.fFormsLen, 161);
    Add(edge);
    EXPECT_GE(data_->GetNFatFormsBytes(), 161);
    tMLItem back;
    ASSERT_EQ(data_->GetMLItem(1, &back), 0);
    // The item comes back whole, so nothing was cut off at the old width.
    EXPECT_EQ(back.Compare(edge), 0);

    tMLItem big = FatItem(Entry(4), {peer::BytesField(5000, std::vector<uint8_t>(494, 3))});
    ASSERT_EQ(big.fFormsLen, 500);
    Add(big);
    EXPECT_EQ(data_->GetNFatFormsBytes(), 500);
    // Rows share one width. The new item raises the room of the two older rows to 500 as well, and
    // the checks below make sure their contents survived the move.
    for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(data_->GetMLItemPtr(r)->fFormsMax, 500) << r;
    EXPECT_TRUE(data_->IsEqualMLItem(2, big));
    EXPECT_TRUE(data_->IsEqualMLItem(1, edge));
    EXPECT_EQ(Text(data_->GetMLItemPtr(0)->GetSubject()), "small");
    EXPECT_FALSE(data_->IsEqualMLItem(0, big));
    // A missing row is merely unequal here, whereas reading one gives an error.
    EXPECT_FALSE(data_->IsEqualMLItem(9, big));
    EXPECT_EQ(data_->GetMLItem(9, &back), 7123);

    // A row read back can take a field that needs the room of a whole item.
    ASSERT_EQ(data_->GetMLItem(0, &back), 0);
    // The list's rows hold 500 bytes at this point, yet the copy takes a field of 700: an item
    // read out has the full room of its own. Storing it back then has to widen the list once more,
    // and the last line checks that another row came through that unharmed.
    EXPECT_EQ(back.SetMLBytes(6000, std::vector<uint8_t>(700, 4).data(), 700), 1);
    ASSERT_EQ(data_->SetMLItem(0, back), 0);
    EXPECT_GE(data_->GetNFatFormsBytes(), back.fFormsLen);
    EXPECT_TRUE(data_->IsEqualMLItem(2, big));
}

TEST_F(ListData, UnreadCountAndSummary) {
    struct Row {
        uint8_t type;
        uint16_t status;
        bool neverUnread;
    };
    // Nine of these ten rows, counting the plain one added below, have the unread bit 0x80, but
    // only five are counted. The flag kMLNeverUnread takes one out, and other rows drop out by
    // their type or status.
    const Row rows[] = {
        {4, 0x0080, false}, {4, 0x0090, false}, {4, 0x0080, true},  {17, 0x0080, false},
        {17, 0x0280, false}, {2, 0x0080, false}, {22, 0x0080, false}, {12, 0x0080, false},
        {6, 0x0000, false},
    };
    for (const Row& r : rows) {
        tMLItem item = FatItem(Entry(r.type, r.status), {});
        if (r.neverUnread) item.fFlags |= kMLNeverUnread;
        Add(item);
    }
    // A plain unread row counts too.
    const tReplyData plain = Reply(peer::EncodePlainRow({7, 9}, Entry(3, 0x0080), "n", "s"));
    tMLItem p;
    ASSERT_EQ(p.InitFromListInfo(plain.bytes + 8, 9, 1252, 1), 1);
    Add(p);
    EXPECT_EQ(data_->UnReadMsgCount(), 5);

    tMLSummary s;
    // Filling the record with 0xAB first exposes any counter that Summary forgets: c[16] can be 0
    // only if it was written.
    std::memset(&s, 0xAB, sizeof s);
    data_->Summary(&s, 0);
    // Ten rows, one deleted; nine unread of which one is deleted.
    EXPECT_EQ(s.c[19], 10u);
    EXPECT_EQ(s.c[14], 1u);
    EXPECT_EQ(s.c[15], 1u);
    EXPECT_EQ(s.c[0], 9u);
    // Eight is the nine unread rows less the deleted one.
    EXPECT_EQ(s.c[8], 8u);
    EXPECT_EQ(s.c[9], 8u);
    EXPECT_EQ(s.c[3], 4u);  // types 3, 4, 4 and 12
    EXPECT_EQ(s.c[2], 1u);
    EXPECT_EQ(s.c[13], 1u);
    EXPECT_EQ(s.c[4], 1u);
    EXPECT_EQ(s.c[6], 1u);
    EXPECT_EQ(s.c[10], 9u);
    EXPECT_EQ(s.c[18], 9u);
    EXPECT_EQ(s.c[16], 0u);
}

TEST_F(ListData, ColumnTitles) {
    Str255 title;
    data_->GetColTitle(8, title, 255);
    EXPECT_EQ(Text(title), "Subject");
    data_->GetColTitle(20, title, 255);
    EXPECT_EQ(Text(title), "Client ID");
    data_->GetColTitle(2, title, 4);
    // The last argument limits the length, so a longer title is cut to its first four characters.
    EXPECT_EQ(Text(title), "Last");
}

// ---------------------------------------------------------------------------
// The calendar's list.

uint32_t DataSourceAt(int year, int month, int day, int hour, int minute) {
    TQDateTimeRec rec{static_cast<int16_t>(year), static_cast<int16_t>(month), static_cast<int16_t>(day),
                      static_cast<int16_t>(hour), static_cast<int16_t>(minute), 0, 0};
    DWORD s = 0;
    EXPECT_EQ(TQDateToSeconds(&rec, &s), 1);
    return s;
}

TEST_F(ListData, CreateMLDSChoosesTheCalendarList) {
    struct Case {
        uint8_t type, subType;
        bool calendar;
    };
    // Type and subtype both matter: subtype 21 gives the calendar's list for type 2 but not for
    // type 19 or 0, and type 2 doesn't get it with subtype 0 or 24. Subtype 20 gets it too,
    // although it isn't a calendar folder for the meeting functions.
    const Case cases[] = {{2, 21, true}, {1, 22, true}, {2, 23, true}, {1, 28, true}, {2, 20, true},
                          {2, 0, false}, {19, 21, false}, {0, 21, false}, {2, 24, false}};
    for (const Case& c : cases) {
        std::unique_ptr<CMessageListData> ds(CreateMLDS(tShortInfo{c.type, c.subType}, 1024, nullptr, 0));
        ASSERT_NE(ds, nullptr);
        EXPECT_EQ(dynamic_cast<CCalendarMLData*>(ds.get()) != nullptr, c.calendar) << int(c.type) << "/" << int(c.subType);
        EXPECT_EQ(ds->GetNFatFormsBytes(), 1024);
    }
}

TEST_F(ListData, CalendarEndTimeAndDuration) {
    data_.reset(new CCalendarMLData(1024, nullptr, 0, 21));
    const uint32_t start = DataSourceAt(2026, 3, 1, 9, 0);
    Add(FatItem(Entry(4), {peer::LongField(1001, 0), peer::LongField(1002, 3600)}));
    Add(FatItem(Entry(4), {peer::LongField(1001, static_cast<int32_t>(start)), peer::LongField(1002, 5400)}));
    Add(FatItem(Entry(4), {peer::LongField(1001, static_cast<int32_t>(start)), peer::LongField(1002, 0)}));
    // The end is the start plus the duration, and 0 when either is missing: row 0 has no start and
    // row 2 no duration. Only row 1 has both and ends 5400 seconds after its start.
    for (auto [row, end] : {std::pair<int32_t, uint32_t>{0, 0}, {1, start + 5400}, {2, 0}}) {
        tDSData d;
        ASSERT_EQ(data_->GetCellData(row, 18, &d), 0);
        EXPECT_EQ(d.kind, tDSData::kDate);
        EXPECT_EQ(static_cast<uint32_t>(d.value), end) << row;
    }
    // The calendar shows field 1002 as a length of time: 5400 seconds are one hour of 3600 and 30
    // minutes. The plain list shows the same field as a bare number.
    EXPECT_EQ(CellText(1, 1002), "1 h 30 mins");
    EXPECT_EQ(CellText(1, 8), "");  // other columns as the base
    EXPECT_EQ(CellText(5, 18), "<7123>");
}

TEST_F(ListData, CalendarOrder) {
    // The plain pointer is kept for the methods only the calendar's list has; data_ owns the
    // object, so it must not be reset while this pointer is in use.
    auto* calendar = new CCalendarMLData(1024, nullptr, 0, 20);
    data_.reset(calendar);
    const uint32_t sortStart = DataSourceAt(2026, 3, 2, 12, 0);
    // Sets the moment against which the order decides what is active. It is separate from the
    // kMLActiveNow flags, which are set by hand or by CalcActiveMeetings.
    calendar->SetSortStartTime(sortStart);
    auto meeting = [&](int32_t enabled, const char* called, int32_t priority, uint32_t start, const char* name,
                       bool activeNow, const char* caller = "") {
        tMLItem item = FatItem(Entry(4),
                               {peer::LongField(8200, enabled), peer::TextField(8210, called),
                                peer::TextField(8211, caller),
                                peer::LongField(8202, priority), peer::LongField(1011, 0),
                                peer::LongField(1001, static_cast<int32_t>(start)), peer::LongField(1002, 3600),
                                peer::TextField(8010, name)},
                               static_cast<int16_t>(data_->GetRows()));
        if (activeNow) item.fFlags |= kMLActiveNow;
        Add(item);
    };
    meeting(0, "", 5, sortStart + 7200, "Alpha", false);       // 0: not active at the sort start
    meeting(1, "B", 5, sortStart + 7200, "Alpha", false);      // 1
    meeting(0, "", 5, sortStart - 600, "Zulu", false);          // 2: active, started earlier
    meeting(0, "", 0, sortStart + 7200, "Alpha", true);         // 3: active now
    meeting(1, "C", 5, sortStart + 7200, "Alpha", false);      // 4
    meeting(0, "", 5, sortStart - 60, "Zulu", false);           // 5: active, started later
    meeting(0, "", 1, sortStart + 7200, "Alpha", false);        // 6: lower priority value
    meeting(0, "", 5, sortStart + 7200, "Alpha", false);        // 7: as 0, a later index
    meeting(1, "B", 5, sortStart + 7200, "Alpha", false, "Z");  // 8: as 1, with a caller
    // The flagged row 3 leads. Then come the enabled rows 4, 8 and 1: the called name runs
    // backwards, C before B, and between the two B rows the one with a caller wins. Row 6 follows
    // for its lower priority value, then 5 and 2, active at the sort start with the later start
    // first, and last 0 and 7 by index.
    EXPECT_EQ(Sorted(8200), (std::vector<long>{3, 4, 8, 1, 6, 5, 2, 0, 7}));
    // Other columns sort as in any list.
    EXPECT_EQ(Compare(0, 2, 7), -1);

    // Active meetings now: rows 2 and 5 at the sort start.
    EXPECT_EQ(calendar->CalcActiveMeetings(sortStart), 1);
    for (int32_t r = 0; r < data_->GetRows(); ++r)
        EXPECT_EQ((data_->GetMLItemPtr(r)->fFlags & kMLActiveNow) != 0, r == 2 || r == 5) << r;
    EXPECT_EQ(calendar->CalcActiveMeetings(sortStart), 0);
    // A minute into the later meetings, rows 2 and 5 are over: row 2 began 600 seconds before the
    // sort start and ran 3600.
    EXPECT_EQ(calendar->CalcActiveMeetings(sortStart + 7200 + 60), 1);
    // Now the later meetings are active; the sort start still orders the rest.
    EXPECT_EQ(Sorted(8200), (std::vector<long>{4, 8, 1, 3, 6, 0, 7, 5, 2}));
}

}  // namespace
