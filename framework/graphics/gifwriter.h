// GIF writers. The run-length writer (format 1) codes only literal pixels, clear
// codes and codes of a growing table of runs of one pixel value, so every GIF
// decoder reads it without the writer keeping an LZW string table. The LZW
// writer (format 2) is a classic hashed-table LZW coder.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/graphicsconv.h"

// Bits per pixel of a GIF colour table holding `colours` entries (0 above 256).
int colorstobpp(int colours);

// The run-length GIF coder. A subclass supplies the pixels, in the order they
// are to be stored, and takes the bytes of the file.
class CRleGif {
public:
    virtual ~CRleGif() = default;
    // The next pixel value, or -1 at the end of the picture.
    virtual int NextPixel() = 0;
    virtual void PutBytes(const void* bytes, uint32_t length) = 0;

    // Writes the whole file. GIF89a with a graphic control extension naming
    // `transparent` when it is 0 or more, else GIF87a.
    void GIFEncode(int width, int height, int interlace, int background, int transparent, int bitsPerPixel,
                   const _RGBColorTable* colours);
    // Formats `value` as `digits` base-2 digits in groups of four (tracing aid).
    static const char* binformat(unsigned value, int digits);

private:
    void compress(int initialBits);
    void did_clear();
    void output(int code);
    void output_plain(int code);
    void output_flush();
    void block_out(uint8_t byte);
    void write_block();
    void reset_out_clear();
    void rl_flush();
    void rl_flush_fromclear(int count);
    void rl_flush_clearorrep(int count);
    void rl_flush_withtable(int count);
    int compute_triangle_count(unsigned count, unsigned nrepcodes) const;

    // Run state.
    int rl_pixel = 0;
    int rl_basecode = 0;
    int rl_count = 0;
    int rl_table_pixel = 0;
    int rl_table_max = 0;
    bool just_cleared = false;
    // Output state.
    int out_bits = 0;
    int out_bits_init = 0;
    int out_count = 0;
    int out_bump = 0;
    int out_bump_init = 0;
    int out_clear = 0;
    int out_clear_init = 0;
    int max_ocodes = 0;
    int code_clear = 0;
    int code_eof = 0;
    uint32_t obuf = 0;
    int obits = 0;
    uint8_t oblock[256] = {};
    int oblen = 0;
};

// The run-length writer over a bitmap and an image writer.
class CImg2Gif : public CRleGif {
public:
    CImg2Gif(CDIBitmap* bitmap, CImageWriter* writer) : mBitmap(bitmap), mWriter(writer) {}
    int NextPixel() override;
    void PutBytes(const void* bytes, uint32_t length) override;
    bool Failed() const { return mFailed; }

private:
    CDIBitmap* mBitmap;
    CImageWriter* mWriter;
    bool mFailed = false;
};

// The bitmap the writers read: the bitmap itself when it is 8-bit, else an
// 8-bit copy (in `copy`) of a 1-bit one with its two colours; null otherwise.
CDIBitmap* GifPixelsToWrite(CDIBitmap* bitmap, CDIBitmap& copy);

// Format 1: a handle of GIF data, or 0.
TQHandle GenerateRleGIF(CDIBitmap* bitmap);
// Writes into `writer`; 0, or -1 when the bitmap has no 8-bit pixels to write
// or the writer failed.
int GenerateRleGIF(CDIBitmap* bitmap, CImageWriter* writer);

// Format 2: a handle of GIF data, or 0.
TQHandle GenerateGIF(CDIBitmap* bitmap);
int GenerateGIF(CDIBitmap* bitmap, CImageWriter* writer);

// LZW coder: reads bytes with `read` (the next byte, -1 at the end, any other
// negative value aborts), writes bytes with `write` (0 on success). Answers 0,
// -2 without memory for the string table, -3 for a code size outside 2..9, or
// the failing routine's value.
using tGifReadProc = int (*)(void* context);
using tGifWriteProc = int (*)(void* context, uint8_t byte);
int16_t Compress_Data(int initialCodeSize, tGifReadProc read, void* readContext, tGifWriteProc write,
                      void* writeContext);
