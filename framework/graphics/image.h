// The drawable picture of the framework: a device-dependent bitmap with its
// bounds, made from a bitmap, a blank size or a resource, drawn 1:1, stretched
// or tiled into gDC, printed, used as a drawing target between Prepare and
// UnPrepare, and rendered as a PICT, a BMP file or a CDIBitmap.
#pragma once

#include <cstdint>

#include "foundation/tqtypes.h"
#include "platform/wingdi.h"

class CDIBitmap;
struct METAFILEPICT;

class CImage {
public:
    CImage() = default;
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // Initialisers: 0 or -1; a failure leaves the image blank.
    // Metafiles have no producer on this platform: always -1.
    virtual int IImage(METAFILEPICT* picture);
    // Takes over the bitmap; the bounds become (0, 0, its width, its height).
    virtual int IImage(HBITMAP bitmap);
    // A bitmap compatible with gDC (the screen without one) of the rect's size,
    // contents undefined; the bounds become the rect.
    virtual int IImage(const RECT* rect);
    virtual int IImageByResID(int16_t id) { return -1; }
    virtual int IImageByResName(ConstStringPtr name) { return -1; }
    // The bitmap as PICT data into *handle (a new handle when *handle is 0).
    virtual int RenderToMacPicture(TQHandle* handle);
    // The bitmap as a BMP file into *handle (a new handle when *handle is 0).
    virtual int RenderToWindowsbmp(TQHandle* handle);
    virtual int RenderToUnixPixmap(TQHandle* handle) { return -1; }
    // A new CDIBitmap the caller owns, or null.
    virtual CDIBitmap* RenderToTQDIBitmap();

    // Makes the image the drawing target (gDC) until UnPrepare; calls do not nest.
    void Prepare();
    void UnPrepare();
    // Copies the image placed at `placement` (its bounds when null) 1:1 where it
    // meets `area`; with eraseRest the rest of the area is erased.
    void Draw(const RECT* area, int eraseRest, const RECT* placement);
    // Stretches the whole image into `destination` when that meets `area`; a
    // selected image is tinted with the highlight colour on every other pixel.
    void Stretch(const RECT* area, const RECT* destination, int selected);
    // Fills the area with copies of the image on the grid through `origin`.
    void Tile(const RECT* area, const RECT* origin);
    // Stretches the image as a DIB into the rect of gDC (printing).
    void PrintTheBitmap(const RECT* rect);
    void GetBounds(RECT* r) const { *r = mBounds; }
    HBITMAP GetBitmap() const { return mBitmap; }

    // a / b rounded towards zero, less 1 for a negative a.
    static long StaircaseDivide(long a, long b);

protected:
    // Deletes the bitmap and clears the bounds.
    void Reset();

    RECT mBounds = {0, 0, 0, 0};
    HBITMAP mBitmap = nullptr;
    HDC mSavedDC = nullptr;
    HDC mMemoryDC = nullptr;
    HGDIOBJ mOldObject = nullptr;
    HPALETTE mOldPalette = nullptr;
};

// An image made from a packed DIB or a BMP file.
class CMSWDIBImage : public CImage {
public:
    // 0, or -1 when the data cannot be parsed or copied.
    int ISetMSWDIB(TQHandle handle);

private:
    bool DrawMSWDIB(const uint8_t* data, uint32_t length);
};
