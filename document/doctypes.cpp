#include "document/doctypes.h"

namespace {
constexpr uint32_t Code(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}
constexpr uint32_t kCodes[] = {
    Code("NULL"), Code("hfs "), Code("QVdr"), Code("QVcf"), Code("QVms"), Code("TEXT"), Code("txt "),
    Code("PICT"), Code("cicn"), Code("snd "), Code("BMPf"), Code("WAVE"), Code("RTF "), Code("TQST"),
    Code("styl"), Code("URLp"), Code("QVpt"), Code("QVfl"), Code("QVfo"), Code("URLn"), Code("QVfc"),
    Code("QVbf"), Code("QVtp"), Code("GIFf"), Code("PNGf"),
};
}  // namespace

uint32_t DocDropTypeCode(int32_t type) {
    if (type < 0 || type >= int32_t(sizeof kCodes / sizeof kCodes[0])) return 0;
    return kCodes[type];
}
