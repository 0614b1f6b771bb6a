// The peer's own codec of the object-data records (reply 8) that describe list
// rows, written from the byte layouts: plain rows (data type 1), fat list info
// (44), attachments (7), history entries (21), directory names (10), users (11
// compacted, 33 fixed), fat names (4, 5, 14, 34, 55, 56) and the field records
// inside them. Numbers the link converts travel most significant byte first;
// the status word's two bytes, a name record's flags, id and type, and a
// directory-name field travel in the client's order (least significant first).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace peer {

// The 16-byte list entry.
struct ListEntry {
    uint8_t type = 0;
    uint8_t subType = 0;
    uint32_t date = 0;
    uint16_t status = 0;
    int16_t h = 0;
    int16_t v = 0;
    int16_t icon = 0;
    int16_t sizeWord = 0;
};

// One field record: {id, length L = value + 2, type, value}, all big-endian.
struct FieldRecord {
    int16_t id = 0;
    uint16_t type = 0;
    std::vector<uint8_t> value;
};
FieldRecord TextField(int16_t id, const std::string& text);   // type 0, length byte first
FieldRecord LongField(int16_t id, int32_t value);              // type 14
FieldRecord ShortField(int16_t id, int16_t value);             // type 7
FieldRecord BytesField(int16_t id, const std::vector<uint8_t>& bytes);  // type 122
std::vector<uint8_t> EncodeFields(const std::vector<FieldRecord>& fields);
// Reads field records back; false when one runs past the data.
bool DecodeFields(const uint8_t* p, size_t n, std::vector<FieldRecord>* out);

// Every encoder answers the wire payload of reply 8.
struct ObjDataHeader {
    int16_t objID = 0;
    int16_t index = 0;
};

std::vector<uint8_t> EncodePlainRow(const ObjDataHeader& h, const ListEntry& e, const std::string& objName,
                                    const std::string& name);
// Field 2 with the entry, then the fields; `last` sets bit 15 of the length word.
std::vector<uint8_t> EncodeFatListInfo(const ObjDataHeader& h, const ListEntry& e,
                                       const std::vector<FieldRecord>& fields, bool last = true);
// The same with text fields only (type 0, length byte first) into out, whose
// memory serves record after record.
struct TextFieldView {
    int16_t id = 0;
    const char* text = nullptr;
    size_t size = 0;
};
void EncodeFatListTexts(std::vector<uint8_t>* out, const ObjDataHeader& h, const ListEntry& e,
                        const TextFieldView* fields, size_t n, bool last = true);
std::vector<uint8_t> EncodeAttachment(const ObjDataHeader& h, const ListEntry& e, const std::string& name,
                                      uint32_t fileType, uint32_t creator);
std::vector<uint8_t> EncodeHistory(const ObjDataHeader& h, uint8_t kind, uint32_t date, const std::string& name);
std::vector<uint8_t> EncodeDirName(const ObjDataHeader& h, uint32_t nameField, const std::string& name);

struct UserRecord {
    uint8_t attributes = 0;
    uint32_t id = 0;
    std::string strings[4];
};
std::vector<uint8_t> EncodeUserCompact(const ObjDataHeader& h, const UserRecord& u);  // data type 11
std::vector<uint8_t> EncodeUserFixed(const ObjDataHeader& h, const UserRecord& u);    // data type 33

struct FatName {
    uint16_t attributes = 0x100;  // 0x100: a full record
    uint32_t nameField = 0;
    uint32_t uniqueID = 0;
    uint16_t type = 0;
    std::string name;
    std::vector<uint8_t> formsData;
};
std::vector<uint8_t> EncodeFatNames(const ObjDataHeader& h, uint16_t dataType, const std::vector<FatName>& names);

}  // namespace peer
