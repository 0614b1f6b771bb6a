/*
 * Checks a memory layer that gives out numeric handles in place of pointers: making, locking,
 * resizing, purging, appending to and disposing of blocks. A handle is matched against its table
 * entry by index and generation, so a value kept after its entry was disposed of is refused
 * instead of reaching the entry's new owner. The fixture swaps in an empty table and captures the
 * debug output, which lets tests expect exact handle values and report texts. Where the handle
 * calls do not show the block, its reserved size or its flags, tests look at the entry itself
 * through HandleToTag.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/debug_out.h"
#include "foundation/handles.h"

namespace {

std::string gDebugText;
void CaptureDebug(const char* text) { gDebugText += text; }

// Every test runs on a fresh handle table (as at process start) and captures
// the debug output; the process's own table is put back afterwards.
class Handles : public ::testing::Test {
protected:
    void SetUp() override {
        // An empty table makes handle values predictable: the first handle of a test is 0x50000000
        // whatever earlier tests did.
        saved_ = TQSwapInFreshHandleTable();
        gDebugText.clear();
        oldSink_ = TQSetDebugSink(CaptureDebug);
    }
    void TearDown() override {
        TQSetDebugSink(oldSink_);
        TQRestoreHandleTable(saved_);
    }

    static TQHandle MakeFilled(const std::string& bytes) {
        TQHandle h = 0;
        EXPECT_EQ(TQPtrToHandle(bytes.data(), &h, static_cast<uint32_t>(bytes.size())), 0);
        return h;
    }
    // The size comes from the handle, so zero bytes in the contents survive. A refused or purged
    // handle gives "<unlockable>", which differs from the empty string of a zero-size handle.
    // TQUnLock clears the lock whatever state it is given, so calling this on a locked handle
    // would leave it unlocked; a test that holds a lock reads through its own pointer instead.
    static std::string Contents(TQHandle h) {
        uint8_t state;
        const char* p = static_cast<const char*>(TQLock(h, &state));
        if (!p) return "<unlockable>";
        std::string s(p, TQGetHandleSize(h));
        TQUnLock(h, state);
        return s;
    }

    TQHandleTableState* saved_ = nullptr;
    TQDebugSink oldSink_ = nullptr;
};

TEST_F(Handles, ValuesCarryIndexAndGenerationAndTheGenerationWraps) {
    std::vector<TQHandle> made;
    for (int i = 0; i < 300; ++i) made.push_back(TQNewHandle(0));
    // A value is the nibble 5, then 8 bits of generation, then 20 bits of index. Handle 300 has
    // index 299 (0x12B) and generation 299 - 256 = 43 (0x2B), which gives 0x52B0012B.
    struct {
        int ordinal;  // 1-based
        TQHandle value;
    } cases[] = {
        {1, 0x50000000},
        {2, 0x50000000 + (1u << 20) + 1},
        {3, 0x50200002},
        {256, 0x5FF000FF},
        {257, 0x50000100},  // generation back to 0, index 256 (second table step)
        {258, 0x50100101},
        {300, 0x52B0012B},
    };
    for (const auto& c : cases) EXPECT_EQ(made[c.ordinal - 1], c.value) << "handle #" << c.ordinal;
    EXPECT_EQ(gNumTableEntries, 512u);
    for (TQHandle& h : made) TQDispose(&h);
    EXPECT_EQ(gDebugText, "");
}

TEST_F(Handles, ReusedEntryGetsANewValueAndTheStaleValueIsRefused) {
    TQHandle a = MakeFilled("first owner");
    // TQDispose sets the variable it is given to 0; the copy stands for a value some other holder
    // kept.
    TQHandle staleCopy = a;
    TQDispose(&a);
    EXPECT_EQ(a, 0u);
    TQHandle b = MakeFilled("second owner");
    EXPECT_EQ(b & 0xFFFFF, staleCopy & 0xFFFFF) << "the freed entry is re-used first";
    EXPECT_NE(b, staleCopy);

    // The stale value must not reach the new owner's block.
    EXPECT_EQ(HandleToTag(staleCopy), nullptr);
    EXPECT_EQ(TQGetHandleSize(staleCopy), 0u);
    EXPECT_EQ(TQLock(staleCopy, nullptr), nullptr);
    EXPECT_EQ(TQSetHandleSize(staleCopy, 1), kTQErrNoHandle);
    // TQDispose clears the caller's variable even when it refuses the value, so the same variable
    // cannot cause a second report.
    TQHandle disposeStale = staleCopy;
    TQDispose(&disposeStale);
    EXPECT_EQ(disposeStale, 0u);
    EXPECT_EQ(Contents(b), "second owner");
    EXPECT_FALSE(TQIsHandleLocked(b));
    EXPECT_NE(gDebugText.find("TQDispose freeing an already free handle 50000000\n"), std::string::npos) << gDebugText;
    TQDispose(&b);
}

TEST_F(Handles, DoubleDisposeOfACopyIsReportedAndChangesNothing) {
    // This handle takes entry 0, so h gets index 1 and generation 1: the 50100001 in the report
    // below.
    TQHandle keep = TQNewHandle(8);
    TQHandle h = TQNewHandle(16);
    TQHandle copy = h;
    TQDispose(&h);
    // The free-list head and gCurrentSequence are noted after the valid dispose, so a difference
    // found later must come from the repeated ones.
    uint32_t freeHead = gFirstFreeEntry;
    uint32_t sequence = gCurrentSequence;

    TQDispose(&h);  // the variable is 0 now: nothing at all
    EXPECT_EQ(gDebugText, "");

    TQDispose(&copy);
    EXPECT_EQ(copy, 0u);
    EXPECT_EQ(gDebugText, "TQDispose freeing an already free handle 50100001\n");
    EXPECT_EQ(gFirstFreeEntry, freeHead) << "the free list must not get the entry twice";
    EXPECT_EQ(gCurrentSequence, sequence);
    // Two new handles must get two different entries.
    TQHandle x = TQNewHandle(1), y = TQNewHandle(1);
    EXPECT_NE(x & 0xFFFFF, y & 0xFFFFF);
    TQDispose(&x);
    TQDispose(&y);
    TQDispose(&keep);
}

TEST_F(Handles, ValuesThatWereNeverMadeAreRefusedWithAReport) {
    TQHandle live = TQNewHandle(4);
    const TQHandle bogus[] = {
        0x500000FF,  // index inside the table, entry free (never made)
        0x50012345,  // index beyond the table
        0x40000000,  // wrong constant nibble, otherwise the live handle's index
        0x50500000,  // the live handle's index with another generation
    };
    for (TQHandle v : bogus) {
        SCOPED_TRACE(testing::Message() << std::hex << v);
        gDebugText.clear();
        EXPECT_EQ(TQGetHandleSize(v), 0u);
        EXPECT_EQ(TQLock(v, nullptr), nullptr);
        EXPECT_EQ(TQSetHandleSize(v, 100), kTQErrNoHandle);
        EXPECT_EQ(TQReallocHandle(v, 100), kTQErrNoHandle);
        EXPECT_EQ(TQDeleteFromHandle(v, 0, 0), -1);
        EXPECT_FALSE(TQIsHandleLocked(v));
        EXPECT_FALSE(TQIsPurged(v));
        EXPECT_EQ(TQCopyHandle(v), 0u);
        uint32_t len = 4;
        char buf[4];
        EXPECT_EQ(TQHandleToPtr(v, buf, &len), kTQErrNoHandle);
        EXPECT_EQ(TQPtrAndHandle("ab", v, 2), kTQErrNoHandle);
        EXPECT_EQ(HandleToTag(v), nullptr);
        char hex[16];
        std::snprintf(hex, sizeof hex, "%x", v);
        EXPECT_NE(gDebugText.find(std::string("TQLock using a free or unknown handle ") + hex + "\n"),
                  std::string::npos)
            << gDebugText;
        EXPECT_NE(gDebugText.find(std::string("TQSetHandleSize using a free or unknown handle ") + hex),
                  std::string::npos);
    }
    // Two of the refused values carry this handle's index, so a check by index alone would have
    // resized or locked it.
    EXPECT_EQ(TQGetHandleSize(live), 4u);
    EXPECT_FALSE(TQIsHandleLocked(live));
    TQDispose(&live);
}

// Zero means no handle and gives no report, unlike the unknown values above, so cleanup code can
// dispose of a variable that was never filled.
TEST_F(Handles, HandleZeroIsQuietlyNothing) {
    EXPECT_EQ(TQGetHandleSize(0), 0u);
    uint8_t state = 0xAA;
    EXPECT_EQ(TQLock(0, &state), nullptr);
    EXPECT_EQ(TQSetHandleSize(0, 10), kTQErrNoHandle);
    EXPECT_FALSE(TQIsHandleLocked(0));
    EXPECT_FALSE(TQIsPurged(0));
    TQUnLock(0, 0);
    TQHandle zero = 0;
    TQDispose(&zero);
    TQDispose(nullptr);
    EXPECT_EQ(gDebugText, "");
}

TEST_F(Handles, LockReportsThePreviousFlagsAndIsAFlagNotACount) {
    TQHandle h = TQNewHandle(10);
    uint8_t state = 0xFF;
    void* p1 = TQLock(h, &state);
    ASSERT_NE(p1, nullptr);
    EXPECT_EQ(state, 0);
    void* p2 = TQLock(h, &state);
    EXPECT_EQ(p2, p1);
    EXPECT_EQ(state, kTQTagLocked);
    // One unlock undoes both locks, so nested users of one handle must not rely on their locks
    // adding up.
    TQUnLock(h, kTQTagLocked);  // clears whatever state is given
    EXPECT_FALSE(TQIsHandleLocked(h));
    TQPurge(h);
    TQLock(h, &state);
    // The state holds the flags from before the lock: purgeable, without the locked flag that the
    // call itself sets.
    EXPECT_EQ(state, kTQTagPurgeable);
    TQUnLock(h, state);
    TQDispose(&h);
}

TEST_F(Handles, ZeroSizeHandlesLockToAZeroBlockWithoutHeapBlock) {
    TQHandle empty = TQNewHandle(0);
    EXPECT_EQ(HandleToTag(empty)->block, nullptr);
    uint8_t state;
    // An empty handle still locks to a non-null pointer, so null from TQLock is left to mean a
    // refused or purged handle.
    const unsigned char* p = static_cast<const unsigned char*>(TQLock(empty, &state));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(TQGetHandleSize(empty), 0u);
    // The pointer lies inside a run of zeros: the 50 bytes before it and the 50 from it onwards
    // must read as 0.
    for (int i = -50; i < 50; ++i) EXPECT_EQ(p[i], 0) << i;
    TQUnLock(empty, state);

    // Shrinking to 0 drops the block; the lock then gives the same zero block.
    TQHandle h = MakeFilled("abc");
    EXPECT_EQ(TQSetHandleSize(h, 0), 0);
    EXPECT_EQ(HandleToTag(h)->block, nullptr);
    // Both empty handles lock to the same address, so a write through one would be seen through
    // the other.
    EXPECT_EQ(TQLock(h, &state), p);
    TQUnLock(h, state);
    // Growing from 0 gives a real block again.
    EXPECT_EQ(TQSetHandleSize(h, 5), 0);
    EXPECT_NE(HandleToTag(h)->block, nullptr);
    EXPECT_EQ(TQGetHandleSize(h), 5u);
    TQDispose(&h);
    TQDispose(&empty);
}

TEST_F(Handles, ResizingKeepsContentsAndALockedHandleRefuses) {
    TQHandle h = MakeFilled("0123456789");
    uint8_t state;
    TQLock(h, &state);
    EXPECT_EQ(TQSetHandleSize(h, 100), kTQErrLocked);
    EXPECT_EQ(TQSetHandleSize(h, 10), kTQErrLocked) << "even an unchanged size";
    EXPECT_EQ(TQGetHandleSize(h), 10u);
    TQUnLock(h, state);
    EXPECT_EQ(Contents(h), "0123456789");

    EXPECT_EQ(TQSetHandleSize(h, 4), 0);
    EXPECT_EQ(Contents(h), "0123");
    EXPECT_EQ(TQSetHandleSize(h, 100000), 0);
    EXPECT_EQ(Contents(h).substr(0, 4), "0123");
    tTQMemTag* tag = HandleToTag(h);
    EXPECT_EQ(tag->size, 100000u);
    // An explicit resize reserves nothing extra, whereas TQPtrAndHandle does.
    EXPECT_EQ(tag->allocSize, 100000u);
    TQDispose(&h);
}

TEST_F(Handles, PurgingFreesOnlyUnlockedPurgeableBlocks) {
    // The sizes differ so that the amount released tells which blocks went. At first the 1000
    // bytes alone can go: the second block is locked, the third is not purgeable and the fourth is
    // disposed of.
    TQHandle purgeable = TQNewHandle(1000);
    TQHandle locked = TQNewHandle(2000);
    TQHandle plain = TQNewHandle(4000);
    TQHandle gone = TQNewHandle(8000);
    TQPurge(purgeable);
    TQPurge(locked);
    uint8_t state;
    TQLock(locked, &state);
    TQPurge(gone);
    TQDispose(&gone);  // a free entry keeps no purgeable flag

    EXPECT_FALSE(TQPurgeMem(1001)) << "only 1000 bytes can be released";
    EXPECT_TRUE(TQIsPurged(purgeable));
    EXPECT_EQ(TQGetHandleSize(purgeable), 1000u) << "a purged handle keeps its size";
    EXPECT_EQ(TQLock(purgeable, &state), nullptr);
    EXPECT_EQ(state, kTQTagPurgeable | kTQTagPurged);
    EXPECT_FALSE(TQIsHandleLocked(purgeable)) << "a purged handle is not locked";
    EXPECT_FALSE(TQIsPurged(locked));
    EXPECT_NE(HandleToTag(locked)->block, nullptr);
    EXPECT_FALSE(TQIsPurged(plain));

    // Already purged entries are not counted again.
    EXPECT_FALSE(TQPurgeMem(1));
    EXPECT_TRUE(TQPurgeMem(0));

    // Re-allocating makes it lockable again.
    EXPECT_EQ(TQReallocHandle(purgeable, 1000), 0);
    EXPECT_FALSE(TQIsPurged(purgeable));
    EXPECT_NE(TQLock(purgeable, &state), nullptr);
    TQUnLock(purgeable, state);
    // The bytes released are summed over all blocks.
    TQUnLock(locked, 0);
    // Unlocking with 0 keeps the purgeable flag, so the 2000-byte block can go now. Together with
    // the re-allocated 1000 bytes that is exactly 3000, and neither block would be enough alone.
    EXPECT_TRUE(TQPurgeMem(3000));
    TQDispose(&purgeable);
    TQDispose(&locked);
    TQDispose(&plain);
}

TEST_F(Handles, ReallocOfALockedPurgedHandleFailsAndKeepsTheFlags) {
    TQHandle h = TQNewHandle(64);
    TQPurge(h);
    // Asking for 1 byte releases the whole 64-byte block, as a block is not split.
    TQPurgeMem(1);
    HandleToTag(h)->flags |= kTQTagLocked;  // as if a caller had it locked before the purge
    EXPECT_EQ(TQReallocHandle(h, 64), kTQErrLocked);
    EXPECT_TRUE(TQIsPurged(h));
    TQUnLock(h, 0);
    TQNoPurge(h);
    EXPECT_EQ(TQReallocHandle(h, 32), 0);
    EXPECT_EQ(TQGetHandleSize(h), 32u);
    TQDispose(&h);
}

TEST_F(Handles, CompositeCopiesAndAppends) {
    TQHandle h = MakeFilled("hello");
    TQHandle copy = TQCopyHandle(h);
    ASSERT_NE(copy, 0u);
    EXPECT_NE(copy, h);
    EXPECT_EQ(Contents(copy), "hello");
    EXPECT_EQ(TQPtrAndHandle(", world", h, 7), 0);
    EXPECT_EQ(Contents(h), "hello, world");
    EXPECT_EQ(Contents(copy), "hello") << "the copy is independent";

    // Replaces the contents instead of adding to them: the size goes from 5 to 2.
    EXPECT_EQ(TQPtrToXHandle("xy", copy, 2), 0);
    EXPECT_EQ(Contents(copy), "xy");

    // The length is the room on the way in and the count copied on the way out, the smaller of
    // that room and the 12 bytes held: 50 becomes 12.
    struct {
        uint32_t asked;
        uint32_t copied;
    } lengths[] = {{0, 0}, {5, 5}, {12, 12}, {50, 12}};
    for (const auto& c : lengths) {
        char out[64];
        std::memset(out, '#', sizeof out);
        uint32_t len = c.asked;
        EXPECT_EQ(TQHandleToPtr(h, out, &len), 0);
        EXPECT_EQ(len, c.copied);
        EXPECT_EQ(std::string(out, len), std::string("hello, world").substr(0, c.copied));
        EXPECT_EQ(out[len], '#') << "nothing written past the count";
    }

    TQHandle cleared = TQNewHandleClr(300);
    EXPECT_EQ(Contents(cleared), std::string(300, '\0'));
    TQDispose(&cleared);
    TQDispose(&copy);
    TQDispose(&h);
}

TEST_F(Handles, CompositeOperationsKeepTheCallersLock) {
    TQHandle h = MakeFilled("abcdef");
    uint8_t state;
    void* p = TQLock(h, &state);
    uint32_t len = 3;
    char out[8];
    EXPECT_EQ(TQHandleToPtr(h, out, &len), 0);
    TQHandle copy = TQCopyHandle(h);
    EXPECT_TRUE(TQIsHandleLocked(h)) << "the pointer the caller holds must stay valid";
    EXPECT_EQ(TQPtrAndHandle("g", h, 1), kTQErrLocked);
    // Deleting from a locked handle succeeds: the block shrinks in place, so the
    // caller's pointer still points at the (moved down) contents.
    EXPECT_EQ(TQDeleteFromHandle(h, 0, 2), 0);
    EXPECT_TRUE(TQIsHandleLocked(h));
    EXPECT_EQ(TQGetHandleSize(h), 4u);
    EXPECT_EQ(std::string(static_cast<char*>(p), 4), "cdef");
    EXPECT_EQ(TQLock(h, nullptr), p);
    TQUnLock(h, state);
    EXPECT_EQ(Contents(h), "cdef");
    EXPECT_EQ(TQPtrAndHandle("gh", h, 2), 0);
    EXPECT_EQ(Contents(h), "cdefgh");
    EXPECT_FALSE(TQIsHandleLocked(copy));
    TQDispose(&copy);
    TQDispose(&h);
}

TEST_F(Handles, DeleteFromHandleRemovesARangeInsideTheBlockOnly) {
    // A range is accepted when neither number is negative and it ends at or before byte 10, so
    // {10, 0} passes and {8, 3}, which ends at 11, does not. In the last case a 32-bit sum would
    // wrap to -2 and slip past a plain end check. A refused range leaves the contents as they
    // were.
    struct {
        int32_t pos, count;
        int16_t result;
        const char* after;
    } cases[] = {
        {0, 0, 0, "0123456789"},  {0, 3, 0, "3456789"},       {4, 2, 0, "01236789"},
        {7, 3, 0, "0123456"},     {0, 10, 0, ""},             {10, 0, 0, "0123456789"},
        {8, 3, -1, "0123456789"}, {11, 0, -1, "0123456789"},  {-1, 2, -1, "0123456789"},
        {2, -1, -1, "0123456789"}, {0x7FFFFFFF, 0x7FFFFFFF, -1, "0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos << "+" << c.count);
        TQHandle h = MakeFilled("0123456789");
        EXPECT_EQ(TQDeleteFromHandle(h, c.pos, c.count), c.result);
        EXPECT_EQ(Contents(h), c.after);
        TQDispose(&h);
    }
}

// Appends reserve room ahead, so a long run of small appends reallocates only
// now and then; the size callers see is always exactly what was appended, and
// other resizes still work from it.
TEST_F(Handles, AppendsReserveRoomButReportTheExactSize) {
    TQHandle h = TQNewHandle(0);
    std::string expected;
    int reallocations = 0;
    uint32_t reserved = 0;
    for (int i = 0; i < 4096; ++i) {
        char chunk[16];
        std::snprintf(chunk, sizeof chunk, "%015d", i);
        ASSERT_EQ(TQPtrAndHandle(chunk, h, 16), 0);
        expected.append(chunk, 16);
        ASSERT_EQ(TQGetHandleSize(h), expected.size());
        tTQMemTag* tag = HandleToTag(h);
        ASSERT_GE(tag->allocSize, tag->size);
        // A change of allocSize counts as a reallocation. The 4096 appends of 16 bytes must cause
        // fewer than 64, which growing by just the appended size would not.
        if (tag->allocSize != reserved) ++reallocations;
        reserved = tag->allocSize;
    }
    EXPECT_EQ(Contents(h), expected);
    EXPECT_LT(reallocations, 64) << "a reallocation per append";
    EXPECT_EQ(TQSetHandleSize(h, 20), 0);
    EXPECT_EQ(Contents(h), expected.substr(0, 20));
    EXPECT_EQ(HandleToTag(h)->allocSize, 20u);
    EXPECT_EQ(TQDeleteFromHandle(h, 0, 16), 0);
    EXPECT_EQ(Contents(h), expected.substr(16, 4));
    TQDispose(&h);
}

TEST_F(Handles, PtrToHandleWithoutSourceMakesAnUninitialisedBlock) {
    TQHandle h = 0;
    EXPECT_EQ(TQPtrToHandle(nullptr, &h, 16), 0);
    EXPECT_NE(h, 0u);
    EXPECT_EQ(TQGetHandleSize(h), 16u);
    TQDispose(&h);
}

TEST_F(Handles, SafeReallocRules) {
    void* fresh = SafeRealloc(nullptr, 0, 32);
    ASSERT_NE(fresh, nullptr);
    std::memcpy(fresh, "0123456789abcdef0123456789abcdef", 32);
    EXPECT_EQ(SafeRealloc(fresh, 32, 32), fresh) << "unchanged size keeps the block";
    void* grown = SafeRealloc(fresh, 32, 4096);
    // Once the block has been resized, fresh may point at freed memory, so from here on the
    // returned pointer is the one to use.
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(std::memcmp(grown, "0123456789abcdef0123456789abcdef", 32), 0);
    EXPECT_EQ(SafeRealloc(grown, 4096, 0), nullptr) << "size 0 frees";
    EXPECT_EQ(SafeRealloc(nullptr, 0, 0), nullptr) << "no block for size 0";
}

TEST_F(Handles, TheTableStopsAtItsLimit) {
    // 4095 steps of 256 entries; the next step would reach 0xFFFFF.
    const uint32_t limit = 4095 * 256;
    std::vector<TQHandle> made(limit);
    for (uint32_t i = 0; i < limit; ++i) {
        // Zero-size handles have no heap block, so this fills the table without a million small
        // allocations.
        made[i] = TQNewHandle(0);
        ASSERT_NE(made[i], 0u) << i;
    }
    EXPECT_EQ(gNumTableEntries, limit);
    EXPECT_EQ(made[limit - 1] & 0xFFFFF, limit - 1);
    EXPECT_EQ(TQNewHandle(0), 0u);
    EXPECT_EQ(TQNewHandle(10), 0u);
    TQDispose(&made[12345]);
    EXPECT_NE(TQNewHandle(0), 0u) << "a freed entry is usable again";
}

}  // namespace

// An append that fits the room an earlier append reserved takes the short way;
// it still refuses a locked, a purged and a disposed handle, and one whose entry
// now belongs to a newer handle.
TEST_F(Handles, AppendsIntoReservedRoomRefuseWhatLongerAppendsRefuse) {
    TQHandle h = TQNewHandle(0);
    ASSERT_EQ(TQPtrAndHandle("abcd", h, 4), 0);
    // The 4 bytes held plus the 2 or 3 appended below fit in 8, so those appends need no larger
    // block.
    ASSERT_GT(HandleToTag(h)->allocSize, 8u) << "the first append reserves room";
    uint8_t state;
    TQLock(h, &state);
    EXPECT_EQ(TQPtrAndHandle("ef", h, 2), kTQErrLocked);
    TQUnLock(h, state);
    EXPECT_EQ(Contents(h), "abcd");
    // The source may be the handle's own bytes.
    char* block = static_cast<char*>(TQLock(h, &state));
    // The lock has to go first, since an append to a locked handle is refused. The pointer stays
    // good afterwards because the append fits the reserved room and moves nothing: "bcd" is added
    // at offset 4.
    TQUnLock(h, state);
    EXPECT_EQ(TQPtrAndHandle(block + 1, h, 3), 0);
    EXPECT_EQ(Contents(h), "abcdbcd");
    TQPurge(h);
    // Asks for more than there is, to release whatever can go; the result is not needed.
    TQPurgeMem(UINT32_MAX);
    ASSERT_TRUE(TQIsPurged(h));
    EXPECT_EQ(TQPtrAndHandle("ef", h, 2), kTQErrNoHandle);
    TQDispose(&h);

    TQHandle old = TQNewHandle(0);
    ASSERT_EQ(TQPtrAndHandle("abcd", old, 4), 0);
    TQHandle stale = old;
    TQDispose(&old);
    gDebugText.clear();
    EXPECT_EQ(TQPtrAndHandle("ef", stale, 2), kTQErrNoHandle);
    TQHandle reuse = TQNewHandle(0);
    ASSERT_EQ(TQPtrAndHandle("wxyz", reuse, 4), 0);
    ASSERT_EQ(reuse & 0xFFFFF, stale & 0xFFFFF) << "the freed entry is reused first";
    // The entry was free at the refusal above and now belongs to a newer generation with room to
    // spare, so the generation has to be compared before the short way is taken.
    EXPECT_EQ(TQPtrAndHandle("ef", stale, 2), kTQErrNoHandle);
    EXPECT_EQ(Contents(reuse), "wxyz");
    EXPECT_NE(gDebugText.find("TQPtrAndHandle using a free or unknown handle"), std::string::npos) << gDebugText;
    TQDispose(&reuse);
}

// Appending a handle's own bytes when the append has to move its block: the
// bytes are taken from where the block went, not from the block left behind.
TEST_F(Handles, AppendingItsOwnBytesSurvivesTheBlockMoving) {
    std::string expected(300, 'x');
    // The letters repeat after 26 bytes, so bytes copied from a wrong place or from freed memory
    // are likely to show up.
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<char>('a' + i % 26);
    TQHandle h = TQNewHandle(0);
    ASSERT_EQ(TQPtrAndHandle(expected.data(), h, static_cast<uint32_t>(expected.size())), 0);
    for (int round = 0; round < 6; ++round) {
        uint8_t state;
        char* block = static_cast<char*>(TQLock(h, &state));
        TQUnLock(h, state);
        const uint32_t size = TQGetHandleSize(h);
        ASSERT_EQ(TQPtrAndHandle(block, h, size), 0) << round;  // doubles: always needs a larger block
        expected += expected;
        ASSERT_EQ(Contents(h), expected) << round;
    }
    TQDispose(&h);
}
