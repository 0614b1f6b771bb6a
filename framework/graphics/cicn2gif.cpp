// Colour icons written as GIF data.
#include "foundation/handles.h"
#include "framework/graphics/cicnimage.h"
#include "framework/graphics/gifwriter.h"

TQHandle CICN2GIF(TQHandle icon, int32_t& width, int32_t& height, bool keepPixels) {
    if (!icon) return 0;
    uint8_t state = 0;
    const auto* data = static_cast<const uint8_t*>(TQLock(icon, &state));
    if (!data) return 0;
    CDIBitmap bitmap;
    const int read = Cicn2Image(data, TQGetHandleSize(icon), &bitmap);
    TQUnLock(icon, state);
    if (read != 0) return 0;
    if (!keepPixels) bitmap.ClearPixels();
    // A size the picture cannot take leaves it at its own size, reported below.
    if (width != 0 && height != 0) bitmap.ScaleImage(width, height, 1);
    TQHandle gif = GenerateRleGIF(&bitmap);
    if (gif) {
        width = bitmap.GetWidth();
        height = bitmap.GetHeight();
    }
    return gif;
}
