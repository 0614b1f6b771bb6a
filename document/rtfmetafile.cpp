// Playback of Windows metafiles from RTF pictures into device-independent
// bitmaps, through libwmf's in-memory image device. Without libwmf a metafile
// cannot be played back and the picture is dropped.
#include <cstring>

#include "document/rtfsubdests.h"

#ifdef QV_HAVE_LIBWMF
#include <libwmf/api.h>
#include <libwmf/gd.h>
#include <libwmf/gd/gd.h>

#include <cstdlib>
#endif

namespace {
#ifdef QV_HAVE_LIBWMF
// The image device leaves its picture to the caller, and the library does not
// export the routine that frees one: its row pointers, its pixels (one block,
// starting at the first row) and the image itself were each allocated with malloc.
void FreeImage(void* image) {
    gdImagePtr im = static_cast<gdImagePtr>(image);
    if (!im) return;
    if (im->tpixels) {
        std::free(im->tpixels[0]);
        std::free(im->tpixels);
    }
    std::free(im);
}
#endif

// The largest bitmap a metafile is rendered to, per side.
constexpr unsigned kMaxSide = 4096;

void Put16(std::vector<uint8_t>* out, uint16_t v) {
    out->push_back(uint8_t(v));
    out->push_back(uint8_t(v >> 8));
}
void Put32(std::vector<uint8_t>* out, uint32_t v) {
    Put16(out, uint16_t(v));
    Put16(out, uint16_t(v >> 16));
}
}  // namespace

bool RtfMetafileToDIB(const uint8_t* data, size_t length, int32_t mapMode, int32_t extentX, int32_t extentY,
                      std::vector<uint8_t>* dib, int32_t* width, int32_t* height) {
#ifdef QV_HAVE_LIBWMF
    if (!data || length < 18 || length > (64u << 20) || !dib) return false;
    wmfAPI* api = nullptr;
    wmfAPI_Options options;
    std::memset(&options, 0, sizeof options);
    options.function = wmf_gd_function;
    unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_IGNORE_NONFATAL | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api) wmf_api_destroy(api);
        return false;
    }
    // libwmf reads the bytes without changing them; its interface is not const.
    std::vector<uint8_t> copy(data, data + length);
    bool ok = false;
    wmfD_Rect box;
    unsigned int w = 0;
    unsigned int h = 0;
    if (wmf_mem_open(api, copy.data(), long(copy.size())) == wmf_E_None && wmf_scan(api, 0, &box) == wmf_E_None &&
        wmf_display_size(api, &w, &h, 96, 96) == wmf_E_None) {
        if (w == 0 || h == 0) {
            // A metafile without a size of its own takes the picture's extents.
            w = extentX > 0 ? unsigned(extentX) : 0;
            h = extentY > 0 ? unsigned(extentY) : 0;
        }
        if (w > kMaxSide) {
            h = unsigned(uint64_t(h) * kMaxSide / w);
            w = kMaxSide;
        }
        if (h > kMaxSide) {
            w = unsigned(uint64_t(w) * kMaxSide / h);
            h = kMaxSide;
        }
        if (w > 0 && h > 0) {
            wmf_gd_t* device = WMF_GD_GetData(api);
            device->type = wmf_gd_image;
            device->width = w;
            device->height = h;
            device->bbox = box;
            if (wmf_play(api, 0, &box) == wmf_E_None && device->gd_image) {
                const int* pixels = wmf_gd_image_pixels(device->gd_image);
                if (pixels) {
                    uint32_t rowBytes = (w * 3 + 3) & ~3u;
                    dib->clear();
                    dib->reserve(40 + size_t(rowBytes) * h);
                    Put32(dib, 40);
                    Put32(dib, w);
                    Put32(dib, h);
                    Put16(dib, 1);
                    Put16(dib, 24);
                    Put32(dib, 0);
                    Put32(dib, rowBytes * h);
                    Put32(dib, 3780);
                    Put32(dib, 3780);
                    Put32(dib, 0);
                    Put32(dib, 0);
                    for (unsigned y = h; y-- > 0;) {
                        const int* row = pixels + size_t(y) * w;
                        for (unsigned x = 0; x < w; ++x) {
                            uint32_t p = uint32_t(row[x]);
                            dib->push_back(uint8_t(p));
                            dib->push_back(uint8_t(p >> 8));
                            dib->push_back(uint8_t(p >> 16));
                        }
                        for (unsigned pad = w * 3; pad < rowBytes; ++pad) dib->push_back(0);
                    }
                    *width = int32_t(w);
                    *height = int32_t(h);
                    ok = true;
                }
            }
            FreeImage(device->gd_image);
            device->gd_image = nullptr;
        }
    }
    wmf_api_destroy(api);
    return ok;
#else
    (void)data;
    (void)length;
    (void)mapMode;
    (void)extentX;
    (void)extentY;
    (void)dib;
    (void)width;
    (void)height;
    return false;
#endif
}
