/*
 * Builds the payload of each record type as a byte vector with fixed offsets, and reads field
 * records back. Header or StartFatListInfo sizes a zero-filled buffer and writes the object id,
 * data type and index; the Put helpers then fill it through raw pointers, so the size computed
 * first has to agree with what is written after it. The field builders make values that
 * EncodeFields strings together and EncodeFatListInfo places behind the list entry. Nothing is
 * kept between calls except the buffer a caller passes to EncodeFatListTexts.
 */
#include "tests/peer/peer_listrecords.h"

#include <algorithm>
#include <cstring>

#include "tests/peer/peer_records.h"

namespace peer {

namespace {

void PutLe16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, static_cast<uint16_t>(v));
    PutLe16(p + 2, static_cast<uint16_t>(v >> 16));
}

// Writes a length-prefixed string at p; answers the bytes written.
size_t PutPString(uint8_t* p, const std::string& s) {
    // The length travels in one byte, so longer text is cut to 255. No terminator is written; the
    // caller must have n + 1 bytes free at p.
    const size_t n = std::min<size_t>(s.size(), 255);
    p[0] = static_cast<uint8_t>(n);
    std::memcpy(p + 1, s.data(), n);
    return n + 1;
}

// Bytes 6 and 7, and any gap an encoder skips, stay zero from the fill. The length must be at
// least 6 for the three words.
std::vector<uint8_t> Header(const ObjDataHeader& h, uint16_t dataType, size_t length) {
    std::vector<uint8_t> out(length, 0);
    PutBe16(out.data(), static_cast<uint16_t>(h.objID));
    PutBe16(out.data() + 2, dataType);
    PutBe16(out.data() + 4, static_cast<uint16_t>(h.index));
    return out;
}

// The list entry as it travels: in a record after the header (offset 8), and
// as the value of field 2.
void PutEntryConverted(uint8_t* p, const ListEntry& e) {
    p[0] = e.type;
    p[1] = e.subType;
    PutBe32(p + 2, e.date);
    // This word alone is least significant byte first: status 0x0080 travels as 80 00, while an
    // icon of 0x0080 travels as 00 80.
    PutLe16(p + 6, e.status);
    PutBe16(p + 8, static_cast<uint16_t>(e.h));
    PutBe16(p + 10, static_cast<uint16_t>(e.v));
    PutBe16(p + 12, static_cast<uint16_t>(e.icon));
    PutBe16(p + 14, static_cast<uint16_t>(e.sizeWord));
}

}  // namespace

FieldRecord TextField(int16_t id, const std::string& text) {
    FieldRecord f{id, 0, {}};
    f.value.push_back(static_cast<uint8_t>(std::min<size_t>(text.size(), 255)));
    // The bound is the length byte just stored, so prefix and text agree after a cut: "abc"
    // becomes 03 61 62 63.
    f.value.insert(f.value.end(), text.begin(), text.begin() + f.value[0]);
    return f;
}

FieldRecord LongField(int16_t id, int32_t value) {
    FieldRecord f{id, 14, std::vector<uint8_t>(4)};
    PutBe32(f.value.data(), static_cast<uint32_t>(value));
    return f;
}

FieldRecord ShortField(int16_t id, int16_t value) {
    FieldRecord f{id, 7, std::vector<uint8_t>(2)};
    PutBe16(f.value.data(), static_cast<uint16_t>(value));
    return f;
}

FieldRecord BytesField(int16_t id, const std::vector<uint8_t>& bytes) { return FieldRecord{id, 122, bytes}; }

std::vector<uint8_t> EncodeFields(const std::vector<FieldRecord>& fields) {
    std::vector<uint8_t> out;
    for (const FieldRecord& f : fields) {
        const size_t at = out.size();
        out.resize(at + 6 + f.value.size());
        PutBe16(&out[at], static_cast<uint16_t>(f.id));
        // The length word counts the type word as well as the value: a 4-byte long has length 6
        // and takes 10 bytes in all. A value must stay within 65533 bytes for the length to fit.
        PutBe16(&out[at + 2], static_cast<uint16_t>(f.value.size() + 2));
        PutBe16(&out[at + 4], f.type);
        std::copy(f.value.begin(), f.value.end(), out.begin() + static_cast<long>(at + 6));
    }
    return out;
}

// Records are appended to *out as they are read, so those before a malformed one remain there when
// the answer is false. Empty input gives true and adds nothing.
bool DecodeFields(const uint8_t* p, size_t n, std::vector<FieldRecord>* out) {
    size_t at = 0;
    while (at < n) {
        if (n - at < 6) return false;
        const size_t length = Be16(p + at + 2);
        // A length below 2 could not cover the type word and would put the end of the value before
        // its start. The subtraction cannot wrap, because at least 6 bytes are known to remain.
        if (length < 2 || n - at - 4 < length) return false;
        FieldRecord f{static_cast<int16_t>(Be16(p + at)), Be16(p + at + 4), {}};
        f.value.assign(p + at + 6, p + at + 4 + length);
        out->push_back(f);
        at += 4 + length;
    }
    return true;
}

std::vector<uint8_t> EncodePlainRow(const ObjDataHeader& h, const ListEntry& e, const std::string& objName,
                                    const std::string& name) {
    // Type 1: the entry at 8, then the two names one after the other.
    std::vector<uint8_t> out = Header(h, 1, 24 + 2 + objName.size() + name.size());
    PutEntryConverted(out.data() + 8, e);
    // The second name starts right behind the first: for "ab" and "c" the first takes offsets 24
    // to 26, the second 27 and 28, the 29 bytes reserved.
    const size_t first = PutPString(out.data() + 24, objName);
    PutPString(out.data() + 24 + first, name);
    return out;
}

namespace {

// Sizes out for a fat list record whose fields after the list entry take
// fieldBytes, writes the header and the list entry (field 2), and answers
// where the other fields go.
uint8_t* StartFatListInfo(std::vector<uint8_t>* out, const ObjDataHeader& h, const ListEntry& e, size_t fieldBytes,
                          bool last) {
    constexpr size_t kEntryField = 6 + 16;
    const size_t data = kEntryField + fieldBytes;
    // The assign clears what an earlier record left while keeping the vector's capacity. The
    // returned pointer points into this buffer, so *out must not be resized while the fields are
    // being written.
    out->assign(10 + data, 0);
    uint8_t* p = out->data();
    PutBe16(p, static_cast<uint16_t>(h.objID));
    PutBe16(p + 2, 44);
    PutBe16(p + 4, static_cast<uint16_t>(h.index));
    // The length leaves out the 10 bytes before the first field: an entry without further fields
    // gives 22, sent as 0x0016, or 0x8016 when last. The data must stay below 0x8000 bytes to
    // leave bit 15 free for the mark.
    PutBe16(p + 8, static_cast<uint16_t>(data | (last ? 0x8000 : 0)));
    PutBe16(p + 10, 2);
    PutBe16(p + 12, 18);
    PutBe16(p + 14, 121);
    PutEntryConverted(p + 16, e);
    return p + 10 + kEntryField;
}

// Answers where the value goes; the caller writes valueBytes there and moves on by the same
// amount.
uint8_t* PutFieldHead(uint8_t* p, int16_t id, uint16_t type, size_t valueBytes) {
    PutBe16(p, static_cast<uint16_t>(id));
    PutBe16(p + 2, static_cast<uint16_t>(valueBytes + 2));
    PutBe16(p + 4, type);
    return p + 6;
}

}  // namespace

std::vector<uint8_t> EncodeFatListInfo(const ObjDataHeader& h, const ListEntry& e,
                                       const std::vector<FieldRecord>& fields, bool last) {
    size_t bytes = 0;
    for (const FieldRecord& f : fields) bytes += 6 + f.value.size();
    std::vector<uint8_t> out;
    uint8_t* p = StartFatListInfo(&out, h, e, bytes, last);
    for (const FieldRecord& f : fields) {
        p = PutFieldHead(p, f.id, f.type, f.value.size());
        // An empty vector's data() may be null, which memcpy must not be given even for zero
        // bytes.
        if (!f.value.empty()) std::memcpy(p, f.value.data(), f.value.size());
        p += f.value.size();
    }
    return out;
}

void EncodeFatListTexts(std::vector<uint8_t>* out, const ObjDataHeader& h, const ListEntry& e,
                        const TextFieldView* fields, size_t n, bool last) {
    size_t bytes = 0;
    // Seven is the 6-byte field head plus the text's length byte: "Inbox" takes 12 bytes, and its
    // length word reads 5 + 1 + 2 = 8. The cut to 255 has to match the one in the loop below.
    for (size_t i = 0; i < n; ++i) bytes += 7 + std::min<size_t>(fields[i].size, 255);
    uint8_t* p = StartFatListInfo(out, h, e, bytes, last);
    for (size_t i = 0; i < n; ++i) {
        const size_t size = std::min<size_t>(fields[i].size, 255);
        p = PutFieldHead(p, fields[i].id, 0, size + 1);
        *p++ = static_cast<uint8_t>(size);
        if (size) std::memcpy(p, fields[i].text, size);
        p += size;
    }
}

std::vector<uint8_t> EncodeAttachment(const ObjDataHeader& h, const ListEntry& e, const std::string& name,
                                      uint32_t fileType, uint32_t creator) {
    std::vector<uint8_t> out = Header(h, 7, 132);
    PutEntryConverted(out.data() + 8, e);
    // With its length byte a 39-character name fills offsets 24 to 63, ending just before the file
    // type at 64.
    PutPString(out.data() + 24, name.substr(0, 39));
    PutBe32(out.data() + 64, fileType);
    PutBe32(out.data() + 68, creator);
    return out;
}

std::vector<uint8_t> EncodeHistory(const ObjDataHeader& h, uint8_t kind, uint32_t date, const std::string& name) {
    // The name ends at 15 plus its length, so the last 8 bytes of the record stay zero, as does
    // byte 9 after the kind.
    std::vector<uint8_t> out = Header(h, 21, 23 + std::min<size_t>(name.size(), 255));
    out[8] = kind;
    PutBe32(out.data() + 10, date);
    PutPString(out.data() + 14, name);
    return out;
}

std::vector<uint8_t> EncodeDirName(const ObjDataHeader& h, uint32_t nameField, const std::string& name) {
    // Three bytes of the name field (client order) at 8, the name at 11.
    std::vector<uint8_t> out = Header(h, 10, 21 + std::min<size_t>(name.size(), 255));
    // The top byte of nameField is not sent: 0x12345678 travels as 78 56 34.
    out[8] = static_cast<uint8_t>(nameField);
    out[9] = static_cast<uint8_t>(nameField >> 8);
    out[10] = static_cast<uint8_t>(nameField >> 16);
    PutPString(out.data() + 11, name);
    return out;
}

std::vector<uint8_t> EncodeUserCompact(const ObjDataHeader& h, const UserRecord& u) {
    size_t total = 0;
    for (const std::string& s : u.strings) total += std::min<size_t>(s.size(), 255);
    // 18 is the 14 bytes before the first string plus one length byte for each of the four; the
    // strings are packed without gaps.
    std::vector<uint8_t> out = Header(h, 11, 18 + total);
    out[8] = u.attributes;
    PutBe32(out.data() + 10, u.id);
    size_t at = 14;
    for (const std::string& s : u.strings) at += PutPString(out.data() + at, s);
    return out;
}

std::vector<uint8_t> EncodeUserFixed(const ObjDataHeader& h, const UserRecord& u) {
    // Each string has a fixed slot, and the distance to the next offset, less the length byte, is
    // its room: 28, 20, 21 and, up to the record's end at 250, 163 characters. PutPString does not
    // know these limits, so the strings have to fit already.
    static const size_t kAt[4] = {14, 43, 64, 86};
    std::vector<uint8_t> out = Header(h, 33, 250);
    out[8] = u.attributes;
    PutBe32(out.data() + 10, u.id);
    for (int i = 0; i < 4; ++i) PutPString(out.data() + kAt[i], u.strings[i]);
    return out;
}

std::vector<uint8_t> EncodeFatNames(const ObjDataHeader& h, uint16_t dataType, const std::vector<FatName>& names) {
    std::vector<uint8_t> out = Header(h, dataType, 10);
    PutBe16(out.data() + 8, static_cast<uint16_t>(names.size()));
    for (const FatName& n : names) {
        const size_t at = out.size();
        const bool full = (n.attributes & 0x100) != 0;
        // A full record with the name "Al" and 3 bytes of forms data takes 2 + 12 + 1 + 2 + 3 = 20
        // bytes; without bit 0x100 the same name takes 5. The resize may move the buffer, so p is
        // taken afresh after it.
        out.resize(at + 2 + (full ? 12 : 0) + 1 + std::min<size_t>(n.name.size(), 255) +
                   (full ? n.formsData.size() : 0));
        uint8_t* p = &out[at];
        PutLe16(p, n.attributes);
        p += 2;
        if (full) {
            // Byte order changes from field to field here: nameField and type go least significant
            // byte first, uniqueID and the forms length most significant first.
            PutLe32(p, n.nameField);
            PutBe32(p + 4, n.uniqueID);
            PutBe16(p + 8, static_cast<uint16_t>(n.formsData.size()));
            PutLe16(p + 10, n.type);
            p += 12;
        }
        p += PutPString(p, n.name);
        // The forms data follows the name although its length was sent before it, so p must
        // already have passed the name.
        if (full) std::copy(n.formsData.begin(), n.formsData.end(), p);
    }
    return out;
}

}  // namespace peer
