// Colour icons drawn transparently into a device context.
#include <algorithm>
#include <vector>

#include "foundation/handles.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/drawing.h"

namespace {

constexpr int kEmbossed = 4;

// Bitmaps of the icon: colour with the state's looks, and a monochrome mask
// whose set bits mark transparent pixels.
struct IconBitmaps {
    HBITMAP colour = nullptr;
    HBITMAP mask = nullptr;
    ~IconBitmaps() {
        if (colour) DeleteObject(colour);
        if (mask) DeleteObject(mask);
    }
};

bool MakeBitmaps(HDC dc, const tCicnParts& parts, int flags, IconBitmaps& out) {
    RGBQUAD table[256] = {};  // pixel values without an entry are black
    std::vector<tCicnColour> colours;
    for (int32_t i = 0; i < parts.entries; ++i) {
        const uint8_t* e = parts.table + 8 * i;
        colours.push_back({uint16_t(e[0] << 8 | e[1]), e[2], e[4], e[6]});
    }
    TransferColours(false, flags, parts.entries, table, 256, colours.data());

    const int32_t w = parts.width, h = parts.height;
    const size_t colourRow = (size_t(w) * 3 + 3) & ~size_t(3);
    const size_t maskRow = ((size_t(w) + 15) / 16) * 2;
    std::vector<uint8_t> colourBits(colourRow * size_t(h));
    std::vector<uint8_t> maskBits(maskRow * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* c = &colourBits[colourRow * size_t(h - 1 - y)];  // rows bottom-up
        uint8_t* m = &maskBits[maskRow * size_t(y)];
        for (int32_t x = 0; x < w; ++x) {
            const RGBQUAD q = table[CicnPixel(parts, x, y)];
            c[3 * x] = q.rgbBlue;
            c[3 * x + 1] = q.rgbGreen;
            c[3 * x + 2] = q.rgbRed;
            if (!CicnOpaque(parts, x, y)) m[x / 8] |= uint8_t(0x80 >> (x % 8));
        }
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    info.bmiHeader.biSizeImage = DWORD(colourBits.size());
    info.bmiHeader.biXPelsPerMeter = info.bmiHeader.biYPelsPerMeter = 2800;
    out.colour = CreateDIBitmap(dc, &info.bmiHeader, CBM_INIT, colourBits.data(), &info, DIB_RGB_COLORS);
    out.mask = CreateBitmap(w, h, 1, 1, maskBits.data());
    return out.colour && out.mask;
}

}  // namespace

int TQDrawMacCIcon(const RECT* rect, TQHandle icon, HDC dc, int flags) {
    if (!rect || !icon || !dc || flags == kEmbossed) return 0;
    uint8_t state = 0;
    const auto* data = static_cast<const uint8_t*>(TQLock(icon, &state));
    if (!data) return 0;
    tCicnParts parts;
    IconBitmaps bitmaps;
    const bool made = ParseCicn(data, TQGetHandleSize(icon), &parts) && MakeBitmaps(dc, parts, flags, bitmaps);
    TQUnLock(icon, state);
    if (!made) return 0;

    // Centred where the rect is larger than the icon, else fitted to it.
    const LONG rw = rect->right - rect->left, rh = rect->bottom - rect->top;
    const LONG x = rw > parts.width ? rect->left + (rw - parts.width) / 2 : rect->left;
    const LONG y = rh > parts.height ? rect->top + (rh - parts.height) / 2 : rect->top;
    const LONG dw = rw > parts.width ? parts.width : rw;
    const LONG dh = rh > parts.height ? parts.height : rh;

    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return 0;
    const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    // Image xor, mask and, image xor: transparent pixels keep what was there.
    HGDIOBJ old = SelectObject(memory, bitmaps.colour);
    StretchBlt(dc, x, y, dw, dh, memory, 0, 0, parts.width, parts.height, SRCINVERT);
    SelectObject(memory, bitmaps.mask);
    StretchBlt(dc, x, y, dw, dh, memory, 0, 0, parts.width, parts.height, SRCAND);
    SelectObject(memory, bitmaps.colour);
    StretchBlt(dc, x, y, dw, dh, memory, 0, 0, parts.width, parts.height, SRCINVERT);
    SelectObject(memory, old);
    DeleteDC(memory);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
    return 1;
}

int TQDrawColourIcon(TQHandle icon, const RECT* rect, int flags) {
    return gDC ? TQDrawMacCIcon(rect, icon, gDC, flags) : 0;
}
