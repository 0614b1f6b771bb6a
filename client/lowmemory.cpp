#include "client/lowmemory.h"

#include <cstdlib>
#include <new>

#include "client/clientobject.h"

namespace {

void* gReserve = nullptr;

// Called by operator new when an allocation fails: the reserve goes back to
// the system and the allocation is tried again; with no reserve left the
// allocation fails as usual.
void OutOfMemory() {
    if (!gReserve) throw std::bad_alloc();
    std::free(gReserve);
    gReserve = nullptr;
    gLowMemState = 1;
}

}  // namespace

void InstallLowMemoryHandler() {
    // malloc, not new: taking the reserve must not call the handler itself.
    if (!gReserve) gReserve = std::malloc(kLowMemoryReserve);
    std::set_new_handler(OutOfMemory);
}

void RemoveLowMemoryHandler() {
    if (std::get_new_handler() == OutOfMemory) std::set_new_handler(nullptr);
    std::free(gReserve);
    gReserve = nullptr;
}

bool RecoverFromLowMemory() {
    if (!gLowMemState || gReserve) return false;
    gReserve = std::malloc(kLowMemoryReserve);
    if (!gReserve) return false;
    gLowMemState = 0;
    return true;
}
