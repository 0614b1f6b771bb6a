// Image panes, tiled image panes and the image viewer's pane.
#include "framework/graphics/imagepane.h"

#include "foundation/handles.h"
#include "foundation/menubar.h"
#include "framework/exchange/parcelclip.h"
#include "framework/graphics/image.h"
#include "framework/graphics/purgeableimage.h"
#include "framework/windows/commands.h"

namespace {

// Three panes draw a CPurgeableImage and differ in who owns it. The plain and tiled panes take an
// image through the address of the caller's pointer, clear that pointer and delete the image when
// they go. The viewer's pane only borrows its image, so it asks whether the image still exists
// before touching it. Copy commands end in BitMapToClipboard, while a drag from the plain pane
// hands a separate copy to a parcel.
constexpr int kNoMemory = 6001;
constexpr long kDragCopyOnly = 2;

// A copy of the decoded image, so that a parcel may own it while the pane's
// purgeable image keeps its own; null when it cannot be made.
CImage* CopyOfImage(CImage* image) {
    TQHandle file = 0;
    if (!image || image->RenderToWindowsbmp(&file) != 0) return nullptr;
    auto* copy = new CMSWDIBImage;
    const int made = copy->ISetMSWDIB(file);
    // The handle is disposed after the load has read it, whether or not the load worked.
    TQDispose(&file);
    if (made == 0) return copy;
    delete copy;
    return nullptr;
}

}  // namespace

// ---- CImagePane ----

CImagePane::~CImagePane() {
    delete mImage;
    mImage = nullptr;
}

int CImagePane::SetImage(const void* bytes, long length, TQOSType fileType, ConstStringPtr fileName) {
    auto* image = new CPurgeableImage;
    // The new image is complete before the other overload deletes the old one, so a failure here
    // leaves the pane unchanged.
    if (image->IPurgeableImage(bytes, length, fileType, fileName) != 0) {
        delete image;
        return -1;
    }
    return SetImage(&image);
}

// A null argument empties the pane. The image passed must not be the one already held, which is
// deleted first.
int CImagePane::SetImage(CPurgeableImage** image) {
    delete mImage;
    mImage = image ? *image : nullptr;
    if (image) *image = nullptr;
    Inval();
    AdjustBounds();
    return 0;
}

void CImagePane::UpdateMenus() {
    if (mImage && gMenuBar) gMenuBar->EnableCmd(kCmdCopy);
    CPane::UpdateMenus();
}

long CImagePane::DoCommand(long cmd) {
    if (cmd != kCmdCopy) return CPane::DoCommand(cmd);
    if (mImage) {
        RECT bounds;
        GetDocBounds(&bounds);
        // A marquee without width or height counts as no selection, and the whole image is copied.
        RECT marquee = GetMarquee();
        if (marquee.right > marquee.left && marquee.bottom > marquee.top)
            BitMapToClipboard(&marquee, bounds.right, bounds.bottom);
        else
            BitMapToClipboard(&bounds, 0, 0);
    }
    // The command counts as handled even without an image, so it does not go on to CPane.
    return 1;
}

void CImagePane::Click(TQPoint where) {
    if (mImage && mImage->GetImage() && TQMouseMoved()) {
        if (CImage* copy = CopyOfImage(mImage->GetImage())) {
            CParcel* parcel = new CImageParcel(copy);
            DoDrag(&parcel, kDragCopyOnly);
            // DoDrag gets the pointer's address, and a parcel still there afterwards is disposed
            // here.
            if (parcel) parcel->Dispose();
        }
    }
    CPane::Click(where);
}

void CImagePane::Draw(RECT* area) {
    if (!mImage) return;
    RECT bounds;
    mImage->GetBounds(&bounds);
    mImage->Draw(area, 0, &bounds);
}

void CImagePane::GetDocBounds(RECT* r) {
    if (mImage) mImage->GetBounds(r);
}

// ---- CTiledImagePane ----

CTiledImagePane::CTiledImagePane(CPurgeableImage** image) {
    mImage = image ? *image : nullptr;
    if (image) *image = nullptr;
}

CTiledImagePane::~CTiledImagePane() {
    delete mImage;
    mImage = nullptr;
}

void CTiledImagePane::Draw(RECT* area) {
    if (!mImage) return;
    RECT origin;
    GetScrollRect(&origin);
    RECT bounds;
    mImage->GetBounds(&bounds);
    // The scroll rect gives only the corner and the image gives the size: a corner at left -30
    // with an image 64 wide makes a tile from -30 to 34.
    origin.right = origin.left + (bounds.right - bounds.left);
    origin.bottom = origin.top + (bounds.bottom - bounds.top);
    mImage->Tile(area, &origin);
}

// ---- CPurgeableImagePane ----

CPurgeableImagePane::~CPurgeableImagePane() {
    // The image outlives this pane, so its link back to the viewer is cut and it is not deleted.
    if (CPurgeableImage* image = Image()) image->SetViewer(nullptr);
    mImage = nullptr;
}

int CPurgeableImagePane::IPurgeableImagePane(int id, RECT* bounds, CView* parent, CCommandHandler* boss,
                                             CPurgeableImage* image) {
    mImage = image;
    const int result = IPane(id, bounds, parent, boss);
    // An error from IPane comes first; a null image gives kNoMemory although the pane itself was
    // set up.
    return result ? result : (image ? 0 : kNoMemory);
}

// mImage may point to a destroyed image, so the other methods fetch it here instead of
// dereferencing the field.
CPurgeableImage* CPurgeableImagePane::Image() const {
    // The image may be destroyed while its viewer waits for the posted close.
    return CPurgeableImage::IsValidImage(mImage) ? mImage : nullptr;
}

void CPurgeableImagePane::Draw(RECT* area) {
    CPurgeableImage* image = Image();
    if (!image) return;
    RECT bounds;
    image->GetBounds(&bounds);
    image->Draw(area, 1, &bounds);
}

void CPurgeableImagePane::Click(TQPoint where) {
    if (gEvent.rightButton) return;
    DoMarchAntClick(where);
}

long CPurgeableImagePane::DoCommand(long cmd) {
    if (cmd != kCmdCopy) return CPane::DoCommand(cmd);
    RECT bounds;
    GetDocBounds(&bounds);
    // Unlike CImagePane, this copies the whole image whatever the marquee.
    BitMapToClipboard(&bounds, 0, 0);
    return 1;
}

void CPurgeableImagePane::UpdateMenus() {
    if (gMenuBar) {
        gMenuBar->EnableCmd(kCmdCopy);
        gMenuBar->EnableCmd(kCmdPrint);
    }
    CPane::UpdateMenus();
}

void CPurgeableImagePane::GetDocBounds(RECT* r) {
    CPurgeableImage* image = Image();
    if (image) {
        image->GetBounds(r);
    } else {
        *r = mPaneRect;
    }
}
