// QuickDraw pictures (PICT, versions 1 and 2): the picture test, the opcode
// length table, the PackBits row routines, and the reader that decodes the
// bitmap opcodes of a picture into an 8-bit CDIBitmap.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/tqtypes.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/image.h"

// An image made from PICT data or a 'PICT' resource; also the home of the
// picture test.
class CPictImage : public CImage {
public:
    // The 'PICT' resource of the id or name from the resource chain; -1 when
    // it is missing or cannot be drawn.
    int IImageByResID(int16_t id) override;
    int IImageByResName(ConstStringPtr name) override;
    // The picture drawn into a blank image of its frame's size (moved to
    // (0, 0)); the handle stays the caller's. -1 for an empty frame or a
    // picture that cannot be drawn.
    int ISetPict(TQHandle picture);
    // From bytes: a 'PICT' file type means a 512-byte file header comes first
    // (data of fewer than 522 bytes is refused); what remains must pass the
    // picture test.
    int IPictImage(const uint8_t* data, uint32_t length, TQOSType fileType, ConstStringPtr fileName);

    // True when the data looks like a picture: version bytes at offset 10, the
    // stored size equal to the length's low 16 bits, a frame of at most 4096 on
    // each side and a final 0xFF.
    static int IsDataAMacPict(const uint8_t* data, size_t length);
    static int IsHandleAMacPict(TQHandle handle);
    // The same test; on success the picture frame.
    static int GetMacPictFrameFromData(const uint8_t* data, size_t length, RECT* frame);
    static int GetMacPictFrameFromHandle(TQHandle handle, RECT* frame);
};

// Number of data bytes that follow `opcode` when `data` .. `end` holds them;
// -1 when the opcode cannot be skipped (a full pixel pattern) or its length
// field is cut off. `version2` selects two-byte version data for opcode 0x11.
int64_t PictOpcodeDataSize(uint16_t opcode, const uint8_t* data, const uint8_t* end, bool version2);

// PackBits on bytes: decodes from `data` into `out`, stopping at either end;
// answers the number of bytes written.
size_t UnPackRow(const uint8_t* data, uint8_t* out, uint8_t* outEnd, const uint8_t* dataEnd);
// PackBits on 16-bit words (kept big-endian in `out`); answers bytes written.
size_t UnPackWordRow(const uint8_t* data, uint8_t* out, uint8_t* outEnd, const uint8_t* dataEnd);
// Plane rows (alpha, red, green, blue for 4 components; red, green, blue for 3)
// to interleaved red, green, blue triples, in place; other counts leave the row.
void NormalizeRow(uint8_t* row, int32_t width, int32_t components);
// 16-bit pixels (5 bits a component, top bit ignored, big-endian) to
// red, green, blue bytes: v * 8 + v / 4.
void Map16BppTo24Bpp(const uint8_t* in, uint8_t* out, int32_t width);

// Walks a picture's opcodes and decodes its bitmap opcodes row by row; what
// becomes of the rows is up to the subclass.
class CPictWalker {
public:
    virtual ~CPictWalker() = default;
    // Maps a rectangle from frame coordinates into the target rectangle.
    void MapDestRect(RECT* rect, const RECT* target) const;

protected:
    // Reads the header from `data` (no file header); false for an unsupported
    // version or header. Sets the frame (the optimal source rectangle of an
    // extended header when `useSourceRect`).
    bool ReadHeader(const uint8_t* data, const uint8_t* end, bool useSourceRect);
    // Walks the opcodes: the number of images met, -1 for a skip past the end
    // or an image that could not be decoded.
    int Walk(bool drawAnyDirectRegion);

    // An indexed image starts: its colour table (black where the picture has
    // no entry) and whether the picture's table held more than 256 entries.
    virtual void BeginIndexed(const _RGBColorTable* table, int32_t entries, bool large) = 0;
    // One row of pixel values, or of red, green, blue triples, to draw with its
    // left edge at dest.left and at row dest.top + row.
    virtual void IndexedRow(const uint8_t* values, int32_t width, const RECT& dest, int64_t row) = 0;
    virtual void BeginDirect() = 0;
    virtual void DirectRow(const uint8_t* rgb, int32_t width, const RECT& dest, int64_t row) = 0;

    RECT mFrame{};
    RECT mTarget{};
    const uint8_t* mStart = nullptr;
    const uint8_t* mCursor = nullptr;
    const uint8_t* mEnd = nullptr;
    bool mVersion2 = false;
    // The pixel size and kind of the indexed image being decoded.
    int32_t mPixelSize = 1;
    bool mPixMap = false;

private:
    int DecodeTypeAImage(uint16_t opcode);
    int DecodeTypeBImage(uint16_t opcode);
    bool Skip(int64_t count);
    bool ReadWord(uint16_t& value);
    bool ReadRect(RECT& rect);
    // The byte count of a packed row (a word for rows over 250 bytes); false
    // when it is missing or runs past the end of the data.
    bool ReadRowCount(int32_t rowBytes, uint32_t& count);
};

// The reader: decodes into an 8-bit bitmap of the frame's size.
class CPictInterp : public CPictWalker {
public:
    // 0, or 4203 when the data is no usable picture or holds no bitmap.
    int Convert(const uint8_t* data, size_t length, CDIBitmap* bitmap);

private:
    void BeginIndexed(const _RGBColorTable* table, int32_t entries, bool large) override;
    void IndexedRow(const uint8_t* values, int32_t width, const RECT& dest, int64_t row) override;
    void BeginDirect() override;
    void DirectRow(const uint8_t* rgb, int32_t width, const RECT& dest, int64_t row) override;
    void CopyRow(const uint8_t* pixels, int32_t width, const RECT& dest, int64_t row);

    CDIBitmap* mBitmap = nullptr;
    bool mMapping = false;
    uint8_t mMap[256] = {};
};

// The 16 colours of a 16-colour screen, in their index order.
extern const RGBQUAD VGAColours[16];
// The index of the VGA colour nearest to the colour (squared distance; an
// exact match ends the search, ties go to the lower index).
int MatchColour(RGBQUAD colour);

// Draws the picture into the context, a row at a time, with its frame mapped
// onto `dest` and clipped to `dest` and `clip`; white becomes the button face
// colour with `replaceWhite`. 0, or 255 for an unsupported version or header
// or an image that could not be decoded. On a screen of 8 bits per pixel or
// fewer, indexed colours are those of the program palette; an 8-bit PixMap on
// a screen of 16 colours or fewer takes the nearest VGA colours.
int DrawPICT(HDC dc, const uint8_t* data, size_t length, const RECT* dest, const RECT* clip, bool replaceWhite);

// Runs `use` on a copy of the 'PICT' resource of the chain (by name when one is
// given, else by id) and answers its result; -1 when there is no such resource.
template <typename F>
int WithPictResource(int16_t id, ConstStringPtr name, F&& use) {
    constexpr TQOSType kType = FourCC('P', 'I', 'C', 'T');
    if (name && !name[0]) return -1;
    TQHandle picture = name ? TQGetDetachedNamedResource(kType, name) : TQGetDetachedResource(kType, id);
    if (!picture) return -1;
    const int result = use(picture);
    TQDispose(&picture);
    return result;
}

// The size of the bitmap a picture of the frame is drawn into; false for an
// empty frame or one larger than the picture test allows (4096 on a side), so
// that no picture asks for more than that however it arrives.
bool PictBitmapSize(const RECT& frame, int32_t* width, int32_t* height);

// A screen-compatible bitmap of the frame's size holding the picture, or null
// (also for a frame PictBitmapSize refuses).
HBITMAP MacPictToBmp(TQHandle picture);

// 0 or 4203.
int Pict2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap);

// The frame stored in bytes 2..9 of the picture data; false (and an empty
// rect) for a handle too short to hold it.
bool GetPicFrame(TQHandle picture, RECT* frame);
// Draws the picture of the handle into gDC; 1 when drawn.
int DrawMacPicture(TQHandle picture, const RECT* dest, const RECT* clip, bool replaceWhite);
// The drawing layer's picture hook: the picture into the rect, white replaced
// when `mode` is non-zero; 1 when drawn.
int TQDrawPictureResource(TQHandle picture, const RECT* rect, int mode);
