// Pictures drawn straight into a device context, one scan line at a time.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "foundation/handles.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/pictimage.h"
#include "platform/winuser.h"

namespace {

// DrawPICT's failure value; DrawMacPicture and MacPictToBmp only compare the result with 0.
constexpr int kDrawError = 255;
// The density goes only into the DIB header of a row; the drawn size comes from the pixel counts
// passed to StretchDIBits.
constexpr LONG kIndexedPelsPerMetre = 2400;
constexpr LONG kDirectPelsPerMetre = 2800;

// Sends each decoded row straight to the device, so no whole image is held in memory. Indexed rows
// pass through mTable, which BeginIndexed refills for each image; direct rows go to PutRow as they
// are.
class CPictDrawer : public CPictWalker {
public:
    CPictDrawer(HDC dc, const RECT& visible, bool replaceWhite, COLORREF background)
        : mDC(dc), mVisible(visible), mReplaceWhite(replaceWhite), mBackground(background) {}

    // The target is set before Walk because the decoders map each image's rectangle through it.
    // Only a negative count is an error, so a picture without bitmaps draws nothing and still
    // answers 0.
    int Draw(const uint8_t* data, size_t length, const RECT& dest) {
        if (!ReadHeader(data, data + length, true)) return kDrawError;
        mTarget = dest;
        return Walk(true) < 0 ? kDrawError : 0;
    }

private:
    void BeginIndexed(const _RGBColorTable* table, int32_t entries, bool) override {
        for (int i = 0; i < 256; ++i) mTable[i] = i < entries ? table[i] : _RGBColorTable{0, 0, 0};
        if (mReplaceWhite) {
            // White is replaced before the palette steps below, so on a shallow screen the
            // background colour is matched to a displayable one as well.
            for (auto& c : mTable)
                if (c.red == 255 && c.green == 255 && c.blue == 255)
                    c = {GetRValue(mBackground), GetGValue(mBackground), GetBValue(mBackground)};
        }
        // Deeper screens show the table's colours directly; printers also leave here because they
        // keep the default depth of 32.
        if (mScreenBits > 8) return;
        // NUMCOLORS is -1 for devices of more than 8 bits per pixel, hence the lower bound. The
        // walker sets mPixMap and mPixelSize before it calls BeginIndexed.
        const bool vga = mPixMap && mPixelSize == 8 && mScreenColours >= 0 && mScreenColours <= 16;
        for (auto& c : mTable) {
            if (vga) {
                const RGBQUAD& v = VGAColours[MatchColour(RGBQUAD{c.blue, c.green, c.red, 0})];
                c = {v.rgbRed, v.rgbGreen, v.rgbBlue};
            } else if (ghPalette) {
                // What the palette index of the colour shows.
                PALETTEENTRY e{};
                // GetPaletteEntries answers 0 when it fails, and the colour then stays as it was.
                if (GetPaletteEntries(ghPalette, UINT(TQColourToIndex(TQRGBColour{c.red, c.green, c.blue, 0})), 1, &e))
                    c = {e.peRed, e.peGreen, e.peBlue};
            }
        }
    }

public:
    // The screen's depth; printers count as deep.
    void SetScreen(int bits, int colours) {
        // Must run before Draw, since BeginIndexed reads both values while the picture is walked.
        mScreenBits = bits;
        mScreenColours = colours;
    }

private:

    void IndexedRow(const uint8_t* values, int32_t width, const RECT& dest, int64_t row) override {
        std::vector<uint8_t> rgb(size_t(std::max(width, 0)) * 3);
        for (int32_t x = 0; x < width; ++x) {
            // A byte can't exceed 255 and the table has 256 filled entries, so each value finds a
            // colour.
            const _RGBColorTable& c = mTable[values[x]];
            rgb[size_t(x) * 3] = c.red;
            rgb[size_t(x) * 3 + 1] = c.green;
            rgb[size_t(x) * 3 + 2] = c.blue;
        }
        // The table already had its white replaced, so PutRow is told not to look for it again.
        PutRow(rgb.data(), width, dest, row, kIndexedPelsPerMetre, false);
    }

    void BeginDirect() override {}

    void DirectRow(const uint8_t* rgb, int32_t width, const RECT& dest, int64_t row) override {
        // Direct pixels have no table, so PutRow replaces white pixel by pixel.
        PutRow(rgb, width, dest, row, kDirectPelsPerMetre, mReplaceWhite);
    }

    // Draws the part of the row inside the visible area 1:1 as a one-row DIB.
    void PutRow(const uint8_t* rgb, int32_t width, const RECT& dest, int64_t row, LONG pelsPerMetre, bool white) {
        // Worked out in 64 bits because MapDestRect can clamp dest.top to the 32-bit limit, where
        // adding the row would overflow.
        const int64_t y = int64_t(dest.top) + row;
        if (y < mVisible.top || y >= mVisible.bottom) return;
        // With a visible area of 10..50, dest.left 4 and 20 pixels, first is 10 and last 24: 14
        // pixels are drawn after skipping 6.
        const int64_t first = std::max<int64_t>(mVisible.left, dest.left);
        const int64_t last = std::min<int64_t>(mVisible.right, int64_t(dest.left) + width);
        if (first >= last) return;
        const int32_t count = int32_t(last - first);
        const int64_t skip = first - dest.left;
        // DIB rows fill whole 4-byte units: 5 pixels take 15 bytes, rounded up to 16.
        std::vector<uint8_t> bgr((size_t(count) * 3 + 3) & ~size_t(3));
        for (int32_t x = 0; x < count; ++x) {
            const uint8_t* p = rgb + (skip + x) * 3;
            uint8_t* q = &bgr[size_t(x) * 3];
            // The source is red, green, blue but a 24-bit DIB stores blue first, so both branches
            // write in reverse order.
            if (white && p[0] == 255 && p[1] == 255 && p[2] == 255) {
                q[0] = GetBValue(mBackground);
                q[1] = GetGValue(mBackground);
                q[2] = GetRValue(mBackground);
            } else {
                q[0] = p[2];
                q[1] = p[1];
                q[2] = p[0];
            }
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = count;
        info.bmiHeader.biHeight = 1;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
        info.bmiHeader.biSizeImage = DWORD(bgr.size());
        info.bmiHeader.biXPelsPerMeter = pelsPerMetre;
        info.bmiHeader.biYPelsPerMeter = pelsPerMetre;
        // A failure is only logged: the walk goes on and DrawPICT can still answer 0.
        if (StretchDIBits(mDC, int(first), int(y), count, 1, 0, 0, count, 1, bgr.data(), &info, DIB_RGB_COLORS,
                          SRCCOPY) == 0)
            std::fputs("StretchDIBits returns 0\n", stderr);
    }

    HDC mDC;
    RECT mVisible;
    bool mReplaceWhite;
    COLORREF mBackground;
    int mScreenBits = 32;
    int mScreenColours = -1;
    _RGBColorTable mTable[256] = {};
};

}  // namespace

// RGBQUAD lists blue, green, red, so {128, 0, 0, 0} is a dark blue.
const RGBQUAD VGAColours[16] = {
    {0, 0, 0, 0},       {128, 0, 0, 0},     {0, 128, 0, 0},   {128, 128, 0, 0},  {0, 0, 128, 0},     {128, 0, 128, 0},
    {0, 128, 128, 0},   {192, 192, 192, 0}, {128, 128, 128, 0}, {255, 0, 0, 0}, {0, 255, 0, 0},     {255, 255, 0, 0},
    {0, 0, 255, 0},     {255, 0, 255, 0},   {0, 255, 255, 0}, {255, 255, 255, 0},
};

int MatchColour(RGBQUAD colour) {
    int best = 0;
    // -1 means no candidate yet. For 200, 200, 200 the light grey at index 7 wins with 3 * 8 * 8 =
    // 192.
    long bestDistance = -1;
    for (int i = 0; i < 16; ++i) {
        const long dr = long(VGAColours[i].rgbRed) - colour.rgbRed;
        const long dg = long(VGAColours[i].rgbGreen) - colour.rgbGreen;
        const long db = long(VGAColours[i].rgbBlue) - colour.rgbBlue;
        const long d = dr * dr + dg * dg + db * db;
        if (d == 0) return i;
        if (bestDistance < 0 || d < bestDistance) {
            bestDistance = d;
            best = i;
        }
    }
    return best;
}

int DrawPICT(HDC dc, const uint8_t* data, size_t length, const RECT* dest, const RECT* clip, bool replaceWhite) {
    if (!dc || !data || !dest) return kDrawError;
    // When dest and clip don't meet, the area turns out empty and PutRow drops each row, though
    // the picture is still decoded.
    RECT visible = *dest;
    if (clip) {
        visible.left = std::max(visible.left, clip->left);
        visible.top = std::max(visible.top, clip->top);
        visible.right = std::min(visible.right, clip->right);
        visible.bottom = std::min(visible.bottom, clip->bottom);
    }
    // Rounded to a colour the device can show, so the replaced white matches a button face drawn
    // on it.
    const COLORREF background = replaceWhite ? GetNearestColor(dc, GetSysColor(COLOR_BTNFACE)) : 0;
    CPictDrawer drawer(dc, visible, replaceWhite, background);
    // A raster printer keeps the drawer's defaults, so its table colours aren't reduced to a
    // palette.
    if (GetDeviceCaps(dc, TECHNOLOGY) != DT_RASPRINTER)
        drawer.SetScreen(GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES), GetDeviceCaps(dc, NUMCOLORS));
    return drawer.Draw(data, length, *dest);
}

int DrawMacPicture(TQHandle picture, const RECT* dest, const RECT* clip, bool replaceWhite) {
    if (!picture || !gDC) return 0;
    uint8_t state = 0;
    const auto* data = static_cast<const uint8_t*>(TQLock(picture, &state));
    if (!data) return 0;
    // DrawPICT answers 0 for success, so the result is inverted below, after the handle is
    // unlocked.
    const int result = DrawPICT(gDC, data, TQGetHandleSize(picture), dest, clip, replaceWhite);
    TQUnLock(picture, state);
    return result == 0;
}

int TQDrawPictureResource(TQHandle picture, const RECT* rect, int mode) {
    return DrawMacPicture(picture, rect, rect, mode != 0);
}

// The caller owns the returned bitmap and must free it with DeleteObject.
HBITMAP MacPictToBmp(TQHandle picture) {
    RECT frame;
    int32_t w = 0, h = 0;
    if (!GetPicFrame(picture, &frame) || !PictBitmapSize(frame, &w, &h)) return nullptr;
    HDC screen = GetDC(nullptr);
    // Made from the screen context: a new memory context holds a monochrome bitmap, and a bitmap
    // compatible with it would be monochrome too.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, w, h);
    HDC memory = CreateCompatibleDC(screen);
    if (screen) ReleaseDC(nullptr, screen);
    // Starts as an error so that a failed allocation or lock also frees the bitmap below.
    int result = kDrawError;
    if (bitmap && memory) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        HPALETTE oldPalette = ghPalette ? SelectPalette(memory, ghPalette, TRUE) : nullptr;
        if (ghPalette) RealizePalette(memory);
        uint8_t state = 0;
        if (const auto* data = static_cast<const uint8_t*>(TQLock(picture, &state))) {
            const RECT dest{0, 0, w, h};
            result = DrawPICT(memory, data, TQGetHandleSize(picture), &dest, &dest, false);
            TQUnLock(picture, state);
        }
        if (oldPalette) SelectPalette(memory, oldPalette, TRUE);
        // The bitmap must leave the context before it is deleted or handed to the caller.
        SelectObject(memory, old);
    }
    if (memory) DeleteDC(memory);
    if (result != 0 && bitmap) {
        DeleteObject(bitmap);
        bitmap = nullptr;
    }
    return bitmap;
}
