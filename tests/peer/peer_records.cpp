/*
 * Converts between wire bytes and the peer's plain structs, with the byte order handled by the Be
 * and PutBe helpers on which the record functions rest. Decoders check the length before reading
 * at fixed offsets and return false on a short record. The helpers themselves check nothing, so
 * their callers must guarantee the room.
 */
#include "tests/peer/peer_records.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace peer {

uint16_t Be16(const uint8_t* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }
uint32_t Be32(const uint8_t* p) {
    // The top byte is widened to unsigned before the shift, since as a plain int a value of 0x80
    // or more would shift into the sign bit.
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}
void PutBe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v >> 8);
    p[1] = static_cast<uint8_t>(v);
}
void PutBe32(uint8_t* p, uint32_t v) {
    PutBe16(p, static_cast<uint16_t>(v >> 16));
    PutBe16(p + 2, static_cast<uint16_t>(v));
}

std::string Lower(std::string s) {
    // tolower is undefined for negative values, which a plain char above 127 may be, hence the
    // cast.
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Hex(const uint8_t* p, size_t n) {
    static const char kDigits[] = "0123456789abcdef";
    std::string s;
    s.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        s += kDigits[p[i] >> 4];
        s += kDigits[p[i] & 15];
    }
    return s;
}

bool FromHex(const std::string& text, std::vector<uint8_t>* out) {
    out->clear();
    // The first digit of a pair waits here, and -1 means none is waiting. Blanks do not reset it,
    // so "1 2" gives the one byte 0x12.
    int hi = -1;
    for (char c : text) {
        if (c == ' ' || c == '\t') continue;
        if (!std::isxdigit(static_cast<unsigned char>(c))) return false;
        int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : (std::tolower(c) - 'a' + 10);
        if (hi < 0) {
            hi = v;
        } else {
            out->push_back(static_cast<uint8_t>(hi << 4 | v));
            hi = -1;
        }
    }
    // A leftover digit means an odd count, which fails, though the bytes decoded before it stay in
    // out.
    return hi < 0;
}

bool DecodeConnRequest(const uint8_t* p, size_t n, ConnRequest* out) {
    if (n < 20) return false;
    out->address = Be32(p);
    out->flags = p[8];
    out->packetSize = Be16(p + 10);
    out->window = Be16(p + 12);
    out->seed = Be32(p + 14);
    out->linkPacketSize = Be16(p + 18);
    return true;
}

void EncodeConnReply(const ConnReply& r, uint8_t out[22]) {
    // Bytes 2 to 5 and byte 9 belong to no field and must go out as zero.
    std::memset(out, 0, 22);
    PutBe16(out, r.result);
    PutBe16(out + 6, r.connId);
    out[8] = r.flags;
    PutBe16(out + 10, r.packetSize);
    PutBe16(out + 12, r.window);
    PutBe16(out + 14, static_cast<uint16_t>(r.serverVersion));
    PutBe32(out + 16, r.seed);
    PutBe16(out + 20, r.linkPacketSize);
}

bool ReadCreateRecord(const std::vector<uint8_t>& p, CreateRecord* out) {
    if (p.size() < kCreateRecordSize) return false;
    // The cap keeps the name within bytes 3 to 25, clear of the parent at 26, whatever the length
    // byte says.
    const size_t n = std::min<size_t>(p[2], 23);
    out->type = p[0];
    out->name.assign(reinterpret_cast<const char*>(&p[3]), n);
    out->parent = static_cast<int16_t>(Be16(&p[26]));
    out->sub = static_cast<int16_t>(Be16(&p[28]));
    out->form = static_cast<int16_t>(Be16(&p[30]));
    out->point[1] = static_cast<int16_t>(Be16(&p[42]));
    out->point[0] = static_cast<int16_t>(Be16(&p[44]));
    out->word46 = static_cast<int16_t>(Be16(&p[46]));
    out->word48 = static_cast<int16_t>(Be16(&p[48]));
    return true;
}

}  // namespace peer
