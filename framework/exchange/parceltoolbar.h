// The parcel of one toolbar button being dragged: the button's property stream,
// its frame, where inside it the drag started and the form it came from.
#pragma once

#include "framework/exchange/parcel.h"

class CPropertyStream;
class CForm;

struct tParcelGrabOffset {
    int32_t x;
    int32_t y;
};

class ToolBarParcel : public CParcel {
public:
    // Takes the stream (destroyed with the parcel); the form is not owned.
    ToolBarParcel(CPropertyStream* stream, const RECT& frame, tParcelGrabOffset grab, CForm* source);
    ~ToolBarParcel() override;

    // Item 0 in ToolBarDataKind only: the stream's bytes.
    int GetData(int32_t item, TQHandle handle, int32_t type) override;
    int32_t GetItemCount() override { return 1; }
    // The button's frame and ToolBarDataKind.
    int GetItemInfo(int32_t item, tParcelItemInfo* info) override;

    CForm* GetForm() const { return mForm; }
    void GetOffset(tParcelGrabOffset* out) const {
        if (out) *out = mGrab;
    }

private:
    CPropertyStream* mStream = nullptr;
    RECT mFrame{};
    tParcelGrabOffset mGrab{};
    CForm* mForm = nullptr;
};

// The private kind of toolbar buttons, taken once at program start.
extern const int32_t ToolBarDataKind;
