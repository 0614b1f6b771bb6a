// Request and reply records of the ZOV protocol and their packing into packet
// payloads: the payload length per request code, the compaction of the
// variable-length strings of a few layouts, the name record, and the byte-order
// conversion by request code.
#pragma once

#include <cstdint>

inline constexpr int kZOVMaxRecord = 1044;  // largest record and payload

// A request or reply record: one of the fixed layouts of the request codes,
// kept in host byte order. The layouts belong to the client's server objects;
// the link layer sees the bytes.
union tReqData {
    uint8_t bytes[kZOVMaxRecord];
    uint32_t align;
};
union tReplyData {
    uint8_t bytes[kZOVMaxRecord];
    uint32_t align;
};

// Sizes of the fixed layouts for request codes 0-68 {request, reply}; 0 = none.
struct tZOVSize {
    uint16_t request;
    uint16_t reply;
};
inline constexpr int kZOVSizeCodes = 69;
extern const tZOVSize ZOVSizes[kZOVSizeCodes];

// Error answered when a record packs to more than kZOVMaxRecord bytes; the record
// is then not sent.
inline constexpr int kZOVErrTooLarge = 1018;

// The name record (in memory: five numbers in 14 bytes, then the name).
#pragma pack(push, 1)
struct tQVNameInfo {
    uint16_t flags;  // kQVNameFull marks a full record
    uint32_t id;
    uint32_t address;
    uint16_t extraLen;
    uint16_t type;
};
struct tQVName {
    tQVNameInfo info;
    unsigned char name[201];  // length-prefixed, at most 200 characters
};
#pragma pack(pop)
static_assert(sizeof(tQVNameInfo) == 14, "name record header is 14 bytes");
inline constexpr uint16_t kQVNameFull = 0x100;
inline constexpr int kQVNameMax = 200;

// Field helpers: copy a length-prefixed string or 2/4 bytes as they are and
// answer the next position.
uint8_t* PackStr(const unsigned char* pstr, uint8_t* pos);
const uint8_t* UnpackStr(unsigned char* pstr, const uint8_t* pos);
const uint8_t* UnpackRawStr(unsigned char* pstr, const uint8_t* pos);
uint8_t* PackShort(const void* value, uint8_t* pos);
uint8_t* PackLong(const void* value, uint8_t* pos);
const uint8_t* UnpackShort(void* value, const uint8_t* pos);
const uint8_t* UnpackLong(void* value, const uint8_t* pos);

// Writes a name record; the extra data goes out only for a full record with a
// positive length and data given. Answers the position after it.
uint8_t* PackName(const tQVNameInfo* info, const unsigned char* name, const void* extra, uint8_t* pos);
// Reads a name record from [pos, end). A name over 200 characters is cut to 200
// and the rest skipped; at most extraRoom extra bytes are copied (extraLen then
// tells how many). Answers the position after the whole record on the wire, or
// null when the record runs past end.
const uint8_t* UnpackFatName(tQVName* name, const uint8_t* pos, const uint8_t* end, void* extra, int extraRoom);
const uint8_t* UnpackName(tQVName* name, const uint8_t* pos, const uint8_t* end);

// Packs a request into payload (kZOVMaxRecord bytes of room) and stores its
// length. The caller's record is not changed. Answers 0, or kZOVErrTooLarge
// (with the "PACKET TOO LARGE" trace line) and length 0.
int PackReq(int code, const tReqData* record, uint8_t* payload, uint32_t* length);
// Unpacks a received request of `length` payload bytes into record (host order).
void UnpackReq(int code, const uint8_t* payload, tReqData* record, uint32_t length);
// Packs a reply. givenLength >= 0 is taken as the length; below 0 it is computed.
int PackReply(int code, const tReplyData* record, uint8_t* payload, int givenLength, uint32_t* length,
              int clientVersion);
// Unpacks a received reply of `length` payload bytes into record (host order).
void UnpackReply(int code, const uint8_t* payload, tReplyData* record, uint32_t length, int serverVersion);

// 8 for code 8; any other code traces "GetFixedSize error" and answers 0.
int GetFixedSize(int code);
