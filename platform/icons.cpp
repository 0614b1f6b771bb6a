// Icons made from icon files or bitmaps, drawn by the mask method.
#include "platform/icons.h"

#include <cstring>
#include <memory>
#include <unordered_set>
#include <vector>

namespace {
// Turns icon-file bytes or a caller's bitmaps into icon objects and draws them with a mask pass
// followed by a colour pass. File data runs from LoadIconA through QvCreateIconFromFile, which
// picks an image, to ImageFromDib, which decodes it; CreateIconIndirect copies bitmaps instead.
// Both paths end in Register, which puts the object in the live set and hands out its address as
// the handle. Calls that take a handle look it up in that set first, so a destroyed or foreign
// handle fails instead of being followed. An icon owns its bitmaps until DestroyIcon deletes them.
struct IconObj {
    HBITMAP color = nullptr;
    // When color is null this bitmap is twice as tall as the icon's height field says.
    HBITMAP mask = nullptr;
    int width = 0, height = 0;
    // Reported by GetIconInfo only when isIcon is FALSE; for icons the centre is answered instead.
    DWORD xHot = 0, yHot = 0;
    BOOL isIcon = TRUE;
};

std::unordered_set<IconObj*>& LiveIcons() {
    static std::unordered_set<IconObj*> live;
    return live;
}

// The handle is compared by address only and not dereferenced before it is found, so any value may
// be passed in.
IconObj* Lookup(HICON icon) {
    auto* o = reinterpret_cast<IconObj*>(icon);
    return LiveIcons().count(o) ? o : nullptr;
}

// The top byte is widened to unsigned before the shift, as shifting it by 24 as an int could reach
// the sign bit. Bytes 28 00 00 00 (hex) give 40.
uint32_t Le32(const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// Makes a bitmap of the same size and depth and blits the pixels across through two memory DCs.
// The caller owns the result; null means the source was missing or unreadable, or the new bitmap
// could not be made.
HBITMAP CopyBitmap(HBITMAP source) {
    BITMAP bm{};
    if (!source || !GetObjectA(source, sizeof bm, &bm)) return nullptr;
    HBITMAP copy = CreateBitmap(bm.bmWidth, bm.bmHeight, 1, bm.bmBitsPixel, nullptr);
    if (!copy) return nullptr;
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HGDIOBJ oa = SelectObject(a, source), ob = SelectObject(b, copy);
    BitBlt(b, 0, 0, bm.bmWidth, bm.bmHeight, a, 0, 0, SRCCOPY);
    // Both bitmaps are deselected before the DCs go, so the copy is returned free of any DC.
    SelectObject(a, oa);
    SelectObject(b, ob);
    DeleteDC(a);
    DeleteDC(b);
    return copy;
}

// Ownership passes from the unique_ptr to the live set here; from now on only DestroyIcon deletes
// the object.
HICON Register(std::unique_ptr<IconObj> icon) {
    IconObj* raw = icon.release();
    LiveIcons().insert(raw);
    return reinterpret_cast<HICON>(raw);
}

// One image of an icon file: a DIB of 1, 4, 8, 24 or 32 bits per pixel whose
// height counts the colour rows and the mask rows.
std::unique_ptr<IconObj> ImageFromDib(const uint8_t* p, size_t size) {
    if (size < sizeof(BITMAPINFOHEADER)) return nullptr;
    BITMAPINFOHEADER h{};
    std::memcpy(&h, p, sizeof h);
    // Only uncompressed, bottom-up images with a plain header pass. The height must be even
    // because it covers two equal halves, and the limits of 256 and 512 keep the size arithmetic
    // below small.
    if (h.biSize != sizeof h || h.biWidth <= 0 || h.biWidth > 256 || h.biHeight <= 0 || h.biHeight > 512 ||
        (h.biHeight & 1) || h.biPlanes != 1 || h.biCompression != BI_RGB)
        return nullptr;
    const int bpp = h.biBitCount;
    if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
    const int w = h.biWidth, ih = h.biHeight / 2;
    // A palette count of zero, or one not below the full palette, means the full palette: 4 bits
    // per pixel with biClrUsed 0 gives 16 entries. Images of 24 and 32 bits have none.
    const size_t colours = bpp <= 8 ? (h.biClrUsed && h.biClrUsed < (1u << bpp) ? h.biClrUsed : (1u << bpp)) : 0;
    // Rows are padded to whole 4-byte units: 32 pixels at 4 bits are 16 bytes, while the mask row
    // of the same image is 4 bytes.
    const size_t colourStride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
    const size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
    // For a 32 x 32 image with 16 colours this is 40 + 64 + 512 + 128 = 744 bytes. The check must
    // come before the pointers below are used, as nothing later tests the length.
    const size_t need = sizeof h + colours * 4 + colourStride * ih + maskStride * ih;
    if (need > size) return nullptr;

    // Sized for the largest palette and zero-filled, so entries that a short palette leaves out
    // read as black.
    std::vector<uint8_t> info(sizeof(BITMAPINFOHEADER) + 256 * sizeof(RGBQUAD), 0);
    auto* bi = reinterpret_cast<BITMAPINFO*>(info.data());
    bi->bmiHeader = h;
    // SetDIBits gets the colour rows alone, so the header must state the single height, not the
    // doubled one.
    bi->bmiHeader.biHeight = ih;
    bi->bmiHeader.biClrUsed = static_cast<DWORD>(colours);
    std::memcpy(bi->bmiColors, p + sizeof h, colours * 4);
    const uint8_t* colourBits = p + sizeof h + colours * 4;
    const uint8_t* maskBits = colourBits + colourStride * ih;

    auto icon = std::make_unique<IconObj>();
    icon->width = w;
    icon->height = ih;
    // The colour image is kept at 32 bits whatever the depth of the source; SetDIBits converts it.
    icon->color = CreateBitmap(w, ih, 1, 32, nullptr);
    icon->mask = CreateBitmap(w, ih, 1, 1, nullptr);
    // The unique_ptr frees only the struct, so whichever bitmap was made has to be deleted by
    // hand.
    if (!icon->color || !icon->mask) {
        if (icon->color) DeleteObject(icon->color);
        if (icon->mask) DeleteObject(icon->mask);
        return nullptr;
    }
    HDC dc = CreateCompatibleDC(nullptr);
    SetDIBits(dc, icon->color, 0, ih, colourBits, bi, DIB_RGB_COLORS);
    std::vector<uint8_t> monoInfo(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD), 0);
    auto* mi = reinterpret_cast<BITMAPINFO*>(monoInfo.data());
    mi->bmiHeader = bi->bmiHeader;
    mi->bmiHeader.biBitCount = 1;
    mi->bmiHeader.biClrUsed = 2;
    // Entry 0 stays black from the zero fill, so clear mask bits become black and set bits white,
    // which is what the and-ing in DrawIconEx relies on.
    mi->bmiColors[1] = RGBQUAD{255, 255, 255, 0};
    SetDIBits(dc, icon->mask, 0, ih, maskBits, mi, DIB_RGB_COLORS);
    DeleteDC(dc);
    return icon;
}
}  // namespace

HICON QvCreateIconFromFile(const void* bytes, DWORD size) {
    const auto* p = static_cast<const uint8_t*>(bytes);
    // The directory starts with a zero word, the type 1 and the image count, followed by 16-byte
    // entries.
    if (!p || size < 6 || Le16(p) != 0 || Le16(p + 2) != 1) return nullptr;
    const int count = Le16(p + 4);
    // The whole directory must fit: three images need 6 + 48 = 54 bytes.
    if (count <= 0 || 6u + 16u * count > size) return nullptr;
    // The first image stands unless a 32 x 32 one is found.
    int chosen = 0;
    for (int i = 0; i < count; ++i)
        if (p[6 + 16 * i] == 32 && p[6 + 16 * i + 1] == 32) {
            chosen = i;
            break;
        }
    const uint8_t* entry = p + 6 + 16 * chosen;
    const uint32_t length = Le32(entry + 8), offset = Le32(entry + 12);
    // Offset is checked first so that the subtraction cannot wrap; adding offset and length
    // instead could overflow 32 bits and pass.
    if (offset > size || length > size - offset) return nullptr;
    auto icon = ImageFromDib(p + offset, length);
    return icon ? Register(std::move(icon)) : nullptr;
}

HICON LoadIconA(HINSTANCE instance, LPCSTR name) {
    HRSRC res = FindResourceA(instance, name, RT_ICON);
    if (!res) return nullptr;
    HGLOBAL data = LoadResource(instance, res);
    const void* bytes = data ? LockResource(data) : nullptr;
    // Each successful call decodes the resource again and registers a new icon, so every handle
    // returned needs its own DestroyIcon.
    return bytes ? QvCreateIconFromFile(bytes, SizeofResource(instance, res)) : nullptr;
}

HICON CreateIconIndirect(const ICONINFO* info) {
    if (!info || !info->hbmMask) return nullptr;
    BITMAP bm{};
    if (!GetObjectA(info->hbmMask, sizeof bm, &bm)) return nullptr;
    auto icon = std::make_unique<IconObj>();
    icon->mask = CopyBitmap(info->hbmMask);
    icon->color = info->hbmColor ? CopyBitmap(info->hbmColor) : nullptr;
    icon->width = bm.bmWidth;
    // Without a colour bitmap the mask holds two stacked halves, so a 32 x 64 mask makes a 32 x 32
    // icon.
    icon->height = info->hbmColor ? bm.bmHeight : bm.bmHeight / 2;
    icon->isIcon = info->fIcon;
    icon->xHot = info->xHotspot;
    icon->yHot = info->yHotspot;
    // Either copy failing fails the whole call, and the copy that did succeed is deleted here.
    if (!icon->mask || (info->hbmColor && !icon->color)) {
        if (icon->mask) DeleteObject(icon->mask);
        if (icon->color) DeleteObject(icon->color);
        return nullptr;
    }
    return Register(std::move(icon));
}

BOOL GetIconInfo(HICON handle, ICONINFO* info) {
    IconObj* icon = Lookup(handle);
    if (!icon || !info) return FALSE;
    info->fIcon = icon->isIcon;
    // An icon's hot spot is its centre, 16 for a width of 32, whatever was stored at creation.
    info->xHotspot = icon->isIcon ? static_cast<DWORD>(icon->width / 2) : icon->xHot;
    info->yHotspot = icon->isIcon ? static_cast<DWORD>(icon->height / 2) : icon->yHot;
    info->hbmMask = CopyBitmap(icon->mask);
    info->hbmColor = icon->color ? CopyBitmap(icon->color) : nullptr;
    return TRUE;
}

BOOL DestroyIcon(HICON handle) {
    IconObj* icon = Lookup(handle);
    if (!icon) return FALSE;
    // Taken out of the set before it is deleted, so a second DestroyIcon on the handle finds
    // nothing and returns FALSE.
    LiveIcons().erase(icon);
    if (icon->color) DeleteObject(icon->color);
    if (icon->mask) DeleteObject(icon->mask);
    delete icon;
    return TRUE;
}

// The step and brush arguments are ignored. Where the mask is white, and-ing keeps the target and
// a black colour pixel leaves it so; where it is black, the target becomes 0 and the exclusive-or
// then puts the colour there.
BOOL DrawIconEx(HDC dc, int x, int y, HICON handle, int cx, int cy, UINT, HBRUSH, UINT flags) {
    IconObj* icon = Lookup(handle);
    if (!icon || !dc) return FALSE;
    if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : icon->width;
    if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : icon->height;
    // Flags that name neither the mask nor the image ask for both.
    if ((flags & DI_NORMAL) == 0) flags |= DI_NORMAL;
    HDC mem = CreateCompatibleDC(dc);
    if (!mem) return FALSE;
    // A monochrome source: 0 bits take the text colour, 1 bits the background.
    COLORREF oldText = SetTextColor(dc, RGB(0, 0, 0));
    COLORREF oldBack = SetBkColor(dc, RGB(255, 255, 255));
    HGDIOBJ old = SelectObject(mem, icon->mask);
    // The mask is and-ed only when the image is asked for too; drawn alone it is copied, so it
    // shows as a black and white picture.
    const DWORD maskOp = (flags & DI_IMAGE) ? SRCAND : SRCCOPY;
    if (flags & DI_MASK) StretchBlt(dc, x, y, cx, cy, mem, 0, 0, icon->width, icon->height, maskOp);
    if ((flags & DI_IMAGE) && icon->color) {
        SelectObject(mem, icon->color);
        StretchBlt(dc, x, y, cx, cy, mem, 0, 0, icon->width, icon->height, (flags & DI_MASK) ? SRCINVERT : SRCCOPY);
    }
    // The icon's bitmap must leave the DC before the DC is deleted, and the caller's DC gets its
    // text colours back.
    SelectObject(mem, old);
    DeleteDC(mem);
    SetTextColor(dc, oldText);
    SetBkColor(dc, oldBack);
    return TRUE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE); }

int QvLiveIconCount() { return static_cast<int>(LiveIcons().size()); }
