// A fixed table of 512 slots from non-zero keys to pointers; the one global
// instance maps native window handles to the client's window objects.
#pragma once

#include <cstdint>

class CHashTable {
public:
    static constexpr int kSlots = 512;

    CHashTable();

    // Removes every entry holding the key, then stores (key, data) in the first
    // empty slot probing up from the home slot (key AND 511), wrapping. 1, or 0
    // when every slot is taken (or the key is 0, which marks empty slots).
    int AddToHashTable(uintptr_t key, void* data);
    // Empties the first slot holding the key; nothing when absent.
    void RemoveFromHashTable(uintptr_t key);
    // Data of the first slot holding the key, probing all 512 slots; null when absent.
    void* KeyToData(uintptr_t key) const;
    int CountKeyEntries(uintptr_t key) const;

private:
    struct Slot {
        uintptr_t key;
        void* data;
    };
    static int Home(uintptr_t key) { return static_cast<int>(key & (kSlots - 1)); }

    Slot fSlots[kSlots];
};

extern CHashTable HashTable;
