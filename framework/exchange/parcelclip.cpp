// One-handle parcels: clipboard data and picture data.
#include "framework/exchange/parcelclip.h"

#include "foundation/handles.h"
#include "framework/graphics/image.h"
#include "framework/graphics/pictimage.h"
#include "framework/graphics/purgeableimage.h"

namespace {

// Copies the data into the caller's handle; 6001 when that fails.
int CopyInto(TQHandle data, TQHandle handle) {
    uint8_t state = 0;
    const void* p = TQLock(data, &state);
    if (!p) return kParcelNoMemory;
    int rc = TQPtrToXHandle(p, handle, TQGetHandleSize(data)) == 0 ? 0 : kParcelNoMemory;
    TQUnLock(data, state);
    return rc;
}

}  // namespace

// ---- CClipParcel ----

CClipParcel::CClipParcel(TQHandle* data, int32_t type) : mType(type) {
    // Clearing the caller's variable leaves the parcel as the one owner; otherwise the destructor
    // would dispose a handle the caller still names.
    if (data) {
        mData = *data;
        *data = 0;
    }
}

CClipParcel::~CClipParcel() { TQDispose(&mData); }

// The order of the checks shows in the result: an empty parcel answers 6001 before the type is
// looked at, and a zero handle returns 0 without touching the data.
int CClipParcel::GetData(int32_t item, TQHandle handle, int32_t type) {
    if (item != 0) return kParcelNoSuchItem;
    if (!mData) return kParcelNoMemory;
    if (type != mType) return kParcelNoSuchKind;
    if (!handle) return 0;
    return CopyInto(mData, handle);
}

int32_t CClipParcel::GetItemCount() { return mData ? 1 : 0; }

int32_t CClipParcel::GetTypeCount(int32_t) { return mData ? 1 : 0; }

int CClipParcel::GetItemTypeInfo(int32_t item, int32_t typeIndex, tParcelItemInfo* info) {
    if (item != 0) return kParcelNoSuchItem;
    if (typeIndex != 0) return kParcelNoSuchKind;
    if (info) {
        *info = tParcelItemInfo{};
        info->type = mType;
    }
    return 0;
}

// ---- CImageParcel ----

CImageParcel::CImageParcel(TQHandle* data, int32_t type) : CClipParcel(data, type) {}

// The base gets no handle, so mData stays 0 and the image is the only thing to free. Type 10 makes
// the own-type branch of GetData render the image.
CImageParcel::CImageParcel(CImage* image) : CClipParcel(nullptr, dtMSWDIB), mImage(image) {}

CImageParcel::~CImageParcel() {
    delete mImage;
    mImage = nullptr;
}

int32_t CImageParcel::GetItemCount() { return (mData || mImage) ? 1 : 0; }

int32_t CImageParcel::GetTypeCount(int32_t item) { return item == 0 && (mData || mImage) ? 1 : 0; }

// The base call must come first: it zeroes the whole record and sets the type, and the image's
// bounds then replace the empty frame.
int CImageParcel::GetItemTypeInfo(int32_t item, int32_t typeIndex, tParcelItemInfo* info) {
    const int rc = CClipParcel::GetItemTypeInfo(item, typeIndex, info);
    if (rc == 0 && info && mImage) mImage->GetBounds(&info->frame);
    return rc;
}

namespace {

// An image object's rendering as a Windows bitmap file, into the handle.
int RenderImage(CImage& image, TQHandle handle) {
    TQHandle out = handle;
    return image.RenderToWindowsbmp(&out) == 0 ? 0 : kParcelNoMemory;
}

}  // namespace

int CImageParcel::GetData(int32_t item, TQHandle handle, int32_t type) {
    if (item != 0) return kParcelNoSuchItem;
    if (!mData && !mImage) return kParcelNoMemory;
    if (type == mType) {
        if (!handle) return 0;
        return mImage ? RenderImage(*mImage, handle) : CopyInto(mData, handle);
    }
    // Only this pairing converts. A type 7 parcel asked for 7 copies its bytes above, asked for 10
    // it draws them here; a type 10 parcel asked for 7 ends in 6004.
    if (mData && mType == dtMacPICT && type == dtMSWDIB) {
        // The test returns before any drawing, so a 0 here does not promise that the real request
        // will succeed.
        if (!handle) return 0;
        // The picture drawn into a bitmap, which an image writes as a file.
        HBITMAP bitmap = MacPictToBmp(mData);
        if (!bitmap) return kParcelNoSuchKind;
        CImage image;
        // Until the image accepts the bitmap it must be deleted here; after that this method
        // leaves it alone.
        if (image.IImage(bitmap) != 0) {
            DeleteObject(bitmap);
            return kParcelNoSuchKind;
        }
        return RenderImage(image, handle);
    }
    return kParcelNoSuchKind;
}

TQHandle NativeClipboardToMacPict(TQHandle* bitmap) {
    if (!bitmap || !*bitmap) return 0;
    uint8_t state = 0;
    const void* bytes = TQLock(*bitmap, &state);
    if (!bytes) return 0;
    CPurgeableImage image;
    const int built = image.IPurgeableImage(bytes, static_cast<long>(TQGetHandleSize(*bitmap)), dtMSWDIB);
    TQUnLock(*bitmap, state);
    TQHandle pict = 0;
    // A failed build skips the rendering, and a failed rendering has whatever PICT it began
    // disposed.
    if (built != 0 || image.RenderToMacPicture(&pict) != 0) TQDispose(&pict);
    return pict;
}
