/*
 * Turns a drop data type number into its four-character code by direct table lookup, answering 0
 * for numbers outside the table.
 */
#include "document/doctypes.h"

namespace {
constexpr uint32_t TypeCode(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}
// The index is the drop data type itself, so the order of entries matters: type 3 finds QVcf, and
// 24 is the last type with a code.
constexpr uint32_t kCodes[] = {
    TypeCode("NULL"), TypeCode("hfs "), TypeCode("QVdr"), TypeCode("QVcf"), TypeCode("QVms"), TypeCode("TEXT"), TypeCode("txt "),
    TypeCode("PICT"), TypeCode("cicn"), TypeCode("snd "), TypeCode("BMPf"), TypeCode("WAVE"), TypeCode("RTF "), TypeCode("TQST"),
    TypeCode("styl"), TypeCode("URLp"), TypeCode("QVpt"), TypeCode("QVfl"), TypeCode("QVfo"), TypeCode("URLn"), TypeCode("QVfc"),
    TypeCode("QVbf"), TypeCode("QVtp"), TypeCode("GIFf"), TypeCode("PNGf"),
};
}  // namespace

uint32_t DocDropTypeCode(int32_t type) {
    if (type < 0 || type >= int32_t(sizeof kCodes / sizeof kCodes[0])) return 0;
    return kCodes[type];
}
