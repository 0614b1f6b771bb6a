// General-purpose parcels of one item: CClipParcel holds one data handle in one
// type; CImageParcel holds picture data and can also give PICT data as a Windows
// bitmap. ToolBarParcel (parceltoolbar.h) carries a toolbar button.
#pragma once

#include "framework/exchange/parcel.h"

class CImage;

class CClipParcel : public CParcel {
public:
    // Takes *data (cleared); a null pointer leaves the parcel empty.
    CClipParcel(TQHandle* data, int32_t type);
    ~CClipParcel() override;

    // Item 0 only; 6001 when empty; 6004 for another type; a zero handle tests.
    int GetData(int32_t item, TQHandle handle, int32_t type) override;
    // 1 with data, 0 when empty.
    int32_t GetItemCount() override;
    int32_t GetTypeCount(int32_t item) override;
    // An all-zero frame and the parcel's type.
    int GetItemTypeInfo(int32_t item, int32_t typeIndex, tParcelItemInfo* info) override;

    int32_t Type() const { return mType; }
    TQHandle Data() const { return mData; }

protected:
    TQHandle mData = 0;
    int32_t mType = 0;
};

class CImageParcel : public CClipParcel {
public:
    CImageParcel(TQHandle* data, int32_t type);
    // Takes the image object (null leaves the parcel empty); the parcel's type
    // is then 10 and it holds no data handle.
    explicit CImageParcel(CImage* image);
    ~CImageParcel() override;

    // The parcel's own type (an image is written as a Windows bitmap file);
    // type 10 also from PICT data (type 7), drawn into a bitmap and written as
    // a Windows bitmap file.
    int GetData(int32_t item, TQHandle handle, int32_t type) override;
    int32_t GetItemCount() override;
    int32_t GetTypeCount(int32_t item) override;
    // As the clip parcel's; with an image, its bounds as the frame.
    int GetItemTypeInfo(int32_t item, int32_t typeIndex, tParcelItemInfo* info) override;

    CImage* Image() const { return mImage; }

private:
    CImage* mImage = nullptr;
};

// Bitmap data (type 10, a packed DIB or a BMP file) as a Mac PICT, through a
// purgeable image over it; the PICT handle (the caller's), or 0. The bitmap
// handle stays the caller's.
TQHandle NativeClipboardToMacPict(TQHandle* bitmap);
