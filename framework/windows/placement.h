// Window placements: where each kind of window was, by a 16-bit window key (a
// window's view id, 32000 for the main frame, form id + 1000 for form dialogs).
// A table of 100 entries kept in memory while the program runs and stored whole
// as resource 'Wpla' 129 of the local preferences file: key, reserved field, the
// rectangle and the value big-endian, the flags little-endian.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/wintypes.h"

// A rectangle as four signed 16-bit values in the order top, left, bottom, right.
struct tShortPlaceRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;

    // To a 32-bit rectangle (sign-extended) and back (cut to 16 bits).
    void GetRect(RECT* r) const;
    void SetRect(const RECT* r);
};

#pragma pack(push, 2)
struct tPlaceEntry {
    int16_t key;  // -1: free
    int16_t reserved;
    tShortPlaceRect rect;
    int32_t value;
    uint16_t flags;
};
#pragma pack(pop)
static_assert(sizeof(tPlaceEntry) == 18, "a placement entry is 18 bytes");

inline constexpr int kPlaceTableEntries = 100;
inline constexpr size_t kPlaceTableBytes = kPlaceTableEntries * sizeof(tPlaceEntry);  // 1800
inline constexpr int16_t kFramePlacementKey = 32000;
inline constexpr int16_t kPlacementResID = 129;

// Flag bits of an entry as the table was last written.
enum : uint16_t {
    kPlaceOpen = 0x8000,
    kPlaceMinimized = 0x4000,
    kPlaceMaximized = 0x2000,
    kPlaceCarried = 0x1FFF,  // kept as they are
};

extern tPlaceEntry PlaceTable[kPlaceTableEntries];

// Every byte 0xFF: all entries free.
void InitPlaceTable();
// The first entry with the key, null when none.
tPlaceEntry* SearchPlaceTable(int16_t key);

// The table in its stored byte order, and back. A stored form shorter than the
// table fills whole entries only; the rest stay free.
void PlaceTableToStored(uint8_t out[kPlaceTableBytes]);
void PlaceTableFromStored(const uint8_t* stored, size_t length);

// Up to `count` comma-separated decimal numbers of `text` (each read as atoi
// would: not a number gives 0) into values; the number stored.
int16_t StringToIntArray(const char* text, int16_t* values, int16_t count);
// The values as signed decimal numbers separated by "," into text, at most
// `size` characters appended in all (text must hold size + 1 bytes). 0.
int16_t IntArrayToString(const int16_t* values, int16_t count, char* text, int16_t size);
