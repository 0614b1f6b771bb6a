// JPEG (JFIF) pictures through libjpeg, from and to memory.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/graphics/dibitmap.h"

// A handle of JPEG data from a 32-bit picture, or 0. Quality is held to
// 25..100. `message` (of `messageSize` bytes, may be null) receives a status text.
TQHandle Image2JPEG(CDIBitmap* bitmap, int quality, char* message, size_t messageSize, int optimise);
// 0, 4203 (size out of range) or -1 (libjpeg failed or an unsupported colour
// model); `message` receives a status text.
int JPEG2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap, char* message, size_t messageSize);
