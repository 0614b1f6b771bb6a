/*
 * Appends typed fields to a query buffer. Each packer has Head check the room, write the six
 * header bytes and advance the offset, then fills in the value at the pointer it gets back.
 */
#include "client/oopack.h"

#include <cstring>

#include "client/conn_codes.h"
#include "foundation/byteorder.h"

namespace {

// The 6-byte head, when the whole field fits.
uint8_t* Head(uint8_t* buffer, int* offset, int fieldID, int type, int valueBytes) {
    // Tested before anything is written, so a refused field leaves buffer and offset untouched. A
    // field may end exactly at 1040.
    if (*offset < 0 || *offset + 6 + valueBytes > kOOQMaxBytes) return nullptr;
    uint8_t* p = buffer + *offset;
    PutBE16(p, static_cast<uint16_t>(fieldID));
    // The length counts the type word too: a short has 2 value bytes, stores 4 and takes 8 in the
    // buffer.
    PutBE16(p + 2, static_cast<uint16_t>(valueBytes + 2));
    PutBE16(p + 4, static_cast<uint16_t>(type));
    *offset += 6 + valueBytes;
    return p + 6;
}

// Longer text is cut to 255, the most its length byte can hold. "abc" gives 4 value bytes, a
// stored length of 6 and 10 bytes in all.
int PackText(uint8_t* buffer, int* offset, int fieldID, const void* text, size_t n) {
    if (n > 255) n = 255;
    uint8_t* v = Head(buffer, offset, fieldID, kFieldTypeString, static_cast<int>(n) + 1);
    if (!v) return -1;
    v[0] = static_cast<uint8_t>(n);
    std::memcpy(v + 1, text, n);
    return 0;
}

}  // namespace

int PackOOQShort(uint8_t* buffer, int* offset, int fieldID, int16_t value) {
    uint8_t* v = Head(buffer, offset, fieldID, kFieldTypeShort, 2);
    if (!v) return -1;
    PutBE16(v, static_cast<uint16_t>(value));
    return 0;
}

int PackOOQLong(uint8_t* buffer, int* offset, int fieldID, int32_t value) {
    uint8_t* v = Head(buffer, offset, fieldID, kFieldTypeLong, 4);
    if (!v) return -1;
    PutBE32(v, static_cast<uint32_t>(value));
    return 0;
}

int PackOOQCString(uint8_t* buffer, int* offset, int fieldID, const char* value) {
    return PackText(buffer, offset, fieldID, value, std::strlen(value));
}

int PackOOQPString(uint8_t* buffer, int* offset, int fieldID, ConstStringPtr value) {
    return PackText(buffer, offset, fieldID, value + 1, value[0]);
}

int PackOOQBinary(uint8_t* buffer, int* offset, int fieldID, const void* value, int length) {
    // A negative length could pass the room check in Head and move the offset backwards.
    if (length < 0) return -1;
    uint8_t* v = Head(buffer, offset, fieldID, kFieldTypeBinary, length);
    if (!v) return -1;
    std::memcpy(v, value, static_cast<size_t>(length));
    return 0;
}
