// JPEG through libjpeg with a memory destination and a memory source. libjpeg
// reports errors through the error manager's exit routine, which jumps back to
// the recovery point of the routine running; nothing between the recovery
// point and the library calls needs a destructor.
#include "framework/graphics/jpegcodec.h"

#include <cstdio>
// libjpeg's header needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>
#include <cstring>

#include "foundation/handles.h"
#include "framework/graphics/graphicsconv.h"

namespace {

constexpr size_t kOutputBuffer = 4096;

struct ErrorRecord {
    jpeg_error_mgr pub;
    char message[JMSG_LENGTH_MAX];
    jmp_buf recovery;
};

struct Destination {
    jpeg_destination_mgr pub;
    CImageWriter* writer;
    JOCTET* buffer;
};

struct Source {
    jpeg_source_mgr pub;
    const JOCTET* data;
    size_t length;
    bool startOfFile;
};

void SetMessage(char* message, size_t size, const char* text) {
    if (!message || size == 0) return;
    std::snprintf(message, size, "%s", text);
}

[[noreturn]] void my_error_exit(j_common_ptr cinfo) {
    auto* record = reinterpret_cast<ErrorRecord*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, record->message);
    std::longjmp(record->recovery, 1);
}

// Warnings (a damaged stream that can still be read) are not shown.
void SilentMessage(j_common_ptr, int) {}

// libjpeg's standard error manager with our exit and no warnings shown.
jpeg_error_mgr* StandardErrors(ErrorRecord& err) {
    jpeg_error_mgr* manager = jpeg_std_error(&err.pub);
    err.pub.error_exit = my_error_exit;
    err.pub.emit_message = SilentMessage;
    err.message[0] = 0;
    return manager;
}

void init_destination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    dest->buffer = static_cast<JOCTET*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_IMAGE, kOutputBuffer));
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kOutputBuffer;
}

boolean empty_output_buffer(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    if (!dest->writer->PutBytes(dest->buffer, kOutputBuffer)) ERREXIT(cinfo, JERR_FILE_WRITE);
    dest->pub.next_output_byte = dest->buffer;
    dest->pub.free_in_buffer = kOutputBuffer;
    return TRUE;
}

void term_destination(j_compress_ptr cinfo) {
    auto* dest = reinterpret_cast<Destination*>(cinfo->dest);
    const size_t used = kOutputBuffer - dest->pub.free_in_buffer;
    if (used && !dest->writer->PutBytes(dest->buffer, static_cast<uint32_t>(used))) ERREXIT(cinfo, JERR_FILE_WRITE);
}

void jpeg_data_dest(j_compress_ptr cinfo, CImageWriter* writer) {
    auto* dest = static_cast<Destination*>((*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo),
                                                                      JPOOL_PERMANENT, sizeof(Destination)));
    dest->pub.init_destination = init_destination;
    dest->pub.empty_output_buffer = empty_output_buffer;
    dest->pub.term_destination = term_destination;
    dest->writer = writer;
    dest->buffer = nullptr;
    cinfo->dest = &dest->pub;
}

void init_source(j_decompress_ptr cinfo) { reinterpret_cast<Source*>(cinfo->src)->startOfFile = true; }

// The whole block is offered once. A decoder that asks for more has met the end
// of a truncated stream: it gets an end-of-image marker (with a warning), so it
// finishes with what it has instead of reading the block again.
boolean fill_input_buffer(j_decompress_ptr cinfo) {
    static const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    if (src->pub.bytes_in_buffer > 0) return FALSE;
    if (src->startOfFile) {
        if (src->length == 0) ERREXIT(cinfo, JERR_INPUT_EMPTY);
        src->pub.next_input_byte = src->data;
        src->pub.bytes_in_buffer = src->length;
        src->startOfFile = false;
        return TRUE;
    }
    WARNMS(cinfo, JWRN_JPEG_EOF);
    src->pub.next_input_byte = kEndOfImage;
    src->pub.bytes_in_buffer = 2;
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
    auto* src = reinterpret_cast<Source*>(cinfo->src);
    if (count <= 0) return;
    // Skipping past the end leaves the buffer empty: the next fill ends the image.
    const size_t n = static_cast<size_t>(count) < src->pub.bytes_in_buffer ? static_cast<size_t>(count)
                                                                           : src->pub.bytes_in_buffer;
    src->pub.next_input_byte += n;
    src->pub.bytes_in_buffer -= n;
}

void term_source(j_decompress_ptr) {}

void jpeg_stdio_src(j_decompress_ptr cinfo, const uint8_t* data, size_t length) {
    auto* src = static_cast<Source*>(
        (*cinfo->mem->alloc_small)(reinterpret_cast<j_common_ptr>(cinfo), JPOOL_PERMANENT, sizeof(Source)));
    src->pub.init_source = init_source;
    src->pub.fill_input_buffer = fill_input_buffer;
    src->pub.skip_input_data = skip_input_data;
    src->pub.resync_to_restart = jpeg_resync_to_restart;
    src->pub.term_source = term_source;
    src->pub.bytes_in_buffer = 0;
    src->pub.next_input_byte = nullptr;
    src->data = data;
    src->length = length;
    src->startOfFile = true;
    cinfo->src = &src->pub;
}

void jpeg_reset_src(j_decompress_ptr cinfo) {
    if (!cinfo->src) return;
    cinfo->src->bytes_in_buffer = 0;
    cinfo->src->next_input_byte = nullptr;
}

// Compresses once the compressor exists; libjpeg errors jump out of it.
void CompressRows(jpeg_compress_struct* cinfo, CDIBitmap* bitmap, int quality, int optimise, JSAMPLE* row) {
    cinfo->image_width = static_cast<JDIMENSION>(bitmap->GetWidth());
    cinfo->image_height = static_cast<JDIMENSION>(bitmap->GetHeight());
#ifdef JCS_EXTENSIONS
    // libjpeg-turbo takes the bitmap's rows as they are.
    cinfo->input_components = 4;
    cinfo->in_color_space = JCS_EXT_BGRX;
#else
    cinfo->input_components = 3;
    cinfo->in_color_space = JCS_RGB;
#endif
    jpeg_set_defaults(cinfo);
    jpeg_set_quality(cinfo, quality, TRUE);
    cinfo->dct_method = JDCT_FLOAT;
    cinfo->optimize_coding = optimise ? TRUE : FALSE;
    jpeg_start_compress(cinfo, TRUE);
    const int32_t width = bitmap->GetWidth();
    while (cinfo->next_scanline < cinfo->image_height) {
        uint8_t* s = bitmap->GetRowPtr(static_cast<int32_t>(cinfo->next_scanline));
#ifdef JCS_EXTENSIONS
        JSAMPROW rows[1] = {s};
        (void)row;
        (void)width;
#else
        for (int32_t x = 0; x < width; ++x, s += 4) {
            row[x * 3] = s[2];
            row[x * 3 + 1] = s[1];
            row[x * 3 + 2] = s[0];
        }
        JSAMPROW rows[1] = {row};
#endif
        jpeg_write_scanlines(cinfo, rows, 1);
    }
    jpeg_finish_compress(cinfo);
}

// Decompresses once the decompressor exists; answers like JPEG2Image.
int DecompressRows(jpeg_decompress_struct* cinfo, CDIBitmap* bitmap, char* message, size_t messageSize) {
    jpeg_read_header(cinfo, TRUE);
    if (!TQPictureSizeOK(cinfo->image_width, cinfo->image_height)) {
        SetMessage(message, messageSize, "Picture too large");
        return kTQErrGraphicsMalformed;
    }
#ifdef JCS_EXTENSIONS
    // Colour pictures come out in the bitmap's own order (libjpeg-turbo).
    const bool direct = cinfo->out_color_space == JCS_RGB && cinfo->num_components == 3;
    if (direct) cinfo->out_color_space = JCS_EXT_BGRX;
#else
    const bool direct = false;
#endif
    jpeg_start_decompress(cinfo);
    const JDIMENSION width = cinfo->output_width;
    const int components = cinfo->output_components;
    tTQPixelFormat format;
    if (components == 1 && cinfo->out_color_space == JCS_GRAYSCALE) {
        format = kTQPixel8Bit;
    } else if ((components == 3 && cinfo->out_color_space == JCS_RGB) || (direct && components == 4)) {
        format = kTQPixel32Bit;
    } else {
        if (message && messageSize) {
            std::snprintf(message, messageSize, "Unknow format output_components = %d, out_color_space = %d",
                          components, static_cast<int>(cinfo->out_color_space));
        }
        return kTQErrGraphicsLibrary;
    }
    if (!bitmap->AllocatePixels(static_cast<int32_t>(width), static_cast<int32_t>(cinfo->output_height), format))
        return kTQErrGraphicsMemory;
    if (format == kTQPixel8Bit) {
        bitmap->InitColourTableToGrayRamp(8);
        bitmap->SetGrey(1);
    } else {
        bitmap->SetGrey(0);
    }
    // Samples go straight into the bitmap's rows (a row holds at least the
    // samples of one line). Colour rows come as blue, green, red, 255 from
    // libjpeg-turbo, or as red, green, blue widened in place (from the last
    // pixel back) to blue, green, red, 0. Rows the stream does not supply are
    // left zero.
    int32_t y = 0;
    while (cinfo->output_scanline < cinfo->output_height) {
        uint8_t* d = bitmap->GetRowPtr(y);
        JSAMPROW rows[1] = {d};
        if (jpeg_read_scanlines(cinfo, rows, 1) != 1) break;
        ++y;
        if (format == kTQPixel8Bit) {
            std::memset(d + width, 0, static_cast<size_t>(bitmap->GetRowBytes()) - width);
            continue;
        }
        if (direct) continue;  // the library's filler byte (255) stays in the alpha place, as PNG's does
        for (JDIMENSION x = width; x-- > 0;) {
            const uint8_t r = d[x * 3], g = d[x * 3 + 1], b = d[x * 3 + 2];
            d[x * 4] = b;
            d[x * 4 + 1] = g;
            d[x * 4 + 2] = r;
            d[x * 4 + 3] = 0;
        }
    }
    for (; y < bitmap->GetHeight(); ++y) std::memset(bitmap->GetRowPtr(y), 0, static_cast<size_t>(bitmap->GetRowBytes()));
    jpeg_finish_decompress(cinfo);
    jpeg_reset_src(cinfo);
    bitmap->ResetNextPixel();
    return 0;
}

}  // namespace

TQHandle Image2JPEG(CDIBitmap* bitmap, int quality, char* message, size_t messageSize, int optimise) {
    if (!bitmap || !bitmap->GetPixels() || bitmap->GetPixelFormat() != kTQPixel32Bit) {
        SetMessage(message, messageSize, "Only save the RGB color mode Image to JPEG");
        return 0;
    }
    const int clamped = quality < 25 ? 25 : (quality > 100 ? 100 : quality);
    int error = 0;
    CImageWriter writer(&error);
    if (error) {
        SetMessage(message, messageSize, "Internal Error: Can't create the CImageWrite");
        return 0;
    }
    auto* row = static_cast<JSAMPLE*>(TQNewPtr(static_cast<size_t>(bitmap->GetWidth()) * 3));
    if (!row) {
        SetMessage(message, messageSize, "Internal Error: fail to alloc memory");
        return 0;
    }
    jpeg_compress_struct cinfo;
    ErrorRecord err;
    cinfo.err = StandardErrors(err);
    if (setjmp(err.recovery)) {
        jpeg_destroy_compress(&cinfo);
        TQDisposPtr(row);
        SetMessage(message, messageSize, err.message);
        return 0;
    }
    jpeg_create_compress(&cinfo);
    jpeg_data_dest(&cinfo, &writer);
    CompressRows(&cinfo, bitmap, clamped, optimise, row);
    jpeg_destroy_compress(&cinfo);
    TQDisposPtr(row);
    SetMessage(message, messageSize, "Successful");
    return writer.GetAndDetachHandle();
}

int JPEG2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap, char* message, size_t messageSize) {
    if (!data || !length || !bitmap) {
        SetMessage(message, messageSize, "No picture data");
        return kTQErrGraphicsLibrary;
    }
    jpeg_decompress_struct cinfo;
    ErrorRecord err;
    cinfo.err = StandardErrors(err);
    if (setjmp(err.recovery)) {
        jpeg_destroy_decompress(&cinfo);
        SetMessage(message, messageSize, err.message);
        return kTQErrGraphicsLibrary;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, data, length);
    const int result = DecompressRows(&cinfo, bitmap, message, messageSize);
    jpeg_destroy_decompress(&cinfo);
    if (result == 0) SetMessage(message, messageSize, "Successful");
    return result;
}
