// Growable arrays in a relocatable handle, and the in-place quicksort.
#include "foundation/arrays.h"

#include <cstring>

#include "foundation/handles.h"
#include "foundation/tqstrings.h"

namespace {

// Swaps through a 64-byte buffer, so an element of 150 bytes goes in pieces of 64, 64 and 22.
// Equal addresses return early because memcpy must not be given overlapping areas.
void SwapBytes(uint8_t* a, uint8_t* b, size_t width) {
    if (a == b) return;
    uint8_t tmp[64];
    while (width > 0) {
        const size_t n = width < sizeof tmp ? width : sizeof tmp;
        std::memcpy(tmp, a, n);
        std::memcpy(a, b, n);
        std::memcpy(b, tmp, n);
        a += n;
        b += n;
        width -= n;
    }
}

}  // namespace

// Three-way quicksort: every comparison is between two elements of the area, every
// index stays within [lo, hi], and each pass shrinks the range by at least the
// pivot, so the sort ends whatever the compare function answers. The smaller part
// is sorted by recursion and the larger one by the loop, bounding the stack depth.
void TQQuickSort(void* base, size_t count, size_t width, TQCompareProc compare, void* context) {
    // The count test also protects count - 1 below, which would wrap round for an empty area.
    if (base == nullptr || count < 2 || width == 0 || compare == nullptr) return;
    uint8_t* a = static_cast<uint8_t*>(base);
    auto at = [a, width](size_t i) { return a + i * width; };

    size_t lo = 0, hi = count - 1;
    while (lo < hi) {
        // Median of three as the pivot, moved to lo.
        const size_t mid = lo + (hi - lo) / 2;
        // Two elements have no middle one, so the element at lo serves as the pivot. For the
        // values 5, 9, 7 the tests below choose hi, the 7.
        if (hi - lo >= 2) {
            size_t m = mid;
            if (compare(at(lo), at(mid), context) < 0) {
                if (compare(at(mid), at(hi), context) >= 0)
                    m = compare(at(lo), at(hi), context) < 0 ? hi : lo;
            } else {
                if (compare(at(lo), at(hi), context) < 0)
                    m = lo;
                else if (compare(at(mid), at(hi), context) < 0)
                    m = hi;
            }
            SwapBytes(at(lo), at(m), width);
        }
        // a[lo..lt-1] < pivot, a[lt..i-1] == pivot, a[gt+1..hi] > pivot; a[lt] is
        // always an element equal to the pivot.
        size_t lt = lo, i = lo + 1, gt = hi;
        // Example with 2, 1, 3, 2 and the first 2 as pivot: the 1 is swapped forward (1, 2, 3, 2),
        // the 3 goes to the end (1, 2, 2, 3), and the last 2 is equal. That leaves lt = 1 and gt =
        // 2, with one element on either side.
        while (i <= gt) {
            const int c = compare(at(i), at(lt), context);
            if (c < 0) {
                // The pivot moves up one place with this swap, and advancing lt follows it, so
                // at(lt) remains a valid pivot for the next comparison.
                SwapBytes(at(lt), at(i), width);
                ++lt;
                ++i;
            } else if (c > 0) {
                // i stays put, because the element just brought in from gt has not been compared
                // yet.
                SwapBytes(at(i), at(gt), width);
                if (gt == 0) break;
                --gt;
            } else {
                ++i;
            }
        }
        // Left part [lo, lt-1], right part [gt+1, hi].
        const size_t leftCount = lt - lo;
        const size_t rightCount = hi - gt;
        // The recursive call gets less than half of the range, so a million elements nest about 20
        // calls deep at most.
        if (leftCount < rightCount) {
            if (leftCount > 1) TQQuickSort(at(lo), leftCount, width, compare, context);
            lo = gt + 1;
        } else {
            if (rightCount > 1) TQQuickSort(at(gt + 1), rightCount, width, compare, context);
            // Indexes are unsigned: with lt at 0, lt - 1 would wrap to a huge value and the loop
            // would run on outside the area.
            if (lt == 0) break;
            hi = lt - 1;
        }
    }
}

// ---------------------------------------------------------------------------

CArray::CArray(int32_t elementSize, int16_t* result)
    : fHandle(0), fElementSize(elementSize > 0 ? elementSize : 1), fCount(0), fRoom(0), fLockState(0),
      fData(nullptr) {
    // The handle stays locked for the array's whole life except while it is being resized, which
    // is what keeps fData usable between calls. If the allocation fails, the handle and room stay
    // 0 and Insert refuses.
    fHandle = TQNewHandle(static_cast<uint32_t>(kRoomStep * fElementSize));
    if (fHandle == 0) {
        if (result) *result = kTQErrOutOfMemory;
        return;
    }
    fRoom = kRoomStep;
    LockArray();
    if (result) *result = 0;
}

CArray::~CArray() {
    if (fHandle != 0) {
        UnLockArray();
        TQDispose(&fHandle);
    }
}

void CArray::LockArray() {
    fData = static_cast<uint8_t*>(TQLock(fHandle, &fLockState));
}

// fData is cleared because a resize may move the block; LockArray must run again before an element
// is touched.
void CArray::UnLockArray() {
    TQUnLock(fHandle, fLockState);
    fData = nullptr;
}

// Does no range check: callers test the index first.
void* CArray::ElementAddress(int32_t index) const {
    return fData + static_cast<size_t>(index) * static_cast<size_t>(fElementSize);
}

int CArray::GetNth(int32_t index, void* destination) const {
    if (index < 0 || index >= fCount || fData == nullptr) return 0;
    std::memcpy(destination, ElementAddress(index), static_cast<size_t>(fElementSize));
    return 1;
}

int CArray::SetNth(int32_t index, const void* source) {
    if (index < 0 || index >= fCount || fData == nullptr) return 0;
    std::memcpy(ElementAddress(index), source, static_cast<size_t>(fElementSize));
    return 1;
}

// The source must not point into this array, since growing may move the block and the shift below
// overwrites or displaces elements.
int CArray::Insert(int32_t index, const void* source) {
    if (index < 0 || index > fCount || fHandle == 0) return 0;
    if (fCount >= fRoom) {
        UnLockArray();
        const int16_t err =
            TQSetHandleSize(fHandle, static_cast<uint32_t>((fRoom + kRoomStep) * fElementSize));
        // Locked again before the result is tested, so that the existing elements stay reachable
        // when growing fails.
        LockArray();
        if (err != 0 || fData == nullptr) return 0;
        fRoom += kRoomStep;
    }
    const size_t width = static_cast<size_t>(fElementSize);
    // memmove, because the two ranges overlap. With 5 elements and index 2, three elements move up
    // one place.
    std::memmove(static_cast<uint8_t*>(ElementAddress(index)) + width, ElementAddress(index),
                 static_cast<size_t>(fCount - index) * width);
    std::memcpy(ElementAddress(index), source, width);
    ++fCount;
    return 1;
}

void CArray::Delete(int32_t index) {
    if (index < 0 || index >= fCount) return;
    // Shrinks only when more than a full step is spare: with room for 30, a count of 20 keeps the
    // room and 19 reduces it to 20. The gap stops alternating inserts and deletes from resizing
    // each time, and room does not fall below 10.
    if (fCount < fRoom - kRoomStep) {
        UnLockArray();
        const int16_t err =
            TQSetHandleSize(fHandle, static_cast<uint32_t>((fRoom - kRoomStep) * fElementSize));
        LockArray();
        if (err != 0 || fData == nullptr) return;
        fRoom -= kRoomStep;
    }
    // Lowered first, so that fCount - index is the number of elements behind the deleted one:
    // deleting index 2 of 5 moves two.
    --fCount;
    const size_t width = static_cast<size_t>(fElementSize);
    std::memmove(ElementAddress(index), static_cast<uint8_t*>(ElementAddress(index)) + width,
                 static_cast<size_t>(fCount - index) * width);
}

// Compares raw bytes: in a pointer array it finds the same pointer, not an equal string, and
// padding inside a structure counts too.
int32_t CArray::GetIndex(const void* element) const {
    for (int32_t i = 0; i < fCount; ++i)
        if (std::memcmp(ElementAddress(i), element, static_cast<size_t>(fElementSize)) == 0) return i;
    return -1;
}

namespace {
// Adapts a two-argument compare function to TQQuickSort, with the function itself travelling as
// the context.
int CallPlainCompare(const void* a, const void* b, void* context) {
    return reinterpret_cast<int (*)(const void*, const void*)>(context)(a, b);
}
}  // namespace

// The compare function receives addresses of elements, so for a pointer array it must dereference
// once more, as StringSorter does. It must not insert or delete here, as a resize could move the
// data being sorted.
void CArray::Sort(int (*compare)(const void* a, const void* b)) {
    if (fData == nullptr || compare == nullptr) return;
    TQQuickSort(fData, static_cast<size_t>(fCount), static_cast<size_t>(fElementSize), CallPlainCompare,
                reinterpret_cast<void*>(compare));
}

// ---------------------------------------------------------------------------

CPtrArray::CPtrArray(int16_t* result) : CArray(sizeof(void*), result) {}

CStringPtrArray::CStringPtrArray(int16_t* result) : CArray(sizeof(unsigned char*), result) {}

// The strings are freed here, while the base class still holds the pointers; its destructor runs
// afterwards and frees the handle.
CStringPtrArray::~CStringPtrArray() {
    for (int32_t i = GetSize() - 1; i >= 0; --i) {
        unsigned char* block = nullptr;
        if (GetNth(i, &block)) TQDisposPtr(block);
    }
}

// Takes ownership of the block, and frees it if the insertion fails. Inserting at 0 reverses the
// order: after "a" and then "b", GetString(0) is "b".
int CStringPtrArray::InsertBlock(unsigned char* block) {
    if (block == nullptr) return 0;
    if (!CArray::Insert(0, &block)) {
        TQDisposPtr(block);
        return 0;
    }
    return 1;
}

int CStringPtrArray::Insert(ConstStringPtr pstring) {
    if (pstring == nullptr) return 0;
    unsigned char* block = static_cast<unsigned char*>(TQNewPtr(static_cast<size_t>(pstring[0]) + 1));
    if (block == nullptr) return 0;
    std::memcpy(block, pstring, static_cast<size_t>(pstring[0]) + 1);
    return InsertBlock(block);
}

// The length byte can hold no more than 255, so longer text is cut to its first 255 characters.
int CStringPtrArray::Insert(const char* cstring) {
    if (cstring == nullptr) return 0;
    const size_t len = std::strlen(cstring);
    unsigned char* block = static_cast<unsigned char*>(TQNewPtr(len + 1));
    if (block == nullptr) return 0;
    CtoPstrncpy(block, cstring, static_cast<int>(len < 255 ? len : 255));
    return InsertBlock(block);
}

// The array still owns the returned string; the caller must not dispose of it.
ConstStringPtr CStringPtrArray::GetString(int32_t index) const {
    unsigned char* block = nullptr;
    return GetNth(index, &block) ? block : nullptr;
}

// Example: "abc" against "ab" gives 1 when the second runs out, but "ab" against "abc" gives 0,
// because only the first string's length is walked.
int CStringPtrArray::StringSorter(const void* a, const void* b) {
    const unsigned char* s1 = *static_cast<unsigned char* const*>(a);
    const unsigned char* s2 = *static_cast<unsigned char* const*>(b);
    for (int i = 1; i <= s1[0]; ++i) {
        if (i > s2[0]) return 1;
        if (s1[i] != s2[i]) return s1[i] < s2[i] ? -1 : 1;
    }
    return 0;
}
