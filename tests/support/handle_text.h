// Relocatable handles and the bytes they hold, for tests of code that passes
// data in handles.
#pragma once

#include <string>

#include "foundation/handles.h"

namespace qvtest {

// A new handle holding the bytes.
inline TQHandle HandleOf(const std::string& bytes) {
    TQHandle h = 0;
    TQPtrToHandle(bytes.data(), &h, static_cast<uint32_t>(bytes.size()));
    return h;
}

// The bytes a handle holds (empty for none).
inline std::string HandleBytes(TQHandle h) {
    uint8_t state = 0;
    const char* p = static_cast<const char*>(TQLock(h, &state));
    std::string s = p ? std::string(p, TQGetHandleSize(h)) : std::string();
    if (p) TQUnLock(h, state);
    return s;
}

}  // namespace qvtest
