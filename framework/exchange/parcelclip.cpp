// One-handle parcels: clipboard data and picture data.
#include "framework/exchange/parcelclip.h"

#include "foundation/handles.h"
#include "framework/graphics/graphicsconv.h"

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
    if (data) {
        mData = *data;
        *data = 0;
    }
}

CClipParcel::~CClipParcel() { TQDispose(&mData); }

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

int CImageParcel::GetData(int32_t item, TQHandle handle, int32_t type) {
    if (item != 0) return kParcelNoSuchItem;
    if (!mData) return kParcelNoMemory;
    if (type == mType) {
        if (!handle) return 0;
        return CopyInto(mData, handle);
    }
    if (mType == dtMacPICT && type == dtMSWDIB) {
        if (!handle) return 0;
        TQHandle bmp = 0;
        if (TQGraphicsConvert(mData, kTQGraphicsPICT, &bmp, kTQGraphicsBMP, nullptr) != 0 || !bmp) {
            TQDispose(&bmp);
            return kParcelNoSuchKind;
        }
        int rc = CopyInto(bmp, handle);
        TQDispose(&bmp);
        return rc;
    }
    return kParcelNoSuchKind;
}
