// The record data store.
#include "foundation/recordstore.h"

#include <algorithm>
#include <cstring>

#include "foundation/arrays.h"
#include "foundation/handles.h"

// A negative width counts as 0, which still gives a stride of 4. No memory is taken here: the
// handle stays 0 until AllocateRecord first needs a slot.
CRecordDataStore::CRecordDataStore(int32_t columns, int32_t width)
    : fWidth(width > 0 ? width : 0), fColumns(columns), fStride(StrideFor(width > 0 ? width : 0)) {}

CRecordDataStore::~CRecordDataStore() { DeleteAll(); }

// Idempotent rather than counted: however many calls came before, one UnLock releases the block.
// The accessors lock on demand and leave the block locked, so pointers into it stay usable between
// calls. With no handle, or when TQLock yields null, fLocked stays 0, and callers must test it
// before using Slot.
void CRecordDataStore::Lock() {
    if (fLocked || fHandle == 0) return;
    fData = static_cast<uint8_t*>(TQLock(fHandle, &fLockState));
    if (fData != nullptr) fLocked = 1;
}

void CRecordDataStore::UnLock() {
    if (!fLocked) return;
    TQUnLock(fHandle, fLockState);
    fLocked = 0;
    fData = nullptr;
}

uint8_t CRecordDataStore::RecordExists(int32_t index) {
    if (index < 0 || index >= fCount) return 0;
    Lock();
    return fLocked ? Slot(index)[0] : 0;
}

uint8_t CRecordDataStore::GetFlags(int32_t index) {
    if (index < 0 || index >= fCount) return 0;
    Lock();
    return fLocked ? Slot(index)[1] : 0;
}

uint8_t CRecordDataStore::SetFlags(int32_t index, uint8_t flags) {
    if (index < 0 || index >= fCount) return 0;
    Lock();
    if (!fLocked) return 0;
    const uint8_t previous = Slot(index)[1];
    Slot(index)[1] = flags;
    return previous;
}

void CRecordDataStore::SetAllFlags(uint8_t flags) {
    Lock();
    if (!fLocked) return;
    for (int32_t i = 0; i < fCount; ++i) Slot(i)[1] = flags;
}

void CRecordDataStore::DeleteRecord(int32_t index) {
    if (index < 0 || index >= fCount) return;
    Lock();
    if (fLocked) Slot(index)[0] = 0;
}

// The block is unlocked before it is disposed, which also clears fData. Width and stride are kept,
// so the store can be filled again afterwards.
void CRecordDataStore::DeleteAll() {
    UnLock();
    if (fHandle != 0) TQDispose(&fHandle);
    fCount = 0;
}

// With no free slot, or nothing to lock, the answer is fCount, an index that AllocateRecord treats
// as an append.
int32_t CRecordDataStore::FindEmptyRecord() {
    Lock();
    if (!fLocked) return fCount;
    for (int32_t i = 0; i < fCount; ++i)
        if (Slot(i)[0] == 0) return i;
    return fCount;
}

void* CRecordDataStore::GetRecordPtr(int32_t index) {
    if (index < 0 || index >= fCount) return nullptr;
    Lock();
    if (!fLocked || Slot(index)[0] == 0) return nullptr;
    return Slot(index) + 2;
}

int32_t CRecordDataStore::GetRecord(int32_t index, void* destination) {
    if (index < 0 || index >= fCount) return kRecordStoreNoRecord;
    Lock();
    if (!fLocked) return kRecordStoreNoRecord;
    std::memcpy(destination, Slot(index) + 2, static_cast<size_t>(fWidth));
    return Slot(index)[0] != 0 ? 0 : kRecordStoreNoRecord;
}

int32_t CRecordDataStore::SetRecord(int32_t index, const void* source) {
    void* p = AllocateRecord(index, fWidth);
    if (p == nullptr) return kRecordStoreNoMemory;
    // The source may lie inside the store, as when CompactRecords passes another slot, hence
    // memmove. A caller that edited the record in place may pass its own pointer, and nothing is
    // copied.
    if (p != source) std::memmove(p, source, static_cast<size_t>(fWidth));
    return 0;
}

int CRecordDataStore::IsEqualRecord(int32_t index, const void* data) {
    const void* p = GetRecordPtr(index);
    if (p == nullptr) return 0;
    const size_t n = static_cast<size_t>(fWidth < 500 ? fWidth : 500);
    return std::memcmp(p, data, n) == 0 ? 1 : 0;
}

int CRecordDataStore::SetDataStoreWidth(int32_t width) {
    if (width < 0) return 0;
    // Padding absorbs small increases: from width 10, stride 16, a request for 13 still fits,
    // while 14 needs stride 20 and moves the rows.
    const int32_t stride = StrideFor(width);
    if (stride <= fStride) return 1;  // it fits: the recorded width stays
    if (GrowDataStore(stride) != 0) return 0;
    fWidth = width;
    return 1;
}

int32_t CRecordDataStore::GrowDataStore(int32_t newStride) {
    if (fHandle == 0) {
        fStride = newStride;
        return 0;
    }
    UnLock();
    const int16_t err = TQSetHandleSize(fHandle, static_cast<uint32_t>(newStride) * static_cast<uint32_t>(fCount + 1));
    if (err != 0) return err;
    Lock();
    if (!fLocked) return kRecordStoreNoMemory;
    const int32_t oldStride = fStride;
    // Rows are spread from the last one down, because each target lies at or beyond its source.
    // Going from stride 8 to 12, row 2 moves from byte 16 to 24 before row 1 is written to bytes
    // 12 to 23, which would have overwritten it. Slot cannot be used here, as it knows only the
    // old stride until the loop is done.
    for (int32_t i = fCount - 1; i >= 0; --i) {
        uint8_t* to = fData + static_cast<size_t>(i) * static_cast<size_t>(newStride);
        std::memmove(to, fData + static_cast<size_t>(i) * static_cast<size_t>(oldStride), static_cast<size_t>(oldStride));
        std::memset(to + oldStride, 0, static_cast<size_t>(newStride - oldStride));
    }
    fStride = newStride;
    UnLock();
    return 0;
}

void* CRecordDataStore::AllocateRecord(int32_t index, int32_t width) {
    if (index < 0) return nullptr;
    if (!SetDataStoreWidth(width)) return nullptr;
    const int32_t oldCount = fCount;
    const uint32_t needed = static_cast<uint32_t>(index + 1) * static_cast<uint32_t>(fStride);
    if (fHandle == 0) {
        fHandle = TQNewHandleClr(needed);
        if (fHandle == 0) return nullptr;
        fCount = index + 1;
    } else if (index >= fCount) {
        // Resizing may move the block, so the lock and fData are dropped first; pointers handed
        // out earlier are stale from here on.
        UnLock();
        const uint32_t have = TQGetHandleSize(fHandle);
        if (have < needed) {
            // Rows mostly arrive one at a time at the end: the block grows by
            // half again, so that filling a long list does not copy the whole
            // block for every row.
            const uint64_t stride = static_cast<uint64_t>(fStride);
            // Room is rounded down to whole slots and capped to fit 32 bits. With stride 16 and a
            // full block of 160 bytes, row 10 needs 176 but gets 240, so rows 11 to 14 need no
            // resize. If that much is refused, the exact size is tried.
            const uint64_t room = std::min<uint64_t>(std::max<uint64_t>(needed, have + have / 2) / stride * stride,
                                                     UINT32_MAX / stride * stride);
            if (room < needed || TQSetHandleSize(fHandle, static_cast<uint32_t>(room)) != 0)
                if (TQSetHandleSize(fHandle, needed) != 0) return nullptr;
        }
        fCount = index + 1;
    }
    Lock();
    if (!fLocked) return nullptr;
    // An index past the end also creates the slots in between. Clearing from the old count makes
    // those read as not live, and spare room may hold old bytes.
    if (index >= oldCount)
        std::memset(Slot(oldCount), 0, static_cast<size_t>(index + 1 - oldCount) * static_cast<size_t>(fStride));
    Slot(index)[0] = 1;
    return Slot(index) + 2;
}

void CRecordDataStore::CompactRecords() {
    Lock();
    if (!fLocked) return;
    int32_t live = 0;
    for (int32_t i = 0; i < fCount; ++i) {
        if (Slot(i)[0] == 0) continue;
        // Here live < i < fCount, so AllocateRecord neither resizes nor clears, and the source
        // pointer stays good. Live records keep their order but may change index: with slot 1
        // dead, record 2 becomes record 1.
        if (i != live) SetRecord(live, Slot(i) + 2);
        ++live;
    }
    fCount = live;
    UnLock();
    TQSetHandleSize(fHandle, static_cast<uint32_t>(fCount) * static_cast<uint32_t>(fStride));
}

namespace {

// The sort context: one sort at a time.
struct tSortInfo {
    CRecordDataStore* store;
    const uint8_t* data;
    int32_t stride;
    int32_t columns[3];
};
tSortInfo gSortInfo;

int CompareSlots(const void* a, const void* b, void*) {
    // The row number is recovered from the address: 32 bytes into the block at stride 16 is row 2.
    const int32_t rowA = static_cast<int32_t>((static_cast<const uint8_t*>(a) - gSortInfo.data) / gSortInfo.stride);
    const int32_t rowB = static_cast<int32_t>((static_cast<const uint8_t*>(b) - gSortInfo.data) / gSortInfo.stride);
    // The columns rank in order: a later one is asked only when the earlier ones tie.
    for (int32_t column : gSortInfo.columns) {
        const int32_t c = gSortInfo.store->CompareCellData(rowA, rowB, column, kCompareSort);
        if (c != 0) return c;
    }
    return 0;
}

}  // namespace

int32_t CRecordDataStore::Sort(int32_t column1, int32_t column2, int32_t column3) {
    // Besides checking slot 0, this call locks the block, so fData is valid for the whole sort.
    if (GetRecordPtr(0) == nullptr) return kRecordStoreNoMemory;
    gSortInfo = tSortInfo{this, fData, fStride, {column1, column2, column3}};
    // The compare reads rows by number from the store itself, so the sort must
    // compare slots in place: TQQuickSort never compares a copy.
    TQQuickSort(fData, static_cast<size_t>(fCount), static_cast<size_t>(fStride), CompareSlots, nullptr);
    return 0;
}
