// Image objects made from pictures: resources, handles and file bytes.
#include <cstring>

#include "foundation/byteorder.h"
#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "framework/graphics/drawing.h"
#include "framework/graphics/pictimage.h"

namespace {

// Turns picture data into the pixels of an image object. File bytes and resources are first
// brought into handle form, and ISetPict then draws that handle over white in a bitmap sized from
// the picture's own frame. File bytes are copied into a temporary handle, which lives only until
// ISetPict returns.
constexpr TQOSType kPictType = FourCC('P', 'I', 'C', 'T');
constexpr uint32_t kPictFileHeader = 512;

}  // namespace

bool GetPicFrame(TQHandle picture, RECT* frame) {
    *frame = RECT{0, 0, 0, 0};
    // Ten bytes hold the size word and the four 16-bit sides. The frame is zeroed before this
    // test, so a caller that ignores the answer sees an empty rectangle.
    if (!picture || TQGetHandleSize(picture) < 10) return false;
    uint8_t head[10];
    uint32_t length = sizeof head;
    uint8_t state = 0;
    const auto* p = static_cast<const uint8_t*>(TQLock(picture, &state));
    if (!p) return false;
    std::memcpy(head, p, length);
    TQUnLock(picture, state);
    // The sides are signed: the bytes FF F6 read as -10, not 65526.
    frame->top = int16_t(GetBE16(head + 2));
    frame->left = int16_t(GetBE16(head + 4));
    frame->bottom = int16_t(GetBE16(head + 6));
    frame->right = int16_t(GetBE16(head + 8));
    return true;
}

int CPictImage::ISetPict(TQHandle picture) {
    Reset();
    RECT frame;
    if (!GetPicFrame(picture, &frame)) return -1;
    int32_t width = 0, height = 0;
    if (!PictBitmapSize(frame, &width, &height)) return -1;  // an empty or oversized frame
    frame = RECT{0, 0, width, height};
    if (IImage(&frame) != 0) return -1;
    Prepare();
    int drawn = 0;
    if (gDC) {
        // The picture paints only what its opcodes cover; the rest must already be white.
        PatBlt(gDC, 0, 0, frame.right, frame.bottom, WHITENESS);
        drawn = DrawMacPicture(picture, &frame, &frame, false);
    }
    UnPrepare();
    if (!drawn) {
        Reset();
        return -1;
    }
    return 0;
}

int CPictImage::IPictImage(const uint8_t* data, uint32_t length, TQOSType fileType, ConstStringPtr) {
    Reset();
    if (!data) return -1;
    if (fileType == kPictType) {
        // The 512-byte header must be followed by at least the ten bytes GetPicFrame reads, so 522
        // is the smallest length accepted.
        if (length < kPictFileHeader + 10) return -1;
        data += kPictFileHeader;
        length -= kPictFileHeader;
    }
    if (!IsDataAMacPict(data, length)) return -1;
    TQHandle copy = 0;
    if (TQPtrToHandle(data, &copy, length) != 0 || !copy) return -1;
    const int result = ISetPict(copy);
    TQDispose(&copy);
    return result;
}

int CPictImage::IImageByResID(int16_t id) {
    return WithPictResource(id, nullptr, [this](TQHandle picture) { return ISetPict(picture); });
}

int CPictImage::IImageByResName(ConstStringPtr name) {
    if (!name) return -1;
    return WithPictResource(0, name, [this](TQHandle picture) { return ISetPict(picture); });
}
