// The bitmap's memory, pixel access, colour table, pixel cursor and the
// transformations that move pixels without changing their values.
#include "framework/graphics/dibitmap.h"

#include <cstring>
#include <new>
#include <utility>

#include "foundation/handles.h"

// Keeps a picture as one block of rows padded to four bytes, and reshapes it. Operations that
// change its size or format build the result in a local CDIBitmap and take over that block through
// ExchangeDataMemory; the local's destructor then frees the old one, and a failed allocation
// leaves the picture as it was. The exchange does not carry the colour table, transparency or grey
// flag, so an operation that changes their meaning updates them itself. The pixel cursor is reset
// whenever such a new block is taken over.
int64_t gTQPicturePixelLimit = kTQMaxPicturePixels;

// Checking the sides first keeps the product small. The fixed maximum is tested as well as the
// adjustable limit, so raising gTQPicturePixelLimit cannot admit more than 2^28 pixels.
bool TQPictureSizeOK(int64_t width, int64_t height) {
    if (width < 1 || height < 1 || width > kTQMaxPictureSide || height > kTQMaxPictureSide) return false;
    return width * height <= gTQPicturePixelLimit && width * height <= kTQMaxPicturePixels;
}

namespace {

// Rounds each row up to a multiple of four bytes: 33 one-bit pixels need 5 bytes and get 8, and 5
// eight-bit pixels also get 8. 32-bit rows are already aligned.
int64_t RowBytesFor(int64_t width, tTQPixelFormat format) {
    switch (format) {
    case kTQPixel1Bit: return (((width + 7) / 8) + 3) / 4 * 4;
    case kTQPixel8Bit: return (width + 3) / 4 * 4;
    case kTQPixel32Bit: return width * 4;
    }
    return -1;
}

}  // namespace

// mPixels must be null before CommonConstructor runs, because that function disposes of whatever
// it points to.
CDIBitmap::CDIBitmap() : mPixels(nullptr) { CommonConstructor(); }

// A failed allocation is not reported here; it shows as null pixels and a size of 0 x 0.
CDIBitmap::CDIBitmap(int32_t width, int32_t height) : mPixels(nullptr) {
    CommonConstructor();
    AllocatePixels(width, height, kTQPixel8Bit);
}

CDIBitmap::~CDIBitmap() { TQDisposPtr(mPixels); }

// Also empties a bitmap already in use: it frees the block and returns every field to its starting
// value.
void CDIBitmap::CommonConstructor() {
    mWidth = 0;
    mHeight = 0;
    mFormat = kTQPixel8Bit;
    mRowBytes = 0;
    TQDisposPtr(mPixels);
    mPixels = nullptr;
    mPixelSize = 0;
    mBitsPerPixel = 8;
    mColourCount = 0;
    std::memset(mColourTable, 0, sizeof mColourTable);
    mTransparentIndex = 0;
    mTransparentColour = {0, 0, 0};
    mHasTransparentColour = false;
    mGrey = 0;
    ResetNextPixel();
}

int CDIBitmap::AllocatePixels(int32_t width, int32_t height, tTQPixelFormat format) {
    if (format != kTQPixel1Bit && format != kTQPixel8Bit && format != kTQPixel32Bit) return 0;
    if (!TQPictureSizeOK(width, height)) return 0;
    const int64_t rowBytes = RowBytesFor(width, format);
    const int64_t size = rowBytes * height;
    auto* block = static_cast<uint8_t*>(TQNewPtr(static_cast<size_t>(size)));
    if (!block) return 0;
    // The old block goes only once the new one exists, so each failure above leaves the bitmap
    // intact.
    TQDisposPtr(mPixels);
    mPixels = block;
    mWidth = width;
    mHeight = height;
    mFormat = format;
    mRowBytes = static_cast<int32_t>(rowBytes);
    // The size limit makes this cast fit: 2^28 pixels of 4 bytes are 2^30 bytes, and row padding
    // adds little to the smaller formats.
    mPixelSize = static_cast<int32_t>(size);
    if (format == kTQPixel1Bit) mBitsPerPixel = 1;
    if (format == kTQPixel32Bit) {
        mBitsPerPixel = 32;
        mColourCount = 0;
    }
    return 1;
}

void CDIBitmap::ClearPixels() {
    if (mPixels) std::memset(mPixels, 0, static_cast<size_t>(mPixelSize));
}

// Answers null for a row outside the picture or when there is no block. The pointer stays good
// only until the block is replaced, as the rotations and conversions do.
uint8_t* CDIBitmap::GetRowPtr(int32_t row) const {
    if (!mPixels || row < 0 || row >= mHeight) return nullptr;
    return mPixels + static_cast<size_t>(row) * mRowBytes;
}

// Swaps the blocks but copies the geometry one way only. Afterwards `other` owns the old block
// while still describing the one it gave away, so it is fit only to be destroyed.
void CDIBitmap::ExchangeDataMemory(CDIBitmap& other) {
    uint8_t* pixels = mPixels;
    mPixels = other.mPixels;
    other.mPixels = pixels;
    mWidth = other.mWidth;
    mHeight = other.mHeight;
    mRowBytes = other.mRowBytes;
    mPixelSize = other.mPixelSize;
    mBitsPerPixel = other.mBitsPerPixel;
    mFormat = other.mFormat;
}

bool CDIBitmap::GetTransparentColour(_RGBColorTable* colour) const {
    // The stored colour is written even when the answer is false, so the return value decides
    // whether it counts.
    if (colour) *colour = mTransparentColour;
    return mHasTransparentColour;
}

// ---------------------------------------------------------------------------
// Pixel access
// ---------------------------------------------------------------------------
int CDIBitmap::GetPixel(int32_t x, int32_t y, int& bit) const {
    if (mFormat != kTQPixel1Bit || !mPixels || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
    // The leftmost pixel is the top bit: x = 10 reads byte 1 and shifts right by 5.
    bit = (GetRowPtr(y)[x >> 3] >> (7 - (x & 7))) & 1;
    return 1;
}

int CDIBitmap::SetPixel(int32_t x, int32_t y, int bit) {
    if (mFormat != kTQPixel1Bit || !mPixels || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
    uint8_t& b = GetRowPtr(y)[x >> 3];
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x & 7));
    b = bit ? (b | mask) : (b & ~mask);
    return 1;
}

int CDIBitmap::GetPixel(int32_t x, int32_t y, uint8_t& index) const {
    if (mFormat != kTQPixel8Bit || !mPixels || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
    index = GetRowPtr(y)[x];
    return 1;
}

int CDIBitmap::SetPixel(int32_t x, int32_t y, uint8_t index) {
    if (mFormat != kTQPixel8Bit || !mPixels || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
    GetRowPtr(y)[x] = index;
    return 1;
}

int CDIBitmap::GetPixel(int32_t x, int32_t y, uint8_t& red, uint8_t& green, uint8_t& blue, uint8_t& alpha) const {
    if (mFormat != kTQPixel32Bit || !mPixels || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
    const uint8_t* p = GetRowPtr(y) + x * 4;
    blue = p[0];
    green = p[1];
    red = p[2];
    alpha = p[3];
    return 1;
}

int CDIBitmap::SetPixel(int32_t x, int32_t y, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
    if (mFormat != kTQPixel32Bit || !mPixels || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
    uint8_t* p = GetRowPtr(y) + x * 4;
    p[0] = blue;
    p[1] = green;
    p[2] = red;
    p[3] = alpha;
    return 1;
}

int CDIBitmap::GetPixel(int32_t x, int32_t y, uint32_t& value) const {
    if (mFormat != kTQPixel32Bit || !mPixels || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
    const uint8_t* p = GetRowPtr(y) + x * 4;
    // Blue is the lowest byte and alpha the highest, the same order the 32-bit SetPixel uses, so a
    // value survives a round trip unchanged.
    value = p[0] | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
    return 1;
}

int CDIBitmap::SetPixel(int32_t x, int32_t y, uint32_t value) {
    if (mFormat != kTQPixel32Bit || !mPixels || x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
    uint8_t* p = GetRowPtr(y) + x * 4;
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
    p[2] = static_cast<uint8_t>(value >> 16);
    p[3] = static_cast<uint8_t>(value >> 24);
    return 1;
}

// Averages raw bytes, which is a brightness only when the indexes themselves follow a grey ramp.
// The caller keeps the block inside the picture. An empty block gives 0.
uint8_t CDIBitmap::GetPixelsAverageValue(const uint8_t* rowPtr, int32_t rows, int32_t firstColumn,
                                         int32_t columns) const {
    uint64_t sum = 0;
    for (int32_t r = 0; r < rows; ++r) {
        const uint8_t* p = rowPtr + static_cast<size_t>(r) * mRowBytes + firstColumn;
        for (int32_t c = 0; c < columns; ++c) sum += p[c];
    }
    // Dividing twice gives the same whole number as dividing by the product: for 2 rows of 3
    // columns, a sum of 601 becomes 300, then 100.
    if (rows) sum /= static_cast<uint64_t>(rows);
    if (columns) sum /= static_cast<uint64_t>(columns);
    return static_cast<uint8_t>(sum);
}

uint8_t CDIBitmap::GetPixelsAverageValue(int32_t row, int32_t rows, int32_t firstColumn, int32_t columns) const {
    // Only the first row is checked here; the remaining rows and the columns are up to the caller.
    const uint8_t* p = GetRowPtr(row);
    return p ? GetPixelsAverageValue(p, rows, firstColumn, columns) : 0;
}

// Moves to the next row lazily, at the start of the call after a row's last pixel. At the end it
// answers 0 once and leaves the cursor at the top left, so the following call starts over: a 2 x 1
// picture answers 1, 1, 0, 1.
int CDIBitmap::NextPixel(uint8_t& pixel) {
    if (mFormat != kTQPixel8Bit || !mPixels) return 0;
    if (mCursorX >= mWidth) {
        mCursorX = 0;
        ++mCursorY;
    }
    if (mCursorY >= mHeight) {
        mCursorY = 0;
        return 0;
    }
    pixel = mPixels[static_cast<size_t>(mCursorY) * mRowBytes + mCursorX];
    ++mCursorX;
    return 1;
}

// ---------------------------------------------------------------------------
// Colour table
// ---------------------------------------------------------------------------
void CDIBitmap::SetColourEntry(int index, uint8_t red, uint8_t green, uint8_t blue) {
    if (index < 0 || index > 255) return;
    mColourTable[index] = {red, green, blue};
    // Setting entry 5 in an empty table makes the count 6; entries 0 to 4 then count too, with
    // whatever they held.
    if (index + 1 > mColourCount) mColourCount = index + 1;
}

// Limits `bits` to 0..8 and spreads 2^bits greys evenly: 2 bits give 0, 85, 170, 255. With 0 bits
// there is a single white entry, and the step avoids a division by zero.
void CDIBitmap::InitColourTableToGrayRamp(int bits) {
    if (bits < 0) bits = 0;
    const int n = 1 << (bits > 8 ? 8 : bits);
    const int step = n > 1 ? 255 / (n - 1) : 0;
    for (int i = 0; i < n; ++i) {
        // The last entry is forced to white because the step is rounded down: 3 bits give a step
        // of 36, and 7 * 36 would stop at 252.
        const uint8_t v = static_cast<uint8_t>(i == n - 1 ? 255 : i * step);
        mColourTable[i] = {v, v, v};
    }
    mColourCount = n;
}

// Fills a 6 x 6 x 6 colour cube in steps of 51, with blue changing fastest and red slowest, then
// adds one light grey at 216. LocateRainbowColour depends on this order.
void CDIBitmap::InitColourTableToRainbow() {
    for (int i = 0; i < 216; ++i)
        mColourTable[i] = {static_cast<uint8_t>((i / 36) * 51), static_cast<uint8_t>(((i / 6) % 6) * 51),
                           static_cast<uint8_t>((i % 6) * 51)};
    mColourTable[216] = {192, 192, 192};
    mColourCount = 217;
}

uint8_t CDIBitmap::LocateRainbowColour(const _RGBColorTable& c) {
    // Adding 26 rounds each component to a cube level: (100, 150, 200) gives levels 2, 3 and 4, so
    // index 72 + 18 + 4 = 94. Byte components reach at most 215, so the grey entry is never
    // chosen.
    const int i = 36 * ((c.red + 26) / 51) + 6 * ((c.green + 26) / 51) + (c.blue + 26) / 51;
    return static_cast<uint8_t>(i > 216 ? 216 : i);
}

// Renumbers the colours in order of first use and drops unused ones, answering the new count, or 0
// on failure. Pixels 7, 3, 7 become 0, 1, 0 with a count of 2. Equal colours under different
// indexes stay separate.
int CDIBitmap::Normalize() {
    if (mFormat != kTQPixel8Bit || !mPixels) return 0;
    // Room for 256 entries of 3 bytes. Compacting within mColourTable itself could overwrite an
    // entry that a later pixel still needs.
    auto* newTable = static_cast<_RGBColorTable*>(TQNewPtr(768));
    if (!newTable) return 0;
    int16_t map[256];
    for (auto& m : map) m = -1;
    int count = 0;
    for (int32_t y = 0; y < mHeight; ++y) {
        uint8_t* p = GetRowPtr(y);
        for (int32_t x = 0; x < mWidth; ++x) {
            // The map is looked up with the old index, and the pixel is overwritten only after its
            // colour has been copied.
            int16_t& m = map[p[x]];
            if (m < 0) {
                newTable[count] = mColourTable[p[x]];
                m = static_cast<int16_t>(count++);
            }
            p[x] = static_cast<uint8_t>(m);
        }
    }
    std::memcpy(mColourTable, newTable, sizeof(_RGBColorTable) * count);
    TQDisposPtr(newTable);
    mColourCount = count;
    // A transparent index that no pixel uses maps to -1, which means no transparent colour from
    // then on.
    if (mTransparentIndex >= 0 && mTransparentIndex <= 255) mTransparentIndex = map[mTransparentIndex];
    return count;
}

// ---------------------------------------------------------------------------
// Quarter turns, flips and clips
// ---------------------------------------------------------------------------
namespace {

// Copies pixel (sx, sy) of `from` to (dx, dy) of `to`; both have the same format.
inline void CopyPixel(const CDIBitmap& from, int32_t sx, int32_t sy, CDIBitmap& to, int32_t dx, int32_t dy) {
    // The format of `from` picks the overload. SetPixel ignores a target of another format, so
    // both bitmaps must match.
    switch (from.GetPixelFormat()) {
    case kTQPixel1Bit: {
        int bit = 0;
        from.GetPixel(sx, sy, bit);
        to.SetPixel(dx, dy, bit);
        break;
    }
    case kTQPixel8Bit: {
        uint8_t v = 0;
        from.GetPixel(sx, sy, v);
        to.SetPixel(dx, dy, v);
        break;
    }
    case kTQPixel32Bit: {
        uint32_t v = 0;
        from.GetPixel(sx, sy, v);
        to.SetPixel(dx, dy, v);
        break;
    }
    }
}

}  // namespace

// Turns clockwise: column x becomes row x, and the top row becomes the right column. In a 3 x 2
// picture, pixel (2, 0) moves to (1, 2) of the 2 x 3 result. The colour table stays valid because
// pixel values do not change.
int CDIBitmap::RotateImage90() {
    if (!mPixels) return 0;
    CDIBitmap out;
    if (!out.AllocatePixels(mHeight, mWidth, mFormat)) return 0;
    // A new block is uncleared, and copying pixels never touches the padding at the end of a row.
    out.ClearPixels();
    for (int32_t y = 0; y < mHeight; ++y)
        for (int32_t x = 0; x < mWidth; ++x) CopyPixel(*this, x, y, out, mHeight - 1 - y, x);
    ExchangeDataMemory(out);
    ResetNextPixel();
    return 1;
}

// Turns counter-clockwise, with the top row becoming the left column: in a 3 x 2 picture, pixel
// (2, 0) moves to (0, 0).
int CDIBitmap::RotateImage270() {
    if (!mPixels) return 0;
    CDIBitmap out;
    if (!out.AllocatePixels(mHeight, mWidth, mFormat)) return 0;
    out.ClearPixels();
    for (int32_t y = 0; y < mHeight; ++y)
        for (int32_t x = 0; x < mWidth; ++x) CopyPixel(*this, x, y, out, y, mWidth - 1 - x);
    ExchangeDataMemory(out);
    ResetNextPixel();
    return 1;
}

// Fills each target pixel from the point diagonally opposite, so width and height stay as they
// are.
int CDIBitmap::RotateImage180() {
    if (!mPixels) return 0;
    CDIBitmap out;
    if (!out.AllocatePixels(mWidth, mHeight, mFormat)) return 0;
    out.ClearPixels();
    for (int32_t y = 0; y < mHeight; ++y)
        for (int32_t x = 0; x < mWidth; ++x) CopyPixel(*this, mWidth - 1 - x, mHeight - 1 - y, out, x, y);
    ExchangeDataMemory(out);
    ResetNextPixel();
    return 1;
}

int CDIBitmap::RotateImage(double) { return 1; }

int CDIBitmap::FlipImage() {
    if (!mPixels) return 0;
    auto* buffer = static_cast<uint8_t*>(TQNewPtr(static_cast<size_t>(mRowBytes)));
    if (!buffer) return 0;
    // Swaps whole rows from the outside in, which suits every format. With an odd height the
    // middle row stays put.
    for (int32_t i = 0; i < mHeight / 2; ++i) {
        uint8_t* a = GetRowPtr(i);
        uint8_t* b = GetRowPtr(mHeight - 1 - i);
        std::memcpy(buffer, a, mRowBytes);
        std::memcpy(a, b, mRowBytes);
        std::memcpy(b, buffer, mRowBytes);
    }
    TQDisposPtr(buffer);
    ResetNextPixel();
    return 1;
}

// Swaps left and right in place. Stopping at half the width exchanges each pair once: at width 5,
// columns 0 and 4 swap, then 1 and 3, while 2 stays.
int CDIBitmap::MirrorImage() {
    if (!mPixels) return 0;
    for (int32_t y = 0; y < mHeight; ++y) {
        for (int32_t x = 0; x < mWidth / 2; ++x) {
            const int32_t o = mWidth - 1 - x;
            switch (mFormat) {
            case kTQPixel1Bit: {
                int a = 0, b = 0;
                // Both bits are read before either is written, since the first write would destroy
                // the value the second one needs.
                GetPixel(x, y, a);
                GetPixel(o, y, b);
                SetPixel(x, y, b);
                SetPixel(o, y, a);
                break;
            }
            case kTQPixel8Bit: {
                uint8_t* p = GetRowPtr(y);
                std::swap(p[x], p[o]);
                break;
            }
            case kTQPixel32Bit: {
                uint32_t a = 0, b = 0;
                GetPixel(x, y, a);
                GetPixel(o, y, b);
                SetPixel(x, y, b);
                SetPixel(o, y, a);
                break;
            }
            }
        }
    }
    ResetNextPixel();
    return 1;
}

// Replaces this picture with a rectangle of `source`, whose right and bottom edges are exclusive.
// An empty or reversed rectangle is refused by AllocatePixels, before anything here changes.
int CDIBitmap::MakeClip(CDIBitmap* source, const RECT& r, int toGrey) {
    if (!source || !source->mPixels) return 0;
    if (r.left < 0 || r.top < 0 || r.right > source->mWidth || r.bottom > source->mHeight) return 0;
    const int32_t w = r.right - r.left, h = r.bottom - r.top;
    // `toGrey` matters only for 1-bit sources; other formats keep their own.
    const bool grey = source->mFormat == kTQPixel1Bit && toGrey;
    const tTQPixelFormat format = grey ? kTQPixel8Bit : source->mFormat;
    CDIBitmap out;
    if (!out.AllocatePixels(w, h, format)) return 0;
    // The 1-bit copy only sets bits, so the target must start at zero.
    out.ClearPixels();
    for (int32_t y = 0; y < h; ++y) {
        const uint8_t* s = source->GetRowPtr(r.top + y);
        uint8_t* d = out.GetRowPtr(y);
        switch (source->mFormat) {
        case kTQPixel8Bit: std::memcpy(d, s + r.left, static_cast<size_t>(w)); break;
        case kTQPixel32Bit: std::memcpy(d, s + static_cast<size_t>(r.left) * 4, static_cast<size_t>(w) * 4); break;
        case kTQPixel1Bit:
            for (int32_t x = 0; x < w; ++x) {
                const int sx = r.left + x;
                const int bit = (s[sx >> 3] >> (7 - (sx & 7))) & 1;
                if (grey)
                    d[x] = bit ? 254 : 0;
                else if (bit)
                    d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
            }
            break;
        }
    }
    if (grey) {
        // The 0 and 254 written above are indexes into this ramp, where entry i is grey level i.
        InitColourTableToGrayRamp(8);
        mGrey = 1;
    } else {
        std::memcpy(mColourTable, source->mColourTable, sizeof mColourTable);
        mColourCount = source->mColourCount;
        mTransparentIndex = source->mTransparentIndex;
        if (format == kTQPixel8Bit) mGrey = source->mGrey;
    }
    ExchangeDataMemory(out);
    ResetNextPixel();
    return 1;
}

// ---------------------------------------------------------------------------
// Conversions that need no quantiser
// ---------------------------------------------------------------------------
int CDIBitmap::ConvertToNewPixelFormat(tTQPixelFormat target) {
    if (target == mFormat) return 1;
    // A 1-bit picture has no direct way to 32 bits; the caller converts it to 8 bits first.
    if (mFormat == kTQPixel1Bit) return target == kTQPixel8Bit ? Convert1BitTo8BitGrayFormat() : 0;
    if (mFormat == kTQPixel8Bit) return Covert8BitToARGBFormat();
    return QuantizeTo8BitPalettized();
}

int CDIBitmap::Convert1BitTo8BitGrayFormat() {
    if (mFormat != kTQPixel1Bit || !mPixels) return 0;
    CDIBitmap out;
    if (!out.AllocatePixels(mWidth, mHeight, kTQPixel8Bit)) return 0;
    out.ClearPixels();
    for (int32_t y = 0; y < mHeight; ++y) {
        const uint8_t* s = GetRowPtr(y);
        uint8_t* d = out.GetRowPtr(y);
        // A set bit becomes 254 and a clear one 0, the same values MakeClip uses for its grey
        // clips.
        for (int32_t x = 0; x < mWidth; ++x) d[x] = ((s[x >> 3] >> (7 - (x & 7))) & 1) ? 254 : 0;
    }
    out.mBitsPerPixel = 8;
    ExchangeDataMemory(out);
    InitColourTableToGrayRamp(8);
    mGrey = 1;
    ResetNextPixel();
    return 1;
}

// Replaces each index by its colour, with the fourth byte 0. No clearing is needed, because 32-bit
// rows have no padding and every byte is written.
int CDIBitmap::Covert8BitToARGBFormat() {
    if (mFormat != kTQPixel8Bit || !mPixels) return 0;
    CDIBitmap out;
    if (!out.AllocatePixels(mWidth, mHeight, kTQPixel32Bit)) return 0;
    for (int32_t y = 0; y < mHeight; ++y) {
        const uint8_t* s = GetRowPtr(y);
        uint8_t* d = out.GetRowPtr(y);
        for (int32_t x = 0; x < mWidth; ++x) {
            const _RGBColorTable& c = mColourTable[s[x]];
            d[x * 4] = c.blue;
            d[x * 4 + 1] = c.green;
            d[x * 4 + 2] = c.red;
            d[x * 4 + 3] = 0;
        }
    }
    // Once the pixels hold colours the index means nothing, so the transparent colour itself is
    // kept; an index outside 0..255 means there is none.
    mHasTransparentColour = mTransparentIndex >= 0 && mTransparentIndex <= 255;
    if (mHasTransparentColour) mTransparentColour = mColourTable[mTransparentIndex];
    ExchangeDataMemory(out);
    ResetNextPixel();
    return 1;
}

// Weighs the components by how bright they look, so pure red gives about 76. An index beyond the
// colour count answers a middle grey of 125.
double CDIBitmap::GetLumenValue(int index) const {
    if (index < 0 || index >= mColourCount) return 125.0;
    const _RGBColorTable& c = mColourTable[index];
    return 0.299 * c.red + 0.587 * c.green + 0.114 * c.blue;
}

int CDIBitmap::QuantizeTo1BitMonochrome() {
    if (mFormat != kTQPixel8Bit || !mPixels) return 0;
    uint8_t lumen[256];
    // All 256 values are filled in, so a pixel whose index lies beyond the colour count still
    // finds a brightness.
    for (int i = 0; i < 256; ++i) lumen[i] = static_cast<uint8_t>(GetLumenValue(i));
    // Work on a copy so that the picture is unchanged when dithering fails.
    CDIBitmap grey;
    if (!grey.AllocatePixels(mWidth, mHeight, kTQPixel8Bit)) return 0;
    for (int32_t y = 0; y < mHeight; ++y) {
        const uint8_t* s = GetRowPtr(y);
        uint8_t* d = grey.GetRowPtr(y);
        for (int32_t x = 0; x < mWidth; ++x) d[x] = lumen[s[x]];
    }
    grey.InitColourTableToGrayRamp(8);
    grey.mGrey = 1;
    if (!grey.Quantize8bitGrayTo1BitMonochrome()) return 0;
    // By now `grey` holds the finished 1-bit block, so its two-colour table has to be taken over
    // as well.
    ExchangeDataMemory(grey);
    std::memcpy(mColourTable, grey.mColourTable, sizeof mColourTable);
    mColourCount = grey.mColourCount;
    mGrey = 1;
    ResetNextPixel();
    return 1;
}

// Dithers by Floyd-Steinberg error diffusion: each pixel becomes black or white, and its rounding
// error goes to neighbours not yet visited. Pixel values must be brightnesses, as
// QuantizeTo1BitMonochrome arranges. The picture's own pixels serve as the work area, so the
// result is allocated before they are touched.
int CDIBitmap::Quantize8bitGrayTo1BitMonochrome() {
    if (mFormat != kTQPixel8Bit || !mPixels) return 0;
    CDIBitmap out;
    if (!out.AllocatePixels(mWidth, mHeight, kTQPixel1Bit)) return 0;
    out.ClearPixels();
    auto spread = [](uint8_t& v, int add) {
        const int n = v + add;
        // Clamps the sum, since a byte would otherwise wrap and turn a bright pixel dark.
        v = static_cast<uint8_t>(n < 0 ? 0 : (n > 255 ? 255 : n));
    };
    for (int32_t y = 0; y < mHeight; ++y) {
        uint8_t* p = GetRowPtr(y);
        uint8_t* below = y + 1 < mHeight ? GetRowPtr(y + 1) : nullptr;
        for (int32_t x = 0; x < mWidth; ++x) {
            const int old = p[x];
            const int now = old > 150 ? 255 : 0;
            p[x] = static_cast<uint8_t>(now);
            // An old value of 100 becomes 0 with error 100, sent on as 43 right, 18 below left, 31
            // below and 6 below right; truncation loses the last 2. A value of 200 becomes 255 and
            // passes on a negative error.
            const int e = old - now;
            if (x + 1 < mWidth) spread(p[x + 1], e * 7 / 16);
            if (below) {
                if (x > 0) spread(below[x - 1], e * 3 / 16);
                spread(below[x], e * 5 / 16);
                if (x + 1 < mWidth) spread(below[x + 1], e / 16);
            }
        }
    }
    // Every pixel is now 0 or 255, so this pass merely packs them, setting a bit for white.
    for (int32_t y = 0; y < mHeight; ++y) {
        const uint8_t* p = GetRowPtr(y);
        uint8_t* d = out.GetRowPtr(y);
        for (int32_t x = 0; x < mWidth; ++x)
            if (p[x] > 150) d[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    }
    ExchangeDataMemory(out);
    // Gives two entries, black for 0 and white for 1, to match the packed bits.
    InitColourTableToGrayRamp(1);
    ResetNextPixel();
    return 1;
}
