// Fuzz target for the readers of bitmap and icon data: a packed DIB made into a
// bitmap and an icon file made into an icon never read outside the data, and
// what they make can be drawn.
// fuzz-links: qvframework
#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/graphics/icons.h"
#include "platform/icons.h"
#include "platform/wingdi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1 << 16) return 0;
    // An exact copy, so that a read past the end is a read past the allocation.
    std::vector<uint8_t> copy(data, data + size);
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP target = CreateBitmap(16, 16, 1, 32, nullptr);
    HGDIOBJ old = SelectObject(dc, target);
    if (HBITMAP b = DIBToBmp(dc, copy.data(), copy.size())) DeleteObject(b);
    if (HICON icon = QvCreateIconFromFile(copy.data(), static_cast<DWORD>(copy.size()))) {
        DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
        DestroyIcon(icon);
    }
    SelectObject(dc, old);
    DeleteObject(target);
    DeleteDC(dc);
    return 0;
}
