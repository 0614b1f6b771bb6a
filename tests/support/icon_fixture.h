// Icon files made from their layout, for the tests of icons and of what draws them.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/wingdi.h"

namespace qvtest {

inline void Put16(std::vector<uint8_t>& v, unsigned x) {
    v.push_back(x & 0xFF);
    v.push_back((x >> 8) & 0xFF);
}
inline void Put32(std::vector<uint8_t>& v, uint32_t x) {
    Put16(v, x & 0xFFFF);
    Put16(v, x >> 16);
}

// An icon file of one 32 x 32 image of 32 bits: `colour` inside the square
// (8, 8) - (24, 24), transparent (mask bit set, colour black) elsewhere.
inline std::vector<uint8_t> IconFile(COLORREF colour, int size = 32) {
    std::vector<uint8_t> dib;
    Put32(dib, 40);
    Put32(dib, size);
    Put32(dib, size * 2);
    Put16(dib, 1);
    Put16(dib, 32);
    for (int i = 0; i < 6; ++i) Put32(dib, 0);
    const int lo = size / 4, hi = size * 3 / 4;
    for (int row = size - 1; row >= 0; --row)  // bottom-up
        for (int x = 0; x < size; ++x) {
            bool in = x >= lo && x < hi && row >= lo && row < hi;
            dib.push_back(in ? GetBValue(colour) : 0);
            dib.push_back(in ? GetGValue(colour) : 0);
            dib.push_back(in ? GetRValue(colour) : 0);
            dib.push_back(0);
        }
    const int maskStride = ((size + 31) / 32) * 4;
    for (int row = size - 1; row >= 0; --row) {
        std::vector<uint8_t> line(maskStride, 0);
        for (int x = 0; x < size; ++x)
            if (!(x >= lo && x < hi && row >= lo && row < hi)) line[x / 8] |= 0x80 >> (x % 8);
        dib.insert(dib.end(), line.begin(), line.end());
    }
    std::vector<uint8_t> file;
    Put16(file, 0);
    Put16(file, 1);
    Put16(file, 1);
    file.push_back(static_cast<uint8_t>(size));
    file.push_back(static_cast<uint8_t>(size));
    file.push_back(0);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, static_cast<uint32_t>(dib.size()));
    Put32(file, 22);
    file.insert(file.end(), dib.begin(), dib.end());
    return file;
}

}  // namespace qvtest
