/*
 * Converts a contents table's columns to and from their stored bytes; the reader checks the count
 * against the length before it reads a pair, and the writer caps the count to suit.
 */
#include "client/collayout.h"

#include <algorithm>

#include "foundation/debug_out.h"

namespace {

int16_t Be16(const uint8_t* p) { return static_cast<int16_t>(p[0] << 8 | p[1]); }

void PutBe16(std::vector<uint8_t>* out, int16_t v) {
    // Shifting the unsigned value keeps negatives exact: -2 goes out as FF FE.
    out->push_back(static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8));
    out->push_back(static_cast<uint8_t>(v));
}

}  // namespace

uint16_t NativeToMotorola(uint16_t v) { return static_cast<uint16_t>((v << 8) | (v >> 8)); }

tBlobRead ReadColLayout(const uint8_t* data, int32_t length, std::vector<tColumnSpec>* out) {
    if (!data || length <= 1) return tBlobRead::kIgnored;
    const int32_t count = Be16(data);
    // The count is signed, so a first byte of 0x80 or above is refused; three columns need 14
    // bytes, and extra bytes are ignored.
    if (count < 0 || length < 4 * count + 2) {
        TQprintf("LoadColumnData Discarding Corrupt Column Data\n");
        return tBlobRead::kRefused;
    }
    std::vector<tColumnSpec> columns;
    columns.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) columns.push_back({Be16(data + 2 + 4 * i), Be16(data + 4 + 4 * i)});
    *out = std::move(columns);
    return tBlobRead::kRead;
}

std::vector<uint8_t> MakeColLayout(const std::vector<tColumnSpec>& columns) {
    // Columns past 32767 are dropped, since a larger count would read back negative.
    const auto n = static_cast<int16_t>(std::min<size_t>(columns.size(), 32767));
    std::vector<uint8_t> out;
    out.reserve(2 + 4 * static_cast<size_t>(n));
    PutBe16(&out, n);
    for (int16_t i = 0; i < n; ++i) {
        PutBe16(&out, columns[static_cast<size_t>(i)].column);
        PutBe16(&out, columns[static_cast<size_t>(i)].width);
    }
    return out;
}
