// Mac cursors ('CURS' resources): 16 x 16 image and mask bits, big-endian.
#pragma once

#include <cstdint>

#include "framework/graphics/dibitmap.h"

// 0, 4202 (no memory) or 4203 (fewer than the 64 bytes of image and mask).
int Cursor2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap);
