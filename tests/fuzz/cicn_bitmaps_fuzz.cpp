// fuzz-links: qvframework
// Fuzz target for reading colour icons into bitmaps: any input gives all the
// bitmaps asked for, of the icon's size, or none of them, never a read outside
// the data.
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

#include "foundation/handles.h"
#include "framework/graphics/cicnimage.h"
#include "platform/wingdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    gTQPicturePixelLimit = int64_t(1) << 20;
    if (size > (1u << 20)) return 0;
    TQHandle icon = 0;
    if (TQPtrToHandle(data, &icon, static_cast<uint32_t>(size)) != 0) return 0;
    HDC dc = CreateCompatibleDC(nullptr);
    const int flags = size > 0 ? data[size - 1] : 0;
    HICONANDMASK made = MacCIconToBmp(icon, dc, flags << 3, kMaskTypeColour | kMaskTypeMask | kMaskTypeOneBit);
    const bool any = made.colour || made.mask || made.oneBit;
    if (any && !(made.colour && made.mask && made.oneBit)) std::abort();
    if (any) {
        BITMAP colour{}, mask{}, oneBit{};
        GetObjectA(made.colour, sizeof colour, &colour);
        GetObjectA(made.mask, sizeof mask, &mask);
        GetObjectA(made.oneBit, sizeof oneBit, &oneBit);
        if (colour.bmWidth != mask.bmWidth || colour.bmHeight != mask.bmHeight || mask.bmWidth != oneBit.bmWidth ||
            mask.bmHeight != oneBit.bmHeight || colour.bmWidth <= 0 || colour.bmHeight <= 0)
            std::abort();
        for (HBITMAP b : {made.colour, made.mask, made.oneBit}) DeleteObject(b);
    }
    DeleteDC(dc);
    TQDispose(&icon);
    return 0;
}
