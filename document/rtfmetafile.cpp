// Playback of Windows metafiles from RTF pictures into device-independent
// bitmaps, through libwmf's in-memory image device. Without libwmf a metafile
// cannot be played back and the picture is dropped.
//
// Metafiles come from documents and mail, so nothing in one is handed to the
// library before it is checked here: the header's sizes against the data, every
// record against the data, the counts and embedded bitmaps inside records
// against their record. Pen widths and font sizes are clamped to the picture,
// the library gets no allocation larger than the data could need, and playback
// stops when its drawing work runs past a budget; what fails any of this is
// refused.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "document/rtfsubdests.h"

#ifdef QV_HAVE_LIBWMF
#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/gd/gd.h>
#include <libwmf/ipa.h>

#include <cstdlib>
#endif

namespace {

// The largest bitmap a metafile is rendered to, per side.
constexpr unsigned kMaxSide = 4096;
// The largest bitmap a metafile may carry, in pixels.
constexpr uint64_t kMaxEmbeddedPixels = uint64_t(kMaxSide) * kMaxSide;
// The largest single allocation the library is allowed.
constexpr size_t kMaxAllocation = size_t(96) << 20;

uint16_t Get16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t Get32(const uint8_t* p) { return uint32_t(Get16(p)) | uint32_t(Get16(p + 2)) << 16; }
void Set16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Set32(uint8_t* p, uint32_t v) {
    Set16(p, uint16_t(v));
    Set16(p + 2, uint16_t(v >> 16));
}

void Put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
    Put16(out, uint16_t(v));
    Put16(out, uint16_t(v >> 16));
}

// Record functions the check looks into.
enum : uint16_t {
    kMetaEOF = 0x0000,
    kMetaSetWindowExt = 0x020C,
    kMetaCreatePenIndirect = 0x02FA,
    kMetaCreateFontIndirect = 0x02FB,
    kMetaPolygon = 0x0324,
    kMetaPolyline = 0x0325,
    kMetaPolyPolygon = 0x0538,
    kMetaTextOut = 0x0521,
    kMetaExtTextOut = 0x0A32,
    kMetaCreatePalette = 0x00F7,
    kMetaSetPalEntries = 0x0037,
    kMetaAnimatePalette = 0x0436,
    kMetaDibBitBlt = 0x0940,
    kMetaDibStretchBlt = 0x0B41,
    kMetaStretchDib = 0x0F43,
    kMetaSetDibToDev = 0x0D33,
    kMetaDibCreatePatternBrush = 0x0142,
    kMetaBitBlt = 0x0922,
    kMetaStretchBlt = 0x0B23,
    kMetaCreatePatternBrush = 0x01F9,
};

constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
constexpr size_t kPlaceableSize = 22;
constexpr size_t kHeaderSize = 18;

// True when the device-independent bitmap of `size` bytes at `p` is one a
// reader can take whole: a known header, sides and depth in range, and for
// uncompressed rows the colour table and every row inside the data.
bool DibFits(const uint8_t* p, size_t size) {
    if (size < 12) return false;
    const uint32_t headerSize = Get32(p);
    int64_t width, height;
    uint32_t bits, compression = 0, used = 0;
    size_t entry = 4;
    if (headerSize == 12) {
        width = Get16(p + 4);
        height = Get16(p + 6);
        bits = Get16(p + 10);
        entry = 3;
    } else if (headerSize >= 40 && headerSize <= 124 && size >= headerSize) {
        width = int32_t(Get32(p + 4));
        height = int32_t(Get32(p + 8));
        bits = Get16(p + 14);
        compression = Get32(p + 16);
        used = Get32(p + 32);
    } else {
        return false;
    }
    if (height < 0) height = -height;
    if (width <= 0 || height <= 0 || width > 0x7FFF || height > 0x7FFF) return false;
    if (uint64_t(width) * uint64_t(height) > kMaxEmbeddedPixels) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (bits <= 8 && used > (1u << bits)) return false;
    // The colour table (optional above 8 bits), after the channel masks of a
    // 40-byte header with bit fields.
    const uint64_t entries = bits <= 8 && used == 0 ? uint64_t(1) << bits : used;
    const uint64_t masks = compression == 3 && headerSize == 40 ? 12 : 0;
    const uint64_t table = uint64_t(headerSize) + masks + entries * entry;
    if (table > size) return false;
    if (compression == 1 || compression == 2) return true;  // run-length rows: bounded by the sides
    if (compression != 0 && compression != 3) return false;
    const uint64_t rows = uint64_t((width * bits + 31) / 32 * 4) * uint64_t(height);
    return table + rows <= size;
}

// The same for an old device-dependent bitmap: type, width, height, row bytes,
// planes, bits per pixel, a 4-byte pointer, then the rows.
bool Bitmap16Fits(const uint8_t* p, size_t size) {
    if (size < 14) return false;
    const int64_t width = int16_t(Get16(p + 2)), height = int16_t(Get16(p + 4));
    const int64_t rowBytes = int16_t(Get16(p + 6));
    const unsigned planes = p[8], bits = p[9];
    if (width <= 0 || height <= 0 || rowBytes <= 0 || planes != 1) return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    if (uint64_t(width) * uint64_t(height) > kMaxEmbeddedPixels) return false;
    if (rowBytes * 8 < width * bits) return false;
    return 14 + uint64_t(rowBytes) * uint64_t(height) <= size;
}

}  // namespace

bool CheckRtfMetafile(std::vector<uint8_t>* metafile) {
    std::vector<uint8_t>& m = *metafile;
    size_t at = 0;
    int32_t extent = 0;  // the picture's larger side in logical units, 0 while unknown
    if (m.size() >= kPlaceableSize && Get32(m.data()) == kPlaceableKey) {
        const int32_t w = std::abs(int32_t(int16_t(Get16(&m[10]))) - int16_t(Get16(&m[6])));
        const int32_t h = std::abs(int32_t(int16_t(Get16(&m[12]))) - int16_t(Get16(&m[8])));
        extent = std::max(w, h);
        at = kPlaceableSize;
    }
    if (m.size() - at < kHeaderSize) return false;
    uint8_t* header = &m[at];
    const uint16_t type = Get16(header), headerWords = Get16(header + 2);
    if ((type != 1 && type != 2) || headerWords != 9) return false;
    // The stated size may not claim more than the data holds.
    const uint64_t words = (m.size() - at) / 2;
    if (Get32(header + 6) > words) return false;

    // Every record lies inside the data, and the end record comes before its end.
    struct Found {
        size_t at;
        uint32_t words;
    };
    std::vector<Found> records;
    uint32_t largest = 3;
    bool ended = false;
    for (size_t r = at + kHeaderSize; !ended;) {
        if (m.size() - r < 6) return false;
        const uint32_t size = Get32(&m[r]);
        if (size < 3 || size > (m.size() - r) / 2) return false;
        const uint16_t function = Get16(&m[r + 4]);
        if (function == kMetaEOF) ended = true;
        largest = std::max(largest, size);
        records.push_back(Found{r, size});
        if (function == kMetaSetWindowExt && size >= 5)
            extent = std::max({extent, std::abs(int32_t(int16_t(Get16(&m[r + 6])))),
                               std::abs(int32_t(int16_t(Get16(&m[r + 8]))))});
        r += size_t(size) * 2;
    }
    // The library sizes its record buffer from the header's largest record: it
    // gets the largest record there is.
    Set32(header + 12, largest);
    if (extent <= 0) extent = int32_t(kMaxSide);

    for (const Found& f : records) {
        uint8_t* params = &m[f.at + 6];
        const size_t bytes = (size_t(f.words) - 3) * 2;
        const uint16_t function = Get16(&m[f.at + 4]);
        auto word = [&](size_t i) -> uint32_t { return (i + 1) * 2 <= bytes ? Get16(params + i * 2) : 0xFFFFFFFFu; };
        auto holds = [&](uint64_t wordsNeeded) { return wordsNeeded * 2 <= bytes; };
        // Clamps a signed 16-bit size at word i to the picture.
        auto clamp = [&](size_t i) {
            if (!holds(i + 1)) return;
            const int32_t v = int16_t(Get16(params + i * 2));
            if (std::abs(v) > extent) Set16(params + i * 2, uint16_t(int16_t(v < 0 ? -extent : extent)));
        };
        switch (function) {
        case kMetaCreatePenIndirect:
            // Pen widths are unsigned to the library: a width the picture cannot show
            // would only make its lines slower to draw.
            if (holds(2) && Get16(params + 2) > uint32_t(extent)) Set16(params + 2, uint16_t(extent));
            break;
        case kMetaCreateFontIndirect:
            clamp(0);
            clamp(1);
            break;
        case kMetaPolygon:
        case kMetaPolyline:
            if (!holds(1 + 2 * uint64_t(word(0)))) return false;
            break;
        case kMetaPolyPolygon: {
            const uint32_t polygons = word(0);
            if (!holds(1 + uint64_t(polygons))) return false;
            uint64_t points = 0;
            for (uint32_t i = 0; i < polygons; ++i) points += word(1 + i);
            if (!holds(1 + uint64_t(polygons) + 2 * points)) return false;
            break;
        }
        case kMetaTextOut:
            if (!holds(1 + (uint64_t(word(0)) + 1) / 2 + 2)) return false;
            break;
        case kMetaExtTextOut: {
            const uint32_t count = word(2), options = word(3);
            const uint64_t rect = (options & 0x0006) ? 4 : 0;
            if (!holds(4 + rect + (uint64_t(count) + 1) / 2)) return false;
            break;
        }
        case kMetaCreatePalette:
            if (!holds(2 + 2 * uint64_t(word(1)))) return false;
            break;
        case kMetaSetPalEntries:
        case kMetaAnimatePalette:
            if (!holds(2 + 2 * uint64_t(word(1)))) return false;
            break;
        case kMetaDibBitBlt:
        case kMetaDibStretchBlt:
        case kMetaStretchDib:
        case kMetaSetDibToDev:
        case kMetaDibCreatePatternBrush: {
            // The bitmap follows a fixed number of words; blits with no source
            // bitmap are one word longer than their own function number says.
            const size_t before = function == kMetaDibBitBlt       ? 8
                                  : function == kMetaDibStretchBlt ? 10
                                  : function == kMetaStretchDib    ? 11
                                  : function == kMetaSetDibToDev   ? 9
                                                                   : 2;
            if ((function == kMetaDibBitBlt || function == kMetaDibStretchBlt) && f.words == (function >> 8) + 3u)
                break;
            if (!holds(before)) return false;
            const bool old = function == kMetaDibCreatePatternBrush && word(0) == 3;
            if (old ? !Bitmap16Fits(params + before * 2, bytes - before * 2)
                    : !DibFits(params + before * 2, bytes - before * 2))
                return false;
            break;
        }
        case kMetaBitBlt:
        case kMetaStretchBlt: {
            const size_t before = function == kMetaBitBlt ? 8 : 10;
            if (f.words == (function >> 8) + 3u) break;
            if (!holds(before) || !Bitmap16Fits(params + before * 2, bytes - before * 2)) return false;
            break;
        }
        case kMetaCreatePatternBrush:
            if (!Bitmap16Fits(params, bytes)) return false;
            break;
        default: break;
        }
    }
    return true;
}

#ifdef QV_HAVE_LIBWMF
namespace {

// The image device leaves its picture to the caller, and the library does not
// export the routine that frees one: its row pointers, its pixels (one block,
// starting at the first row) and the image itself were each allocated with malloc.
void FreeImage(void* image) {
    gdImagePtr im = static_cast<gdImagePtr>(image);
    if (!im) return;
    if (im->tpixels) {
        std::free(im->tpixels[0]);
        std::free(im->tpixels);
    }
    std::free(im);
}

void* BoundedMalloc(void*, size_t size) { return size > kMaxAllocation ? nullptr : std::malloc(size); }
void* BoundedRealloc(void*, void* mem, size_t size) {
    return size > kMaxAllocation ? nullptr : std::realloc(mem, size);
}
void PlainFree(void*, void* mem) { std::free(mem); }

// Counts the drawing work of a playback in pixel operations and stops it when
// the budget is spent. The image device stamps its pen at every step of a
// stroke, so a step costs the pen's area, plus an overhead about that of 25
// pixels; a fill costs the area it covers.
class CDrawingBudget {
public:
    CDrawingBudget(wmfAPI* api, const wmfD_Rect& box, unsigned width, unsigned height)
        : mWidth(width), mHeight(height) {
        const double bw = double(box.BR.x) - box.TL.x, bh = double(box.BR.y) - box.TL.y;
        mScaleX = bw > 0 ? width / bw : 1;
        mScaleY = bh > 0 ? height / bh : 1;
        auto* functions = static_cast<wmfFunctionReference*>(api->function_reference);
        mLibrary = *functions;
        functions->flood_interior = &Flood<&wmfFunctionReference::flood_interior>;
        functions->flood_exterior = &Flood<&wmfFunctionReference::flood_exterior>;
        functions->draw_pie = &Arc<&wmfFunctionReference::draw_pie>;
        functions->draw_chord = &Arc<&wmfFunctionReference::draw_chord>;
        functions->draw_arc = &Arc<&wmfFunctionReference::draw_arc>;
        functions->draw_ellipse = &Arc<&wmfFunctionReference::draw_ellipse>;
        functions->draw_line = &Line;
        functions->poly_line = &Poly<&wmfFunctionReference::poly_line>;
        functions->draw_polygon = &Poly<&wmfFunctionReference::draw_polygon>;
        functions->draw_polypolygon = &PolyPoly;
        functions->draw_rectangle = &Rectangle;
        functions->rop_draw = &Rop;
        functions->bmp_draw = &Bitmap;
        functions->draw_text = &Text;
        functions->region_frame = &Region<&wmfFunctionReference::region_frame>;
        functions->region_paint = &Region<&wmfFunctionReference::region_paint>;
        wmf_status_function(api, this, &Status);
    }

    bool Exhausted() const { return mExhausted; }

    // About a second of the image device's drawing.
    static constexpr double kBudget = double(1u << 26);
    static constexpr double kStepOverhead = 25;

private:
    static CDrawingBudget* Of(wmfAPI* api) { return static_cast<CDrawingBudget*>(api->status.context); }
    static int Status(void* context, float) { return static_cast<CDrawingBudget*>(context)->mExhausted ? 1 : 0; }

    // Charges the work; false (and the budget marked spent) when it does not fit.
    bool Charge(double work) {
        if (mExhausted || !(work <= kBudget - mSpent)) {
            mExhausted = true;
            return false;
        }
        mSpent += work;
        return true;
    }
    double Area() const { return double(mWidth) * mHeight; }
    // The pen's side in pixels, at least one.
    double Pen(const wmfDC* dc) const {
        if (!dc || !dc->pen) return 1;
        const double side = std::max(std::fabs(dc->pen->width) * mScaleX, std::fabs(dc->pen->height) * mScaleY);
        return std::max(1.0, std::isfinite(side) ? side : 1e30);
    }
    double Length(const wmfD_Coord& a, const wmfD_Coord& b) const {
        return std::hypot((double(b.x) - a.x) * mScaleX, (double(b.y) - a.y) * mScaleY) + 1;
    }
    // The pixels of a box, inside the image.
    double Cover(const wmfD_Coord& tl, const wmfD_Coord& br) const {
        const double w = std::fabs((double(br.x) - tl.x) * mScaleX), h = std::fabs((double(br.y) - tl.y) * mScaleY);
        return std::min(w + 1, double(mWidth)) * std::min(h + 1, double(mHeight));
    }
    double Stroke(const wmfDC* dc, double length) const {
        const double pen = Pen(dc);
        return length * (pen * pen + kStepOverhead);
    }

    template <void (*wmfFunctionReference::*F)(wmfAPI*, wmfFlood_t*)>
    static void Flood(wmfAPI* api, wmfFlood_t* flood) {
        CDrawingBudget* b = Of(api);
        if (b->Charge(b->Area())) (b->mLibrary.*F)(api, flood);
    }
    template <void (*wmfFunctionReference::*F)(wmfAPI*, wmfDrawArc_t*)>
    static void Arc(wmfAPI* api, wmfDrawArc_t* arc) {
        CDrawingBudget* b = Of(api);
        const double w = std::fabs((double(arc->BR.x) - arc->TL.x) * b->mScaleX);
        const double h = std::fabs((double(arc->BR.y) - arc->TL.y) * b->mScaleY);
        if (b->Charge(b->Cover(arc->TL, arc->BR) + b->Stroke(arc->dc, 2 * (w + h) + 1))) (b->mLibrary.*F)(api, arc);
    }
    static void Line(wmfAPI* api, wmfDrawLine_t* line) {
        CDrawingBudget* b = Of(api);
        if (b->Charge(b->Stroke(line->dc, b->Length(line->from, line->to)))) b->mLibrary.draw_line(api, line);
    }
    double Outline(const wmfDC* dc, const wmfD_Coord* pt, unsigned count) const {
        if (!pt || count == 0) return 0;
        double length = 0;
        wmfD_Coord tl = pt[0], br = pt[0];
        for (unsigned i = 0; i < count; ++i) {
            length += Length(pt[i], pt[(i + 1) % count]);
            tl.x = std::min(tl.x, pt[i].x), tl.y = std::min(tl.y, pt[i].y);
            br.x = std::max(br.x, pt[i].x), br.y = std::max(br.y, pt[i].y);
        }
        return Cover(tl, br) + Stroke(dc, length);
    }
    template <void (*wmfFunctionReference::*F)(wmfAPI*, wmfPolyLine_t*)>
    static void Poly(wmfAPI* api, wmfPolyLine_t* poly) {
        CDrawingBudget* b = Of(api);
        if (b->Charge(b->Outline(poly->dc, poly->pt, poly->count))) (b->mLibrary.*F)(api, poly);
    }
    static void PolyPoly(wmfAPI* api, wmfPolyPoly_t* poly) {
        CDrawingBudget* b = Of(api);
        double work = 0;
        for (unsigned i = 0; poly->pt && poly->count && i < poly->npoly; ++i)
            work += b->Outline(poly->dc, poly->pt[i], poly->count[i]);
        if (b->Charge(work)) b->mLibrary.draw_polypolygon(api, poly);
    }
    static void Rectangle(wmfAPI* api, wmfDrawRectangle_t* rect) {
        CDrawingBudget* b = Of(api);
        const double w = std::fabs((double(rect->BR.x) - rect->TL.x) * b->mScaleX);
        const double h = std::fabs((double(rect->BR.y) - rect->TL.y) * b->mScaleY);
        if (b->Charge(b->Cover(rect->TL, rect->BR) + b->Stroke(rect->dc, 2 * (w + h) + 1)))
            b->mLibrary.draw_rectangle(api, rect);
    }
    static void Rop(wmfAPI* api, wmfROP_Draw_t* rop) {
        CDrawingBudget* b = Of(api);
        if (b->Charge(b->Cover(rop->TL, rop->BR))) b->mLibrary.rop_draw(api, rop);
    }
    static void Bitmap(wmfAPI* api, wmfBMP_Draw_t* bmp) {
        CDrawingBudget* b = Of(api);
        const double source = double(bmp->bmp.width) * bmp->bmp.height;
        const double w = bmp->crop.w * std::fabs(bmp->pixel_width) * b->mScaleX;
        const double h = bmp->crop.h * std::fabs(bmp->pixel_height) * b->mScaleY;
        const double dest = std::min(w + 1, double(b->mWidth)) * std::min(h + 1, double(b->mHeight));
        if (b->Charge(source + (std::isfinite(dest) ? dest : b->Area()))) b->mLibrary.bmp_draw(api, bmp);
    }
    static void Text(wmfAPI* api, wmfDrawText_t* text) {
        CDrawingBudget* b = Of(api);
        wmfD_Coord tl = text->bbox.TL, br = text->bbox.TL;
        for (const wmfD_Coord& c : {text->bbox.TR, text->bbox.BL, text->bbox.BR}) {
            tl.x = std::min(tl.x, c.x), tl.y = std::min(tl.y, c.y);
            br.x = std::max(br.x, c.x), br.y = std::max(br.y, c.y);
        }
        if (b->Charge(b->Cover(tl, br) + (text->str ? std::strlen(text->str) : 0))) b->mLibrary.draw_text(api, text);
    }
    template <void (*wmfFunctionReference::*F)(wmfAPI*, wmfPolyRectangle_t*)>
    static void Region(wmfAPI* api, wmfPolyRectangle_t* region) {
        CDrawingBudget* b = Of(api);
        double work = 0;
        for (unsigned i = 0; region->TL && region->BR && i < region->count; ++i)
            work += b->Cover(region->TL[i], region->BR[i]) * (1 + std::fabs(region->width) + std::fabs(region->height));
        if (b->Charge(work)) (b->mLibrary.*F)(api, region);
    }

    wmfFunctionReference mLibrary{};
    unsigned mWidth, mHeight;
    double mScaleX = 1, mScaleY = 1;
    double mSpent = 0;
    bool mExhausted = false;
};

}  // namespace
#endif

bool RtfMetafileToDIB(const uint8_t* data, size_t length, int32_t mapMode, int32_t extentX, int32_t extentY,
                      std::vector<uint8_t>* dib, int32_t* width, int32_t* height) {
#ifdef QV_HAVE_LIBWMF
    if (!data || length < 18 || length > (64u << 20) || !dib) return false;
    // libwmf reads the bytes without changing them; its interface is not const.
    // The copy is also where sizes are clamped.
    std::vector<uint8_t> copy(data, data + length);
    if (!CheckRtfMetafile(&copy)) return false;
    wmfAPI* api = nullptr;
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_gd_function;
    options.malloc = &BoundedMalloc;
    options.realloc = &BoundedRealloc;
    options.free = &PlainFree;
    unsigned long flags =
        WMF_OPT_FUNCTION | WMF_OPT_ALLOC | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        return false;
    }
    bool ok = false;
    wmfD_Rect box;
    unsigned int w = 0;
    unsigned int h = 0;
    if (wmf_mem_open(api, copy.data(), long(copy.size())) == wmf_E_None && wmf_scan(api, 0, &box) == wmf_E_None &&
        wmf_display_size(api, &w, &h, 96, 96) == wmf_E_None) {
        if (w == 0 || h == 0) {
            // A metafile without a size of its own takes the picture's extents.
            w = extentX > 0 ? unsigned(extentX) : 0;
            h = extentY > 0 ? unsigned(extentY) : 0;
        }
        if (w > kMaxSide) {
            h = unsigned(uint64_t(h) * kMaxSide / w);
            w = kMaxSide;
        }
        if (h > kMaxSide) {
            w = unsigned(uint64_t(w) * kMaxSide / h);
            h = kMaxSide;
        }
        if (w > 0 && h > 0) {
            wmf_gd_t* device = WMF_GD_GetData(api);
            device->type = wmf_gd_image;
            device->width = w;
            device->height = h;
            device->bbox = box;
            CDrawingBudget budget(api, box, w, h);
            if (wmf_play(api, 0, &box) == wmf_E_None && !budget.Exhausted() && device->gd_image) {
                const int* pixels = wmf_gd_image_pixels(device->gd_image);
                if (pixels) {
                    uint32_t rowBytes = (w * 3 + 3) & ~3u;
                    dib->clear();
                    dib->reserve(40 + size_t(rowBytes) * h);
                    Put32(dib, 40);
                    Put32(dib, w);
                    Put32(dib, h);
                    Put16(dib, 1);
                    Put16(dib, 24);
                    Put32(dib, 0);
                    Put32(dib, rowBytes * h);
                    Put32(dib, 3780);
                    Put32(dib, 3780);
                    Put32(dib, 0);
                    Put32(dib, 0);
                    for (unsigned y = h; y-- > 0;) {
                        const int* row = pixels + size_t(y) * w;
                        for (unsigned x = 0; x < w; ++x) {
                            uint32_t p = uint32_t(row[x]);
                            dib->push_back(uint8_t(p));
                            dib->push_back(uint8_t(p >> 8));
                            dib->push_back(uint8_t(p >> 16));
                        }
                        for (unsigned pad = w * 3; pad < rowBytes; ++pad) dib->push_back(0);
                    }
                    *width = int32_t(w);
                    *height = int32_t(h);
                    ok = true;
                }
            }
            FreeImage(device->gd_image);
            device->gd_image = nullptr;
        }
    }
    wmf_api_destroy(api);
    return ok;
#else
    (void)data;
    (void)length;
    (void)mapMode;
    (void)extentX;
    (void)extentY;
    (void)dib;
    (void)width;
    (void)height;
    return false;
#endif
}
