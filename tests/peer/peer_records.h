// The peer's own codec of the records it answers, written from the byte layouts
// (every multi-byte number most significant byte first on the wire). It shares
// no code with the client's record packing, so that a layout fault in one cannot
// hide behind the same fault in the other.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace peer {

uint16_t Be16(const uint8_t* p);
uint32_t Be32(const uint8_t* p);
void PutBe16(uint8_t* p, uint16_t v);
void PutBe32(uint8_t* p, uint32_t v);

std::string Hex(const uint8_t* p, size_t n);
// The text with its ASCII letters in lower case.
std::string Lower(std::string s);
// Hex digits (blanks allowed) to bytes; false on anything else.
bool FromHex(const std::string& text, std::vector<uint8_t>* out);

// Connect request (code 51, 20 bytes).
struct ConnRequest {
    uint32_t address = 0;
    uint8_t flags = 0;
    uint16_t packetSize = 0;
    uint16_t window = 0;
    uint32_t seed = 0;
    uint16_t linkPacketSize = 0;
};
bool DecodeConnRequest(const uint8_t* p, size_t n, ConnRequest* out);

// Connect reply (code 51, 22 bytes). The connection id is the datagram links'
// (their fourth 16-bit field); the stream links ignore it.
struct ConnReply {
    uint16_t result = 0;
    uint16_t connId = 0;
    uint8_t flags = 0;
    uint16_t packetSize = 0;
    uint16_t window = 0;
    int16_t serverVersion = 0;
    uint32_t seed = 0;
    uint16_t linkPacketSize = 0;
};
void EncodeConnReply(const ConnReply& r, uint8_t out[22]);

// Request 13, create an object (50 bytes, zero unless set): 0 the object type
// (one byte); 2 the name (length byte and at most 23 characters); 26 the
// parent (container) id; 28 the sub id; 30 the form; 32-41 the window
// information; 42 and 44 the point's second and first coordinate; 46 and 48
// two words the sender gives its own meaning (a folder's File > New sends 0
// and -1; a document upload sends its container and row there).
struct CreateRecord {
    int type = 0;
    std::string name;
    int16_t parent = 0;
    int16_t sub = 0;
    int16_t form = 0;
    int16_t point[2] = {0, 0};  // h, v
    int16_t word46 = 0;
    int16_t word48 = 0;
};
constexpr size_t kCreateRecordSize = 50;
// False when the record is shorter than a create record.
bool ReadCreateRecord(const std::vector<uint8_t>& p, CreateRecord* out);

inline constexpr int kConnectCode = 51;

}  // namespace peer
