#include "framework/windows/viewhandle.h"

#include <vector>

#include "framework/windows/view.h"

namespace {

struct Slot {
    CView* view = nullptr;
    uint32_t generation = 1;
};

struct HandleTable {
    // Slot 0 is never given out: a zero handle names no view.
    std::vector<Slot> slots = std::vector<Slot>(1);
    // Freed slots, the last freed taken first.
    std::vector<uint32_t> free;
};

HandleTable& Table() {
    static HandleTable table;
    return table;
}

}  // namespace

tViewHandle TakeViewHandle(CView* view) {
    HandleTable& t = Table();
    uint32_t slot;
    if (!t.free.empty()) {
        slot = t.free.back();
        t.free.pop_back();
    } else {
        slot = static_cast<uint32_t>(t.slots.size());
        t.slots.emplace_back();
    }
    t.slots[slot].view = view;
    return tViewHandle{slot, t.slots[slot].generation};
}

void ReleaseViewHandle(tViewHandle handle) {
    HandleTable& t = Table();
    if (handle.slot == 0 || handle.slot >= t.slots.size()) return;
    Slot& s = t.slots[handle.slot];
    if (s.generation != handle.generation) return;
    s.view = nullptr;
    // Generation 0 is skipped so that a default handle never matches.
    if (++s.generation == 0) s.generation = 1;
    t.free.push_back(handle.slot);
}

CView* ViewFromHandle(tViewHandle handle) {
    const HandleTable& t = Table();
    if (handle.slot == 0 || handle.slot >= t.slots.size()) return nullptr;
    const Slot& s = t.slots[handle.slot];
    if (s.generation != handle.generation || !s.view) return nullptr;
    return IsValidView(s.view) ? s.view : nullptr;
}
