// Device contexts: creation, attributes, saved states, mapping modes, clipping and
// device capabilities.
#include <vector>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <unordered_set>

#include "platform/gdi_internal.h"
#include "platform/gdi_print.h"

namespace qvgdi {

namespace {

// Holds each DC between RegisterDC and DestroyDC. An HDC is just the DC's address, so membership
// here is what tells a live handle from a stale or foreign one. The set is heap-allocated and
// never freed, so lookups made while static objects are being destroyed still find it.
std::unordered_set<DC*>& LiveDCs() {
    static auto* live = new std::unordered_set<DC*>;
    return *live;
}

int gColorDepth = 32;
int gScreenW = 1024;
int gScreenH = 768;

// x * num / den rounded half away from zero, in 64 bits.
int MulDivRound(long long x, long long num, long long den) {
    // A zero extent as divisor yields 0 instead of a division fault.
    if (den == 0) return 0;
    long long p = x * num;
    bool neg = (p < 0) != (den < 0);
    long long ap = p < 0 ? -p : p, ad = den < 0 ? -den : den;
    // Adding half the divisor to the magnitude rounds it, and the sign goes back on afterwards.
    // For -5 * 1 / 2: ap = 5, ad = 2, q = (5 + 1) / 2 = 3, so the result is -3.
    long long q = (ap + ad / 2) / ad;
    return static_cast<int>(neg ? -q : q);
}

}  // namespace

// Surfaces are destroyed only when owned; display contexts share one screen surface and must leave
// it alone.
DC::~DC() {
    if (ownsSurface && surface) QvSurfaceDestroy(surface);
}

// Compares the pointer value against the live set before anything is dereferenced, so a handle
// that was already destroyed gives nullptr rather than a read of freed memory.
DC* LookupDC(HDC h) {
    if (!h) return nullptr;
    auto* d = reinterpret_cast<DC*>(h);
    return LiveDCs().count(d) ? d : nullptr;
}

// The DC must stay at this address until DestroyDC, because the address is the handle.
HDC RegisterDC(DC* dc) {
    LiveDCs().insert(dc);
    return reinterpret_cast<HDC>(dc);
}

// Set dc->kind before calling this: only a Memory DC receives the stock bitmap. Going through
// SetStateObject gives the state a counted reference to each stock object, which ReleaseState
// later drops.
void InitState(DC* dc) {
    SetStateObject(dc->st, StockPen(BLACK_PEN));
    SetStateObject(dc->st, StockBrush(WHITE_BRUSH));
    SetStateObject(dc->st, StockFont(SYSTEM_FONT));
    SetStateObject(dc->st, StockPalette());
    if (dc->kind == DCKind::Memory) SetStateObject(dc->st, StockBitmap());
}

// Every saved state owns its own references, so each is released along with the current one. The
// DC leaves the live set before the delete, so LookupDC cannot return a freed pointer.
void DestroyDC(DC* dc) {
    for (DCState& s : dc->saved) ReleaseState(s);
    dc->saved.clear();
    ReleaseState(dc->st);
    LiveDCs().erase(dc);
    delete dc;
}

// Chooses the slot by the object's kind and moves the state's reference from the old object to the
// new one. The casts store an Obj* in a typed pointer, which requires Obj to sit at the start of
// each object type. Regions have no slot, since clipping is kept as region data in st.clip.
void SetStateObject(DCState& st, Obj* o) {
    if (!o) return;
    Obj** slot = nullptr;
    switch (o->kind) {
    case Kind::Pen: slot = reinterpret_cast<Obj**>(&st.pen); break;
    case Kind::Brush: slot = reinterpret_cast<Obj**>(&st.brush); break;
    case Kind::Font: slot = reinterpret_cast<Obj**>(&st.font); break;
    case Kind::Bitmap: slot = reinterpret_cast<Obj**>(&st.bitmap); break;
    case Kind::Palette: slot = reinterpret_cast<Obj**>(&st.palette); break;
    case Kind::Region: return;
    }
    Obj* old = *slot;
    // Take the new reference before dropping the old one: if the same object is selected again,
    // releasing first could free it while it is still needed.
    AddRef(o);
    *slot = o;
    Release(old);
}

// Clears the pointers as well, so the state no longer names objects it holds no reference to.
void ReleaseState(DCState& st) {
    Release(st.pen);
    Release(st.brush);
    Release(st.font);
    Release(st.bitmap);
    Release(st.palette);
    st.pen = nullptr;
    st.brush = nullptr;
    st.font = nullptr;
    st.bitmap = nullptr;
    st.palette = nullptr;
}

// Needed after a DCState is copied as a struct, because the copy duplicates the raw pointers
// without counting them. SaveDC relies on this.
void RetainState(DCState& st) {
    AddRef(st.pen);
    AddRef(st.brush);
    AddRef(st.font);
    AddRef(st.bitmap);
    AddRef(st.palette);
}

// Gives the pixels a DC draws on, addressed in device coordinates with base at device point (0,
// 0). A default Canvas comes back when there is no bitmap, no pixels or no surface, so callers
// must be ready for one without pixels. Callers that draw should end with FinishCanvas.
Canvas GetCanvas(DC* dc) {
    Canvas c;
    if (dc->kind == DCKind::Memory) {
        Bitmap* bm = dc->st.bitmap;
        if (!bm || bm->px.empty()) return c;
        // Runs before the pixel pointer is handed out; FinishCanvas makes the matching PushDib
        // call after a write.
        bm->PullDib();
        c.base = bm->px.data();
        c.stride = bm->width;
        c.bounds = RECT{0, 0, bm->width, bm->height};
        c.mono = bm->bpp == 1;
        return c;
    }
    if (!dc->surface) return c;
    // The surface stride is in bytes while Canvas counts 4-byte pixels, as the bitmap branch does
    // with its width.
    c.stride = QvSurfaceStride(dc->surface) / 4;
    // Base is moved to the DC origin, so the valid range may start at negative coordinates. With
    // origin (10, 20) on a 100 by 80 surface the bounds are left -10, top -20, right 90, bottom
    // 60.
    c.base = QvSurfacePixels(dc->surface) + static_cast<ptrdiff_t>(dc->origin.y) * c.stride + dc->origin.x;
    c.bounds = RECT{-dc->origin.x, -dc->origin.y, QvSurfaceWidth(dc->surface) - dc->origin.x,
                    QvSurfaceHeight(dc->surface) - dc->origin.y};
    return c;
}

// Pass written as false after read-only use to skip the push; contexts other than Memory need no
// step here.
void FinishCanvas(DC* dc, bool written) {
    if (!written) return;
    if (dc->kind == DCKind::Memory && dc->st.bitmap) dc->st.bitmap->PushDib();
}

// Intersects up to three sets in device coordinates: the canvas bounds, the system region (skipped
// for Memory DCs) and the application clip if one is set. It is computed afresh on each call, so
// changes to the clip or the selected bitmap show up at once.
RegionData EffectiveClip(DC* dc) {
    Canvas c = GetCanvas(dc);
    RegionData bounds = RegionData::FromRect(c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom);
    RegionData r = dc->kind == DCKind::Memory ? bounds : RegionData::Combine(dc->system, bounds, RGN_AND);
    if (dc->st.clip) r = RegionData::Combine(r, *dc->st.clip, RGN_AND);
    return r;
}

// MM_TEXT only shifts by the origins; other modes also scale by viewport extent over window
// extent. In MM_LOMETRIC at 96 dpi with zero origins, (254, 254) becomes (96, -96), because the
// viewport y extent is negative. The subtraction is done in 64 bits before scaling.
POINT ToDevice(const DCState& st, int x, int y) {
    const Xform& f = st.xf;
    if (f.mode == MM_TEXT) return POINT{x - f.wOrg.x + f.vOrg.x, y - f.wOrg.y + f.vOrg.y};
    return POINT{MulDivRound(static_cast<long long>(x) - f.wOrg.x, f.vExt.cx, f.wExt.cx) + f.vOrg.x,
                 MulDivRound(static_cast<long long>(y) - f.wOrg.y, f.vExt.cy, f.wExt.cy) + f.vOrg.y};
}

// Inverse of ToDevice with the extents swapped. Both directions round, so a round trip can lose
// detail: in MM_LOMETRIC at 96 dpi, x = 1 maps to device 0 and back to 0.
POINT ToLogical(const DCState& st, int x, int y) {
    const Xform& f = st.xf;
    if (f.mode == MM_TEXT) return POINT{x - f.vOrg.x + f.wOrg.x, y - f.vOrg.y + f.wOrg.y};
    return POINT{MulDivRound(static_cast<long long>(x) - f.vOrg.x, f.wExt.cx, f.vExt.cx) + f.wOrg.x,
                 MulDivRound(static_cast<long long>(y) - f.vOrg.y, f.wExt.cy, f.vExt.cy) + f.wOrg.y};
}

// Scales a length, not a position: origins play no part and the sign is dropped, so a caller that
// needs a direction must restore it, as OffsetClipRgn does. In MM_TWIPS at 96 dpi a length of 1440
// gives 96.
int ScaleX(const DCState& st, int len) {
    return std::abs(MulDivRound(len, st.xf.vExt.cx, st.xf.wExt.cx));
}
int ScaleY(const DCState& st, int len) {
    return std::abs(MulDivRound(len, st.xf.vExt.cy, st.xf.wExt.cy));
}
// Device length back to logical units, again as a magnitude. One pixel in MM_TWIPS at 96 dpi is
// 1440 / 96 = 15.
int UnscaleX(const DCState& st, int len) {
    return std::abs(MulDivRound(len, st.xf.wExt.cx, st.xf.vExt.cx));
}
int UnscaleY(const DCState& st, int len) {
    return std::abs(MulDivRound(len, st.xf.wExt.cy, st.xf.vExt.cy));
}

// Reorders the corners because a negative extent flips an axis. In MM_LOMETRIC at 96 dpi, t = 0
// and b = 254 map to 0 and -96, so the result has top -96 and bottom 0.
RECT ToDeviceRect(const DCState& st, int l, int t, int r, int b) {
    POINT a = ToDevice(st, l, t);
    POINT c = ToDevice(st, r, b);
    return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

// SetMapMode and GetDeviceCaps both take their resolution from here, which keeps the physical
// mapping modes in step with the reported LOGPIXELSX and LOGPIXELSY.
int DeviceDpi(DC* dc) {
    if (dc->kind == DCKind::Printer && dc->job) return dc->job->setup.dpi;
    return 96;
}

}  // namespace qvgdi

using namespace qvgdi;

// ---------------------------------------------------------------------------
// Creation
// ---------------------------------------------------------------------------
HDC QvCreateSurfaceDC(QvSurface* surface, POINT origin, const RECT* clipRects, int clipCount) {
    if (!surface) return nullptr;
    auto* dc = new DC;
    dc->kind = DCKind::Window;
    dc->surface = surface;
    dc->origin = origin;
    // Without clip rectangles the whole surface is drawable; otherwise the system region is the
    // union of the rectangles.
    if (!clipRects || clipCount <= 0) {
        dc->system = RegionData::FromRect(0, 0, QvSurfaceWidth(surface), QvSurfaceHeight(surface));
    } else {
        for (int i = 0; i < clipCount; ++i) {
            const RECT& r = clipRects[i];
            dc->system = RegionData::Combine(dc->system, RegionData::FromRect(r.left, r.top, r.right, r.bottom),
                                             RGN_OR);
        }
    }
    // The rectangles arrive in surface coordinates, but clipping works relative to the DC origin.
    // With origin (10, 20), a rectangle (10, 20, 50, 60) becomes (0, 0, 40, 40), matching the
    // bounds GetCanvas reports.
    dc->system.Offset(-origin.x, -origin.y);
    InitState(dc);
    return RegisterDC(dc);
}

void QvDeleteSurfaceDC(HDC h) {
    if (DC* dc = LookupDC(h)) DestroyDC(dc);
}

QvSurface* QvDCSurface(HDC h) {
    DC* dc = LookupDC(h);
    if (!dc) return nullptr;
    return dc->surface;
}

// The reference DC is ignored. The new context draws on the stock bitmap until SelectObject gives
// it another one.
HDC CreateCompatibleDC(HDC) {
    auto* dc = new DC;
    dc->kind = DCKind::Memory;
    InitState(dc);
    return RegisterDC(dc);
}

BOOL DeleteDC(HDC h) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    // A document still in progress is aborted first, while the handle still resolves and the job
    // is attached.
    if (dc->kind == DCKind::Printer && dc->job && dc->job->started) AbortDoc(h);
    DestroyDC(dc);
    return TRUE;
}

// Unsupported depths are ignored and the previous value stays. The setting changes what
// GetDeviceCaps reports; it is not used when surfaces are created here.
void QvSetReportedColorDepth(int bitsPerPixel) {
    if (bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 || bitsPerPixel == 15 || bitsPerPixel == 16 ||
        bitsPerPixel == 24 || bitsPerPixel == 32)
        gColorDepth = bitsPerPixel;
}
int QvReportedColorDepth() { return gColorDepth; }
void QvSetReportedScreenSize(int width, int height) {
    // Both sizes must be positive or neither is taken. Open display contexts keep their surface;
    // the next display DC gets one of the new size.
    if (width > 0 && height > 0) {
        gScreenW = width;
        gScreenH = height;
    }
}

namespace {

// The one screen every display context draws on, as the desktop's screen
// contexts share the screen: made once per screen size instead of a
// screen-sized picture filled for every GetDC(nullptr). A screen of an earlier
// size stays, for contexts that may still draw on it.
QvSurface* ScreenSurface() {
    // Kept for the life of the program (never destroyed at exit, when a
    // context may still be open).
    static auto* made = new std::vector<QvSurface*>;
    static int width = -1, height = -1;
    if (made->empty() || width != gScreenW || height != gScreenH) {
        QvSurface* s = QvSurfaceCreate(gScreenW, gScreenH);
        // On failure the remembered size is left as it was, so the next call tries again.
        if (!s) return nullptr;
        made->push_back(s);
        width = gScreenW;
        height = gScreenH;
    }
    return made->back();
}

}  // namespace

HDC CreateDCA(LPCSTR driver, LPCSTR device, LPCSTR output, const void*) {
    // The device name wins; the driver name is used when device is null or empty.
    const char* name = device && *device ? device : driver;
    if (name && (strcasecmp(name, "DISPLAY") == 0)) {
        auto* dc = new DC;
        dc->kind = DCKind::Display;
        dc->surface = ScreenSurface();
        if (!dc->surface) {
            delete dc;
            return nullptr;
        }
        // ScreenSurface keeps this surface for every display DC, so the destructor must not
        // destroy it.
        dc->ownsSurface = false;
        dc->system = RegionData::FromRect(0, 0, gScreenW, gScreenH);
        InitState(dc);
        return RegisterDC(dc);
    }
    // Any name other than DISPLAY, compared without regard to case, is treated as a printer.
    return CreatePrinterDC(name ? name : "", output, nullptr);
}

// ---------------------------------------------------------------------------
// Saved states
// ---------------------------------------------------------------------------
int SaveDC(HDC h) {
    DC* dc = LookupDC(h);
    if (!dc) return 0;
    dc->saved.push_back(dc->st);
    // The push copied raw object pointers, so the saved copy needs references of its own.
    RetainState(dc->saved.back());
    // The stack depth doubles as the identifier for RestoreDC: the first save returns 1.
    return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC h, int savedDC) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    int n = static_cast<int>(dc->saved.size());
    // Negative values count back from the newest state, positive ones are identifiers from SaveDC.
    // With three saved states, -1 gives 3, -3 gives 1 and 2 stays 2; 0 is out of range and fails
    // the check below.
    int target = savedDC < 0 ? n + savedDC + 1 : savedDC;
    if (target < 1 || target > n) return FALSE;
    // States saved after the target are discarded, so their identifiers stop being valid.
    // Restoring 1 out of three drops 3 and 2, then uses up 1 and leaves the stack empty.
    while (static_cast<int>(dc->saved.size()) > target) {
        ReleaseState(dc->saved.back());
        dc->saved.pop_back();
    }
    ReleaseState(dc->st);
    dc->st = dc->saved.back();  // the saved references move to the current state
    // Popped without ReleaseState, since the current state now owns those references.
    dc->saved.pop_back();
    return TRUE;
}

// ---------------------------------------------------------------------------
// Objects and attributes
// ---------------------------------------------------------------------------
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
    DC* dc = LookupDC(h);
    Obj* o = Lookup(object);
    // An object marked deleted can no longer be selected, even if it still exists because some
    // state holds it.
    if (!dc || !o || o->deleted) return nullptr;
    HGDIOBJ old = nullptr;
    switch (o->kind) {
    case Kind::Pen: old = dc->st.pen; break;
    case Kind::Brush: old = dc->st.brush; break;
    case Kind::Font: old = dc->st.font; break;
    case Kind::Palette: return nullptr;  // SelectPalette
    case Kind::Bitmap: {
        // Only Memory DCs draw on a selected bitmap; the other kinds draw on their surface.
        if (dc->kind != DCKind::Memory) return nullptr;
        old = dc->st.bitmap;
        // A new surface drops the application clip, as with a fresh DC.
        dc->st.clip.reset();
        break;
    }
    case Kind::Region: {
        // For a region the result is the clip complexity code cast to a handle, not a previous
        // object, so it must not be selected back.
        int kind = SelectClipRgn(h, static_cast<HRGN>(object));
        return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(kind));
    }
    }
    SetStateObject(dc->st, o);
    return old;
}

// Returns the selected object without adding a reference, so the caller must not release it.
HGDIOBJ GetCurrentObject(HDC h, UINT type) {
    DC* dc = LookupDC(h);
    if (!dc) return nullptr;
    switch (type) {
    case OBJ_PEN: return dc->st.pen;
    case OBJ_BRUSH: return dc->st.brush;
    case OBJ_FONT: return dc->st.font;
    case OBJ_BITMAP: return dc->st.bitmap;
    case OBJ_PAL: return dc->st.palette;
    default: return nullptr;
    }
}

// Generates a setter that returns the previous value and a matching getter. Values are stored
// unchecked. The invalid argument is what a bad handle returns; for colours it is CLR_INVALID
// because 0 is a real colour, black.
#define QV_DC_ATTR(Setter, Getter, Type, field, invalid)      \
    Type Setter(HDC h, Type v) {                             \
        DC* dc = LookupDC(h);                                \
        if (!dc) return invalid;                             \
        Type old = dc->st.field;                             \
        dc->st.field = v;                                    \
        return old;                                          \
    }                                                        \
    Type Getter(HDC h) {                                     \
        DC* dc = LookupDC(h);                                \
        return dc ? dc->st.field : invalid;                  \
    }

QV_DC_ATTR(SetTextColor, GetTextColor, COLORREF, textColor, CLR_INVALID)
QV_DC_ATTR(SetBkColor, GetBkColor, COLORREF, bkColor, CLR_INVALID)
QV_DC_ATTR(SetTextAlign, GetTextAlign, UINT, textAlign, GDI_ERROR)
#undef QV_DC_ATTR

int SetBkMode(HDC h, int mode) {
    DC* dc = LookupDC(h);
    // Zero can signal failure because both valid modes are non-zero; the other mode setters below
    // follow the same pattern.
    if (!dc || (mode != TRANSPARENT && mode != OPAQUE)) return 0;
    int old = dc->st.bkMode;
    dc->st.bkMode = mode;
    return old;
}
int GetBkMode(HDC h) {
    DC* dc = LookupDC(h);
    return dc ? dc->st.bkMode : 0;
}
int SetROP2(HDC h, int mode) {
    DC* dc = LookupDC(h);
    // The ROP2 codes run without gaps from R2_BLACK to R2_WHITE, so a range check is enough.
    if (!dc || mode < R2_BLACK || mode > R2_WHITE) return 0;
    int old = dc->st.rop2;
    dc->st.rop2 = mode;
    return old;
}
int GetROP2(HDC h) {
    DC* dc = LookupDC(h);
    return dc ? dc->st.rop2 : 0;
}
int SetStretchBltMode(HDC h, int mode) {
    DC* dc = LookupDC(h);
    if (!dc || mode < BLACKONWHITE || mode > HALFTONE) return 0;
    int old = dc->st.stretchMode;
    dc->st.stretchMode = mode;
    return old;
}
int GetStretchBltMode(HDC h) {
    DC* dc = LookupDC(h);
    return dc ? dc->st.stretchMode : 0;
}
int SetPolyFillMode(HDC h, int mode) {
    DC* dc = LookupDC(h);
    if (!dc || (mode != ALTERNATE && mode != WINDING)) return 0;
    int old = dc->st.polyFill;
    dc->st.polyFill = mode;
    return old;
}
int GetPolyFillMode(HDC h) {
    DC* dc = LookupDC(h);
    return dc ? dc->st.polyFill : 0;
}
BOOL SetBrushOrgEx(HDC h, int x, int y, POINT* previous) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    // The old value is written out before it is replaced; the origin and extent setters below do
    // the same.
    if (previous) *previous = dc->st.brushOrg;
    dc->st.brushOrg = POINT{x, y};
    return TRUE;
}
BOOL GetBrushOrgEx(HDC h, POINT* out) {
    DC* dc = LookupDC(h);
    if (!dc || !out) return FALSE;
    *out = dc->st.brushOrg;
    return TRUE;
}

// ---------------------------------------------------------------------------
// Mapping
// ---------------------------------------------------------------------------
namespace {

// Makes the x and y scales equal in magnitude by shrinking one viewport extent; the window extents
// are never changed. The scales are compared by cross-multiplying in 64 bits, which avoids
// fractions. Zero extents leave everything as it is.
void AdjustIsotropic(Xform& f) {
    long long wx = std::llabs(f.wExt.cx), wy = std::llabs(f.wExt.cy);
    long long vx = std::llabs(f.vExt.cx), vy = std::llabs(f.vExt.cy);
    if (!wx || !wy || !vx || !vy) return;
    // Compare vx/wx with vy/wy; shrink the larger scale to the smaller.
    if (vx * wy > vy * wx) {
        // Example: window 100 by 100 and viewport 200 by 100 give nx = (100 * 100 + 50) / 100 =
        // 100, so the viewport becomes 100 by 100.
        long long nx = (wx * vy + wy / 2) / wy;
        // The sign is kept so the axis still points the same way.
        f.vExt.cx = static_cast<LONG>(f.vExt.cx < 0 ? -nx : nx);
    } else if (vx * wy < vy * wx) {
        long long ny = (wy * vx + wx / 2) / wx;
        f.vExt.cy = static_cast<LONG>(f.vExt.cy < 0 ? -ny : ny);
    }
}

}  // namespace

int SetMapMode(HDC h, int mode) {
    DC* dc = LookupDC(h);
    // The range check relies on the mapping mode constants being consecutive.
    if (!dc || mode < MM_TEXT || mode > MM_ANISOTROPIC) return 0;
    Xform& f = dc->st.xf;
    int old = f.mode;
    int dpi = DeviceDpi(dc);
    f.mode = mode;
    switch (mode) {
    case MM_TEXT: f.wExt = SIZE{1, 1}; f.vExt = SIZE{1, 1}; break;
    // In this mode and the four below, the window extent is one inch in logical units (254 tenths
    // of a millimetre here) and the viewport extent is one inch in pixels. The negative y extent
    // makes y grow upwards. Origins are left unchanged by a mode switch.
    case MM_LOMETRIC: f.wExt = SIZE{254, 254}; f.vExt = SIZE{dpi, -dpi}; break;
    case MM_HIMETRIC: f.wExt = SIZE{2540, 2540}; f.vExt = SIZE{dpi, -dpi}; break;
    case MM_LOENGLISH: f.wExt = SIZE{100, 100}; f.vExt = SIZE{dpi, -dpi}; break;
    case MM_HIENGLISH: f.wExt = SIZE{1000, 1000}; f.vExt = SIZE{dpi, -dpi}; break;
    case MM_TWIPS: f.wExt = SIZE{1440, 1440}; f.vExt = SIZE{dpi, -dpi}; break;
    // Starts from the extents of the previous mode and only evens out the scales; MM_ANISOTROPIC
    // keeps them exactly as they were.
    case MM_ISOTROPIC: AdjustIsotropic(f); break;
    default: break;
    }
    return old;
}

int GetMapMode(HDC h) {
    DC* dc = LookupDC(h);
    return dc ? dc->st.xf.mode : 0;
}

BOOL SetWindowOrgEx(HDC h, int x, int y, POINT* previous) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    if (previous) *previous = dc->st.xf.wOrg;
    dc->st.xf.wOrg = POINT{x, y};
    return TRUE;
}
BOOL GetWindowOrgEx(HDC h, POINT* out) {
    DC* dc = LookupDC(h);
    if (!dc || !out) return FALSE;
    *out = dc->st.xf.wOrg;
    return TRUE;
}
BOOL SetViewportOrgEx(HDC h, int x, int y, POINT* previous) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    if (previous) *previous = dc->st.xf.vOrg;
    dc->st.xf.vOrg = POINT{x, y};
    return TRUE;
}
BOOL GetViewportOrgEx(HDC h, POINT* out) {
    DC* dc = LookupDC(h);
    if (!dc || !out) return FALSE;
    *out = dc->st.xf.vOrg;
    return TRUE;
}
BOOL OffsetViewportOrgEx(HDC h, int dx, int dy, POINT* previous) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    if (previous) *previous = dc->st.xf.vOrg;
    // Viewport offsets are in device units, whereas OffsetWindowOrgEx moves the origin in logical
    // units.
    dc->st.xf.vOrg.x += dx;
    dc->st.xf.vOrg.y += dy;
    return TRUE;
}
BOOL OffsetWindowOrgEx(HDC h, int dx, int dy, POINT* previous) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    if (previous) *previous = dc->st.xf.wOrg;
    dc->st.xf.wOrg.x += dx;
    dc->st.xf.wOrg.y += dy;
    return TRUE;
}

BOOL SetWindowExtEx(HDC h, int x, int y, SIZE* previous) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    Xform& f = dc->st.xf;
    if (previous) *previous = f.wExt;
    // In the fixed modes the extents belong to the mode: the call succeeds and still reports the
    // old extent but changes nothing.
    if (f.mode != MM_ISOTROPIC && f.mode != MM_ANISOTROPIC) return TRUE;
    // Extents serve as divisors in ToDevice and ToLogical, so zero is refused.
    if (x == 0 || y == 0) return FALSE;
    f.wExt = SIZE{x, y};
    // This can change the viewport extent too. Setting the window to 200 by 100 with a 100 by 100
    // viewport leaves the viewport at 100 by 50.
    if (f.mode == MM_ISOTROPIC) AdjustIsotropic(f);
    return TRUE;
}
BOOL GetWindowExtEx(HDC h, SIZE* out) {
    DC* dc = LookupDC(h);
    if (!dc || !out) return FALSE;
    *out = dc->st.xf.wExt;
    return TRUE;
}
BOOL SetViewportExtEx(HDC h, int x, int y, SIZE* previous) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    Xform& f = dc->st.xf;
    if (previous) *previous = f.vExt;
    if (f.mode != MM_ISOTROPIC && f.mode != MM_ANISOTROPIC) return TRUE;
    if (x == 0 || y == 0) return FALSE;
    f.vExt = SIZE{x, y};
    // The stored extent may end up smaller than requested, and GetViewportExtEx returns the
    // adjusted one. Later window changes can only shrink it further, so in MM_ISOTROPIC set the
    // window extent first and the viewport extent second.
    if (f.mode == MM_ISOTROPIC) AdjustIsotropic(f);
    return TRUE;
}
BOOL GetViewportExtEx(HDC h, SIZE* out) {
    DC* dc = LookupDC(h);
    if (!dc || !out) return FALSE;
    *out = dc->st.xf.vExt;
    return TRUE;
}

BOOL LPtoDP(HDC h, POINT* points, int count) {
    DC* dc = LookupDC(h);
    // A null array is accepted when there is nothing to convert.
    if (!dc || (!points && count > 0)) return FALSE;
    for (int i = 0; i < count; ++i) points[i] = ToDevice(dc->st, points[i].x, points[i].y);
    return TRUE;
}
BOOL DPtoLP(HDC h, POINT* points, int count) {
    DC* dc = LookupDC(h);
    if (!dc || (!points && count > 0)) return FALSE;
    for (int i = 0; i < count; ++i) points[i] = ToLogical(dc->st, points[i].x, points[i].y);
    return TRUE;
}

// ---------------------------------------------------------------------------
// Clipping (the application clip region is kept in device coordinates)
// ---------------------------------------------------------------------------
int SelectClipRgn(HDC h, HRGN region) { return ExtSelectClipRgn(h, region, RGN_COPY); }

// Combines a region, taken as device coordinates, with the application clip. The region data is
// copied, so the caller keeps its region object. The result describes the effective clip, which
// can be simpler or emptier than the region passed in.
int ExtSelectClipRgn(HDC h, HRGN region, int mode) {
    DC* dc = LookupDC(h);
    if (!dc) return ERROR;
    Region* r = LookupAs<Region>(region, Kind::Region);
    if (!r) {
        // Without a usable region only RGN_COPY makes sense, and it removes the application clip.
        if (mode != RGN_COPY) return ERROR;
        dc->st.clip.reset();
    } else if (mode == RGN_COPY || !dc->st.clip) {
        // With no clip set, these modes take the region as it stands. The others start from the
        // full canvas: RGN_DIFF with (0, 0, 10, 100) on a 100 by 100 canvas leaves (10, 0, 100,
        // 100).
        if (mode == RGN_COPY || mode == RGN_AND || mode == RGN_OR)
            dc->st.clip = r->data;
        else {
            // Without a clip region the whole device is the starting set.
            Canvas c = GetCanvas(dc);
            RegionData all = RegionData::FromRect(c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom);
            dc->st.clip = RegionData::Combine(all, r->data, mode);
        }
    } else {
        if (mode < RGN_AND || mode > RGN_DIFF) return ERROR;
        dc->st.clip = RegionData::Combine(*dc->st.clip, r->data, mode);
    }
    return EffectiveClip(dc).Kind();
}

int IntersectClipRect(HDC h, int left, int top, int right, int bottom) {
    DC* dc = LookupDC(h);
    if (!dc) return ERROR;
    RECT d = ToDeviceRect(dc->st, left, top, right, bottom);
    RegionData r = RegionData::FromRect(d.left, d.top, d.right, d.bottom);
    // With no clip yet, the rectangle itself becomes the clip; EffectiveClip trims it to the
    // surface later.
    dc->st.clip = dc->st.clip ? RegionData::Combine(*dc->st.clip, r, RGN_AND) : r;
    return EffectiveClip(dc).Kind();
}

int ExcludeClipRect(HDC h, int left, int top, int right, int bottom) {
    DC* dc = LookupDC(h);
    if (!dc) return ERROR;
    RECT d = ToDeviceRect(dc->st, left, top, right, bottom);
    RegionData r = RegionData::FromRect(d.left, d.top, d.right, d.bottom);
    // A difference needs something to subtract from, so a missing clip is first filled with the
    // whole canvas.
    if (!dc->st.clip) {
        Canvas c = GetCanvas(dc);
        dc->st.clip = RegionData::FromRect(c.bounds.left, c.bounds.top, c.bounds.right, c.bounds.bottom);
    }
    dc->st.clip = RegionData::Combine(*dc->st.clip, r, RGN_DIFF);
    return EffectiveClip(dc).Kind();
}

int OffsetClipRgn(HDC h, int dx, int dy) {
    DC* dc = LookupDC(h);
    if (!dc) return ERROR;
    // ScaleX and ScaleY return magnitudes, so the sign is put back from the argument: dx = -1440
    // in MM_TWIPS at 96 dpi moves the clip by -96. Without an application clip nothing moves, as
    // the system region stays fixed.
    if (dc->st.clip) dc->st.clip->Offset(ScaleX(dc->st, dx) * (dx < 0 ? -1 : 1), ScaleY(dc->st, dy) * (dy < 0 ? -1 : 1));
    return EffectiveClip(dc).Kind();
}

int GetClipBox(HDC h, RECT* out) {
    DC* dc = LookupDC(h);
    if (!dc || !out) return ERROR;
    RegionData r = EffectiveClip(dc);
    RECT b = r.Box();
    // Returned early so that an empty clip gives a zero rectangle instead of one shifted by the
    // origins.
    if (r.Empty()) {
        *out = RECT{0, 0, 0, 0};
        return NULLREGION;
    }
    // The box is in device units but callers expect logical ones; the corners are reordered
    // because a flipped axis swaps top and bottom.
    POINT a = ToLogical(dc->st, b.left, b.top);
    POINT c = ToLogical(dc->st, b.right, b.bottom);
    *out = RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
    return r.Kind();
}

int GetClipRgn(HDC h, HRGN region) {
    DC* dc = LookupDC(h);
    Region* r = LookupAs<Region>(region, Kind::Region);
    // Three results: -1 for a bad handle, 0 when no application clip is set (the region is left
    // untouched), 1 when it was copied.
    if (!dc || !r) return -1;
    if (!dc->st.clip) return 0;
    r->data = *dc->st.clip;
    return 1;
}

BOOL RectVisible(HDC h, const RECT* rect) {
    DC* dc = LookupDC(h);
    if (!dc || !rect) return FALSE;
    RECT d = ToDeviceRect(dc->st, rect->left, rect->top, rect->right, rect->bottom);
    // Any overlap with the effective clip counts as visible, not just full containment.
    return EffectiveClip(dc).Intersects(d) ? TRUE : FALSE;
}

BOOL PtVisible(HDC h, int x, int y) {
    DC* dc = LookupDC(h);
    if (!dc) return FALSE;
    POINT p = ToDevice(dc->st, x, y);
    return EffectiveClip(dc).Contains(p.x, p.y) ? TRUE : FALSE;
}

// ---------------------------------------------------------------------------
// Capabilities
// ---------------------------------------------------------------------------
int GetDeviceCaps(HDC h, int index) {
    DC* dc = LookupDC(h);
    if (!dc) return 0;
    bool printer = dc->kind == DCKind::Printer;
    int dpi = DeviceDpi(dc);
    int depth = printer ? 24 : gColorDepth;
    int w = gScreenW, hgt = gScreenH;
    // A printer DC reports its page surface; without one the screen size stands in.
    if (printer && dc->surface) {
        w = QvSurfaceWidth(dc->surface);
        hgt = QvSurfaceHeight(dc->surface);
    }
    bool palette = !printer && depth <= 8;
    switch (index) {
    case DRIVERVERSION: return 0x4000;
    case TECHNOLOGY: return printer ? DT_RASPRINTER : DT_RASDISPLAY;
    // Pixels to millimetres: 1024 pixels at 96 dpi give 1024 * 25.4 / 96 = 270.9, reported as 271.
    case HORZSIZE: return static_cast<int>(std::lround(w * 25.4 / dpi));
    case VERTSIZE: return static_cast<int>(std::lround(hgt * 25.4 / dpi));
    case HORZRES:
    // Physical page sizes apply to printers only, where they equal the printable size; that agrees
    // with the zero offsets below.
    case PHYSICALWIDTH: return (index == PHYSICALWIDTH && !printer) ? 0 : w;
    case VERTRES:
    case PHYSICALHEIGHT: return (index == PHYSICALHEIGHT && !printer) ? 0 : hgt;
    case PHYSICALOFFSETX:
    case PHYSICALOFFSETY: return 0;
    case BITSPIXEL: return depth;
    case PLANES: return 1;
    case NUMBRUSHES:
    case NUMPENS: return -1;
    case NUMFONTS: return 0;
    // Depths up to 8 give a count, such as 256 for 8 bits; deeper ones report -1.
    case NUMCOLORS: return depth <= 8 ? (1 << depth) : -1;
    case CLIPCAPS: return 1;
    case RASTERCAPS:
        return RC_BITBLT | RC_BITMAP64 | RC_DI_BITMAP | RC_DIBTODEV | RC_STRETCHBLT | RC_STRETCHDIB |
               (palette ? RC_PALETTE : 0);
    case ASPECTX:
    case ASPECTY: return 36;
    // The diagonal of the 36 by 36 aspect above: the square root of 2592 is about 50.9, rounded to
    // 51.
    case ASPECTXY: return 51;
    case LOGPIXELSX:
    case LOGPIXELSY: return dpi;
    case SIZEPALETTE: return palette ? (1 << depth) : 0;
    case NUMRESERVED: return palette ? 20 : 0;
    case COLORRES: return 24;
    default: return 0;
    }
}

BOOL GdiFlush() { return TRUE; }
