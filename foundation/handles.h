// Relocatable memory handles and plain memory blocks.
//
// A handle is a 32-bit value naming an entry of the tag table; the entry holds
// the heap block, which may be resized, moved, purged and reloaded while the
// handle value stays the same. Code that needs the bytes locks the handle to get
// a pointer and unlocks it afterwards.
//
// Handle value layout (never changes, callers store and compare handle values):
//   bits 28-31  the constant 5 (every handle is 0x50000000 + the fields below)
//   bits 20-27  generation: the sequence counter when the handle was made
//   bits 0-19   index of the handle's entry in the tag table
// 0 is "no handle" and is never issued.
//
// A value that is not a live handle (never made, already disposed, an index
// beyond the table, or a stale value whose entry now belongs to a newer handle)
// is refused by every operation as handle 0 would be, and a one-line report goes
// to the debug output (TQprintf).
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/tqtypes.h"

// Result codes of the handle manager (0 is success).
inline constexpr int16_t kTQErrNoHandle = 4801;  // no handle given, or its block cannot be locked
inline constexpr int16_t kTQErrNoMemory = 4802;  // out of memory
inline constexpr int16_t kTQErrLocked = 4804;    // the handle is locked and cannot be resized

// Flags of a tag table entry (the low byte is the "state" that TQLock reports).
inline constexpr uint32_t kTQTagFree = 1;
inline constexpr uint32_t kTQTagLocked = 2;
inline constexpr uint32_t kTQTagPurgeable = 4;
inline constexpr uint32_t kTQTagPurged = 8;

// End of the free list; also the limit the table never reaches.
inline constexpr uint32_t kTQNoEntry = 0xFFFFF;
// The table grows by this many entries at a time.
inline constexpr uint32_t kTQTagTableStep = 256;
// Every handle value carries this constant in its top nibble.
inline constexpr uint32_t kTQHandleBase = 0x50000000;

// One tag table entry per handle.
struct tTQMemTag {
    uint32_t allocSize;  // size of the heap block as last allocated
    uint32_t size;       // size reported to callers (at most allocSize: appends reserve room)
    void* block;         // the heap block, or null (size 0, or purged)
    uint32_t flags;      // kTQTag* bits
    uint32_t link;       // free entry: next free index (kTQNoEntry ends); used entry: its generation
};

// The table and its bookkeeping (process-wide, single-threaded).
extern tTQMemTag* gpTagTable;
extern uint32_t gNumTableEntries;
extern uint32_t gFirstFreeEntry;
extern uint32_t gCurrentSequence;

// Handles.
TQHandle TQNewHandle(uint32_t size);
TQHandle TQNewHandleClr(uint32_t size);
void TQDispose(TQHandle* handle);
// Locks the handle and returns its block. `state` (may be null) receives the
// entry's flags byte as it was before the call. A purged handle is not locked
// and gives null; a handle of size 0 gives a valid address with no bytes.
void* TQLock(TQHandle handle, uint8_t* state);
// Clears the locked flag, whatever state is given (locking is a flag, not a count).
void TQUnLock(TQHandle handle, uint8_t state);
uint32_t TQGetHandleSize(TQHandle handle);
int16_t TQSetHandleSize(TQHandle handle, uint32_t newSize);
// Resizes like TQSetHandleSize and gives a purged handle its block back.
int16_t TQReallocHandle(TQHandle handle, uint32_t size);
TQHandle TQCopyHandle(TQHandle handle);
// New handle of `size` bytes filled from `source` (left uninitialised when the
// source is null). *handle is 0 on failure.
int16_t TQPtrToHandle(const void* source, TQHandle* handle, uint32_t size);
// Sets the handle's size to `length` and copies the source into it.
int16_t TQPtrToXHandle(const void* source, TQHandle handle, uint32_t length);
// Appends `length` bytes to the end of the handle's block (see below).
inline int16_t TQPtrAndHandle(const void* source, TQHandle handle, uint32_t length);
// The general case of TQPtrAndHandle: values that are not live handles, locked
// and purged handles, and appends that need a larger block.
int16_t TQPtrAndHandleGrow(const void* source, TQHandle handle, uint32_t length);
// Copies min(*length, size) bytes out and sets *length to the count copied.
int16_t TQHandleToPtr(TQHandle handle, void* destination, uint32_t* length);
// Removes `count` bytes at `position` (0-based) and shrinks the handle. Answers
// -1 when the handle cannot be locked or the range lies outside the block, and
// 4804 when the handle is locked.
int16_t TQDeleteFromHandle(TQHandle handle, int32_t position, int32_t count);
void TQPurge(TQHandle handle);
void TQNoPurge(TQHandle handle);
// Purges every unlocked purgeable block; true when the bytes released reach `needed`.
bool TQPurgeMem(uint32_t needed);
bool TQIsHandleLocked(TQHandle handle);
bool TQIsPurged(TQHandle handle);
// The tag table entry of a live handle, or null. The table may move whenever a
// handle is made, so never keep the pointer across such a call.
tTQMemTag* HandleToTag(TQHandle handle);

// Appends run in loops that put packets and texts together, so the common case
// is inline: a live handle, neither locked nor purged, whose block already has
// room reserved behind its end by an earlier append. Everything else (and every
// report of a bad handle) is TQPtrAndHandleGrow's.
inline int16_t TQPtrAndHandle(const void* source, TQHandle handle, uint32_t length) {
    const uint32_t index = handle & 0xFFFFF;
    if ((handle & 0xF0000000u) == kTQHandleBase && index < gNumTableEntries) {
        tTQMemTag& tag = gpTagTable[index];
        if (!(tag.flags & (kTQTagFree | kTQTagLocked | kTQTagPurged)) && tag.link == ((handle >> 20) & 0xFF) &&
            length <= tag.allocSize - tag.size) {
            // The source may lie in the handle's own block.
            if (source && length) __builtin_memmove(static_cast<char*>(tag.block) + tag.size, source, length);
            tag.size += length;
            return 0;
        }
    }
    return TQPtrAndHandleGrow(source, handle, length);
}

// Plain heap blocks (no handle).
void* TQNewPtr(size_t size);
void TQDisposPtr(void* block);
// Resizing rule of handle blocks: a null block gets a fresh block (none for size
// 0); an unchanged size keeps the block; size 0 frees it and answers null; any
// other size reallocates, keeping the contents. Null for a non-zero size means
// out of memory, and the old block is then still valid.
void* SafeRealloc(void* block, uint32_t oldSize, uint32_t newSize);

// Test support: replaces the whole handle table by a fresh, empty one (as at the
// start of the process) and hands back the previous one; restoring frees every
// block of the test table and puts the saved table back. Handles of the saved
// table must not be used between the two calls.
struct TQHandleTableState;
TQHandleTableState* TQSwapInFreshHandleTable();
void TQRestoreHandleTable(TQHandleTableState* saved);
