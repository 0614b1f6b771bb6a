// The column-layout blob of a contents table: a big-endian count n (at most
// 32767), then n pairs of a data column id and a width in pixels, 4n + 2 bytes.
// It is kept in the folder's field data, in the local preferences and made
// from the schema's default.
#pragma once

#include <cstdint>
#include <vector>

struct tColumnSpec {
    int16_t column;
    int16_t width;
};

enum class tBlobRead { kIgnored, kRefused, kRead };

// A blob of one byte or none is ignored; one shorter than its count needs is
// refused; either way `out` is left as it was.
tBlobRead ReadColLayout(const uint8_t* data, int32_t length, std::vector<tColumnSpec>* out);
std::vector<uint8_t> MakeColLayout(const std::vector<tColumnSpec>& columns);
// The value with its two bytes swapped (the blob's fields to and from
// big-endian order).
uint16_t NativeToMotorola(uint16_t v);
