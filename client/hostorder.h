// Numbers of records the link has turned into host order, read and written
// in place (the records are byte arrays, so the numbers may sit unaligned).
#pragma once

#include <cstdint>
#include <cstring>

inline int16_t HostGet16(const uint8_t* p) {
    int16_t v;
    std::memcpy(&v, p, 2);
    return v;
}
inline int32_t HostGet32(const uint8_t* p) {
    int32_t v;
    std::memcpy(&v, p, 4);
    return v;
}
inline void HostPut16(uint8_t* p, int16_t v) { std::memcpy(p, &v, 2); }
inline void HostPut32(uint8_t* p, int32_t v) { std::memcpy(p, &v, 4); }
