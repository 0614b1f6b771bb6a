// PCX (run-length coded Paintbrush) pictures.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/graphics/dibitmap.h"

// Run-length codes `length` bytes of `line` into `output` (room for 2 x length
// bytes); answers the number of bytes written.
int32_t Encode(const uint8_t* line, uint8_t* output, int32_t length);
// Decodes one line of `length` bytes from *cursor, reading no further than
// `end`, and advances the cursor. Bytes the data does not supply stay as they were.
bool DecodePCX(const uint8_t** cursor, const uint8_t* end, uint8_t* line, int32_t length);
// 0, 4202 (no memory), 4203 (size out of range) or -1 (not a PCX, bad plane layout).
int PCX2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap);
// A handle holding a PCX file of a 1- or 8-bit picture, or 0.
TQHandle Image2PCX(CDIBitmap* bitmap);
