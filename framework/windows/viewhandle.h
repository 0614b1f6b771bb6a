// Views named by handle. Whatever keeps a view beyond the current message (a
// posted command, a timer) keeps its handle instead of its address: a slot of
// the table of views and the generation the slot had when the view took it.
// When a view is destroyed its slot's generation moves on and the slot is free
// for the next view, so a handle of a dead view never finds the view that took
// its slot (nor one that was built at its freed address).
#pragma once

#include <cstdint>

class CView;

struct tViewHandle {
    uint32_t slot = 0;  // 0: no view
    uint32_t generation = 0;

    bool operator==(const tViewHandle&) const = default;
};

// Takes a free slot for a new view (CView's constructor), or gives it back,
// moving its generation on (CView's destructor).
tViewHandle TakeViewHandle(CView* view);
void ReleaseViewHandle(tViewHandle handle);

// The view the handle names while it exists and is still in a live tree
// (IsValidView), else null.
CView* ViewFromHandle(tViewHandle handle);
