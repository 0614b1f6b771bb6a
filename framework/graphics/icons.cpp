// Icons by id, bitmap and picture resources, transparent bitmaps.
#include "framework/graphics/icons.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "foundation/startup.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/pictimage.h"
#include "platform/icons.h"
#include "platform/resources.h"

// Draws icons, pictures and bitmaps by resource id or name, trying the colour icon or picture
// through a replaceable hook first and turning to the program's own Windows icon or bitmap when
// the hook answers 0. Bitmap resources pass from LoadTheBitmap through LoadDIBitmap to DIBToBmp,
// which checks the packed data against its length and makes a device-dependent bitmap for the
// caller to delete. The Windows icon and DrawBitmap paths draw into the shared gDC and do nothing
// while it is null. OnPrinter decides where the printer needs a different way of drawing than the
// screen.
TQDrawColourIconProc gDrawColourIconProc = TQDrawColourIcon;
TQDrawPictureProc gDrawPictureProc = TQDrawPictureResource;

namespace {
constexpr TQOSType kColourIconType = FourCC('c', 'i', 'c', 'n');
constexpr TQOSType kPictureType = FourCC('P', 'I', 'C', 'T');
constexpr int kWindowsIconSize = 32;

// Tests gDC first, so a null context counts as not being a printer.
bool OnPrinter() { return gDC && GetDeviceCaps(gDC, TECHNOLOGY) == DT_RASPRINTER; }

// The sign of an id only tells the small colour icon (negative) from the normal one (positive), so
// -130 and 130 name the same icon to the callers.
int16_t Positive(int16_t id) { return id < 0 ? static_cast<int16_t>(-id) : id; }

int Width(const RECT* r) { return r->right - r->left; }
int Height(const RECT* r) { return r->bottom - r->top; }
}  // namespace

// ---------------------------------------------------------------------------
// Icons
// ---------------------------------------------------------------------------
TQHandle TQGetMacIcon(int16_t id) { return TQGetResource(kColourIconType, id); }

// Answers 0 for a missing icon, rect or hook, which the overload below takes as the signal to draw
// the Windows icon instead.
int TQDrawIcon(TQHandle colourIcon, const RECT* rect, int flags) {
    if (!colourIcon || !rect || !gDrawColourIconProc) return 0;
    return gDrawColourIconProc(colourIcon, rect, flags);
}

void TQDrawIcon(const RECT* rect, int16_t id, int flags) {
    if (!rect) return;
    id = Positive(id);
    TQHandle icon = 0;
    // One short side is enough: a 20 x 40 rect tries -id first. A missing small icon is no
    // failure, because the next line then loads the normal one.
    if (Width(rect) <= kSmallIconLimit || Height(rect) <= kSmallIconLimit)
        icon = TQGetMacIcon(static_cast<int16_t>(-id));
    if (!icon) icon = TQGetMacIcon(id);
    if (icon && TQDrawIcon(icon, rect, flags)) return;
    // Reached both when no colour icon exists and when the hook declined to draw it; id is
    // positive by now, as the Windows lookup expects.
    TQDrawWindowsIcon(rect, id, flags);
}

HICON TQGetWindowsIcon(int16_t id) {
    HINSTANCE module = WinAppModule();
    // The cast to 16 unsigned bits keeps a negative id from being sign-extended into a value that
    // is no longer an integer resource id.
    HICON icon = LoadIconA(module, MAKEINTRESOURCEA(static_cast<uint16_t>(id)));
    if (!icon) icon = LoadIconA(module, MAKEINTRESOURCEA(static_cast<uint16_t>(kFallbackIconID)));
    return icon;
}

int TQDrawWindowsIcon(const RECT* rect, int16_t id, int flags) {
    if (!rect || !gDC) return 0;
    HICON icon = TQGetWindowsIcon(id);
    if (!icon) return 0;
    const int size = kWindowsIconSize;
    // Both cases need the icon as plain pixels: a stretch has to scale them with StretchBlt, and a
    // printer gets one opaque block, white where the icon is transparent.
    if (OnPrinter() || (flags & kIconStretch)) {
        // Drawn at its own size on white in a work bitmap, then copied.
        HDC work = CreateCompatibleDC(gDC);
        HBITMAP bitmap = work ? CreateCompatibleBitmap(gDC, size, size) : nullptr;
        if (bitmap) {
            HGDIOBJ old = SelectObject(work, bitmap);
            PatBlt(work, 0, 0, size, size, WHITENESS);
            DrawIcon(work, 0, 0, icon);
            if (flags & kIconStretch)
                StretchBlt(gDC, rect->left, rect->top, Width(rect), Height(rect), work, 0, 0, size, size, SRCCOPY);
            else
                BitBlt(gDC, (rect->left + rect->right - size) / 2, (rect->top + rect->bottom - size) / 2, size, size,
                       work, 0, 0, SRCCOPY);
            // The bitmap must leave the work context before DeleteObject, since GDI does not
            // delete a bitmap that is still selected.
            SelectObject(work, old);
            DeleteObject(bitmap);
        }
        if (work) DeleteDC(work);
    } else {
        // Centres the icon: for a rect from 10 to 74, x is (84 - 32) / 2 = 26, which leaves 16
        // pixels on each side.
        int x = (rect->left + rect->right - size) / 2, y = (rect->top + rect->bottom - size) / 2;
        // A rect smaller than the icon on one axis pins the icon to the left or top edge on that
        // axis and cuts off what sticks out, so the upper left part stays visible.
        const bool clip = size > Width(rect) || size > Height(rect);
        if (size > Width(rect)) x = rect->left;
        if (size > Height(rect)) y = rect->top;
        int saved = 0;
        if (clip) {
            // SaveDC and RestoreDC bracket the clip, because IntersectClipRect can only shrink the
            // region and the narrowed one would otherwise stay on gDC for later drawing.
            saved = SaveDC(gDC);
            IntersectClipRect(gDC, rect->left, rect->top, rect->right, rect->bottom);
        }
        DrawIcon(gDC, x, y, icon);
        if (clip) RestoreDC(gDC, saved);
    }
    DestroyIcon(icon);
    return 1;
}

// Sets the 32 x 32 default before looking anything up, so callers may use the rect even when the
// answer is 0.
int TQGetResourceIconRect(RECT* out, int16_t id) {
    if (!out) return 0;
    *out = RECT{0, 0, kWindowsIconSize, kWindowsIconSize};
    TQHandle icon = TQGetMacIcon(Positive(id));
    // The bounds end at byte 13, so 14 bytes are the least that can be read.
    if (!icon || TQGetHandleSize(icon) < 14) return 0;
    uint8_t state = 0;
    const auto* p = static_cast<const uint8_t*>(TQLock(icon, &state));
    if (!p) return 0;
    // Resource data is big-endian: bytes 0x00 0x20 give 32. The cast to int16_t keeps negative
    // coordinates negative.
    auto be16 = [p](int at) { return static_cast<int16_t>((p[at] << 8) | p[at + 1]); };
    // The order is top, left, bottom, right, unlike a RECT. Only the differences are kept, so
    // bounds that do not start at 0 still give the right size.
    const int top = be16(6), left = be16(8), bottom = be16(10), right = be16(12);
    TQUnLock(icon, state);
    *out = RECT{0, 0, right - left, bottom - top};
    return 1;
}

int TQDrawCenteredIcon(TQPoint where, int16_t id, int flags, int shift) {
    RECT size;
    if (!TQGetResourceIconRect(&size, id)) return 0;
    // A shift below 1 would shift by a negative count: it draws at full size.
    const int s = std::clamp(shift, 1, 15);
    const int w = size.right, h = size.bottom;
    RECT r;
    // Going up by h >> s and then down by twice that scale centres the rect. With h = 32 and shift
    // 2, top is y - 8 and the height is 16; such a rect is within kSmallIconLimit, so TQDrawIcon
    // tries the small icon first. The size itself comes from the normal icon.
    r.top = where.y - (h >> s);
    r.bottom = r.top + (h >> (s - 1));
    r.left = where.x - (w >> s);
    r.right = r.left + (w >> (s - 1));
    TQDrawIcon(&r, id, flags);
    return 1;
}

int TQDrawBlittedIcon(TQPoint where, int16_t baseID, int16_t overlayID, int shift) {
    if (!TQDrawCenteredIcon(where, baseID, 0, 1)) return 0;
    // These two base icons move the overlay by one pixel down and one sideways. The change stays
    // local, because the point is passed by value.
    if (baseID == 11) {
        where.x -= 1;
        where.y += 1;
    } else if (baseID == 15) {
        where.x += 1;
        where.y += 1;
    }
    return TQDrawCenteredIcon(where, overlayID, 0, shift);
}

// ---------------------------------------------------------------------------
// Bitmaps
// ---------------------------------------------------------------------------
HBITMAP DIBToBmp(HDC dc, const void* dib, size_t length) {
    // Works on a packed DIB: header, colour table and pixels in one block. Each part is checked
    // against length before it is read, and the two header forms are brought to one BITMAPINFO, so
    // the code after the branches handles a single layout.
    const auto* p = static_cast<const uint8_t*>(dib);
    if (!p || length < 12) return nullptr;
    // Assembled byte by byte, so the data needs no alignment; the top byte is widened to unsigned
    // first because shifting it into the sign bit of an int would overflow.
    uint32_t headerSize = p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    size_t colours = 0, tableBytes = 0;
    if (headerSize == sizeof(BITMAPINFOHEADER)) {
        if (length < headerSize) return nullptr;
        std::memcpy(&bi->bmiHeader, p, sizeof(BITMAPINFOHEADER));
        const int bits = bi->bmiHeader.biBitCount;
        // A zero biClrUsed means the full table for the depth, so 4 bits give 16 entries. A count
        // given with deeper pixels is still honoured, because its table has to be stepped over to
        // find the pixels.
        colours = bi->bmiHeader.biClrUsed ? bi->bmiHeader.biClrUsed : (bits <= 8 ? (1u << bits) : 0);
        // The info block has room for 256 entries; a larger count would make the copy below run
        // past its end.
        if (colours > 256) return nullptr;
        tableBytes = colours * 4;
        if (headerSize + tableBytes > length) return nullptr;
        std::memcpy(bi->bmiColors, p + headerSize, tableBytes);
    } else if (headerSize == 12) {
        // The older header: 16-bit width and height, colours of three bytes.
        const int w = p[4] | (p[5] << 8), h = static_cast<int16_t>(p[6] | (p[7] << 8));
        const int bits = p[10] | (p[11] << 8);
        bi->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        bi->bmiHeader.biWidth = w;
        bi->bmiHeader.biHeight = h;
        bi->bmiHeader.biPlanes = 1;
        bi->bmiHeader.biBitCount = static_cast<WORD>(bits);
        colours = bits <= 8 ? (1u << bits) : 0;
        tableBytes = colours * 3;
        if (headerSize + tableBytes > length) return nullptr;
        for (size_t i = 0; i < colours; ++i) {
            const uint8_t* c = p + headerSize + i * 3;
            // Both forms store blue, green, red, so the bytes carry over in order and only the
            // fourth, reserved byte is added.
            bi->bmiColors[i] = RGBQUAD{c[0], c[1], c[2], 0};
        }
        bi->bmiHeader.biClrUsed = static_cast<DWORD>(colours);
    } else {
        return nullptr;
    }
    const BITMAPINFOHEADER& h = bi->bmiHeader;
    const int bits = h.biBitCount;
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 32767 || std::abs(h.biHeight) > 32767 ||
        (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) || h.biCompression != BI_RGB)
        return nullptr;
    // Rows are padded to whole 32-bit units: 10 pixels of 4 bits are 40 bits, (40 + 31) / 32 = 2
    // units, so 8 bytes.
    const size_t stride = ((static_cast<size_t>(h.biWidth) * bits + 31) / 32) * 4;
    const size_t pixels = stride * static_cast<size_t>(std::abs(h.biHeight));
    const size_t start = headerSize + tableBytes;
    // Both branches have made sure that start is not beyond length, so the subtraction cannot wrap
    // below zero.
    if (pixels > length - start) return nullptr;
    return CreateDIBitmap(dc, &bi->bmiHeader, CBM_INIT, p + start, bi, DIB_RGB_COLORS);
}

HBITMAP LoadDIBitmap(HDC dc, HINSTANCE module, LPCSTR name) {
    HRSRC res = FindResourceA(module, name, RT_BITMAP);
    if (!res) return nullptr;
    HGLOBAL data = LoadResource(module, res);
    const auto* p = data ? static_cast<const uint8_t*>(LockResource(data)) : nullptr;
    size_t size = SizeofResource(module, res);
    if (!p) return nullptr;
    // A resource kept as a whole bitmap file starts with its 14-byte file header.
    if (size >= 14 && p[0] == 'B' && p[1] == 'M') {
        // The file header's own pixel offset is not read: DIBToBmp expects the pixels right behind
        // the colour table. A bare DIB cannot be mistaken for a file, as its first bytes are the
        // header size, 12 or 40.
        p += 14;
        size -= 14;
    }
    return DIBToBmp(dc, p, size);
}

HBITMAP LoadTheBitmap(int16_t id, ConstStringPtr name) {
    // Any context will do for choosing the bitmap's format, so the screen is borrowed when gDC is
    // null, and only a borrowed one is released.
    HDC dc = gDC ? gDC : GetDC(nullptr);
    HBITMAP bitmap = nullptr;
    if (name) {
        // The name starts with a length byte, and the std::string adds the terminating zero the
        // resource call needs. When a name is given, id is ignored.
        std::string text(reinterpret_cast<const char*>(name + 1), std::min<int>(name[0], 79));
        bitmap = LoadDIBitmap(dc, WinAppModule(), text.c_str());
    } else {
        bitmap = LoadDIBitmap(dc, WinAppModule(), MAKEINTRESOURCEA(static_cast<uint16_t>(id)));
    }
    if (dc != gDC) ReleaseDC(nullptr, dc);
    return bitmap;
}

// The destination must have black text and white background colours, as DrawBitmap sets them,
// because a monochrome mask is turned into those colours when it is blitted. The bitmap must not
// be selected into another context. Afterwards its transparent pixels are black, so a second call
// with the same colour no longer finds them.
void DrawTransparentBitmap(HDC dc, HBITMAP bitmap, int x, int y, COLORREF transparent) {
    BITMAP bm{};
    if (!dc || !bitmap || !GetObjectA(bitmap, sizeof bm, &bm)) return;
    HDC source = CreateCompatibleDC(dc), maskDC = CreateCompatibleDC(dc);
    if (!source || !maskDC) {
        if (source) DeleteDC(source);
        if (maskDC) DeleteDC(maskDC);
        return;
    }
    SetMapMode(source, GetMapMode(dc));
    HGDIOBJ oldSource = SelectObject(source, bitmap);
    POINT size{bm.bmWidth, bm.bmHeight};
    DPtoLP(source, &size, 1);
    HBITMAP mask = CreateBitmap(size.x, size.y, 1, 1, nullptr);
    if (mask) {
        HGDIOBJ oldMask = SelectObject(maskDC, mask);
        // The mask: 1 where the bitmap has the transparent colour.
        COLORREF oldSourceBack = SetBkColor(source, transparent);
        BitBlt(maskDC, 0, 0, size.x, size.y, source, 0, 0, SRCCOPY);
        // Must be restored before the mask is combined into the bitmap: set mask bits become this
        // context's background colour, and only white leaves the pixels under them unchanged.
        SetBkColor(source, oldSourceBack);
        // Keep the destination where transparent; clear the bitmap there; merge.
        BitBlt(dc, x, y, size.x, size.y, maskDC, 0, 0, SRCAND);
        BitBlt(maskDC, 0, 0, size.x, size.y, nullptr, 0, 0, DSTINVERT);
        BitBlt(source, 0, 0, size.x, size.y, maskDC, 0, 0, SRCAND);
        BitBlt(dc, x, y, size.x, size.y, source, 0, 0, SRCPAINT);
        SelectObject(maskDC, oldMask);
        DeleteObject(mask);
    }
    SelectObject(source, oldSource);
    DeleteDC(source);
    DeleteDC(maskDC);
}

void DrawBitmap(const RECT* rect, HBITMAP bitmap, int mode, int stretch) {
    if (!rect || !gDC) return;
    // A missing bitmap shows as an empty frame. This is the only case in which kDrawSelected has
    // an effect.
    if (!bitmap) {
        TQEraseRect(rect);
        TQFrameRect(rect);
        if (mode & kDrawSelected) TQInvertRect(rect);
        return;
    }
    BITMAP bm{};
    if (!GetObjectA(bitmap, sizeof bm, &bm)) return;
    const bool printer = OnPrinter();
    // On screen, white is the transparent colour, and the bitmap is drawn at its own size from the
    // rect's top left corner; stretch is not looked at.
    if ((mode & kDrawTransparent) && !printer) {
        COLORREF oldText = SetTextColor(gDC, RGB(0, 0, 0));
        COLORREF oldBack = SetBkColor(gDC, RGB(255, 255, 255));
        DrawTransparentBitmap(gDC, bitmap, rect->left, rect->top, RGB(255, 255, 255));
        SetTextColor(gDC, oldText);
        SetBkColor(gDC, oldBack);
        return;
    }
    HDC mem = CreateCompatibleDC(gDC);
    if (!mem) return;
    HPALETTE oldPalette = ghPalette ? SelectPalette(mem, ghPalette, FALSE) : nullptr;
    HGDIOBJ old = SelectObject(mem, bitmap);
    // On a printer, transparency is done by SRCAND instead: white bitmap pixels leave the page as
    // it is, and darker ones combine with it.
    const DWORD rop = (mode & kDrawTransparent) ? SRCAND : SRCCOPY;
    if (stretch) {
        StretchBlt(gDC, rect->left, rect->top, Width(rect), Height(rect), mem, 0, 0, bm.bmWidth, bm.bmHeight, rop);
    } else {
        const int w = std::min<int>(bm.bmWidth, Width(rect)), h = std::min<int>(bm.bmHeight, Height(rect));
        // Centres a smaller bitmap and pins a larger one to the edge: in a rect from 10 to 50, a
        // width of 100 gives (60 - 100) / 2 = -20, raised to 10, with 40 pixels copied.
        const int x = std::max<int>(rect->left, (rect->left + rect->right - bm.bmWidth) / 2);
        const int y = std::max<int>(rect->top, (rect->top + rect->bottom - bm.bmHeight) / 2);
        BitBlt(gDC, x, y, w, h, mem, 0, 0, rop);
    }
    SelectObject(mem, old);
    if (oldPalette) SelectPalette(mem, oldPalette, FALSE);
    DeleteDC(mem);
}

// ---------------------------------------------------------------------------
// Picture resources
// ---------------------------------------------------------------------------
namespace {
void DrawPictureOrBitmap(const RECT* rect, TQHandle picture, int16_t id, ConstStringPtr name, int mode) {
    if (!rect) return;
    // A zero picture handle, a null hook and a hook that answers 0 all lead to the bitmap of the
    // same id or name, which is stretched to the rect without using mode.
    if (picture && gDrawPictureProc && gDrawPictureProc(picture, rect, mode)) return;
    HBITMAP bitmap = LoadTheBitmap(id, name);
    if (!bitmap) return;
    DrawBitmap(rect, bitmap, 0, 1);
    DeleteObject(bitmap);
}
}  // namespace

void TQDrawResourcePicture(const RECT* rect, int16_t id, int mode) {
    DrawPictureOrBitmap(rect, TQGetResource(kPictureType, id), id, nullptr, mode);
}

void TQDrawResourcePictureByName(const RECT* rect, ConstStringPtr name, int mode) {
    if (!name) return;
    DrawPictureOrBitmap(rect, TQGetNamedResource(kPictureType, name), 0, name, mode);
}

// Measures the bitmap resource, not the picture of that name, by loading it and throwing it away.
// When it answers 0, out is left untouched.
int TQGetResourcePictureRectByName(ConstStringPtr name, RECT* out) {
    if (!name || !out) return 0;
    HBITMAP bitmap = LoadTheBitmap(0, name);
    if (!bitmap) return 0;
    BITMAP bm{};
    GetObjectA(bitmap, sizeof bm, &bm);
    DeleteObject(bitmap);
    *out = RECT{0, 0, bm.bmWidth, bm.bmHeight};
    return 1;
}
