// The parcel of a picture field (declared in pictfieldparcel.h).
#include "objects/pictfieldparcel.h"

#include <cstring>

#include "foundation/handles.h"
#include "foundation/reslookup.h"
#include "framework/forms/resfield.h"

namespace {

constexpr TQOSType kPictFileType = FourCC('P', 'I', 'C', 'T');

// A copy of the field's picture: its own, else the resource it names. Zero
// when it has none or memory ran out (`noMemory` tells which).
TQHandle CopyFieldPicture(CPictField* field, bool* noMemory) {
    *noMemory = false;
    if (TQHandle own = field->GetPicture()) {
        TQHandle copy = TQCopyHandle(own);
        *noMemory = copy == 0;
        return copy;
    }
    int32_t id = 0;
    if (!field->GetLong(&id) || id == 0) return 0;
    return TQGetDetachedResource(kPictFileType, static_cast<int16_t>(id));
}

}  // namespace

int CPictFieldParcel::GetData(int32_t item, TQHandle handle, int32_t type) {
    if (item != 0) return kParcelNoSuchItem;
    if (type != dtMacPICT || !fField) return kParcelNoSuchKind;
    bool noMemory = false;
    TQHandle picture = CopyFieldPicture(fField, &noMemory);
    if (!picture) return noMemory ? kParcelNoMemory : kParcelNoSuchKind;
    int result = 0;
    if (handle) {
        uint8_t state = 0;
        const void* bytes = TQLock(picture, &state);
        const uint32_t length = TQGetHandleSize(picture);
        result = bytes && TQPtrToXHandle(bytes, handle, length) == 0 ? 0 : kParcelNoMemory;
        TQUnLock(picture, state);
    }
    TQDispose(&picture);
    return result;
}

int CPictFieldParcel::GetItemInfo(int32_t item, tParcelItemInfo* info) {
    if (item != 0 || !fField) return kParcelNoSuchItem;
    std::memset(info, 0, sizeof *info);
    info->frame = fField->GetFullBounds();
    info->type = dtMacPICT;
    return 0;
}
