// The program's shared picture cache as the layers below the extension
// engine reach it: folder lists take their background pictures from it. The
// engine fills the entries at start-up; with them empty no picture is made.
#pragma once

#include "foundation/tqtypes.h"

class CImage;

struct tImageHooks {
    // The picture of that name: option 0 shares it through the cache (a
    // reference counted until released), 1 makes a picture the caller owns.
    // Null when there is none.
    CImage* (*makeImage)(ConstStringPtr name, int option) = nullptr;
    // Gives a picture back (a cached one loses a reference, any other is
    // deleted) and clears the pointer.
    void (*releaseImage)(CImage** image) = nullptr;
};
tImageHooks& ImageHooks();

// The picture by name through the hooks; null without them.
CImage* MakeSharedImage(ConstStringPtr name, int option);
// Gives the picture back through the hooks (deletes it without them).
void ReleaseSharedImage(CImage** image);
