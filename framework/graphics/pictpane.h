// The picture pane, which shows PICT data (or a picture rendered once into a
// bitmap) and saves it as a PICT file, and CPicture, that rendered picture.
#pragma once

#include <cstdint>

#include "foundation/resfile.h"
#include "framework/exchange/parcel.h"
#include "framework/windows/pane.h"

// A picture drawn once into a Windows bitmap.
class CPicture : public CRoot {
public:
    CPicture() = default;
    ~CPicture() override;

    // The 'PICT' resource of the chain rendered; -1 when there is none, else
    // the rendering's code.
    int16_t IPictFromResource(int16_t id);
    int16_t IPictFromResourceByName(ConstStringPtr name);
    // 0; 6001 without a memory context; 255 for a picture that cannot be drawn.
    int16_t IPictFromMacPicture(TQHandle picture);
    // Whether the current settings document holds 'PICT' id.
    static int ResourcePictureExists(int16_t id);
    int GetBounds(RECT* r) const {
        *r = mFrame;
        return 1;
    }
    // The bitmap in its full size with its top-left at the rect's top-left.
    void Draw(const RECT* r);
    HBITMAP GetBitmap() const { return mBitmap; }

private:
    RECT mFrame = {0, 0, 0, 0};
    HBITMAP mBitmap = nullptr;
};

class CPictPane : public CPane {
public:
    CPictPane() = default;
    ~CPictPane() override;

    int IPictPane(int id, RECT* bounds, CView* parent, CCommandHandler* boss);
    // Takes the PICT handle (the old one is freed); the frame moves to (0, 0).
    void SetPicHdl(TQHandle picture);
    // Takes the picture instead of PICT data.
    void SetPicture(CPicture* picture);
    TQHandle GetPicHdl() const { return mPict; }

    // Copy and Save As are enabled while the pane has PICT data.
    void UpdateMenus() override;
    // Save As (5) and Copy (19, the PICT data as an image parcel).
    long DoCommand(long cmd) override;
    // A drag (not a plain click) takes the picture out as a copy.
    void Click(TQPoint where) override;
    void Draw(RECT* area) override;
    void GetDocBounds(RECT* r) override { *r = mFrame; }

    // Save As: a file named after the window (made a valid name), holding the
    // 512-byte PICT file header and the data, type 'PICT', creator 'ttxt'.
    // 0, or the file library's error (also for a cancelled dialog).
    int SavePicture();

private:
    TQHandle mPict = 0;
    CPicture* mPicture = nullptr;
    RECT mFrame = {0, 0, 0, 0};
};

// The parcel through which a picture pane's picture is dragged: the pane's
// PICT data as type 7. It lives for one drag and does not own the pane.
class CPictPaneParcel : public CParcel {
public:
    explicit CPictPaneParcel(CPictPane* pane) : mPane(pane) {}

    // Item 0 as type 7 only; a zero handle tests.
    int GetData(int32_t item, TQHandle handle, int32_t type) override;
    // The pane's frame and type 7.
    int GetItemInfo(int32_t item, tParcelItemInfo* info) override;

private:
    CPictPane* mPane;
};
