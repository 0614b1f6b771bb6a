// The parcel of a drag out of a picture field: one item, the field's picture
// as 'PICT' data. The parcel refers to the field (it does not own it), so it
// lives only as long as the drag that the field's form starts.
#pragma once

#include <cstdint>

#include "framework/exchange/parcel.h"

class CPictField;

class CPictFieldParcel : public CParcel {
public:
    explicit CPictFieldParcel(CPictField* field) : fField(field) {}

    // Item 0 as type 7: the field's own picture, else its resource picture.
    // 6005 for another item, 6004 for another type or a field without a
    // picture, 6001 without memory; a zero handle only tests.
    int GetData(int32_t item, TQHandle handle, int32_t type) override;
    // Item 0: the field's full bounds and type 7; 6005 for another item.
    int GetItemInfo(int32_t item, tParcelItemInfo* info) override;

private:
    CPictField* fField;
};
