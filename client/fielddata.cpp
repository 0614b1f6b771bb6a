/*
 * Keeps field values as typed properties under their field ids and compares them with other data
 * later. StoreFieldData strips the leading type word and picks the property kind from it.
 * IsPropertyEqualToThisData checks kind and size first, and only then reads and compares the
 * bytes.
 */
#include "client/fielddata.h"

#include <cstring>
#include <vector>

#include "client/servobject.h"
#include "foundation/debug_out.h"

int32_t CFieldData::StoreFieldData(int32_t fieldID, const uint8_t* value, int32_t length) {
    if (!value || length < 2) return kPropErrKindNotHandled;
    int16_t type;
    std::memcpy(&type, value, 2);
    const uint8_t* bytes = value + 2;
    const int32_t n = length - 2;
    switch (type) {
        case kFDText:
        case kFDTextPlain:
        case kFDRaw122:
            return SetProperty(fieldID, bytes, n, kPropText);
        case kFDShort6:
        case kFDShort:
            if (n < 2) return kPropErrKindNotHandled;
            // Bytes after the first two are dropped, so the stored size is 2 however long the
            // value was.
            return SetProperty(fieldID, bytes, 2, kPropInt16);
        case kFDLong:
            if (n < 4) return kPropErrKindNotHandled;
            return SetProperty(fieldID, bytes, 4, kPropInt32);
        default:
            TQprintf("CMessageListTable::StoreFieldData: Bad fdType: %ld\n", static_cast<long>(type));
            return kPropErrKindNotHandled;
    }
}

int CFieldData::IsPropertyEqualToThisData(int32_t fieldID, const void* data, int32_t length, int32_t kind) {
    int32_t size = 0, storedKind = 0;
    if (GetPropertyInfo(fieldID, &size, &storedKind) != 0) return 0;
    // A 16-bit field compared as 32-bit counts as 4 bytes, and GetProperty below is asked for the
    // 32-bit kind, so both sides have the same length.
    if (storedKind == kPropInt16 && kind == kPropInt32) size = 4;
    else if (storedKind != kind) return 0;
    if (size != length) return 0;
    std::vector<uint8_t> stored(static_cast<size_t>(size));
    int32_t got = size;
    if (size > 0 && GetProperty(fieldID, stored.data(), &got, kind) != 0) return 0;
    return got == length && (length == 0 || std::memcmp(stored.data(), data, static_cast<size_t>(length)) == 0);
}
