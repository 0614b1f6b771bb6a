// Scaling (nearest neighbour, or box averaging when a grey or 1-bit picture
// shrinks), overlays, and text drawn into a picture.
#include <cmath>
#include <cstring>
#include <vector>

#include "foundation/handles.h"
#include "framework/graphics/dibitmap.h"
#include "platform/wingdi.h"

namespace {

// Source range [first, end) covered by destination cell k when cells advance by
// `step`; never empty, so that an axis that grows while the other shrinks still
// samples a source pixel.
inline void CellRange(int32_t k, float step, int32_t limit, int32_t& first, int32_t& end) {
    // Both ends are rounded down, so neighbouring cells meet without gap or overlap while
    // shrinking. Ten pixels onto four cells have a step of 2.5 and give 0-2, 2-5, 5-7 and 7-10,
    // ends excluded.
    first = static_cast<int32_t>(static_cast<float>(k) * step);
    end = static_cast<int32_t>(static_cast<float>(k + 1) * step);
    if (first >= limit) first = limit - 1;
    if (end > limit) end = limit;
    // With a step of 0.5 cell 0 would run from 0 to 0; it becomes 0 to 1. This must come after the
    // two clamps, which can also leave an empty range.
    if (end <= first) end = first + 1;
}

}  // namespace

// Fills the rectangle x0..x1, y0..y1 of the output, ends excluded, with the average of each cell's
// source box. It fits only 8-bit pictures whose byte values can be averaged as grey levels. The
// rectangle must not be empty; ScaleImage handles that case earlier.
int CDIBitmap::ScaleGreyBoxes(CDIBitmap& out, int32_t x0, int32_t x1, int32_t y0, int32_t y1, float xStep,
                              float yStep) {
    const int32_t cols = x1 - x0;
    std::vector<int32_t> first(static_cast<size_t>(cols)), end(static_cast<size_t>(cols));
    // The column ranges are the same for every row, so they are worked out once.
    for (int32_t k = 0; k < cols; ++k) CellRange(k, xStep, mWidth, first[k], end[k]);
    for (int32_t j = 0; j < y1 - y0; ++j) {
        int32_t r0, r1;
        CellRange(j, yStep, mHeight, r0, r1);
        uint8_t* d = out.GetRowPtr(y0 + j);
        const uint8_t* s = GetRowPtr(r0);
        for (int32_t k = 0; k < cols; ++k) d[x0 + k] = GetPixelsAverageValue(s, r1 - r0, first[k], end[k] - first[k]);
    }
    return 1;
}

// Sets a destination pixel when at least half of its nominal source area is set. It expects yStep
// to be 1 or more, as ScaleImage checks, because the vertical division has no guard.
int CDIBitmap::ScaleBitBoxes(CDIBitmap& out, int32_t x0, int32_t x1, int32_t y0, int32_t y1, float xStep,
                             float yStep) {
    for (int32_t j = 0; j < y1 - y0; ++j) {
        int32_t r0, r1;
        CellRange(j, yStep, mHeight, r0, r1);
        for (int32_t k = 0; k < x1 - x0; ++k) {
            int32_t c0, c1;
            CellRange(k, xStep, mWidth, c0, c1);
            int set = 0;
            for (int32_t r = r0; r < r1; ++r) {
                const uint8_t* s = GetRowPtr(r);
                // The leftmost pixel is the highest bit of its byte: column 10 is in byte 1,
                // shifted right by 5.
                for (int32_t c = c0; c < c1; ++c) set += (s[c >> 3] >> (7 - (c & 7))) & 1;
            }
            // The divisor is the exact cell area, not the number of pixels visited. With steps of
            // 2.5 and 2 the area is 5, so three set pixels give 0.6 and a set bit, while two give
            // 0.4 and a clear one.
            double v = set;
            // When the width grows, a cell is one column wide, and dividing by a step below 1
            // would exaggerate its share.
            if (xStep >= 1.0f) v /= xStep;
            v /= yStep;
            out.SetPixel(x0 + k, y0 + j, v >= 0.5 ? 1 : 0);
        }
    }
    return 1;
}

// Builds the scaled picture in a second bitmap and exchanges the data at the end, so a failed
// allocation leaves this one unchanged. Without keepAspect the picture fills the new size; with
// it, the picture is centred and the margins keep the cleared value.
int CDIBitmap::ScaleImage(int32_t newWidth, int32_t newHeight, int keepAspect) {
    if (!mPixels) return 0;
    CDIBitmap out;
    if (!out.AllocatePixels(newWidth, newHeight, mFormat)) return 0;
    int32_t x0 = 0, x1 = newWidth, y0 = 0, y1 = newHeight;
    if (keepAspect) {
        out.ClearPixels();
        const double aspect = static_cast<double>(mWidth) / static_cast<double>(mHeight);
        // The target is wider than the picture, so the height fills it and the margins are left
        // and right. Otherwise the width fills it: 400 by 200 into 100 by 100 gives a height of
        // 50, from row 25 up to row 75.
        if (static_cast<double>(newWidth) / newHeight > aspect) {
            const int32_t w = static_cast<int32_t>(newHeight * aspect);
            x0 = (newWidth - w) / 2;
            x1 = x0 + w;
        } else {
            const int32_t h = static_cast<int32_t>(newWidth / aspect);
            y0 = (newHeight - h) / 2;
            y1 = y0 + h;
        }
    } else if (mFormat == kTQPixel1Bit) {
        out.ClearPixels();
    }
    // Rounding down can leave nothing to draw: a picture 1 wide and 1000 high fitted into 100 by
    // 100 gets a width of 0. The cleared picture is then the result, and the steps below never
    // divide by zero.
    if (x1 <= x0 || y1 <= y0) {
        out.ClearPixels();
        ExchangeDataMemory(out);
        ResetNextPixel();
        return 1;
    }
    // Source pixels per destination pixel: above 1 the axis shrinks, below 1 it grows.
    const float xStep = static_cast<float>(mWidth) / static_cast<float>(x1 - x0);
    const float yStep = static_cast<float>(mHeight) / static_cast<float>(y1 - y0);
    // Only grey pictures are averaged; in a colour picture the bytes are table indices, and their
    // mean could be an unrelated colour. One shrinking axis is enough, since CellRange copes with
    // the other one growing.
    if (mFormat == kTQPixel8Bit && mGrey && (xStep > 1.0f || yStep > 1.0f)) {
        ScaleGreyBoxes(out, x0, x1, y0, y1, xStep, yStep);
    } else if (mFormat == kTQPixel1Bit && yStep >= 1.0f) {
        ScaleBitBoxes(out, x0, x1, y0, y1, xStep, yStep);
    } else {
        float fy = 0;
        for (int32_t y = y0; y < y1; ++y, fy += yStep) {
            int32_t sy = static_cast<int32_t>(fy);
            // The position is a running float sum, so rounding errors can carry it past the last
            // row; the same holds for columns.
            if (sy >= mHeight) sy = mHeight - 1;
            float fx = 0;
            for (int32_t x = x0; x < x1; ++x, fx += xStep) {
                int32_t sx = static_cast<int32_t>(fx);
                if (sx >= mWidth) sx = mWidth - 1;
                switch (mFormat) {
                case kTQPixel1Bit: {
                    int bit = 0;
                    GetPixel(sx, sy, bit);
                    out.SetPixel(x, y, bit);
                    break;
                }
                case kTQPixel8Bit: out.GetRowPtr(y)[x] = GetRowPtr(sy)[sx]; break;
                case kTQPixel32Bit:
                    std::memcpy(out.GetRowPtr(y) + x * 4, GetRowPtr(sy) + static_cast<size_t>(sx) * 4, 4);
                    break;
                }
            }
        }
    }
    ExchangeDataMemory(out);
    ResetNextPixel();
    return 1;
}

// Copies the overlay with its top left corner at x, y, which must lie inside this picture; what
// sticks out on the right or below is cut off. The caller's overlay is itself converted and stays
// 32-bit afterwards.
int CDIBitmap::PutOverLay(int32_t x, int32_t y, CDIBitmap* overlay) {
    if (!overlay || !mPixels || mFormat == kTQPixel1Bit) return 0;
    if (x < 0 || y < 0 || x >= mWidth || y >= mHeight) return 0;
    if (!ConvertToNewPixelFormat(kTQPixel32Bit)) return 0;
    if (!overlay->ConvertToNewPixelFormat(kTQPixel32Bit)) return 0;
    _RGBColorTable key{};
    const bool keyed = overlay->GetTransparentColour(&key);
    for (int32_t row = 0; row < overlay->mHeight && y + row < mHeight; ++row) {
        for (int32_t col = 0; col < overlay->mWidth && x + col < mWidth; ++col) {
            uint8_t r, g, b, a;
            overlay->GetPixel(col, row, r, g, b, a);
            // Transparency goes by colour, not by index: every overlay pixel with the key's red,
            // green and blue is skipped, even if it came from another table entry.
            if (keyed && r == key.red && g == key.green && b == key.blue) continue;
            SetPixel(x + col, y + row, r, g, b, 0);
        }
    }
    // The picture is turned to 8 bits whatever format it had before, so a 32-bit picture does not
    // come back as 32-bit.
    ConvertToNewPixelFormat(kTQPixel8Bit);
    return 1;
}

// ---------------------------------------------------------------------------
// Text
// ---------------------------------------------------------------------------
int CDIBitmap::TextSize(const char* text, int length, int, int32_t& width, int32_t& height) {
    width = height = 0;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    RECT r{0, 0, 32767, 32767};
    DrawTextA(dc, text, length, &r, DT_CALCRECT | DT_WORDBREAK);
    DeleteDC(dc);
    width = r.right - r.left;
    height = r.bottom - r.top;
    return 1;
}

// On success info.bits belongs to the caller, who frees it with TQDisposPtr. On failure info is
// all zero and there is nothing to free.
int CDIBitmap::GetBmpImage(const char* text, int length, int extra, int32_t& width, int32_t& height,
                           tTQBmpInfo& info) {
    info = tTQBmpInfo{};
    if (!TextSize(text, length, extra, width, height) || width <= 0 || height <= 0) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc) return 0;
    // A new memory context holds a monochrome bitmap, so a bitmap compatible with it has one bit
    // per pixel.
    HBITMAP mono = CreateCompatibleBitmap(dc, width, height);
    if (!mono) {
        DeleteDC(dc);
        return 0;
    }
    HGDIOBJ old = SelectObject(dc, mono);
    // White is stored as 1 and the black text as 0, so in the bits read back a 0 marks the text.
    // Text relies on this.
    PatBlt(dc, 0, 0, width, height, WHITENESS);
    RECT clip{0, 0, width, height};
    ExtTextOutA(dc, 0, 0, ETO_CLIPPED, &clip, text, static_cast<UINT>(length), nullptr);
    // The bitmap has to leave the context before it can be deleted.
    SelectObject(dc, old);
    BITMAP bm{};
    GetObjectA(mono, sizeof bm, &bm);
    // The fallback rounds rows up to whole 16-bit words: 20 pixels take 4 bytes.
    const int32_t bytesPerRow = bm.bmWidthBytes > 0 ? bm.bmWidthBytes : ((width + 15) / 16) * 2;
    const size_t size = static_cast<size_t>(bytesPerRow) * height;
    auto* bits = static_cast<uint8_t*>(TQNewPtr(size));
    int ok = 0;
    if (bits) {
        std::memset(bits, 0, size);
        GetBitmapBits(mono, static_cast<LONG>(size), bits);
        info = tTQBmpInfo{height, width, bytesPerRow, bits};
        ok = 1;
    }
    DeleteObject(mono);
    DeleteDC(dc);
    return ok;
}

// Renders the text as a monochrome image, turns it into a two-colour overlay and lets PutOverLay
// place it. So the rules of PutOverLay apply: a 1-bit picture or a start outside the picture gives
// 0, and a successful call asks for 8 bits.
int CDIBitmap::Text(int32_t x, int32_t y, const char* text, int length, int extra) {
    int32_t w = 0, h = 0;
    tTQBmpInfo info{};
    if (!GetBmpImage(text, length, extra, w, h, info)) return 0;
    CDIBitmap overlay;
    int ok = 0;
    if (overlay.AllocatePixels(info.width, info.height, kTQPixel8Bit)) {
        overlay.ClearPixels();
        for (int32_t row = 0; row < info.height; ++row) {
            const uint8_t* s = info.bits + static_cast<size_t>(row) * info.bytesPerRow;
            uint8_t* d = overlay.GetRowPtr(row);
            // Turns the bits round: a 0 bit is text and becomes index 1, a 1 bit is background and
            // becomes index 0, the transparent one.
            for (int32_t col = 0; col < info.width; ++col) d[col] = ((s[col >> 3] >> (7 - (col & 7))) & 1) ? 0 : 1;
        }
        overlay.SetColourCount(0);
        // The background must differ from the text colour in entry 1, because PutOverLay skips
        // pixels by comparing colours.
        overlay.SetColourEntry(0, 125, 125, 125);
        overlay.SetColourEntry(1, 0, 255, 255);
        overlay.SetTransparentIndex(0);
        ok = PutOverLay(x, y, &overlay);
    }
    TQDisposPtr(info.bits);
    return ok;
}
