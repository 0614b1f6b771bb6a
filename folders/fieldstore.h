// The folder's stored field data as the folder window keeps it: the last value
// the server sent (or the window put there) for each field id, with its value
// type. The split (1101) and each pane's layout blob and display properties
// (13000/13100 + property id) are read from here.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace folders {

struct tFieldValue {
    int16_t type = 0;
    std::vector<uint8_t> bytes;  // host order for numbers; raw for blobs and text
};

class CFieldStore {
public:
    // Takes a value as the object hands it on: the type word first (host
    // order), then the value.
    void TakeFromObject(int fieldID, const uint8_t* value, int32_t length);
    void Set(int fieldID, int16_t type, const void* bytes, int32_t length);
    void SetLong(int fieldID, int32_t value);
    const tFieldValue* Find(int fieldID) const;
    // A number field (types 6, 7 and 14) as a 32-bit value; none otherwise.
    std::optional<int32_t> GetLong(int fieldID) const;
    bool Empty() const { return fFields.empty(); }
    size_t Count() const { return fFields.size(); }

private:
    std::map<int, tFieldValue> fFields;
};

}  // namespace folders
