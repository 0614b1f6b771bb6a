// PNG pictures through libpng, from and to memory.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/graphics/dibitmap.h"

// A handle of PNG data (palette colour type, bit depth by colour count), or 0.
// 32-bit pictures are refused (reduce them to 8 bits first).
TQHandle Image2PNG(CDIBitmap* bitmap);
// 0, 4202 (no memory for the pixels), 4203 (size out of range, or rows wider
// than the bitmap) or -1 (libpng failed: damaged or truncated data).
int PNG2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap);
