#include "foundation/lptranslate.h"

#include <cstring>

#include "foundation/charsets.h"

uint16_t TQTranslate(StringPtr text, uint16_t fromCharset, uint16_t toCharset) {
    if (!text) return 0;
    const uint16_t length = text[0];
    // The translator reads the source while it writes the destination: it
    // gets a copy of the bytes, and the string's own bytes as the room.
    unsigned char source[256];
    std::memcpy(source, text + 1, length);
    uint16_t room = length;
    TQTranslate(source, length, fromCharset, text + 1, &room, toCharset, kEOLUntouched);
    return room;
}
