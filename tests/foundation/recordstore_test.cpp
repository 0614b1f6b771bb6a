// The record data store and the default cell comparison.
#include <gtest/gtest.h>

#include "tests/foundation/program_chain.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "foundation/recordstore.h"
#include "foundation/tqstrings.h"

namespace {

// Records of a number and a name; column 0 the number, column 1 the name.
struct Row {
    int32_t number;
    char name[12];
};

// Binds the store to two columns and a record width of sizeof(Row), 16 bytes, which gives a stride
// of 20: 16 + 2 is 18, and the next multiple of four is 20.
class CRowStore : public CRecordDataStore {
public:
    CRowStore() : CRecordDataStore(2, sizeof(Row)) {}
    int32_t GetCellData(int32_t row, int32_t column, tDSData* data) override {
        Row r;
        // GetRecord can fill r and still report no record, as it does for a deleted row, so the
        // result code decides and not the contents of r.
        if (GetRecord(row, &r) != 0) return kRecordStoreNoRecord;
        if (column == 0) {
            data->Number(r.number);
        } else {
            Str255 s;
            // The limit of 11 matches the longest name Put can store: 12 bytes less the
            // terminator.
            CtoPstrncpy(s, r.name, 11);
            data->PStr(s);
        }
        return 0;
    }
    // A failed ASSERT in here returns from Put only; the calling test carries on with its next
    // statement.
    void Put(int32_t index, int32_t number, const char* name) {
        Row r{};
        r.number = number;
        // Copying at most 11 bytes into the zeroed row keeps the last byte null, so a longer name
        // is cut but stays terminated.
        std::strncpy(r.name, name, sizeof r.name - 1);
        ASSERT_EQ(SetRecord(index, &r), 0);
    }
};

// The live record at index (records lie unaligned in their slots), or nullopt.
std::optional<Row> At(CRecordDataStore& s, int32_t index) {
    // Returns a copy, so the result stays valid when a later call moves the store's block. A null
    // pointer stands for a deleted row as well as an index past the end.
    const void* p = s.GetRecordPtr(index);
    if (p == nullptr) return std::nullopt;
    Row r;
    std::memcpy(&r, p, sizeof r);
    return r;
}

}  // namespace

TEST(RecordStore, StrideIsTheNextMultipleOfFourAboveWidthPlusTwo) {
    // Pairs of width and expected stride. The multiple must lie strictly above width + 2: 13 gives
    // 15 and then 16, but 14 gives exactly 16 and goes on to 20.
    const int32_t cases[][2] = {{10, 16}, {6, 12}, {1, 4}, {2, 8}, {0, 4}, {13, 16}, {14, 20}};
    for (const auto& c : cases) EXPECT_EQ(CRecordDataStore::StrideFor(c[0]), c[1]) << c[0];
}

TEST(RecordStore, RowsAppendedOneByOneKeepTheirDataAndGapsStayEmpty) {
    // The block keeps room for more rows than it holds: rows past the count are
    // neither live nor filled until written, also after compaction and widening.
    CRowStore s;
    for (int i = 0; i < 3000; ++i) s.Put(i, i, "row");
    ASSERT_EQ(s.GetRows(), 3000);
    // Compaction closes the hole at 10, so from there on row i holds the number i + 1.
    s.DeleteRecord(10);
    s.CompactRecords();
    ASSERT_EQ(s.GetRows(), 2999);
    // Allocating far past the end raises the count to index + 1 and leaves rows 2999 to 3099 as
    // gaps.
    ASSERT_NE(s.AllocateRecord(3100, sizeof(Row)), nullptr);
    EXPECT_EQ(s.GetRows(), 3101);
    for (int i = 2999; i < 3100; ++i) {
        EXPECT_EQ(s.RecordExists(i), 0) << i;
        // Slot 2999 held a live record before the compaction, so a number other than 0 here would
        // mean that old bytes show through in a gap.
        Row r{};
        EXPECT_EQ(s.GetRecord(i, &r), kRecordStoreNoRecord);
        EXPECT_EQ(r.number, 0) << i;
    }
    // Width 25 needs a stride of 28 instead of 20, so the existing records have to move and are
    // checked again below.
    ASSERT_TRUE(s.SetDataStoreWidth(sizeof(Row) + 9));
    void* late = s.AllocateRecord(3200, sizeof(Row));
    ASSERT_NE(late, nullptr);
    const Row seven{7, "late"};
    std::memcpy(late, &seven, sizeof seven);
    for (int i = 0; i < 2999; ++i) ASSERT_EQ(At(s, i)->number, i < 10 ? i : i + 1) << i;
    EXPECT_EQ(At(s, 3200)->number, 7);
    EXPECT_FALSE(At(s, 3150).has_value());
}

TEST(RecordStore, AllocationDeletionAndCompaction) {
    CRowStore s;
    ASSERT_NE(s.AllocateRecord(5, sizeof(Row)), nullptr);
    EXPECT_EQ(s.GetRows(), 6);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(s.RecordExists(i), 0) << i;
    EXPECT_EQ(s.RecordExists(5), 1);
    // The lowest free index is returned; with no gap, as in the five full rows below, the result
    // is the row count.
    EXPECT_EQ(s.FindEmptyRecord(), 0);
    s.DeleteAll();
    EXPECT_EQ(s.GetRows(), 0);

    for (int i = 0; i < 5; ++i) s.Put(i, i * 10, "r");
    EXPECT_EQ(s.FindEmptyRecord(), 5);
    // Marks row 3 before its data moves down to slot 2, to show that compaction does not carry
    // flags along.
    s.SetFlags(3, 0x40);
    s.DeleteRecord(2);
    EXPECT_EQ(s.GetRows(), 5);
    Row r{};
    EXPECT_EQ(s.GetRecord(2, &r), kRecordStoreNoRecord);  // deleted, but filled
    EXPECT_EQ(r.number, 20);
    EXPECT_EQ(s.GetRecord(9, &r), kRecordStoreNoRecord);
    s.CompactRecords();
    EXPECT_EQ(s.GetRows(), 4);
    ASSERT_EQ(s.GetRecord(2, &r), 0);
    EXPECT_EQ(r.number, 30);           // the former record 3
    EXPECT_EQ(s.GetFlags(2), 0);       // the destination keeps its own flags
    EXPECT_EQ(s.GetRecordPtr(4), nullptr);
    // SetFlags returns the flags it replaces, hence 0 and then 7; for an index out of range it
    // returns 0.
    EXPECT_EQ(s.SetFlags(1, 7), 0);
    EXPECT_EQ(s.SetFlags(1, 9), 7);
    EXPECT_EQ(s.SetFlags(99, 9), 0);
    // Zeroing the probe makes all 16 bytes agree with what Put stored in row 1, including those
    // after the name.
    Row probe{};
    probe.number = 10;
    std::strcpy(probe.name, "r");
    EXPECT_EQ(s.IsEqualRecord(1, &probe), 1);
    EXPECT_EQ(s.IsEqualRecord(0, &probe), 0);
}

TEST(RecordStore, WiderRecordsMoveEverySlot) {
    CRowStore s;
    for (int i = 0; i < 3; ++i) s.Put(i, 100 + i, "abc");
    s.SetFlags(2, 5);
    EXPECT_EQ(s.Stride(), 20);
    // 40 + 2 is 42, so the stride becomes 44. A width of 41 gives 43 and the same stride, so that
    // call succeeds without changing anything.
    ASSERT_EQ(s.SetDataStoreWidth(40), 1);
    EXPECT_EQ(s.Stride(), 44);
    EXPECT_EQ(s.Width(), 40);
    ASSERT_EQ(s.SetDataStoreWidth(41), 1);  // fits the stride: width stays
    EXPECT_EQ(s.Width(), 40);
    for (int i = 0; i < 3; ++i) {
        const std::optional<Row> r = At(s, i);
        ASSERT_TRUE(r.has_value());
        EXPECT_EQ(r->number, 100 + i);
        EXPECT_STREQ(r->name, "abc");
    }
    EXPECT_EQ(s.GetFlags(2), 5);
}

TEST(RecordStore, SortByColumnsWithMissingRowsLast) {
    CRowStore s;
    s.Put(0, 3, "b");
    s.Put(1, 1, "z");
    s.Put(2, 3, "a");
    s.Put(3, 2, "");
    s.Put(4, 1, "y");
    s.DeleteRecord(4);
    // Orders by number and settles ties by name, so the two 3s come out as 3a and 3b. The deleted
    // 1y goes last despite its low number, and still counts as a row.
    ASSERT_EQ(s.Sort(0, 1, 1), 0);
    std::vector<std::string> order;
    for (int i = 0; i < s.GetRows(); ++i) {
        const std::optional<Row> r = At(s, i);
        order.push_back(r ? std::to_string(r->number) + r->name : "-");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"1z", "2", "3a", "3b", "-"}));
    // By name: empty text after any non-empty one, deleted row last.
    ASSERT_EQ(s.Sort(1, 0, 0), 0);
    order.clear();
    for (int i = 0; i < s.GetRows(); ++i) {
        const std::optional<Row> r = At(s, i);
        order.push_back(r ? std::to_string(r->number) + r->name : "-");
    }
    EXPECT_EQ(order, (std::vector<std::string>{"3a", "3b", "1z", "2", "-"}));

    s.DeleteRecord(0);
    EXPECT_EQ(s.Sort(0, 0, 0), kRecordStoreNoMemory);
}

TEST(RecordStore, LargeSortMatchesStdSort) {
    CRowStore s;
    // The fixed seed makes each run sort the same data.
    std::mt19937 rng(3);
    std::vector<std::pair<int32_t, std::string>> expect;
    for (int i = 0; i < 3000; ++i) {
        // 100 numbers times 26 letters allow 2600 different pairs, so 3000 rows must contain
        // duplicates. Equal pairs look alike, so the check does not depend on a stable sort.
        const int32_t n = static_cast<int32_t>(rng() % 100);
        std::string name(1, static_cast<char>('a' + rng() % 26));
        s.Put(i, n, name.c_str());
        expect.emplace_back(n, name);
    }
    ASSERT_EQ(s.Sort(0, 1, 1), 0);
    // Pairs compare by number first and then by name, the same order as the Sort call above.
    std::sort(expect.begin(), expect.end());
    for (int i = 0; i < 3000; ++i) {
        const std::optional<Row> r = At(s, i);
        ASSERT_TRUE(r.has_value());
        ASSERT_EQ(r->number, expect[static_cast<size_t>(i)].first) << i;
        ASSERT_EQ(std::string(r->name), expect[static_cast<size_t>(i)].second) << i;
    }
}

TEST(DataSourceCell, SettersFollowTheAskedKind) {
    ProgramResourceChain chain;  // resource strings come from the program's resources
    char buf[64];
    tDSData asNative;
    asNative.Date(3000000000u);
    EXPECT_EQ(asNative.kind, tDSData::kDate);
    // The value is above the largest signed 32-bit number, so it is compared as unsigned.
    EXPECT_EQ(static_cast<uint32_t>(asNative.value), 3000000000u);
    tDSData asText;
    asText.kind = tDSData::kText;
    asText.text = buf;
    // For text, length goes in as the buffer size and comes back as the number of characters
    // written, here 64 and then 3. The strings are built from that length, not from a terminator.
    asText.length = sizeof buf;
    asText.Number(-42);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(asText.length)), "-42");
    tDSData ref;
    // Without a request for text, the reference is packed into one number, list in the high half
    // and index in the low: 143 * 65536 + 4 = 9371652.
    ref.ResStr(143, 4);
    EXPECT_EQ(ref.kind, tDSData::kNumber);
    EXPECT_EQ(ref.value, 143 * 65536 + 4);
    tDSData refText;
    refText.kind = tDSData::kText;
    refText.text = buf;
    refText.length = sizeof buf;
    // With text asked for, the same reference is looked up and the string itself is copied, its
    // %ld left unexpanded.
    refText.ResStr(143, 4);
    EXPECT_EQ(std::string(buf, static_cast<size_t>(refText.length)), " %ld days");
    tDSData shortBuf;
    shortBuf.kind = tDSData::kText;
    shortBuf.text = buf;
    shortBuf.length = 2;
    // A Pascal string: the first byte is the count, and no terminator follows. Its five characters
    // are cut to the two that fit.
    const unsigned char s[] = {5, 'h', 'e', 'l', 'l', 'o'};
    shortBuf.PStr(s);
    EXPECT_EQ(shortBuf.length, 2);
    // A date as text: the short date, one blank, the time.
    tDSData dateText;
    dateText.kind = tDSData::kText;
    dateText.text = buf;
    dateText.length = sizeof buf;
    dateText.Date(3000000000u);
    const std::string t(buf, static_cast<size_t>(dateText.length));
    // Only a minimum size and a blank are checked, which leaves the exact date and time format
    // open.
    EXPECT_GT(t.size(), 8u);
    EXPECT_NE(t.find(' '), std::string::npos);
}
