// The client's low-memory state (gLowMemState): a reserve of memory is held
// from start-up; when an allocation fails, the reserve is given back so the
// allocation can go on, and the client is short of memory. Objects then take
// no more data (error 4084, once each) until the reserve can be held again.
#pragma once

#include <cstddef>

// The size of the reserve.
inline constexpr size_t kLowMemoryReserve = 1 << 20;

// Holds the reserve and installs the handler that operator new calls when an
// allocation fails. Once at start-up; again after `RemoveLowMemoryHandler`.
void InstallLowMemoryHandler();
// Gives the reserve back and removes the handler.
void RemoveLowMemoryHandler();
// On an idle pass: while short of memory, takes the reserve again when the
// memory is there, which ends the low-memory state. True when it ended now.
bool RecoverFromLowMemory();
