// Field records as the server sends them inside list rows: {id, length of the
// type word and value, type, value}, all big-endian.
#pragma once

#include <cstdint>
#include <vector>

#include "foundation/byteorder.h"

namespace qvbench {

inline void AppendField(std::vector<uint8_t>* out, uint16_t id, uint16_t type, const std::vector<uint8_t>& value) {
    const size_t at = out->size();
    out->resize(at + 6);
    PutBE16(out->data() + at, id);
    PutBE16(out->data() + at + 2, static_cast<uint16_t>(value.size() + 2));
    PutBE16(out->data() + at + 4, type);
    out->insert(out->end(), value.begin(), value.end());
}

}  // namespace qvbench
