// The stable merge sort of the row map: bottom-up, through a buffer of the
// same size. Every pointer moves only inside its run, so an inconsistent
// comparison gives some order of the same elements and never reads or writes
// outside them.
//
// Two ways of choosing the next element of a merge. Where the keys sit in the
// elements themselves (StableMergeSort), a conditional move instead of a branch
// on the comparison: random keys then cost no mispredicted jumps. Where the
// comparison reaches elsewhere for its values (a call into the data source,
// values looked up by row: StableMergeSortCalls), a branch: with a conditional
// move each comparison's loads wait for the one before to finish, one memory
// latency after another, while after a branch the processor goes on to the
// next comparisons and fetches their values meanwhile.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

namespace tables {

namespace detail {

// Merges [a, aEnd) and [b, bEnd) into out; on equal elements the first run's
// come first.
template <class T, class Less>
inline void MergeRuns(const T* a, const T* aEnd, const T* b, const T* bEnd, T* out, Less less) {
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

// The same with a branch on each comparison. (The hint that the branch is
// predictable keeps compilers from turning it into a conditional move.)
template <class T, class Less>
inline void MergeRunsBranching(const T* a, const T* aEnd, const T* b, const T* bEnd, T* out, Less less) {
    while (a != aEnd && b != bEnd) {
        if (__builtin_expect(less(*b, *a), 0))
            *out++ = *b++;
        else
            *out++ = *a++;
    }
    out = std::copy(a, aEnd, out);
    std::copy(b, bEnd, out);
}

// Merges the runs of [from, from + n), each `width` long (the last may be
// shorter), pairwise into `to` and back, doubling the width until one run
// covers all; answers the array that holds the result.
//
// Before a merge one comparison tells runs already in order, which are then
// copied. Where each comparison is a call (branching), short runs are merged
// without it: in random order two runs of two or four are rarely in order
// already, and the comparison the test costs is then more than the merge it
// saves; runs from eight on are tested.
template <bool branching, class T, class Less>
T* MergeLevels(T* from, T* to, size_t n, size_t width, Less less) {
    for (; width < n; width *= 2) {
        const bool test = !branching || width >= 8;
        for (size_t lo = 0; lo < n; lo += 2 * width) {
            const size_t mid = std::min(lo + width, n);
            const size_t hi = std::min(lo + 2 * width, n);
            if (mid == hi || (test && !less(from[mid], from[mid - 1]))) {
                // Already in order (or a lone run): copied as it is.
                std::copy(from + lo, from + hi, to + lo);
            } else if constexpr (branching) {
                MergeRunsBranching(from + lo, from + mid, from + mid, from + hi, to + lo, less);
            } else {
                MergeRuns(from + lo, from + mid, from + mid, from + hi, to + lo, less);
            }
        }
        std::swap(from, to);
    }
    return from;
}

template <bool branching, class T, class Less>
void MergeSort(T* first, T* last, T* buffer, Less less) {
    const size_t n = static_cast<size_t>(last - first);
    if (n < 2) return;
    // Pairs first, in place: one conditional swap each.
    for (size_t i = 0; i + 1 < n; i += 2) {
        const T pair[2] = {first[i], first[i + 1]};
        const bool swap = less(pair[1], pair[0]);
        first[i] = pair[swap];
        first[i + 1] = pair[!swap];
    }
    const T* sorted = MergeLevels<branching>(first, buffer, n, 2, less);
    if (sorted != first) std::copy(sorted, sorted + n, first);
}

}  // namespace detail

// Sorts [first, last) stably by less, through a buffer of as many elements;
// for a comparison of keys held in the elements.
template <class T, class Less>
void StableMergeSort(T* first, T* last, T* buffer, Less less) {
    detail::MergeSort<false>(first, last, buffer, less);
}

// The same for a comparison that calls out or looks its values up elsewhere.
template <class T, class Less>
void StableMergeSortCalls(T* first, T* last, T* buffer, Less less) {
    detail::MergeSort<true>(first, last, buffer, less);
}

}  // namespace tables
