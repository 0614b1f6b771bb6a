// The original values of an object's fields as the server sent them, one
// dynamic property per field id, so that an object window can tell which of
// its fields the user has changed.
#pragma once

#include <cstdint>

#include "foundation/property.h"

class CFieldData : public CPropertyRoot {
public:
    // Stores one converted value (type word first, `length` bytes in all):
    // texts and raw bytes as text, 16-bit numbers (types 6, 7) as 16-bit,
    // 32-bit numbers (type 14) as 32-bit. Any other type is not stored and
    // prints a debug line. 0, or a property error.
    int32_t StoreFieldData(int32_t fieldID, const uint8_t* value, int32_t length);
    // 1 when the stored value of the field has this kind and these bytes; a
    // stored 16-bit value compared as a 32-bit one is widened first.
    int IsPropertyEqualToThisData(int32_t fieldID, const void* data, int32_t length, int32_t kind);
};
