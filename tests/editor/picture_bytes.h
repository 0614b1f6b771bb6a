// Small pictures of known size for the editing tests, as the bytes of their
// files.
#pragma once

#include <string>

namespace edtest {

inline std::string FromHex(const char* hex) {
    std::string bytes;
    for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) bytes += char(std::stoi(std::string(hex + i, 2), nullptr, 16));
    return bytes;
}

// A 3 x 2 red PNG.
inline std::string RedPng() {
    return FromHex(
        "89504e470d0a1a0a0000000d49484452000000030000000208020000001216f14d0000001049444154789c63f8cfc000410c"
        "70160041d205fb87f0b9480000000049454e44ae426082");
}

}  // namespace edtest
