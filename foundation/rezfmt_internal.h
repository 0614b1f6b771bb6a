// Layout constants and reference-word helpers shared by the resource-file modules.
#pragma once
#include <cstdint>

#include "foundation/byteorder.h"
#include "foundation/rezfmt.h"

namespace rezfmt {

inline constexpr int32_t kNewDataOffset = 256;
inline constexpr int32_t kHeaderSize = 16;
inline constexpr int32_t kMapHeaderSize = 30;
inline constexpr int32_t kCopyBufferSize = 10240;
inline constexpr uint32_t kMaxListOffset = 0xFFFF;    // 16-bit offsets in the map
inline constexpr uint32_t kMaxNameListSize = 0x7FFF;  // name offsets are signed 16-bit (-1 = none)
inline constexpr TQOSType kCharsetType = FourCC('T', 'Q', 'c', 's');

inline void CodeBytes(TQOSType type, uint8_t out[4]) { PutBE32(out, type); }

inline uint8_t Attr(const tResRef& r) { return static_cast<uint8_t>(r.attrOffset >> 24); }
inline uint32_t DataOff(const tResRef& r) { return r.attrOffset & 0xFFFFFF; }
inline void SetAttr(tResRef& r, uint8_t a) {
    r.attrOffset = (r.attrOffset & 0xFFFFFF) | (static_cast<uint32_t>(a) << 24);
}
inline void SetDataOff(tResRef& r, uint32_t off) { r.attrOffset = (r.attrOffset & 0xFF000000u) | (off & 0xFFFFFF); }

}  // namespace rezfmt
