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

// A reply-8 record of a container's row: {container, data type 44 (fat list
// info), row index, 0, the fields' length with the last-record bit}, then the
// fields.
inline std::vector<uint8_t> ListRowRecord(int16_t container, int index, const std::vector<uint8_t>& fields) {
    std::vector<uint8_t> r(10);
    PutBE16(r.data(), static_cast<uint16_t>(container));
    PutBE16(r.data() + 2, 44);
    PutBE16(r.data() + 4, static_cast<uint16_t>(index));
    PutBE16(r.data() + 8, static_cast<uint16_t>(fields.size() | 0x8000));
    r.insert(r.end(), fields.begin(), fields.end());
    return r;
}

}  // namespace qvbench
