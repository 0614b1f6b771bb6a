// The stable merge sort of the row map: bottom-up, through a buffer of the
// same size, choosing each element by a conditional move instead of a branch on
// the comparison, so that random keys cost no mispredicted jumps. Every pointer
// moves only inside its run, so an inconsistent comparison gives some order of
// the same elements and never reads or writes outside them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tables {

namespace detail {

// Merges [a, aEnd) and [b, bEnd) into out; on equal elements the first run's
// come first.
template <class T, class Less>
inline void MergeRuns(const T* a, const T* aEnd, const T* b, const T* bEnd, T* out, Less& less) {
    while (a != aEnd && b != bEnd) {
        const bool takeB = less(*b, *a);
        // The choice made with a mask keeps it a data dependency: compilers
        // turn a conditional expression here back into a jump.
        const uintptr_t pa = reinterpret_cast<uintptr_t>(a);
        const uintptr_t pb = reinterpret_cast<uintptr_t>(b);
        const uintptr_t mask = uintptr_t{0} - static_cast<uintptr_t>(takeB);
        *out++ = *reinterpret_cast<const T*>(pa ^ ((pa ^ pb) & mask));
        a += !takeB;
        b += takeB;
    }
    out = std::copy(a, aEnd, out);
    std::copy(b, bEnd, out);
}

}  // namespace detail

// Sorts [first, last) stably by less, through a buffer of as many elements.
template <class T, class Less>
void StableMergeSort(T* first, T* last, T* buffer, Less less) {
    const size_t n = static_cast<size_t>(last - first);
    if (n < 2) return;
    // Pairs first, in place: one conditional swap each.
    for (size_t i = 0; i + 1 < n; i += 2) {
        const T pair[2] = {first[i], first[i + 1]};
        const bool swap = less(pair[1], pair[0]);
        first[i] = pair[swap];
        first[i + 1] = pair[!swap];
    }
    T* from = first;
    T* to = buffer;
    for (size_t width = 2; width < n; width *= 2) {
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            detail::MergeRuns(from + lo, from + mid, from + mid, from + hi, to + lo, less);
        }
        std::swap(from, to);
    }
    if (from != first) std::copy(from, from + n, first);
}

}  // namespace tables
