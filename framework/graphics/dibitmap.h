// The in-memory picture every codec reads into and writes from: top-down rows
// in one of three pixel formats (1 bit, 8-bit palettized, 32-bit colour) with a
// 256-entry colour table, and the picture operations the program needs (pixel
// cursor, palette compaction, quarter turns, flips, clipping, scaling, overlays,
// format conversions with octree quantisation and dithering, blits to a DC).
#pragma once

#include <cstdint>

#include "platform/wingdi.h"

// Pixel formats.
enum tTQPixelFormat : int32_t {
    kTQPixel1Bit = 0,
    kTQPixel8Bit = 1,
    kTQPixel32Bit = 2,
};

// One colour table entry.
struct _RGBColorTable {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};

// Text rendered into a monochrome bitmap: rows of `bytesPerRow` bytes, the
// leftmost pixel in the top bit; `bits` is a plain block owned by the receiver.
struct tTQBmpInfo {
    int32_t height;
    int32_t width;
    int32_t bytesPerRow;
    uint8_t* bits;
};

// Largest picture any reader accepts: each side 1..32,767 pixels and at most
// 2^28 pixels in all (size arithmetic in 64 bits).
inline constexpr int32_t kTQMaxPictureSide = 32767;
inline constexpr int64_t kTQMaxPicturePixels = int64_t(1) << 28;
// The pixel limit in force (tests and fuzzing lower it to keep allocations small).
extern int64_t gTQPicturePixelLimit;
// True when a picture of this size may be made.
bool TQPictureSizeOK(int64_t width, int64_t height);

class CDIBitmap {
public:
    CDIBitmap();
    CDIBitmap(int32_t width, int32_t height);
    ~CDIBitmap();
    CDIBitmap(const CDIBitmap&) = delete;
    CDIBitmap& operator=(const CDIBitmap&) = delete;

    void CommonConstructor();
    // Makes a new, uncleared pixel block; non-zero on success, 0 for an unknown
    // format, a size outside the limits or no memory (the old block is then kept).
    int AllocatePixels(int32_t width, int32_t height, tTQPixelFormat format);
    void ClearPixels();
    uint8_t* GetRowPtr(int32_t row) const;

    int32_t GetWidth() const { return mWidth; }
    int32_t GetHeight() const { return mHeight; }
    tTQPixelFormat GetPixelFormat() const { return mFormat; }
    int32_t GetRowBytes() const { return mRowBytes; }
    int32_t GetBitsPerPixel() const { return mBitsPerPixel; }
    int32_t GetPixelBlockSize() const { return mPixelSize; }
    uint8_t* GetPixels() const { return mPixels; }

    // Colour table.
    int32_t GetColourCount() const { return mColourCount; }
    void SetColourCount(int32_t count) { mColourCount = count < 0 ? 0 : (count > 256 ? 256 : count); }
    const _RGBColorTable* GetColourTable() const { return mColourTable; }
    void SetColourEntry(int index, uint8_t red, uint8_t green, uint8_t blue);
    void InitColourTableToGrayRamp(int bits);
    void InitColourTableToRainbow();
    static uint8_t LocateRainbowColour(const _RGBColorTable& colour);
    int Normalize();

    int32_t GetTransparentIndex() const { return mTransparentIndex; }
    void SetTransparentIndex(int32_t index) { mTransparentIndex = index; }
    // The colour shown as transparent after an 8-bit picture was made 32-bit;
    // false when no colour is transparent.
    bool GetTransparentColour(_RGBColorTable* colour) const;
    int32_t IsGrey() const { return mGrey; }
    void SetGrey(int32_t grey) { mGrey = grey; }

    // Pixel access; each answers 1, or 0 without effect outside the picture or
    // for another format.
    int GetPixel(int32_t x, int32_t y, int& bit) const;
    int SetPixel(int32_t x, int32_t y, int bit);
    int GetPixel(int32_t x, int32_t y, uint8_t& index) const;
    int SetPixel(int32_t x, int32_t y, uint8_t index);
    int GetPixel(int32_t x, int32_t y, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const;
    int SetPixel(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);
    int GetPixel(int32_t x, int32_t y, uint32_t& value) const;
    int SetPixel(int32_t x, int32_t y, uint32_t value);
    uint8_t GetPixelsAverageValue(const uint8_t* rowPtr, int32_t rows, int32_t firstColumn, int32_t columns) const;
    uint8_t GetPixelsAverageValue(int32_t row, int32_t rows, int32_t firstColumn, int32_t columns) const;

    // Pixel cursor over 8-bit pictures, row by row.
    void ResetNextPixel() { mCursorX = mCursorY = 0; }
    int NextPixel(uint8_t& pixel);

    // Whole-picture transformations: 1, or 0 (picture unchanged) when memory
    // runs out or the format does not fit.
    int RotateImage90();
    int RotateImage180();
    int RotateImage270();
    int RotateImage(double angle);
    int FlipImage();
    int MirrorImage();
    int ConvertToNewPixelFormat(tTQPixelFormat target);
    int Convert1BitTo8BitGrayFormat();
    int Covert8BitToARGBFormat();
    int QuantizeTo8BitPalettized();
    int QuantizeTo1BitMonochrome();
    int Quantize8bitGrayTo1BitMonochrome();
    double GetLumenValue(int index) const;
    unsigned GetRGBColorCount(unsigned limit) const;
    int MakeClip(CDIBitmap* source, const RECT& rect, int toGrey);
    int PutOverLay(int32_t x, int32_t y, CDIBitmap* overlay);
    int ScaleImage(int32_t newWidth, int32_t newHeight, int keepAspect);
    int Text(int32_t x, int32_t y, const char* text, int length, int extra);
    static int GetBmpImage(const char* text, int length, int extra, int32_t& width, int32_t& height,
                           tTQBmpInfo& info);
    static int TextSize(const char* text, int length, int extra, int32_t& width, int32_t& height);

private:
    void ExchangeDataMemory(CDIBitmap& other);
    int ScaleGreyBoxes(CDIBitmap& out, int32_t x0, int32_t x1, int32_t y0, int32_t y1, float xStep, float yStep);
    int ScaleBitBoxes(CDIBitmap& out, int32_t x0, int32_t x1, int32_t y0, int32_t y1, float xStep, float yStep);

    int32_t mWidth;
    int32_t mHeight;
    tTQPixelFormat mFormat;
    int32_t mRowBytes;
    uint8_t* mPixels;
    int32_t mPixelSize;
    int32_t mBitsPerPixel;
    int32_t mColourCount;
    _RGBColorTable mColourTable[256];
    int32_t mTransparentIndex;
    _RGBColorTable mTransparentColour;
    bool mHasTransparentColour;
    int32_t mGrey;
    int32_t mCursorX;
    int32_t mCursorY;
};

// A BITMAPINFO for the bitmap (header and 256 colours for 1- and 8-bit
// pictures); a plain block the caller frees with TQDisposPtr, null without memory.
BITMAPINFO* MakeBitmapInfo(const CDIBitmap* bitmap);
int BlitToDC(HDC dc, int x, int y, const CDIBitmap* bitmap);
void BlitToScreen(int x, int y, const CDIBitmap* bitmap);
int StretchToScreen(const RECT& rect, const CDIBitmap* bitmap);
int WinBitmapToDIBitmap(HBITMAP bitmap, HPALETTE palette, CDIBitmap* out);
