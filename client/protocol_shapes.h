// Shapes of the server conversation that the record layouts leave open, fixed
// once here for everything that builds or reads those records (the client and
// the test server alike).
//
// Request 9 (field data for an object): its header shape. The second 16-bit word of the
// record (its subtype: a field id, or a kind such as 20 for the session's
// values) decides where the length word sits and how long the record is on the
// wire:
//
//   shape      subtypes                          header                          wire length
//   kHead12    6 12 20 32 36 41 42 44            id, subtype, 16-bit, 32-bit,    12 + length
//                                                16-bit length at 10
//   kHead10    1000 and above                    id, field, 16-bit index,        10 + length
//                                                16-bit 0, 16-bit length at 8
//   kFixed     other subtypes below 1000 that    as kHead10; only the first      412
//              carry a field value               three words are turned to
//                                                wire order
//   kOwn       1 2 3 8 9 15 16 17 18 29 48       a layout of its own, not a      by that layout
//                                                field value
//
// Every number of kHead12 and kHead10 headers travels most significant byte
// first. The value that follows the header is a 16-bit type word (most
// significant first) and the value's bytes.
#pragma once

#include <cstdint>

enum class tReq9Shape : uint8_t { kHead12, kHead10, kFixed, kOwn };

struct tReq9Layout {
    tReq9Shape shape;
    uint8_t lengthOffset;  // where the 16-bit length of the value sits
    uint8_t valueOffset;   // where the value (type word first) starts
    uint16_t fixedSize;    // wire length when fixed (kFixed), else 0
};

constexpr tReq9Layout Req9LayoutOf(int subtype) {
    switch (subtype) {
        case 6: case 12: case 20: case 32: case 36: case 41: case 42: case 44:
            return {tReq9Shape::kHead12, 10, 12, 0};
        case 1: case 2: case 3: case 8: case 9: case 15: case 16: case 17: case 18: case 29: case 48:
            return {tReq9Shape::kOwn, 0, 0, 0};
        default:
            break;
    }
    if (subtype >= 1000) return {tReq9Shape::kHead10, 8, 10, 0};
    return {tReq9Shape::kFixed, 8, 10, 412};
}

// The wire length of a field-value record whose length word holds `length`.
constexpr int Req9WireLength(const tReq9Layout& l, int length) {
    return l.shape == tReq9Shape::kFixed ? l.fixedSize : l.valueOffset + length;
}

// Object data for object -6 (the login challenge): the challenge is one field,
// sent as object data whose data type is the field id 1006, its value of type
// 122 (raw bytes, never translated between charsets, since the server's charset
// is not known before the login reply). A long challenge may come in several
// records; the one whose length word has bit 15 set is the last, and only the
// whole text is answered.
inline constexpr int kChallengeDataType = 1006;
inline constexpr int kChallengeValueType = 122;
inline constexpr uint16_t kObjDataLastPart = 0x8000;

// The values of the session object (-3) come the same way: object data whose
// data type is the field id, one field per record.
inline constexpr int kSessionFieldFirstDataType = 1000;

// Login reply (78 bytes): the 32-bit privilege word at offset 28 travels in the
// client's own byte order (least significant byte first), like the flags word
// at 24. The "16-bit word at offset 30" is the upper half of that privilege
// word: its bit 0x800 is privilege bit 27.
inline constexpr int kLoginReplyFlags = 24;
inline constexpr int kLoginReplyPrivileges = 28;
inline constexpr uint32_t kPrivilegePrefsTab4 = 0x800u << 16;

// Reply 39 (a message from the server) has no error word: its text is a
// length-prefixed string from offset 0.
inline constexpr int kServerMessageText = 0;
