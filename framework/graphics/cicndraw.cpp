// Colour icons drawn transparently into a device context.
#include <algorithm>
#include <vector>

#include "foundation/handles.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "platform/winuser.h"
#include "foundation/byteorder.h"

namespace {

constexpr int kEmbossed = 4;
// The brush where the source is black, the destination elsewhere.
constexpr DWORD kPSDPxax = 0x00B8074A;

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

HBITMAP CreateDisabledBitmap(HBITMAP source, const RECT*) {
    BITMAP bm{};
    if (!source || !GetObjectA(source, sizeof bm, &bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0) return nullptr;
    const int w = bm.bmWidth, h = bm.bmHeight;
    HDC screen = GetDC(nullptr);
    HDC src = CreateCompatibleDC(screen);
    HDC work = CreateCompatibleDC(screen);
    HBITMAP highlight = CreateBitmap(w, h, 1, 1, nullptr);
    HBITMAP shadow = CreateBitmap(w, h, 1, 1, nullptr);
    HBITMAP colour = CreateCompatibleBitmap(screen, w, h);
    bool ok = src && work && highlight && shadow && colour;
    if (ok) {
        HGDIOBJ oldSrc = SelectObject(src, source);
        SetBkColor(src, GetPixel(src, 0, 0));
        // Highlight: white, the source moved up and left by one, merged with
        // the source. Shadow: the source merged with the moved source.
        HGDIOBJ oldWork = SelectObject(work, highlight);
        PatBlt(work, 0, 0, w, h, WHITENESS);
        BitBlt(work, 0, 0, w - 1, h - 1, src, 1, 1, SRCCOPY);
        BitBlt(work, 0, 0, w, h, src, 0, 0, MERGEPAINT);
        SelectObject(work, shadow);
        BitBlt(work, 0, 0, w, h, src, 0, 0, SRCCOPY);
        BitBlt(work, 0, 0, w - 1, h - 1, src, 1, 1, MERGEPAINT);
        SelectObject(src, oldSrc);

        // The face: the form background image tiled, else the button face.
        SelectObject(work, colour);
        RECT all{0, 0, w, h};
        if (gFormBackgroundImage && gTileImageProc) {
            HDC saved = gDC;
            gDC = work;
            gTileImageProc(gFormBackgroundImage, &all, 0, 0);
            gDC = saved;
        } else {
            HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
            FillRect(work, &all, face);
            DeleteObject(face);
        }
        // Each brush where its mask is black.
        SetBkColor(work, RGB(255, 255, 255));
        SetTextColor(work, RGB(0, 0, 0));
        const struct {
            int colour;
            HBITMAP mask;
        } passes[] = {{COLOR_BTNHIGHLIGHT, highlight}, {COLOR_BTNSHADOW, shadow}};
        for (const auto& pass : passes) {
            HBRUSH brush = CreateSolidBrush(GetSysColor(pass.colour));
            HGDIOBJ oldBrush = SelectObject(work, brush);
            HGDIOBJ oldMask = SelectObject(src, pass.mask);
            BitBlt(work, 0, 0, w, h, src, 0, 0, kPSDPxax);
            SelectObject(src, oldMask);
            SelectObject(work, oldBrush);
            DeleteObject(brush);
        }
        SelectObject(work, oldWork);
    }
    if (src) DeleteDC(src);
    if (work) DeleteDC(work);
    if (highlight) DeleteObject(highlight);
    if (shadow) DeleteObject(shadow);
    if (screen) ReleaseDC(nullptr, screen);
    if (!ok && colour) DeleteObject(colour);
    return ok ? colour : nullptr;
}

int TQDrawEmbossed(const RECT* rect, TQHandle icon, HDC dc) {
    if (!rect || !icon || !dc) return 0;
    uint8_t state = 0;
    const auto* data = static_cast<const uint8_t*>(TQLock(icon, &state));
    if (!data) return 0;
    tCicnParts parts;
    HBITMAP oneBit = nullptr;
    int w = 0, h = 0;
    if (ParseCicn(data, TQGetHandleSize(icon), &parts)) {
        // The one-bit image follows the mask; ParseCicn found it inside the data.
        const int64_t rowBytes = GetBE16(data + 68) & 0x3FFF;
        const int64_t rows = int64_t(int16_t(GetBE16(data + 74))) - int16_t(GetBE16(data + 70));
        const int64_t cols = int64_t(int16_t(GetBE16(data + 76))) - int16_t(GetBE16(data + 72));
        const uint8_t* image = data + kCicnHeaderSize + parts.maskRowBytes * parts.maskRows;
        if (rows > 0 && cols > 0 && cols <= rowBytes * 8 && TQPictureSizeOK(cols, rows)) {
            w = int(cols), h = int(rows);
            // Inverted into rows of whole words: ink becomes black (0).
            const size_t stride = ((size_t(w) + 15) / 16) * 2;
            std::vector<uint8_t> bits(stride * size_t(h), 0xFF);
            for (int y = 0; y < h; ++y)
                for (int64_t x = 0; x < (w + 7) / 8; ++x) bits[stride * size_t(y) + size_t(x)] = uint8_t(~image[y * rowBytes + x]);
            oneBit = CreateBitmap(w, h, 1, 1, bits.data());
        }
    }
    TQUnLock(icon, state);
    if (!oneBit) return 0;
    HBITMAP embossed = CreateDisabledBitmap(oneBit, rect);
    DeleteObject(oneBit);
    if (!embossed) return 0;
    HDC memory = CreateCompatibleDC(dc);
    if (memory) {
        HGDIOBJ old = SelectObject(memory, embossed);
        const int dw = std::min<int>(w, rect->right - rect->left), dh = std::min<int>(h, rect->bottom - rect->top);
        StretchBlt(dc, rect->left, rect->top, dw, dh, memory, 0, 0, dw, dh, SRCCOPY);
        SelectObject(memory, old);
        DeleteDC(memory);
    }
    DeleteObject(embossed);
    return memory ? 1 : 0;
}

int TQDrawMacCIcon(const RECT* rect, TQHandle icon, HDC dc, int flags) {
    if (flags == kEmbossed) return TQDrawEmbossed(rect, icon, dc);
    if (!rect || !icon || !dc) return 0;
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
