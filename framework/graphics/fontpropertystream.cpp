// Font records of property streams mapped to local font ids.
#include "framework/graphics/fontpropertystream.h"

#include <cstring>

#include "framework/graphics/drawing.h"
#include "framework/graphics/fontmapper.h"

namespace {
constexpr int32_t kPropFont = 15;      // a box's font id (16-bit)
constexpr int32_t kPropFontFace = 17;  // a declared font's face
constexpr int32_t kPropFontNumber = 18;  // a declared font's number in the stream
}  // namespace

FontPropertyStream::FontPropertyStream() { fFontMapper = new CFontMapper; }

FontPropertyStream::~FontPropertyStream() {
    if (fFontMapper) fFontMapper->Dispose();
    fFontMapper = nullptr;
}

// A font declaration arrives as two calls: the number is kept in fLastFaceId until the face record
// that follows uses it. A record this class doesn't handle goes to the base stream.
int32_t FontPropertyStream::EnumerateOneProperty(int32_t id, const void* data, int32_t length, int32_t kind,
                                                 tPropRestoreContext* context) {
    switch (id) {
        case kPropFontNumber:
            fLastFaceId = FormLong(data, length);
            return kPropsGoOn;
        case kPropFontFace: {
            if (!fFontMapper) return kPropsGoOn;
            // The face's bytes, up to a terminator when the record holds one.
            const char* text = static_cast<const char*>(data);
            // The count stops at 255 because a length-prefixed string keeps its length in one
            // byte; face has one more byte for that prefix.
            int32_t n = 0;
            while (text && n < length && n < 255 && text[n] != 0) ++n;
            unsigned char face[256];
            face[0] = static_cast<unsigned char>(n);
            if (n) std::memcpy(face + 1, text, n);
            // A face that isn't installed is still entered, with local id -1 and charset 0.
            int32_t localID = -1;
            uint8_t charset = 0;
            if (gpSystemFontMap) {
                int index = gpSystemFontMap->GetFontIndexByFace(face);
                if (index >= 0) {
                    localID = gpSystemFontMap->GetFontIDByIndex(kFontLocalID, index);
                    gpSystemFontMap->GetFontFaceByIndex(index, nullptr, nullptr, &charset);
                }
            }
            // AddFont takes the document id before the local id, the reverse of the order in
            // tFontMapEntry.
            fFontMapper->AddFont(face, fLastFaceId, localID, charset, 0);
            return kPropsGoOn;
        }
        case kPropFont: {
            int16_t value = static_cast<int16_t>(FormLong(data, length));
            // Ids 0 and 1 are the default faces and pass unchanged. If the stream declared font 5
            // with a face whose local id is 12, a box record of 5 becomes 12 here.
            if (fFontMapper && value > 1) value = static_cast<int16_t>(fFontMapper->GetLocalID(value));
            CPropertyRoot* current = context ? context->objects[context->depth] : nullptr;
            if (current) current->SetProperty(kPropFont, &value, sizeof value, kPropInt16);
            return kPropsGoOn;
        }
        default:
            return CPropertyStream::EnumerateOneProperty(id, data, length, kind, context);
    }
}
