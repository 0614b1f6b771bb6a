// The picture format switchboard, the format / parcel type maps and the file
// header routine.
#include "framework/graphics/graphicsconv.h"

#include <cstring>

#include "foundation/handles.h"
#include "framework/graphics/bmpcodec.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/codec_rows.h"
#include "framework/graphics/cursorcodec.h"
#include "framework/graphics/gifreader.h"
#include "framework/graphics/gifwriter.h"
#include "framework/graphics/jpegcodec.h"
#include "framework/graphics/pcxcodec.h"
#include "framework/graphics/pictimage.h"
#include "framework/graphics/pngcodec.h"

namespace {

// Parcel data types of the pictures.
constexpr int kDropPICT = 7;
constexpr int kDropCicn = 8;
constexpr int kDropBMP = 10;
constexpr int kDropGIF = 23;
constexpr int kDropPNG = 24;

constexpr int kJpegQuality = 80;
constexpr size_t kJpegMessageSize = 80;

// The signature, the file size, a reserved field and the offset of the pixels: 2 + 4 + 4 + 4
// bytes.
constexpr uint32_t kBmpFileHeader = 14;
constexpr uint32_t kPictFileHeader = 512;

}  // namespace

int TQGraphicsConvert(TQHandle source, tTQGraphicsFormat sourceFormat, CDIBitmap* bitmap) {
    // Formats without a reader are turned away before the handle is touched, so they give
    // kTQErrNoGraphicsReader even when the handle could not be locked.
    switch (sourceFormat) {
    case kTQGraphicsRleGIF:
    case kTQGraphicsLzwGIF:
    case kTQGraphicsPNG:
    case kTQGraphicsBMP:
    case kTQGraphicsPCX:
    case kTQGraphicsCursor:
    case kTQGraphicsPICT:
    case kTQGraphicsCicn:
    case kTQGraphicsJPEG: break;
    default: return kTQErrNoGraphicsReader;
    }
    uint8_t state = 0;
    const auto* data = static_cast<const uint8_t*>(TQLock(source, &state));
    if (!data) return kTQErrGraphicsMemory;
    const uint32_t length = TQGetHandleSize(source);
    int result = kTQErrNoGraphicsReader;
    switch (sourceFormat) {
    case kTQGraphicsRleGIF:
    // The two GIF formats differ only in how they are written, so one reader serves both.
    case kTQGraphicsLzwGIF: result = GIF2Image(data, length, bitmap); break;
    case kTQGraphicsPNG: result = PNG2Image(data, length, bitmap); break;
    case kTQGraphicsBMP: result = BMP2Image(data, length, bitmap); break;
    case kTQGraphicsPCX: result = PCX2Image(data, length, bitmap); break;
    case kTQGraphicsCursor: result = Cursor2Image(data, length, bitmap); break;
    case kTQGraphicsPICT: result = Pict2Image(data, length, bitmap); break;
    case kTQGraphicsCicn: result = Cicn2Image(data, length, bitmap); break;
    case kTQGraphicsJPEG: {
        // The library's message text is dropped here; callers see only the result code.
        char message[kJpegMessageSize];
        result = JPEG2Image(data, length, bitmap, message, sizeof message);
        break;
    }
    default: break;
    }
    // Every reader result passes through here, so the lock is released on failure too, with the
    // state TQLock gave.
    TQUnLock(source, state);
    return result;
}

// PICT, cicn, cursor and DCX have readers or names but no writer, so as targets they end in the
// default case.
int TQGraphicsConvert(CDIBitmap* bitmap, TQHandle* out, tTQGraphicsFormat target) {
    TQHandle h = 0;
    switch (target) {
    case kTQGraphicsRleGIF: h = GenerateRleGIF(bitmap); break;
    case kTQGraphicsLzwGIF: h = GenerateGIF(bitmap); break;
    case kTQGraphicsPNG: h = Image2PNG(bitmap); break;
    case kTQGraphicsBMP: h = Image2Bmp(bitmap); break;
    case kTQGraphicsPCX: h = Image2PCX(bitmap); break;
    case kTQGraphicsJPEG: {
        char message[kJpegMessageSize];
        h = Image2JPEG(bitmap, kJpegQuality, message, sizeof message, 1);
        break;
    }
    default: return kTQErrNoGraphicsWriter;
    }
    if (out) *out = h;
    // A writer that produced nothing is a failure the caller must see.
    return h ? 0 : kTQErrNoGraphicsWriter;
}

// Goes through a temporary bitmap: read, reduce to 8 bits, write. A reader's error is returned
// unchanged, with `info` and `out` left untouched.
int TQGraphicsConvert(TQHandle source, tTQGraphicsFormat sourceFormat, TQHandle* out, tTQGraphicsFormat target,
                      tTQGraphicsInfo* info) {
    CDIBitmap bitmap;
    const int read = TQGraphicsConvert(source, sourceFormat, &bitmap);
    if (read != 0) return read;
    // The GIF writers accept no deeper pixels than 8 bits, so everything that is not yet 8-bit is
    // quantized before any writer sees it.
    if (bitmap.GetPixelFormat() == kTQPixel8Bit)
        bitmap.Normalize();
    else
        bitmap.QuantizeTo8BitPalettized();
    // Filled after the reduction, so the colour count is that of the 8-bit picture, and before the
    // writer runs, so it is set even if writing fails.
    if (info) *info = tTQGraphicsInfo{bitmap.GetWidth(), bitmap.GetHeight(), bitmap.GetColourCount()};
    return TQGraphicsConvert(&bitmap, out, target);
}

// Not a full inverse of the map below: type 23 always gives the run-length GIF, so an LZW GIF
// format comes back as kTQGraphicsRleGIF, and the cicn type 8 has no format here.
tTQGraphicsFormat DropDataTypeToTQGraphicsFormat(int type) {
    switch (type) {
    case kDropPICT: return kTQGraphicsPICT;
    case kDropBMP: return kTQGraphicsBMP;
    case kDropGIF: return kTQGraphicsRleGIF;
    case kDropPNG: return kTQGraphicsPNG;
    default: return kTQGraphicsNone;
    }
}

// 0 means the format has no parcel type, as with PCX, cursor and JPEG.
int TQGraphicsFormatToDropDataType(tTQGraphicsFormat format) {
    switch (format) {
    case kTQGraphicsRleGIF:
    case kTQGraphicsLzwGIF: return kDropGIF;
    case kTQGraphicsPNG: return kDropPNG;
    case kTQGraphicsBMP: return kDropBMP;
    case kTQGraphicsPICT: return kDropPICT;
    case kTQGraphicsCicn: return kDropCicn;
    default: return 0;
    }
}

namespace {

// Asking for the state the data is already in succeeds and changes nothing, so repeated calls do
// not stack or over-strip headers.
int BmpHeader(TQHandle handle, int generate) {
    uint8_t state = 0;
    auto* data = static_cast<uint8_t*>(TQLock(handle, &state));
    if (!data) return -1;
    const uint32_t size = TQGetHandleSize(handle);
    const bool hasHeader = size >= 2 && data[0] == 'B' && data[1] == 'M';
    if (!generate) {
        // The lock is released before the handle is shortened; hasHeader was worked out while the
        // data could still be read.
        TQUnLock(handle, state);
        if (!hasHeader) return 0;
        return TQDeleteFromHandle(handle, 0, static_cast<int32_t>(kBmpFileHeader)) == 0 ? 0 : -1;
    }
    if (hasHeader) {
        TQUnLock(handle, state);
        return 0;
    }
    tDIBInfo info;
    // Parsing the bare data first shows that it is a bitmap and where its pixels start. If it
    // fails, the handle has not been changed yet.
    const bool parsed = ExtractBMPInfo(&info, data, size) == 0;
    TQUnLock(handle, state);
    // The sum is taken in 64 bits, since in 32 bits a size near the limit would wrap to a small
    // number.
    if (!parsed || uint64_t(size) + kBmpFileHeader > UINT32_MAX) return -1;
    if (TQSetHandleSize(handle, size + kBmpFileHeader) != 0) return -1;
    // Resizing may move the block, so the earlier pointer is dead and a new lock is needed.
    data = static_cast<uint8_t*>(TQLock(handle, &state));
    if (!data) return -1;
    // Source and target overlap, which memmove allows. `size` is still the length before the
    // handle grew.
    std::memmove(data + kBmpFileHeader, data, size);
    data[0] = 'B';
    data[1] = 'M';
    PutLE32(data + 2, size + kBmpFileHeader);
    PutLE32(data + 6, 0);
    // The stored offset counts from the start of the file: pixels at 1064 in the bare data are at
    // 1078 behind the 14 header bytes.
    PutLE32(data + 10, info.pixelOffset + kBmpFileHeader);
    TQUnLock(handle, state);
    return 0;
}

// Pictures in files carry 512 header bytes before the picture itself.
int PictHeader(TQHandle handle, int generate) {
    uint8_t state = 0;
    auto* data = static_cast<uint8_t*>(TQLock(handle, &state));
    if (!data) return -1;
    const uint32_t size = TQGetHandleSize(handle);
    // The picture test is tried at both offsets and may succeed at both. A picture at offset 0
    // then wins: adding puts a header in front, and removing leaves the data alone.
    const bool bare = CPictImage::IsDataAMacPict(data, size) != 0;
    // The size test comes first, as the subtraction would wrap on data shorter than 512 bytes.
    const bool withHeader =
        size >= kPictFileHeader && CPictImage::IsDataAMacPict(data + kPictFileHeader, size - kPictFileHeader) != 0;
    TQUnLock(handle, state);
    if (generate) {
        if (withHeader && !bare) return 0;
        // Data that is a picture at neither offset is refused, not given a header.
        if (!bare || uint64_t(size) + kPictFileHeader > UINT32_MAX) return -1;
        if (TQSetHandleSize(handle, size + kPictFileHeader) != 0) return -1;
        data = static_cast<uint8_t*>(TQLock(handle, &state));
        if (!data) return -1;
        // The picture moves up before the header is zeroed; the other way round its first 512
        // bytes would be lost.
        std::memmove(data + kPictFileHeader, data, size);
        std::memset(data, 0, kPictFileHeader);
        TQUnLock(handle, state);
        return 0;
    }
    if (bare) return 0;
    // Nothing is cut unless a picture was recognised behind the 512 bytes, so foreign data stays
    // whole.
    if (!withHeader) return -1;
    return TQDeleteFromHandle(handle, 0, static_cast<int32_t>(kPictFileHeader)) == 0 ? 0 : -1;
}

}  // namespace

int GenerateOrStripPlatformNativeImageHeader(TQHandle handle, int type, int generate) {
    if (type == kDropBMP) return BmpHeader(handle, generate);
    if (type == kDropPICT) return PictHeader(handle, generate);
    // Every other type has no header.
    return -1;
}
