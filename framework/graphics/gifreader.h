// The GIF reader: the first picture of a GIF file (87a or 89a, interlaced or
// not) into an 8-bit palettized bitmap the size of the logical screen, through
// giflib. The colour a graphic control extension names as transparent becomes
// the bitmap's transparent index.
#pragma once

#include <cstdint>

#include "framework/graphics/dibitmap.h"

// 0, 4202 (no memory) or 4203 (malformed, unsupported or oversized data).
int GIF2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap);
