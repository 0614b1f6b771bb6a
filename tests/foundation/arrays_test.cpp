// Arrays, string arrays, the quicksort and the hash table.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "foundation/arrays.h"
#include "foundation/hashtable.h"

// Room grows by 10 when the eleventh element arrives. Shrinking is decided on the count before the
// deletion: with room 20 it needs a count below 10, so the deletion that starts with 10 keeps the
// room and the one that starts with 9 gives 10 back.
TEST(Array, GrowsAndShrinksInStepsOfTen) {
    int16_t result = -1;
    CArray a(sizeof(int32_t), &result);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(a.GetRoom(), 10);
    // Inserting at the current size appends, so the array holds 0 to 10. After three deletions at
    // the front it holds 3 to 10, which the lookups below confirm at both ends.
    for (int32_t i = 0; i < 11; ++i) ASSERT_EQ(a.Insert(a.GetSize(), &i), 1);
    EXPECT_EQ(a.GetRoom(), 20);
    a.Delete(0);  // 11 -> 10
    a.Delete(0);  // 10 -> 9: room stays, 10 is not below 20 - 10
    EXPECT_EQ(a.GetRoom(), 20);
    a.Delete(0);  // starts with 9: shrinks
    EXPECT_EQ(a.GetRoom(), 10);
    EXPECT_EQ(a.GetSize(), 8);
    int32_t v = 0;
    ASSERT_EQ(a.GetNth(0, &v), 1);
    EXPECT_EQ(v, 3);
    ASSERT_EQ(a.GetNth(7, &v), 1);
    EXPECT_EQ(v, 10);
}

// Valid insert positions run from 0 to the current count, the last one meaning append; reads and
// writes stop at count - 1. Calls outside these ranges return 0 and leave the array as it was.
TEST(Array, InsertPositionsAndLookups) {
    int16_t result;
    CArray a(sizeof(int32_t), &result);
    int32_t x = 5, y = 6, z = 7, out = 0;
    EXPECT_EQ(a.Insert(1, &x), 0);  // count + 1
    EXPECT_EQ(a.GetSize(), 0);
    EXPECT_EQ(a.Insert(0, &x), 1);
    EXPECT_EQ(a.Insert(1, &z), 1);  // append
    EXPECT_EQ(a.Insert(1, &y), 1);  // middle
    for (int32_t i = 0; i < 3; ++i) {
        a.GetNth(i, &out);
        EXPECT_EQ(out, 5 + i);
    }
    EXPECT_EQ(a.GetNth(3, &out), 0);
    EXPECT_EQ(a.GetNth(-1, &out), 0);
    EXPECT_EQ(a.SetNth(3, &x), 0);
    // The search compares contents: z is a separate variable, not the address of the stored
    // element.
    EXPECT_EQ(a.GetIndex(&z), 2);
    int32_t missing = 99;
    EXPECT_EQ(a.GetIndex(&missing), -1);
    a.Delete(5);  // out of range: nothing
    EXPECT_EQ(a.GetSize(), 3);
}

namespace {
// Compares instead of subtracting, since a difference of two int32_t values can overflow.
int CompareInts(const void* a, const void* b) {
    const int32_t x = *static_cast<const int32_t*>(a), y = *static_cast<const int32_t*>(b);
    return x < y ? -1 : x > y ? 1 : 0;
}
}  // namespace

TEST(Array, SortOrdersElements) {
    // The fixed seed gives the same data on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    for (int n : {0, 1, 2, 3, 17, 500}) {
        int16_t result;
        CArray a(sizeof(int32_t), &result);
        std::vector<int32_t> expect;
        for (int i = 0; i < n; ++i) {
            // Values lie between -25 and 24, only 50 different ones, so the array of 500 must
            // contain duplicates.
            int32_t v = static_cast<int32_t>(rng() % 50) - 25;  // many duplicates
            a.Insert(a.GetSize(), &v);
            expect.push_back(v);
        }
        a.Sort(CompareInts);
        std::sort(expect.begin(), expect.end());
        std::vector<int32_t> got(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i) a.GetNth(i, &got[static_cast<size_t>(i)]);
        EXPECT_EQ(got, expect) << n;
    }
}

// Insert takes a C string or one with a leading length byte. Both are kept with the length byte,
// which is why the first character is read at index 1.
TEST(StringArray, InsertsAtTheFrontAndComparesByPrefix) {
    int16_t result;
    CStringPtrArray s(&result);
    ASSERT_EQ(s.Insert("b"), 1);
    const unsigned char a[] = {1, 'a'};
    ASSERT_EQ(s.Insert(a), 1);
    ASSERT_EQ(s.GetSize(), 2);
    EXPECT_EQ(s.GetString(0)[1], 'a');
    EXPECT_EQ(s.GetString(1)[1], 'b');

    // The comparison is lopsided on prefixes: "ab" against "abc" gives 0, but "abc" against "ab"
    // gives 1. The byte 0xE9 must sort after 'b', which it would not if characters were compared
    // as signed.
    const unsigned char ab[] = {2, 'a', 'b'}, abc[] = {3, 'a', 'b', 'c'}, b[] = {1, 'b'}, hi[] = {1, 0xE9};
    struct Case {
        const unsigned char* x;
        const unsigned char* y;
        int sign;
    } cases[] = {{ab, abc, 0}, {abc, ab, 1}, {ab, b, -1}, {b, ab, 1}, {hi, b, 1}};
    for (const Case& c : cases) {
        const unsigned char* px = c.x;
        const unsigned char* py = c.y;
        const int r = CStringPtrArray::StringSorter(&px, &py);
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

// The string comparison is not a consistent ordering; sorting with it must still
// stay inside the array and end.
TEST(StringArray, SortWithThePrefixComparisonStaysInside) {
    int16_t result;
    CStringPtrArray s(&result);
    const char* words[] = {"abc", "ab", "a", "abcd", "b", "", "ab", "ba", "a"};
    // Twenty rounds of nine words make the 180 strings counted below.
    for (int round = 0; round < 20; ++round)
        for (const char* w : words) s.Insert(w);
    s.Sort(CStringPtrArray::StringSorter);
    EXPECT_EQ(s.GetSize(), 180);
    for (int32_t i = 0; i < s.GetSize(); ++i) ASSERT_NE(s.GetString(i), nullptr);
}

// Keys 512 apart share a home slot. Removing key 1 must not cut off key 513, which was placed
// further along, and adding 513 again must find that entry instead of filling the emptied slot
// with a second one.
TEST(HashTable, ProbesWrapsAndReplaces) {
    CHashTable t;
    int one = 1, two = 2, three = 3;
    ASSERT_EQ(t.AddToHashTable(1, &one), 1);
    ASSERT_EQ(t.AddToHashTable(513, &two), 1);  // same home slot
    t.RemoveFromHashTable(1);
    EXPECT_EQ(t.KeyToData(513), &two);  // found past the emptied slot
    EXPECT_EQ(t.KeyToData(1), nullptr);
    ASSERT_EQ(t.AddToHashTable(513, &three), 1);
    EXPECT_EQ(t.CountKeyEntries(513), 1);
    EXPECT_EQ(t.KeyToData(513), &three);
    // Key 0 is refused.
    EXPECT_EQ(t.AddToHashTable(0, &one), 0);
    // A run starting at slot 511 wraps to slot 0.
    ASSERT_EQ(t.AddToHashTable(511, &one), 1);
    ASSERT_EQ(t.AddToHashTable(1023, &two), 1);
    EXPECT_EQ(t.KeyToData(1023), &two);
}

// The table holds 512 keys. When it is full, only keys already present can be added again; one
// removal makes room for exactly one new key, wherever its home slot is.
TEST(HashTable, FullTableRefusesNewKeys) {
    CHashTable t;
    int data = 0;
    for (uintptr_t k = 1; k <= 512; ++k) ASSERT_EQ(t.AddToHashTable(k, &data), 1);
    EXPECT_EQ(t.AddToHashTable(600, &data), 0);
    EXPECT_EQ(t.AddToHashTable(5, &data), 1);  // an existing key is replaced in place
    t.RemoveFromHashTable(77);
    EXPECT_EQ(t.AddToHashTable(600, &data), 1);
    EXPECT_EQ(t.KeyToData(600), &data);
}
