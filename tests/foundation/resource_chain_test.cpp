/*
 * Checks that the setters, getters and global slots of the resource chain agree. Current takes a
 * snapshot of six slots and Restore writes one back. In between, the test fills the slots with
 * known pointers, walks a table of setter, getter and global, and counts how many slots a call has
 * changed.
 */
#include <gtest/gtest.h>

#include "foundation/resource_chain.h"

namespace {

// Distinct addresses standing for resource files (the slots never look inside).
char gFiles[6];
// These pointers are good for comparing only; there is no CResFile behind them to read.
CResFile* File(int i) { return reinterpret_cast<CResFile*>(&gFiles[i]); }

struct Slots {
    CResFile* mem;
    CResFile* res;
    CResFile* rf;
    CResFile* prefs;
    CResFile* lang;
    CResFile* app;
};
Slots Current() { return {gpResMem, gpResFile, gpResRFFile, gpPrefsFile, gpLangFile, gpAppResFile}; }
void Restore(const Slots& s) {
    gpResMem = s.mem;
    gpResFile = s.res;
    gpResRFFile = s.rf;
    gpPrefsFile = s.prefs;
    gpLangFile = s.lang;
    gpAppResFile = s.app;
}

TEST(ResourceChain, EachSetterStoresItsOwnSlotAndTheGettersLoadThem) {
    Slots saved = Current();
    Restore({File(0), File(1), File(2), File(3), File(4), File(5)});

    struct {
        void (*set)(CResFile*);
        CResFile* (*get)();
        CResFile** global;
    } pairs[] = {
        {TQSetCurrentResMem, GetCurrentResMem, &gpResMem},
        {TQSetCurrentResFile, GetCurrentResFile, &gpResFile},
        {TQSetCurrentResRFFile, GetCurrentResRFFile, &gpResRFFile},
    };
    for (auto& p : pairs) {
        Slots before = Current();
        // The new value must differ from the one in the slot, or the count below would be 0
        // instead of 1.
        CResFile* other = File(5) == *p.global ? File(0) : File(5);
        p.set(other);
        EXPECT_EQ(*p.global, other);
        EXPECT_EQ(p.get(), other);
        // Every other slot is untouched.
        Slots now = Current();
        int changed = (now.mem != before.mem) + (now.res != before.res) + (now.rf != before.rf) +
                      (now.prefs != before.prefs) + (now.lang != before.lang) + (now.app != before.app);
        EXPECT_EQ(changed, 1);
        // Null is a valid value for a slot and empties it.
        p.set(nullptr);
        EXPECT_EQ(p.get(), nullptr);
        EXPECT_EQ(*p.global, nullptr);
    }
    gpPrefsFile = File(3);
    EXPECT_EQ(GetPrefsResFile(), File(3));
    gpPrefsFile = nullptr;
    EXPECT_EQ(GetPrefsResFile(), nullptr);
    Restore(saved);
}

}  // namespace
