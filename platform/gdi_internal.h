// Private structures of the drawing layer, shared by the gdi_*.cpp files.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/wingdi.h"

struct _cairo;
struct _cairo_surface;

namespace qvgdi {

// ---------------------------------------------------------------------------
// Regions: exact integer sets of pixels kept as y-bands of x-spans.
// ---------------------------------------------------------------------------
struct Band {
    int top;
    int bottom;
    std::vector<int> xs;  // pairs [x0, x1), sorted, disjoint, not touching
};

class RegionData {
public:
    RegionData() = default;
    static RegionData FromRect(int left, int top, int right, int bottom);
    bool Empty() const { return bands_.empty(); }
    RECT Box() const;
    // NULLREGION, SIMPLEREGION or COMPLEXREGION.
    int Kind() const;
    bool Contains(int x, int y) const;
    bool Intersects(const RECT& r) const;
    void Offset(int dx, int dy);
    // The rectangles covering the region, band by band, left to right.
    std::vector<RECT> Rects() const;
    const std::vector<Band>& Bands() const { return bands_; }
    bool operator==(const RegionData& other) const;

    // op: RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF.
    static RegionData Combine(const RegionData& a, const RegionData& b, int op);

private:
    std::vector<Band> bands_;
};

// ---------------------------------------------------------------------------
// Objects
// ---------------------------------------------------------------------------
enum class Kind { Pen, Brush, Font, Bitmap, Region, Palette };

struct Obj {
    explicit Obj(Kind k) : kind(k) {}
    virtual ~Obj() = default;
    Kind kind;
    bool stock = false;
    int refs = 0;          // selections (current and saved DC states)
    bool deleted = false;  // DeleteObject while selected: freed at the last release
};

struct Pen : Obj {
    Pen() : Obj(Kind::Pen) {}
    int style = PS_SOLID;
    int width = 0;  // logical units; 0 = one pixel
    COLORREF color = 0;
};

struct Bitmap;

struct Brush : Obj {
    Brush() : Obj(Kind::Brush) {}
    UINT style = BS_SOLID;
    COLORREF color = 0;
    int hatch = 0;
    // BS_PATTERN: 8x8 pixels (0xFFRRGGBB); mono patterns keep 0/1 in `monoBits`.
    bool monoPattern = false;
    uint32_t pattern[64] = {};
    uint8_t monoBits[64] = {};
};

struct FontObj : Obj {
    FontObj() : Obj(Kind::Font) {}
    LOGFONTA lf{};
};

// DIB layout
struct DibFormat {
    int width = 0;
    int height = 0;  // absolute
    bool topDown = false;
    int bpp = 0;
    DWORD compression = BI_RGB;
    uint32_t masks[3] = {0, 0, 0};
    std::vector<uint32_t> colors;  // 0xFFRRGGBB
    size_t stride = 0;
};
struct Bitmap : Obj {
    Bitmap() : Obj(Kind::Bitmap) {}
    int width = 0;
    int height = 0;
    int bpp = 32;  // 1 for monochrome bitmaps (pixels are then pure black/white)
    std::vector<uint32_t> px;  // 0xFFRRGGBB, row-major, top-down
    // DIB sections: the caller-visible bits, converted on every use.
    bool dib = false;
    DibFormat dibFmt;
    uint8_t* dibBits = nullptr;
    size_t dibSize = 0;
    ~Bitmap() override;
    void PullDib();  // DIB bits -> px
    void PushDib();  // px -> DIB bits
};

struct Palette : Obj {
    Palette() : Obj(Kind::Palette) {}
    std::vector<PALETTEENTRY> entries;
};

struct Region : Obj {
    Region() : Obj(Kind::Region) {}
    RegionData data;
};

// Registry of live objects: a handle is valid only while registered.
Obj* Lookup(HGDIOBJ h);
template <class T>
T* LookupAs(HGDIOBJ h, Kind k) {
    Obj* o = Lookup(h);
    return (o && o->kind == k && !o->deleted) ? static_cast<T*>(o) : nullptr;
}
HGDIOBJ Register(Obj* o);
void AddRef(Obj* o);
void Release(Obj* o);
Pen* StockPen(int index);
Brush* StockBrush(int index);
FontObj* StockFont(int index);
Bitmap* StockBitmap();  // the 1x1 monochrome bitmap of a fresh memory DC
Palette* StockPalette();
const PALETTEENTRY* DefaultPaletteEntries();  // 20 entries

// ---------------------------------------------------------------------------
// Device contexts
// ---------------------------------------------------------------------------
enum class DCKind { Window, Memory, Display, Printer };

struct Xform {
    int mode = MM_TEXT;
    POINT wOrg{0, 0};
    POINT vOrg{0, 0};
    SIZE wExt{1, 1};
    SIZE vExt{1, 1};
};

struct DCState {
    Pen* pen = nullptr;
    Brush* brush = nullptr;
    FontObj* font = nullptr;
    Bitmap* bitmap = nullptr;
    Palette* palette = nullptr;
    COLORREF textColor = RGB(0, 0, 0);
    COLORREF bkColor = RGB(255, 255, 255);
    int bkMode = OPAQUE;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    int polyFill = ALTERNATE;
    UINT textAlign = TA_LEFT | TA_TOP;
    POINT cur{0, 0};
    POINT brushOrg{0, 0};
    Xform xf;
    std::optional<RegionData> clip;  // application clip, device coordinates
};

struct PrintJob;

struct DC {
    DCKind kind = DCKind::Memory;
    DCState st;
    std::vector<DCState> saved;
    // Window and display DCs: the surface, the device origin in it and the clip
    // rectangles the window layer gave (device coordinates after construction).
    QvSurface* surface = nullptr;
    bool ownsSurface = false;
    POINT origin{0, 0};
    RegionData system;  // device coordinates; drawing never leaves it
    // Printer DCs
    std::unique_ptr<PrintJob> job;
    ~DC();
};

DC* LookupDC(HDC h);
HDC RegisterDC(DC* dc);
void DestroyDC(DC* dc);
void InitState(DC* dc);
// Selects `o` into the state, keeping the reference counts.
void SetStateObject(DCState& st, Obj* o);
void ReleaseState(DCState& st);
void RetainState(DCState& st);

_cairo_surface* SurfaceCairo(QvSurface* surface);
int DeviceDpi(DC* dc);

// The pixels a DC draws into, with device (0,0) at base.
struct Canvas {
    uint32_t* base = nullptr;  // pixel of device (0,0) (may lie outside the buffer)
    int stride = 0;            // in pixels
    RECT bounds{};             // device rectangle backed by pixels
    bool mono = false;
    uint32_t* At(int x, int y) const { return base + static_cast<ptrdiff_t>(y) * stride + x; }
};

// Acquire before drawing, Finish after writing (writes DIB sections back).
Canvas GetCanvas(DC* dc);
void FinishCanvas(DC* dc, bool written);
// The effective clip (system clip, bitmap bounds and application clip), device coordinates.
RegionData EffectiveClip(DC* dc);

// Coordinates
POINT ToDevice(const DCState& st, int x, int y);
POINT ToLogical(const DCState& st, int x, int y);
// Logical lengths to device lengths along x and y (absolute values).
int ScaleX(const DCState& st, int len);
int ScaleY(const DCState& st, int len);
int UnscaleX(const DCState& st, int len);
int UnscaleY(const DCState& st, int len);
RECT ToDeviceRect(const DCState& st, int l, int t, int r, int b);  // normalised

// ---------------------------------------------------------------------------
// Pixels and raster operations
// ---------------------------------------------------------------------------
inline uint32_t FromColorRef(COLORREF c) {
    return 0xFF000000u | ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF);
}
inline COLORREF ToColorRef(uint32_t p) {
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
}
// Colour as drawn on a monochrome target: black or white.
uint32_t MonoOf(uint32_t pixel);
// Resolves palette-relative COLORREFs (PALETTEINDEX, PALETTERGB) to RGB.
COLORREF ResolveColor(DC* dc, COLORREF c);

inline uint32_t Rop2(int rop2, uint32_t p, uint32_t d) {
    unsigned r = static_cast<unsigned>(rop2 - 1) & 15;
    uint32_t out = 0;
    if (r & 1) out |= ~p & ~d;
    if (r & 2) out |= ~p & d;
    if (r & 4) out |= p & ~d;
    if (r & 8) out |= p & d;
    return (out & 0x00FFFFFFu) | 0xFF000000u;
}
// Ternary operation: the rop code's index bits are P (4), S (2), D (1).
inline uint32_t Rop3(unsigned code, uint32_t p, uint32_t s, uint32_t d) {
    uint32_t out = 0;
    for (unsigned i = 0; i < 8; ++i) {
        if (!(code & (1u << i))) continue;
        uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
        out |= term;
    }
    return (out & 0x00FFFFFFu) | 0xFF000000u;
}
inline bool RopUsesSource(unsigned code) { return ((code >> 2) & 0x33) != (code & 0x33); }
inline bool RopUsesPattern(unsigned code) { return ((code >> 4) & 0x0F) != (code & 0x0F); }

// Brush colours at device pixels.
struct BrushSampler {
    bool none = true;
    bool solid = true;
    uint32_t color = 0;
    uint32_t pattern[64] = {};
    bool present[64] = {};
    int orgX = 0;
    int orgY = 0;
    bool Sample(int x, int y, uint32_t& out) const {
        if (none) return false;
        if (solid) {
            out = color;
            return true;
        }
        int i = (((y - orgY) & 7) << 3) | ((x - orgX) & 7);
        out = pattern[i];
        return present[i];
    }
};
BrushSampler MakeSampler(DC* dc, Brush* brush, bool monoTarget);

// Applies the mix mode with a solid colour or brush over a device-space rectangle.
void FillRectDevice(DC* dc, const RECT& r, const BrushSampler& s, int rop2);
// Applies a coverage mask (A8, device position x0,y0). With `antialias`, partial
// coverage blends the colour in copy mode; otherwise coverage >= 128 counts.
void ApplyMask(DC* dc, const uint8_t* mask, int maskStride, int x0, int y0, int w, int h,
               const BrushSampler& s, int rop2, bool antialias);
// Applies the mix mode to a list of device pixels (lines).
void ApplyPixels(DC* dc, const std::vector<POINT>& pts, const std::vector<uint32_t>& colors, int rop2);

// Pixel images used by blits: 0xFFRRGGBB with a mono flag.
struct Image {
    int width = 0;
    int height = 0;
    bool mono = false;
    std::vector<uint32_t> px;
};
// The source of a blit or pattern conversion for a destination.
void BlitImage(DC* dest, const RECT& destRect, const Image& src, int sx, int sy, int sw, int sh, DWORD rop,
               COLORREF srcBk, bool srcIsDC);

bool ParseDib(DC* dc, const BITMAPINFO* info, UINT usage, DibFormat& out);
// One DIB row (`row` counted top-down) into 0xFFRRGGBB pixels.
void DecodeDibRow(const DibFormat& f, const uint8_t* bits, int row, uint32_t* out);
void EncodeDibRow(const DibFormat& f, const uint32_t* in, uint8_t* bits, int row);

}  // namespace qvgdi
