#include "client/imagehooks.h"

#include "client/localprefs.h"
#include "client/resourcemerge.h"
#include "framework/graphics/image.h"
#include "framework/windows/wind.h"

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

namespace {

void SendToViews(CView* first, long command) {
    for (CView* v = first; v; v = v->GetNextSibling()) {
        v->DoCommand(command);
        SendToViews(v->GetFirstSubView(), command);
    }
}

int SendRebuild(CWind* wind, void*) {
    if (wind) SendToViews(wind->GetFirstSubView(), kCmdRebuildBackgrounds);
    return 0;
}

}  // namespace

void RebuildSharedImages() {
    static bool running = false;
    if (running) return;
    running = true;
    // The form background goes back before the cache is cleared (a picture
    // given back after that would be deleted twice), and is made again once
    // the cache is empty.
    DropBackGroundImages();
    if (ImageHooks().clearImages) ImageHooks().clearImages();
    MakeBackGroundImages();
    CWind::ForEach(SendRebuild, nullptr);
    running = false;
}

void PurgeSharedImages() {
    if (ImageHooks().purgeImages) ImageHooks().purgeImages();
}
