// The stable merge sort of the row map: bottom-up, through one buffer of the
// same size, choosing each element by a conditional move instead of a branch on
// the comparison, so that random keys cost no mispredicted jumps. Every pointer
// moves only inside its run, so an inconsistent comparison gives some order of
// the same elements and never reads or writes outside them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

namespace tables {

namespace detail {

// Merges [a, aEnd) and [b, bEnd) into out; on equal elements the first run's
// come first.
template <class T, class Less>
inline void MergeRuns(const T* a, const T* aEnd, const T* b, const T* bEnd, T* out, Less& less) {
    while (a != aEnd && b != bEnd) {
        const bool takeB = less(*b, *a);
        const T* from = takeB ? b : a;
        *out++ = *from;
        a += !takeB;
        b += takeB;
    }
    out = std::copy(a, aEnd, out);
    std::copy(b, bEnd, out);
}

}  // namespace detail

// Sorts [first, last) stably by less. Throws std::bad_alloc when the buffer
// cannot be had, with the range unchanged.
template <class T, class Less>
void StableMergeSort(T* first, T* last, Less less) {
    const size_t n = static_cast<size_t>(last - first);
    if (n < 2) return;
    std::vector<T> buffer(n);
    // Pairs first, in place: one conditional swap each.
    for (size_t i = 0; i + 1 < n; i += 2) {
        const bool swap = less(first[i + 1], first[i]);
        const T lo = swap ? first[i + 1] : first[i];
        const T hi = swap ? first[i] : first[i + 1];
        first[i] = lo;
        first[i + 1] = hi;
    }
    T* from = first;
    T* to = buffer.data();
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
