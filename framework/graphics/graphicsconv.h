// The switchboard of the picture formats: picture data in a handle becomes a
// CDIBitmap through the reader of its format, and a CDIBitmap becomes a handle
// of another format through that format's writer. Also the growing output
// buffer every writer fills, the map between parcel data types and formats,
// and the file header that PICT and BMP data carry on disk but not in parcels.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "framework/graphics/dibitmap.h"

enum tTQGraphicsFormat : int32_t {
    kTQGraphicsNone = 0,
    kTQGraphicsRleGIF = 1,
    kTQGraphicsLzwGIF = 2,
    kTQGraphicsPNG = 3,
    kTQGraphicsBMP = 4,
    kTQGraphicsPICT = 5,
    kTQGraphicsPCX = 6,
    kTQGraphicsCicn = 7,
    kTQGraphicsCursor = 8,
    kTQGraphicsJPEG = 9,
    kTQGraphicsDCX = 10,
};

// Result codes of the conversion and of the readers and writers.
inline constexpr int kTQErrNoGraphicsWriter = 4200;   // no writer for the target, or it produced nothing
inline constexpr int kTQErrNoGraphicsReader = 4201;   // no reader for the source format
inline constexpr int kTQErrGraphicsMemory = 4202;     // source not lockable, or no memory for the picture
inline constexpr int kTQErrGraphicsMalformed = 4203;  // malformed, unsupported or oversized data
inline constexpr int kTQErrGraphicsLibrary = -1;      // PNG, JPEG or PCX reader: library failure or bad header

struct tTQGraphicsInfo {
    int32_t width;
    int32_t height;
    int32_t colourCount;
};

// Reads `source` (format `sourceFormat`), reduces the picture to 8 bits and
// writes it in `target`; the new handle goes to *out. `info`, when given,
// receives the picture's size and colour count once the reader succeeded.
int TQGraphicsConvert(TQHandle source, tTQGraphicsFormat sourceFormat, TQHandle* out, tTQGraphicsFormat target,
                      tTQGraphicsInfo* info);
// Writer form: 0 and a new handle in *out, or an error and *out = 0.
int TQGraphicsConvert(CDIBitmap* bitmap, TQHandle* out, tTQGraphicsFormat target);
// Reader form: fills the bitmap from the handle's data.
int TQGraphicsConvert(TQHandle source, tTQGraphicsFormat sourceFormat, CDIBitmap* bitmap);

// The growing output of a writer: a locked handle that grows as bytes arrive.
class CImageWriter {
public:
    // *error is 0 on success, -1 when the first block cannot be had.
    explicit CImageWriter(int* error);
    ~CImageWriter();
    CImageWriter(const CImageWriter&) = delete;
    CImageWriter& operator=(const CImageWriter&) = delete;
    // 1, or 0 when the handle cannot grow (nothing written then).
    int PutBytes(const void* bytes, uint32_t length);
    // The bytes written, in a handle of exactly that size; the writer owns nothing afterwards.
    TQHandle GetAndDetachHandle();
    uint32_t BytesWritten() const { return mWritten; }

private:
    TQHandle mHandle = 0;
    uint32_t mCapacity = 0;
    uint32_t mWritten = 0;
    uint8_t* mData = nullptr;
    uint8_t mLockState = 0;
};

// Parcel data types and graphics formats.
tTQGraphicsFormat DropDataTypeToTQGraphicsFormat(int dropDataType);
int TQGraphicsFormatToDropDataType(tTQGraphicsFormat format);

// Adds (generate) or removes the on-disk file header of PICT (type 7) and BMP
// (type 10) data in place; 0 on success, -1 otherwise.
int GenerateOrStripPlatformNativeImageHeader(TQHandle handle, int dropDataType, int generate);
