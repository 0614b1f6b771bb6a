// Mac colour icons ('cicn' data, big-endian): the reader into an 8-bit
// CDIBitmap with a transparent colour, and the colour-table transfer that gives
// the selected, grey and darkened looks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/graphics/dibitmap.h"
#include "platform/wingdi.h"

// Layout of the 82-byte icon header.
inline constexpr size_t kCicnHeaderSize = 82;
// Icon state flags that change the colours.
inline constexpr int kCicnGrey = 0x03;
inline constexpr int kCicnDarken = 0x80;
inline constexpr int kCicnTint = 0x400;

// The parts of an icon record, every one checked to lie inside the data.
struct tCicnParts {
    int32_t width, height, bits;
    int64_t rowBytes, maskRowBytes, maskRows;
    int64_t top, left, maskTop, maskLeft;  // pixel map and mask bounds' corners
    int32_t entries;
    const uint8_t* mask;
    const uint8_t* table;  // entries of 8 bytes
    const uint8_t* pixels;
};
// False for an empty picture, a pixel size other than 1, 2, 4 and 8, a table
// size outside 1..256 or parts past the end of the data.
bool ParseCicn(const uint8_t* data, size_t length, tCicnParts* parts);
// Whether the mask makes pixel (x, y) of the picture opaque.
bool CicnOpaque(const tCicnParts& parts, int64_t x, int64_t y);
// Pixel value at (x, y).
uint8_t CicnPixel(const tCicnParts& parts, int64_t x, int64_t y);

// The icon as an 8-bit picture: entry 0 is the transparent colour (192, 192,
// 192, made unique), the icon's colours follow. 0, 4202 (no memory) or 4203
// (not a usable icon).
int Cicn2Image(const uint8_t* data, size_t length, CDIBitmap* bitmap);

// One colour-table entry of an icon: its pixel value and 8-bit components.
struct tCicnColour {
    uint16_t value;
    uint8_t red, green, blue;
};

// Applies the state flags' looks to each entry and stores it at the slot of
// its pixel value in `table` (`slots` entries; values outside are ignored).
// In palette mode the slot holds a 16-bit palette index instead of an RGBQUAD.
void TransferColours(bool paletteMode, int stateFlags, int entries, RGBQUAD* table, int slots,
                     const tCicnColour* colours);

// The icon as GIF data: read with Cicn2Image, every pixel cleared to the
// transparent index unless `keepPixels`, scaled keeping its aspect when width
// and height are both non-zero; the final size comes back through them. 0 when
// the icon cannot be read or written.
TQHandle CICN2GIF(TQHandle icon, int32_t& width, int32_t& height, bool keepPixels);

// Which bitmaps MacCIconToBmp makes (bits may be combined).
enum tMaskType : int { kMaskTypeColour = 1, kMaskTypeMask = 2, kMaskTypeOneBit = 4 };

// The bitmaps of an icon; null where not asked for or not made. The caller
// deletes them.
struct HICONANDMASK {
    HBITMAP mask;    // 1 marks a transparent pixel
    HBITMAP colour;  // the colour image with the state's looks
    HBITMAP oneBit;  // the one-bit image, inverted as the mask is
};

// Reads the icon into bitmaps compatible with the context: the colour image
// (1- and 2-bit icons widened to 4 bits; colours through the program palette
// on a screen of 8 bits or fewer), the mask and the one-bit image. When any
// bitmap asked for cannot be made, none is returned.
HICONANDMASK MacCIconToBmp(TQHandle icon, HDC dc, int stateFlags, int maskType);

// Draws the icon transparently into the context with the state's looks:
// centred where the rect is larger than the icon, else fitted to the rect.
// Non-zero when drawn; flags 4 draw the embossed look.
int TQDrawMacCIcon(const RECT* rect, TQHandle icon, HDC dc, int flags);
// The drawing layer's colour icon hook: the icon into gDC.
int TQDrawColourIcon(TQHandle icon, const RECT* rect, int flags);
// Frees the decoded icons TQDrawMacCIcon keeps for drawing again.
void TQForgetDecodedIcons();

// A colour icon of the bitmap (at most 8 bits per pixel, colours through
// `palette`, the program palette when null): opaque, its one-bit image black.
// The 'cicn' data, or 0 when the bitmap cannot be read or no memory is had.
TQHandle BmpToMacCIcon(HBITMAP bitmap, HPALETTE palette);

// The embossed (disabled) look of the icon's one-bit image, at the rect's
// top-left, cut to the rect; 1 when drawn.
int TQDrawEmbossed(const RECT* rect, TQHandle icon, HDC dc);
// A colour bitmap of the one-bit bitmap's size on the button face (or the form
// background), with the highlight and shadow colours of the embossed look.
HBITMAP CreateDisabledBitmap(HBITMAP oneBit, const RECT* unused);
