// Packed field records of open-object queries and field values: field id,
// length of what follows, type word, value; every number most significant byte
// first. Each packer appends one field at *offset and advances it, answering 0,
// or answers -1 and changes nothing when the buffer would pass 1040 bytes.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"

inline constexpr int kOOQMaxBytes = 1040;

int PackOOQShort(uint8_t* buffer, int* offset, int fieldID, int16_t value);
int PackOOQLong(uint8_t* buffer, int* offset, int fieldID, int32_t value);
int PackOOQCString(uint8_t* buffer, int* offset, int fieldID, const char* value);
int PackOOQPString(uint8_t* buffer, int* offset, int fieldID, ConstStringPtr value);
int PackOOQBinary(uint8_t* buffer, int* offset, int fieldID, const void* value, int length);
