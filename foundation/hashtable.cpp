// The 512-slot hash table.
#include "foundation/hashtable.h"

// Collisions are resolved by linear probing in a fixed array, so a lookup that misses visits all
// 512 slots.
CHashTable HashTable;

CHashTable::CHashTable() : fSlots{} {}

int CHashTable::AddToHashTable(uintptr_t key, void* data) {
    if (key == 0) return 0;
    // Clearing the old entry first keeps keys unique and frees a slot, so replacing a key succeeds
    // even in a full table.
    for (Slot& s : fSlots)
        if (s.key == key) s = Slot{0, nullptr};
    // Removal leaves holes, so lookups walk the whole cycle of slots.
    for (int i = 0, slot = Home(key); i < kSlots; ++i, slot = (slot + 1) & (kSlots - 1)) {
        // Keys 5 and 517 share home slot 5, so the second one added lands in slot 6.
        if (fSlots[slot].key == 0) {
            fSlots[slot] = Slot{key, data};
            return 1;
        }
    }
    return 0;
}

void CHashTable::RemoveFromHashTable(uintptr_t key) {
    if (key == 0) return;
    for (int i = 0, slot = Home(key); i < kSlots; ++i, slot = (slot + 1) & (kSlots - 1)) {
        if (fSlots[slot].key == key) {
            fSlots[slot] = Slot{0, nullptr};
            return;
        }
    }
}

void* CHashTable::KeyToData(uintptr_t key) const {
    if (key == 0) return nullptr;
    // An empty slot must not end the search: with 5 removed, 517 is still found in slot 6.
    for (int i = 0, slot = Home(key); i < kSlots; ++i, slot = (slot + 1) & (kSlots - 1))
        if (fSlots[slot].key == key) return fSlots[slot].data;
    return nullptr;
}

int CHashTable::CountKeyEntries(uintptr_t key) const {
    if (key == 0) return 0;
    int n = 0;
    for (const Slot& s : fSlots)
        if (s.key == key) ++n;
    return n;
}
