// Purgeable images: stored pictures decoded on demand.
#include "framework/graphics/purgeableimage.h"

#include <cstring>

#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/graphicsconv.h"
#include "framework/graphics/image.h"
#include "framework/graphics/imagepane.h"
#include "framework/graphics/pictimage.h"
#include "framework/windows/app.h"
#include "framework/windows/commands.h"
#include "framework/windows/wind.h"

// CreateImage turns to this hook only after its own PICT and BMP decoders gave no image, and only
// with data in hand. While it is null, such data ends in 6001.
tCreateImageProc gCreateImageProcPtr = nullptr;
// Newest image first: the constructor links in at the head, and mPrev stays null for the head
// alone.
CPurgeableImage* CPurgeableImage::spPurgeImageList = nullptr;

namespace {

constexpr int kPurgeableNoMemory = 6001;
constexpr uint32_t kPurgeablePictFileHeader = 512;
constexpr TQOSType kPurgeablePICT = FourCC('P', 'I', 'C', 'T');
constexpr TQOSType kBMPf = FourCC('B', 'M', 'P', 'f');
constexpr TQOSType kBMPp = FourCC('B', 'M', 'P', 'p');
constexpr TQOSType kBMP = FourCC('B', 'M', 'P', ' ');
constexpr int kDropPICT = 7;
constexpr int kDropBMP = 10;
constexpr int kViewerPlacementKey = 101;
constexpr uint16_t kViewerFlags = 0x179;  // a resizable document window with caption and system menu
constexpr int kViewerPaneID = 1;
// Neither edge of the viewer's pane follows the window's size.
constexpr int16_t kSizeFixed = 1;

// The four-character codes of the picture parcel types.
TQOSType DropTypeCode(int dropType) {
    // The 0 for other types makes DataIs skip its comparison of codes, so only an equal drop type
    // then counts as a match.
    switch (dropType) {
    case kDropPICT: return kPurgeablePICT;
    case kDropBMP: return kBMPf;
    case 23: return FourCC('G', 'I', 'F', 'f');
    case 24: return FourCC('P', 'N', 'G', 'f');
    default: return 0;
    }
}

bool PassesPictTest(TQHandle data, uint32_t offset) {
    uint8_t state = 0;
    const auto* p = static_cast<const uint8_t*>(TQLock(data, &state));
    if (!p) return false;
    const uint32_t size = TQGetHandleSize(data);
    // The size test comes first so that size - offset, which is unsigned, cannot wrap: 512 bytes
    // with offset 512 are refused, 513 leave one byte to test.
    const bool ok = size > offset && CPictImage::IsDataAMacPict(p + offset, size - offset);
    TQUnLock(data, state);
    return ok;
}

}  // namespace

CPurgeableImage::CPurgeableImage() {
    mNext = spPurgeImageList;
    if (mNext) mNext->mPrev = this;
    spPurgeImageList = this;
}

CPurgeableImage::~CPurgeableImage() {
    // The close is only posted, so the window can still be there when this object is gone. mViewer
    // may also name a window that was closed long ago, hence the check with IsValidView before it
    // is used.
    if (mViewer && IsValidView(mViewer) && gApp) gApp->PostCommandToView(mViewer, kCmdClose, 0);
    Reset();
    if (mPrev) mPrev->mNext = mNext;
    else if (spPurgeImageList == this) spPurgeImageList = mNext;
    if (mNext) mNext->mPrev = mPrev;
}

// Leaves mViewer and the list links alone: the object stays listed and keeps its open window while
// another picture is put in.
void CPurgeableImage::Reset() {
    delete mImage;
    mImage = nullptr;
    TQDispose(&mData);
    mFileType = 0;
    mFileName[0] = 0;
    mDropType = 0;
    mResId = 0;
    mResType = 0;
    mResByName = false;
}

int CPurgeableImage::SetFileName(ConstStringPtr name) {
    if (!name || !name[0]) return -1;
    // A Pascal string has its length in byte 0, so a name of 7 characters copies 8 bytes. The
    // longest, 255, fills the 256 bytes of mFileName exactly.
    std::memcpy(mFileName, name, size_t(name[0]) + 1);
    return 0;
}

int CPurgeableImage::TakeData(TQHandle* handle) {
    if (!handle || !*handle) {
        Reset();
        return -1;
    }
    // Set before the build because CreateImage reads mData. The handle changes owner only further
    // down, when *handle is cleared.
    mData = *handle;
    const int result = CreateImage();
    if (result != 0 || !mImage) {
        // Without this, Reset would dispose of a handle that still belongs to the caller.
        mData = 0;  // the caller keeps its handle
        Reset();
        return result ? result : kPurgeableNoMemory;
    }
    *handle = 0;
    return 0;
}

int CPurgeableImage::IPurgeableImage(TQHandle* handle, TQOSType fileType, ConstStringPtr fileName) {
    Reset();
    SetFileName(fileName);
    // Reset has emptied the old name, so a name found here came with this call. With neither type
    // nor name mFileType stays 0, and CreateImage has only the hook to try.
    if (!fileType && mFileName[0]) {
        TQOSType creator = 0;
        TQGetCreatorAndFileType(mFileName, &creator, &fileType);
    }
    mFileType = fileType;
    return TakeData(handle);
}

int CPurgeableImage::IPurgeableImage(TQHandle* handle, int dropDataType) {
    Reset();
    mDropType = dropDataType;
    return TakeData(handle);
}

int CPurgeableImage::IPurgeableImage(const void* bytes, long length, TQOSType fileType, ConstStringPtr fileName) {
    TQHandle copy = 0;
    if (!bytes || length <= 0 || TQPtrToHandle(bytes, &copy, uint32_t(length)) != 0) {
        Reset();
        return -1;
    }
    const int result = IPurgeableImage(&copy, fileType, fileName);
    // On success the handle form has set copy to 0, so this frees only the copy left over from a
    // failed build.
    TQDispose(&copy);
    return result;
}

int CPurgeableImage::IPurgeableImage(const void* bytes, long length, int dropDataType) {
    TQHandle copy = 0;
    if (!bytes || length <= 0 || TQPtrToHandle(bytes, &copy, uint32_t(length)) != 0) {
        Reset();
        return -1;
    }
    const int result = IPurgeableImage(&copy, dropDataType);
    TQDispose(&copy);
    return result;
}

int CPurgeableImage::IPurgeableImage(int16_t resId, TQOSType resType) {
    Reset();
    // A type of 0 makes IsResource answer false, and CreateImage then gives 6001 without looking
    // for the id.
    mResId = resId;
    mResType = resType;
    const int result = CreateImage();
    if (result != 0) Reset();
    return result;
}

int CPurgeableImage::IPurgeableImage(ConstStringPtr resName, TQOSType resType) {
    Reset();
    if (!resName || !resName[0] || !resType) return -1;
    // The resource's name shares mFileName with file names: LoadResource looks it up there, and
    // View shows it as the window's title.
    SetFileName(resName);
    mResType = resType;
    mResByName = true;
    const int result = CreateImage();
    if (result != 0) Reset();
    return result;
}

// Loads on first need and again after PurgeImage has dropped the data. Data already present
// answers true, also for an image that is no resource.
bool CPurgeableImage::LoadResource() {
    if (mData) return true;
    if (!IsResource()) return false;
    mData = mResByName ? TQGetDetachedNamedResource(mResType, mFileName) : TQGetDetachedResource(mResType, mResId);
    return mData != 0;
}

// The file type decides on the decoder, then the drop type, then the resource type. A type none of
// them knows, such as PNGf, leaves kind at kNone and goes straight to the hook.
int CPurgeableImage::CreateImage() {
    if (mImage) return 0;
    if (!mData && !IsResource()) return kPurgeableNoMemory;
    enum { kNone, kPict, kBmp } kind = kNone;
    if (mFileType == kPurgeablePICT) kind = kPict;
    else if (mFileType == kBMPf || mFileType == kBMPp) kind = kBmp;
    else if (!mFileType && mDropType == kDropPICT) kind = kPict;
    else if (!mFileType && mDropType == kDropBMP) kind = kBmp;
    else if (!mFileType && !mDropType && IsResource()) {
        if (!LoadResource()) return kPurgeableNoMemory;
        if (mResType == kPurgeablePICT) kind = kPict;
        else if (mResType == kBMP || mResType == kBMPf || mResType == kBMPp) kind = kBmp;
    }
    if (kind == kPict && mData) {
        bool ok = PassesPictTest(mData, 0);
        // Offset 0 is tried first, since the leading 512 bytes may be cut off only when the
        // picture is found behind them.
        if (!ok && TQGetHandleSize(mData) > kPurgeablePictFileHeader && PassesPictTest(mData, kPurgeablePictFileHeader)) {
            // The file header goes for good.
            ok = TQDeleteFromHandle(mData, 0, int32_t(kPurgeablePictFileHeader)) == 0;
        }
        if (ok) {
            auto* image = new CPictImage;
            if (image->ISetPict(mData) == 0) mImage = image;
            else delete image;
        }
    } else if (kind == kBmp && mData) {
        auto* image = new CMSWDIBImage;
        if (image->ISetMSWDIB(mData) == 0) mImage = image;
        else delete image;
    }
    // Reached as well when the PICT or BMP decoder refused the data, so the hook gets a try at
    // those too.
    if (!mImage && gCreateImageProcPtr && mData) {
        int result = 0;
        uint8_t state = 0;
        const void* p = TQLock(mData, &state);
        // The lock lasts only for the call, so the hook has to take what it needs from the bytes
        // before it returns.
        if (p) {
            mImage = gCreateImageProcPtr(p, long(TQGetHandleSize(mData)), mFileType, mFileName, &result);
            TQUnLock(mData, state);
        }
        // A null image with a result of 0 still counts as a failure and becomes 6001.
        if (!mImage) return result ? result : kPurgeableNoMemory;
    }
    return mImage ? 0 : kPurgeableNoMemory;
}

void CPurgeableImage::PurgeImage() {
    delete mImage;
    mImage = nullptr;
    // Only a resource can be loaded again by LoadResource. Data taken from a caller has no such
    // source and must stay.
    if (IsResource()) TQDispose(&mData);
}

void CPurgeableImage::PurgeImages() {
    for (CPurgeableImage* p = spPurgeImageList; p; p = p->mNext) p->PurgeImage();
}

bool CPurgeableImage::IsValidImage(const CPurgeableImage* image) {
    for (const CPurgeableImage* p = spPurgeImageList; p; p = p->mNext)
        if (p == image) return true;
    return false;
}

// Either match is enough: a picture with file type GIFf fits drop type 23 even though its own drop
// type is 0.
bool CPurgeableImage::DataIs(TQOSType type, int dropType) const {
    if (type && (mFileType == type || (IsResource() && mResType == type))) return true;
    return dropType && mDropType == dropType;
}

// The answer is 1 for success, the reverse of the Render methods, which turn it into 0 or an error
// code.
int CPurgeableImage::CopyDataHandle(TQHandle* handle) {
    if (!handle || !LoadResource() || !mData) return 0;
    if (!*handle) {
        *handle = TQCopyHandle(mData);
        return *handle ? 1 : 0;
    }
    uint8_t state = 0;
    const void* p = TQLock(mData, &state);
    if (!p) return 0;
    const int16_t error = TQPtrToXHandle(p, *handle, TQGetHandleSize(mData));
    TQUnLock(mData, state);
    return error == 0;
}

int CPurgeableImage::RenderToMacPicture(TQHandle* handle) {
    if (!handle) return -1;
    if (DataIs(kPurgeablePICT, kDropPICT)) return CopyDataHandle(handle) ? 0 : -1;
    if (CreateImage() != 0) return -1;
    return mImage->RenderToMacPicture(handle);
}

int CPurgeableImage::RenderToWindowsbmp(TQHandle* handle) {
    if (!handle) return -1;
    if (mFileType == kBMPp || mFileType == kBMPf || mDropType == kDropBMP ||
        (IsResource() && (mResType == kBMPp || mResType == kBMP)))
        return CopyDataHandle(handle) ? 0 : -1;
    if (CreateImage() != 0) return -1;
    return mImage->RenderToWindowsbmp(handle);
}

int CPurgeableImage::RenderToUnixPixmap(TQHandle* handle) {
    if (CreateImage() != 0) return -1;
    return mImage->RenderToUnixPixmap(handle);
}

int CPurgeableImage::RenderToType(TQHandle* handle, int dropDataType) {
    const tTQGraphicsFormat format = DropDataTypeToTQGraphicsFormat(dropDataType);
    if (!handle || format == kTQGraphicsNone) return -1;
    if (DataIs(DropTypeCode(dropDataType), dropDataType)) return CopyDataHandle(handle) ? 0 : kPurgeableNoMemory;
    // Emptied before the build, so a failure there leaves the caller an empty handle and not the
    // bytes of an earlier picture.
    if (*handle) TQSetHandleSize(*handle, 0);
    const int built = CreateImage();
    if (built != 0) return built;
    CDIBitmap* bitmap = mImage->RenderToTQDIBitmap();
    if (!bitmap) return kPurgeableNoMemory;
    TQHandle out = 0;
    bitmap->QuantizeTo8BitPalettized();  // nothing to do for a picture of 8 bits already
    int result = TQGraphicsConvert(bitmap, &out, format);
    delete bitmap;
    if (result == 0 && !out) result = kPurgeableNoMemory;
    if (result == 0) {
        // An empty slot takes over out itself, and clearing out keeps the TQDispose below from
        // freeing it. A handle the caller already has stays the same one and gets a copy of the
        // bytes.
        if (!*handle) {
            *handle = out;
            out = 0;
        } else {
            uint8_t state = 0;
            const void* p = TQLock(out, &state);
            if (!p || TQPtrToXHandle(p, *handle, TQGetHandleSize(out)) != 0) result = kPurgeableNoMemory;
            if (p) TQUnLock(out, state);
        }
    }
    TQDispose(&out);
    return result;
}

void CPurgeableImage::Prepare() {
    if (CreateImage() == 0) mImage->Prepare();
}

void CPurgeableImage::UnPrepare() {
    // Builds nothing, unlike Prepare: when the image has been purged in between, there is nothing
    // left to undo.
    if (mImage) mImage->UnPrepare();
}

void CPurgeableImage::Draw(const RECT* area, int eraseRest, const RECT* placement) {
    if (CreateImage() == 0) mImage->Draw(area, eraseRest, placement);
}

void CPurgeableImage::Stretch(const RECT* area, const RECT* destination, int selected) {
    if (CreateImage() == 0) mImage->Stretch(area, destination, selected);
}

void CPurgeableImage::Tile(const RECT* area, const RECT* origin) {
    if (CreateImage() == 0) mImage->Tile(area, origin);
}

void CPurgeableImage::GetBounds(RECT* r) {
    if (CreateImage() == 0) mImage->GetBounds(r);
    else *r = RECT{0, 0, 0, 0};
}

int CPurgeableImage::View() {
    if (mViewer && IsValidView(mViewer)) {
        mViewer->Select();
        return 0;
    }
    mViewer = nullptr;
    RECT bounds;
    GetBounds(&bounds);
    // GetBounds gives an empty rect when no image can be built, so a failed decode ends here,
    // before a window is made.
    if (bounds.right <= bounds.left || bounds.bottom <= bounds.top) return kPurgeableNoMemory;
    auto* window = new CWind;
    int result = window->IWind(kViewerFlags, &bounds, gApp, kViewerPlacementKey, 0);
    auto* pane = result == 0 ? new CPurgeableImagePane : nullptr;
    if (pane) {
        // The pane has the picture's size: the window's client area is smaller
        // than the bounds it was made with until the zoom fits it.
        RECT paneRect{0, 0, bounds.right - bounds.left, bounds.bottom - bounds.top};
        result = pane->IPurgeableImagePane(kViewerPaneID, &paneRect, window, window, this);
    }
    if (result != 0) {
        window->Dispose();
        return result;
    }
    // Fixed before the zoom, so that the window's change of size leaves the pane at the size of
    // the picture.
    pane->SetSizing(kSizeFixed, kSizeFixed);
    window->SetTitle(mFileName);
    window->Zoom(kZoomSmart);
    window->WindowCreated();
    // Stored only after every step succeeded. After a failure mViewer is null and the next call
    // starts afresh.
    mViewer = window;
    return 0;
}
