// Shared pieces of the client-object tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace objtest {

// A text value as a server object hands it on: type 100, no length byte.
inline std::vector<uint8_t> TextValue(const std::string& s) {
    std::vector<uint8_t> v(2 + s.size());
    int16_t type = 100;
    std::memcpy(v.data(), &type, 2);
    std::memcpy(v.data() + 2, s.data(), s.size());
    return v;
}

}  // namespace objtest
