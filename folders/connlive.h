// Whether a connection a window remembers still exists: windows outlive the
// connections they were opened over, so they look the pointer up among the
// live connections before they use it.
#pragma once

#include "client/connobject.h"

namespace folders {

inline bool IsLiveConnection(const CQVConnObject* conn) {
    for (CQVConnObject* c = CQVConnObject::First(); c; c = c->Next())
        if (c == conn) return true;
    return false;
}

}  // namespace folders
