// A table data source backed by fixed-width binary records, all in one memory
// handle. Every slot begins with an exists byte and a flags byte, then the data.
//
// Slot i begins at i x stride. Its first byte is 1 for a live record and 0 for
// one deleted or never written; the second is left to the subclass; then come
// `width` bytes of data, padded so that the stride is the least multiple of 4
// that is greater than width + 2.
#pragma once

#include <cstdint>

#include "foundation/datasource.h"
#include "foundation/tqtypes.h"

inline constexpr int32_t kRecordStoreNoRecord = 7123;
inline constexpr int32_t kRecordStoreNoMemory = 6001;

class CRecordDataStore : public CDataSource {
public:
    static int32_t StrideFor(int32_t width) { return ((width + 2) | 3) + 1; }

    CRecordDataStore(int32_t columns, int32_t width);
    ~CRecordDataStore() override;

    int32_t GetRows() override { return fCount; }
    int32_t GetCols() override { return fColumns; }

    uint8_t RecordExists(int32_t index);
    uint8_t GetFlags(int32_t index);
    uint8_t SetFlags(int32_t index, uint8_t flags);  // the previous flags
    void SetAllFlags(uint8_t flags);
    void DeleteRecord(int32_t index);
    void DeleteAll();
    int32_t FindEmptyRecord();
    // The live record's data, valid until the next call that may resize the store.
    void* GetRecordPtr(int32_t index);
    // Copies the slot's data even when it is not live: 0 live, 7123 otherwise.
    int32_t GetRecord(int32_t index, void* destination);
    int32_t SetRecord(int32_t index, const void* source);
    int IsEqualRecord(int32_t index, const void* data);
    void* AllocateRecord(int32_t index, int32_t width);
    int SetDataStoreWidth(int32_t width);
    void CompactRecords();
    // Sorts the slots by up to three columns through CompareCellData; 6001 when
    // slot 0 is not live. Not reentrant.
    int32_t Sort(int32_t column1, int32_t column2, int32_t column3);

    int32_t Width() const { return fWidth; }
    int32_t Stride() const { return fStride; }

protected:
    void Lock();
    void UnLock();
    int32_t GrowDataStore(int32_t newStride);
    uint8_t* Slot(int32_t index) { return fData + static_cast<size_t>(index) * static_cast<size_t>(fStride); }

    int32_t fWidth;
    int32_t fCount = 0;
    int32_t fColumns;
    int32_t fStride;
    TQHandle fHandle = 0;
    uint8_t fLockState = 0;
    int32_t fLocked = 0;
    uint8_t* fData = nullptr;
};
