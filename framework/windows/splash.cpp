// The splash window.
#include "framework/windows/splash.h"

#include "framework/graphics/purgeableimage.h"
#include "framework/windows/app.h"

// Puts a picture in a centred window and lets that window ask for its own removal: a click on the
// picture and the timer both post kCmdCloseSplash rather than deleting anything themselves.
// ISplash publishes gpSplash only after the window, pane and image are in place, and the
// destructor withdraws it.
CSplash* gpSplash = nullptr;

namespace {
constexpr int kNoMemory = 6001;
constexpr TQOSType kPICT = FourCC('P', 'I', 'C', 'T');
}  // namespace

CSplash::~CSplash() {
    if (CTimer::IsValidTimer(mTimer)) delete mTimer;
    mTimer = nullptr;
    if (gpSplash == this) gpSplash = nullptr;
}

int CSplash::ISplash() {
    auto* image = new CPurgeableImage;
    if (image->IPurgeableImage(kSplashPictureID, kPICT) != 0) {
        delete image;
        return -1;
    }
    RECT bounds;
    image->GetBounds(&bounds);
    RECT rect = bounds;
    CWind::Centre(&rect);
    int result = IWind(kSplashFlags, &rect, gApp, kSplashPlacementKey, 0);
    CSplashImagePane* pane = nullptr;
    if (result == 0) {
        pane = new CSplashImagePane;
        result = pane ? pane->IPane(kSplashPaneID, &bounds, this, this) : kNoMemory;
        // Focus on the pane would activate the window, which is shown without
        // activation.
        if (pane) pane->SetCanTakeFocus(0);
    }
    if (result == 0) result = pane->SetImage(&image);
    delete image;  // unless the pane took it
    if (result != 0) return result;
    mTimer = new CSplashTimer;
    WindowCreated();
    gpSplash = this;
    return 0;
}

void CSplashImagePane::Click(TQPoint) {
    if (gApp) gApp->PostCommand(kCmdCloseSplash, 0);
}

unsigned long CSplashTimer::Slice() {
    // The post-increment lets the first pass through with mPasses at 0; the second sees 1 and
    // posts, as does each later pass while gpSplash is still set.
    if (mPasses++ != 0 && gpSplash && gApp) gApp->PostCommand(kCmdCloseSplash, 0);
    return kInterval;
}
