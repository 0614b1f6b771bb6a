/*
 * Gives drawing tests a bitmap-backed DC that cleans up after itself, a fixed set of fonts and a
 * PNG reader. Fonts are pinned by a static initialiser as well as on request, and PNG pixels
 * arrive as one 32-bit value each, so images can be compared by index.
 */
#include "tests/platform/gdi_test_util.h"

#include <png.h>

#include <cstdio>

#include "tests/support/test_home.h"

namespace gditest {

// The bitmap is selected before the fill, since a new memory DC has just a 1 x 1 monochrome
// bitmap. FillRect takes the brush as an argument, so it can be deleted straight afterwards.
MemDC::MemDC(int w, int h, COLORREF fill, int bpp) {
    dc = CreateCompatibleDC(nullptr);
    bitmap = CreateBitmap(w, h, 1, static_cast<UINT>(bpp), nullptr);
    old = SelectObject(dc, bitmap);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
}

MemDC::~MemDC() {
    // The bitmap has to be deselected first, otherwise its deletion is refused.
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

void PinFonts() { QvUsePinnedFonts(qvtest::SourceDir().c_str()); }

// Fonts are pinned before any test runs, whichever test uses text first.
static const bool kPinned = (PinFonts(), true);

bool ReadPng(const std::string& path, int& w, int& h, std::vector<uint32_t>& rgba) {
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so a damaged file ends in false with the reader
    // and file released.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_read_info(png, info);
    w = static_cast<int>(png_get_image_width(png, info));
    h = static_cast<int>(png_get_image_height(png, info));
    png_set_expand(png);
    png_set_strip_16(png);
    // RGB files get an opaque alpha byte, so that each pixel fills one uint32_t.
    if (png_get_color_type(png, info) == PNG_COLOR_TYPE_RGB) png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_read_update_info(png, info);
    rgba.assign(static_cast<size_t>(w) * h, 0);
    std::vector<png_bytep> rows(static_cast<size_t>(h));
    // The row pointers lead straight into rgba, so libpng decodes into the result without a copy.
    for (int y = 0; y < h; ++y) rows[y] = reinterpret_cast<png_bytep>(&rgba[static_cast<size_t>(y) * w]);
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(f);
    return true;
}

}  // namespace gditest
