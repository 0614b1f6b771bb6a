// Picture codecs. PNG and JPEG through our layer run beside libpng and libjpeg
// doing the same work on the same data alone (ratio: the library's time over
// ours); GIF, BMP and PCX report their rates in bytes of picture per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <vector>

#include <jpeglib.h>
#include <png.h>

#include "bench/side_by_side.h"
#include "foundation/handles.h"
#include "framework/graphics/bmpcodec.h"
#include "framework/graphics/gifwriter.h"
#include "framework/graphics/jpegcodec.h"
#include "framework/graphics/pcxcodec.h"
#include "framework/graphics/pngcodec.h"

namespace {

// Two synthetic pictures, one 32-bit and one 8-bit with a palette, supply the data for every
// benchmark here. Files to decode are encoded before the measured loop, and the handles our
// encoders return become plain byte vectors that both sides can read. Paired benchmarks pass the
// picture's size in bytes and two callables, ours first and the library's second; the GIF, BMP and
// PCX ones pass a single callable to a simpler loop. The library paths run from memory to memory.
// Both libraries report an error by jumping back to a setjmp in the function that called them,
// which then cleans up and returns 0.
constexpr int kWidth = 1024;
constexpr int kHeight = 768;

using Bytes = std::vector<uint8_t>;

// A smooth colour picture (as a photograph), 32-bit.
void Photo(CDIBitmap& b) {
    b.AllocatePixels(kWidth, kHeight, kTQPixel32Bit);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = b.GetRowPtr(y);
        for (int x = 0; x < kWidth; ++x, p += 4) {
            // The sine term keeps the value between 28 and 228, so the cast to a byte never wraps.
            p[0] = static_cast<uint8_t>(128 + 100 * std::sin(x / 37.0 + y / 91.0));
            p[1] = static_cast<uint8_t>(128 + 100 * std::cos(y / 23.0));
            // This channel does wrap: the last pixel gives 1023 * 767 / 97 = 8089, and the mask
            // keeps 153. Bytes 0, 1 and 2 are blue, green and red, as the reordering in RgbPng
            // shows.
            p[2] = static_cast<uint8_t>((x * y / 97) & 0xFF);
            p[3] = 0;
        }
    }
}

// A drawing of 200 colours in blocks and stripes, 8-bit.
void Drawing(CDIBitmap& b) {
    b.AllocatePixels(kWidth, kHeight, kTQPixel8Bit);
    for (int y = 0; y < kHeight; ++y) {
        uint8_t* p = b.GetRowPtr(y);
        // The remainder keeps each index within the 200 colours set below. At x = 720, y = 0 the
        // sum is 30 * 7 = 210, which becomes index 10.
        for (int x = 0; x < kWidth; ++x) p[x] = static_cast<uint8_t>(((x / 24) * 7 + (y / 16) * 3) % 200);
    }
    b.SetColourCount(0);
    for (int i = 0; i < 200; ++i)
        b.SetColourEntry(i, static_cast<uint8_t>(i), static_cast<uint8_t>(255 - i), static_cast<uint8_t>(i * 5));
    b.SetTransparentIndex(-1);
}

// Copies the block out and disposes of it, so the caller gives up the handle. Only the local copy
// of the handle is passed to TQDispose by address; a caller that kept its own must not use it
// again. The copy has to be made while the block is locked, since p points into it.
Bytes Take(TQHandle h) {
    uint8_t state;
    const auto* p = static_cast<const uint8_t*>(TQLock(h, &state));
    Bytes out(p, p + TQGetHandleSize(h));
    TQUnLock(h, state);
    TQDispose(&h);
    return out;
}

// ---------------------------------------------------------------------------
// libpng alone
// ---------------------------------------------------------------------------
struct MemoryIn {
    // A read position in bytes owned elsewhere: the file's vector must outlive the decode.
    const uint8_t* data;
    size_t left;
};

void PngRead(png_structp png, png_bytep out, size_t n) {
    auto* in = static_cast<MemoryIn*>(png_get_io_ptr(png));
    // libpng expects exactly n bytes and the callback has no way to return fewer. png_error does
    // not return but jumps to the setjmp in LibpngDecode, so the copy below never runs past the
    // end.
    if (in->left < n) png_error(png, "short");
    std::memcpy(out, in->data, n);
    in->data += n;
    in->left -= n;
}

void PngWrite(png_structp png, png_bytep bytes, size_t n) {
    auto* out = static_cast<Bytes*>(png_get_io_ptr(png));
    // libpng hands over its output in pieces of varying size, so each is appended to what is
    // already there.
    out->insert(out->end(), bytes, bytes + n);
}

// A vector has nothing to flush, but the function must exist: given a null flush callback, libpng
// falls back to its own, which expects a stdio file.
void PngFlush(png_structp) {}

// Decodes to the file's own pixel layout (indices or RGB) in a new block, as a
// program using libpng directly would.
size_t LibpngDecode(const Bytes& file) {
    std::vector<uint8_t> pixels;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // setjmp returns 0 when first called and the decode goes on; a later libpng error comes back
    // here with a nonzero value.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return 0;
    }
    MemoryIn in{file.data(), file.size()};
    png_set_read_fn(png, &in, PngRead);
    png_read_info(png, info);
    // No transformation has been requested, so the row size read next is that of the file's own
    // layout: 1024 bytes for 8-bit indices, 3072 for RGB.
    png_read_update_info(png, info);
    const size_t rowBytes = png_get_rowbytes(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    pixels.resize(rowBytes * height);  // a new picture each time, as ours
    std::vector<png_bytep> rows(height);
    // png_read_image wants one pointer per row; these all point into the single block, so it must
    // not be resized after this.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = pixels.data() + y * rowBytes;
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return pixels.size();
}

// Encodes 8-bit palette rows with the settings our writer uses.
size_t LibpngEncode(const CDIBitmap& b, Bytes& out, int colourType) {
    // Clearing keeps the vector's capacity, so repeated runs into the same vector need not grow it
    // again.
    out.clear();
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return 0;
    }
    png_set_write_fn(png, &out, PngWrite, PngFlush);
    // The size is fixed here and not taken from the bitmap, so each row of b must hold kWidth
    // bytes for palette output or kWidth * 3 for RGB.
    png_set_IHDR(png, info, kWidth, kHeight, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[256];
    for (int i = 0; i < b.GetColourCount(); ++i)
        palette[i] = png_color{b.GetColourTable()[i].red, b.GetColourTable()[i].green, b.GetColourTable()[i].blue};
    // The palette must be set before png_write_info, which writes it out ahead of the pixels.
    if (colourType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, b.GetColourCount());
    png_write_info(png, info);
    for (int y = 0; y < kHeight; ++y) png_write_row(png, b.GetRowPtr(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return out.size();
}

// An RGB PNG of the photograph, made by libpng.
Bytes RgbPng() {
    CDIBitmap photo;
    Photo(photo);
    CDIBitmap rgb;
    // The 32-bit bitmap serves only as storage for packed RGB rows: 1024 * 3 / 4 = 768 pixels of 4
    // bytes make 3072 bytes, which is 1024 * 3. The division is exact only while kWidth is a
    // multiple of 4.
    rgb.AllocatePixels(kWidth * 3 / 4, kHeight, kTQPixel32Bit);  // kWidth * 3 bytes per row
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* s = photo.GetRowPtr(y);
        uint8_t* d = rgb.GetRowPtr(y);
        // Drops the fourth byte and reverses the colour order: pixel 1 takes source bytes 6, 5 and
        // 4 into bytes 3, 4 and 5.
        for (int x = 0; x < kWidth; ++x) d[x * 3] = s[x * 4 + 2], d[x * 3 + 1] = s[x * 4 + 1], d[x * 3 + 2] = s[x * 4];
    }
    Bytes out;
    LibpngEncode(rgb, out, PNG_COLOR_TYPE_RGB);
    return out;
}

// ---------------------------------------------------------------------------
// libjpeg alone
// ---------------------------------------------------------------------------
struct JpegError {
    // Must stay the first member: libjpeg knows only the address of pub, and JpegExit casts that
    // address back to the whole struct.
    jpeg_error_mgr pub;
    jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process. An error_exit handler must not
// return, hence the jump.
void JpegExit(j_common_ptr c) { std::longjmp(reinterpret_cast<JpegError*>(c->err)->jump, 1); }

size_t LibjpegDecode(const Bytes& file) {
    std::vector<uint8_t> pixels;
    jpeg_decompress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.pub);
    // Set after jpeg_std_error, which fills in all the handlers and would overwrite this one.
    err.pub.error_exit = JpegExit;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return 0;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    // The output size and component count are settled by jpeg_start_decompress, so they are read
    // only after it. Three components give rows of 3072 bytes.
    const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    pixels.resize(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        // jpeg_read_scanlines advances output_scanline itself, which both moves the row pointer
        // and ends the loop.
        JSAMPROW row = pixels.data() + rowBytes * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels.size();
}

// Encodes RGB rows with the settings of our writer (quality 80, baseline
// tables, float DCT, optimised Huffman tables).
size_t LibjpegEncode(const std::vector<uint8_t>& rgb, std::vector<uint8_t>& out) {
    jpeg_compress_struct cinfo;
    JpegError err;
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = JpegExit;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(err.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return 0;
    }
    jpeg_create_compress(&cinfo);
    // Starting from a null buffer, libjpeg allocates the memory itself and enlarges it as needed.
    // The final address and size are stored when compression finishes, and freeing the buffer is
    // left to this function.
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kWidth;
    cinfo.image_height = kHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // The defaults depend on in_color_space, so that is set first. Quality, DCT method and Huffman
    // optimisation follow because this call would reset them.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 80, TRUE);
    cinfo.dct_method = JDCT_FLOAT;
    cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<uint8_t*>(rgb.data()) + static_cast<size_t>(kWidth) * 3 * cinfo.next_scanline;
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // jpeg_destroy_compress does not release this buffer, so it is still valid to copy here,
    // before the free.
    out.assign(buffer, buffer + size);
    std::free(buffer);
    return out.size();
}

// ---------------------------------------------------------------------------
// Benchmarks
// ---------------------------------------------------------------------------
void BM_PngDecodePalette(benchmark::State& state) {
    CDIBitmap drawing;
    Drawing(drawing);
    // Our own encoder makes the file once, and both decoders then read the same bytes.
    const Bytes file = Take(Image2PNG(&drawing));
    qvbench::SideBySide(
        state, kWidth * kHeight,
        [&] {
            CDIBitmap b;
            benchmark::DoNotOptimize(PNG2Image(file.data(), static_cast<uint32_t>(file.size()), &b));
        },
        [&] { benchmark::DoNotOptimize(LibpngDecode(file)); });
}
BENCHMARK(BM_PngDecodePalette)->Unit(benchmark::kMillisecond);

void BM_PngDecodeRgb(benchmark::State& state) {
    const Bytes file = RgbPng();
    // Three bytes per pixel are counted, as in the decoded RGB rows: 2,359,296 bytes per run.
    qvbench::SideBySide(
        state, kWidth * kHeight * 3,
        [&] {
            CDIBitmap b;
            benchmark::DoNotOptimize(PNG2Image(file.data(), static_cast<uint32_t>(file.size()), &b));
        },
        [&] { benchmark::DoNotOptimize(LibpngDecode(file)); });
}
BENCHMARK(BM_PngDecodeRgb)->Unit(benchmark::kMillisecond);

void BM_PngEncodePalette(benchmark::State& state) {
    CDIBitmap drawing;
    Drawing(drawing);
    Bytes out;
    qvbench::SideBySide(
        state, kWidth * kHeight,
        [&] {
            TQHandle h = Image2PNG(&drawing);
            benchmark::DoNotOptimize(h);
            // Each run makes a new handle, so it is disposed of within the run; otherwise memory
            // would grow with the number of iterations.
            TQDispose(&h);
        },
        [&] { benchmark::DoNotOptimize(LibpngEncode(drawing, out, PNG_COLOR_TYPE_PALETTE)); });
}
BENCHMARK(BM_PngEncodePalette)->Unit(benchmark::kMillisecond);

void BM_JpegDecode(benchmark::State& state) {
    CDIBitmap photo;
    Photo(photo);
    char message[80];
    // The last argument but one is the size of message; the decode call below passes the same 80
    // as a literal, so the two must change together.
    const Bytes file = Take(Image2JPEG(&photo, 80, message, sizeof message, 1));
    qvbench::SideBySide(
        state, kWidth * kHeight * 3,
        [&] {
            CDIBitmap b;
            benchmark::DoNotOptimize(JPEG2Image(file.data(), static_cast<uint32_t>(file.size()), &b, message, 80));
        },
        [&] { benchmark::DoNotOptimize(LibjpegDecode(file)); });
}
BENCHMARK(BM_JpegDecode)->Unit(benchmark::kMillisecond);

void BM_JpegEncode(benchmark::State& state) {
    CDIBitmap photo;
    Photo(photo);
    std::vector<uint8_t> rgb(static_cast<size_t>(kWidth) * kHeight * 3);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* s = photo.GetRowPtr(y) + x * 4;
            uint8_t* d = &rgb[(static_cast<size_t>(y) * kWidth + x) * 3];
            // Reordering to RGB happens before the runs, so libjpeg's time does not include it,
            // while Image2JPEG starts from the 32-bit photo.
            d[0] = s[2], d[1] = s[1], d[2] = s[0];
        }
    std::vector<uint8_t> out;
    char message[80];
    qvbench::SideBySide(
        state, kWidth * kHeight * 3,
        [&] {
            TQHandle h = Image2JPEG(&photo, 80, message, sizeof message, 1);
            benchmark::DoNotOptimize(h);
            TQDispose(&h);
        },
        [&] { benchmark::DoNotOptimize(LibjpegEncode(rgb, out)); });
}
BENCHMARK(BM_JpegEncode)->Unit(benchmark::kMillisecond);

// Rates of the codecs of our own, in bytes of 8-bit picture per second.
template <class Work>
void Rate(benchmark::State& state, Work&& work) {
    for (auto _ : state) work();
    // The count is of picture bytes, 786,432 per iteration, and not of compressed bytes, so
    // encoding and decoding rates can be compared. The product starts from the 64-bit iteration
    // count and is therefore computed in 64 bits.
    state.SetBytesProcessed(state.iterations() * kWidth * kHeight);
}

void BM_GifEncodeRunLength(benchmark::State& state) {
    CDIBitmap drawing;
    Drawing(drawing);
    Rate(state, [&] {
        TQHandle h = GenerateRleGIF(&drawing);
        TQDispose(&h);
    });
}
BENCHMARK(BM_GifEncodeRunLength)->Unit(benchmark::kMillisecond);

void BM_GifEncodeLzw(benchmark::State& state) {
    CDIBitmap drawing;
    Drawing(drawing);
    Rate(state, [&] {
        TQHandle h = GenerateGIF(&drawing);
        TQDispose(&h);
    });
}
BENCHMARK(BM_GifEncodeLzw)->Unit(benchmark::kMillisecond);

void BM_BmpEncodeDecode(benchmark::State& state) {
    CDIBitmap drawing;
    Drawing(drawing);
    const Bytes file = Take(Image2Bmp(&drawing));
    // Argument 0 measures encoding and 1 decoding. The file above is made in both cases but read
    // only when decoding.
    const bool encode = state.range(0) == 0;
    Rate(state, [&] {
        if (encode) {
            TQHandle h = Image2Bmp(&drawing);
            TQDispose(&h);
        } else {
            CDIBitmap b;
            benchmark::DoNotOptimize(BMP2Image(file.data(), static_cast<uint32_t>(file.size()), &b));
        }
    });
    state.SetLabel(encode ? "encode" : "decode");
}
BENCHMARK(BM_BmpEncodeDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_PcxEncodeDecode(benchmark::State& state) {
    CDIBitmap drawing;
    Drawing(drawing);
    const Bytes file = Take(Image2PCX(&drawing));
    // Same convention as the BMP benchmark: 0 encodes, 1 decodes the file prepared above.
    const bool encode = state.range(0) == 0;
    Rate(state, [&] {
        if (encode) {
            TQHandle h = Image2PCX(&drawing);
            TQDispose(&h);
        } else {
            CDIBitmap b;
            benchmark::DoNotOptimize(PCX2Image(file.data(), static_cast<uint32_t>(file.size()), &b));
        }
    });
    state.SetLabel(encode ? "encode" : "decode");
}
BENCHMARK(BM_PcxEncodeDecode)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
