// Drawing objects: the handle registry, stock objects, pens, brushes, fonts,
// palettes, and selecting objects into device contexts.
#include <algorithm>
#include <cstring>
#include <unordered_set>

#include "platform/gdi_internal.h"

namespace qvgdi {

namespace {

// Built on first call, so other files may register objects during their own static initialisation.
// The set is never destroyed, so it can still be queried while other statics are torn down at
// exit.
std::unordered_set<Obj*>& Live() {
    static auto* live = new std::unordered_set<Obj*>;
    return *live;
}

// The stock flag makes DeleteObject and Release leave the object alone, so one instance can be
// shared by all callers for the life of the process.
Pen* MakeStockPen(int style, COLORREF c) {
    auto* p = new Pen;
    p->style = style;
    p->color = c;
    p->stock = true;
    Register(p);
    return p;
}

Brush* MakeStockBrush(UINT style, COLORREF c) {
    auto* b = new Brush;
    b->style = style;
    b->color = c;
    b->stock = true;
    Register(b);
    return b;
}

FontObj* MakeStockFont(const char* face, int height, int weight, BYTE charset, BYTE pitchFamily) {
    auto* f = new FontObj;
    f->lf.lfHeight = height;
    f->lf.lfWeight = weight;
    f->lf.lfCharSet = charset;
    f->lf.lfPitchAndFamily = pitchFamily;
    // At most LF_FACESIZE - 1 characters are copied into a zeroed LOGFONTA, so the last byte stays
    // a terminator.
    std::strncpy(f->lf.lfFaceName, face, LF_FACESIZE - 1);
    f->stock = true;
    Register(f);
    return f;
}

// Order matters because palette-relative colours are resolved by position: index 13, for example,
// is pure red. The stock palette is a copy of this table.
const PALETTEENTRY kDefaultPalette[20] = {
    {0, 0, 0, 0},       {0x80, 0, 0, 0},    {0, 0x80, 0, 0},       {0x80, 0x80, 0, 0},    {0, 0, 0x80, 0},
    {0x80, 0, 0x80, 0}, {0, 0x80, 0x80, 0}, {0xC0, 0xC0, 0xC0, 0}, {0xC0, 0xDC, 0xC0, 0}, {0xA6, 0xCA, 0xF0, 0},
    {0xFF, 0xFB, 0xF0, 0}, {0xA0, 0xA0, 0xA4, 0}, {0x80, 0x80, 0x80, 0}, {0xFF, 0, 0, 0}, {0, 0xFF, 0, 0},
    {0xFF, 0xFF, 0, 0}, {0, 0, 0xFF, 0},    {0xFF, 0, 0xFF, 0},    {0, 0xFF, 0xFF, 0},    {0xFF, 0xFF, 0xFF, 0},
};

// Each array is addressed by the public stock index minus a base: brushes by the index itself,
// pens from WHITE_PEN, fonts from 10. GetStockObject and the Stock* accessors repeat this
// arithmetic, so the layout and those functions must change together.
struct Stock {
    Brush* brushes[6];
    Pen* pens[3];
    FontObj* fonts[8];  // indexes 10..17 minus the palette slot
    Bitmap* bitmap;
    Palette* palette;
    Stock() {
        brushes[WHITE_BRUSH] = MakeStockBrush(BS_SOLID, RGB(255, 255, 255));
        brushes[LTGRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(0xC0, 0xC0, 0xC0));
        brushes[GRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(0x80, 0x80, 0x80));
        brushes[DKGRAY_BRUSH] = MakeStockBrush(BS_SOLID, RGB(0x40, 0x40, 0x40));
        brushes[BLACK_BRUSH] = MakeStockBrush(BS_SOLID, RGB(0, 0, 0));
        brushes[NULL_BRUSH] = MakeStockBrush(BS_NULL, 0);
        pens[0] = MakeStockPen(PS_SOLID, RGB(255, 255, 255));
        pens[1] = MakeStockPen(PS_SOLID, RGB(0, 0, 0));
        pens[2] = MakeStockPen(PS_NULL, 0);
        // The palette's slot in the font range gets no font, so it has to hold null instead of an
        // indeterminate pointer.
        for (auto& f : fonts) f = nullptr;
        fonts[OEM_FIXED_FONT - 10] = MakeStockFont("Terminal", 12, FW_NORMAL, OEM_CHARSET, FIXED_PITCH | FF_MODERN);
        fonts[ANSI_FIXED_FONT - 10] = MakeStockFont("Courier", 12, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN);
        fonts[ANSI_VAR_FONT - 10] =
            MakeStockFont("MS Sans Serif", 12, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS);
        fonts[SYSTEM_FONT - 10] = MakeStockFont("System", 16, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS);
        fonts[DEVICE_DEFAULT_FONT - 10] =
            MakeStockFont("System", 16, FW_BOLD, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS);
        fonts[SYSTEM_FIXED_FONT - 10] =
            MakeStockFont("Fixedsys", 15, FW_NORMAL, ANSI_CHARSET, FIXED_PITCH | FF_MODERN);
        // By the LOGFONT convention a negative height asks for a character height, while the
        // positive heights above are cell heights.
        fonts[DEFAULT_GUI_FONT - 10] =
            MakeStockFont("MS Shell Dlg", -11, FW_NORMAL, ANSI_CHARSET, VARIABLE_PITCH | FF_SWISS);
        bitmap = new Bitmap;
        bitmap->width = 1;
        bitmap->height = 1;
        bitmap->bpp = 1;
        bitmap->px.assign(1, 0xFF000000u);
        bitmap->stock = true;
        Register(bitmap);
        palette = new Palette;
        palette->entries.assign(kDefaultPalette, kDefaultPalette + 20);
        palette->stock = true;
        Register(palette);
    }
};

// The constructor registers through Live() and must not call back into TheStock(), whose static is
// still being initialised at that point. The instance is never freed, which keeps stock handles
// valid until exit.
Stock& TheStock() {
    static Stock* s = new Stock;
    return *s;
}

}  // namespace

// The handle is only compared as an address until it is found in the set, so a handle to a freed
// object gives null without being dereferenced. Objects marked deleted but still selected are
// found too; callers have to test `deleted` themselves or use LookupAs.
Obj* Lookup(HGDIOBJ h) {
    if (!h) return nullptr;
    auto* o = static_cast<Obj*>(h);
    return Live().count(o) ? o : nullptr;
}

// The handle is the object's address, taken as Obj*. Lookup casts it back to Obj*, so handles must
// be made from the base pointer as here.
HGDIOBJ Register(Obj* o) {
    Live().insert(o);
    return o;
}

void AddRef(Obj* o) {
    if (o) ++o->refs;
}

// Completes a deletion that DeleteObject postponed. A pen with refs 2 that is marked deleted
// survives the first Release (refs 1) and is freed by the second (refs 0). It leaves the registry
// before the delete, so the set never holds a freed pointer.
void Release(Obj* o) {
    if (!o) return;
    if (o->refs > 0) --o->refs;
    if (o->refs == 0 && o->deleted && !o->stock) {
        Live().erase(o);
        delete o;
    }
}

// These accessors do no range check; the index must belong to the right group. GetStockObject is
// the checked route for arbitrary indexes.
Pen* StockPen(int index) { return TheStock().pens[index - WHITE_PEN]; }
Brush* StockBrush(int index) { return TheStock().brushes[index]; }
FontObj* StockFont(int index) { return TheStock().fonts[index - 10]; }
Bitmap* StockBitmap() { return TheStock().bitmap; }
Palette* StockPalette() { return TheStock().palette; }
const PALETTEENTRY* DefaultPaletteEntries() { return kDefaultPalette; }

// The weights add up to 1000, so a grey of level v scores v * 1000: 128 becomes white and 127
// black. Pure red scores 76245 and turns black, pure green scores 149685 and turns white.
uint32_t MonoOf(uint32_t p) {
    unsigned r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
    // Perceived brightness; the half-way grey counts as white.
    return (r * 299 + g * 587 + b * 114) >= 128000 ? 0xFFFFFFFFu : 0xFF000000u;
}

COLORREF ResolveColor(DC* dc, COLORREF c) {
    // A high byte of 1 marks a palette index, held in the low 16 bits. With the stock palette,
    // 0x0100000D picks entry 13 and returns RGB(255, 0, 0). A null dc, or one without a palette,
    // uses the stock palette.
    if ((c & 0xFF000000u) == 0x01000000u) {
        const Palette* pal = dc && dc->st.palette ? dc->st.palette : StockPalette();
        size_t i = c & 0xFFFF;
        // An index past the end falls back to entry 0, which exists because CreatePalette refuses
        // empty palettes.
        if (i >= pal->entries.size()) i = 0;
        const PALETTEENTRY& e = pal->entries[i];
        return RGB(e.peRed, e.peGreen, e.peBlue);
    }
    // Dropping the high byte turns a PALETTERGB value into the plain RGB it carries.
    return c & 0x00FFFFFFu;
}

}  // namespace qvgdi

using namespace qvgdi;

HGDIOBJ GetStockObject(int index) {
    Stock& s = TheStock();
    if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return s.brushes[index];
    if (index >= WHITE_PEN && index <= NULL_PEN) return s.pens[index - WHITE_PEN];
    // Must come before the font test, because DEFAULT_PALETTE lies inside the font index range and
    // would otherwise return the null font slot.
    if (index == DEFAULT_PALETTE) return s.palette;
    if (index >= OEM_FIXED_FONT && index <= DEFAULT_GUI_FONT) return s.fonts[index - 10];
    return nullptr;
}

DWORD GetObjectType(HGDIOBJ object) {
    // Device contexts are looked up separately from drawing objects, so they are tried first.
    // Window, display and printer contexts all report OBJ_DC.
    if (DC* dc = LookupDC(static_cast<HDC>(object))) return dc->kind == DCKind::Memory ? OBJ_MEMDC : OBJ_DC;
    Obj* o = Lookup(object);
    if (!o || o->deleted) return 0;
    switch (o->kind) {
    case Kind::Pen: return OBJ_PEN;
    case Kind::Brush: return OBJ_BRUSH;
    case Kind::Font: return OBJ_FONT;
    case Kind::Bitmap: return OBJ_BITMAP;
    case Kind::Region: return OBJ_REGION;
    case Kind::Palette: return OBJ_PAL;
    }
    return 0;
}

// An unselected object is freed at once. A selected one other than a bitmap is only marked:
// LookupAs then rejects its handle, while the DC states holding it keep a valid pointer until the
// last Release. Deleting a marked object again returns FALSE, and deleting a stock object reports
// success without doing anything.
BOOL DeleteObject(HGDIOBJ object) {
    Obj* o = Lookup(object);
    if (!o || o->deleted) return FALSE;
    if (o->stock) return TRUE;
    if (o->refs > 0) {
        // A selected bitmap cannot be deleted; other objects go when deselected.
        if (o->kind == Kind::Bitmap) return FALSE;
        o->deleted = true;
        return TRUE;
    }
    Live().erase(o);
    delete o;
    return TRUE;
}

HPEN CreatePen(int style, int width, COLORREF color) {
    auto* p = new Pen;
    // Drops the other bits packed into the style, such as end caps and joins. Style values beyond
    // PS_INSIDEFRAME then become solid.
    p->style = style & PS_STYLE_MASK;
    if (p->style > PS_INSIDEFRAME) p->style = PS_SOLID;
    p->width = width < 0 ? -width : width;
    // Styled pens are one pixel wide.
    if (p->style >= PS_DASH && p->style <= PS_DASHDOTDOT && p->width > 1) p->style = PS_SOLID;
    p->color = color;
    return static_cast<HPEN>(Register(p));
}

HPEN CreatePenIndirect(const LOGPEN* pen) {
    if (!pen) return nullptr;
    // Only the x member of lopnWidth carries the width; y is ignored.
    return CreatePen(static_cast<int>(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
    auto* b = new Brush;
    b->style = BS_SOLID;
    b->color = color;
    return static_cast<HBRUSH>(Register(b));
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
    if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) return nullptr;
    auto* b = new Brush;
    b->style = BS_HATCHED;
    b->hatch = hatch;
    b->color = color;
    return static_cast<HBRUSH>(Register(b));
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
    Bitmap* bm = LookupAs<Bitmap>(bitmap, Kind::Bitmap);
    if (!bm || bm->width <= 0 || bm->height <= 0) return nullptr;
    // The caller can write to a DIB section's bits directly, so px has to be refreshed before it
    // is read.
    bm->PullDib();
    auto* b = new Brush;
    b->style = BS_PATTERN;
    b->monoPattern = bm->bpp == 1;
    // The brush keeps a copy of the top-left 8x8 pixels, tiled when smaller.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            // The modulo repeats small bitmaps: in a 2x2 bitmap, x = 5 and y = 3 read index 1 * 2
            // + 1 = 3. The copy makes the brush independent of the bitmap's later changes or
            // deletion.
            uint32_t p = bm->px[static_cast<size_t>(y % bm->height) * bm->width + (x % bm->width)];
            b->pattern[y * 8 + x] = p;
            // Alpha is masked off because px always carries 0xFF there; black gives 0 and other
            // colours give 1.
            b->monoBits[y * 8 + x] = (p & 0x00FFFFFFu) ? 1 : 0;
        }
    return static_cast<HBRUSH>(Register(b));
}

// lbHatch holds a hatch number or a bitmap handle depending on the style. BS_NULL returns the
// shared stock brush instead of a new object.
HBRUSH CreateBrushIndirect(const LOGBRUSH* brush) {
    if (!brush) return nullptr;
    switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    case BS_NULL: return static_cast<HBRUSH>(GetStockObject(NULL_BRUSH));
    case BS_HATCHED: return CreateHatchBrush(static_cast<int>(brush->lbHatch), brush->lbColor);
    case BS_PATTERN: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    default: return nullptr;
    }
}

HFONT CreateFontIndirectA(const LOGFONTA* font) {
    if (!font) return nullptr;
    auto* f = new FontObj;
    f->lf = *font;
    // The caller's face name may fill the whole array, so a terminator is forced before other code
    // reads it as a string.
    f->lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    return static_cast<HFONT>(Register(f));
}

HFONT CreateFontA(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCSTR faceName) {
    LOGFONTA lf{};
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = static_cast<BYTE>(italic);
    lf.lfUnderline = static_cast<BYTE>(underline);
    lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
    lf.lfCharSet = static_cast<BYTE>(charSet);
    lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
    lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
    lf.lfQuality = static_cast<BYTE>(quality);
    lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
    // A null face name leaves the zeroed field empty.
    if (faceName) std::strncpy(lf.lfFaceName, faceName, LF_FACESIZE - 1);
    return CreateFontIndirectA(&lf);
}

int GetObjectA(HGDIOBJ object, int size, LPVOID out) {
    Obj* o = Lookup(object);
    if (!o || o->deleted) return 0;
    // With no buffer, returns the size needed. Otherwise copies at most `size` bytes and returns
    // that number, so a short buffer receives the start of the structure: size 4 yields its first
    // 4 bytes.
    auto copyOut = [&](const void* src, int n) -> int {
        if (!out) return n;
        int k = std::min(size, n);
        if (k <= 0) return 0;
        std::memcpy(out, src, static_cast<size_t>(k));
        return k;
    };
    switch (o->kind) {
    case Kind::Pen: {
        auto* p = static_cast<Pen*>(o);
        LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color};
        return copyOut(&lp, sizeof lp);
    }
    case Kind::Brush: {
        auto* b = static_cast<Brush*>(o);
        // A pattern brush reports zero for colour and hatch, since it keeps copied pixels and not
        // the bitmap handle it was made from.
        LOGBRUSH lb{b->style, b->style == BS_PATTERN ? 0 : b->color,
                    b->style == BS_HATCHED ? static_cast<uintptr_t>(b->hatch) : 0};
        return copyOut(&lb, sizeof lb);
    }
    case Kind::Font: return copyOut(&static_cast<FontObj*>(o)->lf, sizeof(LOGFONTA));
    case Kind::Bitmap: {
        auto* b = static_cast<Bitmap*>(o);
        BITMAP bm{};
        bm.bmType = 0;
        bm.bmWidth = b->width;
        bm.bmHeight = b->height;
        int bpp = b->dib ? b->dibFmt.bpp : b->bpp;
        // DIB rows are padded to 4 bytes, other bitmaps to 2. A DIB 5 pixels wide at 24 bpp has
        // 120 bits, giving 16 bytes; a monochrome bitmap of the same width gives 2.
        bm.bmWidthBytes = b->dib ? ((b->width * bpp + 31) / 32) * 4 : ((b->width * bpp + 15) / 16) * 2;
        bm.bmPlanes = 1;
        bm.bmBitsPixel = static_cast<WORD>(bpp);
        bm.bmBits = b->dib ? b->dibBits : nullptr;
        return copyOut(&bm, sizeof bm);
    }
    case Kind::Palette: {
        auto* p = static_cast<Palette*>(o);
        // For a palette only the entry count is returned, as a WORD; GetPaletteEntries reads the
        // colours.
        WORD n = static_cast<WORD>(p->entries.size());
        return copyOut(&n, sizeof n);
    }
    case Kind::Region: return 0;
    }
    return 0;
}

// ---------------------------------------------------------------------------
// Palettes
// ---------------------------------------------------------------------------
HPALETTE CreatePalette(const LOGPALETTE* palette) {
    if (!palette || palette->palNumEntries == 0) return nullptr;
    auto* p = new Palette;
    // The caller's structure must really hold palNumEntries entries after its header, as they are
    // copied by that count.
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return static_cast<HPALETTE>(Register(p));
}

HPALETTE SelectPalette(HDC dc, HPALETTE palette, BOOL) {
    DC* d = LookupDC(dc);
    Palette* p = LookupAs<Palette>(palette, Kind::Palette);
    if (!d || !p) return nullptr;
    // Read before SetStateObject overwrites it, because the previous palette is the return value.
    Palette* old = d->st.palette;
    SetStateObject(d->st, p);
    return static_cast<HPALETTE>(static_cast<HGDIOBJ>(old));
}

UINT RealizePalette(HDC dc) {
    // A true-colour device has no system palette to change.
    return LookupDC(dc) ? 0 : GDI_ERROR;
}

COLORREF GetNearestColor(HDC dc, COLORREF color) {
    DC* d = LookupDC(dc);
    if (!d) return CLR_INVALID;
    // No rounding to a palette takes place: plain RGB comes back unchanged and only
    // palette-relative values are translated.
    return ResolveColor(d, color);
}

UINT GetNearestPaletteIndex(HPALETTE palette, COLORREF color) {
    Palette* p = LookupAs<Palette>(palette, Kind::Palette);
    if (!p || p->entries.empty()) return CLR_INVALID;
    color &= 0x00FFFFFFu;
    UINT best = 0;
    // -1 means no candidate yet, as squared distances are never negative.
    long bestDist = -1;
    for (size_t i = 0; i < p->entries.size(); ++i) {
        const PALETTEENTRY& e = p->entries[i];
        long dr = long(e.peRed) - GetRValue(color), dg = long(e.peGreen) - GetGValue(color),
             db = long(e.peBlue) - GetBValue(color);
        long dist = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the lowest index when entries tie or repeat. In the stock
        // palette, RGB(255, 0, 16) is closest to entry 13, at distance 256.
        if (bestDist < 0 || dist < bestDist) {
            bestDist = dist;
            best = static_cast<UINT>(i);
        }
    }
    return best;
}

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, PALETTEENTRY* entries) {
    Palette* p = LookupAs<Palette>(palette, Kind::Palette);
    if (!p) return 0;
    // Without a buffer the total entry count is returned, whatever `start` and `count` say.
    if (!entries) return static_cast<UINT>(p->entries.size());
    UINT n = 0;
    // The range is cut at the palette's end: 20 entries with start 18 and count 5 copy 2. A start
    // past the end copies none.
    for (UINT i = start; i < p->entries.size() && n < count; ++i) entries[n++] = p->entries[i];
    return n;
}

UINT SetPaletteEntries(HPALETTE palette, UINT start, UINT count, const PALETTEENTRY* entries) {
    Palette* p = LookupAs<Palette>(palette, Kind::Palette);
    // The stock palette is shared by every DC that uses it, so writes to it are refused.
    if (!p || p->stock || !entries) return 0;
    UINT n = 0;
    // Overwrites existing entries only; the palette never grows, and the result tells how many
    // were written.
    for (UINT i = start; i < p->entries.size() && n < count; ++i) p->entries[i] = entries[n++];
    return n;
}
