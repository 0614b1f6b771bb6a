#include "objects/viewerformats.h"

namespace {

uint32_t LE32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
uint32_t BE32(const uint8_t* p) { return uint32_t(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3]; }
uint32_t BE24(const uint8_t* p) { return uint32_t(p[0]) << 16 | p[1] << 8 | p[2]; }
uint16_t BE16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Whether [at, at + n) lies inside a block of `size` bytes.
bool Inside(uint64_t at, uint64_t n, size_t size) { return at <= size && n <= size - at; }

}  // namespace

int ReadDCXPageTable(const uint8_t* data, size_t size, uint32_t* offsets, int32_t* count) {
    *count = 0;
    if (!data || size < 4 || LE32(data) != kDCXSignature) return kErrDCXSignature;
    int32_t n = 0;
    size_t at = 4;
    while (n < kDCXMaxPages && at + 4 <= size) {
        const uint32_t offset = LE32(data + at);
        if (offset == 0) break;
        offsets[n++] = offset;
        at += 4;
    }
    // A page starts after the signature and the entries read, inside the data.
    for (int32_t i = 0; i < n; ++i)
        if (offsets[i] < at || offsets[i] >= size) return kErrDCXSignature;
    if (n == 0) return kErrDCXSignature;
    *count = n;
    return 0;
}

void DCXPageExtent(const uint32_t* offsets, int32_t count, size_t size, int32_t page, size_t* start,
                   size_t* length) {
    *start = 0;
    *length = 0;
    if (page < 0 || page >= count || offsets[page] >= size) return;
    const size_t from = offsets[page];
    size_t to = page + 1 < count ? offsets[page + 1] : size;
    if (to > size) to = size;
    if (to <= from) return;
    *start = from;
    *length = to - from;
}

int FindResourceInFork(const uint8_t* fork, size_t size, uint32_t type, size_t* offset, size_t* length) {
    *offset = 0;
    *length = 0;
    // Header: data offset, map offset (and their lengths), big-endian.
    if (!fork || size < 16) return -1;
    const uint32_t dataOffset = BE32(fork);
    const uint32_t mapOffset = BE32(fork + 4);
    // The map: 24 bytes of copies and attributes, then the type list's offset
    // (from the map) at 24 and the name list's at 26.
    if (!Inside(mapOffset, 28, size)) return -1;
    const uint64_t typeList = uint64_t(mapOffset) + BE16(fork + mapOffset + 24);
    if (!Inside(typeList, 2, size)) return -1;
    const int32_t types = BE16(fork + typeList) + 1;
    if (BE16(fork + typeList) == 0xFFFF) return -1;
    for (int32_t i = 0; i < types; ++i) {
        const uint64_t entry = typeList + 2 + uint64_t(i) * 8;
        if (!Inside(entry, 8, size)) return -1;
        if (BE32(fork + entry) != type) continue;
        // The first reference of the type: id, name offset, attributes and a
        // 24-bit offset of the data from the data area, handle.
        const uint64_t reference = typeList + BE16(fork + entry + 6);
        if (!Inside(reference, 12, size)) return -1;
        const uint64_t at = uint64_t(dataOffset) + BE24(fork + reference + 5);
        if (!Inside(at, 4, size)) return -1;
        const uint32_t n = BE32(fork + at);
        if (!Inside(at + 4, n, size)) return -1;
        *offset = static_cast<size_t>(at + 4);
        *length = n;
        return 0;
    }
    return -1;
}
