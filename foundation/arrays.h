// Growable arrays of fixed-size elements kept in one relocatable handle, their
// pointer-sized variants, and the in-place quicksort they (and the record data
// store) sort with.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/resfile.h"
#include "foundation/tqtypes.h"

// Sorts count elements of width bytes in place. The compare function gets two
// pointers that always point into the sorted area (never at a copy), and must
// answer negative, zero or positive; equal elements may end in any order. The
// sort stays inside the area and ends even when the compare function is not a
// consistent ordering.
using TQCompareProc = int (*)(const void* a, const void* b, void* context);
void TQQuickSort(void* base, size_t count, size_t width, TQCompareProc compare, void* context);

// Result code of an allocation that failed (the program-wide "Out of Memory.").
inline constexpr int16_t kTQErrOutOfMemory = 6001;

class CArray : public CRoot {
public:
    // Room grows and shrinks in steps of this many elements.
    static constexpr int32_t kRoomStep = 10;

    // Creates room for 10 elements; result 0, or 6001 (room 0: every insertion
    // then fails).
    CArray(int32_t elementSize, int16_t* result);
    ~CArray() override;

    int32_t GetSize() const { return fCount; }
    int32_t GetRoom() const { return fRoom; }
    int32_t GetElementSize() const { return fElementSize; }
    // 1, or 0 when the index is not below the count.
    int GetNth(int32_t index, void* destination) const;
    int SetNth(int32_t index, const void* source);
    // Inserts before index (count appends); 1, or 0 when index > count or the
    // array cannot grow.
    int Insert(int32_t index, const void* source);
    void Delete(int32_t index);
    // Index of the first element equal byte for byte, or -1.
    int32_t GetIndex(const void* element) const;
    void Sort(int (*compare)(const void* a, const void* b));

protected:
    void* ElementAddress(int32_t index) const;

private:
    void LockArray();
    void UnLockArray();

    TQHandle fHandle;
    int32_t fElementSize;
    int32_t fCount;
    int32_t fRoom;
    uint8_t fLockState;
    uint8_t* fData;
};

// An array of pointers; it does not own what they point at.
class CPtrArray : public CArray {
public:
    explicit CPtrArray(int16_t* result);
};

// An array of pointers to length-prefixed strings that the array owns.
class CStringPtrArray : public CArray {
public:
    explicit CStringPtrArray(int16_t* result);
    ~CStringPtrArray() override;

    // Copies the string and inserts the copy at the front; 1, or 0.
    int Insert(ConstStringPtr pstring);
    int Insert(const char* cstring);
    // The n-th string, or null.
    ConstStringPtr GetString(int32_t index) const;

    // Compares the characters of the two strings byte by byte as unsigned values
    // over the first string's length; the string that ends first (the second)
    // orders first. A string equals any longer string it begins, so this is not
    // a consistent ordering: callers that sort use TQQuickSort, never std::sort.
    static int StringSorter(const void* a, const void* b);

private:
    int InsertBlock(unsigned char* block);
};
