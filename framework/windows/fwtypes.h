// Small value types shared by the windows, views and command handlers.
#pragma once

#include <cstdint>

#include "platform/wintypes.h"

// A point, both coordinates 32-bit.
struct TQPoint {
    int32_t x;
    int32_t y;
};

// A colour: red, green, blue and a zero byte.
struct TQRGBColour {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
    uint8_t zero;
};

// The long colour form 0xRRGGBBxx and back.
inline TQRGBColour LongToTQColour(uint32_t value) {
    return TQRGBColour{static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                       static_cast<uint8_t>(value >> 8), 0};
}
inline uint32_t TQColourToLong(TQRGBColour c) {
    return (static_cast<uint32_t>(c.red) << 24) | (static_cast<uint32_t>(c.green) << 16) |
           (static_cast<uint32_t>(c.blue) << 8);
}

// Face flags of a text style.
enum : uint8_t {
    kFaceBold = 0x01,
    kFaceItalic = 0x02,
    kFaceUnderline = 0x04,
    kFaceLiteralHTML = 0x08,
    kFaceQuoted = 0x20,
};

// A text style: font id, face flags, size in points and colour.
struct TQTextStyle {
    int16_t fontID;
    uint8_t face;
    int16_t size;
    TQRGBColour colour;
};

// What DoStyle changes.
enum : int {
    kStyleFont = 0x01,
    kStyleFace = 0x02,
    kStyleSize = 0x04,
    kStyleColour = 0x08,
    kStyleSizeStep = 0x10,
    kStyleToggleFace = 0x20,
};

// The event being handled.
struct tTQEvent {
    long when;  // ticks
    TQPoint where;
    int control;
    int shift;
    int rightButton;
};

// A rectangle in the 16-bit order top, left, bottom, right.
struct MacRect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// Moves a rectangle by (dx, dy).
inline void MoveRect(RECT* r, int dx, int dy) {
    r->left += dx;
    r->right += dx;
    r->top += dy;
    r->bottom += dy;
}
