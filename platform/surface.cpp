// Window surfaces: cairo ARGB32 image surfaces, and PNG output with libpng.
#include <cairo.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/gdi_internal.h"
#include "platform/surface.h"

// The pixels are made when they are first needed (drawn into, read or shown),
// at the surface's size then: a window sized again and again before it is
// first drawn (as the frame window is while the program starts) makes one
// buffer instead of one per size. Until then the surface is all white, which
// is what a buffer made then holds.
struct QvSurface {
    mutable cairo_surface_t* image = nullptr;
    int width = 0;
    int height = 0;
};

namespace {

// Whether cairo can make an image surface of this size.
bool ValidSize(int width, int height) {
    return width >= 0 && height >= 0 && width <= 32767 && height <= 32767 &&
           cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, width) >= 0;
}

cairo_surface_t* MakeWhite(int width, int height) {
    if (width < 0 || height < 0) return nullptr;
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 0), std::max(height, 0));
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return nullptr;
    }
    cairo_surface_flush(s);
    unsigned char* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        std::fill(row, row + width, 0xFFFFFFFFu);
    }
    cairo_surface_mark_dirty(s);
    return s;
}

// The surface's pixels, made white at its size on first use; null when out of
// memory.
cairo_surface_t* MadeImage(const QvSurface* surface) {
    if (surface && !surface->image) surface->image = MakeWhite(surface->width, surface->height);
    return surface ? surface->image : nullptr;
}

}  // namespace

namespace qvgdi {
_cairo_surface* SurfaceCairo(QvSurface* surface) { return MadeImage(surface); }
}  // namespace qvgdi

QvSurface* QvSurfaceCreate(int width, int height) {
    if (!ValidSize(width, height)) return nullptr;
    auto* surface = new QvSurface;
    surface->width = width;
    surface->height = height;
    return surface;
}

void QvSurfaceDestroy(QvSurface* surface) {
    if (!surface) return;
    if (surface->image) cairo_surface_destroy(surface->image);
    delete surface;
}

bool QvSurfaceResize(QvSurface* surface, int width, int height) {
    if (!surface || !ValidSize(width, height)) return false;
    if (!surface->image) {
        // Nothing drawn yet: all white at any size.
        surface->width = width;
        surface->height = height;
        return true;
    }
    cairo_surface_t* s = MakeWhite(width, height);
    if (!s) return false;
    int w = std::min(width, surface->width);
    int h = std::min(height, surface->height);
    const unsigned char* from = cairo_image_surface_get_data(surface->image);
    int fromStride = cairo_image_surface_get_stride(surface->image);
    unsigned char* to = cairo_image_surface_get_data(s);
    int toStride = cairo_image_surface_get_stride(s);
    for (int y = 0; y < h; ++y)
        std::memcpy(to + static_cast<size_t>(y) * toStride, from + static_cast<size_t>(y) * fromStride,
                    static_cast<size_t>(w) * 4);
    cairo_surface_mark_dirty(s);
    cairo_surface_destroy(surface->image);
    surface->image = s;
    surface->width = width;
    surface->height = height;
    return true;
}

int QvSurfaceWidth(const QvSurface* surface) { return surface ? surface->width : 0; }

int QvSurfaceHeight(const QvSurface* surface) { return surface ? surface->height : 0; }

uint32_t* QvSurfacePixels(QvSurface* surface) {
    cairo_surface_t* image = MadeImage(surface);
    return image ? reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(image)) : nullptr;
}

int QvSurfaceStride(const QvSurface* surface) {
    cairo_surface_t* image = MadeImage(surface);
    return image ? cairo_image_surface_get_stride(image) : 0;
}

bool QvSurfaceWritePng(QvSurface* surface, const RECT* area, const char* utf8Path) {
    if (!surface || !utf8Path || !QvSurfacePixels(surface)) return false;
    int sw = QvSurfaceWidth(surface), sh = QvSurfaceHeight(surface);
    RECT r{0, 0, sw, sh};
    if (area) {
        r.left = std::max<LONG>(area->left, 0);
        r.top = std::max<LONG>(area->top, 0);
        r.right = std::min<LONG>(area->right, sw);
        r.bottom = std::min<LONG>(area->bottom, sh);
    }
    if (r.right <= r.left || r.bottom <= r.top) return false;
    int w = r.right - r.left, h = r.bottom - r.top;

    FILE* f = std::fopen(utf8Path, "wb");
    if (!f) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    std::vector<png_byte> row(static_cast<size_t>(w) * 4);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        std::remove(utf8Path);
        return false;
    }
    png_init_io(png, f);
    // Fixed settings so the same pixels always give the same file.
    png_set_compression_level(png, 6);
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint32_t* pixels = QvSurfacePixels(surface);
    int stride = QvSurfaceStride(surface) / 4;
    for (int y = 0; y < h; ++y) {
        const uint32_t* src = pixels + static_cast<size_t>(r.top + y) * stride + r.left;
        for (int x = 0; x < w; ++x) {
            uint32_t p = src[x];
            unsigned a = p >> 24, cr = (p >> 16) & 0xFF, cg = (p >> 8) & 0xFF, cb = p & 0xFF;
            if (a != 0 && a != 255) {  // un-premultiply
                cr = cr * 255 / a;
                cg = cg * 255 / a;
                cb = cb * 255 / a;
            }
            png_byte* o = &row[static_cast<size_t>(x) * 4];
            o[0] = static_cast<png_byte>(cr);
            o[1] = static_cast<png_byte>(cg);
            o[2] = static_cast<png_byte>(cb);
            o[3] = static_cast<png_byte>(a);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(f) == 0;
}
