// Bitmaps to and from device contexts: the BITMAPINFO that describes a bitmap's
// pixels, blits into a DC, and reading a device-dependent bitmap back.
#include <cstring>

#include "foundation/handles.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/drawstate.h"

namespace {

// Header, 256 colours and room for the three masks of a 32-bit DIB.
constexpr size_t kInfoBlockSize = 1068;

// Builds the 40-byte header used both for drawing and for reading back. The height goes in
// negative, so the first row in memory is the top one. With biClrUsed at 0 GDI expects the full
// table for the depth: 2 entries at 1 bit, 256 at 8 bits.
void FillHeader(BITMAPINFOHEADER& h, int32_t width, int32_t height, WORD bitCount) {
    h.biSize = 40;
    h.biWidth = width;
    h.biHeight = -height;  // top-down rows
    h.biPlanes = 1;
    h.biBitCount = bitCount;
    h.biCompression = BI_RGB;
    h.biSizeImage = 0;
    h.biXPelsPerMeter = 2400;
    h.biYPelsPerMeter = 2400;
    h.biClrUsed = 0;
    h.biClrImportant = 0;
}

}  // namespace

// The caller owns the block and gives it back with TQDisposPtr. A null bitmap or a failed
// allocation gives null, which the two drawing functions turn into a 0 result.
BITMAPINFO* MakeBitmapInfo(const CDIBitmap* bitmap) {
    if (!bitmap) return nullptr;
    auto* info = static_cast<BITMAPINFO*>(TQNewPtr(kInfoBlockSize));
    if (!info) return nullptr;
    std::memset(info, 0, kInfoBlockSize);
    const tTQPixelFormat format = bitmap->GetPixelFormat();
    FillHeader(info->bmiHeader, bitmap->GetWidth(), bitmap->GetHeight(),
               format == kTQPixel1Bit ? 1 : (format == kTQPixel8Bit ? 8 : 32));
    // A 32-bit DIB carries its colours in the pixels and needs no table. For the other formats the
    // table starts right after the 40-byte header; 256 entries of 4 bytes end at 1064, inside the
    // 1068-byte block. Entries beyond the bitmap's colour count stay zero, which is black.
    if (format != kTQPixel32Bit) {
        auto* q = reinterpret_cast<RGBQUAD*>(reinterpret_cast<uint8_t*>(info) + 40);
        const _RGBColorTable* table = bitmap->GetColourTable();
        for (int i = 0; i < bitmap->GetColourCount() && i < 256; ++i)
            q[i] = RGBQUAD{table[i].blue, table[i].green, table[i].red, 0};
    }
    return info;
}

// Draws the whole bitmap at its own size with the top left corner at x, y. The 1 says only that
// the header could be built; the result of the GDI call is not part of it.
int BlitToDC(HDC dc, int x, int y, const CDIBitmap* bitmap) {
    BITMAPINFO* info = MakeBitmapInfo(bitmap);
    if (!info) return 0;
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(bitmap->GetWidth()), static_cast<DWORD>(bitmap->GetHeight()), 0,
                      0, 0, static_cast<UINT>(bitmap->GetHeight()), bitmap->GetPixels(), info, DIB_RGB_COLORS);
    TQDisposPtr(info);
    return 1;
}

void BlitToScreen(int x, int y, const CDIBitmap* bitmap) { BlitToDC(gDC, x, y, bitmap); }

// Scales the whole bitmap to fill the rectangle and returns what StretchDIBits reports, or 0 when
// no header could be built.
int StretchToScreen(const RECT& rect, const CDIBitmap* bitmap) {
    BITMAPINFO* info = MakeBitmapInfo(bitmap);
    if (!info) return 0;
    const int lines = StretchDIBits(gDC, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, 0, 0,
                                    bitmap->GetWidth(), bitmap->GetHeight(), bitmap->GetPixels(), info,
                                    DIB_RGB_COLORS, SRCCOPY);
    TQDisposPtr(info);
    return lines;
}

// GetDIBits requires that the bitmap is not selected into a device context while it runs. The
// palette may be null; it gives meaning to the pixels of a palette-based bitmap.
int WinBitmapToDIBitmap(HBITMAP bitmap, HPALETTE palette, CDIBitmap* out) {
    if (!bitmap || !out) return 0;
    BITMAP bm{};
    if (!GetObjectA(bitmap, sizeof bm, &bm)) return 0;
    // Depths above 8 bits are read as 32-bit, everything else as 8-bit, so a monochrome bitmap
    // also arrives with one byte per pixel.
    const tTQPixelFormat format = bm.bmBitsPixel > 8 ? kTQPixel32Bit : kTQPixel8Bit;
    out->InitColourTableToRainbow();
    if (!out->AllocatePixels(bm.bmWidth, bm.bmHeight, format)) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    auto* info = static_cast<BITMAPINFO*>(TQNewPtr(kInfoBlockSize));
    if (!info) {
        DeleteDC(dc);
        return 0;
    }
    std::memset(info, 0, kInfoBlockSize);
    FillHeader(info->bmiHeader, bm.bmWidth, bm.bmHeight, format == kTQPixel32Bit ? 32 : 8);
    // Without a buffer GetDIBits only fills in the header, and it may rewrite the height there.
    // That is why the negative height is set again before the call that copies pixels.
    int ok = GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), nullptr, info, DIB_RGB_COLORS) != 0;
    HPALETTE oldPalette = palette ? SelectPalette(dc, palette, FALSE) : nullptr;
    if (ok) {
        info->bmiHeader.biHeight = -bm.bmHeight;
        // Success means that every scan line arrived; a partial copy counts as failure.
        ok = GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), out->GetPixels(), info, DIB_RGB_COLORS) ==
             bm.bmHeight;
    }
    if (ok && format == kTQPixel8Bit) {
        const auto* q = reinterpret_cast<const RGBQUAD*>(reinterpret_cast<const uint8_t*>(info) + 40);
        out->SetColourCount(0);
        for (int i = 0; i < 256; ++i) out->SetColourEntry(i, q[i].rgbRed, q[i].rgbGreen, q[i].rgbBlue);
    }
    // The former palette goes back before the context is deleted, so the caller's palette is no
    // longer selected anywhere here.
    if (palette) SelectPalette(dc, oldPalette, FALSE);
    TQDisposPtr(info);
    DeleteDC(dc);
    return ok;
}
