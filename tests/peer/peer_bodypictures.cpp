/*
 * Makes message bodies with embedded pictures and reads the client's requests for them.
 * MakePictureBody builds the text, the style stream and the attachment records together; a
 * picture's index and name link its run to its record, and PicturePng yields the image for the
 * same index. AttachmentRecord and ReadPictureRequest also serve attachments that are not
 * pictures. Nothing is kept between calls, so a picture can be produced anew from its index.
 */
#include "tests/peer/peer_bodypictures.h"

#include <algorithm>
#include <cstring>

#include "document/docexchange.h"
#include "document/runcontainer.h"
#include "foundation/handles.h"
#include "framework/graphics/dibitmap.h"
#include "framework/graphics/pngcodec.h"
#include "tests/peer/peer_records.h"

namespace peer {

namespace {

// Used both for the bitmap and for the object record in the body, so that the stated size and the
// PNG agree.
constexpr int kPictureWidth = 96;
constexpr int kPictureHeight = 64;
constexpr int32_t kPictureObjectClass = 49;
constexpr int32_t kPictureStyleClass = 209;
constexpr int16_t kPngType = 24;
constexpr uint16_t kEmbedded = 0x0004;

// Appends one run; object may be null for plain text, and attachName is then not used. True when
// the exchange reports 1.
bool AppendRun(CDocExchange* x, const std::string& text, const tCmpStylRec& style, const tCmpObjRec* object,
               const char* attachName) {
    CRunContainer c;
    c.length = static_cast<int32_t>(text.size());
    c.SetTextRef(text.data(), c.length);
    c.SetStyle(style);
    if (object) {
        c.SetObject(*object);
        c.SetAttachNameRef(attachName);
    }
    return x->AppendStyleRun(&c) == 1;
}

// The colours of the pictures, in turn.
constexpr uint8_t kColours[][3] = {{200, 30, 30}, {30, 160, 40}, {40, 60, 210}, {220, 180, 0}};

}  // namespace

std::string PictureName(int index) { return "picture" + std::to_string(index + 1) + ".png"; }

// Draws with a palette of two, 0 white and 1 the picture's colour, and encodes the result. Returns
// an empty vector if the bitmap or the PNG cannot be made.
std::vector<uint8_t> PicturePng(int index) {
    CDIBitmap bitmap;
    if (!bitmap.AllocatePixels(kPictureWidth, kPictureHeight, kTQPixel8Bit)) return {};
    // The four colours repeat, so picture 4 looks like picture 0; the index must not be negative.
    const uint8_t* c = kColours[index % 4];
    bitmap.SetColourCount(2);
    bitmap.SetColourEntry(0, 255, 255, 255);
    bitmap.SetColourEntry(1, c[0], c[1], c[2]);
    bitmap.ClearPixels();
    // A block with a white frame, so that the picture's edges show.
    for (int y = 4; y < kPictureHeight - 4; ++y)
        for (int x = 4; x < kPictureWidth - 4; ++x) bitmap.SetPixel(x, y, static_cast<uint8_t>(1));
    TQHandle h = Image2PNG(&bitmap);
    if (!h) return {};
    const auto* p = static_cast<const uint8_t*>(TQLock(h, nullptr));
    // The bytes are copied while the handle is locked, as p must not be used once it is unlocked
    // and disposed of.
    std::vector<uint8_t> out(p, p + TQGetHandleSize(h));
    TQUnLock(h, 0);
    TQDispose(&h);
    return out;
}

// Each run appended to the exchange is also added to body.text, and the two must stay in step for
// the styles to fit the text. "Hi" with two pictures gives Hi, CR, *, CR, *; with none, Hi and CR.
PictureBody MakePictureBody(const std::string& text, int count, int charset) {
    PictureBody body;
    body.text = text;
    CDocExchange x;
    x.SetContentCharset(static_cast<uint16_t>(charset));
    const tCmpStylRec plain = CmpDefaultTextStyle();
    tCmpStylRec picture;
    picture.classID = kPictureStyleClass;
    AppendRun(&x, text + "\r", plain, nullptr, nullptr);
    body.text += "\r";
    for (int i = 0; i < count; ++i) {
        tCmpObjRec object;
        object.classID = kPictureObjectClass;
        object.dataType = kPngType;
        object.height = kPictureHeight;
        object.width = kPictureWidth;
        object.attachIndex = i;
        const std::string name = PictureName(i);
        AppendRun(&x, "*", picture, &object, name.c_str());
        body.text += "*";
        // A break goes between pictures only, so the body ends with the last picture.
        if (i + 1 < count) {
            AppendRun(&x, "\r", plain, nullptr, nullptr);
            body.text += "\r";
        }
        std::vector<uint8_t> a = AttachmentRecord(i, name, true, 1, 0x504E4766u, 0x6F676C65u);
        body.attachments.push_back(a);
    }
    x.ExportTQContent(&body.styles, static_cast<uint16_t>(charset), false);
    return body;
}

std::vector<uint8_t> AttachmentRecord(int index, const std::string& name, bool embedded, int kilobytes, uint32_t type,
                                      uint32_t creator) {
    // Object data 7, the object id left for the server to fill: the index,
    // the list entry (type 6, a file; its status; its size in kilobytes), the
    // name (40 bytes from 24, its length first) and the Mac type and creator.
    std::vector<uint8_t> a(72);
    PutBe16(&a[2], 7);
    PutBe16(&a[4], static_cast<uint16_t>(index));
    a[8] = 6;
    PutBe32(&a[10], 0xE1000000u);
    const uint16_t status = embedded ? kEmbedded : 0;
    // The status goes low byte first, unlike the words written by PutBe16: embedded gives 04 00.
    a[14] = static_cast<uint8_t>(status);
    a[15] = static_cast<uint8_t>(status >> 8);
    PutBe16(&a[22], static_cast<uint16_t>(kilobytes));
    // One length byte and at most 39 characters fill bytes 24 to 63, just short of the type at 64.
    const std::string n = name.substr(0, 39);
    a[24] = static_cast<uint8_t>(n.size());
    std::memcpy(&a[25], n.data(), n.size());
    PutBe32(&a[64], type);
    PutBe32(&a[68], creator);
    return a;
}

// Accepts only the exact form: 4 bytes of head and 24 of items, with the ids 1000, 1001 and 1009
// in that order. The sub id is passed on unchecked.
bool ReadPictureRequest(const std::vector<uint8_t>& p, int16_t* obj, int16_t* sub, int16_t* index) {
    // The items' length, a count, then three short items of 8 bytes each.
    if (p.size() < 28 || Be16(&p[0]) != 24) return false;
    const uint8_t* item = &p[4];
    const int ids[3] = {1000, 1001, 1009};
    int16_t values[3] = {};
    for (int i = 0; i < 3; ++i, item += 8) {
        if (Be16(item) != ids[i] || Be16(item + 2) != 4 || Be16(item + 4) != 7) return false;
        values[i] = static_cast<int16_t>(Be16(item + 6));
    }
    *obj = values[0];
    *sub = values[1];
    *index = values[2];
    // The outputs are written only after all three items have passed, so a rejected request leaves
    // them as they were.
    return true;
}

}  // namespace peer
