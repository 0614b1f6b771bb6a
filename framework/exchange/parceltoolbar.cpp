/*
 * Carries a dragged toolbar button as a one-item parcel that owns the button's property stream and
 * writes it out only when a receiver asks for the private kind.
 */
#include "framework/exchange/parceltoolbar.h"

#include "foundation/property.h"

// The number is handed out at run time, so compare with this constant and not with a literal.
const int32_t ToolBarDataKind = CParcel::GetPrivateDataKind();

ToolBarParcel::ToolBarParcel(CPropertyStream* stream, const RECT& frame, tParcelGrabOffset grab, CForm* source)
    : mStream(stream), mFrame(frame), mGrab(grab), mForm(source) {}

ToolBarParcel::~ToolBarParcel() {
    if (mStream) mStream->Dispose();
}

int ToolBarParcel::GetData(int32_t item, TQHandle handle, int32_t type) {
    if (item != 0) return kParcelNoSuchItem;
    if (type != ToolBarDataKind) return kParcelNoSuchKind;
    if (handle && mStream) return mStream->WriteToHandle(handle) == 0 ? 0 : kParcelNoMemory;
    return 0;
}

int ToolBarParcel::GetItemInfo(int32_t item, tParcelItemInfo* info) {
    if (item != 0) return kParcelNoSuchItem;
    if (info) {
        info->frame = mFrame;
        info->type = ToolBarDataKind;
    }
    return 0;
}
