#include "client/imagehooks.h"

#include "framework/graphics/image.h"

tImageHooks& ImageHooks() {
    static tImageHooks hooks;
    return hooks;
}

CImage* MakeSharedImage(ConstStringPtr name, int option) {
    if (!name || !name[0] || !ImageHooks().makeImage) return nullptr;
    return ImageHooks().makeImage(name, option);
}

void ReleaseSharedImage(CImage** image) {
    if (!image || !*image) return;
    if (ImageHooks().releaseImage) {
        ImageHooks().releaseImage(image);
        return;
    }
    delete *image;
    *image = nullptr;
}
