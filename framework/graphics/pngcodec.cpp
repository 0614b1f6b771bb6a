// PNG through libpng with memory read and write callbacks. libpng reports its
// errors by a long jump back to the recovery point set in each routine, so the
// routines keep nothing there that needs a destructor: what they allocate is
// allocated before the recovery point and freed on both paths.
#include "framework/graphics/pngcodec.h"

#include <png.h>

#include <csetjmp>
#include <cstring>

#include "foundation/debug_out.h"
#include "foundation/handles.h"
#include "framework/graphics/graphicsconv.h"

namespace {

// Converts between PNG data and device-independent bitmaps. Writing handles palette pictures only
// and collects libpng's output in an image writer, whose handle is the answer; reading feeds
// libpng from a cursor over the caller's bytes and fills the bitmap given. The callbacks find the
// writer or cursor through libpng's I/O pointer and report trouble with png_error, which ends in
// PngError and jumps to the setjmp of the running conversion. That recovery point must therefore
// be set before any libpng call that can fail by jumping.
struct ReadCursor {
    const uint8_t* data;
    size_t left;
};

// libpng requires that an error handler does not return. The value 1 makes setjmp answer non-zero,
// which selects the cleanup branch; the message is dropped.
[[noreturn]] void PngError(png_structp png, png_const_charp) { png_longjmp(png, 1); }

void PngWarning(png_structp, png_const_charp) {}

}  // namespace

void WritePngDataCallback(png_structp png, png_bytep bytes, size_t length) {
    auto* writer = static_cast<CImageWriter*>(png_get_io_ptr(png));
    // PutBytes takes a 32-bit count, so a larger length is refused rather than cut short by the
    // cast.
    if (length > UINT32_MAX || !writer->PutBytes(bytes, static_cast<uint32_t>(length))) png_error(png, "Write Error");
}

void FlushPngDataCallback(png_structp) {}

void ReadPngDataCallback(png_structp png, png_bytep destination, size_t length) {
    auto* cursor = static_cast<ReadCursor*>(png_get_io_ptr(png));
    // Tested before copying, so data that ends too early becomes a libpng error and nothing is
    // read beyond the caller's bytes.
    if (cursor->left < length) png_error(png, "Read Error");
    std::memcpy(destination, cursor->data, length);
    cursor->data += length;
    cursor->left -= length;
}

TQHandle Image2PNG(CDIBitmap* bitmap) {
    if (!bitmap || !bitmap->GetPixels() || bitmap->GetPixelFormat() == kTQPixel32Bit) return 0;
    const int32_t width = bitmap->GetWidth(), height = bitmap->GetHeight();
    const bool oneBit = bitmap->GetPixelFormat() == kTQPixel1Bit;
    int error = 0;
    CImageWriter writer(&error);
    if (error) return 0;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return 0;
    png_infop info = png_create_info_struct(png);
    // 768 bytes are 256 entries of 3 bytes. png_malloc_warn answers null on failure instead of
    // jumping, which matters because no recovery point is set yet.
    auto* palette = static_cast<png_colorp>(png_malloc_warn(png, 768));
    auto* rows = static_cast<png_bytepp>(TQNewPtr(sizeof(png_bytep) * static_cast<size_t>(height)));
    if (!info || !palette || !rows) {
        png_free(png, palette);
        TQDisposPtr(rows);
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    if (setjmp(png_jmpbuf(png))) {
        // The palette goes first, because png_free needs the png structure that is destroyed two
        // lines on.
        png_free(png, palette);
        TQDisposPtr(rows);
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &writer, WritePngDataCallback, FlushPngDataCallback);
    const int colours = bitmap->GetColourCount();
    // The packed rows of a 1-bit picture hold one bit per pixel whatever the table says.
    const int depth = oneBit || colours <= 2 ? 1 : (colours <= 4 ? 2 : (colours <= 16 ? 4 : 8));
    // The depth is the smallest that can index the table: 5 colours need 4 bits, 17 need 8.
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), depth,
                 PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    int entries = colours < 1 ? 1 : colours;
    // The palette may not have more entries than the depth can index: a 1-bit picture with a
    // 256-colour table writes only 2.
    if (entries > (1 << depth)) entries = 1 << depth;
    const _RGBColorTable* table = bitmap->GetColourTable();
    for (int i = 0; i < entries; ++i) palette[i] = png_color{table[i].red, table[i].green, table[i].blue};
    png_set_PLTE(png, info, palette, entries);
    png_write_info(png, info);
    // Pixels of the 8-bit format take a byte each, and libpng has to squeeze them to the depth;
    // 1-bit rows are packed already and must pass unchanged.
    if (!oneBit && depth < 8) png_set_packing(png);
    for (int32_t y = 0; y < height; ++y) rows[y] = bitmap->GetRowPtr(y);
    png_write_image(png, rows);
    png_write_end(png, info);
    png_free(png, palette);
    TQDisposPtr(rows);
    png_destroy_write_struct(&png, &info);
    return writer.GetAndDetachHandle();
}

namespace {

// Reads the picture once the structures exist; answers like PNG2Image. Any
// libpng error jumps back to the caller's recovery point.
int ReadPicture(png_structp png, png_infop info, CDIBitmap* bitmap, png_bytepp* rowsOut) {
    png_read_info(png, info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colourType = 0, interlace = 0;
    png_get_IHDR(png, info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    // The size comes from the file, so it is checked before pixels or the row table are allocated
    // from it.
    if (!TQPictureSizeOK(width, height)) return kTQErrGraphicsMalformed;
    if (depth == 16) png_set_strip_16(png);
    // Spreads pixels of 1, 2 or 4 bits to one byte each, the layout of the 8-bit format, without
    // scaling their values.
    if (depth < 8) png_set_packing(png);
    // Compositing over the background colour (or black) only changes pictures
    // with transparency, and blue-green-red order only colour pixels: pictures
    // without them skip libpng's per-row work.
    if ((colourType & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_color_16p fileBackground = nullptr;
        if (png_get_bKGD(png, info, &fileBackground) && fileBackground) {
            // The file's background is given in the file's own terms, such as a palette index, so
            // libpng is told to expand it (the 1); the black below needs no expansion.
            png_set_background(png, fileBackground, PNG_BACKGROUND_GAMMA_FILE, 1, 1.0);
        } else {
            png_color_16 black{};
            png_set_background(png, &black, PNG_BACKGROUND_GAMMA_SCREEN, 0, 1.0);
        }
    }
    const bool palettized = colourType & PNG_COLOR_MASK_PALETTE;
    const bool colour = colourType & PNG_COLOR_MASK_COLOR;
    // Grey pictures join the palette ones at 8 bits, their samples serving as indices into a grey
    // ramp; only true colour takes 32 bits.
    const tTQPixelFormat format = palettized || !colour ? kTQPixel8Bit : kTQPixel32Bit;
    if (format == kTQPixel32Bit) {
        // Adds a fourth byte to RGB pixels, so that each fills the 32 bits of the bitmap's format.
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
        png_set_bgr(png);
    }
    png_set_interlace_handling(png);
    // Every transformation must be requested before this call. From here on the info structure
    // describes the rows as delivered, so the palette and row size are read only afterwards.
    png_read_update_info(png, info);
    // The palette as the transformations left it (transparent entries composited).
    png_colorp palette = nullptr;
    int entries = 0;
    if (png_get_PLTE(png, info, &palette, &entries) && palette) {
        bitmap->SetColourCount(0);
        for (int i = 0; i < entries && i < 256; ++i)
            bitmap->SetColourEntry(i, palette[i].red, palette[i].green, palette[i].blue);
    } else if (colour) {
        bitmap->InitColourTableToRainbow();
    } else {
        // The ramp follows the file's depth because low-depth samples are not scaled: a 2-bit
        // white pixel arrives as 3 and must find white at entry 3. 16-bit samples were cut to 8.
        bitmap->InitColourTableToGrayRamp(depth > 8 ? 8 : depth);
    }
    if (!bitmap->AllocatePixels(static_cast<int32_t>(width), static_cast<int32_t>(height), format))
        return kTQErrGraphicsMemory;
    bitmap->SetGrey(0);
    if (colourType & PNG_COLOR_MASK_ALPHA) bitmap->ClearPixels();
    const size_t rowBytes = png_get_rowbytes(png, info);
    // libpng writes full rows straight into the bitmap, so a row longer than the bitmap's would
    // run over its end.
    if (rowBytes > static_cast<size_t>(bitmap->GetRowBytes())) {
        TQprintf("png_get_rowbytes:%d is not less than pDIBitmap->GetRowBytes():%d\n", static_cast<int>(rowBytes),
                 bitmap->GetRowBytes());
        return kTQErrGraphicsMalformed;
    }
    png_bytepp rows = static_cast<png_bytepp>(TQNewPtr(sizeof(png_bytep) * height));
    if (!rows) return kTQErrGraphicsMemory;
    *rowsOut = rows;
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = bitmap->GetRowPtr(static_cast<int32_t>(y));
    png_read_image(png, rows);
    png_read_end(png, nullptr);
    bitmap->ResetNextPixel();
    return 0;
}

}  // namespace

int PNG2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap) {
    if (!bitmap) return kTQErrGraphicsLibrary;
    // Done before the data is looked at, so the bitmap has a colour table even when the call
    // fails.
    bitmap->InitColourTableToRainbow();
    if (!data) return kTQErrGraphicsLibrary;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, PngError, PngWarning);
    if (!png) return kTQErrGraphicsLibrary;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return kTQErrGraphicsLibrary;
    }
    ReadCursor cursor{data, length};
    // Set inside ReadPicture, freed here on both paths.
    png_bytepp rows = nullptr;
    // The pointer is volatile so that it still holds after a jump. ReadPicture stores the row
    // table through it before reading any row, which lets the cleanup free the table when an error
    // cuts the reading short.
    png_bytepp* volatile rowsAt = &rows;
    int result;
    if (setjmp(png_jmpbuf(png))) {
        // Errors raised inside libpng all become this one code; ReadPicture's own codes for a bad
        // size or lack of memory come back by normal return.
        result = kTQErrGraphicsLibrary;
    } else {
        png_set_read_fn(png, &cursor, ReadPngDataCallback);
        result = ReadPicture(png, info, bitmap, rowsAt);
    }
    // Still null when reading stopped before the row table was allocated.
    TQDisposPtr(*rowsAt);
    png_destroy_read_struct(&png, &info, nullptr);
    return result;
}
