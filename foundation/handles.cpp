#include "foundation/handles.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "foundation/debug_out.h"

tTQMemTag* gpTagTable = nullptr;
uint32_t gNumTableEntries = 0;
uint32_t gFirstFreeEntry = kTQNoEntry;
uint32_t gCurrentSequence = 0;

namespace {

constexpr uint32_t kIndexMask = 0xFFFFF;
constexpr uint32_t kGenerationMask = 0x0FF00000;
constexpr uint32_t kBaseMask = 0xF0000000;

// A zero-length block still needs a valid address with readable bytes on both
// sides: the lock of a size-0 handle points into the middle of this block.
unsigned char ZeroLengthBlock[100];

// Entries the table's heap block has room for. The table's length grows in steps
// of 256, but its block grows by doubling, so that growing stays cheap however
// large the table gets (a reallocation may copy the whole table).
uint32_t gTableCapacity = 0;

uint32_t IndexOf(TQHandle handle) { return handle & kIndexMask; }
uint32_t GenerationOf(TQHandle handle) { return (handle & kGenerationMask) >> 20; }

// The entry of a live handle, or null. When `operation` is given, a value that
// is not a live handle is reported on the debug output.
tTQMemTag* LiveTag(TQHandle handle, const char* operation) {
    if (handle == 0) return nullptr;
    uint32_t index = IndexOf(handle);
    if ((handle & kBaseMask) == kTQHandleBase && index < gNumTableEntries) {
        tTQMemTag* tag = &gpTagTable[index];
        if (!(tag->flags & kTQTagFree) && tag->link == GenerationOf(handle)) return tag;
    }
    if (operation) TQprintf("%s using a free or unknown handle %lx\n", operation, static_cast<unsigned long>(handle));
    return nullptr;
}

// Adds 256 free entries to the table; false when the table is full or memory runs out.
bool TQGrowTagTable() {
    uint32_t oldCount = gNumTableEntries;
    uint32_t newCount = oldCount + kTQTagTableStep;
    if (newCount >= kTQNoEntry) return false;
    if (newCount > gTableCapacity) {
        uint32_t capacity = gTableCapacity ? gTableCapacity * 2 : kTQTagTableStep;
        if (capacity > kTQNoEntry) capacity = kTQNoEntry;
        if (capacity < newCount) capacity = newCount;
        void* table = SafeRealloc(gpTagTable, gTableCapacity * static_cast<uint32_t>(sizeof(tTQMemTag)),
                                  capacity * static_cast<uint32_t>(sizeof(tTQMemTag)));
        if (!table) return false;
        gpTagTable = static_cast<tTQMemTag*>(table);
        gTableCapacity = capacity;
    }
    for (uint32_t i = oldCount; i < newCount; ++i) {
        tTQMemTag& tag = gpTagTable[i];
        tag.allocSize = 0;
        tag.size = 0;
        tag.block = nullptr;
        tag.flags = kTQTagFree;
        tag.link = (i + 1 < newCount) ? i + 1 : kTQNoEntry;
    }
    gNumTableEntries = newCount;
    gFirstFreeEntry = oldCount;
    return true;
}

int16_t SetSize(tTQMemTag* tag, uint32_t newSize) {
    if (tag->flags & kTQTagLocked) return kTQErrLocked;
    void* block = SafeRealloc(tag->block, tag->allocSize, newSize);
    if (!block && newSize != 0) return kTQErrNoMemory;
    tag->block = block;
    tag->allocSize = newSize;
    tag->size = newSize;
    return 0;
}

void* LockTag(tTQMemTag* tag, uint8_t* state) {
    if (state) *state = static_cast<uint8_t>(tag->flags & 0xFF);
    if (tag->flags & kTQTagPurged) return nullptr;
    tag->flags |= kTQTagLocked;
    return tag->block ? tag->block : ZeroLengthBlock + 50;
}

// Moves n bytes (between sizeof(Word) and twice that) as two words that may
// overlap: both are loaded before either is stored, so overlapping ranges are
// safe too.
template <class Word>
inline void MoveEnds(char* dst, const char* src, uint32_t n) {
    Word head, tail;
    std::memcpy(&head, src, sizeof head);
    std::memcpy(&tail, src + n - sizeof tail, sizeof tail);
    std::memcpy(dst, &head, sizeof head);
    std::memcpy(dst + n - sizeof tail, &tail, sizeof tail);
}

// memmove, with the short moves of small appends done inline.
inline void MoveBytes(char* dst, const char* src, uint32_t n) {
    if (n > 16 || n < 4)
        std::memmove(dst, src, n);
    else if (n >= 8)
        MoveEnds<uint64_t>(dst, src, n);
    else
        MoveEnds<uint32_t>(dst, src, n);
}

// Composite operations lock a handle for a moment; they give it back in the
// lock state it had, so that a caller's own lock survives them.
void RestoreLock(TQHandle handle, uint8_t state) {
    if (!(state & kTQTagLocked)) TQUnLock(handle, state);
}

}  // namespace

void* SafeRealloc(void* block, uint32_t oldSize, uint32_t newSize) {
    if (!block) return newSize ? std::malloc(newSize) : nullptr;
    if (newSize == oldSize) return block;
    if (newSize == 0) {
        std::free(block);
        return nullptr;
    }
    return std::realloc(block, newSize);
}

TQHandle TQNewHandle(uint32_t size) {
    if (gFirstFreeEntry == kTQNoEntry && !TQGrowTagTable()) return 0;
    uint32_t index = gFirstFreeEntry;
    if (index >= gNumTableEntries || !(gpTagTable[index].flags & kTQTagFree)) return 0;
    void* block = nullptr;
    if (size) {
        block = std::malloc(size);
        if (!block) return 0;
    }
    tTQMemTag& tag = gpTagTable[index];
    gFirstFreeEntry = tag.link;
    uint32_t generation = gCurrentSequence;
    tag.link = generation;
    tag.allocSize = size;
    tag.size = size;
    tag.flags = 0;
    tag.block = block;
    gCurrentSequence = (gCurrentSequence + 1) & 0xFF;
    return kTQHandleBase + ((generation << 20) & kGenerationMask) + index;
}

TQHandle TQNewHandleClr(uint32_t size) {
    TQHandle handle = TQNewHandle(size);
    if (!handle) return 0;
    uint8_t state;
    void* block = TQLock(handle, &state);
    if (!block) {
        TQDispose(&handle);
        return 0;
    }
    std::memset(block, 0, size);
    TQUnLock(handle, state);
    return handle;
}

void TQDispose(TQHandle* handle) {
    if (!handle || *handle == 0) return;
    tTQMemTag* tag = LiveTag(*handle, nullptr);
    if (!tag) {
        TQprintf("TQDispose freeing an already free handle %lx\n", static_cast<unsigned long>(*handle));
        *handle = 0;
        return;
    }
    std::free(tag->block);
    tag->block = nullptr;
    tag->allocSize = 0;
    tag->size = 0;
    tag->flags = kTQTagFree;
    tag->link = gFirstFreeEntry;
    gFirstFreeEntry = IndexOf(*handle);
    *handle = 0;
}

void* TQLock(TQHandle handle, uint8_t* state) {
    if (handle == 0) return nullptr;
    tTQMemTag* tag = LiveTag(handle, "TQLock");
    if (!tag) {
        if (state) *state = 0;
        return nullptr;
    }
    return LockTag(tag, state);
}

void TQUnLock(TQHandle handle, uint8_t /*state*/) {
    if (tTQMemTag* tag = LiveTag(handle, "TQUnLock")) tag->flags &= ~kTQTagLocked;
}

uint32_t TQGetHandleSize(TQHandle handle) {
    tTQMemTag* tag = LiveTag(handle, "TQGetHandleSize");
    return tag ? tag->size : 0;
}

int16_t TQSetHandleSize(TQHandle handle, uint32_t newSize) {
    tTQMemTag* tag = LiveTag(handle, "TQSetHandleSize");
    if (!tag) return kTQErrNoHandle;
    return SetSize(tag, newSize);
}

int16_t TQReallocHandle(TQHandle handle, uint32_t size) {
    tTQMemTag* tag = LiveTag(handle, "TQReallocHandle");
    if (!tag) return kTQErrNoHandle;
    int16_t err = SetSize(tag, size);
    if (err == 0) tag->flags &= ~kTQTagPurged;
    return err;
}

TQHandle TQCopyHandle(TQHandle handle) {
    uint8_t state;
    void* source = TQLock(handle, &state);
    if (!source) return 0;
    uint32_t size = TQGetHandleSize(handle);
    TQHandle copy = TQNewHandle(size);
    if (!copy) {
        RestoreLock(handle, state);
        return 0;
    }
    // Making the copy may have moved the table, but not the source block.
    uint8_t copyState;
    void* destination = TQLock(copy, &copyState);
    if (!destination) {
        TQDispose(&copy);
        RestoreLock(handle, state);
        return 0;
    }
    std::memcpy(destination, source, size);
    TQUnLock(copy, copyState);
    RestoreLock(handle, state);
    return copy;
}

int16_t TQPtrToHandle(const void* source, TQHandle* handle, uint32_t size) {
    TQHandle made = TQNewHandle(size);
    if (!made) {
        *handle = 0;
        return kTQErrNoMemory;
    }
    uint8_t state;
    void* block = TQLock(made, &state);
    if (!block) {
        TQDispose(&made);
        *handle = 0;
        return kTQErrNoHandle;
    }
    if (source) std::memmove(block, source, size);
    TQUnLock(made, state);
    *handle = made;
    return 0;
}

int16_t TQPtrToXHandle(const void* source, TQHandle handle, uint32_t length) {
    int16_t err = TQSetHandleSize(handle, length);
    if (err) return err;
    uint8_t state;
    void* block = TQLock(handle, &state);
    if (!block) return kTQErrNoHandle;
    if (source) std::memmove(block, source, length);
    RestoreLock(handle, state);
    return 0;
}

int16_t TQPtrAndHandleGrow(const void* source, TQHandle handle, uint32_t length) {
    tTQMemTag* tag = LiveTag(handle, "TQPtrAndHandle");
    if (!tag) return kTQErrNoHandle;
    if (tag->flags & kTQTagLocked) return kTQErrLocked;
    const uint32_t oldSize = tag->size;
    if (length > UINT32_MAX - oldSize) return kTQErrNoMemory;
    const uint32_t newSize = oldSize + length;
    if (tag->flags & kTQTagPurged) {
        // A purged handle is resized, but its contents cannot be reached.
        int16_t err = SetSize(tag, newSize);
        return err ? err : kTQErrNoHandle;
    }
    if (newSize > tag->allocSize) {
        // A source inside the handle's own block moves with it.
        const auto* from = static_cast<const char*>(source);
        const auto* start = static_cast<const char*>(tag->block);
        const bool own = from && start && std::less_equal<const char*>()(start, from) &&
                         std::less<const char*>()(from, start + tag->allocSize);
        const size_t offset = own ? static_cast<size_t>(from - start) : 0;
        // Handles that are appended to keep growing (packets, texts being put
        // together): reserve as much again, so that a run of appends costs a
        // number of reallocations logarithmic in the final size.
        // The first reservation is at least 256 bytes.
        uint32_t reserve = tag->allocSize < 128 ? 256 : tag->allocSize * 2;
        if (reserve < tag->allocSize || reserve < newSize) reserve = newSize;
        void* block = SafeRealloc(tag->block, tag->allocSize, reserve);
        if (!block && reserve != newSize) {
            reserve = newSize;
            block = SafeRealloc(tag->block, tag->allocSize, reserve);
        }
        if (!block) return kTQErrNoMemory;
        tag->block = block;
        tag->allocSize = reserve;
        if (own) source = static_cast<const char*>(block) + offset;
    }
    tag->size = newSize;
    // The handle is neither locked nor purged: its block is where the table says.
    if (source && length) MoveBytes(static_cast<char*>(tag->block) + oldSize, static_cast<const char*>(source), length);
    return 0;
}

int16_t TQHandleToPtr(TQHandle handle, void* destination, uint32_t* length) {
    uint8_t state;
    void* block = TQLock(handle, &state);
    if (!block) return kTQErrNoHandle;
    uint32_t size = TQGetHandleSize(handle);
    if (*length > size) *length = size;
    std::memmove(destination, block, *length);
    RestoreLock(handle, state);
    return 0;
}

int16_t TQDeleteFromHandle(TQHandle handle, int32_t position, int32_t count) {
    tTQMemTag* tag = LiveTag(handle, "TQDeleteFromHandle");
    if (!tag) return -1;
    uint32_t size = tag->size;
    if (position < 0 || count < 0 ||
        static_cast<uint64_t>(position) + static_cast<uint64_t>(count) > size) {
        TQprintf("TQDeleteFromHandle range %ld+%ld outside handle %lx of size %lu\n", static_cast<long>(position),
                 static_cast<long>(count), static_cast<unsigned long>(handle), static_cast<unsigned long>(size));
        return -1;
    }
    uint8_t state;
    char* block = static_cast<char*>(TQLock(handle, &state));
    if (!block) return -1;
    uint32_t tail = size - static_cast<uint32_t>(position) - static_cast<uint32_t>(count);
    std::memmove(block + position, block + position + count, tail);
    RestoreLock(handle, state);
    // A handle its caller holds locked is shrunk in place: its block stays where
    // the caller's pointer says, and only the size it reports changes.
    if (state & kTQTagLocked) {
        tag->size = size - static_cast<uint32_t>(count);
        return 0;
    }
    return TQSetHandleSize(handle, size - static_cast<uint32_t>(count));
}

void TQPurge(TQHandle handle) {
    if (tTQMemTag* tag = LiveTag(handle, "TQPurge")) tag->flags |= kTQTagPurgeable;
}

void TQNoPurge(TQHandle handle) {
    if (tTQMemTag* tag = LiveTag(handle, "TQNoPurge")) tag->flags &= ~kTQTagPurgeable;
}

bool TQPurgeMem(uint32_t needed) {
    uint64_t released = 0;
    for (uint32_t i = 0; i < gNumTableEntries; ++i) {
        tTQMemTag& tag = gpTagTable[i];
        if ((tag.flags & 0xF) != kTQTagPurgeable) continue;
        std::free(tag.block);
        tag.block = nullptr;
        tag.flags |= kTQTagPurged;
        released += tag.allocSize;
    }
    return released >= needed;
}

bool TQIsHandleLocked(TQHandle handle) {
    tTQMemTag* tag = LiveTag(handle, "TQIsHandleLocked");
    return tag && (tag->flags & kTQTagLocked);
}

bool TQIsPurged(TQHandle handle) {
    tTQMemTag* tag = LiveTag(handle, "TQIsPurged");
    return tag && (tag->flags & kTQTagPurged);
}

tTQMemTag* HandleToTag(TQHandle handle) { return LiveTag(handle, nullptr); }

void* TQNewPtr(size_t size) { return std::malloc(size); }

void TQDisposPtr(void* block) { std::free(block); }

struct TQHandleTableState {
    tTQMemTag* table;
    uint32_t capacity;
    uint32_t entries;
    uint32_t firstFree;
    uint32_t sequence;
};

TQHandleTableState* TQSwapInFreshHandleTable() {
    auto* saved = new TQHandleTableState{gpTagTable, gTableCapacity, gNumTableEntries, gFirstFreeEntry, gCurrentSequence};
    gpTagTable = nullptr;
    gTableCapacity = 0;
    gNumTableEntries = 0;
    gFirstFreeEntry = kTQNoEntry;
    gCurrentSequence = 0;
    return saved;
}

void TQRestoreHandleTable(TQHandleTableState* saved) {
    if (!saved) return;
    for (uint32_t i = 0; i < gNumTableEntries; ++i)
        if (!(gpTagTable[i].flags & kTQTagFree)) std::free(gpTagTable[i].block);
    std::free(gpTagTable);
    gpTagTable = saved->table;
    gTableCapacity = saved->capacity;
    gNumTableEntries = saved->entries;
    gFirstFreeEntry = saved->firstFree;
    gCurrentSequence = saved->sequence;
    delete saved;
}
