// Windows bitmaps: BMP files and packed DIBs (clipboard form) read into a
// CDIBitmap, and BMP files written from one.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/graphics/dibitmap.h"

// What the parser found in BMP data; every pointer lies inside the data given.
struct tDIBInfo {
    const uint8_t* header = nullptr;      // BITMAPINFOHEADER or BITMAPCOREHEADER
    const uint8_t* pixels = nullptr;      // the first stored row
    const uint8_t* colourTable = nullptr; // colour table, or the three masks of a 16/32-bit picture; null when neither applies
    int32_t width = 0;
    int32_t height = 0;
    int32_t colourEntries = 0;
    int16_t entrySize = 0;                // 4 for RGBQUAD, 3 for RGBTRIPLE
    uint16_t bitsPerPixel = 0;
    bool topDown = false;
    uint32_t compression = 0;
    uint32_t headerSize = 0;
    uint32_t pixelOffset = 0;            // from the start of the data
    uint32_t masks[3] = {0, 0, 0};       // red, green, blue of 16-bit pictures
};

// 0, or -1 for data that is not a BMP file or packed DIB this program reads.
int ExtractBMPInfo(tDIBInfo* info, const uint8_t* data, uint32_t length);
// 0, 4202 (no memory) or 4203 (malformed or unsupported data).
int BMP2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap);
// A handle holding a BMP file of the picture, or 0.
TQHandle Image2Bmp(CDIBitmap* bitmap);
