// Image objects: bitmaps with bounds, drawn, stretched, tiled and rendered.
#include "framework/graphics/image.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "foundation/byteorder.h"
#include "framework/graphics/codec_rows.h"
#include "foundation/handles.h"
#include "framework/graphics/bmpcodec.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/pictwriter.h"
#include "framework/graphics/print.h"
#include "platform/winuser.h"

namespace {

// Holds a device-dependent bitmap with its bounds and brings its pixels to the screen, the printer
// or another format. An initialiser sets mBitmap and mBounds; Draw and Stretch then copy from a
// short-lived memory context into the shared gDC, Tile repeats Draw, and printing goes through
// RenderToWindowsbmp. Prepare puts a context holding the bitmap in place of gDC, so UnPrepare has
// to follow before the image is drawn, rendered or destroyed. CMSWDIBImage uses that pair to paint
// parsed DIB data into a blank bitmap. A static object installs the tiler for backgrounds.
constexpr size_t kInfoBlock = 1068;  // header, 256 entries and room for masks
constexpr size_t kFileHeader = 14;

void Offset(RECT* r, long dx, long dy) {
    r->left += LONG(dx), r->right += LONG(dx);
    r->top += LONG(dy), r->bottom += LONG(dy);
}

// Rects that only touch do not meet: 0 to 10 and 10 to 20 give left = right = 10 and false. The
// output is written in either case, so it is only meaningful after true.
bool Intersect(RECT* out, const RECT& a, const RECT& b) {
    out->left = std::max(a.left, b.left);
    out->top = std::max(a.top, b.top);
    out->right = std::min(a.right, b.right);
    out->bottom = std::min(a.bottom, b.bottom);
    return out->left < out->right && out->top < out->bottom;
}

// A memory context with the program palette, compatible with gDC.
struct MemoryDC {
    // Stays null when the context could not be made; users have to test it before drawing.
    HDC dc = nullptr;
    HPALETTE oldPalette = nullptr;
    HGDIOBJ oldBitmap = nullptr;
    // Without a bitmap the context only carries the palette. RenderToWindowsbmp needs it that way,
    // because GetDIBits requires that the bitmap is not selected into a context.
    explicit MemoryDC(HBITMAP bitmap = nullptr) {
        dc = CreateCompatibleDC(gDC);
        if (!dc) return;
        if (ghPalette) {
            oldPalette = SelectPalette(dc, ghPalette, TRUE);
            RealizePalette(dc);
        }
        if (bitmap) oldBitmap = SelectObject(dc, bitmap);
    }
    ~MemoryDC() {
        if (!dc) return;
        // Puts the old objects back before the context goes, which frees the image's bitmap to be
        // selected elsewhere or deleted.
        if (oldBitmap) SelectObject(dc, oldBitmap);
        if (oldPalette) SelectPalette(dc, oldPalette, TRUE);
        DeleteDC(dc);
    }
};

// The form background's tiler: the image's grid moved by (dx, dy).
void TileBackground(CImage* image, const RECT* area, int dx, int dy) {
    RECT origin;
    image->GetBounds(&origin);
    // Moving the origin shifts the whole grid, so a scrolled background keeps its pattern in step
    // with the offset.
    Offset(&origin, dx, dy);
    image->Tile(area, &origin);
}

// The constructor of the static object sets the hook during start-up, so no explicit call is
// needed.
struct InstallTiler {
    InstallTiler() { gTileImageProc = TileBackground; }
} sInstallTiler;

}  // namespace

CImage::~CImage() { Reset(); }

// Deletes only the bitmap and does not end a Prepare, so UnPrepare must have run first.
void CImage::Reset() {
    if (mBitmap) DeleteObject(mBitmap);
    mBitmap = nullptr;
    mBounds = RECT{0, 0, 0, 0};
}

int CImage::IImage(METAFILEPICT*) { return -1; }

int CImage::IImage(HBITMAP bitmap) {
    BITMAP bm{};
    if (!bitmap || !GetObjectA(bitmap, sizeof bm, &bm)) return -1;
    // The old bitmap goes only after the new one has proved valid. On failure the image keeps what
    // it had and the caller still owns the handle; on success the image deletes it later.
    Reset();
    mBitmap = bitmap;
    mBounds = RECT{0, 0, bm.bmWidth, bm.bmHeight};
    return 0;
}

int CImage::IImage(const RECT* rect) {
    if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return -1;
    // The screen context is fetched only when gDC is null, and it is released as soon as the
    // bitmap exists.
    HDC screen = gDC ? nullptr : GetDC(nullptr);
    HBITMAP bitmap = CreateCompatibleBitmap(gDC ? gDC : screen, rect->right - rect->left, rect->bottom - rect->top);
    if (screen) ReleaseDC(nullptr, screen);
    if (!bitmap) return -1;
    Reset();
    mBitmap = bitmap;
    // Keeps the rect's position as well as its size, so Draw without a placement puts the image
    // there.
    mBounds = *rect;
    return 0;
}

int CImage::RenderToMacPicture(TQHandle* handle) {
    if (!handle || !mBitmap) return -1;
    TQHandle pict = BmpToMacPict(mBitmap, ghPalette);
    if (!pict) return -1;
    // An empty *handle simply receives the new picture. Otherwise the bytes are copied into the
    // caller's handle, whose value stays the same, and the temporary picture is disposed of.
    if (!*handle) {
        *handle = pict;
        return 0;
    }
    uint8_t state = 0;
    const void* bytes = TQLock(pict, &state);
    const int16_t error = bytes ? TQPtrToXHandle(bytes, *handle, TQGetHandleSize(pict)) : int16_t(-1);
    if (bytes) TQUnLock(pict, state);
    TQDispose(&pict);
    return error ? -1 : 0;
}

int CImage::RenderToWindowsbmp(TQHandle* handle) {
    if (!handle || !mBitmap) return -1;
    MemoryDC memory;
    if (!memory.dc) return -1;
    auto* info = static_cast<BITMAPINFO*>(TQNewPtr(kInfoBlock));
    if (!info) return -1;
    std::memset(info, 0, kInfoBlock);
    BITMAPINFOHEADER& h = info->bmiHeader;
    h.biSize = sizeof(BITMAPINFOHEADER);
    h.biWidth = mBounds.right - mBounds.left;
    h.biHeight = mBounds.bottom - mBounds.top;
    h.biPlanes = 1;
    h.biCompression = BI_RGB;
    int result = -1;
    // The first GetDIBits has no pixel buffer and a zero bit count, so it only fills in the
    // header. Depth, compression and image size from it decide how much memory the second call
    // needs.
    if (GetDIBits(memory.dc, mBitmap, 0, UINT(h.biHeight), nullptr, info, DIB_RGB_COLORS) && h.biWidth > 0 &&
        h.biHeight > 0) {
        size_t table = 0;
        switch (h.biBitCount) {
        // Four bytes for each entry of a full table: 2, 16 or 256 entries. The 16 and 32 bit forms
        // have a table only with BI_BITFIELDS, for three masks of four bytes.
        case 1: table = 8; break;
        case 4: table = 64; break;
        case 8: table = 1024; break;
        case 16:
        case 32: table = h.biCompression == BI_BITFIELDS ? 12 : 0; break;
        default: break;
        }
        h.biClrUsed = h.biClrImportant = 0;
        const size_t rowBytes = ((size_t(h.biWidth) * h.biBitCount + 31) / 32) * 4;
        const size_t image = h.biSizeImage ? h.biSizeImage : rowBytes * size_t(h.biHeight);
        // For 10 x 10 pixels at 8 bits, rows take 12 bytes and the image 120, so with biSizeImage
        // at 120 or 0 the total is 14 + 40 + 1024 + 120 = 1198 and the pixels start at 1078.
        const size_t total = kFileHeader + sizeof(BITMAPINFOHEADER) + table + image;
        const bool fresh = !*handle;
        TQHandle out = fresh ? TQNewHandle(uint32_t(total)) : *handle;
        if (out && (fresh || TQSetHandleSize(out, uint32_t(total)) == 0)) {
            uint8_t state = 0;
            auto* p = static_cast<uint8_t*>(TQLock(out, &state));
            const size_t bitsAt = kFileHeader + sizeof(BITMAPINFOHEADER) + table;
            if (p && GetDIBits(memory.dc, mBitmap, 0, UINT(h.biHeight), p + bitsAt, info, DIB_RGB_COLORS)) {
                // Cleared again because GetDIBits has just written to the header; zero stands for
                // a full table, which is what the file holds.
                h.biClrUsed = h.biClrImportant = 0;
                p[0] = 'B', p[1] = 'M';
                PutLE32(p + 2, uint32_t(total));
                PutLE32(p + 6, 0);
                PutLE32(p + 10, uint32_t(bitsAt));
                // Copied only after the second GetDIBits, since that call fills in the colour
                // table behind the header.
                std::memcpy(p + kFileHeader, info, sizeof(BITMAPINFOHEADER) + table);
                result = 0;
            }
            if (p) TQUnLock(out, state);
            // A new handle reaches the caller only on success. A handle the caller passed in is
            // never disposed of here, but it may already have its new size when the call fails.
            if (result == 0 && fresh) *handle = out;
            if (result != 0 && fresh) TQDispose(&out);
        } else if (fresh) {
            TQDispose(&out);
        }
    }
    TQDisposPtr(info);
    return result;
}

CDIBitmap* CImage::RenderToTQDIBitmap() {
    if (!mBitmap) return nullptr;
    auto* bitmap = new CDIBitmap;
    if (!WinBitmapToDIBitmap(mBitmap, ghPalette, bitmap)) {
        delete bitmap;
        return nullptr;
    }
    return bitmap;
}

void CImage::Prepare() {
    // A non-null mMemoryDC marks the image as prepared, so a second Prepare does nothing and a
    // single UnPrepare ends both.
    if (mMemoryDC || !mBitmap) return;
    mMemoryDC = CreateCompatibleDC(gDC);
    if (!mMemoryDC) return;
    mOldPalette = ghPalette ? SelectPalette(mMemoryDC, ghPalette, TRUE) : nullptr;
    if (ghPalette) RealizePalette(mMemoryDC);
    mOldObject = SelectObject(mMemoryDC, mBitmap);
    // Each image remembers the gDC it replaced. When two images are prepared at once, the later
    // one must be unprepared first, or gDC returns to the wrong context.
    mSavedDC = gDC;
    gDC = mMemoryDC;
    // A new memory context starts with the stock font, not the one selected in the old gDC, so the
    // flag is raised on each change of gDC.
    gLogFontChanged = 1;
}

void CImage::UnPrepare() {
    if (!mMemoryDC) return;
    // The bitmap has to leave the context here, because a bitmap can be selected into only one
    // context at a time and Draw will select it into its own.
    SelectObject(mMemoryDC, mOldObject);
    if (mOldPalette) SelectPalette(mMemoryDC, mOldPalette, TRUE);
    DeleteDC(mMemoryDC);
    mMemoryDC = nullptr;
    mOldObject = nullptr;
    mOldPalette = nullptr;
    gDC = mSavedDC;
    mSavedDC = nullptr;
    gLogFontChanged = 1;
}

void CImage::Draw(const RECT* area, int eraseRest, const RECT* placement) {
    if (!area || !gDC) return;
    const RECT placed = placement ? *placement : mBounds;
    RECT part;
    // With no bitmap or no overlap there is nothing to copy, so the whole area counts as the rest
    // to erase.
    if (!mBitmap || !Intersect(&part, placed, *area)) {
        if (eraseRest) TQEraseRect(area);
        return;
    }
    if (DrawingToPrinter()) {
        PrintTheBitmap(&placed);
    } else {
        MemoryDC memory(mBitmap);
        if (memory.dc)
            BitBlt(gDC, part.left, part.top, part.right - part.left, part.bottom - part.top, memory.dc,
                   part.left - placed.left, part.top - placed.top, SRCCOPY);
    }
    if (!eraseRest) return;
    // The strips surround the drawn part without overlapping it, which avoids flicker. For an area
    // of 0 to 100 both ways and a part from (20, 30) to (60, 70), the top strip is rows 0 to 30,
    // the bottom one 70 to 100, and the side strips cover columns 0 to 20 and 60 to 100 between
    // them.
    const RECT strips[] = {
        {area->left, area->top, area->right, part.top},
        {area->left, part.bottom, area->right, area->bottom},
        {area->left, part.top, part.left, part.bottom},
        {part.right, part.top, area->right, part.bottom},
    };
    for (const RECT& s : strips)
        if (s.left < s.right && s.top < s.bottom) TQEraseRect(&s);
}

void CImage::Stretch(const RECT* area, const RECT* destination, int selected) {
    RECT meet;
    // The area only decides whether to draw at all; the stretch then fills the whole destination
    // and is not clipped to the area.
    if (!area || !destination || !gDC || !mBitmap || !Intersect(&meet, *area, *destination)) return;
    if (DrawingToPrinter()) {
        // Returns before the tint, so a selected image prints like any other.
        PrintTheBitmap(destination);
        return;
    }
    const int w = destination->right - destination->left, h = destination->bottom - destination->top;
    MemoryDC memory(mBitmap);
    if (!memory.dc) return;
    // COLORONCOLOR drops surplus rows and columns instead of combining them, which keeps the
    // colours of a shrunken image intact.
    const int oldMode = SetStretchBltMode(gDC, COLORONCOLOR);
    StretchBlt(gDC, destination->left, destination->top, w, h, memory.dc, 0, 0, mBounds.right - mBounds.left,
               mBounds.bottom - mBounds.top, SRCCOPY);
    SetStretchBltMode(gDC, oldMode);
    if (!selected) return;
    // Every other pixel takes the highlight colour: a checkerboard whose clear
    // bits take the text colour, combined with SRCAND.
    const size_t rowBytes = ((size_t(w) + 15) / 16) * 2;
    std::vector<uint8_t> bits(rowBytes * size_t(h));
    // 0x55 and 0xAA are opposite bit patterns, so alternate rows are shifted by one pixel and the
    // set bits form a checkerboard.
    for (int y = 0; y < h; ++y) std::memset(&bits[rowBytes * size_t(y)], y % 2 ? 0xAA : 0x55, rowBytes);
    HBITMAP checker = CreateBitmap(w, h, 1, 1, bits.data());
    if (!checker) return;
    HDC mono = CreateCompatibleDC(gDC);
    if (mono) {
        HGDIOBJ old = SelectObject(mono, checker);
        const COLORREF oldText = SetTextColor(gDC, GetSysColor(COLOR_HIGHLIGHT));
        // Set bits become white, and white leaves a pixel unchanged under SRCAND, so only the
        // clear bits tint the image.
        const COLORREF oldBack = SetBkColor(gDC, RGB(255, 255, 255));
        BitBlt(gDC, destination->left, destination->top, w, h, mono, 0, 0, SRCAND);
        SetTextColor(gDC, oldText);
        SetBkColor(gDC, oldBack);
        SelectObject(mono, old);
        DeleteDC(mono);
    }
    DeleteObject(checker);
}

// Makes sure a negative offset lands at or before the wanted cell: -10 / 32 gives 0 and becomes
// -1. An exact multiple goes one further, -32 / 32 giving -2, which costs Tile one cell outside
// the area that Intersect then rejects.
long CImage::StaircaseDivide(long a, long b) {
    if (b == 0) return 0;
    const long q = a / b;
    return a < 0 ? q - 1 : q;
}

void CImage::Tile(const RECT* area, const RECT* origin) {
    if (!area || !origin || !mBitmap) return;
    const long w = mBounds.right - mBounds.left, h = mBounds.bottom - mBounds.top;
    // The loops below advance by w and h, so a size of zero would never reach the far edge.
    if (w <= 0 || h <= 0) {
        TQEraseRect(area);
        return;
    }
    RECT cell = *origin;
    cell.right = cell.left + LONG(w);
    cell.bottom = cell.top + LONG(h);
    // Moves the first cell to the area's corner or before it. With a width of 32, origin 10 and
    // area left 100, 90 / 32 = 2 moves it by 64 to 74, and that cell covers 100.
    Offset(&cell, StaircaseDivide(area->left - origin->left, w) * w, StaircaseDivide(area->top - origin->top, h) * h);
    for (RECT row = cell; row.top < area->bottom; Offset(&row, 0, h)) {
        for (RECT c = row; c.left < area->right; Offset(&c, w, 0)) {
            RECT part;
            // Passes the clipped part as the area and the full cell as the placement, so Draw
            // copies the matching piece of the image at the edges.
            if (Intersect(&part, *area, c)) Draw(&part, 0, &c);
        }
    }
}

void CImage::PrintTheBitmap(const RECT* rect) {
    if (!rect || !gDC) return;
    // Starts at 0 so that RenderToWindowsbmp makes a new handle, which is disposed of at the end.
    TQHandle bmp = 0;
    if (RenderToWindowsbmp(&bmp) != 0) return;
    uint8_t state = 0;
    const auto* p = static_cast<const uint8_t*>(TQLock(bmp, &state));
    if (p) {
        const auto* info = reinterpret_cast<const BITMAPINFO*>(p + kFileHeader);
        // The info header follows the 14-byte file header, and the pixel offset is read back from
        // byte 10, where RenderToWindowsbmp stored it, so the size of the colour table need not be
        // known here.
        StretchDIBits(gDC, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, 0, 0,
                      info->bmiHeader.biWidth, info->bmiHeader.biHeight, p + GetLE32(p + 10), info, DIB_RGB_COLORS,
                      SRCCOPY);
        TQUnLock(bmp, state);
    }
    TQDispose(&bmp);
}

int CMSWDIBImage::ISetMSWDIB(TQHandle handle) {
    // Clears the old image first, so a failure at any later point leaves a blank one. The data
    // stays locked until its pixels have been copied.
    Reset();
    if (!handle) return -1;
    uint8_t state = 0;
    const auto* data = static_cast<const uint8_t*>(TQLock(handle, &state));
    if (!data) return -1;
    const bool ok = DrawMSWDIB(data, TQGetHandleSize(handle));
    TQUnLock(handle, state);
    if (!ok) Reset();
    return ok ? 0 : -1;
}

bool CMSWDIBImage::DrawMSWDIB(const uint8_t* data, uint32_t length) {
    tDIBInfo dib;
    if (ExtractBMPInfo(&dib, data, length) != 0 || dib.width <= 0 || dib.height <= 0) return false;
    RECT r{0, 0, dib.width, dib.height};
    if (IImage(&r) != 0) return false;
    // The DIB's own header (a core header is widened to an info header for the
    // copy) with its table.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD) + 12, 0);
    auto* h = reinterpret_cast<BITMAPINFOHEADER*>(info.data());
    h->biSize = sizeof(BITMAPINFOHEADER);
    h->biWidth = dib.width;
    // A negative height tells GDI that the first row in memory is the top one.
    h->biHeight = dib.topDown ? -dib.height : dib.height;
    h->biPlanes = 1;
    h->biBitCount = dib.bitsPerPixel;
    h->biCompression = dib.compression;
    auto* table = info.data() + sizeof(BITMAPINFOHEADER);
    if (dib.colourTable && dib.bitsPerPixel <= 8) {
        const int entries = std::min(dib.colourEntries, 256);
        // States the number of entries actually copied, as the data may hold fewer than the depth
        // allows.
        h->biClrUsed = DWORD(entries);
        for (int i = 0; i < entries; ++i) {
            // Steps by the source's own entry size but writes four bytes apart: with entries of
            // three bytes, entry 5 is read at 15 and written at 20, its fourth byte staying zero.
            const uint8_t* e = dib.colourTable + size_t(i) * size_t(dib.entrySize);
            table[4 * i] = e[0], table[4 * i + 1] = e[1], table[4 * i + 2] = e[2];
        }
    } else if (dib.compression == BI_BITFIELDS) {
        // With BI_BITFIELDS, GDI looks for the three colour masks where the table would otherwise
        // begin.
        for (int i = 0; i < 3; ++i) PutLE32(table + 4 * i, dib.masks[i]);
    }
    // Makes the new bitmap the target, so the copy below lands in the image. UnPrepare must run
    // before the return, because ISetMSWDIB deletes the bitmap on failure.
    Prepare();
    const int rows = gDC ? SetDIBitsToDevice(gDC, 0, 0, DWORD(dib.width), DWORD(dib.height), 0, 0, 0,
                                             UINT(dib.height), dib.pixels, reinterpret_cast<BITMAPINFO*>(info.data()),
                                             DIB_RGB_COLORS)
                         : 0;
    UnPrepare();
    // SetDIBitsToDevice answers the number of rows it set, so 0 means that nothing was copied.
    return rows > 0;
}
