// Writing Windows bitmaps as QuickDraw pictures (version 2, one PixMap opcode),
// and the routines shared with the colour icon writer: fetching a bitmap as a
// DIB of at most 8 bits per pixel and ordering its used colours into a Mac
// colour table.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/tqtypes.h"
#include "platform/wingdi.h"

// Seed of the colour table of written pictures.
inline constexpr uint32_t kPictWriterSeed = 4647042;

// One colour table entry of a picture or icon, native order: pixel value and
// 16-bit components (the 8-bit value in the high byte).
struct tColorSpec {
    uint16_t value, red, green, blue;
};

// The bitmap as a bottom-up DIB of at most 8 bits per pixel, its colours
// fetched through `palette` (the program palette when null). The answer holds
// the rows; *header receives the header block with its colour table; both are
// freed by the caller with TQDisposPtr. Null on failure.
uint8_t* GetBitmapInfo(HBITMAP bitmap, HPALETTE palette, BITMAPINFOHEADER** header, int* rowBytes);

// Marks the colours the rows use and orders them: the used values from 255
// down to 0 get the new indices 0, 1, 2 ...; order[i] is the old value of new
// index i and map[old] = i. 1-bit pictures map 0 -> 1 and 1 -> 0. Answers the
// number of colours.
int ObtainColours(uint8_t map[256], uint8_t order[256], int rowBytes, int rows, const uint8_t* pixels, int bitCount);
// Writes the bottom-up rows top-down, translating pixels (1-bit bytes are
// inverted, nibbles and bytes go through the map).
void CopyColourBitmap(const uint8_t* pixels, uint8_t* output, int rowBytes, int rows, const uint8_t map[256],
                      int bitCount);
// Entry i gets value i and the colour of table entry order[i].
void CopyColourTable(const RGBQUAD* table, tColorSpec* output, int count, const uint8_t order[256]);
// The rows top-down, translated as CopyColourBitmap does, each packed behind
// its byte count (one byte when rowBytes <= 250, else a big-endian word).
// Answers the bytes written.
size_t PackAndFlipBmpBytes(const uint8_t* pixels, uint8_t* output, int rowBytes, int width, int rows,
                           const uint8_t map[256], int bitCount);
// PackBits with runs of at most 127 bytes; answers the bytes written (at most
// length + (length + 126) / 127).
size_t PackBits(const uint8_t* input, uint8_t* output, size_t length);
// One run: count > 0 a literal of `count` bytes, count < 0 a repeat of -count
// copies of input[0]. Answers the bytes written.
size_t FillDest(const uint8_t* input, uint8_t* output, int count);
// Colours of a DIB header: the colours-used field when set (info headers),
// else 2, 16 or 256 for 1, 4 or 8 bits, 0 for other depths.
int DibNumColors(const BITMAPINFOHEADER* header);
// Bytes of the header's colour table (3 per colour for a 12-byte core header).
int PaletteSize(const BITMAPINFOHEADER* header);

// The bitmap as PICT data (no file header), colours through `palette` (the
// program palette when null). 0 when the bitmap cannot be read or the handle
// cannot be had.
TQHandle BmpToMacPict(HBITMAP bitmap, HPALETTE palette);
