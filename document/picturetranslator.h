// The translator that gives a document exchange the picture types (Mac PICT 7,
// DIB 10, GIF 23, PNG 24): picture data handed in becomes a document of one
// picture, and a document of one picture gives its data, converted to the asked
// type when it is held in another.
#pragma once

#include <string>
#include <vector>

#include "document/docextranslator.h"
#include "document/nativeformat.h"

class CPictureTranslator : public CDocExTranslator {
public:
    int CanImport(int32_t type) override;
    int CanExport(int32_t type) override;
    // Replaces the content with one run of length 0 carrying a picture of the data.
    int Import(TQHandle data, int32_t type) override;
    // The picture's data in the handle, as it is or converted; 0 when the content
    // is not one picture with data or the conversion fails.
    int Export(TQHandle handle, int32_t type, uint16_t charset) override;
};

// The picture of a content that is a single picture: run 0 carries a picture
// object with data. `oneRunAndObject` asks for exactly one run and one object,
// else one run or one object is enough. False when the content is not so.
struct tSolePicture {
    tCmpObjRec object;
    std::vector<uint8_t> data;
    std::string attachName;
};
bool GetSolePicture(const CDocExchange* exchange, bool oneRunAndObject, tSolePicture* out);

// Whether a drop data type is one of the picture types (7, 10, 23, 24).
bool IsPictureDropType(int32_t type);
