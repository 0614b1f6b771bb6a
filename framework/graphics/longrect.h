// A rectangle of four longs in the order top, left, bottom, right, as documents
// and server data store it.
#pragma once

#include <cstdint>

struct tLongRect {
    int32_t top = 0;
    int32_t left = 0;
    int32_t bottom = 0;
    int32_t right = 0;
};
