/*
 * Keeps one typed byte buffer per field id: every write ends in Set, which replaces the earlier
 * value, and GetLong answers only when the stored type and size fit.
 */
#include "folders/fieldstore.h"

#include <cstring>

namespace folders {

void CFieldStore::TakeFromObject(int fieldID, const uint8_t* value, int32_t length) {
    if (!value || length < 2) return;
    int16_t type;
    std::memcpy(&type, value, 2);
    // Six bytes with type word 14 leave a 4-byte number; exactly two leave an empty value.
    Set(fieldID, type, value + 2, length - 2);
}

void CFieldStore::Set(int fieldID, int16_t type, const void* bytes, int32_t length) {
    tFieldValue& v = fFields[fieldID];
    v.type = type;
    const auto* p = static_cast<const uint8_t*>(bytes);
    v.bytes.assign(p, p + (length > 0 ? length : 0));
}

void CFieldStore::SetLong(int fieldID, int32_t value) { Set(fieldID, 14, &value, 4); }

// The pointer survives adding other ids, since map nodes stay put, but Set on this id changes what
// it shows.
const tFieldValue* CFieldStore::Find(int fieldID) const {
    auto it = fFields.find(fieldID);
    return it == fFields.end() ? nullptr : &it->second;
}

std::optional<int32_t> CFieldStore::GetLong(int fieldID) const {
    const tFieldValue* v = Find(fieldID);
    if (!v) return std::nullopt;
    if ((v->type == 6 || v->type == 7) && v->bytes.size() >= 2) {
        int16_t s;
        std::memcpy(&s, v->bytes.data(), 2);
        // Widening keeps the sign: bytes FF FF return -1.
        return s;
    }
    if (v->type == 14 && v->bytes.size() >= 4) {
        int32_t l;
        std::memcpy(&l, v->bytes.data(), 4);
        return l;
    }
    return std::nullopt;
}

}  // namespace folders
