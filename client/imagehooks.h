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
    // Deletes every shared picture, in use or not (the pictures are being
    // rebuilt: their holders are told to forget them).
    void (*clearImages)() = nullptr;
    // Frees memory: the folder lists drop their pictures, and the shared
    // pictures nobody holds go.
    void (*purgeImages)() = nullptr;
};
tImageHooks& ImageHooks();

// The picture by name through the hooks; null without them.
CImage* MakeSharedImage(ConstStringPtr name, int option);
// Gives the picture back through the hooks (deletes it without them).
void ReleaseSharedImage(CImage** image);

// Command 287: every shared picture goes, the form background image is made
// again, and every view of every window is sent 287 so that its holder
// forgets its picture unreleased and makes it again. Does nothing while it
// already runs.
void RebuildSharedImages();
// The memory purge's share: pictures nobody needs go.
void PurgeSharedImages();
