// Fuzz target for keyword records: the input is keyword text, parsed into a
// record through a table of every field kind (with and without escapes, and value
// by value to a callback). No field may be written past its size, and string
// fields must hold at most their maximum. The escape helpers must turn what they
// wrote back into what they were given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/keywords.h"

namespace {

struct Record {
    int16_t shortValue;
    int32_t longValue;
    unsigned char name[1 + 11];
    unsigned char tiny[1 + 1];
    unsigned char empty[1];
};

const tKeyWordList kTable[] = {
    {"SHORT", kKWShort, offsetof(Record, shortValue), 0, 1},
    {"LONG", kKWLong, offsetof(Record, longValue), 0, 2},
    {"NAME", kKWString, offsetof(Record, name), 11, 3},
    {"TINY", kKWString, offsetof(Record, tiny), 1, 4},
    {"EMPTY", kKWString, offsetof(Record, empty), 0, 5},
    {"OTHER", 7, 0, 0, 6},
    {"", 0, 0, 0, 0},
};

void Check(int16_t, int16_t kind, ConstStringPtr value) {
    if (kind == kKWString && value[0] > 255) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 20000) return 0;
    const std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first NUL
    for (bool escapes : {false, true}) {
        // The record sits in a block of its own size, so that a write past it shows.
        Record* record = static_cast<Record*>(std::calloc(1, sizeof(Record)));
        KWStrToStruct(text.c_str(), kTable, record, escapes, nullptr);
        if (record->name[0] > 11 || record->tiny[0] > 1 || record->empty[0] > 0) std::abort();
        std::free(record);
        KWStrToStruct(text.c_str(), kTable, nullptr, escapes, Check);
    }
    // Escapes out and back: what CopyWithEscapes writes, SubstituteEscapes reads back.
    const std::string line = text.substr(0, 200);
    if (line.find('\\') == std::string::npos) {
        char escaped[401];
        CopyWithEscapes(escaped, line.c_str(), 400);
        char back[401];
        SubstituteEscapes(back, escaped, 400);
        if (std::strcmp(back, line.c_str()) != 0) std::abort();
    }
    return 0;
}
