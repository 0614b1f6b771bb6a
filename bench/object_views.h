// The client's view makers for one benchmark: the ones in place when it began
// are put back when it ends, so that the application of a later benchmark
// still opens its windows.
#pragma once

#include "client/clientobject.h"

namespace qvbench {

class ScopedObjectViews {
public:
    ScopedObjectViews() : saved_(ClientObjectViews()) {}
    ~ScopedObjectViews() { ClientObjectViews() = saved_; }
    ScopedObjectViews(const ScopedObjectViews&) = delete;
    ScopedObjectViews& operator=(const ScopedObjectViews&) = delete;

private:
    tClientObjectViews saved_;
};

}  // namespace qvbench
