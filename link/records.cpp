/*
 * Turns the fixed, host-order records of the request codes into packet payloads and back. Packing
 * copies the whole record, converts it, works out its length from the code and subtype, then
 * finishes the byte order; unpacking runs the conversions in the opposite order. The length step
 * also edits the payload: for a few subtypes it closes the gaps between strings, and unpacking
 * puts those strings back into their slots. Name records go another way, field by field, without
 * the size table or the record conversions. Callers supply the buffers, and nothing is remembered
 * between calls.
 */
#include "link/records.h"

#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/debug_out.h"
#include "link/byteorder.h"
#include "link/strhooks.h"

// Indexed by request code. RequestLength and ReplyLength read an entry only when their switch has
// no case for the code, so changing the entry of a code with its own case does not change what is
// sent.
const tZOVSize ZOVSizes[kZOVSizeCodes] = {
    {0, 0},     {0, 0},     {0, 0},     {0, 0},     {40, 78},   {0, 14},    {0, 2},     {6, 36},    {0, 250},
    {412, 6},   {244, 6},   {14, 6},    {4, 4},     {50, 8},    {14, 6},    {24, 6},    {24, 6},    {24, 6},
    {2, 2},     {4, 235},   {233, 2},   {64, 10},   {12, 66},   {0, 2},     {6, 6},     {6, 6},     {10, 6},
    {64, 10},   {0, 2},     {20, 2},    {0, 225},   {0, 2},     {0, 2},     {26, 2},    {8, 2},     {124, 2},
    {124, 2},   {124, 2},   {0, 6},     {101, 101}, {0, 2},     {48, 22},   {132, 66},  {132, 10},  {0, 2},
    {0, 2},     {0, 2},     {0, 2},     {0, 2},     {0, 2},     {225, 31},  {20, 22},   {52, 2},    {395, 2},
    {0, 100},   {6, 2},     {38, 2},    {6, 2},     {236, 2},   {0, 225},   {0, 36},    {36, 2},    {0, 36},
    {0, 44},    {44, 2},    {44, 4},    {20, 2},    {0, 100},   {236, 44},
};

// ---------------------------------------------------------------------------
// Field helpers.

uint8_t* PackStr(const unsigned char* pstr, uint8_t* pos) {
    // The length is read before the hook runs and fixes the answered position, so the hook must
    // leave the length byte as it is. Only the copy at pos goes through the hook; the source
    // string keeps its bytes.
    uint32_t n = pstr[0];
    std::memmove(pos, pstr, n + 1);
    ZOVStrToQV(pos);
    return pos + n + 1;
}

// Nothing is bounded here: the length byte alone decides the copy, so pstr needs room for up to
// 256 bytes and the input must really hold them. UnpackFatName does its own checked copy instead.
const uint8_t* UnpackRawStr(unsigned char* pstr, const uint8_t* pos) {
    uint32_t n = pos[0];
    std::memmove(pstr, pos, n + 1);
    return pos + n + 1;
}

const uint8_t* UnpackStr(unsigned char* pstr, const uint8_t* pos) {
    const uint8_t* next = UnpackRawStr(pstr, pos);
    ZOVStrFromQV(pstr);
    return next;
}

// These four helpers use memcpy because a position in a payload need not be aligned, and they do
// not swap bytes.
uint8_t* PackShort(const void* value, uint8_t* pos) {
    std::memcpy(pos, value, 2);
    return pos + 2;
}
uint8_t* PackLong(const void* value, uint8_t* pos) {
    std::memcpy(pos, value, 4);
    return pos + 4;
}
const uint8_t* UnpackShort(void* value, const uint8_t* pos) {
    std::memcpy(value, pos, 2);
    return pos + 2;
}
const uint8_t* UnpackLong(void* value, const uint8_t* pos) {
    std::memcpy(value, pos, 4);
    return pos + 4;
}

// ---------------------------------------------------------------------------
// Name records.

uint8_t* PackName(const tQVNameInfo* info, const unsigned char* name, const void* extra, uint8_t* pos) {
    // Flags, id and type go out in memory order, but address and extraLen go out high byte first,
    // so the reader must treat them differently. A full record with a 5-character name and 4 extra
    // bytes takes 14 + 6 + 4 = 24 bytes; a short one with that name takes 2 + 6 = 8.
    tQVNameInfo in = *info;
    pos = PackShort(&in.flags, pos);
    bool full = in.flags & kQVNameFull;
    if (full) {
        pos = PackLong(&in.id, pos);
        PutBE32(pos, in.address);
        pos += 4;
        pos[0] = static_cast<uint8_t>(in.extraLen >> 8);
        pos[1] = static_cast<uint8_t>(in.extraLen);
        pos += 2;
        pos = PackShort(&in.type, pos);
    }
    // A missing name still sends a zero length byte, because the reader expects one in both kinds
    // of record.
    static const unsigned char kEmpty[1] = {0};
    pos = PackStr(name ? name : kEmpty, pos);
    if (full && static_cast<int16_t>(in.extraLen) > 0 && extra) {
        std::memcpy(pos, extra, in.extraLen);
        pos += in.extraLen;
    }
    return pos;
}

// Checks the remaining bytes before each part is read, so a cut record ends in null instead of a
// read past end. By then name may be partly filled, so its contents count only when the answer is
// not null.
const uint8_t* UnpackFatName(tQVName* name, const uint8_t* pos, const uint8_t* end, void* extra, int extraRoom) {
    std::memset(&name->info, 0, sizeof name->info);
    name->name[0] = 0;
    if (end - pos < 2) return nullptr;
    pos = UnpackShort(&name->info.flags, pos);
    uint32_t extraLen = 0;
    bool full = name->info.flags & kQVNameFull;
    if (full) {
        // The rest of the full header: id 4, address 4, extraLen 2 and type 2.
        if (end - pos < 12) return nullptr;
        pos = UnpackLong(&name->info.id, pos);
        name->info.address = GetBE32(pos);
        pos += 4;
        extraLen = GetBE16(pos);
        pos += 2;
        pos = UnpackShort(&name->info.type, pos);
    }
    if (end - pos < 1) return nullptr;
    uint32_t n = pos[0];
    if (end - pos < static_cast<long>(n) + 1) return nullptr;
    uint32_t keep = n > kQVNameMax ? kQVNameMax : n;
    name->name[0] = static_cast<unsigned char>(keep);
    std::memcpy(name->name + 1, pos + 1, keep);
    ZOVStrFromQV(name->name);
    // Advances by the length on the wire, not the length kept: a 230-character name stores 200 but
    // moves 231 bytes, which leaves pos on the extra data.
    pos += n + 1;
    if (full) {
        if (end - pos < static_cast<long>(extraLen)) return nullptr;
        uint32_t copied = 0;
        if (extra) {
            copied = extraRoom < 0 ? 0 : (extraLen < uint32_t(extraRoom) ? extraLen : uint32_t(extraRoom));
            std::memcpy(extra, pos, copied);
        }
        name->info.extraLen = static_cast<uint16_t>(copied);
        pos += extraLen;
    }
    return pos;
}

// With no room for extra data, a full record's extra bytes are still checked and skipped, and
// info.extraLen ends as 0.
const uint8_t* UnpackName(tQVName* name, const uint8_t* pos, const uint8_t* end) {
    return UnpackFatName(name, pos, end, nullptr, 0);
}

// ---------------------------------------------------------------------------
// Compaction of the variable strings of a few layouts.

namespace {

// Moves the length-prefixed strings found at offsets[] of rec one after the
// other from offsets[0]; answers the offset after the last one. Each string is
// first bounded by its slot, so a string never reaches into the next one.
uint32_t Compact(uint8_t* rec, const int* offsets, int count, bool hook) {
    // All strings are lifted out before any is written back, so moving one cannot overwrite
    // another that is still to be read.
    uint8_t tmp[4][256];
    for (int i = 0; i < count; ++i) {
        // A slot holds a length byte plus text, hence the minus 1: offsets 22 and 46 leave 23
        // characters for the first string. The last string has no next slot and may have 255.
        uint32_t room = (i + 1 < count ? offsets[i + 1] - offsets[i] : 256) - 1;
        uint32_t n = rec[offsets[i]];
        if (n > room) n = room;
        tmp[i][0] = static_cast<uint8_t>(n);
        std::memcpy(tmp[i] + 1, rec + offsets[i] + 1, n);
    }
    // With offsets 22 and 46 and strings of 3 and 2 characters, the second string moves to 26 and
    // the answer is 29, which is the payload length.
    uint32_t pos = offsets[0];
    for (int i = 0; i < count; ++i) {
        std::memcpy(rec + pos, tmp[i], tmp[i][0] + 1u);
        if (hook) ZOVStrToQV(rec + pos);
        pos += tmp[i][0] + 1u;
    }
    return pos;
}

// The inverse, from a received payload of `length` bytes into the record. Each
// string is bounded by its slot and by the bytes received. hookMask tells which
// strings pass through the incoming hook.
void Expand(const uint8_t* payload, uint32_t length, uint8_t* rec, const int* offsets, int count, unsigned hookMask) {
    uint8_t tmp[4][256];
    uint32_t pos = offsets[0];
    for (int i = 0; i < count; ++i) {
        uint32_t room = (i + 1 < count ? offsets[i + 1] - offsets[i] : 256) - 1;
        uint32_t n = 0;
        if (pos < length) {
            n = payload[pos];
            // Here pos < length, so the subtraction cannot wrap. Once the payload is used up, the
            // remaining strings come out empty.
            uint32_t avail = length - pos - 1;
            if (n > avail) n = avail;
        }
        uint32_t keep = n > room ? room : n;
        tmp[i][0] = static_cast<uint8_t>(keep);
        if (keep) std::memcpy(tmp[i] + 1, payload + pos + 1, keep);
        // Steps over the whole received string even when only part of it was kept; otherwise the
        // next length byte would be taken from the middle of the text.
        pos += n + 1;
    }
    for (int i = 0; i < count; ++i) {
        uint32_t room = (i + 1 < count ? offsets[i + 1] - offsets[i] : 256);
        // Clears the whole slot first, because the packed strings that arrived there would
        // otherwise remain behind a shorter one. The last slot is cleared for 256 bytes, so the
        // record must reach that far.
        std::memset(rec + offsets[i], 0, room);
        std::memcpy(rec + offsets[i], tmp[i], tmp[i][0] + 1u);
        if (hookMask & (1u << i)) ZOVStrFromQV(rec + offsets[i]);
    }
}

// Subtypes whose reply has a 16-bit word at offset 8: a byte count in the low 15 bits and a flag
// in the top bit. ReplyLength and UnpackReply both rely on this list.
bool IsCountSubtype(int sub) {
    if (sub >= 1000) return true;
    switch (sub) {
        case 6: case 12: case 13: case 20: case 32: case 35: case 36: case 41: case 42: case 44: case 47:
            return true;
        default:
            return false;
    }
}

// Offsets of the length bytes within the unpacked record. Packing and unpacking share these
// tables, so a changed offset affects both directions.
const int kReq9Strings[2] = {22, 46};
const int kRep8Sub1Strings[2] = {24, 48};
const int kRep8Sub11Strings[4] = {14, 43, 64, 86};
const int kRep8Sub26Strings[4] = {18, 42, 58, 90};

// Request length from a payload whose numbers are still in host order.
uint32_t RequestLength(int code, uint8_t* p) {
    int sub = ZOVGet16(p + 2);
    switch (code) {
        case 4:
            // Computing the length also writes into the payload here, as it does for code 50 and
            // where strings are compacted, so this must run on the copy and not on the caller's
            // record.
            ZOVPut16(p + 30, 13);
            return 40;
        case 9:
            if (sub == 1) return Compact(p, kReq9Strings, 2, true);
            if (sub == 3) return 46;
            if (sub == 6 || sub == 12 || sub == 20 || sub == 32 || sub == 36 || sub == 41 || sub == 42 || sub == 44)
                return ZOVGet16(p + 10) + 12u;
            if (sub == 8 || sub == 9) return p[6] + 7u;
            if (sub == 15 || sub == 16 || sub == 48) return 8;
            if (sub == 17) return 16;
            if (sub == 29) return 10;
            return sub < 1000 ? 412u : ZOVGet16(p + 8) + 10u;
        case 10:
            if (sub == 6 || sub == 32 || sub == 35 || sub == 36 || sub == 42) return ZOVGet16(p + 10) + 12u;
            // The top bit of this word is not part of the count and is masked off: 0x8014 gives 20
            // + 8 = 28 bytes.
            if (sub == 12 || sub == 13) return (ZOVGet16(p + 6) & 0x7FFFu) + 8u;
            return sub < 1000 ? 244u : ZOVGet16(p + 10) + 12u;
        case 20:
            return 32;
        case 30:
        case 59:
            // The last field is a string whose length byte is at offset 10, so the payload ends at
            // 10 + 1 + its length. Codes 58 and 63 follow the same pattern at offsets 4 and 14.
            return p[10] + 11u;
        case 50:
            ZOVPut16(p + 29, 13);
            return 225;
        case 58:
            return p[4] + 5u;
        case 63:
            return p[14] + 15u;
        case 68:
            return ZOVGet16(p) + 4u;
        default:
            return code >= 0 && code < kZOVSizeCodes ? ZOVSizes[code].request : 0u;
    }
}

uint32_t ReplyLength(int code, uint8_t* p, int clientVersion) {
    switch (code) {
        case 4:
            return p[46] + 55u;
        case 8: {
            int sub = ZOVGet16(p + 2);
            if (sub == 1) return Compact(p, kRep8Sub1Strings, 2, true);
            if (IsCountSubtype(sub)) {
                uint16_t v = ZOVGet16(p + 8);
                // Clients below 2400 get count and flag as two separate bytes: 0x8005 becomes 5
                // and 1. The length uses v, read before the rewrite, and is 15 either way.
                if (clientVersion < 2400) {
                    p[8] = static_cast<uint8_t>(v);
                    p[9] = (v & 0x8000) ? 1 : 0;
                }
                return (v & 0x7FFFu) + 10u;
            }
            if (sub == 7) return 132;
            if (sub == 9 || sub == 23) return p[8] + 9u;
            if (sub == 10) {
                ZOVStrToQV(p + 11);
                return p[11] + 21u;
            }
            if (sub == 11) return Compact(p, kRep8Sub11Strings, 4, true);
            if (sub == 19 || sub == 29 || sub == 30) return 38;
            if (sub == 21) return p[14] + 23u;
            if (sub == 22) return p[12] + 13u;
            if (sub == 24) return 8;
            if (sub == 25) return 64;
            if (sub == 26) return Compact(p, kRep8Sub26Strings, 4, true);
            if (sub == 27) return 94;
            if (sub == 43) return 152;
            return 250;
        }
        case 19:
            return p[34] + 35u;
        case 30:
        case 59:
            // Bit 0x80 of the word at 6 selects the longer layout, which has two variable parts: a
            // word at 20 of 100 and a byte at 24 of 7 give 132 bytes.
            if (ZOVGet16(p + 6) & 0x80) return ZOVGet16(p + 20) + p[24] + 25u;
            return p[9] + 10u;
        default:
            return code >= 0 && code < kZOVSizeCodes ? ZOVSizes[code].reply : 0u;
    }
}

int TooLarge(int code, uint32_t len, uint32_t* length) {
    TQprintf("ZOV: PACKET TOO LARGE [%d,%d]\n", code, static_cast<int>(len));
    *length = 0;
    return kZOVErrTooLarge;
}

}  // namespace

// ---------------------------------------------------------------------------
// Records.

int PackReq(int code, const tReqData* record, uint8_t* payload, uint32_t* length) {
    // Packed from a copy: the caller's record stays in host order and may be sent again.
    std::memcpy(payload, record->bytes, kZOVMaxRecord);
    QVConvertRequest(payload, code);
    // Must come between the two conversions, since RequestLength reads its counts in host order
    // and QVPostConvertRequest then changes the payload.
    uint32_t len = RequestLength(code, payload);
    // The computed length can exceed the buffer because it comes from counts in the record: a
    // count of 1032 plus 12 just fits, 1033 does not.
    if (len > static_cast<uint32_t>(kZOVMaxRecord)) return TooLarge(code, len, length);
    QVPostConvertRequest(payload, code, 0);
    *length = len;
    return 0;
}

void UnpackReq(int code, const uint8_t* payload, tReqData* record, uint32_t length) {
    if (length > static_cast<uint32_t>(kZOVMaxRecord)) length = kZOVMaxRecord;
    if (record->bytes != payload) {
        std::memmove(record->bytes, payload, length);
        // The zeroed tail keeps fields that a short packet did not carry from holding old bytes.
        // Unpacking in place skips this, so the caller's own tail stays.
        std::memset(record->bytes + length, 0, kZOVMaxRecord - length);
    }
    if (code == 51 && length == 22) return;  // the connect reply: converted by the session
    QVPostConvertRequest(record->bytes, code, 1);
    QVConvertRequest(record->bytes, code);
    if (code == 9 && ZOVGet16(record->bytes + 2) == 1) {
        uint8_t copy[kZOVMaxRecord];
        std::memcpy(copy, payload, length);
        Expand(copy, length, record->bytes, kReq9Strings, 2, 3u);
    }
}

int PackReply(int code, const tReplyData* record, uint8_t* payload, int givenLength, uint32_t* length,
              int clientVersion) {
    std::memcpy(payload, record->bytes, kZOVMaxRecord);
    QVConvertReply(payload, code);
    // A given length bypasses ReplyLength and with it the string compaction, the string hooks and
    // the split count for older clients; such a record must already be in its packed form.
    uint32_t len = givenLength >= 0 ? static_cast<uint32_t>(givenLength) : ReplyLength(code, payload, clientVersion);
    if (len > static_cast<uint32_t>(kZOVMaxRecord)) return TooLarge(code, len, length);
    QVPreConvertReply(payload, code, 1, 2500);
    *length = len;
    return 0;
}

void UnpackReply(int code, const uint8_t* payload, tReplyData* record, uint32_t length, int serverVersion) {
    if (length > static_cast<uint32_t>(kZOVMaxRecord)) length = kZOVMaxRecord;
    uint8_t* r = record->bytes;
    if (r != payload) {
        std::memmove(r, payload, length);
        std::memset(r + length, 0, kZOVMaxRecord - length);
    }
    // The subtypes that are expanded are rebuilt from the record as it
    // arrived: only they keep a copy of it (a file's data, a kilobyte a
    // packet, is not copied for nothing).
    uint8_t copy[kZOVMaxRecord];
    if (code == 8) {
        // Read by hand as high byte first, because the conversion that makes ZOVGet16 usable on it
        // comes only afterwards.
        const int sub = r[2] << 8 | r[3];  // still in wire order
        if (sub == 1 || sub == 11 || sub == 26) std::memcpy(copy, r, length);
    }
    QVPreConvertReply(r, code, 0, serverVersion);
    if (code == 8) {
        int sub = ZOVGet16(r + 2);
        if (sub == 1) {
            Expand(copy, length, r, kRep8Sub1Strings, 2, 3u);
        } else if (sub == 10) {
            // In place; a length byte that claims more than arrived is cut.
            uint32_t avail = length > 12 ? length - 12 : 0;
            // The text starts at offset 12, so a 20-byte reply can hold at most 8 characters,
            // whatever the length byte says.
            if (r[11] > avail) r[11] = static_cast<uint8_t>(avail);
            ZOVStrFromQV(r + 11);
        } else if (sub == 11) {
            Expand(copy, length, r, kRep8Sub11Strings, 4, 0xFu);
        } else if (sub == 26) {
            Expand(copy, length, r, kRep8Sub26Strings, 4, 0x7u);
        } else if (IsCountSubtype(sub) && serverVersion <= kZOVNewCountVersion) {
            // Older servers send flag and count as two bytes; they are joined into the single word
            // used in the record, so flag 1 and count 5 become 0x8005.
            uint8_t flag = r[8], count = r[9];
            ZOVPut16(r + 8, static_cast<uint16_t>(count + (flag ? 0x8000 : 0)));
        }
    }
    QVConvertReply(r, code);
}

int GetFixedSize(int code) {
    if (code == 8) return 8;
    TQprintf("GetFixedSize error\n");
    return 0;
}
