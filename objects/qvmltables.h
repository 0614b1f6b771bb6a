// The name tables QVML files are written and read with: element names,
// attribute names, field value types, field names usable as ids and the
// object types by number. A table ends with a row without a name.
#pragma once

#include <cstdint>

struct tMap {
    const char* name;
    int32_t value;
};

enum : int32_t {
    kQVMLTagRoot = -1,      // "quenvar"
    kQVMLTagObject = -2,    // "qvobject"
    kQVMLTagField = -3,     // "field"
};

enum : int32_t { kQVMLAttrObjType = 1, kQVMLAttrObjName = 2, kQVMLAttrFormID = 3, kQVMLAttrID = 4, kQVMLAttrName = 5,
                 kQVMLAttrType = 6, kQVMLAttrIndex = 7 };

// The message body's field: text, which a file may carry as base64 when it
// holds control bytes XML cannot.
inline constexpr int32_t kQVMLBodyField = 43;

// Field value types (also the data types of the records an import yields).
enum : int32_t { kQVMLText = 1, kQVMLNumber = 2, kQVMLBinary = 3 };

extern const tMap QVMLTagMap[];
extern const tMap QVMLTagAttrsMap[];
extern const tMap QVMLFldTypeMap[];
extern const tMap QVMLFldIDMap[];
extern const tMap QVMLObjTypeMap[];

// The first row's name with that value, or "".
const char* MapIntToStr(int32_t value, const tMap* table);
// The value of the row whose name matches without regard to case, or -1.
int32_t LookupStr(const char* name, const tMap* table);
// The field id an element of its own stands for (7, 9, 11, 30, 43), else 0.
int32_t TagToFldID(int32_t tagValue);
