// The placement table: keys, the stored byte order, a full table, and the
// helpers that turn number lists into text and back.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/windows/placement.h"
#include "framework/windows/wind.h"

namespace {

// The table and CWind::DoingADestroy are global, so their state would leak from one test into the
// next. The table is emptied before and after a test; the flag is cleared only afterwards, which
// also covers a test that ends early while it is set.
class Placements : public ::testing::Test {
protected:
    void SetUp() override { InitPlaceTable(); }
    void TearDown() override {
        InitPlaceTable();
        CWind::DoingADestroy = 0;
    }
};

TEST_F(Placements, StoredBytesAreBigEndianExceptTheLittleEndianFlags) {
    // RECT lists left, top, right, bottom, while a stored entry runs top, left, bottom, right.
    // Four different values make a mix-up show.
    RECT r{-10, 300, 700, 45000};  // 45000 does not fit 16 bits: cut when stored
    ASSERT_EQ(CWind::PutPlacement(0x1234, &r, 0x01020304), 1);
    // PutPlacement takes no flags, so they are set in the entry itself. The three queries at the
    // end of the test depend on them.
    SearchPlaceTable(0x1234)->flags = 0xA001;
    uint8_t stored[kPlaceTableBytes];
    PlaceTableToStored(stored);
    const uint8_t expected[18] = {0x12, 0x34,              // key
                                  0xFF, 0xFF,              // reserved, never written
                                  0x01, 0x2C,              // top 300
                                  0xFF, 0xF6,              // left -10
                                  0xAF, 0xC8,              // bottom 45000 cut to 16 bits
                                  0x02, 0xBC,              // right 700
                                  0x01, 0x02, 0x03, 0x04,  // value
                                  0x01, 0xA0};             // flags, low byte first
    EXPECT_EQ(0, std::memcmp(stored, expected, sizeof expected));
    // One entry fills 18 bytes; the unused rest of the table is stored as 0xFF.
    for (size_t i = sizeof expected; i < kPlaceTableBytes; ++i) ASSERT_EQ(stored[i], 0xFF) << "byte " << i;

    // Read back, the table is the same; the cut value comes back sign-extended.
    InitPlaceTable();
    // The table was just emptied, so what is found below can come only from the stored bytes.
    PlaceTableFromStored(stored, sizeof stored);
    RECT back{};
    long value = 0;
    ASSERT_EQ(CWind::LookupPlacement(0x1234, &back, &value), 1);
    EXPECT_EQ(back.left, -10);
    EXPECT_EQ(back.top, 300);
    EXPECT_EQ(back.right, 700);
    // 45000 is 0xAFC8, which read as a signed 16-bit number is 45000 - 65536 = -20536.
    EXPECT_EQ(back.bottom, static_cast<int16_t>(45000));
    EXPECT_EQ(value, 0x01020304);
    EXPECT_EQ(SearchPlaceTable(0x1234)->flags, 0xA001);
    EXPECT_EQ(CWind::IsPlacementVisible(0x1234), 1);
    EXPECT_EQ(CWind::IsPlacementMaximized(0x1234), 1);
    EXPECT_EQ(CWind::IsPlacementMinimized(0x1234), 0);
}

TEST_F(Placements, AShortStoredFormFillsWholeEntriesOnly) {
    for (int16_t k = 1; k <= 3; ++k) {
        RECT r{k, k, 10 * k, 10 * k};
        CWind::PutPlacement(k, &r, k);
    }
    uint8_t stored[kPlaceTableBytes];
    PlaceTableToStored(stored);
    InitPlaceTable();
    // The 7 extra bytes include the third entry's key, which is stored first, so a reader that
    // accepted partial entries would find key 3.
    PlaceTableFromStored(stored, 2 * sizeof(tPlaceEntry) + 7);  // two entries and a piece
    EXPECT_EQ(CWind::LookupPlacement(1, nullptr, nullptr), 1);
    EXPECT_EQ(CWind::LookupPlacement(2, nullptr, nullptr), 1);
    EXPECT_EQ(CWind::LookupPlacement(3, nullptr, nullptr), 0);
    EXPECT_EQ(PlaceTable[2].key, -1);
}

TEST_F(Placements, TheHundredAndFirstKeyIsRefusedAndKnownKeysStillUpdate) {
    RECT r{1, 2, 3, 4};
    // Keys 0 to 99 take every entry. 0 is an ordinary key; a free entry has -1.
    for (int16_t k = 0; k < kPlaceTableEntries; ++k) ASSERT_EQ(CWind::PutPlacement(k, &r, 0), 1) << k;
    EXPECT_EQ(CWind::PutPlacement(500, &r, 0), 0);
    EXPECT_EQ(CWind::LookupPlacement(500, nullptr, nullptr), 0);
    RECT moved{5, 6, 7, 8};
    // Key 42 is already in the table, so it is updated in place and needs no free entry.
    EXPECT_EQ(CWind::PutPlacement(42, &moved, 9), 1);
    RECT back{};
    long value = 0;
    ASSERT_EQ(CWind::LookupPlacement(42, &back, &value), 1);
    EXPECT_EQ(back.left, 5);
    EXPECT_EQ(back.bottom, 8);
    EXPECT_EQ(value, 9);
}

TEST_F(Placements, NothingIsStoredWhileAWindowIsBeingDestroyed) {
    RECT r{10, 20, 30, 40};
    CWind::PutPlacement(7, &r, 0);
    CWind::DoingADestroy = 1;
    RECT moved{0, 0, 1, 1};
    // While the flag is set the call returns 1 without writing, for a known key and for a new one,
    // so the result does not prove that anything was stored.
    EXPECT_EQ(CWind::PutPlacement(7, &moved, 0), 1);
    EXPECT_EQ(CWind::PutPlacement(8, &moved, 0), 1);
    CWind::DoingADestroy = 0;
    RECT back{};
    CWind::LookupPlacement(7, &back, nullptr);
    EXPECT_EQ(back.left, 10);
    EXPECT_EQ(CWind::LookupPlacement(8, nullptr, nullptr), 0);
}

struct ToArrayCase {
    const char* text;
    // The most values to write; zero and negative counts give none.
    int16_t count;
    std::vector<int16_t> values;
};

TEST(PlacementText, CommaSeparatedNumbersToValues) {
    const ToArrayCase cases[] = {
        {"1,2,3", 5, {1, 2, 3}},
        {"1,2,3", 2, {1, 2}},
        {"-7,x,40", 3, {-7, 0, 40}},  // an item that is no number gives 0
        {"5,", 3, {5}},               // a trailing comma adds nothing
        {"", 3, {}},
        {"4,5", 0, {}},
        {"4,5", -1, {}},
    };
    for (const ToArrayCase& c : cases) {
        int16_t values[8] = {};
        int16_t n = StringToIntArray(c.text, values, c.count);
        EXPECT_EQ(std::vector<int16_t>(values, values + n), c.values) << "\"" << c.text << "\" count " << c.count;
    }
}

TEST(PlacementText, ValuesToTextStopAtTheRoom) {
    const int16_t values[] = {12, -3, 400};
    struct Case {
        int16_t count;
        int16_t size;
        const char* text;
    } cases[] = {
        {3, 40, "12,-3,400"},
        {2, 40, "12,-3"},
        {3, 6, "12,-3,"},  // six characters appended in all
        {3, 2, "12"},
        {0, 40, ""},
    };
    for (const Case& c : cases) {
        char text[64];
        // The filler makes a missing terminator show. With size 2 the text is "12" and its zero
        // lands in text[2], so the size counts characters only and the buffer needs one byte more.
        std::memset(text, 'z', sizeof text);
        EXPECT_EQ(IntArrayToString(values, c.count, text, c.size), 0);
        EXPECT_STREQ(text, c.text) << "count " << c.count << " size " << c.size;
    }
}

}  // namespace
