// Readers of the container formats the viewers take apart before decoding:
// the page table at the head of a DCX file (multi-page PCX) and the map of a
// Macintosh resource fork, where the sound viewer finds its 'snd ' resource.
// Both come from outside and check every offset and length against the data
// they were given: a damaged file is refused, never read past its end.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- DCX ----
inline constexpr uint32_t kDCXSignature = 987654321u;  // 0x3ADE68B1, little-endian
inline constexpr int32_t kDCXMaxPages = 1024;
inline constexpr int kErrDCXSignature = 4203;

// Reads the page offsets after the signature, at most 1024, up to the first 0
// or the end of the data: 0 with the offsets and their count; 4203 for a bad
// signature, no page, or a page offset that does not lie inside the data
// after the table's own bytes.
int ReadDCXPageTable(const uint8_t* data, size_t size, uint32_t* offsets, int32_t* count);
// The bytes of page `page`: from its offset to the next page's, the last to
// the end of the data; 0 bytes for a page outside the table or pages out of
// order.
void DCXPageExtent(const uint32_t* offsets, int32_t count, size_t size, int32_t page, size_t* start,
                   size_t* length);

// ---- Resource forks ----
inline constexpr uint32_t kSoundResType = 0x736E6420u;  // 'snd '

// Finds the first resource of `type` in a resource fork: 0 with the offset and
// length of its bytes inside the fork, -1 when the fork has none or its map is
// damaged (offsets or counts that lead outside the fork).
int FindResourceInFork(const uint8_t* fork, size_t size, uint32_t type, size_t* offset, size_t* length);
