// Mac cursors: 16 rows of image bits, then 16 rows of mask bits, big-endian;
// the hot spot that follows is not used.
#include "framework/graphics/cursorcodec.h"

#include "framework/graphics/codec_rows.h"
#include "framework/graphics/graphicsconv.h"

namespace {
// Turns a cursor's two bit planes into a 16 x 16 palettized picture with black on a transparent
// light grey, after checking that both planes are present.
constexpr uint32_t kCursorBytes = 64;
constexpr int kSide = 16;
}  // namespace

int Cursor2Image(const uint8_t* data, uint32_t length, CDIBitmap* bitmap) {
    if (!data || !bitmap || length < kCursorBytes) return kTQErrGraphicsMalformed;
    if (!bitmap->AllocatePixels(kSide, kSide, kTQPixel8Bit)) return kTQErrGraphicsMemory;
    // SetColourEntry only ever raises the count, so it starts from 0 to end at exactly 2.
    bitmap->SetColourCount(0);
    bitmap->SetColourEntry(0, 192, 192, 192);
    bitmap->SetColourEntry(1, 0, 0, 0);
    bitmap->SetTransparentIndex(0);
    bitmap->SetGrey(0);
    for (int y = 0; y < kSide; ++y) {
        const uint16_t image = MotorolaShortToPltfrm(data + 2 * y);
        const uint16_t mask = MotorolaShortToPltfrm(data + 32 + 2 * y);
        uint8_t* row = bitmap->GetRowPtr(y);
        for (int x = 0; x < kSide; ++x) {
            const uint16_t bit = static_cast<uint16_t>(0x8000 >> x);
            // Black needs both the image and the mask bit; any other combination becomes the
            // transparent index 0.
            row[x] = (image & bit) && (mask & bit) ? 1 : 0;
        }
    }
    bitmap->ResetNextPixel();
    return 0;
}
