// Colour icons drawn transparently into a device context.
#include <algorithm>
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "foundation/handles.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/frames.h"
#include "framework/graphics/print.h"
#include "platform/winuser.h"
#include "foundation/byteorder.h"

namespace {

constexpr int kEmbossed = 4;
// The brush where the source is black, the destination elsewhere.
constexpr DWORD kPSDPxax = 0x00B8074A;

// Bitmaps of the icon, deleted with the object.
struct IconBitmaps : HICONANDMASK {
    explicit IconBitmaps(const HICONANDMASK& made) : HICONANDMASK(made) {}
    ~IconBitmaps() {
        for (HBITMAP b : {mask, colour, oneBit})
            if (b) DeleteObject(b);
    }
};

// Rows of a one-bit part of the icon (the mask or the one-bit image), each bit
// inverted, into rows of whole words keeping their order.
std::vector<uint8_t> InvertedBitRows(const uint8_t* bits, int64_t rowBytes, int64_t rows, int64_t top, int64_t left,
                                     const tCicnParts& parts) {
    const int w = parts.width, h = parts.height;
    const size_t stride = ((size_t(w) + 15) / 16) * 2;
    std::vector<uint8_t> out(stride * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int64_t by = y + parts.top - top, bx = x + parts.left - left;
            const bool set = by >= 0 && by < rows && bx >= 0 && bx < rowBytes * 8 &&
                             ((bits[by * rowBytes + bx / 8] >> (7 - bx % 8)) & 1);
            if (!set) out[stride * size_t(y) + size_t(x / 8)] |= uint8_t(0x80 >> (x % 8));
        }
    }
    return out;
}

HBITMAP MakeColourBitmap(HDC dc, const tCicnParts& parts, int flags) {
    const bool paletteMode = !gPrinting && gDC && GetDeviceCaps(gDC, BITSPIXEL) < 9;
    // One- and two-bit rows are widened to four bits; the rows go bottom-up.
    const int outBits = parts.bits < 4 ? 4 : parts.bits;
    const int slots = 1 << outBits;
    const int32_t w = parts.width, h = parts.height;
    const size_t stride = ((size_t(w) * size_t(outBits) + 31) / 32) * 4;
    std::vector<uint8_t> rows(stride * size_t(h), 0);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t* row = &rows[stride * size_t(h - 1 - y)];
        for (int32_t x = 0; x < w; ++x) {
            const uint8_t v = CicnPixel(parts, x, y);
            if (outBits == 8) row[x] = v;
            else row[x / 2] |= uint8_t(x % 2 ? v : v << 4);
        }
    }
    std::vector<tCicnColour> colours;
    for (int32_t i = 0; i < parts.entries; ++i) {
        const uint8_t* e = parts.table + 8 * i;
        colours.push_back({uint16_t(e[0] << 8 | e[1]), e[2], e[4], e[6]});
    }
    std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * size_t(slots), 0);
    auto* info = reinterpret_cast<BITMAPINFO*>(block.data());
    TransferColours(paletteMode, flags, parts.entries, info->bmiColors, slots, colours.data());
    BITMAPINFOHEADER& hd = info->bmiHeader;
    hd.biSize = sizeof(BITMAPINFOHEADER);
    hd.biWidth = w;
    hd.biHeight = h;
    hd.biPlanes = 1;
    hd.biBitCount = WORD(outBits);
    hd.biCompression = BI_RGB;
    hd.biSizeImage = DWORD(rows.size());
    hd.biXPelsPerMeter = hd.biYPelsPerMeter = 2800;
    hd.biClrUsed = DWORD(1u << parts.bits);
    hd.biClrImportant = 0;
    HPALETTE oldPalette = nullptr;
    if (ghPalette) {
        oldPalette = SelectPalette(dc, ghPalette, FALSE);
        RealizePalette(dc);
    }
    HBITMAP made = CreateDIBitmap(dc, &hd, CBM_INIT, rows.data(), info, paletteMode ? DIB_PAL_COLORS : DIB_RGB_COLORS);
    if (oldPalette) SelectPalette(dc, oldPalette, FALSE);
    return made;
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

HICONANDMASK MacCIconToBmp(TQHandle icon, HDC dc, int stateFlags, int maskType) {
    HICONANDMASK out{nullptr, nullptr, nullptr};
    if (!icon || !dc) return out;
    uint8_t state = 0;
    const auto* data = static_cast<const uint8_t*>(TQLock(icon, &state));
    if (!data) return out;
    tCicnParts parts;
    bool ok = ParseCicn(data, TQGetHandleSize(icon), &parts) && TQPictureSizeOK(parts.width, parts.height);
    if (ok && (maskType & kMaskTypeColour)) ok = (out.colour = MakeColourBitmap(dc, parts, stateFlags)) != nullptr;
    if (ok && (maskType & kMaskTypeMask)) {
        const std::vector<uint8_t> bits =
            InvertedBitRows(parts.mask, parts.maskRowBytes, parts.maskRows, parts.maskTop, parts.maskLeft, parts);
        ok = (out.mask = CreateBitmap(parts.width, parts.height, 1, 1, bits.data())) != nullptr;
    }
    if (ok && (maskType & kMaskTypeOneBit)) {
        // The one-bit image follows the mask; ParseCicn found it inside the data.
        const int64_t rowBytes = GetBE16(data + 68) & 0x3FFF;
        const int64_t top = int16_t(GetBE16(data + 70)), left = int16_t(GetBE16(data + 72));
        const int64_t rows = std::max<int64_t>(0, int64_t(int16_t(GetBE16(data + 74))) - top);
        const uint8_t* image = data + kCicnHeaderSize + parts.maskRowBytes * parts.maskRows;
        const std::vector<uint8_t> bits = InvertedBitRows(image, rowBytes, rows, top, left, parts);
        ok = (out.oneBit = CreateBitmap(parts.width, parts.height, 1, 1, bits.data())) != nullptr;
    }
    TQUnLock(icon, state);
    if (!ok) {
        IconBitmaps discard(out);
        return HICONANDMASK{nullptr, nullptr, nullptr};
    }
    return out;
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

namespace {

// The icon at one drawn size (and the target's stretch mode), ready to be
// drawn pixel for pixel: the mask and the colours scaled as the three passes
// of DrawMasked scale them.
struct SizedIcon {
    LONG width = 0, height = 0;
    int stretchMode = 0;
    HBITMAP keep = nullptr;    // a colour bitmap: white where transparent, black where opaque
    HBITMAP cutout = nullptr;  // the colours, black where transparent
    bool opaque = false;       // no transparent pixel
    ~SizedIcon() {
        for (HBITMAP b : {keep, cutout})
            if (b) DeleteObject(b);
    }
};

// Decoded icons kept for drawing again: a table draws the same few icons on
// every row and at every repaint. An entry is found by the icon's bytes (kept
// as a copy and compared whole) and its state flags, so an icon whose data
// changed, or a handle disposed and its number given to another icon, never
// meets a stale picture; the least recently drawn entry makes room.
struct DecodedIcon {
    std::vector<uint8_t> bytes;
    size_t hash = 0;
    int flags = 0;
    HBITMAP colour = nullptr, mask = nullptr;  // as MacCIconToBmp makes them
    std::vector<std::unique_ptr<SizedIcon>> sizes;  // most recently drawn first
    ~DecodedIcon() {
        for (HBITMAP b : {colour, mask})
            if (b) DeleteObject(b);
    }
};

constexpr size_t kDecodedIconsKept = 64;
constexpr size_t kSizesKept = 4;
// Larger icons are decoded for each draw rather than kept.
constexpr int64_t kDecodedIconMaxPixels = 128 * 128;
// Destination and not source: clears the transparent pixels of the cutout.
constexpr DWORD kDSna = 0x00220326;

// Most recently drawn first.
std::vector<std::unique_ptr<DecodedIcon>>& DecodedIcons() {
    static auto* icons = new std::vector<std::unique_ptr<DecodedIcon>>;
    return *icons;
}

// Moves entry i of a most-recent-first list to the front.
template <class T>
T* ToFront(std::vector<std::unique_ptr<T>>& list, size_t i) {
    std::rotate(list.begin(), list.begin() + ptrdiff_t(i), list.begin() + ptrdiff_t(i) + 1);
    return list.front().get();
}

// The icon's bitmaps for a colour target, decoded on the first draw.
DecodedIcon* FindOrDecode(TQHandle icon, HDC dc, int flags) {
    uint8_t state = 0;
    const auto* data = static_cast<const uint8_t*>(TQLock(icon, &state));
    if (!data) return nullptr;
    const std::string_view bytes(reinterpret_cast<const char*>(data), TQGetHandleSize(icon));
    const size_t hash = std::hash<std::string_view>{}(bytes);
    auto& icons = DecodedIcons();
    for (size_t i = 0; i < icons.size(); ++i) {
        const DecodedIcon& e = *icons[i];
        if (e.hash == hash && e.flags == flags && e.bytes.size() == bytes.size() &&
            std::equal(e.bytes.begin(), e.bytes.end(), data)) {
            TQUnLock(icon, state);
            return ToFront(icons, i);
        }
    }
    tCicnParts parts;
    if (!ParseCicn(data, bytes.size(), &parts) || int64_t(parts.width) * parts.height > kDecodedIconMaxPixels) {
        TQUnLock(icon, state);
        return nullptr;
    }
    auto made = std::make_unique<DecodedIcon>();
    made->bytes.assign(data, data + bytes.size());
    TQUnLock(icon, state);
    made->hash = hash;
    made->flags = flags;
    const HICONANDMASK bitmaps = MacCIconToBmp(icon, dc, flags, kMaskTypeColour | kMaskTypeMask);
    made->colour = bitmaps.colour;
    made->mask = bitmaps.mask;
    if (!made->colour || !made->mask) return nullptr;
    if (icons.size() >= kDecodedIconsKept) icons.pop_back();
    icons.insert(icons.begin(), std::move(made));
    return icons.front().get();
}

// The icon scaled from iw x ih to w x h in the stretch mode, made on the first
// draw at that size.
const SizedIcon* FindOrScale(DecodedIcon& icon, HDC dc, LONG iw, LONG ih, LONG w, LONG h, int stretchMode) {
    for (size_t i = 0; i < icon.sizes.size(); ++i) {
        const SizedIcon& e = *icon.sizes[i];
        if (e.width == w && e.height == h && e.stretchMode == stretchMode) return ToFront(icon.sizes, i);
    }
    auto made = std::make_unique<SizedIcon>();
    made->width = w;
    made->height = h;
    made->stretchMode = stretchMode;
    made->keep = CreateBitmap(w, h, 1, 32, nullptr);
    made->cutout = CreateBitmap(w, h, 1, 32, nullptr);
    HDC source = CreateCompatibleDC(dc);
    HDC target = CreateCompatibleDC(dc);
    const bool ok = made->keep && made->cutout && source && target;
    if (ok) {
        // The mask's set bits become white, its clear bits black, as a
        // one-bit source becomes in a colour target.
        SetStretchBltMode(target, stretchMode);
        HGDIOBJ oldTarget = SelectObject(target, made->keep);
        SetBkColor(target, RGB(255, 255, 255));
        SetTextColor(target, RGB(0, 0, 0));
        HGDIOBJ oldSource = SelectObject(source, icon.mask);
        StretchBlt(target, 0, 0, w, h, source, 0, 0, iw, ih, SRCCOPY);
        made->opaque = true;
        for (LONG y = 0; y < h && made->opaque; ++y)
            for (LONG x = 0; x < w && made->opaque; ++x) made->opaque = (GetPixel(target, x, y) & 0x00FFFFFF) == 0;
        SelectObject(target, made->cutout);
        SelectObject(source, icon.colour);
        StretchBlt(target, 0, 0, w, h, source, 0, 0, iw, ih, SRCCOPY);
        SelectObject(source, made->keep);
        BitBlt(target, 0, 0, w, h, source, 0, 0, kDSna);
        SelectObject(source, oldSource);
        SelectObject(target, oldTarget);
    }
    if (source) DeleteDC(source);
    if (target) DeleteDC(target);
    if (!ok) return nullptr;
    if (icon.sizes.size() >= kSizesKept) icon.sizes.pop_back();
    icon.sizes.insert(icon.sizes.begin(), std::move(made));
    return icon.sizes.front().get();
}

// Whether the context draws in colour: not a memory context holding a one-bit
// bitmap, nor a printer.
bool ColourTarget(HDC dc) {
    if (GetDeviceCaps(dc, TECHNOLOGY) != DT_RASDISPLAY) return false;
    HGDIOBJ selected = GetCurrentObject(dc, OBJ_BITMAP);
    BITMAP bm{};
    return !selected || (GetObjectA(selected, sizeof bm, &bm) && bm.bmBitsPixel > 1);
}

// The image and mask drawn transparently: image xor, mask and, image xor, so
// that transparent pixels keep what was there.
void DrawMasked(HDC dc, HDC memory, HBITMAP image, HBITMAP mask, LONG x, LONG y, LONG dw, LONG dh, LONG iw, LONG ih) {
    const COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    const COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(memory, image);
    StretchBlt(dc, x, y, dw, dh, memory, 0, 0, iw, ih, SRCINVERT);
    SelectObject(memory, mask);
    StretchBlt(dc, x, y, dw, dh, memory, 0, 0, iw, ih, SRCAND);
    SelectObject(memory, image);
    StretchBlt(dc, x, y, dw, dh, memory, 0, 0, iw, ih, SRCINVERT);
    SelectObject(memory, old);
    SetBkColor(dc, oldBack);
    SetTextColor(dc, oldText);
}

}  // namespace

void TQForgetDecodedIcons() { DecodedIcons().clear(); }

int TQDrawMacCIcon(const RECT* rect, TQHandle icon, HDC dc, int flags) {
    if (flags == kEmbossed) return TQDrawEmbossed(rect, icon, dc);
    if (!rect || !icon || !dc) return 0;
    // A printer of two colours gets the one-bit image in place of the colours.
    const bool mono = gPrinting && GetDeviceCaps(dc, NUMCOLORS) > 0 && GetDeviceCaps(dc, NUMCOLORS) <= 2;
    // The screen's common case, colours that do not go through the palette,
    // draws from the decoded icons kept.
    const bool paletteMode = !gPrinting && gDC && GetDeviceCaps(gDC, BITSPIXEL) < 9;
    DecodedIcon* kept = !gPrinting && !paletteMode && ColourTarget(dc) ? FindOrDecode(icon, dc, flags) : nullptr;
    const int wanted = kMaskTypeMask | (mono ? kMaskTypeOneBit : kMaskTypeColour);
    IconBitmaps bitmaps(kept ? HICONANDMASK{nullptr, nullptr, nullptr} : MacCIconToBmp(icon, dc, flags, wanted));
    HBITMAP image = kept ? kept->colour : mono ? bitmaps.oneBit : bitmaps.colour;
    HBITMAP mask = kept ? kept->mask : bitmaps.mask;
    if (!image || !mask) return 0;
    BITMAP bm{};
    GetObjectA(image, sizeof bm, &bm);
    const LONG iw = bm.bmWidth, ih = bm.bmHeight;

    // Centred where the rect is larger than the icon, else fitted to it.
    const LONG rw = rect->right - rect->left, rh = rect->bottom - rect->top;
    const LONG x = rw > iw ? rect->left + (rw - iw) / 2 : rect->left;
    const LONG y = rh > ih ? rect->top + (rh - ih) / 2 : rect->top;
    const LONG dw = rw > iw ? iw : rw;
    const LONG dh = rh > ih ? ih : rh;

    HDC memory = CreateCompatibleDC(dc);
    if (!memory) return 0;
    const SizedIcon* sized = kept && dw > 0 && dh > 0 && GetMapMode(dc) == MM_TEXT
                                 ? FindOrScale(*kept, dc, iw, ih, dw, dh, GetStretchBltMode(dc))
                                 : nullptr;
    if (sized) {
        // Pixel for pixel, the same pixels as the three passes: an opaque
        // icon is copied; otherwise the mask clears the opaque pixels and the
        // cutout fills them.
        HGDIOBJ old = SelectObject(memory, sized->opaque ? sized->cutout : sized->keep);
        if (!sized->opaque) {
            BitBlt(dc, x, y, dw, dh, memory, 0, 0, SRCAND);
            SelectObject(memory, sized->cutout);
        }
        BitBlt(dc, x, y, dw, dh, memory, 0, 0, sized->opaque ? SRCCOPY : SRCPAINT);
        SelectObject(memory, old);
    } else {
        DrawMasked(dc, memory, image, mask, x, y, dw, dh, iw, ih);
    }
    DeleteDC(memory);
    return 1;
}

int TQDrawColourIcon(TQHandle icon, const RECT* rect, int flags) {
    return gDC ? TQDrawMacCIcon(rect, icon, gDC, flags) : 0;
}
