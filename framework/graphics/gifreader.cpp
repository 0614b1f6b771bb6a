/*
 * Decodes the first picture of a GIF held in memory into an 8-bit bitmap the size of the GIF's
 * whole screen, using giflib. The library pulls its input through a callback that moves a cursor
 * along the caller's buffer. Records are read in order: extensions are consumed, and a graphics
 * control extension before the picture supplies the transparent index. The picture is then laid
 * over a filled background and decoding ends, so later frames are not read.
 */
#include "framework/graphics/gifreader.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "framework/graphics/graphicsconv.h"

namespace {

struct tGifSource {
    // The buffer is borrowed from the caller. at must never pass length, because the reader
    // subtracts the two as unsigned numbers.
    const uint8_t* data;
    uint32_t length;
    uint32_t at;
};

// At the end of the data it returns fewer bytes than asked for, which giflib takes as a read
// error.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
    auto* source = static_cast<tGifSource*>(gif->UserData);
    if (count <= 0) return 0;
    const uint32_t n = std::min<uint32_t>(uint32_t(count), source->length - source->at);
    std::memcpy(out, source->data + source->at, n);
    source->at += n;
    return int(n);
}

// Closes the decoder on every return path; gif is null when opening failed.
struct tGifCloser {
    GifFileType* gif;
    ~tGifCloser() {
        int error = 0;
        if (gif) DGifCloseFile(gif, &error);
    }
};

}  // namespace

int GIF2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap) {
    // A GIF begins with a 6-byte signature and a 7-byte screen descriptor.
    if (!data || !bitmap || length < 13) return kTQErrGraphicsMalformed;
    tGifSource source{data, length, 0};
    int error = 0;
    tGifCloser file{DGifOpen(&source, ReadFromMemory, &error)};
    GifFileType* gif = file.gif;
    if (!gif) return error == D_GIF_ERR_NOT_ENOUGH_MEM ? kTQErrGraphicsMemory : kTQErrGraphicsMalformed;
    const int32_t width = gif->SWidth, height = gif->SHeight;
    if (!TQPictureSizeOK(width, height)) return kTQErrGraphicsMalformed;

    int transparent = -1;
    for (;;) {
        GifRecordType record;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR) return kTQErrGraphicsMalformed;
        if (record == TERMINATE_RECORD_TYPE) return kTQErrGraphicsMalformed;  // no picture
        if (record == EXTENSION_RECORD_TYPE) {
            int code = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return kTQErrGraphicsMalformed;
            // The first byte of a block is its length, the data follows it.
            if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
                GraphicsControlBlock gcb;
                if (DGifExtensionToGCB(block[0], block + 1, &gcb) == GIF_OK) transparent = gcb.TransparentColor;
            }
            // The remaining sub-blocks must be read up to the null block, or the next record type
            // would be taken from the middle of this extension.
            while (block) {
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return kTQErrGraphicsMalformed;
            }
            continue;
        }
        if (record != IMAGE_DESC_RECORD_TYPE) continue;

        if (DGifGetImageDesc(gif) == GIF_ERROR) return kTQErrGraphicsMalformed;
        const GifImageDesc& desc = gif->Image;
        // A picture's own colour table takes precedence over the shared one.
        const ColorMapObject* colours = desc.ColorMap ? desc.ColorMap : gif->SColorMap;
        if (!colours || desc.Width <= 0 || desc.Height <= 0 || desc.Left < 0 || desc.Top < 0 ||
            int64_t(desc.Left) + desc.Width > width || int64_t(desc.Top) + desc.Height > height)
            return kTQErrGraphicsMalformed;
        if (!bitmap->AllocatePixels(width, height, kTQPixel8Bit)) return kTQErrGraphicsMemory;
        bitmap->SetColourCount(0);
        for (int i = 0; i < colours->ColorCount && i < 256; ++i)
            bitmap->SetColourEntry(i, colours->Colors[i].Red, colours->Colors[i].Green, colours->Colors[i].Blue);
        bitmap->SetColourCount(std::min(colours->ColorCount, 256));
        // Outside the picture the screen shows the background (or the
        // transparent colour when there is one).
        const int fill = transparent >= 0 ? transparent : (gif->SColorMap ? gif->SBackGroundColor : 0);
        for (int32_t y = 0; y < height; ++y) std::memset(bitmap->GetRowPtr(y), fill & 0xFF, size_t(width));
        bitmap->SetTransparentIndex(transparent);

        std::vector<GifPixelType> line(size_t(desc.Width));
        auto readRow = [&](int32_t row) {
            if (DGifGetLine(gif, line.data(), desc.Width) == GIF_ERROR) return false;
            // Indexes beyond the colour table are replaced by the fill colour.
            for (auto& p : line)
                if (p >= colours->ColorCount) p = GifPixelType(fill);
            std::memcpy(bitmap->GetRowPtr(desc.Top + row) + desc.Left, line.data(), line.size());
            return true;
        };
        if (desc.Interlace) {
            // Interlaced rows arrive in four passes. For a height of 10 the order is 0, 8, then 4,
            // then 2, 6, then 1, 3, 5, 7, 9.
            static constexpr int32_t kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
            for (int pass = 0; pass < 4; ++pass)
                for (int32_t row = kStart[pass]; row < desc.Height; row += kStep[pass])
                    if (!readRow(row)) return kTQErrGraphicsMalformed;
        } else {
            for (int32_t row = 0; row < desc.Height; ++row)
                if (!readRow(row)) return kTQErrGraphicsMalformed;
        }
        return 0;
    }
}
